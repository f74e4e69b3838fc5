#pragma once

// The styled text layer of the SVG renderer comparison (bench/compare-rsvg.sh)
// and of its in-process benchmark: "Glyphex" in DejaVu Sans Bold, its
// outline stretched over the layer's rectangle, with a linear gradient fill,
// one stroke, a drop shadow, an outer glow and an inner shadow, set through
// the units' public setters as the inspectors set them.
//
// The sizes are given as the SVG side draws them, in output pixels at scale
// 1, and converted here into the units' own parameters:
//   - the stroke band reaches 3 d beyond the outline, d = (0.5 w + 1.7)^0.6
//     (GXStrokeFilter), so a reach r takes w = 2 ((r / 3)^(1 / 0.6) - 1.7);
//     a reach below the narrowest band (about 4.1 px) takes width 0;
//   - the drop shadow is blurred with a deviation of half its blur radius;
//   - the glow and the inner shadow are blurred with a deviation equal to
//     their blur radius;
//   - the glow's and the inner shadow's widths are their own parameter (the
//     blurred coverage divided by 1 - width / 100), the same on both sides.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace texteffects {

inline const QString kText = QStringLiteral("Glyphex");
inline const QString kFontName = QStringLiteral("DejaVuSans-Bold");
constexpr double kFontSize = 120.0;

// Sizes in output pixels; blurs as Gaussian deviations.
struct Sizes
{
    double stroke = 6.0;
    double shadowBlur = 10.0;
    double shadowDistance = 12.0;
    double glowBlur = 20.0;
    double glowWidth = 7.0;
    double innerShadowBlur = 8.0;
    double innerShadowWidth = 8.0;
};

// The colours; the gradient runs from the bottom (start) to the top (end).
inline const QColor kGradientStart(200, 20, 60);
inline const QColor kGradientEnd(255, 210, 60);
inline const QColor kStrokeColor(20, 30, 90);
inline const QColor kShadowColor(0, 0, 0, 204);
inline const QColor kGlowColor(255, 199, 0);
inline const QColor kInnerShadowColor(0, 0, 0, 204);

inline QFont font()
{
    return Core3ArchiveCoders::fontForPostScriptName(kFontName, kFontSize);
}

// The outline of the text at kFontSize pixels (an SVG's font size), y down
// from the baseline's start.
inline QPainterPath outline()
{
    QFont measured = font();
    measured.setPixelSize(int(kFontSize));
    QPainterPath path;
    path.addText(0, 0, measured, kText);
    return path;
}

// The outline's ink bounds: what the layer stretches over its rectangle.
inline QRectF inkBounds()
{
    return outline().boundingRect();
}

// The stroke unit's width whose band reaches `reach` pixels.
inline double strokeWidthForReach(double reach)
{
    return std::max(0.0, 2.0 * (std::pow(reach / 3.0, 1.0 / 0.6) - 1.7));
}

// The layer over `layerRect` (output pixels, y up), every effect on.
inline std::unique_ptr<GX3Layer> makeLayer(const QRectF& layerRect, const Sizes& sizes)
{
    GXFilterCatalog::registerAll();
    QVariantMap attributes = GX3Layer::defaultStringAttributesWithFontSize(kFontSize);
    attributes.insert(GXEnvironment::fontAttributeName, QVariant::fromValue(font()));
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(AttributedString(kText, attributes)));
    layer->setBoundsWithoutBinding(layerRect);

    // After the layout: the setters store the sizes divided by the layer's
    // effect factor, so that they show (and render) as given.
    GX3StyleUnit2D* style = layer->styleUnit2D();
    GX3GradientUnit* fill = style->gradientUnit();
    fill->setGradient(Gradient(kGradientStart, kGradientEnd));
    fill->setAngle(-90.0);
    fill->setType(GX3GradientUnit::Linear);
    style->setFillType(GX3StyleUnit2D::FillGradient);

    GX3StrokeUnit* stroke = style->strokeUnit();
    stroke->setStrokeList({GX3StrokeUnit::strokeWithColor(kStrokeColor, 1.0)});
    stroke->setWidthStroke(strokeWidthForReach(sizes.stroke), 0);
    stroke->setIsStroke(true);

    GX3ShadowUnit* shadow = style->shadowUnit();
    shadow->setColor(kShadowColor);
    shadow->setBlur(2.0 * sizes.shadowBlur);
    shadow->setOffset(sizes.shadowDistance);
    shadow->setAzimuth(0.5); // straight down
    shadow->setIsShadow(true);

    GX3GlowUnit* glow = style->glowUnit();
    glow->setColor(kGlowColor);
    glow->setBlur(sizes.glowBlur);
    glow->setWidth(sizes.glowWidth);
    style->setIsGlow(true);

    GX3InnerShadowUnit* inner = style->innerShadowUnit();
    inner->setColor(kInnerShadowColor);
    inner->setBlur(sizes.innerShadowBlur);
    inner->setWidth(sizes.innerShadowWidth);
    inner->setOffset(0.0);
    inner->setIsInnerShadow(true);
    return layer;
}

// The layer's export image over a clear picture of `pictureSize` pixels.
inline CIImage exportImage(GX3Layer& layer, const QSizeF& pictureSize)
{
    const CIImage clear =
        CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(QPointF(0, 0), pictureSize));
    return GX3LayerExport::exportImageWithRect(layer, QRectF(), 1.0, clear);
}

} // namespace texteffects
