/*
 * Checks a table delegate that edits a stroke width by a track and opens a style menu from a
 * button at the right. The first test takes the position arithmetic alone. The others send mouse
 * events to the viewport of a real table, let the view pass them to the delegate, and read the
 * result back from the model.
 */
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXStrokeStyleCell.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <cmath>

using namespace ControlTest;

TEST(GXStrokeStyleCell, PointerAndKnobAgreeForAnyRange)
{
    GXStrokeStyleCell cell;
    const struct
    {
        double min, max, x, width;
    } cases[] = {
        {0, 20, 50, 5.0},     // a quarter of 200 points
        {10, 30, 50, 15.0},   // the minimum counts
        {0, 20, -30, 0.0},    // held in the range
        {0, 20, 260, 20.0},
        {5, 5, 50, 5.0},      // an empty range: the minimum, never a non-number
    };
    for (const auto& c : cases) {
        cell.setMinValue(c.min);
        cell.setMaxValue(c.max);
        // The width is the minimum plus the covered share of the range: x 50 of 200 is a quarter,
        // so 10 to 30 gives 10 + 0.25 · 20 = 15.
        const double width = cell.widthAt(c.x, 0, 200);
        EXPECT_TRUE(std::isfinite(width));
        EXPECT_DOUBLE_EQ(width, c.width) << c.min << " " << c.max << " " << c.x;
    }
    EXPECT_EQ(GXStrokeStyleCell::presetsButtonRect(QRectF(0, 0, 200, 40)), QRectF(184, 16, 16, 16));
    EXPECT_TRUE(GXStrokeStyleCell::isOnTrack(150, QRectF(0, 0, 200, 40)));
    // 180 is left of the button, which starts at 184, yet already off the track: that ends 24
    // points before the edge, at 176.
    EXPECT_FALSE(GXStrokeStyleCell::isOnTrack(180, QRectF(0, 0, 200, 40)));
}

namespace {

struct StrokeTable
{
    QTableView view;
    QStandardItemModel model{1, 2};
    // Setting a delegate does not hand it to the view, so the cell is made a child of the view,
    // which deletes it.
    GXStrokeStyleCell* cell = new GXStrokeStyleCell(&view);
    QMenu menu;

    StrokeTable()
    {
        model.setData(model.index(0, 1), QVariantMap{{"width", 2.0}, {"style", 2}}, Qt::EditRole);
        view.setModel(&model);
        view.setItemDelegateForColumn(GXStrokeStyleCell::column, cell);
        // With column 0 hidden the cell starts at x 0, and viewport x is the position on the
        // track.
        view.setColumnHidden(0, true);
        // A grid would take a pixel from the cell's rectangle, and x 50 would no longer be exactly
        // a quarter.
        view.setShowGrid(false);
        view.setColumnWidth(1, 200);
        view.setRowHeight(0, 40);
        view.resize(260, 120);
        cell->setMinValue(0);
        cell->setMaxValue(20);
        for (int style = 0; style < 4; ++style)
            ControlAdditions::addItemWithTitle(menu, QStringLiteral("Style %1").arg(style), style);
        cell->setPopUpMenu(&menu);
        view.show();
    }
    // Reads the model and not the cell, so a test sees only what was really stored.
    double width() const { return model.data(model.index(0, 1), Qt::EditRole).toMap().value("width").toDouble(); }
    QWidget& viewport() { return *view.viewport(); }
};

} // namespace

// Range 0 to 20 over a 200-point column: a drag to x 50 stores 5; the last
// 24 points change nothing; the release stores the last width on the track.
TEST(GXStrokeStyleCell, DragAlongTheTrackSetsTheWidth)
{
    StrokeTable table;
    const QRect cellRect = table.view.visualRect(table.model.index(0, 1));
    ASSERT_EQ(cellRect.x(), 0);
    press(table.viewport(), QPointF(100, cellRect.y() + 5));
    drag(table.viewport(), QPointF(50, cellRect.y() + 5));
    EXPECT_DOUBLE_EQ(table.width(), 5.0);
    // By the arithmetic x 190 would give 19; it is off the track, so 5 stays.
    drag(table.viewport(), QPointF(190, cellRect.y() + 5));
    EXPECT_DOUBLE_EQ(table.width(), 5.0);
    release(table.viewport(), QPointF(190, cellRect.y() + 5));
    EXPECT_DOUBLE_EQ(table.width(), 5.0);
    EXPECT_TRUE(table.view.selectionModel()->isRowSelected(0, QModelIndex()));
}

TEST(GXStrokeStyleCell, PresetsButtonOpensTheMenuOnTheCurrentStyle)
{
    StrokeTable table;
    const QRect cellRect = table.view.visualRect(table.model.index(0, 1));
    const QPointF button = GXStrokeStyleCell::presetsButtonRect(QRectF(cellRect)).center();
    press(table.viewport(), button);
    release(table.viewport(), button);
    // The test goes on while the menu is open, so the cell must show it without blocking.
    EXPECT_TRUE(table.menu.isVisible());
    // The current style's item lies under the pointer.
    const QPoint pointer = table.menu.mapFromGlobal(table.viewport().mapToGlobal(button.toPoint()));
    QAction* under = table.menu.actionAt(pointer);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(ControlAdditions::tag(under), 2);
    EXPECT_DOUBLE_EQ(table.width(), 2.0);
    table.menu.hide();
}
