/*
 * Checks how a picture-backed data source finds, loads, archives and refuses picture files. The
 * tests write small PNG files into a workspace on disk, hand the source a name or an absolute
 * path, and follow it through path resolution to the loaded image. One picture with a red and a
 * transparent half serves the loading tests, so a shared check can tell that colour is dropped and
 * alpha kept. Other tests count change notifications and feed in archives with wrong value types.
 */
#include "Sources/Core3/Content/GX3ImageDataSource.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using core3test::SourceObserver;

class GX3ImageDataSourceTest : public GXWorkspaceFixture
{
protected:
    // A 4 × 2 picture: left half opaque red, right half transparent.
    QString writePicture(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(4, 2, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels. Without this fill the right half could come out
        // with any alpha.
        picture.fill(Qt::transparent);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                picture.setPixelColor(x, y, QColor(200, 0, 0, 255));
        // An EXPECT is needed because a failing ASSERT returns without a value, which a function
        // returning QString cannot do.
        EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
        return path;
    }

    QString content(const QString& relative) const { return GXWorkspace::contentPath() + QLatin1Char('/') + relative; }
    QString resources(const QString& relative) const
    {
        return GXWorkspace::getSandboxResourcesPath() + QLatin1Char('/') + relative;
    }
};

// Tells whether the loaded image is the test picture turned white: the red columns 0 and 1 must be
// opaque white and column 3 must stay transparent. A failing ASSERT leaves this helper but not the
// calling test, which goes on.
void expectSilhouette(const Image& image)
{
    ASSERT_FALSE(image.isNull());
    const QImage pixels = image.toQImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(pixels.size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(pixels.pixelColor(0, y), QColor(255, 255, 255, 255));
        EXPECT_EQ(pixels.pixelColor(1, y), QColor(255, 255, 255, 255));
        EXPECT_EQ(pixels.pixelColor(3, y).alpha(), 0);
    }
}

} // namespace

TEST_F(GX3ImageDataSourceTest, ContentPictureIsArchivedRelativeAndLoadsBackAsAWhiteSilhouette)
{
    const QString path = writePicture(content(QStringLiteral("Clipart/pic.png")));
    GX3ImageDataSource source(path);
    EXPECT_EQ(source.sourceType(), GX3SourceTypeImage);
    EXPECT_TRUE(source.isImageSource());
    EXPECT_EQ(source.imagePath(), path);
    EXPECT_EQ(source.bezierPathArray(), nullptr);
    EXPECT_EQ(source.bezierPathArrayForSize(QSizeF(10, 10)), nullptr);

    const QVariantMap archive = source.serialize();
    EXPECT_EQ(archive.value(GX3DataSource::key_layerSourceType).toInt(), 2);
    EXPECT_EQ(archive.value(GX3ImageDataSource::key_imagePath).toString(), QStringLiteral("Clipart/pic.png"));

    // The source read back knows just the relative name, so its picture can load only if that name
    // is looked up in the content folder again.
    const auto back = GX3DataSource::fromDictionary<GX3ImageDataSource>(archive);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->imagePath(), QStringLiteral("Clipart/pic.png"));
    expectSilhouette(back->sourceImage());
    expectSilhouette(back->image());
    EXPECT_TRUE(back->cacheValid());
}

TEST_F(GX3ImageDataSourceTest, RelativeNamesResolveInTheAllowedFolders)
{
    struct Case
    {
        const char* what;
        QString file; // written
        QString name; // handed in
    };
    // The file names differ from case to case because files of earlier cases stay on disk, and a
    // shared name could be found in the wrong folder. In the last case e.pdf is asked for but just
    // e.png exists, so the resolver has to swap the suffix.
    const std::vector<Case> cases = {
        {"container resources", resources(QStringLiteral("a.png")), QStringLiteral("a.png")},
        {"content library", content(QStringLiteral("Clipart/b.png")), QStringLiteral("Clipart/b.png")},
        {"textures folder", content(QStringLiteral("Textures/c.png")), QStringLiteral("c.png")},
        {"texture images", content(QStringLiteral("Textures/Images/d.png")), QStringLiteral("d.png")},
        {"PNG in place of a PDF", resources(QStringLiteral("e.png")), QStringLiteral("e.pdf")},
    };
    for (const Case& c : cases) {
        writePicture(c.file);
        GX3ImageDataSource source(c.name);
        Result<QString> resolved = source.resolvedImagePath();
        ASSERT_TRUE(resolved) << c.what << ": " << resolved.error().toStdString();
        EXPECT_EQ(QFileInfo(*resolved).canonicalFilePath(), QFileInfo(c.file).canonicalFilePath()) << c.what;
        expectSilhouette(source.sourceImage());
    }
    GX3ImageDataSource missing(QStringLiteral("nowhere.png"));
    EXPECT_FALSE(missing.resolvedImagePath());
    EXPECT_TRUE(missing.sourceImage().isNull());
    EXPECT_TRUE(missing.image().isNull());
}

TEST_F(GX3ImageDataSourceTest, PackagePicturesLoadOnceTheDocumentSetsItsPackage)
{
    const QString package = path(QStringLiteral("Design.gyx4"));
    const QString file = writePicture(package + QStringLiteral("/Resources/p.png"));
    GX3ImageDataSource source(QStringLiteral("p.png"));
    // This early request fails, and the failure must not stick: the same source has to load p.png
    // once setPackageFolder is called.
    EXPECT_TRUE(source.sourceImage().isNull());

    SourceObserver observer(source);
    source.setPackageFolder(package);
    EXPECT_EQ(observer.notifications, 1);
    expectSilhouette(source.sourceImage());

    // An absolute path inside the package is accepted and archived relative
    // to the package's resources.
    GX3ImageDataSource absolute;
    EXPECT_FALSE(absolute.setImagePath(file)); // package not known yet
    absolute.setPackageFolder(package);
    ASSERT_TRUE(absolute.setImagePath(file));
    expectSilhouette(absolute.sourceImage());
    EXPECT_EQ(absolute.serialize().value(GX3ImageDataSource::key_imagePath).toString(), QStringLiteral("p.png"));
}

