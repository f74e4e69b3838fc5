// The document controller: new, open once, recent files, save through the
// panel, revert, closing with the question, and the untitled documents
// autosaved before a crash reopening at the next launch.
#include "Platform/AppKit/DocumentController.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace {

const QString kType = QStringLiteral("test.note");

// A document holding one text, stored as the entry "text" in a directory package. It also records
// what the controller tells it on closing and can refuse to close, so tests can observe both sides
// of that exchange.
class NoteDocument : public Document
{
public:
    explicit NoteDocument(QString folder) : m_folder(std::move(folder)) {}
    QByteArray text;

    Result<FileWrapper> fileWrapperOfType(const QString&) override
    {
        FileWrapper root = FileWrapper::directory();
        FileWrapper file = FileWrapper::regularFileWithContents(text);
        // The preferred filename has to be set before the file is added, as it names the entry
        // that readFromFileWrapper looks up.
        file.setPreferredFilename(QStringLiteral("text"));
        root.addFileWrapper(file);
        return root;
    }
    Status readFromFileWrapper(const FileWrapper& wrapper, const QString&) override
    {
        // A package without this entry is refused, which is how the tests get an existing
        // directory that cannot be opened as a note.
        const FileWrapper* file = wrapper.fileWrapperNamed(QStringLiteral("text"));
        if (!file)
            return Status::failure(QStringLiteral("This is not a note."));
        text = file->regularFileContents().valueOr({});
        return success();
    }
    QString autosaveElsewhereFolder() const override { return m_folder; }
    // A sibling of the autosave folder, not a folder inside it: the tests count the entries of the
    // autosave folder and a saved version there would be counted too.
    QString savedVersionsFolder() const override { return m_folder + QStringLiteral("-versions"); }
    QString fileNameExtensionForType(const QString&) const override { return QStringLiteral("note"); }

    // The answers the controller hands on to the document, and whether it
    // keeps itself open (as one whose work is still running does).
    std::vector<bool> answersHeard;
    bool keepsItselfOpen = false;
    // Records the answer first, so a refusal leaves its trace as well. The document can turn a yes
    // into a no through keepsItselfOpen, but never a no into a yes.
    bool documentShouldClose(bool shouldClose) override
    {
        answersHeard.push_back(shouldClose);
        return shouldClose && !keepsItselfOpen;
    }

private:
    QString m_folder;
};

// Answers the controller's questions from a script.
class ScriptedDelegate : public DocumentControllerDelegate
{
public:
    // Needs one answer ready for each question the test provokes, because
    // shouldCloseEditedDocument takes the front without looking whether there is one. A question
    // that was not expected therefore has no answer to take.
    std::deque<CloseAnswer> closeAnswers;
    std::deque<QString> savePaths;
    QStringList errors;
    int questions = 0;

    CloseAnswer shouldCloseEditedDocument(Document*) override
    {
        ++questions;
        CloseAnswer answer = closeAnswers.front();
        closeAnswers.pop_front();
        return answer;
    }
    // Hands out the scripted paths in order. With none left it returns an empty path, which plays
    // the user cancelling the save panel; tests get a cancel simply by queueing nothing.
    QString savePathForDocument(Document*, Document::SaveOperation, QString*) override
    {
        if (savePaths.empty())
            return {};
        QString path = savePaths.front();
        savePaths.pop_front();
        return path;
    }
    void presentError(const QString& message) override { errors.append(message); }
};

class NoteController : public DocumentController
{
public:
    // The default type is what lets newDocument() be called without naming one; makeDocumentOfType
    // then receives it.
    explicit NoteController(QString folder) : m_folder(std::move(folder)) { setDefaultType(kType); }
    std::unique_ptr<Document> makeDocumentOfType(const QString& type) override
    {
        // Types other than kType give no document, so every document this factory makes is a
        // NoteDocument, which the cast in note() relies on.
        if (type != kType)
            return nullptr;
        return std::make_unique<NoteDocument>(m_folder);
    }

private:
    QString m_folder;
};

NoteDocument* note(Document* document)
{
    // An unchecked cast, valid for documents made by NoteController. A null pointer stays null.
    return static_cast<NoteDocument*>(document);
}

} // namespace

