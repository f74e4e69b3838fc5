#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
    // A zero interval fires once the event loop has handled the events that
    // are already queued: the end of the current turn.
    m_eventEndTimer.setSingleShot(true);
    m_eventEndTimer.setInterval(0);
    connect(&m_eventEndTimer, &QTimer::timeout, this, &UndoManager::closeAutomaticGroupAtEndOfEvent);
}

UndoManager::~UndoManager()
{
    // Destroying the recorded closures may destroy targets they own; the
    // manager must not hear of that while its members are going away.
    for (QObject* target : std::as_const(m_watchedTargets))
        disconnect(target, nullptr, this, nullptr);
    m_watchedTargets.clear();
}

void UndoManager::prepareWithInvocationTarget(QObject* target, std::function<void()> inverse)
{
    record(target, std::move(inverse));
}

void UndoManager::registerUndoWithTarget(QObject* target, std::function<void()> inverse)
{
    record(target, std::move(inverse));
}

void UndoManager::record(QObject* target, std::function<void()> inverse)
{
    if (!target || !inverse) {
        qCWarning(lcFoundation) << "Undo registration without a target or an action ignored";
        return;
    }
    if (m_disableCount > 0)
        return;
    if (m_openGroups.empty() && !m_groupsByEvent) {
        qCWarning(lcFoundation) << "Undo registration outside any group ignored (grouping by event is off)";
        return;
    }

    // A new edit makes the undone steps meaningless: they were inverses of a
    // state that no longer exists.
    // The discarded steps die at the end of this call, once the manager is
    // consistent again: their closures may own targets of other actions.
    std::vector<Step> discarded;
    if (!m_undoing && !m_redoing)
        std::swap(discarded, m_redoSteps);

    if (m_openGroups.empty()) {
        m_openGroups.push_back(OpenGroup{GroupKind::Automatic, {}});
        emit didOpenUndoGroup();
        scheduleAutomaticClose();
    }
    m_openGroups.back().step.actions.push_back(Action{QPointer<QObject>(target), std::move(inverse)});
    watchTarget(target);
    emit stateChanged();
}

void UndoManager::watchTarget(QObject* target)
{
    if (m_watchedTargets.contains(target))
        return;
    m_watchedTargets.insert(target);
    // By the time destroyed() is emitted the guards of the object are already
    // cleared, so dropping actions without a target drops exactly its actions.
    connect(target, &QObject::destroyed, this, [this](QObject* gone) {
        m_watchedTargets.remove(gone);
        dropActions([](const Action& action) { return action.target.isNull(); });
    });
}

void UndoManager::beginUndoGrouping()
{
    m_openGroups.push_back(OpenGroup{GroupKind::Explicit, {}});
    emit didOpenUndoGroup();
}

void UndoManager::endUndoGrouping()
{
    if (m_openGroups.empty() || m_openGroups.back().kind == GroupKind::Replay) {
        qCWarning(lcFoundation) << "endUndoGrouping without a matching beginUndoGrouping ignored";
        return;
    }
    closeInnermostGroup();
    if (m_openGroups.size() == 1 && m_openGroups.front().kind == GroupKind::Automatic)
        scheduleAutomaticClose();
}

void UndoManager::closeInnermostGroup()
{
    OpenGroup closing = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    bool newStep = m_openGroups.empty() && !closing.step.actions.empty();
    bool joined = false;
    if (newStep && !closing.step.coalescingKey.isEmpty() && !m_undoSteps.empty()
        && m_undoSteps.back().coalescingKey == closing.step.coalescingKey) {
        // One more edit of a run: undo runs the newer actions first, as if
        // they had been registered at the end of the step.
        Step& run = m_undoSteps.back();
        for (Action& action : closing.step.actions)
            run.actions.push_back(std::move(action));
        if (!closing.step.actionName.isEmpty())
            run.actionName = closing.step.actionName;
        newStep = false;
        joined = true;
    } else if (!m_openGroups.empty()) {
        // A nested group is part of the step around it; its actions keep their
        // order, so undoing the outer step still runs everything in reverse.
        auto& outer = m_openGroups.back().step.actions;
        for (Action& action : closing.step.actions)
            outer.push_back(std::move(action));
    } else {
        commitStep(std::move(closing.step), m_undoSteps);
    }
    emit didCloseUndoGroup();
    if (newStep)
        emit didCloseUndoStep();
    if (joined)
        emit didJoinUndoStep();
    emit stateChanged();
}

