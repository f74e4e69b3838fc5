/*
 * Keeps a section header's hover look, its place for a few buttons, and its keyboard trigger.
 * Enter, leave and setState all lead to updateControls, which paints from the state, the mouse
 * flag and the highlight mode. Mouse clicks are handed on to the parent, while Space, Return and
 * Enter emit activated(). The header takes its buttons as children and moves the switch and the
 * preview button when its width changes.
 */
#include "Sources/Controls/GXComboControlView.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QKeyEvent>
#include <QMouseEvent>

GXComboControlView::GXComboControlView(QWidget* parent) : GXBackgroundView(parent)
{
    // Reached by Tab like the other press-taking views, so a section opens
    // from the keyboard too.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void GXComboControlView::setState(qint64 state)
{
    m_state = state;
    updateControls();
}

void GXComboControlView::setInnerHighlightMode(bool inner)
{
    m_innerHighlightMode = inner;
    update();
}

void GXComboControlView::addEffectPreviewButton(GXSharpButton* button)
{
    if (!button)
        return;
    // setParent() hides a widget, so show() has to follow it.
    button->setParent(this);
    button->show();
    m_effectPreviewButton = button;
}

void GXComboControlView::addControlButton(QAbstractButton* button)
{
    if (!button)
        return;
    button->setParent(this);
    button->show();
    m_controlButton = button;
}

void GXComboControlView::addSwitchButton(GXSwitchButton* button)
{
    // Adding the same switch again must stop here, or it would be detached and attached anew.
    if (button == m_switchButton)
        return;
    // The former switch is detached but not deleted, so from here on it has no parent to delete
    // it.
    if (m_switchButton)
        m_switchButton->setParent(nullptr);
    m_switchButton = button;
    if (button) {
        button->setParent(this);
        button->show();
    }
}

void GXComboControlView::updateControls()
{
    // An open header keeps what it shows; whoever opens it clears the hover colour, as the
    // accordion's layout does.
    if (m_state != 0)
        return;
    if (m_mouseOver) {
        if (m_innerHighlightMode) {
            setBackgroundImage(ControlSkin::picture(QStringLiteral("gradient_R"), devicePixelRatioF()));
        } else {
            QColor white(Qt::white);
            white.setAlphaF(GXEnvironment::isDarkAppearance() ? 0.35f : 0.9f);
            setBackgroundColor(white);
        }
    } else {
        // Both are cleared because the highlight mode decides which of them the hover had set.
        setBackgroundColor(QColor());
        setBackgroundImage(QImage());
    }
}

QColor GXComboControlView::collectionItemBackgroundColor() const
{
    return m_innerHighlightMode ? ColorAdditions::comboPanelHighlightColor()
                                : ColorAdditions::contentPanelBackgroundColor();
}

QColor GXComboControlView::collectionItemHighlightBackgroundColor() const
{
    return m_innerHighlightMode ? QColor::fromRgbF(0.96f, 0.97f, 0.98f, 1.0f)
                                : ColorAdditions::contentPanelBackgroundColor();
}

void GXComboControlView::enterEvent(QEnterEvent* event)
{
    GXBackgroundView::enterEvent(event);
    m_mouseOver = true;
    updateControls();
}

void GXComboControlView::leaveEvent(QEvent* event)
{
    GXBackgroundView::leaveEvent(event);
    m_mouseOver = false;
    updateControls();
}

void GXComboControlView::mousePressEvent(QMouseEvent* event)
{
    // The accordion tracks the click.
    event->ignore();
}

// The release has to travel up as well, since the accordion picks the section on release, not on
// press.
void GXComboControlView::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }

void GXComboControlView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Auto-repeat is left out so that a held key opens the section once.
    if (!event->isAutoRepeat() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        emit activated();
        return;
    }
    GXBackgroundView::keyPressEvent(event);
}

void GXComboControlView::resizeEvent(QResizeEvent* event)
{
    GXBackgroundView::resizeEvent(event);
    // The buttons keep their distance from the right edge when the inspector
    // is resized.
    if (m_switchButton)
        m_switchButton->move(width() - 49, m_switchButton->y());
    // These offsets match the ones makeHeader uses. At width 300 the switch starts at 251 and a
    // 100-point preview button at 187; change them in both places.
    if (m_effectPreviewButton)
        m_effectPreviewButton->move(width() - m_effectPreviewButton->width() - 13, m_effectPreviewButton->y());
}
