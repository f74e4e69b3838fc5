/*
 * Drives the recorder strip inside a real document window, partly by calling the functions behind
 * its buttons and partly with mouse events, and compares the recorder, the key-frame line and the
 * layers afterwards. The fixture gives each test its own settings, document and window. Positions
 * on the line count from 0, the starting state, so position n belongs to frames()[n - 1] of the
 * recorder, and the arrow at index n edits frames()[n]. Pressing "+" adds a point and makes it the
 * edited one, and changes to a layer go into that point; they therefore have to follow the press.
 */
#include "Sources/Window/Animation/GXRecorderStrip.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Window/Animation/GXKeyframeLineView.h"
#include "Sources/Window/Animation/GXRecorderAnnotationPanel.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestPaths.h"
#include "Tests/Support/TestWorkspace.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keys of the map that the recorder reads and writes. Tests build such maps by hand, so the
// spelling has to match what deserialize() looks up.
const QString kFrames = QStringLiteral("frames");
const QString kZeroFrame = QStringLiteral("zero_frame");
const QString kClosed = QStringLiteral("closed");

class GXRecorderStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The locations are set before anything that might read a setting is created. The call
        // also fills defaults, which is null until then and through which the tests read and write
        // preferences.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        window = std::make_unique<GXWindowController>();
        window->resize(1280, 800);
        // The window is handed a plain pointer; the fixture keeps ownership of the document and
        // has to keep it alive as long as the window uses it.
        window->setDocument(document.get());
        // Laid out without animation, so that the geometry is final when the call returns.
        window->layoutViewContainersWithAnimation(false);
        // The strip comes from the window and is not deleted here. It stays the same when another
        // document is set, which is why freshDocument() does not fetch it again.
        strip = window->recorderStrip();
    }
    void TearDown() override
    {
        // The window goes first because it still points to the document. The locations are reset
        // last, when nothing that used them is left.
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // A new, empty document in the window.
    void freshDocument()
    {
        auto next = std::make_unique<GX3Document>();
        next->setSize(QSizeF(540, 300));
        // The window moves to the new document before the assignment below destroys the old one.
        // In the other order it would hold a dangling pointer for a moment.
        window->setDocument(next.get());
        document = std::move(next);
    }
    GXRecorder& recorder() const { return *document->recorder(); }
    // The starting state and that many key frames, through the strip.
    void addKeyPoints(int count)
    {
        // The first press stores the starting state and each further one a key frame. A count of 3
        // thus gives three points on the line but two frames in the recorder, and leaves position
        // 2 being edited.
        for (int i = 0; i < count; ++i)
            strip->recorderRecordButton(nullptr);
    }

    struct ButtonStates
    {
        bool add, exportAnimation, loop, clear;
        // The defaulted comparison covers all four flags, so a test can check the whole row of
        // buttons at once.
        bool operator==(const ButtonStates&) const = default;
    };
    ButtonStates buttonStates() const
    {
        // The values are matched to the fields by position: add, export, loop, clear.
        return {strip->recorderRecordButton()->isEnabled(), strip->recorderSaveButton()->isEnabled(),
                strip->recorderLoopButton()->isEnabled(), strip->recorderTrashButton()->isEnabled()};
    }

    // Declared first and so destroyed last: the folder on disk outlives the settings, the document
    // and the window.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    GXRecorderStrip* strip = nullptr;
};

