#include "Sources/Filters/GXImageSprayKernels.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIKernelContext.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace GXImageSprayKernels {

namespace {

using F4 = CIFloat4;

const QString archive = QStringLiteral("ImageSpray");
const QString riseAlphaFile = QStringLiteral("GXImageSprayRiseAlpha");
const QString premultiplyFile = QStringLiteral("GXImageSprayPremultiply");

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

inline float sprayClamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

inline bool flag(float v)
{
    return v != 0.0f && !std::isnan(v);
}

inline float grey(F4 p)
{
    return 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
}

inline F4 mix(F4 a, F4 b, float t)
{
    return a + (b - a) * t;
}

// A whole number from a coordinate, kept far inside int.
inline int toIndex(double v)
{
    if (!(v > -1e9))
        return -1000000000;
    if (!(v < 1e9))
        return 1000000000;
    return int(std::floor(v));
}

// ---- Random values ---------------------------------------------------------

inline quint32 hashCell(int cx, int cy, int pass, int slot)
{
    quint32 h = quint32(cx) * 0x8da6b343u + quint32(cy) * 0xd8163841u + quint32(pass) * 0xcb1ab31fu
                + quint32(slot) * 0x165667b1u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// The random texture as a table of texels, each four values 0..1.
class RandomTable
{
public:
    explicit RandomTable(const CISamplerView& view) : m_view(view), m_rect(view.dataRect()) {}

    bool isValid() const { return m_rect.width() > 0 && m_rect.height() > 0; }

    F4 value(int cx, int cy, int pass, int slot) const
    {
        const quint32 h = hashCell(cx, cy, pass, slot);
        const quint32 w = quint32(m_rect.width());
        const int x = m_rect.x() + int(h % w);
        const int y = m_rect.y() + int((h / w) % quint32(m_rect.height()));
        return m_view.pixel(x, y);
    }

private:
    const CISamplerView& m_view;
    QRect m_rect;
};

// ---- Grid and copies ---------------------------------------------------------

struct Grid
{
    bool valid = false;
    double cell = 0.0; // input-frame pixels
    double gx = 0.0;   // shift of the pass's grid
    double gy = 0.0;
    int pass = 0;

    int cellX(double u) const { return toIndex((u - gx) / cell); }
    int cellY(double v) const { return toIndex((v - gy) / cell); }
};

Grid makeGrid(const RandomTable& random, float cellSize, float passIndex)
{
    Grid g;
    if (!random.isValid() || !std::isfinite(cellSize) || !(cellSize >= float(minimumCellSize)))
        return g;
    g.valid = true;
    g.cell = cellSize;
    g.pass = std::isfinite(passIndex) ? int(std::fmod(std::fabs(passIndex), 65536.0f)) : 0;
    if (g.pass > 0) {
        // Each pass lays its grid elsewhere, so its copies fall between
        // those of the passes before.
        const F4 r = random.value(0x7fff, 0x7fff, g.pass, 7);
        g.gx = double(sprayClamp01(r[0])) * g.cell;
        g.gy = double(sprayClamp01(r[1])) * g.cell;
    }
    return g;
}

struct Copy
{
    double cx = 0.0; // centre, input frame
    double cy = 0.0;
    float sizeFactor = 1.0f;
    float angleNoise = 0.0f; // -1/2 .. 1/2
    float threshold = 0.0f;  // the copy is drawn where the density exceeds it
};

Copy copyOf(const Grid& g, const RandomTable& random, int cx, int cy, float posTrem, float sizeTrem)
{
    const F4 a = random.value(cx, cy, g.pass, 0);
    const F4 b = random.value(cx, cy, g.pass, 1);
    // Just short of half a cell either way: the centre stays in its cell.
    const double jitter = double(sprayClamp01(finiteOr(posTrem, 0.0f))) * 0.998;
    Copy c;
    c.cx = g.gx + (double(cx) + 0.5 + (double(sprayClamp01(a[0])) - 0.5) * jitter) * g.cell;
    c.cy = g.gy + (double(cy) + 0.5 + (double(sprayClamp01(a[1])) - 0.5) * jitter) * g.cell;
    c.sizeFactor = 1.0f - sprayClamp01(finiteOr(sizeTrem, 0.0f)) * sprayClamp01(a[2]);
    c.angleNoise = sprayClamp01(b[0]) - 0.5f;
    c.threshold = sprayClamp01(b[1]);
    return c;
}

inline F4 cellMapAt(const CISamplerView& cellMap, double x, double y)
{
    return cellMap.pixel(toIndex(x), toIndex(y));
}

inline bool isDrawn(F4 c2)
{
    return c2[3] >= 0.5f && c2[2] >= 0.5f * c2[3];
}

// The direction stored in a map pixel (premultiplied by its coverage).
inline void direction(F4 p, float& dx, float& dy)
{
    const float a = p[3];
    if (!(a > 0.0f)) {
        dx = dy = 0.0f;
        return;
    }
    dx = p[0] / a * 2.0f - 1.0f;
    dy = p[1] / a * 2.0f - 1.0f;
}

float copyAngle(float base, float angleTrem, float noise, bool follow, F4 c2)
{
    float angle = finiteOr(base, 0.0f) + sprayClamp01(finiteOr(angleTrem, 0.0f)) * noise * kTwoPi;
    if (follow) {
        float dx, dy;
        direction(c2, dx, dy);
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 1e-3f) {
            // The copy's up turns towards the direction, fully once the
            // direction is a quarter strong.
            float turn = std::atan2(dy, dx) - 0.5f * kPi;
            if (turn <= -kPi)
                turn += kTwoPi;
            angle += std::min(1.0f, 4.0f * length) * turn;
        }
    }
    return angle;
}

inline bool followsSurface(float useNormals, float mode)
{
    return flag(useNormals) || mode >= 1.5f;
}

// The material's extent, as the filter hands it on.
struct Material
{
    bool valid = false;
    float x = 0, y = 0, w = 0, h = 0, side = 0;

