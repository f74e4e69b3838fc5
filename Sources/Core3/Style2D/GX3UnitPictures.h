#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"

#include <QString>
#include <QStringList>

// Where the style units find the pictures they name (textures, masks,
// relief textures, shader files). The names come from documents and
// pasted styles, so they are confined as a picture layer's are: a relative
// name resolves only inside one of the lookup folders, an absolute path
// only inside the container's resources folder, the content library or one
// of the extra folders given. A refused or missing name is reported; the
// unit then acts as for a missing picture.
namespace GX3UnitPictures {

// The first of `lookupFolders`/`reference` that is a regular file; for an
// absolute reference the file itself when allowed and present, else the
// same path inside the container's resources folder.
Result<QString> resolve(const QString& reference, const QStringList& lookupFolders,
                        const QStringList& extraAllowedFolders = {});

// Whether an absolute path lies where unit pictures may come from.
Status checkAbsolute(const QString& path, const QStringList& extraAllowedFolders = {});

// The picture file read as an image at the origin, or why not.
Result<CIImage> loadImage(const QString& path);

// The picture file, read once for every unit that names it: the layers of a
// document that share a texture share its pixels. A file read before is read
// again when its size or time changed. The pictures of the most recently
// read files are kept (kSharedPictureBytes at most; a larger one is read
// for its asker alone). Any thread; the pictures are never drawn into.
Result<Image> sharedPicture(const QString& path);
constexpr qint64 kSharedPictureBytes = qint64(192) << 20;
// How many files were read (a file kept and asked for again is not read).
quint64 sharedPictureReads();
void clearSharedPictures();

} // namespace GX3UnitPictures
