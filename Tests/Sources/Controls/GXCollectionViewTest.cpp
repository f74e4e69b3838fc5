/*
 * Drives a collection view with real widget events and checks what its delegate is told. A Browser
 * puts a three-item model, the view and a Recorder together; the Recorder turns delegate calls
 * into short strings, so a test can compare a whole sequence of clicks, drags and keys with one
 * list. Pointer events go to the viewport, because item rectangles are given in its coordinates,
 * while keys go to the view. Separate tests cover item sizes, drop handling and the arrangement of
 * a single item's picture and title.
 */
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Controls/GXTextField.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <QMimeData>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <memory>

using namespace ControlTest;

namespace {

struct Recorder : GXCollectionViewDelegate
{
    // A set of bits naming the delegate calls that count as implemented. All are on at first, and
    // a test clears one to take that call away.
    int calls = ~0;
    bool accepts = true;
    QStringList log;
    int implementedCalls() const override { return calls; }
    // Clicks on empty space pass an invalid index, which appears in the log as "none".
    static QString name(const QModelIndex& index) { return index.isValid() ? index.data().toString() : "none"; }
    void collectionViewDidSelectItems(GXCollectionView*, bool same, const QModelIndex& pressed) override
    {
        log << QStringLiteral("select %1 %2").arg(same ? "same" : "other", name(pressed));
    }
    void collectionViewDragItem(GXCollectionView*, const QModelIndex& item, const QPoint&) override
    {
        log << QStringLiteral("drag %1").arg(name(item));
    }
    void collectionViewDoubleClickItems(GXCollectionView*, const QModelIndex& pressed) override
    {
        log << QStringLiteral("double %1").arg(name(pressed));
    }
    void collectionViewRightMouseDown(GXCollectionView*, const QModelIndex& item, const QPoint&) override
    {
        log << QStringLiteral("context %1").arg(name(item));
    }
    // Not logged: the drop test reads the result from the event.
    bool collectionViewAcceptDrop(GXCollectionView*, const QMimeData*, int, int) override { return accepts; }
};

// Three items in a row: at 8 + 102 k (items 96 wide, 6 apart), 8 down.
struct Browser
{
    // The view doesn't own the model, but the model owns the items appended here. The final
    // doItemsLayout runs the layout at once; without it the item rectangles could still be waiting
    // for the event loop when a test asks for them.
    Browser()
    {
        for (const char* title : {"Marble", "Oak", "Rust"})
            model.appendRow(new QStandardItem(QString::fromLatin1(title)));
        view.setModel(&model);
        view.setupLayout();
        view.setDelegate(&recorder);
        view.resize(400, 300);
        view.show();
        view.doItemsLayout();
    }
    QPoint centreOf(int row) { return view.visualRect(model.index(row, 0)).center(); }
    // Declared before the view, so it outlives the view that displays it.
    QStandardItemModel model;
    GXCollectionView view;
    Recorder recorder;
};

} // namespace

TEST(GXCollectionView, RepresentationModesScaleTheGridItems)
{
    GXCollectionView view;
    view.setupLayout();
    EXPECT_EQ(view.itemSize(), QSizeF(96, 115));
    view.setRepresentationMode(2);
    // Twice the height, but 2 · 96 + 6 = 198 wide: two normal items and the gap between them.
    EXPECT_EQ(view.itemSize(), QSizeF(198, 230));
    // Asking for the same mode again must not scale a second time.
    view.setRepresentationMode(2);
    EXPECT_EQ(view.itemSize(), QSizeF(198, 230));
    view.setRepresentationMode(1);
    EXPECT_EQ(view.itemSize(), QSizeF(96, 115));
    // The width of the margin goes to left and right, its height to top and bottom.
    view.setMargin(QSizeF(10, 4));
    EXPECT_EQ(view.gridLayout()->margins, QMargins(10, 4, 10, 4));
    view.setupFlowLayout();
    EXPECT_EQ(view.itemSize(), QSizeF(86, 104));
    view.setMargin(QSizeF(10, 4));
    EXPECT_EQ(view.flowLayout()->sectionInset, QMargins(10, 4, 10, 4));
}

TEST(GXCollectionView, ClicksReportThePressedItem)
{
    Browser browser;
    QWidget* surface = browser.view.viewport();
    press(*surface, browser.centreOf(0));
    release(*surface, browser.centreOf(0));
    press(*surface, browser.centreOf(0) + QPoint(0, 5));
    // The delegate gets the pressed item, Marble, along with word that the release was over
    // another one.
    release(*surface, browser.centreOf(1) + QPoint(0, 5)); // no move in between: a click
    // With this bit cleared, moving from Oak to Rust starts no drag, so the release still reports
    // a click on Oak.
    browser.recorder.calls &= ~GXCollectionViewDelegate::DragItem;
    press(*surface, browser.centreOf(1));
    drag(*surface, browser.centreOf(2)); // without the drag call the tracking goes on
    release(*surface, browser.centreOf(2));
    press(*surface, QPoint(380, 280)); // empty space
    release(*surface, QPoint(380, 280));
    // Leaves two entries: an ordinary selection first, then the double click.
    QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, browser.centreOf(2));
    release(*surface, browser.centreOf(2));
    EXPECT_EQ(browser.recorder.log,
              QStringList({"select same Marble", "select other Marble", "select other Oak", "select other none",
                           "select same Rust", "double Rust"}));
}

