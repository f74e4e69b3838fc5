#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Outer Defects" post effect (registered display name "Outer Distress"):
// scatters texture-shaped specks just outside the outline. The shape is grown
// by a blur and a near-hard threshold, blurred again into a halo, multiplied
// by the placed texture (softened once before placement), and the product,
// cut by density and contrast, lightens the incoming image.
class GXOuterDefectsFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXOuterDefectsFilter");
    static inline const QString inputRadiusKey = QStringLiteral("inputRadius");
    static inline const QString inputSpreadKey = QStringLiteral("inputSpread");
    static inline const QString inputDetailsKey = QStringLiteral("inputDetails");
    static inline const QString inputContrastKey = QStringLiteral("inputContrast");
    static inline const QString inputDensityKey = QStringLiteral("inputDensity");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXOuterDefectsFilter();

    QStringList sortedKeys() const override;
    CIImage outputImage() override;

    // `image` blurred by height x amount / 1000, cut to the extent of
    // "inputImage" (whatever image is blurred) and laid over opaque black.
    CIImage blur(const CIImage& image, double height, double amount);

private:
    std::shared_ptr<CIFilter> m_affineTile;
    std::shared_ptr<CIFilter> m_gaussianBlur;
    std::shared_ptr<CIFilter> m_colorInvert;
};
