// GXWorkspace: files brought into the resources folder without duplicates
// and without name clashes, images written into it, and the temporary folder.

#include "Sources/Environment/GXWorkspace.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/FileWriting.h"
#include "Sources/Environment/GXWorkspacePrivate.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>

#include <atomic>

using namespace GXWorkspacePrivate;

namespace {

// Drawn once per process: it tells this run's unique names and temporary
// folder apart from those of other runs.
qint64 baseRandomNumber()
{
    static const qint64 number = QRandomGenerator::global()->bounded(1, 10000);
    return number;
}

std::atomic<qint64> temporaryFileCounter{0};

// The marker that tempFileGUIDForName puts between a file's base name and
// its unique part.
const QString kUniqueMarker = QStringLiteral("_img");

bool contentsEqual(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    if (first.size() != second.size())
        return false;
    constexpr qint64 chunk = 64 * 1024;
    while (!first.atEnd()) {
        const QByteArray left = first.read(chunk);
        const QByteArray right = second.read(chunk);
        if (left.isEmpty() || left != right)
            return false;
    }
    return second.atEnd();
}

// A name of the temporary folder for the last component of `path`; empty
// when that component is no plain file name.
QString temporaryItemFor(const QString& path)
{
    const QString name = lastPathComponent(path);
    if (!isPlainFileName(name))
        return QString();
    return confinedPath(GXWorkspace::tempPath(), name);
}

} // namespace

QString GXWorkspace::findEqualInSandbox(const QString& sourcePath)
{
    const QFileInfo source(sourcePath);
    // An empty file would match every other empty file, whatever it stood for.
    if (!source.isFile() || source.size() == 0)
        return QString();

    QString name = lastPathComponent(sourcePath);
    const qsizetype marker = name.indexOf(kUniqueMarker);
    if (marker >= 0)
        name.truncate(marker);
    const QString base = deletingPathExtension(name);

    const QString folder = getSandboxResourcesPath();
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (!entry.startsWith(base))
            continue;
        const QFileInfo candidate(appendingPathComponent(folder, entry));
        if (candidate.isSymLink() || !candidate.isFile() || candidate.size() != source.size())
            continue;
        if (contentsEqual(sourcePath, candidate.filePath()))
            return entry;
    }
    return QString();
}

QString GXWorkspace::sandboxFile(const QString& sourcePath, const QString& useName)
{
    const QString equal = findEqualInSandbox(sourcePath);
    if (!equal.isEmpty())
        return equal;

    const QString folder = getSandboxResourcesPath();
    QString target;
    if (!useName.isEmpty()) {
        // Names come from documents: one plain name inside the folder, used
        // as it is (a taken name makes the copy fail rather than overwrite).
        if (!isPlainFileName(useName)) {
            qCWarning(lcGXWorkspace) << "Refused resource name" << useName;
            return QString();
        }
        target = confinedPath(folder, useName);
    } else {
        const QString own = lastPathComponent(sourcePath);
        if (!isPlainFileName(own))
            return QString();
        target = confinedPath(folder, own);
        if (itemExists(target))
            target = nextTempFilePath(tempFileGUIDForName(sourcePath));
    }
    // The target is a file name: copied as such even without an extension
    // (copyFilePath would take such a name for a folder to copy into).
    if (target.isEmpty() || !copyItem(sourcePath, target))
        return QString();
    return lastPathComponent(target);
}

QString GXWorkspace::tempFileGUIDForName(const QString& name)
{
    const qint64 counter = temporaryFileCounter.fetch_add(1);
    // Concatenated rather than formatted: a "%" in the name stays as it is.
    return deletingPathExtension(name) + kUniqueMarker + QString::number(baseRandomNumber()) + QLatin1Char('-')
           + QString::number(counter) + QLatin1Char('.') + pathExtension(name);
}

QString GXWorkspace::nextTempFilePath(const QString& name)
{
    const QString last = lastPathComponent(name);
    if (!isPlainFileName(last))
        return QString();
    const QString folder = getSandboxResourcesPath();
    const QString first = confinedPath(folder, last);
    if (first.isEmpty() || !itemExists(first))
        return first;
    const QString base = deletingPathExtension(last);
    const QString extension = pathExtension(last);
    for (qint64 number = 1;; ++number) {
        const QString candidate = appendingPathComponent(
            folder, base + QLatin1Char('-') + QString::number(number) + QLatin1Char('.') + extension);
        if (!itemExists(candidate))
            return candidate;
    }
}

