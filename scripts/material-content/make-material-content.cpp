// Writes what the 3D material unit names by default, into the application's
// resources folder:
// - Content/Textures/3DPanoramas/6.jpg: the default environment map, an
//   equirectangular studio (soft light boxes above, a dim floor below),
//   seamless across its left and right edges;
// - Content/Textures/Normals/Grunge/normals_noise.jpg: the default normal
//   map, tangent-space normals of a periodic noise relief (tiles without
//   seams);
// - Content/3DMaterials/Bump Mapping/default (the first template of a new
//   3D layer), Simple/Simple_01 … Simple_04 and Metal/Gold, Metal/Chrome:
//   material templates, XML property lists {"material unit 3D": archive},
//   each with the picture the material browser shows for it,
//   their colours as keyed archives, each with the same light rig (a white
//   key light above left, a dimmer fill light from the right, two more
//   spots off), so that a layer given any of them is lit;
// - a.pdf: the sample glyph of the material previews, a lower-case "a" as
//   filled vector paths on one page.
// Deterministic: the same files on every run.
//
// Build and run through make-material-content.sh.
#include "../common/GeneratorSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// ---- Environment map -----------------------------------------------------------------

// A soft-edged light box on the sphere: longitude and latitude of its centre
// and its half extents, in radians.
struct LightBox
{
    double longitude, latitude, halfWidth, halfHeight, intensity;
};

double boxLight(const LightBox& box, double longitude, double latitude)
{
    // Longitude wraps: the panorama's left and right edges meet.
    double dx = std::remainder(longitude - box.longitude, 2 * pi);
    const double ex = std::abs(dx) / box.halfWidth;
    const double ey = std::abs(latitude - box.latitude) / box.halfHeight;
    const double e = std::max(ex, ey);
    if (e >= 1.4)
        return 0.0;
    // Flat inside, falling off softly over the rim.
    return box.intensity * (e <= 1.0 ? 1.0 : 1.0 - (e - 1.0) / 0.4 * ((e - 1.0) / 0.4));
}

QImage panorama(int width, int height)
{
    const LightBox boxes[] = {
        {-0.9, 0.55, 0.35, 0.18, 1.0},
        {1.3, 0.45, 0.25, 0.25, 0.85},
        {2.8, 0.9, 0.5, 0.12, 0.7},
        {0.2, 1.25, 0.9, 0.12, 0.6},
    };
    const generator::PeriodicNoise noise(16, 606u);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const double latitude = pi / 2 - (y + 0.5) / height * pi; // +π/2 at the top row
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double longitude = (x + 0.5) / width * 2 * pi - pi;
            double r, g, b;
            if (latitude >= 0) {
                // The studio's walls and ceiling: cool grey, darker upwards.
                const double t = latitude / (pi / 2);
                r = 0.55 - 0.35 * t;
                g = 0.58 - 0.35 * t;
                b = 0.64 - 0.32 * t;
            } else {
                // The floor: warm and dim, with a faint mottle.
                const double t = -latitude / (pi / 2);
                const double mottle = noise.at(double(x) * 16 / width, double(y) * 16 / width) - 0.5;
                r = 0.30 - 0.15 * t + 0.04 * mottle;
                g = 0.27 - 0.14 * t + 0.04 * mottle;
                b = 0.24 - 0.13 * t + 0.04 * mottle;
            }
            // A bright band where the floor meets the walls.
            const double horizon = std::exp(-latitude * latitude / 0.004) * 0.25;
            double light = horizon;
            for (const LightBox& box : boxes)
                light += boxLight(box, longitude, latitude);
            r += light;
            g += light;
            b += light * 0.97;
            auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
            row[x] = qRgb(byte(r), byte(g), byte(b));
        }
    }
    return image;
}

// ---- Normal map ----------------------------------------------------------------------

