#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/Foundation/KeyValue.h"

#include <QPointer>

#include <vector>

class GX3Layer;
class GX3StyleUnit3D;
class GXOpenGLLayerDelegate;

// The display layer of a 3D layer on the canvas. It covers the visible part
// of the canvas and shows the picture its renderer draws when the layer is
// drawn (main thread, synchronously). Visibility, opacity, blend mode and
// colourise follow the model layer by observation and are properties of the
// display layer; a move that keeps the model layer inside the view only
// moves the layer.
//
// Its delegate is the 3D style; the renderer is the style too, once it draws
// for the canvas (until then the layer shows nothing). Beside it, in the same
// superlayer, stands the glow, drawn by the style's glow unit, blended as a
// screen over the canvas at the layer's opacity times the glow's.
class GXOpenGLLayer : public CALayer
{
    Q_OBJECT
public:
    GXOpenGLLayer();
    ~GXOpenGLLayer() override;

    // The display layer of `layer` (a 3D layer) with its glow, in `parent`
    // at z `position`; null for any other layer.
    static GXOpenGLLayer* makeForLayer(GX3Layer* layer, CALayer* parent, double position);

    void setDelegate(QObject* delegate) override;
    std::unique_ptr<CALayer> removeFromSuperlayer() override;
    void display() override;
    void setZPosition(double zPosition) override;
    void updateSize() override;

    GX3StyleUnit3D* style() const;
    GX3Layer* model() const;

    // Who draws the picture: by default the delegate, when it draws for the
    // canvas; set, it stands in for it (null: the delegate again).
    void setRenderer(GXOpenGLLayerDelegate* renderer) { m_renderer = renderer; }
    GXOpenGLLayerDelegate* renderer() const;

    std::unique_ptr<CALayer> makeDependentLayer() override;
    GXOpenGLLayer* dependentLayer() const { return m_dependentLayer.data(); }

    void initializeWithLayer(GX3Layer* layer);
    void colorizeByLayer(GX3Layer* layer);
    // One observed change of the model layer, its style, its glow unit or
    // the canvas.
    void updateLayer(const QString& keyPath);
    // The model layer's rectangle lies inside this layer's frame.
    bool layerFitsInVisibleRect() const;
    // The canvas scrolled or resized.
    void viewportChanged();

    // Pictures asked of the renderer.
    quint64 renderCount() const { return m_renderCount; }

private:
    void setupObservers();
    void observe(QObject* object, const char* keyPath);
    void updateDependentVisibility();
    void updateOpacity(bool layerToo);
    void applyCompositeOperation(GX3Layer* layer);

    std::vector<KeyValue::Observation> m_observations;
    QPointer<GX3StyleUnit3D> m_style;
    QPointer<GXOpenGLLayer> m_dependentLayer;
    GXOpenGLLayerDelegate* m_renderer = nullptr;
    bool m_layerFitsInView = false;
    QPointF m_origin;
    QSizeF m_size;
    quint64 m_renderCount = 0;
};
