/*
 * Computes how far an inner shadow can reach, configures the filter that renders it, and archives
 * its settings. The extent uses the stored lengths, while the filter gets the scaled blur and
 * offset. Reading and writing go through the drop shadow's code first, then handle the three
 * values added here.
 */
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXInnerShadowFilter.h"

#include <cmath>

GX3InnerShadowUnit::GX3InnerShadowUnit(QObject* parent) : GX3ShadowUnit(parent) {}

GX3InnerShadowUnit::~GX3InnerShadowUnit() = default;

QRectF GX3InnerShadowUnit::extentBound(const QRectF& rect) const
{
    // The stored (unscaled) lengths, as the canvas layer's filter measures
    // its own margin.
    const double band = std::floor(std::max(m_width, 0.0));
    const QRectF blurred = grownByBlur(QRectF(0, 0, rect.width() + band, rect.height() + band), storedBlur());
    // Half of what band and blur add falls on either side, while the offset counts in full on
    // both. A width of 4.7 is floored to a band of 4 and so adds 2 per side.
    const double dx = (blurred.width() - rect.width()) / 2.0 + storedOffset();
    const double dy = (blurred.height() - rect.height()) / 2.0 + storedOffset();
    return rect.adjusted(-dx, -dy, dx, dy);
}

std::shared_ptr<CIFilter> GX3InnerShadowUnit::makeInnerShadowFilter() const
{
    // Registration comes first because the filter is looked up by its class name; a failed lookup
    // gives the caller null.
    GXFilterCatalog::registerAll();
    std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(GXInnerShadowFilter::className);
    if (!filter)
        return nullptr;
    filter->setValue(m_width, GXInnerShadowFilter::inputWidthKey);
    filter->setValue(blur(), GXInnerShadowFilter::inputBlurKey);
    filter->setValue(QVariant::fromValue(CIColor::colorWithQColor(color())), kCIInputColorKey);
    filter->setValue(offset(), GXInnerShadowFilter::inputOffsetKey);
    // The azimuth counts in whole turns: 0 becomes −π/2 and 0.25 becomes −π.
    filter->setValue(2.0 * M_PI * (-0.25 - azimuth()), GXInnerShadowFilter::inputAzimuthKey);
    return filter;
}

QVariantMap GX3InnerShadowUnit::serialize() const
{
    QVariantMap dict = GX3ShadowUnit::serialize();
    dict.insert(key_isInnerShadow, m_isInnerShadow);
    dict.insert(key_width, m_width);
    dict.insert(key_compositeOperation, m_compositeOperationIndex);
    return dict;
}

bool GX3InnerShadowUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // Refused before anything changes.
    if (hasUnreadableNumber(dict, {key_isInnerShadow, key_width, key_compositeOperation}))
        return false;
    if (!GX3ShadowUnit::deserialize(dict, buildVersion))
        return false;
    // Missing: off, 0, 0.
    m_isInnerShadow = dict.value(key_isInnerShadow).toBool();
    m_width = dict.value(key_width).toDouble();
    m_compositeOperationIndex = qint32(ModelProperty::integerValue(dict.value(key_compositeOperation)));
    // Announced after all three fields are set, so listeners don't see a half-read unit.
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    return true;
}