TEST_F(GXRecorderStripTest, RecordingButtonOpensAndClosesTheStrip)
{
    // Keeps the explanatory note from appearing, so that the strip alone opens and closes.
    defaults->setBool(true, GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject);
    GXIconButton* button = window->recordingButton();
    EXPECT_FALSE(window->isRecorderPanelVisible());
    button->click();
    EXPECT_TRUE(window->isRecorderPanelVisible());
    // Icon and tool tip tell what the next click will do, so they change over together with the
    // strip.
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
    // The flags read add, export, loop, clear. With the starting state alone there is nothing to
    // play, so export and loop stay off, yet there is something to clear. A closed loop takes no
    // further points and cannot be closed again.
    const Case cases[] = {
        {"empty", 0, false, false, {true, false, false, false}},
        {"starting state only", 1, false, false, {true, false, false, true}},
        {"one key frame", 2, false, false, {true, true, true, true}},
        {"loop closed", 2, true, false, {false, true, false, true}},
        {"after clear", 3, true, true, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDocument();
        addKeyPoints(c.adds);
        // The loop is closed before the clearing. "after clear" expects add to be enabled again,
        // which shows that clearing opens the loop as well.
        if (c.loop)
            strip->recorderLoopButton(nullptr);
        if (c.clear)
            strip->recorderTrashButton(nullptr);
        EXPECT_EQ(buttonStates(), c.expected);
    }
}

TEST_F(GXRecorderStripTest, AnAnimationFromTheFileIsOffered)
{
    // Two frames and a starting state with nothing in them: that they exist is enough for the
    // buttons. The map has no "closed" entry, so add and loop are offered too.
    document->recorder()->deserialize({{kFrames, QVariantList{QVariantMap{}, QVariantMap{}}}, {kZeroFrame, QVariantMap{}}});
    // deserialize() goes past the strip, so the same document is set once more to make the window
    // take in the new animation.
    window->setDocument(document.get());
    EXPECT_EQ(buttonStates(), (ButtonStates{true, true, true, true}));
    // The animation came with the file: the recording button says so.
    EXPECT_TRUE(window->recordingButton()->markColor().isValid());
}

TEST_F(GXRecorderStripTest, AddingAndLoopingUseTheDefaultDuration)
{
    int chosen = 0;
    // Takes the place of the file dialog. It counts the request and returns an empty path, so no
    // destination is named.
    window->setMovieFileChooser([&chosen] {
        ++chosen;
        return QString();
    });
    addKeyPoints(2);
    strip->recorderLoopButton(nullptr);
    strip->recorderSaveButton(nullptr);
    EXPECT_EQ(chosen, 1) << "the export asks for its file";
    // Two points give one frame, and closing the loop adds the second.
    ASSERT_EQ(recorder().frameCount(), 2);
    EXPECT_DOUBLE_EQ(recorder().frames()[0]->time(), GXRecorder::defaultFrameDuration);
    EXPECT_DOUBLE_EQ(recorder().frames()[1]->time(), GXRecorder::defaultFrameDuration);
    EXPECT_TRUE(recorder().recorderClosed());
    // The starting state, the key frame and the loop frame.
    ASSERT_EQ(strip->recorderKeyframeLineView()->frameCount(), 3);
    // The tag is the position on the line, here that of the loop frame.
    EXPECT_EQ(strip->recorderKeyframeLineView()->lineViews().at(2)->tag(), 2);
}

TEST_F(GXRecorderStripTest, ClickingTheEditedKeyFrameStopsEditingAndAgainStartsIt)
{
    std::shared_ptr<GX3Layer> shared = GX3Layer::defaultLayer3D(false, document->size());
    document->addLayer(shared);
    addKeyPoints(2);
    ASSERT_EQ(recorder().indexOfEditingKeypoint(), 1);
    GXSmartButton* keyframe = strip->recorderKeyframeLineView()->lineViews().at(1);
    // The tag tells the line which point a button stands for, so it has to agree with the position
    // the button was taken from.
    ASSERT_EQ(keyframe->tag(), 1);
    EXPECT_TRUE(keyframe->isSelected());

    int selectionPosts = 0;
    QObject observer;
    // Counts the posts of this window's canvas alone. The handler refers to a local variable, so
    // it has to be removed before the test returns.
    NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, window->editView(),
                                                    &observer, [&](const Notification&) { ++selectionPosts; });
    strip->recorderKeyframeLineView()->keyframeButton(keyframe);
    // -1 stands for no point being edited.
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), -1);
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_FALSE(keyframe->isSelected());
    // Ending the editing leaves the layers where they are, so nobody needs to be told.
    EXPECT_EQ(selectionPosts, 0);

    // The starting state: the layer goes back to where it started.
    const QPointF start = shared->originPoint();
    // The first of three clicks that start editing: this one on position 1, then one on 0, then 1
    // again. Each of them posts one selection change, which makes the 3 expected at the end; the
    // change of origin in between adds none.
    strip->recorderKeyframeLineView()->keyframeButton(keyframe);
    // Position 1 is being edited again, so the new origin belongs to that key frame and the
    // starting state keeps the old one.
    document->setValueWithKeyPathForLayer(start + QPointF(50, 20), QStringLiteral("originPoint"), shared.get());
    strip->recorderKeyframeLineView()->keyframeButton(strip->recorderKeyframeLineView()->lineViews().at(0));
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), 0);
    EXPECT_EQ(shared->originPoint(), start);
    EXPECT_TRUE(strip->recorderKeyframeLineView()->lineViews().at(0)->isSelected());
    strip->recorderKeyframeLineView()->keyframeButton(keyframe);
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), 1);
    EXPECT_EQ(shared->originPoint(), start + QPointF(50, 20));
    EXPECT_TRUE(keyframe->isSelected());
    // The inspectors follow the moved layers.
    EXPECT_EQ(selectionPosts, 3);
    NotificationCenter::defaultCenter().removeObservers(&observer);
}

