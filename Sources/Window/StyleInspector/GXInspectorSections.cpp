#include "Sources/Window/StyleInspector/GXInspectorSections.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXCommandTarget.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcInspector, "glyphex.window.inspector")

// One row of the section table: what the item of a section is made of.
struct SectionRow
{
    const char* identifier;
    const char* title;
    const char* outlet;
    bool checkButton;
    bool effectPreview;
    enum Target { None, Style, Material } target;
    const char* action;
    // Made only when the layers panel is there (the rows of 3D panes need
    // only their own pane).
    bool needsLayersPanel;
};

constexpr SectionRow kSections[] = {
    {"TEXT", "Text", "textView", false, false, SectionRow::None, nullptr, false},
    {"FILL", "Fill", "fillView", true, false, SectionRow::Style, "fillMode:", false},
    {"EFFECTS", "Effects", "glowView", false, false, SectionRow::Style, nullptr, false},
    {"MASK", "Mask", "maskView", true, false, SectionRow::Style, "toggleMask:", false},
    {"MISC", "Geometry", "miscView", false, false, SectionRow::None, nullptr, true},
    {"MATERIALS", "Material", "advancedMaterialSettingsView", false, true, SectionRow::Material, nullptr, false},
    {"EFFECTS-3D", "Effects", "shadowsView", false, false, SectionRow::Style, nullptr, false},
    {"MASK-3D", "Mask", "mask3DView", true, false, SectionRow::Material, "toggleMask3D:", false},
    {"GEOMETRY", "Geometry", "geometryView", false, false, SectionRow::None, nullptr, false},
};

const QString k2D = QStringLiteral("2D");
const QString k3D = QStringLiteral("3D");
const QString kText = QStringLiteral("TEXT");

bool isTextLayer(const GX3Layer& layer)
{
    const GX3DataSource* source = layer.dataSource();
    return source && source->sourceType() == GX3SourceTypeText;
}

// Asks a controller to refill a pop-up menu; a controller that has no such
// method (or no controller yet) is passed over.
void refill(QObject* controller, const char* method)
{
    if (!controller)
        return;
    const QMetaObject* meta = controller->metaObject();
    const int index = meta->indexOfMethod(QByteArray(method) + "(bool)");
    if (index >= 0)
        meta->method(index).invoke(controller, Qt::DirectConnection, Q_ARG(bool, false));
}

} // namespace

GXInspectorSections::GXInspectorSections(GXComboView* accordion, QObject* parent)
    : QObject(parent), m_accordion(accordion)
{
    // Registered with the window's own accordion, so that another window's
    // sections never reach this memory.
    if (accordion)
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("GXComboViewItemSelectionDidChange"), accordion, this,
            [this](const Notification& notification) { inspectorComboViewDidChangeSelection(notification); });
}

void GXInspectorSections::setContentView(const QString& outlet, QWidget* view) { m_contentViews.insert(outlet, view); }

QWidget* GXInspectorSections::contentView(const QString& outlet) const { return m_contentViews.value(outlet); }

QList<GXInspectorSections::Entry> GXInspectorSections::availableComboViewIdentifiersForLayer(const GX3Layer* layer)
{
    if (!layer)
        return {};
    const bool noText = !isTextLayer(*layer);
    if (layer->is3D())
        return {{kText, noText}, {"MATERIALS"}, {"EFFECTS-3D"}, {"MASK-3D"}, {"GEOMETRY"}};
    const bool noFill = layer->tag() == 101 || layer->tag() == 102;
    return {{kText, noText}, {"FILL", noFill}, {"EFFECTS"}, {"MASK"}, {"MISC"}};
}

QStringList GXInspectorSections::inspectorComboViewIdentifiersForLayer(const GX3Layer* layer)
{
    QStringList identifiers;
    for (const Entry& entry : availableComboViewIdentifiersForLayer(layer))
        if (!entry.disable)
            identifiers << entry.identifier;
    return identifiers;
}

std::optional<GXComboViewItem> GXInspectorSections::inspectorComboViewItemWithIdentifier(const QString& identifier) const
{
    for (const SectionRow& row : kSections) {
        if (identifier != QLatin1String(row.identifier))
            continue;
        QWidget* view = m_contentViews.value(QLatin1String(row.outlet));
        if (!view || (row.needsLayersPanel && !m_layersPanelController))
            break;
        QObject* target = row.target == SectionRow::Style      ? m_styleController.data()
                          : row.target == SectionRow::Material ? m_materialUnitController.data()
                                                                : nullptr;
        GXComboViewItem item = GXComboViewItem::comboViewItemWithIdentifier(
            identifier, view, ControlSkin::localized(QLatin1String(row.title)), row.checkButton, row.effectPreview,
            target);
        if (row.action)
            item.setAction(row.action);
        return item;
    }
    qCWarning(lcInspector).noquote() << QStringLiteral("combo view item \"%1\" not found").arg(identifier);
    return std::nullopt;
}

QString GXInspectorSections::kindKey() const
{
    const GX3Layer* first = m_hooks.firstSelectedLayer ? m_hooks.firstSelectedLayer() : nullptr;
    return first && first->is3D() ? k3D : k2D;
}

