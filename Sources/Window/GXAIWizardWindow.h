#pragma once

#include "Sources/Window/GXAIWizardLayout.h"
#include "Sources/Window/GXAIWizardProgress.h"
#include "Sources/Window/GXAIWizardWindowController.h"

#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class GX3Document;
class GX3Layer;
class GXAIProgressView;
class GXAIPropertyStorage;
class GXAIStore;
class GXWizardImageView;
class QBoxLayout;
class QCheckBox;
class QMimeData;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class UndoManager;

// What the wizard asks of the AI service: send a request (its identifier, or
// an empty string when it was not sent; the error callback then says why),
// cancel it on the service, drop the local task, and whether a request can be
// sent at all. The callbacks may arrive on any thread; the wizard moves them
// to its own.
struct GXAIWizardService
{
    using AnswerCallback = std::function<void(const QVariantMap& answer)>;
    std::function<QString(const QVariantMap& request, AnswerCallback result, AnswerCallback error)> serveData;
    std::function<void(const QString& requestId)> cancel;
    std::function<void(const QString& requestId)> closeTaskForRequestID;
    // Empty when requests can be sent; otherwise why not, for the person.
    std::function<QString()> unavailableReason;
    // The request body for the wizard's copy of the design, its topmost
    // layer (null when it has none) and the parameter dictionary.
    std::function<QVariantMap(GX3Document& copy, GX3Layer* topLayer, const QVariantMap& parameters)> prepareRequest;
};

// The AI wizard of one document window: a window of its own in front of the
// document window (no modal loop, no sheet). It renders a private copy of
// the design at the output size the service works with, sends it with the
// prompt and parameters, and keeps the results in the document's AI history,
// which the document saves. Closing the wizard, its document or the
// application while a request runs stops at a question.
class GXAIWizardWindow : public QWidget, public GXAIWizardWindowController
{
    Q_OBJECT

public:
    // The output size for a design of `designSize` and a size type, with the
    // size menu's additional titles (tags 2, 3) and the tag it selects.
    struct OutputSizeChoice
    {
        QSize size;
        QStringList additionalTitles;
        int selectedTag = 1;
    };
    static OutputSizeChoice outputSizeChoice(const QSizeF& designSize, int sizeType);
    // The picture shown for an entry still being generated: its size
    // follows the running request's size type and the design's proportions.
    static QSize pendingResultSize(const QSizeF& designSize, int sizeType);
    // The size the design snapshot is kept at in a history item: 166 × 166
    // when square, else 332 wide or 166 high, proportions kept.
    static QSizeF sourceImageSize(const QSizeF& previewSize);
    // The seed the service reports in its log ("Using seed: N"), or the
    // empty string.
    static QString seedFromLog(const QString& log);

    static inline const QString kInProgress = QStringLiteral("inProgress");
    static inline const QString kThumbnails = QStringLiteral("thumbnails");
    static constexpr double kThumbnailHeight = 54.0;

    // The service every new wizard uses; without serveData Generate is off.
    static void setDefaultService(GXAIWizardService service);
    static const GXAIWizardService& defaultService();
    // The service through the application's client: requests only with a
    // token and an https address; answers heard while `context` lives.
    static GXAIWizardService serviceForStore(GXAIStore* store, QObject* context);

    explicit GXAIWizardWindow(const QString& nibName, QWidget* parent = nullptr);
    ~GXAIWizardWindow() override;

    // ---- The document window's questions
    QString windowNibName() const override { return m_nibName; }
    void showDialogForDocument(GX3Document* document, QWidget* modalForWindow) override;
    // 1 when shown, −1000 when the layout does not fit the mode.
    int showDialog(GX3Document* document, QWidget* documentWindow);
    bool isRequestInProgress() const override;
    bool isWindowVisible() const override { return isVisible(); }
    void performClose() override;
    void showWindow() override;

    bool isMasterWizardWindow() const;
    void setService(GXAIWizardService service);

    // ---- Copy and snapshot
    GX3Document* setupDocument(GX3Document* document, int sizeType);
    GX3Document* privateCopy() const { return m_doc.get(); }
    GX3Document* ownerDocument() const { return m_origDoc; }
    QImage documentPreviewImage() const { return m_previewImage; }
    QSize outputSize() const { return m_outputSize; }
    int sizeType() const;
    void setSizeType(int sizeType);
    GXWizardImageView* imageView() const { return m_imageView; }
    QComboBox* sizePopUp() const { return m_sizePopUp; }
    QLabel* docSizeTextField() const { return m_docSizeTextField; }
    bool invalidateDocumentState() const { return m_invalidateDocumentState; }
    // Becoming and leaving the key window, as the window system reports it.
    void windowDidBecomeKey();
    void windowDidResignKey();

