#include <gtest/gtest.h>

#include <thread>

#include "Mutex.h"

using Marlox::Kernix::CGuard;
using Marlox::Kernix::CMutex;

namespace {

// tryEnter from a thread that does not own the lock.
bool tryFromOtherThread(CMutex& mutex) {
    bool taken = false;
    std::thread other([&] {
        taken = mutex.tryEnter();
        if (taken)
            mutex.leave();
    });
    other.join();
    return taken;
}

} // namespace

TEST(CMutex, EveryOperationReportsTrue) {
    CMutex mutex;
    EXPECT_TRUE(mutex.enter());
    EXPECT_TRUE(mutex.tryEnter());
    EXPECT_TRUE(mutex.leave());
    EXPECT_TRUE(mutex.leave());
}

TEST(CMutex, RecursiveHoldLastsUntilEveryEnterIsLeft) {
    CMutex mutex;
    mutex.enter();
    mutex.enter();
    mutex.leave();
    EXPECT_FALSE(tryFromOtherThread(mutex));
    mutex.leave();
    EXPECT_TRUE(tryFromOtherThread(mutex));
}

TEST(CMutex, TryEnterByOwnerNeedsItsOwnLeave) {
    CMutex mutex;
    mutex.enter();
    ASSERT_TRUE(mutex.tryEnter());
    mutex.leave();
    EXPECT_FALSE(tryFromOtherThread(mutex));
    mutex.leave();
    EXPECT_TRUE(tryFromOtherThread(mutex));
}

TEST(CGuard, NestedGuardLeavesOnlyItsOwnHold) {
    CMutex mutex;
    mutex.enter();
    {
        CGuard guard(mutex);
        EXPECT_FALSE(tryFromOtherThread(mutex));
    }
    EXPECT_FALSE(tryFromOtherThread(mutex));
    mutex.leave();
    EXPECT_TRUE(tryFromOtherThread(mutex));
}

TEST(CGuard, ExcludesOtherThreads) {
    CMutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CGuard guard(mutex);
            int seen = counter;
            counter = seen + 1;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}
