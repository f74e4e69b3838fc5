#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The attributes of one SVG element (or the declarations of its "style"
// attribute), by name, as read from the file.
using HBAttributes = QHash<QString, QString>;

// Readers of the presentation properties of an SVG element, each with the
// default that an absent property has.
//
// "The leading number" of a value: white space skipped, then the longest
// decimal number, in single precision; anything after it (a unit such as
// "px") is ignored; 0 when the value does not begin with a number or the
// number does not fit single precision.
namespace DictionaryUtilities {

float leadingNumber(const QString& value);

// The leading number of the value; 0 when absent.
float floatForKey(const HBAttributes& attributes, const QString& key);
// As floatForKey, divided by 100 when the value ends with "%".
float floatOrPercentForKey(const HBAttributes& attributes, const QString& key);

// The colour of a fill: none for "none" and for gradient references
// ("url(..."), black when absent, else the colour of the value (a "#" value
// by the hexadecimal rule, anything else through the colour-name table).
std::optional<QColor> fillColorForKey(const HBAttributes& attributes, const QString& key);
// The id that a "url(#id)" value refers to; none for anything else.
std::optional<QString> fillColorURLForKey(const HBAttributes& attributes, const QString& key);
// 1 when absent.
float fillOpacityForKey(const HBAttributes& attributes, const QString& key);
// As fillColorForKey, except that a gradient reference is read as a colour
// name like any other word; a reference that names nothing (blanks or quotes
// inside "url(#...)") gives none.
std::optional<QColor> strokeColorForKey(const HBAttributes& attributes, const QString& key);
// 0 when absent.
float strokeWeightForKey(const HBAttributes& attributes, const QString& key);
// The value split at ",", each piece's leading number; none when absent.
std::optional<std::vector<float>> dashArrayForKey(const HBAttributes& attributes, const QString& key);
// 10 when absent.
float miterLimitForKey(const HBAttributes& attributes, const QString& key);
// "round" and "square"; anything else (or absent) is a butt cap.
LineCapStyle lineCapForKey(const HBAttributes& attributes, const QString& key);
// "round"; "bevel" and "square" give a bevel; anything else (or absent) is
// a miter join.
LineJoinStyle lineJoinForKey(const HBAttributes& attributes, const QString& key);

} // namespace DictionaryUtilities
