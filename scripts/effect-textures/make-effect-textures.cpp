// Writes the default textures of the texture-driven post effects and of the
// style units into the content library: Textures/Masks/Mask13.jpg and
// Mask14.jpg (blotchy masks: white keeps the shape, black cuts it),
// Textures/Masks/clouds.jpg (soft clouds, the default map of the blur and
// displacement effects and the shading fill's relief texture, also written
// as Clouds.jpg, the name the relief asks for on case-sensitive file
// systems), Textures/Vector_tile/abstract_10.png (the texture fill's
// default tile), a few image balls in Shaders/Basic, and the fallback
// shading material Images/space_texture.png beside the content library.
// The noise pictures are periodic, so they tile without seams.
// Deterministic: the same files on every run.
//
// Build and run through make-effect-textures.sh.
#include "../common/GeneratorSupport.h"

#include <QDir>
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using generator::fractal;
using generator::PeriodicNoise;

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

// A lit ball on black: diffuse and specular light from the upper left, in
// the base colour; the shading fill looks the ball up by surface slope.
QImage ball(int size, QColor base, float shininess, float ambient)
{
    QImage image(size, size, QImage::Format_RGB32);
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f; // to the light, y down
    const float ln = std::sqrt(lx * lx + ly * ly + lz * lz);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float nx = (x + 0.5f) / size * 2.0f - 1.0f;
            const float ny = (y + 0.5f) / size * 2.0f - 1.0f;
            const float r2 = nx * nx + ny * ny;
            if (r2 > 1.0f) {
                image.setPixel(x, y, qRgb(0, 0, 0));
                continue;
            }
            const float nz = std::sqrt(1.0f - r2);
            const float diffuse = std::max(0.0f, (nx * lx + ny * ly + nz * lz) / ln);
            // Blinn half vector between the light and the viewer (0, 0, 1).
            float hx = lx / ln, hy = ly / ln, hz = lz / ln + 1.0f;
            const float hn = std::sqrt(hx * hx + hy * hy + hz * hz);
            const float specular = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hn), shininess);
            auto channel = [&](int c) {
                const float v = c / 255.0f * (ambient + (1.0f - ambient) * diffuse) + specular;
                return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            image.setPixel(x, y, qRgb(channel(base.red()), channel(base.green()), channel(base.blue())));
        }
    return image;
}

// Overlapping soft rings in three colours on a dark ground, periodic.
QImage abstractTile(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    const PeriodicNoise noise(4, 4242u);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double u = 2.0 * M_PI * x / size, v = 2.0 * M_PI * y / size;
            const double a = 0.5 + 0.5 * std::sin(3 * u + 2 * std::cos(v));
            const double b = 0.5 + 0.5 * std::sin(2 * v + 2 * std::sin(u));
            const double n = noise.at(4.0 * x / size, 4.0 * y / size);
            image.setPixel(x, y, qRgb(int(40 + 200 * a * n), int(30 + 150 * b), int(90 + 160 * (1 - a) * b)));
        }
    return image;
}

// A dark blue field with faint stars: the material shown before one is chosen.
QImage spaceTexture(int size)
{
    QImage image = ball(size, QColor(70, 90, 170), 24.0f, 0.25f);
    std::uint32_t s = 77u;
    for (int i = 0; i < size * 2; ++i) {
        s = s * 1664525u + 1013904223u;
        const int x = int(s % std::uint32_t(size));
        s = s * 1664525u + 1013904223u;
        const int y = int(s % std::uint32_t(size));
        if (qRed(image.pixel(x, y)) + qGreen(image.pixel(x, y)) > 0)
            image.setPixel(x, y, qRgb(230, 230, 255));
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
    // Clouds: the noise itself, its contrast opened to the whole range. Soft
    // and large: the blur effect repeats it at half its size times the
    // layer's effect scale, and its clouds must stay wide against a line of
    // text there (a small, busy picture blurs the edge in specks).
    const int cloudsSize = 512;
    constexpr int kCloudsQuality = 20;
    const QImage clouds = grey(fractal(cloudsSize, 4, 5, 0.5f, 2024u), cloudsSize,
                               [](float v) { return (v - 0.5f) * 2.2f + 0.5f; });
    const QImage mask14 = grey(fractal(size, 2, 5, 0.6f, 14u), size, [](float v) { return (v - 0.5f) * 4.0f + 0.5f; });
    const QDir content(QString::fromLocal8Bit(argv[1]));
    for (const char* folder : {"Textures/Vector_tile", "Shaders/Basic", "../Images"})
        if (!QDir().mkpath(content.filePath(QString::fromLatin1(folder))))
            return 1;
    const bool ok = generator::writePicture(mask, QDir(masks).filePath(QStringLiteral("Mask13.jpg")), "JPG", 85)
                    && generator::writePicture(mask14, QDir(masks).filePath(QStringLiteral("Mask14.jpg")), "JPG", 85)
                    // Soft enough to keep its look at a low quality, which
                    // keeps the large picture small.
                    && generator::writePicture(clouds, QDir(masks).filePath(QStringLiteral("clouds.jpg")), "JPG", kCloudsQuality)
                    && generator::writePicture(clouds, QDir(masks).filePath(QStringLiteral("Clouds.jpg")), "JPG", kCloudsQuality)
                    && generator::writePicture(abstractTile(128),
                                               content.filePath(QStringLiteral("Textures/Vector_tile/abstract_10.png")),
                                               "PNG", -1)
                    && generator::writePicture(ball(96, QColor(212, 175, 55), 40.0f, 0.15f),
                                               content.filePath(QStringLiteral("Shaders/Basic/Gold.png")), "PNG", -1)
                    && generator::writePicture(ball(96, QColor(192, 192, 200), 60.0f, 0.2f),
                                               content.filePath(QStringLiteral("Shaders/Basic/Silver.png")), "PNG", -1)
                    && generator::writePicture(ball(96, QColor(200, 40, 40), 12.0f, 0.1f),
                                               content.filePath(QStringLiteral("Shaders/Basic/Red Plastic.png")),
                                               "PNG", -1)
                    && generator::writePicture(spaceTexture(128),
                                               content.filePath(QStringLiteral("../Images/space_texture.png")), "PNG",
                                               -1);
    return ok ? 0 : 1;
}
