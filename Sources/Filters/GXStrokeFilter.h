#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <memory>

// One stroke of a 2D style: a band of colour around the content's outline,
// made from the shape and a blurred copy of it. The band reaches 3 d beyond
// the outline, d = (0.5 * width + 1.7)^0.6, so it widens more slowly than
// the width and never vanishes (width 0 still gives d of about 1.375). The
// result covers the shape too (the fill goes over it) and is defined over
// the input's extent only: a caller that wants the band outside the shape
// hands in an image with room around it.
class GXStrokeFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXStrokeFilter");
    static inline const QString inputWidthKey = QStringLiteral("inputWidth");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXStrokeFilter();

    CIImage outputImage() override;

    // d for a width, computed in double precision and kept in single.
    static float bandFactor(double width);
    // The blur radius for d: 1.5 d in single precision.
    static float blurRadius(float bandFactor);
    // How far beyond the content's edge the ring of `width` shows, in
    // pixels: its band ends where the blurred coverage falls to the edge
    // level, two deviations out, and softens over one pixel more.
    static double ringReach(double width);

private:
    std::shared_ptr<CIFilter> m_gaussianBlur;
};
