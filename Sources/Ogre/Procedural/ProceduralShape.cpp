/*
 * Answers geometric questions about a 2D outline from its stored points, the closed flag and the
 * out side. Directions are worked out from neighbouring points, normals are those directions
 * turned by a quarter, and the average normal combines the two normals at a point. Nothing is
 * cached, so a change to the points or the side shows in the next call.
 */
#include "Sources/Ogre/Procedural/ProceduralShape.h"

namespace Procedural {

Shape& Shape::addPoint(const Ogre::Vector2& point)
{
    m_points.push_back(point);
    return *this;
}

Shape& Shape::switchSide()
{
    m_outSide = m_outSide == SIDE_LEFT ? SIDE_RIGHT : SIDE_LEFT;
    return *this;
}

std::size_t Shape::getSegCount() const
{
    const std::size_t count = m_points.size();
    if (count < 2)
        return 0;
    // Four points make four segments when closed, three when open.
    return m_closed ? count : count - 1;
}

static Ogre::Vector2 unitOrZero(Ogre::Vector2 vector)
{
    // A zero-length segment has no direction; normalising it would divide by
    // zero.
    if (vector.squaredLength() <= 0)
        return Ogre::Vector2::ZERO;
    vector.normalise();
    return vector;
}

Ogre::Vector2 Shape::getDirectionAfter(std::size_t index) const
{
    const std::size_t count = m_points.size();
    if (count < 2 || index >= count)
        return Ogre::Vector2::ZERO;
    if (index + 1 < count)
        return unitOrZero(m_points[index + 1] - m_points[index]);
    if (m_closed)
        return unitOrZero(m_points[0] - m_points[index]);
    // The last point of an open shape; with at least two points, index - 1 is valid.
    return unitOrZero(m_points[index] - m_points[index - 1]);
}

Ogre::Vector2 Shape::getDirectionBefore(std::size_t index) const
{
    const std::size_t count = m_points.size();
    if (count < 2 || index >= count)
        return Ogre::Vector2::ZERO;
    if (index > 0)
        return unitOrZero(m_points[index] - m_points[index - 1]);
    if (m_closed)
        return unitOrZero(m_points[0] - m_points[count - 1]);
    return unitOrZero(m_points[1] - m_points[0]);
}

Ogre::Vector2 Shape::sideNormal(const Ogre::Vector2& direction) const
{
    // Walking along (1, 0), the left side gives (0, 1) and the right side (0, -1).
    if (m_outSide == SIDE_LEFT)
        return Ogre::Vector2(-direction.y, direction.x);
    return Ogre::Vector2(direction.y, -direction.x);
}

Ogre::Vector2 Shape::getNormalAfter(std::size_t index) const
{
    return sideNormal(getDirectionAfter(index));
}

Ogre::Vector2 Shape::getNormalBefore(std::size_t index) const
{
    return sideNormal(getDirectionBefore(index));
}

Ogre::Vector2 Shape::getAvgNormal(std::size_t index) const
{
    const Ogre::Vector2 after = getNormalAfter(index);
    const Ogre::Vector2 sum = getNormalBefore(index) + after;
    // The normals cancel where the outline doubles back on itself, leaving a sum with no usable
    // direction.
    if (sum.squaredLength() <= 1e-12f)
        return after;
    return unitOrZero(sum);
}

Ogre::Real Shape::getLengthBetween(std::size_t first, std::size_t last) const
{
    Ogre::Real total = 0;
    // The second condition stops at the last stored point, so the closing segment is never counted
    // here.
    for (std::size_t i = first; i < last && i + 1 < m_points.size(); ++i)
        total += m_points[i].distance(m_points[i + 1]);
    return total;
}

Ogre::Real Shape::getTotalLength() const
{
    // Without points, size() - 1 would wrap around and back() and front() would have nothing to
    // refer to.
    if (m_points.empty())
        return 0;
    Ogre::Real total = getLengthBetween(0, m_points.size() - 1);
    if (m_closed)
        total += m_points.back().distance(m_points.front());
    return total;
}

} // namespace Procedural
