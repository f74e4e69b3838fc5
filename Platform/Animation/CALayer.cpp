/*
 * Keeps a tree of layers, each placed in its superlayer, and turns changes of their properties
 * into rectangles to repaint. A typical setter drops an unchanged value, stores the new one,
 * reports the touched area and then emits its signal; changes that alter the extent go through
 * changeGeometry(), which reports before and after. Reports climb from a layer to its superlayer,
 * or from a mask to the layer it masks, and end at the root's dirty handler. Contents are made
 * apart from this: setNeedsDisplay() leaves a mark that displayIfNeeded() later turns into a
 * display() call.
 */
#include "Platform/Animation/CALayer.h"

#include "Platform/CoreImage/CIFilter.h"

#include <algorithm>
#include <cmath>

namespace {

std::function<std::unique_ptr<CALayer>()>& displayLayerFactory()
{
    // A function-local static is built at first use, so a factory may be installed during static
    // initialisation as well.
    static std::function<std::unique_ptr<CALayer>()> factory;
    return factory;
}

// The largest contents bitmap a delegate draws into (side in pixels): a
// layer zoomed beyond it is drawn at a lower resolution rather than
// allocating without bound.
constexpr double kMaximumContentsSide = 16384.0;

} // namespace

CALayer::CALayer() = default;

// Does not take the layer out of its own superlayer's list, so a layer in a tree has to leave
// through removeFromSuperlayer() or go down with its superlayer.
CALayer::~CALayer()
{
    // The sublayers are owned through the list.
    const QList<CALayer*> sublayers = m_sublayers;
    // The lists are emptied and the back pointers cut before anything is deleted, so code that
    // runs during a sublayer's destruction finds no half-destroyed superlayer.
    m_sublayers.clear();
    m_drawingOrder.clear();
    for (CALayer* layer : sublayers) {
        layer->m_superlayer = nullptr;
        delete layer;
    }
}

std::unique_ptr<CALayer> CALayer::createNewDependsOnDevice()
{
    if (displayLayerFactory())
        return displayLayerFactory()();
    return std::make_unique<CALayer>();
}

void CALayer::setDisplayLayerFactory(std::function<std::unique_ptr<CALayer>()> factory)
{
    displayLayerFactory() = std::move(factory);
}

template<typename Change>
void CALayer::changeGeometry(Change change)
{
    // dirtyExtent() reads the current members: the first call covers where the layer was, the
    // second where it is. Without the first, a moved layer would leave its old picture behind. The
    // masking and shadow setters come here too because extent() depends on them, so frameChanged()
    // can be emitted while frame() is the same.
    dirtyExtent();
    change();
    dirtyExtent();
    emit frameChanged();
}

bool CALayer::isShownInTree() const
{
    // A mask has no superlayer, so the climb goes on through the layer it masks; one hidden layer
    // on the way hides everything below it.
    for (const CALayer* layer = this; layer; layer = layer->m_superlayer ? layer->m_superlayer : layer->m_maskOwner) {
        if (layer->m_hidden)
            return false;
    }
    return true;
}

void CALayer::dirtyExtent() const
{
    // The suspension counter belongs to this layer alone: changes of its sublayers still report
    // while it is raised.
    if (m_dirtyingSuspended > 0 || !isShownInTree())
        return;
    if (m_superlayer)
        m_superlayer->setNeedsDisplayInRect(transformToSuperlayer().mapRect(extent()));
    else if (m_maskOwner)
        m_maskOwner->setNeedsDisplayInRect(transformToSuperlayer().mapRect(extent()));
    else
        setNeedsDisplayInRect(extent());
}

// Asks for a repaint only: unlike setNeedsDisplay(), it does not mark the contents to be made
// again.
void CALayer::setNeedsDisplayInRect(const QRectF& rect) const
{
    if (rect.isEmpty())
        return;
    const CALayer* layer = this;
    QRectF area = rect;
    while (true) {
        const CALayer* up = layer->m_superlayer ? layer->m_superlayer : layer->m_maskOwner;
        if (!up)
            break;
        // Each step takes the bounding box of the mapped rectangle, so below rotated layers the
        // reported area may be larger than the true one, but not smaller.
        area = layer->transformToSuperlayer().mapRect(area);
        layer = up;
    }
    if (layer->m_dirtyHandler)
        layer->m_dirtyHandler(area);
}

void CALayer::changeWithoutDirtying(const std::function<void()>& change)
{
    // A counter rather than a flag, so that calls may nest: the inner one ending does not switch
    // reporting back on for the outer one.
    ++m_dirtyingSuspended;
    change();
    --m_dirtyingSuspended;
}

