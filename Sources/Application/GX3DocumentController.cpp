/*
 * Runs the application around its documents: it makes, opens, saves and exports them, and handles
 * launch, menu commands, incoming URLs and quitting. Work on the user interface goes through the
 * platform object and the gallery, both of which may be absent, so calls to them are guarded.
 * Settings are read and written through defaults(). A document opened over a live link has an
 * entry in m_links, and that entry decides whether saving sends the design back or writes a file.
 * Launch expects applicationWillFinishLaunching() before applicationDidFinishLaunching(), which
 * records the launch date and schedules the gallery's work.
 */
#include "Sources/Application/GX3DocumentController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Application/GXInstanceServer.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Dialogs/GXPreferencesWindowController.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcDocumentControllerApp, "glyphex.application")

namespace {

// A path that ends in a file of this name stands for the folder around it; see
// packagePathForArgument().
const QString kDocThread = QStringLiteral("doc.thread");
const QString kSetIDPrefix = QStringLiteral("com.morvanelabs.Glyphex4.set.");

// The settings that hold the outside pages of the Help menu; none is built in.
const QString kSocialURLKeys[] = {QStringLiteral("DWYouTubeURL"), QStringLiteral("DWFacebookURL"),
                                  QStringLiteral("DWTwitterURL")};

// Demands a host as well as the scheme, so an empty setting, a relative address and a file URL all
// fail.
bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

// The flag is shared by all controllers, so the transformers are registered once however many
// controllers are made.
void GX3DocumentController::initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    GXValueTransformers::registerNamedValueTransformers();
}

GX3DocumentController::GX3DocumentController(GXApplicationPlatform* platform, UserDefaults* defaults,
                                             QObject* parent)
    : DocumentController(parent)
    , m_platform(platform)
    , m_defaults(defaults)
{
    initialize();
    setDefaultType(GX3Document::documentType);
    // The parameter hides the method of the same name, hence this->. The method also supplies the
    // workspace's settings when the parameter is null.
    setUserDefaults(&this->defaults());
    UserDefaults& store = this->defaults();
    // Tests whether a value is stored, not what it is, so a false or 0 that the user chose counts
    // as present and survives the next launch.
    auto absent = [&store](const QString& key) { return !store.objectForKey(key).isValid(); };

    // The update checks are decided only on the launch that writes the timestamp; an address set
    // later does not switch them on.
    if (absent(kFirstLaunchTimestamp)) {
        store.setObject(QDateTime::currentDateTimeUtc(), kFirstLaunchTimestamp);
        // The first launch turns automatic update checks on, when checks can
        // happen at all (an address is set).
        if (!store.stringForKey(kUpdateFeedURL).isEmpty())
            store.setBool(true, kAutomaticUpdateChecks);
    }
    if (absent(kStartupDesignGallery))
        store.setBool(true, kStartupDesignGallery);
    if (absent(kSnapLayers))
        store.setBool(true, kSnapLayers);
    if (absent(kRatingDialogDontShow))
        store.setBool(false, kRatingDialogDontShow);
    if (absent(kAppearance))
        store.setInteger(0, kAppearance);
    // The options are stored as one map and tested as one, so a stored map that lacks an entry is
    // not filled up here.
    if (absent(kRecentExportVideoOptions)) {
        store.setObject(QVariantMap{{QStringLiteral("formatTag"), 0},
                                    {QStringLiteral("fps"), 25},
                                    {QStringLiteral("quality"), 0.8},
                                    {QStringLiteral("transparentBackground"), false},
                                    {QStringLiteral("loopVideo"), true}},
                        kRecentExportVideoOptions);
    }
    // Read once and then kept in the member; toggleAIWizardMasterWindowStateActive() updates
    // member and setting together.
    m_aiWizardMasterWindowStateActive = store.boolForKey(kAIWizardMasterWindowStateActive);
    // A removed document takes its link with it, so m_links keeps no entry for a document that has
    // left the controller.
    connect(this, &DocumentController::documentRemoved, this, [this](Document* d) { closeLinkIfNeeded(d); });
    NotificationCenter::defaultCenter().addObserver(kChangeAppearanceNotification, &m_observerContext,
                                                    [this](const Notification&) {
                                                        changeAppearanceFromPrefNotification();
                                                    });
}

