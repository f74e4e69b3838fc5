#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The digests of request signing, on OpenSSL.
class AWSSignatureSignerUtility
{
public:
    // HMAC-SHA256 of the data with the key: 32 bytes.
    static QByteArray sha256HMacWithData(const QByteArray& data, const QByteArray& key);
    // SHA-256 of the data: 32 bytes; nothing for 2^32 bytes or more.
    static std::optional<QByteArray> hash(const QByteArray& data);
    // SHA-256 of the text's UTF-8 bytes, as raw digest bytes.
    static QByteArray hashString(const QString& text);
    // Each byte as two lower-case hexadecimal digits.
    static QByteArray hexEncode(const QByteArray& bytes);
};
