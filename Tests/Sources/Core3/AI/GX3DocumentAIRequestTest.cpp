/*
 * Checks how a document turns the wizard's parameter set into the body of a request to the AI
 * service, and how the parameters, results and styles travel with saved documents. A
 * GXAIPropertyStorage is serialised to a map, prepareLayerForAIRequest works out the final values
 * from it, and GXAIServiceMessages::encodeJSON writes the text that is compared. The later tests
 * save packages into the fixture's container folder and open them with fresh documents, so what
 * they read must have come from disk. The styles live in a GXAIStore that the document only refers
 * to.
 */
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/AI/GXAIServiceMessages.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a document with one layer and an empty style store in the test's own container.
// The document holds a plain pointer to the store, and members are destroyed in reverse order, so
// the store is declared first and outlives the document.
class GX3DocumentAIRequestTest : public OwnContainerTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the defaults and the container used below are its
        // members.
        OwnContainerTest::SetUp();
        store = std::make_unique<GXAIStore>(GXAIServiceSettings(), *defaults,
                                            container.filePath(QStringLiteral("AI Styles")));
        document.setWritesPreviews(false);
        // This size comes back as the width and height of the request and as the size of pictures
        // rendered from the design.
        document.setSize(QSizeF(540, 300));
        document.addLayer(core3test::rectangleLayer(QRectF(40, 40, 200, 120)));
        document.setAIStore(store.get());
    }

    // The parameter set's form as the wizard hands it, with a snapshot.
    QVariantMap paramsOf(const GXAIPropertyStorage& set)
    {
        // With a snapshot in the map the request takes its picture from there; the test without a
        // snapshot leaves this entry out to have the design rendered.
        QVariantMap params = set.serializeUsingSeed(QString());
        params.insert(QStringLiteral("imageData"), QByteArray("snapshot-jpeg-bytes"));
        return params;
    }

    std::unique_ptr<GXAIStore> store;
    GX3Document document;
};

} // namespace

TEST_F(GX3DocumentAIRequestTest, TheDefaultBody)
{
    GXAIPropertyStorage set;
    const QVariantMap request = document.prepareLayerForAIRequest(document.layerAtIndex(0), paramsOf(set));
    const std::optional<QByteArray> json = GXAIServiceMessages::encodeJSON(request);
    // The text is compared whole, so it also fixes the order of the keys and the form of the
    // numbers: real values keep a fraction even when whole (300.0, 0.0), while counts and codes
    // have none. The image entry is the snapshot's bytes in Base64.
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json,
              R"({"controlnet_conditioning_scale":0.75,"guidance_scale":2.5,"height":300.0,)"
              R"("image":"c25hcHNob3QtanBlZy1ieXRlcw==","image_depth":"","negative_prompt":"","no_cache":true,)"
              R"("num_inference_steps":10,"num_outputs":1,"prompt":"","prompt_only":true,"refiner_koef":0.8,)"
              R"("sampler_name":"K_EULER","sampler_name_new":"euler","scheduler":"normal","seed":-1,)"
              R"("size_type":0,"strength":0.0,"style_amount":1.0,"upscale_rate":2,"use_cn_canny":false,)"
              R"("use_cn_depth":false,"use_cn_segment":true,"use_cn_segment_preprocessing":false,)"
              R"("use_custom_mask":false,"use_lineart":false,"use_refiner":true,"use_remove_background":1,)"
              R"("use_upscale":false,"width":540.0})");
    // The text above has 30 keys, and so has the map, which shows that the encoder left none out.
    EXPECT_EQ(request.size(), 26 + 4);
}

TEST_F(GX3DocumentAIRequestTest, TheTwoImageSwitches)
{
    // Each row sets the two switches and lists what follows. Without the shape the conditioning
    // scale drops to 0, without the look the strength drops to 0 and prompt_only is set, and only
    // with both off is the picture left out.
    const struct
    {
        bool keepShape;
        bool useLook;
        double shapeScale;
        double strength;
        bool promptOnly;
        bool segment;
        bool imageSent;
    } rows[] = {
        {true, true, 0.75, 0.7, false, true, true},
        {true, false, 0.75, 0.0, true, true, true},
        {false, true, 0.0, 0.7, false, false, true},
        {false, false, 0.0, 0.0, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.keepShape << row.useLook);
        GXAIPropertyStorage set;
        set.setAiUseKeepOriginalShape(row.keepShape);
        set.setAiUseSourceDesignStyle(row.useLook);
        set.setAiSegmentControlCheck(false); // forced on while the shape is used
        // Depth is switched on exactly in the rows that do not keep the shape, where the request
        // must turn it off again.
        set.setAiDepthCheck(!row.keepShape);
        set.setAiUsePreprocessingCheck(true);
        // The snapshot is in the parameters for all rows, so a missing picture in the last one is
        // the work of the switches.
        const QVariantMap request = document.prepareLayerForAIRequest(nullptr, paramsOf(set));
        EXPECT_DOUBLE_EQ(request.value(QStringLiteral("controlnet_conditioning_scale")).toDouble(), row.shapeScale);
        EXPECT_DOUBLE_EQ(request.value(QStringLiteral("strength")).toDouble(), row.strength);
        EXPECT_EQ(request.value(QStringLiteral("prompt_only")).toBool(), row.promptOnly);
        EXPECT_EQ(request.value(QStringLiteral("use_cn_segment")).toBool(), row.segment);
        // Can fail only in the rows without the shape, the ones where depth was switched on above.
        EXPECT_FALSE(request.value(QStringLiteral("use_cn_depth")).toBool() && !row.keepShape);
        EXPECT_TRUE(request.value(QStringLiteral("use_cn_segment_preprocessing")).toBool()) << "left as set";
        EXPECT_EQ(!request.value(QStringLiteral("image")).toString().isEmpty(), row.imageSent);
    }
}

