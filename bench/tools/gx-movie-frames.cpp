// Our side of the movie and animated-GIF comparisons
// (bench/compare-ffmpeg.sh, bench/compare-convert.sh), as whole processes
// like the other sides:
//
//   gx_movie_frames frames DIR COUNT FPS WIDTH HEIGHT
//       renders COUNT frames of the benchmark animation (MovieExportDocument.h,
//       COUNT - 1 frame times long) to DIR/frame000.png, frame001.png, ...
//   gx_movie_frames mp4 OUT.mp4 FPS BITRATE FRAME.png...
//       the frames as an H.264 movie (libx264, preset medium, BITRATE bits
//       per second) through MovieWriter, as the recorder's export writes it
//   gx_movie_frames gif OUT.gif DELAY FRAME.png...
//       the frames as a looping animated GIF (DELAY hundredths of a second a
//       frame) through AnimatedGIFWriter
//   gx_movie_frames error ANIMATION.gif FRAME.png...
//       the mean colour error (0 to 255, over R, G and B of every pixel of
//       every frame) of an animated GIF's frames against the PNGs
#include "MovieExportDocument.h"

#include "Platform/Media/AnimatedGIFWriter.h"
#include "Platform/Media/MovieWriter.h"
#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace {

int movieFramesFail(const QString& message)
{
    std::fprintf(stderr, "gx_movie_frames: %s\n", qPrintable(message));
    return 1;
}

double movieFramesNumber(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end && end != text && *end == '\0' && std::isfinite(value) ? value : -1;
}

int writeFrames(char** argv)
{
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int count = int(movieFramesNumber(argv[3]));
    const double fps = movieFramesNumber(argv[4]);
    const QSize size(int(movieFramesNumber(argv[5])), int(movieFramesNumber(argv[6])));
    if (count < 1 || count > 10000 || !(fps > 0) || size.width() < 1 || size.height() < 1 || size.width() > 8192
        || size.height() > 8192)
        return movieFramesFail(QStringLiteral("COUNT 1 to 10000, FPS above 0, sides 1 to 8192"));
    QDir().mkpath(folder);
    std::unique_ptr<GX3Document> document = movieexport::makeDocument(size, (count - 1) / fps);
    double previous = 0;
    for (int i = 0; i < count; ++i) {
        const QImage frame = movieexport::renderFrame(*document, size, i, fps, &previous);
        if (frame.isNull())
            return movieFramesFail(QStringLiteral("frame %1 could not be rendered").arg(i));
        QImageWriter writer(QDir(folder).filePath(QStringLiteral("frame%1.png").arg(i, 3, 10, QLatin1Char('0'))), "png");
        writer.setCompression(20);
        if (!writer.write(frame.convertToFormat(QImage::Format_RGB888)))
            return movieFramesFail(writer.errorString());
    }
    return 0;
}

