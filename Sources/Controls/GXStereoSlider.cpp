/*
 * A focusable pad that edits a two-dimensional value held as one shared state, the pair m_angle
 * and m_radius. Programmatic setters end in setAngleAndRadius, which refuses bad numbers, stores
 * the pair and sends valueChanged. Drags and arrow keys go through setByUser, which adds action
 * when something really changed; re-centring sends action itself. A drag runs from press to
 * release between gestureStarted and gestureEnded, with trackAt turning each pointer position into
 * a new pair. Painting works the other way: ballPoint turns the pair into a y-up position, which
 * paintEvent flips into widget coordinates.
 */
#include "Sources/Controls/GXStereoSlider.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kStereoPi = std::numbers::pi;

// The dark appearance uses the plain picture name and the light one a suffixed name, so
// "BackSliderSq" becomes "BackSliderSq_light".
QString stereoAppearanceName(const char* name)
{
    return QLatin1String(name) + (GXEnvironment::isDarkAppearance() ? QString() : QStringLiteral("_light"));
}

} // namespace

GXStereoSlider::GXStereoSlider(QWidget* parent)
    : QWidget(parent)
{
    ControlAccessibility::install();
    // Without focus the arrow keys and Home would not reach keyPressEvent; StrongFocus accepts it
    // by Tab and by click.
    setFocusPolicy(Qt::StrongFocus);
    // A layout keeps the pad at its 42 by 42 size hint instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GXStereoSlider::setAngleAndRadius(double angle, double radius)
{
    // NaN or infinity leaves the old value in place, since either would spread into offset() and
    // the drawing.
    if (!std::isfinite(angle) || !std::isfinite(radius))
        return;
    // Wrapping comes before the comparison below, so -π/2 is recognised as equal to a stored 3π/2
    // and sends nothing.
    if (angle < 0)
        angle += 2 * kStereoPi;
    // An unchanged pair ends here, which also stops two-way bindings from echoing the same value
    // back and forth.
    if (angle == m_angle && radius == m_radius)
        return;
    m_angle = angle;
    m_radius = radius;
    update();
    // Both members are stored by now, so whoever reacts to these notifications reads the new
    // value.
    ControlAccessibility::valueChanged(this, m_radius);
    emit valueChanged(offset());
}

double GXStereoSlider::angleDegree() const
{
    return m_angle * 360.0 / (2 * kStereoPi);
}

// Goes through setAngle, so -90 is stored as 3π/2 and angleDegree() then reads 270.
void GXStereoSlider::setAngleDegree(double degrees)
{
    setAngle(degrees * 2 * kStereoPi / 360.0);
}

// The angle starts at +y and grows towards +x, hence sine for x and cosine for y: angle π/2 with
// radius 10 gives about (10, 0).
QPointF GXStereoSlider::offset() const
{
    return QPointF(m_radius * std::sin(m_angle), m_radius * std::cos(m_angle));
}

void GXStereoSlider::setOffset(const QPointF& offset)
{
    // Zero is handled apart because atan2 looks at the sign of a zero: atan2(0, -0.0) is π, not 0.
    // Otherwise x goes first, matching offset(): (3, 4) becomes angle 0.6435 and radius 5.
    if (offset.isNull())
        setAngleAndRadius(0.0, 0.0);
    else
        setAngleAndRadius(std::atan2(offset.x(), offset.y()), std::hypot(offset.x(), offset.y()));
}

void GXStereoSlider::setMaxRadius(double radius)
{
    // The comparison also refuses NaN. Zero is allowed, and the divisions by m_maxRadius elsewhere
    // check for it. The current radius is not rescaled; the ball is just redrawn on the new scale.
    if (radius >= 0 && std::isfinite(radius)) {
        m_maxRadius = radius;
        update();
    }
}

void GXStereoSlider::setByUser(double angle, double radius)
{
    const QPointF before = offset();
    const double beforeAngle = m_angle;
    setAngleAndRadius(angle, radius);
    // Compares what was stored, not the arguments, as the setter may wrap or refuse them. The
    // angle is checked separately because at radius 0 every angle gives the same offset.
    if (offset() != before || m_angle != beforeAngle)
        emit action();
}

void GXStereoSlider::trackAt(const QPointF& point, bool start)
{
    // Value units per point: a 42-point pad with ball radius 3 has h = 18, so with m_maxRadius 100
    // a pointer 9 points from the centre means radius 50. A pad no wider than its ball gets factor
    // 0.
    const double h = (width() - 2 * m_ballRadius) / 2.0;
    const double k = h > 0 ? m_maxRadius / h : 0.0;
    // The pointer in the pad's y-up coordinates, from the centre.
    const QPointF d(point.x() - width() / 2.0, height() / 2.0 - point.y());
    const double length = std::hypot(d.x(), d.y());
    // Exactly on the centre there is no direction, so the present angle is kept.
    const double direction = length > 0 ? std::atan2(d.x(), d.y()) : m_angle;
    if (m_pressModifiers.testFlag(Qt::ShiftModifier)) {
        // Rounds to the nearest multiple of π/4: 0.9 / 0.785 is 1.15, which rounds to 1 and gives
        // 45 degrees. The dead zone clears the distance here even on the press and keeps the
        // snapped direction.
        const double snapped = std::round(direction / (kStereoPi / 4)) * (kStereoPi / 4);
        setByUser(snapped, length < kDeadZone ? 0.0 : k * length);
    } else if (m_pressModifiers.testFlag(Qt::AltModifier)) {
        setByUser(direction, m_radius);
    } else if (m_pressModifiers.testFlag(Qt::ControlModifier)) {
        // `start` exempts the press from the dead zone, so a click very near the centre sets that
        // small distance, while a later move there gives 0.
        setByUser(m_angle, !start && length < kDeadZone ? 0.0 : k * length);
    } else if (!start && length < kDeadZone) {
        setByUser(0.0, 0.0);
    } else {
        const QPointF value = d * k;
        // Also catches a factor of 0, where the product may hold a negative zero that atan2 would
        // turn into π.
        if (value.isNull())
            setByUser(0.0, 0.0);
        else
            setByUser(std::atan2(value.x(), value.y()), std::hypot(value.x(), value.y()));
    }
}

void GXStereoSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The modifiers of the press rule the whole drag.
    m_pressModifiers = event->modifiers();
    m_tracking = true;
    // Sent before the first trackAt, so the change made by the press already belongs to the
    // gesture.
    emit gestureStarted();
    trackAt(event->position(), true);
}

void GXStereoSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking)
        trackAt(event->position(), false);
}

void GXStereoSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    emit gestureEnded();
}

void GXStereoSlider::recentre()
{
    setAngleAndRadius(0.0, 0.0);
    // Sent even if the ball was already centred, unlike in setByUser.
    emit action();
}

void GXStereoSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The left button must not reach the base handler, which forwards to mousePressEvent and would
    // start a new drag.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    recentre();
}

void GXStereoSlider::keyPressEvent(QKeyEvent* event)
{
    // With m_maxRadius 100 an arrow moves by 1 and with Shift by 10, in value units, so Up adds to
    // y.
    const double step = m_maxRadius * (event->modifiers().testFlag(Qt::ShiftModifier) ? 0.1 : 0.01);
    QPointF move;
    switch (event->key()) {
    case Qt::Key_Left:
        move = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        move = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        move = QPointF(0, step);
        break;
    case Qt::Key_Down:
        move = QPointF(0, -step);
        break;
    case Qt::Key_Home:
        recentre();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const QPointF target = offset() + move;
    if (target.isNull())
        setByUser(0.0, 0.0);
    else
        setByUser(std::atan2(target.x(), target.y()), std::hypot(target.x(), target.y()));
}

void GXStereoSlider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget receives no mouse release, so the gesture is closed here. Clearing
        // m_tracking keeps gestureEnded to one per gestureStarted.
        if (m_tracking && !isEnabled()) {
            m_tracking = false;
            emit gestureEnded();
        }
        emit enabledChanged(isEnabled());
    }
}

QString GXStereoSlider::accessibleValueText() const
{
    const QLocale locale;
    return tr("angle %1°, distance %2")
        .arg(locale.toString(angleDegree(), 'f', 0), locale.toString(m_radius, 'f', 1));
}

