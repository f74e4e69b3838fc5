// The shape editor's view draws itself: background, grid, outline, point
// markers, rubber band, selection with its handles, and the snap guides.
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"

#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GraphicsContextAdditions.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace EIP = BezierPathEditIconsView;

namespace {

// The middle of the device pixel the coordinate falls in, along one axis.
double editIconsPixelCentre(double value, double ratio) { return (std::floor(value * ratio) + 0.5) / ratio; }

} // namespace

// The event's own region is not consulted: drawContents decides from the state it kept last time
// what has to be drawn again, then copies the whole picture, which Qt clips to the exposed part.
void GXEditIconsView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawContents(painter);
}

void GXEditIconsView::changeEvent(QEvent* event)
{
    // A new appearance (the accent colour of the selection) is drawn afresh.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_drawn.valid = false;
    // The base class still has to see the event for its own handling. Clearing the valid flag is
    // enough here, because the next drawContents then takes the path that builds a new image.
    QWidget::changeEvent(event);
}

// Keeps the last picture in m_drawn together with the state it was drawn from. Each call compares
// that state with the present one, brings the image up to date by a full drawing or by patches,
// records the new state and copies the image to the painter.
void GXEditIconsView::drawContents(QPainter& painter)
{
    // The image gets one pixel for each device pixel of the target, so a view moved to a screen
    // with another ratio needs a new image. A painter without a device counts as ratio 1.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = this->size();
    // A painter turned or scaled by its owner gets the picture drawn afresh.
    if (size.isEmpty() || painter.worldTransform().type() > QTransform::TxTranslate || !(ratio > 0)) {
        // The layers work with y pointing up, so the origin moves to the bottom edge and the y
        // axis is flipped: in a view 100 high, y = 30 lands on widget row 70. This path neither
        // reads nor changes the kept picture.
        painter.save();
        painter.translate(0, height());
        painter.scale(1, -1);
        drawLayers(painter, nullptr);
        painter.restore();
        return;
    }

    // These values affect the picture everywhere, so a difference in one of them rules out
    // patching. The finer differences are left to changedAreas, which may be asked only when this
    // holds.
    const bool sameFrame = m_drawn.valid && m_drawn.ratio == ratio && m_drawn.size == size
                           && m_drawn.gridVisible == m_gridVisible && m_drawn.gridStep == m_gridStep
                           && m_drawn.rulerOffsetX == m_rulerOffsetX && m_drawn.rulerOffsetY == m_rulerOffsetY;
    // No value means that the whole view is drawn; an empty list means that nothing changed and
    // the kept image is copied as it is. The two must not be confused.
    std::optional<std::vector<QRectF>> areas;
    if (sameFrame)
        areas = changedAreas();
    if (!sameFrame) {
        // Rounding up keeps room for the last partial pixel: a width of 101 at ratio 1.5 is 151.5
        // pixels and gets 152.
        m_drawn.image = QImage(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                               QImage::Format_ARGB32_Premultiplied);
        m_drawn.image.setDevicePixelRatio(ratio);
    }

    // The changed areas as whole units of the widget (y down).
    const QRect whole(QPoint(0, 0), size);
    // A QRegion merges overlapping rectangles, so a pixel touched by several areas is counted once
    // and drawn once.
    QRegion region;
    if (areas) {
        for (const QRectF& area : *areas) {
            // Turns the y-up area over: with a height of 100, an area from y = 10 to 30 becomes
            // the rows 70 to 90, its bottom() being the edge that is uppermost on screen.
            const QRectF widgetArea(area.x(), size.height() - area.bottom(), area.width(), area.height());
            // Rounds outwards to whole units, so no partly touched unit is left out, and drops
            // what lies beyond the widget.
            const QRect aligned = widgetArea.toAlignedRect().intersected(whole);
            if (!aligned.isEmpty())
                region += aligned;
        }
        qint64 covered = 0;
        for (const QRect& r : region)
            covered += qint64(r.width()) * r.height();
        // Patches beyond half of the view cost about as much as a full drawing: in a view of 200
        // by 100, more than 10000 square units discards them. Otherwise more than 12 rectangles
        // become their bounding box, because each one means another run through all layers.
        if (2 * covered > qint64(size.width()) * size.height())
            areas.reset();
        else if (region.rectCount() > 12)
            region = QRegion(region.boundingRect());
    }

    if (!areas) {
        QPainter picture(&m_drawn.image);
        picture.translate(0, size.height());
        picture.scale(1, -1);
        drawLayers(picture, nullptr);
    } else {
        // Each changed area is drawn with a margin into a picture of its own
        // and only its inside is copied: strokes cut at the edge of a
        // drawing come out a shade different near that edge, so the edge is
        // kept away from the pixels that are kept.
        const int margin = 8;
        // With an empty region this loop does nothing and the old image stands.
        for (const QRect& r : region) {
            // At the border of the widget the margin is cut off, which does no harm: a full
            // drawing ends at that same edge.
            const QRect drawn = r.adjusted(-margin, -margin, margin, margin).intersected(whole);
            QImage part(int(std::ceil(drawn.width() * ratio)), int(std::ceil(drawn.height() * ratio)),
                        QImage::Format_ARGB32_Premultiplied);
            part.setDevicePixelRatio(ratio);
            {
                // The inner block ends this painter before the finished part is read by the copy
                // below.
                QPainter picture(&part);
                // Maps the view's y-up coordinates to the part's own top left corner. With a
                // height of 100 and drawn starting at row 62, y = 38 lands on row 0 of the part.
                picture.translate(-drawn.x(), size.height() - drawn.y());
                picture.scale(1, -1);
                // The same rectangle back in y-up coordinates, for the layers that limit their
                // work to an area: rows 62 to 98 of a view 100 high are y = 2 to 38.
                const QRectF area(drawn.x(), size.height() - drawn.y() - drawn.height(), drawn.width(),
                                  drawn.height());
                drawLayers(picture, &area);
            }
            QPainter copy(&m_drawn.image);
            // The new pixels replace the old ones, alpha included, instead of being blended over
            // them.
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            // The target is in widget units but the source rectangle is in pixels of the part,
            // hence the factor: a full margin of 8 at ratio 2 skips the first 16 pixels.
            copy.drawImage(QRectF(r), part, QRectF(QPointF(r.x() - drawn.x(), r.y() - drawn.y()) * ratio,
                                                   QSizeF(r.size()) * ratio));
        }
    }

    // Recorded only after the image is up to date. Whatever sameFrame or changedAreas compares has
    // to be stored here as well, or the next call would compare with an older picture than the one
    // in the image.
    m_drawn.valid = true;
    m_drawn.ratio = ratio;
    m_drawn.size = size;
    m_drawn.path = m_bezier;
    m_drawn.selection = m_selection;
    m_drawn.isMainPointSelected = m_isMainPointSelected;
    m_drawn.indexOfSelectedAssPoint = m_indexOfSelectedAssPoint;
    m_drawn.drawingState = m_drawingState;
    m_drawn.guidesX = m_guidesX;
    m_drawn.guidesY = m_guidesY;
    m_drawn.selectBox = m_selectBox;
    m_drawn.gridVisible = m_gridVisible;
    m_drawn.gridStep = m_gridStep;
    m_drawn.rulerOffsetX = m_rulerOffsetX;
    m_drawn.rulerOffsetY = m_rulerOffsetY;

    // The image carries its device pixel ratio, so it covers exactly the widget's units and its
    // pixels fall on device pixels.
    painter.drawImage(QPointF(0, 0), m_drawn.image);
}

