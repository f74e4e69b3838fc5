/*
 * Uses the icon grid as a user would: a folder or the list of basic shapes is loaded, mouse events
 * are sent to the widget, and the outcome is read back from two places. A short press and release
 * arrives as a notification, which the fixture collects in picks, while a longer movement reaches
 * a drag starter that the test installs. The later tests follow the thumbnails, which are asked
 * for by drawing and have to be waited for. Cells are numbered row by row.
 */
#include "Sources/Window/Content/GXSourceMatrix.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A workspace of its own and a folder of icon files.
class GXSourceMatrixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        // The notification centre is shared by the whole process and the lambda holds this, so
        // TearDown has to remove the observer before the fixture goes away. The address of
        // listener is the key for both calls.
        NotificationCenter::defaultCenter().addObserver(
            GXContentReplacement::GXReplaceContentDataNotification, &listener,
            [this](const Notification& notification) { picks.append(notification.userInfo); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObservers(&listener);
        GXWorkspace::setLocations({});
    }

    QString icons(const QString& name = QString()) const
    {
        const QString path = folder.filePath(QStringLiteral("icons"));
        QDir().mkpath(path);
        return name.isEmpty() ? path : path + QLatin1Char('/') + name;
    }
    QString writeSvg(const QString& name)
    {
        const QString path = icons(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not
        // compile in a function that returns a QString. The QFile closes when the helper returns,
        // so the contents are on disk before a matrix lists the folder.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                   "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"#000\"/></svg>");
        return path;
    }
    QString writePdf(const QString& name)
    {
        BezierPath square;
        square.appendRect(QRectF(0, 0, 30, 30));
        const QString path = icons(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BezierPathGlyphexAdditional::pdfData(square));
        return path;
    }
    QString writePng(const QString& name)
    {
        QImage image(16, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = icons(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Delivers the event synchronously, so its effects can be checked on the next line. The
    // buttons argument is the state after the event, which is why a release passes NoButton.
    static void mouse(QWidget* widget, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Press at a cell's centre, move by `travel`, release.
    static void clickCell(GXSourceMatrix& matrix, int index, const QPointF& travel = QPointF())
    {
        // Turns the index into a row and a column: with 6 columns, index 15 is row 2, column 3.
        // The grid needs at least one column here, as the count is the divisor.
        const QPointF at = matrix.cellFrameAtRow(index / matrix.columns(), index % matrix.columns()).center();
        mouse(&matrix, QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (!travel.isNull())
            mouse(&matrix, QEvent::MouseMove, at + travel, Qt::LeftButton);
        mouse(&matrix, QEvent::MouseButtonRelease, at + travel, Qt::NoButton);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QObject listener;
    QList<QVariantMap> picks;
};

} // namespace

TEST_F(GXSourceMatrixTest, ThirteenItemsFillThreeRowsAndTheRestIsEmpty)
{
    // The numbers are padded to two digits, so sorting by path keeps the order of creation;
    // unpadded, icon10 would come before icon2.
    QStringList files;
    for (int i = 0; i < 13; ++i)
        files.append(writeSvg(QStringLiteral("icon%1.svg").arg(i, 2, 10, QLatin1Char('0'))));
    GXSourceMatrix matrix;
    matrix.loadImagesForPath(icons(), GXSourceMatrix::typeIcons);
    // Thirteen items in 6 columns need 3 rows, which makes 18 cells. Cells 13 to 17 exist but hold
    // nothing, and index 18 is past the end and gives null.
    EXPECT_EQ(matrix.countTrueCell(), 13);
    EXPECT_EQ(matrix.rows(), 3);
    EXPECT_EQ(matrix.columns(), 6);
    EXPECT_EQ(matrix.cellAtIndex(0)->iconPath(), files.first());
    EXPECT_EQ(matrix.cellAtIndex(0)->tintColor().isValid(), true);
    for (int i = 13; i < 18; ++i) {
        ASSERT_NE(matrix.cellAtIndex(i), nullptr);
        EXPECT_TRUE(matrix.cellAtIndex(i)->title().isEmpty());
    }
    EXPECT_EQ(matrix.cellAtIndex(18), nullptr);
    // An empty cell ignores clicks.
    clickCell(matrix, 15);
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(matrix.selectedIndex(), -1);
}

TEST_F(GXSourceMatrixTest, ARebuildSpreadsTheFreeWidthBetweenTheColumns)
{
    QWidget enclosing;
    enclosing.resize(400, 300);
    auto* matrix = new GXSourceMatrix(&enclosing);
    matrix->loadImagesForPath(QString(), GXSourceMatrix::typeBasicShapes);
    ASSERT_EQ(matrix->countTrueCell(), shapes().size());
    matrix->rebildingCells();
    EXPECT_EQ(matrix->columns(), 6);
    // Six cells of 64 take 384 of the 400 points, and the remaining 16 are divided by the number
    // of columns, not by the 5 gaps between them.
    EXPECT_DOUBLE_EQ(matrix->intercellSpacing().width(), 16.0 / 6);
    EXPECT_EQ(matrix->width(), 400);
    EXPECT_EQ(matrix->rows(), int((shapes().size() + 5) / 6));
    // The cells start at (6, 10).
    EXPECT_EQ(matrix->cellFrameAtRow(1, 2), QRectF(6 + 2 * (64 + 16.0 / 6), 10 + 65, 64, 64));
}

// The limit is on the straight distance from the press: (6, 8) is exactly 10 points and still
// picks, (11, 0) is past it and drags. A drag posts no pick, so picks stays at one entry.
TEST_F(GXSourceMatrixTest, TenPointsPickAndElevenDrag)
{
    GXSourceMatrix matrix;
    matrix.loadImagesForPath(QString(), GXSourceMatrix::typeBasicShapes);
    int drags = 0;
    // Stands in for the real drag, which would block until the drop. The starter receives
    // ownership of the data and has to delete it.
    matrix.setDragStarter([&drags](QMimeData* data, const QImage&, const QPoint&) {
        ++drags;
        delete data;
    });
    // A shape's position in shapes() is also its cell index. indexOf gives -1 for a missing name,
    // which the ASSERT stops before it is used to find a cell.
    const int circle = int(shapes().indexOf(QStringLiteral("Circle")));
    ASSERT_GE(circle, 0);

    clickCell(matrix, circle, QPointF(6, 8)); // 10 points
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].value(QStringLiteral("DataType")).toString(), QStringLiteral("Shape"));
    EXPECT_EQ(picks[0].value(QStringLiteral("ShapeType")).toInt(), int(typeFromString(QStringLiteral("Circle"))));
    EXPECT_FALSE(picks[0].contains(QStringLiteral("Filenames")));
    EXPECT_FALSE(GeometryStrings::sizeFromString(picks[0].value(QStringLiteral("ContentDimensions")).toString()).isEmpty());
    EXPECT_EQ(drags, 0);

    clickCell(matrix, circle, QPointF(11, 0));
    EXPECT_EQ(picks.size(), 1);
    EXPECT_EQ(drags, 1);
}

TEST_F(GXSourceMatrixTest, DragDataByKindOfCellIsMadeWhenAsked)
{
    // The leading letters fix the order of the cells: 0 is Circle.svg, 1 the PDF, 2 the PNG and 3
    // the other SVG.
    writePdf(QStringLiteral("a square.pdf"));
    writePng(QStringLiteral("b picture.png"));
    writeSvg(QStringLiteral("c drawing.svg"));
    writeSvg(QStringLiteral("Circle.svg"));
    GXSourceMatrix matrix;
    matrix.loadImagesForPath(icons(), GXSourceMatrix::typeFinder);
    ASSERT_EQ(matrix.countTrueCell(), 4);
    // Sorted by path: "Circle.svg" first (upper case sorts before lower).
    namespace pb = GXPasteboardTypes;

    // The caller owns the returned data. A PDF is offered both as a URL and with a context that
    // carries its size, and comparing formats() as a list also fixes their order.
    std::unique_ptr<QMimeData> pdf(matrix.dragDataForCell(1, QPointF(0.5, 0.5)));
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->formats(), (QStringList{pb::FileURLsType, pb::ContextFilenamesPBoardType}));
    ASSERT_EQ(pdf->urls().size(), 1);
    EXPECT_EQ(pdf->urls().first().toLocalFile(), icons(QStringLiteral("a square.pdf")));
    const QVariantMap pdfContext = PropertyList::read(pdf->data(pb::ContextFilenamesPBoardType)).value().toMap();
    EXPECT_EQ(GeometryStrings::sizeFromString(pdfContext.value(QStringLiteral("ContentDimensions")).toString()), QSizeF(30, 30));

    std::unique_ptr<QMimeData> png(matrix.dragDataForCell(2, QPointF(0.5, 0.5)));
    EXPECT_EQ(png->formats(), QStringList{pb::ContextFilenamesPBoardType});
    const QVariantMap pngContext = PropertyList::read(png->data(pb::ContextFilenamesPBoardType)).value().toMap();
    EXPECT_EQ(pngContext.value(QStringLiteral("ContextObject")).toString(), QStringLiteral("ImageSource"));
    EXPECT_EQ(pngContext.value(QStringLiteral("Filenames")).toStringList(), QStringList{icons(QStringLiteral("b picture.png"))});

    // An SVG file leaves as its URL.
    std::unique_ptr<QMimeData> svg(matrix.dragDataForCell(3, QPointF(0.5, 0.5)));
    EXPECT_EQ(svg->formats(), QStringList{pb::FileURLsType});
    EXPECT_EQ(svg->urls().first().toLocalFile(), icons(QStringLiteral("c drawing.svg")));

    // An icon named like a shape picks as the shape and drags as the file.
    int drags = 0;
    QStringList dragged;
    matrix.setDragStarter([&](QMimeData* data, const QImage&, const QPoint&) {
        ++drags;
        dragged = data->formats();
        delete data;
    });
    clickCell(matrix, 0);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].value(QStringLiteral("ShapeType")).toInt(), int(typeFromString(QStringLiteral("Circle"))));
    clickCell(matrix, 0, QPointF(0, 20));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(dragged, QStringList{pb::FileURLsType});

    // A basic shape: its type and the grab point.
    GXSourceMatrix basic;
    basic.loadImagesForPath(QString(), GXSourceMatrix::typeBasicShapes);
    std::unique_ptr<QMimeData> shape(basic.dragDataForCell(0, QPointF(0.25, 0.75)));
    EXPECT_EQ(shape->formats(), (QStringList{pb::ShapePBoardType, pb::ContextFilenamesPBoardType}));
    EXPECT_EQ(PropertyList::read(shape->data(pb::ShapePBoardType)).value().toInt(),
              int(typeFromString(shapes().first())));
    const QVariantMap shapeContext = PropertyList::read(shape->data(pb::ContextFilenamesPBoardType)).value().toMap();
    EXPECT_EQ(GeometryStrings::sizeFromString(shapeContext.value(QStringLiteral("dragOffset")).toString()), QSizeF(0.25, 0.75));
}

TEST_F(GXSourceMatrixTest, FilesAreReadOnceAndADeletedFileDrawsEmpty)
{
    // By path the order is one.png, three.svg, two.pdf, so this file belongs to cell 0.
    const QString first = writePng(QStringLiteral("one.png"));
    writePdf(QStringLiteral("two.pdf"));
    writeSvg(QStringLiteral("three.svg"));
    GXSourceMatrix matrix;
    matrix.resize(400, 200);
    matrix.loadImagesForPath(icons(), GXSourceMatrix::typeIcons);
    // The counter is static and carries over from earlier tests in the process, so the test
    // compares the difference. Three files give 3 reads, although the grid is drawn three times
    // and clicked in between.
    const int before = GXSourceCell::pictureReadCount();
    // The first drawing shows placeholders and asks for the thumbnails once,
    // off the main thread; a second drawing before they arrive asks again for
    // none of them.
    matrix.grab();
    matrix.grab();
    ASSERT_TRUE(matrix.waitForThumbnails(10000));
    matrix.grab();
    clickCell(matrix, 0);
    EXPECT_EQ(GXSourceCell::pictureReadCount() - before, 3);
    // Each drew something: the icons are tinted, not left blank.
    const QImage shown = matrix.grab().toImage();
    const QRectF cell = matrix.cellFrameAtRow(0, 0);
    EXPECT_NE(shown.pixelColor(cell.center().toPoint()), shown.pixelColor(2, 2));

    // The first file is gone: its cell draws empty and no longer picks.
    ASSERT_TRUE(QFile::remove(first));
    picks.clear();
    matrix.grab();
    EXPECT_TRUE(matrix.cellAtIndex(0)->iconPath().isEmpty());
    clickCell(matrix, 0);
    EXPECT_TRUE(picks.isEmpty());
}

// Thumbnails are made on the shared queue: the cell shows a placeholder of
// the cell's picture box until its thumbnail arrives, and a thumbnail asked
// for a listing since replaced is dropped.
TEST_F(GXSourceMatrixTest, ThumbnailsArriveAfterAPlaceholderAndAReplacedListingDropsThem)
{
    writePng(QStringLiteral("one.png"));
    writePdf(QStringLiteral("two.pdf"));
    GXSourceMatrix matrix;
    matrix.resize(400, 200);
    matrix.loadImagesForPath(icons(), GXSourceMatrix::typeIcons);
    const QRectF frame = matrix.cellFrameAtRow(0, 0);
    const QImage first = matrix.grab().toImage();
    // Nothing came back yet: the main thread did not make the thumbnail.
    EXPECT_FALSE(matrix.cellAtIndex(0)->hasThumbnail());
    EXPECT_EQ(matrix.pendingThumbnails(), 2);
    EXPECT_NE(first.pixelColor(frame.center().toPoint()), first.pixelColor(2, 2));
    ASSERT_TRUE(matrix.waitForThumbnails(10000));
    ASSERT_TRUE(matrix.cellAtIndex(0)->hasThumbnail());
    const QRectF fitted = matrix.cellAtIndex(0)->thumbnailFrame();
    // thumbnailFrame is in the cell's own coordinates, so the cell frame is moved to (0, 0) before
    // the two are compared. The picture must stay 6 points away from each edge: a 64-point cell
    // leaves a box from 6 to 58.
    EXPECT_TRUE(QRectF(QPointF(0, 0), frame.size()).adjusted(6, 6, -6, -6).contains(fitted));
    EXPECT_FALSE(matrix.cellAtIndex(0)->thumbnailPixels().isNull());

    // Asked, then the listing is replaced before they arrive.
    matrix.setCellSize(QSizeF(80, 80));
    matrix.grab();
    EXPECT_EQ(matrix.pendingThumbnails(), 2);
    // The same folder is loaded again, so the paths are equal and can't tell a late thumbnail from
    // a current one. Waiting still succeeds, but neither new cell receives a picture.
    matrix.loadImagesForPath(icons(), GXSourceMatrix::typeIcons);
    ASSERT_TRUE(matrix.waitForThumbnails(10000));
    EXPECT_FALSE(matrix.cellAtIndex(0)->hasThumbnail());
    EXPECT_FALSE(matrix.cellAtIndex(1)->hasThumbnail());
}
