/*
 * Builds colours on request from fixed numbers, the desktop palette, names, hexadecimal strings or
 * archived data, and converts and varies existing ones. Theme functions pass a dark, a light and a
 * no-switch variant to themed(), which asks the installed appearance query at that moment, so
 * their results follow the current appearance. Name lookups go through static tables: those whose
 * entries can change hold functions, while the plain names hold finished colours. Hue, saturation
 * and brightness changes run through the 3D engine's colour type, with inputs brought into range
 * first. Two things are shared between calls: the atomic query pointer and a mutex-guarded cache
 * of decoded colour archives.
 */
#include "Sources/Foundation/ColorAdditions.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Sources/Foundation/ToolBoxLogging.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPalette>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace ColorAdditions {

namespace {

// Constant-initialised to null, so a query installed by another file's static initialiser cannot
// be overwritten when this file's own statics are set up.
std::atomic<AppearanceQuery> appearanceQuery{nullptr};

Appearance currentAppearance()
{
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // setAppearanceQuery() runs in between. Without a query the default Appearance applies: a
    // switch exists and dark is false.
    const AppearanceQuery query = appearanceQuery.load();
    return query ? query() : Appearance();
}

// Takes doubles so that callers can write plain fractions, and narrows them for QColor. QColor
// turns red, green or blue outside 0..1 into its extended RGB model instead of refusing them, so
// computed components have to be clamped before they get here, as shifted() does.
QColor rgb(double red, double green, double blue, double alpha = 1.0)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Device RGB with equal components and device grey are the same colour here.
QColor grey(double level, double alpha = 1.0)
{
    return rgb(level, level, level, alpha);
}

// The theme's three columns: dark, light, and the systems that have no
// appearance switch (there the interface is always the dark variant, but
// some of its greys differ).
QColor themed(const QColor& dark, const QColor& light, const QColor& beforeAppearances)
{
    // One snapshot serves both tests, so a change of appearance between them cannot mix two
    // states.
    const Appearance appearance = currentAppearance();
    // Tested before dark: without a switch the third colour wins whatever dark says.
    if (!appearance.hasAppearanceSwitch)
        return beforeAppearances;
    return appearance.dark ? dark : light;
}

QPalette palette()
{
    // Before the application object exists there is no desktop palette to ask, so a
    // default-constructed palette stands in.
    return qGuiApp ? QGuiApplication::palette() : QPalette();
}

QColor paletteColor(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active)
{
    return palette().color(group, role);
}

using ColorFunction = QColor (*)();

// The colours that a name may select exactly: the platform's named colours
// and the theme colours. A fixed table, so that a name read from a file can
// select nothing but a colour.
const QHash<QString, ColorFunction>& namedColorFunctions()
{
    // Built once, on first use. The values are functions, not colours, so theme and palette
    // entries are evaluated at each lookup; storing their results here would freeze the appearance
    // of the first call.
    static const QHash<QString, ColorFunction> table = {
        // The platform's plain colours.
        {QStringLiteral("blackColor"), [] { return grey(0.0); }},
        {QStringLiteral("blueColor"), [] { return rgb(0, 0, 1); }},
        {QStringLiteral("brownColor"), [] { return rgb(0.6, 0.4, 0.2); }},
        {QStringLiteral("clearColor"), [] { return grey(0.0, 0.0); }},
        {QStringLiteral("cyanColor"), [] { return rgb(0, 1, 1); }},
        {QStringLiteral("darkGrayColor"), [] { return grey(1.0 / 3.0); }},
        {QStringLiteral("grayColor"), [] { return grey(0.5); }},
        {QStringLiteral("greenColor"), [] { return rgb(0, 1, 0); }},
        {QStringLiteral("lightGrayColor"), [] { return grey(2.0 / 3.0); }},
        {QStringLiteral("magentaColor"), [] { return rgb(1, 0, 1); }},
        {QStringLiteral("orangeColor"), [] { return rgb(1, 0.5, 0); }},
        {QStringLiteral("purpleColor"), [] { return rgb(0.5, 0, 0.5); }},
        {QStringLiteral("redColor"), [] { return rgb(1, 0, 0); }},
        {QStringLiteral("whiteColor"), [] { return grey(1.0); }},
        {QStringLiteral("yellowColor"), [] { return rgb(1, 1, 0); }},
        // The platform's system colours, from the desktop's palette.
        {QStringLiteral("controlTextColor"), [] { return paletteColor(QPalette::ButtonText); }},
        {QStringLiteral("disabledControlTextColor"),
         [] { return paletteColor(QPalette::ButtonText, QPalette::Disabled); }},
        {QStringLiteral("controlColor"), [] { return paletteColor(QPalette::Button); }},
        {QStringLiteral("controlBackgroundColor"), [] { return paletteColor(QPalette::Base); }},
        {QStringLiteral("textColor"), [] { return paletteColor(QPalette::Text); }},
        {QStringLiteral("textBackgroundColor"), [] { return paletteColor(QPalette::Base); }},
        {QStringLiteral("labelColor"), [] { return paletteColor(QPalette::WindowText); }},
        {QStringLiteral("secondaryLabelColor"), [] { return paletteColor(QPalette::PlaceholderText); }},
        {QStringLiteral("headerTextColor"), [] { return paletteColor(QPalette::WindowText); }},
        {QStringLiteral("windowBackgroundColor"), [] { return paletteColor(QPalette::Window); }},
        {QStringLiteral("selectedTextColor"), [] { return paletteColor(QPalette::HighlightedText); }},
        {QStringLiteral("selectedTextBackgroundColor"), [] { return paletteColor(QPalette::Highlight); }},
        {QStringLiteral("selectedControlColor"), [] { return paletteColor(QPalette::Highlight); }},
        {QStringLiteral("selectedControlTextColor"), [] { return paletteColor(QPalette::HighlightedText); }},
        {QStringLiteral("keyboardFocusIndicatorColor"), [] { return paletteColor(QPalette::Highlight); }},
        {QStringLiteral("gridColor"), [] { return paletteColor(QPalette::Mid); }},
        {QStringLiteral("shadowColor"), [] { return paletteColor(QPalette::Shadow); }},
        {QStringLiteral("highlightColor"), [] { return paletteColor(QPalette::Light); }},
        {QStringLiteral("linkColor"), [] { return paletteColor(QPalette::Link); }},
        // The theme colours.
        {QStringLiteral("contentPanelBackgroundColor"), contentPanelBackgroundColor},
        {QStringLiteral("sharpContentViewColor"), sharpContentViewColor},
        {QStringLiteral("highlightContentPanelBackgroundColor"), highlightContentPanelBackgroundColor},
        {QStringLiteral("comboPanelBackgroundColor"), comboPanelBackgroundColor},
        {QStringLiteral("comboPanelHighlightColor"), comboPanelHighlightColor},
        {QStringLiteral("sharpBackgroundViewColor"), sharpBackgroundViewColor},
        {QStringLiteral("sharpSelectionColor"), sharpSelectionColor},
        {QStringLiteral("sharpTableTextColor"), sharpTableTextColor},
        {QStringLiteral("sharpTextColor"), sharpTextColor},
        {QStringLiteral("sharpAlternateTextColor"), sharpAlternateTextColor},
        {QStringLiteral("sharpSelectionTextColor"), sharpSelectionTextColor},
        {QStringLiteral("sharpToolbarTextColor"), sharpToolbarTextColor},
        {QStringLiteral("sharpContextTextColor"), sharpContextTextColor},
        {QStringLiteral("sharpSeparatorColor"), sharpSeparatorColor},
        {QStringLiteral("sharpAlternateSeparatorColor"), sharpAlternateSeparatorColor},
        {QStringLiteral("sharpSlotColor"), sharpSlotColor},
        {QStringLiteral("sharpHighlightTintColor"), sharpHighlightTintColor},
        {QStringLiteral("sharpBlueColor"), sharpBlueColor},
        {QStringLiteral("sharpHighlightColor"), sharpHighlightColor},
        {QStringLiteral("warmHighlightColor"), warmHighlightColor},
        {QStringLiteral("sharpPurpleColor"), sharpPurpleColor},
        {QStringLiteral("accentColor"), accentColor},
    };
    return table;
}

// Plain colour names as files write them, keyed in lower case.
const QHash<QString, QColor>& plainColorNames()
{
    // Finished colours can be stored because none of them depends on the theme or the palette.
    // Keys must be lower case: colorWithString() lowers the name before it looks here, so a key
    // with a capital would never be found.
    static const QHash<QString, QColor> table = {
        {QStringLiteral("clear"), grey(0.0, 0.0)},     {QStringLiteral("red"), rgb(1, 0, 0)},
        {QStringLiteral("black"), grey(0.0)},          {QStringLiteral("darkgray"), grey(1.0 / 3.0)},
        {QStringLiteral("lightgray"), grey(2.0 / 3.0)}, {QStringLiteral("white"), grey(1.0)},
        {QStringLiteral("gray"), grey(0.5)},           {QStringLiteral("green"), rgb(0, 1, 0)},
        {QStringLiteral("blue"), rgb(0, 0, 1)},        {QStringLiteral("cyan"), rgb(0, 1, 1)},
        {QStringLiteral("yellow"), rgb(1, 1, 0)},      {QStringLiteral("magenta"), rgb(1, 0, 1)},
        {QStringLiteral("orange"), rgb(1, 0.5, 0)},    {QStringLiteral("purple"), rgb(0.5, 0, 0.5)},
        {QStringLiteral("brown"), rgb(0.6, 0.4, 0.2)},
    };
    return table;
}

// Extended RGB counts as well: its red, green and blue can be read directly, though they may lie
// outside 0..1.
bool isRgbModel(const QColor& color)
{
    return color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb;
}

// The 3D engine's conversions work on wrapped hue and clamped saturation and
// brightness; values that are not numbers, or too large to wrap, would make
// its integer conversions undefined, so they are brought into range here.
float wrappedHue(float hue)
{
    if (!std::isfinite(hue))
        return 0.0f;
    // Subtracting the floor wraps both ways: 1.25 gives 0.25, -0.25 gives 0.75 and 1.0 gives 0.
    const float wrapped = hue - std::floor(hue);
    // A tiny negative hue such as -1e-9 rounds to exactly 1.0 as a float after the subtraction; it
    // is folded to 0 to keep the result below 1.
    return wrapped >= 1.0f ? 0.0f : wrapped;
}

float unitClamped(float value)
{
    // The finite test comes first because std::clamp returns NaN for NaN. Infinity also gives 0,
    // not 1.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// The alpha held by the engine's colour is dropped, which is why everything built through here is
// opaque.
QColor fromOgreOpaque(const Ogre::ColourValue& value)
{
    return rgb(value.r, value.g, value.b, 1.0);
}

// Each component is moved and clamped on its own, so one that reaches a limit stops while the
// others go on: (0.05, 0.5, 0.95) shifted by 0.1 gives (0.15, 0.6, 1.0), and the hue may drift. An
// invalid colour comes back invalid.
QColor shifted(const QColor& color, double amount)
{
    const QColor device = deviceColor(color);
    if (!device.isValid())
        return device;
    auto shift = [amount](float component) { return std::clamp(double(component) + amount, 0.0, 1.0); };
    return rgb(shift(device.redF()), shift(device.greenF()), shift(device.blueF()), device.alphaF());
}

// Selects the component that withHsbPart() replaces. Its switch has no default, so a new
// enumerator needs its own case or the value passed in would be ignored.
enum class HsbPart { Hue, Saturation, Brightness };

// Splits the colour, overwrites one part and joins the three again. A grey has saturation 0, so
// giving it another hue changes nothing. An invalid colour enters as zero components and therefore
// comes out as a valid, opaque one.
QColor withHsbPart(const QColor& color, HsbPart part, float value)
{
    Ogre::ColourValue ogre = ogreColor(color);
    float h = 0, s = 0, b = 0;
    ogre.getHSB(h, s, b);
    switch (part) {
    case HsbPart::Hue:
        h = value;
        break;
    case HsbPart::Saturation:
        s = value;
        break;
    case HsbPart::Brightness:
        b = value;
        break;
    }
    // All three parts are brought into range, not just the new one, because an extended RGB source
    // can yield a brightness above 1.
    ogre.setHSB(wrappedHue(h), unitClamped(s), unitClamped(b));
    return fromOgreOpaque(ogre);
}

} // namespace

// Passing null removes the query and brings back the default appearance. Colours already handed
// out do not change; callers see the new appearance the next time they ask.
void setAppearanceQuery(AppearanceQuery query)
{
    appearanceQuery.store(query);
}

// ---- Theme colours -----------------------------------------------------------------------------

QColor contentPanelBackgroundColor()
{
    return themed(grey(0.24), grey(0.925), grey(0.24));
}

QColor sharpContentViewColor()
{
    // Delegates instead of repeating the numbers, so a change to the panel background reaches this
    // colour too.
    return contentPanelBackgroundColor();
}

QColor highlightContentPanelBackgroundColor()
{
    return themed(grey(0.3), grey(0.82), grey(0.3));
}

QColor comboPanelBackgroundColor()
{
    // One of the colours whose dark and no-switch greys differ (0.196 and 0.2), so the first and
    // third arguments cannot be merged.
    return themed(grey(0.196), grey(0.925), grey(0.2));
}

QColor comboPanelHighlightColor()
{
    return themed(grey(0.32), grey(0.84), grey(0.32));
}

QColor sharpBackgroundViewColor()
{
    return themed(grey(0.12), grey(0.8), grey(0.2));
}

QColor sharpSelectionColor()
{
    return themed(grey(0.45), grey(0.67), grey(0.45));
}

QColor sharpTableTextColor()
{
    // The same grey in every appearance, hence no call to themed().
    return grey(0.6);
}

QColor sharpTextColor()
{
    // The desktop's text colour in a light appearance is black; the palette
    // is not asked because it may be dark while the application draws light.
    return themed(grey(0.79), grey(0.0), grey(0.79));
}

QColor sharpAlternateTextColor()
{
    return themed(grey(0.79), grey(0.32), grey(0.79));
}

QColor sharpSelectionTextColor()
{
    return grey(0.81);
}

QColor sharpToolbarTextColor()
{
    return grey(0.95);
}

QColor sharpContextTextColor()
{
    return themed(grey(1.0), grey(0.26), grey(1.0));
}

QColor sharpSeparatorColor()
{
    return themed(grey(0.15), grey(0.8), grey(0.15));
}

QColor sharpAlternateSeparatorColor()
{
    return themed(grey(0.15), grey(0.72), grey(0.15));
}

QColor sharpSlotColor()
{
    return themed(grey(0.175), grey(0.8), grey(0.175));
}

QColor sharpHighlightTintColor()
{
    // Half transparent, so the visible result depends on what it is drawn over.
    return grey(0.3, 0.5);
}

QColor sharpBlueColor()
{
    return rgb(0.29, 0.62, 0.95);
}

QColor sharpHighlightColor()
{
    return rgb(0.245, 0.527, 0.81);
}

QColor warmHighlightColor()
{
    return rgb(1.0, 0.75, 0.18);
}

QColor sharpPurpleColor()
{
    return rgb(0.58, 0.41, 0.88);
}

QColor accentColor()
{
    // The application test is needed here because paletteColor() would otherwise answer with the
    // highlight of a default palette instead of the fixed blue.
    if (!currentAppearance().hasAppearanceSwitch || !qGuiApp)
        return sharpBlueColor();
    const QColor accent = paletteColor(QPalette::Highlight);
    // Converted so that callers get an RGB colour whatever model the palette entry uses.
    return accent.isValid() ? accent.toRgb() : sharpBlueColor();
}

double disabledColorFraction()
{
    return 0.65;
}

// ---- Colours by name and by string ----------------------------------------------------------

std::optional<QColor> colorByName(const QString& name)
{
    // The names controls keep in their settings, tested in this order.
    static const std::pair<QString, ColorFunction> table[] = {
        {QStringLiteral("windowColor"), contentPanelBackgroundColor},
        {QStringLiteral("contentColor"), sharpBackgroundViewColor},
        {QStringLiteral("sharpContentViewColor"), sharpContentViewColor},
        {QStringLiteral("sharpBackgroundViewColor"), sharpBackgroundViewColor},
        {QStringLiteral("sharpSeparatorColor"), sharpSeparatorColor},
        {QStringLiteral("sharpAlternateSeparatorColor"), sharpAlternateSeparatorColor},
        {QStringLiteral("contentPanelBackgroundColor"), contentPanelBackgroundColor},
        {QStringLiteral("comboPanelHighlightColor"), comboPanelHighlightColor},
        {QStringLiteral("accentColor"), accentColor},
        {QStringLiteral("altSeparatorColor"), sharpAlternateSeparatorColor},
        {QStringLiteral("sharpAlternateTextColor"), sharpAlternateTextColor},
        {QStringLiteral("sharpSelectionTextColor"), sharpSelectionTextColor},
        {QStringLiteral("sharpTextColor"), sharpTextColor},
        {QStringLiteral("warmHighlightColor"), warmHighlightColor},
    };
    // The names windowColor, contentColor and altSeparatorColor exist only in this table;
    // colorWithString() does not know them and answers white.
    for (const auto& [known, make] : table) {
        if (name == known)
            return make();
    }
    // Only a lower-case "0x" leads to the hexadecimal reader; names starting with "#" or "0X" give
    // nothing, although that reader accepts both forms. Once the prefix matches there is always a
    // colour: "0xzz" has no digits and gives black.
    if (name.startsWith(QLatin1String("0x")))
        return colorWithHexColorString(name);
    return std::nullopt;
}

QColor colorWithString(const QString& name)
{
    const auto& exact = namedColorFunctions();
    // Exact case matters in this first table: "redColor" is found, while "RedColor" misses here,
    // becomes "redcolor" for the second table, misses again and ends as white.
    if (auto found = exact.constFind(name); found != exact.constEnd()) {
        const QColor color = (*found)();
        // An invalid colour is not returned; the search goes on with the plain names and then
        // white, so the caller gets a valid colour.
        if (color.isValid())
            return color;
    }
    const auto& plain = plainColorNames();
    // Lowering the name lets "DarkGray", "darkGray" and "darkgray" all reach the same entry.
    if (auto found = plain.constFind(name.toLower()); found != plain.constEnd())
        return *found;
    return grey(1.0);
}

QColor colorWithHexColorString(const QString& string)
{
    QStringView text(string);
    // Recognised only as the very first character. Spaces may follow it, but a "#" after leading
    // spaces counts as a non-digit and the result is black.
    if (text.startsWith(QLatin1Char('#')))
        text = text.mid(1);
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    // The length test keeps the look at the second character inside the text. A "0x" is also
    // accepted after a "#".
    if (at + 1 < text.size() && text[at] == QLatin1Char('0')
        && (text[at + 1] == QLatin1Char('x') || text[at + 1] == QLatin1Char('X')))
        at += 2;
    // A number too large for 32 bits saturates, as the platform's scanner does.
    quint64 number = 0;
    // Stops at the first character that is not a hexadecimal digit and keeps what was read so far:
    // "12GG" is read as 0x12.
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        quint64 digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // The number is at most 0xFFFFFFFF before each step, so times 16 plus 15 cannot overflow
        // 64 bits. Once saturated it stays so, and its low 24 bits are all ones: the nine digits
        // "FF0000000" give white.
        number = std::min<quint64>(number * 16 + digit, 0xFFFFFFFFull);
    }
    const quint32 value = quint32(number);
    // Splits the low 24 bits into bytes: "FF8000" gives red 255/255 = 1, green 128/255, about
    // 0.502, and blue 0. With eight digits the first two fall away.
    return rgb(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0);
}

