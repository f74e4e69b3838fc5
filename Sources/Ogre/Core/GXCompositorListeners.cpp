/*
 * Hands the current effect settings to compositor materials just before their passes are drawn.
 * Each listener is a shared object holding settings in its fields; its notifyMaterialRender picks
 * the values to send by pieces of the material's name and writes them through one common helper.
 * The blur listener also limits some shadow passes to a scissor rectangle, tracked by a file-wide
 * flag that the next pass or a render target listener clears. The free functions at the end find,
 * enable and move compositor instances on viewports, carrying the listener along.
 */
#include "Sources/Ogre/Core/GXCompositorListeners.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorManager.h>
#include <OgreRenderSystem.h>
#include <OgreRoot.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A plain substring test, so a short part also matches longer names that hold it: "BoxBlurV" is
// found in "BoxBlurVMixupUnder". Tests that must tell such names apart depend on their order.
bool contains(const Ogre::String& name, const char* part)
{
    return name.find(part) != Ogre::String::npos;
}

// The fragment parameters of the material's first pass; null when any step
// of the way is missing.
Ogre::GpuProgramParametersSharedPtr fragmentParameters(const Ogre::MaterialPtr& material)
{
    if (!material || material->getNumTechniques() == 0)
        return {};
    Ogre::Technique* technique = material->getTechnique(0);
    if (!technique || technique->getNumPasses() == 0)
        return {};
    Ogre::Pass* pass = technique->getPass(0);
    // This runs before notify enters its try block, so a pass without a fragment program is turned
    // away here rather than asked for its parameters.
    if (!pass || !pass->hasFragmentProgram())
        return {};
    return pass->getFragmentProgramParameters();
}

// Runs the notification's writes with the lock (optionally) held; an engine
// error skips the rest of them.
template <class Body>
void notify(const Ogre::MaterialPtr& material, bool lock, Body&& body)
{
    // Being declared at function level, the locker holds the lock until the body has finished, not
    // just until the end of the if.
    std::optional<ZNOgreLock::Locker> locker;
    if (lock)
        locker.emplace();
    const Ogre::GpuProgramParametersSharedPtr params = fragmentParameters(material);
    // Without parameters the body never runs, so the textures and mask set inside the bodies are
    // left alone as well.
    if (!params)
        return;
    try {
        body(*params);
    } catch (const Ogre::Exception&) {
        // A parameter the program does not declare: the rest stays as it was.
    }
}

// A unit the material does not have is passed over silently.
void setTexture(const Ogre::MaterialPtr& material, const char* unit, const Ogre::String& textureName)
{
    if (Ogre::TextureUnitState* state = getTextureUnitState(material, unit))
        state->setTextureName(textureName, Ogre::TEX_TYPE_2D);
}

} // namespace

// Searches the techniques and their passes in order and returns the first unit with the name,
// whereas fragmentParameters looks at the first pass of the first technique only. The result may
// therefore belong to a different pass.
Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const Ogre::String& name)
{
    // The listeners get here through setTexture or the mask while notify already holds the lock,
    // so one thread must be able to take it twice.
    ZNOgreLock::Locker locker;
    if (!material)
        return nullptr;
    for (Ogre::Technique* technique : material->getTechniques()) {
        for (Ogre::Pass* pass : technique->getPasses()) {
            if (Ogre::TextureUnitState* state = pass->getTextureUnitState(name))
                return state;
        }
    }
    return nullptr;
}

// Places the mask on the material's "mask" unit and returns the value for the shader's useMask: 1
// when it was placed, 0 when there is no mask or no such unit, in which case the material is
// unchanged.
float GXCompositorMask::apply(const Ogre::MaterialPtr& material, float blurScale) const
{
    if (!mask)
        return 0.0f;
    Ogre::TextureUnitState* state = getTextureUnitState(material, "mask");
    if (!state)
        return 0.0f;
    state->setTexture(mask);
    const float s = maskScale * blurScale;
    state->setTextureScale(s, s);
    // The origin is divided by the scale, the pan is not, and the pan's sign differs between the
    // axes. With maskScale 1, blurScale 0.5, an origin of 0.2 and a pan of 40 on both axes, the
    // scroll is 0.4 - 0.1 = 0.3 in x and 0.4 + 0.1 = 0.5 in y.
    state->setTextureScroll(maskOrigin.x / s - maskPan.x / 400.0f, maskOrigin.y / s + maskPan.y / 400.0f);
    state->setTextureRotate(Ogre::Radian(-maskAngle));
    return 1.0f;
}

