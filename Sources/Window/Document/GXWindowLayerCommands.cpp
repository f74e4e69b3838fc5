// The document window's commands that add layers, mirror them, group them,
// change their tag, convert them between 2D and 3D and show or hide the
// canvas's object handles. Each is one undo step of the document.
#include "Sources/Window/Document/GXWindowController.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerAdding.h"
#include "Sources/Core3/Layer/GX3LayerGrouping.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFileDialog>
#include <QLoggingCategory>

#include <optional>

// Validates and carries out the window's layer commands, which arrive as action-name strings: one
// method works out enabled states and titles, another sends the same names to the handlers below.
// Handlers that edit the document return early when there is none and make their edits inside a
// scoped undo bracket; layer validation and redrawing come after that bracket has closed. The two
// methods must agree on the names, because either returns false for a name it does not know.
// Adding a picture runs in two stages: the command opens a panel and returns, and the panel's
// finished handler does the adding.
Q_LOGGING_CATEGORY(lcLayerCommands, "glyphex.window.layers")

namespace {

constexpr const char* picturePanelName = "GXPicturePanel";

// Brackets one command into one undo step, named at its end when a name is
// given (looked up in the translations).
class CommandStep
{
public:
    // The group opens on construction, so the object's scope is the extent of the undo step. The
    // undo manager is used again on destruction and has to outlive the step.
    CommandStep(GX3Document& document, const char* name = nullptr) : m_undo(document.undoManager()), m_name(name)
    {
        m_undo->beginUndoGrouping();
    }
    // Runs on every way out of the scope, early returns included, so the group cannot stay open.
    // The name is set while the group is still open.
    ~CommandStep()
    {
        if (m_name)
            m_undo->setActionName(StringAdditions::localizedString(QString::fromLatin1(m_name)));
        m_undo->endUndoGrouping();
    }
    // A copy would end the same group a second time when destroyed.
    CommandStep(const CommandStep&) = delete;
    CommandStep& operator=(const CommandStep&) = delete;

private:
    GXUndoManager* m_undo;
    // Only the pointer is kept, so the text must live until the destructor runs, as a literal or
    // static constant does. Null leaves the step unnamed.
    const char* m_name;
};

// A toggle's new state: a button's or a menu item's check mark, else its
// "state" property.
bool stateOf(const QObject* sender)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(sender))
        return button->isChecked();
    if (const auto* item = qobject_cast<const QAction*>(sender))
        return item->isChecked();
    // A null sender or one without the property counts as off; any non-zero number, -1 included,
    // counts as on.
    return sender && sender->property("state").toInt() != 0;
}

// The cursor under the pointer follows the layers that changed under it.
void invalidateCursorRects(GXView& view)
{
    // The pointer's global position becomes a widget point first, then a document point, which is
    // what the view expects here.
    view.resetCursorRects(view.documentPointForWidgetPoint(view.mapFromGlobal(QCursor::pos())));
}

