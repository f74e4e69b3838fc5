/*
 * Renders image views off screen and reads single pixels back to tell which part of which picture
 * was drawn. Pictures with four coloured quadrants make cropping, stretching and fitting visible
 * from one or two points. Thumbnails are made on a thread pool and come back through the event
 * queue, so those tests drain both before they look. Thumbnails and tinted template images are
 * cached across views, and the tests clear these caches so that no earlier picture is handed back.
 */
#include "Platform/Graphics/ImageFocus.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

const QColor kRed(220, 0, 0), kGreen(0, 200, 0), kBlue(0, 0, 220), kYellow(230, 230, 0);

// Four quadrants: red and green on top, blue and yellow below.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, kRed);
    // The right and lower quadrants take the spare pixel of an odd size: a width of 5 splits into
    // 2 and 3, with no unpainted column.
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, kGreen);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, kBlue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, kYellow);
    return image;
}

// The order matters: once the pool is idle its answers are in the event queue, and sending the
// posted events then hands them to the views. Sent first, the events could miss a thumbnail still
// being made.
void waitForThumbnails()
{
    GXImageView::thumbnailPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(GXImageView, ShowsThePlaceholderThenTheThumbnailOfTheLatestPath)
{
    QTemporaryDir folder;
    const QString first = folder.filePath("first.png");
    const QString second = folder.filePath("second.png");
    quadrants(80, 80).save(first);
    QImage plain(80, 80, QImage::Format_ARGB32_Premultiplied);
    plain.fill(kBlue);
    plain.save(second);
    // A cached thumbnail would be shown at once, and the placeholder could not be seen.
    GXImageView::clearThumbnailCache();
    for (qreal ratio : {1.0, 2.0}) {
        GXImageView view;
        view.resize(40, 40);
        view.setPath(first);
        QColor placeholder = ColorAdditions::sharpSelectionColor();
        placeholder.setAlphaF(0.8);
        EXPECT_TRUE(near(at(render(view, ratio), 20, 20), placeholder.toRgb(), 3)) << ratio;
        // The answer for the first path comes late: the second one wins.
        view.setPath(second);
        render(view, ratio);
        waitForThumbnails();
        ASSERT_FALSE(view.image().isNull()) << ratio;
        EXPECT_EQ(at(render(view, ratio), 20, 20), kBlue) << ratio;
        // The limit follows the view's own device pixel ratio, not the one rendered at. At ratio 1
        // it is 36 pixels against the file's 80, so the view holds a reduced picture.
        EXPECT_LE(view.image().width(), qRound(36 * view.devicePixelRatioF()));
        // The same path again keeps the picture.
        view.setPath(second);
        EXPECT_FALSE(view.image().isNull());
        // The second round uses the same paths and needs an empty cache to start from the
        // placeholder again.
        GXImageView::clearThumbnailCache();
    }
}

TEST(GXImageView, RelativePathsStayInsideTheTexturesFolder)
{
    SkinBundle bundle({}, false);
    const QString textures = GXWorkspace::texturesFolder();
    QDir().mkpath(textures);
    // The file must be there before the path is set and compared, since canonicalFilePath() is
    // empty for a file that does not exist.
    quadrants(8, 8).save(textures + "/stone.png");
    GXImageView view;
    view.setPath("stone.png");
    EXPECT_EQ(view.path(), QFileInfo(textures + "/stone.png").canonicalFilePath());
    // A path that climbs out of the folder also drops the one set before; stone.png does not stay
    // behind.
    view.setPath("../../outside.png");
    EXPECT_TRUE(view.path().isEmpty());
}

TEST(GXImageView, RoundedCropsShowTheMiddleOfAWidePictureAndTheBottomOfATallOne)
{
    for (qreal ratio : {1.0, 2.0}) {
        GXImageView wide;
        wide.resize(40, 40);
        wide.setCornerRadius(8);
        // The crop keeps the source from x 40 to 120, so the red and green halves still meet in
        // the middle of the view. Squeezing in the full width would show the same colours here,
        // but not the same proportions.
        wide.setImage(quadrants(160, 80)); // twice as wide as the view's proportions
        QImage image = render(wide, ratio);
        EXPECT_EQ(at(image, 8, 15), kRed) << ratio;   // the middle half by width
        EXPECT_EQ(at(image, 32, 15), kGreen) << ratio;
        EXPECT_EQ(at(image, 8, 30), kBlue) << ratio;
        EXPECT_EQ(at(image, 0, 0).alpha(), 0) << ratio; // outside the radius

        GXImageView tall;
        tall.resize(40, 40);
        tall.setCornerRadius(8);
        // The kept square runs from y 80 to 160, where the lower quadrants begin, so even a point
        // near the top of the view is blue and not red.
        tall.setImage(quadrants(80, 160)); // its bottom part: the lower quadrants only
        image = render(tall, ratio);
        EXPECT_EQ(at(image, 10, 10), kBlue) << ratio;
        EXPECT_EQ(at(image, 30, 30), kYellow) << ratio;
    }
}

TEST(GXImageView, InterfaceFileViewsFitCodeViewsStretch)
{
    GXImageView code;
    GXImageView file(nullptr, GXImageView::Origin::InterfaceFile);
    EXPECT_FALSE(code.resizeToFit());
    EXPECT_TRUE(file.resizeToFit());
    code.resize(40, 20);
    code.setImage(quadrants(20, 20));
    EXPECT_EQ(at(render(code, 1.0), 1, 1), kRed); // stretched over the bounds
    file.resize(40, 20);
    file.setImage(quadrants(20, 20));
    // The square covers x 12 to 28 and y 2 to 18 of the 40 by 20 view, which leaves (1, 1) clear.
    EXPECT_EQ(at(render(file, 1.0), 1, 1).alpha(), 0); // fitted: 16 square, centred
}

TEST(GXClickImageView, ActsOnAReleaseInsideOnly)
{
    GXClickImageView view;
    view.resize(40, 40);
    QSignalSpy actions(&view, &GXClickImageView::action);
    press(view, QPointF(10, 10));
    // x 100 is outside the 40-point view, so the press that began inside is dropped.
    release(view, QPointF(100, 10));
    EXPECT_EQ(actions.count(), 0);
    press(view, QPointF(10, 10));
    release(view, QPointF(20, 10));
    EXPECT_EQ(actions.count(), 1);
    // The space bar acts as a click does, with no mouse press before it.
    key(view, Qt::Key_Space);
    EXPECT_EQ(actions.count(), 2);
}

TEST(GXIconImageView, DrawsATemplateRenditionForEachDevicePixelRatio)
{
    // A one-colour template at 1x and 2x: the 2x file is its own colour, so
    // the rendition read back tells which file it came from.
    SkinBundle bundle({}, false);
    QTemporaryDir folder;
    GXWorkspace::Locations locations;
    locations.bundleResources = folder.path();
    locations.container = folder.filePath("container");
    locations.defaults = &bundle.defaults();
    GXWorkspace::setLocations(locations);
    // QImage::save() does not create directories, so Images must exist before the two files are
    // written.
    QDir(folder.path()).mkpath("Images");
    QImage single(8, 8, QImage::Format_ARGB32_Premultiplied);
    single.fill(Qt::white);
    single.save(folder.filePath("Images/mark.png"));
    QImage doubled(16, 16, QImage::Format_ARGB32_Premultiplied);
    doubled.fill(QColor(255, 255, 255, 128));
    doubled.save(folder.filePath("Images/mark@2x.png"));
    // Cleared once the new locations are set, so a "mark" cached from elsewhere cannot answer the
    // calls below.
    ImageAdditions::clearTemplateImagesCache();

    const QColor tint(0, 0, 200);
    const Image one = GXWorkspace::templateImageNamed("mark", tint, QSizeF(), QString(), 1.0);
    const Image two = GXWorkspace::templateImageNamed("mark", tint, QSizeF(), QString(), 2.0);
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(two.isNull());
    // Both have the same size in points; only the pixel counts differ, 8 against 16 a side.
    EXPECT_EQ(one.size(), QSizeF(8, 8));
    EXPECT_EQ(two.size(), QSizeF(8, 8));
    EXPECT_EQ(one.toQImage(1.0).size(), QSize(8, 8));
    EXPECT_EQ(two.toQImage(2.0).size(), QSize(16, 16));
    EXPECT_EQ(two.toQImage(2.0).pixelColor(3, 3).alpha(), 128); // drawn from the 2x file
    // One rendition per ratio under the one key: asked again, the same pictures.
    EXPECT_TRUE(GXWorkspace::templateImageNamed("mark", QColor(9, 9, 9), QSizeF(), QString(), 2.0).isSameImage(two));
    EXPECT_TRUE(GXWorkspace::templateImageNamed("mark", QColor(9, 9, 9), QSizeF(), QString(), 1.0).isSameImage(one));
    // The key records that there is a tint but not which one, which is why asking with QColor(9,
    // 9, 9) above still returns the blue pictures.
    EXPECT_EQ(GXWorkspace::templateImageCacheKey("mark", true, QString()), "mark_colored");

    // A picture drawn into for a painter's device of ratio 2 has its pixels.
    Image drawn(QSizeF(10, 5));
    // A focus at ratio 2 gives the 10 by 5 point picture 20 by 10 pixels; it is unlocked before
    // those pixels are read.
    ImageFocus focus = drawn.lockFocus(2.0);
    ASSERT_TRUE(focus.isValid());
    focus.unlock();
    EXPECT_EQ(drawn.toQImage(2.0).size(), QSize(20, 10));

    for (qreal ratio : {1.0, 2.0}) {
        GXIconImageView icon("mark");
        icon.resize(8, 8);
        const QImage image = render(icon, ratio);
        // Alpha 128 marks the 2x file and 255 the 1x file, so the value shows which one the icon
        // chose for the painter's ratio.
        EXPECT_EQ(at(image, 4, 4).alpha(), ratio > 1 ? 128 : 255) << ratio;
    }
    // The cache outlives this test while its folder does not, so the pictures are dropped here.
    ImageAdditions::clearTemplateImagesCache();
}
