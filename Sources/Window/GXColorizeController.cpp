/*
 * Shows colour sliders in one pop-up shared by the whole process and lets each window's controller
 * open it for that window's document. A toggle closes the pop-up or opens it again; opening first
 * ties the colourise sliders to the document, then picks the panels by identifier and places the
 * frame. Slider movements go to the document as grouped undo steps, and the document's
 * notification brings its values back to the sliders. Since the pop-up, its sliders and their
 * binding are shared, they have to be pointed at the right window and document before each
 * showing.
 */
#include "Sources/Window/GXColorizeController.h"

#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GXUndoManager.h"
#include "Sources/Window/GXGeneralWindowController.h"
#include "Sources/Window/WindowAdditions.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// These identifiers choose the panels in showRelativeToRect, which compares them exactly; a string
// that matches neither shows nothing.
const QString kColorIdentifier = QStringLiteral("COLOR");
const QString kColorizeIdentifier = QStringLiteral("COLORIZE");
const char* const kRepresentedObject = "representedObject";

// Ranges of the colour adjustment: the hue in turns either way, the
// saturation as a factor, the brightness as an offset.
constexpr double kHueMin = -0.5;
constexpr double kHueMax = 0.5;
constexpr double kSaturationMin = 0.0;
constexpr double kSaturationMax = 2.0;
constexpr double kBrightnessMin = -1.0;
constexpr double kBrightnessMax = 1.0;

// Adds one labelled slider row and returns the slider so that the caller can keep it. The form
// must already be installed on its panel, because the panel, found through parentWidget(), becomes
// the parent of both the slider and its label.
GXSlider* addSlider(QFormLayout* form, const QString& title, double min, double max, const char* name)
{
    auto* slider = new GXSlider(form->parentWidget());
    slider->setObjectName(QLatin1String(name));
    slider->setMinValue(min);
    slider->setMaxValue(max);
    form->addRow(new QLabel(title, form->parentWidget()), slider);
    return slider;
}

} // namespace

// ---- Quick inspector -----------------------------------------------------------

GXFreeInspectorController::GXFreeInspectorController()
{
    buildPopover();
}

GXFreeInspectorController* GXFreeInspectorController::sharedInspectorController()
{
    // Lives for the whole process, like the pop-over it owns.
    static GXFreeInspectorController* shared = new GXFreeInspectorController();
    return shared;
}

// Each call points the one shared inspector at the given window, so the last caller wins. Callers
// fetch it through here again for each operation instead of keeping the pointer.
GXFreeInspectorController*
GXFreeInspectorController::sharedInspectorControllerForWindowController(GXGeneralWindowController* window)
{
    GXFreeInspectorController* shared = sharedInspectorController();
    shared->setWindowController(window);
    return shared;
}

