// The document-level edits: each edge case applied as one command, checked,
// then undone against every layer's archive; the closing question with the
// AI wizard; the refused replacements.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using core3test::LogCapture;
using core3test::rectangleLayer;

namespace {

// Stands in for the document's window. The document reads and writes its layer selection through
// this interface, so a test sets `selection` before an edit and reads it back afterwards. The
// wizard pointer is borrowed and starts null, so a test that needs a wizard must set one that
// outlives its use.
struct SelectingWindow : GX3DocumentWindowInterface
{
    void synchronizeWindowTitleWithDocumentName() override {}
    double currentScale() const override { return 1.0; }
    void zoomToValue(double) override {}
    void centerView() override {}
    void drawingLayersCheck() override {}
    void layersContentChanged() override {}
    IndexSet selectedLayerIndexes() const override { return selection; }
    void setSelectedLayerIndexes(const IndexSet& indexes) override { selection = indexes; }
    GXAIWizardInterface* aiWizardWindowController() const override { return wizard; }
    IndexSet selection;
    GXAIWizardInterface* wizard = nullptr;
};

// A wizard whose state is driven by hand: performClose() and showWindow() count calls but leave
// `working` and `visible` alone. One instance can therefore hold a document open several times in
// a row, until the test itself clears `working`.
struct Wizard : GXAIWizardInterface
{
    bool isRequestInProgress() const override { return working; }
    bool isWindowVisible() const override { return visible; }
    void performClose() override { ++closes; }
    void showWindow() override { ++shows; }
    bool working = false;
    bool visible = false;
    int closes = 0;
    int shows = 0;
};

// A background, two 2D layers and a 3D one over a 540 x 300 document.
struct Design
{
    // Gives indexes 0 to 3: the background, First at (20, 30), Second at (200, 100) and the 3D
    // layer. The expected numbers in the cases come from these frames. Building it must leave the
    // undo stack empty, since the refusal tests ask for canUndo() to be false on a fresh Design.
    Design()
    {
        document.setWritesPreviews(false);
        // Groups then open and close just where a test says so. Without this, the explicit
        // beginUndoGrouping() and endUndoGrouping() calls would not by themselves decide what one
        // undo() takes back.
        document.undoManager()->setGroupsByEvent(false);
        document.setWindowController(&window);
        // The callback captures `this`, so a Design has to stay at the address where it was built.
        NotificationCenter::defaultCenter().addObserver(GX3Document::GXValidateView, &document, &context,
                                                        [this](const Notification&) { ++views; });
        auto background = rectangleLayer(QRectF(0, 0, 540, 300));
        background->setTag(GX3Layer::kTagBackgroundLayer);
        background->setTitle(QStringLiteral("Background"));
        document.addLayer(std::move(background));
        auto first = rectangleLayer(QRectF(20, 30, 100, 40));
        first->setTitle(QStringLiteral("First"));
        document.addLayer(std::move(first));
        auto second = rectangleLayer(QRectF(200, 100, 80, 60));
        second->setTitle(QStringLiteral("Second"));
        document.addLayer(std::move(second));
        auto solid = rectangleLayer(QRectF(300, 150, 60, 40));
        // Converted before it is added, so the document receives it as a 3D layer and the
        // conversion is no edit of the document.
        GX3LayerConversion::convert2D3D(*solid);
        document.addLayer(std::move(solid));
    }
    // A borrowed pointer with no range check. A case that expects a new layer count therefore
    // asserts the count before it asks for the layers.
    GX3Layer* layer(qsizetype index) const { return document.layers()[size_t(index)].get(); }