    // ---- Parameters the wizard edits (the prompt)
    QString prompt() const;
    QPlainTextEdit* promptView() const { return m_promptView; }

    // ---- Generation and history
    QList<QVariantMap>& generateHistoryArray();
    qint64 historyIndex() const { return m_historyIndex; }
    void setHistoryIndex(qint64 index);
    qint64 selectedIndexInProgress() const { return m_selectedIndexInProgress; }
    QVariantMap historyItemAtIndex(qint64 index) const;
    qint64 validNavigateHistoryIndex(qint64 index) const;
    // Tag 100 back, 200 forward, others stay.
    void navigateHistoryButton(int tag);
    QString nextButtonToolTip() const;
    QString previousButtonToolTip() const;
    void removeHistoryItemAtIndex(qsizetype index);
    void addHistoryItem(const QVariantMap& item, qsizetype index);
    // Deletes the shown item (or, held Command in the in-house window, all).
    void clearHistoryButton(Qt::KeyboardModifiers modifiers = {});
    void generateButton();
    void performCancelGenerate();
    void closeAIRequest();
    QString requestId() const { return m_requestId; }
    bool isProgress() const { return m_isProgress; }
    // A result and an error of the running request, on the GUI thread.
    void receiveResult(const QVariantMap& result);
    void handleError(const QVariantMap& error);
    // Whether Generate may run, and why not.
    bool isGenerateAllowed() const;
    void validateGenerateButton();
    QPushButton* generateButtonControl() const { return m_generateButton; }
    QListWidget* historyList() const { return m_historyList; }

    // ---- Undo and commands
    UndoManager* undoManager() const { return m_undoManager; }
    void undo();
    void redo();
    // The wizard's menu commands by action name ("undo:", "zoomIn:", …).
    bool validateCommand(const QByteArray& action) const;
    void zoomIn();
    void zoomOut();

    // ---- The floating controls over the picture
    // The area that holds the picture and the controls floating over it.
    QWidget* previewContainer() const { return m_previewContainer; }
    // The picture's fit rectangle as the controls' layout takes it: y up in
    // the preview container, from the controls' origin (55, 22) in it.
    QRectF controlsPictureRect() const;
    static constexpr double kControlsOriginX = 55;
    static constexpr double kControlsOriginY = 22;
    // Places, shows and enables the floating controls for the picture; the
    // disable flag is set while the shown entry is the one being generated.
    void layoutControlButtons();
    void layoutControlButtonsForRect(const QRectF& picture, bool disableControls);
    void validateZoomControls();

    // ---- The progress display
    GXAIProgressView* progressView() const { return m_progressView; }
    const GXAIWizardProgressClock& progressClock() const { return m_progressClock; }
    bool isProgressTimerRunning() const;
    void startProgressAnimation(bool on);
    void startProgressAnimationTimer(bool on);
    // One tick of the 50 ms progress timer.
    void generateProgressAnimationTimer();
    // ---- Commands on the shown result
    // The picture of the shown entry at its image index, or a null picture.
    QImage shownResultPicture() const;
    // Inserts the shown picture into the user's document as a picture layer.
    void sendToDocument();
    // A picture dropped on the document preview (PNG or TIFF data).
    bool completeDragOperationWithContent(const QMimeData& data);
    bool pasteImageToDocument(const QImage& picture, GX3Document* document);
    // The export panel's proposed name and pre-selected type ("public.png"
    // or empty); writing the shown picture as "public.png", "public.jpeg"
    // or "com.adobe.pdf" beside the target, then moving it into place.
    QString exportProposedName() const;
    QString exportPreselectedType() const;
    bool exportShownPicture(const QString& path, const QString& type, QString* failure = nullptr);
    void exportResult();
    void nextGenerateHistoryImage();
    void cutMaskButton();
    bool setPreviewButton();
    QLabel* documentPreviewView() const { return m_documentPreview; }

    // ---- The plain dialogs standing in for the annotation panel
    QMessageBox* annotationPanel() const { return m_annotationPanel; }

