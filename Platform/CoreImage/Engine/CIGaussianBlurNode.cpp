#include "Platform/CoreImage/Engine/CIGaussianBlurNode.h"

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/Engine/CIBufferPool.h"
#include "Platform/CoreImage/Engine/CIClampNode.h"
#include "Platform/CoreImage/Engine/CIEngineArena.h"
#include "Platform/CoreImage/Engine/CIScratch.h"

#include <cmath>
#include <vector>

QRectF CIGaussianBlurNode::blurredExtent(const QRectF& extent, double sigma)
{
    if (CIImage::isInfinite(extent) || extent.isEmpty())
        return extent;
    const double grow = std::ceil(3.0 * sigma);
    return extent.adjusted(-grow, -grow, grow, grow);
}

CIGaussianBlurNode::CIGaussianBlurNode(CINodeRef input, double sigma)
    : CINode(blurredExtent(input->extent(), sigma), {input}), m_filter(sigma)
{
}

CIPixelRect CIGaussianBlurNode::regionOfInterest(int, const CIPixelRect& d) const
{
    return d.grown(m_filter.margin(), m_filter.margin());
}

namespace {

// The direct kernel along a row: out[i] = w0 x[i] + sum_j wj (x[i - j] +
// x[i + j]), with x[i +- j] at src[i -+ j * step]. Four outputs advance
// together so that four sums are in flight instead of one waiting on its
// own additions; each sum adds its taps in the same order as one alone.
inline void directLine(const CIFloat4* src, std::ptrdiff_t step, CIFloat4* __restrict dst, int n, const CIFloat4* w,
                       int r)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const CIFloat4* c = src + i;
        CIFloat4 a0 = c[0] * w[0], a1 = c[1] * w[0], a2 = c[2] * w[0], a3 = c[3] * w[0];
        for (int j = 1; j <= r; ++j) {
            const CIFloat4* lo = c - j * step;
            const CIFloat4* hi = c + j * step;
            a0 += (lo[0] + hi[0]) * w[j];
            a1 += (lo[1] + hi[1]) * w[j];
            a2 += (lo[2] + hi[2]) * w[j];
            a3 += (lo[3] + hi[3]) * w[j];
        }
        dst[i] = a0;
        dst[i + 1] = a1;
        dst[i + 2] = a2;
        dst[i + 3] = a3;
    }
    for (; i < n; ++i) {
        const CIFloat4* c = src + i;
        CIFloat4 a = c[0] * w[0];
        for (int j = 1; j <= r; ++j)
            a += (c[-j * step] + c[j * step]) * w[j];
        dst[i] = a;
    }
}

} // namespace

void CIGaussianBlurNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const
{
    const CIPixelView& in = inputs[0];
    const int r = m_filter.radius();
    // The weights, each in all four lanes.
    CIFloat4 wStack[64];
    std::vector<CIFloat4> wHeap;
    CIFloat4* w = wStack;
    if (r + 1 > 64) {
        wHeap.resize(size_t(r) + 1);
        w = wHeap.data();
    }
    for (int j = 0; j <= r; ++j)
        w[j] = ciSplat(m_filter.weights()[size_t(j)]);
    // Rows first, over the rows the columns will need.
    CIScratch rowsScratch(CIPixelRect{d.x, d.y - r, d.w, d.h + 2 * r});
    const CIPixelView& rows = rowsScratch.view();
    if (rows.isNull()) {
        out.sub(d).clear();
        return;
    }
    for (int y = d.y - r; y < d.top() + r; ++y)
        directLine(in.at(d.x, y), 1, rows.at(d.x, y), d.w, w, r);
    // Columns: whole rows at a time, one pixel per vector operation, four
    // taps (eight rows streaming through the cache in order) per sweep;
    // each sum still adds its taps one after the other.
    for (int y = d.y; y < d.top(); ++y) {
        CIFloat4* __restrict dst = out.at(d.x, y);
        const CIFloat4* centre = rows.at(d.x, y);
        for (int i = 0; i < d.w; ++i)
            dst[i] = centre[i] * w[0];
        int j = 1;
        for (; j + 3 <= r; j += 4) {
            const CIFloat4 *b0 = rows.at(d.x, y - j), *a0 = rows.at(d.x, y + j);
            const CIFloat4 *b1 = rows.at(d.x, y - j - 1), *a1 = rows.at(d.x, y + j + 1);
            const CIFloat4 *b2 = rows.at(d.x, y - j - 2), *a2 = rows.at(d.x, y + j + 2);
            const CIFloat4 *b3 = rows.at(d.x, y - j - 3), *a3 = rows.at(d.x, y + j + 3);
            const CIFloat4 w0 = w[j], w1 = w[j + 1], w2 = w[j + 2], w3 = w[j + 3];
            for (int i = 0; i < d.w; ++i) {
                CIFloat4 acc = dst[i];
                acc += (b0[i] + a0[i]) * w0;
                acc += (b1[i] + a1[i]) * w1;
                acc += (b2[i] + a2[i]) * w2;
                acc += (b3[i] + a3[i]) * w3;
                dst[i] = acc;
            }
        }
        for (; j <= r; ++j) {
            const CIFloat4* below = rows.at(d.x, y - j);
            const CIFloat4* above = rows.at(d.x, y + j);
            const CIFloat4 wj = w[j];
            for (int i = 0; i < d.w; ++i)
                dst[i] += (below[i] + above[i]) * wj;
        }
    }
}

