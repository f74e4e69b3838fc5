#include "Sources/Window/Content/GXContentReplacement.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Platform/Graphics/PdfFixture.h"
#include "Tests/Support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kEpsilon = 1e-3;

// Settings, a container and a content library of their own for each test;
// a document of 800 × 600 in a window.
class GXContentReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        QDir().mkpath(locations.bundleResources + QStringLiteral("/Content/Backgrounds"));
        GXWorkspace::setLocations(locations);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
    }
    void TearDown() override
    {
        window.reset();
        GXWorkspace::setLocations({});
    }

    GXWindowController& openWindow()
    {
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        return *window;
    }

    // A 2D rectangle layer with the tag and bounds.
    GX3Layer* addRectangle(qint64 tag, const QRectF& bounds, const QString& title = QStringLiteral("R"))
    {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        layer->setTag(tag);
        layer->setTitle(title);
        layer->setBoundsWithoutBinding(bounds);
        document->addLayer(layer);
        return layer.get();
    }

    QString writePicture(const QString& path, const QSize& size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QString writeStyleFile(const QString& unitName)
    {
        QVariantMap unit;
        if (unitName == GX3GradientUnit::unitName)
            unit = GX3GradientUnit().serialize();
        else if (unitName == GX3TextureUnit::unitName)
            unit = GX3TextureUnit().serialize();
        unit.insert(GX3Unit::key_unitName, unitName);
        const QString path = folder.filePath(unitName + QStringLiteral(".plist"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PropertyList::writeXml(unit).value());
        return path;
    }

    void replace(const QString& type, const QStringList& files, const QSizeF& dimensions = QSizeF(), qint32 shape = 0)
    {
        QVariantMap info;
        info.insert(QStringLiteral("DataType"), type);
        info.insert(QStringLiteral("Filenames"), QVariant(files));
        if (!dimensions.isEmpty())
            info.insert(QStringLiteral("ContentDimensions"), GeometryStrings::stringFromSize(dimensions));
        if (shape)
            info.insert(QStringLiteral("ShapeType"), shape);
        NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification,
                                                 window->contentSourceController(), info);
    }

    QString undoName() const { return document->undoManager()->undoActionName(); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

// Counts "GXSelectionDidChange" from the window's canvas.
struct SelectionPosts
{
    explicit SelectionPosts(GXView* view)
    {
        NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, view, &context,
                                                        [this](const Notification&) { ++count; });
    }
    QObject context;
    int count = 0;
};

double area(const QRectF& rect)
{
    return rect.width() * rect.height();
}

} // namespace

// The same-area fit keeps centre and area and takes the ratio; a zero
// dimension or a ratio that is no positive number gives nothing.
TEST(GXContentReplacementFit, SameAreaFitKeepsCentreAndArea)
{
    struct Case
    {
        QRectF rect;
        double ratio;
        bool fits;
    };
    const Case cases[] = {
        {QRectF(0, 0, 800, 600), 2.0, true},
        {QRectF(10, 20, 100, 100), 0.5, true},
        {QRectF(0, 0, 0, 600), 2.0, false},
        {QRectF(0, 0, 800, 0), 2.0, false},
        {QRectF(0, 0, 800, 600), 0.0, false},
        {QRectF(0, 0, 800, 600), std::nan(""), false},
        {QRectF(0, 0, 800, 600), INFINITY, false},
    };
    for (const Case& c : cases) {
        const std::optional<QRectF> fit = GXContentReplacement::sameAreaFit(c.rect, c.ratio);
        ASSERT_EQ(fit.has_value(), c.fits) << c.ratio;
        if (!fit)
            continue;
        EXPECT_NEAR(area(*fit), area(c.rect), 1e-6 * area(c.rect));
        EXPECT_NEAR(fit->width() / fit->height(), c.ratio, 1e-9);
        EXPECT_NEAR(fit->center().x(), c.rect.center().x(), kEpsilon);
        EXPECT_NEAR(fit->center().y(), c.rect.center().y(), kEpsilon);
    }
}

