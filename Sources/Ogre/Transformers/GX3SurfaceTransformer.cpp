/*
 * Maps each vertex's level linearly from the mesh's own range onto the gap between two surfaces,
 * which are sampled at that vertex's other two coordinates.
 */
#include "Sources/Ogre/Transformers/GX3SurfaceTransformer.h"

void GX3SurfaceTransformer::transform(Procedural::TriangleBuffer& buffer) const
{
    if (!mLowerSurface || !mUpperSurface || mAxisIndex < 0 || mAxisIndex > 2)
        return;
    const Ogre::AxisAlignedBox box = positionBounds(buffer);
    if (box.isNull())
        return;
    const std::size_t axis = std::size_t(mAxisIndex);
    // The two remaining axes in ascending order: 1 and 2 for x, 0 and 2 for y, 0 and 1 for z.
    const std::size_t first = axis == 0 ? 1 : 0;
    const std::size_t second = axis == 2 ? 1 : 2;
    const double low = box.getMinimum()[axis];
    const double high = box.getMaximum()[axis];
    const double span = high - low;
    for (auto& vertex : buffer.getVertices()) {
        Ogre::Vector3& p = vertex.position;
        const double lowerLevel = low - mLowerOffset;
        const double upperLevel = high + mUpperOffset;
        // The lower height counts downwards and the upper one upwards: for levels 0 to 2, no
        // offsets and heights 1 and 3, the range becomes -1 to 5.
        const double bottom = lowerLevel - mLowerSurface->height(p[first], p[second], lowerLevel);
        const double top = upperLevel + mUpperSurface->height(p[first], p[second], upperLevel);
        // A mesh flat along the axis sits on the lower surface.
        const double fraction = span > 0 ? (double(p[axis]) - low) / span : 0.0;
        p[axis] = Ogre::Real(bottom + (top - bottom) * fraction);
    }
}
