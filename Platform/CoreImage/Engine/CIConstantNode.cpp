/*
 * Fills the requested rectangle with one stored pixel; having no inputs, it ignores the views
 * passed in.
 */
#include "Platform/CoreImage/Engine/CIConstantNode.h"

#include "Platform/CoreImage/CIImage.h"

CIConstantNode::CIConstantNode(CIFloat4 pixel) : CINode(CIImage::infiniteRect(), {}), m_pixel(pixel) {}

void CIConstantNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView*) const
{
    out.fill(d, m_pixel);
}
