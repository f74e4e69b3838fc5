// The workspace's tables and settings, and the operating-system tests.

#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/StringAdditions.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/PropertyList.h"

#include <cmath>

namespace {

using GXWorkspaceTables = GXWorkspaceFixture;

// Layers store these indices in documents: none may ever move.
const std::pair<int, const char*> kBlendModeIndices[] = {
    {0, "Default"},
    {1, ""},
    {2, "CISourceAtopCompositing"},
    {3, "CIAdditionCompositing"},
    {4, "CIColorBlendMode"},
    {5, "CIColorBurnBlendMode"},
    {6, "CIColorDodgeBlendMode"},
    {7, "CIDarkenBlendMode"},
    {8, "CIDifferenceBlendMode"},
    {9, "CIDivideBlendMode"},
    {10, "CIExclusionBlendMode"},
    {11, "CIHardLightBlendMode"},
    {12, "CIHueBlendMode"},
    {13, "CILightenBlendMode"},
    {14, "CILinearBurnBlendMode"},
    {15, "CILinearDodgeBlendMode"},
    {16, "CILuminosityBlendMode"},
    {17, "CIMaximumCompositing"},
    {18, "CIMultiplyBlendMode"},
    {19, "CIOverlayBlendMode"},
    {20, "CIPinLightBlendMode"},
    {21, "CISaturationBlendMode"},
    {22, "CIScreenBlendMode"},
    {23, "CISoftLightBlendMode"},
    {24, "CISubtractBlendMode"},
};

} // namespace

// Position is the stored value here: each pair is read as "the name at this index", so inserting,
// removing or reordering a name in compositingFilters() fails at the first index that shifts. A
// new mode can only go at the end, with a new pair beside it.
TEST_F(GXWorkspaceTables, BlendModeTableKeepsItsStoredIndices)
{
    const QStringList table = GXWorkspace::compositingFilters();
    // The size is asserted, not merely expected, because QList::at() needs a valid index and the
    // loop below would run past a shorter list.
    ASSERT_EQ(table.size(), qsizetype(std::size(kBlendModeIndices)));
    for (const auto& [index, name] : kBlendModeIndices)
        EXPECT_EQ(table.at(index), QString::fromLatin1(name)) << index;
    // Leaving out "Default" and the empty name at index 1 turns 25 entries into 23. A position in
    // the allowed list is therefore the stored index less two: CISourceAtopCompositing is 0 there
    // and 2 in documents.
    EXPECT_EQ(GXWorkspace::allowedCompositingFilters(), table.mid(2));
}

// Checks the names against the engine's own category list, so a misspelt name shows up here
// instead of as a filter that cannot be made.
TEST_F(GXWorkspaceTables, EveryBlendModeIsACompositeFilterOfTheImagingEngine)
{
    const QStringList offered = CIFilter::filterNamesInCategory(kCICategoryCompositeOperation);
    for (const QString& name : GXWorkspace::allowedCompositingFilters())
        EXPECT_TRUE(offered.contains(name)) << name.toStdString();
    // The subsets name filters of the same engine, or the menu markers.
    for (const QStringList& subset : {GXWorkspace::glowCompositingFilters(), GXWorkspace::innerShadowCompositingFilters(),
                                      GXWorkspace::gradientCompositingFilters()}) {
        // "Default" leads each subset and is no filter name, which is why the lookup below starts
        // from mid(1).
        EXPECT_EQ(subset.first(), QStringLiteral("Default"));
        for (const QString& name : subset.mid(1)) {
            // "Separator" is a menu marker and may stand anywhere after the first entry, so it is
            // passed over by value and not by position.
            if (name != QLatin1String("Separator")) {
                EXPECT_TRUE(offered.contains(name)) << name.toStdString();
            }
        }
    }
    // The sizes count the markers too: of the nine glow entries the first two are "Default" and
    // "Separator", which leaves seven at most for filters.
    EXPECT_EQ(GXWorkspace::glowCompositingFilters().size(), 9);
    EXPECT_EQ(GXWorkspace::glowCompositingFilters().at(1), QStringLiteral("Separator"));
    EXPECT_EQ(GXWorkspace::innerShadowCompositingFilters().size(), 3);
    EXPECT_EQ(GXWorkspace::gradientCompositingFilters().size(), 4);
}

