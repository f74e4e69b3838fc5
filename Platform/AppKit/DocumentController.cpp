/*
 * Owns the open documents and carries them through making, opening, saving, reverting, autosaving
 * and closing, with the recent and open files kept in the user defaults. A file opens either in
 * one blocking call or through a DocumentOpening, which reads on a pool thread and then builds the
 * document in timed parts on its own thread; both ways end in addOpenedDocument. The delegate
 * picks save paths and answers the close question. Failures come back as Status or Result, and one
 * with an empty text means the person cancelled, so there is nothing to show.
 */
#include "Platform/AppKit/DocumentController.h"

#include "Platform/Foundation/MemoryRelease.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDocumentController, "glyphex.appkit")

namespace {

const QString kRecentDocuments = QStringLiteral("GXRecentDocumentURLs");
const QString kOpenDocuments = QStringLiteral("GXOpenDocumentURLs");
QPointer<DocumentController> s_shared;

// Resolves links and ".." so that two spellings of one file compare equal. canonicalFilePath is
// empty for a file that does not exist, hence the fallback to the plain absolute path.
QString absolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

DocumentController::DocumentController(QObject* parent)
    : QObject(parent)
{
    // The first controller made is the shared one. The QPointer turns null when that controller
    // goes, after which the next one made takes its place.
    if (!s_shared)
        s_shared = this;
    connect(&m_autosaveTimer, &QTimer::timeout, this, &DocumentController::autosaveAllDocuments);
}

DocumentController::~DocumentController()
{
    // The documents go before the controller's signals do.
    m_documents.clear();
}

DocumentController* DocumentController::sharedDocumentController()
{
    return s_shared;
}

UserDefaults& DocumentController::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

QString DocumentController::typeForContentsOfURL(const QString&) const
{
    return m_defaultType;
}

Result<std::unique_ptr<Document>> DocumentController::makeUntitledDocumentOfType(const QString& type)
{
    std::unique_ptr<Document> document = makeDocumentOfType(type);
    if (!document)
        return Result<std::unique_ptr<Document>>::failure(
            tr("Documents of the type \"%1\" cannot be made.").arg(type));
    document->setFileType(type);
    return document;
}

// The document is handed back unlisted: the caller adds it. When the read fails, the half-read
// document is dropped here and the open documents are untouched.
Result<std::unique_ptr<Document>> DocumentController::makeDocumentWithContentsOfURL(const QString& path,
                                                                                    const QString& type)
{
    std::unique_ptr<Document> document = makeDocumentOfType(type);
    if (!document)
        return Result<std::unique_ptr<Document>>::failure(
            tr("The file \"%1\" is not a document this application opens.").arg(QFileInfo(path).fileName()));
    const Status opened = document->openURL(path, type);
    if (!opened)
        return Result<std::unique_ptr<Document>>::failure(opened.error());
    return document;
}

// A copy of the list, without ownership: callers may close documents while they walk it, as
// closeAllDocuments does.
QList<Document*> DocumentController::documents() const
{
    QList<Document*> out;
    for (const auto& document : m_documents)
        out.append(document.get());
    return out;
}

// Both sides go through absolute(), so a document opened by way of a link is found by its real
// path too. Untitled documents never match.
Document* DocumentController::documentForURL(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = absolute(path);
    for (const auto& document : m_documents) {
        if (!document->fileURL().isEmpty() && absolute(document->fileURL()) == wanted)
            return document.get();
    }
    return nullptr;
}

// Takes ownership. The document is listed and current before documentAdded goes out, so a receiver
// that asks the controller already finds it.
Document* DocumentController::addDocument(std::unique_ptr<Document> document)
{
    Document* added = document.get();
    m_documents.push_back(std::move(document));
    m_current = added;
    // A Save As gives the document another file: the list follows.
    connect(added, &Document::changeCountUpdated, this, &DocumentController::noteOpenDocuments);
    noteOpenDocuments();
    emit documentAdded(added);
    return added;
}

// A document that is not in the list is ignored. documentRemoved is sent when the document has
// left the list but still exists, so receivers can let go of it with a valid pointer.
void DocumentController::removeDocument(Document* document)
{
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const auto& owned) { return owned.get() == document; });
    if (it == m_documents.end())
        return;
    std::unique_ptr<Document> owned = std::move(*it);
    m_documents.erase(it);
    // Only when the current document goes does another take over: the one added last among those
    // left.
    if (m_current == document)
        m_current = m_documents.empty() ? nullptr : m_documents.back().get();
    disconnect(document, &Document::changeCountUpdated, this, &DocumentController::noteOpenDocuments);
    noteOpenDocuments();
    emit documentRemoved(document);
    // A closed document frees its layers' pictures, hundreds of megabytes
    // for a large one; once it is gone, that memory goes back to the system
    // instead of staying with the process.
    connect(owned.get(), &QObject::destroyed, this,
            [] { QTimer::singleShot(0, [] { MemoryRelease::returnFreedMemory(); }); });
    // Deletion waits for the event loop, because callers further up the stack may still be inside
    // one of this document's methods or signals.
    owned.release()->deleteLater();
}

