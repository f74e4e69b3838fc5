#include "Platform/Foundation/FileWrapper.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace {

// Folders nest no deeper than this in anything the application writes; a
// deeper tree is not a package of ours.
constexpr int kMaxDepth = 64;

} // namespace

FileWrapper::FileWrapper() = default;

FileWrapper FileWrapper::directory()
{
    return FileWrapper();
}

FileWrapper FileWrapper::regularFileWithContents(const QByteArray& contents)
{
    FileWrapper wrapper;
    wrapper.m_kind = Kind::RegularFile;
    wrapper.m_contents = contents;
    return wrapper;
}

bool FileWrapper::isValidName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

Result<FileWrapper> FileWrapper::fromPath(const QString& path)
{
    return read(path, 0);
}

Result<FileWrapper> FileWrapper::read(const QString& path, int depth)
{
    const QFileInfo given(path);
    if (path.isEmpty() || !given.exists())
        return Result<FileWrapper>::failure(QStringLiteral("There is no file at \"%1\".").arg(path));
    // The path the caller chose may be a link; links inside a folder are left
    // out by the caller of this one, so that a package never reaches outside.
    const QFileInfo info(given.isSymLink() ? given.canonicalFilePath() : given.absoluteFilePath());

    FileWrapper wrapper;
    wrapper.m_filename = given.fileName();
    wrapper.m_preferredFilename = wrapper.m_filename;
    if (info.isFile()) {
        wrapper.m_kind = Kind::RegularFile;
        wrapper.m_sourcePath = info.absoluteFilePath();
        return wrapper;
    }
    if (!info.isDir())
        return Result<FileWrapper>::failure(QStringLiteral("\"%1\" is neither a file nor a folder.").arg(path));
    if (depth >= kMaxDepth)
        return Result<FileWrapper>::failure(QStringLiteral("The folder \"%1\" is nested too deeply.").arg(path));

    const QDir folder(info.absoluteFilePath());
    if (!info.isReadable() || !info.isExecutable())
        return Result<FileWrapper>::failure(QStringLiteral("The folder \"%1\" cannot be read.").arg(path));
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || (!entry.isFile() && !entry.isDir())) {
            qCInfo(lcFoundation).noquote() << "Left out of the package:" << entry.filePath();
            continue;
        }
        Result<FileWrapper> child = read(entry.filePath(), depth + 1);
        if (!child)
            return child;
        wrapper.m_children.push_back(std::move(child).value());
    }
    // Looked up by name (binary search): in the order of the names themselves.
    std::sort(wrapper.m_children.begin(), wrapper.m_children.end(),
              [](const FileWrapper& a, const FileWrapper& b) { return a.m_filename < b.m_filename; });
    return wrapper;
}

const FileWrapper* FileWrapper::fileWrapperNamed(const QString& name) const
{
    const auto it = std::lower_bound(m_children.begin(), m_children.end(), name,
                                     [](const FileWrapper& child, const QString& key) {
                                         return child.m_filename < key;
                                     });
    return it != m_children.end() && it->m_filename == name ? &*it : nullptr;
}

FileWrapper* FileWrapper::fileWrapperNamed(const QString& name)
{
    return const_cast<FileWrapper*>(std::as_const(*this).fileWrapperNamed(name));
}

FileWrapper* FileWrapper::addFileWrapper(FileWrapper child)
{
    const QString name = child.m_preferredFilename;
    if (!isDirectory() || !isValidName(name) || fileWrapperNamed(name))
        return nullptr;
    child.m_filename = name;
    const auto it = std::lower_bound(m_children.begin(), m_children.end(), name,
                                     [](const FileWrapper& existing, const QString& key) {
                                         return existing.m_filename < key;
                                     });
    return &*m_children.insert(it, std::move(child));
}

Result<QByteArray> FileWrapper::regularFileContents() const
{
    if (!isRegularFile())
        return Result<QByteArray>::failure(QStringLiteral("\"%1\" is a folder, not a file.").arg(m_filename));
    if (m_sourcePath.isEmpty())
        return m_contents;
    QFile file(m_sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("The file \"%1\" cannot be read: %2").arg(m_sourcePath, file.errorString()));
    return file.readAll();
}
