// The shape editor's view draws itself: background, grid, outline, point
// markers, rubber band, selection with its handles, and the snap guides.
#include "Sources/Window/GXEditIconsView.h"

#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GraphicsContextAdditions.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace EIP = BezierPathEditIconsView;

namespace {

// The middle of the device pixel the coordinate falls in, along one axis.
double editIconsPixelCentre(double value, double ratio) { return (std::floor(value * ratio) + 0.5) / ratio; }

} // namespace

// Repaints the whole view whatever region the event names. The drawing itself takes any painter.
void GXEditIconsView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawContents(painter);
}

// Later layers cover earlier ones, so the order matters: grid below the outline, selection and
// guides on top. The save and restore pair hands the painter back as it came.
void GXEditIconsView::drawContents(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The view's coordinates are y up.
    painter.translate(0, height());
    // Together with the translation this maps y to height - y: in a view 450 high, y = 10 lands at
    // 440 from the top. In the opposite order the result would be -(y + 450), outside the view.
    painter.scale(1, -1);

    const QRectF bounds(0, 0, width(), height());
    painter.fillRect(bounds, QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1));
    if (m_gridVisible)
        drawGrid(painter);

    painter.setBrush(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1));
    painter.setPen(QPen(Qt::black, 1));
    m_bezier.fill(painter);
    m_bezier.stroke(painter);

    painter.setPen(QPen(Qt::blue, 1));
    EIP::drawPointsWithTailPoint(m_bezier, painter, m_drawingState == 1);

    if (!m_selectBox.size().isNull() && m_selectBox.width() + m_selectBox.height() > 0) {
        QColor grey(Qt::gray);
        grey.setAlphaF(0.2f);
        painter.fillRect(m_selectBox, grey);
    }
    drawSelection(painter);
    drawGuides(painter);
    painter.restore();
}

// Each line is moved to the centre of a device pixel, so that it does not smear over two. At ratio
// 1, x = 50 becomes 50.5; at ratio 2 it becomes (100 + 0.5) / 2 = 50.25.
void GXEditIconsView::drawGrid(QPainter& painter) const
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPen pen(QColor(Qt::lightGray), 0.5);
    // Flat caps end the lines exactly at the view's edges.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (double x : gridLinesX()) {
        const double at = editIconsPixelCentre(x, ratio);
        painter.drawLine(QPointF(at, 0), QPointF(at, height()));
    }
    for (double y : gridLinesY()) {
        const double at = editIconsPixelCentre(y, ratio);
        painter.drawLine(QPointF(0, at), QPointF(width(), at));
    }
}