    // ---- The in-house window's own parts
    // The setting that keeps the log view shown.
    static inline const QString kAILogViewVisibleKey = QStringLiteral("AILogViewVisible");
    // The previous, next and set-preview buttons, which float over the
    // picture in the in-house window.
    QPushButton* previousButton() const { return m_previousButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    QToolButton* setPreviewFloatingButton() const { return m_inHouseSetPreviewButton; }
    // The spinning indicator of the progress display, made on first use.
    QWidget* progressIndicator() const;
    bool isProgressIndicatorAnimating() const;
    // The log view at the bottom of the window and the area above it.
    bool isLogViewVisible() const { return m_isLogViewVisible; }
    void toggleLogButton();
    void layoutContentView();
    QRect contentViewFrame() const;
    QPlainTextEdit* logView() const { return m_inHouseLogView; }
    void appendToLogView(const QString& text);
    // A request as the log view shows it: the picture only said to be there.
    static QString inHouseLoggedRequest(const QVariantMap& request);
    // The test aid: pictures from the content library's "TestOpacity" folder
    // become history entries as if the service had answered.
    bool generateRandomImages(Qt::KeyboardModifiers modifiers);
    bool addNumberOfRandomGeneratedImages(unsigned count);
    // The user's own depth picture.
    void chooseCustomMask();
    // The chosen file, or an empty path when the panel was cancelled.
    void customMaskFileChosen(const QString& path);
    void customMaskCheckChanged();
    QCheckBox* useCustomMaskCheckBox() const { return m_useCustomMaskCheckBox; }
    QWidget* customMaskImageView() const { return m_customMaskImageView; }
    QImage customMaskImage() const;
    // A click on the design snapshot brings the user's document window forward.
    void documentPreviewImageView();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildInterface();
    void buildResultCommands(QBoxLayout* row);
    void windowWillClose();
    void askGenerationQuestion();
    void generationQuestionAnswered(bool closeWizard);
    void showAnnotation(const QString& title, const QString& message);
    void hideAnnotationPanel();
    void stopProgress();
    void startProgress();
    void reloadHistoryList();
    void scheduleShowHistoryEntry();
    void showHistoryEntry();
    void setupImage(const QImage& picture, const QSize& size);
    void setupEmptyPlaceholderImageWithSize(const QSize& size);
    void renderDocumentPreview();
    void updateNavigationToolTips();
    void makeThumbnailsIfMissing();
    GXAIPropertyStorage* parameterSet() const;
    QVariantMap parameters() const;
    void writeParameter(const QString& key, const QVariant& value, bool undoable = true);
    void markOwnerEdited();
    void markParametersChanged();
    void showPromptFromParameters();

    QString m_nibName;
    GXAIWizardService m_service;
    QPointer<GX3Document> m_origDoc;
    QPointer<QWidget> m_documentWindow;
    std::unique_ptr<GX3Document> m_doc;
    QSize m_outputSize;
    QImage m_previewImage;
    QImage m_docImage;
    quint64 m_cachedDocumentPreviewChangeCount = 0;
    bool m_previewRendered = false;
    bool m_invalidateDocumentState = false;

    qint64 m_historyIndex = -1;
    qint64 m_selectedIndexInProgress = -1;
    qint64 m_reqHistoryScrollIndex = -1;
    bool m_historyEntryShowPending = false;
    QString m_requestId;
    // The request whose answers are still wanted: a closed wizard or a
    // dropped request leaves their answers unheard.
    quint64 m_liveRequest = 0;
    quint64 m_requestCounter = 0;
    bool m_isProgress = false;
    QVariantMap m_currentParameters;
    // The document or the application asked the wizard to close.
    bool m_ownerClosePending = false;
    bool m_closingForced = false;

    UndoManager* m_undoManager = nullptr;
    GXWizardImageView* m_imageView = nullptr;
    QLabel* m_docSizeTextField = nullptr;
    QLabel* m_documentPreview = nullptr;
    QComboBox* m_sizePopUp = nullptr;
    QPlainTextEdit* m_promptView = nullptr;
    QPushButton* m_generateButton = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_infoButton = nullptr;
    QToolButton* m_zoomOutButton = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    QToolButton* m_cutMaskButton = nullptr;
    QWidget* m_previewContainer = nullptr;
    GXAIProgressView* m_progressView = nullptr;
    QTimer* m_progressTimer = nullptr;
    GXAIWizardProgressClock m_progressClock;
    bool m_progressDisplayOn = false;
    QListWidget* m_historyList = nullptr;
    QPointer<QMessageBox> m_annotationPanel;

    // ---- The in-house window's own parts
    void buildInHouseParts(QBoxLayout* navigation, QBoxLayout* side);
    void layoutInHouseFloatingButtons(const QRectF& picture, bool disableControls);
    void startProgressIndicator(bool on);
    void syncCustomMaskControls();
    QToolButton* m_inHouseSetPreviewButton = nullptr;
    QPushButton* m_inHouseLogButton = nullptr;
    QPlainTextEdit* m_inHouseLogView = nullptr;
    QWidget* m_inHouseProgressIndicator = nullptr;
    QCheckBox* m_useCustomMaskCheckBox = nullptr;
    QWidget* m_customMaskImageView = nullptr;
    bool m_isLogViewVisible = false;
    QMargins m_inHouseBaseMargins;
};
