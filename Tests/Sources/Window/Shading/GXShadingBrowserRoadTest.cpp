// The shading page of a real document window as a person uses it: the
// relief pop-over and its enabling by placement, the custom ball editor
// opened from the command item and from an empty Custom category, clicks
// that only the Custom category takes, and the ball selected a moment
// after a category shows.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Shading/GXCustomShaderController.h"
#include "Sources/Window/Shading/GXShaderController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test builds and saves its own design, opens it in a window, drives the shading page reached
// through the style controller, and ends in closeShadingBrowserWindow. The custom ball editor is
// one shared instance, so its visibility carries over from one window to the next unless it is
// closed.
class GXShadingBrowserRoadTest : public WindowRoadTest
{
protected:
    // A 600 x 400 design with the text "OX", its fill `fill`, opened in its window with the layer selected.
    GXWindowController* openShadingBrowserDesign(GXApplicationUI& ui, qint32 fill, const QString& ball = QString())
    {
        // This document only serves to write the file. The window works on the document read back
        // from it, so tests must take the layer from shadingBrowserLayer and not from `made`.
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        std::shared_ptr<GX3Layer> made = GX3Layer::defaultLayer3D(false, design.size());
        const QVariantMap attributes{
            {AttributedString::fontAttributeName, QVariant::fromValue(QFont(QStringLiteral("DejaVu Sans"), 160, QFont::Black))}};
        qobject_cast<GX3TextDataSource*>(made->dataSource())->setText(AttributedString(QStringLiteral("OX"), attributes));
        made->styleUnit2D()->setFillType(fill);
        made->styleUnit2D()->shaderUnit()->setRadiusHFFM(25);
        // Without a ball the shader unit keeps the path it was created with, which suits a design
        // with a plain fill.
        if (!ball.isEmpty())
            made->styleUnit2D()->shaderUnit()->setPathToShaderFile(ball);
        design.addLayer(made);
        const QString path = save(design, QStringLiteral("Browser.gyx4"));
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed save or
        // open comes back as null and the caller asserts on it.
        GXWindowController* window = path.isEmpty() ? nullptr : open(ui, path);
        if (window) {
            // The page edits the selected layer, so the selection is made and settled before a
            // test reads or clicks the page.
            window->editView()->setSelectedLayerIndexes({0});
            settle();
        }
        return window;
    }
    // The pointer is borrowed from the window's document and must not be used after the window has
    // closed.
    static GX3Layer* shadingBrowserLayer(GXWindowController* window)
    {
        return qobject_cast<GX3Document*>(window->document())->layers().front().get();
    }
    static void closeShadingBrowserWindow(GXWindowController* window)
    {
        // The shared editor is closed before the window, since a test that stops on a visible
        // editor would otherwise hand it on to the next one.
        GXCustomShaderController* editor = GXCustomShaderController::sharedCustomShaderController();
        if (editor->isVisible())
            editor->close(0);
        // The count is cleared first so that the window does not close with the test's edits still
        // recorded as unsaved.
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
    // Strongly blue and strongly red pixels of the picture.
    static std::pair<int, int> shadingBrowserBlueAndRed(const QImage& picture)
    {
        // A pixel needs one channel above 120 and the other two below 80, so none can count as
        // both. (0, 0, 255) is blue and (200, 30, 30) is red, while black, white and grey count as
        // neither; the checkerboard and bright highlights therefore stay out of the tally.
        int blue = 0, red = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.blue() > 120 && c.red() < 80 && c.green() < 80)
                    ++blue;
                if (c.red() > 120 && c.green() < 80 && c.blue() < 80)
                    ++red;
            }
        return {blue, red};
    }
    static void chooseShadingBrowserCategory(GXShaderController* page, const QString& name)
    {
        QComboBox* popUp = page->categoryPopUp();
        // The entry is looked up by its item data, not by its label, so the shown text does not
        // matter. A name that is not found gives -1, and the assertion then leaves this helper
        // only, not the calling test.
        const int index = popUp->findData(name);
        ASSERT_GE(index, 0) << name.toStdString();
        popUp->setCurrentIndex(index);
        // QComboBox emits activated only when a user picks an entry; setCurrentIndex alone does
        // not, so the signal is sent by hand.
        emit popUp->activated(index);
    }
};

} // namespace

