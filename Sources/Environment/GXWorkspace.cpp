// GXWorkspace: where content lives — the content library in the bundle, the
// user's container and its per-process resources folder, design sets,
// naming conventions of content files and the first-launch copy of the
// previous version's data. The files brought into the resources folder are
// in GXWorkspaceFiles.cpp, the tables, settings and system tests in
// GXWorkspaceTables.cpp.

#include "Sources/Environment/GXWorkspace.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspacePrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QReadWriteLock>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

Q_LOGGING_CATEGORY(lcGXWorkspace, "glyphex.workspace")

using namespace GXWorkspacePrivate;

namespace {

// Set in the user defaults only after a complete copy; see copyOldDataToGroupContainer().
const QString kOldResourcesImportedKey = QStringLiteral("oldResourcesAreAlreadyImported");
// The previous major version kept its data here, below the user's home.
const QString kOldDataFolder = QStringLiteral("Library/Application Support/Morvane Labs/Glyphex 3");
// The lock file is named after its folder, so one search for this prefix lists both.
const QString kRunFolderPrefix = QStringLiteral("Run-");
const QString kLockSuffix = QStringLiteral(".lock");

// What setLocations() chose, shared by all path functions. Readers take a copy through
// currentLocations() and hold no lock while they use it.
struct LocationState
{
    QReadWriteLock lock;
    GXWorkspace::Locations locations;
};

LocationState& locationState()
{
    // Built at first use, so path functions do not depend on the order in which static objects are
    // initialised.
    static LocationState state;
    return state;
}

// Kept apart from the locations so that it can be read without their lock; 0.0 until
// setLocations() stores another value.
std::atomic<double> chosenVersion{0.0};

GXWorkspace::Locations currentLocations()
{
    LocationState& state = locationState();
    QReadLocker locker(&state.lock);
    return state.locations;
}

// Draws from 62 characters: the array has 63 with its closing zero, which the -1 leaves out, so
// the index runs from 0 to 61. Six characters give about 57 billion names.
QString randomName(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name;
    for (int i = 0; i < length; ++i)
        name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return name;
}

// ---- The per-process resources folder ---------------------------------------
//
// Each process keeps its scratch files in D/Resources/Run-XXXXXX and holds
// D/Resources/Run-XXXXXX.lock while it runs. The lock is taken before the
// folder is made, so a run folder without a lock file, or with a lock whose
// process has gone, belongs to nobody.

struct RunFolderState
{
    QMutex mutex;
    // The parent for which runFolder was chosen; a different parent makes the choice void.
    QString resourcesRoot;
    // Empty while no folder is chosen; equal to resourcesRoot when no lock could be taken.
    QString runFolder;
    // Holds the claim on runFolder. Destroying it releases the lock and removes the lock file; it
    // is null in the shared-folder fallback.
    std::unique_ptr<QLockFile> lock;
};

RunFolderState& runFolderState()
{
    // Never destroyed before the lock file it holds: the lock is released
    // (and its file removed) when the process ends normally.
    static RunFolderState state;
    return state;
}

// Sweeps what ended processes left behind, in two cases: a lock file that can be taken over, whose
// folder goes with it, and a folder that has no lock file at all.
void removeAbandonedRunFolders(const QString& resourcesRoot, const QString& ownName)
{
    const QDir root(resourcesRoot);
    const QStringList entries = root.entryList({kRunFolderPrefix + QLatin1Char('*')},
                                               QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.endsWith(kLockSuffix)) {
            // "Run-aB3dE9.lock" without its last five characters names the folder "Run-aB3dE9".
            const QString name = entry.chopped(kLockSuffix.size());
            if (name == ownName)
                continue;
            QLockFile lock(root.filePath(entry));
            // Only a lock whose process is gone counts as abandoned, however old.
            lock.setStaleLockTime(0);
            // Does not wait: a lock that is still held means a living owner, and its folder is
            // left alone.
            if (lock.tryLock(0)) {
                // The folder goes while the lock is held, and the lock file only afterwards. If
                // the sweep breaks off in between, the stale lock remains and a later sweep can
                // finish the work.
                removeItem(root.filePath(name));
                lock.unlock();
            }
        } else if (entry != ownName && !itemExists(root.filePath(entry + kLockSuffix))) {
            removeItem(root.filePath(entry));
        }
    }
}

} // namespace

// ---- Shared helpers --------------------------------------------------------------

