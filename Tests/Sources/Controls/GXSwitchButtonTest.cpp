/*
 * Checks an on-off switch whose state changes at once while its knob follows by an animation. The
 * tests step that animation by hand, so the number of steps can be counted exactly. They compare
 * the knob's position with drawn pixels in the skinned look, and check that input is ignored
 * during a slide. The last test moves the state into a second switch that serves as proxy.
 */
#include "Sources/Controls/GXSwitchButton.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

const QColor knobColor(0, 0, 255);

// Slot pictures in greys and greens, the knob blue.
std::vector<Swatch> switchSwatches()
{
    return {
        {"GXSwitchButtonSlotLeft", 6, 16, QColor(0, 200, 0)},
        {"GXSwitchButtonSlotCenterFill", 4, 16, QColor(0, 200, 0)},
        {"GXSwitchButtonSlotCenterEmpty", 4, 16, QColor(120, 120, 120)},
        {"GXSwitchButtonSlotRight", 6, 16, QColor(120, 120, 120)},
        {"GXSwitchButtonKnob", 24, 24, knobColor},
    };
}

// Steps the knob's timer until the slide ends; the number of steps.
int finishSlide(GXSwitchButton& button)
{
    int steps = 0;
    // The limit ends the loop if a slide never finishes, so that a broken animation fails a check
    // and does not hang the run.
    while (button.isAnimating() && steps < 1000) {
        button.advanceAnimation();
        ++steps;
    }
    return steps;
}

void clickSwitch(GXSwitchButton& button)
{
    press(button, QPointF(20, 12));
    release(button, QPointF(20, 12));
}

} // namespace

// A 42-point switch with a 24-point knob: the knob's left edge at 0 when off
// and at 15 when on, in device pixels at both ratios, in both looks.
TEST(GXSwitchButton, KnobRestsAtEitherEndOfTheSlot)
{
    for (bool native : {false, true}) {
        SkinBundle bundle(switchSwatches(), native);
        for (qreal ratio : {1.0, 2.0}) {
            for (int state : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "native " << native << " ratio " << ratio << " state " << state);
                GXSwitchButton button;
                EXPECT_EQ(button.cell().isNative(), native);
                button.resize(42, 24);
                button.setState(state);
                // The knob does not go to the very edge: 42 - 24 would be 18, but it rests at 15
                // and leaves 3 points free on the right.
                const double x = state ? 15.0 : 0.0;
                EXPECT_EQ(button.knobX(ratio), x);
                // The native look is checked by position only, as the pixel checks search for the
                // blue of the knob's swatch.
                if (native)
                    continue;
                const QImage image = render(button, ratio);
                // One device pixel in points. Half of it inside an edge hits the knob's outermost
                // pixel: at ratio 2 and state on, 15.25 and 38.75 are blue and 39.25 is not.
                const double pixel = 1.0 / ratio;
                EXPECT_TRUE(near(at(image, x + 0.5 * pixel, 12), knobColor));
                EXPECT_TRUE(near(at(image, x + 24 - 0.5 * pixel, 12), knobColor));
                EXPECT_FALSE(near(at(image, x + 24 + 0.5 * pixel, 12), knobColor));
                // When off the knob begins at 0, and there is no pixel to its left to look at.
                if (state) {
                    EXPECT_FALSE(near(at(image, x - 0.5 * pixel, 12), knobColor));
                }
            }
        }
    }
}

// A click toggles at once and the knob slides a point per tick to the other
// end; clicks and Space while it slides are ignored.
TEST(GXSwitchButton, ClickSlidesTheKnobAndIgnoresClicksWhileItMoves)
{
    SkinBundle bundle(switchSwatches(), false);
    GXSwitchButton button;
    button.resize(42, 24);
    int changes = 0;
    QObject::connect(&button, &GXSwitchButton::stateChanged, [&changes] { ++changes; });
    int actions = 0;
    QObject::connect(&button, &GXSwitchButton::action, [&actions] { ++actions; });
    clickSwitch(button);
    EXPECT_EQ(button.state(), 1);
    ASSERT_TRUE(button.isAnimating());
    // The state is already 1, but the knob has not left its old end before the first tick.
    EXPECT_EQ(button.knobX(), 0.0);
    // Two ticks bring the knob under way, so the click and Space below arrive in the middle of a
    // slide. They are added to the later count to make 43.
    button.advanceAnimation();
    button.advanceAnimation();
    clickSwitch(button);
    key(button, Qt::Key_Space);
    EXPECT_EQ(button.state(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(actions, 1);
    // From centre 0 past the width, one point per 5 ms tick.
    EXPECT_EQ(finishSlide(button) + 2, 43);
    EXPECT_EQ(button.knobX(), 15.0);

    // And back.
    clickSwitch(button);
    EXPECT_EQ(button.state(), 0);
    // The way back is held to a lower bound only, enough to show that it slides and does not jump.
    EXPECT_GT(finishSlide(button), 30);
    EXPECT_EQ(button.knobX(), 0.0);
    EXPECT_EQ(changes, 2);
}

TEST(GXSwitchButton, SlideModeAndSpaceToggleWithoutASlide)
{
    SkinBundle bundle({}, true);
    GXSwitchButton button;
    button.resize(42, 24);
    button.setIsSlideMode(true);
    clickSwitch(button);
    EXPECT_EQ(button.state(), 1);
    EXPECT_FALSE(button.isAnimating());
    // In slide mode the knob is at its end straight after the click, with no tick needed.
    EXPECT_EQ(button.knobX(), 15.0);

    button.setIsSlideMode(false);
    // Outside slide mode Space toggles and starts a slide, as a click does.
    key(button, Qt::Key_Space);
    EXPECT_EQ(button.state(), 0);
    EXPECT_TRUE(button.isAnimating());
}

TEST(GXSwitchButton, StateLivesInTheProxyWhenThereIsOne)
{
    GXSwitchButton button;
    // Without a proxy the switch stands in for itself, so callers never get null here.
    EXPECT_EQ(button.proxyControl(), &button);
    const struct
    {
        QVariant value;
        // An empty value and text that is no number count as off, and 2 is brought down to 1.
        int state;
    } values[] = {{1, 1}, {QVariant(), 0}, {2, 1}, {QStringLiteral("x"), 0}};
    for (const auto& v : values) {
        button.setObjectValue(v.value);
        EXPECT_EQ(button.state(), v.state);
        EXPECT_EQ(button.property("value").toInt(), v.state);
    }

    GXSwitchButton proxy;
    button.setProxyControl(&proxy);
    EXPECT_EQ(button.proxyControl(), &proxy);
    int changes = 0;
    QObject::connect(&button, &GXSwitchButton::stateChanged, [&changes] { ++changes; });
    // The write goes to the proxy alone: the button's own checked flag stays false while its state
    // reads 1.
    button.setState(1);
    EXPECT_TRUE(proxy.isChecked());
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.state(), 1);
    // A change made directly on the proxy is announced by the button too, which makes the second
    // signal.
    proxy.setChecked(false);
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(changes, 2);
}
