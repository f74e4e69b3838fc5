#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QImage>

#include <memory>

// GIF pictures (the image writer of the toolkit reads GIF but cannot write
// it). At most 255 colours a picture: one with more is mapped to a fixed
// colour cube; pixels less than half opaque become the transparent colour.
namespace GIFWriter {

// A still picture.
Result<QByteArray> encode(const QImage& image);

// An animated picture written frame by frame, so that a long animation never
// holds more than one frame's pixels. Every frame has its own colour table
// and is drawn over the whole canvas; frames of another size are scaled to
// the animation's.
class Animation
{
public:
    // `loop`: the animation repeats for ever (else it plays once).
    Animation(QSize size, bool loop);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // `delay` in hundredths of a second, 0 to 65535.
    Status addFrame(const QImage& frame, int delay);
    int frameCount() const { return m_frameCount; }
    // The finished file; an error when no frame was added or a step failed.
    // The animation takes no frame afterwards.
    Result<QByteArray> finish();

private:
    struct Writer;
    std::unique_ptr<Writer> m_writer;
    QSize m_size;
    bool m_loop = false;
    int m_frameCount = 0;
    QString m_error;
};

} // namespace GIFWriter
