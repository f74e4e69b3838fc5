/*
 * Checks the recorder from single values up to whole documents: blending two samples, easing
 * within a frame, playing and editing key points, archiving, and playback on layers. A sample
 * carries one value for a target and key path, a frame holds samples with a duration and an
 * easing, and the recorder holds a zero frame (the starting state) plus a list of frames. The
 * first key point added to an empty recorder makes the zero frame. Key point n is therefore
 * frames()[n - 1], and index 0 is the zero frame. A closed loop ends with the zero frame itself,
 * the same shared object, which the removal, scaling and archive checks depend on.
 */
#include "Sources/Core3/Animation/GXRecorder.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXPosition.h"
#include "Sources/Foundation/ValueAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QString kRecTarget = QStringLiteral("L1");

GXRecorderSamplePtr recSample(const QString& keyPath, const QVariant& value, const QString& target = kRecTarget)
{
    return GXRecorderSample::sampleForTarget(target, keyPath, value);
}

// Blends two values recorded under the same target and key path. A null result comes back as an
// invalid QVariant, so a failed blend shows up as a failed comparison instead of a null
// dereference.
QVariant recPlayed(const QString& keyPath, const QVariant& start, const QVariant& end, double k)
{
    const GXRecorderSamplePtr result =
        GXRecorderSample::liniarFilterTo(recSample(keyPath, start), recSample(keyPath, end), k);
    return result ? result->value() : QVariant();
}

// The orientation is identity in both placements of a blend, so only the position differs.
QVariant recPlacement(float x, float y, float z)
{
    return QVariant::fromValue(PositionAndOrientation{Ogre::Vector3(x, y, z), Ogre::Quaternion::IDENTITY});
}

// An open animation: the zero frame and key frames of those durations.
GXRecorder recAnimation(std::initializer_list<double> durations)
{
    GXRecorder recorder;
    // On an empty recorder this key point becomes the zero frame and is not counted by
    // frameCount(): recAnimation({1.0, 2.0}) has a frame count of 2, not 3.
    recorder.addKeypoint(1.0);
    for (double duration : durations)
        recorder.addKeypoint(duration);
    return recorder;
}

// Holds nothing but the time, so samples, easing and amount are missing and the reader has to cope
// without them.
QVariantMap recFrameArchive(double time)
{
    return {{QStringLiteral("time"), time}};
}

// Three listed frames, the last being the loop frame. Its time, 0.5, matches that of the zero
// frame because the two are one object once read.
QVariantMap recClosedArchive()
{
    return {{QStringLiteral("frames"), QVariantList{recFrameArchive(1), recFrameArchive(2), recFrameArchive(0.5)}},
            {QStringLiteral("zero_frame"), recFrameArchive(0.5)},
            {QStringLiteral("closed"), true}};
}

QString recKey(const QString& keyPath, const QString& target = kRecTarget)
{
    return GXRecorderSample::makeKeyForTarget(target, keyPath);
}

} // namespace

// ---- Samples and interpolation ------------------------------------------------------

