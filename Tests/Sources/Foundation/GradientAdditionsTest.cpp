/*
 * Tests the functions that read, derive and draw gradients, each of which leaves the gradient it
 * is given as it was. Most results are compared stop by stop, while isSharedWith tells whether two
 * gradients are one shared object, as the default gradient and repeated reads of the same archive
 * must be. The oval fill is painted into an image and judged by single pixels. Opacities,
 * locations and indexes out of range, empty gradients and damaged data have their own checks.
 */
#include "Sources/Foundation/GradientAdditions.h"

#include "Platform/Graphics/FlippedCoordinates.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const QColor kBlack = QColor::fromRgbF(0, 0, 0, 1);
const QColor kWhite = QColor::fromRgbF(1, 1, 1, 1);

struct Stop
{
    QColor color;
    double location;
};

// A wrong number of stops ends this helper before the loop could ask for a stop that is not there,
// but the calling test goes on. Both colours are turned to RGB first, so a gradient kept in HSV
// can match stops written in RGB.
void expectStops(const Gradient& gradient, const std::vector<Stop>& expected)
{
    ASSERT_EQ(gradient.numberOfColorStops(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const QColor actual = gradient.colorAt(int(i)).toRgb();
        const QColor wanted = expected[i].color.toRgb();
        // Locations are plain doubles and nearly exact. Colours get 1e-4, because QColor keeps its
        // RGB channels in 16 bits, in steps of about 0.000015.
        EXPECT_NEAR(gradient.locationAt(int(i)), expected[i].location, 1e-12) << "stop " << i;
        EXPECT_NEAR(actual.redF(), wanted.redF(), 1e-4) << "stop " << i;
        EXPECT_NEAR(actual.greenF(), wanted.greenF(), 1e-4) << "stop " << i;
        EXPECT_NEAR(actual.blueF(), wanted.blueF(), 1e-4) << "stop " << i;
        EXPECT_NEAR(actual.alphaF(), wanted.alphaF(), 1e-4) << "stop " << i;
    }
}

} // namespace

TEST(GradientAdditions, DefaultGradientIsOneSharedBlackToWhite)
{
    const Gradient& gradient = GradientAdditions::defaultGradient();
    expectStops(gradient, {{kBlack, 0.0}, {kWhite, 1.0}});
    EXPECT_TRUE(GradientAdditions::defaultGradient().isSharedWith(gradient));
    // No data: the very same default gradient, every time.
    EXPECT_TRUE(GradientAdditions::gradientWithArchivedData(QByteArray()).isSharedWith(gradient));
    EXPECT_TRUE(GradientAdditions::gradientWithArchivedData(QByteArray()).isSharedWith(gradient));
}

TEST(GradientAdditions, GradientFromArchivedData)
{
    const Gradient red(QColor(Qt::red), QColor(Qt::yellow));
    const Gradient read = GradientAdditions::gradientWithArchivedData(red.archivedData());
    // Rules out that reading failed and fell back to the default, as it does for the damaged data
    // below.
    EXPECT_FALSE(read.isSharedWith(GradientAdditions::defaultGradient()));
    expectStops(read, {{QColor(Qt::red), 0.0}, {QColor(Qt::yellow), 1.0}});

    // Damaged data still gives a fill: the default.
    EXPECT_TRUE(GradientAdditions::gradientWithArchivedData(QByteArray("bplist00 damaged"))
                    .isSharedWith(GradientAdditions::defaultGradient()));
}

