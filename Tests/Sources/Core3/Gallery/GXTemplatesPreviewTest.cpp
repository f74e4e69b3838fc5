/*
 * Checks what GXTemplatesManager reads from disk, fetches, unpacks or deletes, with a local server
 * giving the storage's answers. SetUp points a new manager at that server and lays one shipped set
 * in the bundle. The tests then put down cached sets and server routes before they call theSetIDs,
 * which starts the listings of both buckets. A call that finds no file returns an empty result at
 * once, and the outcome reaches the recorder, the manager's delegate, later. For that reason the
 * tests wait on the recorder or on requestsInFlight before they look at files and request counts.
 */
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Gallery/GalleryArchiveSupport.h"
#include "Sources/Core3/Gallery/GalleryCredentialSupport.h"
#include "Sources/Core3/Gallery/GalleryDelegateRecorder.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Environment/WebFontTestServer.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include "Platform/Foundation/PropertyList.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using webfonttest::WebFontTestServer;

// Uses the same folder-to-id conversion as the catalogue code, so the tests name sets by folder
// and need no ids written out.
QString previewSetId(const char* folder)
{
    return GXTemplateIdentifiers::folder2setID(QString::fromLatin1(folder));
}

// Encodes an 8 by 6 picture of one colour in memory. The buffer writes straight into the returned
// array, and a format Qt has no writer for leaves that array empty.
QByteArray previewPicture(const char* format, Qt::GlobalColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// Names go into the XML unescaped, so they must not hold "&" or "<". Callers pass the closing
// slash themselves, as a storage reports folders: "Kept/" becomes one CommonPrefixes element.
QByteArray previewListing(const QStringList& prefixes)
{
    QByteArray xml = "<ListBucketResult>";
    for (const QString& prefix : prefixes)
        xml += "<CommonPrefixes><Prefix>" + prefix.toUtf8() + "</Prefix></CommonPrefixes>";
    return xml + "</ListBucketResult>";
}

// Previews, animations, cached archives and vanished sets, with a storage
// of fixed answers on 127.0.0.1.
class GXTemplatesPreviewTest : public GXWorkspaceFixture
{
protected:
    // The base set-up comes first because bundle() and container() paths belong to its workspace.
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        manager = std::make_unique<GXTemplatesManager>();
        manager->setDelegate(&recorder);
        GXGalleryStorageSettings settings;
        settings.endpoint = QUrl(server.url(QString()));
        settings.bucket = QStringLiteral("designs");
        settings.aiBucket = QStringLiteral("designs-ai");
        settings.accessKey = "GALLERYACCESSKEY0001";
        settings.bootstrapKey = "BOOTSTRAPACCESSKEY01";
        settings.bootstrapSecret = pair.encipher("bootstrap");
        settings.decoderAlphabet = gallerytest::kCredentialAlphabet;
        // The decoder key is the public half of the pair that enciphers both the bootstrap secret
        // and key.txt below, so the manager can decipher the two. A different pair for either one
        // would stop requests from being signed.
        settings.decoderKey = pair.publicPem;
        manager->setStorageSettings(settings);
        manager->setSslConfiguration(server.clientConfiguration());
        server.setRoute(QStringLiteral("/designs/key.txt"), {200, pair.encipher("catalogue-secret")});
        // theSetIDs lists the AI bucket too. An empty listing answers it by default, and a test
        // that needs AI sets replaces this route.
        server.setRoute(QStringLiteral("/designs-ai/"), {200, previewListing({})});

        const QString quicklook = bundle(QStringLiteral("Content/Designs/Shipped/Glow.gyx4/Quicklook/"));
        QDir().mkpath(quicklook);
        writeFile(quicklook + QStringLiteral("Preview.png"), previewPicture("PNG", Qt::red));
        // Deliberately unreadable, so that a picture for Glow can only come from the ".png" beside
        // it.
        writeFile(quicklook + QStringLiteral("Preview.jpg"), "not a picture");
        writeFile(bundle(QStringLiteral("Content/Designs/Shipped/Design.json")),
                  QJsonDocument(QJsonObject{{"title", "Shipped"}}).toJson());
    }

    void TearDown() override
    {
        // Destroys the manager while the workspace, the server and the recorder it points to still
        // exist.
        manager.reset();
        GXWorkspaceFixture::TearDown();
    }

    // Leaves a set on disk as an earlier run would have: a folder with its Design.plist. The
    // ASSERT ends this helper and not the calling test, though the failure is still recorded.
    void cacheSet(const QString& folder, const QVariantMap& properties)
    {
        QDir().mkpath(container(QStringLiteral("DesignsV4/")) + folder);
        ASSERT_TRUE(PropertyList::writeFile(container(QStringLiteral("DesignsV4/%1/Design.plist").arg(folder)),
                                            properties, PropertyList::Format::Xml));
    }

    gallerytest::CredentialKeyPair pair;
    WebFontTestServer server;
    gallerytest::GalleryDelegateRecorder recorder;
    // Declared last so that it is destroyed first. It holds a pointer to the recorder, which must
    // therefore live longer.
    std::unique_ptr<GXTemplatesManager> manager;
};

