/*
 * Checks how a source element, a header with its object and an optional represented object, is
 * read from a saved dictionary, written back, copied, compared and described. Most tests build a
 * dictionary with saved(), pass it to initWithDataDict and look at the Result before touching the
 * element; others start from a factory method and go through saveData. The header decides how the
 * object is read: text from archived bytes, a shape from a list of outlines, icons and pictures
 * from paths. Tests that touch files work with the folders of the workspace fixture, and the order
 * of writing, deleting and reading files is part of what they check.
 */
#include "Sources/Core3/Content/GXSourceElement.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/BezierPathPropertyList.h"
#include "Sources/Foundation/GXPdfParser.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class GXSourceElementTest : public GXWorkspaceFixture
{
protected:
    // The base class runs first so that the workspace stands before anything else. The coders are
    // registered before the test body, because several tests archive attributed strings or read
    // them back.
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        registerCore3ArchiveCoders();
    }
};

// Builds the dictionary that initWithDataDict reads. An invalid represented object, the default,
// leaves its key out altogether instead of storing an empty value, so a call with two arguments
// stands for an element saved without one.
QVariantMap saved(const QString& header, const QVariant& object, const QVariant& represented = QVariant())
{
    QVariantMap dict{{GXSourceElement::key_header, header}, {GXSourceElement::key_object, object}};
    if (represented.isValid())
        dict.insert(GXSourceElement::key_representedObject, represented);
    return dict;
}

// The saved form of a shape: a list of paths, each a map with its "elements", points written as
// "{x, y}" strings. The three corners (0, 0), (8, 0) and (8, 8) with a close give bounds of 8 x 8,
// the size ObjectsByHeader expects. The outer list holds one path, so lists returned from here can
// be joined with + to make shapes of several paths.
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
    const Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(text);
    // An assertion and not an expectation, because the next statement dereferences the result.
    ASSERT_TRUE(data.isOk());

    const Result<GXSourceElement> textElement = GXSourceElement::initWithDataDict(saved(QStringLiteral("Text"), *data));
    ASSERT_TRUE(textElement.isOk()) << textElement.error().toStdString();
    EXPECT_EQ(textElement->header(), QStringLiteral("Text"));
    EXPECT_EQ(textElement->object().value<AttributedString>().string(), QStringLiteral("Saved"));

    const Result<GXSourceElement> shape =
        GXSourceElement::initWithDataDict(saved(QStringLiteral("Combine Shape"), squareOutline()));
    ASSERT_TRUE(shape.isOk()) << shape.error().toStdString();
    // QVariant::value gives a null pointer when the variant holds another type, so the null check
    // below also proves that the list of paths was turned into a GXShape.
    const auto object = shape->object().value<std::shared_ptr<GXShape>>();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type(), GXShape::customShapeType);
    EXPECT_EQ(object->size(), QSizeF(8, 8));

    // Paths kept as saved; an unknown kind keeps whatever it holds.
    const Result<GXSourceElement> picture =
        GXSourceElement::initWithDataDict(saved(QStringLiteral("Finder"), QStringLiteral("a/b.png"), 3));
    ASSERT_TRUE(picture.isOk());
    EXPECT_EQ(picture->object().toString(), QStringLiteral("a/b.png"));
    EXPECT_EQ(picture->representedObject(), QVariant(3));
    const Result<GXSourceElement> other = GXSourceElement::initWithDataDict(saved(QStringLiteral("Brush"), 42));
    ASSERT_TRUE(other.isOk());
    EXPECT_EQ(other->object(), QVariant(42));
}

