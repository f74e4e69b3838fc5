#include "Platform/CoreImage/Engine/CIGaussianFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// Deriche's fourth-order fit of exp(-x^2 / 2) as
// (a0 cos(w0 x) + a1 sin(w0 x)) e^(-b0 x) + (c0 cos(w1 x) + c1 sin(w1 x)) e^(-b1 x), x >= 0.
constexpr double kTerms[2][4] = {
    {1.680, 3.735, 1.783, 0.6318},   // a0, a1, b0, w0
    {-0.6803, -0.2598, 1.723, 1.997}, // c0, c1, b1, w1
};

bool isClear(const CIFloat4& v)
{
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f;
}

// Where a pair of lines holds pixels: the first index with one (n when
// none) and the last (-1 when none). Over the transparent ends a recursion
// that starts and ends on nothing gives nothing, so it is not run there.
void inkedSpan(const CIFloat4* in0, const CIFloat4* in1, int n, int& first, int& last)
{
    first = 0;
    while (first < n && isClear(in0[first]) && isClear(in1[first]))
        ++first;
    last = first == n ? -1 : n - 1;
    while (last > first && isClear(in0[last]) && isClear(in1[last]))
        --last;
}

} // namespace

CIGaussianFilter::CIGaussianFilter(double sigma) : m_sigma(std::isfinite(sigma) && sigma > 0.0 ? sigma : 0.0)
{
    if (m_sigma <= 0.0)
        return;
    // Four deviations leave a tail of 6e-5 on each side.
    m_margin = std::max(1, int(std::ceil(4.0 * m_sigma)));
    if (!isRecursive()) {
        const int r = m_margin;
        m_weights.resize(size_t(r) + 1);
        double sum = 0.0;
        for (int j = 0; j <= r; ++j) {
            const double w = std::exp(-double(j) * j / (2.0 * m_sigma * m_sigma));
            m_weights[size_t(j)] = float(w);
            sum += j == 0 ? w : 2.0 * w;
        }
        for (float& w : m_weights)
            w = float(w / sum);
        return;
    }
    // Each term is a pair of complex exponentials alpha p^n + conj; as a
    // forward section (n >= 0) and a backward one (n >= 1) it becomes
    // (b0 + b1 z^-1) / (1 + a1 z^-1 + a2 z^-2) and (c1 z + c2 z^2) / (1 + a1 z + a2 z^2).
    // The gain is normalised with the denominators as they will be used, in
    // single precision: near the unit circle their rounding alone would move
    // a flat image by 1e-4.
    double total = 0.0;
    double raw[2][6];
    for (int k = 0; k < 2; ++k) {
        const std::complex<double> alpha(kTerms[k][0] / 2.0, -kTerms[k][1] / 2.0);
        const std::complex<double> p = std::exp(std::complex<double>(-kTerms[k][2], kTerms[k][3]) / m_sigma);
        const double a1 = double(float(-2.0 * p.real()));
        const double a2 = double(float(std::norm(p)));
        raw[k][0] = 2.0 * alpha.real();
        raw[k][1] = -2.0 * (alpha * std::conj(p)).real();
        raw[k][2] = 2.0 * (alpha * p).real();
        raw[k][3] = -2.0 * std::norm(p) * alpha.real();
        raw[k][4] = a1;
        raw[k][5] = a2;
        total += (raw[k][0] + raw[k][1] + raw[k][2] + raw[k][3]) / (1.0 + a1 + a2);
    }
    for (int k = 0; k < 2; ++k) {
        Section& s = m_sections[k];
        const double a1 = raw[k][4], a2 = raw[k][5];
        s.b0 = float(raw[k][0] / total), s.b1 = float(raw[k][1] / total);
        s.c1 = float(raw[k][2] / total), s.c2 = float(raw[k][3] / total);
        s.a1 = float(a1), s.a2 = float(a2);
        s.forwardGain = float((double(s.b0) + double(s.b1)) / (1.0 + a1 + a2));
        s.backwardGain = float((double(s.c1) + double(s.c2)) / (1.0 + a1 + a2));
    }
}

