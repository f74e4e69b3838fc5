/*
 * Models a file or folder as a tree of wrappers and writes such a tree so that the target changes
 * as a whole. Files read from disk keep only their path until their bytes are asked for. A write
 * builds and flushes the full tree under a hidden name beside the target, then moves it in by
 * rename, with an exchange where the system offers one and a backup name where it does not.
 * recoverInterruptedWrite finds what a broken-off write left by the same names, so it must not run
 * during a write to that path.
 */
#include "Platform/Foundation/FileWrapper.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders nest no deeper than this in anything the application writes; a
// deeper tree is not a package of ours.
constexpr int kMaxDepth = 64;

// For a target "Doc" the new tree is built as ".Doc.gx-new-" plus a random part, and the old one
// may wait as ".Doc.gx-backup". The backup name has no random part, so it can be found again from
// the path alone.
const QString kNewInfix = QStringLiteral(".gx-new-");
const QString kBackupSuffix = QStringLiteral(".gx-backup");

using WriteStep = FileWrapper::WriteStep;
using FaultAction = FileWrapper::FaultAction;

// How one write went: a kill (stopped) leaves everything where it is.
struct Outcome
{
    // The defaults mean success, which is what `return {}` gives in the writer below.
    bool ok = true;
    bool stopped = false;
    QString error;

    static Outcome failed(const QString& message) { return {false, false, message}; }
};

class TreeWriter
{
public:
    explicit TreeWriter(const FileWrapper::FaultHook& faults) : m_faults(faults) {}

    // Asks the hook about a step; Continue when there is none. errno is set
    // as the real call would set it.
    FaultAction check(WriteStep step, const QString& path) const
    {
        // Refuse sets EINVAL, one of the codes on which writeToPath turns to its fallback moves,
        // so a hook can drive those paths. Fail sets EIO, which ends the write.
        const FaultAction action = m_faults ? m_faults(step, path) : FaultAction::Continue;
        if (action == FaultAction::Fail)
            errno = EIO;
        else if (action == FaultAction::Refuse)
            errno = EINVAL;
        return action;
    }

    Outcome stepFailed(FaultAction action, const QString& what) const
    {
        // Stop leaves errno alone, so callers test `stopped` before they look at errno.
        if (action == FaultAction::Stop)
            return {false, true, QStringLiteral("The write was interrupted.")};
        // Reads errno at this point, so a caller that closes a descriptor first has to put the
        // original error back.
        return Outcome::failed(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
    }

    Outcome syncPath(const QString& path, bool folder) const
    {
        const FaultAction action = check(folder ? WriteStep::SyncFolder : WriteStep::SyncFile, path);
        if (action != FaultAction::Continue)
            return stepFailed(action, QStringLiteral("\"%1\" could not be flushed to the disk").arg(path));
        // Flushing a folder makes its entries durable, that is, the names created in it or moved
        // into it; flushing the files alone does not cover those.
        const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            errno = error;
            return stepFailed(FaultAction::Fail, QStringLiteral("\"%1\" could not be flushed to the disk").arg(path));
        }
        ::close(fd);
        return {};
    }

