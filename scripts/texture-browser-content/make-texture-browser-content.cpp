// Writes the content the texture browser's kinds open on and a few spray
// presets: Textures/Grunge (periodic grunge pictures, one named by digits),
// Textures/Normals/Stones (normal maps "normals_*.png" made from height
// noise), Textures/Particles/Leaves (leaf pictures on transparency, one with
// its normal map beside it) and Particles/Leaves (spray presets: a
// "unit.thread" property list naming those leaves and a preview).
// Deterministic: the same files on every run.
//
// Build and run through make-texture-browser-content.sh.
#include "../common/GeneratorSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using generator::fractal;

// Two noise fields drive one blend factor: the first gives an overall mottling, the second adds
// dense spots on top. Each pixel is then mixed channel by channel from `base` towards `stain`.
QImage grunge(int size, std::uint32_t seed, QColor base, QColor stain)
{
    const std::vector<float> v = fractal(size, 4, 5, 0.55f, seed);
    // Deriving a second seed keeps the spots from following the mottling. The arithmetic is
    // unsigned, so a large seed wraps instead of overflowing.
    const std::vector<float> spots = fractal(size, 8, 3, 0.5f, seed * 31u + 7u);
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float n = v[std::size_t(y * size + x)];
            // Only the peaks of the spot noise count: 0.55 and below gives 0, 0.675 gives 0.5, and
            // 0.8 and above gives 1.
            const float s = std::clamp((spots[std::size_t(y * size + x)] - 0.55f) * 4.0f, 0.0f, 1.0f);
            // Spots override the mottling instead of adding to it. With n = 0.5 and no spot t is
            // 0.25, mostly `base`; with s = 1 the first term drops out and t is 0.9 whatever n is.
            // Both parts stay within 0 to 1, so the mixed channels cannot leave the range between
            // the two colours.
            const float t = std::clamp(0.25f + 1.2f * (n - 0.5f), 0.0f, 1.0f) * (1.0f - s) + s * 0.9f;
            const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
            image.setPixel(x, y, qRgb(mix(base.red(), stain.red()), mix(base.green(), stain.green()), mix(base.blue(), stain.blue())));
        }
    return image;
}

// Rounded stones: a height field of soft cells, turned into a normal map.
QImage stonesNormalMap(int size, int cells, std::uint32_t seed)
{
    const generator::PeriodicNoise jitter(cells, seed);
    const std::vector<float> rough = fractal(size, 8, 3, 0.5f, seed + 99u);
    std::vector<float> height(std::size_t(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Positions are measured in cells, so with size 256 and 6 cells the pixel x = 128 lies
            // at u = 3.0.
            const double u = double(x) * cells / size, v = double(y) * cells / size;
            double best = 9.0;
            // The nearest stone centre may lie in a neighbouring cell, so the surrounding ones are
            // searched too. Looking only at the pixel's own cell would cut stones off at cell
            // borders.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int cx = int(std::floor(u)) + dx, cy = int(std::floor(v)) + dy;
                    // At the picture's edges cx runs from -1 to `cells`, so opposite edges meet
                    // without a seam only while `jitter` returns the same value for coordinates
                    // that are `cells` apart.
                    const double px = cx + 0.2 + 0.6 * jitter.at(cx + 0.5, cy + 0.5);
                    const double py = cy + 0.2 + 0.6 * jitter.at(cx + 0.25, cy + 0.75);
                    best = std::min(best, std::hypot(u - px, v - py));
                }
            // The height is 1 at a stone's centre and falls linearly to 0 at 0.625 of a cell; the
            // `max` keeps the gaps level beyond that. The rough noise is added afterwards, so it
            // grains stones and gaps alike.
            height[std::size_t(y * size + x)] = float(std::max(0.0, 1.0 - best * 1.6)) + 0.08f * rough[std::size_t(y * size + x)];
        }
    QImage image(size, size, QImage::Format_RGB32);
    // Neighbours wrap round the edges, which keeps the slopes continuous when the map is tiled.
    // `size` is added before the remainder because -1 % size would be negative in C++ and index
    // outside the vector.
    const auto h = [&](int x, int y) { return height[std::size_t(((y + size) % size) * size + (x + size) % size)]; };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (h(x + 1, y) - h(x - 1, y)) * 4.0f, dy = (h(x, y + 1) - h(x, y - 1)) * 4.0f;
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            const auto channel = [](float c) { return int(std::lround((c * 0.5f + 0.5f) * 255.0f)); };
            // Red is the negated x slope, but green keeps its sign because image y runs downwards,
            // so green points up the picture. Level ground gives 128, 128, 255; dx = 1 with dy = 0
            // gives 37, 128, 218.
            image.setPixel(x, y, qRgb(channel(-dx / length), channel(dy / length), channel(1.0f / length)));
        }
    return image;
}

