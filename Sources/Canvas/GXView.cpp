#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/PictureBudget.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXLayersController.h"
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXPreferencesController.h"

#include <QDateTime>
#include <QHash>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How many layers beyond the one a composition waits for are asked for
// their pictures at once: enough to keep the render pool busy, few enough
// that the pictures made ahead stay within the budget.
constexpr int kComposeLookahead = 24;
// A composition that waits shows what it has this often.
constexpr qint64 kProgressMilliseconds = 100;

QList<QPointer<GXView>>& liveCanvases()
{
    static QList<QPointer<GXView>> canvases;
    return canvases;
}

// The canvas's margin around the document, in screen points.
constexpr double kMarginPoints = 20.0;
// The chequerboard's square, in screen points; never below one document unit.
constexpr double kChequerPoints = 15.0;

} // namespace

GXView::GXView(QWidget* parent)
    : QWidget(parent)
    , m_layer(std::make_unique<CALayer>())
{
    GXCALayer::install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The cursor follows the pointer over handles and rotate areas.
    setMouseTracking(true);
    // Pictures, files, colours and text dropped from other applications.
    setAcceptDrops(true);
    m_layer->setAnchorPoint(QPointF(0, 0));
    m_layer->setDelegate(this);
    m_layer->setDirtyHandler([this](const QRectF& rect) { dirty(rect); });
    m_ownController = new GXLayersController(this);
    m_showBorders = GXPreferencesController::showBorders();
    m_showEffects = GXPreferencesController::showEffects();
    connect(m_ownController, &GXLayersController::selectionChanged, this, &GXView::updateServiceLayer);
    makeCALayers();
    m_ownController->setView(this);
    liveCanvases().append(this);
}

GXView::~GXView()
{
    liveCanvases().removeAll(this);
    // The display layers stop observing before the view goes.
    const QList<CALayer*> sublayers = m_layer->sublayers();
    for (CALayer* sublayer : sublayers)
        sublayer->removeFromSuperlayer();
}

GXLayersController* GXView::selectedLayersController() const
{
    if (m_windowController)
        return m_windowController->selectedLayersController();
    return m_ownController;
}

void GXView::setDocument(GX3Document* document)
{
    if (m_document)
        NotificationCenter::defaultCenter().removeObservers(this);
    // The controller lets go of the old layers while they are still the
    // canvas's; the new ones are drawn once the zoom fits them.
    m_ownController->setContent(document);
    m_document = document;
    if (document) {
        for (const QString& name : {GX3Document::GXValidateLayers, GX3Document::GXValidateView}) {
            NotificationCenter::defaultCenter().addObserver(name, document, this, [this](const Notification&) {
                drawingLayersCheck();
                updateServiceLayer();
                update();
            });
        }
    }
    setCurrentScale(zoomToFit());
    drawingLayersCheck();
    update();
}

QSizeF GXView::documentSize() const
{
    return m_document ? m_document->size() : QSizeF();
}

void GXView::drawingLayersCheck()
{
    // The display layers by the style they draw, looked up once per layer.
    const QList<CALayer*> existing = m_layer->sublayers();
    QHash<const QObject*, CALayer*> byDelegate;
    for (CALayer* sublayer : existing) {
        if (const QObject* delegate = sublayer->delegate(); delegate && !byDelegate.contains(delegate))
            byDelegate.insert(delegate, sublayer);
    }
    // Each kept layer's place, worked out before any is changed: a layer
    // that keeps its place is not moved (and so not redrawn) at all.
    QHash<CALayer*, double> places;
    if (m_document) {
        const auto& layers = m_document->layers();
        for (size_t i = 0; i < layers.size(); ++i) {
            GX3Layer* model = layers[i].get();
            if (!model)
                continue;
            const QObject* unit = model->styleUnitObject();
            if (CALayer* found = unit ? byDelegate.value(unit) : nullptr)
                places.insert(found, double(i + 1));
            else if (model->is3D())
                GXOpenGLLayer::makeForLayer(model, m_layer.get(), double(i + 1));
            else
                model->makeCALayer(visibleDocumentRect(), m_layer.get(), double(i + 1));
        }
    }
    // The others go to 0, then the kept ones to their places, which puts
    // their companions beside them again. A kept layer's companions stay
    // where they are meanwhile: one that keeps its place is not marked.
    QSet<const CALayer*> companions;
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        if (const auto* display = qobject_cast<const GXCALayer*>(it.key())) {
            companions.insert(display->dependentLayer());
            companions.insert(display->dependentLayer2());
        } else if (const auto* display3D = qobject_cast<const GXOpenGLLayer*>(it.key())) {
            companions.insert(display3D->dependentLayer());
        }
    }
    for (CALayer* sublayer : existing) {
        if (!places.contains(sublayer) && !companions.contains(sublayer))
            sublayer->setZPosition(0);
    }
    for (auto it = places.begin(); it != places.end(); ++it)
        it.key()->setZPosition(it.value());
    for (CALayer* sublayer : existing) {
        if (sublayer->zPosition() == 0.0)
            sublayer->removeFromSuperlayer();
    }
}