    Outcome writeTree(const FileWrapper& wrapper, const QString& path, int depth) const
    {
        // The root has depth 0, so depths 0 to 63 pass and 64 is refused, for files as well as
        // folders.
        if (depth >= kMaxDepth)
            return Outcome::failed(QStringLiteral("The package is nested too deeply."));
        const QByteArray native = QFile::encodeName(path);
        if (wrapper.isRegularFile()) {
            // A wrapper that came from disk reads its bytes only now, perhaps from the very
            // package being replaced. This works because the target is not moved until the whole
            // tree has been written.
            const Result<QByteArray> contents = wrapper.regularFileContents();
            if (!contents)
                return Outcome::failed(contents.error());
            FaultAction action = check(WriteStep::WriteFile, path);
            // O_EXCL makes the open fail if anything, even a link, already has this name, so
            // nothing existing is written over or followed.
            const int fd = action == FaultAction::Continue
                               ? ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                               : -1;
            if (fd < 0)
                return stepFailed(action, QStringLiteral("\"%1\" could not be written").arg(path));
            const QByteArray& bytes = *contents;
            qsizetype done = 0;
            // write() may take fewer bytes than offered: of 10 bytes it may take 6, and the next
            // round offers the remaining 4 from offset 6. An empty file skips the loop and is
            // still created.
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    const int error = errno;
                    ::close(fd);
                    // A write() that returns 0 need not set errno; EIO then keeps the message from
                    // reporting success.
                    errno = error ? error : EIO;
                    return stepFailed(FaultAction::Fail, QStringLiteral("\"%1\" could not be written").arg(path));
                }
                done += n;
            }
            action = check(WriteStep::SyncFile, path);
            // A fault from the hook skips the real fsync. If the action is still Continue inside
            // this branch, fsync itself failed.
            if (action != FaultAction::Continue || ::fsync(fd) != 0) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return stepFailed(action == FaultAction::Continue ? FaultAction::Fail : action,
                                  QStringLiteral("\"%1\" could not be flushed to the disk").arg(path));
            }
            // Some file systems report a delayed write error only on close, so its result counts
            // too.
            if (::close(fd) != 0)
                return stepFailed(FaultAction::Fail, QStringLiteral("\"%1\" could not be written").arg(path));
            return {};
        }

        const FaultAction action = check(WriteStep::CreateFolder, path);
        if (action != FaultAction::Continue || ::mkdir(native.constData(), 0755) != 0)
            return stepFailed(action == FaultAction::Continue ? FaultAction::Fail : action,
                              QStringLiteral("The folder \"%1\" could not be made").arg(path));
        for (const FileWrapper& child : wrapper.fileWrappers()) {
            // The name becomes part of a path; one with a slash, or "..", would lead out of the
            // folder being built.
            if (!FileWrapper::isValidName(child.filename()))
                return Outcome::failed(QStringLiteral("\"%1\" is no file name.").arg(child.filename()));
            const Outcome written = writeTree(child, path + QLatin1Char('/') + child.filename(), depth + 1);
            if (!written.ok)
                return written;
        }
        // Flushed after the children, when all of the folder's entries exist; the tree thus
        // reaches the disk from the leaves up to the root.
        return syncPath(path, true);
    }

    // renameat2 with flags; EINVAL or ENOSYS when the file system or the
    // kernel does not offer them.
    Outcome renameStep(WriteStep step, const QString& from, const QString& to, unsigned flags) const
    {
        const FaultAction action = check(step, to);
        if (action == FaultAction::Continue
            && ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                           QFile::encodeName(to).constData(), flags) == 0)
            return {};
        return stepFailed(action == FaultAction::Continue ? FaultAction::Fail : action,
                          QStringLiteral("\"%1\" could not be moved to \"%2\"").arg(from, to));
    }

private:
    const FileWrapper::FaultHook& m_faults;
};

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links. Without the second test, a link to a folder would have the linked
    // folder's contents deleted instead of the link itself.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool itemExists(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing, unlike with
    // QFileInfo::exists().
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

FileWrapper::FileWrapper() = default;

FileWrapper FileWrapper::directory()
{
    // Relies on a default-built wrapper being a folder, as read() does, which sets the kind only
    // for files.
    return FileWrapper();
}

FileWrapper FileWrapper::regularFileWithContents(const QByteArray& contents)
{
    FileWrapper wrapper;
    // The source path stays empty, which is how regularFileContents() knows to return the bytes
    // held here.
    wrapper.m_kind = Kind::RegularFile;
    wrapper.m_contents = contents;
    return wrapper;
}

