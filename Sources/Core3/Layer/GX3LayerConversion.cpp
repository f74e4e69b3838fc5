// Turning a layer into a 3D layer and back, and splitting a text layer into
// layers of its letters.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QLoggingCategory>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// The material a layer made 3D starts from when its style has none.
const QString kDefaultMaterialTemplate = QStringLiteral("Simple/Simple_02");

// Envelope factors below this count as no bend at all.
constexpr double kPracticallyZero = 0.001;
// The circle and sine kinds, whose second factor bends the outline even
// when the first one is zero.
constexpr qint32 kCircleTransform = 14;
constexpr qint32 kSinusTransform = 16;

bool frameSizeIsFinite(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

bool hasArea(const QRectF& rect)
{
    return rect.width() > 0.0 && rect.height() > 0.0 && std::isfinite(rect.width()) && std::isfinite(rect.height());
}

// The characters [start, start + length) with their attributes.
AttributedString attributedSubstring(const AttributedString& text, qsizetype start, qsizetype length)
{
    AttributedString result(text.string().mid(start, length));
    const qsizetype end = start + length;
    for (const AttributedString::Run& run : text.runs()) {
        const qsizetype from = std::max(run.start, start);
        const qsizetype to = std::min(run.start + run.length, end);
        if (from < to)
            result.setAttributes(run.attributes, from - start, to - from);
    }
    return result;
}

// How many glyph outlines the text gives on its own: 0 when it shows
// nothing (spaces, line breaks) or its ink has no area.
qsizetype visibleGlyphCount(const AttributedString& text)
{
    if (text.isEmpty())
        return 0;
    const std::optional<GXBezierPathArray> outlines = GXToolBox::bezierPathArrayWithAttributedString(text);
    if (!outlines || outlines->isEmpty() || !hasArea(outlines->bounds()))
        return 0;
    return outlines->count();
}

// The outlines [first, first + count) of the array joined into one path.
BezierPath joinedOutlines(const GXBezierPathArray& outlines, qsizetype first, qsizetype count)
{
    BezierPath path = outlines.objectAtIndex(first);
    for (qsizetype i = first + 1; i < first + count; ++i)
        path.appendPath(outlines.objectAtIndex(i));
    return path;
}

// Whether a piece of the text would be laid out differently on its own: a
// line break between its visible characters moves the later ones to the
// start of a line.
bool breaksLine(const QString& string)
{
    for (const QChar c : string.trimmed()) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

// Whether the layer's letters look the same laid out one by one: nothing
// bends, turns or mirrors them. The length of the text plays no part.
bool lettersStayText(const GX3Layer& layer)
{
    if (const GX3TransformUnit2D* unit = layer.transformUnit2D()) {
        if (unit->isSplineTransform())
            return false;
        if (!(std::abs(unit->factor1()) < kPracticallyZero))
            return false;
        const qint32 type = unit->transformType();
        if (!(std::abs(unit->factor2()) < kPracticallyZero) && (type == kCircleTransform || type == kSinusTransform))
            return false;
    }
    return !layer.flipX() && !layer.flipY() && layer.angle() == 0.0;
}

// A copy of the layer to hold part of its content: unbent, unturned,
// unmirrored, and a layer of its own (a copy keeps the identifier).
std::unique_ptr<GX3Layer> pieceOfLayer(const GX3Layer& layer)
{
    std::unique_ptr<GX3Layer> piece = layer.copy();
    if (!piece)
        return nullptr;
    if (GX3TransformUnit2D* unit = piece->transformUnit2D()) {
        unit->setFactor1(0.0);
        unit->setFactor2(0.0);
        unit->setTransformType(0);
    }
    piece->setAngle(0.0);
    piece->setFlipX(false);
    piece->setFlipY(false);
    piece->generateIdentifier();
    return piece;
}

// Where the layer's outlines lie and how they map onto its frame: in layer
// space (letters that stay text) or in document coordinates.
struct OutlineFrame
{
    GXBezierPathArray outlines;
    QRectF all;
    double sx = 1.0;
    double sy = 1.0;

    // The frame of an outline of the array.
    QRectF frameFor(const QRectF& bounds, const QPointF& origin, bool relativeToAll) const
    {
        const double x = relativeToAll ? bounds.x() - all.x() : bounds.x();
        const double y = relativeToAll ? bounds.y() - all.y() : bounds.y();
        return QRectF(x * sx + origin.x(), y * sy + origin.y(), bounds.width() * sx, bounds.height() * sy);
    }
};

// Null when the outlines have no area to measure the frame against.
std::optional<OutlineFrame> outlineFrame(const GX3Layer& layer, bool inLayerSpace)
{
    OutlineFrame frame;
    if (inLayerSpace) {
        GX3DataProvider2D* provider = layer.dataProvider2D();
        if (!provider)
            return std::nullopt;
        frame.outlines = provider->instantBezierPathArrayForSize(layer.size());
    } else {
        frame.outlines = layer.bezierPathArrayInDocCoordinats();
    }
    frame.all = frame.outlines.bounds();
    if (frame.outlines.isEmpty() || !hasArea(frame.all))
        return std::nullopt;
    const QSizeF size = layer.size();
    frame.sx = size.width() / frame.all.width();
    frame.sy = size.height() / frame.all.height();
    return frame;
}

} // namespace

// ---- 2D/3D conversion -----------------------------------------------------------

void GX3LayerConversion::convert2D3D(GX3Layer& layer)
{
    const QSizeF frameSize = layer.size();

    if (layer.d->is3D) {
        // The 2D side comes back with a fresh envelope; the content goes to
        // its provider again.
        layer.set3D(false);
        layer.setDataSource(layer.d->dataSource);
    } else {
        std::shared_ptr<GX3DataSource> converted;
        if (GX3TextDataSource* text = compatibleTextDataSource(layer)) {
            converted = std::make_shared<GX3TextDataSource>(text->text());
        } else if (layer.d->dataProvider2D) {
            // Anything else is extruded as the outline it shows now, warp
            // included.
            const std::optional<BezierPath> outline = layer.d->dataProvider2D->bezierPathForSize(frameSize);
            if (outline && !outline->isEmpty())
                converted = std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(*outline));
        }
        if (converted) {
            layer.set3D(true);
            layer.setDataSource(std::move(converted));
            GX3MaterialUnit3D* material = layer.d->styleUnit3D ? layer.d->styleUnit3D->materialUnit() : nullptr;
            if (material && material->materialTemplate().isEmpty())
                material->setMaterialTemplate(kDefaultMaterialTemplate);
        } else {
            qCDebug(lcLayer) << "No outline to extrude; the layer stays 2D";
        }
    }

    // A 3D object of infinite extent has no size a 2D frame could take.
    if (frameSizeIsFinite(frameSize))
        layer.setSize(frameSize);
}

