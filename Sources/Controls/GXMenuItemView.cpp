/*
 * Builds a menu item out of widgets and keeps its look in step with the menu's active action.
 * addToMenu wraps a view in a QWidgetAction and connects the menu's signals to updateHighlights,
 * which recolours the item views found through the menu's actions. Pointer entry makes the item's
 * action active, and a release inside the view triggers that action and closes the menu. A view
 * constructed directly has no action, so it shows its content but neither highlights nor triggers.
 */
#include "Sources/Controls/GXMenuItemView.h"

#include "Sources/Foundation/ColorAdditions.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidgetAction>

GXMenuItemView::GXMenuItemView(const QRectF& frame, const QString& title, const QImage& image, QWidget* parent)
    : GXBackgroundView(parent)
{
    setGeometry(frame.toRect());
    setFixedSize(frame.size().toSize());
    // The inner backdrop: inset 4 left and right, 2 top and bottom.
    m_backgroundView = new GXBackgroundView(this);
    const QSizeF inner(frame.width() - 8, frame.height() - 4);
    m_backgroundView->setGeometry(QRectF(QPointF(4, 2), inner).toRect());
    m_backgroundView->setCornerRadius(6);

    m_textField = new QLabel(title, m_backgroundView);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setAutoFillBackground(false);
    m_textField->adjustSize();
    // A fitted field keeps a small inset after its text, which the picture
    // overlaps by 4 points.
    m_textField->resize(m_textField->width() + 6, m_textField->height());
    const QSizeF titleSize = m_textField->size();
    // y-up: (inner height − title height) / 2 − 1 above the inner bottom edge.
    const double titleY = (inner.height() - titleSize.height()) / 2 - 1;
    // Turns the y-up figure into Qt's y-down position. With a frame 30 high the inner height is
    // 26; a title 16 high gets titleY (26 - 16) / 2 - 1 = 4 and lands at y 26 - 4 - 16 = 6.
    m_textField->move(8, qRound(inner.height() - titleY - titleSize.height()));

    m_imageView = new QLabel(m_backgroundView);
    m_imageView->setFrameShape(QFrame::NoFrame);
    const QSize imageSize = image.isNull() ? QSize(0, 0) : image.deviceIndependentSize().toSize();
    if (!image.isNull())
        m_imageView->setPixmap(QPixmap::fromImage(image));
    // After the title, 8 points above the inner bottom edge.
    m_imageView->setGeometry(m_textField->geometry().right() + 1 - 4,
                             qRound(inner.height() - 8 - imageSize.height()), imageSize.width(),
                             imageSize.height());
    if (image.isNull())
        m_imageView->hide();
    setHighlightLook(false);
}

QWidgetAction* GXMenuItemView::addToMenu(QMenu& menu, const QSizeF& size, const QString& title, const QImage& image)
{
    auto* action = new QWidgetAction(&menu);
    action->setText(title);
    auto* view = new GXMenuItemView(QRectF(QPointF(), size), title, image);
    view->setAccessibleName(title);
    view->m_action = action;
    action->setDefaultWidget(view);
    menu.addAction(action);
    // The property marks the menu as connected, so adding ten items still leaves one pair of
    // connections. The aboutToShow connection refreshes the looks before the menu appears, when
    // hovered has not yet been sent for that showing.
    if (!menu.property("gxMenuItemViews").toBool()) {
        menu.setProperty("gxMenuItemViews", true);
        QMenu* target = &menu;
        QObject::connect(&menu, &QMenu::hovered, &menu, [target] { updateHighlights(*target); });
        QObject::connect(&menu, &QMenu::aboutToShow, &menu, [target] { updateHighlights(*target); });
    }
    return action;
}

QMenu* GXMenuItemView::menu() const
{
    // Walks up the parents because the view becomes a descendant of the menu only once its action
    // is added; before that the result is null and callers must check it.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(widget))
            return menu;
    }
    return nullptr;
}

bool GXMenuItemView::isHighlighted() const
{
    const QMenu* menu = this->menu();
    return menu && m_action && menu->activeAction() == m_action;
}

void GXMenuItemView::setHighlightLook(bool highlighted)
{
    m_backgroundView->setBackgroundColor(highlighted ? ColorAdditions::accentColor() : QColor());
    const QColor text = highlighted ? QColor::fromRgbF(0.9f, 0.9f, 0.9f) : ColorAdditions::sharpAlternateTextColor();
    // The label is a guarded pointer that setTextField can replace or clear, so it may be null
    // here. QLabel draws plain text in the WindowText role.
    if (m_textField) {
        QPalette palette = m_textField->palette();
        palette.setColor(QPalette::WindowText, text);
        m_textField->setPalette(palette);
    }
}

void GXMenuItemView::updateHighlights(QMenu& menu)
{
    // Without an active action this is null, which equals no entry of the list, so the item views
    // all go back to the plain look.
    const QAction* active = menu.activeAction();
    for (QAction* action : menu.actions()) {
        auto* widgetAction = qobject_cast<QWidgetAction*>(action);
        auto* view = widgetAction ? qobject_cast<GXMenuItemView*>(widgetAction->defaultWidget()) : nullptr;
        if (view)
            view->setHighlightLook(action == active);
    }
}

void GXMenuItemView::enterEvent(QEnterEvent* event)
{
    if (QMenu* menu = this->menu(); menu && m_action)
        menu->setActiveAction(m_action);
    GXBackgroundView::enterEvent(event);
}

void GXMenuItemView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from passing on to the parent menu and makes this view receive
    // the matching release.
    event->accept();
}

void GXMenuItemView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release outside the view, after dragging off it, triggers nothing and leaves the menu
    // open.
    if (!rect().contains(event->position().toPoint()) || !m_action)
        return;
    QMenu* menu = this->menu();
    m_action->activate(QAction::Trigger);
    if (menu)
        menu->close();
}
