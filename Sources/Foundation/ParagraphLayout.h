#pragma once

#include "Platform/Text/AttributedString.h"

#include <QPointF>
#include <QRawFont>

#include <vector>

// The one paragraph layout of styled text, behind both the text outlines
// (GXToolBox) and the measured sizes of text (ValueAdditions), so that an
// outline and the size measured for its text come from the same lines.
//
// The text is set paragraph by paragraph into a column: each paragraph is
// wrapped at word boundaries (or anywhere, for a word longer than the line)
// and its lines stacked below the previous ones, leading included; an empty
// paragraph is as tall as a line in the font of its line break. Layout stops
// at the first line that does not fit the column's height. Characters without
// a font are laid out in a 12-point default font (they take up room but draw
// nothing).
namespace ParagraphLayout {

// The text system's padding at either end of a line.
inline constexpr double kLineFragmentPadding = 5.0;
// Columns at least this wide (padding aside) do not wrap: the layout's
// fixed-point widths end not far above it.
inline constexpr double kMaxLineWidth = 1.0e6;

enum class Resolution {
    // Points at a fraction of a point, unhinted outline fonts, a font given
    // in pixels taken as that many points: what outlines are made from.
    Outlines,
    // The fonts as they are, on the default device: what controls draw.
    Controls,
};

struct Options
{
    double width = 1000.0;  // of the column; kMaxLineWidth or more: no wrapping
    double height = 1000.0; // lines below it are not laid out
    double padding = kLineFragmentPadding;
    Resolution resolution = Resolution::Outlines;
};

// A glyph of the laid-out text, placed in points with y down from the top of
// the text, on its baseline; its font is in layout units (`scale` per point).
struct Glyph
{
    QRawFont font;
    quint32 index = 0;
    QPointF position;
};

struct Text
{
    std::vector<Glyph> glyphs; // in glyph order, of runs that have a font
    double height = 0.0;       // of the lines laid out
    double width = 0.0;        // of the widest line, padding not included
    double scale = 1.0;        // layout units per point
    bool laidOut = false;      // at least one line fitted
};

Text layOut(const AttributedString& string, const Options& options, bool withGlyphs);

} // namespace ParagraphLayout
