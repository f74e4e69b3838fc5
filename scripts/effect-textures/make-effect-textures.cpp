// Writes the default textures of the texture-driven post effects into the
// content library: Textures/Masks/Mask13.jpg (a blotchy mask: white keeps
// the shape, black cuts it) and Textures/Masks/clouds.jpg (soft clouds, the
// default map of the blur and displacement effects). Both are made from
// periodic value noise, so they tile without seams, as the effects repeat
// them. Deterministic: the same files on every run.
//
// Build and run through make-effect-textures.sh.
#include "../common/GeneratorSupport.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using generator::PeriodicNoise;

// Fractal sum of octaves, each doubling the lattice, normalised to 0..1.
std::vector<float> fractal(int size, int basePeriod, int octaves, float persistence, std::uint32_t seed)
{
    std::vector<float> out(std::size_t(size * size), 0.0f);
    float amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        const int period = basePeriod << o;
        const PeriodicNoise noise(period, seed + std::uint32_t(o) * 7919u);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                out[std::size_t(y * size + x)] += amplitude * noise.at(double(x) * period / size, double(y) * period / size);
        total += amplitude;
        amplitude *= persistence;
    }
    for (float& v : out)
        v /= total;
    return out;
}

QImage grey(const std::vector<float>& v, int size, float (*tone)(float))
{
    QImage image(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < size; ++x)
            row[x] = uchar(std::lround(std::clamp(tone(v[std::size_t(y * size + x)]), 0.0f, 1.0f) * 255.0f));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <content library folder>\n", argv[0]);
        return 2;
    }
    const QString masks = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("Textures/Masks"));
    if (!QDir().mkpath(masks))
        return 1;
    const int size = 128; // small: the effects repeat the texture
    // Blotches: a steep ramp around the middle grey turns the noise into
    // islands of white and black with soft rims.
    const QImage mask = grey(fractal(size, 4, 5, 0.55f, 13u), size, [](float v) { return (v - 0.5f) * 6.0f + 0.5f; });
    // Clouds: the noise itself, its contrast opened to the whole range.
    const QImage clouds = grey(fractal(size, 4, 6, 0.5f, 2024u), size, [](float v) { return (v - 0.5f) * 2.2f + 0.5f; });
    const bool ok = generator::writePicture(mask, QDir(masks).filePath(QStringLiteral("Mask13.jpg")), "JPG", 85)
                    && generator::writePicture(clouds, QDir(masks).filePath(QStringLiteral("clouds.jpg")), "JPG", 85);
    return ok ? 0 : 1;
}
