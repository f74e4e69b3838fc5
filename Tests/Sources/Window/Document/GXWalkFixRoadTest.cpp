// A new user's first steps through a document window: the Undo and Redo
// items name the commands they take back, and an exported PNG shows a
// layer's glow and drop shadow as the canvas does.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Application/GXEnglishNames.h"
#include "Sources/Application/GXExportAccessory.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXPreferencesController.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowCommands.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds small documents on disk, opens them in a real document window and drives that window
// through menu commands, keys, mouse and inspector controls. After a step the tests settle the
// window and read the Undo title, which has to be refreshed through the menu's aboutToShow signal
// before its text means anything. The export test instead grabs the canvas, saves a PNG through
// the file dialog and compares the two pictures over white. The steps within a test build on one
// another, so their order is part of what is checked.
class GXWalkFixRoadTest : public WindowRoadTest
{
protected:
    QString writeWalkDesign()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(500, 360));
        design.addLayer(core3test::rectangleLayer(QRectF(60, 80, 160, 110)));
        return save(design, QStringLiteral("Walk.gyx4"));
    }

    // A design with one rectangle carrying a glow and a drop shadow of
    // the given colours.
    QString writeEffectsDesign(const QColor& glow, const QColor& shadow)
    {
        // The rectangle leaves at least 70 units of page on each side (90 left, 120 right, 70
        // above, 80 below), so the glow and the shadow have room to fade out on the page.
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(360, 240));
        std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(90, 70, 150, 90));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->gradientUnit()->setColor(QColor(40, 90, 200));
        style->glowUnit()->setIsGlow(true);
        style->glowUnit()->setColor(glow);
        style->glowUnit()->setWidth(12);
        style->glowUnit()->setBlur(8);
        style->setIsShadow(true);
        style->shadowUnit()->setColor(shadow);
        style->shadowUnit()->setOffset(14);
        style->shadowUnit()->setBlur(6);
        design.addLayer(layer);
        return save(design, QStringLiteral("Effects.gyx4"));
    }

    // File > Export to File... answered with a PNG at `path`.
    static bool exportPNG(GXWindowController* window, const QString& path)
    {
        bool answered = false;
        // Queued before the command is sent, because the dialog runs modally and the code below
        // the command would come too late to answer it. The lambda refers to local variables, so
        // it must have run before this function returns.
        QTimer::singleShot(0, [&] {
            // Polls for the dialog up to 300 times, 10 ms apart, so a dialog that does not come up
            // ends the wait after about three seconds instead of hanging the test.
            for (int i = 0; i < 300 && !answered; ++i) {
                if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    if (auto* accessory = panel->findChild<GXExportAccessory*>())
                        accessory->savePopup()->setCurrentIndex(
                            accessory->savePopup()->findData(GX3DocumentExport::typePNG));
                    panel->selectFile(path);
                    // QFileDialog::accept() is protected, so it is invoked by name through the
                    // meta-object.
                    QMetaObject::invokeMethod(panel, "accept");
                    answered = true;
                    return;
                }
                // Waiting here keeps events running, which lets the dialog appear between two
                // looks.
                QTest::qWait(10);
            }
        });
        window->performCommand("saveDocumentTo:", nullptr);
        settle();
        // True means only that the dialog was answered; whether a readable file was written is for
        // the caller to check.
        return answered;
    }

    // The picture over white, as the canvas's page shows it.
    static QImage overWhite(const QImage& picture)
    {
        // RGB32 has no alpha, so transparency is resolved here and not left to the comparison. A
        // pixel of (120, 0, 0, 200) becomes about (149, 55, 55) over white.
        QImage page(picture.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(0, 0, picture);
        return page;
    }

    // The Undo item's title as the Edit menu shows it (the Redo item's is
    // brought up to date with it).
    static QString undoTitle(GXWindowController* window)
    {
        QAction* undo = GXMainMenu::findItem(window->menuBar(), "undo:");
        // An empty title matches no expected one, so a missing item fails the comparison instead
        // of crashing the test.
        if (!undo)
            return QString();
        // The signal is sent by hand to the menu holding the item, which updates the titles
        // without opening a menu on screen. The search is recursive, so submenus are covered too.
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
            if (menu->actions().contains(undo))
                emit menu->aboutToShow();
        return undo->text();
    }
};

} // namespace

