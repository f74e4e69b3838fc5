/*
 * Checks how the shader ball model starts, saves itself and opens files again. A save writes an
 * XML property list with a miniature picture, and opening accepts such a list, a picture, or
 * another file that falls back to the default ball. Files are made in the workspace fixture
 * through path() and writeFile(), and savedAt() reads the raw map, so what was written is checked
 * apart from the model's own reader. The failure cases check that neither the model nor the file
 * on disk is changed, and that a message is logged.
 */
#include "Sources/Core3/GXCustomShaderModel.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Graphics/ImageArchive.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

class GXCustomShaderModelTest : public GXWorkspaceFixture
{
protected:
    QVariantMap savedAt(const QString& file)
    {
        // A file that cannot be read gives an empty map, so callers see missing keys rather than
        // an error of its own.
        Result<QVariant> read = PropertyList::readFile(file);
        return read ? read->toMap() : QVariantMap();
    }
};

// A negative enabled leaves the key out altogether, which is a different case from 0, a highlight
// that is switched off.
QVariantMap customModelHighlight(double azimuth, qint64 enabled = -1)
{
    QVariantMap h{{"azimuth", azimuth}, {"elevation", 1.0}, {"shine", 2.0}, {"spot", 0.5}, {"border", 0.0},
                  {"color", QColor(Qt::white)}};
    if (enabled >= 0)
        h.insert("enabled", enabled);
    return h;
}

} // namespace

TEST_F(GXCustomShaderModelTest, ANewBallHasTheFallbacksWithoutTheDefaultResource)
{
    GXCustomShaderModel model;
    EXPECT_DOUBLE_EQ(model.azimuth, 0.6);
    EXPECT_DOUBLE_EQ(model.elevation, 1.5);
    EXPECT_DOUBLE_EQ(model.specShine, 10);
    EXPECT_DOUBLE_EQ(model.specSpot, 2);
    EXPECT_DOUBLE_EQ(model.diffiseShine, 5);
    EXPECT_EQ(model.colorBall, QColor::fromRgbF(0, 1, 0));
    EXPECT_EQ(model.colorDiffuse, QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(model.colorSpec, QColor(Qt::white));
    EXPECT_TRUE(model.highlights.isEmpty());
    EXPECT_TRUE(model.highlightsOn);
    EXPECT_EQ(model.rotate, 0);
    model.addHighlight();
    const QVariantMap added = model.highlights.first().toMap();
    EXPECT_DOUBLE_EQ(added.value("elevation").toDouble(), 1.7);
    EXPECT_DOUBLE_EQ(added.value("shine").toDouble(), 20);
    // A new highlight carries no "enabled" key. Saving fills it in as 1, as the next test shows.
    EXPECT_FALSE(added.contains("enabled"));
    // Only the range from 0 to 1 is required of the azimuth; no fixed value may be relied on.
    EXPECT_GE(added.value("azimuth").toDouble(), 0.0);
    EXPECT_LE(added.value("azimuth").toDouble(), 1.0);
}

TEST_F(GXCustomShaderModelTest, SavesUnderXmlAndReadsItsOwnFileBack)
{
    // All three spellings must end in the same Shiny.xml: the extension is added when there is
    // none, replaces .plist, and is kept when it is already .xml.
    const struct
    {
        const char* given;
    } cases[] = {{"Shiny"}, {"Shiny.plist"}, {"Shiny.xml"}};
    for (const auto& c : cases) {
        GXCustomShaderModel model;
        model.azimuth = 1.25;
        model.colorBall = QColor(200, 10, 10);
        model.addHighlightWithDictionary(customModelHighlight(0.5, 0));
        model.addHighlightWithDictionary(customModelHighlight(0.7));
        const QString given = path(QString::fromLatin1(c.given));
        // Without this, the file from the previous pass could satisfy the checks even if this save
        // had gone to another name.
        QFile::remove(path("Shiny.xml"));
        ASSERT_TRUE(model.saveToXMLFile(given)) << c.given;
        const QVariantMap saved = savedAt(path("Shiny.xml"));
        ASSERT_FALSE(saved.isEmpty()) << c.given;
        EXPECT_EQ(saved.value("version").toLongLong(), 3);
        EXPECT_FALSE(saved.value("miniatureKeyedData").toByteArray().isEmpty());
        const QVariantList entries = saved.value("miniSpecular").toList();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries.at(0).toMap().value("enabled").toLongLong(), 0);
        // This highlight was added without the key, so the 1 was supplied by the save.
        EXPECT_EQ(entries.at(1).toMap().value("enabled").toLongLong(), 1);
        EXPECT_EQ(ImageArchive::imageFromKeyedArchive(saved.value("miniatureKeyedData").toByteArray())->size(),
                  QSizeF(65, 65));

        GXCustomShaderModel reader;
        ASSERT_TRUE(reader.openXMLFile(path("Shiny.xml")));
        EXPECT_DOUBLE_EQ(reader.azimuth, 1.25);
        // rgb() compares the 8-bit channels. QColor's own equality is stricter, as it also looks
        // at the colour model and the finer stored components.
        EXPECT_EQ(reader.colorBall.rgb(), QColor(200, 10, 10).rgb());
        ASSERT_EQ(reader.highlights.size(), 2);
        EXPECT_EQ(reader.highlights.at(0).toMap().value("enabled").toLongLong(), 0);
        // One of the two highlights is enabled, which is enough to switch the box on.
        EXPECT_TRUE(reader.highlightsOn);
        EXPECT_EQ(reader.tab, 0);
    }
}

