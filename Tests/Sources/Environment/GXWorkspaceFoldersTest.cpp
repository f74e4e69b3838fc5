// Where the workspace puts content: the bundle's library, the container, the
// per-process resources folder, design sets, naming conventions and the
// first-launch copy of the previous version's data.

#include "Sources/Environment/GXWorkspaceFixture.h"

#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

using GXWorkspaceFolders = GXWorkspaceFixture;

// The flag that stops the first-launch copy from running again. It is set after a complete copy or
// when there was nothing to copy, and stays unset when part of the copy failed.
const QString kImportedKey = QStringLiteral("oldResourcesAreAlreadyImported");

} // namespace

TEST_F(GXWorkspaceFolders, BundleLayout)
{
    using Path = QString (*)();
    // The table stores function addresses, and the functions are called in the loop below. Some
    // entries look alike but differ: particlesFolder lies under Textures, while
    // pictureSprayPresetFolder is directly under Content.
    const std::pair<Path, const char*> cases[] = {
        {GXWorkspace::contentPath, "Content"},
        {GXWorkspace::texturesFolder, "Content/Textures"},
        {GXWorkspace::textureImagesPath, "Content/Textures/Images"},
        {GXWorkspace::textureThumbnailsPath, "Content/Textures/Thumbnails"},
        {GXWorkspace::environmentTextureFolder, "Content/Textures/3DEnvironment"},
        {GXWorkspace::masksFolder, "Content/Textures/Masks"},
        {GXWorkspace::normalTexturesFolder, "Content/Textures/Normals"},
        {GXWorkspace::particlesFolder, "Content/Textures/Particles"},
        {GXWorkspace::pictureSprayPresetFolder, "Content/Particles"},
        {GXWorkspace::shadersPath, "Content/Shaders"},
        {GXWorkspace::iconArtPath, "Content/Shapes"},
        {GXWorkspace::shapesHanddrawnPath, "Content/Shapes/Handdrawn"},
        {GXWorkspace::shapesPaintPath, "Content/Shapes/Stains"},
        {GXWorkspace::clipartPath, "Content/ClipArt"},
        {GXWorkspace::backgroundsPath, "Content/ClipArt/Backgrounds"},
        {GXWorkspace::styleTemplatePath, "Content/Styles"},
        {GXWorkspace::templatePath, "Content/Templates"},
        {GXWorkspace::designPathInBundle, "Content/Designs"},
        {GXWorkspace::designPath, "Content/Designs"},
        {GXWorkspace::materialsFolder3D, "Content/3DMaterials"},
        {GXWorkspace::pathToQuartzCompositions, "Content/Compositions"},
        {sharedContentLibraryPath, "Content"},
        {basicShapePath, "Content/BasicShapes"},
        {iconartPath, "Content/Shapes/IconArt"},
    };
    // Inside this loop the name path is the function from the table and hides the fixture's path()
    // helper.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(path(), bundle(QString::fromLatin1(expected))) << expected;

    EXPECT_EQ(GXWorkspace::pathForContentElement(QStringLiteral("Styles/a.gyxstyle")), bundle("Content/Styles/a.gyxstyle"));
    // Taken from the Content folder, "../secret" would land beside it in the bundle, so the answer
    // is an empty string.
    EXPECT_EQ(GXWorkspace::pathForContentElement(QStringLiteral("../secret")), QString());

    // The texture root is computed once per process; its sub-folders follow it.
    EXPECT_TRUE(texturePath().endsWith(QStringLiteral("/Content/Textures")));
    // Compared with texturePath() and not with bundle(), because the root kept from the first call
    // may belong to the bundle of an earlier test. The folder sits one level deeper under the same
    // name and so ends in Content/Textures/Textures.
    EXPECT_EQ(textureFolder(), texturePath() + QStringLiteral("/Textures"));
    EXPECT_EQ(smartTextureFolder(), texturePath() + QStringLiteral("/Vector_tile"));

    const QStringList names = shapes();
    // The checks below index into the list, so a wrong size has to stop the test here. Index 14 is
    // the fifteenth name.
    ASSERT_EQ(names.size(), 30);
    EXPECT_EQ(names.first(), QStringLiteral("Arrow"));
    EXPECT_EQ(names.at(14), QStringLiteral("Rounded Rectangle 2"));
    EXPECT_EQ(names.last(), QStringLiteral("Triangle Up"));
}