// Two curves run from the tip down the right side and back up the left. `bend` moves the upper
// control points in opposite directions, so the outline stays symmetric: a positive value widens
// the upper part, a negative one narrows it.
QPainterPath leafPath(double size, double bend)
{
    QPainterPath path;
    path.moveTo(size * 0.5, size * 0.06);
    path.cubicTo(size * (0.9 + bend), size * 0.3, size * 0.8, size * 0.75, size * 0.5, size * 0.94);
    path.cubicTo(size * 0.2, size * 0.75, size * (0.1 - bend), size * 0.3, size * 0.5, size * 0.06);
    return path;
}

QImage leaf(int size, QColor colour, double bend)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = leafPath(size, bend);
    QLinearGradient shade(0, 0, size, size);
    shade.setColorAt(0, colour.lighter(130));
    shade.setColorAt(1, colour.darker(140));
    painter.fillPath(path, shade);
    painter.setPen(QPen(colour.darker(170), size / 60.0));
    painter.drawLine(QPointF(size * 0.5, size * 0.1), QPointF(size * 0.5, size * 0.92));
    // Side veins leave the midrib at 0.35, 0.5, 0.65 and 0.8 of the height, each pair rising by
    // 0.1 towards the edges.
    for (int i = 1; i <= 4; ++i) {
        const double y = size * (0.2 + 0.15 * i);
        painter.drawLine(QPointF(size * 0.5, y), QPointF(size * 0.32, y - size * 0.1));
        painter.drawLine(QPointF(size * 0.5, y), QPointF(size * 0.68, y - size * 0.1));
    }
    return image;
}

// The leaf's normal map: a dome across the leaf, flat outside.
QImage leafNormalMap(int size, double bend)
{
    QImage mask(size, size, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(leafPath(size, bend), Qt::white);
    }
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x - size * 0.5) / (size * 0.5);
            // Antialiased edge pixels count as leaf from about half coverage, so the normal map
            // has a hard border.
            const bool inside = qGray(mask.pixel(x, y)) > 127;
            // Red follows the horizontal position alone: for size 128, x = 64 gives 128 and x = 96
            // gives 191.
            const int r = inside ? int(std::lround((dx * 0.5 + 0.5) * 255)) : 128;
            image.setPixel(x, y, qRgba(r, 128, inside ? 230 : 255, 255));
        }
    return image;
}

// Scatters 40 small copies over a disc, taking the pictures in turn. `pictures` must not be empty,
// since its size is used as a divisor.
QImage presetPreview(const QList<QImage>& pictures, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A fixed start value makes the scatter repeatable. The generator relies on 32-bit wraparound,
    // and the shift by 8 drops the low bits, which repeat soonest in such a generator.
    std::uint32_t s = 17u;
    for (int i = 0; i < 40; ++i) {
        s = s * 1664525u + 1013904223u;
        const double angle = (s >> 8) % 360;
        s = s * 1664525u + 1013904223u;
        // The square root spreads the copies evenly over the area; without it they would crowd the
        // centre. A draw of 250 gives half the full radius.
        const double radius = size * 0.42 * std::sqrt(double((s >> 8) % 1000) / 1000.0);
        // Radians, unlike `angle`, which is in degrees for `rotate`. Each copy is placed about
        // 137.5 degrees further round than the last.
        const double a = i * 2.399963;
        const QPointF at(size / 2.0 + radius * std::cos(a), size / 2.0 + radius * std::sin(a));
        // Moving first and rotating second turns each copy about its own centre, as it is drawn
        // centred on the origin. Without the save and restore the transforms would pile up from
        // copy to copy.
        painter.save();
        painter.translate(at);
        painter.rotate(angle);
        const QImage& picture = pictures.at(i % pictures.size());
        const double side = size * 0.16;
        painter.drawImage(QRectF(-side / 2, -side / 2, side, side), picture);
        painter.restore();
    }
    return image;
}

