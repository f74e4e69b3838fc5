#pragma once

#include <OgreCommon.h>
#include <OgreCompositorInstance.h>
#include <OgreMaterial.h>
#include <OgreRenderTargetListener.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <string>

// The values the effect compositors' fragment programs need and only the
// application knows (blur sizes, the render scale, colours, the export flag,
// file names, the 3D mask). Each listener exists once per process: every 3D
// layer shares it, so each render sets its fields again for the layer being
// drawn. When a compositor pass renders, the listener matches the pass
// material's name against fixed substrings and writes its fields into the
// parameters of that material's first pass's fragment program.

// The first texture unit called `name` in any pass of any technique of the
// material (techniques, then passes in order); null for a null material or
// no match. Takes the engine lock.
Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const Ogre::String& name);

// The 3D mask's placement, shared by the wall-shadow blur and the texture
// preparation; `mask` empty means no mask.
struct GXCompositorMask
{
    Ogre::TexturePtr mask;
    float maskScale = 1.0f;
    Ogre::Vector2 maskPan = Ogre::Vector2::ZERO;
    Ogre::Vector2 maskOrigin = Ogre::Vector2::ZERO;
    float maskAngle = 0.0f;

    // Gives the material's "mask" texture unit the mask, scaled by
    // scale x blurScale, scrolled and turned; answers the "useMask" value.
    float apply(const Ogre::MaterialPtr& material, float blurScale) const;
};

// Wall-shadow blur ("ShadowBlur").
class GXBlurCompositorListener : public Ogre::CompositorInstance::Listener
{
public:
    static GXBlurCompositorListener* sharedBlurCompositorListener();

    void setBlurEffectWidth(float width) { mBlurEffectWidth = width; }
    void setAttenuation(float attenuation) { mAttenuation = attenuation; }
    void setShadowColor(const Ogre::Vector4& color) { mShadowColor = color; }
    void setBlurScale(float scale) { mBlurScale = scale; }
    void setExportMode(float mode) { mExportMode = mode; }
    void setMask(const Ogre::TexturePtr& mask) { mMask.mask = mask; }
    void setMaskScale(float scale) { mMask.maskScale = scale; }
    void setMaskPan(const Ogre::Vector2& pan) { mMask.maskPan = pan; }
    void setMaskOrigin(const Ogre::Vector2& origin) { mMask.maskOrigin = origin; }
    void setMaskAngle(float angle) { mMask.maskAngle = angle; }

    const Ogre::TexturePtr& mask() const { return mMask.mask; }
    float maskScale() const { return mMask.maskScale; }
    Ogre::Vector2 maskPan() const { return mMask.maskPan; }
    float maskAngle() const { return mMask.maskAngle; }
    float blurEffectWidth() const { return mBlurEffectWidth; }
    float attenuation() const { return mAttenuation; }
    Ogre::Vector4 shadowColor() const { return mShadowColor; }

    // Where the wall can show the shadow: a rectangle of the viewport's
    // pixels (first row on top) outside which the shadow's coverage is
    // clear. With it, and with the passes of the technique without a mask
    // (`setRegionTechnique`), the erosion and the horizontal blur draw only
    // around it and the last blur only where its result can show; the rest
    // of the picture is left as the scene drew it, which is what the whole
    // passes would give there. Without it every pass covers the picture.
    void setShadowBounds(const Ogre::Rect& bounds, int viewportWidth, int viewportHeight);
    void clearShadowBounds() { mHasBounds = false; }
    // Whether the compositor runs the technique without a mask, whose
    // passes may keep to the shadow's bounds (the masked technique lays
    // every pixel of its last blur over the scene and keeps whole passes).
    void setRegionTechnique(bool withoutMask) { mRegionTechnique = withoutMask; }
    bool hasShadowBounds() const { return mHasBounds; }
    // Whether the next passes of the shadow keep to its bounds.
    bool keepsToShadowBounds() const { return mHasBounds && mRegionTechnique; }

    // The pixels each pass draws for the bounds, or the whole viewport;
    // `reach` for the erosion and the horizontal blur, `under` for the last
    // blur. The reach spares what the vertical blur reads of the horizontal
    // one, and that of the texture it reads in turn, beyond the bounds;
    // outside it those textures hold whatever an earlier frame left, which
    // no pass that counts reads.
    Ogre::Rect reachRect() const;
    Ogre::Rect underRect() const;

    void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

    // Ends the scissor a pass of the wall shadow set, if one is on: the
    // scene manager calls it before every queue group and every scene
    // render, so that no clear, scene or other pass is cut by it.
    static void releaseScissor();
    // A listener for the targets the 3D style renders into: it ends the
    // scissor when the target's update is over, before the engine resolves
    // a multisampled target into its texture (a blit the scissor would cut).
    static Ogre::RenderTargetListener* scissorReleaser();

private:
    // The blur's reach to either side, in pixels, rounded up.
    int blurReach() const;

    float mBlurEffectWidth = 0.0f;
    float mAttenuation = 0.0f;
    Ogre::Vector4 mShadowColor = Ogre::Vector4::ZERO;
    float mBlurScale = 1.0f;
    float mExportMode = 0.0f;
    GXCompositorMask mMask;
    bool mHasBounds = false;
    bool mRegionTechnique = false;
    Ogre::Rect mBounds;
    int mViewportWidth = 0;
    int mViewportHeight = 0;
};

