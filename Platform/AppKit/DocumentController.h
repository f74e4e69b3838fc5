#pragma once

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class DocumentController;
class UserDefaults;

// One document being opened while the event loop runs: its files read and
// decoded on a worker thread, then the document built in parts. Made by
// DocumentController::beginOpeningDocumentWithContentsOfURL, which deletes
// it (later) once it has finished.
class DocumentOpening : public QObject
{
    Q_OBJECT

public:
    ~DocumentOpening() override;

    QString path() const { return m_path; }
    // The share of the opening done, 0 to 1.
    double progress() const { return m_progress; }
    bool isFinished() const { return m_finished; }
    // Stops the opening: what was read is dropped and the document begun is
    // deleted; nothing opens, and finished follows at once with no document
    // and no error. Nothing happens once it has finished.
    void cancel();

signals:
    void progressChanged(double progress);
    // The opened document (added to the controller), or none: `error` says
    // why, and is empty when the opening was cancelled.
    void finished(Document* document, const QString& error);

private:
    friend class DocumentController;
    struct Shared;


    DocumentOpening(DocumentController* controller, const QString& path);
    void start(std::unique_ptr<Document> document, std::unique_ptr<DocumentReading> reading, const QString& type);
    void poll();
    void buildPart();
    void finish(Document* document, const QString& error);

    DocumentController* m_controller = nullptr;
    QString m_path;
    QString m_type;
    std::unique_ptr<Document> m_document;
    std::shared_ptr<Shared> m_shared;
    QTimer m_timer;
    double m_progress = 0.0;
    bool m_building = false;
    bool m_finished = false;
};

// What the document controller asks of the person at the screen: the
// windows side answers (panels, alerts); tests answer with a script.
class DocumentControllerDelegate
{
public:
    enum class CloseAnswer { Save, DontSave, Cancel };

    virtual ~DocumentControllerDelegate() = default;
    // The document has unsaved changes and is about to close.
    virtual CloseAnswer shouldCloseEditedDocument(Document* document) = 0;
    // A file and type to save to (Save As, Save To, or Save of an untitled
    // document); an empty path cancels.
    virtual QString savePathForDocument(Document* document, Document::SaveOperation operation, QString* type) = 0;
    // Something failed; the message is written for a person to read.
    virtual void presentError(const QString& message) = 0;
};

// The application's open documents: making untitled ones, opening files
// (once each), the recent-files list, Save / Save As / Save To / Revert,
// closing with the question about unsaved changes, timed autosave and, at
// launch, the untitled documents autosaved before a crash. Model only: the
// windows follow documentAdded / documentRemoved.
class DocumentController : public QObject
{
    Q_OBJECT

public:
    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    // The first controller made is the application's shared one.
    static DocumentController* sharedDocumentController();

    void setDelegate(DocumentControllerDelegate* delegate) { m_delegate = delegate; }
    DocumentControllerDelegate* delegate() const { return m_delegate; }
    // Where the recent-files list is kept (the standard user defaults when
    // none is set).
    void setUserDefaults(UserDefaults* defaults) { m_defaults = defaults; }

    // ---- Types
    QString defaultType() const { return m_defaultType; }
    void setDefaultType(const QString& type) { m_defaultType = type; }
    // The type a file is opened as.
    virtual QString typeForContentsOfURL(const QString& path) const;
    // A new, empty document of a type; nullptr when the type is not one of ours.
    virtual std::unique_ptr<Document> makeDocumentOfType(const QString& type) = 0;
    // A new untitled document as File > New makes it.
    virtual Result<std::unique_ptr<Document>> makeUntitledDocumentOfType(const QString& type);
    // A document read from a file; a clear error when it cannot be.
    virtual Result<std::unique_ptr<Document>> makeDocumentWithContentsOfURL(const QString& path, const QString& type);

    // ---- Open documents, in the order they were opened
    QList<Document*> documents() const;
    Document* documentForURL(const QString& path) const;
    // Takes the document over; documentAdded follows.
    Document* addDocument(std::unique_ptr<Document> document);
    // Drops the document (documentRemoved, then it is deleted later).
    void removeDocument(Document* document);
    // The document a window shows as current (the last one opened when none is set).
    Document* currentDocument() const;
    void setCurrentDocument(Document* document) { m_current = document; }

