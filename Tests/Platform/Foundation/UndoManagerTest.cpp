/*
 * Drives UndoManager through a small model object, Box, whose setter registers its inverse before
 * it changes the value. Undoing runs that inverse, which calls the setter again and so registers
 * the way forward as the redo. Steps come from explicit groups, as step and keyedStep make them,
 * or from the group the manager opens by itself for the registrations of one event and closes when
 * finishEventTurn lets events run. Further tests cover targets that die, actions that throw or
 * call undo themselves, the limit on kept steps, and the joining of keyed steps.
 */
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A model value whose setter registers its inverse first, as every edit does.
class Box : public QObject
{
public:
    explicit Box(UndoManager& undo) : m_undo(undo) {}

    int value() const { return m_value; }
    void setValue(int value)
    {
        // The old value is captured by copy, because m_value will have changed by the time the
        // inverse runs. Going from 1 to 2 registers setValue(1); when that runs in an undo, it
        // registers setValue(2) for the redo.
        const int old = m_value;
        m_undo.prepareWithInvocationTarget(this, [this, old] { setValue(old); });
        m_value = value;
    }

private:
    // A reference, so setValue needs the manager alive. The tests declare the manager before the
    // boxes, and locals are destroyed in reverse order.
    UndoManager& m_undo;
    int m_value = 0;
};

// Lets the event loop finish its current turn, which closes automatic groups.
void finishEventTurn()
{
    // The tests run no event loop of their own, so queued events are delivered only through these
    // calls.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One explicit group = one step, named.
void step(UndoManager& undo, Box& box, int value, const QString& name)
{
    undo.beginUndoGrouping();
    box.setValue(value);
    // The name must be set while the group is open; after it has closed, the call would rename the
    // last step instead.
    undo.setActionName(name);
    undo.endUndoGrouping();
}

} // namespace

TEST(UndoManagerTest, UndoAndRedoWalkTheHistoryWithTheirNames)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "One");
    step(undo, box, 2, "Two");
    step(undo, box, 3, "Three");

    struct Case
    {
        char operation; // 'u' undo, 'r' redo
        int value;
        const char* undoName;
        const char* redoName;
        bool canUndo;
        bool canRedo;
    };
    // The rows state what holds after their operation. The first undo goes from 3 to 2 and makes
    // Three the redo name. The walk turns round in the middle and runs past both ends, where a
    // call must change neither value, names nor flags.
    const std::vector<Case> walk = {
        {'u', 2, "Two", "Three", true, true},
        {'u', 1, "One", "Two", true, true},
        {'r', 2, "Two", "Three", true, true},
        {'u', 1, "One", "Two", true, true},
        {'u', 0, "", "One", false, true},
        {'u', 0, "", "One", false, true}, // nothing left: no effect
        {'r', 1, "One", "Two", true, true},
        {'r', 2, "Two", "Three", true, true},
        {'r', 3, "Three", "", true, false},
        {'r', 3, "Three", "", true, false},
    };
    int index = 0;
    for (const Case& c : walk) {
        SCOPED_TRACE(index++);
        if (c.operation == 'u')
            undo.undo();
        else
            undo.redo();
        EXPECT_EQ(box.value(), c.value);
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.undoName));
        EXPECT_EQ(undo.redoActionName(), QString::fromLatin1(c.redoName));
        EXPECT_EQ(undo.canUndo(), c.canUndo);
        EXPECT_EQ(undo.canRedo(), c.canRedo);
        EXPECT_FALSE(undo.isUndoing());
        EXPECT_FALSE(undo.isRedoing());
    }
}

TEST(UndoManagerTest, AStepUndoesItsActionsInReverseOrderAndNestedGroupsJoinIt)
{
    UndoManager undo;
    Box a(undo);
    Box b(undo);
    undo.beginUndoGrouping();
    a.setValue(1);
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    a.setValue(2);
    b.setValue(5);
    undo.endUndoGrouping();
    a.setValue(3);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);

    // Run forwards, the inverses of a would end at 2, not 0.
    undo.undo();
    // The inverses were registered as a to 0, a to 1, b to 0 and a to 2; run backwards they take a
    // through 2 and 1 to 0.
    EXPECT_EQ(a.value(), 0);
    EXPECT_EQ(b.value(), 0);
    // The inner group made no step of its own, so one undo empties the history.
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    // The undo registered a to 3, b to 5, a to 2 and a to 1, and the redo runs these backwards
    // too, so a ends at 3.
    EXPECT_EQ(a.value(), 3);
    EXPECT_EQ(b.value(), 5);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(a.value(), 0);
}

