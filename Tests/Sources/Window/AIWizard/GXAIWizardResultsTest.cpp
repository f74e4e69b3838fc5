// The wizard's commands on a shown result: the export name and type, the
// three export formats and a failed export, the next picture and the mask
// toggle, and the result as the document's preview.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Support/AIWizardTestSupport.h"
#include "Tests/Support/RequiredTools.h"
#include "Tests/Support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QImageReader>
#include <QTest>

#include <QToolButton>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

class GXAIWizardResultsTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// A saved document proposes its name and the entry's number, then the name
// the last export stored; PNG is pre-selected for the transparent picture.
TEST_F(GXAIWizardResultsTest, ExportNameAndType)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(2);
    document->setFileURL(folder.filePath(QStringLiteral("Poster.gyx4")));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    wizard.setHistoryIndex(1);
    EXPECT_EQ(wizard.exportProposedName(), QStringLiteral("Poster_2"));
    EXPECT_EQ(wizard.exportPreselectedType(), QString());
    ASSERT_TRUE(wizard.exportShownPicture(folder.filePath(QStringLiteral("Sign.png")), QStringLiteral("public.png")));
    EXPECT_EQ(wizard.exportProposedName(), QStringLiteral("Sign"));
    wizard.nextGenerateHistoryImage();
    EXPECT_EQ(wizard.exportPreselectedType(), QStringLiteral("public.png"));

    std::unique_ptr<GX3Document> untitled = aiwizardtest::documentWithResults(1);
    GXAIWizardWindow other(GXAIWizardWindow::AIWizardWindow);
    other.showDialog(untitled.get(), nullptr);
    QTest::qWait(20);
    EXPECT_EQ(other.exportProposedName(), QString());
}

// Each format reads back; the PDF is one page of the picture's size in points.
TEST_F(GXAIWizardResultsTest, ExportFormats)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1, QSize(300, 150));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    const QString png = folder.filePath(QStringLiteral("a.png"));
    const QString jpeg = folder.filePath(QStringLiteral("a.jpg"));
    const QString pdf = folder.filePath(QStringLiteral("a.pdf"));
    ASSERT_TRUE(wizard.exportShownPicture(png, QStringLiteral("public.png")));
    ASSERT_TRUE(wizard.exportShownPicture(jpeg, QStringLiteral("public.jpeg")));
    ASSERT_TRUE(wizard.exportShownPicture(pdf, QStringLiteral("com.adobe.pdf")));
    EXPECT_FALSE(wizard.exportShownPicture(folder.filePath(QStringLiteral("a.gif")), QStringLiteral("com.compuserve.gif")));
    EXPECT_EQ(QImage(png).size(), QSize(300, 150));
    EXPECT_EQ(QImage(jpeg, "JPEG").size(), QSize(300, 150));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        GLYPHEX_SKIP_FOR_MISSING_TOOL("qpdf is not installed");
    QProcess pages;
    pages.start(qpdf, {QStringLiteral("--show-npages"), pdf});
    ASSERT_TRUE(pages.waitForFinished(10000));
    EXPECT_EQ(pages.readAllStandardOutput().trimmed(), QByteArray("1"));
    QProcess json;
    json.start(qpdf, {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), pdf});
    ASSERT_TRUE(json.waitForFinished(10000));
    const QString text = QString::fromUtf8(json.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\"/MediaBox\":\\[0,0,300(\\.0+)?,150(\\.0+)?\\]"))))
        << text.left(3000).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"/Creator\":\"u:") + QCoreApplication::applicationName()))
        << text.left(3000).toStdString();
}

// A write that cannot happen says why and leaves no file behind.
TEST_F(GXAIWizardResultsTest, FailedExportLeavesNoFile)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    const QString missing = folder.filePath(QStringLiteral("missing/a.png"));
    QString failure;
    EXPECT_FALSE(wizard.exportShownPicture(missing, QStringLiteral("public.png"), &failure));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(document->aiGeneratedHistoryArray().first().contains(GX3Document::key_fileName));
}

