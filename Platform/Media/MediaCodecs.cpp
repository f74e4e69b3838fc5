/*
 * Finds the shared library with the codecs beside the program, loads it and asks its entry
 * function for the module. module() is the way in; it does this work on its first call and hands
 * the same result to later callers. Each way to fail gives a message that the writers and readers
 * pass on.
 */
#include "Platform/Media/MediaCodecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

// The folder of the running program, with or without an application object.
QString mediaProgramFolder()
{
    // applicationDirPath() needs an application object. Without one, the path of the running
    // executable is cut at its last slash: "/a/bin/program" gives "/a/bin".
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

Result<const MediaCodecs::Module*> loadMediaCodecs()
{
    using Loaded = Result<const MediaCodecs::Module*>;
    const QString folder = mediaProgramFolder();
    const QString name = QString::fromLatin1(MediaCodecs::kFileName);
    const QStringList candidates = {
        QDir::cleanPath(folder + QStringLiteral("/../lib/glyphex/") + name),
        QDir::cleanPath(folder + QStringLiteral("/../lib/") + name),
    };
    // The first file that exists decides. If it cannot be loaded or answers null for this
    // interface version, the second place is not tried.
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        // Loaded once for the process and never unloaded: its objects live
        // as long as the writers that hold them.
        auto* library = new QLibrary(path);
        if (!library->load()) {
            const QString why = library->errorString();
            delete library;
            return Loaded::failure(QStringLiteral("The movie and GIF codecs could not be loaded: %1").arg(why));
        }
        const auto entry = reinterpret_cast<MediaCodecs::Entry>(library->resolve(MediaCodecs::kEntryName));
        const MediaCodecs::Module* module = entry ? entry(MediaCodecs::kInterfaceVersion) : nullptr;
        if (!module)
            return Loaded::failure(
                QStringLiteral("The movie and GIF codecs at %1 belong to another build of Glyphex.").arg(path));
        return module;
    }
    return Loaded::failure(QStringLiteral("The movie and GIF codecs (%1) are not installed beside the program.").arg(name));
}

} // namespace

Result<const MediaCodecs::Module*> MediaCodecs::module()
{
    // A static local is initialised once, and other threads calling meanwhile wait for it. A
    // failure is kept as well, so a module installed later is found after a restart.
    static const Result<const Module*> loaded = loadMediaCodecs();
    return loaded;
}
