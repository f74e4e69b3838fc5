#include "Sources/Filters/GXShadingFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIKernelContext.h"
#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <algorithm>
#include <cmath>

namespace {

// The composition kernel is a short source of the filter's own, not part of
// the "Shading" archive: it lives in the loader under a name of its own.
const QString composeKernelFile = QStringLiteral("GXShadingFilterCompose");

using GXFilterArguments::toFloat;

inline float shadingGrey(CIFloat4 p)
{
    return 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
}

inline float clampUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Central differences of the grey level at (x, y).
inline void gradient(const CISamplerView& s, int x, int y, float& gx, float& gy)
{
    gx = 0.5f * (shadingGrey(s.pixel(x + 1, y)) - shadingGrey(s.pixel(x - 1, y)));
    gy = 0.5f * (shadingGrey(s.pixel(x, y + 1)) - shadingGrey(s.pixel(x, y - 1)));
}

// The normal map: colour (0.5 + 0.5 nx, 0.5 + 0.5 ny, nz) of the unit
// normal (-s gx, -s gy, 1) / |...|, premultiplied by the shape's coverage.
// The height field is zero outside the shape and rises steeply inside its
// edge, so coverage is taken from the first sixteenth of the height.
void normalPixels(const CIKernelContext& c)
{
    const CISamplerView& height = c.sampler(0);
    const CISamplerView& relief = c.sampler(1);
    const float scale = std::isfinite(c.number(0)) ? c.number(0) : 0.0f;
    const float reliefWeight = clampUnit(c.number(1));
    const QRect d = c.destination();
    for (int row = 0; row < d.height(); ++row) {
        const int y = d.y() + row;
        CIFloat4* out = c.outputRow(row);
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            const float coverage = clampUnit(16.0f * shadingGrey(height.pixel(x, y)));
            if (!(coverage > 0.0f)) {
                out[i] = ciSplat(0.0f);
                continue;
            }
            float gx, gy;
            gradient(height, x, y, gx, gy);
            if (reliefWeight > 0.0f) {
                float rx, ry;
                gradient(relief, x, y, rx, ry);
                gx += reliefWeight * rx;
                gy += reliefWeight * ry;
            }
            const float nx = -scale * gx, ny = -scale * gy;
            const float inv = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
            out[i] = CIFloat4{0.5f + 0.5f * nx * inv, 0.5f + 0.5f * ny * inv, inv, 1.0f} * coverage;
        }
    }
}

// Each normal, turned by the angle, names the point of the ball that faces
// the same way: seen from the front, the point at (nx, ny) times the ball's
// radius from its centre. The ball is the disc of the picture's width at the
// origin, kept a pixel inside its rim where the picture's own edge is soft.
void shaderPixels(const CIKernelContext& c)
{
    const CISamplerView& normals = c.sampler(0);
    const CISamplerView& ball = c.sampler(1);
    // The scale argument is not needed here: the normal map carries it.
    const float angle = std::isfinite(c.number(1)) ? c.number(1) : 0.0f;
    const float width = std::isfinite(c.number(2)) ? std::max(c.number(2), 0.0f) : 0.0f;
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    const float centre = 0.5f * width;
    const float radius = std::max(0.0f, centre - 1.0f);
    const QRect d = c.destination();
    for (int row = 0; row < d.height(); ++row) {
        const int y = d.y() + row;
        CIFloat4* out = c.outputRow(row);
        for (int i = 0; i < d.width(); ++i) {
            const CIFloat4 n = normals.pixel(d.x() + i, y);
            const float a = n[3];
            if (!(a > 0.0f)) {
                out[i] = ciSplat(0.0f);
                continue;
            }
            float nx = 2.0f * n[0] / a - 1.0f, ny = 2.0f * n[1] / a - 1.0f;
            const float nz = n[2] / a;
            // Softened normals are averages, shorter than one.
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length > 0.0f) {
                nx /= length;
                ny /= length;
            }
            const float rx = nx * cosA - ny * sinA, ry = nx * sinA + ny * cosA;
            out[i] = ball.sample(centre + rx * radius, centre + ry * radius) * clampUnit(a);
        }
    }
}

CIKernel makeShadingNormalsKernel()
{
    return CIKernel(QStringLiteral("normals"), &normalPixels);
}

