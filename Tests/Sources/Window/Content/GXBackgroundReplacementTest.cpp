/*
 * Exercises replacing a document's background picture, and the stretching of background layers
 * when the page is enlarged, through a real document and window rather than mocks. The fixture
 * gives each test a temporary folder and workspace locations, then a document attached to a
 * window; the helpers add tagged rectangle layers and write pictures to disk. A typical test tags
 * some layers, calls the window's replacement with a picture path, and reads the resulting fill,
 * bounds and selection back from the document. It then undoes once through the document's undo
 * manager and expects the earlier state. The window works on the document by raw pointer, so the
 * two must be torn down in that order.
 */
#include "Sources/Window/Content/GXBackgroundReplacement.h"

#include "Sources/Application/GXDocumentSetupController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3PostEffectList.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Settings and a container of their own; a document of 540 × 300 in a window.
class GXBackgroundReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The locations are set before fresh(), so that the document and window are created with
        // the test's own folder and defaults already in force.
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
        fresh();
    }
    // A new document in a new window, the old window gone first.
    void fresh()
    {
        // The old window holds a raw pointer to the old document, which the next assignment
        // destroys. Without this reset the window would outlive the document it points to.
        window.reset();
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
    }
    void TearDown() override
    {
        // The window goes while the test's locations still apply; only then are they replaced by
        // an empty set. The document lives on until the fixture itself is destroyed.
        window.reset();
        GXWorkspace::setLocations({});
    }

    // Layers are appended, so the order of calls gives the index: the first layer added is at
    // index 0. The returned pointer does not own the layer; it is good only as long as the
    // document keeps its share. A tag of 0 makes a plain layer that replacement does not pick as
    // its target.
    GX3Layer* addRectangle(qint64 tag, const QRectF& bounds = QRectF(10, 20, 100, 50))
    {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        layer->setTag(tag);
        layer->setBoundsWithoutBinding(bounds);
        document->addLayer(layer);
        return layer.get();
    }

    // The file format follows from the name's suffix. EXPECT is used because ASSERT cannot return
    // from a function that has a result; a failed save is recorded, but the path is still
    // returned. Writing the same name again overwrites the earlier file.
    QString writePicture(const QString& name, const QSize& size)
    {
        const QString path = folder.filePath(name);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Through the window: one undo step.
    bool replace(bool flag, const QString& path) { return window->replaceBackground(flag, path); }

    // The fill type is tested first, so the texture unit is not consulted for other kinds of fill.
    // The name is compared with the data reference, which is the bare file name with its suffix,
    // not the full path.
    static bool hasPictureFill(const GX3Layer& layer, const QString& name)
    {
        const GX3StyleUnit2D* style = layer.styleUnit2D();
        return style->fillType() == GX3StyleUnit2D::FillTexture && style->textureUnit()->type() == 1
               && style->textureUnit()->textureScale() == 0.0 && style->textureUnit()->dataRef() == name;
    }

    // Members are destroyed in reverse order: window, document, defaults, then the folder with its
    // files. Keep the window declared after the document it points to.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

TEST_F(GXBackgroundReplacementTest, FittedPictureSizeKeepsProportionsInsideTheDocument)
{
    struct Case
    {
        QSizeF picture;
        QSizeF document;
        QSizeF expected;
    };
    // The scale is the smaller of the two ratios, and never above 1. For 2000 × 1000 the ratios
    // are 0.27 and 0.3, so 0.27 gives 540 × 270; for 300 × 600 they are 1.8 and 0.5, so 0.5 gives
    // 150 × 300. The 100 × 50 picture would fit at 5.4 times but keeps its size.
    const Case cases[] = {
        {{2000, 1000}, {540, 300}, {540, 270}},
        {{100, 50}, {540, 300}, {100, 50}},
        {{300, 600}, {540, 300}, {150, 300}},
        {{540, 300}, {540, 300}, {540, 300}},
    };
    for (const Case& c : cases) {
        const QSizeF size = GXBackgroundReplacement::fittedPictureSize(c.picture, c.document);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-3) << c.picture.width() << "x" << c.picture.height();
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-3) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST_F(GXBackgroundReplacementTest, WithoutTargetAddsBackgroundRectangleOnTopAndUndoRemovesIt)
{
    // A plain layer is no target, so the call has to add a layer instead of filling this one.
    addRectangle(0);
    ASSERT_TRUE(replace(true, writePicture(QStringLiteral("Sunset.png"), QSize(2000, 1000))));
    ASSERT_EQ(document->layerCount(), 2);
    GX3Layer* added = document->layerAtIndex(1);
    EXPECT_EQ(added->tag(), GX3Layer::kTagBackgroundLayer);
    // The title is the file name without its suffix, while the fill's reference keeps it.
    EXPECT_EQ(added->title(), QStringLiteral("Sunset"));
    EXPECT_TRUE(hasPictureFill(*added, QStringLiteral("Sunset.png")));
    EXPECT_NEAR(added->bounds().width(), 540, 1e-3);
    EXPECT_NEAR(added->bounds().height(), 270, 1e-3);
    // The fitted picture is centred: (300 - 270) / 2 = 15.
    EXPECT_NEAR(added->bounds().y(), 15, 1e-3);
    EXPECT_EQ(window->editView()->selectedLayer(), added);

    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), 1);
}

