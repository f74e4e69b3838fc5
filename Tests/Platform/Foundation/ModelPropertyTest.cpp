/*
 * Checks a QObject whose properties come from macros, from their descriptor table through
 * change-checked setters, access by key, archiving and undo. A setter stores a value that differs
 * and then emits its signal, and key-value writes end in the same setters, so counting signals
 * shows what really changed. Archiving turns a unit into a map of keys and values; reading checks
 * that map first, then stores silently, then announces. The undo test ties the parts together with
 * an edit that registers its own inverse.
 */
#include "Platform/Foundation/ModelProperty.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A model object with one property of each form: generated, invalidating,
// single precision, unarchived, and one with hand-written accessors.
class PropertyTestUnit : public QObject
{
    Q_OBJECT
    GX_MODEL_OBJECT(PropertyTestUnit)
    GX_PROPERTY(bool, isOn, isOn, setIsOn, false, QStringLiteral("on"), ModelProperty::Archived)
    GX_PROPERTY(double, blur, blur, setBlur, 5.0, QStringLiteral("blur"),
                ModelProperty::Archived | ModelProperty::Animatable | ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint64, tag, tag, setTag, 0, QStringLiteral("tag"), ModelProperty::Archived)
    GX_PROPERTY(QString, title, title, setTitle, QString(), QStringLiteral("title"), ModelProperty::Archived)
    GX_PROPERTY(double, hue, hue, setHue, 0.0, QStringLiteral("hue"),
                ModelProperty::Archived | ModelProperty::SinglePrecision)
    GX_PROPERTY(qint32, mode, mode, setMode, 0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, opacity, opacity, setOpacity, 1.0, QStringLiteral("opacity"), ModelProperty::Archived)

public:
    double opacity() const { return m_opacity; }
    // Clamped above at 1.
    void setOpacity(double opacity)
    {
        // The clamp comes before the comparison, so writing 3.0 to a unit already at 1.0 compares
        // 1.0 with 1.0 and emits nothing.
        if (ModelProperty::assignIfChanged(m_opacity, std::min(opacity, 1.0)))
            emit opacityChanged();
    }

    // Raised by the setter of blur, the one property here with InvalidatesCache; the tests compare
    // it with the signal count.
    int invalidations = 0;
    void setCacheInvalidate() { ++invalidations; }
};

