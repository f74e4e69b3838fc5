/*
 * Runs a two-button stepper whose value changes by mouse, auto-repeat or arrow keys. Each of these
 * goes through step, which picks the target, and then setDoubleValue, which limits it and reports
 * the change. A press sets m_tracking and the up and down flags, which the repeat timer and the
 * drawing cells read; endTracking clears them on release or when the control is disabled. Drawing
 * is left to a cell chosen at construction.
 */
#include "Sources/Controls/GXStepper.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// The platform stepper's rhythm: a pause before the first repeat, then a
// steady beat.
constexpr int kFirstRepeatDelay = 500;
// In milliseconds, like the delay. A press held for a second gives one step at once, then about
// six from the timer, at 500, 600 and so on up to 1000.
constexpr int kRepeatInterval = 100;

} // namespace

// Borrows the style's spin box but asks for its two buttons alone, with no frame or text field.
void GXNativeStepperCell::draw(QPainter& painter, const GXStepper& view) const
{
    QStyleOptionSpinBox option;
    option.initFrom(&view);
    option.rect = view.rect();
    option.frame = false;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    if (view.isUpPressed()) {
        option.activeSubControls = QStyle::SC_SpinBoxUp;
        option.state |= QStyle::State_Sunken;
    } else if (view.isDownPressed()) {
        option.activeSubControls = QStyle::SC_SpinBoxDown;
        option.state |= QStyle::State_Sunken;
    }
    view.style()->drawComplexControl(QStyle::CC_SpinBox, &option, &painter, &view);
}

void GXStepperCell::draw(QPainter& painter, const GXStepper& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    QImage picture;
    if (view.isUpPressed())
        picture = ControlSkin::picture(QStringLiteral("GX_Stepper_up"), ratio);
    else if (view.isDownPressed())
        picture = ControlSkin::picture(QStringLiteral("GX_Stepper_down"), ratio);
    else
        picture = ControlSkin::picture(QStringLiteral("GX_Stepper"), ratio);
    if (picture.isNull())
        return;
    // The dimmed look is for a disabled control with neither half pressed; a pressed picture is
    // drawn untinted.
    if (!view.isEnabled() && !view.isUpPressed() && !view.isDownPressed())
        picture = ControlSkin::tinted(picture, QColor::fromRgbF(0.3, 0.3, 0.3, 0.5));
    painter.drawImage(QRectF(QPointF(0, 0), ControlSkin::pointSize(picture)), picture);
}

GXStepper::CellClass GXStepper::cellClass()
{
    // Read once per stepper, in the constructor, so a later change of the setting does not alter
    // steppers that already exist.
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

GXStepper::GXStepper(QWidget* parent)
    : QWidget(parent)
{
    ControlAccessibility::install();
    if (cellClass() == CellClass::Native)
        m_cell = std::make_unique<GXNativeStepperCell>();
    else
        m_cell = std::make_unique<GXStepperCell>();
    setFocusPolicy(Qt::StrongFocus);
    // Whatever frame it is given, the stepper is 25 points high.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        // The first timeout shortens the interval from the initial delay to the steady beat. The
        // timer keeps running while the pointer is outside, when both flags are false and no step
        // is made.
        m_repeat.setInterval(kRepeatInterval);
        if (m_up || m_down)
            step(m_up ? 1 : -1);
    });
}

GXStepper::~GXStepper() = default;

QSize GXStepper::sizeHint() const
{
    return QSize(19, kHeight);
}

void GXStepper::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        return;
    // The limits are sorted because either one can be set past the other, and std::clamp needs the
    // lower bound first.
    value = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    if (value == m_value)
        return;
    m_value = value;
    ControlAccessibility::valueChanged(this, value);
    emit valueChanged(value);
}

void GXStepper::setMinValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_min = value;
    if (m_value < m_min)
        setDoubleValue(m_min);
}

void GXStepper::setMaxValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_max = value;
    if (m_value > m_max)
        setDoubleValue(m_max);
}

// A zero, negative or non-finite increment is ignored and the old one stays, so the up button
// cannot count down.
void GXStepper::setIncrement(double increment)
{
    if (std::isfinite(increment) && increment > 0)
        m_increment = increment;
}

// Wrapping goes to the far limit and does not carry the remainder: in a range of 0 to 10, a step
// of 3 up from 9 gives 0, not 2. Without wrapping, the clamp stops it at 10. The action signal
// follows valueChanged and is left out when the value stays the same.
void GXStepper::step(int direction)
{
    double target = m_value + direction * m_increment;
    if (m_wraps) {
        if (target > m_max)
            target = m_min;
        else if (target < m_min)
            target = m_max;
    }
    const double before = m_value;
    setDoubleValue(target);
    if (m_value != before)
        emit action();
}

void GXStepper::trackAt(const QPointF& point)
{
    // The lower half, its middle line included, steps down (y up: the
    // middle and below).
    const bool inside = QRectF(rect()).contains(point);
    const bool down = inside && point.y() >= height() * 0.5;
    const bool up = inside && !down;
    if (down != m_down || up != m_up) {
        m_down = down;
        m_up = up;
        update();
    }
}

void GXStepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    // Sent before the first step so that this step already belongs to the gesture.
    emit gestureStarted();
    trackAt(event->position());
    if (m_up || m_down) {
        step(m_up ? 1 : -1);
        if (m_autorepeat) {
            // Set again on each press, since the last one may have left the shorter interval in
            // place.
            m_repeat.setInterval(kFirstRepeatDelay);
            m_repeat.start();
        }
    }
}

void GXStepper::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking)
        trackAt(event->position());
}

void GXStepper::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_tracking && event->button() == Qt::LeftButton)
        endTracking();
}

void GXStepper::endTracking()
{
    m_repeat.stop();
    m_tracking = false;
    m_up = m_down = false;
    update();
    emit gestureEnded();
}

// Key steps send no gesture signals, so each stands alone.
void GXStepper::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        step(1);
        break;
    case Qt::Key_Down:
        step(-1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GXStepper::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no mouse release from Qt, so the press is ended here; otherwise
        // the timer would go on stepping.
        if (m_tracking && !isEnabled())
            endTracking();
        emit enabledChanged(isEnabled());
    }
}

void GXStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell->draw(painter, *this);
    if (hasFocus() && !m_cell->isNative())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 4.0);
}
