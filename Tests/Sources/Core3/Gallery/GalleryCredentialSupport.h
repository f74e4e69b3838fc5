#pragma once

// Credentials for the catalogue's tests: an RSA-512 pair made per run, and
// the enciphered credential text of a secret as the storage would hold it.

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace gallerytest {

inline const QByteArray kCredentialAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

struct CredentialKeyPair
{
    QByteArray publicPem;
    EVP_PKEY* key = nullptr;

    CredentialKeyPair()
    {
        key = EVP_RSA_gen(512);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        publicPem = QByteArray(data, int(length));
        BIO_free(bio);
    }
    ~CredentialKeyPair() { EVP_PKEY_free(key); }
    CredentialKeyPair(const CredentialKeyPair&) = delete;
    CredentialKeyPair& operator=(const CredentialKeyPair&) = delete;

    // The secret in one block of the private key with PKCS #1 v1.5 padding,
    // written as five-bit characters (103 of them for 64 bytes).
    QByteArray encipher(const QByteArray& secret, const QByteArray& alphabet = kCredentialAlphabet) const
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        unsigned char block[64] = {};
        size_t length = sizeof block;
        EVP_PKEY_sign_init(context);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        const int signedOk = EVP_PKEY_sign(context, block, &length,
                                           reinterpret_cast<const unsigned char*>(secret.constData()),
                                           size_t(secret.size()));
        EVP_PKEY_CTX_free(context);
        if (signedOk <= 0 || length != 64)
            return QByteArray();
        QByteArray text;
        for (int i = 0; i < 103; ++i) {
            int value = 0;
            for (int bit = 0; bit < 5; ++bit) {
                const int offset = 5 * i + bit;
                const int set = offset < 512 ? (block[offset / 8] >> (7 - offset % 8)) & 1 : 0;
                value = (value << 1) | set;
            }
            text += alphabet.at(value);
        }
        return text;
    }
};

} // namespace gallerytest
