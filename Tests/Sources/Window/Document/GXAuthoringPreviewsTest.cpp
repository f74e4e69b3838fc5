// The authoring previews: the animated preview's size rule, the still
// preview stored at once, the animated one rendered from a private copy on a
// worker thread with a progress of its own, and the least movie export
// behind it.
#include "Sources/Window/Document/GXAuthoringPreviews.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Animation/GXRecorderExport.h"
#include "Sources/Window/Document/GXCommandTarget.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Each test gets a workspace in its own temporary folder and an unedited 1000 x 1000 document with
// one 2D shape layer and no timeline. The workspace locations and the exporter are set through
// static calls, so they outlive a test and have to be put back in TearDown.
class GXAuthoringPreviewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(1000, 1000));
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        layer->setBoundsWithoutBinding(QRectF(100, 100, 600, 400));
        document->addLayer(layer);
    }
    void TearDown() override
    {
        // Drains the pool first, so that no worker is still rendering when the exporter, the
        // document and the locations change under it.
        QThreadPool::globalInstance()->waitForDone();
        // The exporters set by the tests capture locals of the test body by reference, so none may
        // stay installed for a later test.
        GXRecorderExport::setExporter({});
        document.reset();
        GXWorkspace::setLocations({});
    }

    // The worker's end, then what it queued for the main thread.
    static void finishWork()
    {
        // Waiting on the pool runs no main-thread events, so whatever the worker queued is still
        // pending when this returns.
        QThreadPool::globalInstance()->waitForDone();
        // Several rounds, because an event handled in one round may post another that only the
        // next one delivers.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    // Declared first and so destroyed last: the document and the defaults are gone before the
    // folder is deleted.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
};

