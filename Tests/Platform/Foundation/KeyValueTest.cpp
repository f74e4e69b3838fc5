/*
 * Reads, writes and observes properties by dotted path over small graphs of nodes, maps and lists,
 * and checks the values, the error text and the log category. Graph gives the read and write tests
 * a fixed start; the observation tests make their own nodes, because there the order in which
 * objects are replaced and destroyed is what is tested. Observers append to a `seen` list or count
 * calls, so an extra or missing delivery fails a test just as a wrong value does. LogCapture takes
 * over the message handler of the whole process while it lives.
 */
#include "Platform/Foundation/KeyValue.h"

#include "Platform/Foundation/KeyValueTestObjects.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Collects the categories of the messages logged while it lives.
class LogCapture
{
public:
    // A Qt message handler is a plain function without an object, so the messages go into a static
    // list. Each new capture empties it, which keeps messages from an earlier capture out of the
    // checks.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_categories.clear(); }
    // Puts back the handler found at the start, so nested captures must end in the reverse order
    // of their creation.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList categories() { return s_categories; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString&)
    {
        // The category can be null; it is then kept as an empty string, so the message still
        // counts when a test expects no messages.
        s_categories.append(QString::fromLatin1(context.category ? context.category : ""));
    }
    static inline QStringList s_categories;
    QtMessageHandler m_previous;
};

// root
//   number 1, title "root", a dynamic property "tag"
//   child: number 2.5, its own child unset
//   plainChild: title "plain"
//   settings: {width: 10, inner: {depth: 3}, shape: <the child>}
//   selection / variantSelection / typedSelection: the two nodes a (1) and b (2)
struct Graph
{
    // The nodes are members, so the pointers root holds stay valid as long as the graph. Members
    // are destroyed in reverse order, which makes root the last to go.
    KvTestNode root{1};
    KvTestNode child{2.5};
    KvTestNode plain{0};
    KvTestNode a{1};
    KvTestNode b{2};

    Graph()
    {
        root.setTitle(QStringLiteral("root"));
        root.setProperty("tag", 42);
        plain.setTitle(QStringLiteral("plain"));
        root.setChild(&child);
        root.setPlainChild(&plain);
        // "shape" holds a pointer to the child, not a copy, so settings.shape and child lead to
        // the same object.
        root.setSettings({{QStringLiteral("width"), 10},
                          {QStringLiteral("inner"), QVariantMap{{QStringLiteral("depth"), 3}}},
                          {QStringLiteral("shape"), QVariant::fromValue(&child)}});
        root.setSelection({&a, &b});
        root.setVariantSelection({QVariant::fromValue(&a), QVariant::fromValue(&b)});
        root.setTypedSelection({&a, &b});
    }
};

// A node that lets writes through only while `accepts` is set, and records
// the paths it was asked about.
class GuardedNode : public KvTestNode, public KeyPathWriteGuard
{
public:
    using KvTestNode::KvTestNode;
    // The path is recorded before the answer is given, so refused writes can be checked too.
    bool acceptsKeyPathWrite(const QString& keyPath, const QVariant&) const override
    {
        asked.append(keyPath);
        return accepts;
    }
    bool accepts = false;
    mutable QStringList asked;
};

} // namespace

TEST(KeyValueTest, ReadsPathsThroughObjectsMapsAndLists)
{
    Graph graph;
    const QVariant nothing;
    // A key asked of a list gives a list with one value per element, in order: a has 1 and b has
    // 2.
    const QVariantList oneTwo{1.0, 2.0};
    struct Case
    {
        const char* path;
        QVariant expected;
    };
    // Nothing comes in two forms, and neither is an error. A missing map key gives an invalid
    // QVariant, while the unset child.child gives a valid one holding a null pointer; one step
    // beyond that null, child.child.number is invalid again.
    const std::vector<Case> cases = {
        {"number", 1.0},
        {"tag", 42},
        {"child.number", 2.5},
        {"plainChild.title", QStringLiteral("plain")},
        {"settings.width", 10},
        {"settings.inner.depth", 3},
        {"settings.shape.number", 2.5},
        {"settings.missing", nothing},
        {"settings.missing.deeper", nothing},
        {"child.child", QVariant::fromValue<KvTestNode*>(nullptr)},
        {"child.child.number", nothing},
        {"selection.number", oneTwo},
        {"variantSelection.number", oneTwo},
        {"typedSelection.number", oneTwo},
        {"fixed", 7},
    };
    for (const Case& c : cases) {
        Result<QVariant> value = KeyValue::valueForKeyPath(&graph.root, QString::fromLatin1(c.path));
        ASSERT_TRUE(value.isOk()) << c.path << ": " << value.error().toStdString();
        EXPECT_EQ(*value, c.expected) << c.path;
    }
    // The result has to be the very same object, so the addresses are compared.
    EXPECT_EQ(KeyValue::objectFromValue(*KeyValue::valueForKey(&graph.root, QStringLiteral("child"))), &graph.child);
    EXPECT_EQ(KeyValue::objectFromValue(*KeyValue::valueForKey(&graph.root, QStringLiteral("plainChild"))),
              &graph.plain);
}

