// A CThread for the tests: its threadProc records what it saw and runs a
// body the test gives (by default: poll looping() every millisecond).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "Thread.h"

// Polls the condition every millisecond or so; false when it still fails
// after the limit. The limit is read off the clock: a Sleep(1) can take a
// whole timer tick (15.6 ms by default on Windows).
inline bool waitFor(const std::function<bool()>& condition, int limitMs = 5000) {
    ULONGLONG start = GetTickCount64();
    while (!condition()) {
        if (GetTickCount64() - start > static_cast<ULONGLONG>(limitMs))
            return false;
        Sleep(1);
    }
    return true;
}

class TestThread : public Marlox::Kernix::CThread {
public:
    explicit TestThread(const char* name = "worker", int priority = 64, int policy = 0, int stackSize = 0)
        : CThread(name, priority, policy, stackSize) {}
    ~TestThread() override { finishThread(); }

    std::function<void(TestThread&)> body;
    std::atomic<int> runs{0};          // threadProc calls begun
    std::atomic<int> ended{0};         // threadProc calls that returned
    std::atomic<int> level{-99};       // the platform level it ran at
    std::atomic<int> seenId{0};        // getCurrentThreadID inside
    std::atomic<bool> loopAtStart{false};

    // Waits until threadProc has been entered that many times in all.
    bool waitRuns(int count) {
        return waitFor([&] { return runs >= count; });
    }

protected:
    void threadProc() override {
        level = GetThreadPriority(GetCurrentThread());
        seenId = getCurrentThreadID();
        loopAtStart = looping();
        ++runs;
        if (body)
            body(*this);
        else
            while (looping())
                sleep(1);
        ++ended;
    }
};
