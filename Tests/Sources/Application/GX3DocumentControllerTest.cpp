// The application delegate: start-up order and defaults, untitled documents,
// packages named on the command line, the URL scheme, exports through Save
// To, and the quit that waits for AI requests and keeps the data folder.
#include "Sources/Application/GX3DocumentController.h"

#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Gallery/GalleryCredentialSupport.h"
#include "Sources/Core3/Gallery/GalleryDelegateRecorder.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/WebFontTestServer.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace {

// The platform application: records what it is asked, in order; delayed
// work is kept with its delay and run on request.
class RecordingPlatform : public GXApplicationPlatform
{
public:
    // One string per request, arguments included, in the order they came. A test can so check
    // order and values with a single list comparison, and clears the list between its phases.
    QStringList calls;
    std::vector<std::pair<int, std::function<void()>>> delayed;

    void setAppearance(const QString& name) override { calls.append(QStringLiteral("appearance:") + name); }
    void installFontPanelAccessory(bool browser) override
    {
        calls.append(browser ? QStringLiteral("fontAccessory:browser") : QStringLiteral("fontAccessory:button"));
    }
    void setColorPanelShowsAlpha(bool alpha) override { calls.append(QStringLiteral("colorAlpha:%1").arg(alpha)); }
    void appendAuthoringMenuItems(const QList<MenuItem>& items) override
    {
        calls.append(QStringLiteral("authoringMenu:%1").arg(items.size()));
    }
    void performAfterDelay(int milliseconds, std::function<void()> work) override
    {
        calls.append(QStringLiteral("delay:%1").arg(milliseconds));
        // The work is kept, not run, so nothing delayed can reach the gallery until a test calls
        // runDelayed(). The delay itself is checked through the string in calls.
        delayed.emplace_back(milliseconds, std::move(work));
    }
    bool openExternalURL(const QUrl& url) override
    {
        calls.append(QStringLiteral("open:") + url.toString());
        return true;
    }
    void checkVersionFile(const QUrl& url, bool quietly) override
    {
        calls.append(QStringLiteral("versionFile:%1:%2").arg(url.toString()).arg(quietly));
    }
    void runDelayed()
    {
        // The queue is moved out and cleared before the first job runs: a job may call
        // performAfterDelay() again, and appending to the vector being walked would invalidate the
        // loop. Work queued that way waits for the next runDelayed(). Jobs run in the order they
        // were queued, whatever their delays.
        auto work = std::move(delayed);
        delayed.clear();
        for (auto& [delay, job] : work)
            job();
    }
};

// Stands in for the design gallery and notes each request as "name:argument". Its strings show
// both which requests a delayed job made and in which order.
class RecordingGallery : public GXDesignGalleryController
{
public:
    QStringList calls;
    bool visible = false;
    bool isWindowVisible() const override { return visible; }
    void changeCatalogKindWithTag(int tag) override { calls.append(QStringLiteral("kind:%1").arg(tag)); }
    void showDialog() override { calls.append(QStringLiteral("show")); }
    void checkVersionsUpdate() override { calls.append(QStringLiteral("check")); }
    void setNavigationSelection(const QList<QPair<int, int>>& paths) override
    {
        // Keeps the number of paths and not the paths, so a test that expects "selection:2"
        // doesn't pin which rows are selected.
        calls.append(QStringLiteral("selection:%1").arg(paths.size()));
    }
    void scrollToSetID(const QString& identifier) override { calls.append(QStringLiteral("scroll:") + identifier); }
};

// An AI wizard whose state the test sets by hand. A running request and a visible window are
// separate switches because quitting treats them differently: the request decides whether to wait,
// the window whether to close. performClose() counts and leaves running as it was, so the request
// ends when the test says so.
class Wizard : public GXAIWizardController
{
public:
    bool running = false;
    bool visible = true;
    int closes = 0;
    bool isRequestInProgress() const override { return running; }
    bool isWindowVisible() const override { return visible; }
    void performClose() override { ++closes; }
};

