/*
 * Keeps the ordered post effects of a 2D layer in two structures joined by identifier. The list
 * entries say which filter or composition an effect uses; m_parameters owns each effect's live
 * parameter dictionary, and m_postEffect publishes the same dictionaries as plain object pointers.
 * Archived data passes through readArchivedEffects, which checks it without touching the list, and
 * then readEffects, which brings old values up to date and installs them; serializeInto writes the
 * way back. The undoable edits record their inverse first and then call the plain edits, which
 * change the list and emit the signals. snapshot copies the current state for the pipeline.
 */
#include "Sources/Core3/Style2D/GX3PostEffectList.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString kVisible = GXPropertyDict::key_visible;
const QString kPan = GXPropertyDict::key_pan;
// Appended to the name of an image input to form the key of its file reference: an input called
// inputMask would be stored as inputMask_dataRef.
const QString kDataRefSuffix = QStringLiteral("_dataRef");
// Entry key that must not stay in the list: it is stripped where entries come in and again where
// they are copied out or archived.
const QString kComposition = QStringLiteral("composition");

// Bounds on what an archive may hold, far above anything the application
// writes.
constexpr qsizetype kMaximumIdentifierLength = 1024;
constexpr qsizetype kMaximumParameterCount = 4096;
// 64 MiB, or 67,108,864 bytes. serializeInto tests a composition file against it before opening
// the file, so that an oversized one is not read into memory.
constexpr qint64 kMaximumCompositionBytes = qint64(64) * 1024 * 1024;

using PropertyListValues::isFiniteNumber;
using PropertyListValues::isNumber;
using PropertyListValues::isString;
using PropertyListValues::isMap;
using PathNames::lastPathComponent;

// Narrows to float before boxing, so converted old parameters carry single precision and the float
// type instead of double.
QVariant single(double value)
{
    return QVariant(float(value));
}

// Cuts the last extension but keeps any folders: "Sets/Glow.qtz" gives "Sets/Glow". A dot inside a
// folder name does not count, and neither does one that begins the file name, so "a.b/c" and
// ".hidden" come back whole.
QString withoutExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With no slash the index is -1, so the dot must lie beyond position 0. For "Sets/.x" slash is
    // 4 and dot is 5, which is not greater than 5, and the name is kept.
    return dot > slash + 1 ? name.left(dot) : name;
}

// Quartz Composer compositions are property lists; anything else stored as
// one is not a composition.
bool looksLikeComposition(const QByteArray& data)
{
    // A binary property list starts with its magic word. The XML form may have a declaration and a
    // document type before its root element, hence the search through the first 1024 bytes instead
    // of a test at the start.
    return data.startsWith("bplist") || data.left(1024).contains("<plist");
}

// A missing dictionary is accepted, because an effect may have no stored parameters. A present one
// must be a map of at most 4096 values, and no number in it may be infinite or NaN, since these
// numbers go on into the scale and angle arithmetic of convertOldParameters.
Status checkParameters(const QVariantMap& entry, const QString& key, qsizetype index)
{
    if (!entry.contains(key))
        return success();
    const QVariant value = entry.value(key);
    if (!isMap(value))
        return Status::failure(QStringLiteral("effect %1: \"%2\" is not a dictionary").arg(index).arg(key));
    const QVariantMap parameters = value.toMap();
    if (parameters.size() > kMaximumParameterCount)
        return Status::failure(QStringLiteral("effect %1: %2 parameters").arg(index).arg(parameters.size()));
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (isNumber(it.value()) && !std::isfinite(it.value().toDouble()))
            return Status::failure(QStringLiteral("effect %1: \"%2\" is not a finite number").arg(index).arg(it.key()));
    }
    return success();
}

} // namespace

// An archived entry as the archive and the pasteboard bring it: checked
// before any of it is used.
Status GX3PostEffectList::checkArchivedEntry(const QVariant& value, qsizetype index)
{
    using S = Status;
    // Checks the kind before the conversion: toMap on another kind of value would quietly give an
    // empty map, and the error would then blame the identifier.
    if (!isMap(value))
        return S::failure(QStringLiteral("effect %1 is not a dictionary").arg(index));
    const QVariantMap entry = value.toMap();
    const QVariant id = entry.value(key_postEffectId);
    // The identifier is the one mandatory field, as it ties the entry to its parameters and its
    // live filter. A length of 1024 still passes, 1025 does not.
    if (!isString(id) || id.toString().isEmpty() || id.toString().size() > kMaximumIdentifierLength)
        return S::failure(QStringLiteral("effect %1 has no usable \"id\"").arg(index));
    // These fields are optional, but one that is present must be text. Later code calls toString
    // on them without looking at the kind again.
    for (const QString& key : {key_postEffectFilterId, key_postEffectName, key_postEffectTitle}) {
        if (entry.contains(key) && !isString(entry.value(key)))
            return S::failure(QStringLiteral("effect %1: \"%2\" is not text").arg(index).arg(key));
    }
    if (entry.contains(key_postEffectData) && entry.value(key_postEffectData).metaType().id() != QMetaType::QByteArray)
        return S::failure(QStringLiteral("effect %1: \"data\" is not data").arg(index));
    for (const QString& key : {key_compositionEffectsParam, key_compositionEffectsParamExt}) {
        if (Status checked = checkParameters(entry, key, index); !checked)
            return checked;
    }
    return success();
}

