#include "Sources/Controls/GX3ControlView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

GX3ControlView::GX3ControlView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

// The events stay accepted whether or not a delegate hears them: the view
// is the end of their road.

void GX3ControlView::mousePressEvent(QMouseEvent* event)
{
    if (m_delegate)
        m_delegate->controlViewMouseDown(this, event);
}

void GX3ControlView::wheelEvent(QWheelEvent* event)
{
    if (m_delegate)
        m_delegate->controlViewScrollWheel(this, event);
}

void GX3ControlView::keyPressEvent(QKeyEvent* event)
{
    if (m_delegate)
        m_delegate->controlViewKeyDown(this, event);
}

void GX3ControlView::keyReleaseEvent(QKeyEvent* event)
{
    if (m_delegate)
        m_delegate->controlViewKeyUp(this, event);
}
