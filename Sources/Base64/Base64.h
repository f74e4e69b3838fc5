#pragma once

#include <QByteArray>

#include <optional>

// Base64 coding of the standard alphabet ("A–Z a–z 0–9 + /", "=" padding),
// as stored inside the application's files, for instance the PNG miniature
// of a shading material.

// Decodes Base64 text. A length of -1 means the text ends with a zero byte.
// Every byte outside the alphabet (padding, white space, line breaks, anything
// else) is skipped, so decoding never fails; at the end three leftover
// characters give two bytes, two give one byte, one gives nothing.
QByteArray NewBase64Decode(const char* input, qsizetype length);

// Encodes the bytes. With separateLines the text is broken into lines of 64
// characters (48 input bytes) separated by "\r\n", with no break after the
// last line. Nothing when the output cannot be allocated.
std::optional<QByteArray> NewBase64Encode(const void* bytes, qsizetype length, bool separateLines);
