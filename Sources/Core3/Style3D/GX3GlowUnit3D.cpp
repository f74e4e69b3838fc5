/*
 * Drives the glow compositor on a render's viewport and keeps the halo picture that the canvas
 * shows. The begin step, under the engine lock, attaches the compositor to the viewport, switches
 * it, and passes width and brightness to a listener obtained from a static accessor. Separately,
 * the render's result is stored through setRenderTexture and handed out by renderForCALayer while
 * the glow is on. Opacity is only stored and archived here; the compositor does not receive it.
 */
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"

#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreCompositorChain.h>
#include <OgreCompositorManager.h>

#include <algorithm>

namespace {
const char* const glowCompositor = "Glow";
}

GX3GlowUnit3D::GX3GlowUnit3D(QObject* parent)
    : GX3Unit(parent)
{
    initMembers();
}

GX3GlowUnit3D::~GX3GlowUnit3D() = default;

void GX3GlowUnit3D::initMembers()
{
    setShowGlowEffect(false);
    setGlowEffectWidth(0.37f);
    setGlowEffectBrightness(0.2f);
    setGlowEffectOpacity(0.6f);
    setCacheInvalidate();
}

void GX3GlowUnit3D::setShowGlowEffect(const bool& show)
{
    // Unlike the width and brightness setters, an unchanged value emits no signal here.
    if (show == m_showGlowEffect)
        return;
    m_showGlowEffect = show;
    emit showGlowEffectChanged();
    if (show)
        setCacheInvalidate();
}

void GX3GlowUnit3D::setGlowEffectWidth(const float& width)
{
    // Out-of-range input is pulled to the nearer end: 1.5 is stored as 1, -0.2 as 0. The signal
    // and the invalidation follow even when the stored value stays the same.
    m_glowEffectWidth = std::clamp(width, 0.0f, 1.0f);
    emit glowEffectWidthChanged();
    setCacheInvalidate();
}

void GX3GlowUnit3D::setGlowEffectBrightness(const float& brightness)
{
    m_glowEffectBrightness = std::clamp(brightness, 0.0f, 1.0f);
    emit glowEffectBrightnessChanged();
    setCacheInvalidate();
}

void GX3GlowUnit3D::setRenderTexture(const Ogre::TexturePtr& texture, const QImage& picture)
{
    m_renderTexture = texture;
    // A picture passed without a texture is dropped, so a null texture clears both.
    m_renderPicture = texture ? picture : QImage();
}

QImage GX3GlowUnit3D::renderForCALayer(const QRectF&, double)
{
    // The picture is set only with its texture, and stays when the texture
    // goes with its render target.
    if (!m_showGlowEffect)
        return {};
    return m_renderPicture;
}

void GX3GlowUnit3D::setupGlow(Ogre::SceneManager*, Ogre::Viewport* viewport)
{
    if (viewport == m_viewport)
        return;
    // Takes the old and the new viewport, so it must run before m_viewport is replaced.
    moveCompositor(m_viewport, viewport, glowCompositor, GlowCompositorListener::sharedGlowCompositorListener());
    m_viewport = viewport;
    setCacheInvalidate();
}

void GX3GlowUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene, double objectScale)
{
    ZNOgreLock::Locker locker;
    setupGlow(scene, viewport);
    if (m_viewport)
        enableCompositor(m_viewport, glowCompositor, m_showGlowEffect);
    if (m_showGlowEffect) {
        if (Ogre::CompositorManager::getSingleton().hasCompositorChain(m_viewport))
            Ogre::CompositorManager::getSingleton().getCompositorChain(m_viewport)->_markDirty();
        GlowCompositorListener* listener = GlowCompositorListener::sharedGlowCompositorListener();
        // The stored 0 to 1 width becomes a compositor width that is 1 at zero. The default 0.37
        // gives 0.37 * 20 + 1 = 8.4 at scale 1 and 15.8 at scale 2.
        listener->setGlowEffectWidth(float(m_glowEffectWidth * 20.0 * objectScale + 1.0));
        listener->setGlowEffectBrightness(m_glowEffectBrightness);
    }
    // Comes last because setupGlow invalidates the cache when the viewport changes.
    setCacheValid(true);
}

QVariantMap GX3GlowUnit3D::serialize() const
{
    QVariantMap dict = GX3Unit::serialize();
    dict.insert(key_showGlowEffect, m_showGlowEffect);
    dict.insert(key_glowEffectWidth, QVariant(m_glowEffectWidth));
    dict.insert(key_glowEffectBrightness, QVariant(m_glowEffectBrightness));
    dict.insert(key_glowEffectOpacity, QVariant(m_glowEffectOpacity));
    return dict;
}

bool GX3GlowUnit3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (!GX3Unit::deserialize(dict, buildVersion))
        return false;
    bool ok = false;
    if (dict.contains(key_showGlowEffect))
        setShowGlowEffect(dict.value(key_showGlowEffect).toBool());
    // Goes through the setter, so an archived width outside 0 to 1 is clamped too. A value that
    // does not convert leaves the current one.
    if (const float v = dict.value(key_glowEffectWidth).toFloat(&ok); ok)
        setGlowEffectWidth(v);
    if (const float v = dict.value(key_glowEffectBrightness).toFloat(&ok); ok)
        setGlowEffectBrightness(v);
    if (const float v = dict.value(key_glowEffectOpacity).toFloat(&ok); ok)
        setGlowEffectOpacity(v);
    return true;
}