// Pictures for backgrounds, light effects and plain pictures: which layer
// takes them and where it ends up.
TEST_F(GXContentReplacementTest, PictureBranches)
{
    struct Case
    {
        const char* name;
        QString dataType;
        bool backgroundLayer; // an unselected background layer at the bottom
        QSize picture;
        qint64 expectedTag;
        bool addsLayer;
        QSizeF expectedSize; // of a new layer
    };
    const Case cases[] = {
        {"background restyles the background layer", "Background", true, QSize(400, 200), 100, false, {}},
        {"background without one adds a layer", "Background", false, QSize(400, 200), 100, true, QSizeF(400, 200)},
        {"a picture twice the document's width fits", "PlainImage", false, QSize(1600, 300), 102, true,
         QSizeF(800, 150)},
        {"a light effect with another tag selected adds", "Light_effects", true, QSize(100, 50), 101, true,
         QSizeF(100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        GX3Layer* background = c.backgroundLayer ? addRectangle(100, QRectF(0, 0, 800, 600), "B") : nullptr;
        addRectangle(0, QRectF(10, 10, 50, 50), "Other");
        openWindow();
        window->editView()->setCurrentLayerIndex(document->layerCount() - 1);
        const qsizetype before = document->layerCount();
        const QString picture = writePicture(folder.filePath(QStringLiteral("pictures/p%1.png").arg(c.picture.width())),
                                             c.picture);
        SelectionPosts posts(window->editView());
        replace(c.dataType, {picture});

        EXPECT_GE(posts.count, 1); // selecting the target posts as well
        EXPECT_EQ(undoName(), QStringLiteral("REPLACE_LAYER_IMAGE"));
        GX3Layer* target = window->editView()->selectedLayer();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->tag(), c.expectedTag);
        EXPECT_EQ(target->styleUnit2D()->fillType(), GX3StyleUnit2D::FillTexture);
        // Outside the library: a copy in the container.
        EXPECT_FALSE(target->styleUnit2D()->textureUnit()->dataRef().isEmpty());
        EXPECT_FALSE(target->styleUnit2D()->textureUnit()->dataRef().contains(QLatin1Char('/')));
        if (c.addsLayer) {
            EXPECT_EQ(document->layerCount(), before + 1);
            EXPECT_EQ(document->indexOfLayer(target), document->layerCount() - 1);
            EXPECT_NEAR(target->bounds().width(), c.expectedSize.width(), kEpsilon);
            EXPECT_NEAR(target->bounds().height(), c.expectedSize.height(), kEpsilon);
            EXPECT_NEAR(target->bounds().center().x(), window->editView()->viewingCenter().x(), kEpsilon);
            EXPECT_NEAR(target->bounds().center().y(), window->editView()->viewingCenter().y(), kEpsilon);
        } else {
            EXPECT_EQ(document->layerCount(), before);
            EXPECT_EQ(target, background);
            EXPECT_NEAR(area(target->bounds()), 800.0 * 600.0, 1.0);
            EXPECT_NEAR(target->bounds().width() / target->bounds().height(), 2.0, 1e-6);
            EXPECT_NEAR(target->bounds().center().x(), 400.0, kEpsilon);
            // One undo step puts the layer back as it was.
            document->undoManager()->undo();
            EXPECT_EQ(target->bounds(), QRectF(0, 0, 800, 600));
            EXPECT_EQ(target->styleUnit2D()->fillType(), GX3StyleUnit2D::FillColor);
        }
        window.reset();
    }
}

// A picture inside the content library is referenced relative to it.
TEST_F(GXContentReplacementTest, LibraryPictureIsReferencedInPlace)
{
    addRectangle(100, QRectF(0, 0, 800, 600));
    openWindow();
    const QString picture = writePicture(GXWorkspace::contentPath() + QStringLiteral("/Backgrounds/sky.png"), QSize(40, 30));
    replace(QStringLiteral("Background"), {picture});
    EXPECT_EQ(document->layerAtIndex(0)->styleUnit2D()->textureUnit()->dataRef(), QStringLiteral("Backgrounds/sky.png"));
}

// A picture that cannot be copied into the container changes nothing and
// names no undo step.
TEST_F(GXContentReplacementTest, PictureThatCannotBeCopiedChangesNothing)
{
    GX3Layer* background = addRectangle(100, QRectF(0, 0, 800, 600));
    openWindow();
    const QString picture = writePicture(folder.filePath(QStringLiteral("outside/p.png")), QSize(400, 100));
    // The container's resources folder is taken by a plain file.
    const QString resources = GXWorkspace::getSandboxDataPath() + QStringLiteral("/Resources");
    QDir(resources).removeRecursively();
    QFile blocker(resources);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const bool undoBefore = document->undoManager()->canUndo();
    SelectionPosts posts(window->editView());
    replace(QStringLiteral("Background"), {picture}, QSizeF(400, 100));
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(background->bounds(), QRectF(0, 0, 800, 600));
    EXPECT_TRUE(background->styleUnit2D()->textureUnit()->dataRef().isEmpty());
    EXPECT_EQ(document->undoManager()->canUndo(), undoBefore);
    EXPECT_NE(undoName(), QStringLiteral("REPLACE_LAYER_IMAGE"));
}

// Style files make or retag the background layer; the unit name chooses
// the fill; an unknown name still gives the background layer and the step.
TEST_F(GXContentReplacementTest, StyleFileWithoutBackgroundLayer)
{
    struct Case
    {
        QString unitName;
        qint32 fillType;
    };
    const Case cases[] = {
        {GX3GradientUnit::unitName, GX3StyleUnit2D::FillGradient},
        {GX3TextureUnit::unitName, GX3StyleUnit2D::FillTexture},
        {QStringLiteral("mysteryUnit"), GX3StyleUnit2D::FillColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitName.toStdString());
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        addRectangle(0, QRectF(10, 10, 50, 50), "A");
        openWindow();
        replace(QStringLiteral("Background"), {writeStyleFile(c.unitName)});
        ASSERT_EQ(document->layerCount(), 2);
        GX3Layer* made = document->layerAtIndex(0);
        EXPECT_EQ(window->editView()->selectedLayer(), made);
        EXPECT_EQ(made->tag(), GX3Layer::kTagBackgroundLayer);
        EXPECT_EQ(made->title(), c.unitName);
        EXPECT_EQ(made->bounds(), QRectF(0, 0, 800, 600));
        EXPECT_EQ(made->styleUnit2D()->fillType(), c.fillType);
        EXPECT_EQ(undoName(), QStringLiteral("REPLACE_LAYER_IMAGE"));
        document->undoManager()->undo();
        EXPECT_EQ(document->layerCount(), 1);
        window.reset();
    }
}

// A style file that does not read (not a dictionary) changes nothing.
TEST_F(GXContentReplacementTest, StyleFileThatDoesNotReadChangesNothing)
{
    addRectangle(0, QRectF(10, 10, 50, 50));
    openWindow();
    const QString path = folder.filePath(QStringLiteral("broken.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PropertyList::writeXml(QVariantList{1, 2}).value());
    file.close();
    replace(QStringLiteral("Background"), {path});
    EXPECT_EQ(document->layerCount(), 1);
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// Shapes: the element's content goes to the selected ordinary layer, its
// frame to that layer alone; a tag-103 text layer makes a new layer; a
// paint stain on a 3D layer does nothing at all.
TEST_F(GXContentReplacementTest, ShapeBranches)
{
    GX3Layer* plain = addRectangle(0, QRectF(100, 100, 200, 200), "Plain");
    GX3Layer* other = addRectangle(0, QRectF(400, 100, 100, 100), "Other");
    openWindow();
    window->editView()->setSelectedLayerIndexes(IndexSet{0, 1});
    ASSERT_EQ(window->editView()->selectedLayer(), plain);
    replace(QStringLiteral("Shape"), {}, QSizeF(200, 100), 8);
    EXPECT_EQ(document->layerCount(), 2);
    EXPECT_NEAR(plain->bounds().width() / plain->bounds().height(), 2.0, 1e-6);
    EXPECT_NEAR(area(plain->bounds()), 40000.0, 1e-3);
    EXPECT_EQ(other->bounds(), QRectF(400, 100, 100, 100));
    EXPECT_EQ(undoName(), QStringLiteral("REPLACE_LAYER_SHAPE"));
    document->undoManager()->undo();
    EXPECT_EQ(plain->bounds(), QRectF(100, 100, 200, 200));

    // A text layer added by the add-layer command stays text.
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document->size());
    text->setTag(GX3Layer::kTagDefaultTextLayer);
    document->insertLayerWithUndo(text, document->layerCount());
    window->editView()->setCurrentLayerIndex(2);
    replace(QStringLiteral("Shape"), {}, QSizeF(), 8);
    ASSERT_EQ(document->layerCount(), 4);
    GX3Layer* added = document->layerAtIndex(3);
    EXPECT_NE(qobject_cast<GX3ShapeDataSource*>(added->dataSource()), nullptr);
    EXPECT_NEAR(added->bounds().width(), 180.0, kEpsilon);
    EXPECT_NEAR(added->bounds().height(), 180.0, kEpsilon);
    EXPECT_TRUE(added->title().isEmpty());

    // A picture element becomes an image source on a new, uniquely titled layer.
    const QString leaf = writePicture(folder.filePath(QStringLiteral("Shapes/Leaf.png")), QSize(60, 30));
    window->editView()->setCurrentLayerIndex(2);
    replace(QStringLiteral("Shape"), {leaf}, QSizeF(60, 30));
    ASSERT_EQ(document->layerCount(), 5);
    EXPECT_NE(qobject_cast<GX3ImageDataSource*>(document->layerAtIndex(4)->dataSource()), nullptr);
    EXPECT_EQ(document->layerAtIndex(4)->title(), QStringLiteral("Leaf"));

    // A paint stain on a 3D layer: nothing, not even the notification.
    std::shared_ptr<GX3Layer> solid = GX3Layer::defaultLayer3D(true, document->size());
    solid->setTag(0);
    document->insertLayerWithUndo(solid, document->layerCount());
    window->editView()->setCurrentLayerIndex(document->layerCount() - 1);
    const QString stain = writePicture(folder.filePath(QStringLiteral("Stains/Drop.png")), QSize(30, 30));
    SelectionPosts posts(window->editView());
    const qsizetype count = document->layerCount();
    replace(QStringLiteral("Shape"), {stain}, QSizeF(30, 30));
    EXPECT_EQ(posts.count, 0);
    EXPECT_EQ(document->layerCount(), count);
    EXPECT_EQ(solid->dataSource()->sourceType(), GX3Layer::defaultLayer3D(true, document->size())->dataSource()->sourceType());

    // No shape type and no file, or an unknown kind: only the notification.
    replace(QStringLiteral("Shape"), {});
    replace(QStringLiteral("Sticker"), {stain});
    EXPECT_EQ(posts.count, 2);
    EXPECT_EQ(document->layerCount(), count);
}

// Notifications of another window's browsers leave this document alone.
TEST_F(GXContentReplacementTest, OtherSendersAreIgnored)
{
    addRectangle(0, QRectF(100, 100, 200, 200));
    openWindow();
    QObject stranger;
    QVariantMap info{{QStringLiteral("DataType"), QStringLiteral("Shape")}, {QStringLiteral("ShapeType"), 8}};
    NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification, &stranger, info);
    NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification, nullptr, info);
    EXPECT_FALSE(document->undoManager()->canUndo());
}

namespace {

// A template package at the path: a visible text layer, a hidden rectangle
// and a background rectangle, whose texture names the reference.
void writeTemplate(const QString& package, const QString& textureReference = QString())
{
    QDir().mkpath(package);
    GX3Document source;
    source.setSize(QSizeF(400, 200));
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, source.size());
    text->setTitle(QStringLiteral("Text"));
    text->setBoundsWithoutBinding(QRectF(0, 0, 200, 100));
    source.addLayer(text);
    for (const bool hidden : {true, false}) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        layer->setTitle(hidden ? QStringLiteral("Hidden") : QStringLiteral("Ground"));
        layer->setVisible(!hidden);
        layer->setTag(hidden ? 0 : GX3Layer::kTagBackgroundLayer);
        layer->setBoundsWithoutBinding(QRectF(200, 100, 200, 100));
        if (!textureReference.isEmpty())
            layer->styleUnit2D()->textureUnit()->setDataRef(textureReference);
        source.addLayer(layer);
    }
    QFile file(QDir(package).filePath(GX3Document::archiveFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(source.documentData());
}

} // namespace

// Templates: the visible layers come in, scaled to three quarters of the
// document's area and centred on the insert point, which then moves 20 right
// and 20 up the page, wrapping to (0, H) when it leaves the document.
TEST_F(GXContentReplacementTest, TemplatePlacementAndInsertPoint)
{
    struct Case
    {
        QPointF insertPoint;
        QPointF next;
    };
    const Case cases[] = {
        {QPointF(400, 300), QPointF(420, 280)},
        {QPointF(790, 300), QPointF(0, 600)},
        {QPointF(100, 10), QPointF(0, 600)},
    };
    const QString package = folder.filePath(QStringLiteral("Templates/Card.gyxtemplate"));
    writeTemplate(package);
    addRectangle(0, QRectF(0, 0, 10, 10));
    openWindow();
    GXView* view = window->editView();
    for (const Case& c : cases) {
        view->setLayerInsertPoint(c.insertPoint);
        const qsizetype before = document->layerCount();
        replace(QStringLiteral("Template"), {package});
        ASSERT_EQ(document->layerCount(), before + 2);
        QList<GX3Layer*> added{document->layerAtIndex(before), document->layerAtIndex(before + 1)};
        EXPECT_EQ(added[1]->title(), QStringLiteral("Ground"));
        EXPECT_EQ(added[1]->tag(), 0);
        const QRectF extent = GX3Document::extentBoundsForLayers(added);
        EXPECT_NEAR(extent.center().x(), c.insertPoint.x(), 1.0);
        EXPECT_NEAR(extent.center().y(), c.insertPoint.y(), 1.0);
        EXPECT_NEAR(area(extent), 0.75 * 800 * 0.75 * 600, 0.01 * area(extent));
        EXPECT_EQ(view->selectedLayerIndexes(), IndexSet{before});
        EXPECT_EQ(view->layerInsertPoint(), c.next);
        EXPECT_EQ(undoName(), QStringLiteral("REPLACE_TEMPLATE"));
    }
    // The first undo step takes the last template away.
    const qsizetype count = document->layerCount();
    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), count - 2);
}

