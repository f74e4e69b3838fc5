// Document-level edits the window, the canvas and the inspectors call beside
// the layer edits: closing while the AI wizard works, replacement and
// selection of layers, 2D/3D conversion, stroke, texture and filter setters, the
// colourise values, snapping targets, moving and rescaling layers, bounds,
// and a layer made from a saved style unit.
//
// The undoable ones follow the layer edits' pattern: capture the old value,
// register the inverse with the document as target, apply, refresh.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Layer/GX3LayerFitting.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The shape a layer made from a style unit shows: a plain rectangle.
constexpr qint32 kStyleUnitLayerShape = 41;
// What drawingBounds() covers for an extent: strokes, drop shadow, glow and
// the content's gap.
constexpr quint32 kExtentFlags = GX3StyleUnit2D::kBoundsStrokes | GX3StyleUnit2D::kBoundsShadow
                                 | GX3StyleUnit2D::kBoundsGlow | GX3StyleUnit2D::kBoundsContentGap;

// Sorting comes first because std::unique drops only neighbouring equals: 30, 10, 30 becomes 10,
// 30, 30 and then 10, 30. The comparison is exact, so two positions that differ by a rounding
// error both stay.
QList<double> withoutRepeats(QList<double> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

// ---- Closing --------------------------------------------------------------------------

bool GX3Document::documentShouldClose(bool shouldClose)
{
    // Set before the early return, so a refused close also turns the preview flag off again.
    setShouldSavePreview(shouldClose);
    if (!shouldClose)
        return false;
    // Without a window there is no wizard to wait for, and the close goes ahead.
    GXAIWizardInterface* wizard = m_window ? m_window->aiWizardWindowController() : nullptr;
    if (!wizard || !wizard->isRequestInProgress())
        return true;
    // A hidden wizard still working would make the close do nothing at all;
    // showing it lets the user decide.
    if (wizard->isWindowVisible())
        wizard->performClose();
    else
        wizard->showWindow();
    // Refused on both paths while a request runs. Nothing here takes the close up again, so it has
    // to be asked for anew once the wizard is done.
    return false;
}

// ---- Replacement and selection -------------------------------------------------------

void GX3Document::onlyReplaceLayerWithUndo(std::shared_ptr<GX3Layer> layer, qsizetype index)
{
    if (!checkLayerIndex(index, "onlyReplaceLayerWithUndo"))
        return;
    // A layer already in the list would end up in it twice after the insertion. The undo passes
    // this check because by then the former layer has left the document.
    if (!layer || indexOfLayer(layer.get()) >= 0) {
        qCWarning(lcDocument) << "onlyReplaceLayerWithUndo: no layer, or one already in the document; nothing changed";
        return;
    }
    // The shared pointer captured by the undo step keeps the removed layer alive for as long as
    // that step exists.
    std::shared_ptr<GX3Layer> former = m_layers[size_t(index)];
    registerUndo([this, former, index] { onlyReplaceLayerWithUndo(former, index); });
    // The insertion pushes the former layer up by one, which is why index + 1 is removed. With A,
    // B, C, index 1 and a new X the list goes to A, X, B, C and then to A, X, C. Swapping the two
    // calls would need other indexes.
    insertLayerAtIndex(std::move(layer), index);
    removeLayerAtIndex(index + 1);
}

// Works as a pair with prepareSelectWithUndoLayersAtIndexes, each registering the other. This half
// applies the selection now and again on redo; undoing it only runs the prepare half, which
// changes no selection itself. The captured sets swap places at each turn, so the argument order
// matters.
void GX3Document::selectWithUndoLayersAtIndexes(const IndexSet& indexes, const IndexSet& oldIndexes)
{
    registerUndo([this, indexes, oldIndexes] { prepareSelectWithUndoLayersAtIndexes(oldIndexes, indexes); });
    if (m_window)
        m_window->setSelectedLayerIndexes(indexes);
}

// Changes nothing at the time of the call. Its effect comes on undo, when
// selectWithUndoLayersAtIndexes selects oldIndexes; called before an edit, it therefore has the
// old selection put back after that edit has been undone.
void GX3Document::prepareSelectWithUndoLayersAtIndexes(const IndexSet& indexes, const IndexSet& oldIndexes)
{
    registerUndo([this, indexes, oldIndexes] { selectWithUndoLayersAtIndexes(oldIndexes, indexes); });
}

// Position i of both lists belongs together: the layers at oldIndexSets[i] give way to
// newLayersArrays[i], and the two may differ in number. All index sets refer to the list as it is
// before the call. The undo is this same method with the roles exchanged, so whatever it does must
// also hold for its own inverse.
void GX3Document::replaceWithUndoOldLayersIndexSets(const QList<IndexSet>& oldIndexSets,
                                                    const QList<QList<std::shared_ptr<GX3Layer>>>& newLayersArrays)
{
    if (oldIndexSets.size() != newLayersArrays.size()) {
        qCWarning(lcDocument) << "Error! [oldLayersIndexSetsArray count] != [newLayersArrays count]";
        return;
    }
    // Everything is checked before anything changes: a set that is empty or
    // reaches past the list, a layer taken twice, a new layer already in the
    // document or an empty replacement (which undo could not give back).
    QSet<qsizetype> taken;
    // Raw pointers are enough here, as they serve only to compare identity during the checks; the
    // arrays passed in own the layers.
    QSet<const GX3Layer*> arriving;
    for (qsizetype i = 0; i < oldIndexSets.size(); ++i) {
        const IndexSet& set = oldIndexSets[i];
        // The emptiness test must stay in front, since begin and rbegin are dereferenced after it.
        // An IndexSet runs in ascending order, so its two ends bound all the indexes between them.
        if (set.empty() || newLayersArrays[i].isEmpty() || *set.rbegin() >= layerCount() || *set.begin() < 0) {
            qCWarning(lcDocument, "replaceWithUndoOldLayersIndexSets: position %lld has an empty or out-of-range "
                                  "index set or no new layers; nothing changed",
                      qlonglong(i));
            return;
        }
        // The taken set spans all positions, so two different sets may not share an index either.
        // Otherwise one layer would be replaced twice and its second lookup would find nothing.
        for (qsizetype index : set) {
            if (taken.contains(index)) {
                qCWarning(lcDocument, "replaceWithUndoOldLayersIndexSets: index %lld given twice; nothing changed",
                          qlonglong(index));
                return;
            }
            taken.insert(index);
        }
        for (const auto& layer : newLayersArrays[i]) {
            // The layers about to be replaced still count as being in the document, so an old
            // layer cannot be passed in again as a new one.
            if (!layer || indexOfLayer(layer.get()) >= 0 || arriving.contains(layer.get())) {
                qCWarning(lcDocument) << "replaceWithUndoOldLayersIndexSets: a new layer is missing or already "
                                         "placed; nothing changed";
                return;
            }
            arriving.insert(layer.get());
        }
    }

    // Registered first, so that they run after the other steps of an undo.
    registerUndo([this] { validateView(); });
    // Undo runs the last registration first. These three therefore run as layers, controls, view,
    // the same order as the direct calls at the end of the method.
    registerUndo([this] { validateControls(); });
    registerUndo([this] { validateLayers(); });
    // Taken before the list changes, because the indexes are valid only for the old list. On undo
    // the layers are put back first, which selects all of them, and this step then restores the
    // selection the user had.
    const IndexSet selection = m_window ? m_window->selectedLayerIndexes() : IndexSet();
    registerUndo([this, selection] {
        if (m_window)
            m_window->setSelectedLayerIndexes(selection);
    });

    // Each set's layers top first: given back as a new array on undo, the
    // array's first goes on top again, so the layers keep their order (taken
    // from the bottom up they would come back reversed).
    QList<QList<std::shared_ptr<GX3Layer>>> oldLayers;
    for (const IndexSet& set : oldIndexSets) {
        QList<std::shared_ptr<GX3Layer>> group;
        // Walking backwards puts the highest index first: a set of 1 and 3 gives the layer at 3,
        // then the layer at 1.
        for (auto it = set.crbegin(); it != set.crend(); ++it)
            group.append(m_layers[size_t(*it)]);
        oldLayers.append(group);
    }

    // Take A, B, C, D with the set 1, 2 and new layers X, Y. The old group is C, B and the place
    // is 2. Inserting X and then Y there gives A, B, Y, X, C, D, and removing C and B leaves A, Y,
    // X, D.
    for (qsizetype i = 0; i < oldLayers.size(); ++i) {
        // Looked up by the layer and not read from the index set, since groups handled earlier may
        // have shifted the list.
        const qsizetype place = indexOfLayer(oldLayers[i].first().get());
        // Each insertion at the same place pushes the earlier ones up: the
        // array's first layer ends on top, its last lowest.
        for (const auto& layer : newLayersArrays[i])
            insertLayerAtIndex(layer, place);
        // The index is asked for afresh at each removal, because the insertions and the removals
        // before it have moved the remaining layers.
        for (const auto& old : std::as_const(oldLayers[i]))
            removeLayerAtIndex(indexOfLayer(old.get()));
    }

    // Gathered only after the last group is in place; an index noted inside the loop above could
    // be shifted by a later group.
    QList<IndexSet> newIndexSets;
    IndexSet allNew;
    for (const auto& array : newLayersArrays) {
        IndexSet set;
        for (const auto& layer : array)
            set.insert(indexOfLayer(layer.get()));
        allNew.insert(set.begin(), set.end());
        newIndexSets.append(set);
    }
    // Registered last and so the first to run on undo, ahead of the selection and the refreshes.
    // The captured oldLayers own the replaced layers until this step is dropped.
    registerUndo([this, newIndexSets, oldLayers] { replaceWithUndoOldLayersIndexSets(newIndexSets, oldLayers); });

    if (m_window)
        m_window->setSelectedLayerIndexes(allNew);
    validateLayers();
    validateControls();
    validateView();
}

// ---- 2D/3D conversion -------------------------------------------------------------------

void GX3Document::convertLayers2D3D(const IndexSet& indexes)
{
    // Checking the lowest and the highest index covers the whole set because it is ordered; the
    // emptiness test keeps both dereferences valid.
    if (indexes.empty() || !checkLayerIndex(*indexes.begin(), "convertLayers2D3D")
        || !checkLayerIndex(*indexes.rbegin(), "convertLayers2D3D"))
        return;
    // The lowest layer decides the direction, and layers in the other mode are left alone. With 2D
    // layers at 1 and 4 and a 3D layer at 2, only 1 and 4 are converted. Without this filter a
    // mixed selection would merely swap its modes, and the undo could not treat the set as one.
    const bool first3D = m_layers[size_t(*indexes.begin())]->is3D();
    IndexSet converted;
    for (qsizetype index : indexes)
        if (m_layers[size_t(index)]->is3D() == first3D)
            converted.insert(index);
    // Switching back alone would leave the frame as the other mode fitted it
    // and the style rescaled to it: undo gives each layer its own frame and
    // style again.
    struct Kept
    {
        // A guarded pointer does not keep the layer alive; it turns null if the layer goes, and
        // the undo then skips that entry.
        QPointer<GX3Layer> layer;
        QRectF frame;
        QVariantMap style;
    };
    QList<Kept> kept;
    for (qsizetype index : converted) {
        GX3Layer* layer = m_layers[size_t(index)].get();
        // Only the style of the mode being left is saved, as that is the one the undo has to bring
        // back. A layer without that style unit gets an empty map.
        const QVariantMap style = first3D ? (layer->styleUnit3D() ? layer->styleUnit3D()->serialize() : QVariantMap())
                                          : (layer->styleUnit2D() ? layer->styleUnit2D()->serialize() : QVariantMap());
        kept.append({layer, layer->bounds(), style});
    }
    // The conversion back comes first: it registers its own inverse, which serves as the redo, and
    // it captures the other mode's frames and styles before anything here is overwritten.
    registerUndo([this, converted, kept, first3D] {
        convertLayers2D3D(converted);
        for (const Kept& entry : kept) {
            // Skips layers that are gone or that did not return to their former mode, so that a
            // saved 3D style is not read into a 2D layer or the reverse.
            if (!entry.layer || entry.layer->is3D() != first3D)
                continue;
            entry.layer->setBoundsWithoutBinding(entry.frame);
            if (first3D && entry.layer->styleUnit3D())
                entry.layer->styleUnit3D()->deserialize(entry.style, kArchiveVersion);
            else if (!first3D && entry.layer->styleUnit2D())
                entry.layer->styleUnit2D()->deserialize(entry.style, kArchiveVersion);
        }
    });
    // Runs after the loop that fills the kept list, since converting changes the frame and the
    // style saved there.
    for (qsizetype index : converted)
        GX3LayerConversion::convert2D3D(*m_layers[size_t(index)]);
    validateLayers();
    validateSelection();
}

// ---- Moving and rescaling ------------------------------------------------------------------

void GX3Document::moveByPointForLayers(const QPointF& offset, const QList<GX3Layer*>& layers)
{
    // All new origins are worked out before the first is set, so a layer listed twice is still
    // moved once: from 10 with an offset of 5, both entries say 15. Null layers and layers outside
    // the document are dropped here.
    QList<std::pair<GX3Layer*, QPointF>> moves;
    for (GX3Layer* layer : layers)
        if (layer && indexOfLayer(layer) >= 0)
            moves.append({layer, layer->originWithAddPoint(offset)});
    undoValidateView();
    for (const auto& [layer, origin] : std::as_const(moves))
        setValueWithKeyPathForLayer(origin, QStringLiteral("originPoint"), layer);
    validateView();
    m_undoManager->setActionName(tr("CHANGE_ORIGIN"));
}

void GX3Document::allParametresScaleWithInfoForLayers(const QVariantMap& info, const QList<GX3Layer*>& layers)
{
    // A missing or unreadable scale comes back as 0 and is refused by the check below.
    const double scale = info.value(GX3Layer::key_scale).toDouble();
    // The inverse divides by the scale.
    if (!std::isfinite(scale) || scale <= 0) {
        qCWarning(lcDocument) << "allParametresScaleWithInfo: scale" << scale << "refused; nothing changed";
        return;
    }
    // Null entries are dropped, and guarded pointers are kept because the undo may run long after
    // some of these layers have gone.
    QList<QPointer<GX3Layer>> targets;
    for (GX3Layer* layer : layers)
        if (layer)
            targets.append(layer);
    // Registered ahead of the inverse, so on undo the controls are refreshed after the layers have
    // been scaled back.
    registerUndo([this] { validateControls(); });
    QVariantMap inverse;
    // The scale is inverted and the two document sizes trade places: scale 2 from 100 x 100 to 200
    // x 200 is undone by scale 0.5 from 200 x 200 to 100 x 100. Each size goes in under the
    // other's key.
    inverse.insert(GX3Layer::key_scale, 1.0 / scale);
    inverse.insert(GX3Layer::key_oldDocSize, info.value(GX3Layer::key_newDocSize));
    inverse.insert(GX3Layer::key_newDocSize, info.value(GX3Layer::key_oldDocSize));
    // Calls this same method, which registers the inverse of the inverse and so provides the redo.
    registerUndo([this, inverse, targets] {
        QList<GX3Layer*> alive;
        for (const QPointer<GX3Layer>& layer : targets)
            if (layer)
                alive.append(layer.data());
        allParametresScaleWithInfoForLayers(inverse, alive);
    });
    for (const QPointer<GX3Layer>& layer : std::as_const(targets))
        GX3LayerFitting::allParametresScaleWithInfo(*layer, info);
    validateControls();
    validateView();
}

// ---- Setters with undo -----------------------------------------------------------------------

void GX3Document::setStrokeColorForStrokeIndex(const QColor& color, qsizetype index, GX3StrokeUnit* strokeUnit)
{
    if (!strokeUnit)
        return;
    // Read before the change, as the undo needs the old colour. The undo passes through this
    // setter again, which then captures the newer colour for the redo.
    const QColor old = strokeUnit->strokeColorForIndex(index);
    QPointer<GX3StrokeUnit> target(strokeUnit);
    registerUndo([this, old, index, target] {
        if (target)
            setStrokeColorForStrokeIndex(old, index, target);
    });
    strokeUnit->setStrokeColor(color, index);
}

void GX3Document::setStrokeStyleForStrokeIndex(int style, qsizetype index, GX3StrokeUnit* strokeUnit)
{
    if (!strokeUnit)
        return;
    // Same pattern as the stroke colour: the old style is read first, and the undo does nothing if
    // the stroke unit no longer exists.
    const int old = strokeUnit->strokeStyleForIndex(index);
    QPointer<GX3StrokeUnit> target(strokeUnit);
    registerUndo([this, old, index, target] {
        if (target)
            setStrokeStyleForStrokeIndex(old, index, target);
    });
    strokeUnit->setStrokeStyle(style, index);
}

void GX3Document::setDataProviderFilterForLayer(const QVariant& path, GX3Layer* layer)
{
    // A null layer or one without a 2D data provider is passed over without an undo step, which
    // lets the list version hand over its entries unchecked.
    GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
    if (!provider)
        return;
    const QVariant old = provider->postEffectPath();
    QPointer<GX3Layer> target(layer);
    registerUndo([this, old, target] {
        if (target)
            setDataProviderFilterForLayer(old, target);
    });
    provider->setPostEffectPath(path);
}

void GX3Document::setDataProviderFilterForLayers(const QVariant& path, const QList<GX3Layer*>& layers)
{
    for (GX3Layer* layer : layers)
        setDataProviderFilterForLayer(path, layer);
}

// The common path of the texture setters. The caller supplies only the change; this method finds
// the texture unit, saves its choice, runs the change and registers the undo. The change runs
// before the method returns and is not kept, which is why callers may capture their arguments by
// reference.
Status GX3Document::changeTextureWithUndo(GX3Layer* layer,
                                          const std::function<Status(GX3TextureUnit&)>& change)
{
    // A null layer, one outside the document or one without a 2D style counts as success with
    // nothing done, so a call for several layers does not stop at it.
    GX3StyleUnit2D* style = layer && indexOfLayer(layer) >= 0 ? layer->styleUnit2D() : nullptr;
    if (!style)
        return success();
    GX3TextureUnit& unit = *style->textureUnit();
    // A copy of the whole choice and not of a single property, so the same undo serves the
    // picture, the filter and the key colour.
    const GX3TextureUnit::Choice old = unit.choice();
    const Status changed = change(unit);
    // Registered only once the change is made: one that fails leaves no
    // empty step behind.
    if (!changed)
        return changed;
    QPointer<GX3Layer> target(layer);
    // The undo goes through this method as well, which saves the current choice for the redo. Its
    // lambda captures the old choice by value, since it outlives this call. The returned status
    // can be ignored because restoring reports success in every case.
    registerUndo([this, target, old] {
        if (target)
            changeTextureWithUndo(target, [old](GX3TextureUnit& texture) {
                texture.restoreChoice(old);
                return success();
            });
    });
    return changed;
}

void GX3Document::setTextureImageForLayer(const Image& image, GX3Layer* layer)
{
    changeTextureWithUndo(layer, [&image](GX3TextureUnit& unit) {
        unit.setTexture(image);
        return success();
    });
}

void GX3Document::setTextureImageForLayers(const Image& image, const QList<GX3Layer*>& layers)
{
    for (GX3Layer* layer : layers)
        setTextureImageForLayer(image, layer);
}

void GX3Document::setTextureImageDataRefForLayers(const Image& image, const QString& dataRef,
                                                  const QList<GX3Layer*>& layers)
{
    // The reference is the picture's name: a second one given beside it
    // could only disagree with the picture.
    Q_UNUSED(dataRef);
    setTextureImageForLayers(image, layers);
}

Status GX3Document::setTexturePostFilterForLayer(const QString& path, GX3Layer* layer)
{
    // The unit may refuse the path. The status is then passed on after logging, and no undo step
    // has been registered.
    const Status set =
        changeTextureWithUndo(layer, [&path](GX3TextureUnit& unit) { return unit.setPostEffectPath(path); });
    if (!set)
        qCWarning(lcDocument).noquote() << "setTexturePostFilterForLayer:" << set.error();
    return set;
}

// Stops at the first refusal and returns it; layers handled before that keep their change and
// their undo step. Layers without a 2D texture report success and do not end the loop.
Status GX3Document::setTexturePostFilterForLayers(const QString& path, const QList<GX3Layer*>& layers)
{
    // The same file for every layer: the first refusal stands for all.
    for (GX3Layer* layer : layers)
        if (const Status set = setTexturePostFilterForLayer(path, layer); !set)
            return set;
    return success();
}

void GX3Document::setTextureKeyColorForLayer(const QColor& color, GX3Layer* layer)
{
    changeTextureWithUndo(layer, [&color](GX3TextureUnit& unit) {
        unit.setKeyColor(color);
        return success();
    });
}

void GX3Document::setTextureKeyColorForLayers(const QColor& color, const QList<GX3Layer*>& layers)
{
    for (GX3Layer* layer : layers)
        setTextureKeyColorForLayer(color, layer);
}

void GX3Document::setValueKeyForTargets(const QString& key, const QList<QObject*>& targets)
{
    QList<QPointer<QObject>> guardedList;
    for (QObject* target : targets)
        guardedList.append(target);
    // Registers the same call with the same key, so undo and redo repeat the pass over the targets
    // still alive. Targets that were null or have since been destroyed are left out.
    registerUndo([this, key, guardedList] {
        QList<QObject*> alive;
        for (const QPointer<QObject>& target : guardedList)
            if (target)
                alive.append(target.data());
        setValueKeyForTargets(key, alive);
    });
    // Goes from the last target to the first; the value that the key yields is discarded.
    for (qsizetype i = targets.size() - 1; i >= 0; --i)
        if (targets[i])
            (void)KeyValue::valueForKey(targets[i], key);
}

// ---- Colourise values ------------------------------------------------------------------------

void GX3Document::setHueAngle(double value)
{
    // The document value acts as an offset: each layer moves by the difference and keeps its
    // distance to the others. Going from 10 to 30 takes a layer at 50 to 70; the undo calls with
    // 10, a difference of -20, and the layer returns to 50.
    const double old = m_hueAngle;
    for (const auto& layer : m_layers)
        setValueWithKeyPathForLayer(float(layer->hueAngle() + (value - old)), QStringLiteral("hueAngle"),
                                    layer.get());
    registerUndo([this, old] { setHueAngle(old); });
    m_hueAngle = value;
    m_undoManager->setActionName(tr("Hue"));
}

void GX3Document::setColorSaturation(double value)
{
    // Shifts by the difference, as the hue does: from 0 to 0.2, layers at 0.5 and 0.7 go to 0.7
    // and 0.9. No limit is applied to the sum here.
    const double old = m_colorSaturation;
    for (const auto& layer : m_layers)
        setValueWithKeyPathForLayer(float(layer->colorSaturation() + (value - old)),
                                    QStringLiteral("colorSaturation"), layer.get());
    registerUndo([this, old] { setColorSaturation(old); });
    m_colorSaturation = value;
    m_undoManager->setActionName(tr("Saturation"));
}

void GX3Document::setColorBrightness(double value)
{
    // The old value is needed twice, for the shift of each layer and for the undo, so it is saved
    // before the member is overwritten below.
    const double old = m_colorBrightness;
    for (const auto& layer : m_layers)
        setValueWithKeyPathForLayer(float(layer->colorBrightness() + (value - old)),
                                    QStringLiteral("colorBrightness"), layer.get());
    registerUndo([this, old] { setColorBrightness(old); });
    m_colorBrightness = value;
    m_undoManager->setActionName(tr("Brightness"));
}

// ---- Snapping and bounds ------------------------------------------------------------------------

bool GX3Document::isSnapTargetLayer(const GX3Layer* layer, const QList<GX3Layer*>& snapLayers)
{
    // Compares pointers only. The snap methods pass the layers being moved, so a true result means
    // the layer is left out as a target.
    return std::find(snapLayers.cbegin(), snapLayers.cend(), layer) != snapLayers.cend();
}

QList<double> GX3Document::snapArrayTargetXForLayers(const QList<GX3Layer*>& moving) const
{
    // Begins with the document's own positions and adds those of each visible layer that is not
    // moving. A moving layer would otherwise snap to its own edges and stick where it is.
    QList<double> values = snapArrayX();
    for (const auto& layer : m_layers)
        if (layer->isVisible() && !isSnapTargetLayer(layer.get(), moving))
            values += GX3LayerHandles::snapArrayX(*layer);
    return withoutRepeats(values);
}

QList<double> GX3Document::snapArrayTargetYForLayers(const QList<GX3Layer*>& moving) const
{
    QList<double> values = snapArrayY();
    for (const auto& layer : m_layers)
        if (layer->isVisible() && !isSnapTargetLayer(layer.get(), moving))
            values += GX3LayerHandles::snapArrayY(*layer);
    return withoutRepeats(values);
}

QList<double> GX3Document::snapArrayCentersTargetXForLayers(const QList<GX3Layer*>& moving) const
{
    // The same selection of layers as for the edges, but with centre positions, kept in a list of
    // their own.
    QList<double> values = snapArrayCentersX();
    for (const auto& layer : m_layers)
        if (layer->isVisible() && !isSnapTargetLayer(layer.get(), moving))
            values += GX3LayerHandles::snapArrayCentersX(*layer);
    return withoutRepeats(values);
}

QList<double> GX3Document::snapArrayCentersTargetYForLayers(const QList<GX3Layer*>& moving) const
{
    QList<double> values = snapArrayCentersY();
    for (const auto& layer : m_layers)
        if (layer->isVisible() && !isSnapTargetLayer(layer.get(), moving))
            values += GX3LayerHandles::snapArrayCentersY(*layer);
    return withoutRepeats(values);
}

QRectF GX3Document::totalBoundsForLayers(const QList<GX3Layer*>& layers, double gap)
{
    // Marks whether a first box has been taken. Starting the comparison from the zeros would pull
    // the origin into the result: a single layer from 100 to 200 would give 0 to 200.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const GX3Layer* layer : layers) {
        if (!layer || !layer->isVisible())
            continue;
        const QRectF box = layer->extentBoundForResizingDoc();
        if (!any) {
            minX = box.left(), minY = box.top(), maxX = box.right(), maxY = box.bottom();
            any = true;
            continue;
        }
        minX = std::min(minX, box.left());
        minY = std::min(minY, box.top());
        maxX = std::max(maxX, box.right());
        maxY = std::max(maxY, box.bottom());
    }
    // The gap is added on all four sides, hence twice in the width and height. Boxes from 10 to 50
    // and from 40 to 120 with a gap of 5 give a left edge of 5 and a width of 120. With no visible
    // layer the result is just the gap around the origin.
    return QRectF(minX - gap, minY - gap, maxX - minX + 2 * gap, maxY - minY + 2 * gap);
}

