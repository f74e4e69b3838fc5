/*
 * Finds the application's resource, data, cache and temporary folders, and decides whether a path
 * lies inside a given folder. Containment is tested on canonical paths, so symbolic links in the
 * existing part are followed before the comparison. Resource lookups pass through the same test.
 * The temporary folder is the only state kept between calls.
 */
#include "Platform/Foundation/ApplicationFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

Q_LOGGING_CATEGORY(lcFolders, "glyphex.folders")

namespace ApplicationFolders {
namespace {

// A failure is only logged and the path is returned all the same, so callers can receive a folder
// that does not exist.
QString ensureFolder(const QString& path)
{
    if (!path.isEmpty() && !QDir().mkpath(path))
        qCWarning(lcFolders) << "cannot create folder" << path;
    return path;
}

// The canonical form of the longest existing prefix of `path`, with the rest
// appended as written (already cleaned of "." and "..").
QString canonicalPrefix(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Moves one component at a time from `existing` to `rest`, slash included. If only /data
    // exists, /data/new/a.txt ends as /data with the rest /new/a.txt.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // Nothing is left to shorten: the search came to the root or to a relative name without a
        // slash.
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical + rest;
}

} // namespace

// The environment variable wins without a check that its folder exists. Otherwise the first
// candidate that is a folder is taken, and if neither is, the first one is returned anyway.
QString bundleResourcesPath()
{
    const QString fromEnvironment = qEnvironmentVariable("GLYPHEX_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    const QString binaryFolder = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        binaryFolder + QStringLiteral("/Resources"),
        binaryFolder + QStringLiteral("/../share/glyphex/Resources"),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(candidates[0]);
}

// An empty string means that the name was refused or that nothing exists there.
QString resourcePath(const QString& relativePath)
{
    const Result<QString> resolved = resolveInside(bundleResourcesPath(), relativePath);
    if (!resolved || !QFileInfo::exists(resolved.value()))
        return QString();
    return resolved.value();
}

// Qt derives this location from the organization and application names, so these must be set
// before the call.
QString containerPath()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString cachesPath()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

QString temporaryPath()
{
    // QTemporaryDir creates the folder with mode 0700 and removes it when
    // the process ends (static destruction).
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> folder;
    // Held over both the test and the creation, so that threads calling for the first time share
    // one folder. Its name is settled then; a later change of the application name has no effect.
    // A failed creation is not tried again.
    QMutexLocker locker(&mutex);
    if (!folder) {
        const QString name = QCoreApplication::applicationName().isEmpty()
                                 ? QStringLiteral("glyphex")
                                 : QCoreApplication::applicationName().toLower();
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + name
                                                 + QStringLiteral("-XXXXXX"));
        if (!folder->isValid())
            qCWarning(lcFolders) << "cannot create the temporary folder:" << folder->errorString();
    }
    return folder->path();
}

bool isInside(const QString& folder, const QString& path)
{
    const QString base = canonicalPrefix(folder);
    const QString target = canonicalPrefix(path);
    // The added slash keeps siblings apart: /data/app2 is not inside /data/app. The folder counts
    // as inside itself.
    return target == base || target.startsWith(base + QLatin1Char('/'));
}

// The name is checked as text first, then the resolved path is compared with the folder. Success
// does not mean that the file exists.
Result<QString> resolveInside(const QString& folder, const QString& relativePath)
{
    if (relativePath.isEmpty())
        return Result<QString>::failure(QStringLiteral("The file name is empty."));
    if (relativePath.contains(QChar(0)))
        return Result<QString>::failure(QStringLiteral("The file name \"%1\" is not valid.").arg(relativePath));
    if (QDir::isAbsolutePath(relativePath))
        return Result<QString>::failure(
            QStringLiteral("The file \"%1\" is outside the folder it belongs to.").arg(relativePath));
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Must come before cleanPath(), which would fold the ".." away. Whole components are compared:
    // "a..b" passes, while "a/../b" is refused even though it stays inside.
    if (parts.contains(QStringLiteral("..")))
        return Result<QString>::failure(
            QStringLiteral("The file \"%1\" is outside the folder it belongs to.").arg(relativePath));
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + relativePath);
    const QString resolved = canonicalPrefix(joined);
    // `resolved` is canonical already: only the folder is resolved again.
    const QString base = canonicalPrefix(folder);
    // Catches what the text checks cannot see, such as a link within the folder that leads out of
    // it.
    if (resolved != base && !resolved.startsWith(base + QLatin1Char('/')))
        return Result<QString>::failure(
            QStringLiteral("The file \"%1\" is outside the folder it belongs to.").arg(relativePath));
    return resolved;
}

} // namespace ApplicationFolders
