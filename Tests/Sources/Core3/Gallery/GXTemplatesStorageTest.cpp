/*
 * Drives GXTemplatesManager through listings, manifests, tags, key fetches, downloads and version
 * checks against storages on 127.0.0.1. settingsFor makes both the settings and the enciphered key
 * file, and that file must be published as key.txt before the manager can sign a request.
 * theSetIDs then starts the listings of two buckets, their prefixes lead to manifest requests, and
 * the outcome reaches the recorder. Work goes on in the background, so the tests wait for a
 * recorder count, a request count or an idle manager, and often spin a little longer to catch
 * surplus events. Two tests bring in s3cmd as an independent client.
 */
#include "Sources/Core3/Gallery/AWSSignatureSignerUtility.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Gallery/GalleryArchiveSupport.h"
#include "Sources/Core3/Gallery/GalleryCredentialSupport.h"
#include "Sources/Core3/Gallery/GalleryDelegateRecorder.h"
#include "Sources/Core3/Gallery/GalleryStorageServer.h"
#include "Sources/Environment/WebFontTestServer.h"
#include "Sources/Environment/GXWorkspaceFixture.h"

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/RequiredTools.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using webfonttest::WebFontTestServer;

// Expected ids go through the same conversion as the catalogue's own, so a test can name a set by
// its folder.
QString storageSetId(const char* folder)
{
    return GXTemplateIdentifiers::folder2setID(QString::fromLatin1(folder));
}

// Nested maps become objects and string lists become arrays. The compact form puts no spaces or
// line breaks between tokens, which one test relies on when it cuts a manifest after eight bytes.
QByteArray storageJson(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// Prefixes are inserted unescaped and must carry their closing slash. An empty list gives a valid
// listing without folders.
QByteArray storageListing(const QStringList& prefixes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>designs</Name>";
    for (const QString& prefix : prefixes)
        xml += "<CommonPrefixes><Prefix>" + prefix.toUtf8() + "</Prefix></CommonPrefixes>";
    return xml + "</ListBucketResult>";
}

// Builds the archive in a temporary folder and returns its bytes. They are read before the folder
// goes out of scope and is deleted with the file. A failed write or open gives an empty array.
QByteArray storageArchive(const std::vector<gallerytest::ZipEntrySpec>& entries)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    if (!gallerytest::writeTestZip(path, entries))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A catalogue on a workspace of its own, pointed at a storage on
// 127.0.0.1: the real one (s3rver) or, for answers it cannot give, a small
// server of ours with fixed answers.
class GXTemplatesStorageTest : public GXWorkspaceFixture
{
protected:
    // Sets no storage here: a test picks one through useOurServer, configure or setStorageSettings
    // before it starts requests.
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        manager = std::make_unique<GXTemplatesManager>();
        manager->setDelegate(&recorder);
        // A short base for the pauses between key attempts, so the tests in which key.txt fails
        // several times stay quick.
        manager->setKeyRetryBaseMilliseconds(20);
    }

    void TearDown() override
    {
        // The manager goes before the workspace is taken down, as it works on files there and
        // reports to the recorder.
        manager.reset();
        GXWorkspaceFixture::TearDown();
    }

    // Returns settings and, as a side effect, fills keyFile with the enciphered secret. The caller
    // has to publish keyFile as key.txt afterwards. The secret argument affects that file alone,
    // while the bootstrap secret stays the same.
    GXGalleryStorageSettings settingsFor(const QUrl& endpoint, const QByteArray& secret = "S3RVER")
    {
        GXGalleryStorageSettings settings;
        settings.endpoint = endpoint;
        settings.bucket = QStringLiteral("designs");
        settings.aiBucket = QStringLiteral("designs-ai");
        settings.accessKey = "S3RVER";
        settings.bootstrapKey = "S3RVER";
        settings.bootstrapSecret = pair.encipher("S3RVER");
        settings.decoderAlphabet = gallerytest::kCredentialAlphabet;
        settings.decoderKey = pair.publicPem;
        // Short enough for a test to sit through a real time-out.
        settings.transferTimeoutSeconds = 2;
        keyFile = pair.encipher(secret);
        return settings;
    }

    // The order matters: settingsFor fills keyFile, which the last line then serves. A test that
    // wants key.txt to fail must replace the route after this call.
    void useOurServer(WebFontTestServer& server)
    {
        manager->setStorageSettings(settingsFor(QUrl(server.url(QString()))));
        manager->setSslConfiguration(server.clientConfiguration());
        server.setRoute(QStringLiteral("/designs/key.txt"), {200, keyFile});
    }

    // Lists what lies in the workspace besides the gallery cache and the fixture's own entries.
    // "container", "bundle" and "home" are matched exactly, so a stray file inside them still
    // shows: "container/escaped.txt" is neither "container" nor under "container/DesignsV4" and is
    // returned.
    QStringList filesOutsideTheCache() const
    {
        QStringList outside;
        for (const QString& path : gallerytest::everythingUnder(m_root.path()))
            if (!path.startsWith(QStringLiteral("container/DesignsV4")) && path != QStringLiteral("container")
                && !path.startsWith(QStringLiteral("defaults")) && path != QStringLiteral("bundle")
                && path != QStringLiteral("home"))
                outside.append(path);
        return outside;
    }

    // One pair serves the whole fixture: it enciphers the bootstrap secret and the key file, and
    // its public half is the decoder key in the settings.
    gallerytest::CredentialKeyPair pair;
    // Empty until settingsFor has run, and replaced by each further call.
    QByteArray keyFile;
    gallerytest::GalleryDelegateRecorder recorder;
    std::unique_ptr<GXTemplatesManager> manager;
};

