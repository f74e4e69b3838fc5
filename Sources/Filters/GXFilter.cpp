/*
 * Turns static class descriptions into registered Core Image filters and supplies the image steps
 * their outputImage methods are built from. Registration stores a margin and an attribute map
 * under the class name, and marginForFilterName reads the margin back under the same mutex. While
 * rendering, an effect checks its texture with usableTexture, places it with placeTexture or
 * tileTransform, and combines pictures with crop, over, black and toneCurveImage. Those helpers
 * set inputs on utility filters kept per thread and read the output at once, so values left by one
 * caller are still there for the next. Texture files are looked up in a fixed list of folders
 * before any of this.
 */
#include "Sources/Filters/GXFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

Q_LOGGING_CATEGORY(lcFilters, "glyphex.filters")

namespace {

// The name under which finalKernel both registers and looks up its kernel; the two uses have to
// match.
const QString finalKernelFile = QStringLiteral("GXFilterFinal");
const QString inputRectangleKey = QStringLiteral("inputRectangle");

using GXFilterArguments::imageVariant;
using GXFilterArguments::toSingle;

// Every number handed to a filter is single precision.
QVariant single(double value)
{
    return QVariant(float(value));
}

CIVector singleVector(double x, double y)
{
    return CIVector(toSingle(x), toSingle(y));
}

// Origin first, then size: CICrop reads the four components as x, y, width and height.
CIVector singleRect(const QRectF& r)
{
    return CIVector(toSingle(r.x()), toSingle(r.y()), toSingle(r.width()), toSingle(r.height()));
}

// One set of the shared utility filters. Each thread that builds post
// effects gets its own, so a set-and-read step never interleaves with
// another thread's.
struct SharedFilters
{
    // A slot stays null until sharedFilter first needs it, so a thread creates just the filters it
    // uses.
    std::shared_ptr<CIFilter> crop;
    std::shared_ptr<CIFilter> constantColor;
    std::shared_ptr<CIFilter> affineTransform;
    std::shared_ptr<CIFilter> sourceOver;
    std::shared_ptr<CIFilter> toneCurve;
};

// The reference belongs to the calling thread and dies with it, so neither the set nor a filter
// taken from it may be handed to another thread.
SharedFilters& sharedFilters()
{
    thread_local SharedFilters filters;
    return filters;
}

// The filter comes back with whatever its last user set. A caller must set each input it depends
// on, or call setDefaults first as the tone curve helpers do.
CIFilter& sharedFilter(std::shared_ptr<CIFilter>& slot, const QString& name)
{
    if (!slot) {
        slot = CIFilter::filterWithName(name);
        // The engine registers its built-ins before any creation by name.
        Q_ASSERT(slot);
    }
    return *slot;
}

// Alpha from red: the post effects carry coverage in the red channel.
CIKernel makeFinalKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("finalKernel"), [](const CIColorKernelSpan& s, int i) {
        const CIFloat4 p = s.in[0][i];
        // The clamp bounds alpha alone. Colour is multiplied by it to give a premultiplied pixel:
        // (0.5, 0.5, 0.5) becomes (0.25, 0.25, 0.25) with alpha 0.5, while a red of 1.2 gets alpha
        // 1 and stays 1.2.
        const float alpha = std::clamp(p[0], 0.0f, 1.0f);
        return CIFloat4{p[0] * alpha, p[1] * alpha, p[2] * alpha, alpha};
    });
}

// The margins of the registered descriptions, read by the pipeline on any
// thread.
std::mutex& marginsMutex()
{
    // A local static is built on first use, so a registration that runs during static
    // initialisation still finds the mutex ready. The map below relies on the same rule.
    static std::mutex mutex;
    return mutex;
}

// Hold marginsMutex for as long as the returned reference, or an iterator into it, is in use.
std::map<QString, double>& margins()
{
    static std::map<QString, double> byName;
    return byName;
}

} // namespace

