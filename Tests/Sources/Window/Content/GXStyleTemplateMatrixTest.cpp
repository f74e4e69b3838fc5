/*
 * Checks the grid of style templates inside a host window: the column count follows the width it
 * is fitted to, and the rows follow from the number of packages in the folder. Mouse events end
 * either in a pick notification or in the installed drag starter, which receives the package's
 * URL. Previews are made when the grid is drawn and thrown away when a cell's path is set again.
 */
#include "Sources/Window/Content/GXStyleTemplateMatrix.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Window/Content/GXContentReplacement.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A host window for the grid and a folder of style packages.
class GXStyleTemplateMatrixTest : public ::testing::Test
{
protected:
    // A style package is a directory, so one with an empty Quicklook folder is enough to be
    // listed. A preview size adds a Thumbnail.jpg of that size to the packages.
    QString makePackages(int count, const QSize& preview = QSize())
    {
        for (int i = 0; i < count; ++i) {
            const QString package = folder.filePath(QStringLiteral("Style %1.gyxstyle").arg(i));
            QDir().mkpath(package + QStringLiteral("/Quicklook"));
            if (!preview.isEmpty()) {
                QImage image(preview, QImage::Format_RGB32);
                image.fill(Qt::darkGreen);
                EXPECT_TRUE(image.save(package + QStringLiteral("/Quicklook/Thumbnail.jpg")));
            }
        }
        // A package with another suffix, which the grid must not count: makePackages(5) leaves 6
        // entries in the folder and templateCount() is 5.
        QDir().mkpath(folder.filePath(QStringLiteral("Other.gyx4")));
        return folder.path();
    }
    static void send(GXStyleTemplateMatrix& grid, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, grid.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(GXStyleTemplateMatrixTest, FiveTemplatesInTwoColumnsMakeThreeRows)
{
    QWidget host;
    host.resize(420, 400);
    auto* grid = new GXStyleTemplateMatrix(&host);
    EXPECT_EQ(grid->rows(), 15);
    EXPECT_EQ(grid->columns(), 1);
    // Two 200-point cells, the 4-point gap and the 8-point margin take 412 of 420; a third column
    // would need 616. Five packages then fill 3 rows, and the sixth cell exists with an empty
    // path.
    EXPECT_EQ(grid->fitMatrixWithSize(420, 420, false), 420);
    ASSERT_EQ(grid->columns(), 2);
    grid->setFolder(makePackages(5));
    EXPECT_EQ(grid->templateCount(), 5);
    EXPECT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->cellAt(0, 0)->displayName(), QStringLiteral("Style 0"));
    EXPECT_TRUE(grid->cellAt(2, 1)->fullPath().isEmpty());
    // The 8-point margin on the left.
    EXPECT_EQ(grid->cellFrameAtRow(0, 1).x(), 8 + 200 + 4);
    EXPECT_EQ(grid->indexAtPoint(QPointF(4, 10)), -1);
}

TEST_F(GXStyleTemplateMatrixTest, SpacingAndLiveResizingOneWayOnly)
{
    QWidget host;
    host.resize(500, 400);
    auto* grid = new GXStyleTemplateMatrix(&host);
    grid->setFolder(makePackages(6));
    grid->fitMatrixWithSize(420, 420, false);
    ASSERT_EQ(grid->columns(), 2);
    grid->adjustIntercellSpacing();
    // The host is 500 wide: less the 8-point margin and two cells, 92 points remain, 46 for each
    // column. Three cells need more than 500, so after the next fit the spacing is back at 4.
    EXPECT_DOUBLE_EQ(grid->intercellSpacing().width(), 46);
    EXPECT_DOUBLE_EQ(grid->intercellSpacing().height(), 4);
    grid->fitMatrixWithSize(650, 420, false);
    ASSERT_EQ(grid->columns(), 3);
    grid->adjustIntercellSpacing();
    EXPECT_DOUBLE_EQ(grid->intercellSpacing().width(), 4);

    // Widening while live never removes columns, narrowing never adds them.
    grid->fitMatrixWithSize(300, 200, true);
    // The arguments are the new and the previous width. Growing from 200 to 300 has room for one
    // column but keeps 3, shrinking from 1000 to 900 has room for 4 and keeps 3, and shrinking
    // from 650 to 300 does go down to 1.
    EXPECT_EQ(grid->columns(), 3);
    grid->fitMatrixWithSize(900, 1000, true);
    EXPECT_EQ(grid->columns(), 3);
    grid->fitMatrixWithSize(300, 650, true);
    EXPECT_EQ(grid->columns(), 1);
    // Outside live resizing both ways.
    grid->fitMatrixWithSize(900, 1000, false);
    // Four columns take 820 of 900 points and five would take 1024. Six packages then need 2 rows,
    // and row 1, column 1 is index 5.
    EXPECT_EQ(grid->columns(), 4);
    EXPECT_EQ(grid->rows(), 2);
    EXPECT_EQ(grid->cellAt(1, 1)->displayName(), QStringLiteral("Style 5"));
}

TEST_F(GXStyleTemplateMatrixTest, ClicksPickDragsCarryTheURLAndPreviewsFit)
{
    QWidget host;
    host.resize(420, 400);
    auto* grid = new GXStyleTemplateMatrix(&host);
    grid->setFolder(makePackages(2, QSize(400, 90)));
    QObject listener;
    QList<QVariantMap> picks;
    NotificationCenter::defaultCenter().addObserver(GXContentReplacement::GXReplaceContentDataNotification, &listener,
                                                    [&picks](const Notification& n) { picks.append(n.userInfo); });
    int drags = 0;
    QString dragged;
    grid->setDragStarter([&](QMimeData* data, const QImage&) {
        ++drags;
        dragged = PropertyList::read(data->data(GXPasteboardTypes::StyleTemplateURLPBoardType)).value().toString();
        delete data;
    });
    int changes = 0;
    QObject::connect(grid, &GXStyleTemplateMatrix::matrixSelectionDidChange, grid, [&changes] { ++changes; });

    // The grid still has its initial single column, so row 1, column 0 is the second package.
    const QPointF at = grid->cellFrameAtRow(1, 0).center();
    send(*grid, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(*grid, QEvent::MouseMove, at + QPointF(6, 8), Qt::LeftButton);
    send(*grid, QEvent::MouseButtonRelease, at + QPointF(6, 8), Qt::NoButton);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].value(QStringLiteral("DataType")).toString(), QStringLiteral("Template"));
    EXPECT_EQ(picks[0].value(QStringLiteral("Filenames")).toStringList(), QStringList{folder.filePath(QStringLiteral("Style 1.gyxstyle"))});
    EXPECT_EQ(grid->selectedIndex(), 1);
    EXPECT_EQ(grid->highlightedIndex(), -1);
    EXPECT_EQ(changes, 1);

