#include "Platform/CoreImage/Engine/CIQImageNode.h"

#include "Platform/CoreImage/Engine/CISrgb.h"

#include <QColorSpace>

bool isFloatFormat(QImage::Format f)
{
    switch (f) {
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

namespace {

bool isDeepFormat(QImage::Format f)
{
    switch (f) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
        return true;
    default:
        return false;
    }
}

} // namespace

CIQImageNode::CIQImageNode(const QImage& image, const QPoint& origin)
    : CINode(QRectF(origin, image.size()), {}), m_origin(origin)
{
    const bool linear = image.colorSpace().isValid()
                        && image.colorSpace().transferFunction() == QColorSpace::TransferFunction::Linear;
    if (isFloatFormat(image.format())) {
        m_storage = linear ? Storage::LinearFloat : Storage::SrgbFloat;
        m_image = image.convertToFormat(linear ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBA32FPx4);
    } else if (isDeepFormat(image.format())) {
        m_storage = Storage::Srgb16;
        m_image = image.convertToFormat(QImage::Format_RGBA64);
    } else {
        m_storage = Storage::Srgb8;
        m_image = image.convertToFormat(QImage::Format_RGBA8888);
    }
}

void CIQImageNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView*) const
{
    const int height = m_image.height();
    for (int y = d.y; y < d.top(); ++y) {
        // QImage rows run top-down.
        const int line = height - 1 - (y - m_origin.y());
        const int x0 = d.x - m_origin.x();
        CIFloat4* o = out.at(d.x, y);
        switch (m_storage) {
        case Storage::Srgb8: {
            const uchar* p = m_image.constScanLine(line) + std::ptrdiff_t(x0) * 4;
            for (int i = 0; i < d.w; ++i)
                o[i] = CISrgb::fromRgba8(p + std::ptrdiff_t(i) * 4);
            break;
        }
        case Storage::Srgb16: {
            const quint16* p = reinterpret_cast<const quint16*>(m_image.constScanLine(line)) + std::ptrdiff_t(x0) * 4;
            for (int i = 0; i < d.w; ++i, p += 4) {
                const float a = p[3] * (1.0f / 65535.0f);
                o[i] = CIFloat4{ciSrgbToLinear(p[0] * (1.0f / 65535.0f)) * a, ciSrgbToLinear(p[1] * (1.0f / 65535.0f)) * a,
                                ciSrgbToLinear(p[2] * (1.0f / 65535.0f)) * a, a};
            }
            break;
        }
        case Storage::SrgbFloat: {
            const float* p = reinterpret_cast<const float*>(m_image.constScanLine(line)) + std::ptrdiff_t(x0) * 4;
            for (int i = 0; i < d.w; ++i, p += 4)
                o[i] = CIFloat4{ciSrgbToLinear(p[0]) * p[3], ciSrgbToLinear(p[1]) * p[3], ciSrgbToLinear(p[2]) * p[3], p[3]};
            break;
        }
        case Storage::LinearFloat: {
            const float* p = reinterpret_cast<const float*>(m_image.constScanLine(line)) + std::ptrdiff_t(x0) * 4;
            for (int i = 0; i < d.w; ++i, p += 4)
                o[i] = CIFloat4{p[0], p[1], p[2], p[3]};
            break;
        }
        }
    }
}
