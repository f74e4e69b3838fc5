/*
 * Decides, command by command, whether a menu item is enabled, how it is titled and whether it is
 * checked. validate first looks the command up in a fixed set of names and then runs one chain of
 * branches, each writing just the parts of the state its rule governs. The selection is gathered
 * inside the branches that need it. The clipboard's style kind comes from one shared cache that a
 * clipboard change invalidates, while other formats are merely tested for presence. A new rule
 * needs both a name in the set and a branch in the chain.
 */
#include "Sources/Window/Document/GXMenuValidation.h"

#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Layer/GX3LayerGrouping.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTabWidget>

#include <algorithm>

namespace {

// The phrases are looked up in the "GXWindowController" context; without a translation there the
// English phrase itself is returned.
QString translatedMenuPhrase(const char* phrase)
{
    return QCoreApplication::translate("GXWindowController", phrase);
}

// What the clipboard's style data says, remembered until the clipboard
// changes: a menu opening must not parse a layer archive each time.
class ClipboardStyleCache : public QObject
{
public:
    // Made at the first question and owned by the application object, so it can be used only while
    // that object lives.
    static ClipboardStyleCache& shared()
    {
        static ClipboardStyleCache* cache = [] {
            auto* made = new ClipboardStyleCache(QCoreApplication::instance());
            // A change merely clears the flag; the data is read at the next question, so several
            // changes between two menus cost one read. The cache is the connection's context, so
            // the connection ends with it.
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                QObject::connect(clipboard, &QClipboard::dataChanged, made, [made] { made->m_valid = false; });
            return made;
        }();
        return *cache;
    }

    // A result of None is remembered too, so a clipboard without style data is also looked at once
    // per change.
    GXMenuValidation::StyleKind kind()
    {
        if (!m_valid) {
            m_kind = read();
            m_valid = true;
        }
        return m_kind;
    }

    int readCount() const { return m_readCount; }

private:
    explicit ClipboardStyleCache(QObject* parent) : QObject(parent) {}

    // Whatever fails a test here counts as None. Only the first archive decides the kind, even
    // when the list holds several.
    GXMenuValidation::StyleKind read()
    {
        // Counted before the tests, so reads that find no style are included.
        ++m_readCount;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QString& type = GXPasteboardTypes::GlyphexLayerStylePBoardType;
        if (!data || !data->hasFormat(type))
            return GXMenuValidation::StyleKind::None;
        const std::optional<QVariant> root = GXView::pastePropertyList(*data, {type});
        if (!root || root->typeId() != QMetaType::QVariantList)
            return GXMenuValidation::StyleKind::None;
        const QVariantList archives = root->toList();
        // The empty test has to come first, since first() needs an element. A list longer than
        // kMaxPasteItems is refused as a whole, not cut short; one of exactly that length passes.
        if (archives.isEmpty() || archives.size() > GXView::kMaxPasteItems
            || archives.first().typeId() != QMetaType::QVariantMap)
            return GXMenuValidation::StyleKind::None;
        // An archive without this key gives an invalid value, which reads as false, so it counts
        // as a 2D style.
        const QVariant is3D = archives.first().toMap().value(GX3Layer::key_is3D);
        return is3D.toBool() ? GXMenuValidation::StyleKind::Style3D : GXMenuValidation::StyleKind::Style2D;
    }

    // Starts false so that the first question reads the clipboard even if it has not changed since
    // the start.
    bool m_valid = false;
    GXMenuValidation::StyleKind m_kind = GXMenuValidation::StyleKind::None;
    int m_readCount = 0;
};

// The gate of validate: a branch whose command is not in this set is never reached, and a name in
// the set without a branch would report a rule while leaving the state as it came.
const QSet<QByteArray>& ruledActions()
{
    static const QSet<QByteArray> actions{
        "delete:",           "removeLayerFromMenu:", "duplicateLayerFromPopUpMenu:", "selectNextLayer:",
        "selectPreviousLayer:", "duplicate:",        "sendToBack:",                 "bringToFront:",
        "editSelectedLayer:", "showBorders:",        "convertLayer2D3D:",           "enableTransformations:",
        "convertToShape:",   "combineLayersAction:", "switchContentPanel:",         "toggleInspectorPanel:",
        "toggleInspectorHUDPanel:", "toggleContentPanel:", "splitIntoLetters:",     "moveToCenter:",
        "fitToDoc:",         "stretchToDoc:",        GXInspectorSections::menuAction, "applyStyle:",
        "copyStyle:",        "groupSelection:",      "ungroupSelection:",           "groupUngroupSelection:",
        "addGroupSelection:", "setLayerTag:",        "pasteTextureParamInfo:",      "copyEffect:",
        "duplicateEffect:",  "deleteEffect:",        "pasteEffect:",
    };
    return actions;
}

} // namespace

