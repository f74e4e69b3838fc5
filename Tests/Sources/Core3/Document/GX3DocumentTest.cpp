// The document model: its layer list and queries, groups, size, the refresh
// notifications and the archive ("doc.thread") with its rules.
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using core3test::LogCapture;
using core3test::rectangleLayer;

namespace {

// Builds on the shared rectangle fixture. With an empty title the setter is skipped, so the layer
// keeps whatever title rectangleLayer gave it.
std::shared_ptr<GX3Layer> layerAt(const QRectF& frame, qint64 tag = 0, const QString& title = QString())
{
    std::shared_ptr<GX3Layer> layer = rectangleLayer(frame);
    layer->setTag(tag);
    if (!title.isEmpty())
        layer->setTitle(title);
    return layer;
}

// Counts the notifications of one name posted by the document.
struct Posted
{
    // Subscribes with the document as sender, so posts from a second document in the same test are
    // not counted. The lambda captures this, so an instance has to stay where it was constructed;
    // the QObject member already rules out copying.
    Posted(const GX3Document& document, const QString& name)
    {
        NotificationCenter::defaultCenter().addObserver(name, &document, &context, [this](const Notification& n) {
            ++count;
            last = n.userInfo;
        });
    }
    QObject context;
    int count = 0;
    // Holds the userInfo of the latest post only; each new one overwrites it.
    QVariantMap last;
};

// The window side as far as the document talks to it.
struct RecordingWindow : GX3DocumentWindowInterface
{
    void synchronizeWindowTitleWithDocumentName() override { ++titleSyncs; }
    // A constant, so that the zoom requested after a size change is predictable:
    // UndoStepsMarkTheDocumentEdited expects 0.5 with this scale in place.
    double currentScale() const override { return 2.0; }
    void zoomToValue(double value) override { zooms.append(value); }
    void centerView() override { ++centers; }
    void drawingLayersCheck() override { ++layerChecks; }
    void layersContentChanged() override { ++contentChanges; }
    void changeWindowsItemTitle(const QString& title) override { windowsItemTitles.append(title); }
    int titleSyncs = 0;
    QList<double> zooms;
    int centers = 0;
    int layerChecks = 0;
    int contentChanges = 0;
    QStringList windowsItemTitles;
};

// Writes the document and parses the bytes again, so tests compare what a reader of the archive
// would see and not the in-memory state. The parse result is dereferenced unchecked, so
// documentData() has to yield a readable property list; a root that is not a dictionary comes back
// as an empty map.
QVariantMap archiveOf(GX3Document& document)
{
    return PropertyList::read(document.documentData())->toMap();
}

} // namespace

// A container and defaults of the test's own.
class GX3DocumentTest : public OwnContainerTest
{
};

TEST_F(GX3DocumentTest, NewDocumentDefaults)
{
    GX3Document document;
    // The default size is also the base for other expectations here: the centred insertion points,
    // the state after undo, the background rule and the fallback for unusable archive sizes.
    EXPECT_EQ(document.size(), QSizeF(540, 300));
    EXPECT_EQ(document.units(), 0);
    EXPECT_EQ(document.layerCount(), 0);
    EXPECT_EQ(document.hueAngle(), 0.0);
    EXPECT_EQ(document.colorSaturation(), 1.0);
    EXPECT_EQ(document.colorBrightness(), 0.0);
    EXPECT_FALSE(document.colorizeLayers());
    // Zero means no archive has been loaded; ArchiveRoundTrip expects kArchiveVersion after
    // loading.
    EXPECT_EQ(document.buildVersion(), 0.0);
    EXPECT_FALSE(document.hasAiProperties());
    EXPECT_FALSE(document.isBroken());
}

TEST_F(GX3DocumentTest, InsertionPointCentresAndSteps)
{
    GX3Document document;
    const auto layer = layerAt(QRectF(0, 0, 100, 50));
    // Index 0 centres the layer: (540 - 100) / 2 = 220 and (300 - 50) / 2 = 125. Each further
    // index moves it 10 right and takes 10 off y, so index 3 gives 220 + 30 = 250 and 125 - 30 =
    // 95.
    const struct
    {
        qsizetype index;
        QPointF expected;
    } rows[] = {{0, {220, 125}}, {1, {230, 115}}, {3, {250, 95}}};
    for (const auto& row : rows)
        EXPECT_EQ(document.insertionPointForLayer(*layer, row.index), row.expected) << row.index;
}

