#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/Animation/CARenderer.h"
#include "Platform/Foundation/IndexSet.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Foundation/GXDot.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTransform>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GX3Document;
class GX3Layer;
class GXDot_pt;
class GXCanvasWindowController;
class GXCanvasPasteboardData;
class GXLayersController;
class QMenu;
class QScrollArea;
class Image;
class QMimeData;

// The document canvas: shows the document's layers, one display layer per
// layer in document order, over the document's background, with the veil
// around the document and the selection drawn over them. Its bounds are in
// document units, y up, with the document rectangle at (0, 0) and a margin of
// 20 screen points around it; the zoom is screen points per document unit.
// Lives in a QScrollArea, whose scrolling it follows. The veil and the
// overlay are layers of their own that stay with the scroll area's viewport
// rather than scroll with the document; the view draws them as their
// layers' delegate.
class GXView : public QWidget, public CALayerDelegate, public GXLayersControllerView
{
    Q_OBJECT
public:
    static inline const QString GXptOperationDidChangeNotification =
        QStringLiteral("GXptOperationDidChangeNotification");
    // Posted with the canvas as object when the pen tool's path selection
    // changes.
    static inline const QString GXptSelectionDidChangeNotification =
        QStringLiteral("GXptSelectionDidChangeNotification");
    // User-defaults key of the veil's look.
    static inline const QString GXSharpViewGlassOverlay = QStringLiteral("GXSharpViewGlassOverlay");

    explicit GXView(QWidget* parent = nullptr);
    ~GXView() override;

    void setDocument(GX3Document* document);
    GX3Document* document() const override { return m_document; }
    QSizeF documentSize() const;
    // The window controller the selection goes through; without one the
    // canvas keeps a controller of its own.
    void setWindowController(GXCanvasWindowController* controller) { m_windowController = controller; }
    GXCanvasWindowController* windowController() const { return m_windowController; }
    GXLayersController* selectedLayersController() const;

    // ---- Display layers
    CALayer* layer() const { return m_layer.get(); }
    void drawingLayersCheck() override;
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
    // The zoom slider's drag: between the two calls the canvas counts as
    // zooming fast, and composeScale() holds the one-point size (in
    // document units) it had when the drag began.
    void startTrackingSlider(QObject* sender);
    void stopTrackingSlider(QObject* sender);
    bool isFastZoomDragging() const { return m_fastZoomDragging; }
    double composeScale() const { return m_composeScale; }

    // ---- Switches
    void setShowBorders(bool show);
    bool isShowBorders() const { return m_showBorders; }
    // The show-effects switch, read from the preferences when the canvas is
    // made. The canvas always shows the effects: the switch is kept, and
    // showEffects() answers true whatever it holds.
    void setShowEffects(bool show);
    bool showEffects() const { return true; }
    // The switch as stored.
    bool storedShowEffects() const { return m_showEffects; }
    // A picture drawn in place of the document's background, at `docSize`
    // document units from the origin; while one is set the overlay (frames,
    // handles, guides) draws nothing. A null picture takes it away.
    void setPreviewBackImage(const QImage& image, const QSizeF& docSize);
    QImage previewBackImage() const { return m_previewBackImage; }
    QSizeF previewDocSize() const { return m_previewDocSize; }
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

    // ---- Service layers: the veil (glass) around the document and the
    // overlay of selection, handles, guides and drag feedback. They live in
    // a tree of their own, in the scroll area viewport's points (y up),
    // covering the visible part of the canvas.
    CALayer* serviceLayer() const { return m_serviceLayer.get(); }
    CALayer* glassLayer() const { return m_glassLayer; }
    CALayer* maskLayer() const { return m_maskLayer; }
    CALayer* overlayLayer() const { return m_overlayLayer; }
    // Redraws the overlay, resp. the veil, at the next paint.
    void updateServiceLayer() override;
    void updateGlassLayer();
    // Follows the visible part of the canvas.
    void resizeServiceLayers();
    bool isSharpViewGlassOverlay() const { return m_isSharpViewGlassOverlay; }
    // Whether anything outside the document is visible: else the glass
    // stays hidden.
    bool isVeilShown() const;
    void updateSharpViewGlassOverlayByCondition(bool condition);
    // Document units onto a service layer's own coordinates.
    QTransform documentToServiceLayer(const CALayer& layer) const;
    // The rectangle (document units) with its edges on device pixels.
    QRectF centerScanRect(const QRectF& rect) const;
    // How far the 3D rotate button is pushed (document units) to stay in
    // the visible area.
    QPointF centerOffsetForRotateButtonInRect(const QRectF& rect) const;

