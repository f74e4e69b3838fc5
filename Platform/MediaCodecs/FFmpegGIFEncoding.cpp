/*
 * Reduces pictures to 256 colours with FFmpeg's palette filters and writes them as an animated GIF
 * with giflib. open() builds the filter graph and writes the header; addFrame() copies a picture
 * into an FFmpeg frame, feeds it to the graph and writes whatever comes out; finish() ends the
 * stream, writes the rest and closes the file. The graph, the giflib handle and the counters are
 * shared through one state object, whose failed flag bars further work after an error or after
 * finish().
 */
#include "Platform/MediaCodecs/FFmpegCodecs.h"

#include "Platform/MediaCodecs/FFmpegText.h"

#include <QIODevice>

#include <gif_lib.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <vector>

namespace {

// giflib's output callback; the device arrives as the UserData given to EGifOpen. giflib compares
// the returned count with the length it asked for, so a short write or the device's -1 becomes a
// write error there.
int gifWriteToDevice(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* device = static_cast<QIODevice*>(gif->UserData);
    // An abandoned animation is closed without another byte written.
    if (!device)
        return length;
    return int(device->write(reinterpret_cast<const char*>(bytes), length));
}

struct GifFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using GifFramePtr = std::unique_ptr<AVFrame, GifFrameDeleter>;

} // namespace

// Owns the giflib handle and the filter graph, but not the device. The two filter contexts belong
// to the graph and are freed with it.
struct FFmpegGIFState
{
    using Settings = AnimatedGIFWriter::Settings;
    QIODevice* device = nullptr;
    QSize size;
    Settings settings;
    GifFileType* gif = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // Frames given to the filters, used as their time stamps; framesOut counts those written to
    // the file.
    qint64 framesIn = 0;
    int framesOut = 0;
    // Set by the first error and by a successful finish(). addFrame() and finish() refuse to work
    // once it is set.
    bool failed = false;

    ~FFmpegGIFState()
    {
        if (gif) {
            // Closing makes giflib write the end of the file. With the device taken away the
            // callback swallows those bytes, so an abandoned animation is not ended as if it were
            // complete, and a device is not touched during destruction. After finish() the handle
            // is null and this is skipped.
            gif->UserData = nullptr;
            int error = 0;
            EGifCloseFile(gif, &error);
        }
        avfilter_graph_free(&graph);
    }

    // Marks the animation as failed and builds the error in one step. Errors inside an open
    // animation go through here, as the file may hold half a frame by then.
    Status fail(const QString& message)
    {
        failed = true;
        return Status::failure(QStringLiteral("animated GIF: ") + message);
    }

