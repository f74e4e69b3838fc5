// The canvas's context menu, the context click that opens it, and the
// validation of the canvas's copy and cut commands.
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"

#include <QCoreApplication>
#include <algorithm>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The tag is stored both as the action's data and as a dynamic property, and calling this again
// overwrites the two together. contextMenu() relies on that when it changes Remove and Duplicate
// from 0 to -1.
void setTag(QAction* item, int tag)
{
    item->setData(tag);
    item->setProperty("tag", tag);
}

// One action string serves as object name, as "action" property and as the name sent by
// contextAction. With localized false the title bypasses translation.
QAction* addItem(QMenu& menu, GXView& view, const char* title, const char* action, int tag = 0,
                 bool localized = true)
{
    QAction* item = menu.addAction(localized ? QCoreApplication::translate("GXView", title) : QString::fromLatin1(title));
    item->setObjectName(QString::fromLatin1(action));
    setTag(item, tag);
    // The property names the commands router reads.
    item->setProperty("action", QByteArray(action));
    const QString name = QString::fromLatin1(action);
    // Name and tag are captured by value because the signal fires after this function has
    // returned. The view is the connection's context object, so destroying it also drops the
    // connection.
    QObject::connect(item, &QAction::triggered, &view, [&view, name, tag] { emit view.contextAction(name, tag); });
    return item;
}

} // namespace

// Builds a new menu on each call from the current state. The view is its parent, but
// WA_DeleteOnClose destroys it once closed, so callers must not keep the pointer.
QMenu* GXView::contextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // During an operation the layer commands are left out, and the early return keeps them out.
    // Without selected sub-paths the menu holds only what the hook adds.
    if (m_ptOperation != 0) {
        if (!m_ptSelectedPaths.isEmpty())
            addItem(*menu, *this, "Reverse Path", "reverseSelectedPaths:");
        if (m_contextMenuHook)
            m_contextMenuHook(menu);
        return menu;
    }
    const QList<GX3Layer*> selected = selectedLayers();
    GX3Layer* first = selected.isEmpty() ? nullptr : selected.first();
    QAction* remove = addItem(*menu, *this, "Remove", "removeLayerFromMenu:");
    QAction* duplicate = addItem(*menu, *this, "Duplicate", "duplicateLayerFromPopUpMenu:");
    menu->addSeparator();
    addItem(*menu, *this, "Convert 2D/3D", "convertLayer2D3D:");
    menu->addSeparator();
    // Combining needs two layers that aren't 3D. One flat and one 3D layer give flat = 1, so the
    // four combine items are left out while Group/Ungroup still appears.
    const qsizetype flat = std::count_if(selected.begin(), selected.end(), [](GX3Layer* l) { return !l->is3D(); });
    if (flat > 1) {
        // The four items share one action, so the tag alone tells them apart.
        addItem(*menu, *this, "Union", "combineLayersAction:", 0);
        addItem(*menu, *this, "Subtract", "combineLayersAction:", 3);
        addItem(*menu, *this, "Intersect", "combineLayersAction:", 2);
        addItem(*menu, *this, "Exclude", "combineLayersAction:", 1);
        menu->addSeparator();
    }
    if (selected.size() > 1) {
        addItem(*menu, *this, "Group/Ungroup", "groupUngroupSelection:", 0, false);
        menu->addSeparator();
    }
    addItem(*menu, *this, "Copy Style", "copyStyle:");
    addItem(*menu, *this, "Paste Style", "applyStyle:");
    menu->addSeparator();
    if (first && GX3LayerConversion::canBeSplittedIntoLetters(*first))
        addItem(*menu, *this, "Split into Letters", "splitIntoLetters:");
    const GX3DataSource* source = first ? first->dataSource() : nullptr;
    if (source && !source->allowTranformation() && flat > 0)
        addItem(*menu, *this, "Enable Geometry Transformations", "enableTransformations:");
    if (source && source->isTextSource() && !first->is3D())
        addItem(*menu, *this, "Convert to Shape", "convertToShape:");
    addItem(*menu, *this, "Edit", "editSelectedLayer:");
    setTag(remove, -1);
    setTag(duplicate, -1);
    if (m_contextMenuHook)
        m_contextMenuHook(menu);
    return menu;
}

// Copy needs no selection because copying then takes the whole document, whereas cut() does
// nothing without one. Unlisted actions count as valid.
bool GXView::validateMenuAction(const QString& action) const
{
    if (action == QLatin1String("copy:"))
        return m_document && m_document->layerCount() > 0;
    if (action == QLatin1String("cut:"))
        return !selectedLayerIndexes().empty();
    return true;
}

void GXView::rightMouseDown(const QPointF& point, const QPoint& globalPoint)
{
    // A click on an already selected layer keeps the selection, so a command can apply to several
    // layers; a miss clears it.
    if (m_ptOperation == 0) {
        const qsizetype index = pickLayer(point);
        if (index < 0)
            setSelectedLayerIndexes(IndexSet());
        else if (selectedLayerIndexes().count(index) == 0)
            selectLayerAtIndex(index);
    } else if (GX3Layer* pen = m_ptOperationLayer) {
        // The sub-path under the click is what "Reverse Path" reverses.
        m_ptSelectedPaths = GX3LayerPen::pickPath(*pen, GX3LayerPen::convertPointToLayer(*pen, point));
        NotificationCenter::defaultCenter().post(GXptSelectionDidChangeNotification, this);
    }
    updateServiceLayer();
    // The selection must be settled by now, since contextMenu() reads it to choose items. popup()
    // returns without waiting for a choice.
    contextMenu()->popup(globalPoint);
}
