// Text to outlines: one styled 40-glyph string laid out and turned into one
// outline per glyph, as a text layer does whenever its text or font changes.
#include "Platform/Text/AttributedString.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Tests/Support/TestPaths.h"

#include <QFontDatabase>

#include <benchmark/benchmark.h>

namespace {

QFont outlinesBenchFont(double pointSize = 48.0)
{
    // The free font the tests ship.
    static const QString family = [] {
        const QString path = TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    return font;
}

// 40 letters with ink on two lines (blanks and the line break have no
// outline), no ligatures.
const QString kOutlinesText = QStringLiteral("Glyphex turns styled text\ninto outline quickly");

// The same text again and again, as while its layer is edited: the glyph
// outlines come from the conversion's cache.
void BM_TextToOutlines40Glyphs(benchmark::State& state)
{
    const AttributedString text(kOutlinesText, outlinesBenchFont());
    qsizetype glyphs = 0;
    for (auto _ : state) {
        auto outlines = GXToolBox::bezierPathArrayWithAttributedString(text);
        glyphs = outlines ? outlines->count() : 0;
        benchmark::DoNotOptimize(outlines);
    }
    state.counters["glyphs"] = double(glyphs);
    state.SetItemsProcessed(state.iterations() * glyphs);
    if (glyphs != 40)
        state.SkipWithError("the string did not give 40 glyph outlines");
}
BENCHMARK(BM_TextToOutlines40Glyphs)->Unit(benchmark::kMicrosecond);

// A size not converted before at every iteration (steps of 1/64 point, the
// layout's finest, from 20 to 98 points): every outline is read from the font
// anew.
void BM_TextToOutlines40GlyphsNewSize(benchmark::State& state)
{
    int iteration = 0;
    qsizetype glyphs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const AttributedString text(kOutlinesText, outlinesBenchFont(20.0 + (iteration++ % 5000) / 64.0));
        state.ResumeTiming();
        auto outlines = GXToolBox::bezierPathArrayWithAttributedString(text);
        glyphs = outlines ? outlines->count() : 0;
        benchmark::DoNotOptimize(outlines);
    }
    state.SetItemsProcessed(state.iterations() * glyphs);
    if (glyphs != 40)
        state.SkipWithError("the string did not give 40 glyph outlines");
}
BENCHMARK(BM_TextToOutlines40GlyphsNewSize)->Unit(benchmark::kMicrosecond);

} // namespace
