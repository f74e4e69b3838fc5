/*
 * Turns an element name and its attributes into a styled shape or a gradient. Each shape method
 * builds an outline and hands it to createStyledPath(), which reads the paint properties and joins
 * the two. Path data and points lists are both cut into command strings that start with a letter,
 * so appendCommand() serves them alike: it picks a handler by letter, and the handler reads its
 * numbers through an HBScanner and extends the outline. Commands must be applied in order, because
 * relative coordinates depend on the current point and smooth curves on the command before.
 */
#include "Sources/SVG/HBStyledPathFactory.h"

#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/SVG/BezierPathQuadCurve.h"
#include "Sources/SVG/ColorHexUtilities.h"
#include "Sources/SVG/HBScanner.h"
#include "Sources/SVG/SVGLogging.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {

using namespace DictionaryUtilities;

// Arc and smooth quadratic letters are listed although appendCommand() does not draw them, so they
// still end the command before. The letter e is absent, which keeps an exponent such as "1e5" in
// one piece.
const QString kCommandLetters = QStringLiteral("MmLlCcVvHhAaSsQqTtZz");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// In path data a lower-case letter marks coordinates relative to the current point, an upper-case
// one absolute coordinates.
bool isRelative(QChar command)
{
    return command.isLower();
}

// Calls `f` with each command string of path data: from one command letter
// up to the next; text before the first letter is dropped.
template <class F>
void forEachCommandString(QStringView data, F&& f)
{
    // -1 means that no command letter has been met yet. "5 M1,2L3,4" gives "M1,2" and "L3,4"; the
    // leading 5 is dropped.
    qsizetype start = -1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (!kCommandLetters.contains(data[i]))
            continue;
        // The views passed on point into `data`, so a callback that keeps the text must copy it.
        if (start >= 0)
            f(data.sliced(start, i - start));
        start = i;
    }
    // No letter follows the last command, so the end of the text closes it.
    if (start >= 0)
        f(data.sliced(start));
}

// Calls `f` with the command string of each piece of a points list: the
// text split at single spaces, empty pieces skipped, "M" before the first
// piece and "L" before the others.
template <class F>
void forEachPolylineCommand(QStringView points, F&& f)
{
    bool first = true;
    // "10,20 30,40" becomes "M10,20" and "L30,40", the same form as path data, so appendCommand()
    // can read both.
    for (const QStringView piece : points.tokenize(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString command;
        command.reserve(piece.size() + 1);
        command.append(first ? QLatin1Char('M') : QLatin1Char('L'));
        command.append(piece);
        f(command);
        first = false;
    }
}

// Where relative coordinates start: the outline's current point, or the
// origin while the outline is still empty.
QPointF currentPointOf(const BezierPath& path)
{
    // Because of the origin fallback, a first "m5,5" moves to the same place as "M5,5".
    return path.hasCurrentPoint() ? path.currentPoint() : QPointF();
}

} // namespace

// ---- Elements -------------------------------------------------------------------------------

std::optional<HBStyledPath> HBStyledPathFactory::styledPathFromElementName(const QString& elementName,
                                                                           const HBAttributes& attributes)
{
    // A new factory for each element keeps the control point of one outline from reaching the
    // next.
    HBStyledPathFactory factory;
    if (elementName == QLatin1String("rect"))
        return factory.rectWithAttributes(attributes);
    if (elementName == QLatin1String("ellipse"))
        return factory.ellipseWithAttributes(attributes);
    if (elementName == QLatin1String("circle"))
        return factory.circleWithAttributes(attributes);
    if (elementName == QLatin1String("line"))
        return factory.lineWithAttributes(attributes);
    if (elementName == QLatin1String("path"))
        return factory.pathWithAttributes(attributes);
    if (elementName == QLatin1String("polyline"))
        return factory.polylineWithAttributes(attributes);
    if (elementName == QLatin1String("polygon"))
        return factory.polygonWithAttributes(attributes);
    return std::nullopt;
}

