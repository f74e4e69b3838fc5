#pragma once

#include <QString>
#include <QVariantMap>

// What the AI wizard's info view tells about one history entry: the values
// read from the entry's parameter dictionary. Keys the dictionary lacks
// read as 0, NO or the empty string, except those kept from the entry read
// before (the texts, the seed, the refiner percentage, the number of
// pictures, the upscale rate, the LoRA name); entries written before the
// shape and style switches existed carry "use_image_as_input" and
// "prompt_only" instead.
struct GXAIWizardInfoValues
{
    QString aiInfoPrompt;
    QString aiInfoNegativePrompt;
    QString aiInfoSamplerName;
    QString aiInfoSchedulerName;
    QString aiInfoSeed;
    QString aiInfoLoraName;
    QString aiInfoStyleName;
    QString aiInfoUniversalConditionString;
    QString aiInfoDepthConditionString;
    QString aiInfoCannyConditionString;
    QString aiInfoRefinerConditionString;
    double aiInfoParam1 = 0;
    double aiInfoParam2 = 0;
    double aiInfoParam3 = 0;
    double aiInfoRefinerPercentage = 0;
    double aiInfoStyleAmount = 0;
    qint32 aiInfoSamplingSteps = 0;
    qint32 aiInfoNumImages = 0;
    qint32 aiInfoUpscaleRate = 0;
    bool aiInfoPromptOnlyCheck = false;
    bool aiInfoUniversalCheck = false;
    bool aiInfoDepthCheck = false;
    bool aiInfoCannyCheck = false;
    bool aiInfoRefinerCheck = false;
    bool aiInfoImageAsInputCheck = false;
    bool aiInfoUseKeepOriginalShape = false;
    bool aiInfoUseSourceDesignStyle = false;
    bool aiInfoSegmentControlCheck = false;
    bool aiInfoUsePreprocessingCheck = false;
    bool aiInfoQRMonsterCheck = false;
    bool aiInfoGenerateCustomMaskCheck = false;
    bool aiInfoNoCache = false;
    bool aiInfoUseLora = false;
    bool aiInfoUseRefiner = false;
    bool aiInfoUseUpscale = false;

    // Reads an entry's parameter dictionary over the values held now.
    void restore(const QVariantMap& params);

    // "Style: name (0.50)", or "Style: No Style" without a style.
    QString styleLine() const;
    // The image-use line: "Use image as Shape" for prompt-only entries,
    // else "Use image as Shape & Color"; shown only when the image was used.
    QString imageUseLine() const;
};