// The archived effects of a provider dictionary, checked before any of them
// is used.
Result<GX3PostEffectList::ArchivedEffects> GX3PostEffectList::readArchivedEffects(const QVariantMap& dict)
{
    using R = Result<ArchivedEffects>;
    // Both members start out unset, and readEffects depends on the difference between unset and
    // empty. A missing list leaves the current effects alone, while an archived empty list
    // replaces them with nothing.
    ArchivedEffects effects;

    if (dict.contains(GX3PostEffectList::key_compositionInEffect)) {
        const QVariant value = dict.value(GX3PostEffectList::key_compositionInEffect);
        if (value.metaType().id() != QMetaType::QByteArray)
            return R::failure(QStringLiteral("\"composition in effect\" is not data"));
        // Two outcomes on purpose: a value of the wrong kind fails the whole archive, but bytes
        // that are no property list are logged and skipped, and reading goes on to the list.
        const QByteArray data = value.toByteArray();
        if (looksLikeComposition(data))
            effects.composition = data;
        else
            qCInfo(lcLayer) << "2D provider archive: \"composition in effect\" holds no composition; ignored";
    }

    if (dict.contains(GX3PostEffectList::key_compositionEffectsList)) {
        const QVariant value = dict.value(GX3PostEffectList::key_compositionEffectsList);
        if (value.metaType().id() != QMetaType::QVariantList)
            return R::failure(QStringLiteral("\"composition effects list\" is not a list"));
        const QVariantList list = value.toList();
        // Tested before the reserve and the loop, so an excessive count costs neither memory nor
        // checking time.
        if (list.size() > maximumPostEffectCount)
            return R::failure(QStringLiteral("%1 post effects").arg(list.size()));
        std::vector<QVariantMap> entries;
        entries.reserve(size_t(list.size()));
        // Identifiers must be unique within the list because they are the keys of m_parameters and
        // of the pipeline's live filters. Two effects with one identifier would share a single
        // parameter dictionary.
        QSet<QString> identifiers;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (Status checked = GX3PostEffectList::checkArchivedEntry(list.at(i), i); !checked)
                return R::failure(checked.error());
            const QVariantMap entry = list.at(i).toMap();
            const QString id = entry.value(GX3PostEffectList::key_postEffectId).toString();
            if (identifiers.contains(id))
                return R::failure(QStringLiteral("effect %1 repeats an \"id\"").arg(i));
            identifiers.insert(id);
            entries.push_back(entry);
        }
        // Assigned after every entry has passed, so a failure part way through returns an error
        // and never a shortened list.
        effects.list = std::move(entries);
    }
    return effects;
}

GX3PostEffectList::GX3PostEffectList(GX3PostEffectPipeline& pipeline, QObject* parent)
    : QObject(parent), m_pipeline(pipeline), m_postEffect(std::make_unique<GXPropertyDict>())
{
}

GX3PostEffectList::~GX3PostEffectList()
{
    // The QObject base drops its connections only after the members of this class are gone.
    // Cutting them here keeps a dictionary that is still shared elsewhere, or that changes while
    // being torn down, from calling the lambda on a half-destroyed list.
    for (auto& [identifier, slot] : m_parameters)
        QObject::disconnect(slot.connection);
}

// ---- Post-effect list ---------------------------------------------------------

bool GX3PostEffectList::isPostEffect() const
{
    // One visible effect is enough. An entry without a parameter dictionary has no switch to read
    // and counts as not visible.
    for (const QVariantMap& entry : m_postEffects) {
        const GXPropertyDict* parameters = parametersForPostEffect(entry.value(key_postEffectId).toString());
        if (parameters && GX3PostEffectPipeline::isSwitchOn(parameters->value(kVisible)))
            return true;
    }
    return false;
}

QVariantList GX3PostEffectList::postEffects() const
{
    QVariantList list;
    list.reserve(qsizetype(m_postEffects.size()));
    for (const QVariantMap& entry : m_postEffects)
        list.append(entry);
    return list;
}

// Lenient where readArchivedEffects is strict: an unusable entry is dropped with a warning and the
// rest are kept. Of two entries with the same identifier the first wins. Parameters inside an
// entry are discarded, because they belong in m_parameters and a copy in the entry would go stale.
void GX3PostEffectList::setPostEffects(const QVariantList& list)
{
    std::vector<QVariantMap> entries;
    QSet<QString> identifiers;
    for (const QVariant& value : list) {
        const QVariantMap entry = value.toMap();
        const QString id = entry.value(key_postEffectId).toString();
        if (!isMap(value) || id.isEmpty() || identifiers.contains(id)) {
            qCWarning(lcLayer) << "Post effect without a usable identifier dropped";
            continue;
        }
        identifiers.insert(id);
        QVariantMap kept = entry;
        kept.remove(kComposition);
        kept.remove(key_compositionEffectsParam);
        entries.push_back(std::move(kept));
    }
    // The new entries make their live filters afresh.
    m_pipeline.forgetFilters();
    m_postEffects = std::move(entries);
    emit postEffectsChanged();
}

// Valid indexes run from 0 to count - 1. Anything else is logged and answered with an empty map,
// which no real entry can be, as each has at least its identifier.
QVariantMap GX3PostEffectList::postEffectAtIndex(qsizetype index) const
{
    if (index < 0 || index >= postEffectCount()) {
        qCWarning(lcLayer).noquote() << QStringLiteral("Invalid post effect index %1").arg(index);
        return QVariantMap();
    }
    return m_postEffects[size_t(index)];
}