TEST_F(GXRecorderStripTest, AMoveOnTheCanvasIsRecordedIntoTheEditedKeyFrameAndPlayedBack)
{
    // The note floats over the canvas area and could catch a mouse press meant for the layer.
    defaults->setBool(true, GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject);
    // A filled rectangle: a press anywhere inside it hits it.
    const BezierPath outline = BezierPath::bezierPathWithRect(QRectF(0, 0, 120, 80));
    std::shared_ptr<GX3Layer> shared = GX3Layer::defaultLayer3D(
        false, document->size(), std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(outline)));
    GX3Layer* layer = shared.get();
    document->addLayer(shared);
    window->show();
    // Mouse events and the mapping to canvas coordinates need a window that is on screen with its
    // final size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    GXView* view = window->editView();
    ASSERT_TRUE(view);
    // The simulated mouse takes whole widget pixels, whereas the layer is placed in document
    // coordinates. The canvas does the conversion, so zoom and scroll position do not matter.
    const auto at = [view](const QPointF& point) { return view->documentToWidget().map(point).toPoint(); };

    // The strip opened and "+" pressed twice: the starting state, then key
    // frame 1, which is being edited.
    QTest::mouseClick(window->recordingButton(), Qt::LeftButton);
    QTest::mouseClick(strip->recorderRecordButton(), Qt::LeftButton);
    QTest::mouseClick(strip->recorderRecordButton(), Qt::LeftButton);
    ASSERT_EQ(recorder().indexOfEditingKeypoint(), 1);
    GXKeyframeLineView* line = strip->recorderKeyframeLineView();
    ASSERT_EQ(line->frameCount(), 2);

    // The layer dragged by its middle on the canvas.
    const QPointF start = layer->originPoint();
    const QPointF middle = layer->bounds().center();
    const QPointF offset(60, 30);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(middle));
    // The stop half way gives the drag a movement before it reaches its end, as a real mouse
    // would.
    QTest::mouseMove(view, at(middle + offset / 2));
    QTest::mouseMove(view, at(middle + offset));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(middle + offset));
    const QPointF moved = layer->originPoint();
    // The limits are two thirds of the offset of 60 and 30. The test needs a clear move, not one
    // exact to the pixel, and later checks use the position that was really reached.
    ASSERT_GT(moved.x() - start.x(), 40);
    ASSERT_GT(moved.y() - start.y(), 20);
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), 1) << "the drag leaves key frame 1 being edited";

    // Key point 1 (the starting state) shows the layer where it started,
    // key point 2 (key frame 1) where it was moved to.
    QTest::mouseClick(line->lineViews().at(0), Qt::LeftButton);
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), 0);
    EXPECT_EQ(layer->originPoint(), start);
    // Going back to the key frame has to bring back the recorded position exactly, hence the
    // equality with moved and not a tolerance.
    QTest::mouseClick(line->lineViews().at(1), Qt::LeftButton);
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), 1);
    EXPECT_EQ(layer->originPoint(), moved);
    // Playback half way through the transition.
    const QList<GXRecorderSamplePtr> half = recorder().samplesForTime(0.5, 0);
    // Reading the samples changes nothing by itself; this call writes them to the layers. At 0.5
    // the first transition of one second is half done, and the layer must lie strictly between its
    // two positions, wherever the timing curve puts it.
    GXRecorder::applySamples(*document, half);
    EXPECT_GT(layer->originPoint().x(), start.x());
    EXPECT_LT(layer->originPoint().x(), moved.x());
}