// Builds the panel's filter from the supported types. Types that differ only in case collapse into
// one pattern: "PNG" and "png" both give "*.png", which is listed once.
QString pictureNameFilter()
{
    QStringList patterns;
    for (const QString& type : ImageAdditions::imageFileTypesEx()) {
        const QString pattern = QStringLiteral("*.") + type.toLower();
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    }
    return QCoreApplication::translate("GXWindowController", "Pictures (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

// The return value says whether the action is one of these commands, not whether it can run; that
// goes into state.enabled. For an unknown name the state is left untouched, so another validator
// can take it.
bool GXWindowController::validateWindowLayerCommand(const QByteArray& action, GXCommandState& state)
{
    GX3Document* doc = document();
    const IndexSet selection = editView()->selectedLayerIndexes();
    const qsizetype count = qsizetype(selection.size());
    if (action == "add2DLayer" || action == "add3DLayer" || action == "addBackgroundLayer"
        || action == "addLayerWithImage:") {
        state.enabled = doc != nullptr;
        return true;
    }
    if (action == "addCustomShapeLayer") {
        state.enabled = doc != nullptr;
        return true;
    }
    if (action == "flipButton:") {
        state.enabled = doc && count > 0;
        return true;
    }
    if (action == "groupSelection:" || action == "ungroupSelection:" || action == "groupUngroupSelection:"
        || action == "addGroupSelection:") {
        // With three layers selected and a group among them, Group is disabled, Ungroup enabled
        // and the combined command reads "Ungroup". With the same three ungrouped, all of that
        // turns round.
        const bool grouped = doc && GX3LayerGrouping::hasGroups(*doc, selection);
        if (action == "groupSelection:")
            state.enabled = count > 1 && !grouped;
        else if (action == "ungroupSelection:")
            state.enabled = count > 1 && grouped;
        else if (action == "addGroupSelection:")
            state.enabled = count > 0 && !grouped;
        else {
            state.enabled = count > 1;
            // The title needs both conditions: a single grouped layer still reads "Group", and the
            // command is disabled then.
            state.title = count > 1 && grouped ? tr("Ungroup") : tr("Group");
        }
        return true;
    }
    if (action == "setLayerTag:") {
        state.enabled = count > 0;
        return true;
    }
    if (action == "convertLayer2D3D:") {
        GX3Layer* layer = currentLayer();
        const bool is3D = layer && layer->is3D();
        state.title = is3D ? tr("Convert 2D") : tr("Convert 3D");
        const GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
        // A 3D layer can be converted whatever its provider. A 2D layer is refused only when it
        // has a provider and that one supplies an image. With no current layer the command is
        // disabled and reads "Convert 3D".
        state.enabled = layer && (is3D || !provider || !provider->isImageProvider());
        return true;
    }
    if (action == "showBorders:") {
        // The title names what the next use will do, so it is the opposite of the present state.
        state.title = editView()->isShowBorders() ? tr("Hide Object Handles") : tr("Show Object Handles");
        return true;
    }
    return false;
}

// True means the name was recognised, even if the handler then found nothing to do. The sender is
// passed on only where its tag or state matters.
bool GXWindowController::performWindowLayerCommand(const QByteArray& action, QObject* sender)
{
    if (action == "add2DLayer")
        add2DLayer();
    else if (action == "add3DLayer")
        add3DLayer();
    else if (action == "addBackgroundLayer")
        addBackgroundLayer();
    else if (action == "addCustomShapeLayer")
        addCustomShapeLayer(sender);
    else if (action == "addLayerWithImage:")
        addLayerWithImage();
    else if (action == "flipButton:")
        flipButton(sender);
    else if (action == "groupSelection:")
        groupSelection();
    else if (action == "ungroupSelection:")
        ungroupSelection();
    else if (action == "groupUngroupSelection:")
        groupUngroupSelection();
    else if (action == "addGroupSelection:")
        addGroupSelection();
    else if (action == "setLayerTag:")
        setLayerTag(GXCommandsRouter::tagOf(sender));
    else if (action == "convertLayer2D3D:")
        convertLayer2D3D();
    else if (action == "showBorders:")
        showBorders();
    else
        return false;
    return true;
}

// ---- Adding ------------------------------------------------------------------------

void GXWindowController::add2DLayer()
{
    GX3Document* doc = document();
    if (!doc)
        return;
    // Declared outside the block because it is needed after the undo step has closed: the block's
    // end closes the group before validation and selection run.
    qsizetype index = 0;
    {
        CommandStep step(*doc);
        index = GX3LayerAdding::addTextLayer(*doc, false);
    }
    doc->validateLayers();
    editView()->setCurrentLayerIndex(index);
}

void GXWindowController::add3DLayer()
{
    GX3Document* doc = document();
    if (!doc)
        return;
    qsizetype index = 0;
    {
        CommandStep step(*doc);
        index = GX3LayerAdding::addTextLayer(*doc, true);
    }
    // The new layer becomes current before the layers are validated, the other way round from
    // add2DLayer, and the controls are refreshed last.
    editView()->setCurrentLayerIndex(index);
    doc->validateLayers();
    updateControls();
}

void GXWindowController::addBackgroundLayer()
{
    GX3Document* doc = document();
    if (!doc)
        return;
    qsizetype index = 0;
    {
        CommandStep step(*doc);
        index = GX3LayerAdding::addBackgroundLayer(*doc);
    }
    editView()->setSelectedLayerIndexes(IndexSet());
    editView()->setCurrentLayerIndex(index);
    invalidateCursorRects(*editView());
}

void GXWindowController::addCustomShapeLayer(QObject* sender)
{
    // Nothing is added here. The view's pen tool takes over with the sender, so this command opens
    // no undo step itself.
    editView()->penToolCreate(sender);
}

// The object name marks the open panel: a direct child bearing it means one is showing, null means
// none. addLayerWithImage sets the name and clears it again when the panel finishes.
QFileDialog* GXWindowController::picturePanel() const
{
    return findChild<QFileDialog*>(QLatin1String(picturePanelName), Qt::FindDirectChildrenOnly);
}

namespace {

// The folder the last picture was added from, for the next picture panel
// (as the platform's panels remember theirs).
QString& lastPictureFolder()
{
    // Static, so every window in the process shares one folder. It starts empty and is not kept
    // after exit.
    static QString folder;
    return folder;
}

} // namespace

void GXWindowController::addLayerWithImage()
{
    // At most one picture panel per window; asking again while it is open does nothing.
    if (!document() || picturePanel())
        return;
    auto* panel = new QFileDialog(this, tr("Add Picture"));
    panel->setObjectName(QLatin1String(picturePanelName));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(pictureNameFilter());
    // Where the last picture came from, else the user's pictures.
    const QString remembered = lastPictureFolder();
    // A remembered folder that has since been removed or renamed fails isDir(), and the pictures
    // folder is used instead.
    panel->setDirectory(!remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered
                                                                               : GXWorkspace::picturesFolder());
    // With the window as context object, the handler is not called once the window is gone.
    connect(panel, &QFileDialog::finished, this, [this, panel](int answer) {
        const QStringList files = panel->selectedFiles();
        // deleteLater() keeps the panel as a child until control returns to the event loop.
        // Without its name picturePanel() no longer finds it, so a new panel can open straight
        // away.
        panel->setObjectName(QString());
        panel->deleteLater();
        if (answer != QDialog::Accepted || files.isEmpty())
            return;
        // Remembered before the picture is added, so the folder is kept even if adding fails.
        lastPictureFolder() = QFileInfo(files.first()).absolutePath();
        addLayerWithImageAtPath(files.first());
    });
    // Returns at once; the choice arrives later through the finished handler.
    panel->open();
}

void GXWindowController::addLayerWithImageAtPath(const QString& path)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    // Lives outside the block so that the error can be read after the undo step has closed. The
    // initial failure is a placeholder that the call overwrites.
    Result<qsizetype> added = Result<qsizetype>::failure(QString());
    {
        CommandStep step(*doc);
        added = GX3LayerAdding::addPictureLayer(*doc, path);
    }
    if (!added)
        qCWarning(lcLayerCommands).noquote() << "Add picture:" << added.error() << "- nothing added";
}

// ---- Mirroring ---------------------------------------------------------------------

void GXWindowController::flipButton(QObject* sender)
{
    GX3Document* doc = document();
    if (!doc || editView()->selectedLayersCount() == 0)
        return;
    // Tag 0 selects flipX, any other tag flipY.
    const bool horizontal = GXCommandsRouter::tagOf(sender) == 0;
    GXLayersController* controller = selectedLayersController();
    // Stays open to the end of the method, so the flip flag, the bounds and the angles are undone
    // together. The early return for a single layer closes it too.
    CommandStep step(*doc);
    controller->setValueForKeyPath(stateOf(sender), horizontal ? QStringLiteral("flipX") : QStringLiteral("flipY"));
    const QList<GX3Layer*> layers = editView()->selectedLayers();
    if (layers.size() < 2)
        return;
    // Several layers also trade places about the centre of their common
    // bounds, and turn the other way.
    const QPointF centre = editView()->selectedLayersBounds().center();
    // All new bounds and angles are worked out before any is written, around a centre read
    // beforehand. Writing inside the loop would mix moved and unmoved layers. Both lists hold one
    // entry per layer, in the order of the selection.
    QVariantList bounds;
    QVariantList angles;
    for (const GX3Layer* layer : layers) {
        bounds.append(layer->boundsReflectedXAxis(horizontal, centre));
        angles.append(horizontal ? layer->angleFlippedX() : layer->angleFlippedY());
    }
    controller->setValuesForKeyPath(bounds, QStringLiteral("bounds"));
    controller->setValuesForKeyPath(angles, QStringLiteral("angle"));
}

// ---- Groups ------------------------------------------------------------------------

void GXWindowController::groupSelection()
{
    GX3Document* doc = document();
    const IndexSet selection = editView()->selectedLayerIndexes();
    if (!doc || selection.empty())
        return;
    {
        CommandStep step(*doc, GX3LayerGrouping::groupActionName);
        const IndexSet grouped = GX3LayerGrouping::groupLayers(*doc, selection);
        // The selection follows the indexes that grouping returns, not those passed in, and is set
        // while the undo step is still open.
        editView()->setSelectedLayerIndexes(grouped);
    }
    doc->validateLayers();
}

void GXWindowController::ungroupSelection()
{
    GX3Document* doc = document();
    if (!doc)
        return;
    // Stays empty when ungrouping names no layer to make current; the view's current layer is then
    // not set here.
    std::optional<qsizetype> current;
    {
        CommandStep step(*doc, GX3LayerGrouping::ungroupActionName);
        current = GX3LayerGrouping::ungroupLayers(*doc, editView()->selectedLayerIndexes());
    }
    if (current)
        editView()->setCurrentLayerIndex(*current);
    doc->validateLayers();
}

void GXWindowController::groupUngroupSelection()
{
    // Without a document this falls through to groupSelection(), which returns without doing
    // anything.
    if (document() && GX3LayerGrouping::hasGroups(*document(), editView()->selectedLayerIndexes()))
        ungroupSelection();
    else
        groupSelection();
}

void GXWindowController::addGroupSelection()
{
    GX3Document* doc = document();
    if (!doc)
        return;
    CommandStep step(*doc);
    GX3LayerGrouping::addGroup(*doc, editView()->selectedLayerIndexes());
}

// ---- Tags, kinds, handles ----------------------------------------------------------

void GXWindowController::setLayerTag(qint64 tag)
{
    GX3Document* doc = document();
    const QList<GX3Layer*> layers = editView()->selectedLayers();
    if (!doc || layers.isEmpty())
        return;
    // An undo step of its own marks the document changed and can be taken back.
    QList<QObject*> targets(layers.begin(), layers.end());
    CommandStep step(*doc, "Set Layer Tag");
    // One call writes the same tag to every selected layer.
    doc->setOneValueWithKeyForTargets(QVariant::fromValue(tag), QStringLiteral("tag"), targets);
}

void GXWindowController::convertLayer2D3D()
{
    GX3Document* doc = document();
    // A copy taken by value, since the controller's selection is emptied below and must be put
    // back afterwards.
    const IndexSet selection = editView()->selectedLayerIndexes();
    if (!doc || selection.empty())
        return;
    GXLayersController* controller = selectedLayersController();
    // No inspector may stay bound to a layer while it changes kind.
    controller->setSelectionIndexes(IndexSet());
    {
        CommandStep step(*doc);
        doc->convertLayers2D3D(selection);
    }
    // Putting the same indexes back relies on the conversion leaving each layer at its place in
    // the list.
    controller->setSelectionIndexes(selection);
    editView()->drawingLayersCheck();
    editView()->update();
    invalidateCursorRects(*editView());
}

void GXWindowController::showBorders()
{
    // Toggles a setting of the view, without an undo step. It works with no document open; only
    // the validation needs one.
    editView()->setShowBorders(!editView()->isShowBorders());
    if (document())
        document()->validateView();
}

QRectF GXWindowController::totalLayersBoundsWithGap(double gap) const
{
    return document() ? document()->totalLayersBoundsWithGap(gap) : QRectF();
}
