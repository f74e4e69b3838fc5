// The document window's side of the shared browsers and pop-overs that the
// material and effect panes open: the texture browser for the material's
// maps, the gradient presets, the environment and bump-map effect pop-overs;
// closing the advanced material page; and the text editor the canvas asks
// for. The browsers themselves are shared by every window: the window only
// tells which one opens, for which kind, where and for whom.
#include "Sources/Window/Document/GXWindowController.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBrowserCommands, "glyphex.window.browsers")

namespace {

GXTextureBrowser* g_sharedTextureBrowser = nullptr;

// The texture browser's kind of each texture action.
QString textureKindForAction(const QByteArray& action)
{
    if (action == "toggleTextureBrowserPanel:")
        return GXWindowController::TextureItemsIdentifier;
    if (action == "toggleEnvTextureBrowserPanel:")
        return GXWindowController::EnvironmentMapItemsIdentifier;
    if (action == "toggleNormalMapBrowserPanel:")
        return GXWindowController::NormalMapItemsIdentifier;
    if (action == "toggleReflectionMapBrowserPanel:")
        return GXWindowController::ReflectionMapItemsIdentifier;
    return QString();
}

} // namespace

bool GXWindowController::validateWindowBrowserCommand(const QByteArray& action, GXCommandState& state)
{
    if (!textureKindForAction(action).isEmpty() || action == "toggleGradientBrowserPanel:"
        || action == "advancedMaterialSaveButton:" || action == "editText:") {
        state.enabled = document() != nullptr;
        return true;
    }
    // The environment and bump-map pop-overs edit the selected layers' 3D
    // material: there must be one.
    if (action == "toggleEnvMapChoosePanel:" || action == "toggleBumpMapChoosePanel:") {
        const QList<GX3Layer*> chosen = editView() ? editView()->selectedLayers() : QList<GX3Layer*>();
        GX3Layer* first = chosen.isEmpty() ? nullptr : chosen.first();
        state.enabled = document() != nullptr && m_styleController && first && first->is3D();
        return true;
    }
    return false;
}

bool GXWindowController::performWindowBrowserCommand(const QByteArray& action, QObject* sender)
{
    if (action == "toggleTextureBrowserPanel:")
        toggleTextureBrowserPanel(sender);
    else if (action == "toggleEnvTextureBrowserPanel:")
        toggleEnvTextureBrowserPanel(sender);
    else if (action == "toggleNormalMapBrowserPanel:")
        toggleNormalMapBrowserPanel(sender);
    else if (action == "toggleReflectionMapBrowserPanel:")
        toggleReflectionMapBrowserPanel(sender);
    else if (action == "toggleGradientBrowserPanel:")
        toggleGradientBrowserPanel(sender);
    else if (action == "toggleEnvMapChoosePanel:")
        toggleEnvMapChoosePanel(sender);
    else if (action == "toggleBumpMapChoosePanel:")
        toggleBumpMapChoosePanel(sender);
    else if (action == "advancedMaterialSaveButton:")
        advancedMaterialSaveButton(sender);
    else if (action == "editText:")
        editText(sender);
    else
        return false;
    return true;
}

// ---- Anchors ----------------------------------------------------------------------

QPoint GXWindowController::browserAnchorPoint(const QByteArray& action, const QWidget* sender)
{
    if (!sender)
        return QPoint();
    // Screen y grows downwards here, so an offset upwards is negative.
    const QPoint topRight(sender->width(), 0);
    const QPoint bottomRight(sender->width(), sender->height());
    if (action == "toggleTextureBrowserPanel:" || action == "toggleEnvTextureBrowserPanel:")
        return sender->mapToGlobal(topRight) + QPoint(-20, -10);
    if (action == "toggleNormalMapBrowserPanel:" || action == "toggleReflectionMapBrowserPanel:")
        return sender->mapToGlobal(topRight);
    if (action == "toggleGradientBrowserPanel:")
        return sender->mapToGlobal(bottomRight);
    if (action == "toggleTransformPanelAction:")
        return sender->mapToGlobal(bottomRight) + QPoint(-30, 10);
    return QPoint();
}

