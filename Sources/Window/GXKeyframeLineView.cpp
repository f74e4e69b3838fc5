/*
 * Keeps one button per key point by adding and deleting at the end of the row, so a button's tag
 * stays equal to its place in m_keyframes. arrangeLayout has to run again when the recorder or its
 * frames change; it ends with updateControls, which is enough alone when only the edited key point
 * moves.
 */
#include "Sources/Window/GXKeyframeLineView.h"

#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Core3/GX3DocumentServices.h"

#include <QLabel>
#include <QPushButton>

GXKeyframeLineView::GXKeyframeLineView(QWidget* parent)
    : QWidget(parent)
{
    resize(0, buttonHeight);
}

qsizetype GXKeyframeLineView::frameCount() const
{
    GXRecorderInterface* source = recorder();
    return source ? source->frames().size() : 0;
}

void GXKeyframeLineView::setAllowEditing(bool allow)
{
    m_allowEditing = allow;
    for (GXSmartButton* button : std::as_const(m_keyframes)) {
        if (button->advancedButton())
            button->advancedButton()->setEnabled(allow);
    }
}

void GXKeyframeLineView::arrangeLayout()
{
    GXRecorderInterface* source = recorder();
    // The starting state has a button once it exists; every key frame after it.
    const qsizetype count = source && source->hasZeroFrame() ? 1 + frameCount() : 0;
    // A starting state and 2 frames make count 3, tagged 0 to 2; without a recorder or starting
    // state it is 0 and the row empties.
    while (m_keyframes.size() > count)
        delete m_keyframes.takeLast();
    while (m_keyframes.size() < count) {
        auto* button = new GXSmartButton(this);
        // The size before the append is the new button's index.
        button->setTag(m_keyframes.size());
        connect(button, &GXSmartButton::clicked, this, [this, button] { emit keyframeClickedOn(button); });
        connect(button, &GXSmartButton::deleteClicked, this, [this, button] {
            if (m_allowEditing)
                emit removeKeyframeClickedOn(button);
        });
        m_keyframes.append(button);
    }
    for (qsizetype i = 0; i < count; ++i) {
        GXSmartButton* button = m_keyframes[i];
        button->setGeometry(int(i) * (buttonWidth + spacing), 0, buttonWidth, buttonHeight);
        // The title field is made on first use: the title needs it.
        button->textField()->setText(QString::number(i));
        if (button->advancedButton())
            button->advancedButton()->setEnabled(m_allowEditing);
        // A child added to an already visible parent stays hidden until shown.
        button->show();
    }
    // No gap follows the last button: 3 buttons take 3 * 54 - 6 = 156.
    resize(count ? int(count) * (buttonWidth + spacing) - spacing : 0, buttonHeight);
    updateControls();
}

void GXKeyframeLineView::updateControls()
{
    GXRecorderInterface* source = recorder();
    // Tags start at 0, so -1 selects no button.
    const int editing = source ? source->indexOfEditingKeypoint() : -1;
    for (GXSmartButton* button : std::as_const(m_keyframes))
        button->setSelected(button->tag() == editing);
}