TEST_F(GXTemplatesPreviewTest, PreviewsComeFromTheBundleTheCacheOrTheStorage)
{
    // The cached set has to be in the listing as well, since a cached set the storage no longer
    // names can be removed, as a later test shows.
    server.setRoute(QStringLiteral("/designs/"), {200, previewListing({"Cloud_Set/"})});
    cacheSet(QStringLiteral("Cloud_Set"), {{"title", "Cloud"}, {"items", QStringList{"Sky", "Lost"}}, {"tags", QVariantMap{}}});
    manager->theSetIDs();

    // Bundle: the ".png" when the ".jpg" does not read; registered only when asked.
    const QImage shipped = manager->previewByDesignId("Glow", previewSetId("Shipped"), "Preview", false);
    ASSERT_FALSE(shipped.isNull());
    EXPECT_EQ(shipped.pixelColor(0, 0), QColor(Qt::red));
    // Both files are unreadable now. The null result below shows that the call with false did not
    // keep the picture it had read.
    writeFile(bundle(QStringLiteral("Content/Designs/Shipped/Glow.gyx4/Quicklook/Preview.png")), "gone");
    EXPECT_TRUE(manager->previewByDesignId("Glow", previewSetId("Shipped"), "Preview", false).isNull());
    writeFile(bundle(QStringLiteral("Content/Designs/Shipped/Glow.gyx4/Quicklook/Preview.png")), previewPicture("PNG", Qt::red));
    EXPECT_FALSE(manager->previewByDesignId("Glow", previewSetId("Shipped"), "Preview", true).isNull());
    // The same overwrite after a call with true. The picture still comes back, so it must be
    // served from memory.
    writeFile(bundle(QStringLiteral("Content/Designs/Shipped/Glow.gyx4/Quicklook/Preview.png")), "gone");
    EXPECT_FALSE(manager->previewByDesignId("Glow", previewSetId("Shipped"), "Preview", true).isNull()); // registered

    // Storage: a picture is written to the cache and reported; an error
    // document is neither written nor reported, and the failure is logged.
    core3test::LogCapture log;
    server.setRoute(QStringLiteral("/designs/Cloud_Set/Preview.Sky.jpg"), {200, previewPicture("JPG", Qt::blue)});
    server.setRoute(QStringLiteral("/designs/Cloud_Set/Preview.Lost.jpg"), {404, "<Error><Code>NoSuchKey</Code></Error>"});
    // Neither picture is cached, so both calls return null and start a download. The results show
    // up in the recorder and on disk later.
    EXPECT_TRUE(manager->previewByDesignId("Sky", previewSetId("Cloud_Set")).isNull());
    EXPECT_TRUE(manager->previewByDesignId("Lost", previewSetId("Cloud_Set")).isNull());
    // One reported preview is not enough to go on: the failing request for Lost must also have
    // ended before its missing file and its log line mean anything.
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.previews.size() == 1 && manager->requestsInFlight() == 0; }));
    EXPECT_EQ(recorder.previews, QStringList{"Sky"});
    EXPECT_EQ(log.messages().filter(QStringLiteral("Preview download error - Preview.Lost.jpg status 404")).size(), 1)
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(isFile(container(QStringLiteral("DesignsV4/Cloud_Set/Preview.Sky.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(container(QStringLiteral("DesignsV4/Cloud_Set/Preview.Lost.jpg"))));
    EXPECT_FALSE(manager->previewByDesignId("Sky", previewSetId("Cloud_Set")).isNull());
    // Empties the memory copy left by the call above, so the next one has to read the
    // Preview.Sky.jpg that the download wrote.
    manager->clearPreviewCacheForSet(previewSetId("Cloud_Set"));
    EXPECT_FALSE(manager->previewByDesignId("Sky", previewSetId("Cloud_Set"), "Preview", false).isNull()); // from disk
    // Sky itself is cached, yet an id that contains a path step gets no picture.
    EXPECT_TRUE(manager->previewByDesignId("../Sky", previewSetId("Cloud_Set")).isNull());
}

TEST_F(GXTemplatesPreviewTest, AnimationsPreferTheMovieAndAreFetchedAsGif)
{
    server.setRoute(QStringLiteral("/designs/"), {200, previewListing({"Moving/"})});
    // "Animation" lists the designs that have one. Still appears in "items" alone, so it has
    // nothing to fetch.
    cacheSet(QStringLiteral("Moving"), {{"title", "Moving"}, {"Animation", QStringList{"Spin", "Wave", "Gone"}},
                                        {"items", QStringList{"Spin", "Wave", "Gone", "Still"}}, {"tags", QVariantMap{}}});
    writeFile(container(QStringLiteral("DesignsV4/Moving/Animation.Spin.mp4")), "movie");
    writeFile(container(QStringLiteral("DesignsV4/Moving/Animation.Spin.gif")), "gif");
    server.setRoute(QStringLiteral("/designs/Moving/Animation.Wave.gif"), {200, "GIF89a..."});
    server.setRoute(QStringLiteral("/designs/Moving/Animation.Gone.gif"), {403, "<Error><Code>AccessDenied</Code></Error>"});
    manager->theSetIDs();
    // Both files exist for Spin, and the movie wins over the GIF.
    EXPECT_TRUE(manager->animationByDesignId("Spin", previewSetId("Moving")).endsWith("Animation.Spin.mp4"));
    EXPECT_TRUE(manager->animationByDesignId("Still", previewSetId("Moving")).isEmpty());
    EXPECT_TRUE(manager->animationByDesignId("Wave", previewSetId("Moving")).isEmpty());
    EXPECT_TRUE(manager->animationByDesignId("Gone", previewSetId("Moving")).isEmpty());
    // Wave is reported and Gone is not, so the wait also needs the in-flight count to fall to zero
    // before the file check for Gone.
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.animations.size() == 1 && manager->requestsInFlight() == 0; }));
    EXPECT_EQ(recorder.animations, QStringList{"Wave"});
    // The preference for movies holds for cached files. The storage is asked for the GIF without
    // trying the movie first.
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/Moving/Animation.Wave.mp4")), 0);
    EXPECT_FALSE(QFileInfo::exists(container(QStringLiteral("DesignsV4/Moving/Animation.Gone.gif"))));
    EXPECT_TRUE(manager->animationByDesignId("Wave", previewSetId("Moving")).endsWith("Animation.Wave.gif"));
}

