/*
 * Builds and runs the shape editing dialog: a drawing view framed by two rulers and a corner
 * button, with a row of tool buttons above and help, revert, cancel and OK below. The dialog is
 * made lazily, since the accessors go through window(), which calls build() when there is none. A
 * caller prepares the view with a path and units, then opens the sheet with a callback;
 * showPanelForWindow() does both in that order. The view's completed signal closes the dialog with
 * a code, the dialog's finished signal reaches finish(), and that hands the code to the callback.
 * The dialog is hidden rather than deleted at the end, so the callback can still read the edited
 * path through bezierPath().
 */
#include "Sources/Window/ShapeEditor/GXEditIconsController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/ShapeEditor/GXEditIconsRuler.h"
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEditIconsSheet, "glyphex.window.editicons.sheet")

namespace {

// The editing surface's size, in points.
constexpr int kEditIconsViewWidth = 600;
constexpr int kEditIconsViewHeight = 450;

const QString kEditIconsHelpPage = QStringLiteral("Help/layers_vector_editor.html");

// The tool buttons' pictures, in points.
constexpr int kEditIconsToolImageSide = 18;

// A tool's template picture tinted for the buttons; empty when the bundle
// has none (the button then shows its text).
QIcon editIconsToolIcon(const char* name)
{
    // The picture is drawn at the button size in points; the conversion to pixels below applies
    // the screen's scale.
    const Image image = GXWorkspace::templateImageNamed(
        QString::fromLatin1(name), ColorAdditions::sharpAlternateTextColor(),
        QSizeF(kEditIconsToolImageSide, kEditIconsToolImageSide), QStringLiteral("editIconsTool"));
    if (image.isNull())
        return QIcon();
    // The conversion can come back null even for an image that was found, so it has its own check;
    // both cases give an empty icon and the callers fall back to text.
    const QImage pixels = image.toQImage(Image::screenScale());
    return pixels.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pixels));
}

} // namespace

// Made on the first call and shared from then on. It is held by a plain pointer, so its destructor
// does not run at program exit, when the application object its widgets depend on may already be
// gone.
GXEditIconsController* GXEditIconsController::sharedEditIconsController()
{
    static GXEditIconsController* shared = new GXEditIconsController();
    return shared;
}

// The default opener hands the address to the desktop and returns whether that worked; help() uses
// the result to decide if the user must be told.
GXEditIconsController::GXEditIconsController()
    : m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

GXEditIconsController::~GXEditIconsController()
{
    // After a sheet has been attached to a window, that window owns the dialog and deletes it.
    // Only a dialog without a parent is still ours to delete.
    if (m_dialog && !m_dialog->parent())
        delete m_dialog.data();
}

QDialog* GXEditIconsController::window()
{
    // There is no dialog before the first use, and none again once a parent window has been
    // destroyed with the dialog as its child.
    if (!m_dialog)
        build();
    return m_dialog;
}

