#include "Platform/Media/AnimationFrames.h"

#include "Platform/Media/FFmpegText.h"

#include <QFile>
#include <QPainter>

#include <gif_lib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

QString animationGifErrorText(int code)
{
    const char* text = GifErrorString(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(code);
}

} // namespace

Result<AnimationFrames> AnimationFrames::readGIF(const QString& path)
{
    int error = 0;
    const QByteArray name = QFile::encodeName(path);
    GifFileType* gif = DGifOpenFileName(name.constData(), &error);
    if (!gif)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot open the GIF: %1").arg(animationGifErrorText(error)));
    const std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* file) {
        int ignored = 0;
        DGifCloseFile(file, &ignored);
    });
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return Result<AnimationFrames>::failure(QStringLiteral("The GIF's size %1 × %2 is not accepted").arg(width).arg(height));
    if (DGifSlurp(gif) != GIF_OK)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot read the GIF: %1").arg(animationGifErrorText(gif->Error)));
    if (gif->ImageCount <= 0 || gif->ImageCount > kMaxFrames
        || qint64(gif->ImageCount) * width * height * 4 > kMaxBytes)
        return Result<AnimationFrames>::failure(QStringLiteral("The GIF holds %1 frames, beyond the limits").arg(gif->ImageCount));

    AnimationFrames result;
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    for (int index = 0; index < gif->ImageCount; ++index) {
        const SavedImage& saved = gif->SavedImages[index];
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, index, &control);
        const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
        if (!map)
            return Result<AnimationFrames>::failure(QStringLiteral("A GIF frame has no colour table"));
        const QImage before = canvas;
        const GifImageDesc& desc = saved.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            const int row = desc.Top + y;
            if (row < 0 || row >= height)
                continue;
            auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(row));
            for (int x = 0; x < desc.Width; ++x) {
                const int column = desc.Left + x;
                if (column < 0 || column >= width)
                    continue;
                const int entry = saved.RasterBits[y * desc.Width + x];
                if (entry == control.TransparentColor || entry >= map->ColorCount)
                    continue;
                const GifColorType& colour = map->Colors[entry];
                line[column] = qRgb(colour.Red, colour.Green, colour.Blue);
            }
        }
        const int delay = control.DelayTime <= 1 ? 100 : control.DelayTime * 10;
        result.frames << Frame{canvas.copy(), delay};
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(desc.Left, desc.Top, desc.Width, desc.Height), Qt::transparent);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    return result;
}

Result<AnimationFrames> AnimationFrames::readMovie(const QString& path)
{
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_open_input(&format, name.constData(), nullptr, nullptr);
    if (code < 0)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot open the movie: %1").arg(FFmpegText::errorText(code)));
    const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> formatCloser(&format, avformat_close_input);
    if ((code = avformat_find_stream_info(format, nullptr)) < 0)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot read the movie: %1").arg(FFmpegText::errorText(code)));
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return Result<AnimationFrames>::failure(QStringLiteral("The movie has no video it can show"));
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide || parameters->height > kMaxSide)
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
    const auto receive = [&]() {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (frame->width != parameters->width || frame->height != parameters->height) {
                failure = QStringLiteral("The movie changes its size");
                return;
            }
            bytes += qint64(frame->width) * frame->height * 4;
            if (result.frames.size() >= kMaxFrames || bytes > kMaxBytes) {
                failure = QStringLiteral("The movie is beyond the limits");
                return;
            }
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
            result.frames << Frame{image, duration};
            av_frame_unref(frame);
        }
    };
    while (failure.isEmpty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    if (failure.isEmpty()) {
        avcodec_send_packet(context, nullptr);
        receive();
    }
    if (!failure.isEmpty())
        return Result<AnimationFrames>::failure(failure);
    if (result.frames.isEmpty())
        return Result<AnimationFrames>::failure(QStringLiteral("The movie holds no frame"));
    return result;
}
