#pragma once

#include "Sources/Controls/GXSwitchButtonCell.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <memory>

// The application's on/off switch. A click (or Space) toggles it; the knob
// then slides to the other end, one point every 5 ms, and clicks that come
// while it moves are ignored. In slide mode the state changes without the
// slide. The switch may stand in front of another switch (its proxy
// control), which then holds the state; the desktop has no native switch,
// so without an owner's proxy the switch holds its state itself.
class GXSwitchButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(int state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QVariant value READ objectValue WRITE setObjectValue NOTIFY stateChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    enum class CellClass { Native, Skinned };
    static CellClass cellClass();

    static constexpr double margin = 3.0;
    static constexpr double knobSize = 24.0;
    // The slide's step: one point per tick.
    static constexpr int animationInterval = 5; // ms

    explicit GXSwitchButton(QWidget* parent = nullptr);
    ~GXSwitchButton() override;

    const GXSwitchButtonCellBase& cell() const { return *m_cell; }

    // The proxy's state when there is a proxy, else the switch's own: 0 off, 1 on.
    int state() const;
    void setState(int state);
    // The state as a number; a value that is no number (nothing) is off.
    QVariant objectValue() const { return state(); }
    void setObjectValue(const QVariant& value);

    // What owners connect to: the proxy when set, else the switch itself.
    QAbstractButton* proxyControl();
    void setProxyControl(QAbstractButton* proxy);

    bool isSlideMode() const { return m_slideMode; }
    void setIsSlideMode(bool slide) { m_slideMode = slide; }
    // The whole slot in the accent colour.
    bool isTabMode() const { return m_tabMode; }
    void setIsTabMode(bool tab);

    // The knob's left edge in points, for a surface of that ratio.
    double knobX(qreal ratio = 1.0) const;
    bool isTracking() const { return m_tracking; }
    bool isAnimating() const { return m_animationTimer.isActive(); }
    // One tick of the knob's timer (the timer runs it; tests step it).
    void advanceAnimation();

    QSize sizeHint() const override;

signals:
    void stateChanged(int state);
    // The user toggled the switch (mouse or key).
    void action();
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void startSlide(int fromState);

    std::unique_ptr<GXSwitchButtonCellBase> m_cell;
    QPointer<QAbstractButton> m_proxy;
    QTimer m_animationTimer;
    int m_animationFromState = 0;
    double m_knobPosition = 0.0; // the knob's centre while it slides
    bool m_tracking = false;
    bool m_slideMode = false;
    bool m_tabMode = false;
};
