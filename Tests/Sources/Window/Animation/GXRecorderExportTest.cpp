// The recorder's movie export beyond the writers: settings it refuses with
// a reason and no file, a failing delivery that keeps what was there, a
// cancel half way through a movie, a frame that cannot be drawn, the
// preview's frame line, an opaque frame's layout and pixels, and a closed
// loop that ends on its first picture.
#include "Sources/Window/Animation/GXRecorderExport.h"

#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Animation/GXExportProgress.h"
#include "Tests/Sources/Core3/WithoutRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Records what the export reports; cancels from `cancelAt` on.
class RecorderExportTestReceiver : public IProgressCallback
{
public:
    // Without an argument the threshold is 2.0, which a progress running from 0 to 1 does not
    // reach, so the receiver lets the export finish. With 0.5 the first report of 0.5 or more asks
    // for the cancel, and so does each later one.
    explicit RecorderExportTestReceiver(double cancelAt = 2.0) : m_cancelAt(cancelAt) {}
    bool shouldCancelForProgressIndication(double progress) override { return progress >= m_cancelAt; }
    void progressCompleted() override { ++completed; }
    // Reasons are appended instead of replacing each other, so that a test can require exactly
    // one. An export that reported the same failure twice would give a list of two.
    void exportFailed(const QString& why) override { failures << why; }
    void previewAnimationDataUpdated(const QByteArray& data) override { preview = data; }

    // A count and not a flag: it tells one report of success from two, and zero from a failure
    // that is also reported as a success.
    int completed = 0;
    QStringList failures;
    QByteArray preview;

private:
    double m_cancelAt;
};

// What the main thread was sent.
void recorderExportTestDeliver()
{
    // Handling one event can post another. The repeated rounds let such follow-up events arrive
    // too, before a test reads the receiver.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

// A rectangle moving across a 200 × 100 document over one second, and back
// when `closed`.
std::unique_ptr<GX3Document> recorderExportTestMovingDocument(bool closed = false)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(200, 100));
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
    document->addLayer(layer);
    // Two points come before the move: the first keeps the starting state, the second is the key
    // frame then being edited. The new origin is therefore recorded into the second one, and the
    // rectangle travels 80 to the right during the one-second transition.
    document->addTimelinePoint(1.0);
    document->addTimelinePoint(1.0);
    document->setValueWithKeyPathForLayer(layer->originPoint() + QPointF(80, 0), QStringLiteral("originPoint"),
                                          layer.get());
    // Recording stops after the move. Stopped earlier, no key frame would be edited when the
    // origin changes, and the two points would show the same picture.
    document->stopRecording(nullptr);
    // The loop point adds a further transition of one second back to the starting state, which
    // makes the closed animation longer than the open one.
    if (closed)
        document->addTimelineLoopPoint(1.0);
    return document;
}

GXMovieExportSettings recorderExportTestSettings(const QString& fileType)
{
    GXMovieExportSettings settings;
    // Half the document's 200 × 100, so the aspect ratio is kept and the picture fills the frame
    // without bars.
    settings.width = 100;
    settings.height = 50;
    // At 10 frames a second, one second gives 11 pictures, not 10, because both ends count: 0.0,
    // 0.1 and so on up to 1.0. Several tests rely on that 11.
    settings.fps = 10;
    settings.movieDuration = 1.0;
    settings.writeToFileAttributes.insert(GXRecorderExport::key_AVFileType, fileType);
    return settings;
}

