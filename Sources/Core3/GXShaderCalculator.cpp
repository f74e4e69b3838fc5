/*
 * Turns a shader path into a file, and that file into a material image or a stored miniature. Both
 * getters resolve the path first and then branch on the file name's extension: getImage yields
 * pixels for pictures, getMiniImageForXmlFile for descriptions. Failures come back as empty
 * images, so callers test the result; only getImage logs them. No state is kept between calls.
 */
#include "Sources/Core3/GXShaderCalculator.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/GX3UnitPictures.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Result<QString> GXShaderCalculator::resolveShaderFile(const QString& path)
{
    if (QDir::isAbsolutePath(path)) {
        const QString custom = GXPreferencesController::folderCustomShaders();
        // The folder check comes before the file test, so a path outside both folders gets this
        // error whether or not the file exists.
        if (Status allowed = GX3UnitPictures::checkAbsolute(path, {custom, GXWorkspace::getSandboxDataPath()}); !allowed)
            return Result<QString>::failure(allowed.error());
        if (!QFileInfo(path).isFile())
            return Result<QString>::failure(QStringLiteral("\"%1\" is not found").arg(path.left(256)));
        return Result<QString>(path);
    }
    return GX3UnitPictures::resolve(
        path, {GXWorkspace::getSandboxDataPath(), GXWorkspace::getSandboxResourcesPath(), GXWorkspace::contentPath()});
}

bool GXShaderCalculator::isPictureFile(const QString& path)
{
    static const QStringList pictures{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("tif"), QStringLiteral("tiff")};
    // Only the part after the last dot counts, in any case: "ball.v2.PNG" is a picture. The
    // content is not looked at.
    return pictures.contains(QFileInfo(path).suffix().toLower());
}

CIImage GXShaderCalculator::getImage(const QString& path, qint32 shape, bool* isCustomImage)
{
    Q_UNUSED(shape) // the shape shapes lit balls only
    if (isCustomImage)
        *isCustomImage = false;
    const Result<QString> file = resolveShaderFile(path);
    if (!file) {
        qCWarning(lcStyle2D).noquote() << "error reading file:" << file.error();
        return CIImage();
    }
    if (isPictureFile(*file)) {
        Result<CIImage> picture = GX3UnitPictures::loadImage(*file);
        if (!picture) {
            qCWarning(lcStyle2D).noquote() << "error reading file:" << picture.error();
            return CIImage();
        }
        // Set only after the picture has loaded; on a failure the flag keeps the false given at
        // the top.
        if (isCustomImage)
            *isCustomImage = true;
        const QRectF extent = picture->extent();
        // Moves the picture's corner to the origin: an extent starting at (5, -3) is shifted by
        // (-5, 3).
        return picture->imageByApplyingTransform(QTransform::fromTranslate(-extent.x(), -extent.y()));
    }
    // An empty dictionary counts as a file that could not be read.
    if (GXWorkspace::readCustomShaderDictionaryFromFile(*file).isEmpty()) {
        qCWarning(lcStyle2D).noquote() << "error reading file:" << QFileInfo(*file).fileName();
        return CIImage();
    }
    // A lit colour ball: drawn by the shading-materials renderer.
    return CIImage();
}

Image GXShaderCalculator::getMiniImageForXmlFile(const QString& path)
{
    const Result<QString> file = resolveShaderFile(path);
    // A picture carries no description, so it has no miniature and is not parsed.
    if (!file || isPictureFile(*file))
        return Image();
    const QVariantMap description = GXWorkspace::readCustomShaderDictionaryFromFile(*file);
    const QVariant miniature = description.value(QStringLiteral("miniature"));
    // Only raw bytes are accepted; an entry of another type, or bytes that do not decode, ends in
    // the null image below.
    if (miniature.typeId() == QMetaType::QByteArray)
        if (Result<Image> image = Image::imageWithData(miniature.toByteArray()))
            return *image;
    // "miniatureKeyedData" holds a keyed-archive picture, which the keyed
    // unarchiver has no coder for: such a miniature counts as none.
    return Image();
}
