/*
 * Lets tests compare points and rectangles with a labelled expectation for each coordinate. The
 * expectations are not fatal, so one call can report several wrong values and the calling test
 * goes on.
 */
#pragma once

#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>

// Checks of computed geometry: comparisons coordinate by coordinate within a
// tolerance, and finiteness.
namespace geometrytest {

inline void expectPointNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
}

inline void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << "height";
}

inline bool isFiniteRect(const QRectF& r)
{
    // One NaN or infinite value among the four is enough for false, while an empty or negative
    // size still counts as finite.
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace geometrytest
