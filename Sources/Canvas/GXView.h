#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/Animation/CARenderer.h"
#include "Platform/Foundation/IndexSet.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3Layer.h"

#include <QPointer>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <memory>

class GX3Document;
class GX3Layer;
class GXCanvasWindowController;
class GXLayersController;
class QScrollArea;

// The document canvas: shows the document's layers, one display layer per
// layer in document order, over the document's background, with the veil
// around the document and the selection drawn over them. Its bounds are in
// document units, y up, with the document rectangle at (0, 0) and a margin of
// 20 screen points around it; the zoom is screen points per document unit.
// Lives in a QScrollArea, whose scrolling it follows.
class GXView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString GXptOperationDidChangeNotification =
        QStringLiteral("GXptOperationDidChangeNotification");

    explicit GXView(QWidget* parent = nullptr);
    ~GXView() override;

    void setDocument(GX3Document* document);
    GX3Document* document() const { return m_document; }
    QSizeF documentSize() const;
    // The window controller the selection goes through; without one the
    // canvas keeps a controller of its own.
    void setWindowController(GXCanvasWindowController* controller) { m_windowController = controller; }
    GXLayersController* selectedLayersController() const;

    // ---- Display layers
    CALayer* layer() const { return m_layer.get(); }
    void drawingLayersCheck();
    CALayer* findDrawingLayerForGXLayer(const GX3Layer* layer) const;

    // ---- Zoom and coordinates
    void setCurrentScale(double zoom);
    // One screen point in document units: the reciprocal of the zoom.
    double currentScale() const { return 1.0 / m_zoom; }
    double marginSize() const { return 20.0 * currentScale(); }
    // The zoom that shows the whole document with its margins.
    double zoomToFit() const;
    QRectF viewBounds() const { return m_bounds; }
    // Document units to widget pixels, and the visible part in document units.
    QTransform documentToWidget() const;
    QRectF visibleDocumentRect() const;
    QPointF viewingCenter() const { return visibleDocumentRect().center(); }

    // ---- Switches
    void setShowBorders(bool show);
    bool isShowBorders() const { return m_showBorders; }
    void setMode(qint32 mode);
    qint32 mode() const;
    void setPtOperation(qint32 operation);
    qint32 ptOperation() const { return m_ptOperation; }
    GX3Layer* ptOperationLayer() const { return m_ptOperationLayer; }
    void setPtOperationLayer(GX3Layer* layer) { m_ptOperationLayer = layer; }

    // ---- Selection
    // Empty when nothing is selected.
    IndexSet selectedLayerIndexes() const;
    qsizetype selectedLayersCount() const { return qsizetype(selectedLayerIndexes().size()); }
    QList<GX3Layer*> selectedLayers() const;
    GX3Layer* selectedLayer() const;
    GX3Layer* currentLayer() const { return selectedLayer(); }
    QList<GX3Layer*> selectedUnlockedLayers() const;
    // All ones when nothing is selected; else the first selected unlocked
    // layer's index, or the first selected index when all are locked.
    quint64 currentLayerIndex() const;
    bool isSelectedLayersHas3D() const;
    QRectF selectedLayersBounds() const;
    double selectedLayersAngle() const;
    bool hasSelectedLayersZeroAngle() const;
    void setSelectedLayerIndexes(const IndexSet& indexes);
    void setCurrentLayerIndex(qsizetype index) { setSelectedLayerIndexes(IndexSet{index}); }
    void selectLayerAtIndex(qsizetype index) { selectLayersAtIndexSet(IndexSet{index}); }
    // Extends the set by the groups its layers belong to.
    void selectLayersAtIndexSet(const IndexSet& indexes);
    // From the current layer's own space (or the selection's corner) into
    // document units.
    QTransform currentLayersTransform() const;

    // ---- Repainting, as the tests and the benchmark look at it
    const CARenderer::Statistics& lastRenderStatistics() const { return m_renderer.statistics(); }
    // The area dirtied since the last paint, in widget pixels.
    QRegion pendingDirtyRegion() const { return m_pendingDirty; }
    QRegion lastPaintedRegion() const { return m_lastPainted; }

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* scrollArea() const;
    void drawBackground(QPainter& painter) const;
    void drawGlass(QPainter& painter, const QRect& area) const;
    void drawOverlay(QPainter& painter) const;
    void viewportChanged();
    void dirty(const QRectF& documentRect);

    QPointer<GX3Document> m_document;
    GXCanvasWindowController* m_windowController = nullptr;
    GXLayersController* m_ownController = nullptr;
    std::unique_ptr<CALayer> m_layer;
    CARenderer m_renderer;
    double m_zoom = 1.0;
    QRectF m_bounds;
    bool m_showBorders = true;
    qint32 m_mode = 0;
    qint32 m_ptOperation = 0;
    QPointer<GX3Layer> m_ptOperationLayer;
    bool m_painting = false;
    QRegion m_pendingDirty;
    QRegion m_lastPainted;
};
