/*
 * Shifts the hue, saturation and brightness of an image by a three-component vector. outputImage()
 * reads the image and the vector from the filter's inputs and applies a colour kernel, which
 * undoes premultiplication, encodes to sRGB, goes through HSB and then retraces those steps. The
 * kernel comes from the kernel loader by file and index, so keyColorKernel() registers its factory
 * before asking for it.
 */
#include "Sources/Filters/GXKeyColorFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/CIVector.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <algorithm>
#include <cmath>

namespace {

using F4 = CIFloat4;

// NaN fails the first comparison and comes out as 0.
inline float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Hue (turns), saturation and brightness of an encoded colour, and back.
void toHsb(float r, float g, float b, float& hue, float& saturation, float& brightness)
{
    const float maximum = std::max({r, g, b});
    const float minimum = std::min({r, g, b});
    const float range = maximum - minimum;
    brightness = maximum;
    saturation = maximum > 0.0f ? range / maximum : 0.0f;
    // Greys have no hue; 0 stands in and avoids dividing by a zero range. A grey given extra
    // saturation therefore turns red, moved on by the hue shift.
    if (!(range > 0.0f)) {
        hue = 0.0f;
        return;
    }
    float h;
    if (maximum == r)
        h = (g - b) / range;
    else if (maximum == g)
        h = 2.0f + (b - r) / range;
    else
        h = 4.0f + (r - g) / range;
    // Sixths of the circle become turns, and the floor wraps negatives: (1, 0, 0.5) gives h =
    // -0.5, then -0.083, then a hue of 0.917.
    h /= 6.0f;
    hue = h - std::floor(h);
}

F4 fromHsb(float hue, float saturation, float brightness)
{
    const float h = (hue - std::floor(hue)) * 6.0f;
    // A tiny negative hue can round to exactly 1 after the floor, making h 6; held in sector 5
    // with f = 1 it still yields the colour of hue 0.
    const int sector = std::min(5, int(h));
    const float f = h - float(sector);
    const float v = brightness;
    const float p = v * (1.0f - saturation);
    const float q = v * (1.0f - saturation * f);
    const float t = v * (1.0f - saturation * (1.0f - f));
    switch (sector) {
    case 0:
        return F4{v, t, p, 1};
    case 1:
        return F4{q, v, p, 1};
    case 2:
        return F4{p, v, t, 1};
    case 3:
        return F4{p, q, v, 1};
    case 4:
        return F4{t, p, v, 1};
    default:
        return F4{v, p, q, 1};
    }
}

// The shift is made on the colour as the picture shows it (sRGB-encoded),
// where hue, saturation and brightness have the meaning the user's colour
// differences have.
CIKernel makeKeyColorKernel()
{
    return CIColorKernel(QStringLiteral("myAlphaKernel"), [](const CIColorKernelSpan& s) {
        const F4 shift = s.values[0];
        // A component that is not finite counts as no shift, without cancelling the other two.
        const float dh = std::isfinite(shift[0]) ? shift[0] : 0.0f;
        const float ds = std::isfinite(shift[1]) ? shift[1] : 0.0f;
        const float db = std::isfinite(shift[2]) ? shift[2] : 0.0f;
        // A plain copy keeps the pixels exact; the round trip below would round them and clamp
        // encoded values to 0..1.
        if (dh == 0.0f && ds == 0.0f && db == 0.0f) {
            std::copy_n(s.in[0], s.count, s.out);
            return;
        }
        for (int i = 0; i < s.count; ++i) {
            const F4 p = s.in[0][i];
            const float a = p[3];
            // Written as a negation so that NaN alpha ends here too, along with zero and negative
            // alpha.
            if (!(a > 0.0f)) {
                s.out[i] = F4{0, 0, 0, 0};
                continue;
            }
            const F4 c = ciUnpremultiply(p);
            float hue, saturation, brightness;
            toHsb(clamp01(ciLinearToSrgb(c[0])), clamp01(ciLinearToSrgb(c[1])), clamp01(ciLinearToSrgb(c[2])), hue,
                  saturation, brightness);
            // Hue goes in unclamped because fromHsb() wraps it: 0.9 + 0.2 becomes 0.1. Saturation
            // and brightness stop at the ends, so the reverse shift need not restore the colour.
            const F4 e = fromHsb(hue + dh, clamp01(saturation + ds), clamp01(brightness + db));
            s.out[i] = F4{ciSrgbToLinear(e[0]) * a, ciSrgbToLinear(e[1]) * a, ciSrgbToLinear(e[2]) * a, a};
        }
    });
}

} // namespace

const GXFilter::ClassDescription& GXKeyColorFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        className,
        {kCICategoryNonSquarePixels},
        {
            A::unlisted(kCIInputImageKey),
            // A bare vector, not an attribute dictionary: nothing reads it.
            A::bare(inputColorVectorKey, QVariant::fromValue(CIVector(0, 0, 0))),
        },
    };
    return described;
}

GXKeyColorFilter::GXKeyColorFilter() : CIFilter(className, description().inputKeys())
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    keyColorKernel();
}

CIKernel GXKeyColorFilter::keyColorKernel()
{
    // The static initialiser registers the factory on the first call only; later calls go straight
    // to the lookup.
    static const bool declared = GXKernelLoader::registerKernel(kernelFile, kernelIndex, &makeKeyColorKernel);
    Q_UNUSED(declared);
    return GXKernelLoader::kernel(kernelFile, kernelIndex);
}

CIImage GXKeyColorFilter::outputImage()
{
    const CIKernel kernel = keyColorKernel();
    if (!kernel.isValid())
        return CIImage();
    const CISampler source(imageValue(kCIInputImageKey));
    const CIVector shift = vectorValue(inputColorVectorKey, CIVector(0, 0, 0));
    // Recolouring moves no pixels, so the result is defined where the source is.
    return apply(kernel, {QVariant::fromValue(source), QVariant::fromValue(shift)}, source.definition());
}