TEST_F(GX3DocumentTest, LayerQueries)
{
    GX3Document document;
    document.addLayer(layerAt(QRectF(0, 0, 10, 10), 100, QStringLiteral("A")));
    document.addLayer(layerAt(QRectF(0, 0, 10, 10), 0, QStringLiteral("B")));
    document.addLayer(layerAt(QRectF(0, 0, 10, 10), 100, QStringLiteral("B")));
    // Layers 0 and 2 both carry tag 100 and the higher index wins. The title lookup below goes the
    // other way: "B" is at 1 and 2, and 1 is returned.
    EXPECT_EQ(document.indexOfLayerWithTag(100), 2);
    EXPECT_EQ(document.indexOfLayerWithTag(7), -1);
    EXPECT_EQ(document.indexOfLayerWithTitle(QStringLiteral("B")), 1);
    // Reversed indexes count from the top of the list: with three layers, 0 maps to 3 - 1 - 0 = 2.
    EXPECT_EQ(document.layerAtReversedIndex(0), document.layerAtIndex(2));
    const QString id = document.layerAtIndex(1)->identifier();
    EXPECT_EQ(document.layerWithIdentifier(id), document.layerAtIndex(1));
    EXPECT_EQ(document.indexOfLayer(document.layerAtIndex(1)), 1);
    {
        LogCapture log;
        // -1 is what the index queries return for "not found", so passing it on gives null without
        // a log line. An index past the end also gives null but is logged, which is why the log is
        // checked between the two calls.
        EXPECT_EQ(document.layerAtIndex(-1), nullptr);
        EXPECT_TRUE(log.messages().isEmpty());
        EXPECT_EQ(document.layerAtIndex(3), nullptr);
        ASSERT_EQ(log.messages().size(), 1);
        EXPECT_TRUE(log.messages().first().contains(QStringLiteral("out of bounds {1;3} - Untitled")));
    }
    {
        // Indexes past the end are skipped, with a log line.
        LogCapture log;
        // The result follows the layer order, 0 then 2, whatever order the indexes were written
        // in.
        const QList<GX3Layer*> picked = document.layersAtIndexSet({2, 0, 9});
        EXPECT_EQ(picked, (QList<GX3Layer*>{document.layerAtIndex(0), document.layerAtIndex(2)}));
        EXPECT_EQ(log.messages().size(), 1);
    }
    // The identifiers are listed top layer first on purpose. With false the result is put back
    // into layer order, 0 then 2; with true it comes out as 2 then 0.
    const QStringList ids{document.layerAtIndex(2)->identifier(), document.layerAtIndex(0)->identifier()};
    EXPECT_EQ(document.arrangedLayersWithIdentifiers(ids, false),
              (QList<GX3Layer*>{document.layerAtIndex(0), document.layerAtIndex(2)}));
    EXPECT_EQ(document.arrangedLayersWithIdentifiers(ids, true),
              (QList<GX3Layer*>{document.layerAtIndex(2), document.layerAtIndex(0)}));
    // This lookup keeps the order of the identifiers it is given, and an unknown one is dropped
    // instead of leaving a null in the list.
    EXPECT_EQ(document.layersWithIdentifiers(ids + QStringList{QStringLiteral("none")}),
              (QList<GX3Layer*>{document.layerAtIndex(2), document.layerAtIndex(0)}));
}

TEST_F(GX3DocumentTest, TextLayerIsTheTopmostVisibleOne)
{
    GX3Document document;
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document.size());
    // The document shares this layer with the test, so the later setVisible(true) on the local
    // pointer changes what the document answers without adding the layer again.
    text->setVisible(false);
    document.addLayer(text);
    document.addLayer(layerAt(QRectF(0, 0, 10, 10)));
    // The hidden text layer is passed over, and the visible rectangle above it does not count as
    // text, so nothing is found.
    EXPECT_EQ(document.indexOfTextLayer(), -1);
    text->setVisible(true);
    EXPECT_EQ(document.indexOfTextLayer(), 0);
}

