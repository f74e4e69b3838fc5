/*
 * Checks the two halves of cursor choice: from a type number to a cursor, and from a handle to a
 * type number. The first tests compare name, hot spot and pixels with the pictures in the Cursors
 * resource folder, then check that a cursor is recognised by its group. The later ones turn a
 * handle's direction, the layer's flips and the angle into a type: 1 to 4 resize, 5 to 12 rotate
 * clockwise from north, 13 is the spline cursor and 0 means no match. QCursor and QPixmap need a
 * running QGuiApplication, so the test program must have one.
 */
#include "Sources/Environment/GXEnvironment.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Foundation/GXDot.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// ---- Cursors by type ----------------------------------------------------------

struct PictureCase
{
    // Types 13 and 14 are not in the table: 13 is derived from the pointer picture and has its own
    // test, and 14 answers the arrow.
    int type;
    const char* name;
    // In pixels from the top left of the picture, so {5, 23} on a 24 by 24 pen is near its bottom
    // left corner.
    QPoint hotSpot;
    QSize pixelSize;
};

// Every type drawn from a picture of the bundle, with the hot spot the
// canvas relies on.
const std::vector<PictureCase> kPictureCases{
    {1, "resizeHCursor", {7, 7}, {16, 16}},
    {2, "resizeVCursor", {7, 7}, {16, 16}},
    {3, "resizeD1Cursor", {7, 7}, {16, 16}},
    {4, "resizeD2Cursor", {7, 7}, {16, 16}},
    {5, "RotateN", {7, 7}, {16, 16}},
    {6, "RotateNE", {7, 7}, {16, 16}},
    {7, "RotateE", {7, 7}, {16, 16}},
    {8, "RotateSE", {7, 7}, {16, 16}},
    {9, "RotateS", {7, 7}, {16, 16}},
    {10, "RotateSW", {7, 7}, {16, 16}},
    {11, "RotateW", {7, 7}, {16, 16}},
    {12, "RotateNW", {7, 7}, {16, 16}},
    {15, "kv-mac-cursor-pen", {5, 23}, {24, 24}},
    {16, "kv-mac-cursor-pen-plus", {5, 23}, {24, 24}},
    {17, "kv-mac-cursor-pen-minus", {5, 23}, {24, 24}},
    {18, "kv-mac-cursor-movetool", {3, 0}, {24, 24}},
    {19, "kv-mac-cursor-anchor-point", {3, 0}, {24, 24}},
    {20, "kv-mac-cursor-pen-close-path", {5, 23}, {24, 24}},
};

