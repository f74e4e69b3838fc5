#pragma once

#include "Platform/Foundation/ModelProperty.h"
#include "Platform/Graphics/Gradient.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Foundation/GradientAdditions.h"

#include <OgreTexture.h>

#include <QImage>

namespace Ogre {
class SceneManager;
class Viewport;
} // namespace Ogre

// A gradient the material lays over a 3D object, drawn on request into a
// 1024 x 1 engine texture of the unit's own. The style reads showGradient,
// texture, overlay and blendMode in its begin step and gives them to the
// material.
class GX3GradientUnit3D : public GX3Unit
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3GradientUnit3D)
    GX_PROPERTY(Gradient, gradient, gradient, setGradient, GradientAdditions::defaultGradient(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(bool, showGradient, showGradient, setShowGradient, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(bool, overlay, overlay, setOverlay, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint32, blendMode, blendMode, setBlendMode, 0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, opacity, opacity, setOpacity, 1.0, QString(), ModelProperty::InvalidatesCache)

public:
    static inline const QString unitName = QStringLiteral("gradientUnit3D");
    static inline const QString key_styleGradientControl = QStringLiteral("gradient control");
    static inline const QString key_styleGradientIsEnabled = QStringLiteral("gradient enabled");
    static inline const QString key_styleGradientCompositeOperation = QStringLiteral("gradient composite operation");
    static inline const QString key_styleGradientOverlay = QStringLiteral("gradient overlay");
    static inline const QString key_styleGradientOpacity = QStringLiteral("gradient opacity");
    static constexpr int textureWidth = 1024;

    Q_INVOKABLE explicit GX3GradientUnit3D(QObject* parent = nullptr);
    ~GX3GradientUnit3D() override;

    QString name() const override { return unitName; }

    // The gradient drawn into the unit's texture, rebuilt after any change;
    // null without a gradient. Takes the engine lock.
    Ogre::TexturePtr texture();
    // The engine name of the unit's texture.
    const Ogre::String& textureName() const { return m_textureName; }
    // The pixels last loaded into the texture.
    const QImage& bitmap() const { return m_bitmap; }

    void beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) { setCacheValidNoKVO(); }
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

private:
    Ogre::TexturePtr m_texture;
    Ogre::String m_textureName;
    QImage m_bitmap;
};
