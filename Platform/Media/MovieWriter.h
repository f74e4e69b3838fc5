#pragma once

#include "Platform/Foundation/Result.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <memory>

// A movie written frame by frame with FFmpeg (libavformat, libavcodec,
// libswscale), through the media codecs module (MediaCodecs.h). Frames come
// as pictures of any size and are scaled to the movie's with the BT.709
// colour matrix. Frame i starts at i × 1000 in a time scale of the integer
// part of frame rate × 1000 and lasts 1000.
class MovieWriter
{
public:
    enum class Codec {
        H264,       // libx264
        HEVC,       // libx265, tagged "hvc1"
        ProRes4444, // prores_ks, profile 4444, with alpha
        MotionJPEG, // mjpeg
    };

    struct Settings
    {
        Codec codec = Codec::H264;
        // The container by FFmpeg's name: "mp4", "mov" or "ipod" (M4V).
        QString container = QStringLiteral("mp4");
        double framesPerSecond = 30;
        // The size asked for; see outputSize().
        QSize size;
        // Average bit rate in bits per second; 0 leaves it to the encoder.
        // Motion JPEG uses `jpegQuality` instead.
        qint64 bitRate = 0;
        double jpegQuality = 0.9;
    };

    // The largest side accepted, in pixels.
    static constexpr int kMaxSide = 8192;

    // Whether this system's FFmpeg has the encoder of a codec.
    static bool isAvailable(Codec codec);
    // The size a movie of that codec is written at: H.264 at most 4096 wide
    // and 2304 high, each on its own; codecs that halve the colour
    // resolution at even sizes (853 × 426 becomes 852 × 426).
    // (Inline: the media codecs module uses it too.)
    static QSize outputSize(Codec codec, QSize size)
    {
        QSize output = size;
        if (codec == Codec::H264)
            output = QSize(std::min(output.width(), 4096), std::min(output.height(), 2304));
        if (codec != Codec::ProRes4444)
            output = QSize(std::max(2, output.width() & ~1), std::max(2, output.height() & ~1));
        return output;
    }
    // m × width × height × frame rate × 0.07 bits per second, m the integer
    // part of quality × 3 + 1 held to 1 … 4.
    static qint64 bitRateFor(double quality, QSize size, double framesPerSecond);

    MovieWriter();
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Creates the file. An error, with no file left, for a frame rate that
    // is not positive and finite (or above 1000), a size outside 1 to
    // kMaxSide, a codec that is missing, a container FFmpeg does not know
    // or a file that cannot be created.
    Status open(const QString& path, const Settings& settings);
    Status addFrame(const QImage& frame);
    // Writes what the encoder still holds and the container's index. A
    // movie without frames is an error.
    Status finish();
    // Stops and removes the file.
    void cancel();

    int framesWritten() const;
    QSize size() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