void CIGaussianFilter::filterLine(const CIFloat4* in, int n, CIFloat4 before, CIFloat4 after, CIFloat4* out,
                                  int outBegin, int outEnd) const
{
    if (n <= 0 || outEnd <= outBegin)
        return;
    const Section& s = m_sections[0];
    const Section& t = m_sections[1];
    // Forward: the state of a signal that was `before` forever.
    CIFloat4 xp = before;
    CIFloat4 p1 = before * s.forwardGain, p2 = p1;
    CIFloat4 q1 = before * t.forwardGain, q2 = q1;
    for (int i = 0; i < n; ++i) {
        const CIFloat4 x = in[i];
        const CIFloat4 vp = s.b0 * x + s.b1 * xp - s.a1 * p1 - s.a2 * p2;
        const CIFloat4 vq = t.b0 * x + t.b1 * xp - t.a1 * q1 - t.a2 * q2;
        p2 = p1, p1 = vp, q2 = q1, q1 = vq, xp = x;
        if (i >= outBegin && i < outEnd)
            out[i - outBegin] = vp + vq;
    }
    // Backward, from a signal that stays `after` forever.
    CIFloat4 x1 = after, x2 = after;
    p1 = after * s.backwardGain, p2 = p1;
    q1 = after * t.backwardGain, q2 = q1;
    for (int i = n - 1; i >= outBegin; --i) {
        const CIFloat4 vp = s.c1 * x1 + s.c2 * x2 - s.a1 * p1 - s.a2 * p2;
        const CIFloat4 vq = t.c1 * x1 + t.c2 * x2 - t.a1 * q1 - t.a2 * q2;
        p2 = p1, p1 = vp, q2 = q1, q1 = vq, x2 = x1, x1 = in[i];
        if (i < outEnd)
            out[i - outBegin] += vp + vq;
    }
}

void CIGaussianFilter::filterLines(const CIFloat4* in0, const CIFloat4* in1, int n, CIFloat4 before0,
                                   CIFloat4 after0, CIFloat4 before1, CIFloat4 after1, CIFloat4* out0,
                                   CIFloat4* out1, int outBegin, int outEnd) const
{
    if (n <= 0 || outEnd <= outBegin)
        return;
    const Section& s = m_sections[0];
    const Section& t = m_sections[1];
    // Transparent ends with nothing before or after them give nothing.
    int first = 0;
    int last = n - 1;
    if (isClear(before0) && isClear(before1) && isClear(after0) && isClear(after1)) {
        inkedSpan(in0, in1, n, first, last);
        for (int i = std::max(0, outBegin); i < std::min(first, outEnd); ++i)
            out0[i - outBegin] = out1[i - outBegin] = CIFloat4{0, 0, 0, 0};
    }
    CIFloat4 xp0 = before0, xp1 = before1;
    CIFloat4 p10 = before0 * s.forwardGain, p20 = p10, q10 = before0 * t.forwardGain, q20 = q10;
    CIFloat4 p11 = before1 * s.forwardGain, p21 = p11, q11 = before1 * t.forwardGain, q21 = q11;
    for (int i = first; i < n; ++i) {
        const CIFloat4 x0 = in0[i], x1 = in1[i];
        const CIFloat4 vp0 = s.b0 * x0 + s.b1 * xp0 - s.a1 * p10 - s.a2 * p20;
        const CIFloat4 vq0 = t.b0 * x0 + t.b1 * xp0 - t.a1 * q10 - t.a2 * q20;
        const CIFloat4 vp1 = s.b0 * x1 + s.b1 * xp1 - s.a1 * p11 - s.a2 * p21;
        const CIFloat4 vq1 = t.b0 * x1 + t.b1 * xp1 - t.a1 * q11 - t.a2 * q21;
        p20 = p10, p10 = vp0, q20 = q10, q10 = vq0, xp0 = x0;
        p21 = p11, p11 = vp1, q21 = q11, q11 = vq1, xp1 = x1;
        if (i >= outBegin && i < outEnd) {
            out0[i - outBegin] = vp0 + vq0;
            out1[i - outBegin] = vp1 + vq1;
        }
    }
    CIFloat4 a10 = after0, a20 = after0, a11 = after1, a21 = after1;
    p10 = after0 * s.backwardGain, p20 = p10, q10 = after0 * t.backwardGain, q20 = q10;
    p11 = after1 * s.backwardGain, p21 = p11, q11 = after1 * t.backwardGain, q21 = q11;
    for (int i = last; i >= outBegin; --i) {
        const CIFloat4 vp0 = s.c1 * a10 + s.c2 * a20 - s.a1 * p10 - s.a2 * p20;
        const CIFloat4 vq0 = t.c1 * a10 + t.c2 * a20 - t.a1 * q10 - t.a2 * q20;
        const CIFloat4 vp1 = s.c1 * a11 + s.c2 * a21 - s.a1 * p11 - s.a2 * p21;
        const CIFloat4 vq1 = t.c1 * a11 + t.c2 * a21 - t.a1 * q11 - t.a2 * q21;
        p20 = p10, p10 = vp0, q20 = q10, q10 = vq0, a20 = a10, a10 = in0[i];
        p21 = p11, p11 = vp1, q21 = q11, q11 = vq1, a21 = a11, a11 = in1[i];
        if (i < outEnd) {
            out0[i - outBegin] += vp0 + vq0;
            out1[i - outBegin] += vp1 + vq1;
        }
    }
}

