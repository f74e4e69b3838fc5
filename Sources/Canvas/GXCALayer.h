#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Graphics/PictureBudget.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class CIFilter;
class GX3Layer;
class GX3StyleUnit2D;
class GXCALayerWithFilter;

// The display layer of a 2D layer on the canvas: shows its style's picture
// and follows the model layer, its style and units by observation. Position,
// rotation and flips, visibility, opacity, blend mode, colourise and the drop
// shadow are properties of the display layer; only a change of what the
// style draws (or of the zoom) renders the picture again, and then only the
// drawable part: the visible part of the layer grown by a gap.
//
// The picture is made in two steps: its recipe on the main thread when the
// layer is displayed, its pixels on the imaging engine's threads. Until they
// arrive the layer goes on showing what it showed, fitted to its new
// geometry (a zoom step shows the old picture scaled at once); a picture
// asked for before the latest request is dropped when it arrives.
//
// Beside it, in the same superlayer, stand up to two companions made from
// its own picture: the glow just below it and the inner shadow just above.
//
// Its delegate is the style; the model layer is the style's layer. Setting
// the delegate starts the observation, leaving the superlayer ends it.
class GXCALayer : public CALayer
{
    Q_OBJECT
public:
    // A picture made off the main thread, on its way to its layer.
    struct FinishedRender;

    GXCALayer();
    ~GXCALayer() override;

    // Makes the canvas's display layers this kind from now on.
    static void install();

    void setDelegate(QObject* delegate) override;
    std::unique_ptr<CALayer> removeFromSuperlayer() override;
    void display() override;
    void setZPosition(double zPosition) override;
    bool displaysWhenDrawn() const override { return !m_displayDeferred; }

    GX3StyleUnit2D* style() const;
    GX3Layer* model() const;

    // Applies visibility, opacity and blend mode of the model layer.
    void initializeWithLayer(GX3Layer* layer);
    // One observed change.
    void updateLayer(GX3Layer* layer, const QString& keyPath, QObject* observed);
    void updateShadow();
    void updateDependetLayers();
    void applyCompositeOperation(GX3Layer* layer);

    // ---- Companions
    // The glow (filter "GlowFilter") and the inner shadow (filter
    // "InnerShadowFilter"), each a GXCALayerWithFilter; the caller places
    // them in the superlayer.
    std::unique_ptr<CALayer> makeDependentLayer() override;
    std::unique_ptr<CALayer> makeDependentLayer2() override;
    CALayer* dependentLayer() const { return m_dependentLayer.data(); }
    CALayer* dependentLayer2() const { return m_dependentLayer2.data(); }
    // After each new picture: every companion whose unit is on gets the
    // picture and its unit's parameters (and the filtered picture made with
    // `render`, when it brings one); `quietly` dirties nothing (the first
    // picture of a layer that showed none).
    void feedDependents(const FinishedRender* render = nullptr, bool quietly = false);
    // A unit's colours changed (its cache flag): its companion takes them
    // and shows them again.
    void refreshDependent(QObject* unit);
    // The companions' transform: flips and rotation, without the drawable
    // mapping.
    void updateDependentTransform();

    // ---- Geometry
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

    // ---- Colourise: the engine filters "hueAjust" and "colorControls",
    // after a monochrome filter while the model's colourise is on.
    struct Colorize
    {
        bool active = false;
        bool monochrome = false;
        double hueAngle = 0.0;
        double saturation = 1.0;
        double brightness = 0.0;
    };
    // The parameters the filters hold now.
    Colorize colorize() const;
    void colorizeByLayer(GX3Layer* layer);
    // Gives `target` the colourise filters of `layer`, or sets their values
    // in place when it has them; `monochrome` puts the monochrome filter
    // first. Nothing while the layer is hidden.
    static void colorizeLayer(CALayer& target, GX3Layer* layer, bool monochrome);
    // The engine filter an entry of a blend-mode table names; empty for the
    // default entry, an unknown name or an index outside the table.
    static QString compositingFilterNameAt(const QStringList& table, qint64 index);

    // ---- The pictures made off the main thread
    // Waits for every picture in the making and shows those still wanted
    // (main thread; for the tests and the benchmarks).
    static void finishPendingRenders();
    // Waits until a picture in the making is made and shows the ones made
    // (main thread); false at once when none is in the making.
    static bool deliverNextRenders();
    // Pictures shown, and pictures dropped as outdated, by this layer.
    quint64 renderedImages() const { return m_renderedImages; }
    quint64 droppedImages() const { return m_droppedImages; }
    bool isRenderPending() const { return m_pendingGeneration != 0; }
    // What the shown picture covers, in this layer's coordinates as they
    // were when it was asked for.
    QRectF contentsCoverage() const { return m_contentsCoverage; }

