/*
 * Drives the copy, paste, select and undo paths of a document window and compares the layers
 * before and after. A test builds a document, hands it to a window, sets the selection and runs a
 * command by name; the payload travels through the system clipboard, and the result is read from
 * the layers' units, the undo manager or the canvas's pixels. The tests on malformed data put raw
 * bytes on the clipboard instead of copying. Clipboard and workspace locations are shared by the
 * whole process, so they are reset around each test, and the document is declared before its
 * window so that it outlives it.
 */
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXTextureParameters.h"
#include "Tests/Support/TestWorkspace.h"
#include "Tests/Support/WindowCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using GXTextureParameters::BindingInfo;

// Holds only what is shared by the process; each test makes its own document and window, so no
// selection or undo history passes from one test to the next.
class GXWindowClipboardCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests add post effects by class name, such as GXBlurFilter, so the filters are
        // registered before any layer is made.
        GXFilterCatalog::registerAll();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        // Whether a paste is enabled depends on what the clipboard holds, so content left by an
        // earlier test would change the results.
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        // Done while folder still exists: the members are destroyed only after TearDown.
        GXWorkspace::setLocations({});
    }

    // A document of 800 × 600 with a layer of each given kind (true: 3D).
    static std::unique_ptr<GX3Document> makeDocument(const QList<bool>& kinds)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(kinds[i], document->size());
            layer->setTitle(QStringLiteral("L%1").arg(i));
            layer->setSize(QSizeF(200, 100));
            // A step of 220 with a width of 200 leaves gaps of 20: three layers start at 0, 220
            // and 440 and end at 640. A fourth would end at 860, outside the document's width of
            // 800.
            layer->setOriginPoint(QPointF(220.0 * double(i), 100));
            document->addLayer(layer);
        }
        return document;
    }

    // Goes through the same validation as a menu item would, so a command that is disabled at that
    // moment does not count as run. The sender may be left out for commands that do not look at
    // it.
    static bool run(GXWindowController& window, const QByteArray& action, QObject* sender = nullptr)
    {
        return runWindowCommand(window, action, sender);
    }

    // Keeps the order of the effects, so comparing two lists checks their sequence as well as
    // their members. An entry without an id gives an empty string and still takes its place in the
    // list.
    static QStringList effectIds(const GX3Layer& layer)
    {
        QStringList ids;
        for (const QVariant& effect : layer.dataProvider2D()->postEffects())
            ids << effect.toMap().value(QStringLiteral("id")).toString();
        return ids;
    }

    // Replaces the whole clipboard with a single format. The clipboard takes ownership of the mime
    // object, so it must not be deleted here.
    static void setClipboard(const QString& type, const QByteArray& data)
    {
        auto* mime = new QMimeData;
        mime->setData(type, data);
        QApplication::clipboard()->setMimeData(mime);
    }

    // Must outlive the use of the workspace locations, which is why both are members and not
    // locals of SetUp.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// With the post-effect table focused the four commands are the effects';
