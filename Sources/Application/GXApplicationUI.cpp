#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXAppearancePalettes.h"
#include "Sources/Application/GXDepthMapExportDialog.h"
#include "Sources/Application/GXDocumentPrinting.h"
#include "Sources/Application/GXExportAccessory.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXOpenPanel.h"
#include "Sources/Controls/GXSavePanel.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXFeedbackForm.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXGoogleFontsManager.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"
#include "Sources/Window/Dialogs/GXFeedbackController.h"
#include "Sources/Window/Dialogs/GXPreferencesWindowController.h"
#include "Sources/Window/Dialogs/RVUpgradeAnnouncementDialog.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/Fonts/GXFontAccessoryController.h"
#include "Sources/Window/Fonts/GXFontPanel.h"
#include "Sources/Window/Gallery/GXGalleryNewsPrompts.h"
#include "Sources/Window/Gallery/GXNewsWindowController.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Sources/Window/Textures/GX3TextureBrowserController.h"
#include "Sources/Window/Textures/GXParticlesBrowserController.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcApplicationUI, "glyphex.application")

namespace {

bool s_colorPanelShowsAlpha = false;
// How often what a modal window holds up is tried again.
constexpr int kRetryMilliseconds = 250;
// An opening shows its progress once it takes longer than this.
constexpr int kProgressDelayMilliseconds = 400;

} // namespace

GXApplicationUI::GXApplicationUI(QObject* parent)
    : QObject(parent)
    , m_controller(std::make_unique<GX3DocumentController>(this))
{
    m_controller->setDelegate(this);
    m_controller->setAutosavingDelay(30);
    m_alertsShown = QGuiApplication::platformName() != QLatin1String("offscreen");
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryMilliseconds);
    connect(m_retry, &QTimer::timeout, this, [this] {
        showNextAlert();
        processWaitingFiles();
    });
    // Quitting asks each document window's AI wizard whether it is working.
    m_controller->setAIWizardLookup([this](Document* document) -> GXAIWizardController* {
        GXWindowController* window = windowForDocument(document);
        return window ? window->aiWizardWindowController() : nullptr;
    });
    connect(m_controller.get(), &DocumentController::documentAdded, this, &GXApplicationUI::documentAdded);
    connect(m_controller.get(), &DocumentController::documentRemoved, this, &GXApplicationUI::documentRemoved);
    connect(m_controller.get(), &GX3DocumentController::terminationReplied, this, [this](bool terminate) {
        if (terminate)
            finishQuit();
    });
    connect(m_controller.get(), &GX3DocumentController::linkChanged, this,
            [this](Document* document, const QString& name) {
                if (GXWindowController* window = windowForDocument(document))
                    window->setDisplayNameOverride(name);
            });
    // The measurement fields show the unit of the active window's document.
    GXMeasurementValueTransformer::setCurrentUnitProvider([]() -> std::optional<qint64> {
        auto* window = qobject_cast<GXWindowController*>(QApplication::activeWindow());
        if (window && window->document())
            return window->document()->units();
        return std::nullopt;
    });
    // The font panel's changes reach the text of the window the user works
    // in. The application makes its shared font manager before its windows.
    if (FontManager::sharedFontManagerExists())
        connect(FontManager::sharedFontManager(), &FontManager::changeFont, this,
                &GXApplicationUI::fontChangeRequested);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (auto* window = qobject_cast<GXWindowController*>(QApplication::activeWindow()))
            m_mainWindow = window;
    });
    GXCommandsRouter::shared()->setApplicationTarget(this);
    Document::setLongWorkHandler(
        [this](Document& document, double done, bool finished) { saveWorkReported(document, done, finished); });
    // The one preferences window; its update switch is the update checks'.
    GXPreferencesWindowController* preferences = GXPreferencesWindowController::sharedPreferences();
    GX3DocumentController* controller = m_controller.get();
    preferences->setUpdateChecks({[controller] { return controller->automaticUpdateChecks(); },
                                  [controller](bool checks) { controller->setAutomaticUpdateChecks(checks); }});
    m_controller->setPreferencesWindow(preferences);
    // The design gallery, over the process's catalogue.
    m_gallery = std::make_unique<GXTemplatesBrowserController>(
        GXTemplatesManager::sharedManager(), [controller] { return controller->recentDocumentURLs(); });
    m_controller->setDesignGallery(m_gallery.get());
    // The gallery has no menu bar of its own: the application's Quit key
    // works there as in the document windows.
    auto* quitFromGallery = new QAction(tr("Quit"), m_gallery.get());
    quitFromGallery->setObjectName(QStringLiteral("galleryQuitAction"));
    quitFromGallery->setShortcut(QKeySequence::Quit);
    quitFromGallery->setShortcutContext(Qt::WindowShortcut);
    connect(quitFromGallery, &QAction::triggered, this, [this] { requestQuit(); });
    m_gallery->addAction(quitFromGallery);
    // Designs chosen in the gallery open as documents of this controller.
    m_gallery->setDocumentController(m_controller.get());
    // The AI service client and the saved AI style presets, one for the
    // process; every document is handed it.
    m_aiStore = std::make_unique<GXAIStore>(GXAIServiceSettings::fromDefaults(), GXWorkspace::userDefaults(),
                                            GXWorkspace::folderAIStyles());
    // The news window shows modally over the gallery and the document
    // windows; documents ask it for the request form over the main window.
    m_gallery->setProperty("windowAllowsNewsModalPanel", true);
    m_versionCatalog = std::make_unique<GXTemplatesManagerVersionCatalog>(GXTemplatesManager::sharedManager());
    GXTemplatesBrowserController* gallery = m_gallery.get();
    m_newsPrompts = std::make_unique<GXGalleryNewsPrompts>(
        *gallery, gallery, *m_versionCatalog,
        // The sections' refresh pass, as after a change of the set list.
        [gallery] { gallery->theSetIDsUpdatedById(QString()); }, [this]() -> QWidget* { return mainWindow(); });
    // The gallery starts the version check when it shows.
    gallery->setNewsPrompts(m_newsPrompts.get());
    // The one texture browser of the process, re-targeted to each window
    // that opens it.
    m_textureBrowser = std::make_unique<GX3TextureBrowserController>();
    GXWindowController::setSharedTextureBrowser(m_textureBrowser.get());
    // Each window's spray page makes its presets browser through this.
    GXSprayPresetsBrowser::setFactory(GXParticlesBrowserController::factory());
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_terminated) {
            m_terminated = true;
            m_controller->applicationWillTerminate();
        }
    });
}

