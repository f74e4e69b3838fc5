/*
 * Checks how GXPropertyDict stores effect parameters and when it tells others about a change. A
 * write through setValue keeps "Pan" and its two text fields in step, flips updateTrigger and
 * reaches key observers, while the bulk set, setDictionary and edits of the live map stay silent.
 * Two helpers do the counting: one listens per key through KeyValue, the other listens to a Qt
 * signal. The later tests take stored entries through an archive-like map and reach a nested
 * dictionary by key path.
 */
#include "Sources/Filters/GXPropertyDict.h"

#include "Platform/Foundation/KeyValue.h"

#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

#include <map>

namespace {

// Counts what key-value observers of each key hear.
struct Listener
{
    // Reading an unheard key through operator[] creates it with 0, so tests can ask for keys that
    // were never announced.
    std::map<QString, int> heard;
    // Declared after the counts so that it is destroyed before them: the callbacks behind these
    // handles write into that map.
    std::vector<KeyValue::Observation> observations;

    // The callbacks capture this, so a Listener has to stay where it was built; a copy or move
    // would leave them counting into the old object.
    Listener(GXPropertyDict& dict, const QStringList& keys)
    {
        for (const QString& key : keys)
            observations.push_back(KeyValue::observe(&dict, key, [this, key](const QVariant&) { ++heard[key]; }));
    }
};

// Counts the emissions of a signal.
template <class Signal>
std::shared_ptr<int> countEmissions(GXPropertyDict& dict, Signal signal)
{
    // Shared between the caller and the connected lambda, so the counter lives until both have let
    // go of it.
    auto count = std::make_shared<int>(0);
    // The lambda takes no parameters, which Qt allows for a signal with any arguments, so one
    // helper serves both signals. With dict as context the connection ends when dict is destroyed.
    QObject::connect(&dict, signal, &dict, [count] { ++*count; });
    return count;
}

} // namespace

TEST(GXPropertyDictTest, PanPointWritesBothTextFieldsAndEveryObserverHearsOnce)
{
    GXPropertyDict dict;
    Listener listener(dict, {"Pan", "inputX_Pan", "inputY_Pan", "updateTrigger", "Visible"});
    dict.setValue("Pan", QPointF(12.5, -3));

    EXPECT_EQ(dict.value("inputX_Pan").toString(), "12.5");
    // The text always shows a decimal here: -3 is written as "-3.0".
    EXPECT_EQ(dict.value("inputY_Pan").toString(), "-3.0");
    EXPECT_EQ(dict.value("Pan").toPointF(), QPointF(12.5, -3));
    EXPECT_EQ(listener.heard["Pan"], 1);
    EXPECT_EQ(listener.heard["inputX_Pan"], 1);
    EXPECT_EQ(listener.heard["inputY_Pan"], 1);
    // One write changes three entries but counts as a single update.
    EXPECT_EQ(listener.heard["updateTrigger"], 1);
    EXPECT_EQ(listener.heard["Visible"], 0);
    EXPECT_TRUE(dict.updateTrigger());
}

TEST(GXPropertyDictTest, PanTextFieldRebuildsThePoint)
{
    struct Case
    {
        QVariantMap before;
        QString key;
        QVariant value;
        QPointF pan;
    };
    // The half that is not written comes from the stored entry: absent gives 0, and a number works
    // as well as text. Text is read by its leading number, so " 3.25px" gives 3.25 and "+2" gives
    // 2, while "abc" gives 0.
    const std::vector<Case> cases = {
        {{}, "inputX_Pan", QStringLiteral("40.0"), QPointF(40, 0)},
        {{{"inputX_Pan", 7}}, "inputY_Pan", 2.5, QPointF(7, 2.5)},
        {{{"inputY_Pan", QStringLiteral("-1.5")}}, "inputX_Pan", QStringLiteral("abc"), QPointF(0, -1.5)},
        {{{"inputY_Pan", QStringLiteral(" 3.25px")}}, "inputX_Pan", QStringLiteral("+2"), QPointF(2, 3.25)},
    };
    for (const Case& c : cases) {
        GXPropertyDict dict(c.before);
        // Attached after the initial entries are in place, so the count covers just the write
        // below.
        Listener listener(dict, {"Pan"});
        dict.setValue(c.key, c.value);
        EXPECT_EQ(dict.value("Pan").toPointF(), c.pan) << c.key.toStdString();
        EXPECT_EQ(listener.heard["Pan"], 1);
    }
}