TEST(KeyValueTest, BadPathsFailWithAMessageInTheFoundationCategory)
{
    Graph graph;
    struct Case
    {
        const char* path;
        const char* inMessage;
    };
    // The message names the key that could not be looked up: in "number.more" the number is found,
    // but a double has no key "more". An empty path and an empty part between two dots both count
    // as malformed.
    const std::vector<Case> reads = {
        {"nosuch", "nosuch"},
        {"child.nosuch", "nosuch"},
        {"", "malformed"},
        {"child..number", "malformed"},
        {"number.more", "more"},
        {"selection.nosuch", "nosuch"},
    };
    for (const Case& c : reads) {
        // A new capture for each case, so a message from the case before cannot satisfy the check.
        LogCapture log;
        Result<QVariant> value = KeyValue::valueForKeyPath(&graph.root, QString::fromLatin1(c.path));
        ASSERT_FALSE(value.isOk()) << c.path;
        EXPECT_TRUE(value.error().contains(QLatin1String(c.inMessage))) << c.path << ": " << value.error().toStdString();
        EXPECT_TRUE(LogCapture::categories().contains(QStringLiteral("glyphex.foundation"))) << c.path;
    }

    struct WriteCase
    {
        const char* path;
        QVariant value;
        const char* inMessage;
    };
    // Writing is stricter than reading: child.child.number reads as nothing, but a write there
    // fails because no object is present to take the value. Likewise "fixed" can be read but not
    // set.
    const std::vector<WriteCase> writes = {
        {"nosuch", 1, "unknown key"},
        {"fixed", 1, "read-only"},
        {"number", QStringLiteral("not a number"), "cannot take"},
        {"child.child.number", 1, "nothing at \"child.child\""},
        {"settings.missing.deeper", 1, "nothing at"},
        {"title.length", 1, "length"},
        {"", 1, "malformed"},
    };
    for (const WriteCase& c : writes) {
        LogCapture log;
        Status status = KeyValue::setValueForKeyPath(&graph.root, QString::fromLatin1(c.path), c.value);
        ASSERT_FALSE(status.isOk()) << c.path;
        EXPECT_TRUE(status.error().contains(QLatin1String(c.inMessage))) << c.path << ": "
                                                                          << status.error().toStdString();
        EXPECT_TRUE(LogCapture::categories().contains(QStringLiteral("glyphex.foundation"))) << c.path;
    }
    // The text that is no number was refused before it reached the property, which still has its
    // first value.
    EXPECT_EQ(graph.root.number(), 1.0);
    // A null object gives a failed status, not a crash.
    EXPECT_FALSE(KeyValue::setValueForKey(nullptr, QStringLiteral("number"), 1).isOk());
}

