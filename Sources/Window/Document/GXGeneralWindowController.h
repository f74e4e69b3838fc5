#pragma once

#include "Sources/Canvas/GXLayersController.h"
#include "Sources/Window/Document/GXCommandTarget.h"

#include <QMainWindow>
#include <QPointer>

class GX3Document;
class GXSharpScrollView;
class QNativeGestureEvent;
class QWheelEvent;
class GXSlider;
class GXView;
class QLabel;

// What every editing command of a document window needs: the canvas
// (`editView`) in its scroll view, the zoom slider and the selected-layers
// controller that is the binding root of the inspectors. The full window
// (toolbar, panels, inspector) is GXWindowController.
class GXGeneralWindowController : public QMainWindow, public GXCanvasWindowController, public GXCommandTarget
{
    Q_OBJECT
    // The inspectors' bindings start here ("selectedLayersController.selection…").
    Q_PROPERTY(GXLayersController* selectedLayersController READ selectedLayersController CONSTANT)
public:
    // User-defaults keys read when the window is first shown.
    static inline const QString GXDesignGalleryToSubscribeRequestPromptDialogShowCount =
        QStringLiteral("GXDesignGalleryToSubscribeRequestPromptDialogShowCount");
    static inline const QString SubscribeFormNoDisturb = QStringLiteral("SubscribeFormNoDisturb");
    static inline const QString GXNewsDialogRequestUserEmail = QStringLiteral("GXNewsDialogRequestUserEmail");

    explicit GXGeneralWindowController(QWidget* parent = nullptr);
    ~GXGeneralWindowController() override;

    GXView* view() const { return m_editView; }
    GXView* editView() const { return m_editView; }
    GXSharpScrollView* editScrollView() const { return m_editScrollView; }
    GXSlider* zoomSlider() const { return m_zoomSlider; }
    QLabel* zoomSliderTickMarkImageView() const { return m_zoomSliderTickMarkImageView; }
    GX3Document* document() const;

    GXLayersController* selectedLayersController() override { return m_selectedLayersController; }

    // "Name 800x600 px": the display name, the document's size and the name
    // of its unit; pixels and points as whole numbers, other units with two
    // decimals.
    static QString windowTitleForDocumentDisplayName(const QString& displayName, const QSizeF& sizeInDots,
                                                     qint64 units);
    QString windowTitleForDocumentDisplayName(const QString& displayName) const;

    // The document in the visible area, never nearer than the margin to its
    // left and bottom edges.
    void centerView();
    // Colours and template pictures that follow the appearance.
    virtual void reflectEffectiveAppearance();

    bool validateCommand(const QByteArray& action, GXCommandState& state) override;
    void performCommand(const QByteArray& action, QObject* sender) override;

    // Edit > Undo and Redo on the document's undo manager.
    void undo();
    void redo();

    // ---- Zoom (GXGeneralWindowZoom.cpp) ------------------------------------------
    // The zoom factor is screen points per document unit (1 is actual size);
    // the canvas keeps it, the slider mirrors it. Above 1 the slider holds the
    // compressed position (2 + z) / 3, so magnifications take a third of the
    // track.
    static constexpr double minimumZoomValue = 0.1;
    static constexpr double maximumZoomValue = 7.5;
    static constexpr double zoomInFactor = 1.25;
    static constexpr double zoomOutFactor = 0.8;
    // Zoom In and Out stop before the document's longer side passes these
    // lengths on screen.
    static constexpr double maximumZoomedSide = 20000.0;
    static constexpr double minimumZoomedSide = 32.0;
    // Zoom to Fit fits the document as if it were this much larger.
    static constexpr double zoomToFitMargin = 1.1;

    static double sliderPositionForZoom(double zoom) { return zoom <= 1.0 ? zoom : (2.0 + zoom) / 3.0; }
    static double zoomForSliderPosition(double position) { return position <= 1.0 ? position : 3.0 * position - 2.0; }

