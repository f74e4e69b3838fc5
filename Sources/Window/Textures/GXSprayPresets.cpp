/*
 * Saves a layer's picture spray as a preset package, a folder holding the spray's settings, the
 * pictures it refers to and, where one can be drawn, a preview. The package is first built in
 * memory as a tree of file wrappers, then written to a scratch folder and moved into the presets
 * folder by one rename, so a half-written preset doesn't appear there. Pictures or previews that
 * fail are left out, while missing settings or a failed write end the save with an error. The
 * window's command runs this for the current layer and shows the error to the user.
 */
#include "Sources/Window/Textures/GXSprayPresets.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

Q_LOGGING_CATEGORY(lcSprayPresets, "glyphex.window.spraypresets")

namespace GXSprayPresets {

namespace {

// Gives a borrowed pointer that the layer's style still owns, or null for a null or 3D layer, or
// one without a 2D style. Callers must test it, since the style may have no spray unit either.
GX3PictureSprayUnit* sprayUnitOf(const GX3Layer* layer)
{
    if (!layer || layer->is3D() || !layer->styleUnit2D())
        return nullptr;
    return layer->styleUnit2D()->pictureSprayUnit();
}

// A file of the resources folder, bounded like any picture we read.
Result<QByteArray> readResource(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("\"%1\" cannot be read.").arg(path));
    // The size is tested before reading, so an oversized file is refused without being loaded into
    // memory.
    if (file.size() > Image::maximumFileSize())
        return Result<QByteArray>::failure(QStringLiteral("\"%1\" is too large.").arg(path));
    return file.readAll();
}

// The spray on a circle; empty when nothing could be drawn.
QByteArray previewData(const GX3PictureSprayUnit& unit)
{
    // The throwaway preview layer gets its own copy of the unit, so drawing it doesn't tie the
    // user's layer to the preview's style.
    auto copy = unit.copyAs<GX3PictureSprayUnit>();
    if (!copy)
        return {};
    GX3Layer preview;
    preview.init2D();
    preview.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(previewShapeType)));
    preview.setBoundsWithoutBinding(QRectF(0, 0, previewSide, previewSide));
    GX3StyleUnit2D* style = preview.styleUnit2D();
    if (!style)
        return {};
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    style->setPictureSprayUnit(std::shared_ptr<GX3PictureSprayUnit>(copy.release()));
    const Image image = GX3LayerExport::sampleImageWithScale(preview, 1.0);
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (const std::shared_ptr<BitmapImageRep> bitmap = image.firstBitmapRep()) {
        QImageWriter(&buffer, "PNG").write(bitmap->pixels());
    } else {
        // Without pixels of its own the picture is drawn, and kept as TIFF
        // where the toolkit writes it.
        const QImage drawn = image.toQImage(1.0);
        if (drawn.isNull() || !QImageWriter(&buffer, "TIFF").write(drawn)) {
            // A failed TIFF attempt may leave bytes behind. Both the data and the write position
            // are reset, or the PNG would start after a gap. If the drawn picture is null, this
            // write fails too and the data stays empty, which the caller takes as no preview.
            data.clear();
            buffer.seek(0);
            QImageWriter(&buffer, "PNG").write(drawn);
        }
    }
    return data;
}

} // namespace

Result<QString> resolvePictureReference(const QString& resourcesFolder, const QString& reference)
{
    // resolveInside refuses absolute names, ".." and links out.
    return ApplicationFolders::resolveInside(resourcesFolder, reference);
}

// True only for a 2D layer whose spray lists at least one picture. saveCustomParticles relies on
// this when it names the package after the first reference.
bool canSaveCustomParticles(const GX3Layer* layer)
{
    const GX3PictureSprayUnit* unit = sprayUnitOf(layer);
    return unit && !unit->dataRefArray().isEmpty();
}