// Gives each test a fresh temporary folder, settings file, scripted delegate and controller, so no
// state carries over from one test to the next.
class DocumentControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setDelegate(&delegate);
        controller.setUserDefaults(&defaults);
    }

    // Declaration order matters: the autosave path and the settings file are built from this
    // folder, and the controller from the autosave path. Destruction runs in reverse, so the
    // controller goes while its delegate, settings and folder still exist.
    QTemporaryDir folder;
    QString autosaves = folder.filePath(QStringLiteral("Autosave"));
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    ScriptedDelegate delegate;
    NoteController controller{autosaves};
};

TEST_F(DocumentControllerTest, NewSaveOpenOnceAndRecent)
{
    // Counts documentAdded to show that the second open adds nothing: creating the note gives 1
    // and it is still 1 after the reopening.
    int added = 0;
    QObject::connect(&controller, &DocumentController::documentAdded, [&] { ++added; });
    Result<Document*> made = controller.newDocument();
    ASSERT_TRUE(made);
    note(*made)->text = "hello";
    (*made)->updateChangeCount(Document::ChangeType::Done);

    const QString path = folder.filePath(QStringLiteral("A.note"));
    delegate.savePaths.push_back(path);
    ASSERT_TRUE(controller.saveDocument(*made)) << "an untitled document goes through the panel";
    EXPECT_EQ((*made)->fileURL(), path);
    EXPECT_FALSE((*made)->isDocumentEdited());
    // The recent list holds canonical paths while fileURL keeps the path as given. The two can
    // differ when the temporary folder is reached through a symbolic link.
    EXPECT_EQ(controller.recentDocumentURLs(), QStringList{QFileInfo(path).canonicalFilePath()});

    // Opening the same file again gives the same document.
    Result<Document*> again = controller.openDocumentWithContentsOfURL(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *made);
    EXPECT_EQ(added, 1);

    // A cancelled panel saves nothing and is no error to show.
    const Status cancelled = controller.saveDocumentAs(*made);
    // The single scripted path was used up by the first save, so the panel returns an empty one. A
    // cancel is told from a real failure by its empty error text.
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isEmpty());
}

TEST_F(DocumentControllerTest, OpeningFailuresAreClear)
{
    const QString missing = folder.filePath(QStringLiteral("missing.note"));
    Result<Document*> opened = controller.openDocumentWithContentsOfURL(missing);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().contains(QLatin1String("does not exist")));

    const QString empty = folder.filePath(QStringLiteral("empty.note"));
    // This directory exists but has no "text" entry, so the open gets past the existence check
    // that stopped the first path and has to fail for its content.
    QDir().mkpath(empty);
    opened = controller.openDocumentWithContentsOfURL(empty);
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().isEmpty());
    // Failed opens must leave no trace, neither a half-opened document nor a recent entry.
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty());
}

TEST_F(DocumentControllerTest, ClosingAnEditedDocumentAsks)
{
    Document* document = *controller.newDocument();
    document->updateChangeCount(Document::ChangeType::Done);

    delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::Cancel};
    EXPECT_FALSE(controller.closeDocument(document));
    EXPECT_EQ(controller.documents().size(), 1);

    // Save with a cancelled panel keeps it open.
    delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::Save};
    // The answer is Save but savePaths is empty, so the save is cancelled. Closing must then stop,
    // or the edits would be lost.
    EXPECT_FALSE(controller.closeDocument(document));
    EXPECT_EQ(controller.documents().size(), 1);

    const QString path = folder.filePath(QStringLiteral("B.note"));
    delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::Save};
    delegate.savePaths = {path};
    EXPECT_TRUE(controller.closeDocument(document));
    EXPECT_TRUE(controller.documents().isEmpty());
    // The package is a directory, so looking for its "text" entry shows that the note was really
    // written before the document was closed.
    EXPECT_TRUE(QFileInfo::exists(QDir(path).filePath(QStringLiteral("text"))));

    // Quitting: the second of two edited documents cancels, the first is gone.
    for (int i = 0; i < 2; ++i)
        (*controller.newDocument())->updateChangeCount(Document::ChangeType::Done);
    delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::DontSave,
                             DocumentControllerDelegate::CloseAnswer::Cancel};
    // The first document is dropped on DontSave, then Cancel on the second ends the whole run and
    // reports false.
    EXPECT_FALSE(controller.closeAllDocuments());
    EXPECT_EQ(controller.documents().size(), 1);
    // Three questions from the single closes above and two from closing all.
    EXPECT_EQ(delegate.questions, 5);
}