// Each pair is an older stored value and the index it must give in compositingFilters(). For
// example 11 gives 7, CIDarkenBlendMode, and 37 gives 24, CISubtractBlendMode. Values without a
// counterpart, such as 3 or 29, give 0, the "Default" entry.
TEST_F(GXWorkspaceTables, OlderBlendValuesMapOntoTheTable)
{
    const std::pair<quint64, quint64> cases[] = {
        {0, 0},  {3, 0},   {4, 4},   {5, 2},   {6, 0},   {10, 0},  {11, 7},
        {12, 0}, {13, 14}, {14, 3},  {20, 9},  {28, 17}, {29, 0},  {30, 18},
        {31, 18}, {37, 24},
        // Past the table an old value names nothing we know: normal composition.
        {38, 0}, {1000000, 0},
    };
    // The mapping cannot be turned round: 30 and 31 both give 18, CIMultiplyBlendMode, and many
    // old values share 0.
    for (const auto& [old, index] : cases)
        EXPECT_EQ(GXWorkspace::compositeOperationToCompositeBlendMode(old), index) << old;
}

TEST_F(GXWorkspaceTables, VideoFormatsAndResolutions)
{
    struct Row { const char* title; const char* ext; quint64 tag; };
    // The tag identifies a format, not its extension: QuickTime and HEVC both write "mov" and
    // differ only in tags 0 and 1.
    const Row formats[] = {
        {"QuickTime", "mov", 0}, {"HEVC / H.265", "mov", 1}, {"mp4", "mp4", 2}, {"m4v", "m4v", 3}, {"GIF", "gif", 4},
    };
    const QVariantList table = GXWorkspace::exportVideoFormats();
    // Stops the test on a wrong row count, since the loop indexes `formats` by the table's size
    // and would read past the array if the table were longer.
    ASSERT_EQ(table.size(), qsizetype(std::size(formats)));
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QVariantMap row = table.at(i).toMap();
        EXPECT_EQ(row.value("title").toString(), QString::fromLatin1(formats[i].title));
        EXPECT_EQ(row.value("ext").toString(), QString::fromLatin1(formats[i].ext));
        EXPECT_EQ(row.value("tag").toULongLong(), formats[i].tag);
    }
    // The lookup hands back the whole row as a map. An unknown tag gives an empty map, so callers
    // can test isEmpty() and need no separate error.
    EXPECT_EQ(GXWorkspace::exportVideoFormatWithTag(3).value("ext").toString(), QStringLiteral("m4v"));
    EXPECT_TRUE(GXWorkspace::exportVideoFormatWithTag(9).isEmpty());

    // A system too old for HEVC export lists four rows.
    GXWorkspace::Locations old = m_locations;
    // Starts from a copy of the fixture's locations so that the version number is the only thing
    // that differs from the checks above.
    old.appKitVersionNumber = 1560.9;
    relocate(old);
    EXPECT_EQ(GXWorkspace::exportVideoFormats().size(), 4);
    // The row that goes is HEVC, tag 1. The lookup by tag follows the shortened table, so a tag
    // kept from a newer system can find nothing here.
    EXPECT_TRUE(GXWorkspace::exportVideoFormatWithTag(1).isEmpty());

    // Except for "Document", which has tag 0, the tag is the number of the resolution itself and
    // not its place in the list.
    const std::pair<const char*, quint64> resolutions[] = {{"Document", 0}, {"SD", 480}, {"HD", 720}, {"Full HD", 1080}};
    const QVariantList resolutionTable = GXWorkspace::exportVideoResolutions();
    ASSERT_EQ(resolutionTable.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(resolutionTable.at(i).toMap().value("title").toString(), QString::fromLatin1(resolutions[i].first));
        EXPECT_EQ(resolutionTable.at(i).toMap().value("tag").toULongLong(), resolutions[i].second);
    }
    // 720 finds the third row, while 1, a valid position but no tag, finds nothing: the lookup
    // goes by tag alone.
    EXPECT_EQ(GXWorkspace::exportVideoResolutionWithTag(720).value("title").toString(), QStringLiteral("HD"));
    EXPECT_TRUE(GXWorkspace::exportVideoResolutionWithTag(1).isEmpty());
}

