// Stepping the selection, deleting, duplicating with groups and the stacking
// order of the window's commands.
#include "Sources/Core3/Layer/GX3LayerArranging.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QSet>

#include <algorithm>
#include <memory>

namespace GX3LayerArranging {

namespace {

// Called anew for each copy in duplicateLayers, after the earlier copies are in the document, so
// two copies made by one command cannot end up with the same title.
QStringList titlesOf(const GX3Document& document)
{
    QStringList titles;
    for (const auto& layer : document.layers())
        titles.append(layer->title());
    return titles;
}

// What one copy brings along: a layer alone, or every member of its group.
struct DuplicationUnit
{
    QList<GX3Layer*> layers;
    bool isGroup = false;
};

// With 2 and 4 selected out of a group of layers 2, 4 and 6, the result is one unit of all three,
// placed where layer 2 came up; layer 4 finds the group already seen.
QList<DuplicationUnit> duplicationUnits(const GX3Document& document, const QList<GX3Layer*>& layers)
{
    QList<DuplicationUnit> units;
    QList<QStringList> seen;
    for (GX3Layer* layer : layers) {
        const std::optional<QStringList> group = document.groupSelectionForLayer(*layer);
        if (!group) {
            units.append({{layer}, false});
            continue;
        }
        // String lists compare element by element and in order, so a group is recognised again
        // when the document hands out the same list for its other members.
        if (seen.contains(*group))
            continue;
        seen.append(*group);
        units.append({document.layersWithIdentifiers(*group), true});
    }
    return units;
}

IndexSet block(qsizetype first, qsizetype count)
{
    IndexSet indexes;
    for (qsizetype i = 0; i < count; ++i)
        indexes.insert(first + i);
    return indexes;
}

} // namespace

std::optional<qsizetype> layerIndexNextToSelection(const GX3Document& document, const IndexSet& selection,
                                                   bool next)
{
    const qsizetype n = document.layerCount();
    if (selection.empty() || n == 0)
        return std::nullopt;
    // An index past the end is pulled onto the last layer, so the walk starts inside the list.
    qsizetype index = std::clamp<qsizetype>(next ? *selection.rbegin() : *selection.begin(), 0, n - 1);
    // The n-th step would come back to where the walk began.
    for (qsizetype step = 1; step < n; ++step) {
        // Adding n - 1 steps down without going negative: with four layers, index 0 leads to (0 +
        // 3) % 4 = 3. The walk may stop on another selected layer.
        index = next ? (index + 1) % n : (index + n - 1) % n;
        if (document.layerAtIndex(index)->isVisible())
            return index;
    }
    return std::nullopt;
}

void deleteLayers(GX3Document& document, const IndexSet& selection)
{
    if (document.layerCount() == 0)
        return;
    // Layers and groups are collected before the first removal, because the selection's indexes
    // stop matching once layers go.
    const QList<GX3Layer*> layers = document.layersAtIndexes(selection);
    const QSet<QStringList> groups = document.groupSelectionSetForLayers(layers);
    // The highest first, so that each index still names its layer.
    for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
        const qsizetype index = document.indexOfLayer(*it);
        if (index >= 0)
            document.removeLayerAtIndexWithUndo(index);
    }
    for (const QStringList& group : groups) {
        // Looked up afresh each time, since removing a group shifts the positions behind it; one
        // no longer listed is skipped.
        const qsizetype position = document.groupSelections().indexOf(group);
        if (position >= 0)
            document.removeGroupSelectionAtIndex(position);
    }
}

