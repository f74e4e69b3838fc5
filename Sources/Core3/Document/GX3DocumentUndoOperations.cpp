// The undoable edits of the document's layers: the layer list, locking and
// visibility, groups, post effects, content sources and the generic setters
// the inspectors, the canvas and the window change properties through.
//
// Every operation registers its inverse with the document's undo manager, so
// undoing runs the inverse, which registers its own inverse in turn: the redo.
// Refreshes registered before the inverse run after it on undo.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/DictionaryAdditions.h"

#include <QLoggingCategory>

#include <algorithm>
#include <optional>

namespace {

// Null entries are dropped, so the result can be shorter than the input. A caller that pairs it
// with a list of values must size that list from the result, as the lock and visibility setters
// do. The QPointers turn null when a layer is destroyed, which lets an inverse that runs much
// later skip it.
QList<QPointer<GX3Layer>> guarded(const QList<GX3Layer*>& layers)
{
    QList<QPointer<GX3Layer>> out;
    for (GX3Layer* layer : layers)
        if (layer)
            out.append(QPointer<GX3Layer>(layer));
    return out;
}

// Unlike guarded(), null targets keep their place: the value lists used with the result are
// matched to it by index, and a dropped entry would shift each later value onto the wrong object.
QList<QPointer<QObject>> guardedTargets(const QList<QObject*>& targets)
{
    QList<QPointer<QObject>> out;
    for (QObject* target : targets)
        out.append(QPointer<QObject>(target));
    return out;
}

// Copies by writing the source to its dictionary form and reading it back as a T, so the copy
// holds what serialize() writes and fromDictionary() restores. T has to be the source's real
// class.
template <class T>
std::shared_ptr<GX3DataSource> copyAs(const GX3DataSource& source)
{
    return GX3DataSource::fromDictionary<T>(source.serialize());
}

// A source of the same class read from the original's archive: a layer that
// gets it can be edited without changing any other layer.
std::shared_ptr<GX3DataSource> copyOfSource(const std::shared_ptr<GX3DataSource>& source)
{
    if (!source)
        return nullptr;
    // The exact class is compared, not the inheritance. A source of a subclass that is not listed
    // here gets null instead of a copy cut down to its base class, so a new source class needs its
    // own branch before it can be set on several layers.
    const QMetaObject* type = source->metaObject();
    if (type == &GX3TextDataSource::staticMetaObject)
        return copyAs<GX3TextDataSource>(*source);
    if (type == &GX3ImageDataSource::staticMetaObject)
        return copyAs<GX3ImageDataSource>(*source);
    if (type == &GX3ShapeDataSource::staticMetaObject)
        return copyAs<GX3ShapeDataSource>(*source);
    if (type == &GX3PenDataSource::staticMetaObject)
        return copyAs<GX3PenDataSource>(*source);
    if (type == &GX3DataSource::staticMetaObject)
        return copyAs<GX3DataSource>(*source);
    return nullptr;
}

} // namespace

// ---- Helpers -------------------------------------------------------------------------

void GX3Document::registerUndo(std::function<void()> inverse)
{
    // The document is the target: its actions are dropped with it.
    m_undoManager->prepareWithInvocationTarget(this, std::move(inverse));
}

// Turns a plain pointer into the shared one that the list holds, by comparing addresses. The
// result is null when the layer is not in the document.
std::shared_ptr<GX3Layer> GX3Document::sharedLayer(const GX3Layer* layer) const
{
    for (const auto& candidate : m_layers)
        if (candidate.get() == layer)
            return candidate;
    return nullptr;
}

// For operations on an existing layer: with 3 layers, 0 to 2 pass and 3 is refused. Insertion and
// drop positions may also equal the count, so those methods make their own check. The operation
// name is used for the log alone.
bool GX3Document::checkLayerIndex(qsizetype index, const char* operation) const
{
    if (index >= 0 && index < layerCount())
        return true;
    qCWarning(lcDocument, "%s: layer index %lld out of bounds {0;%lld}, nothing changed", operation,
              qlonglong(index), qlonglong(layerCount()));
    return false;
}

// ---- Layer list ------------------------------------------------------------------------

void GX3Document::addLayerWithUndo(std::shared_ptr<GX3Layer> layer)
{
    // A layer already in the list is refused without a warning, since the index-based operations
    // rely on one entry for each object.
    if (!layer || indexOfLayer(layer.get()) >= 0)
        return;
    addLayer(layer);
    if (m_window)
        m_window->selectedLayersControllerAddedLayer(layer.get());
    // addLayer has put the layer at the end, so its index is the new count less one. The inverse
    // works by index, which is right because undo brings the list back to this state before the
    // inverse runs.
    const qsizetype index = layerCount() - 1;
    registerUndo([this, index] { removeLayerAtIndexWithUndo(index); });
    m_undoManager->setActionName(tr("Add Layer"));
}

