/*
 * Writes short drawn movies through MovieWriter, reads them back with libavformat and libavcodec,
 * and compares timing, codec, size and pixels with what went in. The fixture's write opens a
 * writer, adds the frames and finishes, in that order; movieRead then demuxes and decodes the file
 * into a MovieReadBack. The codecs here are lossy, so movieMeanError reduces two pictures to one
 * mean difference that a tolerance bounds. Other tests give bad settings, cancel, or drop a writer
 * halfway, and check that no file stays behind.
 */
#include "Platform/Media/MovieWriter.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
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

namespace {

// A frame of a moving square: a green ground and a magenta square at x
// `index` (half transparent corners when `alpha`).
QImage movieTestFrame(QSize size, int index, bool alpha = false)
{
    QImage frame(size, QImage::Format_ARGB32);
    // With `alpha` the ground is fully transparent and only the square is opaque, so a codec that
    // loses the alpha channel is far off in the comparison.
    frame.fill(alpha ? QColor(0, 0, 0, 0) : QColor(40, 170, 60));
    QPainter painter(&frame);
    // The modulus keeps the 16 pixel square inside the frame: at a width of 64, x runs from 0 to
    // 47 and index 48 starts at 0 again. The lower bound of 1 keeps the divisor positive for
    // widths of 16 or less, where x stays 0.
    painter.fillRect(QRect(index % std::max(1, size.width() - 16), 8, 16, 16), QColor(210, 40, 180));
    return frame;
}

// What movieRead found in a file: the properties the stream declares, and the decoded frames.
// `pts` and `pictures` get one entry for each counted frame, in the order the decoder hands them
// out.
struct MovieReadBack
{
    int frames = 0;
    // The unit of `pts`: a time in seconds is pts × num / den.
    AVRational timeBase{0, 1};
    QList<qint64> pts;
    // The length of the stream, in seconds.
    double length = 0;
    QSize size;
    QString codec;
    quint32 codecTag = 0;
    QString container;
    QList<QImage> pictures; // decoded, as ARGB32
};

// Decoded with libavformat and libavcodec, every frame turned back into
// RGB (with alpha when the codec keeps it).
bool movieRead(const QString& path, MovieReadBack& out)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    // Made only after a successful open, because a failed avformat_open_input leaves no context to
    // close. From here on an early return closes the input too.
    std::shared_ptr<AVFormatContext> formatGuard(format, [](AVFormatContext* f) { avformat_close_input(&f); });
    // Exactly one stream is accepted, so an additional track makes the read fail, and streams[0]
    // can be used below without a search.
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1)
        return false;
    AVStream* stream = format->streams[0];
    out.timeBase = stream->time_base;
    // The duration counts in time base units: 51000 at a time base of 1/25000 is 2.04 seconds.
    out.length = double(stream->duration) * stream->time_base.num / stream->time_base.den;
    out.size = QSize(stream->codecpar->width, stream->codecpar->height);
    out.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
    out.codecTag = stream->codecpar->codec_tag;
    out.container = QString::fromLatin1(format->iformat->name);
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    std::shared_ptr<AVCodecContext> contextGuard(context, [](AVCodecContext* c) { avcodec_free_context(&c); });
    // Must come before avcodec_open2: the parameters carry the codec's extra data, and for H.264
    // in MP4 that is where the decoder finds the parameter sets.
    avcodec_parameters_to_context(context, stream->codecpar);
    if (avcodec_open2(context, decoder, nullptr) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Collects the frames the decoder has ready. One packet can yield none or several, because a
    // codec that reorders frames holds some back, so this loops until the decoder returns anything
    // but a frame.
    const auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++out.frames;
            out.pts << frame->best_effort_timestamp;
            QImage picture(frame->width, frame->height, QImage::Format_ARGB32);
            // The size stays the same and only the pixel format changes. ARGB32 is a 32-bit word,
            // which lies in memory as blue, green, red, alpha on a little-endian machine, hence
            // BGRA.
            SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                                frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // Decodes YUV with the BT.709 matrix instead of swscale's default, and as full range
            // only when the frame says so. A movie written with another matrix therefore shows up
            // as a colour error. The last three values are neutral: brightness 0, and contrast and
            // saturation 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(scaler, bt709, frame->color_range == AVCOL_RANGE_JPEG, bt709, 1, 0, 1 << 16, 1 << 16);
            uint8_t* target[] = {picture.bits()};
            const int stride[] = {int(picture.bytesPerLine())};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, stride);
            sws_freeContext(scaler);
            out.pictures << picture;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        avcodec_send_packet(context, packet);
        // The decoder keeps its own reference to the data, so the packet can be cleared for the
        // next read.
        av_packet_unref(packet);
        // Emptying the decoder after each packet makes room for the next one, as it takes no more
        // input while its output is full.
        take();
    }
    // A null packet starts draining: the frames held back for reordering come out now. Without it
    // the last frames could be missing from the count.
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    return true;
}

