#include "Sources/Canvas/GXOpenGLLayer.h"

#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GXOpenGLLayerDelegate.h"
#include "Sources/Environment/GXWorkspace.h"

#include <cmath>

namespace {

const QString kScreenBlendMode = QStringLiteral("CIScreenBlendMode");

} // namespace

GXOpenGLLayer::GXOpenGLLayer()
{
    setAnchorPoint(QPointF(0, 0));
}

GXOpenGLLayer::~GXOpenGLLayer()
{
    m_observations.clear();
}

GXOpenGLLayer* GXOpenGLLayer::makeForLayer(GX3Layer* layer, CALayer* parent, double position)
{
    if (!layer || !layer->is3D() || !parent || !layer->styleUnit3D())
        return nullptr;
    auto made = std::make_unique<GXOpenGLLayer>();
    made->setContentsScale(parent->contentsScale());
    auto* display = static_cast<GXOpenGLLayer*>(parent->addSublayer(std::move(made)));
    if (std::unique_ptr<CALayer> glow = display->makeDependentLayer())
        parent->addSublayer(std::move(glow));
    display->setZPosition(position);
    display->setDelegate(layer->styleUnit3D());
    display->updateSize();
    display->setNeedsDisplay();
    return display;
}

GX3StyleUnit3D* GXOpenGLLayer::style() const
{
    return m_style.data();
}

GX3Layer* GXOpenGLLayer::model() const
{
    return m_style ? m_style->layer() : nullptr;
}

GXOpenGLLayerDelegate* GXOpenGLLayer::renderer() const
{
    if (m_renderer)
        return m_renderer;
    return dynamic_cast<GXOpenGLLayerDelegate*>(delegate());
}

void GXOpenGLLayer::setDelegate(QObject* delegate)
{
    m_observations.clear();
    CALayer::setDelegate(delegate);
    m_style = qobject_cast<GX3StyleUnit3D*>(delegate);
    if (!delegate)
        return;
    m_layerFitsInView = false;
    if (m_style) {
        setupObservers();
        initializeWithLayer(model());
    }
}

std::unique_ptr<CALayer> GXOpenGLLayer::removeFromSuperlayer()
{
    m_observations.clear();
    m_style = nullptr;
    CALayer::setDelegate(nullptr);
    return CALayer::removeFromSuperlayer();
}

void GXOpenGLLayer::observe(QObject* object, const char* keyPath)
{
    if (!object)
        return;
    const QString path = QString::fromLatin1(keyPath);
    m_observations.push_back(KeyValue::observe(object, path, [this, path](const QVariant&) { updateLayer(path); }));
}

void GXOpenGLLayer::setupObservers()
{
    observe(m_style, "cacheValid");
    // The glow unit may be replaced whole.
    observe(m_style, "isGlow");
    if (GX3Layer* layer = model()) {
        m_origin = layer->originPoint();
        m_size = layer->size();
        for (const char* key : {"angle", "flipX", "flipY", "visible", "opacity", "originPoint", "size", "bounds",
                                "compositeOperation", "hueAngle", "colorSaturation", "colorBrightness", "colorize"})
            observe(layer, key);
    }
    if (CALayer* canvas = superlayer())
        observe(canvas, "contentsScale");
    if (QObject* glow = m_style->glowUnit()) {
        for (const char* key : {"showGlowEffect", "glowEffectOpacity", "glowEffectWidth", "glowEffectBrightness"})
            observe(glow, key);
    }
}

void GXOpenGLLayer::setZPosition(double zPosition)
{
    CALayer::setZPosition(zPosition);
    if (zPosition > 0.0 && m_dependentLayer)
        m_dependentLayer->setZPosition(zPosition + 0.5);
}

std::unique_ptr<CALayer> GXOpenGLLayer::makeDependentLayer()
{
    auto glow = std::make_unique<GXOpenGLLayer>();
    glow->setContentsScale(contentsScale());
    glow->setCompositingFilter(kScreenBlendMode);
    glow->setFrame(frame());
    glow->setHidden(true);
    if (zPosition() > 0.0)
        glow->setZPosition(zPosition() + 0.5);
    m_dependentLayer = glow.get();
    return glow;
}

void GXOpenGLLayer::updateDependentVisibility()
{
    if (!m_dependentLayer)
        return;
    GX3GlowUnit3D* glow = m_style ? m_style->glowUnit() : nullptr;
    GX3Layer* layer = model();
    m_dependentLayer->setHidden(isHidden() || !layer || !layer->isVisible() || !glow || !glow->showGlowEffect());
    if (glow && m_dependentLayer->delegate() != glow)
        m_dependentLayer->setDelegate(glow);
}

void GXOpenGLLayer::updateOpacity(bool layerToo)
{
    GX3Layer* layer = model();
    if (!layer)
        return;
    if (layerToo)
        setOpacity(float(layer->opacity()));
    if (m_dependentLayer) {
        const GX3GlowUnit3D* glow = m_style ? m_style->glowUnit() : nullptr;
        m_dependentLayer->setOpacity(float(layer->opacity() * (glow ? glow->glowEffectOpacity() : 1.0)));
    }
}

void GXOpenGLLayer::initializeWithLayer(GX3Layer* layer)
{
    if (!layer)
        return;
    setHidden(!layer->isVisible());
    updateDependentVisibility();
    updateOpacity(true);
    applyCompositeOperation(layer);
    colorizeByLayer(layer);
}