// Inverse of both removal methods, and their redo partner. It puts back the very object that was
// removed, so QPointers to the layer held by other registered actions still reach it.
void GX3Document::insertLayerWithUndo(std::shared_ptr<GX3Layer> layer, qsizetype index)
{
    if (!layer || indexOfLayer(layer.get()) >= 0)
        return;
    // An index equal to the count is accepted and appends: with 3 layers, 0 to 3 are valid.
    if (index < 0 || index > layerCount()) {
        qCWarning(lcDocument, "insertLayerWithUndo: index %lld out of bounds {0;%lld}, nothing changed",
                  qlonglong(index), qlonglong(layerCount()));
        return;
    }
    insertLayerAtIndex(std::move(layer), index);
    registerUndo([this, index] { removeLayerAtIndexWithUndo(index); });
    validateLayers();
    validateView();
}

// Removes by identity. A layer that is not in the list leaves both the list and the undo stack
// untouched.
void GX3Document::removeLayerWithUndo(GX3Layer* layer)
{
    const qsizetype index = indexOfLayer(layer);
    if (index < 0)
        return;
    // This shared pointer, captured by the inverse, keeps the layer alive after the list lets go
    // of it. It has to be taken before the removal, while the index still names this layer.
    std::shared_ptr<GX3Layer> removed = m_layers[size_t(index)];
    registerUndo([this, removed, index] { insertLayerWithUndo(removed, index); });
    removeLayerAtIndex(index);
    if (m_window)
        m_window->selectedLayersControllerRemovedLayerAtIndex(index, false);
    validateLayers();
}

// Removes by position, and serves as the inverse of adding and inserting. As in
// removeLayerWithUndo, the inverse holds the removed layer so that it can return as the same
// object.
void GX3Document::removeLayerAtIndexWithUndo(qsizetype index)
{
    if (!checkLayerIndex(index, "removeLayerAtIndexWithUndo"))
        return;
    std::shared_ptr<GX3Layer> removed = m_layers[size_t(index)];
    registerUndo([this, removed, index] { insertLayerWithUndo(removed, index); });
    removeLayerAtIndex(index);
    if (m_window)
        m_window->selectedLayersControllerRemovedLayerAtIndex(index, true);
    validateLayers();
    validateView();
}

// Swaps the layer at the index for another one. It is its own inverse: undo calls it with the
// former layer, which the captured shared pointer has kept alive in the meantime.
void GX3Document::undoReplaceLayer(std::shared_ptr<GX3Layer> layer, qsizetype index)
{
    if (!checkLayerIndex(index, "undoReplaceLayer"))
        return;
    // The same object twice in the list would be edited as one layer.
    if (!layer || indexOfLayer(layer.get()) >= 0) {
        qCWarning(lcDocument) << "undoReplaceLayer: no layer, or one already in the document; nothing changed";
        return;
    }
    std::shared_ptr<GX3Layer> former = m_layers[size_t(index)];
    registerUndo([this] { validateMainMenu(); });
    registerUndo([this, former, index] { undoReplaceLayer(former, index); });
    // The new layer goes in first and pushes the former one up by one, hence the removal at index
    // + 1. For index 2, the new layer lands at 2, the former moves to 3 and is removed there, and
    // the count ends as it began.
    insertLayerAtIndex(std::move(layer), index);
    removeLayerAtIndex(index + 1);
    validateLayers();
    validateView();
}