QImage normalsOfNoise(int size)
{
    const std::vector<float> height = generator::fractal(size, 8, 5, 0.55f, 4711u);
    auto at = [&](int x, int y) {
        x = ((x % size) + size) % size;
        y = ((y % size) + size) % size;
        return height[std::size_t(y * size + x)];
    };
    const float strength = 6.0f;
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Slopes by central differences; rows run downwards, normals' y up.
            const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * strength;
            const float dy = (at(x, y - 1) - at(x, y + 1)) * 0.5f * strength;
            float nx = -dx, ny = -dy, nz = 1.0f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= length;
            ny /= length;
            nz /= length;
            auto byte = [](float v) { return int(std::lround(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f)); };
            row[x] = qRgb(byte(nx), byte(ny), byte(nz));
        }
    }
    return image;
}

// ---- Material templates --------------------------------------------------------------

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A colour as the keyed archive the material reads: device RGB components
// as text.
QByteArray colorArchive(double r, double g, double b)
{
    const QByteArray components =
        QByteArray::number(r, 'g', 6) + ' ' + QByteArray::number(g, 'g', 6) + ' ' + QByteArray::number(b, 'g', 6)
        + '\0';
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\"><dict>"
                      "<key>$archiver</key><string>NSKeyedArchiver</string>"
                      "<key>$objects</key><array>"
                      "<string>$null</string>"
                      "<dict><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict>"
                      "<key>NSColorSpace</key><integer>2</integer>"
                      "<key>NSRGB</key><data>")
           + components.toBase64()
           + QByteArray("</data></dict>"
                        "<dict><key>$classes</key><array><string>NSColor</string><string>NSObject</string></array>"
                        "<key>$classname</key><string>NSColor</string></dict>"
                        "</array>"
                        "<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
                        "<key>$version</key><integer>100000</integer>"
                        "</dict></plist>\n");
}

struct Template
{
    const char* path; // category/file
    const char* displayName;
    double ambient[3], diffuse[3], specular[3];
    double glossiness;
    bool environment;
    double environmentPower;
    bool bump;
    double bumpPower;
    bool toon;
    double toonGradient;
};

// The lighting unit's archive every template carries: its light dictionary
// as a plain property list, each spot's place as the numbers X, Y, Z (a
// direction from the object, times the rig's radius), its colours as keyed
// archives.
QByteArray lightRig()
{
    struct Spot
    {
        const char* name;
        bool on;
        double x, y, z;
        double level;
    };
    const Spot spots[] = {
        {"Spot1", true, -0.55, 0.6, 0.75, 1.0},
        {"Spot2", true, 0.8, -0.15, 0.6, 0.45},
        {"Spot3", false, 0.45, 0.0, -0.89, 1.0},
        {"Spot4", false, -0.91, 0.0, -0.42, 1.0},
    };
    QByteArray rig = "<key>lighting unit 3D</key><dict>"
                     "<key>Brightness</key><real>1</real>"
                     "<key>AmbientLightColor</key><data>"
                     + colorArchive(1, 1, 1).toBase64() + "</data><key>LightDictionary</key><dict><key>Spotlights</key><dict>";
    for (const Spot& spot : spots) {
        const QByteArray colour = colorArchive(spot.level, spot.level, spot.level).toBase64();
        rig += QByteArray("<key>") + spot.name + "</key><dict>"
               + "<key>state</key>" + (spot.on ? "<true/>" : "<false/>")
               + "<key>Shadow</key><false/>"
               + "<key>X</key><real>" + QByteArray::number(spot.x, 'g', 6) + "</real>"
               + "<key>Y</key><real>" + QByteArray::number(spot.y, 'g', 6) + "</real>"
               + "<key>Z</key><real>" + QByteArray::number(spot.z, 'g', 6) + "</real>"
               + "<key>DiffuseColor</key><data>" + colour + "</data>"
               + "<key>SpecularColor</key><data>" + colour + "</data></dict>";
    }
    return rig + "</dict></dict></dict>";
}