namespace GXWorkspacePrivate {

// A chosen folder replaces the bundle's own; cleaning it drops a trailing slash, so that joined
// paths have one form.
QString bundleResourcesRoot()
{
    const QString chosen = currentLocations().bundleResources;
    return chosen.isEmpty() ? ApplicationFolders::bundleResourcesPath() : QDir::cleanPath(chosen);
}

QString containerRoot()
{
    const QString chosen = currentLocations().container;
    if (chosen.isEmpty())
        return ApplicationFolders::containerPath();
    // A chosen container is created on demand, since the folders below it are made on the
    // assumption that it exists.
    QDir().mkpath(chosen);
    return QDir::cleanPath(chosen);
}

double chosenAppKitVersionNumber()
{
    return chosenVersion.load();
}

std::atomic<int>& nativeControlsChoice()
{
    // Starts at -1, the same value that setLocations() stores to forget an earlier choice.
    static std::atomic<int> choice{-1};
    return choice;
}

QString homeFolder()
{
    const QString chosen = currentLocations().homeFolder;
    return chosen.isEmpty() ? QDir::homePath() : QDir::cleanPath(chosen);
}

// Joins a path from outside onto a folder, or gives an empty string when it leads out of it.
// Callers take the empty string as a refusal and must not join anything onto it.
QString confinedPath(const QString& folder, const QString& relativePath)
{
    if (folder.isEmpty())
        return QString();
    const Result<QString> resolved = ApplicationFolders::resolveInside(folder, relativePath);
    if (!resolved) {
        qCWarning(lcGXWorkspace).noquote() << resolved.error();
        return QString();
    }
    // The resolved path serves only as the test; the result keeps the folder as the caller spelled
    // it.
    return QDir::cleanPath(folder + QLatin1Char('/') + relativePath);
}

// Copies into a folder that already exists and stops at the first failure, leaving what it has
// copied so far; copyItem() clears that away.
static bool copyFolderContents(const QString& from, const QString& to)
{
    const QFileInfo folder(from);
    // An unreadable folder would list as empty and pass for a complete copy. Search permission is
    // needed as well to reach the entries.
    if (!folder.isReadable() || !folder.isExecutable())
        return false;
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Asked before isDir(), which follows links and would lead the copy into the linked
        // folder.
        if (entry.isSymLink()) {
            // A link could lead anywhere; the copy holds real files only.
            qCInfo(lcGXWorkspace) << "Link not copied:" << entry.filePath();
            continue;
        }
        if (entry.isDir()) {
            if (!QDir().mkdir(target) || !copyFolderContents(entry.filePath(), target))
                return false;
        } else if (entry.isFile()) {
            if (!QFile::copy(entry.filePath(), target))
                return false;
        }
        // Sockets, pipes and devices are not content.
    }
    return true;
}

// Copies a file, or a folder as a whole or not at all. The folder is built under a hidden name
// beside the destination and renamed at the end, so an interrupted copy never stands under the
// real name.
bool copyItem(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    const QFileInfo sourceInfo(source);
    // Nothing is overwritten: an existing destination is a failure that the caller has to avoid or
    // handle.
    if (!sourceInfo.exists() || itemExists(destination))
        return false;
    // Anything that is neither folder nor regular file, such as a pipe, is refused.
    if (!sourceInfo.isDir())
        return sourceInfo.isFile() && QFile::copy(source, destination);
    // A folder copied into itself would grow without end.
    if (ApplicationFolders::isInside(source, destination))
        return false;

    // The staging folder shares the destination's parent, so the final rename stays on one file
    // system. For "Styles" it is called something like ".Styles.partial-aB3dE9".
    const QString parent = deletingLastPathComponent(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()));
    const QString staging = appendingPathComponent(
        parent, QLatin1Char('.') + lastPathComponent(destination) + QStringLiteral(".partial-") + randomName(6));
    // mkdir() makes only the last level, so a destination whose parent is missing fails here.
    if (!QDir().mkdir(staging))
        return false;
    // The destination is tested again because it may have appeared during a long copy; the rename
    // runs only when both earlier conditions hold.
    const bool copied = copyFolderContents(source, staging) && !itemExists(destination)
                        && QDir().rename(staging, destination);
    if (!copied)
        QDir(staging).removeRecursively();
    return copied;
}

// Judges by the outcome and not by the single calls: true means that nothing is at the path any
// more, which includes a path where nothing was.
bool removeItem(const QString& path)
{
    if (!itemExists(path))
        return true;
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a link to a folder would have the contents
    // of its target deleted. For a link, QFile::remove() takes away the link alone.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    return !itemExists(path);
}

} // namespace GXWorkspacePrivate