bool GXMenuValidation::hasRule(const QByteArray& action)
{
    return ruledActions().contains(action);
}

GXMenuValidation::StyleKind GXMenuValidation::clipboardStyleKind()
{
    return ClipboardStyleCache::shared().kind();
}

// Asking for the count may create the cache but does not read the clipboard.
int GXMenuValidation::clipboardStyleReadCount()
{
    return ClipboardStyleCache::shared().readCount();
}

// Not cached, as it merely asks whether the format is present and parses nothing. Without a
// clipboard or data the answer is no.
bool GXMenuValidation::clipboardHasFormat(const QString& type)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasFormat(type);
}

// The row is checked against the table as it is now, so a clicked row of 4 in a table that has 3
// rows gives -1.
int GXMenuValidation::effectTableClickedRow() const
{
    const GXStyleController* style = m_window.styleController();
    const GXEffectTableView* table = style ? style->effectsDistortionTableView() : nullptr;
    if (!table)
        return -1;
    const QVariant clicked = table->property(clickedRowProperty);
    // A property that is set wins even when it names no row: a value of -1 gives -1 and does not
    // fall back to the current row.
    const int row = clicked.isValid() ? clicked.toInt() : table->currentRow();
    return row >= 0 && row < table->rowCount() ? row : -1;
}

