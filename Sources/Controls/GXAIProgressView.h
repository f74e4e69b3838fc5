#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>

class QTimer;

// The area over the AI wizard's picture that shows a request is running: the
// progress movie (the bundle's "Movies/ai_generate_progress.mp4", decoded
// once per process) loops inside it, 12 points in from each side, screen-
// blended over what the picture view painted beneath, so the movie's black
// leaves the dark silhouette as it is. Without the movie only the silhouette
// shows. The view shows itself when started and hides when stopped.
class GXAIProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit GXAIProgressView(QWidget* parent = nullptr);
    ~GXAIProgressView() override;

    // Starting again while playing keeps the one movie that plays.
    void start();
    void stop();
    bool isPlaying() const { return m_player != nullptr; }

    // The frame on screen, for tests; -1 when nothing plays.
    int currentFrameIndex() const;
    // The playing movie, the same object for as long as it plays.
    const void* movieIdentity() const { return m_player.get(); }

    struct Movie
    {
        QList<QImage> frames;
        QList<int> durations;
    };
    // The decoded movie, shared by every view; empty when the file is
    // missing or does not decode.
    static const Movie& progressMovie();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Player;
    void showNextFrame();

    std::unique_ptr<Player> m_player;
};
