// The document package: saving and opening, older types, bad packages,
// resources confined to the document's folders, previews and AI pictures.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using core3test::rectangleLayer;

namespace {

// Returns true only when the file opened and the whole of the data was taken, so a short write
// counts as a failure. Existing content is replaced, since WriteOnly truncates.
bool writeFile(const QString& path, const QByteArray& data)
{
    // QFile creates the file but not its folders, so without this a name such as
    // Resources/Shaders/Custom/s.xml could not be opened for writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened and a file with nothing in it both give an empty array. Tests that
// depend on the content being there assert that it is not empty first.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Encodes a small picture of one colour. The same colour gives the same bytes within a run, so
// tests can compare a whole file with a second call, and different colours tell apart files that
// share a name.
QByteArray png(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Lists the direct children by name and does not go into subfolders. A folder that does not exist
// gives an empty list, just as an empty one does.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    const QDir root(folder);
    // Folders and hidden entries are included, so a stray dot file left in a package would show up
    // in the comparison too.
    for (const QFileInfo& info : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        out.append(info.fileName());
    // The sort is by character code, capitals first, which is why the expected lists put Quicklook
    // before doc.thread.
    out.sort();
    return out;
}

// The result is dereferenced without a check, so the map may hold only values that a property list
// can express.
QByteArray archiveBytes(const QVariantMap& archive)
{
    return *PropertyList::writeXml(archive);
}

} // namespace

// A new fixture is built for each test, so each one has its own container and its own folder for
// packages. The workspace locations are shared by the whole process, which is why they are set
// before a test and reset after it.
class GX3DocumentPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before the locations are filled in, because they take a bare pointer to it. The
        // fixture keeps the ownership.
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = container.filePath(QStringLiteral("Container"));
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
    }
    // Runs before the fixture's members are destroyed, so the workspace has let go of the defaults
    // pointer by the time the object behind it is deleted.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // A document of two plain layers, without rendered previews.
    std::unique_ptr<GX3Document> design()
    {
        // Tests count on this order: index 0 is the background layer of 540 by 300, and index 1 is
        // the smaller layer in front of it.
        auto document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->addLayer(rectangleLayer(QRectF(0, 0, 540, 300)));
        // The layer was handed over to the document in the call above, so it is reached again by
        // its index.
        document->layerAtIndex(0)->setTag(GX3Layer::kTagBackgroundLayer);
        document->addLayer(rectangleLayer(QRectF(20, 30, 100, 40)));
        document->layerAtIndex(1)->setTitle(QStringLiteral("Front"));
        return document;
    }

    // Only forms the path. Nothing is created there until a test saves or writes a package.
    QString packagePath(const QString& name) { return files.filePath(name); }

    // A package made by hand from its files.
    QString handMadePackage(const QString& name, const QMap<QString, QByteArray>& contents)
    {
        // The keys of the map are paths relative to the package folder and the values are the
        // bytes of each file. A key with a slash makes the folder in between.
        const QString path = packagePath(name);
        // A failed write is reported with EXPECT and the loop goes on, since gtest's ASSERT macros
        // cannot be used in a function that returns a value.
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            EXPECT_TRUE(writeFile(QDir(path).filePath(it.key()), it.value()));
        // Makes the package folder when the map is empty and no file has created it. For a folder
        // that exists already this changes nothing.
        QDir().mkpath(path);
        return path;
    }

    // Members are destroyed in reverse order, so the defaults object goes first and the two
    // temporary folders are removed after it.
    QTemporaryDir container;
    QTemporaryDir files;
    std::unique_ptr<UserDefaults> defaults;
};

