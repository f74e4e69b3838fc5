/*
 * Passes a movie on to an encoding object made by the media codecs module, and works out a bit
 * rate from a quality. open() has to succeed before frames are accepted; until then addFrame() and
 * finish() fail, cancel() does nothing and the queries answer empty values.
 */
#include "Platform/Media/MovieWriter.h"

#include "Platform/Media/MediaCodecs.h"

#include <algorithm>
#include <cmath>

// The writing itself is the media codecs module's (MediaCodecs.h).
struct MovieWriter::State
{
    std::unique_ptr<MediaCodecs::MovieEncoding> encoding;
};

bool MovieWriter::isAvailable(Codec codec)
{
    const Result<const MediaCodecs::Module*> codecs = MediaCodecs::module();
    // A module that cannot be loaded counts as a missing encoder; the reason is given by open().
    return codecs && codecs.value()->hasMovieEncoder(codec);
}

qint64 MovieWriter::bitRateFor(double quality, QSize size, double framesPerSecond)
{
    // A quality of 0.5 gives 2.5, so the multiplier is 2; 1920 × 1080 at 30 frames then comes to
    // about 8.7 million bits per second. The multiplier is a double, so the product below is not
    // computed in int.
    const double multiplier = std::clamp(std::floor(quality * 3 + 1), 1.0, 4.0);
    return qint64(multiplier * size.width() * size.height() * framesPerSecond * 0.07);
}

MovieWriter::MovieWriter() = default;

// The encoding removes a movie never finished.
MovieWriter::~MovieWriter() = default;

Status MovieWriter::open(const QString& path, const Settings& settings)
{
    if (m_state)
        return Status::failure(QStringLiteral("movie: already open"));
    const Result<const MediaCodecs::Module*> codecs = MediaCodecs::module();
    if (!codecs)
        return Status::failure(QStringLiteral("movie: ") + codecs.error());
    auto state = std::make_unique<State>();
    state->encoding = codecs.value()->newMovieEncoding();
    if (Status opened = state->encoding->open(path, settings); !opened)
        return opened;
    // Stored last, so that a failed open() leaves the writer closed and free to be opened again.
    m_state = std::move(state);
    return success();
}

Status MovieWriter::addFrame(const QImage& picture)
{
    if (!m_state)
        return Status::failure(QStringLiteral("movie: not open"));
    return m_state->encoding->addFrame(picture);
}

Status MovieWriter::finish()
{
    if (!m_state)
        return Status::failure(QStringLiteral("movie: not open"));
    return m_state->encoding->finish();
}

void MovieWriter::cancel()
{
    if (m_state)
        m_state->encoding->cancel();
}

int MovieWriter::framesWritten() const
{
    return m_state ? m_state->encoding->framesWritten() : 0;
}

QSize MovieWriter::size() const
{
    return m_state ? m_state->encoding->size() : QSize();
}
