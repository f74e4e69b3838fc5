/*
 * Checks how GX3Layer is written to a property-list dictionary and read back, across layer
 * versions and with damaged input. Tests take a dictionary from a serialized layer, a stored
 * fixture or a literal, change single keys, above all the layer version, and hand it to
 * deserialize() or GX3LayerArchive. They then query the layer, its data source, its style unit and
 * its data provider. The version picks the reading rules, so many cases sit in pairs on both sides
 * of a boundary. A fresh layer has no style unit until init2D(), init3D() or a read gives it one,
 * so builders call an init first. SetUp prepares the workspace and registers the archive coders
 * before each test body runs.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Layer/GX3LayerArchive.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Platform/Graphics/PdfFixture.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

using core3test::LogCapture;
using core3test::rectangleOutline;

// Gives the keyed-archive bytes of a string in the layer's default attributes at 30, as stored
// under "object" in a "Text" source element. A failure is recorded but does not stop the caller,
// since the ASSERT macros work only in functions returning void; the caller then goes on with
// empty bytes.
QByteArray archivedText(const QString& string)
{
    const Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(GX3Layer::defaultAttributedString(string, 30));
    EXPECT_TRUE(data.isOk()) << data.error().toStdString();
    return data.valueOr(QByteArray());
}

// Archived outline of a rectangle at the origin. It serves both as valid path data and, in the
// refusal cases, as a well-formed archive of the wrong class where text is expected.
QByteArray archivedRectangle(double width, double height)
{
    const Result<QByteArray> data =
        Core3ArchiveCoders::archivedBezierPath(BezierPath::bezierPathWithRect(QRectF(0, 0, width, height)));
    EXPECT_TRUE(data.isOk()) << data.error().toStdString();
    return data.valueOr(QByteArray());
}

// A layer archive of the current format with the given entries (a bare
// fresh 2D layer's archive underneath).
QVariantMap archiveWith(const QVariantMap& entries)
{
    // The entries are laid over a complete archive, so a test names only the keys it is about. An
    // entry replaces the whole value under its key and is not merged: a style unit given with a
    // single key loses all the other keys of the fresh style unit.
    GX3Layer layer;
    layer.init2D();
    QVariantMap archive = layer.serialize();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        archive.insert(it.key(), it.value());
    return archive;
}

// Size of the outlines' bounds. A null source or one without outlines gives QSizeF(), which is -1
// by -1 and so differs from the 0 by 0 of an outline that exists but is empty; the damaged custom
// icon test depends on that difference.
QSizeF boundsSize(GX3DataSource* source)
{
    const auto outlines = source ? source->bezierPathArray() : nullptr;
    return outlines ? outlines->bounds().size() : QSizeF();
}

class GX3LayerArchiveTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the coders. In a run of the whole suite in one process
        // the registration is repeated for each test, so it has to bear being called again.
        GXWorkspaceFixture::SetUp();
        registerCore3ArchiveCoders();
    }

    // A fixture of Tests/Data/Core3/LayerArchive, read as a plain property list.
    static QVariantMap fixture(const QString& name)
    {
        const Result<QVariant> list =
            PropertyList::readFile(TestPaths::testData(QStringLiteral("Core3/LayerArchive/")) + name);
        EXPECT_TRUE(list.isOk()) << name.toStdString() << ": " << list.error().toStdString();
        // A list that cannot be read, or whose root is no dictionary, gives an empty map. Only the
        // first is reported here; the second shows up in the checks of the calling test.
        return list ? list->toMap() : QVariantMap();
    }

    // Reads an archive into a fresh layer through a written and re-read
    // binary property list, as documents and the pasteboard carry it.
    static std::unique_ptr<GX3Layer> read(const QVariantMap& archive)
    {
        // The detour through bytes matters because a property list has fewer types than QVariant.
        // A value that survives in memory but changes its type in the file would be missed if the
        // map went straight to deserialize().
        const Result<QByteArray> data = PropertyList::writeBinary(archive);
        EXPECT_TRUE(data.isOk()) << data.error().toStdString();
        auto layer = std::make_unique<GX3Layer>();
        const Result<QVariant> list = PropertyList::read(data.valueOr(QByteArray()));
        // The layer is returned even when reading failed, so callers can compare it without a null
        // check and the failure still counts against the test.
        EXPECT_TRUE(layer->deserialize(list.valueOr(QVariant()).toMap()));
        return layer;
    }
};

} // namespace

// Each case builds a layer, serializes it and expects the same dictionary from copy() and from a
// layer read back from bytes. Comparing whole dictionaries covers every stored field at once,
// including those the case leaves at their defaults.
TEST_F(GX3LayerArchiveTest, LayersRoundTripThroughTheArchive)
{
    const struct
    {
        const char* name;
        // Sets up the fresh layer. The init call has to come first, because the style, transform
        // and provider objects used after it depend on the kind of layer. The fractions set here,
        // such as 3.25, 12.5 and 0.25, are exact in single precision too, so rounding cannot upset
        // the comparison for equality.
        std::function<void(GX3Layer&)> build;
        // Expected type of the copy's data source. It is checked apart from the dictionaries,
        // since it shows that the content was rebuilt as the right kind of source.
        qint32 sourceType;
    } cases[] = {
        {"2D text",
         [](GX3Layer& layer) {
             layer.init2D();
             layer.setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString()));
             layer.setSize(QSizeF(120, 40));
             layer.setOriginPoint(QPointF(3.25, -7));
             layer.setAngle(12.5);
             layer.setFlipX(true);
             layer.setTitle(QStringLiteral("Headline"));
             layer.setHueAngle(0.25);
             layer.setColorize(true);
             layer.styleUnit2D()->setFillType(GX3StyleUnit2D::FillTexture);
             layer.styleUnit2D()->textureUnit()->setPhase(QPointF(0.5, -0.25));
             layer.styleUnit2D()->textureUnit()->setDataRef(QStringLiteral("Wood/oak.jpg"));
             layer.transformUnit2D()->setTransformType(4);
         },
         GX3SourceTypeText},
        {"3D",
         [](GX3Layer& layer) {
             layer.init3D();
             layer.setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString()));
             layer.setSize3DScale(2.5);
             layer.dataProvider3D()->setDepth(12);
             layer.setLocked(true);
         },
         GX3SourceTypeText},
        {"picture",
         [](GX3Layer& layer) {
             layer.init2D();
             layer.setDataSource(std::make_shared<GX3ImageDataSource>(QStringLiteral("Pictures/photo.png")));
             layer.setSize(QSizeF(64, 48));
             layer.setOpacity(0.5);
             layer.setTag(GX3Layer::kTagScreenLayer);
         },
         GX3SourceTypeImage},
        {"shape",
         [](GX3Layer& layer) {
             layer.init2D();
             layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
             layer.setSize(QSizeF(90, 30));
             layer.setCompositeOperation(4);
         },
         GX3SourceTypeShape},
        {"pen",
         [](GX3Layer& layer) {
             layer.init2D();
             layer.setDataSource(std::make_shared<GX3PenDataSource>(rectangleOutline(30, 20)));
             layer.setSize(QSizeF(30, 20));
             layer.setVisible(false);
         },
         GX3SourceTypePath},
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        c.build(layer);
        const QVariantMap archive = layer.serialize();

        const std::unique_ptr<GX3Layer> copy = layer.copy();
        ASSERT_NE(copy, nullptr) << c.name;
        // A field that serialize() writes but the reader ignores shows up here as soon as a case
        // gives it a value other than its default.
        EXPECT_EQ(copy->serialize(), archive) << c.name;
        ASSERT_NE(copy->dataSource(), nullptr) << c.name;
        EXPECT_EQ(copy->dataSource()->sourceType(), c.sourceType) << c.name;
        EXPECT_EQ(copy->is3D(), layer.is3D()) << c.name;

        // The same through property-list bytes, with the version the archive holds.
        const std::unique_ptr<GX3Layer> reread = read(archive);
        EXPECT_EQ(reread->serialize(), archive) << c.name;
    }
}

// The size of a 3D layer comes from its object's bounds times the 3D scale, and the archive must
// carry the result. Bounds of 40 by 20 at scale 2.5 give 100 by 50.
TEST_F(GX3LayerArchiveTest, ThreeDLayerStoresItsDisplayedSize)
{
    GX3Layer layer;
    layer.init3D();
    layer.setSize3DScale(2.5);
    // Sets the bounds by hand, so the test needs no rendered object. The box runs from 0, 0, 0 to
    // 40, 20, 1, and only its width and height enter the size.
    layer.styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(0, 0, 0, 40, 20, 1));
    // Checked before serializing, so that a wrong size computation is not mistaken for an archive
    // error.
    ASSERT_EQ(layer.size(), QSizeF(100, 50));
    const QVariantMap archive = layer.serialize();
    // A 3D layer writes its own style key and leaves out the 2D style and 2D provider. The copy
    // mirrors this below: it has a 3D style unit and no 2D one.
    EXPECT_FALSE(archive.contains(GX3Layer::key_styleUnit));
    EXPECT_FALSE(archive.contains(GX3Layer::key_dataProvider2D));
    EXPECT_TRUE(archive.contains(GX3Layer::key_styleUnit3D));

    const std::unique_ptr<GX3Layer> copy = layer.copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->is3D());
    // The test sets no object bounds on the copy, so the 100 by 50 has to come from the archive.
    // The scale is restored beside it as 2.5 and must not be applied to the stored size a second
    // time, which would give 250 by 125.
    EXPECT_EQ(copy->plainSize(), QSizeF(100, 50));
    EXPECT_EQ(copy->size3DScale(), 2.5);
    EXPECT_NE(copy->styleUnit3D(), nullptr);
    EXPECT_EQ(copy->styleUnit2D(), nullptr);
}

// Pins the lenient rules for single fields: which odd values are accepted, how they are adjusted
// and what a missing key means. Values of the wrong type are a different matter and refuse the
// whole archive, as the refusal test shows.
TEST_F(GX3LayerArchiveTest, CurrentFormatFieldRules)
{
    // Negative sizes read as their magnitudes, opacity is not clamped, a
    // missing identifier is made anew, a missing tag reads as 0.
    QVariantMap archive = archiveWith({{GX3Layer::key_layerSize, QStringLiteral("{-30, 40}")},
                                       {GX3Layer::key_layerOpacity, 1.5},
                                       {GX3Layer::key_layerTag, 1e300}});
    // Removed after building, because the fresh layer underneath already brings values for its
    // keys and would hide the defaults of the reader.
    archive.remove(GX3Layer::key_layerIdentifier);
    archive.remove(GX3Layer::key_layerCompositeOperation);
    GX3Layer layer;
    ASSERT_TRUE(layer.deserialize(archive));
    EXPECT_EQ(layer.size(), QSizeF(30, 40));
    // Kept as stored: 1.5 comes back as 1.5, not as 1.
    EXPECT_EQ(layer.opacity(), 1.5);
    EXPECT_EQ(layer.tag(), std::numeric_limits<qint64>::max()); // held at the end of the range
    EXPECT_EQ(layer.compositeOperation(), 0);
    // The new identifier has the length of a UUID in text form without braces: 32 hexadecimal
    // digits and 4 hyphens.
    EXPECT_EQ(layer.identifier().size(), 36);

    // Without "layer version" the archive is of build 527: the current format.
    QVariantMap unversioned = archiveWith({{GX3Layer::key_is3D, true}});
    // The 3D flag tells the two formats apart: the current one obeys it, the oldest one has no 3D
    // layers and ignores it. The same dictionary therefore shows which reader was chosen.
    unversioned.remove(GX3Layer::key_layerVersion);
    GX3Layer current;
    ASSERT_TRUE(current.deserialize(unversioned));
    EXPECT_TRUE(current.is3D());
    // The version argument stands in only when the archive has none.
    GX3Layer oldest;
    ASSERT_TRUE(oldest.deserialize(unversioned, 526));
    EXPECT_FALSE(oldest.is3D());
}

// Covers the conversion of an oldest-format "Finder" picture. Without a visible fill it becomes a
// shape of type 41 filled with the picture as its texture; with a visible fill it stays an image
// source. Read as version 527, the same dictionary loses its content altogether.
TEST_F(GX3LayerArchiveTest, OldestFormatPictureBecomesATexturedRectangle)
{
    const QVariantMap archive = fixture(QStringLiteral("oldest_picture.plist"));
    // One version well inside the oldest format and the last one that belongs to it; both must
    // give the same layer.
    for (const double version : {300.0, 526.0}) {
        QVariantMap versioned = archive;
        versioned.insert(GX3Layer::key_layerVersion, version);
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(versioned)) << version;
        EXPECT_FALSE(layer.is3D()) << "this format has no 3D layers";
        EXPECT_EQ(layer.originPoint(), QPointF(10, 20));
        EXPECT_EQ(layer.size(), QSizeF(200, 100));
        EXPECT_EQ(layer.angle(), 30.0);
        EXPECT_EQ(layer.opacity(), 0.75);
        EXPECT_TRUE(layer.isVisible());
        EXPECT_FALSE(layer.flipX());
        EXPECT_EQ(layer.compositeOperation(), 2); // old code 5
        EXPECT_EQ(layer.title(), QStringLiteral("Old picture"));
        EXPECT_EQ(layer.tag(), GX3Layer::kTagConvertedPictureLayer);
        ASSERT_NE(layer.dataSource(), nullptr);
        // This has to be an ASSERT: the static_cast on the next line is valid only for a shape
        // source, and a failed check must leave the test before it.
        ASSERT_EQ(layer.dataSource()->sourceType(), GX3SourceTypeShape);
        EXPECT_EQ(static_cast<GX3ShapeDataSource*>(layer.dataSource())->shape()->type(), 41);
        // Layer and provider must share one source object. Were the provider left with the
        // unconverted picture, the two would disagree about the content.
        EXPECT_EQ(layer.dataProvider2D()->dataSource(), layer.dataSource());
        GX3StyleUnit2D* style = layer.styleUnit2D();
        EXPECT_EQ(style->fillType(), GX3StyleUnit2D::FillTexture);
        EXPECT_EQ(style->textureUnit()->type(), 3);
        EXPECT_EQ(style->textureUnit()->dataRef(), QStringLiteral("Pictures/old.png"));
        EXPECT_EQ(layer.transformUnit2D()->transformType(), 3);
        EXPECT_EQ(layer.transformUnit2D()->factor1(), 0.5);
        // Recorded from the picture's size when the content arrived.
        EXPECT_DOUBLE_EQ(layer.heightMeter(), std::hypot(200.0, 100.0));
    }

    // With a visible fill the picture stays a picture.
    QVariantMap opaque = archive;
    // toMap() returns a copy, so the changed style has to be put back into the archive; changing
    // the copy alone would have no effect on what is read.
    QVariantMap style = opaque.value(GX3Layer::key_styleUnit).toMap();
    style.insert(GX3StyleUnit2D::key_oldFillColor, QStringLiteral("redColor"));
    opaque.insert(GX3Layer::key_styleUnit, style);
    GX3Layer layer;
    ASSERT_TRUE(layer.deserialize(opaque));
    ASSERT_NE(layer.dataSource(), nullptr);
    // The fill would be lost if the texture took its place, so the conversion does not happen: the
    // source is an image, the tag stays 0 and the style keeps a colour fill.
    EXPECT_EQ(layer.dataSource()->sourceType(), GX3SourceTypeImage);
    EXPECT_EQ(static_cast<GX3ImageDataSource*>(layer.dataSource())->imagePath(), QStringLiteral("Pictures/old.png"));
    EXPECT_EQ(layer.tag(), 0);
    EXPECT_EQ(layer.styleUnit2D()->fillType(), GX3StyleUnit2D::FillColor);

    // Marked 527 the same dictionary is read as the current format, which
    // knows no "Finder" element.
    QVariantMap current = archive;
    current.insert(GX3Layer::key_layerVersion, 527.0);
    GX3Layer currentLayer;
    // Captures the log while it is in scope, so it has to exist before the read whose message is
    // checked below.
    LogCapture log;
    ASSERT_TRUE(currentLayer.deserialize(current));
    // The dictionary carries a 3D flag that the oldest reader passed over for versions 300 and 526
    // and the current reader obeys. The unknown element costs the layer its content but does not
    // make the read fail.
    EXPECT_TRUE(currentLayer.is3D());
    EXPECT_EQ(currentLayer.dataSource(), nullptr);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Source Element Header 'Finder' not supported")));
}

// Reads the element kinds of the oldest format by their "header" text: custom icons with an
// embedded outline, icons from a folder, basic shapes and archived text.
TEST_F(GX3LayerArchiveTest, OldestFormatElements)
{
    // Custom icon: the outline from the element's path property list.
    {
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(fixture(QStringLiteral("oldest_custom_icon.plist"))));
        ASSERT_NE(layer.dataSource(), nullptr);
        EXPECT_EQ(layer.dataSource()->sourceType(), GX3SourceTypePath);
        EXPECT_TRUE(layer.dataSource()->isPlaceholderForBezierPath());
        // The outline comes from the data stored in the element; this block writes no icon file
        // before reading.
        EXPECT_EQ(boundsSize(layer.dataSource()), QSizeF(40, 20));
        EXPECT_EQ(layer.compositeOperation(), 9); // old code 20
        EXPECT_EQ(layer.tag(), 7);
        EXPECT_FALSE(layer.isVisible()); // missing values read as NO and 0
        EXPECT_EQ(layer.opacity(), 0.0);
        EXPECT_EQ(layer.styleUnit2D()->gradientUnit()->color(), QColor(Qt::red));
    }
    // A custom icon whose outline list is damaged reads as far as it goes.
    {
        QVariantMap archive = fixture(QStringLiteral("oldest_custom_icon.plist"));
        // The outline is still a dictionary, but its "elements" is a text instead of a list. That
        // is tolerated and gives an empty outline. An outline that is no dictionary at all refuses
        // the archive, which the refusal test checks.
        archive.insert(GX3Layer::key_dataSource,
                       QVariantMap{{QStringLiteral("source element"),
                                    QVariantMap{{QStringLiteral("header"), QStringLiteral("Custom Icons")},
                                                {QStringLiteral("object"), QStringLiteral("a.pdf")},
                                                {QStringLiteral("representedObject"),
                                                 QVariantMap{{QStringLiteral("elements"), QStringLiteral("none")}}}}}});
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive));
        ASSERT_NE(layer.dataSource(), nullptr);
        // 0 by 0 means an outline without extent; without any outline the helper would return -1
        // by -1.
        EXPECT_EQ(boundsSize(layer.dataSource()), QSizeF(0, 0));
    }

    // Icons of the library's icon folder; a missing one (or a name leaving
    // the folder) shows the stand-in icon.
    const QString icons = iconartPath();
    QDir().mkpath(icons + QStringLiteral("/Animals"));
    QDir().mkpath(icons + QStringLiteral("/g_Flora"));
    PdfFixture::write(icons + QStringLiteral("/Animals/cat.pdf"), {"0 0 m 50 0 l 50 25 l h f"});
    PdfFixture::write(icons + QStringLiteral("/g_Flora/icon2019.pdf"), {"0 0 m 10 0 l 10 70 l h f"});
    const struct
    {
        QString header;
        QVariant object;
        qint32 sourceType;
        // Expected size of the outline bounds. The text case holds -1 by -1, which marks that its
        // string is compared instead, because the size of text depends on the installed fonts.
        QSizeF outline;
    } cases[] = {
        {QStringLiteral("Icons"), QStringLiteral("Animals/cat.pdf"), GX3SourceTypePath, QSizeF(50, 25)},
        {QStringLiteral("Icons"), QStringLiteral("Animals/dog.pdf"), GX3SourceTypePath, QSizeF(10, 70)},
        {QStringLiteral("Icons"), QStringLiteral("../../../outside.pdf"), GX3SourceTypePath, QSizeF(10, 70)},
        {QStringLiteral("Basic Shapes"), QStringLiteral("Rectangle"), GX3SourceTypeShape, QSizeF(128, 128)},
        {QStringLiteral("Text"), archivedText(QStringLiteral("Old")), GX3SourceTypeText, QSizeF(-1, -1)},
    };
    for (const auto& c : cases) {
        // The bare minimum for this format: version, size and source element. The other keys are
        // absent, and the read must still succeed.
        const QVariantMap archive{
            {GX3Layer::key_layerVersion, 200},
            {GX3Layer::key_layerSize, QStringLiteral("{100, 100}")},
            {GX3Layer::key_dataSource,
             QVariantMap{{QStringLiteral("source element"),
                          QVariantMap{{QStringLiteral("header"), c.header}, {QStringLiteral("object"), c.object}}}}},
        };
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive)) << c.header.toStdString();
        ASSERT_NE(layer.dataSource(), nullptr) << c.header.toStdString();
        EXPECT_EQ(layer.dataSource()->sourceType(), c.sourceType) << c.header.toStdString();
        // Sizes of real outlines are never negative, so a negative width can serve as the mark for
        // the text case.
        if (c.outline.width() >= 0)
            EXPECT_EQ(boundsSize(layer.dataSource()), c.outline) << c.object.toString().toStdString();
        else
            EXPECT_EQ(static_cast<GX3TextDataSource*>(layer.dataSource())->text().string(), QStringLiteral("Old"));
    }
}

// The current format still accepts source elements with a header, beside sources with a numeric
// type. Their result must be an ordinary source of the matching class.
TEST_F(GX3LayerArchiveTest, SourceElementsOfTheCurrentFormat)
{
    // "Combine Shape": a shape source with a custom shape of the outlines.
    {
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(fixture(QStringLiteral("combine_shape_element.plist"))));
        ASSERT_NE(layer.dataSource(), nullptr);
        EXPECT_EQ(layer.dataSource()->sourceType(), GX3SourceTypeShape);
        const auto shape = static_cast<GX3ShapeDataSource*>(layer.dataSource())->shape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->type(), GXShape::customShapeType);
        EXPECT_EQ(shape->size(), QSizeF(60, 30));
        // The reference comes from the layer's frame of 120 by 60, about 134.2, and not from the
        // shape's own 60 by 30, which would give about 67.1.
        EXPECT_DOUBLE_EQ(layer.heightMeter(), std::hypot(120.0, 60.0));
        EXPECT_EQ(layer.identifier().size(), 36);
    }

    // "Icons" lie in the content library's shapes folder.
    QDir().mkpath(GXWorkspace::iconArtPath());
    PdfFixture::write(GXWorkspace::iconArtPath() + QStringLiteral("/star.pdf"), {"0 0 m 30 0 l 30 40 l h f"});
    const struct
    {
        QString header;
        QVariant object;
        qint32 sourceType;
    } cases[] = {
        {QStringLiteral("Icons"), QStringLiteral("star.pdf"), GX3SourceTypePath},
        {QStringLiteral("Basic Shapes"), QStringLiteral("5-Point Star"), GX3SourceTypeShape},
        {QStringLiteral("Text"), archivedText(QStringLiteral("Hello")), GX3SourceTypeText},
    };
    // Only the kind of source is compared in this loop. The star is read once more below to prove
    // that the outline really comes from the file.
    for (const auto& c : cases) {
        const QVariantMap element{{QStringLiteral("header"), c.header}, {QStringLiteral("object"), c.object}};
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(
            archiveWith({{GX3Layer::key_dataSource, QVariantMap{{GX3Layer::key_sourceElement, element}}}})));
        ASSERT_NE(layer.dataSource(), nullptr) << c.header.toStdString();
        EXPECT_EQ(layer.dataSource()->sourceType(), c.sourceType) << c.header.toStdString();
    }
    GX3Layer star;
    ASSERT_TRUE(star.deserialize(archiveWith(
        {{GX3Layer::key_dataSource,
          QVariantMap{{GX3Layer::key_sourceElement, QVariantMap{{QStringLiteral("header"), QStringLiteral("Icons")},
                                                               {QStringLiteral("object"), QStringLiteral("star.pdf")}}}}}})));
    // 30 by 40 are the bounds of the triangle written to star.pdf above.
    EXPECT_EQ(boundsSize(star.dataSource()), QSizeF(30, 40));
}

// A stored path without pen points is read in two ways. With no envelope it becomes an editable
// pen source; with an envelope it becomes a plain source of another class. The outline measures 40
// by 10 either way.
TEST_F(GX3LayerArchiveTest, PlainPathWithoutPenPointsFollowsTheEnvelope)
{
    // Type 3 with a path and nothing about its points. Transformation is stored as not allowed, so
    // the envelope case below shows that the reader sets that flag itself.
    const QVariantMap source{
        {GX3DataSource::key_layerSourceType, 3},
        {GX3DataSource::key_allowTransformation, false},
        {GX3DataSource::key_path, archivedRectangle(40, 10)},
    };
    for (const qint32 envelope : {GX3TransformUnit2D::kNoTransform, 5}) {
        // Serves only to produce a provider dictionary with the wanted envelope. The envelope is
        // stored in the provider, so the reader has to know it before it can choose the class of
        // the source.
        GX3Layer original;
        original.init2D();
        original.transformUnit2D()->setTransformType(envelope);
        const QVariantMap archive = archiveWith({{GX3Layer::key_dataSource, source},
                                                 {GX3Layer::key_dataProvider2D, original.dataProvider2D()->serialize()}});
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive)) << envelope;
        GX3DataSource* content = layer.dataSource();
        ASSERT_NE(content, nullptr) << envelope;
        EXPECT_EQ(boundsSize(content), QSizeF(40, 10)) << envelope;
        if (envelope == GX3TransformUnit2D::kNoTransform) {
            // qobject_cast gives null for another class, so it tests the class and casts in one
            // step; both branches make use of that.
            auto* pen = qobject_cast<GX3PenDataSource*>(content);
            ASSERT_NE(pen, nullptr);
            // The points are not in the archive, so they must have been derived from the path.
            EXPECT_GT(pen->dotCount(), 0);
            EXPECT_FALSE(content->allowTranformation());
        } else {
            EXPECT_EQ(qobject_cast<GX3PenDataSource*>(content), nullptr);
            // The stored false is overruled: content under an envelope has to be open to
            // transformation.
            EXPECT_TRUE(content->allowTranformation());
        }
    }
}

// The texture phase of a tiled fill is converted when the layer version is at most 1006. One
// fixture is read under three versions: 1006 turns its phase into 50, 10, while 1007 and 1094 both
// give 100, 40.
TEST_F(GX3LayerArchiveTest, TexturePhaseOfOldTiledFills)
{
    const struct
    {
        double version;
        QPointF phase;
    } cases[] = {
        {1006, QPointF(50, 10)},
        {1007, QPointF(100, 40)},
        {1094, QPointF(100, 40)},
    };
    for (const auto& c : cases) {
        QVariantMap archive = fixture(QStringLiteral("texture_phase_v1006.plist"));
        archive.insert(GX3Layer::key_layerVersion, c.version);
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive)) << c.version;
        const GX3TextureUnit* texture = layer.styleUnit2D()->textureUnit();
        EXPECT_EQ(texture->phase(), c.phase) << c.version;
        // The conversion concerns the phase alone; the texture reference must come through
        // unchanged.
        EXPECT_EQ(texture->dataRef(), QStringLiteral("Wood/oak.jpg"));
    }
}

// Up to version 775 the mask of a style with a shading fill is turned into a post effect of the
// provider. Version 776, or another fill type, leaves the mask in the style unit. The three cases
// vary one condition at a time.
TEST_F(GX3LayerArchiveTest, OldMaskBecomesAMaskPostEffect)
{
    const struct
    {
        double version;
        qint32 fillType;
        // Whether the mask is expected as a post effect. The style's mask unit must then be off,
        // or the mask would be applied twice.
        bool converted;
    } cases[] = {
        {775, GX3StyleUnit2D::FillShading, true},
        {776, GX3StyleUnit2D::FillShading, false},
        {775, GX3StyleUnit2D::FillColor, false},
    };
    for (const auto& c : cases) {
        QVariantMap archive = fixture(QStringLiteral("old_mask_v775.plist"));
        archive.insert(GX3Layer::key_layerVersion, c.version);
        QVariantMap style = archive.value(GX3Layer::key_styleUnit).toMap();
        style.insert(GX3StyleUnit2D::key_fillingType, c.fillType);
        archive.insert(GX3Layer::key_styleUnit, style);
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive)) << c.version << " " << c.fillType;
        GX3DataProvider2D* provider = layer.dataProvider2D();
        // The style's own mask unit reads the old mask only where no post
        // effect replaces it.
        EXPECT_EQ(layer.styleUnit2D()->maskUnit()->isMask(), !c.converted) << c.version << " " << c.fillType;
        if (!c.converted) {
            // Nothing further to compare: the mask remained in the style and the provider has no
            // effect.
            EXPECT_EQ(provider->postEffectCount(), 0) << c.version << " " << c.fillType;
            continue;
        }
        ASSERT_EQ(provider->postEffectCount(), 1);
        const QVariantMap entry = provider->postEffectAtIndex(0);
        EXPECT_EQ(entry.value(GX3DataProvider2D::key_postEffectFilterId).toString(), QStringLiteral("GXMaskFilter"));
        // The entry at an index gives the filter and the identifier; the parameters are looked up
        // by that identifier. This also proves that the converted effect can be found the way
        // other post effects are.
        const std::optional<QVariantMap> parameters =
            provider->postEffectWithIdentifier(entry.value(GX3DataProvider2D::key_postEffectId).toString());
        ASSERT_TRUE(parameters.has_value());
        const QVariantMap expected{
            {QStringLiteral("inputTexture_dataRef"), QStringLiteral("Masks/Mask27.jpg")},
            {QStringLiteral("inputRotation"), -30.0},
            {QStringLiteral("inputScale"), 1.5},
            {QStringLiteral("inputBlur"), 0.0},
            {QStringLiteral("inputLevel"), 0.38},
            {QStringLiteral("inputContrast"), 0.499},
            {QStringLiteral("inputInvert"), false},
            {QStringLiteral("inputX_Pan"), 12.0},
            {QStringLiteral("inputY_Pan"), -4.0},
            {QStringLiteral("Visible"), true},
        };
        // The loop below runs over the expected keys only, so an extra parameter would go
        // unnoticed without this comparison of sizes.
        EXPECT_EQ(parameters->size(), expected.size());
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            const QVariant value = parameters->value(it.key());
            // Doubles get a tolerance because values such as 0.38 and 0.499 are not exact in
            // single precision. Flags and texts must match exactly.
            if (it.value().typeId() == QMetaType::Double)
                EXPECT_NEAR(value.toDouble(), it.value().toDouble(), 1e-6) << it.key().toStdString();
            else
                EXPECT_EQ(value, it.value()) << it.key().toStdString();
        }
        EXPECT_TRUE(provider->isPostEffect());
    }
}

// Versions 690 and 691 measured the height of a text line differently, so their stored reference
// height is multiplied by current / old. With a current aspect of 1.2 and an old one of 1.5, a
// stored 100 becomes 80. The neighbours 689 and 692 keep their 100.
TEST_F(GX3LayerArchiveTest, HeightMeterOfTextLayersOfBuilds690And691)
{
    GX3Layer original;
    original.init2D();
    original.setDataSource(
        std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(QStringLiteral("Two\nlines"), 30)));
    original.setSize(QSizeF(200, 100));
    // Set after content and size, because content that arrives can record a reference height of
    // its own from the frame.
    original.setStoredHeightMeter(100);
    auto* text = static_cast<GX3TextDataSource*>(original.dataSource());
    const float current = text->oneStringHeightAspect();
    const float old = text->oneStringHeightAspectOldVersion();
    // Without usable measurements there is no factor to compute, and with equal ones the converted
    // and unconverted cases could not be told apart.
    if (current <= 0 || old <= 0 || current == old)
        GTEST_SKIP() << "no font to measure a line with";
    // The division is done in float and widened afterwards. EXPECT_DOUBLE_EQ allows only a few
    // units in the last place of a double, so dividing in double could already miss the expected
    // value.
    const double rescaled = 100.0 * double(current / old);

    const struct
    {
        double version;
        double heightMeter;
    } cases[] = {{689, 100}, {690, rescaled}, {691, rescaled}, {692, 100}};
    for (const auto& c : cases) {
        QVariantMap archive = original.serialize();
        archive.insert(GX3Layer::key_layerVersion, c.version);
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive)) << c.version;
        EXPECT_DOUBLE_EQ(layer.heightMeter(), c.heightMeter) << c.version;
    }
}

// The layer has to hand its version on to its provider. The same blur effect reads with a scale of
// 1 under version 1009 and keeps its stored 5 under 1010; a provider left without the version
// could not give both results.
TEST_F(GX3LayerArchiveTest, ProviderConvertsWithTheLayersVersion)
{
    // Build 1010 is the provider's own gate: it sees the layer's version.
    const QVariantMap entry{
        {QStringLiteral("id"), QStringLiteral("{GXBlurFilter}1")},
        {QStringLiteral("filter_id"), QStringLiteral("GXBlurFilter")},
        {QStringLiteral("composition effects param"),
         QVariantMap{{QStringLiteral("inputScale"), 5.0}, {QStringLiteral("Visible"), true}}},
        {QStringLiteral("composition effects param ext"), QVariantMap{{QStringLiteral("inputPlacement"), 1}}},
    };
    const QVariantMap provider{{QStringLiteral("composition effects list"), QVariantList{entry}}};
    // The values are written as doubles throughout, since the braced list is deduced only when all
    // its pairs have one type.
    for (const auto& [version, scale] : {std::pair{1009.0, 1.0}, std::pair{1010.0, 5.0}}) {
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(
            archiveWith({{GX3Layer::key_layerVersion, version}, {GX3Layer::key_dataProvider2D, provider}})));
        const auto parameters = layer.dataProvider2D()->postEffectWithIdentifier(QStringLiteral("{GXBlurFilter}1"));
        ASSERT_TRUE(parameters.has_value()) << version;
        EXPECT_NEAR(parameters->value(QStringLiteral("inputScale")).toDouble(), scale, 1e-6) << version;
    }
}

// Input of the wrong type, or numbers outside the supported range, must make deserialize() return
// false with exactly one message. A second message would mean that the same error was reported
// again on its way up.
TEST_F(GX3LayerArchiveTest, HostileArchivesAreRefusedWithOneWarning)
{
    const auto element = [](const QVariantMap& saved) {
        return QVariantMap{{GX3Layer::key_sourceElement, saved}};
    };
    // Unlike archiveWith(), this starts from nothing but a version, 300, so that the oldest reader
    // meets only the entry under test.
    const auto oldest = [](const QVariantMap& entries) {
        QVariantMap archive{{GX3Layer::key_layerVersion, 300}};
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            archive.insert(it.key(), it.value());
        return archive;
    };
    const struct
    {
        // Printed when a check fails, to tell the cases apart.
        const char* name;
        QVariantMap archive;
    } cases[] = {
        {"version as text", archiveWith({{GX3Layer::key_layerVersion, QStringLiteral("1094")}})},
        {"version beyond single precision", archiveWith({{GX3Layer::key_layerVersion, 1e300}})},
        {"height meter beyond single precision", archiveWith({{GX3Layer::key_layerHeightMeter, 1e300}})},
        {"old mask unit as text",
         archiveWith({{GX3Layer::key_layerVersion, 700},
                      {GX3Layer::key_styleUnit, QVariantMap{{GX3Layer::key_maskUnit, QStringLiteral("mask")}}}})},
        {"old mask angle as text",
         archiveWith({{GX3Layer::key_layerVersion, 700},
                      {GX3Layer::key_styleUnit,
                       QVariantMap{{GX3Layer::key_maskUnit, QVariantMap{{GX3Layer::key_styleIsMask, true},
                                                                        {GX3Layer::key_styleMaskAngle,
                                                                         QStringLiteral("30")}}}}}})},
        {"angle not finite", archiveWith({{GX3Layer::key_layerAngle, std::numeric_limits<double>::quiet_NaN()}})},
        {"size as number", archiveWith({{GX3Layer::key_layerSize, 12}})},
        {"data source as list", archiveWith({{GX3Layer::key_dataSource, QVariantList{1, 2}}})},
        {"style as text", archiveWith({{GX3Layer::key_styleUnit, QStringLiteral("style")}})},
        {"source type as text",
         archiveWith({{GX3Layer::key_dataSource, QVariantMap{{GX3DataSource::key_layerSourceType, QStringLiteral("0")}}}})},
        {"source element as number", archiveWith({{GX3Layer::key_dataSource, QVariantMap{{GX3Layer::key_sourceElement, 3}}}})},
        {"element without header", archiveWith({{GX3Layer::key_dataSource, element({{QStringLiteral("object"), 1}})}})},
        {"text that does not unarchive",
         archiveWith({{GX3Layer::key_dataSource, element({{QStringLiteral("header"), QStringLiteral("Text")},
                                                          {QStringLiteral("object"), QByteArray("bplist00garbage")}})}})},
        {"keyed archive of the wrong class",
         archiveWith({{GX3Layer::key_dataSource, element({{QStringLiteral("header"), QStringLiteral("Text")},
                                                          {QStringLiteral("object"), archivedRectangle(1, 1)}})}})},
        {"outlines as text",
         archiveWith({{GX3Layer::key_dataSource, element({{QStringLiteral("header"), QStringLiteral("Combine Shape")},
                                                          {QStringLiteral("object"), QStringLiteral("square")}})}})},
        {"outlines as a dictionary",
         archiveWith({{GX3Layer::key_dataSource,
                       element({{QStringLiteral("header"), QStringLiteral("Combine Shape")},
                                {QStringLiteral("object"), QVariantMap{{QStringLiteral("elements"), 5}}}})}})},
        {"icon outside its folder",
         archiveWith({{GX3Layer::key_dataSource, element({{QStringLiteral("header"), QStringLiteral("Icons")},
                                                          {QStringLiteral("object"), QStringLiteral("../../secret.pdf")}})}})},
        {"texture unit as number",
         archiveWith({{GX3Layer::key_styleUnit, QVariantMap{{GX3StyleUnit2D::key_textureUnit, 5}}}})},
        {"texture phase as number",
         archiveWith({{GX3Layer::key_styleUnit,
                       QVariantMap{{GX3StyleUnit2D::key_textureUnit, QVariantMap{{QStringLiteral("texture phase"), 1}}}}}})},
        {"oldest: transform unit as list", oldest({{GX3Layer::key_transformUnit, QVariantList{}}})},
        {"oldest: transform type as text",
         oldest({{GX3Layer::key_transformUnit, QVariantMap{{GX3TransformUnit2D::key_transformType, QStringLiteral("1")}}}})},
        {"oldest: data source as text", oldest({{GX3Layer::key_dataSource, QStringLiteral("Text")}})},
        {"oldest: no source element", oldest({{GX3Layer::key_dataSource, QVariantMap{{QStringLiteral("image"), 1}}}})},
        {"oldest: custom icon outline not a path list",
         oldest({{GX3Layer::key_dataSource,
                  QVariantMap{{QStringLiteral("source element"),
                               QVariantMap{{QStringLiteral("header"), QStringLiteral("Custom Icons")},
                                           {QStringLiteral("object"), QStringLiteral("a.pdf")},
                                           {QStringLiteral("representedObject"), QVariantList{}}}}}}})},
        {"oldest: style fill type as text",
         oldest({{GX3Layer::key_styleUnit, QVariantMap{{GX3StyleUnit2D::key_fillingType, QStringLiteral("2")}}}})},
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        // A new capture for each case, so that the count below belongs to this read alone.
        LogCapture log;
        EXPECT_FALSE(layer.deserialize(c.archive)) << c.name;
        EXPECT_EQ(log.messages().size(), 1) << c.name << ": " << log.messages().join(QLatin1Char('|')).toStdString();
    }
}

// A frame of 1e200 by 1e200 has a diagonal of about 1.4e200, far above the single precision limit
// of about 3.4e38. A stored height that large is refused on reading, as the refusal test shows, so
// writing it out unchanged would leave the layer without a readable copy.
TEST_F(GX3LayerArchiveTest, AbsurdFramesStillRoundTrip)
{
    // The reference size taken from a frame this large does not fit the
    // archive's single precision; the copy must read back all the same.
    QVariantMap archive = archiveWith({{GX3Layer::key_layerSize, QStringLiteral("{1e200, 1e200}")},
                                       {GX3Layer::key_dataSource, QVariantMap{{GX3DataSource::key_layerSourceType, 1},
                                                                              {GX3ShapeDataSource::key_shape, 41}}}});
    // Without the stored height the reader has to take the reference from the frame, which brings
    // about the oversized value this test needs.
    archive.remove(GX3Layer::key_layerHeightMeter);
    GX3Layer layer;
    ASSERT_TRUE(layer.deserialize(archive));
    const std::unique_ptr<GX3Layer> copy = layer.copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->plainSize(), QSizeF(1e200, 1e200));
}

// A refused picture path does not refuse the layer. The layer reads, but the conversion to a
// texture is left out: the tag stays 0 and both the texture reference and the image path are
// empty.
TEST_F(GX3LayerArchiveTest, OldestPicturePathsStayInTheirFolders)
{
    // A picture path the picture source refuses goes nowhere: not into a
    // texture, not copied into the container.
    const QString outside = path(QStringLiteral("notes.txt"));
    // The file really exists, so the second path cannot be turned down merely because nothing is
    // there.
    writeFile(outside, "not a picture");
    for (const QString& picture : {QStringLiteral("../../../etc/passwd"), outside}) {
        QVariantMap archive = fixture(QStringLiteral("oldest_picture.plist"));
        archive.insert(GX3Layer::key_dataSource,
                       QVariantMap{{QStringLiteral("source element"),
                                    QVariantMap{{QStringLiteral("header"), QStringLiteral("Finder")},
                                                {QStringLiteral("object"), picture}}}});
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive)) << picture.toStdString();
        EXPECT_EQ(layer.tag(), 0) << picture.toStdString();
        EXPECT_TRUE(layer.styleUnit2D()->textureUnit()->dataRef().isEmpty()) << picture.toStdString();
        ASSERT_NE(layer.dataSource(), nullptr);
        EXPECT_TRUE(static_cast<GX3ImageDataSource*>(layer.dataSource())->imagePath().isEmpty())
            << picture.toStdString();
    }
    // No file at all may lie in the container's resource folder after both reads. This also
    // catches a copy made under another name.
    EXPECT_TRUE(QDir(GXWorkspace::getSandboxResourcesPath()).entryList(QDir::Files).isEmpty());
}

// An absolute picture path is accepted only below the content library or the container's
// resources. An accepted picture is then referred to by its bare file name, because the texture
// finds it in the container.
TEST_F(GX3LayerArchiveTest, OldestPicturesComeOnlyFromTheLibraryAndTheContainer)
{
    // Any picture of the disk named by an absolute path would be copied into
    // the container and from there into the document's package.
    const struct
    {
        const char* name;
        QString picture;
        bool taken;
    } cases[] = {
        {"elsewhere on the disk", path(QStringLiteral("home/Pictures/private.png")), false},
        {"in the content library", GXWorkspace::contentPath() + QStringLiteral("/Pictures/library.png"), true},
        {"in the container's resources", GXWorkspace::getSandboxResourcesPath() + QStringLiteral("/own.png"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid picture is written in all three places, so its location is the only reason left
        // for refusing it.
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // QImage::save() does not create folders, so the path has to exist first.
        QDir().mkpath(QFileInfo(c.picture).absolutePath());
        ASSERT_TRUE(image.save(c.picture));
        QVariantMap archive = fixture(QStringLiteral("oldest_picture.plist"));
        archive.insert(GX3Layer::key_dataSource,
                       QVariantMap{{QStringLiteral("source element"),
                                    QVariantMap{{QStringLiteral("header"), QStringLiteral("Finder")},
                                                {QStringLiteral("object"), c.picture}}}});
        GX3Layer layer;
        LogCapture log;
        ASSERT_TRUE(layer.deserialize(archive));
        const QString name = QFileInfo(c.picture).fileName();
        // Where a copy would be found. For own.png this is the picture itself, so it is
        // library.png that shows the copying.
        const QString copy = GXWorkspace::getSandboxResourcesPath() + QLatin1Char('/') + name;
        if (c.taken) {
            EXPECT_EQ(layer.tag(), GX3Layer::kTagConvertedPictureLayer);
            EXPECT_EQ(layer.styleUnit2D()->textureUnit()->dataRef(), name);
            EXPECT_TRUE(QFileInfo::exists(copy));
        } else {
            EXPECT_EQ(layer.tag(), 0);
            EXPECT_TRUE(layer.styleUnit2D()->textureUnit()->dataRef().isEmpty());
            ASSERT_NE(layer.dataSource(), nullptr);
            EXPECT_TRUE(static_cast<GX3ImageDataSource*>(layer.dataSource())->imagePath().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(copy));
            // The refusal is logged once although the read succeeds; otherwise the user of the log
            // could not tell why the layer is empty.
            ASSERT_EQ(log.messages().size(), 1) << log.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(log.messages().first().contains(QLatin1String("refused picture"))) << log.messages().first().toStdString();
        }
    }
}

// The three sources are an unknown type 9, a text whose bytes are no keyed archive, and a path
// source without a path. Each costs only the content. Undecodable text inside a source element is
// treated more strictly and refuses the whole archive.
TEST_F(GX3LayerArchiveTest, ContentThatCannotBeReadLeavesTheLayerWithoutContent)
{
    // Source types no reader knows, and sources their class refuses, give a
    // layer without content; the layer itself reads.
    const QVariantMap sources[] = {
        {{GX3DataSource::key_layerSourceType, 9}},
        {{GX3DataSource::key_layerSourceType, 0}, {GX3TextDataSource::key_text, QByteArray("no keyed archive")}},
        {{GX3DataSource::key_layerSourceType, 3}, {GX3DataSource::key_allowTransformation, true}},
    };
    for (const QVariantMap& source : sources) {
        GX3Layer layer;
        EXPECT_TRUE(layer.deserialize(archiveWith({{GX3Layer::key_dataSource, source}})));
        EXPECT_EQ(layer.dataSource(), nullptr);
        // The style unit shows that the rest of the layer was set up in spite of the missing
        // content.
        EXPECT_NE(layer.styleUnit2D(), nullptr);
    }
}

// initWithData() returns a layer even for unusable data, so the log is the only sign of failure.
// Good data must therefore leave the log empty, and each kind of failure needs its own message.
TEST_F(GX3LayerArchiveTest, InitWithDataLogsWhatWentWrong)
{
    QFile file(TestPaths::testData(QStringLiteral("Core3/LayerArchive/oldest_custom_icon.plist")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    {
        LogCapture log;
        // The raw XML goes in as it is, without a PropertyList call in the test, so the function
        // has to parse the bytes itself.
        const std::unique_ptr<GX3Layer> layer = GX3LayerArchive::initWithData(xml);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->tag(), 7);
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(QLatin1Char('|')).toStdString();
    }

    // A binary list whose trailer claims an absurd number of objects.
    QByteArray absurd = PropertyList::writeBinary(QVariantMap{{QStringLiteral("a"), 1}}).valueOr(QByteArray());
    // Guards the index arithmetic below: if writing failed, the array is empty and the indexes
    // would be negative.
    ASSERT_GE(absurd.size(), 32);
    // The trailer is the last 32 bytes of a binary list, and its bytes 8 to 15 hold the number of
    // objects. Filled with 0x7f they give about 9.2e18, which is positive even as a signed 64-bit
    // number, so a test for negative counts does not catch it.
    for (int i = 0; i < 8; ++i)
        absurd[absurd.size() - 32 + 8 + i] = char(0x7f);

    const struct
    {
        const char* name;
        QByteArray data;
        // Start of the last logged message. The list without a dictionary parses well, so there is
        // no parser error to quote and the text ends in "unknown error".
        QString message;
    } cases[] = {
        {"no property list", QByteArray("not a plist"), QStringLiteral("error parsing layer data: ")},
        {"absurd count", absurd, QStringLiteral("error parsing layer data: ")},
        {"a list, no dictionary", PropertyList::writeXml(QVariantList{1}).valueOr(QByteArray()),
         QStringLiteral("error parsing layer data: unknown error")},
        {"unreadable archive",
         PropertyList::writeXml(QVariantMap{{GX3Layer::key_styleUnit, 3}}).valueOr(QByteArray()),
         QStringLiteral("error while loading layer data")},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const std::unique_ptr<GX3Layer> layer = GX3LayerArchive::initWithData(c.data);
        EXPECT_NE(layer, nullptr) << c.name;
        ASSERT_FALSE(log.messages().isEmpty()) << c.name;
        // The last message is compared, because the reader may log its own, more precise message
        // before this one.
        EXPECT_TRUE(log.messages().last().startsWith(c.message)) << c.name << ": " << log.messages().last().toStdString();
    }
}

// A layer file is a folder with a property list named "layer" in it. loadFromFile() fills a layer
// supplied by the caller and reports failure by returning false.
TEST_F(GX3LayerArchiveTest, LayerFiles)
{
    GX3Layer source;
    source.init2D();
    source.setTitle(QStringLiteral("Pasted"));
    const QString package = path(QStringLiteral("pasted.layer"));
    QDir().mkpath(package);
    ASSERT_TRUE(PropertyList::writeFile(package + QStringLiteral("/layer"), source.serialize(), PropertyList::Format::Binary)
                    .isOk());

    GX3Layer layer;
    EXPECT_TRUE(GX3LayerArchive::loadFromFile(package, &layer));
    EXPECT_EQ(layer.title(), QStringLiteral("Pasted"));
    // The package is known to be readable from the call above, so the null target alone causes the
    // false.
    EXPECT_FALSE(GX3LayerArchive::loadFromFile(package, nullptr));

    // Without the member, with one that holds no property list, or a plain
    // file instead of a folder: false, the layer untouched.
    const QString empty = path(QStringLiteral("empty.layer"));
    QDir().mkpath(empty);
    const QString garbage = path(QStringLiteral("garbage.layer"));
    writeFile(garbage + QStringLiteral("/layer"), "garbage");
    const QString plain = path(QStringLiteral("plain.layer"));
    // The plain file holds a valid layer list, so it is turned down for not being a folder and not
    // for its content.
    writeFile(plain, PropertyList::writeXml(source.serialize()).valueOr(QByteArray()));
    for (const QString& file : {empty, garbage, plain, path(QStringLiteral("missing.layer"))}) {
        GX3Layer untouched;
        EXPECT_FALSE(GX3LayerArchive::loadFromFile(file, &untouched)) << file.toStdString();
        // A fresh layer has no style unit and a successful read creates one, so null shows that
        // the failed load did not begin to build the layer.
        EXPECT_EQ(untouched.styleUnit2D(), nullptr) << file.toStdString();
    }
}
