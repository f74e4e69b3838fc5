/*
 * Runs a span function over a tile one row at a time, handing it input and output pointers that
 * already stand at the tile's left edge.
 */
#include "Platform/CoreImage/Engine/CIColorKernelNode.h"

CIColorKernelNode::CIColorKernelNode(const QRectF& extent, std::vector<CINodeRef> inputs, SpanFunction function,
                                     std::vector<CIFloat4> values)
    : CINode(extent, std::move(inputs)), m_function(std::move(function)), m_values(std::move(values))
{
    // A kernel given no values still gets a pointer to one readable zero.
    if (m_values.empty())
        m_values.push_back(CIFloat4{0, 0, 0, 0});
}

void CIColorKernelNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    const size_t n = this->inputs().size();
    const CIFloat4* rows[16];
    std::vector<const CIFloat4*> many;
    const CIFloat4** in = rows;
    // Up to 16 inputs need no heap allocation per tile; more use the vector.
    if (n > 16) {
        many.resize(n);
        in = many.data();
    }
    CIColorKernelSpan span;
    span.x = d.x;
    span.count = d.w;
    span.in = in;
    span.values = m_values.data();
    for (int y = d.y; y < d.top(); ++y) {
        for (size_t k = 0; k < n; ++k)
            in[k] = inputs[k].at(d.x, y);
        span.y = y;
        span.out = out.at(d.x, y);
        m_function(span);
    }
}
