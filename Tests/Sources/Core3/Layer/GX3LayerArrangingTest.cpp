// The layer list commands: stepping the selection past hidden layers,
// deleting with groups, duplicating with groups and the stacking order, each
// as a table of cases, with one undo giving every archive back.
#include "Sources/Core3/Layer/GX3LayerArranging.h"

#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Core3/DocumentCommandsTestSupport.h"

#include <functional>

using core3test::rectangleLayer;

namespace {

// Adds a row of numbered layers, an undo group around one call and a check of what a single undo
// restores. One fixture object serves a whole table of cases, so each loop empties the document
// itself before building the next row.
class GX3LayerArrangingTest : public commandstest::DocumentCommandsTest
{
public:
    // Layers "L0" … from the bottom up, 100 × 50 each, side by side; the
    // titles listed in `hidden` are hidden.
    void build(int count, const QStringList& hidden = {})
    {
        for (int i = 0; i < count; ++i) {
            const QString title = QStringLiteral("L%1").arg(i);
            // Each layer starts 120 points after the one below it and is 100 wide, so L2 covers x
            // 240 to 340. The differing positions let the duplicating test tell from an origin
            // which layer a copy came from.
            GX3Layer* layer = add(rectangleLayer(QRectF(120.0 * i, 100, 100, 50)), title);
            layer->setVisible(!hidden.contains(title));
        }
    }
    QString id(qsizetype index) const { return document.layerAtIndex(index)->identifier(); }
    // One undo step around the call, as the window makes it.
    template <typename F>
    auto step(F&& call)
    {
        // Whatever the call records lands in one group, so a single undo() takes it all back. The
        // result is held until the group is closed, which means the call must return a value; a
        // command without one returns a dummy 0.
        document.undoManager()->beginUndoGrouping();
        auto result = call();
        document.undoManager()->endUndoGrouping();
        return result;
    }
    void undoGivesBack(const QVariantList& before, const QList<QStringList>& groupsBefore)
    {
        document.undoManager()->undo();
        const QVariantList after = archives();
        // A differing count has to end this helper here, because the loop below indexes both lists
        // by the size of the first. It ends the helper alone; the calling test goes on.
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_EQ(commandstest::firstDifference(before[i], after[i]), QString()) << "layer " << i;
        EXPECT_EQ(document.groupSelections(), groupsBefore);
    }
};

} // namespace

