/*
 * Builds, step by step, the image recipe that scatters copies of a small picture over the content.
 * outputImage() prepares the shared samplers (random table, orientation map, material, normals),
 * then walks the list from drawSchedule(), and each draw takes the accumulator of the draw before
 * it and puts one more layer on top. The region functions are handed to the engine along with each
 * kernel and tell it which part of each sampler a destination needs. Separately,
 * intermediateCacheForRadius() derives a normal map from the content and keeps it per radius until
 * the content changes. The blur, height-field and tone-curve filters are members reused from call
 * to call, so each use must set their inputs afresh.
 */
#include "Sources/Filters/GXImageSprayFilter.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/CIVector.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXImageSprayKernels.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <QImage>
#include <QImageReader>

#include <cmath>
#include <mutex>
#include <random>

namespace {

using GXFilterArguments::imageVariant;
using GXFilterArguments::toFloat;
using GXFilterArguments::toSingle;

// Narrows to single precision before boxing, so the variant holds a float and not a double.
QVariant number(double value)
{
    return QVariant(toFloat(value));
}

QVariant sampler(const CISampler& s)
{
    return QVariant::fromValue(s);
}

// Extents go to the engine as four single-precision numbers.
QRectF singleSprayRect(double x, double y, double w, double h)
{
    return QRectF(toSingle(x), toSingle(y), toSingle(w), toSingle(h));
}

// The four components are origin and size, not two opposite corners.
QVariant rectVector(const QRectF& r)
{
    return QVariant::fromValue(CIVector(toSingle(r.x()), toSingle(r.y()), toSingle(r.width()), toSingle(r.height())));
}

// Converting an out-of-range or NaN double to int is undefined in C++, so both ends are clamped
// first. The negated comparisons also catch NaN, which fails the first test, is not below 0 and so
// yields 0. In range the fraction is cut off towards zero: 1.9 gives 1 and -0.5 gives 0.
int toInt(double v)
{
    if (!(v > -1e9))
        return v < 0 ? -1000000000 : 0;
    if (!(v < 1e9))
        return 1000000000;
    return int(v);
}

// The texture that stands in for "Random.png" when the bundle holds none:
// random bytes from a fixed seed, so that every run sprays alike.
QImage generatedRandomPicture()
{
    constexpr int side = 256;
    // A 32-bit format, which is what allows a scan line to be written as an array of QRgb below.
    QImage picture(side, side, QImage::Format_RGB32);
    std::mt19937 generator(0x6c078965u);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // One draw per pixel, row by row: the low three bytes become red, green and blue and
            // the top byte is dropped. Changing the side, the loop order or the number of draws
            // changes the table, and with it where the copies land.
            const quint32 bits = generator();
            line[x] = qRgb(int(bits & 0xff), int((bits >> 8) & 0xff), int((bits >> 16) & 0xff));
        }
    }
    return picture;
}

// Returns a null image when the file is absent, too large, undecodable, or of a format that cannot
// tell its size beforehand; randomImage() then falls back to the generated table.
QImage bundledRandomPicture()
{
    const QString path = ApplicationFolders::resourcePath(QStringLiteral("Random.png"));
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    // A table of random values needs no more than this.
    const QSize size = reader.size();
    // The size is asked of the reader before decoding, so an oversized picture is turned down
    // without allocating its pixels.
    if (!size.isValid() || size.width() > 4096 || size.height() > 4096)
        return QImage();
    return reader.read();
}

// The neighbourhood of a destination rectangle in the input frame, in which
// the copies that reach it have their centres: two cells all round.
QRectF cellRegion(const QRectF& destination, double scale, const GXImageSprayFilter::RegionContext& c)
{
    // Without a usable scale or cell size the reach cannot be worked out, so the whole cell map is
    // asked for: more work, but nothing missing.
    if (!(scale > 0) || !std::isfinite(scale) || !(c.cellSize > 0) || !std::isfinite(c.cellSize))
        return c.cellMapExtent;
    // The margin is in input-frame units, with two more for sampling at the border. For a
    // destination x of 100 to 300, scale 2 and cell size 50, the margin is 102, and the region
    // runs from 50 - 102 = -52 to 150 + 102 = 252 before it is cut to the map.
    const double margin = 2.0 * c.cellSize + 2.0;
    const QRectF r(destination.x() / scale - margin, destination.y() / scale - margin,
                   destination.width() / scale + 2 * margin, destination.height() / scale + 2 * margin);
    // An empty extent counts as not known and leaves the region uncut; intersecting with it would
    // give an empty region.
    return c.cellMapExtent.isEmpty() ? r : r.intersected(c.cellMapExtent);
}