// The user's own templates (in the container's data folder) keep their
// hidden layers; a sibling folder whose name merely begins the same does not
// count as the container's.
TEST_F(GXContentReplacementTest, OwnTemplatesKeepHiddenLayers)
{
    const QString data = GXWorkspace::getSandboxDataPath();
    struct Case
    {
        QString package;
        qsizetype added;
    };
    const Case cases[] = {
        {data + QStringLiteral("/Templates/Mine.gyxtemplate"), 3},
        {data + QStringLiteral("Elsewhere/Theirs.gyxtemplate"), 2},
    };
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package.toStdString());
        writeTemplate(c.package);
        const qsizetype before = document->layerCount();
        replace(QStringLiteral("Template"), {c.package});
        EXPECT_EQ(document->layerCount(), before + c.added);
    }
}

// Hostile packages: a link out of the package is never followed, neither
// for the archive nor for a resource, and a "../" reference resolves to
// nothing.
TEST_F(GXContentReplacementTest, HostileTemplates)
{
    const QString outside = folder.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    const QString secret = writePicture(outside + QStringLiteral("/secret.png"), QSize(4, 4));
    writeTemplate(outside + QStringLiteral("/Real.gyxtemplate"));

    // The archive is a link to another package's archive.
    const QString linkedArchive = folder.filePath(QStringLiteral("Templates/Linked.gyxtemplate"));
    QDir().mkpath(linkedArchive);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Real.gyxtemplate/doc.thread"),
                            linkedArchive + QStringLiteral("/doc.thread")));
    // A resource is a link to a file outside; the layers name "../" files.
    const QString linkedResource = folder.filePath(QStringLiteral("Templates/Resource.gyxtemplate"));
    writeTemplate(linkedResource, QStringLiteral("../../outside/secret.png"));
    QDir().mkpath(linkedResource + QStringLiteral("/Resources"));
    ASSERT_TRUE(QFile::link(secret, linkedResource + QStringLiteral("/Resources/stolen.png")));

    openWindow();
    SelectionPosts posts(window->editView());
    replace(QStringLiteral("Template"), {linkedArchive});
    EXPECT_EQ(document->layerCount(), 0);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_EQ(posts.count, 1);

    replace(QStringLiteral("Template"), {linkedResource});
    ASSERT_EQ(document->layerCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(QDir(document->documentFolder()).filePath(QStringLiteral("Resources/stolen.png"))));
    QString name;
    QString error;
    EXPECT_TRUE(document->resolveResource(document->layerAtIndex(1)->styleUnit2D()->textureUnit()->dataRef(), &name, &error)
                    .isEmpty());
}