    // Declared before the document, because members are destroyed in reverse order: the observer's
    // context goes first, then the document, and the window it points to goes last.
    SelectingWindow window;
    GX3Document document;
    QObject context;
    int views = 0;
};

// A snapshot of the layers in their order. Comparing two of them shows a changed count, a changed
// order or a changed archived value. State held outside the layers, such as the selection or the
// document's own hue, is not in it and needs its own check.
QList<QVariantMap> archives(const GX3Document& document)
{
    QList<QVariantMap> out;
    for (const auto& layer : document.layers())
        out.append(layer->serialize());
    return out;
}

// `apply` runs inside one open undo group; `check` runs after the group is closed and before the
// undo. What both need, such as a replacement layer, is captured by reference from the test body.
struct EdgeCase
{
    const char* name;
    std::function<void(Design&)> apply;
    std::function<void(Design&)> check;
};

} // namespace

class GX3DocumentEditingOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The workspace is given a raw pointer to these defaults, so they must exist before
        // setLocations(). TearDown() replaces the locations while the defaults are still alive,
        // and the member order then destroys the defaults before the temporary folder.
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = container.path();
        locations.bundleResources = container.filePath(QStringLiteral("Bundle"));
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QString writeUnitFile(const QString& name, const QVariant& contents)
    {
        const QString path = container.filePath(name);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a QString.
        EXPECT_TRUE(PropertyList::writeFile(path, contents, PropertyList::Format::Xml));
        return path;
    }

    QTemporaryDir container;
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(GX3DocumentEditingOperationsTest, EdgeCasesApplyAndUndoEveryLayer)
{
    const QString gradientFile = writeUnitFile(QStringLiteral("Sunset.gxunit"), GX3GradientUnit().serialize());
    // A well-formed property list whose root is an array. It parses, so it reaches the check of
    // the content, which the cut-off file further down does not.
    const QString arrayFile = writeUnitFile(QStringLiteral("List.gxunit"), QVariantList{1, 2});
    // Kept outside the cases so that `apply` can fill them and `check` can compare addresses. The
    // shared ownership keeps the layers alive through undo and redo, so an address cannot be
    // reused by another layer meanwhile.
    std::shared_ptr<GX3Layer> a, b, c;
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(QColor(200, 80, 40));
    Image stone = Image::imageWithQImage(pixels);
    // The name matters: the texture cases expect it back as the data reference of the texture
    // units.
    ASSERT_TRUE(stone.setName(QStringLiteral("Stone")));
    const QString compositions = GXWorkspace::pathToQuartzCompositions();
    ASSERT_TRUE(QDir().mkpath(compositions));
    QFile composition(compositions + QStringLiteral("/glow.qtz"));
    ASSERT_TRUE(composition.open(QIODevice::WriteOnly));
    // These bytes need not form a real composition. The case that uses the file asks for the same
    // six bytes in the texture unit, which shows that the content is taken in and not just the
    // path.
    composition.write("inside");
    composition.close();
    auto texture = [](Design& d, qsizetype index) { return d.layer(index)->styleUnit2D()->textureUnit(); };

    const std::vector<EdgeCase> cases = {
        {"a 2D-then-3D selection converted",
         [](Design& d) { d.document.convertLayers2D3D({1, 3}); },
         [](Design& d) {
             // Layer 3 was 3D already. Turning each layer to its opposite would have made it 2D,
             // so a mixed selection that begins with a 2D layer has to take a single direction for
             // all of its layers.
             EXPECT_TRUE(d.layer(1)->is3D());
             EXPECT_TRUE(d.layer(3)->is3D());
         }},
        {"two layers moved by (5, 0)",
         [](Design& d) { d.document.moveByPointForLayers(QPointF(5, 0), {d.layer(1), d.layer(2)}); },
         [](Design& d) {
             // First goes from (20, 30) to (25, 30), and Second from (200, 100) to (205, 100).
             EXPECT_EQ(d.layer(1)->originPoint(), QPointF(25, 30));
             EXPECT_EQ(d.layer(2)->originPoint(), QPointF(205, 100));
             EXPECT_EQ(d.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_ORIGIN"));
             EXPECT_GT(d.views, 0);
         }},
        {"hue 0 to 30 on every layer",
         [](Design& d) { d.document.setHueAngle(30); },
         [](Design& d) {
             // The loop takes in the background and the 3D layer too. The document also keeps an
             // angle of its own, which must follow the layers.
             for (const auto& layer : d.document.layers())
                 EXPECT_DOUBLE_EQ(layer->hueAngle(), 30.0);
             EXPECT_EQ(d.document.hueAngle(), 30.0);
             EXPECT_EQ(d.document.undoManager()->undoActionName(), QStringLiteral("Hue"));
         }},
        {"a gradient unit file",
         [&](Design& d) { EXPECT_EQ(d.document.addLayerWithStyleUnitAtPath(gradientFile, QString(), 7), 1); },
         [](Design& d) {
             // An ASSERT in a lambda leaves just that lambda. It protects the layer access below
             // it, while the loop still goes on to the undo checks.
             ASSERT_EQ(d.document.layerCount(), 5);
             GX3Layer* added = d.layer(1);
             // The title is the file's name without its extension, the tag is the last argument,
             // and the size is that of the whole document. The returned index 1 is where the layer
             // stands, above the background.
             EXPECT_EQ(added->title(), QStringLiteral("Sunset"));
             EXPECT_EQ(added->tag(), 7);
             EXPECT_EQ(added->size(), QSizeF(540, 300));
             EXPECT_EQ(added->styleUnit2D()->fillType(), GX3StyleUnit2D::FillGradient);
         }},
        {"two layers replaced by one, their order kept through undo and redo",
         [&](Design& d) { d.document.replaceWithUndoOldLayersIndexSets({IndexSet{1, 2}}, {{rectangleLayer(QRectF(0, 0, 5, 5))}}); },
         [](Design& d) { EXPECT_EQ(d.document.layerCount(), 3); }},
        {"a stroke's colour and style",
         [](Design& d) {
             GX3StrokeUnit* strokes = d.layer(1)->styleUnit2D()->strokeUnit();
             ASSERT_GT(strokes->countStroke(), 0);
             d.document.setStrokeColorForStrokeIndex(QColor(0, 128, 255), 0, strokes);
             // One more than the present style, so the new value differs from the old one whatever
             // a fresh stroke starts with.
             d.document.setStrokeStyleForStrokeIndex(strokes->strokeStyleForIndex(0) + 1, 0, strokes);
         },
         [](Design& d) {
             EXPECT_EQ(d.layer(1)->styleUnit2D()->strokeUnit()->strokeColorForIndex(0), QColor(0, 128, 255));
         }},
        {"the data provider's filter",
         [](Design& d) { d.document.setDataProviderFilterForLayers(QStringLiteral("Effects/Blur.gxfx"), {d.layer(1), d.layer(2)}); },
         [](Design& d) {
             EXPECT_EQ(d.layer(2)->dataProvider2D()->postEffectPath().toString(), QStringLiteral("Effects/Blur.gxfx"));
         }},
        {"a layer replaced in place",
         [&](Design& d) {
             a = rectangleLayer(QRectF(1, 1, 10, 10));
             // The document must take this very object and not a copy, as the check compares
             // addresses. The count stays at 4 because one layer goes and one comes.
             d.document.onlyReplaceLayerWithUndo(a, 2);
         },
         [&](Design& d) {
             EXPECT_EQ(d.layer(2), a.get());
             EXPECT_EQ(d.document.layerCount(), 4);
         }},
        {"a selection bracketing an edit",
         [](Design& d) {
             // The first set is the new selection and the second the old one. Undo runs the group
             // backwards and redo runs it forwards, so the selection is stated on both sides of
             // the edit. The loop then expects {1} again after the undo.
             d.document.prepareSelectWithUndoLayersAtIndexes({2, 3}, {1});
             d.document.setTitleForLayerIndex(QStringLiteral("Renamed"), 2);
             d.document.selectWithUndoLayersAtIndexes({2, 3}, {1});
         },
         [](Design& d) { EXPECT_EQ(d.window.selection, (IndexSet{2, 3})); }},
        {"layers rescaled after a resize",
         [](Design& d) {
             // The scale and the two sizes agree: 1080 / 540 and 600 / 300 are both 2. First, 100
             // wide, becomes 200 wide.
             const QVariantMap info{{GX3Layer::key_scale, 2.0},
                                    {GX3Layer::key_oldDocSize, QStringLiteral("{540, 300}")},
                                    {GX3Layer::key_newDocSize, QStringLiteral("{1080, 600}")}};
             d.document.allParametresScaleWithInfoForLayers(info, {d.layer(1), d.layer(2)});
         },
         [](Design& d) { EXPECT_DOUBLE_EQ(d.layer(1)->size().width(), 200.0); }},
        {"saturation and brightness",
         [](Design& d) {
             d.document.setColorSaturation(1.5);
             // Both setters fall into the one group, so a single undo takes back the two values.
             // The group bears the name given last, which is why the check reads Brightness.
             d.document.setColorBrightness(0.25);
         },
         [](Design& d) {
             EXPECT_FLOAT_EQ(float(d.layer(2)->colorSaturation()), 1.5f);
             EXPECT_EQ(d.document.undoManager()->undoActionName(), QStringLiteral("Brightness"));
         }},
        {"[A, B, C] replacing one layer",
         [&](Design& d) {
             a = rectangleLayer(QRectF(0, 0, 10, 10));
             b = rectangleLayer(QRectF(0, 0, 20, 10));
             c = rectangleLayer(QRectF(0, 0, 30, 10));
             // One layer out of four goes and three come, which makes six. The list goes in from
             // its end: c lands at 2, b at 3 and a at 4, so the first of the list is the highest
             // in index. The new layers also become the selection.
             d.document.replaceWithUndoOldLayersIndexSets({IndexSet{2}}, {{a, b, c}});
         },
         [&](Design& d) {
             ASSERT_EQ(d.document.layerCount(), 6);
             EXPECT_EQ(d.layer(2), c.get());
             EXPECT_EQ(d.layer(3), b.get());
             EXPECT_EQ(d.layer(4), a.get());
             EXPECT_EQ(d.window.selection, (IndexSet{2, 3, 4}));
         }},
        {"a texture picture on two layers",
         [&](Design& d) { d.document.setTextureImageForLayers(stone, {d.layer(1), d.layer(2)}); },
         [&](Design& d) {
             for (qsizetype index : {1, 2}) {
                 EXPECT_EQ(texture(d, index)->dataRef(), QStringLiteral("Stone"));
                 EXPECT_TRUE(texture(d, index)->texture().isSameImage(stone));
             }
         }},
        {"a texture picture through the older entry point",
         [&](Design& d) {
             d.document.setTextureImageDataRefForLayers(stone, QString(), {d.layer(2)});
             // The step is named by the caller here, inside the open group, so that the name
             // belongs to the same step as the picture.
             d.document.undoManager()->setActionName(QStringLiteral("CHANGE_TEXTURE_IMAGE"));
         },
         [&](Design& d) {
             EXPECT_EQ(texture(d, 2)->dataRef(), QStringLiteral("Stone"));
             EXPECT_EQ(d.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_TEXTURE_IMAGE"));
         }},
        {"a texture's key colour",
         [&](Design& d) {
             // The picture is set first, so the key colour has a texture to work on, and one undo
             // must take back both.
             d.document.setTextureImageForLayer(stone, d.layer(1));
             d.document.setTextureKeyColorForLayers(QColor(40, 80, 200), {d.layer(1)});
         },
         [&](Design& d) {
             EXPECT_TRUE(texture(d, 1)->colorsShift().has_value());
             // Stone is (200, 80, 40), with red above blue, and the requested key has them the
             // other way round. Blue above red therefore cannot come from the picture's own
             // colour. The exact channel values are left open.
             EXPECT_GT(texture(d, 1)->keyColor().blue(), texture(d, 1)->keyColor().red());
         }},
        {"a texture's composition",
         [](Design& d) { EXPECT_TRUE(d.document.setTexturePostFilterForLayers(QStringLiteral("glow.qtz"), {d.layer(1), d.layer(2)})); },
         [&](Design& d) {
             EXPECT_EQ(texture(d, 1)->postEffectData(), QByteArray("inside"));
             EXPECT_EQ(texture(d, 2)->postEffectData(), QByteArray("inside"));
         }},
    };

    // Each case gets a Design of its own, so no undo step or changed layer reaches the next one.
    // The order is fixed: snapshot, grouped edit, check, snapshot, undo, redo, undo.
    for (const EdgeCase& edge : cases) {
        SCOPED_TRACE(edge.name);
        Design design;
        // Set before the group opens, so it is no part of the edit. It is the selection that the
        // undo must bring back, and the old selection that the bracketing case names.
        design.window.selection = {1};
        const QList<QVariantMap> before = archives(design.document);
        GXUndoManager& undo = *design.document.undoManager();
        undo.beginUndoGrouping();
        edge.apply(design);
        undo.endUndoGrouping();
        edge.check(design);
        // Taken before the undo, because the redo is measured against it.
        const QList<QVariantMap> applied = archives(design.document);
        undo.undo();
        const QList<QVariantMap> after = archives(design.document);
        EXPECT_EQ(after, before);
        // Names the keys behind a mismatch, which the comparison above would bury in whole
        // archives. It walks the old keys, so a key that the edit added and the undo left behind
        // shows in the comparison above alone. The smaller count keeps the index valid when layers
        // are missing or left over.
        for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i)
            for (auto it = before[i].cbegin(); it != before[i].cend(); ++it)
                if (after[i].value(it.key()) != it.value())
                    ADD_FAILURE() << "layer " << i << " key " << it.key().toStdString();
        // The selection and the document's hue are not part of the layer archives, so they are
        // compared by themselves.
        EXPECT_EQ(design.window.selection, IndexSet{1});
        EXPECT_EQ(design.document.hueAngle(), 0.0);
        // Redo gives the edit back, undo again the state before.
        undo.redo();
        EXPECT_EQ(archives(design.document).size(), applied.size());
        // Compared as a bool, so a failure does not print the two complete archives. The line
        // before has already told whether the count differs.
        EXPECT_EQ(archives(design.document) == applied, true);
        undo.undo();
        EXPECT_EQ(archives(design.document) == before, true);
    }

    // A composition from outside its folder is refused and leaves no step.
    {
        Design design;
        LogCapture log;
        EXPECT_FALSE(design.document.setTexturePostFilterForLayers(QStringLiteral("../outside.qtz"), {design.layer(1)}));
        EXPECT_FALSE(design.document.undoManager()->canUndo());
        EXPECT_TRUE(design.layer(1)->styleUnit2D()->textureUnit()->postEffectData().isEmpty());
    }

    // An array is no unit, a missing or garbled file none either: refused,
    // nothing added.
    QFile garbled(container.filePath(QStringLiteral("Garbled.gxunit")));
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    // Broken off inside a key element, so the parser fails. This gives the message about loading,
    // while the array, which does parse, gives the one about recognizing.
    garbled.write("<?xml version=\"1.0\"?><plist><dict><key>unit");
    garbled.close();
    const struct
    {
        QString path;
        // Null means that the log is not looked at for this file, not that it has to be empty.
        const char* logged;
    } refused[] = {
        {arrayFile, "Failed to recognize StyleUnitPBoardType data"},
        {garbled.fileName(), "Failed to load StyleUnitPBoardType data"},
        {container.filePath(QStringLiteral("Missing.gxunit")), nullptr},
    };
    for (const auto& file : refused) {
        SCOPED_TRACE(file.path.toStdString());
        Design design;
        LogCapture log;
        // -1 stands for a refusal, where a successful call gives the index of the new layer.
        EXPECT_EQ(design.document.addLayerWithStyleUnitAtPath(file.path, QString(), 0), -1);
        EXPECT_EQ(design.document.layerCount(), 4);
        EXPECT_FALSE(design.document.undoManager()->canUndo());
        if (file.logged) {
            EXPECT_TRUE(log.messages().join('\n').contains(QLatin1String(file.logged)));
        }
    }
}

TEST_F(GX3DocumentEditingOperationsTest, AKeyReadIsAStepOfItsOwn)
{
    Design design;
    const QList<QVariantMap> before = archives(design.document);
    GXUndoManager& undo = *design.document.undoManager();
    undo.beginUndoGrouping();
    // The call passes a key and targets but no value. It must still register a step that can be
    // undone and redone, while the layers' archives stay as they were.
    design.document.setValueKeyForTargets(QStringLiteral("title"), {design.layer(1), design.layer(2)});
    undo.endUndoGrouping();
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    EXPECT_EQ(archives(design.document), before);
}

TEST_F(GX3DocumentEditingOperationsTest, SnapTargetsAndBounds)
{
    Design design;
    // Every layer moving: only the document's edges.
    QList<GX3Layer*> all = design.document.layerPointers();
    // Just the left and right edges, 0 and 540. With all the layers moving, none of them may offer
    // its own sides as a target.
    EXPECT_EQ(design.document.snapArrayTargetXForLayers(all), (QList<double>{0, 540}));

    GX3Layer* shown = design.layer(1);
    shown->setBoundsWithoutBinding(QRectF(0, 0, 100, 50));
    GX3Layer* hidden = design.layer(2);
    hidden->setVisible(false);
    // The covered rectangle holds the strokes whether on or not.
    EXPECT_EQ(GX3Document::totalBoundsForLayers({shown, hidden}, 10),
              shown->extentBoundForResizingDoc().adjusted(-10, -10, 10, 10));
    // At the origin, a stray empty rectangle at (0, 0) would hardly show in the union. With the
    // layer at x = 300 it would pull the left edge back to -10, so the result must start from the
    // visible layer.
    shown->setBoundsWithoutBinding(QRectF(300, 0, 100, 50));
    EXPECT_EQ(GX3Document::totalBoundsForLayers({shown, hidden}, 10).left(),
              shown->extentBoundForResizingDoc().left() - 10);
    // With nothing visible the bounds are empty at the origin, and the margin of 10 on each side
    // makes them 20 x 20 from (-10, -10).
    EXPECT_EQ(GX3Document::totalBoundsForLayers({hidden}, 10), QRectF(-10, -10, 20, 20));

    // A 100 x 50 box centred at (50, 25), turned by 90 degrees.
    auto turned = rectangleLayer(QRectF(0, 0, 100, 50));
    turned->setAngle(90);
    const QRectF extent = GX3Document::extentBoundsForLayers({turned.get()});
    // A quarter turn swaps the half sizes, 50 and 25, about the centre (50, 25): left is 50 - 25 =
    // 25, top is 25 - 50 = -25, and the size is 50 x 100. The tolerance takes up the rounding of
    // the rotation.
    core3test::expectRectNear(extent, QRectF(25, -25, 50, 100), 1e-9);
}

TEST_F(GX3DocumentEditingOperationsTest, ReplacementsThatCannotBeUndoneAreRefused)
{
    // In the last case index 1 is valid and 9 is not. The archives must still be unchanged, so a
    // set has to be checked as a whole before the first layer is taken out.
    const std::vector<std::pair<const char*, std::function<void(Design&)>>> refused = {
        {"unequal counts", [](Design& d) { d.document.replaceWithUndoOldLayersIndexSets({IndexSet{1}, IndexSet{2}}, {{rectangleLayer(QRectF(0, 0, 1, 1))}}); }},
        {"an empty set", [](Design& d) { d.document.replaceWithUndoOldLayersIndexSets({IndexSet{}}, {{rectangleLayer(QRectF(0, 0, 1, 1))}}); }},
        {"an index past the end", [](Design& d) { d.document.replaceWithUndoOldLayersIndexSets({IndexSet{1, 9}}, {{rectangleLayer(QRectF(0, 0, 1, 1))}}); }},
    };
    for (const auto& [name, apply] : refused) {
        SCOPED_TRACE(name);
        Design design;
        const QList<QVariantMap> before = archives(design.document);
        // Made after the Design, so a message from building the document cannot pass for the
        // refusal.
        LogCapture log;
        apply(design);
        EXPECT_EQ(archives(design.document), before);
        EXPECT_FALSE(design.document.undoManager()->canUndo());
        EXPECT_FALSE(log.messages().isEmpty());
    }
}

TEST_F(GX3DocumentEditingOperationsTest, ClosingAsksAWorkingWizard)
{
    Design design;
    Wizard wizard;
    design.window.wizard = &wizard;
    // With an idle wizard the answer is the argument itself. A working wizard turns even `true`
    // into a refusal, as the calls below show.
    EXPECT_FALSE(design.document.documentShouldClose(false));
    EXPECT_TRUE(design.document.documentShouldClose(true));
    wizard.working = true;
    wizard.visible = true;
    EXPECT_FALSE(design.document.documentShouldClose(true));
    EXPECT_EQ(wizard.closes, 1);
    // Hidden, it is shown so that the user can decide.
    wizard.visible = false;
    EXPECT_FALSE(design.document.documentShouldClose(true));
    EXPECT_EQ(wizard.shows, 1);
    EXPECT_TRUE(design.document.shouldSavePreview());
}

// The controller's close consults the document also when it has nothing to
// ask: an unedited design with a working wizard stays open, unasked.
TEST_F(GX3DocumentEditingOperationsTest, TheControllersCloseConsultsAWorkingWizard)
{
    // The override exists because the base class needs one. The test hands over its own document,
    // so the null result is not used.
    struct Controller : DocumentController
    {
        std::unique_ptr<Document> makeDocumentOfType(const QString&) override { return nullptr; }
    };
    // Answers Cancel if it is asked after all, so a needless question would both raise the count
    // and keep the document open at the second close.
    struct NeverAsked : DocumentControllerDelegate
    {
        CloseAnswer shouldCloseEditedDocument(Document*) override
        {
            ++questions;
            return CloseAnswer::Cancel;
        }
        QString savePathForDocument(Document*, Document::SaveOperation, QString*) override { return {}; }
        void presentError(const QString&) override {}
        int questions = 0;
    };
    // The window outlives the controller and the document it deletes.
    SelectingWindow window;
    Wizard wizard;
    window.wizard = &wizard;
    NeverAsked delegate;
    Controller controller;
    controller.setDelegate(&delegate);
    wizard.working = true;
    wizard.visible = true;
    // The controller takes ownership, and the cast is valid because the object passed in is a
    // GX3Document. The pointer may be used until the close that succeeds.
    auto* document = static_cast<GX3Document*>(controller.addDocument(std::make_unique<GX3Document>()));
    document->setWritesPreviews(false);
    document->setWindowController(&window);
    // An edited document would bring the delegate's question into play, so the refusal below could
    // not be put down to the wizard.
    ASSERT_FALSE(document->isDocumentEdited());

    EXPECT_FALSE(controller.closeDocument(document));
    EXPECT_EQ(wizard.closes, 1);
    EXPECT_EQ(controller.documents().size(), 1);
    // The wizard is the one thing that changes between the two closes. After the second the
    // document is gone, so what follows asks just the controller and the delegate.
    wizard.working = false;
    EXPECT_TRUE(controller.closeDocument(document));
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_EQ(delegate.questions, 0);
}
