// Centring, stretching and fitting layers for the window's commands.
#include "Sources/Core3/Layer/GX3LayerPlacing.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace GX3LayerPlacing {

namespace {

// The settling of an extent that the layer's size does not follow one to one
// (strokes and shadows scale with the outline) gives up after these passes.
constexpr int kPlacementPasses = 10;

// NaN sides fail too, because every comparison with NaN is false. The position is not tested, and
// a null rectangle is refused, so callers can pass on a failed lookup unchecked.
bool hasPlacingArea(const QRectF& rect)
{
    return std::isfinite(rect.width()) && std::isfinite(rect.height()) && rect.width() > 0.0 && rect.height() > 0.0;
}

// A 3D layer answers false without its transform unit being asked.
bool isSplineLayer(const GX3Layer& layer)
{
    const GX3TransformUnit2D* unit = layer.is3D() ? nullptr : layer.transformUnit2D();
    return unit && unit->isSplineTransform();
}

// The outline is built for the layer's present size. A missing provider, no path and an empty path
// all give the null rectangle, which hasPlacingArea() then refuses.
QRectF outlineRect(const GX3Layer& layer)
{
    GX3DataProvider2D* provider = layer.dataProvider2D();
    if (!provider)
        return QRectF();
    const std::optional<BezierPath> outline = provider->bezierPathForSize(layer.size());
    return outline && !outline->isEmpty() ? outline->bounds() : QRectF();
}

// Goes through the document's key path, unlike the trial passes of placeFlatLayer(), which set the
// bounds on the layer directly.
void setOrigin(GX3Document& document, GX3Layer& layer, const QPointF& origin)
{
    document.setValueWithKeyPathForLayer(QVariant::fromValue(origin), QStringLiteral("originPoint"), &layer);
}

void setSize(GX3Document& document, GX3Layer& layer, const QSizeF& size)
{
    document.setValueWithKeyPathForLayer(QVariant::fromValue(size), QStringLiteral("size"), &layer);
}

// Scales the envelope first and moves the layer afterwards. Both refusals come before the first
// change, so false means the layer is untouched.
bool placeSplineLayer(GX3Document& document, GX3Layer& layer, const QRectF& rect, Placement placement)
{
    const QRectF extent = layer.extentBoundForFittingToDoc();
    const QRectF outline = outlineRect(layer);
    if (!hasPlacingArea(outline)) {
        qCWarning(lcDocument) << "place: layer" << layer.title() << "has an outline without area, left unchanged";
        return false;
    }
    // The size the outline must take: the rectangle less the room the style
    // adds around it.
    const double marginX = extent.width() - outline.width();
    const double marginY = extent.height() - outline.height();
    // The margin is taken as fixed while the outline scales. With an extent 120 wide, an outline
    // 100 wide and a rectangle 240 wide, the margin is 20 and the factor (240 - 20) / 100 = 2.2.
    const double sx = (rect.width() - marginX) / outline.width();
    const double sy = (rect.height() - marginY) / outline.height();
    // Strokes or shadows wider than the rectangle would turn the envelope
    // inside out.
    if (!(sx > 0.0) || !(sy > 0.0) || !std::isfinite(sx) || !std::isfinite(sy)) {
        qCWarning(lcDocument) << "place: the style of layer" << layer.title()
                              << "leaves its outline no room in the rectangle, left unchanged";
        return false;
    }
    // Even for a rectangle of the extent's proportions the margins make the factors differ: 2.2
    // across and 2.4 down give 2.3 for both when fitting.
    const double mean = (sx + sy) * 0.5;
    const QTransform scale =
        placement == Placement::Stretch ? QTransform::fromScale(sx, sy) : QTransform::fromScale(mean, mean);
    document.transformAllDotsForLayer(scale, &layer);
    // Measured again because scaling the dots changes the extent. Its corner counts as an offset
    // from the origin: at -10, with the rectangle at 50, the origin becomes 60.
    const QRectF moved = layer.extentBoundForFittingToDoc();
    setOrigin(document, layer, QPointF(rect.x() - moved.x(), rect.y() - moved.y()));
    return true;
}

bool placeFlatLayer(GX3Document& document, GX3Layer& layer, const QRectF& rect, double tolerance)
{
    const QRectF saved = layer.bounds();
    QRectF previous;
    QRectF current = layer.extentBoundForFittingToDoc();
    QPointF origin;
    QSizeF size;
    // Each pass subtracts the overhang last measured from the rectangle. For a target 200 wide, a
    // layer of 100 with an extent of 110 is set to 190; if the extent then measures 205, the
    // overhang is 15 and the next pass sets 185.
    for (int pass = 0; pass < kPlacementPasses; ++pass) {
        const QSizeF s = layer.size();
        origin = rect.topLeft() - current.topLeft();
        size = QSizeF(rect.width() - (current.width() - s.width()), rect.height() - (current.height() - s.height()));
        layer.setBoundsWithoutBinding(QRectF(origin, size));
        const QRectF measured = layer.extentBoundForFittingToDoc();
        // Compares two successive measurements, not the extent with the rectangle. The first pass
        // compares with a null rectangle, so settling normally takes at least two. If the passes
        // run out, the last origin and size are used.
        if (std::abs(measured.x() - previous.x()) <= tolerance && std::abs(measured.y() - previous.y()) <= tolerance
            && std::abs(measured.width() - previous.width()) <= tolerance
            && std::abs(measured.height() - previous.height()) <= tolerance)
            break;
        previous = measured;
        current = measured;
    }
    // The passes leave no trace: the change is made once more, with undo,
    // from the former bounds to the settled ones, also when the first pass
    // already settled.
    layer.setBoundsWithoutBinding(saved);
    setOrigin(document, layer, origin);
    // An overhang wider than the rectangle makes the computed size negative, so each side is held
    // at 0.1 or more.
    setSize(document, layer, QSizeF(std::max(size.width(), 0.1), std::max(size.height(), 0.1)));
    return true;
}

} // namespace

