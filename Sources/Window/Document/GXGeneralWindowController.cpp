/*
 * Builds the canvas, its scroll view, the selection controller and the zoom slider of a document
 * window, and answers the editing commands sent to that window. A document arrives through
 * attachDocument() and is shared by the canvas and the selection controller; until then the
 * commands that need one are disabled. Each command is handled in two steps: validateCommand()
 * claims it and sets its state, then performCommand() hands it to the frame, undo, canvas, zoom or
 * layer code. Undo, redo and the layer commands change the document model first and refresh the
 * canvas afterwards.
 */
#include "Sources/Window/Document/GXGeneralWindowController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3LayerCombining.h"
#include "Sources/Core3/Layer/GX3LayerSplitting.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>

#include <cmath>

GX3Document* GXGeneralWindowController::document() const
{
    // The member is a QPointer, so this turns null by itself once the document is destroyed.
    return m_document;
}

GXGeneralWindowController::GXGeneralWindowController(QWidget* parent)
    : QMainWindow(parent)
    , m_selectedLayersController(new GXLayersController(this))
{
    m_editScrollView = new GXSharpScrollView(this);
    m_editScrollView->setFrameShape(QFrame::NoFrame);
    m_editScrollView->setAlignment(Qt::AlignCenter);
    m_editView = new GXView;
    // The canvas keeps a way back to this window, which the destructor has to cut again.
    m_editView->setWindowController(this);
    m_editScrollView->setWidget(m_editView);
    m_selectedLayersController->setView(m_editView);
    connect(m_selectedLayersController, &GXLayersController::selectionChanged, m_editView,
            &GXView::updateServiceLayer);

    m_zoomSlider = new GXSlider(this);
    m_zoomSliderTickMarkImageView = new QLabel(this);
    // Comes last because it reads the canvas's scale, sets the slider's range and installs event
    // filters on the canvas and the viewport, so all of them must exist.
    setUpZoom();
}

GXGeneralWindowController::~GXGeneralWindowController()
{
    // The canvas is a child widget, deleted by the QWidget base destructor after this class's part
    // is gone; without this line it could still call into a half-destroyed window.
    m_editView->setWindowController(nullptr);
}

void GXGeneralWindowController::attachDocument(GX3Document* document)
{
    m_document = document;
    m_selectedLayersController->setDocument(document);
    m_editView->setDocument(document);
}

void GXGeneralWindowController::releaseSelection()
{
    // The selection is emptied while the controller still has its document, and only then is the
    // document taken away.
    m_selectedLayersController->setSelectionIndexes(IndexSet());
    m_selectedLayersController->setDocument(nullptr);
}

QString GXGeneralWindowController::windowTitleForDocumentDisplayName(const QString& displayName,
                                                                     const QSizeF& sizeInDots, qint64 units)
{
    const QString unitName = GXWorkspace::stringFromUnit(units);
    // These two units print whole numbers: 800.4 by 600.5 dots reads 800x601.
    if (units == 2 || units == 3) {
        // std::lround rounds halves away from zero.
        return QStringLiteral("%1 %2x%3 %4")
            .arg(displayName)
            .arg(std::lround(sizeInDots.width()))
            .arg(std::lround(sizeInDots.height()))
            .arg(unitName);
    }
    // The small addition lifts products that floating point leaves just under a rounding step:
    // 1.00499999 would print as 1.00, but with 0.0001 added it prints as 1.01.
    const double dot = GXWorkspace::convertDotToMeasurementUnits(units);
    return QStringLiteral("%1 %2x%3 %4")
        .arg(displayName)
        .arg(sizeInDots.width() * dot + 0.0001, 0, 'f', 2)
        .arg(sizeInDots.height() * dot + 0.0001, 0, 'f', 2)
        .arg(unitName);
}

QString GXGeneralWindowController::windowTitleForDocumentDisplayName(const QString& displayName) const
{
    // Without a document there is no size or unit to show, so the name stands alone.
    if (!m_document)
        return displayName;
    return windowTitleForDocumentDisplayName(displayName, m_document->size(), m_document->units());
}

// currentScale() is the inverse of the factor setCurrentScale() takes, hence the division: a scale
// of 0.5 is handed back as factor 2, which leaves the zoom unchanged.
void GXGeneralWindowController::centerView()
{
    // The canvas lays its bounds out around the document whenever its scale
    // is set; the same scale centres it again.
    m_editView->setCurrentScale(1.0 / m_editView->currentScale());
    m_editView->update();
}