    explicit Material(F4 v)
    {
        x = v[0];
        y = v[1];
        w = v[2];
        h = v[3];
        side = std::max(w, h);
        valid = std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
    }

    // The point of the material at (lx, ly) of a copy of side 1 centred on 0.
    float px(float lx) const { return x + 0.5f * w + lx * side; }
    float py(float ly) const { return y + 0.5f * h + ly * side; }
};

// One copy as a drawing or shadow kernel places it in its own frame.
struct Placed
{
    bool drawn = false;
    double ox = 0.0, oy = 0.0; // centre
    float side = 0.0f;         // side of the copy
    float reach = 0.0f;        // farthest point from the centre
    float c = 1.0f, s = 0.0f;  // the copy's turn
    F4 c2{0, 0, 0, 0};
    Copy copy;
};

struct Placement
{
    const Grid& grid;
    const RandomTable& random;
    const CISamplerView& cellMap;
    float frameScale; // frame pixels per input-frame pixel
    float cellPx;     // cell size in frame pixels
    float angle, angleTrem, posTrem, sizeTrem;
    bool follow;

    Placed place(int cx, int cy) const
    {
        Placed p;
        p.copy = copyOf(grid, random, cx, cy, posTrem, sizeTrem);
        p.c2 = cellMapAt(cellMap, p.copy.cx, p.copy.cy);
        if (!isDrawn(p.c2))
            return p;
        p.side = float(copySize) * cellPx * p.copy.sizeFactor;
        if (!(p.side > 0.0f) || !std::isfinite(p.side))
            return p;
        const float a = copyAngle(angle, angleTrem, p.copy.angleNoise, follow, p.c2);
        p.c = std::cos(a);
        p.s = std::sin(a);
        p.ox = p.copy.cx * frameScale;
        p.oy = p.copy.cy * frameScale;
        p.reach = p.side * 0.7072f + 1.0f;
        p.drawn = true;
        return p;
    }
};

// The copy's own coordinates (side 1, centred on 0) of a frame point.
inline void local(const Placed& p, float dx, float dy, float& lx, float& ly)
{
    // Turned back by the copy's angle.
    lx = (p.c * dx + p.s * dy) / p.side;
    ly = (-p.s * dx + p.c * dy) / p.side;
}

// ---- Cell map: "newSprayKernel2" (7) -------------------------------------------
// (orientation map SA, random R, cell size, position jitter, pass) over SA's
// definition, input frame.

// The pixel's own cell first, then the cells around it.
constexpr int searchOrder[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

void cellMapKernel(const CIKernelContext& k)
{
    const CISamplerView& orientation = k.sampler(0);
    const RandomTable random(k.sampler(1));
    const float cellSize = k.number(0);
    const float posTrem = k.number(1);
    const Grid grid = makeGrid(random, cellSize, k.number(2));
    const QRect d = k.destination();
    for (int row = 0; row < d.height(); ++row) {
        const int y = d.y() + row;
        F4* out = k.outputRow(row);
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            const F4 o = orientation.pixel(x, y);
            const float a = o[3];
            if (!grid.valid || !(a > 0.0f)) {
                out[i] = F4{0, 0, 0, 0};
                continue;
            }
            // The copy whose centre falls in this pixel decides with its own
            // threshold; its cell is this pixel's or one next to it.
            const int cx = grid.cellX(x + 0.5), cy = grid.cellY(y + 0.5);
            float threshold = -1.0f;
            for (int n = 0; n < 9 && threshold < 0.0f; ++n) {
                const Copy c = copyOf(grid, random, cx + searchOrder[n][0], cy + searchOrder[n][1], posTrem, 0.0f);
                if (toIndex(c.cx) == x && toIndex(c.cy) == y)
                    threshold = c.threshold;
            }
            if (threshold < 0.0f)
                threshold = copyOf(grid, random, cx, cy, posTrem, 0.0f).threshold;
            const float density = o[2] / a;
            const float drawn = (density > 0.0f && threshold * 0.998f < density) ? 1.0f : 0.0f;
            out[i] = F4{o[0], o[1], drawn * a, a};
        }
    }
}

// ---- Shadow: "newSprayKernelShadow" (10) -------------------------------------------
// (cell map C2, random R, material SM, cellPx / k, angle, angle jitter,
// position jitter, size jitter, pass, use normals, distribution mode,
// neighbour, s / k, material extent) over the shadow frame: the coverage of
// the neighbour's copies, grey (a, a, a, a).

void shadowKernel(const CIKernelContext& k)
{
    const CISamplerView& cellMap = k.sampler(0);
    const RandomTable random(k.sampler(1));
    const CISamplerView& material = k.sampler(2);
    const float cellPx = k.number(0);
    const float frameScale = k.number(9);
    const F4 neighbour = k.value(8);
    const Material mat(k.value(10));
    const QRect d = k.destination();
    const bool usable = mat.valid && std::isfinite(frameScale) && frameScale > 0.0f && std::isfinite(cellPx);
    const Grid grid = makeGrid(random, usable ? cellPx / frameScale : 0.0f, k.number(5));
    if (!usable || !grid.valid) {
        for (int row = 0; row < d.height(); ++row)
            std::fill_n(k.outputRow(row), d.width(), F4{0, 0, 0, 0});
        return;
    }
    const Placement placement{grid, random, cellMap, frameScale, cellPx, k.number(1), k.number(2), k.number(3),
                              k.number(4), followsSurface(k.number(6), k.number(7))};
    const int ox = toIndex(finiteOr(neighbour[0], 0.0f) + 0.5f), oy = toIndex(finiteOr(neighbour[1], 0.0f) + 0.5f);
    for (int row = 0; row < d.height(); ++row) {
        const int y = d.y() + row;
        const double fy = y + 0.5;
        const int cy = grid.cellY(fy / frameScale) + oy;
        F4* out = k.outputRow(row);
        int cachedX = 0;
        bool cached = false;
        Placed p;
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            const double fx = x + 0.5;
            const int cx = grid.cellX(fx / frameScale) + ox;
            if (!cached || cx != cachedX) {
                p = placement.place(cx, cy);
                cachedX = cx;
                cached = true;
            }
            const float dx = float(fx - p.ox), dy = float(fy - p.oy);
            if (!p.drawn || std::fabs(dx) > p.reach || std::fabs(dy) > p.reach) {
                out[i] = F4{0, 0, 0, 0};
                continue;
            }
            float lx, ly;
            local(p, dx, dy, lx, ly);
            const float a = sprayClamp01(material.sample(mat.px(lx), mat.py(ly))[3]);
            out[i] = F4{a, a, a, a};
        }
    }
}

