/*
 * Drives the picture view in three ways: through its setters and the rectangles it reports,
 * through synthetic mouse and wheel events, and by painting it into an image whose pixels are
 * read. Two states run through the tests: fit mode, reported as level -1, and the zoom levels 0 to
 * 3, where an offset picks the part shown. A level change is animated, so tests that look at the
 * settled view first let the event loop run until the animation is over.
 */
#include "Sources/Controls/GXWizardImageView.h"

#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

// The AI wizard's picture view: fit rectangle, zoom levels, the pan clamp,
// the drag-out threshold, label scaling, and the pixels of the checkerboard
// and of magnified pictures.

namespace {

// The image starts transparent, so a pixel the view leaves unpainted reads back with alpha 0.
// Passing DrawChildren alone leaves out the widget's window background, which would otherwise
// cover those pixels.
QImage wizardViewTestRender(GXWizardImageView& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Columns alternate red and blue, one pixel each.
QImage wizardViewStripes(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            picture.setPixel(x, y, x % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    }
    return picture;
}

// ARGB32 keeps the alpha of the colour, which the tests with transparent pictures rely on.
QImage wizardViewPlain(int width, int height, const QColor& color)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(color);
    return picture;
}

} // namespace

TEST(GXWizardImageViewTest, StartsInFitModeAndFitsWithoutEnlarging)
{
    GXWizardImageView view;
    view.resize(400, 300);
    EXPECT_TRUE(view.scaleToFit());
    EXPECT_EQ(view.scaleLevel(), -1);
    // No picture: the bounds.
    EXPECT_EQ(view.fitRect(), QRectF(0, 0, 400, 300));

    struct Case
    {
        QSize picture;
        QRectF fit;
    };
    // The scale is the smaller of the two ratios, but at most 1, and the result is centred. For
    // 800 x 300 in 400 x 300 the ratios are 0.5 and 1, so the picture becomes 400 x 150 and its
    // top lies at (300 - 150) / 2 = 75.
    const Case cases[] = {
        {{100, 50}, {150, 125, 100, 50}},    // smaller: centred at its own size
        {{800, 300}, {0, 75, 400, 150}},     // wider than the view: the width decides
        {{300, 600}, {125, 0, 150, 300}},    // taller: the height decides
        {{400, 300}, {0, 0, 400, 300}},      // exactly the view
    };
    for (const Case& c : cases) {
        view.setImage(wizardViewPlain(c.picture.width(), c.picture.height(), Qt::green));
        EXPECT_EQ(view.fitRect(), c.fit) << c.picture.width() << " x " << c.picture.height();
    }
}

TEST(GXWizardImageViewTest, ZoomLevelsShowShrinkingPartsOfThePicture)
{
    GXWizardImageView view;
    view.resize(400, 400);
    view.setImage(wizardViewPlain(400, 400, Qt::green));
    // m = 0.01 × max(400 / 400, 400 / 400) = 0.01; k = m + (4 − level)(1 − m) / 6.
    const double m = 0.01;
    for (int level = 0; level <= 3; ++level) {
        // With m = 0.01 each level takes off 0.165: level 0 gives 0.01 + 4 x 0.165 = 0.67, or 268
        // pixels of 400, and level 3 gives 0.175, or 70 pixels.
        const double k = m + (4 - level) * (1 - m) / 6;
        const QSizeF visible = view.drawImageSizeForScaleLevel(level);
        EXPECT_NEAR(visible.width(), 400 * k, 1e-9) << level;
        EXPECT_NEAR(visible.height(), 400 * k, 1e-9) << level;
    }
    // Level 0 about two thirds, level 3 about a sixth.
    EXPECT_NEAR(view.drawImageSizeForScaleLevel(0).width() / 400, 2.0 / 3, 0.01);
    EXPECT_NEAR(view.drawImageSizeForScaleLevel(3).width() / 400, 1.0 / 6, 0.01);

    // Fit mode and levels form one state.
    view.setScaleToFit(false);
    // Leaving fit mode always lands on level 0 here; going back gives level -1 and clears the
    // offset set in between.
    EXPECT_EQ(view.scaleLevel(), 0);
    view.setOffset(QPointF(5, 5));
    view.setScaleToFit(true);
    EXPECT_EQ(view.scaleLevel(), -1);
    EXPECT_EQ(view.offset(), QPointF());
}