GXApplicationUI::~GXApplicationUI()
{
    Document::setLongWorkHandler({});
    delete m_saveProgress.data();
    m_controller->setDesignGallery(nullptr);
    m_newsPrompts.reset();
    m_versionCatalog.reset();
    m_gallery.reset();
    if (GXCommandsRouter* router = GXCommandsRouter::shared())
        router->setApplicationTarget(nullptr);
    GXMeasurementValueTransformer::setCurrentUnitProvider({});
    if (GXPreferencesWindowController* preferences = m_controller->preferencesWindow())
        preferences->setUpdateChecks({});
    if (m_opening)
        m_opening->cancel();
    delete m_openingProgress.data();
    delete m_alert.data();
    for (const auto& window : std::as_const(m_windows)) {
        if (window)
            delete window.data();
    }
    if (GXWindowController::sharedTextureBrowserForWindowController(nullptr) == m_textureBrowser.get())
        GXWindowController::setSharedTextureBrowser(nullptr);
    m_textureBrowser.reset();
    GXSprayPresetsBrowser::setFactory({});
    // The process's palette is the desktop's again once this application is
    // gone.
    if (m_desktopPalette) {
        GXEnvironment::setApplicationAppearance(QString());
        QApplication::setPalette(*m_desktopPalette);
    }
    // The collapsed accessory is ours: take it out of the shared panel.
    if (m_enableWebFontsView) {
        GXFontPanel* panel = GXFontPanel::sharedFontPanel();
        if (panel && panel->accessoryView() == m_enableWebFontsView)
            panel->setAccessoryView(nullptr);
        delete m_enableWebFontsView.data();
    }
}

void GXApplicationUI::launch(const QStringList& files, const QList<QUrl>& urls)
{
    // The documents a run that ended without closing them (killed, or a
    // crash) left open come back, before the files named, which are opened
    // at most once.
    QStringList opening = m_controller->rememberedOpenDocuments();
    m_controller->setRemembersOpenDocuments(true);
    for (const QString& file : files) {
        if (!opening.contains(QFileInfo(file).absoluteFilePath()))
            opening.append(file);
    }
    m_controller->applicationWillFinishLaunching();
    m_controller->setLaunchOpensDocuments(!files.isEmpty());
    m_controller->applicationDidFinishLaunching();
    m_controller->reopenAutosavedDocuments();
    // The untitled document follows once the files named have opened or
    // failed.
    m_launching = true;
    openFilesAndURLs(opening, urls);
    // The makers' announcement of a new version, at most once a launch.
    RVUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(
        &m_startupPromptFlag, this, m_announcementSetup, [this](RVUpgradeAnnouncementDialog* dialog) { m_announcement = dialog; });
}

void GXApplicationUI::showFeedbackDialog()
{
    // From a document window only, one at a time.
    if (!mainWindow() || m_feedback)
        return;
    if (const Result<QUrl> address = GXFeedbackForm::formAddress(); !address) {
        presentError(address.error());
        return;
    }
    auto* feedback = new GXFeedbackController(mainWindow());
    feedback->setAttribute(Qt::WA_DeleteOnClose);
    GX3DocumentController* controller = m_controller.get();
    feedback->setShownHook([controller] { controller->noteFeedbackDialogShown(); });
    connect(feedback, &GXFeedbackController::feedbackFinished, feedback, [feedback](int) {
        feedback->deleteLater();
    });
    m_feedback = feedback;
    feedback->showFeedbackDialog();
}

