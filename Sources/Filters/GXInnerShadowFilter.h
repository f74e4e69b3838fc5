#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <memory>

// The inner shadow of a layer: the outside of the shape moved by the offset
// along the azimuth, optionally blurred, stretched by the width and painted
// in the shadow colour wherever it falls on the shape. The result is the
// shadow alone over the input's extent; the callers composite it.
//
// "inputAzimuth" is in radians as the callers compute it and is used as it
// is, whatever its range; "inputBackgroundImage" is kept but not used.
class GXInnerShadowFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXInnerShadowFilter");
    static inline const QString inputWidthKey = QStringLiteral("inputWidth");
    static inline const QString inputBlurKey = QStringLiteral("inputBlur");
    static inline const QString inputOffsetKey = QStringLiteral("inputOffset");
    static inline const QString inputAzimuthKey = QStringLiteral("inputAzimuth");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXInnerShadowFilter();

    CIImage outputImage() override;

private:
    std::shared_ptr<CIFilter> m_gaussianBlur;
};