// Answers the save panel with the path and type a test has put into its fields, so no dialog
// appears. Errors handed to presentError() are dropped; the export test reads the refusal from the
// returned Status instead.
class PanelDelegate : public DocumentControllerDelegate
{
public:
    QString path;
    QString type;
    CloseAnswer shouldCloseEditedDocument(Document*) override { return CloseAnswer::DontSave; }
    QString savePathForDocument(Document*, Document::SaveOperation, QString* chosen) override
    {
        *chosen = type;
        return path;
    }
    void presentError(const QString&) override {}
};

} // namespace

// Gives each test its own temporary folder and defaults file, so one test's settings can't count
// as "already present" in another. A controller is made in the test body, after SetUp(), because
// its constructor already reads and writes these defaults.
class GX3DocumentControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = container.filePath(QStringLiteral("container"));
        locations.homeFolder = container.filePath(QStringLiteral("home"));
        // The workspace gets a plain pointer; the fixture keeps ownership and outlives each use in
        // the test body.
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
    }
    // The locations are static and would outlast the fixture. TearDown() runs before the members
    // are destroyed, so they are reset while the defaults they point to still exist.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // Declared before defaults, and so destroyed after it: the folder is still there when the
    // object whose file lies in it goes away.
    QTemporaryDir container;
    std::unique_ptr<UserDefaults> defaults;
    RecordingPlatform platform;
};

TEST_F(GX3DocumentControllerTest, StartsUpInOrder)
{
    GX3DocumentController controller(&platform);
    // No launch method has been called yet: the transformers, the defaults and the first-launch
    // date checked down to the update flag must be in place once the constructor returns.
    EXPECT_EQ(GXValueTransformers::registeredNames().size(), 17);
    EXPECT_TRUE(defaults->boolForKey(GX3DocumentController::kStartupDesignGallery));
    EXPECT_TRUE(defaults->boolForKey(GX3DocumentController::kSnapLayers));
    EXPECT_FALSE(defaults->boolForKey(GX3DocumentController::kRatingDialogDontShow));
    // A missing key may read as false too, so the check above can't tell a written false from no
    // value. This one proves that the default was really stored.
    EXPECT_TRUE(defaults->objectForKey(GX3DocumentController::kRatingDialogDontShow).isValid());
    EXPECT_EQ(defaults->integerForKey(GX3DocumentController::kAppearance), 0);
    EXPECT_EQ(defaults->dictionaryForKey(GX3DocumentController::kRecentExportVideoOptions)
                  .value(QStringLiteral("fps"))
                  .toInt(),
              25);
    EXPECT_TRUE(controller.firstLaunchDate().isValid());
    EXPECT_FALSE(controller.automaticUpdateChecks()) << "no update address is set";

    // Tag 2 must be stored before applicationWillFinishLaunching(), which applies it: it becomes
    // "appearance:NSAppearanceNameAqua", the first entry of the list compared below.
    defaults->setInteger(2, GX3DocumentController::kAppearance);
    // The running appearance tag belongs to the process, not to this controller. It is reset here
    // so that an earlier test can't influence this one, and again after the comparison for the
    // tests that follow.
    GXEnvironment::resetRunningAppearanceTagForTesting();
    controller.applicationWillFinishLaunching();
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("oldResourcesAreAlreadyImported")));
    // The first launch step leaves the launch date unset; applicationDidFinishLaunching() sets it.
    // Code that needs the date has to run after that second step.
    EXPECT_FALSE(controller.launchDate().isValid());
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(controller.launchDate().isValid());
    // The 500 ms job belongs to the gallery, which opens at launch by default. With that default
    // switched off, the second launch below queues a 10000 ms job instead.
    EXPECT_EQ(platform.calls, (QStringList{QStringLiteral("appearance:NSAppearanceNameAqua"),
                                           QStringLiteral("fontAccessory:button"), QStringLiteral("colorAlpha:1"),
                                           QStringLiteral("delay:500")}));
    GXEnvironment::resetRunningAppearanceTagForTesting();

    // The web-font browser when it was left open; the content check when
    // the gallery does not open at launch; the authoring items in that mode.
    defaults->setBool(true, GX3DocumentController::kGoogleFontsViewVisible);
    defaults->setBool(false, GX3DocumentController::kStartupDesignGallery);
    defaults->setBool(true, QStringLiteral("GXTrevikEdition"));
    RecordingGallery gallery;
    controller.setDesignGallery(&gallery);
    platform.calls.clear();
    // Drops the 500 ms job of the first launch unrun. Otherwise runDelayed() below would run it as
    // well, now with a gallery set, and "check" might not be the gallery's single entry.
    platform.delayed.clear();
    controller.applicationDidFinishLaunching();
    // The authoring items come only in a build configured for them.
    QStringList expected{QStringLiteral("fontAccessory:browser"), QStringLiteral("colorAlpha:1")};
    if (GXAuthoringPreviews::isAuthoringBuild())
        expected << QStringLiteral("authoringMenu:5");
    expected << QStringLiteral("delay:10000");
    EXPECT_EQ(platform.calls, expected);
    platform.runDelayed();
    EXPECT_EQ(gallery.calls, QStringList{QStringLiteral("check")});

    // The font accessory's hide request is remembered for the next launch.
    controller.disableGoogleFontsView();
    EXPECT_FALSE(defaults->boolForKey(GX3DocumentController::kGoogleFontsViewVisible));
    EXPECT_EQ(platform.calls.last(), QStringLiteral("fontAccessory:button"));
}