TEST(UndoManagerTest, IsUndoingAndIsRedoingHoldWhileTheActionsRun)
{
    UndoManager undo;
    Box box(undo);
    std::vector<std::pair<bool, bool>> seen;
    undo.beginUndoGrouping();
    undo.registerUndoWithTarget(&box, [&] {
        seen.emplace_back(undo.isUndoing(), undo.isRedoing());
        // Registered while the undo runs, this becomes the redo action. The captured references
        // point to locals of the test, which outlive both calls.
        undo.registerUndoWithTarget(&box, [&] { seen.emplace_back(undo.isUndoing(), undo.isRedoing()); });
    });
    undo.endUndoGrouping();
    undo.undo();
    undo.redo();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, false));
    EXPECT_EQ(seen[1], std::make_pair(false, true));
}

TEST(UndoManagerTest, RegistrationsOfOneEventFormOneStep)
{
    UndoManager undo;
    Box box(undo);
    // The test relies on event groups being switched on from the start.
    ASSERT_TRUE(undo.groupsByEvent());

    box.setValue(1);
    box.setValue(2);
    // Both registrations went into one automatic group, which stays open until the event turn
    // ends.
    EXPECT_EQ(undo.groupingLevel(), 1);
    finishEventTurn();
    EXPECT_EQ(undo.groupingLevel(), 0);
    box.setValue(3);
    undo.setActionName("Three");
    finishEventTurn();

    EXPECT_EQ(undo.undoActionName(), "Three");
    undo.undo();
    EXPECT_EQ(box.value(), 2);
    undo.undo();
    // 1 and 2 were set in one event, so a single undo passes both and ends at 0.
    EXPECT_EQ(box.value(), 0);

    // Undo inside the event that made the edit closes the step first.
    undo.redo();
    box.setValue(7);
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    // Only the 7 is taken back; the step redone just before stays in the history.
    EXPECT_EQ(box.value(), 2);
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManagerTest, AGestureGroupSpansEventsAndWaitsInsideTheEventGroup)
{
    UndoManager undo;
    Box box(undo);

    // A press opens the gesture's group; the moves come in later events.
    undo.beginUndoGrouping();
    box.setValue(1);
    finishEventTurn();
    box.setValue(2);
    finishEventTurn();
    // This is the explicit group alone, still open after two event turns that would have closed an
    // automatic one.
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_FALSE(undo.canUndo());
    undo.undo(); // refused while the gesture lasts
    EXPECT_EQ(box.value(), 2);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(box.value(), 0);

    // A gesture opened after an edit of the same event nests in that event's
    // group, which then closes at the first turn after the gesture.
    undo.redo();
    box.setValue(3);
    undo.beginUndoGrouping();
    box.setValue(4);
    finishEventTurn();
    // The event's group is outside and the gesture's inside. The turn must not close the outer one
    // while the inner one is open.
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.undo();
    EXPECT_EQ(box.value(), 4);
    // This leaves the event's group at level 1, and the event turn after it closes that one.
    undo.endUndoGrouping();
    finishEventTurn();
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    // 3 and 4 belong to the one outer group, so one undo returns to the 2 that the redo had
    // restored.
    EXPECT_EQ(box.value(), 2);
}

TEST(UndoManagerTest, WithoutEventGroupsARegistrationOutsideAGroupIsIgnored)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Box box(undo);
    // No group is open and none opens by itself, so the inverse is dropped, though the value still
    // becomes 1.
    box.setValue(1);
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_FALSE(undo.canUndo());
    undo.endUndoGrouping(); // unbalanced: ignored
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManagerTest, ANewEditClearsTheRedoHistory)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "One");
    step(undo, box, 2, "Two");
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    // This step starts from 1 and replaces Two, which can no longer be reached; its inverse
    // therefore leads back to 1.
    step(undo, box, 5, "Five");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "");
    undo.undo();
    EXPECT_EQ(box.value(), 1);
}