// Unlike totalBoundsForLayers, this counts hidden layers too, takes rotation into account and
// returns an empty rectangle when no layer contributes.
QRectF GX3Document::extentBoundsForLayers(const QList<GX3Layer*>& layers)
{
    QRectF result;
    for (const GX3Layer* layer : layers) {
        if (!layer)
            continue;
        // Stays empty for a layer that is neither 3D nor has a 2D style, and such a layer is
        // skipped below. A 3D layer counts with its plain frame, a 2D one with what its style
        // draws around it.
        QRectF box;
        if (layer->is3D())
            box = QRectF(layer->originPoint(), layer->size());
        else if (const GX3StyleUnit2D* style = layer->styleUnit2D())
            box = style->drawingBounds(QRectF(layer->originPoint(), layer->size()), kExtentFlags);
        // The finite checks are needed beside isEmpty, which is false for a NaN width or height;
        // one such box would spoil the union for all layers.
        if (box.isEmpty() || !std::isfinite(box.width()) || !std::isfinite(box.height()))
            continue;
        const double turn = qDegreesToRadians(360.0 - layer->angle());
        const double c = std::cos(turn), s = std::sin(turn);
        // Width and height of the upright box around the turned one. A 100 x 40 box at 90 degrees
        // becomes 40 x 100 about the same centre. The absolute values make the direction of the
        // turn irrelevant to the size.
        const double width = std::abs(box.width() * c) + std::abs(box.height() * s);
        const double height = std::abs(box.width() * s) + std::abs(box.height() * c);
        const QPointF centre = box.center();
        const QRectF turned(centre.x() - width / 2, centre.y() - height / 2, width, height);
        result = result.isEmpty() ? turned : result.united(turned);
    }
    return result;
}