// The gallery is set to open at launch by default, as the start-up test shows with its 500 ms
// delay. Documents given at launch override that default: the controller takes the 10000 ms path,
// and the gallery gets the content check without being shown.
TEST_F(GX3DocumentControllerTest, ALaunchThatOpensDocumentsShowsNoGallery)
{
    GX3DocumentController controller(&platform);
    RecordingGallery gallery;
    controller.setDesignGallery(&gallery);
    // Has to come before applicationDidFinishLaunching(), where the choice between opening the
    // gallery and checking its content is made.
    controller.setLaunchOpensDocuments(true);
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(platform.calls.contains(QStringLiteral("delay:10000")));
    platform.runDelayed();
    EXPECT_EQ(gallery.calls, QStringList{QStringLiteral("check")});
}

TEST_F(GX3DocumentControllerTest, TheFirstLaunchTurnsAutomaticChecksOn)
{
    // The address is stored before the first controller exists because the constructor decides
    // about automatic checks. Without an address they stay off, as the start-up test expects.
    defaults->setObject(QStringLiteral("https://example.org/version.txt"), GX3DocumentController::kUpdateFeedURL);
    {
        GX3DocumentController first(&platform);
        EXPECT_TRUE(first.automaticUpdateChecks());
    }
    // Plays the user's choice to turn the checks off. The second controller finds a first-launch
    // date already written and has to leave this false alone, or each start would undo the choice.
    defaults->setBool(false, GX3DocumentController::kAutomaticUpdateChecks);
    GX3DocumentController second(&platform);
    EXPECT_FALSE(second.automaticUpdateChecks()) << "only the launch that writes the first-launch date";
}