TEST(GXEnvironmentCursors, TypesDrawnFromPicturesUseTheirPictureAndHotSpot)
{
    for (const PictureCase& c : kPictureCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(GXEnvironment::cursorImageNameForType(c.type), QLatin1String(c.name));
        EXPECT_EQ(GXEnvironment::cursorHotSpotForType(c.type), c.hotSpot);

        const QCursor cursor = GXEnvironment::cursorWithType(c.type);
        // Stops here on another shape, because only a bitmap cursor has a pixmap to compare below.
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
        const QImage expected(ApplicationFolders::resourcePath(QStringLiteral("Cursors/%1.png").arg(c.name)));
        ASSERT_FALSE(expected.isNull()) << c.name;
        EXPECT_EQ(expected.size(), c.pixelSize);
        // Both sides are brought to one format, so a different pixel layout after the trip through
        // QPixmap doesn't count as a difference.
        EXPECT_EQ(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // The hot spot lies on the picture.
        EXPECT_TRUE(QRect(QPoint(0, 0), c.pixelSize).contains(c.hotSpot));
    }
}

TEST(GXEnvironmentCursors, TypesWithoutACursorOfTheirOwnAnswerTheArrow)
{
    // Takes the neighbours of the used ranges (0, 14, 21) and both ends of int, so an unchecked
    // table lookup would show up. 13 is left out because it has a cursor.
    for (int type : {std::numeric_limits<int>::min(), -1, 0, 14, 21, 1000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(GXEnvironment::cursorWithType(type).shape(), Qt::ArrowCursor);
        EXPECT_TRUE(GXEnvironment::cursorImageNameForType(type).isEmpty());
    }
}

TEST(GXEnvironmentCursors, EachCursorIsMadeOnceAndRecognisedByGroup)
{
    struct Expected
    {
        bool resizing, rotating, splining;
    };
    // Runs one past the known types at both ends. Types outside the three groups, such as the pens
    // 15 to 17, must answer false to all three questions.
    for (int type = -1; type <= 21; ++type) {
        SCOPED_TRACE(type);
        const QCursor first = GXEnvironment::cursorWithType(type);
        const QCursor second = GXEnvironment::cursorWithType(type);
        EXPECT_TRUE(first == second);
        // At most one flag is set per type: 7 is rotating only, 13 splining only.
        const Expected expected{type >= 1 && type <= 4, type >= 5 && type <= 12, type == 13};
        EXPECT_EQ(GXEnvironment::isCursorResizing(first), expected.resizing);
        EXPECT_EQ(GXEnvironment::isCursorRotating(first), expected.rotating);
        EXPECT_EQ(GXEnvironment::isCursorSplining(first), expected.splining);
    }
    // A cursor made anew from the same picture is not one of ours.
    const QPixmap picture(ApplicationFolders::resourcePath(QStringLiteral("Cursors/RotateE.png")));
    ASSERT_FALSE(picture.isNull());
    // The hot spot is the same 7, 7 that type 7 uses, so neither the picture nor the hot spot is
    // enough to be recognised.
    EXPECT_FALSE(GXEnvironment::isCursorRotating(QCursor(picture, 7, 7)));
    EXPECT_FALSE(GXEnvironment::isCursorResizing(QCursor(Qt::SizeHorCursor)));
}

TEST(GXEnvironmentCursors, SplineCursorIsThePointerInInvertedColours)
{
    // Format_ARGB32 keeps colours unmultiplied by alpha, which lets the inversion be checked as
    // plain 255 minus the channel.
    const QImage pointer = QImage(ApplicationFolders::resourcePath(QStringLiteral("Cursors/arrowCursor.png")))
                               .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(pointer.isNull());
    const QCursor cursor = GXEnvironment::cursorWithType(GXEnvironment::CursorSpline);
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), GXEnvironment::cursorHotSpotForType(GXEnvironment::CursorSpline));
    const QImage spline = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The loop reads both images at the same x and y, so unequal sizes must stop the test first.
    ASSERT_EQ(spline.size(), pointer.size());

    int opaque = 0;
    for (int y = 0; y < pointer.height(); ++y) {
        for (int x = 0; x < pointer.width(); ++x) {
            const QRgb a = pointer.pixel(x, y);
            const QRgb b = spline.pixel(x, y);
            ASSERT_EQ(qAlpha(a), qAlpha(b)) << x << "," << y;
            // Colours are compared on fully opaque pixels only, since premultiplying rounds the
            // colours of translucent ones. Black, 0, must come back as 255.
            if (qAlpha(a) == 255) {
                ++opaque;
                EXPECT_EQ(qRed(b), 255 - qRed(a));
                EXPECT_EQ(qGreen(b), 255 - qGreen(a));
                EXPECT_EQ(qBlue(b), 255 - qBlue(a));
            }
        }
    }
    // Without this a blank pointer picture would pass, having skipped all the colour checks.
    EXPECT_GT(opaque, 20);
}

// ---- Cursor type of a handle --------------------------------------------------------

constexpr qint64 L = GXDot::DT_LEFT, R = GXDot::DT_RIGHT, T = GXDot::DT_TOP, B = GXDot::DT_BOTTOM,
                 HC = GXDot::DT_HCENTER, VC = GXDot::DT_VCENTER, SP = GXDot::DT_SPLINE;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One handle on a layer of 100 by 50. The point matters for spline handles only; the others take
