#pragma once

#include <OGRE/OgreVector.h>

#include <cstddef>
#include <vector>

namespace Procedural {

// Which side of the walking direction the outside of the solid lies on.
enum Side { SIDE_LEFT = 0, SIDE_RIGHT = 1 };

// A 2D outline in single precision: points walked in order, open or closed,
// and the side on which the outside of the solid lies. The extrusion reads
// the out side to know which way the walls face; holes simply carry the other
// side than outer contours walked the same way.
class Shape
{
public:
    Shape() = default;

    Shape& addPoint(const Ogre::Vector2& point);
    Shape& addPoint(Ogre::Real x, Ogre::Real y) { return addPoint(Ogre::Vector2(x, y)); }

    // A closed shape joins its last point back to its first; the closing
    // point is not stored twice.
    Shape& close() { m_closed = true; return *this; }
    bool isClosed() const { return m_closed; }

    // A new shape's out side is right.
    Shape& setOutSide(Side side) { m_outSide = side; return *this; }
    Side getOutSide() const { return m_outSide; }
    Shape& switchSide();

    std::size_t getPointCount() const { return m_points.size(); }
    const std::vector<Ogre::Vector2>& getPoints() const { return m_points; }
    std::vector<Ogre::Vector2>& getPointsReference() { return m_points; }
    // Index must be in [0, getPointCount()).
    const Ogre::Vector2& getPoint(std::size_t index) const { return m_points[index]; }

    // Segments: one per pair of neighbouring points, plus the closing one of a
    // closed shape.
    std::size_t getSegCount() const;

    // Unit direction of the segment leaving / arriving at point `index`. At
    // the ends of an open shape, where one of them is missing, the other is
    // used; a closed shape wraps around. Zero for a shape of fewer than two
    // points or a zero-length segment.
    Ogre::Vector2 getDirectionAfter(std::size_t index) const;
    Ogre::Vector2 getDirectionBefore(std::size_t index) const;
    // Those directions turned a quarter towards the out side: (-dy, dx) for
    // the left side, (dy, -dx) for the right.
    Ogre::Vector2 getNormalAfter(std::size_t index) const;
    Ogre::Vector2 getNormalBefore(std::size_t index) const;
    // Unit normal at a point towards the out side: the average of the normals
    // of the two segments that meet there (the one normal there is at the end
    // of an open shape; the leaving one where the two cancel).
    Ogre::Vector2 getAvgNormal(std::size_t index) const;

    // Length walked along the shape from point `first` to point `last`
    // (first <= last < getPointCount()); 0 when last <= first.
    Ogre::Real getLengthBetween(std::size_t first, std::size_t last) const;
    // Length of every segment, the closing one of a closed shape included.
    Ogre::Real getTotalLength() const;

private:
    Ogre::Vector2 sideNormal(const Ogre::Vector2& direction) const;

    std::vector<Ogre::Vector2> m_points;
    bool m_closed = false;
    Side m_outSide = SIDE_RIGHT;
};

} // namespace Procedural
