#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CALayer;
class CIFilter;

// What a layer's delegate may do for it. A delegate that is a QObject and
// also derives from this class is asked; any other delegate only names the
// layer's owner (the canvas finds a model layer's display layer by it).
class CALayerDelegate
{
public:
    virtual ~CALayerDelegate() = default;
    // Sets the layer's contents itself; return false to have the layer
    // draw through drawLayer() instead.
    virtual bool displayLayer(CALayer& layer)
    {
        (void)layer;
        return false;
    }
    // Draws the layer's contents: the painter works in the layer's bounds
    // coordinates, y up, over a transparent bitmap of the bounds' size times
    // the contents scale.
    virtual void drawLayer(CALayer& layer, QPainter& painter)
    {
        (void)layer;
        (void)painter;
    }
};

// A retained display layer: a rectangle with contents, placed in its
// superlayer by position, anchor point and a 2D transform, composited with
// its sublayers in z order. Coordinates are y up. Every property announces
// its change (KeyValue can observe it) and takes effect at once: nothing
// ever animates.
//
// Geometry: a point p of the layer (in its bounds' coordinates) lands in the
// superlayer at position + transform(p − bounds.origin − anchor × bounds.size).
//
// Repainting: every change reports the area it touches, in the root layer's
// coordinates, to the root's dirty handler: the old and the new extent for a
// change of geometry, the extent for any other visible change. A hidden
// layer's changes (other than showing it) report nothing.
//
// Contents are produced only when the layer is marked for display and is
// composited (CARenderer calls displayIfNeeded()). Main thread only.
class CALayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF bounds READ bounds WRITE setBounds NOTIFY boundsChanged)
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(QPointF anchorPoint READ anchorPoint WRITE setAnchorPoint NOTIFY anchorPointChanged)
    Q_PROPERTY(QTransform transform READ transform WRITE setTransform NOTIFY transformChanged)
    Q_PROPERTY(QRectF frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(double zPosition READ zPosition WRITE setZPosition NOTIFY zPositionChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(bool hidden READ isHidden WRITE setHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool masksToBounds READ masksToBounds WRITE setMasksToBounds NOTIFY masksToBoundsChanged)
    Q_PROPERTY(QImage contents READ contents WRITE setContents NOTIFY contentsChanged)
    Q_PROPERTY(double contentsScale READ contentsScale WRITE setContentsScale NOTIFY contentsScaleChanged)
    Q_PROPERTY(QRectF contentsRect READ contentsRect WRITE setContentsRect NOTIFY contentsRectChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QString compositingFilter READ compositingFilter WRITE setCompositingFilter NOTIFY
                   compositingFilterChanged)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY shadowChanged)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity WRITE setShadowOpacity NOTIFY shadowChanged)
    Q_PROPERTY(double shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY shadowChanged)
    Q_PROPERTY(QPointF shadowOffset READ shadowOffset WRITE setShadowOffset NOTIFY shadowChanged)