// Linear search, adequate for a list whose archived size is bounded. It returns the notFound value
// instead of an index when nothing matches, so callers must compare before using the result as a
// subscript.
qint64 GX3PostEffectList::indexOfPostEffectWithIdentifier(const QString& identifier) const
{
    for (size_t i = 0; i < m_postEffects.size(); ++i) {
        if (m_postEffects[i].value(key_postEffectId).toString() == identifier)
            return qint64(i);
    }
    return notFound;
}

// Gives the live filter the pipeline keeps under the entry's identifier. The result is null in
// single composition mode, for an index out of range and for an entry that names no filter, so
// callers have to test it.
std::shared_ptr<CIFilter> GX3PostEffectList::compositionAtIndex(qsizetype index)
{
    if (isSingleCompositionMode() || index < 0 || index >= postEffectCount())
        return nullptr;
    const QVariantMap& entry = m_postEffects[size_t(index)];
    const QString filterName = entry.value(key_postEffectFilterId).toString();
    if (filterName.isEmpty())
        return nullptr; // a composition: nothing runs it here
    return m_pipeline.liveFilter(entry.value(key_postEffectId).toString(), filterName);
}

bool GX3PostEffectList::isPostEffectAvailableAtIndex(qsizetype index) const
{
    if (index < 0 || index >= postEffectCount())
        return false;
    const QString filterName = m_postEffects[size_t(index)].value(key_postEffectFilterId).toString();
    if (filterName.isEmpty())
        return false;
    // Registration has to come first: isRegistered can only find filters the catalog has already
    // announced. No filter is created for this question.
    GXFilterCatalog::registerAll();
    return CIFilter::isRegistered(filterName);
}

// Puts a readable prefix before a fresh UUID, as in "{GXBlurFilter}" followed by the UUID. The
// UUID supplies the uniqueness, so two effects with the same filter still get different
// identifiers.
QString GX3PostEffectList::makePostEffectIdentifier(const QString& filterName, const QString& name)
{
    const QString uuid = GXToolBox::stringWithUUID();
    // Both texts go through one arg call, which fills the places in a single pass. With chained
    // calls, a name that itself contained %2 would be filled in by the second one.
    if (!filterName.isEmpty())
        return QStringLiteral("{%1}%2").arg(filterName, uuid);
    if (!name.isEmpty())
        return QStringLiteral("{%1}%2").arg(withoutExtension(name), uuid);
    return uuid;
}

namespace {

// Builds the bare entry without parameters. A filter entry keeps the name just as its title. A
// composition entry keeps the full name and derives the title from it: "Sets/Glow.qtz" stays the
// name and "Glow" becomes the title. A filter name takes precedence when both are given.
QVariantMap makeEntry(const QString& filterName, const QString& name, const QString& identifier)
{
    QVariantMap entry;
    if (!filterName.isEmpty()) {
        entry.insert(GX3PostEffectList::key_postEffectFilterId, filterName);
        if (!name.isEmpty())
            entry.insert(GX3PostEffectList::key_postEffectTitle, name);
    } else if (!name.isEmpty()) {
        entry.insert(GX3PostEffectList::key_postEffectName, name);
        entry.insert(GX3PostEffectList::key_postEffectTitle, withoutExtension(lastPathComponent(name)));
    }
    entry.insert(GX3PostEffectList::key_postEffectId, identifier);
    return entry;
}

} // namespace

QString GX3PostEffectList::insertPostEffectWithFilterID(const QString& filterName, const QString& name,
                                                        qsizetype index)
{
    const QString identifier = makePostEffectIdentifier(filterName, name);
    // The entry carries no parameters, so the effect does not count as visible until a dictionary
    // is assigned under the returned identifier.
    insertPostEffectWithDictionary(makeEntry(filterName, name, identifier), index);
    return identifier;
}

// The common way in for a single entry. The position is clamped, not refused: in a list of three,
// 10 appends at 3 and -1 inserts at 0. Checking the entry and its identifier is up to the caller.
void GX3PostEffectList::insertEntry(QVariantMap entry, qsizetype index)
{
    index = std::clamp<qsizetype>(index, 0, postEffectCount());
    m_postEffects.insert(m_postEffects.begin() + index, std::move(entry));
    emit postEffectsChanged();
}

// Removes an entry for reinsertion elsewhere and leaves its parameters in m_parameters, which is
// what distinguishes it from removePostEffectAtIndexes. The index is not checked and must be
// valid.
QVariantMap GX3PostEffectList::takeEntry(qsizetype index)
{
    QVariantMap entry = std::move(m_postEffects[size_t(index)]);
    m_postEffects.erase(m_postEffects.begin() + index);
    // The live filter belongs to the entry.
    m_pipeline.forgetFilter(entry.value(key_postEffectId).toString());
    emit postEffectsChanged();
    return entry;
}

