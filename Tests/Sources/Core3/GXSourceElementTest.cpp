/*
 * Builds saved-element dictionaries by hand and checks what GXSourceElement makes of them. The
 * header decides how the object is read: as archived text, as shape outlines, as an icon path to
 * be resolved, or as a value kept unchanged. initWithDataDict() takes such a dictionary directly,
 * while initWithBigDataDict() takes one wrapped together with picture data. Both return a Result,
 * so input that is no element is expected as an error and not as an empty element. The archive
 * coders are registered in SetUp(), after the workspace has been prepared.
 */
#include "Sources/Core3/GXSourceElement.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Core3ArchiveCoders.h"
#include "Sources/Core3/GXShape.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspaceFixture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class GXSourceElementTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // Overriding SetUp() replaces the fixture's own, so the base must be called explicitly
        // before anything here uses the workspace.
        GXWorkspaceFixture::SetUp();
        registerCore3ArchiveCoders();
    }
};

QVariantMap saved(const QString& header, const QVariant& object, const QVariant& represented = QVariant())
{
    QVariantMap dict{{GXSourceElement::key_header, header}, {GXSourceElement::key_object, object}};
    // An invalid QVariant means that there is no represented object. The key is then left out
    // instead of being stored with an empty value.
    if (represented.isValid())
        dict.insert(GXSourceElement::key_representedObject, represented);
    return dict;
}

// One outline, a path through (0,0), (8,0) and (8,8) that is then closed, wrapped in a list
// because a shape can hold several. Returning a list also lets tests join outlines with +.
QVariantList squareOutline()
{
    const QVariantList elements{
        QVariantMap{{QStringLiteral("element"), QStringLiteral("MOVETO")}, {QStringLiteral("point"), QStringLiteral("{0, 0}")}},
        QVariantMap{{QStringLiteral("element"), QStringLiteral("LINETO")}, {QStringLiteral("point"), QStringLiteral("{8, 0}")}},
        QVariantMap{{QStringLiteral("element"), QStringLiteral("LINETO")}, {QStringLiteral("point"), QStringLiteral("{8, 8}")}},
        QVariantMap{{QStringLiteral("element"), QStringLiteral("CLOSE")}},
    };
    return {QVariantMap{{QStringLiteral("elements"), elements}}};
}

} // namespace

TEST_F(GXSourceElementTest, ObjectsByHeader)
{
    const AttributedString text(QStringLiteral("Saved"));
    // The saved form of a text is bytes, not a string. The coder used here makes the same kind of
    // data that the element has to decode again.
    const Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(text);
    ASSERT_TRUE(data.isOk());

    const Result<GXSourceElement> textElement = GXSourceElement::initWithDataDict(saved(QStringLiteral("Text"), *data));
    ASSERT_TRUE(textElement.isOk()) << textElement.error().toStdString();
    EXPECT_EQ(textElement->header(), QStringLiteral("Text"));
    EXPECT_EQ(textElement->object().value<AttributedString>().string(), QStringLiteral("Saved"));

    const Result<GXSourceElement> shape =
        GXSourceElement::initWithDataDict(saved(QStringLiteral("Combine Shape"), squareOutline()));
    ASSERT_TRUE(shape.isOk()) << shape.error().toStdString();
    const auto object = shape->object().value<std::shared_ptr<GXShape>>();
    // value<>() gives a null pointer when the variant holds another type, so this must stop the
    // test before the object is used.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type(), GXShape::customShapeType);
    // The size follows from the outline's points, whose extent is 8 by 8.
    EXPECT_EQ(object->size(), QSizeF(8, 8));

    // Paths kept as saved; an unknown kind keeps whatever it holds.
    const Result<GXSourceElement> picture =
        GXSourceElement::initWithDataDict(saved(QStringLiteral("Finder"), QStringLiteral("a/b.png"), 3));
    ASSERT_TRUE(picture.isOk());
    EXPECT_EQ(picture->object().toString(), QStringLiteral("a/b.png"));
    // The represented object passes through untouched, even though a number has nothing to do with
    // the path beside it.
    EXPECT_EQ(picture->representedObject(), QVariant(3));
    const Result<GXSourceElement> other = GXSourceElement::initWithDataDict(saved(QStringLiteral("Brush"), 42));
    ASSERT_TRUE(other.isOk());
    EXPECT_EQ(other->object(), QVariant(42));
}

