#pragma once

#include "Platform/CoreImage/CIImage.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

class GX3Document;

// What the depth-map export dialog shows of a design: one depth range per
// group of visible layers, the topmost group first, each with the depth
// pictures of its layers, and the design composed as the picture seen.
struct GX3DepthMapEntry
{
    CIImage image;         // the layer's depth picture, or a neutral 1 x 1 picture
    QRectF drawingBounds;  // where the picture lies in the design
    QString identifier;    // the layer's
};

struct GX3DepthMapRange
{
    QList<GX3DepthMapEntry> drawingDesc; // the group's layers, top to bottom
    bool isDot = false;                  // a single value: fromValue
    double fromValue = 0;
    double toValue = 0;                  // unused for a dot

    // As the range slider holds it: "isDot", "fromValue" and, for a range,
    // "toValue".
    QVariantMap segment() const;
    // The values of a slider segment; keys that are missing or not numbers
    // leave the values as they were.
    void takeSegment(const QVariantMap& segment);
};

struct GX3DepthMapDescription
{
    QList<GX3DepthMapRange> ranges;
    CIImage diffuseImage;
};

namespace GX3DepthMap {

// The gap left between neighbouring automatic ranges.
inline constexpr double kRangeGap = 0.03125;

// The half-width of the automatic ranges of a design of `layerCount`
// layers: (1 / (layerCount + 1) - gap) / 2, held at 0 from the count on where
// it would run below, so that ranges become single values instead of
// running downwards.
double automaticHalfWidth(int layerCount);

// The description of the design. The layers' stored ranges are used only
// when every layer has both ends stored; else every range is automatic: the
// group i from the top centred at (i + 1) / (layerCount + 1), a layer
// without a depth map (and every layer below it in its group) a dot there.
// With `pictures` false the depth pictures and the composed design are left
// out.
GX3DepthMapDescription describe(GX3Document& document, bool pictures = true);

// Writes the ranges back into the layers they name, so that the next export
// starts from them: the lower end as depthMapMin, the upper one as
// depthMapMax for a range of a layer with a depth map, else the lower end
// again.
void storeRanges(GX3Document& document, const QList<GX3DepthMapRange>& ranges);

// The 2D preview: black over the design's rectangle, then each group's
// depth pictures, the bottom group first, mapped into their range flipped
// (the top group, with the smallest values, brightest), each flattened
// into pixels before it is laid over the rest.
CIImage previewImage(const GX3DepthMapDescription& description, const QSizeF& documentSize);

} // namespace GX3DepthMap
