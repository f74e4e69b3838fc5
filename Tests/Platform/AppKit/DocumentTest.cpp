// The document base: edited state, opening, saving and autosave over
// directory packages.
#include "Platform/AppKit/Document.h"

#include "Platform/Foundation/UndoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kDocumentType = QStringLiteral("test.package");

// A document whose whole content is one text, kept in "text" of its package.
class TextDocument : public Document
{
public:
    QByteArray text;
    bool damaged = false;
    QString elsewhere;
    QString versions;

    Result<FileWrapper> fileWrapperOfType(const QString&) override
    {
        FileWrapper root = FileWrapper::directory();
        FileWrapper file = FileWrapper::regularFileWithContents(text);
        file.setPreferredFilename(QStringLiteral("text"));
        root.addFileWrapper(file);
        return root;
    }

    Status readFromFileWrapper(const FileWrapper& wrapper, const QString&) override
    {
        const FileWrapper* file = wrapper.fileWrapperNamed(QStringLiteral("text"));
        if (!file)
            return Status::failure(QStringLiteral("no text"));
        const Result<QByteArray> contents = file->regularFileContents();
        if (!contents)
            return Status::failure(contents.error());
        text = *contents;
        return success();
    }

    bool mustSaveToNewFile() const override { return damaged; }
    QString autosaveElsewhereFolder() const override { return elsewhere; }
    QString savedVersionsFolder() const override { return versions; }
    QString fileNameExtensionForType(const QString&) const override { return QStringLiteral("pkg"); }
};

QByteArray textAt(const QString& package)
{
    QFile file(QDir(package).filePath(QStringLiteral("text")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Document, EditedStateFollowsTheChangeCount)
{
    TextDocument document;
    int notices = 0;
    QObject::connect(&document, &Document::changeCountUpdated, [&] { ++notices; });
    EXPECT_FALSE(document.isDocumentEdited());
    document.updateChangeCount(Document::ChangeType::Done);
    EXPECT_TRUE(document.isDocumentEdited());
    document.updateChangeCount(Document::ChangeType::Undone);
    EXPECT_FALSE(document.isDocumentEdited());
    document.updateChangeCount(Document::ChangeType::Done);
    document.updateChangeCount(Document::ChangeType::Cleared);
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(document.displayName(), QStringLiteral("Untitled"));
}

TEST(Document, UndoStepsDriveTheEditedState)
{
    TextDocument document;
    UndoManager undo;
    document.setUndoManager(&undo);
    QObject target;
    std::function<void()> edit;
    edit = [&] {
        undo.beginUndoGrouping();
        undo.registerUndoWithTarget(&target, [&] { edit(); });
        undo.endUndoGrouping();
    };
    // A group that closes empty, or a nested one, is no change.
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_FALSE(document.isDocumentEdited());
    undo.beginUndoGrouping();
    edit();
    EXPECT_FALSE(document.isDocumentEdited()) << "the step is not closed yet";
    undo.endUndoGrouping();
    EXPECT_EQ(document.unsavedChangeCount(), 1);
    undo.undo();
    EXPECT_FALSE(document.isDocumentEdited());
    undo.redo();
    EXPECT_EQ(document.unsavedChangeCount(), 1);
    // Undoing past the saved state is a change too.
    document.updateChangeCount(Document::ChangeType::Cleared);
    undo.undo();
    EXPECT_TRUE(document.isDocumentEdited());
    undo.redo();
    EXPECT_FALSE(document.isDocumentEdited());
    document.setUndoManager(nullptr);
    edit();
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST(Document, ARunOfJoinedStepsCountsOnceAndEndsAtASave)
{
    TextDocument document;
    UndoManager undo;
    document.setUndoManager(&undo);
    QObject target;
    // An edit whose undo registers its redo, and so on.
    std::function<void()> inverse;
    inverse = [&] { undo.registerUndoWithTarget(&target, inverse); };
    const auto keystroke = [&] {
        undo.beginUndoGrouping();
        undo.registerUndoWithTarget(&target, inverse);
        undo.setCoalescingKey(QStringLiteral("typing"));
        undo.endUndoGrouping();
    };
    keystroke();
    keystroke();
    keystroke();
    EXPECT_EQ(document.unsavedChangeCount(), 1);
    undo.undo();
    EXPECT_FALSE(document.isDocumentEdited());
    undo.redo();
    EXPECT_TRUE(document.isDocumentEdited());

    // Saved in the middle of a run: the next keystroke is a change of its
    // own, and undoing it is the saved state again.
    document.updateChangeCount(Document::ChangeType::Cleared);
    keystroke();
    EXPECT_TRUE(document.isDocumentEdited());
    undo.undo();
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(undo.canUndo());
}

TEST(Document, SavesOpensAndSavesInPlace)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Note.pkg"));
    TextDocument document;
    document.text = "first";
    EXPECT_FALSE(document.save().isOk()) << "an untitled document needs a file";
    ASSERT_TRUE(document.saveToURL(path, kDocumentType, Document::SaveOperation::SaveAs).isOk());
    EXPECT_EQ(document.fileURL(), path);
    EXPECT_EQ(document.displayName(), QStringLiteral("Note"));
    document.text = "second";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.save().isOk());
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(textAt(path), QByteArray("second"));

    TextDocument opened;
    ASSERT_TRUE(opened.openURL(path, kDocumentType).isOk());
    EXPECT_EQ(opened.text, QByteArray("second"));
    EXPECT_EQ(opened.fileURL(), path);
    EXPECT_FALSE(opened.openURL(folder.filePath(QStringLiteral("Missing.pkg")), kDocumentType).isOk());
}

TEST(Document, AutosavesInPlaceOrElsewhere)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Note.pkg"));
    TextDocument document;
    document.elsewhere = folder.filePath(QStringLiteral("Autosave"));
    document.versions = folder.filePath(QStringLiteral("Versions"));
    document.text = "untitled";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    ASSERT_FALSE(document.autosavedContentsFileURL().isEmpty());
    EXPECT_TRUE(document.autosavedContentsFileURL().startsWith(document.elsewhere));
    EXPECT_EQ(textAt(document.autosavedContentsFileURL()), QByteArray("untitled"));
    EXPECT_TRUE(document.fileURL().isEmpty());

    ASSERT_TRUE(document.saveToURL(path, kDocumentType, Document::SaveOperation::SaveAs).isOk());
    document.text = "edited";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(textAt(path), QByteArray("edited"));

    // A document that may not be written back autosaves beside, never in place.
    document.damaged = true;
    document.text = "damaged";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(textAt(path), QByteArray("edited"));
    EXPECT_FALSE(document.save().isOk());
}