// ---- Letter splitting -------------------------------------------------------------

GX3TextDataSource* GX3LayerConversion::compatibleTextDataSource(const GX3Layer& layer)
{
    return qobject_cast<GX3TextDataSource*>(layer.d->dataSource.get());
}

bool GX3LayerConversion::canBeSplittedIntoLetters(const GX3Layer& layer)
{
    const GX3TextDataSource* source = compatibleTextDataSource(layer);
    return source && source->text().length() >= 2 && !layer.d->is3D;
}

bool GX3LayerConversion::canBeSplittedIntoLettersSavingLetters(const GX3Layer& layer)
{
    return canBeSplittedIntoLetters(layer) && lettersStayText(layer);
}

std::optional<GX3LayerConversion::LayerList> GX3LayerConversion::splitIntoLetters(const GX3Layer& layer)
{
    if (!canBeSplittedIntoLetters(layer))
        return std::nullopt;
    const AttributedString text = compatibleTextDataSource(layer)->text();
    const bool keep = canBeSplittedIntoLettersSavingLetters(layer);

    LayerList letters;
    const std::optional<OutlineFrame> frame = outlineFrame(layer, keep);
    if (!frame)
        return letters;

    // Letters as the reader sees them: a character outside the basic plane
    // or with combining marks is one letter, and consumes as many outlines
    // as its glyphs give.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.string());
    qsizetype next = 0;
    for (qsizetype start = 0; start < text.length();) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.length();
        const AttributedString letter = attributedSubstring(text, start, end - start);
        start = end;

        const qsizetype glyphs = visibleGlyphCount(letter);
        if (glyphs == 0)
            continue;
        if (next + glyphs > frame->outlines.count())
            break;
        const BezierPath outline = joinedOutlines(frame->outlines, next, glyphs);
        next += glyphs;

        std::unique_ptr<GX3Layer> copy = pieceOfLayer(layer);
        if (!copy)
            break;
        const QRectF placed = frame->frameFor(outline.bounds(), layer.d->originPoint, !keep);
        if (keep)
            GX3LayerConversion::compatibleTextDataSource(*copy)->setText(letter);
        else
            copy->setDataSource(std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(outline)));
        copy->setOriginPoint(QPointF(placed.x(), placed.y()));
        copy->setSize(placed.size());
        copy->setTitle(letterLayerTitle(letter.string()));
        letters.push_back(std::move(copy));
    }
    return letters;
}

