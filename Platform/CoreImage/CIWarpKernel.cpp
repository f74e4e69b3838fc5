/*
 * Sets up the kernel data for warp functions and hands the image to the general CIKernel path.
 */
#include "Platform/CoreImage/CIWarpKernel.h"

#include "Platform/CoreImage/Engine/CIKernelPrivate.h"

CIWarpKernel::CIWarpKernel(const QString& name, SpanFunction function)
{
    auto p = std::make_shared<Private>();
    p->name = name;
    // Tested before the move below, which may empty the function; without one the kernel is
    // Invalid.
    p->kind = function ? Kind::Warp : Kind::Invalid;
    p->warp = std::move(function);
    d = std::move(p);
}

CIWarpKernel::CIWarpKernel(const CIKernel& kernel)
{
    // A kernel of another kind is not copied, leaving this one default-constructed.
    if (kernel.kind() == Kind::Warp)
        static_cast<CIKernel&>(*this) = kernel;
}

CIImage CIWarpKernel::applyWithExtent(const QRectF& extent, const ROICallback& roi, const CIImage& image,
                                      const QVariantList& arguments) const
{
    // The image must come first, ahead of the caller's arguments.
    QVariantList all{QVariant::fromValue(image)};
    all.append(arguments);
    return CIKernel::applyWithExtent(extent, roi, all);
}
