// The engine's quick ways of computing things against the plain formulas
// they replace: the tone curve's power series, the tile's stepped wrap,
// clipped displacement reads, the kept working buffers, the flushing of
// subnormal values and the blur's skipping of transparent ends.
#include "CITestSupport.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/Engine/CIBufferPool.h"
#include "Platform/CoreImage/Engine/CIGaussianFilter.h"
#include "Platform/CoreImage/Engine/CIScratch.h"
#include "Platform/CoreImage/Filters/CIToneCurve.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

using citest::Pixel;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool same(float a, float b, float tolerance)
{
    if (a == b)
        return true;
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance;
}

} // namespace

TEST(CIEngineFastPaths, ToneCurveSeriesAgreesWithTheHermiteForm)
{
    const std::vector<std::array<double, 10>> curves{
        {0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1},         // identity
        {0.3, 0, 0.4, 0.25, 0.5, 0.5, 0.6, 0.75, 0.7, 1},       // a contrast ramp
        {0, 0, 0.499, 0, 0.5, 0.5, 0.501, 1, 1, 1},             // a near step
        {0, 1, 0.2, 0.9, 0.5, 0.1, 0.9, 0.05, 1, 0},            // falling
        {0.2, 0.3, 0.2, 0.9, 0.6, 0.6, kNaN, 0, 0.8, 0.2},      // a repeated x and a NaN
        {0.5, 0.4, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0}, // one usable point
        {kNaN, 0, kNaN, 0, kNaN, 0, kNaN, 0, kNaN, 0},          // none: the identity
    };
    std::vector<float> xs{-1.0f, 0.0f, 0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.499f, 0.4995f, 0.5f, 0.5005f, 0.501f,
                          0.6f, 0.75f, 0.9f, 1.0f, 2.0f, kNaN, kInf, -kInf};
    for (int i = 0; i <= 200; ++i)
        xs.push_back(float(i) / 200.0f);
    for (size_t c = 0; c < curves.size(); ++c) {
        SCOPED_TRACE(c);
        const CIToneCurve curve(curves[c]);
        for (float x : xs) {
            const CIFloat4 got = curve.applyToColor(CIFloat4{x, x, x, 0.5f});
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(same(got[k], curve(x), 2e-6f)) << x << ": " << got[k] << " vs " << curve(x);
            EXPECT_EQ(got[3], 0.5f);
        }
        // Whole rows of premultiplied pixels: grey runs, coloured runs,
        // transparent pixels and a length that is not a multiple of four.
        std::vector<CIFloat4> row;
        for (size_t i = 0; i + 2 < xs.size(); ++i) {
            const float a = i % 7 == 3 ? 0.0f : 0.25f + 0.75f * float(i % 4) / 3.0f;
            if (i % 8 < 4)
                row.push_back(CIFloat4{xs[i] * a, xs[i] * a, xs[i] * a, a});
            else
                row.push_back(CIFloat4{xs[i] * a, xs[i + 1] * a, xs[i + 2] * a, a});
        }
        row.push_back(CIFloat4{0.2f, 0.2f, 0.2f, kNaN});
        std::vector<CIFloat4> out(row.size());
        curve.applyToPremultiplied(row.data(), out.data(), int(row.size()));
        for (size_t i = 0; i < row.size(); ++i) {
            const CIFloat4 p = row[i];
            const bool opaque = p[3] > 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float expected = curve(opaque ? p[k] * (1.0f / p[3]) : 0.0f) * p[3];
                EXPECT_TRUE(same(out[i][k], expected, 2e-6f)) << i << "," << k << ": " << out[i][k] << " vs " << expected;
            }
            EXPECT_TRUE(same(out[i][3], p[3], 0.0f));
        }
    }
}

