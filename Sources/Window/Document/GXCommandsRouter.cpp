#include "Sources/Window/Document/GXCommandsRouter.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <type_traits>

namespace {

// Marks what the router has already connected, so that attaching twice or
// showing a menu again adds no second connection.
constexpr const char* routedProperty = "GXCommandsRouterRouted";
// The item's own title, shown again whenever its target sets none.
constexpr const char* ownTitleProperty = "GXCommandsRouterOwnTitle";

// The sender of the validation under way; a target that validates another
// command meanwhile gets the outer sender back afterwards.
QPointer<QObject> g_validatingSender;

constexpr const char* gestureStartedSignal = "gestureStarted()";
constexpr const char* gestureEndedSignal = "gestureEnded()";

// The editing commands of a focused text field, answered by the field so
// that Ctrl+C in a field copies its text rather than the selected layers.
// Works for the line and the rich and plain text editors alike.
template <typename Editor>
bool validateTextEditing(Editor* editor, const QByteArray& action, GXCommandState& state)
{
    bool hasSelection = false;
    bool readOnly = editor->isReadOnly();
    bool canUndo = false;
    bool canRedo = false;
    bool canPaste = !readOnly;
    if constexpr (std::is_same_v<Editor, QLineEdit>) {
        // A password field never gives its text away.
        hasSelection = editor->hasSelectedText() && editor->echoMode() == QLineEdit::Normal;
        canUndo = editor->isUndoAvailable();
        canRedo = editor->isRedoAvailable();
    } else {
        hasSelection = editor->textCursor().hasSelection();
        canUndo = editor->document()->isUndoAvailable();
        canRedo = editor->document()->isRedoAvailable();
        canPaste = canPaste && editor->canPaste();
    }
    if (action == "copy:")
        state.enabled = hasSelection;
    else if (action == "cut:" || action == "delete:")
        state.enabled = hasSelection && !readOnly;
    else if (action == "paste:")
        state.enabled = canPaste;
    else if (action == "selectAll:")
        state.enabled = true;
    else if (action == "undo:" || action == "redo:") {
        // A field with no step of its own to take back leaves Undo and Redo
        // to the window, whose steps its committed values made.
        if (!(action == "undo:" ? canUndo : canRedo) || readOnly)
            return false;
        state.enabled = true;
    } else {
        return false;
    }
    return true;
}

template <typename Editor>
void performTextEditing(Editor* editor, const QByteArray& action)
{
    if (action == "copy:")
        editor->copy();
    else if (action == "cut:")
        editor->cut();
    else if (action == "paste:")
        editor->paste();
    else if (action == "selectAll:")
        editor->selectAll();
    else if (action == "undo:")
        editor->undo();
    else if (action == "redo:")
        editor->redo();
    else if (action == "delete:") {
        if constexpr (std::is_same_v<Editor, QLineEdit>)
            editor->del();
        else
            editor->textCursor().removeSelectedText();
    }
}

class TextEditingTarget : public GXCommandTarget
{
public:
    explicit TextEditingTarget(QWidget* widget)
        : m_line(qobject_cast<QLineEdit*>(widget))
        , m_rich(qobject_cast<QTextEdit*>(widget))
        , m_plain(qobject_cast<QPlainTextEdit*>(widget))
    {
    }

    bool isEditor() const { return m_line || m_rich || m_plain; }

    bool validateCommand(const QByteArray& action, GXCommandState& state) override
    {
        if (m_line)
            return validateTextEditing(m_line, action, state);
        if (m_rich)
            return validateTextEditing(m_rich, action, state);
        if (m_plain)
            return validateTextEditing(m_plain, action, state);
        return false;
    }

    void performCommand(const QByteArray& action, QObject*) override
    {
        if (m_line)
            performTextEditing(m_line, action);
        else if (m_rich)
            performTextEditing(m_rich, action);
        else if (m_plain)
            performTextEditing(m_plain, action);
    }

private:
    QLineEdit* m_line;
    QTextEdit* m_rich;
    QPlainTextEdit* m_plain;
};

// What the document window does on its own, before its controller is
// asked: undo and redo through its document's undo manager, and the
// window's own close, minimise and zoom.
class WindowTarget : public GXCommandTarget
{
public:
    WindowTarget(QWidget* window, UndoManager* undoManager)
        : m_window(window)
        , m_undoManager(undoManager)
    {
    }

