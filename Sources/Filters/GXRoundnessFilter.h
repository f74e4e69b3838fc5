#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Roundness" post effect: rounds the corners of the layer's shape. The
// coverage image is blurred in proportion to inputHeight, laid over opaque
// black and pushed through a steep tone ramp that turns the soft edge back
// into a hard one at a chosen level: convex corners come back rounded, thin
// parts may vanish, and the level moves the outline in or out. No texture.
//
// It is the one post effect that registers inputHeight (default 1), which the
// inspector does not show.
class GXRoundnessFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXRoundnessFilter");
    static inline const QString inputRoundnessKey = QStringLiteral("inputRoundness");
    static inline const QString inputOffsetKey = QStringLiteral("inputOffset");
    static inline const QString inputSharpnessKey = QStringLiteral("inputSharpness");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXRoundnessFilter();

    QStringList sortedKeys() const override;
    CIImage outputImage() override;

    // The blur radius (a standard deviation, in pixels) and the half-width of
    // the tone ramp for the given inputs.
    static double blurRadius(double height, double roundness);
    static double rampWidth(double sharpness, double radius);

private:
    std::shared_ptr<CIFilter> m_gaussianBlur;
};
