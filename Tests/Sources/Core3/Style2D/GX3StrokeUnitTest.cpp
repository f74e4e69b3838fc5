/*
 * Checks the stroke unit, a list of strokes addressed by index, from editing through archiving to
 * drawing. Widths go in and out multiplied by the scale factor while the list holds the divided
 * value, so the order of setting list and factor matters in the tests. Raster tests hand a small
 * white square to ciImageForRect, render the returned rings with CIContext and read single pixels;
 * vector tests draw through a flipped painter instead. Invalid input is expected to leave the unit
 * as it was, whether it comes as an index, a key path or an archive.
 */
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXStrokeFilter.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The widths become the stored ones, in list order. With a scale factor of 2 set on the unit, {1,
// 2} therefore reads back as 2 and 4.
QVariantList strokesOfWidths(std::initializer_list<double> widths)
{
    QVariantList list;
    for (const double width : widths)
        list.append(GX3StrokeUnit::strokeWithColor(Qt::black, width));
    return list;
}

// A content image: an opaque square (10, 10)-(30, 30) in a clear 40 x 40
// field.
CIImage squareContent()
{
    // The square is centred in the field, so it covers the same pixels whether rows are counted
    // from the top or from the bottom.
    QImage content(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with uninitialised pixels, so the field has to be cleared
    // before the square is painted.
    content.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the picture is finished before it is
    // wrapped in a CIImage.
    QPainter(&content).fillRect(10, 10, 20, 20, Qt::white);
    return CIImage::imageWithQImage(content);
}

} // namespace

TEST(GX3StrokeUnitTest, NewUnitIsOffWithOneBlackStroke)
{
    GX3StrokeUnit unit;
    EXPECT_EQ(unit.name(), QStringLiteral("strokeUnit"));
    EXPECT_FALSE(unit.isStroke());
    ASSERT_EQ(unit.countStroke(), 1);
    EXPECT_EQ(unit.strokeColorForIndex(0), QColor(Qt::black));
    EXPECT_EQ(unit.widthStrokeForIndex(0), 1.0);
    EXPECT_EQ(unit.strokeStyleForIndex(0), 0);
    // A unit that was given no reference width reports -1.
    EXPECT_EQ(unit.widthEtalon(), -1.0);
}

TEST(GX3StrokeUnitTest, WidthsFollowTheFactor)
{
    GX3StrokeUnit unit;
    unit.setScaleFactor(2.0);
    // With the factor at 2, the 4 is stored as 4 / 2 = 2, and the getter multiplies it back to 4.
    // The list variant below divides likewise: 6 becomes 3.
    unit.setWidthStroke(4.0, 0);
    EXPECT_EQ(unit.strokeAtIndex(0).value(QStringLiteral("width")).toDouble(), 2.0);
    EXPECT_EQ(unit.widthStrokeForIndex(0), 4.0);
    EXPECT_EQ(unit.strokeListWithWidth(6.0, 0).first().toMap().value(QStringLiteral("width")).toDouble(), 3.0);
    EXPECT_EQ(unit.widthStrokeForIndex(0), 4.0); // the list variant leaves the unit alone
}

TEST(GX3StrokeUnitTest, DefaultStrokesAndListVariants)
{
    GX3StrokeUnit unit;
    unit.setStrokeList(strokesOfWidths({1, 2}));
    // The answer depends on the list and not on the index alone: 5 gives black while there are two
    // strokes, and a red of 0.73 once there are three.
    EXPECT_EQ(unit.defaultStrokeDescForModIndex(5).value(QStringLiteral("color")).value<QColor>(), QColor(Qt::black));
    unit.addStroke(GX3StrokeUnit::strokeWithColor(Qt::red, 1));
    const QVariantMap third = unit.defaultStrokeDescForModIndex(5);
    // QColor keeps its channels as 16-bit integers, so 0.73 comes back slightly rounded and needs
    // a tolerance.
    EXPECT_NEAR(third.value(QStringLiteral("color")).value<QColor>().redF(), 0.73, 1e-3);
    EXPECT_EQ(third.value(QStringLiteral("strokeStyle")).toInt(), 0);
    EXPECT_EQ(unit.defaultStrokeDescForModIndex(2).value(QStringLiteral("color")).value<QColor>(), QColor(Qt::red));

    // With three strokes, 3 is the first index past the end, and the list comes back unchanged.
    EXPECT_EQ(unit.strokeListMinusStrokeDescOfNum(3), unit.strokeList());
    EXPECT_EQ(unit.strokeListMinusStrokeDescOfNum(0).size(), 2);
    EXPECT_EQ(unit.strokeListAddStrokeDesc(third).size(), 4);
    // The variants above returned lists of two and four strokes, yet the unit still has its three:
    // they work on a copy.
    EXPECT_EQ(unit.countStroke(), 3);
}

TEST(GX3StrokeUnitTest, IndicesOutsideTheListAreIgnored)
{
    GX3StrokeUnit unit;
    // Marked valid before the connection is made, so this call cannot add to the count, and so
    // that a later invalidation would show as a change.
    unit.setCacheValid(true);
    int notices = 0;
    QObject::connect(&unit, &GX3Unit::cacheValidChanged, &unit, [&] { ++notices; });
    // A new unit has one stroke, which makes 1 the first index past the end; -1 and 7 stand for
    // the cases below and far above the range.
    for (const qsizetype index : {qsizetype(-1), qsizetype(1), qsizetype(7)}) {
        unit.setWidthStroke(3.0, index);
        unit.setStrokeColor(Qt::red, index);
        unit.setStrokeStyle(2, index);
        unit.setStrokeForIndex(GX3StrokeUnit::strokeWithColor(Qt::red, 5), index);
        unit.removeStrokeAtIndex(index);
        // Reading outside the list gives neutral values, a width of 0 and an invalid colour, which
        // a caller can tell from a real black.
        EXPECT_EQ(unit.widthStrokeForIndex(index), 0.0);
        EXPECT_FALSE(unit.strokeColorForIndex(index).isValid());
    }
    // Inserting accepts one index more than the other calls: the count itself, which appends. With
    // one stroke, 3 would leave a gap and is ignored, while 1 below is taken and sends a single
    // notice.
    unit.insertStrokeAtIndex(GX3StrokeUnit::strokeWithColor(Qt::red, 5), 3);
    EXPECT_EQ(unit.countStroke(), 1);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(unit.isCacheValid());
    unit.insertStrokeAtIndex(GX3StrokeUnit::strokeWithColor(Qt::red, 5), 1);
    EXPECT_EQ(unit.countStroke(), 2);
    EXPECT_EQ(notices, 1);
}

TEST(GX3StrokeUnitTest, KeyPathsByIndex)
{
    GX3StrokeUnit unit;
    unit.setStrokeList(strokesOfWidths({1, 2}));
    // The factor is set after the list and does not rescale what is stored: the second stroke
    // keeps 2 and now reads as 2 * 2 = 4.
    unit.setScaleFactor(2.0);
    EXPECT_EQ(KeyValue::valueForKeyPath(&unit, QStringLiteral("strokeWidth.1")).value(), QVariant(4.0));
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&unit, QStringLiteral("strokeWidth.1"), 6.0));
    EXPECT_EQ(unit.widthStrokeForIndex(1), 6.0);
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&unit, QStringLiteral("strokeColor.0"), QColor(Qt::green)));
    EXPECT_EQ(unit.strokeColorForIndex(0), QColor(Qt::green));
    // Outside the list: nothing, and the write is dropped.
    EXPECT_FALSE(KeyValue::valueForKeyPath(&unit, QStringLiteral("strokeWidth.5")).value().isValid());
    // A dropped write still reports success, so the result does not tell a caller whether a stroke
    // was changed; the unchanged count does.
    EXPECT_TRUE(KeyValue::setValueForKeyPath(&unit, QStringLiteral("strokeWidth.5"), 1.0));
    EXPECT_EQ(unit.countStroke(), 2);

    // Declared before the observation, and so destroyed after it, because the handler writes into
    // this vector by reference.
    std::vector<QVariant> seen;
    KeyValue::Observation observation = KeyValue::observe(
        &unit, QStringLiteral("strokeWidth.0"), [&seen](const QVariant& value) { seen.push_back(value); });
    unit.setWidthStroke(8.0, 0);
    // Just the last value is compared, so it does not matter whether the handler also ran on
    // registration or more than once.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), QVariant(8.0));
}