// otherwise the layers' (Copy puts the layers on the clipboard).
TEST_F(GXWindowClipboardCommandsTest, FocusChoosesBetweenEffectsAndLayers)
{
    std::unique_ptr<GX3Document> document = makeDocument({false, false});
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    // Gives the effect table its one row, row 0, which is made the current one below.
    document->layerAtIndex(0)->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"),
                                                               QStringLiteral("Blur"), 0);
    // The effect was added straight to the layer after the selection was made, so the controls are
    // brought up to date before the table is used.
    window.updateControls();
    QStringList ran;
    // The recorders replace the real effect commands, so the test sees which of the two command
    // sets was chosen without changing any effect.
    GXWindowController::EffectClipboardCommands effects;
    effects.copyEffect = [&](QObject*) { ran << QStringLiteral("copy"); };
    effects.pasteEffect = [&](QObject*) { ran << QStringLiteral("paste"); };
    effects.duplicateEffect = [&](QObject*) { ran << QStringLiteral("duplicate"); };
    effects.deleteEffect = [&](QObject*) { ran << QStringLiteral("delete"); };
    window.setEffectClipboardCommands(effects);

    window.show();
    QApplication::setActiveWindow(&window);
    GXEffectTableView* table = window.styleController()->effectsDistortionTableView();
    ASSERT_NE(table, nullptr);
    // The table's own window may be a parked one: focus goes where it is.
    table->window()->show();
    // Focus is set before and after the activation: in an inactive window setFocus() only marks
    // the widget that gets the focus once the window becomes active.
    table->setFocus(Qt::OtherFocusReason);
    QApplication::setActiveWindow(table->window());
    table->setFocus(Qt::OtherFocusReason);
    // Checked on both sides: Qt's view of the focus first, then the window's own answer, which is
    // what the commands go by.
    ASSERT_EQ(QApplication::focusWidget(), table);
    ASSERT_TRUE(window.isEffectTableFocused());
    // The effect commands need a row to act on, and row 0 is the blur added above.
    table->setCurrentCell(0, 0);
    // Paste is validated before it runs, so the clipboard has to hold the effect type. The list
    // may be empty because the recorder never reads it.
    setClipboard(GXPasteboardTypes::DistortionEffectPBoardType, GXWorkspace::XMLData(QVariantList{}));
    for (const char* action : {"copy:", "paste:", "duplicate:", "delete:"})
        EXPECT_TRUE(run(window, action)) << action;
    // Each command has to reach its own recorder exactly once and in the order of the loop; a
    // swapped pair or a double call would show here.
    EXPECT_EQ(ran, (QStringList{"copy", "paste", "duplicate", "delete"}));
    // Opened below the last row, the menu offers no row to act on.
    table->setProperty("clickedRow", -1);
    // Only validation is asked for: the command is still known, hence true, but it is disabled.
    // The current cell is still row 0, so the clicked row of -1 takes precedence over it.
    GXCommandState state;
    ASSERT_TRUE(window.validateCommand("copy:", state));
    EXPECT_FALSE(state.enabled);
    // An invalid QVariant removes a dynamic property, so the clicked row of -1 does not affect the
    // rest of the test.
    table->setProperty("clickedRow", QVariant());

    window.editView()->setFocus(Qt::OtherFocusReason);
    QApplication::setActiveWindow(&window);
    window.editView()->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(window.isEffectTableFocused());
    // Emptied so that the last check can tell that copying the layer called none of the effect
    // recorders.
    ran.clear();
    EXPECT_TRUE(run(window, "copy:"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GXPasteboardTypes::GlyphexLayerPBoardType));
    EXPECT_TRUE(ran.isEmpty());
}

// Select All takes every layer, and none of a document without layers.
TEST_F(GXWindowClipboardCommandsTest, SelectAllTakesEveryLayer)
{
    // Zero is the edge case: the command has to succeed and leave an empty selection. With 3
    // layers the expected set is 0, 1 and 2.
    for (int count : {0, 1, 3}) {
        std::unique_ptr<GX3Document> document = makeDocument(QList<bool>(count, false));
        GXWindowController window;
        window.setDocument(document.get());
        ASSERT_TRUE(run(window, "selectAll:"));
        IndexSet all;
        for (int i = 0; i < count; ++i)
            all.insert(i);
        EXPECT_EQ(window.editView()->selectedLayerIndexes(), all) << count;
    }
}

