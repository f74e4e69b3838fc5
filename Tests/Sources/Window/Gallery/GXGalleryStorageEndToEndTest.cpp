// A design of the cloud catalogue chosen in the gallery, downloaded from a
// storage server on 127.0.0.1 and opened in a document window of the
// application, as a person does it: a double-click on the item.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Core3TestSupport.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GalleryArchiveSupport.h"
#include "Sources/Core3/Gallery/GalleryCredentialSupport.h"
#include "Sources/Core3/Gallery/GalleryStorageServer.h"
#include "Sources/Environment/WebFontTestServer.h"
#include "Tests/Support/RequiredTools.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QBuffer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRandomGenerator>

namespace {

// Derived from the folder name used in the server's keys, so the id and the "Chalk_Lines/" prefix
// of the uploads below stay one set.
const QString kStorageEndToEndSet = GXTemplateIdentifiers::folder2setID(QStringLiteral("Chalk_Lines"));

// Writes the archive to a temporary folder and returns its bytes, since the server is given data
// and not a path. If writing or reading fails, the result is empty. The file is closed before the
// folder is removed, as it is declared later.
QByteArray storageEndToEndZip(const std::vector<gallerytest::ZipEntrySpec>& entries)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    if (!gallerytest::writeTestZip(path, entries))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A package folder as the entries of an archive under its own name.
std::vector<gallerytest::ZipEntrySpec> storageEndToEndPackageEntries(const QString& package)
{
    // The name becomes the top folder within the archive: for a package at "x/Glow.gyx4" the first
    // entry is "Glow.gyx4/" and a file "Resources/a" in it becomes "Glow.gyx4/Resources/a".
    const QString name = QFileInfo(package).fileName();
    std::vector<gallerytest::ZipEntrySpec> entries{{(name + QLatin1Char('/')).toUtf8(), {}, 0040755}};
    // Walks all subfolders but yields files only, so a subfolder shows up in the paths of its
    // files and an empty one is lost.
    QDirIterator it(package, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        entries.push_back({(name + QLatin1Char('/') + QDir(package).relativeFilePath(file)).toUtf8(), in.readAll()});
    }
    return entries;
}

// The gallery, noting what the ring of a design shows after each progress
// report of the catalogue.
class StorageEndToEndGallery : public GXTemplatesBrowserController
{
public:
    using GXTemplatesBrowserController::GXTemplatesBrowserController;
    // The base class goes first, because it is what moves the ring. Read before that call, the
    // value would belong to the report before.
    void designLoading(const QString& designId, const QString& setId, float process) override
    {
        GXTemplatesBrowserController::designLoading(designId, setId, process);
        reports << process;
        const std::optional<GXIndexPath> path = indexPathForDesignID(designId, setId);
        auto* item = path ? templateCollectionViewItemAtIndexPath(collectionView(), *path) : nullptr;
        // A value is noted only while the design's item exists and shows a determinate ring, so
        // there can be fewer ring values than reports.
        if (item && item->multiImageView()->isLoading() && !item->multiImageView()->indeterminate())
            ringValues << item->multiImageView()->loadingPercentage();
    }
    // What the ring showed, in the order of the reports.
    QList<double> ringValues;
    // Every progress value received, whether or not an item was there to show it.
    QList<float> reports;
};

// Starts a storage server for each test and points the manager at it. The manager asks nothing of
// the storage in SetUp(), so a test can upload its set first and then start the listing with
// theSetIDs().
class GalleryStorageEndToEndTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        // Checked before anything is started, so a machine without the server skips the tests and
        // does not fail them.
        if (!gallerytest::GalleryStorageServer::isInstalled())
            GLYPHEX_SKIP_FOR_MISSING_TOOL("the test storage server is not installed (scripts/install-deps build)");
        WindowRoadTest::SetUp();
        server = std::make_unique<gallerytest::GalleryStorageServer>(QStringList{"designs", "designs-ai"});
        // The endpoint and the client configuration below are taken from the running server, so it
        // has to be up by now.
        ASSERT_TRUE(server->isReady());
        GXGalleryStorageSettings settings;
        settings.endpoint = server->endpoint();
        settings.bucket = QStringLiteral("designs");
        settings.aiBucket = QStringLiteral("designs-ai");
        settings.accessKey = "S3RVER";
        settings.bootstrapKey = "S3RVER";
        // Enciphered with the same key pair whose public half is given as the decoder key below.
        // If the two came from different pairs, the manager could not recover the secret.
        settings.bootstrapSecret = pair.encipher("S3RVER");
        settings.decoderAlphabet = gallerytest::kCredentialAlphabet;
        settings.decoderKey = pair.publicPem;
        settings.transferTimeoutSeconds = 10;
        manager.setStorageSettings(settings);
        manager.setSslConfiguration(server->clientConfiguration());
        // A short base keeps repeated attempts to fetch the key quick, so they do not use up the
        // time limits of the tests.
        manager.setKeyRetryBaseMilliseconds(20);
        // The bucket holds its own enciphered key, made with the same pair. It has to be there
        // before a test starts the listing. put() returns the HTTP status, so 200 means stored.
        ASSERT_EQ(server->put("designs", "key.txt", pair.encipher("S3RVER")), 200);
    }
    void TearDown() override
    {
        // The base class is taken down while the server still runs, and the server goes after it.
        WindowRoadTest::TearDown();
        server.reset();
    }

    gallerytest::CredentialKeyPair pair;
    std::unique_ptr<gallerytest::GalleryStorageServer> server;
    GXTemplatesManager manager;
};

} // namespace

