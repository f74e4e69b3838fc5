// Boolean combination of layer outlines through the polygon clipper.
#include "Sources/Core3/Layer/GX3LayerCombining.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/BezierPathClipper.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QVariant>

#include <memory>

namespace GX3LayerCombining {

std::optional<Operation> operationForTag(qint64 tag)
{
    switch (tag) {
    case qint64(Operation::Union):
    case qint64(Operation::ExclusiveOr):
    case qint64(Operation::Intersection):
    case qint64(Operation::Difference):
        return Operation(tag);
    default:
        return std::nullopt;
    }
}

QString titleForOperation(Operation operation)
{
    switch (operation) {
    case Operation::Union: return QStringLiteral("Union");
    case Operation::ExclusiveOr: return QStringLiteral("Exclude");
    case Operation::Intersection: return QStringLiteral("Intersect");
    case Operation::Difference: return QStringLiteral("Subtract");
    }
    return QString();
}

QString imageNameForOperation(Operation operation)
{
    switch (operation) {
    case Operation::Union: return QStringLiteral("layerUnion");
    case Operation::ExclusiveOr: return QStringLiteral("layerJoin");
    case Operation::Intersection: return QStringLiteral("layerIntersect");
    case Operation::Difference: return QStringLiteral("layerSubstract");
    }
    return QString();
}

std::optional<BezierPath> outlineInDocument(const GX3Layer& layer)
{
    GX3DataProvider2D* provider = layer.is3D() ? nullptr : layer.dataProvider2D();
    if (!provider)
        return std::nullopt;
    // The provider's outline is the one the canvas fills: all outlines in one
    // path, stretched to the layer's size.
    std::optional<BezierPath> outline = provider->bezierPathForSize(layer.size());
    if (!outline || outline->isEmpty())
        return std::nullopt;
    outline->transformUsingAffineTransform(layer.layerAffineTransform());
    return outline;
}

namespace {

BezierPath combined(const BezierPath& path, const BezierPath& other, Operation operation)
{
    switch (operation) {
    case Operation::Union: return BezierPathClipper::pathFromUnionWithPath(path, &other);
    case Operation::ExclusiveOr: return BezierPathClipper::pathFromExclusiveOrWithPath(path, &other);
    case Operation::Intersection: return BezierPathClipper::pathFromIntersectionWithPath(path, &other);
    case Operation::Difference: return BezierPathClipper::pathFromDifferenceWithPath(path, &other);
    }
    return path;
}

} // namespace

bool combineLayers(GX3Document& document, const IndexSet& selection, Operation operation)
{
    // Layers without an outline (pictures) would only be removed: they give
    // the result nothing, so they stay out like the 3D layers. A locked
    // layer refuses the new frame, and must not be removed either.
    QList<GX3Layer*> layers;
    std::vector<BezierPath> outlines;
    for (qsizetype index : selection) {
        GX3Layer* layer = document.layerAtIndex(index);
        if (!layer || layer->is3D() || layer->isLocked())
            continue;
        std::optional<BezierPath> outline = outlineInDocument(*layer);
        if (!outline)
            continue;
        layers.append(layer);
        outlines.push_back(std::move(*outline));
    }
    if (layers.size() < 2)
        return false;

    // A left fold from the lowest layer: a difference subtracts every higher
    // layer from the lowest, an exclusive or keeps what an odd number covers.
    BezierPath result = outlines.front();
    for (size_t i = 1; i < outlines.size(); ++i)
        result = combined(result, outlines[i], operation);
    const QRectF bounds = result.bounds();
    if (result.elementCount() == 0 || !(bounds.width() > 0.0) || !(bounds.height() > 0.0)) {
        qCInfo(lcDocument) << "combineLayers: the result is empty, nothing changed";
        return false;
    }

    GX3Layer* base = layers.front();
    GXUndoManager* undo = document.undoManager();
    undo->beginUndoGrouping();
    document.setDataSourceForLayer(std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(result)),
                                   base);
    document.setValueWithKeyPathForLayer(QVariant::fromValue(bounds.topLeft()), QStringLiteral("originPoint"), base);
    document.setValueWithKeyPathForLayer(QVariant::fromValue(bounds.size()), QStringLiteral("size"), base);
    document.setValueWithKeyPathForLayer(0.0, QStringLiteral("angle"), base);
    document.setValueWithKeyPathForLayer(false, QStringLiteral("flipX"), base);
    document.setValueWithKeyPathForLayer(false, QStringLiteral("flipY"), base);

    GX3DocumentWindowInterface* window = document.windowController();
    if (window)
        window->setSelectedLayerIndexes({});
    for (qsizetype i = layers.size() - 1; i >= 1; --i) {
        GX3Layer* layer = layers[i];
        // Whatever still draws from the removed layer's source redraws
        // from fresh outlines.
        if (GX3DataProvider2D* provider = layer->dataProvider2D(); provider && provider->dataSource())
            provider->dataSource()->setCacheInvalidate();
        document.removeLayerWithUndo(layer);
    }
    if (const qsizetype index = document.indexOfLayer(base); window && index >= 0)
        window->setSelectedLayerIndexes({index});
    undo->endUndoGrouping();
    return true;
}

} // namespace GX3LayerCombining
