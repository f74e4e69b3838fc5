/*
 * Checks how pictures are found by name, how template images are made and cached, and which files
 * a folder scan collects into a list of items. Most tests write small pictures into the fixture's
 * folders, call static GXWorkspace functions, then tell the results apart by size, by pixel colour
 * or by image identity. The caches outlive a single test, so the fixture empties the template
 * cache around each one, and generated names keep other entries apart. The tests of cache keys and
 * shipped pictures run without that fixture.
 */
#include "Sources/Environment/GXWorkspace.h"

#include "GXWorkspaceFixture.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QColor>
#include <QImage>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The picture and template caches are process-wide: every name a test uses
// is its own.
QString uniqueName(const QString& base)
{
    // The id is 32 hex digits without braces or hyphens and goes at the very end, so callers add
    // the extension afterwards: "wood" becomes "wood_<id>", then "wood_<id>.png". A folder in the
    // base survives, as "Shapes/star" does below.
    return base + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128);
}

// Adds an empty template image cache to what the base fixture sets up. Pictures registered by name
// are not cleared here, so tests that load them still need uniqueName.
class GXWorkspaceImagesTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, so its set-up is complete before the cache is emptied and
        // the test body starts.
        GXWorkspaceFixture::SetUp();
        ImageAdditions::clearTemplateImagesCache();
    }

    void TearDown() override
    {
        // The reverse order of SetUp: template images made from this test's bundle are dropped
        // before the base fixture is torn down, and the next test starts without them.
        ImageAdditions::clearTemplateImagesCache();
        GXWorkspaceFixture::TearDown();
    }

    // A picture file of one colour whose size tells it apart.
    static void writePicture(const QString& filePath, QSize size, QColor color = Qt::red, const char* format = nullptr)
    {
        // QImage::save does not create folders, so a name such as "Shapes/star_<id>.png" needs its
        // parent made first.
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        // With a null format QImage picks the file type from the extension. A failed assertion
        // returns from this helper alone and marks the test as failed; the calling test still runs
        // on.
        ASSERT_TRUE(image.save(filePath, format)) << filePath.toStdString();
    }

    // Reduces the items to their paths in list order, so one comparison with a QStringList checks
    // which files were taken, how often and in what order.
    static QStringList paths(const GXWorkspace::TextureMaterialItems& items)
    {
        QStringList result;
        for (const auto& item : items)
            result.append(item->path());
        return result;
    }
};

// ---- Pictures by name ----------------------------------------------------------------

TEST_F(GXWorkspaceImagesTest, LoadImageByNameLooksInEachPlaceInTurn)
{
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    const QString textures = GXWorkspace::texturesFolder();
    const QString content = GXWorkspace::contentPath();

    // One name in two folders with different sizes: getting 3x3 back proves the resources folder
    // won, while 4x4 would mean the textures were asked first.
    const QString inResources = uniqueName(QStringLiteral("both")) + QStringLiteral(".png");
    writePicture(resources + QLatin1Char('/') + inResources, {3, 3});
    writePicture(textures + QLatin1Char('/') + inResources, {4, 4});
    // Kept without an extension, because the file is stored as ".png" but asked for as ".pdf" and
    // ".PDF".
    const QString wood = uniqueName(QStringLiteral("wood"));
    writePicture(textures + QLatin1Char('/') + wood + QStringLiteral(".png"), {5, 5});
    const QString inContent = uniqueName(QStringLiteral("Shapes/star")) + QStringLiteral(".png");
    writePicture(content + QLatin1Char('/') + inContent, {6, 6});
    // Requested below under a folder that is not its own, so it can be found only by its file
    // name, in the resources folder.
    const QString copied = uniqueName(QStringLiteral("pic")) + QStringLiteral(".jpg");
    writePicture(resources + QLatin1Char('/') + copied, {7, 7}, Qt::red, "JPG");
    const QString outside = path(uniqueName(QStringLiteral("outside")) + QStringLiteral(".png"));
    writePicture(outside, {8, 8});

    struct Case
    {
        QString name;
        // A default QSizeF is -1 by -1, which isEmpty() reports as empty, so "{}" in the table
        // marks a name that must give no picture.
        QSizeF size; // empty: no picture
    };
    const std::vector<Case> cases{
        {inResources, {3, 3}},                       // the resources folder before the textures
        {wood + QStringLiteral(".pdf"), {5, 5}},     // a PDF texture as its PNG
        {wood + QStringLiteral(".PDF"), {5, 5}},
        {inContent, {6, 6}},                         // the content library
        {QStringLiteral("/Users/x/") + copied, {7, 7}}, // an old absolute path: its copy
        {outside, {8, 8}},                           // an absolute path: the file itself
        {uniqueName(QStringLiteral("missing")) + QStringLiteral(".png"), {}},
        {QStringLiteral("/nowhere/") + uniqueName(QStringLiteral("x")) + QStringLiteral(".png"), {}},
        // Relative names never leave the folders, even to a file that exists.
        {QStringLiteral("../../../") + QFileInfo(outside).fileName(), {}},
        {QString(), {}},
    };
    // The cases run in one process against the same caches. The two spellings of the wood texture
    // are separate names, and each must be registered under the spelling that was asked for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Image image = GXWorkspace::loadImageByName(c.name);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        // Stops the whole test, not just this case, since the checks below need a picture.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        // Found in a folder, the picture answers to its name from now on.
        EXPECT_EQ(image.name(), c.name);
        EXPECT_TRUE(Image::imageNamed(c.name).isSameImage(image));
    }
}

