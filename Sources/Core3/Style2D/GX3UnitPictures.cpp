#include "Sources/Core3/Style2D/GX3UnitPictures.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QDir>
#include <QFileInfo>

namespace GX3UnitPictures {

Status checkAbsolute(const QString& path, const QStringList& extraAllowedFolders)
{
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
        if (Status allowed = checkAbsolute(reference, extraAllowedFolders); !allowed)
            return R::failure(allowed.error());
        if (QFileInfo(reference).isFile())
            return R(QFileInfo(reference).absoluteFilePath());
        // A path of another machine: the document brought its file along
        // into the resources folder.
        relative = reference.mid(1);
        folders = {GXWorkspace::getSandboxResourcesPath()};
    }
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
    return R::failure(QStringLiteral("\"%1\" is not found").arg(reference.left(256)));
}

Result<CIImage> loadImage(const QString& path)
{
    Result<Image> image = Image::imageWithContentsOfFile(path);
    if (!image)
        return Result<CIImage>::failure(image.error());
    Image loaded = image.value();
    CIImage picture = ImageAdditions::ciImage(loaded);
    if (picture.isEmpty())
        return Result<CIImage>::failure(QStringLiteral("\"%1\" holds no picture").arg(QFileInfo(path).fileName()));
    return Result<CIImage>(picture);
}

} // namespace GX3UnitPictures