// ---- Against the real storage server ------------------------------------------

class GXTemplatesRealStorageTest : public GXTemplatesStorageTest
{
protected:
    // The tool check comes first, so a machine without the server does no other work. GoogleTest
    // calls TearDown even when SetUp ends early, so TearDown must cope with a manager and a server
    // that were never made.
    void SetUp() override
    {
        if (!gallerytest::GalleryStorageServer::isInstalled())
            GLYPHEX_SKIP_FOR_MISSING_TOOL("the test storage server is not installed (scripts/install-deps build)");
        GXTemplatesStorageTest::SetUp();
        // These names have to match bucket and aiBucket in settingsFor.
        server = std::make_unique<gallerytest::GalleryStorageServer>(QStringList{"designs", "designs-ai"});
        ASSERT_TRUE(server->isReady());
    }
    // The reverse of SetUp: the manager is destroyed while the storage still runs, and the storage
    // stops last.
    void TearDown() override
    {
        GXTemplatesStorageTest::TearDown();
        server.reset();
    }

    // settingsFor must run before the upload, because it produces the key file that is put here. A
    // failed ASSERT leaves this helper but not the test that called it.
    void configure(const QByteArray& secret = "S3RVER")
    {
        manager->setStorageSettings(settingsFor(server->endpoint(), secret));
        manager->setSslConfiguration(server->clientConfiguration());
        ASSERT_EQ(server->put("designs", "key.txt", keyFile), 200);
    }

    std::unique_ptr<gallerytest::GalleryStorageServer> server;
};

TEST_F(GXTemplatesRealStorageTest, ListingBringsNewSetsWithManifestsAndTags)
{
    configure();
    // This manifest has no tags. They lie in a file of their own, keyed by language and then by
    // design, and take a separate request.
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json",
                          storageJson({{"title", "Chalk Lines"}, {"items", QStringList{"Glow"}}, {"version", 3}})),
              200);
    ASSERT_EQ(server->put("designs", "Chalk_Lines/metadata_tags.json",
                          storageJson({{"en", QVariantMap{{"Glow", QStringList{"chalk", "glow"}}}}})),
              200);
    ASSERT_EQ(server->put("designs", "Untitled_Set/Design.json", storageJson({{"items", QStringList{"a"}}})), 200);
    ASSERT_EQ(server->put("designs-ai", "Robots_AI/Design.json", storageJson({{"title", "Robots"}, {"ai", 0}})), 200);
    // A space and a plus sign in the folder name: both need care when the path is encoded for the
    // request and for its signature.
    ASSERT_EQ(server->put("designs", "Neon Signs+/Design.json", storageJson({{"title", "Neon"}, {"tags", QVariantMap{}}})),
              200);

    // Nothing is cached yet, so the first call returns no ids and the listings go on in the
    // background.
    EXPECT_TRUE(manager->theSetIDs().isEmpty());
    // Four folders have a manifest but three sets are expected, because the one without a title is
    // refused. The tags have a request of their own, so the wait asks for them as well.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        return recorder.updatedSets.size() == 3 && manager->requestsInFlight() == 0
               && manager->propertiesBySetId(storageSetId("Chalk_Lines")).contains("tags");
    }));
    EXPECT_TRUE(recorder.updatedSets.contains(storageSetId("Chalk_Lines")));
    EXPECT_TRUE(recorder.updatedSets.contains(storageSetId("Robots_AI")));
    EXPECT_TRUE(recorder.updatedSets.contains(storageSetId("Neon Signs+")));
    EXPECT_TRUE(isFile(container(QStringLiteral("DesignsV4/Neon Signs+/Design.plist"))));
    EXPECT_FALSE(manager->hasSet(storageSetId("Untitled_Set"))); // no title: not stored
    const QVariantMap chalk = manager->propertiesBySetId(storageSetId("Chalk_Lines"));
    // A real storage sends a modification time with the manifest, so the date is a large count of
    // seconds and not the 0 used when that header is absent.
    EXPECT_GT(chalk.value("date").toLongLong(), 1700000000);
    // Both words of the search are tags of Glow, and they can be found only if metadata_tags.json
    // was merged into the set.
    EXPECT_TRUE(manager->isDesignIDInSetRelevantToString("Glow", storageSetId("Chalk_Lines"), "chalk glow"));
    EXPECT_TRUE(isFile(container(QStringLiteral("DesignsV4/Chalk_Lines/Design.plist"))));
    // State 2 is a design that is known but not downloaded. It turns to 1 once the archive is
    // unpacked.
    EXPECT_EQ(manager->designState("Glow", storageSetId("Chalk_Lines")), 2);
    EXPECT_EQ(manager->orderSetIds(manager->theSetIDs()).size(), 3);
}