GX3DocumentController::~GX3DocumentController() = default;

UserDefaults& GX3DocumentController::defaults() const
{
    return m_defaults ? *m_defaults : GXWorkspace::userDefaults();
}

// ---- Documents ------------------------------------------------------------------

std::unique_ptr<Document> GX3DocumentController::makeDocumentOfType(const QString& type)
{
    // Older document types are accepted too and get the same class as the current one; any other
    // type gives nullptr.
    if (type != GX3Document::documentType && !GX3Document::isOlderType(type))
        return nullptr;
    return std::make_unique<GX3Document>();
}

Result<std::unique_ptr<Document>> GX3DocumentController::makeUntitledDocumentOfType(const QString& type)
{
    if (type != GX3Document::documentType)
        return DocumentController::makeUntitledDocumentOfType(type);
    auto document = std::make_unique<GX3Document>();
    document->setFileType(type);
    // The size comes before the layer, because both the default layer and its insertion point are
    // worked out from the document.
    document->setSizeUnits(GXPreferencesController::lastDocumentSize(), GX3Document::kUnitsPoints);
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
    // Without a default layer the document is still returned, just with nothing added to it.
    if (layer) {
        layer->setOriginPoint(document->insertionPointForLayer(*layer, 0));
        layer->setTitle(QCoreApplication::translate("GX3DocumentController", "Text Layer"));
        document->addLayer(std::move(layer));
    }
    return std::unique_ptr<Document>(std::move(document));
}

// Accepts the document folder or the "doc.thread" file in it: "Logo/doc.thread" and "Logo" both
// give the absolute path of "Logo". The isFile() test leaves a folder that happens to bear that
// name as it is.
QString GX3DocumentController::packagePathForArgument(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName() == kDocThread && info.isFile())
        return info.absolutePath();
    return info.absoluteFilePath();
}

Result<Document*> GX3DocumentController::openDocumentWithContentsOfURL(const QString& path)
{
    // Reduced here as well, so that the base controller gets one and the same path whichever form
    // was passed.
    return DocumentController::openDocumentWithContentsOfURL(packagePathForArgument(path));
}

QString GX3DocumentController::typeForContentsOfURL(const QString& path) const
{
    return GX3Document::typeForPath(packagePathForArgument(path));
}

// The type argument is ignored: openURL() gets only the package path. A path that is no folder is
// refused before a document is made, and a document that fails to open is destroyed on return.
Result<std::unique_ptr<Document>> GX3DocumentController::makeDocumentWithContentsOfURL(const QString& path,
                                                                                       const QString&)
{
    const QString package = packagePathForArgument(path);
    if (!QFileInfo(package).isDir())
        return Result<std::unique_ptr<Document>>::failure(
            tr("\"%1\" is not a Glyphex document: a document is a folder holding \"doc.thread\".").arg(path));
    auto document = std::make_unique<GX3Document>();
    const Status opened = document->openURL(package);
    if (!opened)
        return Result<std::unique_ptr<Document>>::failure(
            tr("The document \"%1\" could not be opened. %2").arg(QFileInfo(package).fileName(), opened.error()));
    return std::unique_ptr<Document>(std::move(document));
}

// The counterpart of makeDocumentWithContentsOfURL() that does not call openURL(): the document
// goes back together with the DocumentReading made for it, and the type is passed on this time.
Result<std::pair<std::unique_ptr<Document>, std::unique_ptr<DocumentReading>>>
GX3DocumentController::makeDocumentForReadingURL(const QString& path, const QString& type)
{
    using Made = Result<std::pair<std::unique_ptr<Document>, std::unique_ptr<DocumentReading>>>;
    const QString package = packagePathForArgument(path);
    if (!QFileInfo(package).isDir())
        return Made::failure(
            tr("\"%1\" is not a Glyphex document: a document is a folder holding \"doc.thread\".").arg(path));
    auto document = std::make_unique<GX3Document>();
    // Has to precede the return, where the document pointer is moved into the pair and left null.
    std::unique_ptr<DocumentReading> reading = document->makeReading(package, type);
    return std::make_pair(std::unique_ptr<Document>(std::move(document)), std::move(reading));
}

