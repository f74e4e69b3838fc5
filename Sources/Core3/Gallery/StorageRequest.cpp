/*
 * Keeps header fields in a list scanned linearly, ignoring case, so their order lasts until
 * conversion to a network request.
 */
#include "Sources/Core3/Gallery/StorageRequest.h"

bool StorageRequest::hasHeader(const QByteArray& name) const
{
    for (const Header& field : m_headers)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray StorageRequest::header(const QByteArray& name) const
{
    for (const Header& field : m_headers)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    // An absent field and one set to an empty value look alike here; hasHeader() tells them apart.
    return QByteArray();
}

void StorageRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (Header& field : m_headers)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Overwriting in place keeps the field's position but takes the new spelling of its
            // name.
            field = {name, value};
            return;
        }
    m_headers.append({name, value});
}

void StorageRequest::removeHeader(const QByteArray& name)
{
    m_headers.removeIf([&](const Header& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QNetworkRequest StorageRequest::toNetworkRequest() const
{
    // Carries address and fields only; method and body must be handed over separately when
    // sending.
    QNetworkRequest request(m_url);
    for (const Header& field : m_headers)
        if (field.first.compare("Host", Qt::CaseInsensitive) != 0)
            request.setRawHeader(field.first, field.second);
    return request;
}
