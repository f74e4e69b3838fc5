/*
 * Keeps a number between two ends and lets code, mouse and keys change it. Every change goes
 * through setDoubleValue(), which clamps, repaints and emits valueChanged(); user input arrives
 * there through setValueByUser(), which adds action(). The cell paints the slider and also
 * supplies the knob's geometry, so valueAt() can turn a mouse position back into a value. The cell
 * is handed over at construction, and the colour slider differs from its base only in which cell
 * it passes.
 */
#include "Sources/Controls/GXSlider.h"

#include "Platform/Foundation/Binding.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

GXSlider::CellClass GXSlider::cellClass()
{
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

// Both branches are wrapped as pointers to the base cell because the conditional operator needs
// one common type.
GXSlider::GXSlider(QWidget* parent, Origin origin)
    : GXSlider(parent, cellClass() == CellClass::Native ? std::unique_ptr<GXSliderCellBase>(new GXNativeSliderCell)
                                                        : std::unique_ptr<GXSliderCellBase>(new GXSliderCell))
{
    (void)origin; // Both origins lay out alike: the size step and anchoring run once, now.
}

GXSlider::GXSlider(QWidget* parent, std::unique_ptr<GXSliderCellBase> cell)
    : QWidget(parent), m_cell(std::move(cell))
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateLayout();
}

GXSlider::~GXSlider() = default;

void GXSlider::setDoubleValue(double value)
{
    // A value outside the range is shown at its end, as the platform's slider does.
    if (!std::isfinite(value))
        return;
    // std::clamp needs its bounds in order, but the ends are set one at a time and may cross for a
    // moment. Moving the range from 0…1 to 5…10 by its minimum first clamps between 1 and 5,
    // giving 5.
    value = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    // An unchanged value sends no signal, so a listener that writes the same value back does not
    // start a loop.
    if (value == m_value)
        return;
    m_value = value;
    update();
    ControlAccessibility::valueChanged(this, value);
    emit valueChanged(value);
}

// Raising the minimum above the value pulls the value along. That emits valueChanged() but not
// action(), since the user did not move anything.
void GXSlider::setMinValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_min = value;
    if (m_value < m_min)
        setDoubleValue(m_min);
    update();
}

void GXSlider::setMaxValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_max = value;
    if (m_value > m_max)
        setDoubleValue(m_max);
    update();
}

double GXSlider::fraction() const
{
    const double range = m_max - m_min;
    return range > 0 ? std::clamp((m_value - m_min) / range, 0.0, 1.0) : 0.0;
}

// Every call steps down again, Regular to Small and then Small to Mini, and the constructor has
// already made one call.
void GXSlider::updateLayout()
{
    // The platform's controls grew with macOS 11: one size down keeps the
    // interface's proportions.
    if (GXWorkspace::isBigSurOrBetter()) {
        if (m_controlSize == ControlSize::Regular)
            m_controlSize = ControlSize::Small;
        else if (m_controlSize == ControlSize::Small)
            m_controlSize = ControlSize::Mini;
    }
    fitAnchoredSize();
}

// Setting the anchor only stores it; this must run afterwards to move the slider. Both geometries
// are in parent coordinates, so the two widgets should share a parent.
void GXSlider::fitAnchoredSize()
{
    QRect frame = geometry();
    if (m_leftAnchor) {
        const QString text = m_leftAnchor->property("text").toString();
        m_leftAnchor->setProperty("text", ControlSkin::localized(text));
        const QRect anchor = m_leftAnchor->geometry();
        const int x = anchor.x() + anchor.width() + 8;
        // Taken before the move, because moveLeft() shifts the right edge too. With an anchor at
        // 10, 60 wide, and a slider from 50 to 250, the slider then starts at 78 and is 172 wide.
        const int right = frame.x() + frame.width();
        frame.moveLeft(x);
        frame.setWidth(right - x);
    }
    setGeometry(frame);
}