// ---- Drawing: "imageSprayKernel" (0) and "newSprayKernelSenzaShadow" (9) -------

// Where each kernel keeps its arguments.
struct DrawLayout
{
    bool shadow;
    int shadowSampler, colorMapSampler;
    int useShadow, shadowColor, azimuth, shadowOffset, shadowScale;
    int screen, depth, scale, first, hasColorMap, colorizeAmount, materialExtent;
};

constexpr DrawLayout withShadowLayout{true, 5, 6, 19, 20, 21, 22, 23, 24, 25, 27, -1, 28, 29, 30};
constexpr DrawLayout withoutShadowLayout{false, -1, 5, -1, -1, -1, -1, -1, 19, 20, 22, 23, 24, 25, 26};

// The light of a draw, worked out once.
struct Light
{
    bool on = false;
    float weight = 0.0f;
    float lx = 0, ly = 0, lz = 1; // towards the light
    float hx = 0, hy = 0, hz = 1; // half way between light and viewer
    F4 ambient{0, 0, 0, 0}, diffuse{0, 0, 0, 0}, specular{0, 0, 0, 0};
    float exponent = 8.0f;
};

// Light colours as the user picked them (sRGB-encoded), so that the
// default mid-grey diffuse light at full strength gives the colour itself.
F4 encoded(F4 working)
{
    return F4{ciLinearToSrgb(working[0]), ciLinearToSrgb(working[1]), ciLinearToSrgb(working[2]), working[3]};
}