namespace {

// Both steps may refuse: the identifier may name no folder, or the folder may lead out of
// designsFolder. Either way the path is empty.
QString setPathIn(const QString& designsFolder, const QString& setIdentifier)
{
    const QString folder = GXWorkspace::setID2Folder(setIdentifier);
    return folder.isEmpty() ? QString() : confinedPath(designsFolder, folder);
}

// exists() follows links, so a link whose target is gone does not count as a file.
bool isFileNotFolder(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

} // namespace

// ---- Design sets ------------------------------------------------------------------

QString GXWorkspace::setID2Folder(const QString& setIdentifier)
{
    // Only the part behind the last dot names the folder: "com.example.cards.Winter" gives
    // "Winter".
    const qsizetype dot = setIdentifier.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        qCWarning(lcGXWorkspace) << "NOT ID:" << setIdentifier;
        return QString();
    }
    const QString folder = setIdentifier.mid(dot + 1);
    // The part behind the last dot cannot contain a dot, so ".." never comes out of it; other
    // unsuitable names are stopped by this test.
    if (!isPlainFileName(folder)) {
        qCWarning(lcGXWorkspace) << "Design set identifier names no folder:" << setIdentifier;
        return QString();
    }
    return folder;
}

// ---- Locations -----------------------------------------------------------------

void GXWorkspace::setLocations(const Locations& locations)
{
    {
        LocationState& state = locationState();
        QWriteLocker locker(&state.lock);
        state.locations = locations;
        // Stored while the write lock is held, so that two calls of setLocations() cannot mix
        // their values.
        chosenVersion.store(locations.appKitVersionNumber);
        // Other settings may choose another look.
        nativeControlsChoice().store(-1);
    }
    // The resources folder belongs to the container: let go of its lock
    // while the old container is still there; the next request makes a
    // folder in the new one.
    RunFolderState& run = runFolderState();
    // The locations lock was released with the inner block, so this method never holds both locks
    // at once.
    QMutexLocker locker(&run.mutex);
    // The old run folder itself stays on disk. Without a lock file it belongs to nobody, and the
    // next process that sweeps that container removes it.
    run.lock.reset();
    // An empty runFolder is what makes getSandboxResourcesPath() choose again.
    run.runFolder.clear();
    run.resourcesRoot.clear();
}

QString GXWorkspace::documentsFolder()
{
    // With a chosen home the system is not asked, so that nothing outside that home is returned.
    const bool chosen = !currentLocations().homeFolder.isEmpty();
    const QString documents = chosen ? appendingPathComponent(homeFolder(), QStringLiteral("Documents"))
                                     : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder that is missing on disk is replaced by the home folder, so callers do not start in
    // a folder that is not there.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : homeFolder();
}

QString GXWorkspace::picturesFolder()
{
    const bool chosen = !currentLocations().homeFolder.isEmpty();
    const QString pictures = chosen ? appendingPathComponent(homeFolder(), QStringLiteral("Pictures"))
                                    : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back in steps: without a pictures folder the documents folder is used, and without
    // that the home folder.
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : documentsFolder();
}

UserDefaults& GXWorkspace::userDefaults()
{
    // The object belongs to whoever passed it to setLocations() and has to outlive its use, since
    // callers receive a reference to it.
    UserDefaults* chosen = currentLocations().defaults;
    return chosen ? *chosen : UserDefaults::standard();
}

// ---- Content library in the bundle -------------------------------------------------

QString GXWorkspace::contentPath()
{
    // The root of the bundled library; the plain folder getters after it only join fixed names and
    // create nothing, unlike many of those for the container.
    return appendingPathComponent(bundleResourcesRoot(), QStringLiteral("Content"));
}

QString GXWorkspace::pathForContentElement(const QString& relativePath)
{
    // The relative part comes from the caller, so a path that leaves the library gives an empty
    // string.
    return confinedPath(contentPath(), relativePath);
}

QString GXWorkspace::texturesFolder()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Textures"));
}

QString GXWorkspace::textureImagesPath()
{
    return appendingPathComponent(texturesFolder(), QStringLiteral("Images"));
}

QString GXWorkspace::textureThumbnailsPath()
{
    return appendingPathComponent(texturesFolder(), QStringLiteral("Thumbnails"));
}

QString GXWorkspace::environmentTextureFolder()
{
    return appendingPathComponent(texturesFolder(), QStringLiteral("3DEnvironment"));
}