TEST(GXRecorderSampleTest, InterpolatesEachKindOfValue)
{
    struct Case
    {
        const char* name;
        QString keyPath;
        QVariant start;
        QVariant end;
        // The fraction of the way from start to end. It may exceed 1, since a spring easing
        // overshoots.
        double k;
        // The type held here also picks the comparison in the loop below: a double, point, size or
        // rectangle is compared with a tolerance, and other types must match exactly.
        QVariant expected;
    };
    const QString fill = QStringLiteral("styleUnit2D.fillType");
    // Angles more than half a turn apart are brought together by moving the start one full turn:
    // 350 becomes -10, and half way to 10 is 0, not 180. In radians 3.0 becomes 3.0 - 2 * pi, so
    // the middle towards -3.0 is -pi. Exactly 180 apart stays as it is and gives 90. Past the end
    // the line is simply extended: the rectangle's x is 0 + 1.2 * 10 = 12 and its width 10 + 1.2 *
    // 10 = 22.
    const Case cases[] = {
        {"switched number before the end", fill, 0, 2, 0.999, 0},
        {"switched number at the end", fill, 0, 2, 1.0, 2},
        {"boolean before the end", QStringLiteral("isVisible"), false, true, 0.999, false},
        {"boolean at the end", QStringLiteral("isVisible"), false, true, 1.0, true},
        {"angle the short way", QStringLiteral("angle"), 350.0, 10.0, 0.5, 0.0},
        {"half a turn apart is not shifted", QStringLiteral("angle"), 0.0, 180.0, 0.5, 90.0},
        {"radians shifted", QStringLiteral("styleUnit3D.materialUnit.evironmentAngle"), 3.0, -3.0, 0.5,
         (3.0 - 2 * M_PI - 3.0) / 2},
        {"number past the end", QStringLiteral("opacity"), 0.0, 1.0, 1.2, 1.2},
        {"point past the end", QStringLiteral("originPoint"), QPointF(0, 0), QPointF(10, 20), 1.2, QPointF(12, 24)},
        {"size past the end", QStringLiteral("size"), QSizeF(10, 10), QSizeF(20, 30), 1.2, QSizeF(22, 34)},
        {"rectangle past the end", QStringLiteral("bounds"), QRectF(0, 0, 10, 10), QRectF(10, 10, 20, 20), 1.2,
         QRectF(12, 12, 22, 22)},
        {"text switches", QStringLiteral("textDataSource.text"), QVariant::fromValue(AttributedString("a")),
         QVariant::fromValue(AttributedString("b")), 0.5, QVariant::fromValue(AttributedString("a"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant result = recPlayed(c.keyPath, c.start, c.end, c.k);
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_NEAR(result.toDouble(), c.expected.toDouble(), 1e-9);
        else if (c.expected.typeId() == QMetaType::QRectF)
            core3test::expectRectNear(result.toRectF(), c.expected.toRectF(), 1e-9);
        else if (c.expected.typeId() == QMetaType::QPointF)
            core3test::expectPointNear(result.toPointF(), c.expected.toPointF(), 1e-9);
        else if (c.expected.typeId() == QMetaType::QSizeF) {
            EXPECT_NEAR(result.toSizeF().width(), c.expected.toSizeF().width(), 1e-9);
            EXPECT_NEAR(result.toSizeF().height(), c.expected.toSizeF().height(), 1e-9);
        } else
            EXPECT_EQ(result, c.expected);
    }
}

TEST(GXRecorderSampleTest, ColoursDirectionsAndPlacements)
{
    // 0 + 1.2 * 0.5 = 0.6, still inside the colour range, so this shows the extension alone
    // without leaving 0 to 1.
    const QColor colour = recPlayed(QStringLiteral("c"), QColor::fromRgbF(0, 0, 0, 1), QColor::fromRgbF(0.5, 0.5, 0.5, 1), 1.2)
                              .value<QColor>();
    EXPECT_NEAR(colour.redF(), 0.6, 1e-4) << "colours go past the end";

    const GXRecorderSamplePtr start = recSample(QStringLiteral("c"), QColor(Qt::red));
    // The sample exists but its value is invalid, which is a different case from a null sample.
    // The very same start pointer is expected back, not an equal copy.
    const GXRecorderSamplePtr noEnd = recSample(QStringLiteral("c"), QVariant());
    EXPECT_EQ(GXRecorderSample::liniarFilterTo(start, noEnd, 0.5), start) << "a colour with no end keeps its start";

    // Blending the components alone would give (0.5, 0, 0.5), whose length is about 0.71. The
    // result has to be brought back to length 1, which makes x and z the square root of 0.5.
    const GXPosition direction =
        recPlayed(QStringLiteral("light"), QVariant::fromValue(GXPosition(1, 0, 0)), QVariant::fromValue(GXPosition(0, 0, 1)), 0.5)
            .value<GXPosition>();
    EXPECT_NEAR(std::hypot(direction.x(), direction.y(), direction.z()), 1.0, 1e-5) << "a unit vector";
    EXPECT_NEAR(direction.x(), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(direction.z(), std::sqrt(0.5), 1e-5);

    // Both placements lie 10 from the origin. A straight line between them would pass through (3,
    // 0, 7) at 0.3, only about 7.6 away, so that step tells a swing around the origin from a plain
    // blend.
    for (double k : {0.0, 0.3, 1.0}) {
        SCOPED_TRACE(k);
        const PositionAndOrientation placed =
            recPlayed(QStringLiteral("rotate3DState"), recPlacement(0, 0, 10), recPlacement(10, 0, 0), k)
                .value<PositionAndOrientation>();
        EXPECT_NEAR(placed.position.length(), 10.0, 1e-4) << "the distance stays";
    }

    // Only the point is blended. Orientation and tag come from the start, 4 and 7, and are neither
    // averaged to 6 and 8 nor taken from the end.
    const GXDot dot = recPlayed(QStringLiteral("dot"), QVariant::fromValue(GXDot(4, QPointF(0, 0), 7)),
                                QVariant::fromValue(GXDot(8, QPointF(10, 10), 9)), 0.5)
                          .value<GXDot>();
    EXPECT_EQ(dot.orientation(), 4);
    EXPECT_EQ(dot.tag(), 7);
    EXPECT_EQ(dot.point(), QPointF(5, 5));
}

TEST(GXRecorderSampleTest, AMissingStartPlaysTheEnd)
{
    // With no start there is nothing to blend from, so the end sample itself is returned whatever
    // the fraction.
    const GXRecorderSamplePtr end = recSample(QStringLiteral("opacity"), 0.5);
    EXPECT_EQ(GXRecorderSample::liniarFilterTo(nullptr, end, 0.3), end);
}

// ---- Easing ------------------------------------------------------------------------------

TEST(GXRecorderFrameTest, TimingCurvesAndSpring)
{
    struct Case
    {
        int type;
        float amount;
        double x;
        double expected;
    };
    // Type 3 is symmetric about the middle: 0.112 at a quarter and 0.888 at three quarters add up
    // to 1. A smaller amount brings the curve closer to a straight line, 0.201 for 0.2 and 0.252
    // for 0. Types 0 and 9 return the time unchanged, so a number without a curve of its own plays
    // linearly.
    const Case cases[] = {
        {3, 0.5f, 0, 0}, {3, 0.5f, 0.25, 0.112}, {3, 0.5f, 0.5, 0.5}, {3, 0.5f, 0.75, 0.888}, {3, 0.5f, 1, 1},
        {3, 0.2f, 0.25, 0.201}, {3, 0.2f, 0.75, 0.799}, {3, 0.0f, 0.25, 0.252}, {2, 0.5f, 0.5, 0.5},
        {9, 0.5f, 0.3, 0.3},    {0, 0.5f, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.amount << " " << c.x);
        GXRecorderFrame frame;
        frame.setTimePhysic(c.type);
        frame.setAmount(c.amount);
        EXPECT_NEAR(frame.physicForTime(c.x), c.expected, 0.001);
    }
    // Neither frame sets an amount, so both use the default, and the two types are compared only
    // at the middle.
    GXRecorderFrame curve;
    curve.setTimePhysic(1);
    GXRecorderFrame eased;
    eased.setTimePhysic(3);
    EXPECT_DOUBLE_EQ(curve.physicForTime(0.5), eased.physicForTime(0.5)) << "type 1 is the curve from the middle";

    GXRecorderFrame spring;
    spring.setTimePhysic(4);
    spring.setAmount(0.5f);
    EXPECT_NEAR(spring.physicForTime(0), 0, 1e-9);
    // The peak is searched in 101 steps, because where it falls depends on the amount. An
    // overshoot above 1 is the reason the blends have to accept fractions past the end.
    double highest = 0;
    for (int i = 0; i <= 100; ++i)
        highest = std::max(highest, spring.physicForTime(i / 100.0));
    EXPECT_GT(highest, 1.0) << "the spring overshoots";
    // The spring has only settled to within a small remainder at the end, hence a wider tolerance
    // than at the start, where it is 0 to within 1e-9.
    EXPECT_NEAR(spring.physicForTime(1), 1, 2e-5);
}

TEST(GXRecorderFrameTest, AfterATextTheNextAdditionIsSkipped)
{
    GXRecorderFrame frame;
    // The flag belongs to the caller and passes from one addition to the next: the text sets it,
    // the following addition is refused and clears it, and the one after that is taken again. The
    // order of these three calls is what is being tested.
    bool ignoreNext = false;
    EXPECT_TRUE(frame.addSampleForTarget(kRecTarget, QStringLiteral("textDataSource.text"), QVariant::fromValue(AttributedString("a")), ignoreNext));
    EXPECT_FALSE(frame.addSampleForTarget(kRecTarget, QStringLiteral("size"), QSizeF(1, 1), ignoreNext));
    EXPECT_TRUE(frame.addSampleForTarget(kRecTarget, QStringLiteral("size"), QSizeF(2, 2), ignoreNext));
    // The lookup is not an exact match: with "size" recorded, asking for "sizeOfSomething" on the
    // same target also answers true. The target still has to agree, as the next check shows.
    EXPECT_TRUE(frame.haveSampleByKey(recKey(QStringLiteral("sizeOfSomething"))));
    EXPECT_FALSE(frame.haveSampleByKey(recKey(QStringLiteral("size"), QStringLiteral("L2"))));
}

TEST(GXRecorderFrameTest, HoldsASizeOfTheLayerOnlyForItsRecordedSizes)
{
    struct Case
    {
        const char* what;
        QString target;
        QString keyPath;
        QVariant value;
        bool holds;
    };
    // Target, key and value type all have to fit. "sizeFactor" begins like a size key but holds a
    // plain number, so the key alone must not decide.
    const Case cases[] = {
        {"the layer's size", kRecTarget, QStringLiteral("size"), QSizeF(3, 4), true},
        {"another layer's size", QStringLiteral("L2"), QStringLiteral("size"), QSizeF(3, 4), false},
        {"the layer's position", kRecTarget, QStringLiteral("position"), QPointF(3, 4), false},
        {"a size key holding no size", kRecTarget, QStringLiteral("sizeFactor"), 2.0, false},
    };
    for (const Case& c : cases) {
        // A fresh frame for each case, as a size left over from an earlier one would make the
        // later answers true.
        GXRecorderFrame frame;
        EXPECT_FALSE(frame.holdsSizeOfTarget(kRecTarget)) << c.what;
        frame.insertSample(GXRecorderSample::sampleForTarget(c.target, c.keyPath, c.value));
        EXPECT_EQ(frame.holdsSizeOfTarget(kRecTarget), c.holds) << c.what;
    }
}

// ---- The recorder ---------------------------------------------------------------------------

TEST(GXRecorderTest, PlaysFramesByTime)
{
    // A frame's time is the duration of the move that leads to it, so the first frame is reached
    // at 1.0 and the second at 1.0 + 2.0 = 3.0.
    GXRecorder recorder = recAnimation({1.0, 2.0});
    ASSERT_EQ(recorder.frameCount(), 2);
    const QString path = QStringLiteral("opacity");
    recorder.zeroFrame()->insertSample(recSample(path, 0.0));
    recorder.frames()[0]->insertSample(recSample(path, 1.0));
    recorder.frames()[1]->insertSample(recSample(path, 3.0));
    // Linear easing, so that the expected values below are plain proportions of the time.
    for (const auto& frame : recorder.frames())
        frame->setTimePhysic(0);
    // The last sample is the one wanted, as samples of an earlier frame may stand before those of
    // the current one.
    const auto valueAt = [&](double t) {
        const QList<GXRecorderSamplePtr> list = recorder.samplesForTime(t, t);
        return list.isEmpty() ? QVariant() : list.last()->value();
    };
    EXPECT_DOUBLE_EQ(valueAt(0).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(valueAt(1.0).toDouble(), 1.0);
    // 0.5 into a frame of 2.0 is a fraction of 0.25, and 1.0 + 0.25 * (3.0 - 1.0) = 1.5.
    EXPECT_DOUBLE_EQ(valueAt(1.5).toDouble(), 1.5) << "a quarter into the second frame";
    EXPECT_DOUBLE_EQ(valueAt(4.0).toDouble(), 3.0) << "past the end: the last frame's values";
}

TEST(GXRecorderTest, CarriesTheFramePassedOver)
{
    GXRecorder recorder = recAnimation({1.0, 1.0, 1.0});
    // Each frame gets a key path of its own, so the paths in the result tell which frames
    // contributed.
    for (int i = 0; i < 3; ++i)
        recorder.frames()[i]->insertSample(recSample(QStringLiteral("p%1").arg(i), double(i)));
    // At 2.5 playback is half way through the third frame. The result holds p1 of the second frame
    // ahead of p2 of the third, so when they are applied in order the later frame has the last
    // word. p0 of the first frame is not part of it.
    const QList<GXRecorderSamplePtr> played = recorder.samplesForTime(2.5, 0.5);
    QStringList paths;
    for (const GXRecorderSamplePtr& sample : played)
        paths << sample->keyPath();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
}

TEST(GXRecorderTest, AZeroDurationFrameIsCompleteAtOnce)
{
    GXRecorder recorder = recAnimation({0.0});
    recorder.zeroFrame()->insertSample(recSample(QStringLiteral("opacity"), 0.0));
    recorder.frames()[0]->insertSample(recSample(QStringLiteral("opacity"), 1.0));
    const QList<GXRecorderSamplePtr> played = recorder.samplesForTime(0, 0);
    ASSERT_EQ(played.size(), 1);
    // Dividing the elapsed time by a duration of 0 would give 0 / 0, which is not a number and
    // would spread into the blended value. The frame has to count as finished instead and yield
    // its own 1.0.
    EXPECT_TRUE(std::isfinite(played[0]->value().toDouble()));
    EXPECT_DOUBLE_EQ(played[0]->value().toDouble(), 1.0);
}

TEST(GXRecorderTest, RecordsIntoTheEditedKeyPointAndAroundIt)
{
    GXRecorder recorder = recAnimation({1.0, 1.0, 1.0});
    // Key point 2 is frames()[1], since index 0 is the zero frame.
    recorder.editKeypoint(2);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), 2);
    // Of the two values the first, red, goes into the edited key point. The second, blue, goes
    // into the following frame and the zero frame, so that they keep the other colour. The frame
    // before the edited one gets no sample, and its lookup returns null.
    recorder.addSampleForTarget(kRecTarget, QStringLiteral("styleUnit2D.colorUnit.color"), QColor(Qt::red), QColor(Qt::blue));
    const QString key = recKey(QStringLiteral("styleUnit2D.colorUnit.color"));
    EXPECT_EQ(recorder.frames()[1]->sampleByKey(key)->value().value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(recorder.frames()[2]->sampleByKey(key)->value().value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(recorder.zeroFrame()->sampleByKey(key)->value().value<QColor>(), QColor(Qt::blue));
    EXPECT_FALSE(recorder.frames()[0]->sampleByKey(key));
}

TEST(GXRecorderTest, KeyPointsLoopsAndEditing)
{
    GXRecorder recorder;
    // With no zero frame there is no state to return to, so the call leaves the recorder open.
    recorder.addLoopKeypoint(1.0);
    EXPECT_FALSE(recorder.recorderClosed()) << "no starting state: nothing to loop";
    recorder = recAnimation({1.0, 1.0});
    recorder.addLoopKeypoint(2.0);
    EXPECT_TRUE(recorder.recorderClosed());
    // A pointer comparison: the loop frame is the zero frame listed a second time, not a copy of
    // it. A change to the starting state thus also changes the end of the loop.
    EXPECT_EQ(recorder.frames().last(), recorder.zeroFrame());
    recorder.addLoopKeypoint(3.0);
    EXPECT_EQ(recorder.frameCount(), 3) << "closing twice changes nothing";
    // Key point 3 is the loop frame, and editing it is reported as editing index 0 because both
    // are one object.
    recorder.editKeypoint(3);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), 0) << "the loop frame is the starting state";
    recorder.stopEditingKeypoint();
    recorder.addKeypoint(1.0);
    EXPECT_TRUE(recorder.recorderClosed()) << "adding after the loop keeps it closed";
    EXPECT_EQ(recorder.frameCount(), 4);
    // The frame added last stands behind the loop frame, so index 3 still names the loop frame and
    // not the end of the list.
    recorder.removeKeypoint(3);
    EXPECT_FALSE(recorder.recorderClosed()) << "removing the loop frame opens the loop";
}

TEST(GXRecorderTest, RemovingKeyPoints)
{
    struct Case
    {
        int index;
        qsizetype framesLeft;
        bool closed;
    };
    // Valid indexes run from 1 to 3 here. -1 and 4 are out of range and 0 is the zero frame, so
    // these three leave the list as it was. Only index 3, the loop frame, also opens the loop.
    const Case cases[] = {
        {-1, 3, true}, {0, 3, true}, {1, 2, true}, {2, 2, true}, {3, 2, false}, {4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Read anew for each case, so that one removal cannot shift the indexes of the next.
        GXRecorder recorder;
        recorder.deserialize(recClosedArchive());
        recorder.removeKeypoint(c.index);
        EXPECT_EQ(recorder.frameCount(), c.framesLeft);
        EXPECT_EQ(recorder.recorderClosed(), c.closed);
        // Must hold even after index 3 is removed: the loop frame leaves the list, but the same
        // object stays on as the starting state.
        EXPECT_TRUE(recorder.hasZeroFrame());
    }
}

TEST(GXRecorderTest, CleanUpForgetsTheAnimationButNotThatItWasRead)
{
    GXRecorder recorder;
    EXPECT_FALSE(recorder.isLoaded());
    recorder.deserialize(recClosedArchive());
    // Set by reading an archive, and it survives cleanUp() below, although the frames, the zero
    // frame and the closed state are gone by then.
    EXPECT_TRUE(recorder.isLoaded());
    EXPECT_EQ(recorder.frameCount(), 3);
    recorder.cleanUp();
    EXPECT_TRUE(recorder.serialize().isEmpty());
    EXPECT_FALSE(recorder.hasZeroFrame());
    EXPECT_FALSE(recorder.recorderClosed());
    EXPECT_TRUE(recorder.isLoaded());
}

// ---- The archive ------------------------------------------------------------------------

TEST(GXRecorderArchiveTest, ClosedLoopRoundTrip)
{
    GXRecorder recorder = recAnimation({1.5, 2.0});
    // The samples cover different value types (point, size, colour, placement, direction,
    // boolean), as each has to survive the archive in its own form.
    recorder.zeroFrame()->insertSample(recSample(QStringLiteral("originPoint"), QPointF(1, 2)));
    recorder.frames()[0]->insertSample(recSample(QStringLiteral("size"), QSizeF(3, 4)));
    recorder.frames()[0]->insertSample(recSample(QStringLiteral("c"), QColor(Qt::green)));
    recorder.frames()[1]->insertSample(recSample(QStringLiteral("rotate3DState"), recPlacement(1, 2, 3)));
    recorder.frames()[1]->insertSample(recSample(QStringLiteral("light"), QVariant::fromValue(GXPosition(0, 1, 0))));
    recorder.frames()[1]->insertSample(recSample(QStringLiteral("isVisible"), true));
    recorder.frames()[1]->setTimePhysic(4);
    recorder.frames()[1]->setAmount(0.2f);
    // The loop frame is the zero frame, so this 0.75 becomes the zero frame's time in place of the
    // 1.0 that recAnimation gave it. The check after reading relies on that.
    recorder.addLoopKeypoint(0.75);

    // Through the property list, as a document stores it.
    const QVariant stored = PropertyList::read(*PropertyList::write(recorder.serialize(), PropertyList::Format::Xml)).value();
    GXRecorder read;
    read.deserialize(stored.toMap());
    ASSERT_EQ(read.frameCount(), 3);
    EXPECT_TRUE(read.recorderClosed());
    // Two equal but separate frames would pass the value checks, yet an edit of the starting state
    // would then no longer reach the end of the loop. Hence the comparison of pointers.
    EXPECT_EQ(read.frames().last(), read.zeroFrame()) << "the loop frame is the starting state again";
    EXPECT_DOUBLE_EQ(read.zeroFrame()->time(), 0.75);
    EXPECT_EQ(read.zeroFrame()->sampleByKey(recKey("originPoint"))->value().toPointF(), QPointF(1, 2));
    EXPECT_EQ(read.frames()[0]->sampleByKey(recKey("size"))->value().toSizeF(), QSizeF(3, 4));
    EXPECT_EQ(read.frames()[0]->sampleByKey(recKey("c"))->value().value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(read.frames()[1]->sampleByKey(recKey("rotate3DState"))->value().value<PositionAndOrientation>().position,
              Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(read.frames()[1]->sampleByKey(recKey("light"))->value().value<GXPosition>(), GXPosition(0, 1, 0));
    // The type is checked and not only the value: a boolean that came back as another number type
    // would still convert to true.
    EXPECT_EQ(read.frames()[1]->sampleByKey(recKey("isVisible"))->value().typeId(), QMetaType::Bool);
    EXPECT_EQ(read.frames()[1]->timePhysic(), 4);
    EXPECT_FLOAT_EQ(read.frames()[1]->amount(), 0.2f);
    EXPECT_DOUBLE_EQ(read.frames()[0]->time(), 1.5);
    // Comparing the whole archive also covers the fields that are not looked at one by one above.
    EXPECT_EQ(read.serialize(), recorder.serialize()) << "written again the same";
}

TEST(GXRecorderArchiveTest, ReadsFramesOfTheEarlierForm)
{
    // The coder has to be registered before samples are archived directly, as this test does
    // without going through a recorder.
    GXRecorderSample::registerArchiveCoder();
    const GXRecorderSamplePtr first = recSample(QStringLiteral("opacity"), 0.25);
    const GXRecorderSamplePtr last = recSample(QStringLiteral("opacity"), 0.75);
    // The samples are stored here as a dictionary from key to a list of samples, while the other
    // archive tests use a plain list. Two samples share one key, and only one may remain.
    const QVariantMap records{{first->key(), QVariantList{QVariant::fromValue(first), QVariant::fromValue(last)}}};
    const QVariantMap frame{{QStringLiteral("time"), 2.0}, {QStringLiteral("samples"), *KeyedArchiver::archivedData(records)}};
    const GXRecorderFrame read = GXRecorderFrame::fromDictionary(frame);
    ASSERT_EQ(read.sampleCount(), 1);
    EXPECT_DOUBLE_EQ(read.sampleByKey(first->key())->value().toDouble(), 0.75) << "the last of the list counts";
    EXPECT_FLOAT_EQ(read.amount(), 0.0f) << "a missing amount reads as 0";
}

TEST(GXRecorderArchiveTest, HostileArchivesLoseOnlyWhatIsDamaged)
{
    GXRecorderSample::registerArchiveCoder();
    const QList<GXRecorderSamplePtr> good{recSample(QStringLiteral("opacity"), 0.5)};
    const QVariant goodList = QVariantList{QVariant::fromValue(good.first())};
    // Also serves the case with the NaN time, where the samples are good and only the time is
    // damaged.
    const QByteArray goodData = *KeyedArchiver::archivedData(goodList);
    QByteArray truncated = goodData;
    truncated.chop(goodData.size() / 2);
    struct Case
    {
        const char* name;
        QVariantMap archive;
        qsizetype frames;
    };
    // The frame count shows what is given up: an entry that is no dictionary is dropped, while a
    // frame with unreadable samples or a bad time stays in the list. Surplus frames are cut at
    // kMaxFrames.
    const Case cases[] = {
        {"frames not a list", {{"frames", 5}, {"zero_frame", QVariantMap{}}}, 0},
        {"a frame not a dictionary", {{"frames", QVariantList{1, recFrameArchive(1)}}}, 1},
        {"samples not data", {{"frames", QVariantList{QVariantMap{{"samples", "text"}}}}}, 1},
        {"samples truncated", {{"frames", QVariantList{QVariantMap{{"samples", truncated}}}}}, 1},
        {"samples garbage", {{"frames", QVariantList{QVariantMap{{"samples", QByteArray(64, 'x')}}}}}, 1},
        {"time not finite", {{"frames", QVariantList{QVariantMap{{"time", qQNaN()}, {"samples", goodData}}}}}, 1},
        {"too many frames", {{"frames", QVariantList(GXRecorder::kMaxFrames + 5, recFrameArchive(1))}}, GXRecorder::kMaxFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core3test::LogCapture log;
        GXRecorder recorder;
        recorder.deserialize(c.archive);
        EXPECT_EQ(recorder.frameCount(), c.frames);
        // Only the first case stores a zero frame, yet all of them must end with one, so reading
        // creates it when it is missing.
        EXPECT_TRUE(recorder.hasZeroFrame());
        // A time that is not finite would spoil the sums that place the later frames, so none may
        // come through.
        for (const auto& frame : recorder.frames())
            EXPECT_TRUE(std::isfinite(frame->time()));
    }
}

TEST(GXRecorderArchiveTest, FramesReadSideBySideKeepTheRecordedOrder)
{
    GXRecorder recorder;
    // Makes the zero frame, which the loop below fills in its first pass. That loop therefore runs
    // to kOrderFrames inclusive: seven frames are filled, six of them in the list.
    recorder.addKeypoint(1.0);
    constexpr int kOrderFrames = 6;
    // The numbers are padded to two digits, so p00 to p39 sort as text just as they do by number.
    // Recording them from p39 down makes a result sorted by key path stand out from one in
    // recorded order.
    constexpr int kOrderSamples = 40;
    for (int frame = 0; frame <= kOrderFrames; ++frame) {
        if (frame > 0)
            recorder.addKeypoint(1.0);
        GXRecorderFrame& target = frame == 0 ? *recorder.zeroFrame() : *recorder.frames().last();
        // Recorded in reverse order of their key paths.
        for (int i = kOrderSamples - 1; i >= 0; --i)
            target.insertSample(recSample(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), double(frame * 100 + i)));
    }
    GXRecorder read;
    read.deserialize(recorder.serialize());
    ASSERT_EQ(read.frameCount(), kOrderFrames);
    QList<std::shared_ptr<GXRecorderFrame>> inOrder = read.frames();
    // The zero frame goes last because its samples are expected to carry later timestamps than
    // those of the listed frames, although it was recorded first.
    inOrder.append(read.zeroFrame());
    // Lies below the first timestamp, so the first frame passes the comparison without a special
    // case.
    double previousLast = -1;
    for (const auto& frame : inOrder) {
        const QList<GXRecorderSamplePtr> samples = frame->samples();
        ASSERT_EQ(samples.size(), kOrderSamples);
        EXPECT_EQ(samples.first()->keyPath(), QStringLiteral("p%1").arg(kOrderSamples - 1));
        EXPECT_EQ(samples.last()->keyPath(), QStringLiteral("p00"));
        // A later frame's samples come after an earlier frame's, as when
        // they were read one frame after the other.
        EXPECT_GT(samples.first()->timestamp(), previousLast);
        previousLast = samples.last()->timestamp();
    }
}

// A key frame's time that is no duration reads as 0, and says so.
TEST(GXRecorderArchiveTest, FrameTimesThatAreNoDurationAreToldAndReadAsZero)
{
    // Text is refused even when it reads like a number: "2.5" gives 0 and a message. An absent
    // time also gives 0 but is no error, so it stays silent.
    const struct
    {
        const char* what;
        QVariant time;
        double expected;
        const char* told; // empty: nothing is told
    } cases[] = {
        {"a duration", 1.5, 1.5, ""},
        {"a whole number", qint64(2), 2.0, ""},
        {"none", QVariant(), 0.0, ""},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0.0, "\"time\" (nan) is no finite number"},
        {"infinity", std::numeric_limits<double>::infinity(), 0.0, "\"time\" (inf) is no finite number"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 0.0, "\"time\" (-inf) is no finite number"},
        {"minus one", -1.0, 0.0, "time (-1 s) is negative"},
        {"text", QStringLiteral("2.5"), 0.0, "\"time\" (2.5) is no finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap dictionary{{QStringLiteral("amount"), 0.5}};
        // The case without a time leaves the key out altogether and does not store an invalid
        // value under it.
        if (c.time.isValid())
            dictionary.insert(QStringLiteral("time"), c.time);
        core3test::LogCapture log;
        const GXRecorderFrame frame = GXRecorderFrame::fromDictionary(dictionary);
        EXPECT_EQ(frame.time(), c.expected);
        // The messages are joined so that the search does not depend on how many there are or
        // which one holds the phrase.
        const QString logged = log.messages().join(QLatin1Char('\n'));
        if (*c.told) {
            EXPECT_TRUE(logged.contains(QLatin1String(c.told))) << logged.toStdString();
        } else {
            EXPECT_TRUE(logged.isEmpty()) << logged.toStdString();
        }
    }
}

TEST(GXRecorderArchiveTest, ASampleThatDoesNotDecodeIsDropped)
{
    GXRecorderSample::registerArchiveCoder();
    // A sample whose value data is damaged beside one that is fine.
    GXRecorderSamplePtr bad = recSample(QStringLiteral("bad"), 1.0);
    GXRecorderSamplePtr good = recSample(QStringLiteral("good"), 2.0);
    // The archive is taken as a property list tree and not yet as bytes, so that a single record
    // can be altered before it is written.
    QVariant tree = *KeyedArchiver::archivedPropertyList(QVariantList{QVariant::fromValue(bad), QVariant::fromValue(good)});
    QVariantMap root = tree.toMap();
    QVariantList objects = root.value(QStringLiteral("$objects")).toList();
    for (QVariant& object : objects) {
        QVariantMap record = object.toMap();
        // A record with both a value and a key path is a sample. The search stops at the first
        // one, which leaves the second sample intact for the count below.
        if (record.contains(QStringLiteral("value")) && object.toMap().value(QStringLiteral("keyPath")).isValid()) {
            // The first sample's record: damage its value.
            record.insert(QStringLiteral("value"), QByteArray("not an archive"));
            object = record;
            break;
        }
    }
    // The list taken out of the map is a separate copy, so the change reaches the archive only
    // when it is put back.
    root.insert(QStringLiteral("$objects"), objects);
    const QByteArray data = *PropertyList::write(root, PropertyList::Format::Binary);
    core3test::LogCapture log;
    const GXRecorderFrame frame = GXRecorderFrame::fromDictionary({{QStringLiteral("samples"), data}});
    EXPECT_EQ(frame.sampleCount(), 1) << "the damaged one is left out, the other read";
}

// ---- Through documents ---------------------------------------------------------------

TEST(GXRecorderDocumentTest, TimelineCommandsMoveTheLayers)
{
    GX3Document document;
    std::shared_ptr<GX3Layer> shared = core3test::rectangleLayer(QRectF(0, 0, 100, 50));
    GX3Layer* layer = shared.get();
    document.addLayer(shared);
    // A reference to the document's own recorder, so the checks below see what the timeline
    // commands do to it.
    GXRecorder& recorder = *document.recorder();

    // The first timeline point makes the zero frame and starts editing it. The list of frames
    // stays empty until the second one.
    document.addTimelinePoint(GXRecorder::defaultFrameDuration);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), 0) << "the first makes the starting state";
    EXPECT_EQ(recorder.frameCount(), 0);
    EXPECT_TRUE(document.isDocumentEdited());
    document.addTimelinePoint(GXRecorder::defaultFrameDuration);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), 1);
    // Made while key point 1 is being edited, so the move is recorded there. The zero frame keeps
    // the origin from before, (0, 0), which the later step back to index 0 brings up again.
    document.setValueWithKeyPathForLayer(QPointF(40, 30), QStringLiteral("originPoint"), layer);
    EXPECT_EQ(layer->originPoint(), QPointF(40, 30));

    document.editTimelinePointAtIndex(-1);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), 1) << "-1 changes nothing";
    document.editTimelinePointAtIndex(0);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), 0);
    EXPECT_EQ(layer->originPoint(), QPointF(0, 0)) << "the starting state applied";
    document.stopRecording(nullptr);
    EXPECT_FALSE(recorder.isRecording());
    document.goToTimelinePointIndex(1);
    EXPECT_EQ(layer->originPoint(), QPointF(40, 30));
    // Editing a key point and going to one both apply its state to the layers, but only editing
    // leaves the recorder pointed at it for further changes.
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), -1) << "going to a key point does not record";

    // Round trip through the document's archive.
    GX3Document read;
    ASSERT_TRUE(read.loadDocumentData(PropertyList::read(document.documentData())->toMap()));
    ASSERT_EQ(read.recorder()->frameCount(), 1);
    read.goToTimelinePointIndex(0);
    EXPECT_EQ(read.layerAtIndex(0)->originPoint(), QPointF(0, 0));
    read.goToTimelinePointIndex(1);
    EXPECT_EQ(read.layerAtIndex(0)->originPoint(), QPointF(40, 30));
    // Only the animation records are compared, so differences elsewhere in the documents do not
    // matter here.
    EXPECT_EQ(PropertyList::read(read.documentData())->toMap().value(GX3Document::key_animationRecords),
              PropertyList::read(document.documentData())->toMap().value(GX3Document::key_animationRecords));
}

