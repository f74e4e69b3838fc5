/*
 * Turns encoded pictures or raw pixels into a representation that carries a QImage together with a
 * size in points, and draws it. Decoding checks format and dimensions, brings the pixels to a
 * premultiplied working format, then hands them to the constructor, which like every pixel change
 * here goes through setPixels. Pixel count and point size are separate: their quotient is kept as
 * the image's device pixel ratio, and drawing converts from points back to pixels. Failed decoding
 * returns a Result with a message, while refused dimensions in the constructor leave a null image
 * that the draw methods answer with false.
 */
#include "Platform/Graphics/BitmapImageRep.h"

#include "Platform/Graphics/HugePageMemory.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// Formats read as bitmaps. SVG and PDF have representations of their own.
bool isBitmapFormat(const QByteArray& format)
{
    // An empty format is what QImageReader gives for bytes it does not recognise, so it counts as
    // no bitmap.
    const QByteArray lower = format.toLower();
    return !lower.isEmpty() && lower != "svg" && lower != "svgz" && lower != "pdf";
}

// Formats recognised from their bytes alone: each has an unmistakable
// signature. The rest (TGA, WBMP and the like) are read only when a file's
// extension names them, since almost any bytes pass their weak checks.
bool hasSignature(const QByteArray& format)
{
    static const QList<QByteArray> strong = {"png", "jpeg", "jpg", "gif", "tiff", "tif", "bmp",
                                             "webp", "ico", "cur", "icns", "mng"};
    return strong.contains(format.toLower());
}

// The format decoded pixels are converted to. Float images keep their depth and only gain
// premultiplied alpha; everything else, opaque RGB32 and 16-bit integer images included, becomes
// 8-bit premultiplied ARGB. A result fed back in maps to itself, so a second conversion is never
// needed.
QImage::Format workingFormat(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_ARGB32_Premultiplied:
        return image.format();
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBX32FPx4:
        return QImage::Format_RGBA32FPx4_Premultiplied;
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBX16FPx4:
        return QImage::Format_RGBA16FPx4_Premultiplied;
    default:
        return QImage::Format_ARGB32_Premultiplied;
    }
}

} // namespace

// The point size comes from the image's own ratio: 200 pixels at ratio 2 give 100 points. A null
// image gives size 0 by 0.
BitmapImageRep::BitmapImageRep(const QImage& pixels)
{
    setPixels(pixels);
    const double ratio = m_pixels.isNull() ? 1.0 : m_pixels.devicePixelRatio();
    ImageRepresentation::setSize(QSizeF(m_pixels.width() / ratio, m_pixels.height() / ratio));
}

// One pixel is one point here. Dimensions that are not positive or exceed the limit leave the
// image null and the size zero.
BitmapImageRep::BitmapImageRep(int pixelsWide, int pixelsHigh, QImage::Format format)
{
    QImage pixels;
    // Widening before the multiplication matters: 70000 × 70000 is 4.9 billion, which does not fit
    // in an int.
    if (pixelsWide > 0 && pixelsHigh > 0 && qint64(pixelsWide) * pixelsHigh <= maximumPixelCount() * 4) {
        // All bytes zero: transparent where there is alpha.
        pixels = HugePageMemory::zeroedImage(pixelsWide, pixelsHigh, format);
        if (!pixels.isNull()) {
            if (!pixels.hasAlphaChannel())
                pixels.fill(Qt::transparent);
            if (pixels.depth() <= 32)
                pixels.setColorSpace(QColorSpace::SRgb);
        }
    }
    setPixels(pixels);
    ImageRepresentation::setSize(QSizeF(m_pixels.width(), m_pixels.height()));
}

// Stricter than imageRepWithData, which does not ask for a signature: data refused here may still
// decode there.
bool BitmapImageRep::canInitWithData(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return isBitmapFormat(format) && hasSignature(format);
}

QStringList BitmapImageRep::imageFileTypes()
{
    static const QStringList types = [] {
        QStringList list;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            if (isBitmapFormat(format))
                list.append(QString::fromLatin1(format).toLower());
        }
        list.removeDuplicates();
        return list;
    }();
    return types;
}

