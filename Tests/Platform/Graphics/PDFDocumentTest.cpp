/*
 * Tests PDFDocument on files that PdfFixture writes into a temporary directory: opening a file,
 * counting its pages and reading the decoded content of a page. Failures are reported through
 * Result at two stages, either by open() or later by pageContents(), and the tests pin down which
 * stage reports which problem.
 */
#include "Platform/Graphics/PDFDocument.h"

#include "Tests/Platform/Graphics/PdfFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// GoogleTest builds a new fixture object for each test, so each has its own directory, removed
// with the object, and file names cannot clash between tests.
class PDFDocumentTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

TEST_F(PDFDocumentTest, ReadsTheDecodedContentOfEachPage)
{
    const QString file = path("two-pages.pdf");
    PdfFixture::write(file, {"0 0 m 10 0 l S", "q 1 0 0 1 5 5 cm Q"});
    const auto document = PDFDocument::open(file);
    ASSERT_TRUE(document.isOk()) << document.error().toStdString();
    EXPECT_EQ((*document)->pageCount(), 2);

    const Result<QByteArray> first = (*document)->pageContents(1);
    ASSERT_TRUE(first.isOk()) << first.error().toStdString();
    // Trimmed because white space around the content stream carries no meaning, and the comparison
    // should not depend on it.
    EXPECT_EQ(first->trimmed(), QByteArray("0 0 m 10 0 l S"));
    EXPECT_EQ((*document)->pageContents(2)->trimmed(), QByteArray("q 1 0 0 1 5 5 cm Q"));

    // Pages count from 1, so 0 and 3 are the nearest numbers outside a two-page document; both
    // must give an error.
    EXPECT_FALSE((*document)->pageContents(0).isOk());
    EXPECT_FALSE((*document)->pageContents(3).isOk());
}

TEST_F(PDFDocumentTest, AFileEncryptedWithAnEmptyUserPasswordOpens)
{
    const QString file = path("open.pdf");
    PdfFixture::Options options;
    options.userPassword = "";
    PdfFixture::write(file, {"1 2 m"}, options);
    // The fixture really is encrypted: the bytes do not show the content.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("/Encrypt"));
    const auto document = PDFDocument::open(file);
    ASSERT_TRUE(document.isOk()) << document.error().toStdString();
    // The content comes back decrypted, without the caller passing a password.
    EXPECT_EQ((*document)->pageContents(1)->trimmed(), QByteArray("1 2 m"));
}

TEST_F(PDFDocumentTest, UnreadableFilesFailWithAMessage)
{
    PdfFixture::Options locked;
    locked.userPassword = "secret";
    PdfFixture::write(path("locked.pdf"), {"0 0 m 1 1 l"}, locked);
    PdfFixture::writeBytes(path("empty.pdf"), QByteArray());
    PdfFixture::writeBytes(path("garbage.pdf"), QByteArray("this is not a PDF file at all\n"));
    PdfFixture::writeBytes(path("header-only.pdf"), QByteArray("%PDF-1.7\n%%EOF\n"));

    struct Case
    {
        const char* name;
        const char* errorPart;
    };
    const std::vector<Case> cases = {
        {"missing.pdf", "does not exist"},
        {"locked.pdf", "locked"},
        {"empty.pdf", ""},
        {"garbage.pdf", ""},
        {"header-only.pdf", ""},
    };
    for (const Case& c : cases) {
        const auto document = PDFDocument::open(path(c.name));
        if (document.isOk()) {
            // A file the library can patch up must still hold no page.
            EXPECT_EQ((*document)->pageCount(), 0) << c.name;
            // A document that opened has no error to look at, so the message check below is
            // skipped.
            continue;
        }
        EXPECT_TRUE(document.error().contains(QLatin1String(c.errorPart))) << c.name << ": "
                                                                           << document.error().toStdString();
    }
    // Checked again outside the loop, which would also accept a locked file that opened with no
    // pages; here open() itself has to fail.
    EXPECT_FALSE(PDFDocument::open(path("locked.pdf")).isOk());
    EXPECT_FALSE(PDFDocument::open(m_dir.path()).isOk());
}

TEST_F(PDFDocumentTest, ContentThatCannotBeDecodedFails)
{
    const QString file = path("bad-flate.pdf");
    PdfFixture::Options options;
    options.corruptCompression = true;
    PdfFixture::write(file, {"0 0 m 10 10 l"}, options);
    const auto document = PDFDocument::open(file);
    // Opening must still succeed, since the page structure is intact; the damaged stream is
    // noticed only when its page is read.
    ASSERT_TRUE(document.isOk()) << document.error().toStdString();
    const Result<QByteArray> contents = (*document)->pageContents(1);
    EXPECT_FALSE(contents.isOk());
    EXPECT_TRUE(contents.error().contains(QStringLiteral("decoded"))) << contents.error().toStdString();
}

} // namespace