    bool validateCommand(const QByteArray& action, GXCommandState& state) override
    {
        if (action == "undo:" || action == "redo:") {
            if (!m_undoManager)
                return false;
            const bool isUndo = action == "undo:";
            state.enabled = isUndo ? m_undoManager->canUndo() : m_undoManager->canRedo();
            state.title = GXCommandsRouter::undoItemTitle(m_undoManager, isUndo);
            return true;
        }
        // A window that is a command target keeps its own frame and answers
        // minimise and zoom itself.
        if ((action == "performMiniaturize:" || action == "performZoom:") && dynamic_cast<GXCommandTarget*>(m_window))
            return false;
        if (action == "performClose:" || action == "performMiniaturize:" || action == "performZoom:") {
            state.enabled = m_window != nullptr;
            return m_window != nullptr;
        }
        return false;
    }

    void performCommand(const QByteArray& action, QObject*) override
    {
        if (action == "undo:")
            m_undoManager->undo();
        else if (action == "redo:")
            m_undoManager->redo();
        else if (action == "performClose:")
            m_window->close();
        else if (action == "performMiniaturize:")
            m_window->showMinimized();
        else if (action == "performZoom:")
            m_window->isMaximized() ? m_window->showNormal() : m_window->showMaximized();
    }

private:
    QWidget* m_window;
    UndoManager* m_undoManager;
};

// The window a command of this object is meant for: a menu's owner (menus
// are windows of their own, so climb to the menu bar or widget that opened
// them), an item's menu, or the active window.
QWidget* contextWindowOf(QObject* object)
{
    QWidget* widget = nullptr;
    if (auto* item = qobject_cast<QAction*>(object)) {
        for (QObject* associated : item->associatedObjects()) {
            if ((widget = qobject_cast<QWidget*>(associated)))
                break;
        }
    } else {
        widget = qobject_cast<QWidget*>(object);
    }
    while (qobject_cast<QMenu*>(widget) && widget->parentWidget())
        widget = widget->parentWidget();
    if (widget && !qobject_cast<QMenu*>(widget))
        return widget->window();
    return QApplication::activeWindow();
}

} // namespace

GXCommandsRouter::GXCommandsRouter(QObject* parent)
    : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
}

GXCommandsRouter::~GXCommandsRouter()
{
    // A drag cut short by the router's end still closes its undo group.
    const auto controls = m_openGestures.keys();
    for (QObject* control : controls)
        endGesture(control);
}

GXCommandsRouter* GXCommandsRouter::shared()
{
    static QPointer<GXCommandsRouter> router;
    if (!router)
        router = new GXCommandsRouter(qApp);
    return router;
}

QObject* GXCommandsRouter::validatingSender()
{
    return g_validatingSender;
}

int GXCommandsRouter::tagOf(const QObject* sender)
{
    return sender ? sender->property(tagPropertyName).toInt() : 0;
}

// ---- Windows ---------------------------------------------------------------------------

void GXCommandsRouter::registerWindow(QWidget* window, WindowTargets targets)
{
    if (!window)
        return;
    const bool isNew = !m_windows.contains(window);
    m_windows.insert(window, Registration{window, std::move(targets)});
    if (isNew)
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
}

void GXCommandsRouter::registerWindow(QWidget* window, GXCommandTarget* controller,
                                      std::function<GXCommandTarget*()> document,
                                      std::function<UndoManager*()> undoManager)
{
    registerWindow(window, WindowTargets{controller, std::move(document), std::move(undoManager)});
}

void GXCommandsRouter::unregisterWindow(QWidget* window)
{
    if (m_windows.remove(window))
        disconnect(window, &QObject::destroyed, this, nullptr);
}

bool GXCommandsRouter::isRegistered(const QWidget* window) const
{
    return m_windows.contains(window);
}

void GXCommandsRouter::setApplicationTarget(GXCommandTarget* target)
{
    m_applicationTarget = target;
}

const GXCommandsRouter::Registration* GXCommandsRouter::registrationFor(QWidget* window) const
{
    // A floating panel or sheet is a window of its own whose parent is the
    // document window: climb until a registered window is found.
    for (QWidget* widget = window ? window->window() : nullptr; widget;
         widget = widget->parentWidget() ? widget->parentWidget()->window() : nullptr) {
        const auto found = m_windows.constFind(widget);
        if (found != m_windows.constEnd() && found->window)
            return &*found;
    }
    return nullptr;
}

UndoManager* GXCommandsRouter::undoManagerFor(QWidget* widget) const
{
    const Registration* registration = registrationFor(widget);
    return registration && registration->targets.undoManager ? registration->targets.undoManager() : nullptr;
}

