#include "Sources/Canvas/GXCALayer.h"

#include "Platform/Animation/CARenderer.h"
#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Canvas/GXCALayerWithFilter.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXGlowFilter.h"
#include "Sources/Filters/GXInnerShadowFilter.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMutex>
#include <QMutexLocker>
#include <QPolygonF>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// The engine filter named by an entry of a blend-mode table: none for the
// default entry, the separator, a name no filter has or an index outside
// the table.
QString filterNameAt(const QStringList& table, qint64 index)
{
    if (index <= 0 || index >= table.size())
        return QString();
    const QString& name = table.at(qsizetype(index));
    if (name.isEmpty() || name == QStringLiteral("Default") || !CIFilter::isRegistered(name))
        return QString();
    return name;
}

constexpr qint64 kTagLightEffect = 101;

const QString kGlowFilterName = QStringLiteral("GlowFilter");
const QString kInnerShadowFilterName = QStringLiteral("InnerShadowFilter");
const QString kHueFilterName = QStringLiteral("hueAjust");
const QString kColorControlsName = QStringLiteral("colorControls");
const QString kMonochromeFilter = QStringLiteral("CIColorMonochrome");

QVariant colorValue(const QColor& color)
{
    return QVariant::fromValue(CIColor::colorWithQColor(color));
}

} // namespace

// ---- Pictures made off the main thread ------------------------------------------------

struct GXCALayer::FinishedRender
{
    QPointer<GXCALayer> layer;
    quint64 generation = 0;
    QImage image;
    QRectF covered;
    QPointF offset;
    double scale = 1.0;
    // Made with the picture on the render pool, so that the main thread
    // only shows them: the companions' filtered pictures (each with a
    // filter of its own, set as the companion's), and the drop shadow.
    std::shared_ptr<CIFilter> glowFilter{};
    std::shared_ptr<CIFilter> innerShadowFilter{};
    QImage glowPicture{};
    QImage innerShadowPicture{};
    bool shadow = false;
    QColor shadowColor{};
    double shadowRadius = 0.0;
    double shadowScale = 1.0;
    CALayer::PreparedShadow preparedShadow{};
    // The picture shows a change (the canvas may still show the layer as
    // it was): its arrival dirties the layer's area even when the layer had
    // no picture (the budget took it meanwhile).
    bool changes = true;
};

namespace {

struct RenderQueue
{
    QMutex mutex;
    std::vector<GXCALayer::FinishedRender*> finished;
    bool deliveryPosted = false;
    // Declared last, gone first: its destruction waits for the renders in
    // flight, which still reach the list above.
    QThreadPool pool;
    RenderQueue()
    {
        // Each render spreads over the engine's own threads; a few at a time
        // keep a small layer from waiting behind a large one, and the parts
        // that run on one thread (the drop shadow) side by side.
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    }
    ~RenderQueue()
    {
        pool.waitForDone();
        for (GXCALayer::FinishedRender* render : finished)
            delete render;
    }
};

RenderQueue& renderQueue()
{
    static RenderQueue queue;
    return queue;
}

// The layers whose next picture waits for the next turn of the event loop.
QList<QPointer<GXCALayer>>& deferredDisplayLayers()
{
    static QList<QPointer<GXCALayer>> layers;
    return layers;
}

// The parts of `from` outside `inner`, as up to four strips.
void markFrameOutside(const CALayer& superlayer, const QRectF& from, const QRectF& inner)
{
    if (from.isEmpty())
        return;
    const QRectF common = from & inner;
    if (common.isEmpty()) {
        superlayer.setNeedsDisplayInRect(from);
        return;
    }
    if (common.top() > from.top())
        superlayer.setNeedsDisplayInRect(QRectF(from.left(), from.top(), from.width(), common.top() - from.top()));
    if (common.bottom() < from.bottom())
        superlayer.setNeedsDisplayInRect(
            QRectF(from.left(), common.bottom(), from.width(), from.bottom() - common.bottom()));
    if (common.left() > from.left())
        superlayer.setNeedsDisplayInRect(
            QRectF(from.left(), common.top(), common.left() - from.left(), common.height()));
    if (common.right() < from.right())
        superlayer.setNeedsDisplayInRect(
            QRectF(common.right(), common.top(), from.right() - common.right(), common.height()));
}

bool samePolygon(const QPolygonF& a, const QPolygonF& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].x() - b[i].x()) > 1e-9 || std::abs(a[i].y() - b[i].y()) > 1e-9)
            return false;
    }
    return true;
}

