/*
 * Checks a table row whose slider and text field edit one stroke width. A change in either control
 * is copied to the other and reported to the delegate, together with the table the row was given
 * by setControl. The remaining tests cover the start and end of a slider gesture and the separator
 * line, which is compared pixel by pixel.
 */
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// Overrides the width callback only; for a colour change the base's own version applies.
struct Inspector : GXStrokeTableCellViewDelegate
{
    void tableCellViewStrokeWidthDidChange(QWidget* control, QAbstractItemView* table) override
    {
        widthCalls.append({control, table});
    }
    QList<QPair<QWidget*, QAbstractItemView*>> widthCalls;
};

} // namespace

TEST(GXStrokeTableCellView, SliderAndFieldStayInStepAndReportTheControl)
{
    QTableView strokes;
    GXStrokeTableCellView row;
    Inspector inspector;
    row.setDelegate(&inspector);
    row.setControl(&strokes);

    // Setting the value from code reports nothing, so the action is called by hand; together they
    // make exactly one report.
    row.widthSlider()->setDoubleValue(3.5);
    row.changeStrokeWidthAction(row.widthSlider());
    EXPECT_EQ(row.widthTextField()->value().toDouble(), 3.5);
    ASSERT_EQ(inspector.widthCalls.size(), 1);
    EXPECT_EQ(inspector.widthCalls[0].first, row.widthSlider());
    EXPECT_EQ(inspector.widthCalls[0].second, &strokes);

    row.resize(240, 30);
    row.show();
    row.widthTextField()->setFocus();
    // Selecting the text lets the typed 2 replace the 3.5 instead of joining it; Return then
    // commits it.
    row.widthTextField()->selectAll();
    QTest::keyClicks(row.widthTextField(), QStringLiteral("2"));
    QTest::keyClick(row.widthTextField(), Qt::Key_Return);
    EXPECT_EQ(row.widthSlider()->doubleValue(), 2);
    // The slider has followed the field without a report of its own, otherwise there would be
    // three.
    ASSERT_EQ(inspector.widthCalls.size(), 2);
    EXPECT_EQ(inspector.widthCalls[1].first, row.widthTextField());

    // A delegate without the colour callback hears nothing, and nothing fails.
    row.changeStrokeColorAction(row.colorWell());
    EXPECT_EQ(inspector.widthCalls.size(), 2);
}

TEST(GXStrokeTableCellView, PassesTheSliderGestureOn)
{
    GXStrokeTableCellView row;
    row.resize(240, 30);
    row.show();
    QSignalSpy started(&row, &GXStrokeTableCellView::gestureStarted);
    QSignalSpy ended(&row, &GXStrokeTableCellView::gestureEnded);
    Inspector inspector;
    row.setDelegate(&inspector);
    GXSlider* slider = row.widthSlider();
    const QPoint middle = slider->rect().center();
    press(*slider, middle);
    drag(*slider, middle + QPoint(10, 0));
    drag(*slider, middle + QPoint(20, 0));
    release(*slider, middle + QPoint(20, 0));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    // Two drags give at least two reports; the bound leaves room for others in the gesture, while
    // start and end come once.
    EXPECT_GE(inspector.widthCalls.size(), 2);
    EXPECT_EQ(row.widthTextField()->value().toDouble(), slider->doubleValue());
}

TEST(GXStrokeTableCellView, SeparatorRunsAlongTheBottomEdge)
{
    GXStrokeTableCellView row;
    row.resize(30, 30);
    // The pixel columns below hold only for this width, so a row that refuses the size stops the
    // test here.
    ASSERT_EQ(row.size(), QSize(30, 30));
    // Only the separator: the controls are not drawn.
    QImage pixels(60, 60, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(2);
    pixels.fill(Qt::transparent);
    // The default flags would also draw the window background and the children; with none,
    // untouched pixels keep alpha 0.
    row.render(&pixels, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor line = ColorAdditions::sharpBackgroundViewColor();
    // At ratio 2 the line fills pixels 21 to 40 of the bottom row, which is 10.5 to 20.5 points;
    // its neighbours on both sides must be empty.
    EXPECT_TRUE(near(pixels.pixelColor(21, 59), line))
        << pixels.pixelColor(21, 59).name(QColor::HexArgb).toStdString();
    EXPECT_TRUE(near(pixels.pixelColor(40, 59), line));
    EXPECT_EQ(pixels.pixelColor(20, 59).alpha(), 0);
    EXPECT_EQ(pixels.pixelColor(41, 59).alpha(), 0);
    EXPECT_EQ(pixels.pixelColor(30, 57).alpha(), 0);
}