// Here "to" is a drop position, a gap between layers counted before the move, so it may equal the
// layer count. undoMoveLevelLayerAtIndex takes the final index instead; the two are not
// interchangeable.
void GX3Document::undoMoveLayerAtIndex(qsizetype from, qsizetype to)
{
    if (!checkLayerIndex(from, "undoMoveLayerAtIndex"))
        return;
    if (to < 0 || to > layerCount()) {
        qCWarning(lcDocument, "undoMoveLayerAtIndex: drop position %lld out of bounds {0;%lld}, nothing changed",
                  qlonglong(to), qlonglong(layerCount()));
        return;
    }
    // The drop position counts the layer that is taken out.
    const qsizetype final = from < to ? to - 1 : to;
    // Dropping a layer into the gap just before or just after itself changes nothing, so no undo
    // step is registered. For from 2, both to 2 and to 3 give a final index of 2.
    if (final == from)
        return;
    // The inverse needs a drop position too, so a move towards the front has to return to the gap
    // after the old index. From 3 to 1: final is 1 and back is 4; undo then moves from 1 to 4,
    // which ends at 3. From 1 to 4: final is 3 and back is 1, which ends at 1.
    const qsizetype back = from >= to ? from + 1 : from;
    registerUndo([this, final, back] { undoMoveLayerAtIndex(final, back); });
    // The local shared pointer keeps the layer alive between leaving the list and entering it
    // again.
    std::shared_ptr<GX3Layer> moving = m_layers[size_t(from)];
    removeLayerAtIndex(from);
    insertLayerAtIndex(std::move(moving), final);
    validateLayers();
    validateView();
}

// Here "to" is the index the layer has after the move, so it must be an existing index and the
// inverse simply swaps the two arguments. Moving 1 to 3 in a list of 4 takes the layer out,
// leaving 3, and inserts it at the end.
void GX3Document::undoMoveLevelLayerAtIndex(qsizetype from, qsizetype to)
{
    if (!checkLayerIndex(from, "undoMoveLevelLayerAtIndex") || !checkLayerIndex(to, "undoMoveLevelLayerAtIndex"))
        return;
    if (from == to)
        return;
    registerUndo([this, from, to] { undoMoveLevelLayerAtIndex(to, from); });
    std::shared_ptr<GX3Layer> moving = m_layers[size_t(from)];
    removeLayerAtIndex(from);
    insertLayerAtIndex(std::move(moving), to);
    validateLayers();
    validateView();
}

// The inverse finds the layer by index, not by pointer, so it depends on undo having first
// restored the order the list had at the time of this call.
void GX3Document::setTitleForLayerIndex(const QString& title, qsizetype index)
{
    if (!checkLayerIndex(index, "setTitleForLayerIndex"))
        return;
    GX3Layer* layer = m_layers[size_t(index)].get();
    const QString old = layer->title();
    registerUndo([this, old, index] { setTitleForLayerIndex(old, index); });
    layer->setTitle(title);
}

// Shared by locking and visibility: "locked" selects which of the two flags is read and written,
// and flags[i] belongs to layers[i]. The inverse calls it again with the earlier flags, which
// registers the redo.
void GX3Document::setFlagsForLayers(const QList<QPointer<GX3Layer>>& layers, const QList<bool>& flags, bool locked)
{
    // Each layer's own earlier state comes back on undo, so a selection of
    // mixed states returns as it was.
    QList<bool> old;
    old.reserve(layers.size());
    // A layer that has been destroyed still gets an entry, with false as filler, so that the later
    // entries stay matched by index. The filler is not applied, because the loop below skips such
    // a layer.
    for (const QPointer<GX3Layer>& layer : layers)
        old.append(layer ? (locked ? layer->isLocked() : layer->isVisible()) : false);
    registerUndo([this, layers, old, locked] { setFlagsForLayers(layers, old, locked); });
    for (qsizetype i = 0; i < layers.size() && i < flags.size(); ++i) {
        if (!layers[i])
            continue;
        if (locked)
            layers[i]->setLocked(flags[i]);
        else
            layers[i]->setVisible(flags[i]);
    }
    validateView();
}

void GX3Document::setLockedForLayers(bool locked, const QList<GX3Layer*>& layers)
{
    const QList<QPointer<GX3Layer>> targets = guarded(layers);
    setFlagsForLayers(targets, QList<bool>(targets.size(), locked), true);
}

void GX3Document::setVisibleForLayers(bool visible, const QList<GX3Layer*>& layers)
{
    const QList<QPointer<GX3Layer>> targets = guarded(layers);
    setFlagsForLayers(targets, QList<bool>(targets.size(), visible), false);
}

// ---- Group selections ----------------------------------------------------------------------

void GX3Document::addGroupSelection(const QStringList& group)
{
    insertGroupSelection(group, m_groupSelections.size());
}

void GX3Document::insertGroupSelection(const QStringList& group, qsizetype index)
{
    // The index is clamped before the inverse captures it, so undo removes the group from where it
    // really went: with 3 groups, a request for 9 inserts at 3 and undo removes at 3.
    index = std::clamp<qsizetype>(index, 0, m_groupSelections.size());
    m_groupSelections.insert(index, group);
    m_hasGroupArray = true;
    validateLayers();
    registerUndo([this, index] { removeGroupSelectionAtIndex(index); });
}