// Collects two paths and paints them at the end: marks on the selected main points, and handles,
// lines that run to a curve's control points. In a curve element points[0] and points[1] are the
// controls and points[2] is the end, so the handles around one point come from two neighbouring
// elements.
void GXEditIconsView::drawSelection(QPainter& painter) const
{
    const BezierPath& path = m_bezier;
    const qsizetype count = path.elementCount();
    QPainterPath selected;
    QPainterPath handles;
    auto box = [&](const QPointF& point, double side) {
        return QRectF(GraphicsContextAdditions::prettyPoint(painter, point) - QPointF(side / 2, side / 2),
                      QSizeF(side, side));
    };
    // A line from the main point to the control point, ending in a knob 4 units across.
    auto handle = [&](const QPointF& from, const QPointF& to) {
        handles.moveTo(from);
        handles.lineTo(to);
        handles.addEllipse(box(to, 4));
    };
    // An index outside the path counts as ClosePath. A match with CurveTo therefore also proves
    // that the index is valid, which the lookups below rely on.
    auto kind = [&](qsizetype i) {
        return i >= 0 && i < count ? path.elements()[size_t(i)].type : BezierPathElement::ClosePath;
    };
    // Finds where a closed outline goes on after its close. With a move at 0, curves at 1 and 2
    // and the close at 3, the answer is 1; without a starting move it is -1, which kind() turns
    // into ClosePath.
    auto firstSegmentAfterStartOf = [&](qsizetype closeIndex) -> qsizetype {
        const qsizetype start = EIP::indexOfPreviousMoveToPointForElementIndex(path, closeIndex);
        return start >= 0 ? start + 1 : -1;
    };

    if (!m_selection.empty() && m_isMainPointSelected) {
        for (qsizetype e : m_selection) {
            // A selection index that no longer fits the path is skipped.
            if (e < 0 || e >= count)
                continue;
            const BezierPath::Element& element = path.elements()[size_t(e)];
            switch (element.type) {
            case BezierPathElement::MoveTo:
                // A move in one of the last two places gets no square: of five elements, those at
                // index 3 and 4. Its handles are still worked out below.
                if (e < count - 2)
                    selected.addRect(box(element.points[0], 6));
                break;
            case BezierPathElement::LineTo:
                selected.addRect(box(element.points[0], 6));
                break;
            case BezierPathElement::CurveTo:
                // Curve ends are marked with a circle, moves and line ends with a square. The
                // curve's own second control is the handle arriving at this point.
                selected.addEllipse(box(element.points[2], 6));
                handle(element.points[2], element.points[1]);
                break;
            case BezierPathElement::ClosePath:
                // A close has no point of its own to mark, so the handle search below is skipped
                // as well.
                continue;
            }
            const QPointF main = EIP::mainPointForElementIndex(path, e);
            // The handle leaving the point is the first control of the next curve.
            if (kind(e + 1) == BezierPathElement::CurveTo && e + 1 < count) {
                handle(main, path.elements()[size_t(e + 1)].points[0]);
            } else if (e + 1 < count && EIP::isElementClosePathWithZeroLengthAtIndex(path, e + 1)) {
                // A close of zero length puts this point on the outline's start, so the curve that
                // leaves it is the first one after the move. In the example above, selecting 2
                // shows the first control of 1.
                const qsizetype first = firstSegmentAfterStartOf(e + 1);
                if (kind(first) == BezierPathElement::CurveTo)
                    handle(main, path.elements()[size_t(first)].points[0]);
            }
            if (element.type == BezierPathElement::MoveTo) {
                // The reverse case: for a selected start, the arriving handle is the second
                // control of the curve just before the zero-length close. close > 0 keeps close -
                // 1 within the path.
                const qsizetype close = EIP::indexOfNextClosePathElementForElementIndex(path, e);
                if (close > 0 && EIP::isElementClosePathWithZeroLengthAtIndex(path, close)
                    && kind(close - 1) == BezierPathElement::CurveTo)
                    handle(element.points[0], path.elements()[size_t(close - 1)].points[1]);
            }
        }
        painter.fillPath(selected, ColorAdditions::accentColor());
    } else if (m_selection.size() == 1 && !m_isMainPointSelected) {
        // A single control point is selected: its handle is drawn together with the one on the
        // other side of the same main point, if there is one.
        const qsizetype e = *m_selection.begin();
        if (kind(e) == BezierPathElement::CurveTo && e < count) {
            const BezierPath::Element& element = path.elements()[size_t(e)];
            // Control 0 belongs to the curve's start, which is the main point of the element
            // before it; hence e must be at least 1.
            if (m_indexOfSelectedAssPoint == 0 && e >= 1) {
                const QPointF m = EIP::mainPointForElementIndex(path, e - 1);
                handle(m, element.points[0]);
                if (kind(e - 1) == BezierPathElement::CurveTo) {
                    handle(m, path.elements()[size_t(e - 1)].points[1]);
                } else if (kind(e - 1) == BezierPathElement::MoveTo) {
                    const qsizetype close = EIP::indexOfNextClosePathElementForElementIndex(path, e - 1);
                    if (close > 0 && EIP::isElementClosePathWithZeroLengthAtIndex(path, close)
                        && kind(close - 1) == BezierPathElement::CurveTo)
                        handle(m, path.elements()[size_t(close - 1)].points[1]);
                }
            } else if (m_indexOfSelectedAssPoint == 1) {
                // Control 1 belongs to the curve's own end, so the opposite handle is looked for
                // in the next element or, across a zero-length close, in the first one.
                const QPointF end = element.points[2];
                handle(end, element.points[1]);
                if (kind(e + 1) == BezierPathElement::CurveTo && e + 1 < count) {
                    handle(end, path.elements()[size_t(e + 1)].points[0]);
                } else if (e + 1 < count && EIP::isElementClosePathWithZeroLengthAtIndex(path, e + 1)) {
                    const qsizetype first = firstSegmentAfterStartOf(e + 1);
                    if (kind(first) == BezierPathElement::CurveTo)
                        handle(end, path.elements()[size_t(first)].points[0]);
                }
            }
        }
    }
    // With several points selected no handles are shown.
    if (!handles.isEmpty() && m_selection.size() == 1) {
        const QColor blue = QColor::fromRgbF(0, 0, 1, 1);
        painter.setPen(QPen(blue, 0.5));
        painter.setBrush(Qt::NoBrush);
        // Stroking gives the connecting lines, which enclose no area; the fill that follows makes
        // the knobs solid.
        painter.drawPath(handles);
        painter.fillPath(handles, blue);
    }
}

// Takes the first two points of each list as the ends of one guide. A list with fewer than two
// gives no line.
void GXEditIconsView::drawGuides(QPainter& painter) const
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPainterPath guides;
    for (const std::vector<QPointF>* list : {&m_guidesX, &m_guidesY}) {
        if (list->size() < 2)
            continue;
        const QPointF p((*list)[0].x(), (*list)[0].y());
        const QPointF q((*list)[1].x(), (*list)[1].y());
        guides.moveTo(editIconsPixelCentre(p.x(), ratio), editIconsPixelCentre(p.y(), ratio));
        guides.lineTo(editIconsPixelCentre(q.x(), ratio), editIconsPixelCentre(q.y(), ratio));
    }
    if (guides.isEmpty())
        return;
    // One device pixel wide at any magnification.
    QPen pen(Qt::magenta);
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    // Dash lengths count in pen widths, so this is 3 pixels on and 2 off.
    pen.setDashPattern({3, 2});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    // Without antialiasing the thin dashes stay sharp; the earlier setting is put back afterwards.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPath(guides);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}
