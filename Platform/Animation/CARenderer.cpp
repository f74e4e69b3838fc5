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
    const float norm = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* line = in.data() + size_t(y) * size_t(width);
        float* to = out.data() + size_t(y) * size_t(width);
        float sum = 0.0f;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < width) ? line[i] : 0.0f;
        for (int i = 0; i < width; ++i) {
            to[i] = sum * norm;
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
    if (found == modes.constEnd())
        return std::nullopt;
    return *found;
}

void CARenderer::render(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea)
{
    m_statistics = Statistics();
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
        const QRectF band(QPointF(left, y / ratio), QPointF(right, std::min(y + kBandRows, bottom) / ratio));
        painter.save();
        painter.setTransform(QTransform());
        painter.setClipRect(band, Qt::IntersectClip);
        renderBand(painter, root, rootToDevice, band);
        painter.restore();
    }
}

void CARenderer::renderBand(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea)
{
    painter.save();
    renderLayer(painter, root, rootToDevice, deviceArea);
    painter.restore();
}

void CARenderer::renderLayer(QPainter& painter, CALayer& layer, const QTransform& toDevice, const QRectF& deviceArea)
{
    if (layer.isHidden() || layer.opacity() <= 0.0)
        return;
    const QRectF reach = toDevice.mapRect(layer.extent());
    if (!reach.intersects(deviceArea))
        return;

    const std::optional<QPainter::CompositionMode> mode = compositionModeForFilter(layer.compositingFilter());
    // Modes QPainter lacks are blended by hand on the backdrop, which only
    // an image target lets us read.
    CIBlendModes::PixelFunction pixel = nullptr;
    if (!mode && !layer.compositingFilter().isEmpty() && imageTarget(painter)) {
        if (const std::optional<CIBlendModes::Mode> blend = CIBlendModes::modeForFilterName(layer.compositingFilter()))
            pixel = CIBlendModes::pixelFunction(*blend);
    }
    // A group that must be composited as one picture: a mask, a translucent
    // layer with sublayers (their overlaps must not show through), or a
    // blend done by hand.
    const bool grouped = layer.mask() || (layer.opacity() < 1.0 && !layer.sublayers().isEmpty()) || pixel;
    if (!grouped) {
        painter.setOpacity(painter.opacity() * layer.opacity());
        const double opacity = painter.opacity();
        painter.setCompositionMode(mode.value_or(QPainter::CompositionMode_SourceOver));
        drawLayerBody(painter, layer, toDevice, deviceArea);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(opacity / std::max(layer.opacity(), 1e-9));
        return;
    }

    const QRect area = (reach & deviceArea).toAlignedRect();
    if (area.isEmpty())
        return;
    QImage group(area.size(), QImage::Format_ARGB32_Premultiplied);
    group.fill(Qt::transparent);
    const QTransform shift = QTransform::fromTranslate(-area.x(), -area.y());
    {
        QPainter groupPainter(&group);
        groupPainter.setRenderHints(painter.renderHints());
        drawLayerBody(groupPainter, layer, toDevice * shift, QRectF(QPointF(0, 0), area.size()));
        if (CALayer* mask = layer.mask()) {
            QImage alpha(area.size(), QImage::Format_ARGB32_Premultiplied);
            alpha.fill(Qt::transparent);
            {
                QPainter maskPainter(&alpha);
                maskPainter.setRenderHints(painter.renderHints());
                renderLayer(maskPainter, *mask, mask->transformToSuperlayer() * toDevice * shift,
                            QRectF(QPointF(0, 0), area.size()));
            }
            groupPainter.setTransform(QTransform());
            groupPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            groupPainter.drawImage(0, 0, alpha);
        }
    }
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
    const double ratio = double(region.width()) / std::max(area.width(), 1);
    QImage result = target->copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage source = group.scaled(result.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto toFloat = [](QRgb p, float scale) {
        return CIFloat4{float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))} * (scale / 255.0f);
    };
    for (int y = 0; y < result.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (qAlpha(from[x]) == 0)
                continue;
            const CIFloat4 o = ciClamp01(pixel(toFloat(from[x], opacity), toFloat(row[x], 1.0f))) * 255.0f;
            const int alpha = int(std::lround(o[3]));
            const auto channel = [alpha](float v) { return std::min(alpha, int(std::lround(v))); };
            row[x] = qRgba(channel(o[0]), channel(o[1]), channel(o[2]), alpha);
        }
    }
    result.setDevicePixelRatio(ratio);
    const double painterOpacity = painter.opacity();
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(painterOpacity);
}