void GXApplicationUI::requestDesignSet()
{
    GXNewsWindowController::sharedNewsWindowController()->showRequestSetSheetModalForWindow(mainWindow(), false);
}

void GXApplicationUI::updateFeedbackAction(QAction* action)
{
    const Result<QUrl> address = GXFeedbackForm::formAddress();
    action->setEnabled(bool(address) && !m_feedback);
    action->setToolTip(address ? tr("Send a message to the makers of Glyphex.")
                               : tr("%1 Set it under GXFeedbackFormURL in the settings.").arg(address.error()));
}

void GXApplicationUI::updateAddressActions(QMenu* help)
{
    if (!help)
        return;
    const auto update = [help](const QString& name, const Result<QUrl>& address, const QString& key,
                               const QString& enabledTip) {
        QAction* action = help->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
        if (!action)
            return;
        action->setEnabled(bool(address));
        action->setToolTip(address ? enabledTip : tr("%1 Set it under %2 in the settings.").arg(address.error(), key));
    };
    const GX3DocumentController& controller = *m_controller;
    update(QStringLiteral("homePageAction"), GXEnvironment::homePageAddress(), GXEnvironment::techSupportURLKey,
           tr("Open the Glyphex home page in your browser."));
    update(QStringLiteral("sendFeedbackAction"), GXEnvironment::feedbackMailAddress(), GXEnvironment::techSupportEmailKey,
           tr("Write a message to the makers of Glyphex in your mail program."));
    update(QStringLiteral("checkForUpdatesAction"), controller.updateFeedAddress(), GX3DocumentController::kUpdateFeedURL,
           tr("See whether a newer Glyphex is out."));
    for (int tag = 1; tag <= 3; ++tag)
        update(QStringLiteral("pageAction%1").arg(tag), controller.pageAddress(tag),
               GX3DocumentController::pageAddressKey(tag), tr("Open the page in your browser."));
}

void GXApplicationUI::openFilesAndURLs(const QStringList& files, const QList<QUrl>& urls)
{
    for (const QString& file : files) {
        if (m_waitingFiles.size() >= kMaxWaitingFiles) {
            noteFailedOpening(file, tr("Too many files are waiting to be opened; \"%1\" was not opened.")
                                        .arg(QFileInfo(file).fileName()));
            continue;
        }
        m_waitingFiles.append(file);
    }
    m_waitingURLs.append(urls);
    // From the event loop: the caller may be a socket's or a menu's handler.
    QTimer::singleShot(0, this, &GXApplicationUI::processWaitingFiles);
}

void GXApplicationUI::openFile(const QString& path)
{
    openFilesAndURLs({path}, {});
}

bool GXApplicationUI::isOpeningFiles() const
{
    return m_opening || !m_waitingFiles.isEmpty() || !m_waitingURLs.isEmpty() || m_launching;
}

void GXApplicationUI::retryLater()
{
    if (!m_retry->isActive())
        m_retry->start();
}

void GXApplicationUI::processWaitingFiles()
{
    // One at a time: the next waits for the one opening now.
    if (m_opening)
        return;
    if (!m_waitingFiles.isEmpty() || !m_waitingURLs.isEmpty()) {
        // Nothing opens under a modal window: its loop is not the place, and
        // the person is answering it.
        if (QApplication::activeModalWidget()) {
            retryLater();
            return;
        }
        if (!m_waitingFiles.isEmpty()) {
            startOpening(m_waitingFiles.takeFirst());
            return;
        }
        const QList<QUrl> urls = std::exchange(m_waitingURLs, {});
        m_controller->applicationOpenURLs(urls);
    }
    // Every waiting file was tried: one alert for what failed.
    reportFailedOpenings();
    if (m_launching) {
        m_launching = false;
        if (m_controller->documents().isEmpty())
            report(makeBlankDocument().isOk() ? success() : Status::failure(tr("No new document could be made.")));
    }
}

void GXApplicationUI::startOpening(const QString& path)
{
    DocumentOpening* opening = m_controller->beginOpeningDocumentWithContentsOfURL(path);
    m_opening = opening;
    connect(opening, &DocumentOpening::finished, this,
            [this, path](Document* document, const QString& error) { openingFinished(document, error, path); });

    // The progress shows in the window the person sees, once the opening
    // takes a while; its Cancel stops it and nothing opens.
    auto* progress = new QProgressDialog(tr("Opening \"%1\"…").arg(QFileInfo(opening->path()).fileName()),
                                         tr("Cancel"), 0, 1000, QApplication::activeWindow());
    progress->setObjectName(QStringLiteral("GXOpeningProgress"));
    progress->setWindowTitle(QApplication::applicationDisplayName());
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(std::numeric_limits<int>::max());
    progress->setValue(0);
    m_openingProgress = progress;
    connect(opening, &DocumentOpening::progressChanged, progress,
            [progress](double done) { progress->setValue(int(done * 1000)); });
    connect(progress, &QProgressDialog::canceled, opening, &DocumentOpening::cancel);
    QTimer::singleShot(kProgressDelayMilliseconds, progress, [this, progress] {
        if (m_openingProgress == progress)
            progress->show();
    });
}