// Both directions are checked: a placement set on the layer's relief unit must reach the open
// pop-over's controls, and a value set on the pop-over's slider must reach the unit.
TEST_F(GXShadingBrowserRoadTest, TheReliefPopoverEnablesItsControlsByPlacement)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadingBrowserDesign(ui, GX3StyleUnit2D::FillShading,
                                                          QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    ASSERT_NE(window, nullptr);
    GXShaderController* page = window->styleController()->shaderController();
    QTest::mouseClick(page->reliefButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(page->isReliefPopoverShown());
    GXGroupControlView* group = page->reliefTextureGroupControlsView();
    ASSERT_NE(group->circularSlider(), nullptr);
    ASSERT_NE(group->stereoSlider(), nullptr);
    GX3MaskUnit* relief = shadingBrowserLayer(window)->styleUnit2D()->shaderUnit()->reliefMaskUnit();

    struct Placement
    {
        qint32 type;
        bool turns;
        bool moves;
    };
    // Type 3 disables both the dial and the stereo slider, type 1 enables only the stereo slider,
    // and type 4 enables both. The scale group and its title go with moving, not turning. Starting
    // from 3 means that the later rounds show controls being enabled again.
    for (const Placement& p : {Placement{3, false, false}, Placement{1, false, true}, Placement{4, true, true}}) {
        relief->setType(p.type);
        settle();
        EXPECT_EQ(group->circularSlider()->isEnabled(), p.turns) << p.type;
        EXPECT_EQ(group->stereoSlider()->isEnabled(), p.moves) << p.type;
        EXPECT_EQ(page->reliefScaleGroup()->isEnabled(), p.moves) << p.type;
        EXPECT_EQ(page->reliefScaleTitle()->isEnabled(), p.moves) << p.type;
    }
    // The amount slider writes the relief's opacity.
    ASSERT_NE(page->reliefAmountGroup()->slider(), nullptr);
    page->reliefAmountGroup()->slider()->setDoubleValue(0.25);
    settle();
    EXPECT_NEAR(relief->opacity(), 0.25, 1e-9);
    QTest::mouseClick(page->reliefButton(), Qt::LeftButton);
    closeShadingBrowserWindow(window);
}

// From the command item a library ball is copied into the custom folder and
// edited; made blue and applied, the layer shows the blue ball, as one step.
TEST_F(GXShadingBrowserRoadTest, TheCommandItemCopiesTheBallAndApplyingTheEditedBallRepaintsTheLayer)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadingBrowserDesign(ui, GX3StyleUnit2D::FillShading,
                                                          QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    ASSERT_NE(window, nullptr);
    GXShaderController* page = window->styleController()->shaderController();
    GX3Layer* layer = shadingBrowserLayer(window);
    // The layer's ball becomes the grid's current row only after the deferred selection has run.
    // The extra 100 ms is a margin; without the wait currentRow() could still be -1.
    QTest::qWait(GXShaderController::deferredSelectionMilliseconds + 100);
    ASSERT_EQ(page->activeCategory(), QStringLiteral("Glossy"));
    ASSERT_GE(page->ballGrid()->currentRow(), 0);
    const auto before = shadingBrowserBlueAndRed(shot(window));
    // This also gives the later comparison with a quarter of the red count a meaningful base.
    EXPECT_GT(before.second, 2000);

    // The command works on the ball current in the grid, which is why the row was asserted above.
    chooseShadingBrowserCategory(page, GXShaderController::customShadersDialogCommand);
    GXCustomShaderController* editor = GXCustomShaderController::sharedCustomShaderController();
    ASSERT_TRUE(editor->isVisible());
    // The number 001 is that of a first copy, so the test counts on a custom folder that holds no
    // earlier copy of this ball.
    const QString copy = QDir(GXPreferencesController::folderCustomShaders()).filePath(QStringLiteral("Red Glossy 001.xml"));
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The editor must have the copy selected, so that edits go to it and not to the library's
    // ball.
    EXPECT_EQ(editor->library().list().fullPath(editor->library().list().selectedCell()), copy);

    // A hue turn of the layer's own goes with the new ball.
    layer->styleUnit2D()->shaderUnit()->setAngleHue(0.3);
    // The colours picked in the shared panel for the ball and diffuse wells.
    const QList<GXColorWell*> wells = editor->mainColorWells();
    ASSERT_EQ(wells.size(), 3);
    // No well is active when the editor opens. Clicking one activates it and, as checked below,
    // deactivates the one clicked before.
    for (GXColorWell* well : wells)
        EXPECT_FALSE(well->isActive());
    QTest::mouseClick(wells.at(0), Qt::LeftButton);
    ASSERT_TRUE(wells.at(0)->isActive());
    wells.at(0)->colorChangedByPanel(QColor(0, 0, 255));
    QTest::mouseClick(wells.at(1), Qt::LeftButton);
    EXPECT_FALSE(wells.at(0)->isActive());
    wells.at(1)->colorChangedByPanel(QColor(0, 0, 200));
    // The first well's colour must survive the change made through the second.
    EXPECT_EQ(editor->model().colorBall, QColor(0, 0, 255));
    EXPECT_EQ(editor->model().colorDiffuse, QColor(0, 0, 200));
    QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(editor->isVisible());
    // The layer stores a path relative to the content root, although the file itself was found
    // above by its full path in the custom folder.
    EXPECT_EQ(layer->styleUnit2D()->shaderUnit()->pathToShaderFile(), QStringLiteral("Shaders/Custom/Red Glossy 001.xml"));
    EXPECT_EQ(layer->styleUnit2D()->shaderUnit()->shaderShape(), 0);
    // The 0.3 set earlier has to be gone: a hue turn left on the layer would shift the ball's blue
    // and upset the pixel counts below.
    EXPECT_DOUBLE_EQ(layer->styleUnit2D()->shaderUnit()->angleHue(), 0.0);
    EXPECT_EQ(page->activeCategory(), GXShaderController::customCategory);
    auto* document = qobject_cast<GX3Document*>(window->document());
    // The expected name goes through the same string lookup, so the check does not depend on the
    // language.
    EXPECT_EQ(document->undoManager()->undoActionName(), StringAdditions::localizedString(QStringLiteral("CHANGE_SHADER")));
    const auto after = shadingBrowserBlueAndRed(shot(window));
    EXPECT_GT(after.first, 2000);
    // Some red may remain, but less than a quarter: with 8000 red pixels before, fewer than 2000
    // may be left.
    EXPECT_LT(after.second, before.second / 4);

    // One step: Ctrl+Z in the window, active again once the dialog has
    // gone, brings the library ball back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    settle();
    // Converted to std::string so that gtest prints readable text on failure; the message adds the
    // undo step then on top.
    EXPECT_EQ(layer->styleUnit2D()->shaderUnit()->pathToShaderFile().toStdString(), "Shaders/Glossy/Red Glossy.xml")
        << document->undoManager()->undoActionName().toStdString();
    closeShadingBrowserWindow(window);
}

// The custom category has to start without balls: that is what opens the editor, and the list is
// later expected to hold exactly one file.
TEST_F(GXShadingBrowserRoadTest, AnEmptyCustomCategoryOpensTheEditorAndOnlyCustomTakesDoubleClicks)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadingBrowserDesign(ui, GX3StyleUnit2D::FillColor);
    ASSERT_NE(window, nullptr);
    GXShaderController* page = window->styleController()->shaderController();
    GXCustomShaderController* editor = GXCustomShaderController::sharedCustomShaderController();

    page->changeCategoryWithName(QStringLiteral("Glossy"));
    // Row 0 is a library ball here, so neither the double click nor the right click may open the
    // editor.
    page->doubleClickItem(0);
    page->rightMouseDownAtRow(0, QPoint());
    EXPECT_FALSE(editor->isVisible());

    chooseShadingBrowserCategory(page, GXShaderController::customCategory);
    ASSERT_TRUE(editor->isVisible());
    // The new ball's file exists as soon as the editor opens, before anything is applied.
    EXPECT_TRUE(QFileInfo::exists(QDir(GXPreferencesController::folderCustomShaders()).filePath(QStringLiteral("Custom 001.xml"))));
    // Cancelled: the page shows the custom category with the new ball.
    QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(page->activeCategory(), GXShaderController::customCategory);
    // Cancelling keeps the file that was created, so the category is no longer empty.
    EXPECT_EQ(page->items(), QStringList{QStringLiteral("Custom 001.xml")});
    // Showing the category and cancelling must leave the layer's plain fill alone.
    EXPECT_EQ(shadingBrowserLayer(window)->styleUnit2D()->fillType(), GX3StyleUnit2D::FillColor);

    // In Custom a double click edits the ball.
    page->doubleClickItem(0);
    EXPECT_TRUE(editor->isVisible());
    editor->close(0);
    closeShadingBrowserWindow(window);
}