// Placeholders at the start of a path stand for folders of this workspace and are expanded on
// reading. A path that climbs out of its folder with ".." is refused as a whole, not shortened.
TEST_F(GXSourceElementTest, CustomIconPaths)
{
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
        // The refused case ends here, so the element is dereferenced below only for results that
        // hold one.
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(element.isOk()) << c.object.toStdString();
            continue;
        }
        ASSERT_TRUE(element.isOk()) << c.object.toStdString() << ": " << element.error().toStdString();
        // Both sides are made absolute, which lets a relative result such as Icons/box.pdf be
        // compared too: both resolve against the same working folder. absoluteFilePath does not
        // need the file to exist, whereas canonicalFilePath would give an empty string for a
        // missing one.
        EXPECT_EQ(QFileInfo(element->object().toString()).absoluteFilePath(), QFileInfo(c.expected).absoluteFilePath())
            << c.object.toStdString();
    }
}

TEST_F(GXSourceElementTest, RefusesWhatIsNoElement)
{
    // One kind of damage per entry: no keys, a header that is a number, text bytes that do not
    // unarchive, a string where a list of paths belongs, and a list where a file path belongs.
    const QVariantMap cases[] = {
        {},
        {{GXSourceElement::key_header, 5}},
        saved(QStringLiteral("Text"), QByteArray("not an archive")),
        saved(QStringLiteral("Combine Shape"), QStringLiteral("square")),
        saved(QStringLiteral("Finder"), QVariantList{}),
    };
    for (const QVariantMap& dict : cases)
        EXPECT_FALSE(GXSourceElement::initWithDataDict(dict).isOk());
    // The big-data dictionary wraps a whole element dictionary under key_sourceElement, so a plain
    // string in that place has to be refused as well.
    EXPECT_FALSE(GXSourceElement::initWithBigDataDict({{GXSourceElement::key_sourceElement, QStringLiteral("x")}}).isOk());
}

TEST_F(GXSourceElementTest, DamagedOutlinesOfAShapeReadEmptyInTheirPlaces)
{
    // The middle entry is the number 1 instead of a path map. The reader has to keep a place for
    // it, so that the path after it stays at index 2 and does not move up to 1.
    const QVariantList outlines = squareOutline() + QVariantList{1} + squareOutline();
    const Result<GXSourceElement> shape = GXSourceElement::initWithDataDict(saved(QStringLiteral("Combine Shape"), outlines));
    ASSERT_TRUE(shape.isOk()) << shape.error().toStdString();
    const auto object = shape->object().value<std::shared_ptr<GXShape>>();
    ASSERT_NE(object, nullptr);
    // Pointer, then count, then entries: each assertion guards the access that follows it.
    ASSERT_NE(object->bezierPathArray(), nullptr);
    ASSERT_EQ(object->bezierPathArray()->count(), 3);
    // The four saved elements are expected as five in the path that was read. Compare with the
    // count of the path, not with the length of the saved list.
    EXPECT_EQ(object->bezierPathArray()->objectAtIndex(0).elementCount(), 5);
    EXPECT_TRUE(object->bezierPathArray()->objectAtIndex(1).isEmpty());
    EXPECT_EQ(object->bezierPathArray()->objectAtIndex(2).elementCount(), 5);
}

TEST_F(GXSourceElementTest, PictureComesBackFromTheArchivedData)
{
    // Width and height differ, so a picture restored with its sides swapped would fail the size
    // check.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    // The prefetched file is gone: the picture is written again.
    const QString gone = path(QStringLiteral("gone.png"));
    // The missing path is saved both as the object and as the represented object, and both have to
    // move to the newly written file. If only one were replaced, the element would still refer to
    // a file that is gone.
    const Result<GXSourceElement> restored = GXSourceElement::initWithBigDataDict(
        {{GXSourceElement::key_sourceElement, saved(QStringLiteral("Finder"), gone, gone)},
         {GXSourceElement::key_image, png}});
    ASSERT_TRUE(restored.isOk()) << restored.error().toStdString();
    const QString written = restored->object().toString();
    EXPECT_NE(written, gone);
    EXPECT_EQ(restored->representedObject().toString(), written);
    // A QImage that cannot load its file has size 0 x 0, so this one comparison shows that the
    // file exists, is readable and holds the archived picture.
    EXPECT_EQ(QImage(written).size(), QSize(3, 2));

    // The file is there: the element stays as saved.
    const QString there = path(QStringLiteral("there.png"));
    ASSERT_TRUE(image.save(there));
    const Result<GXSourceElement> kept = GXSourceElement::initWithBigDataDict(
        {{GXSourceElement::key_sourceElement, saved(QStringLiteral("Finder"), there, there)},
         {GXSourceElement::key_image, png}});
    ASSERT_TRUE(kept.isOk());
    // The archived PNG is passed here as well, yet the path must not change: the data serves only
    // when the file is missing.
    EXPECT_EQ(kept->object().toString(), there);
}