Document* DocumentController::currentDocument() const
{
    return m_current;
}

Result<Document*> DocumentController::newDocument()
{
    Result<std::unique_ptr<Document>> made = makeUntitledDocumentOfType(m_defaultType);
    if (!made)
        return Result<Document*>::failure(made.error());
    return addDocument(std::move(made).value());
}

// The open documents are searched before the disk is looked at, so opening a file twice only makes
// its document current, and a document whose file has since been deleted is still found by its
// path.
Result<Document*> DocumentController::openDocumentWithContentsOfURL(const QString& path)
{
    if (Document* open = documentForURL(path)) {
        m_current = open;
        return open;
    }
    if (!QFileInfo::exists(path))
        return Result<Document*>::failure(tr("The file \"%1\" does not exist.").arg(path));
    Result<std::unique_ptr<Document>> made = makeDocumentWithContentsOfURL(path, typeForContentsOfURL(path));
    if (!made)
        return Result<Document*>::failure(made.error());
    return addOpenedDocument(std::move(made).value());
}

Document* DocumentController::addOpenedDocument(std::unique_ptr<Document> opened)
{
    Document* document = addDocument(std::move(opened));
    // Documents that come in untitled (older types) are not recent files.
    if (!document->fileURL().isEmpty())
        noteNewRecentDocumentURL(document->fileURL());
    return document;
}

// ---- Opening while the event loop runs ---------------------------------------------

namespace {

// The share of an opening that reading the files stands for; building the
// document is the rest.
constexpr double kReadingShare = 0.5;
// How often the opening looks at the worker's progress while files are read. The end of the
// reading is usually noticed sooner, through the worker's own wake-up call.
constexpr int kPollMilliseconds = 30;

} // namespace

// What the worker thread and the opening share. The worker writes `result`
// before it sets `done`; the opening reads it only after.
struct DocumentOpening::Shared
{
    // Used by the worker until `done` is set and by the opening's thread after that, never by both
    // at once.
    std::unique_ptr<DocumentReading> reading;
    std::atomic<bool> cancelled{false};
    std::atomic<double> progress{0.0};
    std::atomic<bool> done{false};
    Status result = success();
    // The opening while it lives; read and written on the main thread only.
    DocumentOpening* opening = nullptr;
};

DocumentOpening::DocumentOpening(DocumentController* controller, const QString& path)
    : QObject(controller)
    , m_controller(controller)
    , m_path(path)
{
    connect(&m_timer, &QTimer::timeout, this, &DocumentOpening::poll);
}

