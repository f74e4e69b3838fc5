#pragma once

#include "Platform/Foundation/ModelProperty.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class UndoManager;

// The generation parameters of one document's AI wizard: prompts, guidance
// and strength, sampler and scheduler, the option switches, the seed and the
// chosen style preset. The document owns one and keeps its dictionary form
// under "aiParams" / "params"; the wizard's controls write it by key path
// (setValueForKeyPath), each write undoable on the undo manager the wizard
// hands it. The dictionary form keeps doubles, integers and booleans apart,
// so that the service's JSON gets numbers of the right kind.
class GXAIPropertyStorage : public QObject
{
    Q_OBJECT
    GX_MODEL_OBJECT(GXAIPropertyStorage)
    GX_PROPERTY_CUSTOM(QString, aiPrompt, aiPrompt, setAiPrompt, QString(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(QString, aiNegativePrompt, aiNegativePrompt, setAiNegativePrompt, QString(), QString(),
                       ModelProperty::NoFlags)
    GX_PROPERTY(double, aiParam1, aiParam1, setAiParam1, 2.5, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, aiParam2, aiParam2, setAiParam2, 0.75, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, aiParam3, aiParam3, setAiParam3, 0.7, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(qint32, aiSamplingSteps, aiSamplingSteps, setAiSamplingSteps, 10, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(qint32, aiNumImages, aiNumImages, setAiNumImages, 1, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiDepthCheck, aiDepthCheck, setAiDepthCheck, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiCannyCheck, aiCannyCheck, setAiCannyCheck, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiSegmentControlCheck, aiSegmentControlCheck, setAiSegmentControlCheck, true, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUsePreprocessingCheck, aiUsePreprocessingCheck, setAiUsePreprocessingCheck, false, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiQRMonsterCheck, aiQRMonsterCheck, setAiQRMonsterCheck, false, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(qint32, aiPromptUsage, aiPromptUsage, setAiPromptUsage, 0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiGenerateCustomMaskCheck, aiGenerateCustomMaskCheck, setAiGenerateCustomMaskCheck, false,
                QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiNoCache, aiNoCache, setAiNoCache, true, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(QString, aiLoraName, aiLoraName, setAiLoraName, QString(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUseSeedCheck, aiUseSeedCheck, setAiUseSeedCheck, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(QString, aiSeed, aiSeed, setAiSeed, QString(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUseRefiner, aiUseRefiner, setAiUseRefiner, true, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, aiRefinerPercentage, aiRefinerPercentage, setAiRefinerPercentage, 0.8, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(qulonglong, aiSamplerIndex, aiSamplerIndex, setAiSamplerIndex, 3, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(qulonglong, aiSamplerIndexNew, aiSamplerIndexNew, setAiSamplerIndexNew, 0, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(qulonglong, aiSchedulerIndex, aiSchedulerIndex, setAiSchedulerIndex, 0, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUseUpscale, aiUseUpscale, setAiUseUpscale, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(qint32, aiUpscaleRate, aiUpscaleRate, setAiUpscaleRate, 2, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(qint32, aiSizeType, aiSizeType, setAiSizeType, 0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUseStyle, aiUseStyle, setAiUseStyle, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(QString, aiStyleName, aiStyleName, setAiStyleName, QString(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, aiStyleAmount, aiStyleAmount, setAiStyleAmount, 1.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUseKeepOriginalShape, aiUseKeepOriginalShape, setAiUseKeepOriginalShape, true, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(bool, aiUseSourceDesignStyle, aiUseSourceDesignStyle, setAiUseSourceDesignStyle, false, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(QByteArray, aiCustomDepthImageData, aiCustomDepthImageData, setAiCustomDepthImageData, QByteArray(),
                QString(), ModelProperty::NoFlags)

public:
    // The build from which dictionaries have their current form.
    static constexpr double kCurrentFormBuild = 1094;

    explicit GXAIPropertyStorage(QObject* parent = nullptr);
    ~GXAIPropertyStorage() override;

    // Never null: an unset text reads as the empty string.
    QString aiPrompt() const { return m_aiPrompt.isNull() ? QString(QLatin1String("")) : m_aiPrompt; }
    void setAiPrompt(const QString& value);
    QString aiNegativePrompt() const
    {
        return m_aiNegativePrompt.isNull() ? QString(QLatin1String("")) : m_aiNegativePrompt;
    }
    void setAiNegativePrompt(const QString& value);
    QString aiStyleName() const { return m_aiStyleName.isNull() ? QString(QLatin1String("")) : m_aiStyleName; }
    void setAiStyleName(const QString& value);

    // Every parameter back to its default, without undo; the bookkeeping
    // (changes, loaded, samplers version, undo manager) stays.
    void setDefaults();
    // The dictionary form of a new set.
    static QVariantMap defaults();

    // The name tables: the position is the index a set stores.
    static const QStringList& aiSamplersArray();
    // The standard table for 1, the extended one for anything else.
    static const QStringList& aiSamplersArray(quint64 version);
    static const QStringList& aiSchedulersArray();

    // The 32-entry dictionary form with the stored seed text.
    QVariantMap serialize() const;
    // The same with the seed that seedWithProposedValue gives for `seed`:
    // a null string proposes nothing (requests: the stored seed only while
    // seed use is on); any other string is taken as it is, so a result
    // whose log names no seed is recorded with an empty one.
    QVariantMap serializeUsingSeed(const QString& seed) const;
    QString seedWithProposedValue(const QString& proposed) const;
    // Reads a dictionary written by the given build; one without a non-zero
    // "sampling_steps" is ignored whole.
    void deserialize(const QVariantMap& dictionary, double buildVersion);

    // The undoable write of the wizard's controls: registers the old value's
    // write-back on the undo manager, writes, and marks the set changed.
    bool setValueForKeyPath(const QString& keyPath, const QVariant& value);
    void makeChanges();

    UndoManager* undoManager() const { return m_undoManager; }
    void setUndoManager(UndoManager* undoManager);
    bool hasChanges() const { return m_hasChanges; }
    bool isLoaded() const { return m_isLoaded; }
    void setIsLoaded(bool loaded) { m_isLoaded = loaded; }
    quint32 samplersVersion() const { return m_samplersVersion; }
    void setSamplersVersion(quint32 version) { m_samplersVersion = version; }

    bool isAiEffectAmountEnabled() const { return true; }
    bool useImageAsInput() const { return aiUseKeepOriginalShape() || aiUseSourceDesignStyle(); }

signals:
    void hasChangesChanged();

private:
    QPointer<UndoManager> m_undoManager;
    bool m_hasChanges = false;
    bool m_isLoaded = false;
    quint32 m_samplersVersion = 0;
};
