// Writes the default textures of the texture-driven post effects into the
// content library: Textures/Masks/Mask13.jpg (a blotchy mask: white keeps
// the shape, black cuts it) and Textures/Masks/clouds.jpg (soft clouds, the
// default map of the blur and displacement effects). Both are made from
// periodic value noise, so they tile without seams, as the effects repeat
// them. Deterministic: the same files on every run.
//
// Build and run through make-effect-textures.sh.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A lattice of random values that repeats every `period` cells.
class PeriodicNoise
{
public:
    PeriodicNoise(int period, std::uint32_t seed) : m_period(period), m_values(std::size_t(period * period))
    {
        std::uint32_t s = seed;
        for (float& v : m_values) {
            s = s * 1664525u + 1013904223u; // the classic LCG: enough for a picture
            v = float(s >> 8) / float(1u << 24);
        }
    }

    // Smoothly interpolated value at (x, y) in cell units.
    float at(double x, double y) const
    {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = smooth(float(x - x0)), fy = smooth(float(y - y0));
        const float a = cell(x0, y0), b = cell(x0 + 1, y0), c = cell(x0, y0 + 1), d = cell(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }

private:
    static float smooth(float t) { return t * t * (3 - 2 * t); }
    float cell(int x, int y) const
    {
        const int px = ((x % m_period) + m_period) % m_period, py = ((y % m_period) + m_period) % m_period;
        return m_values[std::size_t(py * m_period + px)];
    }

    int m_period;
    std::vector<float> m_values;
};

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

bool write(const QImage& image, const QString& path)
{
    if (!image.save(path, "JPG", 85)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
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
    const bool ok = write(mask, QDir(masks).filePath(QStringLiteral("Mask13.jpg")))
                    && write(clouds, QDir(masks).filePath(QStringLiteral("clouds.jpg")));
    return ok ? 0 : 1;
}