TEST_F(GalleryStorageEndToEndTest, ADoubleClickDownloadsAndOpensACloudDesign)
{
    // "Glow": a design with a large picture resource, so that its download
    // reports progress; "Gone": listed without an archive; "Hurt": an
    // archive whose design cannot be read.
    GX3Document design;
    // The saved package then holds no previews of its own; the pictures the gallery shows are
    // uploaded separately below.
    design.setWritesPreviews(false);
    design.setSize(QSizeF(320, 240));
    design.addLayer(core3test::rectangleLayer(QRectF(40, 30, 200, 120)));
    const QString original = save(design, QStringLiteral("Glow.gyx4"));
    ASSERT_FALSE(original.isEmpty());
    // 16 MiB of random bytes, which compression cannot shrink, keep the archive large enough to
    // arrive in many pieces. The fixed seed makes the same bytes in every run.
    QByteArray noise(16 * 1024 * 1024, '\0');
    QRandomGenerator generator(7);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    std::vector<gallerytest::ZipEntrySpec> glow = storageEndToEndPackageEntries(original);
    // Added to the archive's entries only; the package saved on disk stays small.
    glow.push_back({"Glow.gyx4/Resources/noise.bin", noise});
    // All three designs are listed, but no archive is uploaded for "Gone", so its download has to
    // fail at the server.
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json",
                          QJsonDocument(QJsonObject{{"title", "Chalk Lines"},
                                                    {"items", QJsonArray{"Glow", "Gone", "Hurt"}},
                                                    {"sizes", QJsonObject{{"Glow", "{640, 480}"}}}})
                              .toJson()),
              200);
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.Glow.zip", storageEndToEndZip(glow)), 200);
    // The archive itself is sound, so the download succeeds and the trouble comes only when the
    // design is opened. That keeps this case apart from the failed download of "Gone".
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.Hurt.zip",
                          storageEndToEndZip({{"Hurt.gyx4/", {}, 0040755}, {"Hurt.gyx4/doc.thread", "not an archive"}})),
              200);

    // Each design gets a picture, the two failing ones too, because an item still waiting for its
    // picture shows a loading indicator and the double-click helper then gives up.
    for (const char* name : {"Glow", "Gone", "Hurt"}) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        ASSERT_EQ(server->put("designs", QStringLiteral("Chalk_Lines/Preview.%1.jpg").arg(QLatin1String(name)), jpeg), 200);
    }

    GXApplicationUI ui;
    // The last part of the test reads the alert for a design that cannot be opened, so alerts must
    // really be shown.
    ui.setAlertsShown(true);
    StorageEndToEndGallery gallery(manager, [] { return QStringList(); });
    gallery.setDocumentController(&ui.controller());
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // Starts the listing, whose answer comes later through the event loop; the wait below ends
    // when "Glow" has its place in the gallery.
    manager.theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return gallery.indexPathForDesignID("Glow", kStorageEndToEndSet).has_value(); }));
    GXTemplatesCollectionView* grid = gallery.collectionView();
    grid->layoutIfNeeded();
    // The pictures arrive; an item showing its picture takes clicks.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        for (const char* name : {"Glow", "Gone", "Hurt"})
            if (manager.previewByDesignId(QLatin1String(name), kStorageEndToEndSet).isNull())
                return false;
        return true;
    }));
    // The pictures are now with the manager but perhaps not yet in the items, so events run for a
    // second more.
    webfonttest::spinEvents(1000);

    // Double-clicks a design as a person would and returns its picture view, or null if the
    // design, its item or its picture is not there. The pause at the start is longer than the
    // double-click interval, so the first click cannot pair with one from an earlier call.
    auto doubleClick = [&](const QString& designId) -> GXPreviewImageView* {
        // Apart from the clicks before.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const std::optional<GXIndexPath> path = gallery.indexPathForDesignID(designId, kStorageEndToEndSet);
        if (!path)
            return nullptr;
        grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({path->section, 0})->anchorRect.top()));
        auto* item = gallery.templateCollectionViewItemAtIndexPath(grid, *path);
        if (!item)
            return nullptr;
        // Painted: its picture is in, with no indicator.
        item->multiImageView()->repaint();
        // A ring seen after the clicks must come from the download, so an item already loading is
        // refused.
        if (item->multiImageView()->isLoading())
            return nullptr;
        const QPoint centre = item->geometry().center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        return item->multiImageView();
    };

    // The ring starts at 0, shows fractions, and the design opens by itself.
    GXPreviewImageView* preview = doubleClick("Glow");
    ASSERT_NE(preview, nullptr);
    // No events have run since the second click, so this is the ring's first state, before any
    // report of progress.
    ASSERT_TRUE(preview->isLoading());
    EXPECT_FALSE(preview->indeterminate());
    EXPECT_DOUBLE_EQ(preview->loadingPercentage(), 0);
    QDeadlineTimer deadline(60000);
    // Runs the event loop in slices of at most 5 ms and stops at the first document. No further
    // action is taken, so the document must come from the double-click alone.
    while (ui.controller().documents().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(ui.controller().documents().size(), 1);
    const QList<double>& shown = gallery.ringValues;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_DOUBLE_EQ(shown.first(), 0);
    // The ring shows the fractions the download reported; a busy machine may
    // take the whole archive in before the first report.
    const auto fraction = [](double value) { return value > 0 && value < 1; };
    // Both sides must agree on whether a fraction occurred. Reports of 0, 0.4 and 1 require a
    // fraction in the ring, while reports of 0 and 1 alone require none, so a very fast download
    // passes as well.
    EXPECT_EQ(std::any_of(shown.begin(), shown.end(), fraction),
              std::any_of(gallery.reports.begin(), gallery.reports.end(), fraction))
        << shown.size() << " values shown for " << gallery.reports.size() << " reports";
    // The ring may stay at a value but must not go back.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    auto* opened = qobject_cast<GX3Document*>(ui.controller().documents().first());
    ASSERT_NE(opened, nullptr);
    // The document has no file of its own although it was read from a downloaded package, so it is
    // not tied to the gallery's copy.
    EXPECT_TRUE(opened->fileURL().isEmpty());
    GXWindowController* window = ui.windowForDocument(opened);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    // Its canvas shows what the same package shows opened directly.
    const QString downloaded = manager.pathToDesign("Glow", kStorageEndToEndSet);
    ASSERT_FALSE(downloaded.isEmpty());
    window->resize(1300, 850);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // At actual size one unit of the design is one pixel, which is why the picture is expected to
    // be 320 × 240 below.
    window->performCommand("actualSize:", nullptr);
    const QImage fromGallery = shot(window);
    GXWindowController* direct = open(ui, downloaded);
    ASSERT_NE(direct, nullptr);
    const QImage fromFile = shot(direct);
    // Fatal, because comparing pixels makes sense only between pictures of the expected size.
    ASSERT_EQ(fromGallery.size(), QSize(320, 240));
    EXPECT_EQ(worstDifference(fromGallery, fromFile), 0);
    // A point inside the rectangle: x 100 lies between 40 and 240. With y running up, the
    // rectangle reaches from 30 to 150, which is 90 to 210 from the top of a canvas 240 high, and
    // 150 lies in that range. Without it, two equally blank canvases would pass the comparison.
    EXPECT_EQ(fromGallery.pixelColor(100, 150), QColor(255, 0, 0));

    // A failed download stops the ring and opens nothing.
    const qsizetype before = ui.controller().documents().size();
    GXPreviewImageView* gone = doubleClick("Gone");
    ASSERT_NE(gone, nullptr);
    // The ring starts with the click, before the server has answered that there is no archive.
    EXPECT_TRUE(gone->isLoading());
    ASSERT_TRUE(webfonttest::waitFor([&] { return !gallery.activeDownloadTemplateItem(); }));
    // Leaves time for a document that would open late, so that the count below is not taken too
    // early.
    webfonttest::spinEvents(100);
    EXPECT_EQ(ui.controller().documents().size(), before);
    // The item is looked up afresh, since the earlier view may no longer be the one in the grid.
    // If no item is laid out there is no ring to check.
    if (auto* item = gallery.templateCollectionViewItemAtIndexPath(grid, *gallery.indexPathForDesignID("Gone", kStorageEndToEndSet))) {
        EXPECT_FALSE(item->multiImageView()->isLoading());
    }

    // A design that cannot be read shows its error and opens nothing.
    GXPreviewImageView* hurt = doubleClick("Hurt");
    ASSERT_NE(hurt, nullptr);
    // Waits for a message box that names the design, so an alert about something else does not
    // count.
    EXPECT_TRUE(webfonttest::waitFor([&] {
        auto* box = qobject_cast<QMessageBox*>(ui.currentAlert());
        return box && box->text().contains(QLatin1String("Hurt"));
    }));
    EXPECT_EQ(ui.controller().documents().size(), before);
    // Printed only after a failure: the design's state tells whether the download or the opening
    // went wrong, and the waiting alerts whether another one stood in front.
    if (HasFailure()) {
        qWarning() << "Hurt state" << manager.designState("Hurt", kStorageEndToEndSet) << ui.waitingAlerts();
        if (auto* box = qobject_cast<QMessageBox*>(ui.currentAlert()))
            qWarning() << "alert" << box->text();
    }
    gallery.close();
}