QColor colorWithArchive(const QVariant& archive, const char* context)
{
    const QColor fallback = grey(1.0);
    // Strings skip both the cache and the warning, so an unknown colour name turns into white
    // without a message even when a context is given.
    if (archive.typeId() == QMetaType::QString)
        return colorWithString(archive.toString());
    // Other types, an empty variant included, give white silently; the warning is kept for byte
    // data that fails to decode.
    if (archive.typeId() != QMetaType::QByteArray)
        return fallback;
    // A document's layers repeat the same few colours (shadows, glows,
    // strokes): each archive is read once. Only colours read well are kept,
    // so an unreadable one is reported wherever it appears.
    static QMutex cacheLock;
    // Shared by all callers and threads; every access must hold cacheLock.
    static QHash<QByteArray, QColor> cache;
    constexpr qsizetype maximumCached = 1024;
    const QByteArray bytes = archive.toByteArray();
    {
        // The lock covers the lookup only and is released before decoding, so a slow archive does
        // not hold up other threads. Two threads may then decode the same bytes; the later insert
        // merely replaces an equal entry.
        QMutexLocker locker(&cacheLock);
        const auto found = cache.constFind(bytes);
        // The colour is copied while the lock is still held; the iterator must not be used after
        // that, since another thread may insert or clear.
        if (found != cache.cend())
            return *found;
    }
    // A colour archive is a few hundred bytes; anything much larger is not one.
    KeyedUnarchiver::Limits limits;
    limits.maxDepth = 16;
    limits.maxObjects = 256;
    limits.maxBytes = 64 * 1024;
    const Result<QVariant> decoded =
        KeyedUnarchiver::unarchive(bytes, {QStringLiteral("NSColor")}, limits);
    // The order matters: the type can be asked only once the result is known to hold a value.
    // Returning here also keeps the failure out of the cache.
    if (!decoded || decoded->typeId() != QMetaType::QColor) {
        if (context && !bytes.isEmpty())
            qCWarning(lcToolBox) << context << "holds no readable colour; white is used";
        return fallback;
    }
    const QColor decodedColor = decoded->value<QColor>();
    // An archive that decodes properly but holds an invalid colour counts as read: white is cached
    // for it and no warning is given.
    const QColor color = decodedColor.isValid() ? decodedColor : fallback;
    QMutexLocker locker(&cacheLock);
    // A full cache is emptied as a whole: with 1024 entries, the next new colour leaves just
    // itself. Callers hold copies, so nothing they have is affected.
    if (cache.size() >= maximumCached)
        cache.clear();
    cache.insert(bytes, color);
    return color;
}

