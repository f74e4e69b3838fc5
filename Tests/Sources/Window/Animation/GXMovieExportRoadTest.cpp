// File > Export Animation... from a document window, answered as a person
// would: the save panel with the video accessory and its preview, an MP4
// and a GIF written from the recorded animation and decoded back, a failure
// that closes the progress sheet and says why, and an animation without
// length refused with a message.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Animation/GXExportProgress.h"
#include "Sources/Window/Animation/GXExportVideoAccViewController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QTest>
#include <QThreadPool>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <functional>

namespace {

// What movieRoadRead found in a written movie. The defaults stand when the file does not open or
// holds other than exactly one stream, so a comparison with an expected codec, size or frame count
// then fails by itself.
struct MovieRoadStream
{
    // Counts the packets read from the container; nothing is decoded to get it.
    int frames = 0;
    QSize size;
    QString codec;
    // In seconds: the stream's duration times its time base. A duration of 12800 in units of
    // 1/12800 gives 1.0.
    double length = 0;
};

MovieRoadStream movieRoadRead(const QString& path)
{
    MovieRoadStream info;
    AVFormatContext* format = nullptr;
    // When opening fails, libavformat leaves the context null, so the early return has nothing to
    // close. The encoded path is a temporary that lives until the end of this call.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return info;
    // A movie with a second stream, such as sound, is left at the defaults, because its packets
    // would be counted as frames too.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        AVStream* stream = format->streams[0];
        info.size = QSize(stream->codecpar->width, stream->codecpar->height);
        info.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        info.length = double(stream->duration) * stream->time_base.num / stream->time_base.den;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++info.frames;
            // Each successful read gives the packet a reference to new data. It has to be dropped
            // before the packet is reused, or every frame's data would leak.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    // Also reached when the stream search failed: an opened context has to be closed whatever was
    // found in it.
    avformat_close_input(&format);
    return info;
}

class GXMovieExportRoadTest : public WindowRoadTest
{
protected:
    // A design of that size (400 × 200 points unless said) whose rectangle
    // moves over `seconds`.
    // With `solidTitle`, a 3D layer of that title lies over it.
    QString writeAnimatedDesign(double seconds, QSizeF size = QSizeF(400, 200), const QString& solidTitle = QString())
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(size);
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, design.size());
        design.addLayer(layer);
        if (!solidTitle.isEmpty()) {
            std::shared_ptr<GX3Layer> solid = GX3Layer::defaultLayer3D(true, design.size());
            solid->setTitle(solidTitle);
            design.addLayer(solid);
        }
        design.addTimelinePoint(seconds);
        // With 0.0 seconds these calls still leave frames in the recorder but a duration of 0,
        // which is what the test of the refused animation starts from.
        design.addTimelinePoint(seconds);
        // The target is relative to where the layer stands, 120 points to the right, so it does
        // not depend on the design's size. It is set before the recording stops.
        design.setValueWithKeyPathForLayer(layer->originPoint() + QPointF(120, 0), QStringLiteral("originPoint"),
                                           layer.get());
        design.stopRecording(nullptr);
        return save(design, QStringLiteral("Moving.gyx4"));
    }

    // The File menu's item of the command.
    static QAction* menuItem(GXWindowController* window, const char* action)
    {
        // Compares the action's property by its text. An action without the property gives an
        // empty array and is passed over, and the result is null when no action matches, so
        // callers check it before triggering.
        for (QAction* item : window->findChildren<QAction*>())
            if (item->property(GXWorkspaceWidgets::actionPropertyName).toByteArray() == action)
                return item;
        return nullptr;
    }

    // Runs File > Export Animation..., lets `choose` set the accessory once
    // its preview plays, and accepts the panel with `path`; then waits for
    // the export to end.
    static bool exportThroughPanel(GXWindowController* window, const QString& path,
                                   const std::function<void(GXExportVideoAccViewController*)>& choose,
                                   bool withPreview = true, QString* startFolder = nullptr)
    {
        QAction* item = menuItem(window, "createMovie:");
        if (!item)
            return false;
        item->trigger();
        QFileDialog* panel = window->movieExportPanel();
        // The steps below need Qt's own dialog: the accessory and the name field are looked up as
        // child objects of the panel, which a native panel would not offer.
        if (!panel || !panel->isVisible() || panel->testOption(QFileDialog::DontUseNativeDialog) == false)
            return false;
        GXExportVideoAccViewController* accessory = panel->findChild<GXExportVideoAccViewController*>();
        if (!accessory)
            return false;
        // The preview: its still, then the animation playing.
        if (withPreview && !QTest::qWaitFor([&] { return accessory->previewMovie() != nullptr; }, 60000))
            return false;
        // Runs before the name is typed, so the typed name has the last word on the format. The
        // test of typed names depends on this order.
        choose(accessory);
        // Read before setDirectory below replaces it; afterwards it would only give back the
        // folder of `path`.
        if (startFolder)
            *startFolder = panel->directory().absolutePath();
        // The folder, and the name typed as a person would.
        panel->setDirectory(QFileInfo(path).absolutePath());
        // The object name Qt's own file dialog gives its name field.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->clear();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(panel, "accept");
        std::shared_ptr<GXExportProgress> progress;
        (void)QTest::qWaitFor([&] { return (progress = window->lastMovieExportProgress()) != nullptr; }, 5000);
        if (!progress)
            return false;
        (void)QTest::qWaitFor([&] {
            // Ends on success or on a failure text. The wait's own result is dropped, so returning
            // true means only that the steps were gone through, even after a timeout; callers
            // judge the outcome from the progress object and the files.
            return progress->isCompleted() || !progress->lastFailure().isEmpty();
        }, 120000);
        // Blocks until the tasks of the global pool are finished, so that none is still at work
        // when the test looks at the folders.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        return true;
    }

    // Chooses a format as a person would. The ASSERT leaves only this function, so a missing
    // format marks the test as failed but does not stop the caller.
    static void selectFormat(GXExportVideoAccViewController* accessory, qint64 tag)
    {
        GXPopUpButton* formats = accessory->formatPopUpButton();
        // Looked up by the item's data, not its position, so reordering the formats does not
        // change which one is chosen. A missing tag gives -1.
        const int index = formats->findData(tag);
        ASSERT_GE(index, 0);
        formats->setCurrentIndex(index);
        // Setting the index from code does not send activated, which Qt's combo boxes keep for a
        // person's choice, so it is sent by hand for whatever listens to it.
        emit formats->activated(index);
    }
};

} // namespace

