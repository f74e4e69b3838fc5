/*
 * Runs a caller-supplied kernel function over a destination rectangle. regionOfInterest() turns
 * the kernel's own callback into whole input pixels, and render() wraps the resulting input views
 * as samplers and hands them to the function in one context. Samplers and inputs share the same
 * index throughout.
 */
#include "Platform/CoreImage/Engine/CIGeneralKernelNode.h"

CIGeneralKernelNode::CIGeneralKernelNode(const QRectF& extent, std::vector<CINodeRef> inputs,
                                         std::vector<SamplerInput> samplers, CIKernel::Function function,
                                         CIKernel::ROICallback roi, std::vector<CIFloat4> values)
    : CINode(extent, std::move(inputs)), m_samplers(std::move(samplers)), m_function(std::move(function)),
      m_roi(std::move(roi)), m_values(std::move(values)), m_valueCount(int(m_values.size()))
{
    // m_valueCount was taken before this padding, so a kernel without values still reports 0 while
    // data() points at a real element.
    if (m_values.empty())
        m_values.push_back(CIFloat4{0, 0, 0, 0});
}

CIPixelRect CIGeneralKernelNode::regionOfInterest(int input, const CIPixelRect& d) const
{
    if (!m_roi)
        return d;
    const CIPixelRect r = CIPixelRect::enclosing(m_roi(input, d.toRectF()));
    // Linear filtering blends neighbouring pixels, so a one-pixel border is added on each side.
    return m_samplers[size_t(input)].filter == CISampler::FilterMode::Linear ? r.grown(1, 1) : r;
}

bool CIGeneralKernelNode::readsInputClipped(int input) const
{
    const SamplerInput& s = m_samplers[size_t(input)];
    return s.boundsChecked && s.wrap == CISampler::WrapMode::Black;
}

void CIGeneralKernelNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    std::vector<CISamplerView> samplers;
    samplers.reserve(m_samplers.size());
    for (size_t k = 0; k < m_samplers.size(); ++k) {
        const CIPixelView& v = inputs[k];
        // An empty view has no first pixel to address, so its sampler gets a null base.
        samplers.emplace_back(v.rect.isEmpty() ? nullptr : v.at(v.rect.x, v.rect.y), v.stride, v.rect.toRect(),
                              m_samplers[k].wrap, m_samplers[k].filter);
    }
    const CIPixelView o = out.sub(d);
    CIKernelContext context(d.toRect(), o.base, o.stride, std::move(samplers), m_values.data(), m_valueCount);
    m_function(context);
}