QString GXWorkspace::masksFolder()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Textures/Masks"));
}

QString GXWorkspace::normalTexturesFolder()
{
    return appendingPathComponent(bundleResourcesRoot(), QStringLiteral("Content/Textures/Normals"));
}

QString GXWorkspace::particlesFolder()
{
    return appendingPathComponent(texturesFolder(), QStringLiteral("Particles"));
}

QString GXWorkspace::pictureSprayPresetFolder()
{
    // Content/Particles, not to be confused with Content/Textures/Particles, which
    // particlesFolder() gives.
    return appendingPathComponent(contentPath(), QStringLiteral("Particles"));
}

QString GXWorkspace::shadersPath()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Shaders"));
}

QString GXWorkspace::iconArtPath()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Shapes"));
}

QString GXWorkspace::shapesHanddrawnPath()
{
    return appendingPathComponent(iconArtPath(), QStringLiteral("Handdrawn"));
}

QString GXWorkspace::shapesPaintPath()
{
    return appendingPathComponent(iconArtPath(), QStringLiteral("Stains"));
}

QString GXWorkspace::clipartPath()
{
    return appendingPathComponent(contentPath(), QStringLiteral("ClipArt"));
}

QString GXWorkspace::backgroundsPath()
{
    return appendingPathComponent(clipartPath(), QStringLiteral("Backgrounds"));
}

QString GXWorkspace::styleTemplatePath()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Styles"));
}

QString GXWorkspace::templatePath()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Templates"));
}

QString GXWorkspace::designPathInBundle()
{
    return appendingPathComponent(contentPath(), QStringLiteral("Designs"));
}

QString GXWorkspace::designPath()
{
    return designPathInBundle();
}

QString GXWorkspace::materialsFolder3D()
{
    return appendingPathComponent(bundleResourcesRoot(), QStringLiteral("Content/3DMaterials"));
}

QString GXWorkspace::pathToQuartzCompositions()
{
    return appendingPathComponent(bundleResourcesRoot(), QStringLiteral("Content/Compositions"));
}

// ---- The container -----------------------------------------------------------------

QString GXWorkspace::validatedSandboxPath(const QString& path)
{
    // Creates the folder when nothing is at the path. The path is returned even if that fails, so
    // a caller learns of the failure from the log or from its own file access. An empty path
    // passes through untouched.
    if (!path.isEmpty() && !itemExists(path)) {
        std::error_code error;
        // Makes missing parents too, and reports through the error code instead of throwing.
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
        if (error || !QFileInfo(path).isDir()) {
            const QString reason = error ? QString::fromStdString(error.message()) : QStringLiteral("not a folder");
            qCWarning(lcGXWorkspace).noquote()
                << QStringLiteral("Failed to create sandbox path '%1': %2").arg(path, reason);
        }
    }
    return path;
}

QString GXWorkspace::getSandboxDataPath()
{
    return validatedSandboxPath(appendingPathComponent(containerRoot(), sandboxResourceFolderName()));
}

QString GXWorkspace::applicationSupportDirectoryPath()
{
    // The same folder as getSandboxDataPath(), but made with a single mkdir(), which needs the
    // container to exist, and without a log entry on failure.
    const QString path = appendingPathComponent(containerRoot(), sandboxResourceFolderName());
    if (!itemExists(path))
        QDir().mkdir(path);
    return path;
}

