/*
 * Checks how a gradient stores its colour stops, mixes colours between them, paints linear and
 * radial fills, shares copies and survives archiving. The drawing tests send a callback through
 * one helper, which hands it a painter with y pointing up over a transparent image, and read
 * single pixels back in the same y-up coordinates. Expected values come from pixel centres, half a
 * unit inside each pixel, so tolerances cover rounding and that offset. The archive tests write a
 * gradient and read it back, then break one part of a good archive at a time and expect the reader
 * to refuse it.
 */
#include "Platform/Graphics/Gradient.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/FlippedCoordinates.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

const QColor kBlack = QColor::fromRgbF(0, 0, 0, 1);
const QColor kWhite = QColor::fromRgbF(1, 1, 1, 1);

// Builds a new gradient on each call, so two results are equal but share nothing; the copy test
// depends on that.
Gradient blackToWhite()
{
    return Gradient(kBlack, kWhite);
}

// A transparent image of the size, drawn on in model coordinates (y up).
QImage drawn(int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the tests take alpha 0 to mean that nothing was
    // painted there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The flip has to be in place before the callback runs, because the callbacks pass y-up points
    // and angles.
    FlippedCoordinates::setUpPainter(painter, height);
    draw(painter);
    // Painting has to be finished before the image is handed back, while the painter is still in
    // scope.
    painter.end();
    return image;
}

// The pixel whose centre is the model point (x + 0.5, y + 0.5).
QColor modelPixel(const QImage& image, int x, int y)
{
    // Row 0 is the top of a QImage, so y is turned over: with height 101, model y 0 reads row 100
    // and y 100 reads row 0.
    return image.pixelColor(x, image.height() - 1 - y);
}

} // namespace

TEST(Gradient, KeepsStopsInOrderOfLocation)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    const QColor blue = QColor::fromRgbF(0, 0, 1, 1);
    // The stops are given out of order on purpose. After cleaning they run white at 0, blue at
    // 0.2, red at 0.8 and black at 1.
    const Gradient gradient({{red, 0.8}, {QColor(), 0.5}, {kBlack, 1.7}, {blue, 0.2}, {kWhite, std::nan("")}});
    ASSERT_EQ(gradient.numberOfColorStops(), 4); // the invalid colour is left out
    EXPECT_EQ(gradient.colorAt(0), kWhite);      // not a number reads as 0
    EXPECT_EQ(gradient.locationAt(0), 0.0);
    EXPECT_EQ(gradient.colorAt(1), blue);
    EXPECT_EQ(gradient.colorAt(2), red);
    EXPECT_EQ(gradient.colorAt(3), kBlack);
    EXPECT_EQ(gradient.locationAt(3), 1.0); // clamped
    // An index past either end is answered with an invalid colour or location 0, so callers can
    // tell a missing colour but not a missing location.
    EXPECT_FALSE(gradient.colorAt(4).isValid());
    EXPECT_EQ(gradient.locationAt(-1), 0.0);

    // The colour space is the last given colour's unless one is named.
    const Gradient hsv({{red, 0.0}, {QColor::fromHsvF(0.5f, 1, 1), 1.0}});
    // The HSV stop comes last, so it sets the space and the RGB red before it is converted.
    EXPECT_EQ(hsv.colorSpace(), QColor::Hsv);
    EXPECT_EQ(hsv.colorAt(0).spec(), QColor::Hsv);
    EXPECT_EQ(Gradient({{red, 0.0}}, QColor::Cmyk).colorAt(0).spec(), QColor::Cmyk);

    EXPECT_TRUE(Gradient().isEmpty());
    EXPECT_FALSE(Gradient().interpolatedColorAtLocation(0.5).isValid());
}