// The storage knows its access keys: an unknown one is refused
// (InvalidAccessKeyId), the listing fails and nothing is listed.
TEST_F(GXTemplatesRealStorageTest, AnUnknownAccessKeyIsRefusedAndNothingIsListed)
{
    configure();
    // The settings are the same as before except for the access key, and the key file uploaded by
    // configure still deciphers. A refusal can therefore only come from the unknown key.
    GXGalleryStorageSettings settings = settingsFor(server->endpoint());
    settings.accessKey = "NOBODYKNOWSTHISKEY01";
    manager->setStorageSettings(settings);
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json", storageJson({{"title", "Chalk Lines"}})), 200);
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->requestsInFlight() == 0; }));
    // Time for a manifest request or a notification that a wrongly accepted listing would set off.
    webfonttest::spinEvents(200);
    EXPECT_FALSE(manager->hasSet(storageSetId("Chalk_Lines")));
    EXPECT_TRUE(recorder.updatedSets.isEmpty());
}

// The storage's own certificate is trusted only when the settings name it
// (a file of the "trusted certificates" setting); it is always checked.
TEST_F(GXTemplatesRealStorageTest, AStorageCertificateIsTrustedOnlyWhenTheSettingsNameIt)
{
    // Skips configure on purpose: that helper also hands the manager a TLS configuration that goes
    // with the server, and here the settings alone must decide.
    GXGalleryStorageSettings settings = settingsFor(server->endpoint());
    manager->setStorageSettings(settings);
    ASSERT_EQ(server->put("designs", "key.txt", keyFile), 200);
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json", storageJson({{"title", "Chalk Lines"}})), 200);
    // The set is in the storage and the key file is in place, so the listing can fail only because
    // the certificate is unknown.
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->requestsInFlight() == 0; }));
    webfonttest::spinEvents(200);
    EXPECT_FALSE(manager->hasSet(storageSetId("Chalk_Lines")));

    // The variable is set just long enough for fromDefaults to read it. It is cleared before the
    // next ASSERT, because a failure there returns at once and would leave it set for later tests.
    qputenv("GLYPHEX_GALLERY_TRUSTED_CERTIFICATES", server->certificatePath().toLocal8Bit());
    settings.trustedCertificates = GXGalleryStorageSettings::fromDefaults().trustedCertificates;
    qunsetenv("GLYPHEX_GALLERY_TRUSTED_CERTIFICATES");
    ASSERT_EQ(settings.trustedCertificates.size(), 1);
    // Starts over with a manager that has no signer or connection from the refused attempt. It is
    // a new object, so the delegate and the settings have to be given again.
    manager = std::make_unique<GXTemplatesManager>();
    manager->setDelegate(&recorder);
    manager->setStorageSettings(settings);
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->hasSet(storageSetId("Chalk_Lines")); }));
}

TEST_F(GXTemplatesRealStorageTest, ADesignDownloadsWithProgressAndUnpacksIntoItsSet)
{
    configure();
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json",
                          storageJson({{"title", "Chalk Lines"}, {"items", QStringList{"Glow", "Missing", "Slip"}}})),
              200);
    // A directory entry with a Unix directory mode comes first, then a file inside it, so
    // unpacking has to handle both kinds of entry.
    const QByteArray archive = storageArchive({{"Glow.gyx4/", {}, 0040755},
                                               {"Glow.gyx4/doc.thread", QByteArray(300000, 'd')}});
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.Glow.zip", archive), 200);
    // The first entry is harmless and the second climbs out. From container/DesignsV4/Chalk_Lines,
    // three steps up lead to the workspace root, where filesOutsideTheCache would find
    // escaped.txt.
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.Slip.zip",
                          storageArchive({{"Slip.gyx4/doc.thread", "x"}, {"../../../escaped.txt", "x"}})),
              200);
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->hasSet(storageSetId("Chalk_Lines")); }));

    manager->downloadDesign("Glow", storageSetId("Chalk_Lines"));
    manager->downloadDesign("Glow", storageSetId("Chalk_Lines")); // in flight: not sent again
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.loaded.size() == 1; }));
    // Leaves room for a second result, which would arrive if the repeated call had started a
    // transfer of its own.
    webfonttest::spinEvents(100);
    ASSERT_EQ(recorder.loaded.size(), 1);
    EXPECT_FALSE(recorder.loaded[0].error);
    EXPECT_TRUE(recorder.loaded[0].path.endsWith("DesignsV4/Chalk_Lines/Glow.gyx4"));
    // A transfer reports 0 first, unlike an archive already in the cache, which reports -1.
    EXPECT_EQ(recorder.progress.value(0), std::make_pair(QStringLiteral("Glow"), 0.0f));
    EXPECT_EQ(manager->designState("Glow", storageSetId("Chalk_Lines")), 1);
    // The downloaded archive stays in the cache beside the unpacked design.
    EXPECT_TRUE(isFile(container(QStringLiteral("DesignsV4/Chalk_Lines/Design.Glow.zip"))));

    // A missing archive: a failed transfer, no partial file.
    manager->downloadDesign("Missing", storageSetId("Chalk_Lines"));
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.loaded.size() == 2; }));
    // An ASSERT, since the next line dereferences the error. Code 4 stands for a transfer that
    // failed, code 2 further down for an archive that arrived but was not accepted.
    ASSERT_TRUE(recorder.loaded[1].error);
    EXPECT_EQ(recorder.loaded[1].error->code, 4);

    // A hostile archive: refused whole, deleted, nothing outside the set.
    manager->downloadDesign("Slip", storageSetId("Chalk_Lines"));
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.loaded.size() == 3; }));
    ASSERT_TRUE(recorder.loaded[2].error);
    EXPECT_EQ(recorder.loaded[2].error->code, 2);
    // The exact list shows several things at once: no Design.Missing.zip, no Design.Slip.zip, and
    // no Slip.gyx4 although its entry came before the bad one.
    EXPECT_EQ(gallerytest::everythingUnder(container(QStringLiteral("DesignsV4/Chalk_Lines"))),
              (QStringList{"Design.Glow.zip", "Design.plist", "Glow.gyx4", "Glow.gyx4/doc.thread"}));
    EXPECT_TRUE(filesOutsideTheCache().isEmpty()) << filesOutsideTheCache().join(' ').toStdString();
}