    // ---- Commands
    Result<Document*> newDocument();
    // A file already open gives its document again.
    virtual Result<Document*> openDocumentWithContentsOfURL(const QString& path);
    // Opens the file as openDocumentWithContentsOfURL does, while the event
    // loop runs: its files are read on a worker thread and the document is
    // built in parts; it is added when complete. A file already open
    // finishes at once (from the event loop) with its document. The
    // opening belongs to the controller.
    DocumentOpening* beginOpeningDocumentWithContentsOfURL(const QString& path);
    // The openings not yet finished.
    QList<DocumentOpening*> openings() const;
    // Save: to the document's file, or through the delegate's panel when it
    // has none or may not be written back.
    virtual Status saveDocument(Document* document);
    Status saveDocumentAs(Document* document);
    Status saveDocumentTo(Document* document);
    // Reads the document's file again in place of the document: the
    // returned document replaces it.
    Result<Document*> revertDocumentToSaved(Document* document);
    // Asks about unsaved changes first (an unedited document is not asked
    // about), then lets the document decide with the answer
    // (Document::documentShouldClose); false when the person cancels, a save
    // failed or the document stays open.
    bool closeDocument(Document* document);
    // Closes every document, asking for each edited one; false as soon as
    // one stays open.
    bool closeAllDocuments();

    // ---- Recent files (most recent first)
    QStringList recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QString& path);
    virtual void clearRecentDocuments();
    int maximumRecentDocumentCount() const { return 10; }

    // ---- Autosave
    // Seconds between autosaves of edited documents; 0 turns it off.
    void setAutosavingDelay(int seconds);
    int autosavingDelay() const { return m_autosaveDelay; }
    void autosaveAllDocuments();
    // The folder untitled documents are autosaved into.
    virtual QString autosaveFolder() const;
    // Opens, as edited untitled documents, the autosaves that no document of
    // this run wrote (left by a run that ended without closing them). Each is
    // autosaved anew before its old copy is removed. Returns the documents.
    QList<Document*> reopenAutosavedDocuments();

    // ---- Documents open when the program ended
    // While on, the files of the open documents are kept in the settings as
    // they open, close and take new files, so that a run that ends without
    // closing them (killed, or a crash) leaves the list behind; closing
    // every document, as quitting does, leaves it empty.
    void setRemembersOpenDocuments(bool remembers);
    // The files the last run left open that still exist, in the order they
    // were opened; at most kMaximumRememberedDocuments.
    QStringList rememberedOpenDocuments() const;
    static constexpr int kMaximumRememberedDocuments = 50;

signals:
    void documentAdded(Document* document);
    void documentRemoved(Document* document);
    void recentDocumentsChanged();

protected:
    // The file an opening reads for the path named (the same path unless a
    // subclass says otherwise).
    virtual QString pathForOpening(const QString& path) const { return path; }
    // A new document for a file to open and its staged read; an error when
    // the file is not one the controller opens.
    virtual Result<std::pair<std::unique_ptr<Document>, std::unique_ptr<DocumentReading>>>
    makeDocumentForReadingURL(const QString& path, const QString& type);
    // The error shown when a file could not be opened.
    virtual QString openingError(const QString& path, const QString& error) const;
    // Takes a document read for opening over: added and noted as recent.
    Document* addOpenedDocument(std::unique_ptr<Document> document);

    // Writes the document for a save operation; Save To of another type than
    // the document's own is where subclasses write exports.
    virtual Status writeDocument(Document* document, const QString& path, const QString& type,
                                 Document::SaveOperation operation);

private:
    friend class DocumentOpening;

    void noteOpenDocuments();

    UserDefaults& defaults() const;
    void removeAutosavedCopy(Document* document);
    Status saveThroughPanel(Document* document, Document::SaveOperation operation);

    DocumentControllerDelegate* m_delegate = nullptr;
    UserDefaults* m_defaults = nullptr;
    QString m_defaultType;
    std::vector<std::unique_ptr<Document>> m_documents;
    Document* m_current = nullptr;
    QList<DocumentOpening*> m_openings;
    QTimer m_autosaveTimer;
    int m_autosaveDelay = 0;
    bool m_remembersOpenDocuments = false;
    QStringList m_rememberedOpen;
    bool m_rememberedOpenWritten = false;
};
