/*
 * Exercises the picture grid of GXPictCatalog, from the entries put into it to the notification
 * and drag data it gives out. A call of changeBySearch fills the cells, from named entries looked
 * up in a folder or from media objects, and the cell getters then read the outcome by cell number.
 * Pictures of files are loaded apart from that: requestPicture asks for one, and waitForPictures
 * has to return before its size is read. In-memory pictures go into the name registry of Image,
 * which is shared beyond the grid, so their release is tested as well as their entry.
 */
#include "Sources/Window/Content/GXPictCatalog.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test a grid of its own and an empty temporary folder, so an entry is missing simply
// because its file was never written.
class GXPictCatalogTest : public ::testing::Test
{
protected:
    // Saves a plain red picture below the folder, creating the directories on the way, and returns
    // its full path. Entries carry the name alone and are resolved against the folder by the grid.
    QString writePictCatalogPicture(const QString& name, const QSize& size = QSize(40, 10))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in
        // a function that returns a string.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The default hint is an empty string held in the optional, not an absent one; the two lead to
    // different captions.
    static GXPictCatalogEntry pictCatalogEntry(const QString& name, std::optional<QString> hint = QString())
    {
        GXPictCatalogEntry entry;
        entry.name = name;
        entry.hint = std::move(hint);
        return entry;
    }

    // Declared before the grid, so the grid is destroyed first and the folder is still there while
    // it goes.
    QTemporaryDir folder;
    GXPictCatalog catalog;
};

} // namespace

TEST_F(GXPictCatalogTest, RowsFollowTheShownEntriesWithoutGaps)
{
    // Two cells make a row, and an odd last cell takes a row of its own: 5 pictures give 3 rows,
    // and 3 pictures with 2 missing entries among them give 2.
    struct Case
    {
        int written;
        int missing;
        int rows;
    };
    const Case cases[] = {{0, 0, 0}, {5, 0, 3}, {3, 2, 2}, {2, 0, 1}};
    for (const Case& c : cases) {
        // Names the case in a failure as two digits: {3, 2, 2} shows as 32.
        SCOPED_TRACE(c.written * 10 + c.missing);
        QList<GXPictCatalogEntry> entries;
        // For {3, 2, 2} this yields p0, gone1, p2, gone3, p4. The grid has to close up over the
        // missing ones, so the pictures sit in cells 0 to 2.
        for (int i = 0; i < c.written + c.missing; ++i) {
            const QString name = QStringLiteral("p%1.png").arg(i);
            // Every other entry is missing, as long as some are to be.
            if (i % 2 == 1 && i / 2 < c.missing)
                entries << pictCatalogEntry(QStringLiteral("gone%1.png").arg(i));
            else
                entries << pictCatalogEntry(QFileInfo(writePictCatalogPicture(name)).fileName());
        }
        catalog.changeBySearch(entries, folder.path());
        EXPECT_EQ(catalog.imagesCount(), c.written);
        EXPECT_EQ(catalog.numberOfRows(), c.rows);
        for (int cell = 0; cell < c.written; ++cell)
            EXPECT_TRUE(catalog.cellPath(cell).startsWith(folder.path()));
        // The cell past the last entry holds nothing.
        EXPECT_TRUE(catalog.cellPath(c.written).isEmpty());
        EXPECT_TRUE(catalog.cellPicture(c.written).isNull());
        catalog.clearMatrix();
    }
}

TEST_F(GXPictCatalogTest, InMemoryPicturesAreRegisteredUnderFreeNamesAndReleasedByAClear)
{
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::green);
    QList<GXPictCatalogEntry> entries;
    // Three entries share one name and have no file behind them, so each picture must be
    // registered under a name not yet taken.
    for (int i = 0; i < 3; ++i) {
        GXPictCatalogEntry entry = pictCatalogEntry(QStringLiteral("sample"));
        entry.image = Image::imageWithQImage(pixels);
        entries << entry;
    }
    catalog.changeBySearch(entries, folder.path());
    EXPECT_EQ(catalog.cellImageName(0), QStringLiteral("FULLSIZE_sample"));
    EXPECT_EQ(catalog.cellImageName(1), QStringLiteral("FULLSIZE_sample1"));
    EXPECT_EQ(catalog.cellImageName(2), QStringLiteral("FULLSIZE_sample2"));
    EXPECT_FALSE(Image::imageNamed(QStringLiteral("FULLSIZE_sample1")).isNull());
    // An in-memory picture counts as loaded straight after the filling, without a requestPicture.
    EXPECT_TRUE(catalog.cellLoaded(0));

    catalog.clearMatrix();
    for (const char* name : {"FULLSIZE_sample", "FULLSIZE_sample1", "FULLSIZE_sample2"})
        EXPECT_TRUE(Image::imageNamed(QString::fromLatin1(name)).isNull()) << name;

    // A refill releases the former names too.
    catalog.changeBySearch(entries.mid(0, 1), folder.path());
    // Filling with an empty list must release the name by itself; no clearMatrix comes between the
    // two fillings.
    catalog.changeBySearch({}, folder.path());
    EXPECT_TRUE(Image::imageNamed(QStringLiteral("FULLSIZE_sample")).isNull());
}

