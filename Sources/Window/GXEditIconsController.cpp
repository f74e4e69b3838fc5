/*
 * Builds and runs the modal sheet in which one vector outline is edited. The dialog is built on
 * first use, hidden when it ends and used again for the next outline. A caller prepares it with a
 * path and a unit, begins it with a callback, and reads bezierPath() back once the callback has
 * its code. Buttons and shortcuts act on the view, which answers by signals: marker positions go
 * to the rulers, and completed runs through the dialog's done() and finished to finish(), which
 * calls the callback. The dialog can be destroyed with the window it was parented to, so its
 * pointer is tested before use and window() builds a new one when it is gone.
 */
#include "Sources/Window/GXEditIconsController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/GXEditIconsRuler.h"
#include "Sources/Window/GXEditIconsView.h"
#include "Sources/Window/GXWindowController.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEditIconsSheet, "glyphex.window.editicons.sheet")

namespace {

// The editing surface's size, in points.
constexpr int kEditIconsViewWidth = 600;
constexpr int kEditIconsViewHeight = 450;

const QString kEditIconsHelpPage = QStringLiteral("Help/layers_vector_editor.html");

} // namespace

// Made on the first call and kept for the rest of the process, so callers don't own the pointer.
GXEditIconsController* GXEditIconsController::sharedEditIconsController()
{
    static GXEditIconsController* shared = new GXEditIconsController();
    return shared;
}

GXEditIconsController::GXEditIconsController()
    : m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// Once beginSheetForWindow() has given the dialog a parent, that parent deletes it; a dialog
// without one is still owned here.
GXEditIconsController::~GXEditIconsController()
{
    if (m_dialog && !m_dialog->parent())
        delete m_dialog.data();
}

// Everything that needs the widgets comes through here first, because the dialog may not be built
// yet or may have gone with its last parent.
QDialog* GXEditIconsController::window()
{
    if (!m_dialog)
        build();
    return m_dialog;
}

GXEditIconsView* GXEditIconsController::view()
{
    window();
    return m_view;
}

GXEditIconsRuler* GXEditIconsController::horizontalRuler()
{
    window();
    return m_horizontalRuler;
}

GXEditIconsRuler* GXEditIconsController::verticalRuler()
{
    window();
    return m_verticalRuler;
}