TEST_F(GXWorkspaceTables, UnitNamesAndConversions)
{
    // Several spellings share one code: 0 is millimetres, 1 inches, 2 pixels, 3 points and 4
    // centimetres. The match is exact, so "inches" gives 1 but "Inches" falls through to 3.
    const std::pair<const char*, qint64> names[] = {
        {"px", 2}, {"pixels", 2}, {"in", 1}, {"inches", 1}, {"cm", 4}, {"pt", 3}, {"pts", 3}, {"mm", 0},
        // Case matters, and anything unknown is points.
        {"Inches", 3}, {"MM", 3}, {"", 3}, {"furlongs", 3},
    };
    for (const auto& [name, code] : names)
        EXPECT_EQ(GXWorkspace::unitFormString(QString::fromLatin1(name)), code) << name;

    // The way back has a different fallback: an unknown code is written "px", while an unknown
    // name is read as points. Code 7 therefore becomes "px" and reads back as 2, so only the codes
    // 0 to 4 survive the round trip.
    const std::pair<qint64, const char*> shortNames[] = {
        {0, "mm"}, {1, "in"}, {2, "px"}, {3, "pt"}, {4, "cm"}, {7, "px"}, {-1, "px"},
    };
    for (const auto& [code, name] : shortNames)
        EXPECT_EQ(GXWorkspace::stringFromUnit(code), QString::fromLatin1(name)) << code;

    // A dot is 1/72 inch. One dot is thus 1/72 in inches (code 1) and 25.4/72, about 0.353, in
    // millimetres (code 0).
    EXPECT_DOUBLE_EQ(GXWorkspace::convertDotToMeasurementUnits(1), 1.0 / 72.0);
    EXPECT_DOUBLE_EQ(GXWorkspace::convertDotToMeasurementUnits(0), 25.4 / 72.0);
    // Both values are one inch, 25.4 mm and 2.54 cm, so both must come to 72 dots.
    EXPECT_DOUBLE_EQ(GXWorkspace::convertToDotValue(25.4, 0), 72.0);
    EXPECT_DOUBLE_EQ(GXWorkspace::convertToDotValue(2.54, 4), 72.0);
    // A code outside the units counts as points.
    EXPECT_DOUBLE_EQ(GXWorkspace::convertToDotValue(10.0, 99), 10.0);
}

