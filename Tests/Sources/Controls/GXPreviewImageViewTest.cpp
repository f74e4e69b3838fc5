/*
 * Checks a preview view that shows a list of pictures, a looping animation or a loading indicator,
 * with overlay buttons on top. Pictures and animation exclude each other: setting a path clears
 * the list, and setting a picture stops the animation. The loading value passes through one
 * fraction rule and then drives the ring, the dots or the spinner. Pixel tests render the view
 * into a transparent image and sample it at logical points, so the same coordinates hold at both
 * pixel ratios. Button marks take effect when the controls are laid out again.
 */
#include "Sources/Controls/GXPreviewImageView.h"

#include "Platform/Media/AnimatedGIFWriter.h"
#include "Platform/Media/MovieWriter.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

// The preview view's paging, loading figures and pixels, drawn at device
// pixel ratios 1 and 2.

namespace {

// Records each call in order, including those that leave the index as it was, so the tests can
// check both the values and the number of calls.
struct PreviewTestDelegate : GXPreviewImageViewDelegate
{
    QList<unsigned> indexes;
    QList<bool> navigations;
    void previewImageViewDidChangeImageIndex(GXPreviewImageView*, unsigned index, const QVariant&) override
    {
        indexes << index;
    }
    void previewImageViewDidNavigateForward(GXPreviewImageView*, bool forward) override { navigations << forward; }
};

QImage previewTestRender(GXPreviewImageView& view, qreal ratio)
{
    // The image is allocated in device pixels, then given its ratio so that painting stays in
    // logical units. It has to be filled first because a new QImage holds undefined pixels.
    // DrawChildren without DrawWindowBackground leaves out the widget's background, so a spot the
    // view does not paint keeps alpha 0.
    QImage image(QSize(view.width(), view.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor previewTestPixel(const QImage& image, QPointF point)
{
    // pixelColor() works in device pixels and ignores the ratio, so the point is scaled here: (5,
    // 5) at ratio 2 reads pixel (10, 10).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

QImage previewTestPicture(Qt::GlobalColor color)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

} // namespace

TEST(GXPreviewImageView, PagingWrapsAtBothEnds)
{
    GXPreviewImageView view;
    PreviewTestDelegate delegate;
    view.setDelegate(&delegate);
    view.setImagesList({previewTestPicture(Qt::red), previewTestPicture(Qt::green), previewTestPicture(Qt::blue)});
    // Tag 101 steps back and wraps from 0 to 2. Tag 102 steps forward and wraps from 2 to 0.
    view.navigationButton(101);
    EXPECT_EQ(view.imageIndex(), 2u);
    view.navigationButton(102);
    EXPECT_EQ(view.imageIndex(), 0u);
    // Another tag keeps the index but still tells the delegate.
    view.navigationButton(7);
    EXPECT_EQ(view.imageIndex(), 0u);
    EXPECT_EQ(delegate.indexes, QList<unsigned>({2, 0, 0}));
    // An empty list keeps index 0 both ways.
    view.setImagesList({});
    EXPECT_EQ(view.newIndexForNavigationButtonForward(false), 0u);
    EXPECT_EQ(view.newIndexForNavigationButtonForward(true), 0u);
    // The arrow keys still report their direction when there is nothing to page through.
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(delegate.navigations, QList<bool>({false, true}));
}

TEST(GXPreviewImageView, PicturesBeyondTheListAreNone)
{
    GXPreviewImageView view;
    view.setImage(previewTestPicture(Qt::red));
    EXPECT_TRUE(view.imageAtIndex(3).isNull());
    // An index past the end gives a null picture, not the nearest valid one.
    view.setImageIndex(3);
    EXPECT_TRUE(view.image().isNull());
    // Setting a null picture empties the list; it does not count as an entry.
    view.setImage(QImage());
    EXPECT_EQ(view.imagesCount(), 0u);
}

TEST(GXPreviewImageView, LoadingFractionKeepsThePartAfterThePoint)
{
    // 1.25 loses its whole part and becomes 0.25, but exactly 1.0 stays 1.0, so a finished load
    // does not fall back to 0. setLoading() applies the same rule.
    EXPECT_DOUBLE_EQ(GXPreviewImageView::loadingFraction(1.25), 0.25);
    EXPECT_DOUBLE_EQ(GXPreviewImageView::loadingFraction(1.0), 1.0);
    EXPECT_DOUBLE_EQ(GXPreviewImageView::loadingFraction(0.4), 0.4);
    GXPreviewImageView view;
    view.setLoading(true, 1.25);
    EXPECT_DOUBLE_EQ(view.loadingPercentage(), 0.25);
}

TEST(GXPreviewImageView, DotRadiiFollowTheirPhases)
{
    // Worked through for f = 0.25: dot 0 has p = 0.667 + 0.5 - 0.66 = 0.507, which folds to 0.493
    // and gives a radius of 4.47. Dot 1 has p = 0.173 and a radius of 2.87. Dot 2 has p = -0.16,
    // is held at 0 and keeps the smallest radius, 2.
    struct Case
    {
        double fraction;
        std::array<double, 3> radii;
    };
    // p = (2 − i) / 3 + 2f − 0.66; t folds above 0.5; r = max(t, 0) × 5 + 2.
    const Case cases[] = {
        {0.0, {2 + (2.0 / 3 - 0.66) * 5, 2, 2}},
        {0.25, {2 + (1 - (2.0 / 3 + 0.5 - 0.66)) * 5, 2 + (1.0 / 3 + 0.5 - 0.66) * 5, 2}},
        {0.5, {2, 2 + (1 - (1.0 / 3 + 1 - 0.66)) * 5, 2 + 0.34 * 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        const auto radii = GXPreviewImageView::dotRadii(c.fraction);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(radii[i], c.radii[i], 1e-9) << "dot " << i;
    }
}

TEST(GXPreviewImageView, RingAtAQuarterCoversTheLowerRightQuarter)
{
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        GXPreviewImageView view;
        view.resize(100, 100);
        view.setLoading(true, 1.25);
        const QImage image = previewTestRender(view, ratio);
        // Puts the samples on the diagonals at a distance of 18 from the centre: 18 / 1.414 is
        // about 12.7, so the lower right one is near (62.7, 62.7). Being in the middle of a
        // quarter, they stay clear of the ends of the arc.
        const double d = 18 / std::sqrt(2.0);
        const QColor lowerRight = previewTestPixel(image, QPointF(50 + d, 50 + d));
        const QColor upperLeft = previewTestPixel(image, QPointF(50 - d, 50 - d));
        EXPECT_EQ(lowerRight.alpha(), 255);
        EXPECT_NEAR(lowerRight.red(), 255, 2);
        EXPECT_NEAR(lowerRight.green(), 191, 2);
        // The lower ring only: the warm colour at 20 %.
        EXPECT_NEAR(upperLeft.alpha(), 51, 3);
        // Nothing inside the ring.
        EXPECT_EQ(previewTestPixel(image, QPointF(50, 50)).alpha(), 0);
    }
}

TEST(GXPreviewImageView, VeilDarkensThePictureWhileLoading)
{
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        GXPreviewImageView view;
        view.resize(100, 100);
        view.setImage(previewTestPicture(Qt::white));
        view.setTintBackground(true);
        view.setLoading(true, 0.5);
        EXPECT_TRUE(view.showsVeil());
        // (5, 5) is far from the indicator in the middle, so only the picture and the veil count
        // there. The 10 by 10 picture must have been scaled up to reach it. A red of 77 out of 255
        // means that about 30 % of the white is left.
        const QColor corner = previewTestPixel(previewTestRender(view, ratio), QPointF(5, 5));
        EXPECT_NEAR(corner.red(), 77, 2);
        // Once loading ends the veil must be gone without a trace, hence the exact comparison with
        // white.
        view.setLoading(false, 0);
        EXPECT_EQ(previewTestPixel(previewTestRender(view, ratio), QPointF(5, 5)), QColor(Qt::white));
        // Without a picture the indicator is drawn without a veil.
        view.setImage(QImage());
        view.setLoading(true, 0.5);
        EXPECT_FALSE(view.showsVeil());
    }
}

TEST(GXPreviewImageView, AnimatedPreviewsLoop)
{
    QTemporaryDir folder;
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QString gifPath = folder.filePath(QStringLiteral("two.gif"));
    {
        // The inner scope closes the file, which writes out its buffer before the view reads it.
        // The writer is declared after the file and so is destroyed before it.
        QFile file(gifPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        AnimatedGIFWriter writer;
        AnimatedGIFWriter::Settings settings;
        ASSERT_TRUE(writer.open(&file, QSize(32, 32), settings));
        ASSERT_TRUE(writer.addFrame(red));
        ASSERT_TRUE(writer.addFrame(blue));
        ASSERT_TRUE(writer.finish());
    }
    const QString moviePath = folder.filePath(QStringLiteral("short.mp4"));
    {
        MovieWriter writer;
        MovieWriter::Settings settings;
        // H.264 is not available everywhere, so Motion JPEG takes its place; the frame count
        // checked later is the same.
        settings.codec = MovieWriter::isAvailable(MovieWriter::Codec::H264) ? MovieWriter::Codec::H264
                                                                            : MovieWriter::Codec::MotionJPEG;
        settings.size = QSize(32, 32);
        // Four frames at 20 per second make a loop of 0.2 seconds, well within the waits below.
        settings.framesPerSecond = 20;
        ASSERT_TRUE(writer.open(moviePath, settings));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(writer.addFrame(i % 2 ? blue : red));
        ASSERT_TRUE(writer.finish());
    }
    struct Case
    {
        QString path;
        int frames;
    };
    for (const Case& c : {Case{gifPath, 2}, Case{moviePath, 4}}) {
        SCOPED_TRACE(c.path.toStdString());
        GXPreviewImageView view;
        view.resize(32, 32);
        view.setImage(red);
        view.setAnimatedImagePath(c.path);
        EXPECT_EQ(view.imagesCount(), 0u);
        EXPECT_TRUE(view.allowAnimationPreview());
        ASSERT_EQ(view.animationFrameCount(), c.frames);
        // Playback must start from setting the path alone, as nothing here starts it.
        EXPECT_TRUE(view.isAnimationPlaying());
        // The frames run round: back at the first after the last.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.animationFrameIndex() == c.frames - 1; }, 5000));
        // The last frame was seen first, so reaching 0 now proves a wrap and not just the starting
        // position. Each wait ends as soon as its condition holds, and 5 seconds is only the
        // limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.animationFrameIndex() == 0; }, 5000));
        EXPECT_EQ(view.animationFrameIndex(), 0);
        EXPECT_TRUE(view.isAnimationPlaying());
        // The same path again changes nothing; a picture ends the preview.
        view.setAnimatedImagePath(c.path);
        EXPECT_EQ(view.animationFrameCount(), c.frames);
        view.setImage(red);
        EXPECT_FALSE(view.isAnimationPlaying());
        EXPECT_TRUE(view.animatedImagePath().isEmpty());
    }
    // Another extension: the pictures are cleared and nothing shows.
    GXPreviewImageView other;
    other.setImage(red);
    // No such file was written. The old picture must go anyway, so that it is not taken for a
    // preview of the new path.
    other.setAnimatedImagePath(folder.filePath(QStringLiteral("clip.mov")));
    EXPECT_EQ(other.imagesCount(), 0u);
    EXPECT_TRUE(other.image().isNull());
}

TEST(GXPreviewImageView, OverlayButtonsFollowTheirMarks)
{
    GXPreviewImageView view;
    view.resize(200, 150);
    view.makeOverlayButtons();
    view.show();
    // The 42 used in the positions below is a button side of 30 plus a margin of 12, so zoom
    // starts at (158, 108) in the 200 by 150 view.
    QToolButton* zoom = view.zoomButton();
    QToolButton* download = view.downloadButton();
    QToolButton* edit = view.editButton();
    QToolButton* play = view.playButton();
    ASSERT_TRUE(zoom && download && edit && play);
    // Zoom bottom right, the first of download and edit bottom left; no
    // play button without animation previews.
    EXPECT_EQ(zoom->geometry(), QRect(200 - 42, 150 - 42, 30, 30));
    EXPECT_EQ(download->pos(), QPoint(12, 150 - 42));
    EXPECT_TRUE(play->isHidden());
    // With download marked, edit takes its place.
    GXPreviewImageView::setButtonSuppressed(download, true);
    // setButtonSuppressed() is static and knows only the button, so the view has to be told to lay
    // the buttons out again.
    view.updateControlButtonsLayout();
    EXPECT_TRUE(download->isHidden());
    EXPECT_EQ(edit->pos(), QPoint(12, 150 - 42));
    // Loading disables zoom and download.
    view.setLoading(true, 0.5);
    EXPECT_FALSE(zoom->isEnabled());
    view.setLoading(false, 0);
    EXPECT_TRUE(zoom->isEnabled());
    // Every mark set: only the play button may remain, top right.
    for (QToolButton* button : {zoom, edit, play})
        GXPreviewImageView::setButtonSuppressed(button, true);
    // Takes back the mark that the loop has just set on play. Download is still marked from the
    // earlier step, so play is the only one left, and it also needs animation previews to be
    // allowed.
    GXPreviewImageView::setButtonSuppressed(play, false);
    view.setAllowAnimationPreview(true);
    view.updateControlButtonsLayout();
    EXPECT_TRUE(zoom->isHidden());
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(play->isHidden());
    EXPECT_EQ(play->pos(), QPoint(200 - 42, 12));
    // Arrows disabled: zoom keeps where it was when the view grows.
    GXPreviewImageView::setButtonSuppressed(zoom, false);
    view.setDisableArrows(true);
    // Had zoom followed the new size, it would sit at (300 - 42, 200 - 42) = (258, 158). It must
    // keep its place and still be visible again.
    view.resize(300, 200);
    EXPECT_EQ(zoom->pos(), QPoint(200 - 42, 150 - 42));
    EXPECT_FALSE(zoom->isHidden());
}

TEST(GXPreviewImageView, OverlayButtonsShowTheBundlePicturesAndTheirPressedLook)
{
    GXPreviewImageView view;
    view.resize(200, 150);
    view.makeOverlayButtons();
    view.show();
    for (QToolButton* button : {view.zoomButton(), view.downloadButton(), view.editButton(), view.playButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QIcon normal = button->icon();
        ASSERT_FALSE(normal.isNull());
        // Both densities come from the bundle: 28 and 56 pixels a side.
        QList<QSize> sizes = normal.availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(28, 28)));
        EXPECT_TRUE(sizes.contains(QSize(56, 56)));
        const QImage before = normal.pixmap(QSize(28, 28)).toImage();
        // Emitting the signal is enough, as the change of picture hangs on pressed and released
        // and not on a real mouse press.
        emit button->pressed();
        // The icon is fetched anew because `normal` is a copy taken before the press and does not
        // change with the button.
        const QImage pressed = button->icon().pixmap(QSize(28, 28)).toImage();
        EXPECT_NE(pressed, before);
        emit button->released();
        EXPECT_EQ(button->icon().pixmap(QSize(28, 28)).toImage(), before);
    }
}

TEST(GXPreviewImageView, SpinnerTurnsWithTheFraction)
{
    // The spinner's head sits at twelve o'clock at fraction 0 and its tail
    // fades out towards three o'clock; a quarter turn brings the head to
    // three o'clock.
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        GXPreviewImageView view;
        view.resize(100, 100);
        view.setIndeterminate(true);
        view.setSpinnerAnimation(true);
        // Distance of the samples from the centre: 26 × 84 / 64 = 34.125. The top one is therefore
        // at (50, 15.875) and the right one at (84.125, 50).
        const double reach = 26.0 * 84 / 64;
        const QPointF top(50, 50 - reach);
        const QPointF right(50 + reach, 50);
        view.setLoading(true, 0);
        const QImage start = previewTestRender(view, ratio);
        EXPECT_GT(previewTestPixel(start, top).alpha(), 200);
        EXPECT_LT(previewTestPixel(start, right).alpha(), 40);
        // A quarter of a turn must bring the opaque head to the point that was almost clear at
        // fraction 0. The wide gap between the limits of 40 and 200 leaves room for smoothing at
        // the edges.
        view.setLoading(true, 0.25);
        const QImage quarter = previewTestRender(view, ratio);
        EXPECT_GT(previewTestPixel(quarter, right).alpha(), 200);
        EXPECT_GT(previewTestPixel(quarter, right).red(), 200);
        EXPECT_NE(start, quarter);
    }
}