// Reads the same storage with a client that shares no code with the manager, so the uploads and
// the server's TLS and signature handling are confirmed from outside.
TEST_F(GXTemplatesRealStorageTest, ASecondClientListsAndGetsFromTheSameServer)
{
    const QString s3cmd = QStandardPaths::findExecutable(QStringLiteral("s3cmd"));
    if (s3cmd.isEmpty())
        GLYPHEX_SKIP_FOR_MISSING_TOOL("s3cmd is not installed");
    configure();
    ASSERT_EQ(server->put("designs", "Chalk_Lines/Design.json", storageJson({{"title", "Chalk Lines"}})), 200);
    const QString config = path(QStringLiteral("s3cfg"));
    // "%1" is the port and appears twice, "%2" is the certificate path. The first arg() fills both
    // places of "%1", which leaves "%2" for the second.
    writeFile(config, QStringLiteral("[default]\naccess_key = S3RVER\nsecret_key = S3RVER\nhost_base = 127.0.0.1:%1\n"
                                     "host_bucket = 127.0.0.1:%1\nuse_https = True\nca_certs_file = %2\n"
                                     "check_ssl_certificate = True\ncheck_ssl_hostname = False\nsignature_v2 = False\n"
                                     "bucket_location = us-east-1\n")
                          .arg(server->port())
                          .arg(server->certificatePath())
                          .toUtf8());
    // Runs s3cmd to its end, for at most 30 seconds, and returns its exit code with what it wrote
    // to standard output.
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(s3cmd, QStringList{QStringLiteral("-c"), config} + arguments);
        process.waitForFinished(30000);
        return std::make_pair(process.exitCode(), process.readAllStandardOutput());
    };
    const auto listing = run({QStringLiteral("ls"), QStringLiteral("s3://designs/")});
    EXPECT_EQ(listing.first, 0);
    EXPECT_TRUE(listing.second.contains("s3://designs/Chalk_Lines/")) << listing.second.constData();
    // The final "-" sends the object to standard output, where it can be compared with keyFile
    // without a temporary file.
    const auto got = run({QStringLiteral("get"), QStringLiteral("s3://designs/key.txt"), QStringLiteral("-")});
    EXPECT_EQ(got.first, 0);
    EXPECT_EQ(got.second.trimmed(), keyFile);
}

// ---- Answers only our own server gives -------------------------------------------