// Uses the same wording as makeDocumentWithContentsOfURL(), so a failed opening reads alike on
// either way of loading.
QString GX3DocumentController::openingError(const QString& path, const QString& error) const
{
    return tr("The document \"%1\" could not be opened. %2").arg(QFileInfo(path).fileName(), error);
}

QString GX3DocumentController::autosaveFolder() const
{
    // The folder is asked of a document, so an empty one is made for the question and dropped at
    // once.
    return GX3Document().autosaveElsewhereFolder();
}

void GX3DocumentController::clearRecentDocuments()
{
    DocumentController::clearRecentDocuments();
    // Posted after the base class has done its part, so observers that read the list again find
    // the new state.
    NotificationCenter::defaultCenter().post(kRecentDocumentsDidClearNotification, this);
}

Status GX3DocumentController::writeDocument(Document* document, const QString& path, const QString& type,
                                            Document::SaveOperation operation)
{
    // Only a SaveTo of a GX3Document in a type other than the archive and the folder counts as an
    // export. A plain Save, or a document of another class, takes the base controller's way.
    auto* design = qobject_cast<GX3Document*>(document);
    // The archive and the export folders are file wrappers of the document.
    if (!design || operation != Document::SaveOperation::SaveTo || type == GX3Document::documentType
        || type == GX3Document::folderType)
        return DocumentController::writeDocument(document, path, type, operation);
    // An export: written by the document inside a save, so that a long one
    // shows its progress and keeps the windows painted as a save does.
    const Status written = document->saveToURL(path, type, operation);
    // A failed export emits nothing; the caller learns of it from the returned status.
    if (written)
        emit exportOK(document);
    return written;
}

// ---- Live link ------------------------------------------------------------------

Result<Document*> GX3DocumentController::openLinkedDocument(GXLiveLink* link, const QByteArray& archive)
{
    // One document per link: a link that already has one gets that document back, and the new
    // archive is not read.
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (it.value() == link)
            return it.key();
    }
    auto document = std::make_unique<GX3Document>();
    const Status read = document->loadDocumentBytes(archive);
    if (!read) {
        const QString message = tr("The design sent for editing could not be read. %1").arg(read.error());
        // The other side is told as well as the caller. Nothing has been added to m_links yet, so
        // there is nothing to undo.
        link->refuse(message);
        return Result<Document*>::failure(message);
    }
    document->setFileType(GX3Document::documentType);
    // Loading must not look like the user's work: with the undo stack empty and the change count
    // cleared, the document starts unmodified and undo cannot go behind the received design.
    document->undoManager()->removeAllActions();
    document->updateChangeCount(Document::ChangeType::Cleared);
    // The controller owns the document from here on; the plain pointer serves as the key in
    // m_links.
    Document* added = addDocument(std::move(document));
    // Entered before linkChanged() goes out, so that haveLink() is already true for its receivers.
    m_links.insert(added, link);
    // For a source "Poster" in "Writer" the label ends in " Poster (Writer)". Both values go into
    // one arg() call, so a "%2" inside the source name is not taken for a placeholder.
    emit linkChanged(added, tr("Graphics from") + QStringLiteral(" %1 (%2)").arg(link->sourceName(),
                                                                                link->sourceApplicationName()));
    QCborMap reply;
    reply.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kOpened);
    link->send(reply);
    return added;
}

// Drops the entries of this link and also those whose link is already null. The documents stay
// open, and without an entry saveDocument() treats them as ordinary ones.
void GX3DocumentController::linkClosed(GXLiveLink* link)
{
    for (auto it = m_links.begin(); it != m_links.end();) {
        if (it.value() == link || !it.value()) {
            // The key is read before erase(), which makes the iterator invalid; the loop goes on
            // from the one erase() returns.
            Document* document = it.key();
            it = m_links.erase(it);
            emit linkChanged(document, QString());
        } else {
            ++it;
        }
    }
}

bool GX3DocumentController::haveLink(const Document* document) const
{
    // The key is only compared, never used to reach the document.
    return m_links.value(const_cast<Document*>(document)) != nullptr;
}