// The smallest pixel rectangle holding every pixel where two pictures of the
// same size and format differ; empty when none does.
QRect differingPixels(const QImage& a, const QImage& b)
{
    const int width = a.width();
    const qsizetype rowBytes = qsizetype(width) * a.depth() / 8;
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const quint32*>(b.constScanLine(y));
        if (std::memcmp(ra, rb, size_t(rowBytes)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (x < left && ra[x] == rb[x])
            ++x;
        left = std::min(left, x);
        int r = width - 1;
        while (r > right && ra[r] == rb[r])
            --r;
        right = std::max(right, r);
    }
    if (top < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void GXCALayer::deliverFinishedRenders()
{
    std::vector<FinishedRender*> finished;
    {
        RenderQueue& queue = renderQueue();
        QMutexLocker lock(&queue.mutex);
        finished.swap(queue.finished);
        queue.deliveryPosted = false;
    }
    for (FinishedRender* render : finished) {
        GXCALayer* layer = render->layer.data();
        if (layer && layer->m_pendingGeneration == render->generation) {
            layer->m_pendingGeneration = 0;
            layer->showRender(*render);
        } else if (layer) {
            ++layer->m_droppedImages;
        }
        delete render;
    }
}

bool GXCALayer::deliverNextRenders()
{
    RenderQueue& queue = renderQueue();
    for (;;) {
        {
            QMutexLocker lock(&queue.mutex);
            if (!queue.finished.empty())
                break;
        }
        if (queue.pool.waitForDone(2)) {
            QMutexLocker lock(&queue.mutex);
            if (queue.finished.empty())
                return false;
            break;
        }
    }
    deliverFinishedRenders();
    return true;
}

void GXCALayer::finishPendingRenders()
{
    // A canvas composing in order asks for the next pictures as the last
    // ones arrive: pictures are delivered as they come and the canvases go
    // on, until none waits. A spell without any picture in the making ends
    // it (a canvas that would wait for ever is not waited for).
    RenderQueue& queue = renderQueue();
    for (int idleRounds = 0; idleRounds < 2;) {
        const QList<QPointer<GXCALayer>> deferred = std::exchange(deferredDisplayLayers(), {});
        for (const QPointer<GXCALayer>& layer : deferred) {
            if (layer && layer->m_displaySoonPosted) {
                layer->m_displaySoonPosted = false;
                layer->m_displayDeferred = false;
                layer->displayIfNeeded();
            }
        }
        // The first pictures made, or all of them once nothing is made any
        // more.
        bool delivered = false;
        while (!delivered) {
            {
                QMutexLocker lock(&queue.mutex);
                delivered = !queue.finished.empty();
            }
            if (delivered || queue.pool.waitForDone(2)) {
                QMutexLocker lock(&queue.mutex);
                delivered = !queue.finished.empty();
                break;
            }
        }
        deliverFinishedRenders();
        const bool waiting = GXView::advanceCompositions();
        if (!waiting && queue.pool.waitForDone(0)) {
            QMutexLocker lock(&queue.mutex);
            if (queue.finished.empty() && deferredDisplayLayers().isEmpty())
                break;
        }
        idleRounds = delivered ? 0 : idleRounds + 1;
    }
}

void GXCALayer::display()
{
    m_displayDeferred = false;
    GX3StyleUnit2D* unit = style();
    if (!unit)
        m_hasPicture = true;
    if (isHidden() || !unit)
        return;
    // Whatever is in the making now shows outdated contents. What this one
    // makes is new to the canvas unless it only gives back a picture the
    // budget took (the canvas still shows that one).
    const bool changes = m_hasPicture || m_changeWaiting || (m_pendingGeneration != 0 && m_pendingChanges);
    m_changeWaiting = false;
    const quint64 generation = ++m_generation;
    const double scale = contentsScale();
    const QRectF drawable = m_drawableRect;
    // The recipe on the main thread, where the style and its units change.
    const CIImage recipe = drawable.isEmpty() ? CIImage() : unit->ciImageForCALayer(scale);
    if (recipe.isEmpty()) {
        m_pendingGeneration = 0;
        FinishedRender nothing{this, generation, QImage(), QRectF(), contentOffset(), scale};
        nothing.changes = changes;
        showRender(nothing);
        return;
    }
    m_pendingGeneration = generation;
    auto* render = new FinishedRender{this, generation, QImage(), QRectF(), contentOffset(), scale};
    render->changes = changes;
    m_pendingChanges = changes;
    prepareCompanionsAndShadow(*render, drawable);
    renderQueue().pool.start([render, recipe, drawable, scale] {
        render->image = GX3StyleUnit2D::renderForCALayer(recipe, drawable, scale, &render->covered);
        finishCompanionsAndShadow(*render);
        RenderQueue& queue = renderQueue();
        QMutexLocker lock(&queue.mutex);
        queue.finished.push_back(render);
        if (!queue.deliveryPosted && QCoreApplication::instance()) {
            queue.deliveryPosted = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { deliverFinishedRenders(); },
                                      Qt::QueuedConnection);
        }
    });
}

void GXCALayer::showRender(const FinishedRender& render)
{
    const std::optional<QRectF> changed = m_markChangedPixelsOnly ? changedAreaFor(render) : std::nullopt;
    m_markChangedPixelsOnly = false;
    m_contentsCoverage = render.covered;
    m_contentsOffset = render.offset;
    m_contentsPixelScale = render.scale;
    if (!render.image.isNull())
        ++m_renderedImages;
    if (render.shadow)
        setPreparedShadow(render.preparedShadow);
    // Nothing of the layer on the canvas yet, or what the canvas shows still
    // is this picture: nothing to dirty.
    const bool firstPicture = !m_hasPicture && !render.changes;
    m_hasPicture = true;
    declarePicture(render.image);
    if (firstPicture) {
        // Nothing was shown for the layer before: a canvas that draws only
        // the layers that have their pictures (CARenderer::renderFrom) draws
        // it now, and nothing on the screen is out of date, companions
        // included.
        const auto show = [&] {
            setContents(render.image);
            updateContentsRect();
        };
        CALayer* glow = dependentLayer();
        CALayer* innerShadow = dependentLayer2();
        const auto withInnerShadow = [&] { innerShadow ? innerShadow->changeWithoutDirtying(show) : show(); };
        const auto withGlow = [&] { glow ? glow->changeWithoutDirtying(withInnerShadow) : withInnerShadow(); };
        changeWithoutDirtying(withGlow);
    } else if (changed) {
        // The same place, the same pixels but for a few: only those are
        // drawn again.
        changeWithoutDirtying([&] {
            setContents(render.image);
            updateContentsRect();
        });
        if (!changed->isEmpty() && isShownInCanvas())
            setNeedsDisplayInRect(*changed);
    } else {
        setContents(render.image);
        updateContentsRect();
    }
    feedDependents(&render, firstPicture);
}

bool GXCALayer::isContentsReady() const
{
    return m_hasPicture || isHidden();
}

void GXCALayer::prepareContents()
{
    if (m_hasPicture || isHidden())
        return;
    // Asked for by a composition: kept until it has drawn it.
    m_neededSoon = true;
    if (isRenderPending())
        return;
    m_displayDeferred = false;
    setNeedsDisplayKeepingContents();
    displayIfNeeded();
}

void GXCALayer::declarePicture(const QImage& image)
{
    if (image.isNull()) {
        m_budgetEntry.reset();
        return;
    }
    m_budgetEntry.set(image.sizeInBytes(), [this] { dropPicture(); }, [this] { return !m_neededSoon; });
}

void GXCALayer::dropPicture()
{
    m_budgetEntry.reset();
    if (!m_hasPicture)
        return;
    // The canvas keeps what it showed; the picture is made again when a
    // draw needs it (isContentsReady), and nothing is dirtied meanwhile. (A
    // change asked for without dirtying the layer shows when the picture
    // comes: m_changeWaiting.)
    m_hasPicture = false;
    ++m_droppedPictures;
    changeWithoutDirtying([this] { setContents(QImage()); });
    takePreparedShadow();
    for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
        if (auto* shown = qobject_cast<GXCALayerWithFilter*>(companion))
            shown->dropPictures();
    }
    setNeedsDisplayKeepingContents();
}

bool GXCALayer::isShownInCanvas() const
{
    for (const CALayer* layer = this; layer; layer = layer->superlayer()) {
        if (layer->isHidden())
            return false;
    }
    return true;
}

QRectF GXCALayer::pictureRect() const
{
    const QRectF area = bounds();
    const QRectF unit = contentsRect();
    if (!(unit.width() > 0.0) || !(unit.height() > 0.0))
        return QRectF();
    return QRectF(area.x() - unit.x() / unit.width() * area.width(),
                  area.y() - unit.y() / unit.height() * area.height(), area.width() / unit.width(),
                  area.height() / unit.height());
}

std::optional<QRectF> GXCALayer::changedAreaFor(const FinishedRender& render) const
{
    const QImage& shown = contents();
    const QImage& next = render.image;
    if (shown.isNull() || next.isNull() || shown.size() != next.size() || shown.format() != next.format()
        || shown.depth() != 32 || render.covered != m_contentsCoverage || render.offset != m_contentsOffset
        || render.scale != m_contentsPixelScale)
        return std::nullopt;
    const QRect pixels = differingPixels(shown, next);
    if (pixels.isEmpty())
        return QRectF();
    const QRectF whole = pictureRect();
    if (whole.isEmpty())
        return std::nullopt;
    const double sx = whole.width() / next.width();
    const double sy = whole.height() / next.height();
    // Rows run top down, the layer's y up; a pixel more on each side for
    // the smoothing of a scaled picture.
    QRectF area(whole.left() + (pixels.left() - 2) * sx, whole.bottom() - (pixels.bottom() + 3) * sy,
                (pixels.width() + 4) * sx, (pixels.height() + 4) * sy);
    if (shadowOpacity() > 0.0) {
        // The shadow repeats the change at its offset, blurred.
        const double reach = 3.0 * shadowRadius() + 1.0;
        area |= area.translated(shadowOffset()).adjusted(-reach, -reach, reach, reach);
    }
    return area;
}

bool GXCALayer::keepsPictureThroughEdit() const
{
    GX3Layer* layer = model();
    return layer && qobject_cast<GX3PenDataSource*>(layer->dataSource()) && !contents().isNull() && superlayer()
        && !isHidden() && contentsScale() == m_contentsPixelScale;
}

bool GXCALayer::refitKeepingPicture(const std::function<void()>& refit)
{
    if (!keepsPictureThroughEdit())
        return false;
    const QTransform before = transformToSuperlayer();
    const QRectF frameBefore = before.mapRect(extent());
    const QPolygonF pictureBefore = before.map(QPolygonF(pictureRect()));
    changeWithoutDirtying(refit);
    const QTransform after = transformToSuperlayer();
    const QRectF frameAfter = after.mapRect(extent());
    CALayer& up = *superlayer();
    if (isShownInCanvas()) {
        if (samePolygon(pictureBefore, after.map(QPolygonF(pictureRect())))) {
            // The picture stays where it was: only the frame's edges moved.
            markFrameOutside(up, frameBefore, frameAfter);
            markFrameOutside(up, frameAfter, frameBefore);
        } else {
            up.setNeedsDisplayInRect(frameBefore);
            up.setNeedsDisplayInRect(frameAfter);
        }
    }
    deferDisplay();
    return true;
}

void GXCALayer::deferDisplay()
{
    m_changeWaiting = true;
    setNeedsDisplayKeepingContents();
    m_markChangedPixelsOnly = true;
    m_displayDeferred = true;
    postDisplaySoon();
}

void GXCALayer::postDisplaySoon()
{
    if (m_displaySoonPosted)
        return;
    m_displaySoonPosted = true;
    // Listed too for finishPendingRenders: a canvas composed into one
    // picture draws no layer whose area nothing dirtied, so no draw asks for
    // this picture before the event loop does.
    deferredDisplayLayers().append(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_displaySoonPosted)
                return;
            m_displaySoonPosted = false;
            m_displayDeferred = false;
            deferredDisplayLayers().removeOne(this);
            displayIfNeeded();
        },
        Qt::QueuedConnection);
}

