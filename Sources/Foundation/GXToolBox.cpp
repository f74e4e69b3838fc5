#include "Sources/Foundation/GXToolBox.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Foundation/GXPdfParser.h"

#include <QCache>
#include <QGlyphRun>
#include <QImage>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPainterPath>
#include <QRawFont>
#include <QRecursiveMutex>
#include <QTextLayout>

#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcToolBox, "glyphex.toolbox")

// The text system's column: text is set in one container of 1000 × 1000
// points, with the usual 5 points of padding at either end of a line and tab
// stops every 28 points.
constexpr double kContainerSize = 1000.0;
constexpr double kLineFragmentPadding = 5.0;
constexpr double kTabInterval = 28.0;
// Characters without a font are laid out in this one (they take up room but
// draw nothing).
constexpr double kDefaultFontSize = 12.0;

// Layout happens in fractions of a point: the font system rounds font sizes
// to whole device pixels, which at 72 dpi would set a 12.5-point font at 13
// points. The device has 72 × scale dpi, the scale as fine as 1/64 point
// allows while the largest font stays below the size in pixels at which the
// font system's fixed-point line metrics overflow (about 16 000). Positions
// and outlines are scaled back to points.
constexpr double kMaxScale = 64.0;
constexpr double kMaxFontPixels = 16000.0;
// Fonts larger than this are set at this size: their lines are many times
// taller than the column and are never laid out either way.
constexpr double kMaxFontSize = kMaxFontPixels;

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

// A font's size in points; a size given in pixels counts as points (the
// model's unit).
double pointSize(const QFont& font)
{
    return font.pointSizeF() > 0.0 ? font.pointSizeF() : double(std::max(font.pixelSize(), 0));
}

// Outlines, not screen rendering: no hinting bends the glyphs to pixels.
QFont outlineFont(QFont font)
{
    font.setPointSizeF(std::clamp(pointSize(font), 0.01, kMaxFontSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::ForceOutline));
    return font;
}

double layoutScale(const AttributedString& string)
{
    double largest = kDefaultFontSize;
    for (const AttributedString::Run& run : string.runs()) {
        const QVariant font = run.attributes.value(AttributedString::fontAttributeName);
        if (font.typeId() == QMetaType::QFont)
            largest = std::max(largest, std::min(pointSize(font.value<QFont>()), kMaxFontSize));
    }
    return std::clamp(std::floor(kMaxFontPixels / largest), 1.0, kMaxScale);
}

QImage layoutDevice(double scale)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(72.0 * scale / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

bool isParagraphSeparator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029) || c == QChar(0x2028)
        || c == QChar(0x0085);
}

struct LayoutOptions
{
    double width = kContainerSize;  // of the column; infinite: no wrapping
    double height = kContainerSize; // lines below it are not laid out
    double padding = kLineFragmentPadding;
};

// A glyph of the laid-out text, placed in points with y down from the top of
// the text, on its baseline.
struct LaidOutGlyph
{
    QRawFont font;
    quint32 index = 0;
    QPointF position;
};

struct LaidOutText
{
    std::vector<LaidOutGlyph> glyphs; // in glyph order
    double height = 0.0;              // of the lines laid out, in points
    double width = 0.0;               // of the widest line, in points
    double scale = 1.0;               // layout units per point (font outlines)
    bool laidOut = false;             // at least one line fitted
};