// ---- A layer from a saved style unit ---------------------------------------------------------------

std::shared_ptr<GX3Layer> GX3Document::layerWithStyleUnitDictionary(const QVariantMap& dictionary, QString* error)
{
    // The layer is built apart from the document, so a failure below simply drops it. The error
    // pointer is written without a check and must not be null. A unit name that is neither
    // gradient nor texture is no error: the layer comes back with the fill it started with.
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(kStyleUnitLayerShape)));
    GX3StyleUnit2D* style = layer->styleUnit2D();
    const QString unitName = dictionary.value(GX3Unit::key_unitName).toString();
    if (style && unitName == GX3GradientUnit::unitName) {
        std::unique_ptr<GX3GradientUnit> unit = GX3Unit::withDictionary<GX3GradientUnit>(dictionary);
        if (!unit) {
            *error = QStringLiteral("the gradient unit does not read");
            return nullptr;
        }
        // The gradient from the dictionary is not used: the default takes its place before the
        // properties are copied and is set once more afterwards. The unit's other properties carry
        // over.
        unit->setGradient(GX3GradientUnit::defaultGradient());
        style->gradientUnit()->setProperties(unit->serialize());
        style->gradientUnit()->setGradient(GX3GradientUnit::defaultGradient());
        style->setFillType(GX3StyleUnit2D::FillGradient);
    } else if (style && unitName == GX3TextureUnit::unitName) {
        // Reads straight into the layer's own texture unit. If that fails, the layer is thrown
        // away with whatever was read so far.
        if (!style->textureUnit()->deserialize(dictionary, GX3Unit::archiveBuildWithoutNumber)) {
            *error = QStringLiteral("the texture unit does not read");
            return nullptr;
        }
        style->setFillType(GX3StyleUnit2D::FillTexture);
    }
    return layer;
}