Light makeLight(const CIKernelContext& k)
{
    Light l;
    const float factor = k.number(8);
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return l;
    l.on = true;
    // The light factor falls from 1 to 0.001 as the amount rises to 30.
    l.weight = sprayClamp01((1.0f / factor - 1.0f) * 5.0f);
    const float elevation = finiteOr(k.number(9), 0.785f);
    const float azimuth = finiteOr(k.number(14), 0.0f);
    l.lx = std::cos(elevation) * std::cos(azimuth);
    l.ly = std::cos(elevation) * std::sin(azimuth);
    l.lz = std::sin(elevation);
    const float hl = std::sqrt(l.lx * l.lx + l.ly * l.ly + (l.lz + 1.0f) * (l.lz + 1.0f));
    if (hl > 1e-6f) {
        l.hx = l.lx / hl;
        l.hy = l.ly / hl;
        l.hz = (l.lz + 1.0f) / hl;
    }
    l.specular = encoded(k.value(12));
    l.ambient = encoded(k.value(15));
    l.diffuse = encoded(k.value(16));
    l.exponent = 4.0f + 12.0f * std::clamp(finiteOr(k.number(17), 0.0f), 0.0f, 100.0f);
    return l;
}

inline float overlay(float base, float blend)
{
    return base < 0.5f ? 2.0f * base * blend : 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
}