TEST_F(GX3DocumentControllerTest, SecondStartWritesNoDefaultAlreadyPresent)
{
    { GX3DocumentController first(&platform); }
    QStringList written;
    // Connected after the first controller is gone, so the writes of a first start aren't counted.
    QObject::connect(defaults.get(), &UserDefaults::valueChanged, [&](const QString& key) { written.append(key); });
    { GX3DocumentController second(&platform); }
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();

    defaults->removeObjectForKey(GX3DocumentController::kSnapLayers);
    // Cleared after the removal, not before, so that a change signal sent by the removal itself
    // can't pass for a write by the third controller.
    written.clear();
    { GX3DocumentController third(&platform); }
    // Defaults are filled in key by key: one missing key brings back that key and leaves the
    // others untouched.
    EXPECT_EQ(written, QStringList{GX3DocumentController::kSnapLayers});
    EXPECT_TRUE(defaults->boolForKey(GX3DocumentController::kSnapLayers));
}

TEST_F(GX3DocumentControllerTest, UntitledDocumentHoldsOneTextLayer)
{
    // Stored before newDocument(), which takes its size from this preference. The expected 400 by
    // 200 is this value read back, in points.
    GXPreferencesController::setLastDocumentSize(QSizeF(400, 200));
    GX3DocumentController controller(&platform);
    Result<Document*> made = controller.newDocument();
    ASSERT_TRUE(made);
    auto* document = qobject_cast<GX3Document*>(*made);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->size(), QSizeF(400, 200));
    EXPECT_EQ(document->units(), GX3Document::kUnitsPoints);
    ASSERT_EQ(document->layerCount(), 1);
    GX3Layer* layer = document->layerAtIndex(0);
    EXPECT_EQ(layer->tag(), GX3Layer::kTagDefaultTextLayer);
    EXPECT_EQ(layer->title(), QStringLiteral("Text Layer"));
    EXPECT_FALSE(layer->is3D());
    // Putting in the text layer is part of making the document and doesn't count as an edit.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(controller.applicationShowsOpenPanelInsteadOfUntitledFile());
}

TEST_F(GX3DocumentControllerTest, OpensAPackageByItsFolderOrItsArchive)
{
    GX3DocumentController controller(&platform);
    // Built and saved without the controller, so it isn't among controller.documents() and doesn't
    // disturb the count of open documents below.
    GX3Document design;
    design.addLayer(GX3Layer::defaultLayer3D(false, design.size()));
    const QString package = container.filePath(QStringLiteral("Logo.gyx4"));
    ASSERT_TRUE(design.saveToURL(package, GX3Document::documentType, Document::SaveOperation::SaveAs));

    // A package is a folder with its archive, doc.thread, inside, and a command line may name
    // either. Both have to give a document whose URL is the package, not the file within it.
    for (const QString& argument : {package, QDir(package).filePath(QStringLiteral("doc.thread"))}) {
        Result<Document*> opened = controller.openDocumentWithContentsOfURL(argument);
        ASSERT_TRUE(opened) << opened.error().toStdString();
        EXPECT_EQ(QFileInfo((*opened)->fileURL()).fileName(), QStringLiteral("Logo.gyx4"));
        EXPECT_EQ(qobject_cast<GX3Document*>(*opened)->layerCount(), 1);
    }
    // Two opens, one document: the second argument resolves to the package that is already open
    // instead of loading it again.
    EXPECT_EQ(controller.documents().size(), 1) << "the archive stands for its package";

    const QString notADocument = container.filePath(QStringLiteral("note.txt"));
    QFile file(notADocument);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    Result<Document*> refused = controller.openDocumentWithContentsOfURL(notADocument);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QLatin1String("not a Glyphex document")));
}

