#pragma once

#include "Platform/CoreImage/CIKernel.h"

// A kernel that makes each destination pixel from the pixels of its image
// arguments at the same place (and its other arguments): no neighbours, so
// chains of them render in one pass over each tile.
class CIColorKernel : public CIKernel
{
public:
    using SpanFunction = std::function<void(const CIColorKernelSpan&)>;

    CIColorKernel() = default;
    CIColorKernel(const QString& name, SpanFunction function);
    // The colour kernel inside a generic handle, or an invalid kernel.
    explicit CIColorKernel(const CIKernel& kernel);

    // f(span, i) returns pixel i of the span; it is inlined into the row loop.
    template <class F>
    static CIColorKernel kernelWithPixelFunction(const QString& name, F f)
    {
        return CIColorKernel(name, [f](const CIColorKernelSpan& s) {
            for (int i = 0; i < s.count; ++i)
                s.out[i] = f(s, i);
        });
    }

    CIImage applyWithExtent(const QRectF& extent, const QVariantList& arguments) const;
};
