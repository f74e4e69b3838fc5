#pragma once

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <array>
#include <cmath>
#include <functional>
#include <random>

// Small working-space images for the engine's tests, and renders of them.
namespace citest {

using Pixel = std::array<double, 4>; // premultiplied r, g, b, a

// A w x h image at `origin` whose pixels come from f(x, y) (working coordinates).
inline CIImage makeImage(int w, int h, const std::function<Pixel(int, int)>& f, QPoint origin = QPoint())
{
    CIBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel p = f(origin.x() + x, origin.y() + y);
            b.setPixel(x, y, CIFloat4{float(p[0]), float(p[1]), float(p[2]), float(p[3])});
        }
    return CIImage::imageWithBitmap(b, origin);
}

// Premultiplied pixels with random colour and alpha in [0.1, 1].
inline CIImage randomImage(int w, int h, unsigned seed, QPoint origin = QPoint(), bool opaque = false)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    CIBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = opaque ? 1.0 : 0.1 + 0.9 * u(rng);
            b.setPixel(x, y, CIFloat4{float(u(rng) * a), float(u(rng) * a), float(u(rng) * a), float(a)});
        }
    return CIImage::imageWithBitmap(b, origin);
}

struct Rendered
{
    CIBitmap bitmap;
    QRect rect;
    Pixel at(int x, int y) const
    {
        const CIFloat4 p = bitmap.pixel(x - rect.x(), y - rect.y());
        return Pixel{p[0], p[1], p[2], p[3]};
    }
};

inline Rendered render(const CIImage& image, const QRect& rect)
{
    return Rendered{CIContext().createBitmap(image, QRectF(rect)), rect};
}

inline double maxDifference(const Rendered& a, const Rendered& b)
{
    double worst = 0.0;
    for (int y = a.rect.y(); y < a.rect.y() + a.rect.height(); ++y)
        for (int x = a.rect.x(); x < a.rect.x() + a.rect.width(); ++x) {
            const Pixel p = a.at(x, y), q = b.at(x, y);
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::fabs(p[size_t(k)] - q[size_t(k)]));
        }
    return worst;
}

} // namespace citest
