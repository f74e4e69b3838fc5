/*
 * Places the layers of a document along a depth axis from 0 to 1 and draws the result as one
 * picture. describe() makes one range per group of visible layers, from the values stored in the
 * layers or from an even spacing. The ranges can be exchanged as dictionaries through segment()
 * and takeSegment(), written back with storeRanges() and drawn with previewImage(). The preview
 * needs a description made with pictures, because entries without an image are skipped.
 */
#include "Sources/Core3/Document/GX3DepthMapDescription.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXDepthMapFilter.h"
#include "Sources/Filters/GXDepthMapFilter.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const QString kDepthSegmentIsDot = QStringLiteral("isDot");
const QString kDepthSegmentFrom = QStringLiteral("fromValue");
const QString kDepthSegmentTo = QStringLiteral("toValue");

// Reads one number and limits it to 0 to 1, so 1.4 becomes 1. A missing, unreadable or non-finite
// entry returns false and leaves the target untouched.
bool depthSegmentNumber(const QVariantMap& segment, const QString& key, double* value)
{
    if (!segment.contains(key))
        return false;
    bool ok = false;
    const double number = segment.value(key).toDouble(&ok);
    // Tested before the clamp, which would let a NaN through.
    if (!ok || !std::isfinite(number))
        return false;
    *value = std::clamp(number, 0.0, 1.0);
    return true;
}

} // namespace

QVariantMap GX3DepthMapRange::segment() const
{
    QVariantMap segment{{kDepthSegmentIsDot, isDot}, {kDepthSegmentFrom, fromValue}};
    // A dot has a single position, so its end value is left out; takeSegment fills it in from the
    // start value.
    if (!isDot)
        segment.insert(kDepthSegmentTo, toValue);
    return segment;
}

void GX3DepthMapRange::takeSegment(const QVariantMap& segment)
{
    if (segment.contains(kDepthSegmentIsDot))
        isDot = segment.value(kDepthSegmentIsDot).toBool();
    // A value the segment lacks keeps what the range had before, so a partial segment changes only
    // its own entries.
    depthSegmentNumber(segment, kDepthSegmentFrom, &fromValue);
    if (!depthSegmentNumber(segment, kDepthSegmentTo, &toValue) && isDot)
        toValue = fromValue;
}