CIKernel makeShaderKernel()
{
    return CIKernel(QStringLiteral("shader"), &shaderPixels);
}

CIKernel makeComposeKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("composeWithMask"),
                                                  [](const CIColorKernelSpan& s, int i) {
                                                      // The colour without its own alpha, under the other's.
                                                      const CIFloat4 c = ciUnpremultiply(s.in[0][i]);
                                                      return ciPremultiply(CIFloat4{c[0], c[1], c[2], s.in[1][i][3]});
                                                  });
}

CIKernel shadingDeclared(const QString& file, int index, GXKernelLoader::Factory factory)
{
    GXKernelLoader::registerKernel(file, index, factory);
    return GXKernelLoader::kernel(file, index);
}

using GXFilterArguments::imageVariant;

} // namespace

const GXFilter::ClassDescription& GXShadingFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        className,
        {kCICategoryCompositeOperation},
        {
            A::unlisted(kCIInputImageKey),
            A::unlisted(inputImageMaskKey),
            A::scalar(kCIInputScaleKey, 0, 100, 5, 0),
            A::unlisted(kCIInputShadingImageKey),
            A::unlisted(useReliefImageKey),
            A::unlisted(inputReliefImageKey),
            A::unlisted(kCIInputAngleKey),
            A::unlisted(inputDrawHightMapKey),
        },
    };
    return described;
}

GXShadingFilter::GXShadingFilter()
    : CIFilter(className, description().inputKeys())
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    // The archive's kernels are built once per process, on the first filter
    // made; the composition on the first output.
    normalsKernel();
    shaderKernel();
}

double GXShadingFilter::blurSigma(double scale)
{
    return std::min(scale / 20.0, 5.0);
}

QRectF GXShadingFilter::regionOfInset1(int, const QRectF& destination, const QVariant&) const
{
    return destination.adjusted(-1, -1, 1, 1);
}

QRectF GXShadingFilter::regionOfShader(int sampler, const QRectF& destination, const QVariant& userInfo) const
{
    if (sampler == 1)
        return userInfo.toRectF();
    return destination;
}

CIKernel GXShadingFilter::normalsKernel()
{
    return shadingDeclared(kernelFile, normalsKernelIndex, &makeShadingNormalsKernel);
}

CIKernel GXShadingFilter::shaderKernel()
{
    return shadingDeclared(kernelFile, shaderKernelIndex, &makeShaderKernel);
}

CIKernel GXShadingFilter::composeKernel()
{
    return shadingDeclared(composeKernelFile, 0, &makeComposeKernel);
}

CIImage GXShadingFilter::outputImage()
{
    const CIImage heightField = imageValue(kCIInputImageKey);
    const CIImage shading = imageValue(kCIInputShadingImageKey);
    const QRectF shadingExtent = shading.extent();
    const QRectF heightExtent = heightField.extent();
    const CISampler s0(heightField);
    const CISampler relief(imageValue(inputReliefImageKey));
    const float scale = toFloat(numberValue(kCIInputScaleKey));

    const CIImage normals = apply(
        normalsKernel(),
        {QVariant::fromValue(s0), QVariant(scale), QVariant(toFloat(numberValue(useReliefImageKey))),
         QVariant::fromValue(relief)},
        relief.definition(),
        [this](int sampler, const QRectF& destination) { return regionOfInset1(sampler, destination, {}); });

    // Softened normals under the sharp coverage of the unsoftened ones, so
    // the blur does not carry the shading past the shape's edge.
    const CIImage softened = normals.imageByApplyingFilter(
        QStringLiteral("CIGaussianBlur"), {{kCIInputRadiusKey, QVariant(toFloat(blurSigma(scale)))}});
    const CIImage composed = apply(composeKernel(), {imageVariant(softened), imageVariant(normals)}, heightExtent);

    return apply(shaderKernel(),
                 {imageVariant(composed), imageVariant(shading), QVariant(scale),
                  QVariant(toFloat(numberValue(kCIInputAngleKey))), QVariant(toFloat(shadingExtent.width()))},
                 s0.definition(), [this, shadingExtent](int sampler, const QRectF& destination) {
                     return regionOfShader(sampler, destination, shadingExtent);
                 });
}
