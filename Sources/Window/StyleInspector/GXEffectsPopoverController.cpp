/*
 * Runs the one shared pop-over that shows an effect pane beside the control that was clicked, and
 * closes it on a second click on that control. A request makes a pane, swaps it for the earlier
 * one, sizes the window to it and places it on the screen. While the stroke pane is shown, the
 * stroke lists of the document's layers are observed and changes are carried into its table.
 * Closing first ends any edit in progress, and a field with unacceptable text keeps the pop-over
 * open.
 */
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScreen>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEffectsPopover, "glyphex.window.popover")

// ---- Pane -------------------------------------------------------------------------------

GXInspectorViewController::GXInspectorViewController(QWidget* contentView, QObject* parent)
    : QObject(parent),
      m_view(contentView)
{
}

// Observers go first, so no notification can reach a pane whose view is already gone. Deleting the
// view takes the controls along; data() is null if the view has been deleted before.
GXInspectorViewController::~GXInspectorViewController()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    delete m_view.data();
}

// ---- Pop-over ---------------------------------------------------------------------------

GXEffectsInspectorController::GXEffectsInspectorController(QObject* parent)
    : QObject(parent)
{
}

// Observation stops before the pane and window are deleted, since its callbacks use both.
GXEffectsInspectorController::~GXEffectsInspectorController()
{
    stopStrokeObservation();
    delete m_content.data();
    delete m_popover.data();
}

// The application owns the object, and the guarded pointer turns null when it is deleted, so a
// later call makes a new one instead of returning a dangling pointer.
GXEffectsInspectorController* GXEffectsInspectorController::shared()
{
    static QPointer<GXEffectsInspectorController> shared;
    if (!shared)
        shared = new GXEffectsInspectorController(qApp);
    return shared;
}

QWidget* GXEffectsInspectorController::popover()
{
    if (!m_popover) {
        m_popover = new QWidget(nullptr, Qt::Popup);
        m_popover->setObjectName(QStringLiteral("effectsPopover"));
        // The window is used again for the next pane, so closing must only hide it.
        m_popover->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(0, 0, 0, 0);
        m_popover->installEventFilter(this);
    }
    return m_popover;
}

bool GXEffectsInspectorController::isShown() const
{
    return m_popover && m_popover->isVisible();
}

// False only for a click on the control whose pane is already showing. If the pop-over is visible
// for tag 3, a sender with tag 3 means close, while one with tag 4 swaps the pane.
bool GXEffectsInspectorController::shouldShowPopoverForSender(const QObject* sender) const
{
    return !(isShown() && m_visibleTag == GXCommandsRouter::tagOf(sender));
}

// Takes ownership of the controller on every path: it is either shown and kept as a child, or
// deleted. Callers must not use the pointer afterwards unless they know it was shown.
void GXEffectsInspectorController::togglePopoverWithViewController(GXInspectorViewController* controller,
                                                                    QWidget* sender, QObject* windowController)
{
    if (!shouldShowPopoverForSender(sender)) {
        delete controller;
        close();
        return;
    }
    if (!controller || !controller->view()) {
        delete controller;
        return;
    }
    // A null window controller leaves the one the pane was made with.
    if (windowController)
        controller->setWindowController(windowController);
    QWidget* window = popover();
    // The pop-over belongs to the window it shows a pane for, so that a drag
    // in the pane is one undo step of that window's document.
    if (auto* owner = qobject_cast<QWidget*>(controller->windowController()); owner && window->parentWidget() != owner) {
        // Changing the parent hides the window, so a visible pop-over is hidden here and shown
        // again by showNextTo().
        window->setParent(owner, Qt::Popup);
    }
    // The earlier pane goes with its view, and its observation with it.
    stopStrokeObservation();
    // The comparison spares a pane that is handed in again while it is the current one.
    if (m_content && m_content != controller)
        delete m_content.data();
    m_content = controller;
    controller->setParent(this);
    QWidget* view = controller->view();
    view->setParent(window);
    window->layout()->addWidget(view);
    view->show();
    // The pane's own background covers what lies below the pop-over.
    if (auto* container = qobject_cast<GXPopoverContentView*>(view))
        container->setOpaqueView(true);
    // Must follow the assignment of m_content, because setContentSize() also fixes the size of
    // that pane's view.
    setContentSize(view->size());
    m_visibleTag = GXCommandsRouter::tagOf(sender);
    // Reads the window controller from m_content, so it too has to wait until the new pane is in
    // place.
    if (controller->identifier() == strokeIdentifier)
        startStrokeObservation();
    showNextTo(sender);
}