// PDF shapes: every file is read, the last readable outline wins and gives
// the proportions; without any readable outline nothing changes.
TEST_F(GXContentReplacementTest, PdfShapesTakeTheLastReadableOutline)
{
    const QString wide = folder.filePath(QStringLiteral("wide.pdf"));
    const QString tall = folder.filePath(QStringLiteral("tall.pdf"));
    const QString garbage = folder.filePath(QStringLiteral("garbage.pdf"));
    PdfFixture::write(wide, {"0 0 m 100 0 l 100 50 l 0 50 l h f"});
    PdfFixture::write(tall, {"0 0 m 40 0 l 40 80 l 0 80 l h f"});
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 nothing else");
    file.close();
    struct Case
    {
        QStringList files;
        double ratio; // 0: nothing changes
    };
    const Case cases[] = {
        {{wide, garbage}, 2.0},
        {{wide, tall}, 0.5},
        {{garbage}, 0.0},
    };
    GX3Layer* plain = addRectangle(0, QRectF(100, 100, 200, 200));
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(QLatin1Char(' ')).toStdString());
        window->editView()->setCurrentLayerIndex(0);
        document->undoManager()->removeAllActions();
        replace(QStringLiteral("Shape"), c.files);
        ASSERT_EQ(document->layerCount(), 1);
        if (c.ratio == 0.0) {
            EXPECT_FALSE(document->undoManager()->canUndo());
            continue;
        }
        EXPECT_EQ(plain->dataSource()->sourceType(), GX3SourceTypePath);
        EXPECT_NEAR(plain->bounds().width() / plain->bounds().height(), c.ratio, 1e-6);
        EXPECT_NEAR(area(plain->bounds()), 40000.0, 1e-3);
        document->undoManager()->undo();
        EXPECT_EQ(plain->bounds(), QRectF(100, 100, 200, 200));
        EXPECT_EQ(plain->dataSource()->sourceType(), GX3SourceTypeShape);
    }
}