// Paste Style of a 2D layer changes only the 2D layers of the selection:
// their style and post effects become the copied ones, in the copied order;
// one undo gives back the old style and effects with their parameters.
TEST_F(GXWindowClipboardCommandsTest, PasteStyleOnto2DLayersIsUndoneWhole)
{
    // Layer 0 is the source, layer 1 the 2D target, and layer 2 is a 3D layer that is selected for
    // the paste but must come out unchanged.
    std::unique_ptr<GX3Document> document = makeDocument({false, false, true});
    GX3Layer* source = document->layerAtIndex(0);
    GX3Layer* target = document->layerAtIndex(1);
    GX3Layer* other3D = document->layerAtIndex(2);
    source->styleUnit2D()->gradientUnit()->setColor(QColor(0, 0, 255));
    source->styleUnit2D()->strokeUnit()->setIsStroke(true);
    source->styleUnit2D()->shadowUnit()->setIsShadow(true);
    source->styleUnit2D()->maskUnit()->setIsMask(true);
    // The last argument is the position in the list: blur at 0 and mask at 1, the order the target
    // has to show after the paste.
    source->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), QStringLiteral("Blur"), 0);
    source->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXMaskFilter"), QStringLiteral("Mask"), 1);
    const QStringList sourceEffects = effectIds(*source);
    GXPropertyDict* blur = source->dataProvider2D()->parametersForPostEffect(sourceEffects[0]);
    ASSERT_NE(blur, nullptr);
    // Set before the copy to show that an effect travels with its parameters and not only by name.
    blur->setValue(QStringLiteral("inputRadius"), 7.5);

    // The target gets a colour and an effect of its own, different from the source's, so that both
    // the replacement and its undo can be seen.
    target->styleUnit2D()->gradientUnit()->setColor(QColor(255, 0, 0));
    target->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXDistortionFilter"),
                                            QStringLiteral("Displacement"), 0);
    const QStringList targetEffects = effectIds(*target);
    target->dataProvider2D()->parametersForPostEffect(targetEffects[0])->setValue(QStringLiteral("inputScale"), 3.0);
    // Taken from the 3D layer; its whole archive is compared afterwards, so a change to any
    // serialized part of its 3D style would be noticed.
    const QVariantMap target3DBefore = other3D->styleUnit3D()->serialize();

    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    ASSERT_TRUE(run(window, "copyStyle:"));
    // A mixed selection on purpose: the paste has to sort out the 3D layer by itself instead of
    // refusing the selection as a whole.
    window.editView()->setSelectedLayerIndexes(IndexSet{1, 2});
    ASSERT_TRUE(run(window, "applyStyle:"));

    EXPECT_EQ(target->styleUnit2D()->gradientUnit()->color(), QColor(0, 0, 255));
    EXPECT_TRUE(target->styleUnit2D()->strokeUnit()->isStroke());
    EXPECT_TRUE(target->styleUnit2D()->shadowUnit()->isShadow());
    // The pasted effects carry the ids of the source's effects, which is why the next lookup on
    // the target can use sourceEffects[0].
    EXPECT_EQ(effectIds(*target), sourceEffects);
    GXPropertyDict* pasted = target->dataProvider2D()->parametersForPostEffect(sourceEffects[0]);
    ASSERT_NE(pasted, nullptr);
    EXPECT_DOUBLE_EQ(pasted->value(QStringLiteral("inputRadius")).toDouble(), 7.5);
    EXPECT_EQ(other3D->styleUnit3D()->serialize(), target3DBefore);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Paste Style"));

    // A single undo has to bring back both the colour and the effect list, so the paste may not be
    // split into several steps.
    document->undoManager()->undo();
    EXPECT_EQ(target->styleUnit2D()->gradientUnit()->color(), QColor(255, 0, 0));
    EXPECT_EQ(effectIds(*target), targetEffects);
    // Looked up afresh by id: the paste replaced the target's effects, so a pointer taken before
    // it should not be relied on.
    GXPropertyDict* restored = target->dataProvider2D()->parametersForPostEffect(targetEffects[0]);
    ASSERT_NE(restored, nullptr);
    EXPECT_DOUBLE_EQ(restored->value(QStringLiteral("inputScale")).toDouble(), 3.0);

    // Redo is checked as well, so the undo step has to hold the pasted state besides the old one.
    document->undoManager()->redo();
    EXPECT_EQ(target->styleUnit2D()->gradientUnit()->color(), QColor(0, 0, 255));
    EXPECT_EQ(effectIds(*target), sourceEffects);
}

// A layer made from a pasted picture (tag 102) keeps its texture.
TEST_F(GXWindowClipboardCommandsTest, PasteStyleKeepsThePictureOfTag102)
{
    // Layer 0 is the source; layers 1 and 2 start with the same texture and differ only in the
    // tag, so the tag alone explains the different outcome.
    std::unique_ptr<GX3Document> document = makeDocument({false, false, false});
    document->layerAtIndex(0)->styleUnit2D()->textureUnit()->setDataRef(QStringLiteral("Textures/source.png"));
    document->layerAtIndex(0)->styleUnit2D()->gradientUnit()->setColor(QColor(0, 128, 0));
    for (qsizetype i : {1, 2})
        document->layerAtIndex(i)->styleUnit2D()->textureUnit()->setDataRef(QStringLiteral("Textures/own.png"));
    document->layerAtIndex(1)->setTag(GX3Layer::kTagConvertedPictureLayer);
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    ASSERT_TRUE(run(window, "copyStyle:"));
    window.editView()->setSelectedLayerIndexes(IndexSet{1, 2});
    ASSERT_TRUE(run(window, "applyStyle:"));
    // Only the texture is held back. The green fill still reaches the tagged layer, while the
    // untagged layer 2 takes over the source's texture.
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->textureUnit()->dataRef(), QStringLiteral("Textures/own.png"));
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->gradientUnit()->color(), QColor(0, 128, 0));
    EXPECT_EQ(document->layerAtIndex(2)->styleUnit2D()->textureUnit()->dataRef(), QStringLiteral("Textures/source.png"));
}

