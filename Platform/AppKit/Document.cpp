/*
 * Tracks a document's file, its count of unsaved changes and its saving, with a copy of the last
 * user-saved state put aside while autosaves overwrite the file. Opening reads the package first
 * and records path, type and a cleared count after success. Undo manager signals move the count,
 * which together with the saved-version flags decides whether the document is edited. Saves,
 * including autosaves, pass through saveToURL, which writes first and updates the state
 * afterwards. The saved version's path is derived from the file's path, so a later run finds it
 * again.
 */
#include "Platform/AppKit/Document.h"

#include "Platform/Foundation/UndoManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPlatformDocument, "glyphex.platform.document")

Document::Document(QObject* parent) : QObject(parent) {}

Document::~Document() = default;

// Looks on disk for a saved version each time, so callers settle that file first. For a newly set
// file with a leftover version both flags become true and the document counts as edited at count
// 0. After an autosave to the same file the second flag keeps the false that keepSavedVersion gave
// it, and the count alone decides.
void Document::setFileURL(const QString& path)
{
    const QString file = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    const bool sameFile = file == m_fileURL;
    m_fileURL = file;
    // A saved version left by an earlier run means the file holds autosaved
    // changes the user has not saved.
    const QString version = savedVersionPathFor(m_fileURL);
    m_savedVersionKept = !version.isEmpty() && QFileInfo::exists(version);
    if (!sameFile || !m_savedVersionKept)
        m_savedVersionBeforeHistory = m_savedVersionKept;
}

QString Document::displayName() const
{
    if (m_fileURL.isEmpty())
        return QStringLiteral("Untitled");
    // Strips just the last suffix: "Plan.v2.doc" shows as "Plan.v2".
    return QFileInfo(m_fileURL).completeBaseName();
}

// The count is compared with 0 rather than tested for being positive, because undoing past the
// last save makes it negative: one undo right after a save gives -1, which is edited, and the redo
// brings it back to 0.
bool Document::isDocumentEdited() const
{
    // A version kept during this editing differs from the document by the
    // steps counted since the save: undoing them all comes back to it.
    return m_unsavedChanges != 0 || (m_savedVersionKept && m_savedVersionBeforeHistory);
}

void Document::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeType::Done:
    case ChangeType::Redone:
        ++m_unsavedChanges;
        m_hasUnautosavedChanges = true;
        break;
    case ChangeType::Undone:
        --m_unsavedChanges;
        m_hasUnautosavedChanges = true;
        break;
    case ChangeType::Cleared:
        m_unsavedChanges = 0;
        m_hasUnautosavedChanges = false;
        // An edit after the save is a step of its own, so that undoing it
        // comes back to the saved state (and the count back to 0).
        if (m_linkedUndoManager)
            m_linkedUndoManager->endCoalescing();
        break;
    // The count stays as it is: the changes are on disk, but the user has not saved them, so the
    // document remains edited.
    case ChangeType::Autosaved:
        m_hasUnautosavedChanges = false;
        break;
    }
    emit changeCountUpdated();
}

void Document::setUndoManager(UndoManager* undoManager)
{
    if (m_linkedUndoManager == undoManager)
        return;
    // Without this the former manager's steps would go on moving the count. The count itself is
    // carried over to the new manager, and passing null just unlinks.
    if (m_linkedUndoManager)
        disconnect(m_linkedUndoManager, nullptr, this, nullptr);
    m_linkedUndoManager = undoManager;
    if (!undoManager)
        return;
    connect(undoManager, &UndoManager::didCloseUndoStep, this, [this] { updateChangeCount(ChangeType::Done); });
    connect(undoManager, &UndoManager::didUndoChange, this, [this] { updateChangeCount(ChangeType::Undone); });
    connect(undoManager, &UndoManager::didRedoChange, this, [this] { updateChangeCount(ChangeType::Redone); });
}

