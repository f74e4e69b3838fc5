#include "Sources/Core3/Layer/GXLayersController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Gradient.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QHash>
#include <QMetaProperty>

#include <utility>
#include <vector>

namespace {

const QString selectionPrefix = QStringLiteral("selection.");

QString strippedKeyPath(const QString& keyPath)
{
    return keyPath.startsWith(selectionPrefix) ? keyPath.mid(selectionPrefix.size()) : keyPath;
}

// The property index of a key on a class, remembered: every selected layer
// asks the same. Bounded, since keys can come from documents.
int layersControllerPropertyIndex(const QMetaObject* meta, const QString& key)
{
    static QHash<std::pair<const QMetaObject*, QString>, int> indexes;
    const std::pair<const QMetaObject*, QString> entry(meta, key);
    const auto found = indexes.constFind(entry);
    if (found != indexes.cend())
        return *found;
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    if (indexes.size() >= 4096)
        indexes.clear();
    indexes.insert(entry, index);
    return index;
}

// Reads a path, already split into its keys, from one selected layer: key
// by key while the values are objects with that property, the general walk
// from anything else on. Every inspector control reads every selected layer,
// so the path is split once per read rather than once per layer; whatever
// the general walk would report (a failure and its message) is left to it.
// The last class met at each key of a path and its property index: the
// selected layers and their units are mostly of one class each.
using LayersControllerIndexMemo = std::vector<std::pair<const QMetaObject*, int>>;

Result<QVariant> layersControllerValueForKeys(GX3Layer* layer, const QStringList& keys, const QString& keyPath,
                                              LayersControllerIndexMemo* memo = nullptr)
{
    QVariant current = QVariant::fromValue(static_cast<QObject*>(layer));
    for (qsizetype position = 0; position < keys.size(); ++position) {
        const QString& key = keys[position];
        if (!current.isValid())
            return QVariant();
        const QObject* object = KeyValue::objectFromValue(current);
        // A missing object on the way (a 3D unit of a 2D layer) reads as
        // nothing, as in the general walk.
        if (!object && (current.metaType().flags() & QMetaType::PointerToQObject))
            return QVariant();
        int index = -1;
        if (object && memo && size_t(position) < memo->size() && (*memo)[size_t(position)].first == object->metaObject()) {
            index = (*memo)[size_t(position)].second;
        } else if (object) {
            index = layersControllerPropertyIndex(object->metaObject(), key);
            if (memo && size_t(position) < memo->size())
                (*memo)[size_t(position)] = {object->metaObject(), index};
        }
        if (index < 0)
            return KeyValue::valueForKeyPath(layer, keyPath);
        current = object->metaObject()->property(index).read(object);
    }
    return current;
}

} // namespace

GXLayersController::GXLayersController(QObject* parent)
    : QObject(parent)
{
}

void GXLayersController::setView(GXLayersControllerView* view)
{
    m_view = view;
    if (!view)
        return;
    view->setLayerUsesCoreImageFilters(true);
    view->drawingLayersCheck();
}

void GXLayersController::setContent(GX3Document* document)
{
    if (m_content && m_view)
        m_view->drawingLayersCheck();
    m_content = document;
    emit contentChanged();
    setSelectionIndexes(IndexSet());
}

void GXLayersController::contentAddedLayer()
{
    emit contentChanged();
}

void GXLayersController::contentRemovedLayerAtIndex(qsizetype index, bool clearSelection)
{
    emit contentChanged();
    if (clearSelection) {
        setSelectionIndexes(IndexSet());
        return;
    }
    IndexSet shifted;
    for (const qsizetype selected : m_selection) {
        if (selected < index)
            shifted.insert(selected);
        else if (selected > index)
            shifted.insert(selected - 1);
    }
    if (shifted == m_selection)
        return;
    // Stored as it is: the layers it names were selectable when chosen.
    m_selection = std::move(shifted);
    emit selectionChanged();
    QObject* canvas = m_view ? m_view->selectionNotificationObject() : nullptr;
    NotificationCenter::defaultCenter().post(GXSelectionDidChange, canvas);
}

GX3Document* GXLayersController::content() const
{
    return m_content;
}

const QStringList& GXLayersController::serviceLayerObservableKeys()
{
    static const QStringList keys{QStringLiteral("size"),           QStringLiteral("origin"),
                                  QStringLiteral("angle"),          QStringLiteral("flip"),
                                  QStringLiteral("cameraDistance"), QStringLiteral("depth"),
                                  QStringLiteral("chamfer"),        QStringLiteral("chamferShape"),
                                  QStringLiteral("thickness")};
    return keys;
}

bool GXLayersController::setSelectionIndexes(std::optional<IndexSet> indexes)
{
    IndexSet kept;
    if (m_content && indexes) {
        const auto& layers = m_content->layers();
        for (const qsizetype index : *indexes) {
            // Past the end there is no layer to select (the content shrank
            // since the indexes were taken).
            if (index < 0 || index >= qsizetype(layers.size()) || !layers[size_t(index)])
                continue;
            if (!layers[size_t(index)]->isLocked())
                kept.insert(index);
        }
    }
    if (indexes && kept == m_selection)
        return false;
    const bool changed = kept != m_selection;
    m_selection = std::move(kept);
    if (changed)
        emit selectionChanged();
    QObject* canvas = m_view ? m_view->selectionNotificationObject() : nullptr;
    NotificationCenter::defaultCenter().post(GXSelectionDidChange, canvas);
    return true;
}