std::optional<HBGradient> HBStyledPathFactory::gradientFromElementName(const QString& elementName,
                                                                       const HBAttributes& attributes)
{
    // Keeps an absent attribute apart from one that is present but empty, which value() alone
    // would not show.
    auto optionalString = [&](const char* name) -> std::optional<QString> {
        const auto found = attributes.constFind(key(name));
        if (found == attributes.constEnd())
            return std::nullopt;
        return *found;
    };
    if (elementName == QLatin1String("linearGradient")) {
        // Percentages are not read as such: 100% is 100.
        return HBGradient::gradientLinearWithPoint1(
            QPointF(floatForKey(attributes, key("x1")), floatForKey(attributes, key("y1"))),
            QPointF(floatForKey(attributes, key("x2")), floatForKey(attributes, key("y2"))),
            optionalString("id"), optionalString("gradientUnits"));
    }
    if (elementName == QLatin1String("radialGradient")) {
        // The focal point is passed first and the centre second, and both are points, so swapping
        // them would still compile.
        return HBGradient::gradientRadialWithPointF(
            QPointF(floatForKey(attributes, key("fx")), floatForKey(attributes, key("fy"))),
            QPointF(floatForKey(attributes, key("cx")), floatForKey(attributes, key("cy"))),
            floatForKey(attributes, key("r")), optionalString("id"), optionalString("gradientUnits"));
    }
    return std::nullopt;
}

HBGradientStop HBStyledPathFactory::gradientStopFromName(const QString& elementName, const HBAttributes& attributes)
{
    Q_UNUSED(elementName);
    HBGradientStop stop;
    stop.offset = floatOrPercentForKey(attributes, key("offset"));
    // As in createStyledPath(), a style attribute shuts out the plain attribute even when it holds
    // no stop-color. The text found is tried as a hex colour first and as a colour name after
    // that.
    QString colorText;
    if (const auto style = attributes.constFind(key("style")); style != attributes.constEnd())
        colorText = dictionaryFromStyleString(*style).value(key("stop-color"));
    else
        colorText = attributes.value(key("stop-color"));
    // Absent, unknown and "none" all end in the name table's white.
    if (const auto hex = ColorHexUtilities::colorFromHexString(colorText))
        stop.stopColor = *hex;
    else
        stop.stopColor = ColorAdditions::colorWithString(colorText);
    return stop;
}

// ---- Property text ----------------------------------------------------------------------------

HBAttributes HBStyledPathFactory::dictionaryFromStyleString(const QString& style)
{
    HBAttributes declarations;
    for (const QStringView declaration : QStringView(style).split(QLatin1Char(';'))) {
        // Only the first colon divides key from value, so "a:b:c" gives the key "a" and the value
        // "b:c". The empty piece after a closing ";" has no colon and is dropped.
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // Leading white space is skipped; white space before ":" and ";"
        // stays, so "fill :red" has the key "fill ".
        auto skipLeadingSpace = [](QStringView text) {
            qsizetype start = 0;
            while (start < text.size() && text[start].isSpace())
                ++start;
            return text.sliced(start);
        };
        const QStringView name = skipLeadingSpace(declaration.first(colon));
        const QStringView value = skipLeadingSpace(declaration.sliced(colon + 1));
        // This test comes after the skipping, so a key or value made only of white space counts as
        // empty too.
        if (name.isEmpty() || value.isEmpty())
            continue;
        declarations.insert(name.toString(), value.toString());
    }
    return declarations;
}

std::optional<QString> HBStyledPathFactory::urlStringFromString(const QString& text)
{
    static const QString prefix = QStringLiteral("url(#");
    if (!text.startsWith(prefix))
        return std::nullopt;
    QStringView rest = QStringView(text).sliced(prefix.size());
    // Text after the first ")" is ignored, and without one the id runs to the end: "url(#g1) red"
    // and "url(#g1" both give "g1".
    const qsizetype close = rest.indexOf(QLatin1Char(')'));
    if (close >= 0)
        rest = rest.first(close);
    // An id holds no blanks or quotes: with them the value names nothing.
    const bool malformed = std::any_of(rest.begin(), rest.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'');
    });
    if (rest.isEmpty() || malformed)
        return std::nullopt;
    return rest.toString();
}