// ---- Dispatch --------------------------------------------------------------------------

bool GXCommandsRouter::dispatch(const QByteArray& action, GXCommandState& state, QWidget* context, QObject* sender,
                                bool run)
{
    // A target may fill in the state and still decline: only the state of
    // the target that answers counts.
    const auto ask = [&](GXCommandTarget* target) {
        if (!target)
            return false;
        GXCommandState answer = state;
        const QPointer<QObject> outerSender = g_validatingSender;
        g_validatingSender = sender;
        const bool answered = target->validateCommand(action, answer);
        g_validatingSender = outerSender;
        if (!answered)
            return false;
        state = answer;
        if (run && state.enabled)
            target->performCommand(action, sender);
        return true;
    };

    QWidget* window = context ? context->window() : QApplication::activeWindow();
    const Registration* registration = registrationFor(window);
    QWidget* documentWindow = registration ? registration->window.data() : nullptr;

    // The focus chain counts when the focus is in the window the command is
    // for, or in one of its panels.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus->window() == window || (documentWindow && registrationFor(focus) == registration))) {
        for (QWidget* widget = focus; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
            TextEditingTarget editor(widget);
            if (editor.isEditor() && ask(&editor))
                return true;
            if (ask(dynamic_cast<GXCommandTarget*>(widget)))
                return true;
        }
    }
    if (registration) {
        // Registration may go away while a command runs: copy what is asked.
        const WindowTargets targets = registration->targets;
        WindowTarget windowTarget(documentWindow, targets.undoManager ? targets.undoManager() : nullptr);
        if (ask(&windowTarget) || ask(targets.controller))
            return true;
        if (targets.document && ask(targets.document()))
            return true;
    }
    return ask(m_applicationTarget);
}

QString GXCommandsRouter::undoItemTitle(const UndoManager* undoManager, bool undo)
{
    const QString verb = StringAdditions::localizedString(undo ? QStringLiteral("Undo") : QStringLiteral("Redo"));
    if (!undoManager || !(undo ? undoManager->canUndo() : undoManager->canRedo()))
        return verb;
    const QString name = undo ? undoManager->undoActionName() : undoManager->redoActionName();
    return name.isEmpty() ? verb : verb + QLatin1Char(' ') + name;
}

GXCommandState GXCommandsRouter::validateCommand(const QByteArray& action, QWidget* context, bool* handled,
                                                 QObject* sender)
{
    GXCommandState state;
    const bool answered = !action.isEmpty() && dispatch(action, state, context, sender, false);
    if (!answered)
        state.enabled = false;
    if (handled)
        *handled = answered;
    return state;
}

bool GXCommandsRouter::performCommand(const QByteArray& action, QObject* sender, QWidget* context)
{
    if (action.isEmpty())
        return false;
    // A command ends a run of typing: what is typed after it is a step of
    // its own.
    if (UndoManager* undo = undoManagerFor(context ? context : QApplication::activeWindow()))
        undo->endCoalescing();
    GXCommandState state;
    return dispatch(action, state, context, sender, true) && state.enabled;
}

// ---- Menus -----------------------------------------------------------------------------

void GXCommandsRouter::attachMenuBar(QMenuBar* menuBar)
{
    if (!menuBar)
        return;
    for (QAction* item : menuBar->actions()) {
        if (item->menu())
            attachMenu(item->menu());
    }
}

void GXCommandsRouter::attachMenu(QMenu* menu)
{
    if (!menu)
        return;
    if (!menu->property(routedProperty).toBool()) {
        menu->setProperty(routedProperty, true);
        connect(menu, &QMenu::aboutToShow, this, &GXCommandsRouter::menuAboutToShow);
        connect(menu, &QMenu::aboutToHide, this, &GXCommandsRouter::menuAboutToHide);
    }
    for (QAction* item : menu->actions())
        routeItem(item);
}

void GXCommandsRouter::routeItem(QAction* item)
{
    if (item->menu()) {
        attachMenu(item->menu());
        return;
    }
    if (GXWorkspaceWidgets::actionOf(item).isEmpty() || item->property(routedProperty).toBool())
        return;
    item->setProperty(routedProperty, true);
    item->setProperty(ownTitleProperty, item->text());
    connect(item, &QAction::triggered, this, &GXCommandsRouter::itemTriggered);
}

