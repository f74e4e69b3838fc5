/*
 * Keeps an open design in memory: the layer stack as shared pointers from bottom to top, the
 * groups as lists of layer identifiers, the size, the AI data and the animation. Lookups answer a
 * miss with null or -1, and the plain list edits neither register an undo step nor post a refresh,
 * which is left to the caller. Undoable changes register a closure that leads back to the same
 * function with the earlier values, so running the undo registers the redo in turn. The closures
 * hold the document through QPointer and do nothing once it is gone. Refreshes go out as
 * notifications with the document as sender, with a few direct calls to the window beside them.
 */
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerFitting.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>


// The recorder exists from here on and setRecorder ignores null, so the animation code
// dereferences it without a check.
GX3Document::GX3Document(QObject* parent)
    : Document(parent), m_undoManager(std::make_unique<GXUndoManager>()), m_recorder(std::make_shared<GXRecorder>())
{
    setFileType(documentType);
    m_layers.reserve(8);
    // Undo, redo and every new undo step drive the edited state.
    setUndoManager(m_undoManager.get());
}

// The order matters: the base class lets go of the undo manager while the manager still exists,
// and the layers are released before the folder with their resource files is deleted.
GX3Document::~GX3Document()
{
    // No edited-state notice from a document half taken down.
    setUndoManager(nullptr);
    releaseDocumentFonts();
    m_layers.clear();
    // The folder holds this document's unpacked resources and nothing else.
    if (!m_documentFolder.isEmpty())
        QDir(m_documentFolder).removeRecursively();
}

quint64 GX3Document::changeCount() const
{
    return m_undoManager ? m_undoManager->changeCount() : 0;
}

// ---- Layer list -----------------------------------------------------------

GX3Layer* GX3Document::layerAtIndex(qsizetype index) const
{
    // The index lookups return -1 for "not found", so that value passes through as null without a
    // log line; any other index out of range is logged.
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= layerCount()) {
        qCWarning(lcDocument, "layer index %lld out of bounds {1;%lld} - %s", qlonglong(index),
                  qlonglong(layerCount()), qPrintable(displayName()));
        return nullptr;
    }
    return m_layers[size_t(index)].get();
}

GX3Layer* GX3Document::layerAtReversedIndex(qsizetype index) const
{
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= layerCount()) {
        qCWarning(lcDocument, "layer reversed index %lld out of bounds {1;%lld}", qlonglong(index),
                  qlonglong(layerCount()));
        return nullptr;
    }
    // Counts from the top: with 5 layers, reversed index 0 is m_layers[4] and reversed index 4 is
    // m_layers[0].
    return m_layers[size_t(layerCount() - 1 - index)].get();
}

GX3Layer* GX3Document::layerWithIdentifier(const QString& identifier) const
{
    const qsizetype index = indexOfLayerWithIdentifier(identifier);
    return index < 0 ? nullptr : m_layers[size_t(index)].get();
}

// The result follows the order of the identifiers, not the stack. Unknown identifiers are dropped,
// so it may be shorter than the input, and a repeated identifier repeats its layer.
QList<GX3Layer*> GX3Document::layersWithIdentifiers(const QStringList& identifiers) const
{
    QList<GX3Layer*> out;
    for (const QString& identifier : identifiers)
        if (GX3Layer* layer = layerWithIdentifier(identifier))
            out.append(layer);
    return out;
}

// Walks the stack instead of the identifiers, so the result is in stacking order, bottom first,
// and a repeated identifier still gives its layer once. With reverseIndexing the topmost layer
// comes first.
QList<GX3Layer*> GX3Document::arrangedLayersWithIdentifiers(const QStringList& identifiers, bool reverseIndexing) const
{
    const QSet<QString> wanted(identifiers.begin(), identifiers.end());
    QList<GX3Layer*> out;
    for (const auto& layer : m_layers)
        if (wanted.contains(layer->identifier()))
            out.append(layer.get());
    if (reverseIndexing)
        std::reverse(out.begin(), out.end());
    return out;
}

QList<GX3Layer*> GX3Document::layersAtIndexSet(const QList<qsizetype>& indexes) const
{
    QList<qsizetype> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // std::unique removes neighbouring repeats only, hence the sort before it: {3, 1, 3} becomes
    // {1, 3}, and the layers come out bottom first.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<GX3Layer*> out;
    for (qsizetype index : sorted) {
        if (index < 0 || index >= layerCount()) {
            qCWarning(lcDocument, "layer index %lld out of bounds {1;%lld} skipped", qlonglong(index),
                      qlonglong(layerCount()));
            continue;
        }
        out.append(m_layers[size_t(index)].get());
    }
    return out;
}