void GXApplicationUI::openingFinished(Document* document, const QString& error, const QString& path)
{
    m_opening = nullptr;
    if (QWidget* progress = std::exchange(m_openingProgress, nullptr)) {
        progress->hide();
        progress->deleteLater();
    }
    if (document) {
        qCInfo(lcApplicationUI).noquote() << "Opened" << document->fileURL();
        if (GXWindowController* window = windowForDocument(document)) {
            window->raise();
            window->activateWindow();
        }
    } else if (!error.isEmpty()) {
        noteFailedOpening(path, error);
    }
    QTimer::singleShot(0, this, &GXApplicationUI::processWaitingFiles);
}

void GXApplicationUI::noteFailedOpening(const QString& path, const QString& error)
{
    qCWarning(lcApplicationUI).noquote() << error;
    // What one alert can carry; the log has every one.
    if (m_failedOpenings.size() < kMaxWaitingFiles)
        m_failedOpenings.append({path, error});
    else
        ++m_uncountedFailures;
}

void GXApplicationUI::reportFailedOpenings()
{
    if (m_failedOpenings.isEmpty())
        return;
    const QList<FailedOpening> failed = std::exchange(m_failedOpenings, {});
    const qsizetype count = failed.size() + std::exchange(m_uncountedFailures, 0);
    if (count == 1) {
        presentAlert(QMessageBox::Warning, failed.first().error);
        return;
    }
    QStringList names;
    QStringList reasons;
    for (const FailedOpening& failure : failed) {
        if (names.size() < kListedFailures)
            names.append(QFileInfo(failure.path).fileName());
        reasons.append(failure.error);
    }
    if (count > names.size())
        names.append(tr("and %1 more").arg(count - names.size()));
    if (count > failed.size())
        reasons.append(tr("%n more problem(s) were written to the log.", nullptr, int(count - failed.size())));
    presentAlert(QMessageBox::Warning, tr("%1 files could not be opened.").arg(count), names.join(QLatin1Char('\n')),
                 reasons.join(QLatin1Char('\n')));
}

void GXApplicationUI::report(const Status& status)
{
    if (!status && !status.error().isEmpty())
        presentError(status.error());
}

GXWindowController* GXApplicationUI::windowForDocument(Document* document) const
{
    return m_windows.value(document);
}

GXWindowController* GXApplicationUI::mainWindow() const
{
    if (auto* active = qobject_cast<GXWindowController*>(QApplication::activeWindow()))
        return active;
    return m_mainWindow;
}

void GXApplicationUI::fontChangeRequested(FontManager* sender)
{
    // A text view with the keyboard focus converts its own selection (it
    // answers the manager itself); otherwise the change is a command of the
    // document window, whose selected text layers take it. Clicking in the
    // font panel takes the focus from the document window, so the window the
    // change is meant for is the one last active.
    if (qobject_cast<GXTextView*>(QApplication::focusWidget()))
        return;
    if (GXWindowController* window = mainWindow())
        GXCommandsRouter::shared()->performCommand("changeFont:", sender, window);
}