Result<std::shared_ptr<BitmapImageRep>> BitmapImageRep::imageRepWithData(const QByteArray& data,
                                                                       qint64 pixelLimit)
{
    using R = Result<std::shared_ptr<BitmapImageRep>>;
    if (data.isEmpty())
        return R::failure(QStringLiteral("The picture is empty."));
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead() || !isBitmapFormat(reader.format()))
        return R::failure(QStringLiteral("The picture's format is not one that can be read."));

    // Refuse from the header, before the decoder allocates what it declares.
    const QSize declared = reader.size();
    // Some formats do not report a size up front; for them the check on the decoded image below is
    // the only one.
    if (declared.isValid()) {
        if (declared.isEmpty())
            return R::failure(QStringLiteral("The picture has no pixels."));
        if (qint64(declared.width()) * declared.height() > pixelLimit)
            return R::failure(QStringLiteral("The picture is too large (%1 × %2 pixels).")
                                  .arg(declared.width())
                                  .arg(declared.height()));
    }
    // Several images in a file count as frames only when the format supports animation. An unknown
    // count, reported as 0 or less, falls under the test for two frames below.
    const int frames = reader.supportsAnimation() ? reader.imageCount() : 1;

    QImage pixels;
    if (!reader.read(&pixels) || pixels.isNull())
        return R::failure(QStringLiteral("The picture cannot be read: %1.").arg(reader.errorString()));
    if (qint64(pixels.width()) * pixels.height() > pixelLimit)
        return R::failure(QStringLiteral("The picture is too large (%1 × %2 pixels).")
                              .arg(pixels.width())
                              .arg(pixels.height()));
    // Untagged pixels of up to 32 bits are taken as sRGB; deeper ones stay untagged.
    if (!pixels.colorSpace().isValid() && pixels.depth() <= 32)
        pixels.setColorSpace(QColorSpace::SRgb);
    if (workingFormat(pixels) != pixels.format())
        pixels = pixels.convertToFormat(workingFormat(pixels));
    // Drops any ratio set by the decoder, so the constructor makes the point size equal to the
    // pixel count.
    pixels.setDevicePixelRatio(1.0);

    auto rep = std::make_shared<BitmapImageRep>(pixels);
    if (rep->isNull())
        return R::failure(QStringLiteral("The picture cannot be held in memory."));
    rep->setAlpha(pixels.hasAlphaChannel());
    rep->setOpaque(!pixels.hasAlphaChannel());
    // The encoded bytes are kept only for animations, since the image read above holds just one
    // frame.
    if (frames >= 2) {
        rep->m_frameCount = frames;
        rep->m_encoded = data;
    }
    return rep;
}

bool BitmapImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    if (m_pixels.isNull() || rect.isEmpty())
        return false;
    painter.drawImage(rect, m_pixels, QRectF(0, 0, m_pixels.width(), m_pixels.height()));
    return true;
}

// The source rectangle is in points and is scaled to pixels: with 200 pixels across 100 points, x
// 10 and width 50 become 20 and 100. An empty source means the whole picture. The negated
// comparisons also turn away a NaN size, and a zero size never reaches the divisions.
bool BitmapImageRep::drawRectInRect(QPainter& painter, const QRectF& source, const QRectF& rect) const
{
    if (m_pixels.isNull() || rect.isEmpty() || !(size().width() > 0) || !(size().height() > 0))
        return false;
    if (source.isEmpty())
        return drawInRect(painter, rect);
    const double sx = m_pixels.width() / size().width();
    const double sy = m_pixels.height() / size().height();
    painter.drawImage(rect, m_pixels, QRectF(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy));
    return true;
}

// QImage shares its data until one side writes, so a clone does not duplicate the pixels up front.
std::shared_ptr<ImageRepresentation> BitmapImageRep::clone() const
{
    return std::make_shared<BitmapImageRep>(*this);
}

// Resizing never resamples: 200 pixels set to 50 points wide simply get ratio 4.
void BitmapImageRep::setSize(const QSizeF& size)
{
    ImageRepresentation::setSize(size);
    syncPixelRatio();
}

void BitmapImageRep::setPixels(const QImage& pixels)
{
    m_pixels = pixels;
    setPixelsWide(m_pixels.width());
    setPixelsHigh(m_pixels.height());
    setAlpha(m_pixels.hasAlphaChannel());
    setOpaque(!m_pixels.hasAlphaChannel());
    // With a size already set, new pixels are fitted to it. Otherwise the image keeps its own
    // ratio, which the constructor reads afterwards.
    if (!size().isEmpty())
        syncPixelRatio();
}

void BitmapImageRep::syncPixelRatio()
{
    // The ratio travels with the pixels into QImage-only code (the template
    // cache, Qt's own drawing), which then knows the size in points.
    if (m_pixels.isNull() || !(size().width() > 0))
        return;
    // Taken from the width alone, as QImage holds a single ratio for both axes.
    const double ratio = m_pixels.width() / size().width();
    if (ratio > 0 && !qFuzzyCompare(ratio, m_pixels.devicePixelRatio()))
        m_pixels.setDevicePixelRatio(ratio);
}

// False also covers formats without alpha and a null image, not just straight alpha.
bool BitmapImageRep::isPremultiplied() const
{
    switch (m_pixels.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Smallest rectangle holding every pixel that is not entirely zero, for 4-byte pixels; opaque
// black therefore counts as drawn. Rows may be padded, as bytesPerLine sets the step. Nothing
// drawn, or no rows or columns, gives a null QRect.
QRect BitmapImageRep::drawnRect(const uchar* pixels, int width, int height, qsizetype bytesPerLine)
{
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = pixels + qsizetype(y) * bytesPerLine;
        const auto clear = [row](int x) {
            quint32 value;
            std::memcpy(&value, row + qsizetype(x) * 4, sizeof value);
            return value == 0;
        };
        int first = 0;
        while (first < width && clear(first))
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        // Pixel `first` is known to be drawn, so the scan can stop there without testing it again.
        while (last > first && clear(last))
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // QRect's corner points are inclusive: drawn pixels at x 1 and 3 in one row give left 1, right
    // 3 and width 3.
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