QPointF GXCALayer::contentOffset() const
{
    GX3Layer* layer = model();
    return layer ? layer->originPoint() - position() : QPointF();
}

void GXCALayer::updateContentsRect()
{
    QRectF unit(0, 0, 1, 1);
    const QRectF drawable = m_drawableRect.isNull() ? bounds() : m_drawableRect;
    if (!contents().isNull() && m_contentsCoverage.width() > 0 && m_contentsCoverage.height() > 0
        && drawable.width() > 0 && drawable.height() > 0) {
        // Where the picture's area lies in the layer now: the content may
        // have moved inside the layer since (the drawing bounds changed).
        const QRectF covered = m_contentsCoverage.translated(contentOffset() - m_contentsOffset);
        unit = QRectF((drawable.x() - covered.x()) / covered.width(), (drawable.y() - covered.y()) / covered.height(),
                      drawable.width() / covered.width(), drawable.height() / covered.height());
    }
    setContentsRect(unit);
    for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
        if (companion)
            companion->setContentsRect(unit);
    }
}

// ---- Binding --------------------------------------------------------------------------

GXCALayer::GXCALayer()
{
    setAnchorPoint(QPointF(0, 0));
}

GXCALayer::~GXCALayer()
{
    removeObservers();
}

void GXCALayer::install()
{
    CALayer::setDisplayLayerFactory([] { return std::make_unique<GXCALayer>(); });
}

GX3StyleUnit2D* GXCALayer::style() const
{
    return m_style.data();
}

GX3Layer* GXCALayer::model() const
{
    return m_style ? m_style->layer() : nullptr;
}

void GXCALayer::setDelegate(QObject* delegate)
{
    removeObservers();
    CALayer::setDelegate(delegate);
    m_style = qobject_cast<GX3StyleUnit2D*>(delegate);
    if (m_style)
        setupObservers(m_style);
}

