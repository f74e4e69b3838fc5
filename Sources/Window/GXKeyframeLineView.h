#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class GXRecorderInterface;
class GXSmartButton;

// The row of key-frame buttons of the recorder strip: one button per key
// point of the recorder, its tag the key point's index (0 the starting
// state), the one being edited shown selected. A click on a button, or on a
// key frame's small delete button while editing is allowed, goes to the
// owner through the signals; the line changes no recorder itself.
class GXKeyframeLineView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int buttonWidth = 48;
    static constexpr int buttonHeight = 28;
    static constexpr int spacing = 6;

    explicit GXKeyframeLineView(QWidget* parent = nullptr);

    // The recorder the line shows; asked each time, since the document may
    // be given another one.
    void setRecorderProvider(std::function<GXRecorderInterface*()> provider) { m_recorder = std::move(provider); }

    QList<GXSmartButton*> keyframes() const { return m_keyframes; }
    // The recorder's key frames, the starting state not counted.
    qsizetype frameCount() const;
    bool allowsEditing() const { return m_allowEditing; }
    void setAllowEditing(bool allow);
    // Makes one button per key point and sizes the line to hold them.
    void arrangeLayout();
    // Marks the key point being edited.
    void updateControls();

signals:
    void keyframeClickedOn(GXSmartButton* keyframe);
    void removeKeyframeClickedOn(GXSmartButton* keyframe);
    // A key frame's settings were committed.
    void keyframeLineViewDidChange(GXKeyframeLineView* line);

private:
    GXRecorderInterface* recorder() const { return m_recorder ? m_recorder() : nullptr; }

    std::function<GXRecorderInterface*()> m_recorder;
    QList<GXSmartButton*> m_keyframes;
    bool m_allowEditing = false;
};
