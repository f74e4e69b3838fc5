#include "Sources/Window/Document/GXCommandsRouter.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSphericalLocatorControl.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// Keeps a copy of a control's value the way a bound model does: each change
// registers the old value for undo. Without grouping every drag step would
// be an undo step of its own.
class BoundModel : public QObject
{
    Q_OBJECT
public:
    BoundModel(QWidget* control, UndoManager* undoManager)
        : value(control->property("value"))
        , m_control(control)
        , m_undoManager(undoManager)
    {
        const QMetaProperty property = control->metaObject()->property(control->metaObject()->indexOfProperty("value"));
        connect(control, property.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("controlChanged()")));
    }
    QVariant value;

public slots:
    void controlChanged() { set(m_control->property("value")); }

private:
    void set(const QVariant& newValue)
    {
        const QVariant old = value;
        m_undoManager->registerUndoWithTarget(this, [this, old] { set(old); });
        value = newValue;
    }
    QWidget* m_control;
    UndoManager* m_undoManager;
};

namespace {

// A command target that answers a fixed set of commands and writes what it
// runs into a shared log.
class TestTarget : public GXCommandTarget
{
public:
    TestTarget(QString name, QStringList* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    // The state this target gives `action`; without an entry it declines.
    std::map<QByteArray, GXCommandState> answers;
    // The tags of the senders seen by validation, by command.
    std::map<QByteArray, QList<int>> validatedTags;

    bool validateCommand(const QByteArray& action, GXCommandState& state) override
    {
        const auto found = answers.find(action);
        if (found == answers.end())
            return false;
        validatedTags[action].append(GXCommandsRouter::tagOf(GXCommandsRouter::validatingSender()));
        state = found->second;
        return true;
    }
    void performCommand(const QByteArray& action, QObject*) override
    {
        m_log->append(m_name + QLatin1Char(' ') + QString::fromLatin1(action));
    }

private:
    QString m_name;
    QStringList* m_log;
};

// A focusable widget that takes commands, like the canvas.
class TargetWidget : public QWidget, public TestTarget
{
public:
    TargetWidget(QStringList* log, QWidget* parent)
        : QWidget(parent)
        , TestTarget(QStringLiteral("focus"), log)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
};

// A document window with its focused canvas, a text field, its controller,
// document and undo manager, and the application behind them, on a router of
// its own.
struct Scene
{
    QStringList log;
    GXCommandsRouter router;
    UndoManager undoManager;
    TestTarget controller{QStringLiteral("controller"), &log};
    TestTarget document{QStringLiteral("document"), &log};
    TestTarget application{QStringLiteral("application"), &log};
    QMainWindow window;
    QWidget* central = new QWidget(&window);
    TargetWidget* canvas = new TargetWidget(&log, central);
    QLineEdit* field = new QLineEdit(central);
    QMenuBar* menuBar = nullptr;

    Scene()
    {
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(canvas);
        layout->addWidget(field);
        window.setCentralWidget(central);
        menuBar = GXMainMenu::installInWindow(&window,
                                              {&controller, [this] { return &document; },
                                               [this] { return &undoManager; }},
                                              &router);
        router.setApplicationTarget(&application);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        canvas->setFocus();
    }

    QAction* item(const char* action, int tag = -1) const { return GXMainMenu::findItem(menuBar, action, tag); }
    // The menu that holds `item`, shown as the menu bar would.
    static void showMenuOf(QAction* item)
    {
        for (QObject* owner : item->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(owner))
                emit menu->aboutToShow();
        }
    }
    static void hideMenuOf(QAction* item)
    {
        for (QObject* owner : item->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(owner))
                emit menu->aboutToHide();
        }
    }
};

GXCommandState answer(bool isEnabled, const QString& title = QString(),
                      GXCommandState::Check check = GXCommandState::Unchanged)
{
    GXCommandState state;
    state.enabled = isEnabled;
    state.title = title;
    state.checked = check;
    return state;
}

GXCommandState enabled(const QString& title = QString(), GXCommandState::Check check = GXCommandState::Unchanged)
{
    return answer(true, title, check);
}

} // namespace

// The focused widget wins over the window controller, which wins over the
// document, which wins over the application; nobody: disabled, not run.
TEST(GXCommandsRouter, DispatchFollowsTheFocusThenTheWindowThenTheApplication)
{
    struct Case
    {
        bool focus, controller, document, application;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, true, true, "focus duplicate:"},
        {false, true, true, true, "controller duplicate:"},
        {false, false, true, true, "document duplicate:"},
        {false, false, false, true, "application duplicate:"},
        {false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        Scene scene;
        if (c.focus)
            scene.canvas->answers["duplicate:"] = enabled();
        if (c.controller)
            scene.controller.answers["duplicate:"] = enabled();
        if (c.document)
            scene.document.answers["duplicate:"] = enabled();
        if (c.application)
            scene.application.answers["duplicate:"] = enabled();
        QAction* duplicate = scene.item("duplicate:");
        ASSERT_NE(duplicate, nullptr);
        Scene::showMenuOf(duplicate);
        EXPECT_EQ(duplicate->isEnabled(), c.expected != nullptr) << c.expected;
        Scene::hideMenuOf(duplicate);
        duplicate->trigger();
        EXPECT_EQ(scene.log, c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList()) << c.expected;
    }
}

