#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QUrl;
class QWidget;

// The application's additions to windows and views.
namespace WindowAdditions {

// Moves the window (no animation, no repaint) so that its frame's top-left
// corner is at the point (global coordinates), then keeps it on its
// screen's available area: its left edge not left of the area's, otherwise
// its right edge not beyond the area's, and its bottom edge not below the
// area's (the top is not limited). A window without a screen is kept to the
// empty area at the origin.
void positionFromPoint(QWidget& window, const QPoint& topLeft);

// Where a pop-over opens relative to the control that opens it.
enum class PopoverEdge {
    Below,  // under the control, centred on it (above when there is no room)
    Beside, // right of the control, its middle in line (left when no room)
};

// The frame of a pop-over of `size` opened at `anchor` (the control's frame;
// all global coordinates), within `area` (the screen's available geometry)
// and wholly above or wholly below `keepClear` (the window's toolbar; empty
// for none), on the side of the anchor, or below a toolbar that holds the
// anchor, unless the other side has more room. A pop-over that does not fit
// the room it gets is made smaller; `gap` points stand between it and the
// anchor.
QRect popoverFrame(const QSize& size, const QRect& anchor, const QRect& area, const QRect& keepClear,
                   PopoverEdge edge, int gap = 2);

// The toolbar of the document window that holds `view`, in global
// coordinates; empty when its window has none shown.
QRect toolbarFrame(const QWidget* view);

// Places the pop-over window `popover` (of its present size) next to
// `sender` with popoverFrame(), on the sender's screen, clear of the
// sender's window's toolbar.
void placePopover(QWidget& popover, const QWidget& sender, PopoverEdge edge, int gap = 2);

// Moves the top-level window so that its whole frame lies on its screen's
// available area, as far as it fits (the top-left corner wins). A window the
// window manager has not framed yet is checked once more when its frame is
// known (within a few seconds of the call).
void keepOnScreen(QWidget& window);

// The view followed by all of its descendant widgets, each before its own
// children, children in their order; empty for a null view.
QList<QWidget*> allSubviews(QWidget* view);

// A help page the desktop could not show (no program for web pages is set
// up, or none answers): says so over `parent` in a window of its own that
// names the page's file, so that a Help button never does nothing. The
// window is not modal and deletes itself when closed; returns it.
QWidget* tellHelpPageNotShown(QWidget* parent, const QUrl& page);

} // namespace WindowAdditions