QString GXWorkspace::getSandboxResourcesPath()
{
    // The folder name is appended twice: the data folder is Resources in the container, and the
    // run folders lie in Resources/Resources. This is done before the mutex is taken, so the
    // locations lock is not requested under it.
    const QString resourcesRoot =
        validatedSandboxPath(appendingPathComponent(getSandboxDataPath(), sandboxResourceFolderName()));
    RunFolderState& state = runFolderState();
    QMutexLocker locker(&state.mutex);
    // A folder is chosen at the first call, after setLocations() and when the parent changes. The
    // fallback counts as a choice too, so a failed search is not repeated at each call.
    if (state.resourcesRoot != resourcesRoot || state.runFolder.isEmpty()) {
        state.lock.reset();
        state.runFolder.clear();
        state.resourcesRoot = resourcesRoot;
        for (int attempt = 0; attempt < 16 && state.runFolder.isEmpty(); ++attempt) {
            const QString name = kRunFolderPrefix + randomName(6);
            auto lock = std::make_unique<QLockFile>(appendingPathComponent(resourcesRoot, name + kLockSuffix));
            // With Qt's default, a lock older than 30 seconds could be taken away from a process
            // that is still running.
            lock->setStaleLockTime(0);
            // A folder that already has this name is not ours even though its lock was free. The
            // local lock is then released as the loop goes on to another name.
            if (!lock->tryLock(0) || itemExists(appendingPathComponent(resourcesRoot, name)))
                continue;
            // Moved into the shared state because the claim lasts only as long as the lock object
            // lives. The folder itself is made later, by the return statement.
            state.lock = std::move(lock);
            state.runFolder = appendingPathComponent(resourcesRoot, name);
        }
        if (state.runFolder.isEmpty()) {
            // No lock could be taken (a read-only container, say): work in
            // the shared folder rather than not at all.
            qCWarning(lcGXWorkspace) << "Cannot lock a resources folder of this process in" << resourcesRoot;
            state.runFolder = resourcesRoot;
        } else {
            // Runs once for each choice of folder, and only when this process has a folder of its
            // own to leave out of the sweep.
            removeAbandonedRunFolders(resourcesRoot, lastPathComponent(state.runFolder));
        }
    }
    // Checked at each call, so a folder removed by removeSandboxResourcesFolder() comes back under
    // the same name, still covered by the same lock.
    return validatedSandboxPath(state.runFolder);
}

void GXWorkspace::removeSandboxResourcesFolder()
{
    RunFolderState& state = runFolderState();
    QMutexLocker locker(&state.mutex);
    // Only a folder of this process: never the shared parent, which other
    // instances' folders live in.
    if (state.runFolder.isEmpty() || state.runFolder == state.resourcesRoot)
        return;
    // The lock and the remembered name are kept, so no other process can claim the name before the
    // folder is needed again.
    if (!removeItem(state.runFolder))
        qCWarning(lcGXWorkspace) << "Cannot remove the resources folder" << state.runFolder;
}

QString GXWorkspace::getSandboxNormalsResourcesPath()
{
    // Only the run folder is created by this call; whoever writes here makes the subfolder. The
    // same holds for the fonts folder below.
    return appendingPathComponent(getSandboxResourcesPath(), QStringLiteral("Normals"));
}

QString GXWorkspace::getSandboxFontsPath()
{
    return appendingPathComponent(getSandboxResourcesPath(), QStringLiteral("Fonts"));
}

QString GXWorkspace::getSandboxMaterials3DPath()
{
    return validatedSandboxPath(appendingPathComponent(getSandboxDataPath(), sandboxMaterials3DFolderName()));
}

QString GXWorkspace::getSandboxShadersPath()
{
    return validatedSandboxPath(appendingPathComponent(getSandboxDataPath(), sandboxShadersName()));
}

QString GXWorkspace::getSandboxStylesPath()
{
    const QString path = appendingPathComponent(getSandboxDataPath(), QStringLiteral("Styles"));
    QDir().mkpath(path);
    return path;
}

QString GXWorkspace::getSandboxStyles3DPath()
{
    const QString path = appendingPathComponent(getSandboxStylesPath(), styles3DTitle());
    QDir().mkpath(path);
    return path;
}

QString GXWorkspace::getSandboxCustomStylesPath()
{
    // Not created here, so a reader has to expect it to be missing until something is stored in
    // it.
    return appendingPathComponent(getSandboxDataPath(), QStringLiteral("Styles/My Styles"));
}

QString GXWorkspace::getSandboxGoogleFontsPath()
{
    // Created on request, because the font downloader writes its temporary file straight into it.
    return validatedSandboxPath(appendingPathComponent(getSandboxDataPath(), QStringLiteral("Google Fonts")));
}

QString GXWorkspace::getSandboxParticlesPath()
{
    return validatedSandboxPath(appendingPathComponent(getSandboxDataPath(), QStringLiteral("Custom Particles")));
}

QString GXWorkspace::folderCustomIcons()
{
    // Only the data folder above it is created; the first-launch copy makes this one through
    // copyAllFilesFromDirectory().
    return appendingPathComponent(getSandboxDataPath(), QStringLiteral("Custom Shapes"));
}

QString GXWorkspace::folderAIStyles()
{
    return appendingPathComponent(getSandboxDataPath(), QStringLiteral("AI Styles"));
}

QString GXWorkspace::getSandboxDesignsPath(bool version4)
{
    // Design folders stand beside the data folder in the container, not inside it.
    return validatedSandboxPath(
        appendingPathComponent(containerRoot(), version4 ? QStringLiteral("DesignsV4") : QStringLiteral("Designs")));
}

