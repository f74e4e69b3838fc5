/*
 * Checks a view that paints a fill, separators, a title, a picture and a caption, and that can act
 * as a button. The painting tests render it into an image, often at device pixel ratios 1 and 2,
 * and sample single pixels on both sides of an expected edge. The action tests register slots of
 * an ActionTarget by name, send pointer or key events, and count which slots ran and with what
 * argument. The rest read back opacity, colours, redisplay signals and the defaults of the two
 * ways to construct the view.
 */
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

using namespace ControlTest;

namespace {

// Counts the actions a background view sends.
class ActionTarget : public QObject
{
    Q_OBJECT
public:
    int pressed = 0;
    int clicked = 0;
    int released = 0;
    // Shared by the three slots, so it holds the argument of whichever ran last.
    QObject* lastArgument = nullptr;
public slots:
    // The view is given these slots as strings and finds them at run time, so a renamed slot still
    // compiles but is no longer called.
    void viewPressed(QObject* view) { ++pressed; lastArgument = view; }
    void viewClicked(QObject* view) { ++clicked; lastArgument = view; }
    void viewReleased(QObject* sender) { ++released; lastArgument = sender; }
};

} // namespace

TEST(GXBackgroundView, OpaqueOnlyWithAFillAndSquareCorners)
{
    struct Case { QString colorName; double radius; bool opaque; };
    // One row meets both conditions. The others each break one: a radius of 4 leaves the corners
    // uncovered, and an unknown or empty colour name gives no fill.
    const Case cases[] = {
        {"sharpBackgroundViewColor", 0, true},
        {"sharpBackgroundViewColor", 4, false},
        {"noSuchColour", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        GXBackgroundView view;
        view.setColorName(c.colorName);
        view.setCornerRadius(c.radius);
        EXPECT_EQ(view.isOpaque(), c.opaque) << c.colorName.toStdString() << " " << c.radius;
    }
}

TEST(GXBackgroundView, AColourNameSpeaksAgainOnceTheExplicitColourIsCleared)
{
    GXBackgroundView view;
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::red));
    // Setting a name after an explicit colour puts the name in charge again; red would otherwise
    // still be returned here.
    view.setColorName("accentColor");
    EXPECT_EQ(view.backgroundColor(), ColorAdditions::accentColor());
    // An unknown name and a null name differ: the first gives an invalid colour, the second
    // returns to the default separator colour.
    view.setSeparatorColorName("noSuchColour");
    EXPECT_FALSE(view.separatorColor().isValid());
    view.setSeparatorColorName(QString());
    EXPECT_EQ(view.separatorColor(), ColorAdditions::sharpSeparatorColor());
}

TEST(GXBackgroundView, SettersThatRedisplayAndSettersThatDoNot)
{
    GXBackgroundView view;
    int redisplays = 0;
    QObject::connect(&view, &GXBackgroundView::appearanceChanged, [&] { ++redisplays; });
    view.setSeparatorTopInset(10);
    view.setSeparatorBottomInset(10);
    view.setCornerRadius(3);
    // The counter isn't reset, so the silent setters must be checked before the ones that
    // redisplay.
    EXPECT_EQ(redisplays, 0);
    EXPECT_EQ(view.separatorInset(), 10.0);
    // From here three calls count: the common inset, the top line and the first title.
    view.setSeparatorInset(4);
    view.setDrawTopLine(true);
    view.setTitle("A");
    view.setTitle("A"); // unchanged: no redisplay
    EXPECT_EQ(redisplays, 3);
}

TEST(GXBackgroundView, HalfAPointRoundsNothingAndAnyMoreRoundsTheCorners)
{
    for (qreal ratio : {1.0, 2.0}) {
        // The limit is in points, not device pixels: at ratio 2 half a point is already a whole
        // device pixel, and the corner must still be fully opaque.
        for (double radius : {0.5, 0.51}) {
            GXBackgroundView view;
            view.resize(20, 20);
            view.setBackgroundColor(QColor(255, 0, 0));
            view.setCornerRadius(radius);
            const QImage image = render(view, ratio);
            const int cornerAlpha = image.pixelColor(0, 0).alpha();
            if (radius <= 0.5)
                EXPECT_EQ(cornerAlpha, 255) << ratio;
            else
                EXPECT_LT(cornerAlpha, 255) << ratio;
            EXPECT_EQ(at(image, 10, 10), QColor(255, 0, 0));
        }
    }
}