QByteArray archiveWithColor(const QColor& color)
{
    // An invalid colour does not survive a round trip: the empty data written here is read back by
    // colorWithArchive() as white, without a warning.
    if (!color.isValid())
        return {};
    // A failure to archive also gives empty data, so callers cannot tell it from an invalid
    // colour.
    return KeyedArchiver::archivedData(QVariant::fromValue(color)).valueOr(QByteArray());
}

QColor randomColor()
{
    QRandomGenerator* random = QRandomGenerator::global();
    // The bound is exclusive: 0 to 255 are drawn, so both 0 and 1 can occur as components.
    auto component = [random] { return random->bounded(256) / 255.0; };
    // Drawn into named locals one after the other because the evaluation order of function
    // arguments is unspecified; this fixes which draw becomes which component.
    const double red = component();
    const double green = component();
    const double blue = component();
    return rgb(red, green, blue);
}

QColor colorFromHSB(float hue, float saturation, float brightness)
{
    // The starting colour has no influence: setHSB() replaces red, green and blue, and the alpha
    // is dropped afterwards. For example hue 1.5 wraps to 0.5, which at full saturation and
    // brightness is cyan.
    Ogre::ColourValue value = Ogre::ColourValue::White;
    value.setHSB(wrappedHue(hue), unitClamped(saturation), unitClamped(brightness));
    return fromOgreOpaque(value);
}