// The mean difference of red, green, blue (and alpha) over all pixels, 0 to 255.
double movieMeanError(const QImage& a, const QImage& b, bool withAlpha)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    // The second picture is brought to the size of the first, so the rows and columns below can be
    // walked in step. The mean is taken over the pixels of the first.
    const QImage y = b.convertToFormat(QImage::Format_ARGB32).scaled(x.size());
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            // The colours are compared without premultiplying, so the red, green and blue of
            // transparent pixels count as well.
            total += std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                     + std::abs(qBlue(p[column]) - qBlue(q[column]));
            if (withAlpha)
                total += std::abs(qAlpha(p[column]) - qAlpha(q[column]));
        }
    }
    // Dividing by the number of components keeps the scale at 0 to 255 with or without alpha: one
    // component of four that is off by 8 everywhere gives 2.
    return total / (double(x.width()) * x.height() * (withAlpha ? 4 : 3));
}

// GoogleTest makes a new fixture for each test, so each has its own folder, removed with its
// contents at the end. Tests can use the same file names without meeting each other's files.
class MovieWriterTest : public ::testing::Test
{
protected:
    QString pathOf(const QString& name) const { return folder.filePath(name); }
    // `count` frames of `size` through a writer with these settings.
    Status write(const QString& path, const MovieWriter::Settings& settings, int count, bool alpha = false)
    {
        // The writer lives for this call only. The first step that fails returns its own error,
        // and the writer is then destroyed without finish.
        MovieWriter writer;
        if (Status opened = writer.open(path, settings); !opened)
            return opened;
        for (int i = 0; i < count; ++i)
            if (Status added = writer.addFrame(movieTestFrame(settings.size, i, alpha)); !added)
                return added;
        return writer.finish();
    }
    QTemporaryDir folder;
};

} // namespace

TEST_F(MovieWriterTest, FrameTimesFollowTheFrameRate)
{
    struct Case
    {
        double fps;
        int frames;
        // Ticks per second when a frame lasts 1000 ticks, which is fps × 1000. This makes 29.97
        // the whole number 29970, and frame 9 starts at 9000 / 29970, about 0.3003 seconds.
        int timeScale;
    };
    const Case cases[] = {{25, 51, 25000}, {24, 26, 24000}, {29.97, 10, 29970}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        MovieWriter::Settings settings;
        settings.framesPerSecond = c.fps;
        settings.size = QSize(64, 48);
        settings.bitRate = MovieWriter::bitRateFor(0.5, settings.size, c.fps);
        // All cases share this path, so opening has to replace the movie of the case before;
        // frames left over from it would upset the count.
        const QString path = pathOf(QStringLiteral("times.mp4"));
        const Status written = write(path, settings, c.frames);
        ASSERT_TRUE(written) << written.error().toStdString();
        MovieReadBack read;
        ASSERT_TRUE(movieRead(path, read));
        EXPECT_EQ(read.frames, c.frames);
        EXPECT_EQ(read.codec, QStringLiteral("h264"));
        // The loop below indexes `pts` up to the expected count, so a wrong size has to stop the
        // test here.
        ASSERT_EQ(read.pts.size(), c.frames);
        // Frame i at i × 1000 / timeScale seconds.
        for (int i = 0; i < c.frames; ++i)
            EXPECT_NEAR(double(read.pts[i]) * read.timeBase.num / read.timeBase.den, i * 1000.0 / c.timeScale, 1e-6);
        // 51 frames at 25 per second last 51 × 1000 / 25000 = 2.04 seconds. If the last frame had
        // no duration, the stream would end at 2.00.
        EXPECT_NEAR(read.length, c.frames * 1000.0 / c.timeScale, 1e-6) << "the last frame lasts 1000 too";
        // The middle frame, 25 of 51, is drawn again for comparison. With red and blue swapped
        // these colours would differ by about 14 on average, well over the limit of 6.
        EXPECT_LT(movieMeanError(read.pictures[c.frames / 2], movieTestFrame(settings.size, c.frames / 2), false), 6.0);
    }
}