TEST(GX3StrokeUnitTest, RingsAreFilteredOutermostFirstWithTheWidthsLeft)
{
    GX3StrokeUnit unit;
    unit.setStrokeList(strokesOfWidths({2, 3, 4}));
    // Each ring is as wide as its own stroke and the ones before it together: 2 + 3 + 4 = 9, then
    // 2 + 3 = 5, then 2. The argument scales the sums, so 2.0 doubles them.
    EXPECT_EQ(unit.ringWidths(1.0), (std::vector<double>{9, 5, 2}));
    EXPECT_EQ(unit.ringWidths(2.0), (std::vector<double>{18, 10, 4}));
    unit.setStrokeList({});
    EXPECT_TRUE(unit.ringWidths(1.0).empty());
    EXPECT_TRUE(unit.ciImageForRect(QRectF(0, 0, 40, 40), 1.0, squareContent(), false, false).isEmpty());
}

// The extent holds the rings as drawn: at least half the rounded-up width
// and a point, and every pixel the rings colour.
TEST(GX3StrokeUnitTest, ExtentHoldsTheRingsAsDrawn)
{
    const QRectF square(10, 10, 20, 20);
    for (const double width : {0.5, 3.0, 12.0}) {
        SCOPED_TRACE(width);
        GX3StrokeUnit unit;
        unit.setStrokeList(strokesOfWidths({width}));
        const QRectF extent = unit.extentBound(square);
        // The least margin for the widths tried: 0.5 gives ceil(2.5) / 2 = 1.5, 3 gives 2.5 and 12
        // gives 7.
        const double half = std::ceil(width + 2.0) / 2.0;
        EXPECT_TRUE(extent.contains(square.adjusted(-half, -half, half, half)));
        // Leaves 40 pixels on every side of the square, so that rings reaching past the extent
        // would be seen and not cut off. It is centred on the square, which makes the row
        // direction irrelevant.
        const QRectF area(-30, -30, 100, 100);
        const QImage rings =
            CIContext().createImage(unit.ciImageForRect(QRectF(0, 0, 40, 40), 1.0, squareContent(), false, false), area);
        ASSERT_FALSE(rings.isNull());
        // Grows to the bounding box of the coloured pixels. If there were none it would stay null,
        // and QRectF::contains is false for a null rectangle, so an empty picture fails the check
        // too.
        QRect coloured;
        for (int y = 0; y < rings.height(); ++y) {
            for (int x = 0; x < rings.width(); ++x) {
                if (qAlpha(rings.pixel(x, y)) > 0)
                    coloured |= QRect(x, y, 1, 1);
            }
        }
        // Pixel (0, 0) of the rendering lies at (-30, -30), so the box is moved there before it is
        // compared with the extent.
        EXPECT_TRUE(extent.contains(QRectF(coloured).translated(area.topLeft())));
    }
}

