#pragma once

#include "Platform/Foundation/ModelProperty.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Core3/Style3D/GXOpenGLLayerDelegate.h"

#include <OgreTexture.h>

#include <QImage>

namespace Ogre {
class SceneManager;
class Viewport;
} // namespace Ogre

// The glow of a 3D style: a halo the engine's compositor "Glow" renders
// around the object, shown over the canvas with screen blending at its own
// opacity. Width and brightness run from 0 to 1; the compositor's width
// grows with the layer's 3D scale.
//
// The style's on-screen render leaves the halo here, read back with the
// object's picture; the glow's own canvas layer shows it.
class GX3GlowUnit3D : public GX3Unit, public GXOpenGLLayerDelegate
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3GlowUnit3D)
    GX_PROPERTY_CUSTOM(bool, showGlowEffect, showGlowEffect, setShowGlowEffect, false, QString(),
                       ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(float, glowEffectWidth, glowEffectWidth, setGlowEffectWidth, 0.37f, QString(),
                       ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(float, glowEffectBrightness, glowEffectBrightness, setGlowEffectBrightness, 0.2f, QString(),
                       ModelProperty::NoFlags)
    GX_PROPERTY(float, glowEffectOpacity, glowEffectOpacity, setGlowEffectOpacity, 0.6f, QString(),
                ModelProperty::NoFlags)

public:
    static inline const QString unitName = QStringLiteral("glowUnit");
    static inline const QString key_showGlowEffect = QStringLiteral("ShowGlowEffect");
    static inline const QString key_glowEffectWidth = QStringLiteral("GlowEffectWidth");
    static inline const QString key_glowEffectBrightness = QStringLiteral("GlowEffectBrightness");
    static inline const QString key_glowEffectOpacity = QStringLiteral("GlowEffectOpacity");

    // Off, width 0.37, brightness 0.2, opacity 0.6.
    Q_INVOKABLE explicit GX3GlowUnit3D(QObject* parent = nullptr);
    ~GX3GlowUnit3D() override;

    QString name() const override { return unitName; }

    bool showGlowEffect() const { return m_showGlowEffect; }
    // Turning the glow on invalidates; turning it off only stores.
    void setShowGlowEffect(const bool& show);
    float glowEffectWidth() const { return m_glowEffectWidth; }
    // Clamped to 0..1.
    void setGlowEffectWidth(const float& width);
    float glowEffectBrightness() const { return m_glowEffectBrightness; }
    // Clamped to 0..1.
    void setGlowEffectBrightness(const float& brightness);

    void initMembers();

    // The glow compositor's output of the last on-screen render and its
    // pixels read back (premultiplied RGBA, first row on top, the size of
    // the render's viewport); null for both clears them.
    void setRenderTexture(const Ogre::TexturePtr& texture, const QImage& picture = QImage());
    const Ogre::TexturePtr& renderTexture() const { return m_renderTexture; }
    // The texture goes (its viewport goes), the picture read back stays.
    void keepPictureWithoutTexture() { m_renderTexture.reset(); }
    const QImage& renderPicture() const { return m_renderPicture; }

    // The halo of the last on-screen render while the glow is on; a null
    // picture with the glow off or before a render left one. The canvas
    // layer stretches it over its frame, as it does the object's picture.
    QImage renderForCALayer(const QRectF& frame, double scale) override;

    Ogre::Viewport* viewport() const { return m_viewport; }
    void setupGlow(Ogre::SceneManager* scene, Ogre::Viewport* viewport);
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene)
    {
        beginUpdateViewport(viewport, scene, 1.0);
    }
    // `objectScale` is the layer's 3D size scale: the halo grows with it.
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene, double objectScale);
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

private:
    Ogre::Viewport* m_viewport = nullptr;
    Ogre::TexturePtr m_renderTexture;
    QImage m_renderPicture;
};
