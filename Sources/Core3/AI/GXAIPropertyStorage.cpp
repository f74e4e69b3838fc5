/*
 * Holds the parameter set of the AI service and converts it to and from a dictionary. Samplers and
 * schedulers are held as positions in fixed tables but written by name, so the tables link the two
 * forms. Reading takes dictionaries from several forms: the build version decides which values are
 * trusted as stored and how sampler names are looked up, and older keys are applied before the
 * newer ones that override them. Single edits go through setValueForKeyPath(), which registers an
 * undo step and marks the object as changed.
 */
#include "Sources/Core3/AI/GXAIPropertyStorage.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Core3/AI/AILogging.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace {

// Dictionary keys of the parameter set.
const QString kAIKeyGuidance = QStringLiteral("guidance_scale");
const QString kAIKeyControlnet = QStringLiteral("controlnet_scale");
const QString kAIKeyStrength = QStringLiteral("strength");
const QString kAIKeySteps = QStringLiteral("sampling_steps");
const QString kAIKeyKeepShape = QStringLiteral("use_keep_original_shape");
const QString kAIKeySourceStyle = QStringLiteral("use_source_design_style");
const QString kAIKeyNumImages = QStringLiteral("num_images");
const QString kAIKeyDepth = QStringLiteral("depth_check");
const QString kAIKeyCanny = QStringLiteral("canny_check");
const QString kAIKeySegment = QStringLiteral("segment_control");
const QString kAIKeyPreprocessing = QStringLiteral("use_preprocessing");
const QString kAIKeyQRMonster = QStringLiteral("qrmonster_check");
const QString kAIKeyPrompt = QStringLiteral("prompt");
const QString kAIKeyNegativePrompt = QStringLiteral("negative_prompt");
const QString kAIKeyPromptUsage = QStringLiteral("prompt_usage");
const QString kAIKeyCustomMask = QStringLiteral("custom_mask_check");
const QString kAIKeyNoCache = QStringLiteral("no_cache");
const QString kAIKeyLora = QStringLiteral("loraName");
const QString kAIKeyUseSeed = QStringLiteral("use_seed");
const QString kAIKeySeed = QStringLiteral("seed");
const QString kAIKeyUseRefiner = QStringLiteral("use_refiner");
const QString kAIKeyRefinerPercentage = QStringLiteral("refiner_percentage");
// Two sampler entries exist because each is looked up in its own table: this one in the first
// table, the next one in the extended table.
const QString kAIKeySampler = QStringLiteral("sampler_name");
const QString kAIKeySamplerNew = QStringLiteral("sampler_name_new");
const QString kAIKeyScheduler = QStringLiteral("scheduler_name");
const QString kAIKeyUseUpscale = QStringLiteral("use_upscale");
const QString kAIKeySizeType = QStringLiteral("size_type");
const QString kAIKeyUpscaleRate = QStringLiteral("upscale_rate");
const QString kAIKeyUseStyle = QStringLiteral("use_style");
const QString kAIKeyStyleAmount = QStringLiteral("style_amount");
const QString kAIKeyStyleName = QStringLiteral("style_name");
const QString kAIKeyCustomDepth = QStringLiteral("custom_depth_image_data");
// This key and the next are read by deserialize() but not written by serializeUsingSeed(), which
// writes the keep-shape and source-style keys instead.
const QString kAIKeyImageAsInput = QStringLiteral("use_image_as_input");
const QString kAIKeyPromptOnly = QStringLiteral("prompt_only");

// A number read from a dictionary: finite or 0.
double aiStorageDouble(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text such as "inf" or "nan" converts with `ok` set, so finiteness has to be tested as well.
    return ok && std::isfinite(number) ? number : 0.0;
}

qint32 aiStorageInt(const QVariant& value)
{
    return qint32(ModelProperty::fromVariant<qint32>(value));
}

// The position of a name in a table, 0 when absent or unknown.
qulonglong aiStorageIndexOf(const QStringList& table, const QVariant& name)
{
    // Only a real string is looked up, so a number or a missing value counts as unknown. The match
    // is case-sensitive: "KLMS" gives 1 in the first sampler table, "klms" gives 0.
    const qsizetype index = name.typeId() == QMetaType::QString ? table.indexOf(name.toString()) : -1;
    return index < 0 ? 0 : qulonglong(index);
}

const QString& aiStorageNameAt(const QStringList& table, qulonglong index)
{
    // An index past the end falls back to the first name, so the table must not be empty. Index 20
    // in the scheduler table of 8 names gives "normal".
    return table.at(index < qulonglong(table.size()) ? qsizetype(index) : 0);
}

