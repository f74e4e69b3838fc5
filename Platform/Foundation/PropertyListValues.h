#pragma once

#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

// Type checks for values read from property lists and archives. Readers use
// them to refuse a value of the wrong kind instead of letting QVariant
// convert text or lists into numbers.
namespace PropertyListValues {

// A number as archives carry it. Booleans count: older archives wrote flags
// as numbers and numbers as flags.
inline bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Numbers that become geometry, colours or versions must be finite too.
inline bool isFiniteNumber(const QVariant& value)
{
    return isNumber(value) && std::isfinite(value.toDouble());
}

// A number as the type it is stored in: nothing when the value is no
// number or is not finite once converted (1e300 is a finite double but no
// float). Every reader that keeps an archived number in a narrower type
// checks it here, before the conversion can overflow.
template <typename T>
std::optional<T> finiteNumberAs(const QVariant& value)
{
    static_assert(std::is_floating_point_v<T>);
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::abs(number) > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(number);
}

// Whether a computed value (a scale times a factor, say) is finite once
// stored as T.
template <typename T>
bool isFiniteAs(double value)
{
    static_assert(std::is_floating_point_v<T>);
    return std::isfinite(value) && std::abs(value) <= double(std::numeric_limits<T>::max());
}

// A number for an archive key that older builds wrote in single precision:
// the single-precision number when it is the same value, else the value
// itself, so that what is read back is what was written and a document
// draws after it is read again exactly as it did when it was saved. A value
// beyond single precision is given as that (infinite) float: the writer
// decides what to write instead.
inline QVariant singlePrecisionWhereExact(double value)
{
    const float single = float(value);
    if (double(single) == value || !std::isfinite(single) || std::isnan(value))
        return QVariant(single);
    return QVariant(value);
}

inline bool isString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// A dictionary: property lists give maps, key-value coding also meets hashes.
inline bool isMap(const QVariant& value)
{
    const int id = value.typeId();
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

} // namespace PropertyListValues