// ---- Shapes -------------------------------------------------------------------------------------

HBStyledPath HBStyledPathFactory::rectWithAttributes(const HBAttributes& attributes)
{
    const QRectF rect(floatForKey(attributes, key("x")), floatForKey(attributes, key("y")),
                      floatForKey(attributes, key("width")), floatForKey(attributes, key("height")));
    return createStyledPath(BezierPath::bezierPathWithRect(rect), attributes);
}

HBStyledPath HBStyledPathFactory::ellipseWithAttributes(const HBAttributes& attributes)
{
    const double cx = floatForKey(attributes, key("cx"));
    const double cy = floatForKey(attributes, key("cy"));
    const double rx = floatForKey(attributes, key("rx"));
    const double ry = floatForKey(attributes, key("ry"));
    // The centre and radii become a bounding box: cx 50 and rx 20 give a left edge at 30 and a
    // width of 40.
    const QRectF rect(cx - rx, cy - ry, 2.0 * rx, 2.0 * ry);
    return createStyledPath(BezierPath::bezierPathWithOvalInRect(rect), attributes);
}

HBStyledPath HBStyledPathFactory::circleWithAttributes(const HBAttributes& attributes)
{
    // The copy lets a circle pass through the ellipse code with its centre and paint properties
    // unchanged. Both radii are overwritten from "r", so an rx or ry already on the element has no
    // effect.
    HBAttributes ellipse = attributes;
    const QString radius = attributes.value(key("r"));
    ellipse.insert(key("rx"), radius);
    ellipse.insert(key("ry"), radius);
    return ellipseWithAttributes(ellipse);
}

HBStyledPath HBStyledPathFactory::lineWithAttributes(const HBAttributes& attributes)
{
    BezierPath path;
    path.moveTo(QPointF(floatForKey(attributes, key("x1")), floatForKey(attributes, key("y1"))));
    path.lineTo(QPointF(floatForKey(attributes, key("x2")), floatForKey(attributes, key("y2"))));
    return createStyledPath(std::move(path), attributes);
}

HBStyledPath HBStyledPathFactory::pathWithAttributes(const HBAttributes& attributes)
{
    BezierPath path;
    CommandState state;
    // The temporary string from value() lives until this whole call ends, which keeps the views
    // into it valid while the commands run. Each command is copied to a string of its own for the
    // scanner.
    forEachCommandString(attributes.value(key("d")),
                         [&](QStringView command) { appendCommand(command.toString(), path, state); });
    return createStyledPath(std::move(path), attributes);
}

HBStyledPath HBStyledPathFactory::polylineWithAttributes(const HBAttributes& attributes)
{
    BezierPath path;
    CommandState state;
    forEachPolylineCommand(attributes.value(key("points")),
                           [&](const QString& command) { appendCommand(command, path, state); });
    return createStyledPath(std::move(path), attributes);
}

HBStyledPath HBStyledPathFactory::polygonWithAttributes(const HBAttributes& attributes)
{
    BezierPath path;
    CommandState state;
    forEachPolylineCommand(attributes.value(key("points")),
                           [&](const QString& command) { appendCommand(command, path, state); });
    // This closing step is the only difference from a polyline: the last point is joined back to
    // the first.
    path.closePath();
    return createStyledPath(std::move(path), attributes);
}

HBStyledPath HBStyledPathFactory::createStyledPath(BezierPath path, const HBAttributes& attributes)
{
    // A style attribute replaces the presentation attributes (and the id)
    // altogether; the two are never merged.
    const auto style = attributes.constFind(key("style"));
    const HBAttributes properties = style != attributes.constEnd() ? dictionaryFromStyleString(*style) : attributes;
    std::optional<QString> identifier;
    if (const auto id = properties.constFind(key("id")); id != properties.constEnd())
        identifier = *id;
    // "fill" is read twice, once as a colour and once as a gradient reference, because the one
    // property can hold either.
    return HBStyledPath::styledPathWithBezierPath(
        std::move(path), fillColorForKey(properties, key("fill")), fillColorURLForKey(properties, key("fill")),
        fillOpacityForKey(properties, key("fill-opacity")), strokeColorForKey(properties, key("stroke")),
        strokeWeightForKey(properties, key("stroke-width")), dashArrayForKey(properties, key("stroke-dasharray")),
        miterLimitForKey(properties, key("stroke-miterlimit")), lineCapForKey(properties, key("stroke-linecap")),
        lineJoinForKey(properties, key("stroke-linejoin")), identifier);
}

