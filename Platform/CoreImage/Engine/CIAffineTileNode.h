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

private:
    QTransform m_inverse;
    CIPixelRect m_tile;
};
