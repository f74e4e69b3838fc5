#pragma once

#include <QMetaType>
#include <QVariant>

#include <cmath>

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
