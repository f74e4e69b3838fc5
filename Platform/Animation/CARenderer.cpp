/*
 * Paints a layer tree through a QPainter and caches the costly pictures, which are shadows and
 * filtered contents. render() works through the area in bands and renderFrom() draws a root's
 * sublayers in parts; both pass layers to renderLayer(), which skips what cannot show and chooses
 * between drawing directly and compositing a group image. It and drawLayerBody() call each other
 * down the tree, handing on the accumulated transform to the device. They leave the painter's
 * world transform changed, so each drawing step sets its own. Cache entries are keyed by layer
 * address and must therefore go when their layer does.
 */
#include "Platform/Animation/CARenderer.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImageConversions.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass over the alpha channel along rows, from `in` into `out`.
void boxBlurRows(const std::vector<float>& in, std::vector<float>& out, int width, int height, int radius)
{
    // The window holds 2 × radius + 1 pixels, and those outside the row count as zero. With radius
    // 1 the row 0 0 3 0 0 becomes 0 1 1 1 0.
    const float norm = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* line = in.data() + size_t(y) * size_t(width);
        float* to = out.data() + size_t(y) * size_t(width);
        float sum = 0.0f;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < width) ? line[i] : 0.0f;
        for (int i = 0; i < width; ++i) {
            to[i] = sum * norm;
            // The sum slides along: one pixel leaves and one enters, so the cost does not depend
            // on the radius. The leaving pixel is read after its output was written, which is why
            // `in` and `out` must be different buffers.
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= line[leaving];
            if (entering < width)
                sum += line[entering];
        }
    }
}

// The same pass along columns, all columns at once row by row: each
// column's sums take the same steps in the same order as a pass down that
// column alone, and the rows are read as they lie in memory.
void boxBlurColumns(const std::vector<float>& in, std::vector<float>& out, int width, int height, int radius)
{
    const float norm = 1.0f / float(2 * radius + 1);
    const auto row = [&](int y) { return in.data() + size_t(y) * size_t(width); };
    // One running sum per column, first filled with the rows the window covers at y = 0.
    std::vector<float> sums(size_t(width), 0.0f);
    for (int i = -radius; i <= radius; ++i) {
        if (i < 0 || i >= height)
            continue;
        const float* line = row(i);
        for (int x = 0; x < width; ++x)
            sums[size_t(x)] += line[x];
    }
    for (int y = 0; y < height; ++y) {
        float* to = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            to[x] = sums[size_t(x)] * norm;
        const int leaving = y - radius;
        const int entering = y + radius + 1;
        if (leaving >= 0) {
            const float* line = row(leaving);
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] -= line[x];
        }
        if (entering < height) {
            const float* line = row(entering);
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += line[x];
        }
    }
}

// The image the painter's pixels land in: a widget painted on the raster
// backing store draws into one too, though its painter names the widget.
const QImage* imageTarget(const QPainter& painter)
{
    // Only an active painter has an engine. On null, renderLayer() composites source over where it
    // would have blended by hand.
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage*>(device);
}

// Where the whole contents image lands in the layer's coordinates, given the
// part of it (contentsRect, unit coordinates) that fills the bounds.
QRectF contentsTarget(const QRectF& bounds, const QRectF& unit)
{
    // Divides by the unit rectangle's size, so isUsableContentsRect() has to hold first. Bounds of
    // (0, 0, 100, 100) with the unit rectangle (0.25, 0, 0.5, 1) give (-50, 0, 200, 100): the
    // middle half of the picture fills the bounds.
    return QRectF(bounds.x() - unit.x() / unit.width() * bounds.width(),
                  bounds.y() - unit.y() / unit.height() * bounds.height(), bounds.width() / unit.width(),
                  bounds.height() / unit.height());
}

bool isUsableContentsRect(const QRectF& unit)
{
    return unit.width() > 0.0 && unit.height() > 0.0;
}

} // namespace

