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
    if (image.isNull()) {
        m_budgetEntry.reset();
        setContents(QImage());
    }
    setNeedsDisplay();
}

void GXCALayerWithFilter::makeImage(const QImage& image, const QImage& filtered)
{
    m_image = image;
    showFiltered(filtered);
    clearNeedsDisplay();
}

void GXCALayerWithFilter::dropPictures()
{
    m_image = QImage();
    m_budgetEntry.reset();
    // Nothing is dirtied: what the canvas shows stays until the pictures
    // are made again.
    changeWithoutDirtying([this] { setContents(QImage()); });
    setNeedsDisplayKeepingContents();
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

QImage GXCALayerWithFilter::filteredPicture(const QImage& image, CIFilter& filter, const CIContext& context)
{
    if (image.isNull())
        return QImage();
    // Bottom row first, as a drawable's rows are read: upside down.
    const CIImage input = ciImageFromQImage(image.mirrored(false, true));
    filter.setValue(QVariant::fromValue(input), kCIInputImageKey);
    const CIImage output = filter.outputImage();
    // The filter keeps no pixels between displays.
    filter.setValue(QVariant(), kCIInputImageKey);
    // A picture the filter makes nothing of shows nothing, not the last one.
    if (output.isEmpty())
        return QImage();
    return context.createImage(output, input.extent()).mirrored(false, true);
}

void GXCALayerWithFilter::display()
{
    const std::shared_ptr<CIFilter> filter = this->filter();
    if (isHidden() || m_image.isNull() || !filter)
        return;
    showFiltered(filteredPicture(m_image, *filter, m_context));
}

void GXCALayerWithFilter::showFiltered(const QImage& filtered)
{
    setContents(filtered);
    if (filtered.isNull()) {
        m_budgetEntry.reset();
        return;
    }
    // Let go, the picture is filtered again from the pixels kept.
    m_budgetEntry.set(filtered.sizeInBytes(), [this] {
        changeWithoutDirtying([this] { setContents(QImage()); });
        setNeedsDisplayKeepingContents();
    });
}

bool GXCALayerWithFilter::isContentsReady() const
{
    // The pixels it filters are the display layer's: ready when that layer
    // is (it hands them over with its picture; a filtered picture let go is
    // made again from them when drawn).
    return isHidden() || !m_owner || m_owner->isContentsReady();
}

void GXCALayerWithFilter::prepareContents()
{
    if (m_owner)
        m_owner->prepareContents();
}