TEST(GXWizardImageViewTest, SourceRectangleFollowsTheOffset)
{
    GXWizardImageView view;
    view.resize(400, 400);
    view.setImage(wizardViewPlain(400, 400, Qt::green));
    view.setScaleToFit(false);
    const QSizeF visible = view.drawImageSizeForScaleLevel(1);
    view.setOffset(QPointF(10, -20));
    // Level 1 shows 0.505 of the picture, 202 of 400 pixels, so the centred part starts at 99. The
    // offset is subtracted: 99 - 10 = 89 across, and 99 + 20 = 119 down for the offset of -20.
    const QRectF source = view.srcRectForScaleLevel(1, QSizeF(400, 400));
    EXPECT_NEAR(source.x(), (400 - visible.width()) / 2 - 10, 1e-9);
    EXPECT_NEAR(source.y(), (400 - visible.height()) / 2 + 20, 1e-9);
    EXPECT_EQ(source.size(), visible);
}

TEST(GXWizardImageViewTest, LevelChangeAnimatesOnceAndEnds)
{
    GXWizardImageView view;
    view.resize(200, 200);
    view.setImage(wizardViewPlain(200, 200, Qt::green));
    view.setScaleToFit(false);
    view.setScaleLevel(1);
    // No event loop has run since setScaleLevel, so the animation still stands at its start. The
    // check for a value on the next line guards the optional before it is dereferenced.
    ASSERT_TRUE(view.isZoomAnimating());
    ASSERT_TRUE(view.animatableSrcRect().has_value());
    // The start rectangle is level 0's part of the picture.
    const QSizeF level0 = view.drawImageSizeForScaleLevel(0);
    EXPECT_NEAR(view.animatableSrcRect()->width(), level0.width(), 1e-9);
    // A second change during the animation: the level changes, no second
    // animation is made.
    const int animations = view.findChildren<QObject*>().size();
    view.setScaleLevel(2);
    EXPECT_EQ(view.scaleLevel(), 2);
    // An animation object added below the view would raise this count, so an equal count shows
    // that the running one was kept.
    EXPECT_EQ(view.findChildren<QObject*>().size(), animations);
    // The animation advances only while events are processed. qWaitFor does that and returns as
    // soon as the condition holds, or false after two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isZoomAnimating(); }, 2000));
    EXPECT_FALSE(view.animatableSrcRect().has_value());
    // The view now draws level 2's part.
    const QRectF source = view.currentSourceRect();
    // The rectangle used for drawing has a width in whole picture pixels, rounded down from the
    // exact size of the level.
    EXPECT_EQ(source.width(), std::floor(view.drawImageSizeForScaleLevel(2).width()));
}

TEST(GXWizardImageViewTest, PanningStopsAtThePictureEdgesAtEveryLevel)
{
    GXWizardImageView view;
    view.resize(300, 200);
    view.setImage(wizardViewPlain(600, 400, Qt::green));
    view.show();
    // The view is shown and exposed first so that the mouse events below reach a window that is
    // really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleToFit(false);
    for (int level = 0; level <= 3; ++level) {
        view.setScaleLevel(level);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isZoomAnimating(); }, 2000));
        // A long drag to the right and down, far past the edges.
        const QPoint start = view.fitRect().center().toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        // 2000 points is more than the picture's 600 x 400 pixels, so the offset runs into the
        // limit from wherever the last step left it.
        QTest::mouseMove(&view, start + QPoint(2000, 2000));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(2000, 2000));
        // In the coordinates of the source rectangle, the drag to the right and down ends at left
        // 0 and bottom 400; the opposite drag ends at right 600 and top 0.
        const QRectF source = view.srcRectForScaleLevel(level, QSizeF(600, 400));
        EXPECT_NEAR(source.left(), 0, 1e-6) << level;
        EXPECT_NEAR(source.top() + source.height(), 400, 1e-6) << level;
        // And the other way.
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        QTest::mouseMove(&view, start - QPoint(2000, 2000));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, start - QPoint(2000, 2000));
        const QRectF back = view.srcRectForScaleLevel(level, QSizeF(600, 400));
        EXPECT_NEAR(back.right(), 600, 1e-6) << level;
        EXPECT_NEAR(back.top(), 0, 1e-6) << level;
    }
    // The wheel is held to the same limits.
    QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-120 * 500, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event carries 500 notches of -120 sideways, far past any limit. sendEvent delivers it
    // before returning, so the offset can be read right after.
    QApplication::sendEvent(&view, &wheel);
    const QRectF wheeled = view.srcRectForScaleLevel(view.scaleLevel(), QSizeF(600, 400));
    EXPECT_NEAR(wheeled.right(), 600, 1e-6);
}

