// The document window's smaller services: the pen tool's editor toolbar,
// which takes the main toolbar's place while a path is edited; the wireframe
// switch of the 3D renderer; the AI wizard of the document; saving, the live
// link and the share button.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

Q_LOGGING_CATEGORY(lcToolbarServices, "glyphex.window.toolbar")

namespace {

// The zoom buttons' tag while the pen tool is idle, and while it works.
constexpr int kIdleZoomButtonTag = 100;
constexpr int kPenToolZoomButtonTag = 0;
// The share menu's depth-map export.
constexpr int kDepthMapExportTag = 100;
// The in-house shortcut that opens the other wizard layout: Shift or Ctrl
// held while the AI button is pressed.
constexpr Qt::KeyboardModifiers kWizardSwitchModifiers = Qt::ShiftModifier | Qt::ControlModifier;

// Keeps the toolbar container's views laid out as it resizes.
// The zoom slider's width, the least it narrows to in a small window, and the
// room kept between the zoom controls and the toolbar's other controls.
constexpr int kZoomSliderWidth = 140;
constexpr int kZoomSliderMinimumWidth = 60;
constexpr int kZoomGap = 8;

class ResizeFollower : public QObject
{
public:
    ResizeFollower(QObject* parent, std::function<void()> follow) : QObject(parent), m_follow(std::move(follow)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_follow();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_follow;
};

QToolButton* editorToolButton(const QString& title, const QString& toolTip, bool checkable, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    return button;
}

// One item of the share menu: its command goes up the router like a menu
// bar item's.
QAction* shareItem(const QString& title, const char* action, int tag = -1)
{
    auto* item = new QAction(title);
    item->setProperty(GXWorkspaceWidgets::actionPropertyName, QByteArray(action));
    if (tag >= 0)
        item->setProperty(GXCommandsRouter::tagPropertyName, tag);
    return item;
}

QList<QVariantAnimation*> runningCrossFades(QWidget* container)
{
    QList<QVariantAnimation*> running;
    const auto fades = container->findChildren<QVariantAnimation*>(
        QString::fromLatin1(GXWorkspaceWidgets::crossFadeAnimationName), Qt::FindDirectChildrenOnly);
    for (QVariantAnimation* fade : fades) {
        if (fade->state() == QAbstractAnimation::Running)
            running << fade;
    }
    return running;
}

// A running cross-fade in the container ends at once, so that the next one
// starts from what is really shown.
void finishCrossFades(QWidget* container)
{
    for (QVariantAnimation* fade : runningCrossFades(container))
        fade->setCurrentTime(fade->duration());
}

// The wizard layout the stored value names; anything else is the normal one.
QString knownWizardNib(const QString& name)
{
    return name == GXAIWizardWindowController::AIWizardMasterWindow ? name : GXAIWizardWindowController::AIWizardWindow;
}

bool masterWindowStateActive(UserDefaults& defaults)
{
    if (auto* delegate = dynamic_cast<GX3DocumentController*>(DocumentController::sharedDocumentController()))
        return delegate->aiWizardMasterWindowStateActive();
    // Without the delegate the switch is what it stored.
    return defaults.boolForKey(GX3DocumentController::kAIWizardMasterWindowStateActive);
}

} // namespace

// ---- The editor toolbar -------------------------------------------------------------

void GXWindowController::buildEditorToolbar()
{
    // Out of the container until the pen tool starts.
    auto* editor = new GXBackgroundView;
    editor->setColorName(QStringLiteral("sharpContentViewColor"));
    editor->hide();
    m_editorToolbarView = editor;
    auto* layout = new QHBoxLayout(editor);
    layout->setContentsMargins(12, 4, 12, 4);
    m_editorToolbarPenToolButton = editorToolButton(tr("Pen"), tr("Pen Tool"), true, editor);
    m_editorToolbarMoveButton = editorToolButton(tr("Move"), tr("Move Tool"), true, editor);
    m_editorToolbarConvertButton = editorToolButton(tr("Convert"), tr("Convert Anchor Point Tool"), true, editor);
    m_editorToolbarReverseButton = editorToolButton(tr("Reverse"), tr("Reverse Path"), false, editor);
    m_editorToolbarReverseButton->setEnabled(false);
    m_editorToolbarDoneButton = new GXSolidButton(tr("Done"), editor);
    QFont doneFont = m_editorToolbarDoneButton->font();
    doneFont.setPointSizeF(13.0);
    m_editorToolbarDoneButton->setFont(doneFont);
    m_editorToolbarDoneButton->setFixedSize(72, 26);
    for (QAbstractButton* button : {m_editorToolbarPenToolButton, m_editorToolbarMoveButton,
                                    m_editorToolbarConvertButton, m_editorToolbarReverseButton}) {
        layout->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { editorToolbarButtonAction(button); });
    }
    layout->addStretch(1);
    layout->addWidget(m_editorToolbarDoneButton);
    connect(m_editorToolbarDoneButton, &QAbstractButton::clicked, this,
            [this] { editorToolbarButtonAction(m_editorToolbarDoneButton); });

