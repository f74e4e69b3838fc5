// The document archive ("doc.thread"): one property-list dictionary holding
// the whole design.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>


namespace {

// Accepts either a decoded picture or the bytes of a picture file and encodes it anew in the given
// format. A value that is neither, bytes that cannot be decoded and a failed save all give an
// empty array, so callers test for emptiness rather than for an error. A quality of -1 leaves the
// choice to Qt.
QByteArray encodedImage(const QVariant& image, const char* format, int quality)
{
    QImage picture;
    if (image.canConvert<QImage>())
        picture = image.value<QImage>();
    else if (image.typeId() == QMetaType::QByteArray)
        picture = QImage::fromData(image.toByteArray());
    if (picture.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format, quality))
        return {};
    return data;
}

// Zero passes on purpose: a stored size of 0 by 0 is accepted while reading and replaced later by
// finishLoadingDocumentData. NaN, infinity, negative sides and sides above kMaxSide are refused.
bool isUsableSide(double side)
{
    return std::isfinite(side) && side >= 0 && side <= GX3Document::kMaxSide;
}

// "imageIndex" may only name one of the entry's results.
void clampImageIndex(QVariantMap& entry)
{
    // With 3 results a stored index of 7 becomes 2 and -1 becomes 0. When the count is 0 there is
    // no upper bound to apply, so only negative values are corrected.
    const qsizetype results = GX3Document::aiHistoryResultCount(entry);
    qint64 index = std::max<qint64>(0, entry.value(GX3Document::key_imageIndex).toLongLong());
    if (results > 0)
        index = std::min<qint64>(index, results - 1);
    entry.insert(GX3Document::key_imageIndex, quint64(index));
}

} // namespace

// ---- Writing -------------------------------------------------------------------

QByteArray GX3Document::documentData()
{
    return documentDataWithLayers(layerPointers());
}

// Returns an empty array when the dictionary cannot be written as XML; the reason goes only to the
// log. Building the dictionary also replaces m_aiHistoryImages, even if the writing then fails.
QByteArray GX3Document::documentDataWithLayers(const QList<GX3Layer*>& layers, double bundleVersion,
                                               bool serializeAImageData)
{
    const QVariantMap dictionary = documentDictionaryWithLayers(layers, bundleVersion, serializeAImageData);
    const Result<QByteArray> data = PropertyList::writeXml(dictionary);
    if (!data) {
        qCWarning(lcDocument).noquote() << data.error();
        return {};
    }
    return *data;
}

