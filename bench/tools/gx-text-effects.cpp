// Our side of the comparison with an SVG renderer (bench/compare-rsvg.sh), as
// a whole process like the other side: the styled text layer of
// TextEffectsLayer.h rendered through its export image to an 8-bit PNG.
//
//   gx_text_effects render OUT.png WIDTH HEIGHT MARGIN STROKE SHADOW_BLUR
//                   SHADOW_DISTANCE GLOW_BLUR GLOW_WIDTH INNER_BLUR INNER_WIDTH
//       the layer over the picture inset by MARGIN on every side; sizes in
//       pixels, blurs as Gaussian deviations, widths as the units take them
//   gx_text_effects bounds
//       the text's ink bounds at its font size, y down from the baseline
//       ("x y width height" and the font size), which the SVG side
//       stretches over the same rectangle
//   gx_text_effects outline
//       the text's outline at its font size in the same coordinates, as SVG
//       path data of absolute M, L, C and Z commands: the lighter SVG draws
//       it as a path stretched into the picture's pixels, so that its
//       stroke is as wide across as down
#include "TextEffectsLayer.h"

#include "Tests/Support/TestPaths.h"

#include "Platform/Graphics/PNGWriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int fail(const char* message)
{
    std::fprintf(stderr, "gx_text_effects: %s\n", message);
    return 1;
}

bool parseNumber(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end && end != text && *end == '\0' && std::isfinite(*value) && *value >= 0.0;
}

int outline()
{
    const QPainterPath path = texteffects::outline();
    if (path.isEmpty())
        return fail("the font gave no outlines");
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            std::printf("%sM %.4f %.4f", open ? " Z " : "", element.x, element.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            std::printf(" L %.4f %.4f", element.x, element.y);
            break;
        case QPainterPath::CurveToElement: {
            // A cubic's two further points follow as data elements.
            if (i + 2 >= path.elementCount())
                return fail("the outline ended inside a curve");
            const QPainterPath::Element second = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            std::printf(" C %.4f %.4f %.4f %.4f %.4f %.4f", element.x, element.y, second.x, second.y, end.x,
                        end.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            return fail("the outline has a curve's data without its curve");
        }
    }
    std::printf("%s\n", open ? " Z" : "");
    return 0;
}

int render(char** argv)
{
    double numbers[10];
    for (int i = 0; i < 10; ++i) {
        if (!parseNumber(argv[3 + i], &numbers[i]))
            return fail("sizes must be numbers of at least 0");
    }
    const double width = std::round(numbers[0]);
    const double height = std::round(numbers[1]);
    const double margin = numbers[2];
    if (width < 1.0 || height < 1.0 || width > 16384.0 || height > 16384.0 || 2.0 * margin >= width
        || 2.0 * margin >= height)
        return fail("the picture must be 1 to 16384 pixels a side and wider than twice the margin");
    texteffects::Sizes sizes;
    sizes.stroke = numbers[3];
    sizes.shadowBlur = numbers[4];
    sizes.shadowDistance = numbers[5];
    sizes.glowBlur = numbers[6];
    sizes.glowWidth = numbers[7];
    sizes.innerShadowBlur = numbers[8];
    sizes.innerShadowWidth = numbers[9];

    const QRectF layerRect(margin, margin, width - 2.0 * margin, height - 2.0 * margin);
    const std::unique_ptr<GX3Layer> layer = texteffects::makeLayer(layerRect, sizes);
    const CIImage image = texteffects::exportImage(*layer, QSizeF(width, height));
    if (image.isEmpty())
        return fail("the layer gave no picture");
    // Straight RGBA bytes: what a PNG holds, so the writer copies rows as
    // they are.
    const QImage pixels = CIContext().createImage(image, QRectF(0, 0, width, height), QImage::Format_RGBA8888);
    if (pixels.isNull())
        return fail("the picture could not be rendered");
    // zlib's fastest level: the file is larger than at the default level,
    // and writing it takes a fraction of the time. The pixels are the same.
    const Result<QByteArray> png = PNGWriter::encode(pixels, PNGWriter::fastestLevel);
    if (!png) {
        std::fprintf(stderr, "gx_text_effects: %s\n", qPrintable(png.error()));
        return 1;
    }
    // Closed here, not when the file goes: the process leaves without
    // tearing down what it built (below).
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*png) != png->size()) {
        std::fprintf(stderr, "gx_text_effects: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "gx_text_effects: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPaths::useSourceResources();
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);

    if (argc == 2 && std::strcmp(argv[1], "bounds") == 0) {
        const QRectF bounds = texteffects::inkBounds();
        if (bounds.isEmpty())
            return fail("the font gave no outlines");
        std::printf("%.4f %.4f %.4f %.4f %.1f\n", bounds.x(), bounds.y(), bounds.width(), bounds.height(),
                    texteffects::kFontSize);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "outline") == 0)
        return outline();
    if (argc == 13 && std::strcmp(argv[1], "render") == 0) {
        const int status = render(argv);
        // The picture is written and closed: freeing the layer, the
        // application, the fonts and every library's globals would only
        // add to the process's time.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return fail("usage: gx_text_effects render OUT.png WIDTH HEIGHT MARGIN STROKE SHADOW_BLUR SHADOW_DISTANCE "
                "GLOW_BLUR GLOW_WIDTH INNER_BLUR INNER_WIDTH | gx_text_effects bounds | gx_text_effects outline");
}