TEST_F(GXSourceElementTest, CustomIconPaths)
{
    // The bracketed names stand for folders of the current workspace and preferences, and are
    // replaced by them. The last case climbs two levels up with ".." after the replacement and so
    // leaves the custom icons folder; it must be refused rather than resolved.
    const struct
    {
        QString header;
        QString object;
        QString expected; // empty: refused
    } cases[] = {
        {QStringLiteral("Icons"), QStringLiteral("[CUSTOM_ICONS]/Mine/box.pdf"),
         GXWorkspace::folderCustomIcons() + QStringLiteral("/Mine/box.pdf")},
        {QStringLiteral("Custom Icons"), QStringLiteral("[CUSTOM_TEXT_ICONS]/t.pdf"),
         GXPreferencesController::folderCustomTextIcons() + QStringLiteral("/t.pdf")},
        // A folder of another machine: the last folder and the file name.
        {QStringLiteral("Custom Icons"), QStringLiteral("/Users/someone/Icons/box.pdf"), QStringLiteral("Icons/box.pdf")},
        {QStringLiteral("Icons"), QStringLiteral("Animals/cat.pdf"), QStringLiteral("Animals/cat.pdf")},
        {QStringLiteral("Icons"), QStringLiteral("[CUSTOM_ICONS]/../../escape.pdf"), QString()},
    };
    for (const auto& c : cases) {
        const Result<GXSourceElement> element = GXSourceElement::initWithDataDict(saved(c.header, c.object));
        // A refused case has no element to look at, so the loop moves on before value access.
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(element.isOk()) << c.object.toStdString();
            continue;
        }
        ASSERT_TRUE(element.isOk()) << c.object.toStdString() << ": " << element.error().toStdString();
        // Both sides go through absoluteFilePath(), so a relative result such as "Animals/cat.pdf"
        // is compared against the same working directory as the expected path.
        EXPECT_EQ(QFileInfo(element->object().toString()).absoluteFilePath(), QFileInfo(c.expected).absoluteFilePath())
            << c.object.toStdString();
    }
}

TEST_F(GXSourceElementTest, RefusesWhatIsNoElement)
{
    // One case for each way to fail: no keys, a header that is not a string, text bytes that are
    // no archive, a shape that is not a list, and a path that is not a string.
    const QVariantMap cases[] = {
        {},
        {{GXSourceElement::key_header, 5}},
        saved(QStringLiteral("Text"), QByteArray("not an archive")),
        saved(QStringLiteral("Combine Shape"), QStringLiteral("square")),
        saved(QStringLiteral("Finder"), QVariantList{}),
    };
    for (const QVariantMap& dict : cases)
        EXPECT_FALSE(GXSourceElement::initWithDataDict(dict).isOk());
    // The wrapper must refuse as well when its inner source element is not a dictionary.
    EXPECT_FALSE(GXSourceElement::initWithBigDataDict({{GXSourceElement::key_sourceElement, QStringLiteral("x")}}).isOk());
}

TEST_F(GXSourceElementTest, DamagedOutlinesOfAShapeReadEmptyInTheirPlaces)
{
    // The 1 in the middle is no outline. Unlike a shape whose object is not a list, which is
    // refused whole, it becomes an empty path, so the outline after it keeps index 2 instead of
    // moving up to 1.
    const QVariantList outlines = squareOutline() + QVariantList{1} + squareOutline();
    const Result<GXSourceElement> shape = GXSourceElement::initWithDataDict(saved(QStringLiteral("Combine Shape"), outlines));
    ASSERT_TRUE(shape.isOk()) << shape.error().toStdString();
    const auto object = shape->object().value<std::shared_ptr<GXShape>>();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->bezierPathArray(), nullptr);
    ASSERT_EQ(object->bezierPathArray()->count(), 3);
    // squareOutline() lists four entries, yet the path that is read counts five elements. Both
    // squares must give the same count.
    EXPECT_EQ(object->bezierPathArray()->objectAtIndex(0).elementCount(), 5);
    EXPECT_TRUE(object->bezierPathArray()->objectAtIndex(1).isEmpty());
    EXPECT_EQ(object->bezierPathArray()->objectAtIndex(2).elementCount(), 5);
}

TEST_F(GXSourceElementTest, PictureComesBackFromTheArchivedData)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    // Encoded in memory because the archive stores the bytes of a picture file, not a decoded
    // image.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    // The prefetched file is gone: the picture is written again.
    const QString gone = path(QStringLiteral("gone.png"));
    // Both the object and the represented object name the missing file, so both have to be pointed
    // at the newly written one. Changing the object alone would leave a stale path behind.
    const Result<GXSourceElement> restored = GXSourceElement::initWithBigDataDict(
        {{GXSourceElement::key_sourceElement, saved(QStringLiteral("Finder"), gone, gone)},
         {GXSourceElement::key_image, png}});
    ASSERT_TRUE(restored.isOk()) << restored.error().toStdString();
    const QString written = restored->object().toString();
    EXPECT_NE(written, gone);
    EXPECT_EQ(restored->representedObject().toString(), written);
    // Loading from the returned path shows that the file really exists: a missing file would give
    // a null image of size 0 by 0.
    EXPECT_EQ(QImage(written).size(), QSize(3, 2));

    // The file is there: the element stays as saved.
    const QString there = path(QStringLiteral("there.png"));
    ASSERT_TRUE(image.save(there));
    // The picture data is supplied here too, so this shows that an existing file takes precedence
    // over it.
    const Result<GXSourceElement> kept = GXSourceElement::initWithBigDataDict(
        {{GXSourceElement::key_sourceElement, saved(QStringLiteral("Finder"), there, there)},
         {GXSourceElement::key_image, png}});
    ASSERT_TRUE(kept.isOk());
    EXPECT_EQ(kept->object().toString(), there);
}