namespace {

// One page whose outline is a filled square, as a custom shape is stored.
void writeSourceElementSquarePdf(const QString& filePath)
{
    BezierPath square;
    square.appendRect(QRectF(0, 0, 40, 40));
    // QFile creates the file but not its folders, so these have to be made first.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    // A fatal assertion in a helper returns from the helper only; the test is marked as failed but
    // carries on. The file is closed when it goes out of scope, so its contents are complete when
    // the caller reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << filePath.toStdString();
    file.write(BezierPathGlyphexAdditional::pdfData(square));
}

} // namespace

TEST_F(GXSourceElementTest, SavingAndReadingBack)
{
    // Three places for the same square: the custom-shapes folder, the icon art and a folder
    // outside both. The cases below differ mainly in which of them the path points to.
    const QString customFolder = GXWorkspace::folderCustomIcons();
    const QString custom = customFolder + QStringLiteral("/Mine/box.pdf");
    writeSourceElementSquarePdf(custom);
    writeSourceElementSquarePdf(iconartPath() + QStringLiteral("/Animals/cat.pdf"));
    const QString outside = path(QStringLiteral("elsewhere/box.pdf"));
    writeSourceElementSquarePdf(outside);

    // The header saved may differ from the header given. A custom icon made from the outside path
    // is saved under "Icons" with its full path and without an outline, although the file exists.
    const struct
    {
        GXSourceElement element;
        QString header; // saved
        QString object; // saved
        bool outline;   // saved with the file's outline
    } cases[] = {
        {GXSourceElement(QStringLiteral("Icons"), custom), QStringLiteral("Icons"), QStringLiteral("[CUSTOM_ICONS]/Mine/box.pdf"), true},
        {GXSourceElement::elementWithCustomIconByPath(custom), QStringLiteral("Custom Icons"),
         QStringLiteral("[CUSTOM_ICONS]/Mine/box.pdf"), true},
        // Outside the custom-shapes folder a custom icon saves as an icon of
        // the icon art.
        {GXSourceElement(QStringLiteral("Custom Icons"), QStringLiteral("Animals/cat.pdf")), QStringLiteral("Icons"),
         QStringLiteral("Animals/cat.pdf"), true},
        {GXSourceElement::elementWithCustomIconByPath(outside), QStringLiteral("Icons"), outside, false},
        {GXSourceElement(QStringLiteral("Icons"), QStringLiteral("Circle")), QStringLiteral("Icons"), QStringLiteral("Circle"), false},
        {GXSourceElement::elementWithImagePath(outside), QStringLiteral("Finder"), outside, false},
    };
    for (const auto& c : cases) {
        const QVariantMap data = c.element.saveData();
        // The keys are spelled out instead of taken from the constants, so a changed spelling,
        // which would make saved documents unreadable, fails here.
        EXPECT_EQ(data.value(QStringLiteral("header")).toString(), c.header) << c.object.toStdString();
        EXPECT_EQ(data.value(QStringLiteral("object")).toString(), c.object);
        EXPECT_EQ(data.contains(QStringLiteral("representedObject")), c.outline) << c.object.toStdString();
    }

    // The custom icon reads back to the same full path and, when deleted in
    // between, is written again from the saved outline.
    const QVariantMap data = GXSourceElement(QStringLiteral("Icons"), custom).saveData();
    ASSERT_TRUE(QFile::remove(custom));
    const Result<GXSourceElement> back = GXSourceElement::initWithDataDict(data);
    ASSERT_TRUE(back.isOk()) << back.error().toStdString();
    EXPECT_EQ(QFileInfo(back->object().toString()).canonicalFilePath(), QFileInfo(custom).canonicalFilePath());
    // Parsing the PDF proves that the file is really back. Comparing canonical paths cannot do so
    // alone, because both are empty when the file is missing.
    const Result<BezierPath> restored = GXPdfParser().bezierFromPDFPath(custom);
    ASSERT_TRUE(restored.isOk()) << restored.error().toStdString();
    EXPECT_EQ(restored->bounds().size(), QSizeF(40, 40));

    // A prefetched picture keeps its path as the represented object.
    EXPECT_EQ(GXSourceElement::elementWithPrefetchedImagePath(outside).saveData().value(QStringLiteral("representedObject")),
              QVariant(outside));
}

