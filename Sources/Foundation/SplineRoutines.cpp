#include "Sources/Foundation/SplineRoutines.h"

double spline_b_val(int n, const double* t, const double* y, double x)
{
    if (n <= 0 || !t || !y)
        return 0;
    if (n == 1)
        return y[0];

    // 0-based: the interval [t[left], t[right]] is the first whose right end
    // lies strictly above x among the inner abscissas, else the last one.
    int left = n - 2;
    for (int i = 1; i <= n - 2; ++i) {
        if (x < t[i]) {
            left = i - 1;
            break;
        }
    }
    const int right = left + 1;

    const double width = t[right] - t[left];
    const double u = width != 0 ? (x - t[left]) / width : 0;

    const double b0 = (((-u + 3) * u - 3) * u + 1) / 6;
    const double b1 = ((3 * u - 6) * u * u + 4) / 6;
    const double b2 = (((-3 * u + 3) * u + 3) * u + 1) / 6;
    const double b3 = u * u * u / 6;

    // Phantom values beyond the ends continue the end intervals linearly.
    const double p0 = left == 0 ? 2 * y[0] - y[1] : y[left - 1];
    const double p1 = y[left];
    const double p2 = y[right];
    const double p3 = right == n - 1 ? 2 * y[n - 1] - y[n - 2] : y[right + 1];

    return b0 * p0 + b1 * p1 + b2 * p2 + b3 * p3;
}
