/*
 * Collects shapes in order by copy, by move or by whole list; the calls that change it return the
 * object itself, so they can be chained.
 */
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

namespace Procedural {

MultiShape& MultiShape::addShape(const Shape& shape)
{
    m_shapes.push_back(shape);
    return *this;
}

MultiShape& MultiShape::addShape(Shape&& shape)
{
    m_shapes.push_back(std::move(shape));
    return *this;
}

MultiShape& MultiShape::addMultiShape(const MultiShape& other)
{
    m_shapes.insert(m_shapes.end(), other.m_shapes.begin(), other.m_shapes.end());
    return *this;
}

std::size_t MultiShape::getPointCount() const
{
    std::size_t total = 0;
    for (const Shape& shape : m_shapes)
        total += shape.getPointCount();
    return total;
}

// Contours and holes flip together, so they stay opposite to one another.
MultiShape& MultiShape::switchSide()
{
    for (Shape& shape : m_shapes)
        shape.switchSide();
    return *this;
}

} // namespace Procedural
