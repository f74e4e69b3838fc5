#include "Sources/Core3/Document/GXUndoManager.h"

#include <gtest/gtest.h>

namespace {

// An edit that registers its inverse through the counted call, as document
// operations do.
class Counter : public QObject
{
public:
    explicit Counter(GXUndoManager& undo) : m_undo(undo) {}

    int value() const { return m_value; }
    void setValue(int value)
    {
        const int old = m_value;
        m_undo.prepareWithInvocationTarget(this, [this, old] { setValue(old); });
        m_value = value;
    }

private:
    GXUndoManager& m_undo;
    int m_value = 0;
};

void edit(GXUndoManager& undo, Counter& counter, int value)
{
    undo.beginUndoGrouping();
    counter.setValue(value);
    undo.endUndoGrouping();
}

} // namespace

TEST(GXUndoManagerTest, ANewManagerHasCountedNothing)
{
    GXUndoManager undo;
    EXPECT_EQ(undo.changeCount(), 0u);
}

TEST(GXUndoManagerTest, UndoAndRedoRaiseTheCountToo)
{
    GXUndoManager undo;
    Counter counter(undo);
    edit(undo, counter, 1);
    edit(undo, counter, 2);
    edit(undo, counter, 3);
    EXPECT_EQ(undo.changeCount(), 3u);
    undo.undo();
    EXPECT_EQ(undo.changeCount(), 4u);
    undo.redo();
    EXPECT_EQ(undo.changeCount(), 5u);
    EXPECT_EQ(counter.value(), 3);
}

TEST(GXUndoManagerTest, RemovingTheActionsLeavesTheCount)
{
    GXUndoManager undo;
    Counter counter(undo);
    edit(undo, counter, 1);
    edit(undo, counter, 2);
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.changeCount(), 2u);
}

TEST(GXUndoManagerTest, OnlyTheCountedCallCountsButEveryCallOfItDoes)
{
    GXUndoManager undo;
    Counter counter(undo);
    undo.beginUndoGrouping();
    undo.registerUndoWithTarget(&counter, [] {});
    undo.endUndoGrouping();
    EXPECT_EQ(undo.changeCount(), 0u);

    // The stamp marks that an edit happened, even one that leaves no step.
    undo.disableUndoRegistration();
    edit(undo, counter, 1);
    undo.enableUndoRegistration();
    EXPECT_EQ(undo.changeCount(), 1u);

    // Through the base class, as a document holding any undo manager calls it.
    UndoManager& base = undo;
    base.beginUndoGrouping();
    base.prepareWithInvocationTarget(&counter, [] {});
    base.endUndoGrouping();
    EXPECT_EQ(undo.changeCount(), 2u);
}