// The shadow image under a destination rectangle: the drawing kernel reads
// it at (p - offset) / k, an offset that is not a number counting as none.
QRectF shadowRegion(const QRectF& destination, const GXImageSprayFilter::RegionContext& c)
{
    const double k = c.shadowScale;
    if (!(k > 0) || !std::isfinite(k))
        return destination;
    const QPointF offset(std::isfinite(c.shadowOffset.x()) ? c.shadowOffset.x() : 0.0,
                         std::isfinite(c.shadowOffset.y()) ? c.shadowOffset.y() : 0.0);
    // The order matters: the offset is in output-frame units, so it comes off before the division
    // by k. With k = 2, offset (3, 0) and a destination x of 0 to 100, the moved span is -3 to 97,
    // then -1.5 to 48.5, and with two pixels of margin -3.5 to 50.5.
    const QRectF moved = destination.translated(-offset);
    return QRectF(moved.x() / k - 2, moved.y() / k - 2, moved.width() / k + 4, moved.height() / k + 4);
}

} // namespace

// ---- Class and instance --------------------------------------------------------

const GXFilter::ClassDescription& GXImageSprayFilter::description()
{
    using A = GXFilter::InputAttributes;
    // Built on the first call; C++ guarantees that the initialisation of a local static runs once
    // even when threads race for it. The constructor takes its input keys from this same table, so
    // a key added here also becomes an input of the instance.
    static const GXFilter::ClassDescription described = [] {
        // Typed entries carry their limits (and an identity where one is
        // given); the others only a default of their kind, so no inspector
        // offers them as sliders.
        auto typed = [](const QString& key, const QString& type, double minimum, double maximum, double defaultValue,
                        std::optional<double> identity = {}) {
            A a;
            a.key = key;
            a.type = type;
            a.minimum = minimum;
            a.maximum = maximum;
            a.defaultValue = defaultValue;
            if (identity)
                a.identity = *identity;
            return a;
        };
        const QString scalar = kCIAttributeTypeScalar;
        const QString angle = kCIAttributeTypeAngle;
        return GXFilter::ClassDescription{
            className,
            className,
            {kCICategoryCompositeOperation},
            {
                A::unlisted(kCIInputImageKey),
                A::unlisted(inputCacheKey),
                A::unlisted(inputSprayMaterialKey),
                A::unlisted(inputSprayMaterialNormalsKey),
                A::unlisted(inputCustomDistributionMapKey),
                A::unlisted(inputColorizeMapKey),
                A::unlisted(inputAccumKey),
                A::unlisted(inputLightMaterialKey),
                A::unlisted(inputCustomHeightMapKey),
                typed(inputCellSizeKey, scalar, 5, 500, 50),
                typed(inputAngleKey, angle, -3.14, 3.14, 0),
                typed(inputAngleTremKey, scalar, 0, 1, 0, 0.0),
                typed(inputPosTremKey, scalar, 0, 1, 1),
                typed(inputSizeTremKey, scalar, 0, 1, 0, 0.0),
                typed(inputPassNumberKey, scalar, 1, 50, 5),
                typed(inputOcclusionWeightKey, scalar, 0, 0.3, 0.1),
                A::untyped(inputHeightMapScaleKey, 0.3),
                A::untyped(inputUseNormalsKey, false),
                A::untyped(inputUseMaterialCustomDistributionKey, 0),
                A::untyped(inputCustomDistributionAngleKey, 0.0),
                A::untyped(inputCustomDistributionAngleOffsetKey, 0.0),
                A::untyped(inputUseLightingKey, false),
                typed(inputLightAngleKey, angle, -3.14, 3.14, 0),
                typed(inputLightOffsetKey, angle, 0, 1.57, 0.785),
                typed(inputLightAmountKey, scalar, 0, 10, 2),
                typed(inputLightGlosinessKey, scalar, 0, 1, 0.5),
                A::untyped(inputLightAmbientColorKey, QVariant::fromValue(CIColor(0, 0, 0, 1))),
                A::untyped(inputLightDiffuseColorKey, QVariant::fromValue(CIColor(0.5, 0.5, 0.5, 1))),
                A::untyped(inputLightSpecularColorKey, QVariant::fromValue(CIColor(1, 1, 1, 1))),
                A::untyped(inputUseShadowKey, false),
                A::untyped(inputShadowColorKey, QVariant::fromValue(CIColor(0, 0, 0, 1))),
                typed(inputShadowBlurKey, scalar, 0, 10, 3),
                typed(inputShadowOffsetKey, scalar, 0, 10, 3),
                typed(inputShadowAzimuthKey, angle, 0, 10, 3),
                typed(inputColorizeAmountKey, scalar, -1, 1, 0),
                typed(inputColorizeContrastKey, scalar, -1, 1, 0),
                typed(inputColorizePosterizeKey, scalar, 0, 1, 1),
                A::untyped(inputScaleKey, 1.0),
                A::untyped(inputScreenModeKey, false),
                A::untyped(inputDrawDepthModeKey, false),
                A::unlisted(inputDrawForExportKey),
                A::unlisted(inputOneStepRenderModeKey),
                A::unlisted(inputStepNumberKey),
            },
        };
    }();
    return described;
}

