#include "Platform/CoreImage/Engine/CIAffineTileNode.h"

#include "Platform/CoreImage/CIImage.h"

#include <cmath>
#include <vector>

CIAffineTileNode::CIAffineTileNode(CINodeRef input, const QTransform& transform)
    : CINode(CIImage::infiniteRect(), {input}), m_inverse(transform.inverted())
{
    m_tile = CIPixelRect::centres(input->extent()).intersected(input->support());
    if (m_tile.isEmpty())
        m_tile = input->support();
}

CIPixelRect CIAffineTileNode::regionOfInterest(int, const CIPixelRect&) const
{
    return m_tile;
}

void CIAffineTileNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    const CIPixelView& in = inputs[0];
    // A texture too large to be read whole for one tile was cut by the
    // renderer: nothing to repeat.
    if (m_tile.isEmpty() || !in.rect.contains(m_tile)) {
        out.sub(d).clear();
        return;
    }
    const double a = m_inverse.m11(), b = m_inverse.m12(), c = m_inverse.m21(), e = m_inverse.m22();
    const double tw = m_tile.w, th = m_tile.h;
    const CIFloat4* origin = in.at(m_tile.x, m_tile.y);
    const std::ptrdiff_t stride = in.stride;
    // One step along a row moves the source point by (a, b); inside one
    // repetition that is the step less whole tiles, so a single correction
    // keeps the position wrapped (no fmod per pixel).
    const double stepU = std::fmod(a, tw), stepV = std::fmod(b, th);
    if (b == 0.0 && c == 0.0 && renderAxisAligned(d, out, origin, stride, stepU))
        return;
    for (int y = d.y; y < d.top(); ++y) {
        const double py = y + 0.5;
        const double px = d.x + 0.5;
        CIFloat4* o = out.at(d.x, y);
        // Position inside one tile, measured from its corner pixel centre.
        const double qx = a * px + c * py + m_inverse.dx();
        const double qy = b * px + e * py + m_inverse.dy();
        const double qxEnd = qx + a * d.w, qyEnd = qy + b * d.w;
        if (!(std::fabs(qx) < kStepLimit && std::fabs(qy) < kStepLimit && std::fabs(qxEnd) < kStepLimit
              && std::fabs(qyEnd) < kStepLimit)) {
            // Far away or not a number: each point on its own.
            for (int i = 0; i < d.w; ++i)
                o[i] = at(origin, stride, a * (px + i) + c * py + m_inverse.dx(), b * (px + i) + e * py + m_inverse.dy());
            continue;
        }
        double u = wrapped(qx - m_tile.x - 0.5, tw);
        double v = wrapped(qy - m_tile.y - 0.5, th);
        for (int i = 0; i < d.w; ++i) {
            o[i] = sampleWrapped(origin, stride, u, v);
            u += stepU;
            u = u >= tw ? u - tw : (u < 0.0 ? u + tw : u);
            v += stepV;
            v = v >= th ? v - th : (v < 0.0 ? v + th : v);
        }
    }
}

bool CIAffineTileNode::renderAxisAligned(const CIPixelRect& d, const CIPixelView& out, const CIFloat4* origin,
                                         std::ptrdiff_t stride, double stepU) const
{
    // Without turn or shear the columns read are the same on every row:
    // worked out once (as the general loop steps them), then each row
    // blends its two texture rows at them.
    const double a = m_inverse.m11(), e = m_inverse.m22();
    const double tw = m_tile.w, th = m_tile.h;
    const double px = d.x + 0.5;
    const double qx = a * px + m_inverse.dx();
    if (!(std::fabs(qx) < kStepLimit && std::fabs(qx + a * d.w) < kStepLimit))
        return false;
    struct Column
    {
        int i0, i1;
        float tx;
    };
    std::vector<Column> columns(size_t(d.w));
    double u = wrapped(qx - m_tile.x - 0.5, tw);
    for (int i = 0; i < d.w; ++i) {
        const int i0 = std::min(int(u), m_tile.w - 1);
        columns[size_t(i)] = Column{i0, i0 + 1 == m_tile.w ? 0 : i0 + 1, float(u - i0)};
        u += stepU;
        u = u >= tw ? u - tw : (u < 0.0 ? u + tw : u);
    }
    for (int y = d.y; y < d.top(); ++y) {
        const double qy = e * (y + 0.5) + m_inverse.dy();
        CIFloat4* o = out.at(d.x, y);
        if (!(std::fabs(qy) < kStepLimit)) {
            for (int i = 0; i < d.w; ++i)
                o[i] = at(origin, stride, a * (px + i) + m_inverse.dx(), qy);
            continue;
        }
        const double v = wrapped(qy - m_tile.y - 0.5, th);
        const int j0 = std::min(int(v), m_tile.h - 1);
        const int j1 = j0 + 1 == m_tile.h ? 0 : j0 + 1;
        const float ty = float(v - j0);
        const CIFloat4* r0 = origin + std::ptrdiff_t(j0) * stride;
        const CIFloat4* r1 = origin + std::ptrdiff_t(j1) * stride;
        for (int i = 0; i < d.w; ++i) {
            const Column& k = columns[size_t(i)];
            const CIFloat4 bottom = r0[k.i0] + (r0[k.i1] - r0[k.i0]) * k.tx;
            const CIFloat4 top = r1[k.i0] + (r1[k.i1] - r1[k.i0]) * k.tx;
            o[i] = bottom + (top - bottom) * ty;
        }
    }
    return true;
}

double CIAffineTileNode::wrapped(double value, double size)
{
    double r = std::fmod(value, size);
    if (r < 0)
        r += size;
    // -1e-20 + size rounds to size itself.
    return r >= size ? 0.0 : r;
}

CIFloat4 CIAffineTileNode::sampleWrapped(const CIFloat4* origin, std::ptrdiff_t stride, double u, double v) const
{
    const int i0 = std::min(int(u), m_tile.w - 1);
    const int j0 = std::min(int(v), m_tile.h - 1);
    const float tx = float(u - i0), ty = float(v - j0);
    const int i1 = i0 + 1 == m_tile.w ? 0 : i0 + 1;
    const int j1 = j0 + 1 == m_tile.h ? 0 : j0 + 1;
    const CIFloat4* r0 = origin + std::ptrdiff_t(j0) * stride;
    const CIFloat4* r1 = origin + std::ptrdiff_t(j1) * stride;
    const CIFloat4 bottom = r0[i0] + (r0[i1] - r0[i0]) * tx;
    const CIFloat4 top = r1[i0] + (r1[i1] - r1[i0]) * tx;
    return bottom + (top - bottom) * ty;
}

CIFloat4 CIAffineTileNode::at(const CIFloat4* origin, std::ptrdiff_t stride, double qx, double qy) const
{
    if (!std::isfinite(qx) || !std::isfinite(qy))
        return CIFloat4{0, 0, 0, 0};
    return sampleWrapped(origin, stride, wrapped(qx - m_tile.x - 0.5, m_tile.w), wrapped(qy - m_tile.y - 0.5, m_tile.h));
}
