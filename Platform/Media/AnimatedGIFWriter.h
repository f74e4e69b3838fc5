#pragma once

#include "Platform/Foundation/Result.h"

#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;

// An animated GIF written frame by frame, so that a long animation holds no
// more than a frame or two in memory. Each frame is reduced to at most 256
// colours with a palette of its own, chosen for that frame by FFmpeg's
// palette filters (palettegen, paletteuse); giflib writes the file.
//
// Frames are drawn over the whole canvas. A transparent animation keeps a
// palette entry for "no colour" (pixels less than half opaque) and clears
// each frame before the next one is drawn; an opaque one ignores alpha.
// Without looping no looping block is written, so viewers play the
// animation once.
class AnimatedGIFWriter
{
public:
    struct Settings
    {
        // Per frame, in hundredths of a second (0 to 65535).
        int delayCentiseconds = 4;
        bool loops = true;
        bool transparent = false;
    };

    // The largest side accepted, in pixels.
    static constexpr int kMaxSide = 8192;

    AnimatedGIFWriter();
    ~AnimatedGIFWriter();
    AnimatedGIFWriter(const AnimatedGIFWriter&) = delete;
    AnimatedGIFWriter& operator=(const AnimatedGIFWriter&) = delete;

    // Starts an animation of `size` on an open, writable device (which must
    // outlive the writer). An error, with nothing written, for a size
    // outside 1 to kMaxSide, a delay outside its range or a device that is
    // not writable.
    Status open(QIODevice* device, QSize size, const Settings& settings);
    // One frame of the animation's size (any format; converted).
    Status addFrame(const QImage& frame);
    // Writes what is still pending and the end of the file. An animation
    // without frames is an error.
    Status finish();

    int framesWritten() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
