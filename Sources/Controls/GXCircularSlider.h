#pragma once

#include <QWidget>

// The angle dial: a ball on a circle inside a round picture, dragged round
// the centre. Angles are in radians, measured in the dial's own y-up
// coordinates from +y towards +x; `originOrientation` (0-3) turns angle 0 by
// quarter turns and `clockwise` chooses the sense. Shift snaps a drag down
// to 45° steps. The value ("value", radians) is bound; a drag is one
// gesture. Keys: arrows 1°, with Shift 45°.
class GXCircularSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ doubleValue WRITE setDoubleValue NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(double accessibleValue READ angleDegree)
    Q_PROPERTY(double accessibleMaximum READ accessibleMaximum)

public:
    explicit GXCircularSlider(QWidget* parent = nullptr);

    double angle() const { return m_angle; }
    void setAngle(double radians);
    double angleDegree() const;
    void setAngleDegree(double degrees);
    double doubleValue() const { return m_angle; }
    void setDoubleValue(double value);

    int originOrientation() const { return m_originOrientation; }
    void setOriginOrientation(int orientation) { m_originOrientation = orientation; update(); }
    bool clockwise() const { return m_clockwise; }
    void setClockwise(bool clockwise) { m_clockwise = clockwise; update(); }

    // The ball's offset from the centre (y up) for the current angle.
    QPointF offset() const;
    // Turns an offset into the angle (Shift, when `snap`, floors it to 45°)
    // and takes it as the user's value.
    void setOffset(const QPointF& offset, bool snap = false);

    // The radius the ball's centre runs on and the ball's own, from the
    // pictures; they follow resizes, so the dial tracks before it is drawn.
    double maxRadius() const { return m_maxRadius; }
    double ballRadius() const { return m_ballRadius; }

    static double accessibleMaximum() { return 360.0; }
    QSize sizeHint() const override { return QSize(40, 40); }

signals:
    void valueChanged(double value);
    void action();
    void gestureStarted();
    void gestureEnded();
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double angleShift() const;
    double angleSignum() const { return m_clockwise ? 1.0 : -1.0; }
    void updateRadii();
    void trackAt(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void setAngleByUser(double radians);

    double m_angle = 0.0;
    int m_originOrientation = 0;
    bool m_clockwise = true;
    double m_maxRadius = 0.0;
    double m_ballRadius = 0.0;
    bool m_tracking = false;
};