void UndoManager::commitStep(Step step, std::vector<Step>& history)
{
    if (step.actions.empty())
        return;
    history.push_back(std::move(step));
    trim(history);
}

void UndoManager::trim(std::vector<Step>& history)
{
    if (m_levelsOfUndo <= 0)
        return;
    const auto limit = static_cast<std::size_t>(m_levelsOfUndo);
    if (history.size() <= limit)
        return;
    const auto excess = static_cast<std::ptrdiff_t>(history.size() - limit);
    std::vector<Step> discarded(std::make_move_iterator(history.begin()),
                                std::make_move_iterator(history.begin() + excess));
    history.erase(history.begin(), history.begin() + excess);
}

int UndoManager::groupingLevel() const
{
    return static_cast<int>(m_openGroups.size());
}

bool UndoManager::groupsByEvent() const
{
    return m_groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool groupsByEvent)
{
    m_groupsByEvent = groupsByEvent;
}

void UndoManager::scheduleAutomaticClose()
{
    m_eventEndTimer.start();
}

void UndoManager::closeAutomaticGroupAtEndOfEvent()
{
    // While an explicit group (a gesture) is open inside the automatic group,
    // the step is not over yet; endUndoGrouping() schedules the close again.
    if (m_openGroups.size() == 1 && m_openGroups.front().kind == GroupKind::Automatic)
        closeInnermostGroup();
}

bool UndoManager::automaticGroupHasActions() const
{
    return m_openGroups.size() == 1 && m_openGroups.front().kind == GroupKind::Automatic
        && !m_openGroups.front().step.actions.empty();
}

bool UndoManager::closeAutomaticGroupForReplay(const char* operation)
{
    if (m_undoing || m_redoing) {
        qCWarning(lcFoundation) << operation << "while undoing or redoing ignored";
        return false;
    }
    if (m_openGroups.empty())
        return true;
    if (m_openGroups.size() == 1 && m_openGroups.front().kind == GroupKind::Automatic) {
        m_eventEndTimer.stop();
        closeInnermostGroup();
        return true;
    }
    qCWarning(lcFoundation) << operation << "with an open undo group ignored; close the group first";
    return false;
}

void UndoManager::undo()
{
    if (closeAutomaticGroupForReplay("undo"))
        replay(Direction::Undo);
}

void UndoManager::redo()
{
    if (closeAutomaticGroupForReplay("redo"))
        replay(Direction::Redo);
}

void UndoManager::replay(Direction direction)
{
    std::vector<Step>& source = direction == Direction::Undo ? m_undoSteps : m_redoSteps;
    if (source.empty())
        return;

    // The step leaves its history before anything runs, so an action that
    // fails, or touches the manager, cannot leave it half undone on the stack.
    Step step = std::move(source.back());
    source.pop_back();

    bool& replaying = direction == Direction::Undo ? m_undoing : m_redoing;
    if (direction == Direction::Undo)
        emit willUndoChange();
    else
        emit willRedoChange();

    // What the actions register while they run is the opposite step; it keeps
    // the name of the step being replayed unless they rename it.
    m_openGroups.push_back(OpenGroup{GroupKind::Replay, Step{{}, step.actionName}});
    replaying = true;

    QPointer<UndoManager> self(this);
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it) {
        if (it->target.isNull())
            continue;
        try {
            it->inverse();
        } catch (const std::exception& error) {
            qCWarning(lcFoundation) << "An undo action failed:" << error.what();
        } catch (...) {
            qCWarning(lcFoundation) << "An undo action failed";
        }
        if (!self)
            return;
    }

    // Groups that the actions opened and did not close end with the step.
    while (m_openGroups.size() > 1 && m_openGroups.back().kind != GroupKind::Replay) {
        qCWarning(lcFoundation) << "An undo action left an undo group open; closing it";
        OpenGroup unclosed = std::move(m_openGroups.back());
        m_openGroups.pop_back();
        for (Action& action : unclosed.step.actions)
            m_openGroups.back().step.actions.push_back(std::move(action));
    }
    Step opposite = std::move(m_openGroups.back().step);
    m_openGroups.pop_back();
    replaying = false;

    commitStep(std::move(opposite), direction == Direction::Undo ? m_redoSteps : m_undoSteps);
    // Whatever is on top now was not the last edit: a run goes on no more.
    endCoalescing();
    if (direction == Direction::Undo)
        emit didUndoChange();
    else
        emit didRedoChange();
    emit stateChanged();
}