template <bool WithShadow>
void drawKernel(const CIKernelContext& k)
{
    constexpr DrawLayout L = WithShadow ? withShadowLayout : withoutShadowLayout;
    const CISamplerView& accumulator = k.sampler(0);
    const CISamplerView& cellMap = k.sampler(1);
    const RandomTable random(k.sampler(2));
    const CISamplerView& material = k.sampler(3);
    const CISamplerView& normals = k.sampler(4);
    const CISamplerView& colorMap = k.sampler(L.colorMapSampler);

    const float cellPx = k.number(0);
    const float scale = k.number(L.scale);
    const float occlusion = sprayClamp01(finiteOr(k.number(6), 0.0f));
    const bool useNormals = flag(k.number(10));
    const float mode = k.number(7);
    const bool hasNormals = flag(k.number(13));
    const F4 neighbour = k.value(18);
    const bool screen = flag(k.number(L.screen));
    const float depth = k.number(L.depth);
    const bool depthMode = depth >= 0.0f;
    const bool colorize = flag(k.number(L.hasColorMap)) && finiteOr(k.number(L.colorizeAmount), 0.0f) != 0.0f;
    const float colorizeAmount = std::clamp(finiteOr(k.number(L.colorizeAmount), 0.0f), -1.0f, 1.0f);
    const Material mat(k.value(L.materialExtent));
    const Light light = depthMode ? Light() : makeLight(k);

    bool shadowOn = false;
    float shadowDx = 0, shadowDy = 0, shadowK = 1;
    F4 shadowColor{0, 0, 0, 0};
    const CISamplerView* shadowImage = nullptr;
    if constexpr (WithShadow) {
        shadowK = k.number(L.shadowScale);
        const float offset = finiteOr(k.number(L.shadowOffset), 0.0f);
        const float azimuth = finiteOr(k.number(L.azimuth), 0.0f);
        shadowOn = !depthMode && flag(k.number(L.useShadow)) && std::isfinite(shadowK) && shadowK > 0.0f;
        shadowDx = offset * std::cos(azimuth);
        shadowDy = offset * std::sin(azimuth);
        shadowColor = k.value(L.shadowColor);
        shadowImage = &k.sampler(L.shadowSampler);
    }

    const QRect d = k.destination();
    const bool usable = mat.valid && std::isfinite(scale) && scale > 0.0f && std::isfinite(cellPx);
    const Grid grid = makeGrid(random, usable ? cellPx / scale : 0.0f, k.number(5));
    const Placement placement{grid, random, cellMap, scale, cellPx, k.number(1), k.number(2), k.number(3),
                              k.number(4), followsSurface(k.number(10), mode)};
    const int ox = toIndex(finiteOr(neighbour[0], 0.0f) + 0.5f), oy = toIndex(finiteOr(neighbour[1], 0.0f) + 0.5f);
    const bool followNormals = useNormals && mode < 1.5f;

    for (int row = 0; row < d.height(); ++row) {
        const int y = d.y() + row;
        const double fy = y + 0.5;
        F4* out = k.outputRow(row);
        const int cy = grid.valid ? grid.cellY(fy / scale) + oy : 0;
        int cachedX = 0;
        bool cached = false;
        Placed p;
        F4 tint{0, 0, 0, 0};
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            const double fx = x + 0.5;
            // What lies beneath, premultiplied.
            // The accumulator of the very first draw (the "first" argument)
            // is empty, or in one-step mode the one handed in to go on from:
            // read either way, an empty one reads as transparent.
            const F4 stored = accumulator.pixel(x, y);
            F4 below = screen ? stored : ciPremultiply(stored);
            if (!grid.valid) {
                out[i] = stored;
                continue;
            }
            const int cx = grid.cellX(fx / scale) + ox;
            if (!cached || cx != cachedX) {
                p = placement.place(cx, cy);
                cachedX = cx;
                cached = true;
                if (p.drawn && colorize)
                    tint = colorMap.sample(float(p.copy.cx), float(p.copy.cy));
            }
            const float dx = float(fx - p.ox), dy = float(fy - p.oy);
            const bool near = p.drawn && std::fabs(dx) <= 1.5f * p.reach && std::fabs(dy) <= 1.5f * p.reach;
            F4 shadow{0, 0, 0, 0};
            if (shadowOn) {
                const float sa = sprayClamp01(shadowImage->sample(float(fx - shadowDx) / shadowK,
                                                             float(fy - shadowDy) / shadowK)[3]);
                shadow = shadowColor * sa;
            }
            if (!near && !(shadow[3] > 0.0f)) {
                out[i] = stored;
                continue;
            }
            F4 m{0, 0, 0, 0};
            float lx = 0, ly = 0;
            if (near) {
                local(p, dx, dy, lx, ly);
                if (std::fabs(lx) <= 0.75f && std::fabs(ly) <= 0.75f)
                    m = material.sample(mat.px(lx), mat.py(ly));
            }
            F4 layer{0, 0, 0, 0};
            if (depthMode) {
                const float a = sprayClamp01(m[3]);
                layer = F4{depth * a, depth * a, depth * a, a};
            } else {
                if (near && occlusion > 0.0f) {
                    // Earlier copies darken towards the edge of a later one.
                    const float r = std::sqrt(lx * lx + ly * ly);
                    const float f = occlusion * sprayClamp01(1.0f - r / 0.75f);
                    below = F4{below[0] * (1.0f - f), below[1] * (1.0f - f), below[2] * (1.0f - f), below[3]};
                }
                below = shadow + below * (1.0f - shadow[3]);
                if (m[3] > 0.0f) {
                    F4 colour = ciUnpremultiply(m);
                    if (colorize && tint[3] > 0.0f) {
                        const F4 t = ciUnpremultiply(tint);
                        if (colorizeAmount > 0.0f) {
                            const float g = sprayClamp01(grey(colour));
                            const F4 over{overlay(g, t[0]), overlay(g, t[1]), overlay(g, t[2]), colour[3]};
                            colour = mix(colour, over, colorizeAmount);
                        } else {
                            const F4 multiplied{colour[0] * t[0], colour[1] * t[1], colour[2] * t[2], colour[3]};
                            colour = mix(colour, multiplied, -colorizeAmount);
                        }
                    }
                    if (light.on) {
                        float nx = 0, ny = 0, nz = 1;
                        if (hasNormals) {
                            const F4 n = normals.sample(mat.px(lx), mat.py(ly));
                            if (n[3] > 0.0f) {
                                nx = n[0] / n[3] * 2.0f - 1.0f;
                                ny = n[1] / n[3] * 2.0f - 1.0f;
                                nz = n[2] / n[3] * 2.0f - 1.0f;
                            }
                        }
                        // Into the frame: turned with the copy.
                        float tx = p.c * nx - p.s * ny, ty = p.s * nx + p.c * ny;
                        if (followNormals) {
                            float sx, sy;
                            direction(p.c2, sx, sy);
                            tx += 0.5f * sx;
                            ty += 0.5f * sy;
                        }
                        const float len = std::sqrt(tx * tx + ty * ty + nz * nz);
                        if (len > 1e-6f) {
                            tx /= len;
                            ty /= len;
                            nz /= len;
                        }
                        const float diffuse = std::max(0.0f, tx * light.lx + ty * light.ly + nz * light.lz);
                        const float half = std::max(0.0f, tx * light.hx + ty * light.hy + nz * light.hz);
                        const float specular = diffuse > 0.0f ? std::pow(half, light.exponent) : 0.0f;
                        const F4 lit = colour * (light.ambient + light.diffuse * (2.0f * diffuse))
                                       + light.specular * specular;
                        colour = mix(colour, lit, light.weight);
                    }
                    const float a = sprayClamp01(m[3]);
                    layer = F4{colour[0] * a, colour[1] * a, colour[2] * a, a};
                }
            }
            const F4 result = layer + below * (1.0f - layer[3]);
            out[i] = screen ? result : ciUnpremultiply(result);
        }
    }
}

