/*
 * Reads the names stored in font files, loads such files as application fonts, and checks that
 * broken, missing and oversized files come back as errors with a message. Registered fonts belong
 * to the whole process, so the tests share that state: the test font may already be loaded by
 * another test, and the checks must hold in any order.
 */
#include "Platform/Text/ApplicationFonts.h"

#include "Platform/Text/FontTestSupport.h"

#include <QFontInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace FontTestSupport;

TEST(ApplicationFonts, ReadsTheNamesOfAFontFile)
{
    struct Case {
        QString path;
        QString postScriptName;
        QString family;
    };
    const Case cases[] = {
        {testMonoPath(), testMonoPostScriptName(), testMonoFamily()},
        {dejaVuSansPath(), "DejaVuSans", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        const auto faces = ApplicationFonts::readFaces(c.path);
        ASSERT_TRUE(faces) << faces.error().toStdString();
        ASSERT_EQ(faces->size(), 1u);
        EXPECT_EQ(faces->front().postScriptName, c.postScriptName);
        EXPECT_EQ(faces->front().family, c.family);
    }
}

TEST(ApplicationFonts, FontFromFileUsesTheDefaultSizeForZero)
{
    const auto atDefault = ApplicationFonts::fontFromFile(testMonoPath(), 0);
    ASSERT_TRUE(atDefault) << atDefault.error().toStdString();
    EXPECT_EQ(atDefault->pointSizeF(), 12.0);
    // QFontInfo tells which font Qt really uses, while QFont::family only repeats the request, so
    // a substituted font would be noticed here.
    EXPECT_EQ(QFontInfo(*atDefault).family(), testMonoFamily());
    EXPECT_EQ(ApplicationFonts::postScriptName(*atDefault), testMonoPostScriptName());

    const auto atSize = ApplicationFonts::fontFromFile(testMonoPath(), 30);
    ASSERT_TRUE(atSize);
    EXPECT_EQ(atSize->pointSizeF(), 30.0);
    // Loading the same file again registers nothing new.
    const auto registered = ApplicationFonts::registeredFaces();
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(),
                            [](const auto& face) { return face.postScriptName == testMonoPostScriptName(); }),
              1);
    const auto face = ApplicationFonts::registeredFaceWithName(testMonoPostScriptName());
    ASSERT_TRUE(face);
    // The registered path has symbolic links resolved, so the expected path must be made canonical
    // as well.
    EXPECT_EQ(face->filePath, QFileInfo(testMonoPath()).canonicalFilePath());
}

TEST(ApplicationFonts, BrokenFilesAreErrorsNotCrashes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const BrokenFont& broken : brokenFonts()) {
        const QString path = folder.filePath(QString::fromLatin1(broken.name));
        ASSERT_TRUE(writeFile(path, broken.contents));
        // Reading the names and loading the font are separate ways in, and both must refuse the
        // file.
        EXPECT_FALSE(ApplicationFonts::readFaces(path)) << broken.name;
        const auto font = ApplicationFonts::fontFromFile(path, 12);
        EXPECT_FALSE(font) << broken.name;
        EXPECT_FALSE(font.error().isEmpty()) << broken.name;
    }
    EXPECT_FALSE(ApplicationFonts::fontFromFile(folder.filePath("missing.ttf"), 12));
    EXPECT_FALSE(ApplicationFonts::fontFromFile(folder.path(), 12)); // a folder
    EXPECT_FALSE(ApplicationFonts::fontFromFile(QString(), 12));
}

TEST(ApplicationFonts, RefusesFilesLargerThanAnyFontBeforeReadingThem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("huge.ttf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(file.resize(ApplicationFonts::maximumFileSize + 1)); // sparse: costs no disk
    file.close();
    const auto font = ApplicationFonts::fontFromFile(file.fileName(), 12);
    ASSERT_FALSE(font);
    // The file holds only zeros and would fail as a font anyway. The wording of the error is what
    // shows that the size was the reason.
    EXPECT_TRUE(font.error().contains("too large")) << font.error().toStdString();
}