// finish() lets go of the shared part, so this matters only for an opening destroyed before it
// ended, for instance along with its controller. The worker is told to stop, and a wake-up already
// queued finds no opening to call.
DocumentOpening::~DocumentOpening()
{
    if (m_shared) {
        m_shared->cancelled = true;
        m_shared->opening = nullptr;
    }
}

// The shared part must be complete before the worker starts. The document itself stays out of it,
// since the worker may not touch it.
void DocumentOpening::start(std::unique_ptr<Document> document, std::unique_ptr<DocumentReading> reading,
                            const QString& type)
{
    m_document = std::move(document);
    m_type = type;
    m_shared = std::make_shared<Shared>();
    m_shared->reading = std::move(reading);
    m_shared->opening = this;
    // The worker holds the shared part, so a cancelled opening may go while
    // its files are still being read. Once they are read it wakes the
    // opening, which would otherwise find out at its next look.
    QThreadPool::globalInstance()->start([shared = m_shared] {
        // A cancel can come while the task still waits for a free pool thread; then nothing is
        // read. The untouched `result` says success, but the opening has let go by then and does
        // not look at it.
        if (!shared->cancelled)
            shared->result = shared->reading->readFiles(shared->cancelled, shared->progress);
        // The release store pairs with the acquire load in poll(): whoever sees `done` as true
        // also sees the finished `result` and all that the reading decoded. With a relaxed store,
        // the plain `result` could be read half written.
        shared->done.store(true, std::memory_order_release);
        // The call is queued on the application object and not on the opening, which the main
        // thread may delete at this very moment. `opening` is looked at only once the call runs on
        // the main thread, where it is also cleared.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [weak = std::weak_ptr<Shared>(shared)] {
                    if (const std::shared_ptr<Shared> own = weak.lock(); own && own->opening)
                        own->opening->poll();
                },
                Qt::QueuedConnection);
        }
    });
    m_timer.start(kPollMilliseconds);
}

// Runs from the timer and from the worker's wake-up, in whichever order they come. If the timer
// notices the end of the reading first, the late wake-up merely builds one part more.
void DocumentOpening::poll()
{
    // Needed before all else: finish() has reset m_shared, which the lines below use.
    if (m_finished)
        return;
    if (m_building) {
        buildPart();
        return;
    }
    // Reading fills the first half of the progress: 0.6 of the files read shows as 0.3. The clamp
    // keeps a reading that counts past its total within that half.
    const double progress = kReadingShare * std::clamp(m_shared->progress.load(), 0.0, 1.0);
    if (progress != m_progress) {
        m_progress = progress;
        emit progressChanged(m_progress);
    }
    if (!m_shared->done.load(std::memory_order_acquire))
        return;
    if (!m_shared->result) {
        finish(nullptr, m_controller->openingError(m_path, m_shared->result.error()));
        return;
    }
    // The document is built here, a part per turn of the event loop.
    m_building = true;
    // A timer at 0 fires each time the event loop has dealt with its waiting events, so the parts
    // follow one another closely while input and painting still get their turn.
    m_timer.start(0);
}

// Builds one part and returns. An error ends the opening, false leaves the rest to the next timer
// tick, and true goes on to hand the document over.
void DocumentOpening::buildPart()
{
    const Result<bool> built = m_shared->reading->buildNextPart(*m_document);
    if (!built) {
        finish(nullptr, m_controller->openingError(m_path, built.error()));
        return;
    }
    // Building fills the second half: a build progress of 0.4 gives 0.5 + 0.5 * 0.4 = 0.7.
    m_progress = kReadingShare + (1.0 - kReadingShare) * std::clamp(m_shared->reading->buildProgress(), 0.0, 1.0);
    emit progressChanged(m_progress);
    if (!*built)
        return;
    // Must come before the lookup below, which goes by the file the document has now taken. A
    // document that stays untitled has an empty path, matches nothing and is always added.
    m_document->didOpenURL(m_path, m_type);
    // The file may have been opened another way meanwhile: it opens once.
    Document* document = m_controller->documentForURL(m_document->fileURL());
    if (document)
        m_document.reset();
    else
        document = m_controller->addOpenedDocument(std::move(m_document));
    finish(document, QString());
}