std::optional<QPainter::CompositionMode> CARenderer::compositionModeForFilter(const QString& name)
{
    static const QHash<QString, QPainter::CompositionMode> modes = {
        {QStringLiteral("CISourceOverCompositing"), QPainter::CompositionMode_SourceOver},
        {QStringLiteral("CIMultiplyBlendMode"), QPainter::CompositionMode_Multiply},
        {QStringLiteral("CIScreenBlendMode"), QPainter::CompositionMode_Screen},
        {QStringLiteral("CIOverlayBlendMode"), QPainter::CompositionMode_Overlay},
        {QStringLiteral("CIDarkenBlendMode"), QPainter::CompositionMode_Darken},
        {QStringLiteral("CILightenBlendMode"), QPainter::CompositionMode_Lighten},
        {QStringLiteral("CIColorDodgeBlendMode"), QPainter::CompositionMode_ColorDodge},
        {QStringLiteral("CIColorBurnBlendMode"), QPainter::CompositionMode_ColorBurn},
        {QStringLiteral("CISoftLightBlendMode"), QPainter::CompositionMode_SoftLight},
        {QStringLiteral("CIHardLightBlendMode"), QPainter::CompositionMode_HardLight},
        {QStringLiteral("CIDifferenceBlendMode"), QPainter::CompositionMode_Difference},
        {QStringLiteral("CIExclusionBlendMode"), QPainter::CompositionMode_Exclusion},
        {QStringLiteral("CIAdditionCompositing"), QPainter::CompositionMode_Plus},
        {QStringLiteral("CISourceAtopCompositing"), QPainter::CompositionMode_SourceAtop},
        {QStringLiteral("CISourceInCompositing"), QPainter::CompositionMode_SourceIn},
        {QStringLiteral("CISourceOutCompositing"), QPainter::CompositionMode_SourceOut},
    };
    const auto found = modes.constFind(name);
    // No value means "not a QPainter mode", which differs from source over: renderLayer() then
    // looks for a blend function under the same name.
    if (found == modes.constEnd())
        return std::nullopt;
    return *found;
}

CARenderer::CARenderer() = default;

CARenderer::~CARenderer()
{
    // The budget must not call back into a renderer that is gone.
    for (const auto& [layer, entry] : m_shadows)
        PictureBudget::shared().remove(entry.budgetId);
    for (const auto& [layer, entry] : m_filtered)
        PictureBudget::shared().remove(entry.budgetId);
}

// The area decides which layers are drawn and how large group images get; it is not itself a clip.
// When a single band is enough, nothing narrows the painter's own clip.
void CARenderer::render(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea)
{
    m_statistics = Statistics();
    // Cleared once per render, not per band, so a layer crossing several bands is counted once.
    m_drawnThisRender.clear();
    const QPaintDevice* device = painter.device();
    const double ratio = device ? std::max(device->devicePixelRatioF(), 1e-3) : 1.0;
    // The area grown to whole device pixels and cut into bands of whole
    // pixels, so that each band's clip stays a plain rectangle.
    const double top = std::floor(deviceArea.top() * ratio);
    const double bottom = std::ceil(deviceArea.bottom() * ratio);
    if (bottom - top <= kBandRows || deviceArea.isEmpty()) {
        renderBand(painter, root, rootToDevice, deviceArea);
        return;
    }
    const double left = std::floor(deviceArea.left() * ratio) / ratio;
    const double right = std::ceil(deviceArea.right() * ratio) / ratio;
    for (double y = top; y < bottom; y += kBandRows) {
        // The next band starts on the pixel row where this one ends, so no row is left out or
        // painted twice, which would show with translucent layers.
        const QRectF band(QPointF(left, y / ratio), QPointF(right, std::min(y + kBandRows, bottom) / ratio));
        painter.save();
        // The clip is given in device coordinates, so the world transform is reset first;
        // intersecting keeps the caller's clip in force.
        painter.setTransform(QTransform());
        painter.setClipRect(band, Qt::IntersectClip);
        renderBand(painter, root, rootToDevice, band);
        painter.restore();
    }
}

