#pragma once

#include "Sources/Ogre/Procedural/ProceduralShape.h"

#include <cstddef>
#include <vector>

namespace Procedural {

// An ordered list of shapes: the outer contours and holes of one outline,
// the input of the extrusion.
class MultiShape
{
public:
    MultiShape() = default;

    MultiShape& addShape(const Shape& shape);
    MultiShape& addShape(Shape&& shape);
    // Appends every shape of another multi-shape.
    MultiShape& addMultiShape(const MultiShape& other);

    std::size_t getShapeCount() const { return m_shapes.size(); }
    bool isEmpty() const { return m_shapes.empty(); }
    // Index must be in [0, getShapeCount()).
    const Shape& getShape(std::size_t index) const { return m_shapes[index]; }
    Shape& getShape(std::size_t index) { return m_shapes[index]; }
    const std::vector<Shape>& getShapes() const { return m_shapes; }
    std::vector<Shape>& getShapesReference() { return m_shapes; }

    // Total number of points of all shapes.
    std::size_t getPointCount() const;
    // Flips the out side of every shape.
    MultiShape& switchSide();
    void clear() { m_shapes.clear(); }

private:
    std::vector<Shape> m_shapes;
};

} // namespace Procedural