// ---- Arguments ----------------------------------------------------------------

float GXFilterArguments::toFloat(double value)
{
    return float(value);
}

// The round trip drops the digits a float cannot hold, so arithmetic done in double starts from
// the same value a filter receives.
double GXFilterArguments::toSingle(double value)
{
    return double(float(value));
}

// ---- Construction and registration ------------------------------------------

GXFilter::GXFilter(const ClassDescription& description) : GXFilter(description.name, description.inputKeys())
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
}

// The key list is built before the CIFilter base exists, so the lambda may touch the parameters
// and static keys but no member of this object.
GXFilter::GXFilter(const QString& className, const QStringList& ownInputKeys)
    : CIFilter(className, [&ownInputKeys] {
          QStringList keys = ownInputKeys;
          for (const QString& key : {inputHeightKey, inputEffectsScaleFactorKey, inputDrawScaleKey}) {
              // A class that declares one of the three scale keys itself keeps it at its own
              // position and does not get it twice.
              if (!keys.contains(key))
                  keys << key;
          }
          return keys;
      }())
{
}

GXFilter::InputAttributes GXFilter::InputAttributes::scalar(const QString& key, double minimum, double maximum,
                                                            double defaultValue, double identity,
                                                            const QString& displayName)
{
    InputAttributes a;
    a.key = key;
    a.minimum = minimum;
    a.maximum = maximum;
    a.defaultValue = defaultValue;
    a.identity = identity;
    a.displayName = displayName;
    return a;
}

// Same as scalar except that the values are stored as ints, which is how they then appear in the
// attribute map.
GXFilter::InputAttributes GXFilter::InputAttributes::integer(const QString& key, int minimum, int maximum,
                                                             int defaultValue, int identity,
                                                             const QString& displayName)
{
    InputAttributes a;
    a.key = key;
    a.minimum = minimum;
    a.maximum = maximum;
    a.defaultValue = defaultValue;
    a.identity = identity;
    a.displayName = displayName;
    return a;
}

// No minimum or maximum is set here; the default and the identity are given as numbers, 0 for off
// and 1 for on.
GXFilter::InputAttributes GXFilter::InputAttributes::boolean(const QString& key, double defaultValue, double identity,
                                                             const QString& displayName)
{
    InputAttributes a;
    a.key = key;
    a.type = kCIAttributeTypeBoolean;
    a.defaultValue = defaultValue;
    a.identity = identity;
    a.displayName = displayName;
    return a;
}

GXFilter::InputAttributes GXFilter::InputAttributes::untyped(const QString& key, const QVariant& defaultValue)
{
    InputAttributes a;
    a.key = key;
    a.type.clear();
    a.defaultValue = defaultValue;
    a.listing = Listing::Untyped;
    return a;
}

// The value itself is listed under the key, where the other listed kinds put a map of attributes
// there.
GXFilter::InputAttributes GXFilter::InputAttributes::bare(const QString& key, const QVariant& value)
{
    InputAttributes a;
    a.key = key;
    a.type.clear();
    a.defaultValue = value;
    a.listing = Listing::Bare;
    return a;
}

// The key is still an input of the filter, since ClassDescription::inputKeys takes it, but
// classAttributes leaves it out. The image and the texture are declared this way.
GXFilter::InputAttributes GXFilter::InputAttributes::unlisted(const QString& key)
{
    InputAttributes a;
    a.key = key;
    a.type.clear();
    a.listing = Listing::Unlisted;
    return a;
}

// Effects append their own inputs to this list, and its order becomes the order of the filter's
// keys. The scale's minimum of 0.01 keeps the tiling factor above zero as long as the other two
// scale factors are positive.
QList<GXFilter::InputAttributes> GXFilter::InputAttributes::placedTexture(double defaultScale)
{
    return {
        unlisted(kCIInputImageKey),
        unlisted(inputTextureKey),
        scalar(inputXPanKey, 0, 10000, 0, 0),
        scalar(inputYPanKey, 0, 10000, 0, 0),
        scalar(inputRotationKey, 0, 360, 0, 0),
        scalar(inputScaleKey, 0.01, 5, defaultScale, 0),
        integer(inputPlacementKey, 1, 99, 4, 0),
    };
}

