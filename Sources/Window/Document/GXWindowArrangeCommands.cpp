// The document window's commands on the layer list: stepping the selection to
// the next or previous visible layer, Select All, deleting (the Delete key
// minds the pen tool), duplicating with groups, editing the selected layer
// and moving the selection up and down the stacking order.
#include "Sources/Window/Document/GXWindowController.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerArranging.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"

#include <QShortcut>

namespace {

// Brackets one command into one undo step, named at its end when a name is
// given (looked up in the translations).
class ArrangeStep
{
public:
    ArrangeStep(GX3Document& document, const char* name = nullptr) : m_undo(document.undoManager()), m_name(name)
    {
        m_undo->beginUndoGrouping();
    }
    ~ArrangeStep()
    {
        if (m_name)
            m_undo->setActionName(StringAdditions::localizedString(QString::fromLatin1(m_name)));
        m_undo->endUndoGrouping();
    }
    ArrangeStep(const ArrangeStep&) = delete;
    ArrangeStep& operator=(const ArrangeStep&) = delete;

private:
    GXUndoManager* m_undo;
    const char* m_name;
};

// The menus' one-step items carry tag 1; every other tag goes all the way.
bool isOneStep(const QObject* sender)
{
    return GXCommandsRouter::tagOf(sender) == 1;
}

// Moves the selection up (`forward`) or down the stacking order by one step
// or all the way, as one named undo step, and keeps the moved layers
// selected.
void restackSelection(GXWindowController& window, QObject* sender, bool forward)
{
    GX3Document* doc = window.document();
    GXView* view = window.editView();
    const IndexSet selection = view->selectedLayerIndexes();
    if (!doc || selection.empty())
        return;
    const bool oneStep = isOneStep(sender);
    const char* name = forward ? (oneStep ? GX3LayerArranging::bringForwardActionName
                                          : GX3LayerArranging::bringToFrontActionName)
                               : (oneStep ? GX3LayerArranging::sendBackwardActionName
                                          : GX3LayerArranging::sendToBackActionName);
    IndexSet moved;
    {
        ArrangeStep step(*doc, name);
        moved = forward ? GX3LayerArranging::bringToFront(*doc, selection, oneStep)
                        : GX3LayerArranging::sendToBack(*doc, selection, oneStep);
    }
    view->setSelectedLayerIndexes(moved);
    view->drawingLayersCheck();
    view->update();
}

} // namespace

bool GXWindowController::validateWindowArrangeCommand(const QByteArray& action, GXCommandState& state)
{
    const bool selected = document() && editView()->selectedLayersCount() > 0;
    if (action == "delete:" || action == "deleteBackward:" || action == "removeLayerFromMenu:"
        || action == "duplicate:" || action == "duplicateLayerFromPopUpMenu:" || action == "selectNextLayer:"
        || action == "selectPreviousLayer:" || action == "bringToFront:" || action == "sendToBack:") {
        state.enabled = selected;
        return true;
    }
    if (action == "editSelectedLayer:") {
        state.enabled = selected && editView()->ptOperation() == 0;
        return true;
    }
    if (action == "selectAll:" || action == "copyDocument:") {
        state.enabled = document() != nullptr;
        return true;
    }
    return false;
}

bool GXWindowController::performWindowArrangeCommand(const QByteArray& action, QObject* sender)
{
    if (action == "selectNextLayer:")
        selectNextLayer(sender);
    else if (action == "selectPreviousLayer:")
        selectPreviousLayer(sender);
    else if (action == "selectAll:")
        selectAll();
    else if (action == "delete:" || action == "deleteBackward:")
        // The Delete key reaches the window as the Edit menu's Delete here.
        deleteBackward();
    else if (action == "removeLayerFromMenu:")
        deleteCurrentLayers();
    else if (action == "duplicate:" || action == "duplicateLayerFromPopUpMenu:")
        duplicateLayerAtIndexes(editView()->selectedLayerIndexes());
    else if (action == "editSelectedLayer:")
        editSelectedLayer();
    else if (action == "copyDocument:")
        editView()->copyDocument();
    else if (action == "bringToFront:")
        bringToFront(sender);
    else if (action == "sendToBack:")
        sendToBack(sender);
    else
        return false;
    return true;
}

