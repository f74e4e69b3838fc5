#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class GX3Document;
class IProgressCallback;

// What a movie export of a document's animation is asked for.
struct GXMovieExportSettings
{
    int width = 0;  // pixels
    int height = 0; // pixels
    double fps = 25.0;
    double quality = 1.0;
    bool transparentBackground = false;
    bool loopVideo = true;
    // Seconds; at least one frame is rendered whatever it says.
    double movieDuration = 0.0;
    QVariantMap addImageAttributes;
    // "AVFileType" names the kind of file: "GIF" for an animated GIF.
    QVariantMap writeToFileAttributes;
};

// The recorder's movie export: every frame of a document's animation
// rendered at the given pixel size and frame rate and written as one file.
//
// Runs on the calling thread (a worker: it renders the whole animation) on a
// document that thread owns. Progress goes to the callback's
// shouldCancelForProgressIndication from that thread (0 at the start, the
// fraction after each frame, 1.0 at the end; a true answer stops the
// export, which then writes nothing); progressCompleted (and, for a GIF
// asked for without a file, previewAnimationDataUpdated with the GIF's
// bytes) for a delivered export, or exportFailed with the reason for one
// that failed, arrive on the main thread. A frame that cannot be drawn
// fails the export; settings with a frame rate that is not above 0 and at
// most maximumFramesPerSecond, a length that is negative or not finite, or
// a side outside minimumSide to the writer's limit (8192) are refused before
// anything is written. Frames are rendered on the calling thread and
// encoded on another, a few frames apart.
//
// What is built in is an animated GIF of the document's animation played
// frame by frame (the recorder's samples applied to the document it is
// given, which should be a private copy), written to a temporary file in the
// destination's folder that replaces the destination in one rename once it
// is complete: a failed or cancelled export leaves the earlier file as it
// was. Any other file type is a movie (exportMovie). setExporter replaces
// both.
namespace GXRecorderExport {

inline const QString key_AVFileType = QStringLiteral("AVFileType");
inline const QString fileTypeGIF = QStringLiteral("GIF");
// The other kinds of file: a QuickTime movie, MPEG-4, M4V.
inline const QString fileTypeQuickTime = QStringLiteral("com.apple.quicktime-movie");
inline const QString fileTypeMPEG4 = QStringLiteral("public.mpeg-4");
inline const QString fileTypeM4V = QStringLiteral("com.apple.m4v-video");
// Present for the fixed-size M4V presets.
inline const QString key_AVAssetExportPreset = QStringLiteral("AVAssetExportPreset");
// The video settings: the codec ("avc1" H.264, "hvc1" HEVC, "ap4h" ProRes
// 4444) and the quality, 0 to 1.
inline const QString key_AVVideoCodecKey = QStringLiteral("AVVideoCodecKey");
inline const QString key_AVVideoQualityKey = QStringLiteral("AVVideoQualityKey");
inline const QString codecProRes4444 = QStringLiteral("ap4h");
// One minute at 25 frames per second: a bound on what an archive's duration
// can make a preview render.
constexpr int maximumFrameCount = 1500;
// The smallest side written, in pixels.
constexpr int minimumSide = 2;
// The highest frame rate written.
constexpr double maximumFramesPerSecond = 240.0;

using Exporter = std::function<bool(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                                    std::shared_ptr<IProgressCallback> progressCallback)>;

// Through the installed exporter; false when nothing was written.
bool exportAsMovieToFile(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                         std::shared_ptr<IProgressCallback> progressCallback);
// An empty exporter puts the built-in one back.
void setExporter(Exporter exporter);

// The built-in exporter.
bool exportAnimatedGIF(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                       std::shared_ptr<IProgressCallback> progressCallback);
// A movie (any file type but GIF): H.264 unless the video settings name
// another codec, at the bit rate the quality gives, in the container the
// file type or the file's extension names; written beside `file` and put in
// its place in one rename when complete. False, with `file` as it was, on a
// cancel or a failure.
bool exportMovie(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                 std::shared_ptr<IProgressCallback> progressCallback);
// Frame `frameNumber` of the animation at `fps` (its time at most the
// duration) alone, as the export panel's still shows it: the samples of
// that time applied to the
// document as it stands (no starting state first), drawn at `size` on
// white, with the preview's grey frame line when `bordered`. Null when the
// rendering fails.
QImage renderFrameAtTime(GX3Document& document, QSize size, double frameNumber, double fps, double duration,
                         bool bordered);
// Frames 0 to n, n the duration × rate rounded up in single precision: n + 1
// frames, at least one and at most maximumFrameCount.
int frameCountForDuration(double duration, double fps);
// The animation time of frame `index`: index ÷ rate, at most the duration,
// in single precision.
double frameTime(int index, double duration, double fps);

} // namespace GXRecorderExport
