#pragma once

#include "Sources/Window/Document/GXCommandsRouter.h"

#include <QByteArray>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// The menu bar of a document window: File, Edit, View, Inspector, Format and
// Window. Every item names its command (GXWorkspaceWidgets::actionPropertyName)
// and, where it carries a choice, its tag (GXCommandsRouter::tagPropertyName);
// the commands router enables, titles and checks the items and runs their
// commands, so an item whose command nobody runs yet is simply disabled.
// Standard commands use the desktop's standard keys; the others Ctrl where
// a Mac would use Command. Main thread only.
class GXMainMenu
{
public:
    GXMainMenu() = delete;

    // The number of items of the Inspector menu that open a section by its
    // place in the selected layer's section list (tags 0 to this - 1).
    static constexpr int inspectorSectionItemCount = 5;
    // The content panel's pages, by tag, in the panel's order.
    static constexpr int contentPageCount = 4;

    // The File menu's "Open Recent" submenu, empty: whoever keeps the recent
    // documents fills it on aboutToShow with items of its own (items without
    // a command name, which the router leaves alone).
    static constexpr const char* openRecentMenuName = "GXOpenRecentMenu";
    static QMenu* openRecentMenu(const QMenuBar* menuBar);
    // The Window menu: its frame commands, then whatever the window lists
    // below them on aboutToShow (the open document windows).
    static constexpr const char* windowMenuName = "GXWindowMenu";
    static QMenu* windowMenu(const QMenuBar* menuBar);

    // A new menu bar with all menus, attached to `router` (none: not
    // attached). The caller owns it.
    static QMenuBar* createMenuBar(GXCommandsRouter* router = nullptr, QWidget* parent = nullptr);

    // The document window's one call: gives `window` a new menu bar (the
    // window owns it) and registers the window and its targets with `router`.
    //
    //   GXMainMenu::installInWindow(this, {this, [this] { return commandSideOfDocument(); },
    //                                      [this] { return document()->undoManager(); }});
    static QMenuBar* installInWindow(QMainWindow* window, GXCommandsRouter::WindowTargets targets,
                                     GXCommandsRouter* router = GXCommandsRouter::shared());

    // The first item of the bar, in any menu or submenu, with this command
    // (and this tag, unless `tag` is negative); null when there is none.
    static QAction* findItem(const QMenuBar* menuBar, const QByteArray& action, int tag = -1);
};
