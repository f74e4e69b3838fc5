/*
 * Tests the strip that records key frames, from its buttons and key-frame line down to the
 * document's recorder, timeline, undo manager and defaults. The fixture builds a temporary
 * workspace, a document and a window for each test. A test then either installs the fake recorder
 * and timeline, which log requests and expose their state, or fills the document's own recorder
 * from an archive. Both ways end in a setDocument call, so that the strip reads the recorder again
 * before anything is checked.
 */
#include "Sources/Window/GXRecorderStrip.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3DocumentServices.h"
#include "Sources/Core3/GXLayersController.h"
#include "Sources/Core3/GXUndoManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/GXKeyframeLineView.h"
#include "Sources/Window/GXRecorderAnnotationPanel.h"
#include "Sources/Window/GXWindowController.h"
#include "Tests/Support/TestPaths.h"
#include "Tests/Support/TestWorkspace.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These keys serve both the fake recorder and the archives given to the document's own recorder,
// so one layout has to suit both.
const QString kFrames = QStringLiteral("frames");
const QString kZeroFrame = QStringLiteral("zero_frame");
const QString kClosed = QStringLiteral("closed");

// A recorder that keeps its state in plain fields, as the animation side's
// would: a starting state, key frames, the loop flag and the key point being
// edited.
struct FakeRecorder final : GXRecorderInterface
{
    // The starting state is not counted. Key point 0 is the starting state and key points 1 to
    // frameCount() are the frames, so two frames make three buttons on the line.
    qsizetype frameCount() const override { return frameList.size(); }
    bool hasZeroFrame() const override { return zero; }
    QVariantMap serialize() const override
    {
        // A starting state alone is no animation yet and archives as an empty map.
        if (!zero || frameList.isEmpty())
            return {};
        return {{kFrames, frameList}, {kZeroFrame, QVariantMap{}}, {kClosed, closed}};
    }
    void deserialize(const QVariantMap& archive) override
    {
        // Only the presence of the key counts, which is why serialize() can store an empty map
        // under it. Missing frames read as an empty list and a missing loop flag as false.
        zero = archive.contains(kZeroFrame);
        frameList = archive.value(kFrames).toList();
        closed = archive.value(kClosed).toBool();
    }
    QVariantList frames() const override { return frameList; }
    bool recorderClosed() const override { return closed; }
    int indexOfEditingKeypoint() const override { return editing; }
    void stopEditingKeypoint() override
    {
        // -1 means that no key point is being edited; 0 would be the starting state. The counter
        // tells this call apart from the timeline's direct writes to the same field.
        editing = -1;
        ++stopCount;
    }
    void removeKeypoint(int index) override
    {
        // Index 0, the starting state, cannot be removed here, and an index past the last frame is
        // ignored.
        if (index <= 0 || index > frameList.size())
            return;
        // Compared before the removal changes the size. With two frames in a closed loop, index 2
        // is the loop frame and opens the loop, while index 1 leaves it closed.
        if (closed && index == frameList.size())
            closed = false;
        frameList.removeAt(index - 1);
    }
    void cleanUp() override
    {
        editing = -1;
        zero = false;
        closed = false;
        frameList.clear();
    }

    bool zero = false;
    QVariantList frameList;
    bool closed = false;
    int editing = -1;
    int stopCount = 0;
};

// The document's timeline operations over the fake recorder, noting what
// the window asked.
struct FakeTimeline final : GXTimelineInterface
{
    // Keeps a reference, not a copy: the strip reads from the recorder what these operations write
    // to it.
    explicit FakeTimeline(FakeRecorder& recorder) : recorder(recorder) {}
    void addTimelinePoint(double duration) override
    {
        calls << QStringLiteral("add %1").arg(duration);
        // The first call only makes the starting state and opens it for editing; its duration is
        // logged but not stored.
        if (!recorder.zero) {
            recorder.zero = true;
            recorder.editing = 0;
            return;
        }
        recorder.frameList.append(QVariantMap{{QStringLiteral("time"), duration}});
        // The size after appending is the new frame's key point number: the first frame gets 1.
        recorder.editing = int(recorder.frameList.size());
    }
    void addTimelineLoopPoint(double duration) override
    {
        // Logged ahead of the check below, so a refused request shows up in the calls too.
        calls << QStringLiteral("loop %1").arg(duration);
        if (recorder.closed || !recorder.zero)
            return;
        recorder.frameList.append(QVariantMap{{QStringLiteral("time"), duration}});
        recorder.closed = true;
        // Unlike an added frame, the loop frame is not left open for editing.
        recorder.editing = -1;
    }
    void editTimelinePointAtIndex(int index) override
    {
        calls << QStringLiteral("edit %1").arg(index);
        recorder.editing = index;
    }
    void stopRecording(QObject*) override { recorder.editing = -1; }
    void createMovie(QObject*) override { calls << QStringLiteral("movie"); }

