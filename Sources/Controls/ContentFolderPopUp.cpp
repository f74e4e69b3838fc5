/*
 * Fills a combo box with content folder items and routes the user's choices to one callback or to
 * the combo box's own signal. Each filling creates a router object as a child of the combo box,
 * holding the callback and the submenu; it is found again by its object name. A choice in the list
 * reaches the router through activated(), and a choice in the submenu through the entry's
 * triggered(). Without a callback, the submenu entry's object is parked in a dynamic property of
 * the combo box while activated() is emitted, and chosenRepresentedObject() reads it there.
 */
#include "Sources/Controls/ContentFolderPopUp.h"

#include "Sources/Controls/ControlAdditions.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>

namespace {

const char* const kContentFolderRouterName = "contentFolderPopUpRouter";
const char* const kContentFolderChoiceProperty = "contentFolderSubmenuChoice";

// Holds the submenu and the action of one filling; the next filling
// replaces it, and its connections go with it.
class ContentFolderRouter : public QObject
{
public:
    ContentFolderRouter(QComboBox& list, ContentFolderPopUp::Action action)
        : QObject(&list), m_list(&list), m_action(std::move(action))
    {
        setObjectName(QLatin1String(kContentFolderRouterName));
        // The router is the connection's context object, so deleting it in the next filling also
        // ends this connection and old callbacks are not called again.
        connect(&list, &QComboBox::activated, this, [this](int index) { activated(index); });
    }
    // The menu is a child of the pop-up, not of the router, so it has to be deleted here. The
    // QPointer reads null if the pop-up has already deleted it.
    ~ContentFolderRouter() override { delete m_menu; }

    QMenu* menu() const { return m_menu; }
    QMenu* makeMenu(const QString& title)
    {
        m_menu = new QMenu(title, m_list);
        m_menu->setObjectName(QStringLiteral("contentFolderSubmenu"));
        return m_menu;
    }

    void submenuChosen(QAction* entry)
    {
        if (!m_list)
            return;
        const QVariant object = ControlAdditions::representedObject(entry);
        if (m_action) {
            m_action(*m_list, object, int(ControlAdditions::tag(entry)));
            return;
        }
        // The pop-up's own action hears of the entry through its activated().
        const int index = ContentFolderPopUp::indexOfTag(*m_list, GXEnvironment::ContentFolderSubmenuTag);
        if (index < 0)
            return;
        {
            // Selecting the item must not emit currentIndexChanged(); listeners hear of the choice
            // through the single activated() below.
            const QSignalBlocker blocker(m_list);
            m_list->setCurrentIndex(index);
        }
        m_list->setProperty(kContentFolderChoiceProperty, object);
        // The router listens to activated() too. Without this flag it would see the submenu's tag
        // on the selected item and open the menu again.
        m_announcing = true;
        emit m_list->activated(index);
        m_announcing = false;
        if (m_list)
            m_list->setProperty(kContentFolderChoiceProperty, QVariant());
    }

private:
    void activated(int index)
    {
        if (m_announcing || !m_list)
            return;
        const int tag = m_list->itemData(index, ControlAdditions::TagRole).toInt();
        // The submenu's own item is no choice yet: it opens the menu below the pop-up's lower left
        // corner, and the action waits for an entry.
        if (tag == GXEnvironment::ContentFolderSubmenuTag) {
            if (m_menu)
                m_menu->popup(m_list->mapToGlobal(QPoint(0, m_list->height())));
            return;
        }
        if (m_action)
            m_action(*m_list, m_list->itemData(index, ControlAdditions::RepresentedObjectRole), tag);
    }

    QPointer<QComboBox> m_list;
    ContentFolderPopUp::Action m_action;
    QPointer<QMenu> m_menu;
    bool m_announcing = false;
};

// The class has no Q_OBJECT of its own, so the object name is what identifies the router. No other
// direct child of the pop-up may use that name.
ContentFolderRouter* contentFolderRouterOf(const QComboBox& list)
{
    return list.findChild<ContentFolderRouter*>(QLatin1String(kContentFolderRouterName), Qt::FindDirectChildrenOnly);
}

void addContentFolderItem(QComboBox& list, const GXEnvironment::ContentFolderItem& item)
{
    list.addItem(item.title);
    const int index = list.count() - 1;
    if (item.representedObject.isValid())
        list.setItemData(index, item.representedObject, ControlAdditions::RepresentedObjectRole);
    // An item without a tag gets no tag data at all, so indexOfTag() can tell it from an item
    // whose tag is 0.
    if (item.tag != GXEnvironment::ContentFolderNoTag)
        list.setItemData(index, item.tag, ControlAdditions::TagRole);
}

} // namespace

namespace ContentFolderPopUp {

bool importPaths(QComboBox& list, const GXEnvironment::ContentFolderRequest& request, Action action)
{
    return fill(list, GXEnvironment::importPaths(request), std::move(action));
}

bool fill(QComboBox& list, const QList<GXEnvironment::ContentFolderItem>& items, Action action)
{
    // Clearing the list and adding the first item both change the current index; blocked signals
    // keep listeners from taking a refill for a choice.
    const QSignalBlocker blocker(&list);
    // The old router goes first, taking its menu and connections along, so that
    // contentFolderRouterOf() finds just the new one.
    delete contentFolderRouterOf(list);
    list.clear();
    auto* router = new ContentFolderRouter(list, std::move(action));
    using Kind = GXEnvironment::ContentFolderItem::Kind;
    for (const GXEnvironment::ContentFolderItem& item : items) {
        switch (item.kind) {
        case Kind::Separator:
            list.insertSeparator(list.count());
            break;
        case Kind::Submenu: {
            QMenu* menu = router->makeMenu(item.title);
            for (const GXEnvironment::ContentFolderItem& entry : item.submenu) {
                QAction* action =
                    ControlAdditions::addItemWithTitle(*menu, entry.title, entry.representedObject, entry.tag);
                QObject::connect(action, &QAction::triggered, router, [router, action] { router->submenuChosen(action); });
            }
            addContentFolderItem(list, item);
            break;
        }
        case Kind::Item:
            addContentFolderItem(list, item);
            break;
        }
    }
    // Separators count as items here. With an empty list the router stays installed and no item is
    // selected.
    if (list.count() == 0)
        return false;
    list.setCurrentIndex(0);
    return true;
}

QMenu* submenu(const QComboBox& list)
{
    ContentFolderRouter* router = contentFolderRouterOf(list);
    return router ? router->menu() : nullptr;
}

QVariant chosenRepresentedObject(const QComboBox& list)
{
    const QVariant chosen = list.property(kContentFolderChoiceProperty);
    // An entry chosen without a represented object leaves the property invalid, so the answer
    // falls back to the selected item's object.
    if (chosen.isValid())
        return chosen;
    return list.currentIndex() < 0 ? QVariant() : list.itemData(list.currentIndex(), ControlAdditions::RepresentedObjectRole);
}

int selectedTag(const QComboBox& list)
{
    return list.currentIndex() < 0 ? 0 : list.itemData(list.currentIndex(), ControlAdditions::TagRole).toInt();
}

int indexOfTag(const QComboBox& list, int tag)
{
    for (int i = 0; i < list.count(); ++i) {
        const QVariant value = list.itemData(i, ControlAdditions::TagRole);
        // The validity test matters for tag 0: a missing tag also converts to 0 and would match
        // otherwise.
        if (value.isValid() && value.toInt() == tag)
            return i;
    }
    return -1;
}

} // namespace ContentFolderPopUp