// ---- Conversions and variants -------------------------------------------------------------

QColor convertToNormalModel(const QColor& color)
{
    // Extended RGB is passed through unconverted, so components outside 0..1 can survive here.
    if (!color.isValid() || isRgbModel(color))
        return color;
    return color.toRgb();
}

QColor deviceColor(const QColor& color)
{
    if (!color.isValid())
        return QColor();
    // Unlike convertToNormalModel(), this hands extended RGB to toRgb() as well. The result is
    // tested with isValid() by shifted() and highlightedColor() before they read components.
    return color.toRgb();
}

CIColor ciColor(const QColor& color)
{
    return CIColor::colorWithQColor(convertToNormalModel(color));
}

Ogre::ColourValue ogreColor(const QColor& color)
{
    // An invalid colour becomes transparent black, so the functions built on this need no test of
    // their own: contrastingLabelColor() sees a mean of 0 and answers white.
    if (!color.isValid())
        return Ogre::ColourValue(0, 0, 0, 0);
    // Colours of other models have no red, green and blue to read.
    const QColor source = isRgbModel(color) ? color : color.toRgb();
    return Ogre::ColourValue(source.redF(), source.greenF(), source.blueF(), source.alphaF());
}

float hue(const QColor& color)
{
    float h = 0, s = 0, b = 0;
    // The engine writes all three parts through references, so all three locals are needed even
    // though one is returned.
    ogreColor(color).getHSB(h, s, b);
    return h;
}

