// The canvas's service layers: the veil (glass) over everything outside the
// document, with its mask, and the overlay above it on which the selection,
// the handles, the snap guidelines, the drag feedback, the 3D rotate button,
// the pen tool's points and the outline of a dropped layer are drawn.
//
// The overlay draws in document units; every size below is a number of
// screen points times currentScale(), so lines, dashes and handles keep their
// screen size at every zoom.

#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/GraphicsContextAdditions.h"

#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QSet>

#include <cstring>
#include <functional>
#include <QScrollArea>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

constexpr double kGlassZPosition = 100000.0;
constexpr double kOverlayZPosition = 100001.0;
// The 3D rotate button's side, in screen points.
constexpr double kRotateButtonPoints = 54.0;
// Half the cross of the rotation centre, in screen points.
constexpr double kRotateCenterPoints = 6.0;

const QString kOverlayType = QStringLiteral("type");
const QString kOverlayStatus = QStringLiteral("status");

QColor deviceWhite(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

// A pen `widthPoints` screen points wide with dashes of `dashPoints` (on,
// off, ...) screen points, in document units of `scale` per point. Butt caps
// and mitred joins, as strokes have by default on the design's side.
QPen overlayPen(const QColor& color, double widthPoints, double scale, std::initializer_list<double> dashPoints = {})
{
    QPen pen(color, widthPoints * scale);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashPoints.size() > 0) {
        // QPen measures dashes in line widths.
        QList<qreal> pattern;
        for (const double dash : dashPoints)
            pattern.append(dash / widthPoints);
        pen.setDashPattern(pattern);
    }
    return pen;
}

qint32 transformTypeOf(const GX3Layer* layer)
{
    if (const GX3TransformUnit2D* unit = layer->transformUnit2D())
        return unit->transformType();
    if (const GX3TransformUnit3D* unit = layer->transformUnit3D())
        return unit->transformType();
    return -1;
}

} // namespace

// ---- The service layers ---------------------------------------------------------------

void GXView::makeCALayers()
{
    if (m_glassLayer)
        return;
    m_serviceLayer = std::make_unique<CALayer>();
    m_serviceLayer->setAnchorPoint(QPointF(0, 0));
    m_serviceLayer->setDirtyHandler([this](const QRectF& rect) {
        if (m_painting || m_quietOverlay)
            return;
        const QRect area = serviceToWidget().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1) & this->rect();
        m_pendingDirty += area;
        update(area);
    });
    const QRectF bounds = serviceBounds();
    m_serviceLayer->setBounds(bounds);
    m_glassLayer = m_serviceLayer->addSublayer(makeSharpGlassOverlay(bounds));
    m_overlayLayer = m_serviceLayer->addSublayer(makeLayerOverlay(bounds));
    updateServiceLayer();
    // The veil takes the look the glass option asks for.
    updateSharpViewGlassOverlayByCondition(false);
}

std::unique_ptr<CALayer> GXView::makeSharpGlassOverlay(const QRectF& rect)
{
    auto glass = std::make_unique<CALayer>();
    glass->setDelegate(this);
    glass->setZPosition(kGlassZPosition);
    glass->setAnchorPoint(QPointF(0, 0));
    glass->setFrame(rect);
    glass->setContentsScale(devicePixelRatioF());

    // Opaque outside the document, clear inside: the glass shows only
    // around the document.
    auto mask = std::make_unique<CALayer>();
    mask->setDelegate(this);
    mask->setAnchorPoint(QPointF(0, 0));
    mask->setFrame(QRectF(QPointF(0, 0), rect.size()));
    mask->setContentsScale(devicePixelRatioF());
    mask->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0));
    mask->setNeedsDisplay();
    m_maskLayer = mask.get();

    if (GXWorkspace::isMontereyOrBetter())
        glass->setBackgroundColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.75f));
    glass->setMask(std::move(mask));
    return glass;
}

std::unique_ptr<CALayer> GXView::makeLayerOverlay(const QRectF& rect)
{
    auto overlay = std::make_unique<CALayer>();
    overlay->setDelegate(this);
    overlay->setZPosition(kOverlayZPosition);
    overlay->setAnchorPoint(QPointF(0, 0));
    overlay->setFrame(rect);
    overlay->setContentsScale(devicePixelRatioF());
    overlay->setNeedsDisplay();
    return overlay;
}

void GXView::updateSharpViewGlassOverlayByCondition(bool condition)
{
    const bool wanted = GXWorkspace::userDefaults().boolForKey(GXSharpViewGlassOverlay);
    if (condition && m_isSharpViewGlassOverlay == wanted)
        return;
    // Without the option the veil is a grey wash (0.4 at three quarters).
    // With it, the veil dims what lies outside the document: the white
    // point moves to a half grey, so every channel is halved, which is a
    // multiplication by grey 0.5.
    if (m_glassLayer) {
        if (wanted) {
            m_glassLayer->setBackgroundColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
            m_glassLayer->setCompositingFilter(QStringLiteral("CIMultiplyBlendMode"));
        } else {
            m_glassLayer->setBackgroundColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.75f));
            m_glassLayer->setCompositingFilter(QString());
        }
        updateGlassLayer();
    }
    m_isSharpViewGlassOverlay = wanted;
}

QRectF GXView::serviceBounds() const
{
    if (QScrollArea* area = scrollArea())
        return QRectF(QPointF(0, 0), QSizeF(area->viewport()->size()));
    return QRectF(QPointF(0, 0), QSizeF(size()));
}

QTransform GXView::serviceToWidget() const
{
    // The service tree is the viewport in points, y up.
    QPoint origin(0, 0);
    if (QScrollArea* area = scrollArea())
        origin = mapFrom(area->viewport(), QPoint(0, 0));
    const double height = serviceBounds().height();
    return QTransform(1, 0, 0, -1, origin.x(), height + origin.y());
}

QTransform GXView::documentToServiceLayer(const CALayer& layer) const
{
    return documentToWidget() * serviceToWidget().inverted() * layer.transformToRoot().inverted();
}

void GXView::updateServiceLayer()
{
    if (!m_overlayLayer)
        return;
    // An overlay with nothing to show stays hidden: its picture, as large
    // as the viewport, would be composited for nothing at every repaint.
    const bool hidden = !hasOverlayContent();
    if (hidden || m_overlayLayer->isHidden()) {
        // Shown or hidden: the whole picture comes or goes.
        m_overlayLayer->setHidden(hidden);
        m_overlayLayer->setNeedsDisplay();
        return;
    }
    // A picture that stays is redrawn once for all the changes of this
    // turn of the event loop, and only what changed is repainted: the
    // canvas under it (every layer and its shadow) is not composited again
    // for a selection box that moved.
    if (m_overlayRefreshPending)
        return;
    m_overlayRefreshPending = true;
    QMetaObject::invokeMethod(this, [this] { refreshOverlay(); }, Qt::QueuedConnection);
}