TEST(GXCollectionView, ADragFromEmptySpaceDragsTheItemItReachesPastTenPoints)
{
    Browser browser;
    QWidget* surface = browser.view.viewport();
    const QPoint start = browser.centreOf(2) + QPoint(0, 150); // below the row
    press(*surface, start);
    // Five points are below the drag threshold, so nothing may be reported yet.
    drag(*surface, start + QPoint(0, -5));
    EXPECT_TRUE(browser.recorder.log.isEmpty());
    // Now the pointer is 150 points from the press. The press hit no item, so the one under the
    // pointer is dragged, and the release adds no selection to the log.
    drag(*surface, browser.centreOf(2));
    release(*surface, browser.centreOf(2));
    EXPECT_EQ(browser.recorder.log, QStringList({"drag Rust"}));
}

TEST(GXCollectionView, ContextClicksReachTheDelegate)
{
    Browser browser;
    QWidget* surface = browser.view.viewport();
    QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, browser.centreOf(1));
    QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, QPoint(380, 280));
    // A left press with Control counts as a context click and must not select as well.
    press(*surface, browser.centreOf(0), Qt::ControlModifier);
    release(*surface, browser.centreOf(0), Qt::ControlModifier);
    EXPECT_EQ(browser.recorder.log, QStringList({"context Oak", "context none", "context Marble"}));
}

TEST(GXCollectionView, KeysClickDoubleClickAndOpenTheMenu)
{
    Browser browser;
    // Setting the current item from code logs nothing. Right then moves on to Oak, which is why
    // all three entries name it.
    browser.view.setCurrentIndex(browser.model.index(0, 0));
    key(browser.view, Qt::Key_Right);
    key(browser.view, Qt::Key_Return);
    key(browser.view, Qt::Key_Menu);
    EXPECT_EQ(browser.recorder.log, QStringList({"select same Oak", "double Oak", "context Oak"}));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&browser.view);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->childCount(), 0);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        names << list->child(i)->text(QAccessible::Name);
    // Searched by name, so the test doesn't assume the order or number of accessible children.
    EXPECT_TRUE(names.contains("Rust"));
}

TEST(GXCollectionView, DropsNeedAnAcceptingDelegateAndSelfDragsOfferNothing)
{
    // Mode 0 has no delegate, mode 1 one that refuses and mode 2 one that accepts. The drag may
    // enter in all three, since the delegate's answer decides only the drop.
    for (int mode = 0; mode < 3; ++mode) {
        Browser browser;
        browser.view.setDefaultDragOperation(Qt::CopyAction);
        if (mode == 0)
            browser.view.setDelegate(nullptr);
        browser.recorder.accepts = mode == 2;
        QMimeData data;
        data.setText("stone.png");
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser.view.viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted()) << mode;
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser.view.viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), mode == 2) << mode;
    }
    Browser browser;
    browser.view.setDefaultDragOperation(Qt::CopyAction);
    QObject elsewhere;
    // A drag can name the view or its viewport as its source, and both count as the view itself.
    EXPECT_EQ(browser.view.dragOperationFor(&browser.view, Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(browser.view.dragOperationFor(browser.view.viewport(), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(browser.view.dragOperationFor(&elsewhere, Qt::CopyAction), Qt::CopyAction);
    // With the default operation set to ignore, even a foreign source is offered nothing.
    browser.view.setDefaultDragOperation(Qt::IgnoreAction);
    EXPECT_EQ(browser.view.dragOperationFor(&elsewhere, Qt::CopyAction), Qt::IgnoreAction);
}

TEST(GXTextureBrowserCollectionViewItem, LeavesTheTitleEighteenPoints)
{
    GXTextureBrowserCollectionViewItem item;
    item.resize(96, 115);
    item.setImageOnly(false);
    const QRect picture = item.imageView()->geometry();
    // In Qt's coordinates the picture starts at y 0 and is 97 high, so 115 − 97 leaves 18 for the
    // title.
    EXPECT_EQ(item.height() - picture.y() - picture.height(), 18); // y up: 18
    EXPECT_EQ(picture.height(), 97);
    item.setImageOnly(true);
    EXPECT_EQ(item.imageView()->geometry(), item.rect());
    // The item is never shown, so isVisible() would be false either way; isHidden() tells whether
    // the field was hidden explicitly.
    EXPECT_TRUE(item.textField()->isHidden());
    // Selection is passed on to both children, the hidden title included.
    item.setSelected(true);
    EXPECT_TRUE(item.imageView()->isSelected());
    EXPECT_TRUE(item.textField()->isSelected());
}
