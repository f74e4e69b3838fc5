/*
 * A source node without inputs, holding a single pixel that render writes out and pixel() lets
 * other code read directly.
 */
#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

// One colour everywhere (infinite extent).
class CIConstantNode : public CINode
{
public:
    explicit CIConstantNode(CIFloat4 pixel);
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    bool isCheap() const override { return true; }
    CIFloat4 pixel() const { return m_pixel; }

private:
    CIFloat4 m_pixel;
};
