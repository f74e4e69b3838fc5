#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIKernelContext.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

// One row of destination pixels for a colour kernel: pixel i is at
// (x + i, y); in[k] is the row of the k-th image argument at the same
// pixels; values are the non-image arguments in order (see CIKernelContext).
struct CIColorKernelSpan
{
    int x = 0;
    int y = 0;
    int count = 0;
    CIFloat4* out = nullptr;
    const CIFloat4* const* in = nullptr;
    const CIFloat4* values = nullptr;
};

// One row of destination pixels for a warp kernel: for the pixel centres
// (x + i + 0.5, y + 0.5) the kernel writes the source points to sample.
struct CIWarpKernelSpan
{
    int x = 0;
    int y = 0;
    int count = 0;
    float* sourceX = nullptr;
    float* sourceY = nullptr;
    const CIFloat4* values = nullptr;
};

// A kernel: a C++ function the engine runs over destination rectangles.
// General kernels (this class) read samplers with regions of interest;
// CIColorKernel works per pixel, CIWarpKernel maps destination points to
// source points. Kernels are immutable and cheap to copy; the application's
// kernel files register their kernels by file name, in file order.
class CIKernel
{
public:
    enum class Kind { Invalid, General, Color, Warp };
    using Function = std::function<void(const CIKernelContext&)>;
    // The rectangle of sampler `samplerIndex` that the kernel reads to make
    // `destination`. Without a callback a kernel reads the destination itself.
    using ROICallback = std::function<QRectF(int samplerIndex, const QRectF& destination)>;

    CIKernel() = default;
    CIKernel(const QString& name, Function function);

    bool isValid() const { return kind() != Kind::Invalid; }
    Kind kind() const;
    QString name() const;

    // Arguments in the kernel's order: CISampler or CIImage (a default
    // sampler) for images, then numbers, CIVector, CIColor. Colour kernels
    // ignore `roi`; warp kernels warp their first image argument.
    CIImage applyWithExtent(const QRectF& extent, const ROICallback& roi, const QVariantList& arguments) const;

    static void registerKernels(const QString& sourceName, const QList<CIKernel>& kernels);
    // Empty when nothing is registered under that name.
    static QList<CIKernel> kernelsWithName(const QString& sourceName);

    struct Private;

protected:
    std::shared_ptr<const Private> d;
};