QStringList GXFilter::ClassDescription::inputKeys() const
{
    QStringList keys;
    keys.reserve(inputs.size());
    for (const InputAttributes& in : inputs)
        keys << in.key;
    return keys;
}

QVariantMap GXFilter::classAttributes(const ClassDescription& description)
{
    QVariantMap attributes;
    attributes.insert(kCIAttributeFilterDisplayName, description.displayName);
    attributes.insert(kCIAttributeFilterCategories, description.categories);
    for (const InputAttributes& in : description.inputs) {
        // Inside this switch, continue moves on to the next input, while break leaves the switch
        // and reaches the full description below. A new listing kind has to choose between the
        // two.
        switch (in.listing) {
        case InputAttributes::Listing::Unlisted:
            continue;
        case InputAttributes::Listing::Bare:
            attributes.insert(in.key, in.defaultValue);
            continue;
        case InputAttributes::Listing::Untyped:
            attributes.insert(in.key, untypedAttributes(in.key, in.defaultValue));
            continue;
        case InputAttributes::Listing::Described:
            break;
        }
        QVariantMap a;
        a.insert(kCIAttributeClass, QStringLiteral("NSNumber"));
        a.insert(kCIAttributeName, in.key);
        a.insert(kCIAttributeType, in.type);
        // The pairs hold references, not copies, so they must not outlive this pass of the loop.
        const std::pair<const QString&, const QVariant&> values[] = {
            {kCIAttributeMin, in.minimum},
            {kCIAttributeMax, in.maximum},
            {kCIAttributeSliderMin, in.sliderMinimum},
            {kCIAttributeSliderMax, in.sliderMaximum},
            {kCIAttributeDefault, in.defaultValue},
            {kCIAttributeIdentity, in.identity},
        };
        for (const auto& [name, value] : values) {
            // An unset value leaves its attribute out altogether, so a reader can tell a missing
            // bound from a bound of zero.
            if (value.isValid())
                a.insert(name, value);
        }
        if (!in.displayName.isEmpty())
            a.insert(kCIAttributeDisplayName, in.displayName);
        attributes.insert(in.key, a);
    }
    return attributes;
}

QVariantMap GXFilter::untypedAttributes(const QString& key, const QVariant& defaultValue)
{
    // The class is told from the type stored in the default: a CIColor gives a colour input, and
    // anything else, an unset default included, is listed as a number.
    const bool isColor = defaultValue.metaType() == QMetaType::fromType<CIColor>();
    return {{kCIAttributeClass, isColor ? QStringLiteral("CIColor") : QStringLiteral("NSNumber")},
            {kCIAttributeName, key},
            {kCIAttributeDefault, defaultValue}};
}

void GXFilter::registerFilterClass(const ClassDescription& description,
                                   std::function<std::shared_ptr<CIFilter>()> make)
{
    {
        // The inner block releases the lock before registerFilterName runs, so the margins mutex
        // is not held while the filter registry is at work. Registering a name again replaces its
        // margin.
        const std::lock_guard<std::mutex> lock(marginsMutex());
        margins()[description.name] = description.margin;
    }
    // The creator is moved into the registered function and ignores the requested name, so each
    // registration builds whatever its own make returns.
    CIFilter::registerFilterName(
        description.name, [make = std::move(make)](const QString&) { return make(); },
        classAttributes(description));
}