TEST_F(GX3DocumentAIRequestTest, NumbersSeedsAndStyle)
{
    GXAIPropertyStorage set;
    set.setAiParam1(7.1);
    set.setAiPrompt(QStringLiteral("stone"));
    set.setAiUseSeedCheck(true);
    // Only the leading digits count as the seed, so this text gives 123.
    set.setAiSeed(QStringLiteral("123abc"));
    set.setAiUseStyle(true);
    set.setAiStyleName(QStringLiteral("Gold"));
    set.setAiStyleAmount(0.5);
    store->addAIStyle({{QStringLiteral("version"), 1}, {QStringLiteral("prompt"), QStringLiteral("golden")}},
                      QStringLiteral("Gold"), true);
    QVariantMap request = document.prepareLayerForAIRequest(nullptr, paramsOf(set));
    const QByteArray json = *GXAIServiceMessages::encodeJSON(request);
    // 7.1 passes through single precision on its way into the request, which shows as
    // 7.099999904632568 once it is written out as a double.
    EXPECT_TRUE(json.contains(R"("guidance_scale":7.099999904632568)")) << json.constData();
    EXPECT_TRUE(json.contains(R"("seed":123,)"));
    // The style's prompt is appended in brackets, followed by the amount with six decimals, so 0.5
    // reads 0.500000.
    EXPECT_EQ(request.value(QStringLiteral("prompt")).toString(), QStringLiteral("stone, (golden)0.500000"));
    EXPECT_DOUBLE_EQ(request.value(QStringLiteral("style_amount")).toDouble(), 0.5);

    set.setAiUseSeedCheck(false);
    set.setAiStyleName(QStringLiteral("Nobody"));
    // The seed text is still set but its switch is off, so -1 is sent. The store has no style of
    // the new name, so the prompt stays bare and the amount goes back to 1.0, although 0.5 is
    // still in the set.
    request = document.prepareLayerForAIRequest(nullptr, paramsOf(set));
    EXPECT_EQ(request.value(QStringLiteral("seed")).toLongLong(), -1);
    EXPECT_EQ(request.value(QStringLiteral("prompt")).toString(), QStringLiteral("stone"));
    EXPECT_DOUBLE_EQ(request.value(QStringLiteral("style_amount")).toDouble(), 1.0);

    QVariantMap inHouse = paramsOf(set);
    // An extra entry put into the form by hand has to be carried over into the request.
    inHouse.insert(QStringLiteral("trevik_edition"), true);
    EXPECT_TRUE(document.prepareLayerForAIRequest(nullptr, inHouse).value(QStringLiteral("trevik_edition")).toBool());
}