void GXApplicationUI::documentAdded(Document* document)
{
    auto* design = qobject_cast<GX3Document*>(document);
    if (!design)
        return;
    design->setAIStore(m_aiStore.get());
    auto* window = new GXWindowController;
    window->setAttribute(Qt::WA_DeleteOnClose);
    GXWindowController::Commands commands;
    commands.newDocument = [this] {
        const Result<Document*> made = makeBlankDocument();
        if (!made)
            presentError(made.error());
    };
    commands.open = [this] { openPanel(); };
    commands.templatesBrowser = [this](int tag) { m_controller->templatesBrowser(tag); };
    commands.recentDocuments = [this] { return m_controller->recentDocumentURLs(); };
    commands.openRecent = [this](const QString& path) { openFile(path); };
    commands.clearRecent = [this] { m_controller->clearRecentDocuments(); };
    commands.save = [this](GX3Document* d) { report(m_controller->saveDocument(d)); };
    commands.saveAs = [this](GX3Document* d) {
        // A new file gets new previews, of the design rather than a depth map.
        d->setExportDepthMapMode(false);
        d->setShouldSavePreview(true);
        report(m_controller->saveDocumentAs(d));
    };
    commands.exportDocument = [this](GX3Document* d) {
        d->setExportFolderMode(false);
        if (d->exportDepthMapMode()) {
            // The depth-map export: its dialog first, the save panel only
            // when it is confirmed; the ranges stay in the layers either way.
            GXDepthMapExportDialog* dialog = GXDepthMapExportDialog::sharedDepthMapExportDialog();
            // A second request while the dialog shows is answered 0 and
            // leaves the showing dialog's ranges to its own document.
            if (dialog->isVisible())
                return;
            const int answer = dialog->showDialogForDocument(d, windowForDocument(d), GX3DepthMap::describe(*d));
            GX3DepthMap::storeRanges(*d, dialog->depthMapRanges());
            if (answer != 1)
                return;
            GXWorkspace::setExportDocumentSize(dialog->proposedDocumentSize());
        }
        report(m_controller->saveDocumentTo(d));
    };
    commands.print = [this](GX3Document* d) { report(GXDocumentPrinting::runPrintPanel(*d, windowForDocument(d))); };
    commands.revert = [this](GX3Document* d) {
        // Nothing to go back to: no question is asked.
        if (!d->isDocumentEdited() || d->fileURL().isEmpty())
            return;
        const auto answer = QMessageBox::question(
            windowForDocument(d), QApplication::applicationDisplayName(),
            tr("Do you want to revert \"%1\" to its saved version? Your current changes will be lost.")
                .arg(d->displayName()));
        if (answer != QMessageBox::Yes)
            return;
        // The reverted document takes its own place; no other closes. The
        // old window drops its commands, this one among them, on the way:
        // nothing of the closure is used after the revert.
        GXApplicationUI* ui = this;
        ui->m_reverting = true;
        const Result<Document*> reverted = ui->m_controller->revertDocumentToSaved(d);
        ui->m_reverting = false;
        if (!reverted)
            ui->presentError(reverted.error());
    };
    commands.quit = [this] { requestQuit(); };
    // Closing the window closes the document, after the question about
    // unsaved changes; the controller then drops the window's document.
    commands.shouldClose = [this](GX3Document* d) { return m_controller->closeDocument(d); };
    window->setCommands(std::move(commands));
    // A copy from a design sent for editing carries the live-link type.
    GX3DocumentController* links = m_controller.get();
    window->editView()->setLiveLinkQuery([links](const GX3Document* d) { return links->haveLink(d); });
    window->setDocument(design);
    // One AI wizard per document window; the in-house layout exists only
    // in an authoring build.
    window->setAIWizardFactory([](const QString& nibName) -> std::unique_ptr<GXAIWizardWindowController> {
        const QString layout = nibName == GXAIWizardWindowController::AIWizardMasterWindow &&
                                       GXAuthoringPreviews::isAuthoringBuild()
                                   ? nibName
                                   : GXAIWizardWindowController::AIWizardWindow;
        return std::make_unique<GXAIWizardWindow>(layout);
    });
    // The document reaches its window (selection, title, zoom, the Window
    // menu, its AI wizard) while the two are paired.
    design->setWindowController(window);
    GXNewsWindowController* news = GXNewsWindowController::sharedNewsWindowController();
    news->setMainWindowProvider([ui = QPointer<GXApplicationUI>(this)]() -> QWidget* {
        return ui ? ui->mainWindow() : nullptr;
    });
    design->setDesignGallery(news);
    if (!m_authoringItems.isEmpty()) {
        const QList<QMenu*> menus = window->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
        if (menus.size() > 1) {
            menus.at(1)->addSeparator();
            // Each item names its command and tag; the commands router
            // validates and runs them like every other item.
            for (const MenuItem& item : std::as_const(m_authoringItems)) {
                QAction* added = menus.at(1)->addAction(item.title);
                added->setProperty(GXWorkspaceWidgets::actionPropertyName, item.action.toLatin1());
                added->setProperty(GXCommandsRouter::tagPropertyName, item.tag);
            }
        }
    }
    QMenu* help = window->menuBar()->addMenu(tr("&Help"));
    GX3DocumentController* controller = m_controller.get();
    help->addAction(tr("Design Gallery"), this, [controller] { controller->templatesBrowser(0); });
    help->addAction(tr("Tutorials"), this, [controller] { controller->templatesBrowser(500); });
    help->addAction(tr("Preferences…"), this, [controller] { controller->preferences(); });
    help->addSeparator();
    help->addAction(tr("Glyphex Home Page"), this, [controller] { controller->gotoHomePage(); })
        ->setObjectName(QStringLiteral("homePageAction"));
    help->addAction(tr("Send Feedback…"), this, [controller] { controller->sendFeedBack(); })
        ->setObjectName(QStringLiteral("sendFeedbackAction"));
    QAction* feedbackForm = help->addAction(tr("Feedback Form…"), this, [this] { showFeedbackDialog(); });
    feedbackForm->setObjectName(QStringLiteral("feedbackFormAction"));
    updateFeedbackAction(feedbackForm);
    help->setToolTipsVisible(true);
    connect(help, &QMenu::aboutToShow, feedbackForm, [this, feedbackForm] { updateFeedbackAction(feedbackForm); });
    help->addAction(tr("Check for Updates…"), this, [controller] { controller->checkForUpdates(); })
        ->setObjectName(QStringLiteral("checkForUpdatesAction"));
    help->addAction(tr("Request a Design Set…"), this, [this] { requestDesignSet(); })
        ->setObjectName(QStringLiteral("requestDesignSetAction"));
    help->addSeparator();
    help->addAction(tr("Video Tutorials"), this, [controller] { controller->gotoURLAction(1); })
        ->setObjectName(QStringLiteral("pageAction1"));
    help->addAction(tr("Glyphex on Facebook"), this, [controller] { controller->gotoURLAction(2); })
        ->setObjectName(QStringLiteral("pageAction2"));
    help->addAction(tr("Glyphex on Twitter"), this, [controller] { controller->gotoURLAction(3); })
        ->setObjectName(QStringLiteral("pageAction3"));
    updateAddressActions(help);
    connect(help, &QMenu::aboutToShow, this, [this, help = QPointer<QMenu>(help)] {
        if (help)
            updateAddressActions(help);
    });
    m_windows.insert(document, window);
    window->show();
    // The window manager places a further window beside the others, where
    // one of the first window's size may reach past the screen's edge: the
    // window is kept on the screen (smaller when it must be).
    WindowAdditions::keepOnScreen(*window);
    if (m_makingBlank) {
        m_blankDocuments.append(document);
    } else if (!m_reverting) {
        // From the event loop: whoever added the document (the gallery sets
        // its source after adding it) has finished with it by then.
        QTimer::singleShot(0, this, [this, added = QPointer<Document>(document)] {
            if (added)
                replaceUntouchedBlankDocuments(added);
        });
    }
}

