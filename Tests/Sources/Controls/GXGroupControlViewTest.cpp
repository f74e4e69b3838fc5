/*
 * Builds the two kinds of control group, one around a slider and one around a picture, and checks
 * where their parts land, how the number range sets the text and step, and how a group follows a
 * neighbouring view. The geometry tests compare exact points, so a changed margin or control width
 * shows up here. The last test binds a group to a small source object and sends a key to the dial,
 * so a value travels from source to control and back.
 */
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

using namespace ControlTest;

namespace {

// A bindable source with one notifying property. Q_OBJECT in a .cpp file needs the .moc include at
// the end, or the signal and property have no definitions to link to.
class Texture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY angleChanged)
public:
    double angle() const { return m_angle; }
    void setAngle(double angle)
    {
        // Signals only on a real change, so writing back the value already held sets off no
        // further round of updates.
        if (angle != m_angle) {
            m_angle = angle;
            emit angleChanged();
        }
    }
signals:
    void angleChanged();
private:
    double m_angle = 270; // the transformer's angle 0
};

} // namespace

TEST(GXGroupControlView, ASliderGroupPlacesItsThreeControls)
{
    // These groups have no parent, so the unique_ptr owns them; the group in the anchor test is
    // given a parent, which deletes it instead.
    std::unique_ptr<GXGroupControlView> group(GXGroupControlView::groupControlsView(0, 100, true));
    EXPECT_EQ(group->size(), QSize(200, 27));
    EXPECT_EQ(group->slider()->x(), 3);
    EXPECT_EQ(group->slider()->width(), 133);
    EXPECT_EQ(group->textField()->x(), 140);
    EXPECT_EQ(group->stepper()->x(), 176);
    EXPECT_EQ(group->stepper()->width(), 19);
    // Without a slider the text field keeps its place at 140 and does not move into the gap.
    std::unique_ptr<GXGroupControlView> bare(GXGroupControlView::groupControlsView(0, 100, false));
    EXPECT_EQ(bare->slider(), nullptr);
    EXPECT_EQ(bare->textField()->x(), 140);
}

TEST(GXGroupControlView, RangesChooseDecimalsAndIncrements)
{
    struct Case { double max; QString shown; double increment; };
    const QLocale locale;
    // Both limits are inclusive. Up to 10 the text has two decimals, so 1.25 stays, while at 10.01
    // it has none and reads 1. Up to 5 the stepper moves by 0.1, and from 5.01 by 1.
    const Case cases[] = {
        {10, locale.toString(1.25, 'f', 2), 1}, {10.01, locale.toString(1.0, 'f', 0), 1},
        {5, locale.toString(1.25, 'f', 2), 0.1}, {5.01, locale.toString(1.25, 'f', 2), 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GXGroupControlView> group(GXGroupControlView::groupControlsView(0, c.max, true));
        group->textField()->setValue(1.25);
        EXPECT_EQ(group->textField()->text(), c.shown) << c.max;
        EXPECT_DOUBLE_EQ(group->stepper()->increment(), c.increment) << c.max;
    }
}

TEST(GXGroupControlView, FollowsItsAnchor)
{
    for (bool fixed : {false, true}) {
        // The parent is declared before the anchor so that the anchor is destroyed first and
        // leaves it; the other way round the parent would delete an object on the stack.
        QWidget parent;
        parent.resize(400, 100);
        QWidget anchor(&parent);
        anchor.setGeometry(20, 0, 80, 20); // ends at 100
        auto* group = GXGroupControlView::groupControlsView(0, 100, true, &parent);
        group->move(50, 0);
        group->setLeftAnchorView(&anchor);
        group->setFixedSize(fixed);
        group->layoutView();
        // The anchor ends at 100 and the gap is 8, so the group goes from 50 to 108. With a fixed
        // size the 58 points moved come off its width, leaving 142, which keeps the right edge at
        // 250.
        EXPECT_EQ(group->x(), 108);
        EXPECT_EQ(group->width(), fixed ? 200 - 58 : 200);
    }
}

TEST(GXGroupControlView, APictureGroupShowsAndHidesItsExtraArea)
{
    std::unique_ptr<GXGroupControlView> group(
        GXGroupControlView::groupImageControlsView(true, "toggleExpand", true, false));
    // isVisible() is true only once the window itself is shown, so the checks on the extra area
    // depend on this call.
    group->show();
    EXPECT_EQ(group->height(), 129);
    EXPECT_EQ(group->width(), 200);
    EXPECT_EQ(group->imageView()->geometry(), QRect(0, 0, 72, 72));
    EXPECT_EQ(group->stereoSlider()->pos(), QPoint(80, 0));
    EXPECT_EQ(group->circularSlider()->pos(), QPoint(130, 0));
    EXPECT_EQ(group->placementPopupButton()->count(), 3);
    EXPECT_EQ(group->placementPopupButton()->itemData(0).toInt(), 4);
    EXPECT_EQ(group->xPanTextField()->x(), 58);
    EXPECT_EQ(group->yPanTextField()->x(), 161);
    EXPECT_TRUE(group->xPanTextField()->isVisible());
    EXPECT_EQ(group->expandControlsButton()->property("action").toByteArray(), "toggleExpand");
    const QPoint wellBefore = group->imageView()->pos();
    group->layoutWithShowExpandControls(false);
    EXPECT_EQ(group->height(), 72);
    EXPECT_EQ(group->imageView()->pos(), wellBefore); // the same distance to the top
    EXPECT_FALSE(group->xPanTextField()->isVisible());
    EXPECT_FALSE(group->placementPopupButton()->isVisible());
    EXPECT_EQ(group->xPanTextField()->accessibleName(), "X");
}

TEST(GXGroupControlView, WithRotationTheGroupWidensToReachItsField)
{
    std::unique_ptr<GXGroupControlView> group(GXGroupControlView::groupImageControlsView(true, {}, false, true));
    const QRect field = group->rotationTextField()->geometry();
    // The field starts beyond the group's usual 200 points, so both the group and its extra area
    // must grow to at least the field's right edge.
    EXPECT_EQ(field.x(), 206 + 16 + 4); // past the 200-point area
    EXPECT_GE(group->width(), field.x() + field.width());
    EXPECT_GE(group->expandControlsContentView()->width(), field.x() + field.width());
    EXPECT_EQ(group->circularSlider()->pos(), QPoint(80, 0)); // in the pad's place
    // The group is not shown here, so isVisible() would be false for any child; isVisibleTo() asks
    // whether the pad would appear along with the group.
    EXPECT_FALSE(group->stereoSlider()->isVisibleTo(group.get()));
}

TEST(GXGroupControlView, BindingFansOutAndTheDialSpeaksDegrees)
{
    // Registered before bind(), because the dial reads the texture through a value transformer:
    // 270 in the texture is 0 on the dial.
    GXValueTransformers::registerNamedValueTransformers();
    Texture texture;
    std::unique_ptr<GXGroupControlView> group(GXGroupControlView::groupImageControlsView(true, {}, true, true));
    group->bind("value", &texture, "angle");
    EXPECT_NEAR(group->circularSlider()->angle(), 0, 1e-9);
    group->circularSlider()->setFocus();
    // One key step turns the dial from 0 to 1 degree, which goes back through the transformer as
    // 270 + 1 = 271.
    key(*group->circularSlider(), Qt::Key_Right);
    EXPECT_NEAR(texture.angle(), 271, 1e-6);
}

#include "GXGroupControlViewTest.moc"
