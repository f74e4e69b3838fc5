#pragma once

#include "Sources/Canvas/GXLayersController.h"
#include "Sources/Window/GXCommandTarget.h"

#include <QMainWindow>
#include <QPointer>

class GX3Document;
class GXSharpScrollView;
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
    GX3Document* document() const { return m_document; }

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
    // Window frame: Minimize and Zoom follow the window's flags.
    bool validateFrameCommand(const QByteArray& action, GXCommandState& state) const;
    bool performFrameCommand(const QByteArray& action);
    void showEvent(QShowEvent* event) override;

    QWidget* m_canvasArea = nullptr;

private:
    // Combining, splitting into letters, enabling transformations and
    // converting to a shape, on the canvas's selection.
    void performLayerCommand(const QByteArray& action, QObject* sender);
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