double GXFilter::marginForFilterName(const QString& name)
{
    // The application's own classes are known before their first margin is
    // asked for.
    GXFilterCatalog::registerAll();
    // registerFilterClass takes this same non-recursive mutex, so registerAll has to run before
    // the lock; the other way round, a registration on this thread would block on itself.
    const std::lock_guard<std::mutex> lock(marginsMutex());
    const auto it = margins().find(name);
    if (it != margins().end())
        return it->second;
    // A name built on a registered class's name (a variant registered under
    // a longer one) takes that class's margin; the largest when it carries
    // several.
    std::optional<double> found;
    for (const auto& [className, margin] : margins()) {
        // The registered name must occur inside the requested one, not the reverse:
        // "GXErosionFilterWide" would take the margin of "GXErosionFilter". With no match at all
        // the result is the margin of a default description.
        if (name.contains(className) && (!found || margin > *found))
            found = margin;
    }
    return found.value_or(ClassDescription{}.margin);
}

// ---- Inputs -----------------------------------------------------------------

QStringList GXFilter::inputKeys() const
{
    // Built on the first call and kept, so sortedKeys must give the same list for the life of the
    // object. The sorted keys leave their places and go to the end: for GXDistortionFilter the
    // list closes with scale, amount and details.
    if (m_cachedInputKeys.isEmpty()) {
        const QStringList sorted = sortedKeys();
        QStringList keys = CIFilter::inputKeys();
        keys.removeIf([&sorted](const QString& key) { return sorted.contains(key); });
        for (const QString& key : sorted) {
            // The sorted keys were all removed just above, so this test only matters when
            // sortedKeys names a key twice. A sorted key the base list lacked is added all the
            // same.
            if (!keys.contains(key))
                keys << key;
        }
        m_cachedInputKeys = keys;
    }
    return m_cachedInputKeys;
}

QStringList GXFilter::sortedKeys() const
{
    return {};
}

double GXFilter::number(const QString& key) const
{
    return toSingle(numberValue(key));
}

std::optional<CIImage> GXFilter::usableTexture() const
{
    const CIImage texture = inputTexture();
    const QRectF e = texture.extent();
    // Placement divides by the texture's size and repeats it as a tile, so the extent must be
    // finite and at least one unit each way. On nullopt the effects return their input as it is.
    if (!texture.isEmpty() && !CIImage::isInfinite(e) && e.width() >= 1.0 && e.height() >= 1.0)
        return texture;
    if (!m_reportedMissingTexture) {
        // Set at the first report, so that rendering the same filter repeatedly does not fill the
        // log.
        m_reportedMissingTexture = true;
        qCWarning(lcFilters) << name() << "has no texture; the image passes unchanged";
    }
    return std::nullopt;
}

// ---- Shared utility filters -------------------------------------------------

CIFilter& GXFilter::cropFilter()
{
    return sharedFilter(sharedFilters().crop, QStringLiteral("CICrop"));
}

CIFilter& GXFilter::constantColorFilter()
{
    return sharedFilter(sharedFilters().constantColor, QStringLiteral("CIConstantColorGenerator"));
}

CIFilter& GXFilter::affineTransformFilter()
{
    return sharedFilter(sharedFilters().affineTransform, QStringLiteral("CIAffineTransform"));
}

CIFilter& GXFilter::sourceOverFilter()
{
    return sharedFilter(sharedFilters().sourceOver, QStringLiteral("CISourceOverCompositing"));
}

CIFilter& GXFilter::toneCurveFilter()
{
    return sharedFilter(sharedFilters().toneCurve, QStringLiteral("CIToneCurve"));
}

CIImage GXFilter::crop(const CIImage& i, const QRectF& rect)
{
    // The arguments are complete images before the body sets any input, so crop(crop(a, r), s) can
    // run twice on the one shared filter.
    CIFilter& f = cropFilter();
    f.setValue(imageVariant(i), kCIInputImageKey);
    f.setValue(QVariant::fromValue(singleRect(rect)), inputRectangleKey);
    return f.outputImage();
}

