#pragma once

// A small HTTPS server on 127.0.0.1 for tests: a throwaway self-signed
// certificate that only the test trusts (clientConfiguration()), requests
// read whole (head and a body of its Content-Length) and handed to the
// test's handler, whose answer is written back: any status and body, an
// answer that never comes, one that breaks off, one larger than it says.
// The loopback interface only; a client that sends more than the server
// keeps is cut off.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace tlstest {

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > milliseconds)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return condition();
}

// Lets queued work run for a moment (to see that nothing more arrives).
inline void spinEvents(int milliseconds = 50)
{
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

// A P-256 key and a certificate for 127.0.0.1 signed by itself, as PEM.
struct Credentials
{
    QByteArray keyPem;
    QByteArray certificatePem;
};

inline Credentials makeSelfSignedCredentials()
{
    Credentials credentials;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        return credentials;
    }
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());

    BIO* keyBio = BIO_new(BIO_s_mem());
    BIO* certificateBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(certificateBio, certificate);
    char* data = nullptr;
    long length = BIO_get_mem_data(keyBio, &data);
    credentials.keyPem = QByteArray(data, static_cast<qsizetype>(length));
    length = BIO_get_mem_data(certificateBio, &data);
    credentials.certificatePem = QByteArray(data, static_cast<qsizetype>(length));
    BIO_free(keyBio);
    BIO_free(certificateBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return credentials;
}

// The client side of a test server: trusts its certificate and nothing else.
inline QSslConfiguration clientConfigurationTrusting(const QSslCertificate& certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

struct Request
{
    QByteArray method;
    QString path;
    QString query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct Response
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    bool hold = false;             // never answer: a slow server
    qsizetype declaredLength = -1; // a longer length than the body: the answer breaks off
};

struct TLSTestServerOptions
{
    // What a connection may have sent and not yet been answered for; a
    // client that sends more is cut off.
    qsizetype maxBufferedBytes = 64 * 1024;
    // Several requests on one connection, one after the other; otherwise
    // each answer says "Connection: close" and closes it.
    bool keepAlive = false;
    // Stops by itself after this long, should a test forget (0: never).
    int lifetimeSeconds = 0;
};

class TLSTestServer
{
public:
    using Handler = std::function<Response(const Request&)>;

    explicit TLSTestServer(Handler handler, TLSTestServerOptions options = {})
        : m_handler(std::move(handler)), m_options(options)
    {
        const Credentials credentials = makeSelfSignedCredentials();
        m_certificatePem = credentials.certificatePem;
        m_certificate = QSslCertificate(credentials.certificatePem, QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(QSslKey(credentials.keyPem, QSsl::Ec, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
        if (m_options.lifetimeSeconds > 0) {
            m_deadline.setSingleShot(true);
            QObject::connect(&m_deadline, &QTimer::timeout, &m_server, [this] { stop(); });
            m_deadline.start(m_options.lifetimeSeconds * 1000);
        }
    }
    ~TLSTestServer() { stop(); }
    TLSTestServer(const TLSTestServer&) = delete;
    TLSTestServer& operator=(const TLSTestServer&) = delete;

    // On 127.0.0.1; port 0 takes a free one.
    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray certificatePem() const { return m_certificatePem; }
    QSslConfiguration clientConfiguration() const { return clientConfigurationTrusting(m_certificate); }
    // Connections that the client closed before they were answered.
    int abandonedConnections() const { return m_abandoned; }

    void stop()
    {
        m_server.close();
        for (const QPointer<QSslSocket>& socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
        m_sockets.clear();
    }

private:
    void accept()
    {
        while (m_server.hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
            if (!socket)
                continue;
            m_sockets.append(socket);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > m_options.maxBufferedBytes) {
                    socket->abort();
                    return;
                }
                while (!socket->property("closing").toBool()) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    const qsizetype length = contentLength(head);
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QByteArray body = buffer->mid(end + 4, length);
                    buffer->remove(0, end + 4 + length);
                    if (!m_options.keepAlive)
                        socket->setProperty("closing", true);
                    answer(socket, head, body);
                }
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
                if (!socket->property("answered").toBool())
                    ++m_abandoned;
                socket->deleteLater();
            });
        }
    }

    static qsizetype contentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                return std::max<qsizetype>(0, trimmed.mid(trimmed.indexOf(':') + 1).trimmed().toLongLong());
        }
        return 0;
    }

    void answer(QSslSocket* socket, const QByteArray& head, const QByteArray& body)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        request.path = target.path();
        request.query = target.query();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        request.body = body;

        const Response response = m_handler(request);
        if (response.hold)
            return;
        const qsizetype length = response.declaredLength >= 0 ? response.declaredLength : response.body.size();
        QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        text += "Content-Type: " + response.contentType + "\r\n";
        text += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (!m_options.keepAlive)
            text += "Connection: close\r\n";
        text += "\r\n" + response.body;
        socket->setProperty("answered", true);
        socket->write(text);
        if (!m_options.keepAlive || response.declaredLength >= 0)
            socket->disconnectFromHost();
    }

    Handler m_handler;
    TLSTestServerOptions m_options;
    QSslCertificate m_certificate;
    QByteArray m_certificatePem;
    QTimer m_deadline;
    QList<QPointer<QSslSocket>> m_sockets;
    int m_abandoned = 0;
    // Last, so that it goes first: no connection outlives what it reports to.
    QSslServer m_server;
};

// Fixed answers by path (any other path: 404 "not found"), every request
// recorded; listening from the start.
class RoutedTLSTestServer
{
public:
    using Request = tlstest::Request;

    explicit RoutedTLSTestServer(TLSTestServerOptions options = {})
        : m_server([this](const Request& request) { return answer(request); }, options)
    {
        m_server.listen();
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.port(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString url(const QString& path) const { return QStringLiteral("https://%1%2").arg(hostAndPort(), path); }
    // The client side: trusts this server's certificate and nothing else.
    QSslConfiguration clientConfiguration() const { return m_server.clientConfiguration(); }

    void setRoute(const QString& path, const Response& response) { m_routes.insert(path, response); }

    const QList<Request>& requests() const { return m_requests; }
    int requestCount(const QString& path) const
    {
        int count = 0;
        for (const Request& request : m_requests)
            count += request.path == path ? 1 : 0;
        return count;
    }
    // Connections that the client closed before they were answered.
    int abandonedConnections() const { return m_server.abandonedConnections(); }

    void stop() { m_server.stop(); }

private:
    Response answer(const Request& request)
    {
        m_requests.append(request);
        return m_routes.value(request.path, Response{404, "not found", "text/plain"});
    }

    QHash<QString, Response> m_routes;
    QList<Request> m_requests;
    TLSTestServer m_server;
};

} // namespace tlstest
