#include "Sources/Ogre/Core/ZNOgreLock.h"

namespace {

ZNLock& engineLock()
{
    static ZNLock lock("ZNOgreLock");
    return lock;
}

// Changed only by the thread that holds the lock.
int s_recursionLevel = 0;

} // namespace

void ZNOgreLock::lock()
{
    engineLock().lock();
    ++s_recursionLevel;
}

void ZNOgreLock::unlock()
{
    --s_recursionLevel;
    engineLock().unlock();
}

int ZNOgreLock::recursionLevel()
{
    return s_recursionLevel;
}
