#pragma once

#include "Sources/Window/Document/GXCommandTarget.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QEvent;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;
class UndoManager;

// Carries menu and shortcut commands to whoever should run them, in the
// order a user expects:
//   1. the focus widget and its parents, up to its window (a text field
//      answers the editing commands itself: copy:, cut:, paste:, selectAll:,
//      undo:, redo:, delete:; any widget that is a GXCommandTarget answers
//      what it validates);
//   2. the document window itself: undo: and redo: through the window's undo
//      manager, performClose:, performMiniaturize:, performZoom: (a window
//      that is a command target keeps its own frame and answers the last
//      two itself, by its flags);
//   3. the window controller registered for the window;
//   4. the window's document;
//   5. the application target.
// The first that validates the command decides its state, and runs it when
// enabled. A command nobody answers for is disabled.
//
// Menu items are QActions whose property GXWorkspaceWidgets::actionPropertyName
// names the command ("copy:", "toggleInspectorPanel:"); a choice the item
// carries is its property tagPropertyName (an int). A menu attached to the
// router is validated each time it is about to show (enabled, title, check
// mark), and again each time an item fires, from the menu or by its shortcut,
// so that a key never runs a command its target refuses. Between showings the
// items stay enabled, which lets their shortcuts reach the router.
//
// A control that announces its drags (the signals gestureStarted() and
// gestureEnded(), as the sliders, dials and pads of Sources/Controls do)
// makes one undo step per drag: the router opens an explicit group on the
// undo manager of the control's document window at the press and closes it
// at the release. Controls are found when they are polished or pressed.
//
// Windows that are not registered (a floating panel, a sheet) belong to the
// registered window they are children of. Main thread only.
class GXCommandsRouter : public QObject
{
    Q_OBJECT

public:
    // What a document window brings along. Lookups run each time they are
    // needed (the window's document may change), and may answer null.
    struct WindowTargets
    {
        GXCommandTarget* controller = nullptr;
        std::function<GXCommandTarget*()> document;
        std::function<UndoManager*()> undoManager;
    };

    static constexpr const char* tagPropertyName = "tag";

    explicit GXCommandsRouter(QObject* parent = nullptr);
    ~GXCommandsRouter() override;

    // The application's router, made on first use.
    static GXCommandsRouter* shared();

    // The choice an item carries (tagPropertyName), 0 without one.
    static int tagOf(const QObject* sender);
    // The item (or other sender) whose command is being validated, for
    // targets whose answer depends on its tag (the inspector's sections, the
    // content panel's pages); null outside a validation.
    static QObject* validatingSender();
    // The Undo or Redo item's title for the manager: the verb followed by
    // the name of the step it would take back or do again, when it has one.
    static QString undoItemTitle(const UndoManager* undoManager, bool undo);

    // ---- Windows -------------------------------------------------------------------
    //
    // The document window's one call is GXMainMenu::installInWindow, which
    // builds the menu bar and registers the window here; registerWindow alone
    // serves windows that bring their own menus. A window leaves by itself
    // when it is destroyed; a controller that goes before its window calls
    // unregisterWindow first.
    void registerWindow(QWidget* window, WindowTargets targets);
    void registerWindow(QWidget* window, GXCommandTarget* controller, std::function<GXCommandTarget*()> document,
                        std::function<UndoManager*()> undoManager = {});
    void unregisterWindow(QWidget* window);
    bool isRegistered(const QWidget* window) const;

    // The last to be asked: the application delegate. Null: none.
    void setApplicationTarget(GXCommandTarget* target);

    // ---- Menus ---------------------------------------------------------------------

    // Validates `menu` before each showing and routes its items, submenus
    // included; items added later are routed when the menu next shows.
    // Attaching twice does nothing more.
    void attachMenu(QMenu* menu);
    void attachMenuBar(QMenuBar* menuBar);

    // Sets the item's enabled state, title and check mark from its command's
    // target (disabled when none answers); returns the state. Items without
    // a command are left alone and read as enabled.
    GXCommandState validateItem(QAction* item);

    // ---- Commands ------------------------------------------------------------------
    //
    // `context` is a widget of the window the command is meant for; null:
    // the active window.

    // The state of `action` as its target answers it; `handled` tells
    // whether anyone did (the state is then disabled).
    GXCommandState validateCommand(const QByteArray& action, QWidget* context = nullptr, bool* handled = nullptr,
                                   QObject* sender = nullptr);
    // Validates `action` and runs it when its target enables it; true when it
    // ran.
    bool performCommand(const QByteArray& action, QObject* sender = nullptr, QWidget* context = nullptr);

    // ---- Drags ---------------------------------------------------------------------

    // Routes the drags of `control` (gestureStarted / gestureEnded) into one
    // undo step each; done automatically for widgets.
    void watchGestures(QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void itemTriggered();
    void menuAboutToShow();
    void menuAboutToHide();
    void controlGestureStarted();
    void controlGestureEnded();

private:
    struct Registration
    {
        QPointer<QWidget> window;
        WindowTargets targets;
    };

    bool dispatch(const QByteArray& action, GXCommandState& state, QWidget* context, QObject* sender, bool run);
    const Registration* registrationFor(QWidget* window) const;
    UndoManager* undoManagerFor(QWidget* widget) const;
    void routeItem(QAction* item);
    void endGesture(QObject* control);

    QHash<const QWidget*, Registration> m_windows;
    GXCommandTarget* m_applicationTarget = nullptr;
    QHash<QObject*, QPointer<UndoManager>> m_openGestures;
};

// A command target made of closures, for owners that are not widgets: the
// application delegate's commands (newDocument:, openDocument:, terminate:),
// a document's file commands. A command without a validation is always
// enabled.
class GXCommandTable : public GXCommandTarget
{
public:
    using Perform = std::function<void(QObject* sender)>;
    using Validate = std::function<void(GXCommandState& state)>;

    void add(const QByteArray& action, Perform perform, Validate validate = {});
    void remove(const QByteArray& action);
    bool contains(const QByteArray& action) const { return m_commands.contains(action); }

    bool validateCommand(const QByteArray& action, GXCommandState& state) override;
    void performCommand(const QByteArray& action, QObject* sender) override;

private:
    struct Command
    {
        Perform perform;
        Validate validate;
    };
    QHash<QByteArray, Command> m_commands;
};