TEST_F(GXSourceElementTest, TextAndShapesSaveAndReadBack)
{
    const AttributedString text(QStringLiteral("Hello"));
    const Result<QByteArray> archived = Core3ArchiveCoders::archivedAttributedString(text);
    ASSERT_TRUE(archived.isOk());
    // Text may arrive as a live attributed string or as its archived bytes, and both forms have to
    // read to the same string.
    for (const QVariant& object : {QVariant::fromValue(text), QVariant(*archived)}) {
        const Result<GXSourceElement> read = GXSourceElement::initWithDataDict(saved(QStringLiteral("Text"), object));
        ASSERT_TRUE(read.isOk());
        EXPECT_EQ(read->object().value<AttributedString>().string(), QStringLiteral("Hello"));
    }
    EXPECT_EQ(GXSourceElement::emptyElement().header(), QStringLiteral("Text"));
    EXPECT_TRUE(GXSourceElement::emptyElement().object().value<AttributedString>().string().isEmpty());

    // A combined shape saves its outline as the object, here a list of one path, and the operation
    // inside a map as the represented object. After reading back, the size of 100 x 100 comes from
    // the saved outline.
    const GXSourceElement combined = GXSourceElement::elementWithCombineShape(GXShape::shapeWithName(QStringLiteral("Circle")),
                                                                               QStringLiteral("two layers"), 3);
    const QVariantMap data = combined.saveData();
    EXPECT_EQ(data.value(QStringLiteral("object")).toList().size(), 1);
    EXPECT_EQ(data.value(QStringLiteral("representedObject")).toMap().value(QStringLiteral("operation")), QVariant(qint64(3)));
    const Result<GXSourceElement> back = GXSourceElement::initWithDataDict(data);
    ASSERT_TRUE(back.isOk()) << back.error().toStdString();
    const auto shape = back->object().value<std::shared_ptr<GXShape>>();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->size(), QSizeF(100, 100));
}

