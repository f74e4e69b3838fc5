#include "Sources/Foundation/GXPdfParser.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Graphics/PDFDocument.h"
#include "Platform/Graphics/PDFOperatorScanner.h"

#include <QLoggingCategory>

#include <cmath>

namespace {


// The operator callbacks. Each takes its operands last first and does nothing
// when one of them is missing or not a number. Points are taken to the page's
// space as they arrive: the same outline as carrying the collected path into
// every new space and back out at Q, without touching the whole path at every
// cm (a stream of many cm would otherwise take quadratic time).

bool popPoint(PDFOperatorScanner& scanner, QPointF& point)
{
    double x = 0.0;
    double y = 0.0;
    if (!scanner.popNumber(y) || !scanner.popNumber(x))
        return false;
    point = QPointF(x, y);
    return true;
}

// A segment needs a point to start from. Without one it is left out, since
// guessing a start would draw a wrong edge, and the rest of the drawing is
// still read; the parse reports such segments once at its end.
bool requireCurrentPoint(GXPdfParser& parser)
{
    if (parser.hasCurrentPoint())
        return true;
    parser.skipSegmentWithoutCurrentPoint();
    return false;
}

// The points in page space, or a failure when one cannot be represented.
bool mapToPage(PDFOperatorScanner& scanner, const GXPdfParser& parser, std::initializer_list<QPointF*> points)
{
    for (QPointF* point : points) {
        *point = parser.toPage(*point);
        if (!std::isfinite(point->x()) || !std::isfinite(point->y())) {
            scanner.fail(QStringLiteral("Path coordinates out of range"));
            return false;
        }
    }
    return true;
}

bool roomForElements(PDFOperatorScanner& scanner, GXPdfParser& parser, qsizetype count)
{
    if (parser.currentPath().elementCount() + count <= GXPdfParser::maxElements)
        return true;
    scanner.fail(QStringLiteral("The drawing has too many path elements"));
    return false;
}

void op_m(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    QPointF point;
    if (popPoint(scanner, point) && mapToPage(scanner, parser, {&point}) && roomForElements(scanner, parser, 1)) {
        parser.currentPath().moveTo(point);
        parser.beginSubpath();
    }
}

void op_l(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    QPointF point;
    if (popPoint(scanner, point) && requireCurrentPoint(parser) && mapToPage(scanner, parser, {&point})
        && roomForElements(scanner, parser, 1))
        parser.currentPath().lineTo(point);
}

void op_c(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    QPointF control1, control2, end;
    if (popPoint(scanner, end) && popPoint(scanner, control2) && popPoint(scanner, control1)
        && requireCurrentPoint(parser) && mapToPage(scanner, parser, {&control1, &control2, &end})
        && roomForElements(scanner, parser, 1))
        parser.currentPath().curveTo(end, control1, control2);
}

void op_v(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    QPointF control2, end;
    if (popPoint(scanner, end) && popPoint(scanner, control2) && requireCurrentPoint(parser)
        && mapToPage(scanner, parser, {&control2, &end}) && roomForElements(scanner, parser, 1)) {
        BezierPath& path = parser.currentPath();
        path.curveTo(end, path.currentPoint(), control2);
    }
}

void op_y(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    QPointF control1, end;
    if (popPoint(scanner, end) && popPoint(scanner, control1) && requireCurrentPoint(parser)
        && mapToPage(scanner, parser, {&control1, &end}) && roomForElements(scanner, parser, 1))
        parser.currentPath().curveTo(end, control1, end);
}

void closeSubpath(GXPdfParser& parser)
{
    // Closing when nothing is under construction closes nothing.
    if (parser.hasCurrentPoint())
        parser.currentPath().closePath();
}

void op_h(PDFOperatorScanner&, GXPdfParser& parser)
{
    closeSubpath(parser);
}

void op_re(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
    if (!scanner.popNumber(h) || !scanner.popNumber(w) || !scanner.popNumber(y) || !scanner.popNumber(x))
        return;
    // The rectangle exactly as the operator is defined: m, three l, h.
    QPointF corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    if (!mapToPage(scanner, parser, {&corners[0], &corners[1], &corners[2], &corners[3]})
        || !roomForElements(scanner, parser, 6))
        return;
    BezierPath& path = parser.currentPath();
    path.moveTo(corners[0]);
    path.lineTo(corners[1]);
    path.lineTo(corners[2]);
    path.lineTo(corners[3]);
    path.closePath();
    parser.beginSubpath();
}

// Painting ends the path under construction (the outline keeps it).
void op_paint(PDFOperatorScanner&, GXPdfParser& parser)
{
    parser.markPainted();
}

void op_closeAndPaint(PDFOperatorScanner&, GXPdfParser& parser)
{
    closeSubpath(parser);
    parser.markPainted();
}

void op_paintEvenOdd(PDFOperatorScanner&, GXPdfParser& parser)
{
    parser.currentPath().setWindingRule(WindingRule::EvenOdd);
    parser.markPainted();
}

void op_closeAndPaintEvenOdd(PDFOperatorScanner&, GXPdfParser& parser)
{
    parser.currentPath().setWindingRule(WindingRule::EvenOdd);
    closeSubpath(parser);
    parser.markPainted();
}

void op_n(PDFOperatorScanner&, GXPdfParser& parser)
{
    parser.discardUnpaintedPath();
}

void op_cm(PDFOperatorScanner& scanner, GXPdfParser& parser)
{
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0, f = 0.0;
    if (!scanner.popNumber(f) || !scanner.popNumber(e) || !scanner.popNumber(d) || !scanner.popNumber(c)
        || !scanner.popNumber(b) || !scanner.popNumber(a))
        return;
    // A space that collapses to a line or a point has no way back: what is
    // drawn in it cannot be placed.
    const double determinant = a * d - b * c;
    if (!std::isfinite(determinant)) {
        scanner.fail(QStringLiteral("Transformation matrix out of range"));
        return;
    }
    if (determinant == 0.0) {
        scanner.fail(QStringLiteral("Singular transformation matrix"));
        return;
    }
    parser.concatenate(QTransform(a, b, c, d, e, f));
}

void op_q(PDFOperatorScanner&, GXPdfParser& parser)
{
    parser.pushLevel();
}

void op_Q(PDFOperatorScanner&, GXPdfParser& parser)
{
    parser.popLevel();
}

void op_ri(PDFOperatorScanner&, GXPdfParser&)
{
    // The rendering intent has no bearing on the outline.
}

void rebuildInto(BezierPath& path, const std::vector<BezierPath::Element>& elements, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const BezierPath::Element& element = elements[size_t(i)];
        switch (element.type) {
        case BezierPathElement::MoveTo:
            path.moveTo(element.points[0]);
            break;
        case BezierPathElement::LineTo:
            path.lineTo(element.points[0]);
            break;
        case BezierPathElement::CurveTo:
            path.curveTo(element.points[2], element.points[0], element.points[1]);
            break;
        case BezierPathElement::ClosePath:
            path.closePath();
            break;
        }
    }
}

} // namespace

