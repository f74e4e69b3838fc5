#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/Result.h"

#include <QLoggingCategory>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTransform>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcFilters)

// Arguments as every filter of the application hands them to kernels and to
// other filters: numbers in single precision, images wrapped in a QVariant.
namespace GXFilterArguments {

// The roundings are out of line (GXFilter.cpp) on purpose: GCC 12.2 at -O2
// vectorises two neighbouring double -> float -> double conversions together
// and then drops them, leaving the doubles unrounded.
[[gnu::noinline]] float toFloat(double value);
[[gnu::noinline]] double toSingle(double value);

inline QVariant imageVariant(const CIImage& image)
{
    return QVariant::fromValue(image);
}

} // namespace GXFilterArguments

// The base of the post effects of the effects menu, and the conventions that
// every filter of the application follows.
//
// A post effect works on the layer's content laid over opaque black, its red
// channel standing for coverage; finalKernel() turns red into alpha after the
// last effect. The pipeline sets inputHeight, inputEffectsScaleFactor and
// inputDrawScale on every effect before it reads "outputImage".
//
// Each concrete filter declares itself once, in its class description
// (description()): name, display name, categories, every input in the order
// the filter lists them ("inputImage", "inputTexture", its numbers) and the
// room it needs around the content. The constructor takes its input keys
// from there; the three pipeline inputs follow them. inputKeys() then moves
// sortedKeys() to the end, the order the style inspector builds its
// controls in.
//
// GXFilterCatalog::registerAll() registers every description under its
// class name before any filter is created by name; constructing a filter
// directly registers them too, so that it finds its attributes.
//
// The shared utility filters (cropFilter() ...) are per thread: the pipeline
// builds post effects on the main thread and on a background queue at once,
// and a shared filter is configured and read as one step. A filter instance is
// plain state: one thread at a time.
class GXFilter : public CIFilter
{
public:
    // ---- Keys ------------------------------------------------------------

    static inline const QString inputHeightKey = QStringLiteral("inputHeight");
    static inline const QString inputEffectsScaleFactorKey = QStringLiteral("inputEffectsScaleFactor");
    static inline const QString inputDrawScaleKey = QStringLiteral("inputDrawScale");
    static inline const QString inputTextureKey = QStringLiteral("inputTexture");
    // Texture placement inputs of the texture-driven effects.
    static inline const QString inputPlacementKey = QStringLiteral("inputPlacement");
    static inline const QString inputScaleKey = QStringLiteral("inputScale");
    static inline const QString inputXPanKey = QStringLiteral("inputX_Pan");
    static inline const QString inputYPanKey = QStringLiteral("inputY_Pan");
    static inline const QString inputRotationKey = QStringLiteral("inputRotation");
    static inline const QString inputInvertKey = QStringLiteral("inputInvert");

    // Placement codes as the inspector offers them; every other code tiles.
    enum Placement { PlacementFit = 1, PlacementStretch = 3, PlacementTile = 4 };

    // ---- Registration ----------------------------------------------------

    // One input of a class description. Numbers are doubles unless the
    // filter registers integers (QVariant(int)); switches carry only default,
    // identity, type.
    struct InputAttributes
    {
        // How the class attributes carry the input.
        enum class Listing {
            Described, // an attribute dictionary with type, limits, default
            Untyped,   // see untypedAttributes()
            Bare,      // the default value itself, no dictionary
            Unlisted,  // not at all: images, and inputs the code sets
        };

        QString key;
        QString type = kCIAttributeTypeScalar;
        QVariant minimum = {};
        QVariant maximum = {};
        QVariant sliderMinimum = {};
        QVariant sliderMaximum = {};
        QVariant defaultValue = {};
        QVariant identity = {};
        QString displayName = {};
        Listing listing = Listing::Described;

        static InputAttributes scalar(const QString& key, double minimum, double maximum, double defaultValue,
                                      double identity, const QString& displayName = {});
        static InputAttributes integer(const QString& key, int minimum, int maximum, int defaultValue,
                                       int identity, const QString& displayName = {});
        static InputAttributes boolean(const QString& key, double defaultValue, double identity,
                                       const QString& displayName = {});
        static InputAttributes untyped(const QString& key, const QVariant& defaultValue);
        static InputAttributes bare(const QString& key, const QVariant& value);
        static InputAttributes unlisted(const QString& key);
        // The inputs that open a texture-driven effect: its image, its
        // texture, and where the texture lies (pan, rotation, scale and
        // placement), in that order.
        static QList<InputAttributes> placedTexture(double defaultScale);
    };

    struct ClassDescription
    {
        QString name;        // the class's own name, e.g. "GXMaskFilter"
        QString displayName; // e.g. "Mask"
        QStringList categories;
        QList<InputAttributes> inputs; // in the order of the filter's input keys
        // The black margin a post effect needs around the content, per side,
        // in input heights: the first visible effect that asks for one lays
        // the content on it. 0 for an effect that works within the content.
        double margin = 0.5;

        QStringList inputKeys() const;
    };

