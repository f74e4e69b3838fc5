#pragma once

#include <QString>
#include <QtGlobal>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
}

// What the writers share of FFmpeg: QImage::Format_ARGB32 as FFmpeg names its
// bytes in memory on the machines we build for, and an error code as text.
namespace FFmpegText {

constexpr AVPixelFormat kArgb32Format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;

inline QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace FFmpegText