TEST_F(GX3DocumentTest, GroupSelections)
{
    GX3Document document;
    for (int i = 0; i < 3; ++i)
        document.addLayer(layerAt(QRectF(0, 0, 10, 10)));
    // Plain pointers into the document's list; the document keeps the layers alive for the rest of
    // the test.
    GX3Layer* a = document.layerAtIndex(0);
    GX3Layer* b = document.layerAtIndex(1);
    GX3Layer* c = document.layerAtIndex(2);
    const QStringList group{a->identifier(), b->identifier()};
    document.setGroupSelections({group});
    EXPECT_EQ(document.groupSelectionsForLayers({a, b}), QList<QStringList>{group});
    // A layer outside any stored group is returned as a group of one.
    EXPECT_EQ(document.groupSelectionsForLayers({c}), QList<QStringList>{QStringList{c->identifier()}});
    // Input runs from the top layer down, output from the bottom up, so the group of a comes
    // before c. Naming a alone is enough to get its whole group, including b.
    EXPECT_EQ(document.groupSelectionsForReversedLayers({c, a}),
              (QList<QStringList>{group, QStringList{c->identifier()}}));
    // The set variant leaves out lone layers unless the second argument is true. For a, b and c
    // together that means one entry, the stored group, with c dropped.
    EXPECT_TRUE(document.groupSelectionSetForLayers({c}).isEmpty());
    EXPECT_EQ(document.groupSelectionSetForLayers({c}, true).size(), 1);
    EXPECT_EQ(document.groupSelectionSetForLayers({a, b, c}).size(), 1);
}

TEST_F(GX3DocumentTest, SizeChangeIsUndoableAndSetsTheOrientation)
{
    GX3Document document;
    document.setDocumentSizeWithUndo(QSizeF(400, 400), 2);
    // A square does not count as landscape: the width has to exceed the height.
    EXPECT_FALSE(document.isLandscape());
    EXPECT_EQ(document.units(), 2);
    document.undoManager()->undo();
    // One undo step has to restore size, units and orientation together, since all three were
    // changed by the single call above.
    EXPECT_EQ(document.size(), QSizeF(540, 300));
    EXPECT_EQ(document.units(), 0);
    EXPECT_TRUE(document.isLandscape());
}

TEST_F(GX3DocumentTest, UndoStepsMarkTheDocumentEdited)
{
    GX3Document document;
    RecordingWindow window;
    document.setWindowController(&window);
    Posted edited(document, GX3Document::GXDocumentChangedEditedState);
    UndoManager& undo = *document.undoManager();
    // The explicit group makes the size change one closed undo step; the edited state and its
    // single notification are checked after the group ends.
    undo.beginUndoGrouping();
    document.setDocumentSizeWithUndo(QSizeF(800, 200), 3);
    undo.endUndoGrouping();
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(edited.count, 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("CHANGE_DOCUMENT_SIZE"));
    EXPECT_EQ(window.titleSyncs, 1);
    // The size change asks the window for one title sync, one zoom and one centring. These are
    // checked before undo and redo, which may call the window again.
    EXPECT_EQ(window.zooms, QList<double>{0.5});
    EXPECT_EQ(window.centers, 1);
    undo.undo();
    // Undoing the only step brings the change count back to the unedited state, and that
    // transition is posted too, making two notifications.
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(edited.count, 2);
    undo.redo();
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(document.size(), QSizeF(800, 200));
    EXPECT_TRUE(document.isLandscape());
    // Redo has to carry the print orientation along with the size; otherwise an 800 by 200
    // document could print upright.
    EXPECT_EQ(document.printInfo().orientation, Document::PrintInfo::Orientation::Landscape);
}

TEST_F(GX3DocumentTest, TheWindowsMenuEntryFollowsTheFile)
{
    GX3Document document;
    RecordingWindow window;
    document.setWindowController(&window);
    // No file is written here, only the path is used: the menu title is the file name without
    // folder and extension. Clearing the path brings back "Untitled".
    document.setFileURL(container.filePath(QStringLiteral("Poster.gyx4")));
    document.setFileURL(QString());
    EXPECT_EQ(window.windowsItemTitles, (QStringList{QStringLiteral("Poster"), QStringLiteral("Untitled")}));
}