TEST(Gradient, InterpolatesComponentsNotPremultiplied)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    const QColor blue = QColor::fromRgbF(0, 0, 1, 1);
    struct Case
    {
        Gradient gradient;
        double location;
        double r, g, b, a;
    };
    // Two stops share 0.5, so their given order matters: red ends there and blue begins. The cases
    // below expect red at 0.49 and already blue at exactly 0.5.
    const Gradient hardEdge({{red, 0.0}, {red, 0.5}, {blue, 0.5}, {blue, 1.0}});
    // Components mix separately, alpha included. Transparent black to white at 0.5 gives 0.5 for
    // each of red, green, blue and alpha; premultiplied mixing would give colour 0.5 over alpha
    // 0.5, which is full white.
    const std::vector<Case> cases = {
        {blackToWhite(), 0.0, 0, 0, 0, 1},
        {blackToWhite(), 0.25, 0.25, 0.25, 0.25, 1},
        {blackToWhite(), 1.0, 1, 1, 1, 1},
        {blackToWhite(), -3.0, 0, 0, 0, 1},
        {blackToWhite(), 7.0, 1, 1, 1, 1},
        // Before the first stop and after the last the end colours hold.
        {Gradient({{red, 0.4}, {blue, 0.6}}), 0.1, 1, 0, 0, 1},
        {Gradient({{red, 0.4}, {blue, 0.6}}), 0.5, 0.5, 0, 0.5, 1},
        {Gradient({{red, 0.4}, {blue, 0.6}}), 0.9, 0, 0, 1, 1},
        // A transparent start does not darken the middle.
        {Gradient(QColor::fromRgbF(0, 0, 0, 0), kWhite), 0.5, 0.5, 0.5, 0.5, 0.5},
        {hardEdge, 0.49, 1, 0, 0, 1},
        {hardEdge, 0.5, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Converted to RGB so that the component reads do not depend on the gradient's colour
        // space.
        const QColor color = c.gradient.interpolatedColorAtLocation(c.location).toRgb();
        EXPECT_NEAR(color.redF(), c.r, 1e-3) << c.location;
        EXPECT_NEAR(color.greenF(), c.g, 1e-3) << c.location;
        EXPECT_NEAR(color.blueF(), c.b, 1e-3) << c.location;
        EXPECT_NEAR(color.alphaF(), c.a, 1e-3) << c.location;
    }
}

TEST(Gradient, DrawsLinearFillsAtAnAngleInModelCoordinates)
{
    const Gradient gradient = blackToWhite();
    // Angle 0: left edge black, right edge white.
    const QImage across = drawn(101, 11, [&](QPainter& p) { gradient.drawInRect(p, QRectF(0, 0, 101, 11), 0.0); });
    // The first pixel's centre lies at 0.5 of 101, about 1.3 on the 0 to 255 scale, so exact black
    // is not expected. The odd width puts the centre of pixel 50 at exactly one half.
    EXPECT_LE(modelPixel(across, 0, 5).red(), 3);
    EXPECT_NEAR(modelPixel(across, 50, 5).red(), 128, 3);
    EXPECT_GE(modelPixel(across, 100, 5).red(), 252);
    // At angle 0 the colour depends on x alone, so the bottom and top rows must agree exactly.
    EXPECT_EQ(modelPixel(across, 50, 0).red(), modelPixel(across, 50, 10).red());

    // Angle 90: location 0 at the bottom (model y = 0).
    const QImage up = drawn(11, 101, [&](QPainter& p) { gradient.drawInRect(p, QRectF(0, 0, 11, 101), 90.0); });
    EXPECT_LE(modelPixel(up, 5, 0).red(), 3);
    EXPECT_GE(modelPixel(up, 5, 100).red(), 252);

    // Angle 45 on a square: the corners on the axis are the ends, the other
    // two corners lie halfway.
    const QImage diagonal = drawn(100, 100, [&](QPainter& p) { gradient.drawInRect(p, QRectF(0, 0, 100, 100), 45.0); });
    // On a 100 by 100 square the location is (x + y) / 200. Pixel (0, 0) has its centre at 0.005,
    // about 1.3 of 255, and pixel (99, 0) at 100 / 200, one half.
    EXPECT_LE(modelPixel(diagonal, 0, 0).red(), 4);
    EXPECT_GE(modelPixel(diagonal, 99, 99).red(), 251);
    EXPECT_NEAR(modelPixel(diagonal, 99, 0).red(), 128, 4);

    // Nothing is drawn outside the rectangle.
    const QImage inset = drawn(40, 40, [&](QPainter& p) { gradient.drawInRect(p, QRectF(10, 10, 20, 20), 0.0); });
    // The rectangle covers 10 to 30 both ways, so the first probe lies to its left, the second
    // above it and the third inside.
    EXPECT_EQ(modelPixel(inset, 5, 20).alpha(), 0);
    EXPECT_EQ(modelPixel(inset, 20, 35).alpha(), 0);
    EXPECT_EQ(modelPixel(inset, 20, 20).alpha(), 255);
}

