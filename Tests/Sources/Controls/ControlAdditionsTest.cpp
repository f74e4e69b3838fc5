/*
 * Exercises the ControlAdditions helpers on live Qt widgets: combo boxes, button groups, menus and
 * list views. Each test builds its own widgets on the stack, so no state passes from one test to
 * the next and they can run in any order. The two titles overloads flatten a widget into a string
 * list, so that a single comparison checks both the number and the order of its items. Matrix
 * supplies the button group for the cell lookups, laid out for real so that cell frames can be
 * compared.
 */
#include "Sources/Controls/ControlAdditions.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QStringListModel>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ControlAdditions;

namespace {

QStringList titles(const QComboBox& popUp)
{
    QStringList result;
    for (int i = 0; i < popUp.count(); ++i)
        result.append(popUp.itemText(i));
    return result;
}

// A separator has no text of its own, so it is written as "-" and still takes a place in the list.
// That lets a test check where separators stand among the items.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* item : menu.actions())
        result.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return result;
}

// A 2 x 2 radio matrix: cells laid out in a grid of their parent.
struct Matrix
{
    // The cells are children of view, which deletes them; the vector holds plain pointers that are
    // valid only as long as the Matrix. Titles and represented objects are set here, so the tests
    // can refer to a cell by its index.
    Matrix()
    {
        auto* layout = new QGridLayout(&view);
        const char* names[] = {"Plain", "Chess", "Stripes", "Dots"};
        for (int i = 0; i < 4; ++i) {
            auto* cell = new QRadioButton(QString::fromLatin1(names[i]), &view);
            // Row is i / 2 and column is i % 2: cell 1 lands in row 0, column 1, cell 2 in row 1,
            // column 0, and cell 3 in row 1, column 1.
            layout->addWidget(cell, i / 2, i % 2);
            group.addButton(cell);
            cells.push_back(cell);
        }
        setRepresentedObject(cells[0], QStringLiteral("WhiteColor"));
        setRepresentedObject(cells[1], 7); // not a string
        // Cells 2 and 3 share one object on purpose, so that a lookup has to choose between two
        // matches.
        setRepresentedObject(cells[2], QStringLiteral("ChessDesc"));
        setRepresentedObject(cells[3], QStringLiteral("ChessDesc"));
        // The view is never shown, so the layout has to be activated by hand after the resize.
        // Without this the cells would keep their default geometry and the frame checks in
        // MatrixCells would have no grid to measure.
        view.resize(200, 80);
        layout->activate();
    }
    QWidget view;
    QButtonGroup group;
    std::vector<QAbstractButton*> cells;
};

} // namespace

