/*
 * Exercises a layer tree and its renderer through geometry read back from layers, rectangles
 * reported to the root's dirty handler, and pixels of a rendered image. The Tree fixture joins the
 * last two: layers added under its root report into one list, and its render function draws them
 * into a fresh white image with y pointing up. Tests that check dirtied rectangles clear the list
 * after their set-up, so that only the change under test is counted. A renderer reused within a
 * test keeps pictures between calls, while its statistics describe the latest call.
 */
#include "Platform/Animation/CALayer.h"
#include "Platform/Animation/CARenderer.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/KeyValue.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A root of 100 × 100 units whose dirtied rectangles are collected.
struct Tree
{
    CALayer root;
    QList<QRectF> dirty;
    Tree()
    {
        // The corner anchor makes the root's bounds extend from its position instead of around it,
        // so model coordinates run from 0 to 100 on both axes.
        root.setAnchorPoint(QPointF(0, 0));
        root.setBounds(QRectF(0, 0, 100, 100));
        // Installed last, so the two setters above are not collected. The handler captures this,
        // so a Tree has to stay at the address where it was built.
        root.setDirtyHandler([this](const QRectF& rect) { dirty.append(rect); });
    }
    // The root takes ownership; the returned pointer is for access only and ends with the layer.
    // All properties are set before the layer joins the tree.
    CALayer* add(const QRectF& frame, const QColor& color, double z = 0.0)
    {
        auto layer = std::make_unique<CALayer>();
        layer->setFrame(frame);
        layer->setBackgroundColor(color);
        layer->setZPosition(z);
        return root.addSublayer(std::move(layer));
    }
    QRectF dirtyUnion() const
    {
        // A null rectangle is neutral in a union, so no reports give a null result. Separate
        // rectangles also take in the gap between them, so a test that cares about the gap has to
        // look at the list itself.
        QRectF all;
        for (const QRectF& rect : dirty)
            all |= rect;
        return all;
    }
    // The tree drawn at one pixel per unit, y up (row 0 is y 100).
    QImage render(CARenderer& renderer, const QRectF& area = QRectF(0, 0, 100, 100))
    {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        // White stands for "nothing drawn here" in the pixel checks below.
        image.fill(Qt::white);
        QPainter painter(&image);
        // Device y is 100 minus model y. The model area (0, 0, 30, 30) therefore becomes rows 70
        // to 100, and mapRect returns it with a positive height.
        const QTransform toDevice(1, 0, 0, -1, 0, 100);
        renderer.render(painter, root, toDevice, toDevice.mapRect(area));
        return image;
    }
};

// The pixel at model point (x, y), y up.
QColor pixelAt(const QImage& image, int x, int y)
{
    // Row 99 - y covers the model strip from y to y + 1, so model y 0 reads the bottom row, 99,
    // and y 99 reads row 0.
    return image.pixelColor(x, 99 - y);
}

// Compares channel by channel, alpha included; the tolerance absorbs the rounding of blending and
// filtering.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// One row of the table: four inputs set on a layer and the frame expected from them.
struct FrameCase
{
    const char* name;
    QRectF bounds;
    QPointF position;
    QPointF anchor;
    QTransform transform;
    QRectF frame;
};

class CALayerFrameTest : public ::testing::TestWithParam<FrameCase>
{};

// The frame is derived: the anchor, a fraction of the bounds, is pinned to the position, and the
// transform acts about that point. The tolerance allows for floating-point arithmetic.
TEST_P(CALayerFrameTest, FrameFollowsPositionAnchorAndTransform)
{
    const FrameCase& c = GetParam();
    CALayer layer;
    layer.setBounds(c.bounds);
    layer.setAnchorPoint(c.anchor);
    layer.setPosition(c.position);
    layer.setTransform(c.transform);
    const QRectF frame = layer.frame();
    EXPECT_NEAR(frame.x(), c.frame.x(), 1e-9) << c.name;
    EXPECT_NEAR(frame.y(), c.frame.y(), 1e-9) << c.name;
    EXPECT_NEAR(frame.width(), c.frame.width(), 1e-9) << c.name;
    EXPECT_NEAR(frame.height(), c.frame.height(), 1e-9) << c.name;
}

