#pragma once

#include "Sources/Controls/GXSliderCell.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The application's linear slider, on doubles. Its painter is chosen once
// when it is made (cellClass()). A press on the knob or the track moves the
// value with the mouse until the release; the drag is announced as one
// gesture (gestureStarted / gestureEnded), so a bound model records one undo
// step. Arrow keys step by 1 % of the range, Page keys by 10 %, Home and End
// go to the ends; every change sends the action, as the mouse does.
class GXSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ doubleValue WRITE setDoubleValue NOTIFY valueChanged)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QWidget* leftAnchorTextField READ leftAnchorTextField WRITE setLeftAnchorTextField)

public:
    enum class CellClass { Native, Skinned };
    enum class Origin { Code, InterfaceFile };
    enum class ControlSize { Regular, Small, Mini };

    static CellClass cellClass();

    explicit GXSlider(QWidget* parent = nullptr, Origin origin = Origin::Code);
    ~GXSlider() override;

    GXSliderCellBase& cell() const { return *m_cell; }

    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    // 0 at the minimum, 1 at the maximum (0 for an empty range).
    double fraction() const;

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size) { m_controlSize = size; }

    QWidget* leftAnchorTextField() const { return m_leftAnchor; }
    void setLeftAnchorTextField(QWidget* label) { m_leftAnchor = label; }

    // Steps the size down on systems whose controls grew, then follows the anchor.
    void updateLayout();
    // Localises the anchor's text and starts 8 points right of it; the right
    // edge stays.
    void fitAnchoredSize();

    // Writes the value through the slider's "value" binding as if the user
    // had moved it; nothing without such a binding.
    void propagateDoubleValue(double value);

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);
    // The user moved the slider (mouse or key).
    void action();
    void gestureStarted();
    void gestureEnded();
    void enabledChanged(bool enabled);

protected:
    GXSlider(QWidget* parent, std::unique_ptr<GXSliderCellBase> cell);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setValueByUser(double value);
    double valueAt(double x) const;

    std::unique_ptr<GXSliderCellBase> m_cell;
    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 1.0;
    ControlSize m_controlSize = ControlSize::Regular;
    QPointer<QWidget> m_leftAnchor;
    bool m_tracking = false;
    // Where in the knob the press caught it, so the knob does not jump.
    double m_grabOffset = 0.0;
};

// The hue slider: the same control with a hue track.
class GXColorSlider : public GXSlider
{
    Q_OBJECT
public:
    // Made in code it draws as the desktop's slider; standing for an
    // interface file's instance it draws the hue track.
    explicit GXColorSlider(QWidget* parent = nullptr, Origin origin = Origin::Code);
};
