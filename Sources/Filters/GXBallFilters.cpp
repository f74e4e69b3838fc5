#include "Sources/Filters/GXBallFilters.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using F4 = CIFloat4;

// The disc: coverage of each pixel by the circle, from the distance of its
// centre to the rim, so the edge is smooth over one pixel.
CIKernel makeCircleKernel()
{
    return CIColorKernel(QStringLiteral("circleCreator"), [](const CIColorKernelSpan& s) {
        const float size = s.values[0][0];
        const F4 color = s.values[1];
        const float r = size * 0.5f;
        const float py = float(s.y) + 0.5f - r;
        for (int i = 0; i < s.count; ++i) {
            const float px = float(s.x + i) + 0.5f - r;
            const float coverage = std::clamp(r - std::sqrt(px * px + py * py) + 0.5f, 0.0f, 1.0f);
            s.out[i] = F4{color[0] * coverage, color[1] * coverage, color[2] * coverage, color[3] * coverage};
        }
    });
}

// The sphere: Blinn's highlight for a viewer in front, fading at the rim.
CIKernel makeSphereKernel()
{
    return CIColorKernel(QStringLiteral("specularBall"), [](const CIColorKernelSpan& s) {
        const float size = s.values[0][0];
        const F4 light = s.values[1];
        const float azimuth = s.values[2][0];
        const float elevation = s.values[3][0];
        const float shine = std::max(s.values[4][0], 0.0f);
        const float spot = s.values[5][0];
        const float border = std::max(s.values[6][0], 1e-3f);
        const float r = size * 0.5f;
        // Towards the light, and halfway between it and the viewer.
        const float lx = std::cos(elevation) * std::cos(azimuth);
        const float ly = std::cos(elevation) * std::sin(azimuth);
        const float lz = std::sin(elevation);
        float hx = lx, hy = ly, hz = lz + 1.0f;
        const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
        if (hl > 0.0f) {
            hx /= hl;
            hy /= hl;
            hz /= hl;
        }
        const float uy = r > 0.0f ? (float(s.y) + 0.5f - r) / r : 2.0f;
        for (int i = 0; i < s.count; ++i) {
            const F4 in = s.in[0][i];
            const float ux = r > 0.0f ? (float(s.x + i) + 0.5f - r) / r : 2.0f;
            const float d2 = ux * ux + uy * uy;
            if (!(in[3] > 0.0f) || d2 >= 1.0f || !std::isfinite(d2)) {
                s.out[i] = in;
                continue;
            }
            const float nz = std::sqrt(1.0f - d2);
            const float facing = std::max(ux * hx + uy * hy + nz * hz, 0.0f);
            const float edge = std::clamp(nz * 4.0f / border, 0.0f, 1.0f);
            // A spot of 1 lights the brightest point to a little under
            // full strength, so that several lights still add up visibly.
            const float amount = std::pow(facing, shine) * spot * 0.4f * edge * in[3];
            F4 out = in;
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(in[3], in[c] + light[c] * amount);
            s.out[i] = out;
        }
    });
}

const QVariant white = QVariant::fromValue(CIColor(1, 1, 1, 1));

QList<GXFilter::InputAttributes> lightInputs()
{
    using A = GXFilter::InputAttributes;
    return {A::scalar(GXSpecularFilterNew::azimuthKey, 0, 1, 0.2, 0),
            A::scalar(GXSpecularFilterNew::elevationKey, 1, 2.25, 0.2, 0),
            A::scalar(GXSpecularFilterNew::specShineKey, 10, 1000, 100, 0),
            A::scalar(GXSpecularFilterNew::spotKey, 0, 10, 0.5, 0),
            A::scalar(GXSpecularFilterNew::borderKey, 0.1, 3, 1, 0)};
}

QStringList ballCategories()
{
    // The engine names no constant for the interlaced category; its name is the platform's.
    return {kCICategoryColorAdjustment, kCICategoryStillImage, QStringLiteral("CICategoryInterlaced"),
            kCICategoryNonSquarePixels};
}

} // namespace

// ---- The disc ------------------------------------------------------------------

const GXFilter::ClassDescription& GXCircleCreatorFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        QStringLiteral("Circle Creator Filter"),
        ballCategories(),
        {A::scalar(sizeKey, 0, 1024, 256, 0), A::untyped(colorKey, white)},
        0.0,
    };
    return described;
}

GXCircleCreatorFilter::GXCircleCreatorFilter() : CIFilter(className, description().inputKeys())
{
    GXFilterCatalog::registerAll();
    static const bool declared = GXKernelLoader::registerKernel(kernelFile, 0, &makeCircleKernel);
    Q_UNUSED(declared);
}