// Qt compares a null string equal to an empty one, but isNull() tells them apart, and
// seedWithProposedValue() relies on that difference. Stored text is therefore kept non-null.
QString aiStorageNonNull(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

GXAIPropertyStorage::GXAIPropertyStorage(QObject* parent) : QObject(parent)
{
    setDefaults();
}

GXAIPropertyStorage::~GXAIPropertyStorage()
{
    // The undo actions capture a bare `this`; left registered, they would call into a destroyed
    // object.
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
}

void GXAIPropertyStorage::setAiPrompt(const QString& value)
{
    // The value is made non-null before it is compared and stored, so passing a null string to an
    // already empty prompt stores no null. The signal goes out only when the assignment reports a
    // change.
    if (ModelProperty::assignIfChanged(m_aiPrompt, aiStorageNonNull(value)))
        emit aiPromptChanged();
}

void GXAIPropertyStorage::setAiNegativePrompt(const QString& value)
{
    if (ModelProperty::assignIfChanged(m_aiNegativePrompt, aiStorageNonNull(value)))
        emit aiNegativePromptChanged();
}

void GXAIPropertyStorage::setAiStyleName(const QString& value)
{
    if (ModelProperty::assignIfChanged(m_aiStyleName, aiStorageNonNull(value)))
        emit aiStyleNameChanged();
}

void GXAIPropertyStorage::setDefaults()
{
    // Defaults come from the property descriptors, so a property described there needs no line of
    // its own here. Each one is announced right after it is stored, while those later in the list
    // still hold their earlier values.
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors()) {
        descriptor.store(this, descriptor.defaultValue);
        descriptor.announce(this);
    }
    // Written straight to the fields after the loop, so these texts end up empty but not null
    // whatever the descriptors stored.
    m_aiPrompt = m_aiNegativePrompt = m_aiStyleName = m_aiLoraName = m_aiSeed = QString(QLatin1String(""));
    m_aiCustomDepthImageData = QByteArray("");
}

QVariantMap GXAIPropertyStorage::defaults()
{
    // The constructor of the temporary object runs setDefaults(), so this dictionary follows the
    // descriptors and cannot drift from them.
    return GXAIPropertyStorage().serialize();
}

const QStringList& GXAIPropertyStorage::aiSamplersArray()
{
    // The position in this table is what the sampler index means, so inserting or reordering names
    // changes what indexes already held in memory refer to. The first name is also the fallback
    // for unknown ones.
    static const QStringList table{
        QStringLiteral("PNDM"),           QStringLiteral("KLMS"),
        QStringLiteral("DDIM"),           QStringLiteral("K_EULER"),
        QStringLiteral("K_EULER_ANCESTRAL"), QStringLiteral("DPMSolverMultistep"),
        QStringLiteral("DPMSolverSDE"),   QStringLiteral("DPMSolverSinglestep"),
        QStringLiteral("UniPCMultistep"), QStringLiteral("KDPM2Ancestral"),
        QStringLiteral("KDPM2"),          QStringLiteral("Heun"),
        QStringLiteral("DEISMultistep"),  QStringLiteral("DDPM")};
    return table;
}

const QStringList& GXAIPropertyStorage::aiSamplersArray(quint64 version)
{
    static const QStringList extended{
        QStringLiteral("euler"),           QStringLiteral("euler_cfg_pp"),
        QStringLiteral("euler_ancestral"), QStringLiteral("euler_ancestral_cfg_pp"),
        QStringLiteral("heun"),            QStringLiteral("heunpp2"),
        QStringLiteral("dpm_2"),           QStringLiteral("dpm_2_ancestral"),
        // A capital I: the service knows the name so.
        QStringLiteral("Ims"),             QStringLiteral("dpm_fast"),
        QStringLiteral("dpm_adaptive"),    QStringLiteral("dpmpp_2s_ancestral"),
        QStringLiteral("dpmpp_2s_ancestral_cfg_pp"), QStringLiteral("dpmpp_sde"),
        QStringLiteral("dpmpp_sde_gpu"),   QStringLiteral("dpmpp_2m"),
        QStringLiteral("dpmpp_2m_cfg_pp"), QStringLiteral("dpmpp_2m_sde"),
        QStringLiteral("dpmpp_2m_sde_gpu"), QStringLiteral("dpmpp_3m_sde"),
        QStringLiteral("dpmpp_3m_sde_gpu"), QStringLiteral("gradient_estimation"),
        QStringLiteral("er_sde"),          QStringLiteral("ddim"),
        QStringLiteral("uni_pc"),          QStringLiteral("uni_pc_bh2"),
        QStringLiteral("kl_optimal")};
    // Version 1 alone selects the first table; any other number gives the extended one, which this
    // class asks for with 2.
    return version == 1 ? aiSamplersArray() : extended;
}

