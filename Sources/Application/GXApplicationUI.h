#pragma once

#include "Platform/AppKit/DocumentController.h"
#include "Sources/Application/GXApplicationServices.h"
#include "Sources/Window/Dialogs/GXFeedbackController.h"
#include "Sources/Window/Dialogs/RVUpgradeAnnouncementDialog.h"
#include "Sources/Window/Document/GXCommandTarget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FontManager;
class GXUpgradeAnnouncement;
class QAction;
class GX3DocumentController;
class GX3TextureBrowserController;
class GXWindowController;
class QNetworkAccessManager;
class QPushButton;

// The application's windows side: the platform application's services on
// Qt, the questions and panels of the document controller, one window per
// document, and the quit that asks and waits. It is the last target the
// menus' commands reach (the application's own commands).
class GXTemplatesBrowserController;
class GXAIStore;
class GXGalleryNewsPrompts;
class GXTemplatesManagerVersionCatalog;

class GXApplicationUI : public QObject,
                        public GXApplicationPlatform,
                        public DocumentControllerDelegate,
                        public GXCommandTarget
{
    Q_OBJECT
public:
    explicit GXApplicationUI(QObject* parent = nullptr);
    ~GXApplicationUI() override;

    GX3DocumentController& controller() const { return *m_controller; }

    // Launch in order: the delegate's two launch steps, then the autosaved
    // untitled documents, the files and URLs named, and an untitled document
    // when none opened.
    void launch(const QStringList& files, const QList<QUrl>& urls);
    // Files and URLs to open, at launch or handed over later (by a second
    // launch): queued, and opened one at a time from the event loop, never
    // while a modal window (an alert, a panel, a question) is up. At most
    // kMaxWaitingFiles wait; more are refused with an error.
    void openFilesAndURLs(const QStringList& files, const QList<QUrl>& urls);
    // Opens a file while the event loop runs, with a progress window whose
    // Cancel stops the opening. What fails is logged at once and reported
    // once the files waiting have been tried: one alert for the lot, listing
    // the files that could not be opened (the reasons in its details).
    void openFile(const QString& path);
    // Whether files are waiting or being opened.
    bool isOpeningFiles() const;
    static constexpr qsizetype kMaxWaitingFiles = 1000;
    // How many files the alert of a batch names; the rest are counted.
    static constexpr qsizetype kListedFailures = 20;

    // Alerts: the errors to show wait in a queue and show one at a time,
    // each as a modal alert that runs no event loop of its own; at most
    // kMaxWaitingAlerts wait, the rest are counted on the last one (every
    // message is logged). On Qt's offscreen platform alerts are only
    // logged unless shown on purpose.
    void setAlertsShown(bool shown) { m_alertsShown = shown; }
    // The alert on screen, if any, and the messages waiting behind it.
    QWidget* currentAlert() const;
    QStringList waitingAlerts() const;
    static constexpr qsizetype kMaxWaitingAlerts = 50;

    // File > Quit: waits for AI requests, asks about unsaved changes, then
    // ends the loop.
    void requestQuit();
    // The quit once nothing holds it up: the question about unsaved
    // changes, then the end of the loop.
    void finishQuit();
    GXWindowController* windowForDocument(Document* document) const;
    // The document window the user works in: the active one, or the one
    // last active while a panel (the font panel, the colour panel) has the
    // focus. Null when no document window was active yet.
    GXWindowController* mainWindow() const;

    // Help > Feedback Form…: the feedback window over the document window in
    // use, one at a time. Without a feedback address (a setting) the item is
    // disabled and its tool tip says why.
    void showFeedbackDialog();
    // Help > Request a Design Set…: the news window's request form over the
    // main window, without "Don't show this message".
    void requestDesignSet();
    GXFeedbackController* feedbackController() const { return m_feedback; }
    void updateFeedbackAction(QAction* action);
    // The Help menu's items that open an address of the settings (the home
    // page, the feedback mail, the update check, the three outside pages):
    // each is enabled only while its address is set and says in its tool
    // tip why it is not. The menu's items are found by their object names.
    void updateAddressActions(QMenu* help);
    // The announcement of a new version opened in this launch, if any.
    RVUpgradeAnnouncementDialog* announcementDialog() const { return m_announcement; }
    // The design gallery, the application delegate's gallery.
    GXTemplatesBrowserController* designGallery() const { return m_gallery.get(); }
    // The AI service client and style presets, handed to every document.
    GXAIStore* aiStore() const { return m_aiStore.get(); }
    // The gallery's version check and news prompts; the gallery asks it to
    // check (checkVersionsUpdate()) once its window is laid out and shown.
    GXGalleryNewsPrompts* galleryNewsPrompts() const { return m_newsPrompts.get(); }
    // Adjusts the announcement's requests before launch asks (tests: the
    // TLS settings of a local server).
    void setAnnouncementSetup(std::function<void(GXUpgradeAnnouncement&)> setup) { m_announcementSetup = std::move(setup); }
    // Set once a start-up prompt showed in this launch.
    qint64 startupPromptFlag() const { return m_startupPromptFlag; }
    // A save shows its progress once it has run this long (tests: 0, so
    // that any save that reports shows it).
    static constexpr int kSaveProgressDelayMilliseconds = 1000;
    void setSaveProgressDelay(int milliseconds) { m_saveProgressDelay = milliseconds; }
    // The progress window of the save under way, once it shows.
    QWidget* saveProgressWindow() const { return m_saveProgress.data(); }

    // ---- GXApplicationPlatform
    void setAppearance(const QString& appearanceName) override;
    void installFontPanelAccessory(bool webFontsBrowser) override;
    void setColorPanelShowsAlpha(bool showsAlpha) override;
    void appendAuthoringMenuItems(const QList<MenuItem>& items) override;
    void performAfterDelay(int milliseconds, std::function<void()> work) override;
    bool openExternalURL(const QUrl& url) override;
    void checkVersionFile(const QUrl& url, bool quietly) override;
    // What a version file's text says, against the running version: the
    // newer version, or empty when there is none (or the text is no version).
    static QString newerVersionIn(const QByteArray& versionFile, const QString& runningVersion);
    static bool colorPanelShowsAlpha();

    // ---- GXCommandTarget: the authoring build's wizard-layout switch.
    bool validateCommand(const QByteArray& action, GXCommandState& state) override;
    void performCommand(const QByteArray& action, QObject* sender) override;

    // ---- DocumentControllerDelegate
    CloseAnswer shouldCloseEditedDocument(Document* document) override;
    QString savePathForDocument(Document* document, Document::SaveOperation operation, QString* type) override;
    void presentError(const QString& message) override;

private:
    void documentAdded(Document* document);
    void fontChangeRequested(FontManager* sender);
    void documentRemoved(Document* document);
    void openPanel();
    // A blank document made at launch or by New.
    Result<Document*> makeBlankDocument();
    // Closes the untouched blank documents once another document came.
    void replaceUntouchedBlankDocuments(Document* added);
    void report(const Status& status);
    // Opens what waits, when nothing keeps it from it.
    void processWaitingFiles();
    void startOpening(const QString& path);
    void openingFinished(Document* document, const QString& error, const QString& path);
    // A file that could not be opened, kept for the batch's alert.
    void noteFailedOpening(const QString& path, const QString& error);
    // The alert of the files that failed since the last one.
    void reportFailedOpenings();
    void presentAlert(int icon, const QString& message, const QString& informative = {}, const QString& details = {});
    void showNextAlert();
    // Retries later what a modal window holds up.
    void retryLater();
    // A save's long work (Document::setLongWorkHandler): its windows keep
    // painting, and its progress shows once it lasts.
    void saveWorkReported(Document& document, double done, bool finished);

    struct Alert
    {
        int icon = 0;
        QString message;
        QString informative;
        QString details;
    };
    struct FailedOpening
    {
        QString path;
        QString error;
    };

    std::unique_ptr<GX3DocumentController> m_controller;
    std::unique_ptr<GX3TextureBrowserController> m_textureBrowser;
    QStringList m_waitingFiles;
    QList<QUrl> m_waitingURLs;
    QPointer<DocumentOpening> m_opening;
    QPointer<QWidget> m_openingProgress;
    QPointer<QWidget> m_saveProgress;
    QElapsedTimer m_saveClock;
    qint64 m_lastSavePump = -1;
    int m_saveProgressDelay = kSaveProgressDelayMilliseconds;
    bool m_launching = false;
    // The blank untitled documents made at launch, by New or by the
    // gallery's New Blank: while untouched, each closes when the person
    // opens a file or takes something from the gallery.
    QList<QPointer<Document>> m_blankDocuments;
    bool m_makingBlank = false;
    bool m_reverting = false;
    QList<FailedOpening> m_failedOpenings;
    qsizetype m_uncountedFailures = 0;
    QList<Alert> m_alertQueue;
    int m_droppedAlerts = 0;
    QPointer<QWidget> m_alert;
    bool m_alertsShown = true;
    QTimer* m_retry = nullptr;
    QHash<Document*, QPointer<GXWindowController>> m_windows;
    QPointer<GXWindowController> m_mainWindow;
    QList<MenuItem> m_authoringItems;
    QPointer<QWidget> m_enableWebFontsView;
    // The desktop's palette, kept when an appearance of the preferences
    // first replaced it: the system appearance gives it back.
    std::optional<QPalette> m_desktopPalette;
    bool m_terminated = false;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<GXFeedbackController> m_feedback;
    QPointer<RVUpgradeAnnouncementDialog> m_announcement;
    std::unique_ptr<GXTemplatesBrowserController> m_gallery;
    std::unique_ptr<GXAIStore> m_aiStore;
    std::unique_ptr<GXTemplatesManagerVersionCatalog> m_versionCatalog;
    std::unique_ptr<GXGalleryNewsPrompts> m_newsPrompts;
    qint64 m_startupPromptFlag = 0;
    std::function<void(GXUpgradeAnnouncement&)> m_announcementSetup;
};