void GX3Document::removeGroupSelectionAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_groupSelections.size()) {
        qCWarning(lcDocument, "removeGroupSelectionAtIndex: group index %lld out of bounds {0;%lld}, nothing changed",
                  qlonglong(index), qlonglong(m_groupSelections.size()));
        return;
    }
    const QStringList group = m_groupSelections.at(index);
    // Undo puts the group back where it was, not at the end.
    registerUndo([this, group, index] { insertGroupSelection(group, index); });
    m_groupSelections.removeAt(index);
    validateLayers();
}

// ---- Post effects ----------------------------------------------------------------------------

namespace {

// Finds the 2D provider for an effect edit. The null test comes first, then membership in the
// document, and only then is the layer asked for its provider. Null tells the caller to stop; the
// warning has been logged by then.
GX3DataProvider2D* effectsOf(const GX3Document& document, GX3Layer* layer, const char* operation)
{
    GX3DataProvider2D* provider = layer && document.indexOfLayer(layer) >= 0 ? layer->dataProvider2D() : nullptr;
    if (!provider)
        qCWarning(lcDocument, "%s: no layer of the document with post effects, nothing changed", operation);
    return provider;
}

// The count is the number of valid positions, not always the number of effects. Insertions and
// move targets pass the effect count plus one, to allow the place after the last effect: with 3
// effects, 3 is then valid.
bool effectIndexInside(qsizetype index, qsizetype count, const char* operation)
{
    if (index >= 0 && index < count)
        return true;
    qCWarning(lcDocument, "%s: effect index %lld out of bounds {0;%lld}, nothing changed", operation,
              qlonglong(index), qlonglong(count));
    return false;
}

} // namespace

// The provider receives the undo manager, so nothing is registered here. The provider's result is
// handed on; an unsuitable layer or index gives a null string.
QString GX3Document::insertDistortionEffectWithFilterID(const QString& filterID, const QString& name,
                                                        qsizetype index, GX3Layer* layer)
{
    GX3DataProvider2D* provider = effectsOf(*this, layer, "insertDistortionEffectWithFilterID");
    if (!provider || !effectIndexInside(index, provider->postEffectCount() + 1, "insertDistortionEffectWithFilterID"))
        return QString();
    return provider->addPostEffect(m_undoManager.get(), filterID, name, index);
}

// Inserts an effect described by a dictionary. False is returned for an unsuitable layer or index,
// otherwise the provider's own answer.
bool GX3Document::insertDistortionEffectWithDictionary(const QVariantMap& effect, qsizetype index, GX3Layer* layer)
{
    GX3DataProvider2D* provider = effectsOf(*this, layer, "insertDistortionEffectWithDictionary");
    if (!provider
        || !effectIndexInside(index, provider->postEffectCount() + 1, "insertDistortionEffectWithDictionary"))
        return false;
    return provider->insertPostEffect(m_undoManager.get(), effect, index);
}

void GX3Document::removeDistortionEffectAtIndexes(const QList<qsizetype>& indexes, GX3Layer* layer)
{
    GX3DataProvider2D* provider = effectsOf(*this, layer, "removeDistortionEffectAtIndexes");
    if (!provider)
        return;
    QList<qsizetype> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // Duplicates have to go: after effect 3 is removed, the one that was at 4 sits at 3, and a
    // second 3 would remove it as well. A selection of {3, 1, 3} becomes {1, 3}.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // The whole selection is checked before the first removal, so one bad index leaves all the
    // effects in place.
    for (qsizetype index : std::as_const(sorted))
        if (!effectIndexInside(index, provider->postEffectCount(), "removeDistortionEffectAtIndexes"))
            return;
    // From the last to the first, so that the indexes still to go stay
    // valid; undo inserts again from the first to the last, each effect at
    // its former index.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        // Removal goes by identifier, so the identifier is read from the effect at the moment its
        // turn comes. As the larger indexes go first, *it still names the effect that was
        // selected.
        const QString identifier =
            provider->postEffectAtIndex(*it).value(GX3DataProvider2D::key_postEffectId).toString();
        provider->removePostEffect(m_undoManager.get(), identifier);
    }
}