Status Document::readFromURL(const QString& path, const QString& type)
{
    FileWrapper::recoverInterruptedWrite(path);
    Result<FileWrapper> wrapper = FileWrapper::fromPath(path);
    if (!wrapper)
        return Status::failure(wrapper.error());
    // Documents are directories here; a plain file is refused before readFromFileWrapper sees it.
    if (!wrapper->isDirectory())
        return Status::failure(QStringLiteral("\"%1\" is not a document package.").arg(path));
    return readFromFileWrapper(*wrapper, type);
}

Status Document::openURL(const QString& path, const QString& type)
{
    const Status read = readFromURL(path, type);
    if (!read)
        return read;
    didOpenURL(path, type);
    return success();
}

// The count is cleared last, so listeners to changeCountUpdated find the new path and type already
// set.
void Document::didOpenURL(const QString& path, const QString& type)
{
    setFileURL(path);
    setFileType(type);
    updateChangeCount(ChangeType::Cleared);
}

namespace {

// The whole package read in one part on the document's thread.
class WholeReading final : public DocumentReading
{
public:
    WholeReading(const QString& path, const QString& type) : m_path(path), m_type(type) {}
    Status readFiles(const std::atomic<bool>&, std::atomic<double>& progress) override
    {
        progress = 1.0;
        return success();
    }
    // Does all the reading in one call. A failure leaves m_done false, so buildProgress stays at
    // 0. Path, type and change count are not recorded here; that is the work of didOpenURL.
    Result<bool> buildNextPart(Document& document) override
    {
        const Status read = document.readFromURL(m_path, m_type);
        if (!read)
            return Result<bool>::failure(read.error());
        m_done = true;
        return true;
    }
    double buildProgress() const override { return m_done ? 1.0 : 0.0; }

private:
    QString m_path;
    QString m_type;
    bool m_done = false;
};

} // namespace

std::unique_ptr<DocumentReading> Document::makeReading(const QString& path, const QString& type)
{
    return std::make_unique<WholeReading>(path, type);
}

Status Document::writeToURL(const QString& path, const QString& type, SaveOperation)
{
    Result<FileWrapper> wrapper = fileWrapperOfType(type);
    if (!wrapper)
        return Status::failure(wrapper.error());
    return wrapper->writeToPath(path);
}

namespace {

// One handler serves all documents. The static is built on first use and holds an empty function
// until setLongWorkHandler fills it, hence the test before each call.
Document::LongWorkHandler& longWorkHandler()
{
    static Document::LongWorkHandler handler;
    return handler;
}

} // namespace

void Document::setLongWorkHandler(LongWorkHandler handler)
{
    longWorkHandler() = std::move(handler);
}

// Does nothing outside a save. Noting that something was reported makes the end of the outermost
// save send the closing call, with its last argument true; a save that reported nothing sends
// none.
void Document::reportLongWork(double done) const
{
    if (m_savingDepth == 0 || !longWorkHandler())
        return;
    m_longWorkReported = true;
    // The handler shows the document's name and window: it only reads.
    longWorkHandler()(const_cast<Document&>(*this), std::clamp(done, 0.0, 1.0), false);
}

