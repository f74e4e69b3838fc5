/*
 * Encodes a sequence of pictures into one movie file with FFmpeg. open() checks the settings and
 * sets up encoder, container and file; addFrame() scales a picture into the encoder's pixel
 * format, sends it and writes the packets that come out; finish() flushes the encoder, writes the
 * trailer and closes the file. They share one FFmpegMovieState, whose fail() ends the movie and
 * deletes its file, after which addFrame() and finish() refuse. Destroying an unfinished movie
 * cancels it.
 */
#include "Platform/MediaCodecs/FFmpegCodecs.h"

#include "Platform/MediaCodecs/FFmpegText.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Encoders are looked up by name and not by codec id, because open() sets private options such as
// x265-params that belong to one particular encoder.
const char* movieEncoderName(MovieWriter::Codec codec)
{
    switch (codec) {
    case MovieWriter::Codec::H264:
        return "libx264";
    case MovieWriter::Codec::HEVC:
        return "libx265";
    case MovieWriter::Codec::ProRes4444:
        return "prores_ks";
    case MovieWriter::Codec::MotionJPEG:
        return "mjpeg";
    }
    return "";
}

// The ProRes format has an alpha plane, so transparency reaches the movie; the 4:2:0 formats have
// no place for it. The Motion JPEG format is full range, which color_range in open() and the
// scaler in addFrame() have to match.
AVPixelFormat movieEncodedFormat(MovieWriter::Codec codec)
{
    switch (codec) {
    case MovieWriter::Codec::ProRes4444:
        return AV_PIX_FMT_YUVA444P10LE;
    case MovieWriter::Codec::MotionJPEG:
        return AV_PIX_FMT_YUVJ420P;
    default:
        return AV_PIX_FMT_YUV420P;
    }
}

// The layout swscale reads a picture's pixels in as they stand, or
// AV_PIX_FMT_NONE when the picture is converted to ARGB32 first.
AVPixelFormat movieSourceFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32: // its alpha byte is always 0xff
        return FFmpegText::kArgb32Format;
    case QImage::Format_RGB888:
        return AV_PIX_FMT_RGB24;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888: // its alpha byte is always 0xff
        return AV_PIX_FMT_RGBA;
    // Premultiplied ARGB32 lands here too: the scaler would take its colours for straight ones.
    default:
        return AV_PIX_FMT_NONE;
    }
}

// The picture's own pixels lent to a frame: swscale references the frame's
// buffer instead of copying it, and the picture outlives the scaling.
void movieLentPixelsRelease(void*, uint8_t*) {}

} // namespace

// Owns what one movie needs in FFmpeg, so open() can return early from any step and leave the
// freeing to the destructor. The stream is the exception: it belongs to format and is freed with
// it.
struct FFmpegMovieState
{
    QString path;
    MovieWriter::Settings settings;
    QSize output;
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* source = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // The size and layout the scaler was built for; addFrame() builds a new one when a picture
    // differs in either.
    QSize scalerSource;
    AVPixelFormat scalerSourceFormat = AV_PIX_FMT_NONE;
    // In units of the encoder's time base, 1000 for each frame: 0, 1000, 2000.
    qint64 nextPts = 0;
    int frames = 0;
    bool headerWritten = false;
    // Set by finish() and fail() alike; from then on the FFmpeg objects are gone and must not be
    // used.
    bool done = false;

    ~FFmpegMovieState() { release(); }

