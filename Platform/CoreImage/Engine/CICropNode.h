#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

// The input inside a rectangle, transparent outside: the pixels whose
// centres lie in the rectangle are kept.
class CICropNode : public CINode
{
public:
    CICropNode(CINodeRef input, const QRectF& rect);

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    const CINode* passThrough(const CIPixelRect& rect) const override;

private:
    CIPixelRect m_keep;
};