bool GXWorkspace::isValidateTempFileGUID(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    const QString name = lastPathComponent(path);
    if (!isPlainFileName(name))
        return false;
    const QFileInfo inFolder(confinedPath(getSandboxResourcesPath(), name));
    return inFolder.exists() && inFolder.size() == file.size()
           && inFolder.lastModified() == file.lastModified();
}

QString GXWorkspace::prefetchFileName(const QString& path)
{
    const QString last = lastPathComponent(path);
    if (!isPlainFileName(last))
        return QString();
    QString target = confinedPath(getSandboxResourcesPath(), last);
    if (isValidateTempFileGUID(path))
        removeFilePathFromTempPath(last);
    else
        target = nextTempFilePath(last);
    if (target.isEmpty() || !copyFilePathToTempFilePath(path, target))
        return QString();
    return target;
}

QString GXWorkspace::prefetchImage(const PrefetchedImage& image)
{
    const QString ownName = lastPathComponent(image.name);
    const bool named = isPlainFileName(ownName);
    QByteArray data;
    QString extension;
    QString baseName;
    if (!image.pdfData.isEmpty()) {
        data = image.pdfData;
        extension = QStringLiteral("pdf");
    } else if (!image.epsData.isEmpty()) {
        data = image.epsData;
        extension = QStringLiteral("eps");
    } else if (!image.bitmap.isNull()) {
        // The bitmap is written in the format its name says, so that the
        // file opens as what it claims to be; TIFF (LZW: lossless and
        // compact for pictures with flat areas) when the name says none
        // that can be written, and then the name says TIFF.
        const QByteArray namedFormat = named ? pathExtension(ownName).toLower().toLatin1() : QByteArray();
        const bool ownFormat = !namedFormat.isEmpty() && QImageWriter::supportedImageFormats().contains(namedFormat);
        const QByteArray format = ownFormat ? namedFormat : QByteArrayLiteral("tiff");
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!ownFormat)
            writer.setCompression(1);
        if (!writer.write(image.bitmap)) {
            qCWarning(lcGXWorkspace) << "Cannot write the image as" << format << ":" << writer.errorString();
            return QString();
        }
        extension = QStringLiteral("tiff");
        if (named && !ownFormat)
            baseName = deletingPathExtension(ownName) + QStringLiteral(".tiff");
    } else {
        return QString();
    }

    // A named image keeps its own name and extension.
    if (baseName.isEmpty())
        baseName = named ? ownName : QStringLiteral("image.") + extension;
    const QString path = nextTempFilePath(tempFileGUIDForName(baseName));
    if (path.isEmpty())
        return QString();
    QDir().mkpath(deletingLastPathComponent(path));
    if (!FileWriting::writeAtomically(path, data))
        return QString();
    return path;
}

bool GXWorkspace::copyFilePath(const QString& sourcePath, const QString& destinationPath)
{
    if (sourcePath.isEmpty() || destinationPath.isEmpty())
        return false;
    QString folder;
    QString name;
    if (!pathExtension(destinationPath).isEmpty()) {
        folder = deletingLastPathComponent(destinationPath);
        name = lastPathComponent(destinationPath);
    } else {
        folder = destinationPath;
        name = lastPathComponent(sourcePath);
    }
    if (!folder.isEmpty())
        QDir().mkdir(folder);
    const QString target = QFileInfo(folder).isDir() ? appendingPathComponent(folder, name) : folder;
    return copyItem(sourcePath, target);
}

QString GXWorkspace::systemTempPath()
{
    // The process's private temporary folder (mode 0700): names in a shared
    // temporary folder could be taken over by another user beforehand.
    return ApplicationFolders::temporaryPath();
}

QString GXWorkspace::tempPath()
{
    const QString path =
        appendingPathComponent(systemTempPath(), QStringLiteral("gx_original_refimg.%1").arg(baseRandomNumber()));
    if (!itemExists(path))
        QDir().mkdir(path);
    return path;
}

bool GXWorkspace::copyToTempPath(const QString& path)
{
    const QString target = temporaryItemFor(path);
    if (target.isEmpty() || itemExists(target))
        return false;
    return copyItem(path, target);
}

bool GXWorkspace::copyFilePathToTempFilePath(const QString& sourcePath, const QString& namePath)
{
    if (sourcePath.isEmpty() || namePath.isEmpty())
        return false;
    const QString target = temporaryItemFor(namePath);
    return !target.isEmpty() && copyItem(sourcePath, target);
}

bool GXWorkspace::removeFilePathFromTempPath(const QString& path)
{
    const QString target = temporaryItemFor(path);
    if (target.isEmpty())
        return false;
    return removeItem(target);
}