// A floating panel is a window of its own: its commands still reach the
// document window's controller, and focus inside it comes first.
TEST(GXCommandsRouter, APanelOfTheWindowReachesItsController)
{
    Scene scene;
    scene.controller.answers["toggleInspectorHUDPanel:"] = enabled();
    QWidget panel(&scene.window, Qt::Tool);
    EXPECT_TRUE(scene.router.performCommand("toggleInspectorHUDPanel:", nullptr, &panel));
    EXPECT_EQ(scene.log, QStringList{QStringLiteral("controller toggleInspectorHUDPanel:")});
    QWidget unrelated;
    EXPECT_FALSE(scene.router.performCommand("toggleInspectorHUDPanel:", nullptr, &unrelated));
}

// Before a menu shows, each item takes its target's state: enabled, title
// (its own again when the target sets none) and check mark; the tag of the
// item reaches the target.
TEST(GXCommandsRouter, ValidationBeforeShowingSetsEnabledTitleAndCheck)
{
    Scene scene;
    scene.controller.answers["toggleInspectorPanel:"] = enabled(QStringLiteral("Hide"));
    scene.controller.answers["switchContentPanel:"] = enabled(QString(), GXCommandState::On);
    scene.controller.answers["groupUngroupSelection:"] = answer(false, QStringLiteral("Ungroup"));

    QAction* toggle = scene.item("toggleInspectorPanel:");
    QAction* page = scene.item("switchContentPanel:", 2);
    QAction* group = scene.item("groupUngroupSelection:");
    QAction* zoom = scene.item("zoomToFit:");
    for (QAction* item : {toggle, page, group, zoom})
        Scene::showMenuOf(item);
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide"));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(page->isCheckable() && page->isChecked());
    EXPECT_EQ(scene.controller.validatedTags["switchContentPanel:"], (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(group->text(), QStringLiteral("Ungroup"));
    EXPECT_FALSE(group->isEnabled());
    // Nobody zooms yet: disabled.
    EXPECT_FALSE(zoom->isEnabled());

    scene.controller.answers["toggleInspectorPanel:"] = enabled();
    Scene::showMenuOf(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show"));
}

// The window's own undo: the undo manager's step name in the title, and Undo
// runs it.
TEST(GXCommandsRouter, UndoGoesToTheWindowsUndoManager)
{
    Scene scene;
    QAction* undo = scene.item("undo:");
    Scene::showMenuOf(undo);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));

    int value = 1;
    scene.undoManager.beginUndoGrouping();
    scene.undoManager.registerUndoWithTarget(&scene.window, [&value] { value = 1; });
    value = 2;
    scene.undoManager.endUndoGrouping();
    scene.undoManager.setActionName(QStringLiteral("Move"));
    Scene::showMenuOf(undo);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Move"));
    Scene::hideMenuOf(undo);
    undo->trigger();
    EXPECT_EQ(value, 1);
}

// A focused field with nothing of its own to undo leaves Undo and Redo to
// the window: a value typed and committed is undone from the menu.
TEST(GXCommandsRouter, AFieldWithoutItsOwnStepsLeavesUndoToTheWindow)
{
    Scene scene;
    int value = 1;
    scene.undoManager.beginUndoGrouping();
    scene.undoManager.registerUndoWithTarget(&scene.window, [&value] { value = 1; });
    value = 2;
    scene.undoManager.endUndoGrouping();
    scene.undoManager.setActionName(QStringLiteral("Distance"));
    scene.field->setFocus();
    ASSERT_FALSE(scene.field->isUndoAvailable());

    QAction* undo = scene.item("undo:");
    Scene::showMenuOf(undo);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Distance"));
    Scene::hideMenuOf(undo);
    undo->trigger();
    EXPECT_EQ(value, 1);

    // Once the field has a step of its own, its own comes first.
    scene.field->insert(QStringLiteral("12"));
    scene.item("undo:")->trigger();
    EXPECT_TRUE(scene.field->text().isEmpty());
    EXPECT_EQ(value, 1);
}

// A shortcut asks again before it runs: a refused command is not run, even
// though its item was enabled when the menu last closed.
TEST(GXCommandsRouter, ARefusedShortcutDoesNotRun)
{
    Scene scene;
    scene.controller.answers["duplicate:"] = enabled();
    QAction* duplicate = scene.item("duplicate:");
    Scene::showMenuOf(duplicate);
    Scene::hideMenuOf(duplicate);
    scene.controller.answers["duplicate:"] = answer(false);
    QTest::keyClick(scene.canvas, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(scene.log.isEmpty());

    scene.controller.answers["duplicate:"] = enabled();
    QTest::keyClick(scene.canvas, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(scene.log, QStringList{QStringLiteral("controller duplicate:")});
}

// A focused text field keeps its editing keys and commands; the window's
// targets are not asked.
TEST(GXCommandsRouter, ATextFieldKeepsItsEditingKeys)
{
    Scene scene;
    for (const char* action : {"copy:", "selectAll:", "paste:", "undo:"})
        scene.controller.answers[action] = enabled();
    scene.field->setText(QStringLiteral("Glyph"));
    scene.field->setFocus();
    scene.field->setSelection(0, 3);

    QTest::keyClick(scene.field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Gly"));
    QTest::keyClick(scene.field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(scene.field->selectedText(), QStringLiteral("Glyph"));

    // The same commands from the menu.
    scene.field->setSelection(3, 2);
    scene.item("copy:")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ph"));
    scene.item("paste:")->trigger();
    EXPECT_EQ(scene.field->text(), QStringLiteral("Glyph"));
    scene.item("undo:")->trigger();
    EXPECT_TRUE(scene.log.isEmpty()) << scene.log.join(QLatin1Char(',')).toStdString();

    // A password never leaves its field.
    scene.field->setEchoMode(QLineEdit::Password);
    scene.field->selectAll();
    EXPECT_FALSE(scene.router.validateCommand("copy:", scene.field).enabled);
}

// The application delegate's commands as a table of closures: a command
// without a validation is enabled; one that validates may refuse.
TEST(GXCommandsRouter, ACommandTableAnswersItsCommands)
{
    Scene scene;
    GXCommandTable table;
    QStringList ran;
    table.add("newDocument:", [&ran](QObject*) { ran.append(QStringLiteral("new")); });
    table.add(
        "terminate:", [&ran](QObject*) { ran.append(QStringLiteral("quit")); },
        [](GXCommandState& state) { state.enabled = false; });
    scene.router.setApplicationTarget(&table);
    EXPECT_TRUE(scene.router.performCommand("newDocument:", nullptr, &scene.window));
    EXPECT_FALSE(scene.router.performCommand("terminate:", nullptr, &scene.window));
    EXPECT_FALSE(scene.router.performCommand("openDocument:", nullptr, &scene.window));
    EXPECT_EQ(ran, QStringList{QStringLiteral("new")});
}

// A drag of a slider, dial or pad is one undo step from press to release.
TEST(GXCommandsRouter, ADragIsOneUndoStep)
{
    struct Case
    {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        QPoint from, to;
    };
    const Case cases[] = {
        {"slider",
         [](QWidget* parent) {
             auto* slider = new GXSlider(parent);
             slider->setMinValue(0);
             slider->setMaxValue(100);
             return slider;
         },
         QPoint(10, 10), QPoint(150, 10)},
        {"dial", [](QWidget* parent) { return new GXCircularSlider(parent); }, QPoint(80, 10), QPoint(10, 80)},
        {"pad", [](QWidget* parent) { return new GXSphericalLocatorControl(parent); }, QPoint(115, 45),
         QPoint(100, 60)},
    };
    for (const Case& c : cases) {
        Scene scene;
        QWidget* control = c.make(scene.central);
        control->setGeometry(0, 0, 160, 160);
        control->show();
        control->raise();
        BoundModel model(control, &scene.undoManager);
        const QVariant before = model.value;

        QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, c.from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = c.from + (c.to - c.from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, control->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(control, &move);
            // Each turn of the event loop would close an automatic step.
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, c.to);
        QCoreApplication::processEvents();

        EXPECT_NE(model.value, before) << c.name;
        ASSERT_TRUE(scene.undoManager.canUndo()) << c.name;
        scene.undoManager.undo();
        EXPECT_EQ(model.value, before) << c.name;
        EXPECT_FALSE(scene.undoManager.canUndo()) << c.name;
        EXPECT_EQ(scene.undoManager.groupingLevel(), 0) << c.name;
    }
}

// A control hidden in the middle of a drag ends its undo step.
TEST(GXCommandsRouter, AHiddenControlEndsItsDrag)
{
    Scene scene;
    auto* slider = new GXSlider(scene.central);
    slider->setGeometry(0, 0, 160, 20);
    slider->show();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(scene.undoManager.groupingLevel(), 1);
    slider->hide();
    EXPECT_EQ(scene.undoManager.groupingLevel(), 0);
}

#include "GXCommandsRouterTest.moc"
