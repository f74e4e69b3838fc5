/*
 * Serialises OpenGL work across threads and puts a registered context in place on the first claim
 * that asks for it. Two guards share the job: the lock is held from lock() to unlock() and
 * protects the level, while the registry's mutex is held only inside a call and protects the
 * contexts and the access. Where both are needed, the lock is taken first.
 */
#include "Sources/Ogre/Core/ZNOpenGLLock.h"

#include "Platform/Foundation/ZNLock.h"

#include <mutex>
#include <set>

namespace {

ZNLock& openGLLock()
{
    static ZNLock lock("ZNOpenGLLock");
    return lock;
}

// The registered contexts change from any thread without the lock (a
// context registers itself while another thread may render), so they have
// a guard of their own.
struct Registry
{
    std::mutex mutex;
    std::set<ZNOpenGLContext> contexts;
    ZNOpenGLContext mainContext = nullptr;
    ZNOpenGLContextAccess* access = nullptr;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Read and written only by the thread that holds the lock.
int s_level = 0;

} // namespace

void ZNOpenGLLock::setContextAccess(ZNOpenGLContextAccess* access)
{
    std::lock_guard guard(registry().mutex);
    registry().access = access;
}

void ZNOpenGLLock::registerContext(ZNOpenGLContext context)
{
    if (!context)
        return;
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    if (!r.mainContext)
        r.mainContext = context;
    r.contexts.insert(context);
}

void ZNOpenGLLock::unregisterContext(ZNOpenGLContext context)
{
    if (!context)
        return;
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    r.contexts.erase(context);
    // No other registered context moves up: the main one stays null until the next registerContext
    // call.
    if (r.mainContext == context)
        r.mainContext = nullptr;
}

ZNOpenGLContext ZNOpenGLLock::mainContext()
{
    std::lock_guard guard(registry().mutex);
    return registry().mainContext;
}

void ZNOpenGLLock::lock(bool switchContext)
{
    openGLLock().lock();
    if (s_level > 0) {
        ++s_level;
        return;
    }
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    if (!switchContext || !r.mainContext)
        return;
    s_level = 1;
    if (!r.access)
        return;
    // The access is called with the registry's mutex held, which is not recursive, so its methods
    // must not call back into the registration functions or mainContext().
    const ZNOpenGLContext current = r.access->currentContext();
    if (!current || !r.contexts.count(current))
        r.access->makeCurrent(r.mainContext);
    r.access->lockContext(r.mainContext);
}

void ZNOpenGLLock::unlock()
{
    ZNLock& lock = openGLLock();
    if (!lock.isHeldByCurrentThread()) {
        Q_ASSERT_X(false, "ZNOpenGLLock::unlock", "unlock by a thread that does not hold the lock");
        return;
    }
    // After lock(false) and a nested lock(true) that claimed, the level is 1: the first unlock
    // takes it to 0 and gives the context back, the second finds 0 and only releases the lock.
    if (s_level > 0) {
        Registry& r = registry();
        std::lock_guard guard(r.mutex);
        if (s_level-- == 1 && r.mainContext && r.access)
            r.access->unlockContext(r.mainContext);
    }
    lock.unlock();
}

int ZNOpenGLLock::recursionLevel()
{
    return s_level;
}
