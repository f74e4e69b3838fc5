/*
 * Checks how ColorAdditions picks, parses, stores and converts colours. Nearly all comparisons go
 * through colorNear, which works on RGB components with a small tolerance, while g and c build the
 * expected greys and opaque colours. Theme tests use the ColorAdditionsTheme fixture: use()
 * changes application-wide state, so it must run before the colour is asked for, and TearDown puts
 * that state back. The hue, saturation and brightness functions are measured against Ogre's own
 * conversion rather than against written-out numbers.
 */
#include "Sources/Foundation/ColorAdditions.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace ColorAdditions;

// QColor keeps 16 bits a component.
constexpr double kTolerance = 1.0 / 65535.0 + 1e-7;

::testing::AssertionResult colorNear(const QColor& actual, double r, double g, double b, double a = 1.0,
                                     double tolerance = kTolerance)
{
    // An invalid QColor reads as black, so without this check it would pass wherever black is
    // expected.
    if (!actual.isValid())
        return ::testing::AssertionFailure() << "invalid colour";
    // All components come from one RGB copy, so an HSV or CMYK colour is judged by its RGB value.
    const QColor c = actual.toRgb();
    // Each component is checked by itself, alpha included, so clear black and opaque black differ.
    // The default tolerance is one 16-bit step plus a little room for float rounding.
    if (std::abs(c.redF() - r) > tolerance || std::abs(c.greenF() - g) > tolerance
        || std::abs(c.blueF() - b) > tolerance || std::abs(c.alphaF() - a) > tolerance)
        return ::testing::AssertionFailure() << "got (" << c.redF() << ", " << c.greenF() << ", " << c.blueF()
                                             << ", " << c.alphaF() << ") expected (" << r << ", " << g << ", " << b
                                             << ", " << a << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected)
{
    // The expected colour may be in another model as well, so it is converted before its
    // components are read.
    const QColor e = expected.toRgb();
    return colorNear(actual, e.redF(), e.greenF(), e.blueF(), e.alphaF());
}

// The appearance the theme is asked in: chosen for the application, or an
// old system without an appearance switch. Restores the platform's own.
class ColorAdditionsTheme : public ::testing::Test
{
protected:
    // One value for each expected column of ThemeRow.
    enum class Mode { Dark, Light, BeforeAppearances };

    void use(Mode mode)
    {
        // Both settings are written on every call. Dark and Light store 0.0, so switching back
        // from BeforeAppearances does not leave 1561 behind.
        GXWorkspace::Locations locations;
        // 10.13: no appearance switch.
        locations.appKitVersionNumber = mode == Mode::BeforeAppearances ? 1561.0 : 0.0;
        GXWorkspace::setLocations(locations);
        // BeforeAppearances gets the light appearance here, yet its expected text colour is 0.79
        // like the dark one and not 0.0. The system version therefore has to win over the chosen
        // appearance.
        GXEnvironment::setApplicationAppearance(mode == Mode::Dark ? GXEnvironment::darkAquaAppearanceName
                                                                   : GXEnvironment::aquaAppearanceName);
    }

    // Runs after each test of the fixture, even one stopped by an ASSERT. Both settings outlive
    // the test, so later tests would otherwise see the last mode used.
    void TearDown() override
    {
        GXWorkspace::setLocations({});
        GXEnvironment::setApplicationAppearance(QString());
    }
};

// One theme colour with its expected value in each mode; the name serves the failure message.
struct ThemeRow
{
    const char* name;
    // A function and not a colour, because the value must be computed after use() has set the
    // mode.
    QColor (*color)();
    QColor dark;
    QColor light;
    QColor before;
};

