#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <vector>

// Gives the widgets of a class (by class name) the interface `make` builds,
// for controls that speak in a way of their own. Installing a class again
// replaces its maker; the one factory behind them is installed once.
using AccessibleMaker = QAccessibleInterface* (*)(QWidget* widget);
void installAccessibleInterface(const QString& className, AccessibleMaker make);

// Screen-reader support of painted controls whose parts (the tabs of a tab
// strip, the spots of the light locator) are no widgets of their own: the
// control speaks as a widget with a child interface per part.

// The control: its name as every control's (ControlAccessibility::nameOf),
// one child per part, made on first request and kept.
class AccessiblePartsControl : public QAccessibleWidget
{
public:
    AccessiblePartsControl(QWidget* widget, QAccessible::Role role);
    ~AccessiblePartsControl() override;

    QString text(QAccessible::Text kind) const override;
    int childCount() const override { return partCount(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

protected:
    virtual int partCount() const = 0;
    // A new interface for part `index`; the control registers and keeps it.
    virtual QAccessibleInterface* makePart(int index) const = 0;

private:
    mutable std::vector<QAccessible::Id> m_parts;
};

// A part: no object of its own, a rectangle of its control, no children.
class AccessiblePart : public QAccessibleInterface
{
public:
    AccessiblePart(QWidget* control, int index)
        : m_control(control), m_index(index)
    {
    }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;

protected:
    QWidget* control() const { return m_control; }
    int index() const { return m_index; }
    // The part's rectangle in the control's coordinates.
    virtual QRectF localRect() const = 0;

private:
    QPointer<QWidget> m_control;
    int m_index;
};
