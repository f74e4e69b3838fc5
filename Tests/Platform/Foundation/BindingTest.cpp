/*
 * Drives Binding between real Qt controls and small key-value model objects, and checks what
 * reaches either side. A change in the model has to appear on the control through the optional
 * transformer, and a change on the control has to reach the selected objects as one undo step.
 * Where no value can be read or agreed on, the binding's marker says why and the control shows a
 * placeholder, the first value or its old value. Transformers are registered by name before the
 * bindings that use them are made. The Q_OBJECT helper classes are defined here, so
 * BindingTest.moc must be included after them.
 */
#include "Platform/Foundation/Binding.h"

#include "Platform/Foundation/KeyValueTestObjects.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <numbers>

namespace {

// Radians in the model, degrees on the control.
class BtTestDegrees : public ValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        return value.toDouble() * 180.0 / std::numbers::pi;
    }
    // Inverse of the method above, used when the control writes: 90 on the control becomes pi / 2
    // in the model.
    QVariant reverseTransformedValue(const QVariant& value) const override
    {
        return value.toDouble() * std::numbers::pi / 180.0;
    }
};

// One way only: a mode number switches a control on.
class BtTestModeIsFour : public ValueTransformer
{
public:
    // Returning false makes a binding that uses this transformer read-only, so no reverse method
    // is supplied.
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override { return value.toInt() == 4; }
};

} // namespace

TEST(BindingTest, ReadsCommonValueMultipleValuesOrNoSelection)
{
    KvTestNode controller;
    KvTestNode a(1);
    KvTestNode b(1);
    controller.setSelection({&a, &b});
    QDoubleSpinBox spin;
    // A QDoubleSpinBox starts with the range 0 to 99.99, which would clamp the placeholder of -1
    // to 0.
    spin.setRange(-1000, 1000);

    Binding::Options options;
    options.multipleValuesPlaceholder = -1.0;
    auto* binding = new Binding(&spin, "value", &controller, QStringLiteral("selection.number"), options);
    int markerChanges = 0;
    // Connected after construction, so the first read is not counted.
    QObject::connect(binding, &Binding::markerChanged, [&] { ++markerChanges; });
    EXPECT_EQ(binding->marker(), Binding::Marker::None);
    EXPECT_EQ(spin.value(), 1.0);

    b.setNumber(2); // the selection now disagrees
    EXPECT_EQ(binding->marker(), Binding::Marker::MultipleValues);
    EXPECT_EQ(spin.value(), -1.0);
    EXPECT_EQ(binding->value(), 1.0); // the first object's value, for whoever wants it

    // An empty selection differs from a disagreeing one: there is no first object to fall back on,
    // so value() is an invalid QVariant.
    controller.setSelection({});
    EXPECT_EQ(binding->marker(), Binding::Marker::NoSelection);
    EXPECT_FALSE(binding->value().isValid());

    controller.setSelection({&b});
    EXPECT_EQ(binding->marker(), Binding::Marker::None);
    EXPECT_EQ(spin.value(), 2.0);
    // The three changes are None to MultipleValues, then to NoSelection, then back to None.
    EXPECT_EQ(markerChanges, 3);

    // Without a placeholder the control shows the first object's value.
    QDoubleSpinBox plain;
    plain.setRange(-1000, 1000);
    controller.setSelection({&a, &b});
    Binding second(&plain, "value", &controller, QStringLiteral("selection.number"), Binding::Options(), nullptr);
    EXPECT_EQ(second.marker(), Binding::Marker::MultipleValues);
    EXPECT_EQ(plain.value(), 1.0);
}

TEST(BindingTest, WritesEverySelectedObjectInOneUndoStep)
{
    // window.child plays the selected-layers controller.
    KvTestNode window;
    KvTestNode controller;
    window.setChild(&controller);
    KvTestNode a(1);
    KvTestNode b(2);
    controller.setSelection({&a, &b});
    UndoManager undo;
    QDoubleSpinBox spin;
    spin.setRange(-1000, 1000);

    Binding::Options options;
    options.undoManager = &undo;
    options.actionName = QStringLiteral("CHANGE_SIZE");
    options.registersUndo = true;
    options.multipleValuesPlaceholder = -1.0;
    new Binding(&spin, "value", &window, QStringLiteral("child.selection.number"), options);
    EXPECT_EQ(spin.value(), -1.0);

    // The change signal of the spin box makes the binding write 5 to both objects. They now agree,
    // so the placeholder gives way to the value.
    spin.setValue(5); // as the user would
    EXPECT_EQ(a.number(), 5.0);
    EXPECT_EQ(b.number(), 5.0);
    EXPECT_EQ(spin.value(), 5.0);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("CHANGE_SIZE"));

    undo.undo(); // one step puts both back
    EXPECT_EQ(a.number(), 1.0);
    EXPECT_EQ(b.number(), 2.0);
    EXPECT_FALSE(undo.canUndo());
    // The objects hold 1 and 2 again, so the placeholder returns. Had showing it been written back
    // to the model, the two checks on a and b would have read -1.
    EXPECT_EQ(spin.value(), -1.0);

    undo.redo();
    EXPECT_EQ(a.number(), 5.0);
    EXPECT_EQ(b.number(), 5.0);
    EXPECT_EQ(spin.value(), 5.0);
}