CIImage GXFilter::black(const QRectF& rect)
{
    CIFilter& f = constantColorFilter();
    f.setValue(QVariant::fromValue(CIColor(0, 0, 0, 1)), kCIInputColorKey);
    // The colour generator's picture has no bounds; without the cut, anything laid over it would
    // have an infinite extent too.
    return crop(f.outputImage(), rect);
}

CIImage GXFilter::over(const CIImage& i, const CIImage& background)
{
    CIFilter& f = sourceOverFilter();
    f.setValue(imageVariant(i), kCIInputImageKey);
    f.setValue(imageVariant(background), kCIInputBackgroundImageKey);
    return f.outputImage();
}

CIImage GXFilter::transformed(const CIImage& i, const QTransform& transform)
{
    CIFilter& f = affineTransformFilter();
    f.setValue(imageVariant(i), kCIInputImageKey);
    f.setValue(QVariant::fromValue(transform), kCIInputTransformKey);
    return f.outputImage();
}

CIKernel GXFilter::finalKernel()
{
    // The static makes the registration run once, on the first call, and complete before the
    // lookup below, even when several threads arrive together. Both use index 0.
    static const bool declared = GXKernelLoader::registerKernel(finalKernelFile, 0, &makeFinalKernel);
    Q_UNUSED(declared);
    return GXKernelLoader::kernel(finalKernelFile, 0);
}

// ---- Image operations -------------------------------------------------------

CIImage GXFilter::expandImage(const CIImage& i, double factor, const std::optional<CIColor>& background)
{
    CIFilter& color = constantColorFilter();
    color.setValue(QVariant::fromValue(background.value_or(CIColor(0, 0, 0, 1))), kCIInputColorKey);
    // An image that is not set has the empty extent at the origin.
    const QSizeF size = i.extent().size();
    // Sizes round up so that a partly covered last row or column is kept: 100.4 x 50 with factor
    // 20 gives 121 x 70. The rectangle starts at the origin and the input's own origin is not
    // consulted, so the input is expected to start there as well.
    const QRectF rect(0, 0, std::ceil(size.width() + factor), std::ceil(size.height() + factor));
    const CIImage backdrop = crop(color.outputImage(), rect);
    // Half the factor goes on each side; with factor 20 the image moves by 10 both ways.
    const CIImage moved = transformed(i, QTransform::fromTranslate(toSingle(factor / 2), toSingle(factor / 2)));
    return over(moved, backdrop);
}

CIImage GXFilter::contrastImage(const CIImage& i, double factor, double offset)
{
    const std::shared_ptr<CIFilter> controls = CIFilter::filterWithName(QStringLiteral("CIColorControls"));
    controls->setDefaults();
    controls->setValue(imageVariant(i), kCIInputImageKey);
    // Brightness is added before the curve, so the offset decides which tone reaches the curve's
    // midpoint: with 0.1, a tone of 0.4 arrives at 0.5.
    controls->setValue(single(offset), kCIInputBrightnessKey);
    controls->setValue(single(1.0), kCIInputContrastKey);
    controls->setValue(single(1.0), kCIInputSaturationKey);

    CIFilter& curve = toneCurveFilter();
    curve.setDefaults();
    curve.setValue(imageVariant(controls->outputImage()), kCIInputImageKey);
    // The points lie on a straight ramp through (0.5, 0.5). A factor of 0.5 gives 0, 0.25, 0.5,
    // 0.75, 1 and changes nothing; 0.1 maps 0.4 to black and 0.6 to white. Unlike in
    // toneCurveImage the positions are not bounded, so a factor above 0.5 puts the outer points
    // beyond 0 and 1.
    const double points[5][2] = {
        {0.5 - factor, 0}, {0.5 - factor / 2, 0.25}, {0.5, 0.5}, {0.5 + factor / 2, 0.75}, {0.5 + factor, 1},
    };
    for (int p = 0; p < 5; ++p)
        curve.setValue(QVariant::fromValue(singleVector(points[p][0], points[p][1])),
                       QStringLiteral("inputPoint%1").arg(p));
    return curve.outputImage();
}

