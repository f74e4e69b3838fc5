/*
 * Drives the progress clock by counted ticks, with no real time, and the progress view by its
 * movie as it really plays. The clock tests compare the status line, percentage and duration after
 * a set number of ticks, where 20 ticks make one second. The view test starts the movie, follows
 * its frame index until it wraps, then paints one frame over a grey canvas and checks the pixels
 * before stopping it.
 */
#include "Sources/Controls/GXAIProgressView.h"
#include "Sources/Window/AIWizard/GXAIWizardProgress.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts from a fresh clock on each call, so no case depends on the one before; 0 ticks gives the
// clock as constructed.
GXAIWizardProgressClock progressClockAfter(long long ticks)
{
    GXAIWizardProgressClock clock;
    for (long long i = 0; i < ticks; ++i)
        clock.tick();
    return clock;
}

} // namespace

TEST(GXAIWizardProgressTest, TheStatusLineWaitsASecondThenTellsThreeStepsOfPatience)
{
    const QString generating = QStringLiteral("AI is currently generating your image.");
    const QString touches = QStringLiteral("Putting the final touches. Thanks for your patience!");
    const QString volume = QStringLiteral("We're currently experiencing a high volume of requests.");
    struct Case
    {
        long long ticks;
        std::optional<QString> normal;
        std::optional<QString> master;
    };
    // The master text moves in half seconds, rounded down: 1219 ticks are 60.95 s and read 60.5,
    // while tick 1220 reaches 61 s and changes the normal text too.
    const Case cases[] = {
        {0, std::nullopt, std::nullopt},
        {19, std::nullopt, std::nullopt},
        {20, generating, QStringLiteral("1.0 sec")},
        {1200, generating, QStringLiteral("60.0 sec")},
        {1219, generating, QStringLiteral("60.5 sec")},
        {1220, touches, QStringLiteral("61.0 sec")},
        {3600, touches, QStringLiteral("180.0 sec")},
        {3620, volume, QStringLiteral("181.0 sec")},
        {246, generating, QStringLiteral("12.0 sec")}, // 12.3 s
        {254, generating, QStringLiteral("12.5 sec")}, // 12.7 s
    };
    for (const Case& c : cases) {
        const GXAIWizardProgressClock clock = progressClockAfter(c.ticks);
        EXPECT_EQ(clock.statusText(false), c.normal) << c.ticks;
        EXPECT_EQ(clock.statusText(true), c.master) << c.ticks;
    }
}

TEST(GXAIWizardProgressTest, ThePercentageSweepsEveryHundredTicksAndTheClockResets)
{
    GXAIWizardProgressClock clock;
    double highest = 0;
    for (int i = 1; i <= 250; ++i) {
        clock.tick();
        highest = std::max(highest, clock.percentage());
        if (i % 100 == 0) {
            EXPECT_EQ(clock.percentage(), 0.0) << i;
        }
    }
    EXPECT_LT(highest, 1.0);
    EXPECT_DOUBLE_EQ(progressClockAfter(1).percentage(), 0.01);
    // 250 ticks at 20 a second; the duration runs on while the percentage has wrapped twice.
    EXPECT_DOUBLE_EQ(clock.duration(), 12.5);
    clock.reset();
    EXPECT_EQ(clock.duration(), 0.0);
    EXPECT_EQ(clock.statusText(false), std::nullopt);
}

TEST(GXAIWizardProgressTest, TheMovieLoopsOnceAndIsScreenBlendedOverTheSilhouette)
{
    const GXAIProgressView::Movie& movie = GXAIProgressView::progressMovie();
    ASSERT_GE(movie.frames.size(), 10) << "Resources/Movies/ai_generate_progress.mp4 should decode";

    QWidget picture;
    picture.resize(300, 300);
    GXAIProgressView view(&picture);
    view.setGeometry(0, 0, 200, 200);
    EXPECT_FALSE(view.isVisible());
    view.start();
    const void* first = view.movieIdentity();
    ASSERT_NE(first, nullptr);
    view.start(); // a second start keeps the movie that plays
    EXPECT_EQ(view.movieIdentity(), first);
    EXPECT_EQ(view.currentFrameIndex(), 0);
    // Has to come before the wait for 0 below, which would otherwise pass at once on the starting
    // frame.
    QTRY_VERIFY_WITH_TIMEOUT(view.currentFrameIndex() > 0, 2000);
    // Round the end and back to the start.
    QTRY_VERIFY_WITH_TIMEOUT(view.currentFrameIndex() == 0, 4000);

    // Over the dark silhouette (26 grey) the movie only brightens: screen
    // blending never darkens, and the movie's black leaves the grey as it is.
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(26, 26, 26));
    // Empty flags leave out the default window background, so the view is blended over the grey
    // filled in above.
    view.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    int brighter = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // 25 instead of 26 leaves one level for rounding in the blend.
            ASSERT_GE(c.blue(), 25) << x << "," << y;
            brighter += c.blue() > 60;
        }
    EXPECT_GT(brighter, 100);
    EXPECT_EQ(canvas.pixelColor(5, 5), QColor(26, 26, 26)); // outside the movie's 12-point inset
    EXPECT_EQ(canvas.pixelColor(100, 100), QColor(26, 26, 26)); // the ring's empty centre

    view.stop();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.currentFrameIndex(), -1);
}