GXBlurCompositorListener* GXBlurCompositorListener::sharedBlurCompositorListener()
{
    // Made at the first call and never deleted, so a pointer registered with a compositor stays
    // valid until the process ends. The other shared listeners work the same way.
    static auto* shared = new GXBlurCompositorListener;
    return shared;
}

namespace {

// Whether a pass of the wall shadow has the render system's scissor on.
bool gShadowScissorOn = false;

// Widens the rectangle on all four sides and cuts it to the viewport. Left 5, top 50, right 100,
// bottom 90 grown by 21 in a 110 by 200 viewport gives 0, 29, 110, 111.
Ogre::Rect grown(const Ogre::Rect& rect, int by, int width, int height)
{
    return Ogre::Rect(std::max<long>(0, rect.left - by), std::max<long>(0, rect.top - by),
                      std::min<long>(width, rect.right + by), std::min<long>(height, rect.bottom + by));
}

} // namespace

void GXBlurCompositorListener::setShadowBounds(const Ogre::Rect& bounds, int viewportWidth, int viewportHeight)
{
    mBounds = bounds;
    mViewportWidth = viewportWidth;
    mViewportHeight = viewportHeight;
    // A viewport without area counts as having no bounds; the passes then run without a scissor.
    mHasBounds = viewportWidth > 0 && viewportHeight > 0;
}

int GXBlurCompositorListener::blurReach() const
{
    // Each blur tap blends the two texels around its place, up to the
    // width away: one texel more than the width.
    const float width = std::abs(mBlurEffectWidth * mBlurScale);
    // A width of 12.3 at scale 0.5 is 6.15, rounded up to 7, plus one: 8. Widths that are not
    // finite or are too large for a sensible int give -1, which both rectangle functions take to
    // mean the whole viewport.
    return std::isfinite(width) && width < 1.0e6f ? int(std::ceil(width)) + 1 : -1;
}

Ogre::Rect GXBlurCompositorListener::reachRect() const
{
    const int reach = blurReach();
    if (reach < 0)
        return Ogre::Rect(0, 0, mViewportWidth, mViewportHeight);
    // The vertical blur reads the horizontal one a reach above and below
    // the pixels it draws, which read this pass's picture a reach to
    // either side; the erosion's minimum only darkens, so what it reads
    // beyond is harmless.
    return grown(mBounds, 2 * reach + 1, mViewportWidth, mViewportHeight);
}

Ogre::Rect GXBlurCompositorListener::underRect() const
{
    const int reach = blurReach();
    if (reach < 0)
        return Ogre::Rect(0, 0, mViewportWidth, mViewportHeight);
    // One reach is enough for the pixels this pass draws. reachRect adds a second one for what the
    // pass reads: with a reach of 8 the margins are 9 and 17.
    return grown(mBounds, reach + 1, mViewportWidth, mViewportHeight);
}

void GXBlurCompositorListener::releaseScissor()
{
    // Only a scissor switched on by notifyMaterialRender is switched off, so one set elsewhere is
    // not disturbed.
    if (!gShadowScissorOn)
        return;
    gShadowScissorOn = false;
    // The root may already be gone at shutdown; the flag is cleared all the same.
    if (Ogre::RenderSystem* system = Ogre::Root::getSingletonPtr() ? Ogre::Root::getSingleton().getRenderSystem() : nullptr)
        system->setScissorTest(false);
}

// Each pass clears the scissor of the one before, but nothing follows the last pass. This listener
// clears it once the target's update ends, and so has to be added to the target being rendered.
Ogre::RenderTargetListener* GXBlurCompositorListener::scissorReleaser()
{
    class Releaser : public Ogre::RenderTargetListener
    {
    public:
        void postRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { releaseScissor(); }
    };
    static Releaser* shared = new Releaser;
    return shared;
}

void GXBlurCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material)
{
    // The pass keeps to the shadow's bounds, or covers the viewport.
    releaseScissor();
    if (mHasBounds && mRegionTechnique && material) {
        const Ogre::String& name = material->getName();
        // The two kinds of pass get different rectangles. A name that matches neither, such as a
        // "BoxBlurV" pass without "MixupUnder", is drawn without a scissor.
        const bool under = contains(name, "BoxBlurVMixupUnder");
        const bool reaching = !under
                              && (contains(name, "ErodeRows") || contains(name, "SomeFilter")
                                  || contains(name, "BoxBlurH"));
        Ogre::RenderSystem* system = Ogre::Root::getSingletonPtr() ? Ogre::Root::getSingleton().getRenderSystem() : nullptr;
        if ((under || reaching) && system && system->_getViewport()) {
            system->setScissorTest(true, under ? underRect() : reachRect());
            // Tells releaseScissor that there is something to undo.
            gShadowScissorOn = true;
        }
    }
    notify(material, true, [&](Ogre::GpuProgramParameters& params) {
        // The body runs only when parameters were found, which requires a material, so the pointer
        // is not null here. The tests below are separate, not a chain: a "BoxBlurVMixup" name
        // receives both the blur size and the mixing values.
        const Ogre::String& name = material->getName();
        if (contains(name, "ExpandBoxBlurH") || contains(name, "ExpandBoxBlurV") || contains(name, "BoxBlurVariableH")
            || contains(name, "BoxBlurVariableV") || contains(name, "Motion"))
            params.setNamedConstant("blurSize", mBlurEffectWidth);
        if (contains(name, "BoxBlurH") || contains(name, "BoxBlurV"))
            params.setNamedConstant("blurSize", mBlurEffectWidth * mBlurScale);
        if (contains(name, "Mixup")) {
            params.setNamedConstant("bExportMode", mExportMode);
            params.setNamedConstant("shadowColor", mShadowColor);
            // This call also changes the mask unit's texture and transform; its return value then
            // tells the shader whether to use it.
            params.setNamedConstant("useMask", mMask.apply(material, mBlurScale));
        }
        if (contains(name, "SomeFilter")) {
            params.setNamedConstant("attenuation", mAttenuation);
            params.setNamedConstant("blurSize", mBlurEffectWidth);
        }
    });
}

GXEnvPreprocessCompositorListener* GXEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener()
{
    static auto* shared = new GXEnvPreprocessCompositorListener;
    return shared;
}

void GXEnvPreprocessCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material)
{
    notify(material, true, [&](Ogre::GpuProgramParameters& params) {
        const Ogre::String& name = material->getName();
        if (contains(name, "BoxBlurH") || contains(name, "BoxBlurV"))
            params.setNamedConstant("blurSize", mBlurEffectWidth * mBlurScale);
        if (contains(name, "Colorize")) {
            // The constant goes first: if the program does not declare it, the exception skips the
            // texture too.
            params.setNamedConstant("offsetColor", mOffsetColor);
            setTexture(material, "diffuse", mTextureFileName);
        }
    });
}

GXNormalPreprocessCompositorListener* GXNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener()
{
    static auto* shared = new GXNormalPreprocessCompositorListener;
    return shared;
}

void GXNormalPreprocessCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material)
{
    notify(material, true, [&](Ogre::GpuProgramParameters& params) {
        const Ogre::String& name = material->getName();
        if (contains(name, "BoxBlurH") || contains(name, "BoxBlurV"))
            params.setNamedConstant("blurSize", mBlurEffectWidth);
        if (contains(name, "Convert2Normals") || contains(name, "GrayBrigthness"))
            params.setNamedConstant("bCreate", mCreate ? 1.0f : 0.0f);
        // Kept apart from the test above, because this material needs both the flag and its input
        // texture.
        if (contains(name, "GrayBrigthness"))
            setTexture(material, "scene", mNormalFileName);
        if (contains(name, "RotateNormals"))
            params.setNamedConstant("rotateAngle", mRotateAngle);
    });
}

GXTexturePreprocessCompositorListener*
GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()
{
    static auto* shared = new GXTexturePreprocessCompositorListener;
    return shared;
}

void GXTexturePreprocessCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material)
{
    notify(material, true, [&](Ogre::GpuProgramParameters& params) {
        const Ogre::String& name = material->getName();
        if (contains(name, "Colorize")) {
            params.setNamedConstant("offsetColor", mOffsetColor);
            setTexture(material, "diffuse", mTextureFileName);
        } else if (contains(name, "Unpremultiply")) {
            params.setNamedConstant("bExportMode", mExportMode);
            params.setNamedConstant("useMask", mMask.apply(material, mBlurScale));
        }
    });
}