TEST_F(GXAuthoringPreviewsTest, AnimationPreviewSizeFollowsTheDocumentsProportions)
{
    struct Case
    {
        QSizeF document;
        // Left as {} it is a default QSize, which is -1 by -1: a size that cannot be used must
        // give an invalid answer, not 0 by 0.
        QSize expected;
    };
    // The height depends on width divided by height: 800 below 0.75, 600 between 0.75 and 1.25,
    // and 400 from 1.25 up and at exactly 0.75. The width is that height times the ratio, so 1000
    // x 3000 gives 800 / 3 = 266.67, cut to 266. A zero or NaN side gives no size.
    const Case cases[] = {
        {{1000, 1000}, {600, 600}},
        {{1000, 2000}, {400, 800}},
        {{2000, 1000}, {800, 400}},
        {{750, 1000}, {300, 400}},  // 0.75 exactly: the wide rule
        {{1250, 1000}, {500, 400}}, // 1.25 exactly
        {{1000, 3000}, {266, 800}}, // the fraction cut off
        {{0, 1000}, {}},
        {{1000, 0}, {}},
        {{std::numeric_limits<double>::quiet_NaN(), 10}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXAuthoringPreviews::previewAnimationSize(c.document), c.expected)
            << c.document.width() << " x " << c.document.height();
}

TEST_F(GXAuthoringPreviewsTest, SnapshotStoresPreviewAndThumbnailAndMarksTheDocumentChanged)
{
    // Adding the layer in SetUp must not count as an edit, or the last expectation would hold
    // without the snapshot.
    ASSERT_FALSE(document->isDocumentEdited());
    // The still preview is made within the call, so the results are checked at once, without
    // finishWork.
    GXAuthoringPreviews::makeSnapshotPreviewData(*document);
    EXPECT_TRUE(document->isPreviewSnapshotted());
    // FF D8 is the marker that opens a JPEG stream, so two bytes are enough to tell the format.
    EXPECT_TRUE(document->snapshotPreviewData().startsWith("\xff\xd8")) << "JPEG";
    EXPECT_TRUE(document->snapshotThumbnailData().startsWith("\xff\xd8")) << "JPEG";
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(GXAuthoringPreviewsTest, AnimationPreviewArrivesOnTheMainThreadAndOnlyThenMarksTheDocument)
{
    // The document is shown in a window so that a dialog opened by the export would have a parent
    // to be found under.
    auto window = std::make_unique<GXWindowController>();
    window->setDocument(document.get());
    const std::shared_ptr<GXAuthoringPreviews::PreviewProgress> progress =
        GXAuthoringPreviews::makePreviewAnimationImage(*document);
    ASSERT_NE(progress, nullptr);
    // No events have run since the call, so this holds even if the worker has already finished.
    EXPECT_FALSE(document->isDocumentEdited()) << "not before the data is there";
    // Only the worker's half is done here: its result waits in the event queue until finishWork
    // handles it.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(document->previewAnimationData().isEmpty()) << "handed over on the main thread only";
    finishWork();

    const QByteArray data = document->previewAnimationData();
    // Stops the test here when no GIF arrived, as the rest decodes the data.
    ASSERT_TRUE(data.startsWith("GIF89a"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(progress->isCompleted());
    EXPECT_DOUBLE_EQ(progress->lastProgress(), 1.0);
    QBuffer buffer;
    buffer.setData(data);
    // The buffer is not opened here, since QImageReader opens a closed device for reading itself.
    QImageReader reader(&buffer, "GIF");
    // Without a timeline the duration is 0, and the frame count is the duration times the rate,
    // rounded up, plus one: 0 + 1.
    EXPECT_EQ(reader.imageCount(), 1) << "an animation of no length is one frame";
    const QImage frame = reader.read();
    // The square document has ratio 1 and so falls under the 600 rule.
    EXPECT_EQ(frame.size(), QSize(600, 600));
    // At a scale of 0.6 the shape's left side, at 100, lands on 60, so pixel 5, 5 shows background
    // only.
    EXPECT_EQ(QColor(frame.pixel(5, 5)), QColor(Qt::white)) << "an opaque background";
    // Neither the movie's sheet nor any other dialog opened over the window.
    EXPECT_EQ(window->findChild<QDialog*>(), nullptr);
}

TEST_F(GXAuthoringPreviewsTest, AClosedDocumentOrACancelGetsNoData)
{
    // The document goes before the data arrives.
    GXAuthoringPreviews::makePreviewAnimationImage(*document);
    // The worker has finished, but its hand-over is still queued when the document is destroyed
    // below. finishWork then delivers it with no document left, and the test passes by surviving
    // that.
    QThreadPool::globalInstance()->waitForDone();
    document.reset();
    finishWork();

    // A cancel stops the export at its first progress call.
    document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(400, 300));
    // Starts as true, so a false at the end proves both that the exporter below ran and that the
    // export reported a stop.
    bool exported = true;
    // Wraps the real GIF export only to catch its answer. The lambda runs on the worker and writes
    // a local by reference, so finishWork must end the worker before this test returns.
    GXRecorderExport::setExporter([&exported](const QString& file, GX3Document& copy,
                                              const GXMovieExportSettings& settings,
                                              std::shared_ptr<IProgressCallback> callback) {
        exported = GXRecorderExport::exportAnimatedGIF(file, copy, settings, std::move(callback));
        return exported;
    });
    const auto progress = GXAuthoringPreviews::makePreviewAnimationImage(*document);
    progress->cancel();
    finishWork();
    EXPECT_FALSE(exported);
    // A cancelled export must leave no partial data behind and must not mark the document as
    // edited.
    EXPECT_TRUE(document->previewAnimationData().isEmpty());
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(GXAuthoringPreviewsTest, TheExportIsAskedForAnOpaqueLoopingGIFAndCanBeReplaced)
{
    GXMovieExportSettings asked;
    // A value the export never passes, so that the empty name checked below can only come from the
    // exporter having been called.
    QString askedFile = QStringLiteral("unset");
    // Runs on the worker thread and fills the locals by reference. They are read only after
    // finishWork has waited for the worker.
    GXRecorderExport::setExporter([&](const QString& file, GX3Document& copy, const GXMovieExportSettings& settings,
                                      std::shared_ptr<IProgressCallback>) {
        askedFile = file;
        asked = settings;
        EXPECT_NE(&copy, document.get()) << "a private copy";
        EXPECT_EQ(copy.layerCount(), 1);
        // Reports success without writing anything, as only the request matters here.
        return true;
    });
    // Ratio 2 falls under the 400 rule: 400 high and 400 x 2 = 800 wide, the size asked for below.
    document->setSize(QSizeF(2000, 1000));
    ASSERT_NE(GXAuthoringPreviews::makePreviewAnimationImage(*document), nullptr);
    finishWork();
    // The preview names no destination: the exporter is handed an empty path.
    EXPECT_TRUE(askedFile.isEmpty());
    EXPECT_EQ(asked.width, 800);
    EXPECT_EQ(asked.height, 400);
    EXPECT_EQ(asked.fps, 25.0);
    EXPECT_EQ(asked.quality, 1.0);
    EXPECT_FALSE(asked.transparentBackground);
    EXPECT_TRUE(asked.loopVideo);
    // The key and the value are spelled out instead of taken from GXRecorderExport, so the strings
    // themselves are pinned.
    EXPECT_EQ(asked.writeToFileAttributes.value(QStringLiteral("AVFileType")).toString(), QStringLiteral("GIF"));
    EXPECT_TRUE(asked.addImageAttributes.isEmpty());
}

// The count is the duration times the rate, rounded up, plus one for frame 0: 1.01 s at 24 is
// 24.24, rounded up to 25, so 26 frames. A negative, NaN or infinite duration gives a single
// frame, while a finite but huge one stops at the maximum.
TEST(GXRecorderExport, FrameCountIsDurationTimesRateWithinBounds)
{
    struct Case
    {
        double duration;
        double fps;
        int frames;
    };
    // Frames 0 to n: the last shows the end of the animation.
    const Case cases[] = {
        {0, 25, 1}, {0.01, 25, 2}, {1, 25, 26}, {2, 25, 51}, {1.01, 24, 26}, {2.5, 25, 64},
        {1e9, 25, GXRecorderExport::maximumFrameCount},
        {-3, 25, 1}, {std::numeric_limits<double>::quiet_NaN(), 25, 1}, {std::numeric_limits<double>::infinity(), 25, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXRecorderExport::frameCountForDuration(c.duration, c.fps), c.frames) << c.duration;
    // Frame 25 at 24 a second would fall at 1.0417 s, past the end, so it is held at 1.01. The
    // values are compared as floats to allow for rounding.
    EXPECT_FLOAT_EQ(float(GXRecorderExport::frameTime(25, 1.01, 24)), 1.01f) << "the last at the end";
    // Away from the end the time is simply the index divided by the rate: 1 / 25.
    EXPECT_FLOAT_EQ(float(GXRecorderExport::frameTime(1, 2, 25)), 0.04f);
    EXPECT_EQ(GXRecorderExport::frameTime(0, 2, 25), 0.0);
}

namespace {

// Answers the export's progress; cancels from `cancelAt` on.
class RecorderExportTestProgress : public IProgressCallback
{
public:
    // Progress ends at 1.0, so the default of 2.0 is out of reach and the export runs to its end.
    explicit RecorderExportTestProgress(double cancelAt = 2.0) : m_cancelAt(cancelAt) {}
    // Compares with >= because the export need not report exactly the chosen fraction; from there
    // on the answer stays yes.
    bool shouldCancelForProgressIndication(double progress) override { return progress >= m_cancelAt; }
    void progressCompleted() override {}

private:
    double m_cancelAt;
};

// A document whose rectangle moves across it over one second.
std::unique_ptr<GX3Document> recorderExportTestDocument()
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(200, 100));
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
    document->addLayer(layer);
    document->addTimelinePoint(1.0);
    document->addTimelinePoint(1.0);
    // Set before stopRecording, while the timeline is still being recorded, so that the new origin
    // becomes a movement and not a plain edit.
    document->setValueWithKeyPathForLayer(QPointF(120, 40), QStringLiteral("originPoint"), layer.get());
    document->stopRecording(nullptr);
    return document;
}

GXMovieExportSettings recorderExportTestGIF()
{
    GXMovieExportSettings settings;
    // Half the test document's 200 x 100, so the proportions are kept and a wrong size shows up in
    // the decoded frame.
    settings.width = 100;
    settings.height = 50;
    settings.fps = 10;
    // One second at 10 frames a second gives frames 0 to 10, the 11 that the tests below count.
    settings.movieDuration = 1.0;
    // The movie tests share these settings, so they must replace or clear this type before they
    // export.
    settings.writeToFileAttributes.insert(GXRecorderExport::key_AVFileType, GXRecorderExport::fileTypeGIF);
    return settings;
}

} // namespace

TEST(GXRecorderExport, AGIFReplacesItsDestinationOnlyWhenComplete)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("moving.gif"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known contents, so that a destination touched by the cancelled export can be told from one
    // left alone.
    old.write("the earlier export");
    old.close();
    // Hidden files are listed too, because the temporaries have names that start with a dot and
    // would otherwise go unnoticed.
    const auto onlyTheDestination = [&folder] {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("moving.gif")};
    };

    // Cancelled half way: the earlier file stays, no temporary one is left.
    std::unique_ptr<GX3Document> document = recorderExportTestDocument();
    EXPECT_FALSE(GXRecorderExport::exportAnimatedGIF(file, *document, recorderExportTestGIF(),
                                                     std::make_shared<RecorderExportTestProgress>(0.5)));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier export"));
    kept.close();
    EXPECT_TRUE(onlyTheDestination());

    // Complete: the GIF takes the destination's place.
    document = recorderExportTestDocument();
    // This time the destination already exists and must be replaced, not refused or added to.
    ASSERT_TRUE(GXRecorderExport::exportAnimatedGIF(file, *document, recorderExportTestGIF(),
                                                    std::make_shared<RecorderExportTestProgress>()));
    EXPECT_TRUE(onlyTheDestination());
    QImageReader reader(file, "GIF");
    EXPECT_EQ(reader.imageCount(), 11);
    // Qt reports -1 for a GIF that repeats without end and 0 for one that plays once.
    EXPECT_EQ(reader.loopCount(), -1) << "looping for ever";
    EXPECT_EQ(reader.read().size(), QSize(100, 50));

    // Not looping: no looping block, the animation plays once.
    document = recorderExportTestDocument();
    GXMovieExportSettings once = recorderExportTestGIF();
    once.loopVideo = false;
    // Also shows that an export accepts having no progress callback.
    ASSERT_TRUE(GXRecorderExport::exportAnimatedGIF(file, *document, once, nullptr));
    QImageReader onceReader(file, "GIF");
    EXPECT_EQ(onceReader.loopCount(), 0);
    EXPECT_EQ(onceReader.imageCount(), 11);

    // A folder that is not there: nothing written, an answer of failure.
    document = recorderExportTestDocument();
    // The export does not create the destination's folder.
    EXPECT_FALSE(GXRecorderExport::exportAnimatedGIF(folder.filePath(QStringLiteral("missing/moving.gif")), *document,
                                                     recorderExportTestGIF(), nullptr));
}

namespace {

// A file that cannot be read leaves the defaults, no frames and empty strings, so the caller's
// expectations fail with a plain message.
struct RecorderExportMovieInfo
{
    int frames = 0;
    QString codec;
    QByteArray brand; // the file type box's major brand
};

RecorderExportMovieInfo recorderExportReadMovie(const QString& path)
{
    RecorderExportMovieInfo info;
    QFile file(path);
    // An MP4 or QuickTime file written here opens with its file type box: four bytes of size, four
    // of type, then the major brand, so the brand is bytes 8 to 11.
    if (file.open(QIODevice::ReadOnly))
        info.brand = file.read(12).mid(8, 4);
    AVFormatContext* format = nullptr;
    // On failure FFmpeg frees the context itself, so the early return has nothing to close.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return info;
    // Exactly one stream is required, so that each packet counted below belongs to the video. With
    // any other number the codec stays empty and the frames 0.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        info.codec = QString::fromLatin1(avcodec_get_name(format->streams[0]->codecpar->codec_id));
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++info.frames;
            // The same packet is used for each read, so its data has to be released before the
            // next one.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return info;
}

} // namespace

TEST(GXRecorderExport, MoviesByFileTypeAndCodec)
{
    QTemporaryDir folder;
    struct Case
    {
        const char* name;
        const char* file;
        // The video map goes into addImageAttributes and the type map into writeToFileAttributes.
        // With both empty, the file's extension chooses the container, whatever its case, and the
        // codec is H.264.
        QVariantMap video;
        QVariantMap fileType;
        const char* codec;
        // Brands are four bytes padded with spaces, so the blanks in the table count.
        const char* brand;
    };
    // A preset decides more than the type does: the file keeps its .m4v name and M4V type, yet
    // holds Motion JPEG under the QuickTime brand.
    const QVariantMap m4vPreset{{GXRecorderExport::key_AVFileType, GXRecorderExport::fileTypeM4V},
                                {GXRecorderExport::key_AVAssetExportPreset, QStringLiteral("HD")}};
    const Case cases[] = {
        {"MP4 by its extension", "moving.MP4", {}, {}, "h264", "isom"},
        {"QuickTime by its extension", "moving.mov", {}, {}, "h264", "qt  "},
        {"M4V", "moving.m4v", {}, {{GXRecorderExport::key_AVFileType, GXRecorderExport::fileTypeM4V}}, "h264", "M4V "},
        {"HEVC", "hevc.mp4", {{"AVVideoCodecKey", "hvc1"}, {"AVVideoQualityKey", 0.5}}, {}, "hevc", "isom"},
        {"M4V preset", "preset.m4v", {}, m4vPreset, "mjpeg", "qt  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Document> document = recorderExportTestDocument();
        GXMovieExportSettings settings = recorderExportTestGIF();
        // Replaces the GIF type that the shared settings carry, also when the case has an empty
        // map.
        settings.writeToFileAttributes = c.fileType;
        settings.addImageAttributes = c.video;
        const QString file = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(GXRecorderExport::exportAsMovieToFile(file, *document, settings,
                                                          std::make_shared<RecorderExportTestProgress>()));
        const RecorderExportMovieInfo info = recorderExportReadMovie(file);
        EXPECT_EQ(info.frames, 11) << "frames 0 to 10";
        EXPECT_EQ(info.codec, QString::fromLatin1(c.codec));
        EXPECT_EQ(info.brand, QByteArray(c.brand));
    }
    // The five cases use five different names, so one file more would be a leftover.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 5) << "no temporary file is left";

    // Cancelled: the earlier movie stays as it was.
    const QString file = folder.filePath(QStringLiteral("moving.MP4"));
    // Taken just before the cancelled export, for a byte by byte comparison after it.
    const QByteArray before = [&file] {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }();
    std::unique_ptr<GX3Document> document = recorderExportTestDocument();
    GXMovieExportSettings settings = recorderExportTestGIF();
    settings.writeToFileAttributes.clear();
    EXPECT_FALSE(GXRecorderExport::exportAsMovieToFile(file, *document, settings,
                                                       std::make_shared<RecorderExportTestProgress>(0.5)));
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);

    // Bad settings: no file.
    for (double fps : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // NaN is tried separately because it compares false with everything, so a plain test for
        // zero or less would let it through.
        settings.fps = fps;
        EXPECT_FALSE(GXRecorderExport::exportMovie(folder.filePath(QStringLiteral("bad.mp4")), *document, settings, nullptr));
    }
    // A valid rate again, so that only the missing quality can be the reason for the refusal
    // below. The HEVC case above gives both keys and succeeds.
    settings.fps = 10;
    settings.addImageAttributes = {{"AVVideoCodecKey", "avc1"}};
    EXPECT_FALSE(GXRecorderExport::exportMovie(folder.filePath(QStringLiteral("bad.mp4")), *document, settings, nullptr))
        << "video settings without a quality";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("bad.mp4"))));
}