// Builds the package in memory and writes nothing to disk. A layer without a spray gives an empty
// directory, which the caller recognises by the absent settings file. Problems with single
// pictures are logged and don't stop the rest.
FileWrapper makePackage(GX3Layer& layer, const QString& resourcesFolder)
{
    GX3PictureSprayUnit* unit = sprayUnitOf(&layer);
    FileWrapper package = FileWrapper::directory();
    if (!unit)
        return package;

    QVariantMap archive = unit->serialize();
    // The layer's height is stored next to the unit's own values, replacing any entry the unit
    // wrote under the same key.
    archive.insert(key_InputHeight, layer.sizeHeight());
    FileWrapper unitFile = FileWrapper::regularFileWithContents(GXWorkspace::XMLData(archive));
    unitFile.setPreferredFilename(unitArchiveName);
    package.addFileWrapper(std::move(unitFile));

    FileWrapper resources = FileWrapper::directory();
    resources.setPreferredFilename(resourcesFolderName);
    auto addFile = [&](const QString& path, const QString& name) {
        Result<QByteArray> contents = readResource(path);
        if (!contents) {
            qCWarning(lcSprayPresets).noquote() << QStringLiteral("Spray preset: %1").arg(contents.error());
            return;
        }
        FileWrapper file = FileWrapper::regularFileWithContents(*contents);
        file.setPreferredFilename(name);
        if (!resources.addFileWrapper(std::move(file)))
            qCWarning(lcSprayPresets).noquote()
                << QStringLiteral("Spray preset: \"%1\" left out (name taken or not valid)").arg(name);
    };
    for (const QString& reference : unit->dataRefArray()) {
        const Result<QString> picture = resolvePictureReference(resourcesFolder, reference);
        if (!picture) {
            qCWarning(lcSprayPresets).noquote()
                << QStringLiteral("Spray preset: picture reference skipped: %1").arg(picture.error());
            continue;
        }
        // Subfolders are dropped inside the package: "a/leaf.png" and "b/leaf.png" both become
        // "leaf.png". The first one listed keeps the name and the later one is logged and left
        // out.
        const QString name = PathNames::lastPathComponent(reference);
        addFile(*picture, name);
        const Result<QString> normals =
            resolvePictureReference(resourcesFolder, GX3PictureSprayUnit::normalMapReference(reference));
        // A normal map is optional. A reference that can't be resolved is logged, but one that
        // resolves to no file is passed over silently.
        if (!normals)
            qCWarning(lcSprayPresets).noquote()
                << QStringLiteral("Spray preset: normal map skipped: %1").arg(normals.error());
        else if (QFileInfo(*normals).isFile())
            addFile(*normals, normalMapPrefix + name);
    }
    package.addFileWrapper(std::move(resources));

    const QByteArray preview = previewData(*unit);
    if (!preview.isEmpty()) {
        FileWrapper quicklook = FileWrapper::directory();
        quicklook.setPreferredFilename(quicklookFolderName);
        FileWrapper previewFile = FileWrapper::regularFileWithContents(preview);
        previewFile.setPreferredFilename(previewName);
        quicklook.addFileWrapper(std::move(previewFile));
        package.addFileWrapper(std::move(quicklook));
    }
    return package;
}

