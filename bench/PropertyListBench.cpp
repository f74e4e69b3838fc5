// Reading property lists the size of a large document: a few megabytes of
// nested layer dictionaries, in both formats. The document is generated once
// and shared by the benchmarks.
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"

#include <QColor>

#include <benchmark/benchmark.h>

namespace {

// Every index divisible by four gives a bare point and the others add two control points. Index 1
// yields the point (1.25, -0.5) with controls (4.75, 0.5) and (-0.75, 7.25); index 4 yields only
// the point (5, -2).
QVariantMap pathElement(int i)
{
    const QPointF p(i * 1.25, i * -0.5);
    QVariantMap element{{"element", i % 4 == 0 ? "MOVETO" : "CURVETO"}, {"point", GeometryStrings::stringFromPoint(p)}};
    if (i % 4 != 0) {
        element.insert("control1", GeometryStrings::stringFromPoint(p + QPointF(3.5, 1)));
        element.insert("control2", GeometryStrings::stringFromPoint(p + QPointF(-2, 7.75)));
    }
    return element;
}

// Calls itself for three sublayers per level until depth reaches 0, so depth 2 gives 1 + 3 + 9 =
// 13 layers. The index only varies names and numbers and is not unique across the document: index
// 1 belongs to a top-level layer and also to the first child of layer 0.
QVariantMap layer(int index, int depth)
{
    // Forty consecutive indexes hold ten plain points and thirty curves, whatever index the layer
    // starts from.
    QVariantList elements;
    for (int i = 0; i < 40; ++i)
        elements.append(pathElement(index + i));
    // The property list sees the colour as a byte array, an archive nested in the document, and
    // the style stores the same bytes under two keys.
    const QByteArray colour = *KeyedArchiver::archivedData(QColor::fromRgbF(0.29f, 0.62f, 0.95f, 0.5f));
    QVariantMap style{{"fill color", colour},
                      {"stroke color", colour},
                      {"stroke width", 2.5},
                      {"gradient angle", qint64(45)},
                      {"shadow", QVariantMap{{"blur", 9.6}, {"opacity", 0.6}, {"offset", "{11, 55}"}}}};
    QVariantMap result{{"layer name", QStringLiteral("Layer %1").arg(index)},
                       {"layer version", qint64(1094)},
                       {"layer origin", GeometryStrings::stringFromPoint(QPointF(index, index * 2))},
                       {"layer size", GeometryStrings::stringFromSize(QSizeF(600, 400))},
                       {"visible", true},
                       {"opacity", 0.875},
                       {"style unit 2D", style},
                       {"path", QVariantMap{{"elements", elements}}}};
    if (depth > 0) {
        QVariantList children;
        for (int i = 0; i < 3; ++i)
            children.append(layer(index * 4 + i + 1, depth - 1));
        result.insert("sublayers", children);
    }
    return result;
}

// Sixty trees of 13 layers make 780 layers with 31,200 path elements. The tree is built on the
// first call, and the returned reference stays valid for the rest of the run.
const QVariant& document()
{
    static const QVariant doc = [] {
        QVariantList layers;
        for (int i = 0; i < 60; ++i)
            layers.append(layer(i, 2));
        return QVariant(QVariantMap{{"document version", qint64(1094)}, {"layers", layers}});
    }();
    return doc;
}

// The first call fills both statics, whichever format is asked for, so it pays for both encodings
// and, if need be, for generating the document. Keep that call out of timed loops.
const QByteArray& encoded(PropertyList::Format format)
{
    static const QByteArray binary = *PropertyList::writeBinary(document());
    static const QByteArray xml = *PropertyList::writeXml(document());
    return format == PropertyList::Format::Binary ? binary : xml;
}

void readDocument(benchmark::State& state, PropertyList::Format format)
{
    // Fetched before the loop so that generating and encoding stay untimed.
    const QByteArray& data = encoded(format);
    for (auto _ : state) {
        // read() is not told the format; the argument only picks the bytes. The value dies at the
        // end of each pass, so freeing the tree is timed along with building it.
        Result<QVariant> value = PropertyList::read(data);
        if (!value)
            state.SkipWithError(value.error().toStdString().c_str());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["document bytes"] = double(data.size());
}

void BM_PropertyListReadBinary(benchmark::State& state) { readDocument(state, PropertyList::Format::Binary); }
void BM_PropertyListReadXml(benchmark::State& state) { readDocument(state, PropertyList::Format::Xml); }

void BM_PropertyListWriteBinary(benchmark::State& state)
{
    const QVariant& doc = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::writeBinary(doc));
    // Only the size is needed here, to turn iterations into a byte rate. Asking after the loop
    // keeps a first encoding out of the time.
    state.SetBytesProcessed(state.iterations() * encoded(PropertyList::Format::Binary).size());
}

// Every archived colour of every style unit goes through this on load.
void BM_KeyedUnarchiveColour(benchmark::State& state)
{
    // Archived once, outside the loop, so that only the decoding is timed; it is the same colour
    // that layer() stores.
    const QByteArray data = *KeyedArchiver::archivedData(QColor::fromRgbF(0.29f, 0.62f, 0.95f, 0.5f));
    const QStringList allowed{QStringLiteral("NSColor")};
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyedUnarchiver::unarchive(data, allowed));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_PropertyListReadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyListReadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyListWriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyedUnarchiveColour)->Unit(benchmark::kMicrosecond);