// ---- Maps ----------------------------------------------------------------------

// "makeNormalsKernel" (1): (height field, scale) -> the normal map: the unit
// normal (-s gx, -s gy, 1) / |...| as its direction, density 1, wherever the
// height field rises above zero.
void normalsKernel(const CIKernelContext& k)
{
    const CISamplerView& height = k.sampler(0);
    const float scale = finiteOr(k.number(0), 0.0f);
    const QRect d = k.destination();
    for (int row = 0; row < d.height(); ++row) {
        const int y = d.y() + row;
        F4* out = k.outputRow(row);
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            if (!(grey(height.pixel(x, y)) > 1e-6f)) {
                out[i] = F4{0, 0, 0, 0};
                continue;
            }
            const float gx = 0.5f * (grey(height.pixel(x + 1, y)) - grey(height.pixel(x - 1, y)));
            const float gy = 0.5f * (grey(height.pixel(x, y + 1)) - grey(height.pixel(x, y - 1)));
            const float nx = -scale * gx, ny = -scale * gy;
            const float inv = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
            out[i] = F4{0.5f + 0.5f * nx * inv, 0.5f + 0.5f * ny * inv, 1.0f, 1.0f};
        }
    }
}

// "makeAnglesIntencityKernel" (3): (normal map SI, height-map scale,
// distribution map DS, mode, custom angle, custom angle offset) -> the
// orientation map. The slope is steepened by the height-map scale; mode 1
// thins the copies out on steep ground, mode 2 and above take density and
// direction from the distribution map's grey g (angle offset + g angle).
F4 orientationPixel(const CIColorKernelSpan& s, int i)
{
    const F4 n = s.in[0][i];
    const float a = n[3];
    if (!(a > 0.0f))
        return F4{0, 0, 0, 0};
    const float scale = finiteOr(s.values[0][0], 0.0f);
    const float mode = s.values[1][0];
    float nx = n[0] / a * 2.0f - 1.0f, ny = n[1] / a * 2.0f - 1.0f;
    const float nz = std::sqrt(std::max(1e-6f, 1.0f - nx * nx - ny * ny));
    const float sx = nx / nz * scale, sy = ny / nz * scale;
    const float steep = std::sqrt(sx * sx + sy * sy);
    const float inv = 1.0f / std::sqrt(1.0f + steep * steep);
    float dx = sx * inv, dy = sy * inv;
    float density = 1.0f;
    if (mode >= 1.5f) {
        const float g = sprayClamp01(grey(ciUnpremultiply(s.in[1][i])));
        density = g;
        const float turn = finiteOr(s.values[3][0], 0.0f) + g * finiteOr(s.values[2][0], 0.0f) + 0.5f * kPi;
        dx = std::cos(turn);
        dy = std::sin(turn);
    } else if (mode >= 0.5f) {
        density = 1.0f - steep * inv;
    }
    return F4{(0.5f + 0.5f * dx) * a, (0.5f + 0.5f * dy) * a, sprayClamp01(density) * a, a};
}