const QStringList& GXAIPropertyStorage::aiSchedulersArray()
{
    // As with the samplers, the order defines the index, and "normal" at position 0 stands in for
    // a missing or unknown name.
    static const QStringList table{QStringLiteral("normal"),      QStringLiteral("karras"),
                                   QStringLiteral("exponential"), QStringLiteral("sgm_uniform"),
                                   QStringLiteral("simple"),      QStringLiteral("ddim_uniform"),
                                   QStringLiteral("linear_quadratic"), QStringLiteral("kl_optimal")};
    return table;
}

QVariantMap GXAIPropertyStorage::serialize() const
{
    // The own seed is passed as the proposed one. Being non-null, it is written even when the seed
    // check is off, so a seed typed earlier survives saving and loading.
    return serializeUsingSeed(aiSeed());
}

QString GXAIPropertyStorage::seedWithProposedValue(const QString& proposed) const
{
    // Null means that nothing is proposed, while an empty string is a proposal and is returned as
    // it is. A proposed "42" wins even with the seed check off; with null, the check decides
    // between the stored seed and an empty text.
    if (!proposed.isNull())
        return proposed;
    if (!aiUseSeedCheck())
        return QString(QLatin1String(""));
    return aiStorageNonNull(aiSeed());
}

QVariantMap GXAIPropertyStorage::serializeUsingSeed(const QString& seed) const
{
    QVariantMap out;
    // The casts here and below fix the type each variant holds, so a reader of the map finds plain
    // doubles, integers and booleans.
    out.insert(kAIKeyGuidance, double(aiParam1()));
    out.insert(kAIKeyControlnet, double(aiParam2()));
    out.insert(kAIKeyStrength, double(aiParam3()));
    out.insert(kAIKeySteps, qint32(aiSamplingSteps()));
    out.insert(kAIKeyKeepShape, bool(aiUseKeepOriginalShape()));
    out.insert(kAIKeySourceStyle, bool(aiUseSourceDesignStyle()));
    out.insert(kAIKeyNumImages, qint32(aiNumImages()));
    out.insert(kAIKeyDepth, bool(aiDepthCheck()));
    out.insert(kAIKeyCanny, bool(aiCannyCheck()));
    out.insert(kAIKeySegment, bool(aiSegmentControlCheck()));
    out.insert(kAIKeyPreprocessing, bool(aiUsePreprocessingCheck()));
    out.insert(kAIKeyQRMonster, bool(aiQRMonsterCheck()));
    out.insert(kAIKeyPrompt, aiPrompt());
    out.insert(kAIKeyNegativePrompt, aiNegativePrompt());
    out.insert(kAIKeyPromptUsage, qint32(aiPromptUsage()));
    out.insert(kAIKeyCustomMask, bool(aiGenerateCustomMaskCheck()));
    out.insert(kAIKeyNoCache, bool(aiNoCache()));
    out.insert(kAIKeyLora, aiStorageNonNull(aiLoraName()));
    out.insert(kAIKeyUseSeed, bool(aiUseSeedCheck()));
    out.insert(kAIKeySeed, seedWithProposedValue(seed));
    out.insert(kAIKeyUseRefiner, bool(aiUseRefiner()));
    out.insert(kAIKeyRefinerPercentage, double(aiRefinerPercentage()));
    // Names are written instead of indexes, so a saved set keeps its meaning if a table is
    // reordered. Both sampler choices are written, each from its own table, and an index out of
    // range is written as the table's first name.
    out.insert(kAIKeySampler, aiStorageNameAt(aiSamplersArray(), aiSamplerIndex()));
    out.insert(kAIKeySamplerNew, aiStorageNameAt(aiSamplersArray(2), aiSamplerIndexNew()));
    out.insert(kAIKeyScheduler, aiStorageNameAt(aiSchedulersArray(), aiSchedulerIndex()));
    out.insert(kAIKeyUseUpscale, bool(aiUseUpscale()));
    out.insert(kAIKeySizeType, qint32(aiSizeType()));
    out.insert(kAIKeyUpscaleRate, qint32(aiUpscaleRate()));
    out.insert(kAIKeyUseStyle, bool(aiUseStyle()));
    out.insert(kAIKeyStyleAmount, double(aiStyleAmount()));
    out.insert(kAIKeyStyleName, aiStyleName());
    // Null data is written as empty bytes, so the key is present with a byte array in either case.
    out.insert(kAIKeyCustomDepth, aiCustomDepthImageData().isNull() ? QByteArray("") : aiCustomDepthImageData());
    return out;
}