namespace GX3DepthMap {

double automaticHalfWidth(int layerCount)
{
    // Centres lie one step apart, so taking the gap off before halving leaves kRangeGap between
    // neighbouring ranges. Three layers give a step of 0.25; if the gap is larger than the step,
    // the width is 0.
    const double step = 1.0 / double(std::max(0, layerCount) + 1);
    return std::max(0.0, (step - kRangeGap) / 2.0);
}

GX3DepthMapDescription describe(GX3Document& document, bool pictures)
{
    GX3DepthMapDescription description;
    const QList<GX3Layer*> layers = document.layerPointers();
    const int count = int(layers.size());
    // The step counts hidden layers too, so showing or hiding one does not change the spacing:
    // with three layers the first two groups sit at 0.25 and 0.5.
    const double step = 1.0 / double(count + 1);
    const double half = automaticHalfWidth(count);
    // A negative value counts as not stored. One such layer, even a hidden one, switches the whole
    // document to automatic ranges.
    const bool stored = std::all_of(layers.cbegin(), layers.cend(), [](const GX3Layer* layer) {
        return layer->depthMapMin() >= 0 && layer->depthMapMax() >= 0;
    });
    const QRectF whole(QPointF(0, 0), document.size());
    if (pictures)
        description.diffuseImage = document.createLayersImage(layers, whole, 1.0);

    QList<GX3Layer*> visible;
    for (GX3Layer* layer : layers) {
        if (layer->isVisible())
            visible.append(layer);
    }
    const QList<QStringList> groups = document.groupSelectionsForReversedLayers(visible);
    for (int i = 0; i < groups.size(); ++i) {
        const double centre = double(i + 1) * step;
        GX3DepthMapRange range;
        bool previousDot = false;
        bool any = false;
        for (GX3Layer* layer : document.arrangedLayersWithIdentifiers(groups[i], true)) {
            GX3DepthMapEntry entry;
            entry.identifier = layer->identifier();
            if (pictures) {
                const GX3StyleUnit2D* style = layer->styleUnit2D();
                entry.drawingBounds = !layer->is3D() && style ? style->drawingBounds(layer->bounds()) : whole;
                // The mode belongs to the layer itself, so it is set to whole again right after
                // the export; otherwise later drawing would give the depth map.
                layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
                entry.image = GX3LayerExport::exportImageWithRect(*layer, whole, 1.0, CIImage());
                layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
                if (entry.image.isEmpty())
                    entry.image = image1x1();
            }
            range.drawingDesc.append(entry);
            any = true;
            // The range is overwritten for each layer, so the last layer of the group decides its
            // values.
            if (stored) {
                range.isDot = false;
                range.fromValue = layer->depthMapMin();
                // Once a layer without a depth map makes the range a dot, previousDot keeps it one
                // for the rest of the group.
                range.toValue = layer->depthMapMax();
            } else if (previousDot || !GX3LayerExport::hasDepthMap(*layer)) {
                range.isDot = true;
                range.fromValue = centre;
                range.toValue = centre;
            } else {
                range.isDot = false;
                range.fromValue = centre - half;
                range.toValue = centre + half;
            }
            previousDot = range.isDot;
        }
        // A group without layers still gets a range, which keeps the ranges in step with the
        // groups.
        if (!any) {
            range.isDot = false;
            range.fromValue = 0;
            range.toValue = 0;
        }
        description.ranges.append(range);
    }
    return description;
}

void storeRanges(GX3Document& document, const QList<GX3DepthMapRange>& ranges)
{
    for (const GX3DepthMapRange& range : ranges) {
        for (const GX3DepthMapEntry& entry : range.drawingDesc) {
            // A layer may have been removed since the description was made; its entry is skipped.
            GX3Layer* layer = document.layerWithIdentifier(entry.identifier);
            if (!layer)
                continue;
            layer->setDepthMapMin(float(range.fromValue));
            // A dot, or a layer without a depth map, is stored with its maximum equal to its
            // minimum.
            layer->setDepthMapMax(float(!range.isDot && GX3LayerExport::hasDepthMap(*layer) ? range.toValue : range.fromValue));
        }
    }
}

CIImage previewImage(const GX3DepthMapDescription& description, const QSizeF& documentSize)
{
    const QRectF whole(QPointF(0, 0), documentSize);
    if (whole.isEmpty())
        return CIImage();
    CIImage picture = CIImage::imageWithColor(CIColor(0, 0, 0, 1)).imageByCroppingToRect(whole);
    const CIContext context;
    // Drawn from the last range to the first, so the first one ends up on top.
    for (auto range = description.ranges.crbegin(); range != description.ranges.crend(); ++range) {
        const double from = range->fromValue;
        const double to = range->isDot ? range->fromValue : range->toValue;
        for (const GX3DepthMapEntry& entry : range->drawingDesc) {
            if (entry.image.isEmpty())
                continue;
            GXDepthMapFilter filter;
            filter.setValue(QVariant::fromValue(entry.image), kCIInputImageKey);
            // The depth is turned round: a range from 0.2 to 0.4 is drawn with values from 0.6 to
            // 0.8, so a smaller depth is given the higher values.
            filter.setValue(1.0 - to, GXDepthMapFilter::inputMinValueKey);
            filter.setValue(1.0 - from, GXDepthMapFilter::inputMaxValueKey);
            const CIImage mapped = filter.outputImage();
            // An infinite extent has no pixel size to render, so such a result is skipped like an
            // empty one.
            if (mapped.isEmpty() || mapped.extent().isEmpty() || CIImage::isInfinite(mapped.extent()))
                continue;
            // Each layer's depth is flattened into pixels before it is laid
            // over the rest.
            const QRectF extent = mapped.extent();
            const QImage pixels = context.createImage(mapped, extent);
            if (pixels.isNull())
                continue;
            const CIImage flat = CIImage::imageWithQImage(pixels).imageByApplyingTransform(
                QTransform::fromTranslate(extent.x() + entry.drawingBounds.x(), extent.y() + entry.drawingBounds.y()));
            picture = flat.imageByCompositingOverImage(picture);
        }
    }
    return picture.imageByCroppingToRect(whole);
}

} // namespace GX3DepthMap