TEST(CIEngineFastPaths, TileWrapAgreesWithThePerPixelFormula)
{
    const int tw = 7, th = 5;
    const CIImage texture = citest::randomImage(tw, th, 31, QPoint(3, -2));
    const citest::Rendered t = citest::render(texture, QRect(3, -2, tw, th));
    // The repetition read as it was before stepping: each point wrapped on
    // its own with fmod, then blended between the four texels around it.
    auto expected = [&](const QTransform& inverse, int x, int y) {
        const QPointF q = inverse.map(QPointF(x + 0.5, y + 0.5));
        auto wrap = [](double v, double size) {
            double r = std::fmod(v, size);
            return r < 0 ? r + size : r;
        };
        const double u = wrap(q.x() - 3 - 0.5, tw), v = wrap(q.y() + 2 - 0.5, th);
        const int i0 = std::min(int(u), tw - 1), j0 = std::min(int(v), th - 1);
        const int i1 = (i0 + 1) % tw, j1 = (j0 + 1) % th;
        const double fx = u - i0, fy = v - j0;
        Pixel p{};
        for (int k = 0; k < 4; ++k) {
            auto texel = [&](int i, int j) { return t.at(3 + i, -2 + j)[size_t(k)]; };
            const double bottom = texel(i0, j0) + (texel(i1, j0) - texel(i0, j0)) * fx;
            const double top = texel(i0, j1) + (texel(i1, j1) - texel(i0, j1)) * fx;
            p[size_t(k)] = bottom + (top - bottom) * fy;
        }
        return p;
    };
    struct Case
    {
        const char* what;
        QTransform transform;
    };
    const std::vector<Case> cases{
        {"identity", QTransform()},
        {"shifted by a fraction", QTransform::fromTranslate(2.3, -7.6)},
        {"reduced five times", QTransform::fromScale(0.2, 0.2)},
        {"enlarged", QTransform::fromScale(3.7, 2.1).translate(-40, 13)},
        {"a step of several tiles", QTransform::fromScale(1.0 / 17.3, 1.0 / 11.9)},
        {"mirrored", QTransform::fromScale(-1.3, 0.8)},
        {"turned", QTransform().rotate(33).scale(0.6, 1.4).translate(5, 9)},
        {"far away", QTransform::fromTranslate(1.0e7, -3.0e6)},
    };
    const QRect rect(-300, -70, 600, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = CIFilter::filterWithName(QStringLiteral("CIAffineTile"),
                                                {{"inputImage", QVariant::fromValue(texture)},
                                                 {"inputTransform", QVariant::fromValue(c.transform)}});
        const citest::Rendered o = citest::render(f->outputImage(), rect);
        const QTransform inverse = c.transform.inverted();
        double worst = 0;
        for (int y = rect.y(); y < rect.y() + rect.height(); ++y)
            for (int x = rect.x(); x < rect.x() + rect.width(); ++x) {
                const Pixel e = expected(inverse, x, y), g = o.at(x, y);
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(e[size_t(k)] - g[size_t(k)]));
            }
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(CIEngineFastPaths, ADisplacementReachingFarPastTheImageReadsNothingThere)
{
    // A map that sends each point up to 150 pixels away: the image is read
    // in place over what it has, and as transparent beyond.
    const QRect rect(0, 0, 40, 30);
    const CIImage image = citest::randomImage(rect.width(), rect.height(), 41);
    const CIImage map = citest::randomImage(rect.width(), rect.height(), 42, QPoint(), true);
    const citest::Rendered img = citest::render(image, rect), m = citest::render(map, rect);
    for (double scale : {3.0, 40.0, 300.0}) {
        SCOPED_TRACE(scale);
        const auto f = CIFilter::filterWithName(QStringLiteral("CIDisplacementDistortion"),
                                                {{"inputImage", QVariant::fromValue(image)},
                                                 {"inputDisplacementImage", QVariant::fromValue(map)},
                                                 {"inputScale", scale}});
        const citest::Rendered o = citest::render(f->outputImage(), rect);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x) {
                const Pixel v = m.at(x, y);
                const double u = x + 0.5 + scale * (float(v[0]) - 0.5) - 0.5;
                const double w = y + 0.5 + scale * (float(v[1]) - 0.5) - 0.5;
                const int i = int(std::floor(u)), j = int(std::floor(w));
                const double fx = u - i, fy = w - j;
                auto px = [&](int a, int b, int k) { return rect.contains(a, b) ? img.at(a, b)[size_t(k)] : 0.0; };
                for (int k = 0; k < 4; ++k) {
                    const double bottom = px(i, j, k) + (px(i + 1, j, k) - px(i, j, k)) * fx;
                    const double top = px(i, j + 1, k) + (px(i + 1, j + 1, k) - px(i, j + 1, k)) * fx;
                    EXPECT_NEAR(o.at(x, y)[size_t(k)], bottom + (top - bottom) * fy, 1e-4) << x << "," << y;
                }
            }
    }
}