// Level and alpha run from 0 to 1: g(0) is opaque black, g(0, 0) is fully transparent.
QColor g(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

QColor c(double r, double gr, double b)
{
    return QColor::fromRgbF(r, gr, b);
}

TEST_F(ColorAdditionsTheme, ThemeColoursFollowTheAppearance)
{
    // The columns are dark, light and before appearances. The last equals the dark one except in
    // two rows: comboPanelBackgroundColor (0.196 against 0.2) and sharpBackgroundViewColor (0.12
    // against 0.2). Even the smaller gap of 0.004 is far above the tolerance, so mixing up the two
    // columns would be noticed.
    const ThemeRow rows[] = {
        {"contentPanelBackgroundColor", contentPanelBackgroundColor, g(0.24), g(0.925), g(0.24)},
        {"sharpContentViewColor", sharpContentViewColor, g(0.24), g(0.925), g(0.24)},
        {"highlightContentPanelBackgroundColor", highlightContentPanelBackgroundColor, g(0.3), g(0.82), g(0.3)},
        {"comboPanelBackgroundColor", comboPanelBackgroundColor, g(0.196), g(0.925), g(0.2)},
        {"comboPanelHighlightColor", comboPanelHighlightColor, g(0.32), g(0.84), g(0.32)},
        {"sharpBackgroundViewColor", sharpBackgroundViewColor, g(0.12), g(0.8), g(0.2)},
        {"sharpSelectionColor", sharpSelectionColor, g(0.45), g(0.67), g(0.45)},
        {"sharpTableTextColor", sharpTableTextColor, g(0.6), g(0.6), g(0.6)},
        {"sharpTextColor", sharpTextColor, g(0.79), g(0.0), g(0.79)},
        {"sharpAlternateTextColor", sharpAlternateTextColor, g(0.79), g(0.32), g(0.79)},
        {"sharpSelectionTextColor", sharpSelectionTextColor, g(0.81), g(0.81), g(0.81)},
        {"sharpToolbarTextColor", sharpToolbarTextColor, g(0.95), g(0.95), g(0.95)},
        {"sharpContextTextColor", sharpContextTextColor, g(1.0), g(0.26), g(1.0)},
        {"sharpSeparatorColor", sharpSeparatorColor, g(0.15), g(0.8), g(0.15)},
        {"sharpAlternateSeparatorColor", sharpAlternateSeparatorColor, g(0.15), g(0.72), g(0.15)},
        {"sharpSlotColor", sharpSlotColor, g(0.175), g(0.8), g(0.175)},
        {"sharpHighlightTintColor", sharpHighlightTintColor, g(0.3, 0.5), g(0.3, 0.5), g(0.3, 0.5)},
        {"sharpBlueColor", sharpBlueColor, c(0.29, 0.62, 0.95), c(0.29, 0.62, 0.95), c(0.29, 0.62, 0.95)},
        {"sharpHighlightColor", sharpHighlightColor, c(0.245, 0.527, 0.81), c(0.245, 0.527, 0.81),
         c(0.245, 0.527, 0.81)},
        {"warmHighlightColor", warmHighlightColor, c(1.0, 0.75, 0.18), c(1.0, 0.75, 0.18), c(1.0, 0.75, 0.18)},
        {"sharpPurpleColor", sharpPurpleColor, c(0.58, 0.41, 0.88), c(0.58, 0.41, 0.88), c(0.58, 0.41, 0.88)},
    };
    // All modes are visited for one row before the next, so each colour is asked for again after a
    // switch and must not stick to its earlier value.
    for (const ThemeRow& row : rows) {
        use(Mode::Dark);
        EXPECT_TRUE(colorNear(row.color(), row.dark)) << row.name << " dark";
        use(Mode::Light);
        EXPECT_TRUE(colorNear(row.color(), row.light)) << row.name << " light";
        use(Mode::BeforeAppearances);
        EXPECT_TRUE(colorNear(row.color(), row.before)) << row.name << " before appearances";
    }
    EXPECT_EQ(disabledColorFraction(), 0.65);
}

TEST_F(ColorAdditionsTheme, AccentIsTheDesktopsWhereItHasOne)
{
    use(Mode::Light);
    // The desktop decides this colour, so the expectation is read from the active palette instead
    // of being a fixed number.
    EXPECT_TRUE(colorNear(accentColor(), QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight)));
    use(Mode::BeforeAppearances);
    // Without appearances there is no desktop accent to follow, and the theme's own blue takes its
    // place.
    EXPECT_TRUE(colorNear(accentColor(), sharpBlueColor()));
}