TEST_F(GX3LayerArrangingTest, SteppingSkipsHiddenLayersAndWraps)
{
    struct Case
    {
        const char* name;
        int count;
        QStringList hidden;
        IndexSet selection;
        bool next;
        // Empty when there is no other visible layer to step to, or when nothing is selected to
        // start from.
        std::optional<qsizetype> expected;
    };
    // Stepping starts at the highest selected index for next and at the lowest for previous. With
    // {1, 3} selected and L0 hidden, previous starts at 1, passes over 0, wraps to 3 and answers
    // it, although 3 is itself selected. A step that would come back to its own start answers
    // nothing.
    const QList<Case> cases{
        {"next wraps past the hidden top", 3, {"L2"}, {1}, true, 0},
        {"next with every other layer hidden", 3, {"L0", "L2"}, {1}, true, std::nullopt},
        {"previous wraps to the top", 3, {}, {0}, false, 2},
        {"next from the highest selected", 4, {}, {0, 2}, true, 3},
        {"previous from the lowest selected", 4, {"L0"}, {1, 3}, false, 3},
        {"a lone layer", 1, {}, {0}, true, std::nullopt},
        {"nothing selected", 3, {}, {}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (document.layerCount() > 0)
            document.removeLayerAtIndex(0);
        build(c.count, c.hidden);
        EXPECT_EQ(GX3LayerArranging::layerIndexNextToSelection(document, c.selection, c.next), c.expected);
    }
}

TEST_F(GX3LayerArrangingTest, StackingMovesTheSelectionAsOneBlock)
{
    struct Case
    {
        const char* name;
        int count;
        QStringList hidden;
        IndexSet selection;
        bool front;
        bool oneStep;
        QStringList titles;
        // The indexes the moved layers hold afterwards, as the command answers them. They are
        // contiguous in each row, even where the selection had gaps.
        IndexSet block;
    };
    // For one step forward with {1, 2} of five, L3 drops below the pair, which then holds 2 and 3.
    // To the front with {0, 2, 3, 4} of six, the unselected L1 and L5 sink to 0 and 1 and the four
    // selected layers follow in their former order. A selection already touching the end stays, as
    // {0, 1} does going backward.
    const QList<Case> cases{
        {"forward on the top-most stays", 3, {}, {2}, true, true, {"L0", "L1", "L2"}, {2}},
        {"forward one step", 5, {}, {1, 2}, true, true, {"L0", "L3", "L1", "L2", "L4"}, {2, 3}},
        {"front with four selected", 6, {}, {0, 2, 3, 4}, true, false, {"L1", "L5", "L0", "L2", "L3", "L4"},
         {2, 3, 4, 5}},
        {"forward does not skip hidden", 4, {"L2"}, {1}, true, true, {"L0", "L2", "L1", "L3"}, {2}},
        {"backward below a hidden layer", 5, {"L2"}, {3}, false, true, {"L0", "L3", "L1", "L2", "L4"}, {1}},
        {"backward from 1 over a hidden bottom", 3, {"L0"}, {1}, false, true, {"L1", "L0", "L2"}, {0}},
        {"backward from 0 stays", 3, {}, {0, 1}, false, true, {"L0", "L1", "L2"}, {0, 1}},
        {"backward one step", 5, {}, {2, 3}, false, true, {"L0", "L2", "L3", "L1", "L4"}, {1, 2}},
        {"back", 5, {}, {2, 4}, false, false, {"L2", "L4", "L0", "L1", "L3"}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (document.layerCount() > 0)
            document.removeLayerAtIndex(0);
        // Actions left from emptying the document or from an earlier row could make canUndo() true
        // below even where the move changes nothing, and the undo would then take back the wrong
        // step.
        document.undoManager()->removeAllActions();
        build(c.count, c.hidden);
        const QVariantList before = archives();
        const IndexSet block = step([&] {
            return c.front ? GX3LayerArranging::bringToFront(document, c.selection, c.oneStep)
                           : GX3LayerArranging::sendToBack(document, c.selection, c.oneStep);
        });
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(block, c.block);
        // A move that changes nothing leaves no step to undo.
        if (document.undoManager()->canUndo())
            undoGivesBack(before, {});
    }
}

TEST_F(GX3LayerArrangingTest, DeletingRemovesTheLayersAndEveryGroupTheyAreIn)
{
    build(5);
    // Groups hold identifiers, not indexes. The three groups cover a partly deleted one, an
    // untouched one and a group of one whose single layer is deleted.
    document.setGroupSelections({{id(0), id(1)}, {id(2), id(3)}, {id(4)}});
    const QList<QStringList> groupsBefore = document.groupSelections();
    const QVariantList before = archives();
    step([&] {
        GX3LayerArranging::deleteLayers(document, {1, 4});
        return 0;
    });
    EXPECT_EQ(titles(), (QStringList{"L0", "L2", "L3"}));
    // The group of L0 and L1 goes although L0 stays.
    ASSERT_EQ(document.groupSelections().size(), 1);
    // L2 and L3 slide from indexes 2 and 3 to 1 and 2, yet their group compares equal, because
    // identifiers do not change with the position.
    EXPECT_EQ(document.groupSelections().first(), groupsBefore[1]);
    undoGivesBack(before, groupsBefore);

    // An empty document: nothing at all, no undo step.
    while (document.layerCount() > 0)
        document.removeLayerAtIndex(0);
    document.undoManager()->removeAllActions();
    // Index 0 does not exist in an empty document, so the command has to check the count before
    // using it. It runs outside step(), so canUndo() reports on the command alone.
    GX3LayerArranging::deleteLayers(document, {0});
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST_F(GX3LayerArrangingTest, DuplicatingCopiesWholeGroupsAboveTheSelection)
{
    struct Case
    {
        const char* name;
        int count;
        // Groups as index lists, made before the command.
        QList<QList<qsizetype>> groups;
        IndexSet selection;
        QStringList titles;
        // The copies' groups, as index lists afterwards (the first groups
        // are the former ones).
        QList<QList<qsizetype>> newGroups;
        // The selection the command answers, which can be smaller than the set of copies: with two
        // groups it names the lower group's copies, and with a single layer below a group it names
        // that layer's copy.
        IndexSet selected;
    };
    // In the first row, selecting L1 pulls in its whole group, L0 to L2. The three copies go
    // directly above the highest selected index, 1, and take 2 to 4, so the original L2 moves up
    // to 5 while its group still holds it by identifier.
    const QList<Case> cases{
        {"one layer of a group of three", 4, {{0, 1, 2}}, {1},
         {"L0", "L1", "L0 copy", "L1 copy", "L2 copy", "L2", "L3"}, {{2, 3, 4}}, {2, 3, 4}},
        {"two groups: the lower group's copies", 4, {{0, 1}, {2, 3}}, {0, 2},
         {"L0", "L1", "L2", "L0 copy", "L1 copy", "L2 copy", "L3 copy", "L3"}, {{3, 4}, {5, 6}}, {3, 4}},
        {"a group and a single layer above", 3, {{0, 1}}, {0, 2},
         {"L0", "L1", "L2", "L0 copy", "L1 copy", "L2 copy"}, {{3, 4}}, {3, 4, 5}},
        {"a single layer below a group", 3, {{1, 2}}, {0, 1}, {"L0", "L1", "L0 copy", "L1 copy", "L2 copy", "L2"},
         {{3, 4}}, {2}},
        {"a layer in no group", 2, {}, {0}, {"L0", "L0 copy", "L1"}, {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (document.layerCount() > 0)
            document.removeLayerAtIndex(0);
        document.undoManager()->removeAllActions();
        build(c.count);
        QList<QStringList> groups;
        for (const QList<qsizetype>& group : c.groups) {
            QStringList identifiers;
            for (qsizetype index : group)
                identifiers << id(index);
            groups << identifiers;
        }
        document.setGroupSelections(groups);
        // Taken before the command, while a layer's index still equals the number in its title;
        // the check of the copies looks origins up by that number.
        QList<QPointF> origins;
        for (const auto& layer : document.layers())
            origins << layer->originPoint();
        const QVariantList before = archives();

        const IndexSet selected = step([&] { return GX3LayerArranging::duplicateLayers(document, c.selection); });
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(selected, c.selected);
        ASSERT_EQ(document.groupSelections().size(), groups.size() + c.newGroups.size());
        for (qsizetype g = 0; g < c.newGroups.size(); ++g) {
            QStringList expected;
            // These indexes count in the new stacking order, so the identifiers have to be read
            // after the command, unlike those of the former groups above.
            for (qsizetype index : c.newGroups[g])
                expected << id(index);
            EXPECT_EQ(document.groupSelections()[groups.size() + g], expected);
        }
        // Each copy ten points right and ten down of its source, under an
        // identifier of its own.
        QSet<QString> identifiers;
        for (const auto& layer : document.layers()) {
            identifiers.insert(layer->identifier());
            if (!layer->title().endsWith(QLatin1String(" copy")))
                continue;
            // The source's number stands between the L and the space: in "L2 copy" the space is at
            // 2, so one character is taken from position 1, which gives 2.
            const int source = layer->title().mid(1, layer->title().indexOf(QLatin1Char(' ')) - 1).toInt();
            EXPECT_EQ(layer->originPoint(), origins[source] + QPointF(10, -10)) << layer->title().toStdString();
        }
        // A set drops duplicates, so its size matches the layer count only if no copy shares an
        // identifier with another layer.
        EXPECT_EQ(identifiers.size(), document.layerCount());
        undoGivesBack(before, groups);
    }
}

TEST_F(GX3LayerArrangingTest, ADuplicatedBackgroundStaysInPlaceUnderAFreeTitle)
{
    struct Case
    {
        const char* name;
        QString title;
        QStringList others;
        QString expected;
    };
    // The title grows until it is free: "Background copy" is taken in the first row, so a number
    // follows. An empty title is treated as "Layer", which is used as it is when free and gets "
    // copy" when another layer has it.
    const QList<Case> cases{
        {"background", "Background", {"Background copy"}, "Background copy 1"},
        {"untitled", "", {}, "Layer"},
        {"untitled beside a Layer", "", {"Layer"}, "Layer copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (document.layerCount() > 0)
            document.removeLayerAtIndex(0);
        GX3Layer* source = add(rectangleLayer(QRectF(0, 0, 540, 300)), c.title);
        // This tag is what sets the layer apart from those in the previous test: its copy keeps
        // the same bounds instead of moving by (10, -10).
        source->setTag(GX3Layer::kTagBackgroundLayer);
        for (const QString& other : c.others)
            add(rectangleLayer(QRectF(10, 10, 20, 20)), other);
        const IndexSet selected = step([&] { return GX3LayerArranging::duplicateLayers(document, {0}); });
        // The source is at the bottom, so its copy takes index 1 and pushes the other layers up.
        // The two checks below read that index, so a different answer ends the test here.
        ASSERT_EQ(selected, IndexSet{1});
        EXPECT_EQ(document.layerAtIndex(1)->title(), c.expected);
        EXPECT_EQ(document.layerAtIndex(1)->bounds(), source->bounds());
    }
}
