/*
 * Extends an input without end by repeating its border pixels. The constructor fixes the rectangle
 * of pixels that may be repeated. clampRect folds a requested rectangle into it, so
 * regionOfInterest asks only for input pixels that exist, and render reads those back row by row.
 */
#include "Platform/CoreImage/Engine/CIClampNode.h"

#include "Platform/CoreImage/CIImage.h"

namespace {

CIPixelRect dataOf(const CINode& input)
{
    CIPixelRect r = CIPixelRect::centres(input.extent()).intersected(input.support());
    // An extent too thin to hold a pixel centre within the support falls back to the whole
    // support.
    if (r.isEmpty())
        r = input.support();
    return r;
}

} // namespace

CIClampNode::CIClampNode(CINodeRef input)
    : CINode(input->support().isEmpty() ? QRectF() : CIImage::infiniteRect(), {input}), m_data(dataOf(*input))
{
}

CIPixelRect CIClampNode::clampRect(const CIPixelRect& r) const
{
    // std::clamp needs low <= high, which an empty m_data would break.
    if (m_data.isEmpty() || r.isEmpty())
        return CIPixelRect{};
    const int x0 = std::clamp(r.x, m_data.x, m_data.right() - 1);
    // The last pixel is clamped, not the end, so a request wholly outside still yields one edge
    // pixel: with data 0 to 9, columns 20 to 29 become column 9.
    const int x1 = std::clamp(r.right() - 1, m_data.x, m_data.right() - 1);
    const int y0 = std::clamp(r.y, m_data.y, m_data.top() - 1);
    const int y1 = std::clamp(r.top() - 1, m_data.y, m_data.top() - 1);
    return CIPixelRect::fromEdges(x0, y0, x1 + 1, y1 + 1);
}

CIPixelRect CIClampNode::regionOfInterest(int, const CIPixelRect& destination) const
{
    return clampRect(destination);
}

void CIClampNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    if (m_data.isEmpty()) {
        out.sub(d).clear();
        return;
    }
    const CIPixelView& in = inputs[0];
    const int left = std::clamp(d.x, m_data.x, m_data.right()); // first x read in place
    const int right = std::clamp(d.right(), m_data.x, m_data.right());
    for (int y = d.y; y < d.top(); ++y) {
        const int sy = std::clamp(y, m_data.y, m_data.top() - 1);
        const CIFloat4* src = in.row(sy) - in.rect.x; // indexed by x
        CIFloat4* o = out.row(y) - out.rect.x;
        int x = d.x;
        if (x < std::min(left, d.right())) {
            // Read only when used, since a tile starting further right does not request this
            // column.
            const CIFloat4 first = src[m_data.x];
            for (; x < std::min(left, d.right()); ++x)
                o[x] = first;
        }
        for (; x < std::min(right, d.right()); ++x)
            o[x] = src[x];
        if (x < d.right()) {
            const CIFloat4 last = src[m_data.right() - 1];
            for (; x < d.right(); ++x)
                o[x] = last;
        }
    }
}

const CINode* CIClampNode::passThrough(const CIPixelRect& rect) const
{
    return m_data.contains(rect) ? inputs()[0].get() : nullptr;
}