// An export replaces what is at the destination in one step, through the
// project's atomic writer: a complete new file or, when the write fails,
// what was there as it was, and never a temporary file left beside it.
TEST_F(GXAIWizardResultsTest, ExportReplacesTheDestinationWholeOrNotAtAll)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1, QSize(30, 20));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    const auto writeText = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const auto readText = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const struct
    {
        const char* what;
        const char* name;     // the destination, in a folder of its own
        const char* existing; // a file there before, or a file in a folder of the destination's name
        bool folderInTheWay;
        bool written;
    } cases[] = {
        {"a new file", "new.png", nullptr, false, true},
        {"over an older export", "older.png", "the older export", false, true},
        {"a folder in the way", "taken.png", "kept inside", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString place = folder.filePath(QString::fromLatin1(c.what));
        const QString path = place + QLatin1Char('/') + QString::fromLatin1(c.name);
        const QString existing = c.folderInTheWay ? path + QStringLiteral("/inside.txt") : path;
        if (c.existing)
            ASSERT_TRUE(writeText(existing, c.existing));
        else
            QDir().mkpath(place);
        QString failure;
        EXPECT_EQ(wizard.exportShownPicture(path, QStringLiteral("public.png"), &failure), c.written);
        if (c.written) {
            EXPECT_EQ(QImage(path, "PNG").size(), QSize(30, 20));
        } else {
            EXPECT_FALSE(failure.isEmpty());
            EXPECT_EQ(readText(existing), QByteArray(c.existing));
        }
        // Nothing but the destination (or the folder in its way) is left.
        EXPECT_EQ(QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QString::fromLatin1(c.name)});
    }
}

// The mask toggle alternates the transparent picture over the checkerboard
// and the opaque one without it.
TEST_F(GXAIWizardResultsTest, MaskToggleAlternates)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    for (const auto& [index, checkered] : {std::pair{1, true}, std::pair{0, false}, std::pair{1, true}}) {
        wizard.cutMaskButton();
        EXPECT_EQ(document->aiGeneratedHistoryArray().first().value(GX3Document::key_imageIndex).toInt(), index);
        EXPECT_EQ(wizard.imageView()->drawCheckeredBackground(), checkered);
        EXPECT_EQ(wizard.shownResultPicture().pixelColor(1, 1).alpha(), checkered ? 100 : 255);
    }
}

// The controls floating over the result act: the mask button switches to
// the masked twin and back, the export button's menu offers the three
// commands in their order, "Export to File..." only with a history.
TEST_F(GXAIWizardResultsTest, FloatingMaskAndExportControlsAct)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    auto* mask = wizard.findChild<QToolButton*>(QStringLiteral("cutMaskButton"));
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->isVisible());
    for (const int index : {1, 0}) {
        QTest::mouseClick(mask, Qt::LeftButton);
        EXPECT_EQ(document->aiGeneratedHistoryArray().first().value(GX3Document::key_imageIndex).toInt(), index);
        EXPECT_EQ(mask->isChecked(), index == 1);
    }
    auto* save = wizard.findChild<QToolButton*>(QStringLiteral("saveButton"));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(save->menu(), nullptr);
    QStringList titles;
    for (QAction* action : save->menu()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy to Clipboard"), QStringLiteral("Send to Document"),
                                   QStringLiteral("Export to File...")}));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Export"));
}

// A picture twice as wide as high gives a 1200 × 600 thumbnail.
TEST_F(GXAIWizardResultsTest, UseAsPreview)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1, QSize(400, 200));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    ASSERT_TRUE(wizard.setPreviewButton());
    EXPECT_EQ(QImage::fromData(document->snapshotThumbnailData(), "JPEG").size(), QSize(1200, 600));
    EXPECT_EQ(QImage::fromData(document->snapshotPreviewData(), "JPEG").size(), QSize(400, 200));
    EXPECT_TRUE(document->isDocumentEdited());
}

// The file's type follows the extension the name ends in (chosen in the
// panel or typed); a name without one of the three gets the chosen type's.
TEST_F(GXAIWizardResultsTest, TheExportTypeFollowsTheNamesExtension)
{
    const struct
    {
        const char* typed;
        qsizetype chosen;
        const char* path;
        const char* type;
    } cases[] = {
        {"Sign.png", 0, "Sign.png", "public.png"},
        {"Sign.PNG", 2, "Sign.PNG", "public.png"},
        {"Sign.jpeg", 1, "Sign.jpeg", "public.jpeg"},
        {"Sign.pdf", 0, "Sign.pdf", "com.adobe.pdf"},
        {"Sign", 0, "Sign.jpg", "public.jpeg"},
        {"Sign", 1, "Sign.png", "public.png"},
        {"Sign.v2", 2, "Sign.v2.pdf", "com.adobe.pdf"},
        {"Sign.", 1, "Sign.png", "public.png"},
    };
    for (const auto& c : cases) {
        const GXAIWizardWindow::ExportTarget target =
            GXAIWizardWindow::exportTargetForPanel(QString::fromLatin1(c.typed), c.chosen);
        EXPECT_EQ(target.path, QString::fromLatin1(c.path)) << c.typed;
        EXPECT_EQ(target.type, QString::fromLatin1(c.type)) << c.typed;
    }

    // Through the wizard: ".png" typed while JPEG is chosen writes PNG data.
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1, QSize(120, 80));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    const QString png = folder.filePath(QStringLiteral("Typed.png"));
    ASSERT_TRUE(wizard.exportResultToPath(png, 0));
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(120, 80));
}
