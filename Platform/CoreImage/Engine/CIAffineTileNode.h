#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

#include <QTransform>

// The input's pixels repeated without end, then mapped by an affine
// transform; the repetition wraps around, so seams blend the opposite edges.
class CIAffineTileNode : public CINode
{
public:
    // The input has a finite, non-empty extent and `transform` is invertible.
    CIAffineTileNode(CINodeRef input, const QTransform& transform);

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;

    // Where the source point of a destination pixel lies within one repetition
    // of the tile, from its corner pixel centre: value modulo size, in [0, size).
    static double wrapped(double value, double size);
    // Source points stepped along a row stay exact enough below this size.
    static constexpr double kStepLimit = 1.0e9;

private:
    // The common case of a transform without turn or shear; false when the
    // points lie too far out to be stepped.
    bool renderAxisAligned(const CIPixelRect& d, const CIPixelView& out, const CIFloat4* origin, std::ptrdiff_t stride,
                           double stepU) const;
    CIFloat4 sampleWrapped(const CIFloat4* origin, std::ptrdiff_t stride, double u, double v) const;
    CIFloat4 at(const CIFloat4* origin, std::ptrdiff_t stride, double qx, double qy) const;

    QTransform m_inverse;
    CIPixelRect m_tile;
};