// Builds both panels once, as children of the container, and keeps them for later showings. The
// frame has no parent widget, so it belongs to no single window and outlives any that use it.
void GXFreeInspectorController::buildPopover()
{
    // A pop-up closes when the user clicks outside it, as a pop-over does.
    m_popover = new QFrame(nullptr, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("inspectorPopover"));
    // A click on the button that opened it only closes it: the press is not
    // handed on, so the button does not open it again at once.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    m_popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_container = new QWidget(m_popover);
    auto* stack = new QVBoxLayout(m_container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    layout->addWidget(m_container);

    const auto tr = [](const char* text) { return QCoreApplication::translate("GXFreeInspectorController", text); };

    m_colorView = new QWidget(m_container);
    m_colorView->setObjectName(QStringLiteral("colorView"));
    auto* color = new QFormLayout(m_colorView);
    m_colorHueSlider = addSlider(color, tr("Hue"), kHueMin, kHueMax, "colorHueSlider");
    m_colorSaturationSlider =
        addSlider(color, tr("Saturation"), kSaturationMin, kSaturationMax, "colorSaturationSlider");
    m_colorBrightnessSlider =
        addSlider(color, tr("Brightness"), kBrightnessMin, kBrightnessMax, "colorBrightnessSlider");

    m_colorizeView = new QWidget(m_container);
    m_colorizeView->setObjectName(QStringLiteral("colorizeView"));
    auto* colorize = new QFormLayout(m_colorizeView);
    m_colorizeHueSlider = addSlider(colorize, tr("Hue"), kHueMin, kHueMax, "colorizeHueSlider");
    m_colorizeSaturationSlider =
        addSlider(colorize, tr("Saturation"), kSaturationMin, kSaturationMax, "colorizeSaturationSlider");
    m_colorizeBrightnessSlider =
        addSlider(colorize, tr("Brightness"), kBrightnessMin, kBrightnessMax, "colorizeBrightnessSlider");
    // A starting value for the time before a document is bound; readColorizeValues replaces it
    // with the document's own saturation.
    m_colorizeSaturationSlider->setDoubleValue(1.0);

    // Neither panel is in the container's layout yet. showRelativeToRect adds and shows the ones
    // asked for.
    m_colorView->hide();
    m_colorizeView->hide();
}

// Refills the container with the panels named in identifiers, in that order, then sizes and places
// the pop-up. The rectangle is in the sender's coordinates, or in global ones when there is no
// sender.
void GXFreeInspectorController::showRelativeToRect(const QRect& rect, const QStringList& identifiers,
                                                   QWidget* sender, int preferredEdge)
{
    m_settingsVisible = false;
    auto* stack = static_cast<QVBoxLayout*>(m_container->layout());
    // Empties the layout left by the previous showing. Deleting the item frees only the layout's
    // entry; the panel stays a child of the container and can be added again.
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* panel = item->widget())
            panel->hide();
        delete item;
    }
    bool shown = false;
    for (const QString& identifier : identifiers) {
        QWidget* panel = identifier == kColorIdentifier      ? m_colorView
                         : identifier == kColorizeIdentifier ? m_colorizeView
                                                             : nullptr;
        // Skips unknown identifiers and repeats: COLOR, COLORIZE, COLOR gives two panels, colour
        // above colourise.
        if (!panel || stack->indexOf(panel) >= 0)
            continue;
        stack->addWidget(panel);
        panel->show();
        shown = true;
    }
    // With no known identifier the pop-up is neither resized, moved nor shown.
    if (!shown)
        return;
    // The width is fixed before adjustSize so that the height is worked out for it, and both come
    // before popoverFrame, which needs the final size.
    m_popover->setFixedWidth(kContentWidth);
    m_popover->adjustSize();

    // Next to the rectangle: under it for the rectangle's top edge (the
    // toolbar's buttons), at its side otherwise; on the screen and clear of
    // the sender's window's toolbar.
    const QRect global =
        sender ? QRect(sender->mapToGlobal(rect.topLeft()), rect.size()) : QRect(rect.topLeft(), rect.size());
    const QScreen* screen = sender ? sender->screen() : QGuiApplication::primaryScreen();
    const QRect frame = WindowAdditions::popoverFrame(
        m_popover->size(), global, screen ? screen->availableGeometry() : QRect(), WindowAdditions::toolbarFrame(sender),
        preferredEdge == kEdgeMaxY ? WindowAdditions::PopoverEdge::Below : WindowAdditions::PopoverEdge::Beside);
    m_popover->setGeometry(frame);
    m_popover->show();
}

// Only hides the pop-up: the panels, the slider connections and the bound document stay as they
// are until the next binding.
void GXFreeInspectorController::close(QObject*)
{
    m_popover->hide();
}

bool GXFreeInspectorController::isVisible() const
{
    return m_popover->isVisible();
}

// Ties the three colourise sliders to a document, replacing any earlier binding; null only unties
// them. The old connections go first, otherwise one slider movement would be handled twice.
void GXFreeInspectorController::bindColorizeSliders(GX3Document* document)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_colorizeConnections))
        disconnect(connection);
    m_colorizeConnections.clear();
    m_colorizeObserver.remove();
    // A drag may still be open when the binding changes. Its undo group is closed on the old
    // document, before the pointer is replaced, so that each begin keeps its matching end.
    if (m_colorizeGesture && m_colorizeDocument)
        m_colorizeDocument->undoManager()->endUndoGrouping();
    m_colorizeGesture = false;
    m_colorizeDocument = document;
    if (!document)
        return;

    using Setter = void (GX3Document::*)(double);
    // Connects one slider to one setter. A drag that sends ten actions opens one group at its
    // start and closes it at its end, so the ten changes are undone together.
    const auto tie = [this](GXSlider* slider, Setter setter) {
        m_colorizeConnections.append(connect(slider, &GXSlider::gestureStarted, this, [this] {
            // The flag is shared by all three sliders, so a second start during an open gesture
            // does not nest another group.
            if (m_colorizeDocument && !m_colorizeGesture) {
                m_colorizeDocument->undoManager()->beginUndoGrouping();
                m_colorizeGesture = true;
            }
        }));
        m_colorizeConnections.append(connect(slider, &GXSlider::gestureEnded, this, [this] {
            if (m_colorizeDocument && m_colorizeGesture)
                m_colorizeDocument->undoManager()->endUndoGrouping();
            m_colorizeGesture = false;
        }));
        m_colorizeConnections.append(connect(slider, &GXSlider::action, this, [this, slider, setter] {
            GX3Document* document = m_colorizeDocument;
            if (!document)
                return;
            // Outside a drag each change is a step of its own.
            GXUndoManager* undo = document->undoManager();
            if (!m_colorizeGesture)
                undo->beginUndoGrouping();
            (document->*setter)(slider->doubleValue());
            if (!m_colorizeGesture)
                undo->endUndoGrouping();
            document->validateView();
        }));
    };
    tie(m_colorizeHueSlider, &GX3Document::setHueAngle);
    tie(m_colorizeSaturationSlider, &GX3Document::setColorSaturation);
    tie(m_colorizeBrightnessSlider, &GX3Document::setColorBrightness);
    // Registered for this document, so a change made elsewhere, such as an undo, reaches the
    // sliders once the document posts this notification.
    m_colorizeObserver = NotificationCenter::defaultCenter().addObserver(
        GX3Document::GXValidateView, document, this, [this](const Notification&) { readColorizeValues(); });
    readColorizeValues();
}

