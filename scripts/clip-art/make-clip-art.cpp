// Writes the clip art of the pictures page into the content library:
// ClipArt/Backgrounds (full pictures a design is set on: a sky of clouds, a
// dusk gradient, soft out-of-focus lights, a paper texture) and
// ClipArt/Light_effects (light on black, to be screened over a design: a
// glow, a flare with rings, rays and sparkles). Deterministic: the same
// files on every run. The pictures are 360 × 240, small enough for the
// content library (each file under 8 KiB); layers stretch them.
//
// Build and run through make-clip-art.sh.
#include "../common/GeneratorSupport.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using generator::fractal;

// Every picture here has this size, and sample() scales its lattice to it. The effects place their
// lights as fractions of it, but their small radii are plain pixels.
constexpr int kWidth = 360;
constexpr int kHeight = 240;
// The content library keeps each shipped file under 8 KiB.
constexpr int kQuality = 70;

// Blends each channel from a (t = 0) to b (t = 1), cutting off fractions: 226 and 248 at 0.5 give
// 237. The result is opaque whatever the alpha of a and b.
QRgb mix(QColor a, QColor b, float t)
{
    // Noise is passed in directly, so a value outside 0 to 1 is held at the nearer colour and no
    // channel leaves its range.
    t = std::clamp(t, 0.0f, 1.0f);
    return qRgb(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                int(a.blue() + (b.blue() - a.blue()) * t));
}

// Noise of the square lattice stretched over the picture.
float sample(const std::vector<float>& noise, int size, int x, int y)
{
    // Takes the nearest lattice value without smoothing. Multiplying before the integer division
    // matters, since x / kWidth alone would be 0 for every column. With size 512 the last pixel
    // (359, 239) reads column 510 of row 509, so the index stays inside size * size values.
    return noise[std::size_t((y * size / kHeight) * size + (x * size / kWidth))];
}

QImage cloudySky()
{
    // The same size goes to fractal() and to sample(), which uses it as the row length; different
    // values would read the wrong cells.
    const int size = 512;
    const std::vector<float> clouds = fractal(size, 4, 6, 0.55f, 11);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb sky = mix(QColor(52, 104, 190), QColor(160, 200, 240), float(y) / kHeight);
            // Noise up to 0.45 leaves clear sky and noise from about 0.78 is full cloud. Between
            // them the cover rises evenly, so 0.6 gives 0.45.
            const float c = std::clamp((sample(clouds, size, x, y) - 0.45f) * 3.0f, 0.0f, 1.0f);
            image.setPixel(x, y, mix(QColor(sky), QColor(250, 250, 252), c));
        }
    return image;
}

QImage duskGradient()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient dusk(0, 0, 0, kHeight);
    dusk.setColorAt(0.0, QColor(24, 20, 72));
    dusk.setColorAt(0.55, QColor(186, 72, 110));
    dusk.setColorAt(1.0, QColor(250, 176, 92));
    painter.fillRect(image.rect(), dusk);
    return image;
}

QImage softLights()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // A new QImage holds undefined pixels and the Plus mode below adds to what is there, so the
    // ground has to be filled first.
    image.fill(QColor(14, 22, 40));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    std::uint32_t s = 5;
    // Steps a 32-bit state that wraps on overflow. Dropping the low 8 bits leaves 24, which a
    // float holds exactly, so the result is at least 0 and below 1.
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    // Each light takes five draws from the one sequence, so adding or removing a draw changes all
    // the lights after it.
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(next() * kWidth, next() * kHeight);
        const qreal radius = 6 + next() * 24;
        QRadialGradient light(centre, radius);
        const QColor colour = QColor::fromHsvF(0.08 + next() * 0.55, 0.6, 0.5, 0.35 + next() * 0.3);
        light.setColorAt(0.0, colour);
        // The same colour at 0 and 0.8 makes a flat disc, and only the outer fifth of the radius
        // fades out.
        light.setColorAt(0.8, colour);
        light.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.setBrush(light);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, radius, radius);
    }
    return image;
}

QImage paper()
{
    const int size = 512;
    const std::vector<float> grain = fractal(size, 32, 4, 0.6f, 23);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, mix(QColor(226, 214, 190), QColor(248, 242, 228), sample(grain, size, x, y)));
    return image;
}

