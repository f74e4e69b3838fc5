/*
 * Supplies picture content, either set directly or loaded on demand from a path and turned into a
 * white silhouette. Two caches stack up: sourceImage() keeps the loaded picture, and updateCache()
 * copies it into the base class's image cache for image() to hand out. The setters change state
 * under the shared cache mutex, release it and then invalidate, which makes the next read load
 * again. A path is checked before it is stored and again before its file is opened; saving
 * shortens it relative to a known folder, and loading searches such folders for it.
 */
#include "Sources/Core3/Content/GX3ImageDataSource.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

const QString kPackageResources = QStringLiteral("Resources");

// The part of `path` below `folder`, or empty when it does not lie below it.
QString relativeTo(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    // The added slash keeps the match on a folder boundary: "/lib" matches "/lib/Cups/a.png" and
    // yields "Cups/a.png", but does not match "/library/a.png".
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(path);
    return cleaned.startsWith(base) ? cleaned.mid(base.size()) : QString();
}

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object the answer is false, so loadPicture() then skips the named
    // pictures.
    return application && QThread::currentThread() == application->thread();
}

} // namespace

GX3ImageDataSource::GX3ImageDataSource(QObject* parent)
    : GX3DataSource(parent)
{
}

GX3ImageDataSource::GX3ImageDataSource(const QString& sourceImagePath, QObject* parent)
    : GX3ImageDataSource(parent)
{
    setImagePath(sourceImagePath);
}

GX3ImageDataSource::~GX3ImageDataSource() = default;

qint32 GX3ImageDataSource::sourceType() const
{
    return GX3SourceTypeImage;
}

bool GX3ImageDataSource::isImageSource() const
{
    return true;
}

Image GX3ImageDataSource::sourceImage()
{
    // Held through the whole load, so a second thread asking meanwhile waits and then finds the
    // finished picture. The nested getters lock the same mutex again, which works because it is
    // recursive.
    std::lock_guard lock(cacheMutex());
    // A picture given to setSourceImage() is returned here as it is; only pictures loaded from the
    // path are tinted.
    if (!m_sourceImage.isNull())
        return m_sourceImage;
    if (m_imagePath.isEmpty() || m_loadFailed)
        return Image();
    const Image loaded = loadPicture();
    if (loaded.isNull()) {
        // Remembers the failure so that later reads do not search the disk and log again. A new
        // picture, path or package folder clears the mark.
        m_loadFailed = true;
        return Image();
    }
    // The content image is a silhouette: white wherever the picture is
    // opaque, its transparency kept, like the fill of an outline.
    m_sourceImage = ImageAdditions::imageWithTintColor(loaded, QColor(255, 255, 255, 255));
    return m_sourceImage;
}

void GX3ImageDataSource::setSourceImage(const Image& image)
{
    {
        // The inner scope ends before the invalidation, so that observers run without this lock
        // held by the setter.
        std::lock_guard lock(cacheMutex());
        m_sourceImage = image;
        m_loadFailed = false;
    }
    setCacheInvalidate();
}

QString GX3ImageDataSource::imagePath() const
{
    std::lock_guard lock(cacheMutex());
    return m_imagePath;
}

Status GX3ImageDataSource::setImagePath(const QString& path)
{
    // Setting the same path again does nothing, so it does not retry a failed load.
    if (path == imagePath())
        return success();
    // Checked before anything is stored: a refused path leaves the previous path and picture in
    // place.
    if (Status checked = checkPath(path); !checked) {
        qCWarning(lcDataSource).noquote() << "Picture path refused:" << checked.error();
        return checked;
    }
    {
        std::lock_guard lock(cacheMutex());
        m_imagePath = path;
    }
    emit imagePathChanged();
    // The null image drops the old picture and the failure mark, and invalidates the cache, so the
    // next read loads from the new path.
    setSourceImage(Image());
    return success();
}

QString GX3ImageDataSource::packageFolder() const
{
    std::lock_guard lock(cacheMutex());
    return m_packageFolder;
}

void GX3ImageDataSource::setPackageFolder(const QString& folder)
{
    // A reload is wanted only when a path is set but no picture is held; a picture already loaded
    // stays, even though the new package might contain another of that name.
    bool reload = false;
    {
        std::lock_guard lock(cacheMutex());
        if (folder == m_packageFolder)
            return;
        m_packageFolder = folder;
        // A picture that was not found may be in the package.
        reload = m_sourceImage.isNull() && !m_imagePath.isEmpty();
        m_loadFailed = false;
    }
    if (reload)
        setCacheInvalidate();
}

// Limits absolute paths only. Relative names are searched in lookupFolders(), which adds the
// texture folders but narrows the package to its resources subfolder.
QStringList GX3ImageDataSource::allowedFolders(const QString& packageFolder)
{
    QStringList folders;
    if (!packageFolder.isEmpty())
        folders << packageFolder;
    folders << GXWorkspace::getSandboxResourcesPath() << GXWorkspace::contentPath();
    return folders;
}

Status GX3ImageDataSource::checkAbsolutePath(const QString& path, const QString& packageFolder)
{
    for (const QString& folder : allowedFolders(packageFolder)) {
        if (!folder.isEmpty() && ApplicationFolders::isInside(folder, path))
            return success();
    }
    return Status::failure(
        QStringLiteral("\"%1\" lies outside the document, the container's resources and the content library")
            .arg(path.left(256)));
}