    // State the overlay shows, written by mouse editing, the pen tool and
    // dragging: the drag dictionary ("type", "status", "beginPoint",
    // "endPoint", "rotateCenter", "startPoint", "continuePoint"), the snap
    // guidelines (document points; a line from the first to the second) and
    // the layer dragged over the canvas. Writers call updateServiceLayer().
    QVariantMap& dragInfo() { return m_dragInfo; }
    QList<QPointF>& snapGuidelinesXAxisArray() { return m_snapGuidelinesXAxisArray; }
    QList<QPointF>& snapGuidelinesYAxisArray() { return m_snapGuidelinesYAxisArray; }
    GX3Layer* placeholderLayer() const { return m_placeholderLayer; }
    void setPlaceholderLayer(GX3Layer* layer) { m_placeholderLayer = layer; }
    // The pen tool's current point, selected points and selected sub-paths.
    std::shared_ptr<GXDot_pt> operationDot() const { return m_operationDot; }
    void setOperationDot(std::shared_ptr<GXDot_pt> dot) { m_operationDot = std::move(dot); }
    const QList<std::shared_ptr<GXDot_pt>>& ptSelectedDots() const { return m_ptSelectedDots; }
    void setPtSelectedDots(const QList<std::shared_ptr<GXDot_pt>>& dots) { m_ptSelectedDots = dots; }
    const QList<qsizetype>& ptSelectedPaths() const { return m_ptSelectedPaths; }
    void setPtSelectedPaths(const QList<qsizetype>& paths);

    // ---- The pen tool (GXViewPenTool.cpp). While ptOperation() is above 0
    // every left press goes to the tool: 1 draws forward from the operation
    // point, 2 backward, 3 starts, continues, splits or deletes, 4 selects
    // and moves points, handles and sub-paths, 5 converts points between
    // corner and smooth. A press, its drags and its release are one gesture
    // with the mouse grabbed and one undo step; Shift is read from each
    // event; while the canvas is in pan mode a press only scrolls.
    // The editor toolbar's operations (the sender is ignored).
    void penToolCreate(QObject* sender);
    void penToolDone(QObject* sender);
    // Takes the first selected layer when no pen layer is set; refused
    // without either.
    void penToolMove(QObject* sender);
    void penToolConvertDot(QObject* sender);
    // Reverses each selected sub-path of the first selected layer, its
    // drawn shape unchanged.
    void reverseSelectedPaths(QObject* sender);
    // Removes the selected points, or when none is selected the points of
    // the selected sub-paths, each cutting its sub-path where it was.
    void removeSelectedPenSegment();
    // Splits the segment of the pen layer nearest the end of its list that
    // passes within 1.5 × `sensitivity` of the point (path space), keeping
    // the curve's shape; false when no segment does.
    bool insertPoint(const QPointF& point, double sensitivity);
    // A point's two handle circles and the lines from the point to them, in
    // document units (the point taken as `origin` without a layer).
    QPainterPath controlPointBezierPathForDot(const GXDot_pt& dot, const GX3Layer* layer, const QPointF& origin,
                                              const QPainter& painter) const;
    bool isPenToolTracking() const { return m_penGesture != nullptr; }

    // GXSelectionDidChange names the canvas.
    QObject* selectionNotificationObject() override { return this; }

    // CALayerDelegate: the veil's mask and the overlay. The view's own
    // layer keeps no contents: the background is painted under the tree.
    bool displayLayer(CALayer& layer) override { return &layer == m_layer.get(); }
    void drawLayer(CALayer& layer, QPainter& painter) override;