TEST(GX3StrokeUnitTest, LineDashes)
{
    GX3StrokeUnit unit;
    unit.setScaleFactor(2.0);
    // The lengths grow with the width passed in: the first dash is five times the width in both
    // patterns, 20 for 4 and 40 for 8.
    EXPECT_EQ(unit.createLineDashWithStyle(1, 4.0), (std::vector<qreal>{20, 10, 20, 10}));
    EXPECT_EQ(unit.createLineDashWithStyle(3, 8.0), (std::vector<qreal>{40, 20, 10, 20}));
    core3test::LogCapture log;
    // Styles run from 0 to 3. The first one beyond gives an empty pattern and a log message.
    EXPECT_TRUE(unit.createLineDashWithStyle(4, 4.0).empty());
    ASSERT_FALSE(log.messages().isEmpty());
    EXPECT_EQ(log.messages().last(), QStringLiteral("index 4 out of bounds line dash array bounds [0, 3]"));
}

TEST(GX3StrokeUnitTest, ArchiveGatesOfTheReferenceWidth)
{
    struct Case
    {
        QVariantMap archive;
        double build;
        double etalon;
        double factor;
    };
    // The two keys are honoured at build 680 and ignored at build 700. The table tests one build
    // on either side and does not fix where the change lies.
    const QVariantMap withEtalon{{QStringLiteral("stroke width etalon"), 50.0},
                                 {QStringLiteral("stroke width scale"), 3.0}};
    const Case cases[] = {
        {{}, 680, -1.0, 1.0},
        {withEtalon, 680, 50.0, 3.0},
        {{}, 700, 7.0, 1.0},
        {withEtalon, 700, 7.0, 1.0},
    };
    for (const Case& c : cases) {
        GX3StrokeUnit unit;
        // A value that neither archive holds, so that the result tells the cases apart: 50 was
        // read, -1 was reset for a missing key, and 7 was left alone.
        unit.setWidthEtalon(7.0);
        ASSERT_TRUE(unit.deserialize(c.archive, c.build));
        EXPECT_EQ(unit.widthEtalon(), c.etalon) << c.build;
        EXPECT_EQ(unit.scaleFactor(), c.factor) << c.build;
        EXPECT_EQ(unit.countStroke(), 0) << c.build; // a missing list reads as empty
    }
}