void GXAIPropertyStorage::deserialize(const QVariantMap& d, double buildVersion)
{
    // Sampling steps that are missing or zero mark the dictionary as unusable. It is then ignored
    // as a whole: no property changes and the loaded flag is not set.
    if (!d.contains(kAIKeySteps) || aiStorageInt(d.value(kAIKeySteps)) == 0)
        return;
    // For dictionaries of builds before this one, guidance, steps and the no-cache flag are
    // replaced by fixed values. A stored guidance of 7.5 with 30 steps is read as 2.3 with 10
    // steps.
    const bool current = buildVersion >= kCurrentFormBuild;
    setAiParam1(current ? aiStorageDouble(d.value(kAIKeyGuidance)) : 2.3);
    // Values read without a contains() test become 0 or false when their key is missing. Those
    // behind such a test keep what the object already holds, so the outcome of loading can depend
    // on the earlier state.
    setAiParam2(aiStorageDouble(d.value(kAIKeyControlnet)));
    setAiParam3(aiStorageDouble(d.value(kAIKeyStrength)));
    setAiSamplingSteps(current ? aiStorageInt(d.value(kAIKeySteps)) : 10);
    if (d.contains(kAIKeyNumImages))
        setAiNumImages(aiStorageInt(d.value(kAIKeyNumImages)));
    setAiDepthCheck(d.value(kAIKeyDepth).toBool());
    setAiCannyCheck(d.value(kAIKeyCanny).toBool());
    setAiSegmentControlCheck(d.value(kAIKeySegment).toBool());
    if (d.contains(kAIKeyPreprocessing))
        setAiUsePreprocessingCheck(d.value(kAIKeyPreprocessing).toBool());
    setAiQRMonsterCheck(d.value(kAIKeyQRMonster).toBool());
    setAiGenerateCustomMaskCheck(d.value(kAIKeyCustomMask).toBool());
    setAiNoCache(current ? d.value(kAIKeyNoCache).toBool() : false);
    setAiUseRefiner(d.value(kAIKeyUseRefiner).toBool());
    if (d.contains(kAIKeyRefinerPercentage))
        setAiRefinerPercentage(aiStorageDouble(d.value(kAIKeyRefinerPercentage)));

    if (current) {
        setAiSamplerIndex(aiStorageIndexOf(aiSamplersArray(), d.value(kAIKeySampler)));
        setAiSamplerIndexNew(aiStorageIndexOf(aiSamplersArray(2), d.value(kAIKeySamplerNew)));
    } else {
        // Older builds knew one table; its names map onto the extended one.
        static const QHash<QString, QString> translated{
            {QStringLiteral("PNDM"), QStringLiteral("ipndm")},
            {QStringLiteral("KLMS"), QStringLiteral("lms")},
            {QStringLiteral("DDIM"), QStringLiteral("ddim")},
            {QStringLiteral("K_EULER"), QStringLiteral("euler")},
            {QStringLiteral("K_EULER_ANCESTRAL"), QStringLiteral("euler_ancestral")},
            {QStringLiteral("DPMSolverMultistep"), QStringLiteral("dpm_adaptive")},
            {QStringLiteral("DPMSolverSDE"), QStringLiteral("dpmpp_sde")},
            {QStringLiteral("DPMSolverSinglestep"), QStringLiteral("dpm_fast")},
            {QStringLiteral("UniPCMultistep"), QStringLiteral("uni_pc")},
            {QStringLiteral("KDPM2Ancestral"), QStringLiteral("dpm_2_ancestral")},
            {QStringLiteral("KDPM2"), QStringLiteral("dpm_2")},
            {QStringLiteral("Heun"), QStringLiteral("heun")},
            {QStringLiteral("DEISMultistep"), QStringLiteral("deis")},
            {QStringLiteral("DDPM"), QStringLiteral("ddpm")}};
        // An older name is first translated and then looked up: "DPMSolverSDE" becomes
        // "dpmpp_sde", index 13 of the extended table. A name that is not in the map leaves the
        // new index as it was, and this branch does not touch the first table's index.
        const auto found = translated.constFind(d.value(kAIKeySampler).toString());
        if (found != translated.constEnd())
            setAiSamplerIndexNew(aiStorageIndexOf(aiSamplersArray(2), *found));
    }
    // Scheduler names are looked up the same way for every build, with no translation.
    setAiSchedulerIndex(aiStorageIndexOf(aiSchedulersArray(), d.value(kAIKeyScheduler)));

    if (d.contains(kAIKeyPrompt))
        setAiPrompt(d.value(kAIKeyPrompt).toString());
    if (d.contains(kAIKeyNegativePrompt))
        setAiNegativePrompt(d.value(kAIKeyNegativePrompt).toString());
    if (d.contains(kAIKeyPromptUsage))
        setAiPromptUsage(aiStorageInt(d.value(kAIKeyPromptUsage)));
    if (d.contains(kAIKeyLora))
        setAiLoraName(d.value(kAIKeyLora).toString());
    setAiUseSeedCheck(d.value(kAIKeyUseSeed).toBool());
    // Restored whether or not the seed check is on, to match what serialize() writes.
    if (d.contains(kAIKeySeed))
        setAiSeed(aiStorageNonNull(d.value(kAIKeySeed).toString()));
    setAiUseUpscale(d.value(kAIKeyUseUpscale).toBool());
    if (d.contains(kAIKeyUpscaleRate))
        setAiUpscaleRate(aiStorageInt(d.value(kAIKeyUpscaleRate)));
    if (d.contains(kAIKeySizeType))
        setAiSizeType(aiStorageInt(d.value(kAIKeySizeType)));
    if (d.contains(kAIKeyStyleAmount))
        setAiStyleAmount(aiStorageDouble(d.value(kAIKeyStyleAmount)));
    if (d.contains(kAIKeyStyleName))
        setAiStyleName(d.value(kAIKeyStyleName).toString());
    // Without its own key, the style counts as used when a style name is set. The name must
    // therefore be read before this line.
    setAiUseStyle(d.contains(kAIKeyUseStyle) ? d.value(kAIKeyUseStyle).toBool() : !aiStyleName().isEmpty());

    // The older pair of keys is applied first, so that the two direct keys below win when both
    // forms are present. With image input on and prompt-only true, the shape is kept and the
    // source style is off; without the prompt-only key, the source style stays as it was.
    if (d.contains(kAIKeyImageAsInput)) {
        if (d.value(kAIKeyImageAsInput).toBool()) {
            setAiUseKeepOriginalShape(true);
            if (d.contains(kAIKeyPromptOnly))
                setAiUseSourceDesignStyle(!d.value(kAIKeyPromptOnly).toBool());
        } else {
            // Without the image as input, neither its shape nor its style can be used, so both are
            // turned off.
            setAiUseKeepOriginalShape(false);
            setAiUseSourceDesignStyle(false);
        }
    }
    if (d.contains(kAIKeyKeepShape))
        setAiUseKeepOriginalShape(d.value(kAIKeyKeepShape).toBool());
    if (d.contains(kAIKeySourceStyle))
        setAiUseSourceDesignStyle(d.value(kAIKeySourceStyle).toBool());
    // Unlike the optional values above, a missing depth image clears the one held, so no image of
    // an earlier set stays behind.
    setAiCustomDepthImageData(d.contains(kAIKeyCustomDepth) ? d.value(kAIKeyCustomDepth).toByteArray()
                                                            : QByteArray(""));
    // Set last, so code that runs on a change signal during loading still sees the flag's earlier
    // value.
    m_isLoaded = true;
}