// In the quarter turn, 40 by 20 becomes 20 by 40 around (50, 50), hence the corner (40, 30). In
// the mirror, the span from 50 to 90 folds over the anchor to 10 to 50. With a bounds origin of
// (10, 10), the corner anchor picks that very corner, which still lands on the position.
INSTANTIATE_TEST_SUITE_P(
    Table, CALayerFrameTest,
    ::testing::Values(FrameCase{"centre anchor", QRectF(0, 0, 40, 20), QPointF(50, 50), QPointF(0.5, 0.5),
                                QTransform(), QRectF(30, 40, 40, 20)},
                      FrameCase{"corner anchor", QRectF(0, 0, 40, 20), QPointF(50, 50), QPointF(0, 0), QTransform(),
                                QRectF(50, 50, 40, 20)},
                      FrameCase{"bounds origin does not move the frame", QRectF(10, 10, 40, 20), QPointF(50, 50),
                                QPointF(0, 0), QTransform(), QRectF(50, 50, 40, 20)},
                      FrameCase{"quarter turn about the centre", QRectF(0, 0, 40, 20), QPointF(50, 50),
                                QPointF(0.5, 0.5), QTransform().rotate(90), QRectF(40, 30, 20, 40)},
                      FrameCase{"mirror about the anchor", QRectF(0, 0, 40, 20), QPointF(50, 50), QPointF(0, 0),
                                QTransform::fromScale(-1, 1), QRectF(10, 50, 40, 20)}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "centre
        // anchor" becomes "centre_anchor". Names must stay distinct after this replacement. The
        // cast is needed because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A new layer is anchored at its centre, so the position becomes 10 + 15 = 25 and 20 + 20 = 40,
// while the bounds take the size and keep their origin at zero.
TEST(CALayerTest, SetFrameKeepsTheAnchorAndSizesTheBounds)
{
    CALayer layer;
    layer.setFrame(QRectF(10, 20, 30, 40));
    EXPECT_EQ(layer.position(), QPointF(25, 40));
    EXPECT_EQ(layer.bounds(), QRectF(0, 0, 30, 40));
}

TEST(CALayerTest, PropertiesAreObservableByKeyPath)
{
    CALayer layer;
    QList<QVariant> seen;
    KeyValue::Observation observation = KeyValue::observe(&layer, QStringLiteral("opacity"),
                                                          [&](const QVariant& value) { seen.append(value); });
    layer.setOpacity(0.5);
    // Setting the value already held must not notify, which is why one entry is expected after two
    // calls.
    layer.setOpacity(0.5);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_DOUBLE_EQ(seen.first().toDouble(), 0.5);
    // Goes through the key instead of the setter and must reach the same state that isHidden()
    // reads.
    ASSERT_TRUE(KeyValue::setValueForKey(&layer, QStringLiteral("hidden"), true).isOk());
    EXPECT_TRUE(layer.isHidden());
}

TEST(CALayerTest, AMoveDirtiesTheOldAndTheNewExtentOnly)
{
    Tree tree;
    CALayer* layer = tree.add(QRectF(10, 10, 10, 10), Qt::red);
    tree.add(QRectF(60, 60, 10, 10), Qt::blue);
    tree.dirty.clear();
    // The centre anchor puts the layer at 30 to 40 horizontally. The union alone would also accept
    // one large rectangle over the gap from 20 to 30, so the two reports are checked singly, the
    // old place first.
    layer->setPosition(QPointF(35, 15));
    EXPECT_EQ(tree.dirtyUnion(), QRectF(10, 10, 30, 10));
    ASSERT_EQ(tree.dirty.size(), 2);
    EXPECT_EQ(tree.dirty[0], QRectF(10, 10, 10, 10));
    EXPECT_EQ(tree.dirty[1], QRectF(30, 10, 10, 10));
}

TEST(CALayerTest, AHiddenLayersChangesDirtyNothing)
{
    Tree tree;
    CALayer* layer = tree.add(QRectF(10, 10, 10, 10), Qt::red);
    layer->setHidden(true);
    // Hiding is itself a visible change, so the list is cleared only after it.
    tree.dirty.clear();
    layer->setOpacity(0.3);
    layer->setPosition(QPointF(80, 80));
    EXPECT_TRUE(tree.dirty.isEmpty());
    // Showing the layer again reports the place it has now, including the move made while it was
    // hidden.
    layer->setHidden(false);
    EXPECT_EQ(tree.dirtyUnion(), layer->frame());
}

TEST(CALayerTest, ADirtyRectOfANestedLayerIsInRootCoordinates)
{
    Tree tree;
    CALayer* outer = tree.add(QRectF(20, 20, 40, 40), QColor());
    // No position is set, so the inner layer's corner lies on the outer layer's bounds origin,
    // which the outer frame puts at (20, 20) in the root.
    auto inner = std::make_unique<CALayer>();
    inner->setAnchorPoint(QPointF(0, 0));
    inner->setBounds(QRectF(0, 0, 5, 5));
    CALayer* innerLayer = outer->addSublayer(std::move(inner));
    tree.dirty.clear();
    innerLayer->setNeedsDisplay();
    ASSERT_EQ(tree.dirty.size(), 1);
    EXPECT_EQ(tree.dirty.first(), QRectF(20, 20, 5, 5));
}

TEST(CALayerTest, RenderDrawsOnlyTheLayersThatMeetTheArea)
{
    Tree tree;
    CALayer* left = tree.add(QRectF(0, 0, 20, 20), Qt::red);
    CALayer* right = tree.add(QRectF(70, 70, 20, 20), Qt::blue);
    CARenderer renderer;
    // The area reaches from 0 to 30: it meets the red layer, which ends at 20, and misses the blue
    // one, which starts at 70.
    tree.render(renderer, QRectF(0, 0, 30, 30));
    const auto& drawn = renderer.statistics().drawn;
    EXPECT_TRUE(drawn.contains(left));
    EXPECT_FALSE(drawn.contains(right));
}

// The layers overlap from 30 to 50, so (40, 40) shows whichever is drawn last. Red was added
// first, so its z position, not the list order, puts it on top.
TEST(CALayerTest, ZOrderDecidesAndFollowsAReorder)
{
    Tree tree;
    CALayer* red = tree.add(QRectF(10, 10, 40, 40), Qt::red, 2);
    tree.add(QRectF(30, 30, 40, 40), Qt::blue, 1);
    CARenderer renderer;
    EXPECT_EQ(pixelAt(tree.render(renderer), 40, 40), QColor(Qt::red));
    red->setZPosition(0.5);
    EXPECT_EQ(pixelAt(tree.render(renderer), 40, 40), QColor(Qt::blue));
}

TEST(CALayerTest, OpacityHiddenAndMaskShowOnThePixels)
{
    Tree tree;
    CALayer* layer = tree.add(QRectF(0, 0, 50, 50), QColor(0, 0, 255));
    CARenderer renderer;
    layer->setOpacity(0.5);
    // Half of blue over white leaves 255 in the blue channel and about 127.5 in the others, hence
    // the comparison with a tolerance.
    EXPECT_TRUE(near(pixelAt(tree.render(renderer), 10, 10), QColor(127, 127, 255)));
    layer->setOpacity(1.0);
    auto mask = std::make_unique<CALayer>();
    mask->setAnchorPoint(QPointF(0, 0));
    mask->setBounds(QRectF(0, 0, 25, 50));
    // The mask works by its coverage, not its colour: black is opaque, and the blue below it stays
    // blue. It spans x 0 to 25, so the point at 10 remains and the one at 40 disappears.
    mask->setBackgroundColor(Qt::black);
    layer->setMask(std::move(mask));
    QImage masked = tree.render(renderer);
    EXPECT_EQ(pixelAt(masked, 10, 10), QColor(0, 0, 255));
    EXPECT_EQ(pixelAt(masked, 40, 10), QColor(Qt::white));
    layer->setHidden(true);
    EXPECT_EQ(pixelAt(tree.render(renderer), 10, 10), QColor(Qt::white));
}

TEST(CALayerTest, ContentsAreUprightAndRotatedByTheTransform)
{
    // Four quadrants: red at the top left, green top right, blue bottom
    // left, black bottom right (as the layer shows them, y up).
    QImage quadrants(2, 2, QImage::Format_ARGB32_Premultiplied);
    quadrants.setPixelColor(0, 0, Qt::red);
    quadrants.setPixelColor(1, 0, Qt::green);
    quadrants.setPixelColor(0, 1, Qt::blue);
    quadrants.setPixelColor(1, 1, Qt::black);
    Tree tree;
    auto owned = std::make_unique<CALayer>();
    // The layer spans 30 to 70 on both axes and each image pixel fills 20 units. The points probed
    // at 35 and 65 are well away from the seam at 50.
    owned->setBounds(QRectF(0, 0, 40, 40));
    owned->setPosition(QPointF(50, 50));
    owned->setContents(quadrants);
    CALayer* layer = tree.root.addSublayer(std::move(owned));
    CARenderer renderer;
    QImage upright = tree.render(renderer);
    EXPECT_EQ(pixelAt(upright, 35, 65), QColor(Qt::red));
    EXPECT_EQ(pixelAt(upright, 65, 65), QColor(Qt::green));
    EXPECT_EQ(pixelAt(upright, 35, 35), QColor(Qt::blue));
    // A quarter turn counter-clockwise (y up): the top right goes top left.
    layer->setTransform(QTransform().rotate(90));
    QImage turned = tree.render(renderer);
    EXPECT_EQ(pixelAt(turned, 35, 65), QColor(Qt::green));
    // The same turn takes the top left quadrant to the bottom left.
    EXPECT_EQ(pixelAt(turned, 35, 35), QColor(Qt::red));
    // A horizontal flip swaps left and right.
    layer->setTransform(QTransform::fromScale(-1, 1));
    // Setting a transform replaces the previous one. Were the flip added to the quarter turn,
    // black would appear here instead of green.
    EXPECT_EQ(pixelAt(tree.render(renderer), 35, 65), QColor(Qt::green));
}

// One row of the table: the part of the contents to show, in fractions of the picture with y up,
// and the colours it should give.
struct ContentsRectCase
{
    QRectF unit;
    // Colours at model points (35, 65), (45, 65), (55, 65), (65, 65), (45, 35).
    std::array<QColor, 5> expected;
};

class CALayerContentsRectTest : public ::testing::TestWithParam<ContentsRectCase>
{
};

// The chosen part is stretched over the bounds, so a point x shows the fraction unit.x + (x - 30)
// / 40 * unit.width. What falls outside 0 to 1 draws nothing and leaves the white ground.
TEST_P(CALayerContentsRectTest, ThePartOfTheContentsShownFillsTheBounds)
{
    // The quadrants, as above: red, green over blue, black.
    QImage quadrants(2, 2, QImage::Format_ARGB32_Premultiplied);
    quadrants.setPixelColor(0, 0, Qt::red);
    quadrants.setPixelColor(1, 0, Qt::green);
    quadrants.setPixelColor(0, 1, Qt::blue);
    quadrants.setPixelColor(1, 1, Qt::black);
    Tree tree;
    auto owned = std::make_unique<CALayer>();
    owned->setBounds(QRectF(0, 0, 40, 40));
    owned->setPosition(QPointF(50, 50));
    owned->setContents(quadrants);
    owned->setContentsRect(GetParam().unit);
    tree.root.addSublayer(std::move(owned));
    CARenderer renderer;
    const QImage image = tree.render(renderer);
    const std::array<QPoint, 5> points = {QPoint(35, 65), QPoint(45, 65), QPoint(55, 65), QPoint(65, 65),
                                          QPoint(45, 35)};
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(pixelAt(image, points[i].x(), points[i].y()), GetParam().expected[i]) << i;
}

const QColor kRed(Qt::red), kGreen(Qt::green), kBlue(Qt::blue), kBlack(Qt::black), kWhite(Qt::white);
// For the window from -0.5 with width 2, the points 35, 45, 55 and 65 read the fractions -0.25,
// 0.25, 0.75 and 1.25: white, red, green, white.
INSTANTIATE_TEST_SUITE_P(
    Table, CALayerContentsRectTest,
    ::testing::Values(
        // All of it.
        ContentsRectCase{QRectF(0, 0, 1, 1), {kRed, kRed, kGreen, kGreen, kBlue}},
        // The upper left quadrant (y up) over the whole layer.
        ContentsRectCase{QRectF(0, 0.5, 0.5, 0.5), {kRed, kRed, kRed, kRed, kRed}},
        // Twice as wide a window: the picture at half width in the middle.
        ContentsRectCase{QRectF(-0.5, 0, 2, 1), {kWhite, kRed, kGreen, kWhite, kBlue}},
        // The right half, reaching past the picture: the picture's right
        // half over the layer's left half.
        ContentsRectCase{QRectF(0.5, 0, 1, 1), {kGreen, kGreen, kWhite, kWhite, kBlack}}));

// The count of filtered pictures made shows whether a render filtered anew or used the picture
// kept from an earlier one, which pixels alone could not tell.
TEST(CALayerTest, FiltersChangeThePixelsAndAreMadeOncePerContentsAndParameters)
{
    QImage black(4, 4, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    Tree tree;
    auto owned = std::make_unique<CALayer>();
    owned->setBounds(QRectF(0, 0, 40, 40));
    owned->setPosition(QPointF(50, 50));
    owned->setContents(black);
    CALayer* layer = tree.root.addSublayer(std::move(owned));
    std::shared_ptr<CIFilter> controls = CIFilter::filterWithName(QStringLiteral("CIColorControls"));
    ASSERT_NE(controls, nullptr);
    controls->setDefaults();
    // This name is what setValueForFilter looks filters up by; it is separate from the name the
    // filter was created with.
    controls->setName(QStringLiteral("colorControls"));
    layer->setFilters({controls});
    CARenderer renderer;
    // Neutral settings leave the picture as it is.
    EXPECT_EQ(pixelAt(tree.render(renderer), 50, 50), QColor(Qt::black));
    EXPECT_EQ(renderer.statistics().filteredContentsMade, 1);
    // Nothing has changed since the last render, so the kept picture serves and the count for this
    // render is 0.
    EXPECT_EQ(pixelAt(tree.render(renderer), 50, 50), QColor(Qt::black));
    EXPECT_EQ(renderer.statistics().filteredContentsMade, 0);
    // Full brightness lifts black to white; the change repaints the layer.
    tree.dirty.clear();
    EXPECT_TRUE(layer->setValueForFilter(QStringLiteral("colorControls"), QStringLiteral("inputBrightness"), 1.0f));
    // An unknown filter name is reported by the return value.
    EXPECT_FALSE(layer->setValueForFilter(QStringLiteral("other"), QStringLiteral("inputBrightness"), 1.0f));
    EXPECT_EQ(tree.dirtyUnion(), QRectF(30, 30, 40, 40));
    EXPECT_TRUE(near(pixelAt(tree.render(renderer), 50, 50), QColor(Qt::white)));
    EXPECT_EQ(renderer.statistics().filteredContentsMade, 1);
    // New contents, same parameters: filtered again, once.
    QImage other = black.copy();
    // The copy has equal pixels but is a different image, and it still counts as new contents.
    layer->setContents(other);
    tree.render(renderer);
    EXPECT_EQ(renderer.statistics().filteredContentsMade, 1);
    // Without filters the picture is black again although the brightness was at full: filtering
    // leaves the layer's own contents unchanged.
    layer->setFilters({});
    EXPECT_EQ(pixelAt(tree.render(renderer), 50, 50), QColor(Qt::black));
    // A layer that goes takes its kept pictures along.
    EXPECT_EQ(renderer.keptLayerCount(), 1);
    // The returned owner is discarded, so the layer is destroyed here and the pointer must not be
    // used afterwards.
    layer->removeFromSuperlayer();
    EXPECT_EQ(renderer.keptLayerCount(), 0);
}

// Counts how often the layer asks for its drawing and fills the bounds with a colour the pixel
// checks can recognise.
struct DelegateCounter : QObject, CALayerDelegate
{
    int draws = 0;
    void drawLayer(CALayer& layer, QPainter& painter) override
    {
        ++draws;
        painter.fillRect(layer.bounds(), Qt::red);
    }
};

TEST(CALayerTest, DelegateDrawsOnlyWhenMarkedAndComposited)
{
    Tree tree;
    DelegateCounter delegate;
    CALayer* layer = tree.add(QRectF(0, 0, 20, 20), QColor());
    layer->setDelegate(&delegate);
    CARenderer renderer;
    layer->setNeedsDisplay();
    // The area misses the layer, so the delegate is not called, but the mark has to survive for
    // the next render that reaches the layer.
    tree.render(renderer, QRectF(60, 60, 10, 10));
    EXPECT_EQ(delegate.draws, 0);
    tree.render(renderer);
    EXPECT_EQ(delegate.draws, 1);
    // This further render shows the red from the drawing already made; the count checked at the
    // end is still 1.
    EXPECT_EQ(pixelAt(tree.render(renderer), 5, 5), QColor(Qt::red));
    // Moving, turning and fading redraw nothing.
    layer->setPosition(QPointF(30, 30));
    layer->setTransform(QTransform().rotate(30));
    layer->setOpacity(0.4);
    tree.render(renderer);
    EXPECT_EQ(delegate.draws, 1);
    EXPECT_EQ(layer->displayCount(), 1u);
}

// One row of the table: a shadow offset with y up, a point only the shadow covers, and the point
// opposite, which neither layer nor shadow covers.
struct ShadowCase
{
    const char* name;
    QPointF offset;
    QPoint shadowed;
    QPoint clear;
};

class CALayerShadowTest : public ::testing::TestWithParam<ShadowCase>
{};

// The layer covers 40 to 60. Moved up by 10, its shadow covers y 50 to 70, so (50, 65) is black
// and (50, 35) stays white. Radius 0 gives hard edges, which permits exact colours.
TEST_P(CALayerShadowTest, HardShadowSitsAtItsOffset)
{
    const ShadowCase& c = GetParam();
    Tree tree;
    QImage white(20, 20, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    auto owned = std::make_unique<CALayer>();
    owned->setAnchorPoint(QPointF(0, 0));
    owned->setBounds(QRectF(0, 0, 20, 20));
    owned->setPosition(QPointF(40, 40));
    owned->setContents(white);
    owned->setShadowOpacity(1.0);
    owned->setShadowRadius(0.0);
    owned->setShadowColor(Qt::black);
    owned->setShadowOffset(c.offset);
    tree.root.addSublayer(std::move(owned));
    CARenderer renderer;
    const QImage image = tree.render(renderer);
    EXPECT_EQ(pixelAt(image, c.shadowed.x(), c.shadowed.y()), QColor(Qt::black)) << c.name;
    EXPECT_EQ(pixelAt(image, c.clear.x(), c.clear.y()), QColor(Qt::white)) << c.name;
    // Layer and shadow overlap here; white shows that the shadow lies beneath the layer.
    EXPECT_EQ(pixelAt(image, 50, 50), QColor(Qt::white)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, CALayerShadowTest,
                         ::testing::Values(ShadowCase{"up", QPointF(0, 10), QPoint(50, 65), QPoint(50, 35)},
                                           ShadowCase{"right", QPointF(10, 0), QPoint(65, 50), QPoint(35, 50)}));

// A tree taller than a band, rendered whole (in bands) and in pieces of half
// a band each (so each piece in one go): the same pixels, and every layer
// counted once however many bands it meets.
TEST(CALayerTest, ATallAreaIsCompositedInBandsWithTheSamePixels)
{
    // The 7 extra rows keep the area from ending exactly with the third band.
    constexpr int side = 3 * CARenderer::kBandRows + 7;
    CALayer root;
    root.setAnchorPoint(QPointF(0, 0));
    root.setBounds(QRectF(0, 0, side, side));
    // Colour and opacity vary along the rows, so a band placed one row off would show in the
    // comparison. The largest values, 236 for red and 219 for alpha, stay within a channel's
    // range.
    QImage gradient(60, 150, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixelColor(x, y, QColor(x * 4, y, 200, 100 + y % 120));
    auto shadowed = std::make_unique<CALayer>();
    shadowed->setAnchorPoint(QPointF(0, 0));
    shadowed->setBounds(QRectF(0, 0, 60, 150));
    shadowed->setPosition(QPointF(20, 15));
    shadowed->setContents(gradient);
    shadowed->setShadowOpacity(1.0);
    // A blur mixes neighbouring rows, so near a band edge the shadow depends on rows belonging to
    // the next band.
    shadowed->setShadowRadius(6.0);
    shadowed->setShadowOffset(QPointF(5, -7));
    root.addSublayer(std::move(shadowed));
    auto group = std::make_unique<CALayer>();
    group->setFrame(QRectF(50, 40, 120, 130));
    group->setBackgroundColor(QColor(0, 160, 0));
    // Opacity, a sublayer and a mask on one layer bring their combination into the comparison as
    // well.
    group->setOpacity(0.6);
    auto inner = std::make_unique<CALayer>();
    inner->setFrame(QRectF(10, 10, 60, 100));
    inner->setBackgroundColor(QColor(200, 0, 0));
    group->addSublayer(std::move(inner));
    auto mask = std::make_unique<CALayer>();
    mask->setAnchorPoint(QPointF(0, 0));
    mask->setBounds(QRectF(0, 0, 90, 90));
    mask->setBackgroundColor(Qt::black);
    group->setMask(std::move(mask));
    root.addSublayer(std::move(group));

    // Three quarters of a unit to the pixel and a fractional offset: band
    // edges fall between the layers' pixels.
    const QTransform toDevice(0.75, 0, 0, -0.75, 1.5, side * 0.75 + 0.25);
    const QRectF whole(0, 0, side, side);
    CARenderer banded;
    QImage once(side, side, QImage::Format_ARGB32_Premultiplied);
    once.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is compared.
        QPainter painter(&once);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        banded.render(painter, root, toDevice, whole);
    }
    // The root, the shadowed layer, the group, its sublayer and its mask.
    const QList<const CALayer*>& drawn = banded.statistics().drawn;
    EXPECT_EQ(drawn.size(), 5);
    // The set drops duplicates, so a layer listed once per band would make it smaller than the
    // list.
    EXPECT_EQ(QSet<const CALayer*>(drawn.cbegin(), drawn.cend()).size(), drawn.size());
    EXPECT_EQ(banded.statistics().drawnLayers, drawn.size());

    // A renderer of its own keeps this pass from using pictures kept by the banded one.
    CARenderer pieces;
    QImage pieced(side, side, QImage::Format_ARGB32_Premultiplied);
    pieced.fill(Qt::white);
    {
        QPainter painter(&pieced);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int top = 0; top < side; top += CARenderer::kBandRows / 2) {
            // The last piece is cut to the rows that remain.
            const QRectF piece(0, top, side, std::min(CARenderer::kBandRows / 2, side - top));
            painter.save();
            // The clip confines each piece to its own rows. Translucent pixels painted again by a
            // neighbouring piece would come out denser than in the single pass.
            painter.setClipRect(piece);
            pieces.render(painter, root, toDevice, piece);
            painter.restore();
        }
    }
    // The image comparison is exact, with no tolerance for differences at the band edges.
    EXPECT_EQ(once, pieced);
}

TEST(CALayerTest, RemovingHandsTheLayerBackAndDirtiesItsPlace)
{
    Tree tree;
    CALayer* layer = tree.add(QRectF(10, 10, 10, 10), Qt::red);
    tree.dirty.clear();
    // The result must be held: it owns the layer now, and dropping it would destroy the layer
    // before the checks below.
    std::unique_ptr<CALayer> removed = layer->removeFromSuperlayer();
    EXPECT_EQ(removed.get(), layer);
    EXPECT_TRUE(tree.root.sublayers().isEmpty());
    EXPECT_EQ(tree.dirtyUnion(), QRectF(10, 10, 10, 10));
    // A layer without a parent has nothing to hand back, so a second removal yields null.
    EXPECT_EQ(removed->removeFromSuperlayer(), nullptr);
}

} // namespace

TEST(CALayerTest, DrawingOrderFollowsZPositionsAdditionsAndRemovals)
{
    CALayer root;
    // The z position is set after the layer has joined the root, so the drawing order has to
    // follow changes to layers already in the list.
    const auto add = [&root](double z) {
        CALayer* layer = root.addSublayer(std::make_unique<CALayer>());
        layer->setZPosition(z);
        return layer;
    };
    CALayer* a = add(2.0);
    CALayer* b = add(1.0);
    CALayer* c = add(2.0);
    // Equal z positions keep their list order.
    EXPECT_EQ(root.sublayersInDrawingOrder(), (QList<CALayer*>{b, a, c}));
    // Asked again without a change: the same order.
    EXPECT_EQ(root.sublayersInDrawingOrder(), (QList<CALayer*>{b, a, c}));

    a->setZPosition(0.5);
    EXPECT_EQ(root.sublayersInDrawingOrder(), (QList<CALayer*>{a, b, c}));
    // The new layer keeps its default z position, which sorts before the 0.5 of a.
    CALayer* d = root.insertSublayer(std::make_unique<CALayer>(), 0);
    EXPECT_EQ(root.sublayersInDrawingOrder(), (QList<CALayer*>{d, a, b, c}));
    // An order taken earlier stays as it was.
    const QList<CALayer*> before = root.sublayersInDrawingOrder();
    // This destroys b at once. The earlier list still holds its address, which is only compared
    // below, not dereferenced.
    b->removeFromSuperlayer();
    EXPECT_EQ(root.sublayersInDrawingOrder(), (QList<CALayer*>{d, a, c}));
    EXPECT_EQ(before, (QList<CALayer*>{d, a, b, c}));
    // A layer's z position no longer counts once it has left.
    c->removeFromSuperlayer();
    EXPECT_EQ(root.sublayersInDrawingOrder(), (QList<CALayer*>{d, a}));
}
