/*
 * Places a window within its screen's available area and collects a widget with its descendants,
 * as two independent functions.
 */
#include "Sources/Window/WindowAdditions.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace WindowAdditions {

void positionFromPoint(QWidget& window, const QPoint& topLeft)
{
    window.move(topLeft);
    const QScreen* screen = window.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
    // Frame edges, exclusive right and bottom, as the screen's area has them.
    QRect frame = window.frameGeometry();
    // Only the frame's size is taken from the window, because the window system may apply the move
    // later.
    frame.moveTopLeft(topLeft);
    QPoint position = topLeft;
    if (frame.left() < visible.left())
        position.setX(visible.left());
    else if (frame.left() + frame.width() > visible.left() + visible.width())
        position.setX(visible.left() + visible.width() - frame.width());
    // With an area 1000 high, a 300 high frame at 800 would end at 1100, so it goes to 700.
    if (frame.top() + frame.height() > visible.top() + visible.height())
        position.setY(visible.top() + visible.height() - frame.height());
    if (position != topLeft)
        window.move(position);
}

QList<QWidget*> allSubviews(QWidget* view)
{
    QList<QWidget*> views;
    if (!view)
        return views;
    views.append(view);
    for (QObject* child : view->children()) {
        // A child window is skipped together with its subtree.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            views.append(allSubviews(widget));
    }
    return views;
}

} // namespace WindowAdditions