// A cloud set listed before the gallery is made shows in it at once, with
// its designs, without a further report of the catalogue.
TEST_F(GalleryStorageEndToEndTest, ASetListedBeforeTheGalleryIsMadeShowsAtOnce)
{
    // Neither archives nor previews are uploaded, since this test is only about the list of
    // designs.
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json",
                          QJsonDocument(QJsonObject{{"title", "Chalk Lines"}, {"items", QJsonArray{"Glow", "Gone"}}})
                              .toJson()),
              200);
    manager.theSetIDs();
    // Waiting until no request is in flight matters as much as having the set: a late answer could
    // otherwise fill the gallery and hide that it started empty.
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager.hasSet(kStorageEndToEndSet) && manager.requestsInFlight() == 0; }));
    GXApplicationUI ui;
    StorageEndToEndGallery gallery(manager, [] { return QStringList(); });
    gallery.setDocumentController(&ui.controller());
    gallery.resize(1200, 800);
    // Checked before the window is shown and without an explicit turn of the event loop, so the
    // gallery must have taken the set from the manager while it was being made.
    EXPECT_TRUE(gallery.indexPathForDesignID("Glow", kStorageEndToEndSet).has_value());
    EXPECT_TRUE(gallery.indexPathForDesignID("Gone", kStorageEndToEndSet).has_value());
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // Asked again once the window is exposed, because showing the gallery must not drop the set.
    EXPECT_TRUE(gallery.indexPathForDesignID("Glow", kStorageEndToEndSet).has_value());
    gallery.close();
}