QStringList recorderExportTestEntries(const QTemporaryDir& folder)
{
    // Hidden entries are listed as well, so a temporary file left behind under a dotted name would
    // show. Sorting by name lets a test compare the list directly.
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The decoded pictures of a movie, as ARGB32.
QList<QImage> recorderExportTestDecode(const QString& path)
{
    QList<QImage> pictures;
    AVFormatContext* format = nullptr;
    // A failed open frees the context itself, so the guard is set up after this check. Each early
    // return gives an empty list, which the caller's check of the picture count turns into a
    // failure.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return pictures;
    // The shared pointer serves as a scope guard: its deleter closes the file on every return
    // below. The decoder's guard is declared later and so is released first.
    std::shared_ptr<AVFormatContext> formatGuard(format, [](AVFormatContext* f) { avformat_close_input(&f); });
    // Exactly one stream is required because the code below takes stream 0 without looking at its
    // type. A sound track beside the pictures would end the decoding here.
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1)
        return pictures;
    const AVCodec* decoder = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    std::shared_ptr<AVCodecContext> contextGuard(context, [](AVCodecContext* c) { avcodec_free_context(&c); });
    // The size and the codec's setup data are stored in the container, not in the packets alone,
    // so they have to reach the decoder before it is opened.
    avcodec_parameters_to_context(context, format->streams[0]->codecpar);
    if (avcodec_open2(context, decoder, nullptr) < 0)
        return pictures;
    // Packet and frame are freed by hand at the end. That holds as long as no return is added
    // between here and there.
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto take = [&] {
        // One packet can yield no picture, one or several. The loop takes what is ready and ends
        // when the decoder wants more input or has reached its end.
        while (avcodec_receive_frame(context, frame) == 0) {
            QImage picture(frame->width, frame->height, QImage::Format_ARGB32);
            // The size stays the same and the pixel format alone changes. BGRA is the byte order
            // that Format_ARGB32 has in memory on a little-endian machine; another target order
            // would swap red and blue.
            SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                                frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
            uint8_t* target[] = {picture.bits()};
            const int stride[] = {int(picture.bytesPerLine())};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, stride);
            sws_freeContext(scaler);
            pictures << picture;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        avcodec_send_packet(context, packet);
        // The decoder holds its own reference to the data it was sent, so the packet can be
        // released at once. Reading the next one into it without this would leak the buffer.
        av_packet_unref(packet);
        take();
    }
    // A null packet tells the decoder that the input has ended. Pictures it was still holding back
    // then come out in the last take(); without this step the end of the movie could be missing
    // from the list.
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    return pictures;
}

// Mean difference of red, green and blue, 0 to 255.
double recorderExportTestError(const QImage& a, const QImage& b)
{
    // Both pictures are brought to one 32-bit layout, so that each row can be read as QRgb
    // whatever format came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // 255 is the greatest mean difference there can be, so pictures of different sizes count as
    // wholly different and fail any upper limit.
    if (x.size() != y.size())
        return 255;
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            total += std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                     + std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
    // The sum runs over three channels, hence the 3. A picture whose red alone is off by 30
    // everywhere gives 10; black against white gives 255.
    return total / (double(x.width()) * x.height() * 3);
}

} // namespace

TEST(GXRecorderExportTest, BadSettingsAreRefusedWithAReasonAndNoFile)
{
    // NaN needs rows of its own: every ordered comparison with it is false, so a check written as
    // "fps <= 0" would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double fps;
        double length;
        QSize size;
        const char* file;
    };
    // Each row departs in one point from settings that work (10 frames a second, one second, 100 ×
    // 50, an existing folder), so a failing row points at the one check concerned.
    const Case cases[] = {
        {"fps 0", 0, 1, {100, 50}, "bad"},
        {"fps -1", -1, 1, {100, 50}, "bad"},
        {"fps NaN", nan, 1, {100, 50}, "bad"},
        {"length -1", 10, -1, {100, 50}, "bad"},
        {"length NaN", 10, nan, {100, 50}, "bad"},
        {"0 × 0", 10, 1, {0, 0}, "bad"},
        {"1 × 1", 10, 1, {1, 1}, "bad"},
        {"100000 × 10", 10, 1, {100000, 10}, "bad"},
        {"a missing folder", 10, 1, {100, 50}, "missing/bad"},
    };
    for (const QString& type : {GXRecorderExport::fileTypeGIF, GXRecorderExport::fileTypeMPEG4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(type, QLatin1String(c.name)).toStdString());
            // A new folder for each case: whatever is found in it afterwards was left by this
            // export.
            QTemporaryDir folder;
            const QString extension = type == GXRecorderExport::fileTypeGIF ? QStringLiteral("gif") : QStringLiteral("mp4");
            const QString file = folder.filePath(QStringLiteral("%1.%2").arg(QLatin1String(c.file), extension));
            GXMovieExportSettings settings = recorderExportTestSettings(type);
            settings.fps = c.fps;
            settings.movieDuration = c.length;
            settings.width = c.size.width();
            settings.height = c.size.height();
            std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument();
            auto receiver = std::make_shared<RecorderExportTestReceiver>();
            EXPECT_FALSE(GXRecorderExport::exportAsMovieToFile(file, *document, settings, receiver));
            // Delivered before the counts are read, since a report may still be waiting in the
            // event queue when the export returns.
            recorderExportTestDeliver();
            EXPECT_EQ(receiver->completed, 0) << "no success for a failure";
            // An ASSERT, because first() on the next line must not be called on an empty list.
            ASSERT_EQ(receiver->failures.size(), 1);
            EXPECT_FALSE(receiver->failures.first().isEmpty());
            // For the missing folder this also shows that the export did not create it: "missing"
            // would be listed here.
            EXPECT_TRUE(recorderExportTestEntries(folder).isEmpty()) << recorderExportTestEntries(folder).join(u',').toStdString();
        }
    }
}

