/*
 * Applies one transform type with two factors to an object, either to its outline paths or to its
 * triangle mesh. The path route hands type and factors to GXTransformConverter, after dividing the
 * paths where the type and factors call for it. The mesh route handles the cylinder, glyph
 * rotation and shear types itself and leaves the buffer as it is for other types. Archives are
 * read back through the same setters as edits, so loading also emits the change signals and
 * invalidates the cache.
 */
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Sources/Ogre/Transformers/GX3CylinderTransformer.h"
#include "Sources/Ogre/Transformers/GX3RotationTransformer.h"
#include "Sources/Ogre/Transformers/GX3ShiftTransformer.h"

#include <QLoggingCategory>

#include <cmath>

namespace {

using PropertyListValues::isNumber;

constexpr double kPi = 3.141592653589793;
// The shear's full distance, reached at factor2 = 1.
constexpr double kShearDistance = 10.0;

// The bend radius that spreads `extent` over factor × π radians.
float cylinderRadius(float extent, double factor)
{
    // Extent 10 and factor 0.5 give 10 / (0.5 × π) ≈ 6.37, whose quarter-turn arc is 10 long
    // again. A negative factor gives a negative radius; zero must be excluded by the caller.
    return float(double(extent) / (factor * kPi));
}

} // namespace

GX3TransformUnit3D::GX3TransformUnit3D(QObject* parent) : QObject(parent) {}

GX3TransformUnit3D::~GX3TransformUnit3D() = default;

void GX3TransformUnit3D::setTransformType(qint32 type)
{
    // No comparison with the old value: setting the same type again still signals and invalidates,
    // as with both factors.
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
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

bool GX3TransformUnit3D::mustDividePath() const
{
    // The thresholds are strict: type 3 skips division at -0.96 but divides at -0.95, and type 5
    // skips it at 0.04 but not at 0.05. An unlisted type divides.
    const double f1 = m_factor1;
    switch (m_transformType) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 13:
    case 25:
    case 300:
    case 301:
        return false;
    case 3:
    case 4:
        return !(f1 < -0.95);
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 17:
        return !(std::abs(f1) < 0.05);
    case 16:
        return !(std::abs(f1) < 0.05 || m_factor2 < -0.95);
    default:
        return true;
    }
}

GXBezierPathArray GX3TransformUnit3D::transformBezierPathArray(GXBezierPathArray& array) const
{
    // This works on the caller's array, so the fallback copy below comes from the divided paths
    // too.
    if (mustDividePath())
        array.divideSelf();
    std::optional<GXBezierPathArray> bent =
        GXTransformConverter::processArrayPath(&array, m_transformType, nullptr, m_factor1, m_factor2);
    return bent ? std::move(*bent) : array.copy();
}

void GX3TransformUnit3D::transformTriangleBuffer(Procedural::TriangleBuffer& buffer) const
{
    switch (m_transformType) {
    case kVerticalCylinder:
    case kHorizontalCylinder: {
        // A zero factor means no bend and would divide by zero in cylinderRadius.
        if (m_factor1 == 0.0)
            return;
        const Ogre::AxisAlignedBox box = GX3Transformer::positionBounds(buffer);
        const bool vertical = m_transformType == kVerticalCylinder;
        // Measured across the cylinder's axis: x for a vertical one, y for a horizontal one. A
        // null box keeps 0.
        float extent = 0;
        if (!box.isNull())
            extent = vertical ? box.getSize().x : box.getSize().y;
        const float radius = cylinderRadius(extent, m_factor1);
        GX3CylinderTransformer(vertical ? Ogre::Vector3::UNIT_Y : Ogre::Vector3::UNIT_X, Ogre::Vector3(0, 0, radius))
            .transform(buffer);
        return;
    }
    case kGlyphRotation:
        GX3RotationTransformer(Ogre::Quaternion(Ogre::Radian(float(m_factor1 * kPi)), Ogre::Vector3::UNIT_Y))
            .transform(buffer);
        return;
    case kShear:
        // factor2 from -1 to 1 maps to a distance from 0 to 10, so 0 gives 5.
        GX3ShiftTransformer(double(float(m_factor1 * kPi)), (m_factor2 + 1.0) * 0.5 * kShearDistance)
            .transform(buffer);
        return;
    default:
        return;
    }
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

bool GX3TransformUnit3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    // All entries are checked before any is applied, so a failed read changes nothing. An absent
    // key passes and keeps its current value.
    for (const QString& key : {key_transformType, key_factor1, key_factor2}) {
        const QVariant value = dict.value(key);
        if (value.isValid() && !isNumber(value)) {
            qCWarning(lcEngine3D) << "3D transform unit: unreadable" << key;
            return false;
        }
    }
    if (dict.contains(key_transformType)) {
        qint32 type = dict.value(key_transformType).toInt();
        // A shear type from a build before kShearBuild loads as no transform.
        if (type == kShear && buildVersion < kShearBuild)
            type = kNoTransform;
        setTransformType(type);
    }
    if (dict.contains(key_factor1))
        setFactor1(dict.value(key_factor1).toFloat());
    if (dict.contains(key_factor2))
        setFactor2(dict.value(key_factor2).toFloat());
    return true;
}