CIImage GXFilter::toneCurveImage(const CIImage& i, double factor, double offset)
{
    // The ramp's ends stay at least 0.001 from the offset, so even factor 0 leaves a very steep
    // ramp and not two points at one position. For an offset above 0.001 and below 0.999 the five
    // positions rise strictly. Factor 0.001 at offset 0.5 gives 0.499 and 0.501; factor 0.2 gives
    // 0.3 and 0.7.
    const double x1 = std::min(std::max(0.001, offset - factor), offset - 0.001);
    const double x3 = std::max(offset + 0.001, std::min(offset + factor, 0.999));
    CIFilter& curve = toneCurveFilter();
    curve.setDefaults();
    curve.setValue(imageVariant(i), kCIInputImageKey);
    // The pairs at 0 and at 1 hold the curve flat outside the ramp: tones up to x1 go to black,
    // tones from x3 on to white.
    const double points[5][2] = {{0, 0}, {x1, 0}, {offset, 0.5}, {x3, 1}, {1, 1}};
    for (int p = 0; p < 5; ++p)
        curve.setValue(QVariant::fromValue(singleVector(points[p][0], points[p][1])),
                       QStringLiteral("inputPoint%1").arg(p));
    return curve.outputImage();
}

// ---- Texture placement ------------------------------------------------------

QTransform GXFilter::stretchTransform(const QSizeF& textureSize, const QSizeF& imageSize)
{
    // Written as a negated test so that NaN is caught along with zero and negative sizes; the
    // texture is then left unscaled.
    if (!(textureSize.width() > 0) || !(textureSize.height() > 0))
        return QTransform();
    // The axes scale separately, so proportions are not kept: 200 x 100 onto 800 x 600 gives 4
    // across and 6 down.
    return QTransform::fromScale(imageSize.width() / textureSize.width(), imageSize.height() / textureSize.height());
}

QTransform GXFilter::fitTransform(const QSizeF& textureSize, const QSizeF& imageSize, double scale, double panX,
                                  double panY)
{
    const double tw = textureSize.width(), th = textureSize.height();
    if (!(tw > 0) || !(th > 0))
        return QTransform();
    const double w = imageSize.width(), h = imageSize.height();
    // Scales below 0.5 count as exactly fitting. The two branches meet at 0.5, where both give 1,
    // and a scale of 1 doubles the size.
    const double zoom = scale < 0.5 ? 1.0 : 2.0 * scale;
    // The larger ratio wins, so the texture covers the image on both axes and overhangs on one of
    // them.
    const double s = zoom * std::max(w / tw, h / th);
    const double sw = s * tw, sh = s * th;
    // Pans count in thousandths of the overhang on one side, so anything past 1000 has no further
    // effect.
    const double fx = std::clamp(panX / 1000.0, -1.0, 1.0);
    const double fy = std::clamp(panY / 1000.0, -1.0, 1.0);
    // Zero pan centres the texture, and full pan brings one edge level with the image, never
    // inside it. A 400 x 400 texture on 800 x 600 at scale 0.5 becomes 800 x 800: dy is -100 at
    // pan 0, 0 at pan 1000 and -200 at pan -1000.
    const double dx = fx * (sw - w) / 2 + (w - sw) / 2;
    const double dy = fy * (sh - h) / 2 + (h - sh) / 2;
    return QTransform(s, 0, 0, s, dx, dy);
}

QTransform GXFilter::tileTransform(double k, const QPointF& pan, double rotation, const QPointF& centre)
{
    const QPointF r = GXToolBox::rotatePoint(pan, rotation, QPointF(0, 0));
    // Each step acts on points before the earlier ones: scale by k, then
    // turn clockwise about the centre, then shift by the turned pan.
    QTransform t;
    t.scale(k, k);
    // These shifts are later multiplied by k, hence the division; k must not be zero, which
    // callers check first. Without rotation a point p ends at k * p + pan: with k = 2 and pan (10,
    // 0), (5, 5) goes to (20, 10).
    t.translate((r.x() + centre.x()) / k, (r.y() + centre.y()) / k);
    t.rotate(-rotation);
    t.translate(-centre.x() / k, -centre.y() / k);
    return t;
}