void GXPdfParser::reset()
{
    m_bezier.reset();
    m_transformStack.clear();
    m_pageTransforms.clear();
    m_paintedElementCount = 0;
    m_hasCurrentPoint = false;
}

std::unique_ptr<GXPdfParser> GXPdfParser::parser()
{
    return std::make_unique<GXPdfParser>();
}

BezierPath& GXPdfParser::currentPath()
{
    if (!m_bezier)
        m_bezier.emplace();
    return *m_bezier;
}

void GXPdfParser::concatenate(const QTransform& transform)
{
    // The newest matrix applies first: a point of the new space goes through
    // it and then through everything the level had before.
    if (m_transformStack.empty()) {
        m_transformStack.push_back(transform);
        m_pageTransforms.push_back(transform);
        return;
    }
    m_transformStack.back() = transform * m_transformStack.back();
    m_pageTransforms.back() = transform * m_pageTransforms.back();
}

void GXPdfParser::pushLevel()
{
    m_transformStack.emplace_back();
    m_pageTransforms.push_back(m_pageTransforms.empty() ? QTransform() : m_pageTransforms.back());
}

void GXPdfParser::popLevel()
{
    if (m_transformStack.empty())
        return;
    m_transformStack.pop_back();
    m_pageTransforms.pop_back();
}

