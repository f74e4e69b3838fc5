// The shapes picker's own content: soft watercolour blots (PNG, drawn from
// value noise), badge outlines and small icon-art folders (SVG, written as
// text from a few parametric outlines).
#include "GeneratorSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QString>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Creates the folder first, because QFile does not, and replaces an existing file. A failure is
// printed and returned, so the caller can go on with the next file.
bool writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// Fixes the coordinate space of all the outlines: 0 to 100 both ways, with the centre at (50, 50).
// Shapes passed in must fit that square.
QString svg(const QString& body)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n%1\n</svg>\n")
        .arg(body);
}

// A closed polygon through points on a circle whose radius alternates
// between `outer` and `inner` (a star) or stays `outer` (inner = outer).
QString starPath(int points, double outer, double inner, double turn = -std::numbers::pi / 2)
{
    QString d;
    // A star has a corner for each tip and each notch: 5 points give 10 corners, 36 degrees apart.
    // The exact comparison of doubles works when the caller passes the same number twice, as the
    // hexagon does with 46.
    const int corners = inner == outer ? points : points * 2;
    for (int i = 0; i < corners; ++i) {
        const double radius = (inner == outer || i % 2 == 0) ? outer : inner;
        // SVG's y axis points down, so the default turn of minus a quarter circle puts the first
        // corner at the top: (50, 2) for a radius of 48. A turn of 0 starts at the right.
        const double angle = turn + 2 * std::numbers::pi * i / corners;
        // The first corner moves the pen and the others draw lines. QString::arg writes a decimal
        // point in any locale here, which SVG needs.
        d += QStringLiteral("%1%2 %3 ").arg(i == 0 ? "M" : "L").arg(50 + radius * std::cos(angle), 0, 'f', 2).arg(50 + radius * std::sin(angle), 0, 'f', 2);
    }
    return QStringLiteral("<path d=\"%1Z\" fill=\"#000\"/>").arg(d);
}

// A round badge with a scalloped rim: `bumps` arcs around a circle.
QString scallopPath(int bumps, double radius, double depth)
{
    QString d;
    // Twelve straight pieces stand in for each arc. The number is even, so a step falls exactly on
    // the notch in the middle: with 12 bumps a step is 2.5 degrees and the first notch, at 15
    // degrees, is step 6.
    const int steps = bumps * 12;
    for (int i = 0; i <= steps; ++i) {
        const double angle = 2 * std::numbers::pi * i / steps;
        // The absolute cosine touches zero once per bump, which makes the sharp notches. With
        // radius 48 and depth 6 the rim moves between 42 and 48.
        const double r = radius - depth + depth * std::abs(std::cos(angle * bumps / 2));
        d += QStringLiteral("%1%2 %3 ").arg(i == 0 ? "M" : "L").arg(50 + r * std::cos(angle), 0, 'f', 2).arg(50 + r * std::sin(angle), 0, 'f', 2);
    }
    return QStringLiteral("<path d=\"%1Z\" fill=\"#000\"/>").arg(d);
}

