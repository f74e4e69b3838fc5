/*
 * Builds the menu bar of a document window from tables of rows and finds its items again
 * afterwards. The menu functions hand their rows to addRows, which makes actions that carry a
 * command name, an optional tag and shortcuts; no action is connected to code here, so running a
 * command is left to the router. createMenuBar makes the six menus in bar order and then attaches
 * the router, and installInWindow also gives the bar to the window and registers the window's
 * targets. Menus that others fill are found by object name, items by command and tag.
 */
#include "Sources/Window/Document/GXMainMenu.h"

#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>

namespace {

// One row of a menu: a separator when it has no title. Keys: a standard
// key, else `keys` in the portable text form ("Ctrl+D"), else none.
struct Row
{
    // A row written as {} leaves this null, and addRows then reads none of the other fields.
    const char* title = nullptr;
    // The trailing colon belongs to the name: lookups compare the whole byte string, so "undo"
    // would not find "undo:".
    const char* action = nullptr;
    // Negative means that the item gets no tag property at all; 0 is a real tag. A row that has
    // keys but no tag must spell out the -1 to reach the later fields.
    int tag = -1;
    // Any value but UnknownKey wins over `keys`.
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
    const char* keys = nullptr;
};

// The English title is itself the lookup key and is read as Latin-1, so titles in the rows should
// stay within ASCII; a UTF-8 character would turn into several wrong ones.
QString localizedMenuText(const char* key)
{
    return StringAdditions::localizedString(QString::fromLatin1(key));
}

// A menu that belongs to `parent` (a menu bar or menu) so that commands of
// its items find their window from it.
QMenu* newMenu(const char* title, QWidget* parent)
{
    return new QMenu(localizedMenuText(title), parent);
}

// Appends at the end of the menu, so a menu with a submenu in the middle calls this once for the
// rows above it and again for the rows below.
void addRows(QMenu* menu, std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        if (!row.title) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(localizedMenuText(row.title));
        // QByteArray copies the text, so the item does not depend on the row, which is gone after
        // the call.
        item->setProperty(GXWorkspaceWidgets::actionPropertyName, QByteArray(row.action));
        // The test is for negative rather than for zero, because tag 0 is a choice of its own, as
        // in "Align Left" or "Bring to Front".
        if (row.tag >= 0)
            item->setProperty(GXCommandsRouter::tagPropertyName, row.tag);
        // A standard key installs all the shortcuts the platform has for that command, while a
        // text key installs just one. The portable form keeps "Ctrl+D" readable whatever language
        // the interface is in.
        if (row.standardKey != QKeySequence::UnknownKey)
            item->setShortcuts(row.standardKey);
        else if (row.keys)
            item->setShortcut(QKeySequence(QString::fromLatin1(row.keys), QKeySequence::PortableText));
    }
}

QMenu* fileMenu(QWidget* parent)
{
    QMenu* menu = newMenu("File", parent);
    addRows(menu, {
                      {"New", "newDocument:", -1, QKeySequence::New},
                      {"Open...", "openDocument:", -1, QKeySequence::Open},
                  });
    // Filled by whoever keeps the recent documents, each time it shows.
    QMenu* recent = newMenu("Open Recent", menu);
    // openRecentMenu looks for this object name, so the lookup does not depend on the translated
    // title.
    recent->setObjectName(QLatin1String(GXMainMenu::openRecentMenuName));
    menu->addMenu(recent);
    addRows(menu, {
                      {},
                      {"Close", "performClose:", -1, QKeySequence::Close},
                      {"Save", "saveDocument:", -1, QKeySequence::Save},
                      {"Save As...", "saveDocumentAs:", -1, QKeySequence::SaveAs},
                      {"Export to File...", "saveDocumentTo:", -1, QKeySequence::UnknownKey, "Ctrl+Alt+S"},
                      {"Export Animation...", "createMovie:"},
                      {"Revert to Saved", "revertDocumentToSaved:"},
                      {},
                      {"Document Setup...", "documentSetup:"},
                      {"Print...", "printDocument:", -1, QKeySequence::Print},
                      {},
                      {"Quit", "terminate:", -1, QKeySequence::Quit},
                  });
    return menu;
}

