#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace Ogre {
class SceneManager;
class Viewport;
} // namespace Ogre

// The lights of one 3D style, owned by its material unit: an ambient colour,
// a brightness that scales every light colour, a turn of the whole rig about
// the vertical axis, and a light dictionary of up to four spot lights and an
// optional directional light. Its begin step makes or updates the engine
// lights of the style's scene on one node, "LightNode". A content change of
// a 3D layer invalidates it, so the lights are placed again for the new
// object.
//
// The light dictionary: "Spotlights" maps a light's name (also the engine
// light's) to its spot dictionary ("state", "position" as a GXPosition,
// "DiffuseColor" and "SpecularColor" as colour archives, "Shadow",
// "OppositeSide", the optional attenuation numbers); "DirectionalLight"
// holds the one directional light.
//
// A scene gets at most kMaxSpotlights engine spot lights from one unit, the
// first ones in the dictionary's order (the lighting pane offers four; the
// lit program reads four lights, and the scene lets five cast): a document
// that lists more is drawn with those and a warning, never with one engine
// light per entry.
class GX3LightingUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(QVariantMap lightDictionary READ lightDictionary WRITE setLightDictionary)
    Q_PROPERTY(float nodeAngle READ nodeAngle WRITE setNodeAngle)

public:
    static inline const QString key_brightness = QStringLiteral("Brightness");
    static inline const QString key_ambientLightColor = QStringLiteral("AmbientLightColor");
    static inline const QString key_lightData = QStringLiteral("LightData");
    static inline const QString key_lightDictionary = QStringLiteral("LightDictionary");
    static inline const QString key_spotlights = QStringLiteral("Spotlights");
    static inline const QString key_directionalLight = QStringLiteral("DirectionalLight");
    static inline const QString key_state = QStringLiteral("state");
    static inline const QString key_angle = QStringLiteral("angle");
    static inline const QString key_height = QStringLiteral("height");
    static inline const QString key_position = QStringLiteral("position");
    static inline const QString key_diffuseColor = QStringLiteral("DiffuseColor");
    static inline const QString key_specularColor = QStringLiteral("SpecularColor");
    static inline const QString key_shadow = QStringLiteral("Shadow");
    static inline const QString key_oppositeSide = QStringLiteral("OppositeSide");

    static constexpr int kMaxSpotlights = 8;

    // White ambient light, the default dictionary, no turn, brightness 1.
    explicit GX3LightingUnit3D(QObject* parent = nullptr);

    static QString name() { return QStringLiteral("lightingUnit"); }
    // Four spots, all off, white, at the angles -1.09, 2.12, 1.12 and -2.0.
    static QVariantMap defaultLightDictionary();

    QColor ambientLight() const { return m_ambientLight; }
    void setAmbientLight(const QColor& color);
    float brightness() const { return m_brightness; }
    void setBrightness(float brightness);
    float nodeAngle() const { return m_nodeAngle; }
    void setNodeAngle(float radians);
    QVariantMap lightDictionary() const { return m_lightDictionary; }
    void setLightDictionary(const QVariantMap& dictionary);
    // The spots of a light dictionary in the form a read gives them.
    static QVariantMap readSpots(const QVariantMap& spots);

    bool cacheValid() const { return m_cacheValid; }
    bool isCacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid)
    {
        if (m_cacheValid == valid)
            return;
        m_cacheValid = valid;
        emit cacheValidChanged(valid);
    }
    void setCacheInvalidate() { setCacheValid(false); }
    void setCacheInvalidateNoKVO() { m_cacheValid = false; }

    std::unique_ptr<GX3LightingUnit3D> copy() const;

    // Makes or updates the scene's lights; does nothing while valid.
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    // Lets the spots that are on and marked "Shadow" cast shadows (none when
    // `suppress`); answers whether any does.
    bool updateCastShadow(bool suppress, Ogre::SceneManager* scene);

    QVariantMap serialize() const;
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    void cacheValidChanged(bool cacheValid);

private:
    QColor m_ambientLight = QColor::fromRgbF(1, 1, 1, 1);
    QVariantMap m_lightDictionary;
    float m_nodeAngle = 0.0f;
    float m_brightness = 1.0f;
    bool m_cacheValid = false;
};
