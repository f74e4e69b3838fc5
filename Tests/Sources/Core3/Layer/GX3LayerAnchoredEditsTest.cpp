/*
 * Checks the GX3Layer edits that change a parameter and then refit the layer's frame so that a
 * chosen point of the content stays put. No engine runs for the 3D layers: a signal handler, or
 * SimulatedObject in the lock and undo tests, writes a new object box into the style unit while
 * the setter is still running, and the setter answers the difference between the boxes by moving
 * the origin. The handlers must therefore be connected before the edit. 2D layers take their new
 * size from the text outline or from the growth of the envelope instead. The last tests repeat the
 * edits through key paths, on locked layers and with undo.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// In document units. Object boxes pass through float, while the shifts to be told apart are whole
// units.
constexpr double kTolerance = 1e-3;

void expectPoint(const QPointF& actual, const QPointF& expected, double tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The box starts at z = 0. The default depth of 1 serves the cases where only width and height
// matter.
Ogre::AxisAlignedBox box(float x0, float y0, float x1, float y1, float depth = 1.0f)
{
    return Ogre::AxisAlignedBox(x0, y0, 0.0f, x1, y1, depth);
}

// Text in a font every test machine has, so that outlines exist; the
// alignment goes into the paragraph style only when one is given.
AttributedString text(const QString& string, std::optional<Qt::Alignment> alignment)
{
    const QFont font = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), 40.0);
    AttributedString result(string, {{GXEnvironment::fontAttributeName, QVariant::fromValue(font)}});
    // nullopt leaves the attribute out, whereas an empty Qt::Alignment() writes one without any
    // flag; the 2D text test covers both.
    if (alignment)
        result.addAttribute(GXEnvironment::paragraphStyleAttributeName, QVariant::fromValue(*alignment), 0,
                            result.length());
    return result;
}

// A null source, missing outlines and an empty union all end as a size of 0 by 0. Tests that
// divide by a result assert first that it is positive.
QSizeF outlineSize(GX3DataSource* source)
{
    const auto outlines = source ? source->bezierPathArray() : nullptr;
    const std::optional<BezierPath> path = outlines ? outlines->unionPath() : std::nullopt;
    return path ? path->bounds().size() : QSizeF(0.0, 0.0);
}

std::unique_ptr<GX3Layer> textLayer2D(const AttributedString& string, const QRectF& frame)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(string));
    // The frame comes last, so it is the given one whatever setting the text did to the bounds.
    layer->setBounds(frame);
    return layer;
}

// A 3D layer whose object has the given box (what the engine would compute
// from the mesh), at the origin and angle given, its camera 3 units away.
std::unique_ptr<GX3Layer> layer3D(std::shared_ptr<GX3DataSource> source, const Ogre::AxisAlignedBox& objectBox,
                                  const QPointF& origin, double angle = 0.0, bool flipX = false)
{
    auto layer = std::make_unique<GX3Layer>();
    // Has to come before the style calls below, which dereference styleUnit3D without a check.
    layer->init3D();
    layer->setDataSource(std::move(source));
    // Stands for the mesh as it was before the edit; the setters measure the change of the object
    // against this box.
    layer->styleUnit3D()->setObjectBounds2D(objectBox);
    layer->styleUnit3D()->setCameraDistance(3.0f);
    layer->setOriginPoint(origin);
    layer->setAngle(angle);
    layer->setFlipX(flipX);
    return layer;
}

// Content that is not text, for the cases where a paragraph alignment can play no part.
std::shared_ptr<GX3DataSource> plainSource()
{
    GXBezierPathArray outline;
    outline.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 50)));
    return std::make_shared<GX3DataSource>(outline);
}

// Stands in for the engine: the object's box follows the parameters an
// anchored edit changes, the way a mesh rebuilt from them would.
class SimulatedObject : public QObject
{
public:
    // Holds the layer by reference, so the layer must outlive it, and dereferences the 3D provider
    // and style unchecked, so init3D must have run on the layer. The connections end with this
    // object. The text source is looked up once, so a source assigned later would not be followed.
    explicit SimulatedObject(GX3Layer& layer) : m_layer(layer)
    {
        GX3DataProvider3D* provider = layer.dataProvider3D();
        GX3StyleUnit3D* style = layer.styleUnit3D();
        connect(provider, &GX3DataProvider3D::depthChanged, this, &SimulatedObject::rebuild);
        connect(provider, &GX3DataProvider3D::thicknessChanged, this, &SimulatedObject::rebuild);
        connect(provider->transformUnit(), &GX3TransformUnit3D::factor1Changed, this, &SimulatedObject::rebuild);
        connect(provider->transformUnit(), &GX3TransformUnit3D::factor2Changed, this, &SimulatedObject::rebuild);
        connect(style, &GX3StyleUnit3D::cameraDistanceChanged, this, &SimulatedObject::rebuild);
        connect(style->cameraUnit(), &GX3CameraUnit3D::positionChanged, this, &SimulatedObject::rebuild);
        if (auto* textSource = qobject_cast<GX3TextDataSource*>(layer.dataSource()))
            connect(textSource, &GX3TextDataSource::textChanged, this, &SimulatedObject::rebuild);
        // Brings the box in line with the current parameters before the first edit. Otherwise that
        // edit would be measured against the box given to layer3D, which does not follow from the
        // parameters.
        rebuild();
    }

    // Computes the box from the current parameters alone and never from the previous box, so
    // putting a parameter back puts the box back too. The undo test relies on this.
    void rebuild()
    {
        GX3DataProvider3D* provider = m_layer.dataProvider3D();
        GX3StyleUnit3D* style = m_layer.styleUnit3D();
        const float d = float(provider->depth());
        const float t = float(provider->thickness());
        const float f1 = float(provider->transformUnit()->factor1());
        const float f2 = float(provider->transformUnit()->factor2());
        const Ogre::Vector3 p = style->cameraUnit()->position();
        const float distance = style->cameraDistance();
        // The object looks smaller from further away: the factor is 4/3 at distance 3 and 2/3 at
        // distance 6. A distance of zero or less gives 1 instead of a division by it.
        const float k = distance > 0 ? 4.0f / distance : 1.0f;
        // Stays 0 for content other than text.
        float letters = 0;
        if (auto* textSource = qobject_cast<GX3TextDataSource*>(m_layer.dataSource()))
            letters = float(textSource->text().length());
        // Letters widen the box by 5 on both sides, as centred text would. Factor 1 moves only the
        // left side and factor 2 only the lower one, while depth moves the right side and the far
        // z, so these edits shift the centre as well as the size. At distance 4, two letters with
        // all other parameters zero span x from -10 to 110.
        style->setObjectBounds2D(Ogre::AxisAlignedBox((-4 * f1 - p.x - 5 * letters) * k, -2 * f2 * k, 0,
                                                      (100 + 5 * d + 3 * t + 5 * letters) * k,
                                                      (50 + 2 * t + p.y) * k, d));
    }

private:
    GX3Layer& m_layer;
};

// ---- Text ------------------------------------------------------------------------------

enum class Anchor { LowerLeft, RightEdgeAndMiddle, Centre };

struct TextAnchorCase
{
    const char* name;
    std::optional<Qt::Alignment> alignment;
    // The point of the old frame that the edit must leave in place. Everything but left and right
    // alignment falls back to the centre.
    Anchor anchor;
};

TEST(GX3LayerAnchoredEditsTest, TwoDTextFrameScalesWithTheOutlineAboutItsAlignment)
{
    const TextAnchorCase cases[] = {
        {"left", Qt::Alignment(Qt::AlignLeft), Anchor::LowerLeft},
        {"right", Qt::Alignment(Qt::AlignRight), Anchor::RightEdgeAndMiddle},
        {"centred", Qt::Alignment(Qt::AlignHCenter), Anchor::Centre},
        {"justified", Qt::Alignment(Qt::AlignJustify), Anchor::Centre},
        {"natural", Qt::Alignment(), Anchor::Centre},
        {"no paragraph style", std::nullopt, Anchor::Centre},
    };
    const QRectF frame(100, 200, 80, 40);
    for (const TextAnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = textLayer2D(text(QStringLiteral("Ta"), c.alignment), frame);
        // Measured before the edit, because the expected frame follows the ratio of the new
        // outline to the old one.
        const QSizeF o = outlineSize(layer->dataSource());
        ASSERT_GT(o.width(), 0);

        layer->setTextUpdateBound(text(QStringLiteral("TaTa"), c.alignment));

        const QSizeF n = outlineSize(layer->dataSource());
        // The frame need not have the proportions of its outline, and the edit keeps whatever
        // stretch there is. If the outline doubled in width, the frame would go from 80 to 160.
        const double w = frame.width() * n.width() / o.width();
        const double h = frame.height() * n.height() / o.height();
        EXPECT_GT(w, frame.width()); // two letters more
        QPointF origin;
        switch (c.anchor) {
        case Anchor::LowerLeft:
            origin = QPointF(100, 200);
            break;
        case Anchor::RightEdgeAndMiddle:
            // The old right edge is 100 + 80 = 180 and the old middle 200 + 40 / 2 = 220. The
            // centred case below uses 100 + 80 / 2 = 140 in the same way.
            origin = QPointF(180 - w, 220 - h / 2);
            break;
        case Anchor::Centre:
            origin = QPointF(140 - w / 2, 220 - h / 2);
            break;
        }
        expectRect(layer->bounds(), QRectF(origin, QSizeF(w, h)));
        EXPECT_EQ(layer->textUpdateBound().string(), QStringLiteral("TaTa"));
    }
}

TEST(GX3LayerAnchoredEditsTest, TwoDTextBecomingEmptyKeepsSizeAndCentre)
{
    auto layer = textLayer2D(text(QStringLiteral("Ta"), Qt::Alignment(Qt::AlignLeft)), QRectF(10, 20, 80, 40));
    // Empty text has no outline and so no ratio to scale by; the frame keeps its 80 by 40.
    layer->setTextUpdateBound(AttributedString());
    expectRect(layer->bounds(), QRectF(10, 20, 80, 40));
    EXPECT_TRUE(layer->textUpdateBound().isEmpty());
}

TEST(GX3LayerAnchoredEditsTest, TwoDTextFromEmptyTakesTheOutlineProportionsAtItsHeight)
{
    auto layer = textLayer2D(AttributedString(), QRectF(10, 10, 50, 40));
    layer->setTextUpdateBound(text(QStringLiteral("Ta"), Qt::Alignment(Qt::AlignHCenter)));
    const QSizeF n = outlineSize(layer->dataSource());
    ASSERT_GT(n.height(), 0);
    // There is no old outline to compare with, so the height of 40 stands and the width follows
    // the new outline. The centre stays at x = 10 + 50 / 2 = 35. An outline of 60 by 30 would give
    // a width of 80 and x = -5.
    const double w = 40 / n.height() * n.width();
    expectRect(layer->bounds(), QRectF(35 - w / 2, 10, w, 40));
}

TEST(GX3LayerAnchoredEditsTest, TwoDTextOnALayerWithoutTextDoesNothing)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(plainSource());
    layer->setBounds(QRectF(1, 2, 30, 40));
    // The source is a plain outline that holds no string, so neither the frame nor the empty
    // reading may change.
    layer->setTextUpdateBound(text(QStringLiteral("Ta"), std::nullopt));
    expectRect(layer->bounds(), QRectF(1, 2, 30, 40));
    EXPECT_TRUE(layer->textUpdateBound().isEmpty());
}

struct ThreeDTextCase
{
    const char* name;
    std::optional<Qt::Alignment> alignment;
    double angle;
    // The box the object takes when the text changes; the box before it is the same in every case.
    Ogre::AxisAlignedBox newBox;
    QPointF expectedOrigin;
};

TEST(GX3LayerAnchoredEditsTest, ThreeDTextFollowsItsObjectOnlyWhenCentred)
{
    // Old box (0,0)-(100,50) at origin (10, 20): the object's x = 0 stands at
    // document x = 10. Centred text keeps its object there and its baseline.
    const ThreeDTextCase cases[] = {
        {"centred, grown to both sides", Qt::Alignment(Qt::AlignHCenter), 0, box(-30, 0, 130, 50), {-20, 20}},
        {"centred, turned by 90 degrees", Qt::Alignment(Qt::AlignHCenter), 90, box(-30, 10, 130, 60), {-10, 20}},
        {"left", Qt::Alignment(Qt::AlignLeft), 0, box(-30, 0, 130, 50), {10, 20}},
        {"right", Qt::Alignment(Qt::AlignRight), 0, box(-30, 0, 130, 50), {10, 20}},
        {"no paragraph style", std::nullopt, 0, box(-30, 0, 130, 50), {10, 20}},
    };
    for (const ThreeDTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<GX3TextDataSource>(text(QStringLiteral("Ta"), c.alignment));
        auto layer = layer3D(source, box(0, 0, 100, 50), {10, 20}, c.angle);
        // textChanged fires inside setTextUpdateBound, so the box changes while the setter is
        // running, as it would with a rebuilt mesh. The lambda refers to c and layer, which both
        // last through this turn of the loop.
        QObject::connect(source.get(), &GX3TextDataSource::textChanged, layer.get(),
                         [&] { layer->styleUnit3D()->setObjectBounds2D(c.newBox); });

        layer->setTextUpdateBound(text(QStringLiteral("TaTa"), c.alignment));

        // Upright, the new box starts 30 to the left of the object's x = 0, so the origin goes to
        // 10 - 30 = -20. At 90 degrees the box centre moves by (0, 10), which turns into (10, 0):
        // the frame's centre goes from (60, 45) to (70, 45), and half of 160 by 50 back from there
        // is (-10, 20).
        expectPoint(layer->originPoint(), c.expectedOrigin);
        EXPECT_FLOAT_EQ(layer->cameraDistance(), 3.0f);
        EXPECT_EQ(source->text().string(), QStringLiteral("TaTa"));
    }
}

// ---- Keeping a 3D object in place -------------------------------------------------------

struct ObjectKeepingCase
{
    const char* name;
    double angle;
    bool flipX;
    // Where the origin ends up after starting from (10, 20).
    QPointF expectedOrigin;
};

// Old box (0,0,0)-(100,50,1) at origin (10, 20), new box (-10,0,0)-(130,60,2):
// v = (10, 5, 0.5), h = (70, 30).
const ObjectKeepingCase kObjectKeepingCases[] = {
    {"upright", 0, false, {0, 20}},
    {"turned by 90 degrees", 90, false, {-5, 5}},
    {"mirrored", 0, true, {-20, 20}},
};

// The three edits that keep the object in place, each with the signal that
// tells the engine to rebuild the object.
struct ObjectEdit
{
    const char* name;
    // The context object limits the life of the connection. The rebuild function runs
    // synchronously, in the middle of apply.
    std::function<void(GX3Layer&, QObject* context, std::function<void()> rebuild)> connect;
    std::function<void(GX3Layer&)> apply;
    // Reads the edited value back, so a setter that moved the frame but lost the value would be
    // noticed.
    std::function<void(GX3Layer&)> check;
};

// Each edit changes a different property, so the same rebuild hangs on a different signal each
// time: two from the 3D transform unit and one from the camera unit.
std::vector<ObjectEdit> objectEdits()
{
    return {
        {"3D factor 1",
         [](GX3Layer& l, QObject* ctx, std::function<void()> f) {
             QObject::connect(l.transformUnit3D(), &GX3TransformUnit3D::factor1Changed, ctx, f);
         },
         [](GX3Layer& l) { l.setTransformFactor1UpdateBound(0.25f); },
         [](GX3Layer& l) { EXPECT_FLOAT_EQ(l.transformFactor1UpdateBound(), 0.25f); }},
        {"3D factor 2",
         [](GX3Layer& l, QObject* ctx, std::function<void()> f) {
             QObject::connect(l.transformUnit3D(), &GX3TransformUnit3D::factor2Changed, ctx, f);
         },
         [](GX3Layer& l) { l.setTransformFactor2UpdateBound(-0.5f); },
         [](GX3Layer& l) { EXPECT_FLOAT_EQ(l.transformFactor2UpdateBound(), -0.5f); }},
        {"view rotation",
         [](GX3Layer& l, QObject* ctx, std::function<void()> f) {
             QObject::connect(l.styleUnit3D()->cameraUnit(), &GX3CameraUnit3D::positionChanged, ctx, f);
         },
         [](GX3Layer& l) {
             // Position and orientation travel in one QVariant. The position has to differ from
             // the camera's current one, because the rebuild waits for positionChanged and not for
             // the orientation.
             l.setRotate3DState(ValueAdditions::valuewithPosition(
                 Ogre::Vector3(1, 2, 3), Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Y)));
         },
         [](GX3Layer& l) {
             EXPECT_EQ(l.styleUnit3D()->cameraUnit()->position(), Ogre::Vector3(1, 2, 3));
             EXPECT_EQ(l.styleUnit3D()->cameraUnit()->orientation(),
                       Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Y));
         }},
    };
}

TEST(GX3LayerAnchoredEditsTest, ThreeDEditsKeepTheObjectInPlace)
{
    for (const ObjectEdit& edit : objectEdits()) {
        for (const ObjectKeepingCase& c : kObjectKeepingCases) {
            SCOPED_TRACE(std::string(edit.name) + ", " + c.name);
            auto layer = layer3D(plainSource(), box(0, 0, 100, 50), {10, 20}, c.angle, c.flipX);
            // Declared after the layer and so destroyed before it, which ends the connection while
            // the layer still exists.
            QObject context;
            GX3Layer* l = layer.get();
            edit.connect(*layer, &context,
                         [l] { l->styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(-10, 0, 0, 130, 60, 2)); });
            edit.apply(*layer);
            // The frame's centre starts at (10, 20) + (50, 25) = (60, 45), moves by v, and the new
            // origin is that centre less h. Upright: (70, 50) - (70, 30) = (0, 20). At 90 degrees
            // (10, 5) turns into (5, -10): (65, 35) - (70, 30) = (-5, 5). Mirrored, x changes its
            // sign: (50, 50) - (70, 30) = (-20, 20).
            expectPoint(layer->originPoint(), c.expectedOrigin);
            edit.check(*layer);
        }
    }
}

TEST(GX3LayerAnchoredEditsTest, ThreeDFactorsAnswerZeroWithoutAThreeDProvider)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setOriginPoint({5, 6});
    // Without a 3D provider there is no factor to read or write, so the getters answer 0 and the
    // setters must not touch the origin either.
    EXPECT_EQ(layer->transformFactor1UpdateBound(), 0.0f);
    EXPECT_EQ(layer->transformFactor2UpdateBound(), 0.0f);
    layer->setTransformFactor1UpdateBound(0.5f);
    layer->setTransformFactor2UpdateBound(0.5f);
    EXPECT_EQ(layer->originPoint(), QPointF(5, 6));
}

TEST(GX3LayerAnchoredEditsTest, ThreeDFactorOnATwoDLayerKeepsItsOrigin)
{
    // A 2D layer that was 3D once still has a 3D provider; its object is not
    // shown, so there is nothing to keep in place and the frame stays.
    auto layer = std::make_unique<GX3Layer>();
    // Calling init2D after init3D leaves the 3D provider and style in place, unlike on a layer
    // that was 2D from the start.
    layer->init3D();
    layer->init2D();
    layer->setBounds(QRectF(5, 6, 70, 80));
    layer->setTransformFactor1UpdateBound(0.5f);
    EXPECT_FLOAT_EQ(layer->transformFactor1UpdateBound(), 0.5f);
    expectRect(layer->bounds(), QRectF(5, 6, 70, 80));
}

TEST(GX3LayerAnchoredEditsTest, RotationIsIgnoredWithoutAShownObjectOrAValue)
{
    const QVariant turned = ValueAdditions::valuewithPosition(Ogre::Vector3(1, 2, 3), Ogre::Quaternion::IDENTITY);

    // A 2D layer keeps origin and camera, even when it has a 3D style.
    auto layer2D = std::make_unique<GX3Layer>();
    layer2D->init3D();
    layer2D->init2D();
    layer2D->setOriginPoint({5, 6});
    layer2D->setRotate3DState(turned);
    EXPECT_EQ(layer2D->originPoint(), QPointF(5, 6));
    // A fresh camera unit supplies the default position to compare with.
    EXPECT_EQ(layer2D->styleUnit3D()->cameraUnit()->position(), GX3CameraUnit3D().position());

    // An object without a finite box: the camera turns, the origin stays.
    auto infinite = layer3D(plainSource(), box(0, 0, 100, 50), {10, 20});
    // Such a box has no finite size or centre from which a shift could be worked out.
    infinite->styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    infinite->setRotate3DState(turned);
    EXPECT_EQ(infinite->originPoint(), QPointF(10, 20));
    EXPECT_EQ(infinite->styleUnit3D()->cameraUnit()->position(), Ogre::Vector3(1, 2, 3));

    // A value that does not unbox changes nothing.
    auto layer = layer3D(plainSource(), box(0, 0, 100, 50), {10, 20});
    // 42 is a valid QVariant of the wrong type, while QVariant() is invalid; either has to be
    // turned down before the camera or the origin is written.
    layer->setRotate3DState(QVariant(42));
    layer->setRotate3DState(QVariant());
    EXPECT_EQ(layer->styleUnit3D()->cameraUnit()->position(), GX3CameraUnit3D().position());
    EXPECT_EQ(layer->originPoint(), QPointF(10, 20));
}

TEST(GX3LayerAnchoredEditsTest, RotationStateBoxesTheCameraAndIsEmptyWithoutAThreeDStyle)
{
    auto layer = layer3D(plainSource(), box(0, 0, 100, 50), {0, 0});
    layer->styleUnit3D()->cameraUnit()->setPosition(Ogre::Vector3(4, 5, 6));
    Ogre::Vector3 position;
    // Starts as all zeros, which is not the identity, so the identity found afterwards must have
    // been written by getPosition.
    Ogre::Quaternion orientation(0, 0, 0, 0);
    ASSERT_TRUE(ValueAdditions::getPosition(layer->rotate3DState(), &position, &orientation));
    EXPECT_EQ(position, Ogre::Vector3(4, 5, 6));
    EXPECT_EQ(orientation, Ogre::Quaternion::IDENTITY);

    GX3Layer bare;
    bare.init2D();
    EXPECT_FALSE(bare.rotate3DState().isValid());
    EXPECT_EQ(bare.cameraDistance(), 0.0f);
}

// ---- 2D envelope factor ---------------------------------------------------------------

struct EnvelopeCase
{
    const char* name;
    qint32 kind;
    // Written straight to the transform unit before the frame is set, so it causes no refit; only
    // newFactor goes through the anchored setter.
    float oldFactor;
    float newFactor;
    QRectF frame;
    QRectF expected;
};

TEST(GX3LayerAnchoredEditsTest, TwoDFactorRefitsTheFrameToTheEnvelopesGrowth)
{
    using K = GXTransformConverter;
    const EnvelopeCase cases[] = {
        // Growth 1 / (1 - f / 2): 4/3 at 0.5, 2 at 1; the width grows about
        // the vertical centre line.
        {"width about the centre line", K::KindRightLeft, 0.5f, 1.0f, {0, 0, 100, 50}, {-25, 0, 150, 50}},
        // The height grows about the horizontal centre line.
        {"height about the centre line", K::KindSinus, 0.5f, 1.0f, {0, 0, 100, 60}, {0, -15, 100, 90}},
        // A converted factor of 1 or more is bounded at 0.999: growth 1000.
        {"growth at the limit", K::KindRightLeft, 0.0f, 2.0f, {0, 0, 10, 10}, {-4995, 0, 10000, 10}},
        {"growth beyond the limit", K::KindRightLeft, 0.0f, 4.0f, {0, 0, 10, 10}, {-4995, 0, 10000, 10}},
        // No anchor before: only the factor changes.
        {"no old anchor", K::KindVipukl, -2.0f, 0.5f, {3, 4, 100, 60}, {3, 4, 100, 60}},
        // No anchor after: the bounds are set again unchanged.
        {"no new anchor", K::KindVipukl, 0.5f, -2.0f, {3, 4, 100, 60}, {3, 4, 100, 60}},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = std::make_unique<GX3Layer>();
        layer->init2D();
        layer->setDataSource(plainSource());
        layer->transformUnit2D()->setTransformType(c.kind);
        layer->transformUnit2D()->setFactor1(c.oldFactor);
        layer->setBounds(c.frame);
        // Connected after the setup, so it counts only what the edit itself emits. It separates an
        // edit that never set the bounds from one that set them again unchanged, which the frame
        // alone could not show.
        int sized = 0;
        QObject::connect(layer.get(), &GX3Layer::sizeChanged, layer.get(), [&sized] { ++sized; });

        layer->setTransformFactor1UpdateBound2D(c.newFactor);

        // In the first case the frame goes back to its unbent width, 100 / (4/3) = 75, and out
        // again by the new growth, 75 × 2 = 150. Half of the extra 50 goes to each side, hence x =
        // -25.
        expectRect(layer->bounds(), c.expected, 0.01);
        EXPECT_FLOAT_EQ(layer->transformFactor1UpdateBound2D(), c.newFactor);
        // Only a layer without an old anchor skips setBounds.
        EXPECT_EQ(sized == 0, c.oldFactor == -2.0f);
    }
}

struct AnchoredEdgeCase
{
    const char* name;
    qint32 kind;
    float oldFactor;
    float newFactor;
    // True when y + height has to stay, false when y has to. The origin is the lower edge, since y
    // points up.
    bool keepsUpperEdge;
};

double growth(qint32 kind, double factor)
{
    // The bound of 0.999 keeps the divisor at 0.001 or more, so growth runs from 1 to about 1000
    // and cannot divide by zero. The absolute value makes it the same for a converted factor of
    // either sign.
    return 1.0 / (1.0 - std::min(std::fabs(GXTransformConverter::convertFactor(factor, kind)), 0.999));
}

TEST(GX3LayerAnchoredEditsTest, TwoDFactorKeepsTheEdgeTheEnvelopeHolds)
{
    using K = GXTransformConverter;
    // The roof kinds hold the lower edge for positive factors and the upper
    // one for negative factors; the valley kinds the other way round.
    const AnchoredEdgeCase cases[] = {
        {"roof up", K::KindDomik, 0.3f, 0.6f, false},
        {"roof down", K::KindDomik, -0.3f, -0.6f, true},
        {"valley up", K::KindAntiDomik, 0.3f, 0.6f, true},
        {"arc up", K::KindArka, 0.3f, 0.7f, false},
    };
    const QRectF frame(10, 20, 100, 60);
    for (const AnchoredEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A precondition of the case: if the two factors held different edges, there would be no
        // single edge to keep.
        ASSERT_EQ(K::alignmentForTransformType(c.kind, c.oldFactor),
                  K::alignmentForTransformType(c.kind, c.newFactor));
        auto layer = std::make_unique<GX3Layer>();
        layer->init2D();
        layer->setDataSource(plainSource());
        layer->transformUnit2D()->setTransformType(c.kind);
        layer->transformUnit2D()->setFactor1(c.oldFactor);
        layer->setBounds(frame);

        layer->setTransformFactor1UpdateBound2D(c.newFactor);

        // Dividing by the old growth gives the unbent height. A height of 60 at growth 1.5 is 40
        // unbent, and becomes 80 at a new growth of 2.
        const double height = frame.height() / growth(c.kind, c.oldFactor) * growth(c.kind, c.newFactor);
        const QRectF b = layer->bounds();
        EXPECT_NEAR(b.height(), height, 1e-6);
        EXPECT_NEAR(b.x(), frame.x(), 1e-9);
        EXPECT_NEAR(b.width(), frame.width(), 1e-9);
        if (c.keepsUpperEdge)
            EXPECT_NEAR(b.y() + b.height(), frame.y() + frame.height(), 1e-6);
        else
            EXPECT_NEAR(b.y(), frame.y(), 1e-9);
    }
}

TEST(GX3LayerAnchoredEditsTest, TwoDFactorAnswersZeroWithoutATransformUnit)
{
    GX3Layer layer;
    // Neither init2D nor init3D has run, so there is no 2D transform unit; the setter must return
    // without one and leave the frame empty.
    EXPECT_EQ(layer.transformFactor1UpdateBound2D(), 0.0f);
    layer.setTransformFactor1UpdateBound2D(0.5f);
    EXPECT_EQ(layer.bounds(), QRectF(0, 0, 0, 0));
}

// ---- Depth, thickness, camera, size -----------------------------------------------------

struct DepthCase
{
    const char* name;
    std::shared_ptr<GX3DataSource> source;
    QPointF expectedOrigin;
};

TEST(GX3LayerAnchoredEditsTest, DepthKeepsTheCentreOrTheRightEdgeOfText)
{
    // The object grows from 100 x 50 to 120 x 60 at origin (10, 20).
    auto textSource = [](Qt::Alignment alignment) {
        return std::make_shared<GX3TextDataSource>(text(QStringLiteral("Ta"), alignment));
    };
    const DepthCase cases[] = {
        {"centred text keeps its centre", textSource(Qt::AlignHCenter), {0, 15}},
        {"right-aligned text keeps its right edge and origin y", textSource(Qt::AlignRight), {-10, 20}},
        {"left-aligned text keeps its origin", textSource(Qt::AlignLeft), {10, 20}},
        {"other content keeps its origin", plainSource(), {10, 20}},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layer3D(c.source, box(0, 0, 100, 50), {10, 20});
        GX3Layer* l = layer.get();
        QObject::connect(layer->dataProvider3D(), &GX3DataProvider3D::depthChanged, l,
                         [l] { l->styleUnit3D()->setObjectBounds2D(box(0, 0, 120, 60)); });
        layer->setDepth3DCentered(12.0f);
        EXPECT_FLOAT_EQ(layer->depth3DCentered(), 12.0f);
        // The centred text keeps (60, 45), and less half of 120 by 60 that is (0, 15). The
        // right-aligned text keeps its edge at 10 + 100 = 110, so x becomes 110 - 120 = -10.
        expectPoint(layer->originPoint(), c.expectedOrigin);
    }
}

TEST(GX3LayerAnchoredEditsTest, ThicknessKeepsTheCentre)
{
    auto layer = layer3D(plainSource(), box(0, 0, 100, 50), {10, 20});
    GX3Layer* l = layer.get();
    QObject::connect(layer->dataProvider3D(), &GX3DataProvider3D::thicknessChanged, l,
                     [l] { l->styleUnit3D()->setObjectBounds2D(box(0, 0, 120, 60)); });
    layer->setThickness3DCentered(2.5f);
    EXPECT_FLOAT_EQ(layer->thickness3DCentered(), 2.5f);
    // Plain content keeps its centre here, (60, 45) - (60, 30) = (0, 15), whereas a depth edit
    // leaves the origin of the same content alone.
    expectPoint(layer->originPoint(), {0, 15});
}

TEST(GX3LayerAnchoredEditsTest, DepthAndThicknessNeedAThreeDProvider)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setBounds(QRectF(1, 2, 30, 40));
    EXPECT_EQ(layer->depth3DCentered(), 0.0f);
    EXPECT_EQ(layer->thickness3DCentered(), 0.0f);
    layer->setDepth3DCentered(9.0f);
    layer->setThickness3DCentered(9.0f);
    EXPECT_EQ(layer->depth3DCentered(), 0.0f);
    expectRect(layer->bounds(), QRectF(1, 2, 30, 40));
}

TEST(GX3LayerAnchoredEditsTest, CameraDistanceIsAtLeastHalfAUnitAndKeepsTheSize)
{
    const struct
    {
        float requested;
        // The distance after the lower bound of 0.5 has been applied; a negative request ends
        // there too.
        float stored;
    } cases[] = {{0.2f, 0.5f}, {0.5f, 0.5f}, {2.0f, 2.0f}, {-7.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        auto layer = layer3D(plainSource(), box(0, 0, 100, 50), {10, 20});
        // Moving the camera changes how large the object looks.
        GX3Layer* l = layer.get();
        QObject::connect(layer->styleUnit3D(), &GX3StyleUnit3D::cameraDistanceChanged, l, [l] {
            // The factor is 1 at the starting distance of 3. A request of 0.2 is stored as 0.5,
            // which makes it 6 and the box 600 by 300; the layer's size must still read 100 by 50
            // afterwards.
            const float k = 3.0f / l->styleUnit3D()->cameraDistance();
            l->styleUnit3D()->setObjectBounds2D(box(0, 0, 100 * k, 50 * k));
        });
        layer->setCameraDistance(c.requested);
        EXPECT_FLOAT_EQ(layer->cameraDistance(), c.stored);
        EXPECT_NEAR(layer->size().width(), 100, 1e-4);
        EXPECT_NEAR(layer->size().height(), 50, 1e-4);
        EXPECT_EQ(layer->originPoint(), QPointF(10, 20));
    }
}

TEST(GX3LayerAnchoredEditsTest, SizeCenteredKeepsTheCentre)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setBounds(QRectF(10, 20, 100, 50));
    layer->setSizeCentered(QSizeF(40, 30));
    // The centre stays at (60, 45), and half of 40 by 30 back from there is (40, 30).
    expectRect(layer->bounds(), QRectF(40, 30, 40, 30));
    EXPECT_EQ(layer->sizeCentered(), QSizeF(40, 30));

    // A frame of no size grows about its point.
    layer->setBounds(QRectF(5, 5, 0, 0));
    layer->setSizeCentered(QSizeF(10, 4));
    expectRect(layer->bounds(), QRectF(0, 3, 10, 4));
}

// ---- Lock and undo ----------------------------------------------------------------------

struct KeyedEdit
{
    const char* key;
    QVariant value;
};

// The undo test runs these in order on one layer, so each edit starts from the state the previous
// one left. Each value must differ from the one the layer has by then, because that test expects a
// change.
std::vector<KeyedEdit> keyedEdits3D()
{
    return {
        {"transformFactor1UpdateBound", 0.25f},
        {"transformFactor2UpdateBound", -0.5f},
        {"depth3DCentered", 9.0f},
        {"thickness3DCentered", 2.0f},
        {"cameraDistance", 6.0f},
        {"rotate3DState", ValueAdditions::valuewithPosition(Ogre::Vector3(7, 3, 1), Ogre::Quaternion::IDENTITY)},
        {"sizeCentered", QSizeF(50, 25)},
        {"textUpdateBound", QVariant::fromValue(text(QStringLiteral("TaTaTa"), Qt::Alignment(Qt::AlignHCenter)))},
    };
}

std::vector<KeyedEdit> keyedEdits2D()
{
    return {
        {"textUpdateBound", QVariant::fromValue(text(QStringLiteral("TaTaTa"), Qt::Alignment(Qt::AlignRight)))},
        {"transformFactor1UpdateBound2D", 1.0f},
        {"sizeCentered", QSizeF(50, 25)},
    };
}

std::unique_ptr<GX3Layer> textLayer3D()
{
    auto source = std::make_shared<GX3TextDataSource>(text(QStringLiteral("Ta"), Qt::Alignment(Qt::AlignHCenter)));
    // The angle of 30 degrees means that a shift of the object has to be turned into document
    // directions, both by the edit and by its undo.
    return layer3D(source, box(0, 0, 100, 50), {10, 20}, 30);
}

std::unique_ptr<GX3Layer> textLayer2DWithEnvelope()
{
    auto layer = textLayer2D(text(QStringLiteral("Ta"), Qt::Alignment(Qt::AlignRight)), QRectF(10, 20, 80, 40));
    layer->transformUnit2D()->setTransformType(GXTransformConverter::KindRightLeft);
    layer->transformUnit2D()->setFactor1(0.5);
    return layer;
}

// A failed read gives an invalid QVariant. In the undo test such a key would read the same before
// and after the write and so fail the check that the value changed.
QVariant read(const GX3Layer& layer, const QString& key)
{
    const Result<QVariant> value = KeyValue::valueForKeyPath(&layer, key);
    return value ? *value : QVariant();
}

TEST(GX3LayerAnchoredEditsTest, LockedLayerRefusesEveryAnchoredEdit)
{
    const auto check = [](GX3Layer& layer, const std::vector<KeyedEdit>& edits) {
        SimulatedObject engine(layer);
        // The lock comes after the simulated engine has set its box, and the frame is read after
        // both, so a later difference can only come from an edit.
        layer.setLocked(true);
        const QRectF frame = layer.bounds();
        for (const KeyedEdit& edit : edits) {
            SCOPED_TRACE(edit.key);
            const QVariant before = read(layer, QString::fromLatin1(edit.key));
            // The result of the write is not looked at; reading the value and the frame again
            // decides whether the lock held.
            KeyValue::setValueForKeyPath(&layer, QString::fromLatin1(edit.key), edit.value);
            EXPECT_EQ(read(layer, QString::fromLatin1(edit.key)), before);
            expectRect(layer.bounds(), frame, 1e-9);
        }
        // The text and 3D factor edits write through key paths themselves,
        // so even a direct call leaves a locked layer alone.
        layer.setTextUpdateBound(text(QStringLiteral("x"), std::nullopt));
        layer.setTransformFactor1UpdateBound(0.75f);
        layer.setTransformFactor2UpdateBound(0.75f);
        EXPECT_EQ(layer.textUpdateBound().string(), QStringLiteral("Ta"));
        EXPECT_NE(layer.transformFactor1UpdateBound(), 0.75f);
        EXPECT_NE(layer.transformFactor2UpdateBound(), 0.75f);
        expectRect(layer.bounds(), frame, 1e-9);
    };
    {
        SCOPED_TRACE("3D");
        auto layer = textLayer3D();
        check(*layer, keyedEdits3D());
    }
    {
        SCOPED_TRACE("2D");
        auto layer = textLayer2DWithEnvelope();
        layer->init3D(); // gives the simulated engine its members
        layer->init2D();
        check(*layer, keyedEdits2D());
    }
}

// Writes through the key path the way the document does: the inverse (the
// old value written the same way) is registered first.
void undoableWrite(UndoManager& undo, GX3Layer* layer, const QString& key, const QVariant& value)
{
    // The old value has to be read before the write. When undo runs the registered step, this
    // function registers the opposite write in its turn, and that is what redo then finds.
    const QVariant old = read(*layer, key);
    // The key and the old value are copied into the step, but the layer and the undo manager are
    // only referred to, so both must live as long as the step can still run.
    undo.registerUndoWithTarget(layer, [&undo, layer, key, old] { undoableWrite(undo, layer, key, old); });
    KeyValue::setValueForKeyPath(layer, key, value);
}

TEST(GX3LayerAnchoredEditsTest, UndoPutsValueAndFrameBackAndRedoAgain)
{
    const auto check = [](GX3Layer& layer, const std::vector<KeyedEdit>& edits) {
        SimulatedObject engine(layer);
        UndoManager undo;
        for (const KeyedEdit& edit : edits) {
            SCOPED_TRACE(edit.key);
            const QString key = QString::fromLatin1(edit.key);
            const QVariant before = read(layer, key);
            const QRectF frameBefore = layer.bounds();

            // One group for each edit, so that undo takes back this edit and not the earlier ones.
            undo.beginUndoGrouping();
            undoableWrite(undo, &layer, key, edit.value);
            undo.endUndoGrouping();
            const QVariant after = read(layer, key);
            const QRectF frameAfter = layer.bounds();
            EXPECT_NE(after, before);

            undo.undo();
            EXPECT_EQ(read(layer, key), before);
            // No frame was registered for undo. It comes back because the setter, run with the old
            // value, makes the simulated object return to its old box and refits the frame the
            // opposite way.
            expectRect(layer.bounds(), frameBefore);

            // Redo also leaves the layer in its edited state, from which the next edit in the list
            // starts.
            undo.redo();
            EXPECT_EQ(read(layer, key), after);
            expectRect(layer.bounds(), frameAfter);
        }
    };
    {
        SCOPED_TRACE("3D");
        auto layer = textLayer3D();
        check(*layer, keyedEdits3D());
    }
    {
        SCOPED_TRACE("2D");
        auto layer = textLayer2DWithEnvelope();
        layer->init3D();
        layer->init2D();
        check(*layer, keyedEdits2D());
    }
}

} // namespace
