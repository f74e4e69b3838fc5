/*
 * Integer rectangle arithmetic on half-open ranges: right() and top() lie one past the last pixel.
 * Fractional rectangles enter through enclosing() or centres(); these and the combining operations
 * build their results with fromEdges(), which clamps the edges and turns crossed ones into an
 * empty rectangle. Operations return new values and leave their operands alone.
 */
#pragma once

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdint>

// A rectangle of whole pixels in working coordinates (y up). Coordinates
// stay within +-2^29 so that sums of them never overflow.
struct CIPixelRect
{
    static constexpr int kLimit = 1 << 29;

    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool isEmpty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }
    int top() const { return y + h; }
    // Sides can reach 2^30, so the product needs 64 bits.
    std::int64_t area() const { return isEmpty() ? 0 : std::int64_t(w) * std::int64_t(h); }

    static CIPixelRect fromEdges(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
    {
        x0 = std::clamp<std::int64_t>(x0, -kLimit, kLimit);
        y0 = std::clamp<std::int64_t>(y0, -kLimit, kLimit);
        x1 = std::clamp<std::int64_t>(x1, -kLimit, kLimit);
        y1 = std::clamp<std::int64_t>(y1, -kLimit, kLimit);
        // Disjoint or over-shrunk inputs arrive here with crossed edges; width and height become
        // 0, never negative.
        if (x1 <= x0 || y1 <= y0)
            return CIPixelRect{int(x0), int(y0), 0, 0};
        return CIPixelRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    }

    // Every pixel the rectangle touches.
    static CIPixelRect enclosing(const QRectF& r)
    {
        // Written as negated comparisons so that a NaN size is rejected too.
        if (!(r.width() > 0) || !(r.height() > 0) || std::isnan(r.x()) || std::isnan(r.y()))
            return CIPixelRect{};
        const double lim = double(kLimit);
        // Clamping comes before the cast because converting an infinite or huge double to an
        // integer is undefined.
        auto fl = [lim](double v) { return std::int64_t(std::floor(std::clamp(v, -lim, lim))); };
        auto ce = [lim](double v) { return std::int64_t(std::ceil(std::clamp(v, -lim, lim))); };
        // For x = 0.5 and width 2 the edges are floor(0.5) = 0 and ceil(2.5) = 3, giving three
        // columns.
        return fromEdges(fl(r.left()), fl(r.y()), ce(r.x() + r.width()),
                         ce(r.y() + r.height()));
    }

    // The pixels whose centres lie inside the rectangle.
    static CIPixelRect centres(const QRectF& r)
    {
        if (!(r.width() > 0) || !(r.height() > 0) || std::isnan(r.x()) || std::isnan(r.y()))
            return CIPixelRect{};
        const double lim = double(kLimit);
        auto ce = [lim](double v) { return std::int64_t(std::ceil(std::clamp(v, -lim, lim))); };
        // Pixel i has its centre at i + 0.5. For x = 0.5 and width 2 this gives 0 to 2, so a
        // centre on the low edge counts and one on the high edge does not.
        return fromEdges(ce(r.x() - 0.5), ce(r.y() - 0.5), ce(r.x() + r.width() - 0.5), ce(r.y() + r.height() - 0.5));
    }

    CIPixelRect intersected(const CIPixelRect& o) const
    {
        if (isEmpty() || o.isEmpty())
            return CIPixelRect{};
        return fromEdges(std::max(x, o.x), std::max(y, o.y), std::min(right(), o.right()), std::min(top(), o.top()));
    }
    CIPixelRect united(const CIPixelRect& o) const
    {
        // An empty operand is skipped, otherwise its corner would stretch the union.
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        return fromEdges(std::min(x, o.x), std::min(y, o.y), std::max(right(), o.right()), std::max(top(), o.top()));
    }
    CIPixelRect grown(int dx, int dy) const
    {
        if (isEmpty())
            return *this;
        // Negative amounts shrink, possibly to empty.
        return fromEdges(std::int64_t(x) - dx, std::int64_t(y) - dy, std::int64_t(right()) + dx,
                         std::int64_t(top()) + dy);
    }
    bool contains(const CIPixelRect& o) const
    {
        return o.isEmpty() || (!isEmpty() && o.x >= x && o.y >= y && o.right() <= right() && o.top() <= top());
    }
    // Compares fields, so empty rectangles at different corners are unequal.
    bool operator==(const CIPixelRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const CIPixelRect& o) const { return !(*this == o); }

    QRectF toRectF() const { return QRectF(x, y, w, h); }
    QRect toRect() const { return QRect(x, y, w, h); }
};