GXEditIconsView* GXEditIconsController::view()
{
    // Called for its side effect: m_view is set in build(), so the dialog must exist before the
    // pointer is returned. The ruler accessors below do the same.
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

// Makes the dialog with all its widgets and connections, but does not show it. Everything is a
// child of the dialog and is destroyed with it, so m_view and the rulers are valid only while
// m_dialog is not null.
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
    // Each ruler is exactly as long as the side of the view it borders, so a position along the
    // ruler matches the same position in the view. Change the view's size through the two
    // constants and the rulers follow.
    m_horizontalRuler->setFixedWidth(kEditIconsViewWidth);
    m_verticalRuler->setFixedHeight(kEditIconsViewHeight);
    m_horizontalRuler->setClientExtent(kEditIconsViewWidth);
    m_verticalRuler->setClientExtent(kEditIconsViewHeight);
    // The rulers' zero lies in the middle of the view.
    const double originX = kEditIconsViewWidth * 0.5;
    // With the 600 by 450 view the zero lies at 300 across and 225 down. The rulers and the view
    // must be given the same offsets, or the ruler readings and the drawing would disagree.
    const double originY = kEditIconsViewHeight * 0.5;
    m_horizontalRuler->setOriginOffset(originX);
    m_verticalRuler->setOriginOffset(originY);
    m_view->setRulerOriginOffsets(originX, originY);
    // A starting unit only; prepareWithBezierPath() replaces it with the one that matches the
    // document.
    m_horizontalRuler->setMeasurementUnits(QStringLiteral("Popuguys"));
    m_verticalRuler->setMeasurementUnits(QStringLiteral("Popuguys"));

    auto* tools = new QHBoxLayout();
    tools->setSpacing(2);
    using Control = GXEditIconsView::Control;
    // Makes one tool button, places it after the earlier ones and registers it with the view under
    // its Control value. A null action leaves the click unconnected; the button is returned so
    // that the caller can connect a handler of another form, as the point type and grid buttons
    // need.
    auto addTool = [&](Control which, const char* name, const char* image, const QString& text, bool checkable,
                       void (GXEditIconsView::*action)()) {
        auto* button = new QToolButton(dialog);
        button->setObjectName(QString::fromLatin1(name));
        const QIcon icon = editIconsToolIcon(image);
        if (icon.isNull()) {
            button->setText(text);
        } else {
            button->setIcon(icon);
            button->setIconSize(QSize(kEditIconsToolImageSide, kEditIconsToolImageSide));
        }
        button->setCheckable(checkable);
        button->setAutoRaise(true);
        button->setMinimumSize(30, 26);
        tools->addWidget(button);
        // The view is the connection's context object, so the handler is dropped when the view is
        // destroyed.
        if (action)
            connect(button, &QToolButton::clicked, m_view, [view = m_view, action] { (view->*action)(); });
        m_view->setControl(which, button);
        return button;
    };
    addTool(Control::Select, "selectButton", "edit_icon_select", QStringLiteral("↖"), true,
            &GXEditIconsView::selectButtonClick);
    addTool(Control::Line, "lineButton", "edit_icon_line", QStringLiteral("╱"), true,
            &GXEditIconsView::lineButtonClick);
    addTool(Control::Curve, "curveButton", "edit_icon_curve", QStringLiteral("∿"), true,
            &GXEditIconsView::curveButtonClick);
    addTool(Control::Rect, "rectButton", "edit_icon_rect", QStringLiteral("▭"), true,
            &GXEditIconsView::rectButtonClick);
    addTool(Control::Circle, "circleButton", "edit_icon_circle", QStringLiteral("◯"), true,
            &GXEditIconsView::circleButtonClick);
    tools->addSpacing(12);
    addTool(Control::Add, "addButton", "edit_icon_add_point", QStringLiteral("+"), true,
            &GXEditIconsView::addButtonClick);
    addTool(Control::Remove, "removeButton", "edit_icon_remove_point", QStringLiteral("−"), false,
            &GXEditIconsView::removeButtonClick);
    QToolButton* pointType = addTool(Control::ChoosePointType, "choosePointTypeButton", "edit_icon_point_type",
                                     QStringLiteral("◇"), true, nullptr);
    // choosePointType() takes the button that was clicked, which does not fit the argumentless
    // actions of addTool. The corner button further down calls it too, passing itself.
    connect(pointType, &QToolButton::clicked, m_view,
            [view = m_view, pointType] { view->choosePointType(pointType); });
    addTool(Control::ClearAll, "clearAllButton", "edit_icon_clear",
            StringAdditions::localizedString(QStringLiteral("Clear")), false, &GXEditIconsView::clearAll);
    tools->addStretch(1);
    QToolButton* grid =
        addTool(Control::GridVisible, "gridVisibleButton", "edit_icon_grid", QStringLiteral("#"), true, nullptr);
    // toggled also fires when the check state is set from code, unlike clicked. The comparison
    // ignores a change that merely brings the button in line with the view, so the two cannot keep
    // triggering each other.
    connect(grid, &QToolButton::toggled, m_view, [view = m_view](bool on) {
        if (on != view->gridVisible())
            view->gridVisibleClick(on);
    });

    auto* canvas = new QGridLayout();
    // Without gaps the rulers touch the view, and their origins stay aligned with its own.
    canvas->setSpacing(0);
    // The corner between the rulers holds a pop-up of the point types of
    // its own, at hand beside the drawing.
    auto* corner = new QToolButton(dialog);
    corner->setObjectName(QStringLiteral("popUpCornerButton"));
    corner->setFixedSize(GXEditIconsRuler::kThickness, GXEditIconsRuler::kThickness);
    corner->setAutoRaise(true);
    // Clicking the corner leaves the keyboard focus where it was, so the drawing view keeps
    // receiving keys.
    corner->setFocusPolicy(Qt::NoFocus);
    if (const QIcon icon = editIconsToolIcon("edit_icon_point_type"); !icon.isNull()) {
        corner->setIcon(icon);
        corner->setIconSize(QSize(GXEditIconsRuler::kThickness - 4, GXEditIconsRuler::kThickness - 4));
    } else {
        corner->setText(QStringLiteral("◇"));
    }
    m_view->setControl(Control::Corner, corner);
    connect(corner, &QToolButton::clicked, m_view, [view = m_view, corner] { view->choosePointType(corner); });
    canvas->addWidget(corner, 0, 0);
    canvas->addWidget(m_horizontalRuler, 0, 1);
    canvas->addWidget(m_verticalRuler, 1, 0);
    canvas->addWidget(m_view, 1, 1);

    auto* buttons = new QHBoxLayout();
    auto* help = new QPushButton(QStringLiteral("?"), dialog);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setFixedWidth(28);
    // A push button in a dialog is auto-default unless told otherwise, and Enter would then press
    // it. It is switched off for all four buttons here, so Enter does not close the sheet or
    // revert the drawing by accident.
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
    // Cancel passes 0 and OK passes 1. Both go through the view rather than closing the dialog
    // directly; the view's completed signal is what closes it.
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
    // The dialog takes the size its contents ask for and cannot be resized, which suits the fixed
    // view and rulers.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The commands that reach the editor as the Edit menu's would: its own
    // history (the document's Undo never sees its steps), Select All and
    // Duplicate. Each asks the view before it runs; the view's context menu
    // shows them enabled as the view allows.
    struct SheetCommand
    {
        const char* name;
        const char* title;
        const char* command;
        // An empty sequence means that the command gets no shortcut from its action and is reached
        // through the context menu.
        QKeySequence keys;
        void (GXEditIconsView::*action)();
    };
    const SheetCommand commands[] = {
        {"editIconsUndo", "Undo", "undo:", QKeySequence(QKeySequence::Undo), &GXEditIconsView::undo},
        {"editIconsRedo", "Redo", "redo:", QKeySequence(QKeySequence::Redo), &GXEditIconsView::redo},
        // Ctrl+A is the view's own key.
        {"editIconsSelectAll", "Select All", "selectAll:", QKeySequence(), &GXEditIconsView::selectAll},
        {"editIconsDuplicate", "Duplicate", "duplicate:", QKeySequence(Qt::CTRL | Qt::Key_D),
         &GXEditIconsView::duplicate},
    };
    for (const SheetCommand& row : commands) {
        auto* item = new QAction(StringAdditions::localizedString(QString::fromLatin1(row.title)), dialog);
        item->setObjectName(QString::fromLatin1(row.name));
        // The command name travels with the action as a property, apart from the title, which is
        // localised and so unfit for identifying the command.
        item->setProperty(GXWorkspaceWidgets::actionPropertyName, QByteArray(row.command));
        if (!row.keys.isEmpty()) {
            item->setShortcut(row.keys);
            item->setShortcutContext(Qt::WindowShortcut);
        }
        // The method pointer is copied into the handler because the table is local to build() and
        // is gone by the time a command fires.
        connect(item, &QAction::triggered, m_view, [view = m_view, item, action = row.action] {
            if (view->validateMenuItem(item))
                (view->*action)();
        });
        dialog->addAction(item);
        m_commands.push_back(item);
    }
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives on the stack for the length of the blocking exec() call. Adding an action
        // to it does not transfer ownership, so the actions survive the menu and stay with the
        // dialog.
        QMenu menu(m_view);
        menu.setObjectName(QStringLiteral("editIconsContextMenu"));
        for (QAction* item : m_commands) {
            item->setEnabled(m_view->validateMenuItem(item));
            menu.addAction(item);
        }
        menu.exec(m_view->mapToGlobal(at));
        // Keys reach only enabled items: each asks the view again when it fires.
        for (QAction* item : m_commands)
            item->setEnabled(true);
    });

    connect(m_view, &GXEditIconsView::markersLocationChanged, this, &GXEditIconsController::setMarkersLocation);
    // done() closes the dialog and emits finished with the same code, which leads to finish().
    // Escape reaches finish() too, through the dialog's own reject, with code 0 and without
    // passing through the view.
    connect(m_view, &GXEditIconsView::completed, dialog, [dialog](int code) { dialog->done(code); });
    connect(dialog, &QDialog::finished, this, &GXEditIconsController::finish);
    // Runs last, when all the buttons have been registered with the view.
    m_view->updateControls();
}

