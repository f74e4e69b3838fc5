#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class GXEditIconsRuler;
class GXEditIconsView;
class QAbstractButton;
class QAction;
class QDialog;
class QWidget;

// The shape editor sheet: a window-modal dialog in which the user redraws a
// layer's outline as one path (the view GXEditIconsView) between a
// horizontal and a vertical ruler in the document's unit, with the tools,
// OK, Cancel, Revert and Help. One for the whole process. The document window
// prepares it with the outline and the document's unit, begins it on
// itself and, when it ends with 1 (OK), reads the outline back.
class GXEditIconsController : public QObject
{
    Q_OBJECT

public:
    // The return code the sheet ends with: 1 OK, 0 Cancel.
    using DidEnd = std::function<void(int returnCode)>;

    static GXEditIconsController* sharedEditIconsController();

    GXEditIconsController();
    ~GXEditIconsController() override;

    // The dialog, built on first use.
    QDialog* window();
    GXEditIconsView* view();
    GXEditIconsRuler* horizontalRuler();
    GXEditIconsRuler* verticalRuler();

    // Loads the outline to edit (none: an empty drawing), its revert point and
    // a fresh history, and sets the rulers' unit and the grid step from the
    // document's unit (0 millimetres … 4 centimetres).
    void prepareWithBezierPath(const std::optional<BezierPath>& path, qint32 units);
    // Shows the editor window-modal on `window`; `didEnd` hears its code
    // once when it closes.
    void beginSheetForWindow(QWidget* window, DidEnd didEnd);
    // Prepares with the unit of the window's document (points for a window
    // that shows no document) and begins the sheet on it.
    void showPanelForWindow(QWidget* window, const std::optional<BezierPath>& path, DidEnd didEnd);
    // The outline as the user left it.
    BezierPath bezierPath() const;

    // The ruler unit and grid step for a document unit.
    static QString rulerUnitForDocumentUnit(qint32 units);
    static double gridStepForDocumentUnit(qint32 units);

    // Moves the rulers' markers to a location of the view (view coordinates).
    void setMarkersLocation(const QPointF& location);

    // Opens the editor's help page, shipped with the application, in the
    // desktop's browser.
    void help();
    static QUrl helpPageUrl();
    // Tests watch what would be opened.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

    // The sheet's Undo, Redo, Select All and Duplicate items.
    const std::vector<QAction*>& commands() const { return m_commands; }

    // The sheet's buttons by name, for tests and the road test.
    QAbstractButton* button(const QString& objectName) const;

private:
    void build();
    void finish(int returnCode);

    QPointer<QDialog> m_dialog;
    GXEditIconsView* m_view = nullptr;
    GXEditIconsRuler* m_horizontalRuler = nullptr;
    GXEditIconsRuler* m_verticalRuler = nullptr;
    // Undo, Redo, Select All and Duplicate as the sheet's items.
    std::vector<QAction*> m_commands;
    DidEnd m_didEnd;
    std::function<bool(const QUrl&)> m_urlOpener;
};