// Paste Style of a 3D layer changes only the 3D layers; undo restores them.
TEST_F(GXWindowClipboardCommandsTest, PasteStyleOnto3DLayers)
{
    std::unique_ptr<GX3Document> document = makeDocument({true, false, true});
    GX3Layer* source = document->layerAtIndex(0);
    GX3Layer* target = document->layerAtIndex(2);
    source->styleUnit3D()->materialUnit()->setMaterialTemplate(QStringLiteral("Metal/Gold"));
    target->styleUnit3D()->materialUnit()->setMaterialTemplate(QStringLiteral("Simple/Simple_01"));
    // Layer 1 is left out of the selection below; its archive is compared to show that the paste
    // does not reach beyond the selected layers.
    const QVariantMap layer2DBefore = document->layerAtIndex(1)->styleUnit2D()->serialize();
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    ASSERT_TRUE(run(window, "copyStyle:"));
    window.editView()->setSelectedLayerIndexes(IndexSet{2});
    ASSERT_TRUE(run(window, "applyStyle:"));
    EXPECT_EQ(target->styleUnit3D()->materialUnit()->materialTemplate(), QStringLiteral("Metal/Gold"));
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->serialize(), layer2DBefore);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Paste Style"));
    document->undoManager()->undo();
    EXPECT_EQ(target->styleUnit3D()->materialUnit()->materialTemplate(), QStringLiteral("Simple/Simple_01"));
}