TEST(GXRecorderDocumentTest, ATextEditInOneDocumentDropsNothingInAnother)
{
    GX3Document first;
    GX3Document second;
    for (GX3Document* document : {&first, &second}) {
        document->addLayer(core3test::rectangleLayer(QRectF(0, 0, 100, 50)));
        document->addTimelinePoint(1.0);
        document->addTimelinePoint(1.0);
    }
    GXRecorder& a = *first.recorder();
    GXRecorder& b = *second.recorder();
    // Recording a text makes a recorder skip its next addition. That state has to belong to this
    // recorder alone: were it shared, the size recorded in the other document just below would be
    // lost.
    a.addSampleForTarget(QStringLiteral("T"), QStringLiteral("textDataSource.text"), QVariant::fromValue(AttributedString("x")), QVariant::fromValue(AttributedString("y")));
    b.addSampleForTarget(QStringLiteral("U"), QStringLiteral("size"), QSizeF(5, 5), QSizeF(1, 1));
    // Key point 1 is being edited in each document, so the size lands in frames()[0] and the
    // second value in the zero frame.
    EXPECT_TRUE(b.frames()[0]->sampleByKey(GXRecorderSample::makeKeyForTarget("U", "size")));
    EXPECT_TRUE(b.zeroFrame()->sampleByKey(GXRecorderSample::makeKeyForTarget("U", "size")));
}