void CARenderer::renderBand(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea)
{
    // Drawing leaves the world transform changed; the pair of save and restore hides that from the
    // caller.
    painter.save();
    renderLayer(painter, root, rootToDevice, deviceArea);
    painter.restore();
}

// Returns -1 when all is drawn, or the index of the sublayer it waits for, which the caller passes
// as `first` next time. The index counts in drawing order, so it holds only while the sublayers
// and their z positions stay as they are. Statistics start anew with each call and cover that part
// alone.
qsizetype CARenderer::renderFrom(QPainter& painter, CALayer& root, const QTransform& rootToDevice,
                                 const QRectF& deviceArea, qsizetype first, int lookahead)
{
    m_statistics = Statistics();
    m_drawnThisRender.clear();
    if (root.isHidden() || root.opacity() <= 0.0)
        return -1;
    // The root is drawn whole, as render() draws it, when it is a group or
    // masks its sublayers: only a plain root can be drawn in parts.
    const bool plainRoot = !root.mask() && root.opacity() >= 1.0 && root.compositingFilter().isEmpty()
                           && !root.masksToBounds();
    if (!plainRoot) {
        // The first call draws everything, without waiting for contents, and a later one finds
        // nothing left to do.
        if (first == 0)
            render(painter, root, rootToDevice, deviceArea);
        return -1;
    }
    const QList<CALayer*> sublayers = root.sublayersInDrawingOrder();
    const auto meets = [&](const CALayer& layer) {
        // The same tests renderLayer() makes, so a layer that would not be drawn anyway cannot
        // hold up the rest.
        return !layer.isHidden() && layer.opacity() > 0.0
               && (layer.transformToSuperlayer() * rootToDevice).mapRect(layer.extent()).intersects(deviceArea);
    };
    painter.save();
    // The root's own body, without its sublayers.
    if (first == 0)
        drawLayerBody(painter, root, rootToDevice, deviceArea, false);
    qsizetype index = std::max<qsizetype>(0, first);
    for (; index < sublayers.size(); ++index) {
        CALayer& layer = *sublayers[index];
        if (!meets(layer))
            continue;
        // Only the root's direct sublayers are asked; what lies deeper is drawn as it is.
        if (!layer.isContentsReady()) {
            // This one and the next that will be needed are asked for now;
            // the caller comes back once they are there.
            layer.prepareContents();
            int asked = 0;
            // Layers that are ready or out of the area do not count against `lookahead`; with 0
            // only the layer waited for is asked.
            for (qsizetype next = index + 1; next < sublayers.size() && asked < lookahead; ++next) {
                CALayer& ahead = *sublayers[next];
                if (meets(ahead) && !ahead.isContentsReady()) {
                    ahead.prepareContents();
                    ++asked;
                }
            }
            painter.restore();
            return index;
        }
        renderLayer(painter, layer, layer.transformToSuperlayer() * rootToDevice, deviceArea);
    }
    painter.restore();
    return -1;
}