QMenu* editMenu(QWidget* parent)
{
    QMenu* menu = newMenu("Edit", parent);
    addRows(menu, {
                      {"Undo", "undo:", -1, QKeySequence::Undo},
                      {"Redo", "redo:", -1, QKeySequence::Redo},
                      {},
                      {"Cut", "cut:", -1, QKeySequence::Cut},
                      {"Copy", "copy:", -1, QKeySequence::Copy},
                      {"Paste", "paste:", -1, QKeySequence::Paste},
                      // The Delete key alone: the desktop's standard Delete
                      // keys include Ctrl+D, which is Duplicate's.
                      {"Delete", "delete:", -1, QKeySequence::UnknownKey, "Del"},
                      {"Duplicate", "duplicate:", -1, QKeySequence::UnknownKey, "Ctrl+D"},
                      {"Select All", "selectAll:", -1, QKeySequence::SelectAll},
                      {},
                      {"Copy Style", "copyStyle:", -1, QKeySequence::UnknownKey, "Ctrl+Alt+C"},
                      {"Paste Style", "applyStyle:", -1, QKeySequence::UnknownKey, "Ctrl+Alt+V"},
                      {},
                      {"Select Next Layer", "selectNextLayer:"},
                      {"Select Previous Layer", "selectPreviousLayer:"},
                  });
    return menu;
}

// The last row is a separator because the content panel's submenu is added after the rows.
QMenu* viewMenu(QWidget* parent)
{
    QMenu* menu = newMenu("View", parent);
    addRows(menu, {
                      {"Zoom In", "zoomIn:", -1, QKeySequence::ZoomIn},
                      {"Zoom Out", "zoomOut:", -1, QKeySequence::ZoomOut},
                      {"Actual Size", "actualSize:", -1, QKeySequence::UnknownKey, "Ctrl+0"},
                      {"Zoom to Fit", "zoomToFit:"},
                      {},
                      {"Show Object Handles", "showBorders:"},
                      {"Wireframe Mode", "toggleWireframeMode:"},
                      {},
                  });
    // The panel's toggle is titled "Show" or "Hide" by its target: the
    // submenu's title says what is shown.
    QMenu* content = newMenu("Content Panel", menu);
    // The tags must follow the order of the content panel's tabs: validation checks the item whose
    // tag equals the current tab index.
    addRows(content, {
                         {"Show", "toggleContentPanel:"},
                         {},
                         {"Templates", "switchContentPanel:", 0},
                         {"Pictures", "switchContentPanel:", 1},
                         {"Shapes and Icons", "switchContentPanel:", 2},
                         {"Layers", "switchContentPanel:", 3},
                     });
    menu->addMenu(content);
    return menu;
}

// Tags count the sections from 0 and the digit keys from 1, so tag 0 has Ctrl+1 and tag 4 has
// Ctrl+5. The number of tagged rows has to agree with inspectorSectionItemCount.
QMenu* inspectorMenu(QWidget* parent)
{
    QMenu* menu = newMenu("Inspector", parent);
    // The section items' titles are those of a 2D layer's sections until the
    // target names the sections of the selected layer.
    addRows(menu, {
                      {"Show", "toggleInspectorPanel:"},
                      {"Float Panel", "toggleInspectorHUDPanel:"},
                      {},
                      {"Text", "inspectorComboViewIndexMenuItem:", 0, QKeySequence::UnknownKey, "Ctrl+1"},
                      {"Fill", "inspectorComboViewIndexMenuItem:", 1, QKeySequence::UnknownKey, "Ctrl+2"},
                      {"Effects", "inspectorComboViewIndexMenuItem:", 2, QKeySequence::UnknownKey, "Ctrl+3"},
                      {"Mask", "inspectorComboViewIndexMenuItem:", 3, QKeySequence::UnknownKey, "Ctrl+4"},
                      {"Geometry", "inspectorComboViewIndexMenuItem:", 4, QKeySequence::UnknownKey, "Ctrl+5"},
                  });
    return menu;
}