TEST_F(GX3DocumentControllerTest, URLsAreParsedStrictly)
{
    using Kind = GXURLAction::Kind;
    // The prefix for set identifiers. A link contributes what follows the last dot of its
    // designid, so "a.b.c" asks for this prefix plus "c".
    const QString set = QStringLiteral("com.morvanelabs.Glyphex4.set.");
    // Each row pairs a link with the actions it must give; an empty list means the link is
    // refused. Names, keys and the value "yes" match in any letter case. With "//" designGallery
    // becomes the URL's host instead of its path, and the link is refused. "a.b." has nothing
    // after its last dot, and %2E%2E%2Fetc decodes to "../etc"; neither may become part of a set
    // identifier.
    const struct
    {
        const char* url;
        // Kind, delay in milliseconds and argument. "x.FontBundle" gives two actions: the
        // navigation selection at 500 and the scroll at 1000, so the list has been switched before
        // the gallery scrolls in it. The plain "a.b.c" needs just the scroll, at 500.
        QList<GXURLAction> actions;
    } cases[] = {
        {"glyphex:designGallery?display=yes", {{Kind::OpenGallery, 500, {}}}},
        {"glyphex:DESIGNGALLERY?Display=YES", {{Kind::OpenGallery, 500, {}}}},
        {"glyphex://designGallery?display=yes", {}},
        {"glyphex:designGallery?display=no", {}},
        {"glyphex:designGallery?DesignID=a.b.c", {{Kind::ScrollToSet, 500, set + "c"}}},
        {"glyphex:designGallery?designid=x.FontBundle",
         {{Kind::SetNavigationSelection, 500, {}}, {Kind::ScrollToSet, 1000, set + "FontBundle"}}},
        {"glyphex:designGallery?designid=a.b.", {}},
        {"glyphex:designGallery?designid=a.%2E%2E%2Fetc", {}},
        {"glyphex:designGallery?other=1&display=yes", {{Kind::OpenGallery, 500, {}}}},
        {"https:designGallery?display=yes", {}},
        {"glyphex:gallery?display=yes", {}},
        {"glyphex:designGallery/x?display=yes", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GX3DocumentController::actionsForURL(QUrl(QString::fromLatin1(c.url))), c.actions) << c.url;
}

TEST_F(GX3DocumentControllerTest, URLItemsReachTheGalleryAfterTheirDelays)
{
    GX3DocumentController controller(&platform);
    RecordingGallery gallery;
    controller.setDesignGallery(&gallery);
    // Both links ask for the gallery with display=yes, yet it is opened once: three delays are
    // queued, not four.
    controller.applicationOpenURLs({QUrl(QStringLiteral("glyphex:designGallery?display=yes&designid=s.MyBundle")),
                                    QUrl(QStringLiteral("glyphex:designGallery?display=yes"))});
    EXPECT_EQ(platform.calls,
              (QStringList{QStringLiteral("delay:500"), QStringLiteral("delay:500"), QStringLiteral("delay:1000")}));
    // The controller touches the gallery through the delayed jobs alone; up to here nothing may
    // have reached it.
    EXPECT_TRUE(gallery.calls.isEmpty());
    platform.runDelayed();
    // Opening is two requests, the catalogue kind and then the window. The selection follows and
    // the scroll comes last, since it needs both the window and the selected list.
    EXPECT_EQ(gallery.calls, (QStringList{QStringLiteral("kind:0"), QStringLiteral("show"),
                                          QStringLiteral("selection:2"),
                                          QStringLiteral("scroll:com.morvanelabs.Glyphex4.set.MyBundle")}));
}

TEST_F(GX3DocumentControllerTest, QuitWaitsForTheFirstRunningAIRequest)
{
    GX3DocumentController controller(&platform);
    Document* first = *controller.newDocument();
    Document* second = *controller.newDocument();
    Wizard firstWizard;
    Wizard secondWizard;
    firstWizard.running = secondWizard.running = true;
    // The controller finds a document's wizard through this function and must cope with nullptr,
    // the answer for a document without one.
    controller.setAIWizardLookup([&](Document* d) -> GXAIWizardController* {
        return d == first ? &firstWizard : d == second ? &secondWizard : nullptr;
    });
    EXPECT_EQ(controller.applicationShouldTerminate(), GX3DocumentController::TerminateReply::Later);
    EXPECT_EQ(firstWizard.closes, 1);
    // Both requests run, but the quit stops at the first document and asks that one wizard to
    // close. The second is left alone until the first has finished.
    EXPECT_EQ(secondWizard.closes, 0);

    firstWizard.running = false;
    // The second request still runs, behind a hidden window. It holds the quit up all the same;
    // visibility decides whether performClose() is called, not whether to wait.
    secondWizard.visible = false;
    EXPECT_EQ(controller.applicationShouldTerminate(), GX3DocumentController::TerminateReply::Later);
    EXPECT_EQ(secondWizard.closes, 0) << "a hidden wizard is not closed";
    secondWizard.running = false;
    // With no request running the answer is Now, which also ends the wait begun by the two Later
    // answers. That is why the reply sent further down is not passed on.
    EXPECT_EQ(controller.applicationShouldTerminate(), GX3DocumentController::TerminateReply::Now);

    // The wizard answers the quit it held up, once.
    QList<bool> replies;
    QObject::connect(&controller, &GX3DocumentController::terminationReplied, [&](bool t) { replies.append(t); });
    controller.replyToApplicationShouldTerminate(true);
    EXPECT_TRUE(replies.isEmpty()) << "no quit is pending";
    firstWizard.running = true;
    EXPECT_EQ(controller.applicationShouldTerminate(), GX3DocumentController::TerminateReply::Later);
    controller.replyToApplicationShouldTerminate(false);
    // The first reply, false, used up the pending quit, so this second one is dropped. Passing it
    // on would let the application end after the quit had been called off.
    controller.replyToApplicationShouldTerminate(true);
    EXPECT_EQ(replies, QList<bool>{false});
}

TEST_F(GX3DocumentControllerTest, QuitRemovesOnlyThisRunsResources)
{
    GX3DocumentController controller(&platform);
    const QString shader = QDir(GXWorkspace::getSandboxShadersPath()).filePath(QStringLiteral("mine.xml"));
    // The shader folder may not exist yet, so it is made here. The resources folder is not:
    // opening the scratch file below relies on it being there already.
    QDir().mkpath(QFileInfo(shader).absolutePath());
    QFile file(shader);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<shader/>");
    file.close();
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    QFile scratch(QDir(resources).filePath(QStringLiteral("unpacked.png")));
    ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
    scratch.close();

    controller.applicationWillTerminate();
    // The resources folder goes as a whole, including the scratch file. The user's shader and the
    // data folder have to survive, so clearing must not start any higher in the tree.
    EXPECT_FALSE(QFileInfo::exists(resources));
    EXPECT_TRUE(QFileInfo::exists(shader));
    EXPECT_TRUE(QFileInfo::exists(GXWorkspace::getSandboxDataPath()));
}

// Quitting while the design catalogue downloads a design: the transfer
// stops, the gallery hears that it failed, and no partial file stays in the
// download cache.
TEST_F(GX3DocumentControllerTest, QuitStopsDesignDownloadsWithoutPartialFiles)
{
    webfonttest::WebFontTestServer server;
    gallerytest::CredentialKeyPair pair;
    GXGalleryStorageSettings settings;
    settings.endpoint = QUrl(server.url(QString()));
    settings.bucket = QStringLiteral("designs");
    settings.aiBucket = QStringLiteral("designs-ai");
    settings.accessKey = "GALLERYACCESSKEY0001";
    settings.bootstrapKey = "BOOTSTRAPACCESSKEY01";
    // This secret and the one served as key.txt are enciphered with the same pair whose public
    // part is set as decoderKey. Change them together, or the secrets can't be deciphered.
    settings.bootstrapSecret = pair.encipher("bootstrap");
    settings.decoderAlphabet = gallerytest::kCredentialAlphabet;
    settings.decoderKey = pair.publicPem;
    server.setRoute(QStringLiteral("/designs/key.txt"), {200, pair.encipher("catalogue-secret")});
    server.setRoute(QStringLiteral("/designs/Chalk_Lines/Design.Glow.zip"), {200, {}, "application/zip", true});

    // The manager is shared by the whole process, while the server and the recorder are locals of
    // this test. Hence the delegate and the settings are taken back at its end.
    GXTemplatesManager& catalogue = GXTemplatesManager::sharedManager();
    gallerytest::GalleryDelegateRecorder gallery;
    catalogue.setStorageSettings(settings);
    catalogue.setSslConfiguration(server.clientConfiguration());
    catalogue.setDelegate(&gallery);
    // The set and its item "Glow" are made known before the download is asked for. The last part
    // of the identifier, Chalk_Lines, is also the folder in the route above.
    catalogue.updateSetProperties({{"title", "Chalk"}, {"items", QStringList{"Glow"}}},
                                  QStringLiteral("com.morvanelabs.Glyphex4.set.Chalk_Lines"));
    catalogue.downloadDesign("Glow", QStringLiteral("com.morvanelabs.Glyphex4.set.Chalk_Lines"));
    const QString setFolder = GXWorkspace::pathToSetInCache(QStringLiteral("com.morvanelabs.Glyphex4.set.Chalk_Lines"));
    // Waits until the server has had the request and something lies in the set folder, hidden
    // files included. Without both, the folder could be empty after the quit merely because the
    // download had not begun.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        return server.requestCount(QStringLiteral("/designs/Chalk_Lines/Design.Glow.zip")) == 1
               && !QDir(setFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }));

    GX3DocumentController controller(&platform);
    controller.applicationWillTerminate();
    EXPECT_TRUE(QDir(setFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Exactly one report must arrive: a cancelled transfer may neither go unreported nor be
    // reported twice. The assertion also guards the access to the first element below.
    ASSERT_EQ(gallery.loaded.size(), 1);
    ASSERT_TRUE(gallery.loaded[0].error);
    EXPECT_EQ(gallery.loaded[0].error->code, GXTemplatesError::Transfer);
    catalogue.setDelegate(nullptr);
    catalogue.setStorageSettings(GXGalleryStorageSettings{});
}

TEST_F(GX3DocumentControllerTest, ExportWritesTheTypeOrNothing)
{
    GX3DocumentController controller(&platform);
    PanelDelegate panel;
    controller.setDelegate(&panel);
    Document* document = *controller.newDocument();
    int exports = 0;
    QObject::connect(&controller, &GX3DocumentController::exportOK, [&] { ++exports; });

    panel.path = container.filePath(QStringLiteral("out.png"));
    panel.type = GX3DocumentExport::typePNG;
    // The controller asks the delegate for path and type during this call, so both fields have to
    // be filled in beforehand.
    ASSERT_TRUE(controller.saveDocumentTo(document));
    // Naming the format makes Qt read the file as PNG whatever its extension, so the check is on
    // the contents written.
    EXPECT_FALSE(QImage(panel.path, "PNG").isNull());
    EXPECT_EQ(exports, 1);
    EXPECT_TRUE(document->fileURL().isEmpty()) << "Save To keeps the document untitled";

    panel.path = container.filePath(QStringLiteral("out.bmp"));
    panel.type = QStringLiteral("com.microsoft.bmp");
    const Status refused = controller.saveDocumentTo(document);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QLatin1String("not supported")));
    // A refused type must be caught before the target is created, so that no empty file is left
    // behind. The counter staying at 1 shows that exportOK is not sent either.
    EXPECT_FALSE(QFileInfo::exists(panel.path));
    EXPECT_EQ(exports, 1);
}