// Accepts an entry with its parameters inside, splits the two and installs both. When the
// dictionary brings no parameters, a dictionary already held under that identifier stays in use;
// movePostEffect relies on this to keep an effect's settings.
bool GX3PostEffectList::insertPostEffectWithDictionary(const QVariantMap& dictionary, qsizetype index)
{
    // Pasted effects come from outside like archived ones.
    if (Status checked = checkArchivedEntry(dictionary, index); !checked) {
        qCWarning(lcLayer).noquote() << QStringLiteral("Post effect not inserted: %1").arg(checked.error());
        return false;
    }
    const QString identifier = dictionary.value(key_postEffectId).toString();
    if (indexOfPostEffectWithIdentifier(identifier) != notFound) {
        qCWarning(lcLayer) << "Post effect with an identifier the list has not inserted";
        return false;
    }

    std::optional<QVariantMap> parameters;
    // The extended parameters are laid over the plain ones, so on a shared key the extended value
    // wins. They are merged only when plain parameters exist.
    if (isMap(dictionary.value(key_compositionEffectsParam))) {
        parameters = dictionary.value(key_compositionEffectsParam).toMap();
        const QVariantMap ext = dictionary.value(key_compositionEffectsParamExt).toMap();
        for (auto it = ext.constBegin(); it != ext.constEnd(); ++it)
            parameters->insert(it.key(), it.value());
    }

    QVariantMap entry = dictionary;
    entry.remove(kComposition);
    // From here on the parameters live in their own dictionary. Left in the entry, this copy would
    // not follow later edits.
    entry.remove(key_compositionEffectsParam);
    insertEntry(std::move(entry), index);

    if (parameters) {
        auto dict = std::make_shared<GXPropertyDict>();
        dict->setValuesWithoutBindingsForKeysWithDictionary(*parameters);
        assignParameters(std::move(dict), identifier);
    }
    emit invalidated(true);
    return true;
}

void GX3PostEffectList::removePostEffectAtIndexes(const IndexSet& indexes)
{
    // Indexes out of range are skipped, not treated as errors. If none remains, the method returns
    // without emitting anything.
    std::vector<qsizetype> valid;
    for (qsizetype index : indexes) {
        if (index >= 0 && index < postEffectCount())
            valid.push_back(index);
    }
    if (valid.empty())
        return;
    // Parameters and live filters are looked up by the identifiers in the entries, so both loops
    // must run before the entries are erased. Erasing then goes backwards: for 1 and 3, entry 3
    // goes first and 1 still names the same effect. This needs the indexes in ascending order.
    for (qsizetype index : valid)
        dropParameters(m_postEffects[size_t(index)].value(key_postEffectId).toString());
    for (qsizetype index : valid)
        m_pipeline.forgetFilter(m_postEffects[size_t(index)].value(key_postEffectId).toString());
    // From the back, so that the indexes still hold.
    for (auto it = valid.rbegin(); it != valid.rend(); ++it)
        m_postEffects.erase(m_postEffects.begin() + *it);
    emit postEffectsChanged();
    emit invalidated(false);
}

void GX3PostEffectList::dropParameters(const QString& identifier)
{
    auto it = m_parameters.find(identifier);
    if (it == m_parameters.end())
        return;
    // The order matters: disconnect first so the removal reports no parameter change, then take
    // the pointer out of the container, and erase the slot last. The slot holds the owning
    // reference, and the container must not be left with a pointer to a destroyed dictionary.
    QObject::disconnect(it->second.connection);
    m_postEffect->removeObjectForKey(identifier);
    m_parameters.erase(it);
}

// Puts a dictionary under an identifier, replacing any earlier one, and mirrors it in the
// container. The dictionary must not be null, since it is dereferenced for the connection;
// assignParameters makes that check.
void GX3PostEffectList::installParameters(const QString& identifier, std::shared_ptr<GXPropertyDict> dictionary,
                                          bool observe)
{
    ParameterSlot& slot = m_parameters[identifier];
    // The old connection goes before the new one is made, otherwise edits to a replaced dictionary
    // that someone still holds would go on emitting parametersChanged.
    QObject::disconnect(slot.connection);
    slot.connection = {};
    // The replaced dictionary lives until the container lets go of it below.
    std::shared_ptr<GXPropertyDict> replaced = std::move(slot.dictionary);
    slot.dictionary = std::move(dictionary);
    if (observe)
        slot.connection = connect(slot.dictionary.get(), &GXPropertyDict::updateTriggerChanged, this,
                                  [this] { emit parametersChanged(); }, Qt::DirectConnection);
    // The container stores a bare QObject pointer and owns nothing. The shared pointer in the slot
    // keeps the object alive, so the two must be changed together.
    m_postEffect->setValue(identifier, QVariant::fromValue(static_cast<QObject*>(slot.dictionary.get())));
}

bool GX3PostEffectList::assignParameters(std::shared_ptr<GXPropertyDict> parameters, const QString& identifier)
{
    if (!parameters) {
        qCWarning(lcLayer) << "assignParameters with nil property";
        return false;
    }
    installParameters(identifier, std::move(parameters), true);
    emit invalidated(false);
    return true;
}

// The returned pointer is borrowed. It is valid until the effect's parameters are dropped or
// replaced, so it should not be kept across list edits.
GXPropertyDict* GX3PostEffectList::parametersForPostEffect(const QString& identifier) const
{
    auto it = m_parameters.find(identifier);
    return it == m_parameters.end() ? nullptr : it->second.dictionary.get();
}

// No value means that the effect has no parameter dictionary; an empty map means that it has one
// with nothing in it.
std::optional<QVariantMap> GX3PostEffectList::postEffectWithIdentifier(const QString& identifier) const
{
    const GXPropertyDict* parameters = parametersForPostEffect(identifier);
    if (!parameters)
        return std::nullopt;
    return parameters->dictionary();
}