TEST_F(GXWorkspaceTables, ExportSettingsPerFileType)
{
    const QString jpeg = QStringLiteral("public.jpeg");
    const QString tiff = QStringLiteral("public.tiff");
    // Nothing has been stored for the type yet, so these four answers are the defaults: 72, 0.86,
    // 5 and transparency on.
    EXPECT_EQ(GXWorkspace::exportResolutionForType(jpeg), 72u);
    EXPECT_DOUBLE_EQ(GXWorkspace::qualityFactorForType(jpeg), 0.86);
    EXPECT_EQ(GXWorkspace::compressionForType(jpeg), 5u);
    EXPECT_TRUE(GXWorkspace::isTrancparencyForType(jpeg));

    // The setters are mixed across two types on purpose: each call may change one option of one
    // type, and every other getter must go on giving its default.
    GXWorkspace::setExportResolution(300, tiff);
    GXWorkspace::setIsTrancparency(false, tiff);
    GXWorkspace::setQualityFactor(0.5, jpeg);
    EXPECT_DOUBLE_EQ(GXWorkspace::qualityFactorForType(jpeg), 0.5);
    // The 300 stored for TIFF must not reach JPEG, and setting JPEG's quality must not disturb its
    // resolution.
    EXPECT_EQ(GXWorkspace::exportResolutionForType(jpeg), 72u);
    EXPECT_TRUE(GXWorkspace::isTrancparencyForType(jpeg));
    EXPECT_EQ(GXWorkspace::exportResolutionForType(tiff), 300u);
    EXPECT_FALSE(GXWorkspace::isTrancparencyForType(tiff));
    EXPECT_DOUBLE_EQ(GXWorkspace::qualityFactorForType(tiff), 0.86);

    // One dictionary per type under the documented key.
    const QVariantMap stored = defaults().dictionaryForKey(QStringLiteral("GXExportTypesOptions"));
    // QVariantMap keeps its keys sorted, so JPEG comes first although TIFF was written first.
    EXPECT_EQ(stored.keys(), (QStringList{jpeg, tiff}));
    // Only the option that was set is stored. Defaults are filled in on reading and not written
    // out, so a type's entry may lack any of its options.
    EXPECT_EQ(stored.value(jpeg).toMap().keys(), QStringList{QStringLiteral("quality")});

    // With nothing stored the unit is 0, millimetres, and the size is 0 by 0.
    EXPECT_EQ(GXWorkspace::exportUnits(), 0);
    EXPECT_EQ(GXWorkspace::exportDocumentSize(), QSizeF(0, 0));
    GXWorkspace::setExportUnits(4);
    GXWorkspace::setExportDocumentSize(QSizeF(600, 400.5));
    EXPECT_EQ(GXWorkspace::exportUnits(), 4);
    EXPECT_EQ(GXWorkspace::exportDocumentSize(), QSizeF(600, 400.5));
    // The size is stored as text in the form "{width, height}". Settings already saved depend on
    // this form, so the writer and the reader have to change together.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("GXExportDocumentSize")), QStringLiteral("{600, 400.5}"));
}