// Copies the document's values to the sliders. The blockers last until the function returns and
// keep setDoubleValue from sending action, which would write the values back to the document as
// new undo steps.
void GXFreeInspectorController::readColorizeValues()
{
    if (!m_colorizeDocument)
        return;
    const QSignalBlocker hue(m_colorizeHueSlider);
    const QSignalBlocker saturation(m_colorizeSaturationSlider);
    const QSignalBlocker brightness(m_colorizeBrightnessSlider);
    m_colorizeHueSlider->setDoubleValue(m_colorizeDocument->hueAngle());
    m_colorizeSaturationSlider->setDoubleValue(m_colorizeDocument->colorSaturation());
    m_colorizeBrightnessSlider->setDoubleValue(m_colorizeDocument->colorBrightness());
}

// ---- The window's colourise panel ------------------------------------------------

GXColorizeController::GXColorizeController(GXGeneralWindowController* window) : QObject(window), m_window(window)
{
}

// Closes the pop-up if it shows the colourise panel; if it shows something else, closes that and
// opens the colourise panel in its place. Without a sender it can only close.
void GXColorizeController::toggleColorizePanel(QWidget* sender)
{
    GXFreeInspectorController* inspector = GXFreeInspectorController::sharedInspectorControllerForWindowController(m_window);
    if (inspector->isVisible()) {
        // Worked out before close, while the state still describes what is on screen.
        const bool showsColorize = m_currContextButton == kColorizeContextButton && !inspector->isSettingsVisible();
        inspector->close(m_window);
        if (showsColorize)
            return;
    }
    if (!sender)
        return;
    // A widget's geometry is in its parent's coordinates, so the parent is passed as the view that
    // the rectangle is mapped from.
    showColorizeInspectorRelativeToRect(sender->geometry(), sender->parentWidget() ? sender->parentWidget() : sender);
}

// Binding comes before showing, so the sliders already hold this document's values when the pop-up
// appears. The button is recorded last, and toggleColorizePanel reads it to tell which panel is
// open.
void GXColorizeController::showColorizeInspectorRelativeToRect(const QRect& rect, QWidget* view)
{
    GXFreeInspectorController* inspector = GXFreeInspectorController::sharedInspectorControllerForWindowController(m_window);
    inspector->setColorizeColorMode(1);
    inspector->bindColorizeSliders(m_window->document());
    setExtraColorsEnabled(true, kColorIdentifier);
    // Raised: the pop-over stands clear of the button's top edge.
    inspector->showRelativeToRect(rect.translated(0, -kRaise), {kColorizeIdentifier}, view,
                                  GXFreeInspectorController::kEdgeMaxY);
    m_currContextButton = kColorizeContextButton;
}

// Works on the colour panel's sliders, not the colourise ones. Enabling tags all three with the
// identifier; disabling leaves the hue slider enabled, sets the other two to 0.0 and ignores the
// identifier.
void GXColorizeController::setExtraColorsEnabled(bool enabled, const QString& identifier)
{
    GXFreeInspectorController* inspector = GXFreeInspectorController::sharedInspectorControllerForWindowController(m_window);
    inspector->colorBrightnessSlider()->setEnabled(enabled);
    inspector->colorSaturationSlider()->setEnabled(enabled);
    if (enabled) {
        for (GXSlider* slider :
             {inspector->colorHueSlider(), inspector->colorSaturationSlider(), inspector->colorBrightnessSlider()})
            slider->setProperty(kRepresentedObject, identifier);
    } else {
        inspector->colorBrightnessSlider()->setDoubleValue(0.0);
        inspector->colorSaturationSlider()->setDoubleValue(0.0);
    }
}
