#pragma once

#include <QRecursiveMutex>
#include <QString>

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
    // an unlock on the same thread.
    virtual void lock();
    virtual void unlock();

    QString name() const { return m_name; }
    // How many locks the holding thread has not yet unlocked. Meaningful only
    // to the thread that holds the lock.
    int nestingCount() const { return m_nestingCount; }

private:
    QString m_name;
    QRecursiveMutex m_mutex;
    int m_nestingCount = 0;
};