TEST_F(ColorAdditionsTheme, ColorByNameKnowsOnlyItsTable)
{
    struct Case
    {
        Mode mode;
        QString name;
        // Empty means the name is unknown, which is different from a name that yields black.
        std::optional<QColor> expected;
    };
    // The "0x" prefix must be lower case and makes the text a hex colour even without digits: "0x"
    // alone is black, while an empty name is unknown. Theme names are matched exactly, and their
    // result depends on the mode of the row.
    const Case cases[] = {
        {Mode::Light, QStringLiteral("windowColor"), g(0.925)},
        {Mode::Dark, QStringLiteral("windowColor"), g(0.24)},
        {Mode::Dark, QStringLiteral("contentColor"), g(0.12)},
        {Mode::Light, QStringLiteral("altSeparatorColor"), g(0.72)},
        {Mode::Light, QStringLiteral("sharpTextColor"), g(0.0)},
        {Mode::Dark, QStringLiteral("warmHighlightColor"), c(1.0, 0.75, 0.18)},
        {Mode::Light, QStringLiteral("0x00FF00"), c(0, 1, 0)},
        {Mode::Light, QStringLiteral("0x"), c(0, 0, 0)},
        // Known theme colours outside its table, other spellings, hex
        // without "0x" and nonsense are all unknown.
        {Mode::Light, QStringLiteral("comboPanelBackgroundColor"), std::nullopt},
        {Mode::Light, QStringLiteral("WindowColor"), std::nullopt},
        {Mode::Light, QStringLiteral("#00FF00"), std::nullopt},
        {Mode::Light, QStringLiteral("0X00FF00"), std::nullopt},
        {Mode::Light, QString(), std::nullopt},
        {Mode::Light, QStringLiteral("redColor"), std::nullopt},
    };
    for (const Case& test : cases) {
        use(test.mode);
        const std::optional<QColor> color = colorByName(test.name);
        // Checked first, and as an ASSERT, so that the expected colour below is read only when
        // there is one.
        ASSERT_EQ(color.has_value(), test.expected.has_value()) << test.name.toStdString();
        if (color) {
            EXPECT_TRUE(colorNear(*color, *test.expected)) << test.name.toStdString();
        }
    }
}

TEST_F(ColorAdditionsTheme, ColorWithStringResolvesThroughFixedTablesOnly)
{
    // Must precede the table: sharpBlueColor() is evaluated while the table is built, and 0.925
    // for the content panel is the light value.
    use(Mode::Light);
    struct Case
    {
        QString name;
        QColor expected;
    };
    // Unlike colorByName, this lookup has an answer for any text. Names ending in "Color" must
    // match exactly, while the short ones ignore case, so "DARKGRAY" is found and "RedColor" is
    // not. Spaces are not trimmed: "red " falls through to white.
    const Case cases[] = {
        {QStringLiteral("redColor"), c(1, 0, 0)},
        {QStringLiteral("clearColor"), g(0, 0)},
        {QStringLiteral("brownColor"), c(0.6, 0.4, 0.2)},
        {QStringLiteral("DarkGray"), g(1.0 / 3.0)},
        {QStringLiteral("DARKGRAY"), g(1.0 / 3.0)},
        {QStringLiteral("darkgray"), g(1.0 / 3.0)},
        {QStringLiteral("Orange"), c(1, 0.5, 0)},
        {QStringLiteral("clear"), g(0, 0)},
        {QStringLiteral("sharpBlueColor"), sharpBlueColor()},
        {QStringLiteral("contentPanelBackgroundColor"), g(0.925)},
        {QStringLiteral("controlTextColor"), QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText)},
        // SVG's "none", wrong case of an exact name, names of code that is not
        // a colour, and nothing at all: white.
        {QStringLiteral("none"), g(1)},
        {QStringLiteral("RedColor"), g(1)},
        {QStringLiteral("disabledColorFraction"), g(1)},
        {QStringLiteral("colorWithString:"), g(1)},
        {QStringLiteral("alloc"), g(1)},
        {QStringLiteral("dealloc"), g(1)},
        {QString(), g(1)},
        {QStringLiteral("red "), g(1)},
    };
    for (const Case& test : cases)
        EXPECT_TRUE(colorNear(colorWithString(test.name), test.expected)) << test.name.toStdString();
}