TEST_F(GXWorkspaceImagesTest, LoadImageByNameReadsOnlyRegularFiles)
{
    // A pipe would block the reader for ever; a folder is no picture.
    const QString pipe = path(uniqueName(QStringLiteral("pipe")) + QStringLiteral(".png"));
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does. If the file type were checked too late, this test would hang instead of reporting a
    // failure. Mode 0600 lets the owner read it, so missing permission does not explain a null
    // result.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(GXWorkspace::loadImageByName(pipe).isNull());

    // The folder sits where textures are looked up and has a picture's extension, so a test for
    // mere existence would accept it.
    const QString folderName = uniqueName(QStringLiteral("folder")) + QStringLiteral(".png");
    QDir().mkpath(GXWorkspace::texturesFolder() + QLatin1Char('/') + folderName);
    EXPECT_TRUE(GXWorkspace::loadImageByName(folderName).isNull());

    // Not a picture at all.
    const QString text = uniqueName(QStringLiteral("text")) + QStringLiteral(".png");
    // Name, place and file type are all acceptable here; only decoding the content can turn it
    // down, and that must end in a null image.
    writeFile(GXWorkspace::texturesFolder() + QLatin1Char('/') + text, "not a picture");
    EXPECT_TRUE(GXWorkspace::loadImageByName(text).isNull());
}

// ---- Template images -----------------------------------------------------------------

TEST(GXWorkspaceTemplateImageKey, NameColourAndSuffix)
{
    // The key is the name, then "_colored" if a colour is given, then an underscore and the suffix
    // if there is one: "gear", true and "big" give "gear_colored_big". The colour's value and the
    // size have no part in it, which explains the sharing tested below.
    struct Case
    {
        const char* name;
        bool colored;
        const char* suffix;
        const char* key;
    };
    const std::vector<Case> cases{
        {"gear", false, "", "gear"},
        {"gear", true, "", "gear_colored"},
        {"gear", false, "big", "gear_big"},
        {"gear", true, "big", "gear_colored_big"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXWorkspace::templateImageCacheKey(QLatin1String(c.name), c.colored, QLatin1String(c.suffix)),
                  QLatin1String(c.key));
}

TEST_F(GXWorkspaceImagesTest, TemplateImagesAreCachedByNameColourPresenceAndSuffix)
{
    const QString gear = uniqueName(QStringLiteral("gear"));
    // Stored in the bundle's "Images" folder, while the dot test below puts its picture at the top
    // of the bundle; templateImageNamed must find both from the bare name.
    writePicture(bundle(QStringLiteral("Images/") + gear + QStringLiteral(".png")), {8, 8}, Qt::black);

    const Image plain = GXWorkspace::templateImageNamed(gear);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSizeF(8, 8));
    // isSameImage asks for the very same image, not equal pixels, so it shows that the second
    // request came from the cache.
    EXPECT_TRUE(GXWorkspace::templateImageNamed(gear).isSameImage(plain));

    // A colour changes the key from "gear_<id>" to "gear_<id>_colored", so this is a new image and
    // the plain one stays as it was.
    const Image blue = GXWorkspace::templateImageNamed(gear, QColor(Qt::blue));
    ASSERT_FALSE(blue.isNull());
    EXPECT_FALSE(blue.isSameImage(plain));
    // The source is solid black, so blue in the middle shows that the drawn pixels were
    // recoloured.
    EXPECT_EQ(blue.toQImage().pixelColor(4, 4), QColor(Qt::blue));
    // A second colour finds the first colour's picture.
    EXPECT_TRUE(GXWorkspace::templateImageNamed(gear, QColor(Qt::green)).isSameImage(blue));

    // The suffix "big" opens a third entry, and the 8x8 source is drawn at 16x16 for it. A caller
    // wanting several sizes or colours of one picture must give each its own suffix, or it gets
    // back whatever was cached first.
    const Image big = GXWorkspace::templateImageNamed(gear, QColor(Qt::blue), QSizeF(16, 16), QStringLiteral("big"));
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.size(), QSizeF(16, 16));
    // Looks the image up directly under the composed key, which ties the cache entry to the format
    // checked by the key test above.
    EXPECT_TRUE(ImageAdditions::templateImageNamed(gear + QStringLiteral("_colored_big")).isSameImage(big));
    // Whatever size a later request asks for.
    EXPECT_TRUE(GXWorkspace::templateImageNamed(gear, QColor(Qt::red), QSizeF(4, 4), QStringLiteral("big"))
                    .isSameImage(big));
}

