/*
 * Checks the slider's skinned drawing, its key and mouse input, its two-way binding to model
 * objects, and some value and layout rules. The drawing tests install swatches of flat colours
 * through SkinBundle, render the slider to an image and read single pixels, so the colour found
 * tells which piece was painted there. The binding tests use Layer as the model and Selection as a
 * controller holding several layers, then compare what slider and layers hold after a drag, a
 * propagation or an undo.
 */
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Controls/GXSlider.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QLineEdit>

#include <limits>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// Model object with one bindable number. Setting an equal amount returns early without a signal,
// so writes counts real changes only.
class Layer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    double amount() const { return m_amount; }
    void setAmount(double amount)
    {
        if (amount == m_amount)
            return;
        m_amount = amount;
        ++writes;
        emit amountChanged();
    }
    int writes = 0;
signals:
    void amountChanged();
private:
    double m_amount = 0;
};

// Assigning m_objects directly emits no signal, so the drag test fills the list before it creates
// the binding.
class Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList selection READ selection NOTIFY selectionChanged)
public:
    QVariantList selection() const { return m_objects; }
    QVariantList m_objects;
signals:
    void selectionChanged();
};

const QColor kUnfilled(0, 0, 200);
const QColor kUnfilledCap(0, 200, 200);
const QColor kFilled(200, 0, 0);
const QColor kFilledCap(200, 200, 0);
const QColor kKnob(0, 200, 0);

std::vector<Swatch> sliderSwatches()
{
    return {{"GX_Slider", 4, 5, kUnfilled},         {"GX_Slider_R", 3, 5, kUnfilledCap},
            {"GX_Slider_Filled", 4, 5, kFilled},     {"GX_Slider_L_Filled", 3, 5, kFilledCap},
            {"GX_Slider_Knob", 15, 15, kKnob},       {"GX_Slider_disable", 4, 5, QColor(50, 50, 50)},
            {"GX_Slider_R_disable", 3, 5, QColor(50, 50, 50)}};
}

} // namespace

TEST(GXSlider, SkinnedTrackSplitsAtTheKnobAndShowsNothingBeyondTheEnds)
{
    SkinBundle bundle(sliderSwatches(), false);
    for (qreal ratio : {1.0, 2.0}) {
        GXSlider slider;
        // The pixel checks below hold for the skin only, so the test stops here if the cell draws
        // natively.
        ASSERT_FALSE(slider.cell().isNative());
        slider.setMinValue(0);
        slider.setMaxValue(100);
        slider.resize(100, 22);
        // Track rows: y = 6.5 + 5/2 = 9 to 14.
        slider.setDoubleValue(0);
        QImage image = render(slider, ratio);
        EXPECT_EQ(at(image, 50, 11), kUnfilled) << ratio;
        EXPECT_EQ(at(image, 20, 11), kUnfilled);
        EXPECT_EQ(at(image, 98, 11), kUnfilledCap);
        EXPECT_EQ(at(image, 5, 11), kKnob); // x' = 0: the knob at 0 to 15, y from 4
        // One row above the track and clear of the knob, so nothing may be painted.
        EXPECT_EQ(at(image, 50, 8).alpha(), 0);

        // At the maximum: K.x = 81, x' = 81 × (100 + 4) / 100 = 84.24 -> 84.
        slider.setDoubleValue(100);
        image = render(slider, ratio);
        EXPECT_EQ(at(image, 1, 11), kFilledCap) << ratio;
        EXPECT_EQ(at(image, 50, 11), kFilled);
        EXPECT_EQ(at(image, 83, 11), kFilled);
        EXPECT_EQ(at(image, 84, 11), kKnob);
        // The knob spans 84 to 99: 98.5 falls in its last point and 99.5 just past it, where no
        // track cap may show either.
        EXPECT_EQ(at(image, 98.5, 11), kKnob);
        EXPECT_EQ(at(image, 99.5, 11).alpha(), 0);
    }
}

TEST(GXSlider, DisabledSkinDrawsTheDisabledTrackAndAGreyKnob)
{
    SkinBundle bundle(sliderSwatches(), false);
    GXSlider slider;
    slider.resize(100, 22);
    slider.setEnabled(false);
    const QImage image = render(slider, 1.0);
    EXPECT_EQ(at(image, 50, 11), QColor(50, 50, 50));
    EXPECT_TRUE(near(at(image, 5, 11), QColor(128, 128, 128)));
}

TEST(GXSlider, EachKeyChangesTheValueOnce)
{
    struct Case { int key; double expected; };
    const Case cases[] = {
        {Qt::Key_Right, 51}, {Qt::Key_Up, 51},     {Qt::Key_Left, 49},    {Qt::Key_Down, 49},
        {Qt::Key_PageUp, 60}, {Qt::Key_PageDown, 40}, {Qt::Key_Home, 0},  {Qt::Key_End, 100},
    };
    for (const Case& c : cases) {
        GXSlider slider;
        slider.setMaxValue(100);
        // Starting from 50 leaves room both ways. The counters are connected after this call, so
        // the setup is not counted.
        slider.setDoubleValue(50);
        int changes = 0, actions = 0;
        QObject::connect(&slider, &GXSlider::valueChanged, [&] { ++changes; });
        QObject::connect(&slider, &GXSlider::action, [&] { ++actions; });
        key(slider, c.key);
        EXPECT_DOUBLE_EQ(slider.doubleValue(), c.expected) << c.key;
        EXPECT_EQ(changes, 1) << c.key;
        EXPECT_EQ(actions, 1) << c.key;
    }
}

