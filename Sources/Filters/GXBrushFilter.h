#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Brush" post effect: a brushed, lit relief. The user texture is not
// tiled over the shape: adjusted in brightness and contrast and turned, it is
// the shading picture that lights a height field grown from the shape, and
// the shape is multiplied by that lighting. Draw and effects scales play no
// part.
class GXBrushFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXBrushFilter");
    static inline const QString inputDensityKey = QStringLiteral("inputDensity");
    static inline const QString inputBrightnessKey = QStringLiteral("inputBrightness");
    static inline const QString inputContrastKey = QStringLiteral("inputContrast");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXBrushFilter();

    CIImage outputImage() override;

    // Radius of the height field (h x density, in single precision) and the
    // depth of the lit relief (h x 0.1241).
    static double heightFieldRadius(double height, double density);
    static double reliefScale(double height);

private:
    std::shared_ptr<CIFilter> m_colorControls;
    std::shared_ptr<CIFilter> m_heightField;
    std::shared_ptr<CIFilter> m_shadedMaterial;
    std::shared_ptr<CIFilter> m_multiplyCompositing;
    std::shared_ptr<CIFilter> m_colorInvert;
};