// Compares the present state with the one in the kept picture and returns boxes in y-up view
// coordinates. Each difference adds its old place as well as its new one, since the old marks must
// be wiped too. No value asks for a full drawing.
std::optional<std::vector<QRectF>> GXEditIconsView::changedAreas() const
{
    const BezierPath& before = m_drawn.path;
    const BezierPath& now = m_bezier;
    const qsizetype count = now.elementCount();
    // Elements are compared index by index, which means something only while both paths have the
    // same number and the same types of elements.
    if (before.elementCount() != count)
        return std::nullopt;
    const auto& was = before.elements();
    const auto& is = now.elements();
    std::vector<qsizetype> touched;
    for (qsizetype i = 0; i < count; ++i) {
        if (was[size_t(i)].type != is[size_t(i)].type)
            return std::nullopt;
        if (!(was[size_t(i)] == is[size_t(i)]))
            touched.push_back(i);
    }
    // The selection's markers and handles.
    if (m_selection != m_drawn.selection || m_isMainPointSelected != m_drawn.isMainPointSelected
        || m_indexOfSelectedAssPoint != m_drawn.indexOfSelectedAssPoint) {
        // Handles show only while a single element is selected, so going to or from one element
        // changes every selected one. Between larger selections only the elements that join or
        // leave matter: from {3, 4} to {3, 4, 5} only 5 is touched, but from {3} to {3, 4} both
        // are.
        const bool allOfThem = m_isMainPointSelected != m_drawn.isMainPointSelected
                               || m_indexOfSelectedAssPoint != m_drawn.indexOfSelectedAssPoint
                               || m_selection.size() == 1 || m_drawn.selection.size() == 1;
        for (qsizetype i : m_selection)
            if (allOfThem || !m_drawn.selection.contains(i))
                touched.push_back(i);
        for (qsizetype i : m_drawn.selection)
            if (allOfThem || !m_selection.contains(i))
                touched.push_back(i);
    }
    // The tail marker of a lone start point.
    if (m_drawingState != m_drawn.drawingState && count > 0)
        touched.push_back(count - 1);
    // Beyond 16 elements, boxes for more than half of them are not worth working out: 11 entries
    // for 20 elements give up. An index listed twice counts twice here and is otherwise harmless,
    // since the region merges equal boxes.
    if (qsizetype(touched.size()) * 2 > count && count > 16)
        return std::nullopt;

    std::vector<QRectF> areas;
    if (!touched.empty()) {
        // The start and the end of each element's sub-path: the closing
        // segment and the handles across the seam reach them.
        std::vector<qsizetype> startOf(size_t(count), -1);
        // Holds the index of the element just before the sub-path's ClosePath and stays -1 for an
        // open one. For MoveTo 0, LineTo 1, CurveTo 2, ClosePath 3, all four get start 0 and end
        // 2.
        std::vector<qsizetype> endOf(size_t(count), -1);
        qsizetype start = -1;
        qsizetype first = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (is[size_t(i)].type == BezierPathElement::MoveTo) {
                start = i;
                first = i;
            }
            startOf[size_t(i)] = start;
            if (is[size_t(i)].type == BezierPathElement::ClosePath) {
                // The end is known only when the ClosePath is met, so it is written back over the
                // elements passed since the sub-path began.
                for (qsizetype k = first; k <= i; ++k)
                    endOf[size_t(k)] = i - 1;
                first = i + 1;
            }
        }
        for (qsizetype i : touched) {
            // A selection may name elements a shorter path no longer has.
            if (i < 0 || i >= count)
                continue;
            QRectF box;
            bool any = false;
            // Both paths are measured, so the box holds the shape where it was and where it is
            // now.
            for (const BezierPath* path : {&before, &now}) {
                // Moving a point bends the segments on both sides and moves handles that belong to
                // its neighbours, hence two elements each way and the seam. An unset start or end
                // of -1 makes the + 1 entry name element 0, which only enlarges the box.
                for (qsizetype k : {i - 2, i - 1, i, i + 1, i + 2, startOf[size_t(i)], startOf[size_t(i)] + 1,
                                    endOf[size_t(i)], endOf[size_t(i)] + 1}) {
                    if (k < 0 || k >= count)
                        continue;
                    const BezierPath::Element& element = path->elements()[size_t(k)];
                    // Control points are taken in along with end points. A Bézier curve never
                    // leaves the hull of its points, so the box contains the whole curve without
                    // evaluating it.
                    for (int a = 0; a < pointCount(element.type); ++a) {
                        const QPointF& p = element.points[size_t(a)];
                        // The tiny size matters: QRectF::united ignores a rectangle whose width
                        // and height are both zero, so a bare point would be lost.
                        box = any ? box.united(QRectF(p, QSizeF(0.001, 0.001))) : QRectF(p, QSizeF(0.001, 0.001));
                        any = true;
                    }
                }
                // The tail of a last curve reaches out to its mirrored handle.
                if (i >= count - 2 && path->elements().back().type == BezierPathElement::CurveTo) {
                    const BezierPath::Element& last = path->elements().back();
                    // The second control point reflected in the curve's end: with the end at (10,
                    // 10) and the control point at (4, 10) the mirror is (16, 10).
                    const QPointF mirror = 2 * last.points[2] - last.points[1];
                    box = any ? box.united(QRectF(mirror, QSizeF(0.001, 0.001))) : QRectF(mirror, QSizeF(0.001, 0.001));
                    any = true;
                }
            }
            // Markers (6 × 6 on a pixel centre), their lines and antialiasing.
            if (any)
                areas.push_back(box.adjusted(-7, -7, 7, 7));
        }
    }
    // A list with fewer than two points draws no guide in drawGuides and so has no area. The two
    // points may run in either direction, hence normalized, and the 3 units around them give a
    // straight guide's flat box some breadth.
    auto guideArea = [&](const std::vector<QPointF>& guide) {
        if (guide.size() >= 2)
            areas.push_back(QRectF(guide[0], guide[1]).normalized().adjusted(-3, -3, 3, 3));
    };
    if (m_guidesX != m_drawn.guidesX) {
        guideArea(m_guidesX);
        guideArea(m_drawn.guidesX);
    }
    if (m_guidesY != m_drawn.guidesY) {
        guideArea(m_guidesY);
        guideArea(m_drawn.guidesY);
    }
    // A band that shrinks or vanishes uncovers pixels, so the old one is listed beside the new;
    // one without extent was never painted.
    if (m_selectBox != m_drawn.selectBox) {
        for (const QRectF& band : {m_selectBox, m_drawn.selectBox})
            if (band.width() + band.height() > 0)
                areas.push_back(band.normalized().adjusted(-2, -2, 2, 2));
    }
    // The list may be empty, which tells drawContents that the kept image is still right.
    return areas;
}