TEST(GXSlider, ADragOverTwoBoundObjectsWritesBothPerStepAndUndoesInOneStep)
{
    SkinBundle bundle({}, false); // the skin's knob: 19 points
    Layer first, second;
    Selection controller;
    controller.m_objects = {QVariant::fromValue<QObject*>(&first), QVariant::fromValue<QObject*>(&second)};
    UndoManager undo;
    GXSlider slider;
    slider.setMaxValue(100);
    slider.resize(119, 22); // 100 points of travel for a knob of 19
    Binding::Options options;
    options.undoManager = &undo;
    options.registersUndo = true;
    options.actionName = "Amount";
    new Binding(&slider, "value", &controller, "selection.amount", options);

    // The knob's centre is at 9.5 + value: whole points give values of .5.
    press(slider, QPointF(9.5 + 10.5, 11));
    // The press alone already sets the value: x = 20 less the centre offset of 9.5 gives 10.5, and
    // both layers receive it before any move.
    EXPECT_DOUBLE_EQ(first.amount(), 10.5);
    EXPECT_DOUBLE_EQ(second.amount(), 10.5);
    for (double x : {30.5, 50.5, 70.5}) {
        drag(slider, QPointF(9.5 + x, 11));
        EXPECT_DOUBLE_EQ(first.amount(), x);
        EXPECT_DOUBLE_EQ(second.amount(), x);
    }
    drag(slider, QPointF(400, 11)); // out of the slider: the end
    release(slider, QPointF(400, 11));
    EXPECT_DOUBLE_EQ(first.amount(), 100);
    // One write for the press, three for the moves and one for the end at 100; the release at the
    // same place adds none.
    EXPECT_EQ(first.writes, 5);
    // No undo group may stay open after the release, since the single undo() below has to take
    // back the whole drag.
    EXPECT_EQ(undo.groupingLevel(), 0);

    undo.undo();
    EXPECT_DOUBLE_EQ(first.amount(), 0);
    EXPECT_DOUBLE_EQ(second.amount(), 0);
    EXPECT_FALSE(undo.canUndo());
    // The undo restores the layers' amounts; the slider follows because the binding also carries
    // model changes back to it.
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0);
}

TEST(GXSlider, PropagatesAValueOnlyThroughItsValueBinding)
{
    Layer layer;
    GXSlider slider;
    slider.setMaxValue(10);
    slider.propagateDoubleValue(4); // no binding: nothing happens
    EXPECT_DOUBLE_EQ(layer.amount(), 0);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0);
    new Binding(&slider, "value", &layer, "amount");
    slider.propagateDoubleValue(4);
    EXPECT_DOUBLE_EQ(layer.amount(), 4);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 4);
}

TEST(GXSlider, AnchoringKeepsTheRightEdgeAndAnUntranslatedTitle)
{
    QWidget parent;
    QLineEdit label("Depth", &parent);
    label.setGeometry(10, 0, 50, 20);
    GXSlider slider(&parent);
    slider.setGeometry(100, 0, 100, 22);
    slider.setLeftAnchorTextField(&label);
    slider.fitAnchoredSize();
    // The label was placed to end at 10 + 50 = 60, and the slider now starts 8 points after that.
    // With the right edge held at 200 its width grows from 100 to 132.
    EXPECT_EQ(slider.x(), 68);
    EXPECT_EQ(slider.x() + slider.width(), 200);
    EXPECT_EQ(label.text(), "Depth");
}

TEST(GXSlider, StepsItsSizeDownOnceOnCurrentSystems)
{
    GXSlider slider;
    EXPECT_EQ(slider.controlSize(), GXSlider::ControlSize::Small);
    slider.setControlSize(GXSlider::ControlSize::Mini);
    slider.updateLayout();
    // The slider is Small from construction; a later layout must not step an explicitly chosen
    // size down or reset it.
    EXPECT_EQ(slider.controlSize(), GXSlider::ControlSize::Mini);
}

TEST(GXSlider, NeverTakesANonFiniteValue)
{
    GXSlider slider;
    slider.setMaxValue(1);
    slider.setDoubleValue(0.5);
    slider.setDoubleValue(std::numeric_limits<double>::quiet_NaN());
    // Clamping infinity would give the maximum, 1, so the 0.5 expected below shows that the call
    // is ignored.
    slider.setDoubleValue(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.5);
}

TEST(GXColorSlider, DisabledHueTrackAtHalfOpacity)
{
    SkinBundle bundle({{"hue_gradient", 10, 6, QColor(255, 0, 0)}, {"GX_Slider_Knob", 15, 15, kKnob}}, false);
    for (qreal ratio : {1.0, 2.0}) {
        GXColorSlider slider(nullptr, GXSlider::Origin::InterfaceFile);
        slider.resize(100, 22);
        slider.setDoubleValue(1); // the knob out of the way, at the right
        // Track: (0, 8 + 1, 100, 5), rounded.
        EXPECT_EQ(at(render(slider, ratio), 50, 11), QColor(255, 0, 0)) << ratio;
        slider.setEnabled(false);
        // Half of 255 is 127.5, hence 128 with a tolerance of 1.
        EXPECT_NEAR(at(render(slider, ratio), 50, 11).alpha(), 128, 1) << ratio;
    }
}

#include "GXSliderTest.moc"
