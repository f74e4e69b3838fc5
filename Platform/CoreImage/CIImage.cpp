/*
 * Builds images as recipes: crops, transforms and clamps wrap the current node in a new one and
 * compute no pixels, so the source image stays as it was. A handle without a node is the empty
 * image, and requests that leave nothing to show return that. Where a crop, transform or clamp is
 * seen to change nothing, the same image comes back, which keeps the chain of nodes short.
 */
#include "Platform/CoreImage/CIImage.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CoreImageLogging.h"
#include "Platform/CoreImage/Engine/CIBitmapNode.h"
#include "Platform/CoreImage/Engine/CIClampNode.h"
#include "Platform/CoreImage/Engine/CIConstantNode.h"
#include "Platform/CoreImage/Engine/CICropNode.h"
#include "Platform/CoreImage/Engine/CIQImageNode.h"
#include "Platform/CoreImage/Engine/CITransformNode.h"
#include "Platform/CoreImage/Filters/CIBlendModes.h"

#include <QLoggingCategory>

#include <limits>

namespace {

// Rounding leftovers, such as 6e-17 for the cosine of 90 degrees, become exact whole numbers
// before the tests that follow. Infinity passes through unchanged, since its difference is NaN.
double snap(double v)
{
    const double r = std::round(v);
    return std::fabs(v - r) < 1e-12 ? r : v;
}

} // namespace

CIImage CIImage::imageWithNode(std::shared_ptr<const CINode> node)
{
    CIImage image;
    image.m_node = std::move(node);
    return image;
}

CIImage CIImage::imageWithQImage(const QImage& image, const QPoint& origin)
{
    if (image.isNull())
        return CIImage();
    return imageWithNode(std::make_shared<CIQImageNode>(image, origin));
}

CIImage CIImage::imageWithBitmap(const CIBitmap& bitmap, const QPoint& origin)
{
    if (bitmap.isNull())
        return CIImage();
    return imageWithNode(std::make_shared<CIBitmapNode>(bitmap, origin));
}

CIImage CIImage::imageWithColor(const CIColor& color)
{
    return imageWithNode(std::make_shared<CIConstantNode>(color.workingPixel()));
}

QRectF CIImage::infiniteRect()
{
    // Centred on 0 so that its far edges, x + width, stay finite at big / 2.
    const double big = std::numeric_limits<double>::max();
    return QRectF(-big / 2, -big / 2, big, big);
}

bool CIImage::isInfinite(const QRectF& rect)
{
    // A threshold and not equality, so a huge rectangle still counts after its size has changed a
    // little; one such side is enough.
    return rect.width() >= 1e300 || rect.height() >= 1e300;
}

bool CIImage::isEmpty() const
{
    if (!m_node)
        return true;
    const QRectF e = m_node->extent();
    // Written as !(> 0) so that NaN sizes count as empty.
    return !(e.width() > 0) || !(e.height() > 0);
}

QRectF CIImage::extent() const
{
    return m_node ? m_node->extent() : QRectF();
}

CIImage CIImage::imageByCroppingToRect(const QRectF& rect) const
{
    if (isEmpty() || !(rect.width() > 0) || !(rect.height() > 0) || std::isnan(rect.x()) || std::isnan(rect.y()))
        return CIImage();
    const QRectF e = extent();
    // A crop that removes nothing adds no node; an infinite image skips this shortcut.
    if (!isInfinite(e) && rect.contains(e))
        return *this;
    if (!rect.intersects(e))
        return CIImage();
    return imageWithNode(std::make_shared<CICropNode>(m_node, rect));
}

CIImage CIImage::imageByApplyingTransform(const QTransform& transform) const
{
    if (isEmpty())
        return CIImage();
    QTransform t(snap(transform.m11()), snap(transform.m12()), snap(transform.m21()), snap(transform.m22()),
                 snap(transform.dx()), snap(transform.dy()));
    if (t.isIdentity())
        return *this;
    const double values[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (double v : values) {
        if (!std::isfinite(v))
            return CIImage();
    }
    // A near-zero determinant has no usable inverse: scaling both ways by 1e-7 gives 1e-14 and so
    // an empty image.
    if (std::fabs(t.determinant()) < 1e-12)
        return CIImage();
    // Two transforms in a row resample once.
    if (auto* previous = dynamic_cast<const CITransformNode*>(m_node.get())) {
        // QTransform applies the left factor first. The recursion repeats every check, so scaling
        // by 2 and then by 0.5 gives back the image under both.
        const QTransform combined = previous->transform() * t;
        return imageWithNode(previous->inputs()[0]).imageByApplyingTransform(combined);
    }
    return imageWithNode(std::make_shared<CITransformNode>(m_node, t));
}

CIImage CIImage::imageByClampingToExtent() const
{
    // An infinite image has no edge to extend.
    if (isEmpty() || isInfinite(extent()))
        return *this;
    return imageWithNode(std::make_shared<CIClampNode>(m_node));
}

CIImage CIImage::imageByCompositingOverImage(const CIImage& background) const
{
    return CIBlendModes::compose(CIBlendModes::Mode::SourceOver, *this, background);
}

CIImage CIImage::imageByApplyingFilter(const QString& name, const QVariantMap& parameters) const
{
    const std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(name);
    if (!filter) {
        qCWarning(lcCoreImage) << "no filter named" << name;
        return CIImage();
    }
    // Set before the parameters, so an inputImage entry among them replaces it.
    filter->setValue(QVariant::fromValue(*this), kCIInputImageKey);
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        filter->setValue(it.value(), it.key());
    return filter->outputImage();
}