TEST(CIEngineFastPaths, FreedWorkingBuffersServeTheNextRender)
{
    CIBufferPool::clear();
    EXPECT_EQ(CIBufferPool::keptBytes(), 0u);
    const int w = 1024, h = 1024; // 16 MB
    const CIFloat4* first = nullptr;
    {
        CIBitmap b = CIBufferPool::bitmap(w, h);
        ASSERT_FALSE(b.isNull());
        EXPECT_EQ(b.width(), w);
        EXPECT_EQ(b.height(), h);
        EXPECT_EQ(b.stride() % 4, 0);
        b.setPixel(w - 1, h - 1, CIFloat4{1, 2, 3, 4});
        first = b.row(0);
    }
    EXPECT_GE(CIBufferPool::keptBytes(), std::size_t(w) * h * sizeof(CIFloat4));
    {
        // A slightly smaller one takes the same block; the kept bytes go down.
        const CIBitmap again = CIBufferPool::bitmap(w - 3, h - 5);
        EXPECT_EQ(again.row(0), first);
        EXPECT_EQ(CIBufferPool::keptBytes(), 0u);
        // Another while the first is taken comes from the system.
        const CIBitmap other = CIBufferPool::bitmap(w, h);
        EXPECT_NE(other.row(0), first);
    }
    // Small buffers are not kept.
    const std::size_t before = CIBufferPool::keptBytes();
    { const CIBitmap small = CIBufferPool::bitmap(64, 64); }
    EXPECT_EQ(CIBufferPool::keptBytes(), before);
    // Never more than the limit, however much was freed at once.
    {
        std::vector<CIBitmap> many;
        for (int i = 0; i < 30; ++i)
            many.push_back(CIBufferPool::bitmap(w, h));
    }
    EXPECT_LE(CIBufferPool::keptBytes(), CIBufferPool::kKeepBytes);
    CIContext context;
    context.clearCaches();
    EXPECT_EQ(CIBufferPool::keptBytes(), 0u);
}

TEST(CIEngineFastPaths, KeptBuffersMakeRoomForARequestNoneFits)
{
    CIBufferPool::clear();
    const int w = 1024, h = 1024; // 16 MB each
    {
        CIBitmap a = CIBufferPool::bitmap(w, h);
        const CIBitmap b = CIBufferPool::bitmap(w, h / 2);
        a.setPixel(0, 0, CIFloat4{7, 7, 7, 7});
    }
    ASSERT_GE(CIBufferPool::keptBytes(), std::size_t(w) * h * sizeof(CIFloat4) * 3 / 2);
    // Twice as large as any kept block: the nearest kept block grows into
    // it, its pages moved rather than mapped afresh (its data is still
    // there), and the others, as much as it grew, go back to the system.
    const CIBitmap large = CIBufferPool::bitmap(w, 2 * h);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.row(0)[0][0], 7.0f);
    EXPECT_EQ(CIBufferPool::keptBytes(), 0u);
    // A request a kept block fits leaves the others where they are.
    {
        const CIBitmap c = CIBufferPool::bitmap(w, h);
        const CIBitmap d = CIBufferPool::bitmap(w, h / 4);
    }
    const std::size_t before = CIBufferPool::keptBytes();
    const CIBitmap again = CIBufferPool::bitmap(w, h / 4);
    EXPECT_EQ(CIBufferPool::keptBytes(), before - std::size_t(w) * (h / 4) * sizeof(CIFloat4));
    CIBufferPool::clear();
}