// Counts the emissions of one signal.
struct SignalCount
{
    template <typename Signal>
    SignalCount(PropertyTestUnit* unit, Signal signal)
    {
        // The lambda holds this, so a counter has to stay at its address for as long as the unit
        // may emit. The tests declare it after the unit and never copy it.
        QObject::connect(unit, signal, unit, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

// Property names, not archive keys: isOn is stored under "on", so each name goes through find()
// first. The name mode is absent because it lacks the Archived flag.
const char* const kArchivedNames[] = {"isOn", "blur", "tag", "title", "hue", "opacity"};

} // namespace

TEST(ModelPropertyTest, TableListsTheDeclarationsInOrder)
{
    const auto& descriptors = PropertyTestUnit::modelProperties().descriptors();
    // An ASSERT, because the loop below indexes names by the table's size and a longer table would
    // run past that array.
    ASSERT_EQ(descriptors.size(), 7u);
    const char* const names[] = {"isOn", "blur", "tag", "title", "hue", "mode", "opacity"};
    for (size_t i = 0; i < descriptors.size(); ++i)
        EXPECT_STREQ(descriptors[i].name, names[i]);

    const ModelProperty::Descriptor* blur = PropertyTestUnit::modelProperties().find(u"blur");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->archiveKey, QStringLiteral("blur"));
    EXPECT_EQ(blur->type, QMetaType::fromType<double>());
    EXPECT_EQ(blur->defaultValue, QVariant(5.0));
    EXPECT_TRUE(blur->flags & ModelProperty::Animatable);
    // The property mode is in the table although it has neither a key nor a flag; being listed and
    // being archived are separate things.
    EXPECT_FALSE(PropertyTestUnit::modelProperties().find(u"mode")->isArchived());
    EXPECT_EQ(PropertyTestUnit::modelProperties().find(u"nothing"), nullptr);

    // The defaults are the members' first values.
    PropertyTestUnit unit;
    // Reads each member of a fresh unit through its descriptor, so a default that differs between
    // table and member shows up by name.
    for (const ModelProperty::Descriptor& descriptor : descriptors)
        EXPECT_EQ(descriptor.stored(&unit), descriptor.defaultValue) << descriptor.name;
}

TEST(ModelPropertyTest, ChangeCheckedSetterNotifiesOnce)
{
    PropertyTestUnit unit;
    SignalCount blurSpy(&unit, &PropertyTestUnit::blurChanged);
    SignalCount titleSpy(&unit, &PropertyTestUnit::titleChanged);

    unit.setBlur(5.0); // the default: no change
    EXPECT_EQ(blurSpy.count(), 0);
    EXPECT_EQ(unit.invalidations, 0);
    unit.setBlur(7.5);
    EXPECT_EQ(blurSpy.count(), 1);
    EXPECT_EQ(unit.invalidations, 1);
    unit.setBlur(7.5);
    EXPECT_EQ(blurSpy.count(), 1);
    EXPECT_EQ(unit.invalidations, 1);
    EXPECT_EQ(unit.blur(), 7.5);

    // Without the flag nothing is invalidated.
    unit.setTitle(QStringLiteral("A"));
    // The repeat is equal to the stored title and adds no signal. The invalidation count below is
    // still the 1 left by blur.
    unit.setTitle(QStringLiteral("A"));
    EXPECT_EQ(titleSpy.count(), 1);
    EXPECT_EQ(unit.invalidations, 1);
}

TEST(ModelPropertyTest, KeyValueReadsWritesAndObservesThroughTheMetaObject)
{
    PropertyTestUnit unit;
    QVariantList seen;
    const KeyValue::Observation observation =
        KeyValue::observe(&unit, QStringLiteral("blur"), [&](const QVariant& value) { seen.append(value); });

    ASSERT_TRUE(KeyValue::setValueForKey(&unit, QStringLiteral("blur"), 2.25));
    // The second, equal write still returns true: the result tells that the key was written to,
    // not that the value changed. The observer hears 2.25 once.
    ASSERT_TRUE(KeyValue::setValueForKey(&unit, QStringLiteral("blur"), 2.25));
    EXPECT_EQ(unit.blur(), 2.25);
    EXPECT_EQ(seen, QVariantList{2.25});
    EXPECT_EQ(*KeyValue::valueForKey(&unit, QStringLiteral("blur")), QVariant(2.25));

    // The hand-written setter is the one the key reaches.
    ASSERT_TRUE(KeyValue::setValueForKey(&unit, QStringLiteral("opacity"), 3.0));
    // The 3.0 written by key went through the clamp in setOpacity, which a direct write to the
    // member would have skipped.
    EXPECT_EQ(unit.opacity(), 1.0);
    ASSERT_TRUE(KeyValue::setValueForKey(&unit, QStringLiteral("opacity"), 0.25));
    EXPECT_EQ(*KeyValue::valueForKey(&unit, QStringLiteral("opacity")), QVariant(0.25));
}

TEST(ModelPropertyTest, ArchiveRoundTrip)
{
    PropertyTestUnit unit;
    unit.setIsOn(true);
    unit.setBlur(12.5);
    unit.setTag(103);
    unit.setTitle(QStringLiteral("Layer"));
    unit.setHue(0.1);
    unit.setMode(4);
    unit.setOpacity(0.5);

    const QVariantMap archive = PropertyTestUnit::modelProperties().archive(&unit);
    // Six of the seven properties: mode is not archived. The title has to be non-empty here, since
    // an empty one is left out and the size would be 5.
    EXPECT_EQ(archive.size(), 6);
    for (const char* name : kArchivedNames)
        EXPECT_TRUE(archive.contains(PropertyTestUnit::modelProperties().find(QString::fromLatin1(name))->archiveKey));
    // Single precision cannot hold 0.1: the number is written whole.
    EXPECT_EQ(archive.value(QStringLiteral("hue")).typeId(), QMetaType::Double);
    EXPECT_EQ(archive.value(QStringLiteral("tag")).typeId(), QMetaType::LongLong);

    PropertyTestUnit read;
    SignalCount tagSpy(&read, &PropertyTestUnit::tagChanged);
    SignalCount modeSpy(&read, &PropertyTestUnit::modeChanged);
    // The check comes before anything is stored, so a bad archive can be refused while the object
    // is still untouched. An empty result means that no key was refused.
    EXPECT_TRUE(PropertyTestUnit::modelProperties().unreadableKey(archive).isEmpty());
    PropertyTestUnit::modelProperties().unarchive(&read, archive);
    // Stored silently, then announced once.
    EXPECT_EQ(tagSpy.count(), 0);
    // Announcing is a separate step, so listeners run only once all values are in place and cannot
    // see a half-read object.
    PropertyTestUnit::modelProperties().announceArchived(&read);
    EXPECT_EQ(tagSpy.count(), 1);
    EXPECT_EQ(modeSpy.count(), 0);
    // The value of blur changed from 5.0 to 12.5, yet its cache was not invalidated: neither
    // reading nor announcing does what the setter does.
    EXPECT_EQ(read.invalidations, 0);

    EXPECT_TRUE(read.isOn());
    EXPECT_EQ(read.blur(), 12.5);
    EXPECT_EQ(read.tag(), 103);
    EXPECT_EQ(read.title(), QStringLiteral("Layer"));
    // Exact equality holds only because the number was written as a double; 0.1 taken through
    // single precision would come back slightly different.
    EXPECT_EQ(read.hue(), 0.1);
    EXPECT_EQ(read.mode(), 0); // not archived
    EXPECT_EQ(read.opacity(), 0.5);

    // A number single precision holds exactly is written in it, as older
    // builds wrote every such number.
    unit.setHue(0.25);
    // 0.25 is a power of two, so it survives the trip to single precision and back unchanged and
    // the smaller type is chosen.
    EXPECT_EQ(PropertyTestUnit::modelProperties().archive(&unit).value(QStringLiteral("hue")).typeId(),
              QMetaType::Float);

    // An empty string is left out; reading without it keeps the value.
    PropertyTestUnit untitled;
    EXPECT_FALSE(PropertyTestUnit::modelProperties().archive(&untitled).contains(QStringLiteral("title")));
    // The unit still has its title from the archive above. A missing key means leave alone, not
    // reset to the default.
    PropertyTestUnit::modelProperties().unarchive(&read, {});
    EXPECT_EQ(read.title(), QStringLiteral("Layer"));
}

TEST(ModelPropertyTest, ArchiveReaderRefusesWrongKindsAndHoldsIntegersInRange)
{
    struct Case
    {
        QString key;
        QVariant value;
        bool readable;
    };
    // Being readable depends on the property as well as the value: 1e300 is too large for the
    // single precision of hue, but is accepted for tag, where it is held to the integer range.
    // Text for a number, a number for text and infinity are refused, while the integer 1 passes
    // for a bool.
    const std::vector<Case> cases = {
        {QStringLiteral("blur"), QStringLiteral("12"), false},
        {QStringLiteral("blur"), std::numeric_limits<double>::infinity(), false},
        {QStringLiteral("on"), QVariantList{}, false},
        {QStringLiteral("on"), 1, true},
        {QStringLiteral("title"), 3, false},
        {QStringLiteral("hue"), 1e300, false},
        {QStringLiteral("hue"), 0.5, true},
        {QStringLiteral("tag"), 1e300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // The refused entry is reported by its archive key, so the bad list for isOn comes back as
        // "on".
        EXPECT_EQ(PropertyTestUnit::modelProperties().unreadableKey({{c.key, c.value}}),
                  c.readable ? QString() : c.key);
    }

    PropertyTestUnit unit;
    PropertyTestUnit::modelProperties().unarchive(&unit, {{QStringLiteral("tag"), 1e300}});
    // 1e300 lies far above the largest 64-bit integer and is held at that limit; a plain cast
    // would be undefined.
    EXPECT_EQ(unit.tag(), std::numeric_limits<qint64>::max());
    PropertyTestUnit::modelProperties().unarchive(&unit, {{QStringLiteral("tag"), -7.9}});
    // The fraction is cut towards zero: -7.9 gives -7, where rounding down would give -8.
    EXPECT_EQ(unit.tag(), -7);
}

TEST(ModelPropertyTest, UndoThroughKeyValueRestoresAndAnnounces)
{
    UndoManager undo;
    PropertyTestUnit unit;
    SignalCount spy(&unit, &PropertyTestUnit::blurChanged);

    // An edit by key that registers its own inverse, as inspectors do.
    std::function<void(const QVariant&)> edit = [&](const QVariant& value) {
        // The old value has to be read before the write below replaces it.
        const QVariant old = *KeyValue::valueForKey(&unit, QStringLiteral("blur"));
        // The old value is captured by copy because the inverse runs after this call has returned.
        // The inverse is edit itself, so undoing registers another inverse, and that one is what
        // redo runs.
        undo.prepareWithInvocationTarget(&unit, [&, old] { edit(old); });
        ASSERT_TRUE(KeyValue::setValueForKey(&unit, QStringLiteral("blur"), value));
    };
    // The group bounds what one undo() takes back.
    undo.beginUndoGrouping();
    edit(9.0);
    undo.endUndoGrouping();
    EXPECT_EQ(unit.blur(), 9.0);

    undo.undo();
    EXPECT_EQ(unit.blur(), 5.0);
    undo.redo();
    EXPECT_EQ(unit.blur(), 9.0);
    // One signal for each real change: 5 to 9 by the edit, 9 to 5 by undo, 5 to 9 by redo. The
    // invalidations match because each step goes through setBlur.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(unit.invalidations, 3);
}

#include "ModelPropertyTest.moc"
