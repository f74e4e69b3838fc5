// Reading SVG drawings and drawing them: what opening a clip-art picture and
// showing it in a browser cell cost, and what the cache saves over drawing
// the vectors each time.
#include "Sources/SVG/GXSVGImageRep.h"
#include "Sources/SVG/HBSVGDocument.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// `shapes` curved paths with strokes across a 256-unit box.
QByteArray drawing(int shapes)
{
    QByteArray data = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\">";
    for (int i = 0; i < shapes; ++i) {
        const int x = (i * 37) % 200;
        const int y = (i * 53) % 200;
        data += QStringLiteral("<path d=\"M%1 %2 C%3 %2 %3 %4 %1 %4 S%5 %2 %1 %2 Z\" fill=\"#%6\" stroke=\"#000000\" "
                               "stroke-width=\"1.5\"/>")
                    .arg(x)
                    .arg(y)
                    .arg(x + 40)
                    .arg(y + 40)
                    .arg(x - 20)
                    .arg((i * 0x10101) % 0xffffff, 6, 16, QLatin1Char('0'))
                    .toUtf8();
    }
    return data + "</svg>";
}

void BM_SVGParse(benchmark::State& state)
{
    const QByteArray data = drawing(int(state.range(0)));
    for (auto _ : state) {
        auto document = HBSVGDocument::documentWithSVGData(data);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SVGParse)->Arg(10)->Arg(1000);

void BM_SVGDrawInRect(benchmark::State& state)
{
    auto rep = GXSVGImageRep::imageRepWithData(drawing(200));
    rep.value()->setUseVectorDrawing(state.range(0) != 0);
    QImage target(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        rep.value()->drawInRect(painter, QRectF(0, 0, 256, 256));
    }
}
// 0: from the cache, 1: from the vectors.
BENCHMARK(BM_SVGDrawInRect)->Arg(0)->Arg(1);

void BM_SVGKeyColor(benchmark::State& state)
{
    auto rep = GXSVGImageRep::imageRepWithData(drawing(200));
    int i = 0;
    for (auto _ : state)
        rep.value()->setKeyColor(QColor::fromHsvF(float((i++ % 10) / 10.0), 0.8f, 0.9f));
}
BENCHMARK(BM_SVGKeyColor);

} // namespace