TEST_F(GX3DocumentControllerTest, OutsideLinksAreSettingsOfTheWeb)
{
    GX3DocumentController controller(&platform);
    controller.gotoURLAction(1);
    controller.checkForUpdates();
    EXPECT_TRUE(platform.calls.isEmpty()) << "nothing is set";
    // Two links are set, a file URL and an https one, and both are asked for below. Just the https
    // one reaches the platform; a setting can't be used to open a local file.
    defaults->setObject(QStringLiteral("file:///etc/passwd"), QStringLiteral("DWFacebookURL"));
    defaults->setObject(QStringLiteral("https://example.org/glyphex"), QStringLiteral("DWTwitterURL"));
    controller.gotoURLAction(2);
    controller.gotoURLAction(3);
    EXPECT_EQ(platform.calls, QStringList{QStringLiteral("open:https://example.org/glyphex")});
    defaults->setObject(QStringLiteral("ftp://example.org/version.txt"), GX3DocumentController::kUpdateFeedURL);
    controller.checkForUpdates();
    defaults->setObject(QStringLiteral("https://example.org/version.txt"), GX3DocumentController::kUpdateFeedURL);
    controller.checkForUpdates();
    // The trailing 0 is quietly being false: this check was asked for by the user, not started in
    // the background.
    EXPECT_EQ(platform.calls.last(), QStringLiteral("versionFile:https://example.org/version.txt:0"));
    // One opened link and one version check. The ftp address therefore caused no call at all.
    EXPECT_EQ(platform.calls.size(), 2);
}

