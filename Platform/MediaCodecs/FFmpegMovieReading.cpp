/*
 * Decodes a movie's best video stream into a list of ARGB32 images held in memory. Packets are
 * read one by one and sent to the decoder, and receive() converts the frames that come out. Each
 * frame gets the same duration, taken from the stream's average rate and not from timestamps. A
 * change of size or passing the limits on frames and bytes fails the whole reading, without a
 * partial result.
 */
#include "Platform/MediaCodecs/FFmpegCodecs.h"

#include "Platform/MediaCodecs/FFmpegText.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

Result<AnimationFrames> FFmpegCodecs::readMovie(const QString& path)
{
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_open_input(&format, name.constData(), nullptr, nullptr);
    if (code < 0)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot open the movie: %1").arg(FFmpegText::errorText(code)));
    // Holds the address of the pointer, as FFmpeg's closing function wants it. The guards below
    // work alike and run in reverse order, so the decoder is freed before the file is closed. A
    // failed open needs no guard, as FFmpeg frees the context itself.
    const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> formatCloser(&format, avformat_close_input);
    if ((code = avformat_find_stream_info(format, nullptr)) < 0)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot read the movie: %1").arg(FFmpegText::errorText(code)));
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return Result<AnimationFrames>::failure(QStringLiteral("The movie has no video it can show"));
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    // Checks the size the file declares before a decoder is started; receive() holds the frames to
    // this same size.
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > AnimationFrames::kMaxSide || parameters->height > AnimationFrames::kMaxSide)
        return Result<AnimationFrames>::failure(QStringLiteral("The movie's size %1 × %2 is not accepted")
                                                    .arg(parameters->width)
                                                    .arg(parameters->height));
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    const std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> contextCloser(&context, avcodec_free_context);
    if (!context || avcodec_parameters_to_context(context, parameters) < 0 || avcodec_open2(context, decoder, nullptr) < 0)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot start the movie's decoder"));

    AVRational rate = format->streams[stream]->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{30, 1};
    // Milliseconds, rounded down: 25/1 gives 40 and 30000/1001 gives 33. The lower bound keeps
    // rates above 1000 from giving 0.
    const int duration = std::clamp(int(1000.0 * rate.den / rate.num), 1, 10000);

    AnimationFrames result;
    qint64 bytes = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetCloser(&packet, av_packet_free);
    const std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameCloser(&frame, av_frame_free);
    SwsContext* scaler = nullptr;
    const std::unique_ptr<SwsContext*, void (*)(SwsContext**)> scalerCloser(&scaler, [](SwsContext** s) {
        sws_freeContext(*s);
    });
    QString failure;
    // Takes frames until the decoder has none ready, as one packet may yield none or several.
    // Trouble is left in failure, which also stops the reading loop.
    const auto receive = [&]() {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (frame->width != parameters->width || frame->height != parameters->height) {
                failure = QStringLiteral("The movie changes its size");
                return;
            }
            // Counted before the image is allocated: a 1920 × 1080 frame adds 8,294,400 bytes. The
            // cast keeps the product from overflowing int.
            bytes += qint64(frame->width) * frame->height * 4;
            if (result.frames.size() >= AnimationFrames::kMaxFrames || bytes > AnimationFrames::kMaxBytes) {
                failure = QStringLiteral("The movie is beyond the limits");
                return;
            }
            // Reuses the scaler while the pixel format stays the same and replaces it when that
            // changes midway.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                          frame->height, FFmpegText::kArgb32Format, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler) {
                failure = QStringLiteral("The movie's pixels cannot be converted");
                return;
            }
            QImage image(frame->width, frame->height, QImage::Format_ARGB32);
            uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
            int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            result.frames << AnimationFrames::Frame{image, duration};
            av_frame_unref(frame);
        }
    };
    // End of file and a read error both end the loop, and the frames decoded so far are kept.
    // Packets the decoder refuses are passed over.
    while (failure.isEmpty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    if (failure.isEmpty()) {
        // Decoders hold frames back to reorder them; without this null packet the last ones would
        // be lost.
        avcodec_send_packet(context, nullptr);
        receive();
    }
    if (!failure.isEmpty())
        return Result<AnimationFrames>::failure(failure);
    if (result.frames.isEmpty())
        return Result<AnimationFrames>::failure(QStringLiteral("The movie holds no frame"));
    return result;
}