void GXGeneralWindowController::reflectEffectiveAppearance()
{
    // Cleared before the picture is requested, so that it is made with the present text colour and
    // not taken from the cache.
    ImageAdditions::clearTemplateImagesCache();
    Image box = GXWorkspace::templateImageNamed(QStringLiteral("GX_box_T"), ColorAdditions::sharpAlternateTextColor(),
                                                QSizeF(), QStringLiteral("zoom"));
    const QImage picture = ImageAdditions::cgImage(box);
    m_zoomSliderTickMarkImageView->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void GXGeneralWindowController::windowDidLoad()
{
    m_editScrollView->setPureOverlayMode(true);
    // The prompt counts the showings of a user who has neither declined the
    // newsletter nor given an address; the address itself is only tested for
    // emptiness, never kept or logged.
    UserDefaults& defaults = GXWorkspace::userDefaults();
    qint64 count = defaults.integerForKey(GXDesignGalleryToSubscribeRequestPromptDialogShowCount);
    if (!defaults.boolForKey(SubscribeFormNoDisturb) && defaults.stringForKey(GXNewsDialogRequestUserEmail).isEmpty())
        ++count;
    defaults.setInteger(count, GXDesignGalleryToSubscribeRequestPromptDialogShowCount);
}

// The return value tells whether this window answers for the command, not whether it may run: true
// with a disabled state ends the router's search here, while false lets it ask the next target.
bool GXGeneralWindowController::validateCommand(const QByteArray& action, GXCommandState& state)
{
    if (validateZoomCommand(action, state) || validateFrameCommand(action, state))
        return true;
    // Null without a document; undo and redo are then still claimed, but disabled.
    GXUndoManager* manager = m_document ? m_document->undoManager() : nullptr;
    if (action == "undo:" || action == "redo:") {
        const bool undo = action == "undo:";
        state.enabled = manager && (undo ? manager->canUndo() : manager->canRedo());
        // The item names the step it takes back or does again.
        state.title = GXCommandsRouter::undoItemTitle(manager, undo);
        return true;
    }
    // The canvas's clipboard commands: Copy with nothing selected copies the
    // whole document, Cut needs a selection.
    if (action == "copy:") {
        state.enabled = m_document != nullptr;
        return true;
    }
    if (action == "cut:") {
        state.enabled = m_document && m_editView->selectedLayersCount() > 0;
        return true;
    }
    // The layer commands of the model core on the canvas's selection.
    if (action == "combineLayersAction:") {
        // Combining needs at least two layers, so one selected layer leaves the item disabled.
        state.enabled = m_document && m_editView->selectedLayersCount() > 1;
        return true;
    }
    if (action == "splitIntoLetters:" || action == "enableTransformations:" || action == "convertToShape:") {
        state.enabled = m_document && m_editView->selectedLayersCount() > 0;
        return true;
    }
    if (action == "paste:") {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        // Any format on the clipboard enables Paste; whether the canvas can use it is not examined
        // here.
        state.enabled = m_document && clipboard && !clipboard->formats().isEmpty();
        return true;
    }
    return false;
}

void GXGeneralWindowController::performCommand(const QByteArray& action, QObject* sender)
{
    Q_UNUSED(sender);
    // Frame commands are tried first because they need no document, unlike the zoom and layer
    // branches at the end of the chain.
    if (performFrameCommand(action))
        return;
    if (action == "undo:")
        undo();
    else if (action == "redo:")
        redo();
    else if (action == "copy:")
        m_editView->copy();
    else if (action == "cut:")
        m_editView->cut();
    else if (action == "paste:")
        m_editView->paste();
    else if (m_document && performZoomCommand(action, sender))
        return;
    else if (m_document)
        performLayerCommand(action, sender);
}

// Requires a document, which is dereferenced unchecked; performCommand() tests for it before
// calling.
void GXGeneralWindowController::performLayerCommand(const QByteArray& action, QObject* sender)
{
    // Taken once, before the model changes, so the operation works on the indexes selected when
    // the command began.
    const IndexSet selection = m_editView->selectedLayerIndexes();
    if (action == "combineLayersAction:") {
        // The item's tag picks the way of combining. A tag that maps to no operation leaves the
        // layers as they are.
        if (const auto operation = GX3LayerCombining::operationForTag(GXCommandsRouter::tagOf(sender)))
            GX3LayerCombining::combineLayers(*m_document, selection, *operation);
    } else if (action == "splitIntoLetters:") {
        GX3LayerSplitting::splitIntoLetters(*m_document, selection);
    } else if (action == "enableTransformations:" || action == "convertToShape:") {
        if (action == "enableTransformations:")
            GX3LayerSplitting::enableTransformations(*m_document, selection);
        else
            GX3LayerSplitting::convertToShape(*m_document, selection);
        // The layers' content changed kind: the inspector follows.
        NotificationCenter::defaultCenter().post(GXLayersController::GXSelectionDidChange, m_editView);
    } else {
        // An unknown command leaves early and skips the canvas refresh shared by the branches
        // above.
        return;
    }
    m_editView->drawingLayersCheck();
    m_editView->update();
}

// Tests canUndo() itself because it can be called directly, without a validation; with no document
// or nothing to undo it does nothing.
void GXGeneralWindowController::undo()
{
    GXUndoManager* manager = m_document ? m_document->undoManager() : nullptr;
    if (manager && manager->canUndo()) {
        manager->undo();
        // The step may have changed layers behind the canvas's back, so its drawing layers are
        // checked before the repaint is requested.
        m_editView->drawingLayersCheck();
        m_editView->update();
    }
}

// Mirrors undo() with the manager's redo side, including the canvas refresh only after a step
// really ran.
void GXGeneralWindowController::redo()
{
    GXUndoManager* manager = m_document ? m_document->undoManager() : nullptr;
    if (manager && manager->canRedo()) {
        manager->redo();
        m_editView->drawingLayersCheck();
        m_editView->update();
    }
}