// Does not wait for the worker, which stops at its next look at the flag. `finished` is still
// sent, with neither document nor error, so a receiver can tell a cancel from a failure. Also
// works for an opening that was never started.
void DocumentOpening::cancel()
{
    if (m_finished)
        return;
    if (m_shared)
        m_shared->cancelled = true;
    finish(nullptr, QString());
}

// The one way an opening ends, and it takes effect once. The opening leaves the controller's list
// before the signal, so receivers no longer see it in openings(), yet deleteLater keeps it alive
// until they have all run.
void DocumentOpening::finish(Document* document, const QString& error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    if (m_shared)
        m_shared->opening = nullptr;
    // A document not taken over is dropped with what it read.
    m_document.reset();
    // The reading goes with the shared part: a worker still reading holds it,
    // so a cancel never frees what that thread is writing.
    m_shared.reset();
    // After a failure or a cancel the progress stays where it stopped.
    m_progress = document ? 1.0 : m_progress;
    m_controller->m_openings.removeAll(this);
    deleteLater();
    emit finished(document, error);
}

// Always returns an opening, even when the outcome is known at once; the document or the error
// comes only through its `finished` signal. The opening deletes itself afterwards, so callers
// should not keep a bare pointer to it.
DocumentOpening* DocumentController::beginOpeningDocumentWithContentsOfURL(const QString& path)
{
    auto* opening = new DocumentOpening(this, pathForOpening(path));
    m_openings.append(opening);
    // Puts the end off by one turn of the event loop, as the caller can connect to `finished` only
    // after this method has returned. The document may be closed in between: the guarded pointer
    // is then null, and the opening ends like a cancel instead of handing out a dead document.
    const auto finishLater = [opening](Document* document, const QString& error) {
        QPointer<Document> guarded(document);
        QTimer::singleShot(0, opening, [opening, guarded, error, wasDocument = document != nullptr] {
            if (wasDocument && !guarded)
                opening->finish(nullptr, QString());
            else
                opening->finish(guarded, error);
        });
    };
    const QString target = opening->path();
    if (Document* open = documentForURL(target)) {
        m_current = open;
        finishLater(open, QString());
        return opening;
    }
    if (!QFileInfo::exists(target)) {
        finishLater(nullptr, tr("The file \"%1\" does not exist.").arg(path));
        return opening;
    }
    const QString type = typeForContentsOfURL(target);
    auto made = makeDocumentForReadingURL(target, type);
    if (!made) {
        finishLater(nullptr, made.error());
        return opening;
    }
    auto [document, reading] = std::move(made).value();
    opening->start(std::move(document), std::move(reading), type);
    return opening;
}

QList<DocumentOpening*> DocumentController::openings() const
{
    return m_openings;
}

// Nothing is read yet. The two belong together: the reading's parts are built into this very
// document.
Result<std::pair<std::unique_ptr<Document>, std::unique_ptr<DocumentReading>>>
DocumentController::makeDocumentForReadingURL(const QString& path, const QString& type)
{
    using Made = Result<std::pair<std::unique_ptr<Document>, std::unique_ptr<DocumentReading>>>;
    std::unique_ptr<Document> document = makeDocumentOfType(type);
    if (!document)
        return Made::failure(
            tr("The file \"%1\" is not a document this application opens.").arg(QFileInfo(path).fileName()));
    std::unique_ptr<DocumentReading> reading = document->makeReading(path, type);
    return std::make_pair(std::move(document), std::move(reading));
}

QString DocumentController::openingError(const QString&, const QString& error) const
{
    return error;
}