TEST(GXApplicationUI, VersionFilesAreReadStrictly)
{
    // The third column is the version to offer, or empty for none. Parts compare as numbers: 4.10
    // is newer than 4.9.9 because 10 is greater than 9, though as text it would sort first. A line
    // break at the end is accepted, but "4.3; rm -rf /" is refused whole, not cut down to 4.3.
    const struct
    {
        const char* file;
        const char* running;
        const char* newer;
    } cases[] = {
        {"4.2.1\n", "4.2.0", "4.2.1"}, {"4.2.0", "4.2.0", ""},       {"4.10", "4.9.9", "4.10"},
        {"4.1", "4.2", ""},            {"4.3; rm -rf /", "4.2", ""}, {"", "4.2", ""},
        {"<html>", "4.2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXApplicationUI::newerVersionIn(c.file, QString::fromLatin1(c.running)), QString::fromLatin1(c.newer))
            << c.file;
}

TEST_F(GX3DocumentControllerTest, AppearanceFeedbackDatesAndAuthoringSwitch)
{
    GX3DocumentController controller(&platform);
    // The preferences' appearance change: dark, then back to the desktop's.
    defaults->setInteger(1, GX3DocumentController::kAppearance);
    // The first change arrives by notification, the second by a direct call, so both ways in are
    // covered. Tag 1 gives the dark name and tag 0 an empty one, which hands the choice back to
    // the desktop.
    NotificationCenter::defaultCenter().post(GX3DocumentController::kChangeAppearanceNotification);
    defaults->setInteger(0, GX3DocumentController::kAppearance);
    controller.changeAppearanceFromPrefNotification();
    EXPECT_EQ(platform.calls,
              (QStringList{QStringLiteral("appearance:NSAppearanceNameDarkAqua"), QStringLiteral("appearance:")}));

    EXPECT_FALSE(controller.lastFeedbackDialogShowDate().isValid());
    controller.applicationDidFinishLaunching();
    controller.noteFeedbackDialogShown();
    // What is stored is the launch date, not the time of the call, so
    // applicationDidFinishLaunching() has to run first. The rating dialog's date is kept apart and
    // stays unset.
    EXPECT_EQ(controller.lastFeedbackDialogShowDate(), controller.launchDate());
    EXPECT_FALSE(controller.lastRatingDialogShowDate().isValid());

    EXPECT_FALSE(controller.aiWizardMasterWindowStateActive());
    controller.toggleAIWizardMasterWindowStateActive();
    EXPECT_TRUE(defaults->boolForKey(GX3DocumentController::kAIWizardMasterWindowStateActive));
    // A second controller on the same defaults plays the next launch: the switch is read back from
    // the stored value, not from the first controller's memory.
    GX3DocumentController next(&platform);
    EXPECT_TRUE(next.aiWizardMasterWindowStateActive());
}
