#include "Sources/Canvas/GXOpenGLLayer.h"

#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GXOpenGLLayerDelegate.h"
#include "Sources/Environment/GXWorkspace.h"

#include "Platform/Graphics/BitmapImageRep.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kScreenBlendMode = QStringLiteral("CIScreenBlendMode");

// Clear pixels kept round the drawn part: a picture stretched over its frame
// is sampled across its edge, where the whole picture had clear pixels.
constexpr int kCropMargin = 2;

// The smallest rectangle of a 32-bit picture outside which every pixel is
// clear (all four bytes zero); empty for a clear or null picture.
QRect drawnPixels(const QImage& picture)
{
    if (picture.isNull() || picture.depth() != 32)
        return picture.isNull() ? QRect() : picture.rect();
    return BitmapImageRep::drawnRect(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine());
}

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
    display->redraw();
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
    // The canvas moves in its window whenever the panels beside it change
    // (a new selection, a restacked layer): while the visible part stays
    // the same, so does the picture.
    const QRectF shown = frame();
    updateSize();
    if (frame() != shown || !m_drawnShare)
        redraw();
}

void GXOpenGLLayer::redraw()
{
    m_pictureDropped = false;
    setNeedsDisplay();
}

QRectF GXOpenGLLayer::drawnArea() const
{
    const QRectF whole = bounds();
    if (!m_drawnShare || (needsDisplay() && !m_pictureDropped))
        return whole;
    if (m_drawnShare->isEmpty())
        return QRectF();
    return QRectF(whole.x() + m_drawnShare->x() * whole.width(), whole.y() + m_drawnShare->y() * whole.height(),
                  m_drawnShare->width() * whole.width(), m_drawnShare->height() * whole.height());
}

void GXOpenGLLayer::showCropped(const QImage& picture, const QRect& crop)
{
    if (picture.isNull() || crop.isEmpty()) {
        m_drawnShare = QRectF();
        setContents(QImage());
        setContentsRect(QRectF(0, 0, 1, 1));
        return;
    }
    const double w = picture.width();
    const double h = picture.height();
    // Rows run top down, the layer's y up.
    const QRectF share(crop.x() / w, (h - crop.y() - crop.height()) / h, crop.width() / w, crop.height() / h);
    m_drawnShare = share;
    setContents(crop == picture.rect() ? picture : picture.copy(crop));
    // The contents rectangle that lays the cut picture where it stood in the
    // whole one: the bounds are a part of it.
    setContentsRect(QRectF(-share.x() / share.width(), -share.y() / share.height(), 1.0 / share.width(),
                           1.0 / share.height()));
}

void GXOpenGLLayer::dropPicture()
{
    m_budgetEntry.reset();
    if (!m_hasPicture)
        return;
    m_hasPicture = false;
    m_pictureDropped = true;
    ++m_droppedPictures;
    // What the canvas showed stays; nothing is marked.
    changeWithoutDirtying([this] { setContents(QImage()); });
    if (m_dependentLayer)
        m_dependentLayer->changeWithoutDirtying([this] { m_dependentLayer->setContents(QImage()); });
    setNeedsDisplayKeepingContents();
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
        redraw();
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
        redraw();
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
                redraw();
            }
            m_layerFitsInView = true;
        } else {
            if (m_layerFitsInView)
                updateSize();
            m_layerFitsInView = false;
            redraw();
        }
    } else if (keyPath == QLatin1String("compositeOperation")) {
        applyCompositeOperation(layer);
        redraw();
    } else if (keyPath == QLatin1String("angle") || keyPath == QLatin1String("flipX")
               || keyPath == QLatin1String("flipY") || keyPath == QLatin1String("cacheValid")
               || keyPath == QLatin1String("glowEffectWidth") || keyPath == QLatin1String("glowEffectBrightness")) {
        redraw();
    } else if (keyPath == QLatin1String("visible")) {
        setHidden(!layer->isVisible());
        updateDependentVisibility();
        if (!isHidden()) {
            updateSize();
            redraw();
        }
    } else if (keyPath == QLatin1String("showGlowEffect")) {
        redraw();
        updateDependentVisibility();
    } else if (keyPath == QLatin1String("isGlow")) {
        redraw();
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
    const std::optional<QRectF> shownBefore = m_pictureDropped ? m_drawnShare : std::nullopt;
    const QRectF areaBefore = drawnArea();
    if (!m_style) {
        // A glow: cut as its object's layer cut it.
        const bool cut = !picture.isNull() && picture.size() == m_glowCropFrom;
        changeWithoutDirtying([&] { showCropped(picture, cut ? m_glowCrop : drawnPixels(picture)); });
        return;
    }
    // The object's pixels and its glow's, cut alike.
    GX3GlowUnit3D* glow = m_style->glowUnit();
    QImage halo;
    if (m_dependentLayer && glow && glow->showGlowEffect() && !picture.isNull()) {
        halo = glow->renderForCALayer(frame(), contentsScale());
        if (halo.size() != picture.size())
            halo = QImage();
    }
    QRect crop = drawnPixels(picture) | drawnPixels(halo);
    if (!crop.isEmpty())
        crop = crop.adjusted(-kCropMargin, -kCropMargin, kCropMargin, kCropMargin) & picture.rect();
    // A new picture's whole bounds were marked when it was asked for; a
    // picture made again for the budget covers the part it covered, unless
    // something changed it meanwhile.
    changeWithoutDirtying([&] { showCropped(picture, crop); });
    m_pictureDropped = false;
    m_hasPicture = !picture.isNull();
    if (shownBefore && !areaBefore.contains(drawnArea()))
        setNeedsDisplayInRect(drawnArea() | areaBefore);
    if (m_dependentLayer) {
        // The glow is drawn by whichever glow unit the style holds now (a
        // replaced unit, after an undo, has no picture of this render).
        updateDependentVisibility();
        updateOpacity(false);
        m_dependentLayer->m_glowCrop = crop;
        m_dependentLayer->m_glowCropFrom = picture.size();
        m_dependentLayer->changeWithoutDirtying([this] {
            m_dependentLayer->setNeedsDisplay();
            m_dependentLayer->displayIfNeeded();
        });
    }
    const qint64 bytes = contents().sizeInBytes() + (m_dependentLayer ? m_dependentLayer->contents().sizeInBytes() : 0);
    if (bytes > 0)
        m_budgetEntry.set(bytes, [this] { dropPicture(); });
    else
        m_budgetEntry.reset();
}
