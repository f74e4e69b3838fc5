// The layer's export image: every picture of a finished layer outside the
// live canvas (raster, folder and depth-map export, PDF and EPS output,
// previews) comes from exportImageWithRect().

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIVector.h"
#include "Platform/Foundation/ZNLock.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXColorHSBAdjustFilter.h"
#include "Sources/Filters/GXDepthMapFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXGlowFilter.h"
#include "Sources/Filters/GXInnerShadowFilter.h"
#include "Sources/Filters/GXScreenColorFilter.h"
#include "Sources/Foundation/BitmapAdditions.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

QVariant imageValue(const CIImage& image)
{
    return QVariant::fromValue(image);
}

bool hasImage(const CIImage& image)
{
    return !image.isEmpty();
}

// The filter registered as `name`, reset to its defaults when asked; null
// when no filter has that name.
std::shared_ptr<CIFilter> makeFilter(const QString& name, bool defaults = true)
{
    std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(name);
    if (filter && defaults)
        filter->setDefaults();
    return filter;
}

// The image through the tone-curve filter `name` (empty stays empty).
CIImage toneCurve(const QString& name, const CIImage& image)
{
    if (!hasImage(image))
        return image;
    const std::shared_ptr<CIFilter> filter = makeFilter(name);
    if (!filter)
        return image;
    filter->setValue(imageValue(image), kCIInputImageKey);
    return filter->outputImage();
}

// `image` composited over `background` by the filter registered as `name`
// on the values as they are; nothing when there is no such filter.
std::optional<CIImage> compositeValues(const QString& name, const CIImage& image, const CIImage& background)
{
    const std::shared_ptr<CIFilter> filter = makeFilter(name);
    if (!filter)
        return std::nullopt;
    filter->setValue(imageValue(background), kCIInputBackgroundImageKey);
    filter->setValue(imageValue(image), kCIInputImageKey);
    return filter->outputImage();
}

// `image` composited over `background` as the canvas composites a layer's
// pictures: on their sRGB-encoded values, not in the imaging engine's linear
// light. Blended in linear light, a half-transparent glow or shadow comes
// out lighter, and a shadow over a glow takes on the glow's colour.
std::optional<CIImage> composite(const QString& name, const CIImage& image, const CIImage& background)
{
    const std::optional<CIImage> blended = compositeValues(name, GX3LayerExport::blendingValues(image),
                                                           GX3LayerExport::blendingValues(background));
    if (!blended)
        return std::nullopt;
    return GX3LayerExport::linearValues(*blended);
}

// The image moved into output space.
CIImage place(const CIImage& image, const QTransform& transform)
{
    if (!hasImage(image))
        return image;
    return image.imageByApplyingTransform(transform);
}

// Alpha multiplied by `alpha`, colour left alone.
CIImage fade(const CIImage& image, double alpha)
{
    if (!hasImage(image))
        return image;
    const std::shared_ptr<CIFilter> matrix = makeFilter(QStringLiteral("CIColorMatrix"));
    if (!matrix)
        return image;
    matrix->setValue(imageValue(image), kCIInputImageKey);
    matrix->setValue(QVariant::fromValue(CIVector(0, 0, 0, alpha)), QStringLiteral("inputAVector"));
    return matrix->outputImage();
}

// Entry `index` of a blend-mode table when it selects one (1 to the last
// entry), else the default.
QString tableEntry(const QStringList& table, qint64 index, const QString& fallback)
{
    if (index >= 1 && index < table.size())
        return table.at(index);
    return fallback;
}

// The depth image mapped into the layer's depth range. The range is stored
// as distances from the viewer, the filter wants heights: both ends flip.
std::optional<CIImage> depthMapped(const CIImage& image, float depthMin, float depthMax)
{
    const std::shared_ptr<CIFilter> filter = makeFilter(GXDepthMapFilter::className);
    if (!filter)
        return std::nullopt;
    filter->setValue(imageValue(image), kCIInputImageKey);
    filter->setValue(1.0 - double(depthMax), GXDepthMapFilter::inputMinValueKey);
    filter->setValue(1.0 - double(depthMin), GXDepthMapFilter::inputMaxValueKey);
    return filter->outputImage();
}

