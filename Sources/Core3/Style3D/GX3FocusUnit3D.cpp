/*
 * Puts a depth blur on the viewport a 3D layer renders into and feeds it this unit's settings.
 * Each begin step moves the compositor to the current viewport if that changed, switches it on or
 * off, and, with the blur on, hands width and depth to a listener. That listener comes from a
 * static accessor and is not owned here, so the values are given again at each step.
 */
#include "Sources/Core3/Style3D/GX3FocusUnit3D.h"

#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreCompositorChain.h>
#include <OgreCompositorManager.h>

namespace {
const char* const focusCompositor = "FocusBlur";
}

GX3FocusUnit3D::GX3FocusUnit3D(QObject* parent)
    : GX3Unit(parent)
{
}

GX3FocusUnit3D::~GX3FocusUnit3D() = default;

void GX3FocusUnit3D::setupFocusBlur(Ogre::SceneManager*, Ogre::Viewport* viewport)
{
    if (viewport == m_viewport)
        return;
    // Needs the previous viewport, so m_viewport is overwritten only afterwards.
    moveCompositor(m_viewport, viewport, focusCompositor,
                   GXFocusBlurCompositorListener::sharedFocusBlurCompositorListener());
    m_viewport = viewport;
}

void GX3FocusUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene)
{
    ZNOgreLock::Locker locker;
    setupFocusBlur(scene, viewport);
    if (m_viewport)
        enableCompositor(m_viewport, focusCompositor, m_focusBlurEffect);
    if (m_focusBlurEffect) {
        // Marking the chain dirty makes OGRE recompile it before it next renders.
        if (Ogre::CompositorManager::getSingleton().hasCompositorChain(m_viewport))
            Ogre::CompositorManager::getSingleton().getCompositorChain(m_viewport)->_markDirty();
        GXFocusBlurCompositorListener* listener = GXFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
        listener->setBlurEffectWidth(m_blurEffectWidth);
        listener->setCurrentDepth(m_focusDepth);
    }
    setCacheValidNoKVO();
}

QVariantMap GX3FocusUnit3D::serialize() const
{
    if (!m_focusBlurEffect)
        return {};
    QVariantMap dict = GX3Unit::serialize();
    dict.insert(key_focusBlurEffect, m_focusBlurEffect);
    dict.insert(key_blurEffectWidth, QVariant(m_blurEffectWidth));
    dict.insert(key_focusDepth, QVariant(m_focusDepth));
    return dict;
}

bool GX3FocusUnit3D::deserialize(const QVariantMap& dict, double)
{
    bool ok = false;
    if (dict.contains(key_focusBlurEffect))
        setFocusBlurEffect(dict.value(key_focusBlurEffect).toBool());
    // The conversion runs before ok is tested, so a stored 0 is accepted, while a missing or
    // unreadable value keeps the current one.
    if (const float v = dict.value(key_blurEffectWidth).toFloat(&ok); ok)
        setBlurEffectWidth(v);
    if (const float v = dict.value(key_focusDepth).toFloat(&ok); ok)
        setFocusDepth(v);
    // Invalidates even when the archive is empty and no setter ran.
    setCacheInvalidate();
    return true;
}