QList<GX3Layer*> GXLayersController::selectedLayers() const
{
    QList<GX3Layer*> result;
    if (!m_content)
        return result;
    const auto& layers = m_content->layers();
    for (const qsizetype index : m_selection) {
        if (index < qsizetype(layers.size()) && layers[size_t(index)])
            result.append(layers[size_t(index)].get());
    }
    return result;
}

QList<QObject*> GXLayersController::selectedObjects() const
{
    QList<QObject*> result;
    for (GX3Layer* layer : selectedLayers())
        result.append(layer);
    return result;
}

bool GXLayersController::is3DLayersContentOnly() const
{
    if (!m_content)
        return true;
    for (const auto& layer : m_content->layers()) {
        if (layer && !layer->is3D())
            return false;
    }
    return true;
}

KeyPathController::Answer GXLayersController::standardAnswerForKeyPath(const QString& keyPath) const
{
    Answer answer;
    if (!keyPath.startsWith(selectionPrefix)) {
        Result<QVariant> value = KeyValue::valueForKeyPath(this, keyPath);
        if (value)
            answer.value = std::move(value).value();
        else
            answer.marker = Binding::Marker::NotApplicable;
        return answer;
    }
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.isEmpty()) {
        answer.marker = Binding::Marker::NoSelection;
        return answer;
    }
    const QString rest = keyPath.mid(selectionPrefix.size());
    const QStringList keys = rest.split(QLatin1Char('.'));
    LayersControllerIndexMemo memo(size_t(keys.size()), {nullptr, -1});
    for (qsizetype i = 0; i < layers.size(); ++i) {
        Result<QVariant> value = layersControllerValueForKeys(layers[i], keys, rest, &memo);
        // A key one of the layers lacks (a 3D key on a 2D layer) is shown as
        // not applicable rather than failing the whole inspector.
        if (!value)
            return Answer{Binding::Marker::NotApplicable, QVariant()};
        if (i == 0)
            answer.value = *value;
        else if (*value != answer.value)
            answer.marker = Binding::Marker::MultipleValues;
    }
    return answer;
}

KeyPathController::Answer GXLayersController::valueForKeyPath(const QString& keyPath) const
{
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.size() < 2)
        return standardAnswerForKeyPath(keyPath);
    // A gradient well shows one gradient, the first layer's, rather than a
    // marker.
    const QString stripped = strippedKeyPath(keyPath);
    const Result<QVariant> first =
        layersControllerValueForKeys(layers.first(), stripped.split(QLatin1Char('.')), stripped);
    if (first && first->metaType() == QMetaType::fromType<Gradient>())
        return Answer{Binding::Marker::None, *first};
    return standardAnswerForKeyPath(keyPath);
}

Status GXLayersController::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    GX3Document* document = m_view ? m_view->document() : nullptr;
    if (!document)
        return Status::failure(QStringLiteral("no document to change \"%1\" in").arg(keyPath));
    const QString stripped = strippedKeyPath(keyPath);
    document->setValueWithKeyPathForLayersArray(value, stripped, selectedLayers());
    finishWrite(stripped);
    return success();
}

Status GXLayersController::setValuesForKeyPath(const QVariantList& values, const QString& keyPath)
{
    const QList<GX3Layer*> layers = selectedLayers();
    if (values.size() != layers.size()) {
        const QString message = QStringLiteral("Layers controller: inconsistence values for key path: %1").arg(keyPath);
        qCWarning(lcDocument).noquote() << message;
        return Status::failure(message);
    }
    GX3Document* document = m_view ? m_view->document() : nullptr;
    if (!document)
        return Status::failure(QStringLiteral("no document to change \"%1\" in").arg(keyPath));
    const QString stripped = strippedKeyPath(keyPath);
    for (qsizetype i = 0; i < layers.size(); ++i)
        document->setValueWithKeyPathForLayer(values[i], stripped, layers[i]);
    finishWrite(stripped);
    return success();
}

void GXLayersController::finishWrite(const QString& strippedPath)
{
    if (GX3Document* document = m_view ? m_view->document() : nullptr) {
        if (document->undoManager())
            document->undoManager()->setActionName(undoActionNameForKeyPath(strippedPath));
    }
    // Each listed key the last component contains moves the handles once:
    // "chamferShape" holds both "chamfer" and "chamferShape".
    const QString last = strippedPath.section(QLatin1Char('.'), -1);
    for (const QString& key : serviceLayerObservableKeys()) {
        if (last.contains(key) && m_view)
            m_view->updateServiceLayer();
    }
}

QString GXLayersController::undoActionNameForKeyPath(const QString& keyPath)
{
    if (keyPath.isEmpty())
        return QString();
    const QStringList components = keyPath.split(QLatin1Char('.'));
    if (components.size() == 1)
        return StringAdditions::localizedString(components.first());
    QString owner = components[components.size() - 2];
    const QString& key = components.last();
    // Post-effect parameters are keyed "{filter}uuid": the step is named
    // after the filter.
    const qsizetype open = owner.indexOf(QLatin1Char('{'));
    const qsizetype close = open >= 0 ? owner.indexOf(QLatin1Char('}'), open + 1) : -1;
    if (close > open)
        owner = owner.mid(open + 1, close - open - 1);
    const QString specific = QStringLiteral("%1.%2").arg(owner, key);
    const QString translated = StringAdditions::localizedString(specific);
    if (translated != specific)
        return translated;
    return StringAdditions::localizedString(owner);
}