    m_zoomInButton->setProperty(GXCommandsRouter::tagPropertyName, kIdleZoomButtonTag);
    m_zoomOutButton->setProperty(GXCommandsRouter::tagPropertyName, kIdleZoomButtonTag);
    m_toolbarView->installEventFilter(new ResizeFollower(m_toolbarView, [this] { layoutToolbarViews(); }));
}

void GXWindowController::layoutToolbarViews()
{
    const QRect bounds = m_toolbarView->rect();
    for (QWidget* toolbar : {m_mainToolbarView, m_editorToolbarView}) {
        if (toolbar->parentWidget() == m_toolbarView)
            toolbar->setGeometry(bounds);
    }
    // The zoom controls stand in the middle of the room the chosen toolbar's
    // own controls leave between its left and right groups, their slider
    // narrower when the room is; without room for them they hide.
    QWidget* chosen = m_chosenToolbarView ? m_chosenToolbarView : m_mainToolbarView;
    int left = bounds.left();
    int right = bounds.right() + 1;
    if (chosen && chosen->layout()) {
        chosen->layout()->activate();
        for (QWidget* control : chosen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isWindow() || !control->isVisibleTo(chosen))
                continue;
            const QRect frame = control->geometry();
            if (frame.center().x() < bounds.center().x())
                left = std::max(left, frame.right() + 1);
            else
                right = std::min(right, frame.left());
        }
    }
    const int room = right - left - 2 * kZoomGap;
    QWidget* slider = zoomSlider();
    slider->setFixedWidth(kZoomSliderWidth);
    QSize zoom = m_zoomView->sizeHint();
    if (zoom.width() > room)
        slider->setFixedWidth(std::max(kZoomSliderMinimumWidth, kZoomSliderWidth - (zoom.width() - room)));
    zoom = m_zoomView->sizeHint();
    m_zoomView->setVisible(zoom.width() <= room);
    const int x = std::clamp((bounds.width() - zoom.width()) / 2, left + kZoomGap,
                             std::max(left + kZoomGap, right - kZoomGap - zoom.width()));
    m_zoomView->setGeometry(x, (bounds.height() - zoom.height()) / 2, zoom.width(), zoom.height());
}

QAbstractButton* GXWindowController::editorToolbarDoneButton() const
{
    return m_editorToolbarDoneButton;
}

void GXWindowController::editorToolbarButtonAction(QObject* sender)
{
    GXView* editor = editView();
    if (sender) {
        if (sender == m_editorToolbarDoneButton)
            editor->penToolDone(sender);
        else if (sender == m_editorToolbarPenToolButton)
            editor->penToolCreate(sender);
        else if (sender == m_editorToolbarMoveButton)
            editor->penToolMove(sender);
        else if (sender == m_editorToolbarConvertButton)
            editor->penToolConvertDot(sender);
        else if (sender == m_editorToolbarReverseButton)
            editor->reverseSelectedPaths(sender);
    }
    // A press never turns a tool on by itself: the buttons show the
    // operation the pen tool took (it may refuse one).
    ptOperationDidChangeNotification();
}