// The picture the material browser shows for a template: a ball in the
// template's colours under the template's own two lights (a key light above
// left, a fill light from the right), with its highlight, its toon steps,
// a reflection of a bright sky above a dim floor for a metal, and a grain
// for a bumpy one. Drawn here rather than by the 3D engine, so that the
// content builds without a display; deterministic.
QImage templatePreview(const Template& t, int side)
{
    struct Light
    {
        double x, y, z, level;
    };
    auto normalised = [](double x, double y, double z) {
        const double length = std::sqrt(x * x + y * y + z * z);
        return std::array<double, 3>{x / length, y / length, z / length};
    };
    const Light rig[] = {{-0.55, 0.6, 0.75, 1.0}, {0.8, -0.15, 0.6, 0.45}};
    const double shininess = 4.0 + t.glossiness * 60.0;
    const double steps = t.toon ? std::max(2.0, std::round(1.0 / std::max(0.1, t.toonGradient))) : 0.0;
    const generator::PeriodicNoise grain(32, 909u);
    QImage image(side, side, QImage::Format_ARGB32);
    const double radius = side * 0.42;
    const double centre = side * 0.5;
    for (int py = 0; py < side; ++py) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < side; ++px) {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            // Four samples a pixel smooth the ball's rim.
            for (int sample = 0; sample < 4; ++sample) {
                const double x = (px + 0.25 + 0.5 * (sample % 2) - centre) / radius;
                const double y = (centre - (py + 0.25 + 0.5 * (sample / 2))) / radius;
                const double r2 = x * x + y * y;
                if (r2 > 1.0)
                    continue;
                ++covered;
                std::array<double, 3> n{x, y, std::sqrt(1.0 - r2)};
                if (t.bump) {
                    // The grain's slope across the ball, 16 cells wide.
                    const double u = (x + 1.0) * 8.0, v = (y + 1.0) * 8.0;
                    const double du = grain.at(u + 0.2, v) - grain.at(u - 0.2, v);
                    const double dv = grain.at(u, v + 0.2) - grain.at(u, v - 0.2);
                    n = normalised(n[0] - du * t.bumpPower * 2.0, n[1] - dv * t.bumpPower * 2.0, n[2]);
                }
                double diffuse = 0, highlight = 0;
                for (const Light& light : rig) {
                    const auto l = normalised(light.x, light.y, light.z);
                    diffuse += light.level * std::max(0.0, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
                    const auto h = normalised(l[0], l[1], l[2] + 1.0);
                    highlight += light.level * std::pow(std::max(0.0, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]), shininess);
                }
                if (steps > 0)
                    diffuse = std::floor(diffuse * steps + 0.5) / steps;
                // The sky a metal reflects: bright above, dim below.
                const double reflectedY = 2.0 * n[2] * n[1];
                const double sky = t.environment ? t.environmentPower * (0.25 + 0.55 * std::clamp(reflectedY * 0.5 + 0.5, 0.0, 1.0)) : 0.0;
                for (int c = 0; c < 3; ++c)
                    sum[c] += t.ambient[c] + t.diffuse[c] * diffuse * (1.0 - 0.5 * sky) + t.specular[c] * (highlight + sky);
            }
            if (!covered) {
                row[px] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto channel = [&](int c) { return int(std::lround(std::clamp(sum[c] / covered, 0.0, 1.0) * 255.0)); };
            const int alpha = covered * 255 / 4;
            row[px] = qPremultiply(qRgba(channel(0), channel(1), channel(2), alpha));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray templateFile(const Template& t)
{
    QByteArray entries;
    auto key = [&](const char* name) { entries += QByteArray("<key>") + name + "</key>"; };
    auto real = [&](const char* name, double value) {
        key(name);
        entries += "<real>" + QByteArray::number(value, 'g', 6) + "</real>";
    };
    auto flag = [&](const char* name, bool value) {
        key(name);
        entries += value ? "<true/>" : "<false/>";
    };
    auto string = [&](const char* name, const QString& value) {
        key(name);
        entries += "<string>" + escaped(value) + "</string>";
    };
    auto data = [&](const char* name, const QByteArray& value) {
        key(name);
        entries += "<data>" + value.toBase64() + "</data>";
    };
    string("unit name", QStringLiteral("materialUnit"));
    real("BuildVersion", 1094);
    string("Material3DDisplayName", QString::fromUtf8(t.displayName));
    data("AmbientColorData", colorArchive(t.ambient[0], t.ambient[1], t.ambient[2]));
    data("DiffuseColorData", colorArchive(t.diffuse[0], t.diffuse[1], t.diffuse[2]));
    data("SpecularColorData", colorArchive(t.specular[0], t.specular[1], t.specular[2]));
    real("ModelGlossiness", t.glossiness);
    real("TextureScale", 15);
    flag("HasEnvironment", t.environment);
    if (t.environment)
        string("EnvironmentFileName", QStringLiteral("3DPanoramas/6.jpg"));
    real("EnvironmentPower", t.environmentPower);
    flag("HasBumpMap", t.bump);
    if (t.bump) {
        string("NormalMapFileName", QStringLiteral("Normals/Grunge/normals_noise.jpg"));
        key("NormalMapTextureKind");
        entries += "<integer>1</integer>";
    }
    real("BumpPower", t.bumpPower);
    real("NormalMapScale", 1);
    flag("ShowToonGradient", t.toon);
    real("ToonGradient", t.toonGradient);
    real("GlassTransparency", 0.7);
    flag("HasReflectionMap", false);
    data("PreviewImageData", pngBytes(templatePreview(t, 128)));
    entries += lightRig();
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\">\n<dict><key>material unit 3D</key><dict>")
           + entries + QByteArray("</dict></dict>\n</plist>\n");
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// ---- Sample glyph --------------------------------------------------------------------

// A double-storey "a", about 100 units tall, y down as the painter draws.
QPainterPath glyphA()
{
    QPainterPath bowl;
    bowl.addEllipse(QRectF(8, 52, 70, 56));
    QPainterPath counter;
    counter.addEllipse(QRectF(26, 66, 36, 30));
    QPainterPath stem;
    stem.addRoundedRect(QRectF(62, 30, 20, 78), 6, 6);
    // The arch over the bowl: a thick half ring that ends in a short tail.
    QPainterPath archOuter;
    archOuter.moveTo(82, 44);
    archOuter.cubicTo(82, 14, 60, 6, 44, 6);
    archOuter.cubicTo(26, 6, 12, 14, 10, 32);
    archOuter.lineTo(30, 34);
    archOuter.cubicTo(32, 26, 38, 22, 46, 22);
    archOuter.cubicTo(58, 22, 64, 30, 64, 44);
    archOuter.closeSubpath();
    QPainterPath glyph = bowl.subtracted(counter).united(stem).united(archOuter);
    return glyph.simplified();
}

bool writeGlyph(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter pdf(path);
    pdf.setResolution(72);
    // Drawn ten times the outline's own size: the preview scales the drawing
    // by 0.01 and extrudes it 3.2 deep, so the letter stands about 11 units
    // high in front of its depth.
    pdf.setPageSize(QPageSize(QSizeF(900, 1140), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(QStringLiteral("Glyphex"));
    QPainter painter(&pdf);
    if (!painter.isActive()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(10, 10);
    painter.fillPath(glyphA(), Qt::black);
    painter.end();
    // The writer stamps the time of day; a fixed date of the same length
    // keeps the file the same on every run (and its offsets valid).
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    QByteArray contents = file.readAll();
    const QByteArray stamp("/CreationDate (D:");
    if (const qsizetype at = contents.indexOf(stamp); at >= 0)
        contents.replace(at + stamp.size(), 14, "20000101000000");
    file.seek(0);
    file.write(contents);
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

} // namespace

// The plain white texture a solid-colour material names, tinted by the
// material's colour.
QImage whiteTexture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The picture a template without its own preview shows: a lit sphere.
QImage defaultPreview(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient light(side * 0.38, side * 0.34, side * 0.62);
    light.setColorAt(0, QColor(250, 250, 250));
    light.setColorAt(0.55, QColor(150, 150, 155));
    light.setColorAt(1, QColor(60, 60, 66));
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8));
    return image;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <application resources folder>\n", argv[0]);
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    const Template templates[] = {
        // path, name, ambient, diffuse, specular, glossiness, environment,
        // its power, bump, its power, toon, its steps
        {"Bump Mapping/default", "Default", {0.2, 0.2, 0.2}, {0.7, 0.7, 0.7}, {0.9, 0.9, 0.9}, 0.5,
         false, 0, false, 0.5, false, 0.3},
        {"Simple/Simple_01", "Matte White", {0.25, 0.25, 0.25}, {0.85, 0.85, 0.85}, {0.2, 0.2, 0.2}, 0.2,
         false, 0, false, 0.5, false, 0.3},
        {"Simple/Simple_02", "Soft Grey", {0.2, 0.2, 0.2}, {0.7, 0.7, 0.7}, {0.9, 0.9, 0.9}, 0.5,
         false, 0, false, 0.5, false, 0.3},
        {"Simple/Simple_03", "Red Toon", {0.3, 0.05, 0.05}, {0.85, 0.15, 0.12}, {1, 1, 1}, 0.7,
         false, 0, false, 0.5, true, 0.3},
        {"Simple/Simple_04", "Rough Stone", {0.22, 0.21, 0.2}, {0.62, 0.6, 0.56}, {0.25, 0.25, 0.25}, 0.15,
         false, 0, true, 0.6, false, 0.3},
        {"Metal/Gold", "Gold", {0.25, 0.18, 0.05}, {0.83, 0.65, 0.22}, {1, 0.9, 0.6}, 0.85,
         true, 0.55, false, 0.5, false, 0.3},
        {"Metal/Chrome", "Chrome", {0.15, 0.15, 0.16}, {0.55, 0.56, 0.6}, {1, 1, 1}, 0.95,
         true, 0.85, false, 0.5, false, 0.3},
        {"Metal/Copper", "Copper", {0.22, 0.1, 0.05}, {0.78, 0.42, 0.26}, {1, 0.8, 0.7}, 0.8,
         true, 0.5, false, 0.5, false, 0.3},
        {"Bump Mapping/Grain", "Grain", {0.22, 0.2, 0.18}, {0.7, 0.66, 0.6}, {0.4, 0.4, 0.4}, 0.3,
         false, 0, true, 0.8, false, 0.3},
        {"Bump Mapping/Hammered", "Hammered", {0.18, 0.18, 0.2}, {0.6, 0.62, 0.66}, {0.9, 0.9, 0.9}, 0.7,
         true, 0.3, true, 0.4, false, 0.3},
    };
    const QString panoramaPath = resources.filePath(QStringLiteral("Content/Textures/3DPanoramas/6.jpg"));
    const QString normalsPath = resources.filePath(QStringLiteral("Content/Textures/Normals/Grunge/normals_noise.jpg"));
    bool ok = generator::writePicture(panorama(1024, 512), panoramaPath, "JPG", 90)
              && generator::writePicture(normalsOfNoise(256), normalsPath, "JPG", 95)
              && writeGlyph(resources.filePath(QStringLiteral("a.pdf")))
              && generator::writePicture(whiteTexture(64), resources.filePath(QStringLiteral("Content/Textures/WhiteTexture.jpg")),
                                         "JPG", 95)
              && generator::writePicture(defaultPreview(128),
                                         resources.filePath(QStringLiteral("Content/3DMaterials/preview.png")), "PNG", -1);
    for (const Template& t : templates)
        ok = ok
             && writeFile(resources.filePath(QStringLiteral("Content/3DMaterials/") + QString::fromLatin1(t.path)),
                          templateFile(t));
    return ok ? 0 : 1;
}