// Takes the layers from the caller but everything else from the document's own state. The result
// pictures do not go into the dictionary: they are left in m_aiHistoryImages, under file names
// derived from the position of their history entry.
QVariantMap GX3Document::documentDictionaryWithLayers(const QList<GX3Layer*>& layers, double bundleVersion,
                                                      bool serializeAImageData)
{
    QVariantMap out;
    // The version is stored as a whole number, so any fraction is cut off; loadDocumentData reads
    // it back as an integer too.
    out.insert(key_version, qint64(bundleVersion));
    out.insert(key_documentSize, GeometryStrings::stringFromSize(m_size));
    out.insert(key_documentUnits, qint64(m_units));
    out.insert(key_colorizeLayers, m_colorizeLayers);
    // The archive keeps the colour values in single precision.
    out.insert(key_hueAngle, double(float(m_hueAngle)));
    out.insert(key_colorSaturation, double(float(m_colorSaturation)));
    out.insert(key_colorBrightness, double(float(m_colorBrightness)));
    out.insert(key_isPreviewSnapshotted, m_previewSnapshotted);

    // Empty lists are left out rather than written empty. The reader gets an empty list for a
    // missing key, so both forms load alike.
    if (!layers.isEmpty()) {
        QVariantList list;
        list.reserve(layers.size());
        for (const GX3Layer* layer : layers)
            list.append(layer->serialize());
        out.insert(key_layers, list);
    }
    if (!m_groupSelections.isEmpty()) {
        QVariantList groups;
        for (const QStringList& group : m_groupSelections)
            groups.append(group);
        out.insert(key_groupSelection, groups);
    }
    // A recorder without counted frames is still written if it holds a zero frame, which would
    // otherwise be lost.
    if (m_recorder->frameCount() > 0 || m_recorder->hasZeroFrame())
        out.insert(key_animationRecords, m_recorder->serialize());

    QVariantList history;
    QList<QVariantMap> images;
    // Counts every entry of m_aiHistory, including those skipped below, because it is raised
    // before any check. If the second of three entries is skipped, the pictures are named
    // aimage_001.png and aimage_003.png.
    quint64 entryNumber = 0;
    for (const QVariantMap& entry : m_aiHistory) {
        ++entryNumber;
        QList<QByteArray> pngs;
        if (serializeAImageData) {
            // Bytes that are already encoded take precedence and are passed on unchanged. Only
            // without them are the pictures encoded as PNG, and those that cannot be encoded are
            // dropped.
            if (entry.contains(key_imagesData)) {
                for (const QVariant& data : entry.value(key_imagesData).toList())
                    pngs.append(data.toByteArray());
            } else {
                for (const QVariant& image : entry.value(key_images).toList()) {
                    const QByteArray png = encodedImage(image, "PNG", -1);
                    if (!png.isEmpty())
                        pngs.append(png);
                }
            }
            // When picture data is asked for, an entry without a single picture is left out of the
            // history as well. When it is not asked for, the list is always empty and the entry is
            // kept for its parameters.
            if (pngs.isEmpty())
                continue;
        }
        QByteArray source;
        if (serializeAImageData && entry.contains(key_srcImage)) {
            // A source picture read from a package goes back as it came.
            const QVariant value = entry.value(key_srcImage);
            // JPEG loses detail with each encoding, so only a decoded picture is encoded here;
            // stored bytes are copied.
            source = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                              : encodedImage(value, "JPEG", 95);
        }
        if (!entry.contains(key_params))
            continue;
        QVariantMap written;
        written.insert(key_params, entry.value(key_params));
        // Negative values must be raised to 0 before the cast, since -1 would turn into a huge
        // unsigned number. The upper bound is applied on reading, by clampImageIndex.
        written.insert(key_imageIndex, quint64(std::max<qint64>(0, entry.value(key_imageIndex).toLongLong())));
        if (!source.isEmpty())
            written.insert(key_srcImage, source);
        if (entry.contains(key_fileName))
            written.insert(key_fileName, entry.value(key_fileName));
        history.append(written);
        // The first picture of entry 5 is aimage_005.png and the second aiseqimage_02_005.png; the
        // sequence number is j + 1, so it starts at 02. The widths are minimums, and entry 1000
        // simply gets four digits.
        for (qsizetype j = 0; j < pngs.size(); ++j) {
            const QString name = j == 0 ? QString::asprintf("aimage_%03llu.png", qulonglong(entryNumber))
                                        : QString::asprintf("aiseqimage_%02llu_%03llu.png", qulonglong(j + 1),
                                                            qulonglong(entryNumber));
            images.append({{key_imageData, pngs[j]}, {key_imageName, name}});
        }
    }

    QVariantMap style;
    // A style name that the store does not know yields an empty map, and the style is then omitted
    // below.
    if (GXEnvironment::useTrevikEdition() && m_aiProperties && m_aiStore) {
        const QString name = m_aiProperties->aiStyleName();
        if (!name.isEmpty())
            style = m_aiStore->aiStyles().value(name).toMap();
    }
    // The history is nested beside the parameters, so it is written only when the AI properties
    // were changed or loaded and serialize to something.
    if (m_aiProperties && (m_aiProperties->hasChanges() || m_aiProperties->isLoaded())) {
        const QVariantMap parameters = m_aiProperties->serialize();
        if (!parameters.isEmpty()) {
            QVariantMap ai{{key_params, parameters}, {key_history, history}};
            if (!style.isEmpty())
                ai.insert(key_aiStyle, style);
            out.insert(key_aiParams, ai);
        }
    }
    // Replaced as a whole on each call, so the pictures match the dictionary built last. Code that
    // wants them must take them before another dictionary is built.
    m_aiHistoryImages = images;
    return out;
}

// ---- Reading --------------------------------------------------------------------

bool GX3Document::loadDocumentData(const QVariantMap& dictionary)
{
    // A dictionary without a version counts as version 0.
    return loadDocumentData(dictionary, double(dictionary.value(key_version).toLongLong()));
}

