/*
 * Checks a table of layers and its row background by feeding the table a small in-memory model and
 * reading back delegates, geometry, model data and rendered pixels. The model names its columns in
 * the header under IdentifierRole, and a column gets its cell delegate by that name once
 * setModel() has run, so the names must be in place before that call. Mouse events go to the
 * viewport, because a scroll area receives them there and visualRect() is in its coordinates.
 * Model indexes take row then column, while frameOfCell() takes column then row.
 */
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// A model of layers with the named columns in the order given.
std::unique_ptr<QStandardItemModel> layers(const QStringList& identifiers, int rows = 3)
{
    auto model = std::make_unique<QStandardItemModel>(rows, identifiers.size());
    for (int column = 0; column < identifiers.size(); ++column)
        model->setHeaderData(column, Qt::Horizontal, identifiers[column], GXLayersTableView::IdentifierRole);
    // One picture is stored in all rows. QImage copies share their pixels and cache key, which
    // lets the scaling test expect a single scaling per pixel ratio, not one per row.
    QImage preview(96, 48, QImage::Format_ARGB32);
    preview.fill(Qt::red);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < identifiers.size(); ++column) {
            // setItem() below hands the item to the model, which deletes it.
            auto* item = new QStandardItem;
            const QString& identifier = identifiers[column];
            if (identifier == QLatin1String("title"))
                item->setText(QStringLiteral("Layer %1").arg(row));
            else if (identifier == QLatin1String("preview"))
                item->setData(preview, Qt::DecorationRole);
            else if (identifier.endsWith(QLatin1String("_check")))
                item->setData(Qt::Unchecked, Qt::CheckStateRole);
            else if (identifier == QLatin1String("color"))
                item->setData(QColor(Qt::green), Qt::DisplayRole);
            // Items are editable by default, so the flag has to be cleared on the other columns
            // for the double-click test to mean anything.
            item->setEditable(identifier == QLatin1String("title"));
            model->setItem(row, column, item);
        }
    }
    return model;
}

const QStringList allColumns{QStringLiteral("title"), QStringLiteral("preview"), QStringLiteral("visibility_check"),
                             QStringLiteral("locked_check"), QStringLiteral("color")};

} // namespace

// A column named "other" keeps a null delegate and is not counted. The second setModel() must
// count afresh: 5 cells, not 2 + 5.
TEST(GXLayersTableView, GivesCellsToNamedColumnsOnly)
{
    GXLayersTableView table;
    auto partial = layers({QStringLiteral("title"), QStringLiteral("preview"), QStringLiteral("other")});
    table.setModel(partial.get());
    EXPECT_EQ(table.customCellCount(), 2);
    EXPECT_NE(qobject_cast<GXTextFieldCell*>(table.itemDelegateForColumn(0)), nullptr);
    EXPECT_NE(qobject_cast<GXImageCell*>(table.itemDelegateForColumn(1)), nullptr);
    EXPECT_EQ(table.itemDelegateForColumn(2), nullptr);
    auto full = layers(allColumns);
    table.setModel(full.get());
    EXPECT_EQ(table.customCellCount(), 5);
}

TEST(GXLayersTableView, FifthColumnIsSixteenHighAndCentred)
{
    GXLayersTableView table;
    auto model = layers(allColumns);
    table.setModel(model.get());
    // The row height is fixed so that the offset below can be worked out: (24 - 16) / 2 = 4 above
    // and below the 16 high frame. Column 3 serves as the contrast, as its frame fills the whole
    // cell.
    table.verticalHeader()->setDefaultSectionSize(24);
    table.resize(320, 200);
    const QRect row = table.visualRect(model->index(1, 4));
    ASSERT_EQ(row.height(), 24);
    const QRect frame = table.frameOfCell(4, 1);
    EXPECT_EQ(frame.height(), 16);
    EXPECT_EQ(frame.top(), row.top() + 4);
    EXPECT_EQ(table.frameOfCell(3, 1), table.visualRect(model->index(1, 3)));
}

// A title shorter than its bounds is centred: 14 in 30 gives y = (30 - 14) / 2 = 8. One of 40 in
// 30 would start at -5, so it is held at 0 and cut to the height of 30.
TEST(GXLayersTableView, TitleRectanglesAreCentredVertically)
{
    struct Case
    {
        double text;
        double bounds;
        double y;
        double height;
    };
    for (const Case& c : {Case{14, 30, 8, 14}, Case{40, 30, 0, 30}, Case{30, 30, 0, 30}}) {
        const QRectF rect = GXTextFieldCell::titleRectForBounds(QRectF(0, 0, 100, c.bounds), c.text);
        EXPECT_EQ(rect.y(), c.y) << c.text;
        EXPECT_EQ(rect.height(), c.height) << c.text;
    }
}

