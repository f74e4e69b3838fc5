#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

// Turns the hue, saturation and brightness of a layer image, optionally
// reducing it to one colour first (colourise), as the layer export does for
// a colourised layer. "inputHSBVector" (X, Y, Z, W): X the hue turn in
// turns (times 6.28 radians), Y the saturation factor, Z the brightness
// offset, W > 0 to colourise first. "inputRectangle" is kept, not used.
// Only the engine's own filters do the work, made anew on every call.
class GXColorHSBAdjustFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXColorHSBAdjustFilter");
    static inline const QString inputHSBVectorKey = QStringLiteral("inputHSBVector");
    static inline const QString inputRectangleKey = QStringLiteral("inputRectangle");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXColorHSBAdjustFilter();

    // (0, 1, 0, 0) and the zero rectangle: the image passes unchanged.
    void setDefaults() override;

    CIImage outputImage() override;
};