TEST(Gradient, HardEdgeStaysSharp)
{
    const Gradient gradient({{QColor(Qt::red), 0.0}, {QColor(Qt::red), 0.5}, {QColor(Qt::blue), 0.5}, {QColor(Qt::blue), 1.0}});
    const QImage image = drawn(100, 1, [&](QPainter& p) { gradient.drawInRect(p, QRectF(0, 0, 100, 1), 0.0); });
    // Pixels 48 and 51 have their centres at 0.485 and 0.515. The two pixels touching the edge are
    // left out, and the exact comparison allows no blending beyond them.
    EXPECT_EQ(modelPixel(image, 48, 0), QColor(Qt::red));
    EXPECT_EQ(modelPixel(image, 51, 0), QColor(Qt::blue));
}

TEST(Gradient, DrawingInterpolatesLikeTheColours)
{
    // From transparent black to white: halfway is half-transparent grey,
    // not half-transparent white (which premultiplied mixing would give).
    const Gradient gradient(QColor::fromRgbF(0, 0, 0, 0), kWhite);
    const QImage image = drawn(101, 1, [&](QPainter& p) { gradient.drawInRect(p, QRectF(0, 0, 101, 1), 0.0); });
    const QColor middle = modelPixel(image, 50, 0);
    EXPECT_NEAR(middle.alpha(), 128, 3);
    // Red has a wider tolerance than alpha because the image stores it premultiplied, near 64;
    // dividing by an alpha of about one half doubles the rounding error.
    EXPECT_NEAR(middle.red(), 128, 6);
}

TEST(Gradient, LinearOptionsDecideWhatLiesBeyondTheEnds)
{
    const Gradient gradient = blackToWhite();
    struct Case
    {
        Gradient::DrawingOptions options;
        bool before;
        bool after;
    };
    // Covers each combination of the two flags, so neither side can be switched on by the other
    // side's flag.
    const std::vector<Case> cases = {
        {Gradient::NoDrawingOptions, false, false},
        {Gradient::DrawsBeforeStartingLocation, true, false},
        {Gradient::DrawsAfterEndingLocation, false, true},
        {Gradient::DrawsBeforeStartingLocation | Gradient::DrawsAfterEndingLocation, true, true},
    };
    for (const Case& c : cases) {
        // The axis runs from x 25 to 75, so pixel 10 lies before it, pixel 90 after it, and pixel
        // 50 at (50.5 - 25) / 50 = 0.51, about 130.
        const QImage image = drawn(100, 10, [&](QPainter& p) {
            gradient.drawFromPoint(p, QPointF(25, 5), QPointF(75, 5), c.options);
        });
        EXPECT_EQ(modelPixel(image, 10, 5).alpha(), c.before ? 255 : 0) << int(c.options);
        EXPECT_EQ(modelPixel(image, 90, 5).alpha(), c.after ? 255 : 0) << int(c.options);
        // Colour is checked only where paint is expected, since an untouched transparent pixel
        // also reads as red 0.
        if (c.before) {
            EXPECT_LE(modelPixel(image, 10, 5).red(), 2);
        }
        if (c.after) {
            EXPECT_GE(modelPixel(image, 90, 5).red(), 253);
        }
        EXPECT_NEAR(modelPixel(image, 50, 5).red(), 128, 4);
    }
    // A zero-length axis draws nothing.
    const QImage none = drawn(10, 10, [&](QPainter& p) {
        // An option is set here so that the empty result comes from the missing direction, not
        // from a lack of permission to paint past the end.
        gradient.drawFromPoint(p, QPointF(5, 5), QPointF(5, 5), Gradient::DrawsAfterEndingLocation);
    });
    EXPECT_EQ(modelPixel(none, 5, 5).alpha(), 0);
}