// Creates the parent folders and replaces an existing file. The result of `mkpath` is not checked
// here because a missing folder makes the open fail, which is reported.
bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// A spray unit's archive naming `references`, in the XML property-list form.
QByteArray presetArchive(const QStringList& references, double cellSize, double sizeFluctuation)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    xml += "\t<key>unit name</key>\n\t<string>GX3PictureSprayUnit</string>\n";
    xml += "\t<key>dataRefArray</key>\n\t<array>\n";
    // References are inserted without escaping, so they must not contain characters special to
    // XML, such as & or <.
    for (const QString& reference : references)
        xml += "\t\t<string>" + reference.toUtf8() + "</string>\n";
    xml += "\t</array>\n";
    xml += "\t<key>InputHeight</key>\n\t<real>172</real>\n";
    xml += "\t<key>cellSize</key>\n\t<real>" + QByteArray::number(cellSize) + "</real>\n";
    xml += "\t<key>sizeFluctuation</key>\n\t<real>" + QByteArray::number(sizeFluctuation) + "</real>\n";
    xml += "</dict>\n</plist>\n";
    return xml;
}

} // namespace

// Exits with 2 on wrong usage, 1 when a step fails and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONTENT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir content(QString::fromLocal8Bit(argv[1]));
    const QString textures = content.filePath(QStringLiteral("Textures"));
    // The steps are chained with &&, so the first failure skips all the later ones, while files
    // already written stay in place.
    bool ok = generator::writePicture(grunge(256, 11u, QColor(200, 190, 170), QColor(70, 55, 40)),
                                      textures + QStringLiteral("/Grunge/Grunge_paper.jpg"), "JPG", 88)
              && generator::writePicture(grunge(256, 23u, QColor(150, 150, 155), QColor(40, 40, 45)),
                                         textures + QStringLiteral("/Grunge/concrete.jpg"), "JPG", 88)
              && generator::writePicture(grunge(256, 37u, QColor(160, 90, 50), QColor(60, 30, 20)),
                                         textures + QStringLiteral("/Grunge/rust.jpg"), "JPG", 88)
              && generator::writePicture(grunge(256, 41u, QColor(230, 230, 225), QColor(120, 110, 100)),
                                         textures + QStringLiteral("/Grunge/01.jpg"), "JPG", 88)
              && generator::writePicture(stonesNormalMap(256, 6, 5u), textures + QStringLiteral("/Normals/Stones/normals_cobble.png"), "PNG", -1)
              && generator::writePicture(stonesNormalMap(256, 10, 9u), textures + QStringLiteral("/Normals/Stones/normals_pebbles.png"), "PNG", -1);
    const QString leaves = textures + QStringLiteral("/Particles/Leaves");
    // These pictures are kept because the previews below draw them again. The bend of `green` must
    // match the one passed to `leafNormalMap`, or the normal map's outline would not fit the leaf.
    const QImage green = leaf(128, QColor(80, 150, 50), 0.05), orange = leaf(128, QColor(220, 120, 30), -0.08),
                 red = leaf(128, QColor(180, 40, 30), 0.12);
    ok = ok && generator::writePicture(green, leaves + QStringLiteral("/leaf_green.png"), "PNG", -1)
         && generator::writePicture(leafNormalMap(128, 0.05), leaves + QStringLiteral("/normals_leaf_green.png"), "PNG", -1)
         && generator::writePicture(orange, leaves + QStringLiteral("/leaf_orange.png"), "PNG", -1)
         && generator::writePicture(red, leaves + QStringLiteral("/leaf_red.png"), "PNG", -1);
    const QString presets = content.filePath(QStringLiteral("Particles/Leaves"));
    // The references leave out the leading Textures folder, so renaming a leaf picture above means
    // changing its name here as well.
    ok = ok && writeText(presets + QStringLiteral("/Autumn.gyxstyle/unit.thread"),
                         presetArchive({QStringLiteral("Particles/Leaves/leaf_orange.png"), QStringLiteral("Particles/Leaves/leaf_red.png")}, 0.12, 0.3))
         && QDir().mkpath(presets + QStringLiteral("/Autumn.gyxstyle/Resources"))
         && generator::writePicture(presetPreview({orange, red}, 172), presets + QStringLiteral("/Autumn.gyxstyle/Quicklook/Preview.png"), "PNG", -1)
         && writeText(presets + QStringLiteral("/Spring.gyxstyle/unit.thread"),
                      presetArchive({QStringLiteral("Particles/Leaves/leaf_green.png")}, 0.09, 0.2))
         && QDir().mkpath(presets + QStringLiteral("/Spring.gyxstyle/Resources"))
         && generator::writePicture(presetPreview({green}, 172), presets + QStringLiteral("/Spring.gyxstyle/Quicklook/Preview.png"), "PNG", -1);
    return ok ? 0 : 1;
}
