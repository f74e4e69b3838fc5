// A person's road through the application once, end to end: a styled design
// opened through the application's document controller into its window, a
// layer selected on the canvas and another in the layers panel, restyled
// (fill, stroke, shadow, an effect), moved with the arrow keys, undone and
// redone, saved, closed and opened again with the same pixels on the canvas.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QColor kFills[] = {QColor(40, 60, 220), QColor(220, 120, 30), QColor(30, 160, 90)};
const QColor kRoadStrokeColour(20, 20, 20);

class GXUserRoadEndToEndTest : public WindowRoadTest
{
protected:
    // A design of 600 × 400 with three rectangles, each with a fill, a
    // stroke and a drop shadow, written as a package into the folder.
    QString writeSample()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(40 + 180 * i, 120, 140, 100));
            GX3StyleUnit2D* style = layer->styleUnit2D();
            style->gradientUnit()->setColor(kFills[i]);
            style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(kRoadStrokeColour, 2.0)});
            style->strokeUnit()->setIsStroke(true);
            style->shadowUnit()->setOffset(3.0);
            style->setIsShadow(i != 1);
            design.addLayer(layer);
        }
        return save(design, QStringLiteral("Road.gyx4"));
    }

    // Clicks a point on the ink of layer `index`, as a person selects it.
    static bool clickLayer(GXWindowController* window, int index)
    {
        GXView* canvas = window->editView();
        const QRectF box = canvas->document()->layerAtIndex(index)->bounds();
        QPointF onInk = box.center();
        for (double y = box.top(); y < box.bottom() && canvas->pickLayer(onInk) != index; y += 4)
            for (double x = box.left(); x < box.right() && canvas->pickLayer(onInk) != index; x += 4)
                onInk = QPointF(x, y);
        if (canvas->pickLayer(onInk) != index)
            return false;
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->documentToWidget().map(onInk).toPoint());
        return canvas->selectedLayerIndexes() == IndexSet{index};
    }
};

} // namespace

TEST_F(GXUserRoadEndToEndTest, EditSaveCloseAndReopenKeepsTheCanvas)
{
    const QString path = writeSample();
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->layerCount(), 3);
    GXView* canvas = window->editView();
    GXStyleController* style = window->styleController();
    const QImage opened = shot(window);

    // Select the first rectangle on the canvas, then the second in the
    // layers panel.
    ASSERT_TRUE(clickLayer(window, 0));
    GXLayersPanelController* layers = window->layersPanelController();
    ASSERT_NE(layers, nullptr);
    const int row = int(layers->rowForDocumentIndex(1));
    QTest::mouseClick(layers->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      layers->tableView()->visualRect(layers->model()->index(row, 0)).center());
    ASSERT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});
    GX3Layer* layer = document->layerAtIndex(1);
    GX3StyleUnit2D* unit = layer->styleUnit2D();

    // Fill: the colour well takes the shared colour panel, the pick lands
    // on the layer.
    const QColor picked(200, 30, 120);
    QTest::mouseClick(style->fillColorWell(), Qt::LeftButton);
    ASSERT_EQ(GXColorPanel::client(), style->fillColorWell());
    GXColorPanel::sharedColorPanel()->setCurrentColor(picked);
    settle();
    EXPECT_EQ(unit->gradientUnit()->color(), picked);
    EXPECT_EQ(document->layerAtIndex(0)->styleUnit2D()->gradientUnit()->color(), kFills[0]);
    QTest::mouseClick(style->fillColorWell(), Qt::LeftButton);
    // The person closes the panel and goes back to the document window.
    GXColorPanel::sharedColorPanel()->hide();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Stroke: a width typed into the stroke row.
    auto* strokeRow = qobject_cast<GXStrokeTableCellView*>(style->strokeTableView()->cellWidget(0, 0));
    ASSERT_NE(strokeRow, nullptr);
    GXTextField* width = strokeRow->widthTextField();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("9"));
    QTest::keyClick(width, Qt::Key_Return);
    settle();
    EXPECT_NEAR(unit->strokeUnit()->widthStrokeForIndex(0), 9.0, 1e-6);

    // Shadow: the drop-shadow switch.
    ASSERT_FALSE(unit->isShadow());
    style->dropShadowCheck()->click();
    settle();
    EXPECT_TRUE(unit->isShadow());

    // An effect: "Blur" from the add-effect menu.
    QAction* blur = nullptr;
    for (QAction* item : style->distortionEffectsMenu()->actions())
        if (item->text() == QStringLiteral("Blur"))
            blur = item;
    ASSERT_NE(blur, nullptr);
    blur->trigger();
    settle();
    ASSERT_EQ(layer->dataProvider2D()->postEffectCount(), 1);
    EXPECT_EQ(layer->dataProvider2D()->postEffects().first().toMap().value(QStringLiteral("filter_id")).toString(),
              QStringLiteral("GXBlurFilter"));
    const QImage restyled = shot(window);
    EXPECT_GT(worstDifference(restyled, opened), 64);

    // Move: three steps right with the arrow key on the canvas.
    const QPointF origin = layer->bounds().topLeft();
    canvas->setFocus();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(canvas, Qt::Key_Right);
        settle();
    }
    EXPECT_GT(layer->bounds().left(), origin.x());
    EXPECT_DOUBLE_EQ(layer->bounds().top(), origin.y());
    const QImage moved = shot(window);
    EXPECT_NE(moved, restyled);

    // Undo the moves, then redo them: the canvas goes back and forth
    // exactly.
    // Each key press is its own step.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(document->undoManager()->undoActionName(),
                  StringAdditions::localizedString(QStringLiteral("CHANGE_ORIGIN")));
        QTest::keySequence(window, QKeySequence::Undo);
        settle();
    }
    EXPECT_EQ(layer->bounds().topLeft(), origin);
    EXPECT_EQ(shot(window), restyled);
    for (int i = 0; i < 3; ++i) {
        QTest::keySequence(window, QKeySequence::Redo);
        settle();
    }
    EXPECT_GT(layer->bounds().left(), origin.x());
    EXPECT_EQ(shot(window), moved);
    ASSERT_TRUE(document->isDocumentEdited());

    // File > Save through the menu bar's item, into the design's own file.
    QAction* save = GXMainMenu::findItem(window->menuBar(), "saveDocument:");
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_FALSE(document->isDocumentEdited());

    // Close the window: the document closes with it.
    QPointer<GXWindowController> closed = window;
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ui.controller().documents().isEmpty());
    EXPECT_TRUE(closed.isNull());

    // Open it again: the edits are there and the canvas shows them.
    GXWindowController* again = open(ui, path);
    ASSERT_NE(again, nullptr);
    auto* reopened = qobject_cast<GX3Document*>(again->document());
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->layerCount(), 3);
    GX3Layer* kept = reopened->layerAtIndex(1);
    EXPECT_EQ(kept->styleUnit2D()->gradientUnit()->color(), picked);
    EXPECT_NEAR(kept->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 9.0, 1e-6);
    EXPECT_TRUE(kept->styleUnit2D()->isShadow());
    EXPECT_EQ(kept->dataProvider2D()->postEffectCount(), 1);
    EXPECT_GT(kept->bounds().left(), origin.x());
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_EQ(worstDifference(shot(again), moved), 0);
    again->close();
}