TEST_F(GXTemplatesPreviewTest, ACachedArchiveIsUnpackedWithoutADownload)
{
    server.setRoute(QStringLiteral("/designs/"), {200, previewListing({"Kept/"})});
    cacheSet(QStringLiteral("Kept"), {{"title", "Kept"}, {"items", QStringList{"Glow", "Bad"}}, {"tags", QVariantMap{}}});
    ASSERT_TRUE(gallerytest::writeTestZip(container(QStringLiteral("DesignsV4/Kept/Design.Glow.zip")),
                                          {{"Glow.gyx4/doc.thread", "document"}}));
    // An error document saved under an archive's name: the file is found in the cache, but it
    // cannot be unpacked.
    writeFile(container(QStringLiteral("DesignsV4/Kept/Design.Bad.zip")), "<Error><Code>NoSuchKey</Code></Error>");
    manager->theSetIDs();
    manager->downloadDesign("Glow", previewSetId("Kept"));
    manager->downloadDesign("Bad", previewSetId("Kept"));
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.loaded.size() == 2; }));
    // A cached archive reports -1 as its progress, where a real transfer starts at 0. value(0)
    // gives a default pair when nothing was recorded, so the check fails without reading past the
    // end.
    EXPECT_EQ(recorder.progress.value(0), std::make_pair(QStringLiteral("Glow"), -1.0f));
    // The two results are matched by id, so the test does not depend on the order in which they
    // arrive.
    for (const auto& loaded : recorder.loaded) {
        if (loaded.designId == QLatin1String("Glow")) {
            EXPECT_FALSE(loaded.error);
            EXPECT_TRUE(loaded.path.endsWith("Kept/Glow.gyx4"));
        } else {
            // An ASSERT because the next line dereferences the optional. Code 2 reports an archive
            // that could not be unpacked.
            ASSERT_TRUE(loaded.error);
            EXPECT_EQ(loaded.error->code, 2);
        }
    }
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/Kept/Design.Glow.zip")), 0);
    // An archive that was already in the cache stays where it is.
    EXPECT_TRUE(isFile(container(QStringLiteral("DesignsV4/Kept/Design.Bad.zip"))));
    // State 1 means the design is unpacked and ready for use.
    EXPECT_EQ(manager->designState("Glow", previewSetId("Kept")), 1);
}