void GXWindowController::ptOperationDidChangeNotification()
{
    const qint32 operation = editView()->ptOperation();
    m_editorToolbarPenToolButton->setChecked(operation >= 1 && operation <= 3);
    m_editorToolbarMoveButton->setChecked(operation == 4);
    m_editorToolbarConvertButton->setChecked(operation == 5);
    ptSelectionDidChangeNotification();

    QWidget* chosen = operation != 0 ? m_editorToolbarView : m_mainToolbarView;
    const int zoomTag = operation == 0 ? kIdleZoomButtonTag : kPenToolZoomButtonTag;
    m_zoomInButton->setProperty(GXCommandsRouter::tagPropertyName, zoomTag);
    m_zoomOutButton->setProperty(GXCommandsRouter::tagPropertyName, zoomTag);

    // A fade under way goes to the toolbar chosen when it started: towards
    // the same one it runs on, towards the other one it ends first.
    const bool underWay = !runningCrossFades(m_toolbarView).isEmpty() && m_chosenToolbarView == chosen;
    m_chosenToolbarView = chosen;
    layoutToolbarViews();
    if (!underWay) {
        finishCrossFades(m_toolbarView);
        QWidget* other = chosen == m_mainToolbarView ? m_editorToolbarView : m_mainToolbarView;
        if (other->parentWidget() == m_toolbarView) {
            GXWorkspaceWidgets::animateViews(m_toolbarView, other, chosen);
            m_zoomView->raise();
        }
    }

    const QPoint pointer = editView()->mapFromGlobal(QCursor::pos());
    editView()->resetCursorRects(editView()->documentToWidget().inverted().map(QPointF(pointer)));
}

void GXWindowController::ptSelectionDidChangeNotification()
{
    m_editorToolbarReverseButton->setEnabled(!editView()->ptSelectedPaths().isEmpty());
}

// ---- Wireframe ----------------------------------------------------------------------

void GXWindowController::toggleWireframeMode()
{
    GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    if (!renderer)
        return;
    renderer->setWireframeMode(!renderer->wireframeMode());
    if (GX3Document* doc = document()) {
        for (const auto& layer : doc->layers()) {
            if (GX3StyleUnit3D* style = layer->styleUnit3D())
                style->setCacheInvalidate();
        }
    }
    updateView();
}

// ---- AI wizard ----------------------------------------------------------------------

void GXWindowController::setAIWizardFactory(AIWizardFactory factory)
{
    m_aiWizardFactory = std::move(factory);
    if (m_toolbarAiButton)
        m_toolbarAiButton->setEnabled(bool(m_aiWizardFactory));
}

void GXWindowController::aiWizardButton(Qt::KeyboardModifiers modifiers)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const bool authoring = GXEnvironment::useTrevikEdition();
    const QString recent = defaults.stringForKey(GXAIWizardWindowController::RecentAIWindowNibName);

    QString nibName;
    if (authoring && (modifiers & kWizardSwitchModifiers)) {
        // The in-house shortcut: the other layout than the one shown last.
        m_aiWizardWindowController.reset();
        nibName = recent == GXAIWizardWindowController::AIWizardMasterWindow
                      ? GXAIWizardWindowController::AIWizardWindow
                      : GXAIWizardWindowController::AIWizardMasterWindow;
    } else if (!m_aiWizardWindowController) {
        if (authoring && !recent.isEmpty()) {
            if (defaults.objectForKey(GX3DocumentController::kAIWizardMasterWindowStateActive).isValid())
                nibName = masterWindowStateActive(defaults) ? GXAIWizardWindowController::AIWizardMasterWindow
                                                            : GXAIWizardWindowController::AIWizardWindow;
            else
                nibName = knownWizardNib(recent);
        } else {
            nibName = GXAIWizardWindowController::AIWizardWindow;
        }
    }

    if (!m_aiWizardWindowController) {
        if (!m_aiWizardFactory) {
            qCWarning(lcToolbarServices) << "No AI wizard to open";
            return;
        }
        m_aiWizardWindowController = m_aiWizardFactory(nibName);
        if (!m_aiWizardWindowController) {
            qCWarning(lcToolbarServices) << "The AI wizard" << nibName << "could not be made";
            return;
        }
    }
    m_aiWizardWindowController->showDialogForDocument(doc, this);
}

