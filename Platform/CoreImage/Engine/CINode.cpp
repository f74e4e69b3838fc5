/*
 * Stores what nodes have in common and supplies the defaults for a plain node: it reads the same
 * rectangle it writes, holds no pixels to view directly and never forwards to an input.
 */
#include "Platform/CoreImage/Engine/CINode.h"

CINode::CINode(const QRectF& extent, std::vector<CINodeRef> inputs)
    : m_extent(extent), m_support(CIPixelRect::enclosing(extent)), m_inputs(std::move(inputs))
{
}

CINode::~CINode() = default;

CIPixelRect CINode::regionOfInterest(int, const CIPixelRect& destination) const
{
    return destination;
}

void CINode::renderRegion(const CIPixelRect& region, const CIPixelView& out, CIRegionSource& source) const
{
    // Only global nodes are asked for whole regions.
    Q_UNUSED(region);
    Q_UNUSED(source);
    // Zeroes the view so its pixels are never left unwritten.
    out.clear();
}

bool CINode::directView(const CIPixelRect&, CIPixelView&) const
{
    return false;
}

const CINode* CINode::passThrough(const CIPixelRect&) const
{
    return nullptr;
}

bool CINode::readsInputClipped(int) const
{
    return false;
}
