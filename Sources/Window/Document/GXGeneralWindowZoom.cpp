// The zoom of the canvas: Zoom In and Out, Zoom to Fit, Actual Size, the
// toolbar's slider, the trackpad's pinch and Ctrl with the mouse wheel, and
// the swipe that steps the selection.

#include "Sources/Window/Document/GXGeneralWindowController.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Document/GX3Document.h"

#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr qint32 kGestureIdle = 0;
constexpr qint32 kGestureMagnifying = 2;
// Values this close to actual size are actual size.
constexpr double kSnapLow = 0.95;
constexpr double kSnapHigh = 1.05;
// The visible centre is put back when it drifted further, in document units.
constexpr double kCentreTolerance = 0.001;
// Share of a pinch's magnification that moves the slider per event.
constexpr double kMagnificationScale = 500.0;
constexpr double kMagnificationDivisor = 1000.0;

} // namespace

void GXGeneralWindowController::setUpZoom()
{
    m_zoomSlider->setMinValue(sliderPositionForZoom(minimumZoomValue));
    m_zoomSlider->setMaxValue(sliderPositionForZoom(maximumZoomValue));
    setZoomValue(1.0 / m_editView->currentScale());
    // The slider's track holds positions: the user's moves arrive as factors.
    connect(m_zoomSlider, &GXSlider::action, this, [this] { zoom(m_zoomSlider); });
    // While the knob is dragged the canvas knows it zooms fast.
    connect(m_zoomSlider, &GXSlider::gestureStarted, m_editView, [this] { m_editView->startTrackingSlider(m_zoomSlider); });
    connect(m_zoomSlider, &GXSlider::gestureEnded, m_editView, [this] { m_editView->stopTrackingSlider(m_zoomSlider); });
    m_editView->installEventFilter(this);
    m_editScrollView->viewport()->installEventFilter(this);
}

bool GXGeneralWindowController::validateZoomCommand(const QByteArray& action, GXCommandState& state) const
{
    if (action == "zoomIn:" || action == "zoomOut:" || action == "zoomToFit:" || action == "actualSize:"
        || action == "zoom:") {
        state.enabled = m_document != nullptr;
        return true;
    }
    return false;
}

bool GXGeneralWindowController::performZoomCommand(const QByteArray& action, QObject* sender)
{
    if (action == "zoomIn:")
        zoomIn(sender);
    else if (action == "zoomOut:")
        zoomOut(sender);
    else if (action == "zoomToFit:")
        zoomToFit(sender);
    else if (action == "actualSize:")
        actualSize(sender);
    else if (action == "zoom:")
        zoom(sender);
    else
        return false;
    return true;
}

// ---- Commands ---------------------------------------------------------------------

void GXGeneralWindowController::zoomIn(QObject* sender)
{
    Q_UNUSED(sender);
    const double scale = m_editView->currentScale() * zoomOutFactor;
    const QSizeF size = m_editView->documentSize();
    if (std::max(size.width(), size.height()) / scale > maximumZoomedSide)
        return;
    // Zooming in may pass the slider's largest factor, up to the length limit.
    setZoomValue(1.0 / scale);
    zoomToLimitedValue(1.0 / scale);
    m_editView->update();
}

void GXGeneralWindowController::zoomOut(QObject* sender)
{
    Q_UNUSED(sender);
    const double scale = m_editView->currentScale() * zoomInFactor;
    const QSizeF size = m_editView->documentSize();
    if (std::max(size.width(), size.height()) / scale < minimumZoomedSide)
        return;
    setZoomValue(1.0 / scale);
    zoomToLimitedValue(1.0 / scale);
    m_editView->update();
}

void GXGeneralWindowController::zoom(QObject* sender)
{
    if (!sender)
        return;
    if (sender == m_zoomSlider) {
        zoomFromSender(zoomValue(), true);
        return;
    }
    double value = 0.0;
    if (const auto* slider = qobject_cast<const GXSlider*>(sender)) {
        value = slider->doubleValue();
    } else {
        const QVariant property = sender->property("value");
        bool ok = false;
        value = property.toDouble(&ok);
        if (!property.isValid() || !ok)
            return;
    }
    zoomFromSender(value, false);
}

void GXGeneralWindowController::zoom(double factor)
{
    zoomFromSender(factor, false);
}

void GXGeneralWindowController::zoomFromSender(double value, bool fromSlider)
{
    if (!std::isfinite(value))
        return;
    value = std::max(minimumZoomValue, value);
    if (value > kSnapLow && value < kSnapHigh) {
        setZoomValue(1.0);
        value = 1.0;
    }
    // The slider always holds the compressed position of the factor.
    if (!fromSlider)
        setZoomValue(value);
    zoomToValue(value);
}

double GXGeneralWindowController::zoomToFitValue() const
{
    // The scroll view's content area; its scrollers lie over the content.
    const QSizeF content = m_editScrollView->contentsRect().size();
    const QSizeF size = m_editView->documentSize();
    const double across = content.width() / (size.width() * zoomToFitMargin);
    const double down = content.height() / (size.height() * zoomToFitMargin);
    if (std::isnan(across))
        return down;
    return std::min(across, down);
}

void GXGeneralWindowController::zoomToFit(QObject* sender)
{
    Q_UNUSED(sender);
    const double value = zoomToFitValue();
    // Outside the accepted range the slider moves but the zoom stays.
    setZoomValue(value);
    zoomToValue(value);
    m_editView->update();
}

void GXGeneralWindowController::actualSize(QObject* sender)
{
    Q_UNUSED(sender);
    setZoomValue(1.0);
    zoom(m_zoomSlider);
}

// ---- Applying -------------------------------------------------------------------