void GXEffectsInspectorController::showPopoverWithIdentifier(const QString& identifier, QWidget* sender,
                                                             QObject* windowController)
{
    // A second click closes before anything is made.
    if (!shouldShowPopoverForSender(sender)) {
        close();
        return;
    }
    GXInspectorViewController* pane = GXInspectorViewController::paneWithIdentifier(identifier, windowController);
    if (!pane)
        return;
    togglePopoverWithViewController(pane, sender, windowController);
}

// Ends an edit inside the pop-over and tells whether it may close. With no focus inside, the
// answer is true at once.
bool GXEffectsInspectorController::endEditing()
{
    QWidget* focus = m_popover ? m_popover->focusWidget() : nullptr;
    if (!focus || !m_popover->isAncestorOf(focus))
        return true;
    // A field whose text its validator refuses keeps the focus, and the
    // pop-over stays; any other edit ends (and is written) as the focus leaves.
    if (auto* field = qobject_cast<QLineEdit*>(focus); field && !field->hasAcceptableInput())
        return false;
    focus->clearFocus();
    // True once the focus has left the pop-over, which includes no widget having it. If something
    // in the pop-over took it back, the edit counts as unfinished.
    return !m_popover->isAncestorOf(QApplication::focusWidget());
}

// Hides the pop-over but keeps the pane, which stays until the next one replaces it or its window
// closes. If an edit cannot end, nothing changes and the stroke observation goes on.
void GXEffectsInspectorController::close()
{
    if (!m_popover || !m_popover->isVisible()) {
        stopStrokeObservation();
        return;
    }
    if (!endEditing())
        return;
    stopStrokeObservation();
    m_popover->hide();
}

// ---- Stroke list ------------------------------------------------------------------------

void GXEffectsInspectorController::startStrokeObservation()
{
    // Makes the method repeatable: it runs again whenever the layers change, and without this each
    // layer would be observed twice.
    stopStrokeObservation();
    auto* window = m_content ? qobject_cast<GXWindowController*>(m_content->windowController()) : nullptr;
    GX3Document* document = window ? window->document() : nullptr;
    if (!document)
        return;
    m_observedDocument = document;
    for (const std::shared_ptr<GX3Layer>& layer : document->layers()) {
        const QString path = QStringLiteral("styleUnit2D.strokeUnit.strokeList");
        auto entry = std::make_shared<QVariant>();
        // The callback receives only the new value, so a shared entry remembers the last one for
        // each layer. It is filled from the observation's value at the start; after that, every
        // change hands over the old list and stores the new one.
        KeyValue::Observation observation = KeyValue::observe(
            layer.get(), path,
            [this, entry](const QVariant& value) {
                const QVariant old = *entry;
                *entry = value;
                strokeListChanged(old, value);
            });
        *entry = observation.value();
        m_strokeObservations.emplace_back(QVariant(), std::move(observation));
        m_strokeEntries.push_back(entry);
    }
    // Layers added or removed while the pane is shown are followed.
    NotificationCenter::defaultCenter().addObserver(GX3Document::GXValidateLayers, document, this,
                                                    [this](const Notification&) {
                                                        if (isShown() && m_content
                                                            && m_content->identifier() == strokeIdentifier)
                                                            startStrokeObservation();
                                                    });
}