// A second client's signature, recomputed through our signer's steps: s3cmd
// signs a GET for our server, which records what it sent.
TEST_F(GXTemplatesStorageTest, OurSignerAgreesWithASecondClient)
{
    const QString s3cmd = QStandardPaths::findExecutable(QStringLiteral("s3cmd"));
    if (s3cmd.isEmpty())
        GLYPHEX_SKIP_FOR_MISSING_TOOL("s3cmd is not installed");
    WebFontTestServer server;
    // The path is registered both encoded and plain, so the client gets its answer whichever form
    // the lookup uses.
    server.setRoute(QStringLiteral("/designs/Chalk%20Lines/Design.json"), {200, "{}"});
    server.setRoute(QStringLiteral("/designs/Chalk Lines/Design.json"), {200, "{}"});
    const QString certificate = path(QStringLiteral("server.pem"));
    // s3cmd takes its trusted certificate from a file, so the one in the server's client
    // configuration is written out as PEM.
    writeFile(certificate, server.clientConfiguration().caCertificates().value(0).toPem());
    const QString config = path(QStringLiteral("s3cfg"));
    // The secret contains "/" and "+", so any escaping of it before the key derivation would
    // change the signature. bucket_location must be the region used in the scope below.
    writeFile(config, QStringLiteral("[default]\naccess_key = GALLERYACCESSKEY0001\nsecret_key = a-secret/with+marks\n"
                                     "host_base = %1\nhost_bucket = %1\nuse_https = True\nca_certs_file = %2\n"
                                     "check_ssl_certificate = True\ncheck_ssl_hostname = False\nsignature_v2 = False\n"
                                     "bucket_location = us-east-1\n")
                          .arg(server.hostAndPort(), certificate)
                          .toUtf8());
    QProcess process;
    process.start(s3cmd, {QStringLiteral("-c"), config, QStringLiteral("get"),
                          QStringLiteral("s3://designs/Chalk Lines/Design.json"), QStringLiteral("-")});
    ASSERT_TRUE(webfonttest::waitFor([&] { return !server.requests().isEmpty(); }, 20000));
    // The recorded request is all the test needs, so the client is stopped whether or not it has
    // finished.
    process.kill();
    process.waitForFinished(5000);
    const WebFontTestServer::Request request = server.requests().front();
    const QByteArray authorization = request.headers.value("authorization");
    ASSERT_TRUE(authorization.startsWith("AWS4-HMAC-SHA256 Credential=GALLERYACCESSKEY0001/")) << authorization.constData();
    // "SignedHeaders=" is 14 characters long. From "SignedHeaders=host;x-amz-date, Signature=..."
    // the cut at the comma leaves "host;x-amz-date".
    const QByteArray signedNames = authorization.mid(authorization.indexOf("SignedHeaders=") + 14).split(',').front();
    // The headers keep the order in which the client listed them. That order is part of the signed
    // text, so sorting or dropping one would give another signature.
    QList<StorageRequest::Header> headers;
    for (const QByteArray& name : signedNames.split(';'))
        headers.append({name, request.headers.value(name)});
    const QByteArray requestTime = request.headers.value("x-amz-date");
    // The first eight characters of the request time are the day. Day, region and service must be
    // the same here and in the derived key, or the signatures cannot match.
    const QByteArray scope = requestTime.left(8) + "/us-east-1/s3/aws4_request";
    // The path goes in plain and is encoded by our own function, which puts our treatment of the
    // space under test. The body hash is the one the client sent.
    const QByteArray canonical = AWSSignatureV4Signer::getCanonicalizedRequest(
        request.method, AWSSignatureV4Signer::aws_stringWithURLEncodingPath("/designs/Chalk Lines/Design.json"),
        request.query.toUtf8(), headers, request.headers.value("x-amz-content-sha256"));
    const QByteArray key = AWSSignatureV4Signer::getV4DerivedKey("a-secret/with+marks", requestTime.left(8), "us-east-1", "s3");
    const QByteArray signature = AWSSignatureSignerUtility::hexEncode(AWSSignatureSignerUtility::sha256HMacWithData(
        AWSSignatureV4Signer::stringToSign(requestTime, scope, canonical), key));
    // The signature is the last field of the header, so a check of its end is enough. On a
    // mismatch the canonical text is printed, for comparison with the client's.
    EXPECT_TRUE(authorization.endsWith("Signature=" + signature))
        << request.method.constData() << " " << request.path.toStdString() << "?" << request.query.toStdString() << "\n"
        << authorization.constData() << "\n" << canonical.constData();
}


TEST_F(GXTemplatesStorageTest, ErrorAnswersAndBrokenBodiesAddNothing)
{
    WebFontTestServer server;
    useOurServer(server);
    // Three error statuses and two bodies that are no JSON. Short is the start of a good manifest
    // cut to eight bytes, which leaves just {"title" without a value. Garbage ends right after the
    // colon.
    const struct
    {
        const char* folder;
        WebFontTestServer::Route route;
    } cases[] = {
        {"Forbidden", {403, "<Error><Code>AccessDenied</Code><StringToSign>secret-ish</StringToSign></Error>"}},
        {"Missing", {404, "<Error><Code>NoSuchKey</Code></Error>"}},
        {"Broken", {500, "<Error><Code>InternalError</Code></Error>"}},
        {"Short", {200, storageJson({{"title", "Short"}}).left(8), "application/json", false, 400}},
        {"Garbage", {200, "{\"title\": ", "application/json"}},
    };
    QStringList prefixes;
    for (const auto& c : cases) {
        prefixes.append(QString::fromLatin1(c.folder) + QLatin1Char('/'));
        server.setRoute(QStringLiteral("/designs/%1/Design.json").arg(QLatin1String(c.folder)), c.route);
    }
    server.setRoute(QStringLiteral("/designs/"), {200, storageListing(prefixes), "application/xml"});
    server.setRoute(QStringLiteral("/designs-ai/"), {200, storageListing({}), "application/xml"});
    manager->theSetIDs();
    // The in-flight count alone could be zero at a moment when no manifest has been asked for yet.
    // Garbage is the last folder of the listing, so its request shows that the listing was worked
    // through.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        return server.requestCount(QStringLiteral("/designs/Garbage/Design.json")) == 1 && manager->requestsInFlight() == 0;
    }));
    webfonttest::spinEvents(100);
    EXPECT_TRUE(recorder.updatedSets.isEmpty());
    for (const auto& c : cases)
        EXPECT_FALSE(manager->hasSet(storageSetId(c.folder))) << c.folder;
    // Not even an empty folder may remain, since a later start would find it in the cache.
    EXPECT_TRUE(gallerytest::everythingUnder(container(QStringLiteral("DesignsV4"))).isEmpty());
    // Every request was signed for the storage.
    for (const WebFontTestServer::Request& request : server.requests())
        EXPECT_TRUE(request.headers.value("authorization").startsWith("AWS4-HMAC-SHA256 Credential=S3RVER/"))
            << request.path.toStdString();
}