// A template's groups: by identifier from version 821, by title before;
// each application of the template forms groups of its own layers.
TEST_F(GXContentReplacementTest, TemplateGroupsFollowTheirLayers)
{
    struct Case
    {
        double version;
        bool byTitle;
    };
    const Case cases[] = {{900.0, false}, {800.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        GX3Document source;
        source.setSize(QSizeF(400, 200));
        QList<GX3Layer*> layers;
        for (const QString& title : {QStringLiteral("One"), QStringLiteral("Two")}) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, source.size());
            layer->setTitle(title);
            layer->setBoundsWithoutBinding(QRectF(0, 0, 100, 50));
            source.addLayer(layer);
            layers.append(layer.get());
        }
        QVariantMap archive = source.documentDictionaryWithLayers(layers, GX3Document::kArchiveVersion, false);
        archive.insert(GX3Document::key_version, c.version);
        const QStringList group = c.byTitle ? QStringList{QStringLiteral("One"), QStringLiteral("Two")}
                                            : QStringList{layers[0]->identifier(), layers[1]->identifier()};
        archive.insert(GX3Document::key_groupSelection, QVariantList{QVariant(group)});
        const QString package = folder.filePath(QStringLiteral("Grouped%1.gyxtemplate").arg(int(c.version)));
        QDir().mkpath(package);
        ASSERT_TRUE(PropertyList::writeFile(QDir(package).filePath(GX3Document::archiveFileName), archive,
                                            PropertyList::Format::Binary));
        openWindow();
        replace(QStringLiteral("Template"), {package});
        replace(QStringLiteral("Template"), {package});
        ASSERT_EQ(document->layerCount(), 4);
        ASSERT_EQ(document->groupSelections().size(), 2);
        for (qsizetype first : {0, 2}) {
            const std::optional<QStringList> found = document->groupSelectionForLayer(*document->layerAtIndex(first));
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, (QStringList{document->layerAtIndex(first)->identifier(),
                                           document->layerAtIndex(first + 1)->identifier()}));
        }
        window.reset();
    }
}