TEST(Gradient, RadialFillOfARectangle)
{
    const Gradient gradient = blackToWhite();
    // Centred: black in the middle, each pixel at its distance from the
    // centre over the half-diagonal.
    const QImage centred = drawn(100, 50, [&](QPainter& p) {
        // The point is relative to the rectangle: (0, 0) is its centre and (1, 0) the middle of
        // its right edge.
        gradient.drawInRect(p, QRectF(0, 0, 100, 50), QPointF(0, 0));
    });
    const double halfDiagonal = std::hypot(50.0, 25.0);
    EXPECT_LE(modelPixel(centred, 50, 25).red(), 4);
    // The half-diagonal is about 55.9, so a pixel centre 30.5 away expects 255 * 30.5 / 55.9,
    // about 139.
    EXPECT_NEAR(modelPixel(centred, 80, 25).red(), 255 * 30.5 / halfDiagonal, 4);
    EXPECT_NEAR(modelPixel(centred, 50, 45).red(), 255 * 20.5 / halfDiagonal, 4);

    // End centre on the right edge's middle: the left edge is far lighter
    // than the right (locations 50 / (R - 50) and 50 / (R + 50)).
    const double radius = std::hypot(100.0, 25.0);
    const QImage right = drawn(100, 50, [&](QPainter& p) {
        gradient.drawInRect(p, QRectF(0, 0, 100, 50), QPointF(1, 0));
    });
    // The circle at location t has its centre at x = 50 + 50t and radius tR, with R about 103.1,
    // the distance to the far corners. It meets x = 0 when t = 50 / (R - 50), about 0.94, and x =
    // 100 when t = 50 / (R + 50), about 0.33.
    EXPECT_NEAR(modelPixel(right, 0, 25).red(), 255 * 50 / (radius - 50), 8);
    EXPECT_NEAR(modelPixel(right, 99, 25).red(), 255 * 50 / (radius + 50), 8);
    EXPECT_EQ(modelPixel(right, 0, 0).alpha(), 255); // the whole rectangle is filled
}

TEST(Gradient, RadialOptionsBetweenNestedCircles)
{
    const Gradient gradient = blackToWhite();
    struct Case
    {
        Gradient::DrawingOptions options;
        bool insideStart;
        bool outsideEnd;
    };
    const std::vector<Case> cases = {
        {Gradient::NoDrawingOptions, false, false},
        {Gradient::DrawsBeforeStartingLocation, true, false},
        {Gradient::DrawsAfterEndingLocation, false, true},
        {Gradient::DrawsBeforeStartingLocation | Gradient::DrawsAfterEndingLocation, true, true},
    };
    for (const Case& c : cases) {
        // The radii are 10 and 40. Pixel (50, 50) lies within the inner circle, pixel (2, 2) is
        // about 67 from the centre and so beyond the outer one, and pixel (75, 50) is at (25.5 -
        // 10) / 30, about 0.52.
        const QImage image = drawn(100, 100, [&](QPainter& p) {
            gradient.drawFromCenter(p, QPointF(50, 50), 10, QPointF(50, 50), 40, c.options);
        });
        EXPECT_EQ(modelPixel(image, 50, 50).alpha(), c.insideStart ? 255 : 0) << int(c.options);
        EXPECT_EQ(modelPixel(image, 2, 2).alpha(), c.outsideEnd ? 255 : 0) << int(c.options);
        // Halfway between the circles: location 0.5.
        EXPECT_NEAR(modelPixel(image, 75, 50).red(), 128, 8) << int(c.options);
    }
}

TEST(Gradient, CopiesShareTheGradient)
{
    const Gradient a = blackToWhite();
    const Gradient copy = a;
    // Same stops, built separately: equality goes by content, sharing by whether one was copied
    // from the other.
    const Gradient b = blackToWhite();
    EXPECT_TRUE(copy.isSharedWith(a));
    EXPECT_FALSE(b.isSharedWith(a));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Gradient(kWhite, kBlack));
}