    // ---- The composed canvas
    // The document's layers are composed into one picture of the visible
    // part of the canvas, over the background (the projection), and every
    // paint shows that picture; only the areas the layers dirty are composed
    // again, each from the layers' pictures in order, a layer waiting for
    // its picture while it is made. The layers' own pictures are needed only
    // while an area is composed: the picture budget (PictureBudget) may take
    // them the rest of the time, however many layers the document has.
    // Composes what is out of date as far as the pictures needed are there;
    // true while it waits for some (they have been asked for, and the canvas
    // goes on by itself once they arrive).
    bool composeProjection();
    bool isComposing() const { return m_composeNext >= 0; }
    // Every canvas that is composing goes on as far as it can; true while
    // one of them still waits for pictures (for the tests and benchmarks
    // that wait for the canvas, GXCALayer::finishPendingRenders).
    static bool advanceCompositions();

    // ---- Repainting, as the tests and the benchmark look at it
    // What the compositions since the last paint began drew.
    const CARenderer::Statistics& lastRenderStatistics() const { return m_paintStatistics; }
    // The area dirtied since the last paint, in widget pixels.
    QRegion pendingDirtyRegion() const { return m_pendingDirty; }
    QRegion lastPaintedRegion() const { return m_lastPainted; }

    // ---- Hit testing (document units; handles in the space they are
    // defined in: the current layer's own, or the selection's corner)
    std::optional<GXDot> pickDot(const QPointF& point, double sensitivity, bool rotateDot) const;
    // The topmost pickable layer under the point by its visible outline, or -1.
    qsizetype pickLayer(const QPointF& point) const;
    // The topmost pickable layer whose turned box meets the point, or -1.
    qsizetype pickLayerBounds(const QPointF& point) const;
    bool isPickPoint(const QPointF& point, qsizetype index) const;

    // ---- Cursors. Qt has no cursor rectangles: the table is kept here,
    // the hover sets the cursor from it and a press is classified by it.
    // Types are those of GXEnvironment::cursorWithType, and the two hands.
    static constexpr int kCursorOpenHand = -2;
    static constexpr int kCursorClosedHand = -3;
    struct CursorRect
    {
        QRectF rect;
        int type = 0;
    };
    // In the order added: a later rectangle wins where they overlap.
    QList<CursorRect> cursorRects() const;
    // The type the table shows at the point, or -1 where it shows none.
    int cursorTypeAtPoint(const QPointF& point) const;
    // Sets the widget's cursor for the pointer at that document point.
    void resetCursorRects(const QPointF& point);
    // What is left of `outer` outside `inner`, in at most four rectangles.
    static QList<QRectF> rectMinusRect(const QRectF& outer, const QRectF& inner);

    // ---- Mouse editing
    bool isMouseDragging() const { return m_isMouseDragging; }
    QPointF documentPointForWidgetPoint(const QPointF& point) const;
    bool isPanHandMode() const { return m_panHandMode; }
    void setPanHandMode(bool on);
    // A double click's editing: the shape or text editor by the layer's
    // content (pictures have none).
    void editPickForLayer(GX3Layer* layer);
    // Nudges of the selection by one screen point, five with the
    // AndModifySelection forms (Shift with an arrow key).
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void moveLeftAndModifySelection();
    void moveRightAndModifySelection();
    void moveUpAndModifySelection();
    void moveDownAndModifySelection();

    // ---- Split mode: the next band drawn splits the selected text layers
    // into runs of touched and untouched letters. Escape ends it.
    bool isSplitMode() const { return m_splitMode; }
    void setSplitMode(bool on);
    enum class LetterClass { Whitespace, Touched, Untouched };
    // Whitespace joins the run before it.
    static QList<GX3LayerConversion::CharacterRange> splitRuns(const QList<LetterClass>& letters);

    // ---- Copy and Cut (GXViewCopy.cpp). A copy declares its types on the
    // clipboard with a GXCanvasPasteboardData that keeps the serialised
    // layers; pictures, PDF and live-link data are made only when read.
    // Copy: layer data, TIFF (with PNG), PDF (not for one layer that cannot
    // be drawn as vectors) and live-link data; with nothing selected, the
    // whole document.
    void copy();
    // Declares the given pasteboard types and caches what they need.
    void copyWithPBoardTypes(const QStringList& types);
    void copyDocument();
    // Copy, then the selected layers removed as one undo step, "Cut".
    void cut();
    // The cache of the clipboard contents this view put there last; gone
    // (empty) once another copy, here or elsewhere, replaced them.
    void setCacheObject(const QByteArray& object, const QString& type);
    QByteArray cachedObjectOfType(const QString& type) const;
    void clearCachedObjects();
    QSizeF cachedDocumentSize() const { return m_cachedDocumentSize; }
    // The types the view writes when it is itself dragged, and their data.
    static QStringList writableTypesForPasteboard();
    QByteArray pasteboardPropertyListForType(const QString& type) const;
    // Whether a document is a live-link document; the application tells.
    void setLiveLinkQuery(std::function<bool(const GX3Document*)> query) { m_liveLinkQuery = std::move(query); }
    const std::function<bool(const GX3Document*)>& liveLinkQuery() const { return m_liveLinkQuery; }

