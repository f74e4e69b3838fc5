#include "Platform/CoreImage/Engine/CITransformNode.h"

#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/Engine/CISampling.h"

#include <algorithm>
#include <cmath>

namespace {

bool nearInteger(double v)
{
    return std::fabs(v - std::round(v)) < 1e-9;
}

// A row of bilinear reads at one height, x = x0 + step * i (step > 0):
// what ciSampleBilinearBlack gives for each point, with the checks made
// once for the part of the row whose four pixels all lie in the view.
void sampleRowBilinear(const CIPixelView& in, double x0, double step, float y, CIFloat4* out, int count)
{
    const CIPixelRect& r = in.rect;
    const double last = x0 + step * count;
    if (r.isEmpty() || !std::isfinite(x0) || !std::isfinite(last) || !std::isfinite(y)
        || std::fabs(x0) > 1.0e8 || std::fabs(last) > 1.0e8 || std::fabs(y) > 1.0e8) {
        for (int i = 0; i < count; ++i)
            out[i] = ciSampleBilinearBlack(in, float(x0 + step * i), y);
        return;
    }
    const float w = y - 0.5f;
    const float fw = std::floor(w);
    const float ty = w - fw;
    const int j0 = int(fw);
    if (j0 < r.y || j0 + 1 >= r.top()) {
        for (int i = 0; i < count; ++i)
            out[i] = ciSampleBilinearBlack(in, float(x0 + step * i), y);
        return;
    }
    const CIFloat4* row0 = in.row(j0) - r.x;
    const CIFloat4* row1 = in.row(j0 + 1) - r.x;
    if (step == 1.0) {
        // A move by a fraction of a pixel (a layer placed in the output):
        // every point lies the same fraction past its left pixel. Worked
        // out once from the row's start, it differs from each point's own
        // single-precision fraction by less than 1e-4, and so does the
        // value read.
        const double u0 = x0 - 0.5;
        const double fu0 = std::floor(u0);
        const float tx = float(u0 - fu0);
        const int first = int(fu0);
        const int begin = std::clamp(r.x - first, 0, count);
        const int end = std::clamp(r.right() - 1 - first, begin, count);
        for (int i = 0; i < begin; ++i)
            out[i] = ciSampleBilinearBlack(in, float(x0 + step * i), y);
        const CIFloat4* b0 = row0 + first;
        const CIFloat4* b1 = row1 + first;
        for (int i = begin; i < end; ++i) {
            const CIFloat4 bottom = b0[i] + (b0[i + 1] - b0[i]) * tx;
            const CIFloat4 top = b1[i] + (b1[i + 1] - b1[i]) * tx;
            out[i] = bottom + (top - bottom) * ty;
        }
        for (int i = end; i < count; ++i)
            out[i] = ciSampleBilinearBlack(in, float(x0 + step * i), y);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float u = float(x0 + step * i) - 0.5f;
        const float fu = std::floor(u);
        const int i0 = int(fu);
        if (i0 < r.x || i0 + 1 >= r.right()) {
            out[i] = ciSampleBilinearBlack(in, float(x0 + step * i), y);
            continue;
        }
        const float tx = u - fu;
        const CIFloat4 bottom = row0[i0] + (row0[i0 + 1] - row0[i0]) * tx;
        const CIFloat4 top = row1[i0] + (row1[i0 + 1] - row1[i0]) * tx;
        out[i] = bottom + (top - bottom) * ty;
    }
}

} // namespace

QRectF CITransformNode::mappedExtent(const QRectF& extent, const QTransform& transform)
{
    if (CIImage::isInfinite(extent))
        return CIImage::infiniteRect();
    if (extent.isEmpty())
        return QRectF();
    return transform.mapRect(extent);
}

CITransformNode::CITransformNode(CINodeRef input, const QTransform& transform)
    : CINode(mappedExtent(input->extent(), transform), {input}), m_transform(transform),
      m_inverse(transform.inverted())
{
    const QTransform& m = m_inverse;
    const bool integral = nearInteger(m.m11()) && nearInteger(m.m12()) && nearInteger(m.m21())
                          && nearInteger(m.m22());
    if (integral) {
        const QPointF centre = m.map(QPointF(0.5, 0.5));
        m_exact = nearInteger(centre.x() - 0.5) && nearInteger(centre.y() - 0.5);
        m_shift = m_exact && std::round(m.m11()) == 1.0 && std::round(m.m22()) == 1.0
                  && std::round(m.m12()) == 0.0 && std::round(m.m21()) == 0.0;
        m_shiftX = m_shift ? int(std::round(m.dx())) : 0;
        m_shiftY = m_shift ? int(std::round(m.dy())) : 0;
    }
}

CIPixelRect CITransformNode::regionOfInterest(int, const CIPixelRect& d) const
{
    const QRectF source = m_inverse.mapRect(d.toRectF());
    if (m_exact)
        return CIPixelRect::centres(source);
    return CIPixelRect::enclosing(source).grown(1, 1);
}

void CITransformNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    const CIPixelView& in = inputs[0];
    if (m_shift && !in.rect.isEmpty()) {
        // What nearest sampling gives for a whole shift, a row at a time:
        // the source row clamped into the input, its ends repeated outside.
        const CIPixelRect& r = in.rect;
        for (int y = d.y; y < d.top(); ++y) {
            const CIFloat4* row = in.row(std::clamp(y + m_shiftY, r.y, r.top() - 1));
            CIFloat4* o = out.at(d.x, y);
            const int first = d.x + m_shiftX;
            const int left = std::clamp(r.x - first, 0, d.w);
            const int right = std::clamp(first + d.w - r.right(), 0, d.w - left);
            std::fill(o, o + left, row[0]);
            std::copy(row + (first + left - r.x), row + (first + d.w - right - r.x), o + left);
            std::fill(o + d.w - right, o + d.w, row[r.w - 1]);
        }
        return;
    }
    const double a = m_inverse.m11(), b = m_inverse.m12(), c = m_inverse.m21(), e = m_inverse.m22();
    for (int y = d.y; y < d.top(); ++y) {
        const double py = y + 0.5;
        const double qx0 = a * (d.x + 0.5) + c * py + m_inverse.dx();
        const double qy0 = b * (d.x + 0.5) + e * py + m_inverse.dy();
        CIFloat4* o = out.at(d.x, y);
        if (m_exact) {
            for (int i = 0; i < d.w; ++i)
                o[i] = ciSampleNearest(in, float(qx0 + a * i), float(qy0 + b * i));
        } else if (b == 0.0 && a > 0.0) {
            sampleRowBilinear(in, qx0, a, float(qy0), o, d.w);
        } else {
            for (int i = 0; i < d.w; ++i)
                o[i] = ciSampleBilinearBlack(in, float(qx0 + a * i), float(qy0 + b * i));
        }
    }
}