TEST(GXPropertyDictTest, ArchivedPanTextIsReadAsAPoint)
{
    GXPropertyDict dict;
    dict.setValue("Pan", QStringLiteral("{12.5, -3}"));
    EXPECT_EQ(dict.value("inputX_Pan").toString(), "12.5");
    EXPECT_EQ(dict.value("inputY_Pan").toString(), "-3.0");
}

TEST(GXPropertyDictTest, WritingNothingChangesNothing)
{
    GXPropertyDict dict({{"Visible", true}});
    const auto trigger = countEmissions(dict, &GXPropertyDict::updateTriggerChanged);
    const auto changed = countEmissions(dict, &GXPropertyDict::valueChanged);
    dict.setValue("Visible", QVariant());
    dict.setValue(QString(), 1.0);
    // A QVariant holding a typed null pointer is still valid, so an isValid() test alone would let
    // this write through.
    dict.setValue("Visible", QVariant::fromValue(static_cast<GXPropertyDict*>(nullptr)));
    EXPECT_EQ(dict.value("Visible"), QVariant(true));
    EXPECT_EQ(*trigger, 0);
    EXPECT_EQ(*changed, 0);
    EXPECT_FALSE(dict.updateTrigger());
}

TEST(GXPropertyDictTest, EveryAcceptedWriteFlipsTheTrigger)
{
    GXPropertyDict dict;
    const auto trigger = countEmissions(dict, &GXPropertyDict::updateTriggerChanged);
    dict.setValue("inputScale", 0.5);
    // Writing an equal value still counts as a write. The three writes take the trigger on, off
    // and on again, which is why it ends true.
    dict.setValue("inputScale", 0.5);
    dict.setValue("Visible", false);
    EXPECT_EQ(*trigger, 3);
    EXPECT_TRUE(dict.updateTrigger());
    // Reading goes to the entries, the trigger included.
    EXPECT_FALSE(dict.value("updateTrigger").isValid());
}

TEST(GXPropertyDictTest, SilentEditsAnnounceNothing)
{
    GXPropertyDict dict({{"inputScale", 1.0}, {"Visible", true}});
    const auto trigger = countEmissions(dict, &GXPropertyDict::updateTriggerChanged);
    const auto changed = countEmissions(dict, &GXPropertyDict::valueChanged);
    dict.removeObjectForKey("Visible");
    // dictionary() hands out the live map, so this insert bypasses setValue and everything it
    // announces.
    dict.dictionary().insert("inputLevel", 0.25);
    dict.setDictionary({{"inputAmount", 23.0}});
    dict.setValuesWithoutBindingsForKeysWithDictionary({{"Pan", QPointF(1, 2)}});
    EXPECT_EQ(*trigger, 0);
    EXPECT_EQ(*changed, 0);
    // setDictionary replaced the earlier entries, dropping "inputLevel", whereas the bulk set
    // merged "Pan" in beside "inputAmount".
    EXPECT_EQ(dict.dictionary(), (QVariantMap{{"inputAmount", 23.0}, {"Pan", QPointF(1, 2)}}));
    // The bulk set pairs nothing.
    EXPECT_FALSE(dict.value("inputX_Pan").isValid());
}

TEST(GXPropertyDictTest, BulkSetKeepsPlainValuesAndRenamesTheLegacyTextureKey)
{
    GXPropertyDict dict;
    dict.setValuesWithoutBindingsForKeysWithDictionary({
        {"inputMask_dataRef", QStringLiteral("a.jpg")},
        {"inputScale", 0.5},
        {"list", QVariantList{1, 2}},
        {"map", QVariantMap{{"a", 1}}},
        {"data", QByteArray("xy")},
        {"frame", QRectF(1, 2, 3, 4)},
        {"Visible", true},
    });
    // The list, the map and the byte array are dropped, while the rectangle stays.
    const QVariantMap expected{
        {"inputTexture_dataRef", QStringLiteral("a.jpg")},
        {"inputScale", 0.5},
        {"frame", QRectF(1, 2, 3, 4)},
        {"Visible", true},
    };
    EXPECT_EQ(dict.dictionary(), expected);
    EXPECT_FALSE(dict.updateTrigger());
}

TEST(GXPropertyDictTest, DictionaryForKeysLeavesMissingKeysOut)
{
    GXPropertyDict dict({{"inputScale", 0.5}, {"inputLevel", 0.1}});
    EXPECT_EQ(dict.dictionaryForKeys({"inputScale", "missing"}), (QVariantMap{{"inputScale", 0.5}}));
}

