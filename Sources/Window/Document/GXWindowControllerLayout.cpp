// The panels of the document window: which areas show, wide view, the
// floating inspector and the two ways one view replaces another.

#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Animation/GXRecorderStrip.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>

namespace {

// A cut-short cross-fade finishes in this time.
constexpr int kInterruptedFadeMilliseconds = 10;

// Fades a view through a graphics effect instead of the view's own painting. Null is accepted
// because fade() holds guarded pointers, which turn null when a view is destroyed in mid-fade.
void setAlpha(QWidget* view, double alpha)
{
    if (!view)
        return;
    if (alpha >= 1.0) {
        // Passing null makes Qt delete the installed effect, so a fully opaque view paints
        // directly again.
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

} // namespace

// Walks the children from the end, since Qt keeps the topmost sibling last. isHidden() rather than
// isVisible() lets a pane count while its container is itself hidden. With children A, B (hidden)
// and C (a window), the result is A.
QWidget* GXWindowController::lastSubview(QWidget* container)
{
    if (!container)
        return nullptr;
    const QObjectList& children = container->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* widget = qobject_cast<QWidget*>(*it);
        if (widget && !widget->isWindow() && !widget->isHidden())
            return widget;
    }
    return nullptr;
}

// Takes a view out of its container without destroying it: m_parking becomes the parent, so the
// view can be attached again later.
void GXWindowController::detach(QWidget* view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(m_parking);
}

// Any parent other than m_parking counts, so true does not say which container holds the view.
// animateViews compares the parent as well for that reason.
bool GXWindowController::isInContainer(const QWidget* view) const
{
    return view && view->parentWidget() && view->parentWidget() != m_parking;
}

// Both pointers must be non-null. show() has to come last, because setParent() hides a widget when
// it moves to a new parent.
void GXWindowController::attach(QWidget* container, QWidget* view)
{
    view->setParent(container);
    view->setGeometry(container->rect());
    view->show();
}

// ---- Layout -----------------------------------------------------------------------

void GXWindowController::layoutViewContainersWithAnimation(bool animate)
{
    // The visibility flags must be set before this runs, as they alone decide the geometry. Each
    // rectangle is relative to its own parent: c to the main view, r to the split view placed at
    // c.
    const QRect area = m_mainView->rect();
    m_toolbarView->setGeometry(0, 0, area.width(), toolbarHeight);
    const int height = std::max(0, area.height() - toolbarHeight);

    QRect c(0, toolbarHeight, area.width(), height);
    if (m_isRightPanelVisible) {
        c.setWidth(std::max(0, area.width() - rightPanelWidth));
        m_rightPanelView->setGeometry(c.width(), toolbarHeight, rightPanelWidth, height);
        m_rightPanelView->show();
        // Every view the panel holds fills it: the one shown, and one a
        // cross-fade is bringing in or taking out.
        for (QObject* child : m_rightPanelView->children())
            if (auto* view = qobject_cast<QWidget*>(child); view && !view->isWindow())
                view->setGeometry(m_rightPanelView->rect());
    } else {
        m_rightPanelView->hide();
    }
    m_containerSplitView->setGeometry(c);

    // r starts at 0 rather than toolbarHeight because the split view already sits below the
    // toolbar.
    QRect r(0, 0, c.width(), height);
    if (m_isLeftPanelVisible) {
        m_leftPanelView->setGeometry(0, 0, leftPanelWidth, height);
        m_leftPanel2DView->setParent(m_leftPanelView);
        m_leftPanel2DView->setGeometry(m_leftPanelView->rect());
        m_leftPanel2DView->show();
        m_leftPanelView->show();
        // setLeft() keeps the right edge, so it also changes the width; the next line clamps that.
        // With c 800 wide and a left panel of 200 both give 600, but with c only 100 wide
        // setLeft() alone would leave -100.
        r.setLeft(leftPanelWidth);
        r.setWidth(std::max(0, c.width() - leftPanelWidth));
    } else {
        m_leftPanel2DView->hide();
        m_leftPanelView->hide();
    }
    m_rightSplitView->setGeometry(r);
    // Resizing the scroll view can resize its viewport, which brings control back through
    // eventFilter and its own zoom handling before this method goes on.
    editScrollView()->setGeometry(m_rightSplitView->rect());
    // The recorder strip keeps to the canvas area's lower right.
    if (m_recorderStrip && m_recorderStrip->isRecorderPanelVisible())
        layoutRecorderContentView();

    // Without animation the canvas fits the new area; an animated change
    // re-applies the zoom the slider shows.
    if (!editView()->document())
        return;
    if (animate)
        zoomToValue(zoomValue());
    else
        zoomToFit(nullptr);
    editView()->update();
}

// Reacts to resize and close events but consumes none: after each branch the event still goes to
// the base class.
bool GXWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainView && event->type() == QEvent::Resize) {
        // Resizing the window keeps the zoom factor, also one that Zoom In or
        // Out took past the slider's ends.
        const double zoom = 1.0 / editView()->currentScale();
        // The layout re-applies the slider's value, so the real zoom is read before it and
        // restored after it if it changed. Zoom is the inverse of the scale: a scale of 0.5 is a
        // zoom of 2.
        layoutViewContainersWithAnimation(true);
        if (editView()->document() && 1.0 / editView()->currentScale() != zoom)
            zoomToLimitedValue(zoom);
    } else if (watched == editScrollView()->viewport() && event->type() == QEvent::Resize) {
        // A new document opens fitted to the canvas area; later the area's
        // changes keep the zoom factor.
        if (editView()->document()) {
            // An empty viewport gives nothing to fit to, so the flag stays set until a resize
            // brings a real size.
            if (m_fitOnFirstLayout && !editScrollView()->viewport()->size().isEmpty()) {
                m_fitOnFirstLayout = false;
                zoomToFit(nullptr);
            } else {
                zoomToValue(1.0 / editView()->currentScale());
            }
        }
    } else if (watched == m_inspectorHUDPanel && event->type() == QEvent::Resize) {
        // The container is sized before the pane below, which takes its rectangle from it.
        m_inspectorHUDContainerView->setGeometry(0, floatingTitleHeight, m_inspectorHUDPanel->width(),
                                                 std::max(0, m_inspectorHUDPanel->height() - floatingTitleHeight));
        if (QWidget* shown = lastSubview(m_inspectorHUDContainerView))
            shown->setGeometry(m_inspectorHUDContainerView->rect());
    } else if (watched == m_inspectorHUDPanel && event->type() == QEvent::Close) {
        // Closing the panel leaves the accordion with no open section.
        m_accordion->setVisibleViewIndex(quint64(-1), false);
    }
    return GXGeneralWindowController::eventFilter(watched, event);
}