// For both ordering commands tag 0 goes all the way and tag 1 goes one step, so a command name
// alone does not tell such items apart.
QMenu* formatMenu(QWidget* parent)
{
    QMenu* menu = newMenu("Format", parent);
    // The alignment tags are the text commands' order: left, centre, right.
    addRows(menu, {
                      {"Show Fonts", "orderFrontFontPanel:", -1, QKeySequence::UnknownKey, "Ctrl+T"},
                      {},
                      {"Align Left", "alignText:", 0},
                      {"Center", "alignText:", 1},
                      {"Align Right", "alignText:", 2},
                      {"Tighten Kerning", "tightenKerning:"},
                      {"Loosen Kerning", "loosenKerning:"},
                      {},
                      {"Bring to Front", "bringToFront:", 0, QKeySequence::UnknownKey, "Ctrl+Shift+]"},
                      {"Bring Forward", "bringToFront:", 1, QKeySequence::UnknownKey, "Ctrl+]"},
                      {"Send Backward", "sendToBack:", 1, QKeySequence::UnknownKey, "Ctrl+["},
                      {"Send to Back", "sendToBack:", 0, QKeySequence::UnknownKey, "Ctrl+Shift+["},
                      {},
                      {"Center Horizontally", "moveToCenter:", 0},
                      {"Center Vertically", "moveToCenter:", 1},
                      {"Fit to Document", "fitToDoc:"},
                      {"Stretch to Document", "stretchToDoc:"},
                      {},
                      {"Group", "groupUngroupSelection:", -1, QKeySequence::UnknownKey, "Ctrl+G"},
                      {"Combine Layers", "combineLayersAction:"},
                      {"Split into Letters", "splitIntoLetters:"},
                      {"Convert to Shape", "convertToShape:"},
                      {"Enable Geometry Transformations", "enableTransformations:"},
                      {"Convert 3D", "convertLayer2D3D:"},
                      {},
                  });
    // The same rows as the window's add-layer button.
    QMenu* addLayer = GXWorkspaceWidgets::addLayerMenu();
    // The flags are passed on because setParent with a parent alone resets the window type, and
    // the menu would stop being a popup. The new parent also settles ownership, since addMenu does
    // not take it.
    addLayer->setParent(menu, addLayer->windowFlags());
    addLayer->setTitle(localizedMenuText("Add Layer"));
    menu->addMenu(addLayer);
    addRows(menu, {{"Add Picture...", "addLayerWithImage:"}});
    return menu;
}

// The object name lets windowMenu find this menu, so that the open windows can be listed below
// these two rows.
QMenu* makeWindowMenu(QWidget* parent)
{
    QMenu* menu = newMenu("Window", parent);
    menu->setObjectName(QLatin1String(GXMainMenu::windowMenuName));
    addRows(menu, {
                      {"Minimize", "performMiniaturize:", -1, QKeySequence::UnknownKey, "Ctrl+M"},
                      {"Zoom", "performZoom:"},
                  });
    return menu;
}

// Searches depth first in menu order and returns the first match. An item that opens a submenu is
// never a match itself; the search just goes into it. With "sendToBack:" and no tag the result is
// "Send Backward" (tag 1), because it stands before "Send to Back" (tag 0).
QAction* findIn(const QList<QAction*>& items, const QByteArray& action, int tag)
{
    for (QAction* item : items) {
        if (item->menu()) {
            if (QAction* found = findIn(item->menu()->actions(), action, tag))
                return found;
        } else if (GXWorkspaceWidgets::actionOf(item) == action
                   && (tag < 0 || GXCommandsRouter::tagOf(item) == tag)) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

QMenuBar* GXMainMenu::createMenuBar(GXCommandsRouter* router, QWidget* parent)
{
    auto* menuBar = new QMenuBar(parent);
    // The order of this list is the order on the bar. Each menu is a child of the bar, which both
    // deletes it with the bar and lets findChild reach it.
    for (QMenu* (*make)(QWidget*) : {fileMenu, editMenu, viewMenu, inspectorMenu, formatMenu, makeWindowMenu})
        menuBar->addMenu(make(menuBar));
    // Attached last, when the bar already holds all its menus.
    if (router)
        router->attachMenuBar(menuBar);
    return menuBar;
}

// Without a window nothing is made or registered, and the targets are dropped. QMainWindow deletes
// the menu bar it had before, so pointers to items of an earlier bar are dead after this call.
QMenuBar* GXMainMenu::installInWindow(QMainWindow* window, GXCommandsRouter::WindowTargets targets,
                                      GXCommandsRouter* router)
{
    if (!window)
        return nullptr;
    QMenuBar* menuBar = createMenuBar(router, window);
    window->setMenuBar(menuBar);
    if (router)
        router->registerWindow(window, std::move(targets));
    return menuBar;
}

// findChild searches all levels, which is needed here: the submenu is a child of the File menu,
// and that is a child of the bar. It relies on the parents given when the menus were made.
QMenu* GXMainMenu::openRecentMenu(const QMenuBar* menuBar)
{
    return menuBar ? menuBar->findChild<QMenu*>(QLatin1String(openRecentMenuName)) : nullptr;
}

QMenu* GXMainMenu::windowMenu(const QMenuBar* menuBar)
{
    return menuBar ? menuBar->findChild<QMenu*>(QLatin1String(windowMenuName)) : nullptr;
}

QAction* GXMainMenu::findItem(const QMenuBar* menuBar, const QByteArray& action, int tag)
{
    return menuBar ? findIn(menuBar->actions(), action, tag) : nullptr;
}