CALayer* GXView::findDrawingLayerForGXLayer(const GX3Layer* layer) const
{
    if (!layer)
        return nullptr;
    const QObject* unit = layer->styleUnitObject();
    if (!unit)
        return nullptr;
    for (CALayer* sublayer : m_layer->sublayers()) {
        if (sublayer->delegate() == unit)
            return sublayer;
    }
    return nullptr;
}

QScrollArea* GXView::scrollArea() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    }
    return nullptr;
}

void GXView::setCurrentScale(double zoom)
{
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return;
    m_zoom = zoom;
    QScrollArea* area = scrollArea();
    const QSize frame = area ? area->size() : QSize();
    const double m = kMarginPoints / zoom;
    const QSizeF doc = documentSize();
    double wd = doc.width() + 2 * m;
    double wv = wd * zoom;
    if (frame.width() > wv) {
        wd = frame.width() / zoom;
        wv = frame.width();
    }
    double hd = doc.height() + 2 * m;
    double hv = hd * zoom;
    if (frame.height() > hv) {
        hd = frame.height() / zoom;
        hv = frame.height();
    }
    if (area) {
        area->setHorizontalScrollBarPolicy(frame.width() >= wv ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(frame.height() >= hv ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
    m_bounds = QRectF(std::floor(-std::max(m, (wd - doc.width()) / 2)), std::floor(-std::max(m, (hd - doc.height()) / 2)),
                      wd, hd);
    resize(int(std::lround(wv)), int(std::lround(hv)));
    m_layer->setBounds(m_bounds);
    m_layer->setContentsScale(zoom * devicePixelRatioF());
    viewportChanged();
    resizeServiceLayers();
    update();
    emit zoomChanged(zoom);
}

double GXView::zoomToFit() const
{
    const QSizeF doc = documentSize();
    QScrollArea* area = scrollArea();
    const QSize frame = area ? area->viewport()->size() : size();
    if (!(doc.width() > 0) || !(doc.height() > 0) || frame.isEmpty())
        return 1.0;
    const double zoom = std::min((frame.width() - 2 * kMarginPoints) / doc.width(),
                                 (frame.height() - 2 * kMarginPoints) / doc.height());
    return zoom > 0.0 ? zoom : 1.0;
}

QTransform GXView::documentToWidget() const
{
    return QTransform(m_zoom, 0, 0, -m_zoom, -m_bounds.x() * m_zoom, height() + m_bounds.y() * m_zoom);
}

QRectF GXView::visibleDocumentRect() const
{
    QRect shown = rect();
    if (QScrollArea* area = scrollArea()) {
        const QPoint origin = mapFrom(area->viewport(), QPoint(0, 0));
        shown = QRect(origin, area->viewport()->size()) & rect();
    }
    return documentToWidget().inverted().mapRect(QRectF(shown));
}

void GXView::viewportChanged()
{
    for (CALayer* sublayer : m_layer->sublayers()) {
        if (auto* display = qobject_cast<GXCALayer*>(sublayer))
            display->viewportChanged();
        else if (auto* display3D = qobject_cast<GXOpenGLLayer*>(sublayer))
            display3D->viewportChanged();
    }
}

void GXView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    viewportChanged();
    serviceLayersScrolled();
}

void GXView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    viewportChanged();
    resizeServiceLayers();
}

void GXView::dirty(const QRectF& documentRect)
{
    if (m_painting)
        return;
    const QRect area = documentToWidget().mapRect(documentRect).toAlignedRect().adjusted(-1, -1, 1, 1);
    m_projectionValid -= area;
    if (m_composeNext >= 0)
        m_dirtyWhileComposing += area;
    m_pendingDirty += area;
    update(area);
}

void GXView::setShowBorders(bool show)
{
    m_showBorders = show;
    GXPreferencesController::setShowBorders(show);
    update();
}

void GXView::setPreviewBackImage(const QImage& image, const QSizeF& docSize)
{
    // The same picture changes nothing, whatever the size.
    if (image.cacheKey() == m_previewBackImage.cacheKey() && image.isNull() == m_previewBackImage.isNull())
        return;
    m_previewBackImage = image;
    m_previewDocSize = docSize;
    update();
    updateServiceLayer();
}

void GXView::setShowEffects(bool show)
{
    if (show == m_showEffects)
        return;
    m_showEffects = show;
    update();
}

void GXView::startTrackingSlider(QObject* sender)
{
    Q_UNUSED(sender);
    m_fastZoomDragging = true;
    m_composeScale = currentScale();
}

void GXView::stopTrackingSlider(QObject* sender)
{
    Q_UNUSED(sender);
    m_fastZoomDragging = false;
    update();
}

qint32 GXView::mode() const
{
    if (m_mode != 0)
        return m_mode;
    return m_showBorders ? 2 : 1;
}

void GXView::setMode(qint32 mode)
{
    m_mode = mode;
    updateServiceLayer();
}

void GXView::setPtOperation(qint32 operation)
{
    m_ptOperation = operation;
    if (operation == 0) {
        m_ptOperationLayer = nullptr;
        m_ptSelectedDots.clear();
        m_ptSelectedPaths.clear();
        m_operationDot.reset();
    }
    updateServiceLayer();
    NotificationCenter::defaultCenter().post(GXptOperationDidChangeNotification, this);
}

void GXView::setPtSelectedPaths(const QList<qsizetype>& paths)
{
    if (paths == m_ptSelectedPaths)
        return;
    m_ptSelectedPaths = paths;
    NotificationCenter::defaultCenter().post(GXptSelectionDidChangeNotification, this);
}

// ---- Drawing -------------------------------------------------------------------------

void GXView::paintEvent(QPaintEvent* event)
{
    m_paintStatistics = CARenderer::Statistics();
    // A picture taken of the canvas (a grab, a render into a picture of
    // its own rather than the window's) shows the canvas composed: the
    // pictures a composition under way waits for are waited for.
    if (const QPaintDevice* target = redirected(nullptr); target && target->devType() != QInternal::Image) {
        while (composeProjection() && GXCALayer::deliverNextRenders()) {
        }
    }
    m_lastPainted = event->region();
    m_pendingDirty = QRegion();
    // A picture taken now (a grab) shows the overlay as it is asked for;
    // what changed outside this pass is repainted after it.
    refreshOverlay();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRegion(event->region());
    // A picture of the canvas at another pixel ratio than the screen's (a
    // render into a picture of its own) is composed straight onto it.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const bool screenRatio = !device || device->devicePixelRatio() == devicePixelRatioF();
    if (screenRatio)
        composeProjection();
    const QRegion shown = screenRatio ? event->region() & m_projectionArea : QRegion();
    if (!shown.isEmpty() && !m_projection.isNull()) {
        painter.save();
        painter.setClipRegion(shown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(m_projectionArea.topLeft(), m_projection);
        painter.restore();
    }
    // What the scroll area does not show (a grab of the whole canvas) is
    // composed straight onto the device.
    const QRegion hidden = event->region() - shown;
    m_painting = true;
    if (!hidden.isEmpty()) {
        painter.save();
        painter.setClipRegion(hidden);
        drawBackground(painter);
        m_renderer.render(painter, *m_layer, documentToWidget(), QRectF(hidden.boundingRect()));
        addStatistics(m_renderer.statistics());
        painter.restore();
    }
    renderServiceLayers(painter, event->region());
    m_painting = false;
}

QRect GXView::visibleWidgetRect() const
{
    QRect shown = rect();
    if (QScrollArea* area = scrollArea()) {
        const QPoint origin = mapFrom(area->viewport(), QPoint(0, 0));
        shown = QRect(origin, area->viewport()->size()) & rect();
    }
    return shown;
}

void GXView::syncProjectionFrame()
{
    const QRect area = visibleWidgetRect();
    const double ratio = devicePixelRatioF();
    const QTransform transform = documentToWidget();
    const QSizeF doc = documentSize();
    // A preview picture in the page's place is part of the background.
    const QString background = QStringLiteral("%1 %2 %3x%4 %5 %6x%7")
                                   .arg(GXPreferencesController::background(),
                                        GXPreferencesController::backgroundColor().name(QColor::HexArgb))
                                   .arg(doc.width())
                                   .arg(doc.height())
                                   .arg(m_previewBackImage.isNull() ? 0 : m_previewBackImage.cacheKey())
                                   .arg(m_previewDocSize.width())
                                   .arg(m_previewDocSize.height());
    const bool sameLook = transform == m_projectionTransform && ratio == m_projectionRatio
                          && background == m_projectionBackground && !m_projection.isNull();
    if (sameLook && area == m_projectionArea)
        return;
    QImage next;
    if (!area.isEmpty()) {
        next = QImage((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        next.setDevicePixelRatio(ratio);
    }
    QRegion valid;
    if (!next.isNull()) {
        // Until the layers are composed again, what the canvas showed stands
        // in: kept where the area was scrolled, drawn at the new zoom
        // otherwise, over the background.
        QPainter copy(&next);
        drawBackground(copy, QTransform::fromTranslate(-area.x(), -area.y()));
        copy.setTransform(QTransform());
        const bool sameBackground = background == m_projectionBackground && ratio == m_projectionRatio;
        if (sameLook) {
            const QRect common = area & m_projectionArea;
            if (!common.isEmpty()) {
                copy.setCompositionMode(QPainter::CompositionMode_Source);
                copy.drawImage(QPointF(m_projectionArea.topLeft() - area.topLeft()), m_projection);
                valid = m_projectionValid & common;
            }
        } else if (sameBackground && !m_projection.isNull() && m_projectionTransform.isInvertible()) {
            copy.setRenderHint(QPainter::SmoothPixmapTransform);
            copy.setTransform(QTransform::fromTranslate(m_projectionArea.x(), m_projectionArea.y())
                              * m_projectionTransform.inverted() * transform
                              * QTransform::fromTranslate(-area.x(), -area.y()));
            copy.drawImage(QPointF(0, 0), m_projection);
        }
    }
    m_projection = next;
    m_projectionArea = area;
    m_projectionValid = valid;
    m_projectionTransform = transform;
    m_projectionRatio = ratio;
    m_projectionBackground = background;
    // A composition under way starts again on the new area.
    m_composeNext = -1;
    m_composing = QRegion();
    m_dirtyWhileComposing = QRegion();
}

bool GXView::composeProjection()
{
    syncProjectionFrame();
    if (m_projection.isNull())
        return false;
    if (m_composeNext < 0) {
        const QRegion pending = QRegion(m_projectionArea) - m_projectionValid;
        if (pending.isEmpty())
            return false;
        m_composing = pending;
        m_composeNext = 0;
        m_dirtyWhileComposing = QRegion();
    }
    const QPoint origin = m_projectionArea.topLeft();
    const QTransform base = QTransform::fromTranslate(-origin.x(), -origin.y());
    QPainter painter(&m_projection);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRegion(m_composing.translated(-origin));
    if (m_composeNext == 0)
        drawBackground(painter, base);
    // Pictures made while composing are drawn by this same pass: they need
    // no further repaint.
    m_painting = true;
    const qsizetype next = m_renderer.renderFrom(painter, *m_layer, documentToWidget() * base,
                                                 QRectF(m_composing.boundingRect().translated(-origin)), m_composeNext,
                                                 kComposeLookahead);
    m_painting = false;
    addStatistics(m_renderer.statistics());
    painter.end();
    if (next >= 0) {
        m_composeNext = next;
        continueCompositionSoon();
        return true;
    }
    // The pictures asked for ahead are drawn now: the budget may take them.
    PictureBudget::shared().trim();
    // What was dirtied while the area was composed is composed again.
    m_projectionValid += m_composing - m_dirtyWhileComposing;
    const QRegion composed = m_composing;
    m_composeNext = -1;
    m_composing = QRegion();
    m_dirtyWhileComposing = QRegion();
    if (m_continuationPosted || !(QRegion(m_projectionArea) - m_projectionValid).isEmpty())
        update(composed.boundingRect());
    return false;
}

void GXView::continueCompositionSoon()
{
    if (m_continuationPosted)
        return;
    m_continuationPosted = true;
    QTimer::singleShot(4, this, [this] {
        m_continuationPosted = false;
        if (m_composeNext < 0)
            return;
        const QRegion composing = m_composing;
        const bool waiting = composeProjection();
        // What is composed so far shows now and then; all of it at the end.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (!waiting || now - m_lastProgressShown >= kProgressMilliseconds) {
            m_lastProgressShown = now;
            update(composing.boundingRect());
        }
    });
}

bool GXView::advanceCompositions()
{
    bool waiting = false;
    for (const QPointer<GXView>& canvas : QList<QPointer<GXView>>(liveCanvases())) {
        if (canvas && canvas->isComposing())
            waiting = canvas->composeProjection() || waiting;
    }
    return waiting;
}

void GXView::addStatistics(const CARenderer::Statistics& statistics)
{
    m_paintStatistics.drawnLayers += statistics.drawnLayers;
    m_paintStatistics.displayedLayers += statistics.displayedLayers;
    m_paintStatistics.shadowsMade += statistics.shadowsMade;
    m_paintStatistics.filteredContentsMade += statistics.filteredContentsMade;
    m_paintStatistics.drawn += statistics.drawn;
}

void GXView::drawBackground(QPainter& painter, const QTransform& base) const
{
    painter.setTransform(base);
    painter.fillRect(rect(), QColor(0x2b, 0x2d, 0x31));
    const QSizeF doc = documentSize();
    if (doc.isEmpty())
        return;
    // Drawn in document units: one screen point is s of them, so the border
    // and the squares keep their screen size at every zoom.
    const double s = currentScale();
    QRectF page(s / 2, s / 2, doc.width() - s, doc.height() - s);
    painter.save();
    painter.setTransform(documentToWidget() * base);
    if (!m_previewBackImage.isNull()) {
        // The preview picture, on device pixels, in place of the page.
        const QRectF snapped = centerScanRect(QRectF(QPointF(0, 0), m_previewDocSize));
        page = QRectF(snapped.x() + s / 2, snapped.y() + s / 2, snapped.width() - s, snapped.height() - s);
        // The picture's first row is its top: the document's y grows upwards.
        painter.save();
        painter.translate(0, page.top() + page.bottom());
        painter.scale(1, -1);
        painter.drawImage(page, m_previewBackImage);
        painter.restore();
    } else if (GXPreferencesController::background() == QLatin1String("ChessDesc")) {
        painter.fillRect(page, Qt::white);
        painter.save();
        painter.setClipRect(page, Qt::IntersectClip);
        // Squares of 15 points, a whole number of document units (at least one).
        const double side = std::max(1.0, std::trunc(kChequerPoints * s));
        const double x0 = std::trunc(page.x());
        const double y0 = std::trunc(page.y());
        const QColor grey = QColor::fromRgbF(0.66f, 0.66f, 0.66f);
        // Only the rows and columns the repaint reaches.
        const QRectF shown = page & painter.clipBoundingRect();
        const qint64 firstRow = std::max<qint64>(0, qint64(std::floor((shown.top() - y0) / side)) - 1);
        const qint64 firstPair = std::max<qint64>(0, qint64(std::floor((shown.left() - x0) / (2 * side))) - 1);
        for (qint64 row = firstRow; y0 + side * double(row) < std::min(page.bottom(), shown.bottom()); ++row) {
            const double y = y0 + side * double(row);
            const double shift = (row % 2) ? side : 0.0;
            for (qint64 pair = firstPair; x0 + 2 * side * double(pair) < std::min(page.right(), shown.right());
                 ++pair)
                painter.fillRect(QRectF(x0 + shift + 2 * side * double(pair), y, side, side), grey);
        }
        painter.restore();
    } else {
        painter.fillRect(page, GXPreferencesController::backgroundColor());
    }
    QPen border(QColor::fromRgbF(0.3f, 0.3f, 0.3f), s);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(page);
    painter.restore();
}

// ---- Selection -----------------------------------------------------------------------

IndexSet GXView::selectedLayerIndexes() const
{
    GXLayersController* controller = selectedLayersController();
    return controller ? controller->selectionIndexes() : IndexSet();
}

QList<GX3Layer*> GXView::selectedLayers() const
{
    QList<GX3Layer*> result;
    if (!m_document)
        return result;
    const auto& layers = m_document->layers();
    for (const qsizetype index : selectedLayerIndexes()) {
        if (index >= 0 && index < qsizetype(layers.size()) && layers[size_t(index)])
            result.append(layers[size_t(index)].get());
    }
    return result;
}

GX3Layer* GXView::selectedLayer() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    return layers.isEmpty() ? nullptr : layers.first();
}

QList<GX3Layer*> GXView::selectedUnlockedLayers() const
{
    QList<GX3Layer*> result;
    for (GX3Layer* layer : selectedLayers()) {
        if (!layer->isLocked())
            result.append(layer);
    }
    return result;
}

quint64 GXView::currentLayerIndex() const
{
    const IndexSet indexes = selectedLayerIndexes();
    if (indexes.empty())
        return ~quint64(0);
    if (m_document) {
        const auto& layers = m_document->layers();
        for (const qsizetype index : indexes) {
            if (index < qsizetype(layers.size()) && layers[size_t(index)] && !layers[size_t(index)]->isLocked())
                return quint64(index);
        }
    }
    return quint64(*indexes.begin());
}

bool GXView::isSelectedLayersHas3D() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    return std::any_of(layers.begin(), layers.end(), [](const GX3Layer* layer) { return layer->is3D(); });
}

QRectF GXView::selectedLayersBounds() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.isEmpty())
        return QRectF();
    if (layers.size() == 1)
        return layers.first()->bounds();
    QRectF all;
    for (const GX3Layer* layer : layers)
        all = all.isNull() ? layer->boundsInDocCoordinats() : all | layer->boundsInDocCoordinats();
    return all;
}