TEST_F(MovieWriterTest, EachCodecReadsBackWithinItsTolerance)
{
    struct Case
    {
        MovieWriter::Codec codec;
        const char* container;
        const char* file;
        const char* codecName;
        // Whether the codec keeps transparency. The frames then get a clear ground, and alpha
        // counts in the comparison.
        bool alpha;
        double tolerance; // mean difference per component, 0 to 255
    };
    const Case cases[] = {
        {MovieWriter::Codec::H264, "mp4", "h264.mp4", "h264", false, 6},
        {MovieWriter::Codec::HEVC, "mp4", "hevc.mp4", "hevc", false, 6},
        {MovieWriter::Codec::ProRes4444, "mov", "prores.mov", "prores", true, 2},
        {MovieWriter::Codec::MotionJPEG, "mov", "jpeg.mov", "mjpeg", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!MovieWriter::isAvailable(c.codec))
            GTEST_SKIP() << c.codecName << " is not available here";
        MovieWriter::Settings settings;
        settings.codec = c.codec;
        settings.container = QString::fromLatin1(c.container);
        settings.framesPerSecond = 25;
        settings.size = QSize(96, 64);
        settings.bitRate = c.alpha ? 0 : MovieWriter::bitRateFor(1.0, settings.size, 25);
        const QString path = pathOf(QString::fromLatin1(c.file));
        const Status written = write(path, settings, 6, c.alpha);
        ASSERT_TRUE(written) << written.error().toStdString();
        MovieReadBack read;
        ASSERT_TRUE(movieRead(path, read));
        EXPECT_EQ(read.frames, 6);
        EXPECT_EQ(read.codec, QString::fromLatin1(c.codecName));
        // HEVC in MP4 can be tagged hvc1 or hev1, and Apple's players expect hvc1. The codec name
        // is the same for both, so the tag needs its own check.
        if (c.codec == MovieWriter::Codec::HEVC) {
            EXPECT_EQ(read.codecTag, MKTAG('h', 'v', 'c', '1'));
        }
        ASSERT_EQ(read.pictures.size(), 6);
        EXPECT_LT(movieMeanError(read.pictures[3], movieTestFrame(settings.size, 3, c.alpha), c.alpha), c.tolerance);
    }
}

