#pragma once

#include "Platform/AppKit/DocumentController.h"
#include "Sources/Application/GXApplicationServices.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class GX3Document;
class GXPreferencesWindowController;
class GXLiveLink;
class UserDefaults;

// The process's 3D renderer as the application delegate hands it out; the
// engine side supplies the factory.
class GX3Renderer3DInterface
{
public:
    virtual ~GX3Renderer3DInterface() = default;
    virtual void setRenderView(QWidget* view) = 0;
    virtual void awakeFromNib() = 0;
};

// What one item of the application's URL scheme asks for, after its delay.
struct GXURLAction
{
    enum class Kind { OpenGallery, SetNavigationSelection, ScrollToSet };
    Kind kind;
    int delayMilliseconds = 0;
    QString setIdentifier;

    bool operator==(const GXURLAction&) const = default;
};

// The application's document controller and delegate in one: start-up in
// its fixed order (value transformers, defaults, appearance, the one-time
// copy of old data, the font panel, the gallery), untitled documents, the
// URL scheme, the quit that waits for AI requests and removes this process's
// resources folder, the export types of Save To, and the one 3D renderer.
class GX3DocumentController : public DocumentController
{
    Q_OBJECT

public:
    enum class TerminateReply { Now, Later };

    static inline const QString kFirstLaunchTimestamp = QStringLiteral("GXFirstLaunchTimestampObject");
    static inline const QString kStartupDesignGallery = QStringLiteral("GXStartupDesignGallery");
    static inline const QString kSnapLayers = QStringLiteral("GXSnapLayers");
    static inline const QString kRatingDialogDontShow = QStringLiteral("GXRatingDialogDontShow");
    static inline const QString kAppearance = QStringLiteral("GXAppearance");
    static inline const QString kRecentExportVideoOptions = QStringLiteral("RecentExportVideoOptions");
    static inline const QString kAIWizardMasterWindowStateActive = QStringLiteral("GXAIWizardMasterWindowStateActive");
    static inline const QString kGoogleFontsViewVisible = QStringLiteral("GXGoogleFontsViewVisible");
    static inline const QString kFeedbackDialogShowTimestamp = QStringLiteral("GXFeedbackDialogShowTimestamp");
    static inline const QString kRatingDialogShowTimestamp = QStringLiteral("GXRatingDialogShowTimestamp");
    static inline const QString kAutomaticUpdateChecks = QStringLiteral("GXAutomaticUpdateChecks");
    static inline const QString kUpdateFeedURL = QStringLiteral("GXUpdateFeedURL");
    static inline const QString kChangeAppearanceNotification =
        QStringLiteral("GXChangeAppearanceFromPrefNotification");
    // Posted, with the controller as sender, once the recent documents were cleared.
    static inline const QString kRecentDocumentsDidClearNotification = QStringLiteral("QMRecentDocumentsDidClear");

    // The class's first use: the named value transformers.
    static void initialize();

    // Writes the start-up defaults that are missing and loads the authoring
    // switch. `defaults` null: the standard user defaults.
    explicit GX3DocumentController(GXApplicationPlatform* platform, UserDefaults* defaults = nullptr,
                                   QObject* parent = nullptr);
    ~GX3DocumentController() override;

    void setDesignGallery(GXDesignGalleryController* gallery) { m_gallery = gallery; }
    GXDesignGalleryController* designGallery() const { return m_gallery; }
    void setPreferencesWindow(GXPreferencesWindowController* preferences);
    GXPreferencesWindowController* preferencesWindow() const;
    // The AI wizard of a document's window, if one was opened.
    void setAIWizardLookup(std::function<GXAIWizardController*(Document*)> lookup) { m_aiWizardLookup = std::move(lookup); }
    bool hasAIWizardLookup() const { return bool(m_aiWizardLookup); }
    void setRenderer3DFactory(std::function<GX3Renderer3DInterface*()> factory) { m_rendererFactory = std::move(factory); }
    bool hasRenderer3DFactory() const { return bool(m_rendererFactory); }
    void setRenderView(QWidget* view) { m_renderView = view; }

    // ---- Documents
    std::unique_ptr<Document> makeDocumentOfType(const QString& type) override;
    Result<std::unique_ptr<Document>> makeUntitledDocumentOfType(const QString& type) override;
    Result<std::unique_ptr<Document>> makeDocumentWithContentsOfURL(const QString& path,
                                                                    const QString& type) override;
    // A package's "doc.thread" opens its package.
    Result<Document*> openDocumentWithContentsOfURL(const QString& path) override;
    // A package folder, its "doc.thread" or an older package.
    QString typeForContentsOfURL(const QString& path) const override;
    QString autosaveFolder() const override;
    // Clears the list and tells whoever shows it (the gallery's Recent tab).
    void clearRecentDocuments() override;
    // A file named to open: the package itself for its "doc.thread".
    static QString packagePathForArgument(const QString& path);
    bool applicationShowsOpenPanelInsteadOfUntitledFile() const { return false; }