// The same data read again gives the same gradient, shared; other data its
// own gradient, however many different ones came between.
TEST(GradientAdditions, ArchivedDataReadAgainGivesTheSameGradient)
{
    std::vector<Gradient> written;
    // The hues i * 9 run from 0 to 351, within the 0 to 359 that fromHsv takes, so no two of the
    // forty gradients are alike.
    for (int i = 0; i < 40; ++i)
        written.emplace_back(QColor::fromHsv(i * 9, 255, 255), QColor::fromRgb(i, 255 - i, 2 * i));
    std::vector<QByteArray> archives;
    for (const Gradient& gradient : written)
        archives.push_back(gradient.archivedData());
    // In the second pass the 39 other archives have been read since the last time. Sharing is
    // asked only of two reads in a row: a gradient from the first pass is not compared with one
    // from the second.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < archives.size(); ++i) {
            const Gradient first = GradientAdditions::gradientWithArchivedData(archives[i]);
            // A copy of the bytes, not of the array: equal data is enough.
            const QByteArray copy(archives[i].constData(), archives[i].size());
            const Gradient again = GradientAdditions::gradientWithArchivedData(copy);
            EXPECT_TRUE(again.isSharedWith(first)) << "gradient " << i << ", pass " << pass;
            // Sharing alone would also hold if both reads gave the same wrong gradient, so the
            // stops are compared with those written.
            expectStops(again, {{written[i].colorAt(0), 0.0}, {written[i].colorAt(1), 1.0}});
        }
    }
    // Damaged data is never taken for a gradient read before.
    EXPECT_TRUE(GradientAdditions::gradientWithArchivedData(archives[0].left(archives[0].size() / 2))
                    .isSharedWith(GradientAdditions::defaultGradient()));
}

