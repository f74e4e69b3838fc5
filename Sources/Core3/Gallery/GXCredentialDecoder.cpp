/*
 * Recovers a secret from its text form in three layers. decodeSecret supplies the buffer and cuts
 * the result at the first zero byte, wtf2 checks the input and runs the RSA step with the public
 * key, and convert216 packs the characters into the block that step reads. Failures inside wtf2
 * come back as 0 or less, which decodeSecret turns into nothing.
 */
#include "Sources/Core3/Gallery/GXCredentialDecoder.h"

#include "Sources/Core3/Gallery/GalleryLogging.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

namespace GXCredentialDecoder {

namespace {

// These deleters let unique_ptr free the OpenSSL objects on each return path of wtf2.
struct CredentialBioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CredentialKeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CredentialContextFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

void logCredentialKeyErrors()
{
    unsigned long code = 0;
    // Each call takes one entry off OpenSSL's error queue, so the loop ends with an empty queue
    // and later failures do not show old entries.
    while ((code = ERR_get_error()) != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        qCWarning(lcGallery) << "credential key:" << text;
    }
}

} // namespace

void convert216(const QByteArray& text, const QByteArray& alphabet, unsigned char (&block)[blockBytes])
{
    std::memset(block, 0, sizeof block);
    const qsizetype count = std::min<qsizetype>(text.size(), maximumTextLength);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype position = alphabet.indexOf(text.at(i));
        const unsigned value = position < 0 || position > 31 ? 0u : unsigned(position);
        for (int bit = 0; bit < 5; ++bit) {
            if (!(value & (0x10u >> bit)))
                continue;
            // The second character (i = 1) with value 22, binary 10110, sets offsets 5, 7 and 8:
            // masks 0x04 and 0x01 in byte 0, and 0x80 in byte 1.
            const qsizetype offset = 5 * i + bit;
            // 150 characters give 750 bits but the block holds 520, so bits from the 105th
            // character on are dropped.
            if (offset / 8 < blockBytes)
                block[offset / 8] |= static_cast<unsigned char>(0x80u >> (offset % 8));
        }
    }
}

int wtf2(const QByteArray& text, const QByteArray& alphabet, const QByteArray& publicKeyPem, QByteArray& output)
{
    // The size of output is its capacity, so the caller must size it beforehand.
    if (text.isEmpty() || text.size() > maximumTextLength || output.isEmpty())
        return -1;
    std::unique_ptr<BIO, CredentialBioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    std::unique_ptr<EVP_PKEY, CredentialKeyFree> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        logCredentialKeyErrors();
        return -1;
    }
    unsigned char block[blockBytes];
    convert216(text, alphabet, block);

    std::unique_ptr<EVP_PKEY_CTX, CredentialContextFree> context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_verify_recover_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
        ERR_clear_error();
        return -1;
    }
    // The block's first 64 bytes are one RSA block of a 512-bit key; a
    // larger key reads correspondingly more of what the text can hold.
    const int keyBytes = EVP_PKEY_get_size(key.get());
    // The calls below read keyBytes bytes from the block, so this limit also keeps them inside its
    // 65 bytes.
    if (keyBytes <= 0 || keyBytes > 64) {
        qCWarning(lcGallery) << "credential key: a key of" << keyBytes * 8 << "bits does not fit the text";
        return -1;
    }
    size_t written = 0;
    // Without a buffer this call only reports the size needed. The second call writes the bytes
    // and sets the real length, at most 53 for a 64-byte block with this padding.
    if (EVP_PKEY_verify_recover(context.get(), nullptr, &written, block, size_t(keyBytes)) <= 0) {
        ERR_clear_error();
        return 0;
    }
    QByteArray recovered(qsizetype(written), '\0');
    if (EVP_PKEY_verify_recover(context.get(), reinterpret_cast<unsigned char*>(recovered.data()), &written, block,
                                size_t(keyBytes)) <= 0) {
        ERR_clear_error();
        return 0;
    }
    const qsizetype count = std::min<qsizetype>(qsizetype(written), output.size());
    std::memcpy(output.data(), recovered.constData(), size_t(count));
    recovered.fill('\0');
    return int(count);
}

std::optional<QByteArray> decodeSecret(const QByteArray& text, const QByteArray& alphabet,
                                       const QByteArray& publicKeyPem)
{
    QByteArray output(maximumTextLength, '\0');
    const int count = wtf2(text, alphabet, publicKeyPem, output);
    if (count <= 0)
        return std::nullopt;
    const qsizetype end = output.indexOf('\0');
    // Six recovered bytes with a zero at index 3 give a secret of three bytes. A zero at index 0
    // leaves it empty, which counts as a failure.
    QByteArray secret = output.left(end < 0 ? count : std::min<qsizetype>(end, count));
    output.fill('\0');
    if (secret.isEmpty())
        return std::nullopt;
    return secret;
}

} // namespace GXCredentialDecoder
