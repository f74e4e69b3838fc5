#pragma once

#include <QRecursiveMutex>
#include <QString>

#include <atomic>

// A named recursive lock that counts how deeply it is held. The name shows
// which lock is meant in logs; the nesting count lets subclasses act on the
// outermost lock and unlock only.
class ZNLock
{
public:
    explicit ZNLock(const char* name);
    virtual ~ZNLock();

    ZNLock(const ZNLock&) = delete;
    ZNLock& operator=(const ZNLock&) = delete;

    // The same thread may lock again without blocking; every lock pairs with
    // an unlock on the same thread. An unlock by a thread that does not hold
    // the lock is a programming error: it asserts in debug builds and is
    // ignored otherwise, since releasing a mutex the thread does not own is
    // undefined.
    virtual void lock();
    virtual void unlock();

    // The name serves debugging only; a null name leaves it unchanged.
    void setName(const char* name);
    QString name() const { return m_name; }
    // The mutex is a member and cannot fail to be made, so every lock is
    // usable; kept so that callers can state the expectation.
    bool valid() const { return true; }
    // How many locks the holding thread has not yet unlocked. Meaningful only
    // to the thread that holds the lock.
    int nestingCount() const { return m_nestingCount; }
    // Whether the calling thread holds the lock at least once.
    bool isHeldByCurrentThread() const;

private:
    QString m_name;
    QRecursiveMutex m_mutex;
    int m_nestingCount = 0;
    // The thread that holds the lock, null when free.
    std::atomic<void*> m_owner{nullptr};
};
