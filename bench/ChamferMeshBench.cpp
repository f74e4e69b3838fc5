// The bevelled mesh of a 3D text layer with the data provider's defaults
// (depth 5, chamfer 0.5 quarter round, scale 0.2), built from the glyph
// outlines of a layer's text at the default 30 points in DejaVu Sans Bold:
// what a 3D layer does whenever its text, font or bevel changes. Glyphs are
// built on the calling thread and whichever helpers the shared queue can
// start at once.
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Ogre/Generators/GX3ChamferGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Tests/Support/TestPaths.h"

#include <QFontDatabase>

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<GX3DataSource> textOutlines(const QString& string)
{
    static const QString family = [] {
        const QString path = TestPaths::testData(QStringLiteral("Fonts/DejaVuSans-Bold.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont font(family);
    font.setBold(true);
    font.setPointSizeF(30.0);
    std::optional<GXBezierPathArray> outlines =
        GXToolBox::bezierPathArrayWithAttributedString(AttributedString(string, font));
    if (!outlines)
        return nullptr;
    for (BezierPath& path : outlines->mainArray())
        path.setWindingRule(WindingRule::NonZero);
    return std::make_shared<GX3DataSource>(std::move(*outlines));
}

void buildMesh(benchmark::State& state, const QString& string, qsizetype glyphs)
{
    const std::shared_ptr<GX3DataSource> source = textOutlines(string);
    if (!source || !source->bezierPathArray() || source->bezierPathArray()->count() != glyphs) {
        state.SkipWithError("the text did not give one outline per glyph");
        return;
    }
    GX3DataProvider3D provider;
    provider.assignDataSource(source);
    std::size_t triangles = 0;
    for (auto _ : state) {
        provider.setCacheInvalidate();
        const auto mesh = provider.triangleBuffer();
        triangles = mesh ? mesh->getIndices().size() / 3 : 0;
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["glyphs"] = double(glyphs);
    if (triangles == 0)
        state.SkipWithError("no mesh");
}

void BM_ChamferMeshGlyphex(benchmark::State& state)
{
    buildMesh(state, QStringLiteral("Glyphex"), 7);
}
BENCHMARK(BM_ChamferMeshGlyphex)->Unit(benchmark::kMillisecond);

// 41 characters, 36 of them with ink.
void BM_ChamferMesh41Characters(benchmark::State& state)
{
    buildMesh(state, QStringLiteral("Glyphex renders bevelled 3D text quickly!"), 36);
}
BENCHMARK(BM_ChamferMesh41Characters)->Unit(benchmark::kMillisecond);

// The glyphs' work on one core: every glyph simplified, scaled and extruded
// in turn with the provider's defaults, as the provider does when the shared
// queue has no helper free (the meshes are not joined).
void oneCore(benchmark::State& state, const QString& string)
{
    const std::shared_ptr<GX3DataSource> source = textOutlines(string);
    if (!source || !source->bezierPathArray()) {
        state.SkipWithError("no outlines");
        return;
    }
    const GXBezierPathArray outlines = source->bezierPathArray()->copy();
    std::size_t triangles = 0;
    for (auto _ : state) {
        std::size_t count = 0;
        for (const BezierPath& path : outlines.mainArray()) {
            GXBezierPathArray glyph = GXBezierPathArray::bezierPathArrayWithPath(path).simplify();
            glyph.translateForScale(0.2);
            const auto shapes = glyph.multiShapes();
            if (!shapes || shapes->empty())
                continue;
            Procedural::TriangleBuffer part;
            GX3ChamferGenerator generator;
            generator.setMultiShape(&shapes->front()).setChamferSize(0.1).setChamferInset(0.1).setDepth(0.9).setThickness(0);
            generator.addToTriangleBuffer(part);
            count += part.getIndices().size() / 3;
        }
        triangles = count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["triangles"] = double(triangles);
}

void BM_ChamferMeshGlyphexOneCore(benchmark::State& state)
{
    oneCore(state, QStringLiteral("Glyphex"));
}
BENCHMARK(BM_ChamferMeshGlyphexOneCore)->Unit(benchmark::kMillisecond);

void BM_ChamferMesh41CharactersOneCore(benchmark::State& state)
{
    oneCore(state, QStringLiteral("Glyphex renders bevelled 3D text quickly!"));
}
BENCHMARK(BM_ChamferMesh41CharactersOneCore)->Unit(benchmark::kMillisecond);

} // namespace
