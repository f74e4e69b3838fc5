#pragma once

#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/Engine/CINode.h"

#include <functional>
#include <vector>

// A warp kernel over one input: the span function names source points,
// the node samples the input there.
class CIWarpKernelNode : public CINode
{
public:
    using SpanFunction = std::function<void(const CIWarpKernelSpan&)>;

    // A clamping input arrives already continued past its extent.
    CIWarpKernelNode(const QRectF& extent, CINodeRef input, SpanFunction function, CIKernel::ROICallback roi,
                     std::vector<CIFloat4> values, CISampler::WrapMode wrap, CISampler::FilterMode filter);

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    bool readsInputClipped(int input) const override;
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;

private:
    SpanFunction m_function;
    CIKernel::ROICallback m_roi;
    std::vector<CIFloat4> m_values;
    CISampler::WrapMode m_wrap;
    CISampler::FilterMode m_filter;
};
