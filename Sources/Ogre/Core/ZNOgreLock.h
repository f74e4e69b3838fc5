#pragma once

#include "Platform/Foundation/ZNLock.h"

#include <functional>

// The process-wide lock around every call into the 3D engine: the engine has
// one rendering context for the whole process, and a context may be current
// on one thread only. Recursive, so a caller that holds it may call code
// that takes it again.
//
// The outermost lock is also where the engine's rendering context is made
// current on the calling thread, and the outermost unlock where it is given
// up, so that whichever thread takes the lock next finds the context free.
// The renderer that owns the context installs that switch as a hook; until
// it does (before the engine exists) the lock only serialises.
class ZNOgreLock
{
public:
    ZNOgreLock() = delete;

    // Makes the engine's context current on, or releases it from, the
    // calling thread. Either function may be empty.
    struct ContextHook
    {
        std::function<void()> claim;
        std::function<void()> release;
    };

    static void lock();
    // An unlock by a thread that does not hold the lock asserts in debug
    // builds and is otherwise ignored.
    static void unlock();
    // Makes the engine's context current on the calling thread again,
    // without touching the lock or its level; for the renderer's start-up,
    // which switches contexts while it holds the lock.
    static void restoreContext();
    // How deeply the holding thread holds the lock (0: not held). Meaningful
    // only to the thread that holds it.
    static int recursionLevel();

    // Installs (or, with an empty hook, removes) the context switch. Waits
    // for the lock, so no claim is half-way while the hook changes; switches
    // no context itself.
    static void setContextHook(ContextHook hook);

    // Holds the lock for a scope, also when an exception passes through.
    class Locker
    {
    public:
        Locker() { ZNOgreLock::lock(); }
        ~Locker() { ZNOgreLock::unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
    };
};