namespace {

// The rows and columns where two pictures of one size differ, in pixels;
// empty when they are the same.
QRect changedPixels(const QImage& before, const QImage& after)
{
    const qsizetype rowBytes = after.width() * 4;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < after.height(); ++y) {
        if (std::memcmp(before.constScanLine(y), after.constScanLine(y), size_t(rowBytes)) != 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    int left = after.width();
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        for (int x = 0; x < left; ++x)
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        for (int x = after.width() - 1; x > right; --x)
            if (a[x] != b[x]) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void GXView::refreshOverlay()
{
    if (!m_overlayRefreshPending)
        return;
    m_overlayRefreshPending = false;
    if (!m_overlayLayer || m_overlayLayer->isHidden())
        return;
    // The pen tool's marks: only those that changed.
    if (refreshPenOverlayInPlace())
        return;
    const QImage before = m_overlayLayer->contents();
    m_quietOverlay = true;
    m_overlayLayer->setNeedsDisplay();
    m_overlayLayer->displayIfNeeded();
    m_quietOverlay = false;
    const QImage after = m_overlayLayer->contents();
    const QRectF bounds = m_overlayLayer->bounds();
    if (before.isNull() || after.isNull() || before.size() != after.size() || before.format() != after.format()
        || after.depth() != 32 || bounds.isEmpty()) {
        m_overlayLayer->setNeedsDisplayInRect(m_overlayLayer->extent());
        return;
    }
    const QRect pixels = changedPixels(before, after);
    if (pixels.isEmpty())
        return;
    // Pixel rows run top down; the layer's y runs up.
    const double sx = after.width() / bounds.width();
    const double sy = after.height() / bounds.height();
    const QRectF changed(QPointF(bounds.left() + pixels.left() / sx, bounds.bottom() - (pixels.bottom() + 1) / sy),
                         QPointF(bounds.left() + (pixels.right() + 1) / sx, bounds.bottom() - pixels.top() / sy));
    m_overlayLayer->setNeedsDisplayInRect(changed);
}

bool GXView::hasOverlayContent() const
{
    // A preview picture shows alone.
    if (!m_previewBackImage.isNull())
        return false;
    return !m_snapGuidelinesXAxisArray.isEmpty() || !m_snapGuidelinesYAxisArray.isEmpty()
           || !m_dragInfo.value(kOverlayType).toString().isEmpty() || !selectedLayerIndexes().empty() || m_placeholderLayer
           || m_ptOperation != 0 || m_operationDot;
}

void GXView::updateGlassLayer()
{
    if (m_maskLayer)
        m_maskLayer->setNeedsDisplay();
    if (m_glassLayer)
        m_glassLayer->setNeedsDisplay();
}

void GXView::resizeServiceLayers()
{
    if (!m_glassLayer)
        return;
    const QRectF bounds = serviceBounds();
    const double scale = devicePixelRatioF();
    m_serviceLayer->setBounds(bounds);
    m_glassLayer->setHidden(!isVeilShown());
    for (CALayer* layer : {m_overlayLayer, m_glassLayer}) {
        layer->setFrame(bounds);
        layer->setContentsScale(scale);
    }
    m_maskLayer->setFrame(QRectF(QPointF(0, 0), bounds.size()));
    m_maskLayer->setContentsScale(scale);
    updateGlassLayer();
    updateServiceLayer();
}

void GXView::serviceLayersScrolled()
{
    // The service layers stay with the viewport while the document moves
    // under them. A hidden overlay has nothing to follow, and a veil that
    // covers nothing stays out of the picture.
    if (!m_overlayLayer->isHidden())
        updateServiceLayer();
    const bool shown = isVeilShown();
    if (shown || !m_glassLayer->isHidden()) {
        m_glassLayer->setHidden(!shown);
        updateGlassLayer();
    }
}

bool GXView::isVeilShown() const
{
    // Where the document fills the visible area the mask is clear all over:
    // the glass would be composited (a picture of the area, masked) for
    // nothing at every repaint.
    if (documentSize().isEmpty())
        return true;
    const double s = currentScale();
    QRectF document = centerScanRect(QRectF(QPointF(0, 0), documentSize()));
    document = QRectF(document.x() + s / 2, document.y() + s / 2, document.width() - s, document.height() - s);
    return !document.contains(visibleDocumentRect());
}

void GXView::renderServiceLayers(QPainter& painter, const QRegion& area)
{
    if (!m_serviceLayer)
        return;
    if (m_serviceLayer->bounds() != serviceBounds() || m_overlayLayer->contentsScale() != devicePixelRatioF())
        resizeServiceLayers();
    // Inside the document the veil's mask is clear: the veil, a picture
    // of the area masked to nothing there, leaves those pixels as they are
    // and is not composited at all.
    QRect clear;
    if (!m_glassLayer->isHidden() && !documentSize().isEmpty()) {
        const double s = currentScale();
        QRectF document = centerScanRect(QRectF(QPointF(0, 0), documentSize()));
        document = QRectF(document.x() + s / 2, document.y() + s / 2, document.width() - s, document.height() - s);
        const QRectF inside = documentToWidget().mapRect(document);
        // Whole pixels, one in from the edge the mask smooths.
        clear = QRect(QPoint(int(std::ceil(inside.left())) + 1, int(std::ceil(inside.top())) + 1),
                      QPoint(int(std::floor(inside.right())) - 2, int(std::floor(inside.bottom())) - 2));
    }
    const auto renderPart = [this, &painter, &clear](const QRect& part) {
        if (m_glassLayer->isHidden() || !clear.contains(part)) {
            m_serviceRenderer.render(painter, *m_serviceLayer, serviceToWidget(), QRectF(part));
            return;
        }
        // The overlay alone, as the service tree would draw it.
        m_serviceRenderer.render(painter, *m_overlayLayer, m_overlayLayer->transformToSuperlayer() * serviceToWidget(),
                                 QRectF(part));
    };
    // The veil is composited as one picture of the area it is asked for:
    // for strips far apart, one picture each rather than one of their box.
    const QRect box = area.boundingRect();
    qint64 covered = 0;
    for (const QRect& part : area)
        covered += qint64(part.width()) * part.height();
    constexpr int kMostServiceStrips = 16;
    if (area.rectCount() > 1 && area.rectCount() <= kMostServiceStrips
        && covered * 2 < qint64(box.width()) * box.height()) {
        // Each strip clipped to itself: the overlay's picture is drawn
        // whole by every render, and would otherwise be blended once more
        // over every other strip.
        for (const QRect& part : area) {
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            renderPart(part);
            painter.restore();
        }
        return;
    }
    renderPart(box);
}

void GXView::drawLayer(CALayer& layer, QPainter& painter)
{
    if (&layer == m_maskLayer)
        drawMask(layer, painter);
    else if (&layer == m_overlayLayer)
        drawOverlay(layer, painter);
    // The glass itself is its background colour.
}

void GXView::drawMask(CALayer& mask, QPainter& painter)
{
    // The document rectangle on device pixels, inset by half a screen point.
    const double s = currentScale();
    QRectF document = centerScanRect(QRectF(QPointF(0, 0), documentSize()));
    document = QRectF(document.x() + s / 2, document.y() + s / 2, document.width() - s, document.height() - s);
    // The mask sits at the glass's origin: their coordinates are one.
    const QRectF inside = documentToServiceLayer(*m_glassLayer).mapRect(document);
    const QRectF whole(QPointF(0, 0), mask.bounds().size());
    QPainterPath veil;
    veil.addRect(whole);
    if (!document.isEmpty())
        veil.addRect(inside);
    veil.setFillRule(Qt::OddEvenFill);
    painter.fillPath(veil, Qt::white);
}

QRectF GXView::centerScanRect(const QRectF& rect) const
{
    const QTransform toPixels = documentToWidget() * QTransform::fromScale(devicePixelRatioF(), devicePixelRatioF());
    bool invertible = false;
    const QTransform back = toPixels.inverted(&invertible);
    if (!invertible)
        return rect;
    const QRectF pixels = toPixels.mapRect(rect);
    const QRectF snapped(QPointF(std::round(pixels.left()), std::round(pixels.top())),
                         QPointF(std::round(pixels.right()), std::round(pixels.bottom())));
    return back.mapRect(snapped);
}

// ---- The overlay ----------------------------------------------------------------------

void GXView::drawOverlay(CALayer& overlay, QPainter& painter)
{
    if (m_ptOperation >= 1) {
        // The pen tool's marks, kept as a list for the next drag step.
        const QPaintDevice* device = painter.device();
        std::shared_ptr<GXViewPenOverlayScene> scene =
            makePenOverlayScene(overlay, painter.combinedTransform(), QSize(device->width(), device->height()));
        paintPenOverlay(painter, *scene, nullptr);
        m_penOverlayScene = std::move(scene);
        return;
    }
    m_penOverlayScene.reset();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(documentToServiceLayer(overlay), true);
    double defaultWidth = 0.5;
    drawOverlayUnderHandles(painter, defaultWidth, true);
    if (drawHandles(painter))
        drawRotateButton(painter, defaultWidth);
    drawPlaceholder(painter);
    painter.restore();
}

void GXView::drawOverlayUnderHandles(QPainter& painter, double& defaultWidth, bool withBand)
{
    const double s = currentScale();
    // Snap guidelines: one dashed path for both axes.
    const auto snapped = [this, s](const QPointF& point) {
        return centerScanRect(QRectF(point, QSizeF(1, 1))).topLeft() + QPointF(s / 2, s / 2);
    };
    QPainterPath guides;
    for (const QList<QPointF>* axis : {&m_snapGuidelinesXAxisArray, &m_snapGuidelinesYAxisArray}) {
        if (axis->size() > 1) {
            guides.moveTo(snapped(axis->at(0)));
            guides.lineTo(snapped(axis->at(1)));
        }
    }
    if (!guides.isEmpty())
        painter.strokePath(guides, overlayPen(QColor::fromRgbF(1, 0, 1), 1.0, s, {3, 2}));
    drawSelectionFrames(painter, defaultWidth);
    drawDragFeedback(painter, withBand);
}

void GXView::drawSelectionFrames(QPainter& painter, double& defaultWidth)
{
    if (mode() == 1)
        return;
    const double s = currentScale();
    const QColor frameColor = deviceWhite(0.5, 0.9);
    const QColor selectionColor = QColor::fromRgbF(0, 0, 1, 0.7f);
    if (selectedLayersCount() == 1) {
        const quint64 index = currentLayerIndex();
        if (!m_document || index >= quint64(m_document->layers().size()))
            return;
        GX3Layer* layer = m_document->layers()[size_t(index)].get();
        if (!layer || !layer->isVisible())
            return;
        painter.save();
        painter.setWorldTransform(currentLayersTransform(), true);
        const QRectF box = centerScanRect(QRectF(QPointF(0, 0), layer->size()));
        if (layer->tag() == 100) {
            defaultWidth = 2.0;
            QPainterPath frame;
            frame.addRect(box);
            painter.strokePath(frame, overlayPen(selectionColor, defaultWidth, s));
        }
        if (mode() == 3) {
            QPainterPath frame;
            frame.addRect(box);
            painter.strokePath(frame, overlayPen(frameColor, defaultWidth, s));
        } else if (mode() == 4) {
            if (const std::optional<BezierPath> lines = GX3LayerHandles::additionalSplineLines(*layer))
                painter.strokePath(lines->toQPainterPath(), overlayPen(QColor::fromRgbF(1, 0, 0), 0.5, s, {5, 2}));
        }
        painter.restore();
        return;
    }
    if (m_ptOperation != 0)
        return;
    QRectF all;
    for (const GX3Layer* layer : selectedLayers())
        all = all.isNull() ? layer->boundsInDocCoordinats() : all | layer->boundsInDocCoordinats();
    if (all.isNull())
        return;
    QPainterPath frame;
    frame.addRect(centerScanRect(all).translated(s / 2, s / 2));
    painter.strokePath(frame, overlayPen(selectionColor, 0.5, s));
}

void GXView::drawDragFeedback(QPainter& painter, bool withBand)
{
    const double s = currentScale();
    const QString type = m_dragInfo.value(kOverlayType).toString();
    const QString status = m_dragInfo.value(kOverlayStatus).toString();
    const auto snappedRect = [this, s](const QRectF& rect) { return centerScanRect(rect).translated(s / 2, s / 2); };
    const auto snappedPoint = [this, s](const QPointF& point) {
        return centerScanRect(QRectF(point, QSizeF(1, 1))).topLeft() + QPointF(s / 2, s / 2);
    };

    if (type == QLatin1String("dragSelection") && status == QLatin1String("continue")) {
        if (!withBand)
            return;
        // The rubber band.
        QPainterPath band;
        const QPointF begin = m_dragInfo.value(QStringLiteral("beginPoint")).toPointF();
        const QPointF end = m_dragInfo.value(QStringLiteral("endPoint")).toPointF();
        band.addRect(snappedRect(GXToolBox::boundsForArrayPoints({begin, end})));
        painter.strokePath(band, overlayPen(deviceWhite(0.5), 0.5, s, {5, 2}));
    } else if (type == QLatin1String("dragRotate")
               && (status == QLatin1String("continue") || status == QLatin1String("start"))) {
        // The rotation centre: a cross and a small circle.
        const QPointF c = m_dragInfo.value(QStringLiteral("rotateCenter")).toPointF();
        const double arm = kRotateCenterPoints * s;
        QPainterPath cross;
        cross.moveTo(snappedPoint(QPointF(c.x() - arm, c.y())));
        cross.lineTo(snappedPoint(QPointF(c.x() + arm, c.y())));
        const QPointF bottom = snappedPoint(QPointF(c.x(), c.y() - arm));
        const QPointF top = snappedPoint(QPointF(c.x(), c.y() + arm));
        cross.moveTo(bottom);
        cross.lineTo(top);
        const double radius = kRotateCenterPoints * s / 2;
        cross.addEllipse((bottom + top) / 2, radius, radius);
        painter.strokePath(cross, overlayPen(QColor::fromRgbF(1, 0, 1), 1.0, s));
    } else if (type == QLatin1String("splitMode")) {
        const QPointF start = GeometryStrings::pointFromString(m_dragInfo.value(QStringLiteral("startPoint")).toString());
        const QPointF end = GeometryStrings::pointFromString(m_dragInfo.value(QStringLiteral("continuePoint")).toString());
        QPainterPath split;
        split.addRect(snappedRect(GXToolBox::boundsForArrayPoints({start, end})));
        painter.strokePath(split, overlayPen(QColor::fromRgbF(0, 0, 1, 0.7f), 1.0, s, {3, 2}));
    }
}

bool GXView::drawHandles(QPainter& painter)
{
    // The pen tool draws its own marks instead (drawOverlay()).
    if (m_ptOperation >= 1)
        return false;
    const QList<GX3Layer*> layers = selectedLayers();
    GX3Layer* current = layers.isEmpty() ? nullptr : layers.first();
    const bool oneOrdinaryLayer = layers.size() == 1 && current->tag() != 100;
    if (mode() == 1 || (layers.size() < 2 && !oneOrdinaryLayer))
        return false;

    QList<GXDot> dots;
    if (layers.size() == 1) {
        const GX3TransformUnit2D* unit = current->transformUnit2D();
        const bool splineWarp = unit && unit->isSplineTransform();
        const bool splineEditing = mode() == 4;
        for (const GXDot& dot : GX3LayerHandles::transformDotList(*current).value(0)) {
            if (!splineWarp || dot.isSplineDot() == splineEditing)
                dots.append(dot);
        }
    } else if (std::none_of(layers.begin(), layers.end(), [](const GX3Layer* layer) {
                   return transformTypeOf(layer) == GX3TransformUnit2D::kAlongLineTransform;
               })) {
        dots = GX3LayerHandles::dotsForRect(QRectF(QPointF(0, 0), selectedLayersBounds().size()), isSelectedLayersHas3D());
    }

    const double s = currentScale();
    const double d = GXDot::dotSize() * s;
    painter.save();
    painter.setWorldTransform(currentLayersTransform(), true);
    // All handles in one path, filled and stroked once.
    QPainterPath handles;
    for (const GXDot& dot : dots) {
        QRectF box = centerScanRect(QRectF(dot.point() - QPointF(d / 2, d / 2), QSizeF(d, d)));
        box.moveTopLeft(GraphicsContextAdditions::prettyPoint(painter, box.topLeft()));
        if (dot.isSplineDot())
            handles.addEllipse(box);
        else
            handles.addRect(box);
    }
    const QColor fill = deviceWhite(1.0, 0.8);
    if (mode() == 4) {
        painter.strokePath(handles, overlayPen(QColor::fromRgbF(1, 0, 0), 0.5, s));
        painter.fillPath(handles, fill);
    } else {
        painter.fillPath(handles, fill);
        painter.strokePath(handles, overlayPen(QColor::fromRgbF(0, 0, 0.5f, 1), 0.5, s));
    }
    painter.restore();
    return true;
}

QPointF GXView::clampedIntoVisibleArea(const QRectF& rect) const
{
    const QRectF visible = visibleDocumentRect();
    const double x = std::max(visible.x(), std::min(rect.x(), visible.x() + visible.width() - rect.width()));
    const double y = std::min(visible.y() + visible.height() - rect.height(), std::max(rect.y(), visible.y()));
    return QPointF(x, y);
}

void GXView::drawRotateButton(QPainter& painter, double defaultWidth)
{
    GX3Layer* current = currentLayer();
    if (!current || !current->is3D())
        return;
    const double s = currentScale();
    const bool single = selectedLayersCount() == 1;
    const QRectF box(QPointF(s / 2, s / 2), centerScanRect(current->bounds()).size());
    QPainterPath outline;
    if (m_dragInfo.value(kOverlayStatus).toString() == QLatin1String("continue")) {
        // While the layer turns: the whole box, no button.
        outline.addRect(box);
    } else {
        const double side = kRotateButtonPoints * s;
        const QRectF bounds = single ? current->bounds() : selectedLayersBounds();
        const QPointF anchor = GXToolBox::rotatePoint(QPointF(bounds.center().x(), bounds.y()), selectedLayersAngle(),
                                                      bounds.center());
        QRectF button(anchor - QPointF(side / 2, side / 2), QSizeF(side, side));
        button.moveTopLeft(clampedIntoVisibleArea(button));

        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(GXEnvironment::isDarkAppearance() ? deviceWhite(0, 0.25) : deviceWhite(1, 0.65));
        painter.drawEllipse(button);
        const Image icon = GXWorkspace::templateImageNamed(
            QStringLiteral("3d_rotate_icon"), ColorAdditions::sharpContextTextColor(),
            QSizeF(kRotateButtonPoints, kRotateButtonPoints), QString(), devicePixelRatioF());
        // Mirrored with the layer.
        painter.translate(button.center());
        painter.scale(current->isFlipX() ? -1 : 1, current->isFlipY() ? -1 : 1);
        painter.translate(-button.center());
        icon.drawInRect(painter, button);
        painter.restore();

        // The box with a gap for the button in the middle of its bottom edge.
        const double gap = kRotateButtonPoints / 2 * s;
        outline.moveTo(box.center().x() - gap, box.y());
        outline.lineTo(box.x(), box.y());
        outline.lineTo(box.x(), box.y() + box.height());
        outline.lineTo(box.x() + box.width(), box.y() + box.height());
        outline.lineTo(box.x() + box.width(), box.y());
        outline.lineTo(box.center().x() + gap, box.y());
    }
    if (!single)
        return;
    painter.save();
    painter.setWorldTransform(currentLayersTransform(), true);
    painter.strokePath(outline, overlayPen(deviceWhite(0.586, 0.3), defaultWidth, s));
    painter.restore();
}

QPointF GXView::centerOffsetForRotateButtonInRect(const QRectF& rect) const
{
    Q_UNUSED(rect);
    GX3Layer* current = currentLayer();
    if (!current)
        return QPointF();
    const double s = currentScale();
    // The picture at its own size (the bundle's pictures live beside the
    // interface's others, where the workspace finds them).
    const QSizeF icon = GXWorkspace::loadImageByName(QStringLiteral("3d_rotate_icon")).size() * s;
    const QRectF bounds = selectedLayersCount() == 1 ? current->bounds() : selectedLayersBounds();
    const QPointF nominal(bounds.x() + bounds.width() / 2 - icon.width() / 2,
                          bounds.y() - icon.height() / 2 + (current->isFlipY() ? bounds.height() : 0.0));
    return clampedIntoVisibleArea(QRectF(nominal, icon)) - nominal;
}

void GXView::drawPlaceholder(QPainter& painter)
{
    GX3Layer* layer = m_placeholderLayer;
    if (!layer) {
        m_cachedPlaceholderBezierPath.reset();
        return;
    }
    std::optional<BezierPath> shape;
    if (GX3DataProvider2D* provider = layer->dataProvider2D())
        shape = provider->bezierPathForSize(layer->size());
    QPainterPath outline;
    if (shape)
        outline = shape->toQPainterPath();
    else
        outline.addRect(QRectF(QPointF(0, 0), layer->size()));
    m_cachedPlaceholderBezierPath = outline;
    painter.save();
    painter.translate(layer->originPoint());
    painter.fillPath(outline, deviceWhite(0, 0.3));
    painter.strokePath(outline, overlayPen(ColorAdditions::warmHighlightColor(), 2.0, currentScale()));
    painter.restore();
}

// ---- The pen tool's points ------------------------------------------------------------

// The pen tool's overlay as a list of marks: each a path in document units
// with the pixels of the overlay's picture it may touch. Painting the list,
// whole or clipped to some pixels, gives the same pixels there; so after a
// drag step only the marks that changed, at their old and their new place,
// need painting again, together with every mark that overlaps them.
struct GXViewPenOverlayScene
{
    struct Mark
    {
        QPainterPath path;
        QRect pixels;
        bool selected = false;
        // A point's mark is made from these canvas positions alone (the
        // point; the facing neighbours' points and handles and its own
        // handles when selected): with the same mappings, equal positions
        // make an equal path. `keyed` is 0 for the other marks.
        quint8 keyed = 0;
        std::array<QPointF, 7> key{};
        // A dash of the rubber band: the edge it starts on (0 to 3).
        quint8 edge = 0;
    };

    // The picture the list was made for.
    QRectF bounds;
    double contentsScale = 1.0;
    QSize imageSize;
    QTransform layerToPixels;
    // Document units onto the picture's pixels.
    QTransform toPixels;
    // Document units onto the canvas's pixels, to which circles snap.
    QTransform toWidgetPixels;
    double scale = 1.0;
    // Everything else the overlay shows, as recorded drawing: any change
    // there draws the whole picture again.
    QByteArray under;
    QByteArray over;
    // The rubber band's dashes, each a mark keyed by its ends (and the
    // corner it turns round): first those from the press's corner along x
    // then up or down to the opposite corner, then those along y then x.
    // Each run's dashes start at that corner, so an edge that stays where
    // it is keeps its dashes as they were and changes only at its moving
    // end.
    QList<Mark> bandDashes;
    qsizetype bandFirstRun = 0;
    // The outline, one piece per sub-path; a mark per list entry; the
    // operation point's handles and its own mark.
    QList<Mark> outlines;
    QList<Mark> marks;
    QList<Mark> operation;
    // Where a drag step paints the changed pixels before they are copied
    // into the shown picture; kept from step to step.
    QImage scratch;
};

namespace {

const QColor& penOverlayBlue()
{
    static const QColor blue = QColor::fromRgbF(0.203125f, 0.47265625f, 0.9609375f, 1.0f);
    return blue;
}

// Line widths in screen points.
constexpr double kPenOutlineWidth = 1.0;
constexpr double kPenMarkWidth = 0.5;
constexpr double kPenRingWidth = 2.0;
constexpr double kPenBandWidth = 0.5;

// The pixels a path may touch when stroked `strokePixels` wide (0: filled
// only): its control points' box grown by a miter (at most twice the width
// with the pens' default limit) and the antialiasing.
QRect penOverlayPixelsOf(const QPainterPath& path, const QTransform& toPixels, double strokePixels)
{
    const int margin = int(std::ceil(2 * strokePixels)) + 2;
    return toPixels.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

bool samePenOverlayPath(const QPainterPath& a, const QPainterPath& b)
{
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element& x = a.elementAt(i);
        const QPainterPath::Element& y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y)
            return false;
    }
    return true;
}

// Exactly equal positions (QPointF's own comparison is fuzzy).
bool samePenOverlayKey(const std::array<QPointF, 7>& a, const std::array<QPointF, 7>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y())
            return false;
    return true;
}

// Marks of two lists made with the same mappings: points' marks by their
// positions, the others by their paths.
bool samePenOverlayMark(const GXViewPenOverlayScene::Mark& a, const GXViewPenOverlayScene::Mark& b)
{
    if (a.selected != b.selected || a.keyed != b.keyed || a.pixels != b.pixels)
        return false;
    if (a.keyed)
        return samePenOverlayKey(a.key, b.key);
    return samePenOverlayPath(a.path, b.path);
}

// Whether a pixel rectangle meets any of a list's (their `box` bounds them
// all).
bool penOverlayListMeets(const QList<QRect>& rects, const QRect& box, const QRect& rect)
{
    if (!box.intersects(rect))
        return false;
    return std::any_of(rects.begin(), rects.end(), [&rect](const QRect& r) { return r.intersects(rect); });
}

// A few rectangles covering a list of them: a rectangle and another that
// overlaps or adjoins it become their box when the box adds no more than a
// little (`kPenOverlayMergeSlack` pixels) to what the two cover. A sweep
// along x, sorted by left edge, merges each into those kept before it; it
// repeats while it merges anything.
constexpr qint64 kPenOverlayMergeSlack = 256;

qint64 penOverlayArea(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

QList<QRect> penOverlayMergedRects(QList<QRect> rects)
{
    rects.removeIf([](const QRect& r) { return r.isEmpty(); });
    bool merged = true;
    while (merged && rects.size() > 1) {
        merged = false;
        std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        QList<QRect> out;
        out.reserve(rects.size());
        for (const QRect& rect : std::as_const(rects)) {
            QRect joined = rect;
            // One merged in may let another in: the kept ones are looked at
            // again from the newest.
            for (qsizetype i = out.size() - 1; i >= 0; --i) {
                const QRect& other = out[i];
                if (other.right() + 1 < joined.left() || joined.right() + 1 < other.left()
                    || other.top() > joined.bottom() + 1 || other.bottom() + 1 < joined.top())
                    continue;
                const QRect box = other | joined;
                if (penOverlayArea(box) <= penOverlayArea(other) + penOverlayArea(joined) + kPenOverlayMergeSlack) {
                    joined = box;
                    out.removeAt(i);
                    merged = true;
                    i = out.size();
                }
            }
            out.append(joined);
        }
        rects = std::move(out);
    }
    return rects;
}

// The rubber band's dashes of one run from the press's corner `from` round
// `corner` to the opposite corner `to` (the band's edges are straight along
// x and y): `on` long every `period`, measured from `from`, in document
// units. A dash's ends are worked out from `from` (first edge) or `corner`
// (second edge) and the distance alone, so that an edge's dashes are the
// same whatever the other edge's length.
void addPenOverlayBandDashes(QList<GXViewPenOverlayScene::Mark>& dashes, const QPointF& from, const QPointF& corner,
                             const QPointF& to, double on, double period, quint8 firstEdge)
{
    const auto sign = [](double a, double b) { return b > a ? 1.0 : (b < a ? -1.0 : 0.0); };
    const QPointF along1(sign(from.x(), corner.x()), sign(from.y(), corner.y()));
    const QPointF along2(sign(corner.x(), to.x()), sign(corner.y(), to.y()));
    const double first = std::abs(corner.x() - from.x()) + std::abs(corner.y() - from.y());
    const double length = first + std::abs(to.x() - corner.x()) + std::abs(to.y() - corner.y());
    if (!(period > 0.0) || !std::isfinite(length))
        return;
    const auto at = [&](double t) {
        if (t <= first)
            return QPointF(from.x() + along1.x() * t, from.y() + along1.y() * t);
        const double u = t - first;
        return QPointF(corner.x() + along2.x() * u, corner.y() + along2.y() * u);
    };
    // However large the band, the dashes stay a bounded list.
    constexpr qint64 kMostBandDashes = 200000;
    for (qint64 k = 0; k < kMostBandDashes; ++k) {
        const double a = double(k) * period;
        if (a >= length)
            break;
        const double b = std::min(a + on, length);
        GXViewPenOverlayScene::Mark dash;
        dash.selected = false;
        const bool turns = a < first && b > first;
        dash.keyed = quint8(1 | (turns ? 2 : 0));
        dash.key[0] = at(a);
        dash.key[1] = turns ? corner : QPointF();
        dash.key[2] = at(b);
        dash.edge = quint8(firstEdge + (a < first ? 0 : 1));
        dashes.append(dash);
    }
}

// What a painter draws, as bytes: equal bytes draw equal pixels.
template<typename Draw>
QByteArray penOverlayRecording(Draw draw)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    return QByteArray(picture.data(), qsizetype(picture.size()));
}

} // namespace

std::shared_ptr<GXViewPenOverlayScene> GXView::makePenOverlayScene(const CALayer& overlay,
                                                                   const QTransform& layerToPixels, const QSize& pixels,
                                                                   const GXViewPenOverlayScene* previous)
{
    auto scene = std::make_shared<GXViewPenOverlayScene>();
    scene->bounds = overlay.bounds();
    scene->contentsScale = overlay.contentsScale();
    scene->imageSize = pixels;
    scene->layerToPixels = layerToPixels;
    scene->toPixels = documentToServiceLayer(overlay) * layerToPixels;
    const double s = currentScale();
    scene->scale = s;
    // Screen points onto the picture's pixels.
    const double pixelsPerPoint = std::sqrt(std::abs(scene->toPixels.determinant())) * s;
    const QTransform& toPixels = scene->toPixels;

    scene->under = penOverlayRecording([this](QPainter& painter) {
        double defaultWidth = 0.5;
        drawOverlayUnderHandles(painter, defaultWidth, false);
    });
    scene->over = penOverlayRecording([this](QPainter& painter) { drawPlaceholder(painter); });

    // The rubber band: the rectangle drawDragFeedback() draws, in dashes.
    if (m_dragInfo.value(kOverlayType).toString() == QLatin1String("dragSelection")
        && m_dragInfo.value(kOverlayStatus).toString() == QLatin1String("continue")) {
        const QPointF begin = m_dragInfo.value(QStringLiteral("beginPoint")).toPointF();
        const QPointF end = m_dragInfo.value(QStringLiteral("endPoint")).toPointF();
        const QRectF band = centerScanRect(GXToolBox::boundsForArrayPoints({begin, end})).translated(s / 2, s / 2);
        // The dashes start at the corner next to the press, which stays
        // put while the band is dragged out.
        const bool fromLeft = std::abs(begin.x() - band.left()) <= std::abs(begin.x() - band.right());
        const bool fromTop = std::abs(begin.y() - band.top()) <= std::abs(begin.y() - band.bottom());
        const QPointF from(fromLeft ? band.left() : band.right(), fromTop ? band.top() : band.bottom());
        const QPointF to(fromLeft ? band.right() : band.left(), fromTop ? band.bottom() : band.top());
        const double on = 5 * s;
        const double period = 7 * s;
        addPenOverlayBandDashes(scene->bandDashes, from, QPointF(to.x(), from.y()), to, on, period, 0);
        scene->bandFirstRun = scene->bandDashes.size();
        addPenOverlayBandDashes(scene->bandDashes, from, QPointF(from.x(), to.y()), to, on, period, 2);
        const int margin = int(std::ceil(2 * kPenBandWidth * pixelsPerPoint)) + 2;
        for (GXViewPenOverlayScene::Mark& dash : scene->bandDashes) {
            const QPointF& a = dash.key[0];
            const QPointF& b = (dash.keyed & 2) ? dash.key[1] : a;
            const QPointF& c = dash.key[2];
            const QRectF box(QPointF(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()})),
                             QPointF(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()})));
            dash.pixels = toPixels.mapRect(box).toAlignedRect().adjusted(-margin, -margin, margin, margin);
        }
    }

    // Circles are squares aligned to the canvas's pixels (centerScanRect()),
    // moved onto the middle of a pixel of the picture (prettyPoint()); both
    // mappings are worked out once for all the marks.
    const QTransform toWidgetPixels = documentToWidget() * QTransform::fromScale(devicePixelRatioF(), devicePixelRatioF());
    scene->toWidgetPixels = toWidgetPixels;
    // A point's mark whose positions are those of the list before, made
    // with the same mappings, is taken from there.
    const bool reuse = previous && previous->toPixels == toPixels && previous->toWidgetPixels == toWidgetPixels
                       && previous->scale == s;
    bool snaps = false;
    const QTransform fromWidgetPixels = toWidgetPixels.inverted(&snaps);
    bool pretty = false;
    const QTransform fromPixels = toPixels.inverted(&pretty);
    const auto circle = [&](QPainterPath& path, const QPointF& centre, double diameter) {
        QRectF box(centre - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
        if (snaps) {
            const QRectF onPixels = toWidgetPixels.mapRect(box);
            box = fromWidgetPixels.mapRect(
                QRectF(QPointF(std::round(onPixels.left()), std::round(onPixels.top())),
                       QPointF(std::round(onPixels.right()), std::round(onPixels.bottom()))));
        }
        const QPointF corner = toPixels.map(box.topLeft());
        if (pretty && std::isfinite(corner.x()) && std::isfinite(corner.y()))
            box.moveTopLeft(fromPixels.map(QPointF(std::floor(corner.x()) + 0.5, std::floor(corner.y()) + 0.5)));
        path.addEllipse(box);
    };
    const double pointDiameter = GXDot::dotSize() * s;
    const double handleDiameter = (GXDot::dotSize() - 2) * s;
    GX3Layer* layer = m_ptOperationLayer;
    // The frame and the path stay as they are while the list is made: the
    // conversion is worked out once for all the points.
    const std::function<QPointF(QPointF)> fromLayer =
        layer ? GX3LayerPen::penPointFromLayerConverter(*layer) : std::function<QPointF(QPointF)>();
    const auto toCanvas = [&fromLayer](const QPointF& point) { return fromLayer ? fromLayer(point) : point; };
    // A point's two handle circles and the lines to them; the line start is
    // `origin` without a layer.
    const auto controlPoints = [&](QPainterPath& path, const GXDot_pt& dot, const QPointF& origin) {
        const QPointF c1 = toCanvas(dot.controlPoint1());
        const QPointF c2 = toCanvas(dot.controlPoint2());
        circle(path, c1, handleDiameter);
        circle(path, c2, handleDiameter);
        const QPointF start = layer ? toCanvas(dot.point()) : origin;
        path.moveTo(start);
        path.lineTo(c1);
        path.moveTo(start);
        path.lineTo(c2);
    };

    if (layer) {
        const GX3LayerPen::PenDotList dots = GX3LayerPen::splineDots(*layer);
        QSet<const GXDot_pt*> selectedDots;
        for (const std::shared_ptr<GXDot_pt>& dot : std::as_const(m_ptSelectedDots))
            selectedDots.insert(dot.get());
        scene->marks.reserve(dots.size());
        const GXDot_pt* lastStart = nullptr;
        qsizetype subPath = -1;
        for (qsizetype i = 0; i < dots.size(); ++i) {
            const GXDot_pt& dot = *dots[i];
            if (i == 0 || (dot.isStart() && &dot != lastStart)) {
                scene->outlines.append(GXViewPenOverlayScene::Mark());
                scene->outlines.last().path.moveTo(toCanvas(dot.point()));
                lastStart = &dot;
                ++subPath;
            } else {
                scene->outlines.last().path.cubicTo(toCanvas(dots[i - 1]->controlPoint2()),
                                                    toCanvas(dot.controlPoint1()), toCanvas(dot.point()));
            }
            GXViewPenOverlayScene::Mark mark;
            mark.selected = selectedDots.contains(dots[i].get())
                            || (m_ptSelectedDots.isEmpty() && m_ptSelectedPaths.contains(subPath));
            // Its position, and when selected its own handles and those of
            // its neighbours that face it.
            const bool facingBefore = mark.selected && i > 0 && !dot.isStart();
            const bool facingAfter = mark.selected && i + 1 < dots.size() && !dots[i + 1]->isStart();
            mark.keyed = quint8(1 | (mark.selected ? 2 : 0) | (facingBefore ? 4 : 0) | (facingAfter ? 8 : 0));
            mark.key[0] = toCanvas(dot.point());
            if (mark.selected) {
                mark.key[1] = toCanvas(dot.controlPoint1());
                mark.key[2] = toCanvas(dot.controlPoint2());
            }
            if (facingBefore) {
                mark.key[3] = toCanvas(dots[i - 1]->point());
                mark.key[4] = toCanvas(dots[i - 1]->controlPoint2());
            }
            if (facingAfter) {
                mark.key[5] = toCanvas(dots[i + 1]->point());
                mark.key[6] = toCanvas(dots[i + 1]->controlPoint1());
            }
            if (reuse && i < previous->marks.size() && previous->marks[i].keyed == mark.keyed
                && samePenOverlayKey(previous->marks[i].key, mark.key)) {
                mark.path = previous->marks[i].path;
                mark.pixels = previous->marks[i].pixels;
                scene->marks.append(std::move(mark));
                continue;
            }
            circle(mark.path, mark.key[0], pointDiameter);
            if (facingBefore) {
                circle(mark.path, mark.key[4], handleDiameter);
                mark.path.moveTo(mark.key[3]);
                mark.path.lineTo(mark.key[4]);
            }
            if (mark.selected) {
                circle(mark.path, mark.key[1], handleDiameter);
                circle(mark.path, mark.key[2], handleDiameter);
                mark.path.moveTo(mark.key[0]);
                mark.path.lineTo(mark.key[1]);
                mark.path.moveTo(mark.key[0]);
                mark.path.lineTo(mark.key[2]);
            }
            if (facingAfter) {
                circle(mark.path, mark.key[6], handleDiameter);
                mark.path.moveTo(mark.key[5]);
                mark.path.lineTo(mark.key[6]);
            }
            mark.pixels = penOverlayPixelsOf(mark.path, toPixels,
                                             (mark.selected ? kPenMarkWidth : kPenRingWidth) * pixelsPerPoint);
            scene->marks.append(std::move(mark));
        }
        for (GXViewPenOverlayScene::Mark& outline : scene->outlines)
            outline.pixels = penOverlayPixelsOf(outline.path, toPixels, kPenOutlineWidth * pixelsPerPoint);
    }

    // The point being drawn: its handles, then its own mark.
    if (m_operationDot) {
        const GXDot_pt& dot = *m_operationDot;
        GXViewPenOverlayScene::Mark handles;
        controlPoints(handles.path, dot, dot.point());
        GXViewPenOverlayScene::Mark point;
        circle(point.path, toCanvas(dot.point()), pointDiameter);
        for (GXViewPenOverlayScene::Mark* mark : {&handles, &point}) {
            mark->selected = true;
            mark->pixels = penOverlayPixelsOf(mark->path, toPixels, kPenMarkWidth * pixelsPerPoint);
            scene->operation.append(std::move(*mark));
        }
    }
    return scene;
}