TEST_F(GXMovieExportRoadTest, AnMP4AndAGIFAreWrittenFromTheRecordedAnimation)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeAnimatedDesign(1.0));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    const double duration = document->recorder()->duration();
    ASSERT_GT(duration, 0);
    QAction* item = menuItem(window, "createMovie:");
    ASSERT_NE(item, nullptr);

    // The first panel opens beside the document, the next where the last
    // export went.
    const QString exports = folder.filePath(QStringLiteral("Exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    const QString movie = QDir(exports).filePath(QStringLiteral("Moving.mp4"));
    QString startFolder;
    ASSERT_TRUE(exportThroughPanel(window, movie, [&](GXExportVideoAccViewController* accessory) {
        selectFormat(accessory, GXExportVideoAccViewController::kFormatMP4);
        EXPECT_EQ(window->movieExportPanel()->defaultSuffix(), QStringLiteral("mp4"));
        accessory->fpsTextField()->setText(QStringLiteral("25"));
    }, true, &startFolder));
    EXPECT_EQ(startFolder, QFileInfo(window->document()->fileURL()).absolutePath());
    EXPECT_TRUE(window->lastMovieExportProgress()->isCompleted());
    ASSERT_TRUE(QFileInfo::exists(movie));
    const MovieRoadStream stream = movieRoadRead(movie);
    EXPECT_EQ(stream.codec, QStringLiteral("h264"));
    EXPECT_EQ(stream.size, QSize(400, 200));
    // One frame at the start and one for each begun step: 1.0 second at 25 frames per second gives
    // 25 + 1 = 26, and 1.02 seconds gives 25.5, rounded up to 26, + 1 = 27. The duration comes
    // from the recorder instead of being assumed.
    EXPECT_EQ(stream.frames, int(std::ceil(float(duration) * 25.0f)) + 1);
    EXPECT_FALSE(window->lastMovieExportProgress()->isSheetVisible());
    EXPECT_EQ(window->exportVideoAccViewController()->previewMovie(), nullptr) << "closing stopped the preview";

    const QString gif = folder.filePath(QStringLiteral("Moving.gif"));
    ASSERT_TRUE(exportThroughPanel(window, gif, [&](GXExportVideoAccViewController* accessory) {
        selectFormat(accessory, GXExportVideoAccViewController::kFormatGIF);
    }, true, &startFolder));
    // `exports` is itself the folder, so its own path is compared; for the document above it was
    // the path of the folder around the file.
    EXPECT_EQ(startFolder, QFileInfo(exports).absoluteFilePath());
    QImageReader reader(gif, "gif");
    // This export sets no frame rate. The 25 typed for the MP4 is expected to carry over to the
    // next panel of the same window.
    EXPECT_EQ(reader.imageCount(), int(std::ceil(float(duration) * 25.0f)) + 1);
    // In QImageReader -1 stands for looping forever, but also for an error; the image count before
    // and the picture read after show that the file does decode.
    EXPECT_EQ(reader.loopCount(), -1);
    EXPECT_EQ(reader.read().size(), QSize(400, 200));
    // Only the finished files are in the folders.
    for (const QString& written : {folder.path(), exports})
        for (const QString& name : QDir(written).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

TEST_F(GXMovieExportRoadTest, AFailedExportClosesTheSheetAndSaysWhy)
{
    // A design one point high: its own size is no movie the writer makes
    // (nor a preview to show).
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeAnimatedDesign(1.0, QSizeF(3000, 1)));
    ASSERT_NE(window, nullptr);
    const QString movie = folder.filePath(QStringLiteral("Thin.mov"));
    ASSERT_TRUE(exportThroughPanel(window, movie, [&](GXExportVideoAccViewController* accessory) {
        selectFormat(accessory, GXExportVideoAccViewController::kFormatQuickTime);
        // The item whose data is 0 keeps the design's own size, which is why the failure text
        // below names 3000 × 1. No preview is waited for, since such a design has none.
        accessory->resolutionPopUpButton()->setCurrentIndex(accessory->resolutionPopUpButton()->findData(0));
    }, false));
    std::shared_ptr<GXExportProgress> progress = window->lastMovieExportProgress();
    EXPECT_FALSE(progress->isCompleted()) << "no success for a failure";
    EXPECT_TRUE(progress->lastFailure().contains(QStringLiteral("3000 × 1"))) << progress->lastFailure().toStdString();
    EXPECT_FALSE(progress->isSheetVisible());
    // The alert is modeless enough for the test to go on while it is visible; its text has to be
    // the same as the recorded failure.
    auto* alert = qobject_cast<QMessageBox*>(progress->failureAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->informativeText(), progress->lastFailure());
    alert->accept();
    EXPECT_FALSE(QFileInfo::exists(movie));
    // The pattern matches names that begin with a dot and end in .mov, so a hidden partial movie
    // left beside the target would be found. QDir lists such names only with the Hidden flag.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral(".*.mov")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(GXMovieExportRoadTest, AThreeDLayerThatCannotBeRenderedFailsTheExport)
{
    // This program's 3D renderer is one whose start failed: the canvas and
    // the ordinary pictures leave the 3D layer out, but the movie says so
    // and writes nothing rather than frames without it.
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeAnimatedDesign(1.0, QSizeF(400, 200), QStringLiteral("Solid")));
    ASSERT_NE(window, nullptr);
    const QString movie = folder.filePath(QStringLiteral("Solid.mp4"));
    ASSERT_TRUE(exportThroughPanel(window, movie, [&](GXExportVideoAccViewController* accessory) {
        selectFormat(accessory, GXExportVideoAccViewController::kFormatMP4);
    }, false));
    std::shared_ptr<GXExportProgress> progress = window->lastMovieExportProgress();
    EXPECT_FALSE(progress->isCompleted()) << "no success for wrong frames";
    // The message has to name the layer by its title, which is the one given to
    // writeAnimatedDesign above.
    EXPECT_TRUE(progress->lastFailure().contains(QStringLiteral("\"Solid\" could not be rendered")))
        << progress->lastFailure().toStdString();
    EXPECT_FALSE(progress->isSheetVisible());
    auto* alert = qobject_cast<QMessageBox*>(progress->failureAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    alert->accept();
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral(".*.mp4")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(GXMovieExportRoadTest, AnAnimationWithoutLengthIsRefusedWithAMessage)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeAnimatedDesign(0.0));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    // Frames exist although the length is zero, so the refusal below comes from the length and not
    // from a missing recording.
    ASSERT_GT(document->recorder()->frameCount(), 0);
    ASSERT_EQ(document->recorder()->duration(), 0.0);
    QAction* item = menuItem(window, "createMovie:");
    ASSERT_NE(item, nullptr);
    item->trigger();
    // No export ran in this window before, so a null panel shows that the command stopped before
    // creating one.
    EXPECT_EQ(window->movieExportPanel(), nullptr);
    auto* alert = window->findChild<QMessageBox*>(QStringLiteral("GXEmptyAnimationAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    alert->accept();
}

// The name typed into the Export Animation panel decides the format when it
// ends in the extension of one the panel offers; any other name gets the
// chosen format's extension.
TEST_F(GXMovieExportRoadTest, ATypedNameChoosesTheFormatItsExtensionNames)
{
    struct Case
    {
        // `chosen` is set in the accessory before `typed` is entered; `written` is the file
        // expected on disk, and `writtenFormat` what the format control should show afterwards.
        qint64 chosen;
        QString typed;
        QString written;
        qint64 writtenFormat;
        bool gif;
    };
    // In the last case "v2" is the extension of no offered format, so the chosen GIF stays and its
    // extension is appended: Take.v2 becomes Take.v2.gif. In the first two the typed extension
    // overrides the choice.
    const QList<Case> cases = {
        {GXExportVideoAccViewController::kFormatMP4, QStringLiteral("SunnyCrust.gif"), QStringLiteral("SunnyCrust.gif"),
         GXExportVideoAccViewController::kFormatGIF, true},
        {GXExportVideoAccViewController::kFormatGIF, QStringLiteral("Clip.mp4"), QStringLiteral("Clip.mp4"),
         GXExportVideoAccViewController::kFormatMP4, false},
        {GXExportVideoAccViewController::kFormatGIF, QStringLiteral("Take.v2"), QStringLiteral("Take.v2.gif"),
         GXExportVideoAccViewController::kFormatGIF, true},
    };
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeAnimatedDesign(0.4));
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        GXExportVideoAccViewController* used = nullptr;
        ASSERT_TRUE(exportThroughPanel(window, folder.filePath(c.typed), [&](GXExportVideoAccViewController* accessory) {
            selectFormat(accessory, c.chosen);
            // Kept to read the format control after the panel has been accepted, when the typed
            // name has taken effect.
            used = accessory;
        }, false));
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used->formatPopUpButton()->currentData().toLongLong(), c.writtenFormat)
            << "the format control follows the typed name";
        EXPECT_TRUE(window->lastMovieExportProgress()->isCompleted());
        QFile file(folder.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written.toStdString();
        // Twelve bytes are enough for both checks. Either GIF version starts with "GIF8"; an MP4
        // starts with a four-byte box size, so its "ftyp" mark stands at offset 4.
        const QByteArray head = file.read(12);
        if (c.gif) {
            EXPECT_TRUE(head.startsWith("GIF8"));
        } else {
            EXPECT_EQ(head.mid(4, 4), QByteArray("ftyp"));
            EXPECT_EQ(movieRoadRead(file.fileName()).codec, QStringLiteral("h264"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Take.v2")))) << "no file without the extension";
}