// Runs the three loading steps in their required order. The first clears the layers and sets
// m_buildVersion, which the other two read; the last needs all layers in place to resolve groups,
// size and background.
bool GX3Document::loadDocumentData(const QVariantMap& dictionary, double bundleVersion)
{
    if (!beginLoadingDocumentData(dictionary, bundleVersion))
        return true;
    const QVariantList layers = dictionary.value(key_layers).toList();
    loadLayersFromDocumentData(layers, 0, layers.size());
    finishLoadingDocumentData(dictionary);
    return true;
}

// Returns false for an archive older than kOldestVersion. By then the layers and the list of
// skipped layers are already cleared, while size, units and colours are untouched.
bool GX3Document::beginLoadingDocumentData(const QVariantMap& dictionary, double bundleVersion)
{
    m_buildVersion = bundleVersion;
    m_layers.clear();
    m_skippedLayers.clear();
    if (bundleVersion < kOldestVersion)
        return false;

    if (dictionary.contains(key_documentSize)) {
        const QSizeF size = GeometryStrings::sizeFromString(dictionary.value(key_documentSize).toString());
        // An unusable size is logged and m_size keeps its earlier value; the load goes on.
        if (isUsableSide(size.width()) && isUsableSide(size.height()))
            m_size = size;
        else
            qCWarning(lcDocument) << "document parser: unusable document size" << size << "ignored";
    }
    // Missing units fall back to points, whereas the other settings here keep their current value
    // when absent.
    m_units = dictionary.contains(key_documentUnits) ? qint32(dictionary.value(key_documentUnits).toLongLong())
                                                     : kUnitsPoints;
    if (dictionary.contains(key_colorizeLayers))
        m_colorizeLayers = dictionary.value(key_colorizeLayers).toBool();
    // Reads through float, matching the single precision used for writing. A missing key, NaN or
    // infinity leaves the field as it was.
    const auto readFloat = [&](const QString& key, double& field) {
        if (dictionary.contains(key)) {
            const double value = double(dictionary.value(key).toFloat());
            if (std::isfinite(value))
                field = value;
        }
    };
    readFloat(key_hueAngle, m_hueAngle);
    readFloat(key_colorSaturation, m_colorSaturation);
    readFloat(key_colorBrightness, m_colorBrightness);
    return true;
}

// Loads the half-open range from..to, clamped to the list, so the layers can be added in several
// consecutive slices. Layers are added in archive order, and slices must therefore be passed in
// order too.
void GX3Document::loadLayersFromDocumentData(const QVariantList& layers, qsizetype from, qsizetype to)
{
    const double bundleVersion = m_buildVersion;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, layers.size()); ++i) {
        auto layer = std::make_shared<GX3Layer>();
        const QVariant& element = layers[i];
        // A layer that fails does not stop the load. It is remembered in m_skippedLayers by its
        // title, or by its position counted from 1 if it has none: an untitled layer at index 2
        // becomes "#3".
        if (element.typeId() != QMetaType::QVariantMap || !layer->deserialize(element.toMap(), bundleVersion)) {
            qCWarning(lcDocument, "document parser: error in layer index %lld", qlonglong(i));
            m_skippedLayers.append(element.toMap().value(GX3Layer::key_layerTitle).toString().isEmpty()
                                       ? QStringLiteral("#%1").arg(i + 1)
                                       : element.toMap().value(GX3Layer::key_layerTitle).toString());
            continue;
        }
        addLayer(std::move(layer));
    }
}