TEST_F(GXWorkspaceImagesTest, TemplateImageWithASizeButNoColourIsCentredUnscaled)
{
    const QString dot = uniqueName(QStringLiteral("dot"));
    writePicture(bundle(dot + QStringLiteral(".png")), {4, 4}, Qt::black);
    // An invalid QColor means no colour. The 4x4 dot is placed at (12 - 4) / 2 = 4, so it covers
    // pixels 4 to 7 in both directions and leaves the rest transparent.
    const Image image = GXWorkspace::templateImageNamed(dot, QColor(), QSizeF(12, 12), QStringLiteral("12"));
    ASSERT_FALSE(image.isNull());
    const QImage pixels = image.toQImage();
    ASSERT_EQ(pixels.size(), QSize(12, 12));
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(pixels.pixel(11, 11)), 0);
    // This pixel would be black if the dot were stretched to fill 12x12, so it separates centring
    // from scaling.
    EXPECT_EQ(qAlpha(pixels.pixel(2, 2)), 0);
    // (4, 4) and (7, 7) are the dot's first and last pixels, and (8, 8) is the first one past it;
    // together they catch a shift by a single pixel.
    EXPECT_EQ(pixels.pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(pixels.pixelColor(7, 7), QColor(Qt::black));
    EXPECT_EQ(qAlpha(pixels.pixel(8, 8)), 0);
}

TEST_F(GXWorkspaceImagesTest, SvgTemplateImageKeepsTheDrawingsSize)
{
    const QString icon = uniqueName(QStringLiteral("icon"));
    writeFile(bundle(QStringLiteral("Images/") + icon + QStringLiteral(".svg")),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"12\" viewBox=\"0 0 24 12\">"
              "<rect x=\"0\" y=\"0\" width=\"24\" height=\"12\" fill=\"#000000\"/></svg>");
    // Without a size the result takes the width and height of the drawing, 24x12, and (12, 6) lies
    // in its middle.
    const Image natural = GXWorkspace::templateImageNamed(icon);
    ASSERT_FALSE(natural.isNull());
    EXPECT_EQ(natural.size(), QSizeF(24, 12));
    EXPECT_EQ(natural.toQImage().pixelColor(12, 6), QColor(Qt::black));

    const Image sized = GXWorkspace::templateImageNamed(icon, QColor(Qt::white), QSizeF(48, 24), QStringLiteral("2x"));
    ASSERT_FALSE(sized.isNull());
    EXPECT_EQ(sized.size(), QSizeF(48, 24));
    // With a colour and a size the drawing is scaled. Centred at its own size it would cover x 12
    // to 35 and y 6 to 17, so white at (40, 20) is possible only after scaling to 48x24.
    EXPECT_EQ(sized.toQImage().pixelColor(40, 20), QColor(Qt::white));
}

TEST_F(GXWorkspaceImagesTest, TemplateImageOfAMissingOrUnreadablePictureIsNull)
{
    const QString missing = uniqueName(QStringLiteral("missing"));
    EXPECT_TRUE(GXWorkspace::templateImageNamed(missing).isNull());
    // Asks the cache itself after the failed request: the failure must not have left a usable
    // entry under that name.
    EXPECT_TRUE(ImageAdditions::templateImageNamed(missing).isNull());

    const QString broken = uniqueName(QStringLiteral("broken"));
    // The file exists, so finding it succeeds and parsing it fails. The colour sends the request
    // through recolouring too, which has to pass the failure on as a null image.
    writeFile(bundle(broken + QStringLiteral(".svg")), "<svg unterminated");
    EXPECT_TRUE(GXWorkspace::templateImageNamed(broken, QColor(Qt::red)).isNull());
    // Names never leave the bundle.
    writeFile(path(QStringLiteral("escape.png")), "x");
    EXPECT_TRUE(GXWorkspace::pathForImageResource(QStringLiteral("../escape")).isEmpty());
}