// Saves through the panel and saves to the document's own file both pass here; autosaves go
// straight to the document.
Status DocumentController::writeDocument(Document* document, const QString& path, const QString& type,
                                         Document::SaveOperation operation)
{
    return document->saveToURL(path, type, operation);
}

Status DocumentController::saveThroughPanel(Document* document, Document::SaveOperation operation)
{
    if (!m_delegate)
        return Status::failure(tr("There is no way to choose a file to save to."));
    // Goes to the delegate as a suggestion and comes back as the type chosen, so it must be read
    // after the call.
    QString type = document->fileType().isEmpty() ? m_defaultType : document->fileType();
    const QString path = m_delegate->savePathForDocument(document, operation, &type);
    // No path means the person cancelled. The empty error text lets closeDocument keep the
    // document open without showing a message.
    if (path.isEmpty())
        return Status::failure(QString());
    const Status saved = writeDocument(document, path, type, operation);
    // Save To only writes a copy elsewhere: the document keeps its file and its unsaved changes,
    // so its autosaved copy is still needed.
    if (saved && operation != Document::SaveOperation::SaveTo) {
        removeAutosavedCopy(document);
        noteNewRecentDocumentURL(path);
    }
    return saved;
}

// An untitled document, or one that may not be written over its own file, is sent to the panel as
// a Save As. The autosaved copy goes only after a successful write, since until then it may be the
// only record of the changes.
Status DocumentController::saveDocument(Document* document)
{
    if (!document)
        return Status::failure(tr("There is no document to save."));
    if (document->fileURL().isEmpty() || document->mustSaveToNewFile())
        return saveThroughPanel(document, Document::SaveOperation::SaveAs);
    const Status saved =
        writeDocument(document, document->fileURL(), document->fileType(), Document::SaveOperation::Save);
    if (saved)
        removeAutosavedCopy(document);
    return saved;
}

Status DocumentController::saveDocumentAs(Document* document)
{
    if (!document)
        return Status::failure(tr("There is no document to save."));
    return saveThroughPanel(document, Document::SaveOperation::SaveAs);
}

Status DocumentController::saveDocumentTo(Document* document)
{
    if (!document)
        return Status::failure(tr("There is no document to export."));
    return saveThroughPanel(document, Document::SaveOperation::SaveTo);
}

// Reverting replaces the document instead of reloading it: the pointer passed in is on its way to
// deletion after a success, and callers must go on with the one returned.
Result<Document*> DocumentController::revertDocumentToSaved(Document* document)
{
    if (!document || document->fileURL().isEmpty())
        return Result<Document*>::failure(tr("The document has no saved version to revert to."));
    // Autosaves wrote over the file: what the user saved goes back first.
    const Status restored = document->restoreSavedVersion();
    if (!restored)
        return Result<Document*>::failure(restored.error());
    // The new document is read before the old one is removed, so when the file cannot be read the
    // old one stays open.
    Result<std::unique_ptr<Document>> made =
        makeDocumentWithContentsOfURL(document->fileURL(), typeForContentsOfURL(document->fileURL()));
    if (!made)
        return Result<Document*>::failure(made.error());
    removeAutosavedCopy(document);
    removeDocument(document);
    return addDocument(std::move(made).value());
}

