#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

// A request to the design storage as the signer sees it: method, address,
// header fields in the order they were set (names compared without regard
// to case) and body. It becomes a network request only once signed.
class StorageRequest
{
public:
    using Header = std::pair<QByteArray, QByteArray>;

    StorageRequest() = default;
    explicit StorageRequest(QUrl url, QByteArray method = "GET") : m_method(std::move(method)), m_url(std::move(url)) {}

    const QByteArray& method() const { return m_method; }
    const QUrl& url() const { return m_url; }
    const QByteArray& body() const { return m_body; }
    void setBody(QByteArray body) { m_body = std::move(body); }

    const QList<Header>& headers() const { return m_headers; }
    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
    // Replaces a field of the same name (any case) or appends one.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);

    // The signed request for the network: every field but "Host", which
    // the network layer writes from the address itself.
    QNetworkRequest toNetworkRequest() const;

private:
    QByteArray m_method = "GET";
    QUrl m_url;
    QList<Header> m_headers;
    QByteArray m_body;
};