// Joins an entry with its current parameters in the form insertPostEffectWithDictionary takes
// apart again. Unlike serializeFilterAtIndex it keeps values in their live types, a pan stays a
// point for example, so removing an effect and undoing that loses nothing. An unknown identifier
// gives an empty map.
QVariantMap GX3PostEffectList::dictionaryForPostEffectWithIdentifier(const QString& identifier) const
{
    const qint64 index = indexOfPostEffectWithIdentifier(identifier);
    if (index == notFound)
        return QVariantMap();
    QVariantMap dictionary = m_postEffects[size_t(index)];
    dictionary.remove(kComposition);
    if (const GXPropertyDict* parameters = parametersForPostEffect(identifier)) {
        dictionary.insert(key_compositionEffectsParam, parameters->dictionary());
        // The parameters hold the placement as it is now; the one the entry
        // was read with would override it when the form is inserted again.
        dictionary.remove(key_compositionEffectsParamExt);
    }
    return dictionary;
}

void GX3PostEffectList::setPostEffect(const GXPropertyDict& container)
{
    // Copies first: the container given may be our own.
    QVariantMap content;
    std::map<QString, ParameterSlot> copies;
    // Values that are parameter dictionaries are deep-copied and owned by the new slots, while the
    // new container content gets pointers to the copies. Anything else is carried over as it is.
    const QVariantMap& source = container.dictionary();
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        const auto* parameters = qobject_cast<const GXPropertyDict*>(KeyValue::objectFromValue(it.value()));
        if (!parameters) {
            content.insert(it.key(), it.value());
            continue;
        }
        std::shared_ptr<GXPropertyDict> copy(parameters->copy().release());
        content.insert(it.key(), QVariant::fromValue(static_cast<QObject*>(copy.get())));
        copies[it.key()].dictionary = std::move(copy);
    }
    for (auto& [identifier, slot] : m_parameters)
        QObject::disconnect(slot.connection);
    // The container is switched to the new pointers before the old slots are released. The other
    // way round it would hold pointers to destroyed dictionaries for a moment.
    m_postEffect->setDictionary(content);
    m_parameters = std::move(copies);
}

GXPropertyDict* GX3PostEffectList::firstPostEffect() const
{
    if (m_postEffects.empty())
        return nullptr;
    return parametersForPostEffect(m_postEffects.front().value(key_postEffectId).toString());
}

// Takes either a file path or the composition's bytes. An invalid variant is accepted too and ends
// single composition mode; other kinds are refused and the earlier value stays.
void GX3PostEffectList::setPostEffectPath(const QVariant& path)
{
    const int type = path.metaType().id();
    if (path.isValid() && type != QMetaType::QString && type != QMetaType::QByteArray) {
        qCWarning(lcLayer) << "Post-effect path is neither a path nor composition data; ignored";
        return;
    }
    m_postEffectPath = path;
    emit postEffectPathChanged();
    emit invalidated(true);
}

// An empty path or empty data counts as no composition, so the mode is on only when there is
// something to name or to hold.
bool GX3PostEffectList::isSingleCompositionMode() const
{
    const int type = m_postEffectPath.metaType().id();
    if (type == QMetaType::QString)
        return !m_postEffectPath.toString().isEmpty();
    if (type == QMetaType::QByteArray)
        return !m_postEffectPath.toByteArray().isEmpty();
    return false;
}

// ---- Undoable list edits ------------------------------------------------------

QVariantMap GX3PostEffectList::defaultParametersForFilter(const QString& filterName)
{
    GXFilterCatalog::registerAll();
    // An unknown filter name yields an empty map. A known one yields at least the visibility
    // switch, so addPostEffect can take an empty result to mean that there is no such filter.
    std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(filterName);
    if (!filter)
        return QVariantMap();

    // The textures the effects menu starts each effect with.
    static const QMap<QString, QString> defaultTextures{
        {QStringLiteral("GXDistortionFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXSideDistortionFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXRoundnessFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXBrushFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXOuterDefectsFilter"), QStringLiteral("Masks/Mask13.jpg")},
        {QStringLiteral("GXErosionFilter"), QStringLiteral("Masks/Mask27.jpg")},
        {QStringLiteral("GXMaskFilter"), QStringLiteral("Masks/Mask13.jpg")},
        {QStringLiteral("GXBlurFilter"), QStringLiteral("Masks/clouds.jpg")},
    };

    // The pipeline's own inputs are set on every application, never stored.
    static const QStringList pipelineKeys{kCIInputImageKey, GXFilter::inputHeightKey, GXFilter::inputDrawScaleKey,
                                          GXFilter::inputEffectsScaleFactorKey};
    QVariantMap parameters{{kVisible, true}};
    const QVariantMap attributes = CIFilter::attributesForFilterName(filterName);
    const QStringList keys = filter->inputKeys();
    for (const QString& key : keys) {
        // Skipped before the image test below: the pipeline's input image is itself an image and
        // would otherwise be given a texture reference.
        if (pipelineKeys.contains(key))
            continue;
        const QVariantMap input = attributes.value(key).toMap();
        const QString inputClass = input.value(kCIAttributeClass).toString();
        // The texture input is set from a file reference; so is any input
        // a filter describes as an image.
        if (key == GXFilter::inputTextureKey || inputClass == QLatin1String("CIImage")) {
            parameters.insert(key + kDataRefSuffix,
                              defaultTextures.value(filterName, QStringLiteral("Masks/clouds.jpg")));
            continue;
        }
        // Of the remaining inputs only numbers get a starting value; colors, vectors and the like
        // are left to the filter's own defaults.
        if (inputClass != QLatin1String("NSNumber"))
            continue;
        const QVariant defaultValue = input.value(kCIAttributeDefault);
        // A numeric input that describes no numeric default starts at 0, so that it still has a
        // stored value.
        parameters.insert(key, isNumber(defaultValue) ? defaultValue : QVariant(0.0));
    }
    // A filter that can be panned both ways also gets the pan as one point, next to the separate x
    // and y numbers.
    if (keys.contains(GXFilter::inputXPanKey) && keys.contains(GXFilter::inputYPanKey))
        parameters.insert(kPan, QPointF(0.0, 0.0));
    return parameters;
}