std::unique_ptr<CALayer> GXCALayer::removeFromSuperlayer()
{
    removeObservers();
    CALayer::setDelegate(nullptr);
    m_style = nullptr;
    // A picture still in the making is no longer wanted.
    m_pendingGeneration = 0;
    return CALayer::removeFromSuperlayer();
}

void GXCALayer::setZPosition(double zPosition)
{
    CALayer::setZPosition(zPosition);
    if (zPosition <= 0.0)
        return;
    if (CALayer* glow = dependentLayer())
        glow->setZPosition(zPosition - 0.5);
    if (CALayer* innerShadow = dependentLayer2())
        innerShadow->setZPosition(zPosition + 0.2);
}

void GXCALayer::observe(QObject* object, const char* keyPath)
{
    if (!object)
        return;
    const QString path = QString::fromLatin1(keyPath);
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(keyPath);
    const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
    if (!property.hasNotifySignal()) {
        // Not a property with a change signal: the key-value machinery
        // finds (or reports) what answers for it.
        QPointer<QObject> observed(object);
        m_observations.push_back(KeyValue::observe(object, path, [this, path, observed](const QVariant&) {
            updateLayer(model(), path, observed.data());
        }));
        return;
    }
    const int signal = property.notifySignalIndex();
    const bool heard = std::any_of(m_signalWatches.cbegin(), m_signalWatches.cend(), [&](const SignalWatch& watch) {
        return watch.object == object && watch.signal == signal;
    });
    if (!heard) {
        static const QMetaMethod slot =
            staticMetaObject.method(staticMetaObject.indexOfSlot("observedObjectChanged()"));
        m_signalConnections.push_back(connect(object, property.notifySignal(), this, slot));
    }
    m_signalWatches.push_back({object, signal, path});
}

void GXCALayer::observedObjectChanged()
{
    QObject* object = sender();
    const int signal = senderSignalIndex();
    if (!object)
        return;
    QStringList keys;
    for (const SignalWatch& watch : m_signalWatches) {
        if (watch.object == object && watch.signal == signal)
            keys.append(watch.keyPath);
    }
    // A key's update may end the observation (the layer leaves the canvas,
    // or goes, or the object goes): the keys after it are not heard then.
    const QPointer<GXCALayer> alive(this);
    const QPointer<QObject> observed(object);
    const quint64 generation = m_observerGeneration;
    for (const QString& key : keys) {
        if (!alive || !observed || m_observerGeneration != generation)
            return;
        updateLayer(model(), key, object);
    }
}

void GXCALayer::setupObservers(GX3StyleUnit2D* style)
{
    if (CALayer* canvas = superlayer())
        observe(canvas, "contentsScale");
    observe(style, "cacheValid");
    if (GX3Layer* layer = style->layer()) {
        // Not "bounds": the model announces it with every change of the
        // origin or the size, each watched on its own, and a move (a change
        // of the origin alone) must not render the picture again.
        for (const char* key : {"angle", "flipX", "flipY", "visible", "opacity", "originPoint", "size",
                                "compositeOperation", "hueAngle", "colorSaturation", "colorBrightness", "colorize"})
            observe(layer, key);
    }
    if (QObject* glow = style->glowUnit()) {
        for (const char* key : {"cacheValid", "isGlow", "compositeOperationIndex", "width", "blur"})
            observe(glow, key);
    }
    if (QObject* innerShadow = style->innerShadowUnit()) {
        for (const char* key :
             {"cacheValid", "isInnerShadow", "width", "blur", "offset", "azimuth", "compositeOperationIndex"})
            observe(innerShadow, key);
    }
    if (QObject* shadow = style->shadowUnit()) {
        observe(shadow, "cacheValid");
        observe(shadow, "isShadow");
        updateShadow();
    }
    // A larger spray cell reaches further out: the display layer grows.
    if (QObject* spray = style->pictureSprayUnit())
        observe(spray, "cellSize");
    // Switching the stroke on or off grows or shrinks the display layer by
    // the rings' reach, as a changed width does.
    if (QObject* stroke = style->strokeUnit()) {
        observe(stroke, "fullWidth");
        observe(stroke, "isStroke");
    }
    if (QObject* provider = style->dataProvider()) {
        observe(provider, "postEffectPath");
        // The effects' margin grows the display layer: a changed list or
        // switch changes its size.
        observe(provider, "postEffects");
        observe(provider, "postEffectChangeTrigger");
        observe(provider, "cacheValid");
    }
    initializeWithLayer(style->layer());
}

void GXCALayer::removeObservers()
{
    ++m_observerGeneration;
    for (const QMetaObject::Connection& connection : m_signalConnections)
        disconnect(connection);
    m_signalConnections.clear();
    m_signalWatches.clear();
    m_observations.clear();
}

void GXCALayer::initializeWithLayer(GX3Layer* layer)
{
    if (!layer)
        return;
    setHidden(!layer->isVisible());
    if (CALayer* glow = dependentLayer()) {
        glow->setHidden(isHidden());
        if (!glow->isHidden()) {
            updateDependentTransform();
            syncDependent(glow);
        }
    }
    setOpacity(float(layer->opacity()));
    if (CALayer* glow = dependentLayer(); glow && !glow->isHidden())
        glow->setOpacity(opacity());
    if (CALayer* innerShadow = dependentLayer2()) {
        innerShadow->setHidden(isHidden());
        if (!innerShadow->isHidden()) {
            updateDependentTransform();
            syncDependent(innerShadow);
            innerShadow->setOpacity(opacity());
        }
    }
    applyCompositeOperation(layer);
    // Neutral settings need no filters: a filter pass per picture costs.
    GX3StyleUnit2D* unit = style();
    if ((layer->isColorized() || layer->colorize()) && !(unit && unit->colorizeWithSolidColor()))
        colorizeByLayer(layer);
}

void GXCALayer::applyCompositeOperation(GX3Layer* layer)
{
    if (!layer)
        return;
    QString name = filterNameAt(GXWorkspace::compositingFilters(), layer->compositeOperation());
    if (name.isEmpty() && layer->tag() == kTagLightEffect)
        name = QStringLiteral("CIScreenBlendMode");
    setCompositingFilter(name);
    // A spray composed onto the canvas in Screen composes its own pictures
    // the same way.
    if (GX3StyleUnit2D* unit = style(); unit && unit->pictureSprayUnit())
        unit->pictureSprayUnit()->setUseScreenMode(name == QLatin1String("CIScreenBlendMode"));
}