// What is no layer style is refused whole: nothing changes, no undo step.
TEST_F(GXWindowClipboardCommandsTest, HostileStylePayloadsAreRefused)
{
    // A list with one serialized layer. Its element leads the oversized list below, so that case
    // begins with a genuine layer and has to be refused for its length.
    const QByteArray layerArchive = [] {
        const std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, QSizeF(800, 600));
        return GXWorkspace::XMLData(QVariantList{layer->serialize()});
    }();
    // More archives than a paste takes, the first a layer.
    QVariantList many{GXWorkspace::dictionaryFromXMLData(layerArchive).toList().first()};
    // One layer plus kMaxPasteItems empty dictionaries make one entry more than the limit.
    for (qsizetype i = 0; i < GXView::kMaxPasteItems; ++i)
        many.append(QVariantMap{});
    const struct
    {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"wrong root", GXWorkspace::XMLData(QVariantMap{{QStringLiteral("layer is3D"), false}})},
        {"keyed archive",
         GXWorkspace::XMLData(QVariantMap{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                          {QStringLiteral("$objects"), QVariantList{}}})},
        {"first element not a dictionary", GXWorkspace::XMLData(QVariantList{42, QVariantMap{}})},
        {"empty list", GXWorkspace::XMLData(QVariantList{})},
        {"not a property list", QByteArray("<plist><array><dict><key>x")},
        {"huge count", GXWorkspace::XMLData(many)},
        {"fill colour given as a number", [] {
             // Starts from a genuine archive and spoils one value two levels down, so the refusal
             // has to come from checking the kinds of nested values and not from a missing part.
             const std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, QSizeF(800, 600));
             QVariantMap archive = layer->serialize();
             QVariantMap style = archive.value(QStringLiteral("style unit")).toMap();
             QVariantMap gradient = style.value(QStringLiteral("gradient unit")).toMap();
             // Makes sure that the key is really in the archive; otherwise the insert below would
             // only add an unknown key and the case would test something else.
             EXPECT_TRUE(gradient.contains(QStringLiteral("fill color")));
             gradient.insert(QStringLiteral("fill color"), 12);
             // toMap() returns copies, so the changed map has to be put back at each level, from
             // the inside out, or the archive would keep its old colour.
             style.insert(QStringLiteral("gradient unit"), gradient);
             archive.insert(QStringLiteral("style unit"), style);
             return GXWorkspace::XMLData(QVariantList{archive});
         }()},
        {"colour given as a number",
         GXWorkspace::XMLData(QVariantList{QVariantMap{{QStringLiteral("layer is3D"), false},
                                                       {QStringLiteral("style unit"), 12}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Document> document = makeDocument({false});
        GX3Layer* layer = document->layerAtIndex(0);
        // A paste replaces the post effects too, so the layer gets one whose loss would show if a
        // payload were applied in part.
        layer->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), QStringLiteral("Blur"), 0);
        const QVariantMap before = layer->serialize();
        GXWindowController window;
        window.setDocument(document.get());
        window.editView()->setSelectedLayerIndexes(IndexSet{0});
        setClipboard(GXPasteboardTypes::GlyphexLayerStylePBoardType, c.data);
        // Called directly and not through run(), because the test needs the method's own answer to
        // the payload.
        EXPECT_FALSE(window.applyStyle());
        EXPECT_EQ(layer->serialize(), before);
        // This holds only because the preparation above leaves no undo step either, so a step
        // found here would come from the refused paste.
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
}

namespace {

// A texture well for the tests: answers with its key path, unit and object.
class Well : public QObject, public GXTextureParameters::BindingSource
{
public:
    // Filled by the tests in the order key path, unit, object. Either the unit or the object may
    // be null: with a unit the values belong to it, otherwise the key path is followed from the
    // object.
    BindingInfo info;
    // Ignores the binding's name, so one well stands for a single binding.
    BindingInfo infoForBinding(const QString&) const override { return info; }
};

} // namespace

// The slot examples: a mask onto an effect's well (only the keys the effect
// holds), the texture fill's offset onto a mask, the spray's colourising
// texture onto its distribution map, the pan pair reset; each paste is one
// undo step.
TEST_F(GXWindowClipboardCommandsTest, TextureParametersMoveBetweenWellsBySlot)
{
    std::unique_ptr<GX3Document> document = makeDocument({false});
    GX3Layer* layer = document->layerAtIndex(0);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});

    // The mask through the well's own unit.
    GX3MaskUnit* mask = style->maskUnit();
    // Four values different from the effect's own are set, so each one that is carried over, or
    // left out, can be told apart below.
    mask->setDataRef(QStringLiteral("Masks/Mask13.jpg"));
    mask->setTextureScale(2.0);
    mask->setTextureAngle(30.0);
    mask->setIsInverse(true);
    Well maskWell;
    // The well names its unit directly, so no object is given.
    maskWell.info = {QStringLiteral("selected.styleUnit2D.maskUnit.dataRef"), mask, nullptr};
    QAction copyItem;
    ASSERT_TRUE(window.copyTextureParameters(maskWell.info));

    // An effect that holds texture, scale and rotation but no inversion.
    const QString effect = layer->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"),
                                                                  QStringLiteral("Blur"), 0);
    GXPropertyDict* parameters = layer->dataProvider2D()->parametersForPostEffect(effect);
    ASSERT_NE(parameters, nullptr);
    // These keys decide what a paste can write: texture, scale, rotation and pan have a place
    // here, but there is no inputInvert.
    parameters->setDictionary({{QStringLiteral("inputTexture_dataRef"), QStringLiteral("Masks/Mask27.jpg")},
                               {QStringLiteral("inputScale"), 1.0},
                               {QStringLiteral("inputRotation"), 0.0},
                               {QStringLiteral("inputX_Pan"), QStringLiteral("4.0")},
                               {QStringLiteral("inputY_Pan"), QStringLiteral("5.0")},
                               {QStringLiteral("Visible"), true}});
    Well effectWell;
    // The key path includes the effect's id, and the object is the layer's data provider rather
    // than the layer itself.
    effectWell.info = {QStringLiteral("postEffect.") + effect + QStringLiteral(".inputTexture_dataRef"), nullptr,
                       layer->dataProvider2D()};
    ASSERT_TRUE(window.pasteTextureParameters(effectWell.info));
    EXPECT_EQ(parameters->value(QStringLiteral("inputTexture_dataRef")).toString(), QStringLiteral("Masks/Mask13.jpg"));
    // The names differ between the two wells, so values are matched by meaning: the mask's texture
    // scale of 2.0 lands on inputScale and its angle of 30 on inputRotation.
    EXPECT_DOUBLE_EQ(parameters->value(QStringLiteral("inputScale")).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(parameters->value(QStringLiteral("inputRotation")).toDouble(), 30.0);
    // The mask was inverted, but the effect holds no such key; the paste leaves it out instead of
    // adding it.
    EXPECT_FALSE(parameters->value(QStringLiteral("inputInvert")).isValid());
    // The mask's offset ("phase") lands on "Pan", which sets both pan inputs.
    EXPECT_EQ(parameters->value(QStringLiteral("Pan")).toPointF(), QPointF(0, 0));
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager()->undo();
    EXPECT_EQ(parameters->value(QStringLiteral("inputTexture_dataRef")).toString(), QStringLiteral("Masks/Mask27.jpg"));
    EXPECT_DOUBLE_EQ(parameters->value(QStringLiteral("inputScale")).toDouble(), 1.0);
    // Nothing is left to undo after one step, so the paste was a single step and the setters used
    // in the preparation recorded none.
    EXPECT_FALSE(document->undoManager()->canUndo());

    // The texture fill's offset is written under "phase" and reaches the mask.
    style->textureUnit()->setPhase(QPointF(0.002, 0.003));
    Well textureWell;
    textureWell.info = {QStringLiteral("selected.styleUnit2D.textureUnit.dataRef"), style->textureUnit(), nullptr};
    ASSERT_TRUE(window.copyTextureParameters(textureWell.info));
    // Reads the clipboard back with the decoder to check the key names themselves: the fill's
    // offset has to be stored under the common name phase, or a mask could not pick it up.
    const Result<QVariantMap> copied = GXTextureParameters::decode(
        QApplication::clipboard()->mimeData()->data(GXTextureParameters::pasteboardType));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->contains(QStringLiteral("phase")));
    EXPECT_FALSE(copied->contains(QStringLiteral("transPhase")));
    Well maskTarget;
    // No unit this time: the selected layer is the object, and the unit has to be found by way of
    // the key path.
    maskTarget.info = {QStringLiteral("selectedLayersController.selection.styleUnit2D.maskUnit.dataRef"), nullptr,
                       window.editView()->selectedLayer()};
    // Replaces the long path set above with one that starts at the layer, matching the object
    // given with it.
    maskTarget.info.keyPath = QStringLiteral("styleUnit2D.maskUnit.dataRef");
    ASSERT_TRUE(window.pasteTextureParameters(maskTarget.info));
    // The fill and the mask keep their offsets in different scales: 0.002 and 0.003 on the texture
    // fill arrive as 2.0 and 3.0 on the mask, a factor of 1000. The tolerance allows for rounding
    // in that conversion.
    EXPECT_NEAR(mask->phase().x(), 2.0, 1e-9);
    EXPECT_NEAR(mask->phase().y(), 3.0, 1e-9);

    // The spray's colourising texture onto its distribution map: slots 0 to 5.
    GX3PictureSprayUnit* spray = style->pictureSprayUnit();
    // Three different numbers, so a value that ends up in the wrong slot would be noticed.
    spray->setColorizeTextureScale(0.7);
    spray->setColorizeTextureAmount(0.9);
    spray->setColorizeTextureAngle(45.0);
    Well colorize;
    colorize.info = {QStringLiteral("styleUnit2D.pictureSprayUnit.colorizeTextureDataRef"), nullptr, layer};
    ASSERT_TRUE(window.copyTextureParameters(colorize.info));
    Well distribution;
    distribution.info = {QStringLiteral("styleUnit2D.pictureSprayUnit.distrMapDataRef"), nullptr, layer};
    // Taken after the copy and before the paste, to show that pasting onto the distribution map
    // does not write back to the colourising texture of the same unit.
    const double amountBefore = spray->colorizeTextureAmount();
    ASSERT_TRUE(window.pasteTextureParameters(distribution.info));
    // The scale of 0.7 and the angle of 45 move to the properties of the distribution map,
    // although both wells belong to the same spray unit.
    EXPECT_DOUBLE_EQ(spray->distrMapScale(), 0.7);
    EXPECT_DOUBLE_EQ(spray->distrMapAngle(), 45.0);
    EXPECT_DOUBLE_EQ(spray->colorizeTextureAmount(), amountBefore);
}