void GXView::paintPenOverlay(QPainter& painter, const GXViewPenOverlayScene& scene, const QList<QRect>* clip)
{
    QRect clipBox;
    if (clip)
        for (const QRect& area : *clip)
            clipBox |= area;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(scene.toPixels);
    double defaultWidth = 0.5;
    drawOverlayUnderHandles(painter, defaultWidth, false);
    // The rubber band: its dashes as one path, with a plain pen.
    QPainterPath dashes;
    for (const GXViewPenOverlayScene::Mark& dash : scene.bandDashes) {
        if (clip && !penOverlayListMeets(*clip, clipBox, dash.pixels))
            continue;
        dashes.moveTo(dash.key[0]);
        if (dash.keyed & 2)
            dashes.lineTo(dash.key[1]);
        dashes.lineTo(dash.key[2]);
    }
    if (!dashes.isEmpty())
        painter.strokePath(dashes, overlayPen(deviceWhite(0.5), kPenBandWidth, scene.scale));
    drawSplineDots(painter, scene, clip, clipBox);
    drawPlaceholder(painter);
    painter.restore();
}

void GXView::drawSplineDots(QPainter& painter, const GXViewPenOverlayScene& scene, const QList<QRect>* clip,
                            const QRect& clipBox)
{
    const double s = scene.scale;
    const QColor& blue = penOverlayBlue();
    const auto wanted = [clip, &clipBox](const GXViewPenOverlayScene::Mark& mark) {
        return !clip || penOverlayListMeets(*clip, clipBox, mark.pixels);
    };
    // The points' marks are walked four times: each is looked at once.
    std::vector<char> wantedMarks(size_t(scene.marks.size()), 1);
    if (clip)
        for (size_t i = 0; i < wantedMarks.size(); ++i)
            wantedMarks[i] = wanted(scene.marks[qsizetype(i)]) ? 1 : 0;
    // Each piece of the outline and each point's marks are paths of their
    // own: the rasteriser's work follows their small areas, and a drag step
    // paints again only those near what moved. All strokes of a kind go
    // before all its fills, as one path would paint them.
    const QPen outlinePen = overlayPen(blue, kPenOutlineWidth, s);
    for (const GXViewPenOverlayScene::Mark& outline : scene.outlines)
        if (wanted(outline))
            painter.strokePath(outline.path, outlinePen);
    // Selected points: blue discs with blue handles.
    const QPen selectedPen = overlayPen(blue, kPenMarkWidth, s);
    for (qsizetype i = 0; i < scene.marks.size(); ++i)
        if (const GXViewPenOverlayScene::Mark& mark = scene.marks[i]; mark.selected && wantedMarks[size_t(i)])
            painter.strokePath(mark.path, selectedPen);
    for (qsizetype i = 0; i < scene.marks.size(); ++i)
        if (const GXViewPenOverlayScene::Mark& mark = scene.marks[i]; mark.selected && wantedMarks[size_t(i)])
            painter.fillPath(mark.path, blue);
    // The others: white discs in a blue ring.
    const QPen ringPen = overlayPen(blue, kPenRingWidth, s);
    for (qsizetype i = 0; i < scene.marks.size(); ++i)
        if (const GXViewPenOverlayScene::Mark& mark = scene.marks[i]; !mark.selected && wantedMarks[size_t(i)])
            painter.strokePath(mark.path, ringPen);
    const QColor white = deviceWhite(1.0);
    for (qsizetype i = 0; i < scene.marks.size(); ++i)
        if (const GXViewPenOverlayScene::Mark& mark = scene.marks[i]; !mark.selected && wantedMarks[size_t(i)])
            painter.fillPath(mark.path, white);
    // The point being drawn, last, over everything.
    for (const GXViewPenOverlayScene::Mark& mark : scene.operation) {
        if (wanted(mark)) {
            painter.strokePath(mark.path, selectedPen);
            painter.fillPath(mark.path, blue);
        }
    }
}