TEST(ControlAdditions, RemoveItemsWithTitles)
{
    QComboBox popUp;
    popUp.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")});
    // The selected item is C, which the first call removes, so the box also has to cope with
    // losing its selection. The items go from A B A C to B A C, X matches nothing, and C leaves B
    // A.
    popUp.setCurrentIndex(3);
    // Each title removes its first item only, once per mention.
    removeItemsWithTitles(popUp, {QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("C")});
    EXPECT_EQ(titles(popUp), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    // The button shows its selected item.
    ASSERT_GE(popUp.currentIndex(), 0);
    EXPECT_EQ(popUp.currentText(), popUp.itemText(popUp.currentIndex()));
    // The titles are given in another order than the items, which stand as B, A. Both still go,
    // and an emptied box reports an empty current text.
    removeItemsWithTitles(popUp, {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(popUp.count(), 0);
    EXPECT_EQ(popUp.currentText(), QString());
}

TEST(ControlAdditions, PopUpItemsByRepresentedObject)
{
    QComboBox popUp;
    // The number 5 and the string "5" are both present, so the lookups below have to tell an
    // integer object from a string one.
    popUp.addItem(QStringLiteral("Five"), 5);
    popUp.addItem(QStringLiteral("Text"), QStringLiteral("5"));
    popUp.addItem(QStringLiteral("Wood"), QStringLiteral("wood"));
    popUp.addItem(QStringLiteral("None"));

    selectItemWithRepresentedObject(popUp, QStringLiteral("wood"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    selectItemWithRepresentedObject(popUp, 5);
    EXPECT_EQ(popUp.currentIndex(), 0);
    // No such item: the selection is cleared.
    selectItemWithRepresentedObject(popUp, QStringLiteral("stone"));
    EXPECT_EQ(popUp.currentIndex(), -1);
    // Selects a row first: the index is already -1 from the previous check, and without this line
    // the next call could do nothing and still pass.
    popUp.setCurrentIndex(1);
    // The item "None" carries no data, yet an invalid variant is not expected to match it: the
    // selection is cleared instead of moving to row 3.
    selectItemWithRepresentedObject(popUp, QVariant());
    EXPECT_EQ(popUp.currentIndex(), -1);

    // Only string objects count as represented strings.
    EXPECT_EQ(itemWithRepresentedString(popUp, QStringLiteral("5")), 1);
    // The string lookups return a row whatever the selection is; the current index is -1 at this
    // point.
    EXPECT_EQ(itemWithRepresentedString(popUp, QStringLiteral("wood")), 2);
    EXPECT_EQ(itemWithRepresentedString(popUp, QStringLiteral("stone")), -1);
}

TEST(ControlAdditions, MatrixCells)
{
    Matrix matrix;
    // A null string finds no cell, even though cell 1 holds an object that is not a string.
    EXPECT_EQ(cellWithRepresentedString(matrix.group, QString()), nullptr);
    EXPECT_EQ(cellWithRepresentedString(matrix.group, QStringLiteral("WhiteColor")), matrix.cells[0]);
    // The first in cell order; the cell whose object is no string is skipped.
    EXPECT_EQ(cellWithRepresentedString(matrix.group, QStringLiteral("ChessDesc")), matrix.cells[2]);
    // Cell 1 holds the integer 7. It must not be converted to "7" for the comparison.
    EXPECT_EQ(cellWithRepresentedString(matrix.group, QStringLiteral("7")), nullptr);

    EXPECT_EQ(cellByTitle(matrix.group, QStringLiteral("Stripes")), matrix.cells[2]);
    // Titles are compared with case, so "stripes" does not find "Stripes".
    EXPECT_EQ(cellByTitle(matrix.group, QStringLiteral("stripes")), nullptr);

    // Cell 3 is in the second row and second column, so cell 2 is its left neighbour and cell 1
    // the one above it. The two comparisons below rest on that.
    const QRect frame = frameOfCell(matrix.group, matrix.cells[3]);
    EXPECT_EQ(frame, matrix.cells[3]->geometry());
    EXPECT_FALSE(frame.isEmpty());
    EXPECT_GT(frame.x(), frameOfCell(matrix.group, matrix.cells[2]).x()); // second column
    EXPECT_GT(frame.y(), frameOfCell(matrix.group, matrix.cells[1]).y()); // second row

    // A cell of another matrix has the zero frame.
    Matrix other;
    EXPECT_EQ(frameOfCell(matrix.group, other.cells[0]), QRect());
    EXPECT_EQ(frameOfCell(matrix.group, nullptr), QRect());
}

TEST(ControlAdditions, AddMenuItems)
{
    QMenu menu;
    QAction* wood = addItemWithTitle(menu, QStringLiteral("Wood"), QStringLiteral("wood.png"), 3);
    // This overload takes a tag and no represented object, so the object read back below has to be
    // an invalid variant rather than an empty string.
    QAction* plain = addItemWithTitle(menu, QStringLiteral("Plain"), 0);
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("Wood"), QStringLiteral("Plain")}));
    EXPECT_EQ(representedObject(wood), QVariant(QStringLiteral("wood.png")));
    EXPECT_EQ(tag(wood), 3);
    EXPECT_FALSE(representedObject(plain).isValid());
    EXPECT_EQ(tag(plain), 0);
    EXPECT_TRUE(wood->shortcut().isEmpty());
    // The menu is the parent of the new action and so deletes it; callers must not delete the
    // returned pointer themselves.
    EXPECT_EQ(wood->parent(), &menu);
}

TEST(ControlAdditions, AppendMenuCopiesItems)
{
    QMenu other;
    // Grid gets an object, a tag, a check state and a shortcut, so that a copy which drops one of
    // them fails a check below.
    QAction* grid = addItemWithTitle(other, QStringLiteral("Grid"), QStringLiteral("grid"), 7);
    grid->setCheckable(true);
    grid->setChecked(true);
    grid->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    other.addSeparator();
    QMenu* sub = other.addMenu(QStringLiteral("More"));
    addItemWithTitle(*sub, QStringLiteral("Inner"), 1);
    int triggered = 0;
    QObject::connect(grid, &QAction::triggered, [&] { ++triggered; });

    QMenu menu;
    addItemWithTitle(menu, QStringLiteral("First"), 0);
    appendMenu(menu, other);

    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("First"), QStringLiteral("Grid"), QStringLiteral("-"),
                                         QStringLiteral("More")}));
    // The other menu is unchanged.
    EXPECT_EQ(titles(other), (QStringList{QStringLiteral("Grid"), QStringLiteral("-"), QStringLiteral("More")}));
    // The same pointer is still first in the source menu: its actions were copied and not moved.
    EXPECT_EQ(other.actions().at(0), grid);

    QAction* copy = menu.actions().at(1);
    EXPECT_NE(copy, grid);
    EXPECT_EQ(representedObject(copy), QVariant(QStringLiteral("grid")));
    EXPECT_EQ(tag(copy), 7);
    // Checked before the copy is triggered, because triggering a checkable action also toggles it.
    EXPECT_TRUE(copy->isChecked());
    EXPECT_EQ(copy->shortcut(), grid->shortcut());
    // Choosing the copy does what the original does.
    copy->trigger();
    EXPECT_EQ(triggered, 1);

    // Item 3 is the submenu. It must come over as a separate QMenu with its own actions, not as a
    // second reference to sub.
    QMenu* subCopy = menu.actions().at(3)->menu();
    ASSERT_NE(subCopy, nullptr);
    EXPECT_NE(subCopy, sub);
    EXPECT_EQ(titles(*subCopy), QStringList{QStringLiteral("Inner")});
    EXPECT_EQ(tag(subCopy->actions().at(0)), 1);

    // A menu appended to itself doubles.
    appendMenu(other, other);
    // The menu had three items: Grid, the separator and More. Appending it to itself gives 3 + 3 =
    // 6, so the copying has to stop at the items that were there at the start.
    EXPECT_EQ(other.actions().size(), 6);
}