void GXInspectorSections::updateSections()
{
    GX3Layer* layer = m_hooks.currentLayer ? m_hooks.currentLayer() : nullptr;
    if (!m_accordion || !layer)
        return;
    std::vector<GXComboViewItem> items;
    for (const QString& identifier : inspectorComboViewIdentifiersForLayer(layer))
        if (std::optional<GXComboViewItem> item = inspectorComboViewItemWithIdentifier(identifier))
            items.push_back(std::move(*item));
    // Layers of one kind get the same sections: those already built keep
    // their headers and panes (their switches follow the selection by
    // binding), which spares a selection switch the rebuild and relayout.
    if (!accordionHolds(items)) {
        m_accordion->clearCollection();
        for (const GXComboViewItem& item : items)
            m_accordion->addComboViewItem(item);
        m_builtItems = std::move(items);
    }

    qint64 index = 0;
    const QString remembered = m_memory.value(kindKey());
    if (!remembered.isEmpty())
        index = std::max<qint64>(0, m_accordion->indexOfViewItemWithIdentifier(remembered));
    else if (layer->tag() == 101)
        index = 2;
    m_accordion->setVisibleViewIndex(quint64(index), false);
}

bool GXInspectorSections::accordionHolds(const std::vector<GXComboViewItem>& items) const
{
    // The accordion may have been cleared or filled by someone else since:
    // its own sections must still be the ones built here.
    const std::vector<GXComboView::Section>& sections = m_accordion->comboViewItemsArray();
    if (items.size() != m_builtItems.size() || sections.size() != items.size())
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const GXComboViewItem& item = items[i];
        const GXComboViewItem& built = m_builtItems[i];
        if (item.dictionary() != built.dictionary() || item.action() != built.action()
            || item.plainView() != built.plainView())
            return false;
        const GXComboView::Section& section = sections[i];
        if (section.identifier != item.identifier() || !section.containerView
            || section.containerView->widget() != item.view())
            return false;
    }
    return true;
}

void GXInspectorSections::inspectorComboViewDidChangeSelection(const Notification& notification)
{
    const QString identifier = notification.userInfo.value(QStringLiteral("identifier")).toString();
    if (m_hooks.currentLayer && m_hooks.currentLayer())
        m_memory.insert(kindKey(), identifier);
    if (identifier == QLatin1String("MASK"))
        refill(m_styleController, "fillMasksPopupMenu");
    else if (identifier == QLatin1String("MASK-3D"))
        refill(m_materialUnitController, "fillMask3DPopupMenu");
    if (m_hooks.isFloatingPanelVisible && m_hooks.isFloatingPanelVisible() && m_hooks.showSectionInFloatingPanel)
        m_hooks.showSectionInFloatingPanel(identifier);
}

void GXInspectorSections::setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key)
{
    m_memory.insert(key, identifier);
}

void GXInspectorSections::switchInspectorViewWithIdentifier(const QString& identifier)
{
    if (!m_accordion)
        return;
    const qint64 index = m_accordion->indexOfViewItemWithIdentifier(identifier);
    if (index >= 0)
        m_accordion->setVisibleViewIndex(quint64(index), false);
}

void GXInspectorSections::showInspectorViewWithIdentifier(const QString& identifier)
{
    if (!m_accordion || m_accordion->indexOfViewItemWithIdentifier(identifier) < 0)
        return;
    switchInspectorViewWithIdentifier(identifier);
    if (identifier == kText && m_hooks.focusTextInspector)
        m_hooks.focusTextInspector();
}

void GXInspectorSections::validateInspectorMenuItem(qint64 tag, GXCommandState& state) const
{
    const GX3Layer* layer = m_hooks.firstSelectedLayer ? m_hooks.firstSelectedLayer() : nullptr;
    QList<Entry> entries = availableComboViewIdentifiersForLayer(layer);
    const bool nothingSelected = entries.isEmpty();
    if (nothingSelected)
        entries = {{kText}, {"FILL"}, {"EFFECTS"}, {"MASK"}, {"MISC"}};
    if (tag < 0 || tag >= entries.size()) {
        state.title = ControlSkin::localized(layer && layer->is3D() ? QStringLiteral("Fill") : QStringLiteral("Text"));
        state.enabled = false;
        return;
    }
    const Entry& entry = entries[tag];
    for (const SectionRow& row : kSections)
        if (entry.identifier == QLatin1String(row.identifier))
            state.title = ControlSkin::localized(QLatin1String(row.title));
    const QStringList shown = inspectorComboViewIdentifiersForLayer(layer);
    const quint64 open = m_accordion ? m_accordion->getVisibleIndex() : quint64(-1);
    state.checked = open < quint64(shown.size()) && shown[qsizetype(open)] == entry.identifier ? GXCommandState::On
                                                                                               : GXCommandState::Off;
    state.enabled = !nothingSelected && !entry.disable;
}

void GXInspectorSections::inspectorComboViewIndexMenuItem(qint64 tag)
{
    // The full list, withheld places included, so that a tag names the same
    // section for every layer of a kind.
    const QList<Entry> entries = availableComboViewIdentifiersForLayer(
        m_hooks.firstSelectedLayer ? m_hooks.firstSelectedLayer() : nullptr);
    if (tag < 0 || tag >= entries.size())
        return;
    const QString identifier = entries[tag].identifier;
    if (m_hooks.isInspectorVisible && !m_hooks.isInspectorVisible() && m_hooks.showInspector)
        m_hooks.showInspector();
    const QStringList open = m_accordion ? m_accordion->visibleIdentifiers() : QStringList();
    if (open.value(0) != identifier)
        switchInspectorViewWithIdentifier(identifier);
}