TEST_F(DocumentControllerTest, TheDocumentHasTheLastWordOnClosing)
{
    using Answer = DocumentControllerDelegate::CloseAnswer;
    // One way of closing: the state of the document, the scripted answer, and what should follow.
    // heard is the value that should reach documentShouldClose, closed the final result after the
    // document's own say.
    struct Case
    {
        const char* name;
        bool edited;
        std::optional<Answer> answer; // none: not asked
        bool keepsItselfOpen;
        bool heard;
        bool closed;
    };
    const Case cases[] = {
        {"unedited, not asked", false, std::nullopt, false, true, true},
        {"unedited, keeps itself open", false, std::nullopt, true, true, false},
        {"edited, don't save", true, Answer::DontSave, false, true, true},
        {"edited, don't save, keeps itself open", true, Answer::DontSave, true, true, false},
        {"edited, cancel", true, Answer::Cancel, false, false, false},
        {"edited, save fails (panel cancelled)", true, Answer::Save, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document* document = *controller.newDocument();
        note(document)->keepsItselfOpen = c.keepsItselfOpen;
        if (c.edited)
            document->updateChangeCount(Document::ChangeType::Done);
        // The delegate counts over all cases, so each one compares against the count at its start.
        const int questions = delegate.questions;
        if (c.answer)
            delegate.closeAnswers = {*c.answer};

        EXPECT_EQ(controller.closeDocument(document), c.closed);
        EXPECT_EQ(delegate.questions - questions, c.answer ? 1 : 0);
        // A closed document may already be destroyed, so only its pointer is compared here and its
        // members are read just in the branch where it stayed open.
        EXPECT_EQ(controller.documents().contains(document), !c.closed);
        if (!c.closed) {
            // Exactly one entry: the document hears the outcome once, also when the user cancelled
            // or the save failed.
            EXPECT_EQ(note(document)->answersHeard, std::vector<bool>{c.heard});
            // Left open for the next case's count: closed for good here.
            note(document)->keepsItselfOpen = false;
            // With the change count cleared the close asks no question, which matters as no
            // scripted answer is left.
            document->updateChangeCount(Document::ChangeType::Cleared);
            EXPECT_TRUE(controller.closeDocument(document));
        }
    }
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(DocumentControllerTest, RevertReadsTheSavedFile)
{
    const QString path = folder.filePath(QStringLiteral("C.note"));
    Document* document = *controller.newDocument();
    note(document)->text = "saved";
    delegate.savePaths = {path};
    ASSERT_TRUE(controller.saveDocument(document));
    note(document)->text = "changed";
    document->updateChangeCount(Document::ChangeType::Done);

    // Work goes on with the returned document, not the one passed in, since reverting may put
    // another object in its place. The list check below shows that exactly one remains.
    Result<Document*> reverted = controller.revertDocumentToSaved(document);
    ASSERT_TRUE(reverted);
    EXPECT_EQ(note(*reverted)->text, QByteArray("saved"));
    EXPECT_FALSE((*reverted)->isDocumentEdited());
    EXPECT_EQ(controller.documents(), QList<Document*>{*reverted});
}

// A saved note autosaved in place with changes the user did not save: it
// stays edited, and each way out leaves the file as the user chose.
TEST_F(DocumentControllerTest, AutosavedChangesReachTheFileOnlyWhenSaved)
{
    // The ways a document with autosaved changes can end: reverted, closed with either answer, or
    // closed with no delegate to ask.
    enum class Way { Revert, CloseWithoutSaving, CloseSaving, CloseUnasked };
    const struct
    {
        Way way;
        QByteArray fileAfter;
        bool versionLeft;
    } cases[] = {
        {Way::Revert, "saved", false},
        {Way::CloseWithoutSaving, "saved", false},
        {Way::CloseSaving, "changed", false},
        // No one was asked: both the autosaved changes and the version stay.
        {Way::CloseUnasked, "changed", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        // Each round uses its own file, so neither a package nor a saved version from an earlier
        // round can influence it.
        const QString path = folder.filePath(QStringLiteral("Kept%1.note").arg(round++));
        Document* document = *controller.newDocument();
        note(document)->text = "saved";
        delegate.savePaths = {path};
        ASSERT_TRUE(controller.saveDocument(document));
        note(document)->text = "changed";
        document->updateChangeCount(Document::ChangeType::Done);
        controller.autosaveAllDocuments();
        // "changed" has 7 bytes and "saved" has 5, so the size tells that the autosave went into
        // the user's file.
        ASSERT_EQ(QFile(QDir(path).filePath(QStringLiteral("text"))).size(), 7) << "autosaved in place";
        EXPECT_TRUE(document->isDocumentEdited());
        // The path is fetched now because the document may be gone after the revert or close,
        // while the check at the end of the round still needs it.
        const QString version = document->savedVersionURL();
        ASSERT_TRUE(QFileInfo::exists(version));

        switch (c.way) {
        case Way::Revert: {
            Result<Document*> reverted = controller.revertDocumentToSaved(document);
            ASSERT_TRUE(reverted);
            EXPECT_EQ(note(*reverted)->text, QByteArray("saved"));
            EXPECT_FALSE((*reverted)->isDocumentEdited());
            EXPECT_TRUE(controller.closeDocument(*reverted));
            break;
        }
        case Way::CloseWithoutSaving:
            delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::DontSave};
            EXPECT_TRUE(controller.closeDocument(document));
            break;
        case Way::CloseSaving:
            delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::Save};
            EXPECT_TRUE(controller.closeDocument(document));
            break;
        case Way::CloseUnasked:
            // Without a delegate nobody can be asked about the edits, so the close goes through
            // unasked. The delegate is put back so that the controller is complete again after the
            // round.
            controller.setDelegate(nullptr);
            EXPECT_TRUE(controller.closeDocument(document));
            controller.setDelegate(&delegate);
            break;
        }
        QFile file(QDir(path).filePath(QStringLiteral("text")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.fileAfter);
        // A version that is left means the user's last save can still be recovered; after an
        // explicit choice it has served its purpose and must be gone.
        EXPECT_EQ(QFileInfo::exists(version), c.versionLeft);
        EXPECT_TRUE(delegate.errors.isEmpty());
    }
}

TEST_F(DocumentControllerTest, UntitledAutosavesReopenAtTheNextLaunch)
{
    {
        // A separate controller plays the earlier run and shares nothing with the fixture's but
        // the autosave folder. Leaving the scope destroys it without closeDocument, so the
        // autosaved copy has to survive its destruction.
        NoteController before(autosaves);
        Document* document = *before.newDocument();
        note(document)->text = "unsaved work";
        document->updateChangeCount(Document::ChangeType::Done);
        before.autosaveAllDocuments();
        ASSERT_EQ(QDir(autosaves).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
        // The run ends without closing the document (a crash).
    }
    const QList<Document*> reopened = controller.reopenAutosavedDocuments();
    ASSERT_EQ(reopened.size(), 1);
    EXPECT_EQ(note(reopened.first())->text, QByteArray("unsaved work"));
    // The reopened note is still untitled and edited: the autosave location must not become its
    // file, and its content has never been saved by the user.
    EXPECT_TRUE(reopened.first()->fileURL().isEmpty());
    EXPECT_TRUE(reopened.first()->isDocumentEdited());
    // One copy, the new one; closing without saving removes it.
    EXPECT_EQ(QDir(autosaves).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    delegate.closeAnswers = {DocumentControllerDelegate::CloseAnswer::DontSave};
    EXPECT_TRUE(controller.closeDocument(reopened.first()));
    EXPECT_TRUE(QDir(autosaves).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The files of the open documents stay in the settings while the run goes
// on: a run that ends without closing them leaves them for the next launch,
// closing every document (as quitting does) leaves none, and a Save As moves
// the entry to the new file. What the settings hold is checked before use.
TEST_F(DocumentControllerTest, TheFilesOpenWhenARunEndsAreRemembered)
{
    const QString first = folder.filePath(QStringLiteral("First.note"));
    const QString second = folder.filePath(QStringLiteral("Second.note"));
    const QString moved = folder.filePath(QStringLiteral("Moved.note"));
    {
        // This controller just puts two saved packages on disk. It shares the settings but was
        // never told to remember open documents, so the next one must find an empty list.
        NoteController writer(autosaves);
        writer.setUserDefaults(&defaults);
        writer.setDelegate(&delegate);
        for (const QString& path : {first, second}) {
            Document* document = *writer.newDocument();
            delegate.savePaths.push_back(path);
            ASSERT_TRUE(writer.saveDocument(document));
        }
    }
    {
        NoteController before(autosaves);
        before.setUserDefaults(&defaults);
        before.setDelegate(&delegate);
        EXPECT_TRUE(before.rememberedOpenDocuments().isEmpty()) << "nothing is kept until asked";
        // Switched on before the opens, so that both files are recorded as they open.
        before.setRemembersOpenDocuments(true);
        ASSERT_TRUE(before.openDocumentWithContentsOfURL(first));
        Result<Document*> opened = before.openDocumentWithContentsOfURL(second);
        ASSERT_TRUE(opened);
        delegate.savePaths.push_back(moved);
        // Moves the second document to a new path; its entry must follow, so the old path may not
        // appear in the expected list.
        ASSERT_TRUE(before.saveDocumentAs(*opened));
        // The run ends without closing them (killed).
    }
    // Canonical paths in order of opening, with the moved file in the place of the one it
    // replaced. canonicalFilePath is empty for a file that does not exist, so these are computed
    // after the saves.
    const QStringList expected = {QFileInfo(first).canonicalFilePath(), QFileInfo(moved).canonicalFilePath()};
    // The fixture's controller has opened nothing itself; it reads what the earlier run left in
    // the shared settings.
    EXPECT_EQ(controller.rememberedOpenDocuments(), expected);

    controller.setRemembersOpenDocuments(true);
    for (const QString& path : expected)
        ASSERT_TRUE(controller.openDocumentWithContentsOfURL(path));
    // None of the documents is edited, so no question is asked and no scripted answer is needed.
    EXPECT_TRUE(controller.closeAllDocuments());
    EXPECT_TRUE(controller.rememberedOpenDocuments().isEmpty());

    // Settings written by hand: only absolute paths of what exists, once each.
    struct Case
    {
        QVariant stored;
        QStringList remembered;
    };
    // The first list loses its relative path and its missing file and keeps the duplicate once.
    // The second value is no list at all and gives nothing; the third loses the number but keeps
    // the valid path next to it.
    const QList<Case> cases = {
        {QStringList{QStringLiteral("relative.note"), folder.filePath(QStringLiteral("gone.note")), expected.first(),
                     expected.first()},
         {expected.first()}},
        {QVariant(42), {}},
        {QVariantList{QVariant(7), expected.last()}, {expected.last()}},
    };
    for (const Case& c : cases) {
        // Writes straight to the settings under the key the controller reads, going around the
        // controller's own writing.
        defaults.setObject(c.stored, QStringLiteral("GXOpenDocumentURLs"));
        EXPECT_EQ(controller.rememberedOpenDocuments(), c.remembered);
    }
}

// Opening while the event loop runs: the same document as the direct open,
// once per file; errors said; a cancel opens nothing.
TEST_F(DocumentControllerTest, OpeningWhileTheLoopRuns)
{
    // A document outside the controller, used to put a package on disk; the controller therefore
    // has nothing open for that path when the opening begins.
    NoteDocument written(autosaves);
    written.text = "kept";
    const QString path = folder.filePath(QStringLiteral("C.note"));
    ASSERT_TRUE(written.saveToURL(path, kType, Document::SaveOperation::SaveAs));

    struct Outcome
    {
        bool finished = false;
        Document* document = nullptr;
        QString error;
        int progressSteps = 0;
    };
    // Records the signals of an opening in outcome, which is captured by reference and must live
    // until the opening has finished.
    const auto follow = [](DocumentOpening* opening, Outcome& outcome) {
        QObject::connect(opening, &DocumentOpening::progressChanged, [&outcome] { ++outcome.progressSteps; });
        QObject::connect(opening, &DocumentOpening::finished, [&outcome](Document* document, const QString& error) {
            // Assigns the whole outcome at once, so the step count is passed back in; leaving it
            // out would reset it to 0.
            outcome = {true, document, error, outcome.progressSteps};
        });
    };
    const auto spin = [](const Outcome& outcome) {
        // Limits the wait to 20 seconds, so an opening that never finishes fails the test instead
        // of hanging it.
        QDeadlineTimer deadline(20000);
        while (!outcome.finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return outcome.finished;
    };

    // Two openings of one file begun together give one document.
    Outcome first;
    Outcome second;
    follow(controller.beginOpeningDocumentWithContentsOfURL(path), first);
    follow(controller.beginOpeningDocumentWithContentsOfURL(path), second);
    // The event loop has not turned since the two were begun, so both are still listed; they leave
    // the list once finished.
    EXPECT_EQ(controller.openings().size(), 2);
    ASSERT_TRUE(spin(first));
    ASSERT_TRUE(spin(second));
    ASSERT_NE(first.document, nullptr) << first.error.toStdString();
    // Whichever opening comes later must find the document the other one made rather than add a
    // second for the same file.
    EXPECT_EQ(second.document, first.document);
    EXPECT_GT(first.progressSteps, 0);
    EXPECT_EQ(note(first.document)->text, "kept");
    EXPECT_EQ(first.document->fileURL(), path);
    EXPECT_FALSE(first.document->isDocumentEdited());
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(controller.recentDocumentURLs(), QStringList{QFileInfo(path).canonicalFilePath()});
    EXPECT_TRUE(controller.openings().isEmpty());

    // Failures finish with the error and open nothing.
    const QString empty = folder.filePath(QStringLiteral("empty.note"));
    QDir().mkpath(empty);
    for (const QString& bad : {folder.filePath(QStringLiteral("missing.note")), empty}) {
        Outcome failed;
        follow(controller.beginOpeningDocumentWithContentsOfURL(bad), failed);
        ASSERT_TRUE(spin(failed));
        EXPECT_EQ(failed.document, nullptr);
        EXPECT_FALSE(failed.error.isEmpty()) << bad.toStdString();
    }

    // A cancel finishes at once, with neither document nor error.
    ASSERT_TRUE(controller.closeDocument(first.document));
    Outcome cancelled;
    // The document was closed just before, so this opening cannot be answered with one already
    // open and has real work to cancel.
    DocumentOpening* opening = controller.beginOpeningDocumentWithContentsOfURL(path);
    follow(opening, cancelled);
    opening->cancel();
    // Checked without turning the event loop: cancel() must emit finished before it returns.
    EXPECT_TRUE(cancelled.finished);
    EXPECT_EQ(cancelled.document, nullptr);
    EXPECT_TRUE(cancelled.error.isEmpty());
    // Two turns of the loop give a late result of the reading a chance to arrive; it must not
    // bring the cancelled document in.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.documents().isEmpty());
}

// The files read, the opening goes on at the next turn of the event loop:
// the worker wakes it rather than leaving it to its next look. Only posted
// events are delivered here, never the opening's timer.
TEST_F(DocumentControllerTest, AnOpeningGoesOnOnceItsFilesAreRead)
{
    NoteDocument written(autosaves);
    written.text = "woken";
    const QString path = folder.filePath(QStringLiteral("W.note"));
    ASSERT_TRUE(written.saveToURL(path, kType, Document::SaveOperation::SaveAs));

    DocumentOpening* opening = controller.beginOpeningDocumentWithContentsOfURL(path);
    bool finished = false;
    Document* opened = nullptr;
    QObject::connect(opening, &DocumentOpening::finished, [&](Document* document, const QString&) {
        finished = true;
        opened = document;
    });
    // Blocks until the reading is over without delivering events to this thread, so whatever the
    // worker posted is still waiting and the progress below is still 0.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    EXPECT_EQ(opening->progress(), 0.0) << "nothing was taken up before the loop turned";
    QCoreApplication::sendPostedEvents();
    // The reading's share is done; the document is built part by part
    // from here, as before.
    EXPECT_EQ(opening->progress(), 0.5);
    // From here full event processing is allowed, timers included, to let the rest of the opening
    // run to its end within 20 seconds.
    QDeadlineTimer deadline(20000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(finished);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(note(opened)->text, "woken");
}