// Compares addresses, so a copy of a layer with the same identifier is not found. A null pointer
// gives -1.
qsizetype GX3Document::indexOfLayer(const GX3Layer* layer) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].get() == layer)
            return qsizetype(i);
    return -1;
}

// Titles may repeat; the search runs upwards, so the lowest layer with the title wins.
qsizetype GX3Document::indexOfLayerWithTitle(const QString& title) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->title() == title)
            return qsizetype(i);
    return -1;
}

qsizetype GX3Document::indexOfLayerWithIdentifier(const QString& identifier) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->identifier() == identifier)
            return qsizetype(i);
    return -1;
}

// Searches from the top down, unlike the title and identifier lookups: when several layers share a
// tag, the topmost one is returned.
qsizetype GX3Document::indexOfLayerWithTag(qint64 tag) const
{
    for (qsizetype i = layerCount() - 1; i >= 0; --i)
        if (m_layers[size_t(i)]->tag() == tag)
            return i;
    return -1;
}

// The topmost visible layer whose data source has source type 0. Hidden layers and layers without
// a data source are passed over.
qsizetype GX3Document::indexOfTextLayer() const
{
    for (qsizetype i = layerCount() - 1; i >= 0; --i) {
        const GX3Layer& layer = *m_layers[size_t(i)];
        if (layer.isVisible() && layer.dataSource() && layer.dataSource()->sourceType() == 0)
            return i;
    }
    return -1;
}

void GX3Document::setLayerForIndex(std::shared_ptr<GX3Layer> layer, qsizetype index)
{
    if (!layer || index < 0 || index >= layerCount())
        return;
    // Must come before the move, which leaves `layer` empty. The layer replaced is released here
    // and lives on only if someone else shares it.
    givePackageFolder(*layer);
    m_layers[size_t(index)] = std::move(layer);
}

void GX3Document::addLayer(std::shared_ptr<GX3Layer> layer)
{
    if (!layer)
        return;
    givePackageFolder(*layer);
    m_layers.push_back(std::move(layer));
}

void GX3Document::insertLayerAtIndex(std::shared_ptr<GX3Layer> layer, qsizetype index)
{
    // An index equal to layerCount() is allowed and puts the layer on top; the other index edits
    // stop one earlier.
    if (!layer || index < 0 || index > layerCount())
        return;
    givePackageFolder(*layer);
    m_layers.insert(m_layers.begin() + index, std::move(layer));
}

// Drops the document's share of the layer. Raw pointers got from the lookups may dangle afterwards
// unless another shared pointer, such as one held for undo, keeps the layer alive.
void GX3Document::removeLayerAtIndex(qsizetype index)
{
    if (index < 0 || index >= layerCount())
        return;
    m_layers.erase(m_layers.begin() + index);
}

// Centres the layer, then shifts it by 10 per index so that successive layers do not cover each
// other exactly. In a 540 x 300 document a 100 x 100 layer gets (220, 100) at index 0 and (240,
// 80) at index 2.
QPointF GX3Document::insertionPointForLayer(const GX3Layer& layer, qsizetype index) const
{
    return QPointF((m_size.width() - layer.sizeWidth()) / 2 + 10.0 * double(index),
                   (m_size.height() - layer.sizeHeight()) / 2 - 10.0 * double(index));
}

QList<GX3Layer*> GX3Document::layerPointers() const
{
    QList<GX3Layer*> out;
    out.reserve(layerCount());
    for (const auto& layer : m_layers)
        out.append(layer.get());
    return out;
}

// ---- Group selections -------------------------------------------------------

void GX3Document::setGroupSelections(const QList<QStringList>& groups)
{
    m_groupSelections = groups;
    // Set for an empty list too, so hasGroupArray() tells "groups given, none in them" from "never
    // given".
    m_hasGroupArray = true;
}

std::optional<QStringList> GX3Document::groupSelectionForLayer(const GX3Layer& layer) const
{
    const QString identifier = layer.identifier();
    for (const QStringList& group : m_groupSelections)
        if (group.contains(identifier))
            return group;
    return std::nullopt;
}

