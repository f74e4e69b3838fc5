/*
 * Checks how the AI settings turn into a dictionary and back: the defaults and their value kinds,
 * the seed that is written, the translation of older data and the keys that imply other settings.
 * Reading takes a dictionary plus a number that separates older writers from current ones, and a
 * dictionary without sampling steps is dropped. The last test covers writes by key path, which
 * register undo and mark a change where plain setters do neither.
 */
#include "Sources/Core3/AI/GXAIPropertyStorage.h"

#include "Platform/Foundation/UndoManager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Supplies a step count of 20, because deserialize ignores a dictionary whose steps are zero or
// absent. An entry given under the same key replaces it, as the entries are inserted afterwards.
QVariantMap aiStorageTestDictionary(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap out{{QStringLiteral("sampling_steps"), 20}};
    for (const auto& [key, value] : entries)
        out.insert(QString::fromLatin1(key), value);
    return out;
}

} // namespace

TEST(GXAIPropertyStorageTest, DefaultsHaveThirtyTwoEntriesOfTheirKinds)
{
    const QVariantMap d = GXAIPropertyStorage::defaults();
    EXPECT_EQ(d.size(), 32);
    const struct
    {
        const char* key;
        QVariant value;
        QMetaType::Type kind;
    } rows[] = {
        {"guidance_scale", 2.5, QMetaType::Double},
        {"controlnet_scale", 0.75, QMetaType::Double},
        {"strength", 0.7, QMetaType::Double},
        {"sampling_steps", 10, QMetaType::Int},
        {"num_images", 1, QMetaType::Int},
        {"segment_control", true, QMetaType::Bool},
        {"depth_check", false, QMetaType::Bool},
        {"no_cache", true, QMetaType::Bool},
        {"use_refiner", true, QMetaType::Bool},
        {"refiner_percentage", 0.8, QMetaType::Double},
        {"upscale_rate", 2, QMetaType::Int},
        {"size_type", 0, QMetaType::Int},
        {"style_amount", 1.0, QMetaType::Double},
        {"use_keep_original_shape", true, QMetaType::Bool},
        {"use_source_design_style", false, QMetaType::Bool},
        {"sampler_name", QStringLiteral("K_EULER"), QMetaType::QString},
        {"sampler_name_new", QStringLiteral("euler"), QMetaType::QString},
        {"scheduler_name", QStringLiteral("normal"), QMetaType::QString},
        {"seed", QStringLiteral(""), QMetaType::QString},
        {"prompt", QStringLiteral(""), QMetaType::QString},
        {"custom_depth_image_data", QByteArray(""), QMetaType::QByteArray},
    };
    for (const auto& row : rows) {
        const QVariant value = d.value(QString::fromLatin1(row.key));
        // The kind is checked apart from the value because QVariant compares numbers across types:
        // an int 1 equals a double 1.0, so the value check alone would let style_amount change its
        // kind.
        EXPECT_EQ(value.typeId(), int(row.kind)) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
    // The JSON writer keeps the kinds apart.
    QVariantMap sent = d;
    // A byte array has no JSON kind of its own, so this entry is taken out before the map becomes
    // a JSON object.
    sent.remove(QStringLiteral("custom_depth_image_data"));
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(sent)).toJson(QJsonDocument::Compact);
    // A flag stored as an int would be written as 1 here instead of true, which is what the kinds
    // in the table guard against.
    EXPECT_TRUE(json.contains("\"segment_control\":true"));
    EXPECT_TRUE(json.contains("\"sampling_steps\":10"));
    EXPECT_TRUE(json.contains("\"strength\":0.7"));
    EXPECT_EQ(GXAIPropertyStorage::aiSamplersArray().size(), 14);
    EXPECT_EQ(GXAIPropertyStorage::aiSamplersArray(2).size(), 27);
    // The position matters as well as the count, since the choice is kept as an index: reading the
    // name Ims back is expected to give index 8 in a later test.
    EXPECT_EQ(GXAIPropertyStorage::aiSamplersArray(2).at(8), QStringLiteral("Ims"));
    EXPECT_EQ(GXAIPropertyStorage::aiSchedulersArray().size(), 8);
}