TEST(GXRecorderExportTest, AFailingDeliveryKeepsWhatWasThereAndSaysWhy)
{
    // The destination is a folder with a file in it: the finished export
    // cannot be renamed over it.
    for (const QString& type : {GXRecorderExport::fileTypeGIF, GXRecorderExport::fileTypeMPEG4}) {
        SCOPED_TRACE(type.toStdString());
        QTemporaryDir folder;
        const QString file = folder.filePath(type == GXRecorderExport::fileTypeGIF ? QStringLiteral("moving.gif")
                                                                                   : QStringLiteral("moving.mp4"));
        // The path itself becomes a folder, under the very name the export is asked to write.
        ASSERT_TRUE(QDir().mkpath(file));
        QFile inside(QDir(file).filePath(QStringLiteral("kept.txt")));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
        inside.close();
        std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument();
        auto receiver = std::make_shared<RecorderExportTestReceiver>();
        EXPECT_FALSE(GXRecorderExport::exportAsMovieToFile(file, *document, recorderExportTestSettings(type), receiver));
        recorderExportTestDeliver();
        EXPECT_EQ(receiver->completed, 0);
        ASSERT_EQ(receiver->failures.size(), 1);
        EXPECT_TRUE(receiver->failures.first().contains(file)) << receiver->failures.first().toStdString();
        // The folder that was in the way is the one entry left. The finished export, which could
        // not take its name, has been removed again.
        EXPECT_EQ(recorderExportTestEntries(folder), QStringList{QFileInfo(file).fileName()}) << "no temporary file";
        EXPECT_TRUE(QFileInfo::exists(inside.fileName()));
    }
}