TEST_F(GXRecorderStripTest, FollowingTheAnnotationsStepsGivesTheMotionThatWasMade)
{
    const BezierPath outline = BezierPath::bezierPathWithRect(QRectF(0, 0, 120, 80));
    std::shared_ptr<GX3Layer> shared = GX3Layer::defaultLayer3D(
        false, document->size(), std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(outline)));
    GX3Layer* layer = shared.get();
    document->addLayer(shared);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    GXView* view = window->editView();
    const auto at = [view](const QPointF& point) { return view->documentToWidget().map(point).toPoint(); };
    // One path for both ways: reading takes it on the layer itself, writing goes through the
    // selection with "selection." in front.
    const QString colorPath = QStringLiteral("styleUnit2D.gradientUnit.color");
    // If the path cannot be read, the result is an empty variant and so an invalid colour, which
    // then fails the comparisons instead of ending the test.
    const auto colorOf = [&] { return KeyValue::valueForKeyPath(layer, colorPath).valueOr({}).value<QColor>(); };

    // The strip opens with its note; the note's steps put each change after
    // its "+".
    QTest::mouseClick(window->recordingButton(), Qt::LeftButton);
    // The opt-out is not set here, so opening the strip brings up the note.
    ASSERT_TRUE(strip->hasRecorderAnnotationPanel());
    auto* note = strip->recorderAnnotationPanel()->findChild<QLabel*>(QStringLiteral("recorderAnnotationText"));
    ASSERT_NE(note, nullptr);
    const QStringList steps = note->text().split(u'\n');
    ASSERT_EQ(steps.size(), 3);
    EXPECT_TRUE(steps[0].startsWith(QStringLiteral("1. Press +")));
    EXPECT_TRUE(steps[1].startsWith(QStringLiteral("2. Press + again")));
    // The wording must put the press before the change. If "then move" were missing, indexOf()
    // would give -1 and the check would fail as well.
    EXPECT_LT(steps[1].indexOf(QStringLiteral("+")), steps[1].indexOf(QStringLiteral("then move")));

    // Step 1, then step 2 with a move, then step 2 again with a new colour.
    const QPointF start = layer->originPoint();
    const QColor firstColor = colorOf();
    QTest::mouseClick(strip->recorderRecordButton(), Qt::LeftButton);
    // The second press comes before the drag, so the move goes into key frame 1 and leaves the
    // starting state alone.
    QTest::mouseClick(strip->recorderRecordButton(), Qt::LeftButton);
    const QPointF middle = layer->bounds().center();
    const QPointF offset(60, 30);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(middle));
    QTest::mouseMove(view, at(middle + offset / 2));
    QTest::mouseMove(view, at(middle + offset));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(middle + offset));
    const QPointF moved = layer->originPoint();
    ASSERT_GT(moved.x() - start.x(), 40);
    // The third press takes the moved layer as it stands and makes key frame 2 the edited one. The
    // colour set next therefore does not reach key frame 1.
    QTest::mouseClick(strip->recorderRecordButton(), Qt::LeftButton);
    const QColor blue = QColor::fromRgbF(0, 0, 1, 1);
    // Goes the way of an inspector: the controller writes to the selected layers, so the dragged
    // layer has to be selected at this point.
    ASSERT_TRUE(window->selectedLayersController()->setValueForKeyPath(blue, QStringLiteral("selection.") + colorPath));
    ASSERT_EQ(colorOf(), blue);

    // Three key frames, each as it was made.
    GXKeyframeLineView* line = strip->recorderKeyframeLineView();
    ASSERT_EQ(line->frameCount(), 3);
    // One entry for each position on the line. The second keeps the old colour and the first the
    // old place, so a change that leaked into an earlier key frame is noticed.
    const struct
    {
        QPointF origin;
        QColor color;
    } keyFrames[] = {{start, firstColor}, {moved, firstColor}, {moved, blue}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QTest::mouseClick(line->lineViews().at(i), Qt::LeftButton);
        EXPECT_EQ(layer->originPoint(), keyFrames[i].origin);
        // Compared as 8-bit channels, so that rounding of the stored fractions does not count as a
        // difference.
        EXPECT_EQ(colorOf().rgb(), keyFrames[i].color.rgb());
    }
    // Half way into the last transition the colour is between the two and
    // the layer stays where it was moved.
    GXRecorder::applySamples(*document, recorder().samplesForTime(1.5, 0));
    // The first transition covers 0 to 1 and the second 1 to 2, so 1.5 is the middle of the
    // second. Both of its ends have the same origin, hence the exact comparison.
    EXPECT_EQ(layer->originPoint(), moved);
    const QColor between = colorOf();
    // The middle of two channel values is their mean: a blue of 0.2 on the way to 1.0 would be
    // about 0.6. The target's red is 0, which leaves half of the first red.
    EXPECT_NEAR(between.blueF(), (firstColor.blueF() + 1.0) / 2, 0.05);
    EXPECT_NEAR(between.redF(), firstColor.redF() / 2, 0.05);
}

TEST_F(GXRecorderStripTest, AClickOnAnotherArrowMovesThePopoverThere)
{
    defaults->setBool(true, GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    strip->recorderButton(nullptr);
    addKeyPoints(3);
    GXKeyframeLineView* line = strip->recorderKeyframeLineView();
    // Arrows stand between points, so three points have two.
    ASSERT_EQ(line->controlButtons().size(), 2);
    GXSmartButton* first = line->controlButtons()[0];
    GXSmartButton* second = line->controlButtons()[1];
    GXKeyframeViewController* content = strip->recorderFrameViewController();

    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    ASSERT_TRUE(line->isPopoverShown());
    ASSERT_EQ(line->activeCell(), first);
    // Typed but not confirmed: nothing has asked the line to take the value yet, so it has to be
    // picked up when the pop-over closes.
    content->durationTextField()->setText(QStringLiteral("2.5"));

    // The pop-over is a pop-up window: the press outside it closes it (which
    // keeps what was typed) and is then delivered to the arrow under it.
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, second->rect().center());
    // Gives the event loop time to close the pop-over and to pass the press on to the second
    // arrow.
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(recorder().frames()[0]->time(), 2.5) << "what was typed for the first arrow is kept";
    EXPECT_EQ(first->textField()->text(), GXKeyframeLineView::displayDuration(2.5, line->locale()));
    EXPECT_FALSE(first->isSelected());
    ASSERT_TRUE(line->isPopoverShown()) << "the same press opens the pop-over on the second arrow";
    EXPECT_EQ(line->activeCell(), second);
    EXPECT_TRUE(second->isSelected());
    // The field has to be filled again from the second frame. Had the 2.5 stayed in it, closing
    // the pop-over would write it to the wrong frame.
    EXPECT_EQ(content->durationTextField()->text(), GXKeyframeLineView::editorDuration(1.0, line->locale()));
    EXPECT_DOUBLE_EQ(recorder().frames()[1]->time(), 1.0);
}