// True means the document is gone, or there was none. The question, the save, the document's own
// veto and the restoring of the file each can stop the closing, and removal comes last.
bool DocumentController::closeDocument(Document* document)
{
    if (!document)
        return true;
    // An unedited document is not asked about; the document has the last
    // word either way, also on a cancel or a failed save.
    bool shouldClose = true;
    bool discardChanges = false;
    if (document->isDocumentEdited() && m_delegate) {
        switch (m_delegate->shouldCloseEditedDocument(document)) {
        case DocumentControllerDelegate::CloseAnswer::Cancel:
            shouldClose = false;
            break;
        case DocumentControllerDelegate::CloseAnswer::Save: {
            const Status saved = saveDocument(document);
            if (!saved) {
                if (!saved.error().isEmpty())
                    m_delegate->presentError(saved.error());
                shouldClose = false;
            }
            break;
        }
        case DocumentControllerDelegate::CloseAnswer::DontSave:
            discardChanges = true;
            break;
        }
    }
    // Asked before the autosaved changes are taken out of the file, so a document that refuses to
    // close keeps them.
    if (!document->documentShouldClose(shouldClose))
        return false;
    // The person chose not to save, or undid every change since saving
    // while autosaves wrote some of them: the file goes back to what they
    // saved, and the document stays open when it cannot. (Closed edited
    // with no one asked, the autosaved changes and the version both stay.)
    if ((discardChanges || !document->isDocumentEdited()) && document->hasSavedVersion()) {
        // After the answer Save there is nothing to restore here, because saving has already
        // dropped the saved version.
        const Status restored = document->restoreSavedVersion();
        if (!restored) {
            if (m_delegate)
                m_delegate->presentError(restored.error());
            return false;
        }
    }
    // Left in its folder, the copy would be brought back by reopenAutosavedDocuments although the
    // document was closed.
    removeAutosavedCopy(document);
    removeDocument(document);
    return true;
}

// Stops at the first document that stays open; those closed before it remain closed.
bool DocumentController::closeAllDocuments()
{
    const QList<Document*> open = documents();
    for (Document* document : open) {
        if (!closeDocument(document))
            return false;
    }
    return true;
}

// Turning this on writes the present list at once, even an empty one, over what was stored. To
// reopen the last session's files, read rememberedOpenDocuments first. Turning it off leaves the
// stored list as it is.
void DocumentController::setRemembersOpenDocuments(bool remembers)
{
    m_remembersOpenDocuments = remembers;
    m_rememberedOpenWritten = false;
    if (remembers)
        noteOpenDocuments();
}

void DocumentController::noteOpenDocuments()
{
    if (!m_remembersOpenDocuments)
        return;
    QStringList open;
    for (const auto& document : m_documents) {
        if (!document->fileURL().isEmpty() && open.size() < kMaximumRememberedDocuments)
            open.append(absolute(document->fileURL()));
    }
    // Written only when the list changes: edits come through here too.
    if (m_rememberedOpenWritten && open == m_rememberedOpen)
        return;
    m_rememberedOpen = open;
    m_rememberedOpenWritten = true;
    if (open.isEmpty())
        defaults().removeObjectForKey(kOpenDocuments);
    else
        defaults().setObject(open, kOpenDocuments);
}

QStringList DocumentController::rememberedOpenDocuments() const
{
    // The settings are outside input: only absolute paths of what exists,
    // each once, and no more than the bound.
    QStringList remembered;
    const QVariant stored = defaults().objectForKey(kOpenDocuments);
    // A list of strings may come back from the settings in either form; toList below handles both.
    if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QVariantList)
        return remembered;
    for (const QVariant& entry : stored.toList()) {
        if (remembered.size() >= kMaximumRememberedDocuments)
            break;
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString path = entry.toString();
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo::exists(path) || remembered.contains(path))
            continue;
        remembered.append(path);
    }
    return remembered;
}

QStringList DocumentController::recentDocumentURLs() const
{
    return defaults().objectForKey(kRecentDocuments).toStringList();
}

// Moves the file to the front without listing it twice: noting C when A, B, C are stored gives C,
// A, B.
void DocumentController::noteNewRecentDocumentURL(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString entry = absolute(path);
    QStringList recent = recentDocumentURLs();
    recent.removeAll(entry);
    recent.prepend(entry);
    // A loop, because the stored list may be over the limit by more than one entry.
    while (recent.size() > maximumRecentDocumentCount())
        recent.removeLast();
    defaults().setObject(recent, kRecentDocuments);
    emit recentDocumentsChanged();
}

void DocumentController::clearRecentDocuments()
{
    defaults().removeObjectForKey(kRecentDocuments);
    emit recentDocumentsChanged();
}