TEST(GXWizardImageViewTest, DragOutStartsOnlyBeyondFifteenPointsInFitMode)
{
    struct Case
    {
        const char* name;
        int distance;
        bool tinted;
        bool pressOutside;
        bool zoomed;
        bool starts;
    };
    // The refused rows after the first use 40 points, well over the threshold, so only the
    // condition they name can hold the drag back. The pair 15 and 16 shows that the distance must
    // exceed 15.
    const Case cases[] = {
        {"15 points", 15, false, false, false, false},
        {"16 points", 16, false, false, false, true},
        {"tinted", 40, true, false, false, false},
        {"outside the picture", 40, false, true, false, false},
        {"zoomed in", 40, false, false, true, false},
    };
    for (const Case& c : cases) {
        GXWizardImageView view;
        view.resize(300, 300);
        view.setImage(wizardViewPlain(100, 100, Qt::green));
        view.setDataRef(QStringLiteral("file:///tmp/result.png"));
        if (c.tinted)
            view.setTintColor(QColor(0, 0, 0, 214));
        if (c.zoomed)
            view.setScaleToFit(false);
        int started = 0;
        QRectF frame;
        QStringList formats;
        // The starter takes the place of the system's drag, which would block the test. It
        // receives ownership of the mime data and therefore deletes it, after copying out the
        // formats.
        view.setDragStarter([&](QMimeData* data, const QImage&, const QRectF& dragFrame) {
            ++started;
            frame = dragFrame;
            formats = data->formats();
            delete data;
        });
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The 100 x 100 picture sits in the middle of the 300 x 300 view, from 100 to 200 on both
        // axes: (150, 150) is inside it and (10, 10) is not.
        const QPoint start = c.pressOutside ? QPoint(10, 10) : QPoint(150, 150);
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        QTest::mouseMove(&view, start + QPoint(c.distance, 0));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(c.distance, 0));
        EXPECT_EQ(started, c.starts ? 1 : 0) << c.name;
        // The drag frame may be larger than the picture, unlike the fit rectangle: 100 x 100 grows
        // to 128 x 128, and 150 - 64 = 86 is its left and top.
        if (c.starts) {
            // The picture fitted into 128 × 128 about the view's centre.
            EXPECT_EQ(frame, QRectF(86, 86, 128, 128)) << c.name;
            EXPECT_EQ(formats, (QStringList{QStringLiteral("image/tiff"), QStringLiteral("text/uri-list")}));
        }
    }
}

TEST(GXWizardImageViewTest, PasteboardDataIsTheTiffAndTheFileAddress)
{
    GXWizardImageView view;
    view.setImage(wizardViewPlain(20, 10, Qt::red));
    // makeMimeData returns a new object that the caller owns, hence the unique_ptr. Without a data
    // reference only the picture is offered.
    std::unique_ptr<QMimeData> withoutRef(view.makeMimeData());
    EXPECT_EQ(withoutRef->formats(), QStringList{QStringLiteral("image/tiff")});
    // Qt reads TIFF through an image format plugin, so this step needs that plugin to be
    // installed.
    const QImage back = QImage::fromData(withoutRef->data(QStringLiteral("image/tiff")), "TIFF");
    EXPECT_EQ(back.size(), QSize(20, 10));
    view.setDataRef(QStringLiteral("file:///tmp/a.png"));
    std::unique_ptr<QMimeData> withRef(view.makeMimeData());
    EXPECT_TRUE(withRef->data(QStringLiteral("text/uri-list")).startsWith("file:///tmp/a.png"));
}

TEST(GXWizardImageViewTest, LabelIsScaledDownToTheFitRectangleLess24Points)
{
    GXWizardImageView view;
    view.resize(300, 200);
    // With no picture the label is centred in the bounds.
    view.setLabel(QStringLiteral("<p style=\"font-size:18pt\">Here</p>"));
    // The test stops if no label was made, since labelRect would then be empty and the checks on
    // its centre pointless.
    ASSERT_TRUE(view.hasLabelImage());
    const QRectF small = view.labelRect();
    EXPECT_NEAR(small.center().x(), 150, 0.5);
    EXPECT_NEAR(small.center().y(), 100, 0.5);
    EXPECT_LT(small.width(), 300 - 24);

    // A label wider than the fit rectangle less 24 points keeps its
    // proportions at that width.
    view.setImage(wizardViewPlain(200, 100, Qt::black));
    view.setLabel(QStringLiteral("<p style=\"font-size:30pt\">A label much wider than the picture</p>"));
    // The 200 x 100 picture is not enlarged in the 300 x 200 view, so the fit rectangle is 200
    // wide and the label may take 200 - 24 = 176.
    const QRectF wide = view.labelRect();
    EXPECT_NEAR(wide.width(), 200 - 24, 1e-6);
    EXPECT_NEAR(wide.center().x(), view.fitRect().center().x(), 1e-6);
    EXPECT_NEAR(wide.center().y(), view.fitRect().center().y(), 1e-6);
    // The empty label removes it.
    view.setLabel(QString());
    EXPECT_FALSE(view.hasLabelImage());
    EXPECT_TRUE(view.labelRect().isEmpty());
}