TEST(KeyValueTest, WritesThroughObjectsMapsAndLists)
{
    Graph graph;
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&graph.root, QStringLiteral("child.number"), 8).isOk());
    EXPECT_EQ(graph.child.number(), 8.0);

    // A map is a value: the change goes back through the owner's setter, so
    // observers of the owner hear it.
    const int writesBefore = graph.root.settingsWrites;
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&graph.root, QStringLiteral("settings.inner.depth"), 9).isOk());
    EXPECT_EQ(*KeyValue::valueForKeyPath(&graph.root, QStringLiteral("settings.inner.depth")), 9);
    EXPECT_EQ(*KeyValue::valueForKeyPath(&graph.root, QStringLiteral("settings.width")), 10);
    // Two levels of map cost one call of the setter: the changed inner map goes into settings, and
    // settings goes back once. The width of 10 shows that the other entries are carried along.
    EXPECT_EQ(graph.root.settingsWrites, writesBefore + 1);

    // An object inside a map is changed in place; the map is not rewritten.
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&graph.root, QStringLiteral("settings.shape.title"), QStringLiteral("s"))
                    .isOk());
    EXPECT_EQ(graph.child.title(), QStringLiteral("s"));
    EXPECT_EQ(graph.root.settingsWrites, writesBefore + 1);

    for (const char* path : {"selection.number", "variantSelection.number", "typedSelection.number"}) {
        ASSERT_TRUE(KeyValue::setValueForKeyPath(&graph.root, QString::fromLatin1(path), 5).isOk()) << path;
        EXPECT_EQ(graph.a.number(), 5.0) << path;
        EXPECT_EQ(graph.b.number(), 5.0) << path;
        // Both go back to 0, so the 5 written through one list cannot make the next path pass.
        graph.a.setNumber(0);
        graph.b.setNumber(0);
    }

    // Values are converted to the property's type.
    ASSERT_TRUE(KeyValue::setValueForKey(&graph.root, QStringLiteral("number"), QStringLiteral("3.5")).isOk());
    EXPECT_EQ(graph.root.number(), 3.5);
}

TEST(KeyValueTest, ObservationFollowsAReplacedIntermediate)
{
    KvTestNode root;
    auto first = std::make_unique<KvTestNode>(1);
    auto second = std::make_unique<KvTestNode>(2);
    root.setChild(first.get());

    // Declared before the observation because the callback refers to it: locals die in reverse
    // order, so the observation ends first.
    QVariantList seen;
    KeyValue::Observation observation =
        KeyValue::observe(&root, QStringLiteral("child.number"), [&](const QVariant& value) { seen.append(value); });
    ASSERT_TRUE(observation.isActive());
    // Without Delivery::Initial only changes are delivered, so the 1 already at the end of the
    // path is not.
    EXPECT_TRUE(seen.isEmpty());

    first->setNumber(10);
    root.setChild(second.get());
    first->setNumber(11); // no longer on the path
    second->setNumber(20);
    // The 2 comes from the replacement itself: second has not changed, but the value at the path
    // has. The 11 is missing because first is no longer watched.
    EXPECT_EQ(seen, (QVariantList{10.0, 2.0, 20.0}));
    EXPECT_EQ(observation.value(), 20.0);
}

TEST(KeyValueTest, ObservationDeliversInitialValueWhenAsked)
{
    KvTestNode root(3);
    QVariantList seen;
    KeyValue::Observation observation = KeyValue::observe(
        &root, QStringLiteral("number"), [&](const QVariant& value) { seen.append(value); },
        KeyValue::Delivery::Initial);
    // The list is checked straight after the call with no event loop run, so the first value
    // arrives before observe returns.
    EXPECT_EQ(seen, (QVariantList{3.0}));
}

TEST(KeyValueTest, ObservationLetsGoOfObjectsThatDie)
{
    KvTestNode root;
    auto child = std::make_unique<KvTestNode>(1);
    auto grandchild = std::make_unique<KvTestNode>(2);
    root.setChild(child.get());
    child->setChild(grandchild.get());

    QVariantList seen;
    KeyValue::Observation observation = KeyValue::observe(&root, QStringLiteral("child.child.number"),
                                                          [&](const QVariant& value) { seen.append(value); });
    // Owners here announce nothing when a child dies; the destruction alone
    // is heard.
    grandchild.reset();
    EXPECT_EQ(seen, (QVariantList{QVariant()}));

    seen.clear();
    child.reset();
    // The value was already nothing after the first death, yet the second is delivered as well:
    // equal values in a row are not merged.
    EXPECT_EQ(seen, (QVariantList{QVariant()}));
    EXPECT_FALSE(observation.value().isValid());

    // A new middle object is picked up.
    seen.clear();
    // These two are declared after the observation and die before it, so the callback may still
    // run while the test ends; `seen` outlives them.
    KvTestNode replacement;
    KvTestNode leaf(7);
    replacement.setChild(&leaf);
    root.setChild(&replacement);
    // Only the last delivery is checked, which leaves open how many the replacement causes.
    EXPECT_EQ(seen.back(), 7.0);
    leaf.setNumber(8);
    EXPECT_EQ(seen.back(), 8.0);
}

