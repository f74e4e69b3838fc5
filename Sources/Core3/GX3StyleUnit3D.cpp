#include "Sources/Core3/GX3StyleUnit3D.h"

#include "Sources/Core3/GX3DataProvider3D.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreMath.h>
#include <OgreRay.h>

#include <cmath>

GX3StyleUnit3D::GX3StyleUnit3D(QObject* parent)
    : QObject(parent), m_materialUnit(std::make_shared<GX3MaterialUnit3D>())
{
    setGlowUnit(m_glowUnit);
}

GX3StyleUnit3D::~GX3StyleUnit3D() = default;

void GX3StyleUnit3D::assignLayer(GX3Layer* layer)
{
    m_layer = layer;
}

GX3Layer* GX3StyleUnit3D::layer() const
{
    return static_cast<GX3Layer*>(m_layer.data());
}

void GX3StyleUnit3D::assignDataProvider(std::shared_ptr<GX3DataProvider3D> provider)
{
    if (provider == m_dataProvider)
        return;
    m_dataProvider = std::move(provider);
    emit dataProviderChanged();
}

void GX3StyleUnit3D::setCacheValid(bool valid)
{
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3StyleUnit3D::setCacheInvalidate()
{
    setCacheValid(false);
    if (GX3Layer* owner = layer())
        owner->invalidateTouchBarPreviewImage();
}

void GX3StyleUnit3D::setGlowUnit(std::shared_ptr<GX3GlowUnit3D> unit)
{
    if (!unit)
        return;
    m_glowUnit = std::move(unit);
    // The glow's switch is the style's isGlow, whoever flips it.
    disconnect(m_glowSwitch);
    m_glowSwitch = connect(m_glowUnit.get(), &GX3GlowUnit3D::showGlowEffectChanged, this, [this] {
        emit isGlowChanged();
        setCacheInvalidate();
    });
    emit isGlowChanged();
    setCacheInvalidate();
}

void GX3StyleUnit3D::setMaskUnit(std::shared_ptr<GX3MaskUnit> unit)
{
    if (!unit)
        return;
    m_maskUnit = std::move(unit);
    setCacheInvalidate();
}

std::shared_ptr<GX3Unit> GX3StyleUnit3D::unitNamed(const QString& name) const
{
    if (name == GX3GlowUnit3D::unitName)
        return m_glowUnit;
    if (name == GX3MaskUnit::unitName)
        return m_maskUnit;
    return nullptr;
}

bool GX3StyleUnit3D::setUnit(const std::shared_ptr<GX3Unit>& unit)
{
    if (auto* glow = qobject_cast<GX3GlowUnit3D*>(unit.get())) {
        setGlowUnit(std::shared_ptr<GX3GlowUnit3D>(unit, glow));
        return true;
    }
    if (auto* mask = qobject_cast<GX3MaskUnit*>(unit.get())) {
        setMaskUnit(std::shared_ptr<GX3MaskUnit>(unit, mask));
        return true;
    }
    return false;
}

void GX3StyleUnit3D::setIsGlow(bool glow)
{
    m_glowUnit->setShowGlowEffect(glow);
}

QVariantMap GX3StyleUnit3D::serialize() const
{
    return {};
}

bool GX3StyleUnit3D::deserialize(const QVariantMap&, double)
{
    return true;
}

bool GX3StyleUnit3D::pickPoint(const QPointF& point, const Ogre::Matrix4& transform) const
{
    ZNOgreLock::Locker engineLock;
    if (!layer() || !m_dataProvider || !m_bounds2D.isFinite())
        return false;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    // A transform that flattens the object (no area on screen) cannot be
    // followed back; nothing is hit.
    const Ogre::Real determinant = transform.determinant();
    if (!(std::abs(determinant) > 1e-20f) || !std::isfinite(determinant))
        return false;

    // The object as the camera projects it: the box in points, carried into
    // the projected space, in which 768 points of view height span two units
    // and the width as many times more as the view is wider.
    double aspect = m_cameraUnit->aspectRatio();
    if (!(aspect > 0.0) || !std::isfinite(aspect))
        aspect = 1.0;
    Ogre::Matrix4 toProjected = Ogre::Matrix4::IDENTITY;
    toProjected[0][0] = Ogre::Real(1.0 / (384.0 * aspect));
    toProjected[1][1] = Ogre::Real(1.0 / 384.0);
    Ogre::AxisAlignedBox object = m_bounds2D;
    object.transform(toProjected);

    // The ray through the point along the depth axis of the device
    // coordinates, carried back into the projected space. The box may lie in
    // front of or behind the ray's start, so both directions count.
    const Ogre::Matrix4 toObject = transform.inverse();
    const Ogre::Real x = Ogre::Real(2.0 * point.x() - 1.0);
    const Ogre::Real y = Ogre::Real(1.0 - 2.0 * point.y());
    const Ogre::Vector3 origin = toObject * Ogre::Vector3(x, y, 0.0f);
    const Ogre::Vector3 direction = toObject * Ogre::Vector3(x, y, 1.0f) - origin;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)
        || direction.isZeroLength())
        return false;
    return Ogre::Math::intersects(Ogre::Ray(origin, direction), object).first
           || Ogre::Math::intersects(Ogre::Ray(origin, -direction), object).first;
}

// ---- Export ------------------------------------------------------------

bool GX3StyleUnit3D::renderToTextureInRect(const QRectF&, float, uchar*, uchar*)
{
    ZNOgreLock::Locker engineLock;
    return false;
}
