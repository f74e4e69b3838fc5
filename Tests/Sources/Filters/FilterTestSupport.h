#pragma once

#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIVector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The application's filters on small hand-made images: made by name, their
// inputs set as the pipeline sets them, rendered and read back.
namespace filtertest {

// Registers every filter class first, as the application does at start-up.
inline std::shared_ptr<CIFilter> filterNamed(const QString& name)
{
    GXFilterCatalog::registerAll();
    return CIFilter::filterWithName(name);
}

inline std::shared_ptr<CIFilter> withDefaults(const QString& name)
{
    std::shared_ptr<CIFilter> f = filterNamed(name);
    if (f)
        f->setDefaults();
    return f;
}

// Inputs go in as the pipeline and the other callers set them:
// single-precision numbers.
inline void set(CIFilter& f, const QString& key, double value)
{
    f.setValue(QVariant(float(value)), key);
}

inline void set(CIFilter& f, const QString& key, const CIImage& image)
{
    f.setValue(QVariant::fromValue(image), key);
}

inline void set(CIFilter& f, const QString& key, const CIColor& colour)
{
    f.setValue(QVariant::fromValue(colour), key);
}

inline void set(CIFilter& f, const QString& key, const CIVector& vector)
{
    f.setValue(QVariant::fromValue(vector), key);
}

// The three inputs the pipeline sets on every post effect.
inline void setPipelineScales(CIFilter& f, double height, double drawScale = 1.0)
{
    set(f, GXFilter::inputHeightKey, height);
    set(f, GXFilter::inputDrawScaleKey, drawScale);
    set(f, GXFilter::inputEffectsScaleFactorKey, 1.0);
}

inline CIImage imageOf(int w, int h, const std::function<CIFloat4(int, int)>& pixel, QPoint origin = {})
{
    CIBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, pixel(x, y));
    return CIImage::imageWithBitmap(b, origin);
}

// Coverage as the post effects see it (and texture tones in the working
// space): opaque, every colour the value.
inline CIFloat4 grey(float c)
{
    return CIFloat4{c, c, c, 1.0f};
}

inline CIImage uniform(int w, int h, CIFloat4 pixel, QPoint origin = {})
{
    return imageOf(w, h, [pixel](int, int) { return pixel; }, origin);
}

// A square of coverage `inset` pixels inside a size x size image.
inline CIImage square(int size, int inset)
{
    return imageOf(size, size, [=](int x, int y) {
        const bool in = x >= inset && x < size - inset && y >= inset && y < size - inset;
        return grey(in ? 1.0f : 0.0f);
    });
}

inline CIBitmap render(const CIImage& image, const QRectF& rect)
{
    return CIContext().createBitmap(image, rect);
}

inline CIBitmap renderExtent(const CIImage& image)
{
    return render(image, image.extent());
}

inline float red(const CIBitmap& b, int x, int y)
{
    return b.pixel(x, y)[0];
}

inline bool samePixels(const CIBitmap& a, const CIBitmap& b, float tolerance = 1e-5f)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::fabs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > tolerance)
                    return false;
    return true;
}

inline void expectPixel(const CIFloat4& actual, const CIFloat4& expected, float tolerance, const std::string& what = {})
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " component " << c;
}

// A registered number input: a scalar with its range and default, identity 0.
inline void expectScalarInput(const QVariantMap& input, double minimum, double maximum, double defaultValue)
{
    EXPECT_EQ(input.value(kCIAttributeType).toString(), kCIAttributeTypeScalar);
    EXPECT_DOUBLE_EQ(input.value(kCIAttributeMin).toDouble(), minimum);
    EXPECT_DOUBLE_EQ(input.value(kCIAttributeMax).toDouble(), maximum);
    EXPECT_DOUBLE_EQ(input.value(kCIAttributeDefault).toDouble(), defaultValue);
    EXPECT_DOUBLE_EQ(input.value(kCIAttributeIdentity).toDouble(), 0.0);
}

// Renders each of `kinds` filter set-ups once, then again on four threads at
// once, eight rounds each: the number of renders that differ from the first.
inline int mismatchesOnThreads(const std::function<CIBitmap(int which)>& build, int kinds)
{
    std::vector<CIBitmap> expected;
    for (int i = 0; i < kinds; ++i)
        expected.push_back(build(i));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round) {
                const int which = (t + round) % kinds;
                if (!samePixels(build(which), expected[std::size_t(which)]))
                    ++mismatches;
            }
        });
    for (std::thread& t : threads)
        t.join();
    return mismatches.load();
}

} // namespace filtertest