// "fixTrevikNormalsKernel" (4): a material normal map as the picture stores
// it (sRGB-encoded bytes, green pointing down the picture) -> the unit
// normal encoded as colour, green up, premultiplied by the picture's alpha.
F4 materialNormalPixel(const CIColorKernelSpan& s, int i)
{
    const F4 p = s.in[0][i];
    const float a = p[3];
    if (!(a > 0.0f))
        return F4{0, 0, 0, 0};
    const F4 c = ciUnpremultiply(p);
    float nx = ciLinearToSrgb(c[0]) * 2.0f - 1.0f;
    float ny = 1.0f - ciLinearToSrgb(c[1]) * 2.0f;
    float nz = ciLinearToSrgb(c[2]) * 2.0f - 1.0f;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 1e-6f) {
        nx /= len;
        ny /= len;
        nz /= len;
    } else {
        nx = ny = 0.0f;
        nz = 1.0f;
    }
    return F4{(0.5f + 0.5f * nx) * a, (0.5f + 0.5f * ny) * a, (0.5f + 0.5f * nz) * a, a};
}

// ---- Factories ---------------------------------------------------------------------

CIKernel makeImageSprayKernel()
{
    return CIKernel(QStringLiteral("imageSprayKernel"), &drawKernel<true>);
}

CIKernel makeNormalsKernel()
{
    return CIKernel(QStringLiteral("makeNormalsKernel"), &normalsKernel);
}

// The archive's kernels that the filter does not apply (2, 5, 6, 8): the
// image as it is.
CIKernel makeUnusedKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("unusedKernel"),
                                                  [](const CIColorKernelSpan& s, int i) { return s.in[0][i]; });
}

CIKernel makeAnglesKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("makeAnglesIntencityKernel"), &orientationPixel);
}

CIKernel makeFixNormalsKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("fixTrevikNormalsKernel"), &materialNormalPixel);
}

CIKernel makeCellMapKernel()
{
    return CIKernel(QStringLiteral("newSprayKernel2"), &cellMapKernel);
}

CIKernel makeSenzaShadowKernel()
{
    return CIKernel(QStringLiteral("newSprayKernelSenzaShadow"), &drawKernel<false>);
}

CIKernel makeShadowKernel()
{
    return CIKernel(QStringLiteral("newSprayKernelShadow"), &shadowKernel);
}

CIKernel makeRiseAlphaKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("riseAlpha"), [](const CIColorKernelSpan& s, int i) {
        const F4 p = s.in[0][i];
        // a^(1/5) > 1/2 exactly when a > 1/32.
        const float alpha = p[3] > 0.03125f ? 1.0f : 0.0f;
        const F4 c = ciUnpremultiply(p);
        return F4{c[0] * alpha, c[1] * alpha, c[2] * alpha, alpha};
    });
}

CIKernel makePremultiplyKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("premultiply"), [](const CIColorKernelSpan& s, int i) {
        return ciPremultiply(s.in[0][i]);
    });
}

} // namespace

void declare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const GXKernelLoader::Factory factories[11] = {
            &makeImageSprayKernel, &makeNormalsKernel, &makeUnusedKernel,      &makeAnglesKernel,
            &makeFixNormalsKernel, &makeUnusedKernel,  &makeUnusedKernel,      &makeCellMapKernel,
            &makeUnusedKernel,     &makeSenzaShadowKernel, &makeShadowKernel,
        };
        for (int index = 0; index < 11; ++index)
            GXKernelLoader::registerKernel(archive, index, factories[index]);
        GXKernelLoader::registerKernel(riseAlphaFile, 0, &makeRiseAlphaKernel);
        GXKernelLoader::registerKernel(premultiplyFile, 0, &makePremultiplyKernel);
    });
}

CIKernel riseAlphaKernel()
{
    declare();
    return GXKernelLoader::kernel(riseAlphaFile, 0);
}

CIKernel premultiplyKernel()
{
    declare();
    return GXKernelLoader::kernel(premultiplyFile, 0);
}

} // namespace GXImageSprayKernels