// ---- Panels -----------------------------------------------------------------------

void GXWindowController::setContentPanelVisible(bool visible)
{
    m_isLeftPanelVisible = visible;
    layoutViewContainersWithAnimation(true);
}

// The tag serves both as tab index and as button id. The panel opens even for a tag out of range,
// such as 3 with three tabs; only the tab selection is skipped.
void GXWindowController::switchContentPanel(int tag)
{
    setContentPanelVisible(true);
    if (tag < 0 || tag >= m_contentTabView->count())
        return;
    m_contentSourceController->selectTabViewItemAtIndex(tag);
    if (QAbstractButton* cell = m_contentSwitchMatrix->button(tag))
        cell->setChecked(true);
}

// Docking closes a visible floating panel, so the inspector does not show in both places.
// m_inspectorFloatPanelMode is left alone; callers that change the mode set it themselves.
void GXWindowController::setInspectorPanelVisible(bool visible, bool animate)
{
    m_isRightPanelVisible = visible;
    if (visible && m_inspectorHUDPanel->isVisible()) {
        setInspectorHUDPanelVisible(false);
        updateControls();
    }
    layoutViewContainersWithAnimation(animate);
}

void GXWindowController::toggleInspectorPanel()
{
    if (m_inspectorFloatPanelMode)
        setInspectorHUDPanelVisible(!m_inspectorHUDPanel->isVisible());
    else
        setInspectorPanelVisible(!m_isRightPanelVisible);
}

