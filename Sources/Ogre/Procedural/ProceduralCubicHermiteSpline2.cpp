/*
 * Collects control points and turns them into a polyline by sampling a cubic Hermite curve over
 * each span. Tangents are resolved only during realisation, on copies, so the stored points stay
 * as given and the mode or closure may be set after points are added.
 */
#include "Sources/Ogre/Procedural/ProceduralCubicHermiteSpline2.h"

namespace Procedural {

CubicHermiteSpline2& CubicHermiteSpline2::addPoint(const Ogre::Vector2& position, const Ogre::Vector2& tangentBefore,
                                                   const Ogre::Vector2& tangentAfter)
{
    m_points.push_back({position, tangentBefore, tangentAfter});
    return *this;
}

CubicHermiteSpline2& CubicHermiteSpline2::addPoint(const Ogre::Vector2& position)
{
    // Outside AT_STRAIGHT these zeros are used as real tangents, which bunches the samples towards
    // the span's ends.
    return addPoint(position, Ogre::Vector2::ZERO, Ogre::Vector2::ZERO);
}

CubicHermiteSpline2::ControlPoint CubicHermiteSpline2::effectivePoint(std::size_t index) const
{
    ControlPoint point = m_points[index];
    if (m_autoTangentMode != AT_STRAIGHT)
        return point;
    const std::size_t count = m_points.size();
    const bool hasPrevious = index > 0 || m_closed;
    const bool hasNext = index + 1 < count || m_closed;
    // Adding count before subtracting keeps the unsigned index from wrapping below zero: index 0
    // of 4 gives 3.
    const Ogre::Vector2& previous = m_points[(index + count - 1) % count].position;
    const Ogre::Vector2& next = m_points[(index + 1) % count].position;
    if (hasPrevious)
        point.tangentBefore = point.position - previous;
    if (hasNext)
        point.tangentAfter = next - point.position;
    // At the ends of an open spline the one chord there serves both sides.
    if (!hasPrevious)
        point.tangentBefore = point.tangentAfter;
    if (!hasNext)
        point.tangentAfter = point.tangentBefore;
    return point;
}

Shape CubicHermiteSpline2::realizeShape() const
{
    Shape shape;
    const std::size_t count = m_points.size();
    if (count < 2) {
        for (const ControlPoint& point : m_points)
            shape.addPoint(point.position);
        return shape;
    }
    const std::size_t spans = m_closed ? count : count - 1;
    for (std::size_t span = 0; span < spans; ++span) {
        const ControlPoint a = effectivePoint(span);
        const ControlPoint b = effectivePoint((span + 1) % count);
        // Stops short of t = 1, since the next span emits the shared point.
        for (unsigned j = 0; j < m_numSeg; ++j) {
            const Ogre::Real t = Ogre::Real(j) / Ogre::Real(m_numSeg);
            const Ogre::Real t2 = t * t;
            const Ogre::Real t3 = t2 * t;
            const Ogre::Real h00 = 2 * t3 - 3 * t2 + 1;
            const Ogre::Real h10 = t3 - 2 * t2 + t;
            const Ogre::Real h01 = -2 * t3 + 3 * t2;
            const Ogre::Real h11 = t3 - t2;
            // With both tangents equal to the chord, the weights h10 + h01 + h11 sum to t: at
            // 0.25, 0.140625 + 0.15625 − 0.046875 = 0.25.
            shape.addPoint(a.position * h00 + a.tangentAfter * h10 + b.position * h01 + b.tangentBefore * h11);
        }
    }
    if (m_closed)
        shape.close();
    else
        shape.addPoint(m_points.back().position);
    return shape;
}

} // namespace Procedural