// Both positions are checked here and passed on unchanged; "to" may equal the effect count, "from"
// may not. The provider is given the undo manager for the move.
void GX3Document::undoMovePostEffectAtIndex(qsizetype from, qsizetype to, GX3Layer* layer)
{
    GX3DataProvider2D* provider = effectsOf(*this, layer, "undoMovePostEffectAtIndex");
    if (!provider || !effectIndexInside(from, provider->postEffectCount(), "undoMovePostEffectAtIndex")
        || !effectIndexInside(to, provider->postEffectCount() + 1, "undoMovePostEffectAtIndex"))
        return;
    provider->movePostEffect(m_undoManager.get(), from, to);
}

// ---- Content sources ---------------------------------------------------------------------------

void GX3Document::setDataSourceForLayer(std::shared_ptr<GX3DataSource> source, GX3Layer* layer)
{
    if (!layer || indexOfLayer(layer) < 0) {
        qCWarning(lcDocument) << "setDataSourceForLayer: no layer of the document, nothing changed";
        return;
    }
    // The state needed for undo is read before the source changes, since the new content can alter
    // the scales and the frame. The captured shared pointer keeps the old source alive for the
    // inverse.
    std::shared_ptr<GX3DataSource> old = layer->sharedDataSource();
    QPointer<GX3Layer> target(layer);
    // A 3D layer keeps its displayed size across a new content by scaling the
    // new object: undone, the old object comes back at the scales it had, so
    // that the frame is exactly the old one (not one worked out again).
    const QSizeF oldSize = layer->size();
    const QPointF oldOrigin = layer->originPoint();
    GX3DataProvider3D* provider = layer->dataProvider3D();
    // Stays empty when the layer has no 3D provider, so that undo does not write a source scale
    // that was never read.
    const std::optional<double> oldSourceScale = provider ? std::optional(provider->sourceScale()) : std::nullopt;
    const double oldSize3DScale = layer->size3DScale();
    registerUndo([this, old, target, oldSize, oldOrigin, oldSourceScale, oldSize3DScale] {
        if (!target)
            return;
        // The old source goes back first, and this nested call registers the redo. The scales or
        // the size, and then the origin, are written after it so that they replace whatever the
        // change of content worked out; these writes register nothing here.
        setDataSourceForLayer(old, target);
        if (target->is3D()) {
            if (GX3DataProvider3D* provider = target->dataProvider3D(); provider && oldSourceScale)
                provider->setSourceScale(*oldSourceScale);
            target->setSize3DScale(oldSize3DScale);
        } else {
            target->setSize(oldSize);
        }
        target->setOriginPoint(oldOrigin);
    });
    // Has to come before the move below, which empties "source" and would leave no new object to
    // report.
    m_recorder->recordObjectReplacement(layer, QStringLiteral("dataSource"), source.get(), old.get());
    // The layer hands the source on to its providers.
    layer->setDataSource(std::move(source));
}

void GX3Document::setDataSourceForLayers(std::shared_ptr<GX3DataSource> source, const QList<GX3Layer*>& layers)
{
    // A shared source would carry an edit of one layer into all the others.
    for (GX3Layer* layer : layers) {
        // A null source gives a null copy without being an error, so passing null sets every given
        // layer of the document to no source. A source that exists but cannot be copied is skipped
        // with a warning.
        std::shared_ptr<GX3DataSource> own = copyOfSource(source);
        if (source && !own) {
            qCWarning(lcDocument) << "setDataSourceForLayers: the source cannot be copied, layer left as it was";
            continue;
        }
        setDataSourceForLayer(std::move(own), layer);
    }
}

// ---- Style units ----------------------------------------------------------------------------

namespace {

// The unit a 2D or 3D style holds under the name; null when it holds none.
std::shared_ptr<GX3Unit> unitOfStyle(QObject* style, const QString& name)
{
    if (auto* style2D = qobject_cast<GX3StyleUnit2D*>(style))
        return style2D->unitNamed(name);
    if (auto* style3D = qobject_cast<GX3StyleUnit3D*>(style))
        return style3D->unitNamed(name);
    return nullptr;
}

bool placeUnitInStyle(QObject* style, const std::shared_ptr<GX3Unit>& unit)
{
    if (auto* style2D = qobject_cast<GX3StyleUnit2D*>(style))
        return style2D->setUnit(unit);
    if (auto* style3D = qobject_cast<GX3StyleUnit3D*>(style))
        return style3D->setUnit(unit);
    return false;
}

} // namespace