    send(*grid, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(*grid, QEvent::MouseMove, at + QPointF(11, 0), Qt::LeftButton);
    send(*grid, QEvent::MouseButtonRelease, at + QPointF(11, 0), Qt::NoButton);
    EXPECT_EQ(picks.size(), 1);
    EXPECT_EQ(drags, 1);
    // The URL holds the resolved path, which differs from folder.filePath() where the temporary
    // folder lies behind a symbolic link.
    EXPECT_EQ(QUrl(dragged).toLocalFile(), QFileInfo(folder.filePath(QStringLiteral("Style 1.gyxstyle"))).canonicalFilePath());

    // Previews fit the cell; the same path again drops the preview only.
    grid->grab();
    GXStyleTemplateCell* cell = grid->cellAt(0, 0);
    ASSERT_TRUE(cell->hasPreviewMade());
    // The 400 by 90 picture is scaled by the smaller of 200/400 and 90/90, so it becomes 200 by 45
    // and keeps its proportions.
    EXPECT_EQ(cell->preview().size(), QSize(200, 45));
    cell->setFullPath(cell->fullPath());
    EXPECT_FALSE(cell->hasPreviewMade());
    EXPECT_EQ(cell->displayName(), QStringLiteral("Style 0"));
    grid->grab();
    EXPECT_TRUE(cell->hasPreviewMade());

    // A preview as large as the cell is kept as it is; an old archived XML
    // preview is not read.
    GXStyleTemplateCell exact;
    const QString same = folder.filePath(QStringLiteral("Exact.gyxstyle"));
    QDir().mkpath(same + QStringLiteral("/Quicklook"));
    QImage image(200, 90, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(same + QStringLiteral("/Quicklook/Preview.png")));
    exact.setFullPath(same);
    EXPECT_EQ(exact.previewImageForFittingInSize(QSizeF(200, 90)).size(), QSize(200, 90));
    GXStyleTemplateCell old;
    old.setFullPath(folder.filePath(QStringLiteral("old.xml")));
    EXPECT_TRUE(old.previewImageForFittingInSize(QSizeF(200, 90)).isNull());
}