// their direction from the orientation bits.
struct HandleCase
{
    const char* what;
    qint64 orientation;
    QPointF point;
    bool flipX, flipY;
    // 0 asks for a resize cursor and 1 for a rotate cursor; other values give type 0.
    int group;
    // In degrees, where a positive angle turns the cursor clockwise: a right handle goes from 7 to
    // 8 at 45.
    double angle;
    int expected;
};

// The angle is rounded to steps of 45 degrees and wraps: -45 and 315 both take a right handle from
// 7 to 6, and NaN counts as no turn. Opposite directions share a resize type, so top left goes
// from 3 to 4 at 90. A spline handle takes its rotate direction from the quadrant of its point
// around the centre, 50, 25, with y upwards: 80, 60 is upper right, 6, and flipping x makes it 12.
// A point on the centre counts as lower left, 10.
TEST(GXEnvironmentCursors, CursorTypeOfAHandleFollowsDirectionTurnAndFlips)
{
    const std::vector<HandleCase> cases{
        // Each compass direction at rest.
        {"east resize", VC | R, {}, false, false, 0, 0.0, 1},
        {"north-east resize", R | T, {}, false, false, 0, 0.0, 4},
        {"north resize", HC | T, {}, false, false, 0, 0.0, 2},
        {"north-west resize", L | T, {}, false, false, 0, 0.0, 3},
        {"west resize", VC | L, {}, false, false, 0, 0.0, 1},
        {"south-west resize", L | B, {}, false, false, 0, 0.0, 4},
        {"south resize", HC | B, {}, false, false, 0, 0.0, 2},
        {"south-east resize", R | B, {}, false, false, 0, 0.0, 3},
        {"east rotate", VC | R, {}, false, false, 1, 0.0, 7},
        {"north-east rotate", R | T, {}, false, false, 1, 0.0, 6},
        {"north rotate", HC | T, {}, false, false, 1, 0.0, 5},
        {"north-west rotate", L | T, {}, false, false, 1, 0.0, 12},
        {"west rotate", VC | L, {}, false, false, 1, 0.0, 11},
        {"south-west rotate", L | B, {}, false, false, 1, 0.0, 10},
        {"south rotate", HC | B, {}, false, false, 1, 0.0, 9},
        {"south-east rotate", R | B, {}, false, false, 1, 0.0, 8},
        // Turning moves the cursor one direction per 45 degrees, from 22.5.
        {"top-left at 45", L | T, {}, false, false, 0, 45.0, 2},
        {"top-left at 90", L | T, {}, false, false, 0, 90.0, 4},
        {"right at 22.4", VC | R, {}, false, false, 1, 22.4, 7},
        {"right at 22.6", VC | R, {}, false, false, 1, 22.6, 8},
        {"right at 180", VC | R, {}, false, false, 1, 180.0, 11},
        {"right at 360", VC | R, {}, false, false, 1, 360.0, 7},
        {"right at -45", VC | R, {}, false, false, 1, -45.0, 6},
        {"right at 315", VC | R, {}, false, false, 1, 315.0, 6},
        // Beyond a full turn: the same as the equivalent angle.
        {"right at 405", VC | R, {}, false, false, 1, 405.0, 8},
        {"right at 45", VC | R, {}, false, false, 1, 45.0, 8},
        {"right at 1080", VC | R, {}, false, false, 1, 1080.0, 7},
        {"right at NaN", VC | R, {}, false, false, 1, kNaN, 7},
        // Flips do not change a side handle's own direction.
        {"right flipped", VC | R, {}, true, true, 1, 0.0, 7},
        // Spline handles.
        {"spline resize", SP | T, {90, 90}, false, false, 0, 30.0, 13},
        {"spline resize flipped", SP, {1, 1}, true, true, 0, 0.0, 13},
        {"spline upper right", SP | B, {80, 60}, false, false, 1, 0.0, 6},
        {"spline upper right, x flipped", SP | B, {80, 60}, true, false, 1, 0.0, 12},
        {"spline upper right, y flipped", SP | B, {80, 60}, false, true, 1, 0.0, 8},
        {"spline upper right, both flipped", SP | B, {80, 60}, true, true, 1, 0.0, 10},
        {"spline on the centre", SP, {50, 25}, false, false, 1, 0.0, 10},
        {"spline lower left at 90", SP, {10, 10}, false, false, 1, 90.0, 12},
        {"spline, group 2", SP, {80, 60}, false, false, 2, 0.0, 0},
        // Groups other than resize and rotate, and orientations of no direction.
        {"group 2", L | T, {}, false, false, 2, 0.0, 0},
        {"group -1", L | T, {}, false, false, -1, 0.0, 0},
        {"no orientation", 0, {}, false, false, 0, 0.0, 0},
        {"left only", L, {}, false, false, 1, 0.0, 0},
        {"centre only", HC | VC, {}, false, false, 0, 0.0, 0},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GXDot dot(c.orientation, c.point);
        // The layer's own angle stays 0 because the turn under test goes in as the last argument.
        const GXEnvironment::CursorLayerGeometry layer{QSizeF(100, 50), 0.0, c.flipX, c.flipY};
        EXPECT_EQ(GXEnvironment::cursorTypeForDot(dot, layer, c.group, c.angle), c.expected);
    }
}