// Bad values are written straight into the defaults, past the setters, as a damaged or hand-edited
// settings file would hold them. The getters have to check kind and range on every read, because
// nothing checks what is already stored.
TEST_F(GXWorkspaceTables, BadStoredExportSettingsReadAsDefaults)
{
    struct Case { const char* option; QVariant stored; };
    // The rows cover text that is no number, values out of range (a resolution of 0 or 1e12, a
    // quality of 7.0 or -0.1), a fraction where a whole number is needed (compression 2.5), and
    // containers in place of plain values.
    const Case cases[] = {
        {"resolution", QStringLiteral("abc")}, {"resolution", -5}, {"resolution", 0}, {"resolution", 1e12},
        {"resolution", QVariantList{1}},       {"quality", 7.0},   {"quality", -0.1}, {"quality", QStringLiteral("x")},
        {"compression", QStringLiteral("LZW")}, {"compression", -1}, {"compression", 2.5}, {"compression", 1e9},
        {"isTransparency", QVariantList{}},    {"isTransparency", QStringLiteral("maybe")},
    };
    const QString type = QStringLiteral("public.png");
    for (const Case& c : cases) {
        // Replaces the whole dictionary each time, so no earlier case can leave an option behind.
        // The row's option is the only one stored.
        defaults().setObject(QVariantMap{{type, QVariantMap{{QString::fromLatin1(c.option), c.stored}}}},
                             QStringLiteral("GXExportTypesOptions"));
        // All four getters are read for every row: the bad option must fall back to its default,
        // and it must not upset the other three.
        EXPECT_EQ(GXWorkspace::exportResolutionForType(type), 72u) << c.option;
        EXPECT_DOUBLE_EQ(GXWorkspace::qualityFactorForType(type), 0.86) << c.option;
        EXPECT_EQ(GXWorkspace::compressionForType(type), 5u) << c.option;
        EXPECT_TRUE(GXWorkspace::isTrancparencyForType(type)) << c.option;
    }
    // Values that convert as the platform converts them are taken.
    defaults().setObject(QVariantMap{{type, QVariantMap{{"resolution", QStringLiteral("150")},
                                                        {"isTransparency", QStringLiteral("no")}}}},
                         QStringLiteral("GXExportTypesOptions"));
    // Text is accepted when it converts: "150" reads as 150 and "no" as false, while "abc" and
    // "maybe" above fall back to the defaults.
    EXPECT_EQ(GXWorkspace::exportResolutionForType(type), 150u);
    EXPECT_FALSE(GXWorkspace::isTrancparencyForType(type));

    // Whole settings of the wrong kind.
    defaults().setObject(QStringLiteral("garbage"), QStringLiteral("GXExportTypesOptions"));
    // Text where the dictionary of types should be reads as an empty dictionary, so each type gets
    // its defaults.
    EXPECT_TRUE(GXWorkspace::exportTypesDictionary().isEmpty());
    EXPECT_EQ(GXWorkspace::exportResolutionForType(type), 72u);
    defaults().setObject(QVariantMap{{type, 5}}, QStringLiteral("GXExportTypesOptions"));
    // Here the outer dictionary is sound and only the type's entry, the number 5, is of the wrong
    // kind. It reads as having no options.
    EXPECT_TRUE(GXWorkspace::exportOptionsForType(type).isEmpty());
    GXWorkspace::setQualityFactor(0.25, type); // replaces the broken entry
    EXPECT_DOUBLE_EQ(GXWorkspace::qualityFactorForType(type), 0.25);

    // Units run from 0 to 4, so 9 and -1 read as 0. The text "2" converts, but 2.5 is refused and
    // not rounded, and the name "cm" is not looked up.
    const std::pair<QVariant, qint64> units[] = {{9, 0}, {-1, 0}, {QStringLiteral("2"), 2}, {2.5, 0},
                                                 {QStringLiteral("cm"), 0}, {QVariantMap{}, 0}};
    for (const auto& [stored, expected] : units) {
        defaults().setObject(stored, QStringLiteral("GXExportUnits"));
        EXPECT_EQ(GXWorkspace::exportUnits(), expected) << stored.toString().toStdString();
    }
    // One bad side spoils the whole size: "{-3, 4}" gives 0 by 0, not 0 by 4.
    const std::pair<QVariant, QSizeF> sizes[] = {{QStringLiteral("x"), {0, 0}},        {42, {0, 0}},
                                                 {QStringLiteral("{-3, 4}"), {0, 0}}, {QVariantList{}, {0, 0}},
                                                 {QStringLiteral("{12, 3}"), {12, 3}}};
    for (const auto& [stored, expected] : sizes) {
        defaults().setObject(stored, QStringLiteral("GXExportDocumentSize"));
        EXPECT_EQ(GXWorkspace::exportDocumentSize(), expected) << stored.toString().toStdString();
    }
}

TEST_F(GXWorkspaceTables, PredefinedColoursRepeatEveryNine)
{
    // The index wraps round at nine colours: 10 less 9 is 1. Index 8 is the last with a colour of
    // its own.
    EXPECT_EQ(GXWorkspace::predefinedColorWithIndex(10), GXWorkspace::predefinedColorWithIndex(1));
    const QColor first = GXWorkspace::predefinedColorWithIndex(0);
    // QColor keeps its components as integers, so a fraction such as 0.31 comes back only nearly
    // the same. Full alpha is exact and can be compared directly.
    EXPECT_NEAR(first.redF(), 0.31, 1e-3);
    EXPECT_NEAR(first.greenF(), 0.56, 1e-3);
    EXPECT_NEAR(first.blueF(), 0.88, 1e-3);
    EXPECT_EQ(first.alphaF(), 1.0);
    EXPECT_NEAR(GXWorkspace::predefinedColorWithIndex(8).greenF(), 0.79, 1e-3);
}