void GXOpenGLLayer::applyCompositeOperation(GX3Layer* layer)
{
    if (layer)
        setCompositingFilter(GXCALayer::compositingFilterNameAt(GXWorkspace::compositingFilters(),
                                                                layer->compositeOperation()));
}

void GXOpenGLLayer::colorizeByLayer(GX3Layer* layer)
{
    // The colourise switch is not consulted: the filters follow the values.
    GXCALayer::colorizeLayer(*this, layer, false);
}

bool GXOpenGLLayer::layerFitsInVisibleRect() const
{
    GX3Layer* layer = model();
    if (!layer)
        return false;
    // A layer whose object has no extent yet is a point.
    const QRectF own(layer->originPoint(), layer->size());
    return own.isEmpty() ? frame().contains(own.topLeft()) : frame().contains(own);
}

void GXOpenGLLayer::updateSize()
{
    GX3Layer* layer = model();
    if (!layer)
        return;
    // The visible part of the canvas, whatever the scroll position; a
    // superlayer that is no canvas gets the layer's own rectangle.
    QRectF area;
    if (CALayer* canvas = superlayer()) {
        if (auto* view = qobject_cast<GXView*>(canvas->delegate()))
            area = view->visibleDocumentRect();
    }
    if (area.isEmpty())
        area = QRectF(layer->originPoint(), layer->size());
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return;
    const QTransform kept = transform();
    setTransform(QTransform());
    setFrame(area);
    setTransform(kept);
    if (m_dependentLayer) {
        const QTransform glowKept = m_dependentLayer->transform();
        m_dependentLayer->setTransform(QTransform());
        m_dependentLayer->setFrame(area);
        m_dependentLayer->setTransform(glowKept);
    }
}

void GXOpenGLLayer::viewportChanged()
{
    updateSize();
    setNeedsDisplay();
}

void GXOpenGLLayer::updateLayer(const QString& keyPath)
{
    GX3Layer* layer = model();
    if (!layer)
        return;
    if (keyPath == QLatin1String("contentsScale")) {
        if (CALayer* canvas = superlayer()) {
            setContentsScale(canvas->contentsScale());
            if (m_dependentLayer)
                m_dependentLayer->setContentsScale(canvas->contentsScale());
        }
        updateSize();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("size") || keyPath == QLatin1String("bounds")) {
        // The model's bounds change with its origin too: a move is the
        // origin's observation's to handle.
        if (keyPath == QLatin1String("bounds") && layer->size() == m_size)
            return;
        m_size = layer->size();
        if (!layerFitsInVisibleRect() && m_layerFitsInView) {
            updateSize();
            m_layerFitsInView = false;
        }
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("originPoint")) {
        const QPointF oldOrigin = m_origin;
        m_origin = layer->originPoint();
        if (layerFitsInVisibleRect()) {
            if (m_layerFitsInView) {
                // The picture moves with the layer: nothing is drawn again.
                setPosition(position() - oldOrigin + m_origin);
                if (m_dependentLayer)
                    m_dependentLayer->setPosition(position());
            } else {
                updateSize();
                setNeedsDisplay();
            }
            m_layerFitsInView = true;
        } else {
            if (m_layerFitsInView)
                updateSize();
            m_layerFitsInView = false;
            setNeedsDisplay();
        }
    } else if (keyPath == QLatin1String("compositeOperation")) {
        applyCompositeOperation(layer);
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("angle") || keyPath == QLatin1String("flipX")
               || keyPath == QLatin1String("flipY") || keyPath == QLatin1String("cacheValid")
               || keyPath == QLatin1String("glowEffectWidth") || keyPath == QLatin1String("glowEffectBrightness")) {
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("visible")) {
        setHidden(!layer->isVisible());
        updateDependentVisibility();
        if (!isHidden()) {
            updateSize();
            setNeedsDisplay();
        }
    } else if (keyPath == QLatin1String("showGlowEffect")) {
        setNeedsDisplay();
        updateDependentVisibility();
    } else if (keyPath == QLatin1String("isGlow")) {
        setNeedsDisplay();
        updateDependentVisibility();
        updateOpacity(false);
    } else if (keyPath == QLatin1String("opacity")) {
        updateOpacity(true);
    } else if (keyPath == QLatin1String("glowEffectOpacity")) {
        updateOpacity(false);
    } else if (keyPath == QLatin1String("hueAngle") || keyPath == QLatin1String("colorSaturation")
               || keyPath == QLatin1String("colorBrightness") || keyPath == QLatin1String("colorize")) {
        colorizeByLayer(layer);
    }
}

void GXOpenGLLayer::display()
{
    // A hidden layer asks its renderer for nothing.
    if (isHidden())
        return;
    GXOpenGLLayerDelegate* source = renderer();
    QImage picture;
    if (source && !bounds().isEmpty()) {
        ++m_renderCount;
        picture = source->renderForCALayer(frame(), contentsScale());
    }
    setContents(picture);
    setContentsRect(QRectF(0, 0, 1, 1));
    if (m_dependentLayer) {
        // The glow is drawn by whichever glow unit the style holds now (a
        // replaced unit, after an undo, has no picture of this render).
        updateDependentVisibility();
        updateOpacity(false);
        m_dependentLayer->setNeedsDisplay();
    }
}