// Puts copies of a unit into styles that already hold a unit of the same name and class; other
// styles are skipped with a warning. The copies are gathered first and then placed in one call, so
// the edit registers a single inverse for all the styles.
void GX3Document::setUnitForStyles(const GX3Unit* unit, const QList<QObject*>& styles)
{
    const QString name = unit ? unit->name() : QString();
    // Also covers a null unit, whose name was set to an empty string above. Past this point the
    // unit is not null.
    if (name.isEmpty()) {
        qCWarning(lcDocument) << "set unit failed: name == nil";
        return;
    }
    // Each style its own copy: one shared unit would carry an edit of one
    // layer into every other. All copies are made before anything changes.
    QList<QPointer<QObject>> targets;
    QList<std::shared_ptr<GX3Unit>> copies;
    for (QObject* style : styles) {
        const std::shared_ptr<GX3Unit> held = unitOfStyle(style, name);
        if (!held || held->metaObject() != unit->metaObject()) {
            qCWarning(lcDocument).noquote() << "set unit failed: the style has no place for the unit" << name;
            continue;
        }
        std::shared_ptr<GX3Unit> own(unit->copy());
        if (!own) {
            // Unlike an unsuitable style, a failed copy ends the whole edit. Nothing has been
            // placed or registered yet, so there is nothing to take back.
            qCWarning(lcDocument).noquote() << "set unit failed: the unit" << name << "does not copy";
            return;
        }
        targets.append(QPointer<QObject>(style));
        copies.append(std::move(own));
    }
    if (targets.isEmpty())
        return;
    placeUnitsInStyles(targets, copies);
    validateView();
}

// Both the edit and its inverse: it notes the units now in place, registers itself with them, then
// places the given ones. units[i] belongs to styles[i], and a null on either side means that entry
// is skipped.
void GX3Document::placeUnitsInStyles(const QList<QPointer<QObject>>& styles,
                                     const QList<std::shared_ptr<GX3Unit>>& units)
{
    // The units replaced are kept by the inverse, so undo puts back the
    // very objects, with their values.
    QList<std::shared_ptr<GX3Unit>> replaced;
    // A null is stored for a skipped entry to keep the lists matched by index. units.value(i)
    // yields null past the end of the list, where units[i] would not be allowed.
    for (qsizetype i = 0; i < styles.size(); ++i)
        replaced.append(styles[i] && units.value(i) ? unitOfStyle(styles[i], units[i]->name()) : nullptr);
    registerUndo([this] { validateView(); });
    registerUndo([this, styles, replaced] { placeUnitsInStyles(styles, replaced); });
    // Goes backwards, so if a style is listed twice the unit of its first entry is placed last and
    // remains.
    for (qsizetype i = styles.size() - 1; i >= 0; --i) {
        if (!styles[i] || !units.value(i))
            continue;
        // A gradient fill is animated as a whole.
        auto* style2D = qobject_cast<GX3StyleUnit2D*>(styles[i].data());
        // The recorded key path starts at the layer, so it names this gradient only while the
        // style is the one its layer currently uses. The replacement is reported before the unit
        // is placed.
        if (style2D && units[i]->name() == GX3GradientUnit::unitName && style2D->layer()
            && style2D->layer()->styleUnit2D() == style2D)
            m_recorder->recordObjectReplacement(style2D->layer(), QStringLiteral("styleUnit2D.gradientUnit"),
                                                units[i].get(), replaced.value(i).get());
        placeUnitInStyle(styles[i], units[i]);
    }
}

void GX3Document::setUnitForLayers(const GX3Unit* unit, const QList<GX3Layer*>& layers)
{
    // The layers given, not the canvas's selection.
    QList<QObject*> styles;
    // Layers that are null, outside the document or without a 2D style are left out silently. If
    // none remain, setUnitForStyles ends without registering an undo step.
    for (GX3Layer* layer : layers)
        if (layer && indexOfLayer(layer) >= 0 && layer->styleUnit2D())
            styles.append(layer->styleUnit2D());
    setUnitForStyles(unit, styles);
}

void GX3Document::setUnit3DForLayers(const GX3Unit* unit, const QList<GX3Layer*>& layers)
{
    QList<QObject*> styles;
    for (GX3Layer* layer : layers)
        if (layer && indexOfLayer(layer) >= 0 && layer->styleUnit3D())
            styles.append(layer->styleUnit3D());
    setUnitForStyles(unit, styles);
}

// ---- Generic setters ---------------------------------------------------------------------------

