#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Semaphore.h"

using Marlox::Kernix::CSemaphore;

namespace {

// Counts tryPend takes before it reports -1, giving up after limit.
int drain(CSemaphore& semaphore, int limit) {
    int taken = 0;
    while (taken < limit && semaphore.tryPend() == 0)
        ++taken;
    return taken;
}

} // namespace

TEST(CSemaphore, InitialCountIsWhatCanBeTaken) {
    for (int count : {0, 1, 3, 17}) {
        CSemaphore semaphore(count);
        EXPECT_EQ(drain(semaphore, 100), count) << count;
        EXPECT_EQ(semaphore.post(), 0);
        EXPECT_EQ(semaphore.post(), 0);
        EXPECT_EQ(drain(semaphore, 100), 2) << "after two posts, count " << count;
    }
}

TEST(CSemaphore, PendWithoutWaitActsAsTryPend) {
    CSemaphore semaphore(1);
    EXPECT_EQ(semaphore.pend(0), 0);
    EXPECT_EQ(semaphore.pend(0), -1);
    EXPECT_EQ(semaphore.tryPend(), -1);
}

TEST(CSemaphore, PendTimesOutOnAnEmptySemaphore) {
    CSemaphore semaphore(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(semaphore.pend(50), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 40)
        << "it returned before the time-out";
    EXPECT_EQ(semaphore.tryPend(), -1);
}

TEST(CSemaphore, PostAtMaximumFailsAndKeepsTheCount) {
    CSemaphore semaphore(2147483647);
    EXPECT_EQ(semaphore.post(), -1);
    EXPECT_EQ(semaphore.tryPend(), 0);
    EXPECT_EQ(semaphore.post(), 0) << "one below the maximum again";
    EXPECT_EQ(semaphore.post(), -1);
}

TEST(CSemaphore, PostFromAnotherThreadReleasesPend) {
    CSemaphore request(0);
    CSemaphore reply(0);
    std::thread other([&] {
        request.pend();
        reply.post();
    });
    EXPECT_EQ(request.post(), 0);
    EXPECT_EQ(reply.pend(), 0);
    other.join();
    EXPECT_EQ(request.tryPend(), -1) << "the waiter took the count";
}

TEST(CSemaphore, PendWithTimeLimitTakesALaterPost) {
    CSemaphore semaphore(0);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        semaphore.post();
    });
    EXPECT_EQ(semaphore.pend(0xFFFFFFFFu), 0);
    other.join();
}