void CARenderer::renderLayer(QPainter& painter, CALayer& layer, const QTransform& toDevice, const QRectF& deviceArea)
{
    if (layer.isHidden() || layer.opacity() <= 0.0)
        return;
    // The extent includes shadow and unmasked sublayers, so a layer whose bounds lie outside the
    // area is still drawn when one of those reaches in.
    const QRectF reach = toDevice.mapRect(layer.extent());
    if (!reach.intersects(deviceArea))
        return;

    const std::optional<QPainter::CompositionMode> mode = compositionModeForFilter(layer.compositingFilter());
    // Modes QPainter lacks are blended by hand on the backdrop, which only
    // an image target lets us read.
    CIBlendModes::PixelFunction pixel = nullptr;
    // Inside a group the target is the group's own image, so a sublayer there blends with what the
    // group has drawn so far, not with what lies behind the group.
    if (!mode && !layer.compositingFilter().isEmpty() && imageTarget(painter)) {
        if (const std::optional<CIBlendModes::Mode> blend = CIBlendModes::modeForFilterName(layer.compositingFilter()))
            pixel = CIBlendModes::pixelFunction(*blend);
    }
    // A group that must be composited as one picture: a mask, a translucent
    // layer with sublayers (their overlaps must not show through), or a
    // blend done by hand.
    const bool grouped = layer.mask() || (layer.opacity() < 1.0 && !layer.sublayers().isEmpty()) || pixel;
    if (!grouped) {
        // Multiplied, since the painter may already carry an opacity. A translucent layer gets
        // here only without sublayers, so the factor cannot reach any.
        painter.setOpacity(painter.opacity() * layer.opacity());
        const double opacity = painter.opacity();
        // The mode holds for the layer's own shadow, background and contents; each sublayer sets
        // its own in its turn.
        painter.setCompositionMode(mode.value_or(QPainter::CompositionMode_SourceOver));
        drawLayerBody(painter, layer, toDevice, deviceArea);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Divides the factor out again, leaving the painter as it came for the next sibling.
        painter.setOpacity(opacity / std::max(layer.opacity(), 1e-9));
        return;
    }

    // Only the visible part gets an image, grown to whole units, so the group's memory follows the
    // area drawn and not the layer's size.
    const QRect area = (reach & deviceArea).toAlignedRect();
    if (area.isEmpty())
        return;
    QImage group(area.size(), QImage::Format_ARGB32_Premultiplied);
    group.fill(Qt::transparent);
    // Moves the area's corner to the group image's origin: with the area at (30, 40), the device
    // point (30, 40) becomes pixel (0, 0).
    const QTransform shift = QTransform::fromTranslate(-area.x(), -area.y());
    {
        QPainter groupPainter(&group);
        groupPainter.setRenderHints(painter.renderHints());
        // Drawn at full opacity: the layer's own opacity is applied once, when the finished group
        // goes onto the target.
        drawLayerBody(groupPainter, layer, toDevice * shift, QRectF(QPointF(0, 0), area.size()));
        if (CALayer* mask = layer.mask()) {
            QImage alpha(area.size(), QImage::Format_ARGB32_Premultiplied);
            alpha.fill(Qt::transparent);
            {
                QPainter maskPainter(&alpha);
                maskPainter.setRenderHints(painter.renderHints());
                // The mask is an ordinary layer placed by its own transform. When it is hidden or
                // misses the area, `alpha` stays transparent and the whole group vanishes.
                renderLayer(maskPainter, *mask, mask->transformToSuperlayer() * toDevice * shift,
                            QRectF(QPointF(0, 0), area.size()));
            }
            groupPainter.setTransform(QTransform());
            // Destination-in multiplies what is drawn by the mask's alpha. It takes in the layer's
            // shadow and sublayers too, as they are already in the group.
            groupPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            groupPainter.drawImage(0, 0, alpha);
        }
    }
    // The group is already in device coordinates; blendOntoTarget() also counts on the identity
    // transform set here.
    painter.setTransform(QTransform());
    const double opacity = painter.opacity();
    if (pixel) {
        blendOntoTarget(painter, area, group, pixel, float(opacity * layer.opacity()));
        return;
    }
    painter.setOpacity(opacity * layer.opacity());
    painter.setCompositionMode(mode.value_or(QPainter::CompositionMode_SourceOver));
    painter.drawImage(area.topLeft(), group);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(opacity);
}

