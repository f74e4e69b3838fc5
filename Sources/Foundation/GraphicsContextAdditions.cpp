/*
 * Reads the painter's transform to device pixels and uses it to move points onto pixel centres.
 * The overload taking a painter fetches the transform and leaves the work to the one taking a
 * transform.
 */
#include "Sources/Foundation/GraphicsContextAdditions.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QLoggingCategory>
#include <QPainter>

#include <cmath>

namespace GraphicsContextAdditions {

QTransform currentTransform(const QPainter& painter)
{
    return painter.combinedTransform();
}

void logCurrentTransform(const QPainter& painter)
{
    const QTransform t = currentTransform(painter);
    qCInfo(lcFoundation).noquote() << QString::asprintf("%f %f %f %f %f %f", t.m11(), t.m12(), t.m21(), t.m22(),
                                                             t.dx(), t.dy());
}

QPointF prettyPoint(const QTransform& currentTransform, const QPointF& point)
{
    bool invertible = false;
    const QTransform back = currentTransform.inverted(&invertible);
    if (!invertible)
        return point;
    const QPointF device = currentTransform.map(point);
    // An overflowing or non-finite coordinate has no pixel, so the point is left alone.
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()))
        return point;
    // At a scale of 2, x = 3.3 maps to 6.6, becomes 6.5 and returns as 3.25.
    return back.map(QPointF(std::floor(device.x()) + 0.5, std::floor(device.y()) + 0.5));
}

QPointF prettyPoint(const QPainter& painter, const QPointF& point)
{
    return prettyPoint(currentTransform(painter), point);
}

} // namespace GraphicsContextAdditions