// Expects a painter with y pointing up. The order is the stacking order, each layer covering those
// before it. A null area means the whole view; otherwise it spares work in the background, outline
// and point markers, while the other layers draw in full and are cut by the picture's edge.
void GXEditIconsView::drawLayers(QPainter& painter, const QRectF* area) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds(0, 0, width(), height());
    // Must come first: a new QImage starts with undefined pixels, and the later layers are blended
    // onto this opaque grey.
    painter.fillRect(area ? *area : bounds, QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1));
    if (m_gridVisible)
        drawGrid(painter);
    drawOutline(painter, area);

    painter.setPen(QPen(Qt::blue, 1));
    EIP::drawPointsWithTailPoint(m_bezier, painter, m_drawingState == 1, area);

    if (!m_selectBox.size().isNull() && m_selectBox.width() + m_selectBox.height() > 0) {
        QColor grey(Qt::gray);
        grey.setAlphaF(0.2f);
        painter.fillRect(m_selectBox, grey);
    }
    drawSelection(painter);
    drawGuides(painter);
    painter.restore();
}

namespace {

// One edge of a polygon cut at a line of the clip rectangle.
QPointF editIconsCutAtX(const QPointF& s, const QPointF& e, double x)
{
    // Called only for an edge with one end on each side of the line, so the divisor is not zero.
    // From (0, 0) to (10, 20) cut at x = 4, t is 0.4 and the result is (4, 8).
    const double t = (x - s.x()) / (e.x() - s.x());
    return QPointF(x, s.y() + t * (e.y() - s.y()));
}

QPointF editIconsCutAtY(const QPointF& s, const QPointF& e, double y)
{
    // As above with the axes exchanged; the ends differ in y because just one of them is inside.
    const double t = (y - s.y()) / (e.y() - s.y());
    return QPointF(s.x() + t * (e.x() - s.x()), y);
}

// The part of a closed polygon inside a rectangle (the polygon cut by each of
// its four sides in turn); its fill inside the rectangle is the polygon's.
QPolygonF editIconsClipPolygon(const QPolygonF& polygon, const QRectF& rect)
{
    QPolygonF current = polygon;
    QPolygonF next;
    // One step of Sutherland-Hodgman clipping. Walking the edges from s to e, it keeps e when e is
    // inside and adds the crossing point wherever an edge changes sides; an edge wholly outside
    // adds nothing.
    auto pass = [&](auto inside, auto cut) {
        next.clear();
        const qsizetype n = current.size();
        if (n == 0)
            return;
        // Starting from the last point brings in the edge that closes the polygon.
        QPointF s = current[n - 1];
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF e = current[i];
            const bool eIn = inside(e);
            const bool sIn = inside(s);
            if (eIn) {
                if (!sIn)
                    next.push_back(cut(s, e));
                next.push_back(e);
            } else if (sIn) {
                next.push_back(cut(s, e));
            }
            s = e;
        }
        // The result becomes the input of the next pass, and the old buffer is used again.
        std::swap(current, next);
    };
    // With y up, top() is the smallest y and bottom() the largest. A shape cut into several pieces
    // stays one polygon joined by edges along these sides, which is why the caller clips a little
    // outside the visible area.
    const double x0 = rect.left(), x1 = rect.right(), y0 = rect.top(), y1 = rect.bottom();
    pass([&](const QPointF& p) { return p.x() >= x0; }, [&](const QPointF& s, const QPointF& e) { return editIconsCutAtX(s, e, x0); });
    pass([&](const QPointF& p) { return p.x() <= x1; }, [&](const QPointF& s, const QPointF& e) { return editIconsCutAtX(s, e, x1); });
    pass([&](const QPointF& p) { return p.y() >= y0; }, [&](const QPointF& s, const QPointF& e) { return editIconsCutAtY(s, e, y0); });
    pass([&](const QPointF& p) { return p.y() <= y1; }, [&](const QPointF& s, const QPointF& e) { return editIconsCutAtY(s, e, y1); });
    return current;
}