void CARenderer::blendOntoTarget(QPainter& painter, const QRect& area, const QImage& group,
                                 CIBlendModes::PixelFunction pixel, float opacity)
{
    // The painter draws straight into the image's memory, so what is there
    // now is the backdrop; the result goes back through the painter, which
    // keeps its clip. The device transform (identity world transform here)
    // holds a widget's offset in its window and the pixel ratio.
    const QImage* target = imageTarget(painter);
    const QTransform toPixels = painter.deviceTransform();
    const QRect region = toPixels.mapRect(QRectF(area)).toAlignedRect();
    if (region.isEmpty())
        return;
    // Target pixels per unit of the painter. An area 10 wide on a target of ratio 2 covers 20
    // pixels and gives 2; the group, made at one pixel per unit, is scaled up to match below.
    const double ratio = double(region.width()) / std::max(area.width(), 1);
    // A copy, as the painter goes on to write into the very image that is read here.
    QImage result = target->copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage source = group.scaled(result.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto toFloat = [](QRgb p, float scale) {
        // Pixels are premultiplied, so opacity scales colour and alpha alike.
        return CIFloat4{float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))} * (scale / 255.0f);
    };
    for (int y = 0; y < result.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // Where the group painted nothing, the backdrop stays exactly as it was read.
            if (qAlpha(from[x]) == 0)
                continue;
            const CIFloat4 o = ciClamp01(pixel(toFloat(from[x], opacity), toFloat(row[x], 1.0f))) * 255.0f;
            const int alpha = int(std::lround(o[3]));
            // A premultiplied colour may not exceed its alpha. If the function gives 127.6 with an
            // alpha of 127.4, the colour is stored as 127 and not 128.
            const auto channel = [alpha](float v) { return std::min(alpha, int(std::lround(v))); };
            row[x] = qRgba(channel(o[0]), channel(o[1]), channel(o[2]), alpha);
        }
    }
    // With the ratio set, the image covers the area's size in the painter's units and not its size
    // in pixels.
    result.setDevicePixelRatio(ratio);
    const double painterOpacity = painter.opacity();
    painter.setOpacity(1.0);
    // The result already contains the backdrop and the opacity, so it replaces the pixels; source
    // over would count both twice.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(painterOpacity);
}

void CARenderer::drawLayerBody(QPainter& painter, CALayer& layer, const QTransform& toDevice, const QRectF& deviceArea,
                               bool withSublayers)
{
    // Comes first, so that the shadow and the contents below are taken from the new picture.
    if (layer.needsDisplay() && layer.displaysWhenDrawn()) {
        layer.displayIfNeeded();
        ++m_statistics.displayedLayers;
    }
    if (!m_drawnThisRender.contains(&layer)) {
        m_drawnThisRender.insert(&layer);
        ++m_statistics.drawnLayers;
        m_statistics.drawn.append(&layer);
    }

    const QRectF bounds = layer.bounds();
    drawShadow(painter, layer, toDevice);
    // Set after drawShadow(), which leaves its own flipped transform on the painter.
    painter.setTransform(toDevice);
    if (layer.backgroundColor().isValid() && layer.backgroundColor().alpha() > 0)
        painter.fillRect(bounds, layer.backgroundColor());
    const QRectF unit = layer.contentsRect();
    const QImage contents = layer.contents().isNull() ? QImage() : filteredContents(layer);
    // Reported for the layer's own picture, even if its filters leave nothing to draw.
    if (!layer.contents().isNull())
        layer.contentsDrawn();
    if (!contents.isNull() && !bounds.isEmpty() && isUsableContentsRect(unit)) {
        // A unit rectangle may reach past the picture, and only the part that exists is drawn. For
        // bounds (0, 0, 100, 100) and unit (-0.5, 0, 2, 1), the whole picture lands in (25, 0, 50,
        // 100) and the sides stay empty.
        const QRectF shown = unit & QRectF(0, 0, 1, 1);
        if (!shown.isEmpty()) {
            const QRectF whole = contentsTarget(bounds, unit);
            const QRectF target(whole.x() + shown.x() * whole.width(), whole.y() + shown.y() * whole.height(),
                                shown.width() * whole.width(), shown.height() * whole.height());
            // Bitmap rows run top down; the layer's y runs up.
            const QRectF source(shown.x() * contents.width(), (1.0 - shown.y() - shown.height()) * contents.height(),
                                shown.width() * contents.width(), shown.height() * contents.height());
            // Mirrors y about the target's middle, so the rectangle stays in place while the
            // picture turns upright: for a target from 10 to 30, y = 10 becomes 30 and 30 becomes
            // 10.
            const QTransform flip(1, 0, 0, -1, 0, target.top() + target.bottom());
            painter.setTransform(flip * toDevice);
            painter.drawImage(target, contents, source);
        }
    }

    if (!withSublayers)
        return;
    const QList<CALayer*> sublayers = layer.sublayersInDrawingOrder();
    if (sublayers.isEmpty())
        return;
    painter.save();
    // The clip is set after the layer's own drawing and so limits only the sublayers. Given in the
    // layer's coordinates, it turns with a rotated layer.
    if (layer.masksToBounds()) {
        painter.setTransform(toDevice);
        painter.setClipRect(bounds, Qt::IntersectClip);
    }
    for (CALayer* sublayer : sublayers)
        renderLayer(painter, *sublayer, sublayer->transformToSuperlayer() * toDevice, deviceArea);
    painter.restore();
}

