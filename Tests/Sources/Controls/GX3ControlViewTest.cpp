/*
 * Pins down how a GX3ControlView passes input on: a mouse press, a wheel turn and both halves of a
 * key stroke reach the delegate in order, and the wheel goes no further up to the parent. A
 * recording delegate turns each call into a line of text, so a single comparison covers kind,
 * order, count and argument. The views are not shown; events are sent straight to them.
 */
#include "Sources/Controls/GX3ControlView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes down what it hears, one line per call.
class RecordingDelegate : public GX3ControlViewDelegate
{
public:
    std::vector<std::string> calls;
    GX3ControlView* lastView = nullptr;

    void controlViewMouseDown(GX3ControlView* view, QMouseEvent* event) override
    {
        // Only x is written, in whole points: the press at (7, 9) becomes "mouseDown 7".
        record(view, "mouseDown " + std::to_string(event->position().toPoint().x()));
    }
    void controlViewScrollWheel(GX3ControlView* view, QWheelEvent* event) override
    {
        record(view, "scrollWheel " + std::to_string(event->angleDelta().y()));
    }
    void controlViewKeyDown(GX3ControlView* view, QKeyEvent* event) override
    {
        record(view, "keyDown " + event->text().toStdString());
    }
    void controlViewKeyUp(GX3ControlView* view, QKeyEvent* event) override
    {
        record(view, "keyUp " + event->text().toStdString());
    }

private:
    void record(GX3ControlView* view, std::string call)
    {
        lastView = view;
        calls.push_back(std::move(call));
    }
};

void turnWheel(QWidget& widget, int delta)
{
    // The pixel delta stays empty and only the angle delta is set; 120 is one notch of an ordinary
    // wheel.
    QWheelEvent wheel(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event may live on the stack. It also goes
    // through QApplication, which offers an ignored wheel event to the parent widget; without that
    // the propagation test would prove nothing.
    QApplication::sendEvent(&widget, &wheel);
}

} // namespace

TEST(GX3ControlView, HandsPressesWheelAndKeysToItsDelegate)
{
    GX3ControlView view;
    view.resize(40, 40);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    EXPECT_EQ(view.delegate(), &delegate);

    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    turnWheel(view, 120);
    QTest::keyPress(&view, Qt::Key_A, Qt::NoModifier);
    QTest::keyRelease(&view, Qt::Key_A, Qt::NoModifier);
    // Only the press of a click: the release is not among the calls.
    const std::vector<std::string> expected = {"mouseDown 7", "scrollWheel 120", "keyDown a", "keyUp a"};
    EXPECT_EQ(delegate.calls, expected);
    EXPECT_EQ(delegate.lastView, &view);
}

TEST(GX3ControlView, KeepsItsEventsAndTakesTheFocus)
{
    // The events end at the view, delegate or none: the parent hears none.
    QWidget parent;
    // Declared after its parent so that it is destroyed first and leaves the parent's child list;
    // the other way round, the parent would delete an object on the stack.
    GX3ControlView view(&parent);
    view.resize(40, 40);
    int parentWheels = 0;
    struct WheelCounter : QObject
    {
        int* count;
        explicit WheelCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Wheel)
                ++*count;
            // The filter only counts: false lets the event go on to the parent as usual.
            return false;
        }
    } counter(&parentWheels);
    parent.installEventFilter(&counter);
    turnWheel(view, -120);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    turnWheel(view, -120);
    EXPECT_EQ(parentWheels, 0);
    // The first turn came before the delegate was set, so only the second is written down.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"scrollWheel -120"});

    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    view.setDelegate(nullptr);
    QTest::keyPress(&view, Qt::Key_B); // heard by nobody, and no crash
    EXPECT_EQ(delegate.calls.size(), 1u);
}