// The upright box around four points, enough to rule out a curve without evaluating it. A straight
// line passes each of its ends twice. The lower y goes in as the rectangle's top, so width and
// height are never negative.
QRectF editIconsHull(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d)
{
    const double left = std::min({a.x(), b.x(), c.x(), d.x()});
    const double right = std::max({a.x(), b.x(), c.x(), d.x()});
    const double bottom = std::min({a.y(), b.y(), c.y(), d.y()});
    const double top = std::max({a.y(), b.y(), c.y(), d.y()});
    return QRectF(left, bottom, right - left, top - bottom);
}

// Touching counts as meeting, and boxes without width or height count too. QRectF::intersects
// would report false for those and so lose exactly horizontal and vertical lines.
bool editIconsMeets(const QRectF& box, const QRectF& area)
{
    return box.left() <= area.right() && box.right() >= area.left() && box.top() <= area.bottom()
           && box.bottom() >= area.top();
}

// A curve as straight pieces about two device pixels long; a curve whose
// hull misses the area is its chord there (both stay outside it).
void editIconsAddCurve(QPolygonF& polygon, const QPointF& p0, const QPointF& p1, const QPointF& p2,
                       const QPointF& p3, const QRectF& area, double ratio)
{
    if (!editIconsMeets(editIconsHull(p0, p1, p2, p3), area)) {
        polygon.push_back(p3);
        return;
    }
    // The length of the control polygon is never less than the curve's, so the pieces are rather
    // too short than too long. A length of 30 gives 15 pieces at ratio 1 and 30 at ratio 2; the
    // clamp keeps at least one point between the ends and bounds the cost of huge curves.
    const double length = QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length();
    const int pieces = std::clamp(int(std::ceil(length * ratio / 2)), 2, 1024);
    // Begins at 1 because the caller has already put p0 into the polygon. The last step has t = 1
    // and u = 0, which yields p3 exactly, so the next segment joins without a gap.
    for (int k = 1; k <= pieces; ++k) {
        const double t = double(k) / pieces;
        const double u = 1 - t;
        polygon.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
}

} // namespace