double GXView::selectedLayersAngle() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    return layers.size() == 1 ? layers.first()->angle() : 0.0;
}

bool GXView::hasSelectedLayersZeroAngle() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.isEmpty())
        return false;
    const double first = layers.first()->normalizeAngle();
    for (const GX3Layer* layer : layers) {
        if (layer->normalizeAngle() != first)
            return false;
    }
    return first == 0.0;
}

void GXView::setSelectedLayerIndexes(const IndexSet& indexes)
{
    if (m_windowController)
        m_windowController->deactivateColor(this);
    if (GXLayersController* controller = selectedLayersController())
        controller->setSelectionIndexes(indexes);
    updateServiceLayer();
}

void GXView::selectLayersAtIndexSet(const IndexSet& indexes)
{
    if (!m_document) {
        setSelectedLayerIndexes(indexes);
        return;
    }
    const QList<GX3Layer*> layers = m_document->layersAtIndexes(indexes);
    const QSet<QStringList> groups = m_document->groupSelectionSetForLayers(layers);
    IndexSet extended = indexes;
    for (const QStringList& group : groups) {
        for (const QString& identifier : group) {
            const qsizetype index = m_document->indexOfLayerWithIdentifier(identifier);
            if (index >= 0)
                extended.insert(index);
        }
    }
    setSelectedLayerIndexes(extended);
}