// Layers of the same group yield it once. A layer in no group is left out, or with allowSingleton
// stands as a group of its own. The set has no order; use groupSelectionsForLayers where order
// counts.
QSet<QStringList> GX3Document::groupSelectionSetForLayers(const QList<GX3Layer*>& layers, bool allowSingleton) const
{
    QSet<QStringList> out;
    for (const GX3Layer* layer : layers) {
        if (const auto group = groupSelectionForLayer(*layer))
            out.insert(*group);
        else if (allowSingleton)
            out.insert(QStringList{layer->identifier()});
    }
    return out;
}

// Groups come in the order in which their first layer appears, and ungrouped layers stand as
// groups of one. For layers a, b, c with a and c grouped, the result is {a, c}, {b}.
QList<QStringList> GX3Document::groupSelectionsForLayers(const QList<GX3Layer*>& layers) const
{
    QList<QStringList> out;
    for (const GX3Layer* layer : layers) {
        if (const auto group = groupSelectionForLayer(*layer)) {
            if (!out.contains(*group))
                out.append(*group);
        } else {
            out.append(QStringList{layer->identifier()});
        }
    }
    return out;
}

// Layers given bottom first yield the groups topmost first.
QList<QStringList> GX3Document::groupSelectionsForReversedLayers(const QList<GX3Layer*>& layers) const
{
    QList<GX3Layer*> reversed(layers.rbegin(), layers.rend());
    return groupSelectionsForLayers(reversed);
}

// ---- Size ---------------------------------------------------------------------

void GX3Document::setSizeUnits(const QSizeF& size, qint32 units)
{
    m_size = size;
    m_units = units;
}

// Changes the page and leaves the layers as they are; resizeDocument is the one that scales them.
// The old size and units are taken before the change, and the inverse is this same function, so
// undo also restores the print orientation and refreshes the window.
void GX3Document::setDocumentSizeWithUndo(const QSizeF& size, qint32 units)
{
    const QSizeF oldSize = m_size;
    const qint32 oldUnits = m_units;
    QPointer<GX3Document> self(this);
    m_undoManager->prepareWithInvocationTarget(this, [self, oldSize, oldUnits] {
        if (self)
            self->setDocumentSizeWithUndo(oldSize, oldUnits);
    });
    setSizeUnits(size, units);
    GXPreferencesController::setLastDocumentSize(size);
    PrintInfo print = printInfo();
    // A square document counts as portrait.
    print.orientation = size.width() > size.height() ? PrintInfo::Orientation::Landscape : PrintInfo::Orientation::Portrait;
    setPrintInfo(print);
    if (m_window) {
        m_window->synchronizeWindowTitleWithDocumentName();
        const double scale = m_window->currentScale();
        // The zoom is passed on as the reciprocal of the current scale, so a scale of 0 must not
        // reach the division.
        if (scale > 0)
            m_window->zoomToValue(1.0 / scale);
        m_window->centerView();
    }
    validateView();
    validateControls();
    m_undoManager->setActionName(tr("CHANGE_DOCUMENT_SIZE"));
}

void GX3Document::resizeDocument(const QSizeF& newSize)
{
    // The old size divides: a zero or non-finite side on either end would
    // spread infinities through every layer.
    const auto usable = [](const QSizeF& s) {
        return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0
               && s.width() <= kMaxSide && s.height() <= kMaxSide;
    };
    if (!usable(newSize) || !usable(m_size)) {
        qCWarning(lcDocument) << "Document resize refused:" << m_size << "to" << newSize;
        return;
    }
    // The smaller ratio keeps the layers' proportions and fits the old page inside the new one:
    // from 540 x 300 to 1080 x 450 the ratios are 2 and 1.5, so everything scales by 1.5.
    const double scale = std::min(newSize.width() / m_size.width(), newSize.height() / m_size.height());
    const QSizeF oldSize = m_size;
    m_size = newSize;
    const QVariantMap info{{GX3Layer::key_scale, scale},
                           {GX3Layer::key_oldDocSize, GeometryStrings::stringFromSize(oldSize)},
                           {GX3Layer::key_newDocSize, GeometryStrings::stringFromSize(newSize)}};
    for (const auto& layer : m_layers)
        GX3LayerFitting::allParametresScaleWithInfo(*layer, info);
    // Runs after the scaling, which would overwrite these bounds. One common factor need not fill
    // a page of other proportions: in the example above a full background would end 810 wide on a
    // page of 1080.
    for (const auto& layer : m_layers)
        if (layer->tag() == GX3Layer::kTagBackgroundLayer)
            layer->setBounds(QRectF(QPointF(0, 0), newSize));
}

