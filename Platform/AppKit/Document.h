#pragma once

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Foundation/UndoManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Document;

// A read of a package in stages, so that a large document opens while the
// event loop runs: the files are read and decoded on a worker thread, then
// the document is built on its own thread one part at a time.
class DocumentReading
{
public:
    virtual ~DocumentReading() = default;
    // On a worker thread: reads and decodes the package's files. Touches no
    // document and makes no QObject. Polls `cancelled` between pieces and
    // stores the share of its work done (0 to 1) in `progress`.
    virtual Status readFiles(const std::atomic<bool>& cancelled, std::atomic<double>& progress) = 0;
    // On the document's thread, after readFiles succeeded: builds the next
    // part of the document (a part takes a few milliseconds); true once the
    // document is complete.
    virtual Result<bool> buildNextPart(Document& document) = 0;
    // The share of the building done, 0 to 1.
    virtual double buildProgress() const = 0;
};

// The base of a document kept in a directory package: its file and type,
// its edited state, reading, safe writing and autosave. Subclasses give the
// package (fileWrapperOfType) and take it apart (readFromFileWrapper); the
// base does the file work. Model and files only: no window, no panel; the
// caller shows the errors, which are written for a person to read.
//
// Writing is always whole and atomic (FileWrapper::writeToPath): a failure
// leaves the file that was there as it was.
class Document : public QObject
{
    Q_OBJECT

public:
    enum class ChangeType { Done, Undone, Redone, Cleared, Autosaved };
    enum class SaveOperation { Save, SaveAs, SaveTo, AutosaveInPlace, AutosaveElsewhere };

    // What printing the document starts from; the page's orientation only,
    // until printing itself comes.
    struct PrintInfo
    {
        enum class Orientation { Portrait, Landscape };
        Orientation orientation = Orientation::Portrait;
    };

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // The package the document was read from or last saved to; empty for an
    // untitled document.
    QString fileURL() const { return m_fileURL; }
    virtual void setFileURL(const QString& path);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    // The file's name without its extension, or "Untitled".
    virtual QString displayName() const;

    // The edited state: changes done and not saved by the user. An autosave
    // in place does not end it: while the document's file holds autosaved
    // changes (a saved version is kept), the document stays edited until
    // those changes are undone (a version found on opening keeps it edited:
    // the undo history does not reach back to it).
    virtual bool isDocumentEdited() const;
    // Changes done since the last save or autosave.
    bool hasUnautosavedChanges() const { return m_hasUnautosavedChanges; }
    virtual void updateChangeCount(ChangeType change);
    qint64 unsavedChangeCount() const { return m_unsavedChanges; }

    // The undo history whose steps are the document's changes: a step
    // closed counts as a change done, an undo as one undone, a redo as one
    // redone, so undoing back to the saved state clears the edited mark.
    // The document does not own it; null unties it.
    void setUndoManager(UndoManager* undoManager);
    UndoManager* documentUndoManager() const { return m_linkedUndoManager; }

    PrintInfo printInfo() const { return m_printInfo; }
    void setPrintInfo(const PrintInfo& info) { m_printInfo = info; }

    // Reads the package at the path. A write that was interrupted after the
    // old package was set aside is recovered first.
    Status readFromURL(const QString& path, const QString& type);
    // Opens the path as a document of that type: read, then take it as the
    // document's file.
    Status openURL(const QString& path, const QString& type);
    // The staged read of the package at the path, not started. The base's
    // reads nothing on the worker thread and the whole package in one part
    // (readFromURL).
    virtual std::unique_ptr<DocumentReading> makeReading(const QString& path, const QString& type);
    // After the package at the path was read for opening: it becomes the
    // document's file, and the document is unedited.
    virtual void didOpenURL(const QString& path, const QString& type);

    // The document's package for a type.
    virtual Result<FileWrapper> fileWrapperOfType(const QString& type) = 0;
    virtual Status readFromFileWrapper(const FileWrapper& wrapper, const QString& type) = 0;