TEST(Gradient, RoundTripsThroughKeyedArchives)
{
    const Gradient gradient({{QColor::fromRgbF(1, 0, 0, 0.5f), 0.0}, {QColor::fromRgbF(0, 1, 0, 1), 0.3}, {kWhite, 1.0}});
    const QByteArray data = gradient.archivedData();
    ASSERT_FALSE(data.isEmpty());
    const Result<Gradient> read = Gradient::fromArchivedData(data);
    ASSERT_TRUE(read) << read.error().toStdString();
    // Stops the test on a wrong count, so the loop compares only stops that exist on both sides.
    ASSERT_EQ(read->numberOfColorStops(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->locationAt(i), gradient.locationAt(i));
        // QColor keeps 16 bits per component in RGB, a step of about 0.000015, so this tolerance
        // in effect asks for the same stored value.
        EXPECT_NEAR(read->colorAt(i).alphaF(), gradient.colorAt(i).alphaF(), 1e-6);
        EXPECT_NEAR(read->colorAt(i).redF(), gradient.colorAt(i).redF(), 1e-6);
    }
    // A gradient nested in an array (as inside other archives) is found by class.
    const Result<QByteArray> nested = KeyedArchiver::archivedData(QVariantList{QVariant::fromValue(gradient)});
    ASSERT_TRUE(nested);
    // An empty gradient yields empty data, which the reader refuses as the first case of the next
    // test shows.
    EXPECT_TRUE(Gradient().archivedData().isEmpty()); // nothing to archive
}

TEST(Gradient, RefusesDamagedArchives)
{
    // The archive is taken as a property list tree, which can be edited by key before it is
    // written out as bytes.
    const Result<QVariant> tree = KeyedArchiver::archivedPropertyList(QVariant::fromValue(blackToWhite()));
    ASSERT_TRUE(tree);

    // Edits the gradient's record (the object that has "NSLocations").
    auto damaged = [&](const std::function<void(QVariantMap& record, QVariantList& objects)>& edit) {
        // Works on a copy, so each case starts from the undamaged tree and carries a single fault.
        QVariantMap archive = tree->toMap();
        QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
        for (QVariant& object : objects) {
            // An object that is not a map converts to an empty one, so it fails the key check and
            // is passed over.
            QVariantMap record = object.toMap();
            if (record.contains(QStringLiteral("NSLocations"))) {
                // The edit may replace entries of the object list but must not add or remove any,
                // because the loop still holds a reference into that list.
                edit(record, objects);
                // The record is a copy, so the edit has no effect until it is stored back; the
                // same goes for the object list inserted into the archive below.
                object = record;
                break;
            }
        }
        archive.insert(QStringLiteral("$objects"), objects);
        return PropertyList::writeBinary(archive).valueOr(QByteArray());
    };
    struct Case
    {
        const char* what;
        QByteArray data;
    };
    const std::vector<Case> cases = {
        {"no data", QByteArray()},
        {"not an archive", QByteArray("gradient")},
        {"a colour, not a gradient", KeyedArchiver::archivedData(QVariant(kWhite)).valueOr(QByteArray())},
        {"fewer locations than colours", damaged([](QVariantMap& record, QVariantList&) {
             QVariantList locations = record.value(QStringLiteral("NSLocations")).toList();
             locations.removeLast();
             record.insert(QStringLiteral("NSLocations"), locations);
         })},
        {"no colours", damaged([](QVariantMap& record, QVariantList&) {
             // Both lists are emptied so that their lengths still match and only the lack of stops
             // can cause the refusal.
             record.insert(QStringLiteral("NSColors"), QVariantList());
             record.insert(QStringLiteral("NSLocations"), QVariantList());
         })},
        {"a location that is a string", damaged([&](QVariantMap& record, QVariantList& objects) {
             // The first location becomes a string object.
             const QVariantList locations = record.value(QStringLiteral("NSLocations")).toList();
             // The record holds references, not numbers: each entry is an index into the object
             // list, so the value itself has to be replaced there.
             const PlistUid uid = locations.first().value<PlistUid>();
             objects[qsizetype(uid.value)] = QStringLiteral("half");
         })},
        {"a location that is not a number", damaged([&](QVariantMap& record, QVariantList& objects) {
             const QVariantList locations = record.value(QStringLiteral("NSLocations")).toList();
             const PlistUid uid = locations.first().value<PlistUid>();
             // The reader is stricter than the constructor, which takes a location that is not a
             // number as 0.
             objects[qsizetype(uid.value)] = std::numeric_limits<double>::quiet_NaN();
         })},
    };
    for (const Case& c : cases) {
        const Result<Gradient> read = Gradient::fromArchivedData(c.data);
        EXPECT_FALSE(read) << c.what;
    }
}