TEST(GXAIPropertyStorageTest, SeedChoice)
{
    GXAIPropertyStorage set;
    set.setAiSeed(QStringLiteral("123"));
    // A null argument falls back to the stored seed only when the seed check is on. It is still
    // off here, so 123 is held back, while the plain serialize below writes it regardless.
    EXPECT_EQ(set.serializeUsingSeed(QString()).value(QStringLiteral("seed")).toString(), QString());
    EXPECT_EQ(set.serialize().value(QStringLiteral("seed")).toString(), QStringLiteral("123"));
    // A seed passed in wins over the stored one, even with the check off.
    EXPECT_EQ(set.serializeUsingSeed(QStringLiteral("77")).value(QStringLiteral("seed")).toString(),
              QStringLiteral("77"));
    set.setAiUseSeedCheck(true);
    EXPECT_EQ(set.serializeUsingSeed(QString()).value(QStringLiteral("seed")).toString(), QStringLiteral("123"));
    // A result whose log names no seed records none.
    EXPECT_EQ(set.serializeUsingSeed(QStringLiteral("")).value(QStringLiteral("seed")).toString(), QString());
    // With the check on but nothing stored, there is no seed to propose. QString treats null and
    // empty as equal in a comparison, so this does not tell the two apart.
    set.setAiSeed(QString());
    EXPECT_EQ(set.seedWithProposedValue(QString()), QString());
}

TEST(GXAIPropertyStorageTest, OlderBuildsTranslateSamplers)
{
    const struct
    {
        const char* sampler;
        qulonglong indexNew;
    } rows[] = {{"K_EULER_ANCESTRAL", 2}, {"KLMS", 0}, {"Heun", 4}, {"DPMSolverSDE", 13}};
    for (const auto& row : rows) {
        GXAIPropertyStorage set;
        // Starts from 5, which no row expects, so each expected index proves that the old name was
        // translated, including the 0 for KLMS.
        set.setAiSamplerIndexNew(5);
        set.deserialize(aiStorageTestDictionary({{"sampler_name", QString::fromLatin1(row.sampler)},
                                                 {"guidance_scale", 9.0},
                                                 {"no_cache", true}}),
                        1000);
        EXPECT_EQ(set.aiSamplerIndexNew(), row.indexNew) << row.sampler;
        EXPECT_EQ(set.aiSamplerIndex(), 3u) << "the standard choice stays";
        // With 1000 as the second argument, the stored numbers are replaced instead of read:
        // guidance 9.0 becomes 2.3, 20 steps become 10 and no_cache true becomes false. The 2.3
        // also differs from the default of 2.5, so it cannot be a value left untouched.
        EXPECT_DOUBLE_EQ(set.aiParam1(), 2.3);
        EXPECT_EQ(set.aiSamplingSteps(), 10);
        EXPECT_FALSE(set.aiNoCache());
        EXPECT_TRUE(set.isLoaded());
    }
    GXAIPropertyStorage unknown;
    unknown.setAiSamplerIndexNew(5);
    unknown.deserialize(aiStorageTestDictionary({{"sampler_name", QStringLiteral("Nope")}}), 1000);
    EXPECT_EQ(unknown.aiSamplerIndexNew(), 5u) << "an unknown old name leaves the choice";

    GXAIPropertyStorage current;
    // The largest float lies above any version threshold, so the values are taken as stored: 20
    // steps stay 20. The unknown sampler_name now gives index 0, and the new sampler and the
    // scheduler are found by their own names.
    current.deserialize(aiStorageTestDictionary({{"sampler_name", QStringLiteral("Nope")},
                                                 {"sampler_name_new", QStringLiteral("Ims")},
                                                 {"scheduler_name", QStringLiteral("karras")}}),
                        std::numeric_limits<float>::max());
    EXPECT_EQ(current.aiSamplerIndex(), 0u);
    EXPECT_EQ(current.aiSamplerIndexNew(), 8u);
    EXPECT_EQ(current.aiSchedulerIndex(), 1u);
    EXPECT_EQ(current.aiSamplingSteps(), 20);
    EXPECT_EQ(current.serialize().value(QStringLiteral("sampler_name_new")).toString(), QStringLiteral("Ims"));
}

