/*
 * Checks the editable ball model: its starting values, the files it writes and opens, and the
 * answers it gives while a light is dragged in the preview. The tests run in the workspace
 * fixture, and those that need files put them under path(), so a saved ball can be read back both
 * as a raw property list and through a second model. The model keeps its state in public fields
 * and in a list of highlight maps, where a missing "enabled" key counts as on. Index -1 addresses
 * the main light, indexes from 0 the highlights.
 */
#include "Sources/Core3/Shading/GXCustomShaderModel.h"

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
    // A failed read gives an empty map, so a caller has to check for emptiness before it reads
    // anything into a missing or zero value.
    QVariantMap savedAt(const QString& file)
    {
        Result<QVariant> read = PropertyList::readFile(file);
        return read ? read->toMap() : QVariantMap();
    }
};

// A negative enabled leaves the key out altogether, which is a separate case from storing 0 (off)
// or 1 (on).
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
    EXPECT_FALSE(added.contains("enabled"));
    // The new highlight's azimuth is held only to a range, while its elevation and shine are
    // exact.
    EXPECT_GE(added.value("azimuth").toDouble(), 0.0);
    EXPECT_LE(added.value("azimuth").toDouble(), 1.0);
}

TEST_F(GXCustomShaderModelTest, SavesUnderXmlAndReadsItsOwnFileBack)
{
    const struct
    {
        const char* given;
    } cases[] = {{"Shiny"}, {"Shiny.plist"}, {"Shiny.xml"}};
    // All three spellings must end in the same file: a missing extension is added and ".plist" is
    // replaced, not extended to "Shiny.plist.xml".
    for (const auto& c : cases) {
        GXCustomShaderModel model;
        model.azimuth = 1.25;
        model.colorBall = QColor(200, 10, 10);
        model.addHighlightWithDictionary(customModelHighlight(0.5, 0));
        model.addHighlightWithDictionary(customModelHighlight(0.7));
        const QString given = path(QString::fromLatin1(c.given));
        // Without this, the file left by the previous spelling would satisfy the checks even if
        // this save wrote somewhere else.
        QFile::remove(path("Shiny.xml"));
        ASSERT_TRUE(model.saveToXMLFile(given)) << c.given;
        const QVariantMap saved = savedAt(path("Shiny.xml"));
        ASSERT_FALSE(saved.isEmpty()) << c.given;
        EXPECT_EQ(saved.value("version").toLongLong(), 3);
        EXPECT_FALSE(saved.value("miniatureKeyedData").toByteArray().isEmpty());
        const QVariantList entries = saved.value("miniSpecular").toList();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries.at(0).toMap().value("enabled").toLongLong(), 0);
        // The second highlight was added without the key; saving writes its state out as an
        // explicit 1.
        EXPECT_EQ(entries.at(1).toMap().value("enabled").toLongLong(), 1);
        EXPECT_EQ(ImageArchive::imageFromKeyedArchive(saved.value("miniatureKeyedData").toByteArray())->size(),
                  QSizeF(65, 65));

        GXCustomShaderModel reader;
        ASSERT_TRUE(reader.openXMLFile(path("Shiny.xml")));
        EXPECT_DOUBLE_EQ(reader.azimuth, 1.25);
        // Comparing rgb() looks at 8 bits per channel, so small differences from the archived
        // colour do not count.
        EXPECT_EQ(reader.colorBall.rgb(), QColor(200, 10, 10).rgb());
        ASSERT_EQ(reader.highlights.size(), 2);
        EXPECT_EQ(reader.highlights.at(0).toMap().value("enabled").toLongLong(), 0);
        // One highlight is off and one is on; a single lit highlight is enough to open with the
        // group on.
        EXPECT_TRUE(reader.highlightsOn);
        EXPECT_EQ(reader.tab, 0);
    }
}

