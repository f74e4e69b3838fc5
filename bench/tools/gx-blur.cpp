// Our side of the blur comparison with the reference image library, as a
// whole process like the other side: read a float RGBA file, blur it (or run
// the ten-filter chain), write the result. Also checks a result against an
// exact Gaussian and measures the chain's peak memory.
//
//   gx_blur blur  IN.v OUT.v SIGMA    edges continue the edge pixels, as the
//                                     reference library does
//   gx_blur check IN.v OUT.v SIGMA    worst difference from the exact
//                                     Gaussian at sampled pixels
//   gx_blur chain IN.v OUT.v          the ten-filter chain; peak memory
#include "TenFilterChain.h"
#include "VipsFile.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "gx_blur: %s\n", qPrintable(message));
    return 1;
}

bool parseNumber(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end && *end == '\0' && std::isfinite(*value);
}

// Resident memory figures of this process, in kB, from /proc.
long memoryField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

void touch(const CIBitmap& b)
{
    volatile float sink = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); x += 256)
            sink = sink + b.pixel(x, y)[0];
}

CIImage blurred(const CIImage& input, double sigma)
{
    const CIImage clamped = input.imageByClampingToExtent();
    return clamped.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"), {{"inputRadius", sigma}})
        .imageByCroppingToRect(input.extent());
}

// With GX_BLUR_TIMES set, the time of each phase goes to the error stream.
struct Phases
{
    QElapsedTimer timer;
    bool on = qEnvironmentVariableIsSet("GX_BLUR_TIMES");
    Phases() { timer.start(); }
    void mark(const char* what)
    {
        if (on)
            std::fprintf(stderr, "  %-8s %.3f s\n", what, timer.nsecsElapsed() / 1e9);
        timer.restart();
    }
};

int blur(const QString& in, const QString& out, double sigma)
{
    Phases phases;
    QString error;
    const CIBitmap source = VipsFile::map(in, &error);
    if (source.isNull())
        return fail(error);
    VipsFile::Output output = VipsFile::create(out, source.width(), source.height(), &error);
    if (output.bitmap.isNull())
        return fail(error);
    phases.mark("open");
    const CIImage image = CIImage::imageWithBitmap(source);
    if (!CIContext().render(blurred(image, sigma), output.bitmap, image.extent()))
        return fail(QStringLiteral("render refused"));
    phases.mark("blur");
    if (!VipsFile::commit(output))
        return fail(QStringLiteral("cannot write %1").arg(out));
    phases.mark("write");
    return 0;
}

// The exact Gaussian (sampled, normalised, +-6 sigma) with edges continued,
// at sampled pixels: corners, edges and random points.
int check(const QString& in, const QString& out, double sigma)
{
    QString error;
    const CIBitmap source = VipsFile::map(in, &error);
    const CIBitmap result = VipsFile::map(out, &error);
    if (source.isNull() || result.isNull())
        return fail(error);
    if (source.width() != result.width() || source.height() != result.height())
        return fail(QStringLiteral("the two images differ in size"));
    const int w = source.width(), h = source.height();
    const int r = int(std::ceil(6 * sigma));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[size_t(i + r)] = std::exp(-double(i) * i / (2 * sigma * sigma));
    for (double& v : k)
        v /= sum;
    std::vector<std::pair<int, int>> points = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2},
                                               {w / 2, 0}, {0, h / 2}, {w - 1, h / 2}, {w / 2, h - 1}};
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i)
        points.emplace_back(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
    for (int i = 0; i < 100; ++i) // near the edges, where the continuation matters
        points.emplace_back(int(rng() % unsigned(std::min(w, 3 * r))), int(rng() % unsigned(h)));
    for (int y = 0; y < h; y += 3) // a column through every band of rows the engine works in
        points.emplace_back(w / 3, y);
    double worst = 0;
    std::vector<double> rows(size_t(2 * r + 1) * 4);
    for (const auto& [x, y] : points) {
        for (int j = -r; j <= r; ++j) {
            const int sy = std::clamp(y + j, 0, h - 1);
            double acc[4] = {0, 0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                const CIFloat4 p = source.pixel(std::clamp(x + i, 0, w - 1), sy);
                for (int c = 0; c < 4; ++c)
                    acc[c] += k[size_t(i + r)] * p[c];
            }
            for (int c = 0; c < 4; ++c)
                rows[size_t(j + r) * 4 + size_t(c)] = acc[c];
        }
        const CIFloat4 got = result.pixel(x, y);
        for (int c = 0; c < 4; ++c) {
            double exact = 0;
            for (int j = -r; j <= r; ++j)
                exact += k[size_t(j + r)] * rows[size_t(j + r) * 4 + size_t(c)];
            worst = std::max(worst, std::fabs(exact - double(got[c])));
        }
    }
    std::printf("max |result - exact Gaussian| over %zu pixels: %.6f (1/255 = %.6f)\n", points.size(), worst,
                1.0 / 255);
    return worst <= 1.0 / 255 ? 0 : 2;
}

int chain(const QString& in, const QString& out)
{
    QString error;
    const CIBitmap mapped = VipsFile::map(in, &error);
    if (mapped.isNull())
        return fail(error);
    VipsFile::Output output = VipsFile::create(out, mapped.width(), mapped.height(), &error);
    if (output.bitmap.isNull())
        return fail(error);
    // The baseline holds the input and output images, both resident.
    touch(mapped);
    for (int y = 0; y < output.bitmap.height(); ++y)
        std::fill(output.bitmap.row(y), output.bitmap.row(y) + output.bitmap.width(), CIFloat4{0, 0, 0, 0});
    const CIImage image = CIImage::imageWithBitmap(mapped);
    const CIImage result = tenFilterChain(image);
    const long baseline = memoryField("VmRSS");
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // restart the peak from here
    }
    QElapsedTimer timer;
    timer.start();
    if (!CIContext().render(result, output.bitmap, image.extent()))
        return fail(QStringLiteral("render refused"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = memoryField("VmHWM");
    const double full = double(mapped.width()) * mapped.height() * 16 / 1024.0 / 1024.0;
    std::printf("ten-filter chain over %dx%d: %.3f s, peak %.1f MB above the baseline with input and output "
                "(one full-size float buffer: %.1f MB, so %.2f buffers)\n",
                mapped.width(), mapped.height(), seconds, (peak - baseline) / 1024.0, full,
                (peak - baseline) / 1024.0 / full);
    if (!VipsFile::commit(output))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return (peak - baseline) / 1024.0 < 2 * full ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    double sigma = 0;
    if (args.size() == 5 && args[1] == QLatin1String("blur") && parseNumber(argv[4], &sigma))
        return blur(args[2], args[3], sigma);
    if (args.size() == 5 && args[1] == QLatin1String("check") && parseNumber(argv[4], &sigma) && sigma > 0)
        return check(args[2], args[3], sigma);
    if (args.size() == 4 && args[1] == QLatin1String("chain"))
        return chain(args[2], args[3]);
    std::fprintf(stderr, "usage: gx_blur blur|check IN.v OUT.v SIGMA | gx_blur chain IN.v OUT.v\n");
    return 1;
}