    FakeRecorder& recorder;
    QStringList calls;
};

// Holds one workspace, document and window per test. The document owns the recorder and timeline,
// and the window hands out the strip, so the three raw pointers are borrowed and valid only while
// those owners keep the objects.
class GXRecorderStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Also fills in defaults, which the tests read and write directly.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        window = std::make_unique<GXWindowController>();
        window->resize(1280, 800);
        window->setDocument(document.get());
        window->layoutViewContainersWithAnimation(false);
        strip = window->recorderStrip();
    }
    void TearDown() override
    {
        // The window goes first because it still points at the document. The workspace locations
        // are global and are reset last, before the temporary folder is removed.
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // Gives the document the fake recorder and timeline.
    void useFakes()
    {
        auto owned = std::make_unique<FakeRecorder>();
        // The plain pointer is taken before ownership moves to the document, so that tests can
        // still look into the fake. A second call replaces both fakes, and pointers saved from the
        // first must not be used again.
        recorder = owned.get();
        document->setRecorder(std::move(owned));
        auto operations = std::make_unique<FakeTimeline>(*recorder);
        timeline = operations.get();
        document->setTimeline(std::move(operations));
        // The same document is set again to make the window pick up the new recorder and timeline.
        window->setDocument(document.get());
    }

    struct ButtonStates
    {
        bool add, exportAnimation, loop, clear;
        bool operator==(const ButtonStates&) const = default;
    };
    ButtonStates buttonStates() const
    {
        // The order must match the fields: record is add, save is exportAnimation, then loop, and
        // trash is clear.
        return {strip->recorderRecordButton()->isEnabled(), strip->recorderSaveButton()->isEnabled(),
                strip->recorderLoopButton()->isEnabled(), strip->recorderTrashButton()->isEnabled()};
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    GXRecorderStrip* strip = nullptr;
    FakeRecorder* recorder = nullptr;
    FakeTimeline* timeline = nullptr;
};

TEST_F(GXRecorderStripTest, RecordingButtonOpensAndClosesTheStrip)
{
    // With the opt-out stored beforehand, the annotation panel stays out of a test that is only
    // about the strip.
    defaults->setBool(true, GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject);
    GXIconButton* button = window->recordingButton();
    EXPECT_FALSE(window->isRecorderPanelVisible());
    button->click();
    EXPECT_TRUE(window->isRecorderPanelVisible());
    EXPECT_EQ(button->imageName(), QStringLiteral("GX_icon_recording_stop"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Close"));
    button->click();
    EXPECT_FALSE(window->isRecorderPanelVisible());
    EXPECT_EQ(button->imageName(), QStringLiteral("GX_icon_recording"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Create Animation"));
}

TEST_F(GXRecorderStripTest, ButtonStatesFollowTheRecorder)
{
    struct Case
    {
        const char* name;
        // Key points added, then whether the loop is closed and the
        // animation cleared.
        int adds;
        bool loop;
        bool clear;
        ButtonStates expected;
    };
    // Adding needs an open loop, exporting needs a frame, looping needs both, and clearing needs
    // at least a starting state. Two adds give the starting state and one frame; closing the loop
    // appends a second frame and turns add and loop off.
    const Case cases[] = {
        {"empty", 0, false, false, {true, false, false, false}},
        {"starting state only", 1, false, false, {true, false, false, true}},
        {"one key frame", 2, false, false, {true, true, true, true}},
        {"loop closed", 2, true, false, {false, true, false, true}},
        {"after clear", 3, true, true, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFakes();
        // With an argument this name is the button's action; without one it returns the button.
        // Calling the action directly works whether or not the button is enabled.
        for (int i = 0; i < c.adds; ++i)
            strip->recorderRecordButton(nullptr);
        if (c.loop)
            strip->recorderLoopButton(nullptr);
        if (c.clear)
            strip->recorderTrashButton(nullptr);
        EXPECT_EQ(buttonStates(), c.expected);
    }
}

TEST_F(GXRecorderStripTest, WithoutTimelineOperationsOnlyClearingIsOffered)
{
    // A starting state and two frames in an open loop would allow all four buttons if there were
    // timeline operations. None are installed here, so add, export and loop go off, and clear,
    // which needs only the recorder, stays on.
    document->recorder()->deserialize({{kFrames, QVariantList{QVariantMap{}, QVariantMap{}}}, {kZeroFrame, QVariantMap{}}});
    window->setDocument(document.get());
    EXPECT_EQ(buttonStates(), (ButtonStates{false, false, false, true}));
    // The animation came with the file: the recording button says so.
    EXPECT_TRUE(window->recordingButton()->markColor().isValid());
}

TEST_F(GXRecorderStripTest, AddingAndLoopingUseTheDefaultDuration)
{
    useFakes();
    strip->recorderRecordButton(nullptr);
    strip->recorderRecordButton(nullptr);
    strip->recorderLoopButton(nullptr);
    strip->recorderSaveButton(nullptr);
    // QString::arg writes the double 1.0 as "1". Both adds are logged alike, though the first only
    // made the starting state.
    EXPECT_EQ(timeline->calls, (QStringList{"add 1", "add 1", "loop 1", "movie"}));
    // The starting state, the key frame and the loop frame.
    EXPECT_EQ(strip->recorderKeyframeLineView()->keyframes().size(), 3);
    // A button's tag is its key point number, so the loop frame after one key frame has tag 2.
    EXPECT_EQ(strip->recorderKeyframeLineView()->keyframes().at(2)->tag(), 2);
}

TEST_F(GXRecorderStripTest, ClickingTheEditedKeyFrameStopsEditingAndAgainStartsIt)
{
    useFakes();
    strip->recorderRecordButton(nullptr);
    strip->recorderRecordButton(nullptr);
    // The first add edits key point 0, the second appends a frame and edits key point 1.
    ASSERT_EQ(recorder->editing, 1);
    GXSmartButton* keyframe = strip->recorderKeyframeLineView()->keyframes().at(1);
    ASSERT_EQ(keyframe->tag(), 1);
    EXPECT_TRUE(keyframe->isSelected());

    int selectionPosts = 0;
    QObject observer;
    // Counts only posts whose object is this window's edit view. The block refers to a local
    // counter, so the observer is removed before the test ends.
    NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, window->editView(),
                                                    &observer, [&](const Notification&) { ++selectionPosts; });
    // Emitting the line's signal stands in for a mouse click on the key frame.
    emit strip->recorderKeyframeLineView()->keyframeClickedOn(keyframe);
    EXPECT_EQ(recorder->editing, -1);
    // The count shows that the strip went through stopEditingKeypoint(), as the -1 alone could
    // have come from the timeline.
    EXPECT_EQ(recorder->stopCount, 1);
    EXPECT_FALSE(keyframe->isSelected());
    EXPECT_FALSE(timeline->calls.contains(QStringLiteral("edit 1")));
    EXPECT_EQ(selectionPosts, 0);

    emit strip->recorderKeyframeLineView()->keyframeClickedOn(keyframe);
    EXPECT_EQ(recorder->editing, 1);
    EXPECT_EQ(timeline->calls.last(), QStringLiteral("edit 1"));
    EXPECT_TRUE(keyframe->isSelected());
    // The inspectors follow the moved layers.
    EXPECT_EQ(selectionPosts, 1);
    NotificationCenter::defaultCenter().removeObservers(&observer);
}

TEST_F(GXRecorderStripTest, ContentPanelClickStopsEditing)
{
    useFakes();
    strip->recorderRecordButton(nullptr);
    // Key point 0 counts as being edited, so a test for a non-zero index would miss the starting
    // state.
    ASSERT_EQ(recorder->editing, 0);
    strip->recorderContentViewMouseAction(strip->recorderContentView());
    EXPECT_EQ(recorder->editing, -1);
}

TEST_F(GXRecorderStripTest, RemovingKeyFramesKeepsTheStartingState)
{
    // A closed animation as the file keeps it: the loop frame is last.
    const QVariantMap archive{{kFrames, QVariantList{QVariantMap{{"time", 1.0}}, QVariantMap{{"time", 2.0}}}},
                              {kZeroFrame, QVariantMap{{"time", 2.0}}},
                              {kClosed, true}};
    document->recorder()->deserialize(archive);
    window->setDocument(document.get());
    GXKeyframeLineView* line = strip->recorderKeyframeLineView();
    line->setAllowEditing(true);
    ASSERT_EQ(line->keyframes().size(), 3);

    // Button 0 is the starting state: the request is ignored and must not mark the document as
    // edited.
    emit line->removeKeyframeClickedOn(line->keyframes().at(0));
    EXPECT_EQ(document->recorder()->frameCount(), 2);
    EXPECT_FALSE(document->isDocumentEdited());

    // Button 2 is the loop frame, the last of two. Removing it opens the loop and leaves one
    // frame, so the line shows two buttons.
    emit line->removeKeyframeClickedOn(line->keyframes().at(2));
    EXPECT_EQ(document->recorder()->frameCount(), 1);
    EXPECT_FALSE(document->recorder()->recorderClosed());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(line->keyframes().size(), 2);
}

TEST_F(GXRecorderStripTest, LayoutFrames)
{
    struct Case
    {
        double lineWidth;
        qsizetype frameCount;
        QRectF split;
        QRectF container, content, scrollView;
    };
    // The content is 163 wide plus the line, plus 15 when there are frames: 163 + 100 + 15 = 278.
    // The container adds 20 and ends 10 short of the split's right edge: 800 - 10 - 298 = 492. The
    // scroller is the content less 178: 278 - 178 = 100. In the narrow case 1178 is cut to 500 -
    // 20 = 480, which puts the container at 500 - 10 - 500 = -10.
    const Case cases[] = {
        // No key frames: only the buttons' room (the scroller has no width).
        {0, 0, {0, 0, 800, 600}, {607, 26, 183, 80}, {20, 20, 163, 60}, {15, 4, -15, 52}},
        {100, 0, {0, 0, 800, 600}, {507, 26, 283, 80}, {20, 20, 263, 60}, {15, 4, 85, 52}},
        // With frames the line gets 15 more.
        {100, 2, {0, 0, 800, 600}, {492, 26, 298, 80}, {20, 20, 278, 60}, {15, 4, 100, 52}},
        // A narrow area: the split's width less 20.
        {1000, 5, {0, 0, 500, 400}, {-10, 26, 500, 80}, {20, 20, 480, 60}, {15, 4, 302, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineWidth);
        // The y of 26 is the same for splits 600 and 400 high, as it is measured from the bottom
        // edge. The placement test below finds it in Qt's downward coordinates as the split's
        // height less 26.
        const GXRecorderStrip::Frames frames = GXRecorderStrip::layoutFrames(c.lineWidth, c.frameCount, c.split);
        EXPECT_EQ(frames.container, c.container);
        EXPECT_EQ(frames.content, c.content);
        EXPECT_EQ(frames.scrollView, c.scrollView);
        EXPECT_EQ(frames.lineY, 12);
    }
}

TEST_F(GXRecorderStripTest, StripSitsInTheLowerRightOfTheCanvasArea)
{
    defaults->setBool(true, GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject);
    useFakes();
    // Shown, so that the window's areas take their sizes.
    window->show();
    strip->recorderButton(nullptr);
    strip->recorderRecordButton(nullptr);
    strip->recorderRecordButton(nullptr);
    QWidget* split = window->rightSplitView();
    // Guards the checks below: in a narrower area the width limit could apply even to these few
    // key frames.
    ASSERT_GT(split->width(), 500);
    const QRect container = strip->recorderContainerView()->geometry();
    // QRect::right() and bottom() name the last pixel inside, one less than the edge, hence the +
    // 1.
    EXPECT_EQ(container.right() + 1, split->width() - 10);
    EXPECT_EQ(container.bottom() + 1, split->height() - 26);
    EXPECT_EQ(container.height(), 80);
    // The window narrows: the strip keeps to the right edge.
    window->resize(900, 800);
    window->layoutViewContainersWithAnimation(false);
    EXPECT_EQ(strip->recorderContainerView()->geometry().right() + 1, split->width() - 10);
    EXPECT_EQ(strip->recorderKeyframeLineScrollView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // More key frames than the area holds: the strip takes the area's width
    // less 20 and the line scrolls inside it.
    for (int i = 0; i < 20; ++i)
        strip->recorderRecordButton(nullptr);
    // The limit from the last case of LayoutFrames, now on real widgets: twenty more frames make
    // the line wider than the area, and the scroll bar becomes available.
    EXPECT_EQ(strip->recorderContentView()->width(), split->width() - 20);
    EXPECT_EQ(strip->recorderKeyframeLineScrollView()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(GXRecorderStripTest, AnnotationPanelOptOutRoundTrip)
{
    strip->recorderButton(nullptr);
    ASSERT_TRUE(strip->hasRecorderAnnotationPanel());
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->recorderAnnotationDontShowButton()->isChecked());

    // Closed with the box off: it shows again next time.
    strip->recorderButton(nullptr);
    EXPECT_FALSE(panel->isVisible());
    // An unticked box is written as well: a valid object proves that a value was stored, which a
    // false reading alone need not.
    EXPECT_TRUE(defaults->objectForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject).isValid());
    EXPECT_FALSE(defaults->boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject));
    strip->recorderButton(nullptr);
    EXPECT_TRUE(panel->isVisible());

    panel->recorderAnnotationDontShowButton()->setChecked(true);
    // The panel's own close button stores the box too and leaves the strip open.
    panel->recorderAnnotationPerformCloseButton(nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(defaults->boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject));

    // The strip is still open, so the first call closes it and the second opens it again, now
    // without the panel.
    strip->recorderButton(nullptr);
    strip->recorderButton(nullptr);
    EXPECT_TRUE(window->isRecorderPanelVisible());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(GXRecorderStripTest, ClosingTheWindowClosesTheNoteAndRemembersItsBox)
{
    strip->recorderButton(nullptr);
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    ASSERT_TRUE(panel->isVisible());
    panel->recorderAnnotationDontShowButton()->setChecked(true);
    // Neither the panel's close button nor the strip's button is used, so closing the window has
    // to store the ticked box itself.
    window->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(defaults->boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject));
}

TEST_F(GXRecorderStripTest, HelpButtonOpensTheShippedPage)
{
    TestPaths::useSourceResources();
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    QUrl opened;
    // Catches the address instead of passing it to the desktop. It writes to a local variable, so
    // the button may only be clicked while this test runs.
    panel->setUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    panel->recorderAnnotationHelpButton()->click();
    ASSERT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(opened.toLocalFile().endsWith(QStringLiteral("Help/animation_create.html")));
    EXPECT_TRUE(QFileInfo(opened.toLocalFile()).isFile());
}

TEST_F(GXRecorderStripTest, ClearIsOneUndoStepThatRestoresTheAnimation)
{
    // The extra "private" entry is none of the recorder's known keys. It must survive the undo, so
    // clearing has to keep the whole archive and not just frames, starting state and loop flag.
    const QVariantMap archive{{kFrames, QVariantList{QVariantMap{{"time", 1.0}}, QVariantMap{{"time", 1.5}}}},
                              {kZeroFrame, QVariantMap{{"time", 1.5}}},
                              {kClosed, true},
                              {QStringLiteral("private"), QStringLiteral("kept")}};
    document->recorder()->deserialize(archive);
    window->setDocument(document.get());
    ASSERT_FALSE(document->isDocumentEdited());

    // The inner call returns the button, which the outer one takes as the sender of the action.
    strip->recorderTrashButton(strip->recorderTrashButton());
    EXPECT_EQ(document->recorder()->frameCount(), 0);
    EXPECT_FALSE(document->recorder()->hasZeroFrame());
    EXPECT_TRUE(document->recorder()->serialize().isEmpty());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(strip->recorderTrashButton()->isEnabled());
    GXUndoManager* undo = document->undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Clear Animation"));

    undo->undo();
    EXPECT_EQ(document->recorder()->serialize(), archive);
    // Undoing the only change brings the document back to unedited, not just the animation back.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(strip->recorderTrashButton()->isEnabled());
    EXPECT_EQ(strip->recorderKeyframeLineView()->keyframes().size(), 3);

    undo->redo();
    EXPECT_TRUE(document->recorder()->serialize().isEmpty());
    // One redo uses up the redo stack, so the clear was registered as a single step.
    EXPECT_FALSE(undo->canRedo());
}

} // namespace