// Environment-map preparation ("EnvironmentPreprocess").
class GXEnvPreprocessCompositorListener : public Ogre::CompositorInstance::Listener
{
public:
    static GXEnvPreprocessCompositorListener* sharedEnvPreprocessCompositorListener();

    void setBlurEffectWidth(float width) { mBlurEffectWidth = width; }
    void setOffsetColor(const Ogre::Vector4& color) { mOffsetColor = color; }
    void setTextureFileName(const Ogre::String& name) { mTextureFileName = name; }
    void setBlurScale(float scale) { mBlurScale = scale; }

    void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

private:
    float mBlurEffectWidth = 0.0f;
    Ogre::Vector4 mOffsetColor = Ogre::Vector4::ZERO;
    Ogre::String mTextureFileName;
    float mBlurScale = 1.0f;
};

// Normal-map preparation ("NormalPreprocess").
class GXNormalPreprocessCompositorListener : public Ogre::CompositorInstance::Listener
{
public:
    static GXNormalPreprocessCompositorListener* sharedNormalPreprocessCompositorListener();

    void setBlurEffectWidth(float width) { mBlurEffectWidth = width; }
    void setRotateAngle(float angle) { mRotateAngle = angle; }
    void setNormalFileName(const Ogre::String& name, bool create)
    {
        mNormalFileName = name;
        mCreate = create;
    }

    void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

private:
    bool mCreate = false;
    float mBlurEffectWidth = 0.0f;
    float mRotateAngle = 0.0f;
    Ogre::String mNormalFileName;
};

// Diffuse-texture preparation and the 3D mask ("TexturePreprocess").
class GXTexturePreprocessCompositorListener : public Ogre::CompositorInstance::Listener
{
public:
    static GXTexturePreprocessCompositorListener* sharedTexturePreprocessCompositorListener();

    void setOffsetColor(const Ogre::Vector4& color) { mOffsetColor = color; }
    void setTextureFileName(const Ogre::String& name) { mTextureFileName = name; }
    void setExportMode(float mode) { mExportMode = mode; }
    void setBlurScale(float scale) { mBlurScale = scale; }
    void setMask(const Ogre::TexturePtr& mask) { mMask.mask = mask; }
    void setMaskScale(float scale) { mMask.maskScale = scale; }
    void setMaskPan(const Ogre::Vector2& pan) { mMask.maskPan = pan; }
    void setMaskOrigin(const Ogre::Vector2& origin) { mMask.maskOrigin = origin; }
    void setMaskAngle(float angle) { mMask.maskAngle = angle; }

    const Ogre::TexturePtr& mask() const { return mMask.mask; }
    float maskScale() const { return mMask.maskScale; }
    Ogre::Vector2 maskPan() const { return mMask.maskPan; }
    float maskAngle() const { return mMask.maskAngle; }

    void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

private:
    Ogre::Vector4 mOffsetColor = Ogre::Vector4::ZERO;
    Ogre::String mTextureFileName;
    float mExportMode = 0.0f;
    float mBlurScale = 1.0f;
    GXCompositorMask mMask;
};

// Depth of field ("FocusBlur").
class GXFocusBlurCompositorListener : public Ogre::CompositorInstance::Listener
{
public:
    static GXFocusBlurCompositorListener* sharedFocusBlurCompositorListener();

    void setBlurEffectWidth(float width) { mBlurEffectWidth = width; }
    void setCurrentDepth(float depth) { mCurrentDepth = depth; }
    void setBlurScale(float scale) { mBlurScale = scale; }
    void setExportMode(float mode) { mExportMode = mode; }

    float blurEffectWidth() const { return mBlurEffectWidth; }
    float currentDepth() const { return mCurrentDepth; }

    void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

private:
    float mBlurEffectWidth = 1.0f;
    float mCurrentDepth = 0.5f;
    float mBlurScale = 1.0f;
    float mExportMode = 0.0f;
};

// Glow ("Glow"). Its notification runs without taking the engine lock.
class GlowCompositorListener : public Ogre::CompositorInstance::Listener
{
public:
    static GlowCompositorListener* sharedGlowCompositorListener();

    void setGlowEffectBrightness(float brightness) { mGlowEffectBrightness = brightness; }
    void setGlowEffectWidth(float width) { mGlowEffectWidth = width; }
    void setBlurScale(float scale) { mBlurScale = scale; }
    void setExportMode(float mode) { mExportMode = mode; }

    float glowEffectWidth() const { return mGlowEffectWidth; }
    float glowEffectBrightness() const { return mGlowEffectBrightness; }

    void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

private:
    float mGlowEffectBrightness = 0.5f;
    float mGlowEffectWidth = 2.0f;
    float mBlurScale = 1.0f;
    float mExportMode = 0.0f;
};

// Moves the compositor `name` and its listener from the viewport `from` to
// `to` (either may be null): on `from` the listener is removed and the
// compositor disabled and removed; `to` gets the compositor at the end of its
// chain, with the listener, unless it carries it already. Takes the engine
// lock.
void moveCompositor(Ogre::Viewport* from, Ogre::Viewport* to, const Ogre::String& name,
                    Ogre::CompositorInstance::Listener* listener);
// The compositor `name` on the viewport's chain; null when it has none.
Ogre::CompositorInstance* compositorOf(Ogre::Viewport* viewport, const Ogre::String& name);
// Enables or disables the compositor when the viewport carries it.
void enableCompositor(Ogre::Viewport* viewport, const Ogre::String& name, bool enabled);