TEST(ControlAdditions, ImageBrowserTitleAttributes)
{
    QListView browser;
    setCellsTitleAttributeValue(browser, QColor(Qt::gray), QStringLiteral("NSColor"));
    // The font goes under the same key as the colour set before it, which shows that setting one
    // attribute leaves the others in the map.
    setFontSize(browser, 13.0, cellsTitleAttributesKey);
    const QVariantMap attributes = attributesForKey(browser, cellsTitleAttributesKey);
    // The size argument is not used: always 10-point label font.
    EXPECT_EQ(attributes.value(QStringLiteral("NSFont")).value<QFont>().pointSizeF(), 10.0);
    EXPECT_EQ(attributes.value(QStringLiteral("NSColor")).value<QColor>(), QColor(Qt::gray)); // kept

    // The highlighted titles have their own map: white here must not replace the gray stored for
    // the normal titles.
    setCellsTitleAttribute(browser, cellsHighlightedTitleAttributesKey, QColor(Qt::white), QStringLiteral("NSColor"));
    EXPECT_EQ(attributesForKey(browser, cellsHighlightedTitleAttributesKey).value(QStringLiteral("NSColor")).value<QColor>(),
              QColor(Qt::white));
    EXPECT_EQ(attributesForKey(browser, cellsTitleAttributesKey).value(QStringLiteral("NSColor")).value<QColor>(),
              QColor(Qt::gray));
}

TEST(ControlAdditions, SelectIndexWithAndWithoutNotice)
{
    QStringListModel model({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    QListView browser;
    browser.setModel(&model);
    browser.setSelectionMode(QAbstractItemView::ExtendedSelection);
    int notices = 0;
    // Connected after setModel, because that call gives the view a new selection model and a
    // connection to an earlier one would hear nothing.
    QObject::connect(browser.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++notices; });
    auto selectedRows = [&] {
        QList<int> rows;
        for (const QModelIndex& index : browser.selectionModel()->selectedIndexes())
            rows.append(index.row());
        // The order of selectedIndexes is not defined, so the rows are sorted before they are
        // compared.
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    browser.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select);
    browser.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    // The two selections above were counted as well; counting starts again here.
    notices = 0;

    // Exactly that index, no notice.
    selectIndex(browser, 2, true);
    EXPECT_EQ(selectedRows(), QList<int>{2});
    EXPECT_EQ(browser.currentIndex().row(), 2);
    EXPECT_EQ(notices, 0);
    // Attached again afterwards: later changes are heard.
    EXPECT_FALSE(browser.selectionModel()->signalsBlocked());
    selectIndex(browser, 3, false);
    EXPECT_EQ(selectedRows(), QList<int>{3});
    EXPECT_EQ(notices, 1);

    // -1, or a row the browser does not have, clears.
    selectIndex(browser, -1, false);
    EXPECT_TRUE(selectedRows().isEmpty());
    selectIndex(browser, 1, true);
    selectIndex(browser, 99, true);
    EXPECT_TRUE(selectedRows().isEmpty());
    // Selecting row 3 gave the first notice and clearing with -1 the second. The two silent calls
    // after that add none, though both change the selection.
    EXPECT_EQ(notices, 2);
}