TEST_F(GXWorkspaceTables, SystemVersionTests)
{
    // On Linux every "this version and later" branch takes its modern path.
    EXPECT_TRUE(GXWorkspace::isLeopardOrBetter());
    // These first checks run before any relocate(), so they see the version number that the
    // fixture starts with.
    EXPECT_TRUE(GXWorkspace::isSonomaOrBetter());
    EXPECT_TRUE(GXWorkspace::isBigSurOrBetter());
    EXPECT_TRUE(GXWorkspace::isNativeControls());
    EXPECT_TRUE(GXWorkspace::isTintedWindowColor());
    EXPECT_TRUE(GXWorkspace::useNativeInterface());
    EXPECT_FALSE(GXWorkspace::isFiltersPropertyWorking());

    using Test = bool (*)();
    // The order is oldest to newest and the loop below depends on it: a system that passes one
    // test passes all those before it, so a single count describes each version. A new test goes
    // in its place by age, and the counts below change with it.
    const std::pair<const char*, Test> tests[] = {
        {"Leopard", GXWorkspace::isLeopardOrBetter},     {"SnowLeopard", GXWorkspace::isSnowLeopardOrBetter},
        {"Lion", GXWorkspace::isLionOrBetter},           {"MountainLion", GXWorkspace::isMountainLionOrBetter},
        {"Yosemite", GXWorkspace::isYosemiteOrBetter},   {"Capitan", GXWorkspace::isCapitanOrBetter},
        {"Mojave", GXWorkspace::isMojaveOrBetter},       {"BigSur", GXWorkspace::isBigSurOrBetter},
        {"Monterey", GXWorkspace::isMontereyOrBetter},   {"Ventura", GXWorkspace::isVenturaOrBetter},
        {"Sonoma", GXWorkspace::isSonomaOrBetter},
    };
    // Version number, then how many of the tests above answer YES.
    const std::pair<double, int> versions[] = {
        {949.9, 1},  {1025.1, 1}, {1025.2, 2}, {1109.9, 2}, {1110, 3},    {1162, 4},   {1343, 5},
        {1349, 5},   {1349.1, 6}, {1670.9, 6}, {1671, 7},   {1894.9, 7},  {1895, 8},   {2022.6, 8},
        {2022.7, 9}, {2113.6, 9}, {2113.7, 10}, {2299.7, 10}, {2299.8, 11},
    };
    // Many rows come in pairs on either side of a threshold: 2022.6 passes 8 tests and 2022.7
    // passes 9, so Monterey begins at 2022.7.
    for (const auto& [version, yes] : versions) {
        GXWorkspace::Locations chosen = m_locations;
        chosen.appKitVersionNumber = version;
        relocate(chosen);
        // The first `yes` tests must pass and the rest fail. At 1671 the count is 7: Leopard to
        // Mojave answer true, BigSur to Sonoma false.
        for (int i = 0; i < int(std::size(tests)); ++i)
            EXPECT_EQ(tests[i].second(), i < yes) << tests[i].first << " at " << version;
        // This answer is the opposite of the Big Sur test at every version: true up to 1894.9,
        // false from 1895.
        EXPECT_EQ(GXWorkspace::isFiltersPropertyWorking(), !GXWorkspace::isBigSurOrBetter());
    }
}

TEST_F(GXWorkspaceTables, PropertyListConversions)
{
    // Mixes text, a fraction, a whole number and a boolean, nested in a list, so the round trip
    // has to carry each kind of value.
    const QVariantMap value{{"name", QStringLiteral("Layer")}, {"size", 12.5}, {"list", QVariantList{1, true}}};
    const QByteArray xml = GXWorkspace::XMLData(value);
    ASSERT_TRUE(xml.startsWith("<?xml"));
    EXPECT_EQ(GXWorkspace::dictionaryFromXMLData(xml), QVariant(value));
    // Any property-list format is read.
    EXPECT_EQ(GXWorkspace::dictionaryFromXMLData(PropertyList::writeBinary(value).value()), QVariant(value));

    // An invalid value and a QPointF, which has no property-list form, both give empty data, so
    // callers can test isEmpty() before they write anything.
    EXPECT_TRUE(GXWorkspace::XMLData(QVariant()).isEmpty());
    EXPECT_TRUE(GXWorkspace::XMLData(QVariant::fromValue(QPointF(1, 2))).isEmpty());
    // Covers empty data, plain text, XML that breaks off, and a binary header with no usable body.
    // The length 10 is the 8 header bytes and 2 more. Each gives an invalid QVariant, which a
    // caller can tell from an empty dictionary.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a list"), QByteArray("<plist><dict><key>a</key>"),
                                  QByteArray("bplist00\xff\xff", 10)})
        EXPECT_FALSE(GXWorkspace::dictionaryFromXMLData(bad).isValid());
}