void CARenderer::drawLayerBody(QPainter& painter, CALayer& layer, const QTransform& toDevice, const QRectF& deviceArea)
{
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
    painter.setTransform(toDevice);
    if (layer.backgroundColor().isValid() && layer.backgroundColor().alpha() > 0)
        painter.fillRect(bounds, layer.backgroundColor());
    const QRectF unit = layer.contentsRect();
    const QImage contents = layer.contents().isNull() ? QImage() : filteredContents(layer);
    if (!contents.isNull() && !bounds.isEmpty() && isUsableContentsRect(unit)) {
        const QRectF shown = unit & QRectF(0, 0, 1, 1);
        if (!shown.isEmpty()) {
            const QRectF whole = contentsTarget(bounds, unit);
            const QRectF target(whole.x() + shown.x() * whole.width(), whole.y() + shown.y() * whole.height(),
                                shown.width() * whole.width(), shown.height() * whole.height());
            // Bitmap rows run top down; the layer's y runs up.
            const QRectF source(shown.x() * contents.width(), (1.0 - shown.y() - shown.height()) * contents.height(),
                                shown.width() * contents.width(), shown.height() * contents.height());
            const QTransform flip(1, 0, 0, -1, 0, target.top() + target.bottom());
            painter.setTransform(flip * toDevice);
            painter.drawImage(target, contents, source);
        }
    }

    const QList<CALayer*> sublayers = layer.sublayersInDrawingOrder();
    if (sublayers.isEmpty())
        return;
    painter.save();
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
    if (m_watched.contains(key))
        return;
    m_watched.insert(key);
    QObject::connect(&layer, &QObject::destroyed, &m_watchContext, [this, key] {
        m_watched.remove(key);
        m_shadows.remove(key);
        m_filtered.remove(key);
    });
}

QImage CARenderer::filteredContents(const CALayer& layer)
{
    const QImage contents = layer.contents();
    if (layer.filters().isEmpty() || contents.isNull())
        return contents;
    forgetWhenDestroyed(layer);
    FilteredEntry& entry = m_filtered[&layer];
    if (entry.contentsKey == contents.cacheKey() && entry.revision == layer.filtersRevision())
        return entry.image;
    ++m_statistics.filteredContentsMade;
    CIImage image = ciImageFromQImage(contents);
    const QRectF extent = image.extent();
    for (const std::shared_ptr<CIFilter>& filter : layer.filters()) {
        if (!filter)
            continue;
        filter->setValue(QVariant::fromValue(image), kCIInputImageKey);
        image = filter->outputImage();
        // The filter keeps no pixels between renders.
        filter->setValue(QVariant(), kCIInputImageKey);
        if (image.isEmpty())
            break;
    }
    QImage result;
    if (!image.isEmpty())
        result = CIContext().createImage(image, extent);
    entry = FilteredEntry{contents.cacheKey(), layer.filtersRevision(), result};
    return entry.image;
}

const QImage& CARenderer::shadowImage(const CALayer& layer)
{
    const QImage contents = layer.contents();
    const QRectF unit = layer.contentsRect();
    const double scale = contents.width() * unit.width() / std::max(layer.bounds().width(), 1e-9);
    forgetWhenDestroyed(layer);
    ShadowEntry& entry = m_shadows[&layer];
    const QRgb color = layer.shadowColor().rgba();
    if (entry.contentsKey == contents.cacheKey() && entry.color == color && entry.radius == layer.shadowRadius()
        && entry.scale == scale && !entry.image.isNull())
        return entry.image;

    ++m_statistics.shadowsMade;
    // The radius is twice the blur's standard deviation; three box passes
    // of this width come close to that Gaussian.
    const double sigma = layer.shadowRadius() * scale / 2.0;
    const int box = int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0 - 0.5));
    const int margin = 3 * std::max(box, 0) + 1;
    const int width = contents.width() + 2 * margin;
    const int height = contents.height() + 2 * margin;
    std::vector<float> alpha(size_t(width) * size_t(height), 0.0f);
    const QImage source = contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* to = alpha.data() + size_t(y + margin) * size_t(width) + size_t(margin);
        for (int x = 0; x < source.width(); ++x)
            to[x] = float(qAlpha(row[x])) / 255.0f;
    }
    if (box > 0) {
        std::vector<float> scratch(alpha.size());
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurRows(alpha, scratch, width, height, box);
            boxBlurColumns(scratch, alpha, width, height, box);
        }
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor tint = layer.shadowColor();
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
            const float a = std::clamp(from[x], 0.0f, 1.0f) * tintAlpha;
            row[x] = qRgba(rounded(red * a), rounded(green * a), rounded(blue * a), rounded(a * 255.0f));
        }
    }
    entry = ShadowEntry{contents.cacheKey(), color, layer.shadowRadius(), scale, shadow, margin};
    return entry.image;
}

void CARenderer::drawShadow(QPainter& painter, const CALayer& layer, const QTransform& toDevice)
{
    if (layer.shadowOpacity() <= 0.0 || layer.contents().isNull() || layer.bounds().isEmpty()
        || !isUsableContentsRect(layer.contentsRect()))
        return;
    const QImage& shadow = shadowImage(layer);
    const ShadowEntry& entry = m_shadows[&layer];
    const double scale = entry.scale;
    const QRectF bounds = contentsTarget(layer.bounds(), layer.contentsRect()).translated(layer.shadowOffset());
    const double margin = entry.margin / scale;
    const QRectF target = bounds.adjusted(-margin, -margin, margin, margin);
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
}