namespace {

// [begin, end) ranges along one axis.
struct Span
{
    int begin = 0;
    int end = 0;
    bool isEmpty() const { return end <= begin; }
};

// The part of `wanted` whose values exist in `data`; when clamping, a
// range outside the data shrinks to its nearest edge pixel.
Span usedRange(Span wanted, Span data, bool clamp)
{
    if (clamp) {
        const int b = std::clamp(wanted.begin, data.begin, data.end - 1);
        const int e = std::clamp(wanted.end - 1, data.begin, data.end - 1) + 1;
        return Span{b, e};
    }
    return Span{std::max(wanted.begin, data.begin), std::min(wanted.end, data.end)};
}

} // namespace

void CIGaussianBlurNode::renderRegion(const CIPixelRect& D, const CIPixelView& out, CIRegionSource& source) const
{
    const int m = m_filter.margin();
    const CINode* input = inputs()[0].get();
    const CINode* dataNode = input;
    bool clamp = false;
    CIPixelRect data = input->support();
    if (auto* clampNode = dynamic_cast<const CIClampNode*>(input)) {
        clamp = true;
        dataNode = clampNode->inputs()[0].get();
        data = clampNode->data();
    }
    const Span dataCols{data.x, data.right()}, dataRows{data.y, data.top()};
    const Span cols = usedRange(Span{D.x - m, D.right() + m}, dataCols, clamp);
    if (data.isEmpty() || cols.isEmpty()) {
        out.sub(D).clear();
        return;
    }
    // The line of each row: the wanted columns and the data columns they read.
    const Span line{std::min(D.x, cols.begin), std::max(D.right(), cols.end)};
    const int lineLength = line.end - line.begin;

    // Strips of output rows, sized so that the rows they read fit the budget.
    const std::size_t rowBytes = std::size_t(std::max(D.w, lineLength)) * sizeof(CIFloat4);
    const int rowsPerStrip = int(std::max<std::size_t>(kStripBytes / rowBytes, std::size_t(64)));
    const int stripHeight = std::max(64, rowsPerStrip - 2 * m);

    // The row-blurred rows of one strip, reused by every strip.
    const int maxRows = std::min(stripHeight + 2 * m, std::max(1, data.h) + 2 * m);
    CIBitmap rowsBlurred = CIBufferPool::bitmap(D.w, maxRows);
    if (rowsBlurred.isNull()) {
        out.sub(D).clear();
        return;
    }
    for (int y0 = D.y; y0 < D.top(); y0 += stripHeight) {
        const int y1 = std::min(y0 + stripHeight, D.top());
        const Span rows = usedRange(Span{y0 - m, y1 + m}, dataRows, clamp);
        if (rows.isEmpty()) {
            out.sub(CIPixelRect::fromEdges(D.x, y0, D.right(), y1)).clear();
            continue;
        }
        const CIPixelRect readRect = CIPixelRect::fromEdges(cols.begin, rows.begin, cols.end, rows.end);
        CIPixelView readView;
        CIBitmap fetched;
        // Data that is not at hand is made a few tile rows at a time, each
        // batch row-blurred into H and its memory used for the next: the
        // strip's input never exists whole beside H and the result. The
        // batches cover the tiles the whole strip would have.
        const bool direct = source.directView(dataNode, readRect, readView);
        const int batchRows = direct ? readRect.h : std::min(readRect.h, kFetchRows);
        if (!direct) {
            fetched = CIBufferPool::bitmap(readRect.w, batchRows);
            if (fetched.isNull()) {
                out.sub(CIPixelRect::fromEdges(D.x, y0, D.right(), y1)).clear();
                continue;
            }
        }
        // Rows: H holds the row-blurred wanted columns of every row read.
        const CIPixelView H{rowsBlurred.row(0), rowsBlurred.stride(), CIPixelRect{D.x, rows.begin, D.w, readRect.h}};
        for (int b0 = rows.begin; b0 < rows.end; b0 += batchRows) {
            const int b1 = std::min(b0 + batchRows, rows.end);
            if (!direct) {
                const CIPixelRect batch = CIPixelRect::fromEdges(cols.begin, b0, cols.end, b1);
                readView = CIPixelView{fetched.row(0), fetched.stride(), batch};
                source.fetch(dataNode, batch, readView);
            }
            CIEngineArena::parallelFor((b1 - b0 + 1) / 2, [&](int beginPair, int endPair) {
                CIScratch lineScratch(CIPixelRect{line.begin, 0, lineLength, 2});
                if (!lineScratch.view().base)
                    return;
                const int begin = b0 + 2 * beginPair;
                const int end = std::min(b0 + 2 * endPair, b1);
                // One row's line: its data with what lies past it, and the values
                // the signal keeps beyond the line's ends.
                struct Line
                {
                    const CIFloat4* pixels;
                    CIFloat4 before, after;
                };
                auto lineOf = [&](int y, int slot) {
                    const CIFloat4* src = readView.at(cols.begin, y);
                    const CIFloat4 first = src[0];
                    const CIFloat4 last = src[cols.end - cols.begin - 1];
                    // Past the data: its edge when clamping or when the data goes
                    // on beyond what the margin reads, transparent otherwise.
                    const CIFloat4 zero{0, 0, 0, 0};
                    const CIFloat4 left = clamp || cols.begin > dataCols.begin ? first : zero;
                    const CIFloat4 right = clamp || cols.end < dataCols.end ? last : zero;
                    if (line.begin == cols.begin && line.end == cols.end)
                        return Line{src, left, right};
                    CIFloat4* buffer = lineScratch.view().row(slot);
                    int i = 0;
                    for (int x = line.begin; x < cols.begin; ++x)
                        buffer[i++] = left;
                    for (int x = cols.begin; x < cols.end; ++x)
                        buffer[i++] = src[x - cols.begin];
                    for (int x = cols.end; x < line.end; ++x)
                        buffer[i++] = right;
                    return Line{buffer, left, right};
                };
                const int offset = D.x - line.begin;
                for (int y = begin; y < end; y += 2) {
                    const Line a = lineOf(y, 0);
                    if (y + 1 < end) {
                        const Line b = lineOf(y + 1, 1);
                        m_filter.filterLines(a.pixels, b.pixels, lineLength, a.before, a.after, b.before, b.after,
                                             H.row(y), H.row(y + 1), offset, offset + D.w);
                    } else {
                        m_filter.filterLine(a.pixels, lineLength, a.before, a.after, H.row(y), offset, offset + D.w);
                    }
                }
            });
        }
        fetched = CIBitmap();
        // Columns, in blocks, over the rows of this strip and what they read.
        const Span vertical{std::min(y0, rows.begin), std::max(y1, rows.end)};
        const int blocks = (D.w + CIGaussianFilter::kBlock - 1) / CIGaussianFilter::kBlock;
        CIEngineArena::parallelFor(blocks, [&](int begin, int end) {
            const int n = vertical.end - vertical.begin;
            std::vector<const CIFloat4*> inRows(static_cast<size_t>(n));
            std::vector<CIFloat4*> outRows(static_cast<size_t>(n));
            CIScratch zeroScratch(CIPixelRect{0, 0, CIGaussianFilter::kBlock, 1});
            const CIFloat4* zeros = zeroScratch.view().base;
            if (!zeros)
                return;
            zeroScratch.view().clear();
            for (int b = begin; b < end; ++b) {
                const int x = D.x + b * CIGaussianFilter::kBlock;
                const int width = std::min(CIGaussianFilter::kBlock, D.right() - x);
                const CIFloat4* bottomEdge = H.at(x, rows.begin);
                const CIFloat4* topEdge = H.at(x, rows.end - 1);
                for (int r = 0; r < n; ++r) {
                    const int y = vertical.begin + r;
                    if (y < rows.begin)
                        inRows[size_t(r)] = clamp ? bottomEdge : zeros;
                    else if (y >= rows.end)
                        inRows[size_t(r)] = clamp ? topEdge : zeros;
                    else
                        inRows[size_t(r)] = H.at(x, y);
                    outRows[size_t(r)] = y >= y0 && y < y1 ? out.at(x, y) : nullptr;
                }
                m_filter.filterColumns(inRows.data(), outRows.data(), n, width,
                                       clamp || rows.begin > dataRows.begin ? bottomEdge : zeros,
                                       clamp || rows.end < dataRows.end ? topEdge : zeros);
            }
        });
    }
}