void GXCALayer::applyDependentCompositeOperation(QObject* observed)
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return;
    if (observed == unit->glowUnit()) {
        CALayer* glow = dependentLayer();
        if (!glow)
            return;
        const qint32 index = unit->glowUnit()->compositeOperationIndex();
        GX3Layer* layer = model();
        // Index 0: the glow blends as the layer does.
        glow->setCompositingFilter(index != 0 ? filterNameAt(GXWorkspace::glowCompositingFilters(), index)
                                   : layer   ? filterNameAt(GXWorkspace::compositingFilters(), layer->compositeOperation())
                                             : QString());
    } else if (observed == unit->innerShadowUnit()) {
        if (CALayer* innerShadow = dependentLayer2()) {
            const QString name = filterNameAt(GXWorkspace::innerShadowCompositingFilters(),
                                              unit->innerShadowUnit()->compositeOperationIndex());
            innerShadow->setCompositingFilter(name.isEmpty() ? QStringLiteral("CISourceOverCompositing") : name);
        }
    }
}

void GXCALayer::updateDependentsVisibility(bool followLayer)
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return;
    const bool layerHidden = followLayer && isHidden();
    if (CALayer* glow = dependentLayer()) {
        glow->setHidden(!unit->glowUnit()->isGlow() || layerHidden);
        if (!glow->isHidden())
            syncDependent(glow);
    }
    if (CALayer* innerShadow = dependentLayer2()) {
        innerShadow->setHidden(!unit->innerShadowUnit()->isInnerShadow() || layerHidden);
        if (!innerShadow->isHidden())
            syncDependent(innerShadow);
    }
}

void GXCALayer::updateLayer(GX3Layer* layer, const QString& keyPath, QObject* observed)
{
    GX3StyleUnit2D* unit = style();
    const auto takeTransform = [this] {
        for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
            if (companion && !companion->isHidden())
                companion->setTransform(transform());
        }
    };
    if (keyPath == QLatin1String("contentsScale")) {
        if (auto* canvas = qobject_cast<CALayer*>(observed)) {
            setContentsScale(canvas->contentsScale());
            for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
                if (companion)
                    companion->setContentsScale(canvas->contentsScale());
            }
        }
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("size")) {
        if (refitKeepingPicture([this] { updateSize(); }))
            return;
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("originPoint")) {
        if (!layer)
            return;
        // The layer and its companions to the new origin; a new drawable
        // area is redrawn unless the re-fit keeps the picture.
        const auto place = [&](bool redraw) {
            setPosition(unit ? unit->drawingBounds(QRectF(layer->originPoint(), layer->size()),
                                                   GX3StyleUnit2D::kDisplayLayerBounds)
                                   .topLeft()
                             : QPointF());
            for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
                if (companion && !companion->isHidden())
                    companion->setPosition(position());
            }
            if (isDrawableUpdateNeeded()) {
                updateTransform(true);
                updateDrawableRect();
                updateTransform();
                if (redraw)
                    setNeedsDisplay();
            }
            takeTransform();
        };
        if (refitKeepingPicture([&] { place(false); }))
            return;
        place(true);
    } else if (keyPath == QLatin1String("angle") || keyPath == QLatin1String("flipX")
               || keyPath == QLatin1String("flipY")) {
        // Rotation and flips are the transform's alone: nothing is redrawn.
        setTransform(QTransform());
        updateTransform();
        takeTransform();
    } else if (keyPath == QLatin1String("visible")) {
        if (!layer)
            return;
        setHidden(!layer->isVisible());
        updateDependentsVisibility(true);
        if (!isHidden())
            setNeedsDisplay();
    } else if (keyPath == QLatin1String("opacity")) {
        if (!layer)
            return;
        setOpacity(float(layer->opacity()));
        for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
            if (companion && !companion->isHidden())
                companion->setOpacity(opacity());
        }
    } else if (keyPath == QLatin1String("compositeOperation")) {
        // A blend mode is the display layer's own; only a spray, which
        // composes its pictures in the layer's mode, is drawn again.
        const bool screen = unit && unit->pictureSprayUnit() && unit->pictureSprayUnit()->useScreenMode();
        applyCompositeOperation(layer);
        if (unit && unit->glowUnit()->compositeOperationIndex() == 0) {
            if (CALayer* glow = dependentLayer(); glow && !glow->isHidden())
                applyDependentCompositeOperation(unit->glowUnit());
        }
        if (unit && unit->pictureSprayUnit() && unit->pictureSprayUnit()->useScreenMode() != screen
            && unit->fillType() == GX3StyleUnit2D::FillPictureSpray)
            setNeedsDisplay();
    } else if (keyPath == QLatin1String("compositeOperationIndex")) {
        applyDependentCompositeOperation(observed);
    } else if (keyPath == QLatin1String("width") || keyPath == QLatin1String("blur")
               || keyPath == QLatin1String("offset") || keyPath == QLatin1String("azimuth")
               || keyPath == QLatin1String("fullWidth") || keyPath == QLatin1String("postEffectPath")
               || keyPath == QLatin1String("postEffects") || keyPath == QLatin1String("postEffectChangeTrigger")
               || keyPath == QLatin1String("cellSize") || keyPath == QLatin1String("isStroke")) {
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("isGlow") || keyPath == QLatin1String("isInnerShadow")) {
        updateDependentsVisibility(true);
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("isShadow")) {
        updateShadow();
    } else if (keyPath == QLatin1String("hueAngle") || keyPath == QLatin1String("colorSaturation")
               || keyPath == QLatin1String("colorBrightness") || keyPath == QLatin1String("colorize")) {
        if (keyPath == QLatin1String("colorize"))
            setFilters({});
        if (unit && unit->colorizeWithSolidColor())
            setFilters({});
        else
            colorizeByLayer(layer);
    } else if (keyPath == QLatin1String("cacheValid")) {
        if (unit && observed == unit->shadowUnit())
            updateShadow();
        else if (unit && (observed == unit->glowUnit() || observed == unit->innerShadowUnit()))
            refreshDependent(observed);
        else if (contents().isNull())
            setNeedsDisplay();
        else if (keepsPictureThroughEdit())
            deferDisplay();
        else {
            // The picture on the screen stays until its successor is made
            // (on the render pool): nothing is dirtied before it arrives, so
            // an edit repeated at every drag step does not repaint the whole
            // layer each time. The new picture is asked for at the next draw
            // that reaches the layer, or at the next turn of the event loop.
            m_changeWaiting = true;
            setNeedsDisplayKeepingContents();
            postDisplaySoon();
        }
    }
}