TEST(GXRecorderDocumentTest, ATextChangeRescalesRecordedSizesOnce)
{
    GX3Document document;
    const QFont font = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), 40);
    // The two texts differ by one letter in the same font, which makes the new outline clearly
    // wider than the old one.
    const AttributedString before(QStringLiteral("II"), font);
    const AttributedString after(QStringLiteral("III"), font);
    std::shared_ptr<GX3Layer> shared = core3test::rectangleLayer(QRectF(0, 0, 100, 50));
    GX3Layer* layer = shared.get();
    document.addLayer(shared);
    GXRecorder& recorder = *document.recorder();
    recorder.addKeypoint(1.0);
    recorder.addKeypoint(1.0);
    const QString key = GXRecorderSample::makeKeyForTarget(layer->identifier(), "size");
    recorder.zeroFrame()->insertSample(GXRecorderSample::sampleForTarget(layer->identifier(), "size", QSizeF(100, 50)));
    recorder.frames()[0]->insertSample(GXRecorderSample::sampleForTarget(layer->identifier(), "size", QSizeF(200, 50)));
    // Lists the zero frame a second time. A pass over the zero frame and the list would meet it
    // twice and scale its width to 100 * rate * rate.
    recorder.addLoopKeypoint(1.0);

    // The new text comes first and the old one second. The recorded sizes are scaled by the ratio
    // of the two, not replaced by the measured size.
    recorder.notifyChangesInTarget(layer, QStringLiteral("textUpdateBound"), QVariant::fromValue(after),
                                   QVariant::fromValue(before));
    // Measures the bounds of the joined glyph outlines, not the advance widths of the font, since
    // the expected rate is the ratio of these outlines.
    const auto measured = [](const AttributedString& text) {
        GX3TextDataSource source(text);
        return source.bezierPathArray()->unionPath()->bounds().size();
    };
    const double rate = measured(after).width() / measured(before).width();
    // Guards the checks below: with a rate near 1, unscaled, once scaled and twice scaled widths
    // could hardly be told apart.
    ASSERT_GT(rate, 1.2);
    EXPECT_NEAR(recorder.zeroFrame()->sampleByKey(key)->value().toSizeF().width(), 100 * rate, 1e-6)
        << "the starting state, also the loop frame, is scaled once";
    EXPECT_NEAR(recorder.frames()[0]->sampleByKey(key)->value().toSizeF().width(), 200 * rate, 1e-6);
}