TEST_F(GX3ImageDataSourceTest, ChangingThePathInvalidatesOnceAndTheSamePathNotAtAll)
{
    writePicture(resources(QStringLiteral("one.png")));
    writePicture(resources(QStringLiteral("two.png")));
    GX3ImageDataSource source(QStringLiteral("one.png"));
    // Fills the cache first. A change to invalid needs a valid cache to start from, and the single
    // false expected in observer.changes below depends on that.
    source.image();
    ASSERT_TRUE(source.cacheValid());
    SourceObserver observer(source);

    EXPECT_TRUE(source.setImagePath(QStringLiteral("one.png")));
    EXPECT_EQ(observer.notifications, 0);
    EXPECT_TRUE(observer.changes.empty());

    EXPECT_TRUE(source.setImagePath(QStringLiteral("two.png")));
    EXPECT_EQ(observer.notifications, 1);
    EXPECT_EQ(observer.changes, std::vector<bool>{false});
    EXPECT_FALSE(source.image().isNull());

    // A picture handed in directly replaces the loaded one.
    const Image own = Image::imageWithQImage(QImage(3, 3, QImage::Format_ARGB32_Premultiplied));
    source.setSourceImage(own);
    EXPECT_EQ(observer.notifications, 2);
    EXPECT_TRUE(source.image().isSameImage(own));
}

TEST_F(GX3ImageDataSourceTest, PathsOutsideTheAllowedFoldersAreRefused)
{
    const QString outside = writePicture(path(QStringLiteral("elsewhere/secret.png")));
    QDir().mkpath(GXWorkspace::getSandboxResourcesPath());
    // Both links lie inside allowed folders but lead out of them, so a check on the spelling of
    // the path alone would let them pass. QFile::link makes no parent folders, hence the mkpath
    // calls.
    ASSERT_TRUE(QFile::link(outside, resources(QStringLiteral("link.png"))));
    QDir().mkpath(GXWorkspace::contentPath());
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), content(QStringLiteral("Linked"))));
    writePicture(resources(QStringLiteral("fine.png")));

    // The last entry begins with the content folder's own path and then climbs out with "..", so
    // comparing prefixes before the dots are resolved would accept it.
    const std::vector<QString> refused = {
        outside,
        QStringLiteral("/etc/passwd"),
        QStringLiteral("../elsewhere/secret.png"),
        QStringLiteral("Clipart/../../../../elsewhere/secret.png"),
        QStringLiteral("link.png"),
        content(QStringLiteral("Linked/secret.png")),
        GXWorkspace::contentPath() + QStringLiteral("/../elsewhere/secret.png"),
    };
    for (const QString& name : refused) {
        GX3ImageDataSource source(QStringLiteral("fine.png"));
        EXPECT_FALSE(source.setImagePath(name)) << name.toStdString();
        EXPECT_EQ(source.imagePath(), QStringLiteral("fine.png")) << name.toStdString();

        GX3ImageDataSource read;
        EXPECT_FALSE(read.deserialize({{GX3ImageDataSource::key_imagePath, name}}, 1094.0)) << name.toStdString();
        EXPECT_TRUE(read.imagePath().isEmpty());
        EXPECT_TRUE(read.sourceImage().isNull());
    }
}

TEST_F(GX3ImageDataSourceTest, HostileArchivesAndBrokenPictures)
{
    struct Case
    {
        const char* what;
        QVariantMap archive;
        bool read;
    };
    // QVariant would convert 12 or a byte array to a string, so the type itself has to be checked.
    // Missing keys and a well-formed path to a file that does not exist still count as readable,
    // though no picture loads.
    const std::vector<Case> cases = {
        {"no keys", {}, true},
        {"path that is a number", {{"image path", 12}}, false},
        {"path that is a list", {{"image path", QVariantList{"a.png"}}}, false},
        {"path that is data", {{"image path", QByteArray("a.png")}}, false},
        {"allow transformation as a map", {{"allow transformation", QVariantMap()}}, false},
        {"a path no folder has", {{"image path", "missing/none.png"}}, true},
    };
    for (const Case& c : cases) {
        GX3ImageDataSource source;
        EXPECT_EQ(source.deserialize(c.archive, 1094.0), c.read) << c.what;
        EXPECT_TRUE(source.sourceImage().isNull()) << c.what;
    }

    // A file that is not a picture leaves the source without one.
    writeFile(resources(QStringLiteral("broken.png")), QByteArray("\x89PNG\r\n\x1a\n and then nothing", 25));
    // The file carries the eight-byte PNG signature and then plain text, so its opening bytes look
    // right and it takes decoding to show that there is no picture.
    GX3ImageDataSource broken(QStringLiteral("broken.png"));
    EXPECT_TRUE(broken.sourceImage().isNull());
    EXPECT_TRUE(broken.image().isNull());

    // Without a path or picture there is no "image path".
    EXPECT_FALSE(GX3ImageDataSource().serialize().contains(GX3ImageDataSource::key_imagePath));
}
