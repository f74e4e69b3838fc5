/*
 * Paints a gradient as a vertical strip with a marker for each stop, and turns mouse, key and
 * colour panel input into edits of it. An edit builds a new gradient from m_gradient and hands it
 * to setWithActionGradient(), which stores it and tells the listeners; setGradient(), for values
 * from outside, sends no action(). m_activeIndex is the selected stop and m_panelIndex the one
 * that takes the panel's picks, which need not be the same. The panel has one delegate at a time:
 * showColorPanel() claims that place, and losing the focus or being destroyed gives it up.
 */
#include "Sources/Controls/GXGradientControl.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAccessibleParts.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GradientAdditions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Describes the editor to assistive tools. The value is the active stop's location with three
// decimals and its colour with alpha first, such as "0.500 #ffff0000"; it is empty while no stop
// is active.
class GradientControlAccessible : public QAccessibleWidget
{
public:
    explicit GradientControlAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ColorChooser)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return ControlAccessibility::nameOf(widget());
        if (kind == QAccessible::Value) {
            // The active stop: its location and colour.
            auto* control = static_cast<GXGradientControl*>(widget());
            const int index = control->activeIndex();
            if (index < 0)
                return QString();
            return QStringLiteral("%1 %2").arg(control->gradient().locationAt(index), 0, 'f', 3)
                .arg(control->gradient().colorAt(index).name(QColor::HexArgb));
        }
        return QAccessibleWidget::text(kind);
    }
};

} // namespace

GXGradientControl::GXGradientControl(QWidget* parent)
    : QWidget(parent), m_gradient(GradientAdditions::defaultGradient())
{
    installAccessibleInterface(QStringLiteral("GXGradientControl"), [](QWidget* widget) -> QAccessibleInterface* {
        return new GradientControlAccessible(widget);
    });
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    initMembers();
}

GXGradientControl::~GXGradientControl()
{
    // The panel outlives the editor and would keep a dangling pointer. Another editor's claim is
    // left alone.
    if (GXColorPanel::delegate() == this)
        GXColorPanel::setDelegate(nullptr);
}

void GXGradientControl::initMembers()
{
    // A null strip makes gradientRect() measure the widget again on its next use.
    m_gradientRect = QRectF();
    m_activeIndex = -1;
    m_panelIndex = -1;
    update();
}

QSize GXGradientControl::sizeHint() const
{
    return QSize(60, 200);
}

QVariant GXGradientControl::objectValue() const
{
    return QVariant::fromValue(m_gradient);
}

void GXGradientControl::setObjectValue(const QVariant& value)
{
    if (!value.canConvert<Gradient>())
        return;
    setGradient(value.value<Gradient>());
}

void GXGradientControl::setGradient(const Gradient& gradient)
{
    // Indexes of the old gradient mean nothing in the new one, so the selection goes first. The
    // comparison below has to run before m_gradient is overwritten.
    setActiveIndex(-1);
    // Another gradient ends the panel's hold on a stop; the editor's own
    // change coming back does not.
    if (!(gradient == m_gradient))
        m_panelIndex = -1;
    // The gradient keeps its stops in location order: one given out of
    // order is sorted once, here.
    m_gradient = gradient;
    update();
    emit valueChanged(objectValue());
}

void GXGradientControl::setActiveIndex(int index)
{
    m_activeIndex = index;
    update();
}

// The common end of the user's edits: the gradient is stored before the signals go out, so a
// listener that reads it back gets the new one. A listener may also return the value through
// setGradient(), which clears the active stop; add() and the double click therefore select their
// new stop after this call.
void GXGradientControl::setWithActionGradient(const Gradient& gradient)
{
    m_gradient = gradient;
    update();
    emit valueChanged(objectValue());
    emit action();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, objectValue());
        QAccessible::updateAccessibility(&event);
    }
}

QRectF GXGradientControl::gradientRect()
{
    // A widget of 60 by 200 gives a strip 32 wide and 164 high, from y = 18 to y = 182.
    if (m_gradientRect.isNull())
        m_gradientRect = QRectF(rect()).adjusted(14, 18, -14, -18);
    return m_gradientRect;
}

double GXGradientControl::yForLocation(double location)
{
    const QRectF strip = gradientRect();
    // Widget y grows downwards and locations grow upwards, so the distance is taken from the
    // bottom: in a strip from 18 to 182, location 0.25 lies at 182 - 41 = 141.
    return strip.bottom() - location * strip.height();
}

double GXGradientControl::locationForY(double y)
{
    const QRectF strip = gradientRect();
    // A widget of 36 points or less in height leaves no strip to divide by.
    if (!(strip.height() > 0))
        return 0.0;
    return std::clamp((strip.bottom() - y) / strip.height(), 0.0, 1.0);
}