// Saves a design, opens it in a second document and compares the two archives as parsed maps, so a
// difference is reported by key and not as two unequal blocks of bytes.
TEST_F(GX3DocumentPackageTest, WrittenAndReadBackGivesTheSameArchive)
{
    auto document = design();
    const QString path = packagePath(QStringLiteral("Design.gyx4"));
    ASSERT_TRUE(document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
    // The Quicklook folder is expected even though design() has turned the previews off.
    EXPECT_TRUE(QFileInfo(QDir(path).filePath(QStringLiteral("Quicklook"))).isDir());

    GX3Document opened;
    opened.setWritesPreviews(false);
    ASSERT_TRUE(opened.openURL(path).isOk());
    EXPECT_EQ(opened.fileURL(), path);
    EXPECT_EQ(opened.fileType(), GX3Document::documentType);
    EXPECT_FALSE(opened.isDocumentEdited());
    // Both sides are produced afresh by documentData(), so this compares what the two documents
    // hold in memory and not the file with itself.
    const QVariantMap written = PropertyList::read(document->documentData())->toMap();
    const QVariantMap read = PropertyList::read(opened.documentData())->toMap();
    // QVariantMap returns its keys sorted, so the lists are equal exactly when the two sets of
    // keys are.
    EXPECT_EQ(read.keys(), written.keys());
    for (const QString& key : written.keys())
        EXPECT_EQ(read.value(key), written.value(key)) << key.toStdString();
    // The loop above has already compared the layers as one value. Going through them again by
    // index and key makes a failure name the layer and the key that differ.
    const QVariantList readLayers = read.value(GX3Document::key_layers).toList();
    const QVariantList writtenLayers = written.value(GX3Document::key_layers).toList();
    // The smaller size bounds the loop, so a layer lost on the way does not make it read past the
    // end. The lost layer itself already fails the comparison of the whole list.
    for (qsizetype i = 0; i < std::min(readLayers.size(), writtenLayers.size()); ++i)
        for (const QString& key : writtenLayers[i].toMap().keys())
            EXPECT_EQ(readLayers[i].toMap().value(key), writtenLayers[i].toMap().value(key)) << i << key.toStdString();
    // Opening never writes into the package.
    EXPECT_EQ(filesUnder(path), (QStringList{QStringLiteral("Quicklook"), QStringLiteral("doc.thread")}));
}

// Records a short animation, saves it and plays it back in a second document, checking both the
// stored records and the positions they produce.
TEST_F(GX3DocumentPackageTest, AnAnimationIsSavedAndReadBackWhole)
{
    auto document = design();
    // Layer 0 is used right below, so the test stops here if there is none.
    ASSERT_GT(document->layerCount(), 0);
    GX3Layer* layer = document->layerAtIndex(0);
    // Kept before the move, because the layer's own origin changes below and both ends are
    // compared after opening.
    const QPointF start = layer->originPoint();
    document->addTimelinePoint(1.0);
    document->addTimelinePoint(1.0);
    // Set after the second point was added, so the move by (30, 10) belongs to the point with
    // index 1 while index 0 keeps the starting position.
    document->setValueWithKeyPathForLayer(start + QPointF(30, 10), QStringLiteral("originPoint"), layer);
    document->addTimelinePoint(2.0);
    document->addTimelineLoopPoint(1.5);
    // Recording is ended before the save; the recorder read back is expected to be closed.
    document->stopRecording(nullptr);
    const QString path = packagePath(QStringLiteral("Animated.gyx4"));
    ASSERT_TRUE(document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());

    GX3Document opened;
    opened.setWritesPreviews(false);
    ASSERT_TRUE(opened.openURL(path).isOk());
    GXRecorder* read = opened.recorder();
    // Three timeline points were added and one loop point, and three frames are expected. The test
    // stops on another count, since frames 0 and 1 are visited below.
    ASSERT_EQ(read->frameCount(), 3);
    EXPECT_TRUE(read->recorderClosed());
    EXPECT_TRUE(read->isLoaded());
    EXPECT_EQ(PropertyList::read(opened.documentData())->toMap().value(GX3Document::key_animationRecords),
              PropertyList::read(document->documentData())->toMap().value(GX3Document::key_animationRecords));
    // The later point is visited first, so going to index 0 afterwards also shows that the layer
    // is moved back from it.
    opened.goToTimelinePointIndex(1);
    EXPECT_EQ(opened.layerAtIndex(0)->originPoint(), start + QPointF(30, 10));
    opened.goToTimelinePointIndex(0);
    EXPECT_EQ(opened.layerAtIndex(0)->originPoint(), start);
}

// An older package is made by saving a current one and changing its extension, so its content is
// known to be readable and only the type differs.
TEST_F(GX3DocumentPackageTest, OlderTypeOpensUntitledAndIsNeverWrittenBack)
{
    auto document = design();
    const QString current = packagePath(QStringLiteral("New.gyx4"));
    ASSERT_TRUE(document->saveToURL(current, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
    const QString older = packagePath(QStringLiteral("Old.gyx3"));
    ASSERT_TRUE(QDir().rename(current, older));
    // Taken before opening and compared at the end, after a refused save and an autosave that
    // succeeded.
    const QByteArray before = readFile(QDir(older).filePath(QStringLiteral("doc.thread")));

    GX3Document opened;
    ASSERT_TRUE(opened.openURL(older).isOk());
    // The document does not remember the path it was read from, and its type is already the
    // current one. That leaves a plain save without a target, so it fails below.
    EXPECT_TRUE(opened.fileURL().isEmpty());
    EXPECT_EQ(opened.fileType(), GX3Document::documentType);
    EXPECT_EQ(opened.layerCount(), 2);
    EXPECT_FALSE(opened.save().isOk());
    // Marks the document as changed, so the autosave that follows has something to write. It must
    // succeed without touching the old package.
    opened.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(opened.autosave().isOk());
    EXPECT_EQ(readFile(QDir(older).filePath(QStringLiteral("doc.thread"))), before);
}

// Each of these fails with a message and leaves the document's folder empty:
// nothing of a bad package is copied out.
TEST_F(GX3DocumentPackageTest, BadPackagesAreRefused)
{
    // The loop runs up to and including the limit, which gives kMaxLayers + 1 empty entries: the
    // smallest number that has to be refused.
    QVariantList tooMany;
    for (qsizetype i = 0; i <= GX3Document::kMaxLayers; ++i)
        tooMany.append(QVariantMap{});
    // A minimal archive with nothing but a version. Rows build on it so that the one thing wrong
    // is the thing their name says.
    const QByteArray valid = archiveBytes({{GX3Document::key_version, 1094}});
    const struct
    {
        const char* name;
        // The package's files by relative path. The key doc.thread/x turns doc.thread into a
        // folder, because writeFile() creates the parents of x. Rows that also carry
        // Resources/a.png give the opening something it could wrongly copy out.
        QMap<QString, QByteArray> contents;
    } rows[] = {
        {"no doc.thread", {{QStringLiteral("Resources/a.png"), png(Qt::red)}}},
        {"doc.thread is a folder", {{QStringLiteral("doc.thread/x"), valid}}},
        {"truncated", {{QStringLiteral("doc.thread"), valid.left(valid.size() / 2)},
                       {QStringLiteral("Resources/a.png"), png(Qt::red)}}},
        {"top level an array", {{QStringLiteral("doc.thread"), *PropertyList::writeXml(QVariantList{valid})},
                                {QStringLiteral("Resources/a.png"), png(Qt::red)}}},
        {"layers of the wrong kind",
         {{QStringLiteral("doc.thread"),
           archiveBytes({{GX3Document::key_version, 1094}, {GX3Document::key_layers, QStringLiteral("x")}})}}},
        {"size of the wrong kind",
         {{QStringLiteral("doc.thread"),
           archiveBytes({{GX3Document::key_version, 1094}, {GX3Document::key_documentSize, 5}})}}},
        {"too many layers",
         {{QStringLiteral("doc.thread"),
           archiveBytes({{GX3Document::key_version, 1094}, {GX3Document::key_layers, tooMany}})}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMap<QString, QByteArray> contents = row.contents;
        // The row's name is part of the folder's name, so the packages of different rows never
        // mix.
        const QString path = handMadePackage(QString::fromLatin1(row.name) + QStringLiteral(".gyx4"), contents);
        // A new document for each row, so its folder cannot hold files from the row before.
        GX3Document document;
        const Status opened = document.openURL(path);
        EXPECT_FALSE(opened.isOk());
        // A refusal has to carry a text as well, not just a failed status.
        EXPECT_FALSE(opened.error().isEmpty());
        // filesUnder() gives an empty list for a missing folder too, so it does not matter whether
        // Resources was created.
        EXPECT_TRUE(filesUnder(QDir(document.documentFolder()).filePath(QStringLiteral("Resources"))).isEmpty());
    }
    // An archive that is a list is no document either.
    EXPECT_FALSE(GX3Document::parseArchive(*PropertyList::writeXml(QVariantList{})).isOk());
}

// A package whose archive is missing or does not parse says so in the log,
// with the archive's path.
TEST_F(GX3DocumentPackageTest, AnArchiveThatCannotBeReadIsLoggedWithItsPath)
{
    // The first row has no archive at all. The second has one that opens a dictionary and then
    // ends, so the file can be read but not parsed. Both are expected to give the same kind of
    // message.
    const struct
    {
        const char* name;
        QMap<QString, QByteArray> contents;
    } rows[] = {
        {"Missing", {{QStringLiteral("Resources/a.png"), png(Qt::red)}}},
        {"Truncated", {{QStringLiteral("doc.thread"), QByteArrayLiteral("<?xml version=\"1.0\"?><plist><dict>")}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMap<QString, QByteArray> contents = row.contents;
        const QString path = handMadePackage(QString::fromLatin1(row.name) + QStringLiteral(".gyx4"), contents);
        // Declared before the document is opened, and anew for each row, so the count below is
        // that of one opening.
        core3test::LogCapture log;
        GX3Document document;
        EXPECT_FALSE(document.openURL(path).isOk());
        // The log is expected to hold the absolute path of the archive inside the package, so the
        // path is made absolute here before the comparison.
        const QString archive = QDir(QFileInfo(path).absoluteFilePath()).filePath(QStringLiteral("doc.thread"));
        const QStringList lines = log.messages().filter(QStringLiteral("error parsing document file: "));
        // Exactly one message per failed opening. On another count all captured messages are
        // printed, and the test stops before lines.first() is used.
        ASSERT_EQ(lines.size(), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
        // The filter accepts the text anywhere in a message; this asks for it at the beginning.
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("error parsing document file: ")));
        EXPECT_TRUE(lines.first().contains(archive)) << lines.first().toStdString();
    }
}

// Builds an archive with two good layers and two bad ones, then checks that the good ones open and
// that neither a save nor an autosave replaces the damaged file.
TEST_F(GX3DocumentPackageTest, DamagedLayersAreSkippedAndTheDocumentIsBroken)
{
    auto source = design();
    QVariantMap archive = PropertyList::read(source->documentData())->toMap();
    QVariantList layers = archive.value(GX3Document::key_layers).toList();
    // Both insertions go to index 1. The list becomes background, hostile, Front after the first,
    // and background, Bad, hostile, Front after the second, so the bad entries lie between good
    // layers and loading has to go on past them.
    layers.insert(1, QStringLiteral("hostile"));
    // This entry is a map, as a layer should be, but its data source is a string. The other bad
    // entry is no map at all.
    layers.insert(1, QVariantMap{{GX3Layer::key_layerTitle, QStringLiteral("Bad")},
                                 {GX3Layer::key_dataSource, QStringLiteral("garbage")},
                                 {GX3Layer::key_layerVersion, 1094}});
    // Inserting under an existing key replaces its value, so the rest of the archive stays as the
    // design wrote it.
    archive.insert(GX3Document::key_layers, layers);
    const QString path = handMadePackage(QStringLiteral("Damaged.gyx4"), {{QStringLiteral("doc.thread"), archiveBytes(archive)}});
    const QByteArray before = readFile(QDir(path).filePath(QStringLiteral("doc.thread")));

    GX3Document document;
    document.setWritesPreviews(false);
    ASSERT_TRUE(document.openURL(path).isOk());
    // Four entries were in the list and the two good ones remain.
    EXPECT_EQ(document.layerCount(), 2);
    EXPECT_TRUE(document.isBroken());
    EXPECT_FALSE(document.skippedLayers().isEmpty());
    EXPECT_FALSE(document.save().isOk()) << "Save asks for a new file";
    // With a change pending the autosave succeeds, yet the bytes of the opened package must stay
    // the same: skipped layers would be lost if it wrote there.
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(readFile(QDir(path).filePath(QStringLiteral("doc.thread"))), before) << "no autosave in place";
}

// Opens two packages side by side that both hold Resources/a.png, in different colours. If the
// documents shared a folder, one picture would replace the other.
TEST_F(GX3DocumentPackageTest, ResourcesGoToTheDocumentsOwnFolder)
{
    // Both packages use the same archive, so only their resource files differ.
    const QByteArray thread = design()->documentData();
    const QString first = handMadePackage(QStringLiteral("A.gyx4"),
                                          {{QStringLiteral("doc.thread"), thread},
                                           {QStringLiteral("Resources/a.png"), png(Qt::red)},
                                           {QStringLiteral("Resources/Shaders/Custom/s.xml"), "<doc/>"},
                                           {QStringLiteral("Source Images/photo.png"), png(Qt::blue)}});
    const QString second = handMadePackage(QStringLiteral("B.gyx4"), {{QStringLiteral("doc.thread"), thread},
                                                                        {QStringLiteral("Resources/a.png"), png(Qt::green)}});
    GX3Document a;
    GX3Document b;
    ASSERT_TRUE(a.openURL(first).isOk());
    ASSERT_TRUE(b.openURL(second).isOk());
    const QString aResources = QDir(a.documentFolder()).filePath(QStringLiteral("Resources"));
    const QString bResources = QDir(b.documentFolder()).filePath(QStringLiteral("Resources"));
    EXPECT_NE(aResources, bResources);
    EXPECT_EQ(readFile(QDir(aResources).filePath(QStringLiteral("a.png"))), png(Qt::red));
    EXPECT_EQ(readFile(QDir(bResources).filePath(QStringLiteral("a.png"))), png(Qt::green));
    // A file from Source Images is found directly in Resources, without its old folder.
    EXPECT_EQ(readFile(QDir(aResources).filePath(QStringLiteral("photo.png"))), png(Qt::blue));
    // Folders below Resources are kept, in contrast to Source Images above.
    EXPECT_EQ(readFile(QDir(aResources).filePath(QStringLiteral("Shaders/Custom/s.xml"))), QByteArray("<doc/>"));
    // Nothing of a document lands in the user's shared folders.
    EXPECT_FALSE(QFileInfo::exists(QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Shaders/Custom/s.xml"))));
    // Layers find their files through the data provider's package folder, so it has to be the
    // folder of the document that holds them.
    EXPECT_EQ(a.layerAtIndex(0)->dataProvider2D()->packageFolder(), a.documentFolder());
    // A layer added after opening looks its files up there too.
    a.addLayerWithUndo(rectangleLayer(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(a.layerAtIndex(a.layerCount() - 1)->dataProvider2D()->packageFolder(), a.documentFolder());
    // Declared outside the inner scope, because the path is checked again after the document has
    // been destroyed.
    QString closedFolder;
    {
        GX3Document closing;
        closedFolder = closing.documentFolder();
        EXPECT_TRUE(QFileInfo(closedFolder).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(closedFolder)) << "a closed document's folder goes with it";
}

// A picture waiting in this run's resources folder (pasted or dropped) is
// saved into the package, and the texture that names it comes back from the
// package in a later run, which no longer has the run's copy.
TEST_F(GX3DocumentPackageTest, ARunsPictureIsSavedAndItsTextureComesBackFromThePackage)
{
    // The bare file name serves both as the file in the run's folder and as the texture's
    // reference; no path is stored with it.
    const QString name = QStringLiteral("image_img42-0.png");
    const QString waiting = QDir(GXWorkspace::getSandboxResourcesPath()).filePath(name);
    ASSERT_TRUE(writeFile(waiting, png(Qt::red)));
    auto document = design();
    GX3StyleUnit2D* style = document->layerAtIndex(1)->styleUnit2D();
    style->textureUnit()->setDataRef(name);
    style->setFillType(GX3StyleUnit2D::FillTexture);
    const QString path = packagePath(QStringLiteral("Pasted.gyx4"));
    ASSERT_TRUE(document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
    // Checked before the package's file, so that a picture turned down during the save is named in
    // the output.
    EXPECT_TRUE(document->refusedResources().isEmpty()) << document->refusedResources().join(u' ').toStdString();
    EXPECT_EQ(readFile(QDir(path).filePath(QStringLiteral("Resources/") + name)), png(Qt::red));

    // Removes the only copy outside the package, so a texture found after reopening must have come
    // from the package.
    ASSERT_TRUE(QFile::remove(waiting));
    GX3Document reopened;
    ASSERT_TRUE(reopened.openURL(path).isOk());
    // Converted to a known format before single pixels are read.
    const QImage texture =
        reopened.layerAtIndex(1)->styleUnit2D()->textureUnit()->texture().toQImage().convertToFormat(QImage::Format_ARGB32);
    // Stops on another size, so the pixel read below lies inside the picture. The size of 4 by 4
    // is the one png() makes.
    ASSERT_EQ(texture.size(), QSize(4, 4));
    EXPECT_EQ(texture.pixelColor(1, 1), QColor(Qt::red));
}

// Opens the same package in two documents and closes them one at a time, watching whether the
// family is known to Qt's font database.
TEST_F(GX3DocumentPackageTest, PackageFontsLiveAsLongAsTheirLastDocument)
{
    // The family name that Qt reports for the font, not its file name.
    const QString family = QStringLiteral("Glyphex Package Mono");
    const QByteArray font = readFile(TestPaths::testData(QStringLiteral("Fonts/GlyphexPackageMono.ttf")));
    const QByteArray installed = readFile(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
    // These two must hold beforehand: with an empty font file, or with the family already
    // installed, the checks after opening would prove nothing.
    ASSERT_FALSE(font.isEmpty());
    ASSERT_FALSE(QFontDatabase::families().contains(family));
    const QByteArray thread = design()->documentData();
    const QString path = handMadePackage(QStringLiteral("Fonts.gyx4"),
                                         {{QStringLiteral("doc.thread"), thread},
                                          {QStringLiteral("Resources/Fonts/GlyphexPackageMono.ttf"), font},
                                          {QStringLiteral("Resources/Fonts/DejaVuSans.ttf"), installed},
                                          {QStringLiteral("Resources/Fonts/Broken.otf"), "not a font"}});
    // Asked before a document is opened, so the answer describes the system and not what the
    // package may add.
    const bool dejaVuInstalled = QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"));

    // Held by pointer so that the test can decide when each document is closed.
    auto first = std::make_unique<GX3Document>();
    ASSERT_TRUE(first->openURL(path).isOk());
    EXPECT_TRUE(QFontDatabase::families().contains(family));
    // The broken file is refused; a face the system has is never shadowed.
    QStringList registered;
    // Reduced to file names, since the registered files are compared without regard to the folder
    // they lie in.
    for (const QString& file : first->documentFontFiles())
        registered.append(QFileInfo(file).fileName());
    EXPECT_FALSE(registered.contains(QStringLiteral("Broken.otf")));
    EXPECT_TRUE(registered.contains(QStringLiteral("GlyphexPackageMono.ttf")));
    // Only a system that has this family can show that the package's copy is left out, so the
    // check is skipped elsewhere.
    if (dejaVuInstalled) {
        EXPECT_FALSE(registered.contains(QStringLiteral("DejaVuSans.ttf")));
    }

    auto second = std::make_unique<GX3Document>();
    ASSERT_TRUE(second->openURL(path).isOk());
    EXPECT_EQ(second->documentFontFiles().size(), first->documentFontFiles().size()) << "one registration, shared";
    // The order matters here: while the second document is open the family must stay, and only
    // closing that one too removes it.
    first.reset();
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << "still carried by the second document";
    second.reset();
    EXPECT_FALSE(QFontDatabase::families().contains(family)) << "dropped with the last document carrying it";
}

// Sets up one file in the document, one of the same relative path in the user's folder, one
// outside both and a link leading out, then asks for each through a different form of reference.
TEST_F(GX3DocumentPackageTest, ResourceNamesAreConfined)
{
    GX3Document document;
    const QString own = QDir(document.documentFolder()).filePath(QStringLiteral("Resources"));
    // The two shaders have the same relative path but different text, so the content tells which
    // of them was found.
    ASSERT_TRUE(writeFile(QDir(own).filePath(QStringLiteral("Shaders/Custom/a.xml")), "document's"));
    const QString userShader = QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Shaders/Custom/a.xml"));
    ASSERT_TRUE(writeFile(userShader, "user's"));
    ASSERT_TRUE(writeFile(files.filePath(QStringLiteral("outside.png")), png(Qt::red)));
    // The link lies inside Resources but points to the test's folder, so out/outside.png looks
    // like a path within Resources while the file is really elsewhere.
    ASSERT_TRUE(QFile::link(files.path(), QDir(own).filePath(QStringLiteral("out"))));

    // Counted from Resources, Images/../../../x.png goes into Images, back out, and then two
    // levels up, which ends at the same level as ../../x. The last row is an absolute path into
    // the user's shaders: it is accepted, and its name is only a.xml.
    const struct
    {
        QString reference;
        bool allowed;
        QString name;
    } rows[] = {
        {QStringLiteral("../../x"), false, {}},
        {QStringLiteral("Images/../../../x.png"), false, {}},
        {files.filePath(QStringLiteral("outside.png")), false, {}},
        {QStringLiteral("out/outside.png"), false, {}},
        {QStringLiteral("Shaders/Custom/a.xml"), true, QStringLiteral("Shaders/Custom/a.xml")},
        {userShader, true, QStringLiteral("a.xml")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reference.toStdString());
        // Fresh strings for each row, so a name or an error from the row before cannot satisfy the
        // checks.
        QString name;
        QString error;
        const QString resolved = document.resolveResource(row.reference, &name, &error);
        // An empty path means refusal. An accepted reference must also give the expected name, and
        // a refused one an error text.
        EXPECT_EQ(!resolved.isEmpty(), row.allowed) << error.toStdString();
        if (row.allowed)
            EXPECT_EQ(name, row.name);
        else
            EXPECT_FALSE(error.isEmpty());
    }
    // The document's own shader wins over the user's of the same name.
    QString name;
    const QString shader = document.resolveResource(QStringLiteral("Shaders/Custom/a.xml"), &name, nullptr);
    EXPECT_EQ(readFile(shader), QByteArray("document's"));
}

// Builds the package in memory three times, as a template, during an autosave and as a user's
// save, and compares what happens to the cached pictures.
TEST_F(GX3DocumentPackageTest, TemplatePackagesAndCachedPreviews)
{
    auto document = design();
    // design() turns previews off, and this test is about them.
    document->setWritesPreviews(true);
    GXWorkspace::userDefaults().setBool(true, QStringLiteral("GXSaveAsTemplate"));
    Result<FileWrapper> package = document->fileWrapperOfType(GX3Document::documentType);
    // Switched off again before the assertion, so the two later packages are not built as
    // templates and a failure does not leave the setting on.
    GXWorkspace::userDefaults().setBool(false, QStringLiteral("GXSaveAsTemplate"));
    ASSERT_TRUE(package.isOk());
    QStringList names;
    for (const FileWrapper& child : package->fileWrappers())
        names.append(child.filename());
    // The list is not sorted here, so the order of the package's children is checked too, and so
    // is the absence of others.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Quicklook"), QStringLiteral("doc.thread")}));
    const QByteArray rendered = readFile(document->cachedThumbnailPath());
    ASSERT_FALSE(rendered.isEmpty()) << "the first save renders and caches";

    // An autosave reuses the cached pictures without rendering.
    ASSERT_TRUE(writeFile(document->cachedThumbnailPath(), "cached thumbnail"));
    // Plain text in place of JPEG data: it can only appear in the package if the cached bytes are
    // passed on as they are.
    ASSERT_TRUE(writeFile(document->cachedPreviewPath(), "cached preview"));
    document->setAutosavesInProgress(true);
    package = document->fileWrapperOfType(GX3Document::documentType);
    // Points into the package held above, so it must not be used once that variable is assigned
    // again further down.
    const FileWrapper* quicklook = package->fileWrapperNamed(QStringLiteral("Quicklook"));
    ASSERT_NE(quicklook, nullptr);
    EXPECT_EQ(*quicklook->fileWrapperNamed(QStringLiteral("Thumbnail.jpg"))->regularFileContents(),
              QByteArray("cached thumbnail"));
    EXPECT_EQ(*quicklook->fileWrapperNamed(QStringLiteral("Preview.jpg"))->regularFileContents(),
              QByteArray("cached preview"));

    // A user's save renders them anew and overwrites the cache.
    document->setAutosavesInProgress(false);
    // Asks for new pictures with the next package. Building it uses up the request, which is why
    // the flag is expected to be off at the end.
    document->setShouldSavePreview(true);
    package = document->fileWrapperOfType(GX3Document::documentType);
    // The cache held the placeholder text, so different content shows that it was overwritten.
    EXPECT_NE(readFile(document->cachedThumbnailPath()), QByteArray("cached thumbnail"));
    EXPECT_FALSE(document->shouldSavePreview());
}

// The archive claims a preview snapshot, but the package has only a thumbnail and no Preview.jpg.
TEST_F(GX3DocumentPackageTest, OpeningWithoutAPreviewClearsTheSnapshotFlag)
{
    QVariantMap archive = PropertyList::read(design()->documentData())->toMap();
    archive.insert(GX3Document::key_isPreviewSnapshotted, true);
    const QString path = handMadePackage(QStringLiteral("Snap.gyx4"), {{QStringLiteral("doc.thread"), archiveBytes(archive)},
                                                                        {QStringLiteral("Quicklook/Thumbnail.jpg"), "t"}});
    GX3Document document;
    ASSERT_TRUE(document.openURL(path).isOk());
    EXPECT_FALSE(document.isPreviewSnapshotted());
    // The thumbnail that is there still reaches the cache, although the flag was cleared.
    EXPECT_EQ(readFile(document.cachedThumbnailPath()), QByteArray("t"));
}

// Matches picture files to history entries by the number in their names. The files count from 1
// and the list from 0, so aimage_002.png belongs to read[1].
TEST_F(GX3DocumentPackageTest, EveryAIResultComesBackByEntryNumber)
{
    const QVariantMap params{{QStringLiteral("p"), 1}};
    QVariantList history;
    // Each of the 1001 entries asks for image index 7, more than any has pictures for, and the
    // list is long enough to need both three-digit and four-digit file numbers.
    for (int i = 0; i < 1001; ++i)
        history.append(QVariantMap{{GX3Document::key_params, params}, {GX3Document::key_imageIndex, 7}});
    QVariantMap archive{{GX3Document::key_version, 1094},
                        {GX3Document::key_aiParams, QVariantMap{{GX3Document::key_params, params},
                                                                {GX3Document::key_history, history}}}};
    const QString path = handMadePackage(
        QStringLiteral("AI.gyx4"),
        {{QStringLiteral("doc.thread"), archiveBytes(archive)},
         {QStringLiteral("Resources/AImages/aimage_002.png"), png(Qt::red)},
         {QStringLiteral("Resources/AImages/aiseqimage_02_002.png"), png(Qt::green)},
         {QStringLiteral("Resources/AImages/aiseqimage_03_002.png"), png(Qt::blue)},
         {QStringLiteral("Resources/AImages/aimage_1000.png"), png(Qt::black)},
         {QStringLiteral("Resources/AImages/aimage_999.png"), png(Qt::white)}});
    GX3Document document;
    ASSERT_TRUE(document.openURL(path).isOk());
    const QList<QVariantMap>& read = document.aiGeneratedHistoryArray();
    // Stops on another size, because entries up to index 999 are read below.
    ASSERT_EQ(read.size(), 1001);
    // No file has the number 001, so the first entry has no results.
    EXPECT_EQ(GX3Document::aiHistoryResultCount(read[0]), 0);
    // The results are kept as their files, decoded when shown.
    EXPECT_FALSE(read[1].contains(GX3Document::key_images));
    // One aimage file and two aiseqimage files end in 002. In the latter the first number is the
    // place in the sequence and the second is the entry.
    EXPECT_EQ(GX3Document::aiHistoryResultCount(read[1]), 3);
    // Must come before the next check, which asks for a decoded picture. Counting the results has
    // not decoded one.
    EXPECT_EQ(document.aiHistoryPictures().decodeCount(), 0u);
    // Index 2 is the third result, the blue picture from aiseqimage_03_002.png.
    EXPECT_EQ(document.aiHistoryResult(read[1], 2).pixelColor(0, 0), QColor(Qt::blue));
    // The stored index 7 becomes 2, the last of three results.
    EXPECT_EQ(read[1].value(GX3Document::key_imageIndex).toULongLong(), 2u) << "clamped to the results";
    // As text, aimage_1000 sorts before aimage_999. White at 998 and black at 999 show that the
    // number decides and not the order of the names.
    EXPECT_EQ(read[998].value(GX3Document::key_imagesData).toList(), QVariantList{png(Qt::white)});
    EXPECT_EQ(read[999].value(GX3Document::key_imagesData).toList(), QVariantList{png(Qt::black)});
}

// Checks how a save moves two stored numbers: when the count has reached the range, the range
// grows by one and the count returns to 0.
TEST_F(GX3DocumentPackageTest, RequestSetPromptCounts)
{
    auto document = design();
    const QString path = packagePath(QStringLiteral("Count.gyx4"));
    // Hides the fixture's member of the same name for the rest of this test.
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const QString range = QStringLiteral("GXDesignGalleryToSubscribeRequestPromptDialogShowRange");
    const QString count = QStringLiteral("GXDesignGalleryToSubscribeRequestPromptDialogShowCount");
    const struct
    {
        qint64 count;
        qint64 expectedRange;
        qint64 expectedCount;
    } rows[] = {{3, 4, 3}, {4, 5, 0}, {5, 6, 0}};
    // The range carries over from row to row, so their order matters. A count of 3 is below 4 and
    // changes nothing, 4 reaches 4 and gives 5, and 5 reaches 5 and gives 6.
    for (const auto& row : rows) {
        defaults.setInteger(row.count, count);
        ASSERT_TRUE(document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
        // Before the first change there may be no stored range, and the test takes 4 in that case.
        EXPECT_EQ(defaults.objectForKey(range).isValid() ? defaults.integerForKey(range) : 4, row.expectedRange);
        EXPECT_EQ(defaults.integerForKey(count), row.expectedCount);
    }
    // Autosaves are not counted.
    defaults.setInteger(9, count);
    // The count of 9 is above the range of 6 reached by now, so a counted save would have set it
    // to 0. Staying at 9 shows that the autosave left it alone.
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document->autosave().isOk());
    EXPECT_EQ(defaults.integerForKey(count), 9);
}