void GX3Document::setValueWithKeyPathForLayer(const QVariant& value, const QString& keyPath, GX3Layer* layer)
{
    if (!layer || indexOfLayer(layer) < 0) {
        qCWarning(lcDocument).noquote() << "setValueWithKeyPathForLayer: no layer of the document for" << keyPath;
        return;
    }
    // The old value is read first because the recorder and the inverse both need it. A key path
    // that cannot be read stops the edit before either is involved.
    const Result<QVariant> read = KeyValue::valueForKeyPath(layer, keyPath);
    if (!read) {
        qCWarning(lcDocument).noquote() << "setValueWithKeyPathForLayer:" << read.error();
        return;
    }
    const QVariant old = *read;

    if (m_recorder && m_recorder->isRecording()) {
        if (value.typeId() == QMetaType::QVariantMap && old.typeId() == QMetaType::QVariantMap) {
            // One sample per changed leaf, named by its full key path.
            QVariantMap changes;
            // Compares the two maps and collects the differing leaves, each under a key path that
            // begins with keyPath. Each entry is a pair in the order the recorder takes it: the
            // new value, then the old one.
            DictionaryAdditions::delta(value.toMap(), old.toMap(), changes, keyPath);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                const QVariantList pair = it.value().toList();
                m_recorder->addSampleForTarget(layer, it.key(), pair.value(0), pair.value(1));
            }
        } else {
            m_recorder->addSampleForTarget(layer, keyPath, value, old);
        }
    } else if (m_recorder) {
        m_recorder->notifyChangesInTarget(layer, keyPath, value, old);
    }

    const Status written = KeyValue::setValueForKeyPath(layer, keyPath, value);
    if (!written) {
        qCWarning(lcDocument).noquote() << "setValueWithKeyPathForLayer:" << written.error();
        return;
    }
    QPointer<GX3Layer> target(layer);
    // Registered after the write has succeeded, so a refused value leaves no undo step. Undo takes
    // the same route through this method and therefore also reaches the recorder, with the two
    // values exchanged.
    registerUndo([this, old, keyPath, target] {
        if (target)
            setValueWithKeyPathForLayer(old, keyPath, target);
    });
    registerUndo([this] { validateView(); });
}

void GX3Document::setValueWithKeyPathForLayersArray(const QVariant& value, const QString& keyPath,
                                                    const QList<GX3Layer*>& layers)
{
    // Each layer registers its own inverse, and a layer that fails is logged without stopping the
    // rest.
    for (GX3Layer* layer : layers)
        setValueWithKeyPathForLayer(value, keyPath, layer);
}

// One value for many targets, but one old value per target for undo: objects holding 1, 2 and 3
// that are all set to 5 return to 1, 2 and 3. The inverse is therefore setValuesForTargets, which
// takes a list.
void GX3Document::setOneValueWithKeyForTargets(const QVariant& value, const QString& key,
                                               const QList<QObject*>& targets)
{
    const QList<QPointer<QObject>> guardedList = guardedTargets(targets);
    QVariantList old;
    for (QObject* target : targets) {
        // A null target or an unreadable key is stored as an invalid QVariant, which keeps the old
        // values matched to the targets by index.
        const Result<QVariant> read = target ? KeyValue::valueForKey(target, key) : Result<QVariant>::failure({});
        old.append(read ? *read : QVariant());
    }
    registerUndo([this, old, key, guardedList] { setValuesForTargets(old, key, guardedList); });
    for (qsizetype i = targets.size() - 1; i >= 0; --i)
        if (targets[i])
            KeyValue::setValueForKey(targets[i], key, value);
}

void GX3Document::setOneValueWithKeyForTarget(const QVariant& value, const QString& key, const QVariant& target)
{
    if (KeyValue::isList(target)) {
        qCWarning(lcDocument).noquote() << "setOneValueWithKeyForTarget: a list is no target; nothing changed for"
                                        << key;
        return;
    }
    // A value that holds no object arrives as a null pointer, which the overload below reports and
    // refuses.
    setOneValueWithKeyForTarget(value, key, KeyValue::objectFromValue(target));
}

void GX3Document::setOneValueWithKeyForTarget(const QVariant& value, const QString& key, QObject* target)
{
    if (!target) {
        qCWarning(lcDocument).noquote() << "setOneValueWithKeyForTarget: no target for" << key;
        return;
    }
    const Result<QVariant> old = KeyValue::valueForKey(target, key);
    if (!old) {
        qCWarning(lcDocument).noquote() << "setOneValueWithKeyForTarget:" << old.error();
        return;
    }
    // The inverse is registered with the value just read. When it runs it calls this method again,
    // which reads the value of that moment and registers it as the redo.
    setUndoOneValueWithKeyForTarget(*old, key, target);
    KeyValue::setValueForKey(target, key, value);
}

