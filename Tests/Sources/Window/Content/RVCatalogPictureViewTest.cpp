/*
 * Puts a catalog view over a picture source whose "Slow" group blocks until released, so that
 * overlapping and timed-out loads can be staged without depending on disk speed. SetUp writes one
 * png for each picture group, gives the source to the view and waits for the groups, so a test
 * starts with a filled top-level list. Selecting a row leads the view to ask the source for that
 * group's pictures, and the test steers that call through two flags guarded by one mutex. The
 * tests block their own thread while waiting for the slow load to start, so the load has to run on
 * another one.
 */
#include "Sources/Window/Content/RVCatalogPictureView.h"

#include "Sources/Window/Content/GXPictCatalog.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Groups whose picture loads wait until the test lets them go, group by
// group name.
class CatalogDelayedSource : public RVCatalogPictureSource
{
public:
    explicit CatalogDelayedSource(const QString& folder) : m_folder(folder) {}

    QList<std::shared_ptr<MLMediaGroup>> loadGroups() override
    {
        QList<std::shared_ptr<MLMediaGroup>> groups;
        // The custom folder's group comes first here: the view puts it last.
        auto custom = std::make_shared<MLMediaGroup>();
        custom->name = QStringLiteral("Custom Folder");
        custom->mediaSourceIdentifier = RVMediaLibraryController::customFolderIdentifier;
        groups << custom;
        for (const char* name : {"Slow", "Fast"}) {
            auto group = std::make_shared<MLMediaGroup>();
            group->name = QString::fromLatin1(name);
            group->mediaSourceIdentifier = QStringLiteral("PicturesFolder");
            MLMediaObject object;
            object.identifier = m_folder + QStringLiteral("/%1.png").arg(name);
            object.mediaSourceIdentifier = RVMediaLibraryController::customFolderChildIdentifier;
            object.originalURL = QUrl::fromLocalFile(object.identifier);
            // The custom group above gets no picture list, while these two hold one picture each;
            // the tests tell them apart by the file name in cellPath(0).
            group->mediaObjects = QList<MLMediaObject>{object};
            groups << group;
        }
        return groups;
    }

    QList<MLMediaObject> loadMediaObjects(const QList<std::shared_ptr<MLMediaGroup>>& groups,
                                          const std::function<bool()>& abort) override
    {
        // The block comes before a single picture is gathered. Waiting gives up the mutex, which
        // lets releaseSlow take it. The released flag is not reset, so later Slow loads pass
        // straight through.
        for (const std::shared_ptr<MLMediaGroup>& group : groups) {
            if (group->name == QLatin1String("Slow")) {
                std::unique_lock lock(m_mutex);
                m_slowStarted = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_slowReleased; });
            }
        }
        // No name filter is given, so the group's picture is returned whatever its name.
        return RVMediaLibraryController::loadMediaObjectsForGroups(groups, abort, std::nullopt);
    }

    bool waitSlowStarted()
    {
        std::unique_lock lock(m_mutex);
        // Bounded, so a load that does not start fails the test after 10 seconds instead of
        // hanging it. No events run during this wait.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_slowStarted; });
    }
    void releaseSlow()
    {
        // The flag changes under the mutex; otherwise a waiter could check it, miss the
        // notification and then sleep for good.
        const std::lock_guard lock(m_mutex);
        m_slowReleased = true;
        m_changed.notify_all();
    }

private:
    QString m_folder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_slowStarted = false;
    bool m_slowReleased = false;
};

class RVCatalogPictureViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Slow", "Fast"}) {
            QImage image(10, 10, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            ASSERT_TRUE(image.save(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
        }
        source = std::make_shared<CatalogDelayedSource>(folder.path());
        view = std::make_unique<RVCatalogPictureView>(nullptr, source);
        view->loadMediaLibrary();
        ASSERT_TRUE(view->waitForLoads(10000));
    }
    void TearDown() override
    {
        // A test may end with the Slow load still held, so it is let go before the view goes away.
        // A second release does no harm.
        source->releaseSlow();
        view.reset();
    }
    // Gives -1 for a name that is not in the list.
    int rowOf(const char* name) { return int(view->topLevelNames().indexOf(QString::fromLatin1(name))); }

    QTemporaryDir folder;
    std::shared_ptr<CatalogDelayedSource> source;
    std::unique_ptr<RVCatalogPictureView> view;
};

} // namespace

TEST_F(RVCatalogPictureViewTest, TheCustomFolderRowComesLast)
{
    EXPECT_EQ(view->topLevelNames(), (QStringList{"Slow", "Fast", "Custom Folder"}));
}

TEST_F(RVCatalogPictureViewTest, ASlowLoadOvertakenByANewerSelectionShowsTheNewerPictures)
{
    view->selectTopLevelRow(rowOf("Slow"));
    // Without this wait Fast could be selected before the Slow load had begun, and nothing would
    // be overtaken.
    ASSERT_TRUE(source->waitSlowStarted());
    view->selectTopLevelRow(rowOf("Fast"));
    // Has to succeed while Slow is still held, so an overtaken load must not count as pending.
    ASSERT_TRUE(view->waitForLoads(10000));
    EXPECT_EQ(view->pictureCatalog()->cellPath(0), folder.filePath(QStringLiteral("Fast.png")));

    // The overtaken load ends later and changes nothing.
    source->releaseSlow();
    // Running events for 300 ms gives the late result its chance to arrive; checking at once would
    // prove nothing.
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(view->pictureCatalog()->imagesCount(), 1);
    EXPECT_EQ(view->pictureCatalog()->cellPath(0), folder.filePath(QStringLiteral("Fast.png")));
}

TEST_F(RVCatalogPictureViewTest, AReloadKeepsTheSelection)
{
    source->releaseSlow();
    view->selectTopLevelRow(rowOf("Fast"));
    ASSERT_TRUE(view->waitForLoads(10000));
    view->loadMediaLibrary();
    ASSERT_TRUE(view->waitForLoads(10000));
    // loadGroups makes new group objects at each call, so the selection cannot be found again by
    // comparing pointers.
    EXPECT_EQ(view->selectedGroupNames(), QStringList{"Fast"});
    EXPECT_EQ(view->pictureCatalog()->cellPath(0), folder.filePath(QStringLiteral("Fast.png")));
}

TEST_F(RVCatalogPictureViewTest, TheFolderPanelOpensOnlyFromTheCustomFolderRow)
{
    source->releaseSlow();
    int asked = 0;
    // The empty answer means no folder was chosen; only the number of calls matters here.
    view->setFolderPanelRunner([&asked](const QString&) {
        ++asked;
        return QString();
    });
    view->selectTopLevelRow(rowOf("Fast"));
    view->openCustomFolderInFinder();
    EXPECT_EQ(asked, 0);
    view->selectTopLevelRow(rowOf("Custom Folder"));
    view->openCustomFolderInFinder();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(view->waitForLoads(10000));
}

TEST_F(RVCatalogPictureViewTest, ASourceThatDoesNotAnswerIsGivenUpAndItsLateResultDropped)
{
    // Far shorter than the 10 seconds of waitForLoads, so the view's own limit is what ends the
    // wait.
    view->setLoadTimeout(150);
    view->selectTopLevelRow(rowOf("Slow"));
    ASSERT_TRUE(source->waitSlowStarted());
    // Given up after the time, without the source's answer.
    EXPECT_TRUE(view->waitForLoads(10000));
    EXPECT_FALSE(view->givenUpMessage().isEmpty());
    EXPECT_EQ(view->pictureCatalog()->imagesCount(), 0);

    source->releaseSlow();
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(view->pictureCatalog()->imagesCount(), 0);
}