namespace {

// Untitled, from no design, and nothing done in it yet (nothing to undo or
// redo either).
bool isUntouchedBlankDocument(Document* document)
{
    auto* design = qobject_cast<GX3Document*>(document);
    if (!design || !design->fileURL().isEmpty() || !design->sourceURL().isEmpty() || design->isDocumentEdited())
        return false;
    const UndoManager* undo = design->documentUndoManager();
    return !undo || (!undo->canUndo() && !undo->canRedo());
}

} // namespace

Result<Document*> GXApplicationUI::makeBlankDocument()
{
    m_makingBlank = true;
    const Result<Document*> made = m_controller->newDocument();
    m_makingBlank = false;
    return made;
}

void GXApplicationUI::replaceUntouchedBlankDocuments(Document* added)
{
    if (!m_controller->documents().contains(added))
        return;
    const QList<QPointer<Document>> blanks = std::exchange(m_blankDocuments, {});
    for (const QPointer<Document>& blank : blanks) {
        if (!blank || blank == added)
            continue;
        if (!isUntouchedBlankDocument(blank)) {
            m_blankDocuments.append(blank);
            continue;
        }
        if (GXWindowController* window = windowForDocument(blank))
            window->close();
        else
            m_controller->closeDocument(blank);
    }
    // The gallery's New Blank makes a blank document too: the next document
    // opened takes its place while it stays untouched.
    if (isUntouchedBlankDocument(added) && !m_blankDocuments.contains(added))
        m_blankDocuments.append(added);
}

void GXApplicationUI::documentRemoved(Document* document)
{
    QPointer<GXWindowController> window = m_windows.take(document);
    if (!window)
        return;
    if (auto* design = qobject_cast<GX3Document*>(document); design && design->windowController() == window.data())
        design->setWindowController(nullptr);
    window->setCommands({});
    window->setDocument(nullptr);
    window->close();
}

void GXApplicationUI::openPanel()
{
    // A package is a folder that opens as one file; its "doc.thread" stands
    // for it too.
    GXOpenPanel panel(nullptr, tr("Open"),
                      {GX3Document::documentExtension, QStringLiteral("gyx3"), QStringLiteral("gyx")});
    panel.setObjectName(QStringLiteral("GXOpenPanel"));
    panel.setNameFilter(tr("Glyphex documents (doc.thread *.gyx4 *.gyx3 *.gyx)"));
    panel.setDirectory(GXWorkspace::documentsFolder());
    if (panel.exec() != QDialog::Accepted || panel.chosenPath().isEmpty())
        return;
    openFile(panel.chosenPath());
}

void GXApplicationUI::requestQuit()
{
    if (m_controller->applicationShouldTerminate() == GX3DocumentController::TerminateReply::Later)
        return;
    finishQuit();
}

void GXApplicationUI::finishQuit()
{
    if (!m_controller->closeAllDocuments())
        return;
    if (!m_terminated) {
        m_terminated = true;
        m_controller->applicationWillTerminate();
    }
    QApplication::quit();
}

// ---- Application commands ---------------------------------------------------------

bool GXApplicationUI::validateCommand(const QByteArray& action, GXCommandState& state)
{
    if (action != "toggleAIWizardMasterWindowStateActive:")
        return false;
    state.enabled = true;
    state.checked = m_controller->aiWizardMasterWindowStateActive() ? GXCommandState::On : GXCommandState::Off;
    return true;
}

void GXApplicationUI::performCommand(const QByteArray& action, QObject* sender)
{
    Q_UNUSED(sender);
    if (action == "toggleAIWizardMasterWindowStateActive:")
        m_controller->toggleAIWizardMasterWindowStateActive();
}

// ---- Platform application -------------------------------------------------------