TEST_F(GXRecorderStripTest, ContentPanelClickStopsEditing)
{
    // A single press leaves the starting state, position 0, being edited.
    addKeyPoints(1);
    ASSERT_EQ(recorder().indexOfEditingKeypoint(), 0);
    strip->recorderContentViewMouseAction(strip->recorderContentView());
    EXPECT_EQ(recorder().indexOfEditingKeypoint(), -1);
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
    // The starting state and two frames, the second of which closes the loop.
    ASSERT_EQ(line->frameCount(), 3);

    // The button of the starting state is asked to remove it. Nothing may happen, not even the
    // mark that the document was changed.
    line->removeKeyframeButton(line->lineViews().at(0));
    EXPECT_EQ(document->recorder()->frameCount(), 2) << "the starting state stays";
    EXPECT_FALSE(document->isDocumentEdited());
    // The signal is sent directly, so this tests what the strip does on a removal and not how the
    // line's own button leads to it.
    emit line->removeKeyframeClickedOn(line->lineViews().at(1));
    EXPECT_EQ(document->recorder()->frameCount(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
    // Position 1 once more: with the first key frame gone, the loop frame has moved up from
    // position 2.
    emit line->removeKeyframeClickedOn(line->lineViews().at(1));
    EXPECT_EQ(document->recorder()->frameCount(), 0);
    EXPECT_FALSE(document->recorder()->recorderClosed()) << "the loop frame went: the loop opens";
    EXPECT_EQ(line->frameCount(), 1);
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
    // In the wide rows the container is 183 wider than the line, plus 15 when there are frames,
    // and ends 10 before the split's right edge: 100 + 183 + 15 = 298 and 800 - 10 - 298 = 492.
    // The content is 20 narrower than the container, and the scroller 178 narrower than the
    // content: 278 - 178 = 100. The y of 26 is a distance from the lower edge.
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
        const GXRecorderStrip::Frames frames = GXRecorderStrip::layoutFrames(c.lineWidth, c.frameCount, c.split);
        EXPECT_EQ(frames.container, c.container);
        EXPECT_EQ(frames.content, c.content);
        EXPECT_EQ(frames.scrollView, c.scrollView);
        // The line's offset inside the scroller depends on neither its length nor the number of
        // frames.
        EXPECT_EQ(frames.lineY, 12);
    }
}

TEST_F(GXRecorderStripTest, StripSitsInTheLowerRightOfTheCanvasArea)
{
    defaults->setBool(true, GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject);
    // Shown, so that the window's areas take their sizes.
    window->show();
    strip->recorderButton(nullptr);
    addKeyPoints(2);
    QWidget* split = window->rightSplitView();
    // Makes sure the strip has room for its natural width; in a narrow area the limit of the width
    // would apply and the distances below would differ.
    ASSERT_GT(split->width(), 500);
    const QRect container = strip->recorderContainerView()->geometry();
    // QRect::right() is the last column inside the rectangle, x + width - 1, so the 1 gives the
    // real edge. The same goes for bottom().
    EXPECT_EQ(container.right() + 1, split->width() - 10);
    EXPECT_EQ(container.bottom() + 1, split->height() - 26);
    EXPECT_EQ(container.height(), 80);
    // The window narrows: the strip keeps to the right edge.
    window->resize(900, 800);
    window->layoutViewContainersWithAnimation(false);
    EXPECT_EQ(strip->recorderContainerView()->geometry().right() + 1, split->width() - 10);
    // Two points fit into the area, so no scroll bar may take up room.
    EXPECT_EQ(strip->recorderKeyframeLineScrollView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // More key frames than the area holds: the strip takes the area's width
    // less 20 and the line scrolls inside it.
    for (int i = 0; i < 20; ++i)
        strip->recorderRecordButton(nullptr);
    // With 22 points the line is 42 + 21 × 82 = 1764 wide, more than the window's 900, so the
    // width is cut to the limit.
    EXPECT_EQ(strip->recorderContentView()->width(), split->width() - 20);
    EXPECT_EQ(strip->recorderKeyframeLineScrollView()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(GXRecorderStripTest, AnnotationPanelOptOutRoundTrip)
{
    strip->recorderButton(nullptr);
    ASSERT_TRUE(strip->hasRecorderAnnotationPanel());
    // The same panel is followed through the whole test: closing hides it and does not delete it.
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(panel->recorderAnnotationDontShowButton()->isChecked());

    // Closed with the box off: it shows again next time.
    strip->recorderButton(nullptr);
    EXPECT_TRUE(panel->isHidden());
    // Tells a stored false from no entry at all. Closing with the box off has to write the answer
    // down too.
    EXPECT_TRUE(defaults->objectForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject).isValid());
    EXPECT_FALSE(defaults->boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject));
    strip->recorderButton(nullptr);
    EXPECT_FALSE(panel->isHidden());

    panel->recorderAnnotationDontShowButton()->setChecked(true);
    // The box by itself stores nothing that is checked here; closing the note is what saves it.
    panel->recorderAnnotationPerformCloseButton(nullptr);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(defaults->boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject));

    // The first call closes the strip and the second opens it again. The strip returns, the note
    // does not.
    strip->recorderButton(nullptr);
    strip->recorderButton(nullptr);
    EXPECT_TRUE(window->isRecorderPanelVisible());
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(GXRecorderStripTest, TheNoteFloatsOverTheCanvasAreaWithClearCorners)
{
    // No window of its own, whose clear corners would show black without a
    // compositing manager: the canvas area shows through them.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    strip->recorderButton(nullptr);
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isWindow());
    QWidget* area = window->rightSplitView();
    // As a child of the canvas area the note is positioned in that area's coordinates, the same
    // ones the strip's container uses.
    EXPECT_EQ(panel->parentWidget(), area);
    // 10 left of the area's right edge, 10 above the strip.
    EXPECT_EQ(panel->geometry().right() + 1, area->width() - 10);
    EXPECT_EQ(panel->geometry().bottom() + 1, strip->recorderContainerView()->geometry().top() - 10);
    // grab() draws the area and its children into a picture without reading the screen, so the
    // result does not depend on a compositing manager.
    const QImage shown = area->grab().toImage();
    const QRect note = panel->geometry();
    // On a screen with a higher pixel density the picture has more pixels than the widget has
    // points: at a ratio of 2 the point (10, 20) is found at pixel (20, 40).
    const double ratio = shown.devicePixelRatio();
    const auto pixel = [&](const QPoint& at) { return shown.pixelColor((QPointF(at) * ratio).toPoint()); };
    // The corners returned by QRect lie inside the note, so a step of 2 to the left or to the
    // right reaches a point outside it.
    for (const QPoint corner : {note.topLeft(), note.topRight(), note.bottomLeft(), note.bottomRight()}) {
        // The corner shows what lies beside the note, not black.
        const QPoint beside = corner + QPoint(corner.x() == note.left() ? -2 : 2, 0);
        EXPECT_EQ(pixel(corner).rgb(), pixel(beside).rgb()) << corner.x() << "," << corner.y();
    }
    // The middle must have the note's own grey; otherwise a note that was not painted at all would
    // pass the check of the corners.
    EXPECT_EQ(pixel(note.center()).rgb(), QColor::fromRgbF(0.94, 0.94, 0.94).rgb());
}

TEST_F(GXRecorderStripTest, ClosingTheWindowClosesTheNoteAndRemembersItsBox)
{
    strip->recorderButton(nullptr);
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    ASSERT_FALSE(panel->isHidden());
    panel->recorderAnnotationDontShowButton()->setChecked(true);
    // Neither the strip nor the note is closed first, so the window's closing has to hide the note
    // and store the state of its box.
    window->close();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(defaults->boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject));
}

