// Writes two pictures of the post effects:
//
// side_dist_shader.png (bundle resources, 512 x 512): the lit ball that the
// side displacement effect lights the rim of the shape with. A point (u, v)
// of the ball's disc stands for the surface normal (u, v, sqrt(1 - u^2 - v^2));
// the light comes from the upper left. The exposure makes a face-on normal
// exactly white, so that the flat parts of the relief leave the user texture
// as it is in the displacement picture, while edges facing away from the
// light darken it and so move the outline. Values are written so that they
// decode to the intended linear light. Outside the disc each pixel repeats
// the nearest point of the rim, so that sampling near the rim never mixes in
// a foreign colour.
//
// Textures/Masks/Mask27.jpg (content library, 128 x 128): the erosion's
// default texture, white with dark cracks and pits along which the shape is
// eaten. Ridged periodic value noise: the cracks follow where the noise
// crosses its middle value, so the picture tiles without seams. Small, like
// the library's other effect textures: the effect repeats it anyway, and the
// crack edges are costly in JPEG (at 256 x 256 the file is more than twice
// the size the content library allows a picture).
//
// Deterministic: the same files on every run. Build and run through
// make-post-effect-pictures.sh.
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

// Linear light to the sRGB encoding the picture is read back with.
double encodeSrgb(double linear)
{
    const double l = std::clamp(linear, 0.0, 1.0);
    return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

uchar byte(double v)
{
    return uchar(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

QImage shadingBall(int size)
{
    // Light direction: up and to the left, 40 degrees above the surface.
    const double elevation = 40.0 * M_PI / 180.0;
    const double lx = -std::cos(elevation) * std::sqrt(0.5), ly = std::cos(elevation) * std::sqrt(0.5);
    const double lz = std::sin(elevation);
    QImage image(size, size, QImage::Format_Grayscale8);
    const double radius = size / 2.0;
    for (int row = 0; row < size; ++row) {
        uchar* line = image.scanLine(row);
        for (int x = 0; x < size; ++x) {
            // Picture rows run down; the ball's v runs up.
            double u = (x + 0.5 - radius) / radius;
            double v = (radius - (row + 0.5)) / radius;
            const double r = std::hypot(u, v);
            if (r > 1.0) {
                u /= r;
                v /= r;
            }
            const double nz = std::sqrt(std::max(0.0, 1.0 - u * u - v * v));
            const double lambert = u * lx + v * ly + nz * lz;
            // Face-on (lambert = lz) is white; the side away from the light
            // falls to black.
            const double light = 0.2 + 0.8 * lambert / lz;
            line[x] = byte(encodeSrgb(light));
        }
    }
    return image;
}

QImage cracks(int size)
{
    QImage image(size, size, QImage::Format_Grayscale8);
    const PeriodicNoise veins(6, 27u), fine(24, 2701u), pits(12, 91u);
    for (int y = 0; y < size; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size; ++x) {
            const double fx = double(x) / size, fy = double(y) / size;
            // Ridges: distance of the noise from its middle, narrowed by a
            // finer octave so that the cracks wander.
            const double n = 0.75 * veins.at(fx * 6, fy * 6) + 0.25 * fine.at(fx * 24, fy * 24);
            const double crack = std::clamp(std::fabs(n - 0.5) * 9.0, 0.0, 1.0);
            // A few pits where the third noise is low.
            const double pit = std::clamp((pits.at(fx * 12, fy * 12) - 0.12) * 8.0, 0.0, 1.0);
            line[x] = byte(std::min(crack, pit) * 0.92 + 0.08 * fine.at(fx * 24 + 7, fy * 24 + 3));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <bundle resources folder>\n", argv[0]);
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    const QString shader = resources.filePath(QStringLiteral("side_dist_shader.png"));
    const QString erosion = resources.filePath(QStringLiteral("Content/Textures/Masks/Mask27.jpg"));
    const bool ok = generator::writePicture(shadingBall(512), shader, "PNG", -1)
                    && generator::writePicture(cracks(128), erosion, "JPG", 85);
    return ok ? 0 : 1;
}
