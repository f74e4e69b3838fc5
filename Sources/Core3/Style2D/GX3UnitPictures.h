#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Result.h"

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

} // namespace GX3UnitPictures