// An autosave in place keeps what the user saved as the saved version: the
// document stays edited (also when reopened), autosaves only what changed,
// and the version goes back into the file or is dropped by a save.
TEST(Document, AutosaveInPlaceKeepsTheSavedVersion)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Note.pkg"));
    TextDocument document;
    document.versions = folder.filePath(QStringLiteral("Versions"));
    document.text = "saved";
    ASSERT_TRUE(document.saveToURL(path, kDocumentType, Document::SaveOperation::SaveAs).isOk());
    EXPECT_FALSE(document.hasSavedVersion());
    document.text = "autosaved";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(textAt(path), QByteArray("autosaved"));
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_FALSE(document.hasUnautosavedChanges());
    ASSERT_TRUE(document.hasSavedVersion());
    EXPECT_EQ(textAt(document.savedVersionURL()), QByteArray("saved"));
    // Nothing changed since: the file is not written again, and the version
    // stays the one the user saved.
    document.text = "unannounced";
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(textAt(path), QByteArray("autosaved"));
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(textAt(document.savedVersionURL()), QByteArray("saved"));

    TextDocument reopened;
    reopened.versions = document.versions;
    ASSERT_TRUE(reopened.openURL(path, kDocumentType).isOk());
    EXPECT_EQ(reopened.text, QByteArray("unannounced"));
    EXPECT_TRUE(reopened.isDocumentEdited());
    ASSERT_TRUE(reopened.restoreSavedVersion().isOk());
    EXPECT_EQ(textAt(path), QByteArray("saved"));
    EXPECT_FALSE(reopened.isDocumentEdited());
    EXPECT_FALSE(QFileInfo::exists(document.savedVersionURL()));

    // Save As to another file: the changes go there, the old file gets its
    // saved version back. A plain save drops the version.
    document.setFileURL(path);
    document.text = "again";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    const QString copy = folder.filePath(QStringLiteral("Copy.pkg"));
    ASSERT_TRUE(document.saveToURL(copy, kDocumentType, Document::SaveOperation::SaveAs).isOk());
    EXPECT_EQ(textAt(path), QByteArray("saved"));
    EXPECT_EQ(textAt(copy), QByteArray("again"));
    EXPECT_FALSE(document.isDocumentEdited());
    document.text = "last";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    ASSERT_TRUE(document.save().isOk());
    EXPECT_EQ(textAt(copy), QByteArray("last"));
    EXPECT_FALSE(document.hasSavedVersion());
    EXPECT_FALSE(QFileInfo::exists(document.savedVersionURL()));
}

// Changes undone back to the save after an autosave in place: the document
// is no longer edited, the next autosave writes the saved state into the
// file, and the version stays until a save or a close. A version found on
// opening keeps the document edited: no undo leads back to it.
TEST(Document, UndoingBackToTheSaveAfterAnAutosaveEndsTheEditedState)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Note.pkg"));
    TextDocument document;
    document.versions = folder.filePath(QStringLiteral("Versions"));
    document.text = "saved";
    ASSERT_TRUE(document.saveToURL(path, kDocumentType, Document::SaveOperation::SaveAs).isOk());
    document.text = "changed";
    document.updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document.autosave().isOk());
    ASSERT_TRUE(document.hasSavedVersion());
    EXPECT_EQ(textAt(path), QByteArray("changed"));

    document.text = "saved";
    document.updateChangeCount(Document::ChangeType::Undone);
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(document.hasUnautosavedChanges());
    ASSERT_TRUE(document.autosave().isOk());
    EXPECT_EQ(textAt(path), QByteArray("saved"));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(document.hasSavedVersion());

    document.text = "changed";
    document.updateChangeCount(Document::ChangeType::Redone);
    EXPECT_TRUE(document.isDocumentEdited());
    ASSERT_TRUE(document.autosave().isOk());

    TextDocument reopened;
    reopened.versions = document.versions;
    ASSERT_TRUE(reopened.openURL(path, kDocumentType).isOk());
    EXPECT_TRUE(reopened.isDocumentEdited());
    reopened.updateChangeCount(Document::ChangeType::Done);
    reopened.updateChangeCount(Document::ChangeType::Undone);
    EXPECT_TRUE(reopened.isDocumentEdited());
}
