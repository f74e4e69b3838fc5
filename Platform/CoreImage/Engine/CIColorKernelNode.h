#pragma once

#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/Engine/CINode.h"

#include <functional>
#include <vector>

// A per-pixel kernel over its image inputs: each tile row is one call of
// the span function, whose loop the compiler sees whole.
class CIColorKernelNode : public CINode
{
public:
    using SpanFunction = std::function<void(const CIColorKernelSpan&)>;

    CIColorKernelNode(const QRectF& extent, std::vector<CINodeRef> inputs, SpanFunction function,
                      std::vector<CIFloat4> values = {});

    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;

private:
    SpanFunction m_function;
    std::vector<CIFloat4> m_values;
};