void CALayer::setDirtyHandler(std::function<void(const QRectF&)> handler)
{
    m_dirtyHandler = std::move(handler);
}

void CALayer::setBounds(const QRectF& bounds)
{
    if (bounds == m_bounds)
        return;
    changeGeometry([&] { m_bounds = bounds; });
    emit boundsChanged(m_bounds);
}

void CALayer::setPosition(const QPointF& position)
{
    if (position == m_position)
        return;
    changeGeometry([&] { m_position = position; });
    emit positionChanged(m_position);
}

void CALayer::setAnchorPoint(const QPointF& anchorPoint)
{
    if (anchorPoint == m_anchorPoint)
        return;
    changeGeometry([&] { m_anchorPoint = anchorPoint; });
    emit anchorPointChanged(m_anchorPoint);
}

void CALayer::setTransform(const QTransform& transform)
{
    if (transform == m_transform)
        return;
    changeGeometry([&] { m_transform = transform; });
    emit transformChanged(m_transform);
}

QRectF CALayer::frame() const
{
    return transformToSuperlayer().mapRect(m_bounds);
}

void CALayer::setFrame(const QRectF& frame)
{
    // The bounds keep their origin and take only the new size; the position is where the anchor
    // point falls in the new frame. A frame of (10, 20, 100, 40) with the anchor at (0.5, 0.5)
    // gives position (60, 40).
    const QRectF bounds(m_bounds.topLeft(), frame.size());
    const QPointF position(frame.x() + m_anchorPoint.x() * frame.width(),
                           frame.y() + m_anchorPoint.y() * frame.height());
    if (bounds == m_bounds && position == m_position)
        return;
    const bool boundsChange = bounds != m_bounds;
    const bool positionChange = position != m_position;
    // Both members change in one step, so the area is reported and frameChanged() emitted once,
    // never for a mix of new bounds and old position.
    changeGeometry([&] {
        m_bounds = bounds;
        m_position = position;
    });
    if (boundsChange)
        emit boundsChanged(m_bounds);
    if (positionChange)
        emit positionChanged(m_position);
}

void CALayer::setZPosition(double zPosition)
{
    if (zPosition == m_zPosition)
        return;
    m_zPosition = zPosition;
    // The superlayer caches its sorted list, so a new z position has to invalidate that cache, not
    // this layer's own.
    if (m_superlayer)
        m_superlayer->m_drawingOrderValid = false;
    dirtyExtent();
    emit zPositionChanged(m_zPosition);
}

void CALayer::setOpacity(double opacity)
{
    // NaN or an infinite value counts as opaque; std::clamp alone would let a NaN through.
    opacity = std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    dirtyExtent();
    emit opacityChanged(m_opacity);
}

void CALayer::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    // Dirtied while shown: before hiding, after showing.
    if (hidden)
        dirtyExtent();
    m_hidden = hidden;
    if (!hidden)
        dirtyExtent();
    emit hiddenChanged(m_hidden);
}

void CALayer::setMasksToBounds(bool masks)
{
    if (masks == m_masksToBounds)
        return;
    changeGeometry([&] { m_masksToBounds = masks; });
    emit masksToBoundsChanged(m_masksToBounds);
}

void CALayer::setContents(const QImage& contents)
{
    // Only null after null is dropped. Setting the same image again still repaints and announces,
    // since images are not compared.
    if (contents.isNull() && m_contents.isNull())
        return;
    m_contents = contents;
    dirtyExtent();
    emit contentsChanged();
}

void CALayer::setContentsScale(double scale)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    // Nothing is dirtied: the scale takes effect when display() next makes a bitmap.
    if (!(scale > 0.0) || !std::isfinite(scale) || scale == m_contentsScale)
        return;
    m_contentsScale = scale;
    emit contentsScaleChanged(m_contentsScale);
}