GXFocusBlurCompositorListener* GXFocusBlurCompositorListener::sharedFocusBlurCompositorListener()
{
    static auto* shared = new GXFocusBlurCompositorListener;
    return shared;
}

void GXFocusBlurCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material)
{
    notify(material, true, [&](Ogre::GpuProgramParameters& params) {
        const Ogre::String& name = material->getName();
        // Independent tests again, so a name holding both "FocusBlur" and "Compose" gets the blur
        // size, the depth and the export mode.
        if (contains(name, "FocusBlur")) {
            params.setNamedConstant("blurSize", mBlurEffectWidth * mBlurScale);
            params.setNamedConstant("focusDepth", mCurrentDepth);
        }
        if (contains(name, "Gaussian"))
            params.setNamedConstant("blurSize", mBlurEffectWidth * mBlurScale);
        if (contains(name, "Compose"))
            params.setNamedConstant("bExportMode", mExportMode);
    });
}

GlowCompositorListener* GlowCompositorListener::sharedGlowCompositorListener()
{
    static auto* shared = new GlowCompositorListener;
    return shared;
}

void GlowCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material)
{
    // Unlike the other listeners, this one passes false, and its body never looks up a texture
    // unit, so no lock is taken during the call.
    notify(material, false, [&](Ogre::GpuProgramParameters& params) {
        const Ogre::String& name = material->getName();
        if (contains(name, "GlowCompositorMat/MaskFrag")) {
            params.setNamedConstant("brightness", 1.0f - mGlowEffectBrightness);
        } else if (contains(name, "GlowCompositorMat/GlowEfectX") || contains(name, "GlowCompositorMat/GlowEfectY")) {
            params.setNamedConstant("glowRadius", mGlowEffectWidth);
        } else if (contains(name, "BoxBlurH") || contains(name, "BoxBlurV")) {
            params.setNamedConstant("blurSize", mGlowEffectWidth * mBlurScale);
        } else if (contains(name, "GlowCompositorMat/Glow")) {
            // A width of 4 gives 0, 14 gives 0.5 and 24 gives 1; narrower than 4 turns negative.
            params.setNamedConstant("blurSize", (mGlowEffectWidth - 4.0f) / 20.0f);
            params.setNamedConstant("glowBrightness", mGlowEffectBrightness);
            params.setNamedConstant("bExportMode", mExportMode);
        }
    });
}

Ogre::CompositorInstance* compositorOf(Ogre::Viewport* viewport, const Ogre::String& name)
{
    if (!viewport)
        return nullptr;
    Ogre::CompositorManager& manager = Ogre::CompositorManager::getSingleton();
    // Asked first because getCompositorChain creates a chain for a viewport that has none, and a
    // mere lookup should not do that.
    if (!manager.hasCompositorChain(viewport))
        return nullptr;
    return manager.getCompositorChain(viewport)->getCompositor(name);
}

void enableCompositor(Ogre::Viewport* viewport, const Ogre::String& name, bool enabled)
{
    ZNOgreLock::Locker locker;
    if (Ogre::CompositorInstance* instance = compositorOf(viewport, name))
        instance->setEnabled(enabled);
}

// Takes the compositor off one viewport and puts it on another. A null `from` skips the removal
// and a null `to` the adding. The new instance is not enabled here; that takes a separate
// enableCompositor call.
void moveCompositor(Ogre::Viewport* from, Ogre::Viewport* to, const Ogre::String& name,
                    Ogre::CompositorInstance::Listener* listener)
{
    ZNOgreLock::Locker locker;
    Ogre::CompositorManager& manager = Ogre::CompositorManager::getSingleton();
    if (Ogre::CompositorInstance* old = compositorOf(from, name)) {
        // The listener is detached while the instance still exists; after removeCompositor the
        // `old` pointer must not be used.
        old->removeListener(listener);
        old->setEnabled(false);
        manager.removeCompositor(from, name);
    }
    // When the target viewport already has the compositor, neither a second instance nor the
    // listener is added.
    if (to && !compositorOf(to, name)) {
        if (Ogre::CompositorInstance* instance = manager.addCompositor(to, name, -1))
            instance->addListener(listener);
    }
}