    // ---- Context menu. Its items carry their action's name (objectName and
    // the "action" property the commands router reads) and tag (data and the
    // "tag" property); choosing one sends contextAction. The window hands
    // each new menu to its command routing through the hook before it shows.
    QMenu* contextMenu();
    void setContextMenuHook(std::function<void(QMenu*)> hook) { m_contextMenuHook = std::move(hook); }
    bool validateMenuAction(const QString& action) const;
    // The context click (the right button): picks, then pops the menu up.
    void rightMouseDown(const QPointF& point, const QPoint& globalPoint);

    // ---- Paste and drop (GXViewPaste.cpp). A paste turns the first kind
    // of content it recognises into new layers placed at a point (document
    // units), or into a change of the selected layers, as one undo step
    // ("PASTE"). Everything on a pasteboard or in a drag comes from any
    // application: payloads, pictures and counts are bounded, paths are
    // confined, and nothing is fetched from the network.
    static constexpr qint64 kMaxPastePayloadBytes = 256LL * 1024 * 1024;
    static constexpr int kMaxPastePictureSide = 65'536;
    static constexpr qsizetype kMaxPasteItems = 10'000;
    // Edit > Paste: the clipboard at the centre of the visible area.
    void paste();
    bool pastePasteboard(const QMimeData& pasteboard, const QPointF& location);
    // A picture as a new textured rectangle above the selection.
    void pasteImage(const Image& image, qint32 texturePlacement);
    // What a drag of that content is offered: an action, or IgnoreAction.
    static Qt::DropAction dragOperation(const QMimeData& pasteboard, Qt::DropActions allowed);
    // The first present type of `types` read as a plain property list within
    // the paste limits; nothing (logged, `error` set) when it is too large,
    // unreadable or a keyed archive. For readers of the clipboard elsewhere.
    static std::optional<QVariant> pastePropertyList(const QMimeData& pasteboard, const QStringList& types,
                                                     QString* error = nullptr);
    // The canonical path of a regular local file within the paste bounds
    // whose header is a PDF's; empty otherwise (nothing else reaches the
    // PDF reader).
    static QString boundedPDFFile(const QString& path);
    // False (logged) for a picture file larger than a paste takes a side.
    static bool isPictureFileSideAllowed(const QString& path);