TEST(GradientAdditions, InverseGradientMirrorsLocations)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    struct Case
    {
        const char* what;
        Gradient gradient;
        std::vector<Stop> expected; // in order of location
    };
    // A stop at location x goes to 1 - x, which also turns the order round: 0.1 and 0.6 become 0.9
    // and 0.4, so white now comes first. The end of this test takes row 1 by its position, so new
    // rows belong after it.
    const std::vector<Case> cases = {
        {"black to white", GradientAdditions::defaultGradient(), {{kWhite, 0.0}, {kBlack, 1.0}}},
        {"a stop at 0.25 moves to 0.75", Gradient({{kBlack, 0.0}, {red, 0.25}, {kWhite, 1.0}}),
         {{kWhite, 0.0}, {red, 0.75}, {kBlack, 1.0}}},
        {"stops inside", Gradient({{kBlack, 0.1}, {kWhite, 0.6}}), {{kWhite, 0.4}, {kBlack, 0.9}}},
        {"empty", Gradient(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectStops(GradientAdditions::inverseGradient(c.gradient), c.expected);
    }
    // The receiver is unchanged.
    expectStops(GradientAdditions::defaultGradient(), {{kBlack, 0.0}, {kWhite, 1.0}});
    // Twice inverted is the gradient again.
    const Gradient twice =
        GradientAdditions::inverseGradient(GradientAdditions::inverseGradient(cases[1].gradient));
    // The stop at 0.25 went to 0.75 and comes back as 1 - 0.75.
    expectStops(twice, {{kBlack, 0.0}, {red, 0.25}, {kWhite, 1.0}});
}

TEST(GradientAdditions, GradientWithOpacityScalesAlpha)
{
    const Gradient gradient({{QColor::fromRgbF(1, 0, 0, 0.8f), 0.0}, {QColor::fromRgbF(0, 0, 1, 1), 0.7}});
    struct Case
    {
        double opacity;
        double firstAlpha;
        double secondAlpha;
    };
    // The opacity is held to 0..1 and multiplies the alpha of each stop: 0.8 * 0.5 = 0.4, and with
    // 2.0 the alpha stays 0.8. NaN counts as 0, so it gives a wholly transparent gradient rather
    // than NaN alphas.
    const std::vector<Case> cases = {
        {0.5, 0.4, 0.5},
        {1.0, 0.8, 1.0},
        {0.0, 0.0, 0.0},
        {2.0, 0.8, 1.0},  // clamped: opacity never adds
        {-1.0, 0.0, 0.0}, // clamped
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Gradient faded = GradientAdditions::gradientWithOpacity(gradient, c.opacity);
        ASSERT_EQ(faded.numberOfColorStops(), 2);
        EXPECT_NEAR(faded.colorAt(0).alphaF(), c.firstAlpha, 1e-4) << c.opacity;
        EXPECT_NEAR(faded.colorAt(1).alphaF(), c.secondAlpha, 1e-4) << c.opacity;
        // Compared exactly, because fading has no need to compute with the location.
        EXPECT_EQ(faded.locationAt(1), 0.7);
        // Red stays at full strength even where the alpha is 0, so the opacity must not be
        // multiplied into the colour channels.
        EXPECT_NEAR(faded.colorAt(0).redF(), 1.0, 1e-4);
    }
    EXPECT_TRUE(GradientAdditions::gradientWithOpacity(Gradient(), 0.5).isEmpty());
}

TEST(GradientAdditions, NewGradientsTakeTheLastColoursSpace)
{
    // The last stop of the gradient given decides, not that of the result: once inverted, red lies
    // at 1.0, and HSV is still expected.
    const Gradient mixed({{QColor(Qt::red), 0.0}, {QColor::fromHsvF(0.6f, 1, 1), 1.0}});
    EXPECT_EQ(GradientAdditions::inverseGradient(mixed).colorSpace(), QColor::Hsv);
    EXPECT_EQ(GradientAdditions::gradientWithOpacity(mixed, 0.5).colorSpace(), QColor::Hsv);
}

TEST(GradientAdditions, OvalFillStretchesTheCircleOntoTheRectangle)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels of the image are read.
        QPainter painter(&image);
        FlippedCoordinates::setUpPainter(painter, image.height());
        GradientAdditions::drawOvalInRect(GradientAdditions::defaultGradient(), painter, QRectF(0, 0, 200, 100),
                                          QPointF(0, 0));
        // The painter's own transform is left as it was.
        EXPECT_EQ(painter.transform(), FlippedCoordinates::modelToPainter(image.height()));
    }
    // Takes model coordinates, y up, while QImage counts rows from the top: at(100, 75) reads row
    // 100 - 1 - 75 = 24.
    auto at = [&](int x, int y) { return image.pixelColor(x, image.height() - 1 - y); };
    // Half the half-width to the right is as light as half the half-height
    // up: the circle became an ellipse. The square of side 200 has its end
    // circle at the half-diagonal, so both lie at 50 / (100 * sqrt 2).
    const double expected = 255 * 50.0 / (100.0 * std::sqrt(2.0));
    // Both come to about 90 of 255. The second point is only 25 pixels above the centre, but a
    // half-height of 50 stretched to 100 makes that count as 50. The tolerance leaves room for
    // pixel centres lying half a pixel off these points.
    EXPECT_NEAR(at(150, 50).red(), expected, 4);
    EXPECT_NEAR(at(100, 75).red(), expected, 4);
    EXPECT_LE(at(100, 50).red(), 4);
    // The corners are where the gradient ends, at the half-diagonal, and they still have to be
    // covered with opaque colour.
    EXPECT_EQ(at(0, 0).alpha(), 255);
    EXPECT_EQ(at(199, 99).alpha(), 255);

    // An empty rectangle draws nothing.
    QImage untouched(10, 10, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(Qt::transparent);
    QPainter painter(&untouched);
    GradientAdditions::drawOvalInRect(GradientAdditions::defaultGradient(), painter, QRectF(0, 0, 10, 0),
                                      QPointF(0, 0));
    // Ended by hand, since the painter would otherwise still be active on the image when its pixel
    // is read.
    painter.end();
    EXPECT_EQ(untouched.pixelColor(5, 5).alpha(), 0);
}