QPointF GXPdfParser::toPage(const QPointF& point) const
{
    return m_pageTransforms.empty() ? point : m_pageTransforms.back().map(point);
}

QTransform GXPdfParser::currentTransform()
{
    if (!m_currentTransform)
        m_currentTransform.emplace();
    return *m_currentTransform;
}

void GXPdfParser::markPainted()
{
    m_hasCurrentPoint = false;
    m_paintedElementCount = m_bezier ? m_bezier->elementCount() : 0;
    // A closed sub-path ends in a move back to its start, which the next `m`
    // moves: it belongs to the path under construction. Rebuilding after `n`
    // restores it with the close.
    if (m_paintedElementCount >= 2
        && m_bezier->elementAt(m_paintedElementCount - 1) == BezierPathElement::MoveTo
        && m_bezier->elementAt(m_paintedElementCount - 2) == BezierPathElement::ClosePath)
        --m_paintedElementCount;
}

void GXPdfParser::discardUnpaintedPath()
{
    if (m_bezier && m_bezier->elementCount() > m_paintedElementCount) {
        const std::vector<BezierPath::Element> elements = m_bezier->elements();
        m_bezier->removeAllPoints();
        rebuildInto(*m_bezier, elements, m_paintedElementCount);
    }
    markPainted();
}

Result<BezierPath> GXPdfParser::bezierFromPDFPath(const QString& filePath)
{
    const Result<std::shared_ptr<PDFDocument>> document = PDFDocument::open(filePath);
    if (!document)
        return Result<BezierPath>::failure(document.error());
    if ((*document)->pageCount() < 1)
        return Result<BezierPath>::failure(QStringLiteral("The PDF file \"%1\" has no pages.").arg(filePath));
    const Result<QByteArray> contents = (*document)->pageContents(1);
    if (!contents)
        return Result<BezierPath>::failure(contents.error());
    return bezierFromContentStream(*contents, filePath);
}

Result<BezierPath> GXPdfParser::bezierFromContentStream(const QByteArray& contents, const QString& sourceName)
{
    const QString& filePath = sourceName;
    reset();
    m_currentTransform = QTransform();
    m_segmentsWithoutCurrentPoint = 0;

    PDFOperatorTable table;
    const auto add = [&](const char* op, void (*callback)(PDFOperatorScanner&, GXPdfParser&)) {
        table.setCallback(op, [this, callback](PDFOperatorScanner& scanner) { callback(scanner, *this); });
    };
    add("m", op_m);
    add("l", op_l);
    add("c", op_c);
    add("v", op_v);
    add("y", op_y);
    add("h", op_h);
    add("re", op_re);
    add("s", op_closeAndPaint);
    add("b", op_closeAndPaint);
    add("B", op_closeAndPaint);
    add("b*", op_closeAndPaintEvenOdd);
    add("B*", op_closeAndPaintEvenOdd);
    add("f", op_paint);
    add("F", op_paint);
    add("S", op_paint);
    add("f*", op_paintEvenOdd);
    add("n", op_n);
    add("cm", op_cm);
    add("q", op_q);
    add("Q", op_Q);
    add("ri", op_ri);

    PDFOperatorScanner scanner(contents, table);
    const Status scanned = scanner.scan();
    if (!scanned) {
        reset();
        return Result<BezierPath>::failure(
            QStringLiteral("The PDF file \"%1\" cannot be read: %2").arg(filePath, scanned.error()));
    }

    if (m_segmentsWithoutCurrentPoint > 0)
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("The PDF file \"%1\": left out %2 path segment(s) without a current point")
                   .arg(filePath)
                   .arg(m_segmentsWithoutCurrentPoint);
    if (m_bezier && !m_bezier->isEmpty())
        m_bezier->closePath();
    // Levels the stream left open, a top-level cm among them, are closed;
    // the path is in the page's space already.
    if (!m_bezier || m_bezier->isEmpty()) {
        reset();
        return Result<BezierPath>::failure(
            QStringLiteral("The first page of the PDF file \"%1\" holds no vector drawing.").arg(filePath));
    }
    BezierPath path = std::move(*m_bezier);
    reset();
    return path;
}