// Texture parameters from the clipboard are read within limits and each
// value must be of its target key's kind: the rest is refused, nothing set.
TEST_F(GXWindowClipboardCommandsTest, HostileTextureParametersAreRefused)
{
    // A hundred entries, k0 to k99, each a harmless number: the values are of a simple kind, and
    // none of the names belongs to a mask.
    QVariantMap huge;
    for (int i = 0; i < 100; ++i)
        huge.insert(QStringLiteral("k%1").arg(i), i);
    const struct
    {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"wrong root", GXWorkspace::XMLData(QVariantList{QStringLiteral("dataRef")})},
        {"keyed archive",
         GXWorkspace::XMLData(QVariantMap{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                          {QStringLiteral("$top"), QVariantMap{}}})},
        {"huge count", GXWorkspace::XMLData(huge)},
        {"nested value", GXWorkspace::XMLData(QVariantMap{{QStringLiteral("dataRef"), QVariantList{1, 2}}})},
        {"a number where a picture belongs", GXWorkspace::XMLData(QVariantMap{{QStringLiteral("dataRef"), 5}})},
        {"a number where a point belongs", GXWorkspace::XMLData(QVariantMap{{QStringLiteral("phase"), 5}})},
        {"a word where a number belongs",
         GXWorkspace::XMLData(QVariantMap{{QStringLiteral("textureScale"), QStringLiteral("big")}})},
        {"not a property list", QByteArray("TextureParamInfo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Document> document = makeDocument({false});
        GX3Layer* layer = document->layerAtIndex(0);
        GXWindowController window;
        window.setDocument(document.get());
        // The mask unit is archived whole, so a payload that sets one value before it is refused
        // would still be noticed.
        const QVariantMap before = layer->styleUnit2D()->maskUnit()->serialize();
        setClipboard(GXTextureParameters::pasteboardType, c.data);
        // The test selects no layer; the binding itself says which object the paste is aimed at.
        const BindingInfo target{QStringLiteral("styleUnit2D.maskUnit.dataRef"), nullptr, layer};
        EXPECT_FALSE(window.pasteTextureParameters(target));
        EXPECT_EQ(layer->styleUnit2D()->maskUnit()->serialize(), before);
        // A refused paste must not leave an empty step behind either, as the user would then have
        // to undo something that never happened.
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
}

namespace {

// A widget point on the ink of the layer at `index`: the canvas picks layers
// by their pixels.
QPoint inkPoint(GXView& canvas, qsizetype index)
{
    // The search covers the layer's frame in document units, from the top left, in steps of 2.
    const QRectF box = canvas.document()->layers()[size_t(index)]->bounds();
    for (double y = box.top(); y < box.bottom(); y += 2)
        for (double x = box.left(); x < box.right(); x += 2) {
            // Rounded to a whole widget pixel, since that is what a mouse click can hit.
            const QPoint widget = canvas.documentToWidget().map(QPointF(x, y)).toPoint();
            // The rounded point is mapped back before picking, so the place tested is the one the
            // click will reach and not the unrounded one, which could lie just beside a thin
            // stroke.
            if (canvas.pickLayer(canvas.documentToWidget().inverted().map(QPointF(widget))) == index)
                return widget;
        }
    // If no point picks the layer, the centre is returned; the click may then miss, and the
    // caller's check of the selection reports it.
    return canvas.documentToWidget().map(box.center()).toPoint();
}

// How many of the canvas's pixels inside the layer's frame are of the
// colour: near it in each channel.
int pixelsNear(const QImage& image, GXView& canvas, qsizetype index, const QColor& colour)
{
    // A grabbed image is measured in device pixels, while the canvas's transform gives widget
    // coordinates.
    const qreal ratio = image.devicePixelRatio();
    const QRectF frame = canvas.documentToWidget().mapRect(canvas.document()->layers()[size_t(index)]->bounds());
    // With a ratio of 2, for example, a frame at (30, 40) of 150 by 55 becomes (60, 80) of 300 by
    // 110. It is then widened to whole pixels and cut to the image, so pixelColor() is never asked
    // for a point outside.
    const QRect area = QRectF(frame.topLeft() * ratio, frame.size() * ratio).toAlignedRect().intersected(image.rect());
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the <=. For an
    // empty area they lie before top() and left(), so the loops do not run and the count is 0.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A channel may differ by at most 39. For the blue (20, 40, 220) red may reach 59,
            // while the other layer's red (220, 30, 20) starts at 181, so no pixel counts for both
            // colours; blended edge pixels may count for neither.
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                && std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

// From the keyboard, as a user would: Copy Style on a blue layer, a click on
// a red one, Paste Style: the red layer's pixels turn blue; Undo gives the
// canvas back as it was.
TEST_F(GXWindowClipboardCommandsTest, CopyAndPasteStyleFromTheKeyboardRepaintTheCanvas)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(800, 600));
    const QColor colours[] = {QColor(20, 40, 220), QColor(220, 30, 20)};
    // The frames run from 60 to 360 and from 420 to 720, so they do not overlap and stay inside
    // the document's width of 800; pixels counted in one frame are not the other layer's.
    for (int i = 0; i < 2; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        // The texts differ only in their last digit, so both layers cover nearly the same number
        // of pixels. The comparison of the two blue areas below depends on this.
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i), 60.0)));
        layer->setBoundsWithoutBinding(QRectF(QPointF(60 + 360 * i, 240), QSizeF(300, 110)));
        // A plain colour fill, so that the colour set next is the one that is drawn.
        layer->styleUnit2D()->setFillType(GX3StyleUnit2D::FillColor);
        layer->styleUnit2D()->gradientUnit()->setColor(colours[i]);
        document->addLayer(layer);
    }
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    // Key sequences reach the window's shortcuts only while it is active, so the test stops here
    // if it does not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GXView* canvas = window.editView();

    // Selects through the canvas's own picking, which is why the point has to lie on the glyphs
    // and not just inside the frame.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, inkPoint(*canvas, 0));
    ASSERT_EQ(canvas->selectedLayerIndexes(), IndexSet{0});
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    // Confirms that the shortcut ran the style command; a plain copy of the layer would have used
    // another format.
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GXPasteboardTypes::GlyphexLayerStylePBoardType));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, inkPoint(*canvas, 1));
    ASSERT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});
    // Layers may be drawn after a render in the background: wait for them.
    const auto grabbed = [canvas] { return canvas->grab().toImage(); };
    // More than 200 matching pixels in each frame show that the text itself has been drawn, not
    // just a few stray pixels.
    const auto bothShown = [&] {
        const QImage image = grabbed();
        return pixelsNear(image, *canvas, 0, colours[0]) > 200 && pixelsNear(image, *canvas, 1, colours[1]) > 200;
    };
    ASSERT_TRUE(QTest::qWaitFor(bothShown, 5000));
    // Grabbed with layer 1 already selected, so any selection marks are in the picture too. The
    // selection has to stay the same up to the comparison after the undo.
    const QImage before = grabbed();
    const int blueSource = pixelsNear(before, *canvas, 0, colours[0]);
    // No blue in the red layer's frame to begin with, so the blue counted there later can only
    // come from the paste.
    EXPECT_EQ(pixelsNear(before, *canvas, 1, colours[0]), 0);

    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    // The model has to change at once; only the drawing may follow later and is waited for.
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->gradientUnit()->color(), colours[0]);
    // The pasted layer is drawn in the source's colour, as much of it as the
    // source shows of its own.
    const auto blueShown = [&] {
        const QImage image = grabbed();
        // The old colour has to be gone completely, and the new area may differ from the source's
        // by a tenth: with 1000 blue pixels in the source, 900 to 1100 are accepted.
        return pixelsNear(image, *canvas, 1, colours[1]) == 0
               && std::abs(pixelsNear(image, *canvas, 1, colours[0]) - blueSource) <= blueSource / 10;
    };
    EXPECT_TRUE(QTest::qWaitFor(blueShown, 5000));

    QTest::keySequence(&window, QKeySequence::Undo);
    // The whole image is compared, not only the layer's frame, and again and again for up to 5
    // seconds, since the canvas may be redrawn late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grabbed() == before; }, 5000));
}

