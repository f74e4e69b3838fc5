/*
 * Keeps a bend type and two factors, and turns edits to them into change signals. Each of the
 * three setters stores first, then emits its own signal, then clears the cache flag, so a listener
 * already reads the new value. Reading an archive goes through the same setters and therefore
 * notifies like an edit.
 */
#include "Sources/Core3/GX3TransformUnit3D.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"

#include <QLoggingCategory>

namespace {

using PropertyListValues::isNumber;

} // namespace

GX3TransformUnit3D::GX3TransformUnit3D(QObject* parent) : QObject(parent) {}

GX3TransformUnit3D::~GX3TransformUnit3D() = default;

void GX3TransformUnit3D::setTransformType(qint32 type)
{
    m_transformType = type;
    emit transformTypeChanged();
    setCacheInvalidate();
}

void GX3TransformUnit3D::setFactor1(double factor)
{
    m_factor1 = factor;
    emit factor1Changed();
    setCacheInvalidate();
}

void GX3TransformUnit3D::setFactor2(double factor)
{
    m_factor2 = factor;
    emit factor2Changed();
    setCacheInvalidate();
}

void GX3TransformUnit3D::setCacheValid(bool valid)
{
    // While the flag is already false, further edits send no cacheValidChanged; an observer hears
    // the next one only after something has set the flag to true.
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

QVariantMap GX3TransformUnit3D::serialize() const
{
    // The factors are archived in single precision.
    return {
        {key_transformType, m_transformType},
        {key_factor1, float(m_factor1)},
        {key_factor2, float(m_factor2)},
    };
}

bool GX3TransformUnit3D::deserialize(const QVariantMap& dict, double)
{
    // All three entries are checked before the first is stored, so a refused archive leaves the
    // unit as it was.
    for (const QString& key : {key_transformType, key_factor1, key_factor2}) {
        const QVariant value = dict.value(key);
        if (value.isValid() && !isNumber(value)) {
            qCWarning(lcEngine3D) << "3D transform unit: unreadable" << key;
            return false;
        }
    }
    if (dict.contains(key_transformType))
        setTransformType(dict.value(key_transformType).toInt());
    if (dict.contains(key_factor1))
        setFactor1(dict.value(key_factor1).toFloat());
    if (dict.contains(key_factor2))
        setFactor2(dict.value(key_factor2).toFloat());
    return true;
}
