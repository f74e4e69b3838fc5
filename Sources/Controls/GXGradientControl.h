#pragma once

#include "Platform/Graphics/Gradient.h"

#include <QRectF>
#include <QVariant>
#include <QWidget>

// The gradient stop editor: the gradient painted in a vertical strip,
// location 0 at the bottom, each stop a round marker on the strip's centre
// line. A click on a stop selects it and opens the colour panel for it; a
// drag moves it between its neighbours (never closer than 0.0005); a
// double-click on an empty place adds a stop there. Every change replaces
// the value and sends action() (valueChanged for a binding). From the
// keyboard: Up and Down move the active stop by 0.01 as a drag does,
// Delete removes it as remove() does, Return opens the colour panel.
class GXGradientControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ objectValue WRITE setObjectValue NOTIFY valueChanged)
    Q_PROPERTY(int activeIndex READ activeIndex WRITE setActiveIndex)

public:
    // A stop is hit within this distance (exclusive) of the pointer's location.
    static constexpr double hitDistance = 0.025;
    static constexpr double minimumGap = 0.0005;
    static constexpr double keyStep = 0.01;

    explicit GXGradientControl(QWidget* parent = nullptr);
    ~GXGradientControl() override;

    // Back to a fresh control: the strip is measured again, no stop active.
    void initMembers();

    Gradient gradient() const { return m_gradient; }
    // A value that is no gradient is ignored; no stop is active afterwards.
    QVariant objectValue() const;
    void setObjectValue(const QVariant& value);
    void setGradient(const Gradient& gradient);

    int activeIndex() const { return m_activeIndex; }
    void setActiveIndex(int index);

    // The strip, measured on first use (inset 14 left and right, 18 top and
    // bottom) and kept.
    QRectF gradientRect();
    // The y of a location in widget coordinates, and back (clamped to 0..1).
    double yForLocation(double location);
    double locationForY(double y);
    // The nearest stop strictly within hitDistance; the lower index on a tie.
    int nearestStopIndexForPos(double location) const;

    // The actions of the editor's buttons.
    void add();
    void remove();
    void swap();
    // Adds a stop at the location in the gradient's own colour there.
    void addStopAtLocation(double location);

    // The colour panel speaks to the editor while this is true.
    bool isColorPanelDelegate() const;

    QSize sizeHint() const override;

signals:
    void valueChanged(const QVariant& value);
    // The user changed the gradient.
    void action();

public slots:
    // The colour panel's pick for the active stop.
    void colorChangedByPanel(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setWithActionGradient(const Gradient& gradient);
    void showColorPanel();
    void moveActiveStopTo(double location);
    void beginClick();

    Gradient m_gradient;
    QRectF m_gradientRect;
    int m_activeIndex = -1;
    // The stop the colour panel was opened for: every pick goes there while
    // the editor holds the panel, even after its own change came back from
    // a binding (which leaves no stop active).
    int m_panelIndex = -1;
    bool m_tracking = false;
    bool m_wasMouseDragged = false;
};