void GXApplicationUI::setAppearance(const QString& appearanceName)
{
    // The palette first: the application's own drawing asks the appearance
    // when the palette's change makes its windows draw again.
    if (!m_desktopPalette)
        m_desktopPalette = QApplication::palette();
    const QPalette palette = GXAppearancePalettes::paletteForAppearance(appearanceName, *m_desktopPalette);
    GXEnvironment::setApplicationAppearance(appearanceName);
    if (palette != QApplication::palette())
        QApplication::setPalette(palette);
}

void GXApplicationUI::installFontPanelAccessory(bool webFontsBrowser)
{
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    GXFontManager* manager = GXFontManager::sharedFontManager();
    if (!panel || !manager)
        return;
    auto* accessory = dynamic_cast<GXFontAccessoryController*>(manager->accessoryViewController());
    if (webFontsBrowser && accessory) {
        connect(accessory, &GXFontAccessoryController::disableGoogleFontsView, m_controller.get(),
                &GX3DocumentController::disableGoogleFontsView, Qt::UniqueConnection);
        if (!GXGoogleFontsManager::sharedGoogleFontsManager().isLoaded())
            accessory->reloadData();
        panel->setAccessoryView(accessory);
        return;
    }
    if (!m_enableWebFontsView) {
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("enableGoogleFontsView"));
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* button = new QPushButton(tr("Show Web Fonts"), view);
        button->setObjectName(QStringLiteral("enableGoogleFontsViewButton"));
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, m_controller.get(), &GX3DocumentController::enableGoogleFontsView);
        m_enableWebFontsView = view;
    }
    panel->setAccessoryView(m_enableWebFontsView);
}

void GXApplicationUI::setColorPanelShowsAlpha(bool showsAlpha)
{
    s_colorPanelShowsAlpha = showsAlpha;
}

bool GXApplicationUI::colorPanelShowsAlpha()
{
    return s_colorPanelShowsAlpha;
}

void GXApplicationUI::appendAuthoringMenuItems(const QList<MenuItem>& items)
{
    m_authoringItems = items;
}

void GXApplicationUI::performAfterDelay(int milliseconds, std::function<void()> work)
{
    QTimer::singleShot(milliseconds, this, std::move(work));
}

bool GXApplicationUI::openExternalURL(const QUrl& url)
{
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return false;
    return QDesktopServices::openUrl(url);
}

QString GXApplicationUI::newerVersionIn(const QByteArray& versionFile, const QString& runningVersion)
{
    const QString text = QString::fromUtf8(versionFile.left(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
    qsizetype suffix = 0;
    const QVersionNumber offered = QVersionNumber::fromString(text, &suffix);
    if (offered.isNull() || suffix != text.size())
        return {};
    return offered > QVersionNumber::fromString(runningVersion) ? offered.toString() : QString();
}

void GXApplicationUI::checkVersionFile(const QUrl& url, bool quietly)
{
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(10000);
    QNetworkReply* reply = m_network->get(request);
    // A version file is a line; anything long is not one.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > 4096)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, quietly] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError;
        const QString newer = ok ? newerVersionIn(reply->read(4096), GXEnvironment::shortVersionString()) : QString();
        if (!ok)
            qCInfo(lcApplicationUI).noquote() << "Update check failed:" << reply->errorString();
        if (quietly && newer.isEmpty())
            return;
        const QString message = !ok ? tr("The update check failed: %1").arg(reply->errorString())
                                : newer.isEmpty()
                                    ? tr("Glyphex %1 is the newest version.").arg(GXEnvironment::shortVersionString())
                                    : tr("Glyphex %1 is available.").arg(newer);
        presentAlert(QMessageBox::Information, message);
    });
}

// ---- Questions and panels -------------------------------------------------------

DocumentControllerDelegate::CloseAnswer GXApplicationUI::shouldCloseEditedDocument(Document* document)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    tr("Do you want to save the changes made to the document \"%1\"?").arg(document->displayName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, windowForDocument(document));
    box.setInformativeText(tr("Your changes will be lost if you don't save them."));
    box.setDefaultButton(QMessageBox::Save);
    CloseAnswer answer = CloseAnswer::Cancel;
    switch (box.exec()) {
    case QMessageBox::Save:
        answer = CloseAnswer::Save;
        break;
    case QMessageBox::Discard:
        answer = CloseAnswer::DontSave;
        break;
    default:
        break;
    }
    // The document itself has the last word (an AI request still running
    // keeps it open): the controller consults it with this answer.
    return answer;
}

