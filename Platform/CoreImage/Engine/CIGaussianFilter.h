#pragma once

#include "Platform/CoreImage/CIPixel.h"

#include <vector>

// The one-dimensional Gaussian of a standard deviation, as the blur applies
// it along rows and columns. Small deviations use the sampled, normalised
// kernel directly; larger ones a recursive filter of constant cost per
// pixel: Deriche's fourth-order approximation, run as two second-order
// sections forward and two backward and summed, with its gain normalised
// so that a flat image stays flat. Against an exact sampled Gaussian it
// stays within 3e-4 of full scale per pass (measured over steps, bars,
// combs and noise for deviations from 0.8 to 200).
class CIGaussianFilter
{
public:
    explicit CIGaussianFilter(double sigma);

    static constexpr double kRecursiveSigma = 3.0;

    double sigma() const { return m_sigma; }
    bool isIdentity() const { return m_sigma <= 0.0; }
    bool isRecursive() const { return m_sigma >= kRecursiveSigma; }
    // How far the input matters to one output pixel (within 1e-4).
    int margin() const { return m_margin; }

    // Direct kernel: weights()[j] for offsets +-j, j <= radius().
    int radius() const { return int(m_weights.size()) - 1; }
    const std::vector<float>& weights() const { return m_weights; }

    // Recursive filtering of one line of `n` pixels, `in` contiguous; the
    // signal continues with `before` ahead of in[0] and `after` past
    // in[n-1]. Outputs [outBegin, outEnd) of the line go to out[0...].
    void filterLine(const CIFloat4* in, int n, CIFloat4 before, CIFloat4 after, CIFloat4* out, int outBegin,
                    int outEnd) const;

    // Two lines at once, each as filterLine(): two independent recursions
    // side by side keep the processor busy where one waits on its own result.
    void filterLines(const CIFloat4* in0, const CIFloat4* in1, int n, CIFloat4 before0, CIFloat4 after0,
                     CIFloat4 before1, CIFloat4 after1, CIFloat4* out0, CIFloat4* out1, int outBegin,
                     int outEnd) const;

    // Recursive filtering down `n` rows of a block `width` pixels wide
    // (at most kBlock): inRows[r] is row r of the block; outRows[r] receives
    // the result or is null where it is not wanted. The signal continues
    // with `before` (row -1 and earlier) and `after` (row n and later), one
    // pixel value per column.
    static constexpr int kBlock = 32;
    void filterColumns(const CIFloat4* const* inRows, CIFloat4* const* outRows, int n, int width,
                       const CIFloat4* before, const CIFloat4* after) const;

    struct Section
    {
        float b0, b1; // forward numerator
        float c1, c2; // backward numerator
        float a1, a2; // shared denominator
        float forwardGain, backwardGain;
    };

private:
    double m_sigma;
    int m_margin = 0;
    std::vector<float> m_weights;
    Section m_sections[2]{};
};