    // ---- Live link
    // A client's design for editing: read with the document reader's checks,
    // opened unchanged and without undo steps; the client is told. A design
    // that cannot be read is refused and nothing opens.
    Result<Document*> openLinkedDocument(GXLiveLink* link, const QByteArray& archive);
    // The client ended its link: the document stays open, unlinked, with its
    // edits.
    void linkClosed(GXLiveLink* link);
    bool haveLink(const Document* document) const;
    // Ends the document's link; true when it had one.
    bool closeLinkIfNeeded(Document* document);
    // Save of a linked document sends the design back instead of writing a
    // file: picture, PDF and archive; then no undo steps and no changes.
    Status saveDocument(Document* document) override;

    // ---- Shared objects
    GX3Renderer3DInterface* renderer3D();
    QWidget* renderView() const { return m_renderView; }
    bool aiWizardMasterWindowStateActive() const { return m_aiWizardMasterWindowStateActive; }
    QDateTime launchDate() const { return m_launchDate; }
    QDateTime firstLaunchDate() const;
    QDateTime lastFeedbackDialogShowDate() const;
    QDateTime lastRatingDialogShowDate() const;
    // The feedback dialog's opening: it stores the launch date.
    void noteFeedbackDialogShown();

    // ---- Menu actions
    void preferences();
    void templatesBrowser(int senderTag);
    void gotoHomePage();
    void sendFeedBack();
    // 1, 2, 3: the video, social and micro-blog pages named by the settings.
    void gotoURLAction(int tag);
    // The page of tag 1, 2 or 3, or why there is none; the setting's name.
    Result<QUrl> pageAddress(int tag) const;
    static QString pageAddressKey(int tag);
    // The version file's address is the setting "GXUpdateFeedURL" (http or
    // https); without one nothing is checked. Automatic checks run once at
    // launch, quietly.
    void checkForUpdates(bool quietly = false);
    // The version file's address, or why there is none.
    Result<QUrl> updateFeedAddress() const;
    void toggleAIWizardMasterWindowStateActive();
    bool automaticUpdateChecks() const;
    void setAutomaticUpdateChecks(bool checks);

    // ---- Application delegate
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The launch names documents to open: the gallery is then not shown at start-up.
    void setLaunchOpensDocuments(bool opens) { m_launchOpensDocuments = opens; }
    void applicationOpenURLs(const QList<QUrl>& urls);
    TerminateReply applicationShouldTerminate();
    // The AI wizard's answer to a quit it held up: go on quitting or keep
    // running.
    void replyToApplicationShouldTerminate(bool terminate);
    // A quit waits for an answer (an AI wizard asks the person first).
    bool isTerminationPending() const { return m_terminationPending; }
    void applicationWillTerminate();
    // The font panel's accessory switches.
    void enableGoogleFontsView();
    void disableGoogleFontsView();
    void changeAppearanceFromPrefNotification();

    // What a URL of the scheme asks for; empty (logged) for anything else.
    static QList<GXURLAction> actionsForURL(const QUrl& url);
    // The design-set identifier of a folder name.
    static QString folder2setID(const QString& folder);
    static bool isBundleID(const QString& setIdentifier);

protected:
    QString pathForOpening(const QString& path) const override { return packagePathForArgument(path); }
    Result<std::pair<std::unique_ptr<Document>, std::unique_ptr<DocumentReading>>>
    makeDocumentForReadingURL(const QString& path, const QString& type) override;
    QString openingError(const QString& path, const QString& error) const override;
    Status writeDocument(Document* document, const QString& path, const QString& type,
                         Document::SaveOperation operation) override;

signals:
    // The export accessory stores its settings when an export is written.
    void exportOK(Document* document);
    // A document gained or lost its live link; `displayName` is its name
    // while linked ("Graphics from" the client's design), empty after.
    void linkChanged(Document* document, const QString& displayName);
    // A held-up quit was answered.
    void terminationReplied(bool terminate);

private:
    UserDefaults& defaults() const;
    void applyAppearanceTag(qint64 tag);
    void performURLAction(const GXURLAction& action);

    GXApplicationPlatform* m_platform = nullptr;
    UserDefaults* m_defaults = nullptr;
    GXDesignGalleryController* m_gallery = nullptr;
    bool m_launchOpensDocuments = false;
    QPointer<GXPreferencesWindowController> m_preferences;
    std::function<GXAIWizardController*(Document*)> m_aiWizardLookup;
    std::function<GX3Renderer3DInterface*()> m_rendererFactory;
    GX3Renderer3DInterface* m_renderer = nullptr;
    QWidget* m_renderView = nullptr;
    bool m_aiWizardMasterWindowStateActive = false;
    QDateTime m_launchDate;
    bool m_terminationPending = false;
    QObject m_observerContext;
    QHash<Document*, QPointer<GXLiveLink>> m_links;
};
