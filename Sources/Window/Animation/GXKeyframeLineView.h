#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class GXPopUpButton;
class GXRecorder;
class GXSlider;
class GXSmartButton;
class GXTextField;
class QLocale;

// The content of the key-frame strip's pop-over: the duration field, the
// easing pop-up and the amount slider, in a window of its own that closes
// when the user clicks outside it (a Qt::Popup).
class GXKeyframeViewController : public QWidget
{
    Q_OBJECT
public:
    explicit GXKeyframeViewController(QWidget* parent = nullptr);

    GXTextField* durationTextField() const { return m_duration; }
    GXPopUpButton* typePopUpButton() const { return m_type; }
    GXSlider* amountSlider() const { return m_amount; }
    // The selected easing type (the item's tag).
    int selectedTag() const;
    void selectItemWithTag(int tag);

    // Asked before the pop-over closes; the answer is ignored (it closes).
    std::function<void()> willClose;

signals:
    void typeChanged();
    // Tab in the duration field.
    void tabPressed();

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GXTextField* m_duration = nullptr;
    GXPopUpButton* m_type = nullptr;
    GXSlider* m_amount = nullptr;
};

// The key-frame strip of the recorder: one numbered button per key point of
// the document's recorder (0 the starting state; a closed loop shows the
// starting state again last), and between neighbours an arrow showing the
// duration of the transition into the next key frame. Clicking an arrow
// opens the pop-over that edits that key frame's duration, easing type and
// amount; the strip writes only those three values into the recorder.
//
// Durations are read by our own parser, which takes "," or "." as the
// decimal separator whatever the locale, and shown in the user's locale.
class GXKeyframeLineView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int buttonSize = 42;
    static constexpr int arrowGap = 40;
    static constexpr int arrowWidth = 45;
    static constexpr int arrowHeight = 16;

    explicit GXKeyframeLineView(QWidget* parent = nullptr);

    // The recorder the line shows; asked each time, since the document may
    // be given another one.
    void setRecorderProvider(std::function<GXRecorder*()> provider) { m_recorder = std::move(provider); }
    GXRecorder* recorder() const { return m_recorder ? m_recorder() : nullptr; }

    void setFrameViewController(GXKeyframeViewController* controller);
    GXKeyframeViewController* frameViewController() const { return m_frameViewController; }

    // The key-frame buttons and the arrows made so far (surplus ones hidden).
    QList<GXSmartButton*> lineViews() const { return m_lineViews; }
    QList<GXSmartButton*> controlButtons() const { return m_controlButtons; }
    // Key frames plus one when the starting state exists.
    qsizetype frameCount() const;
    bool allowEditing() const { return m_allowEditing; }
    void setAllowEditing(bool allow) { m_allowEditing = allow; }
    GXSmartButton* activeCell() const { return m_activeCell; }
    bool isPopoverShown() const;

    // Rebuilds the line from the recorder, then updateControls().
    void arrangeLayout();
    // Marks the key point being edited.
    void updateControls();

    // ---- Actions of the buttons and the pop-over
    void keyframeButton(GXSmartButton* sender);
    void removeKeyframeButton(GXSmartButton* sender);
    void controlButton(GXSmartButton* sender);
    void keyframeControlTypePopUpButton();
    // Writes the pop-over's values into the active arrow's key frame; false
    // (and nothing written) when the duration is not a number.
    bool commitFrameViewController();
    // Tab in the duration field: commit, then the next arrow.
    void insertTab();
    // The end of editing in the duration field: false keeps it editing.
    bool textShouldEndEditing();

    // Durations as shown on the arrows ("1.0s") and in the field ("1.00s"),
    // in the locale.
    static QString displayDuration(double seconds, const QLocale& locale);
    static QString editorDuration(double seconds, const QLocale& locale);
    // A duration typed with "," or "." as decimal separator, with or
    // without the "s"; none for anything else or below 0.
    static std::optional<double> parseDuration(const QString& text);

signals:
    void keyframeClickedOn(GXSmartButton* keyframe);
    void removeKeyframeClickedOn(GXSmartButton* keyframe);
    // A key frame's settings were committed.
    void keyframeLineViewDidChange(GXKeyframeLineView* line);

private:
    void deselectArrows();
    void refreshActiveLabel();
    void popoverWillClose();

    std::function<GXRecorder*()> m_recorder;
    QList<GXSmartButton*> m_lineViews;
    QList<GXSmartButton*> m_controlButtons;
    QPointer<GXSmartButton> m_activeCell;
    QPointer<GXKeyframeViewController> m_frameViewController;
    bool m_popoverPrepared = false;
    bool m_allowEditing = false;
    int m_recentFrameTimePhysic = 3;
};