// Manifests whose values are of the wrong kind are refused as a manifest
// without a title is: not stored, not announced, not kept for a relaunch.
TEST_F(GXTemplatesStorageTest, ManifestsWithValuesOfTheWrongKindAreRefused)
{
    WebFontTestServer server;
    useOurServer(server);
    // The first four break one rule each: a title that is a number, a title that is a list, a
    // number as the title of a nested design, and a version that is a word. Fine shows the limit
    // of the strictness, as its version is the text "3" and is taken.
    const struct
    {
        const char* folder;
        QByteArray manifest;
        bool taken;
    } cases[] = {
        {"Number_Title", R"({"title": 12})", false},
        {"List_Title", R"({"title": ["Neon"]})", false},
        {"Design_Title", R"({"title": "Neon", "designs": {"d": {"title": 3}}})", false},
        {"Word_Version", R"({"title": "Neon", "version": "newest"})", false},
        {"Fine", R"({"title": "Fine", "version": "3", "items": ["a"], "ai": 0})", true},
    };
    QStringList prefixes;
    for (const auto& c : cases) {
        prefixes.append(QString::fromLatin1(c.folder) + QLatin1Char('/'));
        server.setRoute(QStringLiteral("/designs/%1/Design.json").arg(QLatin1String(c.folder)),
                        {200, c.manifest, "application/json"});
        // The tag list mixes a word with the number 5, which is enough for the tags to be dropped
        // while the set itself stays.
        server.setRoute(QStringLiteral("/designs/%1/metadata_tags.json").arg(QLatin1String(c.folder)),
                        {200, R"({"en": {"a": ["stars", 5]}})", "application/json"});
    }
    server.setRoute(QStringLiteral("/designs/"), {200, storageListing(prefixes), "application/xml"});
    server.setRoute(QStringLiteral("/designs-ai/"), {200, storageListing({}), "application/xml"});
    manager->theSetIDs();
    // The tags of Fine are the last request expected, so the wait needs that request to have been
    // made and the manager to be idle again.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        return server.requestCount(QStringLiteral("/designs/Fine/metadata_tags.json")) == 1
               && manager->requestsInFlight() == 0;
    }));
    webfonttest::spinEvents(100);
    for (const auto& c : cases)
        EXPECT_EQ(manager->hasSet(storageSetId(c.folder)), c.taken) << c.folder;
    EXPECT_EQ(recorder.updatedSets, QStringList{storageSetId("Fine")});
    // Tags whose values are of the wrong kind are not taken either.
    EXPECT_FALSE(manager->propertiesBySetId(storageSetId("Fine")).contains(QStringLiteral("tags")));
    // The refused sets leave no folder behind, and the accepted one has its plist and nothing
    // else.
    EXPECT_EQ(gallerytest::everythingUnder(container(QStringLiteral("DesignsV4"))),
              (QStringList{"Fine", "Fine/Design.plist"}));
}

TEST_F(GXTemplatesStorageTest, AListingAnsweredWithAnErrorDropsTheSigner)
{
    WebFontTestServer server;
    useOurServer(server);
    server.setRoute(QStringLiteral("/designs/"), {403, "<Error><Code>SignatureDoesNotMatch</Code></Error>"});
    server.setRoute(QStringLiteral("/designs-ai/"), {200, storageListing({}), "application/xml"});
    // Holding the old signer keeps its memory in use, so a new one cannot get the same address.
    // Without this the pointer comparison below could fail by chance.
    const std::shared_ptr<AWSSignatureV4Signer> before = manager->signerWithCredentialsProvider();
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->requestsInFlight() == 0 && server.requestCount("/designs/") == 1; }));
    webfonttest::spinEvents(50);
    EXPECT_NE(manager->signerWithCredentialsProvider(), before);
    // The new signer deciphers the kept credential file: no second fetch.
    manager->theSetIDs();
    // The listing now reaches the server a second time, so the replacement signer was able to sign
    // it.
    ASSERT_TRUE(webfonttest::waitFor([&] { return server.requestCount("/designs/") == 2 && manager->requestsInFlight() == 0; }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/key.txt")), 1);
}

TEST_F(GXTemplatesStorageTest, HostileAndSurplusPrefixesOfAListing)
{
    WebFontTestServer server;
    useOurServer(server);
    // Steps to the parent and to the folder itself, a nested path, a dot in the name, a set with
    // the AI ending in the ordinary bucket, and a single backslash, written as two in C++. The AI
    // bucket below lists the reverse case, a name without that ending.
    QStringList prefixes = {"../", "./", "a/b/", "Dotted.Name/", "Robots_AI/", "\\evil/"};
    // The number is padded to two digits: 3 gives "Set_03/". Twelve usable names are more than two
    // listings will take.
    for (int i = 0; i < 12; ++i)
        prefixes.append(QStringLiteral("Set_%1/").arg(i, 2, 10, QLatin1Char('0')));
    server.setRoute(QStringLiteral("/designs/"), {200, storageListing(prefixes), "application/xml"});
    server.setRoute(QStringLiteral("/designs-ai/"), {200, storageListing({"Plain_Set/"}), "application/xml"});
    for (int i = 0; i < 12; ++i)
        server.setRoute(QStringLiteral("/designs/Set_%1/Design.json").arg(i, 2, 10, QLatin1Char('0')),
                        {200, storageJson({{"title", QStringLiteral("Set %1").arg(i)}, {"tags", QVariantMap{}}})});
    manager->theSetIDs();
    // Twelve of the names are usable, but one listing brings in no more than five new sets.
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.updatedSets.size() == 5 && manager->requestsInFlight() == 0; }));
    webfonttest::spinEvents(100);
    EXPECT_EQ(recorder.updatedSets.size(), 5);
    // Refused names must not cause a request at all. This has to run before the second listing,
    // while the recorded requests still belong to the first.
    for (const WebFontTestServer::Request& request : server.requests())
        EXPECT_TRUE(request.path.startsWith("/designs/Set_0") || request.path == "/designs/"
                    || request.path == "/designs-ai/" || request.path == "/designs/key.txt")
            << request.path.toStdString();
    // The next listing brings the next five.
    manager->theSetIDs();
    // Ten in total: the second listing passes over the five sets already stored and takes five
    // more, which leaves two of the twelve.
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.updatedSets.size() == 10 && manager->requestsInFlight() == 0; }));
    EXPECT_TRUE(filesOutsideTheCache().isEmpty()) << filesOutsideTheCache().join(' ').toStdString();
    EXPECT_EQ(gallerytest::everythingUnder(container(QStringLiteral("DesignsV4"))).filter("Design.plist").size(), 10);
}

