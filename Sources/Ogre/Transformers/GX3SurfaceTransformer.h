#pragma once

#include "Sources/Ogre/Transformers/GX3Transformer.h"

#include <memory>

// A height above (or below) a surface at a point: the two coordinates across
// the chosen axis and the level along it.
class GX3HeightFunction
{
public:
    virtual ~GX3HeightFunction() = default;
    virtual double height(double first, double second, double level) const = 0;
};

// Stretches a mesh along one axis (0 x, 1 y, 2 z) between two surfaces: its
// lowest level moves to the lower surface, its highest to the upper one,
// the levels between in proportion. Does nothing unless both surfaces are
// set. Normals are left as they are.
class GX3SurfaceTransformer : public GX3Transformer
{
public:
    GX3SurfaceTransformer(std::shared_ptr<const GX3HeightFunction> lowerSurface,
                          std::shared_ptr<const GX3HeightFunction> upperSurface, double lowerOffset,
                          double upperOffset, int axisIndex)
        : mLowerSurface(std::move(lowerSurface))
        , mUpperSurface(std::move(upperSurface))
        , mLowerOffset(lowerOffset)
        , mUpperOffset(upperOffset)
        , mAxisIndex(axisIndex)
    {
    }

    void transform(Procedural::TriangleBuffer& buffer) const override;

private:
    std::shared_ptr<const GX3HeightFunction> mLowerSurface;
    std::shared_ptr<const GX3HeightFunction> mUpperSurface;
    double mLowerOffset;
    double mUpperOffset;
    int mAxisIndex;
};
