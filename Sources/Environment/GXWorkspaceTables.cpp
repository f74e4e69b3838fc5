// GXWorkspace: the operating-system version tests and the process-wide
// tables and settings (export settings, units, blend modes, video formats,
// predefined colours, catalogue titles, property-list conversions).

#include "Sources/Environment/GXWorkspace.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Foundation/StoredValues.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspacePrivate.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Foundation/UnitsAndAngles.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMutex>
#include <QScreen>
#include <QUrl>

#include <cmath>

using namespace GXWorkspacePrivate;

namespace {

// ---- Settings keys and defaults ---------------------------------------------------

const QString kExportTypesOptionsKey = QStringLiteral("GXExportTypesOptions");
const QString kExportDocumentSizeKey = QStringLiteral("GXExportDocumentSize");
// Read back through numberFrom and checked against the unit codes in exportUnits.
const QString kExportUnitsKey = QStringLiteral("GXExportUnits");
const QString kTableMakerWebSiteKey = QStringLiteral("GXMakerWebSiteURL");

// Keys inside the options of one type. The stored setting is nested two deep: type identifier,
// then option, then value. Renaming a key would make the settings already stored under it
// unreachable.
const QString kResolutionOption = QStringLiteral("resolution");
const QString kQualityOption = QStringLiteral("quality");
const QString kCompressionOption = QStringLiteral("compression");
const QString kTransparencyOption = QStringLiteral("isTransparency");

// These stand in both for a missing option and for a stored one that fails its reader's range
// test.
constexpr quint64 kDefaultResolution = 72;
constexpr double kDefaultQuality = 0.86;
constexpr quint64 kDefaultCompression = 5; // LZW
constexpr bool kDefaultTransparency = true;
// A resolution beyond this is no setting a person made: an export at it
// would ask for bitmaps of absurd size.
constexpr double kMaximumResolution = 9600;

// ---- Operating-system version ------------------------------------------------------
//
// Linux has no AppKit version. The workspace answers a number above every
// threshold the application compares against (the newest is 2299.7), so that
// every "this system version and later" branch takes its modern path:
// native controls, the tinted window colour, no filters property on layers,
// the HEVC export row.
constexpr double kLinuxAppKitVersionNumber = 2400.0;

// The titles of content-library names come from the catalogue table kept
// here, and their display names from the bundle's table of names.
[[maybe_unused]] const bool kTitlesFollowCatalogue = [] {
    // Runs while the program's static objects are initialised; the constant exists only to give
    // the lambda a place to run. Functions are registered, not the tables, so what a lookup
    // answers is what the tables hold at the moment it is called.
    StringAdditions::setCatalogTitlesLookup([] {
        return StringAdditions::CatalogTitles{GXWorkspace::humanReadableLookupTable(),
                                              GXWorkspace::humanReadableLookupKeys()};
    });
    StringAdditions::setIconsTableLookup([] { return GXWorkspace::contentNamesTable(); });
    return true;
}();

using StoredValues::boolFrom;
using StoredValues::numberFrom;

// Gives an invalid QVariant when nothing is stored for the type or for the option, so callers need
// a default for that case.
QVariant exportOption(const QString& typeIdentifier, const QString& option)
{
    return GXWorkspace::exportOptionsForType(typeIdentifier).value(option);
}

// Changes one option by reading the type's options, replacing the one and writing them all back,
// so the other options of the type survive.
void setExportOption(const QString& typeIdentifier, const QString& option, const QVariant& value)
{
    QVariantMap options = GXWorkspace::exportOptionsForType(typeIdentifier);
    options.insert(option, value);
    GXWorkspace::setOptions(options, typeIdentifier);
}

// Takes Millimetres and Centimetres as the ends of the range of codes. A unit added outside them
// would be read as points by unitFromCode, and as millimetres by exportUnits, until these bounds
// are moved.
bool isUnitCode(qint64 unit)
{
    return unit >= qint64(cardUnits::Millimetres) && unit <= qint64(cardUnits::Centimetres);
}

// Codes outside the enumeration count as points, like unknown unit names.
cardUnits unitFromCode(qint64 unit)
{
    return isUnitCode(unit) ? cardUnits(unit) : cardUnits::Points;
}

// When a key is listed twice, the later entry wins.
QVariantMap dictionary(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// Searches in table order and answers an empty dictionary when no row matches. A row without a tag
// would read as tag 0, so rows for these tables must carry one.
QVariantMap firstWithTag(const QVariantList& table, quint64 tag)
{
    for (const QVariant& row : table) {
        const QVariantMap entry = row.toMap();
        if (entry.value(QStringLiteral("tag")).toULongLong() == tag)
            return entry;
    }
    return QVariantMap();
}

} // namespace

// ---- Operating-system version tests -------------------------------------------------------

double GXWorkspace::appKitVersionNumber()
{
    // A number chosen with setLocations goes before the built-in one, which lets the tests below
    // answer as an earlier system would. With 1343 chosen, isYosemiteOrBetter is true and
    // isCapitanOrBetter false.
    const double chosen = chosenAppKitVersionNumber();
    return chosen > 0.0 ? chosen : kLinuxAppKitVersionNumber;
}

bool GXWorkspace::isLeopardOrBetter()
{
    return std::floor(appKitVersionNumber()) >= 949;
}

bool GXWorkspace::isSnowLeopardOrBetter()
{
    return appKitVersionNumber() >= 1025.2;
}

bool GXWorkspace::isLionOrBetter()
{
    return appKitVersionNumber() >= 1110;
}

bool GXWorkspace::isMountainLionOrBetter()
{
    return appKitVersionNumber() >= 1162;
}

bool GXWorkspace::isYosemiteOrBetter()
{
    return appKitVersionNumber() >= 1343;
}

// Strictly above, unlike most tests before it: 1349 itself answers false, 1349.1 true.
bool GXWorkspace::isCapitanOrBetter()
{
    return appKitVersionNumber() > 1349;
}

bool GXWorkspace::isMojaveOrBetter()
{
    return appKitVersionNumber() >= 1671;
}

// The fraction is cut off before a strict comparison, so 1894.6 still answers false and 1895 is
// the first number to answer true. Without the floor, 1894.6 would pass.
bool GXWorkspace::isBigSurOrBetter()
{
    return std::floor(appKitVersionNumber()) > 1894;
}

// The fraction counts here: 2022.6 itself answers false.
bool GXWorkspace::isMontereyOrBetter()
{
    return appKitVersionNumber() > 2022.6;
}

bool GXWorkspace::isVenturaOrBetter()
{
    return appKitVersionNumber() > 2113.6;
}

// The highest threshold of these tests. The built-in number 2400 must stay above it for the newest
// branches to be taken.
bool GXWorkspace::isSonomaOrBetter()
{
    return appKitVersionNumber() > 2299.7;
}

// The exact opposite of isBigSurOrBetter, so it is false with the built-in number.
bool GXWorkspace::isFiltersPropertyWorking()
{
    return !isBigSurOrBetter();
}

bool GXWorkspace::useNativeInterface()
{
    return isLionOrBetter();
}

bool GXWorkspace::isTintedWindowColor()
{
    return isBigSurOrBetter();
}

// Whether the controls draw through the desktop's style (true) or with the
// application's skins: the setting "GXNativeControls", read at the first
// request and kept for the run (or until setLocations); without the
// setting, what the running system's version chooses.
bool GXWorkspace::isNativeControls()
{
    int choice = nativeControlsChoice().load();
    if (choice < 0) {
        // One look for the whole run: controls made before and after a change
        // of the setting must not mix skins and desktop drawing.
        const QVariant setting = userDefaults().objectForKey(QStringLiteral("GXNativeControls"));
        // A stored setting decides whatever the version is. Without one, the built-in 2400 is at
        // least 1671 and gives 1, desktop drawing; a chosen number of 1500 would give 0, the
        // skins.
        choice = (setting.isValid() ? setting.toBool() : isMojaveOrBetter()) ? 1 : 0;
        nativeControlsChoice().store(choice);
    }
    return choice == 1;
}

// ---- Display ---------------------------------------------------------------------------------

double GXWorkspace::displayScalingFactor()
{
    // Measured at the first call and fixed for the run, so a window moved to another screen later
    // does not change it. The first call must come after the QGuiApplication is made; an earlier
    // one would fix the factor at 1.
    static const double factor = [] {
        // Without a graphical application, as in a console program, there is no screen to ask, and
        // the factor is 1.
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        const double ratio = screen ? screen->devicePixelRatio() : 1.0;
        // The answer is finite and above 0 in every case, so callers may divide by it.
        return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    }();
    return factor;
}

// ---- Export settings ---------------------------------------------------------------------------

QVariantMap GXWorkspace::exportTypesDictionary()
{
    // A stored value of another kind reads as an empty dictionary, so every type then falls back
    // to its defaults.
    const QVariant stored = userDefaults().objectForKey(kExportTypesOptionsKey);
    return stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
}

void GXWorkspace::setExportTypesDictionary(const QVariantMap& dictionary)
{
    // Replaces the options of all types at once; setOptions is the way to change one type.
    userDefaults().setObject(dictionary, kExportTypesOptionsKey);
}

QVariantMap GXWorkspace::exportOptionsForType(const QString& typeIdentifier)
{
    // The inner value is checked like the outer one: one damaged type loses only its own options.
    const QVariant options = exportTypesDictionary().value(typeIdentifier);
    return options.typeId() == QMetaType::QVariantMap ? options.toMap() : QVariantMap();
}

void GXWorkspace::setOptions(const QVariantMap& options, const QString& typeIdentifier)
{
    // The whole dictionary is one setting, so it is read, changed for this type and written back;
    // writing only the one type would drop the others.
    QVariantMap all = exportTypesDictionary();
    all.insert(typeIdentifier, options);
    setExportTypesDictionary(all);
}

quint64 GXWorkspace::exportResolutionForType(const QString& typeIdentifier)
{
    const std::optional<double> value = numberFrom(exportOption(typeIdentifier, kResolutionOption));
    // The range is tested before rounding: 299.6 gives 300, but 0.6 gives the default 72 and not
    // 1, and 9600.4 gives 72 as well.
    if (!value || *value < 1 || *value > kMaximumResolution)
        return kDefaultResolution;
    return quint64(std::llround(*value));
}

void GXWorkspace::setExportResolution(quint64 dotsPerInch, const QString& typeIdentifier)
{
    // Stored without a check, as in the other setters here; the reader does the checking. A
    // resolution of 0 is stored, and reads back as 72.
    setExportOption(typeIdentifier, kResolutionOption, QVariant::fromValue(dotsPerInch));
}

double GXWorkspace::qualityFactorForType(const QString& typeIdentifier)
{
    const std::optional<double> value = numberFrom(exportOption(typeIdentifier, kQualityOption));
    // Both ends are allowed. A value that is not a number fails the comparisons and gives 0.86, as
    // does a percentage such as 86.
    return value && *value >= 0.0 && *value <= 1.0 ? *value : kDefaultQuality;
}

void GXWorkspace::setQualityFactor(double quality, const QString& typeIdentifier)
{
    setExportOption(typeIdentifier, kQualityOption, quality);
}

quint64 GXWorkspace::compressionForType(const QString& typeIdentifier)
{
    // TIFF compression codes are 16-bit unsigned numbers.
    const std::optional<double> value = numberFrom(exportOption(typeIdentifier, kCompressionOption));
    // Codes are names, not amounts, so a fraction is refused instead of rounded: 7.5 gives the
    // default 5 and not 7 or 8. A value that is not a number differs from its own floor and is
    // refused the same way.
    if (!value || *value < 0 || *value > 65535 || *value != std::floor(*value))
        return kDefaultCompression;
    return quint64(*value);
}

void GXWorkspace::setCompression(quint64 compression, const QString& typeIdentifier)
{
    setExportOption(typeIdentifier, kCompressionOption, QVariant::fromValue(compression));
}

bool GXWorkspace::isTrancparencyForType(const QString& typeIdentifier)
{
    // The default applies only when boolFrom finds no answer; a stored false stays false.
    return boolFrom(exportOption(typeIdentifier, kTransparencyOption)).value_or(kDefaultTransparency);
}

void GXWorkspace::setIsTrancparency(bool transparent, const QString& typeIdentifier)
{
    setExportOption(typeIdentifier, kTransparencyOption, transparent);
}

QSizeF GXWorkspace::exportDocumentSize()
{
    // The size is kept as text, so any other kind of value counts as not set.
    const QVariant stored = userDefaults().objectForKey(kExportDocumentSizeKey);
    if (stored.typeId() != QMetaType::QString)
        return QSizeF(0, 0);
    const QSizeF size = GeometryStrings::sizeFromString(stored.toString());
    // One bad side discards both: a width of -1 with a height of 600 gives 0 by 0. A size with
    // only one side at 0 passes, so callers must expect a zero on either side.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0 || size.height() < 0)
        return QSizeF(0, 0);
    return size;
}

void GXWorkspace::setExportDocumentSize(const QSizeF& size)
{
    userDefaults().setObject(GeometryStrings::stringFromSize(size), kExportDocumentSizeKey);
}

qint64 GXWorkspace::exportUnits()
{
    const std::optional<double> value = numberFrom(userDefaults().objectForKey(kExportUnitsKey));
    // A missing value, a fraction or a code outside the enumeration gives millimetres. This
    // differs from unitFromCode, which takes an unknown code for points.
    if (!value || *value != std::floor(*value) || !isUnitCode(qint64(*value)))
        return qint64(cardUnits::Millimetres);
    return qint64(*value);
}

void GXWorkspace::setExportUnits(qint64 unit)
{
    // Any number is stored as given; exportUnits refuses unknown codes when reading.
    userDefaults().setInteger(unit, kExportUnitsKey);
}

// ---- Units ------------------------------------------------------------------------------------------

qint64 GXWorkspace::unitFormString(const QString& unitName)
{
    // Names are compared exactly, so "PX" or " px" is not recognised and ends as points. Several
    // spellings lead to one unit, and stringFromUnit gives back only the short one: "inches" comes
    // back as "in".
    if (unitName == QLatin1String("px") || unitName == QLatin1String("pixels"))
        return qint64(cardUnits::Pixels);
    if (unitName == QLatin1String("in") || unitName == QLatin1String("inches"))
        return qint64(cardUnits::Inches);
    if (unitName == QLatin1String("cm"))
        return qint64(cardUnits::Centimetres);
    if (unitName == QLatin1String("pt") || unitName == QLatin1String("pts"))
        return qint64(cardUnits::Points);
    if (unitName == QLatin1String("mm"))
        return qint64(cardUnits::Millimetres);
    return qint64(cardUnits::Points);
}

QString GXWorkspace::stringFromUnit(qint64 unit)
{
    switch (unit) {
    case qint64(cardUnits::Millimetres):
        return QStringLiteral("mm");
    case qint64(cardUnits::Inches):
        return QStringLiteral("in");
    case qint64(cardUnits::Points):
        return QStringLiteral("pt");
    case qint64(cardUnits::Centimetres):
        return QStringLiteral("cm");
    // Pixels have no case of their own and come through here, together with every code outside the
    // enumeration.
    default:
        return QStringLiteral("px");
    }
}

double GXWorkspace::convertDotToMeasurementUnits(qint64 unit)
{
    // The length of a single pixel in the given unit, the factor by which a length in pixels is
    // multiplied.
    return SizeToSize(1.0, cardUnits::Pixels, unitFromCode(unit));
}

double GXWorkspace::convertToDotValue(double value, qint64 unit)
{
    // The opposite direction to convertDotToMeasurementUnits, for a whole value instead of a
    // factor. Unknown codes are taken for points in both, so the two stay in step.
    return SizeToSize(value, unitFromCode(unit), cardUnits::Pixels);
}

// ---- Blend modes -------------------------------------------------------------------------------------

QStringList GXWorkspace::allowedCompositingFilters()
{
    // The order counts as much as the names: compositingFilters numbers them by position after its
    // two leading entries, so the first name has index 2 and CIMultiplyBlendMode, the 17th, index
    // 18. A name inserted or moved would change the meaning of stored indexes; new ones belong at
    // the end.
    return {
        QStringLiteral("CISourceAtopCompositing"),
        QStringLiteral("CIAdditionCompositing"),
        QStringLiteral("CIColorBlendMode"),
        QStringLiteral("CIColorBurnBlendMode"),
        QStringLiteral("CIColorDodgeBlendMode"),
        QStringLiteral("CIDarkenBlendMode"),
        QStringLiteral("CIDifferenceBlendMode"),
        QStringLiteral("CIDivideBlendMode"),
        QStringLiteral("CIExclusionBlendMode"),
        QStringLiteral("CIHardLightBlendMode"),
        QStringLiteral("CIHueBlendMode"),
        QStringLiteral("CILightenBlendMode"),
        QStringLiteral("CILinearBurnBlendMode"),
        QStringLiteral("CILinearDodgeBlendMode"),
        QStringLiteral("CILuminosityBlendMode"),
        QStringLiteral("CIMaximumCompositing"),
        QStringLiteral("CIMultiplyBlendMode"),
        QStringLiteral("CIOverlayBlendMode"),
        QStringLiteral("CIPinLightBlendMode"),
        QStringLiteral("CISaturationBlendMode"),
        QStringLiteral("CIScreenBlendMode"),
        QStringLiteral("CISoftLightBlendMode"),
        QStringLiteral("CISubtractBlendMode"),
    };
}

QStringList GXWorkspace::compositingFilters()
{
    // Layers store an index into this table, so it is the whole allowed list
    // whatever the imaging engine offers: leaving a name out would move every
    // later blend mode of every stored document. A name the engine lacks is
    // logged once; a layer using it then composes normally.
    static const QStringList table = [] {
        // Two entries come before the filters, "Default" at 0 and an empty name at 1. With the 23
        // allowed names this makes indexes 0 to 24.
        QStringList names{QStringLiteral("Default"), QString()};
        const QStringList offered = CIFilter::filterNamesInCategory(kCICategoryCompositeOperation);
        for (const QString& name : allowedCompositingFilters()) {
            if (!offered.contains(name))
                qCWarning(lcGXWorkspace) << "Blend mode filter not available:" << name;
            names.append(name);
        }
        return names;
    }();
    return table;
}

QStringList GXWorkspace::glowCompositingFilters()
{
    // A shorter list with an order of its own, so an index into it must not be used with
    // compositingFilters: CIScreenBlendMode is 2 here and 22 there. The second entry is the word
    // "Separator", not an empty name.
    return {
        QStringLiteral("Default"),
        QStringLiteral("Separator"),
        QStringLiteral("CIScreenBlendMode"),
        QStringLiteral("CILuminosityBlendMode"),
        QStringLiteral("CIMultiplyBlendMode"),
        QStringLiteral("CIOverlayBlendMode"),
        QStringLiteral("CISaturationBlendMode"),
        QStringLiteral("CIHueBlendMode"),
        QStringLiteral("CILinearBurnBlendMode"),
    };
}

QStringList GXWorkspace::innerShadowCompositingFilters()
{
    // Again numbered on its own: CIMultiplyBlendMode is 1 here.
    return {QStringLiteral("Default"), QStringLiteral("CIMultiplyBlendMode"), QStringLiteral("CIScreenBlendMode")};
}

QStringList GXWorkspace::gradientCompositingFilters()
{
    // CIColorBlendMode is 1 here and 4 in compositingFilters, so these indexes are not
    // interchangeable either.
    return {QStringLiteral("Default"), QStringLiteral("CIColorBlendMode"), QStringLiteral("CIMultiplyBlendMode"),
            QStringLiteral("CIScreenBlendMode")};
}

// Translates a number from an old archive into an index of compositingFilters. The single cases
// come first, then two shifted ranges; whatever is left becomes 0, "Default". The results depend
// on the order of allowedCompositingFilters: 11 gives 7, which is CIDarkenBlendMode, and 30 gives
// 18, CIMultiplyBlendMode.
quint64 GXWorkspace::compositeOperationToCompositeBlendMode(quint64 oldValue)
{
    switch (oldValue) {
    case 4:
        return 4;
    case 5:
        return 2;
    case 11:
        return 7;
    case 13:
        return 14;
    case 30:
        return 18;
    default:
        break;
    }
    // 14 becomes 3, CIAdditionCompositing, and 28 becomes 17, CIMaximumCompositing. 29 belongs to
    // neither range nor to a single case, so it ends as 0.
    if (oldValue >= 14 && oldValue <= 28)
        return oldValue - 11;
    // The lower bound keeps the subtraction of unsigned numbers from wrapping round.
    if (oldValue >= 31) {
        // Past the end of the table an old archive names no blend mode we know.
        const quint64 index = oldValue - 13;
        // 31 becomes 18 and 37 becomes 24, the last index; 38 would be 25, past the end, and gives
        // 0.
        return index < quint64(compositingFilters().size()) ? index : 0;
    }
    return 0;
}

// ---- Video export -------------------------------------------------------------------------------------

QVariantList GXWorkspace::exportVideoFormats()
{
    // Rows are identified by their tag, not by their place or extension: the HEVC row can be
    // missing, which moves the later rows up, and it shares "mov" with QuickTime.
    QVariantList formats;
    auto add = [&formats](const char* title, const char* extension, quint64 tag) {
        formats.append(dictionary({{QStringLiteral("title"), QString::fromLatin1(title)},
                                   {QStringLiteral("ext"), QString::fromLatin1(extension)},
                                   {QStringLiteral("tag"), QVariant::fromValue(tag)}}));
    };
    add("QuickTime", "mov", 0);
    // Only the HEVC row depends on the system version. With a chosen number below 1561 the list
    // has four rows, and mp4 keeps tag 2 although it is then second.
    if (std::floor(appKitVersionNumber()) >= 1561)
        add("HEVC / H.265", "mov", 1);
    add("mp4", "mp4", 2);
    add("m4v", "m4v", 3);
    add("GIF", "gif", 4);
    return formats;
}

QVariantList GXWorkspace::exportVideoResolutions()
{
    // Here too the tag identifies the row: 0 finds "Document" and 720 finds "HD", while a number
    // between them finds nothing.
    QVariantList resolutions;
    auto add = [&resolutions](const char* title, quint64 tag) {
        resolutions.append(dictionary(
            {{QStringLiteral("title"), QString::fromLatin1(title)}, {QStringLiteral("tag"), QVariant::fromValue(tag)}}));
    };
    add("Document", 0);
    add("SD", 480);
    add("HD", 720);
    add("Full HD", 1080);
    return resolutions;
}

QVariantMap GXWorkspace::exportVideoFormatWithTag(quint64 tag)
{
    // The list is built anew for the current version, so tag 1 gives an empty dictionary where
    // HEVC is not offered. Callers must allow for an empty answer.
    return firstWithTag(exportVideoFormats(), tag);
}

QVariantMap GXWorkspace::exportVideoResolutionWithTag(quint64 tag)
{
    return firstWithTag(exportVideoResolutions(), tag);
}

// ---- Colours ------------------------------------------------------------------------------------------

QColor GXWorkspace::predefinedColorWithIndex(quint64 index)
{
    static const float table[9][3] = {
        {0.31f, 0.56f, 0.88f}, {0.90f, 0.28f, 0.70f}, {0.59f, 0.77f, 0.19f},
        {0.51f, 0.33f, 0.84f}, {0.86f, 0.32f, 0.43f}, {0.15f, 0.72f, 0.76f},
        {0.93f, 0.53f, 0.13f}, {0.66f, 0.17f, 0.64f}, {0.91f, 0.79f, 0.19f},
    };
    // Goes round the nine colours, so any index is allowed: 8 gives the last colour, 9 the first
    // again and 10 the second.
    const float* rgb = table[index % 9];
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f);
}