TEST(CIEngineFastPaths, AGrownBufferTakesTheKeptPagesOfOthersInsteadOfFreshOnes)
{
    CIBufferPool::clear();
    const int w = 1024, h = 1024; // 16 MB; rows of 16 KB
    {
        CIBitmap a = CIBufferPool::bitmap(w, h);
        CIBitmap b = CIBufferPool::bitmap(w, h / 2);
        CIBitmap c = CIBufferPool::bitmap(w, h / 2);
        a.setPixel(0, 0, CIFloat4{1, 1, 1, 1});
        b.setPixel(0, 0, CIFloat4{2, 2, 2, 2});
        c.setPixel(0, 0, CIFloat4{3, 3, 3, 3});
        b.setPixel(0, h / 4, CIFloat4{4, 4, 4, 4});
        // Freed in this order: b is the oldest kept block, then c, then a.
        b = CIBitmap();
        c = CIBitmap();
    }
    const std::size_t kept = CIBufferPool::keptBytes();
    ASSERT_GE(kept, std::size_t(w) * h * 2 * sizeof(CIFloat4));
    // Half again as large as the largest: the 16 MB block grows by 8 MB,
    // and those 8 MB are the oldest other block's pages, moved (its data is
    // there, right after the grown block's own); the third stays kept.
    const CIBitmap large = CIBufferPool::bitmap(w, h + h / 2);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.pixel(0, 0)[0], 1.0f);
    EXPECT_EQ(large.pixel(0, h)[0], 2.0f);
    EXPECT_EQ(large.pixel(0, h + h / 4)[0], 4.0f);
    EXPECT_EQ(CIBufferPool::keptBytes(), kept - std::size_t(w) * (h + h / 2) * sizeof(CIFloat4));
    // The third block, still kept with its pages.
    {
        const CIBitmap again = CIBufferPool::bitmap(w, h / 4);
        EXPECT_EQ(again.pixel(0, 0)[0], 3.0f);
    }

    // A kept block larger than the part lacking gives only its end; its
    // start stays kept.
    CIBufferPool::clear();
    {
        CIBitmap first = CIBufferPool::bitmap(w, h);
        CIBitmap second = CIBufferPool::bitmap(w, h);
        first.setPixel(0, 0, CIFloat4{5, 5, 5, 5});
        second.setPixel(0, 0, CIFloat4{6, 6, 6, 6});
        second.setPixel(0, h / 2, CIFloat4{7, 7, 7, 7});
        first = CIBitmap(); // the oldest: the one that grows
    }
    {
        const CIBitmap grown = CIBufferPool::bitmap(w, h + h / 2);
        EXPECT_EQ(grown.pixel(0, 0)[0], 5.0f);
        EXPECT_EQ(grown.pixel(0, h)[0], 7.0f);
        EXPECT_EQ(CIBufferPool::keptBytes(), std::size_t(w) * (h / 2) * sizeof(CIFloat4));
        const CIBitmap rest = CIBufferPool::bitmap(w, h / 2);
        EXPECT_EQ(rest.pixel(0, 0)[0], 6.0f);
    }
    CIBufferPool::clear();
}

TEST(CIEngineFastPaths, TileScratchComesFromOneHugePageSlabPerThread)
{
    // On threads of their own, so that their kept blocks start empty.
    const CIPixelRect tile{0, 0, 256, 256};
    const CIFloat4* firstOfThread = nullptr;
    std::thread([&] {
        const CIFloat4* a = nullptr;
        {
            CIScratch first(tile);
            CIScratch second(tile);
            ASSERT_FALSE(first.view().isNull());
            ASSERT_FALSE(second.view().isNull());
            a = first.view().base;
            // Cut one after the other from a slab aligned to a huge page.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % (std::uintptr_t(2) << 20), 0u);
            EXPECT_EQ(second.view().base, a + 256 * 256);
            first.view().fill(tile, CIFloat4{1, 2, 3, 4});
            second.view().fill(tile, CIFloat4{5, 6, 7, 8});
            EXPECT_EQ(first.view().at(255, 255)[0][3], 4.0f);
            EXPECT_EQ(second.view().at(0, 0)[0][0], 5.0f);
            // Past what the slab holds, memory comes from the system.
            CIScratch large(CIPixelRect{0, 0, 1024, 1024});
            ASSERT_FALSE(large.view().isNull());
            large.view().fill(large.view().rect, CIFloat4{1, 1, 1, 1});
        }
        // Given back, kept, and taken again by the next tile.
        const CIScratch again(CIPixelRect{0, 0, 200, 256});
        EXPECT_TRUE(again.view().base == a || again.view().base == a + 256 * 256);
        // Trimming lets the system's blocks go; the slab's stay.
        CIScratch::trimThreadPool();
        const CIScratch afterTrim(tile);
        EXPECT_TRUE(afterTrim.view().base == a || afterTrim.view().base == a + 256 * 256);
        firstOfThread = a;
    }).join();
    // A thread that ended hands its slab on rather than mapping another.
    std::thread([&] {
        const CIScratch first(tile);
        EXPECT_EQ(first.view().base, firstOfThread);
    }).join();
}