// Light effects: bright on black, screened over a design.
QImage glow()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The radius is 132 pixels, a little more than half the height, so a faint light still touches
    // the top and bottom edges. Past the last stop the gradient goes on in black, which fills the
    // sides and corners.
    QRadialGradient light(QPointF(kWidth / 2.0, kHeight / 2.0), kHeight * 0.55);
    light.setColorAt(0.0, QColor(255, 250, 230));
    light.setColorAt(0.15, QColor(255, 200, 110));
    light.setColorAt(0.5, QColor(120, 60, 20));
    light.setColorAt(1.0, Qt::black);
    painter.fillRect(image.rect(), light);
    return image;
}

QImage flare()
{
    QImage image = glow();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const QPointF source(kWidth * 0.3, kHeight * 0.3);
    // Runs from (108, 72) to (252, 168), a line through the glow's centre. Each stop is a share of
    // this vector: 0.5 would be the centre, and 1.1 lies past the end at about (266, 178).
    const QPointF across(kWidth * 0.7 - source.x(), kHeight * 0.7 - source.y());
    const qreal stops[] = {0.35, 0.6, 0.8, 1.1};
    const int hues[] = {40, 190, 280, 120};
    for (int i = 0; i < 4; ++i) {
        const QPointF centre = source + across * stops[i];
        const qreal radius = 9 + 8 * i;
        QRadialGradient ring(centre, radius);
        ring.setColorAt(0.0, QColor::fromHsv(hues[i], 120, 60));
        ring.setColorAt(0.85, QColor::fromHsv(hues[i], 160, 110));
        // Black adds nothing in the Plus mode, so the ring fades into the glow without a dark rim.
        ring.setColorAt(1.0, Qt::black);
        painter.setBrush(ring);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, radius, radius);
    }
    return image;
}

QImage rays()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The source lies 24 pixels above the picture, so the distance is never 0 and the angles stay
    // between 0 and half a turn.
    const QPointF source(kWidth * 0.5, -kHeight * 0.1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double angle = std::atan2(y - source.y(), x - source.x());
            // The sine repeats every 22.5 degrees, which gives eight beams over the half turn. The
            // sixth power narrows them: halfway up the sine, 0.5 falls to about 0.016.
            const double beams = std::pow(0.5 + 0.5 * std::sin(angle * 16.0), 6.0);
            const double fall = std::exp(-std::hypot(x - source.x(), y - source.y()) / (kHeight * 0.8));
            // The clamp is needed near the source: at distance 24 the fall is about 0.88, and a
            // beam's middle would reach 315.
            const int v = std::clamp(int(255 * beams * fall * 1.4), 0, 255);
            image.setPixel(x, y, qRgb(v, std::clamp(int(v * 0.95), 0, 255), std::clamp(int(v * 0.8), 0, 255)));
        }
    return image;
}

QImage sparkles()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    std::uint32_t s = 17;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 36; ++i) {
        const QPointF centre(next() * kWidth, next() * kHeight);
        const qreal size = 1.5 + next() * 8;
        QRadialGradient core(centre, size);
        core.setColorAt(0.0, QColor(255, 255, 255));
        core.setColorAt(0.3, QColor(200, 220, 255, 160));
        core.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.setBrush(core);
        // The star's pen from the previous round is still set at this point; without this the core
        // would get an outline.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, size, size);
        // The four-pointed star of the sparkle.
        painter.setPen(QPen(QColor(180, 200, 255, 140), 1.2));
        // The arms reach 2.5 times the core's radius to each side, so a core of 4 pixels has a
        // star 20 pixels across.
        painter.drawLine(centre - QPointF(size * 2.5, 0), centre + QPointF(size * 2.5, 0));
        painter.drawLine(centre - QPointF(0, size * 2.5), centre + QPointF(0, size * 2.5));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const QString content = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Resources/Content");
    const QString backgrounds = content + QStringLiteral("/ClipArt/Backgrounds/");
    const QString lights = content + QStringLiteral("/ClipArt/Light_effects/");
    bool ok = true;
    // With &= the call on the right runs even after a failure, so one picture that cannot be
    // written does not hold back the others, and the exit status still becomes 1.
    ok &= generator::writePicture(cloudySky(), backgrounds + QStringLiteral("cloudy_sky.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(duskGradient(), backgrounds + QStringLiteral("dusk_gradient.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(softLights(), backgrounds + QStringLiteral("soft_lights.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(paper(), backgrounds + QStringLiteral("paper.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(glow(), lights + QStringLiteral("glow.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(flare(), lights + QStringLiteral("flare.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(rays(), lights + QStringLiteral("rays.jpg"), "JPEG", kQuality);
    ok &= generator::writePicture(sparkles(), lights + QStringLiteral("sparkles.jpg"), "JPEG", kQuality);
    return ok ? 0 : 1;
}
