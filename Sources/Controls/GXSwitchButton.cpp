/*
 * Runs an on/off switch whose state lives either in the button itself or in a proxy button, and
 * slides its knob when the user toggles it. A click or key ends in nextCheckState, which flips
 * whoever holds the state and starts a timer; each tick moves the knob's position and repaints,
 * and the cell picked in the constructor draws it, asking knobX for the place. While the timer
 * runs, presses and the toggling keys are swallowed, so one slide ends before the next toggle.
 * stateChanged has one source at a time: the switch's own toggled signal, or the proxy's.
 */
#include "Sources/Controls/GXSwitchButton.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

GXSwitchButton::CellClass GXSwitchButton::cellClass()
{
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

GXSwitchButton::GXSwitchButton(QWidget* parent)
    : QAbstractButton(parent)
{
    ControlAccessibility::install();
    // The painter is chosen once; a later change of the workspace setting does not reach a switch
    // that already exists.
    if (cellClass() == CellClass::Native)
        m_cell = std::make_unique<GXNativeSwitchButtonCell>();
    else
        m_cell = std::make_unique<GXSwitchButtonCell>();
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animationTimer.setInterval(animationInterval);
    connect(&m_animationTimer, &QTimer::timeout, this, &GXSwitchButton::advanceAnimation);
    // With a proxy set, the connection made in setProxyControl reports the state, so the switch's
    // own signal stays silent here.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_proxy)
            emit stateChanged(on ? 1 : 0);
    });
    // QAbstractButton emits clicked for a click but not for setChecked, so setState changes the
    // state without sending action.
    connect(this, &QAbstractButton::clicked, this, &GXSwitchButton::action);
}

GXSwitchButton::~GXSwitchButton() = default;

int GXSwitchButton::state() const
{
    return (m_proxy ? m_proxy->isChecked() : isChecked()) ? 1 : 0;
}

void GXSwitchButton::setState(int state)
{
    if (m_proxy)
        m_proxy->setChecked(state != 0);
    else
        setChecked(state != 0);
    update();
}

void GXSwitchButton::setObjectValue(const QVariant& value)
{
    // Text such as "1" converts and means on, and so does any number other than 0.
    bool isNumber = false;
    const int state = value.toInt(&isNumber);
    setState(isNumber ? state : 0);
}

QAbstractButton* GXSwitchButton::proxyControl()
{
    return m_proxy ? m_proxy.data() : this;
}

void GXSwitchButton::setProxyControl(QAbstractButton* proxy)
{
    // Passing the switch itself leaves the current proxy in place; it does not clear it.
    if (proxy == m_proxy || proxy == this)
        return;
    // Drops the old proxy's toggled connection, or its changes would still be emitted as this
    // switch's.
    if (m_proxy)
        disconnect(m_proxy, nullptr, this, nullptr);
    m_proxy = proxy;
    if (proxy) {
        proxy->setCheckable(true);
        connect(proxy, &QAbstractButton::toggled, this, [this](bool on) {
            update();
            emit stateChanged(on ? 1 : 0);
        });
    }
    update();
}

void GXSwitchButton::setIsTabMode(bool tab)
{
    m_tabMode = tab;
    update();
}

double GXSwitchButton::knobX(qreal ratio) const
{
    const double w = width();
    const double knob = m_cell->knobWidth(ratio, m_tracking);
    // Away from a slide the state gives the centre. With width 42 and a knob of 24, off gives 0 -
    // 12, clamped to 0, and on gives 30 - 12 = 18, clamped to 42 - 24 - 3 = 15. The same clamps
    // hold the knob still at both ends of a slide.
    const double centre = isAnimating() ? m_knobPosition : state() ? w - knob * 0.5 : 0.0;
    return std::min(std::max(centre - knob * 0.5, 0.0), w - knob - margin);
}

void GXSwitchButton::startSlide(int fromState)
{
    // The slide starts where the knob of the old state rests, also when the
    // state was last set by code rather than by a slide.
    const double knob = m_cell->knobWidth(devicePixelRatioF(), false);
    m_animationFromState = fromState;
    m_knobPosition = fromState ? width() - knob * 0.5 : 0.0;
    m_animationTimer.start();
}

void GXSwitchButton::advanceAnimation()
{
    if (!isAnimating())
        return;
    m_knobPosition += m_animationFromState ? -1.0 : 1.0;
    update();
    const double knob = m_cell->knobWidth(devicePixelRatioF(), false);
    // Once the timer stops, knobX goes by the state again and no longer reads this position.
    if (m_knobPosition < 0.0) {
        m_knobPosition = knob * 0.5;
        m_animationTimer.stop();
    } else if (m_knobPosition > width()) {
        m_knobPosition = width() - knob * 0.5;
        m_animationTimer.stop();
    }
}

void GXSwitchButton::nextCheckState()
{
    // Read before the toggle, since startSlide needs the end the knob is leaving.
    const int from = state();
    if (m_proxy)
        m_proxy->setChecked(!m_proxy->isChecked());
    else
        QAbstractButton::nextCheckState();
    if (!m_slideMode)
        startSlide(from);
    update();
}

void GXSwitchButton::checkStateSet()
{
    update();
}

void GXSwitchButton::mousePressEvent(QMouseEvent* event)
{
    // A click while the knob slides is ignored.
    if (isAnimating() || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Only an accepted press sets this, so the release handler can tell whether the release
    // belongs to one.
    m_tracking = true;
    if (m_slideMode)
        m_knobPosition = event->position().x();
    QAbstractButton::mousePressEvent(event);
    update();
}

void GXSwitchButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking && m_slideMode)
        m_knobPosition = event->position().x();
    QAbstractButton::mouseMoveEvent(event);
    update();
}

void GXSwitchButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking) {
        event->accept();
        return;
    }
    // Cleared before the base class handles the release, because that emits the click and toggles
    // the state.
    m_tracking = false;
    if (m_slideMode)
        m_knobPosition = state() ? width() : 0.0;
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

void GXSwitchButton::keyPressEvent(QKeyEvent* event)
{
    if (isAnimating() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
                          || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    if (!ControlAdditions::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

void GXSwitchButton::keyReleaseEvent(QKeyEvent* event)
{
    // A Space pressed while the knob slid has no release to act on.
    if (event->key() == Qt::Key_Space && !isDown()) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void GXSwitchButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}

QSize GXSwitchButton::sizeHint() const
{
    return QSize(42, 24);
}

void GXSwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell->draw(painter, *this);
}