bool GX3DocumentController::closeLinkIfNeeded(Document* document)
{
    // take() removes the entry before the link is closed, so should closing lead back to
    // linkClosed(), it finds no entry for this document.
    QPointer<GXLiveLink> link = m_links.take(document);
    if (!link)
        return false;
    link->closeLink();
    return true;
}

// For a linked document, saving means sending the edit back over the link; no file is written. All
// others go to the base controller.
Status GX3DocumentController::saveDocument(Document* document)
{
    auto* design = qobject_cast<GX3Document*>(document);
    GXLiveLink* link = m_links.value(document);
    if (!design || !link) {
        if (design) {
            // Both are set before the base class writes, so an ordinary save is made outside the
            // depth map mode and with a preview.
            design->setExportDepthMapMode(false);
            design->setShouldSavePreview(true);
        }
        return DocumentController::saveDocument(document);
    }
    const double resolution = double(GXPreferencesController::pasteboardResolution());
    const QByteArray tiff = GX3DocumentExport::bitmapDocumentDataWithResolution(*design, resolution);
    const QByteArray pdf = GX3DocumentExport::PDFDataWithResolution(*design, resolution);
    // An empty PDF is only logged; the edit still goes out with the TIFF and the document's own
    // data.
    if (pdf.isEmpty())
        qCWarning(lcDocumentControllerApp) << "Can't provide PDFDataForLayers";
    link->sendEdit(tiff, pdf, design->documentData());
    // A sent edit counts as saved: the document is unmodified again, and undo does not reach back
    // past what was sent.
    design->undoManager()->removeAllActions();
    design->updateChangeCount(Document::ChangeType::Cleared);
    return success();
}

// ---- Shared objects -------------------------------------------------------------

GX3Renderer3DInterface* GX3DocumentController::renderer3D()
{
    // Made on the first request and kept. If the factory is not set yet or returns nullptr, a
    // later call tries again.
    if (!m_renderer && m_rendererFactory) {
        m_renderer = m_rendererFactory();
        if (m_renderer) {
            // The view is handed over before awakeFromNib(), so that the renderer already has it
            // when it is woken.
            m_renderer->setRenderView(m_renderView);
            m_renderer->awakeFromNib();
        }
    }
    return m_renderer;
}

QDateTime GX3DocumentController::firstLaunchDate() const
{
    return defaults().objectForKey(kFirstLaunchTimestamp).toDateTime();
}

// The date is invalid as long as nothing has been stored under the key; the same holds for the
// rating dialog's date.
QDateTime GX3DocumentController::lastFeedbackDialogShowDate() const
{
    return defaults().objectForKey(kFeedbackDialogShowTimestamp).toDateTime();
}

QDateTime GX3DocumentController::lastRatingDialogShowDate() const
{
    return defaults().objectForKey(kRatingDialogShowTimestamp).toDateTime();
}

void GX3DocumentController::noteFeedbackDialogShown()
{
    // Stores the time of this launch as applicationDidFinishLaunching() took it, not the moment
    // the dialog appears.
    defaults().setObject(m_launchDate, kFeedbackDialogShowTimestamp);
}

// ---- Menu actions ---------------------------------------------------------------

void GX3DocumentController::setPreferencesWindow(GXPreferencesWindowController* preferences)
{
    m_preferences = preferences;
}

GXPreferencesWindowController* GX3DocumentController::preferencesWindow() const
{
    return m_preferences;
}

void GX3DocumentController::preferences()
{
    if (m_preferences)
        m_preferences->showDialog();
}

void GX3DocumentController::templatesBrowser(int senderTag)
{
    if (!m_gallery)
        return;
    // The catalogue kind changes only while the window is hidden, so a gallery the user is looking
    // at keeps its contents. Any tag other than 500 counts as 0.
    if (!m_gallery->isWindowVisible())
        m_gallery->changeCatalogKindWithTag(senderTag == 500 ? 500 : 0);
    m_gallery->showDialog();
}

void GX3DocumentController::gotoHomePage()
{
    const Status opened = GXEnvironment::gotoHomePage();
    // A failure is only logged; the user sees no message.
    if (!opened)
        qCInfo(lcDocumentControllerApp).noquote() << opened.error();
}

void GX3DocumentController::sendFeedBack()
{
    const Status sent = GXEnvironment::sendFeedBack();
    if (!sent)
        qCInfo(lcDocumentControllerApp).noquote() << sent.error();
}

