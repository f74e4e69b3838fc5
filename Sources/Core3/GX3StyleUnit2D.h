#pragma once

#include "Platform/Foundation/KeyValue.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class GX3DataProvider2D;
class GX3Layer;

Q_MOC_INCLUDE("Sources/Core3/GX3DataProvider2D.h")

// The 2D style of a layer: its fill, strokes, shadows, glow, mask and picture
// spray units composed into the layer's image. Holds the layer weakly and the
// 2D data provider strongly; follows the layer's size so that effect sizes
// scale with the layer.
//
// Interface the 2D style work fills in later: the nine units (gradient,
// texture, shader, stroke, shadow, inner shadow, glow, mask, picture spray)
// and their observation, fillType / isFill / isTextureFill, isShadow /
// shadowState, drawingBounds, draw, drawDepthMapInRect, canBeVector,
// hasDepthMap, makeCALayer, loadDataVersion2 and the rest of the archive;
// updateScaleFactor then hands the factor to the units. isGlow becomes the
// glow unit's flag. What is here is what the layer needs today.
class GX3StyleUnit2D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(bool isGlow READ isGlow WRITE setIsGlow NOTIFY isGlowChanged)
    Q_PROPERTY(bool colorizeWithSolidColor READ colorizeWithSolidColor WRITE setColorizeWithSolidColor
                   NOTIFY colorizeWithSolidColorChanged)
    Q_PROPERTY(QColor colorizeColor READ colorizeColor WRITE setColorizeColor NOTIFY colorizeColorChanged)
    Q_PROPERTY(GX3DataProvider2D* dataProvider READ dataProvider NOTIFY dataProviderChanged)

public:
    static inline const QString key_fillWithSolidColor = QStringLiteral("fill with solid color");
    static inline const QString key_colorizeColor = QStringLiteral("colorize color");

    // No layer, no provider, colourising off, colourise colour opaque blue,
    // scale factor 1, cache invalid.
    explicit GX3StyleUnit2D(QObject* parent = nullptr);
    ~GX3StyleUnit2D() override;

    // Stops following the previous layer's size, keeps the new layer weakly
    // and follows its size (each change: updateScaleFactor). Null detaches.
    void assignLayer(GX3Layer* layer);
    GX3Layer* layer() const;
    // A different provider is stored and invalidates the style.
    void assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider);
    GX3DataProvider2D* dataProvider() const { return m_dataProvider.get(); }

    // Reads the layer's effectsScaleFactor for the effect sizes.
    void updateScaleFactor();
    // The factor last read.
    double scaleFactor() const { return m_scaleFactor; }

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    // Clears the flag (the canvas layer redraws), then drops the layer's
    // touch-bar preview.
    void setCacheInvalidate();

    // Whether the glow is on.
    bool isGlow() const { return m_isGlow; }
    void setIsGlow(bool glow);

    // The solid-colour colourise setting; each setter invalidates.
    bool colorizeWithSolidColor() const { return m_colorizeWithSolidColor; }
    void setColorizeWithSolidColor(bool colorize);
    QColor colorizeColor() const { return m_colorizeColor; }
    void setColorizeColor(const QColor& color);

    // The "style unit" of a layer archive (the colourise entries for now).
    QVariantMap serialize() const;
    // Missing keys keep their values; a value of the wrong kind is refused
    // before anything changes.
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    void cacheValidChanged(bool cacheValid);
    void isGlowChanged();
    void colorizeWithSolidColorChanged();
    void colorizeColorChanged();
    void dataProviderChanged();

private:
    QPointer<QObject> m_layer;
    KeyValue::Observation m_sizeObservation;
    std::shared_ptr<GX3DataProvider2D> m_dataProvider;
    double m_scaleFactor = 1.0;
    bool m_cacheValid = false;
    bool m_isGlow = false;
    bool m_colorizeWithSolidColor = false;
    QColor m_colorizeColor;
};