IndexSet duplicateLayers(GX3Document& document, const IndexSet& indexes)
{
    const QList<GX3Layer*> layers = document.layersAtIndexes(indexes);
    if (layers.isEmpty())
        return {};
    // Measured from the selected layers alone: an unselected group member may lie higher, and the
    // copies then go beneath it. With 1 and 3 selected, copies go in at 4, 5 and so on.
    const qsizetype insertionPoint = document.indexOfLayer(layers.last()) + 1;
    qsizetype inserted = 0;
    QList<GX3Layer*> toSelect;
    for (const DuplicationUnit& unit : duplicationUnits(document, layers)) {
        QStringList newIdentifiers;
        QList<GX3Layer*> copies;
        for (const GX3Layer* source : unit.layers) {
            std::unique_ptr<GX3Layer> made = source->copy();
            if (!made) {
                qCWarning(lcDocument) << "duplicate: layer" << source->title() << "does not copy, left out";
                continue;
            }
            std::shared_ptr<GX3Layer> copy(std::move(made));
            // A background covers the document where it is.
            if (copy->tag() != 100)
                copy->setOriginPoint(copy->originPoint() + QPointF(10, -10));
            const QString base =
                source->title().isEmpty() ? StringAdditions::localizedString(QStringLiteral("Layer")) : source->title();
            copy->setTitle(StringAdditions::generateUniqueNameForCopyWithExistsNames(base, titlesOf(document)));
            // A copy keeps its source's identifier, so it needs its own before the new group
            // records it.
            copy->generateIdentifier();
            // A group with a single member is copied as a plain layer.
            if (unit.isGroup && unit.layers.size() >= 2)
                newIdentifiers.append(copy->identifier());
            document.insertLayerWithUndo(copy, insertionPoint + inserted);
            copies.append(copy.get());
            ++inserted;
        }
        if (!newIdentifiers.isEmpty())
            document.addGroupSelection(newIdentifiers);
        // For units group A, layer b, group C, the copies of A and b are selected but not those of
        // C.
        if (toSelect.isEmpty() || newIdentifiers.isEmpty())
            toSelect.append(copies);
    }
    // Indexes are read after the last insertion, when they are final.
    IndexSet selection;
    for (const GX3Layer* copy : toSelect)
        if (const qsizetype index = document.indexOfLayer(copy); index >= 0)
            selection.insert(index);
    return selection;
}

IndexSet bringToFront(GX3Document& document, const IndexSet& selection, bool oneStep)
{
    const qsizetype n = document.layerCount();
    const QList<GX3Layer*> layers = document.layersAtIndexes(selection);
    if (layers.isEmpty())
        return {};
    const qsizetype s = layers.size();
    const qsizetype highest = document.indexOfLayer(layers.last());
    // With six layers and 1 and 3 selected, one step gives t = 4; the layers end at 3 and 4,
    // closing the gap between them.
    const qsizetype t = oneStep ? std::min(highest + 1, n - 1) : n - 1;
    // Each layer lands at t and pushes the ones moved before it down by one.
    for (GX3Layer* layer : layers)
        document.undoMoveLevelLayerAtIndex(document.indexOfLayer(layer), t);
    return block(t - s + 1, s);
}

IndexSet sendToBack(GX3Document& document, const IndexSet& selection, bool oneStep)
{
    const QList<GX3Layer*> layers = document.layersAtIndexes(selection);
    if (layers.isEmpty())
        return {};
    const qsizetype s = layers.size();
    const qsizetype f = oneStep ? document.indexOfLayer(layers.first()) : 0;
    // One hidden layer directly below is jumped over.
    const GX3Layer* below = document.layerAtIndex(std::max<qsizetype>(f, 1) - 1);
    // With f = 3, t is 2 above a visible layer and 1 above a hidden one. The max calls stop t at
    // 0, which is also the result whenever f is 0.
    const qsizetype t = below->isVisible() ? std::max<qsizetype>(f, 1) - 1 : std::max<qsizetype>(f, 2) - 2;
    // The top-most first: each lands at t and pushes the ones before it up.
    for (auto it = layers.crbegin(); it != layers.crend(); ++it)
        document.undoMoveLayerAtIndex(document.indexOfLayer(*it), t);
    // Moving 3 and 4 to t = 2 puts the upper one at 2 first, then the lower one there, leaving
    // them at 2 and 3 in their old order.
    return block(t, s);
}

} // namespace GX3LayerArranging