// A killed export leaves its temporary beside the destination. The next
// export to that folder removes such files of our naming, but none that an
// export still writes (and holds), no other file and no link.
TEST(GXRecorderExport, TheNextExportRemovesTheTemporariesKilledExportsLeft)
{
    // A name counts as ours when it is a dot, the destination's name, ".gxexport-", six characters
    // and a suffix; "abc" is too short. The destination need not be the current one: ".other.gif"
    // goes although the export writes "moving".
    const struct
    {
        const char* name;
        bool held;
        bool link;
        bool removed;
    } cases[] = {
        {".moving.mp4.gxexport-a1B2c3.mp4", false, false, true}, // a killed movie export
        {".other.gif.gxexport-Zz9Yy8.part", false, false, true}, // a killed GIF export
        {".live.mp4.gxexport-q1w2e3.mp4", true, false, false},   // an export still writing
        {".moving.mp4.gxexport-abc.mp4", false, false, false},   // not our naming
        {".moving.a1B2c3.mp4", false, false, false},             // a hidden file of the user's
        {"moving.mp4.gxexport-a1B2c3.mp4", false, false, false}, // not hidden
        {".linked.mp4.gxexport-l1n2k3.mp4", false, true, false}, // a link
    };
    // Both kinds of export clean the folder, and each also removes what the other kind left.
    for (const bool gif : {false, true}) {
        SCOPED_TRACE(gif ? "a GIF export" : "a movie export");
        QTemporaryDir folder;
        // The link's target lies in a separate folder, so its survival can be checked apart from
        // the link's.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("target.mp4"));
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("not ours to remove");
        target.close();
        std::vector<int> held;
        // The export's own result comes first, as the destination is taken from first() below; the
        // list is sorted only after that.
        QStringList expected{gif ? QStringLiteral("moving.gif") : QStringLiteral("moving.mp4")};
        for (const auto& c : cases) {
            const QString path = folder.filePath(QString::fromLatin1(c.name));
            if (c.link) {
                ASSERT_TRUE(QFile::link(outside, path));
            } else {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("half a movie");
            }
            if (c.held) {
                // A flock belongs to the open file description, so this lock also stands against a
                // descriptor the export opens in the same process. The test can thus play another
                // export that is still writing.
                const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(descriptor, 0);
                // LOCK_NB makes a lock that cannot be had fail the test instead of blocking it.
                ASSERT_EQ(flock(descriptor, LOCK_EX | LOCK_NB), 0);
                held.push_back(descriptor);
            }
            if (!c.removed)
                expected.append(QString::fromLatin1(c.name));
        }
        std::unique_ptr<GX3Document> document = recorderExportTestDocument();
        GXMovieExportSettings settings = recorderExportTestGIF();
        // With the GIF type cleared, the destination's .mp4 extension decides.
        if (!gif)
            settings.writeToFileAttributes.clear();
        const QString file = folder.filePath(expected.first());
        ASSERT_TRUE(gif ? GXRecorderExport::exportAnimatedGIF(file, *document, settings, nullptr)
                        : GXRecorderExport::exportMovie(file, *document, settings, nullptr));
        // Closing drops the locks, so it has to wait until the export has done its cleaning.
        for (const int descriptor : held)
            ::close(descriptor);
        expected.sort();
        // QDir::System lists a link even when its target is gone, so a link is not missed for that
        // reason.
        QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, expected);
        EXPECT_TRUE(QFile::exists(outside));
    }
}

// The two actions and their menu items belong to an authoring build; the
// window answers them only there.
TEST_F(GXAuthoringPreviewsTest, TheWindowAnswersTheActionsOnlyInAnAuthoringBuild)
{
    GXWindowController window;
    // The window is a local and so goes before the document, which the fixture keeps until
    // TearDown.
    window.setDocument(document.get());
    // The action names are matched as strings, so their spelling here has to stay the same as the
    // window's.
    for (const QByteArray& action : {QByteArrayLiteral("makeShapshotPrevieData:"),
                                    QByteArrayLiteral("makePreviewAnimationImage:")}) {
        GXCommandState state;
        // Compares with the build's own answer, so the test holds in either kind of build.
        EXPECT_EQ(window.validateCommand(action, state), GXAuthoringPreviews::isAuthoringBuild()) << action.data();
    }
    // Outside an authoring build, performing the action anyway must leave the document without a
    // snapshot.
    window.performCommand("makeShapshotPrevieData:", nullptr);
    EXPECT_EQ(document->isPreviewSnapshotted(), GXAuthoringPreviews::isAuthoringBuild());
}

} // namespace