QString GXWorkspace::getSandboxPathToSet(const QString& setIdentifier)
{
    return setPathIn(getSandboxDesignsPath(true), setIdentifier);
}

QString GXWorkspace::sandboxResourceFolderName()
{
    return QStringLiteral("Resources");
}

QString GXWorkspace::sandboxMaterials3DFolderName()
{
    // Names the folder in both the old data and the new container, so a change here would also
    // make the first-launch copy look in another place. The same goes for the shaders folder name.
    return QStringLiteral("Materials3D");
}

QString GXWorkspace::sandboxShadersName()
{
    return QStringLiteral("Shaders");
}

QString GXWorkspace::styles3DTitle()
{
    return QStringLiteral("3D");
}

QString GXWorkspace::pathToShadersForCategory(const QString& category)
{
    // Lies among the textures and so could not be reached through the confined path below the
    // shaders folder.
    if (category == QLatin1String("3DEnvironment"))
        return environmentTextureFolder();
    // The preferences own the custom-shader folder (the shading browser may
    // point it elsewhere).
    if (category == QLatin1String("Custom"))
        return GXPreferencesController::folderCustomShaders();
    if (category.isEmpty())
        return shadersPath();
    // Any other category is a subfolder of the shaders folder; a name that leads out of it gives
    // an empty path.
    return confinedPath(shadersPath(), category);
}

// ---- Design sets ---------------------------------------------------------------------

QString GXWorkspace::pathToSetInBundle(const QString& setIdentifier)
{
    return setPathIn(designPathInBundle(), setIdentifier);
}

QString GXWorkspace::pathToSetInCache(const QString& setIdentifier)
{
    return getSandboxPathToSet(setIdentifier);
}

QString GXWorkspace::pathToSet(const QString& setIdentifier)
{
    // The bundle comes first: a cached set with the same folder name is used only when the bundle
    // has none.
    const QString inBundle = pathToSetInBundle(setIdentifier);
    if (itemExists(inBundle))
        return inBundle;
    const QString inCache = pathToSetInCache(setIdentifier);
    if (itemExists(inCache))
        return inCache;
    return QString();
}

bool GXWorkspace::removeSetFromCache(const QString& setIdentifier)
{
    const QString path = pathToSetInCache(setIdentifier);
    if (path.isEmpty())
        return false; // an identifier that names no cached folder deletes nothing
    // Also true when the set was not cached, since removeItem() reports that nothing is left.
    return removeItem(path);
}