TEST_F(GXRecorderStripTest, HelpButtonOpensTheShippedPage)
{
    // Makes the resources of the source tree available, so that the page looked up is the one that
    // is shipped.
    TestPaths::useSourceResources();
    // The panel can be had without opening the strip first.
    GXRecorderAnnotationPanel* panel = strip->recorderAnnotationPanel();
    QUrl opened;
    // Receives the address in place of a browser. Returning true reports that the page was opened.
    panel->setUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    panel->recorderAnnotationHelpButton()->click();
    ASSERT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(opened.toLocalFile().endsWith(QStringLiteral("Help/animation_create.html")));
    // The name alone would not show a page that was renamed or left out, so the file itself has to
    // exist.
    EXPECT_TRUE(QFileInfo(opened.toLocalFile()).isFile());
}

TEST_F(GXRecorderStripTest, ClearIsOneUndoStepThatRestoresTheAnimation)
{
    const QVariantMap archive{{kFrames, QVariantList{QVariantMap{{"time", 1.0}}, QVariantMap{{"time", 1.5}}}},
                              {kZeroFrame, QVariantMap{{"time", 1.5}}},
                              {kClosed, true}};
    document->recorder()->deserialize(archive);
    window->setDocument(document.get());
    // The recorder's own output after loading is the measure, not the hand-written map, which need
    // not hold everything that serialize() writes.
    const QVariantMap stored = document->recorder()->serialize();
    ASSERT_FALSE(stored.isEmpty());
    // Loading must not count as a change, or the check after the undo could not show that the
    // document is unchanged again.
    ASSERT_FALSE(document->isDocumentEdited());

    strip->recorderTrashButton(strip->recorderTrashButton());
    EXPECT_EQ(document->recorder()->frameCount(), 0);
    EXPECT_FALSE(document->recorder()->hasZeroFrame());
    EXPECT_TRUE(document->recorder()->serialize().isEmpty());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(strip->recorderTrashButton()->isEnabled());
    GXUndoManager* undo = document->undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Clear Animation"));

    undo->undo();
    // A single undo brings back frames, starting state and loop together; if clearing were
    // recorded in several steps, a part would still be missing here.
    EXPECT_EQ(document->recorder()->serialize(), stored);
    // The undo leads back to the state the document was loaded in, so it no longer counts as
    // edited.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(strip->recorderTrashButton()->isEnabled());
    EXPECT_EQ(strip->recorderKeyframeLineView()->frameCount(), 3);

    undo->redo();
    EXPECT_TRUE(document->recorder()->serialize().isEmpty());
    // One redo used up everything there was to redo, which again shows that clearing is one step.
    EXPECT_FALSE(undo->canRedo());
}

