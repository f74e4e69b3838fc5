#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/ImageFocus.h"
#include "Platform/Graphics/ImageRepresentation.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class BitmapImageRep;
class QMimeData;

// The application's picture: a size in points and an ordered list of
// representations (pixels, PDF, SVG, an imaging-engine recipe), one of which
// is drawn. An Image is a handle: copies share one picture, and a change
// through one handle (a representation added, the size set) shows through
// every other. copy() makes an independent picture. A default-made Image is
// null ("no image").
//
// Coordinates: points, origin at the bottom left, y up, as in the model. A
// picture's own rectangle is (0, 0, width, height).
//
// Not synchronised: one picture is used by one thread at a time.
class Image
{
public:
    Image();
    // An empty picture of that size, without representations.
    explicit Image(const QSizeF& size);

    // One bitmap representation holding the pixels; the size in points is
    // the pixel size divided by the QImage's device pixel ratio.
    static Image imageWithQImage(const QImage& pixels);
    // One representation (its size becomes the picture's).
    static Image imageWithRepresentation(std::shared_ptr<ImageRepresentation> representation);

    // Reading from outside. The kind is chosen by the file's extension, else
    // by the bytes (ImageRepresentationRegistry). Pictures larger than
    // maximumPixelCount() are refused before their pixels are allocated;
    // unreadable, truncated or unknown data gives an error, never a crash.
    static Result<Image> imageWithContentsOfFile(const QString& path);
    static Result<Image> imageWithData(const QByteArray& data);
    static Result<Image> imageWithPasteboard(const QMimeData& pasteboard);
    static bool canInitWithPasteboard(const QMimeData& pasteboard);
    // Files larger than this are not read at all.
    static qint64 maximumFileSize();
    static qint64 maximumPixelCount();

    // A picture registered under the name (setName), else an image resource
    // of the application's bundle of that name (with or without one of the
    // readable extensions), which is then registered under it. Names that
    // leave the bundle's resources folder find nothing. Null when none.
    // Main thread only.
    static Image imageNamed(const QString& name);

    // The primary screen's device pixel ratio (1 without a screen).
    static double screenScale();

    bool isNull() const { return !m_d; }
    // Two handles on one picture.
    bool isSameImage(const Image& other) const { return m_d == other.m_d; }
    bool operator==(const Image& other) const { return isSameImage(other); }
    bool operator!=(const Image& other) const { return !isSameImage(other); }

    // An independent picture: same size, flags and name-less, each
    // representation cloned.
    Image copy() const;

    QSizeF size() const;
    void setSize(const QSizeF& size);
    // A flipped picture is drawn into (lockFocus) with y growing downwards.
    bool isFlipped() const;
    void setFlipped(bool flipped);
    QRectF alignmentRect() const;
    void setAlignmentRect(const QRectF& rect);

    QString name() const;
    // Registers the picture under the name for imageNamed(); an empty name
    // unregisters it. False (and nothing changes) when another picture holds
    // the name.
    bool setName(const QString& name);

    const std::vector<std::shared_ptr<ImageRepresentation>>& representations() const;
    void addRepresentation(std::shared_ptr<ImageRepresentation> representation);
    void removeRepresentation(const std::shared_ptr<ImageRepresentation>& representation);
    // The first bitmap representation, or null.
    std::shared_ptr<BitmapImageRep> firstBitmapRep() const;

    // The representation to draw into `rect` (points) under `transform` (the
    // painter's device transform): the smallest bitmap that covers the
    // destination's pixels, a vector one when no bitmap does, else the
    // largest bitmap.
    std::shared_ptr<ImageRepresentation> bestRepresentationForRect(const QRectF& rect,
                                                                   const QTransform& transform = QTransform()) const;

    // Draws the part `fromRect` of the picture (its own coordinates, y up;
    // empty: all of it) into `rect` of the painter's current coordinates,
    // with the composition mode and the opacity `fraction`, smoothly scaled.
    //
    // Orientation: the picture is drawn with its bottom edge at the lower y
    // of `rect`, upright where the painter's coordinates grow upwards (a
    // painter set up for the model). With `respectFlipped` it is drawn upright
    // on the device whatever the painter's orientation: on a painter that
    // grows downwards (Qt's own), its top edge lands at rect.top().
    // False for a null or empty picture or when no representation draws.
    bool drawInRect(QPainter& painter, const QRectF& rect, const QRectF& fromRect = QRectF(),
                    QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver,
                    qreal fraction = 1.0, bool respectFlipped = true) const;
    // The picture at its own size with its lower-left corner (in the painter's
    // coordinates) at the point, not respecting flipped painters.
    bool drawAtPoint(QPainter& painter, const QPointF& point, const QRectF& fromRect = QRectF(),
                     QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver,
                     qreal fraction = 1.0) const;

    // True when the painter's coordinates grow downwards on the device (Qt's
    // own orientation, "flipped" in the model's terms).
    static bool isFlippedPainter(const QPainter& painter);

    // Drawing into the picture: the destination is the first bitmap
    // representation; without one, a new transparent bitmap of size × the
    // screen scale pixels (sRGB) is added. The painter works in points, y up
    // (y down for a flipped picture). The focus ends when the returned object
    // is unlocked or destroyed. An invalid focus for a null picture or one
    // without representations whose width or height is below one point.
    ImageFocus lockFocus();
    // The same with a new bitmap of size × `ratio` pixels: a picture made for
    // the device a painter draws on (QPaintDevice::devicePixelRatioF) stays
    // sharp there whatever the screen's ratio. A ratio that is not a finite
    // positive number counts as the screen's.
    ImageFocus lockFocus(double ratio);

    // The picture's pixels: those of the first bitmap representation, else the
    // picture drawn (source over, transparent around) into new sRGB pixels of
    // its size × scale, rounded down. The QImage's device pixel ratio is its
    // pixels per point. Null for a null or empty picture. The picture is not
    // changed.
    QImage toQImage(double scale = 1.0) const;

private:
    struct Data;
    explicit Image(std::shared_ptr<Data> d);
    std::shared_ptr<Data> m_d;
};
