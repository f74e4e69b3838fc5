#include "Sources/Window/Animation/GXExportProgress.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A main queue the test drains itself: the export's threads push, the test's
// thread runs what they pushed, in order.
class ManualQueue
{
public:
    GXExportProgress::MainQueue queue()
    {
        return [this](std::function<void()> work) {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        };
    }
    int drain()
    {
        int count = 0;
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_work.empty())
                    return count;
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
            ++count;
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

// Runs the progress calls on a thread of their own, as the export does, and
// answers what they returned.
std::vector<bool> reportFromThread(GXExportProgress& progress, const std::vector<double>& fractions)
{
    std::vector<bool> answers;
    std::thread exporter([&] {
        for (double fraction : fractions)
            answers.push_back(progress.shouldCancelForProgressIndication(fraction));
    });
    exporter.join();
    return answers;
}

} // namespace

TEST(GXExportProgressTest, PercentIsTheFractionRoundedUp)
{
    const struct
    {
        double progress;
        int percent;
    } cases[] = {
        {0.0, 0}, {0.001, 1}, {0.07, 7}, {0.29, 29}, {0.421, 43}, {0.5, 50},
        {0.57, 57}, {0.999, 100}, {1.0, 100}, {1.5, 100}, {-0.2, 0}, {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXExportProgress::percentForProgress(c.progress), c.percent) << c.progress;
}

// The sheet through an export whose calls come from its own thread: shown
// at 0, the indicator and text follow, 0.999 keeps it open at 100 %, 1.0
// closes it and a repeated 1.0 changes nothing.
TEST(GXExportProgressTest, SheetFollowsTheProgressCalls)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GXExportProgress progress(&window);

    const struct
    {
        double progress;
        bool visible;
        int indicator;
        QString text;
        int returnCode;
    } steps[] = {
        {0.0, true, 0, QString(), 0},
        {0.0, true, 0, QStringLiteral("0%"), 0},
        {0.421, true, 43, QStringLiteral("43%"), 0},
        {0.5, true, 50, QStringLiteral("50%"), 0},
        {0.999, true, 100, QStringLiteral("100%"), 0},
        {1.0, false, 100, QStringLiteral("100%"), GXExportProgress::stopResponse},
        {1.0, false, 100, QStringLiteral("100%"), GXExportProgress::stopResponse},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(reportFromThread(progress, {step.progress}), std::vector<bool>{false});
        QCoreApplication::processEvents();
        ASSERT_NE(progress.exportVideoWindow(), nullptr);
        EXPECT_EQ(progress.isSheetVisible(), step.visible) << step.progress;
        EXPECT_EQ(progress.exportVideoWindow()->parentWidget(), &window);
        EXPECT_EQ(progress.exportVideoProgressIndicator()->value(), step.indicator) << step.progress;
        EXPECT_EQ(progress.exportVideoProgressTextField()->text(), step.text) << step.progress;
        EXPECT_EQ(progress.sheetReturnCode(), step.returnCode) << step.progress;
    }
}

TEST(GXExportProgressTest, TheSheetIsWideEnoughForItsWholeTitle)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GXExportProgress progress(&window);
    EXPECT_EQ(reportFromThread(progress, {0.0}), std::vector<bool>{false});
    QCoreApplication::processEvents();
    QDialog* sheet = progress.exportVideoWindow();
    ASSERT_NE(sheet, nullptr);
    // The title as the window manager shows it, in bold, and the bar's
    // icon and three buttons beside it.
    QFont bold = sheet->font();
    bold.setBold(true);
    const QString shown = sheet->windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    EXPECT_GE(sheet->width(), QFontMetrics(bold).horizontalAdvance(shown) + 120);
    EXPECT_GE(sheet->width(), GXExportProgress::kSheetMinimumWidth);
    // A longer name makes a wider sheet.
    EXPECT_GT(GXExportProgress::minimumSheetWidth(QString(60, u'W'), sheet->font()), GXExportProgress::kSheetMinimumWidth);
}