TEST_F(GXWorkspaceTables, AnnouncementAddressNeedsTheSiteSetting)
{
    // Without the site setting there is no address to build on, and the answer is an empty string.
    EXPECT_EQ(GXWorkspace::urlStringToAdVersion(QStringLiteral("4.0")), QString());
    defaults().setObject(QStringLiteral("https://example.org/"), QStringLiteral("GXMakerWebSiteURL"));
    // The version is percent-encoded: "&" becomes %26 and "=" becomes %3D, so the text stays one
    // value of `v` and cannot add a parameter. The slash that ends the stored address is not
    // doubled.
    EXPECT_EQ(GXWorkspace::urlStringToAdVersion(QStringLiteral("4.0&x=1")),
              QStringLiteral("https://example.org/appsupport/sets-announcement/index.php?v=4.0%26x%3D1"));
    // An address with the file scheme is refused, with the same empty answer as a missing setting.
    defaults().setObject(QStringLiteral("file:///etc/passwd"), QStringLiteral("GXMakerWebSiteURL"));
    EXPECT_EQ(GXWorkspace::urlStringToAdVersion(QStringLiteral("4.0")), QString());
}

TEST_F(GXWorkspaceTables, CatalogueTitlesComeFromTheBundle)
{
    GXWorkspace::setLocations({}); // the application's own bundle
    const QVariantMap table = GXWorkspace::humanReadableLookupTable();
    // The underscore is part of the key: the table is asked for "paper_", not "paper".
    EXPECT_EQ(table.value(QStringLiteral("paper_")).toString(), QStringLiteral("Paper"));
    EXPECT_TRUE(GXWorkspace::humanReadableLookupKeys().contains(QStringLiteral("wood_")));
}

// The content library's folder names read as people write them, from the
// bundle's table; a name the table lacks comes back as it is, and a bundle
// without the table leaves every name as it is.
TEST_F(GXWorkspaceTables, ContentNamesComeFromTheBundlesTable)
{
    // The table is an XML property list with one entry, so "Grunge" and the empty name below have
    // to take the path for names the table lacks.
    writeFile(bundle(QStringLiteral("LocalizableIcons.strings")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              "<key>Light_effects</key><string>Light Effects</string></dict></plist>");
    const struct
    {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Light_effects", "Light Effects"},
        {"Grunge", "Grunge"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringAdditions::localizedIconTableString(QString::fromLatin1(c.name)), QString::fromLatin1(c.shown))
            << c.name;
    GXWorkspace::setLocations({}); // the application's own bundle
    // The plural shows that the title is looked up: putting a space for the underscore would give
    // "Vector tile".
    EXPECT_EQ(StringAdditions::localizedIconTableString(QStringLiteral("Vector_tile")), QStringLiteral("Vector Tiles"));
    EXPECT_EQ(StringAdditions::localizedIconTableString(QStringLiteral("Light_effects")), QStringLiteral("Light Effects"));
    const QString empty = path(QStringLiteral("empty-bundle"));
    // The folder has to exist, so that what is tested is a bundle without the table and not a
    // missing bundle.
    QDir().mkpath(empty);
    GXWorkspace::Locations bare;
    bare.bundleResources = empty;
    GXWorkspace::setLocations(bare);
    // The same name read "Light Effects" just above. A table kept in memory across setLocations()
    // would still give that, so the lookup has to follow the current bundle.
    EXPECT_EQ(StringAdditions::localizedIconTableString(QStringLiteral("Light_effects")), QStringLiteral("Light_effects"));
}