TEST(GXBackgroundView, TheTopLineStartsWhereTheTitleEnds)
{
    const QString title = "Tg";
    // Title size depends on the installed font, so the expected positions are computed from its
    // metrics instead of being fixed numbers.
    const QFontMetricsF metrics(GXEnvironment::defaultFontWithSize(10));
    const double tw = metrics.horizontalAdvance(title);
    const double th = metrics.height();
    struct Case { double inset; double lineStart; };
    // Both starts equal inset + 8 + title width: 4 gives 12 + tw, and 10 gives 18 + tw.
    for (const Case& c : {Case{4, 12 + tw}, Case{10, 12 + tw + 6}}) {
        for (qreal ratio : {1.0, 2.0}) {
            GXBackgroundView view;
            view.resize(200, 40);
            view.setSeparatorColor(QColor(255, 0, 0));
            view.setSeparatorWidth(2);
            view.setDrawTopLine(true);
            view.setSeparatorTopInset(c.inset);
            view.setTitle(title);
            EXPECT_NEAR(view.titleSize().width(), tw, 1e-9);
            const QImage image = render(view, ratio);
            // y up: the line lies th/2 + 1 below the top edge, 2 points wide.
            const double row = th / 2.0 + 1.0;
            const QColor red(255, 0, 0);
            // Rounding outwards and stepping one more point keeps both samples off a partly
            // covered edge pixel. A start of 24.3 is probed at 26, which must be red, and at 23,
            // which must not.
            EXPECT_EQ(at(image, std::ceil(c.lineStart) + 1, row), red) << c.inset << " " << ratio;
            EXPECT_NE(at(image, std::floor(c.lineStart) - 1, row), red) << c.inset << " " << ratio;
            // The right end lies at 200 less the inset, so with inset 4 the probes are 194 and
            // 197.
            EXPECT_EQ(at(image, 200 - c.inset - 2, row), red);
            EXPECT_NE(at(image, 200 - c.inset + 1, row), red);
        }
    }
}

TEST(GXBackgroundView, OneDevicePixelSeparatorAtEachRatio)
{
    for (qreal ratio : {1.0, 2.0}) {
        GXBackgroundView view;
        view.resize(50, 20);
        view.setSeparatorColor(QColor(0, 0, 255));
        view.setDrawBottomLine(true);
        const QImage image = render(view, ratio);
        // y up: the bottom line is the last device row of the image.
        const int last = image.height() - 1;
        // No width is set, so the default applies. At ratio 2 the image has 40 rows: row 39 must
        // be blue and row 38 empty, which a line one point thick would fail by filling both.
        EXPECT_EQ(image.pixelColor(25 * int(ratio), last), QColor(0, 0, 255)) << ratio;
        EXPECT_EQ(image.pixelColor(25 * int(ratio), last - 1).alpha(), 0) << ratio;
    }
}

TEST(GXBackgroundView, UnknownPlacementDrawsNoPictureButStillTheFill)
{
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 255, 0));
    // Modes 0 and 1 put the green picture over the centre. Mode 2 is unknown, and the red fill
    // must show there instead.
    for (quint64 mode : {0u, 1u, 2u}) {
        GXBackgroundView view;
        view.resize(10, 10);
        view.setBackgroundColor(QColor(255, 0, 0));
        view.setBackgroundImage(picture);
        view.setBackgroundPlacementMode(mode);
        const QImage image = render(view, 1.0);
        EXPECT_EQ(at(image, 5, 5), mode == 2 ? QColor(255, 0, 0) : QColor(0, 255, 0)) << mode;
    }
}

