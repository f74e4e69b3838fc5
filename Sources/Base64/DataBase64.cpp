#include "Sources/Base64/DataBase64.h"

#include "Sources/Base64/Base64.h"

namespace DataBase64 {

QByteArray dataFromBase64String(const QString& string)
{
    // A string that is not wholly ASCII has no ASCII form at all.
    for (const QChar c : string) {
        if (c.unicode() > 0x7F)
            return {};
    }
    const QByteArray ascii = string.toLatin1();
    return NewBase64Decode(ascii.constData(), ascii.size());
}

QString base64EncodedString(const QByteArray& data)
{
    const std::optional<QByteArray> text = NewBase64Encode(data.constData(), data.size(), true);
    return text ? QString::fromLatin1(*text) : QString();
}

} // namespace DataBase64
