#include "Platform/Graphics/FlippedCoordinates.h"

#include <QImage>
#include <QPainter>

namespace FlippedCoordinates {

QTransform modelToPainter(qreal height)
{
    return QTransform(1.0, 0.0, 0.0, -1.0, 0.0, height);
}

QPointF toPainter(const QPointF& point, qreal height)
{
    return {point.x(), height - point.y()};
}

QRectF toPainter(const QRectF& rect, qreal height)
{
    // The model rectangle's bottom edge (its origin's y) becomes the
    // painter rectangle's bottom, so the top-left corner comes from the
    // model's top edge.
    return QRectF(rect.x(), height - (rect.y() + rect.height()), rect.width(), rect.height());
}

QTransform toPainter(const QTransform& modelTransform, qreal height)
{
    const QTransform flip = modelToPainter(height);
    // Painter point -> model (flip), apply, back to painter (flip).
    return flip * modelTransform * flip;
}

QPointF toModel(const QPointF& painterPoint, qreal height)
{
    return toPainter(painterPoint, height);
}

QRectF toModel(const QRectF& painterRect, qreal height)
{
    return toPainter(painterRect, height);
}

void setUpPainter(QPainter& painter, qreal height)
{
    painter.setTransform(modelToPainter(height), true);
}

void drawImage(QPainter& painter, const QRectF& modelRect, const QImage& image)
{
    // Under the flip the image would come out upside down: flip it back
    // about the rectangle's horizontal middle line.
    painter.save();
    const qreal middle = modelRect.y() + modelRect.height() / 2.0;
    painter.translate(0.0, middle);
    painter.scale(1.0, -1.0);
    painter.translate(0.0, -middle);
    painter.drawImage(modelRect, image);
    painter.restore();
}

} // namespace FlippedCoordinates
