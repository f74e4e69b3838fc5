#include "Platform/Foundation/ZNLock.h"

ZNLock::ZNLock(const char* name)
    : m_name(QString::fromUtf8(name ? name : ""))
{
}

ZNLock::~ZNLock() = default;

void ZNLock::lock()
{
    m_mutex.lock();
    ++m_nestingCount;
}

void ZNLock::unlock()
{
    // The count changes while the lock is still held, so no other thread
    // sees it half-way.
    --m_nestingCount;
    m_mutex.unlock();
}