bool FileWrapper::isValidName(const QString& name)
{
    // A NUL would cut the native path short, and "." or ".." would name an existing folder instead
    // of a new entry.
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
    // The name stays the one asked for: a link "Doc" to "Store" gives a wrapper named "Doc" whose
    // source is Store's path.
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

    wrapper.m_sourcePath = info.absoluteFilePath();
    const QDir folder(info.absoluteFilePath());
    // entryInfoList() gives an empty list for a folder it cannot read; without this test such a
    // folder would pass for an empty package.
    if (!info.isReadable() || !info.isExecutable())
        return Result<FileWrapper>::failure(QStringLiteral("The folder \"%1\" cannot be read.").arg(path));
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // QDir::System makes the listing include dangling links, sockets and pipes, so they get
        // logged here. Reading a tree and writing it elsewhere leaves them behind.
        if (entry.isSymLink() || (!entry.isFile() && !entry.isDir())) {
            qCInfo(lcFoundation).noquote() << "Left out of the package:" << entry.filePath();
            continue;
        }
        // One unreadable child folder fails the whole read, so the caller does not get a partial
        // tree.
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
    // Finds the first name not below the key, so the match still has to be checked: among "a" and
    // "c", looking for "b" lands on "c" and gives null. The comparison must stay the one used for
    // sorting and inserting.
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
    // A name already taken is refused, not altered to fit; the caller has to choose another
    // preferred name first.
    if (!isDirectory() || !isValidName(name) || fileWrapperNamed(name))
        return nullptr;
    child.m_filename = name;
    const auto it = std::lower_bound(m_children.begin(), m_children.end(), name,
                                     [](const FileWrapper& existing, const QString& key) {
                                         return existing.m_filename < key;
                                     });
    // Inserting at the lower bound keeps the children sorted for the binary search. The result
    // points into m_children, so do not hold it across another addFileWrapper on this folder.
    return &*m_children.insert(it, std::move(child));
}

Result<QByteArray> FileWrapper::regularFileContents() const
{
    if (!isRegularFile())
        return Result<QByteArray>::failure(QStringLiteral("\"%1\" is a folder, not a file.").arg(m_filename));
    // Contents with a source path are read anew on each call and not cached, so later changes to
    // that file show up.
    if (m_sourcePath.isEmpty())
        return m_contents;
    QFile file(m_sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("The file \"%1\" cannot be read: %2").arg(m_sourcePath, file.errorString()));
    return file.readAll();
}

QString FileWrapper::backupPathFor(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + kBackupSuffix);
}

void FileWrapper::recoverInterruptedWrite(const QString& path)
{
    const QFileInfo info(path);
    const QString backup = backupPathFor(path);
    if (itemExists(backup)) {
        // Backup without target means the write ended between moving the old item aside and moving
        // the new one in. The old item goes back, and the unfinished save is dropped with the
        // leftovers below.
        if (!itemExists(path)) {
            if (::rename(QFile::encodeName(backup).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0)
                qCInfo(lcFoundation).noquote() << "Recovered the package an interrupted save had set aside:" << path;
            else
                qCWarning(lcFoundation).noquote() << "Could not recover" << backup << ":" << std::strerror(errno);
        } else {
            // Both present means the new item did arrive and only the removal of the old one was
            // missing.
            removeItem(backup);
        }
    }
    // New folders of writes that never finished, and old packages an
    // exchange had swapped out but not yet removed.
    const QDir parent = info.absoluteDir();
    const QString pattern = QLatin1Char('.') + info.fileName() + kNewInfix + QLatin1Char('*');
    const QStringList leftovers =
        parent.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : leftovers)
        removeItem(parent.filePath(name));
}