// ---- The key-frame line ---------------------------------------------------------------

TEST_F(GXRecorderStripTest, KeyFrameLineLayout)
{
    GXKeyframeLineView* line = strip->recorderKeyframeLineView();
    EXPECT_EQ(line->width(), 0) << "no starting state: an empty line";
    addKeyPoints(4);
    ASSERT_EQ(line->frameCount(), 4);
    // Four buttons of 42 with three gaps of 40: 168 + 120 = 288.
    EXPECT_EQ(line->width(), 288);
    // Each button starts 82 after the one before it, its width of 42 plus the gap of 40.
    const int buttonsX[] = {0, 82, 164, 246};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line->lineViews()[i]->geometry(), QRect(buttonsX[i], 0, 42, 42));
        EXPECT_EQ(line->lineViews()[i]->textField()->text(), QString::number(i + 1));
    }
    // An arrow begins where its button ends. It is 45 wide in a gap of 40 and so reaches 5 into
    // the next button; its y of 13 centres the height of 16 in 42.
    const int arrowsX[] = {42, 124, 206};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line->controlButtons()[i]->geometry(), QRect(arrowsX[i], 13, 45, 16));
        // Its focus ring keeps off the key-frame button it reaches into.
        EXPECT_LE(arrowsX[i] + line->controlButtons()[i]->focusRingRect().right(), arrowsX[i] + 40);
        // In a window that was not shown isVisible() is false for every widget. The next check,
        // isHidden(), tells whether the arrow itself was hidden.
        EXPECT_TRUE(line->controlButtons()[i]->isVisible() || !line->isVisible());
        EXPECT_FALSE(line->controlButtons()[i]->isHidden());
    }

    // Closed into a loop: the starting state shows again last, and both ends
    // are selected while it is edited.
    strip->recorderLoopButton(nullptr);
    ASSERT_EQ(line->frameCount(), 5);
    QStringList labels;
    for (int i = 0; i < 5; ++i)
        labels << line->lineViews()[i]->textField()->text();
    EXPECT_EQ(labels, (QStringList{"1", "2", "3", "4", "1"}));
    // The point is chosen on the document, past the strip, so the line has to be told to bring its
    // buttons up to date.
    document->editTimelinePointAtIndex(0);
    line->updateControls();
    EXPECT_TRUE(line->lineViews()[0]->isSelected());
    EXPECT_TRUE(line->lineViews()[4]->isSelected());
    EXPECT_FALSE(line->lineViews()[2]->isSelected());

    // A shorter animation hides what it does not use.
    strip->recorderTrashButton(nullptr);
    EXPECT_EQ(line->width(), 0);
    // The buttons are kept for later use and hidden, so a line of width 0 can still own some.
    for (GXSmartButton* button : line->lineViews() + line->controlButtons())
        EXPECT_TRUE(button->isHidden());
}

