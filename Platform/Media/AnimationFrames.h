#pragma once

#include "Platform/Foundation/Result.h"

#include <QImage>
#include <QList>
#include <QString>

// The frames of an animated preview, decoded whole: an animated GIF through
// giflib, a movie through FFmpeg (libavformat, libavcodec, libswscale).
// Outside files: the sizes are checked before any picture is made, and a
// file beyond the limits is refused, never cut short.
struct AnimationFrames
{
    struct Frame
    {
        QImage image;
        // How long the frame shows, in milliseconds.
        int durationMilliseconds = 100;
    };
    QList<Frame> frames;

    static constexpr int kMaxSide = 4096;
    static constexpr int kMaxFrames = 2000;
    // The pixels of all frames together, 4 bytes each.
    static constexpr qint64 kMaxBytes = 512LL * 1024 * 1024;

    // Each frame composed as the GIF's disposal modes say; a delay of 0 or
    // 1 hundredths shows for 100 ms, as the desktop's viewers do.
    static Result<AnimationFrames> readGIF(const QString& path);
    // Every video frame of the file's first video stream, as ARGB32.
    static Result<AnimationFrames> readMovie(const QString& path);
};