TEST(GXPropertyDictTest, EmptyUntilAWriteWithAValue)
{
    GXPropertyDict dict;
    EXPECT_TRUE(dict.isEmpty());
    dict.setValue("Visible", QVariant());
    EXPECT_TRUE(dict.isEmpty());
    dict.setValue("Visible", true);
    EXPECT_FALSE(dict.isEmpty());
}

TEST(GXPropertyDictTest, CopySharesEntriesAndStartsWithTheTriggerOff)
{
    GXPropertyDict dict({{"inputScale", 0.5}});
    // Turns the source's trigger on, so that an off trigger in the copy cannot simply have been
    // carried over.
    dict.setValue("Visible", true);
    ASSERT_TRUE(dict.updateTrigger());
    const std::unique_ptr<GXPropertyDict> copy = dict.copy();
    EXPECT_EQ(copy->dictionary(), dict.dictionary());
    EXPECT_FALSE(copy->updateTrigger());
    copy->setValue("inputScale", 2.0);
    EXPECT_EQ(dict.value("inputScale"), QVariant(0.5));
}

TEST(GXPropertyDictTest, ArchivedParametersComeBackThroughTheBulkSet)
{
    // The layer archive keeps numbers and strings, and "Pan" as text.
    GXPropertyDict dict;
    dict.setValue("Visible", true);
    dict.setValue("inputScale", 0.75);
    dict.setValue("inputTexture_dataRef", QStringLiteral("Masks/clouds.jpg"));
    dict.setValue("Pan", QPointF(3, 4));
    QVariantMap archived;
    for (auto it = dict.dictionary().constBegin(); it != dict.dictionary().constEnd(); ++it)
        archived.insert(it.key(), it.key() == "Pan" ? QVariant(QStringLiteral("{3, 4}")) : it.value());

    GXPropertyDict read;
    read.setValuesWithoutBindingsForKeysWithDictionary(archived);
    // "Pan" is still text at this point, because the bulk set stores it without converting it.
    EXPECT_EQ(read.dictionary(), archived);
    // Editing a pan field afterwards makes "Pan" a point again.
    read.setValue("inputY_Pan", QStringLiteral("5.0"));
    // The 3 comes from the archived "inputX_Pan" field, "3.0", and the 5 from the edit.
    EXPECT_EQ(read.value("Pan").toPointF(), QPointF(3, 5));
}

TEST(GXPropertyDictTest, KeyPathsReachEffectParametersThroughTheContainer)
{
    // The data provider's container maps effect identifiers to dictionaries.
    GXPropertyDict container;
    GXPropertyDict effect({{"inputScale", 0.5}});
    // The container holds a pointer, not a copy, so writes along the path change effect itself.
    container.dictionary().insert("fx-1", QVariant::fromValue(&effect));

    const Result<QVariant> read = KeyValue::valueForKeyPath(&container, "fx-1.inputScale");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QVariant(0.5));

    std::vector<QVariant> seen;
    KeyValue::Observation observation =
        KeyValue::observe(&container, "fx-1.inputScale", [&seen](const QVariant& v) { seen.push_back(v); });
    const auto trigger = countEmissions(effect, &GXPropertyDict::updateTriggerChanged);

    ASSERT_TRUE(KeyValue::setValueForKeyPath(&container, "fx-1.inputScale", 2.0));
    EXPECT_EQ(effect.value("inputScale"), QVariant(2.0));
    EXPECT_EQ(*trigger, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), QVariant(2.0));

    // The pan pairing runs for key-path writes too.
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&container, "fx-1.Pan", QPointF(1, 2)));
    EXPECT_EQ(effect.value("inputX_Pan").toString(), "1.0");

    // A write of nothing is dropped.
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&container, "fx-1.inputScale", QVariant()));
    EXPECT_EQ(effect.value("inputScale"), QVariant(2.0));

    // A missing identifier reads as nothing and cannot be written into.
    const Result<QVariant> missing = KeyValue::valueForKeyPath(&container, "fx-2.inputScale");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isValid());
    EXPECT_FALSE(KeyValue::setValueForKeyPath(&container, "fx-2.inputScale", 1.0));
}

TEST(GXPropertyDictTest, TriggerIsObservableAsAProperty)
{
    GXPropertyDict dict;
    int flips = 0;
    KeyValue::Observation observation = KeyValue::observe(&dict, "updateTrigger", [&flips](const QVariant&) { ++flips; });
    dict.setValue("inputAmount", 3.0);
    // Setting the trigger to the value it already has still notifies, so the count is 2: one from
    // setValue and one from this call.
    dict.setUpdateTrigger(dict.updateTrigger());
    EXPECT_EQ(flips, 2);
}