// The mode decides which state is asked: the floating panel's real visibility, or the flag the
// layout uses for the docked one.
bool GXWindowController::isInspectorVisible() const
{
    return m_inspectorFloatPanelMode ? m_inspectorHUDPanel->isVisible() : m_isRightPanelVisible;
}

void GXWindowController::setInspectorVisible(bool visible)
{
    if (m_inspectorFloatPanelMode)
        setInspectorHUDPanelVisible(visible);
    else
        setInspectorPanelVisible(visible);
}

void GXWindowController::setWideViewMode(bool wide, bool animate, bool resetView)
{
    if (resetView) {
        // The zoom factor survives the change of the canvas area.
        const double zoom = 1.0 / editView()->currentScale();
        // The slider value is set too, because an animated layout below reads it back through
        // zoomValue().
        setZoomValue(zoom);
        zoomToValue(zoom);
    }
    // Both flags are written directly, so one layout pass covers the two panels instead of one
    // pass for each setter.
    m_isLeftPanelVisible = !wide;
    m_isRightPanelVisible = !wide;
    layoutViewContainersWithAnimation(animate);
    m_isWideViewMode = wide;
    if (!wide && !GXEnvironment::isVersioningMode()) {
        // Leaving wide view docks the inspector again.
        setInspectorHUDPanelVisible(false);
        m_inspectorFloatPanelMode = false;
        updateControls();
    }
}

// ---- Floating inspector -----------------------------------------------------------

void GXWindowController::toggleInspectorHUDPanel()
{
    // The mode flips first and the other calls follow from it: floating hides the docked panel and
    // then opens the floating one, docking does the reverse. The result is stored in the user
    // defaults.
    m_inspectorFloatPanelMode = !m_inspectorFloatPanelMode;
    setInspectorPanelVisible(!m_inspectorFloatPanelMode, false);
    setInspectorHUDPanelVisible(m_inspectorFloatPanelMode);
    if (!m_inspectorFloatPanelMode)
        updateControls();
    GXWorkspace::userDefaults().setBool(m_inspectorFloatPanelMode, GXInspectorHUDPanelVisible);
}

void GXWindowController::setInspectorHUDPanelVisible(bool visible)
{
    m_inspectorHUDPanelVisible = visible;
    if (!visible) {
        closeInspectorHUDPanel();
        return;
    }
    if (m_inspectorHUDPanel->isVisible())
        return;
    // The panel is shown before its pane is chosen, because Qt holds back resize events for hidden
    // widgets. Once visible, the resize made for the pane reaches eventFilter at once and updates
    // the container.
    m_inspectorHUDPanel->show();
    m_inspectorHUDPanel->raise();
    // Only the first selected layer picks the section. With no selection the identifier is empty,
    // which leads to the empty-selection view.
    GX3Layer* first = editView()->selectedLayer();
    const QString kind = first && first->is3D() ? QStringLiteral("3D") : QStringLiteral("2D");
    setInspectorHUDPanelDisplayViewWithIdentifier(first ? m_sections->instantLayerInspectorViewIdentifier(kind)
                                                        : QString());
}