void GX3Document::finishLoadingDocumentData(const QVariantMap& dictionary)
{
    const double bundleVersion = m_buildVersion;
    const bool hasBackground = std::any_of(m_layers.begin(), m_layers.end(), [](const auto& layer) {
        return layer->tag() == GX3Layer::kTagBackgroundLayer;
    });
    if (m_size.isNull() || m_size.width() <= 0 || m_size.height() <= 0) {
        // A document stored without a size takes its first layer's extent;
        // with nothing to measure it keeps the size it had, so that no side
        // is ever zero (the resize and the previews divide by it).
        QRectF extent;
        if (!m_layers.empty()) {
            GX3LayerHandles::normalizeBounds(*m_layers.front());
            extent = m_layers.front()->extentBound();
        }
        // isUsableSide lets zero through, so the test for a positive extent is needed as well. For
        // an extent of 400 by 300 with its top left at (-20, 10), the document becomes 400 by 300
        // and the layer's origin point is set to (20, -10).
        if (extent.width() > 0 && extent.height() > 0 && isUsableSide(extent.width())
            && isUsableSide(extent.height())) {
            m_size = extent.size();
            m_layers.front()->setOriginPoint(-extent.topLeft());
        } else {
            // Reached with no layers, or when the first layer's extent is empty, not finite or too
            // large. The size is then set to 540 by 300.
            qCWarning(lcDocument) << "document parser: no usable document size; the default size is kept";
            m_size = QSizeF(540, 300);
        }
    }

    const QVariantList groups = dictionary.value(key_groupSelection).toList();
    // Without stored groups the current group selections are left alone.
    if (!groups.isEmpty()) {
        QList<QStringList> read;
        for (const QVariant& stored : groups) {
            QStringList group;
            for (const QVariant& name : stored.toList()) {
                if (name.typeId() != QMetaType::QString)
                    continue;
                if (bundleVersion < kGroupsByIdentifierVersion) {
                    // Older archives name the grouped layers by title.
                    const qsizetype index = indexOfLayerWithTitle(name.toString());
                    // A title that matches no layer is dropped from the group. The lookup searches
                    // m_layers, which is why groups are read only after the layers.
                    if (index >= 0)
                        group.append(m_layers[size_t(index)]->identifier());
                } else {
                    group.append(name.toString());
                }
            }
            // In newer archives an element that is not a list is ignored. In older ones it still
            // yields a group, possibly an empty one.
            if (bundleVersion < kGroupsByIdentifierVersion || stored.typeId() == QMetaType::QVariantList)
                read.append(group);
        }
        setGroupSelections(read);
    }

    if (!hasBackground) {
        // The background is the lowest layer that covers the whole document.
        for (const auto& layer : m_layers) {
            const QPointF origin = layer->originPoint();
            // Needs the final m_size, so it comes after the size fallback above. The tolerance of
            // about one unit absorbs rounding: in a 540 by 300 document, a layer of 540.6 by 299.5
            // at (0.4, -0.5) qualifies. Only the first match is tagged.
            if (std::abs(layer->sizeWidth() - m_size.width()) <= 1.0
                && std::abs(layer->sizeHeight() - m_size.height()) <= 1.0 && std::abs(origin.x()) < 1.0
                && std::abs(origin.y()) <= 1.0) {
                layer->setTag(GX3Layer::kTagBackgroundLayer);
                break;
            }
        }
    }

    // Cleared first so that an archive without view information does not inherit that of an
    // earlier load.
    m_viewStartInfo.clear();
    if (dictionary.contains(key_viewInfo))
        m_viewStartInfo = dictionary.value(key_viewInfo).toMap();
    if (dictionary.contains(key_isPreviewSnapshotted))
        m_previewSnapshotted = dictionary.value(key_isPreviewSnapshotted).toBool();
    if (dictionary.contains(key_animationRecords))
        m_recorder->deserialize(dictionary.value(key_animationRecords).toMap());

    if (dictionary.contains(key_aiParams)) {
        const QVariantMap ai = dictionary.value(key_aiParams).toMap();
        aiProperties(1)->deserialize(ai.value(key_params).toMap(), m_buildVersion);
        const QVariantList history = ai.value(key_history).toList();
        // An empty or missing history leaves m_aiHistory as it is; otherwise the stored entries
        // replace it completely.
        if (!history.isEmpty()) {
            m_aiHistory.clear();
            for (const QVariant& stored : history) {
                const QVariantMap entry = stored.toMap();
                QVariantMap read;
                read.insert(key_params, entry.value(key_params));
                read.insert(key_imageIndex, entry.value(key_imageIndex));
                // The results list is put in only while clampImageIndex runs, so that it is there
                // to be counted, and is removed again right after.
                if (entry.contains(key_images))
                    read.insert(key_images, entry.value(key_images));
                clampImageIndex(read);
                read.remove(key_images);
                if (entry.contains(key_srcImage)) {
                    // Kept as the file it is, decoded when shown.
                    const QByteArray source = entry.value(key_srcImage).toByteArray();
                    // An unreadable source picture is dropped, but the entry itself stays.
                    if (GXAIHistoryPictures::isReadablePicture(source))
                        read.insert(key_srcImage, source);
                }
                if (entry.contains(key_fileName))
                    read.insert(key_fileName, entry.value(key_fileName));
                m_aiHistory.append(read);
            }
        }
    }

    // The window is told only once layers, size, groups and history are in place, so it does not
    // see a half-loaded document. There may be no window.
    if (m_window)
        m_window->layersContentChanged();
    validateView();
    validateControls();
}