void CARenderer::forgetWhenDestroyed(const CALayer& layer)
{
    const CALayer* key = &layer;
    // One connection per layer is enough, however often its pictures are made again.
    if (m_watched.contains(key))
        return;
    m_watched.insert(key);
    // By the time `destroyed` is emitted the CALayer part is gone, so the pointer serves as a key
    // and is not followed. Dropping it from m_watched matters because a new layer may get the same
    // address and needs a connection of its own. The context object ends the connection together
    // with the renderer.
    QObject::connect(&layer, &QObject::destroyed, &m_watchContext, [this, key] {
        m_watched.remove(key);
        forget(key);
    });
}

void CARenderer::forget(const CALayer* layer)
{
    if (const auto found = m_shadows.find(layer); found != m_shadows.end()) {
        // Withdrawn from the budget before the entry goes, since the entry holds the id.
        PictureBudget::shared().remove(found->second.budgetId);
        m_shadows.erase(found);
    }
    if (const auto found = m_filtered.find(layer); found != m_filtered.end()) {
        PictureBudget::shared().remove(found->second.budgetId);
        m_filtered.erase(found);
    }
}

PictureBudget::Id CARenderer::declareShadow(const CALayer* layer, const QImage& image)
{
    // The callback finds the entry by its key instead of holding a reference, which would dangle
    // once the entry was replaced.
    return PictureBudget::shared().add(image.sizeInBytes(), [this, layer] { m_shadows.erase(layer); });
}

PictureBudget::Id CARenderer::declareFiltered(const CALayer* layer, const QImage& image)
{
    return PictureBudget::shared().add(image.sizeInBytes(), [this, layer] { m_filtered.erase(layer); });
}

QImage CARenderer::filteredContents(const CALayer& layer)
{
    const QImage contents = layer.contents();
    // Without filters the contents pass through and take up neither cache nor budget.
    if (layer.filters().isEmpty() || contents.isNull())
        return contents;
    forgetWhenDestroyed(layer);
    if (const auto found = m_filtered.find(&layer); found != m_filtered.end()) {
        // The cache key stands for the pixels and the revision for the filter list and its inputs;
        // a change in either makes the result stale.
        if (found->second.contentsKey == contents.cacheKey() && found->second.revision == layer.filtersRevision()) {
            PictureBudget::shared().touch(found->second.budgetId);
            return found->second.image;
        }
        PictureBudget::shared().remove(found->second.budgetId);
        m_filtered.erase(found);
    }
    ++m_statistics.filteredContentsMade;
    CIImage image = ciImageFromQImage(contents);
    // The original extent is kept, so filters that grow the picture, such as a blur, are cut to
    // its size and the result still fits the same target rectangle.
    const QRectF extent = image.extent();
    for (const std::shared_ptr<CIFilter>& filter : layer.filters()) {
        if (!filter)
            continue;
        // Set on the filter directly and not through setValueForFilter(), which would raise the
        // revision and ask for a repaint at every draw.
        filter->setValue(QVariant::fromValue(image), kCIInputImageKey);
        image = filter->outputImage();
        // The filter keeps no pixels between renders.
        filter->setValue(QVariant(), kCIInputImageKey);
        if (image.isEmpty())
            break;
    }
    QImage result;
    // An empty outcome leaves `result` null. It is cached as well, so the filters do not run again
    // until something changes.
    if (!image.isEmpty())
        result = CIContext().createImage(image, extent);
    FilteredEntry& entry = m_filtered[&layer];
    entry = FilteredEntry{contents.cacheKey(), layer.filtersRevision(), result, 0};
    entry.budgetId = declareFiltered(&layer, result);
    return result;
}

