/*
 * Plays a decoded movie in a loop as an overlay that lets mouse events through. start() creates a
 * Player, whose single-shot timer calls showNextFrame(), which advances the frame, arms the timer
 * again and asks for a repaint; stop() destroys the Player and with it the timer. The frames and
 * durations come from one static Movie shared by every view, while the frame position belongs to
 * the Player.
 */
#include "Sources/Controls/GXAIProgressView.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Media/AnimationFrames.h"
#include "Sources/Controls/ControlsLogging.h"

#include <QPainter>
#include <QTimer>

struct GXAIProgressView::Player
{
    QTimer timer;
    int frame = 0;
};

GXAIProgressView::GXAIProgressView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// Defined here because the unique_ptr can delete Player only where the type is complete.
GXAIProgressView::~GXAIProgressView() = default;

const GXAIProgressView::Movie& GXAIProgressView::progressMovie()
{
    // Decoded on the first call only; an empty result is kept too, so a missing movie is not tried
    // again.
    static const Movie movie = [] {
        Movie decoded;
        const QString path = ApplicationFolders::resourcePath(QStringLiteral("Movies/ai_generate_progress.mp4"));
        if (path.isEmpty())
            return decoded;
        Result<AnimationFrames> frames = AnimationFrames::readMovie(path);
        if (!frames) {
            qCWarning(lcControls) << "progress movie:" << frames.error();
            return decoded;
        }
        for (const AnimationFrames::Frame& frame : frames.value().frames) {
            decoded.frames.append(frame.image);
            // At least 10 ms per frame: a duration of 0 becomes 10, which keeps the timer from
            // firing without pause.
            decoded.durations.append(qMax(10, frame.durationMilliseconds));
        }
        return decoded;
    }();
    return movie;
}

void GXAIProgressView::start()
{
    if (!m_player) {
        m_player = std::make_unique<Player>();
        m_player->timer.setSingleShot(true);
        connect(&m_player->timer, &QTimer::timeout, this, &GXAIProgressView::showNextFrame);
        const Movie& movie = progressMovie();
        if (!movie.frames.isEmpty())
            m_player->timer.start(movie.durations.first());
    }
    show();
    update();
}

void GXAIProgressView::stop()
{
    m_player.reset();
    hide();
}

int GXAIProgressView::currentFrameIndex() const
{
    return m_player && !progressMovie().frames.isEmpty() ? m_player->frame : -1;
}

void GXAIProgressView::showNextFrame()
{
    const Movie& movie = progressMovie();
    if (!m_player || movie.frames.isEmpty())
        return;
    // At the end the movie starts again from its first frame.
    m_player->frame = (m_player->frame + 1) % int(movie.frames.size());
    m_player->timer.start(movie.durations.at(m_player->frame));
    update();
}

void GXAIProgressView::paintEvent(QPaintEvent*)
{
    const int index = currentFrameIndex();
    if (index < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.drawImage(QRectF(rect()).adjusted(12, 12, -12, -12), progressMovie().frames.at(index));
}
