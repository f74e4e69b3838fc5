#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>
#include <optional>

class GXDistortionFilter;

// The "Side Displacement" post effect: moves the outline of the shape along
// its edges. The shape's rim, blurred a little, is lit as a relief by a fixed
// shading picture (a lit ball whose light the user turns with "inputAngle"),
// softened, multiplied by the user texture tiled over the image, and the
// result drives a displacement filter of its own (a GXDistortionFilter in
// fixed-tile mode, which takes that picture where it lies).
//
// The texture is always tiled: "inputPlacement" is registered for the
// inspector but never read, and "inputInvert" inverts the displacement
// picture inside the displacement filter rather than the texture.
class GXSideDistortionFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXSideDistortionFilter");
    static inline const QString inputAngleKey = QStringLiteral("inputAngle");
    static inline const QString inputRadiusKey = QStringLiteral("inputRadius");
    static inline const QString inputSpreadKey = QStringLiteral("inputSpread");
    static inline const QString inputAmountKey = QStringLiteral("inputAmount");
    static inline const QString inputDetailsKey = QStringLiteral("inputDetails");
    // The bundle's shading picture; only its square (0, 0, 512, 512) is used.
    static inline const QString shadingPictureName = QStringLiteral("side_dist_shader");
    static constexpr double shadingSquare = 512.0;

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXSideDistortionFilter();
    ~GXSideDistortionFilter() override;

    QStringList sortedKeys() const override;
    CIImage outputImage() override;

    // The shading picture, read on first use and kept by the instance; empty
    // (and read again next time) when the bundle lacks it.
    CIImage gradientImage();

    // The numbers the recipe derives from the line height h (pixels).
    // Blur of the rim before it is lit: radius x h / 4.
    static double rimBlurRadius(double height, double radius);
    // Depth of the lit relief: (2.23 h)^2 / 1000.
    static double reliefScale(double height);
    // Softening of the lit relief: h x spread, at least 0.2.
    static double softeningRadius(double height, double spread);

private:
    std::shared_ptr<CIFilter> m_gaussianBlur;
    std::shared_ptr<CIFilter> m_shadedMaterial;
    std::shared_ptr<CIFilter> m_affineTile;
    std::shared_ptr<CIFilter> m_multiplyBlend;
    std::shared_ptr<GXDistortionFilter> m_displacement;
    std::optional<CIImage> m_gradientImage;
    bool m_reportedMissingPicture = false;
    bool m_reportedNoScale = false;
};