TEST_F(GX3DocumentTest, DocumentWindowsCountTowardsTheRequestSetPrompt)
{
    const QString count = QStringLiteral("GXDesignGalleryToSubscribeRequestPromptDialogShowCount");
    // Each row starts from a count of 2. It rises to 3 only when the no-disturb flag is off and no
    // address is stored; either one alone keeps it at 2.
    const struct
    {
        bool noDisturb;
        QString email;
        qint64 expected;
    } rows[] = {{false, {}, 3}, {true, {}, 2}, {false, QStringLiteral("a@b.c"), 2}};
    for (const auto& row : rows) {
        // Reset for every row, because the call under test adds to the stored value and one row's
        // result would leak into the next.
        defaults->setInteger(2, count);
        defaults->setBool(row.noDisturb, QStringLiteral("SubscribeFormNoDisturb"));
        // An empty address is passed as an invalid QVariant and not as an empty string, so the row
        // stands for a user who has never given one.
        defaults->setObject(row.email.isEmpty() ? QVariant() : QVariant(row.email), QStringLiteral("GXNewsDialogRequestUserEmail"));
        GX3Document::countDocumentWindowForRequestSetPrompt();
        EXPECT_EQ(defaults->integerForKey(count), row.expected);
    }

    struct Gallery : GXDesignGalleryInterface
    {
        void showRequestSetSheet() override { ++shown; }
        int shown = 0;
    } gallery;
    GX3Document document;
    // Without a gallery the request is a no-op. It is not kept for later either: after the gallery
    // is set, only the second call shows the sheet, so the count is 1.
    document.showRequestSetDialog();
    document.setDesignGallery(&gallery);
    document.showRequestSetDialog();
    EXPECT_EQ(gallery.shown, 1);
}

TEST_F(GX3DocumentTest, ResizeScalesAndBackgroundsCoverTheNewSize)
{
    GX3Document document;
    // Tag 100 marks a background. The resize doubles the width and triples the height; the
    // background takes the full new size, while the plain layer goes from 50 to 50 * 2 = 100 wide.
    document.addLayer(layerAt(QRectF(0, 0, 540, 300), 100));
    document.addLayer(layerAt(QRectF(10, 10, 50, 20)));
    document.resizeDocument(QSizeF(1080, 900));
    EXPECT_EQ(document.size(), QSizeF(1080, 900));
    EXPECT_EQ(document.layerAtIndex(0)->bounds(), QRectF(0, 0, 1080, 900));
    EXPECT_NEAR(document.layerAtIndex(1)->sizeWidth(), 100, 1e-6);
    // Sizes that would divide by zero or spread infinities are refused.
    for (const QSizeF& refused : {QSizeF(0, 10), QSizeF(qInf(), 5), QSizeF(-3, 4), QSizeF(qQNaN(), 1)}) {
        // The cases are a zero side, an infinite one, a negative one and a NaN. NaN compares false
        // with every number, so a bare "side <= 0" test would let it through.
        document.resizeDocument(refused);
        EXPECT_EQ(document.size(), QSizeF(1080, 900));
    }
}

