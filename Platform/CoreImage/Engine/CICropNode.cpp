/*
 * Limits an input to a rectangle, requesting and copying only the kept pixels and clearing the
 * rest.
 */
#include "Platform/CoreImage/Engine/CICropNode.h"

CICropNode::CICropNode(CINodeRef input, const QRectF& rect)
    : CINode(rect.intersected(input->extent()), {input}), m_keep(CIPixelRect::centres(rect))
{
}

CIPixelRect CICropNode::regionOfInterest(int, const CIPixelRect& destination) const
{
    return destination.intersected(m_keep);
}

void CICropNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    const CIPixelRect kept = d.intersected(m_keep);
    const CIPixelView o = out.sub(d);
    o.clearOutside(kept);
    if (!kept.isEmpty())
        o.sub(kept).copyFrom(inputs[0]);
}

const CINode* CICropNode::passThrough(const CIPixelRect& rect) const
{
    // Wholly inside the kept rectangle the output equals the input, so the input node can be used
    // directly.
    return m_keep.contains(rect) ? inputs()[0].get() : nullptr;
}