void CALayer::setContentsRect(const QRectF& rect)
{
    // Non-finite values are ignored, but an empty rectangle is accepted; the renderer then draws
    // neither contents nor shadow.
    if (rect == m_contentsRect || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return;
    m_contentsRect = rect;
    dirtyExtent();
    emit contentsRectChanged(m_contentsRect);
}

void CALayer::setFilters(const QList<std::shared_ptr<CIFilter>>& filters)
{
    if (filters.isEmpty() && m_filters.isEmpty())
        return;
    m_filters = filters;
    // The renderer compares this number with the one its cached picture was made for, so it has to
    // grow before the repaint is asked for.
    ++m_filtersRevision;
    dirtyExtent();
    emit filtersChanged();
}

std::shared_ptr<CIFilter> CALayer::filterNamed(const QString& name) const
{
    // Null entries are skipped, and of several filters with the same name the first one wins.
    for (const std::shared_ptr<CIFilter>& filter : m_filters) {
        if (filter && filter->name() == name)
            return filter;
    }
    return nullptr;
}

bool CALayer::setValueForFilter(const QString& filterName, const QString& key, const QVariant& value)
{
    const std::shared_ptr<CIFilter> filter = filterNamed(filterName);
    if (!filter)
        return false;
    // The filter object is shared, so a value set on it directly would leave the revision as it
    // was and the renderer would go on showing its cached result.
    filter->setValue(value, key);
    ++m_filtersRevision;
    dirtyExtent();
    emit filtersChanged();
    return true;
}

void CALayer::setBackgroundColor(const QColor& color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    dirtyExtent();
    emit backgroundColorChanged(m_backgroundColor);
}

void CALayer::setCompositingFilter(const QString& name)
{
    if (name == m_compositingFilter)
        return;
    m_compositingFilter = name;
    dirtyExtent();
    emit compositingFilterChanged(m_compositingFilter);
}

void CALayer::setShadowColor(const QColor& color)
{
    if (color == m_shadowColor)
        return;
    changeGeometry([&] { m_shadowColor = color; });
    emit shadowChanged();
}

void CALayer::setShadowOpacity(double opacity)
{
    // Unlike the layer's opacity, a non-finite value falls back to 0 here: no shadow.
    opacity = std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0);
    if (opacity == m_shadowOpacity)
        return;
    changeGeometry([&] { m_shadowOpacity = opacity; });
    emit shadowChanged();
}

void CALayer::setShadowRadius(double radius)
{
    radius = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    if (radius == m_shadowRadius)
        return;
    changeGeometry([&] { m_shadowRadius = radius; });
    emit shadowChanged();
}

void CALayer::setShadowOffset(const QPointF& offset)
{
    if (offset == m_shadowOffset)
        return;
    changeGeometry([&] { m_shadowOffset = offset; });
    emit shadowChanged();
}

void CALayer::setMask(std::unique_ptr<CALayer> mask)
{
    changeGeometry([&] {
        // The old mask is destroyed by the assignment below, so its link back to this layer is cut
        // first.
        if (m_mask)
            m_mask->m_maskOwner = nullptr;
        m_mask = std::move(mask);
        if (m_mask) {
            // A mask that was a sublayer leaves that list. m_mask already owns it, so the second
            // owner handed back must be released, or the layer would be deleted twice.
            if (m_mask->m_superlayer)
                m_mask->removeFromSuperlayer().release();
            m_mask->m_maskOwner = this;
        }
    });
}

void CALayer::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

QList<CALayer*> CALayer::sublayersInDrawingOrder() const
{
    // Sorted once per change of the list or of a sublayer's z position: a
    // canvas composing thousands of layers asks for the order at every step.
    if (!m_drawingOrderValid) {
        m_drawingOrder = m_sublayers;
        // The sort must be stable: equal z positions keep the order of the sublayer list.
        std::stable_sort(m_drawingOrder.begin(), m_drawingOrder.end(),
                         [](const CALayer* a, const CALayer* b) { return a->m_zPosition < b->m_zPosition; });
        m_drawingOrderValid = true;
    }
    // Returned by value, so a caller's loop keeps its own list even if the cache is rebuilt while
    // it draws.
    return m_drawingOrder;
}

CALayer* CALayer::adopt(std::unique_ptr<CALayer> layer, qsizetype index)
{
    if (!layer)
        return nullptr;
    CALayer* raw = layer.release();
    // An index out of range is clamped: -1 puts the layer first and anything past the end puts it
    // last.
    m_sublayers.insert(std::clamp<qsizetype>(index, 0, m_sublayers.size()), raw);
    m_drawingOrderValid = false;
    raw->m_superlayer = this;
    // Dirtied after the superlayer is set, since the area has to climb through the new place.
    raw->dirtyExtent();
    return raw;
}

CALayer* CALayer::addSublayer(std::unique_ptr<CALayer> layer)
{
    return adopt(std::move(layer), m_sublayers.size());
}

CALayer* CALayer::insertSublayer(std::unique_ptr<CALayer> layer, qsizetype index)
{
    return adopt(std::move(layer), index);
}

std::unique_ptr<CALayer> CALayer::removeFromSuperlayer()
{
    if (!m_superlayer)
        return nullptr;
    // Has to come before the links are cut: afterwards the layer would count as a root, and its
    // old area would not reach the tree it is leaving.
    dirtyExtent();
    m_superlayer->m_sublayers.removeOne(this);
    m_superlayer->m_drawingOrderValid = false;
    m_superlayer->m_drawingOrder.clear();
    m_superlayer = nullptr;
    return std::unique_ptr<CALayer>(this);
}

