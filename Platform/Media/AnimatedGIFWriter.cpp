/*
 * Passes an animation on to an encoding object made by the media codecs module, which does the
 * palette work and the writing. open() loads the module, makes the encoding and opens it; until
 * that has succeeded, addFrame() and finish() answer an error and framesWritten() answers 0.
 */
#include "Platform/Media/AnimatedGIFWriter.h"

#include "Platform/Media/MediaCodecs.h"

// The writing itself is the media codecs module's (MediaCodecs.h).
struct AnimatedGIFWriter::State
{
    std::unique_ptr<MediaCodecs::GIFEncoding> encoding;
};

AnimatedGIFWriter::AnimatedGIFWriter() = default;
AnimatedGIFWriter::~AnimatedGIFWriter() = default;

Status AnimatedGIFWriter::open(QIODevice* device, QSize size, const Settings& settings)
{
    if (m_state)
        return Status::failure(QStringLiteral("animated GIF: already open"));
    const Result<const MediaCodecs::Module*> codecs = MediaCodecs::module();
    if (!codecs)
        return Status::failure(QStringLiteral("animated GIF: ") + codecs.error());
    auto state = std::make_unique<State>();
    state->encoding = codecs.value()->newGIFEncoding();
    if (Status opened = state->encoding->open(device, size, settings); !opened)
        return opened;
    // Stored after the encoding has opened, because a set state is what marks the writer as open.
    // A failed open() leaves it null, so the caller can try again.
    m_state = std::move(state);
    return success();
}

Status AnimatedGIFWriter::addFrame(const QImage& frame)
{
    if (!m_state)
        return Status::failure(QStringLiteral("animated GIF: not open"));
    return m_state->encoding->addFrame(frame);
}

Status AnimatedGIFWriter::finish()
{
    if (!m_state)
        return Status::failure(QStringLiteral("animated GIF: not open"));
    return m_state->encoding->finish();
}

int AnimatedGIFWriter::framesWritten() const
{
    return m_state ? m_state->encoding->framesWritten() : 0;
}
