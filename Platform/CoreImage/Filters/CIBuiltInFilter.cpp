/*
 * Turns filter descriptions into named, creatable filters that all share one class and differ only
 * in the build function each instance holds. registerDescription flattens a description into an
 * attribute map and a factory, and hands both to registerFilterName. The factory makes an instance
 * and sets its defaults; outputImage then passes that instance to its build function, which reads
 * the inputs back from it. ensureRegistered runs the families of descriptions once per process,
 * and the input helpers fill in the records those families list.
 */
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

#include <mutex>

CIBuiltInFilter::CIBuiltInFilter(const QString& name, const QStringList& inputKeys, Builder build)
    : CIFilter(name, inputKeys), m_build(std::move(build))
{
}

CIImage CIBuiltInFilter::outputImage()
{
    // Calling an empty std::function would throw, so a description without a build function yields
    // a default-constructed image. No result is kept here: each call builds again from the current
    // inputs.
    return m_build ? m_build(*this) : CIImage();
}

void CIBuiltInFilter::registerDescription(const Description& d)
{
    QVariantMap attributes;
    attributes.insert(kCIAttributeFilterDisplayName, d.displayName);
    QStringList categories = d.categories;
    // Added to whatever the description lists, so a family names only its own categories:
    // CIColorInvert gives colour effect and video, and ends up with four.
    categories << kCICategoryBuiltIn << kCICategoryStillImage;
    attributes.insert(kCIAttributeFilterCategories, categories);
    QStringList keys;
    // Optional attributes are left out when unset, not written as zero, so a reader can tell "no
    // maximum" from a maximum of 0. Saturation, for one, has a minimum of 0 and a slider from 0 to
    // 2 but no maximum entry.
    for (const Input& in : d.inputs) {
        keys << in.key;
        QVariantMap a;
        a.insert(kCIAttributeClass, in.className);
        if (!in.type.isEmpty())
            a.insert(kCIAttributeType, in.type);
        if (in.defaultValue.isValid())
            a.insert(kCIAttributeDefault, in.defaultValue);
        if (in.minimum)
            a.insert(kCIAttributeMin, *in.minimum);
        if (in.maximum)
            a.insert(kCIAttributeMax, *in.maximum);
        if (in.sliderMinimum)
            a.insert(kCIAttributeSliderMin, *in.sliderMinimum);
        if (in.sliderMaximum)
            a.insert(kCIAttributeSliderMax, *in.sliderMaximum);
        if (in.identity)
            a.insert(kCIAttributeIdentity, *in.identity);
        a.insert(kCIAttributeName, in.key);
        if (!in.displayName.isEmpty())
            a.insert(kCIAttributeDisplayName, in.displayName);
        // Input maps share one level with the filter-wide attributes, and insert replaces, so an
        // input key must differ from those names and from the other inputs' keys.
        attributes.insert(in.key, a);
    }
    // The factory outlives this call, so it holds copies of the keys and the function and no
    // reference into the description.
    const Builder build = d.build;
    registerFilterName(
        d.name,
        [keys, build](const QString& name) {
            // The constructor is private, which rules out std::make_shared.
            std::shared_ptr<CIBuiltInFilter> filter(new CIBuiltInFilter(name, keys, build));
            filter->setDefaults();
            return std::static_pointer_cast<CIFilter>(filter);
        },
        attributes);
}

void CIBuiltInFilter::registerAll()
{
    CIBuiltInFilters::registerCompositingFilters();
    CIBuiltInFilters::registerColorFilters();
    CIBuiltInFilters::registerGeometryFilters();
    CIBuiltInFilters::registerBlurFilters();
    CIBuiltInFilters::registerShadingFilters();
}

namespace {

// Set on the thread that registers the built-ins, whose registrations must
// not wait for themselves.
thread_local bool registering = false;

} // namespace

void CIBuiltInFilter::ensureRegistered()
{
    // A nested call on the registering thread must return here, as entering call_once again for
    // the same flag would deadlock. The flag is per thread, so other threads still wait until
    // registration is complete.
    if (registering)
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        registering = true;
        registerAll();
        registering = false;
    });
}

CIBuiltInFilter::Input CIBuiltInFilter::imageInput(const QString& key, const QString& displayName)
{
    Input in;
    in.key = key;
    in.className = QStringLiteral("CIImage");
    in.type = kCIAttributeTypeImage;
    in.displayName = displayName;
    return in;
}

CIBuiltInFilter::Input CIBuiltInFilter::scalarInput(const QString& key, const QString& displayName,
                                                    double defaultValue, double minimum,
                                                    std::optional<double> maximum, double sliderMinimum,
                                                    double sliderMaximum, double identity, const QString& type)
{
    Input in;
    in.key = key;
    in.className = QStringLiteral("NSNumber");
    // An empty type means a plain scalar; CIHueAdjust passes the angle type instead.
    in.type = type.isEmpty() ? kCIAttributeTypeScalar : type;
    in.defaultValue = defaultValue;
    in.minimum = minimum;
    in.maximum = maximum;
    in.sliderMinimum = sliderMinimum;
    in.sliderMaximum = sliderMaximum;
    in.identity = identity;
    in.displayName = displayName;
    return in;
}

CIBuiltInFilter::Input CIBuiltInFilter::colorInput(const QString& key, const QString& displayName,
                                                   const CIColor& defaultValue)
{
    Input in;
    in.key = key;
    in.className = QStringLiteral("CIColor");
    in.type = kCIAttributeTypeColor;
    in.defaultValue = QVariant::fromValue(defaultValue);
    in.displayName = displayName;
    return in;
}

CIBuiltInFilter::Input CIBuiltInFilter::vectorInput(const QString& key, const QString& displayName,
                                                    const CIVector& defaultValue, const QString& type)
{
    Input in;
    in.key = key;
    in.className = QStringLiteral("CIVector");
    // May stay empty, and then no type attribute is written: the CIColorMatrix rows do so, while
    // the CIToneCurve points pass the offset type.
    in.type = type;
    in.defaultValue = QVariant::fromValue(defaultValue);
    in.displayName = displayName;
    return in;
}

CIBuiltInFilter::Input CIBuiltInFilter::transformInput(const QString& key, const QString& displayName)
{
    Input in;
    in.key = key;
    in.className = QStringLiteral("NSAffineTransform");
    in.type = kCIAttributeTypeTransform;
    // A default-constructed QTransform is the identity, so an untouched input leaves the geometry
    // alone.
    in.defaultValue = QVariant::fromValue(QTransform());
    in.displayName = displayName;
    return in;
}