TEST(BindingTest, TransformsBothWays)
{
    ValueTransformer::setValueTransformer(QStringLiteral("BtTestDegrees"), std::make_shared<BtTestDegrees>());
    KvTestNode controller;
    KvTestNode child(std::numbers::pi);
    controller.setChild(&child);
    QDoubleSpinBox spin;
    spin.setRange(-1000, 1000);

    Binding::Options options;
    options.valueTransformerName = QStringLiteral("BtTestDegrees");
    auto* binding = new Binding(&spin, "value", &controller, QStringLiteral("child.number"), options);
    EXPECT_TRUE(binding->isWritable());
    // The angles in this test are whole degrees because the spin box rounds to two decimals by
    // default; a fractional angle would not compare equal.
    EXPECT_DOUBLE_EQ(spin.value(), 180.0);

    spin.setValue(90);
    EXPECT_DOUBLE_EQ(child.number(), std::numbers::pi / 2);

    child.setNumber(std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(spin.value(), 45.0);
    // The registration is reached through a static call and is not tied to this test's objects, so
    // it is replaced with null before the test ends.
    ValueTransformer::setValueTransformer(QStringLiteral("BtTestDegrees"), nullptr);
}

TEST(BindingTest, OneWayOrUnknownTransformerNeverWrites)
{
    ValueTransformer::setValueTransformer(QStringLiteral("BtTestModeIsFour"), std::make_shared<BtTestModeIsFour>());
    KvTestNode controller(4);
    QCheckBox check;

    Binding::Options options;
    options.valueTransformerName = QStringLiteral("BtTestModeIsFour");
    auto* binding = new Binding(&check, "checked", &controller, QStringLiteral("number"), options);
    EXPECT_TRUE(check.isChecked());
    EXPECT_FALSE(binding->isWritable());
    // Unchecking the box has no reverse value to send, so the model stays at 4.
    check.setChecked(false);
    EXPECT_EQ(controller.number(), 4.0);
    // Writing through the binding directly is refused with an error result, where the control's
    // own change is merely not passed on.
    EXPECT_FALSE(binding->setValue(true).isOk());
    controller.setNumber(3);
    EXPECT_FALSE(check.isChecked());

    // An unknown name leaves the control alone rather than show or write
    // values in the wrong units.
    QDoubleSpinBox spin;
    spin.setValue(12);
    options.valueTransformerName = QStringLiteral("BtTestNoSuchTransformer");
    auto* unknown = new Binding(&spin, "value", &controller, QStringLiteral("number"), options);
    EXPECT_EQ(unknown->marker(), Binding::Marker::NotApplicable);
    // The model holds 3 here, so an untransformed read would have replaced the 12.
    EXPECT_EQ(spin.value(), 12.0);
    spin.setValue(13);
    EXPECT_EQ(controller.number(), 3.0);
    ValueTransformer::setValueTransformer(QStringLiteral("BtTestModeIsFour"), nullptr);
}

TEST(BindingTest, BrokenPathOrLostControllerIsNotApplicable)
{
    QDoubleSpinBox spin;
    spin.setRange(-1000, 1000);
    spin.setValue(12);
    auto controller = std::make_unique<KvTestNode>(3);
    auto* broken = new Binding(&spin, "value", controller.get(), QStringLiteral("nosuch.number"));
    EXPECT_EQ(broken->marker(), Binding::Marker::NotApplicable);
    EXPECT_EQ(spin.value(), 12.0);
    // With no path to write to, commit() reports failure through its result.
    EXPECT_FALSE(broken->commit().isOk());
    // Removed before the next binding is made, so that only one binding drives the spin box.
    delete broken;

    auto* binding = new Binding(&spin, "value", controller.get(), QStringLiteral("number"));
    EXPECT_EQ(spin.value(), 3.0);
    // The binding outlives its controller here. It has to notice the destruction, since the calls
    // that follow would otherwise go through a dangling pointer.
    controller.reset();
    EXPECT_EQ(binding->marker(), Binding::Marker::NotApplicable);
    spin.setValue(4); // reaches nothing, breaks nothing
    EXPECT_FALSE(binding->setValue(5).isOk());
}

namespace {

// A window-like controller: a widget with a property of its own.
class BtWidgetController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double number READ number CONSTANT)
public:
    double number() const { return 7; }
};

// Kept at file scope because qInstallMessageHandler takes a plain function pointer, and a lambda
// converts to one only if it captures nothing.
int btWarnings = 0;

} // namespace

