// Framix.dll loaded, used and unloaded again and again, as a host that
// plays one clip after another does, and first opens from several threads
// of a process that has just loaded the module. Built twice: once for a
// system that reports Windows 10 (Direct3D 11), once for Windows 7
// (DirectDraw).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RenderHost.h"

using namespace RenderHost;

namespace {

Exports& dll() { return exports(); }

// Both readings of YUV count: the Direct3D 11 shader's studio range and the
// full range of the DirectDraw blitter are 20 apart at most for these
// colours; a black picture, or one of another quadrant, is far off either.
const ShaderColour kEitherRange = {28};

struct Footprint {
    SIZE_T privateBytes = 0;
    DWORD threads = 0;
    DWORD handles = 0;
    DWORD events = 0;
    DWORD threadHandles = 0;
};

// Committed private memory, as a walk of the address space sees it (the
// process counters' PrivateUsage stays 0 under Wine).
SIZE_T privateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// The process's open handles, and how many of them are events and threads,
// found by trying every handle value (the process handle count stays 0
// under Wine).
void countHandles(Footprint* f) {
    typedef NTSTATUS(NTAPI * QueryObject)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    static const QueryObject query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags))
            continue;
        ++f->handles;
        union {
            PUBLIC_OBJECT_TYPE_INFORMATION info;
            unsigned char bytes[512];
        } type = {};
        if (!query || query(handle, ObjectTypeInformation, &type, sizeof(type), nullptr) < 0 ||
            !type.info.TypeName.Buffer)
            continue;
        std::wstring name(type.info.TypeName.Buffer, type.info.TypeName.Length / 2);
        if (name == L"Event")
            ++f->events;
        else if (name == L"Thread")
            ++f->threadHandles;
    }
}

Footprint footprint() {
    Footprint f;
    f.privateBytes = privateBytes();
    countHandles(&f);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++f.threads;
        CloseHandle(snapshot);
    }
    return f;
}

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
    Footprint before = footprint();
    const int kCycles = 12;
    for (int i = 2; i <= kCycles + 1 && !HasFatalFailure(); ++i)
        cycle(i);
    Footprint after = footprint();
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
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