void GXGeneralWindowController::zoomToValue(double factor)
{
    if (!(factor >= minimumZoomValue && factor <= maximumZoomValue))
        return;
    zoomToLimitedValue(factor);
}

void GXGeneralWindowController::zoomToLimitedValue(double factor)
{
    const QRectF visible = m_editView->visibleDocumentRect();
    const double oldScale = m_editView->currentScale();
    m_editView->setCurrentScale(factor);
    const double newScale = m_editView->currentScale();
    const QSizeF size = visible.size() * (newScale / oldScale);
    const QPointF origin = visible.center() - QPointF(size.width() / 2.0, size.height() / 2.0);
    if (std::abs(origin.x() - visible.x()) > kCentreTolerance || std::abs(origin.y() - visible.y()) > kCentreTolerance) {
        // The new canvas is laid out: scroll the old centre back into the
        // middle of the viewport (the scroll area clamps at its ends).
        const QPointF centre = m_editView->documentToWidget().map(visible.center());
        const QSize viewport = m_editScrollView->viewport()->size();
        m_editScrollView->horizontalScrollBar()->setValue(int(std::lround(centre.x() - viewport.width() / 2.0)));
        m_editScrollView->verticalScrollBar()->setValue(int(std::lround(centre.y() - viewport.height() / 2.0)));
    }
    m_editView->update();
    m_editScrollView->viewport()->update();
}

void GXGeneralWindowController::setZoomValue(double factor)
{
    m_zoomSlider->setDoubleValue(sliderPositionForZoom(factor));
}

double GXGeneralWindowController::zoomValue() const
{
    return zoomForSliderPosition(m_zoomSlider->doubleValue());
}

// ---- Gestures ---------------------------------------------------------------------

void GXGeneralWindowController::magnifyWithEvent(const QNativeGestureEvent* event)
{
    if (m_gestureState != kGestureIdle && m_gestureState != kGestureMagnifying)
        return;
    m_gestureState = kGestureMagnifying;
    const double magnification = event->value() * kMagnificationScale;
    const double position = m_zoomSlider->doubleValue() + magnification / kMagnificationDivisor;
    m_zoomSlider->setDoubleValue(position);
    // The slider moved as a position; the zoom takes the factor it stands for.
    zoom(zoomForSliderPosition(m_zoomSlider->doubleValue()));
}

void GXGeneralWindowController::beginGestureWithEvent(const QNativeGestureEvent* event)
{
    Q_UNUSED(event);
    m_gestureState = kGestureIdle;
}

void GXGeneralWindowController::endGestureWithEvent(const QNativeGestureEvent* event)
{
    Q_UNUSED(event);
    m_gestureState = kGestureIdle;
    m_editView->dragInfo().clear();
    m_editView->update();
}

void GXGeneralWindowController::swipeWithEvent(const QNativeGestureEvent* event)
{
    // The platform gives a swipe's direction as an angle: 0 for a swipe whose
    // horizontal delta is negative, 180 for a positive one, 90 and 270 for
    // vertical swipes.
    const double deltaX = -std::cos(event->value() * std::numbers::pi / 180.0);
    if (deltaX < -0.5)
        selectNextLayer(this);
    else
        selectPreviousLayer(this);
}

bool GXGeneralWindowController::zoomWithWheel(const QWheelEvent* event, QWidget* receiver)
{
    if (!m_document || !receiver)
        return false;
    // One notch of a mouse wheel is 120 eighths of a degree; finer wheels
    // and touchpads send parts of one.
    const QPoint delta = event->angleDelta();
    const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    if (notches == 0.0 || !std::isfinite(notches))
        return false;
    const double from = 1.0 / m_editView->currentScale();
    const double to = std::clamp(from * std::pow(zoomInFactor, notches), minimumZoomValue, maximumZoomValue);
    if (!std::isfinite(to) || std::abs(to - from) < 1e-9)
        return true;
    QWidget* viewport = m_editScrollView->viewport();
    const QPointF pointer = viewport->mapFromGlobal(receiver->mapToGlobal(event->position()));
    const QPointF underPointer =
        m_editView->documentToWidget().inverted().map(m_editView->mapFromGlobal(viewport->mapToGlobal(pointer)));
    setZoomValue(to);
    m_editView->setCurrentScale(to);
    // The canvas is laid out anew: scroll the point back under the pointer.
    const QPointF now =
        viewport->mapFromGlobal(m_editView->mapToGlobal(m_editView->documentToWidget().map(underPointer)));
    const QPointF shift = now - pointer;
    m_editScrollView->horizontalScrollBar()->setValue(
        m_editScrollView->horizontalScrollBar()->value() + int(std::lround(shift.x())));
    m_editScrollView->verticalScrollBar()->setValue(m_editScrollView->verticalScrollBar()->value()
                                                    + int(std::lround(shift.y())));
    m_editView->update();
    viewport->update();
    return true;
}

bool GXGeneralWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == m_editView || watched == m_editScrollView->viewport())) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Ctrl with the wheel zooms; the plain wheel scrolls.
        if (wheel->modifiers() & Qt::ControlModifier) {
            zoomWithWheel(wheel, static_cast<QWidget*>(watched));
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture
        && (watched == m_editView || watched == m_editScrollView->viewport())) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            beginGestureWithEvent(gesture);
            break;
        case Qt::EndNativeGesture:
            endGestureWithEvent(gesture);
            break;
        case Qt::ZoomNativeGesture:
            magnifyWithEvent(gesture);
            break;
        case Qt::SwipeNativeGesture:
            swipeWithEvent(gesture);
            break;
        default:
            return QMainWindow::eventFilter(watched, event);
        }
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