TEST_F(GXWalkFixRoadTest, UndoItemNamesTheCommandsAPersonUses)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeWalkDesign());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GXView* canvas = window->editView();
    // The keys go to the canvas from the start.
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    // Builds the expected title from the same lookup the application uses, word by word, so the
    // test does not depend on which translation is in force.
    const auto named = [](const char* name) {
        return StringAdditions::localizedString(QStringLiteral("Undo")) + QLatin1Char(' ')
               + StringAdditions::localizedString(QString::fromLatin1(name));
    };

    ASSERT_TRUE(runWindowCommand(*window, "add2DLayer"));
    settle();
    EXPECT_EQ(undoTitle(window), named("Add Layer"));

    canvas->setFocus();
    // One arrow key moves the layer just added; its step is registered under a key, not a phrase,
    // and is looked up like the others.
    QTest::keyClick(canvas, Qt::Key_Right);
    settle();
    EXPECT_EQ(undoTitle(window), named("CHANGE_ORIGIN"));

    window->styleController()->dropShadowCheck()->click();
    settle();
    // The name is taken from the undo manager and not fixed here: it must not be empty, and the
    // menu must show it as it stands, without a further lookup.
    const QString shadowName = document->undoManager()->undoActionName();
    EXPECT_FALSE(shadowName.isEmpty());
    EXPECT_EQ(undoTitle(window), StringAdditions::localizedString(QStringLiteral("Undo")) + QLatin1Char(' ') + shadowName);

    ASSERT_TRUE(runWindowCommand(*window, "delete:"));
    settle();
    EXPECT_EQ(undoTitle(window), named("Delete Layer"));

    // Undo takes the deletion back; Redo then names it.
    QAction* undo = GXMainMenu::findItem(window->menuBar(), "undo:");
    ASSERT_NE(undo, nullptr);
    // Called for its effect, not its result: the menu is brought up to date first, since a
    // disabled QAction ignores trigger().
    undoTitle(window);
    undo->trigger();
    settle();
    QAction* redo = GXMainMenu::findItem(window->menuBar(), "redo:");
    ASSERT_NE(redo, nullptr);
    undoTitle(window);
    EXPECT_EQ(redo->text(), StringAdditions::localizedString(QStringLiteral("Redo")) + QLatin1Char(' ')
                                + StringAdditions::localizedString(QStringLiteral("Delete Layer")));
}

TEST_F(GXWalkFixRoadTest, AnExportedPNGShowsGlowAndShadowAsTheCanvasDoes)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeEffectsDesign(QColor(255, 200, 0), QColor(120, 0, 0, 200)));
    ASSERT_NE(window, nullptr);
    // Taken before the export, so the reference picture cannot be touched by anything the dialog
    // does to the window.
    const QImage canvas = shot(window);
    const QString path = folder.filePath(QStringLiteral("Effects.png"));
    ASSERT_TRUE(exportPNG(window, path));
    // Loading yields a null image when the file is missing or unreadable, so this is the real
    // check that the export wrote something.
    QImage exported(path);
    ASSERT_FALSE(exported.isNull());
    // The pixels are compared place by place, which needs one exported pixel for each pixel of the
    // grab.
    ASSERT_EQ(exported.size(), canvas.size());
    exported = overWhite(exported);
    // The canvas's grab holds the page's border: the page inside it is
    // compared. The two blurs differ a little at the shadow's corners;
    // blending in another light than the canvas's differs by 30 and more.
    const QRect inside = QRect(QPoint(0, 0), canvas.size()).adjusted(3, 3, -3, -3);
    // The margin of 3 turns a 360 by 240 picture into a 354 by 234 region. The limit of 20 lets
    // the blur differences pass and still catches the 30 of a wrong blend.
    EXPECT_LE(worstDifference(canvas.copy(inside), exported.copy(inside)), 20);
}