// One walk over the elements builds two paths: closed polygons for the fill and separate segments
// for the stroke. They are culled differently, since the fill needs the course of the outline even
// outside the area, while a distant stroke leaves no mark.
void GXEditIconsView::drawOutline(QPainter& painter, const QRectF* area) const
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF bounds(0, 0, width(), height());
    // The outline is filled as polygons cut to the area (plus a margin the
    // clip hides), so that a small area costs little however long the
    // outline is; the stroke takes only the segments near the area.
    const QRectF fillArea = (area ? *area : bounds).adjusted(-2, -2, 2, 2);
    // A pen reaches half its width to each side, so a segment outside the area can still colour
    // pixels in it. A width of 6 widens the test by 4 on each side. The minimum of 1 covers a
    // width of 0, which Qt draws as a one-pixel line.
    const double halfWidth = std::max<double>(m_bezier.lineWidth(), 1) / 2;
    const QRectF strokeArea = fillArea.adjusted(-halfWidth - 1, -halfWidth - 1, halfWidth + 1, halfWidth + 1);

    QPainterPath filled;
    // All sub-paths go into this one path and are filled together, because the winding rule has to
    // see them at once to leave holes open.
    filled.setFillRule(m_bezier.windingRule() == WindingRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    QPainterPath stroked;
    QPolygonF polygon;
    // Ends the polygon being gathered. Fewer than three points enclose nothing, before the cut or
    // after it, and the buffer is emptied in either case for the next sub-path.
    auto closePolygon = [&] {
        if (polygon.size() >= 3) {
            const QPolygonF cut = editIconsClipPolygon(polygon, fillArea);
            if (cut.size() >= 3) {
                filled.addPolygon(cut);
                filled.closeSubpath();
            }
        }
        polygon.clear();
    };
    QPointF current;
    QPointF subPathStart;
    for (const BezierPath::Element& element : m_bezier.elements()) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            // A sub-path left open is still filled as if closed, though no closing line is stroked
            // for it.
            closePolygon();
            current = subPathStart = element.points[0];
            polygon.push_back(current);
            break;
        case BezierPathElement::LineTo:
        case BezierPathElement::ClosePath: {
            const QPointF end = element.type == BezierPathElement::LineTo ? element.points[0] : subPathStart;
            // A ClosePath adds no point, since the polygon closes itself.
            if (element.type == BezierPathElement::LineTo)
                polygon.push_back(end);
            // A ClosePath that is already at the start has no length and adds no stroke.
            if (editIconsMeets(editIconsHull(current, end, current, end), strokeArea)
                && (element.type == BezierPathElement::LineTo || end != current)) {
                stroked.moveTo(current);
                stroked.lineTo(end);
            }
            current = end;
            if (element.type == BezierPathElement::ClosePath) {
                closePolygon();
                // After closing, the current point is the sub-path's start, so a segment that
                // follows without a MoveTo begins there. If a MoveTo does follow, this lone point
                // is dropped by closePolygon.
                polygon.push_back(subPathStart);
            }
            break;
        }
        case BezierPathElement::CurveTo: {
            const QPointF& c1 = element.points[0];
            const QPointF& c2 = element.points[1];
            const QPointF& end = element.points[2];
            editIconsAddCurve(polygon, current, c1, c2, end, fillArea, ratio);
            if (editIconsMeets(editIconsHull(current, c1, c2, end), strokeArea)) {
                stroked.moveTo(current);
                stroked.cubicTo(c1, c2, end);
            }
            current = end;
            break;
        }
        }
    }
    // The last sub-path may end without a ClosePath and would otherwise miss its fill.
    closePolygon();

    painter.fillPath(filled, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1));
    // Each segment is stroked as a piece of its own: round caps on every
    // piece make the round joins of the whole, and a piece looks the same
    // whichever of its neighbours are drawn with it.
    painter.strokePath(stroked, QPen(Qt::black, m_bezier.lineWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void GXEditIconsView::drawGrid(QPainter& painter) const
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPen pen(QColor(Qt::lightGray), 0.5);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (double x : gridLinesX()) {
        // Centred on a device pixel, a line does not spread over two columns. At ratio 2, x = 10.3
        // is pixel 20 and moves to 10.25, where the pen of 0.5 fills just that pixel.
        const double at = editIconsPixelCentre(x, ratio);
        painter.drawLine(QPointF(at, 0), QPointF(at, height()));
    }
    for (double y : gridLinesY()) {
        const double at = editIconsPixelCentre(y, ratio);
        painter.drawLine(QPointF(0, at), QPointF(width(), at));
    }
}

// Handles two cases: selected points, each with a filled marker, and a single selected control
// point, shown with the handle opposite it. Markers are painted within the first case, while
// handles are gathered in one path and painted at the end.
void GXEditIconsView::drawSelection(QPainter& painter) const
{
    const BezierPath& path = m_bezier;
    const qsizetype count = path.elementCount();
    // The selected points' markers, filled one by one (far cheaper than one
    // path of many boxes; the colour is opaque, so overlaps read the same).
    std::vector<QRectF> selectedSquares;
    std::vector<QRectF> selectedCircles;
    QPainterPath handles;
    auto box = [&](const QPointF& point, double side) {
        return QRectF(GraphicsContextAdditions::prettyPoint(painter, point) - QPointF(side / 2, side / 2),
                      QSizeF(side, side));
    };
    auto handle = [&](const QPointF& from, const QPointF& to) {
        handles.moveTo(from);
        handles.lineTo(to);
        handles.addEllipse(box(to, 4));
    };
    // An index outside the path answers ClosePath, so looking for a CurveTo beside the first or
    // last element simply finds none.
    auto kind = [&](qsizetype i) {
        return i >= 0 && i < count ? path.elements()[size_t(i)].type : BezierPathElement::ClosePath;
    };
    // Gives the first segment of the sub-path that ends at closeIndex, or -1 when it has no start,
    // which kind then treats as no curve.
    auto firstSegmentAfterStartOf = [&](qsizetype closeIndex) -> qsizetype {
        const qsizetype start = EIP::indexOfPreviousMoveToPointForElementIndex(path, closeIndex);
        return start >= 0 ? start + 1 : -1;
    };

    if (!m_selection.empty() && m_isMainPointSelected) {
        for (qsizetype e : m_selection) {
            if (e < 0 || e >= count)
                continue;
            const BezierPath::Element& element = path.elements()[size_t(e)];
            switch (element.type) {
            case BezierPathElement::MoveTo:
                // A start point gets its square only with at least two elements after it: of 5
                // elements, index 2 qualifies and index 3 does not. Its handles are still worked
                // out below.
                if (e < count - 2)
                    selectedSquares.push_back(box(element.points[0], 6));
                break;
            case BezierPathElement::LineTo:
                selectedSquares.push_back(box(element.points[0], 6));
                break;
            case BezierPathElement::CurveTo:
                selectedCircles.push_back(box(element.points[2], 6));
                handle(element.points[2], element.points[1]);
                break;
            case BezierPathElement::ClosePath:
                continue;
            }
            const QPointF main = EIP::mainPointForElementIndex(path, e);
            // The handle leaving the point belongs to the next curve. Where a zero-length
            // ClosePath follows, the point coincides with the start, so the next curve is the
            // sub-path's first segment: in MoveTo 0, CurveTo 1, CurveTo 2, ClosePath 3, point 2
            // takes the first control point of element 1.
            if (kind(e + 1) == BezierPathElement::CurveTo && e + 1 < count) {
                handle(main, path.elements()[size_t(e + 1)].points[0]);
            } else if (e + 1 < count && EIP::isElementClosePathWithZeroLengthAtIndex(path, e + 1)) {
                const qsizetype first = firstSegmentAfterStartOf(e + 1);
                if (kind(first) == BezierPathElement::CurveTo)
                    handle(main, path.elements()[size_t(first)].points[0]);
            }
            if (element.type == BezierPathElement::MoveTo) {
                // The same seam from the other side: the start point also shows the handle
                // arriving from the last curve, in that example the second control point of
                // element 2.
                const qsizetype close = EIP::indexOfNextClosePathElementForElementIndex(path, e);
                if (close > 0 && EIP::isElementClosePathWithZeroLengthAtIndex(path, close)
                    && kind(close - 1) == BezierPathElement::CurveTo)
                    handle(element.points[0], path.elements()[size_t(close - 1)].points[1]);
            }
        }
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorAdditions::accentColor());
        if (!selectedSquares.empty())
            painter.drawRects(selectedSquares.data(), int(selectedSquares.size()));
        for (const QRectF& circle : selectedCircles)
            painter.drawEllipse(circle);
        painter.restore();
    } else if (m_selection.size() == 1 && !m_isMainPointSelected) {
        const qsizetype e = *m_selection.begin();
        if (kind(e) == BezierPathElement::CurveTo && e < count) {
            const BezierPath::Element& element = path.elements()[size_t(e)];
            // Control point 0 belongs to the point where the curve begins, which is the previous
            // element's, so its partner is that element's arriving handle, or the last curve's
            // across the seam.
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
        painter.drawPath(handles);
        // The lines enclose no area, so filling the path colours only the small circles at the
        // handles' ends.
        painter.fillPath(handles, blue);
    }
}

void GXEditIconsView::drawGuides(QPainter& painter) const
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // One device pixel wide at any magnification, dashed 3 on, 2 off in
    // device pixels from the guide's first point. The dashes are filled
    // boxes on whole device pixels, so a part of the view drawn again shows
    // exactly the dashes the whole view shows.
    const double pixel = 1 / ratio;
    std::vector<QRectF> dashes;
    QPainterPath slanted;
    for (const std::vector<QPointF>* list : {&m_guidesX, &m_guidesY}) {
        if (list->size() < 2)
            continue;
        const QPointF p(editIconsPixelCentre((*list)[0].x(), ratio), editIconsPixelCentre((*list)[0].y(), ratio));
        const QPointF q(editIconsPixelCentre((*list)[1].x(), ratio), editIconsPixelCentre((*list)[1].y(), ratio));
        // Compared after snapping, so ends within the same pixel column count as vertical: at
        // ratio 1, x = 10.2 and 10.8 both become 10.5.
        const bool vertical = p.x() == q.x();
        const bool horizontal = p.y() == q.y();
        if (!vertical && !horizontal) {
            slanted.moveTo(p);
            slanted.lineTo(q);
            continue;
        }
        const double from = vertical ? p.y() : p.x();
        const double to = vertical ? q.y() : q.x();
        const double direction = to >= from ? 1 : -1;
        // The distance runs from centre to centre, so one more pixel takes in both end pixels. At
        // ratio 1, from 0.5 to 9.5 is a length of 10 starting at 0, with dashes at 0 to 3 and 5 to
        // 8.
        const double length = std::abs(to - from) + pixel;
        // The edge of the first point's pixel, where the dashes start.
        const double start = from - direction * pixel / 2;
        for (double done = 0; done < length; done += 5 * pixel) {
            const double a = start + direction * done;
            // The last dash is cut at the guide's end: a length of 12 pixels ends with a dash from
            // 10 to 12.
            const double b = start + direction * std::min(done + 3 * pixel, length);
            const double low = std::min(a, b);
            const double extent = std::abs(b - a);
            dashes.push_back(vertical ? QRectF(p.x() - pixel / 2, low, pixel, extent)
                                      : QRectF(low, p.y() - pixel / 2, extent, pixel));
        }
    }
    if (dashes.empty() && slanted.isEmpty())
        return;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    // The boxes already lie on pixel edges, so without antialiasing each pixel is either fully
    // coloured or left alone. The earlier setting is put back at the end.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF& dash : dashes)
        painter.fillRect(dash, Qt::magenta);
    if (!slanted.isEmpty()) {
        QPen pen(Qt::magenta);
        // A cosmetic pen keeps its width in device pixels whatever the painter's scale, and the
        // dash pattern counts in pen widths, which gives the same 3 on, 2 off.
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(slanted);
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}