    // Can run twice, since finish() and fail() call it before the destructor does: the pointers
    // freed here are null afterwards.
    void release()
    {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&source);
        avcodec_free_context(&encoder);
        if (format) {
            // avformat_free_context does not close the file, so that comes first.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // Stops writing and removes what was written.
    Status fail(const QString& message)
    {
        done = true;
        release();
        QFile::remove(path);
        return Status::failure(QStringLiteral("movie: ") + message);
    }

    // Writes the packets the encoder has ready. One picture may yield none or several, because
    // encoders look ahead and reorder. EAGAIN means the encoder wants more pictures; EOF comes
    // once finish() has sent the end. On an error fail() has already run, so callers just pass the
    // status on.
    Status drain()
    {
        for (;;) {
            int code = avcodec_receive_packet(encoder, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return success();
            if (code < 0)
                return fail(QStringLiteral("encoding: ") + FFmpegText::errorText(code));
            packet->duration = 1000;
            // The muxer may have picked another time base for the stream while writing the header.
            // At 8 frames per second the encoder counts in 1/8000 s; with a stream in 1/16000 s
            // the duration of 1000 becomes 2000.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the next round can
            // receive into it without an unref.
            code = av_interleaved_write_frame(format, packet);
            if (code < 0)
                return fail(QStringLiteral("writing: ") + FFmpegText::errorText(code));
        }
    }
};

namespace {

// One movie, written for MovieWriter: the writer's work behind MovieWriter.
class FFmpegMovieEncoding final : public MediaCodecs::MovieEncoding
{
public:
    ~FFmpegMovieEncoding() override
    {
        // A movie never finished is not left behind half written.
        if (m_state && !m_state->done)
            cancel();
    }
    Status open(const QString& path, const MovieWriter::Settings& settings) override;
    Status addFrame(const QImage& picture) override;
    Status finish() override;
    void cancel() override;
    int framesWritten() const override;
    QSize size() const override;

private:
    using Codec = MovieWriter::Codec;
    static constexpr int kMaxSide = MovieWriter::kMaxSide;
    // Null until open() succeeds, then kept after the end, so framesWritten() and size() still
    // answer and a second open() is refused.
    std::unique_ptr<FFmpegMovieState> m_state;
};

} // namespace

bool FFmpegCodecs::hasMovieEncoder(MovieWriter::Codec codec)
{
    return avcodec_find_encoder_by_name(movieEncoderName(codec)) != nullptr;
}

std::unique_ptr<MediaCodecs::MovieEncoding> FFmpegCodecs::newMovieEncoding()
{
    return std::make_unique<FFmpegMovieEncoding>();
}

// Builds everything in a local state and moves it into m_state last, so after a failure open() can
// be tried again. The order matters: encoder options go before avcodec_open2, stream parameters
// after it, and the file is created late so that a refused setting does not touch one already at
// the path.
Status FFmpegMovieEncoding::open(const QString& path, const MovieWriter::Settings& settings)
{
    if (m_state)
        return Status::failure(QStringLiteral("movie: already open"));
    // The encoders' notes on every frame stay out of the log.
    static const bool quiet = [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    const double fps = settings.framesPerSecond;
    // The isfinite test is what stops NaN, for which both comparisons are false.
    if (!std::isfinite(fps) || fps <= 0 || fps > 1000)
        return Status::failure(QStringLiteral("movie: a frame rate of %1 is not between 0 and 1000").arg(fps));
    const QSize size = settings.size;
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide || size.height() > kMaxSide)
        return Status::failure(QStringLiteral("movie: a size of %1 × %2 pixels is outside 1 to %3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(kMaxSide));
    const AVCodec* codec = avcodec_find_encoder_by_name(movieEncoderName(settings.codec));
    if (!codec)
        return Status::failure(QStringLiteral("movie: this system has no encoder \"%1\"")
                                   .arg(QString::fromLatin1(movieEncoderName(settings.codec))));
    if (!av_guess_format(settings.container.toLatin1().constData(), nullptr, nullptr))
        return Status::failure(QStringLiteral("movie: no container \"%1\"").arg(settings.container));
    if (path.isEmpty())
        return Status::failure(QStringLiteral("movie: no file"));

    auto state = std::make_unique<FFmpegMovieState>();
    state->path = path;
    state->settings = settings;
    state->output = MovieWriter::outputSize(settings.codec, size);
    const QByteArray file = QFile::encodeName(path);
    // The container's name decides the format here, not the file's extension.
    int code = avformat_alloc_output_context2(&state->format, nullptr, settings.container.toLatin1().constData(),
                                              file.constData());
    if (code < 0 || !state->format)
        return Status::failure(QStringLiteral("movie: ") + FFmpegText::errorText(code));
    state->stream = avformat_new_stream(state->format, nullptr);
    state->encoder = avcodec_alloc_context3(codec);
    state->frame = av_frame_alloc();
    state->source = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->stream || !state->encoder || !state->frame || !state->source || !state->packet)
        return Status::failure(QStringLiteral("movie: out of memory"));

    // Frame i at i × 1000 in a time scale of the frame rate × 1000.
    const int timeScale = std::max(1, int(fps * 1000));
    AVCodecContext& encoder = *state->encoder;
    encoder.width = state->output.width();
    encoder.height = state->output.height();
    // At 12.5 frames per second timeScale is 12500, so frame 3 is at 3000 / 12500 = 0.24 s.
    encoder.time_base = AVRational{1, timeScale};
    encoder.framerate = AVRational{timeScale, 1000};
    encoder.pix_fmt = movieEncodedFormat(settings.codec);
    encoder.colorspace = AVCOL_SPC_BT709;
    encoder.color_primaries = AVCOL_PRI_BT709;
    encoder.color_trc = AVCOL_TRC_BT709;
    encoder.color_range = settings.codec == Codec::MotionJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (settings.bitRate > 0 && settings.codec != Codec::MotionJPEG)
        encoder.bit_rate = settings.bitRate;
    if (settings.codec == Codec::MotionJPEG) {
        // Quality 1 is the finest quantiser (2), quality 0 the coarsest (31).
        const double q = 2 + (1 - std::clamp(settings.jpegQuality, 0.0, 1.0)) * 29;
        encoder.flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is in lambda units, 118 to one step of q: a quality of 0.5 gives q = 16.5
        // and a value of 1947.
        encoder.global_quality = int(q * FF_QP2LAMBDA);
    }
    if (settings.codec == Codec::ProRes4444)
        av_opt_set(encoder.priv_data, "profile", "4444", 0);
    if (settings.codec == Codec::H264)
        av_opt_set(encoder.priv_data, "preset", "medium", 0);
    // The encoders' own threads, as many as the machine has: a context's
    // default is one.
    if (settings.codec == Codec::H264 || settings.codec == Codec::HEVC)
        encoder.thread_count = 0;
    if (settings.codec == Codec::HEVC) {
        av_opt_set(encoder.priv_data, "x265-params", "log-level=error", 0);
        // Apple's players expect HEVC in MP4 under the tag hvc1, where the muxer would otherwise
        // write hev1.
        encoder.codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    // Such containers, MP4 among them, keep the parameter sets once in their header. The encoder
    // has to know this before it is opened.
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    code = avcodec_open2(state->encoder, codec, nullptr);
    if (code < 0)
        return Status::failure(QStringLiteral("movie: the encoder does not start: ") + FFmpegText::errorText(code));
    code = avcodec_parameters_from_context(state->stream->codecpar, state->encoder);
    if (code < 0)
        return Status::failure(QStringLiteral("movie: ") + FFmpegText::errorText(code));
    if (settings.codec == Codec::HEVC)
        state->stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    // Only a wish: avformat_write_header may replace it, which is why drain() rescales.
    state->stream->time_base = encoder.time_base;

    state->frame->format = encoder.pix_fmt;
    state->frame->width = encoder.width;
    state->frame->height = encoder.height;
    state->frame->colorspace = encoder.colorspace;
    state->frame->color_range = encoder.color_range;
    code = av_frame_get_buffer(state->frame, 0);
    if (code < 0)
        return Status::failure(QStringLiteral("movie: ") + FFmpegText::errorText(code));

    // Creates the file or empties an existing one. Once it is open, a failure has to go through
    // fail(), which removes it.
    code = avio_open(&state->format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (code < 0)
        return Status::failure(QStringLiteral("movie: %1 cannot be created: %2").arg(path, FFmpegText::errorText(code)));
    AVDictionary* options = nullptr;
    // The index at the start, for playing while the file still arrives.
    av_dict_set(&options, "movflags", "+faststart", 0);
    // Options the container does not know stay in the dictionary and are no error, so movflags can
    // be passed whatever the container is.
    code = avformat_write_header(state->format, &options);
    av_dict_free(&options);
    if (code < 0)
        return state->fail(FFmpegText::errorText(code));
    state->headerWritten = true;
    m_state = std::move(state);
    return success();
}

// Once the movie is open, any failure here ends it and removes its file, an unusable picture
// included.
Status FFmpegMovieEncoding::addFrame(const QImage& picture)
{
    if (!m_state || m_state->done)
        return Status::failure(QStringLiteral("movie: not open"));
    FFmpegMovieState& state = *m_state;
    if (picture.isNull() || picture.width() > kMaxSide || picture.height() > kMaxSide)
        return state.fail(QStringLiteral("a frame of %1 × %2 pixels").arg(picture.width()).arg(picture.height()));
    // Pictures swscale can read are scaled as they stand, without a copy.
    AVPixelFormat sourceFormat = movieSourceFormat(picture.format());
    // Shares the picture's pixels or holds the converted ones. It must live until the source frame
    // is unreferenced below.
    const QImage pixels = sourceFormat == AV_PIX_FMT_NONE ? picture.convertToFormat(QImage::Format_ARGB32) : picture;
    if (sourceFormat == AV_PIX_FMT_NONE)
        sourceFormat = FFmpegText::kArgb32Format;
    // Pictures may change size from one to the next; each is stretched to the output size. The
    // scaler is kept as long as size and layout stay the same.
    if (!state.scaler || state.scalerSource != pixels.size() || state.scalerSourceFormat != sourceFormat) {
        sws_freeContext(state.scaler);
        state.scaler = sws_alloc_context();
        if (!state.scaler)
            return state.fail(QStringLiteral("no scaler for the frames"));
        av_opt_set_int(state.scaler, "srcw", pixels.width(), 0);
        av_opt_set_int(state.scaler, "srch", pixels.height(), 0);
        av_opt_set_int(state.scaler, "src_format", sourceFormat, 0);
        av_opt_set_int(state.scaler, "dstw", state.output.width(), 0);
        av_opt_set_int(state.scaler, "dsth", state.output.height(), 0);
        av_opt_set_int(state.scaler, "dst_format", state.frame->format, 0);
        av_opt_set_int(state.scaler, "sws_flags", SWS_BICUBIC, 0);
        // Bands of rows on as many threads as the process may use.
        av_opt_set_int(state.scaler, "threads", 0, 0);
        if (sws_init_context(state.scaler, nullptr, nullptr) < 0) {
            sws_freeContext(state.scaler);
            state.scaler = nullptr;
            return state.fail(QStringLiteral("no scaler for the frames"));
        }
        state.scalerSource = pixels.size();
        state.scalerSourceFormat = sourceFormat;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        const int fullRange = state.settings.codec == Codec::MotionJPEG ? 1 : 0;
        // The RGB side is full range; the movie is full range for Motion JPEG and limited
        // otherwise, as color_range says. Swscale defaults to BT.601, which would not match the
        // BT.709 tags set in open(). 1 << 16 is 1.0 in fixed point and leaves contrast and
        // saturation alone.
        sws_setColorspaceDetails(state.scaler, bt709, 1, bt709, fullRange, 0, 1 << 16, 1 << 16);
    }
    // The encoder may still hold the buffer of an earlier picture. The frame then gets a new one,
    // so scaling does not overwrite a picture waiting to be encoded.
    int code = av_frame_make_writable(state.frame);
    if (code < 0)
        return state.fail(FFmpegText::errorText(code));
    AVFrame& source = *state.source;
    source.format = sourceFormat;
    source.width = pixels.width();
    source.height = pixels.height();
    source.data[0] = const_cast<uint8_t*>(pixels.constBits());
    source.linesize[0] = int(pixels.bytesPerLine());
    source.buf[0] = av_buffer_create(source.data[0], size_t(pixels.sizeInBytes()), movieLentPixelsRelease, nullptr,
                                     AV_BUFFER_FLAG_READONLY);
    if (!source.buf[0])
        return state.fail(QStringLiteral("out of memory"));
    code = sws_scale_frame(state.scaler, state.frame, &source);
    // Drops the lent buffer before pixels goes out of scope, and resets the frame for the next
    // picture.
    av_frame_unref(&source);
    if (code < 0)
        return state.fail(QStringLiteral("scaling: ") + FFmpegText::errorText(code));
    state.frame->pts = state.nextPts;
    state.nextPts += 1000;
    code = avcodec_send_frame(state.encoder, state.frame);
    if (code < 0)
        return state.fail(QStringLiteral("encoding: ") + FFmpegText::errorText(code));
    ++state.frames;
    return state.drain();
}

Status FFmpegMovieEncoding::finish()
{
    if (!m_state || m_state->done)
        return Status::failure(QStringLiteral("movie: not open"));
    FFmpegMovieState& state = *m_state;
    if (state.frames == 0)
        return state.fail(QStringLiteral("a movie without frames"));
    // A null frame tells the encoder that no more come, so drain() gets the pictures held back and
    // runs to EOF.
    int code = avcodec_send_frame(state.encoder, nullptr);
    if (code < 0)
        return state.fail(QStringLiteral("encoding: ") + FFmpegText::errorText(code));
    if (Status drained = state.drain(); !drained)
        return drained;
    // Must follow the last packet, since the index written here covers them all.
    code = av_write_trailer(state.format);
    if (code < 0)
        return state.fail(FFmpegText::errorText(code));
    // Closed here and not left to release(), because the last buffered bytes are written now and a
    // full disk may show only in this result. The pointer becomes null, so release() does not
    // close it again.
    code = avio_closep(&state.format->pb);
    if (code < 0)
        return state.fail(FFmpegText::errorText(code));
    state.done = true;
    state.release();
    return success();
}

// Does nothing before open() or after the end, so a finished movie keeps its file.
void FFmpegMovieEncoding::cancel()
{
    if (m_state && !m_state->done)
        m_state->fail(QStringLiteral("cancelled"));
}

// Counts pictures the encoder accepted; until finish() some may not be in the file yet.
int FFmpegMovieEncoding::framesWritten() const
{
    return m_state ? m_state->frames : 0;
}

QSize FFmpegMovieEncoding::size() const
{
    return m_state ? m_state->output : QSize();
}
