#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>

class GXStepper;
class QPainter;

// The painters of the stepper, chosen once when it is made.
class GXStepperCellBase
{
public:
    virtual ~GXStepperCellBase() = default;
    virtual bool isNative() const = 0;
    virtual void draw(QPainter& painter, const GXStepper& view) const = 0;
};

// The desktop's spin-box arrows.
class GXNativeStepperCell : public GXStepperCellBase
{
public:
    bool isNative() const override { return true; }
    void draw(QPainter& painter, const GXStepper& view) const override;
};

// The skin: "GX_Stepper" at rest, "GX_Stepper_up" or "GX_Stepper_down"
// while that half is pressed, drawn whole from the top left; disabled, the
// rest picture tinted grey.
class GXStepperCell : public GXStepperCellBase
{
public:
    bool isNative() const override { return false; }
    void draw(QPainter& painter, const GXStepper& view) const override;
};

// The up/down stepper beside number fields, always 25 points high. A press
// steps at once and, held inside its half, repeats; the whole press is one
// gesture (gestureStarted / gestureEnded), so a bound model records one undo
// step. The Up and Down keys step once.
class GXStepper : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ doubleValue WRITE setDoubleValue NOTIFY valueChanged)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double increment READ increment WRITE setIncrement)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    enum class CellClass { Native, Skinned };
    static CellClass cellClass();
    static constexpr int kHeight = 25;

    explicit GXStepper(QWidget* parent = nullptr);
    ~GXStepper() override;

    const GXStepperCellBase& cell() const { return *m_cell; }

    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    double increment() const { return m_increment; }
    void setIncrement(double increment);
    // Past an end the value comes round to the other end.
    bool valueWraps() const { return m_wraps; }
    void setValueWraps(bool wraps) { m_wraps = wraps; }
    bool autorepeat() const { return m_autorepeat; }
    void setAutorepeat(bool repeat) { m_autorepeat = repeat; }

    // The half being pressed (both false while no press is tracked).
    bool isUpPressed() const { return m_up; }
    bool isDownPressed() const { return m_down; }

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);
    // The user stepped (mouse or key).
    void action();
    void gestureStarted();
    void gestureEnded();
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void trackAt(const QPointF& point);
    void step(int direction);
    void endTracking();

    std::unique_ptr<GXStepperCellBase> m_cell;
    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 59.0;
    double m_increment = 1.0;
    bool m_wraps = false;
    bool m_autorepeat = true;
    bool m_tracking = false;
    bool m_up = false;
    bool m_down = false;
    QTimer m_repeat;
};
