// The bevelled mesh of a 3D text layer with the data provider's defaults
// (depth 5, chamfer 0.5 quarter round, scale 0.2), built from the glyph
// outlines of a layer's text at the default 30 points in DejaVu Sans Bold:
// what a 3D layer does whenever its text, font or bevel changes. Glyphs are
// built on the calling thread and whichever helpers the shared queue can
// start at once.
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/GX3DataProvider3D.h"
#include "Sources/Core3/GX3DataSource.h"
#include "Sources/Foundation/GXToolBox.h"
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

} // namespace