TEST(ColorAdditions, HexColorStrings)
{
    struct Case
    {
        QString text;
        // Expected components are bytes divided by 255. Since 65535 = 255 * 257, a byte fits
        // QColor's 16 bits exactly and the default tolerance is enough. Alpha is left at its
        // default, so each result must be opaque.
        double r, g, b;
    };
    // The digits form one number whose low 24 bits are red, green and blue. "#fff" is 0x000FFF:
    // red 0, green 0x0F = 15, blue 0xFF. "ff zz" stops at the space and leaves 0xFF, pure blue.
    // "#12345678" loses its top byte 0x12. A saturated number has all of its low bits set, hence
    // white.
    const Case cases[] = {
        {QStringLiteral("#FF8000"), 1.0, 128 / 255.0, 0.0},
        {QStringLiteral("FF8000"), 1.0, 128 / 255.0, 0.0},
        {QStringLiteral("ff8000"), 1.0, 128 / 255.0, 0.0},
        {QStringLiteral("0x00FF00"), 0, 1, 0},
        {QStringLiteral("#0X0000ff"), 0, 0, 1},
        {QStringLiteral("  0xFF0000"), 1, 0, 0},
        {QString(), 0, 0, 0},
        {QStringLiteral(""), 0, 0, 0},
        {QStringLiteral("#"), 0, 0, 0},
        {QStringLiteral("zz"), 0, 0, 0},
        {QStringLiteral("##FF0000"), 0, 0, 0}, // only one "#" is taken away
        // Three digits are a number, not a short form.
        {QStringLiteral("#fff"), 0, 15 / 255.0, 1.0},
        // Reading stops at the first non-digit.
        {QStringLiteral("ff zz"), 0, 0, 1},
        {QStringLiteral("00ff00gg"), 0, 1, 0},
        // Bits above the lowest 24 are ignored; too many digits saturate.
        {QStringLiteral("#12345678"), 0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0},
        {QStringLiteral("123456789abcdef0"), 1, 1, 1},
    };
    for (const Case& test : cases)
        EXPECT_TRUE(colorNear(colorWithHexColorString(test.text), test.r, test.g, test.b))
            << test.text.toStdString();
}

TEST(ColorAdditions, KeyedArchiveRoundTrip)
{
    // Covers transparency and the HSV and CMYK models, which have to come back with the same RGB
    // value.
    const QColor colors[] = {c(1, 0.5, 0.25), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f), g(0), g(1, 0),
                             QColor::fromHsvF(0.5f, 1, 1), QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f)};
    for (const QColor& color : colors) {
        const QByteArray data = archiveWithColor(color);
        // Empty data would later read as white, so a failed archive is reported here and not as a
        // wrong colour.
        ASSERT_FALSE(data.isEmpty()) << color.name(QColor::HexArgb).toStdString();
        // 1e-6 is finer than one 16-bit step of about 1.5e-5, so archiving may not cost any of
        // QColor's precision.
        EXPECT_TRUE(colorNear(colorWithArchive(data), color.toRgb().redF(), color.toRgb().greenF(),
                              color.toRgb().blueF(), color.alphaF(), 1e-6))
            << color.name(QColor::HexArgb).toStdString();
    }
    // An invalid colour gives no archive at all rather than one of black.
    EXPECT_TRUE(archiveWithColor(QColor()).isEmpty());

    // Strings are colour names; everything else that is not a colour
    // archive is white.
    EXPECT_TRUE(colorNear(colorWithArchive(QStringLiteral("redColor")), 1, 0, 0));
    EXPECT_TRUE(colorNear(colorWithArchive(QStringLiteral("blue")), 0, 0, 1));
    // A well-formed archive, but of a string: "red" inside an archive is not looked up as a colour
    // name, although a plain string is.
    const Result<QByteArray> stringArchive = KeyedArchiver::archivedData(QStringLiteral("red"));
    ASSERT_TRUE(stringArchive);
    // The colour sits inside a list here; it is not searched for, so this is white too.
    const Result<QByteArray> listArchive = KeyedArchiver::archivedData(QVariantList{QColor(Qt::red)});
    ASSERT_TRUE(listArchive);
    QByteArray truncated = archiveWithColor(QColor(Qt::red));
    // Half of a real archive: it begins correctly and then breaks off.
    truncated.chop(truncated.size() / 2);
    // The last entry is a ready QColor, which is not an archive either and gives white, not red.
    const QVariant notColors[] = {QVariant(),       QVariant(QByteArray()), QVariant(QByteArray("bplist00garbage")),
                                  QVariant(truncated), QVariant(*stringArchive), QVariant(*listArchive),
                                  QVariant(42),     QVariant(QColor(Qt::red))};
    for (const QVariant& value : notColors)
        EXPECT_TRUE(colorNear(colorWithArchive(value), 1, 1, 1)) << value.typeName();
}

