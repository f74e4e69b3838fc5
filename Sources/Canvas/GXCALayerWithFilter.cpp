#include "Sources/Canvas/GXCALayerWithFilter.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIImageConversions.h"

#include <QMutexLocker>

GXCALayerWithFilter::GXCALayerWithFilter()
{
    setAnchorPoint(QPointF(0, 0));
}

GXCALayerWithFilter::~GXCALayerWithFilter() = default;

void GXCALayerWithFilter::makeImage(const QImage& image)
{
    m_image = image;
    if (image.isNull())
        setContents(QImage());
    setNeedsDisplay();
}

std::shared_ptr<CIFilter> GXCALayerWithFilter::filter() const
{
    QMutexLocker lock(&m_filterLock);
    return m_filter;
}

void GXCALayerWithFilter::setFilter(std::shared_ptr<CIFilter> filter)
{
    {
        QMutexLocker lock(&m_filterLock);
        m_filter = std::move(filter);
    }
    setNeedsDisplay();
}

void GXCALayerWithFilter::display()
{
    const std::shared_ptr<CIFilter> filter = this->filter();
    if (isHidden() || m_image.isNull() || !filter)
        return;
    // Bottom row first, as a drawable's rows are read: upside down.
    const CIImage input = ciImageFromQImage(m_image.mirrored(false, true));
    filter->setValue(QVariant::fromValue(input), kCIInputImageKey);
    const CIImage output = filter->outputImage();
    // The filter keeps no pixels between displays.
    filter->setValue(QVariant(), kCIInputImageKey);
    // A picture the filter makes nothing of shows nothing, not the last one.
    QImage shown;
    if (!output.isEmpty())
        shown = m_context.createImage(output, input.extent()).mirrored(false, true);
    setContents(shown);
}