TEST_F(GX3DocumentAIRequestTest, DepthPictures)
{
    GX3Layer* layer = document.layerAtIndex(0);
    // 0.25 and 0.75 are exact in binary, so the checks below can compare the floats for plain
    // equality.
    layer->setDepthMapMin(0.25f);
    layer->setDepthMapMax(0.75f);
    GXAIPropertyStorage set;
    set.setAiGenerateCustomMaskCheck(true);

    // The user's own depth picture goes as it is, in lines of 64.
    const QByteArray own(100, 'd');
    set.setAiCustomDepthImageData(own);
    QVariantMap request = document.prepareLayerForAIRequest(layer, paramsOf(set));
    const QString depth = request.value(QStringLiteral("image_depth")).toString();
    // 100 bytes make 136 Base64 characters, broken into lines of 64, 64 and 8. Decoding skips the
    // line breaks, so the whole string can be turned back at once.
    EXPECT_EQ(depth.split(QStringLiteral("\r\n")).first().size(), 64);
    EXPECT_EQ(QByteArray::fromBase64(depth.toLatin1()), own);

    // No picture and no layer: no entry at all.
    set.setAiCustomDepthImageData(QByteArray());
    request = document.prepareLayerForAIRequest(nullptr, paramsOf(set));
    // Tests for the key itself, because an entry that is present but empty means something else:
    // that is what the request holds when the mask switch is off.
    EXPECT_FALSE(request.contains(QStringLiteral("image_depth")));

    // The layer's depth picture, its range put back.
    request = document.prepareLayerForAIRequest(layer, paramsOf(set));
    const QImage rendered =
        QImage::fromData(QByteArray::fromBase64(request.value(QStringLiteral("image_depth")).toString().toLatin1()));
    // Rendering the depth picture changes the layer's depth range and drawing mode for a while.
    // The checks that follow make sure that both are back afterwards, since the layer belongs to
    // the user's document.
    EXPECT_EQ(rendered.size(), QSize(540, 300));
    EXPECT_EQ(layer->depthMapMin(), 0.25f);
    EXPECT_EQ(layer->depthMapMax(), 0.75f);
    EXPECT_EQ(layer->drawingMode(), GX3LayerExport::kDrawingModeWhole);

    // A render that fails (a design without a size) still puts the range back.
    document.setSize(QSizeF(0, 0));
    request = document.prepareLayerForAIRequest(layer, paramsOf(set));
    EXPECT_FALSE(request.contains(QStringLiteral("image_depth")));
    // The range has to be restored on the failing path too, not only after a finished render.
    EXPECT_EQ(layer->depthMapMin(), 0.25f);
    EXPECT_EQ(layer->depthMapMax(), 0.75f);

    // Without the mask switch the entry is empty.
    set.setAiGenerateCustomMaskCheck(false);
    EXPECT_EQ(document.prepareLayerForAIRequest(layer, paramsOf(set)).value(QStringLiteral("image_depth")).toString(),
              QString());
}

TEST_F(GX3DocumentAIRequestTest, TheDesignPictureIsRenderedWithoutASnapshot)
{
    GXAIPropertyStorage set;
    // No imageData is added here, which is what makes the document render its own picture.
    QVariantMap params = set.serializeUsingSeed(QString());
    const QVariantMap request = document.prepareLayerForAIRequest(nullptr, params);
    const QImage design =
        QImage::fromData(QByteArray::fromBase64(request.value(QStringLiteral("image")).toString().toLatin1()));
    EXPECT_EQ(design.size(), QSize(540, 300));
}

