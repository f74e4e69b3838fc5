#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

// The undo history of a document or a sheet, in the "register the inverse
// first" model: before an edit changes anything it registers, with the object
// it acts on as target, a closure that puts the old state back; then it
// applies the change. Undoing a step runs the step's closures in reverse
// order; whatever they register while they run becomes the redo step, and
// what a redo registers becomes the undo step again, so one setter that
// registers its own inverse serves all three directions.
//
// Steps (groups):
// - beginUndoGrouping()/endUndoGrouping() open and close explicit groups,
//   which nest; a nested group becomes part of the group around it, and only
//   an outermost group becomes one undo step.
// - A registration made while no group is open opens an automatic group
//   (groupsByEvent, on by default) that closes at the end of the current turn
//   of the event loop, so everything one event does is one step. While an
//   explicit group is open inside it, the automatic group waits for it.
// - A group that closes without any registration leaves no step.
//
// Targets are guarded: an action whose target has been destroyed is dropped
// and never run, and removeAllActionsWithTarget() forgets one object's
// actions (an object that goes away calls it, or simply dies).
//
// Main thread only, like the documents that own one.
class UndoManager : public QObject
{
    Q_OBJECT

public:
    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // Registers `inverse` as the undo action of `target` in the open group
    // (opening the automatic group when none is open). The system's main
    // registration call; subclasses may watch it. Ignored while registration
    // is disabled, and refused (with a warning) without a target, without a
    // closure, or outside any group when groupsByEvent is off. A registration
    // that is not made by undo() or redo() clears the redo history.
    virtual void prepareWithInvocationTarget(QObject* target, std::function<void()> inverse);

    // The other registration call; the same effect, but it is not seen by
    // subclasses that watch prepareWithInvocationTarget().
    void registerUndoWithTarget(QObject* target, std::function<void()> inverse);

    // Explicit groups. endUndoGrouping() without an open group is refused with
    // a warning. groupingLevel() counts the open groups, the automatic one
    // included.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;

    bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);

    // Undoes the last step (closing the automatic group first when it is the
    // only open group); refused with a warning while an explicit group is
    // open or while undoing or redoing. redo() redoes the last undone step.
    // An action that throws is reported and skipped; the others still run and
    // the history stays consistent.
    void undo();
    void redo();

    // Whether undo()/redo() would do something now.
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const;
    bool isRedoing() const;

    // Names the step being recorded (the outermost open group), or, when no
    // group is open, the last step on the undo history. An undone step keeps
    // its name as the redo step's name and back.
    void setActionName(const QString& actionName);
    QString undoActionName() const;
    QString redoActionName() const;

    // Runs of small edits that the user takes back as one, such as typing.
    // The step being recorded (the outermost open group) may carry a
    // coalescing key; when it closes with a key, and the last step on the
    // undo history closed with the same key, it joins that step instead of
    // becoming a step of its own: its actions run first on undo, and its
    // name, when it has one, becomes the joined step's name. A joined step
    // announces didJoinUndoStep, not didCloseUndoStep, so the document
    // still counts one change. The run ends with endCoalescing(), with any
    // step of another key, and with undo and redo: the next step with the
    // key stands alone. Without an open group the call does nothing.
    void setCoalescingKey(const QString& key);
    void endCoalescing();

    // The most steps kept in each history; 0 keeps all. The oldest steps go
    // first.
    int levelsOfUndo() const;
    void setLevelsOfUndo(int levels);

    // Nested: registration is on again after as many enables as disables.
    // Registrations while disabled are ignored (and clear no redo history).
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // Clears both histories and the actions recorded in open groups (the
    // groups themselves stay open so that their begin/end calls still pair)
    // and turns registration on again.
    void removeAllActions();
    // Forgets every action of `target`, in the histories and the open groups;
    // steps left empty disappear.
    void removeAllActionsWithTarget(QObject* target);

signals:
    // canUndo, canRedo or an action name may have changed: menus update.
    void stateChanged();
    void didOpenUndoGroup();
    void didCloseUndoGroup();
    // An outermost group closed with actions in it: a new step is on the undo
    // history (not emitted for the steps undo and redo move between the
    // histories, nor for groups that closed empty).
    void didCloseUndoStep();
    // A step closed and joined the last one on the undo history (a run of
    // coalesced edits, see setCoalescingKey).
    void didJoinUndoStep();
    void willUndoChange();
    void didUndoChange();
    void willRedoChange();
    void didRedoChange();

private:
    struct Action
    {
        QPointer<QObject> target;
        std::function<void()> inverse;
    };
    struct Step
    {
        std::vector<Action> actions;
        QString actionName;
        // Empty: the step joins nothing and nothing joins it.
        QString coalescingKey{};
    };
    enum class GroupKind { Explicit, Automatic, Replay };
    struct OpenGroup
    {
        GroupKind kind = GroupKind::Explicit;
        Step step;
    };
    enum class Direction { Undo, Redo };

    void record(QObject* target, std::function<void()> inverse);
    void closeInnermostGroup();
    void commitStep(Step step, std::vector<Step>& history);
    void replay(Direction direction);
    bool closeAutomaticGroupForReplay(const char* operation);
    void closeAutomaticGroupAtEndOfEvent();
    void scheduleAutomaticClose();
    void watchTarget(QObject* target);
    void dropActions(const std::function<bool(const Action&)>& shouldDrop);
    void trim(std::vector<Step>& history);
    bool automaticGroupHasActions() const;

    std::vector<Step> m_undoSteps;
    std::vector<Step> m_redoSteps;
    std::vector<OpenGroup> m_openGroups;
    QSet<QObject*> m_watchedTargets;
    QTimer m_eventEndTimer;
    int m_levelsOfUndo = 0;
    int m_disableCount = 0;
    bool m_groupsByEvent = true;
    bool m_undoing = false;
    bool m_redoing = false;
};