void GXImageSprayFilter::declareKernels()
{
    GXImageSprayKernels::declare();
}

// The helper filters are looked up by name and may come back null: makeIntermediate() and
// outputImage() test them before use. The base class needs the input keys before any member
// exists, which works because description() is static.
GXImageSprayFilter::GXImageSprayFilter()
    : CIFilter(className, description().inputKeys()),
      m_heightField(CIFilter::filterWithName(QStringLiteral("CIHeightFieldFromMask"))),
      m_blur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_linearToSRGB(CIFilter::filterWithName(QStringLiteral("CILinearToSRGBToneCurve")))
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    declareKernels();
}

// The accumulator is cleared explicitly so that a reused instance in one-step mode does not start
// on the picture left by an earlier render.
void GXImageSprayFilter::setDefaults()
{
    setValue(QVariant(), inputAccumKey);
    CIFilter::setDefaults();
}

// Passes the stored variant on as it is, without converting it. The fallback replaces only an
// input that holds no value at all; callers pick one of the kind the kernel argument takes, black
// for colours and zero for numbers.
QVariant GXImageSprayFilter::raw(const QString& key, const QVariant& fallback) const
{
    const QVariant v = value(key);
    return v.isValid() ? v : fallback;
}

// Rounds to single precision, so sizes and factors computed here start from the same rounded value
// that number() would hand to a kernel.
float GXImageSprayFilter::single(const QString& key) const
{
    return toFloat(numberValue(key));
}

// ---- The random texture ----------------------------------------------------------

CIImage GXImageSprayFilter::randomImage()
{
    static std::mutex mutex;
    static CIImage made;
    // The lock is held through the rendering, so a second thread arriving meanwhile waits for the
    // finished table instead of making its own.
    std::lock_guard lock(mutex);
    if (!made.isEmpty())
        return made;
    QImage picture = bundledRandomPicture();
    if (picture.isNull())
        picture = generatedRandomPicture();
    // Pictures are read into linear light; the tone curve gives back the
    // values the picture stores, which are the table.
    const std::shared_ptr<CIFilter> tone = CIFilter::filterWithName(QStringLiteral("CILinearToSRGBToneCurve"));
    // An empty result is never kept as the finished table: the next call finds it still empty and
    // tries again.
    if (!tone)
        return CIImage();
    tone->setDefaults();
    tone->setValue(imageVariant(CIImage::imageWithQImage(picture)), kCIInputImageKey);
    // Rendered to pixels here, so every later recipe reads a finished bitmap and does not carry
    // the tone curve along as a step.
    made = renderedImage(tone->outputImage());
    return made;
}

// ---- Recipe steps ------------------------------------------------------------------

int GXImageSprayFilter::passCount(double passNumber)
{
    if (!std::isfinite(passNumber))
        return 0;
    // Halves round up: 0.5 gives 1, 2.5 gives 3, and 0.49 gives 0. The upper bound is compared
    // while the value is still a double, so a huge number is never converted to int.
    const double u = std::floor(passNumber + 0.5);
    if (!(u >= 1.0))
        return 0;
    return u > maximumPassCount ? maximumPassCount : int(u);
}

// Order is meaning here: outputImage() draws the list from front to back and each draw covers the
// earlier ones. A pass count of 0 gives an empty list, in one-step mode too.
std::vector<GXImageSprayFilter::Draw> GXImageSprayFilter::drawSchedule(double passNumber, bool oneStepMode,
                                                                       int stepNumber, bool depthMode, bool useShadow)
{
    std::vector<Draw> draws;
    const int u = passCount(passNumber);
    if (u < 1)
        return draws;
    // The depth step between neighbours. Nine of them make up one pass's share of 1 / u, so in
    // depth mode the last neighbour of a pass still lies below the first of the next.
    const double inv9 = toSingle(1.0 / u / 9.0);
    const int firstPass = oneStepMode ? stepNumber : 0;
    const int lastPass = oneStepMode ? stepNumber : u - 1;
    draws.reserve(size_t(lastPass - firstPass + 1) * neighbours.size());
    for (int i = firstPass; i <= lastPass; ++i) {
        // With 5 passes, pass 2 and neighbour 4 get 2 / 5 + 4 / 45, about 0.489, in depth mode,
        // and -5 + 4 / 45, about -4.911, otherwise.
        const double dm = depthMode ? double(i) / u : -5.0;
        for (int j = 0; j < int(neighbours.size()); ++j) {
            Draw d;
            d.pass = i;
            d.neighbour = j;
            // True only for pass 0, so a one-step render of a later pass has no first draw. It
            // also rules out a shadow, because only the shadowless kernel is given this flag. As
            // for the nine-pass limit, 12 passes cast shadows from pass 3 on, and with 9 or fewer
            // every pass does.
            d.first = i == 0 && j == 0;
            // Only the last nine passes cast shadows.
            d.withShadow = !d.first && useShadow && double(u) - i <= 9.0;
            d.depth = toFloat(j * inv9 + dm);
            draws.push_back(d);
        }
    }
    return draws;
}

