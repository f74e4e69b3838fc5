#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <utility>

namespace {

// A function-local static: made on first use, before any engine call can
// run, and it cannot fail to be made, so no engine call runs unlocked.
ZNLock& engineLock()
{
    static ZNLock lock("ZNOgreLock");
    return lock;
}

// Both read and written only by the thread that holds the lock.
int s_recursionLevel = 0;

ZNOgreLock::ContextHook& contextHook()
{
    static ZNOgreLock::ContextHook hook;
    return hook;
}

} // namespace

void ZNOgreLock::lock()
{
    engineLock().lock();
    if (s_recursionLevel > 0) {
        ++s_recursionLevel;
        return;
    }
    s_recursionLevel = 1;
    if (contextHook().claim)
        contextHook().claim();
}

void ZNOgreLock::unlock()
{
    ZNLock& lock = engineLock();
    if (!lock.isHeldByCurrentThread()) {
        Q_ASSERT_X(false, "ZNOgreLock::unlock", "unlock of the engine lock by a thread that does not hold it");
        return;
    }
    if (s_recursionLevel > 0 && --s_recursionLevel == 0 && contextHook().release)
        contextHook().release();
    lock.unlock();
}

void ZNOgreLock::restoreContext()
{
    // The plain lock guards the hook without changing the level, so no
    // outermost-lock switch runs here.
    ZNLock& lock = engineLock();
    lock.lock();
    if (contextHook().claim)
        contextHook().claim();
    lock.unlock();
}

int ZNOgreLock::recursionLevel()
{
    return s_recursionLevel;
}

void ZNOgreLock::setContextHook(ContextHook hook)
{
    // The plain lock: an outermost lock here would claim with the old hook
    // and release with the new one.
    ZNLock& lock = engineLock();
    lock.lock();
    contextHook() = std::move(hook);
    lock.unlock();
}