TEST(GXBackgroundView, DraggingOutAndReleasingOutsideStillClicks)
{
    GXBackgroundView view;
    view.resize(40, 40);
    ActionTarget target;
    view.setMouseDownAction("viewPressed", &target);
    view.setMouseAction("viewClicked", &target);
    // The third argument is the object handed to the slot as its sender.
    view.setMouseUpAction("viewReleased", &target, &target);
    EXPECT_TRUE(view.mouseDownResponds());
    int gestures = 0;
    QObject::connect(&view, &GXBackgroundView::gestureEnded, [&] { ++gestures; });

    press(view, QPointF(10, 10));
    EXPECT_EQ(target.pressed, 1);
    drag(view, QPointF(100, 100));
    release(view, QPointF(100, 100));
    // Both a click and a release action are set, but only the click action runs when the button
    // comes up, and it receives the view itself.
    EXPECT_EQ(target.clicked, 1);
    EXPECT_EQ(target.released, 0);
    EXPECT_EQ(target.lastArgument, &view);
    EXPECT_EQ(gestures, 1);
}

TEST(GXBackgroundView, WithoutPressHandlingOnlyTheReleaseActionRuns)
{
    GXBackgroundView view;
    view.resize(40, 40);
    ActionTarget target;
    // A release action alone doesn't make the view respond to presses or take keyboard focus. The
    // slot gets the sender registered here, not the view.
    view.setMouseUpAction("viewReleased", &target, &target);
    EXPECT_FALSE(view.mouseDownResponds());
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    press(view, QPointF(10, 10));
    release(view, QPointF(10, 10));
    EXPECT_EQ(target.released, 1);
    EXPECT_EQ(target.lastArgument, &target);
    EXPECT_EQ(target.clicked, 0);
}

TEST(GXBackgroundView, ATargetWithoutTheMethodIsSkipped)
{
    GXBackgroundView view;
    ActionTarget target;
    // The name matches no slot, so the click must pass without a call.
    view.setMouseAction("noSuchMethod", &target);
    press(view, QPointF(1, 1));
    release(view, QPointF(1, 1));
    EXPECT_EQ(target.clicked, 0);
}

TEST(GXBackgroundView, SpaceAndReturnPressAndClick)
{
    GXBackgroundView view;
    ActionTarget target;
    view.setMouseAction("viewClicked", &target);
    // Setting a click action is what makes the view focusable, which it needs to be before a user
    // can reach it by keyboard.
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    key(view, Qt::Key_Space);
    key(view, Qt::Key_Return);
    EXPECT_EQ(target.clicked, 2);
}

TEST(GXBackgroundView, AnInterfaceFileInstanceStartsFromZeroValues)
{
    GXBackgroundView coded;
    GXBackgroundView loaded(nullptr, GXBackgroundView::Origin::InterfaceFile);
    EXPECT_TRUE(coded.mouseDownCanMoveWindow());
    EXPECT_FALSE(loaded.mouseDownCanMoveWindow());
    EXPECT_LT(coded.separatorWidth(), 0); // one device pixel
    EXPECT_EQ(loaded.separatorWidth(), 0.0);
    EXPECT_EQ(coded.labelAlignment(), 2);
    EXPECT_EQ(loaded.labelAlignment(), 0);
    EXPECT_EQ(coded.borderColor(), ColorAdditions::accentColor());
    EXPECT_FALSE(loaded.borderColor().isValid());
    // Not everything starts from zero in this mode: the material is 3.
    EXPECT_EQ(loaded.material(), 3);
}

TEST(GXBackgroundView, APlaceholderCaptionTakesTheSelectionColourWithoutALabelColour)
{
    GXBackgroundView view;
    view.resize(120, 80);
    // Large bold glyphs have strokes wide enough to hold fully covered pixels; thin text might
    // show only blends with the background.
    view.setLabel("<b style='font-size:28pt'>MW</b>");
    view.setPlaceholderLabel(true);
    const QImage image = render(view, 1.0);
    bool found = false;
    // Where the glyphs fall depends on the font, so the whole image is searched until one pixel
    // comes within 1 of the selection colour.
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = near(image.pixelColor(x, y), ColorAdditions::sharpSelectionColor().toRgb(), 1);
    EXPECT_TRUE(found);
}

#include "GXBackgroundViewTest.moc"