// Makes an effect from a filter, with that filter's defaults, or from a composition name, with
// just the visibility switch. The returned string is empty when nothing was added: for an unknown
// filter, for two empty names, or when the insertion was refused.
QString GX3PostEffectList::addPostEffect(UndoManager* undo, const QString& filterName, const QString& name,
                                         qsizetype index)
{
    QVariantMap parameters;
    if (!filterName.isEmpty()) {
        parameters = defaultParametersForFilter(filterName);
        if (parameters.isEmpty()) {
            qCWarning(lcLayer).noquote()
                << QStringLiteral("No post effect named \"%1\"; nothing added").arg(filterName.left(256));
            return QString();
        }
    } else if (!name.isEmpty()) {
        parameters.insert(kVisible, true);
    } else {
        return QString();
    }
    const QString identifier = makePostEffectIdentifier(filterName, name);
    QVariantMap dictionary = makeEntry(filterName, name, identifier);
    dictionary.insert(key_compositionEffectsParam, parameters);
    return insertPostEffect(undo, dictionary, index) ? identifier : QString();
}

bool GX3PostEffectList::insertPostEffect(UndoManager* undo, const QVariantMap& dictionary, qsizetype index)
{
    const QString identifier = dictionary.value(key_postEffectId).toString();
    if (!isString(dictionary.value(key_postEffectId)) || identifier.isEmpty()
        || indexOfPostEffectWithIdentifier(identifier) != notFound) {
        qCWarning(lcLayer) << "Post effect without a new identifier not inserted";
        return false;
    }
    // The inverse calls the undoable removal, not the plain one, so that running it records the
    // opposite step in turn. The weak pointer covers a manager that is gone by then: the edit
    // still runs, with nothing recorded. The other undoable edits work the same way.
    if (undo) {
        QPointer<UndoManager> manager(undo);
        undo->prepareWithInvocationTarget(this, [this, manager, identifier] {
            removePostEffect(manager.data(), identifier);
        });
    }
    return insertPostEffectWithDictionary(dictionary, index);
}

bool GX3PostEffectList::removePostEffect(UndoManager* undo, const QString& identifier)
{
    const qint64 index = indexOfPostEffectWithIdentifier(identifier);
    if (index == notFound)
        return false;
    if (undo) {
        QPointer<UndoManager> manager(undo);
        // Must be captured before the removal, which destroys the parameter dictionary. The
        // captured map holds the values themselves, so it outlives the effect.
        const QVariantMap dictionary = dictionaryForPostEffectWithIdentifier(identifier);
        undo->prepareWithInvocationTarget(this, [this, manager, dictionary, index] {
            insertPostEffect(manager.data(), dictionary, qsizetype(index));
        });
    }
    removePostEffectAtIndexes({qsizetype(index)});
    return true;
}

// The target is a gap between entries as they stand before the move, from 0 to count inclusive.
// Taking the entry out shifts later gaps down by one: moving 0 to gap 3 ends at index 2. Gaps
// directly before and after the entry leave it in place, which succeeds without an undo step.
bool GX3PostEffectList::movePostEffect(UndoManager* undo, qsizetype from, qsizetype to)
{
    const qsizetype count = postEffectCount();
    if (from < 0 || from >= count || to < 0 || to > count)
        return false;
    const qsizetype final = from < to ? to - 1 : to;
    if (final == from)
        return true;
    if (undo) {
        QPointer<UndoManager> manager(undo);
        // Back is again a gap, counted with the entry at its new place. Moving 3 to gap 1 puts it
        // at 1, and the way back is gap 4, which ends at 3. Moving 0 to gap 3 puts it at 2, and
        // the way back is gap 0.
        const qsizetype back = from >= to ? from + 1 : from;
        undo->prepareWithInvocationTarget(this, [this, manager, final, back] {
            movePostEffect(manager.data(), final, back);
        });
    }
    // The parameters stay in the container; the entry goes in again as a copy.
    QVariantMap entry = takeEntry(from);
    insertPostEffectWithDictionary(entry, final);
    return true;
}

bool GX3PostEffectList::setPostEffectVisible(UndoManager* undo, const QString& identifier, bool visible)
{
    GXPropertyDict* parameters = parametersForPostEffect(identifier);
    if (!parameters)
        return false;
    const bool old = GX3PostEffectPipeline::isSwitchOn(parameters->value(kVisible));
    // Returns true without recording anything when the switch already stands as asked, so repeated
    // calls leave no empty undo steps.
    if (old == visible)
        return true;
    if (undo) {
        QPointer<UndoManager> manager(undo);
        undo->prepareWithInvocationTarget(this, [this, manager, identifier, old] {
            setPostEffectVisible(manager.data(), identifier, old);
        });
    }
    parameters->setValue(kVisible, visible);
    return true;
}

