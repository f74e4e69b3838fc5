#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/ImageRepresentation.h"
#include "Sources/SVG/HBSVGDocument.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>

class BitmapImageRep;
class QMimeData;
class QPainter;

// SVG as a picture format like any other: an image representation that wraps
// one HBSVGDocument. It draws from a bitmap rendered once at creation (and
// once per key-colour change), or, when asked to, from the vectors
// (template icons, PDF output).
//
// Size: the drawing's view box, or the box of its shapes when the file has
// none; pixels wide and high are that size truncated. The cache has the size
// times the screen scale in pixels, scaled down to fit
// BitmapImageRep::maximumPixelCount(); drawings whose box itself has more
// points than that are refused, so a huge box in a file never becomes a
// huge allocation.
//
// Drawing follows ImageRepresentation: the picture's top edge at rect.top().
class GXSVGImageRep : public ImageRepresentation
{
public:
    static inline const QString kClassName = QStringLiteral("GXSVGImageRep");
    // The pasteboard type that carries SVG bytes.
    static inline const QString kSVGDataPasteboardType = QStringLiteral("SVGDataPasteboardType");
    // The desktop's type for SVG bytes, as drawing programs offer them.
    static inline const QString kSVGMimeType = QStringLiteral("image/svg+xml");
    // The pasteboard type that carries file names.
    static inline const QString kFileNamesPasteboardType = QStringLiteral("text/uri-list");

    // Registers the kind with ImageRepresentationRegistry. Runs at program
    // load when this file's code is linked in; calling it again is harmless.
    static void load();

    // "svg".
    static const QStringList& imageUnfilteredFileTypes();
    // kSVGDataPasteboardType, kSVGMimeType, then kFileNamesPasteboardType.
    static const QStringList& imageUnfilteredPasteboardTypes();

    // Whether the bytes look like SVG: their first 1024 bytes decode as UTF-8
    // and contain "svg" (any case) anywhere but at the very start.
    static bool canInitWithData(const QByteArray& data);
    // SVG bytes on the pasteboard, or a file list naming at least one file
    // whose extension is exactly "svg".
    static bool canInitWithPasteboard(const QMimeData& pasteboard);

    static Result<std::shared_ptr<GXSVGImageRep>> imageRepWithData(const QByteArray& data);
    // The pasteboard's SVG bytes, or the first listed .svg file.
    static Result<std::shared_ptr<GXSVGImageRep>> imageRepWithPasteboard(const QMimeData& pasteboard);

    QString className() const override { return kClassName; }
    bool isVector() const override { return true; }
    std::shared_ptr<ImageRepresentation> clone() const override;

    // The whole picture at its own size with its top-left corner at the
    // origin / at the point.
    bool draw(QPainter& painter) const;
    bool drawAtPoint(QPainter& painter, const QPointF& point) const;
    // From the cache scaled into the rectangle, or with vector drawing on,
    // drawVectorInRect.
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;
    // The drawing's box scaled into the rectangle, from the vectors.
    bool drawVectorInRect(QPainter& painter, const QRectF& rect) const;

    bool useVectorDrawing() const { return m_useVectorDrawing; }
    void setUseVectorDrawing(bool useVectorDrawing) { m_useVectorDrawing = useVectorDrawing; }

    // Recolours the drawing to the key colour (none: the file's colours) and
    // renders the cache again. Images that show this representation keep no
    // rendering of their own, so the next draw shows the change.
    void setKeyColor(const std::optional<QColor>& color);
    std::optional<QColor> keyColor() const;
    void resetKeyColor();

    // A one-page PDF of the drawing: the page is the shapes' bounds made
    // integral, placed at the origin, the drawing's box scaled into it from
    // the vectors. Empty when the drawing has no extent.
    QByteArray pdfData() const;

    const HBSVGDocument& svgDoc() const { return m_svgDoc; }
    // Null when the box is smaller than one pixel.
    const std::shared_ptr<BitmapImageRep>& cachedRep() const { return m_cachedRep; }

private:
    explicit GXSVGImageRep(HBSVGDocument document);
    void renderCache();

    HBSVGDocument m_svgDoc;
    std::shared_ptr<BitmapImageRep> m_cachedRep;
    bool m_useVectorDrawing = false;
};