TEST(CIEngineFastPaths, PremultipliedPicturesAreReadInPlaceAsTheirStraightConversion)
{
    // Every alpha against a spread of channel values (each at most alpha),
    // as QPainter leaves them, wider than a tile and of an odd width.
    const int w = 301, h = 256;
    QImage drawn(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = y;
            const auto channel = [&](int k) { return a == 0 ? 0 : (x * k + y * 7) % (a + 1); };
            line[x] = qRgba(channel(3), channel(5), channel(11), a);
        }
    }
    const QRectF rect(0, 0, w, h);
    CIContext context;
    const CIBitmap inPlace = context.createBitmap(CIImage::imageWithQImage(drawn), rect);
    const CIBitmap converted =
        context.createBitmap(CIImage::imageWithQImage(drawn.convertToFormat(QImage::Format_RGBA8888)), rect);
    ASSERT_FALSE(inPlace.isNull());
    ASSERT_FALSE(converted.isNull());
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const CIFloat4 a = inPlace.pixel(x, y), b = converted.pixel(x, y);
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3])
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(CIEngineFastPaths, BlursLeaveNoSubnormalValuesAndTheCallerUntouched)
{
    // A bright dot, then a long transparent run along which a recursive
    // blur's state decays through the subnormal range.
    const QRect rect(0, 0, 600, 8);
    const CIImage dot = citest::makeImage(rect.width(), rect.height(), [](int x, int) {
        return x < 2 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 0};
    });
    for (double sigma : {3.84, 12.0}) {
        SCOPED_TRACE(sigma);
        const CIImage blurred = dot.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"), {{"inputRadius", sigma}});
        const citest::Rendered o = citest::render(blurred, rect);
        int subnormal = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                for (int k = 0; k < 4; ++k)
                    subnormal += std::fpclassify(float(o.at(x, y)[size_t(k)])) == FP_SUBNORMAL;
        EXPECT_EQ(subnormal, 0);
        EXPECT_NEAR(o.at(0, 4)[0], 0.1, 0.1); // the dot is still there
    }
    // The calling thread still computes subnormal numbers.
    volatile float tiny = std::numeric_limits<float>::min();
    EXPECT_EQ(std::fpclassify(tiny / 4.0f), FP_SUBNORMAL);
}

TEST(CIEngineFastPaths, AConstantBackgroundIsTheSameOnEveryRow)
{
    const QRect rect(-5, -3, 30, 20);
    const CIImage image = citest::randomImage(rect.width(), rect.height(), 51, rect.topLeft());
    const CIImage back = CIImage::imageWithColor(CIColor(0.2, 0.4, 0.6, 0.8));
    const citest::Rendered i = citest::render(image, rect), b = citest::render(back, rect);
    const citest::Rendered o = citest::render(image.imageByCompositingOverImage(back), rect);
    for (int y = rect.y(); y < rect.y() + rect.height(); ++y)
        for (int x = rect.x(); x < rect.x() + rect.width(); ++x)
            for (int k = 0; k < 4; ++k) {
                const double expected = i.at(x, y)[size_t(k)] + b.at(x, y)[size_t(k)] * (1.0 - i.at(x, y)[3]);
                EXPECT_NEAR(o.at(x, y)[size_t(k)], expected, 1e-6);
            }
}