// A watercolour blot: a noisy disc whose edge pools darker, in one hue.
QImage watercolor(int size, std::uint32_t seed, QColor hue)
{
    const std::vector<float> noise = generator::fractal(size, 4, 5, 0.55f, seed);
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distances from the centre in units of half the picture, so 1 is the middle of a
            // side.
            const double dx = (x - size / 2.0) / (size / 2.0), dy = (y - size / 2.0) / (size / 2.0);
            const double n = noise[std::size_t(y * size + x)];
            // Positive inside the blot. The noise, from 0 to 1, moves the rim between 0.62 and
            // 0.97 of the half size, so the blot stays clear of the picture's border.
            const double edge = 0.62 + 0.35 * n - std::sqrt(dx * dx + dy * dy);
            double alpha = 0;
            // Outside the rim the pixel stays fully transparent. With noise at 0.5 the inside has
            // alpha 0.55 and the narrow band along the rim 0.85; the cap matters in that band once
            // the noise passes 0.875.
            if (edge > 0)
                alpha = std::min(1.0, 0.35 + 0.4 * n + (edge < 0.06 ? 0.3 : 0.0));
            image.setPixelColor(x, y, QColor(hue.red(), hue.green(), hue.blue(), int(alpha * 255)));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Resources");
    const QString shapes = resources + QStringLiteral("/Content/Shapes");
    // Gathered with &=, which still runs the call on its right after a failure: each file is
    // tried, and the exit code is 1 if one of them failed.
    bool ok = true;

    const struct
    {
        const char* name;
        QColor hue;
    } blots[] = {{"Watercolor Blue", QColor(40, 90, 200)}, {"Watercolor Rose", QColor(210, 60, 110)},
                 {"Watercolor Green", QColor(50, 150, 80)}, {"Watercolor Ochre", QColor(200, 140, 40)}};
    // Each blot takes the next seed and so gets its own outline. Reordering the table gives the
    // blots different shapes.
    std::uint32_t seed = 17;
    for (const auto& blot : blots)
        ok &= generator::writePicture(watercolor(256, seed++, blot.hue),
                                      shapes + QStringLiteral("/Watercolor/") + QLatin1String(blot.name) + QStringLiteral(".png"), "PNG", -1);

    ok &= writeText(shapes + QStringLiteral("/Badges/Badge Star.svg"), svg(starPath(16, 48, 40)));
    ok &= writeText(shapes + QStringLiteral("/Badges/Badge Scallop.svg"), svg(scallopPath(12, 48, 6)));
    ok &= writeText(shapes + QStringLiteral("/Badges/Badge Shield.svg"),
                    svg(QStringLiteral("<path d=\"M50 4 L92 18 L88 58 Q80 84 50 96 Q20 84 12 58 L8 18 Z\" fill=\"#000\"/>")));
    ok &= writeText(shapes + QStringLiteral("/Badges/Badge Ribbon.svg"),
                    svg(QStringLiteral("<circle cx=\"50\" cy=\"40\" r=\"34\" fill=\"#000\"/>"
                                       "<path d=\"M30 66 L20 98 L36 88 L46 98 L50 72 Z M70 66 L80 98 L64 88 L54 98 L50 72 Z\" fill=\"#000\"/>")));

    const QString art = shapes + QStringLiteral("/IconArt");
    ok &= writeText(art + QStringLiteral("/Symbols/Star Five.svg"), svg(starPath(5, 48, 20)));
    ok &= writeText(art + QStringLiteral("/Symbols/Sparkle.svg"), svg(starPath(4, 48, 10)));
    // Equal radii make a plain polygon with six corners, and the turn of 0 puts one at the right.
    ok &= writeText(art + QStringLiteral("/Symbols/Hexagon.svg"), svg(starPath(6, 46, 46, 0)));
    ok &= writeText(art + QStringLiteral("/Symbols/Plus.svg"),
                    svg(QStringLiteral("<path d=\"M38 6 H62 V38 H94 V62 H62 V94 H38 V62 H6 V38 H38 Z\" fill=\"#000\"/>")));
    ok &= writeText(art + QStringLiteral("/Nature/Leaf.svg"),
                    svg(QStringLiteral("<path d=\"M10 90 Q10 10 90 10 Q90 90 10 90 Z\" fill=\"#000\"/>")));
    ok &= writeText(art + QStringLiteral("/Nature/Drop.svg"),
                    svg(QStringLiteral("<path d=\"M50 4 Q84 50 84 64 Q84 98 50 98 Q16 98 16 64 Q16 50 50 4 Z\" fill=\"#000\"/>")));
    ok &= writeText(art + QStringLiteral("/Nature/Sun.svg"), svg(starPath(12, 48, 34)));
    return ok ? 0 : 1;
}