TEST_F(GXWorkspaceFolders, TheShippedLibraryIsNotEmpty)
{
    GXWorkspace::setLocations({}); // the application's own bundle
    // The paths are computed while this array is filled, so the locations have to be changed
    // before it.
    const QString folders[] = {GXWorkspace::textureImagesPath(), GXWorkspace::textureThumbnailsPath(),
                               GXWorkspace::masksFolder(),       GXWorkspace::normalTexturesFolder(),
                               GXWorkspace::particlesFolder(),   GXWorkspace::environmentTextureFolder(),
                               GXWorkspace::shapesHanddrawnPath(), GXWorkspace::shapesPaintPath(),
                               GXWorkspace::backgroundsPath(),   iconartPath(),
                               GXWorkspace::clipartPath()};
    for (const QString& folder : folders) {
        // Only files directly in the folder are listed. A folder that holds nothing but
        // sub-folders would count as empty, so ClipArt needs pictures of its own beside
        // Backgrounds.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        EXPECT_FALSE(files.isEmpty()) << folder.toStdString();
        for (const QFileInfo& file : files) {
            // The effects' default textures are fixed by name as JPEG.
            const bool isPicture = file.suffix() == QLatin1String("png") || file.suffix() == QLatin1String("svg")
                                   || file.suffix() == QLatin1String("jpg");
            EXPECT_TRUE(isPicture) << file.filePath().toStdString();
            // The limit is exclusive: a file of 8191 bytes passes and one of 8192 fails.
            EXPECT_LT(file.size(), 8 * 1024) << file.filePath().toStdString();
        }
    }
    // Every texture image has its thumbnail under the same name.
    for (const QString& name : QDir(GXWorkspace::textureImagesPath()).entryList(QDir::Files))
        EXPECT_TRUE(isFile(GXWorkspace::textureThumbnailsPath() + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(GXWorkspaceFolders, ContainerLayout)
{
    const QString data = container("Resources");
    EXPECT_EQ(GXWorkspace::getSandboxDataPath(), data);
    // The fixture does not make the container, so the request above must have created this folder
    // and its parent.
    EXPECT_TRUE(isDir(data));
    EXPECT_EQ(GXWorkspace::applicationSupportDirectoryPath(), data);

    // The created member tells whether asking for the path also makes the folder, or whether that
    // is left to whoever writes there first.
    struct Case { QString path; const char* expected; bool created; };
    // The paths are requested while the table is filled, so all the folders that requests create
    // exist before the loop looks at them. "My Styles" must still be missing then, although its
    // parent Styles has been made. The set path takes only the last part of the identifier, Neon.
    const Case cases[] = {
        {GXWorkspace::getSandboxMaterials3DPath(), "Resources/Materials3D", true},
        {GXWorkspace::getSandboxShadersPath(), "Resources/Shaders", true},
        {GXWorkspace::getSandboxStylesPath(), "Resources/Styles", true},
        {GXWorkspace::getSandboxStyles3DPath(), "Resources/Styles/3D", true},
        {GXWorkspace::getSandboxGoogleFontsPath(), "Resources/Google Fonts", true},
        {GXWorkspace::getSandboxParticlesPath(), "Resources/Custom Particles", true},
        {GXWorkspace::getSandboxCustomStylesPath(), "Resources/Styles/My Styles", false},
        {GXWorkspace::folderCustomIcons(), "Resources/Custom Shapes", false},
        {GXWorkspace::folderAIStyles(), "Resources/AI Styles", false},
        {GXWorkspace::getSandboxDesignsPath(true), "DesignsV4", true},
        {GXWorkspace::getSandboxDesignsPath(false), "Designs", true},
        {GXWorkspace::getSandboxPathToSet(QStringLiteral("com.morvanelabs.Neon")), "DesignsV4/Neon", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path, container(QString::fromLatin1(c.expected)));
        EXPECT_EQ(isDir(c.path), c.created) << c.expected;
    }
    // The category decides the place. Custom goes to the container and its folder is created,
    // 3DEnvironment goes to the environment textures of the bundle, and another name such as Glass
    // goes to the shaders of the bundle.
    EXPECT_EQ(GXWorkspace::pathToShadersForCategory(QStringLiteral("Custom")), container("Resources/Shaders/Custom"));
    EXPECT_TRUE(isDir(container("Resources/Shaders/Custom")));
    EXPECT_EQ(GXWorkspace::pathToShadersForCategory(QStringLiteral("3DEnvironment")),
              GXWorkspace::environmentTextureFolder());
    EXPECT_EQ(GXWorkspace::pathToShadersForCategory(QStringLiteral("Glass")), bundle("Content/Shaders/Glass"));

    // A folder that cannot be made is reported and its path given all the same.
    writeFile(container("Resources/Materials3D-blocker"), "x");
    const QString blocked = GXWorkspace::validatedSandboxPath(container("Resources/Materials3D-blocker/sub"));
    EXPECT_EQ(blocked, container("Resources/Materials3D-blocker/sub"));
    EXPECT_FALSE(isDir(blocked));
}

TEST_F(GXWorkspaceFolders, EachProcessHasItsOwnResourcesFolder)
{
    // Left by other instances: one still running (its lock is held), one
    // that crashed before it could lock.
    const QString shared = container("Resources/Resources");
    QDir().mkpath(shared + "/Run-live01");
    writeFile(shared + "/Run-live01/picture.png", "live");
    // The lock file lies beside the folder it protects and has the same name with .lock added.
    // This object holds the lock until the end of the test, so the folder has to count as in use
    // throughout.
    QLockFile liveLock(shared + "/Run-live01.lock");
    // A timeout of 0 makes the attempt return at once instead of waiting for another holder.
    ASSERT_TRUE(liveLock.tryLock(0));
    // This folder gets no lock file at all, which has to be read as a leftover and not as a
    // running instance.
    writeFile(shared + "/Run-gone01/picture.png", "gone");
    // One that crashed holding its lock: the lock names a process that has ended.
    QProcess ended;
    // The command "true" ends at once, which yields the identifier of a process that did exist but
    // no longer runs.
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // The identifier has to be read before waiting for the end, because QProcess gives 0 once the
    // process has finished.
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    writeFile(shared + "/Run-dead01/picture.png", "dead");
    // Written in the layout of QLockFile: the process identifier on the first line, then the
    // application name, then the host name, which is left empty here. Since that process has
    // ended, the lock is stale.
    writeFile(shared + "/Run-dead01.lock", QByteArray::number(endedPid) + "\ntrue\n\n");

    // The leftovers have to be in place before this request, since the checks below expect the
    // clean-up to have happened along with it.
    const QString own = GXWorkspace::getSandboxResourcesPath();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Run-[A-Za-z0-9]{6}$"))
                    .match(QFileInfo(own).fileName()).hasMatch()) << own.toStdString();
    EXPECT_EQ(QFileInfo(own).absolutePath(), shared);
    EXPECT_TRUE(isDir(own));
    EXPECT_TRUE(isFile(own + ".lock"));
    // The folder is chosen once, so a repeated request gives the same path and not a new random
    // name.
    EXPECT_EQ(GXWorkspace::getSandboxResourcesPath(), own);
    // Normals and fonts lie inside the folder of this process, so they go when it is removed.
    EXPECT_EQ(GXWorkspace::getSandboxNormalsResourcesPath(), own + "/Normals");
    EXPECT_EQ(GXWorkspace::getSandboxFontsPath(), own + "/Fonts");

    // The folder without a lock and the one with a stale lock are both gone, and the stale lock
    // file with them. The folder whose lock is held keeps its lock file and its contents.
    EXPECT_FALSE(isDir(shared + "/Run-gone01"));
    EXPECT_FALSE(isDir(shared + "/Run-dead01"));
    EXPECT_FALSE(QFileInfo::exists(shared + "/Run-dead01.lock"));
    EXPECT_TRUE(QFileInfo::exists(shared + "/Run-live01.lock"));
    EXPECT_EQ(readFile(shared + "/Run-live01/picture.png"), QByteArray("live"));

    // Quitting removes this process's folder only; a later request makes it again.
    writeFile(own + "/scratch.png", "x");
    GXWorkspace::removeSandboxResourcesFolder();
    EXPECT_FALSE(isDir(own));
    EXPECT_EQ(readFile(shared + "/Run-live01/picture.png"), QByteArray("live"));
    // The new folder has the old name, so a path remembered from before still points to the right
    // place. The files in it are gone, as the missing scratch.png shows.
    EXPECT_EQ(GXWorkspace::getSandboxResourcesPath(), own);
    EXPECT_TRUE(isDir(own));
    EXPECT_FALSE(isFile(own + "/scratch.png"));
}

TEST_F(GXWorkspaceFolders, DesignSets)
{
    // Retro exists in both the bundle and the cache, Neon only in the cache. Sign.gyx4 is a
    // folder, as a document package has to be, while Flat.gyx4 is a plain file.
    QDir().mkpath(bundle("Content/Designs/Retro"));
    QDir().mkpath(container("DesignsV4/Retro"));
    QDir().mkpath(container("DesignsV4/Neon/Sign.gyx4"));
    writeFile(container("DesignsV4/Neon/Flat.gyx4"), "not a package");
    writeFile(container("DesignsV4/Neon/Sign.png"), "png");

    // When both places have the set, the bundle wins over the downloaded copy.
    EXPECT_EQ(GXWorkspace::pathToSet(QStringLiteral("com.morvanelabs.Retro")), bundle("Content/Designs/Retro"));
    EXPECT_EQ(GXWorkspace::pathToSet(QStringLiteral("com.morvanelabs.Neon")), container("DesignsV4/Neon"));
    EXPECT_EQ(GXWorkspace::pathToSet(QStringLiteral("com.morvanelabs.Nowhere")), QString());
    EXPECT_EQ(GXWorkspace::pathToSetInBundle(QStringLiteral("a.b.Retro")), bundle("Content/Designs/Retro"));
    // Only the text after the last dot names the set: "Retro.Neon" means Neon, and the Retro in
    // front of it is ignored although such a set exists.
    EXPECT_EQ(GXWorkspace::pathToSetInCache(QStringLiteral("Retro.Neon")), container("DesignsV4/Neon"));

    const QString neon = container("DesignsV4/Neon");
    EXPECT_EQ(GXWorkspace::bundlePathBySetPath(neon, QStringLiteral("Sign")), neon + "/Sign.gyx4");
    // The file Flat.gyx4 exists, but it is not a folder and so does not count as a document.
    EXPECT_EQ(GXWorkspace::bundlePathBySetPath(neon, QStringLiteral("Flat")), QString());
    // This path would lead back to the existing Sign.gyx4, so the empty answer comes from refusing
    // the name and not from a missing document.
    EXPECT_EQ(GXWorkspace::bundlePathBySetPath(neon, QStringLiteral("../Neon/Sign")), QString());
    EXPECT_EQ(GXWorkspace::previewForDocumentName(QStringLiteral("Sign"), neon), neon + "/Sign.png");
    EXPECT_EQ(GXWorkspace::previewForDocumentName(QStringLiteral("Missing"), neon), QString());
    EXPECT_EQ(GXWorkspace::previewForDocumentName(QStringLiteral("../Neon/Sign"), neon), QString());

    // Identifiers come from the online catalogue: those that name no folder
    // inside the cache are refused, and nothing is deleted for them.
    EXPECT_EQ(GXWorkspace::setID2Folder(QStringLiteral("com.morvanelabs.Glyphex4.set.Neon")), QStringLiteral("Neon"));
    // "NoDots" has no dot to split at, "com.morvanelabs." and "com.x/.." leave nothing after the
    // last dot, and "com.morvanelabs./" leaves only a slash. Joined to the cache folder, an empty
    // name or a slash would mean the folder of all sets, and removing that would delete every
    // download.
    for (const char* bad : {"NoDots", "com.morvanelabs.", "com.x/..", "com.morvanelabs./"}) {
        EXPECT_EQ(GXWorkspace::setID2Folder(QString::fromLatin1(bad)), QString()) << bad;
        EXPECT_EQ(GXWorkspace::getSandboxPathToSet(QString::fromLatin1(bad)), QString()) << bad;
        EXPECT_FALSE(GXWorkspace::removeSetFromCache(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_TRUE(isDir(container("DesignsV4/Neon")));

    // A valid set that is not in the cache counts as removed, unlike the refused identifiers
    // above, which give false.
    EXPECT_TRUE(GXWorkspace::removeSetFromCache(QStringLiteral("com.morvanelabs.NeverDownloaded")));
    EXPECT_TRUE(GXWorkspace::removeSetFromCache(QStringLiteral("com.morvanelabs.Neon")));
    EXPECT_FALSE(isDir(neon));
    EXPECT_TRUE(isDir(container("DesignsV4/Retro")));
}

TEST_F(GXWorkspaceFolders, PreviewsInsideDocumentPackages)
{
    const QString package = path("Logo.gyx4");
    EXPECT_EQ(GXWorkspace::previewForDocumentBundlePath(package), QString());
    EXPECT_EQ(GXWorkspace::previewForDocumentBundlePath(QString()), QString());

    // This folder has the name that is preferred over the others, so it would hide the real
    // previews below if only existence were checked.
    QDir().mkpath(package + "/Quicklook/Preview.png"); // a folder, not a preview
    // The previews are added from the least to the most preferred, and each new one has to take
    // over from the one before. Quicklook comes before Preview, and within each folder PNG comes
    // before JPEG.
    writeFile(package + "/Preview/Preview.jpg", "4");
    EXPECT_EQ(GXWorkspace::previewForDocumentBundlePath(package), package + "/Preview/Preview.jpg");
    writeFile(package + "/Preview/Preview.png", "3");
    EXPECT_EQ(GXWorkspace::previewForDocumentBundlePath(package), package + "/Preview/Preview.png");
    writeFile(package + "/Quicklook/Preview.jpg", "2");
    EXPECT_EQ(GXWorkspace::previewForDocumentBundlePath(package), package + "/Quicklook/Preview.jpg");
    // The folder has to go first, because a file cannot be written under a name that a folder
    // holds.
    QDir(package + "/Quicklook/Preview.png").removeRecursively();
    writeFile(package + "/Quicklook/Preview.png", "1");
    EXPECT_EQ(GXWorkspace::previewForDocumentBundlePath(package), package + "/Quicklook/Preview.png");

    // Previews lie one folder deep in the package, so two steps up from there lead to this file.
    // It exists, so only the refusal of the name can give an empty answer.
    writeFile(path("Outside.png"), "secret");
    EXPECT_EQ(GXWorkspace::previewNamed(QStringLiteral("../../Outside"), package), QString());
}

TEST_F(GXWorkspaceFolders, NamingConventions)
{
    // The prefix goes before the file name and not before the whole path, and the extension stays.
    EXPECT_EQ(GXWorkspace::normalMapNameForTexture(QStringLiteral("/x/Stone.png")), QStringLiteral("/x/normals_Stone.png"));
    // The extension is replaced here, so Stone.png becomes Stone_ref.jpg whatever the format of
    // the texture.
    EXPECT_EQ(GXWorkspace::environmentMapNameForTexture(QStringLiteral("/x/Stone.png")), QStringLiteral("/x/Stone_ref.jpg"));
    // The dot in the folder name x.d is not the start of an extension. Cutting the whole path at
    // its last dot would give /x_ref.jpg.
    EXPECT_EQ(GXWorkspace::environmentMapNameForTexture(QStringLiteral("/x.d/Stone")), QStringLiteral("/x.d/Stone_ref.jpg"));

    EXPECT_EQ(GXWorkspace::resolveEnclosedTexturesPath(QStringLiteral("@TEXTURES@/Wood/oak.jpg")),
              bundle("Content/Textures/Wood/oak.jpg"));
    // A path without the placeholder is passed through unchanged, even when it lies outside the
    // bundle.
    EXPECT_EQ(GXWorkspace::resolveEnclosedTexturesPath(QStringLiteral("/elsewhere/oak.jpg")), QStringLiteral("/elsewhere/oak.jpg"));
    // With the placeholder replaced, the path climbs out of the textures folder, so it is refused
    // with an empty string.
    EXPECT_EQ(GXWorkspace::resolveEnclosedTexturesPath(QStringLiteral("@TEXTURES@/../../../etc/passwd")), QString());

    const QString root = path("maps");
    writeFile(root + "/Stone/granite.png", "g");
    writeFile(root + "/Woods/wood.jpg", "w");
    // The search goes through the sub-folders and ignores case. The result is relative to the root
    // and spelled as on disk, so Wood.JPG becomes Woods/wood.jpg.
    EXPECT_EQ(GXWorkspace::mapFilename(QStringLiteral("Wood.JPG"), root), QStringLiteral("Woods/wood.jpg"));
    // A name that is not found comes back as it was given, not as an empty string.
    EXPECT_EQ(GXWorkspace::mapFilename(QStringLiteral("Marble.png"), root), QStringLiteral("Marble.png"));

    GXWorkspace::createPathFolders(path("a/b/c"), 2);
    EXPECT_TRUE(isDir(path("a/b/c")));
}

TEST_F(GXWorkspaceFolders, Compositions)
{
    writeFile(bundle("Content/Compositions/Distortions/Ripple.qtz"), "r");
    writeFile(bundle("Content/Compositions/Distortions/More/Twirl.QTZ"), "t");
    writeFile(bundle("Content/Compositions/Distortions/readme.txt"), "-");
    EXPECT_EQ(GXWorkspace::pathForQuartzCompositionName(QStringLiteral("Ripple"), QStringLiteral("Distortions")),
              bundle("Content/Compositions/Distortions/Ripple.qtz"));
    // A name that already has the extension, in either case, is taken as a file in the resources
    // folder. The category plays no part then, so it does not matter that no folder called
    // Anything exists.
    EXPECT_EQ(GXWorkspace::pathForQuartzCompositionName(QStringLiteral("Ripple.QTZ"), QStringLiteral("Anything")),
              GXWorkspace::getSandboxResourcesPath() + "/Ripple.QTZ");
    // Names that came with a document stay inside the resources folder.
    EXPECT_EQ(GXWorkspace::pathForQuartzCompositionName(QStringLiteral("../../x.qtz"), QStringLiteral("A")), QString());
    // The category is checked as well as the name, since it too becomes part of the path.
    EXPECT_EQ(GXWorkspace::pathForQuartzCompositionName(QStringLiteral("Ripple"), QStringLiteral("../..")), QString());

    // The list includes sub-folders, drops the extension whatever its case and leaves out
    // readme.txt. Twirl comes first although it is later in the alphabet, because the files of a
    // sub-folder are listed before those of the folder itself.
    EXPECT_EQ(GXWorkspace::quartzCompositionNamesForCategory(QStringLiteral("Distortions")),
              (QStringList{QStringLiteral("Twirl"), QStringLiteral("Ripple")}));
    EXPECT_TRUE(GXWorkspace::quartzCompositionNamesForCategory(QStringLiteral("Missing")).isEmpty());
}

TEST_F(GXWorkspaceFolders, FirstLaunchCopyRunsOnceAndKeepsTheUsersFiles)
{
    const QString old = path("home/Library/Application Support/Morvane Labs/Glyphex 3");
    writeFile(old + "/Materials3D/Gold.material", "gold");
    writeFile(old + "/Shaders/Custom/Ball.shader", "ball");
    // Of the old shaders only the Custom folder is copied, so this file must not arrive.
    writeFile(old + "/Shaders/Other/Skip.shader", "not custom");
    writeFile(old + "/Styles/My Styles/Neon.gyxstyle/style.plist", "neon");
    writeFile(old + "/Custom Shapes/Star.svg", "old star");
    // The same name exists on both sides with different contents, which shows below that the copy
    // leaves the newer data alone.
    writeFile(container("Resources/Custom Shapes/Star.svg"), "user's star");

    // The result tells whether this call ran the copy. It is false only when the flag was already
    // set, as the second call shows.
    EXPECT_TRUE(GXWorkspace::copyOldDataToGroupContainer());
    EXPECT_TRUE(defaults().boolForKey(kImportedKey));
    EXPECT_EQ(readFile(container("Resources/Materials3D/Gold.material")), QByteArray("gold"));
    EXPECT_EQ(readFile(container("Resources/Shaders/Custom/Ball.shader")), QByteArray("ball"));
    EXPECT_FALSE(isFile(container("Resources/Shaders/Other/Skip.shader")));
    EXPECT_EQ(readFile(container("Resources/Styles/My Styles/Neon.gyxstyle/style.plist")), QByteArray("neon"));
    EXPECT_EQ(readFile(container("Resources/Custom Shapes/Star.svg")), QByteArray("user's star"));

    // Once done, never again.
    QFile::remove(container("Resources/Materials3D/Gold.material"));
    EXPECT_FALSE(GXWorkspace::copyOldDataToGroupContainer());
    EXPECT_FALSE(isFile(container("Resources/Materials3D/Gold.material")));
}

TEST_F(GXWorkspaceFolders, FirstLaunchCopyWithoutOldDataCountsAsDone)
{
    // The home folder is empty here. The call still counts as a run and sets the flag, so the next
    // launch does not look again.
    EXPECT_TRUE(GXWorkspace::copyOldDataToGroupContainer());
    EXPECT_TRUE(defaults().boolForKey(kImportedKey));
    EXPECT_FALSE(GXWorkspace::copyOldDataToGroupContainer());
}

TEST_F(GXWorkspaceFolders, FailedFirstLaunchCopyIsTriedAgain)
{
    const QString old = path("home/Library/Application Support/Morvane Labs/Glyphex 3");
    writeFile(old + "/Custom Shapes/Star.svg", "star");
    writeFile(old + "/Materials3D/Gold.material", "gold");
    // A file where the destination folder should be: that copy cannot succeed.
    writeFile(container("Resources/Custom Shapes"), "in the way");

    // The result is true although one folder could not be copied, so the flag is what tells
    // success from failure. The failure does not keep the materials from arriving.
    EXPECT_TRUE(GXWorkspace::copyOldDataToGroupContainer());
    EXPECT_FALSE(defaults().boolForKey(kImportedKey));
    EXPECT_EQ(readFile(container("Resources/Materials3D/Gold.material")), QByteArray("gold"));

    QFile::remove(container("Resources/Custom Shapes"));
    // With the obstacle gone the second run completes and sets the flag. Gold.material is already
    // there from the first run and does not count as a failure.
    EXPECT_TRUE(GXWorkspace::copyOldDataToGroupContainer());
    EXPECT_TRUE(defaults().boolForKey(kImportedKey));
    EXPECT_EQ(readFile(container("Resources/Custom Shapes/Star.svg")), QByteArray("star"));
}

TEST_F(GXWorkspaceFolders, CopyAllFilesFromDirectory)
{
    // A missing source copies nothing but succeeds, and the destination exists.
    EXPECT_TRUE(GXWorkspace::copyAllFilesFromDirectory(path("missing"), path("to")));
    // The destination is made even when there is nothing to put into it.
    EXPECT_TRUE(isDir(path("to")));

    writeFile(path("from/a.txt"), "a");
    writeFile(path("from/.hidden"), "h");
    writeFile(path("from/sub/b.txt"), "b");
    writeFile(path("secret.txt"), "secret");
    // The link leads to a file outside the source folder. Links are left out of the copy, so the
    // contents of secret.txt do not reach the destination.
    QFile::link(path("secret.txt"), path("from/link.txt"));
    // This file is in the way of from/a.txt. It is kept, and the copy still reports success.
    // Together with .hidden and sub it makes up the three entries counted at the end.
    writeFile(path("to/a.txt"), "mine");
    EXPECT_TRUE(GXWorkspace::copyAllFilesFromDirectory(path("from"), path("to")));
    EXPECT_EQ(readFile(path("to/a.txt")), QByteArray("mine"));
    EXPECT_EQ(readFile(path("to/.hidden")), QByteArray("h"));
    EXPECT_EQ(readFile(path("to/sub/b.txt")), QByteArray("b"));
    EXPECT_FALSE(QFileInfo(path("to/link.txt")).exists());
    // No half-copied folder under a staging name is left behind.
    EXPECT_EQ(QDir(path("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}