// The depth image of one 2D layer over the depth of the layers below, by
// its own alpha: b (1 - c.a) + c c.a.
CIImage composeWithMask(const CIImage& depth, const CIImage& background)
{
    const CIColorKernel kernel = CIColorKernel::kernelWithPixelFunction(
        QStringLiteral("composeWithMask"), [](const CIColorKernelSpan& span, int i) {
            const CIFloat4 c = span.in[0][i];
            const CIFloat4 b = span.in[1][i];
            const float a = c[3];
            return b * (1.0f - a) + c * a;
        });
    return kernel.applyWithExtent(background.extent(), {imageValue(depth), imageValue(background)});
}

// Whole numbers half away from zero, or nothing for values that do not fit
// a buffer dimension.
std::optional<qint64> roundedDimension(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return std::nullopt;
    return qint64(std::llround(value));
}

bool isRenderableArea(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= CIContext::maximumRenderPixels();
}

// The image drawn into a direct-mode context, or nothing without one.
void drawAtExtent(QPainter* context, const CIImage& image)
{
    if (context)
        GX3StyleUnit2D::drawImageAtExtent(*context, image);
}

// Holds the export lock for a scope.
struct RenderHold
{
    explicit RenderHold(ZNLock& lock) : lock(lock) { lock.lock(); }
    ~RenderHold() { lock.unlock(); }
    RenderHold(const RenderHold&) = delete;
    RenderHold& operator=(const RenderHold&) = delete;
    ZNLock& lock;
};

} // namespace

CIImage GX3LayerExport::blendingValues(const CIImage& image)
{
    return toneCurve(QStringLiteral("CILinearToSRGBToneCurve"), image);
}

CIImage GX3LayerExport::linearValues(const CIImage& image)
{
    return toneCurve(QStringLiteral("CISRGBToneCurveToLinear"), image);
}

ZNLock& GX3LayerExport::renderLock()
{
    static ZNLock lock("renderLock");
    return lock;
}

CIImage GX3LayerExport::exportImageWithRect(GX3Layer& layer, const QRectF& rect, double scale, const CIImage& composeImage,
                                      QPainter* context, bool* notRendered)
{
    if (!layer.m_visible)
        return composeImage;

    // The composites and colour filters are looked up by name.
    GXFilterCatalog::registerAll();

    const RenderHold hold(renderLock());
    return layer.d->is3D ? exportImage3D(layer, rect, scale, composeImage, context, notRendered)
                   : exportImage2D(layer, scale, composeImage, context);
}

CIImage GX3LayerExport::exportComposedWithFootprint(GX3Layer& layer, const QRectF& rect, double scale,
                                                    const CIImage& composeImage, Footprint& footprint,
                                                    bool* notRendered, const QRegion* wanted)
{
    footprint = Footprint{};
    if (!layer.m_visible || composeImage.node() == nullptr)
        return composeImage;
    GXFilterCatalog::registerAll();
    const RenderHold hold(renderLock());
    if (layer.d->is3D) {
        // Composed over what lies below, where the engine's picture has
        // pixels (all of the output rectangle unless told less).
        footprint.changed = composeImage.extent();
        footprint.sourceOver = false;
        return exportImage3D(layer, rect, scale, composeImage, nullptr, notRendered, &footprint);
    }
    return exportImage2D(layer, scale, composeImage, nullptr, &footprint, wanted);
}

// ---- 3D -------------------------------------------------------------------------------

