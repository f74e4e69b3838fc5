#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3TileRenderPlan.h"
#include "Sources/Core3/Document/GX3TileRenderPlan.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Ogre/Core/CPickHelper.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include <OgreCamera.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreEntity.h>
#include <OgrePlane.h>
#include <OgreSceneNode.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMath.h>
#include <OgreRay.h>
#include <OgreRenderSystem.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

GX3StyleUnit3D::GX3StyleUnit3D(QObject* parent)
    : QObject(parent), m_materialUnit(std::make_shared<GX3MaterialUnit3D>())
{
    // The material (with its lights) changes the picture too. Its change is
    // announced on the next turn of the event loop unless the layer
    // invalidates the style first, so that the style goes stale after the
    // units whose change caused it.
    connect(m_materialUnit.get(), &GX3Unit::cacheValidChanged, this, [this](bool valid) {
        if (valid)
            return;
        m_bounds2DCurrent = false;
        if (m_invalidationPending)
            return;
        m_cacheValid = false;
        m_invalidationPending = true;
        QMetaObject::invokeMethod(this, &GX3StyleUnit3D::announcePendingInvalidation, Qt::QueuedConnection);
    });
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
        m_bounds2DCurrent = false;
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

GX3StyleUnit3D::~GX3StyleUnit3D()
{
    m_screenBudget.reset();
    m_exportBudget.reset();
    if (!m_sceneManager && !m_exportTexture && !m_screenTexture)
        return;
    ZNOgreLock::Locker engineLock;
    // The units' engine objects live in the scene: each lets go of them (the
    // object's mesh leaves the mesh manager) before the scene goes.
    m_cameraUnit->beginUpdateViewport(nullptr, nullptr);
    m_objectUnit->beginUpdateViewport(nullptr, nullptr);
    if (m_sceneManager) {
        m_shadowUnit->beginUpdateViewport(nullptr, m_sceneManager);
        m_glowUnit->beginUpdateViewport(nullptr, m_sceneManager, 1.0);
        m_focusUnit->beginUpdateViewport(nullptr, m_sceneManager);
    }
    // The glow's picture came from this style's compositors.
    m_glowUnit->setRenderTexture({});
    removeRenderTexture(m_exportTexture);
    removeRenderTexture(m_screenTexture);
    if (m_sceneManager) {
        m_sceneManager->clearScene();
        Ogre::Root::getSingleton().destroySceneManager(m_sceneManager);
        m_sceneManager = nullptr;
    }
}

CGXSceneManager* GX3StyleUnit3D::sceneManager()
{
    if (m_sceneManager)
        return m_sceneManager;
    GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    if (!renderer || !renderer->isAvailable())
        return nullptr;
    ZNOgreLock::Locker engineLock;
    const Ogre::String name = ("Scene_" + GX3CoreUtils::stringWithUUID()).toStdString();
    m_sceneManager = static_cast<CGXSceneManager*>(
        Ogre::Root::getSingleton().createSceneManager(CGXSceneManagerFactory::FACTORY_TYPE_NAME, name));
    m_sceneManager->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    m_sceneManager->setShadowTextureSelfShadow(true);
    m_sceneManager->setShadowColour(Ogre::ColourValue(0, 0, 0, 1));
    m_sceneManager->setShadowCasterRenderBackFaces(false);
    return m_sceneManager;
}

namespace {

// The technique of the texture compositor and of the wall shadow's blur
// without a 3D mask to apply.
const char* const kWithoutMaskScheme = "NoMask";

void useTechnique(Ogre::CompositorInstance* instance, bool masked)
{
    const Ogre::String scheme = masked ? Ogre::BLANKSTRING : Ogre::String(kWithoutMaskScheme);
    // A change of technique makes the chain's textures again: only on a change.
    if (!instance || (instance->getTechnique() && instance->getTechnique()->getSchemeName() == scheme))
        return;
    // Switched through a dead instance: its textures go with the old
    // technique (a live switch keeps those the new one does not name), and
    // enabling it makes those of the new one.
    const bool enabled = instance->getEnabled();
    try {
        instance->setAlive(false);
        instance->setScheme(scheme, false);
        if (enabled)
            instance->setEnabled(true);
    } catch (const Ogre::Exception&) {
        // The instance stays as the engine left it; the next begin step
        // tries again.
    }
}

// Without a 3D mask the texture compositor and the shadow's blur do nothing
// to the scene itself: their mask-free techniques let the scene be drawn
// straight into the viewport's own target, anti-aliased as that target is,
// and lay the blurred shadow under it there, instead of copying the whole
// picture through two more textures. The texture compositor keeps its copy
// when any other effect's compositor is on: the engine anti-aliases only the
// first enabled compositor's scene, which that copy is. After the units'
// begin steps, which give the masks and switch the compositors.
void chooseMaskFreeTechniques(Ogre::Viewport* viewport)
{
    GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
    blur->setRegionTechnique(false);
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    if (!viewport || !compositors.hasCompositorChain(viewport))
        return;
    const Ogre::CompositorChain* chain = compositors.getCompositorChain(viewport);
    Ogre::CompositorInstance* texture = nullptr;
    Ogre::CompositorInstance* shadow = nullptr;
    bool othersOn = false;
    bool onAfterShadow = false;
    for (Ogre::CompositorInstance* instance : chain->getCompositorInstances()) {
        const Ogre::String& name = instance->getCompositor()->getName();
        if (name == "TexturePreprocess")
            texture = instance;
        else if (name == "ShadowBlur")
            shadow = instance;
        else if (instance->getEnabled()) {
            othersOn = true;
            onAfterShadow = onAfterShadow || shadow != nullptr;
        }
    }
    const bool shadowMasked = blur->mask() != nullptr;
    const bool textureMasked =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->mask() != nullptr;
    useTechnique(shadow, shadowMasked);
    // The shadow's passes keep to its bounds only in the technique without
    // a mask, whichever the switch left in place, and only while its last
    // pass draws into the viewport's own target: a later compositor would
    // take it through a multisampled texture of the chain, whose resolve
    // the scissor would cut.
    blur->setRegionTechnique(shadow && !onAfterShadow && shadow->getTechnique()
                             && shadow->getTechnique()->getSchemeName() == kWithoutMaskScheme);
    const bool shadowCopies = shadow && shadow->getEnabled() && shadowMasked;
    useTechnique(texture, textureMasked || shadowCopies || othersOn);
}

} // namespace

void GX3StyleUnit3D::beginUpdateViewport(Ogre::Viewport* viewport)
{
    Ogre::SceneManager* scene = sceneManager();
    if (!scene)
        return;
    ZNOgreLock::Locker engineLock;
    scene->setShadowUseInfiniteFarPlane(false);
    m_cameraUnit->beginUpdateViewport(viewport, scene);
    m_objectUnit->beginUpdateViewport(viewport, scene);
    if (!m_objectUnit->object())
        return;
    const GX3Layer* owner = layer();
    const qint32 mode = owner ? owner->drawingMode() : 0;
    if (mode == GX3LayerExport::kDrawingModeDepthMap) {
        // Depth only: no gradient, glow, shadow, focus or mask.
        m_materialUnit->setDrawingMode(mode);
        m_materialUnit->beginUpdateViewport(viewport, scene, nullptr);
        m_materialUnit->setDrawingMode(0);
        chooseMaskFreeTechniques(viewport);
        return;
    }
    const bool gradient = m_gradientUnit3D->showGradient();
    if (gradient) {
        m_materialUnit->setGradientTexture(m_gradientUnit3D->texture());
        m_materialUnit->setGradientOverlay(m_gradientUnit3D->overlay());
    }
    // 0 means no gradient; a blend mode counts from 1.
    m_materialUnit->setGradientBlendMode(gradient ? qint32(m_gradientUnit3D->blendMode()) + 1 : 0);
    m_materialUnit->setDrawingMode(mode);
    m_materialUnit->beginUpdateViewport(viewport, scene, nullptr);
    m_materialUnit->setDrawingMode(0);
    const double objectScale = owner ? owner->size3DScale() : 1.0;
    m_glowUnit->beginUpdateViewport(viewport, scene, objectScale);
    m_shadowUnit->beginUpdateViewport(viewport, scene);
    m_focusUnit->beginUpdateViewport(viewport, scene);
    m_maskUnit->beginUpdateViewport(viewport, scene, objectScale);
    chooseMaskFreeTechniques(viewport);
}

void GX3StyleUnit3D::updateViewport(Ogre::Viewport* viewport)
{
    Ogre::SceneManager* scene = sceneManager();
    if (!scene)
        return;
    ZNOgreLock::Locker engineLock;
    m_cameraUnit->updateViewport(viewport, scene);
    m_objectUnit->updateViewport(viewport, scene);
    m_materialUnit->updateViewport(viewport, scene);
    m_glowUnit->updateViewport(viewport, scene);
    m_shadowUnit->updateViewport(viewport, scene);
}

void GX3StyleUnit3D::endUpdateViewport(Ogre::Viewport* viewport)
{
    Ogre::SceneManager* scene = sceneManager();
    if (!scene)
        return;
    ZNOgreLock::Locker engineLock;
    m_cameraUnit->endUpdateViewport(viewport, scene);
    m_objectUnit->endUpdateViewport(viewport, scene);
    m_glowUnit->endUpdateViewport(viewport, scene);
    m_materialUnit->endUpdateViewport(viewport, scene);
    m_shadowUnit->endUpdateViewport(viewport, scene);
}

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

template <typename Unit>
void GX3StyleUnit3D::replaceObservedUnit(std::shared_ptr<Unit>& slot, std::shared_ptr<Unit> unit)
{
    if (!unit || unit == slot)
        return;
    unobserve(slot.get());
    slot = std::move(unit);
    observe(slot.get());
    setCacheInvalidate();
}

void GX3StyleUnit3D::setFocusUnit(std::shared_ptr<GX3FocusUnit3D> unit)
{
    const GX3FocusUnit3D* before = m_focusUnit.get();
    replaceObservedUnit(m_focusUnit, std::move(unit));
    if (m_focusUnit.get() != before)
        emit focusUnitChanged();
}

void GX3StyleUnit3D::setGradientUnit3D(std::shared_ptr<GX3GradientUnit3D> unit)
{
    const GX3GradientUnit3D* before = m_gradientUnit3D.get();
    replaceObservedUnit(m_gradientUnit3D, std::move(unit));
    if (m_gradientUnit3D.get() != before)
        emit gradientUnit3DChanged();
}

void GX3StyleUnit3D::setMaskUnit(std::shared_ptr<GX3MaskUnit> unit)
{
    const GX3MaskUnit* before = m_maskUnit.get();
    replaceObservedUnit(m_maskUnit, std::move(unit));
    if (m_maskUnit.get() != before)
        emit maskUnitChanged();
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
    m_bounds2DCurrent = false;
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
    if (!valid)
        m_bounds2DCurrent = false;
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
    // Nothing sets the flag again after a render, so every invalidation is
    // announced: the canvas layer draws the style anew.
    m_invalidationPending = false;
    m_cacheValid = false;
    m_bounds2DCurrent = false;
    emit cacheValidChanged(false);
    if (GX3Layer* owner = layer())
        owner->invalidateTouchBarPreviewImage();
}

void GX3StyleUnit3D::setGlowUnit(std::shared_ptr<GX3GlowUnit3D> unit)
{
    if (!unit)
        return;
    if (unit != m_glowUnit && m_glowUnit->renderTexture()) {
        // The unit put aside (kept for undo, say) lets go of this style's
        // glow picture; the new one gets its own from the next render.
        ZNOgreLock::Locker engineLock;
        m_glowUnit->setRenderTexture({});
    }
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
    dict.insert(key_materialUnit3D, m_materialUnit->serialize());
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
    // An entry of another kind reads as an absent one, and is logged.
    auto isEntry = [&dict](const QString& key) {
        const auto found = dict.constFind(key);
        if (found == dict.constEnd())
            return false;
        if (found->typeId() == QMetaType::QVariantMap)
            return true;
        qCWarning(lcEngine3D).noquote()
            << QStringLiteral("3D style: \"%1\" holds no dictionary, read as absent").arg(key);
        return false;
    };
    auto entry = [&](const QString& key) { return isEntry(key) ? dict.value(key).toMap() : QVariantMap(); };
    m_cameraUnit->deserialize(entry(key_cameraUnit3D), buildVersion);
    if (isEntry(key_materialUnit3D))
        m_materialUnit->deserialize(dict.value(key_materialUnit3D).toMap(), buildVersion);
    if (isEntry(key_glowUnit3D)) {
        m_glowUnit->deserialize(dict.value(key_glowUnit3D).toMap(), buildVersion);
        m_isGlowAvailable = isGlow();
    }
    if (isEntry(key_shadowUnit3D)) {
        m_shadowUnit->deserialize(dict.value(key_shadowUnit3D).toMap(), buildVersion);
        m_isShadowAvailable = isShadow();
    }
    m_focusUnit->deserialize(entry(key_focusUnit3D), buildVersion);
    m_isFocusBlurAvailable = isFocusBlur();
    m_gradientUnit3D->deserialize(entry(key_gradientUnit3D), buildVersion);
    // Without an entry of its own the mask has a new mask's values (scale
    // 0.5, the default picture), read as the running build wrote them; an
    // empty dictionary would read as scale 0 and no picture.
    if (isEntry(key_maskUnit))
        m_maskUnit->deserialize(dict.value(key_maskUnit).toMap(), buildVersion);
    else
        m_maskUnit->deserialize(GX3MaskUnit().serialize(), GXEnvironment::buildVersion());
    m_isMaskAvailable = m_maskUnit->isMask();
    return true;
}

namespace {

// The object's box in the style's scene, the scene and the object made on
// first need; null without a provider, renderer, camera or object.
Ogre::AxisAlignedBox objectWorldBox(const GX3StyleUnit3D& style)
{
    if (!style.dataProvider())
        return Ogre::AxisAlignedBox();
    // The box does not change the style.
    Ogre::SceneManager* scene = const_cast<GX3StyleUnit3D&>(style).sceneManager();
    if (!scene)
        return Ogre::AxisAlignedBox();
    ZNOgreLock::Locker engineLock;
    style.cameraUnit()->beginUpdateViewport(nullptr, scene);
    style.objectUnit()->beginUpdateViewport(nullptr, scene);
    Ogre::Entity* object = style.objectUnit()->object();
    if (!object || !style.cameraUnit()->camera())
        return Ogre::AxisAlignedBox();
    object->getParentSceneNode()->_update(true, false);
    return object->getWorldBoundingBox(true);
}

// Triangles count whichever way they face.
CPickHelper::Sides bothSides(Ogre::Entity*, std::uint32_t, void*)
{
    return CPickHelper::SidesBoth;
}

bool isFiniteVector(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// How far along the ray a hit may lie, at least.
constexpr Ogre::Real kPickDistance = 1000.0f;

} // namespace

Ogre::AxisAlignedBox GX3StyleUnit3D::objectBounds2D() const
{
    if (m_cacheValid || !m_dataProvider || !const_cast<GX3StyleUnit3D*>(this)->sceneManager())
        return m_bounds2D;
    // The projection is read again only after a change of a unit or of the
    // camera's aspect: the canvas asks for it on every size and hit test.
    const double aspect = m_cameraUnit->aspectRatio();
    if (m_bounds2DCurrent && m_bounds2DAspect == aspect)
        return m_bounds2D;
    const Ogre::AxisAlignedBox world = objectWorldBox(*this);
    if (world.isNull())
        return Ogre::AxisAlignedBox();
    ZNOgreLock::Locker engineLock;
    Ogre::Camera* camera = m_cameraUnit->camera();
    const Ogre::Plane facing(m_cameraUnit->direction(), m_cameraUnit->position());
    if (facing.getSide(world.getCenter()) != Ogre::Plane::POSITIVE_SIDE)
        return Ogre::AxisAlignedBox();
    const Ogre::Real a = Ogre::Real(m_cameraUnit->aspectRatio());
    Ogre::Matrix4 canvas = Ogre::Matrix4::ZERO;
    canvas[0][0] = a * 768.0f * 0.5f;
    canvas[1][1] = 384.0f;
    canvas[3][3] = 1.0f;
    m_bounds2D = m_objectUnit->cameraBounds(canvas * camera->getProjectionMatrix() * camera->getViewMatrix());
    m_bounds2DCurrent = true;
    m_bounds2DAspect = aspect;
    return m_bounds2D;
}

bool GX3StyleUnit3D::pickPoint(const QPointF& point, const Ogre::Matrix4& transform) const
{
    if (!layer() || !m_dataProvider || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    // A transform that flattens the object (no area on screen) cannot be
    // followed back; nothing is hit.
    const Ogre::Real determinant = transform.determinant();
    if (!(std::abs(determinant) > 1e-20f) || !std::isfinite(determinant))
        return false;
    if (objectWorldBox(*this).isNull())
        return false;
    ZNOgreLock::Locker engineLock;
    const std::unique_ptr<CPickHelper> picker = CPickHelper::create(m_sceneManager);
    if (!picker)
        return false;
    const Ogre::Ray ray = m_cameraUnit->pickRay(point, transform);
    if (!isFiniteVector(ray.getOrigin()) || !isFiniteVector(ray.getDirection()) || ray.getDirection().isZeroLength())
        return false;
    // The whole depth of the camera's view counts, however far the camera
    // stands from a large object.
    Ogre::Real distance = std::max(Ogre::Real(kPickDistance), m_cameraUnit->camera()->getFarClipDistance());
    Ogre::Entity* hit = nullptr;
    return picker->pickSubEntity(ray, distance, hit, nullptr, nullptr, &bothSides) && hit
           && hit == m_objectUnit->object();
}

// ---- Camera distance ------------------------------------------------------

namespace {

// The length of a box's diagonal; 0 for a box without a finite extent.
float diagonal(const Ogre::AxisAlignedBox& box)
{
    return box.isFinite() ? (box.getMaximum() - box.getMinimum()).length() : 0.0f;
}

} // namespace

void GX3StyleUnit3D::setCameraDistance(float distance)
{
    m_cameraDistance = distance;
    if (distance > kParallelDistance) {
        // Far enough to look flat: the camera stays where it is.
        if (!m_cameraUnit->parallelProjection())
            m_cameraUnit->setParallelProjection(true);
    } else {
        if (m_cameraUnit->parallelProjection())
            m_cameraUnit->setParallelProjection(false);
        // The distance counts in the object's own size.
        const float length = diagonal(objectWorldBox(*this));
        if (length > 0.0f)
            m_cameraUnit->setPosition(-m_cameraUnit->direction() * length * distance);
    }
    emit cameraDistanceChanged();
    setCacheInvalidate();
}

float GX3StyleUnit3D::cameraDistance() const
{
    if (m_cameraUnit->parallelProjection())
        return kParallelDistance + 1.0f;
    const float length = diagonal(objectWorldBox(*this));
    // Without an object to measure by (no engine, or nothing built), the
    // distance last set stands.
    if (!(length > 0.0f))
        return m_cameraDistance;
    return m_cameraUnit->position().length() / length;
}

QList<std::shared_ptr<GX3Unit>> GX3StyleUnit3D::copyEssentialUnits() const
{
    QList<std::shared_ptr<GX3Unit>> copies;
    copies.reserve(4);
    for (const GX3Unit* unit : std::initializer_list<const GX3Unit*>{
             m_materialUnit.get(), m_focusUnit.get(), m_gradientUnit3D.get(), m_maskUnit.get()}) {
        // A unit whose archive does not read back has no copy to give.
        if (std::shared_ptr<GX3Unit> copy = unit ? unit->copy() : nullptr)
            copies.append(std::move(copy));
    }
    return copies;
}

// ---- Export ------------------------------------------------------------

namespace {

// Half away from zero, as the caller sizes its buffers.
int roundedPixels(double value)
{
    return std::isfinite(value) ? int(std::lround(value)) : 0;
}

void clearRegion(uchar* pixels, int imageWidth, const QRect& region)
{
    if (!pixels)
        return;
    for (int y = region.top(); y <= region.bottom(); ++y)
        std::fill_n(pixels + (std::size_t(y) * std::size_t(imageWidth) + std::size_t(region.left())) * 4u,
                    std::size_t(region.width()) * 4u, uchar(0));
}

// The texture of the viewport's glow compositor, or null when it is not there.
Ogre::TexturePtr glowTexture(Ogre::Viewport* viewport)
{
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    if (!compositors.hasCompositorChain(viewport))
        return {};
    Ogre::CompositorInstance* glow = compositors.getCompositorChain(viewport)->getCompositor("Glow");
    if (!glow || !glow->getEnabled())
        return {};
    return glow->getTextureInstance("rt01", 0);
}

// The whole of a glow texture read back, premultiplied RGBA with the first
// row on top; null without a texture. Under the engine lock.
QImage glowPicture(const Ogre::TexturePtr& texture)
{
    if (!texture)
        return {};
    const int w = int(texture->getWidth());
    const int h = int(texture->getHeight());
    QImage picture(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull() || picture.bytesPerLine() != qsizetype(w) * 4)
        return {};
    const Ogre::PixelBox box(Ogre::uint32(w), Ogre::uint32(h), 1, Ogre::PF_A8B8G8R8, picture.bits());
    texture->getBuffer()->blitToMemory(box);
    return picture;
}

// A render of the style is under way while it lives: the budget leaves
// its targets alone meanwhile.
class RenderingScope
{
public:
    explicit RenderingScope(int& count) : m_count(count) { ++m_count; }
    ~RenderingScope() { --m_count; }
    RenderingScope(const RenderingScope&) = delete;
    RenderingScope& operator=(const RenderingScope&) = delete;

private:
    int& m_count;
};

// One frame of the scene's shadow textures around one update of a target:
// the scene passes of its compositors share them.
class ShadowFrame
{
public:
    explicit ShadowFrame(Ogre::SceneManager* scene)
        : m_manager(dynamic_cast<CGXSceneManager*>(scene))
    {
        if (m_manager)
            m_manager->beginShadowFrame();
    }
    ~ShadowFrame()
    {
        if (m_manager)
            m_manager->endShadowFrame();
    }
    ShadowFrame(const ShadowFrame&) = delete;
    ShadowFrame& operator=(const ShadowFrame&) = delete;

private:
    CGXSceneManager* m_manager;
};

// The shared compositor listeners hold for whichever render runs next: each
// render sets them for itself.
void setUpListeners(float scale, bool exporting, bool focusBlur)
{
    const float mode = exporting ? 1.0f : 0.0f;
    GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
    blur->setBlurScale(scale);
    blur->setExportMode(exporting && !focusBlur ? 1.0f : 0.0f);
    GXFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->setBlurScale(scale);
    GXFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->setExportMode(mode);
    GlowCompositorListener::sharedGlowCompositorListener()->setBlurScale(scale);
    GlowCompositorListener::sharedGlowCompositorListener()->setExportMode(mode);
    GXTexturePreprocessCompositorListener* preprocess =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    preprocess->setExportMode(mode);
    preprocess->setBlurScale(scale);
    GXEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener()->setBlurScale(exporting ? scale : 1.0f);
}

// The layer's projection P = S x M for a w x h image whose top-left corner
// lies at (X, Y) of the canvas: the layer on the canvas, then the canvas
// rectangle onto the image.
Ogre::Matrix4 layerProjection(GX3Layer& owner, int X, int Y, int w, int h, float scale)
{
    const Ogre::Matrix4 M = GX3LayerPlacement3D::layerTransform(owner, double(w) / double(h), scale);
    const Ogre::Real A = Ogre::Real(768.0 / h);
    const Ogre::Matrix4 S(A, 0, 0, Ogre::Real(-(X / (w * 0.5) + 1.0)),
                          0, A, 0, Ogre::Real(-(Y / (h * 0.5) + 1.0)),
                          0, 0, 1, 0,
                          0, 0, 0, 1);
    return S * M;
}

// A render texture with one viewport for the camera over all of it, cleared
// to transparent black every frame, shadows on, updated only when asked;
// null (and logged) when the engine refuses it.
Ogre::TexturePtr makeRenderTexture(const char* prefix, int width, int height, Ogre::Camera* camera)
{
    try {
        Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
            (prefix + GX3CoreUtils::stringWithUUID()).toStdString(), Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME,
            Ogre::TEX_TYPE_2D, Ogre::uint(width), Ogre::uint(height), 1, 0, Ogre::PF_A8B8G8R8, Ogre::TU_RENDERTARGET,
            nullptr, false, 4);
        Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
        Ogre::Viewport* viewport = target->addViewport(camera, 0, 0, 0, 1, 1);
        viewport->setOverlaysEnabled(false);
        viewport->setBackgroundColour(Ogre::ColourValue::ZERO);
        viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        viewport->setShadowsEnabled(true);
        target->setAutoUpdated(false);
        target->addListener(GXBlurCompositorListener::scissorReleaser());
        return texture;
    } catch (const Ogre::Exception& error) {
        qCWarning(lcEngine3D) << "3D render: no render texture:" << error.getFullDescription().c_str();
        return {};
    }
}

// The pixels of the canvas's screen, the largest picture it usually asks
// for; empty without a screen.
QSize screenPixelSize()
{
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return {};
    const QSizeF size = QSizeF(screen->availableGeometry().size()) * screen->devicePixelRatio();
    return QSize(int(size.width()), int(size.height()));
}

// Gives the viewport a new relative extent from the target's top-left
// corner. Unchanged, it is left alone: the engine makes every compositor
// texture of the viewport again on each change of size.
void setViewportExtent(Ogre::Viewport& viewport, Ogre::Real width, Ogre::Real height)
{
    if (viewport.getLeft() != 0 || viewport.getTop() != 0 || viewport.getWidth() != width
        || viewport.getHeight() != height)
        viewport.setDimensions(0, 0, width, height);
}

// The viewport's relative extent that covers exactly `pixels` of `edge`
// (the engine truncates the relative size times the edge).
Ogre::Real coveringFraction(int pixels, int edge)
{
    return std::min(Ogre::Real(1), Ogre::Real((pixels + 0.25) / edge));
}

} // namespace

void GX3StyleUnit3D::removeRenderTexture(Ogre::TexturePtr& texture)
{
    if (!texture)
        return;
    texture->getBuffer()->getRenderTarget()->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    texture.reset();
}

namespace {

// The viewport of a render texture made by makeRenderTexture; null without.
Ogre::Viewport* viewportOf(const Ogre::TexturePtr& texture)
{
    Ogre::RenderTarget* target = texture ? texture->getBuffer()->getRenderTarget() : nullptr;
    return target && target->getNumViewports() > 0 ? target->getViewport(0) : nullptr;
}

// What a render texture holds, about: its own pixels, the multisampled
// colour and depth it resolves from, and the textures of the effects its
// viewport's compositors draw through (each sized by the viewport).
qint64 renderTextureBytes(const Ogre::TexturePtr& texture)
{
    if (!texture)
        return 0;
    const qint64 pixels = qint64(texture->getWidth()) * qint64(texture->getHeight());
    const qint64 samples = std::max<qint64>(1, texture->getFSAA());
    qint64 bytes = pixels * 4 * (samples > 1 ? 1 + 2 * samples : 2);
    Ogre::Viewport* viewport = viewportOf(texture);
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    if (!viewport || !compositors.hasCompositorChain(viewport))
        return bytes;
    const qint64 vw = viewport->getActualWidth();
    const qint64 vh = viewport->getActualHeight();
    for (Ogre::CompositorInstance* instance : compositors.getCompositorChain(viewport)->getCompositorInstances()) {
        const Ogre::CompositionTechnique* technique = instance->getTechnique();
        if (!instance->getEnabled() || !technique)
            continue;
        for (const Ogre::CompositionTechnique::TextureDefinition* definition : technique->getTextureDefinitions()) {
            const qint64 w = definition->width ? qint64(definition->width) : qint64(vw * definition->widthFactor);
            const qint64 h = definition->height ? qint64(definition->height) : qint64(vh * definition->heightFactor);
            for (const Ogre::PixelFormat format : definition->formatList)
                bytes += w * h * qint64(std::max<size_t>(1, Ogre::PixelUtil::getNumElemBytes(format)));
        }
    }
    return bytes;
}

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

void GX3StyleUnit3D::releaseRenderTarget(Ogre::TexturePtr& texture, PictureBudgetEntry& entry)
{
    entry.reset();
    if (!texture)
        return;
    ZNOgreLock::Locker engineLock;
    Ogre::Viewport* viewport = viewportOf(texture);
    if (viewport && m_sceneManager) {
        // The effects' units keep the viewport they draw through and move
        // their compositors off it when the next render brings another: they
        // move off now, before it goes, so that a later viewport made at the
        // same address is new to them. What they announce on the way is no
        // change of the picture.
        const QSignalBlocker shadow(m_shadowUnit.get());
        const QSignalBlocker glow(m_glowUnit.get());
        const QSignalBlocker focus(m_focusUnit.get());
        if (m_shadowUnit->viewport() == viewport)
            m_shadowUnit->beginUpdateViewport(nullptr, m_sceneManager);
        if (m_glowUnit->viewport() == viewport)
            m_glowUnit->beginUpdateViewport(nullptr, m_sceneManager, 1.0);
        if (m_focusUnit->viewport() == viewport)
            m_focusUnit->beginUpdateViewport(nullptr, m_sceneManager);
    }
    // The halo read back stays with the glow unit; the compositor's
    // texture it came from goes with the viewport.
    if (m_glowUnit->renderTexture() && viewport)
        m_glowUnit->keepPictureWithoutTexture();
    removeRenderTexture(texture);
}

void GX3StyleUnit3D::declareRenderTarget(const Ogre::TexturePtr& texture, PictureBudgetEntry& entry, qint64& declared)
{
    if (!texture || !isMainThread())
        return;
    const qint64 bytes = renderTextureBytes(texture);
    if (entry.isSet() && bytes == declared) {
        entry.touch();
        return;
    }
    declared = bytes;
    Ogre::TexturePtr* slot = &texture == &m_screenTexture ? &m_screenTexture : &m_exportTexture;
    entry.set(
        bytes,
        [this, slot, &entry] {
            ++m_releasedTargets;
            releaseRenderTarget(*slot, entry);
        },
        [this] { return m_rendering == 0; });
}

PictureBudget& GX3StyleUnit3D::renderTargetBudget()
{
    static PictureBudget* budget = [] {
        // Never destroyed: styles of documents still open at exit hold
        // entries in it.
        auto* made = new PictureBudget;
        made->setBudget(kRenderTargetBudget);
        return made;
    }();
    return *budget;
}

qint64 GX3StyleUnit3D::renderTargetBytes() const
{
    return (m_screenTexture ? m_screenBytes : 0) + (m_exportTexture ? m_exportBytes : 0);
}

void GX3StyleUnit3D::releaseRenderTargets()
{
    releaseRenderTarget(m_screenTexture, m_screenBudget);
    releaseRenderTarget(m_exportTexture, m_exportBudget);
}

void GX3StyleUnit3D::releaseExportTarget()
{
    releaseRenderTarget(m_exportTexture, m_exportBudget);
}

bool GX3StyleUnit3D::renderToTextureInRect(const QRectF& rect, float scale, uchar* pixels, uchar* glowPixels)
{
    return renderPartToTextureInRect(rect, scale, QRect(0, 0, roundedPixels(rect.width()), roundedPixels(rect.height())),
                                     pixels, glowPixels);
}

namespace {

// How far, in output pixels, a blur of nine taps spread over `width` on
// either side, once along the rows and once along the columns, carries a
// pixel: each tap blends the two texels around its place.
int blurSpread(double width)
{
    const double reach = std::ceil(std::abs(width)) + 1.0;
    return std::isfinite(reach) && reach < 1.0e6 ? int(reach) : -1;
}

// The pixels of a w x h picture (first row on top) that a box of device x
// and y covers, a pixel to spare on every side.
QRect pixelsOfDeviceBox(const Ogre::AxisAlignedBox& box, int w, int h)
{
    const double left = (double(box.getMinimum().x) + 1.0) * 0.5 * w;
    const double right = (double(box.getMaximum().x) + 1.0) * 0.5 * w;
    const double top = (1.0 - double(box.getMaximum().y)) * 0.5 * h;
    const double bottom = (1.0 - double(box.getMinimum().y)) * 0.5 * h;
    const auto cut = [](double value, int size) { return int(std::clamp(value, -1.0, double(size) + 1.0)); };
    const int x0 = cut(std::floor(left) - 1.0, w), x1 = cut(std::ceil(right) + 1.0, w);
    const int y0 = cut(std::floor(top) - 1.0, h), y1 = cut(std::ceil(bottom) + 1.0, h);
    return x0 < x1 && y0 < y1 ? QRect(x0, y0, x1 - x0, y1 - y0) : QRect();
}

} // namespace

QRect GX3StyleUnit3D::exportReachInRect(const QRectF& rect, float scale)
{
    const int X = roundedPixels(rect.x());
    const int Y = roundedPixels(rect.y());
    const int w = roundedPixels(rect.width());
    const int h = roundedPixels(rect.height());
    const QRect whole(0, 0, std::max(w, 0), std::max(h, 0));
    GX3Layer* owner = layer();
    Ogre::SceneManager* scene = owner && w > 0 && h > 0 ? sceneManager() : nullptr;
    // A mask is laid over the whole viewport, and a layer drawn as depth
    // gives every pixel a depth: both take the whole picture.
    if (!scene || m_maskUnit->isMask() || owner->drawingMode() == GX3LayerExport::kDrawingModeDepthMap
        || !(scale > 0.0f) || !std::isfinite(scale))
        return whole;
    const Ogre::Matrix4 P = layerProjection(*owner, X, Y, w, h, scale);

    ZNOgreLock::Locker engineLock;
    // The camera and object as the render will have them.
    m_cameraUnit->setAspectRatio(double(w) / double(h));
    m_cameraUnit->beginUpdateViewport(nullptr, scene);
    m_objectUnit->beginUpdateViewport(nullptr, scene);
    Ogre::Camera* camera = m_cameraUnit->camera();
    Ogre::Entity* object = m_objectUnit->object();
    if (!camera || !object)
        return whole;
    const Ogre::Matrix4 clip = P * m_cameraUnit->projectionMatrix() * camera->getViewMatrix(true);
    const std::optional<Ogre::AxisAlignedBox> device = m_objectUnit->deviceBounds(clip);
    if (!device)
        return whole;
    QRect reach = device->isNull() ? QRect() : pixelsOfDeviceBox(*device, w, h);

    // The wall shadow falls on its wall alone, and its blur spreads it.
    if (m_shadowUnit->showShadow()) {
        object->getParentSceneNode()->_update(true, false);
        const Ogre::AxisAlignedBox wall = m_shadowUnit->wallBoxFor(object->getWorldBoundingBox(true));
        if (wall.isNull() || !wall.isFinite())
            return whole;
        Ogre::AxisAlignedBox wallDevice;
        for (const Ogre::Vector3& corner : wall.getAllCorners()) {
            const Ogre::Vector4 p = clip * Ogre::Vector4(corner.x, corner.y, corner.z, 1.0f);
            if (!(p.w > 1e-6f) || !std::isfinite(p.x / p.w) || !std::isfinite(p.y / p.w))
                return whole;
            wallDevice.merge(Ogre::Vector3(p.x / p.w, p.y / p.w, 0.0f));
        }
        const int spread = blurSpread(double(m_shadowUnit->blur()) * scale);
        if (spread < 0)
            return whole;
        const QRect shadow = pixelsOfDeviceBox(wallDevice, w, h);
        reach |= shadow.adjusted(-2 * spread, -2 * spread, 2 * spread, 2 * spread);
    }
    if (reach.isEmpty())
        return {};
    // The glow spreads the object's outline by its radius, in pixels
    // (counted at least at the export's scale).
    int grow = 0;
    if (m_glowUnit->showGlowEffect()) {
        const double radius = double(m_glowUnit->glowEffectWidth()) * 20.0 * owner->size3DScale() + 1.0;
        const int spread = blurSpread(radius * std::max(1.0, double(scale)));
        if (spread < 0)
            return whole;
        grow = std::max(grow, 2 * spread);
    }
    // The focus blur spreads by at most its width, its strength set by
    // the height in the viewport: the part keeps every row, so that each
    // row is as far from the focus as in the whole picture.
    if (m_focusUnit->focusBlurEffect()) {
        const int spread = blurSpread(double(m_focusUnit->blurEffectWidth()) * scale);
        if (spread < 0)
            return whole;
        grow = std::max(grow, 2 * spread);
        reach.setTop(0);
        reach.setBottom(h - 1);
    }
    // Multisampling and the blurs' last texels.
    grow += 4;
    return reach.adjusted(-grow, -grow, grow, grow).intersected(whole);
}

bool GX3StyleUnit3D::renderPartToTextureInRect(const QRectF& rect, float scale, const QRect& part, uchar* pixels,
                                               uchar* glowPixels)
{
    GX3Layer* owner = layer();
    if (!owner || owner->sizeWidth() == 0.0 || owner->sizeHeight() == 0.0 || !pixels)
        return false;
    const int X = roundedPixels(rect.x());
    const int Y = roundedPixels(rect.y());
    const int w = roundedPixels(rect.width());
    const int h = roundedPixels(rect.height());
    // The part must lie in the picture: its buffers are its own size.
    if (w <= 0 || h <= 0 || part.isEmpty() || !QRect(0, 0, w, h).contains(part))
        return false;
    const GX3TileRenderPlan plan = GX3TileRenderPlan::planPart(w, h, part, m_exportTileSize);
    if (plan.tiles.empty())
        return false;
    Ogre::SceneManager* scene = sceneManager();
    if (!scene)
        return false;

    setUpListeners(scale, true, m_focusUnit->focusBlurEffect());
    GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
    GXTexturePreprocessCompositorListener* preprocess =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    const Ogre::Matrix4 P = layerProjection(*owner, X, Y, w, h, scale);

    ZNOgreLock::Locker engineLock;
    m_cameraUnit->setAspectRatio(double(w) / double(h));
    // The camera is made by the first begin phase; the viewport needs it.
    m_cameraUnit->beginUpdateViewport(nullptr, scene);
    Ogre::Camera* camera = m_cameraUnit->camera();
    if (!camera)
        return false;
    camera->setPolygonMode(Ogre::PM_SOLID);

    const int tw = plan.textureWidth;
    const int th = plan.textureHeight;
    const RenderingScope rendering(m_rendering);
    if (!m_exportTexture || int(m_exportTexture->getWidth()) != tw || int(m_exportTexture->getHeight()) != th) {
        releaseRenderTarget(m_exportTexture, m_exportBudget);
        m_exportTexture = makeRenderTexture("LayerTextureExport_", tw, th, camera);
    }
    Ogre::RenderTexture* target = m_exportTexture ? m_exportTexture->getBuffer()->getRenderTarget() : nullptr;
    Ogre::Viewport* viewport = target && target->getNumViewports() > 0 ? target->getViewport(0) : nullptr;
    if (!viewport)
        return false;
    if (viewport->getCamera() != camera)
        viewport->setCamera(camera);

    beginUpdateViewport(viewport);
    Ogre::RenderSystem* renderSystem = Ogre::Root::getSingleton().getRenderSystem();
    // A mirrored layer turns its faces inside out; the winding follows.
    if (P.determinant() < 0 && renderSystem)
        renderSystem->setInvertVertexWinding(true);
    const Ogre::Matrix4 Q = P * m_cameraUnit->projectionMatrix();

    // Each tile sees the shadow the whole picture casts.
    auto* ours = dynamic_cast<CGXSceneManager*>(scene);
    if (ours)
        ours->setShadowFitProjection(Q);

    bool complete = true;
    const bool glow = glowPixels && m_glowUnit->showGlowEffect();
    const int pw = part.width();
    const Ogre::PixelBox image(Ogre::uint32(pw), Ogre::uint32(part.height()), 1, Ogre::PF_A8B8G8R8, pixels);
    for (const GX3TileRenderPlan::Tile& tile : plan.tiles) {
        // The tile's pixels in the part's buffers.
        const QRect taken = tile.taken().translated(-part.topLeft());
        const Ogre::Box source(Ogre::uint32(tile.offsetX), Ogre::uint32(tile.offsetY), Ogre::uint32(tile.width),
                               Ogre::uint32(tile.height));
        const Ogre::Box destination(Ogre::uint32(taken.left()), Ogre::uint32(taken.top()),
                                    Ogre::uint32(taken.right() + 1), Ogre::uint32(taken.bottom() + 1));
        try {
            camera->setCustomProjectionMatrix(true, tile.projectionAdjustment() * Q);
            setViewportExtent(*viewport, Ogre::Real(tile.viewportWidth(tw)), Ogre::Real(tile.viewportHeight(th)));
            const auto [maskX, maskY] = tile.maskOrigin(P);
            preprocess->setMaskOrigin(Ogre::Vector2(Ogre::Real(maskX), Ogre::Real(maskY)));
            blur->setMaskOrigin(Ogre::Vector2(Ogre::Real(maskX), Ogre::Real(maskY)));
            updateViewport(viewport);
            {
                const ShadowFrame frame(scene);
                target->update(true);
            }
            camera->setCustomProjectionMatrix(false);
            m_exportTexture->getBuffer()->blitToMemory(source, image.getSubVolume(destination));
            if (glow) {
                if (const Ogre::TexturePtr glowImage = glowTexture(viewport)) {
                    const Ogre::PixelBox glowBox(Ogre::uint32(pw), Ogre::uint32(part.height()), 1, Ogre::PF_A8B8G8R8,
                                                 glowPixels);
                    glowImage->getBuffer()->blitToMemory(source, glowBox.getSubVolume(destination));
                }
            }
        } catch (const Ogre::Exception& error) {
            // A tile that fails leaves no stale pixels, and the render says so.
            camera->setCustomProjectionMatrix(false);
            qCWarning(lcEngine3D) << "3D export: a tile failed:" << error.getFullDescription().c_str();
            clearRegion(pixels, pw, taken);
            if (glow)
                clearRegion(glowPixels, pw, taken);
            complete = false;
        }
    }

    if (ours)
        ours->setShadowFitProjection(std::nullopt);
    endUpdateViewport(viewport);
    if (renderSystem)
        renderSystem->setInvertVertexWinding(false);
    declareRenderTarget(m_exportTexture, m_exportBudget, m_exportBytes);
    return complete;
}

Ogre::Viewport* GX3StyleUnit3D::screenViewport(Ogre::Camera* camera, int w, int h)
{
    // One texture the size of the screen serves every zoom and size of the
    // canvas; it is made again only to grow, for a canvas larger than the
    // screen.
    if (m_screenTexture && (int(m_screenTexture->getWidth()) < w || int(m_screenTexture->getHeight()) < h))
        releaseRenderTarget(m_screenTexture, m_screenBudget);
    if (!m_screenTexture) {
        const QSize screen = screenPixelSize();
        m_screenTexture = makeRenderTexture("LayerTexture_", std::min(kMaxScreenTextureSize, std::max(w, screen.width())),
                                            std::min(kMaxScreenTextureSize, std::max(h, screen.height())), camera);
        if (!m_screenTexture)
            return nullptr;
    }
    Ogre::RenderTexture* target = m_screenTexture->getBuffer()->getRenderTarget();
    Ogre::Viewport* viewport = target && target->getNumViewports() > 0 ? target->getViewport(0) : nullptr;
    if (!viewport)
        return nullptr;
    // Small changes of size (a resize drag, a zoom step) keep the viewport:
    // the canvas layer stretches the picture over its frame meanwhile.
    if (std::abs(viewport->getActualWidth() - w) > kScreenViewportSlack
        || std::abs(viewport->getActualHeight() - h) > kScreenViewportSlack)
        setViewportExtent(*viewport, coveringFraction(w, int(m_screenTexture->getWidth())),
                          coveringFraction(h, int(m_screenTexture->getHeight())));
    return viewport;
}

QImage GX3StyleUnit3D::renderForScreen(const QRectF& rect, float scale)
{
    GX3Layer* owner = layer();
    const int X = roundedPixels(rect.x());
    const int Y = roundedPixels(rect.y());
    const int w = roundedPixels(rect.width());
    const int h = roundedPixels(rect.height());
    if (!owner || owner->sizeWidth() == 0.0 || owner->sizeHeight() == 0.0 || w <= 0 || h <= 0)
        return {};
    // Beyond the largest screen texture the canvas still gets its picture,
    // from the export's tiles.
    if (w > kMaxScreenTextureSize || h > kMaxScreenTextureSize)
        return renderThroughExport(rect, scale);
    Ogre::SceneManager* scene = sceneManager();
    if (!scene)
        return {};

    setUpListeners(scale, false, false);
    const Ogre::Matrix4 P = layerProjection(*owner, X, Y, w, h, scale);

    ZNOgreLock::Locker engineLock;
    m_cameraUnit->setAspectRatio(double(w) / double(h));
    m_cameraUnit->beginUpdateViewport(nullptr, scene);
    Ogre::Camera* camera = m_cameraUnit->camera();
    if (!camera)
        return {};
    // The renderer's wireframe switch draws the canvas's 3D layers as the
    // edges of their meshes (the effects' picture passes stay filled);
    // exported pictures stay solid.
    const GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    camera->setPolygonMode(renderer && renderer->wireframeMode() ? Ogre::PM_WIREFRAME : Ogre::PM_SOLID);
    const RenderingScope rendering(m_rendering);
    Ogre::Viewport* viewport = screenViewport(camera, w, h);
    if (!viewport)
        return {};
    if (viewport->getCamera() != camera)
        viewport->setCamera(camera);

    beginUpdateViewport(viewport);
    Ogre::RenderSystem* renderSystem = Ogre::Root::getSingleton().getRenderSystem();
    if (P.determinant() < 0 && renderSystem)
        renderSystem->setInvertVertexWinding(true);
    const Ogre::Matrix4 Q = P * m_cameraUnit->projectionMatrix();

    QImage picture;
    try {
        camera->setCustomProjectionMatrix(true, Q);
        const Ogre::Vector2 maskOrigin(Ogre::Real(-0.5 * P[0][3]), Ogre::Real(0.5 * P[1][3]));
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->setMaskOrigin(maskOrigin);
        GXBlurCompositorListener::sharedBlurCompositorListener()->setMaskOrigin(maskOrigin);
        updateViewport(viewport);
        {
            const ShadowFrame frame(scene);
            viewport->getTarget()->update(true);
        }
        camera->setCustomProjectionMatrix(false);
        // Only the part of the texture the viewport covers is the picture;
        // the canvas layer stretches it over its frame.
        const int vw = viewport->getActualWidth();
        const int vh = viewport->getActualHeight();
        picture = QImage(vw, vh, QImage::Format_RGBA8888_Premultiplied);
        if (!picture.isNull() && picture.bytesPerLine() == qsizetype(vw) * 4) {
            const Ogre::PixelBox box(Ogre::uint32(vw), Ogre::uint32(vh), 1, Ogre::PF_A8B8G8R8, picture.bits());
            m_screenTexture->getBuffer()->blitToMemory(Ogre::Box(0, 0, Ogre::uint32(vw), Ogre::uint32(vh)), box);
        } else {
            picture = QImage();
        }
        // The halo is the glow compositor's own picture, the size of the
        // viewport; its canvas layer shows it beside the object's.
        const Ogre::TexturePtr glow =
            !picture.isNull() && m_glowUnit->showGlowEffect() ? glowTexture(viewport) : Ogre::TexturePtr();
        m_glowUnit->setRenderTexture(glow, glowPicture(glow));
    } catch (const Ogre::Exception& error) {
        camera->setCustomProjectionMatrix(false);
        qCWarning(lcEngine3D) << "3D screen render failed:" << error.getFullDescription().c_str();
        picture = QImage();
        m_glowUnit->setRenderTexture({});
    }

    endUpdateViewport(viewport);
    if (renderSystem)
        renderSystem->setInvertVertexWinding(false);
    declareRenderTarget(m_screenTexture, m_screenBudget, m_screenBytes);
    return picture;
}

QImage GX3StyleUnit3D::renderThroughExport(const QRectF& rect, float scale)
{
    const int w = roundedPixels(rect.width());
    const int h = roundedPixels(rect.height());
    if (w <= 0 || h <= 0)
        return {};
    QImage picture(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    // The export path reads back with a row pitch of exactly the width.
    if (picture.bytesPerLine() != qsizetype(w) * 4)
        return {};
    // The glow, when on, comes from the same tiles.
    QImage glow;
    if (m_glowUnit->showGlowEffect()) {
        glow = QImage(w, h, QImage::Format_RGBA8888_Premultiplied);
        if (!glow.isNull() && glow.bytesPerLine() == qsizetype(w) * 4)
            glow.fill(Qt::transparent);
        else
            glow = QImage();
    }
    if (!renderToTextureInRect(rect, scale, picture.bits(), glow.isNull() ? nullptr : glow.bits())) {
        m_glowUnit->setRenderTexture({});
        return {};
    }
    if (!glow.isNull()) {
        ZNOgreLock::Locker engineLock;
        Ogre::RenderTarget* target = m_exportTexture ? m_exportTexture->getBuffer()->getRenderTarget() : nullptr;
        m_glowUnit->setRenderTexture(target && target->getNumViewports() > 0 ? glowTexture(target->getViewport(0))
                                                                              : Ogre::TexturePtr(),
                                     glow);
    } else {
        m_glowUnit->setRenderTexture({});
    }
    return picture;
}

QImage GX3StyleUnit3D::renderForCALayer(const QRectF& frame, double scale)
{
    if (!(scale > 0.0))
        return {};
    return renderForScreen(QRectF(frame.topLeft() * scale, frame.size() * scale), float(scale));
}