TEST(GXWizardImageViewTest, CheckerboardPixelsUnderATransparentPicture)
{
    GXWizardImageView view;
    view.resize(64, 64);
    view.setImage(wizardViewPlain(64, 64, Qt::transparent));
    view.setDrawCheckeredBackground(true);
    // The picture is wholly transparent, so the pixels read here come from the checkerboard alone.
    const QImage drawn = wizardViewTestRender(view);
    const QRgb grey = QColor::fromRgbF(0.66f, 0.66f, 0.66f).rgb();
    // Tiles of 32 from the view's corner: the upper-right and lower-left
    // quarters of each tile are grey.
    EXPECT_EQ(drawn.pixel(4, 4), qRgb(255, 255, 255));
    // x = 20 lies in the right half of the first tile and y = 4 in its upper half, so the pixel is
    // grey. At x = 36 the second tile begins again with white, 4 points from its left edge.
    EXPECT_EQ(drawn.pixel(20, 4), grey);
    EXPECT_EQ(drawn.pixel(4, 20), grey);
    EXPECT_EQ(drawn.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(36, 4), qRgb(255, 255, 255));
    // Without the flag the transparent picture leaves the view clear.
    view.setDrawCheckeredBackground(false);
    EXPECT_EQ(qAlpha(wizardViewTestRender(view).pixel(20, 4)), 0);
}

TEST(GXWizardImageViewTest, MagnifiedPixelsStaySharp)
{
    GXWizardImageView view;
    view.resize(100, 100);
    view.setImage(wizardViewStripes(100, 100));
    view.setScaleToFit(false);
    view.setScaleLevel(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isZoomAnimating(); }, 2000));
    const QImage drawn = wizardViewTestRender(view);
    // Nearest-neighbour: only the two colours, no blends, in wide runs.
    int runs = 0;
    for (int x = 0; x < 100; ++x) {
        const QRgb pixel = drawn.pixel(x, 50);
        EXPECT_TRUE(pixel == qRgb(255, 0, 0) || pixel == qRgb(0, 0, 255)) << x;
        // Counts colour changes, which are one fewer than the columns shown. Level 3 shows 0.175
        // of 100 columns, rounded down to 17, each about 6 points wide, so about 16 changes are
        // expected. Smooth scaling would produce mixed colours and fail the check above.
        if (x > 0 && pixel != drawn.pixel(x - 1, 50))
            ++runs;
    }
    // About 17 source columns across 100 points.
    EXPECT_GE(runs, 14);
    EXPECT_LE(runs, 18);
}

TEST(GXWizardImageViewTest, TintedPictureIsASilhouetteAndBlocksTheWheel)
{
    GXWizardImageView view;
    view.resize(100, 100);
    QImage picture = wizardViewPlain(100, 100, Qt::transparent);
    {
        // The painter lives in its own scope so that it has finished before the image is handed to
        // the view.
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, 50, 100), Qt::red);
    }
    view.setImage(picture);
    view.setTintColor(Qt::black);
    // The tint replaces the colour but keeps the alpha: the red left half turns black and the
    // clear right half stays clear.
    const QImage tinted = view.tintedImage();
    EXPECT_EQ(tinted.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(tinted.pixel(80, 10)), 0);
    // The wheel does nothing while tinted, even zoomed in.
    view.setScaleToFit(false);
    // The view is out of fit mode here, where a wheel turn would normally pan, so an unchanged
    // offset is due to the tint.
    const QPointF before = view.offset();
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(120, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.offset(), before);
    // Changing the picture drops the tinted copy.
    view.setImage(wizardViewPlain(10, 10, Qt::blue));
    // The tint colour is still set, so a tinted copy is made anew from the current picture. Its
    // size tells it apart from the old 100 x 100 copy.
    EXPECT_EQ(view.tintedImage().size(), QSize(10, 10));
}

TEST(GXWizardImageViewTest, FocusChangesReachTheDelegate)
{
    GXWizardImageView view;
    view.resize(100, 100);
    view.setImage(wizardViewPlain(50, 50, Qt::green));
    QSignalSpy spy(&view, &GXWizardImageView::willBecomeFirstResponder);
    view.show();
    view.activateWindow();
    // Keyboard focus is given only in an active window, so the click has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    // Showing and activating the view may already emit the signal, so the test asks for at least
    // one and looks at the last.
    ASSERT_GE(spy.count(), 1);
    EXPECT_TRUE(spy.last().at(0).toBool());
}