QTransform GXView::currentLayersTransform() const
{
    // Qt's composition applies the left factor first: each step below is
    // put in front, so that it acts on points before the steps so far.
    QTransform transform;
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.size() == 1) {
        GX3Layer* layer = (m_ptOperation != 0 && m_ptOperationLayer) ? m_ptOperationLayer.data() : layers.first();
        const QPointF origin = layer->originPoint();
        const QSizeF size = layer->size();
        const double fx = layer->flipX() ? -1.0 : 1.0;
        const double fy = layer->flipY() ? -1.0 : 1.0;
        transform = QTransform::fromScale(fx, fy) * transform;
        if (layer->flipX())
            transform = QTransform::fromTranslate(-size.width(), 0) * transform;
        if (layer->flipY())
            transform = QTransform::fromTranslate(0, -size.height()) * transform;
        transform = QTransform::fromTranslate(origin.x() * fx, origin.y() * fy) * transform;
        transform = QTransform::fromTranslate(size.width() / 2, size.height() / 2) * transform;
        // Halves away from zero, as std::round does.
        const double degrees = 360.0 - fx * std::round(layer->angle()) * fy;
        transform = QTransform().rotateRadians(degrees * 0.017453292519943295) * transform;
        transform = QTransform::fromTranslate(-size.width() / 2, -size.height() / 2) * transform;
        return transform;
    }
    const QRectF bounds = layers.isEmpty() ? QRectF() : selectedLayersBounds();
    return QTransform::fromTranslate(bounds.x(), bounds.y());
}