TEST(KeyValueTest, ObservationEndsWithTheFirstObjectOrTheHandle)
{
    QVariantList seen;
    // Made empty outside the block, so that the handle outlives the object it will observe.
    KeyValue::Observation observation;
    {
        KvTestNode root;
        observation = KeyValue::observe(&root, QStringLiteral("number"), [&](const QVariant& value) { seen.append(value); });
        root.setNumber(1);
    }
    EXPECT_FALSE(observation.isActive());
    // The death of the first object delivers nothing, unlike that of an object further along the
    // path, which delivers an invalid value.
    EXPECT_EQ(seen, (QVariantList{1.0}));

    KvTestNode root;
    {
        KeyValue::Observation scoped =
            KeyValue::observe(&root, QStringLiteral("number"), [&](const QVariant& value) { seen.append(value); });
        // Moving keeps it alive.
        KeyValue::Observation moved = std::move(scoped);
        root.setNumber(2);
    }
    root.setNumber(3);
    // The list was not cleared, so 1 is from the first block. 2 came through the moved handle, and
    // 3 was set after that handle had gone.
    EXPECT_EQ(seen, (QVariantList{1.0, 2.0}));
}

TEST(KeyValueTest, CallbackMayEndItsOwnObservation)
{
    KvTestNode root;
    KvTestNode child;
    root.setChild(&child);
    int calls = 0;
    // The handle is made first and filled by assignment, so that the callback can refer to it and
    // destroy it.
    auto observation = std::make_unique<KeyValue::Observation>();
    *observation = KeyValue::observe(&root, QStringLiteral("child.number"), [&](const QVariant&) {
        ++calls;
        observation.reset(); // destroys the handle from inside its own delivery
    });
    child.setNumber(1);
    child.setNumber(2);
    // The delivery under way has to survive the loss of its handle, and the change to 2 finds no
    // observer left.
    EXPECT_EQ(calls, 1);
}

TEST(KeyValueTest, ObservationThroughListsAndMaps)
{
    KvTestNode root;
    KvTestNode a(1);
    KvTestNode b(2);
    KvTestNode c(3);
    root.setSelection({&a, &b});

    QVariantList seen;
    KeyValue::Observation selection = KeyValue::observe(&root, QStringLiteral("selection.number"),
                                                        [&](const QVariant& value) { seen.append(value); });
    b.setNumber(20);
    root.setSelection({&c});
    a.setNumber(10); // left the selection
    c.setNumber(30);
    // A change in one element delivers the whole list: b going to 20 gives {1, 20}. The new
    // selection gives {3}, a is no longer heard, and c going to 30 gives {30}.
    EXPECT_EQ(seen, (QVariantList{QVariantList{1.0, 20.0}, QVariantList{3.0}, QVariantList{30.0}}));

    // Both observations append to this list and the first is still active; the write below touches
    // only settings, so it adds nothing.
    seen.clear();
    KeyValue::Observation width = KeyValue::observe(&root, QStringLiteral("settings.width"),
                                                    [&](const QVariant& value) { seen.append(value); });
    // The write sets a changed map through root's setter, and that change is what the observer of
    // the key inside the map hears.
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&root, QStringLiteral("settings.width"), 4).isOk());
    EXPECT_EQ(seen, (QVariantList{4}));
}

TEST(KeyValueTest, PropertyWithoutChangeSignalIsReportedNotObserved)
{
    KvTestNode root;
    int calls = 0;
    LogCapture log;
    KeyValue::Observation observation =
        KeyValue::observe(&root, QStringLiteral("unannounced"), [&](const QVariant&) { ++calls; });
    EXPECT_TRUE(LogCapture::categories().contains(QStringLiteral("glyphex.foundation")));
    root.setUnannounced(5);
    // The value did change, but with no signal to tell of it the callback is not reached.
    EXPECT_EQ(calls, 0);
    // A malformed path gives an inactive handle; observe has no status to return.
    EXPECT_FALSE(KeyValue::observe(&root, QStringLiteral("a..b"), [](const QVariant&) {}).isActive());
}