void CALayer::setNeedsDisplay()
{
    m_needsDisplay = true;
    dirtyExtent();
}

void CALayer::displayIfNeeded()
{
    // A hidden layer keeps its mark, so its contents are made once it is shown and drawn.
    if (!m_needsDisplay || m_hidden)
        return;
    // Cleared before display(), so a setNeedsDisplay() made while displaying holds for the next
    // draw.
    m_needsDisplay = false;
    ++m_displayCount;
    display();
}

void CALayer::display()
{
    // m_delegate is a QPointer and turns null when the delegate is destroyed; then, as with a
    // delegate of another kind, the present contents stay.
    auto* delegate = dynamic_cast<CALayerDelegate*>(m_delegate.data());
    if (!delegate)
        return;
    if (delegate->displayLayer(*this))
        return;
    double scale = m_contentsScale;
    // The longer side decides and both sides shrink alike. Bounds of 32768 × 1000 at scale 1 get
    // scale 0.5 and a bitmap of 16384 × 500.
    const double longer = std::max(m_bounds.width(), m_bounds.height()) * scale;
    if (longer > kMaximumContentsSide)
        scale *= kMaximumContentsSide / longer;
    const QSize pixels(int(std::ceil(m_bounds.width() * scale)), int(std::ceil(m_bounds.height() * scale)));
    if (pixels.isEmpty()) {
        setContents(QImage());
        return;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is handed to setContents().
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Bounds coordinates, y up, onto the bitmap's rows (top down).
        painter.translate(0, pixels.height());
        painter.scale(scale, -scale);
        painter.translate(-m_bounds.x(), -m_bounds.y());
        delegate->drawLayer(*this, painter);
    }
    setContents(image);
}

QTransform CALayer::transformToSuperlayer() const
{
    // The anchor in bounds coordinates. Qt applies the left factor first: the anchor moves to the
    // origin, the transform acts around it, and the result moves to the position. With bounds (0,
    // 0, 100, 50), anchor (0.5, 0.5), position (200, 100) and no transform, the point (0, 0) lands
    // at (150, 75).
    const QPointF anchor(m_bounds.x() + m_anchorPoint.x() * m_bounds.width(),
                         m_bounds.y() + m_anchorPoint.y() * m_bounds.height());
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * m_transform
           * QTransform::fromTranslate(m_position.x(), m_position.y());
}

QTransform CALayer::transformToRoot() const
{
    QTransform result;
    for (const CALayer* layer = this; layer; layer = layer->m_superlayer ? layer->m_superlayer : layer->m_maskOwner) {
        // Stops before the root's own transform: root coordinates are the root's bounds
        // coordinates, and for the root itself the result is the identity.
        if (!layer->m_superlayer && !layer->m_maskOwner)
            break;
        result = result * layer->transformToSuperlayer();
    }
    return result;
}

QRectF CALayer::convertRectToLayer(const QRectF& rect, const CALayer* layer) const
{
    // Goes up to the root and down again, so both layers must belong to the same tree; a null
    // layer means the root's coordinates.
    const QTransform toRoot = transformToRoot();
    const QTransform fromRoot = layer ? layer->transformToRoot().inverted() : QTransform();
    return (toRoot * fromRoot).mapRect(rect);
}

QPointF CALayer::convertPointToLayer(const QPointF& point, const CALayer* layer) const
{
    const QTransform toRoot = transformToRoot();
    const QTransform fromRoot = layer ? layer->transformToRoot().inverted() : QTransform();
    return (toRoot * fromRoot).map(point);
}

QRectF CALayer::extent() const
{
    QRectF area = drawnArea();
    if (m_shadowOpacity > 0.0) {
        // A blur reaches about three standard deviations; the radius is two.
        const double reach = std::ceil(m_shadowRadius * 1.5) + 1.0;
        // The header's default radius of 3 gives a reach of 6. With the offset (0, -3), bounds of
        // (0, 0, 100, 50) get a shadow area of (-6, -9, 112, 62).
        area |= m_bounds.translated(m_shadowOffset).adjusted(-reach, -reach, reach, reach);
    }
    if (!m_masksToBounds) {
        // Recurses through the whole subtree, so asking a layer high in a large tree costs more
        // than asking a leaf.
        for (const CALayer* layer : m_sublayers)
            area |= layer->transformToSuperlayer().mapRect(layer->extent());
    }
    return area;
}
