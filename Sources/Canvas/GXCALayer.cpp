#include "Sources/Canvas/GXCALayer.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The engine filter named by an entry of a blend-mode table: none for the
// default entry, the separator or an index outside the table.
QString filterNameAt(const QStringList& table, qint64 index)
{
    if (index <= 0 || index >= table.size())
        return QString();
    const QString& name = table.at(qsizetype(index));
    if (name.isEmpty() || name == QStringLiteral("Default"))
        return QString();
    return name;
}

constexpr qint64 kTagLightEffect = 101;

} // namespace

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
    return CALayer::removeFromSuperlayer();
}

void GXCALayer::observe(QObject* object, const char* keyPath)
{
    if (!object)
        return;
    const QString path = QString::fromLatin1(keyPath);
    QPointer<QObject> observed(object);
    m_observations.push_back(KeyValue::observe(object, path, [this, path, observed](const QVariant&) {
        updateLayer(model(), path, observed.data());
    }));
}

void GXCALayer::setupObservers(GX3StyleUnit2D* style)
{
    if (CALayer* canvas = superlayer())
        observe(canvas, "contentsScale");
    observe(style, "cacheValid");
    if (GX3Layer* layer = style->layer()) {
        for (const char* key : {"angle", "flipX", "flipY", "visible", "opacity", "originPoint", "size", "bounds",
                                "compositeOperation", "hueAngle", "colorSaturation", "colorBrightness", "colorize"})
            observe(layer, key);
    }
    if (QObject* glow = style->glowUnit()) {
        for (const char* key : {"cacheValid", "isGlow", "compositeOperationIndex", "width", "blur"})
            observe(glow, key);
    }
    if (QObject* shadow = style->shadowUnit()) {
        observe(shadow, "cacheValid");
        observe(shadow, "isShadow");
        updateShadow();
    }
    if (QObject* stroke = style->strokeUnit())
        observe(stroke, "fullWidth");
    if (QObject* provider = style->dataProvider()) {
        observe(provider, "postEffectPath");
        observe(provider, "cacheValid");
    }
    initializeWithLayer(style->layer());
}

void GXCALayer::removeObservers()
{
    m_observations.clear();
}

void GXCALayer::initializeWithLayer(GX3Layer* layer)
{
    if (!layer)
        return;
    setHidden(!layer->isVisible());
    setOpacity(float(layer->opacity()));
    applyCompositeOperation(layer);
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
}

void GXCALayer::updateLayer(GX3Layer* layer, const QString& keyPath, QObject* observed)
{
    GX3StyleUnit2D* unit = style();
    if (keyPath == QLatin1String("contentsScale")) {
        if (auto* canvas = qobject_cast<CALayer*>(observed))
            setContentsScale(canvas->contentsScale());
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("size") || keyPath == QLatin1String("bounds")) {
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("originPoint")) {
        if (!layer)
            return;
        setPosition(unit ? unit->drawingBounds(QRectF(layer->originPoint(), layer->size()),
                                               GX3StyleUnit2D::kDisplayLayerBounds)
                               .topLeft()
                         : QPointF());
        if (isDrawableUpdateNeeded()) {
            updateTransform(true);
            updateDrawableRect();
            updateTransform();
            setNeedsDisplay();
        }
    } else if (keyPath == QLatin1String("angle") || keyPath == QLatin1String("flipX")
               || keyPath == QLatin1String("flipY")) {
        // Rotation and flips are the transform's alone: nothing is redrawn.
        setTransform(QTransform());
        updateTransform();
    } else if (keyPath == QLatin1String("visible")) {
        if (!layer)
            return;
        setHidden(!layer->isVisible());
        if (!isHidden())
            setNeedsDisplay();
    } else if (keyPath == QLatin1String("opacity")) {
        if (layer)
            setOpacity(float(layer->opacity()));
    } else if (keyPath == QLatin1String("compositeOperation")) {
        // A blend mode is the display layer's own: nothing is redrawn.
        applyCompositeOperation(layer);
    } else if (keyPath == QLatin1String("compositeOperationIndex")) {
        // The glow companion's blend mode: the companions come later.
    } else if (keyPath == QLatin1String("width") || keyPath == QLatin1String("blur")
               || keyPath == QLatin1String("fullWidth") || keyPath == QLatin1String("postEffectPath")
               || keyPath == QLatin1String("isGlow")) {
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("isShadow")) {
        updateShadow();
    } else if (keyPath == QLatin1String("hueAngle") || keyPath == QLatin1String("colorSaturation")
               || keyPath == QLatin1String("colorBrightness") || keyPath == QLatin1String("colorize")) {
        if (keyPath == QLatin1String("colorize"))
            m_colorize = Colorize();
        if (unit && unit->colorizeWithSolidColor())
            m_colorize = Colorize();
        else
            colorizeByLayer(layer);
    } else if (keyPath == QLatin1String("cacheValid")) {
        if (unit && observed == unit->shadowUnit())
            updateShadow();
        else if (unit && observed == unit->glowUnit())
            ; // the glow companion's refresh comes with the companions
        else
            setNeedsDisplay();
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

void GXCALayer::colorizeByLayer(GX3Layer* layer)
{
    if (!layer || !layer->isVisible())
        return;
    if (!m_colorize.active)
        m_colorize.monochrome = layer->colorize();
    m_colorize.active = true;
    // The factor is 6.28, not 2π: what the designs were made with.
    m_colorize.hueAngle = float(layer->hueAngle() * 6.28);
    m_colorize.saturation = float(layer->colorSaturation());
    m_colorize.brightness = float(layer->colorBrightness());
}

void GXCALayer::updateDependetLayers()
{
    updateSize();
    setNeedsDisplay();
}

void GXCALayer::display()
{
    GX3StyleUnit2D* unit = style();
    if (isHidden() || !unit)
        return;
    setContents(unit->imageForCALayer(m_drawableRect, contentsScale()));
}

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
    setNeedsDisplay();
}