TEST(GX3StrokeUnitTest, ArchiveRoundTripsAndRefusesWrongKinds)
{
    GX3StrokeUnit unit;
    unit.setIsStroke(true);
    unit.setStrokeList(strokesOfWidths({2, 5}));
    unit.setStrokeColor(Qt::red, 1);
    unit.setStrokeStyle(2, 1);
    const QVariantMap archive = unit.serialize();
    EXPECT_EQ(archive.value(QStringLiteral("stroke")), QVariant(true));
    const QVariantList list = archive.value(QStringLiteral("Stroke List")).toList();
    ASSERT_EQ(list.size(), 2);
    // The archive holds the colour in an encoded form, so it has to be decoded before it can be
    // compared.
    EXPECT_EQ(ColorAdditions::colorWithArchive(list[1].toMap().value(QStringLiteral("color"))), QColor(Qt::red));

    GX3StrokeUnit read;
    ASSERT_TRUE(read.deserialize(archive, 1094));
    EXPECT_EQ(read.strokeList(), unit.strokeList());
    EXPECT_TRUE(read.isStroke());

    // One wrong kind at each level: the list itself, an entry of the list, a width inside an
    // entry, and the switch.
    const QVariantMap wrong[] = {
        {{QStringLiteral("Stroke List"), QStringLiteral("strokes")}},
        {{QStringLiteral("Stroke List"), QVariantList{QStringLiteral("x")}}},
        {{QStringLiteral("Stroke List"), QVariantList{QVariantMap{{QStringLiteral("width"), QStringLiteral("w")}}}}},
        {{QStringLiteral("stroke"), QStringLiteral("yes")}},
    };
    for (const QVariantMap& archive : wrong) {
        GX3StrokeUnit refused;
        EXPECT_FALSE(refused.deserialize(archive, 1094));
        // The first stroke of a new unit is still there. An accepted archive without a list would
        // have emptied it, so in the last case the count of 1 also shows that nothing was applied
        // before the refusal.
        EXPECT_EQ(refused.countStroke(), 1);
    }
}