QString GXApplicationUI::savePathForDocument(Document* document, Document::SaveOperation operation, QString* type)
{
    auto* design = qobject_cast<GX3Document*>(document);
    const bool exporting = operation == Document::SaveOperation::SaveTo;
    GXSavePanel panel(windowForDocument(document), exporting ? tr("Export") : tr("Save As"));
    // The panel starts beside the document's package, never inside it (the
    // folder the last panel visited may be the package itself).
    panel.setDirectory(document->fileURL().isEmpty() ? GXWorkspace::documentsFolder()
                                                     : QFileInfo(document->fileURL()).absolutePath());
    panel.selectFile(document->displayName());
    GXExportAccessory* accessory = nullptr;
    if (exporting && design && design->exportDepthMapMode()) {
        // The depth-map pictures go into a folder; its dialog chose the rest.
        design->setExportDocumentType(GX3Document::folderType);
        panel.setNameFilter(tr("Folder (*)"));
        panel.setDefaultSuffix(QString());
    } else if (exporting && design) {
        accessory = new GXExportAccessory(design, &panel);
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->prepareExportSavePanel(&panel, design->isWizardExportable());
        // The format follows a typed name that ends in one of its extensions.
        panel.setNameFollower([accessory](const QString& path) { return accessory->followTypedName(path); });
    } else {
        if (design)
            design->setExportDocumentType(GX3Document::documentType);
        panel.setNameFilter(tr("Glyphex document (*.gyx4)"));
        panel.setDefaultSuffix(GX3Document::documentExtension);
    }
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    // The panel leaves the screen before the document is written: the
    // windows under it are painted again first.
    panel.hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The accessory goes with the panel: its choices are stored now, before
    // the document writes from them.
    if (accessory)
        accessory->exportOK();
    if (type)
        *type = accessory                                    ? accessory->writtenType()
                : exporting && design && design->exportDepthMapMode() ? GX3Document::folderType
                                                                      : GX3Document::documentType;
    return panel.selectedFiles().first();
}

void GXApplicationUI::saveWorkReported(Document& document, double done, bool finished)
{
    if (finished) {
        if (QWidget* progress = m_saveProgress.data()) {
            m_saveProgress = nullptr;
            progress->hide();
            progress->deleteLater();
        }
        m_saveClock.invalidate();
        m_lastSavePump = -1;
        return;
    }
    if (!m_saveClock.isValid())
        m_saveClock.start();
    const qint64 elapsed = m_saveClock.elapsed();
    if (!m_saveProgress && elapsed >= m_saveProgressDelay) {
        // Over every window: nothing is changed while the document is
        // written, and the progress is all there is to do.
        auto* progress = new QProgressDialog(tr("Saving \"%1\"…").arg(document.savingName()), QString(), 0, 1000,
                                             windowForDocument(&document));
        progress->setObjectName(QStringLiteral("GXSavingProgress"));
        progress->setWindowTitle(QApplication::applicationDisplayName());
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setCancelButton(nullptr);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        m_saveProgress = progress;
        progress->show();
    }
    if (auto* progress = qobject_cast<QProgressDialog*>(m_saveProgress.data()))
        progress->setValue(int(std::lround(done * 1000.0)));
    // The windows are painted and the window system answered, a few times
    // a second more than the eye needs; what the person does waits.
    if (m_lastSavePump < 0 || elapsed - m_lastSavePump >= 15) {
        m_lastSavePump = elapsed;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void GXApplicationUI::presentError(const QString& message)
{
    qCWarning(lcApplicationUI).noquote() << message;
    presentAlert(QMessageBox::Warning, message);
}

// ---- Alerts ----------------------------------------------------------------------

void GXApplicationUI::presentAlert(int icon, const QString& message, const QString& informative, const QString& details)
{
    if (!m_alertsShown)
        return;
    if (m_alertQueue.size() >= kMaxWaitingAlerts) {
        ++m_droppedAlerts;
        return;
    }
    m_alertQueue.append({icon, message, informative, details});
    showNextAlert();
}

QWidget* GXApplicationUI::currentAlert() const
{
    return m_alert;
}

QStringList GXApplicationUI::waitingAlerts() const
{
    QStringList messages;
    for (const Alert& alert : m_alertQueue)
        messages.append(alert.message);
    return messages;
}

void GXApplicationUI::showNextAlert()
{
    if (m_alert || m_alertQueue.isEmpty())
        return;
    // Never over another modal window, whose loop may be running below.
    if (QApplication::activeModalWidget()) {
        retryLater();
        return;
    }
    const Alert alert = m_alertQueue.takeFirst();
    auto* box = new QMessageBox(QMessageBox::Icon(alert.icon), QApplication::applicationDisplayName(), alert.message,
                                QMessageBox::Ok);
    box->setObjectName(QStringLiteral("GXAlert"));
    QString informative = alert.informative;
    if (m_alertQueue.isEmpty() && m_droppedAlerts > 0) {
        if (!informative.isEmpty())
            informative += QStringLiteral("\n\n");
        informative += tr("%n more problem(s) were written to the log.", nullptr, m_droppedAlerts);
        m_droppedAlerts = 0;
    }
    box->setInformativeText(informative);
    if (!alert.details.isEmpty())
        box->setDetailedText(alert.details);
    // Modal, but shown without a loop of its own: it is answered from the
    // application's loop, and the next alert follows from there.
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QDialog::finished, this, [this, box] {
        if (m_alert == box)
            m_alert = nullptr;
        box->deleteLater();
        QTimer::singleShot(0, this, [this] {
            showNextAlert();
            processWaitingFiles();
        });
    });
    m_alert = box;
    box->show();
}