bool UndoManager::canUndo() const
{
    if (m_undoing || m_redoing)
        return false;
    if (m_openGroups.empty())
        return !m_undoSteps.empty();
    if (m_openGroups.size() == 1 && m_openGroups.front().kind == GroupKind::Automatic)
        return !m_undoSteps.empty() || !m_openGroups.front().step.actions.empty();
    return false;
}

bool UndoManager::canRedo() const
{
    if (m_undoing || m_redoing || m_redoSteps.empty())
        return false;
    if (m_openGroups.empty())
        return true;
    // Undo would be refused with an explicit group open, and so is redo; an
    // automatic group holding an edit would clear the redo history anyway.
    return m_openGroups.size() == 1 && m_openGroups.front().kind == GroupKind::Automatic
        && m_openGroups.front().step.actions.empty();
}

bool UndoManager::isUndoing() const
{
    return m_undoing;
}

bool UndoManager::isRedoing() const
{
    return m_redoing;
}

void UndoManager::setActionName(const QString& actionName)
{
    if (!m_openGroups.empty())
        m_openGroups.front().step.actionName = actionName;
    else if (!m_undoSteps.empty())
        m_undoSteps.back().actionName = actionName;
    else
        return;
    emit stateChanged();
}

void UndoManager::setCoalescingKey(const QString& key)
{
    if (!m_openGroups.empty())
        m_openGroups.front().step.coalescingKey = key;
}

void UndoManager::endCoalescing()
{
    if (!m_undoSteps.empty())
        m_undoSteps.back().coalescingKey.clear();
}

QString UndoManager::undoActionName() const
{
    if (automaticGroupHasActions())
        return m_openGroups.front().step.actionName;
    return m_undoSteps.empty() ? QString() : m_undoSteps.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoSteps.empty() ? QString() : m_redoSteps.back().actionName;
}

int UndoManager::levelsOfUndo() const
{
    return m_levelsOfUndo;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levelsOfUndo = std::max(levels, 0);
    trim(m_undoSteps);
    trim(m_redoSteps);
    emit stateChanged();
}

void UndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void UndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0) {
        qCWarning(lcFoundation) << "enableUndoRegistration without a matching disableUndoRegistration ignored";
        return;
    }
    --m_disableCount;
}

bool UndoManager::isUndoRegistrationEnabled() const
{
    return m_disableCount == 0;
}

void UndoManager::removeAllActions()
{
    std::vector<Step> discarded = std::move(m_undoSteps);
    m_undoSteps.clear();
    for (Step& step : m_redoSteps)
        discarded.push_back(std::move(step));
    m_redoSteps.clear();
    for (OpenGroup& group : m_openGroups)
        discarded.push_back(Step{std::exchange(group.step.actions, {}), {}});
    m_disableCount = 0;
    emit stateChanged();
}

void UndoManager::removeAllActionsWithTarget(QObject* target)
{
    dropActions([target](const Action& action) { return action.target.isNull() || action.target == target; });
}

void UndoManager::dropActions(const std::function<bool(const Action&)>& shouldDrop)
{
    // Dropped closures are destroyed only when every list is consistent again:
    // one may own another target, whose destruction brings us back here.
    std::vector<Action> discarded;
    auto filter = [&](std::vector<Action>& actions) {
        std::vector<Action> kept;
        for (Action& action : actions)
            (shouldDrop(action) ? discarded : kept).push_back(std::move(action));
        actions = std::move(kept);
    };
    auto filterHistory = [&](std::vector<Step>& history) {
        for (Step& step : history)
            filter(step.actions);
        history.erase(std::remove_if(history.begin(), history.end(),
                                     [](const Step& step) { return step.actions.empty(); }),
                      history.end());
    };
    filterHistory(m_undoSteps);
    filterHistory(m_redoSteps);
    for (OpenGroup& group : m_openGroups)
        filter(group.step.actions);
    emit stateChanged();
}
