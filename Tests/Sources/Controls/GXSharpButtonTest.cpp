/*
 * Tests a push button and a check box, in the native and the skinned look where the two differ. A
 * SkinBundle with coloured swatches supplies the skin, and it is built before the control that
 * depends on it. Drawing is checked by rendering the control and sampling pixels, behaviour by
 * sending keys and mouse events and counting signals. The geometry tests need no painting and read
 * the frame after the call.
 */
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// Left cap red, middle green, right cap blue; disabled ones grey.
std::vector<Swatch> buttonSwatches()
{
    return {
        {"GXButton_L", 4, 22, QColor(255, 0, 0)},     {"GXButton_M", 4, 22, QColor(0, 255, 0)},
        {"GXButton_R", 4, 22, QColor(0, 0, 255)},     {"GXButton_L_Dis", 4, 22, QColor(90, 90, 90)},
        {"GXButton_M_Dis", 4, 22, QColor(90, 90, 90)}, {"GXButton_R_Dis", 4, 22, QColor(90, 90, 90)},
        {"GX_checkbox_unchecked", 14, 14, QColor(10, 10, 10)},
        {"GX_checkbox_checked", 14, 14, QColor(200, 200, 0)},
    };
}

// A colour darkened by black at alpha 0.1 laid over it.
QColor pressedOf(const QColor& c)
{
    // Black at 0.1 keeps nine tenths of a channel: 200 becomes 180 and 0 stays 0.
    return QColor(qRound(c.red() * 0.9), qRound(c.green() * 0.9), qRound(c.blue() * 0.9));
}

} // namespace

TEST(GXSharpButton, SkinnedCapsAndMiddleTakeTheirPlaceStretchAndTint)
{
    SkinBundle bundle(buttonSwatches(), false);
    const QColor accent = ColorAdditions::accentColor().toRgb();
    struct Case { bool toggleType; bool on; bool down; bool enabled; QColor left; QColor middle; QColor right; };
    const Case cases[] = {
        {false, false, false, true, QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)},
        // Without the toggle type the on state never shows the accent.
        {false, true, false, true, QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)},
        {true, true, false, true, accent, accent, accent},
        {true, true, true, true, pressedOf(accent), pressedOf(accent), pressedOf(accent)},
        {false, false, true, true, pressedOf(QColor(255, 0, 0)), pressedOf(QColor(0, 255, 0)), pressedOf(QColor(0, 0, 255))},
        // Disabled: the "_Dis" pictures, untinted even while pressed and on.
        {true, true, true, false, QColor(90, 90, 90), QColor(90, 90, 90), QColor(90, 90, 90)},
    };
    for (const Case& c : cases) {
        for (qreal ratio : {1.0, 2.0}) {
            GXSharpButton button;
            ASSERT_FALSE(button.cell().isNative());
            button.resize(40, 22);
            // Qt ignores setChecked() on a button that is not checkable, so this call has to come
            // first.
            button.setCheckable(true);
            button.setToggleType(c.toggleType);
            button.setChecked(c.on);
            button.setDown(c.down);
            button.setEnabled(c.enabled);
            const QImage image = render(button, ratio);
            EXPECT_TRUE(near(at(image, 1, 11), c.left)) << at(image, 1, 11).name().toStdString();
            // The half-point samples sit close to the seams: at ratio 2.0, x = 3.5 is device pixel
            // 7, the last of the left cap's 8.
            EXPECT_TRUE(near(at(image, 3.5, 11), c.left));
            // The middle is stretched from 4 to 36.
            EXPECT_TRUE(near(at(image, 4, 11), c.middle));
            EXPECT_TRUE(near(at(image, 35.5, 11), c.middle));
            EXPECT_TRUE(near(at(image, 36, 11), c.right));
            EXPECT_TRUE(near(at(image, 39.5, 21.5), c.right));
        }
    }
}

TEST(GXSharpButton, AdjustWidthKeepsTheRightOrTheLeftEdge)
{
    struct Case { int alignment; int x; };
    for (const Case& c : {Case{0, 30}, Case{2, 50}}) {
        GXSharpButton button;
        button.setGeometry(50, 10, 80, 22);
        button.adjustWidth(c.alignment, 100);
        // Alignment 0 holds the right edge: 50 + 80 = 130 = 30 + 100. Alignment 2 holds the left
        // one, so x stays 50.
        EXPECT_EQ(button.geometry(), QRect(c.x, 10, 100, 22)) << c.alignment;
    }
}

TEST(GXSharpButton, FollowsItsLeftAnchor)
{
    QWidget parent;
    QWidget anchor(&parent);
    anchor.setGeometry(20, 0, 100, 20); // ends at x = 120
    for (bool fixed : {false, true}) {
        // A new button for each pass, as layoutToAnchor() moves the one it is called on.
        GXSharpButton button(&parent);
        button.setGeometry(140, 0, 60, 22);
        button.setLeftAnchorView(&anchor);
        button.setFixedSize(fixed);
        button.layoutToAnchor();
        EXPECT_EQ(button.x(), 128);
        // The button starts 8 points after the anchor's end at 120. Unless its size is fixed, its
        // right edge stays at 140 + 60 = 200, which leaves 200 - 128 = 72; a fixed one keeps 60
        // and moves as a whole.
        EXPECT_EQ(button.width(), fixed ? 60 : 72);
    }
}

