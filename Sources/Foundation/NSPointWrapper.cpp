/*
 * Stores a point's coordinates and announces each write, even one that leaves the value unchanged;
 * the constructor fills them in silently.
 */
#include "Sources/Foundation/NSPointWrapper.h"

NSPointWrapper::NSPointWrapper(const QPointF& point, const QVariant& delegate, QObject* parent)
    : QObject(parent), m_delegate(delegate), m_x(point.x()), m_y(point.y())
{
}

void NSPointWrapper::setX(double x)
{
    m_x = x;
    emit xChanged();
}

void NSPointWrapper::setY(double y)
{
    m_y = y;
    emit yChanged();
}

void NSPointWrapper::setValue(const QPointF& point)
{
    setX(point.x());
    setY(point.y());
}