// Writes to the path, then updates the state according to the operation. When the write fails, the
// recorded path, type and change count stay as they were.
Status Document::saveToURL(const QString& path, const QString& type, SaveOperation operation)
{
    if (path.isEmpty())
        return Status::failure(QStringLiteral("The document has no file to be saved to."));
    // The progress shown for the work reported ends with the save.
    struct Saving
    {
        // Saves may nest: the outermost resets the report flag, and each keeps the name it found
        // so that its destructor can put it back.
        Saving(Document& document, const QString& name) : document(document), outerName(document.m_savingName)
        {
            if (document.m_savingDepth++ == 0)
                document.m_longWorkReported = false;
            document.m_savingName = name;
        }
        // Runs on the early failure returns too, so shown progress is closed even if the save
        // fails. The name is restored after the handler call, which therefore still sees this
        // save's name.
        ~Saving()
        {
            if (--document.m_savingDepth == 0 && document.m_longWorkReported && longWorkHandler())
                longWorkHandler()(document, 1.0, true);
            document.m_savingName = outerName;
        }
        Document& document;
        QString outerName;
    } saving(*this, operation == SaveOperation::SaveAs   ? QFileInfo(path).completeBaseName()
                    : operation == SaveOperation::SaveTo ? QFileInfo(path).fileName()
                                                         : displayName());
    const QString target = QFileInfo(path).absoluteFilePath();
    // Just the first autosave over the user's file makes the copy. Later ones find
    // m_savedVersionKept set; copying again would replace the user's state with autosaved
    // contents. If the copy fails, the file is left unwritten.
    if (operation == SaveOperation::AutosaveInPlace && !m_savedVersionKept && target == m_fileURL
        && QFileInfo::exists(target)) {
        // What the user saved is kept before an autosave writes over it.
        const Status kept = keepSavedVersion();
        if (!kept)
            return Status::failure(
                QStringLiteral("The document \"%1\" could not be autosaved. %2").arg(displayName(), kept.error()));
    }
    const Status written = writeToURL(path, type, operation);
    if (!written)
        return Status::failure(
            QStringLiteral("The document \"%1\" could not be saved. %2").arg(displayName(), written.error()));
    switch (operation) {
    case SaveOperation::Save:
    case SaveOperation::SaveAs:
        // Example: /a/x holds autosaved edits and the user saves as /b/y. /b/y has the edits by
        // now, and /a/x gets its saved contents back. This must precede setFileURL, since
        // restoreSavedVersion works on m_fileURL. A failure is just logged, because the user's
        // save itself succeeded.
        if (m_savedVersionKept && target != m_fileURL) {
            // The old file gets back what the user saved there; the changes
            // went to the new file.
            const Status restored = restoreSavedVersion();
            if (!restored)
                qCWarning(lcPlatformDocument).noquote() << restored.error();
        } else if (m_savedVersionKept) {
            dropSavedVersion(m_fileURL);
        }
        // The user saved this file: no saved version of it is left over.
        dropSavedVersion(target);
        // Comes after the version is dropped: setFileURL checks the disk, and a version still
        // found there for a new target would mark the document edited right after its save.
        setFileURL(path);
        setFileType(type);
        updateChangeCount(ChangeType::Cleared);
        break;
    case SaveOperation::AutosaveInPlace:
        setFileURL(path);
        setFileType(type);
        updateChangeCount(ChangeType::Autosaved);
        break;
    // The document keeps its own file; the path is remembered so that the next autosave overwrites
    // the same one.
    case SaveOperation::AutosaveElsewhere:
        m_autosavedContentsURL = QFileInfo(path).absoluteFilePath();
        updateChangeCount(ChangeType::Autosaved);
        break;
    // A copy was written out, so path, type and change count stay with the document's own file.
    case SaveOperation::SaveTo:
        break;
    }
    return success();
}

Status Document::save()
{
    if (m_fileURL.isEmpty() || mustSaveToNewFile())
        return Status::failure(
            QStringLiteral("The document \"%1\" needs to be saved to a new file.").arg(displayName()));
    return saveToURL(m_fileURL, m_fileType, SaveOperation::Save);
}

// Example of the undone case: an edit makes the count 1 and is autosaved in place, then undone to
// 0. The document is no longer edited, but the file still holds the edit, so it is written again.
// With nothing to write the result is success.
Status Document::autosave()
{
    // A save under way (its progress lets timers run) is not joined by
    // another one. Changes undone back to the save are written too while
    // the file holds autosaved ones.
    if ((!isDocumentEdited() && !m_savedVersionKept) || !m_hasUnautosavedChanges || isSaving())
        return success();
    if (autosavesInPlace() && !m_fileURL.isEmpty() && !mustSaveToNewFile()) {
        const Status inPlace = saveToURL(m_fileURL, m_fileType, SaveOperation::AutosaveInPlace);
        if (inPlace)
            return inPlace;
        // The changes are not lost: they go where untitled documents are
        // autosaved, and come back from there after a crash.
        qCWarning(lcPlatformDocument).noquote() << inPlace.error();
    }

    const QString folder = autosaveElsewhereFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return Status::failure(QStringLiteral("There is no folder to autosave the document in."));
    QString path = m_autosavedContentsURL;
    // The first autosave picks a random name, with the type's extension if there is one; later
    // ones reuse it.
    if (path.isEmpty()) {
        const QString type = m_fileType;
        QString extension = fileNameExtensionForType(type);
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces)
                             + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        path = QDir(folder).filePath(name);
    }
    return saveToURL(path, m_fileType, SaveOperation::AutosaveElsewhere);
}