// Tags start at 1 and the array at 0, so tag 2 reads kSocialURLKeys[1]. Tags outside 1 to 3 give
// an empty key, which pageAddress() reports as a missing page.
QString GX3DocumentController::pageAddressKey(int tag)
{
    return tag >= 1 && tag <= 3 ? kSocialURLKeys[tag - 1] : QString();
}

Result<QUrl> GX3DocumentController::pageAddress(int tag) const
{
    const QString key = pageAddressKey(tag);
    if (key.isEmpty())
        return Result<QUrl>::failure(QStringLiteral("There is no page %1.").arg(tag));
    // Strict parsing makes a malformed setting invalid, where Qt's tolerant mode would try to
    // repair it.
    const QUrl url(defaults().stringForKey(key), QUrl::StrictMode);
    if (!isWebAddress(url))
        return Result<QUrl>::failure(QStringLiteral("No web address is set in \"%1\".").arg(key));
    return url;
}

void GX3DocumentController::gotoURLAction(int tag)
{
    Q_ASSERT_X(tag >= 1 && tag <= 3, "gotoURLAction", "youtube-facebook-twitter");
    // Needed besides the assertion, which is compiled out of release builds.
    if (tag < 1 || tag > 3)
        return;
    const Result<QUrl> url = pageAddress(tag);
    if (!url) {
        qCInfo(lcDocumentControllerApp).noquote() << url.error();
        return;
    }
    if (m_platform)
        m_platform->openExternalURL(*url);
}

bool GX3DocumentController::automaticUpdateChecks() const
{
    return defaults().boolForKey(kAutomaticUpdateChecks);
}

void GX3DocumentController::setAutomaticUpdateChecks(bool checks)
{
    defaults().setBool(checks, kAutomaticUpdateChecks);
}

Result<QUrl> GX3DocumentController::updateFeedAddress() const
{
    const QUrl url(defaults().stringForKey(kUpdateFeedURL), QUrl::StrictMode);
    if (!isWebAddress(url))
        return Result<QUrl>::failure(QStringLiteral("No web address is set in \"%1\".").arg(kUpdateFeedURL));
    return url;
}

void GX3DocumentController::checkForUpdates(bool quietly)
{
    // No command is ever run: the version file is read, nothing more.
    const Result<QUrl> url = updateFeedAddress();
    if (!url) {
        // With no usable address the check ends here with a log entry, even when the user asked
        // for it and quietly is false.
        qCInfo(lcDocumentControllerApp).noquote() << "Updates are not checked:" << url.error();
        return;
    }
    if (m_platform)
        m_platform->checkVersionFile(*url, quietly);
}

void GX3DocumentController::toggleAIWizardMasterWindowStateActive()
{
    m_aiWizardMasterWindowStateActive = !m_aiWizardMasterWindowStateActive;
    defaults().setBool(m_aiWizardMasterWindowStateActive, kAIWizardMasterWindowStateActive);
}

// ---- Launch ---------------------------------------------------------------------

void GX3DocumentController::applyAppearanceTag(qint64 tag)
{
    if (!m_platform)
        return;
    // Tags other than 1 and 2, and tag 1 where isMojaveOrBetter() is false, leave the appearance
    // as it is. changeAppearanceFromPrefNotification() therefore handles those cases itself.
    if (tag == 2)
        m_platform->setAppearance(GXEnvironment::aquaAppearanceName);
    else if (tag == 1 && GXWorkspace::isMojaveOrBetter())
        m_platform->setAppearance(GXEnvironment::darkAquaAppearanceName);
}

void GX3DocumentController::applicationWillFinishLaunching()
{
    applyAppearanceTag(GXEnvironment::runningAppearanceTag());
    GXWorkspace::copyOldDataToGroupContainer();
}

