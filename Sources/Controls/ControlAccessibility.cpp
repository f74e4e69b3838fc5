/*
 * Gives painted widgets an accessible interface and reports their value changes. Qt asks the
 * installed factory with a class name; the factory picks a role and wraps the widget in a
 * PaintedControl. That interface keeps no copy of the control's state: it reads name, value and
 * range from the widget's properties on each request, and turns actions into key presses sent to
 * the widget. Value changes take a separate path through valueChanged(), which calls an optional
 * observer and then sends Qt's event.
 */
#include "Sources/Controls/ControlAccessibility.h"

#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QWidget>

#include <utility>

namespace {

// Tries the text field anchor before the view anchor. An anchor that is missing or has an empty
// text does not end the search, and an empty string means neither gave a name.
QString anchorText(const QWidget* control)
{
    for (const char* name : {"leftAnchorTextField", "leftAnchorView"}) {
        const QVariant anchor = control->property(name);
        if (QObject* object = anchor.value<QObject*>()) {
            const QString text = object->property("text").toString();
            if (!text.isEmpty())
                return text;
        }
        if (const auto* widget = anchor.value<QWidget*>()) {
            const QString text = widget->property("text").toString();
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}

// A painted control with an action: sliders, wells and backdrops that act.
class PaintedControl : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    PaintedControl(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
        // Only controls that declare an action signal announce it: a
        // backdrop that responds to presses has none.
        if ((role == QAccessible::Button || role == QAccessible::ColorChooser)
            && widget->metaObject()->indexOfSignal("action()") >= 0)
            addControllingSignal(QStringLiteral("action()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return ControlAccessibility::nameOf(widget());
        if (kind == QAccessible::Value) {
            // A colour is spoken as #AARRGGBB, so opaque red reads "#ffff0000". For other controls
            // a ready-made text in "accessibleValueText" goes before the plain number.
            if (const auto* well = qobject_cast<const GXColorWell*>(widget()))
                return well->color().name(QColor::HexArgb);
            const QVariant described = widget()->property("accessibleValueText");
            if (described.isValid())
                return described.toString();
            if (hasValue())
                return QString::number(currentValue().toDouble());
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto* well = qobject_cast<const GXColorWell*>(widget())) {
            // A well is presented as a checkable control whose checked state tells whether it is
            // active.
            s.checkable = true;
            s.checked = well->isActive();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is offered only while the control has a value and a maximum.
        // Otherwise a button or a plain backdrop would be presented as an adjustable control.
        if (type == QAccessible::ValueInterface && hasValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Controls with a value can be stepped, and a slider role gets the step actions even
        // without one. The rest can be pressed, but only if they accept focus.
        if (hasValue() || role() == QAccessible::Slider)
            names << increaseAction() << decreaseAction();
        else if (widget()->focusPolicy() != Qt::NoFocus)
            names << pressAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        // An action goes the keyboard's way: the same action, binding and undo.
        int key = 0;
        if (name == pressAction())
            key = Qt::Key_Space;
        else if (name == increaseAction())
            key = Qt::Key_Up;
        else if (name == decreaseAction())
            key = Qt::Key_Down;
        // Names not mapped to a key, such as Qt's own focus action, are left to the base class.
        if (!key) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Only a key press is sent, with no release, and it is delivered before doAction()
        // returns. The control's key handler has to do its work on the press.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }

    // Value interface (sliders, steppers, dials): a control whose value is
    // not in the units people read names them in "accessibleValue" (and
    // "accessibleMaximum"), such as the dial's degrees.
    QVariant currentValue() const override
    {
        const QVariant shown = widget()->property("accessibleValue");
        return shown.isValid() ? shown : widget()->property("value");
    }
    void setCurrentValue(const QVariant& value) override
    {
        if (widget()->property("accessibleValue").isValid())
            return; // no writer in those units: the keys set it
        widget()->setProperty("value", value.toDouble());
    }
    QVariant maximumValue() const override
    {
        const QVariant shown = widget()->property("accessibleMaximum");
        return shown.isValid() ? shown : widget()->property("maxValue");
    }
    QVariant minimumValue() const override
    {
        // "minValue" is in the control's raw units, so it is used only when the value is too. A
        // control with "accessibleValue" starts its range at 0, whatever its "minValue" says.
        const QVariant shown = widget()->property("minValue");
        return shown.isValid() && !widget()->property("accessibleValue").isValid() ? shown : QVariant(0.0);
    }
    QVariant minimumStepSize() const override
    {
        const QVariant increment = widget()->property("increment");
        if (increment.isValid())
            return increment;
        // Without an increment the step is a hundredth of the range: 0 to 50 gives 0.5.
        return (maximumValue().toDouble() - minimumValue().toDouble()) * 0.01;
    }

private:
    // A raw "value" counts only when it is a double, so a "value" property of another type does
    // not turn a control into an adjustable one. The maximum is required as well, since a range
    // needs its upper end.
    bool hasValue() const
    {
        const QVariant value = widget()->property("accessibleValue");
        return (value.isValid() || widget()->property("value").typeId() == QMetaType::Double)
               && maximumValue().isValid();
    }
};

// Qt calls this with the object's class name and then with those of its base classes, so a
// subclass of a listed control is served too. A null answer lets Qt go on to other factories and
// names. Qt takes ownership of the returned interface.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("GXSlider") || className == QLatin1String("GXColorSlider"))
        return new PaintedControl(widget, QAccessible::Slider);
    if (className == QLatin1String("GXSharpImageView") || className == QLatin1String("GXClickImageView"))
        return new PaintedControl(widget, QAccessible::Button);
    if (className == QLatin1String("GXStepper"))
        return new PaintedControl(widget, QAccessible::SpinBox);
    if (className == QLatin1String("GXCircularSlider"))
        return new PaintedControl(widget, QAccessible::Dial);
    if (className == QLatin1String("GXStereoSlider"))
        return new PaintedControl(widget, QAccessible::Slider);
    if (className == QLatin1String("GXColorWell"))
        return new PaintedControl(widget, QAccessible::ColorChooser);
    if (className == QLatin1String("GXGradientWell"))
        return new PaintedControl(widget, QAccessible::Button);
    if (className == QLatin1String("GXBackgroundView")) {
        const auto* view = static_cast<GXBackgroundView*>(widget);
        // The role is fixed when the interface is made; a backdrop that starts or stops responding
        // to presses later keeps the role it got here.
        return new PaintedControl(widget, view->mouseDownResponds() ? QAccessible::Button : QAccessible::Pane);
    }
    return nullptr;
}

} // namespace

namespace ControlAccessibility {

void install()
{
    // The static's initialiser runs on the first call only, so each control can call install()
    // without adding the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

QString nameOf(const QWidget* control)
{
    if (!control)
        return QString();
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    const QString title = control->property("title").toString();
    if (!title.isEmpty())
        return title;
    const QString anchor = anchorText(control);
    if (!anchor.isEmpty())
        return anchor;
    // The last resort may itself be empty, in which case the control has no name.
    return control->toolTip();
}

namespace {
// One slot for the whole process: installing an observer replaces the one before.
ValueChangeObserver valueChangeObserver = nullptr;
} // namespace

ValueChangeObserver installValueChangeObserver(ValueChangeObserver observer)
{
    // Handing back the previous observer lets a caller put it back when done.
    return std::exchange(valueChangeObserver, observer);
}

void valueChanged(QWidget* control, double value)
{
    // The observer is called first and does not depend on whether a screen reader is running.
    if (valueChangeObserver)
        valueChangeObserver(control, value);
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace ControlAccessibility
