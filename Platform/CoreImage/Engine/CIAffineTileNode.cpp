#include "Platform/CoreImage/Engine/CIAffineTileNode.h"

#include "Platform/CoreImage/CIImage.h"

#include <cmath>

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
    auto wrap = [](double v, double size) {
        double r = std::fmod(v, size);
        if (r < 0)
            r += size;
        return r;
    };
    for (int y = d.y; y < d.top(); ++y) {
        const double py = y + 0.5;
        CIFloat4* o = out.at(d.x, y);
        for (int i = 0; i < d.w; ++i) {
            const double px = d.x + i + 0.5;
            const double qx = a * px + c * py + m_inverse.dx();
            const double qy = b * px + e * py + m_inverse.dy();
            if (!std::isfinite(qx) || !std::isfinite(qy)) {
                o[i] = CIFloat4{0, 0, 0, 0};
                continue;
            }
            // Position inside one tile, measured from its corner pixel centre.
            const double u = wrap(qx - m_tile.x - 0.5, tw);
            const double v = wrap(qy - m_tile.y - 0.5, th);
            const int i0 = std::min(int(u), m_tile.w - 1);
            const int j0 = std::min(int(v), m_tile.h - 1);
            const float tx = float(u - i0), ty = float(v - j0);
            const int i1 = i0 + 1 == m_tile.w ? 0 : i0 + 1;
            const int j1 = j0 + 1 == m_tile.h ? 0 : j0 + 1;
            const CIFloat4* r0 = in.row(m_tile.y + j0) + (m_tile.x - in.rect.x);
            const CIFloat4* r1 = in.row(m_tile.y + j1) + (m_tile.x - in.rect.x);
            const CIFloat4 bottom = r0[i0] + (r0[i1] - r0[i0]) * tx;
            const CIFloat4 top = r1[i0] + (r1[i1] - r1[i0]) * tx;
            o[i] = bottom + (top - bottom) * ty;
        }
    }
}