// ---- Catalogue titles ----------------------------------------------------------------------------------

namespace {

// The mutex guards the other three members. The keys are taken from the table when it is read, so
// the two belong together.
struct CatalogTitles
{
    QMutex mutex;
    bool loaded = false;
    QVariantMap table;
    QStringList keys;
};

// Made at the first call, so it exists in time even for a caller that runs during static
// initialisation.
CatalogTitles& catalogTitles()
{
    static CatalogTitles titles;
    return titles;
}

} // namespace

namespace {

// The display names of content-library folders, read once per bundle.
struct ContentNames
{
    QMutex mutex;
    // The resources folder the table was read for, compared with the current one at each request.
    QString readFrom;
    QVariantMap table;
};

ContentNames& contentNames()
{
    static ContentNames names;
    return names;
}

} // namespace

// Answers from memory as long as the resources folder is the same; after setLocations has changed
// it, the next call reads the new bundle's file.
QVariantMap GXWorkspace::contentNamesTable()
{
    ContentNames& names = contentNames();
    const QString root = bundleResourcesRoot();
    QMutexLocker locker(&names.mutex);
    if (names.readFrom != root) {
        // Noted before the reading is tried, so a missing or unreadable file is not tried again,
        // nor warned about again, until the folder changes.
        names.readFrom = root;
        // Without this, a new bundle that has no such file would go on showing the names of the
        // previous one.
        names.table.clear();
        const QString path = confinedPath(root, QStringLiteral("LocalizableIcons.strings"));
        if (!path.isEmpty() && itemExists(path)) {
            const Result<QVariant> read = PropertyList::readFile(path);
            if (read && read->typeId() == QMetaType::QVariantMap)
                names.table = read->toMap();
            else
                qCWarning(lcGXWorkspace).noquote() << "LocalizableIcons:" << (read ? QStringLiteral("not a dictionary") : read.error());
        }
    }
    // The copy is taken while the lock is still held. Qt shares the data of a map until one side
    // changes it, so copying costs little.
    return names.table;
}