public:
    CALayer();
    ~CALayer() override;

    // A new display layer of the kind the application installed (the
    // canvas's model-bound layer), or a plain layer when none is installed.
    static std::unique_ptr<CALayer> createNewDependsOnDevice();
    static void setDisplayLayerFactory(std::function<std::unique_ptr<CALayer>()> factory);

    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return m_position; }
    void setPosition(const QPointF& position);
    QPointF anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(const QPointF& anchorPoint);
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform& transform);
    // The bounding box of the bounds in the superlayer. Setting it moves
    // the layer and sizes its bounds, the transform left as it is.
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    double zPosition() const { return m_zPosition; }
    virtual void setZPosition(double zPosition);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    QImage contents() const { return m_contents; }
    void setContents(const QImage& contents);
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale);
    // The part of the contents that fills the bounds, in unit coordinates of
    // the contents (y up; (0, 0, 1, 1) is all of it). A rectangle reaching
    // past the unit square shows the contents smaller, covering only part of
    // the bounds; what lies outside the bounds is not drawn.
    QRectF contentsRect() const { return m_contentsRect; }
    void setContentsRect(const QRectF& rect);

    // Engine filters applied in order to the contents before they are drawn
    // (to the layer's own contents, not to its sublayers). A filter's input
    // changes through setValueForFilter(), which finds the filter by its
    // name, so that the change repaints the layer.
    QList<std::shared_ptr<CIFilter>> filters() const { return m_filters; }
    void setFilters(const QList<std::shared_ptr<CIFilter>>& filters);
    std::shared_ptr<CIFilter> filterNamed(const QString& name) const;
    // The key path "filters.<name>.<key>": false when no filter has the name.
    bool setValueForFilter(const QString& filterName, const QString& key, const QVariant& value);
    // Grows with every change of the list or of a filter's input: filtered
    // contents made for one revision stay valid while it lasts.
    quint64 filtersRevision() const { return m_filtersRevision; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // An engine blend or compositing filter by name ("CIScreenBlendMode");
    // empty (or a name CARenderer does not know) composites source over.
    QString compositingFilter() const { return m_compositingFilter; }
    void setCompositingFilter(const QString& name);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QPointF& offset);

    // The mask: its alpha, in this layer's coordinates, limits what the
    // layer and its sublayers show. Owned by the layer; not a sublayer.
    CALayer* mask() const { return m_mask.get(); }
    void setMask(std::unique_ptr<CALayer> mask);

    // The delegate is not owned.
    QObject* delegate() const { return m_delegate.data(); }
    virtual void setDelegate(QObject* delegate);

    CALayer* superlayer() const { return m_superlayer; }
    const QList<CALayer*>& sublayers() const { return m_sublayers; }
    // The sublayers in drawing order: by z position, equal ones in list order.
    QList<CALayer*> sublayersInDrawingOrder() const;
    // Takes ownership; a layer that sits elsewhere leaves that place first.
    CALayer* addSublayer(std::unique_ptr<CALayer> layer);
    CALayer* insertSublayer(std::unique_ptr<CALayer> layer, qsizetype index);
    // Leaves the superlayer and hands the layer back (dropping the result
    // destroys it). Null for a layer without superlayer.
    virtual std::unique_ptr<CALayer> removeFromSuperlayer();

    // Contents production.
    void setNeedsDisplay();
    // Asks for display() at the next draw or displayIfNeeded() that reaches
    // the layer, without dirtying its area: for a layer whose new contents
    // come later, and which shows the ones it has until they do.
    void setNeedsDisplayKeepingContents() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    // The contents just set are current (made elsewhere): no display() for
    // them at the next draw.
    void clearNeedsDisplay() { m_needsDisplay = false; }
    // Whether a draw that reaches the layer while it needs display runs
    // display() first; a layer whose contents come later from elsewhere may
    // go on showing what it has.
    virtual bool displaysWhenDrawn() const { return true; }
    void displayIfNeeded();
    // Produces the contents: asks the delegate, else keeps them.
    virtual void display();
    // How many times displayIfNeeded() produced contents (for the
    // benchmarks and the tests that count renders).
    quint64 displayCount() const { return m_displayCount; }

    // ---- Contents made elsewhere, or made again
    // Whether the layer has what it shows: a layer whose picture is made on
    // another thread, or was let go to the picture budget (PictureBudget),
    // answers false until its picture is there. CARenderer::renderFrom()
    // draws the layers in order and waits at the first that is not ready. A
    // plain layer always is.
    virtual bool isContentsReady() const { return true; }
    // Asks for the contents that will be needed soon, without waiting.
    virtual void prepareContents() {}
    // The renderer draws the contents now (for the budget's order of use).
    virtual void contentsDrawn() {}

    // A drop shadow made off the main thread for the contents (by
    // CARenderer::makeShadowImage with the layer's shadow colour and radius
    // at the contents' pixels per point): the renderer takes it instead of
    // making its own while it matches the contents and the parameters.
    struct PreparedShadow
    {
        QImage image;
        int margin = 0;
        qint64 contentsKey = 0;
        QRgb color = 0;
        double radius = 0.0;
        int box = 0;
    };
    void setPreparedShadow(PreparedShadow shadow) { m_preparedShadow = std::move(shadow); }
    // The shadow handed over (and no longer held by the layer).
    PreparedShadow takePreparedShadow() { return std::exchange(m_preparedShadow, PreparedShadow()); }

    // A layer bound to a model recomputes its geometry from it.
    virtual void updateSize() {}
    // A model-bound layer's companion layers (its glow and its inner shadow),
    // to be placed beside it in its superlayer; a plain layer has none.
    virtual std::unique_ptr<CALayer> makeDependentLayer() { return nullptr; }
    virtual std::unique_ptr<CALayer> makeDependentLayer2() { return nullptr; }

    // Mapping between this layer and its superlayer, and up to the root.
    QTransform transformToSuperlayer() const;
    QTransform transformToRoot() const;
    QRectF convertRectToLayer(const QRectF& rect, const CALayer* layer) const;
    QPointF convertPointToLayer(const QPointF& point, const CALayer* layer) const;
    // What the layer may paint, in its own coordinates: the drawn area, the
    // shadow and, unless masked to bounds, the sublayers' extents.
    QRectF extent() const;
    // The part of the bounds its own contents may paint: all of them, unless
    // a kind of layer knows its picture covers less (a null rectangle:
    // nothing).
    virtual QRectF drawnArea() const { return m_bounds; }

    // Root only: receives every dirtied rectangle in the root's coordinates.
    void setDirtyHandler(std::function<void(const QRectF&)> handler);
    // Marks a rectangle of this layer's coordinates for repainting.
    void setNeedsDisplayInRect(const QRectF& rect) const;
    // Runs `change` without dirtying this layer's extent: for a layer that
    // marks the area the change really altered itself.
    void changeWithoutDirtying(const std::function<void()>& change);

