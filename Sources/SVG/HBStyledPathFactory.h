#pragma once

#include "Sources/SVG/DictionaryUtilities.h"
#include "Sources/SVG/HBGradient.h"
#include "Sources/SVG/HBStyledPath.h"

#include <QChar>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class HBScanner;

// Makes the shapes and gradients of an SVG drawing from element names and
// attributes. The reader keeps to a small fixed subset, read the same way in
// every file:
// - shapes: rect (no corner radii), ellipse, circle, line, path, polyline,
//   polygon;
// - path data: M L H V C S Q Z, absolute and relative; one argument set per
//   command (further numbers are ignored); exactly one separator character
//   between numbers (a comma or a space; a minus sign separates by itself);
//   arcs and smooth quadratics are skipped;
// - points lists: pairs such as "10,20", separated by single spaces;
// - properties from a "style" attribute when there is one, else from the
//   element's attributes.
//
// One factory per element: its only state is the second control point of
// the last cubic curve, which the smooth-curve command reflects.
class HBStyledPathFactory
{
public:
    // A shape for one of the seven shape elements (exact names), none for
    // anything else.
    static std::optional<HBStyledPath> styledPathFromElementName(const QString& elementName,
                                                                 const HBAttributes& attributes);
    // A gradient for "linearGradient" or "radialGradient", none otherwise.
    static std::optional<HBGradient> gradientFromElementName(const QString& elementName,
                                                             const HBAttributes& attributes);
    // A stop record: "offset" (a number or a percentage) and "stop-color"
    // (from the "style" declarations when there is a style, else the
    // attribute; white when absent or unknown). The element name is not read.
    static HBGradientStop gradientStopFromName(const QString& elementName, const HBAttributes& attributes);

    // The declarations "key: value; ..." of a style attribute. White space
    // before a key or a value is skipped; white space before ":" or ";" stays
    // part of the key or value. Declarations without ":" or without a value
    // are dropped; a later declaration of the same key wins.
    static HBAttributes dictionaryFromStyleString(const QString& style);
    // The id of "url(#id)": everything after "url(#" up to ")". None for
    // text of any other form (quotes or spaces inside the parentheses) and
    // for an empty id.
    static std::optional<QString> urlStringFromString(const QString& text);

    // Path data split into command strings: each begins at one of the
    // letters "MmLlCcVvHhAaSsQqTtZz" and runs up to the next; text before the
    // first letter is dropped.
    static QStringList commandListForCommandString(const QString& commandString);
    // A points list split at single spaces: "M<first>", then "L<piece>" for
    // each further non-empty piece.
    static QStringList commandListForPolylineString(const QString& pointsString);

    // Per-element operations.
    HBStyledPath rectWithAttributes(const HBAttributes& attributes);
    HBStyledPath ellipseWithAttributes(const HBAttributes& attributes);
    HBStyledPath circleWithAttributes(const HBAttributes& attributes);
    HBStyledPath lineWithAttributes(const HBAttributes& attributes);
    HBStyledPath pathWithAttributes(const HBAttributes& attributes);
    HBStyledPath polylineWithAttributes(const HBAttributes& attributes);
    HBStyledPath polygonWithAttributes(const HBAttributes& attributes);
    // The outline with the element's presentation properties.
    HBStyledPath createStyledPath(BezierPath path, const HBAttributes& attributes);

    // The outline of a command list. A drawing command that comes before
    // the first move has no start point and is skipped (logged once per
    // outline); a command whose numbers cannot be read is skipped, except H
    // and V, which read a missing number as 0.
    BezierPath bezierPathFromCommandList(const QStringList& commandList);

    // One command each, the scanner at the command's letter.
    void addMoveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path);
    void addLineToPointFromCommandScanner(HBScanner& scanner, BezierPath& path);
    void addHorizontalLineToPointFromCommandScanner(HBScanner& scanner, BezierPath& path);
    void addVerticalLineToPointFromCommandScanner(HBScanner& scanner, BezierPath& path);
    void addCurveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path);
    // `afterCubic`: whether the command before this one was C, c, S or s;
    // only then is the previous control point reflected.
    void addSmoothCurveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path, bool afterCubic);
    void addQuadCurveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path);

    QPointF previousControlPoint() const { return m_previousControlPoint; }

private:
    // What one outline's commands carry from one to the next.
    struct CommandState
    {
        QChar previousCommand;
        bool reportedMissingMove = false;
    };
    // Path data is read one command at a time, so a long attribute never
    // becomes a list of as many strings.
    void appendCommand(const QString& commandString, BezierPath& path, CommandState& state);

    QPointF m_previousControlPoint;
};