int GXGradientControl::nearestStopIndexForPos(double location) const
{
    // Starting from the hit distance lets one strict comparison do both jobs: it drops stops that
    // are too far away and keeps the earlier of two equally near ones.
    double best = hitDistance;
    int result = -1;
    for (int i = 0; i < m_gradient.numberOfColorStops(); ++i) {
        const double d = std::abs(m_gradient.locationAt(i) - location);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

void GXGradientControl::addStopAtLocation(double location)
{
    setWithActionGradient(GradientAdditions::gradientWithAddLocation(m_gradient, location));
    // The panel's stop keeps its colour stop when one is added below it.
    const int added = GradientAdditions::indexAtLocation(m_gradient, location);
    // With the panel on stop 1, a new stop that lands at index 1 pushes the panel's stop to 2. A
    // new stop above it changes nothing.
    if (m_panelIndex >= 0 && added >= 0 && added <= m_panelIndex)
        ++m_panelIndex;
}

void GXGradientControl::add()
{
    const int count = m_gradient.numberOfColorStops();
    if (count < 2)
        return;
    // The new stop goes halfway to the next one, or halfway back when the last is active; with
    // none active the first counts. For stops at 0, 0.5 and 1, active stop 1 or 2 gives 0.75 and
    // no active stop gives 0.25.
    const int a = std::max(m_activeIndex, 0);
    const double location = a >= count - 1 ? (m_gradient.locationAt(a - 1) + m_gradient.locationAt(a)) / 2
                                           : (m_gradient.locationAt(a) + m_gradient.locationAt(a + 1)) / 2;
    addStopAtLocation(location);
    // showColorPanel() works on the active stop, so the new one has to be selected before it is
    // called.
    setActiveIndex(GradientAdditions::indexAtLocation(m_gradient, std::clamp(location, 0.0, 1.0)));
    showColorPanel();
}

void GXGradientControl::remove()
{
    // The first and the last stop are never removed.
    if (m_activeIndex <= 0 || m_activeIndex >= m_gradient.numberOfColorStops() - 1)
        return;
    setWithActionGradient(GradientAdditions::gradientWithRemoveIndex(m_gradient, m_activeIndex));
    // The panel lets go of a removed stop and follows one that moved down.
    if (m_panelIndex == m_activeIndex)
        m_panelIndex = -1;
    else if (m_panelIndex > m_activeIndex)
        --m_panelIndex;
    m_activeIndex = -1;
    update();
}

void GXGradientControl::swap()
{
    setWithActionGradient(GradientAdditions::inverseGradient(m_gradient));
}

bool GXGradientControl::isColorPanelDelegate() const
{
    return GXColorPanel::delegate() == this;
}

void GXGradientControl::showColorPanel()
{
    if (m_activeIndex < 0 || m_activeIndex >= m_gradient.numberOfColorStops())
        return;
    // The panel shows the stop's colour without taking it as a pick: no one
    // hears the panel while its colour is set. A well that held it lets go
    // (it no longer shows itself active).
    if (auto* well = qobject_cast<GXColorWell*>(GXColorPanel::client()))
        well->deactivate();
    GXColorPanel::setClient(nullptr, QColor());
    GXColorPanel::setDelegate(nullptr);
    QColorDialog* panel = GXColorPanel::sharedColorPanel();
    panel->setCurrentColor(m_gradient.colorAt(m_activeIndex).toRgb());
    GXColorPanel::setDelegate(this);
    m_panelIndex = m_activeIndex;
    panel->show();
    panel->raise();
}

void GXGradientControl::colorChangedByPanel(const QColor& color)
{
    if (!isColorPanelDelegate())
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("GXColorWellDidActivated"), window());
    // The editor can still be the delegate when it has no stop for the panel, for instance after
    // setGradient() brought another gradient. The pick is then dropped.
    if (m_panelIndex < 0 || m_panelIndex >= m_gradient.numberOfColorStops())
        return;
    setWithActionGradient(GradientAdditions::gradientWithChangeColor(m_gradient, color.toRgb(), m_panelIndex));
}

// Limits the location so that the stop stays between its neighbours. The order of the stops is
// then unchanged, and the indexes held here still name the same stops.
void GXGradientControl::moveActiveStopTo(double pos)
{
    const int a = m_activeIndex;
    const int count = m_gradient.numberOfColorStops();
    if (a < 0 || a >= count || count < 2)
        return;
    double location;
    if (a == 0)
        location = std::max(std::min(pos, m_gradient.locationAt(1) - minimumGap), 0.0);
    else if (a == count - 1)
        location = std::max(std::min(pos, 1.0), m_gradient.locationAt(a - 1) + minimumGap);
    else
        location = std::max(std::min(pos, m_gradient.locationAt(a + 1) - minimumGap),
                            m_gradient.locationAt(a - 1) + minimumGap);
    setWithActionGradient(GradientAdditions::gradientWithMoveIndexes(m_gradient, a, {location}));
}

void GXGradientControl::beginClick()
{
    setFocus(Qt::MouseFocusReason);
    // Open colour wells let go of the colour panel.
    NotificationCenter::defaultCenter().post(GXColorWell::deactivateAllColorWellsNotification, this);
    update();
}

void GXGradientControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    beginClick();
    // Both flags are cleared before the margin test, so a press in a margin cannot carry on an
    // earlier drag.
    m_tracking = false;
    m_wasMouseDragged = false;
    const QPointF p = event->position();
    // The side margins neither select nor deselect.
    if (p.x() < 18 || p.x() > width() - 18)
        return;
    // A press on an empty place finds no stop, which deselects the active one and starts no drag.
    setActiveIndex(nearestStopIndexForPos(locationForY(p.y())));
    m_tracking = m_activeIndex >= 0;
}

void GXGradientControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    beginClick();
    // Qt sends another release after the double click; with tracking off, that release does not
    // open the panel a second time.
    m_tracking = false;
    const double pos = locationForY(event->position().y());
    // When a stop is within reach, the first press of the pair has already selected it, so a new
    // one is needed just for an empty place.
    if (nearestStopIndexForPos(pos) < 0) {
        addStopAtLocation(pos);
        setActiveIndex(GradientAdditions::indexAtLocation(m_gradient, pos));
    }
    showColorPanel();
}

void GXGradientControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking || !(event->buttons() & Qt::LeftButton))
        return;
    // One move with the button held makes this a drag, even if the stop stays where it was, and
    // the release then leaves the panel closed.
    m_wasMouseDragged = true;
    moveActiveStopTo(locationForY(event->position().y()));
}

void GXGradientControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    // A plain click on a stop opens the colour panel for it.
    if (!m_wasMouseDragged)
        showColorPanel();
    m_wasMouseDragged = false;
}

void GXGradientControl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_activeIndex >= 0 && m_activeIndex < m_gradient.numberOfColorStops())
            moveActiveStopTo(m_gradient.locationAt(m_activeIndex) + (event->key() == Qt::Key_Up ? keyStep : -keyStep));
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        remove();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        showColorPanel();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The editor's own keys are accepted even when no stop is active, so they do not travel on to
    // the parent widget.
    event->accept();
}

// Once the editor is no longer the delegate, colorChangedByPanel() ignores picks. m_panelIndex may
// keep its value, because showColorPanel() sets the delegate and the index together.
void GXGradientControl::focusOutEvent(QFocusEvent* event)
{
    // Losing the focus ends the hand-over; the panel's own window taking the
    // activation does not.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason
        && isColorPanelDelegate())
        GXColorPanel::setDelegate(nullptr);
    QWidget::focusOutEvent(event);
}

void GXGradientControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QRectF strip = gradientRect();
    const double centreX = strip.x() + strip.width() / 2;
    // The clip is meant for the gradient alone. Left in place, it would cut off the markers of the
    // end stops, which reach past the strip.
    painter.save();
    painter.setClipRect(strip);
    // Drawn from bottom to top so that location 0 is at the bottom. The two options fill the strip
    // beyond the end stops when those do not sit at 0 and 1.
    m_gradient.drawFromPoint(painter, QPointF(centreX, strip.bottom()), QPointF(centreX, strip.top()),
                             Gradient::DrawingOptions(Gradient::DrawsBeforeStartingLocation
                                                      | Gradient::DrawsAfterEndingLocation));
    painter.restore();
    painter.setPen(QPen(ColorAdditions::sharpAlternateTextColor(), ControlSkin::onePixel(ratio)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ControlSkin::centerScanRect(strip, ratio));
    // The wide white line under the thin black one leaves a light edge, so the centre line shows
    // on dark and light colours alike.
    painter.setPen(QPen(Qt::white, 2.0));
    painter.drawLine(QPointF(centreX, strip.top()), QPointF(centreX, strip.bottom()));
    painter.setPen(QPen(Qt::black, 1.0));
    painter.drawLine(QPointF(centreX, strip.top()), QPointF(centreX, strip.bottom()));

    const auto drawDot = [&](int index) {
        // Gradients read a location that is no number as 0: every stop has one.
        const double location = m_gradient.locationAt(index);
        const QPointF centre(float(centreX), float(yForLocation(location)));
        const QImage marker = ControlSkin::picture(
            index == m_activeIndex ? QStringLiteral("color_point_s") : QStringLiteral("color_point"), ratio);
        QSizeF size = ControlSkin::pointSize(marker);
        if (marker.isNull()) {
            // Without the bundle's markers: a ring, thicker when active.
            size = QSizeF(16, 16);
            QRectF ring(centre - QPointF(8, 8), size);
            painter.setPen(QPen(index == m_activeIndex ? ColorAdditions::accentColor() : QColor(Qt::white),
                                index == m_activeIndex ? 2.5 : 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
        } else {
            painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), marker);
        }
        // The stop's colour goes on top of the marker, 3 points in from its edge: the 16-point
        // ring gets a disc of 10 points.
        const QRectF frame(centre - QPointF(size.width() / 2, size.height() / 2), size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_gradient.colorAt(index));
        painter.drawEllipse(frame.adjusted(3, 3, -3, -3));
    };
    // The active stop is drawn last, so a close neighbour cannot cover it.
    for (int i = 0; i < m_gradient.numberOfColorStops(); ++i) {
        if (i != m_activeIndex)
            drawDot(i);
    }
    // setActiveIndex() takes any number, so the index is checked before a stop is read with it.
    if (m_activeIndex >= 0 && m_activeIndex < m_gradient.numberOfColorStops())
        drawDot(m_activeIndex);
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, strip);
}