TEST(GXRecorderExportTest, CancellingAMovieHalfWayKeepsTheEarlierFile)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("moving.mp4"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Plain text and no movie, so that even a partly written export over it shows in the
    // comparison of bytes at the end.
    old.write("the earlier export");
    old.close();
    std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument();
    // At 0.5 several of the 11 pictures have been dealt with, so the cancel meets an export with
    // work already done and something to clean up.
    auto receiver = std::make_shared<RecorderExportTestReceiver>(0.5);
    EXPECT_FALSE(GXRecorderExport::exportAsMovieToFile(
        file, *document, recorderExportTestSettings(GXRecorderExport::fileTypeMPEG4), receiver));
    recorderExportTestDeliver();
    EXPECT_EQ(receiver->completed, 0);
    EXPECT_TRUE(receiver->failures.isEmpty()) << "a cancel is no failure";
    EXPECT_EQ(recorderExportTestEntries(folder), QStringList{QStringLiteral("moving.mp4")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the earlier export"));
}

TEST(GXRecorderExportTest, AFrameThatCannotBeDrawnStopsTheExport)
{
    // A document the rendering refuses: no picture is repeated in its place.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("moving.gif"));
    GX3Document document;
    // Wider than any picture the rendering makes.
    document.setSize(QSizeF(1e9, 1));
    auto receiver = std::make_shared<RecorderExportTestReceiver>();
    EXPECT_FALSE(GXRecorderExport::exportAsMovieToFile(
        file, document, recorderExportTestSettings(GXRecorderExport::fileTypeGIF), receiver));
    recorderExportTestDeliver();
    ASSERT_EQ(receiver->failures.size(), 1);
    EXPECT_TRUE(receiver->failures.first().contains(QStringLiteral("could not be drawn")))
        << receiver->failures.first().toStdString();
    // The folder was empty before, so even an empty or partly written GIF would show here.
    EXPECT_TRUE(recorderExportTestEntries(folder).isEmpty());
}

// A 3D layer the renderer cannot draw is left out of an ordinary picture of
// the document, but a movie or GIF frame without it would be a wrong frame
// delivered as a success: the export stops and names the layer. The
// renderer here is one whose start failed.
TEST(GXRecorderExportTest, AThreeDLayerThatFailsToRenderStopsTheExport)
{
    // Named and declared first, so that it lives to the end of the test and covers the plain
    // pictures as well as both exports.
    const core3test::WithoutRenderer withoutRenderer;
    struct Case
    {
        QString fileType;
        const char* name;
    };
    const Case cases[] = {{GXRecorderExport::fileTypeMPEG4, "moving.mp4"}, {GXRecorderExport::fileTypeGIF, "moving.gif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QString::fromLatin1(c.name));
        {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // The block ends the life of the file object, which closes it and puts the text on
            // disk before the export starts.
            old.write("the earlier export");
        }
        std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument();
        // The moving layer is made with false and can still be drawn here; this one, made with
        // true, is the layer that needs the renderer. The title makes it recognisable in the
        // messages.
        std::shared_ptr<GX3Layer> solid = GX3Layer::defaultLayer3D(true, document->size());
        solid->setTitle(QStringLiteral("Solid title"));
        document->addLayer(solid);
        // Elsewhere the layer is only left out: the picture is made.
        QStringList notRendered;
        const QRectF whole(QPointF(0, 0), document->size());
        EXPECT_FALSE(document->renderImageWithSize(document->size(), 1.0, whole, nullptr, whole).isNull());
        // The same picture is asked for twice. Without a list the missing layer goes unmentioned;
        // with one its title is handed back, which is how a caller can tell a complete picture
        // from an incomplete one.
        EXPECT_FALSE(document->renderImageWithSize(document->size(), 1.0, whole, nullptr, whole, &notRendered).isNull());
        EXPECT_EQ(notRendered, QStringList{QStringLiteral("Solid title")});

        auto receiver = std::make_shared<RecorderExportTestReceiver>();
        EXPECT_FALSE(GXRecorderExport::exportAsMovieToFile(file, *document,
                                                           recorderExportTestSettings(c.fileType),
                                                           receiver));
        recorderExportTestDeliver();
        EXPECT_EQ(receiver->completed, 0) << "no success for wrong frames";
        ASSERT_EQ(receiver->failures.size(), 1);
        // The message counts from 1, and the very first picture fails. The 11 comes from one
        // second at 10 frames a second with both ends.
        EXPECT_TRUE(receiver->failures.first().contains(QStringLiteral("frame 1 of 11")))
            << receiver->failures.first().toStdString();
        EXPECT_TRUE(receiver->failures.first().contains(QStringLiteral("\"Solid title\" could not be rendered")))
            << receiver->failures.first().toStdString();
        EXPECT_EQ(recorderExportTestEntries(folder), QStringList{QString::fromLatin1(c.name)});
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the earlier export"));
    }
}

TEST(GXRecorderExportTest, OnlyAPreviewWithoutDestinationShowsTheFrameLine)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("moving.gif"));
    std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument();
    auto receiver = std::make_shared<RecorderExportTestReceiver>();
    ASSERT_TRUE(GXRecorderExport::exportAsMovieToFile(
        QString(), *document, recorderExportTestSettings(GXRecorderExport::fileTypeGIF), receiver));
    recorderExportTestDeliver();
    EXPECT_EQ(receiver->completed, 1);
    ASSERT_FALSE(receiver->preview.isEmpty());
    // A new document for the second export, so that both start from the same state and not from
    // where the first one left the layers.
    document = recorderExportTestMovingDocument();
    ASSERT_TRUE(GXRecorderExport::exportAsMovieToFile(
        file, *document, recorderExportTestSettings(GXRecorderExport::fileTypeGIF), nullptr));

    QBuffer buffer(&receiver->preview);
    buffer.open(QIODevice::ReadOnly);
    // The format is named because bytes in memory have no file extension to go by. The buffer
    // reads straight from the receiver's array, which must stay unchanged meanwhile.
    QImageReader preview(&buffer, "gif");
    QImageReader written(file, "gif");
    ASSERT_EQ(preview.imageCount(), 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        // Each read() moves its reader on by one picture, so both readers stay on the same frame
        // throughout the loop.
        const QImage bordered = preview.read();
        const QImage plain = written.read();
        // The corners and the middle of each edge: grey 0.8 (204) on the
        // preview, the white ground on the file.
        for (const QPoint p : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49), QPoint(50, 0), QPoint(0, 25)}) {
            // A GIF stores palette colours, so the grey need only be close. With 198 to 210
            // accepted here and more than 240 below, no pixel value satisfies both checks.
            EXPECT_NEAR(qRed(bordered.pixel(p)), 204, 6) << p.x() << "," << p.y();
            EXPECT_GT(qRed(plain.pixel(p)), 240) << p.x() << "," << p.y();
        }
    }
}