// A widget controller that goes is not read on its way out (its own
// properties are gone by then): no warning, and nothing to show.
TEST(BindingTest, AWidgetControllerThatGoesIsNotReadAgain)
{
    QDoubleSpinBox spin;
    spin.setRange(-1000, 1000);
    auto* window = new BtWidgetController;
    Binding binding(&spin, "value", window, QStringLiteral("number"));
    EXPECT_EQ(spin.value(), 7.0);
    btWarnings = 0;
    // The handler replaces the process-wide one just for the deletion, and the previous one is put
    // back before the checks.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtWarningMsg)
            ++btWarnings;
    });
    delete window;
    qInstallMessageHandler(previous);
    EXPECT_EQ(btWarnings, 0);
    EXPECT_EQ(binding.marker(), Binding::Marker::NotApplicable);
}

namespace {

// A control that announces its press-and-drag gestures by name.
class BtGestureControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
public:
    double value() const { return m_value; }
    void setValue(double value)
    {
        // Setting an equal value emits nothing, so a binding that refreshes the control with what
        // it already shows does not set off another write.
        if (value == m_value)
            return;
        m_value = value;
        emit valueChanged();
    }
signals:
    void valueChanged();
    // The test connects nothing to these two signals; the binding has to find them on the control
    // itself.
    void gestureStarted();
    void gestureEnded();
private:
    double m_value = 0;
};

} // namespace

TEST(Binding, AGestureIsOneUndoStepWhileTheModelFollowsEachStep)
{
    KvTestNode controller, a, b;
    controller.setSelection({&a, &b});
    UndoManager undo;
    BtGestureControl control;
    Binding::Options options;
    options.undoManager = &undo;
    options.registersUndo = true;
    options.actionName = "Drag";
    auto* binding = new Binding(&control, "value", &controller, "selection.number", options);

    // Starting the gesture opens an undo group that stays open, at level 1, until gestureEnded
    // closes it. The model is still written at every step.
    emit control.gestureStarted();
    for (double step : {1.0, 2.0, 3.0}) {
        control.setValue(step);
        EXPECT_EQ(a.number(), step);
        EXPECT_EQ(b.number(), step);
        EXPECT_EQ(undo.groupingLevel(), 1);
    }
    emit control.gestureEnded();
    EXPECT_EQ(undo.groupingLevel(), 0);
    // One undo goes from 3 straight back to 0, not to the previous step of 2.
    undo.undo();
    EXPECT_EQ(a.number(), 0.0);
    EXPECT_EQ(b.number(), 0.0);
    EXPECT_FALSE(undo.canUndo());

    // A binding that goes mid-gesture closes the group it opened.
    emit control.gestureStarted();
    control.setValue(7);
    // No gestureEnded is sent this time. The level must still fall to 0, and the write of 7 stays
    // undoable.
    delete binding;
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_TRUE(undo.canUndo());
}

#include "BindingTest.moc"

// Several conjoined bindings share one property of the same control, which shows the logical AND
// of their values.
TEST(BindingTest, ConjoinedConditionsMustAllHold)
{
    ValueTransformer::setValueTransformer(QStringLiteral("BtTestModeIsFour"), std::make_shared<BtTestModeIsFour>());
    KvTestNode first(1);
    KvTestNode second(4);
    QCheckBox check;
    check.setChecked(true);

    Binding::Options plain;
    plain.conjoined = true;
    Binding::Options modeIsFour = plain;
    modeIsFour.valueTransformerName = QStringLiteral("BtTestModeIsFour");
    auto* a = new Binding(&check, "checked", &first, QStringLiteral("number"), plain);
    auto* b = new Binding(&check, "checked", &second, QStringLiteral("number"), modeIsFour);
    EXPECT_TRUE(check.isChecked());
    // A conjoined binding is read-only: one checked state cannot tell which of the conditions
    // should change.
    EXPECT_FALSE(a->isWritable());

    struct Case { double first; double second; bool expected; };
    // The first number counts as true when it is not zero, the second only when it is 4. So 1 and
    // 3 give false, while 2 and 4 give true. The last case leaves 2 and 4 in the model for the
    // checks after the loop.
    for (const Case& c : {Case{1, 4, true}, Case{0, 4, false}, Case{1, 3, false}, Case{0, 3, false}, Case{2, 4, true}}) {
        first.setNumber(c.first);
        second.setNumber(c.second);
        EXPECT_EQ(check.isChecked(), c.expected) << c.first << " " << c.second;
    }
    // The control's change never writes a condition back.
    check.setChecked(false);
    EXPECT_EQ(first.number(), 2.0);

    // A condition that cannot be read counts as false.
    check.setChecked(true);
    new Binding(&check, "checked", &first, QStringLiteral("noSuchKey"), plain);
    second.setNumber(4);
    // The first two conditions hold, with 2 and 4, so only the unreadable key can clear the box.
    EXPECT_FALSE(check.isChecked());
    delete b;
    ValueTransformer::setValueTransformer(QStringLiteral("BtTestModeIsFour"), nullptr);
}