// With the application's English names, every step a person takes in the
// window reads as words in the Edit menu: no step shows a key, a property
// or a bare "Undo".
TEST_F(GXWalkFixRoadTest, UndoItemNamesEveryStepInWords)
{
    GXEnglishNames names;
    ASSERT_TRUE(QCoreApplication::installTranslator(&names));
    // Removes the translator however the test ends, also when a failed ASSERT returns early, so
    // later tests do not inherit the English names. Being declared after the names and before the
    // UI, it acts once the UI is gone and while the names still exist.
    struct RemoveNames
    {
        GXEnglishNames* names;
        ~RemoveNames() { QCoreApplication::removeTranslator(names); }
    } removeNames{&names};

    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeWalkDesign());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GXView* canvas = window->editView();
    canvas->setSelectedLayerIndexes(IndexSet{0});
    settle();
    GX3Layer* layer = canvas->currentLayer();
    ASSERT_NE(layer, nullptr);
    GXStyleController* inspector = window->styleController();

    // The rows run in order on the same layer and each starts from the state the last one left:
    // choosing the plain fill is a change only because the gradient was chosen just before.
    const struct
    {
        const char* what;
        std::function<void()> edit;
        const char* title;
    } cases[] = {
        {"gradient fill chosen", [&] { inspector->plainOrGradientFillMatrix()->button(1)->click(); },
         "Undo Fill Type"},
        {"plain fill chosen", [&] { inspector->plainOrGradientFillMatrix()->button(0)->click(); }, "Undo Fill Type"},
        {"fill switched off",
         [&] {
             // As the Fill header's switch writes through its binding.
             window->selectedLayersController()->setValueForKeyPath(false,
                                                                     QStringLiteral("selection.styleUnit2D.isFill"));
         },
         "Undo Fill"},
        {"stroke switched on", [&] { inspector->strokeSwitch()->click(); }, "Undo Stroke"},
        {"shadow distance typed",
         [&] {
             // The value is set by code, so the action is then called with the field as its
             // sender, as typing would end.
             inspector->offSetShadowTextField()->setValue(9.0);
             inspector->shadowControls(inspector->offSetShadowTextField());
         },
         "Undo Shadow Offset"},
        {"layer moved with the mouse",
         [&] {
             const QPointF from = layer->bounds().center();
             const auto at = [canvas](const QPointF& point) {
                 return canvas->documentToWidget().map(point).toPoint();
             };
             QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(from));
             // Moves to 8, 16, 24 and 32 units right of the centre in document space; the release
             // comes at the same 32. Mapping through documentToWidget keeps the distance right at
             // any zoom.
             for (int step = 1; step <= 4; ++step)
                 QTest::mouseMove(canvas, at(from + QPointF(8 * step, 0)));
             QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(from + QPointF(32, 0)));
         },
         "Undo Move"},
    };
    for (const auto& c : cases) {
        // Read before the edit, so the move can be measured against where the layer stood.
        const QPointF origin = layer->originPoint();
        c.edit();
        settle();
        EXPECT_EQ(undoTitle(window), QString::fromLatin1(c.title)) << c.what;
        if (QString::fromLatin1(c.title) == QStringLiteral("Undo Move")) {
            // The pointer travels 32 units and the layer must follow by more than 20, which leaves
            // 12 units of slack.
            EXPECT_GT(layer->originPoint().x(), origin.x() + 20) << c.what;
        }
    }

    // The keys and key paths of the steps the tables name, as words.
    const struct
    {
        // These go straight to the naming function, with no edit made. The blur row shows that an
        // effect's identifier inside the path, with its suffix, must still come out as a plain
        // word.
        const char* keyPath;
        const char* name;
    } paths[] = {
        {"dataProvider3D.chamferShape", "Bevel"},
        {"dataProvider3D.chamfer", "Bevel Size"},
        {"dataProvider3D.thickness", "Thickness"},
        {"depth3DCentered", "Depth"},
        {"dataProvider2D.postEffect.{GXBlurFilter}A1B2.Visible", "Blur"},
        {"centerPoint", "Move"},
    };
    for (const auto& p : paths)
        EXPECT_EQ(GXLayersController::undoActionNameForKeyPath(QString::fromLatin1(p.keyPath)),
                  QString::fromLatin1(p.name))
            << p.keyPath;
    // Each key contains underscores, so one that comes back untranslated is caught without fixing
    // the wording here.
    for (const char* key : {"CHANGE_FILL_TYPE", "CHANGE_SHADER", "CHANGE_SHADOW_BLUR", "CHANGE_SHADOW_COLOR",
                            "CHANGE_GLOW_WIDTH", "CHANGE_GLOW_TINT", "CHANGE_INNER_SHADOW_OFFSET"}) {
        const QString name = StringAdditions::localizedString(QString::fromLatin1(key));
        EXPECT_FALSE(name.contains(QLatin1Char('_'))) << key;
    }
}