// ---- AI data and recorder -------------------------------------------------------

void GX3Document::setAIStore(GXAIStore* store)
{
    m_aiStore = store;
    // The style is handed over at this moment only, so the source URL and the document's style
    // must be in place before the store is set; setting the URL later adds nothing.
    if (store && !m_sourceURL.isEmpty() && !m_documentAIStyle.isEmpty())
        store->addAIStyle(m_documentAIStyle, m_documentAIStyleName, false);
}

// Null when no store was set or the store has since been destroyed, as the document does not own
// it.
GXAIStore* GX3Document::aiStore() const
{
    return m_aiStore.data();
}

// The version counts on the first call alone; later calls return the existing storage and ignore
// the argument.
GXAIPropertyStorage* GX3Document::aiProperties(int samplersVersion)
{
    if (!m_aiProperties) {
        m_aiProperties = std::make_unique<GXAIPropertyStorage>();
        m_aiProperties->setSamplersVersion(quint32(samplersVersion));
    }
    return m_aiProperties.get();
}

GXAIHistoryPictures& GX3Document::aiHistoryPictures()
{
    if (!m_aiHistoryPictures)
        m_aiHistoryPictures = std::make_unique<GXAIHistoryPictures>();
    return *m_aiHistoryPictures;
}

qsizetype GX3Document::aiHistoryResultCount(const QVariantMap& entry)
{
    // The encoded files are the results; an entry made with decoded
    // pictures only counts those.
    const qsizetype files = entry.value(key_imagesData).toList().size();
    return files > 0 ? files : entry.value(key_images).toList().size();
}

QByteArray GX3Document::aiHistoryResultData(const QVariantMap& entry, qsizetype index)
{
    const QVariantList files = entry.value(key_imagesData).toList();
    return index >= 0 && index < files.size() ? files.at(index).toByteArray() : QByteArray();
}

QImage GX3Document::aiHistoryResult(const QVariantMap& entry, qsizetype index)
{
    const QVariantList pictures = entry.value(key_images).toList();
    if (index >= 0 && index < pictures.size()) {
        const QVariant value = pictures.at(index);
        // A byte array is encoded data, not a decoded picture, so it is kept out of the conversion
        // and the result is looked up among the encoded files instead.
        if (value.canConvert<QImage>() && value.typeId() != QMetaType::QByteArray)
            return value.value<QImage>();
    }
    return aiHistoryPictures().picture(aiHistoryResultData(entry, index));
}

// A decoded picture answers directly; otherwise the size is asked of the encoded file. Without
// either the result is an invalid QSize, not 0 x 0.
QSize GX3Document::aiHistoryResultSize(const QVariantMap& entry, qsizetype index)
{
    const QVariantList pictures = entry.value(key_images).toList();
    if (index >= 0 && index < pictures.size() && pictures.at(index).typeId() == QMetaType::QImage)
        return pictures.at(index).value<QImage>().size();
    const QByteArray data = aiHistoryResultData(entry, index);
    return data.isEmpty() ? QSize() : aiHistoryPictures().pictureSize(data);
}

QImage GX3Document::aiHistorySourcePicture(const QVariantMap& entry)
{
    const QVariant value = entry.value(key_srcImage);
    // The source picture may be stored as the bytes of its file or as a decoded image. A missing
    // entry falls through to the last line and gives a null image.
    if (value.typeId() == QMetaType::QByteArray)
        return aiHistoryPictures().picture(value.toByteArray());
    return value.value<QImage>();
}

void GX3Document::setRecorder(std::shared_ptr<GXRecorder> recorder)
{
    if (recorder)
        m_recorder = std::move(recorder);
}

namespace {

// Puts another animation in place and registers putting the present one
// back.
void replaceDocumentAnimation(GX3Document* document, std::shared_ptr<GXRecorder> recorder)
{
    GXRecorder* presentRecorder = document->recorder();
    // Editing ends before the copy is made, so the animation that undo brings back is not in the
    // middle of a key point edit.
    presentRecorder->stopEditingKeypoint();
    // Undo keeps a copy, so later changes to the recorder object cannot reach the stored
    // animation. As a consequence undo installs a different object, and pointers from recorder()
    // must be fetched again after a replacement.
    auto present = std::make_shared<GXRecorder>(*presentRecorder);
    QPointer<GX3Document> self(document);
    document->undoManager()->prepareWithInvocationTarget(document, [self, present] {
        if (self)
            replaceDocumentAnimation(self, present);
    });
    document->setRecorder(std::move(recorder));
}

} // namespace