TEST(GXAIPropertyStorageTest, ZeroStepsAreIgnoredWhole)
{
    // One dictionary has zero steps and the other has none, and both must be refused. The prompt
    // is there to show that nothing else is picked up from a refused dictionary.
    for (const QVariantMap& dictionary :
         {QVariantMap{{QStringLiteral("sampling_steps"), 0}, {QStringLiteral("prompt"), QStringLiteral("x")}},
          QVariantMap{{QStringLiteral("prompt"), QStringLiteral("x")}}}) {
        GXAIPropertyStorage set;
        set.deserialize(dictionary, 1094);
        EXPECT_FALSE(set.isLoaded());
        EXPECT_EQ(set.aiPrompt(), QString());
        // Comparing the whole map catches a partial read of any serialized entry, not just of the
        // prompt.
        EXPECT_EQ(set.serialize(), GXAIPropertyStorage::defaults());
    }
}

TEST(GXAIPropertyStorageTest, StyleAndImageUseKeys)
{
    const struct
    {
        // A non-empty style_name turns the style on unless use_style says false. With
        // use_image_as_input true, prompt_only chooses between keeping the shape (true) and using
        // the source style (false). An explicit use_keep_original_shape wins over
        // use_image_as_input, as the last row shows.
        QVariantMap dictionary;
        bool useStyle;
        bool keepShape;
        bool sourceStyle;
    } rows[] = {
        {aiStorageTestDictionary({{"style_name", QStringLiteral("Gold")}}), true, true, false},
        {aiStorageTestDictionary({{"style_name", QStringLiteral("")}}), false, true, false},
        {aiStorageTestDictionary({{"style_name", QStringLiteral("Gold")}, {"use_style", false}}), false, true, false},
        {aiStorageTestDictionary({{"use_image_as_input", false}}), false, false, false},
        {aiStorageTestDictionary({{"use_image_as_input", true}, {"prompt_only", true}}), false, true, false},
        {aiStorageTestDictionary({{"use_image_as_input", true}, {"prompt_only", false}}), false, true, true},
        {aiStorageTestDictionary({{"use_image_as_input", false}, {"use_keep_original_shape", true}}), false, true,
         false},
    };
    for (const auto& row : rows) {
        GXAIPropertyStorage set;
        set.deserialize(row.dictionary, 1094);
        EXPECT_EQ(set.aiUseStyle(), row.useStyle);
        EXPECT_EQ(set.aiUseKeepOriginalShape(), row.keepShape);
        EXPECT_EQ(set.aiUseSourceDesignStyle(), row.sourceStyle);
        // The image counts as input when either of the two settings needs it, so this is derived
        // from them and not from the key of the similar name.
        EXPECT_EQ(set.useImageAsInput(), row.keepShape || row.sourceStyle);
    }
}

TEST(GXAIPropertyStorageTest, KeyPathWritesUndoAndRedo)
{
    UndoManager undo;
    // No event loop runs in this test, so the undo groups are opened and closed by hand around
    // each write.
    undo.setGroupsByEvent(false);
    GXAIPropertyStorage set;
    set.setUndoManager(&undo);
    // Plain setters neither register nor mark.
    set.setAiParam2(0.5);
    EXPECT_FALSE(set.hasChanges());
    EXPECT_FALSE(undo.canUndo());

    undo.beginUndoGrouping();
    EXPECT_TRUE(set.setValueForKeyPath(QStringLiteral("aiParam1"), 4.0));
    undo.endUndoGrouping();
    EXPECT_DOUBLE_EQ(set.aiParam1(), 4.0);
    EXPECT_TRUE(set.hasChanges());
    undo.undo();
    EXPECT_DOUBLE_EQ(set.aiParam1(), 2.5);
    // Undoing is itself a change: it brings back the default 2.5 but does not return the settings
    // to an unchanged state.
    EXPECT_TRUE(set.hasChanges());
    undo.redo();
    EXPECT_DOUBLE_EQ(set.aiParam1(), 4.0);

    // Without an undo manager the write still happens and counts.
    GXAIPropertyStorage alone;
    EXPECT_TRUE(alone.setValueForKeyPath(QStringLiteral("aiPrompt"), QStringLiteral("stone")));
    EXPECT_EQ(alone.aiPrompt(), QStringLiteral("stone"));
    EXPECT_TRUE(alone.hasChanges());
    // An unknown key is reported through the return value, so a caller has to look at it to notice
    // that nothing was written.
    EXPECT_FALSE(alone.setValueForKeyPath(QStringLiteral("noSuchKey"), 1));
}
