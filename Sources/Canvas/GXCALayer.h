#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/Foundation/KeyValue.h"

#include <QPointer>

#include <vector>

class GX3Layer;
class GX3StyleUnit2D;

// The display layer of a 2D layer on the canvas: shows its style's picture
// and follows the model layer, its style and units by observation. Position,
// rotation and flips, visibility, opacity, blend mode and the drop shadow
// are properties of the display layer; only a change of what the style
// draws (or of the zoom) renders the picture again, and then only the
// drawable part: the visible part of the layer grown by a gap.
//
// Its delegate is the style; the model layer is the style's layer. Setting
// the delegate starts the observation, leaving the superlayer ends it.
class GXCALayer : public CALayer
{
    Q_OBJECT
public:
    GXCALayer();
    ~GXCALayer() override;

    // Makes the canvas's display layers this kind from now on.
    static void install();

    void setDelegate(QObject* delegate) override;
    std::unique_ptr<CALayer> removeFromSuperlayer() override;
    void display() override;

    GX3StyleUnit2D* style() const;
    GX3Layer* model() const;

    // Applies visibility, opacity and blend mode of the model layer.
    void initializeWithLayer(GX3Layer* layer);
    // One observed change.
    void updateLayer(GX3Layer* layer, const QString& keyPath, QObject* observed);
    void updateShadow();
    void updateDependetLayers();
    void applyCompositeOperation(GX3Layer* layer);

    // Geometry.
    double drawableGapSize() const { return 500.0 / contentsScale(); }
    void updateSize() override;
    void updateTransform(bool rotationOnly = false);
    void updateDrawableRect();
    // The drawn part of a layer of bounds `own`, placed by `toSuper`, of
    // which `vis` (superlayer coordinates) is visible: all of it when it is
    // all visible, else the visible part grown by `gap` and clipped to it.
    static QRectF drawableRectFor(const QRectF& own, const QTransform& toSuper, const QRectF& vis, double gap);
    bool isDrawableUpdateNeeded() const;
    QRectF drawableRect() const { return m_drawableRect; }
    // The visible part of the canvas in the superlayer's coordinates; empty
    // without a canvas.
    QRectF visibleRect() const;
    // The canvas scrolled or resized (the viewport's bounds changed).
    void viewportChanged();

    // The colourise parameters the layer last applied (hue in radians of
    // the engine's rounding, saturation, brightness, monochrome first); the
    // pixels follow once the engine's filters run on display layers.
    struct Colorize
    {
        bool active = false;
        bool monochrome = false;
        double hueAngle = 0.0;
        double saturation = 1.0;
        double brightness = 0.0;
    };
    const Colorize& colorize() const { return m_colorize; }
    void colorizeByLayer(GX3Layer* layer);

private:
    void setupObservers(GX3StyleUnit2D* style);
    void removeObservers();
    void observe(QObject* object, const char* keyPath);

    std::vector<KeyValue::Observation> m_observations;
    QPointer<GX3StyleUnit2D> m_style;
    QRectF m_drawableRect;
    Colorize m_colorize;
};
