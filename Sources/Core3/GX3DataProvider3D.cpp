/*
 * Keeps the numbers, transform unit and content source that a 3D layer is built from, and tracks
 * whether a result derived from them is still current. Changes made here, and a unit turning
 * invalid, funnel into setCacheInvalidate(), so an observer can follow cacheValidChanged alone.
 * That signal fires on transitions only: several edits in a row announce one invalidation until
 * someone sets the cache valid again. The numeric setters emit their own signal on every write,
 * before the cache flag drops.
 */
#include "Sources/Core3/GX3DataProvider3D.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/GX3DataSource.h"

#include <QLoggingCategory>

namespace {

using PropertyListValues::isNumber;

} // namespace

GX3DataProvider3D::GX3DataProvider3D(QObject* parent) : QObject(parent)
{
    // Going through the setter also connects the unit's cacheValidChanged, which filling the
    // member directly would not.
    setTransformUnit(std::make_shared<GX3TransformUnit3D>());
}

GX3DataProvider3D::~GX3DataProvider3D()
{
    // The unit is shared and can outlive this object, so its link to the lambda is cut before the
    // members go away.
    QObject::disconnect(m_unitConnection);
}

void GX3DataProvider3D::setSourceScale(double scale)
{
    m_sourceScale = scale;
    emit sourceScaleChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setDepth(double depth)
{
    m_depth = depth;
    emit depthChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setThickness(double thickness)
{
    m_thickness = thickness;
    emit thicknessChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setCacheValid(bool valid)
{
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3DataProvider3D::assignDataSource(std::shared_ptr<GX3DataSource> source)
{
    if (source == m_dataSource)
        return;
    m_dataSource = std::move(source);
    emit dataSourceChanged();
    setCacheInvalidate();
}

bool GX3DataProvider3D::isImageProvider() const
{
    return m_dataSource && m_dataSource->isImageSource();
}

void GX3DataProvider3D::setTransformUnit(std::shared_ptr<GX3TransformUnit3D> unit)
{
    // Other holders may keep the old unit alive; left connected, it would go on invalidating this
    // provider.
    QObject::disconnect(m_unitConnection);
    m_transformUnit = std::move(unit);
    // A null unit is accepted: nothing is followed then, and serialize() leaves the unit's key
    // out.
    if (m_transformUnit)
        m_unitConnection = connect(m_transformUnit.get(), &GX3TransformUnit3D::cacheValidChanged, this,
                                   [this](bool valid) {
                                       if (!valid)
                                           setCacheInvalidate();
                                   });
    emit transformUnitChanged();
    setCacheInvalidate();
}

QVariantMap GX3DataProvider3D::serialize() const
{
    // The parameters are archived in single precision.
    QVariantMap dict{
        {key_depth, float(m_depth)},
        {key_sourceScale, float(m_sourceScale)},
        {key_thickness, float(m_thickness)},
    };
    if (m_transformUnit)
        dict.insert(key_transformUnit3D, m_transformUnit->serialize());
    return dict;
}

bool GX3DataProvider3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    // All kinds are checked before the first setter runs, so a bad thickness cannot leave a new
    // depth behind. A missing key yields an invalid QVariant and passes.
    for (const QString& key : {key_depth, key_sourceScale, key_thickness}) {
        const QVariant value = dict.value(key);
        if (value.isValid() && !isNumber(value)) {
            qCWarning(lcEngine3D) << "3D data provider: unreadable" << key;
            return false;
        }
    }
    const QVariant unit = dict.value(key_transformUnit3D);
    if (unit.isValid() && unit.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcEngine3D) << "3D data provider: unreadable" << key_transformUnit3D;
        return false;
    }
    if (dict.contains(key_depth))
        setDepth(dict.value(key_depth).toFloat());
    if (dict.contains(key_sourceScale))
        setSourceScale(dict.value(key_sourceScale).toFloat());
    if (dict.contains(key_thickness))
        setThickness(dict.value(key_thickness).toFloat());
    // The unit reads last, so a false from it arrives when the three numbers are already stored.
    bool read = true;
    if (unit.isValid() && m_transformUnit)
        read = m_transformUnit->deserialize(unit.toMap(), buildVersion);
    setCacheInvalidate();
    return read;
}
