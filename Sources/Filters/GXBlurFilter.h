#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Blur" post effect: blurs the coverage image by varying amounts. A
// texture placed over the image is the mask of a masked variable blur: the
// shape is blurred most where the texture is white and stays sharp where it
// is black. The result lies over opaque black, cut to the image's extent.
class GXBlurFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXBlurFilter");
    static inline const QString inputAmountKey = QStringLiteral("inputAmount");
    static inline const QString inputDetailsKey = QStringLiteral("inputDetails");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXBlurFilter();

    QStringList sortedKeys() const override;
    CIImage outputImage() override;

private:
    std::shared_ptr<CIFilter> m_affineTile;
    std::shared_ptr<CIFilter> m_gaussianBlur;
    std::shared_ptr<CIFilter> m_colorInvert;
    std::shared_ptr<CIFilter> m_maskedVariableBlur;
};