// Archives read again (as every layer of a document does) give what the
// archive itself decodes to; a damaged one stays white at every read.
TEST(ColorAdditions, ArchivesReadAgainGiveTheirOwnColour)
{
    // The first colour returns in third place, so its archive is read again after another
    // colour's.
    const QColor colors[] = {c(1, 0.5, 0.25), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f), c(1, 0.5, 0.25), g(0.5),
                             QColor::fromHsvF(0.5f, 1, 1)};
    for (const QColor& color : colors) {
        SCOPED_TRACE(color.name(QColor::HexArgb).toStdString());
        const QByteArray data = archiveWithColor(color);
        // Decoding directly, with NSColor as the permitted class, gives the reference value.
        const Result<QVariant> decoded = KeyedUnarchiver::unarchive(data, {QStringLiteral("NSColor")});
        ASSERT_TRUE(decoded);
        const QColor direct = decoded->value<QColor>();
        // Compared for exact equality, not nearness, so repeated reads may not drift from what the
        // decoder gives.
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(colorWithArchive(data), direct);
        QByteArray damaged = data;
        // The damaged copy shares its first half with the archive just read, so a good colour must
        // not be handed out on the strength of a matching beginning. Chopping detaches the copy,
        // and data stays whole.
        damaged.chop(damaged.size() / 2);
        for (int read = 0; read < 2; ++read)
            EXPECT_TRUE(colorNear(colorWithArchive(damaged), 1, 1, 1));
    }
}