TEST_F(GX3DocumentAIRequestTest, TheParameterSetAndResultsTravelInThePackage)
{
    // Edited through key paths as the wizard's controls write.
    GXAIPropertyStorage* set = document.aiProperties();
    // The names are key paths given as strings, so a misspelt one shows up only as a false return
    // at run time; hence the assertions.
    ASSERT_TRUE(set->setValueForKeyPath(QStringLiteral("aiPrompt"), QStringLiteral("molten gold")));
    ASSERT_TRUE(set->setValueForKeyPath(QStringLiteral("aiParam1"), 7.1));
    ASSERT_TRUE(set->setValueForKeyPath(QStringLiteral("aiSamplerIndexNew"), 8));
    ASSERT_TRUE(set->setValueForKeyPath(QStringLiteral("aiUseSeedCheck"), true));
    ASSERT_TRUE(set->setValueForKeyPath(QStringLiteral("aiSeed"), QStringLiteral("1234567")));
    QImage result(64, 32, QImage::Format_RGB32);
    result.fill(Qt::darkYellow);
    QByteArray png;
    {
        // The buffer writes into png and is closed at the end of this scope, before the bytes are
        // used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        result.save(&buffer, "PNG");
    }
    // One history entry with the parameters used, the index of the chosen picture, and two
    // parallel lists: the decoded pictures and their PNG bytes. The function returns a reference,
    // so this assignment replaces the document's history.
    document.aiGeneratedHistoryArray() = {QVariantMap{{GX3Document::key_params, set->serialize()},
                                                      {GX3Document::key_imageIndex, 0},
                                                      {GX3Document::key_images, QVariantList{result}},
                                                      {GX3Document::key_imagesData, QVariantList{png}}}};
    const QString path = container.filePath(QStringLiteral("AI.gyx4"));
    ASSERT_TRUE(document.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
    // The package is a folder. The file numbers start at 001, so the picture at index 0 is
    // aimage_001.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/Resources/AImages/aimage_001.png")));
    QFile thread(path + QStringLiteral("/doc.thread"));
    ASSERT_TRUE(thread.open(QIODevice::ReadOnly));
    EXPECT_FALSE(thread.readAll().contains("test-token")) << "no token in a document";

    GX3Document opened;
    ASSERT_TRUE(opened.openURL(path).isOk());
    ASSERT_TRUE(opened.hasAiProperties());
    GXAIPropertyStorage* read = opened.aiProperties();
    EXPECT_TRUE(read->isLoaded());
    EXPECT_EQ(read->aiPrompt(), QStringLiteral("molten gold"));
    // The package keeps the full double, so 7.1 comes back unrounded; single precision comes in
    // only when a request is made.
    EXPECT_DOUBLE_EQ(read->aiParam1(), 7.1);
    EXPECT_EQ(read->aiSamplerIndexNew(), 8u);
    EXPECT_EQ(read->aiSeed(), QStringLiteral("1234567"));
    EXPECT_EQ(read->serialize(), set->serialize());
    // The count is asserted before first() is called, which is not allowed on an empty list.
    ASSERT_EQ(opened.aiGeneratedHistoryArray().size(), 1);
    const QVariantMap entry = opened.aiGeneratedHistoryArray().first();
    ASSERT_EQ(GX3Document::aiHistoryResultCount(entry), 1);
    EXPECT_EQ(opened.aiHistoryResult(entry, 0).size(), QSize(64, 32));
}

TEST_F(GX3DocumentAIRequestTest, AGalleryDesignBringsItsStyleIntoTheStore)
{
    // Saves a plain design, then rewrites the property list in its doc.thread so that it carries a
    // style and parameters naming it. The checks inside are EXPECT because ASSERT needs a function
    // that returns nothing, and this one returns the path.
    const auto packageWithStyle = [this](const QString& file, const QString& styleName, int version) {
        GX3Document design;
        design.setWritesPreviews(false);
        design.addLayer(core3test::rectangleLayer(QRectF(0, 0, 50, 50)));
        const QString path = container.filePath(file);
        EXPECT_TRUE(design.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
        QVariantMap params = GXAIPropertyStorage::defaults();
        params.insert(QStringLiteral("style_name"), styleName);
        QVariantMap archive = PropertyList::readFile(path + QStringLiteral("/doc.thread"))->toMap();
        archive.insert(GX3Document::key_aiParams,
                       QVariantMap{{GX3Document::key_params, params},
                                   {QStringLiteral("aiStyle"),
                                    QVariantMap{{QStringLiteral("version"), version},
                                                {QStringLiteral("prompt"), QStringLiteral("brushed steel")},
                                                {QStringLiteral("imageData"), QByteArray("png")}}}});
        QFile thread(path + QStringLiteral("/doc.thread"));
        EXPECT_TRUE(thread.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when the function returns and its QFile is destroyed, so a document
        // opened afterwards finds the complete text.
        thread.write(*PropertyList::writeXml(archive));
        return path;
    };

    // Opened as the gallery opens a design: its source known first.
    const QString gallery = packageWithStyle(QStringLiteral("Steel.gyx4"), QStringLiteral("Steel"), 2);
    GX3Document fromGallery;
    fromGallery.setSourceURL(gallery);
    // The style is not taken over on opening, as the document has no store yet; that happens in
    // setAIStore, so the order source, open, store matters.
    ASSERT_TRUE(fromGallery.openURL(gallery).isOk());
    fromGallery.setAIStore(store.get());
    const QVariantMap steel = store->aiStyles().value(QStringLiteral("Steel")).toMap();
    EXPECT_EQ(steel.value(QStringLiteral("prompt")).toString(), QStringLiteral("brushed steel"));
    // The folder ID is the name of the folder that holds the package, which here is the container
    // itself.
    EXPECT_EQ(steel.value(QStringLiteral("folderID")).toString(), QFileInfo(container.path()).fileName());

    // Any other document keeps its style to itself.
    const QString own = packageWithStyle(QStringLiteral("Own.gyx4"), QStringLiteral("Copper"), 1);
    // Opened without setSourceURL, the one difference in procedure from the case above. The style
    // stays out of the store but can still be read from the document.
    GX3Document opened;
    ASSERT_TRUE(opened.openURL(own).isOk());
    opened.setAIStore(store.get());
    EXPECT_FALSE(store->aiStyles().contains(QStringLiteral("Copper")));
    EXPECT_EQ(opened.documentAIStyle().value(QStringLiteral("prompt")).toString(), QStringLiteral("brushed steel"));

    // A name that cannot name a file is skipped.
    const QString hostile = packageWithStyle(QStringLiteral("Hostile.gyx4"), QStringLiteral("../../escape"), 1);
    GX3Document bad;
    bad.setSourceURL(hostile);
    // The document itself must open normally; only its style is left out.
    ASSERT_TRUE(bad.openURL(hostile).isOk());
    bad.setAIStore(store.get());
    // The one style in the store is still Steel from the first case, so neither later document has
    // added any.
    EXPECT_EQ(store->aiStyles().size(), 1);
}
