#pragma once

#include "Sources/Controls/GXComboViewItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class GX3Layer;
class GXComboView;
struct GXCommandState;
struct Notification;

// What the document window decides about its inspector accordion: which
// sections a layer gets and which are withheld, how each section is made,
// which one opens when the selection changes (remembered apart for 2D and
// 3D layers), and the operations that open a section by identifier, the
// Inspector menu's among them. The window controller owns it and forwards
// to it; it reaches the window's panes by their outlet names and the rest of
// the window through the hooks below.
class GXInspectorSections : public QObject
{
    Q_OBJECT

public:
    // One place of a layer's section list.
    struct Entry
    {
        QString identifier;
        bool disable = false;
        bool operator==(const Entry&) const = default;
    };

    // Provided by the window controller.
    struct Hooks
    {
        // The canvas's current layer and its first selected layer (either may be null).
        std::function<GX3Layer*()> currentLayer;
        std::function<GX3Layer*()> firstSelectedLayer;
        // Whether the docked inspector or the floating panel is on screen.
        std::function<bool()> isInspectorVisible;
        // Shows the inspector in whichever mode is on.
        std::function<void()> showInspector;
        // Whether the floating panel is on screen, and makes it show a section.
        std::function<bool()> isFloatingPanelVisible;
        std::function<void(const QString& identifier)> showSectionInFloatingPanel;
        // Selects the text inspector's text and gives it the keyboard focus.
        std::function<void()> focusTextInspector;
    };

    explicit GXInspectorSections(GXComboView* accordion, QObject* parent = nullptr);

    GXComboView* accordion() const { return m_accordion; }
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // The window's panes by outlet name ("textView", "fillView", "glowView",
    // "maskView", "miscView", "advancedMaterialSettingsView", "shadowsView",
    // "mask3DView", "geometryView"); a pane that is not there is null, and its
    // section is then never made.
    void setContentView(const QString& outlet, QWidget* view);
    QWidget* contentView(const QString& outlet) const;
    void setStyleController(QObject* controller) { m_styleController = controller; }
    void setMaterialUnitController(QObject* controller) { m_materialUnitController = controller; }
    void setLayersPanelController(QObject* controller) { m_layersPanelController = controller; }

    // The section list of a layer, withheld entries included; empty for none.
    static QList<Entry> availableComboViewIdentifiersForLayer(const GX3Layer* layer);
    // The identifiers of that list that are not withheld, in order.
    static QStringList inspectorComboViewIdentifiersForLayer(const GX3Layer* layer);
    // A new item for the section, or nothing (with a log line) for an unknown
    // identifier, a missing pane or an unmet condition.
    std::optional<GXComboViewItem> inspectorComboViewItemWithIdentifier(const QString& identifier) const;

    // The inspector's part of the window's refresh for the current layer:
    // rebuilds the accordion and opens the remembered section. Without a
    // current layer the accordion is left as it is.
    void updateSections();

    // The handler of the accordion's "GXComboViewItemSelectionDidChange".
    void inspectorComboViewDidChangeSelection(const Notification& notification);
    void setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key);
    // The remembered section for "2D" or "3D"; empty when none.
    QString instantLayerInspectorViewIdentifier(const QString& key) const { return m_memory.value(key); }

    void showInspectorViewWithIdentifier(const QString& identifier);
    void switchInspectorViewWithIdentifier(const QString& identifier);

    // The Inspector menu: its items carry the action
    // "inspectorComboViewIndexMenuItem:" and, as tag, a place in the layer's
    // section list. Validation sets the title, check and enabling.
    static constexpr const char* menuAction = "inspectorComboViewIndexMenuItem:";
    void validateInspectorMenuItem(qint64 tag, GXCommandState& state) const;
    void inspectorComboViewIndexMenuItem(qint64 tag);

private:
    QString kindKey() const;
    // Whether the accordion still shows exactly these sections, as built
    // from them by the last rebuild.
    bool accordionHolds(const std::vector<GXComboViewItem>& items) const;

    QPointer<GXComboView> m_accordion;
    Hooks m_hooks;
    QHash<QString, QPointer<QWidget>> m_contentViews;
    QPointer<QObject> m_styleController;
    QPointer<QObject> m_materialUnitController;
    QPointer<QObject> m_layersPanelController;
    // The section to open next, under "2D" and "3D"; lives with the window.
    QHash<QString, QString> m_memory;
    // The items of the last rebuild, in the accordion's order.
    std::vector<GXComboViewItem> m_builtItems;
};