TEST_F(GX3DocumentTest, RefreshNotificationsAndChangeCount)
{
    GX3Document document;
    Posted edited(document, GX3Document::GXDocumentChangedEditedState);
    Posted text(document, GX3Document::GXShouldValidateText);
    Posted view(document, GX3Document::GXValidateView);
    Posted layers(document, GX3Document::GXValidateLayers);
    Posted source(document, GX3Document::GXValidateSource);
    document.updateChangeCount(Document::ChangeType::Done);
    EXPECT_EQ(edited.count, 1);
    EXPECT_TRUE(document.isDocumentEdited());
    document.validateText(false);
    ASSERT_EQ(text.count, 1);
    // The type is checked as well as the value, because toBool() would also accept a number or a
    // string.
    EXPECT_EQ(text.last.value(QStringLiteral("isUpdateText")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(text.last.value(QStringLiteral("isUpdateText")).toBool());
    document.validateSourceForLayerIndex(3);
    EXPECT_EQ(source.last.value(QStringLiteral("indexLayer")).toULongLong(), 3u);

    // The view-and-layers hook registers itself, so undo and redo refresh
    // both the view and the layer list.
    UndoManager& undo = *document.undoManager();
    undo.beginUndoGrouping();
    // Going forward, the two calls together post each notification once. On undo each kind is
    // posted twice more, so the counts go from 1 to 3.
    document.prepareValidateViewAndLayersWithUndo();
    document.validateViewAndLayersWithUndo();
    undo.endUndoGrouping();
    EXPECT_EQ(view.count, 1);
    EXPECT_EQ(layers.count, 1);
    undo.undo();
    EXPECT_EQ(view.count, 3);
    EXPECT_EQ(layers.count, 3);
    // The hooks register again while undo runs, which is what leaves a redo step behind.
    EXPECT_TRUE(undo.canRedo());
}

// ---- The archive ------------------------------------------------------------------

TEST_F(GX3DocumentTest, ArchiveRoundTrip)
{
    GX3Document document;
    document.setSize(QSizeF(800, 600));
    document.addLayer(layerAt(QRectF(0, 0, 800, 600), 100, QStringLiteral("Back")));
    document.addLayer(layerAt(QRectF(30, 40, 100, 50), 0, QStringLiteral("Front")));
    document.setGroupSelections({{document.layerAtIndex(0)->identifier(), document.layerAtIndex(1)->identifier()}});
    // An animation with key frames: the document carries it through.
    document.addTimelinePoint(1.0);
    document.addTimelinePoint(1.5);
    document.setValueWithKeyPathForLayer(QPointF(60, 70), QStringLiteral("originPoint"), document.layerAtIndex(1));
    document.stopRecording(nullptr);
    const QVariantMap records = document.recorder()->serialize();
    // Guards the comparison further down: two empty record maps would be equal and prove nothing.
    ASSERT_FALSE(records.isEmpty());
    // Starts from the complete defaults and changes two values, so equality after reading does not
    // depend on whether loading fills in absent keys.
    QVariantMap params = GXAIPropertyStorage::defaults();
    params.insert(QStringLiteral("prompt"), QStringLiteral("stone"));
    params.insert(QStringLiteral("seed"), QStringLiteral("42"));
    const QVariantMap aiParams{{GX3Document::key_params, params}, {GX3Document::key_history, QVariantList{}}};
    QVariantMap stored = archiveOf(document);
    // Put into the archive by hand: the source document has no AI parameters of its own, so what
    // comes back can only have come through loading.
    stored.insert(GX3Document::key_aiParams, aiParams);

    GX3Document read;
    ASSERT_TRUE(read.loadDocumentData(stored));
    EXPECT_EQ(read.buildVersion(), GX3Document::kArchiveVersion);
    EXPECT_EQ(read.layerCount(), 2);
    EXPECT_EQ(read.size(), QSizeF(800, 600));
    // Saving the loaded document again and comparing the two maps covers the reader and the writer
    // in one go; a key lost on either side shows up here.
    const QVariantMap again = archiveOf(read);
    EXPECT_EQ(again.value(GX3Document::key_animationRecords).toMap(), records);
    EXPECT_EQ(again.value(GX3Document::key_aiParams).toMap(), aiParams);
    EXPECT_EQ(again.value(GX3Document::key_layers), stored.value(GX3Document::key_layers));
    EXPECT_EQ(again.value(GX3Document::key_groupSelection), stored.value(GX3Document::key_groupSelection));
    EXPECT_EQ(again.value(GX3Document::key_documentUnits).toLongLong(), 0);
}

TEST_F(GX3DocumentTest, ArchiveLeavesOutEmptyEntries)
{
    GX3Document document;
    (void)document.aiProperties();
    const QVariantMap archive = archiveOf(document);
    EXPECT_FALSE(archive.contains(GX3Document::key_layers));
    EXPECT_FALSE(archive.contains(GX3Document::key_groupSelection));
    EXPECT_FALSE(archive.contains(GX3Document::key_animationRecords));
    EXPECT_FALSE(archive.contains(GX3Document::key_aiParams)) << "never touched nor loaded";
    EXPECT_EQ(archive.value(GX3Document::key_version).toLongLong(), 1094);
    // Units default to points when an archive has none; below the oldest
    // version the document stays empty.
    GX3Document read;
    read.loadDocumentData({{GX3Document::key_version, 900}});
    EXPECT_EQ(read.units(), GX3Document::kUnitsPoints);
    GX3Document old;
    // The units entry is a probe: had an archive of version 100 been read at all, units would be 2
    // and not the initial 0.
    old.loadDocumentData({{GX3Document::key_version, 100}, {GX3Document::key_documentUnits, 2}});
    EXPECT_EQ(old.units(), 0);
}

TEST_F(GX3DocumentTest, ZeroSizeTakesTheFirstLayersExtent)
{
    const QRectF frame(10, 20, 300, 100);
    // Returns a new layer on each call, so normalizing the probe below does not alter the layer
    // that goes into the source document.
    const auto textLayer = [&] {
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, QSizeF(540, 300));
        layer->setBoundsWithoutBinding(frame);
        return layer;
    };
    const QRectF extent = [&] {
        auto probe = textLayer();
        // The expected extent is measured after normalizing the bounds; the raw frame of 300 by
        // 100 is not what the loaded document's size is compared with.
        GX3LayerHandles::normalizeBounds(*probe);
        return probe->extentBound();
    }();
    // With an empty extent the size comparison below would not show that anything was measured.
    ASSERT_GT(extent.width(), 0);
    GX3Document source;
    source.addLayer(textLayer());
    QVariantMap archive = archiveOf(source);
    archive.insert(GX3Document::key_documentSize, QStringLiteral("{0, 0}"));
    GX3Document read;
    read.loadDocumentData(archive);
    EXPECT_EQ(read.size(), extent.size());
    // The layer moves by the negated top-left corner of its extent, so that the extent starts at
    // the document's origin and fills it.
    EXPECT_EQ(read.layerAtIndex(0)->originPoint(), -extent.topLeft());

    // Nothing to measure: the default size stays, never a zero side.
    GX3Document empty;
    empty.loadDocumentData({{GX3Document::key_version, 1094}, {GX3Document::key_documentSize, QStringLiteral("{0, 0}")}});
    EXPECT_EQ(empty.size(), QSizeF(540, 300));
    GX3Document hostile;
    // One oversized and one negative side: the stored size is rejected as a whole and both sides
    // fall back to the default.
    hostile.loadDocumentData({{GX3Document::key_version, 1094}, {GX3Document::key_documentSize, QStringLiteral("{1e300, -4}")}});
    EXPECT_EQ(hostile.size(), QSizeF(540, 300));
}

TEST_F(GX3DocumentTest, BackgroundRule)
{
    // Frames are matched against the default 540 by 300. An x of 0.5 passes and 1.0 does not,
    // while a y of 1.0 is accepted; a height short by 0.8 passes and a width short by 2 fails. If
    // several layers fit, only the lowest gets the tag.
    const struct
    {
        const char* name;
        QList<QRectF> frames;
        qsizetype tagged; // -1: none
    } rows[] = {
        {"near the origin", {QRectF(0.5, 1.0, 540.5, 299.2)}, 0},
        {"x one off", {QRectF(1.0, 0, 540, 300)}, -1},
        {"too small", {QRectF(0, 0, 538, 300)}, -1},
        {"lowest of two", {QRectF(20, 20, 5, 5), QRectF(0, 0, 540, 300), QRectF(0, 0, 540, 300)}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GX3Document source;
        for (const QRectF& frame : row.frames)
            source.addLayer(layerAt(frame));
        GX3Document read;
        read.loadDocumentData(archiveOf(source));
        // Checks both directions: the expected layer has tag 100 and no other one does. The layers
        // were saved with tag 0, so the tag can only come from loading.
        for (qsizetype i = 0; i < read.layerCount(); ++i)
            EXPECT_EQ(read.layerAtIndex(i)->tag() == 100, i == row.tagged) << i;
    }
}

TEST_F(GX3DocumentTest, Version800GroupsNameLayersByTitle)
{
    GX3Document source;
    source.addLayer(layerAt(QRectF(0, 0, 10, 10), 0, QStringLiteral("One")));
    source.addLayer(layerAt(QRectF(0, 0, 10, 10), 0, QStringLiteral("One")));
    QVariantMap archive = archiveOf(source);
    // The writer stores the current version, so the old one is set by hand, together with groups
    // in the form that version used.
    archive.insert(GX3Document::key_version, 800);
    archive.insert(GX3Document::key_groupSelection,
                   QVariantList{QVariantList{QStringLiteral("One"), QStringLiteral("Nobody")}});
    GX3Document read;
    read.loadDocumentData(archive);
    ASSERT_EQ(read.groupSelections().size(), 1);
    // Two layers are called "One" and the first is taken; "Nobody" matches no layer and is
    // dropped. What remains is a group with one identifier.
    EXPECT_EQ(read.groupSelections().first(), QStringList{read.layerAtIndex(0)->identifier()});
}

TEST_F(GX3DocumentTest, AIResultNamesAndEntriesWithoutResults)
{
    GX3Document document;
    // AI properties that were never touched stay out of the archive, so a value is changed first.
    document.aiProperties()->setValueForKeyPath(QStringLiteral("aiPrompt"), QStringLiteral("x"));
    const QVariantMap params{{QStringLiteral("p"), 1}};
    document.aiGeneratedHistoryArray() = {
        QVariantMap{{GX3Document::key_params, params}},
        QVariantMap{{GX3Document::key_params, params},
                    {GX3Document::key_imageIndex, 2},
                    {GX3Document::key_imagesData, QVariantList{QByteArray("a"), QByteArray("b"), QByteArray("c")}}},
    };
    // With true the images are collected during this call, so aiHistoryImagesDataArray() has to be
    // read after it.
    QVariantMap archive = PropertyList::read(document.documentDataWithLayers({}, 1094, true))->toMap();
    QStringList names;
    for (const QVariantMap& image : document.aiHistoryImagesDataArray())
        names.append(image.value(GX3Document::key_imageName).toString());
    // The first image of an entry has its own prefix; the following ones are numbered from 02. The
    // trailing 002 is the same for all three because they belong to one history entry.
    EXPECT_EQ(names, (QStringList{QStringLiteral("aimage_002.png"), QStringLiteral("aiseqimage_02_002.png"),
                                  QStringLiteral("aiseqimage_03_002.png")}));
    EXPECT_EQ(archive.value(GX3Document::key_aiParams).toMap().value(GX3Document::key_history).toList().size(), 1)
        << "the entry without results is skipped";

    archive = PropertyList::read(document.documentDataWithLayers({}, 1094, false))->toMap();
    // With false the entry without results stays in, and the image list from the previous call is
    // emptied.
    EXPECT_EQ(archive.value(GX3Document::key_aiParams).toMap().value(GX3Document::key_history).toList().size(), 2);
    EXPECT_TRUE(document.aiHistoryImagesDataArray().isEmpty());
}

TEST_F(GX3DocumentTest, PreviewSizes)
{
    // The longer side is 2880, 1600 and 1600 pixels for previews and 720, 600 and 800 for
    // thumbnails. The shorter one keeps the proportions: 2880 * 300 / 540 = 1600 and 800 * 300 /
    // 600 = 400.
    const struct
    {
        QSizeF document;
        QSize preview;
        QSize thumbnail;
    } rows[] = {
        {{540, 300}, {2880, 1600}, {720, 400}},
        {{500, 500}, {1600, 1600}, {600, 600}},
        {{300, 600}, {800, 1600}, {400, 800}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GX3Document::previewPixelSize(row.document, GX3Document::previewFitScale(row.document, false)),
                  row.preview);
        EXPECT_EQ(GX3Document::previewPixelSize(row.document, GX3Document::previewFitScale(row.document, true)),
                  row.thumbnail);
    }
    // A document without area gives an empty pixel size instead of a division by zero.
    EXPECT_TRUE(GX3Document::previewPixelSize(QSizeF(0, 0), 1600).isEmpty());
    // A strip with a ratio of a million to one checks the upper limit.
    EXPECT_LE(GX3Document::previewFitScale(QSizeF(1e6, 1), false), 8192.0);
}

TEST_F(GX3DocumentTest, RenderedPreviewHasTheFitSize)
{
    GX3Document document;
    document.setSize(QSizeF(54, 30));
    document.addLayer(layerAt(QRectF(0, 0, 54, 30), 100));
    const QImage preview = document.previewImageWithFitSize(160, 1.0);
    // The longer side takes the 160 pixels; the other is 160 * 30 / 54 = 88.9, rounded to 89 and
    // not cut to 88.
    EXPECT_EQ(preview.size(), QSize(160, 89));
}

TEST_F(GX3DocumentTest, LayersFromDocumentData)
{
    GX3Document source;
    source.addLayer(layerAt(QRectF(0, 0, 10, 10)));
    // One real layer and one stray string: the unusable entry is skipped and the rest of the list
    // still loads. A root that is a dictionary instead of a list gives no layers.
    const QVariantList list{source.layerAtIndex(0)->serialize(), QStringLiteral("not a layer")};
    const auto layers = GX3Document::layersFromDocumentData(*PropertyList::writeXml(list));
    EXPECT_EQ(layers.size(), 1u);
    EXPECT_TRUE(GX3Document::layersFromDocumentData(*PropertyList::writeXml(QVariantMap{})).empty());
}