// ---- Path data ----------------------------------------------------------------------------------

QStringList HBStyledPathFactory::commandListForCommandString(const QString& commandString)
{
    QStringList commands;
    // The views refer to the argument's text, so the list takes copies that can outlive it.
    forEachCommandString(commandString, [&](QStringView command) { commands.append(command.toString()); });
    return commands;
}

QStringList HBStyledPathFactory::commandListForPolylineString(const QString& pointsString)
{
    QStringList commands;
    forEachPolylineCommand(pointsString, [&](const QString& command) { commands.append(command); });
    return commands;
}

BezierPath HBStyledPathFactory::bezierPathFromCommandList(const QStringList& commandList)
{
    BezierPath path;
    // A fresh state for each outline makes the missing-move warning appear at most once per
    // outline.
    CommandState state;
    for (const QString& commandString : commandList)
        appendCommand(commandString, path, state);
    return path;
}

void HBStyledPathFactory::appendCommand(const QString& commandString, BezierPath& path, CommandState& state)
{
    if (commandString.isEmpty())
        return;
    // The scanner starts on the letter itself, and each handler's first conditionallyIncrement()
    // steps over it. Calling that step here as well would make the handlers lose the first
    // character of their numbers.
    const QChar command = commandString.front();
    HBScanner scanner(commandString);
    // Case is folded for the choice of handler only; the handlers look at the original letter to
    // tell relative from absolute. A character outside Latin-1 becomes 0 and falls to the default
    // case.
    const char letter = char(command.toUpper().toLatin1());
    // M is left out because it needs no current point and is what creates the first one.
    const bool drawing = letter == 'L' || letter == 'H' || letter == 'V' || letter == 'C' || letter == 'S'
                         || letter == 'Q' || letter == 'Z';
    if (drawing && !path.hasCurrentPoint()) {
        // Path data must begin with a move; without one the drawing commands
        // have no start point, so they are left out until the first move.
        if (!state.reportedMissingMove) {
            qCWarning(lcSVG) << "Path data does not begin with a move; commands before it skipped";
            state.reportedMissingMove = true;
        }
        state.previousCommand = command;
        return;
    }
    switch (letter) {
    case 'M':
        addMoveToPointFromCommandScanner(scanner, path);
        break;
    case 'L':
        addLineToPointFromCommandScanner(scanner, path);
        break;
    case 'H':
        addHorizontalLineToPointFromCommandScanner(scanner, path);
        break;
    case 'V':
        addVerticalLineToPointFromCommandScanner(scanner, path);
        break;
    case 'C':
        addCurveToPointFromCommandScanner(scanner, path);
        break;
    case 'S': {
        // previousCommand still holds the command before this one here, since it is updated only
        // after the switch.
        const char previous = char(state.previousCommand.toUpper().toLatin1());
        addSmoothCurveToPointFromCommandScanner(scanner, path, previous == 'C' || previous == 'S');
        break;
    }
    case 'Q':
        addQuadCurveToPointFromCommandScanner(scanner, path);
        break;
    case 'Z':
        path.closePath();
        break;
    default:
        // Arcs, smooth quadratics and anything else are not read.
        break;
    }
    // Recorded for unread commands as well: in the sequence C, A, S the curve S follows an arc, so
    // it reflects nothing.
    state.previousCommand = command;
}