// Stretched and fitted textures come back uncut, so a caller that needs the image's bounds crops
// them itself; panOffset plays no part there. The tiled result is already cut.
CIImage GXFilter::placeTexture(const CIImage& texture, const QRectF& imageExtent, double panOffset,
                               CIFilter& affineTile) const
{
    const QSizeF imageSize = imageExtent.size();
    const QSizeF textureSize = texture.extent().size();
    switch (int(number(inputPlacementKey))) {
    case PlacementStretch:
        return transformed(texture, stretchTransform(textureSize, imageSize));
    case PlacementFit:
        return transformed(texture, fitTransform(textureSize, imageSize, number(inputScaleKey), number(inputXPanKey),
                                                 number(inputYPanKey)));
    default: {
        const double k = number(inputScaleKey) * inputEffectsScaleFactor() * inputDrawScale();
        // The transform divides by k; a zero scale places nothing.
        if (!(k > 0) || !std::isfinite(k))
            return CIImage();
        // The pan is scaled with the texture, the offset is not: pan 10 at k = 2 with offset 150
        // gives 170.
        const QPointF pan(number(inputXPanKey) * k + panOffset, number(inputYPanKey) * k + panOffset);
        const QPointF centre(imageSize.width() / 2, imageSize.height() / 2);
        affineTile.setValue(QVariant::fromValue(tileTransform(k, pan, number(inputRotationKey), centre)),
                            kCIInputTransformKey);
        affineTile.setValue(imageVariant(texture), kCIInputImageKey);
        // An affine tile repeats without end, so it has to be cut to a finite extent here.
        return crop(affineTile.outputImage(), imageExtent);
    }
    }
}

// ---- Texture files ----------------------------------------------------------

Result<CIImage> GXFilter::loadTexture(const QString& dataRef)
{
    if (dataRef.isEmpty())
        return Result<CIImage>::failure(QStringLiteral("no texture named"));
    // Searched in this order; the first folder that holds the file supplies it.
    const QString folders[] = {GXWorkspace::getSandboxResourcesPath(), GXWorkspace::texturesFolder(),
                               GXWorkspace::contentPath()};
    QString lastError;
    for (const QString& folder : folders) {
        // A full path is taken only when it lies inside one of the folders.
        const Result<QString> path = QFileInfo(dataRef).isAbsolute()
                                         ? (ApplicationFolders::isInside(folder, dataRef)
                                                ? Result<QString>(dataRef)
                                                : Result<QString>::failure(QStringLiteral("outside the texture folders")))
                                         : ApplicationFolders::resolveInside(folder, dataRef);
        // A refusal by one folder does not end the search, because the same path may lie inside
        // the next one.
        if (!path) {
            lastError = path.error();
            continue;
        }
        if (!QFileInfo(*path).isFile())
            continue;
        QImageReader reader(*path);
        // Applies the orientation stored in the picture's metadata, so that a rotated photo is
        // loaded upright.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        // A file that is found but cannot be decoded ends the search; a file of the same name in a
        // later folder is not tried.
        if (picture.isNull())
            return Result<CIImage>::failure(
                QStringLiteral("texture \"%1\" cannot be read: %2").arg(dataRef, reader.errorString()));
        return CIImage::imageWithQImage(picture);
    }
    // One folder's refusal is enough to report the name as refused, even if another folder
    // accepted it and had no such file.
    if (!lastError.isEmpty())
        return Result<CIImage>::failure(QStringLiteral("texture \"%1\" refused: %2").arg(dataRef, lastError));
    return Result<CIImage>::failure(QStringLiteral("texture \"%1\" not found").arg(dataRef));
}
