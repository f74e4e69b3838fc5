#pragma once

#include <QByteArray>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class QFont;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// What a movie export reports to whoever follows it. The export calls
// `shouldCancelForProgressIndication` from its own thread: 0 at the start,
// the fraction done after each frame, 1.0 while it finishes the file and once
// more at the end; it stops when the answer is true. `progressCompleted` (a
// finished, delivered export only), `exportFailed` (why an export that was
// not cancelled wrote nothing) and `previewAnimationDataUpdated` (an animated
// preview's GIF data) arrive on the main thread.
class IProgressCallback
{
public:
    virtual ~IProgressCallback() = default;
    virtual bool shouldCancelForProgressIndication(double progress) = 0;
    virtual void progressCompleted() = 0;
    virtual void exportFailed(const QString& why) { Q_UNUSED(why); }
    virtual void previewAnimationDataUpdated(const QByteArray& data) { Q_UNUSED(data); }
};

// The progress of one movie export of a document window: its sheet (a
// window-modal dialog over the window with an indicator, the percentage and
// Cancel) and its abort flag. Each export has its own, so two exports (a
// movie and an animated preview) never read each other's cancel.
//
// The progress call runs on the export's thread: it only queues the sheet's
// update on the main thread and exchanges the abort flag, so a cancel is
// answered true exactly once, by whichever call comes first after it. All
// else runs on the main thread. The object must outlive the export's last
// call; the updates still queued when it goes are dropped.
class GXExportProgress : public QObject, public IProgressCallback
{
public:
    // The sheet's return codes: finished, and cancelled by the user.
    static constexpr int stopResponse = -1000;
    static constexpr int abortResponse = -1001;

    // Runs a piece of work on the main thread later, in call order; callable
    // from any thread.
    using MainQueue = std::function<void(std::function<void()>)>;

    explicit GXExportProgress(QWidget* documentWindow, QObject* parent = nullptr);
    ~GXExportProgress() override;

    // The percentage shown for a fraction done: rounded up to a whole number
    // (0.421 shows 43), 0 to 100.
    static int percentForProgress(double progress);
    // The sheet's least width: its title, with the application's name the
    // window manager adds, in the bold of a title bar, and room for the
    // bar's icon and buttons.
    static int minimumSheetWidth(const QString& title, const QFont& font);
    static constexpr int kSheetMinimumWidth = 320;
    static constexpr int kTitleBarControlsRoom = 140;

    // Where the sheet updates go; the default is the Qt event loop of the
    // main thread.
    void setMainQueue(MainQueue queue) { m_mainQueue = std::move(queue); }
    // Receives the animated preview's data (the window stores it in its
    // document).
    void setPreviewDataHandler(std::function<void(const QByteArray&)> handler) { m_previewHandler = std::move(handler); }

    // IProgressCallback. The first is the only call of any thread.
    bool shouldCancelForProgressIndication(double progress) override;
    void progressCompleted() override;
    // Closes the sheet and tells the user why, in an alert over the window.
    void exportFailed(const QString& why) override;
    void previewAnimationDataUpdated(const QByteArray& data) override;

    // The sheet's Cancel: the export stops at its next progress call; the
    // sheet closes at once.
    void cancel();

    // The sheet and its views, null until the export starts.
    QDialog* exportVideoWindow() const { return m_exportVideoWindow; }
    QProgressBar* exportVideoProgressIndicator() const { return m_exportVideoProgressIndicator; }
    QLabel* exportVideoProgressTextField() const { return m_exportVideoProgressTextField; }
    QPushButton* exportVideoCancelButton() const { return m_exportVideoCancelButton; }
    bool isSheetVisible() const;
    // How the sheet ended: 0 while it has not, else stopResponse or
    // abortResponse.
    int sheetReturnCode() const { return m_sheetReturnCode; }
    // The alert of the last failure (null once answered) and its text.
    QWidget* failureAlert() const { return m_failureAlert; }
    QString lastFailure() const { return m_lastFailure; }
    bool isCompleted() const { return m_completed; }

private:
    void updateSheet(double progress);
    void buildSheet();
    void endSheet(int returnCode);

    QPointer<QWidget> m_documentWindow;
    MainQueue m_mainQueue;
    std::function<void(const QByteArray&)> m_previewHandler;
    // Set by Cancel on the main thread, read and cleared by the export's
    // progress call in one exchange.
    std::atomic<bool> m_abortingExportVideo{false};

    QPointer<QDialog> m_exportVideoWindow;
    QProgressBar* m_exportVideoProgressIndicator = nullptr;
    QLabel* m_exportVideoProgressTextField = nullptr;
    QPushButton* m_exportVideoCancelButton = nullptr;
    int m_sheetReturnCode = 0;
    QPointer<QWidget> m_failureAlert;
    QString m_lastFailure;
    bool m_completed = false;
};
