#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

#include <QTransform>

// The input under an affine map, sampled bilinearly; maps that move pixel
// centres onto pixel centres (whole shifts, quarter turns, mirrors) copy
// pixels exactly instead.
class CITransformNode : public CINode
{
public:
    // `transform` must be invertible (CIImage checks).
    CITransformNode(CINodeRef input, const QTransform& transform);

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    bool readsInputClipped(int) const override { return !m_exact; }
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;

    static QRectF mappedExtent(const QRectF& extent, const QTransform& transform);
    const QTransform& transform() const { return m_transform; }

private:
    QTransform m_transform;
    QTransform m_inverse;
    bool m_exact = false;
    // A whole shift (no turn, mirror or scale): rows are copied as spans.
    bool m_shift = false;
    int m_shiftX = 0;
    int m_shiftY = 0;
};