void GXCALayer::updateShadow()
{
    GX3StyleUnit2D* unit = style();
    if (!unit || !unit->shadowUnit())
        return;
    if (!unit->isShadow()) {
        setShadowOpacity(0.0);
        return;
    }
    const GX3ShadowUnit* shadow = unit->shadowUnit();
    setShadowOpacity(1.0);
    setShadowColor(shadow->color());
    setShadowRadius(shadow->blur());
    const double turn = 2.0 * std::numbers::pi * shadow->azimuth();
    setShadowOffset(QPointF(std::sin(turn) * shadow->offset(), std::cos(turn) * shadow->offset()));
}

GXCALayer::Colorize GXCALayer::colorize() const
{
    Colorize result;
    result.active = !filters().isEmpty();
    for (const std::shared_ptr<CIFilter>& filter : filters()) {
        if (!filter)
            continue;
        if (filter->name() == kMonochromeFilter)
            result.monochrome = true;
        else if (filter->name() == kHueFilterName)
            result.hueAngle = filter->value(kCIInputAngleKey).toDouble();
        else if (filter->name() == kColorControlsName) {
            result.saturation = filter->value(kCIInputSaturationKey).toDouble();
            result.brightness = filter->value(kCIInputBrightnessKey).toDouble();
        }
    }
    return result;
}

void GXCALayer::colorizeByLayer(GX3Layer* layer)
{
    colorizeLayer(*this, layer, layer && layer->colorize());
}

void GXCALayer::colorizeLayer(CALayer& target, GX3Layer* layer, bool monochrome)
{
    if (!layer || !layer->isVisible())
        return;
    // The factor is 6.28, not 2π: what the designs were made with.
    const float angle = float(layer->hueAngle() * 6.28);
    const float saturation = float(layer->colorSaturation());
    const float brightness = float(layer->colorBrightness());
    if (!target.filters().isEmpty()) {
        // In place: the monochrome filter comes and goes only with the
        // colourise switch, which clears the list first.
        target.setValueForFilter(kHueFilterName, kCIInputAngleKey, angle);
        target.setValueForFilter(kColorControlsName, kCIInputSaturationKey, saturation);
        target.setValueForFilter(kColorControlsName, kCIInputBrightnessKey, brightness);
        return;
    }
    QList<std::shared_ptr<CIFilter>> list;
    if (monochrome) {
        if (std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(kMonochromeFilter)) {
            filter->setDefaults();
            filter->setValue(colorValue(ColorAdditions::colorFromHSB(0.0f, 0.5f, 1.0f)), kCIInputColorKey);
            list.append(filter);
        }
    }
    if (std::shared_ptr<CIFilter> hue = CIFilter::filterWithName(QStringLiteral("CIHueAdjust"))) {
        hue->setValue(angle, kCIInputAngleKey);
        hue->setName(kHueFilterName);
        list.append(hue);
    }
    if (std::shared_ptr<CIFilter> controls = CIFilter::filterWithName(QStringLiteral("CIColorControls"))) {
        controls->setDefaults();
        controls->setValue(saturation, kCIInputSaturationKey);
        controls->setValue(brightness, kCIInputBrightnessKey);
        controls->setValue(1.0f, kCIInputContrastKey);
        controls->setName(kColorControlsName);
        list.append(controls);
    }
    target.setFilters(list);
}

QString GXCALayer::compositingFilterNameAt(const QStringList& table, qint64 index)
{
    return filterNameAt(table, index);
}

void GXCALayer::updateDependetLayers()
{
    updateDependentsVisibility(false);
    updateSize();
    setNeedsDisplay();
}

// ---- Companions -----------------------------------------------------------------------

std::unique_ptr<GXCALayerWithFilter> GXCALayer::makeCompanion(double zOffset, const QString& filterClass,
                                                             const QString& filterName)
{
    GXFilterCatalog::registerAll();
    auto companion = std::make_unique<GXCALayerWithFilter>();
    companion->setOwner(this);
    companion->setZPosition(zPosition() + zOffset);
    syncDependent(companion.get());
    if (std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(filterClass)) {
        filter->setDefaults();
        filter->setName(filterName);
        companion->setFilter(filter);
    }
    return companion;
}

std::unique_ptr<CALayer> GXCALayer::makeDependentLayer()
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return nullptr;
    std::unique_ptr<GXCALayerWithFilter> glow = makeCompanion(-0.5, GXGlowFilter::className, kGlowFilterName);
    m_dependentLayer = glow.get();
    glow->setCompositingFilter(
        filterNameAt(GXWorkspace::glowCompositingFilters(), unit->glowUnit()->compositeOperationIndex()));
    return glow;
}

std::unique_ptr<CALayer> GXCALayer::makeDependentLayer2()
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return nullptr;
    std::unique_ptr<GXCALayerWithFilter> innerShadow =
        makeCompanion(0.2, GXInnerShadowFilter::className, kInnerShadowFilterName);
    m_dependentLayer2 = innerShadow.get();
    applyDependentCompositeOperation(unit->innerShadowUnit());
    return innerShadow;
}

void GXCALayer::syncDependent(CALayer* companion)
{
    if (!companion)
        return;
    companion->setContentsScale(contentsScale());
    companion->setTransform(QTransform());
    companion->setBounds(bounds());
    companion->setPosition(position());
    companion->setTransform(transform());
    companion->setContentsRect(contentsRect());
}

void GXCALayer::updateDependentTransform()
{
    GX3Layer* layer = model();
    if (!layer)
        return;
    const double width = bounds().width();
    const double height = bounds().height();
    QTransform m;
    if (layer->flipX())
        m = m * QTransform::fromTranslate(-width, 0) * QTransform::fromScale(-1, 1);
    if (layer->flipY())
        m = m * QTransform::fromTranslate(0, -height) * QTransform::fromScale(1, -1);
    const QTransform centre = QTransform::fromTranslate(-width / 2, -height / 2);
    const QTransform rotation = QTransform().rotateRadians(-(layer->angle() / 360.0) * 2.0 * std::numbers::pi);
    for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
        if (companion)
            companion->setTransform(m * centre * rotation * centre.inverted());
    }
}