TEST_F(GXSourceElementTest, EqualityCopyAndDescription)
{
    const GXSourceElement a(QStringLiteral("Icons"), QStringLiteral("Circle"));
    const GXSourceElement b(QStringLiteral("Icons"), QStringLiteral("Circle"));
    // The same header and object are not enough for equality: a and b hold the same values and
    // still differ, while a equals itself. Prefetched pictures are equal when their paths are, as
    // p and q show.
    EXPECT_TRUE(a.isEqualTo(a));
    EXPECT_FALSE(a.isEqualTo(b));
    const GXSourceElement p = GXSourceElement::elementWithPrefetchedImagePath(QStringLiteral("/p.png"));
    const GXSourceElement q = GXSourceElement::elementWithPrefetchedImagePath(QStringLiteral("/p.png"));
    EXPECT_TRUE(p.isEqualTo(q));
    EXPECT_FALSE(p.isEqualTo(GXSourceElement::elementWithPrefetchedImagePath(QStringLiteral("/q.png"))));

    EXPECT_FALSE(a.copy().representedObject().isValid());
    EXPECT_TRUE(p.copy().isEqualTo(p));
    const GXSourceElement shape = GXSourceElement::elementWithCombineShape(GXShape::shapeWithName(QStringLiteral("Circle")));
    // Compares the pointers, not the outlines: a copy has to hold a GXShape object of its own, so
    // that a change to one element's shape does not show in the other.
    EXPECT_NE(shape.copy().object().value<std::shared_ptr<GXShape>>(), shape.object().value<std::shared_ptr<GXShape>>());

    const QString text = GXSourceElement::elementWithAttributedString(AttributedString(QStringLiteral("Hi"))).description();
    EXPECT_TRUE(text.contains(QStringLiteral("\nheader = Text"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nobject = Hi")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nrepresentedObject = (nil)")));
}

TEST_F(GXSourceElementTest, HostileSavedPathsWriteNothingOutsideTheCustomFolders)
{
    BezierPath square;
    square.appendRect(QRectF(0, 0, 10, 10));
    // A valid outline goes with every path below, so the reader has something to write in each
    // case and a missing file is not due to missing data.
    const QVariant outline = BezierPathPropertyList::propertyListRepresentation(square);
    const QString customFolder = GXWorkspace::folderCustomIcons();
    ASSERT_TRUE(QDir().mkpath(customFolder));
    const QString away = path(QStringLiteral("away"));
    ASSERT_TRUE(QDir().mkpath(away));
    // The link lies inside the custom folder but leads to the away folder. A path through it looks
    // correct as text, so only resolving the link shows that the target is outside.
    ASSERT_TRUE(QFile::link(away, customFolder + QStringLiteral("/out")));
    // The working folder must never receive a file.
    const QString work = path(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    // The working folder belongs to the whole process. Between changing it and setting it back
    // there are only expectations, no assertions, so a failing case cannot skip the last line and
    // leave later tests in the wrong folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    // 304 characters, more than the 255 that common file systems allow for one name. The file
    // cannot be created, yet the element still has to read.
    const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
    // Reading and writing are separate outcomes. The path into the away folder reads but must not
    // write: by the rule for folders of another machine it shrinks to deep/x.pdf, which is
    // relative and would land in the working folder if it were written. The last case needs eight
    // missing folders to be created.
    const struct
    {
        QString object;
        bool read;        // the element reads
        QString written;  // the file restored, empty: none
    } cases[] = {
        {QStringLiteral("[CUSTOM_ICONS]/../../x.pdf"), false, QString()},
        {QStringLiteral("[CUSTOM_ICONS]/out/x.pdf"), false, QString()},
        {away + QStringLiteral("/deep/x.pdf"), true, QString()},
        {QStringLiteral("[CUSTOM_ICONS]/") + longName, true, QString()},
        {QStringLiteral("[CUSTOM_ICONS]/a/b/c/d/e/f/g/h/x.pdf"), true, customFolder + QStringLiteral("/a/b/c/d/e/f/g/h/x.pdf")},
    };
    for (const auto& c : cases) {
        const Result<GXSourceElement> element =
            GXSourceElement::initWithDataDict(saved(QStringLiteral("Custom Icons"), c.object, outline));
        EXPECT_EQ(element.isOk(), c.read) << c.object.toStdString();
        if (!c.written.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.written).isFile()) << c.written.toStdString();
        }
    }
    // isEmpty counts subfolders too, so even a folder created without a file in it would fail
    // these checks.
    EXPECT_TRUE(QDir(away).isEmpty());
    EXPECT_TRUE(QDir(work).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.pdf"))));
    ASSERT_TRUE(QDir::setCurrent(previous));
}
