/*
 * Turns a kernel and its loosely typed arguments into an image, and keeps the kernels registered
 * under source names. Applying a kernel sorts its arguments into samplers and four-float values,
 * then hands them with the extent and the kernel's function to the node type for its kind; the
 * pixels come later, when that image is rendered. The registry is one table for the whole process,
 * and its mutex is held for every write and lookup.
 */
#include "Platform/CoreImage/CIKernel.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/CIVector.h"
#include "Platform/CoreImage/CoreImageLogging.h"
#include "Platform/CoreImage/Engine/CIClampNode.h"
#include "Platform/CoreImage/Engine/CIColorKernelNode.h"
#include "Platform/CoreImage/Engine/CIConstantNode.h"
#include "Platform/CoreImage/Engine/CIGeneralKernelNode.h"
#include "Platform/CoreImage/Engine/CIKernelPrivate.h"
#include "Platform/CoreImage/Engine/CIWarpKernelNode.h"

#include <QColor>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointF>

namespace {

// The mutex guards the table and must be held whenever `kernels` is touched.
struct KernelRegistry
{
    QMutex mutex;
    QHash<QString, QList<CIKernel>> kernels;
};

KernelRegistry& registry()
{
    // Built on first use, so a registration made during static initialisation finds it ready
    // whatever the order of the source files. C++ makes this first construction thread-safe.
    static KernelRegistry instance;
    return instance;
}

// The kernel's arguments split by kind, in order.
struct Arguments
{
    std::vector<CISampler> samplers;
    std::vector<CIFloat4> values;
};

// Each argument adds exactly one entry to one of the two lists, which is what keeps a kernel's
// indices stable. An image, 0.5 and CIVector(1, 2, 3, 4) give samplers[0], values[0] = {0.5, 0, 0,
// 0} and values[1] = {1, 2, 3, 4}.
Arguments splitArguments(const QVariantList& arguments, const QString& kernel)
{
    Arguments a;
    for (const QVariant& v : arguments) {
        // canConvert alone would also accept a type with a registered conversion; comparing the
        // exact type leaves those to the branches below.
        if (v.canConvert<CISampler>() && v.metaType() == QMetaType::fromType<CISampler>())
            a.samplers.push_back(v.value<CISampler>());
        else if (v.metaType() == QMetaType::fromType<CIImage>())
            a.samplers.emplace_back(v.value<CIImage>());
        else if (v.metaType() == QMetaType::fromType<CIColor>())
            a.values.push_back(v.value<CIColor>().workingPixel());
        else if (v.metaType() == QMetaType::fromType<QColor>())
            a.values.push_back(CIColor::colorWithQColor(v.value<QColor>()).workingPixel());
        else if (v.metaType() == QMetaType::fromType<CIVector>()) {
            const CIVector c = v.value<CIVector>();
            a.values.push_back(CIFloat4{float(c.x()), float(c.y()), float(c.z()), float(c.w())});
        } else if (v.metaType() == QMetaType::fromType<QPointF>()) {
            const QPointF p = v.toPointF();
            a.values.push_back(CIFloat4{float(p.x()), float(p.y()), 0, 0});
        } else if (v.metaType() == QMetaType::fromType<QRectF>()) {
            const QRectF r = v.toRectF();
            a.values.push_back(CIFloat4{float(r.x()), float(r.y()), float(r.width()), float(r.height())});
        } else {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                qCWarning(lcCoreImage) << "kernel" << kernel << "got an argument it cannot read:" << v.typeName();
            // An unreadable argument still takes its place, as 0, so the values after it keep
            // their indices.
            a.values.push_back(CIFloat4{ok ? float(d) : 0.0f, 0, 0, 0});
        }
    }
    return a;
}

// A sampler as the engine reads it: transparent when empty, continued past
// its extent when clamping.
CINodeRef samplerNode(const CISampler& sampler)
{
    const CIImage& image = sampler.image();
    if (image.isEmpty())
        return std::make_shared<CIConstantNode>(CIFloat4{0, 0, 0, 0});
    // Clamping makes the extent infinite, so reads beyond the edge find the nearest edge pixel
    // instead of transparency.
    if (sampler.wrapMode() == CISampler::WrapMode::Clamp)
        return image.imageByClampingToExtent().node();
    return image.node();
}

bool usableExtent(const QRectF& extent)
{
    // Infinite sizes pass, which lets a kernel make an endless image; NaN fails the comparisons or
    // the explicit tests.
    return extent.width() > 0 && extent.height() > 0 && !std::isnan(extent.x()) && !std::isnan(extent.y());
}

} // namespace

CIKernel::CIKernel(const QString& name, Function function)
{
    auto p = std::make_shared<Private>();
    p->name = name;
    // Has to be read before the move below, which leaves `function` in an unspecified state. An
    // empty function makes an invalid kernel, and applying that gives an empty image.
    p->kind = function ? Kind::General : Kind::Invalid;
    p->general = std::move(function);
    d = std::move(p);
}

CIKernel::Kind CIKernel::kind() const
{
    // A default-constructed kernel has no shared data and counts as invalid.
    return d ? d->kind : Kind::Invalid;
}

QString CIKernel::name() const
{
    return d ? d->name : QString();
}

CIImage CIKernel::applyWithExtent(const QRectF& extent, const ROICallback& roi, const QVariantList& arguments) const
{
    // A valid kind also implies that `d` is set, so it is used without further checks below.
    if (!isValid() || !usableExtent(extent))
        return CIImage();
    Arguments a = splitArguments(arguments, d->name);
    switch (d->kind) {
    case Kind::Color: {
        std::vector<CINodeRef> inputs;
        for (const CISampler& s : a.samplers)
            inputs.push_back(samplerNode(s));
        // The region callback and the sampler modes are dropped here: a colour kernel reads its
        // inputs at the pixel being written. An empty input list is accepted, so a kernel can make
        // colour from its values alone.
        return CIImage::imageWithNode(
            std::make_shared<CIColorKernelNode>(extent, std::move(inputs), d->color, std::move(a.values)));
    }
    case Kind::Warp: {
        if (a.samplers.empty())
            return CIImage();
        // Only the first image is warped; further image arguments are ignored.
        const CISampler& s = a.samplers.front();
        return CIImage::imageWithNode(std::make_shared<CIWarpKernelNode>(
            extent, samplerNode(s), d->warp, roi, std::move(a.values), s.wrapMode(), s.filterMode()));
    }
    case Kind::General: {
        std::vector<CINodeRef> inputs;
        // Runs parallel to `inputs`: entry k holds the wrap and filter modes for input k, so both
        // must grow together.
        std::vector<CIGeneralKernelNode::SamplerInput> samplers;
        for (const CISampler& s : a.samplers) {
            inputs.push_back(samplerNode(s));
            samplers.push_back(CIGeneralKernelNode::SamplerInput{s.wrapMode(), s.filterMode()});
        }
        return CIImage::imageWithNode(std::make_shared<CIGeneralKernelNode>(
            extent, std::move(inputs), std::move(samplers), d->general, roi, std::move(a.values)));
    }
    case Kind::Invalid:
        break;
    }
    return CIImage();
}

void CIKernel::registerKernels(const QString& sourceName, const QList<CIKernel>& kernels)
{
    KernelRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Registering a name again replaces its whole list; nothing is merged.
    r.kernels.insert(sourceName, kernels);
}

QList<CIKernel> CIKernel::kernelsWithName(const QString& sourceName)
{
    KernelRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The list is returned by value while the lock is held, so the caller can walk it after the
    // lock is gone, even if the name is registered again.
    return r.kernels.value(sourceName);
}