TEST_F(GXTemplatesStorageTest, TheKeyFileFailingThreeTimesThenWorking)
{
    WebFontTestServer server;
    useOurServer(server);
    // Replaces the good route that useOurServer has just set.
    server.setRoute(QStringLiteral("/designs/key.txt"), {500, "<Error><Code>InternalError</Code></Error>"});
    server.setRoute(QStringLiteral("/designs/"), {200, storageListing({"Chalk_Lines/"}), "application/xml"});
    server.setRoute(QStringLiteral("/designs-ai/"), {200, storageListing({}), "application/xml"});
    server.setRoute(QStringLiteral("/designs/Chalk_Lines/Design.json"), {200, storageJson({{"title", "Chalk"}, {"tags", QVariantMap{}}})});
    manager->theSetIDs();
    // The condition also changes the server: once three attempts have been counted, key.txt starts
    // to answer properly. Setting the route again on a later pass does no harm.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        if (server.requestCount(QStringLiteral("/designs/key.txt")) == 3)
            server.setRoute(QStringLiteral("/designs/key.txt"), {200, keyFile});
        return recorder.updatedSets.size() == 1;
    }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/key.txt")), 4);
    // The listing was held back until the key arrived and then sent once, not repeated with each
    // key attempt.
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/")), 1);
}

TEST_F(GXTemplatesStorageTest, AKeyFileThatNeverComesFailsTheRequestsAndTheNextListingTriesAgain)
{
    WebFontTestServer server;
    useOurServer(server);
    server.setRoute(QStringLiteral("/designs/key.txt"), {403, "<Error><Code>AccessDenied</Code></Error>"});
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->requestsInFlight() == 0; }));
    // theSetIDs lists two buckets, yet the count is that of a single run of attempts, so both
    // requests share one key fetch.
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/key.txt")), AWSSignatureV4Signer::maximumKeyAttempts);
    manager->theSetIDs();
    ASSERT_TRUE(webfonttest::waitFor([&] { return manager->requestsInFlight() == 0; }));
    // Giving up is not final: the next call gets a full new run of attempts, which doubles the
    // count.
    EXPECT_EQ(server.requestCount(QStringLiteral("/designs/key.txt")), 2 * AWSSignatureV4Signer::maximumKeyAttempts);
}