TEST_F(GXTemplatesPreviewTest, VanishedSetsAreRemovedUnlessTheyAreWhole)
{
    server.setRoute(QStringLiteral("/designs/"), {200, previewListing({"Listed/"})});
    cacheSet(QStringLiteral("Listed"), {{"title", "Listed"}, {"items", QStringList{"a"}}, {"tags", QVariantMap{}}});
    cacheSet(QStringLiteral("Vanished"), {{"title", "Vanished"}, {"items", QStringList{"a"}}, {"tags", QVariantMap{}}});
    cacheSet(QStringLiteral("Whole"), {{"title", "Whole"}, {"items", QStringList{"a"}}, {"tags", QVariantMap{}}});
    // The set's single item has its design folder, which makes the set whole. That is its one
    // difference from Vanished, and it must keep the set from being removed.
    QDir().mkpath(container(QStringLiteral("DesignsV4/Whole/a.gyx4")));
    cacheSet(QStringLiteral("Other_AI"), {{"title", "Other"}, {"items", QStringList{"a"}}, {"tags", QVariantMap{}}});
    server.setRoute(QStringLiteral("/designs-ai/"), {200, previewListing({"Other_AI/"})});

    manager->theSetIDs();
    manager->theSetIDs(); // the second call's listings are dropped as in flight
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->requestsInFlight() == 0 && recorder.updatedSets.size() == 1; }));
    // Gives a late second notification time to arrive, so that the exact comparison below would
    // catch it.
    webfonttest::spinEvents(100);
    // A removal is announced through the same delegate list as a new set, with the id of the set
    // that went.
    EXPECT_EQ(recorder.updatedSets, QStringList{previewSetId("Vanished")});
    EXPECT_FALSE(manager->hasSet(previewSetId("Vanished")));
    EXPECT_FALSE(QFileInfo::exists(container(QStringLiteral("DesignsV4/Vanished"))));
    EXPECT_TRUE(manager->hasSet(previewSetId("Whole")));
    EXPECT_TRUE(manager->hasSet(previewSetId("Listed")));
    EXPECT_TRUE(manager->hasSet(previewSetId("Other_AI")));
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/")), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs-ai/")), 1);
}

TEST_F(GXTemplatesPreviewTest, AManifestWithoutLastModifiedGetsDateZeroAndAFirstLaunchAsksNoVersion)
{
    // The manifest route sends no modification time, so the stored date falls back to 0.
    server.setRoute(QStringLiteral("/designs/"), {200, previewListing({"Fresh/"})});
    server.setRoute(QStringLiteral("/designs/Fresh/Design.json"),
                    {200, QJsonDocument(QJsonObject{{"title", "Fresh"}, {"tags", QJsonObject{}}}).toJson()});
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.updatedSets.size() == 1; }));
    EXPECT_EQ(manager->propertiesBySetId(previewSetId("Fresh")).value("date").toLongLong(), 0);

    manager->setFirstLaunch(true);
    // The outer optional tells whether the callback ran, the inner one whether it was given a
    // text.
    std::optional<std::optional<QString>> version;
    manager->checkDesignCollectionVersionNumber([&](const std::optional<QString>& text) { version = text; });
    // There is no wait before this check: on a first launch the callback has to run inside the
    // call itself, with no text and no request.
    ASSERT_TRUE(version.has_value());
    EXPECT_FALSE(version->has_value());
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/version.txt")), 0);
}

} // namespace
