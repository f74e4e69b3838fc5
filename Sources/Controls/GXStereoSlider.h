#pragma once

#include <QPointF>
#include <QWidget>

// The direction-and-distance pad: a ball dragged inside a round or square
// pad. The value ("value") is the ball's offset from the centre in value
// units, y up, kept as an angle (from +y towards +x, never negative) and a
// radius; `maxRadius` value units reach the pad's edge. Modifiers held at the
// press restrict the drag: Shift snaps to eight directions, Alt changes only
// the direction, Ctrl only the distance. A double click or Home re-centres.
// Arrows move 1 % of `maxRadius` (Shift 10 %).
class GXStereoSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPointF value READ offset WRITE setOffset NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString accessibleValueText READ accessibleValueText)

public:
    enum Style { SquarePicture = 0, RoundPicture = 1, SquareDrawn = 2 };
    // Closer than this to the centre a drag snaps the ball there.
    static constexpr double kDeadZone = 1.413;

    explicit GXStereoSlider(QWidget* parent = nullptr);

    double angle() const { return m_angle; }
    void setAngle(double angle) { setAngleAndRadius(angle, m_radius); }
    double radius() const { return m_radius; }
    void setRadius(double radius) { setAngleAndRadius(m_angle, radius); }
    // A negative angle gets 2π added once; nothing else is wrapped.
    void setAngleAndRadius(double angle, double radius);
    double angleDegree() const;
    void setAngleDegree(double degrees);

    QPointF offset() const;
    void setOffset(const QPointF& offset);

    double maxRadius() const { return m_maxRadius; }
    // Negative values are refused.
    void setMaxRadius(double radius);
    int stereoSliderStyle() const { return m_style; }
    void setStereoSliderStyle(int style) { m_style = style; update(); }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; update(); }
    double ballRadius() const { return m_ballRadius; }
    void setBallRadius(double radius) { m_ballRadius = radius; update(); }

    // Where the ball is drawn, in the pad's y-up coordinates.
    QPointF ballPoint() const;

    QString accessibleValueText() const;
    QSize sizeHint() const override { return QSize(42, 42); }

signals:
    void valueChanged(const QPointF& offset);
    void action();
    void gestureStarted();
    void gestureEnded();
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void trackAt(const QPointF& point, bool start);
    void setByUser(double angle, double radius);
    void recentre();

    double m_angle = 0.0;
    double m_radius = 0.0;
    double m_maxRadius = 100.0;
    int m_style = RoundPicture;
    double m_borderWidth = 1.5;
    double m_ballRadius = 3.0;
    bool m_tracking = false;
    Qt::KeyboardModifiers m_pressModifiers;
};