TEST_F(GXBackgroundReplacementTest, WithoutReplaceANewLayerHasNoTag)
{
    // The document is empty here, so the new layer has index 0. With the flag false it is added
    // without the background tag, and a later replacement would not find it by that tag.
    ASSERT_TRUE(replace(false, writePicture(QStringLiteral("Small.png"), QSize(100, 50))));
    ASSERT_EQ(document->layerCount(), 1);
    EXPECT_EQ(document->layerAtIndex(0)->tag(), 0);
    EXPECT_NEAR(document->layerAtIndex(0)->bounds().width(), 100, 1e-3);
}

TEST_F(GXBackgroundReplacementTest, TargetChoiceAndUndo)
{
    struct Case
    {
        const char* name;
        bool selectPlaceholder;
        qsizetype expectedTarget;
    };
    // Layers: 0 plain, 1 background, 2 background, 3 placeholder.
    const Case cases[] = {
        {"first background layer", false, 1},
        {"a selected placeholder is preferred", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty document, since the indexes and the count of four below assume
        // that no layers are left from the case before.
        fresh();
        addRectangle(0);
        addRectangle(GX3Layer::kTagBackgroundLayer, QRectF(0, 0, 540, 300));
        addRectangle(GX3Layer::kTagBackgroundLayer, QRectF(0, 0, 540, 300));
        addRectangle(GX3Layer::kTagPlaceholderLayer);
        if (c.selectPlaceholder)
            window->editView()->selectLayerAtIndex(3);
        // Copied before the call, to show that an existing target keeps its frame although the
        // picture, 80 × 60, has another size.
        const QRectF bounds = document->layerAtIndex(c.expectedTarget)->bounds();
        ASSERT_TRUE(replace(true, writePicture(QStringLiteral("Sky.png"), QSize(80, 60))));
        ASSERT_EQ(document->layerCount(), 4);
        // Checks both directions: the target has the picture and the other three do not. In the
        // first case this also shows that the second background layer, at index 2, is left alone.
        for (qsizetype i = 0; i < 4; ++i)
            EXPECT_EQ(hasPictureFill(*document->layerAtIndex(i), QStringLiteral("Sky.png")), i == c.expectedTarget)
                << i;
        GX3Layer* target = document->layerAtIndex(c.expectedTarget);
        EXPECT_EQ(target->bounds(), bounds);
        EXPECT_EQ(window->editView()->selectedLayer(), target);

        document->undoManager()->undo();
        EXPECT_FALSE(hasPictureFill(*target, QStringLiteral("Sky.png")));
        // Stricter than the line above, which would also hold if a texture fill remained under
        // another picture name.
        EXPECT_NE(target->styleUnit2D()->fillType(), GX3StyleUnit2D::FillTexture);
    }
}

TEST_F(GXBackgroundReplacementTest, EveryLayerOfTheTargetsGroupIsFilled)
{
    GX3Layer* a = addRectangle(GX3Layer::kTagBackgroundLayer);
    GX3Layer* b = addRectangle(0);
    GX3Layer* c = addRectangle(0);
    addRectangle(0);
    // One group of three. Only the first member has the background tag; the other two are filled
    // because they belong to its group, and the fourth layer, outside it, must stay as it was.
    document->setGroupSelections({{a->identifier(), b->identifier(), c->identifier()}});
    ASSERT_TRUE(replace(true, writePicture(QStringLiteral("Group.png"), QSize(40, 40))));
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_EQ(hasPictureFill(*document->layerAtIndex(i), QStringLiteral("Group.png")), i < 3) << i;
}

TEST_F(GXBackgroundReplacementTest, PictureSprayMapsAndEffectsFollowWithUndo)
{
    struct Case
    {
        const char* name;
        QString colorizeMap;
        QString distributionMap;
        QString expectedDistribution;
        bool blurFollows;
        bool waveFollows;
    };
    // The blur effect uses the colourise picture, the wave one the
    // distribution map's.
    const Case cases[] = {
        {"same picture in both maps", QStringLiteral("old.png"), QStringLiteral("old.png"), QStringLiteral("New.png"),
         true, true},
        {"two pictures", QStringLiteral("old.png"), QStringLiteral("map.png"), QStringLiteral("map.png"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        GX3Layer* layer = addRectangle(GX3Layer::kTagBackgroundLayer);
        GX3StyleUnit2D* style = layer->styleUnit2D();
        // Starting from a picture spray, replacement is expected to swap the pictures inside the
        // spray and keep the fill type, rather than turn the layer into a texture fill.
        style->setFillType(GX3StyleUnit2D::FillPictureSpray);
        GX3PictureSprayUnit* spray = style->pictureSprayUnit();
        spray->setUseColorizeTexture(true);
        spray->setColorizeTextureDataRef(c.colorizeMap);
        spray->setUseCustomDistrMap(2);
        spray->setDistrMapDataRef(c.distributionMap);
        GX3DataProvider2D* provider = layer->dataProvider2D();
        // Appends an effect at the end of the list and returns its parameter dictionary. Both
        // effects use the same filter, so the blur and wave names only tell apart which picture
        // each refers to. The pointers are read again after the replacement and after the undo, so
        // the dictionaries must be changed in place, not exchanged for new ones.
        const auto addEffect = [provider](const QString& picture) {
            const QString id = provider->insertPostEffectWithFilterID(QStringLiteral("GXBlurFilter"), QString(),
                                                                      provider->postEffectCount());
            provider->assignParameters(
                std::make_shared<GXPropertyDict>(QVariantMap{{GXPropertyDict::key_inputTextureDataRef, picture}}), id);
            return provider->postEffectListObject().parametersForPostEffect(id);
        };
        GXPropertyDict* blurParameters = addEffect(c.colorizeMap);
        GXPropertyDict* waveParameters = addEffect(c.distributionMap);
        ASSERT_TRUE(blurParameters && waveParameters);

        ASSERT_TRUE(replace(true, writePicture(QStringLiteral("New.png"), QSize(20, 20))));
        EXPECT_EQ(style->fillType(), GX3StyleUnit2D::FillPictureSpray);
        EXPECT_EQ(spray->colorizeTextureDataRef(), QStringLiteral("New.png"));
        // The distribution map follows only if it named the same picture as the colourise map.
        // With old.png and map.png, map.png stays, and so does the effect that refers to it.
        EXPECT_EQ(spray->distrMapDataRef(), c.expectedDistribution);
        const auto ref = [](GXPropertyDict* p) { return p->value(GXPropertyDict::key_inputTextureDataRef).toString(); };
        EXPECT_EQ(ref(blurParameters), c.blurFollows ? QStringLiteral("New.png") : c.colorizeMap);
        EXPECT_EQ(ref(waveParameters), c.waveFollows ? QStringLiteral("New.png") : c.distributionMap);

        // The effects' pictures come back with the rest.
        document->undoManager()->undo();
        EXPECT_EQ(spray->colorizeTextureDataRef(), c.colorizeMap);
        EXPECT_EQ(spray->distrMapDataRef(), c.distributionMap);
        EXPECT_EQ(ref(blurParameters), c.colorizeMap);
        EXPECT_EQ(ref(waveParameters), c.distributionMap);
    }
}

TEST_F(GXBackgroundReplacementTest, UnreadableFileChangesNothing)
{
    GX3Layer* background = addRectangle(GX3Layer::kTagBackgroundLayer);
    const qint32 fill = background->styleUnit2D()->fillType();
    // The suffix is that of a picture but the content is text, so the refusal has to come from
    // reading the file, not from its name.
    const QString notPicture = folder.filePath(QStringLiteral("notes.png"));
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes out the buffered text, so that the replacement reads the real content and not
    // an empty file.
    file.close();
    EXPECT_FALSE(replace(true, notPicture));
    EXPECT_FALSE(replace(true, folder.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(document->layerCount(), 1);
    EXPECT_EQ(background->styleUnit2D()->fillType(), fill);
}

// Enlarging the page with resampling: the design grows by the smaller ratio
// and is centred, the backgrounds fill the new page, and one undo takes it
// all back.
TEST_F(GXBackgroundReplacementTest, EnlargingThePageStretchesBackgroundsAndUndoes)
{
    fresh();
    document->setSizeUnits(QSizeF(800, 600), GXDocumentSetupController::kUnitPixels);
    GX3Layer* background = addRectangle(GX3Layer::kTagBackgroundLayer, QRectF(0, 0, 800, 600));
    GX3Layer* shape = addRectangle(0, QRectF(100, 100, 200, 100));
    const QRectF shapeBefore = shape->bounds();

    GXDocumentSetupController sheet;
    sheet.updateDocument(document.get());
    // The page goes from 4:3 to 16:9, so the two sizes typed below cannot both hold while the
    // ratio is fixed.
    sheet.fixAspectRatioButton()->setChecked(false);
    for (auto [field, text] : {std::pair{sheet.widthTextField(), QStringLiteral("1600 px")},
                               std::pair{sheet.heightTextField(), QStringLiteral("900 px")}}) {
        // Setting the text from code does not emit the line edit's textEdited signal, so the
        // sheet's handler is called directly after each field.
        field->setText(text);
        sheet.controlTextDidChange(field);
    }
    sheet.resampleLayersCheckButton()->setChecked(true);
    ASSERT_EQ(sheet.proposedDocumentSize(), QSizeF(1600, 900));
    // The sheet is never shown; its end is called directly with the result 1, and the document
    // then takes the proposed size.
    documentSetupSheetDidEnd(*document, sheet, 1);

    EXPECT_EQ(document->size(), QSizeF(1600, 900));
    const QRectF stretched = background->bounds();
    EXPECT_NEAR(stretched.x(), 0, 1e-3);
    EXPECT_NEAR(stretched.y(), 0, 1e-3);
    // The background is stretched by each axis's own ratio, 1600 / 800 = 2 across and 900 / 600 =
    // 1.5 down, unlike the shape, which keeps its proportions.
    EXPECT_NEAR(stretched.width(), 1600, 1e-3);
    EXPECT_NEAR(stretched.height(), 900, 1e-3);
    // Scaled by 1.5 and moved right by (1600 - 1200) / 2.
    EXPECT_NEAR(shape->bounds().width(), 300, 1e-3);
    EXPECT_NEAR(shape->bounds().height(), 150, 1e-3);
    EXPECT_NEAR(shape->bounds().x(), 350, 1e-3);
    // The scaled design is exactly as high as the page, 600 × 1.5 = 900, so there is no vertical
    // shift: 100 × 1.5 = 150. Across, 100 × 1.5 + 200 = 350.
    EXPECT_NEAR(shape->bounds().y(), 150, 1e-3);

    document->undoManager()->undo();
    // Page size and both layers must return in the same single step; exact comparison is meant,
    // since undo restores the old values instead of scaling back.
    EXPECT_EQ(document->size(), QSizeF(800, 600));
    EXPECT_EQ(background->bounds(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(shape->bounds(), shapeBefore);
}

} // namespace
