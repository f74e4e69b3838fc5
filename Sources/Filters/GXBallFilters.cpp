#include "Sources/Filters/GXBallFilters.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <mutex>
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

enum class BallProfile { ball, hill, cosine };

// The unit normal of the profile at (u, v), r² = d2 < 1 (the lighting
// model in the header).
inline void ballNormal(BallProfile profile, float u, float v, float d2, float& nx, float& ny, float& nz)
{
    if (profile == BallProfile::ball) {
        nx = u;
        ny = v;
        nz = std::sqrt(std::max(1.0f - d2, 0.0f));
        return;
    }
    float slope; // −z'(r) / r
    if (profile == BallProfile::hill) {
        slope = 4.0f * (1.0f - d2);
    } else {
        const float r = std::sqrt(d2);
        constexpr float pi = std::numbers::pi_v<float>;
        slope = r > 1e-6f ? 0.5f * pi * std::sin(pi * r) / r : 0.5f * pi * pi;
    }
    nx = slope * u;
    ny = slope * v;
    nz = 1.0f;
    const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
    nx /= length;
    ny /= length;
    nz /= length;
}

// The least light a pass adds to a channel: a sixteenth of the smallest
// step of an 8-bit channel, so a ball's six or so passes together stay
// below half a step. Points whose light would stay under it are passed on
// untouched; on a shiny highlight that is all but a small cap, so the
// power is computed only where it shows.
constexpr float kBallLightFloor = 1.0f / 4096.0f;

// The cosine n·L below which a light of this strength and shine adds less
// than the floor: max(n·L, 0)^shine × strength < floor. Above 1 when the
// light adds nothing anywhere.
inline float ballLightCutoff(float strength, float shine)
{
    if (!(strength > kBallLightFloor))
        return 2.0f;
    if (!(shine > 0.0f))
        return 0.0f;
    return std::pow(kBallLightFloor / strength, 1.0f / shine);
}

struct BallRowSpan
{
    float start, step; // u of the span's first pixel, u per pixel
    int count;
};

// The pixels of one row of the ball that a light can reach over the
// cutoff: on the sphere, n·L > c at height v is, with n = (R cos θ, v,
// R sin θ) and R = √(1 − v²), the arc cos(θ − φ) > (c − v L_y) / (R S),
// S = √(L_x² + L_z²), φ = atan2(L_z, L_x), kept to θ in [0, π] (the side
// facing the viewer). False when no pixel of the row can; the range
// keeps two pixels to spare on each side.
inline bool ballLitColumns(const BallRowSpan& span, float uy, float lx, float ly, float lz, float cutoff, int& first,
                           int& last)
{
    first = 0;
    last = span.count - 1;
    if (span.count <= 0)
        return false;
    const double c = std::max(double(cutoff), 0.0);
    const double radius = std::sqrt(std::max(1.0 - double(uy) * uy, 0.0));
    const double reach = radius * std::sqrt(double(lx) * lx + double(lz) * lz);
    const double needed = c - double(uy) * ly;
    if (lz < 0.0f)
        return true; // a light from behind: the arc may cross both rims, keep the row
    if (reach < 1e-9)
        return needed < 0.0;
    const double ratio = needed / reach;
    if (ratio >= 1.0)
        return false;
    if (ratio <= -1.0)
        return true;
    const double phi = std::atan2(double(lz), double(lx));
    const double delta = std::acos(ratio);
    const double low = std::max(0.0, phi - delta), high = std::min(std::numbers::pi, phi + delta);
    if (low > high)
        return false;
    const double left = radius * std::cos(high), right = radius * std::cos(low);
    const double step = span.step;
    const double from = std::floor((left - span.start) / step) - 2.0;
    const double to = std::ceil((right - span.start) / step) + 2.0;
    if (to < 0.0 || from > double(span.count - 1))
        return false;
    first = int(std::max(from, 0.0));
    last = int(std::min(to, double(span.count - 1)));
    return first <= last;
}

// One light on the profile's surface: brightest where the normal faces it.
template <BallProfile profile>
CIKernel makeBallLightKernel()
{
    static const char* const names[] = {"specularBall", "specularHill", "specularCosine"};
    return CIColorKernel(QString::fromLatin1(names[int(profile)]), [](const CIColorKernelSpan& s) {
        const float size = s.values[0][0];
        const F4 light = s.values[1];
        const float azimuth = s.values[2][0];
        const float elevation = s.values[3][0];
        const float shine = std::max(s.values[4][0], 0.0f);
        const float spot = s.values[5][0];
        const float border = std::max(s.values[6][0], 1e-3f);
        const float r = size * 0.5f;
        const float lx = std::cos(elevation) * std::cos(azimuth);
        const float ly = std::cos(elevation) * std::sin(azimuth);
        const float lz = std::sin(elevation);
        // A spot of 1 lights the brightest point to a little under full
        // strength, so that several lights still add up visibly.
        const float scale = spot * 0.4f;
        const float brightest = std::max({std::abs(light[0]), std::abs(light[1]), std::abs(light[2])});
        const bool dark = !(light[0] > 0.0f || light[1] > 0.0f || light[2] > 0.0f);
        const float cutoff = dark ? 2.0f : ballLightCutoff(std::abs(scale) * brightest, shine);
        const float uy = r > 0.0f ? (float(s.y) + 0.5f - r) / r : 2.0f;
        // Rows outside the disc, or a light too faint to show, pass the input on.
        if (!(cutoff <= 1.0f) || !(uy * uy < 1.0f) || !std::isfinite(lx + ly + lz)) {
            std::copy(s.in[0], s.in[0] + s.count, s.out);
            return;
        }
        const float inverseR = 1.0f / r;
        const float startX = (float(s.x) + 0.5f - r) * inverseR;
        int first = 0, last = s.count - 1;
        if constexpr (profile == BallProfile::ball) {
            if (!ballLitColumns(BallRowSpan{startX, inverseR, s.count}, uy, lx, ly, lz, cutoff, first, last)) {
                std::copy(s.in[0], s.in[0] + s.count, s.out);
                return;
            }
            std::copy(s.in[0], s.in[0] + first, s.out);
            std::copy(s.in[0] + last + 1, s.in[0] + s.count, s.out + last + 1);
        }
        for (int i = first; i <= last; ++i) {
            const F4 in = s.in[0][i];
            s.out[i] = in;
            const float ux = startX + float(i) * inverseR;
            const float d2 = ux * ux + uy * uy;
            if (!(in[3] > 0.0f) || !(d2 < 1.0f))
                continue;
            float nx, ny, nz;
            ballNormal(profile, ux, uy, d2, nx, ny, nz);
            const float facing = nx * lx + ny * ly + nz * lz;
            if (!(facing > cutoff) || !(facing > 0.0f))
                continue;
            const float edge = std::clamp(nz * 4.0f / border, 0.0f, 1.0f);
            const float amount = std::pow(facing, shine) * scale * edge * in[3];
            F4 out = in;
            for (int c = 0; c < 3; ++c)
                out[c] = std::clamp(in[c] + light[c] * amount, 0.0f, in[3]);
            s.out[i] = out;
        }
    });
}