// Derives the name from the first picture: "brushes/leaf.png" gives the base "leaf", to which the
// package extension is added. An empty base falls back to "Spray".
QString uniquePackageName(const QString& firstReference, const QString& presetsFolder)
{
    QString base = PathNames::deletingPathExtension(PathNames::lastPathComponent(firstReference));
    if (base.isEmpty())
        base = QStringLiteral("Spray");
    // Files and hidden entries count as taken too, because any of them would block the rename.
    const QStringList taken = QDir(presetsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return StringAdditions::generateUniqueNameWithExistsNames(base + QLatin1Char('.') + packageExtension, taken);
}

// Returns the path of the new package, an error, or an empty string as a success when the layer
// has nothing to save. Callers that need a path must test for the empty one.
Result<QString> saveCustomParticles(GX3Layer* layer, const QString& presetsFolder, const QString& resourcesFolder,
                                    const FileWrapper::FaultHook& faults)
{
    // This guard also makes the later unchecked use of the 2D style, its spray unit and the first
    // reference valid.
    if (!canSaveCustomParticles(layer))
        return QString();
    const FileWrapper package = makePackage(*layer, resourcesFolder);
    // Pictures may be missing, but a preset without settings is useless, so this is checked before
    // anything on disk is touched.
    const FileWrapper* unitFile = package.fileWrapperNamed(unitArchiveName);
    if (!unitFile || unitFile->regularFileContents().valueOr(QByteArray()).isEmpty())
        return Result<QString>::failure(QStringLiteral("The spray's settings could not be written."));

    // The scratch folder lies beside the presets folder, on the same disk,
    // so that the finished package arrives by one rename.
    const QString parent = PathNames::deletingLastPathComponent(QDir::cleanPath(presetsFolder));
    // For a presets folder "/x/Presets/" the prefix is ".Presets-". cleanPath drops the trailing
    // slash first, so the last component is the folder's name. The six wildcards below match the
    // six characters QTemporaryDir puts in place of the X's, so both patterns must change
    // together.
    const QString scratchPrefix =
        QStringLiteral(".%1-").arg(PathNames::lastPathComponent(QDir::cleanPath(presetsFolder)));
    // What a write cut short (the process killed) left; saves run one at a
    // time on the main thread of the user's one instance.
    for (const QFileInfo& stale : QDir(parent).entryInfoList({scratchPrefix + QStringLiteral("??????")},
                                                             QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        QDir(stale.filePath()).removeRecursively();
    // Must live until the function returns: its destructor deletes the folder, and with it a
    // package that was not moved out, on every early return below.
    QTemporaryDir scratch(PathNames::appendingPathComponent(parent, scratchPrefix + QStringLiteral("XXXXXX")));
    if (!scratch.isValid())
        return Result<QString>::failure(QStringLiteral("No scratch folder could be made beside \"%1\": %2")
                                            .arg(presetsFolder, scratch.errorString()));
    if (!QDir().mkpath(presetsFolder))
        return Result<QString>::failure(QStringLiteral("The folder \"%1\" could not be made.").arg(presetsFolder));

    // The package is a child of the scratch folder, so it can be renamed away while the scratch
    // folder stays for its own cleanup.
    const QString written = scratch.filePath(QStringLiteral("package"));
    if (Status status = package.writeToPath(written, faults); !status)
        return Result<QString>::failure(status.error());
    const QString first = layer->styleUnit2D()->pictureSprayUnit()->dataRefArray().constFirst();
    // Never over a package that appeared meanwhile: the next free name then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The name is worked out anew on each attempt, so a package that has just taken the
        // previous name is now in the listing.
        const QString target =
            PathNames::appendingPathComponent(presetsFolder, uniquePackageName(first, presetsFolder));
        // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST. A plain rename
        // could silently replace an empty folder of that name.
        if (::renameat2(AT_FDCWD, QFile::encodeName(written).constData(), AT_FDCWD,
                        QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            == 0)
            return target;
        // Only a taken name is worth another try. Other errors, such as missing permission, would
        // not be cured by a new name.
        if (errno != EEXIST)
            return Result<QString>::failure(QStringLiteral("\"%1\" could not be moved into place: %2")
                                                .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return Result<QString>::failure(QStringLiteral("No free name was found in \"%1\".").arg(presetsFolder));
}

} // namespace GXSprayPresets

// ---- The window's command -------------------------------------------------------------------

Result<QString> GXWindowController::saveCustomParticlesForSelectedLayer()
{
    // The result goes back to the caller even after the alert. An empty path, meaning there was
    // nothing to save, counts as success here and shows no alert.
    const Result<QString> saved = GXSprayPresets::saveCustomParticles(
        currentLayer(), GXWorkspace::getSandboxParticlesPath(), GXWorkspace::getSandboxResourcesPath());
    if (!saved) {
        qCWarning(lcSprayPresets).noquote()
            << QStringLiteral("Error writing custom picture spray preset. %1").arg(saved.error());
        auto* alert = new QMessageBox(QMessageBox::Warning, tr("Spray Preset"),
                                      tr("The spray preset could not be saved."), QMessageBox::Ok, this);
        alert->setInformativeText(saved.error());
        // open() returns at once, so the alert outlives this function and has to delete itself
        // when closed.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    }
    return saved;
}