TEST(GXRecorderDocumentTest, GridsContentSourcesAndGradientFillsArePlayedBack)
{
    GX3Document document;
    std::shared_ptr<GX3Layer> shared = core3test::rectangleLayer(QRectF(0, 0, 100, 50));
    GX3Layer* layer = shared.get();
    document.addLayer(shared);
    // stateOf dereferences these units without checking them, so the test has to stop here if one
    // is missing.
    ASSERT_TRUE(layer->transformUnit2D() && layer->styleUnit2D() && layer->dataSource());
    // Compares the serialized content and not the objects, because playback may put back an equal
    // object that is not the same one.
    struct State
    {
        QVariantMap grid, source, gradient;
        bool operator==(const State&) const = default;
    };
    const auto stateOf = [](GX3Layer& of) {
        // A layer without a grid gives an empty map, so having none is a state that can be
        // compared as well.
        GXSplines* grid = of.transformUnit2D()->splines();
        return State{grid ? grid->saveData() : QVariantMap(), of.dataSource()->serialize(),
                     of.styleUnit2D()->gradientUnit()->serialize()};
    };
    const State before = stateOf(*layer);

    // The first point makes the zero frame and the second starts key point 1, into which the three
    // changes below are recorded.
    document.addTimelinePoint(1.0);
    document.addTimelinePoint(1.0);
    const qint32 frameKind = GXTransformConverter::KindFrame;
    document.setTransformTypeWithSplineForLayer(frameKind, GXSplines::splinesWithTransform(frameKind, layer->size(), 0),
                                                layer);
    document.setDataSourceForLayer(core3test::pathSource(BezierPath::bezierPathWithOvalInRect(QRectF(0, 0, 80, 40))),
                                   layer);
    GX3GradientUnit gradient;
    gradient.setColor(QColor(Qt::blue));
    gradient.setAngle(30);
    document.setUnitForLayers(&gradient, {layer});
    const State after = stateOf(*layer);
    // These make sure that each change really took effect. Otherwise the comparisons after
    // playback would hold even if nothing had been recorded.
    ASSERT_FALSE(after.grid.isEmpty());
    ASSERT_NE(after.source, before.source);
    ASSERT_NE(after.gradient, before.gradient);

    document.goToTimelinePointIndex(0);
    EXPECT_TRUE(stateOf(*layer) == before) << "the starting state takes the first objects back";
    document.goToTimelinePointIndex(1);
    EXPECT_TRUE(stateOf(*layer) == after);
    // Half way the objects are switched, not blended: still the first ones.
    GXRecorder::applySamples(document, document.recorder()->samplesForTime(0.5, 0));
    EXPECT_EQ(stateOf(*layer).gradient, before.gradient);
    EXPECT_EQ(stateOf(*layer).source, before.source);

    // The same after the document is written and read back.
    GX3Document read;
    // The document just read is sent to key point 1 first and back to 0 afterwards, so both states
    // have to come from the archive and not from an earlier step.
    ASSERT_TRUE(read.loadDocumentData(PropertyList::read(document.documentData())->toMap()));
    GX3Layer& readLayer = *read.layerAtIndex(0);
    read.goToTimelinePointIndex(1);
    EXPECT_TRUE(stateOf(readLayer) == after);
    read.goToTimelinePointIndex(0);
    EXPECT_TRUE(stateOf(readLayer) == before);
}

