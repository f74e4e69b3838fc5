/*
 * Builds the per-pixel kernels for glow, inner shadow and stroke, and holds the arithmetic behind
 * them. An accessor passes its factory to declared(), which registers it under a file and index
 * and returns the loader's kernel. The invert kernel is a general one because it samples at a
 * shifted position; the others are colour kernels that work on the pixel in place. clampMask(),
 * invertShift() and strokeMask() hold the formulas, so kernels and direct callers get the same
 * numbers.
 */
#include "Sources/Filters/GXOutlineKernels.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIKernelContext.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <algorithm>
#include <cmath>

namespace GXOutlineKernels {

namespace {

float outlineClamp01(float v)
{
    // NaN counts as nothing.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The slope of the blurred coverage of a straight edge at the band's outer
// edge, per pixel, times the blur's deviation: phi(2) = the standard normal
// density two deviations out.
constexpr float edgeDensity = 0.0539909665f;

// In these colour kernels s.in holds the images and s.values the numbers and colours, each counted
// from 0 in argument order; a number sits in component 0.
CIKernel makeClampKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("clampFilter"), [](const CIColorKernelSpan& s, int i) {
        return ciSplat(clampMask(s.in[0][i][3], s.values[0][0]));
    });
}

void invertPixels(const CIKernelContext& c)
{
    const QPointF shift = invertShift(c.number(0), c.number(1));
    const float dx = float(shift.x()), dy = float(shift.y());
    const CISamplerView& shape = c.sampler(0);
    const QRect d = c.destination();
    for (int row = 0; row < d.height(); ++row) {
        CIFloat4* out = c.outputRow(row);
        // Sampling is at pixel centres, hence the 0.5, and the shift is subtracted: with offset 10
        // and azimuth 0, the pixel at x = 20 reads the shape at 10.5.
        const float y = float(d.y() + row) + 0.5f - dy;
        for (int i = 0; i < d.width(); ++i) {
            const float x = float(d.x() + i) + 0.5f - dx;
            out[i] = ciSplat(1.0f - outlineClamp01(shape.sample(x, y)[3]));
        }
    }
}

CIKernel makeInvertKernel()
{
    return CIKernel(QStringLiteral("invertFilter"), &invertPixels);
}

CIKernel makeMaskKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("maskFilter"), [](const CIColorKernelSpan& s, int i) {
        return s.values[0] * (outlineClamp01(s.in[0][i][3]) * outlineClamp01(s.in[1][i][3]));
    });
}

CIKernel makeColorizeKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("colorizeFilter"),
                                                  [](const CIColorKernelSpan& s, int i) {
                                                      // A switch, not a blend: 0.5 itself still picks the
                                                      // first colour.
                                                      const CIFloat4 colour =
                                                          s.values[2][0] > 0.5f ? s.values[1] : s.values[0];
                                                      return colour * outlineClamp01(s.in[0][i][3]);
                                                  });
}

CIKernel makeStrokeKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("strokeFilter"), [](const CIColorKernelSpan& s, int i) {
        return s.values[1] * strokeMask(s.in[0][i][3], s.in[1][i][3], s.values[0][0]);
    });
}

// File and index together form the key: the colorize and stroke kernels both use index 0, in
// different files.
CIKernel declared(const QString& file, int index, GXKernelLoader::Factory factory)
{
    GXKernelLoader::registerKernel(file, index, factory);
    return GXKernelLoader::kernel(file, index);
}

} // namespace

float clampMask(float coverage, float widthFraction)
{
    float keep = 1.0f - widthFraction;
    // Written as a negation so that a NaN width also takes the floor, which keeps the divisor
    // above zero. With a width fraction of 0.5, coverage 0.3 becomes 0.6, and 0.5 or more becomes
    // 1.
    if (!(keep >= 1.0f / 256.0f))
        keep = 1.0f / 256.0f;
    return outlineClamp01(outlineClamp01(coverage) / keep);
}

QPointF invertShift(float offset, float azimuth)
{
    if (!std::isfinite(offset) || !std::isfinite(azimuth))
        return QPointF();
    return QPointF(offset * std::cos(azimuth), offset * std::sin(azimuth));
}

QRectF invertRegion(const QRectF& destination, float offset, float azimuth)
{
    // Opposite to the visible shift: offset 10 at azimuth 0 makes a destination spanning x 100 to
    // 200 read 90 to 190. It has to agree with the shift in invertPixels(), or the kernel would
    // sample outside its region.
    return destination.translated(-invertShift(offset, azimuth));
}

float strokeMask(float coverage, float blurredCoverage, float d)
{
    // One pixel of soft edge: the blurred coverage of a straight edge falls
    // by edgeDensity / (1.5 d) per pixel there. For tiny (or unreal) d the
    // ramp is kept steep enough that no blurred coverage means no band.
    constexpr float steepest = 0.5f / strokeEdgeLevel;
    // The reciprocal of the fall per pixel: d = 2 gives about 55.6, so blurred coverage 0.009
    // above the edge level yields a full band and 0.009 below it none.
    const float perCoverage = 1.5f * d / edgeDensity;
    // The minimum takes over for d below about 0.79, and for NaN, where the comparison is false.
    const float ramp = perCoverage > steepest ? perCoverage : steepest;
    const float band = outlineClamp01(0.5f + (outlineClamp01(blurredCoverage) - strokeEdgeLevel) * ramp);
    // Taking the larger keeps thin details painted where the blur has spread their coverage below
    // the edge level.
    return std::max(outlineClamp01(coverage), band);
}

CIKernel clampKernel()
{
    return declared(expandFile, clampIndex, &makeClampKernel);
}

CIKernel invertKernel()
{
    return declared(expandFile, invertIndex, &makeInvertKernel);
}

CIKernel maskKernel()
{
    return declared(expandFile, maskIndex, &makeMaskKernel);
}

CIKernel colorizeKernel()
{
    return declared(colorizeFile, colorizeIndex, &makeColorizeKernel);
}

CIKernel strokeKernel()
{
    return declared(strokeFile, strokeIndex, &makeStrokeKernel);
}

} // namespace GXOutlineKernels