void HBStyledPathFactory::addMoveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path)
{
    QPointF point;
    if (!scanner.scanPoint(point))
        return;
    // initialCharacter() looks at the start of the text, not at the reading position, so the
    // letter is still found after the numbers are read. front() needs a non-empty text, which a
    // successful scanPoint() guarantees.
    if (isRelative(scanner.initialCharacter().front()))
        point += currentPointOf(path);
    path.moveTo(point);
}

void HBStyledPathFactory::addLineToPointFromCommandScanner(HBScanner& scanner, BezierPath& path)
{
    QPointF point;
    if (!scanner.scanPoint(point))
        return;
    if (isRelative(scanner.initialCharacter().front()))
        point += currentPointOf(path);
    // The current point is taken before this call, since lineTo() moves it to the new end.
    path.lineTo(point);
}

void HBStyledPathFactory::addHorizontalLineToPointFromCommandScanner(HBScanner& scanner, BezierPath& path)
{
    scanner.conditionallyIncrement();
    const double x = scanner.scanFloat().value_or(0.0f);
    const QPointF current = currentPointOf(path);
    // The scanner's text must not be empty, because the letter is read here even when no number
    // was found. From (10,20), "h5" leads to (15,20) and "H5" to (5,20).
    const bool relative = isRelative(scanner.initialCharacter().front());
    path.lineTo(QPointF(relative ? current.x() + x : x, current.y()));
}

void HBStyledPathFactory::addVerticalLineToPointFromCommandScanner(HBScanner& scanner, BezierPath& path)
{
    scanner.conditionallyIncrement();
    const double y = scanner.scanFloat().value_or(0.0f);
    const QPointF current = currentPointOf(path);
    const bool relative = isRelative(scanner.initialCharacter().front());
    // Only y changes: from (10,20), "v-5" leads to (10,15) and "V-5" to (10,-5).
    path.lineTo(QPointF(current.x(), relative ? current.y() + y : y));
}

void HBStyledPathFactory::addCurveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path)
{
    QPointF control1, control2, end;
    // All three points are read before the outline is touched, so a command with too few numbers
    // adds nothing.
    if (!scanner.scanPoint(control1) || !scanner.scanPoint(control2) || !scanner.scanPoint(end))
        return;
    if (isRelative(scanner.initialCharacter().front())) {
        // All three points are offset from the start of the curve, not from one another, so the
        // current point is taken once.
        const QPointF current = currentPointOf(path);
        control1 += current;
        control2 += current;
        end += current;
    }
    // The data gives the end point last, but curveTo() takes it first.
    path.curveTo(end, control1, control2);
    // Stored after the offset, so it is in absolute coordinates, as the reflection in a following
    // smooth curve needs.
    m_previousControlPoint = control2;
}

void HBStyledPathFactory::addSmoothCurveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path,
                                                                  bool afterCubic)
{
    QPointF control2, end;
    if (!scanner.scanPoint(control2) || !scanner.scanPoint(end))
        return;
    // Needed for absolute commands too, because the first control point is worked out from it.
    const QPointF current = currentPointOf(path);
    if (isRelative(scanner.initialCharacter().front())) {
        control2 += current;
        end += current;
    }
    // The old control point is mirrored through the current point: with current (100,100) and
    // previous control (80,90) the result is (120,110). After any other command the first control
    // point falls on the current point.
    const QPointF control1 = afterCubic ? 2.0 * current - m_previousControlPoint : current;
    path.curveTo(end, control1, control2);
    // Storing this curve's control point lets a run of S commands reflect one after another.
    m_previousControlPoint = control2;
}

void HBStyledPathFactory::addQuadCurveToPointFromCommandScanner(HBScanner& scanner, BezierPath& path)
{
    QPointF control, end;
    if (!scanner.scanPoint(control) || !scanner.scanPoint(end))
        return;
    // Control and end are both offset from the curve's start. m_previousControlPoint is left
    // alone, since an S after a Q does not use it.
    if (isRelative(scanner.initialCharacter().front())) {
        const QPointF current = currentPointOf(path);
        control += current;
        end += current;
    }
    BezierPathQuadCurve::addQuadCurveToPoint(path, end, control);
}
