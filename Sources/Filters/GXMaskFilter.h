#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Mask" post effect: multiplies the coverage image by a texture. The
// texture is brought to the sRGB tone scale, softened by a blur that wraps
// around its edges (so it still tiles without seams), placed over the image,
// optionally inverted and pushed through a brightness offset and a contrast
// ramp: where it ends dark the shape is cut away, where white it stays.
// Unlike the other post effects it needs no extra room around the image.
class GXMaskFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXMaskFilter");
    static inline const QString inputBlurKey = QStringLiteral("inputBlur");
    static inline const QString inputLevelKey = QStringLiteral("inputLevel");
    static inline const QString inputContrastKey = QStringLiteral("inputContrast");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXMaskFilter();

    QStringList sortedKeys() const override;
    CIImage outputImage() override;

    // The kernel that replaces a sample's colour by its sRGB encoding,
    // keeping alpha: textures are read into linear light, but the mask works
    // on the tones as the picture shows them. Built once per process.
    static CIKernel gammaKernel();

private:
    std::shared_ptr<CIFilter> m_affineTile;
    std::shared_ptr<CIFilter> m_gaussianBlur;
    std::shared_ptr<CIFilter> m_multiply;
    std::shared_ptr<CIFilter> m_colorInvert;
};
