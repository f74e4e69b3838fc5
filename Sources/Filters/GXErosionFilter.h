#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Erosion" post effect: eats into the shape along the dark areas of a
// texture. The placed texture, lightened by a blurred and brightened (or
// darkened) copy of the shape, is multiplied into the shape, blurred by
// "inputSimplicity" and cut at one half. With "inputInner" off the blurred
// shape is bright inside, so the interior survives and the texture eats the
// band along the edge; on, it is inverted, so the band survives and the
// texture eats the interior.
class GXErosionFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXErosionFilter");
    static inline const QString inputAmountKey = QStringLiteral("inputAmount");
    static inline const QString inputSpreadKey = QStringLiteral("inputSpread");
    static inline const QString inputSimplicityKey = QStringLiteral("inputSimplicity");
    static inline const QString inputInnerKey = QStringLiteral("inputInner");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXErosionFilter();

    CIImage outputImage() override;

    // `image` blurred by inputHeight x r / 1000, cut to its own extent and
    // laid over opaque black.
    CIImage blurImage(const CIImage& image, double r);

private:
    std::shared_ptr<CIFilter> m_affineTile;
    std::shared_ptr<CIFilter> m_colorControls;
    std::shared_ptr<CIFilter> m_gaussianBlur;
    std::shared_ptr<CIFilter> m_multiplyBlend;
    std::shared_ptr<CIFilter> m_colorInvert;
    std::shared_ptr<CIFilter> m_screenBlend;
};