TEST(GX3StrokeUnitTest, CopyKeepsTheReferenceWidth)
{
    GX3StrokeUnit unit;
    // Build 600 is old enough for the key to be read, which puts 40 into the unit before it is
    // copied.
    ASSERT_TRUE(unit.deserialize({{QStringLiteral("stroke width etalon"), 40.0}}, 600));
    const std::unique_ptr<GX3StrokeUnit> copy = unit.copyAs<GX3StrokeUnit>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->widthEtalon(), 40.0);
}

TEST(GX3StrokeUnitTest, InnerRingLiesOverTheOuterOneAndDepthMapsAreBlack)
{
    GX3StrokeUnit unit;
    QVariantList list;
    list.append(GX3StrokeUnit::strokeWithColor(Qt::red, 4));
    list.append(GX3StrokeUnit::strokeWithColor(Qt::blue, 8));
    unit.setStrokeList(list);
    const CIImage content = squareContent();
    // Centred on the square at (20, 20), so row and column 27 run through its middle. The right
    // edge at 30 becomes column 30 + 7 = 37.
    const QRectF area(-7, -7, 54, 54);

    const CIImage rings = unit.ciImageForRect(QRectF(0, 0, 40, 40), 1.0, content, false, false);
    ASSERT_FALSE(rings.isEmpty());
    EXPECT_TRUE(rings.extent().contains(area));
    const QImage image = CIContext().createImage(rings, area);
    // Counted from the area's left: the content's right edge lies at 37;
    // the inner ring reaches about 6 pixels beyond it, the outer one 10.
    const QColor inner = QColor::fromRgba(image.pixel(37 + 1, 27));
    const QColor outer = QColor::fromRgba(image.pixel(37 + 8, 27));
    EXPECT_EQ(inner, QColor(Qt::red));
    EXPECT_EQ(outer, QColor(Qt::blue));
    EXPECT_EQ(qAlpha(image.pixel(37 + 12, 27)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    // A depth map: the fill's white over the strokes' black.
    const CIImage depth = unit.ciImageForRect(QRectF(0, 0, 40, 40), 1.0, content, true, false);
    const CIImage white = GX3GradientUnit().ciImageForRect(QRectF(0, 0, 40, 40), 1.0, content, true, false);
    // The white fill has to lie on top: the other way round, the black rings could cover the edge
    // of the fill.
    const QImage map = CIContext().createImage(white.imageByCompositingOverImage(depth), area);
    for (const int x : {37 + 1, 37 + 8}) {
        const QColor ring = QColor::fromRgba(map.pixel(x, 27));
        // A clear pixel also has channels that sum to 0, so the alpha is checked first to show
        // that a black ring is there.
        EXPECT_GT(ring.alpha(), 0) << x;
        EXPECT_EQ(ring.red() + ring.green() + ring.blue(), 0) << x;
    }
    EXPECT_EQ(map.pixel(27, 27), qRgba(255, 255, 255, 255));
}

// Text glyphs touch the edges of their content picture: the rings round
// that edge as they do where the picture leaves clear room around them.
TEST(GX3StrokeUnitTest, ContentTouchingItsPictureEdgeKeepsWholeRings)
{
    // White up to its border and moved by (10, 10), this covers the same place as the square of
    // squareContent(), just without clear pixels around it.
    QImage tight(20, 20, QImage::Format_ARGB32_Premultiplied);
    tight.fill(Qt::white);
    const CIImage tightContent = CIImage::imageWithQImage(tight).imageByApplyingTransform(
        QTransform::fromTranslate(10, 10));
    for (const double width : {1.0, 3.0, 6.0}) {
        GX3StrokeUnit unit;
        unit.setStrokeList(strokesOfWidths({width}));
        const QRectF area(-20, -20, 80, 80);
        const QImage roomy =
            CIContext().createImage(unit.ciImageForRect(QRectF(0, 0, 40, 40), 1.0, squareContent(), false, false), area);
        const QImage edged =
            CIContext().createImage(unit.ciImageForRect(QRectF(10, 10, 20, 20), 1.0, tightContent, false, false), area);
        ASSERT_FALSE(roomy.isNull());
        ASSERT_FALSE(edged.isNull());
        // QImage compares pixel by pixel, so the two renderings have to agree exactly over the
        // whole area, not just near the edge.
        EXPECT_EQ(edged, roomy) << width;
    }
}

TEST(GX3StrokeUnitTest, VectorStrokesFollowTheOutline)
{
    const std::unique_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(0, 0, 40, 20));
    // The unit belongs to the layer's style, so the layer has to stay alive as long as this
    // pointer is used.
    GX3StrokeUnit* unit = layer->styleUnit2D()->strokeUnit();
    unit->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::blue, 6)});
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        FlippedCoordinates::setUpPainter(painter, image.height());
        unit->draw(painter, QRectF(10, 10, 40, 20), 1.0f, QRectF());
    }
    // On the outline's left edge (x 10), half the width on each side; not in
    // the middle.
    EXPECT_EQ(image.pixel(9, 20), qRgba(0, 0, 255, 255));
    // A width of 6 puts 3 on each side of x 10, so the stroke covers columns 7 to 12; 9 and 12
    // test both sides of the outline.
    EXPECT_EQ(image.pixel(12, 20), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(30, 20)), 0);

    // Dashes leave gaps along the top edge (model y 30, row 10).
    unit->setWidthStroke(2.0, 0);
    unit->setStrokeStyle(1, 0);
    // Without clearing, the solid stroke drawn before would show through the gaps between the
    // dashes.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        FlippedCoordinates::setUpPainter(painter, image.height());
        unit->draw(painter, QRectF(10, 10, 40, 20), 1.0f, QRectF());
    }
    // Counts the clear pixels among the 40 columns of the edge: none would mean a solid line, and
    // 40 would mean no line at all.
    int clear = 0;
    for (int x = 10; x < 50; ++x)
        clear += qAlpha(image.pixel(x, 10)) == 0 ? 1 : 0;
    EXPECT_GT(clear, 0);
    EXPECT_LT(clear, 40);
}

