/*
 * Turns pointer drags and arrow keys into one angle in radians, and draws a ball at that angle on
 * a round dial. User input passes through setAngleByUser, which emits action after a real change,
 * while code goes straight to setDoubleValue, where the angle is stored and valueChanged is
 * emitted. Geometry is worked out y-up from the dial's centre, with directions measured from the
 * top, and is flipped to the widget's coordinates only for drawing. The radii come from the skin
 * pictures, so they are refreshed on resize, on palette or style changes and before each paint.
 */
#include "Sources/Controls/GXCircularSlider.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// "_light" in the light appearance, nothing in the dark one.
QString appearanceName(const char* name)
{
    return QLatin1String(name) + (GXEnvironment::isDarkAppearance() ? QString() : QStringLiteral("_light"));
}

// User angles stay in [0, 2π]; 2π itself stays.
double wrapped(double a)
{
    // An infinite value would never leave the loops below, so anything not finite becomes 0.
    if (!std::isfinite(a))
        return 0.0;
    // Whole turns are added or removed until the angle fits: −π/2 becomes 3π/2. The strict
    // comparison below is what lets exactly 2π through.
    while (a < 0)
        a += 2 * kPi;
    while (a > 2 * kPi)
        a -= 2 * kPi;
    return a;
}

} // namespace

GXCircularSlider::GXCircularSlider(QWidget* parent)
    : QWidget(parent)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateRadii();
}

void GXCircularSlider::setDoubleValue(double value)
{
    // Values set in code are stored as they are, outside [0, 2π] too.
    if (!std::isfinite(value) || value == m_angle)
        return;
    // The angle is stored before anyone is told, so listeners that read it back see the new value.
    // Accessibility hears degrees, the signal carries radians.
    m_angle = value;
    update();
    ControlAccessibility::valueChanged(this, angleDegree());
    emit valueChanged(value);
}

void GXCircularSlider::setAngle(double radians)
{
    // The value travels through degrees and back, so the stored angle can differ from the argument
    // in its last bits.
    setAngleDegree(radians * 180.0 / kPi);
}

double GXCircularSlider::angleDegree() const
{
    return m_angle * 180.0 / kPi;
}

void GXCircularSlider::setAngleDegree(double degrees)
{
    setDoubleValue(degrees * kPi / 180.0);
}

double GXCircularSlider::angleShift() const
{
    // The orientation counts quarter turns: 1 moves the zero angle by π/2.
    return m_originOrientation * kPi / 2.0;
}

QPointF GXCircularSlider::offset() const
{
    // Sine gives x and cosine gives y because phi starts at the top, not at the right. With sign 1
    // and no shift, an angle of π/2 lands at (m_maxRadius, 0).
    const double phi = angleShift() + angleSignum() * m_angle;
    return QPointF(m_maxRadius * std::sin(phi), m_maxRadius * std::cos(phi));
}

void GXCircularSlider::setOffset(const QPointF& offset, bool snap)
{
    // The swapped arguments of atan2 measure from the upward axis, matching offset(). The next
    // line solves phi = shift + sign · angle for the angle, which relies on the sign being 1 or
    // −1.
    const double phi = offset.isNull() ? 0.0 : std::atan2(offset.x(), offset.y());
    double a = angleSignum() * phi - angleSignum() * angleShift();
    // Snapping goes down to a multiple of 45°, not to the nearest: 100° gives 90° and 44° gives
    // 0°. It runs before wrapping, so −10° becomes −45° and ends as 315°.
    if (snap)
        a = std::floor(a / (kPi / 4)) * (kPi / 4);
    // The pointer's angle is kept in single precision, as the platform's
    // number of the drag carries it.
    setAngleByUser(double(float(wrapped(a))));
}

void GXCircularSlider::setAngleByUser(double radians)
{
    const double before = m_angle;
    setDoubleValue(radians);
    // valueChanged has already gone out by now; action follows only if the angle really moved, so
    // dragging along the same direction stays quiet.
    if (m_angle != before)
        emit action();
}

void GXCircularSlider::updateRadii()
{
    const QImage background = ControlSkin::picture(appearanceName("GX_CircularSlider"), 1.0);
    const QImage ball = ControlSkin::picture(appearanceName("GX_CircularSlider_BigBall"), 1.0);
    if (!background.isNull() && !ball.isNull()) {
        m_ballRadius = ControlSkin::pointSize(ball).width() / 2.0;
        // The ball's full width is kept clear of the rim, then the path is drawn in by a fifth. A
        // background 60 wide and a ball 6 wide give (30 − 6) · 0.8 = 19.2.
        m_maxRadius = (ControlSkin::pointSize(background).width() / 2.0 - 2 * m_ballRadius) * 0.8;
    } else {
        // Without the pictures the ball runs just inside the view.
        m_ballRadius = 3.0;
        // Clamped at 0 for views less than 12 across, where the difference would be negative.
        m_maxRadius = std::max(0.0, std::min(width(), height()) / 2.0 - 2 * m_ballRadius);
    }
}

void GXCircularSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRadii();
}

void GXCircularSlider::trackAt(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    // The pointer in the dial's y-up coordinates, from the centre.
    const QPointF d(point.x() - width() / 2.0, height() / 2.0 - point.y());
    const double length = std::hypot(d.x(), d.y());
    // On the centre there is no direction: the angle stays.
    if (!(length > 0))
        return;
    // Only the direction matters to setOffset. The minimum length of 1 keeps the offset from
    // collapsing to zero when the radius is 0, which would read as straight up whatever the
    // pointer's direction.
    setOffset(d / length * std::max(m_maxRadius, 1.0), modifiers.testFlag(Qt::ShiftModifier));
}

void GXCircularSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    // Announced before the first change, so the jump to the pressed point belongs to the gesture.
    emit gestureStarted();
    trackAt(event->position(), event->modifiers());
}

void GXCircularSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking)
        trackAt(event->position(), event->modifiers());
}

void GXCircularSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    emit gestureEnded();
}

void GXCircularSlider::keyPressEvent(QKeyEvent* event)
{
    int direction = 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        direction = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        direction = -1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Steps are relative and do not snap: Shift takes 10° to 55°. Wrapping carries 0° back to
    // 359°, and also brings a value set by code outside the range into it.
    const double step = (event->modifiers().testFlag(Qt::ShiftModifier) ? 45.0 : 1.0) * kPi / 180.0;
    setAngleByUser(wrapped(m_angle + direction * step));
}

void GXCircularSlider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget receives no mouse release, so the gesture is closed here; clearing the
        // flag keeps it from being ended twice.
        if (m_tracking && !isEnabled()) {
            m_tracking = false;
            emit gestureEnded();
        }
        emit enabledChanged(isEnabled());
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The picture names depend on the appearance, so another theme can bring pictures of other
        // sizes.
        updateRadii();
    }
}

void GXCircularSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage background = ControlSkin::picture(appearanceName("GX_CircularSlider"), ratio);
    const QImage ball = ControlSkin::picture(appearanceName("GX_CircularSlider_BigBall"), ratio);
    const double fraction = isEnabled() ? 1.0 : ColorAdditions::disabledColorFraction();
    const QRectF frame(rect());
    updateRadii();

    // Figures in the dial's y-up coordinates, each rectangle turned into
    // the widget's once, so pictures stay upright.
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The background needs both pictures; if either is missing, a plain grey square stands in,
    // with a small centre mark when the dial's own picture is absent.
    if (!background.isNull() && !ball.isNull()) {
        const QSizeF size = ControlSkin::pointSize(background);
        painter.setOpacity(fraction);
        painter.drawImage(QRectF(centre - QPointF(size.width(), size.height()) / 2.0, size), background);
    } else {
        painter.fillRect(frame, QColor(224, 224, 224));
        if (background.isNull())
            painter.fillRect(QRectF(centre - QPointF(2, 2), QSizeF(4, 4)), palette().color(QPalette::WindowText));
    }
    // The same direction as in offset(); the two must agree, or the ball would be drawn away from
    // where the pointer put it.
    const double phi = angleSignum() * m_angle + angleShift();
    const QPointF ballCentre = centre + m_maxRadius * QPointF(std::sin(phi), std::cos(phi));
    QRectF ballRect(ballCentre - QPointF(m_ballRadius, m_ballRadius), QSizeF(2 * m_ballRadius, 2 * m_ballRadius));
    if (!ball.isNull()) {
        // Whole coordinates for the corner keep the ball's picture from being smeared between
        // points as it moves.
        ballRect.moveTopLeft(QPointF(std::round(ballRect.x()), std::round(ballRect.y())));
        painter.setOpacity(fraction);
        painter.drawImage(ControlSkin::toWidget(ballRect, height()), ball);
    } else {
        const QRectF inWidget = ControlSkin::toWidget(ballRect, height());
        painter.setBrush(palette().color(QPalette::Mid));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(inWidget);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1.0));
        painter.drawEllipse(inWidget.adjusted(1, 1, -1, -1));
    }
    // Undoes the dimming of a disabled dial before the ring is drawn; half the width as radius
    // makes that ring round.
    painter.setOpacity(1.0);
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, frame.adjusted(1, 1, -1, -1), frame.width() / 2.0);
}