double GXImageSprayFilter::shadowScale(double blur, bool forExport)
{
    if (forExport) {
        // The shadow is drawn at 1/k resolution with a blur of at most 8
        // pixels there.
        double k = 1.0;
        // A blur of 20 goes 20, 10, 5 and stops at k = 4. The upper bound is a power of two, so
        // the doubling lands exactly on it, and it also ends the loop for an infinite blur. A blur
        // that is NaN fails the comparison and leaves k at 1.
        while (blur / k > 8.0 && k < maximumShadowScale)
            k *= 2.0;
        return k;
    }
    // On screen no blur filter runs, so the blur setting acts through k alone: a blur of 3 gives
    // 1.5, while 1 would give 0.5 and is raised to 1. The negated test sends NaN to the minimum as
    // well.
    const double k = blur * 0.5;
    if (!(k >= minimumShadowScale))
        return minimumShadowScale;
    return k > maximumShadowScale ? maximumShadowScale : k;
}

double GXImageSprayFilter::lightFactor(bool useLighting, double lightAmount)
{
    if (!useLighting)
        return 0.0;
    // The floor keeps a lit result apart from the 0 that means no lighting. An amount of 2 gives
    // about 0.933 and 10 gives about 0.667; from 30 upwards the floor holds, and fmax also picks
    // it when the amount is NaN.
    return std::fmax(1.0 - lightAmount / 30.0, 0.001);
}

std::array<QPointF, 5> GXImageSprayFilter::colorizeToneCurvePoints(double contrast)
{
    // For a contrast of 1, g is 0.45 and the points run (0.45, 0), (0.475, 0.25), (0.5, 0.5),
    // (0.525, 0.75), (0.55, 1), a steep rise round the middle. For -1 the coordinates swap, (0,
    // 0.45) to (1, 0.55), which is nearly flat. A contrast of 0 gives the straight line, and the
    // midpoint never moves.
    const double g = contrast * 0.9 * 0.5;
    if (g > 0)
        return {QPointF(g, 0), QPointF(0.25 + g / 2, 0.25), QPointF(0.5, 0.5), QPointF(0.75 - g / 2, 0.75),
                QPointF(1 - g, 1)};
    return {QPointF(0, -g), QPointF(0.25, 0.25 - g / 2), QPointF(0.5, 0.5), QPointF(0.75, 0.75 + g / 2),
            QPointF(1, 1 + g)};
}

// ---- Regions of interest -------------------------------------------------------------

QRectF GXImageSprayFilter::regionOfMaterial(int sampler, const QRectF& destination, const RegionContext& c)
{
    // Samplers are numbered by their order among the image arguments in outputImage(), numbers and
    // vectors not counted: accumulator 0, cell map 1, random 2, material 3, normals 4, shadow 5,
    // colour map 6. Moving an image argument there means renumbering here.
    switch (sampler) {
    case 1: // the cell map
    case 6: // the colour map, read at the copies' centres
        return cellRegion(destination, c.scale, c);
    case 2:
        return c.randomExtent;
    case 3: // the material and its normals, whole
    case 4:
        return c.materialExtent;
    case 5:
        return shadowRegion(destination, c);
    default: // the accumulator, at the destination only
        return destination;
    }
}

QRectF GXImageSprayFilter::regionOfMaterialSenzaShadow(int sampler, const QRectF& destination, const RegionContext& c)
{
    // This kernel takes no shadow image, so the colour map moves up from index 6 to 5; the others
    // keep their numbers.
    switch (sampler) {
    case 1:
    case 5:
        return cellRegion(destination, c.scale, c);
    case 2:
        return c.randomExtent;
    case 3:
    case 4:
        return c.materialExtent;
    default:
        return destination;
    }
}

