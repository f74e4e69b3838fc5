#pragma once

#include <QByteArray>
#include <QString>

// Base64 conversions of byte buffers.
namespace DataBase64 {

// The string's ASCII bytes decoded (see NewBase64Decode); a string holding
// any character outside ASCII decodes to no bytes.
QByteArray dataFromBase64String(const QString& string);

// The bytes encoded in lines of 64 characters separated by "\r\n"; empty when
// the text cannot be allocated.
QString base64EncodedString(const QByteArray& data);

} // namespace DataBase64