TEST(UndoManagerTest, SettingTheActionNameOutsideAGroupRenamesTheLastStep)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "Move");
    undo.setActionName("Paste Style");
    EXPECT_EQ(undo.undoActionName(), "Paste Style");
    undo.undo();
    // The new name moves to the redo side with the step.
    EXPECT_EQ(undo.redoActionName(), "Paste Style");
}

TEST(UndoManagerTest, LevelsOfUndoDropTheOldestSteps)
{
    UndoManager undo;
    Box box(undo);
    undo.setLevelsOfUndo(2);
    for (int value = 1; value <= 4; ++value)
        step(undo, box, value, QString::number(value));
    undo.undo();
    undo.undo();
    undo.undo();
    // Of four steps the limit keeps those of 3 and 4. Undoing them gives 3 and then 2, and the
    // third call finds nothing.
    EXPECT_EQ(box.value(), 2);
    EXPECT_FALSE(undo.canUndo());

    // Lowering the limit trims what is kept at once, redo history included.
    undo.redo();
    undo.redo();
    // Both steps are on the undo side again, at value 4. A limit of 1 keeps the newer one, so the
    // second undo below has no effect.
    undo.setLevelsOfUndo(1);
    undo.undo();
    undo.undo();
    EXPECT_EQ(box.value(), 3);
    // A limit of 0 does not empty the history: the step waiting on the redo side stays and brings
    // back 4.
    undo.setLevelsOfUndo(0);
    undo.redo();
    EXPECT_EQ(box.value(), 4);
}

TEST(UndoManagerTest, DisabledRegistrationIsIgnoredAndNests)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "One");
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    // Disabling counts, so two calls need two enabling calls before registrations are taken again.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    step(undo, box, 5, "Five");
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    step(undo, box, 6, "Six");
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo()); // ignored registrations clear nothing

    undo.enableUndoRegistration();
    undo.enableUndoRegistration(); // unbalanced: ignored, stays enabled
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    step(undo, box, 7, "Seven");
    undo.undo();
    // Six was ignored but still changed the value, so the inverse of Seven leads back to 6.
    EXPECT_EQ(box.value(), 6);
}

