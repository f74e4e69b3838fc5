// A 3D text layer added from the toolbar's add-layer menu takes the arrow
// keys at once: the click on the toolbar leaves the keyboard with the canvas
// (a real X server, xvfb-run, for the engine). Letters typed then replace
// the new layer's text, and one Undo, named, takes the typing back.
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXNewLayerKeysRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }

    // A design of one rectangle, opened in its window with the keyboard on
    // the canvas.
    GXWindowController* openDesign(GXApplicationUI& ui)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(480, 360));
        design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 100, 60)));
        GXWindowController* window = open(ui, save(design, QStringLiteral("Keys.gyx4")));
        if (window) {
            window->editView()->setFocus();
            settle();
        }
        return window;
    }

    // The add-layer menu's row for `action`, as the toolbar's first button
    // offers it.
    static QAction* addLayerRow(GXWindowController* window, const QByteArray& action)
    {
        for (QAction* row : window->addLayerMenu()->actions())
            if (GXWorkspaceWidgets::actionOf(row) == action)
                return row;
        return nullptr;
    }

    // Each key where the window's keyboard is, one turn of the event loop
    // each, as a person types.
    static void type(const QString& keys)
    {
        for (QChar key : keys) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClicks(focus, QString(key));
            settle();
        }
    }

    // The Edit menu's item for `action`, brought up to date as the menu
    // shows it.
    static QAction* editItem(GXWindowController* window, const char* action)
    {
        QAction* item = GXMainMenu::findItem(window->menuBar(), action);
        if (!item)
            return nullptr;
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
            if (menu->actions().contains(item))
                emit menu->aboutToShow();
        return item;
    }

    static QString named(const char* verb, const char* name)
    {
        return StringAdditions::localizedString(QString::fromLatin1(verb)) + QLatin1Char(' ')
               + StringAdditions::localizedString(QString::fromLatin1(name));
    }

    static QString textOf(const GX3Layer* layer) { return layer->textUpdateBound().string(); }
};

} // namespace

TEST_F(GXNewLayerKeysRoadTest, ANew3DTextLayerMovesWithTheArrowKeysAtOnce)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(480, 360));
    design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 100, 60)));
    GXApplicationUI ui;
    GXWindowController* window = open(ui, save(design, QStringLiteral("Keys.gyx4")));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);

    // A click on a toolbar control (the inspector's toggle, twice) leaves
    // the keyboard with the canvas; the add-layer menu's "3D Text" row then
    // adds the layer, as the toolbar's first button offers it.
    ASSERT_FALSE(window->toolbarButtons().isEmpty());
    GXIconButton* inspector = window->toolbarButtons().last();
    QTest::mouseClick(inspector, Qt::LeftButton);
    QTest::mouseClick(inspector, Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), window->editView());
    QAction* threeD = nullptr;
    for (QAction* row : window->addLayerMenu()->actions())
        if (GXWorkspaceWidgets::actionOf(row) == "add3DLayer")
            threeD = row;
    ASSERT_NE(threeD, nullptr);
    threeD->trigger();
    settle();
    ASSERT_EQ(document->layerCount(), 2);
    GX3Layer* layer = document->layerAtIndex(1);
    ASSERT_TRUE(layer->is3D());

    // No click on the canvas: the keys go where the window's keyboard is.
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys, window->editView());
    const QPointF before = layer->originPoint();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(keys, Qt::Key_Right);
        settle();
    }
    EXPECT_GT(layer->originPoint().x(), before.x());
    EXPECT_DOUBLE_EQ(layer->originPoint().y(), before.y());
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

TEST_F(GXNewLayerKeysRoadTest, TypingAfterAddingATextLayerReplacesItsTextInOneNamedUndoStep)
{
    for (const char* action : {"add2DLayer", "add3DLayer"}) {
        SCOPED_TRACE(action);
        GXApplicationUI ui;
        GXWindowController* window = openDesign(ui);
        ASSERT_NE(window, nullptr);
        auto* document = qobject_cast<GX3Document*>(window->document());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), window->editView());
        QAction* row = addLayerRow(window, action);
        ASSERT_NE(row, nullptr);
        row->trigger();
        settle();
        ASSERT_EQ(document->layerCount(), 2);
        GX3Layer* layer = document->layerAtIndex(1);
        const QString placeholder = textOf(layer);
        ASSERT_FALSE(placeholder.isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), window->editView());

        // The first letter takes the keyboard to the text, whose placeholder
        // it replaces; the second follows it.
        type(QStringLiteral("Hi"));
        EXPECT_EQ(textOf(layer), QStringLiteral("Hi"));
        EXPECT_EQ(layer->tag(), 0);
        EXPECT_EQ(QApplication::focusWidget(), window->textInspector()->textView());
        EXPECT_EQ(editItem(window, "undo:")->text(), named("Undo", "TYPING"));

        // One Undo, by its shortcut where the keyboard is, takes the whole
        // word back; Redo brings it again.
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
        settle();
        EXPECT_EQ(textOf(layer), placeholder);
        EXPECT_EQ(editItem(window, "undo:")->text(), named("Undo", "Add Layer"));
        EXPECT_EQ(editItem(window, "redo:")->text(), named("Redo", "TYPING"));
        editItem(window, "redo:")->trigger();
        settle();
        EXPECT_EQ(textOf(layer), QStringLiteral("Hi"));
        document->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
}

TEST_F(GXNewLayerKeysRoadTest, ARunOfTypingEndsWhenTheKeyboardGoesBackToTheCanvas)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    QAction* row = addLayerRow(window, "add3DLayer");
    ASSERT_NE(row, nullptr);
    row->trigger();
    settle();
    GX3Layer* layer = document->layerAtIndex(1);
    const QString placeholder = textOf(layer);
    type(QStringLiteral("Hi"));

    // Back on the canvas the arrow keys move the layer again; a letter
    // typed there goes on after the text, as a step of its own.
    window->editView()->setFocus();
    settle();
    const QPointF before = layer->originPoint();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    settle();
    EXPECT_GT(layer->originPoint().x(), before.x());
    // The space bar is the hand, not a letter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(textOf(layer), QStringLiteral("Hi"));
    EXPECT_EQ(QApplication::focusWidget(), window->editView());
    type(QStringLiteral("!"));
    EXPECT_EQ(textOf(layer), QStringLiteral("Hi!"));

    const std::vector<QString> undone = {QStringLiteral("Hi"), QStringLiteral("Hi"), placeholder};
    for (const QString& text : undone) {
        editItem(window, "undo:")->trigger();
        settle();
        EXPECT_EQ(textOf(layer), text);
    }
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}
