#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Renderer/CShadowCameraSetup.h"

#include <OgreCamera.h>
#include <OgreCompositorChain.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgreMovablePlane.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreSceneNode.h>
#include <OgreSharedPtr.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

const Ogre::String CGXSceneManagerFactory::FACTORY_TYPE_NAME = "CGXSceneManager";

namespace {

const Ogre::String kMainObjectName = "mainObject";
const Ogre::String kShadowLightName = "ShadowLight";

} // namespace

CGXSceneManager::CGXSceneManager(const Ogre::String& instanceName)
    : Ogre::SceneManager(instanceName)
{
    setShadowDirectionalLightExtrusionDistance(1000);
    setShowDebugShadows(false);
}

CGXSceneManager::~CGXSceneManager()
{
    // The engine's own objects go with the base; the plane is ours.
    if (mShadowPlane && mShadowPlane->isAttached())
        mShadowPlane->detachFromParent();
    mShadowPlane.reset();
}

const Ogre::String& CGXSceneManager::getTypeName() const
{
    return CGXSceneManagerFactory::FACTORY_TYPE_NAME;
}

void CGXSceneManager::setShadowTechnique(Ogre::ShadowTechnique technique)
{
    Ogre::SceneManager::setShadowTechnique(technique);
    mCachedLightsStale = true;
    if (!isShadowTechniqueTextureBased()) {
        initShadowVolumeMaterials();
        return;
    }
    setShadowCameraSetup(Ogre::ShadowCameraSetupPtr(new CShadowCameraSetup()));
    // One float channel of depth per texture; ten textures so that five
    // lights, point lights with two iterations, all find one.
    setShadowTextureSettings(1024, 10, Ogre::PF_FLOAT32_R, 0, 1);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    mSpotCasterMaterial = materials.getByName("gxshadow/Caster_spot", Ogre::RGN_AUTODETECT);
    if (mSpotCasterMaterial)
        mSpotCasterMaterial->load();
    mDirectionalCasterMaterial = materials.getByName("gxshadow/Caster", Ogre::RGN_AUTODETECT);
    if (mDirectionalCasterMaterial)
        mDirectionalCasterMaterial->load();
}

bool CGXSceneManager::hasVisibleLights()
{
    for (const auto& [name, object] : getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME)) {
        if (object->isVisible() && name != kShadowLightName)
            return true;
    }
    return false;
}

void CGXSceneManager::movableObjectMoved(Ogre::MovableObject* object)
{
    if (!object || !isShadowTechniqueTextureBased())
        return;
    mPreparedShadows = PreparedShadows();
    // A moved light needs nothing more: its shadow texture is rendered
    // anew every frame.
    if (object->getTypeFlags() == Ogre::SceneManager::ENTITY_TYPE_MASK && object->getCastShadows())
        mCachedLightsStale = true;
}

void CGXSceneManager::movableObjectDetached(Ogre::MovableObject* object)
{
    if (!object || !isShadowTechniqueTextureBased() || !object->getCastShadows())
        return;
    if (object->getTypeFlags() == Ogre::SceneManager::ENTITY_TYPE_MASK)
        mCachedLightsStale = true;
}

Ogre::MovablePlane* CGXSceneManager::createShadowPlane(const Ogre::Plane& plane)
{
    if (mShadowPlane && mShadowPlane->isAttached())
        mShadowPlane->detachFromParent();
    mShadowPlane = std::make_unique<Ogre::MovablePlane>(plane);
    return mShadowPlane.get();
}

void CGXSceneManager::setActiveCompositorChain(Ogre::CompositorChain* chain)
{
    Ogre::CompositorChain* active = _getActiveCompositorChain();
    if (active && chain) {
        mSavedCompositorChain = active;
        _setActiveCompositorChain(chain);
    } else if (!chain && mSavedCompositorChain) {
        _setActiveCompositorChain(mSavedCompositorChain);
        mSavedCompositorChain = nullptr;
    } else {
        _setActiveCompositorChain(chain);
    }
}

bool CGXSceneManager::isTextureUnitSuppressed(const Ogre::TextureUnitState& unit)
{
    return unit.getName() == "Reflection";
}

void CGXSceneManager::removeSuppressedTextureUnits(Ogre::Material& material)
{
    for (Ogre::Technique* technique : material.getTechniques()) {
        for (Ogre::Pass* pass : technique->getPasses()) {
            for (unsigned short index = pass->getNumTextureUnitStates(); index-- > 0;) {
                if (isTextureUnitSuppressed(*pass->getTextureUnitState(index)))
                    pass->removeTextureUnitState(index);
            }
        }
    }
}

void CGXSceneManager::beginShadowFrame()
{
    ++mShadowFrame;
    mShadowFrameOpen = true;
}

void CGXSceneManager::endShadowFrame()
{
    mShadowFrameOpen = false;
}

bool CGXSceneManager::shadowsPreparedFor(const PreparedShadows& wanted) const
{
    const PreparedShadows& done = mPreparedShadows;
    return wanted.frame != 0 && done.frame == wanted.frame && done.camera == wanted.camera && done.view == wanted.view
           && done.width == wanted.width && done.height == wanted.height && done.lights == wanted.lights;
}