// Copies the identifiers, filter names and parameter maps by value, in list order, so edits made
// to the list afterwards do not alter a snapshot already taken. Effects without parameters or
// without a filter name are still included.
GX3PostEffectPipeline::List GX3PostEffectList::snapshot() const
{
    GX3PostEffectPipeline::List list;
    list.singleComposition = isSingleCompositionMode();
    list.authoringMode = GXEnvironment::useTrevikEdition();
    list.packageFolder = m_pipeline.packageFolder();
    list.effects.reserve(m_postEffects.size());
    for (const QVariantMap& entry : m_postEffects) {
        GX3PostEffectPipeline::List::Effect effect;
        effect.identifier = entry.value(key_postEffectId).toString();
        effect.filterName = entry.value(key_postEffectFilterId).toString();
        if (const GXPropertyDict* parameters = parametersForPostEffect(effect.identifier))
            effect.parameters = parameters->dictionary();
        list.effects.push_back(std::move(effect));
    }
    return list;
}

// ---- Archive ------------------------------------------------------------------

void GX3PostEffectList::serializeInto(QVariantMap& dict) const
{
    if (isSingleCompositionMode()) {
        if (m_postEffectPath.metaType().id() == QMetaType::QByteArray) {
            dict.insert(key_compositionInEffect, m_postEffectPath.toByteArray());
        } else {
            // Only compositions of the library, the container or the document.
            const QString path = m_postEffectPath.toString();
            const QString package = m_pipeline.packageFolder();
            // A path must lie inside one of three folders to have its file copied into the
            // archive. A folder whose name is empty is passed over and permits nothing.
            bool allowed = false;
            for (const QString& folder : {GXWorkspace::contentPath(), GXWorkspace::getSandboxResourcesPath(), package})
                allowed = allowed || (!folder.isEmpty() && ApplicationFolders::isInside(folder, path));
            // Creating the object opens nothing. The size is tested before the open, and each
            // failure merely leaves the composition out, with a warning, while the list below is
            // still written.
            QFile file(path);
            if (!allowed) {
                qCWarning(lcLayer) << "Composition outside the library and the document not archived";
            } else if (file.size() > kMaximumCompositionBytes || !file.open(QIODevice::ReadOnly)) {
                qCWarning(lcLayer) << "Composition file not readable; not archived";
            } else {
                dict.insert(key_compositionInEffect, file.readAll());
            }
        }
    }

    if (!m_postEffects.empty()) {
        // Written only for a non-empty list, next to a composition if there is one. With no list
        // in the archive, readEffects leaves the effects it finds in place.
        QVariantList list;
        for (qsizetype i = 0; i < postEffectCount(); ++i) {
            const QVariantMap entry = serializeFilterAtIndex(i);
            if (!entry.isEmpty())
                list.append(entry);
        }
        dict.insert(key_compositionEffectsList, list);
    }
}

// Turns one effect into values a property list can hold. A pan point becomes text, the placement
// goes into the extended dictionary, and of the rest strings and finite numbers are kept. With a
// pan of (3, 4), a scale of 0.5 and a placement, the plain dictionary gets pan and scale and the
// extended one the placement.
QVariantMap GX3PostEffectList::serializeFilterAtIndex(qsizetype index) const
{
    if (index < 0 || index >= postEffectCount())
        return QVariantMap();
    QVariantMap entry = m_postEffects[size_t(index)];
    entry.remove(kComposition);
    const GXPropertyDict* parameters = parametersForPostEffect(entry.value(key_postEffectId).toString());
    // Without live parameters there is nothing newer to write, so the entry goes out as it is,
    // including any extended parameters it was read with.
    if (!parameters)
        return entry;
    // Written afresh from the parameters below: the placement the entry was
    // read with may have been changed since.
    entry.remove(key_compositionEffectsParamExt);

    QVariantMap plain;
    QVariantMap ext;
    const QVariantMap& values = parameters->dictionary();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QVariant& value = it.value();
        // Numbers a property list cannot carry are left out like other kinds.
        const bool archivable = isString(value) || isFiniteNumber(value);
        if (it.key() == kPan) {
            const int type = value.metaType().id();
            if (type == QMetaType::QPointF || type == QMetaType::QPoint)
                plain.insert(kPan, GeometryStrings::stringFromPoint(value.toPointF()));
            else if (isString(value))
                plain.insert(kPan, value);
        } else if (it.key() == key_inputPlacement) {
            if (archivable)
                ext.insert(key_inputPlacement, value);
        } else if (archivable) {
            plain.insert(it.key(), value);
        }
    }
    entry.insert(key_compositionEffectsParam, plain);
    // Left out when empty, because its presence has a meaning of its own: readEffects takes a
    // missing extended dictionary as the sign of an older archive.
    if (!ext.isEmpty())
        entry.insert(key_compositionEffectsParamExt, ext);
    return entry;
}