TEST(ColorAdditions, HueSaturationBrightnessAgreeWithTheEngine)
{
    struct Case
    {
        float h, s, b;
    };
    // Besides ordinary colours there is a grey (saturation 0) and a black (brightness 0), where
    // some components cannot be recovered.
    const Case cases[] = {{0.0f, 1.0f, 1.0f},  {1.0f / 3.0f, 1.0f, 1.0f}, {0.6f, 0.5f, 0.8f},
                          {0.95f, 0.2f, 0.3f}, {0.25f, 0.0f, 0.5f},       {0.5f, 1.0f, 0.0f}};
    for (const Case& test : cases) {
        Ogre::ColourValue expected = Ogre::ColourValue::White;
        expected.setHSB(test.h, test.s, test.b);
        const QColor color = colorFromHSB(test.h, test.s, test.b);
        EXPECT_TRUE(colorNear(color, expected.r, expected.g, expected.b, 1.0)) << test.h << " " << test.s;

        float h = 0, s = 0, b = 0;
        // Ogre takes the same stored colour apart, so rounding to 16 bits affects both sides alike
        // and 1e-6 is enough. The comparisons with the input below need 1e-4.
        ogreColor(color).getHSB(h, s, b);
        EXPECT_NEAR(hue(color), h, 1e-6);
        EXPECT_NEAR(saturation(color), s, 1e-6);
        EXPECT_NEAR(brightness(color), b, 1e-6);
        // There and back, where the hue means something.
        EXPECT_NEAR(brightness(color), test.b, 1e-4);
        // Black is the same for every saturation, so its saturation cannot be read back.
        if (test.b > 0) {
            EXPECT_NEAR(saturation(color), test.s, 1e-4);
        }
        // Greys and black have no hue to read back.
        if (test.s > 0 && test.b > 0) {
            // Hue is a circle. Adding 1 and taking the remainder makes 0.0 and 1.0 both 0, so red
            // matches whichever end it is reported at.
            EXPECT_NEAR(std::fmod(hue(color) + 1.0f, 1.0f), std::fmod(test.h + 1.0f, 1.0f), 1e-4);
        }
    }

    // Changing one component keeps the others and makes the colour opaque.
    const QColor halfClear = QColor::fromRgbF(0.8f, 0.4f, 0.2f, 0.5f);
    // Brightness goes from 0.8 to 1.0, which scales (0.8, 0.4, 0.2) by 1.25 to (1, 0.5, 0.25) and
    // so leaves hue and saturation unchanged.
    const QColor brighter = changeToBrightness(halfClear, 1.0f);
    EXPECT_EQ(brighter.alphaF(), 1.0f);
    EXPECT_NEAR(brightness(brighter), 1.0f, 1e-4);
    EXPECT_NEAR(hue(brighter), hue(halfClear), 1e-4);
    EXPECT_NEAR(saturation(brighter), saturation(halfClear), 1e-4);
    EXPECT_NEAR(saturation(changeToSaturation(halfClear, 0.0f)), 0.0f, 1e-6);
    EXPECT_NEAR(hue(changeToHue(halfClear, 0.5f)), 0.5f, 1e-4);

    // Values out of range, or not numbers, still give a colour.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Brightness -1 is held at 0, and that makes the colour black whatever the hue and saturation
    // are.
    EXPECT_TRUE(colorNear(colorFromHSB(nan, 2.0f, -1.0f), 0, 0, 0));
    // Only validity is required here, not a particular colour.
    EXPECT_TRUE(colorFromHSB(1e30f, inf, nan).isValid());
    // Hue wraps round instead of being clamped: 1.25 is 0.25.
    EXPECT_TRUE(colorNear(colorFromHSB(1.25f, 1.0f, 1.0f), colorFromHSB(0.25f, 1.0f, 1.0f)));
    EXPECT_TRUE(changeToHue(halfClear, nan).isValid());
}