void GXSlider::propagateDoubleValue(double value)
{
    // Looks among the slider's own child objects and stops at the first match.
    for (Binding* binding : findChildren<Binding*>()) {
        if (binding->control() == this && binding->controlProperty() == "value") {
            binding->setValue(value);
            return;
        }
    }
}

QSize GXSlider::sizeHint() const
{
    return QSize(120, 22);
}

void GXSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell->draw(painter, *this);
    if (hasFocus() && !m_cell->isNative())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 4.0);
}

// The inverse of the cell's knobRect(), with x as the knob's centre. For a width of 120 and a knob
// of 20 the travel is 100, so x = 60 gives the middle of the range and any x up to 10 gives the
// minimum.
double GXSlider::valueAt(double x) const
{
    const double knob = m_cell->knobWidth(*this);
    const double travel = width() - knob;
    const double f = travel > 0 ? std::clamp((x - knob / 2.0) / travel, 0.0, 1.0) : 0.0;
    return m_min + f * (m_max - m_min);
}

void GXSlider::setValueByUser(double value)
{
    const double before = m_value;
    setDoubleValue(value);
    // Compared after clamping, so pushing further at an end sends no action.
    if (m_value != before)
        emit action();
}

void GXSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only the horizontal position decides whether the knob was hit. A knob from 50 to 70 pressed
    // at 66 gives an offset of 6, and valueAt(60) returns the value it already had, up to
    // rounding.
    const QRectF knob = m_cell->knobRect(*this);
    const double x = event->position().x();
    // Caught on the knob, the knob keeps its place under the mouse; on the
    // track it jumps there first.
    m_grabOffset = knob.contains(QPointF(x, knob.center().y())) ? x - knob.center().x() : 0.0;
    m_tracking = true;
    // Sent before the first change, so that the jump on the track belongs to the gesture.
    emit gestureStarted();
    setValueByUser(valueAt(x - m_grabOffset));
}

void GXSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking)
        setValueByUser(valueAt(event->position().x() - m_grabOffset));
}

void GXSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    // The last position is applied before the gesture closes, so it is still part of it.
    setValueByUser(valueAt(event->position().x() - m_grabOffset));
    m_tracking = false;
    emit gestureEnded();
}

// Steps may overshoot the range; setDoubleValue() clamps them. On a range of 0…200 an arrow moves
// by 2 and a Page key by 20. Keys open no gesture.
void GXSlider::keyPressEvent(QKeyEvent* event)
{
    const double range = m_max - m_min;
    double target = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target = m_value - range * 0.01;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target = m_value + range * 0.01;
        break;
    case Qt::Key_PageDown:
        target = m_value - range * 0.1;
        break;
    case Qt::Key_PageUp:
        target = m_value + range * 0.1;
        break;
    case Qt::Key_Home:
        target = m_min;
        break;
    case Qt::Key_End:
        target = m_max;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setValueByUser(target);
}

void GXSlider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A drag cut short by disabling still closes its gesture.
        if (m_tracking && !isEnabled()) {
            // Cleared here so that the later mouse release does not end the gesture a second time.
            m_tracking = false;
            emit gestureEnded();
        }
        emit enabledChanged(isEnabled());
    }
}

// ---- GXColorSlider ------------------------------------------------------------------------

namespace {

std::unique_ptr<GXSliderCellBase> colorSliderCell(GXSlider::Origin origin)
{
    // Only an interface file's instance loads the hue pictures; one made in
    // code draws as the desktop's slider.
    if (origin == GXSlider::Origin::InterfaceFile)
        return std::make_unique<GXColorSliderCell>();
    return std::make_unique<GXNativeSliderCell>();
}

} // namespace

// Hands its cell straight to the protected constructor, so cellClass() has no say in it.
GXColorSlider::GXColorSlider(QWidget* parent, Origin origin)
    : GXSlider(parent, colorSliderCell(origin))
{
}