// Falls back to the empty-selection view and a general title when the identifier is empty, unknown
// or has no view. Otherwise the panel is first sized to the pane, then the pane is swapped in.
void GXWindowController::setInspectorHUDPanelDisplayViewWithIdentifier(const QString& identifier)
{
    QWidget* content = m_emptySelectionView;
    QString title = tr("Inspector");
    const std::optional<GXComboViewItem> item =
        identifier.isEmpty() ? std::nullopt : m_sections->inspectorComboViewItemWithIdentifier(identifier);
    if (item && item->view()) {
        // The section's own pane: while the panel shows it, the accordion
        // does not.
        content = item->view();
        const QRect bounds = m_inspectorHUDContainerView->rect();
        // What lasts from this step is the height, which sizes the panel below. toggleViews later
        // stretches the pane over the whole container, replacing the position set here.
        if (content->property("heightSizable").toBool())
            content->setGeometry(bounds.x(), bounds.y(), bounds.width(), floatingSectionHeight);
        else
            content->setGeometry(0, bounds.height() - content->height(), content->width(), content->height());
        // The panel grows or shrinks downwards: its top edge stays.
        const QRect frame = m_inspectorHUDPanel->geometry();
        // The title strip is added to the pane's height. With a pane of 300 and a strip of 20 the
        // panel becomes 320, and eventFilter then gives the container 300 again.
        m_inspectorHUDPanel->setGeometry(frame.x(), frame.y(), frame.width(), content->height() + floatingTitleHeight);
        title = item->title();
    }
    m_inspectorHUDPanel->setWindowTitle(title);
    // Must be read before the swap, since afterwards the topmost view is the new content.
    QWidget* old = lastSubview(m_inspectorHUDContainerView);
    toggleViews(m_inspectorHUDContainerView, nullptr, content, true);
    // A pane the panel showed goes back to the window, which keeps it.
    if (old && old != content && old != m_emptySelectionView && old != m_rightPanel2DView)
        parkPane(old);
}

void GXWindowController::parkPane(QWidget* pane)
{
    pane->hide();
    pane->setParent(m_parking);
}

void GXWindowController::closeInspectorHUDPanel()
{
    m_inspectorHUDPanelVisible = false;
    if (!m_inspectorHUDPanel->isVisible())
        return;
    // The pane is moved to m_parking before the panel closes, so it is already free when the close
    // event makes eventFilter clear the accordion's open section.
    if (QWidget* shown = lastSubview(m_inspectorHUDContainerView)) {
        detach(shown);
        if (shown != m_emptySelectionView)
            parkPane(shown);
    }
    m_inspectorHUDPanel->close();
}

// ---- View switching ---------------------------------------------------------------

void GXWindowController::toggleViews(QWidget* container, QWidget* source, QWidget* destination, bool resizeSubviews)
{
    if (!source)
        source = lastSubview(container);
    if (source && source != destination && isInContainer(source))
        detach(source);
    destination->setParent(container);
    if (resizeSubviews)
        destination->setGeometry(container->rect());
    // An earlier fade may have left the view partly transparent, so full opacity is restored
    // before it shows.
    setAlpha(destination, 1.0);
    destination->show();
}

void GXWindowController::animateViews(QWidget* container, QWidget* source, QWidget* destination)
{
    if (!source)
        source = lastSubview(container);
    // With nothing to fade between, the request is dropped, but not during a running fade: then
    // even a repeated destination has to end that fade.
    if ((source == destination || !source || !destination) && !m_isAnimating)
        return;
    // Say A is fading to B. A request for C detaches both and brings in C; a repeated request for
    // B detaches A and keeps B.
    if (m_isAnimating) {
        // A new fade cuts the running one short: the last request wins.
        m_isAnimating = false;
        // The view the running fade was taking away goes too, also when the
        // new request repeats that fade's destination.
        for (QWidget* leaving : {source, m_fadingSource.data()})
            if (leaving && leaving != destination && isInContainer(leaving))
                detach(leaving);
        m_fadingSource = nullptr;
        if (destination && !isInContainer(destination))
            attach(container, destination);
        if (destination)
            destination->show();
        // This short fade raises the generation, which silences the callbacks of the old one. As
        // it passes false for finishes, no GXAnimationDidFinish is posted for either.
        fade(nullptr, destination, kInterruptedFadeMilliseconds, false);
        return;
    }
    m_isAnimating = true;
    // Made transparent before it is shown, otherwise the view could flash at full strength.
    setAlpha(destination, 0.0);
    if (!isInContainer(destination) || destination->parentWidget() != container)
        attach(container, destination);
    destination->show();
    // Raising puts the destination last among the children, so lastSubview already returns it
    // while the source is still visible below.
    destination->raise();
    m_fadingSource = source;
    fade(source, destination, int(GXEnvironment::defaultAnimationDuration() * 1000.0), true);
}