float saturation(const QColor& color)
{
    float h = 0, s = 0, b = 0;
    ogreColor(color).getHSB(h, s, b);
    return s;
}

float brightness(const QColor& color)
{
    float h = 0, s = 0, b = 0;
    ogreColor(color).getHSB(h, s, b);
    return b;
}

QColor changeToHue(const QColor& color, float value)
{
    return withHsbPart(color, HsbPart::Hue, value);
}

// With saturation 0 the colour becomes the grey of its own brightness, which is its largest
// component: orange (1, 0.5, 0) turns white, not mid grey.
QColor changeToSaturation(const QColor& color, float value)
{
    return withHsbPart(color, HsbPart::Saturation, value);
}

// Scales the components in proportion: orange (1, 0.5, 0) at brightness 0.5 becomes (0.5, 0.25,
// 0). Black has no hue or saturation left to restore, so it turns grey.
QColor changeToBrightness(const QColor& color, float value)
{
    return withHsbPart(color, HsbPart::Brightness, value);
}

QColor darkerColor(const QColor& color)
{
    return shifted(color, -0.1);
}

QColor lighterColor(const QColor& color)
{
    return shifted(color, 0.1);
}

QColor highlightedColor(const QColor& color)
{
    const QColor device = deviceColor(color);
    if (!device.isValid())
        return device;
    // All three components must be below the limit, since darkening such a colour would clamp it
    // to black and hardly show. Grey 0.05 becomes 0.15, while (0.05, 0.05, 0.5) is darkened to (0,
    // 0, 0.4).
    const bool nearBlack = device.redF() < 0.1f && device.greenF() < 0.1f && device.blueF() < 0.1f;
    return nearBlack ? lighterColor(color) : darkerColor(color);
}