// A style file always yields a background layer: a selected light-effect
// layer is retagged, and undo gives its tag and fill back.
TEST_F(GXContentReplacementTest, StyleFileRetagsWithUndo)
{
    GX3Layer* light = addRectangle(GX3Layer::kTagScreenLayer, QRectF(0, 0, 300, 200), "Light");
    openWindow();
    window->editView()->setCurrentLayerIndex(0);
    replace(QStringLiteral("Light_effects"), {writeStyleFile(GX3GradientUnit::unitName)});
    ASSERT_EQ(document->layerCount(), 1);
    EXPECT_EQ(light->tag(), GX3Layer::kTagBackgroundLayer);
    EXPECT_EQ(light->styleUnit2D()->fillType(), GX3StyleUnit2D::FillGradient);
    EXPECT_EQ(light->bounds(), QRectF(0, 0, 300, 200));
    document->undoManager()->undo();
    EXPECT_EQ(light->tag(), GX3Layer::kTagScreenLayer);
    EXPECT_EQ(light->styleUnit2D()->fillType(), GX3StyleUnit2D::FillColor);
}

// A shape picked while a 2D text layer of tag 0 is selected replaces its
// content (the layer is the target); undo gives back the text and the very
// frame it had, and the canvas's selection frame with it. (The 3D case runs
// with the engine, in the window's engine tests.)
TEST_F(GXContentReplacementTest, UndoingAShapeOnATextLayerRestoresItsFrame)
{
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document->size());
    text->setTag(0);
    text->setBoundsWithoutBinding(QRectF(120, 200, 360, 90));
    document->addLayer(text);
    openWindow();
    GXView* canvas = window->editView();
    canvas->setSelectedLayerIndexes(IndexSet{0});
    const QRectF before = text->bounds();
    const QRectF frameBefore = canvas->selectedLayersBounds();

    replace(QStringLiteral("Shape"), {}, QSizeF(94, 90), 26);
    EXPECT_EQ(text->dataSource()->sourceType(), GX3SourceTypeShape);
    EXPECT_NE(text->bounds(), before);

    document->undoManager()->undo();
    EXPECT_EQ(text->dataSource()->sourceType(), GX3SourceTypeText);
    EXPECT_EQ(text->bounds(), before);
    EXPECT_EQ(canvas->selectedLayersBounds(), frameBefore);
}
