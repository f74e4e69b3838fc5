#include "Sources/Core3/GX3DocumentServices.h"

#include <gtest/gtest.h>

namespace {

const QString kFrames = QStringLiteral("frames");
const QString kZeroFrame = QStringLiteral("zero_frame");
const QString kClosed = QStringLiteral("closed");

QVariantMap frame(double time)
{
    return {{QStringLiteral("time"), time}};
}

// An animation of two key frames whose loop is closed: the loop frame, the
// starting state's dictionary, is the last entry.
QVariantMap closedAnimation()
{
    return {{kFrames, QVariantList{frame(1), frame(2), frame(0.5)}}, {kZeroFrame, frame(0.5)}, {kClosed, true}};
}

TEST(GXKeptRecorderTest, ReadsWhatTheStripNeedsFromTheArchive)
{
    GXKeptRecorder recorder;
    EXPECT_FALSE(recorder.isLoaded());
    EXPECT_FALSE(recorder.hasZeroFrame());
    recorder.deserialize(closedAnimation());
    EXPECT_TRUE(recorder.isLoaded());
    EXPECT_TRUE(recorder.hasZeroFrame());
    EXPECT_TRUE(recorder.recorderClosed());
    EXPECT_EQ(recorder.frames().size(), 3);
    EXPECT_EQ(recorder.frameCount(), 3);
    EXPECT_EQ(recorder.indexOfEditingKeypoint(), -1);
}

TEST(GXKeptRecorderTest, RemovingKeyPoints)
{
    struct Case
    {
        int index;
        qsizetype framesLeft;
        bool closed;
    };
    const Case cases[] = {
        {-1, 3, true}, {0, 3, true}, // the starting state stays
        {1, 2, true},  {2, 2, true}, // a key frame of a closed animation
        {3, 2, false},               // the loop frame opens the loop
        {4, 3, true},                // past the end: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        GXKeptRecorder recorder;
        recorder.deserialize(closedAnimation());
        recorder.removeKeypoint(c.index);
        EXPECT_EQ(recorder.frameCount(), c.framesLeft);
        EXPECT_EQ(recorder.recorderClosed(), c.closed);
        EXPECT_TRUE(recorder.hasZeroFrame());
    }
}

TEST(GXKeptRecorderTest, CleanUpForgetsTheAnimationButNotThatItWasRead)
{
    GXKeptRecorder recorder;
    recorder.deserialize(closedAnimation());
    recorder.cleanUp();
    EXPECT_TRUE(recorder.serialize().isEmpty());
    EXPECT_EQ(recorder.frameCount(), 0);
    EXPECT_FALSE(recorder.hasZeroFrame());
    EXPECT_FALSE(recorder.recorderClosed());
    EXPECT_TRUE(recorder.isLoaded());
}

} // namespace