TEST_F(GXCustomShaderModelTest, HighlightsWithoutTheKeyOpenWithTheBoxOn)
{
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
            // The helper supplies a QColor, but a ball file holds colours as archived data, so
            // each entry is converted before it is written.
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
    QImage png(20, 10, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(path("Ball.png"), "PNG"));
    GXCustomShaderModel model;
    ASSERT_TRUE(model.openXMLFile(path("Ball.png")));
    EXPECT_TRUE(model.imageMode);
    EXPECT_EQ(model.tab, 1);
    // The picture keeps its own 20 by 10 size, while the image made from it for drawing is a 512
    // square.
    EXPECT_EQ(model.picture.size(), QSizeF(20, 10));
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
    EXPECT_TRUE(GXCustomShaderModel::customShaderDictionaryFromImage(Image()).isEmpty());

    // Another extension that names no picture: the default ball, tab 0.
    writeFile(path("Notes.txt"), "text");
    ASSERT_TRUE(reader.openXMLFile(path("Notes.txt")));
    // The same reader held an image ball a moment ago, so this also shows that opening a file
    // takes the model out of image mode.
    EXPECT_FALSE(reader.imageMode);
    EXPECT_EQ(reader.tab, 0);
    // An unreadable description: false, the state unchanged.
    writeFile(path("Broken.xml"), "not a property list");
    // A value that no file here contains: a failed open that had already reset or filled fields
    // would overwrite it.
    reader.azimuth = 2.5;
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
    QFile kept(path("Kept.xml"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes are compared whole, so a save that emptied or truncated the file before failing
    // would show here.
    EXPECT_EQ(kept.readAll(), QByteArray("the old ball"));
    EXPECT_TRUE(log.messages().join(' ').contains("error in saving file"));
}

// The preview's questions and the drag's answer: the rotation is added to
// what is drawn and taken off what is stored; a dragged highlight that was
// off comes on with the group, the others stay as they were.
TEST_F(GXCustomShaderModelTest, DraggedLightsStoreTheirDirectionAndComeOn)
{
    GXCustomShaderModel model;
    model.azimuth = 0.3;
    model.elevation = 1.2;
    model.rotate = 0.5;
    // The three highlights cover the three stored states: off, no key and on.
    model.addHighlightWithDictionary(customModelHighlight(1.0, 0));
    model.addHighlightWithDictionary(customModelHighlight(2.0));
    model.addHighlightWithDictionary(customModelHighlight(3.0, 1));
    EXPECT_EQ(model.countPoints(), 3);
    EXPECT_DOUBLE_EQ(model.azimuthForNumPoint(-1), 0.8);
    // The stored 2.0 plus the rotation of 0.5.
    EXPECT_DOUBLE_EQ(model.azimuthForNumPoint(1), 2.5);
    // Index 7 has no highlight, so its azimuth counts as 0 and only the rotation of 0.5 remains;
    // the elevation has no such addition and gives 0.
    EXPECT_DOUBLE_EQ(model.azimuthForNumPoint(7), 0.5);
    EXPECT_DOUBLE_EQ(model.elevationForNumPoint(-1), 1.2);
    EXPECT_DOUBLE_EQ(model.elevationForNumPoint(7), 0.0);
    // Entry i + 1 belongs to index i: the main light at -1, the three highlights, then index 3,
    // which lies past the list and is not visible.
    const bool visible[] = {true, false, true, true, false};
    for (int i = -1; i <= 3; ++i)
        EXPECT_EQ(model.isVisibleForNum(i), visible[i + 1]) << i;

    // The group off turns every highlight off.
    model.setAllHighlightsEnabled(false);
    EXPECT_FALSE(model.highlightsOn);
    EXPECT_FALSE(model.isVisibleForNum(1));
    EXPECT_FALSE(model.isVisibleForNum(2));

    // Dragging the first highlight: on, with the group; the others stay off.
    model.setElevationAzimuthForNumPoint(0.7, 1.5, 0);
    EXPECT_TRUE(model.highlightsOn);
    EXPECT_TRUE(model.isVisibleForNum(0));
    EXPECT_FALSE(model.isVisibleForNum(1));
    EXPECT_FALSE(model.isVisibleForNum(2));
    // The arguments are elevation, azimuth and index. The drawn azimuth 1.5 less the rotation 0.5
    // is stored as 1.0, so the light is drawn again where it was dropped.
    EXPECT_DOUBLE_EQ(model.highlights.at(0).toMap().value("azimuth").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(model.highlights.at(0).toMap().value("elevation").toDouble(), 0.7);

    // The main light; an index outside the list changes nothing.
    model.setElevationAzimuthForNumPoint(2.0, 0.5, -1);
    // The rotation comes off the main light too: 0.5 - 0.5 = 0.
    EXPECT_DOUBLE_EQ(model.azimuth, 0.0);
    EXPECT_DOUBLE_EQ(model.elevation, 2.0);
    // Index 3 is the first past the end and -2 lies below the main light's -1, so both calls fall
    // just outside the accepted range.
    const QVariantList before = model.highlights;
    model.setElevationAzimuthForNumPoint(1.0, 1.0, 3);
    model.setEnabledForNum(true, -2);
    EXPECT_EQ(model.highlights, before);

    // The group on again turns every highlight on.
    model.setAllHighlightsEnabled(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(model.isVisibleForNum(i)) << i;
}
