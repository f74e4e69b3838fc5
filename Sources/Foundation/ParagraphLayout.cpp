#include "Sources/Foundation/ParagraphLayout.h"

#include <QGlyphRun>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// The resolution Qt takes for the screen; its text layout widens tab stops
// by a layout device's resolution over this one.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace ParagraphLayout {

namespace {

// Tab stops every 28 points.
constexpr double kTabInterval = 28.0;
constexpr double kDefaultFontSize = 12.0;
// The column of the outlines when it does not wrap: the width a line without
// wrapping is aligned in.
constexpr double kContainerSize = 1000.0;
// A run's kerning: points added after each of its characters.
const QString kKernAttributeName = QStringLiteral("NSKern");

// Outlines are laid out in fractions of a point: the font system rounds font
// sizes to whole device pixels, which at 72 dpi would set a 12.5-point font
// at 13 points. The device has 72 × scale dpi, the scale as fine as 1/64
// point allows while the largest font stays below the size in pixels at
// which the font system's fixed-point line metrics overflow (about 16 000).
// Positions are scaled back to points.
constexpr double kMaxScale = 64.0;
constexpr double kMaxFontPixels = 16000.0;
// Fonts larger than this are set at this size: their lines are many times
// taller than the column and are never laid out either way.
constexpr double kMaxFontSize = kMaxFontPixels;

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

double outlineScale(const AttributedString& string)
{
    double largest = kDefaultFontSize;
    for (const AttributedString::Run& run : string.runs()) {
        const QVariant font = run.attributes.value(AttributedString::fontAttributeName);
        if (font.typeId() == QMetaType::QFont)
            largest = std::max(largest, std::min(pointSize(font.value<QFont>()), kMaxFontSize));
    }
    return std::clamp(std::floor(kMaxFontPixels / largest), 1.0, kMaxScale);
}

QImage outlineDevice(double scale)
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

} // namespace

Text layOut(const AttributedString& string, const Options& options, bool withGlyphs)
{
    Text result;
    const bool outlines = options.resolution == Resolution::Outlines;
    const double scale = outlines ? outlineScale(string) : 1.0;
    result.scale = scale;
    std::optional<QImage> device;
    if (outlines)
        device = outlineDevice(scale);
    const auto prepared = [outlines](const QFont& font) { return outlines ? outlineFont(font) : font; };
    const QString& text = string.string();
    QFont defaultFont;
    defaultFont.setPointSizeF(kDefaultFontSize);
    defaultFont = prepared(defaultFont);
    const double usableWidth = options.width - 2.0 * options.padding;
    const bool wraps = usableWidth < kMaxLineWidth;
    // Without wrapping the line takes the whole paragraph whatever its width.
    const double lineWidth = (wraps ? std::max(0.0, usableWidth) : outlines ? kContainerSize : kMaxLineWidth) * scale;
    const double maxHeight = options.height * scale;
    const double padding = options.padding * scale;

    double y = 0.0;
    double widest = 0.0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isParagraphSeparator(text.at(end)))
            ++end;

        // An empty line takes its height from the font of its line break.
        const std::optional<QFont> breakFont = start == end ? string.fontAt(end) : std::nullopt;
        const QFont paragraphFont = breakFont ? prepared(*breakFont) : defaultFont;
        QTextLayout layout(text.mid(start, end - start), paragraphFont, device ? &*device : nullptr);
        QTextOption option;
        option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        // Tab stops are given in the device's units, as every other
        // distance here, but Qt scales them once more from the screen's
        // resolution to the device's: on the outlines' fine device a tab
        // would reach far beyond the column. Undo that scaling.
        const double tabScale = device ? device->logicalDpiY() / double(qt_defaultDpiY()) : 1.0;
        option.setTabStopDistance(kTabInterval * scale / tabScale);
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
            const QVariant font = run.attributes.value(AttributedString::fontAttributeName);
            if (from >= to || font.typeId() != QMetaType::QFont)
                continue;
            QTextLayout::FormatRange range;
            range.start = int(from - start);
            range.length = int(to - from);
            range.format.setFont(prepared(font.value<QFont>()));
            // Kerning widens (or narrows) every advance of the run, in the
            // device's units as every other distance here; Qt scales it once
            // more from the screen's resolution to the device's, as it does
            // tab stops. A spacing beyond the column is kept to its width.
            const double kern = run.attributes.value(kKernAttributeName).toDouble();
            if (kern != 0.0 && std::isfinite(kern)) {
                range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                range.format.setFontLetterSpacing(std::clamp(kern, -kContainerSize, kContainerSize) * scale / tabScale);
            }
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
            line.setLineWidth(lineWidth);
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

} // namespace ParagraphLayout