Status FileWrapper::writeToPath(const QString& path, const FaultHook& faults) const
{
    if (path.isEmpty())
        return Status::failure(QStringLiteral("There is no place to write to."));
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QDir parent = info.absoluteDir();
    if (!parent.exists())
        return Status::failure(QStringLiteral("The folder \"%1\" does not exist.").arg(parent.path()));

    const TreeWriter writer(faults);
    QString fresh;
    // The empty name forces a first round; more follow only while the name is taken. The random
    // part is a 64-bit number in base 36, at most 13 characters. Staying in the target's folder
    // lets a plain rename move the tree, which does not work across file systems.
    for (int attempt = 0; attempt < 16 && (fresh.isEmpty() || itemExists(fresh)); ++attempt)
        fresh = parent.filePath(QLatin1Char('.') + info.fileName() + kNewInfix
                                + QString::number(QRandomGenerator::global()->generate64(), 36));

    // Only for use while `fresh` still names the new tree. After a successful exchange it names
    // the old item, so the code there returns its failures directly.
    auto fail = [&](const Outcome& outcome) -> Status {
        if (!outcome.stopped && itemExists(fresh))
            removeItem(fresh);
        return Status::failure(outcome.error);
    };

    Outcome outcome = writer.writeTree(*this, fresh, 0);
    if (!outcome.ok)
        return fail(outcome);

    // A link at the target counts as an item, so the link itself gets replaced and what it points
    // to stays untouched.
    if (!itemExists(target)) {
        // If something has appeared at the target since the test, this fails instead of replacing
        // it.
        outcome = writer.renameStep(WriteStep::MoveIn, fresh, target, RENAME_NOREPLACE);
        // Judges by errno as renameStep left it, so no other call may come between the two.
        if (!outcome.ok && !outcome.stopped && (errno == EINVAL || errno == ENOSYS))
            outcome = writer.renameStep(WriteStep::MoveIn, fresh, target, 0);
        if (!outcome.ok)
            return fail(outcome);
        outcome = writer.syncPath(parent.path(), true);
        // The item is already in place, so a flush that failed still ends in success; only a stop
        // is reported.
        return outcome.ok ? success() : (outcome.stopped ? fail(outcome) : success());
    }

    // The exchange swaps both names in one step, so the target name is at no moment missing.
    outcome = writer.renameStep(WriteStep::Exchange, fresh, target, RENAME_EXCHANGE);
    if (outcome.ok) {
        // The new tree is in place; what lies under the fresh name now is
        // the old one. Flush the swap first, so a crash keeps the new one.
        outcome = writer.syncPath(parent.path(), true);
        if (outcome.stopped)
            return Status::failure(outcome.error);
        const FaultAction action = writer.check(WriteStep::RemoveOld, fresh);
        if (action == FaultAction::Stop)
            return Status::failure(QStringLiteral("The write was interrupted."));
        // The save itself is done, so this only warns. The old item now has a ".gx-new-" name,
        // which recoverInterruptedWrite clears away later.
        if (action != FaultAction::Continue || !removeItem(fresh))
            qCWarning(lcFoundation).noquote() << "The replaced package could not be removed:" << fresh;
        return success();
    }
    if (outcome.stopped)
        return Status::failure(outcome.error);
    // These three codes mean that the exchange is not supported here; another one, such as a
    // missing permission, is a real failure and ends the write with the old item still in place.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return fail(outcome);

    // No exchange here: the old item waits under its backup name until the
    // new one is in place (opening puts it back after a crash in between).
    const QString backup = backupPathFor(target);
    // A stale backup has to go first, since rename cannot replace a folder that is not empty.
    if (itemExists(backup))
        removeItem(backup);
    // From here until the next move succeeds, nothing exists under the target name.
    outcome = writer.renameStep(WriteStep::MoveAside, target, backup, 0);
    if (!outcome.ok)
        return fail(outcome);
    outcome = writer.renameStep(WriteStep::MoveIn, fresh, target, 0);
    if (!outcome.ok) {
        // Leaves the old item under its backup name, the state recoverInterruptedWrite repairs. A
        // plain failure instead puts the old item back at once and removes the new tree.
        if (outcome.stopped)
            return Status::failure(outcome.error);
        ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(target).constData());
        return fail(outcome);
    }
    outcome = writer.syncPath(parent.path(), true);
    if (outcome.stopped)
        return Status::failure(outcome.error);
    const FaultAction action = writer.check(WriteStep::RemoveOld, backup);
    if (action == FaultAction::Stop)
        return Status::failure(QStringLiteral("The write was interrupted."));
    if (action != FaultAction::Continue || !removeItem(backup))
        qCWarning(lcFoundation).noquote() << "The replaced package could not be removed:" << backup;
    return success();
}
