#pragma once

#include <QByteArray>

#include <optional>

// Turns the storage's enciphered credential text into the secret key.
//
// The text is at most 150 characters of a 32-character alphabet; each
// character gives five bits, written most significant first into a block of
// 65 bytes. The first 64 bytes are one RSA block, made with the private half
// of the decoder's key (PKCS #1 v1.5 padding); the public half, a PEM text,
// recovers the secret. The alphabet and the key are settings.
namespace GXCredentialDecoder {

constexpr int maximumTextLength = 150;
constexpr int blockBytes = 65;

// Writes the five-bit values of the text into the zero-filled block; a
// character outside the alphabet counts as 0.
void convert216(const QByteArray& text, const QByteArray& alphabet, unsigned char (&block)[blockBytes]);

// The number of bytes written into `output` (at most its size), or a value
// of 0 or less when the text is missing or too long, the key cannot be read
// or the block does not decrypt. The key's reading errors go to the log.
int wtf2(const QByteArray& text, const QByteArray& alphabet, const QByteArray& publicKeyPem, QByteArray& output);

// The secret: the decoded bytes up to the first zero byte; nothing on failure.
std::optional<QByteArray> decodeSecret(const QByteArray& text, const QByteArray& alphabet,
                                       const QByteArray& publicKeyPem);

} // namespace GXCredentialDecoder
