/*
 * Finds, reads and shares the picture files that units name. resolve() turns a reference into the
 * path of an existing file, or an error, and loadImage() turns a path into an engine image by way
 * of sharedPicture(). Behind that stands one process-wide list guarded by a mutex, ordered from
 * least to most recently used and limited by pixel bytes. Files are read outside the lock, so a
 * slow read does not hold up other threads.
 */
#include "Sources/Core3/Style2D/GX3UnitPictures.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <list>

namespace {

// The size and time are the file's as seen before it was read, and are compared at each later
// request; bytes is what the picture counts towards the limit.
struct SharedPicture
{
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 bytes = 0;
    Image picture;
};

// The pictures read, most recently asked for last.
struct SharedPictures
{
    // Guards all the fields below. The byte total must equal the sum over the list, so each
    // insertion or removal changes both.
    QMutex mutex;
    std::list<SharedPicture> pictures;
    qint64 bytes = 0;
    quint64 reads = 0;
};

SharedPictures& sharedPictures()
{
    static SharedPictures shared;
    return shared;
}

// Only bitmap representations count; a picture with none weighs 0 towards the limit.
qint64 pictureBytes(const Image& picture)
{
    qint64 bytes = 0;
    for (const std::shared_ptr<ImageRepresentation>& representation : picture.representations()) {
        if (const auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(representation))
            bytes += bitmap->pixels().sizeInBytes();
    }
    return bytes;
}

} // namespace

namespace GX3UnitPictures {

Result<Image> sharedPicture(const QString& path)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    // Taken before the read: if the file is replaced in between, the stored values are the old
    // ones and the next request reads it again.
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    SharedPictures& shared = sharedPictures();
    {
        QMutexLocker lock(&shared.mutex);
        for (auto it = shared.pictures.begin(); it != shared.pictures.end(); ++it) {
            if (it->path != key)
                continue;
            if (it->size == size && it->modified == modified) {
                // Moves the entry to the recently used end without copying it; eviction takes from
                // the front.
                shared.pictures.splice(shared.pictures.end(), shared.pictures, it);
                return shared.pictures.back().picture;
            }
            // The file changed since: read it again.
            shared.bytes -= it->bytes;
            // Its bytes were taken off first, because erasing ends the iterator.
            shared.pictures.erase(it);
            break;
        }
    }
    // Read without the lock: another thread may read the same file meanwhile
    // and keep its own.
    Result<Image> read = Image::imageWithContentsOfFile(key);
    if (!read)
        return read;
    const Image picture = std::move(read).value();
    const qint64 bytes = pictureBytes(picture);
    QMutexLocker lock(&shared.mutex);
    ++shared.reads;
    // Keeping it would push out every other picture and still exceed the limit.
    if (bytes > kSharedPictureBytes)
        return picture;
    shared.pictures.push_back(SharedPicture{key, size, modified, bytes, picture});
    shared.bytes += bytes;
    // Two pictures of 100 MiB make 200, above 192, so the older one goes. The newest alone always
    // fits, as larger ones returned above.
    while (shared.bytes > kSharedPictureBytes && shared.pictures.size() > 1) {
        shared.bytes -= shared.pictures.front().bytes;
        shared.pictures.pop_front();
    }
    return picture;
}

quint64 sharedPictureReads()
{
    SharedPictures& shared = sharedPictures();
    QMutexLocker lock(&shared.mutex);
    return shared.reads;
}

void clearSharedPictures()
{
    SharedPictures& shared = sharedPictures();
    QMutexLocker lock(&shared.mutex);
    shared.pictures.clear();
    // The read counter is left running, so it counts over the whole process.
    shared.bytes = 0;
}

Status checkAbsolute(const QString& path, const QStringList& extraAllowedFolders)
{
    // Empty folder entries are passed over, so an unset folder allows nothing.
    for (const QString& folder : extraAllowedFolders)
        if (!folder.isEmpty() && ApplicationFolders::isInside(folder, path))
            return success();
    return GX3ImageDataSource::checkAbsolutePath(path, QString());
}

Result<QString> resolve(const QString& reference, const QStringList& lookupFolders,
                        const QStringList& extraAllowedFolders)
{
    using R = Result<QString>;
    if (reference.isEmpty())
        return R::failure(QStringLiteral("no picture is named"));
    QStringList folders = lookupFolders;
    QString relative = reference;
    if (QDir::isAbsolutePath(reference)) {
        // Permission comes before the file test, so a refused path gives the same error whether or
        // not the file exists.
        if (Status allowed = checkAbsolute(reference, extraAllowedFolders); !allowed)
            return R::failure(allowed.error());
        if (QFileInfo(reference).isFile())
            return R(QFileInfo(reference).absoluteFilePath());
        // A path of another machine: the document brought its file along
        // into the resources folder.
        relative = reference.mid(1);
        // Replaces the caller's lookup folders: "/a/b.png" is now looked for as "a/b.png" in the
        // resources folder only.
        folders = {GXWorkspace::getSandboxResourcesPath()};
    }
    // A refusal does not end the search, since a later folder may still hold the file. If none
    // does, the last refusal is reported rather than "not found".
    QString refused;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        Result<QString> inside = ApplicationFolders::resolveInside(folder, relative);
        if (!inside) {
            refused = inside.error();
            continue;
        }
        if (QFileInfo(*inside).isFile())
            return inside;
    }
    if (!refused.isEmpty())
        return R::failure(refused);
    // The reference comes from a document and may be very long, so the message shows at most 256
    // characters.
    return R::failure(QStringLiteral("\"%1\" is not found").arg(reference.left(256)));
}

Result<CIImage> loadImage(const QString& path)
{
    Result<Image> image = sharedPicture(path);
    if (!image)
        return Result<CIImage>::failure(image.error());
    Image loaded = image.value();
    CIImage picture = ImageAdditions::ciImage(loaded);
    // A file can read without error and still give an empty image; that is reported as a failure
    // too.
    if (picture.isEmpty())
        return Result<CIImage>::failure(QStringLiteral("\"%1\" holds no picture").arg(QFileInfo(path).fileName()));
    return Result<CIImage>(picture);
}

} // namespace GX3UnitPictures
