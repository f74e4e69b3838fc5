#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <memory>

// The outer glow of a layer: the content's coverage blurred, stretched
// outwards by the width and painted in the glow colour (or the tint colour).
// The result is the glow alone, confined to the input's extent; the canvas
// and the export lay it under the content themselves, so a caller that wants
// room around the shape hands in an image that already has that margin.
//
// The background image and the three composite-operation inputs are kept
// for the callers' sake but do not enter the result.
class GXGlowFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXGlowFilter");
    static inline const QString inputWidthKey = QStringLiteral("inputWidth");
    static inline const QString inputBlurKey = QStringLiteral("inputBlur");
    static inline const QString inputTintColorKey = QStringLiteral("inputTintColor");
    static inline const QString inputCompositeOperationKey = QStringLiteral("inputCompositeOperation");
    static inline const QString inputIsTintKey = QStringLiteral("inputIsTint");
    static inline const QString inputUseScreenModeKey = QStringLiteral("inputUseScreenMode");
    static inline const QString inputGlowCompositeOperationKey = QStringLiteral("inputGlowCompositeOperation");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXGlowFilter();

    CIImage outputImage() override;

private:
    std::shared_ptr<CIFilter> m_gaussianBlur;
};