// Unlike contentNamesTable, this keeps the first table read successfully for the rest of the run,
// even when the resources folder changes later.
QVariantMap GXWorkspace::humanReadableLookupTable()
{
    CatalogTitles& titles = catalogTitles();
    QMutexLocker locker(&titles.mutex);
    // A missing or unreadable file leaves this false, so the next call looks again and the titles
    // can still appear, for instance once setLocations has named the right folder. An unreadable
    // file is therefore warned about at each call.
    if (!titles.loaded) {
        const QString path = confinedPath(bundleResourcesRoot(), QStringLiteral("CatalogTitles.strings"));
        if (!path.isEmpty() && itemExists(path)) {
            const Result<QVariant> read = PropertyList::readFile(path);
            if (read && read->typeId() == QMetaType::QVariantMap) {
                titles.table = read->toMap();
                // The keys come out sorted, as a QMap keeps them, and not in the order of the
                // file.
                titles.keys = titles.table.keys();
                titles.loaded = true;
            } else {
                qCWarning(lcGXWorkspace).noquote() << "CatalogTitles:" << (read ? QStringLiteral("not a dictionary") : read.error());
            }
        }
    }
    return titles.table;
}

QStringList GXWorkspace::humanReadableLookupKeys()
{
    // Called for its loading, not for its answer. It must stay before the lock below: it takes the
    // same mutex, which is not recursive, and calling it with the lock held would block for ever.
    humanReadableLookupTable();
    CatalogTitles& titles = catalogTitles();
    QMutexLocker locker(&titles.mutex);
    return titles.keys;
}