bool GXAIPropertyStorage::setValueForKeyPath(const QString& keyPath, const QVariant& value)
{
    // The old value is read before anything else because the undo step needs it. A key path that
    // cannot be read ends the call here, with no undo step and no change mark.
    const Result<QVariant> old = KeyValue::valueForKeyPath(this, keyPath);
    if (!old)
        return false;
    if (m_undoManager) {
        const QVariant previous = *old;
        // The action calls this same method, so undoing registers the opposite step in turn. The
        // previous value is captured by copy because the action runs after this call has returned.
        m_undoManager->registerUndoWithTarget(this, [this, keyPath, previous] { setValueForKeyPath(keyPath, previous); });
    }
    const Status written = KeyValue::setValueForKeyPath(this, keyPath, value);
    makeChanges();
    return written.isOk();
}

void GXAIPropertyStorage::makeChanges()
{
    // The signal goes out only when the flag turns from false to true; further edits while it is
    // set are silent.
    if (!m_hasChanges) {
        m_hasChanges = true;
        emit hasChangesChanged();
    }
}

// With a null manager, setValueForKeyPath() still writes values but registers no undo steps.
void GXAIPropertyStorage::setUndoManager(UndoManager* undoManager)
{
    if (m_undoManager == undoManager)
        return;
    m_undoManager = undoManager;
}