void GXCALayer::feedDependents(const FinishedRender* render, bool quietly)
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return;
    const auto feed = [&](GXCALayerWithFilter* companion, const std::shared_ptr<CIFilter>& madeWith,
                          const QImage& made) {
        const auto give = [&] {
            companion->setContentsRect(contentsRect());
            if (madeWith && render && !render->image.isNull())
                companion->makeImage(contents(), made);
            else
                companion->makeImage(contents());
        };
        if (quietly)
            companion->changeWithoutDirtying(give);
        else
            give();
        setDependentParameters(companion);
    };
    if (auto* glow = qobject_cast<GXCALayerWithFilter*>(dependentLayer()); glow && unit->glowUnit()->isGlow())
        feed(glow, render ? render->glowFilter : nullptr, render ? render->glowPicture : QImage());
    if (auto* innerShadow = qobject_cast<GXCALayerWithFilter*>(dependentLayer2());
        innerShadow && unit->innerShadowUnit()->isInnerShadow())
        feed(innerShadow, render ? render->innerShadowFilter : nullptr,
             render ? render->innerShadowPicture : QImage());
}

void GXCALayer::prepareCompanionsAndShadow(FinishedRender& render, const QRectF& drawable)
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return;
    // A filter of the render's own for each companion shown, set as the
    // companion's own will be once the picture arrives.
    const auto filterFor = [&](CALayer* companion, const QString& className, bool on) -> std::shared_ptr<CIFilter> {
        auto* shown = qobject_cast<GXCALayerWithFilter*>(companion);
        if (!shown || shown->isHidden() || !on || !shown->filter())
            return nullptr;
        std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(className);
        if (!filter)
            return nullptr;
        filter->setDefaults();
        writeDependentParameters(*filter, shown == dependentLayer(), render.scale);
        return filter;
    };
    render.glowFilter = filterFor(dependentLayer(), GXGlowFilter::className, unit->glowUnit()->isGlow());
    render.innerShadowFilter =
        filterFor(dependentLayer2(), GXInnerShadowFilter::className, unit->innerShadowUnit()->isInnerShadow());
    if (shadowOpacity() > 0.0 && bounds().width() > 0.0) {
        render.shadow = true;
        render.shadowColor = shadowColor();
        render.shadowRadius = shadowRadius();
        // Pixels per point of the layer's bounds, as the renderer measures
        // them: the drawn part fills the bounds.
        render.shadowScale = render.scale * drawable.width() / bounds().width();
    }
}

void GXCALayer::finishCompanionsAndShadow(FinishedRender& render)
{
    if (render.image.isNull())
        return;
    if (render.glowFilter)
        render.glowPicture = GXCALayerWithFilter::filteredPicture(render.image, *render.glowFilter);
    if (render.innerShadowFilter)
        render.innerShadowPicture = GXCALayerWithFilter::filteredPicture(render.image, *render.innerShadowFilter);
    if (render.shadow) {
        CALayer::PreparedShadow& shadow = render.preparedShadow;
        shadow.image = CARenderer::makeShadowImage(render.image, render.shadowColor, render.shadowRadius,
                                                   render.shadowScale, &shadow.margin);
        shadow.contentsKey = render.image.cacheKey();
        shadow.color = render.shadowColor.rgba();
        shadow.radius = render.shadowRadius;
        shadow.box = CARenderer::shadowBox(render.shadowRadius, render.shadowScale);
    }
}

void GXCALayer::setDependentParameters(GXCALayerWithFilter* companion)
{
    const std::shared_ptr<CIFilter> filter = companion ? companion->filter() : nullptr;
    if (!filter || !style())
        return;
    // Lengths in pixels of the picture fed, which was drawn at this scale
    // (the contents scale, unless a newer picture is on its way).
    if (companion == dependentLayer())
        writeDependentParameters(*filter, true, m_contentsPixelScale);
    else if (companion == dependentLayer2())
        writeDependentParameters(*filter, false, m_contentsPixelScale);
}

void GXCALayer::writeDependentParameters(CIFilter& filter, bool glow, double scale) const
{
    GX3StyleUnit2D* unit = style();
    if (!unit)
        return;
    // The direction is turned for the picture the filter sees upside down.
    if (glow) {
        const GX3GlowUnit* parameters = unit->glowUnit();
        filter.setValue(float(parameters->width()), GXGlowFilter::inputWidthKey);
        filter.setValue(float(parameters->blur() * scale), GXGlowFilter::inputBlurKey);
        filter.setValue(colorValue(parameters->color()), kCIInputColorKey);
        filter.setValue(colorValue(parameters->tintColor()), GXGlowFilter::inputTintColorKey);
        filter.setValue(parameters->isTint(), GXGlowFilter::inputIsTintKey);
    } else {
        const GX3InnerShadowUnit* parameters = unit->innerShadowUnit();
        filter.setValue(float(parameters->width()), GXInnerShadowFilter::inputWidthKey);
        filter.setValue(float(parameters->blur() * scale), GXInnerShadowFilter::inputBlurKey);
        filter.setValue(colorValue(parameters->color()), kCIInputColorKey);
        filter.setValue(float(parameters->offset() * scale), GXInnerShadowFilter::inputOffsetKey);
        filter.setValue(2.0f * std::numbers::pi_v<float> * (float(parameters->azimuth()) + 0.25f),
                        GXInnerShadowFilter::inputAzimuthKey);
    }
}

