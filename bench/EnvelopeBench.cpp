// Envelope warps: the outlines of a 20-glyph text bent by each of the 25
// envelope kinds, as a 2D text layer does whenever its envelope, its text or
// its rendered size changes (subdivision, bounding path and the per-point
// warp, through the layer's transform unit).
//
// On a virtual machine the allocator's returning of freed memory to the
// system (and faulting it back in the next iteration) can cost ten times the
// work itself; GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456 gives
// steady figures for comparing kinds.
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Tests/Support/TestPaths.h"

#include <QFontDatabase>

#include <benchmark/benchmark.h>

namespace {

// 20 letters with ink, one line.
const QString kText = QStringLiteral("Glyphex bends outlines");
// The size a layer on the canvas typically renders its outlines at.
const QSizeF kTargetSize(600.0, 120.0);

const GXBezierPathArray& glyphOutlines()
{
    static const GXBezierPathArray outlines = [] {
        const QString path = TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
        QFont font(families.isEmpty() ? QString() : families.front());
        font.setPointSizeF(48.0);
        auto converted = GXToolBox::bezierPathArrayWithAttributedString(AttributedString(kText, font));
        GXBezierPathArray array = converted ? *converted : GXBezierPathArray();
        array.setTargetSize(kTargetSize);
        return array;
    }();
    return outlines;
}

// Factors that bend visibly for each kind; the grid kinds get the preset
// grid of the outlines' size (three strips for the curve grid), the random
// kind a fixed seed.
double factor1ForKind(qint32 kind)
{
    return kind == 14 || kind == 23 ? 0.3 : 0.4;
}

// The whole warp as the layer runs it: copy, subdivision at the target size,
// bounding path, per-point warp.
void BM_EnvelopeWarp20Glyphs(benchmark::State& state)
{
    const qint32 kind = qint32(state.range(0));
    const GXBezierPathArray& outlines = glyphOutlines();
    if (outlines.count() != 20) {
        state.SkipWithError("the text did not give 20 glyph outlines");
        return;
    }

    GX3TransformUnit2D unit;
    unit.setTransformType(kind);
    unit.setFactor1(factor1ForKind(kind));
    unit.setFactor2(0.2);
    unit.setRandomSeed(GX3TransformUnit2D::randomSeedForIdentifier(QStringLiteral("bench layer")));
    if (GX3TransformUnit2D::isSplineTransform(kind))
        unit.setSplines(GXSplines::splinesWithTransform(kind, outlines.bounds().size(), 3));

    qsizetype points = 0;
    for (auto _ : state) {
        std::optional<GXBezierPathArray> warped = unit.transformBezierPathArray(outlines);
        points = warped ? warped->countElementsTotal() : 0;
        benchmark::DoNotOptimize(warped);
    }
    state.counters["elements"] = double(points);
    state.SetItemsProcessed(state.iterations() * outlines.count());
}
BENCHMARK(BM_EnvelopeWarp20Glyphs)->DenseRange(0, 24)->Arg(301)->Unit(benchmark::kMicrosecond);

// The per-point warp alone, on outlines already subdivided and given their
// bounding path: what differs between the kinds.
void BM_EnvelopeWarpOnly20Glyphs(benchmark::State& state)
{
    const qint32 kind = qint32(state.range(0));
    if (glyphOutlines().count() != 20) {
        state.SkipWithError("the text did not give 20 glyph outlines");
        return;
    }
    GXBezierPathArray prepared = glyphOutlines().copy();
    prepared.divideSelf();
    prepared.setBoundPath(GXTransformConverter::createBoundPath(prepared.bounds(), kind));
    std::shared_ptr<GXSplines> grid;
    if (GX3TransformUnit2D::isSplineTransform(kind))
        grid = GXSplines::splinesWithTransform(kind, glyphOutlines().bounds().size(), 3);
    const quint64 seed = GX3TransformUnit2D::randomSeedForIdentifier(QStringLiteral("bench layer"));

    for (auto _ : state) {
        std::optional<GXBezierPathArray> warped =
            GXTransformConverter::processArrayPath(&prepared, kind, grid.get(), factor1ForKind(kind), 0.2, seed);
        benchmark::DoNotOptimize(warped);
    }
    state.counters["elements"] = double(prepared.countElementsTotal());
    state.SetItemsProcessed(state.iterations() * prepared.count());
}
BENCHMARK(BM_EnvelopeWarpOnly20Glyphs)->DenseRange(0, 24)->Unit(benchmark::kMicrosecond);

} // namespace