// A picture well's menu reaches the commands through the router: its items
// name them without the colon and the menu's delegate is the well.
TEST_F(GXWindowClipboardCommandsTest, WellMenusReachTheTextureCommands)
{
    std::unique_ptr<GX3Document> document = makeDocument({false});
    GX3Layer* layer = document->layerAtIndex(0);
    GXWindowController window;
    window.setDocument(document.get());
    GX3MaskUnit* mask = layer->styleUnit2D()->maskUnit();
    mask->setTextureScale(1.75);
    Well well;
    well.info = {QStringLiteral("styleUnit2D.maskUnit.dataRef"), nullptr, layer};
    // On the stack although it has a parent: it is declared after the window and so destroyed
    // first, which takes it off the parent's list before the parent would delete it. The well is
    // declared earlier and outlives the menu that points to it.
    QMenu menu(&window);
    // Stored as a plain QObject pointer, the type the variant has to hold when it is read back.
    menu.setProperty(GXTextureParameters::menuDelegateProperty, QVariant::fromValue<QObject*>(&well));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    copy->setProperty("action", QByteArray("copyTextureParamInfo"));
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    paste->setProperty("action", QByteArray("pasteTextureParamInfo"));
    GXCommandsRouter* router = GXCommandsRouter::shared();
    // Attached after both items have been added and given their action names, before the menu is
    // announced for the first time.
    router->attachMenu(&menu);

    // Calls the signal by name, which lets the router set the state of the items without opening a
    // menu that would wait for input.
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    EXPECT_TRUE(copy->isEnabled());
    // The clipboard was cleared in SetUp, so there is nothing to paste yet, while the copy needs
    // only the well.
    EXPECT_FALSE(paste->isEnabled());
    copy->trigger();
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GXTextureParameters::pasteboardType));
    // Moves the mask away from the copied 1.75, so that the paste has something visible to
    // restore.
    mask->setTextureScale(0.5);
    // Needed a second time: the items are enabled or disabled when the menu is about to show, and
    // triggering a disabled action does nothing.
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    EXPECT_DOUBLE_EQ(mask->textureScale(), 1.75);
    // Goes back to 0.5, the value just before the paste, and not to the copied 1.75.
    document->undoManager()->undo();
    EXPECT_DOUBLE_EQ(mask->textureScale(), 0.5);
}
