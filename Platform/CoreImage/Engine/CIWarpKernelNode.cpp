/*
 * Runs the span function one destination row at a time, then reads the input at the coordinates it
 * wrote. Filter and wrap mode decide three things that must agree: the input area asked for,
 * whether it may arrive clipped, and the sampler that render() calls.
 */
#include "Platform/CoreImage/Engine/CIWarpKernelNode.h"

#include "Platform/CoreImage/Engine/CISampling.h"

#include <vector>

CIWarpKernelNode::CIWarpKernelNode(const QRectF& extent, CINodeRef input, SpanFunction function,
                                   CIKernel::ROICallback roi, std::vector<CIFloat4> values, CISampler::WrapMode wrap,
                                   CISampler::FilterMode filter)
    : CINode(extent, {std::move(input)}), m_function(std::move(function)), m_roi(std::move(roi)),
      m_values(std::move(values)), m_wrap(wrap), m_filter(filter)
{
    // Gives the span function a pointer to a readable element even when the kernel has no values.
    if (m_values.empty())
        m_values.push_back(CIFloat4{0, 0, 0, 0});
}

CIPixelRect CIWarpKernelNode::regionOfInterest(int, const CIPixelRect& d) const
{
    if (!m_roi)
        return d;
    const CIPixelRect r = CIPixelRect::enclosing(m_roi(0, d.toRectF()));
    // A bilinear read takes pixels on both sides of its point, hence the extra pixel around the
    // area.
    return m_filter == CISampler::FilterMode::Linear ? r.grown(1, 1) : r;
}

bool CIWarpKernelNode::readsInputClipped(int) const
{
    // Bilinear reads in wrap mode black see past the view as transparent.
    return m_wrap == CISampler::WrapMode::Black && m_filter == CISampler::FilterMode::Linear;
}

void CIWarpKernelNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    const CIPixelView& in = inputs[0];
    // Both arrays serve every row, so the function must write all `count` entries each time; a
    // skipped one keeps its earlier coordinate.
    std::vector<float> sx(size_t(d.w)), sy(size_t(d.w));
    CIWarpKernelSpan span;
    span.x = d.x;
    span.count = d.w;
    span.sourceX = sx.data();
    span.sourceY = sy.data();
    span.values = m_values.data();
    for (int y = d.y; y < d.top(); ++y) {
        span.y = y;
        m_function(span);
        CIFloat4* o = out.at(d.x, y);
        if (m_filter == CISampler::FilterMode::Nearest) {
            for (int i = 0; i < d.w; ++i)
                o[i] = ciSampleNearest(in, sx[size_t(i)], sy[size_t(i)]);
        } else if (m_wrap == CISampler::WrapMode::Clamp) {
            for (int i = 0; i < d.w; ++i)
                o[i] = ciSampleBilinear(in, sx[size_t(i)], sy[size_t(i)]);
        } else {
            for (int i = 0; i < d.w; ++i)
                o[i] = ciSampleBilinearBlack(in, sx[size_t(i)], sy[size_t(i)]);
        }
    }
}
