// The Side Displacement, Outer Defects, Erosion and Brush post effects on a
// text layer's content image (2048 x 1024, white lettering over opaque black,
// red the coverage), beside a Gaussian blur of radius 20 of the same image,
// the yardstick their times are read against.
//
// inputHeight is 512, a line of lettering half the image high, with the
// effects' default parameters, their default textures from the content
// library and scales of 1 (as the pipeline sets them on a layer shown at
// 100 %). Each iteration builds the effect's recipe, as the pipeline does for
// every render, and renders it whole on all cores. The CPU column is the whole
// process's processor time, the steadier yardstick on a busy machine.
//
// The bundle's resources are taken from GLYPHEX_RESOURCES, or else from the
// source tree this file lies in.
#include "Sources/Filters/GXBrushFilter.h"
#include "Sources/Filters/GXErosionFilter.h"
#include "Sources/Filters/GXOuterDefectsFilter.h"
#include "Sources/Filters/GXSideDistortionFilter.h"

#include "Platform/CoreImage/CIContext.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;
constexpr double kLineHeight = 512.0;

void useSourceResources()
{
    if (qEnvironmentVariableIsEmpty("GLYPHEX_RESOURCES")) {
        const QDir root = QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir();
        qputenv("GLYPHEX_RESOURCES", QDir::cleanPath(root.filePath(QStringLiteral("../Resources"))).toUtf8());
    }
}

const CIImage& textLayer()
{
    static const CIImage image = [] {
        QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(420);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Glyph\nex"));
        painter.end();
        // Held as working-space pixels, as the pipeline's content image is
        // once drawn: the effects, not the decoding of a picture, are timed.
        const QImage converted = picture.convertToFormat(QImage::Format_Grayscale8);
        CIBitmap b(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const uchar* row = converted.constScanLine(kHeight - 1 - y);
            for (int x = 0; x < kWidth; ++x)
                b.setPixel(x, y, CIFloat4{row[x] / 255.0f, row[x] / 255.0f, row[x] / 255.0f, 1.0f});
        }
        return CIImage::imageWithBitmap(b);
    }();
    return image;
}

void registerEffects()
{
    GXSideDistortionFilter::initialize();
    GXOuterDefectsFilter::initialize();
    GXErosionFilter::initialize();
    GXBrushFilter::initialize();
}

void renderLoop(benchmark::State& state, const std::function<CIImage()>& build)
{
    const QRectF rect(0, 0, kWidth, kHeight);
    CIBitmap out(kWidth, kHeight, CIBitmap::Initialisation::Uninitialised);
    const CIContext context;
    for (auto _ : state) {
        context.render(build(), out, rect);
        benchmark::DoNotOptimize(out.row(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The effect by name with its default texture; one instance for the whole
// run, as a layer keeps its effects between renders.
void runEffect(benchmark::State& state, const char* name, const char* texturePath, const QVariantMap& parameters = {})
{
    useSourceResources();
    registerEffects();
    const Result<CIImage> texture = GXFilter::loadTexture(QString::fromLatin1(texturePath));
    if (!texture) {
        state.SkipWithError(qPrintable(texture.error()));
        return;
    }
    const std::shared_ptr<CIFilter> f = CIFilter::filterWithName(QString::fromLatin1(name));
    if (auto* side = dynamic_cast<GXSideDistortionFilter*>(f.get()); side && side->gradientImage().isEmpty()) {
        state.SkipWithError("the shading picture is missing");
        return;
    }
    renderLoop(state, [&] {
        f->setDefaults();
        f->setValue(QVariant::fromValue(textLayer()), kCIInputImageKey);
        f->setValue(QVariant::fromValue(*texture), GXFilter::inputTextureKey);
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            f->setValue(it.value(), it.key());
        f->setValue(QVariant(float(kLineHeight)), GXFilter::inputHeightKey);
        f->setValue(QVariant(1.0f), GXFilter::inputDrawScaleKey);
        f->setValue(QVariant(1.0f), GXFilter::inputEffectsScaleFactorKey);
        return f->outputImage();
    });
}

} // namespace

static void BM_PostEffects2_GaussianBlur20(benchmark::State& state)
{
    const CIImage& in = textLayer();
    renderLoop(state, [&] {
        return in.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), 20.0}})
            .imageByCroppingToRect(in.extent());
    });
}
BENCHMARK(BM_PostEffects2_GaussianBlur20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PostEffects2_SideDisplacement(benchmark::State& state)
{
    runEffect(state, "GXSideDistortionFilter", "Masks/clouds.jpg");
}
BENCHMARK(BM_PostEffects2_SideDisplacement)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PostEffects2_OuterDefects(benchmark::State& state)
{
    runEffect(state, "GXOuterDefectsFilter", "Masks/Mask13.jpg");
}
BENCHMARK(BM_PostEffects2_OuterDefects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The texture softened as far as the inspector goes (details 0: radius 100),
// which happens once on the small texture, before it is tiled.
static void BM_PostEffects2_OuterDefectsSoftTexture(benchmark::State& state)
{
    runEffect(state, "GXOuterDefectsFilter", "Masks/Mask13.jpg", {{"inputDetails", 0.0f}});
}
BENCHMARK(BM_PostEffects2_OuterDefectsSoftTexture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PostEffects2_Erosion(benchmark::State& state)
{
    runEffect(state, "GXErosionFilter", "Masks/Mask27.jpg");
}
BENCHMARK(BM_PostEffects2_Erosion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The strongest simplification: a second blur of radius h / 10.
static void BM_PostEffects2_ErosionSimplest(benchmark::State& state)
{
    runEffect(state, "GXErosionFilter", "Masks/Mask27.jpg", {{"inputSimplicity", 100.0f}});
}
BENCHMARK(BM_PostEffects2_ErosionSimplest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PostEffects2_Brush(benchmark::State& state)
{
    runEffect(state, "GXBrushFilter", "Masks/clouds.jpg");
}
BENCHMARK(BM_PostEffects2_Brush)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The widest height field the inspector offers: density 0.5, radius h / 2.
static void BM_PostEffects2_BrushDensest(benchmark::State& state)
{
    runEffect(state, "GXBrushFilter", "Masks/clouds.jpg", {{"inputDensity", 0.5f}});
}
BENCHMARK(BM_PostEffects2_BrushDensest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
