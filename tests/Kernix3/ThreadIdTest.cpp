#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "Thread.h"

using Marlox::Kernix::CThread;

TEST(CThread, CurrentThreadIdIsStableAndDistinct) {
    int mine = CThread::getCurrentThreadID();
    EXPECT_EQ(mine, CThread::getCurrentThreadID());
    EXPECT_EQ(mine, static_cast<int>(GetCurrentThreadId()));

    std::atomic<int> ready{0};
    int idA = 0, idB = 0;
    auto body = [&](int* id) {
        *id = CThread::getCurrentThreadID();
        ++ready;
        while (ready < 2) // both alive at once
            CThread::sleep(1);
    };
    std::thread a(body, &idA), b(body, &idB);
    a.join();
    b.join();
    EXPECT_NE(idA, idB);
    EXPECT_NE(idA, mine);
}

TEST(CThread, SleepWaitsAtLeastTheCount) {
    // The performance counter: Wine's tick count can lag behind under load.
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    CThread::sleep(50);
    QueryPerformanceCounter(&stop);
    EXPECT_GE((stop.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, 40); // timer granularity
}
