/*
 * Turns the text of SVG attributes into colours, numbers and line styles. Each reader looks up one
 * key, falls back to a default when it is absent, and otherwise hands the text to a shared helper:
 * numbers go through leadingNumber and colours through colorOfValue. Fill references are split
 * between two readers, one for plain colours and one for the referenced id. The keywords tested
 * here are matched with case.
 */
#include "Sources/SVG/DictionaryUtilities.h"

#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/SVG/ColorHexUtilities.h"
#include "Sources/SVG/HBScanner.h"
#include "Sources/SVG/HBStyledPathFactory.h"

namespace DictionaryUtilities {

namespace {

const QString kNone = QStringLiteral("none");
const QString kDefaultColor = QStringLiteral("#000000");

// The colour of a fill or stroke value: "none" paints nothing, "#..." is a
// hexadecimal colour, any other word goes through the fixed colour-name
// table (unknown names give white).
std::optional<QColor> colorOfValue(const QString& value)
{
    // Tested first because the hexadecimal reader also returns nothing for "none", which would
    // then fall through to the name table.
    if (value == kNone)
        return std::nullopt;
    if (const auto hex = ColorHexUtilities::colorFromHexString(value))
        return hex;
    return ColorAdditions::colorWithString(value);
}

} // namespace

float leadingNumber(const QString& value)
{
    // A failed scan becomes 0, so callers can't tell it from a written 0.
    HBScanner scanner(value);
    return scanner.scanFloat().value_or(0.0f);
}

float floatForKey(const HBAttributes& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    return found == attributes.constEnd() ? 0.0f : leadingNumber(*found);
}

float floatOrPercentForKey(const HBAttributes& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    if (found == attributes.constEnd())
        return 0.0f;
    const float number = leadingNumber(*found);
    // The sign must be the last character: "50%" gives 0.5, while "50" gives 50.
    return found->endsWith(QLatin1Char('%')) ? number / 100.0f : number;
}

std::optional<QColor> fillColorForKey(const HBAttributes& attributes, const QString& key)
{
    // The default replaces only an absent key; a key present with empty text goes on to the colour
    // readers.
    const QString value = attributes.value(key, kDefaultColor);
    // Returns before the name table can turn the reference into a colour; fillColorURLForKey reads
    // the id from the same value.
    if (value.startsWith(QLatin1String("url(")))
        return std::nullopt;
    return colorOfValue(value);
}

std::optional<QString> fillColorURLForKey(const HBAttributes& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    if (found == attributes.constEnd() || !found->startsWith(QLatin1String("url(")))
        return std::nullopt;
    // The prefix alone does not guarantee an id, so the result can still be none.
    return HBStyledPathFactory::urlStringFromString(*found);
}

float fillOpacityForKey(const HBAttributes& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    // Absent means fully opaque, unlike floatForKey, whose default of 0 would hide the fill.
    return found == attributes.constEnd() ? 1.0f : leadingNumber(*found);
}

std::optional<QColor> strokeColorForKey(const HBAttributes& attributes, const QString& key)
{
    const QString value = attributes.value(key, kDefaultColor);
    // A reference that names nothing ("url(#id )") strokes nothing, rather
    // than falling to the colour-name table's white.
    if (value.startsWith(QLatin1String("url(")) && !HBStyledPathFactory::urlStringFromString(value))
        return std::nullopt;
    return colorOfValue(value);
}

float strokeWeightForKey(const HBAttributes& attributes, const QString& key)
{
    return floatForKey(attributes, key);
}

std::optional<std::vector<float>> dashArrayForKey(const HBAttributes& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    if (found == attributes.constEnd())
        return std::nullopt;
    std::vector<float> dashes;
    // Blanks after a comma are skipped by the number reader, so "5, 3" gives 5 and 3. An empty
    // piece counts as 0 and keeps its place: "4,,2" gives 4, 0 and 2.
    for (const QString& piece : found->split(QLatin1Char(',')))
        dashes.push_back(leadingNumber(piece));
    return dashes;
}

float miterLimitForKey(const HBAttributes& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    return found == attributes.constEnd() ? 10.0f : leadingNumber(*found);
}

LineCapStyle lineCapForKey(const HBAttributes& attributes, const QString& key)
{
    // An absent key reads as empty text, which matches no keyword and so ends at the default.
    const QString value = attributes.value(key);
    if (value == QLatin1String("round"))
        return LineCapStyle::Round;
    if (value == QLatin1String("square"))
        return LineCapStyle::Square;
    return LineCapStyle::Butt;
}

LineJoinStyle lineJoinForKey(const HBAttributes& attributes, const QString& key)
{
    const QString value = attributes.value(key);
    if (value == QLatin1String("round"))
        return LineJoinStyle::Round;
    // "square" has always meant the third join style here; "bevel" is the
    // file format's own word for it.
    if (value == QLatin1String("bevel") || value == QLatin1String("square"))
        return LineJoinStyle::Bevel;
    return LineJoinStyle::Miter;
}

} // namespace DictionaryUtilities
