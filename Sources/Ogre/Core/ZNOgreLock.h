#pragma once

#include "Platform/Foundation/ZNLock.h"

// The process-wide lock around every call into the 3D engine: the engine has
// one rendering context for the whole process, and a context may be current
// on one thread only. Recursive, so a caller that holds it may call code
// that takes it again.
//
// The outermost lock is also where the engine's rendering context is made
// current on the calling thread, and the outermost unlock where it is given
// up; that switch joins here together with the renderer that owns the
// context. Until then the lock only serialises.
class ZNOgreLock
{
public:
    ZNOgreLock() = delete;

    static void lock();
    static void unlock();
    // How deeply the holding thread holds the lock (0: not held). Meaningful
    // only to the thread that holds it.
    static int recursionLevel();

    // Holds the lock for a scope.
    class Locker
    {
    public:
        Locker() { ZNOgreLock::lock(); }
        ~Locker() { ZNOgreLock::unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
    };
};