    // buffer -> split -> palettegen (one palette a frame) -> paletteuse -> PAL8.
    Status makeGraph()
    {
        graph = avfilter_graph_alloc();
        if (!graph)
            return fail(QStringLiteral("no filter graph"));
        // The size and pixel format must match the frames that addFrame() fills. The time base
        // merely orders the frames; their delay in the file comes from the settings.
        const QByteArray sourceArguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                                               .arg(size.width())
                                               .arg(size.height())
                                               .arg(int(FFmpegText::kArgb32Format))
                                               .toLatin1();
        int code = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", sourceArguments.constData(),
                                                nullptr, graph);
        if (code < 0)
            return fail(QStringLiteral("frame source: ") + FFmpegText::errorText(code));
        code = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
        if (code < 0)
            return fail(QStringLiteral("frame sink: ") + FFmpegText::errorText(code));
        // writeFrame() reads one index byte per pixel and a palette, so the sink accepts PAL8
        // alone. The list ends with AV_PIX_FMT_NONE.
        const AVPixelFormat formats[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
        code = av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
        if (code < 0)
            return fail(QStringLiteral("frame sink format: ") + FFmpegText::errorText(code));

        // Each picture is needed twice: [a] to choose the palette [p], [b] to be mapped onto it.
        // stats_mode=single makes a palette for every frame and new=1 makes paletteuse take each
        // new one; both are needed for palettes per frame. A transparent animation gives up one of
        // the 256 entries for "no colour".
        const QByteArray description =
            QStringLiteral("split[a][b];[a]palettegen=max_colors=256:stats_mode=single:reserve_transparent=%1[p];"
                           "[b][p]paletteuse=new=1")
                .arg(settings.transparent ? 1 : 0)
                .toLatin1();
        // Named from the outside of the description: outputs is the open end of the frame source,
        // which feeds the unlabelled input of split, and inputs is the sink that takes the result
        // of paletteuse.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            return fail(QStringLiteral("no filter links"));
        }
        // The name is duplicated because avfilter_inout_free() frees it along with the link.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        code = avfilter_graph_parse_ptr(graph, description.constData(), &inputs, &outputs, nullptr);
        // The parser leaves in both pointers the links it did not use, so they are freed on
        // success and failure alike.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (code < 0)
            return fail(QStringLiteral("palette filters: ") + FFmpegText::errorText(code));
        // Checks the links and settles the formats between the filters; frames can be sent only
        // after this.
        code = avfilter_graph_config(graph, nullptr);
        if (code < 0)
            return fail(QStringLiteral("palette filters: ") + FFmpegText::errorText(code));
        return success();
    }

    Status writeHeader()
    {
        int error = 0;
        gif = EGifOpen(device, gifWriteToDevice, &error);
        if (!gif)
            return fail(QString::fromUtf8(GifErrorString(error)));
        // Selects GIF89a, the version that has the extension blocks used for looping, delay and
        // transparency.
        EGifSetGifVersion(gif, true);
        // No global colour table is given, so each image has to bring its own; writeFrame() does.
        if (EGifPutScreenDesc(gif, size.width(), size.height(), 8, 0, nullptr) == GIF_ERROR)
            return fail(QString::fromUtf8(GifErrorString(gif->Error)));
        if (settings.loops) {
            // The looping block: repeat for ever.
            static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            static const GifByteType loopForEver[] = {1, 0, 0};
            // The parts must go out in this order and before the first image. The chain stops at
            // the first one that fails.
            if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
                || EGifPutExtensionBlock(gif, sizeof application, application) == GIF_ERROR
                || EGifPutExtensionBlock(gif, sizeof loopForEver, loopForEver) == GIF_ERROR
                || EGifPutExtensionTrailer(gif) == GIF_ERROR)
                return fail(QString::fromUtf8(GifErrorString(gif->Error)));
        }
        return success();
    }

    // One quantised frame: its palette, its control block, its rows.
    Status writeFrame(const AVFrame& frame)
    {
        // The loops below read rows of the animation's width and a palette from data[1], which
        // holds just for a frame of this format and size.
        if (frame.format != AV_PIX_FMT_PAL8 || frame.width != size.width() || frame.height != size.height())
            return fail(QStringLiteral("the palette filters gave an unexpected frame"));
        const auto* palette = reinterpret_cast<const uint32_t*>(frame.data[1]);
        std::vector<GifColorType> colours(256);
        int transparentIndex = NO_TRANSPARENT_COLOR;
        for (int i = 0; i < 256; ++i) {
            // The entry is a 32-bit number with alpha on top: 0xFF336699 gives red 0x33, green
            // 0x66 and blue 0x99.
            const uint32_t argb = palette[i];
            colours[size_t(i)] = GifColorType{GifByteType((argb >> 16) & 0xFF), GifByteType((argb >> 8) & 0xFF),
                                              GifByteType(argb & 0xFF)};
            // Takes the first fully transparent entry. An opaque animation never sets the index,
            // so its alpha has no effect.
            if (settings.transparent && transparentIndex == NO_TRANSPARENT_COLOR && (argb >> 24) == 0)
                transparentIndex = i;
        }
        ColorMapObject* map = GifMakeMapObject(256, colours.data());
        if (!map)
            return fail(QStringLiteral("no colour table"));

        GraphicsControlBlock control{};
        // Clearing keeps the previous frame from showing through transparent pixels. Opaque frames
        // cover the whole canvas, so they can be left in place.
        control.DisposalMode = settings.transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = settings.delayCentiseconds;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        // The control block applies to the image that follows it, so it has to be written first.
        bool written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR
                       && EGifPutImageDesc(gif, 0, 0, size.width(), size.height(), false, map) != GIF_ERROR;
        // giflib made its own copy of the colours for the image, so the map is freed here whether
        // or not the writing went well.
        GifFreeMapObject(map);
        // Rows are found by linesize, not by width, since FFmpeg may pad them. The loop ends at
        // the first row that fails.
        for (int y = 0; written && y < size.height(); ++y)
            written = EGifPutLine(gif, frame.data[0] + qint64(y) * frame.linesize[0], size.width()) != GIF_ERROR;
        if (!written)
            return fail(QString::fromUtf8(GifErrorString(gif->Error)));
        ++framesOut;
        return success();
    }

    // Every frame the filters have ready.
    Status drain()
    {
        for (;;) {
            GifFramePtr out(av_frame_alloc());
            if (!out)
                return fail(QStringLiteral("out of memory"));
            const int code = av_buffersink_get_frame(sink, out.get());
            // Neither is an error: EAGAIN means the filters want another picture first,
            // AVERROR_EOF that the stream ended by finish() has run dry.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return success();
            if (code < 0)
                return fail(QStringLiteral("palette filters: ") + FFmpegText::errorText(code));
            if (Status written = writeFrame(*out); !written)
                return written;
        }
    }
};

