// Our side of the comparison with Blender (bench/compare-blender.sh): the lit
// 3D text layer of LitTextLayer.h exported as a user's export of a 3D layer
// takes it (the layer's export image: render into the export texture, read
// back, composed over a clear picture) and brought into memory as 8-bit
// RGBA.
//
//   gx_frame3d OUT.png WIDTH HEIGHT FRAMES
//       one frame untimed (the engine's first frame builds the mesh, the
//       lights, the wall and the compositors and compiles the programs),
//       then FRAMES frames timed inside the process; each prints
//       "frame WALL_MS CPU_MS" (CPU time of the whole process, every thread,
//       the software rasteriser's too). The last frame is written to OUT.png
//       after the timing.
#include "LitTextLayer.h"

#include "Sources/Core3/Layer/GX3LayerExportImage.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int fail(const char* message)
{
    std::fprintf(stderr, "gx_frame3d: %s\n", message);
    return 1;
}

bool parseCount(const char* text, int low, int high, int* value)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (!end || end == text || *end != '\0' || number < low || number > high)
        return false;
    *value = int(number);
    return true;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

QImage frame(GX3Layer& layer, int width, int height)
{
    const QRectF rect(0, 0, width, height);
    const CIImage clear = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(rect);
    const CIImage image = GX3LayerExport::exportImageWithRect(layer, rect, 1.0, clear);
    if (image.isEmpty())
        return QImage();
    return CIContext().createImage(image, rect, QImage::Format_RGBA8888);
}

int run(char** argv)
{
    int width = 0;
    int height = 0;
    int frames = 0;
    if (!parseCount(argv[2], 1, 8192, &width) || !parseCount(argv[3], 1, 8192, &height)
        || !parseCount(argv[4], 1, 1000, &frames))
        return fail("the picture must be 1 to 8192 pixels a side, and 1 to 1000 frames");
    const char* error = nullptr;
    const std::unique_ptr<GX3Layer> layer = littext::makeLayer(QSizeF(width, height), &error);
    if (!layer)
        return fail(error);
    QImage pixels = frame(*layer, width, height);
    if (pixels.isNull())
        return fail("the layer gave no picture");
    for (int i = 0; i < frames; ++i) {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = processCpuMs();
        pixels = frame(*layer, width, height);
        const double cpuMs = processCpuMs() - cpu;
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
        if (pixels.isNull())
            return fail("the layer gave no picture");
        std::printf("frame %.3f %.3f\n", wallMs, cpuMs);
        std::fflush(stdout);
    }
    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "png");
    if (!writer.write(pixels)) {
        std::fprintf(stderr, "gx_frame3d: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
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
    if (argc != 5)
        return fail("usage: gx_frame3d OUT.png WIDTH HEIGHT FRAMES");
    const int status = run(argv);
    // The picture is written: tearing down the engine, the application and
    // the fonts would only add to the process's time.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
