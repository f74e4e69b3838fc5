#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

// One way of holding the picture of an Image: pixels, a PDF page, an SVG
// drawing, an imaging-engine recipe. An Image keeps an ordered list of them
// and picks one to draw; each kind is a subclass, and kinds that can be read
// from files, data or the pasteboard announce themselves to
// ImageRepresentationRegistry.
//
// Coordinates: a representation draws like QPainter::drawImage does, with
// the picture's top edge at rect.top(); Image turns that into the y-up
// drawing of the model where a caller asks for it.
class ImageRepresentation
{
public:
    virtual ~ImageRepresentation();

    // The kind's name, compared exactly by Image::repWithClassName:
    // "BitmapImageRep", "PDFImageRep", "GXSVGImageRep", "CIImageRep", ...
    virtual QString className() const = 0;

    // Draws the whole representation scaled into `rect`, in the painter's
    // current coordinates, with the painter's composition mode and opacity.
    // False when nothing could be drawn.
    virtual bool drawInRect(QPainter& painter, const QRectF& rect) const = 0;
    // Draws the part `source` (points of this representation, origin at its
    // top-left, y down) scaled into `rect`. The default draws the whole
    // representation clipped to `rect`; bitmaps read only the part, so that
    // smooth scaling does not bleed in pixels from outside it.
    virtual bool drawRectInRect(QPainter& painter, const QRectF& source, const QRectF& rect) const;

    // An independent representation with the same picture and attributes.
    virtual std::shared_ptr<ImageRepresentation> clone() const = 0;

    // Drawn from vectors, so that it is sharp at any size (PDF, EPS, SVG).
    virtual bool isVector() const { return false; }

    // Size in points.
    QSizeF size() const { return m_size; }
    virtual void setSize(const QSizeF& size) { m_size = size; }

    // Pixel size: the bitmap's own for pixels, the size in points (truncated)
    // for vectors.
    int pixelsWide() const { return m_pixels.width(); }
    int pixelsHigh() const { return m_pixels.height(); }
    QSize pixelSize() const { return m_pixels; }
    void setPixelsWide(int pixels) { m_pixels.setWidth(pixels); }
    void setPixelsHigh(int pixels) { m_pixels.setHeight(pixels); }

    bool hasAlpha() const { return m_hasAlpha; }
    void setAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

protected:
    ImageRepresentation() = default;
    ImageRepresentation(const ImageRepresentation&) = default;
    ImageRepresentation& operator=(const ImageRepresentation&) = default;

private:
    QSizeF m_size;
    QSize m_pixels;
    bool m_hasAlpha = false;
    bool m_opaque = false;
};
