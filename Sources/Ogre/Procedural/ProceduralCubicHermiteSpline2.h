#pragma once

#include "Sources/Ogre/Procedural/ProceduralShape.h"

#include <cstddef>
#include <vector>

namespace Procedural {

// How a control point's tangents are made when the spline is realised.
enum AutoTangentMode {
    // The tangents given with each point are used as they are.
    AT_NONE = 0,
    // Each tangent is the chord to the neighbouring point on its side, so a
    // spline through two points realises evenly spaced points on the line.
    AT_STRAIGHT = 1,
};

// A 2D cubic Hermite spline: control points with a position, an incoming
// and an outgoing tangent; every span between two control points is a cubic
// Hermite curve, realised as a fixed number of straight segments.
class CubicHermiteSpline2
{
public:
    struct ControlPoint
    {
        Ogre::Vector2 position;
        Ogre::Vector2 tangentBefore;
        Ogre::Vector2 tangentAfter;
    };

    CubicHermiteSpline2() = default;

    CubicHermiteSpline2& addPoint(const Ogre::Vector2& position, const Ogre::Vector2& tangentBefore,
                                  const Ogre::Vector2& tangentAfter);
    // A point whose tangents come from the automatic mode.
    CubicHermiteSpline2& addPoint(const Ogre::Vector2& position);

    CubicHermiteSpline2& setAutoTangentMode(AutoTangentMode mode) { m_autoTangentMode = mode; return *this; }
    AutoTangentMode getAutoTangentMode() const { return m_autoTangentMode; }
    // Segments per span; at least 1.
    CubicHermiteSpline2& setNumSeg(unsigned numSeg) { m_numSeg = numSeg < 1 ? 1 : numSeg; return *this; }
    unsigned getNumSeg() const { return m_numSeg; }
    // A closed spline has a span from the last point back to the first.
    CubicHermiteSpline2& close() { m_closed = true; return *this; }
    bool isClosed() const { return m_closed; }

    const std::vector<ControlPoint>& getPoints() const { return m_points; }

    // The realised points: numSeg points per span from the span's start, and
    // for an open spline the last control point at the end. A closed spline
    // gives a closed shape. Fewer than two points give their positions only.
    Shape realizeShape() const;

private:
    ControlPoint effectivePoint(std::size_t index) const;

    std::vector<ControlPoint> m_points;
    AutoTangentMode m_autoTangentMode = AT_NONE;
    unsigned m_numSeg = 4;
    bool m_closed = false;
};

} // namespace Procedural
