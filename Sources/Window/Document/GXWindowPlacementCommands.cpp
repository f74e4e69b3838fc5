// The document window's placement commands: centring the selection on the
// document along one axis, stretching the selected layers' visible extents
// over the document and fitting them into it with their proportions kept.
// Each selected layer is measured and placed on its own; a command is one
// undo step.
#include "Sources/Window/Document/GXWindowController.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPlacing.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"

#include <algorithm>

namespace {

using GX3LayerPlacing::Placement;

// Brackets one placement into one undo step, named at its end when anything
// changed.
class PlacementStep
{
public:
    // Opens the group at once; the name comes later through setName(), when the command knows
    // whether it changed anything.
    explicit PlacementStep(GX3Document& document) : m_undo(document.undoManager()) { m_undo->beginUndoGrouping(); }
    // A command that changed nothing leaves the name empty, and its group closes unnamed. The name
    // has to be set before the group ends.
    ~PlacementStep()
    {
        if (!m_name.isEmpty())
            m_undo->setActionName(m_name);
        m_undo->endUndoGrouping();
    }
    void setName(const QString& name) { m_name = name; }
    // A copy would close the same undo group twice.
    PlacementStep(const PlacementStep&) = delete;
    PlacementStep& operator=(const PlacementStep&) = delete;

private:
    GXUndoManager* m_undo;
    QString m_name;
};

// A placement's step carries the name the selection's bindings give a size
// change, the last value it writes.
QString placementActionName()
{
    return GXLayersController::undoActionNameForKeyPath(QStringLiteral("size"));
}

} // namespace

bool GXWindowController::validateWindowPlacementCommand(const QByteArray& action, GXCommandState& state)
{
    if (action == "moveToCenter:" || action == "fitToDoc:") {
        state.enabled = document() && !editView()->selectedUnlockedLayers().isEmpty();
        return true;
    }
    if (action == "stretchToDoc:") {
        const QList<GX3Layer*> unlocked = editView()->selectedUnlockedLayers();
        // One unlocked 2D layer is enough: a 2D and a 3D layer together enable the command, 3D
        // layers alone do not. An empty list gives false.
        state.enabled =
            document() && std::any_of(unlocked.begin(), unlocked.end(), [](GX3Layer* l) { return !l->is3D(); });
        return true;
    }
    return false;
}

// Returns true for a recognised name, even when the handler finds no document or no layers to
// place.
bool GXWindowController::performWindowPlacementCommand(const QByteArray& action, QObject* sender)
{
    if (action == "moveToCenter:")
        moveToCenter(sender);
    else if (action == "stretchToDoc:")
        stretchToDoc();
    else if (action == "fitToDoc:")
        fitToDoc();
    else
        return false;
    return true;
}

void GXWindowController::moveToCenter(QObject* sender)
{
    GX3Document* doc = document();
    const QList<GX3Layer*> layers = editView()->selectedLayers();
    if (!doc || layers.isEmpty())
        return;
    // Worked out once from the common bounds, so all layers shift by the same amount and keep
    // their arrangement. With an offset of 50 along x, origins at 10 and 200 become 60 and 250,
    // still 190 apart. Tag 0 on the sender chooses the axis.
    const QPointF offset = GX3LayerPlacing::centeringOffset(editView()->selectedLayersBounds(), doc->size(),
                                                            GXCommandsRouter::tagOf(sender) == 0);
    {
        PlacementStep step(*doc);
        for (GX3Layer* layer : layers)
            doc->setValueWithKeyPathForLayer(QVariant::fromValue(layer->originPoint() + offset),
                                             QStringLiteral("originPoint"), layer);
        // Named without a check for change, unlike the stretching and fitting commands.
        step.setName(StringAdditions::localizedString(QString::fromLatin1(GX3LayerPlacing::moveToCenterActionName)));
    }
    editView()->updateServiceLayer();
}

void GXWindowController::stretchToDoc()
{
    // The document's rectangle starts at the origin and has the document's size.
    if (document())
        stretchToRect(QRectF(QPointF(0, 0), document()->size()));
}

void GXWindowController::stretchToRect(const QRectF& rect)
{
    GX3Document* doc = document();
    const QList<GX3Layer*> layers = editView()->selectedUnlockedLayers();
    if (!doc || layers.isEmpty())
        return;
    // Half the view's current scale: 1.0 at scale 2, 0.25 at scale 0.5.
    const double tolerance = editView()->currentScale() * 0.5;
    {
        PlacementStep step(*doc);
        // Collected with |=, which evaluates its right side each time, so later layers are still
        // placed after one has changed. A short-circuiting || would skip them.
        bool changed = false;
        for (GX3Layer* layer : layers)
            changed |= GX3LayerPlacing::placeLayerInRect(*doc, *layer, rect, Placement::Stretch, tolerance);
        if (changed)
            step.setName(placementActionName());
    }
    editView()->updateServiceLayer();
}

void GXWindowController::fitToDoc()
{
    GX3Document* doc = document();
    const QList<GX3Layer*> layers = editView()->selectedUnlockedLayers();
    if (!doc || layers.isEmpty())
        return;
    const double tolerance = editView()->currentScale() * 0.5;
    {
        PlacementStep step(*doc);
        // One flag for all layers: a single changed layer is enough to name the whole step.
        bool changed = false;
        // Each layer into the document by its own extent.
        for (GX3Layer* layer : layers) {
            const QRectF rect = GX3LayerPlacing::fittingRectForExtent(layer->extentBoundForFittingToDoc(), doc->size());
            changed |= GX3LayerPlacing::placeLayerInRect(*doc, *layer, rect, Placement::Fit, tolerance);
        }
        if (changed)
            step.setName(placementActionName());
    }
    editView()->updateServiceLayer();
}

// Works on the layer it is given, without consulting the selection or the lock. The target
// rectangle comes from the layer's own extent; fitLayerToRect opens the undo step.
void GXWindowController::fitToDocLayer(GX3Layer* layer)
{
    GX3Document* doc = document();
    if (!doc || !layer)
        return;
    fitLayerToRect(layer, GX3LayerPlacing::fittingRectForExtent(layer->extentBoundForFittingToDoc(), doc->size()));
}

// Takes the current layer, not the whole selection. With no current layer, or a 3D one, nothing
// happens.
void GXWindowController::fitToRect(const QRectF& rect)
{
    if (GX3Layer* layer = editView()->currentLayer(); layer && !layer->is3D())
        fitLayerToRect(layer, rect);
}

// The shared end of fitToDocLayer and fitToRect. Each call is an undo step of its own, so calling
// it in a loop would give one step per layer; fitToDoc places its layers itself inside a single
// step.
void GXWindowController::fitLayerToRect(GX3Layer* layer, const QRectF& rect)
{
    GX3Document* doc = document();
    if (!doc || !layer)
        return;
    {
        PlacementStep step(*doc);
        if (GX3LayerPlacing::placeLayerInRect(*doc, *layer, rect, Placement::Fit, editView()->currentScale() * 0.5))
            step.setName(placementActionName());
    }
    // Runs after the block has closed the undo step, and also when the layer did not change.
    editView()->updateServiceLayer();
}
