#pragma once

#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSwitchButton.h"

#include <QAbstractButton>
#include <QPointer>

// The header of one accordion section: title, optional on/off switch and
// optional "Preset" button. A closed header under the mouse lights up; an
// open one keeps its look. The header itself takes no clicks: they reach the
// accordion, which opens the section (its tag is the section's index).
class GXComboControlView : public GXBackgroundView
{
    Q_OBJECT

public:
    explicit GXComboControlView(QWidget* parent = nullptr);

    // 0 closed, 1 open.
    qint64 state() const { return m_state; }
    void setState(qint64 state);
    bool isMouseOver() const { return m_mouseOver; }
    bool isInnerHighlightMode() const { return m_innerHighlightMode; }
    void setInnerHighlightMode(bool inner);

    void addEffectPreviewButton(GXSharpButton* button);
    void addControlButton(QAbstractButton* button);
    void addSwitchButton(GXSwitchButton* button);
    GXSharpButton* effectPreviewButton() const { return m_effectPreviewButton; }
    QAbstractButton* controlButton() const { return m_controlButton; }
    GXSwitchButton* switchButton() const { return m_switchButton; }

    // Refreshes the look after a state or hover change.
    void updateControls();

    QColor collectionItemBackgroundColor() const;
    QColor collectionItemHighlightBackgroundColor() const;

signals:
    // Space or Return on the focused header: the keyboard's click.
    void activated();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qint64 m_state = 0;
    bool m_mouseOver = false;
    bool m_innerHighlightMode = false;
    QPointer<GXSharpButton> m_effectPreviewButton;
    QPointer<QAbstractButton> m_controlButton;
    QPointer<GXSwitchButton> m_switchButton;
};