GXCommandState GXCommandsRouter::validateItem(QAction* item)
{
    const QByteArray action = GXWorkspaceWidgets::actionOf(item);
    if (!item || action.isEmpty())
        return GXCommandState{};
    routeItem(item);
    const GXCommandState state = validateCommand(action, contextWindowOf(item), nullptr, item);
    item->setEnabled(state.enabled);
    item->setText(state.title.isEmpty() ? item->property(ownTitleProperty).toString() : state.title);
    if (state.checked != GXCommandState::Unchanged) {
        item->setCheckable(true);
        // Qt's items have no mixed mark: a mixed state shows checked, as some
        // of what the item stands for is on.
        item->setChecked(state.checked != GXCommandState::Off);
    }
    return state;
}

void GXCommandsRouter::menuAboutToShow()
{
    auto* menu = qobject_cast<QMenu*>(sender());
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        if (item->menu())
            attachMenu(item->menu());
        else
            validateItem(item);
    }
}

void GXCommandsRouter::menuAboutToHide()
{
    // Shortcuts only reach enabled items: enable them again so that a key
    // asks the target afresh (itemTriggered validates before running).
    auto* menu = qobject_cast<QMenu*>(sender());
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        if (!item->menu() && !GXWorkspaceWidgets::actionOf(item).isEmpty())
            item->setEnabled(true);
    }
}

void GXCommandsRouter::itemTriggered()
{
    auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    performCommand(GXWorkspaceWidgets::actionOf(item), item, contextWindowOf(item));
}

// ---- Drags -----------------------------------------------------------------------------

void GXCommandsRouter::watchGestures(QObject* control)
{
    if (!control)
        return;
    const QMetaObject* meta = control->metaObject();
    const int started = meta->indexOfSignal(gestureStartedSignal);
    const int ended = meta->indexOfSignal(gestureEndedSignal);
    if (started < 0 || ended < 0)
        return;
    static const QMetaMethod onStarted =
        staticMetaObject.method(staticMetaObject.indexOfSlot("controlGestureStarted()"));
    static const QMetaMethod onEnded = staticMetaObject.method(staticMetaObject.indexOfSlot("controlGestureEnded()"));
    connect(control, meta->method(started), this, onStarted, Qt::UniqueConnection);
    connect(control, meta->method(ended), this, onEnded, Qt::UniqueConnection);
}

void GXCommandsRouter::controlGestureStarted()
{
    QObject* control = sender();
    auto* widget = qobject_cast<QWidget*>(control);
    if (!widget || m_openGestures.contains(control))
        return;
    UndoManager* undoManager = undoManagerFor(widget);
    if (!undoManager)
        return;
    undoManager->beginUndoGrouping();
    m_openGestures.insert(control, undoManager);
    // A control that goes away in the middle of a drag still ends its step.
    connect(control, &QObject::destroyed, this, &GXCommandsRouter::controlGestureEnded, Qt::UniqueConnection);
}

void GXCommandsRouter::controlGestureEnded()
{
    endGesture(sender());
}

void GXCommandsRouter::endGesture(QObject* control)
{
    const auto found = m_openGestures.find(control);
    if (found == m_openGestures.end())
        return;
    const QPointer<UndoManager> undoManager = found.value();
    m_openGestures.erase(found);
    if (undoManager && undoManager->groupingLevel() > 0)
        undoManager->endUndoGrouping();
}

bool GXCommandsRouter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::MouseButtonPress:
        if (watched->isWidgetType())
            watchGestures(watched);
        break;
    case QEvent::Hide:
        // A control hidden in the middle of a drag never sees its release:
        // its step ends here, or the undo manager would refuse every undo.
        if (m_openGestures.contains(watched))
            endGesture(watched);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Command tables --------------------------------------------------------------------

void GXCommandTable::add(const QByteArray& action, Perform perform, Validate validate)
{
    if (action.isEmpty() || !perform)
        return;
    m_commands.insert(action, Command{std::move(perform), std::move(validate)});
}

void GXCommandTable::remove(const QByteArray& action)
{
    m_commands.remove(action);
}

bool GXCommandTable::validateCommand(const QByteArray& action, GXCommandState& state)
{
    const auto found = m_commands.constFind(action);
    if (found == m_commands.constEnd())
        return false;
    if (found->validate)
        found->validate(state);
    return true;
}

void GXCommandTable::performCommand(const QByteArray& action, QObject* sender)
{
    // Copied: the command may change the table.
    const auto found = m_commands.constFind(action);
    if (found == m_commands.constEnd())
        return;
    const Perform perform = found->perform;
    perform(sender);
}