TEST(CIEngineFastPaths, WholeShiftsMoveEveryPixelAndRepeatTheEdgesOfAClampedImage)
{
    const QPoint origin(2, -1);
    const int w = 9, h = 6;
    // Values a float holds exactly, so a copied pixel compares equal.
    auto source = [](int x, int y) { return Pixel{(x + 16) / 64.0, (y + 16) / 64.0, 0.5, 1.0}; };
    const CIImage image = citest::makeImage(w, h, source, origin);
    const QPoint shifts[] = {{3, -2}, {-7, 5}, {0, 0}, {40, 0}};
    for (const QPoint& s : shifts) {
        SCOPED_TRACE(testing::Message() << s.x() << "," << s.y());
        const QTransform shift = QTransform::fromTranslate(s.x(), s.y());
        const QRect area(-12, -9, 70, 24);
        const citest::Rendered plain = citest::render(image.imageByApplyingTransform(shift), area);
        const citest::Rendered clamped =
            citest::render(image.imageByClampingToExtent().imageByApplyingTransform(shift), area);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int sx = x - s.x(), sy = y - s.y();
                const bool inside = sx >= origin.x() && sx < origin.x() + w && sy >= origin.y() && sy < origin.y() + h;
                const Pixel expected = inside ? source(sx, sy) : Pixel{0, 0, 0, 0};
                ASSERT_EQ(plain.at(x, y), expected) << x << "," << y;
                ASSERT_EQ(clamped.at(x, y), source(std::clamp(sx, origin.x(), origin.x() + w - 1),
                                                   std::clamp(sy, origin.y(), origin.y() + h - 1)))
                    << x << "," << y;
            }
    }
}