void GX3Document::clearAnimationWithUndo()
{
    // The clean-up works on a copy, since the present recorder must still hold its key points when
    // replaceDocumentAnimation copies it for undo.
    auto empty = std::make_shared<GXRecorder>(*m_recorder);
    empty->cleanUp();
    replaceDocumentAnimation(this, std::move(empty));
    m_undoManager->setActionName(tr("Clear Animation"));
}

// Made on first use and then kept, so repeated calls give the same identifier until
// setPreviewDocumentGUID replaces it; setting an empty one makes the next call create a new one.
QString GX3Document::previewDocumentGUID()
{
    if (m_previewGUID.isEmpty())
        m_previewGUID = GXToolBox::stringWithUUID();
    return m_previewGUID;
}

void GX3Document::setSnapshotPreviewData(const QByteArray& preview, const QByteArray& thumbnail)
{
    m_snapshotPreviewData = preview;
    m_snapshotThumbnailData = thumbnail;
    m_previewSnapshotted = true;
    // New preview data counts as an edit: the document becomes changed and the edited-state
    // notification goes out.
    updateChangeCount(ChangeType::Done);
}

// ---- Refresh notifications --------------------------------------------------------

void GX3Document::postNotification(const QString& name, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(name, this, userInfo);
}

void GX3Document::validateView()
{
    postNotification(GXValidateView);
}

void GX3Document::validateLayers()
{
    // The window checks its drawing layers before the observers are told. A document without a
    // window posts the notification alone.
    if (m_window)
        m_window->drawingLayersCheck();
    postNotification(GXValidateLayers);
}

void GX3Document::validateSelection()
{
    postNotification(GXValidateSelection);
}

void GX3Document::validateText(bool updateText)
{
    postNotification(GXShouldValidateText, {{QStringLiteral("isUpdateText"), updateText}});
}

void GX3Document::validateMainMenu()
{
    postNotification(GXValidateMainMenu);
}

void GX3Document::validateSourceForLayerIndex(qsizetype index)
{
    // A negative index is raised to 0 first, because -1 cast to quint64 would become
    // 18446744073709551615.
    postNotification(GXValidateSource, {{QStringLiteral("indexLayer"), quint64(std::max<qsizetype>(index, 0))}});
}

void GX3Document::updateChangeCount(ChangeType change)
{
    // The base class goes first, so that observers of the notification read the new edited state.
    Document::updateChangeCount(change);
    postNotification(GXDocumentChangedEditedState);
}

// Registers the refresh without doing it now, for a caller that refreshes by itself. When the step
// is undone, the function called registers itself again, which makes the redo refresh as well.
void GX3Document::prepareValidateViewAndControlsWithUndo()
{
    QPointer<GX3Document> self(this);
    m_undoManager->prepareWithInvocationTarget(this, [self] {
        if (self)
            self->validateViewAndControlsWithUndo();
    });
}

void GX3Document::validateViewAndControlsWithUndo()
{
    // Registering on each run keeps the refresh on both the undo and the redo side; without it,
    // the first undo would be the last refresh of this step.
    prepareValidateViewAndControlsWithUndo();
    validateView();
    validateControls();
}

void GX3Document::validateViewAndControlsWithUndoWithSender(QObject* sender)
{
    QPointer<GX3Document> self(this);
    // The sender may be deleted while the step waits on the undo stack. It then arrives as null,
    // and the view is still refreshed.
    QPointer<QObject> guardedSender(sender);
    m_undoManager->prepareWithInvocationTarget(this, [self, guardedSender] {
        if (self)
            self->validateViewAndControlsWithUndoWithSender(guardedSender.data());
    });
    validateView();
    validateControlsWithSender(sender);
}

// The counterpart for changes to the layer list: its undo ends in validateLayers, which also
// reaches the window directly, instead of the controls' refresh.
void GX3Document::prepareValidateViewAndLayersWithUndo()
{
    QPointer<GX3Document> self(this);
    m_undoManager->prepareWithInvocationTarget(this, [self] {
        if (self)
            self->validateViewAndLayersWithUndo();
    });
}

void GX3Document::validateViewAndLayersWithUndo()
{
    prepareValidateViewAndLayersWithUndo();
    validateView();
    validateLayers();
}