bool GXView::refreshPenOverlayInPlace()
{
    const std::shared_ptr<GXViewPenOverlayScene> before = m_penOverlayScene;
    if (!before || m_ptOperation < 1 || !m_overlayLayer || m_overlayLayer->isHidden() || m_overlayLayer->needsDisplay())
        return false;
    CALayer& overlay = *m_overlayLayer;
    if (overlay.bounds() != before->bounds || overlay.contentsScale() != before->contentsScale
        || overlay.contents().size() != before->imageSize || overlay.contents().isNull()
        || overlay.contents().format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    std::shared_ptr<GXViewPenOverlayScene> after =
        makePenOverlayScene(overlay, before->layerToPixels, before->imageSize, before.get());
    after->scratch = std::move(before->scratch);
    // A zoom, a scroll, a resize or anything else on the overlay: the whole
    // picture.
    if (after->toPixels != before->toPixels || after->toWidgetPixels != before->toWidgetPixels
        || after->scale != before->scale || after->under != before->under || after->over != before->over)
        return false;

    // Every changed mark at its old and at its new place; a mark that came
    // or went at its one place. The rectangles may overlap: painting and
    // copying them twice gives the same pixels.
    const QRect picture(QPoint(0, 0), before->imageSize);
    QList<QRect> changed;
    const auto add = [&changed, &picture](const QRect& area) {
        const QRect inside = area & picture;
        if (!inside.isEmpty())
            changed.append(inside);
    };
    // The band's changed dashes, old and new: those next to each other on
    // one edge as one strip.
    for (int run = 0; run < 2; ++run) {
        const qsizetype oldStart = run == 0 ? 0 : before->bandFirstRun;
        const qsizetype oldEnd = run == 0 ? before->bandFirstRun : before->bandDashes.size();
        const qsizetype newStart = run == 0 ? 0 : after->bandFirstRun;
        const qsizetype newEnd = run == 0 ? after->bandFirstRun : after->bandDashes.size();
        QRect oldStrip;
        QRect newStrip;
        int stripEdge = -1;
        const auto flush = [&] {
            add(oldStrip);
            add(newStrip);
            oldStrip = newStrip = QRect();
            stripEdge = -1;
        };
        const auto grow = [&](QRect& strip, const GXViewPenOverlayScene::Mark& dash) {
            if (stripEdge != dash.edge && stripEdge >= 0)
                flush();
            stripEdge = dash.edge;
            strip |= dash.pixels;
        };
        const qsizetype common = std::min(oldEnd - oldStart, newEnd - newStart);
        for (qsizetype i = 0; i < common; ++i) {
            const GXViewPenOverlayScene::Mark& old = before->bandDashes[oldStart + i];
            const GXViewPenOverlayScene::Mark& now = after->bandDashes[newStart + i];
            if (samePenOverlayMark(old, now)) {
                flush();
                continue;
            }
            grow(oldStrip, old);
            grow(newStrip, now);
        }
        for (qsizetype i = oldStart + common; i < oldEnd; ++i)
            grow(oldStrip, before->bandDashes[i]);
        flush();
        for (qsizetype i = newStart + common; i < newEnd; ++i)
            grow(newStrip, after->bandDashes[i]);
        flush();
    }
    const auto compare = [&add](const QList<GXViewPenOverlayScene::Mark>& old,
                                const QList<GXViewPenOverlayScene::Mark>& now) {
        const qsizetype common = std::min(old.size(), now.size());
        for (qsizetype i = 0; i < common; ++i) {
            if (!samePenOverlayMark(old[i], now[i])) {
                add(old[i].pixels);
                if (now[i].pixels != old[i].pixels)
                    add(now[i].pixels);
            }
        }
        for (qsizetype i = common; i < old.size(); ++i)
            add(old[i].pixels);
        for (qsizetype i = common; i < now.size(); ++i)
            add(now[i].pixels);
    };
    compare(before->outlines, after->outlines);
    compare(before->marks, after->marks);
    compare(before->operation, after->operation);
    // A moved sub-path changes a mark for each of its points: their
    // rectangles, old and new, overlap one another. A few rectangles around
    // them are painted, copied and repainted on the canvas instead.
    changed = penOverlayMergedRects(std::move(changed));
    m_penOverlayScene = after;
    if (changed.isEmpty())
        return true;

    // The changed pixels are painted afresh, without a clip, on a picture of
    // the same size: a clip, or another size, changes how the rasteriser
    // walks thin lines, and the pixels would no longer be those of a whole
    // redraw. Every mark that touches them is painted there in full.
    QImage& fresh = after->scratch;
    if (fresh.size() != before->imageSize || fresh.format() != QImage::Format_ARGB32_Premultiplied)
        fresh = QImage(before->imageSize, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&fresh);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : changed)
            painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintPenOverlay(painter, *after, &changed);
    }
    // Then copied into the shown picture where it is: taken from the layer
    // so that it is not copied whole.
    m_quietOverlay = true;
    QImage shown = overlay.contents();
    overlay.setContents(QImage());
    for (const QRect& area : changed) {
        const size_t bytes = size_t(area.width()) * 4;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(shown.scanLine(y) + size_t(area.left()) * 4, fresh.constScanLine(y) + size_t(area.left()) * 4,
                        bytes);
    }
    overlay.setContents(shown);
    m_quietOverlay = false;
    const QTransform pixelsToLayer = before->layerToPixels.inverted();
    for (const QRect& area : changed)
        overlay.setNeedsDisplayInRect(pixelsToLayer.mapRect(QRectF(area)));
    return true;
}