    // The class attribute dictionary of a description (display name,
    // categories, an entry per listed input).
    static QVariantMap classAttributes(const ClassDescription& description);
    // The attribute entry of an input that carries a default but no type (so
    // that no inspector offers it as a slider): its class as the engine's
    // filters name it ("CIColor" or "NSNumber"), its key and the default.
    static QVariantMap untypedAttributes(const QString& key, const QVariant& defaultValue);
    // Registers a filter class with the engine's registry. `make` builds a new
    // initialised instance; the name asked for is not examined. Also serves
    // the style and colour filters, which derive from CIFilter directly.
    static void registerFilterClass(const ClassDescription& description,
                                    std::function<std::shared_ptr<CIFilter>()> make);
    template <class F>
    static void registerFilterClass(const ClassDescription& description)
    {
        registerFilterClass(description, [] { return std::static_pointer_cast<CIFilter>(std::make_shared<F>()); });
    }
    // A class under its own description (F::description()).
    template <class F>
    static void registerFilterClass()
    {
        registerFilterClass<F>(F::description());
    }
    // The margin of the description a class was registered with; the
    // default for any other name (the engine's own filters, unknown names).
    static double marginForFilterName(const QString& name);

    // ---- Inputs ----------------------------------------------------------

    // The platform's keys with sortedKeys() moved last, computed once.
    QStringList inputKeys() const final;
    // The keys inputKeys() puts last, in order; none here.
    virtual QStringList sortedKeys() const;

    // Number inputs as single-precision values widened to double (the
    // filters compute in double from single-precision inputs); unset reads 0.
    double number(const QString& key) const;
    double inputHeight() const { return number(inputHeightKey); }
    double inputEffectsScaleFactor() const { return number(inputEffectsScaleFactorKey); }
    double inputDrawScale() const { return number(inputDrawScaleKey); }
    // Unset images are empty, with the empty extent at the origin.
    CIImage inputImage() const { return imageValue(kCIInputImageKey); }
    CIImage inputTexture() const { return imageValue(inputTextureKey); }

    // "inputTexture" when it can be placed: set, finite and not empty.
    // Otherwise nothing, and the effect returns inputImage() unchanged (the
    // first miss of an instance is logged).
    std::optional<CIImage> usableTexture() const;

    // ---- Shared utility filters (one set per thread) ---------------------

    static CIFilter& cropFilter();
    static CIFilter& constantColorFilter();
    static CIFilter& affineTransformFilter();
    static CIFilter& sourceOverFilter();
    static CIFilter& toneCurveFilter();

    // One set-and-read step on a shared filter each; numbers go in single
    // precision. crop(A, R); black(R) = opaque black cut to R; over(A, B) =
    // A source-over B.
    static CIImage crop(const CIImage& image, const QRectF& rect);
    static CIImage black(const QRectF& rect);
    static CIImage over(const CIImage& image, const CIImage& background);
    static CIImage transformed(const CIImage& image, const QTransform& transform);

    // The kernel the pipeline applies after the last post effect: alpha
    // becomes the red component limited to 0..1 and the sample is
    // premultiplied by it. Built once per process.
    static CIKernel finalKernel();

    // ---- Image operations ------------------------------------------------

    // `image` moved by (f/2, f/2) over a ceil(w + f) x ceil(h + f) rectangle at
    // the origin of `background` (opaque black when nothing).
    static CIImage expandImage(const CIImage& image, double factor, const std::optional<CIColor>& background = {});
    // A straight ramp from 0 to 1 over 0.5 +- factor after a brightness offset.
    static CIImage contrastImage(const CIImage& image, double factor, double offset);
    // A ramp of half-width `factor` around `offset`, kept inside 0.001..0.999.
    static CIImage toneCurveImage(const CIImage& image, double factor, double offset);

    // ---- Texture placement -----------------------------------------------

    // The transforms of the three placements over an image of size W x H.
    // Stretch: scale by W/Tw, H/Th about the origin.
    static QTransform stretchTransform(const QSizeF& textureSize, const QSizeF& imageSize);
    // Fit: zoom 1 below scale 0.5, else 2 * scale, times the cover ratio;
    // pans / 1000 limited to -1..1 move it from centred to edge-aligned.
    static QTransform fitTransform(const QSizeF& textureSize, const QSizeF& imageSize, double scale, double panX,
                                   double panY);
    // Tile: scaled by k about the origin, turned clockwise by `rotation`
    // degrees about `centre`, shifted by `pan` (the pan vector before it is
    // turned with the rotation). k must be positive.
    static QTransform tileTransform(double k, const QPointF& pan, double rotation, const QPointF& centre);

    // The placement of `texture` over an image of extent `imageExtent` by this
    // filter's placement inputs, with pan offset `panOffset` (0 or a quarter of
    // inputHeight, as each effect says). Stretch and Fit return the
    // transformed texture uncropped; Tile repeats it through `affineTile` (the
    // filter's own "CIAffineTile") and cuts it to `imageExtent`. Inverting is
    // left to the caller, whose effect says when.
    CIImage placeTexture(const CIImage& texture, const QRectF& imageExtent, double panOffset, CIFilter& affineTile) const;

    // ---- Texture files ---------------------------------------------------

    // The texture picture named by an effect's "inputTexture_dataRef": looked
    // up in the document resources of the container, then the content
    // library's textures, then the content library; names that leave those
    // folders are refused. A missing or unreadable picture is an error.
    static Result<CIImage> loadTexture(const QString& dataRef);

protected:
    // The name and input keys of the class's description.
    explicit GXFilter(const ClassDescription& description);
    // `ownInputKeys`: the filter's input fields in declaration order.
    GXFilter(const QString& className, const QStringList& ownInputKeys);

private:
    mutable QStringList m_cachedInputKeys;
    mutable bool m_reportedMissingTexture = false;
};