QColor contrastingLabelColor(const QColor& color)
{
    const Ogre::ColourValue value = ogreColor(color);
    // A plain mean, not weighted by how bright each component looks: pure green gives 1/3 and a
    // white label, yellow gives 2/3 and a black one. Alpha plays no part.
    const double mean = (double(value.r) + double(value.g) + double(value.b)) / 3.0;
    return mean >= 0.5 ? grey(0.0) : grey(1.0);
}

CIVector colorDifference(const QColor& color, const QColor& other)
{
    auto hsb = [](const QColor& c) {
        const QColor normal = convertToNormalModel(c).toHsv();
        // A grey has no hue; the platform reads it as 0.
        const double h = std::max(0.0, double(normal.hsvHueF()));
        return std::array<double, 3>{h, double(normal.hsvSaturationF()), double(normal.valueF())};
    };
    const auto from = hsb(color);
    const auto to = hsb(other);
    // Hue is subtracted as a plain number, not around the colour circle: from 0.95 to 0.05 gives
    // -0.9, not 0.1. From red to cyan the vector is (0.5, 0, 0).
    auto difference = [&](size_t i) { return std::clamp(to[i] - from[i], -1.0, 1.0); };
    return CIVector(difference(0), difference(1), difference(2));
}

} // namespace ColorAdditions
