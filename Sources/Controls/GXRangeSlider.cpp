/*
 * Draws and edits a list of segments on one horizontal track; a segment is a map with a start, an
 * end and a flag that makes it a single dot. A press picks a segment, and perhaps one of its end
 * handles, and keeps a copy of it. Mouse moves and arrow keys then both go through dragBy, which
 * works from that copy, holds the segment between its neighbours and emits segmentChanged. The
 * limits come from the indexes next to it, so the list must run from left to right.
 */
#include "Sources/Controls/GXRangeSlider.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAccessibleParts.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QString kFromValue = QStringLiteral("fromValue");
const QString kToValue = QStringLiteral("toValue");
const QString kIsDot = QStringLiteral("isDot");

class RangeSliderAccessible : public QAccessibleWidget
{
public:
    explicit RangeSliderAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Slider)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return ControlAccessibility::nameOf(widget());
        if (kind == QAccessible::Value) {
            // The segments as "from–to" fractions.
            QStringList parts;
            // The cast needs the widget to be a GXRangeSlider, the class name this interface is
            // installed under.
            const auto* slider = static_cast<const GXRangeSlider*>(widget());
            for (int i = 0; i < slider->segmentCount(); ++i) {
                const QVariantMap segment = slider->segmentAt(i);
                // Three significant digits hide the noise of values stored as float: a range from
                // 0.1 to 0.35 followed by a dot at 0.5 reads "0.1–0.35, 0.5".
                parts << (segment.value(kIsDot).toBool()
                              ? QString::number(segment.value(kFromValue).toDouble(), 'g', 3)
                              : QStringLiteral("%1–%2").arg(segment.value(kFromValue).toDouble(), 0, 'g', 3)
                                    .arg(segment.value(kToValue).toDouble(), 0, 'g', 3));
            }
            return parts.join(QStringLiteral(", "));
        }
        return QAccessibleWidget::text(kind);
    }
};

} // namespace

GXRangeSlider::GXRangeSlider(QWidget* parent)
    : QWidget(parent)
{
    installAccessibleInterface(QStringLiteral("GXRangeSlider"), [](QWidget* widget) -> QAccessibleInterface* {
        return new RangeSliderAccessible(widget);
    });
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GXRangeSlider::sizeHint() const
{
    return QSize(216, 24);
}

QVariantList GXRangeSlider::segments() const
{
    QVariantList list;
    for (const QVariantMap& segment : m_segments)
        list.append(segment);
    return list;
}

void GXRangeSlider::setSegments(const QVariantList& segments)
{
    m_segments.clear();
    for (const QVariant& segment : segments)
        m_segments.push_back(segment.toMap());
    // The old pick may point at another segment or past the end of the new list, so it is dropped.
    // A drag under way then does nothing until the next press.
    m_pickSegment = -1;
    m_pickHandle = -1;
    update();
}

QVariantMap GXRangeSlider::segmentAt(int index) const
{
    return index >= 0 && index < segmentCount() ? m_segments[size_t(index)] : QVariantMap();
}

bool GXRangeSlider::isDot(int index) const
{
    // The index is not checked here, nor in fromValue and endValue; the callers check it first.
    return m_segments[size_t(index)].value(kIsDot).toBool();
}

double GXRangeSlider::fromValue(int index) const
{
    return m_segments[size_t(index)].value(kFromValue).toFloat();
}

double GXRangeSlider::endValue(int index) const
{
    // A dot ends where it starts, whatever toValue its map may hold.
    return isDot(index) ? fromValue(index) : m_segments[size_t(index)].value(kToValue).toFloat();
}

QRectF GXRangeSlider::rectForSegmentAtIndex(int index) const
{
    if (index < 0 || index >= segmentCount())
        return QRectF();
    // Fractions run over the width less one segment diameter, so a segment at 1 still fits inside
    // the view. On a track of 200 points, a range from 0.25 to 0.75 starts at x = 50 and is 100
    // points plus the diameter wide; a dot is just the diameter wide.
    const double R = segmentRadius;
    const double track = width() - 2 * R;
    const double x = track * fromValue(index);
    const double y = (height() - 2 * R) / 2;
    const double w = isDot(index) ? 2 * R : track * endValue(index) - x + 2 * R;
    return QRectF(x, y, w, 2 * R);
}

QRectF GXRangeSlider::decorationRectForSegmentRect(const QRectF& segmentRect)
{
    // An area 16 points wide, reaching 30 above and below the segment's centre, that also takes
    // presses for it.
    const QPointF centre = segmentRect.center();
    return QRectF(centre.x() - 8, centre.y() - 30, 16, 60);
}

int GXRangeSlider::segmentIndexAtPoint(const QPointF& point) const
{
    // Where areas overlap, the segment with the lower index wins.
    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF rect = rectForSegmentAtIndex(i);
        if (rect.contains(point) || decorationRectForSegmentRect(rect).contains(point))
            return i;
    }
    return -1;
}

