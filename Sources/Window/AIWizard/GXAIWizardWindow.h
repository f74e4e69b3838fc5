#pragma once

#include "Sources/Controls/GXStackView.h"
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"
#include "Sources/Window/AIWizard/GXAIWizardPanels.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"
#include "Sources/Window/AIWizard/GXAIWizardProgress.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"

#include <QImage>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class GX3Document;
class GX3Layer;
class GXAIProgressView;
class GXAIWizardAnnotationPanel;
class GXBackgroundView;
class GXAIPropertyStorage;
class GXAIStore;
class GXCheckBox;
class Image;
class GXCollectionView;
class GXSharpImageView;
class GXTextureBrowserCollectionViewItem;
class QLineEdit;
class GXAIWizardStripSource;
class GXWizardImageView;
class QBoxLayout;
class QCheckBox;
class QMenu;
class QMimeData;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class GXTemplatesCollectionView;
class GXTemplateCollectionViewItem;
class QToolButton;
class UndoManager;
// ---- Parameters
class GXAIWizardParameterSource;
class GXBackgroundView;
class GXCheckBox;
class GXIconButton;
class GXPopUpButton;
class GXSlider;
class GXSolidButton;
class GXTextField;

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
    static constexpr double kThumbnailHeight = GXAIWizardPictures::kThumbnailHeight;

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
    // Result `index` of a history entry, decoded when asked for (the
    // document keeps the few decoded lately), and its size without decoding.
    QImage historyResult(const QVariantMap& entry, qint64 index) const;
    QSize historyResultSize(const QVariantMap& entry, qint64 index) const;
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
    // The look of the controls floating over the picture.
    static const QString& floatingControlStyle();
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
    // Where the export panel's answer writes and as what: a name ending in
    // ".jpg", ".jpeg", ".png" or ".pdf" is written as that type; any other
    // name gets the chosen type (0 JPEG, 1 PNG, 2 PDF) and its extension.
    struct ExportTarget
    {
        QString path;
        QString type;
    };
    static ExportTarget exportTargetForPanel(const QString& path, qsizetype chosenType);
    // Writes the shown picture for the panel's answer; a failure is told.
    bool exportResultToPath(const QString& path, qsizetype chosenType);
    void exportResult();
    void nextGenerateHistoryImage();
    void cutMaskButton();
    bool setPreviewButton();
    QLabel* documentPreviewView() const { return m_documentPreview; }

    // ---- The info view and the annotation panel
    // The info view floats over the result while it is in the result area.
    GXBackgroundView* infoView() const { return m_infoView; }
    bool isInfoViewShown() const;
    QStackedWidget* infoTabView() const { return m_infoTabView; }
    GXStackView* infoStackView() const { return m_infoStackView; }
    // Shows the info view for the shown entry, or hides it.
    void toggleInfoView();
    // The shown entry's parameters become the document's, without undo.
    void applyInfoParametersButton();
    // The info values from an entry's parameter dictionary.
    void restoreInfoParameters(const QVariantMap& params);
    const GXAIWizardInfoValues& infoValues() const { return m_infoValues; }
    void updateInfoViewWithSourceImage(const QImage& image);
    void fitInfoViewFrameWithSize(const QSizeF& size);
    Q_INVOKABLE void stackViewDidChangeFrame(GXStackView* stackView);
    void imageViewWillBecomeFirstResponder(bool becomes);
    void windowDidMoveForPanels();
    void windowDidResizeForPanels();
    // After the floating controls are laid out.
    void layoutPanelsForControls();
    // Refills a shown info view for the entry now shown.
    void refreshInfoViewForHistoryEntry();
    GXAIWizardAnnotationPanel* aiAnnotationPanel() const { return m_aiAnnotationPanel; }
    // The about note (or, with false, hides the panel).
    void showAiAnnotationPanel(bool show);
    // A note, an error (no key) or the generation question.
    void showAiAnnotationPanel(bool show, const QString& title, const QString& message,
                               const QString& recentStateKey = QString());
    void showGenerationInProgressAnnotationPanel();
    void layoutAiAnnotationPanelWithRecentStateKey(const QString& recentStateKey);
    // Tag 0 opens the help page, 1 closes the panel (refusing a pending
    // quit in the generation question), 2 ends the generation and closes.
    void aiAnnotationHelpButton(int tag);
    void aiAnnotationPanelButton();
    void aiAnnotationPerformCloseButton();
    static QUrl aiWizardHelpPageUrl();
    // How the help page is opened (the desktop's handler unless replaced).
    void setHelpUrlOpener(std::function<bool(const QUrl&)> opener) { m_helpUrlOpener = std::move(opener); }
    // The prompt was edited.
    void promptTextDidChange();

    // ---- AI styles
    // The stored presets' names, sorted without regard to case.
    QStringList aiStylesArray() const;
    // The preset's generation values (when it has them), its name, style
    // use on, and its picture in the style picture.
    void chooseStyle(const QString& name);
    // What the wizard shows of the chosen style when its parameters are
    // refreshed: the preset's prompt and picture, the check box.
    void refreshStylePicture();
    // Opens the style browser beside `sender`, or closes it when shown.
    void toggleAiStyleBrowserPanel(QWidget* sender);
    bool isStyleBrowserShown() const;
    // In-house window: the styles pop-up ("New Style", then the presets).
    void fillAiSTylesPopUpButton();
    // A pop-up item chosen: tag 0 and a stored name choose it, anything
    // else clears the choice.
    void aiStyleChoosePopUpButton(int tag, const QString& title);
    // In-house window: a picture file for the style picture.
    void showAiStyleChoosePreviewPanel();
    void aiStyleSaveButton();
    // The preset record of the style area (picture fitted into 160 × 160 as
    // PNG, prompt, version, with the generation values when asked); empty
    // without a picture or a style prompt.
    QVariantMap aiStyleDictVersion(quint64 version, bool includeProperties) const;
    QString aiStylePrompt() const { return m_aiStylePrompt; }
    void setAiStylePrompt(const QString& prompt);
    // A preset's picture: its data decoded, else the application icon.
    static Image stylePictureFromData(const QByteArray& data);
    // The browser's help tile: 196 × 48 points, "How to add style" centred.
    static QImage styleHelpTilePicture();
    static QUrl styleHelpPageUrl();
    static inline const QString styleHelpPage = QStringLiteral("Help/ai_wizard_styles.html");
    // The style browser as its data source answers (2 sections: the
    // presets, then the help tile).
    int numberOfStyleSections() const { return 2; }
    int numberOfStyleItemsInSection(int section) const;
    static QSizeF styleItemSize(int section);
    static QSizeF styleFooterSize(int section);
    // A new item for the index path (the caller owns it).
    GXTextureBrowserCollectionViewItem* styleItemForIndexPath(int section, int item) const;
    // A click on a browser item.
    void styleCollectionViewDidSelect(int section, int item);
    // The file chooser of the style picture and the help page opener
    // (tests replace them).
    void setStylePictureFileChooser(std::function<QString()> chooser) { m_stylePictureChooser = std::move(chooser); }
    void setStyleHelpOpener(std::function<bool(const QUrl&)> opener) { m_styleHelpOpener = std::move(opener); }
    GXSharpImageView* aiStyleImageView() const { return m_aiStyleImageView; }
    GXCheckBox* aiStyleCheckButton() const { return m_aiStyleCheckButton; }
    GXCollectionView* aiStyleCollectionView() const { return m_aiStyleCollectionView; }
    QWidget* aiStylePopover() const { return m_aiStylePopover; }
    QComboBox* aiStylesPopUpButton() const { return m_aiStylesPopUpButton; }
    QLineEdit* aiStyleNameTextField() const { return m_aiStyleNameTextField; }
    QLineEdit* aiStylePromptTextField() const { return m_aiStylePromptTextField; }
    QPushButton* aiStyleSaveButtonControl() const { return m_aiStyleSaveButton; }

    // ---- History strip, Copy and saving
    // The strip of results under the picture: one thumbnail per history
    // entry, a spinner for the running one.
    GXTemplatesCollectionView* historyStrip() const { return m_historyStrip; }
    // An entry's item: 54 high, as wide as its picture's proportions ask
    // (54 × 54 without a picture).
    QSizeF sizeForGenerateHistoryItemAtIndex(qint64 index) const;
    // The strip's thumbnail of result `result` of the entry at `index`: the
    // one made, else none yet (it is asked for, and the item is filled again
    // when it comes).
    QImage stripThumbnail(const QVariantMap& entry, qint64 result, qint64 index);
    // The strip's item for an entry, filled; none past the history.
    GXTemplateCollectionViewItem* historyStripItemAtIndex(qint64 index);
    void historyStripDidSelectIndex(qint64 index);
    void historyStripDidCompleteLayout();
    // Fills the item in sight of one entry again (the running one's spinner).
    void reloadHistoryStripItemAtIndex(qint64 index);
    void showAndReloadGenerateHistoryCollectionView();
    bool reqCorrectReload() const { return m_reqCorrectReload; }
    qint64 reqHistoryScrollIndex() const { return m_reqHistoryScrollIndex; }
    static constexpr double kHistoryScrollStep = 74;
    // Copy: the shown result is promised to the clipboard as PNG and TIFF,
    // encoded only when asked; the kept picture goes when another owner
    // takes the clipboard.
    void copy();
    void copyToClipboard();
    QImage copyCachedImage() const { return m_copyCachedImage; }
    // Saves the user's document as its window's Save does.
    void saveDocument();
    // "Export to File...": the shown result's export.
    void saveDocumentTo();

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

    // ---- Parameters
    // The common action of the parameter controls: hides the info view,
    // marks the user document changed and takes the steps from their
    // slider or field (1 … 50, whole numbers).
    void changeParameter(QObject* sender);
    // The steps a slider or field value stands for: 1 … 50, cut to a whole
    // number (0 → 1, 75 → 50, 12.7 → 12).
    static qint32 clampedSamplingSteps(double value);
    // Refreshes the seed buttons, the prompt views and their hints from the
    // parameter set (the arguments are not used).
    void restoreParameters(const QVariantMap& parameters = {}, bool enableControls = true);
    void updatePromptTextView();
    void updateEmptyPromptView();
    // A click on a hint view focuses its prompt view.
    void emptyTextFieldAction(QObject* hintView);
    // A size was chosen in the size menu (its tag).
    void sizeTypePopUpMenuItemView(int tag);
    void sizeTypeDidChange();
    // The colours that follow the light or dark appearance; applied at every
    // fresh opening and when the application's palette changes.
    void reflectEffectiveAppearance();
    // The listed values back to their defaults, without undo; the prompt,
    // the image use, the size, the style and the scheduler stay.
    void resetParametersButton();
    // Tag 2 toggles the image-use pop-over, tag 4 the advanced settings.
    void toggleAdvancedSettingsPopoverButton(QWidget* sender);
    // Tag 0 turns seed use on, any other tag off (a random seed).
    void useSeedButton(QObject* sender);
    void updateSeedButtons();
    // The interface adjustments for an interface language code ("de", "fr",
    // "es", "ja"; others keep the layout).
    void applyLanguageAdjustments(const QString& languageCode);
    QPlainTextEdit* negativePromptView() const { return m_negativePromptView; }
    GXBackgroundView* emptyPromptView() const { return m_emptyPromptView; }
    GXBackgroundView* emptyNegativePromptView() const { return m_emptyNegativePromptView; }
    GXPopUpButton* samplerPopUpButton() const { return m_samplerPopUpButton; }
    GXPopUpButton* schedulerPopUpButton() const { return m_schedulerPopUpButton; }
    GXPopUpButton* upscalePopUpButton() const { return m_upscalePopUpButton; }
    GXSlider* samplingStepsSlider() const { return m_samplingStepsSlider; }
    GXTextField* samplingStepsTextField() const { return m_samplingStepsTextField; }
    GXSlider* guidanceSlider() const { return m_guidanceSlider; }
    GXTextField* guidanceTextField() const { return m_guidanceTextField; }
    GXSolidButton* useShapeButton() const { return m_useShapeButton; }
    GXSolidButton* useShapeAndColorButton() const { return m_useShapeAndColorButton; }
    GXCheckBox* keepOriginalShapeButton() const { return m_aiKeepOriginalShapeButton; }
    GXCheckBox* useSourceDesignStyleButton() const { return m_aiUseSourceDesignStyleButton; }
    GXSolidButton* useSeedButtonControl() const { return m_useSeedButton; }
    GXSolidButton* useRandomSeedButtonControl() const { return m_useRandomSeedButton; }
    GXTextField* seedTextField() const { return m_seedTextField; }
    GXTextField* loraNameTextField() const { return m_loraNameTextField; }
    GXSolidButton* resetParametersButtonControl() const { return m_resetParametersButton; }
    GXSolidButton* stylePopoverButton() const { return m_stylePopoverButton; }
    GXSolidButton* advancedSettingsButton() const { return m_advancedSettingsButton; }
    QWidget* stylePopover() const { return m_stylePopover; }
    QWidget* advancedSettingsPopover() const { return m_advancedSettingsPopover; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildInterface();
    void buildResultCommands(QBoxLayout* row);
    QMenu* makeExportMenu(QWidget* parent);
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
    bool m_followingSizeType = false;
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

    // ---- AI styles
    void buildStyles(QBoxLayout* side);
    void buildStyleBrowser();
    void reloadStyleBrowser();
    void styleCheckButtonClicked(bool on);
    void clearStyleChoice();
    void showStylePicture(const Image& picture);
    void syncStyleControls();
    void styleParameterChanged(QObject* sender);
    GXAIStore* styleStore() const;
    QString m_aiStylePrompt;
    GXSharpImageView* m_aiStyleImageView = nullptr;
    GXCheckBox* m_aiStyleCheckButton = nullptr;
    QWidget* m_aiStylePopover = nullptr;
    GXCollectionView* m_aiStyleCollectionView = nullptr;
    QComboBox* m_aiStylesPopUpButton = nullptr;
    QLineEdit* m_aiStyleNameTextField = nullptr;
    QLineEdit* m_aiStylePromptTextField = nullptr;
    QPushButton* m_aiStyleSaveButton = nullptr;
    QPointer<GXAIPropertyStorage> m_styleObservedSet;
    QList<QMetaObject::Connection> m_styleSetConnections;
    std::function<QString()> m_stylePictureChooser;
    std::function<bool(const QUrl&)> m_styleHelpOpener;

    // ---- The info view and the annotation panel
    void buildPanels(QBoxLayout* row);
    void fitInfoViewToStack();
    // Places the info view by its lower-left corner in the result area's
    // y-up frame, as the floating controls are placed.
    void placeInfoViewAt(const QPointF& origin);
    QVariantMap infoPanelHistoryEntry() const;
    void presentAiAnnotationPanel();
    QString aiAnnotationKey() const;
    void storeAnnotationDontShowState();
    GXAIWizardInfoValues m_infoValues;
    QWidget* m_infoViewHolder = nullptr;
    GXBackgroundView* m_infoView = nullptr;
    QStackedWidget* m_infoTabView = nullptr;
    QScrollArea* m_infoScrollView = nullptr;
    GXStackView* m_infoStackView = nullptr;
    QLabel* m_infoSourceImageView = nullptr;
    QLabel* m_infoPromptTitle = nullptr;
    QLabel* m_infoPromptField = nullptr;
    QLabel* m_infoNegativePromptTitle = nullptr;
    QLabel* m_infoNegativePromptField = nullptr;
    QLabel* m_infoImageUseField = nullptr;
    QWidget* m_infoParam2Row = nullptr;
    QLabel* m_infoParam2Field = nullptr;
    QWidget* m_infoParam3Row = nullptr;
    QLabel* m_infoParam3Field = nullptr;
    QWidget* m_infoEffectAmountRow = nullptr;
    QLabel* m_infoStyleField = nullptr;
    QLabel* m_infoSettingsField = nullptr;
    GXAIWizardAnnotationPanel* m_aiAnnotationPanel = nullptr;
    QPointF m_infoViewOrigin{20, 20};
    QToolButton* m_wizardHelpButton = nullptr;
    std::function<bool(const QUrl&)> m_helpUrlOpener;

    // ---- History strip, Copy and saving
    void buildHistoryStrip(QBoxLayout* column);
    void fillHistoryStripItem(GXTemplateCollectionViewItem* item, qint64 index);
    void historyStripWindowDidResize();
    void clipboardDataChanged();
    GXTemplatesCollectionView* m_historyStrip = nullptr;
    GXAIWizardStripSource* m_stripSource = nullptr;
    QTimer* m_liveResizeTimer = nullptr;
    bool m_reqCorrectReload = false;
    QImage m_copyCachedImage;
    QPointer<QMimeData> m_copyData;

    // ---- The in-house window's own parts
    void buildInHouseParts(QBoxLayout* navigation, QBoxLayout* side);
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

    // ---- Parameters
    void buildParameterControls();
    void bindParameterControls();
    void promptViewTextDidChange(QPlainTextEdit* view);
    void controlTextDidChange(QObject* field);
    QPlainTextEdit* m_negativePromptView = nullptr;
    GXBackgroundView* m_promptBackgroundView = nullptr;
    GXBackgroundView* m_negativeBackgroundView = nullptr;
    GXBackgroundView* m_emptyPromptView = nullptr;
    GXBackgroundView* m_emptyNegativePromptView = nullptr;
    GXPopUpButton* m_samplerPopUpButton = nullptr;
    GXPopUpButton* m_schedulerPopUpButton = nullptr;
    GXPopUpButton* m_upscalePopUpButton = nullptr;
    GXIconButton* m_upscaleButton = nullptr;
    GXSlider* m_samplingStepsSlider = nullptr;
    GXTextField* m_samplingStepsTextField = nullptr;
    GXSlider* m_guidanceSlider = nullptr;
    GXTextField* m_guidanceTextField = nullptr;
    GXSolidButton* m_useShapeButton = nullptr;
    GXSolidButton* m_useShapeAndColorButton = nullptr;
    GXCheckBox* m_aiKeepOriginalShapeButton = nullptr;
    GXCheckBox* m_aiUseSourceDesignStyleButton = nullptr;
    GXSolidButton* m_useSeedButton = nullptr;
    GXSolidButton* m_useRandomSeedButton = nullptr;
    GXTextField* m_seedTextField = nullptr;
    GXTextField* m_loraNameTextField = nullptr;
    GXSolidButton* m_resetParametersButton = nullptr;
    GXSolidButton* m_stylePopoverButton = nullptr;
    GXSolidButton* m_advancedSettingsButton = nullptr;
    QWidget* m_stylePopover = nullptr;
    QWidget* m_advancedSettingsPopover = nullptr;
    // Answers the controls' bindings for the user document's parameter set.
    GXAIWizardParameterSource* m_parameterBindingSource = nullptr;
};