Result<QVariantMap> GX3Document::readStyleUnitFile(const QString& path, bool* isPropertyList)
{
    // Cleared first so that the early returns report false. It turns true once the file has
    // parsed, even if the content is then refused, which lets the caller tell an unreadable file
    // from one with the wrong content.
    if (isPropertyList)
        *isPropertyList = false;
    // The file comes from outside: read within bounds, before anything
    // changes; the unit's own checked reader comes next.
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return Result<QVariantMap>::failure(QStringLiteral("The style file \"%1\" cannot be read.").arg(file.fileName()));
    PropertyList::Limits limits;
    limits.maxBytes = kMaxStyleUnitFileBytes;
    const Result<QVariant> read = PropertyList::readFile(path, limits);
    if (!read)
        return Result<QVariantMap>::failure(read.error());
    if (isPropertyList)
        *isPropertyList = true;
    // The type is tested explicitly because toMap gives an empty map for a value such as a string
    // or a list, which would pass for a valid but empty style.
    if (read->typeId() != QMetaType::QVariantMap)
        return Result<QVariantMap>::failure(
            QStringLiteral("The style file holds %1, not a dictionary.").arg(QString::fromLatin1(read->typeName())));
    return read->toMap();
}

qsizetype GX3Document::addLayerWithStyleUnitAtPath(const QString& path, const QString& title, qint64 tag)
{
    // A missing or unreadable file ends here with -1 and no log entry; later failures also return
    // -1 but are logged. Nothing is inserted until all reading has succeeded.
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return -1;
    bool isPropertyList = false;
    const Result<QVariantMap> read = readStyleUnitFile(path, &isPropertyList);
    if (!read) {
        qCWarning(lcDocument).noquote() << (isPropertyList ? "Failed to recognize StyleUnitPBoardType data:"
                                                           : "Failed to load StyleUnitPBoardType data:")
                                        << read.error();
        return -1;
    }

    QString error;
    std::shared_ptr<GX3Layer> layer = layerWithStyleUnitDictionary(*read, &error);
    if (!layer) {
        qCWarning(lcDocument).noquote() << "Failed to load StyleUnitPBoardType data:" << error;
        return -1;
    }
    // The new layer covers the whole document, from the origin to the document's size.
    layer->setOriginPoint(QPointF(0, 0));
    layer->setSize(m_size);
    layer->setTag(tag);

    // completeBaseName cuts only the last suffix: a file called Soft.blue.plist gives Soft.blue.
    const QString base = title.isEmpty() ? file.completeBaseName() : title;
    // Translated before the name is made unique, since it is the translated title that must differ
    // from the titles already in the document.
    const QString localized = QCoreApplication::translate("LocalizableNames", base.toUtf8().constData());
    QStringList titles;
    for (const auto& existing : m_layers)
        titles.append(existing->title());
    layer->setTitle(StringAdditions::generateUniqueNameWithExistsNames(localized, titles));

    // Searches from the top down and places the layer directly above the highest background layer.
    // With the background at 0 and two layers over it the index is 1; with no background it stays
    // 0, the bottom of the list.
    qsizetype index = 0;
    for (qsizetype i = layerCount() - 1; i >= 0; --i) {
        if (m_layers[size_t(i)]->tag() == GX3Layer::kTagBackgroundLayer) {
            index = i + 1;
            break;
        }
    }
    insertLayerWithUndo(layer, index);
    return index;
}