namespace {

// The `part` of w-wide RGBA rows as a picture.
QImage bitmapFromRawDataIn(const uchar* pixels, int w, const QRect& part)
{
    QImage bitmap(part.size(), QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return {};
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(bitmap.scanLine(y),
                    pixels + (std::size_t(part.y() + y) * std::size_t(w) + std::size_t(part.x())) * 4u,
                    std::size_t(part.width()) * 4u);
    return bitmap;
}

} // namespace

CIImage GX3LayerExport::exportImage3D(GX3Layer& layer, const QRectF& rect, double scale, const CIImage& composeImage, QPainter* context,
                                bool* notRendered, Footprint* footprint)
{
    const bool compose = composeImage.node() != nullptr;
    // What a layer with nothing to show gives: the layers below, untouched.
    const CIImage nothing = compose ? composeImage : CIImage();
    GX3StyleUnit3D* style = layer.d->styleUnit3D.get();
    const std::optional<qint64> width = roundedDimension(rect.width());
    const std::optional<qint64> height = roundedDimension(rect.height());
    if (!style || !width || !height || *width <= 0 || *height <= 0 || !(scale > 0.0) || !std::isfinite(scale))
        return nothing;
    // The buffers are sized by the caller's rectangle: refuse what no render
    // could take rather than allocate it.
    if (!isRenderableArea(*width, *height)) {
        qCWarning(lcLayer) << "Layer export: output too large" << *width << "x" << *height;
        return nothing;
    }
    const int w = int(*width);
    const int h = int(*height);
    const qint32 mode = layer.m_drawingMode;

    // Composed, the picture counts only where the engine drew: the object
    // usually covers a small part of the output rectangle, and a clear pixel
    // laid on by any blend mode leaves what lies below. (Depth maps give the
    // clear pixels a depth of their own.) So only the part the layer can
    // reach is rendered, and of that only the pixels drawn are laid on.
    const bool laidWhereDrawn = compose && (mode == kDrawingModeWhole || mode == kDrawingModeWithoutGlow);
    const bool glowShown = style->glowUnit()->showGlowEffect();
    const QRect part = laidWhereDrawn ? style->exportReachInRect(rect, float(scale)) : QRect(0, 0, w, h);
    if (part.isEmpty()) {
        if (footprint)
            footprint->changed = QRectF();
        style->setCacheInvalidate();
        return composeImage;
    }
    const int pw = part.width();
    const int ph = part.height();

    // Cleared buffers: a render that fails, or a renderer that draws
    // nothing, leaves transparent pixels, never what memory held before.
    std::vector<uchar> pixels(std::size_t(pw) * std::size_t(ph) * 4u, 0);
    // One row and column to spare: the glow read-back covers (w + 1) x (h + 1).
    std::vector<uchar> glowPixels(glowShown ? std::size_t(pw + 1) * std::size_t(ph + 1) * 4u : 0u, 0);
    if (!style->renderPartToTextureInRect(rect, float(scale), part, pixels.data(),
                                          glowShown ? glowPixels.data() : nullptr)) {
        // Part of a picture, or none, is not the layer: the export goes on
        // without it rather than show a partial or stale object.
        qCWarning(lcLayer) << "Layer export: the 3D layer could not be rendered and is left out:" << layer.title();
        style->setCacheInvalidate();
        // With a working renderer, a layer without a size (an empty object)
        // has nothing to show and leaving it out loses nothing; without a
        // renderer its size says nothing.
        if (notRendered && ((layer.sizeWidth() != 0.0 && layer.sizeHeight() != 0.0) || !style->sceneManager()))
            *notRendered = true;
        return mode == kDrawingModeGlowOnly ? CIImage() : nothing;
    }

    // A target the size of this layer's part of this picture is of use to
    // no other: it goes now rather than wait in the targets' budget (a
    // save renders every 3D layer once, each at a size of its own).
    if (part != QRect(0, 0, w, h))
        style->releaseExportTarget();

    // The drawn pixels, in the part's buffers.
    QRect drawn(0, 0, pw, ph);
    if (laidWhereDrawn) {
        drawn = BitmapImageRep::drawnRect(pixels.data(), pw, ph, qsizetype(pw) * 4);
        if (glowShown && mode == kDrawingModeWhole)
            drawn |= BitmapImageRep::drawnRect(glowPixels.data(), pw, ph, qsizetype(pw) * 4);
        if (drawn.isEmpty()) {
            if (footprint)
                footprint->changed = QRectF();
            style->setCacheInvalidate();
            return composeImage;
        }
    }
    const QImage bitmap = bitmapFromRawDataIn(pixels.data(), pw, drawn);
    std::vector<uchar>().swap(pixels);
    QImage glowBitmap;
    if (glowShown) {
        glowBitmap = bitmapFromRawDataIn(glowPixels.data(), pw, drawn);
        std::vector<uchar>().swap(glowPixels);
    }
    drawn.translate(part.topLeft());

    CIImage body = CIImage::imageWithQImage(bitmap);
    if (layer.m_opacity < 1.0)
        body = fade(body, layer.m_opacity);
    // The rows run top down, the output's y up: the part's bottom row
    // lies that far above the rectangle's.
    const QPointF partOrigin(rect.x() + drawn.x(), rect.y() + (h - drawn.y() - drawn.height()));
    const QTransform toOutput = QTransform::fromTranslate(partOrigin.x(), partOrigin.y());
    body = place(body, toOutput);
    if (laidWhereDrawn && footprint)
        footprint->changed = QRectF(partOrigin, QSizeF(drawn.size())).intersected(composeImage.extent());

    GX3StyleUnit2D* style2D = layer.d->styleUnit2D.get();
    const bool solidColorize = style2D && style2D->colorizeWithSolidColor();
    if (layer.isColorized() && !solidColorize) {
        if (const std::shared_ptr<CIFilter> hsb = makeFilter(GXColorHSBAdjustFilter::className)) {
            hsb->setValue(QVariant::fromValue(CIVector(layer.hueAngle(), layer.colorSaturation(), layer.colorBrightness(),
                                                       layer.m_colorize ? 1.0 : 0.0)),
                          GXColorHSBAdjustFilter::inputHSBVectorKey);
            hsb->setValue(imageValue(body), kCIInputImageKey);
            body = hsb->outputImage();
        }
    }

    if (!compose) {
        if (mode == kDrawingModeDepthMap)
            return body;
        // The body only: the 3D glow is a canvas effect that direct drawing
        // leaves out.
        if (context) {
            context->save();
            drawAtExtent(context, body);
            context->restore();
        }
        return CIImage();
    }

    // 3D layers compose by their blend mode alone: the screen-mode tag is a
    // 2D matter.
    QString compositeName = GXScreenColorFilter::className;
    if (mode != kDrawingModeDepthMap)
        compositeName = tableEntry(GXWorkspace::compositingFilters(), layer.m_compositeOperation, compositeName);

    std::optional<CIImage> composed;
    if (mode == kDrawingModeDepthMap) {
        if (const std::optional<CIImage> depth = depthMapped(body, layer.d->depthMapMin, layer.d->depthMapMax))
            composed = compositeValues(QStringLiteral("CISourceOverCompositing"), *depth, composeImage);
    } else if (mode == kDrawingModeWhole || mode == kDrawingModeWithoutGlow) {
        composed = composite(compositeName, body, composeImage);
    }

    CIImage glow;
    if (glowShown && (mode == kDrawingModeWhole || mode == kDrawingModeGlowOnly)) {
        glow = place(CIImage::imageWithQImage(glowBitmap), toOutput);
        const float glowOpacity = style->glowUnit()->glowEffectOpacity();
        if (glowOpacity < 1.0f)
            glow = fade(glow, glowOpacity);
        // The layer's opacity holds for its glow as it does in 2D.
        if (layer.m_opacity < 1.0)
            glow = fade(glow, layer.m_opacity);
        if (mode == kDrawingModeWhole && composed) {
            if (const std::optional<CIImage> screened = composite(QStringLiteral("CIScreenBlendMode"), glow, *composed))
                composed = screened;
        }
    }

    style->setCacheInvalidate();

    if (mode == kDrawingModeGlowOnly)
        return glow;
    if (mode == kDrawingModeWhole || mode == kDrawingModeWithoutGlow || mode == kDrawingModeDepthMap)
        return composed ? *composed : composeImage;
    return CIImage();
}

// ---- 2D -------------------------------------------------------------------------------

QRectF GX3LayerExport::drawingBounds2D(const GX3Layer& layer)
{
    const GX3StyleUnit2D* style = layer.d->styleUnit2D.get();
    if (!style)
        return QRectF();
    return style->drawingBounds(QRectF(QPointF(0, 0), layer.d->size),
                                GX3StyleUnit2D::kBoundsStrokes | GX3StyleUnit2D::kBoundsShadow
                                    | GX3StyleUnit2D::kBoundsContentGap | GX3StyleUnit2D::kBoundsGlow);
}

QTransform GX3LayerExport::placement2D(const GX3Layer& layer, const QRectF& bounds, double scale)
{
    const QPointF origin = layer.d->originPoint;
    const QSizeF size = layer.d->size;
    const double fx = layer.m_flipX ? -1.0 : 1.0;
    const double fy = layer.m_flipY ? -1.0 : 1.0;
    const QPointF boundsOrigin(bounds.x() * scale, bounds.y() * scale);
    const QPointF center(size.width() * scale / 2.0, size.height() * scale / 2.0);
    QTransform placement;
    placement.translate(origin.x() * scale + boundsOrigin.x(), origin.y() * scale + boundsOrigin.y());
    placement.translate(center.x() - boundsOrigin.x(), center.y() - boundsOrigin.y());
    placement.scale(fx, fy);
    if (layer.m_angle != 0.0)
        placement.rotate(360.0 - fx * fy * layer.m_angle);
    placement.translate(boundsOrigin.x() - center.x(), boundsOrigin.y() - center.y());
    return placement;
}

std::optional<QRectF> GX3LayerExport::composedReach(const GX3Layer& layer, double scale)
{
    if (!layer.m_visible)
        return QRectF();
    if (layer.d->is3D)
        return std::nullopt;
    if (!layer.d->styleUnit2D || !(scale > 0.0) || !std::isfinite(scale))
        return QRectF();
    // Every picture of the layer (its sample, glow, shadow, inner shadow)
    // covers at most the sample's pixels, placed; a pixel more on every side
    // for the placement's rounding.
    const QRectF bounds = drawingBounds2D(layer);
    const double width = std::ceil(bounds.width() * scale);
    const double height = std::ceil(bounds.height() * scale);
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return QRectF();
    return placement2D(layer, bounds, scale).mapRect(QRectF(0, 0, width, height)).adjusted(-1, -1, 1, 1);
}

namespace {

// How far (output pixels) the effects of a style carry a pixel of the
// layer's own picture: the blurs' reach (three deviations, and what working
// at half resolution adds) and the shadows' offsets, with room to spare.
double effectsReach(const GX3StyleUnit2D& style, double scale)
{
    double deviation = 0.0;
    double offset = 0.0;
    if (style.isGlow())
        deviation = std::max(deviation, std::fabs(style.glowUnit()->blur()));
    if (style.isShadow()) {
        deviation = std::max(deviation, std::fabs(style.shadowUnit()->blur()) / 2.0);
        offset = std::max(offset, std::fabs(style.shadowUnit()->offset()));
    }
    if (const GX3InnerShadowUnit* inner = style.innerShadowUnit(); inner->isInnerShadow()) {
        deviation = std::max(deviation, std::fabs(inner->blur()));
        offset = std::max(offset, std::fabs(inner->offset()) + std::fabs(inner->width()));
    }
    return (4.0 * deviation + offset) * scale + 8.0;
}

} // namespace

CIImage GX3LayerExport::exportImage2D(GX3Layer& layer, double scale, const CIImage& composeImage, QPainter* context,
                                     Footprint* footprint, const QRegion* wanted)
{
    QMutexLocker monitor(&layer.d->exportMonitor);

    const bool compose = composeImage.node() != nullptr;
    // Unless told more precisely below: anything may change, in any way.
    if (footprint)
        *footprint = Footprint{composeImage.extent(), false};
    const CIImage nothing = compose ? composeImage : CIImage();
    const qint32 mode = layer.m_drawingMode;
    if (mode != kDrawingModeWhole && mode != kDrawingModeWithoutGlow && mode != kDrawingModeGlowOnly
        && mode != kDrawingModeDepthMap)
        return CIImage();
    GX3StyleUnit2D* style = layer.d->styleUnit2D.get();
    if (!style || !(scale > 0.0) || !std::isfinite(scale))
        return nothing;

    const QSizeF size = layer.d->size;
    const bool glowOn = style->isGlow();
    const bool shadowOn = style->isShadow();
    const bool innerShadowOn = style->innerShadowUnit()->isInnerShadow();
    // The glow's reach counts only while it shows (the style's bounds
    // leave it out otherwise).
    const QRectF bounds = drawingBounds2D(layer);

    const bool hsbAdjust = layer.isColorized() && !style->colorizeWithSolidColor();
    const bool solidColorize = !hsbAdjust && style->colorizeWithSolidColor() && style->colorizeColor().isValid();
    const bool faded = layer.m_opacity < 1.0;

    // The body stays vectors in direct mode unless an effect needs pixels.
    // Opacity and colour adjustment need them too: they reach direct
    // drawing as well as composition.
    const bool needsSample = compose || shadowOn || glowOn || innerShadowOn || faded || mode == kDrawingModeDepthMap
                             || hsbAdjust || solidColorize;
    Image sample;
    CIImage sampleImage;
    if (needsSample) {
        // Only the wanted output pixels asked for: the layer's own pixels
        // they reach, through the effects and the placement, are drawn.
        QRegion within;
        bool part = false;
        if (wanted && compose && !wanted->isEmpty()) {
            const double reach = effectsReach(*style, scale);
            bool invertible = false;
            const QTransform back = placement2D(layer, bounds, scale).inverted(&invertible);
            if (invertible && std::isfinite(reach) && reach < 1e6) {
                for (const QRect& rect : *wanted) {
                    const QRectF grown = QRectF(rect).adjusted(-reach, -reach, reach, reach);
                    within += back.mapRect(grown).toAlignedRect().adjusted(-2, -2, 2, 2);
                }
                part = within.rectCount() <= 16;
            }
        }
        sample = part ? sampleImageWithScale(layer, scale, within) : sampleImageWithScale(layer, scale);
        if (!sample.isNull())
            sampleImage = ImageAdditions::ciImage(sample);
        if (!hasImage(sampleImage)) {
            if (footprint)
                *footprint = Footprint{};
            return nothing;
        }
    }
    CIImage body = sampleImage;

    // ---- Effects (not in depth-map mode) ----
    CIImage glow;
    CIImage innerShadow;
    CIImage shadowed;
    if (mode != kDrawingModeDepthMap) {
        if (faded)
            body = fade(body, layer.m_opacity);

        if (glowOn) {
            // Set on a fresh filter without its defaults: the unit gives every
            // input the glow reads.
            if (const std::shared_ptr<CIFilter> filter = makeFilter(GXGlowFilter::className, false)) {
                const GX3GlowUnit* unit = style->glowUnit();
                filter->setValue(float(unit->width()), GXGlowFilter::inputWidthKey);
                filter->setValue(float(unit->blur() * scale), GXGlowFilter::inputBlurKey);
                filter->setValue(QVariant::fromValue(ColorAdditions::ciColor(unit->color())), kCIInputColorKey);
                filter->setValue(QVariant::fromValue(ColorAdditions::ciColor(unit->tintColor())),
                                 GXGlowFilter::inputTintColorKey);
                filter->setValue(unit->isTint(), GXGlowFilter::inputIsTintKey);
                filter->setValue(imageValue(body), kCIInputImageKey);
                glow = filter->outputImage();
            }
        }

        if (innerShadowOn) {
            // The unit's filter, its lengths in output pixels.
            const GX3InnerShadowUnit* unit = style->innerShadowUnit();
            if (const std::shared_ptr<CIFilter> filter = unit->makeInnerShadowFilter()) {
                filter->setValue(float(unit->blur() * scale), GXInnerShadowFilter::inputBlurKey);
                filter->setValue(float(unit->offset() * scale), GXInnerShadowFilter::inputOffsetKey);
                filter->setValue(imageValue(body), kCIInputImageKey);
                innerShadow = filter->outputImage();
            }
        }

        if (shadowOn) {
            // The sample drawn with the drop shadow, into the drawing bounds.
            // In direct mode the body is drawn below the picture's lower edge
            // and the shadow lifted back into it, so the picture holds the
            // shadow alone and the body can still be drawn as it is.
            const GX3ShadowUnit* unit = style->shadowUnit();
            const double shadowHeight = double(std::llround(bounds.height() * scale));
            const double shadowWidth = double(std::llround(bounds.width() * scale));
            const double lift = compose ? 0.0 : double(float(shadowHeight));
            // A blur in output pixels: the same on every screen.
            const double blurRadius = unit->blur() * scale;
            const double turn = 2.0 * M_PI * unit->azimuth();
            const QPointF offset(std::sin(turn) * unit->offset() * scale,
                                 std::cos(turn) * unit->offset() * scale + lift);

            const CIImage drawn = place(faded ? fade(sampleImage, layer.m_opacity) : sampleImage,
                                        QTransform::fromTranslate(0, -lift));
            CIImage shadow;
            const CIImage paint = CIImage::imageWithColor(ColorAdditions::ciColor(unit->color()))
                                      .imageByCroppingToRect(drawn.extent());
            if (const std::optional<CIImage> tinted = compositeValues(QStringLiteral("CISourceInCompositing"), paint, drawn))
                shadow = *tinted;
            // A shadow's blur radius spans about two standard deviations.
            if (blurRadius > 0.0 && hasImage(shadow)) {
                if (const std::shared_ptr<CIFilter> blur = makeFilter(QStringLiteral("CIGaussianBlur"))) {
                    blur->setValue(imageValue(shadow), kCIInputImageKey);
                    blur->setValue(blurRadius / 2.0, kCIInputRadiusKey);
                    shadow = blur->outputImage();
                }
            }
            shadow = place(shadow, QTransform::fromTranslate(offset.x(), offset.y()));
            const CIImage both = hasImage(shadow) ? composite(QStringLiteral("CISourceOverCompositing"), drawn, shadow)
                                                        .value_or(drawn.imageByCompositingOverImage(shadow))
                                                  : drawn;
            shadowed = both.imageByCroppingToRect(QRectF(0, 0, shadowWidth, shadowHeight));
            body = shadowed;
        }
    }

    // ---- Placement: the layer's own pixels into output space ----
    const QPointF boundsOrigin(bounds.x() * scale, bounds.y() * scale);
    const QTransform placement = placement2D(layer, bounds, scale);

    const QString defaultComposite =
        layer.m_tag == GX3Layer::kTagScreenLayer ? QStringLiteral("CIScreenBlendMode") : GXScreenColorFilter::className;

    // The colour adjustment of a body image.
    const auto adjustColor = [&](const CIImage& image) -> CIImage {
        if (!hasImage(image))
            return image;
        if (hsbAdjust) {
            const std::shared_ptr<CIFilter> hsb = makeFilter(GXColorHSBAdjustFilter::className);
            if (!hsb)
                return image;
            hsb->setValue(QVariant::fromValue(
                              CIVector(layer.hueAngle(), layer.colorSaturation(), layer.colorBrightness(), layer.m_colorize ? 1.0 : 0.0)),
                          GXColorHSBAdjustFilter::inputHSBVectorKey);
            hsb->setValue(imageValue(image), kCIInputImageKey);
            return hsb->outputImage();
        }
        if (solidColorize) {
            // The solid colour painted within the layer's own alpha.
            const CIImage paint = CIImage::imageWithColor(ColorAdditions::ciColor(style->colorizeColor()))
                                      .imageByCroppingToRect(image.extent());
            return compositeValues(QStringLiteral("CISourceInCompositing"), paint, image).value_or(image);
        }
        return image;
    };

    // ---- Depth ----
    if (mode == kDrawingModeDepthMap) {
        if (!compose)
            return body;
        const std::optional<CIImage> depth = depthMapped(body, layer.d->depthMapMin, layer.d->depthMapMax);
        if (!depth)
            return composeImage;
        return composeWithMask(place(*depth, placement), composeImage);
    }

    // ---- Compose ----
    if (compose) {
        // Each picture laid on: where it lies, and whether by source-over.
        Footprint laid;
        const auto layOn = [&](const QString& compositeName, const CIImage& placed) {
            laid.changed |= placed.extent();
            laid.sourceOver = laid.sourceOver && compositeName == GXScreenColorFilter::className;
        };
        const auto told = [&](const CIImage& result) {
            if (footprint)
                *footprint = Footprint{laid.changed.intersected(composeImage.extent()), laid.sourceOver};
            return result;
        };
        CIImage background = composeImage;
        if (hasImage(glow)) {
            const QString glowComposite = tableEntry(GXWorkspace::glowCompositingFilters(),
                                                     style->glowUnit()->compositeOperationIndex(), defaultComposite);
            const CIImage placedGlow = place(glow, placement);
            const std::optional<CIImage> withGlow = composite(glowComposite, placedGlow, background);
            if (withGlow && (mode == kDrawingModeGlowOnly || mode == kDrawingModeWhole))
                layOn(glowComposite, placedGlow);
            if (mode == kDrawingModeGlowOnly)
                return told(withGlow.value_or(background));
            // The glow lies under the body.
            if (mode == kDrawingModeWhole && withGlow)
                background = *withGlow;
        }
        if (mode == kDrawingModeGlowOnly)
            return CIImage();
        const QString bodyComposite =
            tableEntry(GXWorkspace::compositingFilters(), layer.m_compositeOperation, defaultComposite);
        const CIImage placedBody = place(adjustColor(body), placement);
        const std::optional<CIImage> withBody = composite(bodyComposite, placedBody, background);
        if (withBody)
            layOn(bodyComposite, placedBody);
        const CIImage result = withBody.value_or(background);
        if (!hasImage(innerShadow))
            return told(result);
        // The inner shadow lies over the body.
        const QString innerComposite =
            tableEntry(GXWorkspace::innerShadowCompositingFilters(),
                       style->innerShadowUnit()->compositeOperationIndex(), GXScreenColorFilter::className);
        const CIImage placedInner = place(innerShadow, placement);
        const std::optional<CIImage> withInner = composite(innerComposite, placedInner, result);
        if (withInner)
            layOn(innerComposite, placedInner);
        return told(withInner.value_or(result));
    }

    // ---- Direct ----
    if (!context)
        return CIImage();
    context->save();
    context->setTransform(placement, true);
    if (hasImage(glow))
        drawAtExtent(context, glow);
    if (mode == kDrawingModeWhole || mode == kDrawingModeWithoutGlow) {
        if (shadowOn)
            drawAtExtent(context, adjustColor(shadowed));
        if (!sample.isNull()) {
            if (faded || hsbAdjust || solidColorize) {
                drawAtExtent(context, adjustColor(faded ? fade(sampleImage, layer.m_opacity) : sampleImage));
            } else {
                sample.drawInRect(*context, QRectF(QPointF(0, 0), sample.size()), QRectF(),
                                  QPainter::CompositionMode_SourceOver, 1.0, false);
            }
        } else {
            context->translate(-boundsOrigin.x(), -boundsOrigin.y());
            context->scale(scale, scale);
            style->draw(*context, QRectF(QPointF(0, 0), size), 1.0f, QRectF(), true, canBeVector(layer));
        }
    }
    context->restore();
    // The inner shadow over the body, placed as the composition places it.
    if ((mode == kDrawingModeWhole || mode == kDrawingModeWithoutGlow) && hasImage(innerShadow)) {
        context->save();
        drawAtExtent(context, place(innerShadow, placement));
        context->restore();
    }
    return CIImage();
}

// ---- Sample, vector test, depth -------------------------------------------------------

Image GX3LayerExport::sampleImageWithScale(GX3Layer& layer, double scale)
{
    return sampleImageWithScale(layer, scale, QRegion());
}

Image GX3LayerExport::sampleImageWithScale(GX3Layer& layer, double scale, const QRegion& within)
{
    if (layer.d->is3D)
        return Image();
    QMutexLocker monitor(&layer.d->exportMonitor);
    GX3StyleUnit2D* style = layer.d->styleUnit2D.get();
    if (!style || !(scale > 0.0) || !std::isfinite(scale))
        return Image();
    const QSizeF size = layer.d->size;
    const QRectF bounds = drawingBounds2D(layer);
    const double width = std::ceil(bounds.width() * scale);
    const double height = std::ceil(bounds.height() * scale);
    if (!(width > 0.0) || !(height > 0.0))
        return Image();
    if (!std::isfinite(width) || !std::isfinite(height)
        || width * height > double(CIContext::maximumRenderPixels())) {
        qCWarning(lcLayer) << "Layer export: sample too large" << width << "x" << height;
        return Image();
    }

    // One bitmap pixel per point of the picture, whatever the screen.
    Image image(QSizeF(width, height));
    ImageFocus focus = ImageAdditions::correctedLockFocus(image);
    if (!focus)
        return Image();
    const QRectF layerRect(-bounds.x(), -bounds.y(), size.width(), size.height());
    if (!within.isEmpty()) {
        const QRegion inside = within.intersected(QRect(0, 0, int(width), int(height)));
        if (inside.isEmpty()) {
            focus.unlock();
            return image;
        }
        focus.painter()->setClipRegion(inside);
    }
    if (layer.m_drawingMode == kDrawingModeDepthMap)
        style->drawDepthMapInRect(*focus.painter(), layerRect, float(scale), QRectF());
    else
        style->draw(*focus.painter(), layerRect, float(scale), QRectF(), true, canBeVector(layer));
    focus.unlock();
    return image;
}

bool GX3LayerExport::canBeVector(const GX3Layer& layer)
{
    if (layer.m_compositeOperation >= 1 || layer.m_tag == GX3Layer::kTagScreenLayer)
        return false;
    if (!layer.d->is3D) {
        if (layer.m_opacity < 1.0)
            return false;
        if (layer.d->styleUnit2D
            && (layer.d->styleUnit2D->glowUnit()->compositeOperationIndex() > 0 || layer.d->styleUnit2D->maskUnit()->isMask()))
            return false;
        if (layer.d->dataProvider2D && layer.d->dataProvider2D->isImageProvider())
            return false;
    } else {
        if (layer.d->styleUnit3D && layer.d->styleUnit3D->glowUnit()->showGlowEffect())
            return false;
        if (layer.d->dataProvider3D && layer.d->dataProvider3D->isImageProvider())
            return false;
    }
    return layer.d->styleUnit2D && layer.d->styleUnit2D->canBeVector();
}

bool GX3LayerExport::hasDepthMap(const GX3Layer& layer)
{
    if (layer.d->is3D)
        return true;
    return layer.d->styleUnit2D && layer.d->styleUnit2D->hasDepthMap();
}
