// Grouping, ungrouping and groups recorded in place.
#include "Sources/Core3/Layer/GX3LayerGrouping.h"

#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QPointer>
#include <QSet>

namespace GX3LayerGrouping {

namespace {

// The layer model has no undoable identifier setter: this one registers its
// own inverse, so redo gives the new identifier back.
void setIdentifierWithUndo(GX3Document& document, const QPointer<GX3Layer>& layer, const QString& identifier)
{
    if (!layer)
        return;
    const QString old = layer->identifier();
    document.undoManager()->prepareWithInvocationTarget(&document, [&document, layer, old] {
        setIdentifierWithUndo(document, layer, old);
    });
    layer->setIdentifier(identifier);
}

// Indexes into the document's groups of those listing any of the layers.
QList<qsizetype> groupIndexesFor(const GX3Document& document, const QList<GX3Layer*>& layers)
{
    QSet<QString> identifiers;
    for (const GX3Layer* layer : layers)
        identifiers.insert(layer->identifier());
    QList<qsizetype> found;
    const QList<QStringList>& groups = document.groupSelections();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        for (const QString& identifier : groups[i]) {
            if (identifiers.contains(identifier)) {
                found.append(i);
                break;
            }
        }
    }
    return found;
}

} // namespace

QStringList groupIdentifiersForLayers(GX3Document& document, const QList<GX3Layer*>& layers)
{
    QStringList all;
    for (const auto& layer : document.layers())
        all.append(layer->identifier());
    QStringList group;
    for (GX3Layer* layer : layers) {
        QString identifier = layer->identifier();
        if (all.count(identifier) > 1) {
            identifier = StringAdditions::generateUniqueNameWithExistsNames(identifier, all);
            all.append(identifier);
            setIdentifierWithUndo(document, QPointer<GX3Layer>(layer), identifier);
        }
        group.append(identifier);
    }
    return group;
}

IndexSet groupLayers(GX3Document& document, const IndexSet& selection)
{
    const QList<GX3Layer*> layers = document.layersAtIndexes(selection);
    if (layers.isEmpty())
        return {};
    GX3Layer* anchor = layers.last();
    const qsizetype anchorIndex = document.indexOfLayer(anchor);
    // Each move takes the layer out below the anchor and drops it right
    // under it, so the anchor keeps its index and the order stays.
    for (GX3Layer* layer : layers) {
        if (layer != anchor)
            document.undoMoveLayerAtIndex(document.indexOfLayer(layer), anchorIndex);
    }
    IndexSet grouped;
    for (qsizetype index = anchorIndex - layers.size() + 1; index <= anchorIndex; ++index)
        grouped.insert(index);
    document.addGroupSelection(groupIdentifiersForLayers(document, layers));
    return grouped;
}

std::optional<qsizetype> ungroupLayers(GX3Document& document, const IndexSet& selection)
{
    const QList<qsizetype> indexes = groupIndexesFor(document, document.layersAtIndexes(selection));
    if (indexes.isEmpty())
        return std::nullopt;
    std::optional<qsizetype> current;
    const QList<GX3Layer*> firstGroup = document.layersWithIdentifiers(document.groupSelections().at(indexes.first()));
    if (!firstGroup.isEmpty())
        current = document.indexOfLayer(firstGroup.first());
    // From the last: the indexes before each removal stay valid.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        document.removeGroupSelectionAtIndex(*it);
    return current;
}

bool hasGroups(const GX3Document& document, const IndexSet& selection)
{
    return !groupIndexesFor(document, document.layersAtIndexes(selection)).isEmpty();
}

void addGroup(GX3Document& document, const IndexSet& selection)
{
    const QList<GX3Layer*> layers = document.layersAtIndexes(selection);
    if (layers.isEmpty())
        return;
    document.addGroupSelection(groupIdentifiersForLayers(document, layers));
}

} // namespace GX3LayerGrouping
