#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class GX3Document;
class GXBackgroundView;
class GXIconButton;
class GXKeyframeLineView;
class GXRecorderAnnotationPanel;
class GXKeyframeViewController;
class GXRecorder;
class GXSharpScrollView;
class GXSmartButton;
class GXWindowController;
class QWidget;

// The key-frame bar of a document window: it floats in the lower right of
// the canvas area with the recorder's key-frame line in a horizontal
// scroller and four buttons (add a key frame, close the loop, clear, export),
// and the toolbar's recording button opens and closes it. When it opens, a
// small note explains it unless the user asked not to see it again.
//
// The strip reads the document's recorder and asks the document's timeline
// commands to add, loop and edit key points; the export button writes the
// animation through the recorder's movie export.
class GXRecorderStrip : public QObject
{
    Q_OBJECT
public:
    // The strip's frames, in the original's y-up figures: each rectangle in
    // its parent's coordinates (container in the canvas area, content panel
    // in the container, scroller in the content panel).
    struct Frames
    {
        QRectF container;
        QRectF content;
        QRectF scrollView;
        double lineY = 0;
    };
    static constexpr double contentHeight = 60;
    static constexpr double scrollViewHeight = 52;
    static constexpr double lineY = 12;
    // The content panel's room beside the line: the scroller's inset and
    // the four buttons.
    static constexpr double buttonsRoom = 163;
    static constexpr double framesRoom = 15;
    static constexpr double containerY = 26;
    // Laying the strip out for a line of that width and frame count in a
    // canvas area of those bounds.
    static Frames layoutFrames(double lineWidth, qsizetype frameCount, const QRectF& splitBounds);

    explicit GXRecorderStrip(GXWindowController& window);
    ~GXRecorderStrip() override;

    // The window shows another document.
    void setDocument(GX3Document* document);

    GXIconButton* recordingButton() const { return m_recordingButton; }
    QWidget* recorderContainerView() const { return m_containerView; }
    GXBackgroundView* recorderContentView() const { return m_contentView; }
    GXSharpScrollView* recorderKeyframeLineScrollView() const { return m_scrollView; }
    GXKeyframeLineView* recorderKeyframeLineView() const { return m_lineView; }
    GXKeyframeViewController* recorderFrameViewController() const { return m_frameViewController; }
    GXIconButton* recorderRecordButton() const { return m_recordButton; }
    GXIconButton* recorderLoopButton() const { return m_loopButton; }
    GXIconButton* recorderTrashButton() const { return m_trashButton; }
    GXIconButton* recorderSaveButton() const { return m_saveButton; }
    // The note, made on first use.
    GXRecorderAnnotationPanel* recorderAnnotationPanel();
    bool hasRecorderAnnotationPanel() const;

    bool isRecorderPanelVisible() const;
    bool isRecording() const;

    // ---- Actions
    void recorderButton(QObject* sender);
    void closeRecording(QObject* sender);
    void stopRecording(QObject* sender);
    void recorderRecordButton(QObject* sender);
    void recorderLoopButton(QObject* sender);
    void recorderTrashButton(QObject* sender);
    void recorderSaveButton(QObject* sender);
    // ---- The key-frame line's and the content panel's callbacks
    void keyframeClickedOn(GXSmartButton* keyframe);
    void removeKeyframeClickedOn(GXSmartButton* keyframe);
    void keyframeLineViewDidChange();
    Q_INVOKABLE void recorderContentViewMouseAction(QObject* sender);

    void layoutRecorderContentView();
    void updateRecorderButtons();

private:
    GXRecorder* recorder() const;
    void openRecording();
    void scrollLineToEnd();
    // After the recorder changed: the line, the layout and the buttons.
    void recorderDidChange();

    GXWindowController& m_window;
    QPointer<GX3Document> m_document;
    GXIconButton* m_recordingButton = nullptr;
    QWidget* m_containerView = nullptr;
    GXBackgroundView* m_contentView = nullptr;
    GXSharpScrollView* m_scrollView = nullptr;
    GXKeyframeLineView* m_lineView = nullptr;
    GXKeyframeViewController* m_frameViewController = nullptr;
    GXIconButton* m_recordButton = nullptr;
    GXIconButton* m_loopButton = nullptr;
    GXIconButton* m_trashButton = nullptr;
    GXIconButton* m_saveButton = nullptr;
    QPointer<GXRecorderAnnotationPanel> m_annotationPanel;
};
