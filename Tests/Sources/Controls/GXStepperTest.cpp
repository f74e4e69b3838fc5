/*
 * Drives a stepper with hand-made mouse events and key presses and checks the value, the half that
 * shows as pressed, the undo steps and the drawn pixels. In the undo test the value travels from
 * the stepper through a Binding into a small model object, while an UndoManager gathers the steps.
 * Both ends have to agree after the press, the keys and the undos.
 */
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Controls/GXStepper.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// Q_OBJECT in a source file needs the moc output included at the end of that file, otherwise the
// meta-object of this class does not link.
class Setting : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double passes READ passes WRITE setPasses NOTIFY passesChanged)
public:
    double passes() const { return m_passes; }
    void setPasses(double passes)
    {
        // Writing the current value emits nothing, so a notification that leads back to the same
        // write ends here.
        if (passes == m_passes)
            return;
        m_passes = passes;
        emit passesChanged();
    }
signals:
    void passesChanged();
private:
    double m_passes = 0;
};

} // namespace

TEST(GXStepper, IsTwentyFivePointsHighForAnyFrame)
{
    GXStepper stepper;
    for (int height : {19, 25, 40}) {
        stepper.setGeometry(0, 0, 19, height);
        EXPECT_EQ(stepper.height(), 25) << height;
        stepper.resize(19, height);
        EXPECT_EQ(stepper.height(), 25) << height;
    }
}

TEST(GXStepper, TheMiddleLinePressesDownAndDraggingOutShowsTheRestPicture)
{
    GXStepper stepper;
    stepper.resize(19, 25);
    stepper.setMaxValue(10);
    stepper.setDoubleValue(5);
    // The middle line lies between whole points: events made by hand.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // A move has no causing button and names the held one only in the button state; the
        // release has it the other way round.
        QMouseEvent event(type, at, stepper.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&stepper, &event);
    };
    // On a height of 25 the middle is 12.5: that line belongs to the lower half, while 12.4 is
    // already the upper one.
    send(QEvent::MouseButtonPress, QPointF(9, 12.5), Qt::LeftButton);
    EXPECT_TRUE(stepper.isDownPressed());
    EXPECT_FALSE(stepper.isUpPressed());
    EXPECT_EQ(stepper.doubleValue(), 4);
    send(QEvent::MouseMove, QPointF(9, 12.4), Qt::LeftButton);
    EXPECT_TRUE(stepper.isUpPressed());
    // x 60 is outside the 19-point width, so neither half shows as pressed although the button is
    // still down.
    send(QEvent::MouseMove, QPointF(60, 3), Qt::LeftButton);
    EXPECT_FALSE(stepper.isUpPressed());
    EXPECT_FALSE(stepper.isDownPressed());
    send(QEvent::MouseButtonRelease, QPointF(60, 3), Qt::NoButton);
    EXPECT_EQ(stepper.doubleValue(), 4); // moving shows, only time repeats
}

TEST(GXStepper, AHeldPressIsOneUndoStepAndKeysStepOnce)
{
    Setting setting;
    UndoManager undo;
    GXStepper stepper;
    stepper.resize(19, 25);
    Binding::Options options;
    options.undoManager = &undo;
    options.registersUndo = true;
    options.actionName = "Passes";
    new Binding(&stepper, "value", &setting, "passes", options);
    QSignalSpy actions(&stepper, &GXStepper::action);

    // The press in the upper half steps 0 to 1; the drag into the lower half adds no step.
    press(stepper, QPointF(9, 3));
    drag(stepper, QPointF(9, 20));
    release(stepper, QPointF(9, 20));
    EXPECT_EQ(setting.passes(), 1);
    EXPECT_EQ(undo.groupingLevel(), 0);
    key(stepper, Qt::Key_Up);
    key(stepper, Qt::Key_Up);
    key(stepper, Qt::Key_Down);
    EXPECT_EQ(setting.passes(), 2);
    // One action for the whole press and one for each of the three keys.
    EXPECT_EQ(actions.count(), 4);
    undo.undo(); // the Down key
    undo.undo(); // the second Up
    undo.undo(); // the first Up
    EXPECT_EQ(setting.passes(), 1);
    undo.undo(); // the whole press
    EXPECT_EQ(setting.passes(), 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(GXStepper, WrapsOnlyWhenAskedAndKeepsItsLimits)
{
    // No maximum is set here, so the cases rest on the default range of 0 to 59.
    struct Case { bool wraps; double start; int key; double expected; };
    const Case cases[] = {
        {false, 59, Qt::Key_Up, 59}, {true, 59, Qt::Key_Up, 0}, {false, 0, Qt::Key_Down, 0}, {true, 0, Qt::Key_Down, 59},
    };
    for (const Case& c : cases) {
        GXStepper stepper;
        stepper.setValueWraps(c.wraps);
        stepper.setDoubleValue(c.start);
        key(stepper, c.key);
        EXPECT_EQ(stepper.doubleValue(), c.expected) << c.wraps << " " << c.start;
    }
}

TEST(GXStepper, SkinnedPicturesFollowThePressAndGreyWhenDisabled)
{
    SkinBundle bundle({{"GX_Stepper", 19, 25, QColor(0, 0, 200)},
                       {"GX_Stepper_up", 19, 25, QColor(0, 200, 0)},
                       {"GX_Stepper_down", 19, 25, QColor(200, 0, 0)}},
                      false);
    for (qreal ratio : {1.0, 2.0}) {
        GXStepper stepper;
        stepper.resize(19, 25);
        EXPECT_EQ(at(render(stepper, ratio), 9, 12), QColor(0, 0, 200)) << ratio;
        press(stepper, QPointF(9, 3));
        EXPECT_EQ(at(render(stepper, ratio), 9, 12), QColor(0, 200, 0)) << ratio;
        release(stepper, QPointF(9, 3));
        stepper.setEnabled(false);
        // White 0.3 at alpha 0.5 over the rest picture.
        EXPECT_TRUE(near(at(render(stepper, ratio), 9, 12), QColor(38, 38, 138), 2)) << ratio;
    }
}

#include "GXStepperTest.moc"
