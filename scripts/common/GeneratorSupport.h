// What the picture generators under scripts/ share: periodic value noise, so
// that textures tile without seams, and the writing of a picture. Header
// only: each generator is one source file built by its own script.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace generator {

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
inline std::vector<float> fractal(int size, int basePeriod, int octaves, float persistence, std::uint32_t seed)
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

// Writes the picture, making its folder first; says what it wrote or why not.
inline bool writePicture(const QImage& image, const QString& path, const char* format, int quality)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

} // namespace generator
