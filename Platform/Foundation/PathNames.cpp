/*
 * Splits and joins slash-separated path strings, and looks on disk for items and folder contents.
 * The splitting functions work on text alone and drop trailing slashes first, so "/a/b/" and
 * "/a/b" give the same parts. itemExists() and subpathsOfFolder() do ask the file system, the
 * latter by a recursive walk that builds relative names as it goes down.
 */
#include "Platform/Foundation/PathNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString withoutTrailingSlashes(const QString& path)
{
    QString trimmed = path;
    // The size check keeps the root: "/" stays as it is, and "//" shrinks to it.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

void collectSubpaths(const QString& folder, const QString& prefix, QStringList& out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString relative = prefix.isEmpty() ? entry.fileName() : prefix + QLatin1Char('/') + entry.fileName();
        out.append(relative);
        // A link to a folder further up would make the recursion go round without end.
        if (entry.isDir() && !entry.isSymLink())
            collectSubpaths(entry.filePath(), relative, out);
    }
}

} // namespace

namespace PathNames {

QString lastPathComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString deletingLastPathComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // The parent of "/a" is the root, and the root itself has no parent.
    if (slash == 0)
        return trimmed == QLatin1String("/") ? QString() : QStringLiteral("/");
    return trimmed.left(slash);
}

QString pathExtension(const QString& path)
{
    const QString last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : last.mid(dot + 1);
}

QString deletingPathExtension(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const QString last = lastPathComponent(trimmed);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return trimmed;
    // Counted from the end, as the dot's position is relative to the last component: "/x/a.txt"
    // loses 5 - 1 = 4 characters and gives "/x/a".
    return trimmed.left(trimmed.size() - (last.size() - dot));
}

QString appendingPathComponent(const QString& folder, const QString& component)
{
    QString tail = component;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    if (folder.isEmpty())
        return tail;
    if (tail.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + tail : folder + QLatin1Char('/') + tail;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

bool itemExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so the link itself is asked
    // about too.
    return info.exists() || info.isSymLink();
}

QStringList subpathsOfFolder(const QString& root)
{
    QStringList out;
    if (!root.isEmpty() && QFileInfo(root).isDir())
        collectSubpaths(root, QString(), out);
    return out;
}

} // namespace PathNames