int writeMovie(int argc, char** argv)
{
    MovieWriter::Settings settings;
    settings.codec = MovieWriter::Codec::H264;
    settings.container = QStringLiteral("mp4");
    settings.framesPerSecond = movieFramesNumber(argv[3]);
    settings.bitRate = qint64(movieFramesNumber(argv[4]));
    QImage first(QString::fromLocal8Bit(argv[5]));
    if (first.isNull())
        return movieFramesFail(QStringLiteral("the first frame does not read"));
    settings.size = first.size();
    MovieWriter writer;
    if (Status opened = writer.open(QString::fromLocal8Bit(argv[2]), settings); !opened)
        return movieFramesFail(opened.error());
    // The next PNGs are read while the writer encodes this frame, several at
    // once, as a movie tool decodes its input ahead of the encoder on
    // threads of its own, each into a picture of a small pool that is used
    // again (the writer keeps no frame after addFrame returns).
    const int ahead = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    const int poolSize = ahead + 1;
    std::vector<QImage> pictures(static_cast<size_t>(poolSize));
    pictures[0] = std::move(first);
    const auto load = [argv, &pictures](int i, int slot) {
        QImageReader reader(QString::fromLocal8Bit(argv[i]));
        return reader.read(&pictures[size_t(slot)]);
    };
    std::vector<std::future<bool>> reads(static_cast<size_t>(poolSize));
    for (int i = 6; i < argc && i <= 5 + ahead; ++i)
        reads[size_t((i - 5) % poolSize)] = std::async(std::launch::async, load, i, (i - 5) % poolSize);
    for (int i = 5; i < argc; ++i) {
        const int slot = (i - 5) % poolSize;
        if (i > 5 && !reads[size_t(slot)].get())
            return movieFramesFail(QStringLiteral("%1 does not read").arg(QString::fromLocal8Bit(argv[i])));
        if (Status added = writer.addFrame(pictures[size_t(slot)]); !added)
            return movieFramesFail(added.error());
        // The slot just encoded takes the frame `ahead + 1` on.
        if (const int later = i + poolSize; later < argc)
            reads[size_t(slot)] = std::async(std::launch::async, load, later, slot);
    }
    if (Status finished = writer.finish(); !finished)
        return movieFramesFail(finished.error());
    return 0;
}

int writeGIF(int argc, char** argv)
{
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return movieFramesFail(file.errorString());
    AnimatedGIFWriter::Settings settings;
    settings.delayCentiseconds = int(movieFramesNumber(argv[3]));
    settings.loops = true;
    QImage first(QString::fromLocal8Bit(argv[4]));
    if (first.isNull())
        return movieFramesFail(QStringLiteral("the first frame does not read"));
    AnimatedGIFWriter writer;
    if (Status opened = writer.open(&file, first.size(), settings); !opened)
        return movieFramesFail(opened.error());
    for (int i = 4; i < argc; ++i) {
        const QImage frame = i == 4 ? first : QImage(QString::fromLocal8Bit(argv[i]));
        if (Status added = writer.addFrame(frame); !added)
            return movieFramesFail(added.error());
    }
    if (Status finished = writer.finish(); !finished)
        return movieFramesFail(finished.error());
    file.close();
    return file.error() == QFileDevice::NoError ? 0 : movieFramesFail(file.errorString());
}

int colourError(int argc, char** argv)
{
    QImageReader reader(QString::fromLocal8Bit(argv[2]), "gif");
    double sum = 0;
    qint64 samples = 0;
    for (int i = 3; i < argc; ++i) {
        const QImage decoded = reader.read().convertToFormat(QImage::Format_RGB32);
        const QImage expected = QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_RGB32);
        if (decoded.isNull() || decoded.size() != expected.size())
            return movieFramesFail(QStringLiteral("frame %1 of the GIF is missing or of another size").arg(i - 3));
        for (int y = 0; y < decoded.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < decoded.width(); ++x) {
                sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x]))
                       + std::abs(qBlue(a[x]) - qBlue(b[x]));
                samples += 3;
            }
        }
    }
    std::printf("%.3f\n", samples ? sum / double(samples) : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPaths::useSourceResources();
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    int status = -1;
    if (argc == 7 && std::strcmp(argv[1], "frames") == 0)
        status = writeFrames(argv);
    else if (argc >= 6 && std::strcmp(argv[1], "mp4") == 0)
        status = writeMovie(argc, argv);
    else if (argc >= 5 && std::strcmp(argv[1], "gif") == 0)
        status = writeGIF(argc, argv);
    else if (argc >= 4 && std::strcmp(argv[1], "error") == 0)
        status = colourError(argc, argv);
    if (status < 0)
        return movieFramesFail(QStringLiteral("usage: gx_movie_frames frames DIR COUNT FPS WIDTH HEIGHT | mp4 OUT FPS "
                                              "BITRATE FRAME... | gif OUT DELAY FRAME... | error GIF FRAME..."));
    // Written and closed: tearing down the libraries' globals would only
    // add to the process's time.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