TEST_F(MovieWriterTest, EveryPixelLayoutGivesTheSameMovie)
{
    MovieWriter::Settings settings;
    settings.framesPerSecond = 25;
    settings.size = QSize(320, 240);
    settings.bitRate = MovieWriter::bitRateFor(1.0, settings.size, 25);
    // Frame i in formats[i % count]; one format throughout, or a mix.
    const auto writeIn = [&](const QString& path, const QList<QImage::Format>& formats) {
        MovieWriter writer;
        if (Status opened = writer.open(path, settings); !opened)
            return opened;
        // Steps of 40 put the squares at x 0, 40, 80 and 120. Being 16 wide they don't overlap
        // from frame to frame, and none reaches 304, where the position would wrap.
        for (int i = 0; i < 4; ++i)
            if (Status added = writer.addFrame(movieTestFrame(settings.size, i * 40).convertToFormat(formats[i % formats.size()]));
                !added)
                return added;
        return writer.finish();
    };
    const QString referencePath = pathOf(QStringLiteral("argb32.mp4"));
    // The ARGB32 movie is the yardstick for the other layouts.
    const Status reference = writeIn(referencePath, {QImage::Format_ARGB32});
    ASSERT_TRUE(reference) << reference.error().toStdString();
    MovieReadBack expected;
    ASSERT_TRUE(movieRead(referencePath, expected));
    ASSERT_EQ(expected.pictures.size(), 4);

    // The drawn frames are opaque, so each layout holds the same colours, premultiplied or not.
    // The last case changes the format with each frame: a conversion set up for frame 0 and then
    // kept would spoil the frames after it.
    const QList<QList<QImage::Format>> cases = {
        {QImage::Format_RGB32},
        {QImage::Format_RGB888},
        {QImage::Format_RGBA8888},
        {QImage::Format_RGBX8888},
        {QImage::Format_ARGB32_Premultiplied},
        {QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_RGBA8888},
    };
    for (const QList<QImage::Format>& formats : cases) {
        // A failure shows the number of the format, or -1 for the mix.
        SCOPED_TRACE(formats.size() == 1 ? int(formats[0]) : -1);
        const QString path = pathOf(QStringLiteral("layout.mp4"));
        const Status written = writeIn(path, formats);
        ASSERT_TRUE(written) << written.error().toStdString();
        MovieReadBack read;
        ASSERT_TRUE(movieRead(path, read));
        ASSERT_EQ(read.pictures.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Two bounds work together. The tight one, against the ARGB32 movie, isolates the
            // effect of the layout, since both went through the same encoder settings. The wide
            // one, against the drawn frame, catches an error that both movies share.
            EXPECT_LT(movieMeanError(read.pictures[i], expected.pictures[i], false), 1.0) << "frame " << i;
            EXPECT_LT(movieMeanError(read.pictures[i], movieTestFrame(settings.size, i * 40), false), 6.0) << "frame " << i;
        }
    }
}

TEST_F(MovieWriterTest, SizesAndBitRates)
{
    // H.264 limits each side by itself: 5000 × 3000 becomes 4096 × 2304, where keeping the
    // proportions would give 3840 × 2304. Odd sides are rounded down to even for H.264 and HEVC,
    // 853 to 852 and 3001 to 3000, while ProRes 4444 keeps them.
    EXPECT_EQ(MovieWriter::outputSize(MovieWriter::Codec::H264, QSize(5000, 3000)), QSize(4096, 2304));
    EXPECT_EQ(MovieWriter::outputSize(MovieWriter::Codec::H264, QSize(853, 426)), QSize(852, 426));
    EXPECT_EQ(MovieWriter::outputSize(MovieWriter::Codec::HEVC, QSize(5000, 3001)), QSize(5000, 3000));
    EXPECT_EQ(MovieWriter::outputSize(MovieWriter::Codec::ProRes4444, QSize(853, 427)), QSize(853, 427));
    const QSize fullHD(1920, 1080);
    // Four qualities for four steps m: the rate is m × 0.07 bits for each pixel of each frame.
    // Quality 0 is still one step, 4354560 bits per second for 1920 × 1080 at 30, and 1.0 is four,
    // 17418240.
    const double qualities[] = {0, 0.34, 0.67, 1.0};
    for (int m = 1; m <= 4; ++m)
        EXPECT_EQ(MovieWriter::bitRateFor(qualities[m - 1], fullHD, 30), qint64(m * 1920 * 1080 * 30 * 0.07));
    EXPECT_EQ(MovieWriter::bitRateFor(1.0, fullHD, 30), 17418240);

    // Frames of 5000 × 3000 come out at 4096 × 2304.
    MovieWriter writer;
    const QString path = pathOf(QStringLiteral("large.mp4"));
    MovieWriter::Settings settings;
    settings.size = QSize(5000, 3000);
    settings.framesPerSecond = 10;
    ASSERT_TRUE(writer.open(path, settings));
    // size() gives the size in the file, not the one asked for. The frame added next still has the
    // requested size, so the writer has to scale it.
    EXPECT_EQ(writer.size(), QSize(4096, 2304));
    ASSERT_TRUE(writer.addFrame(movieTestFrame(QSize(5000, 3000), 0)));
    ASSERT_TRUE(writer.finish());
    MovieReadBack read;
    ASSERT_TRUE(movieRead(path, read));
    EXPECT_EQ(read.size, QSize(4096, 2304));
}