void GXEffectsInspectorController::stopStrokeObservation()
{
    m_strokeObservations.clear();
    m_strokeEntries.clear();
    // The document is set exactly when the layer notification is registered, so it also tells
    // whether there is an observer to remove.
    if (m_observedDocument)
        NotificationCenter::defaultCenter().removeObservers(this);
    m_observedDocument = nullptr;
}

// Brings a changed stroke list into the pane's table. It is called for any layer of the observed
// document, selected or not, and reads the lists only for their lengths.
void GXEffectsInspectorController::strokeListChanged(const QVariant& oldList, const QVariant& newList)
{
    QTableWidget* table = m_content ? m_content->strokeTableView : nullptr;
    auto* window = m_content ? qobject_cast<GXWindowController*>(m_content->windowController()) : nullptr;
    GXStyleController* style = window ? window->styleController() : nullptr;
    if (!table || !style)
        return;
    const qsizetype oldCount = oldList.toList().size();
    const qsizetype newCount = newList.toList().size();
    // With equal counts, say 3 strokes before, after and in the table, the cells are refreshed in
    // place, so a slider being dragged survives. Going from 3 to 4 needs a rebuild, which replaces
    // the cell widgets.
    if (oldCount == newCount && table->rowCount() == newCount) {
        for (qsizetype row = 0; row < newCount; ++row)
            style->reloadCellViewForTableView(table, row);
    } else {
        GXInspectorViewController::reloadStrokeTable(style, table);
    }
    m_content->updateControls();
}

// Acts only when the shown pane belongs to the closing window. The pane is deleted whether or not
// close() hid the pop-over, because its controls are bound to that window controller.
void GXEffectsInspectorController::windowControllerWillClose(QObject* windowController)
{
    if (!m_content || m_content->windowController() != windowController)
        return;
    close();
    delete m_content.data();
}


QSize GXEffectsInspectorController::contentSize() const
{
    return m_popover ? m_popover->size() : QSize();
}

void GXEffectsInspectorController::setContentSize(const QSize& size)
{
    QWidget* window = popover();
    if (m_content && m_content->view())
        m_content->view()->setFixedSize(size);
    window->setFixedSize(size);
}

// Without a sender the pop-over goes to the screen's origin.
void GXEffectsInspectorController::showNextTo(QWidget* sender)
{
    QWidget* window = popover();
    QPoint at;
    if (sender) {
        // To the left of the control (the inspector lies at the window's
        // right edge), its top in line with the control's middle.
        const QPoint anchor = sender->mapToGlobal(QPoint(0, sender->height() / 2));
        // Leaves a gap of 4 and centres the pop-over on the control's middle: with the anchor at
        // (1000, 400) and a window of 200 by 100 it lands at (796, 350).
        at = QPoint(anchor.x() - window->width() - 4, anchor.y() - window->height() / 2);
        if (const QScreen* screen = sender->screen()) {
            const QRect area = screen->availableGeometry();
            // With no room on the left, it goes to the right of the control with the same gap.
            if (at.x() < area.left())
                at.setX(sender->mapToGlobal(QPoint(sender->width() + 4, 0)).x());
            // The inner maximum keeps the upper bound from falling below the lower one, as
            // std::clamp requires. A pop-over taller than the screen thus starts at the top edge.
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - window->height())));
        }
    }
    window->move(at);
    window->show();
    window->raise();
}

// Watches the pop-over window. Hide is reported however it came about, so popoverDidClose also
// follows the hide() in close().
bool GXEffectsInspectorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Hide)
        emit popoverDidClose();
    // A click elsewhere closes the pop-over only once an edit in it has ended.
    if (watched == m_popover && event->type() == QEvent::Close && !endEditing()) {
        // Ignoring the event and returning true keeps the window open. The method close() hides
        // the window without a Close event, which is why it calls endEditing() itself.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