// A frame over the white ground has no alpha channel (the movie writer
// takes it as it stands) and holds the pixels of the document's picture laid
// over white with alpha.
TEST(GXRecorderExportTest, AFrameOverWhiteIsOpaqueAndHoldsThePictureOverWhite)
{
    std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument();
    const QSize size(200, 100);
    const QImage frame = GXRecorderExport::renderFrameAtTime(*document, size, 5, 10, 1.0, false);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);

    const QRectF rect(QPointF(0, 0), QSizeF(size));
    QStringList notRendered;
    // Drawn after renderFrameAtTime, because the comparison depends on the document still showing
    // the moment of that frame. A picture made beforehand could show the rectangle elsewhere.
    const QImage picture = document->renderImageWithSize(document->size(), 1.0, rect, nullptr, rect, &notRendered);
    ASSERT_FALSE(picture.isNull());
    // With a layer left out of the reference picture the comparison below would mean nothing.
    ASSERT_TRUE(notRendered.isEmpty());
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, picture);
    }
    // Compared in one format, as QImage's equality takes the format into account. No tolerance is
    // allowed: drawing over white must give the very same pixels.
    EXPECT_EQ(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

TEST(GXRecorderExportTest, AClosedLoopEndsOnItsFirstPicture)
{
    QTemporaryDir folder;
    // ProRes 4444: no bit rate starves the pictures of this small movie.
    const QString file = folder.filePath(QStringLiteral("loop.mov"));
    std::unique_ptr<GX3Document> document = recorderExportTestMovingDocument(true);
    ASSERT_TRUE(document->recorder()->recorderClosed());
    GXMovieExportSettings settings = recorderExportTestSettings(GXRecorderExport::fileTypeQuickTime);
    settings.addImageAttributes.insert(GXRecorderExport::key_AVVideoCodecKey, GXRecorderExport::codecProRes4444);
    settings.addImageAttributes.insert(GXRecorderExport::key_AVVideoQualityKey, 1.0);
    // The way back to the start is part of the recorder's duration. A movie cut off at 1.0 would
    // end with the rectangle at its far position, and the last picture would not match the first.
    settings.movieDuration = document->recorder()->duration();
    ASSERT_GT(settings.movieDuration, 1.0);
    ASSERT_TRUE(GXRecorderExport::exportAsMovieToFile(file, *document, settings, nullptr));
    const QList<QImage> pictures = recorderExportTestDecode(file);
    ASSERT_EQ(pictures.size(), GXRecorderExport::frameCountForDuration(settings.movieDuration, settings.fps));
    // An encoder may change pixels slightly, so a mean difference below 2 counts as the same
    // picture. The check of the middle picture keeps a movie that stands still from passing.
    EXPECT_LT(recorderExportTestError(pictures.first(), pictures.last()), 2.0);
    EXPECT_GT(recorderExportTestError(pictures.first(), pictures.at(pictures.size() / 2)), 4.0)
        << "the rectangle moved in between";
}