TEST(KeyValueTest, CallbackMayChangeThePathOrEndOnADeath)
{
    // Replacing the middle object from inside a delivery.
    KvTestNode root;
    KvTestNode first(0);
    KvTestNode second(5);
    root.setChild(&first);
    QVariantList seen;
    KeyValue::Observation observation = KeyValue::observe(&root, QStringLiteral("child.number"), [&](const QVariant& value) {
        seen.append(value);
        // The test for 1 also stops the recursion: setChild delivers 5 from inside this delivery,
        // and that inner call must not replace the child again.
        if (value == QVariant(1.0))
            root.setChild(&second);
    });
    first.setNumber(1);
    first.setNumber(2);
    second.setNumber(6);
    // 1 is delivered, the callback swaps the child and 5 follows at once. The 2 goes to a node
    // that has left the path, and 6 comes from the new one.
    EXPECT_EQ(seen, (QVariantList{1.0, 5.0, 6.0}));

    // Ending the observation when it hears of a death.
    auto dying = std::make_unique<KvTestNode>(3);
    // The first observation still watches root and hears the changes below as well; `seen` has
    // been checked by now, so only `calls` counts from here.
    root.setChild(dying.get());
    auto ending = std::make_unique<KeyValue::Observation>();
    int calls = 0;
    *ending = KeyValue::observe(&root, QStringLiteral("child.number"), [&](const QVariant&) {
        ++calls;
        ending.reset();
    });
    dying.reset();
    root.setChild(&second);
    // The death is the one call. The handle is gone by the time second becomes the child, so that
    // change is not counted.
    EXPECT_EQ(calls, 1);
}

TEST(KeyValueTest, WriteGuardsOnThePathDropWritesSilently)
{
    KvTestNode root{1};
    GuardedNode guarded{2};
    KvTestNode open{3};
    root.setChild(&guarded);
    // The guarded node can be reached in two ways, as the child and as the first list element.
    // Being first, it shows that a refusal does not stop the walk before `open`.
    root.setTypedSelection({&guarded, &open});

    LogCapture log;
    // Asked with the rest of the path from itself, whoever began the walk.
    EXPECT_TRUE(KeyValue::setValueForKeyPath(&root, QStringLiteral("child.number"), 8).isOk());
    // The write reported success though the value is unchanged: a refusal is not an error for the
    // caller.
    EXPECT_EQ(guarded.number(), 2.0);
    EXPECT_EQ(guarded.asked, QStringList{QStringLiteral("number")});

    // A list element that refuses keeps its value; the others are written.
    EXPECT_TRUE(KeyValue::setValueForKeyPath(&root, QStringLiteral("typedSelection.number"), 5).isOk());
    EXPECT_EQ(guarded.number(), 2.0);
    EXPECT_EQ(open.number(), 5.0);

    // A guard at the start of the walk sees the whole path.
    guarded.asked.clear();
    // A direct call of the setter, not a write by key path, so the guard is not asked although it
    // still refuses.
    guarded.setChild(&open);
    EXPECT_TRUE(KeyValue::setValueForKeyPath(&guarded, QStringLiteral("child.number"), 7).isOk());
    // This node has no guard of its own, but the refusal further up the path keeps its 5.
    EXPECT_EQ(open.number(), 5.0);
    EXPECT_EQ(guarded.asked, QStringList{QStringLiteral("child.number")});

    // The single-key form asks the guard too.
    EXPECT_TRUE(KeyValue::setValueForKey(&guarded, QStringLiteral("number"), 9).isOk());
    EXPECT_EQ(guarded.number(), 2.0);
    // The capture has run since before the first refusal, so none of the dropped writes logged a
    // message.
    EXPECT_TRUE(log.categories().isEmpty());

    // Accepted writes go through as usual.
    guarded.accepts = true;
    EXPECT_TRUE(KeyValue::setValueForKey(&guarded, QStringLiteral("number"), 9).isOk());
    EXPECT_EQ(guarded.number(), 9.0);
    // The walk passes through the guarded node, which now accepts, and reaches the node two steps
    // below root.
    EXPECT_TRUE(KeyValue::setValueForKeyPath(&root, QStringLiteral("child.child.number"), 4).isOk());
    EXPECT_EQ(open.number(), 4.0);
}