TEST_F(GXRecorderStripTest, DurationsAreShownAndReadInEitherForm)
{
    // The line shows one decimal and the editing field two, both with the decimal sign of the
    // given language.
    EXPECT_EQ(GXKeyframeLineView::displayDuration(1.0, QLocale(QLocale::English)), QStringLiteral("1.0s"));
    EXPECT_EQ(GXKeyframeLineView::editorDuration(1.0, QLocale(QLocale::English)), QStringLiteral("1.00s"));
    EXPECT_EQ(GXKeyframeLineView::displayDuration(2.5, QLocale(QLocale::German)), QStringLiteral("2,5s"));
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    // Reading takes no locale: comma and point both work, and the "s" and surrounding spaces are
    // optional. Zero is a valid duration and differs from nullopt, which stands for no usable
    // number: a negative one, one too large for a double, or one with two separators.
    const Case cases[] = {
        {"2,5s", 2.5}, {"2.5s", 2.5}, {" 2.5 ", 2.5}, {"0", 0.0}, {"abc", std::nullopt}, {"", std::nullopt},
        {"-1s", std::nullopt}, {"1e999", std::nullopt}, {"2,5,1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GXKeyframeLineView::parseDuration(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST_F(GXRecorderStripTest, ThePopoverEditsAKeyFrame)
{
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::German)}) {
        SCOPED_TRACE(locale.name().toStdString());
        freshDocument();
        GXKeyframeLineView* line = strip->recorderKeyframeLineView();
        // Set before the points are added, so that their labels are written in this language from
        // the start.
        line->setLocale(locale);
        addKeyPoints(3);
        ASSERT_EQ(line->frameCount(), 3);
        // Created after the points were added, so it counts the changes made through the pop-over
        // alone.
        QSignalSpy changed(line, &GXKeyframeLineView::keyframeLineViewDidChange);
        GXKeyframeViewController* content = strip->recorderFrameViewController();
        GXSmartButton* first = line->controlButtons()[0];
        EXPECT_EQ(first->textField()->text(), GXKeyframeLineView::displayDuration(1.0, locale));

        line->controlButton(first);
        ASSERT_TRUE(line->isPopoverShown());
        EXPECT_EQ(line->activeCell(), first);
        EXPECT_TRUE(first->isSelected());
        EXPECT_EQ(content->durationTextField()->text(), GXKeyframeLineView::editorDuration(1.0, locale));
        EXPECT_EQ(content->typePopUpButton()->count(), 5);
        EXPECT_EQ(content->selectedTag(), 3);

        // Not a number: nothing written, the field keeps editing.
        content->durationTextField()->setText(QStringLiteral("soon"));
        // False refuses to end the editing, which leaves the recorder's value as it was.
        EXPECT_FALSE(line->textShouldEndEditing());
        EXPECT_DOUBLE_EQ(recorder().frames()[0]->time(), 1.0);

        // Both spellings have to work in both languages, as a user may type either sign whatever
        // the locale.
        for (const char* typed : {"2,5s", "2.5s"}) {
            content->durationTextField()->setText(QString::fromUtf8(typed));
            EXPECT_TRUE(line->textShouldEndEditing());
            EXPECT_DOUBLE_EQ(recorder().frames()[0]->time(), 2.5);
        }
        EXPECT_EQ(first->textField()->text(), GXKeyframeLineView::displayDuration(2.5, locale));

        // "Linear In - Linear Out" turns the amount off.
        content->selectItemWithTag(0);
        // Choosing an item in code does not set off the action that a user's choice would, so the
        // action is called by hand.
        line->keyframeControlTypePopUpButton();
        EXPECT_FALSE(content->amountSlider()->isEnabled());
        content->selectItemWithTag(4);
        line->keyframeControlTypePopUpButton();
        EXPECT_TRUE(content->amountSlider()->isEnabled());
        // Set but not yet written; the Tab that follows has to save the type and the amount to the
        // frame it leaves.
        content->amountSlider()->setDoubleValue(0.25);

        // Tab from the last arrow in use goes round to the first.
        line->insertTab();
        EXPECT_EQ(line->activeCell(), line->controlButtons()[1]);
        // Read after the move to the second arrow: the values went to frame 0, where they were
        // entered, and not to the frame now being edited.
        EXPECT_EQ(recorder().frames()[0]->timePhysic(), 4);
        EXPECT_FLOAT_EQ(recorder().frames()[0]->amount(), 0.25f);
        line->insertTab();
        EXPECT_EQ(line->activeCell(), first);

        // The same arrow again: written, and the pop-over closes.
        content->durationTextField()->setText(QStringLiteral("3"));
        // On the arrow that is already active the call works as a switch. It closes the pop-over,
        // and the 3 typed just before must not get lost.
        line->controlButton(first);
        EXPECT_FALSE(line->isPopoverShown());
        EXPECT_DOUBLE_EQ(recorder().frames()[0]->time(), 3.0);
        // A lower limit, because the test asks that edits are announced and not how many signals
        // each of them takes.
        EXPECT_GE(changed.count(), 4);
        EXPECT_TRUE(document->isDocumentEdited());
    }
}

TEST_F(GXRecorderStripTest, TabSkipsArrowsALongerAnimationLeftHidden)
{
    GXKeyframeLineView* line = strip->recorderKeyframeLineView();
    addKeyPoints(5);
    // Clearing hides the four arrows of the five points but keeps them for reuse.
    strip->recorderTrashButton(nullptr);
    addKeyPoints(3);
    // Still four arrows in the list, though three points need two. Their number therefore does not
    // say how many are in use.
    ASSERT_EQ(line->controlButtons().size(), 4);
    line->controlButton(line->controlButtons()[1]);
    ASSERT_EQ(line->activeCell(), line->controlButtons()[1]);
    // The next arrow in the list would be index 2, which is hidden. Going on by the length of the
    // list would open the pop-over on an arrow without a frame.
    line->insertTab();
    EXPECT_EQ(line->activeCell(), line->controlButtons()[0]) << "two arrows in use: round to the first";
}

} // namespace