// The page notes the row of the layer's ball as pending and makes it current after a delay. The
// first half lets the delay run out; the second changes category in the meantime.
TEST_F(GXShadingBrowserRoadTest, TheLayersBallIsSelectedAMomentLaterUnlessAnotherCategoryShows)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadingBrowserDesign(ui, GX3StyleUnit2D::FillShading,
                                                          QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    ASSERT_NE(window, nullptr);
    GXShaderController* page = window->styleController()->shaderController();
    // Another category shown, then the layer's again.
    page->changeCategoryWithName(QStringLiteral("Basic"));
    // Updating from the layer takes the page back from Basic to the category of the layer's ball.
    page->updateControls(false);
    EXPECT_EQ(page->activeCategory(), QStringLiteral("Glossy"));
    const int pending = page->pendingSelection();
    ASSERT_GE(pending, 0);
    EXPECT_EQ(page->items().at(pending), QStringLiteral("Red Glossy.xml"));
    // Checked without settling first, because running the event loop could let the delayed
    // selection happen.
    EXPECT_EQ(page->ballGrid()->currentRow(), -1);
    QTest::qWait(GXShaderController::deferredSelectionMilliseconds + 100);
    EXPECT_EQ(page->ballGrid()->currentRow(), pending);
    // The same category again: its balls are not read again.
    const QListWidgetItem* shown = page->ballGrid()->item(0);
    page->changeCategoryWithName(QStringLiteral("Glossy"));
    EXPECT_EQ(page->ballGrid()->item(0), shown);

    page->changeCategoryWithName(QStringLiteral("Basic"));
    page->updateControls(false);
    ASSERT_GE(page->pendingSelection(), 0);
    // The pending row belongs to Glossy; applied to this category it would mark an unrelated ball,
    // so no row may become current.
    page->changeCategoryWithName(GXShaderController::environmentCategory);
    QTest::qWait(GXShaderController::deferredSelectionMilliseconds + 100);
    EXPECT_EQ(page->ballGrid()->currentRow(), -1);
    // Nothing was applied by the selections.
    EXPECT_EQ(shadingBrowserLayer(window)->styleUnit2D()->shaderUnit()->pathToShaderFile(),
              QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    closeShadingBrowserWindow(window);
}