QString Document::autosaveElsewhereFolder() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("Autosave Information"));
}

QString Document::savedVersionsFolder() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("Saved Versions"));
}

QString Document::savedVersionURL() const
{
    return savedVersionPathFor(m_fileURL);
}

// The name is the first 40 of the hash's 64 hex digits plus the file's last suffix. It must come
// out the same in every run, or versions left by earlier runs would not be found. An empty file
// path gives an empty result, which callers take as no version.
QString Document::savedVersionPathFor(const QString& file) const
{
    const QString folder = savedVersionsFolder();
    if (file.isEmpty() || folder.isEmpty())
        return QString();
    // One version per file, named after the file's full path.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
    const QString extension = QFileInfo(absolute).suffix();
    return QDir(folder).filePath(extension.isEmpty() ? name : name + QLatin1Char('.') + extension);
}

// Copies what is on disk, not the document in memory, so it has to run before the autosave writes.
// The flags change only once the copy is written.
Status Document::keepSavedVersion()
{
    const QString version = savedVersionPathFor(m_fileURL);
    if (version.isEmpty() || !QDir().mkpath(QFileInfo(version).absolutePath()))
        return Status::failure(QStringLiteral("There is no folder to keep the saved version in."));
    FileWrapper::recoverInterruptedWrite(m_fileURL);
    Result<FileWrapper> saved = FileWrapper::fromPath(m_fileURL);
    if (!saved)
        return Status::failure(saved.error());
    const Status written = saved->writeToPath(version);
    if (!written)
        return written;
    m_savedVersionKept = true;
    m_savedVersionBeforeHistory = false;
    return success();
}

void Document::dropSavedVersion(const QString& file)
{
    const QString version = savedVersionPathFor(file);
    if (file == m_fileURL)
        m_savedVersionKept = false;
    if (version.isEmpty())
        return;
    const QFileInfo info(version);
    // exists() follows links and is false for a dangling one, so links are tested separately.
    if (!info.exists() && !info.isSymLink())
        return;
    // A link is removed itself; recursing through it would empty the directory it points to.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(version).removeRecursively() : QFile::remove(version);
    if (!removed)
        qCWarning(lcPlatformDocument) << "Could not remove the saved version" << version;
}

// Puts the kept copy back over the document's file; the document in memory and its count are
// untouched. The copy is dropped only after the write succeeded, so a failure leaves it in place.
// The signal is sent because clearing the flag can change isDocumentEdited.
Status Document::restoreSavedVersion()
{
    if (!m_savedVersionKept)
        return success();
    const QString version = savedVersionPathFor(m_fileURL);
    FileWrapper::recoverInterruptedWrite(version);
    Result<FileWrapper> saved = FileWrapper::fromPath(version);
    if (!saved)
        return Status::failure(
            QStringLiteral("The saved version of \"%1\" could not be read. %2").arg(displayName(), saved.error()));
    const Status written = saved->writeToPath(m_fileURL);
    if (!written)
        return Status::failure(
            QStringLiteral("The saved version of \"%1\" could not be put back. %2").arg(displayName(), written.error()));
    dropSavedVersion(m_fileURL);
    emit changeCountUpdated();
    return success();
}

// By default types have no extension, and autosave then uses the bare random name.
QString Document::fileNameExtensionForType(const QString&) const
{
    return QString();
}