QRectF GXRangeSlider::dotRectWithIndex(int index, double radius, const QRectF& segmentRect)
{
    if (index != 0 && index != 1)
        return QRectF();
    // The handles sit 8 points in from either end. The same centres serve drawing, with radius 3,
    // and picking, with radius 8, so a handle takes presses well outside its visible dot.
    const QPointF centre(index == 0 ? segmentRect.x() + 8 : segmentRect.right() - 8, segmentRect.y() + 8);
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

int GXRangeSlider::numberOfDotsForSegmentAtIndex(int index) const
{
    return index >= 0 && index < segmentCount() && isDot(index) ? 1 : 2;
}

void GXRangeSlider::pick(const QPointF& point)
{
    m_pickSegmentDesc.clear();
    m_pickOffset = QPointF();
    m_pickHandle = -1;
    // A press that hits no segment leaves nothing picked, and the arrow keys then go to the base
    // class.
    m_pickSegment = segmentIndexAtPoint(point);
    if (m_pickSegment < 0)
        return;
    m_pickOffset = point;
    m_pickSegmentDesc = m_segments[size_t(m_pickSegment)];
    // A handle of -1 means the whole segment moves, which is the only way a dot can move. On a
    // segment so short that its handles overlap, the left one wins.
    if (!isDot(m_pickSegment)) {
        const QRectF rect = rectForSegmentAtIndex(m_pickSegment);
        if (dotRectWithIndex(0, 8, rect).contains(point))
            m_pickHandle = 0;
        else if (dotRectWithIndex(1, 8, rect).contains(point))
            m_pickHandle = 1;
    }
}

void GXRangeSlider::dragBy(double delta)
{
    const int index = m_pickSegment;
    // A track of no length has no fraction to move by.
    const double track = width() - 2 * segmentRadius;
    if (index < 0 || index >= segmentCount() || track <= 0.0)
        return;
    // The delta counts from the press, not from the last move, and is added to the copy taken
    // then. So a pointer dragged past a limit and back finds the segment under it again, and
    // rounding doesn't add up.
    const double d = delta / track;
    const double gap = 16.0 / width();
    // The neighbours' nearest ends, less a gap, bound the segment; the first and last segments may
    // reach 0 and 1.
    const double lower = index == 0 ? 0.0 : endValue(index - 1) + gap;
    const double upper = index == segmentCount() - 1 ? 1.0 : fromValue(index + 1) - gap;
    const double f0 = m_pickSegmentDesc.value(kFromValue).toFloat();
    const bool dot = m_pickSegmentDesc.value(kIsDot).toBool();
    const double t0 = dot ? f0 : m_pickSegmentDesc.value(kToValue).toFloat();
    QVariantMap& segment = m_segments[size_t(index)];
    if (m_pickHandle == 0 && !dot) {
        // The start stops a gap short of its own end, so a range can't turn over; the end handle
        // below mirrors this.
        segment.insert(kFromValue, float(std::max(std::min(f0 + d, t0 - gap), lower)));
    } else if (m_pickHandle == 1 && !dot) {
        segment.insert(kToValue, float(std::min(upper, std::max(t0 + d, f0 + gap))));
    } else {
        // The length is kept, so the end's limit is turned into one for the start. Moving 0.2 to
        // 0.5 by 0.1 with an upper limit of 0.52 gives a start of min(0.22, 0.3) = 0.22 and an end
        // of 0.52.
        const double length = t0 - f0;
        const double from = std::min(upper - length, std::max(f0 + d, lower));
        segment.insert(kFromValue, float(from));
        if (segment.contains(kToValue))
            segment.insert(kToValue, float(from + length));
    }
    // Emitted on every step, even when the limits left the values as they were.
    emit segmentChanged(index, segment);
    update();
}

void GXRangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    pick(event->position());
}

void GXRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking && (event->buttons() & Qt::LeftButton) && m_pickSegment >= 0)
        dragBy(event->position().x() - m_pickOffset.x());
}

void GXRangeSlider::keyPressEvent(QKeyEvent* event)
{
    // The handle picked by the last press stays in force, so the arrows move that end, or the
    // whole segment if none was hit.
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (!step || m_pickSegment < 0 || m_pickSegment >= segmentCount()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key is a drag of one point from where the segment is now.
    m_pickSegmentDesc = m_segments[size_t(m_pickSegment)];
    // One point, so 0.005 on a track of 200 points.
    dragBy(step);
    event->accept();
}

void GXRangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const double w = width();
    const double h = height();
    QPainterPath track;
    track.addRoundedRect(QRectF(0, (h - 6) / 2, w, 6), 6.0, 6.0, Qt::AbsoluteSize);
    painter.fillPath(track, ColorAdditions::sharpSelectionColor());

    const QColor accent = ColorAdditions::accentColor();
    const QImage under = ControlSkin::tinted(ControlSkin::picture(QStringLiteral("Layer_under-01"), ratio), accent);
    const QImage top = ControlSkin::tinted(ControlSkin::picture(QStringLiteral("Layer_top-01"), ratio), accent);
    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF rect = rectForSegmentAtIndex(i);
        // Both pictures are placed by the size of the lower one, centred on the segment.
        const QPointF p = rect.center() - QPointF(ControlSkin::pointSize(under).width(), ControlSkin::pointSize(under).height()) / 2;
        if (!under.isNull()) {
            painter.setOpacity(0.4);
            painter.drawImage(p, under);
            painter.setOpacity(1.0);
        }
        QPainterPath body;
        if (isDot(i))
            body.addEllipse(rect);
        else
            body.addRoundedRect(rect, std::min(16.0, rect.height() / 2), std::min(16.0, rect.height() / 2));
        painter.fillPath(body, accent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int dot = 0; dot < numberOfDotsForSegmentAtIndex(i); ++dot)
            painter.drawEllipse(dotRectWithIndex(dot, 3, rect));
        if (!top.isNull()) {
            painter.setOpacity(0.4);
            // First takes away what lies under the picture, by its alpha at 40%, then draws the
            // picture there. The mode must go back to SourceOver, or the next segment would erase
            // instead of paint.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.drawImage(p, top);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(p, top);
            painter.setOpacity(1.0);
        }
    }
    // The ring marks the picked segment, not the whole view, so a focused slider with no pick
    // shows none.
    if (hasFocus() && m_pickSegment >= 0 && m_pickSegment < segmentCount())
        ControlSkin::drawFocusRing(painter, rectForSegmentAtIndex(m_pickSegment), segmentRadius);
}