void GXCALayer::refreshDependent(QObject* unit)
{
    GX3StyleUnit2D* style = this->style();
    if (!style)
        return;
    // Only the colours: the lengths come with the next picture, which
    // their change asks for.
    if (unit == style->glowUnit()) {
        auto* glow = qobject_cast<GXCALayerWithFilter*>(dependentLayer());
        if (!glow)
            return;
        const GX3GlowUnit* parameters = style->glowUnit();
        if (const std::shared_ptr<CIFilter> filter = glow->filter(); filter && parameters->isGlow()) {
            filter->setValue(colorValue(parameters->color()), kCIInputColorKey);
            filter->setValue(colorValue(parameters->tintColor()), GXGlowFilter::inputTintColorKey);
            filter->setValue(parameters->isTint(), GXGlowFilter::inputIsTintKey);
        }
        glow->setNeedsDisplay();
    } else if (unit == style->innerShadowUnit()) {
        auto* innerShadow = qobject_cast<GXCALayerWithFilter*>(dependentLayer2());
        if (!innerShadow)
            return;
        const GX3InnerShadowUnit* parameters = style->innerShadowUnit();
        if (const std::shared_ptr<CIFilter> filter = innerShadow->filter(); filter && parameters->isInnerShadow())
            filter->setValue(colorValue(parameters->color()), kCIInputColorKey);
        innerShadow->setNeedsDisplay();
    }
}

// ---- Geometry -------------------------------------------------------------------------

QRectF GXCALayer::visibleRect() const
{
    const CALayer* canvas = superlayer();
    if (!canvas)
        return QRectF();
    if (auto* view = qobject_cast<GXView*>(canvas->delegate()))
        return view->visibleDocumentRect();
    return QRectF();
}

void GXCALayer::updateSize()
{
    GX3Layer* layer = model();
    if (!layer || std::isnan(layer->size().width()) || std::isnan(layer->size().height()))
        return;
    setTransform(QTransform());
    QRectF frame;
    if (GX3StyleUnit2D* unit = style())
        frame = unit->drawingBounds(QRectF(layer->originPoint(), layer->size()), GX3StyleUnit2D::kDisplayLayerBounds);
    if (superlayer() && qobject_cast<GXView*>(superlayer()->delegate())) {
        const double pixel = 1.0 / contentsScale();
        frame.adjust(0, 0, pixel, pixel);
    }
    setBounds(QRectF(QPointF(0, 0), frame.size()));
    setPosition(frame.topLeft());
    updateTransform(true);
    updateDrawableRect();
    updateTransform(false);
    // The companions keep their pictures, fitted anew, until the next one.
    for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
        if (companion)
            syncDependent(companion);
    }
}

void GXCALayer::updateTransform(bool rotationOnly)
{
    GX3Layer* layer = model();
    if (!layer)
        return;
    const double width = bounds().width();
    const double height = bounds().height();
    QTransform m;
    if (!rotationOnly) {
        if (layer->flipX())
            m = m * QTransform::fromTranslate(-width, 0) * QTransform::fromScale(-1, 1);
        if (layer->flipY())
            m = m * QTransform::fromTranslate(0, -height) * QTransform::fromScale(1, -1);
    }
    const QTransform centre = QTransform::fromTranslate(-width / 2, -height / 2);
    const QTransform rotation = QTransform().rotateRadians(-(layer->angle() / 360.0) * 2.0 * std::numbers::pi);
    if (!rotationOnly && width > 0 && height > 0 && !m_drawableRect.isNull()) {
        m = m * QTransform::fromScale(m_drawableRect.width() / width, m_drawableRect.height() / height)
            * QTransform::fromTranslate(m_drawableRect.x(), m_drawableRect.y());
    }
    setTransform(m * centre * rotation * centre.inverted());
}

void GXCALayer::updateDrawableRect()
{
    m_drawableRect = drawableRectFor(bounds(), transformToSuperlayer(), visibleRect(), drawableGapSize());
    updateContentsRect();
}

QRectF GXCALayer::drawableRectFor(const QRectF& own, const QTransform& toSuper, const QRectF& vis, double gap)
{
    const std::array<QPointF, 4> corners = {own.topLeft(), own.topRight(), own.bottomLeft(), own.bottomRight()};
    const bool whole = std::all_of(corners.begin(), corners.end(),
                                   [&](const QPointF& p) { return vis.contains(toSuper.map(p)); });
    if (whole)
        return own;
    const QTransform fromSuper = toSuper.inverted();
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    for (const QPointF& corner : {vis.topLeft(), vis.topRight(), vis.bottomLeft(), vis.bottomRight()}) {
        const QPointF p = fromSuper.map(corner);
        if (!std::isnan(p.x())) {
            xmin = std::min(xmin, p.x());
            xmax = std::max(xmax, p.x());
        }
        if (!std::isnan(p.y())) {
            ymin = std::min(ymin, p.y());
            ymax = std::max(ymax, p.y());
        }
    }
    const double x0 = std::max(xmin - gap, own.left());
    const double y0 = std::max(ymin - gap, own.top());
    const double w = std::max(0.0, std::min(xmax + gap, own.right()) - x0);
    const double h = std::max(0.0, std::min(ymax + gap, own.bottom()) - y0);
    return QRectF(x0, y0, w, h);
}

bool GXCALayer::isDrawableUpdateNeeded() const
{
    if (m_drawableRect.isNull())
        return true;
    const QTransform toSuper = transformToSuperlayer();
    const QRectF dv = toSuper.mapRect(m_drawableRect);
    // The bounds as the layer would show them without the drawable mapping:
    // the transform maps the drawable over the whole bounds.
    const QRectF bv = toSuper.mapRect(bounds());
    const QRectF vis = visibleRect();
    const double gap = drawableGapSize();
    const QRectF ev = vis.adjusted(-gap, -gap, gap, gap);
    if (vis.contains(dv) && dv == bv)
        return false;
    if (dv.contains(vis))
        return false;
    if (ev.contains(dv)) {
        if (dv == bv)
            return false;
        if (dv.contains(vis & bv))
            return false;
    }
    if (!vis.intersects(dv))
        return dv != bv;
    return (dv.left() > vis.left() && dv.left() > bv.left()) || (dv.top() > vis.top() && dv.top() > bv.top())
           || (vis.right() > dv.right() && bv.right() > dv.right())
           || (vis.bottom() > dv.bottom() && bv.bottom() > dv.bottom());
}

void GXCALayer::viewportChanged()
{
    if (!isDrawableUpdateNeeded())
        return;
    updateTransform(true);
    updateDrawableRect();
    updateTransform();
    for (CALayer* companion : {dependentLayer(), dependentLayer2()}) {
        if (companion && !companion->isHidden())
            companion->setTransform(transform());
    }
    setNeedsDisplay();
}