// A blur's recursion skips the transparent ends of its lines and columns
// when nothing lies before or after them: the same values as running it
// over every pixel (filterLine, which never skips).
TEST(CIEngineFastPaths, BlurRecursionOverTransparentEndsGivesWhatTheFullRunGives)
{
    const CIGaussianFilter filter(6.0);
    ASSERT_TRUE(filter.isRecursive());
    const int n = 90;
    const CIFloat4 zero{0, 0, 0, 0};
    const struct
    {
        const char* name;
        int inkFrom;
        int inkTo; // exclusive
        CIFloat4 before;
        CIFloat4 after;
    } rows[] = {
        {"ink in the middle", 30, 50, zero, zero},
        {"ink at the start", 0, 12, zero, zero},
        {"ink at the end", 70, 90, zero, zero},
        {"no ink", 0, 0, zero, zero},
        {"something before", 30, 50, CIFloat4{0.2f, 0.1f, 0, 0.3f}, zero},
        {"something after", 30, 50, zero, CIFloat4{0, 0, 0.4f, 0.5f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CIFloat4> line(size_t(n), zero);
        for (int i = row.inkFrom; i < row.inkTo; ++i)
            line[size_t(i)] = CIFloat4{0.9f * float(i % 7) / 7.0f, 0.3f, 0.5f, 0.9f};
        const int outBegin = 5;
        const int outEnd = 80;
        std::vector<CIFloat4> expected(size_t(outEnd - outBegin));
        filter.filterLine(line.data(), n, row.before, row.after, expected.data(), outBegin, outEnd);

        // Two lines at once.
        std::vector<CIFloat4> out0(expected.size(), CIFloat4{9, 9, 9, 9});
        std::vector<CIFloat4> out1(expected.size(), CIFloat4{9, 9, 9, 9});
        filter.filterLines(line.data(), line.data(), n, row.before, row.after, row.before, row.after, out0.data(),
                           out1.data(), outBegin, outEnd);
        // Columns: a block of three, every column the line.
        const int width = 3;
        std::vector<CIFloat4> block(size_t(n * width));
        std::vector<CIFloat4> blockOut(size_t(n * width), CIFloat4{9, 9, 9, 9});
        std::vector<const CIFloat4*> inRows(static_cast<size_t>(n));
        std::vector<CIFloat4*> outRows(static_cast<size_t>(n), nullptr);
        for (int r = 0; r < n; ++r) {
            for (int k = 0; k < width; ++k)
                block[size_t(r * width + k)] = line[size_t(r)];
            inRows[size_t(r)] = &block[size_t(r * width)];
            if (r >= outBegin && r < outEnd)
                outRows[size_t(r)] = &blockOut[size_t(r * width)];
        }
        const std::vector<CIFloat4> befores(size_t(width), row.before);
        const std::vector<CIFloat4> afters(size_t(width), row.after);
        filter.filterColumns(inRows.data(), outRows.data(), n, width, befores.data(), afters.data());

        for (size_t i = 0; i < expected.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(out0[i][c], expected[i][c]) << "line 0 at " << i;
                EXPECT_EQ(out1[i][c], expected[i][c]) << "line 1 at " << i;
                EXPECT_NEAR(blockOut[(i + size_t(outBegin)) * width + 1][c], expected[i][c], 1e-6f)
                    << "column at " << i;
            }
        }
    }
}

TEST(CIEngineFastPaths, ToneCurvesOverClearPixelsAndRunsGiveThePerPixelFormula)
{
    // Clear pixels (one with colour left in it), runs of one colour, a
    // colour past 1 and single differing pixels, as one row.
    const auto px = [](float r, float g, float b, float a) { return CIFloat4{r, g, b, a}; };
    const std::vector<CIFloat4> values = {
        px(0, 0, 0, 0),           px(0.3f, 0.1f, 0.2f, 0),    px(0.2f, 0.1f, 0.05f, 0.5f),
        px(0.2f, 0.1f, 0.05f, 0.5f), px(0.2f, 0.1f, 0.05f, 0.5f), px(0.9f, 0.7f, 0.01f, 1),
        px(1.4f, 0.002f, 0.5f, 1),  px(0.0001f, 0.02f, 0.3f, 0.31f), px(0, 0, 0, 0),
        px(0.2f, 0.1f, 0.05f, 0.5f), px(0.5f, 0.5f, 0.5f, 0.5f),  px(0.5f, 0.5f, 0.5f, 0.5f),
    };
    const int w = int(values.size());
    CIBitmap bitmap(w, 1, CIBitmap::Initialisation::Uninitialised);
    ASSERT_FALSE(bitmap.isNull());
    for (int x = 0; x < w; ++x)
        bitmap.row(0)[x] = values[size_t(x)];
    const CIImage input = CIImage::imageWithBitmap(bitmap, QPoint(0, 0));
    const QRectF rect(0, 0, w, 1);
    CIContext context;
    const struct
    {
        const char* name;
        float (*curve)(float);
    } curves[] = {
        {"CILinearToSRGBToneCurve", [](float v) { return ciLinearToSrgb(v); }},
        {"CISRGBToneCurveToLinear", [](float v) { return ciSrgbToLinear(v); }},
    };
    const auto formula = [](float (*curve)(float), CIFloat4 p) {
        const CIFloat4 c = ciUnpremultiply(p);
        return CIFloat4{curve(c[0]) * p[3], curve(c[1]) * p[3], curve(c[2]) * p[3], p[3]};
    };
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(curves[k].name);
        const CIImage once = input.imageByApplyingFilter(QString::fromLatin1(curves[k].name), {});
        const CIBitmap out = context.createBitmap(once, rect);
        ASSERT_FALSE(out.isNull());
        for (int x = 0; x < w; ++x) {
            const CIFloat4 expected = formula(curves[k].curve, values[size_t(x)]);
            // The curves read a fine table: within 1e-5 of the formula.
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(same(out.pixel(x, 0)[c], expected[c], 1e-5f))
                    << "pixel " << x << " channel " << c << ": " << out.pixel(x, 0)[c] << " against " << expected[c];
        }
        // The other curve over this one: the two steps, within single
        // precision's rounding.
        const CIImage back = once.imageByApplyingFilter(QString::fromLatin1(curves[1 - k].name), {});
        const CIBitmap twice = context.createBitmap(back, rect);
        ASSERT_FALSE(twice.isNull());
        for (int x = 0; x < w; ++x) {
            const CIFloat4 expected = formula(curves[1 - k].curve, formula(curves[k].curve, values[size_t(x)]));
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(same(twice.pixel(x, 0)[c], expected[c], 2e-6f))
                    << "pixel " << x << " channel " << c << ": " << twice.pixel(x, 0)[c] << " against " << expected[c];
        }
    }
}
