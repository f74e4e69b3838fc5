#pragma once

#include "Platform/CoreImage/CIImage.h"

#include <QVariantMap>

// An image as a kernel reads it: how it continues past its extent (wrap
// mode) and how it is read between pixel centres (filter mode).
class CISampler
{
public:
    enum class WrapMode { Black, Clamp };
    enum class FilterMode { Linear, Nearest };

    CISampler() = default;
    explicit CISampler(const CIImage& image, WrapMode wrap = WrapMode::Black, FilterMode filter = FilterMode::Linear)
        : m_image(image), m_wrap(wrap), m_filter(filter)
    {
    }
    // Options: kCISamplerWrapMode (kCISamplerWrapBlack / kCISamplerWrapClamp)
    // and kCISamplerFilterMode (kCISamplerFilterLinear / kCISamplerFilterNearest).
    static CISampler samplerWithImage(const CIImage& image, const QVariantMap& options = {});

    const CIImage& image() const { return m_image; }
    WrapMode wrapMode() const { return m_wrap; }
    FilterMode filterMode() const { return m_filter; }
    QRectF extent() const { return m_image.extent(); }
    // Where the sampler gives defined values: the extent, or everything when clamped.
    QRectF definition() const;

private:
    CIImage m_image;
    WrapMode m_wrap = WrapMode::Black;
    FilterMode m_filter = FilterMode::Linear;
};

Q_DECLARE_METATYPE(CISampler)