TEST_F(GXPictCatalogTest, EmptyHintShowsTheFileNameAndAbsentHintNoCaption)
{
    // One file serves all three entries, so only the hint can make the captions differ. The file
    // name is shown without its extension.
    writePictCatalogPicture(QStringLiteral("Holiday.png"));
    catalog.changeBySearch({pictCatalogEntry(QStringLiteral("Holiday.png"), QString()),
                            pictCatalogEntry(QStringLiteral("Holiday.png"), std::nullopt),
                            pictCatalogEntry(QStringLiteral("Holiday.png"), QStringLiteral("Beach"))},
                           folder.path());
    EXPECT_EQ(catalog.cellHint(0), std::optional<QString>(QStringLiteral("Holiday")));
    EXPECT_EQ(catalog.cellHint(1), std::nullopt);
    EXPECT_EQ(catalog.cellHint(2), std::optional<QString>(QStringLiteral("Beach")));
}

TEST_F(GXPictCatalogTest, PictureAndCaptionGeometry)
{
    // A 40 × 10 picture in a 94 × 114 cell: box 84 × 89, drawn 84 × 21,
    // 34 points down in the box.
    const QRectF cell(0, 0, 94, 114);
    // The box leaves 5 points at the left, right and top and 20 at the bottom: 94 - 10 = 84 and
    // 114 - 25 = 89.
    const QRectF box = GXPictCell::pictureBox(cell);
    EXPECT_EQ(box, QRectF(5, 5, 84, 89));
    // The smaller of 84 / 40 = 2.1 and 89 / 10 = 8.9 is the scale, so the height is 10 × 2.1 = 21
    // and (89 - 21) / 2 = 34 remains above.
    const QRectF drawn = GXPictCell::fittedPictureRect(box, QSizeF(40, 10));
    EXPECT_DOUBLE_EQ(drawn.width(), 84);
    EXPECT_DOUBLE_EQ(drawn.height(), 21);
    EXPECT_DOUBLE_EQ(drawn.y() - box.y(), 34);
    // A tall one is centred across.
    const QRectF tall = GXPictCell::fittedPictureRect(box, QSizeF(10, 89));
    // Here the height decides: 89 / 89 = 1 keeps the width at 10, with (84 - 10) / 2 = 37 on
    // either side.
    EXPECT_DOUBLE_EQ(tall.width(), 10);
    EXPECT_DOUBLE_EQ(tall.x(), 5 + 37);

    // A caption that fits is centred; a wider one is 4 points in and cut.
    EXPECT_EQ(GXPictCell::captionRect(cell, 40), QRectF(27, 99, 40, 15));
    // The first caption starts at (94 - 40) / 2 = 27; the second is limited to 94 - 2 × 4 = 86.
    EXPECT_EQ(GXPictCell::captionRect(cell, 300), QRectF(4, 99, 86, 15));
}