void CGXSceneManager::_renderScene(Ogre::Camera* camera, Ogre::Viewport* viewport, bool includeOverlays)
{
    GXBlurCompositorListener::releaseScissor();
    Ogre::SceneManager::_renderScene(camera, viewport, includeOverlays);
}

bool CGXSceneManager::fireRenderQueueStarted(Ogre::uint8 id, const Ogre::String& invocation)
{
    GXBlurCompositorListener::releaseScissor();
    return Ogre::SceneManager::fireRenderQueueStarted(id, invocation);
}

void CGXSceneManager::prepareShadowTextures(Ogre::Camera* camera, Ogre::Viewport* viewport,
                                            const Ogre::LightList* lightList)
{
    // The flag only marks that the next preparation starts afresh; the
    // engine re-renders every shadow texture anyway.
    mCachedLightsStale = false;
    const Ogre::LightList& lights = lightList ? *lightList : _getLightsAffectingFrustum();
    // At most five lights cast: the rest still light the scene, without a
    // shadow texture.
    Ogre::LightList limited;
    limited.reserve(lights.size());
    int casting = 0;
    for (Ogre::Light* light : lights) {
        if (light->getCastShadows()) {
            if (casting == kShadowCasterLightsLimit)
                continue;
            ++casting;
        }
        limited.push_back(light);
    }
    // The same frame, camera, view and lights give the same textures (the
    // wall's shadow camera follows the view's corners): those of the frame's
    // first preparation serve.
    PreparedShadows wanted;
    wanted.frame = mShadowFrameOpen ? mShadowFrame : 0;
    wanted.camera = camera;
    if (viewport) {
        wanted.view = Ogre::Vector4(viewport->getLeft(), viewport->getTop(), viewport->getWidth(), viewport->getHeight());
        wanted.width = viewport->getActualWidth();
        wanted.height = viewport->getActualHeight();
    }
    wanted.lights.assign(limited.begin(), limited.end());
    if (shadowsPreparedFor(wanted))
        return;
    Ogre::SceneManager::prepareShadowTextures(camera, viewport, &limited);
    mPreparedShadows = std::move(wanted);
}

void CGXSceneManager::fireShadowTexturesPreCaster(Ogre::Light* light, Ogre::Camera* camera, size_t iteration)
{
    Ogre::SceneManager::fireShadowTexturesPreCaster(light, camera, iteration);
    // The wall shadow's caster keeps the farthest depth (its material tests
    // "greater or equal"), so its texture starts at the near plane; the other
    // lights' casters keep the nearest. A texture serves whichever light
    // comes first in a frame, so the clear is set every time.
    if (light && camera && camera->getViewport())
        camera->getViewport()->setDepthClear(light->getType() == Ogre::Light::LT_DIRECTIONAL ? 0.0 : 1.0);
}

Ogre::SceneNode* CGXSceneManager::mainObjectNode()
{
    if (!hasEntity(kMainObjectName))
        return nullptr;
    return getEntity(kMainObjectName)->getParentSceneNode();
}

void CGXSceneManager::_findVisibleObjects(Ogre::Camera* camera, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                                          bool onlyShadowCasters)
{
    if (onlyShadowCasters && camera && camera->getProjectionType() == Ogre::PT_PERSPECTIVE) {
        // A spot or point light's shadow camera: only the layer's object
        // casts, and nothing beyond 100 units matters.
        camera->setFarClipDistance(100);
        if (Ogre::SceneNode* node = mainObjectNode())
            node->_findVisibleObjects(camera, getRenderQueue(), visibleBounds, true, getDisplaySceneNodes(), true);
        return;
    }
    Ogre::SceneManager::_findVisibleObjects(camera, visibleBounds, onlyShadowCasters);
}

void CGXSceneManager::destroyCamera(Ogre::Camera* camera)
{
    Ogre::SceneManager::destroyCamera(camera);
}

void CGXSceneManager::destroyCamera(const Ogre::String& name)
{
    if (hasCamera(name)) {
        Ogre::Camera* camera = getCamera(name);
        if (auto* frustum = dynamic_cast<Ogre::Camera*>(camera->getCullingFrustum())) {
            camera->setCullingFrustum(nullptr);
            if (frustum != camera && hasCamera(frustum->getName()))
                destroyCamera(frustum->getName());
        }
    }
    Ogre::SceneManager::destroyCamera(name);
}

void CGXSceneManagerFactory::initMetaData() const
{
    mMetaData.typeName = FACTORY_TYPE_NAME;
    // The engine's metadata has no description and no scene-type mask any
    // more: every scene type is served.
    mMetaData.worldGeometrySupported = false;
}

Ogre::SceneManager* CGXSceneManagerFactory::createInstance(const Ogre::String& instanceName)
{
    return new CGXSceneManager(instanceName);
}

void CGXSceneManagerFactory::destroyInstance(Ogre::SceneManager* instance)
{
    delete instance;
}
