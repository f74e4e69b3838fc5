#pragma once

#include "Sources/Core3/GX3MaterialUnit3D.h"

#include <OgreAxisAlignedBox.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class GX3DataProvider3D;
class GX3Layer;

Q_MOC_INCLUDE("Sources/Core3/GX3DataProvider3D.h")

// The 3D style of a layer: its own scene with camera, lights, material,
// object, shadow, focus, glow, 3D gradient and mask units. Holds the layer
// weakly and the 3D data provider strongly.
//
// Interface the 3D engine work fills in later: the scene manager and the
// units (camera, object, shadow, glow, focus, gradient, mask), cameraDistance,
// pickPoint, renderToTextureInRect, makeCALayer, the viewport phases, the
// object's bounds computed from the mesh, and the full archive. What is here
// is what the layer needs today; objectBounds2D is the stored box, settable
// until the object unit computes it.
class GX3StyleUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(bool isGlow READ isGlow WRITE setIsGlow NOTIFY isGlowChanged)
    Q_PROPERTY(GX3MaterialUnit3D* materialUnit READ materialUnit CONSTANT)
    Q_PROPERTY(GX3DataProvider3D* dataProvider READ dataProvider NOTIFY dataProviderChanged)

public:
    // A null bounds box, a new material unit, no layer, no provider, cache
    // invalid.
    explicit GX3StyleUnit3D(QObject* parent = nullptr);
    ~GX3StyleUnit3D() override;

    // Keeps the layer weakly; null detaches the style.
    void assignLayer(GX3Layer* layer);
    GX3Layer* layer() const;
    void assignDataProvider(std::shared_ptr<GX3DataProvider3D> provider);
    GX3DataProvider3D* dataProvider() const { return m_dataProvider.get(); }

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    // Clears the flag (the canvas layer redraws), then drops the layer's
    // touch-bar preview.
    void setCacheInvalidate();

    // Whether the 3D glow is on.
    bool isGlow() const { return m_isGlow; }
    void setIsGlow(bool glow);

    GX3MaterialUnit3D* materialUnit() const { return m_materialUnit.get(); }

    // The layer's 3D object as seen in 2D, before the layer's 3D scale.
    Ogre::AxisAlignedBox objectBounds2D() const { return m_bounds2D; }
    void setObjectBounds2D(const Ogre::AxisAlignedBox& bounds) { m_bounds2D = bounds; }

    // The "style unit 3D" of a layer archive. Holds no entries of its own
    // yet; reading takes any dictionary.
    QVariantMap serialize() const;
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    void cacheValidChanged(bool cacheValid);
    void isGlowChanged();
    void dataProviderChanged();

private:
    QPointer<QObject> m_layer;
    std::shared_ptr<GX3DataProvider3D> m_dataProvider;
    std::shared_ptr<GX3MaterialUnit3D> m_materialUnit;
    Ogre::AxisAlignedBox m_bounds2D;
    bool m_cacheValid = false;
    bool m_isGlow = false;
};