TEST_F(GXCustomShaderModelTest, HighlightsWithoutTheKeyOpenWithTheBoxOn)
{
    // The box is off only when every entry says 0: two entries without the key count as on, 0 with
    // 0 gives off, and 0 with 1 gives on.
    const struct
    {
        const char* name;
        QVariantList entries;
        bool on;
    } cases[] = {
        {"no keys", {customModelHighlight(0.1), customModelHighlight(0.2)}, true},
        {"all off", {customModelHighlight(0.1, 0), customModelHighlight(0.2, 0)}, false},
        {"one on", {customModelHighlight(0.1, 0), customModelHighlight(0.2, 1)}, true},
    };
    for (const auto& c : cases) {
        QVariantList stored;
        for (const QVariant& e : c.entries) {
            QVariantMap h = e.toMap();
            // The helper puts a QColor into the map, but a property list has no colour type, so
            // the entry needs the archived bytes that the model's reader expects.
            h.insert("color", SequentialArchive::archivedDataWithColor(Qt::white));
            stored.append(h);
        }
        writeFile(path("Entries.xml"), *PropertyList::writeXml(QVariantMap{{"version", 3}, {"miniSpecular", stored}}));
        GXCustomShaderModel model;
        ASSERT_TRUE(model.openXMLFile(path("Entries.xml"))) << c.name;
        EXPECT_EQ(model.highlightsOn, c.on) << c.name;
    }
}

TEST_F(GXCustomShaderModelTest, PicturesOpenAsImageBallsOnTheSecondTab)
{
    // Unequal sides, so that swapped width and height would show in the size checks.
    QImage png(20, 10, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(path("Ball.png"), "PNG"));
    GXCustomShaderModel model;
    ASSERT_TRUE(model.openXMLFile(path("Ball.png")));
    EXPECT_TRUE(model.imageMode);
    EXPECT_EQ(model.tab, 1);
    EXPECT_EQ(model.picture.size(), QSizeF(20, 10));
    // The rendered image is a 512 square whatever the picture's proportions; only picture keeps
    // the 20 by 10.
    EXPECT_EQ(model.cimage().extent(), QRectF(0, 0, 512, 512));

    // Written as an image ball and read back as one.
    ASSERT_TRUE(model.saveToXMLFile(path("Picture")));
    const QVariantMap saved = savedAt(path("Picture.xml"));
    EXPECT_TRUE(saved.value("isImage").toBool());
    EXPECT_EQ(ImageArchive::imageFromKeyedArchive(saved.value("miniatureKeyedData").toByteArray())->size(),
              QSizeF(65, 65));
    GXCustomShaderModel reader;
    ASSERT_TRUE(reader.openXMLFile(path("Picture.xml")));
    EXPECT_EQ(reader.tab, 1);
    EXPECT_EQ(reader.picture.size(), QSizeF(20, 10));
    // An empty dictionary is how the conversion reports that there was no picture.
    EXPECT_TRUE(GXCustomShaderModel::customShaderDictionaryFromImage(Image()).isEmpty());

    // Another extension that names no picture: the default ball, tab 0.
    writeFile(path("Notes.txt"), "text");
    // The reader still holds the image ball on tab 1 from above, so these values show that opening
    // resets the state, and that it counts as a success.
    ASSERT_TRUE(reader.openXMLFile(path("Notes.txt")));
    EXPECT_FALSE(reader.imageMode);
    EXPECT_EQ(reader.tab, 0);
    // An unreadable description: false, the state unchanged.
    writeFile(path("Broken.xml"), "not a property list");
    // 2.5 is not the default of 0.6, so a reset to the defaults could not pass for an unchanged
    // state.
    reader.azimuth = 2.5;
    // The capture has to exist before the call whose message it is to catch.
    core3test::LogCapture log;
    EXPECT_FALSE(reader.openXMLFile(path("Broken.xml")));
    EXPECT_DOUBLE_EQ(reader.azimuth, 2.5);
    EXPECT_TRUE(log.messages().join(' ').contains("Error in open file"));
}

TEST_F(GXCustomShaderModelTest, AFailedSaveKeepsTheFileOnDisk)
{
    writeFile(path("Kept.xml"), "the old ball");
    GXCustomShaderModel model;
    model.imageMode = true; // no picture: nothing to write
    core3test::LogCapture log;
    EXPECT_FALSE(model.saveToXMLFile(path("Kept.xml")));
    // Read as raw bytes, because the old content is no property list and savedAt() would return an
    // empty map for it.
    QFile kept(path("Kept.xml"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the old ball"));
    EXPECT_TRUE(log.messages().join(' ').contains("error in saving file"));
}