TEST_F(GXTemplatesStorageTest, HeldAndCancelledDownloadsFailAndLeaveNoPartialFile)
{
    WebFontTestServer server;
    useOurServer(server);
    // Adds the set in memory without a listing. It is not saved, so its folder holds no plist, and
    // the checks for an empty folder below count on that.
    manager->updateSetProperties({{"title", "Chalk"}, {"items", QStringList{"Held", "Slow"}}}, storageSetId("Chalk_Lines"));
    // The last value makes the server hold its answer, so the transfer stays open until it is
    // cancelled or times out.
    server.setRoute(QStringLiteral("/designs/Chalk_Lines/Design.Held.zip"), {200, {}, "application/zip", true});
    server.setRoute(QStringLiteral("/designs/Chalk_Lines/Design.Slow.zip"), {200, {}, "application/zip", true});

    manager->downloadDesign("Held", storageSetId("Chalk_Lines"));
    // Cancels only after the request has reached the server, so that a running transfer is stopped
    // and not one still waiting for its key.
    ASSERT_TRUE(webfonttest::waitFor([&] { return server.requestCount(QStringLiteral("/designs/Chalk_Lines/Design.Held.zip")) == 1; }));
    manager->cancelAllDownloads();
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.loaded.size() == 1; }));
    ASSERT_TRUE(recorder.loaded[0].error);
    EXPECT_EQ(recorder.loaded[0].error->code, 4);

    // A held answer times out (the transfer time-out is a setting: 2 s here).
    manager->downloadDesign("Slow", storageSetId("Chalk_Lines"));
    // The longer limit leaves ample room for the two-second transfer time-out.
    ASSERT_TRUE(webfonttest::waitFor([&] { return recorder.loaded.size() == 2; }, 15000));
    ASSERT_TRUE(recorder.loaded[1].error);
    EXPECT_EQ(recorder.loaded[1].error->code, 4);
    EXPECT_EQ(manager->requestsInFlight(), 0);
    EXPECT_TRUE(gallerytest::everythingUnder(container(QStringLiteral("DesignsV4/Chalk_Lines"))).isEmpty());

    // Quitting while a download runs: it stops, leaves no partial file and
    // tells nobody.
    manager->downloadDesign("Held", storageSetId("Chalk_Lines"));
    // The count is 2 because the cancelled download already asked once. The wait for a file on
    // disk makes sure that there is a partial file to clean up when the manager goes.
    ASSERT_TRUE(webfonttest::waitFor([&] {
        return server.requestCount(QStringLiteral("/designs/Chalk_Lines/Design.Held.zip")) == 2
               && !gallerytest::everythingUnder(container(QStringLiteral("DesignsV4/Chalk_Lines"))).isEmpty();
    }));
    manager.reset();
    webfonttest::spinEvents(100);
    // Still the two results from before: destroying the manager must not call the delegate.
    EXPECT_EQ(recorder.loaded.size(), 2);
    EXPECT_TRUE(gallerytest::everythingUnder(container(QStringLiteral("DesignsV4/Chalk_Lines"))).isEmpty());
}

TEST_F(GXTemplatesStorageTest, VersionRefreshDropsNewerSetsAndCompletesWithNothingCached)
{
    WebFontTestServer server;
    useOurServer(server);
    std::optional<QStringList> updated;
    // With no cached sets there is nothing to ask the storage, but the callback still has to run.
    // The optional tells a call with an empty list from no call.
    manager->updateDesignCollection([&](const QStringList& sets) { updated = sets; });
    ASSERT_TRUE(webfonttest::waitFor([&] { return updated.has_value(); }));
    EXPECT_TRUE(updated->isEmpty());

    // Saving writes the set's plist, so there is a folder on disk whose removal can be checked
    // later.
    manager->updateSetProperties({{"title", "Chalk"}, {"version", 3}, {"items", QStringList{"a"}}}, storageSetId("Chalk_Lines"));
    manager->savePropertiesForSetId(storageSetId("Chalk_Lines"));
    manager->updateSetProperties({{"title", "Neon"}, {"version", 4}, {"items", QStringList{"a"}}}, storageSetId("Neon"));
    manager->savePropertiesForSetId(storageSetId("Neon"));
    // The storage has version 4 of both sets. Chalk_Lines is cached as version 3 and is dropped,
    // while Neon is cached as 4 and stays.
    server.setRoute(QStringLiteral("/designs/Chalk_Lines/Design.json"), {200, storageJson({{"title", "Chalk"}, {"version", 4}})});
    server.setRoute(QStringLiteral("/designs/Neon/Design.json"), {200, storageJson({{"title", "Neon"}, {"version", 4}})});
    // Clears the first result, or the next wait would end at once on the old value.
    updated.reset();
    manager->updateDesignCollection([&](const QStringList& sets) { updated = sets; });
    ASSERT_TRUE(webfonttest::waitFor([&] { return updated.has_value(); }));
    EXPECT_EQ(*updated, QStringList{storageSetId("Chalk_Lines")});
    // The outdated set is removed from memory and from disk, not replaced in the same step.
    EXPECT_FALSE(manager->hasSet(storageSetId("Chalk_Lines")));
    EXPECT_FALSE(QFileInfo::exists(container(QStringLiteral("DesignsV4/Chalk_Lines"))));
    EXPECT_TRUE(manager->hasSet(storageSetId("Neon")));
    EXPECT_GE(manager->propertiesBySetId(storageSetId("Neon")).value("date").toLongLong(), 0);

    // The version text: only a 2xx answer counts, and a first launch asks nothing.
    server.setRoute(QStringLiteral("/designs/version.txt"), {404, "<Error><Code>NoSuchKey</Code></Error>"});
    // The outer optional is filled when the callback runs, the inner one when there is a text.
    // After the 404 the first is set and the second is empty.
    std::optional<std::optional<QString>> version;
    manager->checkDesignCollectionVersionNumber([&](const std::optional<QString>& text) { version = text; });
    ASSERT_TRUE(webfonttest::waitFor([&] { return version.has_value(); }));
    EXPECT_FALSE(version->has_value());
    server.setRoute(QStringLiteral("/designs/version.txt"), {200, "42\n"});
    version.reset();
    manager->checkDesignCollectionVersionNumber([&](const std::optional<QString>& text) { version = text; });
    ASSERT_TRUE(webfonttest::waitFor([&] { return version.has_value(); }));
    // The answer was "42" with a line break, which must be trimmed before the callback gets it.
    EXPECT_EQ(**version, "42");
}

} // namespace
