#pragma once

// Numerical spline routines. Only the one the application uses is here: the
// uniform cubic B-spline approximant through sampled data.

// The value at `x` of the uniform cubic B-spline approximant of the `n`
// samples (t[i], y[i]); t ascending. It passes through the first and the
// last sample but in general not through the inner ones; outside [t[0],
// t[n-1]] it extrapolates the end intervals. With two samples it is the
// straight line through them.
//
// A point equal to an inner abscissa uses the interval to its right.
//
// Bad arguments give a defined result rather than undefined behaviour:
// n <= 0 or a null array gives 0, n == 1 gives y[0], and an interval of zero
// length (equal neighbouring abscissas) is evaluated at its start.
double spline_b_val(int n, const double* t, const double* y, double x);
