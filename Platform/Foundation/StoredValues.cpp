/*
 * Turns loosely typed stored variants into numbers, whole numbers or flags, with an empty optional
 * for whatever does not convert. integerFrom builds on numberFrom, and boolFrom on whichever
 * reader it is handed.
 */
#include "Platform/Foundation/StoredValues.h"

#include "Platform/Foundation/PropertyListValues.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace StoredValues {

std::optional<double> numberFrom(const QVariant& value)
{
    if (PropertyListValues::isFiniteNumber(value))
        return value.toDouble();
    if (PropertyListValues::isString(value)) {
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> integerFrom(const QVariant& value)
{
    // Taken directly, since a double holds every whole number exactly only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    const std::optional<double> number = numberFrom(value);
    if (!number)
        return std::nullopt;
    // The literal is 2^63, one past the largest qint64; casting that or more would be undefined.
    if (*number >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (*number <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(*number);
}

std::optional<bool> boolFrom(const QVariant& value, NumberReader readNumber)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("yes") || text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("no") || text == QLatin1String("false"))
            return false;
    }
    const std::optional<double> number = readNumber(value);
    // A reader passed in may yield NaN, which compares unequal to zero and would read as true.
    if (!number || std::isnan(*number))
        return std::nullopt;
    return *number != 0.0;
}

} // namespace StoredValues