signals:
    void boundsChanged(const QRectF& bounds);
    void positionChanged(const QPointF& position);
    void anchorPointChanged(const QPointF& anchorPoint);
    void transformChanged(const QTransform& transform);
    void frameChanged();
    void zPositionChanged(double zPosition);
    void opacityChanged(double opacity);
    void hiddenChanged(bool hidden);
    void masksToBoundsChanged(bool masks);
    void contentsChanged();
    void contentsScaleChanged(double scale);
    void contentsRectChanged(const QRectF& rect);
    void filtersChanged();
    void backgroundColorChanged(const QColor& color);
    void compositingFilterChanged(const QString& name);
    void shadowChanged();

private:
    // Runs a change of geometry: dirties the extent before and after.
    template<typename Change>
    void changeGeometry(Change change);
    // Dirties the extent in the superlayer, unless the layer is hidden.
    void dirtyExtent() const;
    bool isShownInTree() const;
    CALayer* adopt(std::unique_ptr<CALayer> layer, qsizetype index);

    QRectF m_bounds;
    QPointF m_position;
    QPointF m_anchorPoint{0.5, 0.5};
    QTransform m_transform;
    double m_zPosition = 0.0;
    double m_opacity = 1.0;
    bool m_hidden = false;
    bool m_masksToBounds = false;
    QImage m_contents;
    double m_contentsScale = 1.0;
    QRectF m_contentsRect{0.0, 0.0, 1.0, 1.0};
    QList<std::shared_ptr<CIFilter>> m_filters;
    quint64 m_filtersRevision = 0;
    QColor m_backgroundColor;
    QString m_compositingFilter;
    QColor m_shadowColor{0, 0, 0};
    double m_shadowOpacity = 0.0;
    double m_shadowRadius = 3.0;
    QPointF m_shadowOffset{0.0, -3.0};
    std::unique_ptr<CALayer> m_mask;
    CALayer* m_maskOwner = nullptr;
    QPointer<QObject> m_delegate;
    CALayer* m_superlayer = nullptr;
    QList<CALayer*> m_sublayers;
    // The sublayers sorted by z position, while m_drawingOrderValid.
    mutable QList<CALayer*> m_drawingOrder;
    mutable bool m_drawingOrderValid = false;
    bool m_needsDisplay = false;
    int m_dirtyingSuspended = 0;
    quint64 m_displayCount = 0;
    std::function<void(const QRectF&)> m_dirtyHandler;
    PreparedShadow m_preparedShadow;
};