// The height maps over the circle picture: kernel 0 the ball's dome,
// kernel 1 the cone, each times the picture's alpha.
template <BallProfile profile>
CIKernel makeHeightMapKernel()
{
    return CIColorKernel(profile == BallProfile::ball ? QStringLiteral("conusBall") : QStringLiteral("conusCone"),
                         [](const CIColorKernelSpan& s) {
                             const float size = s.values[0][0];
                             const float r = size * 0.5f;
                             const float uy = r > 0.0f ? (float(s.y) + 0.5f - r) / r : 2.0f;
                             for (int i = 0; i < s.count; ++i) {
                                 const float alpha = std::clamp(s.in[0][i][3], 0.0f, 1.0f);
                                 const float ux = r > 0.0f ? (float(s.x + i) + 0.5f - r) / r : 2.0f;
                                 const float d2 = std::min(ux * ux + uy * uy, 1.0f);
                                 const float height = profile == BallProfile::ball ? std::sqrt(1.0f - d2)
                                                                                   : 1.0f - std::sqrt(d2);
                                 const float g = height * alpha;
                                 s.out[i] = F4{g, g, g, alpha};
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
    static const bool declared = GXKernelLoader::registerKernel(kernelFile, 0, &makeBallLightKernel<BallProfile::ball>)
                                 && GXKernelLoader::registerKernel(kernelFile, 1, &makeBallLightKernel<BallProfile::hill>)
                                 && GXKernelLoader::registerKernel(kernelFile, 2, &makeBallLightKernel<BallProfile::cosine>);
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

// ---- Height maps ---------------------------------------------------------------

const GXFilter::ClassDescription& ConusFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        QStringLiteral("Conus Filter"),
        {kCICategoryStillImage, QStringLiteral("CICategoryInterlaced"), kCICategoryNonSquarePixels},
        {A::scalar(inputNumberShapeKey, 0, 9, 0, 1)},
        0.0,
    };
    return described;
}

ConusFilter::ConusFilter() : CIFilter(className, description().inputKeys())
{
    GXFilterCatalog::registerAll();
    static const bool declared = GXKernelLoader::registerKernel(kernelFile, 0, &makeHeightMapKernel<BallProfile::ball>)
                                 && GXKernelLoader::registerKernel(kernelFile, 1, &makeHeightMapKernel<BallProfile::hill>);
    Q_UNUSED(declared);
}

namespace {

// The map of one kernel over the circle picture, rendered to pixels once.
CIImage conusHeightMap(int kernelIndex)
{
    static std::once_flag once[2];
    static CIImage made[2];
    std::call_once(once[kernelIndex], [kernelIndex] {
        const CIKernel kernel = GXKernelLoader::kernel(ConusFilter::kernelFile, kernelIndex);
        // Read from its file: the named-picture registry is the main thread's.
        const QString file = GXWorkspace::pathForImageResource(ConusFilter::circlePictureName);
        Result<Image> read = file.isEmpty() ? Result<Image>::failure(QStringLiteral("no circle picture"))
                                            : Image::imageWithContentsOfFile(file);
        Image circle = read ? *read : Image();
        if (!kernel.isValid() || circle.isNull()) {
            qCWarning(lcFilters) << "ConusFilter: no circle picture or kernel";
            return;
        }
        const CIImage picture = ImageAdditions::ciImage(circle);
        const QRectF extent = picture.extent();
        if (extent.isEmpty() || CIImage::isInfinite(extent))
            return;
        const CIImage placed = picture.imageByApplyingTransform(QTransform::fromTranslate(-extent.x(), -extent.y()));
        const CISampler source(placed);
        made[kernelIndex] = renderedImage(CIColorKernel(kernel).applyWithExtent(
            source.definition(), {QVariant::fromValue(source), QVariant(float(extent.width()))}));
    });
    return made[kernelIndex];
}

} // namespace

CIImage ConusFilter::outputImage()
{
    const double value = numberValue(inputNumberShapeKey);
    const int shape = std::isfinite(value) ? int(value) : -1;
    if (shape < 0 || shape > 2) {
        qCWarning(lcFilters) << "error num in ConusFilter";
        return CIImage();
    }
    return conusHeightMap(shape == 0 ? 0 : 1);
}
