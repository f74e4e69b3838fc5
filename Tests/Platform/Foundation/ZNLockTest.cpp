/*
 * Checks that one thread can take the lock repeatedly and that another gets in only after as many
 * unlocks.
 */
#include "Platform/Foundation/ZNLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ZNLockTest, RecursiveWithNestingCount)
{
    ZNLock lock("googleLock");
    EXPECT_EQ(lock.name(), "googleLock");
    EXPECT_EQ(lock.nestingCount(), 0);
    lock.lock();
    lock.lock(); // the same thread does not block
    EXPECT_EQ(lock.nestingCount(), 2);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.lock();
        entered = true;
        lock.unlock();
    });
    lock.unlock();
    EXPECT_EQ(lock.nestingCount(), 1);
    // Holds however the threads are scheduled: one unlock of two leaves the lock owned here.
    EXPECT_FALSE(entered.load()); // still held once
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.nestingCount(), 0);
}
