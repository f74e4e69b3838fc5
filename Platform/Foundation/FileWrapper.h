#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// One node of a file tree held in memory, the way a document package is
// assembled before it is saved and taken apart after it is read: a folder
// (directory wrapper) with named children, or a regular file whose contents
// are bytes in memory or a file on disk that is read when asked for.
//
// A value type: copies are deep (a referenced file is not read by copying).
//
// Names never leave the tree: a child's name is always one plain file name
// (not empty, no "/", not "." or "..", no NUL), so joining names along the
// tree gives relative paths that stay inside the folder the tree is written
// to or read from.
class FileWrapper
{
public:
    enum class Kind { Directory, RegularFile };

    // An empty directory.
    FileWrapper();
    static FileWrapper directory();
    static FileWrapper regularFileWithContents(const QByteArray& contents);

    // The file or folder at the path. A regular file is referenced and read
    // when its contents are asked for; a folder is read with everything in it
    // (children named as on disk). Links inside a folder and entries that are
    // neither files nor folders are left out (logged), so the tree never
    // reaches outside the folder; a link given as the path itself is followed.
    // An error for a path at which nothing exists. The wrapper's file name and
    // preferred file name are the path's last component.
    static Result<FileWrapper> fromPath(const QString& path);

    Kind kind() const { return m_kind; }
    bool isDirectory() const { return m_kind == Kind::Directory; }
    bool isRegularFile() const { return m_kind == Kind::RegularFile; }

    // The name the wrapper has in its parent (or had on disk when read).
    QString filename() const { return m_filename; }
    void setFilename(const QString& name) { m_filename = name; }
    // The name the wrapper asks for when it is added to a directory.
    QString preferredFilename() const { return m_preferredFilename; }
    void setPreferredFilename(const QString& name) { m_preferredFilename = name; }

    // ---- Directories

    // The children, ordered by name; empty for a regular file.
    const std::vector<FileWrapper>& fileWrappers() const { return m_children; }
    // The child of that name, or null.
    const FileWrapper* fileWrapperNamed(const QString& name) const;
    FileWrapper* fileWrapperNamed(const QString& name);
    // Adds the child under its preferred file name (which also becomes its
    // file name) and answers the stored child. Null, with nothing added, when
    // this is not a directory, the preferred name is not a plain file name or
    // a child of that name exists already. The pointer is valid until the
    // children change.
    FileWrapper* addFileWrapper(FileWrapper child);

    // ---- Regular files

    // The bytes of the file: those it was made with, or the referenced
    // file's current contents. An error for a directory or an unreadable file.
    Result<QByteArray> regularFileContents() const;
    // The file or folder on disk that a wrapper read with fromPath refers
    // to; empty for wrappers made in memory.
    QString sourcePath() const { return m_sourcePath; }

    // ---- Writing
    //
    // writeToPath writes the whole tree or nothing: into a new folder beside
    // the target, every file and folder flushed to the disk (fsync), then
    // swapped in by one rename. Over an existing item the two are exchanged
    // atomically (renameat2 RENAME_EXCHANGE) and the old one removed; where
    // the file system refuses the exchange, the old item is first renamed to
    // backupPathFor(path) and removed only once the new one is in place, so
    // that at every moment one of them is whole. A failure leaves the old
    // item untouched and removes the partial one; the error says why.

    // The steps of a write, for tests that stand for a failing disk or a kill.
    enum class WriteStep { CreateFolder, WriteFile, SyncFile, SyncFolder, Exchange, MoveAside, MoveIn, RemoveOld };
    enum class FaultAction {
        Continue, // do the step
        Fail,     // the step fails as with an input/output error
        Refuse,   // the file system does not offer the call (the exchange)
        Stop      // the process dies here: return at once, nothing cleaned up
    };
    using FaultHook = std::function<FaultAction(WriteStep step, const QString& path)>;

    Status writeToPath(const QString& path, const FaultHook& faults = {}) const;
    // Puts back what an interrupted write left: the old item waiting under
    // its backup name when the new one never arrived (else the backup is
    // dropped), and removes half-written new folders beside the path.
    static void recoverInterruptedWrite(const QString& path);
    static QString backupPathFor(const QString& path);

    // One plain file name, as children's names must be.
    static bool isValidName(const QString& name);

private:
    static Result<FileWrapper> read(const QString& path, int depth);

    Kind m_kind = Kind::Directory;
    QString m_filename;
    QString m_preferredFilename;
    std::vector<FileWrapper> m_children;
    QByteArray m_contents;
    QString m_sourcePath;
};
