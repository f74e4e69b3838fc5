/*
 * Draws part of a representation by scaling the whole of it so that the wanted part lands on the
 * destination, with the rest clipped away.
 */
#include "Platform/Graphics/ImageRepresentation.h"

#include <QPainter>

ImageRepresentation::~ImageRepresentation() = default;

bool ImageRepresentation::drawRectInRect(QPainter& painter, const QRectF& source, const QRectF& rect) const
{
    const QSizeF own = size();
    if (source.isEmpty() || source == QRectF(QPointF(0, 0), own))
        return drawInRect(painter, rect);
    const double sx = rect.width() / source.width();
    const double sy = rect.height() / source.height();
    // With source x 10 and width 20 going to a rect at x 0, width 40, sx is 2 and the whole starts
    // at x -20.
    const QRectF whole(rect.x() - source.x() * sx, rect.y() - source.y() * sy, own.width() * sx, own.height() * sy);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    const bool drawn = drawInRect(painter, whole);
    painter.restore();
    return drawn;
}
