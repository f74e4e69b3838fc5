#pragma once

#include <QVariant>

#include <optional>

// Reading a stored setting as the type a getter answers. A stored value
// converts as the platform converts it (numbers, flags and numeric text
// among each other); anything else is no value at all, so that the getter
// answers its default.
namespace StoredValues {

// Any kind of number (a flag reads as 1 or 0) or numeric text in the C
// locale, blanks around it allowed; finite only.
std::optional<double> numberFrom(const QVariant& value);

// A whole number as it is; any other number truncated towards zero, out of
// range saturating rather than wrapping.
std::optional<qint64> integerFrom(const QVariant& value);

// "yes", "true", "no" or "false" in any case, blanks around them allowed;
// otherwise the number `readNumber` finds, true when not zero (not a number
// is no value).
using NumberReader = std::optional<double> (*)(const QVariant& value);
std::optional<bool> boolFrom(const QVariant& value, NumberReader readNumber = numberFrom);

} // namespace StoredValues