// Sets the string paragraph by paragraph into the column: each paragraph is
// wrapped at word boundaries (or anywhere, for a word longer than the line)
// and its lines stacked below the previous ones, leading included. Layout
// stops at the first line that does not fit the column's height.
LaidOutText layOut(const AttributedString& string, const LayoutOptions& options, bool withGlyphs)
{
    LaidOutText result;
    const double scale = layoutScale(string);
    result.scale = scale;
    const QImage device = layoutDevice(scale);
    const QString& text = string.string();
    QFont defaultFont;
    defaultFont.setPointSizeF(kDefaultFontSize);
    defaultFont = outlineFont(defaultFont);
    const bool wraps = std::isfinite(options.width);
    const double lineWidth = wraps ? std::max(0.0, options.width - 2.0 * options.padding) * scale : 0.0;
    const double maxHeight = options.height * scale;
    const double padding = options.padding * scale;

    double y = 0.0;
    double widest = 0.0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isParagraphSeparator(text.at(end)))
            ++end;

        QTextLayout layout(text.mid(start, end - start), defaultFont, &device);
        QTextOption option;
        option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setTabStopDistance(kTabInterval * scale);
        layout.setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        struct FontRun
        {
            int from;
            int length;
        };
        std::vector<FontRun> fontRuns;
        for (const AttributedString::Run& run : string.runs()) {
            const qsizetype from = std::max(run.start, start);
            const qsizetype to = std::min(run.start + run.length, end);
            if (from >= to)
                continue;
            const QVariant font = run.attributes.value(AttributedString::fontAttributeName);
            if (font.typeId() != QMetaType::QFont)
                continue;
            QTextLayout::FormatRange range;
            range.start = int(from - start);
            range.length = int(to - from);
            range.format.setFont(outlineFont(font.value<QFont>()));
            formats.append(range);
            fontRuns.push_back({range.start, range.length});
        }
        layout.setFormats(formats);

        bool full = false;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            // Without wrapping the line takes the whole paragraph whatever
            // its width.
            line.setLineWidth(wraps ? lineWidth : kContainerSize * scale);
            if (y + line.height() > maxHeight) {
                full = true;
                break;
            }
            line.setPosition(QPointF(padding, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
            result.laidOut = true;
        }
        layout.endLayout();

        if (withGlyphs) {
            for (int i = 0; i < layout.lineCount(); ++i) {
                // A line that did not fit was created but never placed.
                if (full && i == layout.lineCount() - 1)
                    break;
                const QTextLine line = layout.lineAt(i);
                const int lineStart = line.textStart();
                const int lineEnd = lineStart + line.textLength();
                for (const FontRun& run : fontRuns) {
                    const int from = std::max(run.from, lineStart);
                    const int to = std::min(run.from + run.length, lineEnd);
                    if (from >= to)
                        continue;
                    for (const QGlyphRun& glyphRun : line.glyphRuns(from, to - from)) {
                        const QList<quint32> indexes = glyphRun.glyphIndexes();
                        const QList<QPointF> positions = glyphRun.positions();
                        const QRawFont font = glyphRun.rawFont();
                        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
                            result.glyphs.push_back({font, indexes[g], positions[g] / scale});
                    }
                }
            }
        }
        if (full)
            break;

        // One separator ends the paragraph; "\r\n" counts as one.
        start = end;
        if (start < text.size()) {
            if (text.at(start) == QLatin1Char('\r') && start + 1 < text.size()
                && text.at(start + 1) == QLatin1Char('\n'))
                ++start;
            ++start;
        }
    }
    result.height = y / scale;
    result.width = widest / scale;
    return result;
}

} // namespace

std::optional<GXBezierPathArray> GXToolBox::bezierPathArrayWithAttributedString(const AttributedString& string)
{
    if (string.isEmpty())
        return std::nullopt;
    QMutexLocker locker(&conversionLock());

    const LaidOutText text = layOut(string, LayoutOptions(), true);
    if (!text.laidOut)
        return std::nullopt;

    // The layout's y grows down from the top of the text; flipping against
    // the text's height puts the whole text in 0…H with y up.
    const double height = text.height;
    GXBezierPathArray result;
    for (const LaidOutGlyph& glyph : text.glyphs) {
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
    LayoutOptions options;
    options.width = std::numeric_limits<double>::infinity();
    options.height = std::numeric_limits<double>::infinity();
    options.padding = 0.0;
    QMutexLocker locker(&conversionLock());
    const LaidOutText text = layOut(string, options, false);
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