TEST(GXRecorderSampleTest, ColoursOfOtherModelsAreBlendedAsDeviceRgb)
{
    // As RGB these are (1, 0, 0) and (0, 0, 1), so half way gives (0.5, 0, 0.5). Blending hue or
    // ink values would lead elsewhere.
    const QColor red = QColor::fromHsvF(0, 1, 1);
    const QColor blue = QColor::fromCmykF(1, 1, 0, 0);
    const QColor half = recPlayed(QStringLiteral("styleUnit2D.gradientUnit.color"), red, blue, 0.5).value<QColor>();
    EXPECT_NEAR(half.redF(), 0.5, 1e-4);
    EXPECT_NEAR(half.greenF(), 0.0, 1e-4);
    EXPECT_NEAR(half.blueF(), 0.5, 1e-4);
    EXPECT_NEAR(half.alphaF(), 1.0, 1e-4);
    // A spring past the end leaves the range, and the blend keeps going from
    // there instead of clamping.
    const QColor past = recPlayed(QStringLiteral("color"), QColor::fromRgbF(0.2f, 0.2f, 0.2f), QColor::fromRgbF(1, 1, 1), 1.2)
                            .value<QColor>();
    // Components outside the range are kept at half precision.
    EXPECT_NEAR(past.redF(), 1.16, 1e-3);
    // Half way from 1.16 to 1 is 1.08. A start clamped to the usual range would give 1.0 here.
    const QColor back = recPlayed(QStringLiteral("color"), past, QColor::fromRgbF(1, 1, 1), 0.5).value<QColor>();
    EXPECT_NEAR(back.redF(), 1.08, 1e-3);
}
