/*
 * Keeps the owner and the depth of a recursive mutex: the owning thread's id is stored on the
 * outermost lock and cleared on the outermost unlock, so a thread can ask whether it holds the
 * lock without blocking.
 */
#include "Platform/Foundation/ZNLock.h"

#include <QThread>

ZNLock::ZNLock(const char* name)
{
    setName(name ? name : "");
}

ZNLock::~ZNLock() = default;

void ZNLock::setName(const char* name)
{
    if (name)
        m_name = QString::fromUtf8(name);
}

bool ZNLock::isHeldByCurrentThread() const
{
    return m_owner.load(std::memory_order_acquire) == static_cast<void*>(QThread::currentThreadId());
}

void ZNLock::lock()
{
    // The mutex comes first, since it guards the plain counter.
    m_mutex.lock();
    if (++m_nestingCount == 1)
        m_owner.store(static_cast<void*>(QThread::currentThreadId()), std::memory_order_release);
}

void ZNLock::unlock()
{
    if (!isHeldByCurrentThread()) {
        Q_ASSERT_X(false, "ZNLock::unlock", "unlock of a lock the thread does not hold");
        return;
    }
    // The count changes while the lock is still held, so no other thread
    // sees it half-way.
    if (--m_nestingCount == 0)
        m_owner.store(nullptr, std::memory_order_release);
    m_mutex.unlock();
}