TEST(GradientAdditions, AddedStopTakesTheColourThere)
{
    const Gradient gradient(QColor::fromRgbF(0, 0, 0, 1), QColor::fromRgbF(1, 1, 1, 1));
    const Gradient added = GradientAdditions::gradientWithAddLocation(gradient, 0.25);
    ASSERT_EQ(added.numberOfColorStops(), 3);
    EXPECT_DOUBLE_EQ(added.locationAt(1), 0.25);
    // A quarter of the way from black to white, each channel is 0.25.
    EXPECT_NEAR(added.colorAt(1).redF(), 0.25, 1e-3);
    // Without stops there is no colour to take, so the gradient stays empty instead of gaining a
    // single stop.
    EXPECT_TRUE(GradientAdditions::gradientWithAddLocation(Gradient(), 0.5).isEmpty());
}

TEST(GradientAdditions, MovedStopKeepsItsColourAndTheOrder)
{
    const Gradient three = GradientAdditions::gradientWithAddLocation(
        Gradient(QColor(Qt::red), QColor(Qt::blue)), 0.5);
    // Still to the right of red at 0.0, so the moved stop keeps index 1.
    const Gradient moved = GradientAdditions::gradientWithMoveIndex(three, 1, 0.01);
    ASSERT_EQ(moved.numberOfColorStops(), 3);
    EXPECT_DOUBLE_EQ(moved.locationAt(1), 0.01);
    EXPECT_EQ(moved.colorAt(1), three.colorAt(1));
    // Moved past the middle stop it comes after it.
    const Gradient past = GradientAdditions::gradientWithMoveIndex(three, 0, 0.75);
    // Red goes from 0.0 past the middle stop at 0.5, so it is now found at index 1 and the middle
    // stop at index 0. An index held from before a move may therefore mean another stop
    // afterwards.
    EXPECT_DOUBLE_EQ(past.locationAt(1), 0.75);
    EXPECT_EQ(past.colorAt(1), QColor(Qt::red));
    // Locations are held within 0..1.
    EXPECT_DOUBLE_EQ(GradientAdditions::gradientWithMoveIndex(three, 1, 2.0).locationAt(1), 1.0);
    // An index outside the stops changes nothing.
    EXPECT_EQ(GradientAdditions::gradientWithMoveIndex(three, 3, 0.2), three);
    EXPECT_EQ(GradientAdditions::gradientWithMoveIndex(three, -1, 0.2), three);
}

// The stop editor's operations: each makes a new gradient, stops in
// location order.
TEST(GradientAdditions, StopEditorOperations)
{
    const Gradient g({{Qt::black, 0.0}, {Qt::red, 0.5}, {Qt::white, 1.0}});
    // Finds a stop at the location itself, not the nearest one: 0.4 gives -1 although a stop lies
    // at 0.5.
    EXPECT_EQ(GradientAdditions::indexAtLocation(g, 0.5), 1);
    EXPECT_EQ(GradientAdditions::indexAtLocation(g, 0.4), -1);
    EXPECT_EQ(GradientAdditions::indexAtLocation(Gradient(), 0.0), -1);
    EXPECT_EQ(GradientAdditions::gradientWithRemoveIndex(g, 1).numberOfColorStops(), 2);
    // An index past the last stop removes nothing.
    EXPECT_EQ(GradientAdditions::gradientWithRemoveIndex(g, 7).numberOfColorStops(), 3);
    EXPECT_EQ(GradientAdditions::gradientWithChangeColor(g, Qt::green, 2).colorAt(2).toRgb(), QColor(Qt::green));
    // The locations go to the stops from index 1 on: red moves from 0.5 to 0.25 and white from 1.0
    // to 0.75.
    const Gradient moved = GradientAdditions::gradientWithMoveIndexes(g, 1, {0.25, 0.75});
    EXPECT_DOUBLE_EQ(moved.locationAt(1), 0.25);
    EXPECT_DOUBLE_EQ(moved.locationAt(2), 0.75);
    // Stops given out of order come back sorted.
    const Gradient sorted({{Qt::white, 1.0}, {Qt::black, 0.0}});
    // The sorting is done by the Gradient constructor itself, so it holds for gradients made
    // without these functions too.
    EXPECT_EQ(sorted.colorAt(0).toRgb(), QColor(Qt::black));
}