QRectF GXImageSprayFilter::regionOfMaterial2(int sampler, const QRectF& destination, const RegionContext& c)
{
    // Sampler 0 is the orientation map, read where the cell map is written: both are in the input
    // frame, so nothing is rescaled.
    return sampler == 1 ? c.randomExtent : destination;
}

QRectF GXImageSprayFilter::regionOfMaterial3(int sampler, const QRectF& destination, const RegionContext& c)
{
    switch (sampler) {
    case 0: // the cell map, from the shadow frame
        // The shadow frame is the output frame divided by k, so its scale to the input frame is s
        // / k. With s = 2 and k = 4 that is 0.5, and shadow pixel 100 looks round input position
        // 200.
        return cellRegion(destination, c.scale / c.shadowScale, c);
    case 1:
        return c.randomExtent;
    case 2:
        return c.materialExtent;
    default:
        return destination;
    }
}

// ---- Normal map of the content -------------------------------------------------------

void GXImageSprayFilter::setContentGeneration(std::optional<quint64> generation)
{
    // Two unset generations compare equal and keep the images; the check by content image in
    // intermediateCacheForRadius() then decides. Going from unset to a number, or back, counts as
    // a change and clears them.
    if (generation != m_intermediatesGeneration)
        m_intermediates.clear();
    m_intermediatesGeneration = generation;
}

// While a generation is set, the content image is not compared at all, so a caller that changes
// the content must set a new generation first or it gets the old normal map back.
CIImage GXImageSprayFilter::intermediateCacheForRadius(double radius)
{
    const CIImage cache = imageValue(inputCacheKey);
    // Without a generation only the very same content image is the same
    // content.
    if (!m_intermediatesGeneration && !cache.isSameImage(m_intermediatesContent))
        m_intermediates.clear();
    m_intermediatesContent = cache;
    // The radius is matched exactly, so even a slightly different value makes a new entry. Entries
    // are not dropped singly; they go together when the content changes.
    if (const auto kept = m_intermediates.find(radius); kept != m_intermediates.end())
        return kept->second;
    CIImage made = makeIntermediate(cache, radius);
    // A failed build is not kept, so the next call with this radius tries again.
    if (!made.isEmpty())
        m_intermediates[radius] = made;
    return made;
}

CIImage GXImageSprayFilter::makeIntermediate(const CIImage& cache, double radius)
{
    const CIKernel riseAlpha = GXImageSprayKernels::riseAlphaKernel();
    const CIKernel normals = GXKernelLoader::kernel(kernelFile, makeNormalsKernelIndex);
    if (cache.isEmpty() || !riseAlpha.isValid() || !normals.isValid() || !m_blur || !m_heightField)
        return CIImage();

    // The blur is a shared member; radius and image are both set on every call so that nothing
    // from the previous content remains.
    m_blur->setValue(number(0.5), kCIInputRadiusKey);
    m_blur->setValue(imageVariant(cache), kCIInputImageKey);
    // A hard coverage mask a little wider than the content's faint edge.
    const CIImage mask = imageByApplyingKernel(m_blur->outputImage(), riseAlpha).imageByCroppingToRect(cache.extent());

    m_heightField->setDefaults();
    m_heightField->setValue(number(radius), kCIInputRadiusKey);
    m_heightField->setValue(imageVariant(mask), kCIInputImageKey);
    const CISampler height(m_heightField->outputImage(), CISampler::WrapMode::Black, CISampler::FilterMode::Linear);
    // The normals are slopes between neighbouring pixels: each destination
    // reads one pixel beyond itself, or the edges of the render's tiles
    // would show as seams.
    return apply(normals, {sampler(height), number(10.0)}, height.definition(),
                 [](int, const QRectF& d) { return d.adjusted(-1, -1, 1, 1); });
}

// ---- The spray ---------------------------------------------------------------------------