// ---- Texture browser --------------------------------------------------------------

GXTextureBrowser* GXWindowController::sharedTextureBrowserForWindowController(GXWindowController* window)
{
    // One browser for the process; the window it serves is the delegate of
    // each showing.
    Q_UNUSED(window);
    return g_sharedTextureBrowser;
}

void GXWindowController::setSharedTextureBrowser(GXTextureBrowser* browser)
{
    g_sharedTextureBrowser = browser;
}

namespace {

void showTextureBrowser(GXWindowController& window, const QByteArray& action, QObject* sender)
{
    GXTextureBrowser* browser = GXWindowController::sharedTextureBrowserForWindowController(&window);
    const QString kind = textureKindForAction(action);
    if (!browser) {
        qCInfo(lcBrowserCommands).noquote() << "No texture browser for" << kind << "is installed; nothing shown";
        return;
    }
    // A menu item has no place on screen: the window stands in for it.
    auto* button = qobject_cast<QWidget*>(sender);
    QWidget* anchor = button ? button : &window;
    browser->showTexturesOfKind(kind, GXWindowController::browserAnchorPoint(action, anchor), &window, anchor);
}

} // namespace

void GXWindowController::toggleTextureBrowserPanel(QObject* sender)
{
    showTextureBrowser(*this, "toggleTextureBrowserPanel:", sender);
}

void GXWindowController::toggleEnvTextureBrowserPanel(QObject* sender)
{
    showTextureBrowser(*this, "toggleEnvTextureBrowserPanel:", sender);
}

void GXWindowController::toggleNormalMapBrowserPanel(QObject* sender)
{
    showTextureBrowser(*this, "toggleNormalMapBrowserPanel:", sender);
}

void GXWindowController::toggleReflectionMapBrowserPanel(QObject* sender)
{
    showTextureBrowser(*this, "toggleReflectionMapBrowserPanel:", sender);
}

// ---- Gradient presets and effect pop-overs ----------------------------------------

void GXWindowController::toggleGradientBrowserPanel(QObject* sender)
{
    if (!m_styleController)
        return;
    // The presets place themselves beside the sender.
    auto* button = qobject_cast<QWidget*>(sender);
    m_styleController->showGradientBrowserPanel(button ? button : this);
}

void GXWindowController::toggleEnvMapChoosePanel(QObject* sender)
{
    if (m_styleController)
        m_styleController->effectsInspectorController()->showPopoverWithIdentifier(environmentPopoverIdentifier,
                                                                                   qobject_cast<QWidget*>(sender), this);
}

void GXWindowController::toggleBumpMapChoosePanel(QObject* sender)
{
    if (m_styleController)
        m_styleController->effectsInspectorController()->showPopoverWithIdentifier(bumpMapPopoverIdentifier,
                                                                                   qobject_cast<QWidget*>(sender), this);
}

// ---- Material page and text editor ------------------------------------------------

void GXWindowController::advancedMaterialSaveButton(QObject* sender)
{
    animateViews(m_rightPanelView, nullptr, m_rightPanel2DView);
    // Tag 1 is the page's save button; any other only closes.
    if (GXCommandsRouter::tagOf(sender) != 1)
        return;
    if (m_materialPane)
        m_materialPane->saveMaterialTemplate();
    else
        qCWarning(lcBrowserCommands) << "No material pane to save a template from; nothing saved";
}

void GXWindowController::editText(QObject* sender)
{
    Q_UNUSED(sender);
    // Asked of the inspector as a whole: in the floating mode the docked
    // panel stays hidden while the floating one shows, and toggling then
    // would close the inspector the user is looking at.
    if (!isInspectorVisible())
        toggleInspectorPanel();
    m_sections->showInspectorViewWithIdentifier(QStringLiteral("TEXT"));
}