// ---- Property lists -------------------------------------------------------------------------------------

QByteArray GXWorkspace::XMLData(const QVariant& propertyList)
{
    // An empty array stands for both failures, nothing given and a value that cannot be written;
    // the log tells them apart.
    if (!propertyList.isValid()) {
        qCWarning(lcGXWorkspace) << "XMLData: no dictionary";
        return QByteArray();
    }
    const Result<QByteArray> data = PropertyList::writeXml(propertyList);
    if (!data) {
        qCWarning(lcGXWorkspace).noquote() << QStringLiteral("XMLData: %1").arg(data.error());
        return QByteArray();
    }
    return data.value();
}

QVariant GXWorkspace::dictionaryFromXMLData(const QByteArray& data)
{
    // Empty input is answered here, so the log says that there was no data instead of reporting a
    // parsing error.
    if (data.isEmpty()) {
        qCWarning(lcGXWorkspace) << "dictionaryFromXMLData: no data";
        return QVariant();
    }
    const Result<QVariant> value = PropertyList::read(data);
    if (!value) {
        qCWarning(lcGXWorkspace).noquote() << QStringLiteral("dictionaryFromXMLData: %1").arg(value.error());
        return QVariant();
    }
    // Despite the method's name the value may be of another property-list kind than a dictionary,
    // so callers must test it, as readCustomShaderDictionaryFromFile does.
    return value.value();
}

// ---- Web pages ---------------------------------------------------------------------------------------------

QString GXWorkspace::urlStringToAdVersion(const QString& version)
{
    // The site's address comes from the settings, and an empty string is the answer when there is
    // none to use. A version such as "2&x=1" is added as "2%26x%3D1" and so remains a single
    // value.
    QString site = userDefaults().stringForKey(kTableMakerWebSiteKey).trimmed();
    const QUrl url(site, QUrl::StrictMode);
    // The address must parse strictly, name a host and use http or https. A missing setting is an
    // ordinary case and gives no warning; only an address that is present and refused does.
    if (site.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        if (!site.isEmpty())
            qCWarning(lcGXWorkspace) << "The maker's web-site address is not an http(s) address";
        return QString();
    }
    // The path added below begins with a slash, so those at the end are removed first, however
    // many there are; otherwise the address would contain two in a row.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // The version goes into a query: escaped, so that it cannot add parameters.
    return site + QStringLiteral("/appsupport/sets-announcement/index.php?v=")
           + QString::fromLatin1(QUrl::toPercentEncoding(version));
}
