#include "Platform/CoreImage/Engine/CIQImageNode.h"

#include "Platform/CoreImage/Engine/CISrgb.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

// A premultiplied colour made straight as Qt's conversion makes it on the
// machines we run on: 255 / alpha from the processor's reciprocal estimate
// refined by one Newton step, each channel times it in single precision,
// rounded to nearest even, at most 255.
inline const std::uint8_t* unpremultiplied(std::uint8_t* rgba)
{
    const unsigned alpha = rgba[3];
    if (alpha == 255)
        return rgba;
    if (alpha == 0) {
        rgba[0] = rgba[1] = rgba[2] = 0;
        return rgba;
    }
    const float a = float(alpha);
#if defined(__SSE__)
    float inverse = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
    inverse = (inverse + inverse) - inverse * (inverse * a);
    const float scale = inverse * 255.0f;
#else
    const float scale = 255.0f / a;
#endif
    for (int c = 0; c < 3; ++c)
        rgba[c] = std::uint8_t(std::min(std::lrintf(float(rgba[c]) * scale), 255L));
    return rgba;
}

// Premultiplied 8-bit channels as working values: entry [alpha * 256 + c]
// is channel c of that alpha made straight as above, decoded and scaled by
// the alpha again, exactly as the pixel-by-pixel conversion gives it.
const float* premultipliedDecode8()
{
    static const std::vector<float> table = [] {
        const float* decode = CISrgb::decode8();
        std::vector<float> values(256 * 256, 0.0f);
        for (int alpha = 1; alpha < 256; ++alpha) {
            for (int c = 0; c < 256; ++c) {
                std::uint8_t rgba[4] = {std::uint8_t(c), std::uint8_t(c), std::uint8_t(c), std::uint8_t(alpha)};
                values[size_t(alpha) * 256 + size_t(c)] = CISrgb::fromRgba8(unpremultiplied(rgba), decode)[0];
            }
        }
        return values;
    }();
    return table.data();
}

// The same with the straight colour left encoded: code / 255 times the alpha.
const float* premultipliedEncoded8()
{
    static const std::vector<float> table = [] {
        std::vector<float> values(256 * 256, 0.0f);
        for (int alpha = 1; alpha < 256; ++alpha) {
            for (int c = 0; c < 256; ++c) {
                std::uint8_t rgba[4] = {std::uint8_t(c), std::uint8_t(c), std::uint8_t(c), std::uint8_t(alpha)};
                values[size_t(alpha) * 256 + size_t(c)] =
                    float(unpremultiplied(rgba)[0]) * (1.0f / 255.0f) * (float(alpha) * (1.0f / 255.0f));
            }
        }
        return values;
    }();
    return table.data();
}

} // namespace

CIQImageNode::CIQImageNode(const CIQImageNode& other, bool encoded)
    : CINode(other.extent(), {}), m_image(other.m_image), m_origin(other.m_origin), m_storage(other.m_storage),
      m_encoded(encoded)
{
}

std::shared_ptr<const CIQImageNode> CIQImageNode::encodedValues() const
{
    if (m_encoded || (m_storage != Storage::Srgb8 && m_storage != Storage::PremultipliedArgb8))
        return nullptr;
    return std::shared_ptr<const CIQImageNode>(new CIQImageNode(*this, true));
}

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
    } else if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        // What QPainter draws into, read where it is: a converted copy of
        // the whole picture cost more than the tiles' own work, and memory
        // fresh from the system on top. Each pixel is unpremultiplied as
        // the conversion would.
        m_storage = Storage::PremultipliedArgb8;
        m_image = image;
    } else {
        m_storage = Storage::Srgb8;
        m_image = image.convertToFormat(QImage::Format_RGBA8888);
    }
}

void CIQImageNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView*) const
{
    const int height = m_image.height();
    // Encoded values: each code stands for itself.
    static const float* const codes = [] {
        static float values[256];
        for (int c = 0; c < 256; ++c)
            values[c] = float(c) * (1.0f / 255.0f);
        return values;
    }();
    const float* table = m_encoded ? codes : CISrgb::decode8();
    const float* premultiplied = m_storage != Storage::PremultipliedArgb8 ? nullptr
                                 : m_encoded                              ? premultipliedEncoded8()
                                                                          : premultipliedDecode8();
    // A clear pixel is zero in the working space whatever its colour bytes
    // (each channel is scaled by its alpha of 0).
    const CIFloat4 clear{0.0f, 0.0f, 0.0f, 0.0f};
    for (int y = d.y; y < d.top(); ++y) {
        // QImage rows run top-down.
        const int line = height - 1 - (y - m_origin.y());
        const int x0 = d.x - m_origin.x();
        CIFloat4* o = out.at(d.x, y);
        switch (m_storage) {
        case Storage::Srgb8: {
            const uchar* p = m_image.constScanLine(line) + std::ptrdiff_t(x0) * 4;
            for (int i = 0; i < d.w; ++i) {
                const uchar* rgba = p + std::ptrdiff_t(i) * 4;
                o[i] = rgba[3] == 0 ? clear : CISrgb::fromRgba8(rgba, table);
            }
            break;
        }
        case Storage::PremultipliedArgb8: {
            const QRgb* p = reinterpret_cast<const QRgb*>(m_image.constScanLine(line)) + x0;
            for (int i = 0; i < d.w; ++i) {
                const unsigned alpha = qAlpha(p[i]);
                if (alpha == 0) {
                    o[i] = clear;
                    continue;
                }
                const float* values = premultiplied + alpha * 256;
                o[i] = CIFloat4{values[qRed(p[i])], values[qGreen(p[i])], values[qBlue(p[i])],
                                float(alpha) * (1.0f / 255.0f)};
            }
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
