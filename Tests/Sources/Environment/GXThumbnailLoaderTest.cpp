#include "Sources/Environment/GXThumbnailLoader.h"

#include "Sources/Environment/GXEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Holds every thread of the shared queue with work that waits for a release,
// so that requests made meanwhile wait their turn.
class ThumbnailLoaderQueueHold
{
public:
    ThumbnailLoaderQueueHold()
    {
        const int threads = GXEnvironment::sharedQueue()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            GXEnvironment::sharedQueue()->start([release = m_release, started = m_started] {
                started->release();
                release->acquire();
            });
        m_started->acquire(threads);
        m_threads = threads;
    }
    ~ThumbnailLoaderQueueHold() { release(); }

    void release()
    {
        if (m_threads > 0)
            m_release->release(m_threads);
        m_threads = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    int m_threads = 0;
};

QString writeThumbnailLoaderPicture(const QTemporaryDir& dir, const QString& name, const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

} // namespace

// A renewed loader drops the answers asked for before, and skips the work of
// those still waiting on the queue; the next generation's answers arrive.
TEST(GXThumbnailLoaderTest, RenewDropsEarlierAnswersAndSkipsTheirWaitingWork)
{
    GXThumbnailLoader loader;
    std::vector<int> answered;
    auto worked = std::make_shared<std::atomic<int>>(0);
    {
        ThumbnailLoaderQueueHold hold;
        for (int i = 0; i < 3; ++i)
            loader.load(
                [worked, i] {
                    ++*worked;
                    return i;
                },
                [&answered](int value) { answered.push_back(value); });
        loader.renew();
        loader.load(
            [worked] {
                ++*worked;
                return 10;
            },
            [&answered](int value) { answered.push_back(value); });
    }
    ASSERT_TRUE(loader.waitForAll(10000));
    EXPECT_EQ(answered, std::vector<int>{10});
    EXPECT_EQ(worked->load(), 1) << "the stale requests read nothing";
    EXPECT_EQ(loader.pending(), 0);

    // An answer already made when the listing changes is dropped as well.
    auto release = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    loader.load(
        [release, started] {
            started->release();
            release->acquire();
            return 20;
        },
        [&answered](int value) { answered.push_back(value); });
    started->acquire();
    loader.renew();
    release->release();
    ASSERT_TRUE(loader.waitForAll(10000));
    EXPECT_EQ(answered, std::vector<int>{10});
}

// However many are asked for, a loader keeps at most one request per
// processor on the shared queue, so the first screen's pictures do not share
// the processors with a whole listing; every request is answered once.
TEST(GXThumbnailLoaderTest, ALoaderRunsAtMostOneRequestPerProcessor)
{
    const int processors = std::max(1, QThread::idealThreadCount());
    const int requests = processors * 4;
    auto active = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    GXThumbnailLoader loader;
    std::vector<int> answered(size_t(requests), 0);
    for (int i = 0; i < requests; ++i)
        loader.load(
            [active, most] {
                const int now = ++*active;
                int seen = most->load();
                while (now > seen && !most->compare_exchange_weak(seen, now)) {
                }
                QThread::msleep(2);
                --*active;
                return now;
            },
            [&answered, i](int) { ++answered[size_t(i)]; });
    ASSERT_TRUE(loader.waitForAll(20000));
    EXPECT_LE(most->load(), processors);
    EXPECT_GE(most->load(), 1);
    EXPECT_EQ(answered, std::vector<int>(size_t(requests), 1));
}

// An owner destroyed while its work runs is never called back: the answer
// comes back to the main thread and is dropped there.
TEST(GXThumbnailLoaderTest, OwnerDestroyedWhileLoadingIsNeverCalledBack)
{
    struct ThumbnailLoaderOwner
    {
        GXThumbnailLoader loader;
        int arrived = 0;
    };
    auto owner = std::make_unique<ThumbnailLoaderOwner>();
    auto release = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    auto calledBack = std::make_shared<bool>(false);
    ThumbnailLoaderOwner* raw = owner.get();
    owner->loader.load(
        [release, started] {
            started->release();
            release->acquire();
            return QImage(4, 4, QImage::Format_RGB32);
        },
        [raw, calledBack](const QImage&) {
            *calledBack = true;
            ++raw->arrived;
        });
    started->acquire();
    owner.reset();
    release->release();
    GXEnvironment::sharedQueue()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(*calledBack);
}

// Unreadable, missing and good files through the loader: each answers once,
// a null picture for the first two, and a good one decoded within the box.
TEST(GXThumbnailLoaderTest, UnreadableFilesAnswerANullPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\nnot really a picture");
    }
    const QString good = writeThumbnailLoaderPicture(dir, QStringLiteral("wide.png"), QSize(400, 200));
    const QStringList paths{broken, dir.filePath(QStringLiteral("missing.png")), good};

    GXThumbnailLoader loader;
    std::vector<QImage> answers(size_t(paths.size()));
    std::vector<int> counts(size_t(paths.size()), 0);
    for (int i = 0; i < paths.size(); ++i)
        loader.load([path = paths[i]] { return GXThumbnailLoader::readScaledPicture(path, QSize(96, 96)); },
                    [&answers, &counts, i](const QImage& image) {
                        answers[size_t(i)] = image;
                        ++counts[size_t(i)];
                    });
    ASSERT_TRUE(loader.waitForAll(10000));
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(answers[0].isNull());
    EXPECT_TRUE(answers[1].isNull());
    EXPECT_EQ(answers[2].size(), QSize(96, 48));
}

// The box the picture is decoded within: larger pictures shrink keeping their
// shape, smaller ones stay as they are, no box reads the whole picture.
TEST(GXThumbnailLoaderTest, ReadScaledPictureKeepsWithinTheBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        QSize picture;
        QSize box;
        QSize read;
    } cases[] = {
        {{400, 200}, {96, 96}, {96, 48}},
        {{200, 400}, {84, 89}, {44, 89}},
        {{30, 20}, {96, 96}, {30, 20}},
        {{400, 200}, {}, {400, 200}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = writeThumbnailLoaderPicture(dir, QStringLiteral("p%1.png").arg(n++), c.picture);
        EXPECT_EQ(GXThumbnailLoader::readScaledPicture(path, c.box).size(), c.read)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.box.width() << "x" << c.box.height();
    }
}

// A drawing is drawn from its vectors, fitted into the box (grown too, as a
// drawing stays sharp), keeping its shape; at its own size without a box.
TEST(GXThumbnailLoaderTest, ADrawingIsDrawnToFitTheBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("halves.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
               "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
               "<circle cx=\"15\" cy=\"5\" r=\"4\" fill=\"#0000ff\"/></svg>");
    file.close();
    const QImage fitted = GXThumbnailLoader::readScaledPicture(path, QSize(96, 96));
    ASSERT_EQ(fitted.size(), QSize(96, 48));
    EXPECT_EQ(fitted.pixelColor(20, 24).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(fitted.pixelColor(72, 24).rgb(), QColor(Qt::blue).rgb());
    EXPECT_EQ(GXThumbnailLoader::readScaledPicture(path, QSize()).size(), QSize(20, 10));
}