// Rewrites the values in place, according to the build that wrote them. The steps build on each
// other: a file from build 700 goes through both, one from build 900 through the second alone. The
// placement must already be merged in, as the second step reads it.
void GX3PostEffectList::convertOldParameters(QVariantMap& parameters, double buildVersion, double contentHeight) const
{
    // Reads the map at the time of the call, so the second step sees the scale the first one
    // wrote. A missing or non-numeric value gives nothing, and its conversion is skipped.
    auto number = [&parameters](const QString& key) -> std::optional<double> {
        const QVariant value = parameters.value(key);
        if (!isFiniteNumber(value))
            return std::nullopt;
        return value.toDouble();
    };
    const QString scaleKey = GXFilter::inputScaleKey;

    if (buildVersion < 776.0) {
        // Texture scales were relative to the texture's height, angles turned
        // the other way, and contrast and level had other ranges.
        if (const std::optional<double> s = number(scaleKey)) {
            QString name = parameters.value(GXPropertyDict::key_inputTextureDataRef).toString();
            if (name.isEmpty())
                name = parameters.value(GXPropertyDict::key_inputMaskDataRef).toString();
            // Stands in when no picture can be found or measured, and keeps the division below
            // defined. QImageReader reports an invalid, negative size for a file it cannot read,
            // hence the test for a height above 0.
            double textureHeight = 1.0;
            const QString path = GX3PostEffectPipeline::texturePath(name, m_pipeline.packageFolder());
            if (!path.isEmpty()) {
                const QSize pictureSize = QImageReader(path).size();
                if (pictureSize.height() > 0)
                    textureHeight = pictureSize.height();
            }
            const double height = contentHeight;
            // For a content height of 1000, a texture 500 high and an old scale of 0.5 this gives
            // 1000 / 500 * 0.25 = 0.5.
            parameters.insert(scaleKey, single(height / textureHeight * *s * *s));
        }
        if (const std::optional<double> r = number(GXFilter::inputRotationKey))
            parameters.insert(GXFilter::inputRotationKey, single(-*r));
        // Reverses and halves the range: -1 becomes 1, 0 becomes 0.5 and 1 becomes 0.
        if (const std::optional<double> c = number(QStringLiteral("inputContrast")))
            parameters.insert(QStringLiteral("inputContrast"), single(0.5 - 0.5 * *c));
        // An old level of 0.2 becomes -1, and 0.8 becomes 0.6 * 3.33 - 1 = 0.998.
        if (const std::optional<double> l = number(QStringLiteral("inputLevel")))
            parameters.insert(QStringLiteral("inputLevel"), single((*l - 0.2) * 3.33 - 1.0));
    }

    if (buildVersion < 1010.0) {
        // Fitted textures took their scale from 0.01 to 5 before.
        const std::optional<double> s = number(scaleKey);
        const std::optional<double> placement = number(key_inputPlacement);
        // Maps 0.01 to 5 onto 0 to 1: 2.505 becomes 2.495 / 4.99 = 0.5. Other placements keep
        // their scale.
        if (s && placement && int(*placement) == GXFilter::PlacementFit)
            parameters.insert(scaleKey, single((*s - 0.01) / 4.99));
    }
}

// Expects the result of readArchivedEffects and does not repeat its checks on kinds, counts or
// duplicate identifiers.
void GX3PostEffectList::readEffects(const ArchivedEffects& archived, double buildVersion, double contentHeight)
{
    // A stored single composition becomes the first effect of the list.
    if (archived.composition) {
        const QString identifier = GXToolBox::stringWithUUID();
        insertEntry({{key_postEffectId, identifier},
                     {key_postEffectData, *archived.composition},
                     {key_postEffectTitle, StringAdditions::localizedString(QStringLiteral("Custom Effect"))}},
                    0);
        // The entry alone would not count as visible, so it gets a dictionary with just the switch
        // turned on.
        auto parameters = std::make_shared<GXPropertyDict>();
        parameters->setValuesWithoutBindingsForKeysWithDictionary({{kVisible, true}});
        assignParameters(std::move(parameters), identifier);
    }

    if (archived.list) {
        // Replaced in place. The replaced effects' dictionaries go with them:
        // nothing reaches them any more, and one left behind would come back
        // to life under a reused identifier.
        for (const QVariantMap& entry : m_postEffects)
            dropParameters(entry.value(key_postEffectId).toString());
        // Live filters are kept by identifier, and an archived effect may reuse one with a
        // different filter name. Forgetting them all makes the new entries start with filters of
        // their own.
        m_pipeline.forgetFilters();
        m_postEffects.clear();

        for (const QVariantMap& archivedEntry : *archived.list) {
            QVariantMap entry = archivedEntry;
            entry.remove(kComposition);
            entry.remove(key_compositionEffectsParam);
            const QString identifier = entry.value(key_postEffectId).toString();
            m_postEffects.push_back(entry);

            // Stays unset for an entry archived without parameters, and no dictionary is then made
            // for it. An archived but empty dictionary does get one.
            std::optional<QVariantMap> parameters;
            if (archivedEntry.contains(key_compositionEffectsParam))
                parameters = archivedEntry.value(key_compositionEffectsParam).toMap();
            if (archivedEntry.contains(key_compositionEffectsParamExt)) {
                if (parameters) {
                    const QVariantMap ext = archivedEntry.value(key_compositionEffectsParamExt).toMap();
                    for (auto it = ext.constBegin(); it != ext.constEnd(); ++it)
                        parameters->insert(it.key(), it.value());
                }
            } else if (parameters
                       && (parameters->contains(GXFilter::inputXPanKey) || parameters->contains(GXFilter::inputYPanKey))) {
                // Panned textures of that time were tiled.
                parameters->insert(key_inputPlacement, QVariant(uint(GXFilter::PlacementTile)));
            }
            if (parameters) {
                // Runs after the placement is settled, whether read or assumed, and before the
                // dictionary is made, so the old value ranges never reach the live parameters.
                convertOldParameters(*parameters, buildVersion, contentHeight);
                auto dictionary = std::make_shared<GXPropertyDict>();
                dictionary->setValuesWithoutBindingsForKeysWithDictionary(*parameters);
                assignParameters(std::move(dictionary), identifier);
            }
        }
        // Emitted once for the whole list, after the entries and their parameters are in place, so
        // a listener does not see it half filled through this signal.
        emit postEffectsChanged();
    }
}
