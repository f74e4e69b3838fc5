#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Where the design catalogue's storage is and how to sign for it: settings,
// never built in. Each is read from an environment variable and, when that
// is empty, from the user defaults (the key in brackets):
//
//   GLYPHEX_GALLERY_ENDPOINT          [GXGalleryStorageEndpoint]  https://host[:port]
//   GLYPHEX_GALLERY_BUCKET            [GXGalleryBucket]           the main bucket
//   GLYPHEX_GALLERY_AI_BUCKET         [GXGalleryAIBucket]         the AI sets' bucket
//   GLYPHEX_GALLERY_ACCESS_KEY        [GXGalleryAccessKey]        the catalogue's access key id
//   GLYPHEX_GALLERY_BOOTSTRAP_KEY     [GXGalleryBootstrapKey]     the access key id that reads "key.txt"
//   GLYPHEX_GALLERY_BOOTSTRAP_SECRET  [GXGalleryBootstrapSecret]  its enciphered credential text
//   GLYPHEX_GALLERY_DECODER_ALPHABET  [GXGalleryDecoderAlphabet]  the credential text's 32 characters
//   GLYPHEX_GALLERY_DECODER_KEY       [GXGalleryDecoderKey]       the decoder's RSA public key (PEM)
//   GLYPHEX_GALLERY_TIMEOUT           [GXGalleryTransferTimeout]  seconds a transfer may stall (60)
//   GLYPHEX_GALLERY_TRUSTED_CERTIFICATES [GXGalleryTrustedCertificates] a PEM file of
//                                     certificates trusted besides the system's
//
// The storage's certificate is always checked; the extra certificates only
// add to what is trusted (a local test storage's own certificate).
//
// None of them is ever logged.
struct GXGalleryStorageSettings
{
    QUrl endpoint;
    QString bucket;
    QString aiBucket;
    QByteArray accessKey;
    QByteArray bootstrapKey;
    QByteArray bootstrapSecret;
    QByteArray decoderAlphabet;
    QByteArray decoderKey;
    int transferTimeoutSeconds = 60;
    QList<QSslCertificate> trustedCertificates;

    static GXGalleryStorageSettings fromDefaults();

    // Everything present and usable: an https endpoint without user, path,
    // query or fragment, plain bucket names, an alphabet of 32 distinct
    // characters. Without it the catalogue sends nothing.
    bool isConfigured() const;

    // endpoint + "/" + bucket + "/"; the AI bucket's for `aiBranch`.
    QUrl bucketBaseUrl(bool aiBranch) const;
};