TEST(GX3StrokeUnitTest, OutsizedArchivesAreRefusedAndStylesHeldToInts)
{
    // Widths beyond single precision, the precision of the archive, are no
    // widths: the archive is refused, and the unit keeps drawing what it drew.
    GX3StrokeUnit unit;
    const QVariantMap plain{{QStringLiteral("width"), 2.0}, {QStringLiteral("strokeStyle"), 0}};
    ASSERT_TRUE(unit.deserialize({{QStringLiteral("Stroke List"), QVariantList{plain}}}, 1094));
    const QRectF drawn = unit.extentBound(QRectF(0, 0, 40, 40));
    // 1e308 fits a double but not a float, whose largest value is about 3.4e38. Two such widths
    // added up would overflow even a double to infinity.
    const QVariantMap beyond{{QStringLiteral("width"), 1e308}, {QStringLiteral("strokeStyle"), 1.0}};
    EXPECT_FALSE(unit.deserialize({{QStringLiteral("Stroke List"), QVariantList{beyond, beyond}}}, 1094));
    EXPECT_EQ(unit.extentBound(QRectF(0, 0, 40, 40)), drawn);
    EXPECT_FALSE(unit.ciImageForRect(QRectF(0, 0, 40, 40), 1.0, squareContent(), false, false).isEmpty());
    // A style number beyond an int is held to one.
    const QVariantMap styled{{QStringLiteral("width"), 2.0}, {QStringLiteral("strokeStyle"), 1e30}};
    ASSERT_TRUE(unit.deserialize({{QStringLiteral("Stroke List"), QVariantList{styled, styled}}}, 1094));
    // Converting 1e30 straight to int is undefined in C++, so the number has to be limited before
    // the conversion.
    EXPECT_EQ(unit.strokeStyleForIndex(0), std::numeric_limits<int>::max());
}