void GX3DocumentController::applicationDidFinishLaunching()
{
    if (m_platform)
        m_platform->installFontPanelAccessory(defaults().boolForKey(kGoogleFontsViewVisible));
    // noteFeedbackDialogShown() stores this value, so it has to be set before that dialog can come
    // up.
    m_launchDate = QDateTime::currentDateTimeUtc();
    if (m_platform)
        m_platform->setColorPanelShowsAlpha(true);
    BezierPath::setDefaultLineJoinStyle(LineJoinStyle::Round);
    BezierPath::setDefaultFlatness(0.02);
    // The in-house authoring items exist only in a build that asks for them.
    if (GXAuthoringPreviews::isAuthoringBuild() && GXEnvironment::useTrevikEdition() && m_platform) {
        // The two setLayerTag: items share one action and are told apart by the last value, 100 or
        // 104; the others pass 0.
        m_platform->appendAuthoringMenuItems({
            {QStringLiteral("Make Preview Snapshot"), QStringLiteral("makeShapshotPrevieData:"), 0},
            {QStringLiteral("Animation Preview"), QStringLiteral("makePreviewAnimationImage:"), 0},
            {QStringLiteral("DEBUG: Set Background"), QStringLiteral("setLayerTag:"), 100},
            {QStringLiteral("DEBUG: Set Placeholder"), QStringLiteral("setLayerTag:"), 104},
            {QStringLiteral("Toggle AIWizard Master Window State"),
             QStringLiteral("toggleAIWizardMasterWindowStateActive:"), 0},
        });
    }
    if (m_platform) {
        // One or the other, not both: the gallery opens after half a second, or, when no welcome
        // is due or the launch opens documents, versions are checked after ten seconds. Each
        // callback tests m_gallery when it runs, as the gallery may be set after this point.
        if (GXEnvironment::isNeedShowWelcomeWindow() && !m_launchOpensDocuments) {
            m_platform->performAfterDelay(500, [this] {
                if (m_gallery)
                    m_gallery->showDialog();
            });
        } else {
            m_platform->performAfterDelay(10000, [this] {
                if (m_gallery)
                    m_gallery->checkVersionsUpdate();
            });
        }
    }
    GXFontManager::showGlyphexFontCollection();
    // Quiet, because the user did not ask for this check.
    if (automaticUpdateChecks())
        checkForUpdates(true);
}

void GX3DocumentController::enableGoogleFontsView()
{
    // Stored as well as applied, since the next launch installs the accessory from this setting.
    defaults().setBool(true, kGoogleFontsViewVisible);
    if (m_platform)
        m_platform->installFontPanelAccessory(true);
}

void GX3DocumentController::disableGoogleFontsView()
{
    defaults().setBool(false, kGoogleFontsViewVisible);
    if (m_platform)
        m_platform->installFontPanelAccessory(false);
}

void GX3DocumentController::changeAppearanceFromPrefNotification()
{
    if (!m_platform)
        return;
    const qint64 tag = defaults().integerForKey(kAppearance);
    // Differs from launch in the remaining cases. When the user goes from tag 2 to 0,
    // applyAppearanceTag() would do nothing and the earlier appearance would stand, so the
    // platform gets an empty name instead.
    if (tag == 2 || (tag == 1 && GXWorkspace::isMojaveOrBetter()))
        applyAppearanceTag(tag);
    else
        m_platform->setAppearance(QString());
}

// ---- URLs -----------------------------------------------------------------------

QString GX3DocumentController::folder2setID(const QString& folder)
{
    return kSetIDPrefix + folder;
}

bool GX3DocumentController::isBundleID(const QString& setIdentifier)
{
    // Case matters: a folder "NeonBundle" matches, "Neonbundle" does not. The prefix added by
    // folder2setID() does not contain the word, so the folder name alone decides.
    return setIdentifier.contains(QLatin1String("Bundle"));
}