// ---- Stepping and Select All -------------------------------------------------------

void GXWindowController::selectNextLayer(QObject* sender)
{
    Q_UNUSED(sender);
    selectLayerNextToCurrent(true);
}

void GXWindowController::selectPreviousLayer(QObject* sender)
{
    Q_UNUSED(sender);
    selectLayerNextToCurrent(false);
}

void GXWindowController::selectLayerNextToCurrent(bool next)
{
    if (!document())
        return;
    const std::optional<qsizetype> index =
        GX3LayerArranging::layerIndexNextToSelection(*document(), editView()->selectedLayerIndexes(), next);
    if (index)
        editView()->selectLayerAtIndex(*index);
}

void GXWindowController::selectAll()
{
    if (!document())
        return;
    IndexSet all;
    for (qsizetype i = 0; i < document()->layerCount(); ++i)
        all.insert(i);
    editView()->setSelectedLayerIndexes(all);
}

// ---- Deleting ----------------------------------------------------------------------

void GXWindowController::installArrangeKeys()
{
    auto* backspace = new QShortcut(QKeySequence(Qt::Key_Backspace), editView(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(backspace, &QShortcut::activated, this,
            [this, backspace] { GXCommandsRouter::shared()->performCommand("deleteBackward:", backspace, this); });
}

void GXWindowController::deleteBackward()
{
    GXView* view = editView();
    if (view->ptOperation() == 0) {
        deleteCurrentLayers();
        return;
    }
    const qsizetype dots = view->ptSelectedDots().size();
    if (dots == 0 && view->ptSelectedPaths().isEmpty()) {
        deleteCurrentLayers();
        return;
    }
    GX3Layer* layer = view->currentLayer() ? view->currentLayer() : view->ptOperationLayer();
    const qsizetype pathDots = layer ? GX3LayerPen::splineDots(*layer).size() : 0;
    // A path left with one point or none is no path: the layer goes.
    if (dots >= pathDots - 1) {
        deleteCurrentLayers();
        return;
    }
    view->removeSelectedPenSegment();
}

void GXWindowController::deleteCurrentLayers()
{
    GX3Document* doc = document();
    if (!doc || doc->layerCount() == 0 || editView()->selectedLayersCount() == 0)
        return;
    {
        ArrangeStep step(*doc, GX3LayerArranging::deleteActionName);
        GX3LayerArranging::deleteLayers(*doc, editView()->selectedLayerIndexes());
        editView()->setSelectedLayerIndexes(IndexSet());
    }
    editView()->drawingLayersCheck();
    editView()->update();
}

// ---- Duplicating and editing -------------------------------------------------------

void GXWindowController::duplicateLayerAtIndexes(const IndexSet& indexes)
{
    GX3Document* doc = document();
    if (!doc || indexes.empty())
        return;
    IndexSet copies;
    {
        // The copies and their groups are the document's own steps, unnamed.
        ArrangeStep step(*doc);
        copies = GX3LayerArranging::duplicateLayers(*doc, indexes);
    }
    if (!copies.empty())
        editView()->setSelectedLayerIndexes(copies);
    editView()->drawingLayersCheck();
    editView()->update();
}

void GXWindowController::editSelectedLayer()
{
    if (GX3Layer* layer = editView()->selectedLayer())
        editView()->editPickForLayer(layer);
}

// ---- Stacking order ----------------------------------------------------------------

void GXWindowController::bringToFront(QObject* sender)
{
    restackSelection(*this, sender, true);
}

void GXWindowController::sendToBack(QObject* sender)
{
    restackSelection(*this, sender, false);
}