CIImage GXCircleCreatorFilter::outputImage()
{
    const CIKernel kernel = GXKernelLoader::kernel(kernelFile, 0);
    const double size = numberValue(sizeKey);
    if (!kernel.isValid() || !(size > 0) || !std::isfinite(size))
        return CIImage();
    const QRectF square(0, 0, size, size);
    const CIImage disc = CIColorKernel(kernel).applyWithExtent(
        square, {QVariant(float(size)), QVariant::fromValue(colorValue(colorKey, CIColor(1, 1, 1, 1)))});
    return GXFilter::crop(disc, square);
}

// ---- The lighting kernels -----------------------------------------------------

const GXFilter::ClassDescription& GXSpecularFilterNew::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described = [] {
        GXFilter::ClassDescription d{className, QStringLiteral("Specular Filter New"), ballCategories(),
                                     {A::unlisted(kCIInputImageKey), A::scalar(sizeKey, 0, 1024, 256, 0),
                                      A::untyped(specColorKey, white)},
                                     0.0};
        d.inputs += lightInputs();
        return d;
    }();
    return described;
}

GXSpecularFilterNew::GXSpecularFilterNew() : CIFilter(className, description().inputKeys())
{
    GXFilterCatalog::registerAll();
    static const bool declared = GXKernelLoader::registerKernel(kernelFile, 0, &makeSphereKernel);
    Q_UNUSED(declared);
}

void GXSpecularFilterNew::setKernelNumber(int number)
{
    if (number >= 0 && number < kernelCount)
        m_kernel = number;
}

CIImage GXSpecularFilterNew::outputImage()
{
    const CIKernel kernel = GXKernelLoader::kernel(kernelFile, m_kernel);
    const CIImage input = imageValue(kCIInputImageKey);
    if (!kernel.isValid())
        return CIImage();
    const CISampler source(input);
    const auto number = [this](const QString& key) { return QVariant(float(numberValue(key))); };
    return CIColorKernel(kernel).applyWithExtent(
        source.definition(),
        {QVariant::fromValue(source), number(sizeKey),
         QVariant::fromValue(colorValue(specColorKey, CIColor(1, 1, 1, 1))), number(azimuthKey), number(elevationKey),
         number(specShineKey), number(spotKey), number(borderKey)});
}

// ---- One light -----------------------------------------------------------------

const GXFilter::ClassDescription& CustomShaderFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described = [] {
        GXFilter::ClassDescription d{className, QStringLiteral("Custom Shader Filter"), ballCategories(),
                                     {A::unlisted(kCIInputImageKey), A::unlisted(smpImageKey),
                                      A::untyped(inputColorKey, white)},
                                     0.0};
        d.inputs += lightInputs();
        return d;
    }();
    return described;
}

CustomShaderFilter::CustomShaderFilter()
    : CIFilter(className, description().inputKeys()), m_specular(std::make_shared<GXSpecularFilterNew>())
{
    GXFilterCatalog::registerAll();
}

CIImage CustomShaderFilter::outputImage()
{
    const CIImage input = imageValue(kCIInputImageKey);
    GXSpecularFilterNew& light = *m_specular;
    light.setValue(QVariant::fromValue(input), kCIInputImageKey);
    light.setValue(QVariant(float(input.extent().width())), GXSpecularFilterNew::sizeKey);
    light.setValue(QVariant::fromValue(colorValue(inputColorKey, CIColor(1, 1, 1, 1))), GXSpecularFilterNew::specColorKey);
    // The shader file's azimuth runs clockwise from the top; the kernel's
    // counter-clockwise from +x.
    light.setValue(QVariant(float(std::numbers::pi / 2 - numberValue(GXSpecularFilterNew::azimuthKey))),
                   GXSpecularFilterNew::azimuthKey);
    light.setValue(QVariant(float(numberValue(GXSpecularFilterNew::elevationKey))), GXSpecularFilterNew::elevationKey);
    light.setValue(QVariant(float(10.0 * numberValue(GXSpecularFilterNew::specShineKey))),
                   GXSpecularFilterNew::specShineKey);
    light.setValue(QVariant(float(numberValue(GXSpecularFilterNew::spotKey))), GXSpecularFilterNew::spotKey);
    light.setValue(QVariant(float(numberValue(GXSpecularFilterNew::borderKey))), GXSpecularFilterNew::borderKey);
    return light.outputImage();
}