namespace {

// The column recursion over a block of `w` pixels. Every step is an explicit
// four-lane vector operation on one pixel, so the loops need nothing from
// the vectoriser; with W fixed the compiler unrolls them.
template <int W>
void columns(const CIGaussianFilter::Section& s, const CIGaussianFilter::Section& t, const CIFloat4* const* inRows,
             CIFloat4* const* outRows, int n, int wRuntime, const CIFloat4* before, const CIFloat4* after)
{
    const int w = W > 0 ? W : wRuntime;
    constexpr int kMax = CIGaussianFilter::kBlock;
    CIFloat4 xp[kMax], p1[kMax], p2[kMax], q1[kMax], q2[kMax];
    const CIFloat4 sb0 = ciSplat(s.b0), sb1 = ciSplat(s.b1), sa1 = ciSplat(s.a1), sa2 = ciSplat(s.a2);
    const CIFloat4 tb0 = ciSplat(t.b0), tb1 = ciSplat(t.b1), ta1 = ciSplat(t.a1), ta2 = ciSplat(t.a2);
    // Transparent rows at the ends with nothing before or after them give
    // nothing: the recursion is not run over them.
    bool clearEnds = true;
    for (int k = 0; k < w && clearEnds; ++k)
        clearEnds = isClear(before[k]) && isClear(after[k]);
    const auto clearRow = [&](int r) {
        for (int k = 0; k < w; ++k) {
            if (!isClear(inRows[r][k]))
                return false;
        }
        return true;
    };
    int firstRow = 0;
    int lastRow = n - 1;
    if (clearEnds) {
        while (firstRow < n && clearRow(firstRow)) {
            if (CIFloat4* o = outRows[firstRow]) {
                for (int k = 0; k < w; ++k)
                    o[k] = CIFloat4{0, 0, 0, 0};
            }
            ++firstRow;
        }
        lastRow = firstRow == n ? -1 : n - 1;
        while (lastRow > firstRow && clearRow(lastRow))
            --lastRow;
    }
    for (int k = 0; k < w; ++k) {
        xp[k] = before[k];
        p1[k] = p2[k] = before[k] * s.forwardGain;
        q1[k] = q2[k] = before[k] * t.forwardGain;
    }
    for (int r = firstRow; r < n; ++r) {
        const CIFloat4* __restrict x = inRows[r];
        CIFloat4* __restrict o = outRows[r];
        for (int k = 0; k < w; ++k) {
            const CIFloat4 vp = sb0 * x[k] + sb1 * xp[k] - sa1 * p1[k] - sa2 * p2[k];
            const CIFloat4 vq = tb0 * x[k] + tb1 * xp[k] - ta1 * q1[k] - ta2 * q2[k];
            p2[k] = p1[k];
            p1[k] = vp;
            q2[k] = q1[k];
            q1[k] = vq;
            xp[k] = x[k];
            if (o)
                o[k] = vp + vq;
        }
    }
    CIFloat4* x1 = xp;
    CIFloat4 x2[kMax];
    const CIFloat4 sc1 = ciSplat(s.c1), sc2 = ciSplat(s.c2), tc1 = ciSplat(t.c1), tc2 = ciSplat(t.c2);
    for (int k = 0; k < w; ++k) {
        x1[k] = x2[k] = after[k];
        p1[k] = p2[k] = after[k] * s.backwardGain;
        q1[k] = q2[k] = after[k] * t.backwardGain;
    }
    // Rows below the lowest wanted one do not feed anything wanted.
    int lowest = 0;
    while (lowest < n && !outRows[lowest])
        ++lowest;
    for (int r = lastRow; r >= lowest; --r) {
        const CIFloat4* __restrict x = inRows[r];
        CIFloat4* __restrict o = outRows[r];
        for (int k = 0; k < w; ++k) {
            const CIFloat4 vp = sc1 * x1[k] + sc2 * x2[k] - sa1 * p1[k] - sa2 * p2[k];
            const CIFloat4 vq = tc1 * x1[k] + tc2 * x2[k] - ta1 * q1[k] - ta2 * q2[k];
            p2[k] = p1[k];
            p1[k] = vp;
            q2[k] = q1[k];
            q1[k] = vq;
            x2[k] = x1[k];
            x1[k] = x[k];
            if (o)
                o[k] += vp + vq;
        }
    }
}

} // namespace

void CIGaussianFilter::filterColumns(const CIFloat4* const* inRows, CIFloat4* const* outRows, int n, int width,
                                     const CIFloat4* before, const CIFloat4* after) const
{
    if (width == kBlock)
        columns<kBlock>(m_sections[0], m_sections[1], inRows, outRows, n, 0, before, after);
    else
        columns<0>(m_sections[0], m_sections[1], inRows, outRows, n, width, before, after);
}