void GXWindowController::fade(QWidget* source, QWidget* destination, int milliseconds, bool finishes)
{
    // Each fade takes a new number and its callbacks compare it with the latest. If fade 1 is
    // followed by fade 2, the callbacks of 1 return without touching any view.
    const quint64 generation = ++m_fadeGeneration;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> from = source;
    QPointer<QWidget> to = destination;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, to, generation](const QVariant& value) {
        // A fade cut short leaves its views to the one that cut it.
        if (generation != m_fadeGeneration)
            return;
        const double t = value.toDouble();
        // The two opacities add up to 1: at t = 0.25 the source has 0.75 and the destination 0.25.
        setAlpha(from, 1.0 - t);
        setAlpha(to, t);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, from, to, generation, finishes] {
        // Only the last fade may finish: one cut short has handed over.
        if (generation != m_fadeGeneration)
            return;
        setAlpha(to, 1.0);
        if (!finishes || !m_isAnimating)
            return;
        // The state is cleared before the notification goes out, so an observer can start a new
        // fade without it being taken for an interruption.
        m_isAnimating = false;
        m_fadingSource = nullptr;
        if (from) {
            // The source ended at opacity 0; it is made whole before parking so that it is not
            // invisible when next used.
            setAlpha(from, 1.0);
            detach(from);
        }
        NotificationCenter::defaultCenter().post(GXAnimationDidFinish, this);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Fading a panel -----------------------------------------------------------------

QVariantList GXWindowController::toolbarRangeSegments()
{
    // The middle entry is a single point: it has isDot and no toValue, so a reader must check for
    // that before expecting a range.
    return {
        QVariantMap{{QStringLiteral("fromValue"), 0.0}, {QStringLiteral("toValue"), 0.25}},
        QVariantMap{{QStringLiteral("fromValue"), 0.4}, {QStringLiteral("isDot"), true}},
        QVariantMap{{QStringLiteral("fromValue"), 0.75}, {QStringLiteral("toValue"), 1.0}},
    };
}

void GXWindowController::popOverPanelWillShow(QWidget*)
{
    // Stays set until fadeOutAndCloseWindow has finished hiding a panel.
    m_isPopOverActive = true;
}

// Lowers the opacity by 0.15 every 10 ms and then hides the window without destroying it. From
// 1.0, six ticks lead down to about 0.1 and the seventh falls below zero and hides it, after
// roughly 70 ms.
void GXWindowController::fadeOutAndCloseWindow(QWidget* window)
{
    if (!window)
        return;
    QPointer<QWidget> fading(window);
    auto* timer = new QTimer(this);
    timer->setInterval(10);
    // Counted here in single precision: the window keeps its opacity in
    // steps of 1/255, which would not add up to the same ticks.
    auto alpha = std::make_shared<float>(float(window->windowOpacity()));
    // The shared pointer carries the running opacity from tick to tick, and the guarded pointer
    // notices a window destroyed meanwhile. The timer is released with deleteLater() because this
    // code runs inside its own signal.
    connect(timer, &QTimer::timeout, this, [this, fading, timer, alpha] {
        if (!fading) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        *alpha -= 0.15f;
        if (*alpha > 0.0f) {
            fading->setWindowOpacity(*alpha);
            return;
        }
        timer->stop();
        timer->deleteLater();
        fading->hide();
        // Shown again, the panel is whole.
        fading->setWindowOpacity(1.0);
        m_isPopOverActive = false;
    });
    timer->start();
}
