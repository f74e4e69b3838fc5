#pragma once

#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/Engine/CINode.h"

#include <vector>

// A general kernel: samplers over the regions of interest it declares.
class CIGeneralKernelNode : public CINode
{
public:
    struct SamplerInput
    {
        CISampler::WrapMode wrap;
        CISampler::FilterMode filter;
        // The kernel reads this sampler only through CISamplerView's
        // bounds-checked calls (never through pointer() past dataRect()):
        // with wrap mode black it may get just the part of its region of
        // interest where the image has pixels.
        bool boundsChecked = false;
    };

    // inputs[k] goes with samplers[k]; clamping inputs arrive already
    // continued past their extent.
    CIGeneralKernelNode(const QRectF& extent, std::vector<CINodeRef> inputs, std::vector<SamplerInput> samplers,
                        CIKernel::Function function, CIKernel::ROICallback roi, std::vector<CIFloat4> values);

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    bool readsInputClipped(int input) const override;
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;

private:
    std::vector<SamplerInput> m_samplers;
    CIKernel::Function m_function;
    CIKernel::ROICallback m_roi;
    std::vector<CIFloat4> m_values;
    int m_valueCount;
};