    void zoomIn(QObject* sender = nullptr);
    void zoomOut(QObject* sender = nullptr);
    // Zooms to the sender's value: the zoom slider's position read as a
    // factor, another control's value or the "value" property; a sender
    // without a value changes nothing. Values within 5 % of 1 snap to 1.
    void zoom(QObject* sender);
    void zoom(double factor);
    void zoomToFit(QObject* sender = nullptr);
    void actualSize(QObject* sender = nullptr);
    // The largest zoom at which the document with its margin fits the
    // scroll view.
    double zoomToFitValue() const;
    // Ignores factors outside minimumZoomValue … maximumZoomValue.
    void zoomToValue(double factor);
    // Applies the factor, keeping the point in the middle of the visible
    // area where it is.
    void zoomToLimitedValue(double factor);
    void setZoomValue(double factor);
    double zoomValue() const;

    // Trackpad gestures: pinching zooms through the slider, a swipe steps the
    // selection. The canvas and its scroll view hand them over.
    void magnifyWithEvent(const QNativeGestureEvent* event);
    void beginGestureWithEvent(const QNativeGestureEvent* event);
    void endGestureWithEvent(const QNativeGestureEvent* event);
    void swipeWithEvent(const QNativeGestureEvent* event);
    // 0 idle, 2 magnifying.
    qint32 gestureState() const { return m_gestureState; }
    // The mouse's counterpart of the pinch: Ctrl with the wheel zooms by
    // zoomInFactor a notch (in or out with the wheel's direction) within
    // minimumZoomValue … maximumZoomValue, keeping the document point under
    // the pointer where it is. `receiver` is the widget the event came to
    // (the canvas or its scroll view's viewport); true when it zoomed.
    bool zoomWithWheel(const QWheelEvent* event, QWidget* receiver);
    // ---- Window frame (GXWindowFrame.cpp) ----------------------------------
    // The window keeps the native title bar (the edited mark is the title's)
    // and its top below the top of the available screen area; its zoom is a
    // toggle between that area and the frame it had before.

    // `frame` (the outer frame, title bar included) moved down, its height
    // kept, so that its top is not above the top of `available`.
    static QRect frameKeptBelowTop(const QRect& frame, const QRect& available);
    // Sets the outer frame, kept below the top of the screen's available
    // area; the zoom toggle goes through it as well.
    void setFrame(const QRect& frame);
    QRect frame() const { return frameGeometry(); }
    // The zoom toggle: to the available area of the window's screen and back
    // to the frame the window had before.
    void zoom();
    bool isZoomed() const { return m_zoomed; }
    QRect originalFrame() const { return m_originalFrame; }
    // A document window may be the main window (the one the menus' commands
    // go to); a floating panel (a tool window) never is.
    static bool canBecomeMainWindow(const QWidget* window);

protected:
    // Gives the canvas and the selection their document; null empties both.
    void attachDocument(GX3Document* document);
    // The base steps of the first showing: overlay scrollers and the
    // subscribe-prompt counter.
    virtual void windowDidLoad();
    // Ends the selection when the window goes.
    void releaseSelection();
    // Hands the canvas's trackpad gestures to the zoom.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Window frame: Minimize and Zoom follow the window's flags.
    bool validateFrameCommand(const QByteArray& action, GXCommandState& state) const;
    bool performFrameCommand(const QByteArray& action);
    void showEvent(QShowEvent* event) override;

    QWidget* m_canvasArea = nullptr;

private:
    // Combining, splitting into letters, enabling transformations and
    // converting to a shape, on the canvas's selection.
    void performLayerCommand(const QByteArray& action, QObject* sender);
    void setUpZoom();
    bool validateZoomCommand(const QByteArray& action, GXCommandState& state) const;
    bool performZoomCommand(const QByteArray& action, QObject* sender);
    // The factor `zoom:` goes to (snapped, at least the minimum); whether
    // the slider sent it.
    void zoomFromSender(double value, bool fromSlider);
    qint32 m_gestureState = 0;
    QPointer<GX3Document> m_document;
    GXLayersController* m_selectedLayersController = nullptr;
    GXView* m_editView = nullptr;
    GXSharpScrollView* m_editScrollView = nullptr;
    GXSlider* m_zoomSlider = nullptr;
    QLabel* m_zoomSliderTickMarkImageView = nullptr;
    // Window frame.
    QRect m_originalFrame;
    bool m_zoomed = false;
    bool m_frameShown = false;
};