int CARenderer::shadowBox(double radius, double scale)
{
    // The radius is twice the blur's standard deviation; three box passes
    // of this width come close to that Gaussian.
    const double sigma = radius * scale / 2.0;
    // Solves the variance of three equal boxes for the half width. Radius 3 at scale 2 gives sigma
    // 3, a full width of √37 ≈ 6.08 and a half width of 2.54, rounded to 3. Radius 0 gives 0,
    // meaning no blur.
    return int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0 - 0.5));
}

QImage CARenderer::makeShadowImage(const QImage& contents, const QColor& tint, double radius, double scale,
                                   int* marginOut)
{
    const int box = shadowBox(radius, scale);
    // Each pass spreads the alpha by `box` pixels, so three need 3 × box; the extra pixel keeps a
    // transparent rim. A box of 3 makes a margin of 10.
    const int margin = 3 * std::max(box, 0) + 1;
    if (marginOut)
        *marginOut = margin;
    const int width = contents.width() + 2 * margin;
    const int height = contents.height() + 2 * margin;
    std::vector<float> alpha(size_t(width) * size_t(height), 0.0f);
    const QImage source = contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        // The contents' alpha is laid `margin` pixels in from each side; the border stays zero and
        // receives the blur.
        float* to = alpha.data() + size_t(y + margin) * size_t(width) + size_t(margin);
        for (int x = 0; x < source.width(); ++x)
            to[x] = float(qAlpha(row[x])) / 255.0f;
    }
    if (box > 0) {
        // The passes cannot work in place: rows go into the scratch buffer and columns come back,
        // so the result ends up in `alpha` after each round.
        std::vector<float> scratch(alpha.size());
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurRows(alpha, scratch, width, height, box);
            boxBlurColumns(scratch, alpha, width, height, box);
        }
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float tintAlpha = float(tint.alphaF());
    const float red = float(tint.red());
    const float green = float(tint.green());
    const float blue = float(tint.blue());
    // Rounds as std::lround does for the values here (0 to 255).
    const auto rounded = [](float v) { return int(v + 0.5f); };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const float* from = alpha.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // Running sums in floats can drift a little below 0 or above 1, hence the clamp before
            // the conversion to bytes.
            const float a = std::clamp(from[x], 0.0f, 1.0f) * tintAlpha;
            // The colour is multiplied by the alpha, as the format wants. A red of 200 at half
            // coverage with an opaque tint is stored as 100 with alpha 128.
            row[x] = qRgba(rounded(red * a), rounded(green * a), rounded(blue * a), rounded(a * 255.0f));
        }
    }
    return shadow;
}