// Cancel closes the sheet at once; the next progress call answers YES and
// clears the flag, the one after answers NO, so a later export starts
// uncancelled.
TEST(GXExportProgressTest, CancelIsAnsweredOnceThenNo)
{
    QWidget window;
    GXExportProgress progress(&window);
    ManualQueue main;
    progress.setMainQueue(main.queue());

    EXPECT_EQ(reportFromThread(progress, {0.0, 0.2}), (std::vector<bool>{false, false}));
    main.drain();
    ASSERT_TRUE(progress.isSheetVisible());

    progress.exportVideoCancelButton()->click();
    EXPECT_FALSE(progress.isSheetVisible());
    EXPECT_EQ(progress.sheetReturnCode(), GXExportProgress::abortResponse);
    EXPECT_EQ(reportFromThread(progress, {0.3, 0.4, 1.0}), (std::vector<bool>{true, false, false}));
    main.drain();
    EXPECT_FALSE(progress.isSheetVisible());
    EXPECT_EQ(progress.sheetReturnCode(), GXExportProgress::abortResponse);

    // The next export of the same window shows its sheet anew.
    EXPECT_EQ(reportFromThread(progress, {0.0}), std::vector<bool>{false});
    main.drain();
    EXPECT_TRUE(progress.isSheetVisible());
    EXPECT_EQ(progress.sheetReturnCode(), 0);
}

// Closing the sheet (Escape) cancels as the button does.
TEST(GXExportProgressTest, RejectingTheSheetCancels)
{
    QWidget window;
    GXExportProgress progress(&window);
    ManualQueue main;
    progress.setMainQueue(main.queue());
    reportFromThread(progress, {0.0});
    main.drain();
    progress.exportVideoWindow()->reject();
    EXPECT_EQ(progress.sheetReturnCode(), GXExportProgress::abortResponse);
    EXPECT_EQ(reportFromThread(progress, {0.5, 0.6}), (std::vector<bool>{true, false}));
}

// Several threads polling while the main thread cancels: each cancel is
// answered YES by exactly one call, whichever thread makes it.
TEST(GXExportProgressTest, CancelFromAnotherThreadIsDeliveredExactlyOnce)
{
    GXExportProgress progress(nullptr);
    ManualQueue main;
    progress.setMainQueue(main.queue());

    for (int round = 0; round < 20; ++round) {
        std::atomic<int> yes{0};
        std::atomic<bool> cancelled{false};
        std::vector<std::thread> exporters;
        for (int t = 0; t < 4; ++t) {
            exporters.emplace_back([&] {
                // Poll until the cancel went out, then a few calls more.
                for (int extra = 0; extra < 50;) {
                    if (progress.shouldCancelForProgressIndication(0.5))
                        ++yes;
                    if (cancelled.load())
                        ++extra;
                }
            });
        }
        progress.cancel();
        cancelled.store(true);
        for (std::thread& exporter : exporters)
            exporter.join();
        EXPECT_EQ(yes.load(), 1) << round;
        main.drain();
    }
    EXPECT_FALSE(progress.shouldCancelForProgressIndication(0.5));
}

// Two exports have two progress objects: cancelling one never reaches the
// other's calls.
TEST(GXExportProgressTest, EachExportHasItsOwnAbortFlag)
{
    GXExportProgress movie(nullptr);
    GXExportProgress preview(nullptr);
    ManualQueue main;
    movie.setMainQueue(main.queue());
    preview.setMainQueue(main.queue());
    movie.cancel();
    EXPECT_FALSE(preview.shouldCancelForProgressIndication(0.5));
    EXPECT_TRUE(movie.shouldCancelForProgressIndication(0.5));
    main.drain();
}

// The preview's data reaches the handler; updates still queued when the
// object goes are dropped.
TEST(GXExportProgressTest, PreviewDataAndLateUpdates)
{
    QByteArray received;
    auto* progress = new GXExportProgress(nullptr);
    progress->setPreviewDataHandler([&](const QByteArray& data) { received = data; });
    progress->previewAnimationDataUpdated(QByteArrayLiteral("GIF89a"));
    EXPECT_EQ(received, QByteArrayLiteral("GIF89a"));
    reportFromThread(*progress, {0.0, 0.5});
    delete progress;
    QCoreApplication::processEvents();
}