TEST(GXLayersTableView, NeverTakesFocusYetShowsItsRowsToScreenReaders)
{
    GXLayersTableView table;
    auto model = layers(allColumns);
    table.setModel(model.get());
    table.resize(320, 200);
    table.show();
    EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, table.visualRect(model->index(1, 0)).center());
    EXPECT_FALSE(table.hasFocus());
    // selectedRows() lists a row only when all its columns are selected, so the click on one cell
    // must have selected the full row.
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->tableInterface(), nullptr);
    EXPECT_EQ(accessible->tableInterface()->rowCount(), 3);
}

TEST(GXLayersTableView, DoubleClickEditsTheTitleColumnOnly)
{
    GXLayersTableView table;
    auto model = layers(allColumns);
    table.setModel(model.get());
    table.resize(320, 200);
    table.show();
    // Double-clicking the preview must open no editor, neither on that cell nor on the title
    // beside it.
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, table.visualRect(model->index(0, 1)).center());
    EXPECT_FALSE(table.isEditingIndex(model->index(0, 0)));
    EXPECT_FALSE(table.isEditingIndex(model->index(0, 1)));
    table.selectRow(2);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, table.visualRect(model->index(2, 0)).center());
    EXPECT_TRUE(table.isEditingIndex(model->index(2, 0)));
    // Item views create their editors as children of the viewport, so the search starts there.
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Layer 2"));
}

// The check items hold a check state but are never made user-checkable, so Qt's stock delegate
// would leave them alone. The toggle has to come from the table's own handling, and the result is
// read from the model, not from the screen.
TEST(GXLayersTableView, CheckClickTogglesThroughTheModel)
{
    GXLayersTableView table;
    auto model = layers(allColumns);
    table.setModel(model.get());
    table.resize(320, 200);
    table.show();
    for (int column : {2, 3}) {
        const QPoint centre = table.frameOfCell(column, 1).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(model->index(1, column).data(Qt::CheckStateRole).toInt(), Qt::Checked) << column;
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(model->index(1, column).data(Qt::CheckStateRole).toInt(), Qt::Unchecked) << column;
    }
}

TEST(GXLayersTableView, SelectionFillsAndPreviewsAreScaledOnce)
{
    GXLayersTableView table;
    auto model = layers({QStringLiteral("preview"), QStringLiteral("title")});
    table.setModel(model.get());
    // With rows 30 high, row 0 covers y 0 to 29 and the selected row 1 starts at 30. The samples
    // at y 10 and 32 therefore fall in different rows, x 150 lies to the right of the 60 wide
    // preview column, and (30, 15) is the middle of the first preview.
    table.verticalHeader()->setDefaultSectionSize(30);
    table.setColumnWidth(0, 60);
    table.resize(200, 120);
    table.selectRow(1);
    auto* previews = qobject_cast<GXImageCell*>(table.itemDelegateForColumn(0));
    for (qreal ratio : {1.0, 2.0}) {
        const QImage pixels = render(*table.viewport(), ratio);
        EXPECT_TRUE(near(at(pixels, 150, 32), ColorAdditions::sharpSelectionColor())) << ratio;
        EXPECT_FALSE(near(at(pixels, 150, 10), ColorAdditions::sharpSelectionColor())) << ratio;
        EXPECT_TRUE(near(at(pixels, 30, 15), QColor(Qt::red))) << ratio;
    }
    const int scaled = previews->scaleCount();
    EXPECT_EQ(scaled, 2) << "one preview picture, two ratios";
    // The ratios come back in reverse order. A cache that held only the last size would pass the
    // first render and scale again on the second, so both sizes must be kept.
    render(*table.viewport(), 2);
    render(*table.viewport(), 1);
    EXPECT_EQ(previews->scaleCount(), scaled);
}

// The middle of the row is filled, while x = 2 stays clear because of the inset and (4.2, 4.2) is
// not fully opaque because of the rounding. Without rounded selection the fill reaches the very
// corner, and an unselected row paints nothing at its centre.
TEST(GXSharpTableRowView, SelectionIsInsetAndRounded)
{
    for (qreal ratio : {1.0, 2.0}) {
        GXSharpTableRowView row;
        row.resize(100, 30);
        row.setSelected(true);
        QImage pixels = render(row, ratio);
        const QColor fill = ColorAdditions::sharpSelectionColor();
        EXPECT_TRUE(near(at(pixels, 50, 15), fill)) << ratio;
        EXPECT_EQ(at(pixels, 2, 15).alpha(), 0) << ratio;
        EXPECT_EQ(at(pixels, 4.2, 4.2).alpha() < 255, true) << "rounded corner" << ratio;
        row.setAllowRoundedSelection(false);
        pixels = render(row, ratio);
        EXPECT_TRUE(near(at(pixels, 0, 0), fill)) << ratio;
        row.setSelected(false);
        EXPECT_EQ(at(render(row, ratio), 50, 15).alpha(), 0) << ratio;
    }
}
