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

class UserDefaults;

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
    void clearRecentDocuments();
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

signals:
    void documentAdded(Document* document);
    void documentRemoved(Document* document);
    void recentDocumentsChanged();

protected:
    // Writes the document for a save operation; Save To of another type than
    // the document's own is where subclasses write exports.
    virtual Status writeDocument(Document* document, const QString& path, const QString& type,
                                 Document::SaveOperation operation);

private:
    UserDefaults& defaults() const;
    void removeAutosavedCopy(Document* document);
    Status saveThroughPanel(Document* document, Document::SaveOperation operation);

    DocumentControllerDelegate* m_delegate = nullptr;
    UserDefaults* m_defaults = nullptr;
    QString m_defaultType;
    std::vector<std::unique_ptr<Document>> m_documents;
    Document* m_current = nullptr;
    QTimer m_autosaveTimer;
    int m_autosaveDelay = 0;
};