// ---- The shipped pictures --------------------------------------------------------------

TEST(GXWorkspaceShippedImages, StrokeThumbnailsAndMenuIconsExist)
{
    // There is no fixture to choose folders for this test, so it sets empty locations itself
    // before the first lookup.
    GXWorkspace::setLocations({});
    // Kept for the comparison in pairs below: four styles make six pairs, and equal pixels in one
    // of them would mean two styles look alike to the user.
    std::vector<Image> thumbs;
    for (qint64 style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        thumbs.push_back(GXWorkspace::thumbForStrokeStyle(style));
        ASSERT_FALSE(thumbs.back().isNull());
        EXPECT_TRUE(GXWorkspace::thumbForStrokeStyle(style).isSameImage(thumbs.back()));
    }
    // Each style looks different.
    for (std::size_t a = 0; a < thumbs.size(); ++a)
        for (std::size_t b = a + 1; b < thumbs.size(); ++b)
            EXPECT_NE(thumbs[a].toQImage(), thumbs[b].toQImage()) << a << " " << b;
    // Valid styles run from 0 to 3; 4 and -1 are the nearest values outside, and both give a null
    // image.
    EXPECT_TRUE(GXWorkspace::thumbForStrokeStyle(4).isNull());
    EXPECT_TRUE(GXWorkspace::thumbForStrokeStyle(-1).isNull());

    for (const char* name : {"create_2d_text", "create_3d_text", "create_custom_shape", "create_background"}) {
        SCOPED_TRACE(name);
        // No colour and no size, so the icon keeps its own 16x16. The suffix gives it a key of its
        // own, such as "create_2d_text_shipped", apart from an entry under the plain name.
        const Image icon = GXWorkspace::templateImageNamed(QLatin1String(name), QColor(), QSizeF(), QStringLiteral("shipped"));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSizeF(16, 16));
        // It draws something, and not a filled square.
        const QImage pixels = icon.toQImage();
        // Counts the pixels that are more than about half opaque. The bounds accept 41 to 235 of
        // the 256, which rules out both an empty icon and a solid square.
        int inked = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                inked += qAlpha(pixels.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(inked, 40);
        EXPECT_LT(inked, 16 * 16 - 20);
    }
}

// ---- Collecting picture files ------------------------------------------------------------