// Negative values count as 0, which turns the timer off. Setting a delay again starts the wait
// anew.
void DocumentController::setAutosavingDelay(int seconds)
{
    m_autosaveDelay = std::max(0, seconds);
    if (m_autosaveDelay > 0)
        m_autosaveTimer.start(m_autosaveDelay * 1000);
    else
        m_autosaveTimer.stop();
}

// A failure is logged and the next document still gets its turn. Documents without changes have
// nothing to write.
void DocumentController::autosaveAllDocuments()
{
    for (const auto& document : m_documents) {
        const Status saved = document->autosave();
        if (!saved)
            qCWarning(lcDocumentController).noquote() << "Autosave failed:" << saved.error();
    }
}

// The folder is the document's to name, so a throwaway document of the default type is made just
// to ask it. Empty when no such document can be made.
QString DocumentController::autosaveFolder() const
{
    std::unique_ptr<Document> probe = const_cast<DocumentController*>(this)->makeDocumentOfType(m_defaultType);
    return probe ? probe->autosaveElsewhereFolder() : QString();
}

void DocumentController::removeAutosavedCopy(Document* document)
{
    const QString copy = document->autosavedContentsFileURL();
    if (copy.isEmpty() || !QFileInfo::exists(copy))
        return;
    // Only what lies in the autosave folder is ours to remove.
    const QString folder = absolute(autosaveFolder());
    // Only direct children of the folder qualify. Links are resolved first, so a link that lies in
    // the folder but points elsewhere is left alone.
    if (folder.isEmpty() || QFileInfo(absolute(copy)).absolutePath() != folder)
        return;
    const QFileInfo info(copy);
    const bool removed = info.isDir() ? QDir(copy).removeRecursively() : QFile::remove(copy);
    if (!removed)
        qCWarning(lcDocumentController) << "Could not remove the autosaved copy" << copy;
}

// Each file in the autosave folder becomes a new, edited document. One that cannot be read is
// logged and stays on disk.
QList<Document*> DocumentController::reopenAutosavedDocuments()
{
    QList<Document*> reopened;
    const QString folder = autosaveFolder();
    if (folder.isEmpty())
        return reopened;
    // Copies written by documents that are already open are skipped, or the same work would be
    // open twice.
    QStringList written;
    for (const auto& document : m_documents) {
        if (!document->autosavedContentsFileURL().isEmpty())
            written.append(absolute(document->autosavedContentsFileURL()));
    }
    // Sorted oldest first, so the newest is added last and ends up current.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries) {
        const QString path = absolute(entry.filePath());
        // The path is already resolved: removing it further down would delete a link's target,
        // wherever that lies.
        if (written.contains(path) || entry.isSymLink())
            continue;
        const QString type = typeForContentsOfURL(path);
        std::unique_ptr<Document> document = makeDocumentOfType(type);
        if (!document)
            continue;
        // Reads without taking the path as the document's file, so that Save asks for a place
        // instead of writing into the autosave folder.
        const Status read = document->readFromURL(path, type);
        if (!read) {
            qCWarning(lcDocumentController).noquote() << "Autosaved document" << path << "not reopened:" << read.error();
            continue;
        }
        document->setFileType(type);
        // Marked as changed first, since autosave does nothing for an unchanged document.
        document->updateChangeCount(Document::ChangeType::Done);
        // The copy is written anew before the old one goes, so that a crash
        // in between loses nothing.
        const Status saved = document->autosave();
        // When the new copy cannot be written, the old one stays and the document is opened all
        // the same.
        if (!saved) {
            qCWarning(lcDocumentController).noquote() << "Autosaved document" << path << "kept:" << saved.error();
        } else if (absolute(document->autosavedContentsFileURL()) != path) {
            if (entry.isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
        reopened.append(addDocument(std::move(document)));
    }
    return reopened;
}
