#pragma once

#include <QWidget>

class GX3ControlView;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// What a 3D control view hands on: its presses, scroll-wheel turns and keys,
// each with the view it happened in.
class GX3ControlViewDelegate
{
public:
    virtual ~GX3ControlViewDelegate() = default;
    virtual void controlViewMouseDown(GX3ControlView* view, QMouseEvent* event) = 0;
    virtual void controlViewScrollWheel(GX3ControlView* view, QWheelEvent* event) = 0;
    virtual void controlViewKeyDown(GX3ControlView* view, QKeyEvent* event) = 0;
    virtual void controlViewKeyUp(GX3ControlView* view, QKeyEvent* event) = 0;
};

// A plain view for direct 3D manipulation: it draws nothing and hands its
// mouse presses, wheel and key events to its delegate, never to the views
// behind it. It takes the keyboard focus by click or tab. Nothing in the
// application shows one yet.
class GX3ControlView : public QWidget
{
    Q_OBJECT

public:
    explicit GX3ControlView(QWidget* parent = nullptr);

    // Not owned: the delegate must outlive the view or be unset first.
    GX3ControlViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(GX3ControlViewDelegate* delegate) { m_delegate = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    GX3ControlViewDelegate* m_delegate = nullptr;
};
