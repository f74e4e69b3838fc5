#pragma once

#include <QList>
#include <QPoint>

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

// The view followed by all of its descendant widgets, each before its own
// children, children in their order; empty for a null view.
QList<QWidget*> allSubviews(QWidget* view);

} // namespace WindowAdditions