TEST(UndoManagerTest, RemovingATargetsActionsKeepsTheOthers)
{
    UndoManager undo;
    Box a(undo);
    Box b(undo);
    undo.beginUndoGrouping();
    a.setValue(1);
    b.setValue(1);
    undo.setActionName("Both");
    undo.endUndoGrouping();
    step(undo, a, 2, "Only a");

    // This takes the action of a out of the mixed step as well, and drops the step that held
    // nothing else.
    undo.removeAllActionsWithTarget(&a);
    EXPECT_EQ(undo.undoActionName(), "Both"); // the step of a alone is gone
    undo.undo();
    // None of the inverses of a is left, so it keeps 2 while b goes back to 0.
    EXPECT_EQ(a.value(), 2);
    EXPECT_EQ(b.value(), 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, ADestroyedTargetsActionsNeverRun)
{
    UndoManager undo;
    Box survivor(undo);
    auto doomed = std::make_unique<Box>(undo);
    undo.beginUndoGrouping();
    survivor.setValue(1);
    doomed->setValue(1);
    undo.endUndoGrouping();
    step(undo, *doomed, 2, "Doomed");
    // Moves Doomed to the redo side, so that both histories hold actions of the box about to die.
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    doomed.reset();
    EXPECT_FALSE(undo.canRedo()); // its redo step held only its actions
    // The grouped step stays, because it still holds the survivor's action.
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(survivor.value(), 0);
    EXPECT_FALSE(undo.canUndo());
}

// The undo action of a deletion owns the deleted object, which older steps
// have as their target; it registers a copy of itself as the redo.
struct OwnsBox
{
    UndoManager* undo;
    QObject* target;
    // Keeps the box alive while this action or a copy of it exists; discarding the last copy
    // destroys the box.
    std::shared_ptr<Box> box;
    // The copy carries the shared pointer over to the redo side, so the box outlives the undo.
    void operator()() const { undo->registerUndoWithTarget(target, *this); }
};

// Discarding such an action destroys a target while the manager is busy
// discarding; what is left must stay consistent.
TEST(UndoManagerTest, DiscardingAnActionThatOwnsAnotherTargetIsSafe)
{
    enum Discard { NewEdit, Levels, RemoveAll, RemoveTarget };
    for (Discard discard : {NewEdit, Levels, RemoveAll, RemoveTarget}) {
        SCOPED_TRACE(int(discard));
        UndoManager undo;
        Box keeper(undo);
        auto owned = std::make_shared<Box>(undo);
        // Tells whether the box is gone without keeping it alive.
        const std::weak_ptr<Box> watch = owned;
        auto deletion = [&] {
            undo.beginUndoGrouping();
            // The target is keeper, not the owned box, so the action does not depend on the life
            // of the box it holds.
            undo.registerUndoWithTarget(&keeper, OwnsBox{&undo, &keeper, owned});
            undo.setActionName("Delete");
            undo.endUndoGrouping();
        };
        switch (discard) {
        case NewEdit:
            step(undo, *owned, 1, "Owned");
            deletion();
            // From here the deletion's action is the only owner, so discarding it destroys the
            // box, which is the target of the step Owned.
            owned.reset();
            undo.undo();
            step(undo, keeper, 2, "Edit"); // clears the redo that owns the box
            break;
        case Levels:
            // The deletion comes first here because the limit drops the oldest steps. With three
            // steps and a limit of 2, it alone is cut, and the destroyed box must then take Owned
            // with it.
            deletion();
            step(undo, *owned, 1, "Owned");
            step(undo, keeper, 1, "Keeper");
            owned.reset();
            undo.setLevelsOfUndo(2); // drops the deletion
            break;
        case RemoveAll:
            step(undo, *owned, 1, "Owned");
            deletion();
            owned.reset();
            undo.removeAllActions();
            break;
        case RemoveTarget:
            step(undo, *owned, 1, "Owned");
            deletion();
            owned.reset();
            // The deletion was registered for keeper, so this call frees the box, and Owned has to
            // go in the same call.
            undo.removeAllActionsWithTarget(&keeper);
            break;
        }
        EXPECT_TRUE(watch.expired());
        // The guard stops after five undos, so a history that never empties gives a failed check
        // and not a test that hangs.
        for (int guard = 0; undo.canUndo() && guard < 5; ++guard) {
            EXPECT_NE(undo.undoActionName(), "Owned");
            undo.undo();
        }
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST(UndoManagerTest, AFailingActionLeavesTheHistoryConsistent)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "One");
    undo.beginUndoGrouping();
    box.setValue(2);
    // Registered last, this runs first in the undo, so the box's own inverse is still waiting when
    // the exception is thrown.
    undo.registerUndoWithTarget(&box, [] { throw std::runtime_error("broken inverse"); });
    undo.setActionName("Two");
    undo.endUndoGrouping();

    undo.undo();
    EXPECT_EQ(box.value(), 1); // the other action still ran
    EXPECT_FALSE(undo.isUndoing());
    // The step moves to the redo side under its name even though one of its actions failed.
    EXPECT_EQ(undo.redoActionName(), "Two");
    EXPECT_EQ(undo.undoActionName(), "One");
    undo.undo();
    EXPECT_EQ(box.value(), 0);
    undo.redo();
    undo.redo();
    // The redo of Two holds what the box's inverse registered; the throwing action added nothing
    // to it.
    EXPECT_EQ(box.value(), 2);
}

TEST(UndoManagerTest, UndoFromInsideAnActionIsRefused)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "One");
    undo.beginUndoGrouping();
    undo.registerUndoWithTarget(&box, [&] { undo.undo(); });
    undo.endUndoGrouping();
    undo.undo();
    // Had the inner call been carried out, it would have undone One and left 0.
    EXPECT_EQ(box.value(), 1);
    EXPECT_TRUE(undo.canUndo());
}

TEST(UndoManagerTest, RemoveAllActionsClearsEverythingButKeepsGroupsPaired)
{
    UndoManager undo;
    Box box(undo);
    step(undo, box, 1, "One");
    undo.undo();
    step(undo, box, 2, "Two");
    undo.disableUndoRegistration();
    undo.beginUndoGrouping();
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    // The disabling ends together with the history, so setValue(3) below is registered again.
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    // The group opened above stays open, so the endUndoGrouping below still has its partner.
    EXPECT_EQ(undo.groupingLevel(), 1);
    box.setValue(3);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(box.value(), 2);
}