// ---- Saving, live link and sharing ---------------------------------------------------

bool GXWindowController::haveLink() const
{
    const auto& query = editView()->liveLinkQuery();
    return document() && query && query(document());
}

void GXWindowController::saveDocument(QObject* sender)
{
    Q_UNUSED(sender);
    // The application's save sends a linked design back to its client.
    if (document() && m_commands.save)
        m_commands.save(document());
}

void GXWindowController::linkback(QObject* sender)
{
    if (haveLink())
        saveDocument(sender);
}

void GXWindowController::shareServiceButton(QObject* sender)
{
    if (haveLink())
        linkback(sender);
}

void GXWindowController::updateShareServiceButton()
{
    if (haveLink()) {
        m_shareServiceButton->setMenu(nullptr);
        m_shareServiceButton->setPopupMode(QToolButton::DelayedPopup);
        m_shareServiceButton->setText(tr("Link Back"));
        m_shareServiceButton->setToolTip(tr("Send the design back"));
        return;
    }
    m_shareServiceButton->setText(tr("Export"));
    m_shareServiceButton->setToolTip(tr("Export..."));
    if (m_shareServiceButton->menu())
        return;
    QMenu* menu = GXWorkspaceWidgets::shareServiceMenuWithCustomItems({
        shareItem(tr("Copy to Clipboard"), "copyDocument:"),
        shareItem(tr("Export to File..."), "saveDocumentTo:"),
        shareItem(tr("Facebook 3D Photo..."), "saveDocumentTo:", kDepthMapExportTag),
    });
    menu->setParent(m_shareServiceButton, menu->windowFlags());
    GXCommandsRouter::shared()->attachMenu(menu);
    m_shareServiceButton->setMenu(menu);
    m_shareServiceButton->setPopupMode(QToolButton::InstantPopup);
}

// ---- Commands -----------------------------------------------------------------------

bool GXWindowController::validateWindowToolbarCommand(const QByteArray& action, GXCommandState& state)
{
    if (action == "toggleWireframeMode:" || action == "aiWizardButton:") {
        state.enabled = document() != nullptr;
        return true;
    }
    if (action == "linkback:" || action == "shareServiceButton:") {
        state.enabled = haveLink();
        return true;
    }
    if (action == "reverseSelectedPaths:") {
        state.enabled = editView()->ptOperation() != 0 && !editView()->ptSelectedPaths().isEmpty();
        return true;
    }
    return false;
}

bool GXWindowController::performWindowToolbarCommand(const QByteArray& action, QObject* sender)
{
    if (action == "toggleWireframeMode:") {
        toggleWireframeMode();
    } else if (action == "aiWizardButton:") {
        aiWizardButton(QGuiApplication::keyboardModifiers());
    } else if (action == "saveDocument:") {
        saveDocument(sender);
    } else if (action == "saveDocumentTo:") {
        // The depth-map export is Save To in depth-map mode.
        if (document() && m_commands.exportDocument) {
            document()->setExportDepthMapMode(GXCommandsRouter::tagOf(sender) == kDepthMapExportTag);
            m_commands.exportDocument(document());
        }
    } else if (action == "linkback:") {
        linkback(sender);
    } else if (action == "shareServiceButton:") {
        shareServiceButton(sender);
    } else if (action == "reverseSelectedPaths:") {
        editView()->reverseSelectedPaths(sender);
    } else {
        return false;
    }
    return true;
}