// The archive is parsed and checked in full before the document is touched, so a refused file
// leaves the current design unchanged.
Status GX3Document::loadDocumentBytes(const QByteArray& data)
{
    const Result<QVariantMap> dictionary = parseArchive(data);
    if (!dictionary)
        return Status::failure(dictionary.error());
    loadDocumentData(*dictionary);
    return success();
}

// Checks the archive's size, structure and counts without building a layer or changing the
// document. The first violated rule decides the message.
Result<QVariantMap> GX3Document::parseArchive(const QByteArray& data)
{
    using Failure = Result<QVariantMap>;
    // Tested before parsing, so an oversized file costs no parsing work. The shift by 20 turns
    // bytes into megabytes of 1048576 bytes for the message.
    if (data.size() > kMaxArchiveBytes)
        return Failure::failure(QStringLiteral("The document file is larger than %1 MB.").arg(kMaxArchiveBytes >> 20));
    PropertyList::Limits limits;
    limits.maxBytes = kMaxArchiveBytes;
    const Result<QVariant> parsed = PropertyList::read(data, limits);
    if (!parsed)
        return Failure::failure(QStringLiteral("The document file cannot be read: %1").arg(parsed.error()));
    // A well-formed property list may also have an array or a single value at its root, which is
    // no document.
    if (parsed->typeId() != QMetaType::QVariantMap)
        return Failure::failure(QStringLiteral("The document file holds no document."));
    const QVariantMap dictionary = parsed->toMap();
    // Every top-level entry the reader uses must be of its kind: a document
    // that says otherwise was not written by us, and is refused whole.
    const struct
    {
        const QString& key;
        QMetaType::Type type;
    } kinds[] = {{key_documentSize, QMetaType::QString},   {key_layers, QMetaType::QVariantList},
                 {key_groupSelection, QMetaType::QVariantList}, {key_animationRecords, QMetaType::QVariantMap},
                 {key_aiParams, QMetaType::QVariantMap},    {key_viewInfo, QMetaType::QVariantMap}};
    // Only entries that are present are checked; a missing one is fine, since the reader has a
    // fallback for it.
    for (const auto& kind : kinds)
        if (dictionary.contains(kind.key) && dictionary.value(kind.key).typeId() != kind.type)
            return Failure::failure(QStringLiteral("The document file is damaged: \"%1\" is of the wrong kind.").arg(kind.key));
    // The counts rely on the kind checks above: toList() on a value that is no list gives an empty
    // list, which would pass any limit.
    if (dictionary.value(key_layers).toList().size() > kMaxLayers)
        return Failure::failure(QStringLiteral("The document has more than %1 layers.").arg(kMaxLayers));
    if (dictionary.value(key_groupSelection).toList().size() > kMaxGroups)
        return Failure::failure(QStringLiteral("The document has more than %1 groups.").arg(kMaxGroups));
    const QVariantMap ai = dictionary.value(key_aiParams).toMap();
    // The same kind check one level down. A missing "aiParams" gives an empty map here and passes.
    if ((ai.contains(key_params) && ai.value(key_params).typeId() != QMetaType::QVariantMap)
        || (ai.contains(key_history) && ai.value(key_history).typeId() != QMetaType::QVariantList))
        return Failure::failure(QStringLiteral("The document file is damaged: \"aiParams\" is of the wrong kind."));
    if (ai.value(key_history).toList().size() > kMaxHistoryEntries)
        return Failure::failure(QStringLiteral("The document has more than %1 AI results.").arg(kMaxHistoryEntries));
    return dictionary;
}

// Reads a bare list of layers rather than a whole archive, and hands them to the caller, who owns
// them; the document's own layers are not changed. Data whose root is no list gives an empty
// result, and elements that are no dictionary or fail to load are left out without a log entry, so
// the result can be shorter than the list.
std::vector<std::unique_ptr<GX3Layer>> GX3Document::layersFromDocumentData(const QByteArray& data)
{
    std::vector<std::unique_ptr<GX3Layer>> out;
    const QVariant parsed = GXWorkspace::dictionaryFromXMLData(data);
    if (parsed.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant& element : parsed.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        auto layer = std::make_unique<GX3Layer>();
        if (layer->deserialize(element.toMap()))
            out.push_back(std::move(layer));
    }
    return out;
}