const QImage& CARenderer::shadowImage(const CALayer& layer)
{
    const QImage contents = layer.contents();
    const QRectF unit = layer.contentsRect();
    // Contents pixels per unit of the layer: a 200 pixel picture filling bounds 100 wide gives 2.
    // The blur is made in pixels, so its box depends on this.
    const double scale = contents.width() * unit.width() / std::max(layer.bounds().width(), 1e-9);
    const int box = shadowBox(layer.shadowRadius(), scale);
    forgetWhenDestroyed(layer);
    const QRgb color = layer.shadowColor().rgba();
    if (const auto found = m_shadows.find(&layer); found != m_shadows.end()) {
        const ShadowEntry& entry = found->second;
        // Compares the box and not the scale, so a small change of size that rounds to the same
        // box keeps the shadow.
        if (entry.contentsKey == contents.cacheKey() && entry.color == color && entry.radius == layer.shadowRadius()
            && entry.box == box && !entry.image.isNull()) {
            PictureBudget::shared().touch(entry.budgetId);
            return entry.image;
        }
        PictureBudget::shared().remove(entry.budgetId);
        m_shadows.erase(found);
    }

    ShadowEntry made{contents.cacheKey(), color, layer.shadowRadius(), box, QImage(), 0, 0};
    // A shadow made with the picture, elsewhere, for these very pixels.
    CALayer::PreparedShadow prepared = const_cast<CALayer&>(layer).takePreparedShadow();
    if (!prepared.image.isNull() && prepared.contentsKey == made.contentsKey && prepared.color == color
        && prepared.radius == made.radius && prepared.box == box) {
        made.image = std::move(prepared.image);
        made.margin = prepared.margin;
    } else {
        ++m_statistics.shadowsMade;
        made.image = makeShadowImage(contents, layer.shadowColor(), layer.shadowRadius(), scale, &made.margin);
    }
    ShadowEntry& entry = m_shadows[&layer];
    entry = std::move(made);
    entry.budgetId = declareShadow(&layer, entry.image);
    // The reference lasts only as long as the cache entry, so a caller that goes on drawing needs
    // a copy.
    return entry.image;
}

void CARenderer::drawShadow(QPainter& painter, const CALayer& layer, const QTransform& toDevice)
{
    // The shadow is cast by the contents' alpha, before any filter; a layer with only a background
    // colour has none.
    if (layer.shadowOpacity() <= 0.0 || layer.contents().isNull() || layer.bounds().isEmpty()
        || !isUsableContentsRect(layer.contentsRect()))
        return;
    // A copy: the entry may go to the budget while the picture is drawn.
    const QImage shadow = shadowImage(layer);
    const auto found = m_shadows.find(&layer);
    const int shadowMargin = found != m_shadows.end() ? found->second.margin : 0;
    const double scale = layer.contents().width() * layer.contentsRect().width() / std::max(layer.bounds().width(), 1e-9);
    const QRectF bounds = contentsTarget(layer.bounds(), layer.contentsRect()).translated(layer.shadowOffset());
    // The margin is in pixels of the shadow image and is turned into layer units: 10 pixels at
    // scale 2 widen the target by 5 on each side.
    const double margin = shadowMargin / scale;
    const QRectF target = bounds.adjusted(-margin, -margin, margin, margin);
    // A picture that reaches beyond the bounds (a larger one shown within
    // the bounds until the layer's new one comes) is drawn within them
    // only, and so is its shadow: it stays where the layer's extent, the
    // area redrawn when the layer changes, says it is.
    const bool clipped = layer.contentsRect() != QRectF(0, 0, 1, 1);
    // Saved only when a clip is set, as the clip has to be undone; otherwise opacity and render
    // hint are put back by hand below.
    if (clipped) {
        painter.save();
        painter.setTransform(toDevice);
        painter.setClipRect(layer.bounds().translated(layer.shadowOffset()).adjusted(-margin, -margin, margin, margin),
                            Qt::IntersectClip);
    }
    // The shadow's rows run top down like those of the contents and need the same mirroring.
    const QTransform flip(1, 0, 0, -1, 0, target.top() + target.bottom());
    const double opacity = painter.opacity();
    painter.setOpacity(opacity * layer.shadowOpacity());
    painter.setTransform(flip * toDevice);
    // A blurred picture needs no filtering: sampled as it is, it looks the
    // same and a scaled frame (a zoom step) draws it much faster.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, shadow);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setOpacity(opacity);
    if (clipped)
        painter.restore();
}
