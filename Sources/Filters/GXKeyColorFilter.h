#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

// Recolours a texture by a colour-shift vector (hue in turns, saturation,
// brightness), as the texture unit of a 2D style asks for it: each pixel's
// colour, as the picture shows it, is moved by the three amounts, hue round
// the circle, saturation and brightness kept within 0..1. The vector
// (0, 0, 0) leaves the texture exactly as it is.
class GXKeyColorFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXKeyColorFilter");
    static inline const QString inputColorVectorKey = QStringLiteral("inputColorVector");

    // The kernel file of the filter and the index of its kernel.
    static inline const QString kernelFile = QStringLiteral("KeyColorFilter");
    static constexpr int kernelIndex = 0;

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXKeyColorFilter();

    CIImage outputImage() override;

    // The colour-shift kernel (sampler, vector), built once per process.
    static CIKernel keyColorKernel();
};
