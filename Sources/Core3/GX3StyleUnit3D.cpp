#include "Sources/Core3/GX3StyleUnit3D.h"

#include "Sources/Core3/GX3DataProvider3D.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreMath.h>
#include <OgreRay.h>

#include <cmath>
#include <utility>

GX3StyleUnit3D::GX3StyleUnit3D(QObject* parent)
    : QObject(parent), m_materialUnit(std::make_shared<GX3MaterialUnit3D>())
{
    observe(m_shadowUnit.get());
    observe(m_cameraUnit.get());
    // A rebuilt or moved object also moves the wall behind it. The object
    // hears its provider before anyone else does, so the style goes stale at
    // once but announces it only after the change that caused it: through
    // the layer's own invalidation when the layer makes the change, else on
    // the next turn of the event loop.
    connect(m_objectUnit.get(), &GX3ObjectUnit3D::cacheValidChanged, this, [this](bool valid) {
        if (valid)
            return;
        m_shadowUnit->objectUnitChanged();
        if (!m_cacheValid || m_invalidationPending)
            return;
        m_cacheValid = false;
        m_invalidationPending = true;
        QMetaObject::invokeMethod(this, &GX3StyleUnit3D::announcePendingInvalidation, Qt::QueuedConnection);
    });
    observe(m_focusUnit.get());
    observe(m_gradientUnit3D.get());
    observe(m_maskUnit.get());
    m_shadowUnit->assignObjectUnit(m_objectUnit);
    // The glow's switch is the style's isGlow, whoever flips it.
    m_glowSwitch = connect(m_glowUnit.get(), &GX3GlowUnit3D::showGlowEffectChanged, this, [this] {
        emit isGlowChanged();
        setCacheInvalidate();
    });
}

GX3StyleUnit3D::~GX3StyleUnit3D() = default;

void GX3StyleUnit3D::observe(GX3Unit* unit)
{
    if (!unit)
        return;
    connect(unit, &GX3Unit::cacheValidChanged, this, [this](bool valid) {
        if (!valid)
            setCacheInvalidate();
    });
}

void GX3StyleUnit3D::unobserve(GX3Unit* unit)
{
    if (unit)
        disconnect(unit, &GX3Unit::cacheValidChanged, this, nullptr);
}

void GX3StyleUnit3D::setFocusUnit(std::shared_ptr<GX3FocusUnit3D> unit)
{
    if (!unit || unit == m_focusUnit)
        return;
    unobserve(m_focusUnit.get());
    m_focusUnit = std::move(unit);
    observe(m_focusUnit.get());
    setCacheInvalidate();
}

void GX3StyleUnit3D::setGradientUnit3D(std::shared_ptr<GX3GradientUnit3D> unit)
{
    if (!unit || unit == m_gradientUnit3D)
        return;
    unobserve(m_gradientUnit3D.get());
    m_gradientUnit3D = std::move(unit);
    observe(m_gradientUnit3D.get());
    setCacheInvalidate();
}

void GX3StyleUnit3D::setMaskUnit(std::shared_ptr<GX3MaskUnit> unit)
{
    if (!unit || unit == m_maskUnit)
        return;
    unobserve(m_maskUnit.get());
    m_maskUnit = std::move(unit);
    observe(m_maskUnit.get());
    setCacheInvalidate();
}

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
    disconnect(m_depthConnection);
    m_dataProvider = std::move(provider);
    m_objectUnit->assignDataProvider(m_dataProvider);
    observeDepth();
    emit dataProviderChanged();
}

void GX3StyleUnit3D::observeDepth()
{
    if (!m_dataProvider)
        return;
    // A flat object casts no shadow of its own depth: the wall is placed anew.
    GX3DataProvider3D* provider = m_dataProvider.get();
    m_depthConnection = connect(provider, &GX3DataProvider3D::depthChanged, this, [this, provider] {
        if (provider->depth() == 0.0)
            m_shadowUnit->setCacheInvalidate();
    });
}

void GX3StyleUnit3D::setCacheValid(bool valid)
{
    const bool pending = std::exchange(m_invalidationPending, false);
    if (m_cacheValid == valid && !(pending && !valid))
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3StyleUnit3D::announcePendingInvalidation()
{
    if (m_invalidationPending)
        setCacheInvalidate();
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


std::shared_ptr<GX3Unit> GX3StyleUnit3D::unitNamed(const QString& name) const
{
    if (name == GX3GlowUnit3D::unitName)
        return m_glowUnit;
    if (name == GX3MaskUnit::unitName)
        return m_maskUnit;
    if (name == GX3FocusUnit3D::unitName)
        return m_focusUnit;
    if (name == GX3GradientUnit3D::unitName)
        return m_gradientUnit3D;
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
    if (auto* focus = qobject_cast<GX3FocusUnit3D*>(unit.get())) {
        setFocusUnit(std::shared_ptr<GX3FocusUnit3D>(unit, focus));
        return true;
    }
    if (auto* gradient = qobject_cast<GX3GradientUnit3D*>(unit.get())) {
        setGradientUnit3D(std::shared_ptr<GX3GradientUnit3D>(unit, gradient));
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
    QVariantMap dict;
    dict.insert(key_cameraUnit3D, m_cameraUnit->serialize());
    const std::pair<const QString&, const GX3Unit*> optional[] = {
        {key_glowUnit3D, m_glowUnit.get()},
        {key_shadowUnit3D, m_shadowUnit.get()},
        {key_focusUnit3D, m_focusUnit.get()},
        {key_gradientUnit3D, m_gradientUnit3D.get()},
        {key_maskUnit, m_maskUnit.get()},
    };
    for (const auto& [key, unit] : optional) {
        const QVariantMap archive = unit->serialize();
        if (!archive.isEmpty())
            dict.insert(key, archive);
    }
    return dict;
}

bool GX3StyleUnit3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    // An entry of another kind reads as an absent one.
    auto entry = [&dict](const QString& key) {
        const QVariant value = dict.value(key);
        return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    };
    m_cameraUnit->deserialize(entry(key_cameraUnit3D), buildVersion);
    if (dict.value(key_glowUnit3D).typeId() == QMetaType::QVariantMap) {
        m_glowUnit->deserialize(entry(key_glowUnit3D), buildVersion);
        m_isGlowAvailable = isGlow();
    }
    if (dict.value(key_shadowUnit3D).typeId() == QMetaType::QVariantMap) {
        m_shadowUnit->deserialize(entry(key_shadowUnit3D), buildVersion);
        m_isShadowAvailable = isShadow();
    }
    m_focusUnit->deserialize(entry(key_focusUnit3D), buildVersion);
    m_isFocusBlurAvailable = isFocusBlur();
    m_gradientUnit3D->deserialize(entry(key_gradientUnit3D), buildVersion);
    m_maskUnit->deserialize(entry(key_maskUnit), buildVersion);
    m_isMaskAvailable = m_maskUnit->isMask();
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
