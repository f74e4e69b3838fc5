#pragma once

#include "Platform/CoreImage/CIKernel.h"

#include <utility>

// A kernel that moves pixels: for each destination point it names the
// source point to read; the engine samples the image there bilinearly.
class CIWarpKernel : public CIKernel
{
public:
    using SpanFunction = std::function<void(const CIWarpKernelSpan&)>;

    CIWarpKernel() = default;
    CIWarpKernel(const QString& name, SpanFunction function);
    explicit CIWarpKernel(const CIKernel& kernel);

    // f(x, y, values) returns the source point (as a pair) of the
    // destination point (x, y).
    template <class F>
    static CIWarpKernel kernelWithPointFunction(const QString& name, F f)
    {
        return CIWarpKernel(name, [f](const CIWarpKernelSpan& s) {
            const float y = float(s.y) + 0.5f;
            for (int i = 0; i < s.count; ++i) {
                const std::pair<float, float> p = f(float(s.x + i) + 0.5f, y, s.values);
                s.sourceX[i] = p.first;
                s.sourceY[i] = p.second;
            }
        });
    }

    // `roi` must say which part of `image` a destination rectangle reads.
    CIImage applyWithExtent(const QRectF& extent, const ROICallback& roi, const CIImage& image,
                            const QVariantList& arguments) const;
};