TEST_F(MovieWriterTest, ContainersByName)
{
    struct Case
    {
        // `container` is the name of a libavformat muxer, "ipod" being the one for M4V, and
        // `readAs` is the name the demuxer reports.
        const char* container;
        const char* file;
        const char* readAs;
    };
    // libavformat reads MP4, M4V and QuickTime files with one demuxer.
    const Case cases[] = {{"mp4", "a.MP4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"ipod", "b.m4v", "mov,mp4,m4a,3gp,3g2,mj2"},
                          {"mov", "c.mov", "mov,mp4,m4a,3gp,3g2,mj2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        MovieWriter::Settings settings;
        settings.container = QString::fromLatin1(c.container);
        settings.size = QSize(32, 32);
        const QString path = pathOf(QString::fromLatin1(c.file));
        ASSERT_TRUE(write(path, settings, 2));
        MovieReadBack read;
        ASSERT_TRUE(movieRead(path, read));
        EXPECT_EQ(read.container, QString::fromLatin1(c.readAs));
        EXPECT_EQ(read.frames, 2);
    }
}

TEST_F(MovieWriterTest, BadInputsLeaveNoFile)
{
    // NaN fails every ordered comparison, so a plain test for fps <= 0 would let it through; it
    // needs a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double fps;
        QSize size;
        QString container;
        QString file;
    };
    // Each row spoils one setting and keeps the others valid, so a failure points at that setting.
    // A width of 100000 must be refused, unlike the 5000 that is scaled down in SizesAndBitRates.
    const Case cases[] = {
        {"fps 0", 0, {32, 32}, "mp4", "bad.mp4"},
        {"fps -1", -1, {32, 32}, "mp4", "bad.mp4"},
        {"fps NaN", nan, {32, 32}, "mp4", "bad.mp4"},
        {"0 × 0", 25, {0, 0}, "mp4", "bad.mp4"},
        {"100000 × 10", 25, {100000, 10}, "mp4", "bad.mp4"},
        {"no such container", 25, {32, 32}, "nonesuch", "bad.mp4"},
        {"a missing folder", 25, {32, 32}, "mp4", "missing/folder/bad.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter writer;
        MovieWriter::Settings settings;
        settings.framesPerSecond = c.fps;
        settings.size = c.size;
        settings.container = c.container;
        const QString path = pathOf(c.file);
        const Status opened = writer.open(path, settings);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(opened.error().isEmpty());
        // The writer still exists here, so the failed open itself must leave nothing behind,
        // without help from the destructor.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A 1 × 1 movie is written at the smallest even size.
    EXPECT_EQ(MovieWriter::outputSize(MovieWriter::Codec::H264, QSize(1, 1)), QSize(2, 2));
}

TEST_F(MovieWriterTest, CancellingOrAbandoningRemovesTheFile)
{
    MovieWriter::Settings settings;
    settings.size = QSize(32, 32);
    const QString cancelled = pathOf(QStringLiteral("cancelled.mp4"));
    {
        MovieWriter writer;
        ASSERT_TRUE(writer.open(cancelled, settings));
        ASSERT_TRUE(writer.addFrame(movieTestFrame(settings.size, 0)));
        writer.cancel();
        // After cancel the writer refuses frames instead of starting the file again.
        EXPECT_FALSE(writer.addFrame(movieTestFrame(settings.size, 1)));
    }
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    const QString abandoned = pathOf(QStringLiteral("abandoned.mp4"));
    {
        // Neither finish nor cancel is called, so leaving this block makes the destructor remove
        // the unfinished file.
        MovieWriter writer;
        ASSERT_TRUE(writer.open(abandoned, settings));
        ASSERT_TRUE(writer.addFrame(movieTestFrame(settings.size, 0)));
    }
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    const QString empty = pathOf(QStringLiteral("empty.mp4"));
    MovieWriter writer;
    ASSERT_TRUE(writer.open(empty, settings));
    EXPECT_FALSE(writer.finish()) << "a movie without frames";
    // Checked while the writer is alive: the failed finish has to remove the file itself.
    EXPECT_FALSE(QFileInfo::exists(empty));
    // Looks at the whole folder, so a leftover under another name, such as a temporary file, is
    // found too.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}
