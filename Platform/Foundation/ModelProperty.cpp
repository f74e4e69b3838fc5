/*
 * Copies property values between an object and an archive dictionary by walking the object's
 * descriptor table, and turns archived numbers into integers without overflow. unreadableKey()
 * changes nothing, so a reader can run it before unarchive(), which stores what it finds without
 * checking its kind. Storing emits no signal; announceArchived() does that as a separate step.
 */
#include "Platform/Foundation/ModelProperty.h"

#include "Platform/Foundation/PropertyListValues.h"

#include <cmath>

namespace ModelProperty {

namespace {

bool isNumberType(QMetaType type)
{
    // isNumber() takes a value, so a default-built one of this type is made to ask about the type.
    return PropertyListValues::isNumber(QVariant(type));
}

bool readable(const Descriptor& descriptor, const QVariant& value)
{
    if (isNumberType(descriptor.type)) {
        if (!PropertyListValues::isFiniteNumber(value))
            return false;
        // A finite double can still become infinite as a float: 1e300 passes for a full-precision
        // property and is refused for a SinglePrecision one.
        return !(descriptor.flags & SinglePrecision) || std::isfinite(value.toFloat());
    }
    if (descriptor.type.id() == QMetaType::QString)
        return PropertyListValues::isString(value);
    return value.metaType() == descriptor.type;
}

} // namespace

const Descriptor* Table::find(QStringView name) const
{
    for (const Descriptor& descriptor : m_descriptors) {
        if (name == QLatin1StringView(descriptor.name))
            return &descriptor;
    }
    return nullptr;
}

QVariantMap Table::archive(const QObject* object) const
{
    QVariantMap dictionary;
    for (const Descriptor& descriptor : m_descriptors) {
        if (!descriptor.isArchived())
            continue;
        QVariant value = descriptor.stored(object);
        if (descriptor.flags & SinglePrecision)
            value = PropertyListValues::singlePrecisionWhereExact(value.toDouble());
        else if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            continue;
        dictionary.insert(descriptor.archiveKey, value);
    }
    return dictionary;
}

QString Table::unreadableKey(const QVariantMap& dictionary) const
{
    for (const Descriptor& descriptor : m_descriptors) {
        if (!descriptor.isArchived())
            continue;
        const auto found = dictionary.constFind(descriptor.archiveKey);
        // A missing key or an invalid value is not an error here; the search goes on.
        if (found != dictionary.constEnd() && found->isValid() && !readable(descriptor, *found))
            return descriptor.archiveKey;
    }
    return {};
}

void Table::unarchive(QObject* object, const QVariantMap& dictionary) const
{
    for (const Descriptor& descriptor : m_descriptors) {
        if (!descriptor.isArchived())
            continue;
        const auto found = dictionary.constFind(descriptor.archiveKey);
        if (found != dictionary.constEnd())
            descriptor.store(object, *found);
    }
}

void Table::announceArchived(QObject* object) const
{
    for (const Descriptor& descriptor : m_descriptors) {
        if (descriptor.isArchived())
            descriptor.announce(object);
    }
}

qint64 integerValue(const QVariant& value)
{
    // Read as unsigned first: 2^63 taken as signed would come out negative, while here it is held
    // at the maximum.
    if (value.typeId() == QMetaType::ULongLong)
        return qint64(std::min<quint64>(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return value.toLongLong();
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    if (number >= 9.2233720368547748e18)
        return std::numeric_limits<qint64>::max();
    if (number <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    // Converting a double outside qint64's range is undefined, so both ends are settled before
    // this cast, which cuts the fraction: 2.9 gives 2 and -2.9 gives -2.
    return qint64(number);
}

} // namespace ModelProperty