// What the cursor choice reads of a layer, and nothing else.
struct FakeLayer
{
    QSizeF size() const { return {100, 50}; }
    // Not zero, so a call that leaves out the angle can be told from one that passes 0.
    double angle() const { return 90.0; }
    bool isFlipX() const { return true; }
    bool isFlipY() const { return false; }
};

// FakeLayer shares no base with a real layer, so the function has to accept any type with these
// four methods.
TEST(GXEnvironmentCursors, LayerGivesItsOwnAngleAndFlips)
{
    const FakeLayer layer;
    const GXDot corner(L | T);
    // Top left is 3 at rest; the layer's 90 degrees are two steps, to north-east, 4. An explicit 0
    // on the next line replaces the layer's angle and gives 3 again.
    EXPECT_EQ(GXEnvironment::cursorTypeForDot(corner, &layer, 0), 4);
    EXPECT_EQ(GXEnvironment::cursorTypeForDot(corner, &layer, 0, 0.0), 3);
    // Upper right, mirrored: upper left, turned by 90: one step round.
    const GXDot spline(SP, QPointF(80, 40));
    // The point is right of and above the centre, so the x flip makes it north-west, 12. Two steps
    // of 45 degrees then wrap past 12 to 5 and on to 6.
    EXPECT_EQ(GXEnvironment::cursorTypeForDot(spline, &layer, 1), 6);
    // The pointer needs a type so that the layer type can be deduced. A null layer counts as
    // unturned and unflipped.
    const FakeLayer* none = nullptr;
    EXPECT_EQ(GXEnvironment::cursorTypeForDot(corner, none, 0), 3);
}

// This form has no layer and no angle. A rotate handle without a compass direction, spline ones
// included, falls back to 8 and a resize handle to 3, both the bottom right types, where the form
// with a layer answers 0 for no orientation.
TEST(GXEnvironmentCursors, CursorTypeFromOrientationAlone)
{
    struct Case
    {
        qint64 orientation;
        int group;
        int expected;
    };
    const std::vector<Case> cases{
        {L | T, 1, 12}, {R | T, 1, 6}, {L | B, 1, 10}, {HC | T, 1, 5}, {HC | B, 1, 9}, {VC | L, 1, 11},
        {VC | R, 1, 7}, {R | B, 1, 8}, {0, 1, 8}, {SP | T, 1, 8},
        {VC | R, 0, 1}, {VC | L, 0, 1}, {HC | T, 0, 2}, {HC | B, 0, 2}, {L | B, 0, 4}, {R | T, 0, 4},
        {L | T, 0, 3}, {R | B, 0, 3}, {0, 0, 3},
        {L | T, 2, 0}, {VC | R, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " group " << c.group);
        // The same point goes in for each case, so the differing results come from orientation and
        // group alone.
        EXPECT_EQ(GXEnvironment::cursorTypeForDot(GXDot(c.orientation), QPointF(3, 4), c.group), c.expected);
    }
}

} // namespace