// Turns a URL into delayed steps without carrying any out. The query
// "display=yes&designid=x.NeonBundle" gives OpenGallery and SetNavigationSelection at 500 ms and
// ScrollToSet at 1000 ms; with "x.Neon" only OpenGallery and ScrollToSet follow, both at 500 ms.
// Unknown query names are skipped.
QList<GXURLAction> GX3DocumentController::actionsForURL(const QUrl& url)
{
    QList<GXURLAction> actions;
    // Only glyphex:designGallery?query, with nothing between the colon and
    // the path (no "//" and host).
    if (!url.isValid() || url.scheme() != QLatin1String("glyphex") || url.hasFragment() || !url.authority().isEmpty()
        || url.path().compare(QLatin1String("designGallery"), Qt::CaseInsensitive) != 0) {
        qCInfo(lcDocumentControllerApp) << "URL ignored:" << url.toDisplayString();
        return actions;
    }
    // Decoded fully before the checks below, so that a percent-encoded slash is seen as a slash.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [name, value] : items) {
        if (name.compare(QLatin1String("display"), Qt::CaseInsensitive) == 0) {
            if (value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                actions.append({GXURLAction::Kind::OpenGallery, 500, {}});
        } else if (name.compare(QLatin1String("designid"), Qt::CaseInsensitive) == 0) {
            // Only the part after the last dot is used: "a.b.Neon" gives "Neon". A value that ends
            // in a dot, ".." among them, gives an empty name and is refused.
            const QString folder = value.split(QLatin1Char('.')).last();
            // The folder name comes from outside: one plain name or nothing.
            if (folder.isEmpty() || folder.contains(QLatin1Char('/')) || folder.contains(QLatin1Char('\\'))
                || folder.size() > 255) {
                qCInfo(lcDocumentControllerApp) << "URL design identifier ignored:" << value;
                // Only this item is dropped; the rest of the query is still read.
                continue;
            }
            const QString identifier = folder2setID(folder);
            if (isBundleID(identifier)) {
                // A bundle needs the navigation selection changed first, so its scrolling waits
                // until 1000 ms.
                actions.append({GXURLAction::Kind::SetNavigationSelection, 500, {}});
                actions.append({GXURLAction::Kind::ScrollToSet, 1000, identifier});
            } else {
                actions.append({GXURLAction::Kind::ScrollToSet, 500, identifier});
            }
        }
    }
    return actions;
}

void GX3DocumentController::performURLAction(const GXURLAction& action)
{
    switch (action.kind) {
    case GXURLAction::Kind::OpenGallery:
        templatesBrowser(0);
        break;
    case GXURLAction::Kind::SetNavigationSelection:
        // The gallery is tested when the step runs, not when it was scheduled.
        if (m_gallery)
            m_gallery->setNavigationSelection({{0, 0}, {2, 2}});
        break;
    case GXURLAction::Kind::ScrollToSet:
        if (m_gallery)
            m_gallery->scrollToSetID(action.setIdentifier);
        break;
    }
}

void GX3DocumentController::applicationOpenURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    // Only the first URL is acted on. The delays all count from now, not from the step before.
    for (const GXURLAction& action : actionsForURL(urls.first())) {
        if (m_platform)
            m_platform->performAfterDelay(action.delayMilliseconds, [this, action] { performURLAction(action); });
    }
}

// ---- Quit -----------------------------------------------------------------------

GX3DocumentController::TerminateReply GX3DocumentController::applicationShouldTerminate()
{
    // Each new attempt to quit starts afresh, so a pending state left by an earlier one does not
    // carry over.
    m_terminationPending = false;
    if (!m_aiWizardLookup)
        return TerminateReply::Now;
    for (Document* document : documents()) {
        GXAIWizardController* wizard = m_aiWizardLookup(document);
        if (wizard && wizard->isRequestInProgress()) {
            // Set before performClose(), so that a reply arriving during that call is not ignored
            // by replyToApplicationShouldTerminate(). The search ends at the first wizard with a
            // request in progress.
            m_terminationPending = true;
            if (wizard->isWindowVisible())
                wizard->performClose();
            return TerminateReply::Later;
        }
    }
    return TerminateReply::Now;
}

void GX3DocumentController::replyToApplicationShouldTerminate(bool terminate)
{
    // A reply counts only after a Later answer, and only once: the flag is cleared before the
    // signal, so a second reply has no effect.
    if (!m_terminationPending)
        return;
    m_terminationPending = false;
    emit terminationReplied(terminate);
}

void GX3DocumentController::applicationWillTerminate()
{
    // Design downloads stop and leave no partial file in the cache.
    if (GXTemplatesManager* catalogue = GXTemplatesManager::existingSharedManager())
        catalogue->cancelAllDownloads();
    // Only this process's scratch folder: the data folder with the user's
    // shaders, fonts and styles stays.
    GXWorkspace::removeSandboxResourcesFolder();
}