// Creates the widgets, hands the buttons to the view and connects the signals. m_dialog is set
// early; view and rulers are children of the dialog and share its lifetime.
void GXEditIconsController::build()
{
    auto* dialog = new QDialog();
    dialog->setObjectName(QStringLiteral("EditIconsPanel"));
    dialog->setWindowTitle(StringAdditions::localizedString(QStringLiteral("Edit Shape")));
    m_dialog = dialog;

    m_view = new GXEditIconsView(dialog);
    m_view->setFixedSize(kEditIconsViewWidth, kEditIconsViewHeight);
    m_horizontalRuler = new GXEditIconsRuler(Qt::Horizontal, dialog);
    m_verticalRuler = new GXEditIconsRuler(Qt::Vertical, dialog);
    m_horizontalRuler->setFixedWidth(kEditIconsViewWidth);
    m_verticalRuler->setFixedHeight(kEditIconsViewHeight);
    // The rulers span the same 600 by 450 points as the view; another size would put their scales
    // out of step with the drawing.
    m_horizontalRuler->setClientExtent(kEditIconsViewWidth);
    m_verticalRuler->setClientExtent(kEditIconsViewHeight);
    // The rulers' zero lies in the middle of the view.
    const double originX = kEditIconsViewWidth * 0.5;
    const double originY = kEditIconsViewHeight * 0.5;
    m_horizontalRuler->setOriginOffset(originX);
    m_verticalRuler->setOriginOffset(originY);
    // The view gets the same offsets as the rulers, 300 and 225, so both count from one zero
    // point. Change them together.
    m_view->setRulerOriginOffsets(originX, originY);
    m_horizontalRuler->setMeasurementUnits(QStringLiteral("Popuguys"));
    m_verticalRuler->setMeasurementUnits(QStringLiteral("Popuguys"));

    auto* tools = new QHBoxLayout();
    tools->setSpacing(2);
    using Control = GXEditIconsView::Control;
    // Creates one tool button, registers it with the view under its Control value and returns it.
    // With a null action the click is left unconnected, for the caller to wire.
    auto addTool = [&](Control which, const char* name, const QString& text, bool checkable,
                       void (GXEditIconsView::*action)()) {
        auto* button = new QToolButton(dialog);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setCheckable(checkable);
        button->setAutoRaise(true);
        button->setMinimumSize(30, 26);
        tools->addWidget(button);
        // The view is the connection's context object, so the captured pointer is not used after
        // the view is destroyed.
        if (action)
            connect(button, &QToolButton::clicked, m_view, [view = m_view, action] { (view->*action)(); });
        m_view->setControl(which, button);
        return button;
    };
    addTool(Control::Select, "selectButton", QStringLiteral("↖"), true, &GXEditIconsView::selectButtonClick);
    addTool(Control::Line, "lineButton", QStringLiteral("╱"), true, &GXEditIconsView::lineButtonClick);
    addTool(Control::Curve, "curveButton", QStringLiteral("∿"), true, &GXEditIconsView::curveButtonClick);
    addTool(Control::Rect, "rectButton", QStringLiteral("▭"), true, &GXEditIconsView::rectButtonClick);
    addTool(Control::Circle, "circleButton", QStringLiteral("◯"), true, &GXEditIconsView::circleButtonClick);
    tools->addSpacing(12);
    addTool(Control::Add, "addButton", QStringLiteral("+"), true, &GXEditIconsView::addButtonClick);
    addTool(Control::Remove, "removeButton", QStringLiteral("−"), false, &GXEditIconsView::removeButtonClick);
    QToolButton* pointType =
        addTool(Control::ChoosePointType, "choosePointTypeButton", QStringLiteral("◇"), true, nullptr);
    connect(pointType, &QToolButton::clicked, m_view, [view = m_view] { view->choosePointType(); });
    addTool(Control::ClearAll, "clearAllButton", StringAdditions::localizedString(QStringLiteral("Clear")), false,
            &GXEditIconsView::clearAll);
    tools->addStretch(1);
    QToolButton* grid = addTool(Control::GridVisible, "gridVisibleButton", QStringLiteral("#"), true, nullptr);
    // toggled also fires when code changes the button's checked state, not just on a click. The
    // comparison ends that echo: if the grid is already on and the button is set to on, nothing is
    // called.
    connect(grid, &QToolButton::toggled, m_view, [view = m_view](bool on) {
        if (on != view->gridVisible())
            view->gridVisibleClick(on);
    });

    auto* canvas = new QGridLayout();
    canvas->setSpacing(0);
    auto* corner = new QWidget(dialog);
    corner->setFixedSize(GXEditIconsRuler::kThickness, GXEditIconsRuler::kThickness);
    // The blank corner is as thick as the rulers, which makes the horizontal ruler start exactly
    // above the view's left edge and the vertical one beside its top.
    canvas->addWidget(corner, 0, 0);
    canvas->addWidget(m_horizontalRuler, 0, 1);
    canvas->addWidget(m_verticalRuler, 1, 0);
    canvas->addWidget(m_view, 1, 1);

    auto* buttons = new QHBoxLayout();
    auto* help = new QPushButton(QStringLiteral("?"), dialog);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setFixedWidth(28);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return would press one
    // of them. It is turned off for all four here.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &GXEditIconsController::help);
    buttons->addWidget(help);
    auto* revert = new QPushButton(dialog);
    revert->setObjectName(QStringLiteral("revertButton"));
    revert->setAutoDefault(false);
    m_view->setControl(Control::Revert, revert);
    connect(revert, &QPushButton::clicked, m_view, &GXEditIconsView::revert);
    buttons->addWidget(revert);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    m_view->setControl(Control::Cancel, cancel);
    // Cancel and OK don't close the dialog themselves. They pass 0 or 1 to the view, and the
    // dialog closes with the code that the view's completed signal carries.
    connect(cancel, &QPushButton::clicked, m_view, [view = m_view] { view->complete(0); });
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAutoDefault(false);
    m_view->setControl(Control::OK, ok);
    connect(ok, &QPushButton::clicked, m_view, [view = m_view] { view->complete(1); });
    buttons->addWidget(ok);

    auto* outer = new QVBoxLayout(dialog);
    outer->addLayout(tools);
    outer->addLayout(canvas);
    outer->addLayout(buttons);
    // Holds the dialog at its layout's size, since the view and rulers have fixed sizes and could
    // not follow a resize.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The sheet's own history: the document's Undo never sees its steps.
    auto* undo = new QAction(dialog);
    undo->setObjectName(QStringLiteral("editIconsUndo"));
    undo->setShortcut(QKeySequence::Undo);
    // With the window context the shortcut works wherever the focus lies in the sheet, not just in
    // the view.
    undo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, m_view, &GXEditIconsView::undo);
    dialog->addAction(undo);
    auto* redo = new QAction(dialog);
    redo->setObjectName(QStringLiteral("editIconsRedo"));
    redo->setShortcut(QKeySequence::Redo);
    redo->setShortcutContext(Qt::WindowShortcut);
    connect(redo, &QAction::triggered, m_view, &GXEditIconsView::redo);
    dialog->addAction(redo);

    // Duplicate (Ctrl+D) copies a wholly selected outline, as the Edit menu does in the document.
    auto* duplicate = new QAction(dialog);
    duplicate->setObjectName(QStringLiteral("editIconsDuplicate"));
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    duplicate->setShortcutContext(Qt::WindowShortcut);
    connect(duplicate, &QAction::triggered, m_view, &GXEditIconsView::duplicate);
    dialog->addAction(duplicate);

    connect(m_view, &GXEditIconsView::markersLocationChanged, this, &GXEditIconsController::setMarkersLocation);
    connect(m_view, &GXEditIconsView::completed, dialog, [dialog](int code) { dialog->done(code); });
    // finished comes after every done(), including the one Escape causes with code 0, so finish()
    // also hears of a sheet closed without its buttons.
    connect(dialog, &QDialog::finished, this, &GXEditIconsController::finish);
    // Last, when all the controls have been registered with the view.
    m_view->updateControls();
}