// Scales the radius to the pad, then holds the ball inside in a way that depends on the style. At
// 42 by 42 with ball radius 3, padRadius is 14, so radius 50 of 100 at angle π/2 gives (28, 21).
QPointF GXStereoSlider::ballPoint() const
{
    const QRectF frame(0, 0, width(), height());
    const QRectF inner = frame.adjusted(m_ballRadius, m_ballRadius, -m_ballRadius, -m_ballRadius);
    const QPointF c = frame.center();
    const double padRadius = std::min(frame.width() / 2.0, frame.height() / 2.0) - m_ballRadius - 4;
    const double r = m_maxRadius > 0 ? padRadius / m_maxRadius * m_radius : 0.0;
    const QPointF u(std::sin(m_angle), std::cos(m_angle));
    if (m_style == RoundPicture)
        return c + std::min(r, padRadius) * u;
    // Each axis is limited on its own, so a ball beyond a side slides along the border and its
    // drawn direction may differ from the angle.
    if (m_style == SquareDrawn) {
        const QPointF p = c + r * u;
        return QPointF(std::clamp(p.x(), inner.left(), inner.right()), std::clamp(p.y(), inner.top(), inner.bottom()));
    }
    // The square picture pad: back along the ray to the border.
    QPointF v = r * u;
    if (inner.contains(c + v))
        return c + v;
    const double halfW = inner.width() / 2.0;
    const double halfH = inner.height() / 2.0;
    // The larger component is set to the border and the other shrinks in proportion, keeping the
    // direction: with half sides of 18, (30, 10) becomes (18, 6).
    if (std::abs(v.x()) >= std::abs(v.y())) {
        const double x = std::copysign(halfW, v.x());
        v = QPointF(x, v.y() * x / v.x());
    } else {
        const double y = std::copysign(halfH, v.y());
        v = QPointF(v.x() * y / v.y(), y);
    }
    return c + v;
}

void GXStereoSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage ball = ControlSkin::picture(stereoAppearanceName("GX_CircularSlider_BigBall"), ratio);
    QImage pad;
    if (m_style == SquarePicture)
        pad = ControlSkin::picture(stereoAppearanceName("BackSliderSq"), ratio);
    else if (m_style == RoundPicture)
        pad = ControlSkin::picture(stereoAppearanceName("GX_CircularSlider"), ratio);
    const double fraction = isEnabled() ? 1.0 : ColorAdditions::disabledColorFraction();
    const QRectF frame(rect());
    const QPointF c = frame.center();
    bool ballAsPicture = !ball.isNull();
    if (!pad.isNull() && !ball.isNull()) {
        const QSizeF size = ControlSkin::pointSize(pad);
        painter.setOpacity(fraction);
        painter.drawImage(QRectF(c - QPointF(size.width(), size.height()) / 2.0, size), pad);
        painter.setOpacity(1.0);
    } else {
        painter.fillRect(frame, QColor(224, 224, 224));
    }
    const QRectF inner = frame.adjusted(m_ballRadius, m_ballRadius, -m_ballRadius, -m_ballRadius);
    // SquareDrawn loads no picture and always takes this path; the picture styles take it when
    // theirs is not found.
    if (pad.isNull()) {
        painter.setBrush(palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Disabled, QPalette::Text), m_borderWidth));
        if (m_style == RoundPicture)
            painter.drawEllipse(inner);
        else
            painter.drawRect(inner);
        painter.fillRect(QRectF(c - QPointF(2, 2), QSizeF(4, 4)), palette().color(QPalette::Text));
    }
    // A style number outside the enum gets a pad but neither ball nor focus ring.
    if (m_style < SquarePicture || m_style > SquareDrawn)
        return;
    // The ball's place is figured y up, then turned into the widget's.
    const QPointF point = ballPoint();
    const QSizeF ballSize = ballAsPicture ? ControlSkin::pointSize(ball) : QSizeF(2 * m_ballRadius, 2 * m_ballRadius);
    QRectF ballRect(point - QPointF(m_ballRadius, m_ballRadius), ballSize);
    if (ballAsPicture) {
        ballRect.moveTopLeft(QPointF(std::round(ballRect.x()), std::round(ballRect.y())));
        const QRectF inWidget = ControlSkin::centerScanRect(ControlSkin::toWidget(ballRect, height()), ratio);
        painter.setOpacity(fraction);
        painter.drawImage(inWidget, ball);
        painter.setOpacity(1.0);
    } else {
        const QRectF inWidget = ControlSkin::toWidget(ballRect, height());
        painter.setPen(Qt::NoPen);
        // A centred ball takes the window colour, which sets radius 0 apart from small offsets.
        painter.setBrush(m_radius == 0 ? palette().color(QPalette::Window) : palette().color(QPalette::Mid));
        painter.drawEllipse(inWidget);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Text), 1.0));
        painter.drawEllipse(inWidget.adjusted(1, 1, -1, -1));
    }
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, frame.adjusted(1, 1, -1, -1), m_style == RoundPicture ? frame.width() / 2 : 3);
}