// Maps a document's unit number to the name the rulers take: 1 is inches, 2 and 3 are both points,
// 4 is centimetres. Any other number falls back to the unit the rulers start with.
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

// Inches get a step of 72, the number of points in an inch, so grid lines fall on whole inches.
// Every other unit, centimetres and unknown numbers included, gets 50, which divides the 600 point
// width into 12 steps.
double GXEditIconsController::gridStepForDocumentUnit(qint32 units) { return units == 1 ? 72 : 50; }

// Sets the units of both rulers, the grid step and the path to edit, building the dialog if
// needed. Call it before beginSheetForWindow(), which shows whatever the view holds at that
// moment.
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
    // One callback is held at a time: starting a sheet replaces whatever was stored before.
    m_didEnd = std::move(didEnd);
    if (parentWindow) {
        // Reparenting a widget without passing flags would clear its window flags and embed it in
        // the parent. Passing the old flags along with Sheet and Dialog keeps it a separate
        // window. From here on the parent window owns the dialog.
        dialog->setParent(parentWindow, dialog->windowFlags() | Qt::Sheet | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    // open() returns at once; the result arrives later through the finished signal and the stored
    // callback, so callers must not expect the edited path right after this call.
    dialog->open();
    m_view->setFocus(Qt::OtherFocusReason);
}

void GXEditIconsController::showPanelForWindow(QWidget* parentWindow, const std::optional<BezierPath>& path,
                                               DidEnd didEnd)
{
    // Unit 3, points with a grid step of 50, applies when the parent is null, is not a document
    // window or has no document.
    qint32 units = 3;
    if (auto* documentWindow = qobject_cast<GXWindowController*>(parentWindow))
        if (GX3Document* document = documentWindow->document())
            units = document->units();
    prepareWithBezierPath(path, units);
    beginSheetForWindow(parentWindow, std::move(didEnd));
}

// The view goes away with the dialog, so m_dialog is checked before m_view is touched; without a
// dialog the result is an empty path.
BezierPath GXEditIconsController::bezierPath() const { return m_dialog ? m_view->bezierPath() : BezierPath(); }

void GXEditIconsController::finish(int returnCode)
{
    if (m_dialog) {
        m_dialog->hide();
        // A cursor set while drawing must not remain on the view when the sheet is opened again.
        m_view->unsetCursor();
    }
    // The callback is taken out of the member before it runs, so it is called at most once and may
    // itself start a new sheet, whose callback would otherwise be wiped. The explicit null is
    // needed because a moved-from callable is not guaranteed to be empty.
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

// Gives a local file address for the help page, or an empty one when the resource lookup finds
// nothing; help() tests for that.
QUrl GXEditIconsController::helpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(kEditIconsHelpPage);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void GXEditIconsController::help()
{
    const QUrl url = helpPageUrl();
    // A missing page is only logged. A page that exists but cannot be opened is logged and also
    // reported to the user over the dialog.
    if (url.isEmpty()) {
        qCWarning(lcEditIconsSheet) << "The help page is missing from the resources:" << kEditIconsHelpPage;
        return;
    }
    if (!m_urlOpener(url)) {
        qCWarning(lcEditIconsSheet) << "Could not open the help page" << url.toString();
        WindowAdditions::tellHelpPageNotShown(m_dialog, url);
    }
}

// Finds a button by the object name given in build(), such as "okButton" or "gridVisibleButton".
// Unlike the accessors above it does not build the dialog, and gives null when there is none or no
// button has that name. The commands, such as "editIconsUndo", are actions and are not found here.
QAbstractButton* GXEditIconsController::button(const QString& objectName) const
{
    return m_dialog ? m_dialog->findChild<QAbstractButton*>(objectName) : nullptr;
}