TEST(ColorAdditions, ConversionsForTheEngines)
{
    const Ogre::ColourValue fromRgb = ogreColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_NEAR(fromRgb.r, 0.25f, kTolerance);
    EXPECT_NEAR(fromRgb.g, 0.5f, kTolerance);
    EXPECT_NEAR(fromRgb.b, 0.75f, kTolerance);
    EXPECT_NEAR(fromRgb.a, 0.5f, kTolerance);
    // Other models are converted, not read as if they were RGB.
    const Ogre::ColourValue fromCmyk = ogreColor(QColor::fromCmykF(0, 1, 1, 0));
    EXPECT_NEAR(fromCmyk.r, 1.0f, 1e-4);
    EXPECT_NEAR(fromCmyk.g, 0.0f, 1e-4);
    const Ogre::ColourValue fromHsv = ogreColor(QColor::fromHsvF(1.0f / 3.0f, 1, 1));
    EXPECT_NEAR(fromHsv.g, 1.0f, 1e-4);
    EXPECT_NEAR(fromHsv.r, 0.0f, 1e-4);

    const QColor hsv = QColor::fromHsvF(0.0f, 1, 1);
    // Other models come out as RGB; a colour that is RGB already comes back equal.
    EXPECT_EQ(convertToNormalModel(hsv).spec(), QColor::Rgb);
    const QColor rgbColor = QColor::fromRgbF(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(convertToNormalModel(rgbColor), rgbColor);
    // An invalid colour stays invalid and does not turn into black.
    EXPECT_FALSE(deviceColor(QColor()).isValid());

    // The HSV red from above, so this conversion also has to go through RGB.
    const CIColor ci = ciColor(hsv);
    EXPECT_NEAR(ci.red(), 1.0, 1e-4);
    EXPECT_NEAR(ci.green(), 0.0, 1e-4);
    EXPECT_NEAR(ci.alpha(), 1.0, 1e-6);
}

TEST(ColorAdditions, Variants)
{
    EXPECT_TRUE(colorNear(lighterColor(g(1)), 1, 1, 1));
    EXPECT_TRUE(colorNear(darkerColor(g(0)), 0, 0, 0));
    // Darker takes 0.1 from each component and stops at 0: 0.5 becomes 0.4, 0.05 becomes 0 and 1.0
    // becomes 0.9. Alpha stays at 0.3. Lighter mirrors this and stops at 1.
    EXPECT_TRUE(colorNear(darkerColor(QColor::fromRgbF(0.5f, 0.05f, 1.0f, 0.3f)), 0.4, 0.0, 0.9, 0.3));
    EXPECT_TRUE(colorNear(lighterColor(QColor::fromRgbF(0.5f, 0.95f, 0.0f, 0.3f)), 0.6, 1.0, 0.1, 0.3));
    EXPECT_TRUE(colorNear(highlightedColor(c(1, 0, 0)), 0.9, 0, 0));
    // Highlighting normally darkens, but black has nothing to take away and is lightened instead.
    // The dark colour on the next line is still darkened.
    EXPECT_TRUE(colorNear(highlightedColor(g(0)), 0.1, 0.1, 0.1));
    EXPECT_TRUE(colorNear(highlightedColor(c(0.05, 0.05, 0.2)), 0, 0, 0.1));
    EXPECT_FALSE(darkerColor(QColor()).isValid());

    // The switch lies at half brightness: 0.5 still gets a black label, 0.49 a white one.
    EXPECT_TRUE(colorNear(contrastingLabelColor(g(0.5)), 0, 0, 0));
    EXPECT_TRUE(colorNear(contrastingLabelColor(g(0.49)), 1, 1, 1));
    EXPECT_TRUE(colorNear(contrastingLabelColor(c(1, 1, 0)), 0, 0, 0));

    // The vector holds the hue, saturation and brightness of the second colour minus those of the
    // first, so black to white is +1 in z.
    const CIVector blackToWhite = colorDifference(g(0), g(1));
    EXPECT_NEAR(blackToWhite.x(), 0, 1e-9);
    EXPECT_NEAR(blackToWhite.y(), 0, 1e-9);
    EXPECT_NEAR(blackToWhite.z(), 1, 1e-9);
    const CIVector redToBlue = colorDifference(c(1, 0, 0), c(0, 0, 1));
    // Blue's hue of 2/3 minus red's 0. The difference is not folded to the shorter way round,
    // which would be -1/3.
    EXPECT_NEAR(redToBlue.x(), 2.0 / 3.0, 1e-4);
    EXPECT_NEAR(redToBlue.y(), 0, 1e-9);
    // Each ordered pair is tried, a colour with itself included. The hue of 0.99 next to red at 0
    // brings the difference close to both limits.
    const QColor spread[] = {g(0), g(1), c(1, 0, 0), c(0, 0, 1), QColor::fromHsvF(0.99f, 1, 1), g(0.5, 0)};
    for (const QColor& a : spread) {
        for (const QColor& b : spread) {
            const CIVector d = colorDifference(a, b);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(d.valueAtIndex(i), -1.0);
                EXPECT_LE(d.valueAtIndex(i), 1.0);
            }
        }
    }
}

TEST(ColorAdditions, RandomColoursAreOpaqueWholeBytes)
{
    // The values are random, so the test checks what holds for every draw and repeats it.
    for (int i = 0; i < 50; ++i) {
        const QColor color = randomColor();
        EXPECT_EQ(color.alphaF(), 1.0f);
        for (float component : {color.redF(), color.greenF(), color.blueF()}) {
            const double bytes = component * 255.0;
            // A 16-bit step is about 0.004 on this scale, so 1e-2 accepts rounding but not a value
            // between two bytes.
            EXPECT_NEAR(bytes, std::round(bytes), 1e-2);
        }
    }
}

} // namespace
