// The layers panel on a person's road: a layer picked by its row, restyled in
// the inspector, the change undone with Ctrl+Z, and its row dragged above the
// other one, each step seen in the canvas's pixels.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QColor kRoadRed(220, 30, 30);
const QColor kRoadBlue(30, 40, 220);

class GXLayersPanelRoadTest : public WindowRoadTest
{
protected:
    // Two stroked rectangles of 600 × 400, red below blue, overlapping in
    // (220, 170)–(320, 260).
    QString writeSample()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        const QRectF boxes[] = {QRectF(100, 100, 220, 160), QRectF(220, 170, 220, 160)};
        const QColor fills[] = {kRoadRed, kRoadBlue};
        for (int i = 0; i < 2; ++i) {
            std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(boxes[i]);
            GX3StyleUnit2D* style = layer->styleUnit2D();
            style->gradientUnit()->setColor(fills[i]);
            style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 2.0)});
            style->strokeUnit()->setIsStroke(true);
            style->setIsShadow(false);
            design.addLayer(layer);
        }
        return save(design, QStringLiteral("Panel.gyx4"));
    }
};

// In document pixels (first row at the top of a 400 high document): the
// middle of the overlap, and a point of the red layer alone.
const QPoint kOverlap(270, 400 - 215);
const QPoint kRedAlone(150, 400 - 130);

bool isReddish(const QColor& colour)
{
    return colour.red() > 150 && colour.blue() < 100;
}

bool isBluish(const QColor& colour)
{
    return colour.blue() > 150 && colour.red() < 100;
}

} // namespace

TEST_F(GXLayersPanelRoadTest, SelectRestyleUndoAndReorderFromThePanel)
{
    const QString path = writeSample();
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->layerCount(), 2);
    GX3Layer* red = document->layerAtIndex(0);
    GXView* canvas = window->editView();
    window->switchContentPanel(3);
    GXLayersPanelController* panel = window->layersPanelController();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    GXLayersTableView* table = panel->tableView();

    const QImage opened = shot(window);
    ASSERT_TRUE(isBluish(opened.pixelColor(kOverlap)));
    ASSERT_TRUE(isReddish(opened.pixelColor(kRedAlone)));

    // The red layer's row (the bottom one) selects it on the canvas.
    const int redRow = int(panel->rowForDocumentIndex(0));
    ASSERT_EQ(redRow, 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(panel->model()->index(redRow, 0)).center());
    settle();
    ASSERT_EQ(canvas->selectedLayerIndexes(), IndexSet{0});

    // A wider stroke typed into the inspector's stroke row shows.
    GXStyleController* style = window->styleController();
    auto* strokeRow = qobject_cast<GXStrokeTableCellView*>(style->strokeTableView()->cellWidget(0, 0));
    ASSERT_NE(strokeRow, nullptr);
    GXTextField* width = strokeRow->widthTextField();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("14"));
    QTest::keyClick(width, Qt::Key_Return);
    settle();
    EXPECT_NEAR(red->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 14.0, 1e-6);
    EXPECT_NEAR(document->layerAtIndex(1)->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 2.0, 1e-6);
    const QImage widened = shot(window);
    EXPECT_GT(worstDifference(widened, opened), 64);

    // Ctrl+Z gives the first pixels back exactly.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window, QKeySequence::Undo);
    settle();
    EXPECT_NEAR(red->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 2.0, 1e-6);
    EXPECT_EQ(worstDifference(shot(window), opened), 0);

    // The red row dragged into the gap above the top row. The table's drag
    // carries its selected rows; the offscreen platform delivers no drags,
    // so what the table hands its model at the drop is handed here.
    ASSERT_EQ(canvas->selectedLayerIndexes(), IndexSet{0});
    std::unique_ptr<QMimeData> dragged(panel->model()->mimeData(table->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(dragged);
    ASSERT_TRUE(panel->model()->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    ASSERT_TRUE(panel->model()->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    settle();
    EXPECT_EQ(document->layerAtIndex(1), red);
    EXPECT_EQ(panel->rowForDocumentIndex(document->indexOfLayer(red)), 0);

    // Where the two overlap red is on top now; elsewhere nothing moved.
    const QImage reordered = shot(window);
    EXPECT_TRUE(isReddish(reordered.pixelColor(kOverlap)));
    EXPECT_EQ(reordered.pixelColor(kRedAlone), opened.pixelColor(kRedAlone));
}

// Controls follow the model when a step is undone or redone: the visibility
// box of a row and the inspector's flip button, each toggled by a click,
// show the layer's state again after Ctrl+Z and after the redo.
TEST_F(GXLayersPanelRoadTest, VisibilityBoxAndFlipButtonFollowUndoAndRedo)
{
    const QString path = writeSample();
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GX3Layer* red = document->layerAtIndex(0);
    window->switchContentPanel(3);
    GXLayersPanelController* panel = window->layersPanelController();
    ASSERT_NE(panel, nullptr);
    GXLayersTableView* table = panel->tableView();
    QAbstractItemModel* model = panel->model();
    const int redRow = int(panel->rowForDocumentIndex(0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(model->index(redRow, 0)).center());
    settle();
    ASSERT_EQ(window->editView()->selectedLayerIndexes(), IndexSet{0});

    // The visibility column is the third one.
    const QModelIndex box = model->index(redRow, 2);
    const auto ticked = [&] { return model->data(box, Qt::CheckStateRole).toInt() == Qt::Checked; };
    // What the table shows is what it last read: a row the model announces
    // nothing for keeps its old paint.
    int announcements = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, table, [&] { ++announcements; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, table,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         if (from.row() <= redRow && redRow <= to.row() && from.column() <= 2 && 2 <= to.column())
                             ++announcements;
                     });
    ASSERT_TRUE(ticked());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(box).center());
    settle();
    ASSERT_FALSE(red->isVisible());
    ASSERT_FALSE(ticked());

    GXSharpButton* flip = window->styleController()->flipXButton();
    ASSERT_FALSE(flip->isChecked());
    QTest::mouseClick(flip, Qt::LeftButton);
    settle();
    ASSERT_TRUE(red->isFlipX());
    ASSERT_TRUE(flip->isChecked());

    struct Step
    {
        QKeySequence::StandardKey key;
        bool flipped, visible;
    };
    const Step steps[] = {{QKeySequence::Undo, false, false},
                          {QKeySequence::Undo, false, true},
                          {QKeySequence::Redo, false, false},
                          {QKeySequence::Redo, true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->editView()->setFocus();
        announcements = 0;
        QTest::keySequence(window, step.key);
        settle();
        EXPECT_EQ(red->isFlipX(), step.flipped);
        EXPECT_EQ(flip->isChecked(), step.flipped);
        EXPECT_EQ(red->isVisible(), step.visible);
        EXPECT_EQ(ticked(), step.visible);
        EXPECT_GT(announcements, 0);
    }
}