    // Writes the package for the type to the path, atomically.
    virtual Status writeToURL(const QString& path, const QString& type, SaveOperation operation);
    // Save, Save As, Save To and autosave: write, then take the new file and
    // type (not for Save To) and clear the edited state (not for autosaves,
    // which only mark the changes as autosaved). The first autosave in place
    // after a save keeps the package the user saved as the saved version;
    // Save and Save As drop it (Save As to another file first puts it back
    // into the old file, which the user did not save these changes to).
    Status saveToURL(const QString& path, const QString& type, SaveOperation operation);
    // Save to the document's own file; an error when it has none or may not
    // be written back (mustSaveToNewFile).
    Status save();

    // Whether autosave writes into the document's own file.
    virtual bool autosavesInPlace() const { return true; }
    // Autosaves the changes: in place when the document has a file and may
    // write it, else into autosaveElsewhereFolder(). Nothing to do when
    // there are no changes.
    virtual Status autosave();
    // Where autosave puts documents it cannot write in place.
    virtual QString autosaveElsewhereFolder() const;
    // The file autosave wrote last outside the document's own file.
    QString autosavedContentsFileURL() const { return m_autosavedContentsURL; }

    // The saved version: a copy of the package as the user last saved it,
    // kept while autosaves in place have written changes the user has not
    // saved. Found again by the file's path when the document is reopened.
    bool hasSavedVersion() const { return m_savedVersionKept; }
    // Where the saved version of the document's file lies (whether or not
    // one is kept); empty for an untitled document.
    QString savedVersionURL() const;
    // The folder the saved versions are kept in.
    virtual QString savedVersionsFolder() const;
    // Puts the saved version back into the document's file and drops it:
    // the file is as the user last saved it. Nothing to do without one.
    Status restoreSavedVersion();

    // The last word on closing, given the close question's answer (true
    // also when nothing needed asking: no unsaved changes). A document may
    // still stay open when it answers false, for instance while work it
    // started is running. The controller closes it only on true.
    virtual bool documentShouldClose(bool shouldClose) { return shouldClose; }

    // Whether the document may not be written over its own file (its file is
    // of an older type, or it was read damaged): Save then needs a new file.
    virtual bool mustSaveToNewFile() const { return false; }

    // The extension of the files of a type; empty for a type this document
    // does not write.
    virtual QString fileNameExtensionForType(const QString& type) const;

    // The platform's edited-state notice: after every change count update.
    Q_SIGNAL void changeCountUpdated();

    // ---- Long work on the main thread
    // A save that takes a while (previews rendered from every layer) says
    // now and then how far it got. The application's handler keeps the
    // windows painted (without letting the person change anything
    // meanwhile) and shows the progress once the work has lasted a while.
    // `done` is the share done, 0 to 1; the last call has `finished`.
    using LongWorkHandler = std::function<void(Document& document, double done, bool finished)>;
    static void setLongWorkHandler(LongWorkHandler handler);
    // Whether a save of this document is under way (an autosave then waits).
    bool isSaving() const { return m_savingDepth > 0; }
    // While a save is under way, the name of what it writes: the new file's
    // name for Save As (without its extension) and Save To (with it), the
    // document's name for a save to its own file and for autosaves.
    QString savingName() const { return m_savingName; }

protected:
    // For the subclasses' long work inside a save; nothing outside one.
    void reportLongWork(double done) const;

private:
    QPointer<UndoManager> m_linkedUndoManager;
    PrintInfo m_printInfo;
    QString m_fileURL;
    QString m_fileType;
    QString m_autosavedContentsURL;
    QString m_savingName;
    qint64 m_unsavedChanges = 0;
    int m_savingDepth = 0;
    mutable bool m_longWorkReported = false;
    bool m_hasUnautosavedChanges = false;
    bool m_savedVersionKept = false;
    // The kept version was found on opening: no undo leads back to it.
    bool m_savedVersionBeforeHistory = false;

    QString savedVersionPathFor(const QString& file) const;
    Status keepSavedVersion();
    void dropSavedVersion(const QString& file);
};