namespace {

// One animation, written for AnimatedGIFWriter.
class FFmpegGIFEncoding final : public MediaCodecs::GIFEncoding
{
public:
    Status open(QIODevice* device, QSize size, const AnimatedGIFWriter::Settings& settings) override;
    Status addFrame(const QImage& frame) override;
    Status finish() override;
    int framesWritten() const override;

private:
    static constexpr int kMaxSide = AnimatedGIFWriter::kMaxSide;
    std::unique_ptr<FFmpegGIFState> m_state;
};

} // namespace

std::unique_ptr<MediaCodecs::GIFEncoding> FFmpegCodecs::newGIFEncoding()
{
    return std::make_unique<FFmpegGIFEncoding>();
}

Status FFmpegGIFEncoding::open(QIODevice* device, QSize size, const AnimatedGIFWriter::Settings& settings)
{
    if (m_state)
        return Status::failure(QStringLiteral("animated GIF: already open"));
    if (!device || !device->isWritable())
        return Status::failure(QStringLiteral("animated GIF: the destination cannot be written"));
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide || size.height() > kMaxSide)
        return Status::failure(QStringLiteral("animated GIF: a size of %1 × %2 pixels is outside 1 to %3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(kMaxSide));
    // The filters' notes on every palette stay out of the log.
    static const bool quiet = [] {
        // The level is shared by the whole process and is only ever lowered here: a program that
        // already logs less keeps its setting.
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    // The delay is stored in 16 bits in the control block, hence the upper end.
    if (settings.delayCentiseconds < 0 || settings.delayCentiseconds > 65535)
        return Status::failure(QStringLiteral("animated GIF: a delay of %1 is outside 0 to 65535").arg(settings.delayCentiseconds));
    auto state = std::make_unique<FFmpegGIFState>();
    state->device = device;
    state->size = size;
    state->settings = settings;
    // The graph comes before the header, so if the filters cannot be set up, nothing has reached
    // the device.
    if (Status made = state->makeGraph(); !made)
        return made;
    if (Status header = state->writeHeader(); !header)
        return header;
    m_state = std::move(state);
    return success();
}

Status FFmpegGIFEncoding::addFrame(const QImage& frame)
{
    if (!m_state || m_state->failed)
        return Status::failure(QStringLiteral("animated GIF: not open"));
    FFmpegGIFState& state = *m_state;
    // The graph was configured for one size. A wrong frame fails the animation for good, so
    // finish() is refused afterwards too.
    if (frame.size() != state.size)
        return state.fail(QStringLiteral("a frame of %1 × %2 pixels in an animation of %3 × %4")
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(state.size.width())
                              .arg(state.size.height()));
    const QImage pixels = frame.convertToFormat(QImage::Format_ARGB32);
    GifFramePtr in(av_frame_alloc());
    if (!in)
        return state.fail(QStringLiteral("out of memory"));
    // Format and size have to be set before av_frame_get_buffer(), which allocates by them.
    in->format = FFmpegText::kArgb32Format;
    in->width = state.size.width();
    in->height = state.size.height();
    in->pts = state.framesIn++;
    int code = av_frame_get_buffer(in.get(), 0);
    if (code < 0)
        return state.fail(QStringLiteral("frame buffer: ") + FFmpegText::errorText(code));
    // Copied row by row because the two sides may pad their rows differently; a row holds 4 bytes
    // per pixel.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(in->data[0] + qint64(y) * in->linesize[0], pixels.constScanLine(y), size_t(pixels.width()) * 4);
    // Without a flag to keep the reference, the source takes over the frame's buffer, and the
    // pointer frees just the empty frame left behind.
    code = av_buffersrc_add_frame_flags(state.source, in.get(), 0);
    if (code < 0)
        return state.fail(QStringLiteral("palette filters: ") + FFmpegText::errorText(code));
    return state.drain();
}

Status FFmpegGIFEncoding::finish()
{
    if (!m_state || m_state->failed)
        return Status::failure(QStringLiteral("animated GIF: not open"));
    FFmpegGIFState& state = *m_state;
    // A null frame tells the graph that no more pictures come, so that it releases what it still
    // holds. The drain below must follow it and precede the closing of the file.
    const int code = av_buffersrc_add_frame_flags(state.source, nullptr, 0);
    if (code < 0)
        return state.fail(QStringLiteral("palette filters: ") + FFmpegText::errorText(code));
    if (Status drained = state.drain(); !drained)
        return drained;
    if (state.framesOut == 0)
        return state.fail(QStringLiteral("an animation without frames"));
    int error = 0;
    const int closed = EGifCloseFile(state.gif, &error);
    // Cleared before the result is looked at, so that the destructor does not close the handle a
    // second time.
    state.gif = nullptr;
    if (closed == GIF_ERROR)
        return state.fail(QString::fromUtf8(GifErrorString(error)));
    state.failed = true; // finished: no more frames
    return success();
}

int FFmpegGIFEncoding::framesWritten() const
{
    // Counts frames written, which can lag behind those added while the filters hold some back. It
    // stays readable after finish() or an error.
    return m_state ? m_state->framesOut : 0;
}
