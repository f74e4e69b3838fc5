/*
 * Wraps OpenSSL's one-shot SHA-256 and HMAC calls for the request signer, returning raw digest
 * bytes that hexEncode turns into text where needed.
 */
#include "Sources/Core3/Gallery/AWSSignatureSignerUtility.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

// The data comes first and the key second; swapping them still compiles but changes the result. A
// failed call gives an empty array.
QByteArray AWSSignatureSignerUtility::sha256HMacWithData(const QByteArray& data, const QByteArray& key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              size_t(data.size()), digest, &length))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

std::optional<QByteArray> AWSSignatureSignerUtility::hash(const QByteArray& data)
{
    // Compared as 64-bit values, so the limit itself cannot overflow.
    if (quint64(data.size()) >= (quint64(1) << 32))
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QByteArray AWSSignatureSignerUtility::hashString(const QString& text)
{
    // A failed hash becomes an empty array here.
    return hash(text.toUtf8()).value_or(QByteArray());
}

QByteArray AWSSignatureSignerUtility::hexEncode(const QByteArray& bytes)
{
    return bytes.toHex();
}
