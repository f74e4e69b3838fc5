#pragma once

// A process-wide lock that, like the engine lock, switches an OpenGL context
// on the outermost claim: contexts of our own may stay current while it is
// held, any other current context is replaced by the main one. The context
// operations go through ZNOpenGLContextAccess, so the lock itself stays
// independent of the windowing system.

// An opaque OpenGL context handle.
using ZNOpenGLContext = const void*;

class ZNOpenGLContextAccess
{
public:
    virtual ~ZNOpenGLContextAccess() = default;
    // The context current on the calling thread, or null.
    virtual ZNOpenGLContext currentContext() const = 0;
    virtual void makeCurrent(ZNOpenGLContext context) = 0;
    // Keeps other threads from using the context until the matching unlock.
    virtual void lockContext(ZNOpenGLContext context) = 0;
    virtual void unlockContext(ZNOpenGLContext context) = 0;
};

class ZNOpenGLLock
{
public:
    ZNOpenGLLock() = delete;

    // The access the lock uses (not owned; null: no context is switched).
    static void setContextAccess(ZNOpenGLContextAccess* access);

    // The first registered context becomes the main one, the one the lock
    // makes current. Null handles are ignored; a second registration of the
    // same handle changes nothing. Unregistering the main context leaves
    // none.
    static void registerContext(ZNOpenGLContext context);
    static void unregisterContext(ZNOpenGLContext context);
    static ZNOpenGLContext mainContext();

    // At the outermost level with `switchContext`, makes the main context
    // current unless a registered one is, and locks the main context; without
    // it only serialises and leaves the level at 0, so a nested lock with the
    // flag may still claim the context.
    static void lock(bool switchContext);
    // Releases one level; the claim that set the level to 1 unlocks the main
    // context again. The previously current context is not restored. An
    // unlock by a thread that does not hold the lock asserts in debug builds
    // and is otherwise ignored.
    static void unlock();
    // Depth of context claims of the thread that holds the lock.
    static int recursionLevel();
};
