#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QRectF>
#include <QString>

#include <optional>

class AttributedString;

// Stateless geometry and text utilities; never instantiated.
class GXToolBox
{
public:
    GXToolBox() = delete;

    // Text to outlines: one path per visible glyph, in glyph order, each
    // placed where the text system sets the glyph when it lays the string out
    // in one column of 1000 × 1000 points; y points up and the laid-out text
    // occupies 0…H, H being the height of its lines. Glyphs that are not
    // shown (line breaks, tabs), glyphs of characters without a font and
    // glyphs without ink (spaces) give no path; lines beyond the column's
    // height are not laid out. Empty when nothing has ink.
    //
    // Any thread; conversions are serialised process-wide.
    static std::optional<GXBezierPathArray> bezierPathArrayWithAttributedString(
        const AttributedString& string);
    // All glyph outlines of the string in one path (the union path of the
    // array above).
    static std::optional<BezierPath> bezierFromAttributedString(const AttributedString& string);
    // Origin (0, 0) and the string's own measured size (no column, no
    // outlines): the width of its widest line and the height of its lines.
    static QRectF boundingRectForAttributedString(const AttributedString& string);

    // The vector drawing of a PDF file's first page as one path; empty when
    // the PDF path reader gives none (the reason is logged).
    static std::optional<BezierPath> bezierPathFromPDF(const QString& filePath);
    // The same path in a container of its own; empty when there is no path or
    // it has no elements.
    static std::optional<GXBezierPathArray> bezierPathArrayFromPathToPDF(const QString& filePath);
};
