/*
 * Wraps a per-span function as a kernel and runs it without a region callback, since each pixel
 * depends only on the same place in its inputs.
 */
#include "Platform/CoreImage/CIColorKernel.h"

#include "Platform/CoreImage/Engine/CIKernelPrivate.h"

CIColorKernel::CIColorKernel(const QString& name, SpanFunction function)
{
    auto p = std::make_shared<Private>();
    p->name = name;
    // Tested before the move below, which leaves `function` unspecified.
    p->kind = function ? Kind::Color : Kind::Invalid;
    p->color = std::move(function);
    d = std::move(p);
}

CIColorKernel::CIColorKernel(const CIKernel& kernel)
{
    if (kernel.kind() == Kind::Color)
        static_cast<CIKernel&>(*this) = kernel;
}

CIImage CIColorKernel::applyWithExtent(const QRectF& extent, const QVariantList& arguments) const
{
    return CIKernel::applyWithExtent(extent, {}, arguments);
}
