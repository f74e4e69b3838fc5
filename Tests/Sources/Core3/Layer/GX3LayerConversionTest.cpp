/*
 * Checks how a 2D text layer is cut into letters or character ranges, and how layers pass from 2D
 * to 3D and back. Splitting answers new layers and leaves the source in place, while convert2D3D
 * changes the layer it is given, in the direction its current state calls for. No engine runs here
 * to measure a mesh, so the tests set the object's extent themselves before going back to 2D.
 * Results are judged by their texts, by the united frame of the pieces and by comparing outlines
 * point by point on a grid.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXToolBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The default for comparing frames. Tests whose frames come from recomputed outlines or from
// object bounds, which are stored as float, mostly pass 1e-3 instead.
constexpr double kConversionTolerance = 1e-6;

// Away from the origin and much wider than high, so a lost offset or exchanged width and height
// shows up in the comparisons. It reaches from (40, 30) to (340, 150).
const QRectF kFrame(40, 30, 300, 120);

// A font asked for by name keeps the letter outlines from depending on whatever font the system
// would choose by default.
QFont dejaVu(double size)
{
    return Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), size);
}

AttributedString conversionText(const QString& string)
{
    return AttributedString(string, {{GXEnvironment::fontAttributeName, QVariant::fromValue(dejaVu(40))}});
}

// The text is not measured to find the frame; it is stretched to fill whatever frame is given.
// Tests that check letter sizes therefore have to scale the natural outline by frame size over
// natural size.
std::unique_ptr<GX3Layer> textLayer(const AttributedString& string, const QRectF& frame = kFrame)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(string));
    layer->setBounds(frame);
    return layer;
}

std::unique_ptr<GX3Layer> textLayer(const QString& string)
{
    return textLayer(conversionText(string));
}

// Sets the type and both factors together, so a row states the whole envelope. Which factor counts
// depends on the type, as the split table shows.
void setEnvelope(GX3Layer& layer, qint32 type, double factor1, double factor2)
{
    GX3TransformUnit2D* unit = layer.transformUnit2D();
    unit->setTransformType(type);
    unit->setFactor1(factor1);
    unit->setFactor2(factor2);
}

// A layer without a text source is listed as "<path>", so one comparison of lists checks both what
// the pieces say and whether they are still text. compatibleTextDataSource answers null for such a
// layer.
QStringList texts(const GX3LayerConversion::LayerList& layers)
{
    QStringList result;
    for (const auto& layer : layers) {
        const GX3TextDataSource* source = GX3LayerConversion::compatibleTextDataSource(*layer);
        result << (source ? source->text().string() : QStringLiteral("<path>"));
    }
    return result;
}

// The smallest rectangle around all pieces. Comparing it with the source frame shows that the
// pieces together neither shrank nor drifted; an empty list gives a null rectangle.
QRectF unitedFrames(const GX3LayerConversion::LayerList& layers)
{
    QRectF all;
    for (const auto& layer : layers)
        all = all.isNull() ? layer->bounds() : all.united(layer->bounds());
    return all;
}

void expectConvertedRect(const QRectF& actual, const QRectF& expected, double tolerance = kConversionTolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// What the engine computes from the mesh: the object's extent in the canvas
// plane, here the size the layer had in 2D.
void giveObjectExtent(GX3Layer& layer, const QSizeF& extent)
{
    // The layer must be 3D already, because a layer that stayed 2D can have no 3D style unit. For
    // kFrame the box runs from the origin to (300, 120); the depth of 1 plays no part in the 2D
    // extent.
    layer.styleUnit3D()->setObjectBounds2D(
        Ogre::AxisAlignedBox(0, 0, 0, float(extent.width()), float(extent.height()), 1));
}

// The share of a grid over the frame on which the two outlines agree about
// inside and outside.
double agreement(const BezierPath& a, const BezierPath& b, const QSizeF& size)
{
    int same = 0;
    int total = 0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            // Samples lie at the centres of 41 by 41 cells, so none falls on the frame's edge,
            // where inside and outside would be a matter of rounding. That makes 1681 points, and
            // a required share above 0.99 allows at most 16 of them to differ.
            const QPointF p(size.width() * (i + 0.5) / 41.0, size.height() * (j + 0.5) / 41.0);
            same += a.containsPoint(p) == b.containsPoint(p) ? 1 : 0;
            ++total;
        }
    }
    return double(same) / total;
}

// No two sides are equal, so a mirrored or turned outline does not match the original. Its natural
// size is 60 by 45, and a layer stretches it to its own frame.
GXBezierPathArray triangle()
{
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(60, 0));
    path.lineTo(QPointF(20, 45));
    path.closePath();
    return GXBezierPathArray::bezierPathArrayWithPath(path);
}

} // namespace

// ---- Split tests ------------------------------------------------------------------

TEST(GX3LayerConversionTest, WhichLayersSplitAndWhetherLettersStayText)
{
    // Most rows start from the plain text "AB" and change one property, so a wrong answer points
    // at that property. The second flag tells whether the letters stay editable text; where it is
    // false but the layer splits, they become paths.
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<GX3Layer>()> make;
        bool splits;
        bool keepsText;
    } cases[] = {
        {"plain text", [] { return textLayer(QStringLiteral("AB")); }, true, true},
        {"one character", [] { return textLayer(QStringLiteral("A")); }, false, false},
        {"3D text",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             // Sets the 3D state directly instead of converting, so the row depends on that state
             // alone and not on the conversion.
             layer->set3D(true);
             return layer;
         },
         false, false},
        {"shape",
         [] {
             auto layer = std::make_unique<GX3Layer>();
             layer->init2D();
             layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
             layer->setBounds(kFrame);
             return layer;
         },
         false, false},
        {"angle 0.0001",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             // Even this small an angle counts as turned. The first envelope factor is treated
             // differently: 0.0005 still passes as no bend, while 0.002 does not.
             layer->setAngle(0.0001);
             return layer;
         },
         true, false},
        {"flip x",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             layer->setFlipX(true);
             return layer;
         },
         true, false},
        {"flip y",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             layer->setFlipY(true);
             return layer;
         },
         true, false},
        {"first factor 0.002",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             setEnvelope(*layer, 3, 0.002, 0.0);
             return layer;
         },
         true, false},
        {"first factor 0.0005",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             setEnvelope(*layer, 3, 0.0005, 0.0);
             return layer;
         },
         true, true},
        {"circle with a second factor",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             // With the first factor at 0, the second alone decides here. For types 14 and 16 it
             // bends the text and the letters become paths; for type 6 further down the same 0.5
             // has no effect and they stay text.
             setEnvelope(*layer, 14, 0.0, 0.5);
             return layer;
         },
         true, false},
        {"sine with a second factor",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             setEnvelope(*layer, 16, 0.0, 0.5);
             return layer;
         },
         true, false},
        {"arch ignores the second factor",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             setEnvelope(*layer, 6, 0.0, 0.5);
             return layer;
         },
         true, true},
        {"spline envelope",
         [] {
             auto layer = textLayer(QStringLiteral("AB"));
             // This type counts as bent even with both factors at 0, so testing the factors alone
             // would not be enough.
             setEnvelope(*layer, 19, 0.0, 0.0);
             return layer;
         },
         true, false},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<GX3Layer> layer = c.make();
        EXPECT_EQ(GX3LayerConversion::canBeSplittedIntoLetters(*layer), c.splits) << c.name;
        EXPECT_EQ(GX3LayerConversion::canBeSplittedIntoLettersSavingLetters(*layer), c.keepsText) << c.name;
        // The split must answer a value in just those rows where the first question says yes, so a
        // caller can rely on that question beforehand.
        EXPECT_EQ(GX3LayerConversion::splitIntoLetters(*layer).has_value(), c.splits) << c.name;
    }
}

// ---- Splitting into letters -----------------------------------------------------

TEST(GX3LayerConversionTest, SpaceMakesNoLayerAndConsumesNoOutline)
{
    const auto layer = textLayer(QStringLiteral("A B"));
    const auto letters = GX3LayerConversion::splitIntoLetters(*layer);
    ASSERT_TRUE(letters);
    // Three characters but two outlines: the space draws nothing. Were an outline counted for it,
    // B would look for a third one and find none.
    ASSERT_EQ(letters->size(), 2u);
    EXPECT_EQ(texts(*letters), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ((*letters)[0]->title(), QStringLiteral("Layer 'A'"));
    EXPECT_EQ((*letters)[1]->title(), QStringLiteral("Layer 'B'"));
    // B got the last outline: together the letters cover the frame.
    expectConvertedRect(unitedFrames(*letters), kFrame, 1e-6);
    // The gap left by the space remains, because each letter stands where it stood in the layer.
    EXPECT_LT((*letters)[0]->bounds().right(), (*letters)[1]->bounds().left());
    // The layer itself is left as it was.
    EXPECT_EQ(GX3LayerConversion::compatibleTextDataSource(*layer)->text().string(), QStringLiteral("A B"));
    expectConvertedRect(layer->bounds(), kFrame);
}

TEST(GX3LayerConversionTest, KeptLettersHoldOneCharacterSizedToItsOutline)
{
    AttributedString string = conversionText(QStringLiteral("Ag"));
    // Colours one character from position 1, the g, so the two letters carry different attributes
    // and an exchange or a loss of them is noticed.
    string.addAttribute(GXEnvironment::foregroundColorAttributeName, QVariant::fromValue(QColor(Qt::red)), 1, 1);
    const auto layer = textLayer(string);
    // The bounds of the whole string at its natural size. The layer stretches these to its frame,
    // so the ratio of the two is the scale each letter must keep.
    const QRectF whole = GXToolBox::bezierPathArrayWithAttributedString(string)->bounds();
    const auto letters = GX3LayerConversion::splitIntoLetters(*layer);
    ASSERT_TRUE(letters);
    ASSERT_EQ(letters->size(), 2u);

    for (qsizetype i = 0; i < 2; ++i) {
        const GX3Layer& letter = *(*letters)[size_t(i)];
        const GX3TextDataSource* source = GX3LayerConversion::compatibleTextDataSource(letter);
        ASSERT_NE(source, nullptr);
        // The character with the attributes it had in the layer.
        EXPECT_EQ(source->text().string(), string.string().mid(i, 1));
        EXPECT_EQ(source->text().attributesAt(0), string.attributesAt(i));
        // The frame is the character's own outline at the layer's scale.
        const std::optional<BezierPath> own = GXToolBox::bezierFromAttributedString(source->text());
        ASSERT_TRUE(own);
        // For example, a letter whose outline is a quarter as wide as the whole string gets a
        // frame 75 wide, since the layer is 300 wide. Width and height are scaled separately.
        EXPECT_NEAR(letter.size().width(), own->bounds().width() * kFrame.width() / whole.width(), 1e-3);
        EXPECT_NEAR(letter.size().height(), own->bounds().height() * kFrame.height() / whole.height(), 1e-3);
        EXPECT_EQ(letter.transformUnit2D()->transformType(), 0);
        // Each letter needs an identifier of its own, since groups and other references find
        // layers by identifier.
        EXPECT_NE(letter.identifier(), layer->identifier());
    }
    // A rises highest, g reaches lowest: the letters stand where they stood.
    const QRectF a = (*letters)[0]->bounds();
    const QRectF g = (*letters)[1]->bounds();
    // The A touches the left and top edges of the frame and the g the right and bottom ones, so
    // these four edges fix the position of both letters.
    EXPECT_NEAR(a.left(), kFrame.left(), 1e-6);
    EXPECT_NEAR(a.bottom(), kFrame.bottom(), 1e-6); // y up: bottom() is the top edge
    EXPECT_NEAR(g.top(), kFrame.top(), 1e-6);
    EXPECT_NEAR(g.right(), kFrame.right(), 1e-6);
    EXPECT_NE((*letters)[0]->identifier(), (*letters)[1]->identifier());
}

TEST(GX3LayerConversionTest, BentTurnedOrMirroredLettersBecomePlainPaths)
{
    // Each row exceeds one of the limits for keeping text, by as little as the angle and the
    // factor allow, so the change to paths is seen without a visible change of shape.
    const struct
    {
        const char* name;
        double angle;
        bool flipX;
        double factor1;
    } cases[] = {
        {"angle 0.0001", 0.0001, false, 0.0},
        {"flip x", 0.0, true, 0.0},
        {"first factor 0.002", 0.0, false, 0.002},
    };
    for (const auto& c : cases) {
        auto layer = textLayer(QStringLiteral("AB"));
        layer->setAngle(c.angle);
        layer->setFlipX(c.flipX);
        setEnvelope(*layer, 3, c.factor1, 0.0);
        const auto letters = GX3LayerConversion::splitIntoLetters(*layer);
        ASSERT_TRUE(letters) << c.name;
        ASSERT_EQ(letters->size(), 2u) << c.name;
        for (const auto& letter : *letters) {
            EXPECT_EQ(letter->dataSource()->sourceType(), GX3SourceTypePath) << c.name;
            EXPECT_TRUE(letter->dataSource()->isPlaceholderForBezierPath()) << c.name;
            // The turn, the flip and the bend are already drawn into the letter's path. If they
            // also stayed on the new layer they would be applied twice.
            EXPECT_EQ(letter->angle(), 0.0) << c.name;
            EXPECT_FALSE(letter->flipX()) << c.name;
            EXPECT_EQ(letter->transformUnit2D()->transformType(), 0) << c.name;
            EXPECT_EQ(letter->transformUnit2D()->factor1(), 0.0) << c.name;
        }
        EXPECT_EQ((*letters)[0]->title(), QStringLiteral("Layer 'A'")) << c.name;
        // The looser tolerance covers the tiny distortions: turning a width of 300 by 0.0001
        // degrees raises one end by about 0.0005. The letters therefore still fill the original
        // frame to within 0.001.
        expectConvertedRect(unitedFrames(*letters), kFrame, 1e-3);
        // Mirrored, the A stands on the right.
        EXPECT_EQ((*letters)[0]->bounds().left() > (*letters)[1]->bounds().left(), c.flipX) << c.name;
    }
}

TEST(GX3LayerConversionTest, LettersOutsideTheBasicPlaneStayWhole)
{
    // A surrogate pair is one letter: split by code units, each half would
    // show nothing and the outlines after it would go to the wrong letters.
    const QString string = QStringLiteral("A") + QString::fromUcs4(U"\U0001D400") + QStringLiteral("B");
    const auto layer = textLayer(string);
    const auto letters = GX3LayerConversion::splitIntoLetters(*layer);
    ASSERT_TRUE(letters);
    EXPECT_EQ(texts(*letters), QStringList({QStringLiteral("A"), string.mid(1, 2), QStringLiteral("B")}));
    expectConvertedRect(unitedFrames(*letters), kFrame, 1e-3);
}

// ---- Range split ----------------------------------------------------------------

TEST(GX3LayerConversionTest, RangeSplitReplacesTheLayerPieceByPiece)
{
    // A range is a start and a length, and the pieces are what lies before it, the range itself
    // and what lies after it. {1, 2} in "ABCD" gives "A", "BC" and "D"; a range touching an end
    // leaves that piece out, and {0, 4} gives the whole text as one piece.
    const struct
    {
        const char* text;
        GX3LayerConversion::CharacterRange range;
        // Empty where the split is refused: {3, 2} would end at 5 in a text of four, a start or
        // length is negative, or the text has a single character, which cannot be split even by a
        // valid range.
        std::optional<QStringList> pieces;
    } cases[] = {
        {"ABCD", {1, 2}, QStringList{"A", "BC", "D"}},
        {"ABCD", {0, 2}, QStringList{"AB", "CD"}},
        {"ABCD", {2, 2}, QStringList{"AB", "CD"}},
        {"ABCD", {0, 4}, QStringList{"ABCD"}},
        // A piece of spaces shows nothing and gives no layer.
        {"A CD", {1, 1}, QStringList{"A", "CD"}},
        {"AB CD", {3, 2}, QStringList{"AB ", "CD"}},
        {"ABCD", {3, 2}, std::nullopt},
        {"ABCD", {-1, 1}, std::nullopt},
        {"ABCD", {1, -1}, std::nullopt},
        {"A", {0, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto layer = textLayer(QString::fromLatin1(c.text));
        const auto layers = GX3LayerConversion::splitIntoLettersWithRange(*layer, c.range);
        // Has to stop the test on a mismatch, because the expected pieces are read below without
        // another check.
        ASSERT_EQ(layers.has_value(), c.pieces.has_value()) << c.text << " " << c.range.location;
        if (!layers)
            continue;
        EXPECT_EQ(texts(*layers), *c.pieces) << c.text << " " << c.range.location;
        // This also holds for "A CD", where the space gives no layer: the A and the D still reach
        // the two ends of the frame.
        expectConvertedRect(unitedFrames(*layers), kFrame, 1e-3);
    }

    auto layer3D = textLayer(QStringLiteral("ABCD"));
    layer3D->set3D(true);
    // The range itself is valid for four characters, so it is the 3D state alone that leads to the
    // refusal.
    EXPECT_FALSE(GX3LayerConversion::splitIntoLettersWithRange(*layer3D, {1, 1}));
}

TEST(GX3LayerConversionTest, ExtractedPiecesKeepTextOnOneLineOnly)
{
    // Two lines in a frame 120 high, so each has about half of it. With y pointing up, the first
    // line lies at y 60 to 120 and the second at 0 to 60.
    const auto layer = textLayer(conversionText(QStringLiteral("AB\nCD")), QRectF(0, 0, 100, 120));
    const struct
    {
        GX3LayerConversion::CharacterRange range;
        const char* shows;
        // A region the piece must lie in, not its exact frame, since a piece is fitted to its own
        // outline. It is enough to tell the upper line from the lower one.
        QRectF within;
    } cases[] = {
        // The first line, upper half of the frame.
        {{0, 2}, "AB", QRectF(0, 60, 100, 60)},
        {{0, 3}, "AB\n", QRectF(0, 60, 100, 60)},
        // Across the break: laid out alone, C would move under A.
        {{1, 3}, "<path>", QRectF(0, 0, 100, 120)},
        {{3, 2}, "CD", QRectF(0, 0, 100, 60)},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<GX3Layer> piece = GX3LayerConversion::extractLayerWithLettersRange(*layer, c.range);
        ASSERT_NE(piece, nullptr) << c.shows;
        const GX3TextDataSource* source = GX3LayerConversion::compatibleTextDataSource(*piece);
        EXPECT_EQ(source ? source->text().string() : QStringLiteral("<path>"), QString::fromLatin1(c.shows));
        // The region is widened by a millionth on each side, because a piece can lie exactly on
        // its edge and rounding would then push it out.
        EXPECT_TRUE(c.within.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(piece->bounds())) << c.shows;
    }
    // The text has five code units, with the break at 2. A break alone draws nothing, so there is
    // no layer to make. The next two calls fail on the range: {4, 2} would end at 6, and {1, 0} is
    // empty.
    EXPECT_EQ(GX3LayerConversion::extractLayerWithLettersRange(*layer, {2, 1}), nullptr); // the line break alone
    EXPECT_EQ(GX3LayerConversion::extractLayerWithLettersRange(*layer, {4, 2}), nullptr);
    EXPECT_EQ(GX3LayerConversion::extractLayerWithLettersRange(*layer, {1, 0}), nullptr);
}

// ---- 2D/3D conversion -------------------------------------------------------------

TEST(GX3LayerConversionTest, TextBecomesA3DTextLayerWithTheDefaultMaterial)
{
    auto layer = textLayer(QStringLiteral("Text"));
    // Kept to show that the 3D side receives a text source of its own. The 2D side stays in memory
    // after the conversion, so sharing one source would let a change on one side reach the other.
    GX3DataSource* before = layer->dataSource();
    GX3LayerConversion::convert2D3D(*layer);

    ASSERT_TRUE(layer->is3D());
    const GX3TextDataSource* source = GX3LayerConversion::compatibleTextDataSource(*layer);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source, before);
    EXPECT_EQ(source->text().string(), QStringLiteral("Text"));
    // Once the layer is 3D, its data source is the one held by the 3D provider, not the one of the
    // 2D provider that still exists beside it.
    EXPECT_EQ(layer->dataProvider3D()->dataSource(), source);
    EXPECT_EQ(layer->styleUnit3D()->materialUnit()->materialTemplate(), QStringLiteral("Simple/Simple_02"));
    // Both sides stay in memory.
    EXPECT_NE(layer->dataProvider2D(), nullptr);
    EXPECT_NE(layer->styleUnit2D(), nullptr);

    // A material chosen since then is kept on the next conversion.
    layer->styleUnit3D()->materialUnit()->setMaterialTemplate(QStringLiteral("Metal/Gold"));
    // Going back to 2D takes the frame's size from the object's extent, so the extent has to be
    // set between the two conversions.
    giveObjectExtent(*layer, kFrame.size());
    GX3LayerConversion::convert2D3D(*layer);
    EXPECT_FALSE(layer->is3D());
    GX3LayerConversion::convert2D3D(*layer);
    EXPECT_EQ(layer->styleUnit3D()->materialUnit()->materialTemplate(), QStringLiteral("Metal/Gold"));
}

TEST(GX3LayerConversionTest, OutlinesGoTo3DAndBackAsPlainPathsWithTheWarpBakedIn)
{
    // Three kinds of source that have an outline but no text. Each has to come back as a plain
    // path, whatever kind it was before.
    const struct
    {
        const char* name;
        std::function<std::shared_ptr<GX3DataSource>()> make;
    } cases[] = {
        {"shape", [] { return std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)); }},
        {"pen", [] { return std::make_shared<GX3PenDataSource>(triangle()); }},
        {"plain path", [] { return std::make_shared<GX3DataSource>(triangle()); }},
    };
    for (const auto& c : cases) {
        auto layer = std::make_unique<GX3Layer>();
        layer->init2D();
        layer->setDataSource(c.make());
        layer->setBounds(kFrame);
        setEnvelope(*layer, 6, 0.5, 0.0);
        // The bent outline as it is drawn at the frame's size, taken before the conversion. It is
        // the reference for what comes back, because neither the source nor the envelope survives
        // in its first form.
        const std::optional<BezierPath> warped = layer->dataProvider2D()->bezierPathForSize(kFrame.size());
        ASSERT_TRUE(warped) << c.name;

        GX3LayerConversion::convert2D3D(*layer);
        ASSERT_TRUE(layer->is3D()) << c.name;
        EXPECT_TRUE(layer->dataSource()->isPlaceholderForBezierPath()) << c.name;
        EXPECT_EQ(layer->dataProvider3D()->dataSource(), layer->dataSource()) << c.name;
        giveObjectExtent(*layer, kFrame.size());

        GX3LayerConversion::convert2D3D(*layer);
        ASSERT_FALSE(layer->is3D()) << c.name;
        EXPECT_EQ(layer->dataSource()->sourceType(), GX3SourceTypePath) << c.name;
        EXPECT_TRUE(layer->dataSource()->isPlaceholderForBezierPath()) << c.name;
        // The bend is now part of the path, so the envelope must be gone; a kept one would bend
        // the outline a second time.
        EXPECT_EQ(layer->transformUnit2D()->transformType(), GX3TransformUnit2D::kNoTransform) << c.name;
        expectConvertedRect(layer->bounds(), kFrame, 1e-3);
        const std::optional<BezierPath> after = layer->dataProvider2D()->bezierPathForSize(kFrame.size());
        ASSERT_TRUE(after) << c.name;
        // Equal bounds alone would not show a change inside the outline, such as a lost curve or a
        // mirrored shape, so the grid comparison follows.
        expectConvertedRect(after->bounds(), warped->bounds(), 1e-3);
        EXPECT_GT(agreement(*after, *warped, kFrame.size()), 0.99) << c.name;
    }
}

TEST(GX3LayerConversionTest, WarpedTextKeepsItsTextButLosesTheWarp)
{
    auto layer = textLayer(QStringLiteral("Warp"));
    // The same envelope as for the outlines above, but here the result differs: text stays
    // editable, which a bend drawn into a path would not allow, so the bend is given up.
    setEnvelope(*layer, 6, 0.5, 0.0);
    GX3LayerConversion::convert2D3D(*layer);
    ASSERT_TRUE(layer->is3D());
    giveObjectExtent(*layer, kFrame.size());
    GX3LayerConversion::convert2D3D(*layer);

    ASSERT_FALSE(layer->is3D());
    const GX3TextDataSource* source = GX3LayerConversion::compatibleTextDataSource(*layer);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->text().string(), QStringLiteral("Warp"));
    EXPECT_EQ(layer->transformUnit2D()->transformType(), GX3TransformUnit2D::kNoTransform);
    EXPECT_EQ(layer->transformUnit2D()->factor1(), 0.0);
    // Losing the bend does not change the frame: the straight text fills the same rectangle the
    // bent one had.
    expectConvertedRect(layer->bounds(), kFrame, 1e-3);
}

TEST(GX3LayerConversionTest, ContentWithoutOutlineStays2D)
{
    // Two ways to have nothing to extrude: a source that offers no outline, and no source at all.
    // The conversion must leave the layer as it was in both cases.
    const struct
    {
        const char* name;
        std::shared_ptr<GX3DataSource> source;
    } cases[] = {
        {"picture", std::make_shared<GX3ImageDataSource>()},
        {"no content", nullptr},
    };
    for (const auto& c : cases) {
        auto layer = std::make_unique<GX3Layer>();
        layer->init2D();
        layer->setDataSource(c.source);
        layer->setBounds(kFrame);
        GX3LayerConversion::convert2D3D(*layer);
        EXPECT_FALSE(layer->is3D()) << c.name;
        // The same source object must still be there, not a replacement. In the second row both
        // sides are null.
        EXPECT_EQ(layer->dataSource(), c.source.get()) << c.name;
        // The conversion has to find out that there is no outline before it creates any 3D parts,
        // otherwise a half converted layer would remain.
        EXPECT_EQ(layer->styleUnit3D(), nullptr) << c.name;
        expectConvertedRect(layer->bounds(), kFrame);
    }
}

TEST(GX3LayerConversionTest, AnObjectOfInfiniteExtentGivesThe2DFrameNoSize)
{
    auto layer = textLayer(QStringLiteral("Wide"));
    GX3LayerConversion::convert2D3D(*layer);
    // An infinite box has no usable width or height. It is set after the first conversion, because
    // the 3D style unit holding it comes into being there.
    layer->styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    GX3LayerConversion::convert2D3D(*layer);
    ASSERT_FALSE(layer->is3D());
    // isfinite rejects both infinity and NaN, so neither may reach the frame. The test asks for no
    // particular size.
    EXPECT_TRUE(std::isfinite(layer->size().width()));
    EXPECT_TRUE(std::isfinite(layer->size().height()));
}
