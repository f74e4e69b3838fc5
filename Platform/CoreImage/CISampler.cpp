/*
 * Turns an option map into a sampler and tells where that sampler's values are defined.
 */
#include "Platform/CoreImage/CISampler.h"

#include "Platform/CoreImage/CIFilterConstants.h"

CISampler CISampler::samplerWithImage(const CIImage& image, const QVariantMap& options)
{
    // Only an exact match with the clamp constant selects Clamp; other values give Black, and the
    // filter below falls back to Linear likewise.
    const WrapMode wrap = options.value(kCISamplerWrapMode).toString() == kCISamplerWrapClamp ? WrapMode::Clamp
                                                                                             : WrapMode::Black;
    const FilterMode filter = options.value(kCISamplerFilterMode).toString() == kCISamplerFilterNearest
                                  ? FilterMode::Nearest
                                  : FilterMode::Linear;
    return CISampler(image, wrap, filter);
}

QRectF CISampler::definition() const
{
    // An empty image has no edge pixel to repeat, so clamping cannot widen it.
    if (m_wrap == WrapMode::Clamp && !m_image.isEmpty())
        return CIImage::infiniteRect();
    return m_image.extent();
}