// False means that there is no rule and the state is untouched. After true, parts that the rule
// does not set still hold what the caller put in: "toggleInspectorPanel:" writes the title and
// leaves the enabling alone.
bool GXMenuValidation::validate(const QByteArray& action, GXCommandState& state, const QObject* sender) const
{
    if (!hasRule(action))
        return false;
    GXView* view = m_window.editView();
    GX3Document* document = m_window.document();
    // A count above zero implies that both the view and the document exist. The rules below rely
    // on this when they use them without a test of their own.
    const qsizetype count = view && document ? view->selectedLayersCount() : 0;
    // The selection's layers are gathered only by the rules that read them.
    const auto layers = [&] { return count > 0 ? view->selectedLayers() : QList<GX3Layer*>(); };
    // May be null, so the rules that use it test the layer before anything else.
    const auto first = [&]() -> GX3Layer* { return count > 0 ? view->selectedLayer() : nullptr; };
    const auto grouped = [&] { return count > 0 && GX3LayerGrouping::hasGroups(*document, view->selectedLayerIndexes()); };

    if (action == "delete:" || action == "removeLayerFromMenu:" || action == "duplicateLayerFromPopUpMenu:"
        || action == "selectNextLayer:" || action == "selectPreviousLayer:" || action == "duplicate:"
        || action == "sendToBack:" || action == "bringToFront:" || action == "setLayerTag:") {
        state.enabled = count > 0;
    } else if (action == "editSelectedLayer:") {
        state.enabled = count > 0 && view->ptOperation() == 0;
    } else if (action == "showBorders:") {
        // The title names what the command will do next, not the present state; without a view it
        // reads "Show Object Handles".
        const bool shown = view && view->isShowBorders();
        state.title = shown ? translatedMenuPhrase("Hide Object Handles") : translatedMenuPhrase("Show Object Handles");
    } else if (action == "convertLayer2D3D:") {
        const GX3Layer* layer = first();
        const bool is3D = layer && layer->is3D();
        state.title = is3D ? translatedMenuPhrase("Convert 2D") : translatedMenuPhrase("Convert 3D");
        const GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
        // A 3D layer can always be converted back. A 2D layer is refused only when its provider is
        // an image provider; having no provider at all is no obstacle.
        state.enabled = layer && (is3D || !provider || !provider->isImageProvider());
    } else if (action == "enableTransformations:") {
        const GX3Layer* layer = first();
        const GX3DataSource* source = layer ? layer->dataSource() : nullptr;
        const QList<GX3Layer*> selected = layers();
        // Two different questions: the first layer's source must not allow transformations yet,
        // and at least one selected layer, not necessarily the first, must be 2D.
        state.enabled = source && !source->allowTranformation()
                        && std::any_of(selected.begin(), selected.end(), [](const GX3Layer* l) { return !l->is3D(); });
    } else if (action == "convertToShape:") {
        const GX3Layer* layer = first();
        state.enabled = layer && layer->dataSource() && layer->dataSource()->isTextSource() && !layer->is3D();
    } else if (action == "combineLayersAction:") {
        const QList<GX3Layer*> selected = layers();
        // 3D layers in the selection do not count and do not disturb: two 2D layers and one 3D
        // layer enable the item, one 2D layer and two 3D layers do not.
        state.enabled = std::count_if(selected.begin(), selected.end(), [](const GX3Layer* l) { return !l->is3D(); }) >= 2;
    } else if (action == "switchContentPanel:") {
        const QTabWidget* tabs = m_window.contentTabView();
        // With the panel hidden no page is checked, although the tab widget still has a current
        // index.
        const bool on = m_window.isLeftPanelVisible() && tabs && GXCommandsRouter::tagOf(sender) == tabs->currentIndex();
        state.checked = on ? GXCommandState::On : GXCommandState::Off;
    } else if (action == "toggleInspectorPanel:") {
        state.title = m_window.isInspectorVisible() ? translatedMenuPhrase("Hide") : translatedMenuPhrase("Show");
    } else if (action == "toggleInspectorHUDPanel:") {
        state.title = m_window.inspectorFloatPanelMode() ? translatedMenuPhrase("Dock") : translatedMenuPhrase("Float Panel");
    } else if (action == "toggleContentPanel:") {
        state.title = m_window.isLeftPanelVisible() ? translatedMenuPhrase("Hide") : translatedMenuPhrase("Show");
    } else if (action == "splitIntoLetters:") {
        const GX3Layer* layer = first();
        state.enabled = layer && GX3LayerConversion::canBeSplittedIntoLetters(*layer);
    } else if (action == "moveToCenter:" || action == "fitToDoc:") {
        const QList<GX3Layer*> selected = layers();
        // One unlocked layer is enough. With no selection the list is empty and any_of is false,
        // so the item needs no separate count test.
        state.enabled = std::any_of(selected.begin(), selected.end(), [](const GX3Layer* l) { return !l->isLocked(); });
    } else if (action == "stretchToDoc:") {
        const QList<GX3Layer*> selected = layers();
        // The same layer must meet both conditions: a locked 2D layer together with an unlocked 3D
        // layer leaves the item disabled.
        state.enabled = std::any_of(selected.begin(), selected.end(),
                                    [](const GX3Layer* l) { return !l->isLocked() && !l->is3D(); });
    } else if (action == GXInspectorSections::menuAction) {
        // The title and availability of a section item depend on the section list, so the question
        // goes there with the item's tag; without a list the item is disabled.
        if (const GXInspectorSections* sections = m_window.inspectorSections())
            sections->validateInspectorMenuItem(GXCommandsRouter::tagOf(sender), state);
        else
            state.enabled = false;
    } else if (action == "applyStyle:") {
        const GX3Layer* layer = first();
        // The clipboard is asked only when a layer is selected. None also stands for a missing
        // layer, so the next line stops before it would use a null one.
        const StyleKind kind = layer ? clipboardStyleKind() : StyleKind::None;
        state.enabled = kind != StyleKind::None && (kind == StyleKind::Style3D) == layer->is3D();
    } else if (action == "copyStyle:") {
        state.enabled = count == 1;
    } else if (action == "groupSelection:") {
        // For a single layer both this and "ungroupSelection:" are disabled; from two layers on,
        // exactly one of them is enabled.
        state.enabled = count > 1 && !grouped();
    } else if (action == "ungroupSelection:") {
        state.enabled = count > 1 && grouped();
    } else if (action == "groupUngroupSelection:") {
        state.enabled = count > 1;
        // With fewer than two layers the item is disabled and reads "Group", without the groups
        // being looked up.
        state.title = count > 1 && grouped() ? translatedMenuPhrase("Ungroup") : translatedMenuPhrase("Group");
    } else if (action == "addGroupSelection:") {
        // Nothing selected makes no group.
        state.enabled = count > 0 && !grouped();
    } else if (action == "pasteTextureParamInfo:") {
        state.enabled = document && clipboardHasFormat(GXPasteboardTypes::TextureParamInfoType);
    } else if (action == "copyEffect:" || action == "duplicateEffect:" || action == "deleteEffect:") {
        // All three act on one effect, so they need a valid row in the effects table, whatever is
        // selected on the canvas.
        state.enabled = effectTableClickedRow() != -1;
    } else if (action == "pasteEffect:") {
        state.enabled = clipboardHasFormat(GXPasteboardTypes::DistortionEffectPBoardType);
    }
    return true;
}