// Bounds at x 10 and 100 wide in a document 500 wide move by (500 - 100) / 2 - 10 = 190. The other
// axis stays at 0.
QPointF centeringOffset(const QRectF& bounds, const QSizeF& documentSize, bool horizontal)
{
    if (horizontal)
        return QPointF((documentSize.width() - bounds.width()) * 0.5 - bounds.x(), 0.0);
    return QPointF(0.0, (documentSize.height() - bounds.height()) * 0.5 - bounds.y());
}

QRectF fittingRectForExtent(const QRectF& extent, const QSizeF& documentSize)
{
    if (!hasPlacingArea(extent) || !hasPlacingArea(QRectF(QPointF(), documentSize)))
        return QRectF();
    // The smaller ratio keeps both sides inside the document. An extent of 200 x 100 in 1000 x 800
    // gives min(5, 8) = 5, so 1000 x 500 placed at (0, 150).
    const double k = std::min(documentSize.width() / extent.width(), documentSize.height() / extent.height());
    const QSizeF s(extent.width() * k, extent.height() * k);
    const QRectF scaled((documentSize.width() - s.width()) * 0.5, (documentSize.height() - s.height()) * 0.5,
                        s.width(), s.height());
    // Taking 2.5 % off each of the four edges leaves 95 % and keeps the centre: 1000 x 500 becomes
    // 950 x 475 at (25, 162.5).
    const double dx = s.width() * 0.025;
    const double dy = s.height() * 0.025;
    return scaled.adjusted(dx, dy, -dx, -dy);
}

bool placeLayerInRect(GX3Document& document, GX3Layer& layer, const QRectF& rect, Placement placement,
                      double tolerance)
{
    if (!hasPlacingArea(rect)) {
        qCWarning(lcDocument) << "place: target rectangle without area, layer" << layer.title() << "left unchanged";
        return false;
    }
    // Decided before the extent is measured, so a 3D layer is never refused for its extent.
    if (layer.is3D()) {
        if (placement == Placement::Stretch)
            return false;
        setOrigin(document, layer, rect.topLeft());
        setSize(document, layer, rect.size());
        return true;
    }
    if (!hasPlacingArea(layer.extentBoundForFittingToDoc())) {
        qCWarning(lcDocument) << "place: layer" << layer.title() << "has an extent without area, left unchanged";
        return false;
    }
    if (isSplineLayer(layer))
        return placeSplineLayer(document, layer, rect, placement);
    // The placement is not passed on: for these layers stretching and fitting differ only in the
    // rectangle the caller supplies.
    return placeFlatLayer(document, layer, rect, tolerance);
}

} // namespace GX3LayerPlacing