    // The point around which the next template is placed: the document's
    // centre until one is stored.
    QPointF layerInsertPoint() const;
    void setLayerInsertPoint(const QPointF& point) { m_layerInsertPoint = point; }

signals:
    void zoomChanged(double zoom);
    void contextAction(const QString& action, int tag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab toggles the wide view instead of moving the focus.
    bool focusNextPrevChild(bool) override { return false; }
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Drops (GXViewPaste.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QScrollArea* scrollArea() const;
    // `base` maps the widget's pixels onto the painter's device.
    void drawBackground(QPainter& painter, const QTransform& base = QTransform()) const;
    // The part of the widget its scroll area shows (all of it outside one).
    QRect visibleWidgetRect() const;
    // Fits the projection to the visible part: a scroll keeps what both
    // parts share, a new zoom or background keeps nothing.
    void syncProjectionFrame();
    void continueCompositionSoon();
    void addStatistics(const CARenderer::Statistics& statistics);
    void makeCALayers();
    std::unique_ptr<CALayer> makeSharpGlassOverlay(const QRectF& rect);
    std::unique_ptr<CALayer> makeLayerOverlay(const QRectF& rect);
    // The service tree's points onto this widget's pixels, and its size.
    QTransform serviceToWidget() const;
    QRectF serviceBounds() const;
    // The service layers over `area` (widget pixels); a few strips far
    // apart (a rubber band's edges) are composited strip by strip, not as
    // the box around them.
    void renderServiceLayers(QPainter& painter, const QRegion& area);
    // Redraws the overlay picture asked for by updateServiceLayer() and
    // repaints only the pixels that changed.
    void refreshOverlay();
    void serviceLayersScrolled();
    // Whether the overlay has anything to draw (a selection, guidelines,
    // a drag, a placeholder, the pen tool).
    bool hasOverlayContent() const;
    void drawMask(CALayer& mask, QPainter& painter);
    void drawOverlay(CALayer& overlay, QPainter& painter);
    // The frames may widen the overlay's default line width (points).
    void drawSelectionFrames(QPainter& painter, double& defaultWidth);
    // `withBand` false leaves out the rubber band (the pen tool draws it
    // as one of its overlay's marks).
    void drawDragFeedback(QPainter& painter, bool withBand = true);
    // False when the handle step is skipped.
    bool drawHandles(QPainter& painter);
    void drawRotateButton(QPainter& painter, double defaultWidth);
    // The rectangle (document units) moved into the visible area; the left
    // and the top edges win on an area too small for it.
    QPointF clampedIntoVisibleArea(const QRectF& rect) const;
    void drawPlaceholder(QPainter& painter);
    // The snap guidelines, the selection frames and the drag feedback, the
    // rubber band only `withBand`: what lies under the handles.
    void drawOverlayUnderHandles(QPainter& painter, double& defaultWidth, bool withBand);
    // The pen tool's overlay is a list of marks (GXViewOverlay.cpp), built
    // for the overlay's picture (`layerToPixels` maps the overlay layer onto
    // its `pixels`), painted whole or only inside `clip` (picture pixels),
    // and compared with the list painted before, so that a drag step
    // repaints only the marks that changed.
    std::shared_ptr<struct GXViewPenOverlayScene> makePenOverlayScene(const CALayer& overlay,
                                                                      const QTransform& layerToPixels,
                                                                      const QSize& pixels,
                                                                      const GXViewPenOverlayScene* previous = nullptr);
    // `clip` is a list of picture rectangles (they may overlap).
    void paintPenOverlay(QPainter& painter, const GXViewPenOverlayScene& scene, const QList<QRect>* clip);
    // The path, the points' marks and handles and the operation point;
    // `clipBox` bounds `clip`.
    void drawSplineDots(QPainter& painter, const GXViewPenOverlayScene& scene, const QList<QRect>* clip,
                        const QRect& clipBox);
    // Repaints in the overlay's picture only the marks that changed since
    // it was painted last, and dirties only their pixels; false when the
    // whole picture must be drawn again.
    bool refreshPenOverlayInPlace();
    void viewportChanged();
    void dirty(const QRectF& documentRect);
    // The pen tool's gesture (GXViewPenTool.cpp).
    void penToolPress(const QPointF& click, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void penToolDrag(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void penToolRelease(const QPointF& point);
    void penDrawingPress(struct GXViewPenGesture& gesture);
    void penMovePress(struct GXViewPenGesture& gesture);
    void penConvertPress(struct GXViewPenGesture& gesture);
    // Closing and joining: the rows 'A' to 'D' of a press on an open end
    // while drawing.
    void penJoin(struct GXViewPenGesture& gesture, const std::shared_ptr<GXDot_pt>& hit, char row);
    void penShapingStart(struct GXViewPenGesture& gesture);
    void penShapingDrag(struct GXViewPenGesture& gesture, const QPointF& point, Qt::KeyboardModifiers modifiers);
    void penMoveDrag(struct GXViewPenGesture& gesture, const QPointF& point, Qt::KeyboardModifiers modifiers);
    void penConvertDrag(struct GXViewPenGesture& gesture, const QPointF& point, Qt::KeyboardModifiers modifiers);
    void penConvertRelease(struct GXViewPenGesture& gesture);
    // The whole path registered for undo, once per gesture, before its
    // first direct change.
    void penRegisterPathOnce(struct GXViewPenGesture& gesture);
    void endPenGesture();
    // Mouse editing's steps (GXViewMouseEditing.cpp).
    void beginDrag(const QPointF& point, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void dragStep(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void endDrag();
    void moveStep(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void rubberBandStep(const QPointF& point);
    void resizeStep(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void rotateStep(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void panStep(const QPoint& globalPoint);
    double rotateButtonDistance(const struct GXViewDragState& drag) const;
    void rotate3DStep(const QPointF& widgetPoint, Qt::KeyboardModifiers modifiers);
    void commitResize(struct GXViewDragState& drag);
    void splineStep(const QPointF& point);
    void commitSpline(struct GXViewDragState& drag);
    void splitModePress(const QPointF& point);
    void splitModeDrag(const QPointF& point);
    void splitModeRelease();
    // The arrow keys: true when the key was a nudge.
    bool nudgeForKey(const QKeyEvent* event);

    QPointer<GX3Document> m_document;
    std::optional<QPointF> m_layerInsertPoint;
    GXCanvasWindowController* m_windowController = nullptr;
    GXLayersController* m_ownController = nullptr;
    std::unique_ptr<CALayer> m_layer;
    CARenderer m_renderer;
    CARenderer::Statistics m_paintStatistics;
    // The projection: the visible part of the widget (m_projectionArea,
    // widget pixels) composed, valid where m_projectionValid says, for the
    // transform, pixel ratio and background it was made with.
    QImage m_projection;
    QRect m_projectionArea;
    QRegion m_projectionValid;
    QTransform m_projectionTransform;
    double m_projectionRatio = 0.0;
    QString m_projectionBackground;
    // The composition under way: its area, the next sublayer to draw (-1:
    // none under way), and what was dirtied meanwhile (composed again after).
    QRegion m_composing;
    qsizetype m_composeNext = -1;
    QRegion m_dirtyWhileComposing;
    bool m_continuationPosted = false;
    qint64 m_lastProgressShown = 0;
    double m_zoom = 1.0;
    QRectF m_bounds;
    bool m_showBorders = true;
    bool m_showEffects = true;
    QImage m_previewBackImage;
    QSizeF m_previewDocSize;
    bool m_fastZoomDragging = false;
    double m_composeScale = 1.0;
    qint32 m_mode = 0;
    qint32 m_ptOperation = 0;
    QPointer<GX3Layer> m_ptOperationLayer;
    bool m_painting = false;
    bool m_overlayRefreshPending = false;
    // Set while the overlay is redrawn off the paint pass: its own dirtying
    // is replaced by the changed pixels.
    bool m_quietOverlay = false;
    QRegion m_pendingDirty;
    QRegion m_lastPainted;

    std::unique_ptr<CALayer> m_serviceLayer;
    CALayer* m_glassLayer = nullptr;
    CALayer* m_maskLayer = nullptr;
    CALayer* m_overlayLayer = nullptr;
    CARenderer m_serviceRenderer;
    bool m_isSharpViewGlassOverlay = false;
    QVariantMap m_dragInfo;
    QList<QPointF> m_snapGuidelinesXAxisArray;
    QList<QPointF> m_snapGuidelinesYAxisArray;
    QPointer<GX3Layer> m_placeholderLayer;
    std::optional<QPainterPath> m_cachedPlaceholderBezierPath;
    std::shared_ptr<GXDot_pt> m_operationDot;
    // The pen tool's overlay as its picture shows it now; none while the
    // picture holds something else.
    std::shared_ptr<struct GXViewPenOverlayScene> m_penOverlayScene;
    QList<std::shared_ptr<GXDot_pt>> m_ptSelectedDots;
    QList<qsizetype> m_ptSelectedPaths;
    std::shared_ptr<struct GXViewPenGesture> m_penGesture;
    // The press context and working values of the gesture in progress.
    std::shared_ptr<struct GXViewDragState> m_drag;
    bool m_isMouseDragging = false;
    bool m_panHandMode = false;
    bool m_splitMode = false;
    bool m_splitTracking = false;
    // Copy and Cut.
    QPointer<GXCanvasPasteboardData> m_pasteboardData;
    QSizeF m_cachedDocumentSize;
    std::function<bool(const GX3Document*)> m_liveLinkQuery;
    std::function<void(QMenu*)> m_contextMenuHook;
};
