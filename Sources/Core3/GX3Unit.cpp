/*
 * Gives style units their archive round trip and their cache flag. Both ways of making a unit,
 * from a dictionary or by copying, create an instance through the meta-object, let its virtual
 * deserialize fill it, and hand it over with the flag cleared silently. Subclasses extend the
 * round trip by overriding serialize, deserialize and carryOverTo.
 */
#include "Sources/Core3/GX3Unit.h"

#include "Sources/Environment/GXEnvironment.h"

#include <QMetaObject>

GX3Unit::GX3Unit(QObject* parent) : QObject(parent) {}

GX3Unit::~GX3Unit() = default;

std::unique_ptr<GX3Unit> GX3Unit::withDictionary(const QMetaObject& unitClass, const QVariant& archive)
{
    if (archive.typeId() != QMetaType::QVariantMap)
        return nullptr;
    std::unique_ptr<GX3Unit> unit(qobject_cast<GX3Unit*>(unitClass.newInstance()));
    if (!unit || !unit->deserialize(archive.toMap(), archiveBuildWithoutNumber))
        return nullptr;
    // A subclass reader may have touched the flag through its setters, so it is cleared once more.
    unit->setCacheInvalidateNoKVO();
    return unit;
}

QString GX3Unit::name() const
{
    return QString();
}

QVariantMap GX3Unit::serialize() const
{
    return {{key_unitName, name()}};
}

bool GX3Unit::deserialize(const QVariantMap& dict, double)
{
    setCacheInvalidateNoKVO();
    return true;
}

void GX3Unit::setProperties(const QVariantMap& dict)
{
    deserialize(dict, GXEnvironment::buildVersion());
}

std::unique_ptr<GX3Unit> GX3Unit::copy() const
{
    const QVariantMap archive = serialize();
    std::unique_ptr<GX3Unit> unit(qobject_cast<GX3Unit*>(metaObject()->newInstance()));
    if (!unit || !unit->deserialize(archive, GXEnvironment::buildVersion()))
        return nullptr;
    // Comes after the reading, so that deserialize cannot overwrite what is carried over.
    carryOverTo(*unit);
    unit->setCacheInvalidateNoKVO();
    return unit;
}

void GX3Unit::setCacheValid(bool valid)
{
    // Stored before the signal, so a directly connected slot that asks cacheValid gets the new
    // value.
    m_cacheValid.store(valid);
    emit cacheValidChanged(valid);
}

void GX3Unit::carryOverTo(GX3Unit&) const {}
