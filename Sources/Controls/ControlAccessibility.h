#pragma once

#include <QString>

class QObject;
class QWidget;

// Screen-reader support of the painted controls. Qt describes its own
// widget classes (buttons, line edits, combo boxes); the controls that paint
// themselves on a plain widget (sliders, wells, backdrops) get a role, a
// name, their value and range, states and actions from this factory.
//
// A control's name is, in order: its accessible name, its title, the text of
// the label it is anchored to, its tool tip.
namespace ControlAccessibility {

// Installs the factory once per process; every painted control calls it
// when it is made.
void install();

// The name a screen reader gives the control (see above).
QString nameOf(const QWidget* control);

// Tells assistive technology that the control's value changed.
void valueChanged(QWidget* control, double value);

// Hears every value-change event sent (tests: platforms without an
// accessibility bridge, such as the offscreen one, drop the events). Null
// removes it; the previous observer is returned.
using ValueChangeObserver = void (*)(QObject* control, double value);
ValueChangeObserver installValueChangeObserver(ValueChangeObserver observer);

} // namespace ControlAccessibility
