#pragma once

// What the post-effect benchmarks share: a text layer's content image
// (2048 x 1024, white lettering over opaque black, red the coverage), the
// render loop, the effect's inputs as the pipeline sets them, and the
// yardstick every effect is read against, a Gaussian blur of radius 20.
//
// inputHeight is 512 unless a benchmark says otherwise, a line of lettering
// half the image high, with scales of 1 (as the pipeline sets them on a
// layer shown at 100 %). Each iteration builds the effect's recipe, as the
// pipeline does for every render, and renders it whole on all cores. The CPU
// column is the whole process's processor time, the steadier yardstick on a
// busy machine.
#include "Sources/Filters/GXFilter.h"

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <functional>

namespace postbench {

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;
constexpr double kLineHeight = 512.0;

inline const CIImage& textLayer()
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

inline void renderLoop(benchmark::State& state, const std::function<CIImage()>& build)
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

// The effect's recipe over the text layer: its defaults, the texture (where
// it takes one), `parameters`, and the pipeline's inputs.
inline CIImage effectOutput(CIFilter& f, const CIImage& texture, const QVariantMap& parameters,
                            double lineHeight = kLineHeight)
{
    f.setDefaults();
    f.setValue(QVariant::fromValue(textLayer()), kCIInputImageKey);
    if (f.inputKeys().contains(GXFilter::inputTextureKey))
        f.setValue(QVariant::fromValue(texture), GXFilter::inputTextureKey);
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        f.setValue(it.value(), it.key());
    f.setValue(QVariant(float(lineHeight)), GXFilter::inputHeightKey);
    f.setValue(QVariant(1.0f), GXFilter::inputDrawScaleKey);
    f.setValue(QVariant(1.0f), GXFilter::inputEffectsScaleFactorKey);
    return f.outputImage();
}

inline void gaussianBlurYardstick(benchmark::State& state)
{
    const CIImage& in = textLayer();
    renderLoop(state, [&] {
        return in.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), 20.0}})
            .imageByCroppingToRect(in.extent());
    });
}

} // namespace postbench
