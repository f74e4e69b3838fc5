/*
 * Encodes, flattens and shrinks pictures as free functions that share no state; a null picture
 * comes back as empty data or a null picture.
 */
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

namespace GXAIWizardPictures {

QByteArray encoded(const QImage& picture, const char* format, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, format, quality))
        return {};
    return data;
}

QImage unmasked(const QImage& picture)
{
    // Unpremultiplied first, so raising the alpha below uncovers the stored colour, not one
    // darkened by its alpha.
    QImage opaque = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return opaque.convertToFormat(QImage::Format_RGB32);
}

QImage thumbnail(const QImage& picture)
{
    if (picture.isNull() || picture.height() == 0)
        return {};
    // 1920 by 1080 gives 54 * 1920 / 1080 = 96; a sliver 1 by 200 rounds to 0 and is raised to 1.
    const int width = std::max(1, int(std::lround(kThumbnailHeight * picture.width() / picture.height())));
    return picture.scaled(width, int(kThumbnailHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace GXAIWizardPictures
