#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/ImageRepresentation.h"

#include <QByteArray>
#include <QImage>

#include <memory>

// Pixels as an image representation, held in a QImage (pictures read from
// files become premultiplied ARGB32, or a premultiplied float format for
// float files; pixels handed in keep their format). The QImage's
// device pixel ratio follows pixels / points, so the pixels drawn by Qt
// alone keep the size in points. Animated files keep every frame's encoded
// bytes; the first frame is the pixels.
class BitmapImageRep : public ImageRepresentation
{
public:
    static inline const QString kClassName = QStringLiteral("BitmapImageRep");

    // Pixels of the QImage's size; the size in points is the pixel size
    // divided by its device pixel ratio.
    explicit BitmapImageRep(const QImage& pixels);
    // New transparent pixels (ARGB32 premultiplied, sRGB), or a null bitmap
    // when they cannot be allocated.
    BitmapImageRep(int pixelsWide, int pixelsHigh, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

    // Decodes the first frame of encoded bytes (PNG, JPEG, TIFF, GIF, ...).
    // The declared size is checked against `pixelLimit` before any
    // pixel is allocated.
    static Result<std::shared_ptr<BitmapImageRep>> imageRepWithData(const QByteArray& data,
                                                                     qint64 pixelLimit = maximumPixelCount());
    // The largest picture read from outside: 8192 × 8192 pixels, what the
    // image readers themselves allocate at most (256 MB of 8-bit RGBA).
    static qint64 maximumPixelCount() { return qint64(8192) * 8192; }
    // The smallest rectangle of `height` rows of 32-bit pixels outside which
    // every pixel is clear (all four bytes zero); empty when all are clear.
    static QRect drawnRect(const uchar* pixels, int width, int height, qsizetype bytesPerLine);
    // Whether the bytes start like a bitmap file this process decodes.
    static bool canInitWithData(const QByteArray& data);
    // The lower-case extensions of the bitmap formats this process decodes.
    static QStringList imageFileTypes();

    QString className() const override { return kClassName; }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;
    bool drawRectInRect(QPainter& painter, const QRectF& source, const QRectF& rect) const override;
    std::shared_ptr<ImageRepresentation> clone() const override;
    void setSize(const QSizeF& size) override;

    bool isNull() const { return m_pixels.isNull(); }
    const QImage& pixels() const { return m_pixels; }
    // For drawing into the pixels (ImageFocus); detaches shared pixels.
    QImage& mutablePixels() { return m_pixels; }
    // Replaces the pixels; the size in points stays.
    void setPixels(const QImage& pixels);

    // Premultiplied alpha (8-bit ARGB32 premultiplied or a premultiplied
    // float format).
    bool isPremultiplied() const;

    // Frames of an animated file (1 for a still picture) and the file's bytes.
    int frameCount() const { return m_frameCount; }
    const QByteArray& encodedData() const { return m_encoded; }

private:
    void syncPixelRatio();
    QImage m_pixels;
    int m_frameCount = 1;
    QByteArray m_encoded;
};