QString GXWorkspace::bundlePathBySetPath(const QString& setPath, const QString& itemId)
{
    if (!isPlainFileName(itemId))
        return QString();
    const QString path = confinedPath(setPath, itemId + QStringLiteral(".gyx4"));
    // A document is a package, that is a folder: for "card7" the folder "card7.gyx4" must exist,
    // and a plain file of that name is not accepted.
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

// ---- Naming conventions ----------------------------------------------------------------

QString GXWorkspace::previewNamed(const QString& name, const QString& documentPackagePath)
{
    if (documentPackagePath.isEmpty() || name.isEmpty())
        return QString();
    // The order is the preference: Quicklook before Preview, and within each folder PNG before
    // JPEG. The first existing file wins.
    static const char* const formats[] = {"Quicklook/%1.png", "Quicklook/%1.jpg", "Preview/%1.png", "Preview/%1.jpg"};
    for (const char* format : formats) {
        // The name may contain anything, so each candidate is confined to the package before the
        // disk is asked.
        const QString candidate = confinedPath(documentPackagePath, QString::fromLatin1(format).arg(name));
        if (isFileNotFolder(candidate))
            return candidate;
    }
    return QString();
}

QString GXWorkspace::previewForDocumentBundlePath(const QString& documentPackagePath)
{
    return previewNamed(QStringLiteral("Preview"), documentPackagePath);
}

QString GXWorkspace::previewForDocumentName(const QString& name, const QString& setPath)
{
    if (!isPlainFileName(name))
        return QString();
    // Here the picture lies in the set folder under the document's name, not inside a package as
    // in previewNamed().
    const QString candidate = confinedPath(setPath, name + QStringLiteral(".png"));
    return isFileNotFolder(candidate) ? candidate : QString();
}

QString GXWorkspace::pathForQuartzCompositionName(const QString& name, const QString& category)
{
    // The extension decides the place: "Rain" with category "Weather" leads to Weather/Rain.qtz in
    // the bundle, while "Rain.qtz" is looked for in the resources folder and the category is
    // ignored.
    if (pathExtension(name).compare(QLatin1String("qtz"), Qt::CaseInsensitive) != 0) {
        // A built-in composition, named without extension.
        return confinedPath(pathToQuartzCompositions(),
                            appendingPathComponent(category, name + QStringLiteral(".qtz")));
    }
    // One that came with a document and was unpacked into the resources folder.
    return confinedPath(getSandboxResourcesPath(), name);
}

QStringList GXWorkspace::quartzCompositionNamesForCategory(const QString& category)
{
    const QString folder = category.isEmpty() ? pathToQuartzCompositions()
                                              : confinedPath(pathToQuartzCompositions(), category);
    QStringList names;
    for (const QString& subpath : subpathsOfFolder(folder)) {
        // Folder and extension are dropped, so equal names in different subfolders appear more
        // than once.
        if (pathExtension(subpath).compare(QLatin1String("qtz"), Qt::CaseInsensitive) == 0)
            names.append(deletingPathExtension(lastPathComponent(subpath)));
    }
    return names;
}

QString GXWorkspace::normalMapNameForTexture(const QString& texturePath)
{
    // Keeps folder and extension: "a/wood.png" gives "a/normals_wood.png".
    return appendingPathComponent(deletingLastPathComponent(texturePath),
                                  QStringLiteral("normals_") + lastPathComponent(texturePath));
}

QString GXWorkspace::environmentMapNameForTexture(const QString& texturePath)
{
    // The extension is replaced, whatever it was: "a/sky.png" gives "a/sky_ref.jpg".
    return deletingPathExtension(texturePath) + QStringLiteral("_ref.jpg");
}

QString GXWorkspace::resolveEnclosedTexturesPath(const QString& path)
{
    static const QString marker = QStringLiteral("@TEXTURES@");
    // A path without the marker is not relative to the texture library and is returned as it came.
    if (!path.startsWith(marker))
        return path;
    const QString rest = path.mid(marker.size());
    const QString root = appendingPathComponent(contentPath(), QStringLiteral("Textures"));
    // Texture paths come from documents: they must stay among the textures.
    QString relative = rest;
    // A leading slash would make the rest read as an absolute path in the check. Only this copy is
    // stripped; the result is built from the unchanged rest.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // With nothing behind the marker the textures folder itself is meant, and there is nothing to
    // confine.
    if (!relative.isEmpty() && confinedPath(root, relative).isEmpty())
        return QString();
    return root + rest;
}

QString GXWorkspace::mapFilename(const QString& fileName, const QString& rootPath)
{
    for (const QString& subpath : subpathsOfFolder(rootPath)) {
        // Letter case is ignored, so a document that writes "Wood.PNG" finds "wood.png" on a file
        // system that tells them apart. The first match is taken.
        if (lastPathComponent(subpath).compare(fileName, Qt::CaseInsensitive) == 0)
            return subpath;
    }
    // Without a match the given name comes back unchanged, so the result does not prove that a
    // file exists.
    return fileName;
}

void GXWorkspace::createPathFolders(const QString& path, int level)
{
    Q_UNUSED(level)
    if (!path.isEmpty())
        QDir().mkpath(path);
}

// ---- First-launch copy ------------------------------------------------------------------

bool GXWorkspace::copyAllFilesFromDirectory(const QString& sourceFolder, const QString& destinationFolder)
{
    // The destination is made even when there is nothing to copy.
    if (destinationFolder.isEmpty() || !QDir().mkpath(destinationFolder))
        return false;
    const QFileInfo source(sourceFolder);
    if (sourceFolder.isEmpty() || !source.exists() || !source.isDir())
        return true; // nothing to copy
    // Reported as a failure because an unreadable folder would list as empty, and the copy would
    // be recorded as done.
    if (!source.isReadable() || !source.isExecutable())
        return false;
    // One failed entry does not stop the others; it only makes the result false, so that the
    // caller tries again.
    bool complete = true;
    const QStringList entries =
        QDir(sourceFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString target = appendingPathComponent(destinationFolder, entry);
        // This also lets a later attempt continue where an earlier one failed. A folder found here
        // is not a torn copy, since copyItem() gives a folder its name only when it is whole.
        if (itemExists(target))
            continue; // the user's own copy wins
        const QString from = appendingPathComponent(sourceFolder, entry);
        // Links are left out without counting as a failure; otherwise a single one would have the
        // copy repeated at each launch.
        if (QFileInfo(from).isSymLink())
            continue;
        if (!copyItem(from, target)) {
            qCWarning(lcGXWorkspace) << "Cannot copy" << from << "to" << target;
            complete = false;
        }
    }
    return complete;
}

// The result says whether a copy was attempted, not whether it was complete; it is false only when
// an earlier launch has recorded success.
bool GXWorkspace::copyOldDataToGroupContainer()
{
    UserDefaults& defaults = userDefaults();
    if (defaults.boolForKey(kOldResourcesImportedKey))
        return false;
    const QString old = appendingPathComponent(homeFolder(), kOldDataFolder);
    const QString data = getSandboxDataPath();
    bool complete = true;
    // Unlike &&, this operator evaluates its right side in any case, so each folder is tried even
    // after an earlier one has failed.
    complete &= copyAllFilesFromDirectory(appendingPathComponent(old, sandboxMaterials3DFolderName()),
                                          getSandboxMaterials3DPath());
    complete &= copyAllFilesFromDirectory(appendingPathComponent(old, sandboxShadersName() + QStringLiteral("/Custom")),
                                          appendingPathComponent(getSandboxShadersPath(), QStringLiteral("Custom")));
    complete &= copyAllFilesFromDirectory(appendingPathComponent(old, QStringLiteral("Styles/My Styles")),
                                          appendingPathComponent(data, QStringLiteral("Styles/My Styles")));
    complete &= copyAllFilesFromDirectory(appendingPathComponent(old, QStringLiteral("Custom Shapes")),
                                          folderCustomIcons());
    // Recording the copy as done after a failure would lose the user's old
    // data for good; the next launch tries again and keeps what is copied.
    if (complete)
        defaults.setBool(true, kOldResourcesImportedKey);
    else
        qCWarning(lcGXWorkspace) << "The previous version's data was not copied completely; trying again at the next launch";
    return true;
}

// ---- Free functions ------------------------------------------------------------------------

QString sharedContentLibraryPath()
{
    // The same folder as GXWorkspace::contentPath(), so these free functions follow setLocations()
    // as well.
    return appendingPathComponent(bundleResourcesRoot(), QStringLiteral("Content"));
}

QString basicShapePath()
{
    return appendingPathComponent(sharedContentLibraryPath(), QStringLiteral("BasicShapes"));
}

QString iconartPath()
{
    return appendingPathComponent(sharedContentLibraryPath(), QStringLiteral("Shapes/IconArt"));
}

QString texturePath()
{
    // Follows the workspace's locations, as the other content folders do.
    return appendingPathComponent(sharedContentLibraryPath(), QStringLiteral("Textures"));
}

QString textureFolder()
{
    // The name occurs twice on purpose of the layout: this is Content/Textures/Textures, one level
    // below texturePath().
    return appendingPathComponent(texturePath(), QStringLiteral("Textures"));
}

QString smartTextureFolder()
{
    return appendingPathComponent(texturePath(), QStringLiteral("Vector_tile"));
}

QStringList shapes()
{
    // Fixed, untranslated names in a fixed order; nothing is read from disk, so a name here does
    // not prove that a file for it exists.
    return {
        QStringLiteral("Arrow"),
        QStringLiteral("Two-way Arrow"),
        QStringLiteral("Circle"),
        QStringLiteral("Donut"),
        QStringLiteral("Moon"),
        QStringLiteral("Callout"),
        QStringLiteral("Cross"),
        QStringLiteral("Wave"),
        QStringLiteral("Diamond"),
        QStringLiteral("Hexagon"),
        QStringLiteral("Octagon"),
        QStringLiteral("Pentagon"),
        QStringLiteral("Polygon"),
        QStringLiteral("Rectangle"),
        QStringLiteral("Rounded Rectangle 2"),
        QStringLiteral("Rounded Rectangle"),
        QStringLiteral("Squashed Rectangle"),
        QStringLiteral("Trapezoid"),
        QStringLiteral("Rectangular Triangle Down"),
        QStringLiteral("Rectangular Triangle Left"),
        QStringLiteral("Rectangular Triangle Right"),
        QStringLiteral("Rectangular Triangle Up"),
        QStringLiteral("32-Point Star"),
        QStringLiteral("5-Point Star"),
        QStringLiteral("8-Point Star"),
        QStringLiteral("New Star"),
        QStringLiteral("Triangle Down"),
        QStringLiteral("Triangle Left"),
        QStringLiteral("Triangle Right"),
        QStringLiteral("Triangle Up"),
    };
}
