#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

// Turns the red channel of an image into a grey level between a minimum and
// a maximum (min + red (max - min), on the unpremultiplied colour, alpha
// kept), as the layer export draws a layer in depth-map mode and the
// depth-map export previews it.
class GXDepthMapFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXDepthMapFilter");
    static inline const QString inputMinValueKey = QStringLiteral("inputMinValue");
    static inline const QString inputMaxValueKey = QStringLiteral("inputMaxValue");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXDepthMapFilter();

    CIImage outputImage() override;

    // The depth kernel (sampler, min, max), built once per process.
    static CIKernel finalKernel();
};
