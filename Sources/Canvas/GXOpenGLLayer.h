#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Graphics/PictureBudget.h"

#include <QPointer>

#include <optional>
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
//
// The renderer's picture covers the whole visible canvas, mostly clear: the
// layer keeps only the part with pixels in it (the glow's part too, cut the
// same), and that part is all it paints. So a change elsewhere on the canvas
// composes without it, and a change of its stacking order marks only the
// part it draws. Its picture and its glow's count together against the
// process's picture budget (PictureBudget): let go, they are rendered again
// when a draw reaches the part they covered.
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

    // The part of the bounds the kept picture covers; all of them while a
    // new picture is due (the part it will cover is not known before).
    QRectF drawnArea() const override;
    void contentsDrawn() override { m_budgetEntry.touch(); }
    bool hasPicture() const { return m_hasPicture; }
    // The budget's call: the picture (and the glow's) goes, nothing is
    // dirtied, and the next draw that reaches the part it covered renders
    // it again.
    void dropPicture();
    quint64 droppedPictureCount() const { return m_droppedPictures; }

private:
    void setupObservers();
    void observe(QObject* object, const char* keyPath);
    void updateDependentVisibility();
    void updateOpacity(bool layerToo);
    void applyCompositeOperation(GX3Layer* layer);
    // A new picture is due: the whole bounds are marked.
    void redraw();
    // Shows the `crop` of `picture` (pixels; empty for a clear picture)
    // where it lies in the bounds.
    void showCropped(const QImage& picture, const QRect& crop);

    std::vector<KeyValue::Observation> m_observations;
    QPointer<GX3StyleUnit3D> m_style;
    QPointer<GXOpenGLLayer> m_dependentLayer;
    GXOpenGLLayerDelegate* m_renderer = nullptr;
    bool m_layerFitsInView = false;
    QPointF m_origin;
    QSizeF m_size;
    quint64 m_renderCount = 0;
    // The part of the bounds the picture covers, as a share of them (y up);
    // none: all of them.
    std::optional<QRectF> m_drawnShare;
    bool m_hasPicture = false;
    // The budget took the picture: the part it covered stays what the layer
    // paints until it comes again.
    bool m_pictureDropped = false;
    quint64 m_droppedPictures = 0;
    PictureBudgetEntry m_budgetEntry;
    // The glow's part as the object's layer cut it, and of which picture size.
    QRect m_glowCrop;
    QSize m_glowCropFrom;
};
