/*
 * Tests a grid of titled pictures: its layout arithmetic, hit testing, selection, renaming in
 * place and drawing. Most tests start from fill(), which loads five cells into two columns; cells
 * count row by row, so row 1, column 0 is cell 2. A renaming starts with a double click, F2 or
 * beginRenaming(), runs in one editor that the matrix hands out, and ends in a notification that
 * Reports collects. The matrix itself keeps the stored title, so the tests compare the report and
 * the cell separately.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Controls/GXTextView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

QImage swatch()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return image;
}

struct Clicks : GX3SourceMatrixDelegate
{
    // The selection is read during the call, so the list also shows that the matrix selects before
    // it tells its delegate.
    void changeMaterialAction(GX3SourceMatrix* matrix) override { selected << matrix->selectedCell(); }
    QList<qsizetype> selected;
};

// Records the renaming reports of one matrix.
struct Reports
{
    explicit Reports(GX3SourceMatrix& matrix)
    {
        // Only reports sent by this matrix are collected. The lambda holds this, so the destructor
        // must remove it, which it does by the context; declare Reports after its matrix so that
        // it goes first.
        observer = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(GXSourceMatrixCellDidEndEditingNotification), &matrix, &context,
            [this](const Notification& note) { posted << note.userInfo; });
    }
    ~Reports() { NotificationCenter::defaultCenter().removeObservers(&context); }
    QObject context;
    NotificationCenter::Observer observer;
    QList<QVariantMap> posted;
};

// A two-column matrix of materials; the first two are custom.
void fill(GX3SourceMatrix& matrix, int count = 5)
{
    QList<QImage> pictures;
    QStringList titles;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        pictures << swatch();
        titles << QStringLiteral("Gold %1.material").arg(i);
        paths << (i < 2 ? QStringLiteral("/m/Custom/Gold %1.material").arg(i)
                        : QStringLiteral("/m/Metals/Gold %1.material").arg(i));
    }
    matrix.setColumnsCount(2);
    matrix.loadImageArray(pictures, titles, paths);
}

QPoint centreOfCell(const GX3SourceMatrix& matrix, int row, int column)
{
    return matrix.cellFrameAtRowColumn(row, column).center().toPoint();
}

// As the platform sends it: press, release, double-click press, release
// (QTest's double click leaves the last release out).
void doubleClick(GX3SourceMatrix& matrix, QPoint at)
{
    // The first click of the pair is an ordinary one, so the cell is also selected on the way to
    // the editor.
    QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(&matrix, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&matrix, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

TEST(GX3SourceMatrix, GridFollowsTheNumberOfColumns)
{
    GX3SourceMatrix matrix;
    EXPECT_EQ(matrix.countTrueCell(), 0);
    EXPECT_EQ(matrix.cellSize(), QSize(180, 200));
    EXPECT_EQ(matrix.pictureSide(), 175);
    fill(matrix);
    EXPECT_EQ(matrix.numberOfRows(), 3);
    // Two columns halve the width from 180 to 90, while the height stays 20 above the width: 200
    // before, 110 now.
    EXPECT_EQ(matrix.cellSize(), QSize(90, 110));
    EXPECT_EQ(matrix.pictureSide(), 87);
    // Five pictures in two columns need three rows, so the grid is padded to six cells and the
    // last one is blank.
    EXPECT_EQ(matrix.cellCount(), 6);
    EXPECT_TRUE(matrix.cellAt(5).cellImage.isNull());
    EXPECT_TRUE(matrix.cellAt(5).title.isEmpty());
    EXPECT_EQ(matrix.cellAt(0).toolTip, QStringLiteral("Gold 0"));
    EXPECT_TRUE(matrix.cellAt(5).toolTip.isEmpty());
    // Gaps lie only between cells: one of 6 across and two of 8 down, with margins of 12 and 10.
    // That makes 198 by 356.
    EXPECT_EQ(matrix.size(), QSize(2 * 90 + 6 + 12, 3 * 110 + 2 * 8 + 10));
    // The "Custom" rule: only a file directly in such a folder.
    EXPECT_TRUE(matrix.cellAt(0).editableTitle);
    EXPECT_FALSE(matrix.cellAt(2).editableTitle);
    // Here the folder "Sub" stands between "Custom" and the file, so the title is not editable.
    matrix.loadImageArray({swatch()}, {QStringLiteral("A")}, {QStringLiteral("/m/Custom/Sub/A.material")});
    EXPECT_FALSE(matrix.cellAt(0).editableTitle);
    EXPECT_EQ(matrix.cellByTitle(QStringLiteral("A")), 0);
    EXPECT_EQ(matrix.cellByTitle(QStringLiteral("B")), -1);
}

TEST(GX3SourceMatrix, MarginsHitNothing)
{
    GX3SourceMatrix matrix;
    fill(matrix);
    int row = -1;
    int column = -1;
    EXPECT_FALSE(matrix.getRowColumnForPoint(&row, &column, QPointF(6, 50)));
    EXPECT_FALSE(matrix.getRowColumnForPoint(&row, &column, QPointF(50, 5)));
    // The first column covers x from 12 to 102 and the second starts at 108, so 104 falls into the
    // gap.
    EXPECT_FALSE(matrix.getRowColumnForPoint(&row, &column, QPointF(12 + 92, 50))) << "between columns";
    // A step is 90 + 6 across and 110 + 8 down, so the cell at row 1, column 1 starts at (108,
    // 128) and this point lies 10 points inside it.
    ASSERT_TRUE(matrix.getRowColumnForPoint(&row, &column, QPointF(12 + 96 + 10, 10 + 118 + 10)));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    // The title is inset 5 points at either side (12 + 5 = 17, 90 - 10 = 80) and ends at 117, 3
    // points above the cell's bottom edge at 120.
    EXPECT_EQ(GX3SourceMatrix::rectTitleByFrame(QRectF(12, 10, 90, 110)), QRectF(17, 102, 80, 15));
}

TEST(GX3SourceMatrix, ClickSelectsAndTellsTheDelegate)
{
    GX3SourceMatrix matrix;
    Clicks clicks;
    matrix.setDelegate(&clicks);
    fill(matrix);
    matrix.show();
    QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier, centreOfCell(matrix, 1, 0));
    EXPECT_EQ(matrix.selectedCell(), 2);
    QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier, QPoint(4, 40));
    EXPECT_EQ(matrix.selectedCell(), 2) << "a click in the margin hits no cell";
    key(matrix, Qt::Key_Right);
    EXPECT_EQ(matrix.selectedCell(), 3);
    // The arrow key is reported just like the click, while the margin click between them leaves no
    // entry.
    EXPECT_EQ(clicks.selected, (QList<qsizetype>{2, 3}));
}

TEST(GX3SourceMatrix, RenamingEndsWithReturnEscapeOrAClickAway)
{
    GX3SourceMatrix matrix;
    fill(matrix);
    matrix.setEditableTitles(true);
    matrix.show();
    Reports reports(matrix);
    GXRenameTextView* editor = matrix.editTitleTextView();

    doubleClick(matrix, centreOfCell(matrix, 0, 0));
    ASSERT_EQ(matrix.activeRenamingCell(), 0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(matrix.cellAt(0).isEditing);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Gold 0"));
    // The title's rectangle is in fractions of a point, while a widget's geometry is whole, hence
    // the rounding outwards.
    EXPECT_EQ(editor->geometry(), GX3SourceMatrix::rectTitleByFrame(matrix.cellFrameAtRowColumn(0, 0)).toAlignedRect());
    // With everything selected, the typed name replaces "Gold 0" wherever the cursor stood.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Brass"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(matrix.activeRenamingCell(), -1);
    EXPECT_FALSE(matrix.cellAt(0).isEditing);
    ASSERT_EQ(reports.posted.size(), 1);
    EXPECT_EQ(reports.posted[0].value(QStringLiteral("title")).toString(), QStringLiteral("Brass"));
    EXPECT_EQ(reports.posted[0].value(QStringLiteral("templatePath")).toString(),
              QStringLiteral("/m/Custom/Gold 0.material"));
    EXPECT_EQ(matrix.cellAt(0).title, QStringLiteral("Gold 0.material")) << "the observer renames";

    // F2 on the selected cell, then Escape reports the title unchanged.
    matrix.selectCell(1);
    matrix.setFocus();
    key(matrix, Qt::Key_F2);
    ASSERT_EQ(matrix.activeRenamingCell(), 1);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(reports.posted.size(), 2);
    // Escape posts a report too. It carries the stored title with its extension, not the edited
    // text, so an observer has to cope with both forms.
    EXPECT_EQ(reports.posted[1].value(QStringLiteral("title")).toString(), QStringLiteral("Gold 1.material"));

    // A click on another cell ends the renaming with the current text.
    doubleClick(matrix, centreOfCell(matrix, 0, 0));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Copper"));
    QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier, centreOfCell(matrix, 1, 1));
    // The click that ends the renaming is not used up by it: it also selects row 1, column 1,
    // which is cell 3.
    EXPECT_EQ(matrix.selectedCell(), 3);
    EXPECT_FALSE(editor->isVisible());
    ASSERT_EQ(reports.posted.size(), 3);
    EXPECT_EQ(reports.posted[2].value(QStringLiteral("title")).toString(), QStringLiteral("Copper"));
}

TEST(GX3SourceMatrix, RefusedTitlesKeepTheEditorOpenAndPathlessCellsPostNothing)
{
    GX3SourceMatrix matrix;
    fill(matrix);
    matrix.setEditableTitles(true);
    matrix.show();
    Reports reports(matrix);
    for (const QString& refused : {QString(), QStringLiteral("a/b"), QStringLiteral(".hidden"),
                                   QStringLiteral("tab\there"), QStringLiteral("bell\x07")}) {
        // From the second round on, cell 0 is still being renamed after the refusal before, so
        // this also checks that asking again for the same cell succeeds.
        ASSERT_TRUE(matrix.beginRenaming(0));
        matrix.editTitleTextView()->setPlainText(refused);
        // The null entry is passed as an empty string that is not null, so the case tested is a
        // title the user has emptied.
        EXPECT_FALSE(matrix.endEditingTitleWithString(refused.isNull() ? QStringLiteral("") : refused)) << refused.toStdString();
        EXPECT_EQ(matrix.activeRenamingCell(), 0);
        EXPECT_TRUE(matrix.editTitleTextView()->isVisible());
    }
    EXPECT_TRUE(reports.posted.isEmpty());
    EXPECT_TRUE(matrix.endEditingTitleWithString(QStringLiteral("Fine")));
    // One report after five refusals and one accepted title: a refusal posts nothing.
    EXPECT_EQ(reports.posted.size(), 1);

    matrix.loadImageArray({swatch()}, {QStringLiteral("Loose")}, {QString()});
    ASSERT_TRUE(matrix.beginRenaming(0));
    EXPECT_TRUE(matrix.endEditingTitleWithString(QStringLiteral("Named")));
    // The renaming ends successfully, yet the count stays at one, because a cell without a path
    // has no file to report.
    EXPECT_EQ(reports.posted.size(), 1);

    matrix.setEditableTitles(false);
    // The same cell could be renamed a moment ago, so the refusal comes from the switch alone.
    EXPECT_FALSE(matrix.beginRenaming(0));
}

TEST(GX3SourceMatrix, SelectedCellDrawsAPlateAndAPill)
{
    GX3SourceMatrix matrix;
    fill(matrix);
    matrix.selectCell(0);
    // Drawn at twice the size; at() takes points and scales them, so the positions below are the
    // same as at 1x.
    const QImage pixels = render(matrix, 2);
    const QRectF frame = matrix.cellFrameAtRowColumn(0, 0);
    // The plate shows at the picture square's edge, inside the 3-point inset.
    EXPECT_TRUE(near(at(pixels, frame.x() + 2, frame.y() + 40), QColor::fromRgbF(0.46f, 0.46f, 0.46f), 3));
    EXPECT_TRUE(near(at(pixels, frame.center().x(), frame.y() + 40), QColor(Qt::blue)));
    const QRectF unselected = matrix.cellFrameAtRowColumn(0, 1);
    // The same spot in an unselected cell keeps the transparent fill, which shows that the grey
    // above comes from the selection.
    EXPECT_EQ(at(pixels, unselected.x() + 2, unselected.y() + 40).alpha(), 0);
}
