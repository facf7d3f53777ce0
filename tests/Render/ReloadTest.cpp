// Framix.dll loaded, used and unloaded again and again, as a host that
// plays one clip after another does, and first opens from several threads
// of a process that has just loaded the module. Built twice: once for a
// system that reports Windows 10 (Direct3D 11), once for Windows 7
// (DirectDraw).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProcessFootprint.h"
#include "RenderHost.h"

using namespace RenderHost;

namespace {

Exports& dll() { return exports(); }

// Both readings of YUV count: the Direct3D 11 shader's studio range and the
// full range of the DirectDraw blitter are 20 apart at most for these
// colours; a black picture, or one of another quadrant, is far off either.
const ShaderColour kEitherRange = {28};

// The back end that this build of the program must get, as the module's log
// names it when it opens a handle, and the other one.
#if FRAMIX_RELOAD_D3D11
const char* const kBackEnd = "TestWin10 :Create D3D11Render.\n";
const char* const kOtherBackEnd = "TestWin7 :Create CDDrawRender.\n";
#else
const char* const kBackEnd = "TestWin7 :Create CDDrawRender.\n";
const char* const kOtherBackEnd = "TestWin10 :Create D3D11Render.\n";
#endif

// Opens a handle on the window, draws the frame with a probing callback,
// checks the picture and closes the handle.
void drawOnce(HWND window, const Frame& frame, const char* what) {
    SCOPED_TRACE(what);
    void* handle = dll().open(window);
    ASSERT_NE(handle, nullptr);
    Probe probe;
    dll().setCallback(handle, probeCallback, probeValue(&probe));
    YUVFrameInfo info = frame.info();
    EXPECT_EQ(dll().render(handle, &info), 1);
    EXPECT_EQ(probe.calls, 1);
    PictureCheck check = checkPicture(probe, frame, wholeFrame(frame), 4.0, kEitherRange);
    EXPECT_GT(check.checked, 8);
    EXPECT_EQ(check.wrong, 0) << check.wrong << " of " << check.checked << " wrong, "
                              << check.firstWrong;
    EXPECT_EQ(dll().close(handle), 1);
}

// Either colour range passes the picture checks: the log tells which back
// end drew.
TEST(Reload, DrawsThroughTheBackEndOfItsWindowsVersion) {
    ASSERT_TRUE(loadModule(6));
    {
        TestWindow window(160, 120);
        std::size_t mark = DebugLog::mark();
        drawOnce(window.hwnd(), Frame(quadrantPattern(), 64, 64), "draw");
        EXPECT_EQ(DebugLog::count(kBackEnd, mark), 1);
        EXPECT_EQ(DebugLog::count(kOtherBackEnd, mark), 0);
    }
    unloadModule();
}

TEST(Reload, CyclesLeaveNothingBehind) {
    TestWindow window(160, 120);
    Frame frame(quadrantPattern(), 64, 64);
    auto cycle = [&](int i) {
        std::string what = "cycle " + std::to_string(i);
        SCOPED_TRACE(what);
        ASSERT_TRUE(loadModule(1));
        drawOnce(window.hwnd(), frame, "draw");
        unloadModule();
        pumpMessages();
    };
    // The first cycle loads what the system keeps for the process.
    cycle(1);
    ProcessFootprint before = processFootprint();
    const int kCycles = 12;
    for (int i = 2; i <= kCycles + 1 && !HasFatalFailure(); ++i)
        cycle(i);
    ProcessFootprint after = processFootprint();
    long long bytes =
        static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes);
    int threads = static_cast<int>(after.threads) - static_cast<int>(before.threads);
    int handles = static_cast<int>(after.handles) - static_cast<int>(before.handles);
    int events = static_cast<int>(after.events) - static_cast<int>(before.events);
    int threadHandles =
        static_cast<int>(after.threadHandles) - static_cast<int>(before.threadHandles);
    std::printf("over %d cycles: %lld private bytes (%lld per cycle), %d threads, %d handles, "
                "%d of them events, %d thread handles\n",
                kCycles, bytes, bytes / kCycles, threads, handles, events, threadHandles);
    EXPECT_LT(bytes, 2 * 1024 * 1024);
    EXPECT_LE(threads, 0);
    // A handle that comes and goes with the system's own work is noise; one
    // left by every cycle is not.
    EXPECT_LT(handles, kCycles);
    EXPECT_LE(events, 0);
    EXPECT_LE(threadHandles, 0);
}

TEST(Reload, EightThreadsOpenTheirFirstHandleAtOnce) {
    ASSERT_TRUE(loadModule(1));
    const int kThreads = 8;
    Frame frame(quadrantPattern(), 64, 64);
    // The windows are made one at a time: only the opens race.
    std::mutex windows;
    std::atomic<int> ready(0);
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(start, nullptr);
    runBounded(60000, "eight first opens", [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::unique_lock<std::mutex> making(windows);
                TestWindow window(96 + 8 * t, 72);
                making.unlock();
                ++ready;
                ASSERT_NE(window.hwnd(), nullptr);
                WaitForSingleObject(start, INFINITE);
                std::string what = "thread " + std::to_string(t);
                drawOnce(window.hwnd(), frame, what.c_str());
            });
        while (ready.load() < kThreads)
            Sleep(1);
        SetEvent(start);
        for (std::thread& thread : threads)
            thread.join();
    });
    CloseHandle(start);
    unloadModule();
}

} // namespace

int main(int argc, char** argv) {
    DebugLog::install();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
