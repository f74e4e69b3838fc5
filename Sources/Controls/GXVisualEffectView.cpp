/*
 * Paints a flat rectangle or ellipse behind other content and, on request, ties its geometry to
 * the parent widget. The parent's resizes arrive through an event filter, so no layout is needed.
 * Changing the mask only schedules a repaint, and the colour is worked out anew at each paint.
 */
#include "Sources/Controls/GXVisualEffectView.h"

#include "Sources/Foundation/ColorAdditions.h"

#include <QEvent>
#include <QPainter>

GXVisualEffectView::GXVisualEffectView(QWidget* parent, Fill fill)
    : QWidget(parent)
    , m_fill(fill)
{
    // A backdrop takes no input: clicks reach the window's content.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QColor GXVisualEffectView::fillColor() const
{
    return m_fill == Fill::Dark ? QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.92f)
                                : ColorAdditions::sharpContentViewColor();
}

void GXVisualEffectView::setEllipticMask(bool ellipse)
{
    m_ellipse = ellipse;
    update();
}

void GXVisualEffectView::setFollowsParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    setGeometry(parent->rect());
    lower();
    parent->installEventFilter(this);
}

bool GXVisualEffectView::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only watched, not consumed: the result comes from the base class, so the
    // parent still handles its own event.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void GXVisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_ellipse);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    if (m_ellipse)
        painter.drawEllipse(QRectF(rect()));
    else
        painter.drawRect(rect());
}
