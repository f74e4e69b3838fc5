// Split into letters, enabling the envelope on any outline, and text to pen
// paths: the window's commands over the selected layers.
#include "Sources/Core3/Layer/GX3LayerSplitting.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QCoreApplication>
#include <QList>
#include <QVariant>

#include <memory>

namespace GX3LayerSplitting {

namespace {

// Opens the command's undo group and names it when the command ends, also
// when nothing qualified.
class NamedStep
{
public:
    NamedStep(GX3Document& document, const char* name) : m_undo(document.undoManager()), m_name(name)
    {
        m_undo->beginUndoGrouping();
    }
    ~NamedStep()
    {
        m_undo->setActionName(QCoreApplication::translate("GXWindowController", m_name));
        m_undo->endUndoGrouping();
    }
    NamedStep(const NamedStep&) = delete;
    NamedStep& operator=(const NamedStep&) = delete;

private:
    GXUndoManager* m_undo;
    const char* m_name;
};

QList<GX3Layer*> selectedLayers(const GX3Document& document, const IndexSet& selection)
{
    QList<GX3Layer*> layers;
    for (qsizetype index : selection) {
        if (GX3Layer* layer = document.layerAtIndex(index))
            layers.append(layer);
    }
    return layers;
}

} // namespace

void splitIntoLetters(GX3Document& document, const IndexSet& selection)
{
    NamedStep step(document, splitIntoLettersActionName);
    // From the top down: each replacement then leaves the indexes below it,
    // still to be replaced, where they were.
    QList<IndexSet> oldIndexSets;
    QList<QList<std::shared_ptr<GX3Layer>>> newLayersArrays;
    for (auto it = selection.crbegin(); it != selection.crend(); ++it) {
        const GX3Layer* layer = document.layerAtIndex(*it);
        if (!layer || !GX3LayerConversion::canBeSplittedIntoLetters(*layer))
            continue;
        std::optional<GX3LayerConversion::LayerList> letters = GX3LayerConversion::splitIntoLetters(*layer);
        // Text that draws nothing has no letters to put in its place.
        if (!letters || letters->empty())
            continue;
        QList<std::shared_ptr<GX3Layer>> array;
        for (std::unique_ptr<GX3Layer>& letter : *letters)
            array.append(std::shared_ptr<GX3Layer>(std::move(letter)));
        oldIndexSets.append(IndexSet{*it});
        newLayersArrays.append(array);
    }
    if (!oldIndexSets.isEmpty())
        document.replaceWithUndoOldLayersIndexSets(oldIndexSets, newLayersArrays);
}

void enableTransformations(GX3Document& document, const IndexSet& selection)
{
    NamedStep step(document, enableTransformationsActionName);
    for (GX3Layer* layer : selectedLayers(document, selection)) {
        GX3DataSource* source = layer->dataSource();
        if (!source || source->allowTranformation())
            continue;
        const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArray();
        // Plain-path content of nothing would erase the layer's drawing.
        if (!outlines || outlines->isEmpty())
            continue;
        document.setDataSourceForLayer(std::make_shared<GX3DataSource>(outlines->copy()), layer);
        document.setOneValueWithKeyPathForTarget(true, QStringLiteral("dataSource.allowTranformation"), layer);
    }
}

void convertToShape(GX3Document& document, const IndexSet& selection)
{
    NamedStep step(document, convertToShapeActionName);
    for (GX3Layer* layer : selectedLayers(document, selection)) {
        GX3DataSource* source = layer->dataSource();
        if (!source || !source->isTextSource())
            continue;
        const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArray();
        if (!outlines || outlines->isEmpty())
            continue;
        document.setDataSourceForLayer(std::make_shared<GX3PenDataSource>(*outlines), layer);
    }
}

} // namespace GX3LayerSplitting