// Units 2 and 3 share the points ruler; 0 and any unlisted value take the default name.
QString GXEditIconsController::rulerUnitForDocumentUnit(qint32 units)
{
    switch (units) {
    case 1:
        return QStringLiteral("Inches");
    case 2:
    case 3:
        return QStringLiteral("Points");
    case 4:
        return QStringLiteral("Centimeters");
    default:
        return QStringLiteral("Popuguys");
    }
}

// In inches the grid lines lie 72 points apart, one inch; for every other unit the step is 50.
double GXEditIconsController::gridStepForDocumentUnit(qint32 units) { return units == 1 ? 72 : 50; }

// Call before each beginSheetForWindow(): the dialog is reused, and would otherwise still hold the
// last outline, unit and grid step.
void GXEditIconsController::prepareWithBezierPath(const std::optional<BezierPath>& path, qint32 units)
{
    window();
    const QString unit = rulerUnitForDocumentUnit(units);
    m_horizontalRuler->setMeasurementUnits(unit);
    m_verticalRuler->setMeasurementUnits(unit);
    m_view->setGridStep(gridStepForDocumentUnit(units));
    m_view->loadBezierPath(path);
}

void GXEditIconsController::beginSheetForWindow(QWidget* parentWindow, DidEnd didEnd)
{
    QDialog* dialog = window();
    // Stored before open(), because finish() takes the callback from this member.
    m_didEnd = std::move(didEnd);
    if (parentWindow) {
        // setParent() with flags replaces the window flags, so the present ones are read and
        // combined with the sheet and dialog flags.
        dialog->setParent(parentWindow, dialog->windowFlags() | Qt::Sheet | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    dialog->open();
    m_view->setFocus(Qt::OtherFocusReason);
}

void GXEditIconsController::showPanelForWindow(QWidget* parentWindow, const std::optional<BezierPath>& path,
                                               DidEnd didEnd)
{
    // Unit 3, points with a grid step of 50, holds when the parent is null, is another kind of
    // widget or has no document.
    qint32 units = 3;
    if (auto* documentWindow = qobject_cast<GXWindowController*>(parentWindow))
        if (GX3Document* document = documentWindow->document())
            units = document->units();
    prepareWithBezierPath(path, units);
    beginSheetForWindow(parentWindow, std::move(didEnd));
}

// Still valid inside the callback, as the dialog is then hidden but not destroyed. Without a
// dialog the result is an empty path.
BezierPath GXEditIconsController::bezierPath() const { return m_dialog ? m_view->bezierPath() : BezierPath(); }

void GXEditIconsController::finish(int returnCode)
{
    if (m_dialog) {
        m_dialog->hide();
        m_view->unsetCursor();
    }
    // The callback is moved out and the member cleared before the call. It therefore runs once per
    // sheet, and may itself begin a new sheet without its fresh callback being wiped afterwards.
    DidEnd didEnd = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (didEnd)
        didEnd(returnCode);
}

void GXEditIconsController::setMarkersLocation(const QPointF& location)
{
    // A ruler that is gone (the sheet went with its window) gets no marker.
    if (!m_dialog)
        return;
    m_horizontalRuler->setMarkerLocation(location.x());
    m_verticalRuler->setMarkerLocation(location.y());
}

// An empty URL means the page was not found in the resources; help() logs that and opens nothing.
QUrl GXEditIconsController::helpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(kEditIconsHelpPage);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void GXEditIconsController::help()
{
    const QUrl url = helpPageUrl();
    if (url.isEmpty()) {
        qCWarning(lcEditIconsSheet) << "The help page is missing from the resources:" << kEditIconsHelpPage;
        return;
    }
    if (!m_urlOpener(url))
        qCWarning(lcEditIconsSheet) << "Could not open the help page" << url.toString();
}

// Looks a button up by the object name given in build(), such as "okButton". Unlike view(), it
// does not build the dialog, and returns null when there is none.
QAbstractButton* GXEditIconsController::button(const QString& objectName) const
{
    return m_dialog ? m_dialog->findChild<QAbstractButton*>(objectName) : nullptr;
}