// The order matters, because resolvedImagePath() takes the first hit: a picture in the package
// wins over one of the same name in the library.
QStringList GX3ImageDataSource::lookupFolders() const
{
    QStringList folders;
    const QString package = packageFolder();
    if (!package.isEmpty())
        folders << QDir(package).filePath(kPackageResources);
    folders << GXWorkspace::getSandboxResourcesPath() << GXWorkspace::contentPath() << GXWorkspace::texturesFolder()
            << GXWorkspace::textureImagesPath();
    return folders;
}

Status GX3ImageDataSource::checkPath(const QString& path) const
{
    // An empty path is valid and means that no file is named; setting it clears the picture.
    if (path.isEmpty())
        return success();
    if (QDir::isAbsolutePath(path))
        return checkAbsolutePath(path, packageFolder());
    // A relative name must stay inside whatever folder it is looked up in.
    Result<QString> inside = ApplicationFolders::resolveInside(GXWorkspace::getSandboxResourcesPath(), path);
    if (!inside)
        return Status::failure(inside.error());
    return success();
}

Result<QString> GX3ImageDataSource::resolvedImagePath() const
{
    using R = Result<QString>;
    const QString path = imagePath();
    if (path.isEmpty())
        return R::failure(QStringLiteral("no picture path"));
    // Checked again at load time, since the package folder, which decides what an absolute path
    // may reach, can have changed after the path was stored.
    if (Status checked = checkPath(path); !checked)
        return R::failure(checked.error());
    if (QDir::isAbsolutePath(path)) {
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
        return R::failure(QStringLiteral("no picture at \"%1\"").arg(path.left(256)));
    }

    // For "Cup.pdf" the list becomes "Cup.pdf", "Cup.png": chopped(4) removes the extension before
    // the new one is added.
    QStringList names{path};
    // Vector pictures of the library may have been replaced by their PNG.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        names << path.chopped(4) + QStringLiteral(".png");
    // Folders form the outer loop, so a PNG replacement in an earlier folder is preferred to the
    // original PDF in a later one. A name that cannot be resolved in one folder just moves the
    // search on.
    for (const QString& folder : lookupFolders()) {
        if (folder.isEmpty())
            continue;
        for (const QString& name : names) {
            Result<QString> candidate = ApplicationFolders::resolveInside(folder, name);
            if (candidate && QFileInfo(*candidate).isFile())
                return candidate;
        }
    }
    return R::failure(QStringLiteral("no picture named \"%1\" in the document, the container's resources or the "
                                     "content library")
                          .arg(path.left(256)));
}

Image GX3ImageDataSource::loadPicture() const
{
    const QString path = imagePath();
    // The application's own named pictures come first for plain names; the
    // registry of named pictures belongs to the main thread.
    if (!QDir::isAbsolutePath(path) && isMainThread()) {
        const Image named = Image::imageNamed(path);
        if (!named.isNull())
            return named;
    }
    Result<QString> file = resolvedImagePath();
    if (!file) {
        qCWarning(lcDataSource).noquote() << "Picture not loaded:" << file.error();
        return Image();
    }
    Result<Image> image = Image::imageWithContentsOfFile(*file);
    if (!image) {
        qCWarning(lcDataSource).noquote() << "Picture not loaded:" << image.error();
        return Image();
    }
    return *image;
}

void GX3ImageDataSource::updateCache()
{
    // image() already holds this lock when it calls here; taking it again also covers direct
    // calls. The valid flag is left to the caller.
    std::lock_guard lock(cacheMutex());
    setCachedImage(sourceImage());
}

QVariantMap GX3ImageDataSource::serialize() const
{
    QVariantMap dictionary = GX3DataSource::serialize();
    QString path = imagePath();
    // A picture set without a path is saved under its own name; if that is empty too, the key is
    // left out.
    if (path.isEmpty()) {
        std::lock_guard lock(cacheMutex());
        path = m_sourceImage.name();
    }
    if (path.isEmpty())
        return dictionary;
    const QString package = packageFolder();
    // The first folder containing the path wins. With "/lib" as content folder, "/lib/Cups/a.png"
    // is stored as "Cups/a.png", which lookupFolders() can find again even if the library has
    // moved. The package entry uses the same resources subfolder as the lookup. A path below none
    // of them, or already relative, is stored unchanged.
    for (const QString& folder :
         {GXWorkspace::contentPath(), GXWorkspace::getSandboxResourcesPath(),
          package.isEmpty() ? QString() : QDir(package).filePath(kPackageResources)}) {
        const QString relative = relativeTo(path, folder);
        if (!relative.isEmpty()) {
            path = relative;
            break;
        }
    }
    dictionary.insert(key_imagePath, path);
    return dictionary;
}

bool GX3ImageDataSource::deserialize(const QVariantMap& dictionary, double /*buildVersion*/)
{
    bool foundPath = false;
    // Whether an outline was found is ignored, because a picture source does not depend on it.
    if (!deserializeBaseKeys(dictionary, foundPath))
        return false;
    // A missing key converts to an empty string, which a fresh source accepts as no picture. A
    // path that is refused fails the whole read, so fromDictionary() returns null.
    const QVariant path = dictionary.value(key_imagePath);
    if (path.isValid() && path.metaType() != QMetaType::fromType<QString>()) {
        qCWarning(lcDataSource) << "Picture source archive: \"image path\" is not a string";
        return false;
    }
    // A refused path has been reported by setImagePath.
    return bool(setImagePath(path.toString()));
}