TEST_F(GXPictCatalogTest, ClickPicksAndADragOfMoreThanTenPointsCarriesTheFile)
{
    const QString path = writePictCatalogPicture(QStringLiteral("Click.png"), QSize(60, 30));
    QWidget window;
    // Made a child before the window is shown, so the grid appears with it. The notification is
    // expected to name this window as sender, not the grid.
    catalog.setParent(&window);
    catalog.resize(240, 300);
    window.resize(240, 300);
    window.show();
    catalog.changeBySearch({pictCatalogEntry(QStringLiteral("Click.png"))}, folder.path());
    QApplication::processEvents();

    QVariantMap picked;
    QObject* sender = nullptr;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(GXContentReplacement::GXReplaceContentDataNotification, nullptr,
                                                    &observer, [&](const Notification& notification) {
                                                        picked = notification.userInfo;
                                                        sender = notification.sender;
                                                    });
    const QRect rect = catalog.visualRect(catalog.model()->index(0, 0));
    ASSERT_TRUE(rect.isValid());
    // A move of 10 points or less is still a click.
    QTest::mousePress(catalog.viewport(), Qt::LeftButton, {}, rect.center());
    // 6 across and 8 down is exactly 10 in a straight line, the longest move that is still a
    // click; added up as 14 it would count as a drag. The event is built by hand to carry the left
    // button as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(rect.center() + QPoint(6, 8)), catalog.viewport()->mapToGlobal(QPointF(rect.center() + QPoint(6, 8))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(catalog.viewport(), &move);
    QTest::mouseRelease(catalog.viewport(), Qt::LeftButton, {}, rect.center() + QPoint(6, 8));
    // The callback writes to locals by reference, so it must be gone before they are.
    NotificationCenter::defaultCenter().removeObservers(&observer);
    EXPECT_EQ(sender, &window);
    EXPECT_EQ(picked.value(QStringLiteral("DataType")).toString(), QStringLiteral("PlainImage"));
    EXPECT_EQ(picked.value(QStringLiteral("Filenames")).toStringList(), QStringList{path});
    EXPECT_EQ(picked.value(QStringLiteral("ContentDimensions")).toString(), QStringLiteral("{60, 30}"));

    // The drag data is asked for directly, with no gesture. Its context is a property list that
    // repeats the kind and the file names of the click notification under its own keys.
    const std::unique_ptr<QMimeData> data = catalog.dragDataForCell(0);
    ASSERT_TRUE(data);
    const Result<QVariant> context = PropertyList::read(data->data(GXPasteboardTypes::ContextFilenamesPBoardType));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->toMap().value(QStringLiteral("ContextObject")).toString(), QStringLiteral("PlainImage"));
    EXPECT_EQ(context->toMap().value(QStringLiteral("Filenames")).toStringList(), QStringList{path});
    // A cell without a file carries nothing.
    EXPECT_FALSE(catalog.dragDataForCell(3));
    // The grid is a member of the fixture, so it has to leave the window before the window's
    // destructor deletes its children.
    catalog.setParent(nullptr);
}

TEST_F(GXPictCatalogTest, ACellKeepsItsPictureUntilTheGridIsCleared)
{
    writePictCatalogPicture(QStringLiteral("first.png"), QSize(20, 20));
    // The sizes differ so that they tell which file a cell's picture came from.
    const QString second = writePictCatalogPicture(QStringLiteral("second.png"), QSize(30, 10));
    catalog.resize(240, 300);
    catalog.show();
    catalog.changeBySearch({pictCatalogEntry(QStringLiteral("first.png"))}, folder.path());
    catalog.requestPicture(0);
    ASSERT_TRUE(catalog.waitForPictures(10000));
    ASSERT_EQ(catalog.cellPicture(0).size(), QSize(20, 20));

    // A new path alone does not reload a loaded cell: after another request and an immediate
    // repaint the picture must still be the 20 × 20 one.
    catalog.setCellPath(0, second);
    catalog.requestPicture(0);
    catalog.waitForPictures(10000);
    catalog.repaint();
    EXPECT_EQ(catalog.cellPicture(0).size(), QSize(20, 20));
    EXPECT_TRUE(catalog.cellLoaded(0));

    // Clearing drops the loaded state, so the same cell number can now load the 30 × 10 picture.
    catalog.clearMatrix();
    catalog.changeBySearch({pictCatalogEntry(QStringLiteral("second.png"))}, folder.path());
    catalog.requestPicture(0);
    ASSERT_TRUE(catalog.waitForPictures(10000));
    EXPECT_EQ(catalog.cellPicture(0).size(), QSize(30, 10));
}

TEST_F(GXPictCatalogTest, MediaObjectsThatAreNoPicturesTakeNoCell)
{
    const QString path = writePictCatalogPicture(QStringLiteral("m.png"));
    MLMediaObject picture;
    picture.identifier = path;
    picture.mediaSourceIdentifier = RVMediaLibraryController::customFolderChildIdentifier;
    picture.originalURL = QUrl::fromLocalFile(path);
    // A copy with only the media type changed, so nothing but the type can be the reason it takes
    // no cell.
    MLMediaObject movie = picture;
    movie.mediaType = 1;
    // Unlike a named entry whose file is missing, a picture object without a URL does take a cell,
    // with an empty path and no options. It follows the picture, in cell 1.
    MLMediaObject noFile;
    noFile.identifier = QStringLiteral("x");
    noFile.mediaSourceIdentifier = QStringLiteral("PicturesFolder");
    catalog.changeBySearch(QList<MLMediaObject>{movie, picture, noFile});
    EXPECT_EQ(catalog.imagesCount(), 2);
    EXPECT_EQ(catalog.cellPath(0), path);
    EXPECT_TRUE(catalog.cellOptions(1).isEmpty());
    EXPECT_TRUE(catalog.cellPath(1).isEmpty());
}