std::optional<GX3LayerConversion::LayerList> GX3LayerConversion::splitIntoLettersWithRange(const GX3Layer& layer, CharacterRange range)
{
    const GX3TextDataSource* source = compatibleTextDataSource(layer);
    if (!source)
        return std::nullopt;
    const qsizetype length = source->text().length();
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
        return std::nullopt;
    if (!canBeSplittedIntoLetters(layer))
        return std::nullopt;

    std::vector<CharacterRange> ranges;
    if (range.location > 0)
        ranges.push_back({0, range.location});
    ranges.push_back(range);
    const qsizetype end = range.location + range.length;
    if (end < length)
        ranges.push_back({end, length - end});

    LayerList layers;
    for (const CharacterRange& piece : ranges) {
        if (std::unique_ptr<GX3Layer> copy = extractLayerWithLettersRange(layer, piece))
            layers.push_back(std::move(copy));
    }
    return layers;
}

std::unique_ptr<GX3Layer> GX3LayerConversion::extractLayerWithLettersRange(const GX3Layer& layer, CharacterRange range)
{
    const GX3TextDataSource* source = compatibleTextDataSource(layer);
    if (layer.d->is3D || !source)
        return nullptr;
    const AttributedString text = source->text();
    if (range.location < 0 || range.length <= 0 || range.location > text.length()
        || range.length > text.length() - range.location)
        return nullptr;

    // The outlines come one per visible glyph in text order: those of the
    // text before the range come first.
    const AttributedString piece = attributedSubstring(text, range.location, range.length);
    const qsizetype glyphs = visibleGlyphCount(piece);
    if (glyphs == 0)
        return nullptr;
    const qsizetype before = visibleGlyphCount(attributedSubstring(text, 0, range.location));

    const bool inLayerSpace = lettersStayText(layer);
    const std::optional<OutlineFrame> frame = outlineFrame(layer, inLayerSpace);
    if (!frame || before + glyphs > frame->outlines.count())
        return nullptr;
    const BezierPath outline = joinedOutlines(frame->outlines, before, glyphs);

    std::unique_ptr<GX3Layer> copy = pieceOfLayer(layer);
    if (!copy)
        return nullptr;
    // A piece spread over lines would be laid out anew on its own and no
    // longer match where its characters stood: it keeps their outline.
    if (inLayerSpace && !breaksLine(piece.string()))
        GX3LayerConversion::compatibleTextDataSource(*copy)->setText(piece);
    else
        copy->setDataSource(std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(outline)));
    const QRectF placed = frame->frameFor(outline.bounds(), layer.d->originPoint, true);
    copy->setOriginPoint(QPointF(placed.x(), placed.y()));
    copy->setSize(placed.size());
    copy->setTitle(letterLayerTitle(piece.string().trimmed()));
    return copy;
}

QString GX3LayerConversion::letterLayerTitle(const QString& letter)
{
    return QStringLiteral("%1 '%2'").arg(StringAdditions::localizedString(QStringLiteral("Layer")), letter);
}