TEST(GXSharpButton, NativeLookHasNoBigFontFlagButChangesItsFont)
{
    SkinBundle bundle({}, true);
    GXSharpButton button;
    ASSERT_TRUE(button.cell().isNative());
    button.setBigFontSize(true);
    EXPECT_EQ(button.font().pointSizeF(), 13.0);
    // The native look changes the font without recording the request, so this getter does not tell
    // which size is in effect.
    EXPECT_FALSE(button.isBigFontSize());
    button.setBigFontSize(false);
    EXPECT_EQ(button.font().pointSizeF(), 11.0);

    // Built while the first bundle is still alive; the button created next follows this one.
    SkinBundle skinned({}, false);
    GXSharpButton flat;
    flat.setBigFontSize(true);
    EXPECT_TRUE(flat.isBigFontSize());
}

TEST(GXSharpButton, AnInterfaceFileInstanceWidensTheNativeBezel)
{
    for (bool native : {true, false}) {
        SkinBundle bundle({}, native);
        QWidget parent;
        // The parent owns the button and is destroyed before the bundle, so the skin outlives the
        // control.
        auto* button = new GXSharpButton("OK", &parent);
        button->setGeometry(40, 10, 80, 22);
        button->awakeFromNib();
        EXPECT_EQ(button->text(), "OK"); // untranslated keys stay as they are
        // The native frame grows by 6 points on both sides: 40 - 6 = 34 and 80 + 2 × 6 = 92. The
        // skinned frame is left alone.
        EXPECT_EQ(button->geometry(), native ? QRect(34, 10, 92, 22) : QRect(40, 10, 80, 22));
    }
}

TEST(GXSharpButton, SpaceAndReturnPressItOnce)
{
    GXSharpButton button("Go", nullptr);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    key(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    key(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

TEST(GXSharpButton, APressReleasedOutsideDoesNotClick)
{
    GXSharpButton button("Go", nullptr);
    button.resize(60, 22);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    press(button, QPointF(10, 10));
    drag(button, QPointF(200, 10));
    release(button, QPointF(200, 10));
    EXPECT_EQ(clicks, 0);
    // A second press shows that the cancelled one left nothing behind, and a release 2 points
    // away, still inside, counts as a click.
    press(button, QPointF(10, 10));
    release(button, QPointF(12, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(GXCheckBox, CaptionColourComesFromItsName)
{
    GXCheckBox named("Shadow", nullptr);
    // The name has to be set before the title, because setTitle() is what turns it into a colour.
    named.setColorName("accentColor");
    named.setTitle("Shadow");
    EXPECT_EQ(named.titleColor(), ColorAdditions::accentColor());
    GXCheckBox plain("Shadow", nullptr);
    EXPECT_EQ(plain.titleColor(), ColorAdditions::sharpTextColor());
    // A plain setter: the caption keeps its colour until the next title.
    plain.setColorName("accentColor");
    EXPECT_EQ(plain.titleColor(), ColorAdditions::sharpTextColor());
}

TEST(GXCheckBox, ADisabledCaptionLeavesItsColourForTheDisabledOne)
{
    // A caption in a colour no disabled drawing uses: it shows while the box
    // is enabled and gives way to the disabled caption when it is not.
    const auto captionPixels = [](const QImage& image, const QColor& colour) {
        // Where the glyphs fall depends on the font, so the whole image is scanned and the checks
        // ask just for none or some.
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += near(image.pixelColor(x, y), colour, 40) ? 1 : 0;
        return count;
    };
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "skinned");
        SkinBundle bundle(buttonSwatches(), native);
        GXCheckBox box(nullptr);
        box.setColorName("accentColor");
        box.setTitle("MMMM WWWW");
        // Sized after the title is set, since the hint depends on the caption.
        box.resize(box.sizeHint() + QSize(10, 4));
        const QColor accent = ColorAdditions::accentColor();
        EXPECT_GT(captionPixels(render(box, 1.0), accent), 0);
        box.setEnabled(false);
        EXPECT_EQ(captionPixels(render(box, 1.0), accent), 0);
    }
}

TEST(GXCheckBox, SetTitleFitsTheSize)
{
    GXCheckBox box("A", nullptr);
    // Taken before the longer title; no resize() follows, so any growth comes from setTitle()
    // itself.
    const int narrow = box.width();
    box.setTitle("A much longer caption");
    EXPECT_GT(box.width(), narrow);
}

TEST(GXCheckBox, KeysToggleItAndTheValueIsBound)
{
    for (bool native : {true, false}) {
        SkinBundle bundle(buttonSwatches(), native);
        GXCheckBox box("Glow", nullptr);
        EXPECT_EQ(box.cell().isNative(), native);
        int changes = 0;
        QObject::connect(&box, &QAbstractButton::toggled, [&] { ++changes; });
        key(box, Qt::Key_Space);
        // Read by name through Qt's property system, as a binding would do it, rather than through
        // isChecked().
        EXPECT_TRUE(box.property("value").toBool());
        key(box, Qt::Key_Return);
        EXPECT_FALSE(box.property("value").toBool());
        EXPECT_EQ(changes, 2);
    }
}

TEST(GXCheckBox, SkinnedBoxShowsTheCheckedPicture)
{
    SkinBundle bundle(buttonSwatches(), false);
    for (qreal ratio : {1.0, 2.0}) {
        GXCheckBox box(QString(), nullptr);
        box.resize(20, 20);
        EXPECT_EQ(at(render(box, ratio), 5, 10), QColor(10, 10, 10));
        box.setChecked(true);
        EXPECT_EQ(at(render(box, ratio), 5, 10), QColor(200, 200, 0));
    }
}
