#include "Sources/Foundation/GXToolBox.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Sources/Foundation/ParagraphLayout.h"
#include "Sources/Foundation/ToolBoxLogging.h"

#include <QCache>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPainterPath>
#include <QRawFont>
#include <QRecursiveMutex>

#include <limits>

namespace {

// Conversions are serialised process-wide, as the shared layout objects of
// the text system would be.
QRecursiveMutex& conversionLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// Glyph outlines as the font gives them (in layout units, y down, origin on
// the baseline), kept across conversions: the font library runs the font's
// hinting program on every outline it hands out, which costs far more than the
// layout, and a text layer converts the same few glyphs at every edit. Bounded
// by the number of path elements held (about 6 MB). Used under the
// conversion lock only.
struct GlyphKey
{
    QRawFont font;
    quint32 glyph = 0;
    bool operator==(const GlyphKey& other) const { return glyph == other.glyph && font == other.font; }
};

size_t qHash(const GlyphKey& key, size_t seed = 0) noexcept
{
    return ::qHash(key.font, seed) ^ ::qHash(key.glyph, seed);
}

const BezierPath& glyphOutline(const QRawFont& font, quint32 glyph)
{
    static QCache<GlyphKey, BezierPath> cache(100'000);
    static const BezierPath empty;
    const GlyphKey key{font, glyph};
    if (const BezierPath* outline = cache.object(key))
        return *outline;
    auto outline = std::make_unique<BezierPath>(BezierPath::fromQPainterPath(font.pathForGlyph(glyph)));
    const qsizetype cost = std::max<qsizetype>(1, outline->elementCount());
    const BezierPath* stored = outline.get();
    if (!cache.insert(key, outline.release(), cost))
        return empty; // larger than the whole cache: not a glyph
    return *stored;
}

} // namespace

std::optional<GXBezierPathArray> GXToolBox::bezierPathArrayWithAttributedString(const AttributedString& string)
{
    if (string.isEmpty())
        return std::nullopt;
    QMutexLocker locker(&conversionLock());

    // The text system's column: one container of 1000 × 1000 points.
    const ParagraphLayout::Text text = ParagraphLayout::layOut(string, ParagraphLayout::Options(), true);
    if (!text.laidOut)
        return std::nullopt;

    // The layout's y grows down from the top of the text; flipping against
    // the text's height puts the whole text in 0…H with y up.
    const double height = text.height;
    GXBezierPathArray result;
    for (const ParagraphLayout::Glyph& glyph : text.glyphs) {
        const QPointF origin(glyph.position.x(), height - glyph.position.y());
        BezierPath path;
        path.moveTo(origin);
        path.appendPath(glyphOutline(glyph.font, glyph.index),
                        QTransform(1.0 / text.scale, 0.0, 0.0, -1.0 / text.scale, origin.x(), origin.y()));
        // Glyphs without ink (spaces, tabs) leave only the move.
        const QRectF bounds = path.bounds();
        if (bounds.width() > 0.0 && bounds.height() > 0.0)
            result.addObject(std::move(path));
    }
    const QRectF bounds = result.bounds();
    if (bounds.width() <= 0.0 || bounds.height() <= 0.0)
        return std::nullopt;
    return result;
}

std::optional<BezierPath> GXToolBox::bezierFromAttributedString(const AttributedString& string)
{
    const std::optional<GXBezierPathArray> array = bezierPathArrayWithAttributedString(string);
    if (!array)
        return std::nullopt;
    return array->unionPath();
}

QRectF GXToolBox::boundingRectForAttributedString(const AttributedString& string)
{
    if (string.isEmpty())
        return QRectF();
    ParagraphLayout::Options options;
    options.width = std::numeric_limits<double>::infinity();
    options.height = std::numeric_limits<double>::infinity();
    options.padding = 0.0;
    QMutexLocker locker(&conversionLock());
    const ParagraphLayout::Text text = ParagraphLayout::layOut(string, options, false);
    return QRectF(0.0, 0.0, text.width, text.height);
}

std::optional<BezierPath> GXToolBox::bezierPathFromPDF(const QString& filePath)
{
    Result<BezierPath> path = GXPdfParser::parser()->bezierFromPDFPath(filePath);
    if (!path) {
        qCInfo(lcToolBox) << "No outline from PDF:" << path.error();
        return std::nullopt;
    }
    return std::move(path).value();
}

std::optional<GXBezierPathArray> GXToolBox::bezierPathArrayFromPathToPDF(const QString& filePath)
{
    const std::optional<BezierPath> path = bezierPathFromPDF(filePath);
    if (!path || path->isEmpty())
        return std::nullopt;
    return GXBezierPathArray::bezierPathArrayWithPath(*path);
}
