/*
 * Opens and closes the colourise view of the quick inspector, which is shared with the window's
 * other inspector views. Toggling first closes whatever the inspector shows, then opens the
 * colourise view unless that was what had been showing. Opening binds the sliders to the document,
 * enables and tags them, shows the pop-over and records the context marker that the next toggle
 * reads.
 */
#include "Sources/Window/QuickInspector/GXColorizeController.h"

#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Window/Document/GXGeneralWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString kColorIdentifier = QStringLiteral("COLOR");
const QString kColorizeIdentifier = QStringLiteral("COLORIZE");
const char* const kRepresentedObject = "representedObject";

} // namespace

// ---- The window's colourise panel ------------------------------------------------

GXColorizeController::GXColorizeController(GXGeneralWindowController* window) : QObject(window), m_window(window)
{
}

void GXColorizeController::toggleColorizePanel(QWidget* sender)
{
    GXFreeInspectorController* inspector = GXFreeInspectorController::sharedInspectorControllerForWindowController(m_window);
    if (inspector->isVisible()) {
        // Read before closing, as it describes what is on screen now. The marker alone is not
        // enough: nothing here resets it, so it outlives the pop-over.
        const bool showsColorize = m_currContextButton == kColorizeContextButton && !inspector->isSettingsVisible();
        inspector->close(m_window);
        if (showsColorize)
            return;
    }
    if (!sender)
        return;
    // A widget's geometry is in its parent's coordinates, so the parent is passed as the view; a
    // sender without a parent stands in for itself.
    showColorizeInspectorRelativeToRect(sender->geometry(), sender->parentWidget() ? sender->parentWidget() : sender);
}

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

void GXColorizeController::setExtraColorsEnabled(bool enabled, const QString& identifier)
{
    GXFreeInspectorController* inspector = GXFreeInspectorController::sharedInspectorControllerForWindowController(m_window);
    // Only brightness and saturation are switched; the hue slider keeps its enabled state either
    // way.
    inspector->colorBrightnessSlider()->setEnabled(enabled);
    inspector->colorSaturationSlider()->setEnabled(enabled);
    if (enabled) {
        // The tag goes on all three sliders, hue included, and is left in place when the sliders
        // are disabled later.
        for (GXSlider* slider :
             {inspector->colorHueSlider(), inspector->colorSaturationSlider(), inspector->colorBrightnessSlider()})
            slider->setProperty(kRepresentedObject, identifier);
    } else {
        inspector->colorBrightnessSlider()->setDoubleValue(0.0);
        inspector->colorSaturationSlider()->setDoubleValue(0.0);
    }
}