TEST(UndoManagerTest, MenusHearOfChanges)
{
    UndoManager undo;
    Box box(undo);
    int changed = 0;
    int undone = 0;
    QObject::connect(&undo, &UndoManager::stateChanged, [&] { ++changed; });
    QObject::connect(&undo, &UndoManager::didUndoChange, [&] { ++undone; });
    step(undo, box, 1, "One");
    // How often stateChanged is sent is left open here, while didUndoChange must come exactly once
    // for one undo.
    EXPECT_GT(changed, 0);
    changed = 0;
    undo.undo();
    EXPECT_GT(changed, 0);
    EXPECT_EQ(undone, 1);
}

namespace {

// One keystroke of a run: a step of its own, keyed.
void keyedStep(UndoManager& undo, Box& box, int value, const QString& name, const QString& key)
{
    undo.beginUndoGrouping();
    box.setValue(value);
    undo.setActionName(name);
    // The key belongs to the open group, so it must be set before the group closes.
    undo.setCoalescingKey(key);
    undo.endUndoGrouping();
}

} // namespace

TEST(UndoManagerTest, StepsOfOneRunJoinIntoOneStep)
{
    UndoManager undo;
    Box box(undo);
    int closed = 0;
    int joined = 0;
    QObject::connect(&undo, &UndoManager::didCloseUndoStep, [&] { ++closed; });
    QObject::connect(&undo, &UndoManager::didJoinUndoStep, [&] { ++joined; });
    step(undo, box, 1, "One");
    // The count starts afresh, so that it covers the keyed steps alone.
    closed = 0;
    keyedStep(undo, box, 2, "Typing", "typing");
    keyedStep(undo, box, 3, "Typing", "typing");
    keyedStep(undo, box, 4, "Typing", "typing");
    // The first keystroke closes a step of its own; the two after it are reported as joins
    // instead.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(joined, 2);
    EXPECT_EQ(undo.undoActionName(), "Typing");

    // One undo takes the whole run back, one redo brings it again.
    undo.undo();
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(undo.undoActionName(), "One");
    EXPECT_EQ(undo.redoActionName(), "Typing");
    undo.redo();
    EXPECT_EQ(box.value(), 4);
    undo.undo();
    undo.undo();
    EXPECT_EQ(box.value(), 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, ARunEndsWithEndCoalescingAnotherStepUndoOrRedo)
{
    struct Case
    {
        const char* name;
        // Runs between two keystrokes that carry the same key.
        std::function<void(UndoManager&, Box&)> between;
        // The steps left on the undo history after the second keystroke.
        int stepsAfter;
    };
    // The two keystrokes make one step when joined and two when not, and a step between them that
    // stays in the history makes three. A step undone in between gives 2: it has ended the run,
    // but the second keystroke clears it from the redo side.
    const std::vector<Case> cases = {
        {"nothing", [](UndoManager&, Box&) {}, 1},
        {"endCoalescing", [](UndoManager& undo, Box&) { undo.endCoalescing(); }, 2},
        {"a step without a key", [](UndoManager& undo, Box& box) { step(undo, box, 7, "Move"); }, 3},
        {"a step of another key",
         [](UndoManager& undo, Box& box) { keyedStep(undo, box, 7, "Other", "other"); }, 3},
        {"a step undone",
         [](UndoManager& undo, Box& box) {
             step(undo, box, 7, "Move");
             undo.undo();
         },
         2},
        {"a step undone and redone",
         [](UndoManager& undo, Box& box) {
             step(undo, box, 7, "Move");
             undo.undo();
             undo.redo();
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoManager undo;
        Box box(undo);
        keyedStep(undo, box, 1, "Typing", "typing");
        c.between(undo, box);
        keyedStep(undo, box, 2, "Typing", "typing");
        int steps = 0;
        // Counts the steps by undoing them all, which must also bring the box back to 0.
        while (undo.canUndo()) {
            undo.undo();
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsAfter);
        EXPECT_EQ(box.value(), 0);
    }
}

TEST(UndoManagerTest, AJoinedStepKeepsItsNameWhenTheNewerOneHasNone)
{
    UndoManager undo;
    Box box(undo);
    keyedStep(undo, box, 1, "Typing", "typing");
    // The newer step joins with an empty name, which must not replace the older one.
    keyedStep(undo, box, 2, QString(), "typing");
    EXPECT_EQ(undo.undoActionName(), "Typing");
    // Outside any group the key goes nowhere.
    undo.setCoalescingKey("typing");
    step(undo, box, 3, "Move");
    EXPECT_EQ(undo.undoActionName(), "Move");
}