CIImage GXImageSprayFilter::outputImage()
{
    // 1. Nothing to scatter, nothing to show.
    const CIImage sprayMaterial = imageValue(inputSprayMaterialKey);
    if (sprayMaterial.isEmpty())
        return CIImage();

    // All kernels are fetched before anything is built, and a single missing one makes the result
    // empty, even one that these inputs would not use, such as the shadow kernel with shadows off.
    const CIKernel sprayKernel = GXKernelLoader::kernel(kernelFile, imageSprayKernelIndex);
    const CIKernel anglesKernel = GXKernelLoader::kernel(kernelFile, makeAnglesIntencityKernelIndex);
    const CIKernel fixNormalsKernel = GXKernelLoader::kernel(kernelFile, fixTrevikNormalsKernelIndex);
    const CIKernel cellKernel = GXKernelLoader::kernel(kernelFile, newSprayKernel2Index);
    const CIKernel plainKernel = GXKernelLoader::kernel(kernelFile, newSprayKernelSenzaShadowIndex);
    const CIKernel shadowKernel = GXKernelLoader::kernel(kernelFile, newSprayKernelShadowIndex);
    const CIKernel premultiply = GXImageSprayKernels::premultiplyKernel();
    if (!sprayKernel.isValid() || !anglesKernel.isValid() || !fixNormalsKernel.isValid() || !cellKernel.isValid()
        || !plainKernel.isValid() || !shadowKernel.isValid() || !premultiply.isValid())
        return CIImage();

    // 2. The random table, flipped within itself.
    const CIImage random = randomImage();
    if (random.isEmpty())
        return CIImage();
    const QRectF randomExtent = random.extent();
    // The transform maps y to height - y, which for a table starting at 0 keeps it on the same
    // extent: in 256 rows, row 10 becomes row 245. Nearest filtering is needed because the pixels
    // are table entries, and blending two neighbours would yield a value that is in neither.
    const CISampler R(random.imageByApplyingTransform(QTransform(1, 0, 0, -1, 0, randomExtent.height())),
                      CISampler::WrapMode::Black, CISampler::FilterMode::Nearest);

    // 3. The normal map.
    const CIImage input = imageValue(kCIInputImageKey);
    // An infinite extent has no size to scale, so it is treated like a missing input: width and
    // height become 0 and the output rectangles below have no area.
    const bool inputUsable = !input.isEmpty() && !CIImage::isInfinite(input.extent());
    const double w = inputUsable ? input.extent().width() : 0.0;
    const double h = inputUsable ? input.extent().height() : 0.0;
    const CISampler SI(input);

    const QVariant zero = number(0.0);
    const QVariant black = QVariant::fromValue(CIColor(0, 0, 0, 1));
    // The whole number is used only for the decisions made here; the kernels receive the input's
    // stored value through raw().
    const int mode = toInt(numberValue(inputUseMaterialCustomDistributionKey));
    const bool useNormals = boolValue(inputUseNormalsKey);
    const bool useLighting = boolValue(inputUseLightingKey);

    // 4. The orientation map.
    CISampler SA = SI;
    // When none of the three needs an orientation, this step is skipped and the cell kernel reads
    // the input image itself.
    if (useNormals || mode > 0 || useLighting) {
        const CIImage distribution = imageValue(inputCustomDistributionMapKey);
        CISampler DS = SI;
        if (m_linearToSRGB) {
            m_linearToSRGB->setDefaults();
            // Without a distribution map the input is reset, since the reused filter would
            // otherwise hold on to the image of an earlier render.
            m_linearToSRGB->setValue(distribution.isEmpty() ? QVariant() : imageVariant(distribution),
                                     kCIInputImageKey);
            // In mode 1, or with no map, the angles kernel still runs but gets the input image in
            // the place of the distribution map.
            if (mode >= 2 && !distribution.isEmpty())
                DS = CISampler(m_linearToSRGB->outputImage());
        }
        const CIImage angles =
            apply(anglesKernel,
                  {sampler(SI), raw(inputHeightMapScaleKey, zero), sampler(DS),
                   raw(inputUseMaterialCustomDistributionKey, zero), raw(inputCustomDistributionAngleKey, zero),
                   raw(inputCustomDistributionAngleOffsetKey, zero)},
                  SI.definition());
        SA = CISampler(angles);
    }

    // 5. The material, its tones spread or pressed under a colour map.
    CIImage material = sprayMaterial;
    const CIImage colorMap = imageValue(inputColorizeMapKey);
    const bool hasColorMap = !colorMap.isEmpty();
    if (hasColorMap) {
        const std::shared_ptr<CIFilter> curve = CIFilter::filterWithName(QStringLiteral("CIToneCurve"));
        if (curve) {
            curve->setDefaults();
            curve->setValue(imageVariant(material), kCIInputImageKey);
            const std::array<QPointF, 5> points = colorizeToneCurvePoints(single(inputColorizeContrastKey));
            for (int p = 0; p < 5; ++p)
                curve->setValue(QVariant::fromValue(CIVector(toSingle(points[size_t(p)].x()),
                                                             toSingle(points[size_t(p)].y()))),
                                QStringLiteral("inputPoint%1").arg(p));
            // The material is replaced before its extent is taken and its sampler made, so both
            // describe the toned picture. If the tone curve filter is not available, the material
            // stays as it was given.
            material = curve->outputImage();
        }
    }
    // Without a colour map an empty image fills the argument, which keeps the argument positions
    // fixed; colorMapFlag tells the kernel which case it has.
    const QVariant CM = imageVariant(hasColorMap ? colorMap : CIImage());

    // 6. - 8. Light, material samplers, material normals.
    const double lf = lightFactor(useLighting, single(inputLightAmountKey));
    const CISampler SM(material, CISampler::WrapMode::Black, CISampler::FilterMode::Linear);
    // The normals argument must hold some sampler, so the material stands in for it and hasNormals
    // stays 0. Material normals are used only with lighting on.
    CISampler SN = SM;
    double hasNormals = 0.0;
    const CIImage materialNormals = imageValue(inputSprayMaterialNormalsKey);
    if (useLighting && !materialNormals.isEmpty()) {
        const CISampler normalsSampler(materialNormals);
        SN = CISampler(apply(fixNormalsKernel, {sampler(normalsSampler)}, normalsSampler.definition()));
        hasNormals = 1.0;
    }

    // 9. - 10. Shadow scale and extents.
    const double blur = single(inputShadowBlurKey);
    const bool forExport = boolValue(inputDrawForExportKey);
    const double k = shadowScale(blur, forExport);
    const double s = single(inputScaleKey);
    const double cellSize = single(inputCellSizeKey);
    // The full output frame, and after it the smaller frame the shadows are drawn in. With an
    // input 400 wide, s = 2 and k = 4, they are 800 and 200 wide, and a cell of 50 measures 100
    // and 25 pixels in them.
    const QRectF e1 = singleSprayRect(0, 0, w * s, h * s);
    const QRectF e2 = singleSprayRect(0, 0, w * s / k, h * s / k);
    const double cellPx = s * cellSize;
    const double cellPxK = cellPx / k;
    const double sk = s / k;

    // 12. The accumulator.
    const bool oneStep = boolValue(inputOneStepRenderModeKey);
    CIImage acc;
    // Outside one-step mode a set accumulator is ignored and the drawing starts from an empty
    // image.
    if (oneStep && !imageValue(inputAccumKey).isEmpty())
        acc = imageValue(inputAccumKey);

    // 13. - 14. The passes.
    const std::vector<Draw> schedule =
        drawSchedule(numberValue(inputPassNumberKey), oneStep, toInt(numberValue(inputStepNumberKey)),
                     boolValue(inputDrawDepthModeKey), boolValue(inputUseShadowKey));
    const int u = passCount(numberValue(inputPassNumberKey));
    // The same depth step as in drawSchedule(), passed next to draw.depth; the two must agree. The
    // test for 0 avoids a division by zero when the schedule is empty.
    const QVariant inv9 = number(u > 0 ? 1.0 / u / 9.0 : 0.0);
    const QRectF materialExtent = material.extent();
    const QVariant materialVector = rectVector(materialExtent);

    RegionContext regions;
    regions.materialExtent = materialExtent;
    regions.randomExtent = randomExtent;
    regions.scale = s;
    regions.cellSize = cellSize;
    regions.shadowScale = k;
    // As the drawing kernel places the shadow: a direction or a distance that
    // is not a number counts as 0.
    const auto finiteOrZero = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double azimuth = finiteOrZero(single(inputShadowAzimuthKey));
    const double offset = finiteOrZero(single(inputShadowOffsetKey));
    // The azimuth is in radians: a distance of 3 at azimuth 0 gives (3, 0). shadowRegion()
    // subtracts this offset to find the part of the shadow image to read.
    regions.shadowOffset = QPointF(offset * std::cos(azimuth), offset * std::sin(azimuth));

    const QVariant useShadowFlag = number(boolValue(inputUseShadowKey) ? 1.0 : 0.0);
    const QVariant colorMapFlag = number(hasColorMap ? 1.0 : 0.0);
    int currentPass = 0;
    // Needed because currentPass starts at 0: comparing pass numbers alone would take the map of
    // pass 0 as already made.
    bool haveCellMap = false;
    CIImage cellMap;
    for (const Draw& draw : schedule) {
        const QVariant pass = number(draw.pass);
        // The cell map depends on the pass but not on the neighbour, so the nine draws of a pass
        // share one.
        if (!haveCellMap || draw.pass != currentPass) {
            // The callbacks capture a copy because the engine may call them once this function has
            // returned, when a reference to the local would dangle.
            const RegionContext c = regions;
            cellMap = apply(cellKernel,
                            {sampler(SA), sampler(R), raw(inputCellSizeKey, zero), raw(inputPosTremKey, zero), pass},
                            SA.definition(),
                            [c](int index, const QRectF& d) { return regionOfMaterial2(index, d, c); });
            // Must be stored before the copy for the drawing callbacks is taken below, or they
            // would cut their regions to the previous pass's map.
            regions.cellMapExtent = cellMap.extent();
            currentPass = draw.pass;
            haveCellMap = true;
        }
        const RegionContext c = regions;
        const QPoint o = neighbours[size_t(draw.neighbour)];
        const QVariant neighbour = QVariant::fromValue(CIVector(o.x(), o.y()));
        if (draw.withShadow) {
            // Drawn wholly in the reduced frame: cell size, scale and extent are all divided by k,
            // and the drawing kernel gets k to find its way back.
            CIImage shadow = apply(shadowKernel,
                                   {imageVariant(cellMap), sampler(R), sampler(SM), number(cellPxK),
                                    raw(inputAngleKey, zero), raw(inputAngleTremKey, zero), raw(inputPosTremKey, zero),
                                    raw(inputSizeTremKey, zero), pass, raw(inputUseNormalsKey, zero),
                                    raw(inputUseMaterialCustomDistributionKey, zero), neighbour, number(sk),
                                    materialVector},
                                   e2, [c](int index, const QRectF& d) { return regionOfMaterial3(index, d, c); });
            // The blur radius is divided by k as well, to suit the reduced frame: a blur of 20 at
            // k = 4 is a radius of 5. On screen the shadow goes to the kernel without this filter.
            if (forExport) {
                // Kept as pixels before blurring: the recipe stays short.
                shadow = renderedImage(shadow).imageByApplyingFilter(QStringLiteral("CIGaussianBlur"),
                                                                      {{kCIInputRadiusKey, number(blur / k)}});
            }
            // The previous accumulator goes in as the first image and the result replaces it, so
            // the recipe grows by one level per draw. The arguments are matched by position and
            // must stay in this order.
            acc = apply(sprayKernel,
                        {imageVariant(acc), imageVariant(cellMap), sampler(R), sampler(SM), sampler(SN),
                         imageVariant(shadow), number(cellPx), raw(inputAngleKey, zero), raw(inputAngleTremKey, zero),
                         raw(inputPosTremKey, zero), raw(inputSizeTremKey, zero), pass,
                         raw(inputOcclusionWeightKey, zero), raw(inputUseMaterialCustomDistributionKey, zero),
                         number(lf), raw(inputLightOffsetKey, zero), raw(inputUseNormalsKey, zero),
                         raw(inputPassNumberKey, zero), raw(inputLightSpecularColorKey, black), number(hasNormals),
                         raw(inputLightAngleKey, zero), raw(inputLightAmbientColorKey, black),
                         raw(inputLightDiffuseColorKey, black), raw(inputLightGlosinessKey, zero), neighbour,
                         useShadowFlag, raw(inputShadowColorKey, black), raw(inputShadowAzimuthKey, zero),
                         raw(inputShadowOffsetKey, zero), number(k), raw(inputScreenModeKey, zero),
                         number(draw.depth), inv9, raw(inputScaleKey, zero), CM, colorMapFlag,
                         raw(inputColorizeAmountKey, zero), materialVector},
                        e1, [c](int index, const QRectF& d) { return regionOfMaterial(index, d, c); });
        } else {
            // Used for the very first draw, for passes before the last nine, and for every draw
            // when shadows are off. It takes the first flag in place of the shadow arguments.
            acc = apply(plainKernel,
                        {imageVariant(acc), imageVariant(cellMap), sampler(R), sampler(SM), sampler(SN), number(cellPx),
                         raw(inputAngleKey, zero), raw(inputAngleTremKey, zero), raw(inputPosTremKey, zero),
                         raw(inputSizeTremKey, zero), pass, raw(inputOcclusionWeightKey, zero),
                         raw(inputUseMaterialCustomDistributionKey, zero), number(lf), raw(inputLightOffsetKey, zero),
                         raw(inputUseNormalsKey, zero), raw(inputPassNumberKey, zero),
                         raw(inputLightSpecularColorKey, black), number(hasNormals), raw(inputLightAngleKey, zero),
                         raw(inputLightAmbientColorKey, black), raw(inputLightDiffuseColorKey, black),
                         raw(inputLightGlosinessKey, zero), neighbour, raw(inputScreenModeKey, zero),
                         number(draw.depth), inv9, raw(inputScaleKey, zero), number(draw.first ? 1.0 : 0.0), CM,
                         colorMapFlag, raw(inputColorizeAmountKey, zero), materialVector},
                        e1, [c](int index, const QRectF& d) { return regionOfMaterialSenzaShadow(index, d, c); });
        }
    }

    // 15. Screen mode composites the accumulated colour as it is.
    if (boolValue(inputScreenModeKey) || acc.isEmpty())
        return acc;
    // Runs once, over the finished accumulator and exactly its extent. With no draws and no
    // accumulator taken over, the empty image has already been returned above.
    return premultiply.applyWithExtent(acc.extent(), {}, {imageVariant(acc)});
}
