#pragma once

#include "Platform/Foundation/ModelProperty.h"
#include "Sources/Core3/GX3Unit.h"

namespace Ogre {
class SceneManager;
class Viewport;
} // namespace Ogre

// Depth of field for a 3D layer: switches the compositor "FocusBlur" on the
// render's viewport and gives it the blur width and the depth in focus. Its
// archive is empty while the blur is off, so a style read into an existing
// one leaves that style's focus as it was.
class GX3FocusUnit3D : public GX3Unit
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3FocusUnit3D)
    GX_PROPERTY(bool, focusBlurEffect, focusBlurEffect, setFocusBlurEffect, false, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(float, blurEffectWidth, blurEffectWidth, setBlurEffectWidth, 5.0f, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(float, focusDepth, focusDepth, setFocusDepth, 0.5f, QString(), ModelProperty::InvalidatesCache)

public:
    static inline const QString unitName = QStringLiteral("focusUnit");
    static inline const QString key_focusBlurEffect = QStringLiteral("FocusBlurEffect");
    static inline const QString key_blurEffectWidth = QStringLiteral("FocusBlurEffectWidth");
    static inline const QString key_focusDepth = QStringLiteral("FocusDepth");

    Q_INVOKABLE explicit GX3FocusUnit3D(QObject* parent = nullptr);
    ~GX3FocusUnit3D() override;

    QString name() const override { return unitName; }

    Ogre::Viewport* viewport() const { return m_viewport; }
    void setupFocusBlur(Ogre::SceneManager* scene, Ogre::Viewport* viewport);
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}

    // Empty while the blur is off.
    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

private:
    Ogre::Viewport* m_viewport = nullptr;
};