// Same sequence as the setter by key, but reading, writing and undoing through a key path, so the
// value may belong to an object reached from the target.
void GX3Document::setOneValueWithKeyPathForTarget(const QVariant& value, const QString& keyPath, QObject* target)
{
    if (!target) {
        qCWarning(lcDocument).noquote() << "setOneValueWithKeyPathForTarget: no target for" << keyPath;
        return;
    }
    const Result<QVariant> old = KeyValue::valueForKeyPath(target, keyPath);
    if (!old) {
        qCWarning(lcDocument).noquote() << "setOneValueWithKeyPathForTarget:" << old.error();
        return;
    }
    setUndoOneValueWithKeyPathForTarget(*old, keyPath, target);
    KeyValue::setValueForKeyPath(target, keyPath, value);
}

// Registers the way back without writing anything, so a caller that changes the property by itself
// can pass the value it had before. The redo value need not be given: it is read from the target
// when undo runs.
void GX3Document::setUndoOneValueWithKeyForTarget(const QVariant& oldValue, const QString& key, QObject* target)
{
    QPointer<QObject> guardedTarget(target);
    registerUndo([this, oldValue, key, guardedTarget] {
        if (guardedTarget)
            setOneValueWithKeyForTarget(oldValue, key, guardedTarget.data());
    });
}

void GX3Document::setUndoOneValueWithKeyPathForTarget(const QVariant& oldValue, const QString& keyPath,
                                                      QObject* target)
{
    QPointer<QObject> guardedTarget(target);
    registerUndo([this, oldValue, keyPath, guardedTarget] {
        if (guardedTarget)
            setOneValueWithKeyPathForTarget(oldValue, keyPath, guardedTarget.data());
    });
}

// Writes values[i] to targets[i], so both lists must have the same length. It is its own inverse,
// called with the values read before writing; targets destroyed in the meantime are skipped but
// keep their place in the lists.
void GX3Document::setValuesForTargets(const QVariantList& values, const QString& keyPath,
                                      const QList<QPointer<QObject>>& targets)
{
    if (values.size() != targets.size()) {
        qCWarning(lcDocument, "setValuesWithKeyPathForTargets: %lld values for %lld targets, nothing changed",
                  qlonglong(values.size()), qlonglong(targets.size()));
        return;
    }
    QVariantList old;
    for (const QPointer<QObject>& target : targets) {
        const Result<QVariant> read =
            target ? KeyValue::valueForKeyPath(target.data(), keyPath) : Result<QVariant>::failure({});
        old.append(read ? *read : QVariant());
    }
    registerUndo([this] { validateView(); });
    registerUndo([this, old, keyPath, targets] { setValuesForTargets(old, keyPath, targets); });
    // Written backwards, so for a target listed twice the first value wins: 1 and 2 for the same
    // object holding 0 write 2, then 1. Both old values were read as 0, so undo still returns it
    // to 0.
    for (qsizetype i = targets.size() - 1; i >= 0; --i)
        if (targets[i])
            KeyValue::setValueForKeyPath(targets[i].data(), keyPath, values[i]);
}

void GX3Document::setValuesWithKeyPathForTargets(const QVariantList& values, const QString& keyPath,
                                                 const QList<QObject*>& targets)
{
    setValuesForTargets(values, keyPath, guardedTargets(targets));
}

// For callers that make the change themselves: it only registers the inverse. The number of values
// is compared with the number of targets when undo runs, so lists of different length are accepted
// here but then change nothing.
void GX3Document::setUndoForValuesWithKeyForTargets(const QVariantList& oldValues, const QString& key,
                                                    const QList<QObject*>& targets)
{
    const QList<QPointer<QObject>> guardedList = guardedTargets(targets);
    registerUndo([this] { validateView(); });
    registerUndo([this, oldValues, key, guardedList] { setValuesForTargets(oldValues, key, guardedList); });
}

// ---- Refresh steps that take part in undo ------------------------------------------------------

void GX3Document::undoValidateView()
{
    // Registers itself again each time it runs, so the refresh takes part in undo and redo alike
    // and not just in the first edit.
    registerUndo([this] { undoValidateView(); });
    validateView();
}

void GX3Document::undoValidateTextWithUpdateText(bool updateText)
{
    // The flag is not carried over: the inverse goes through undoValidateText, which passes true.
    // A call with false therefore validates with false now and with true on undo and redo, as the
    // two methods keep registering each other's work.
    registerUndo([this] { undoValidateText(); });
    validateText(updateText);
}

void GX3Document::undoValidateText()
{
    undoValidateTextWithUpdateText(true);
}