TEST_F(GXWorkspaceImagesTest, CollectsPictureFilesInNameOrder)
{
    const QString folder = path(QStringLiteral("pictures"));
    // The names cover upper-case extensions, a prefix to skip, a hidden file, a foreign extension
    // and two levels of folders. The content is just "x", since files are collected by name and
    // never decoded here.
    for (const char* name : {"b.PNG", "A.jpg", "thumb_oak.jpg", ".DS_Store.png", "notes.txt", "c.svg", "sub/d.png",
                             "sub/E.jpg", "sub/deeper/f.png", "sub/deeper/thumb_g.png"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x");
    const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("svg")};
    const auto in = [&](const QString& relative) { return folder + QLatin1Char('/') + relative; };

    struct Case
    {
        const char* what;
        // May name a folder, a single file or nothing at all. A path with nothing behind it is
        // treated as a file, so "ghost.png" is taken for its extension.
        QString path;
        bool recursive;
        // Files whose names start with this are left out, in folders and for a single file alike;
        // with no prefix, "thumb_oak.jpg" is taken.
        QString prefix;
        QStringList expected;
    };
    // The order ignores case and places a subfolder's files where its name sorts: in "sub",
    // "d.png" comes first, then "deeper/f.png", then "E.jpg". A case-sensitive sort would put
    // "E.jpg" ahead of both.
    const std::vector<Case> cases{
        {"flat, prefix", folder, false, QStringLiteral("thumb_"),
         {in(QStringLiteral("A.jpg")), in(QStringLiteral("b.PNG")), in(QStringLiteral("c.svg"))}},
        {"flat, no prefix", folder, false, QString(),
         {in(QStringLiteral("A.jpg")), in(QStringLiteral("b.PNG")), in(QStringLiteral("c.svg")),
          in(QStringLiteral("thumb_oak.jpg"))}},
        {"recursive, prefix", folder, true, QStringLiteral("thumb_"),
         {in(QStringLiteral("A.jpg")), in(QStringLiteral("b.PNG")), in(QStringLiteral("c.svg")),
          in(QStringLiteral("sub/d.png")), in(QStringLiteral("sub/deeper/f.png")), in(QStringLiteral("sub/E.jpg"))}},
        {"a file", in(QStringLiteral("sub/d.png")), false, QString(), {in(QStringLiteral("sub/d.png"))}},
        {"a file with the prefix", in(QStringLiteral("thumb_oak.jpg")), true, QStringLiteral("thumb_"), {}},
        {"a hidden file", in(QStringLiteral(".DS_Store.png")), false, QString(), {}},
        {"another extension", in(QStringLiteral("notes.txt")), false, QString(), {}},
        {"nothing there, but a picture's name", in(QStringLiteral("ghost.png")), false, QString(),
         {in(QStringLiteral("ghost.png"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list for each case, because addImagesWithPath appends and would otherwise carry
        // over the earlier results.
        GXWorkspace::TextureMaterialItems items;
        GXWorkspace::addImagesWithPath(c.path, c.recursive, items, extensions, c.prefix);
        EXPECT_EQ(paths(items), c.expected);
    }
}

TEST_F(GXWorkspaceImagesTest, RecursiveCollectionSurvivesLinkLoops)
{
    const QString folder = path(QStringLiteral("looped"));
    writeFile(folder + QStringLiteral("/a.png"), "x");
    writeFile(folder + QStringLiteral("/inner/b.png"), "x");
    // The link points from "inner" back to its own ancestor, so a scan that followed it blindly
    // would meet "inner/back/a.png", "inner/back/inner/b.png" and so on. It is asserted because
    // without the link the test would prove nothing.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/inner/back")));
    GXWorkspace::TextureMaterialItems items;
    GXWorkspace::addImagesWithPath(folder, true, items, {QStringLiteral("png")});
    // Each file appears once, under its direct path. The outer parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(paths(items), (QStringList{folder + QStringLiteral("/a.png"), folder + QStringLiteral("/inner/b.png")}));
}

TEST_F(GXWorkspaceImagesTest, CollectionAppendsToWhatTheArrayHolds)
{
    const QString folder = path(QStringLiteral("more"));
    writeFile(folder + QStringLiteral("/x.AI"), "x");
    writeFile(folder + QStringLiteral("/y.Svg"), "x");
    writeFile(folder + QStringLiteral("/z.doc"), "x");
    GXWorkspace::TextureMaterialItems items;
    // Put in first to show that the folder scan adds behind existing items instead of replacing
    // them.
    GXWorkspace::addAnImageWithPath(QStringLiteral("/first.png"), items);
    // The default extensions: every readable picture type, "ai" and "svg".
    GXWorkspace::addImagesWithPath(folder, false, items);
    // "AI" and "Svg" match whatever their case, and "z.doc" is left out.
    EXPECT_EQ(paths(items),
              (QStringList{QStringLiteral("/first.png"), folder + QStringLiteral("/x.AI"), folder + QStringLiteral("/y.Svg")}));
}

TEST_F(GXWorkspaceImagesTest, PathListTakesEveryPathButHiddenOnes)
{
    // Unlike a folder scan, a path list is not filtered by extension, so "a.txt" is taken. Only
    // the leading dot of a file name excludes a path.
    GXWorkspace::TextureMaterialItems items;
    GXWorkspace::addImagesWithPathList({QStringLiteral("/p/.hidden.png"), QStringLiteral("/p/a.txt"),
                                        QStringLiteral("/p/b.png")},
                                       items);
    EXPECT_EQ(paths(items), (QStringList{QStringLiteral("/p/a.txt"), QStringLiteral("/p/b.png")}));

    const auto added = GXWorkspace::addAnImageWithPath(QStringLiteral("/p/c.png"), items);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->path(), QStringLiteral("/p/c.png"));
    // The returned item is the one the list holds, so a caller can go on working with it after the
    // call.
    EXPECT_EQ(items.back(), added);
    // A hidden path gives null and leaves the list alone: two items from the path list and "c.png"
    // make the three counted next.
    EXPECT_EQ(GXWorkspace::addAnImageWithPath(QStringLiteral("/p/.d.png"), items), nullptr);
    EXPECT_EQ(items.size(), 3u);
}

} // namespace