    // ---- The picture budget
    // The shown picture counts against the process's picture budget
    // (PictureBudget): let go (the canvas keeps what it showed), the layer
    // has no picture until a draw asks for one again (isContentsReady,
    // prepareContents). Its companions' pictures go with it.
    bool isContentsReady() const override;
    void prepareContents() override;
    void contentsDrawn() override
    {
        m_neededSoon = false;
        m_budgetEntry.touch();
    }
    bool hasPicture() const { return m_hasPicture; }
    // The budget's call.
    void dropPicture();
    // How many times the budget took the picture.
    quint64 droppedPictureCount() const { return m_droppedPictures; }


private slots:
    // A change signal of an observed object: every key it announces, in the
    // order they were observed.
    void observedObjectChanged();

private:
    // A companion display layer at `zOffset` from this one, filtering its
    // picture with the filter of that class.
    std::unique_ptr<GXCALayerWithFilter> makeCompanion(double zOffset, const QString& filterClass,
                                                       const QString& filterName);
    static void deliverFinishedRenders();
    // A pen layer re-fitted or redrawn while it shows a picture keeps that
    // picture where it stands on the page; the area the change really
    // altered is marked when the new picture arrives.
    bool keepsPictureThroughEdit() const;
    // Re-fits the layer by `refit` keeping its picture: marks only the part
    // of the frame that came or went (all of both frames if the picture had
    // to move) and asks for the new picture at the next turn of the event
    // loop. False when the layer does not keep its picture.
    bool refitKeepingPicture(const std::function<void()>& refit);
    // The new picture is asked for at the next turn of the event loop, not
    // by a draw: the one shown stays until it arrives.
    void deferDisplay();
    void postDisplaySoon();
    bool isShownInCanvas() const;
    // The whole shown picture's rectangle in the layer's coordinates.
    QRectF pictureRect() const;
    // The part of the layer where `render` differs from the picture shown,
    // when both lie at the same place; nullopt when they do not.
    std::optional<QRectF> changedAreaFor(const FinishedRender& render) const;
    void showRender(const FinishedRender& render);
    // Fits the shown picture to the drawable part as it is now.
    void updateContentsRect();
    void setupObservers(GX3StyleUnit2D* style);
    void removeObservers();
    void observe(QObject* object, const char* keyPath);
    // The content's place in the layer: the model origin less the position.
    QPointF contentOffset() const;
    void syncDependent(CALayer* companion);
    // The table of the unit's parameters, set on the companion's filter.
    void setDependentParameters(GXCALayerWithFilter* companion);
    // The glow's (`glow`) or the inner shadow's parameters for a picture
    // drawn at `scale`, written into `filter`.
    void writeDependentParameters(CIFilter& filter, bool glow, double scale) const;
    // What the render pool makes with a picture beside it: the companions'
    // filtered pictures (with filters of their own) and the drop shadow.
    void prepareCompanionsAndShadow(FinishedRender& render, const QRectF& drawable);
    static void finishCompanionsAndShadow(FinishedRender& render);
    void declarePicture(const QImage& image);
    void updateDependentsVisibility(bool glowFollowsLayer);
    void applyDependentCompositeOperation(QObject* unit);

    // The keys heard straight from their change signals: one connection
    // per object and signal, whatever number of keys it announces (a
    // document's opening sets up some thirty for each of its layers).
    struct SignalWatch
    {
        QPointer<QObject> object;
        int signal = -1;
        QString keyPath;
    };
    std::vector<SignalWatch> m_signalWatches;
    std::vector<QMetaObject::Connection> m_signalConnections;
    // Counts the removals, so that a change heard while the observation
    // ends reaches no further key.
    quint64 m_observerGeneration = 0;
    // The keys the key-value machinery resolves otherwise.
    std::vector<KeyValue::Observation> m_observations;
    QPointer<GX3StyleUnit2D> m_style;
    QPointer<CALayer> m_dependentLayer;
    QPointer<CALayer> m_dependentLayer2;
    QRectF m_drawableRect;
    // The latest picture asked for (0: none in the making).
    quint64 m_generation = 0;
    quint64 m_pendingGeneration = 0;
    bool m_displaySoonPosted = false;
    bool m_displayDeferred = false;
    // The next picture marks only the pixels it changes.
    bool m_markChangedPixelsOnly = false;
    quint64 m_renderedImages = 0;
    quint64 m_droppedImages = 0;
    QRectF m_contentsCoverage;
    QPointF m_contentsOffset;
    double m_contentsPixelScale = 1.0;
    // A picture (possibly of nothing) is shown: not a new layer's, nor one
    // the budget took.
    bool m_hasPicture = false;
    // A composition asked for the picture and has not drawn it yet.
    bool m_neededSoon = false;
    // A new picture was asked for that the canvas does not show yet (it
    // shows the one before): its arrival dirties. The render in the making
    // shows such a change.
    bool m_changeWaiting = false;
    bool m_pendingChanges = false;
    quint64 m_droppedPictures = 0;
    PictureBudgetEntry m_budgetEntry;
};
