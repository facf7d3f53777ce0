// The guard around the frame conversion: faults inside the guarded call end
// that call and nothing else; faults outside it, on the same thread or on
// others, still reach whoever handles them.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DDrawGuard.h"

namespace {

// ---- A host's own handler: mends faults on one page it owns --------------

// Reading or writing the page faults until the handler opens it.
class TrapPage {
public:
    TrapPage() {
        m_page = static_cast<volatile int*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    }
    ~TrapPage() { VirtualFree(const_cast<int*>(m_page), 0, MEM_RELEASE); }
    void close() {
        DWORD old = 0;
        VirtualProtect(const_cast<int*>(m_page), 4096, PAGE_NOACCESS, &old);
    }
    volatile int* address() const { return m_page; }
    bool contains(ULONG_PTR address) const {
        ULONG_PTR start = reinterpret_cast<ULONG_PTR>(m_page);
        return address >= start && address < start + 4096;
    }
    void open() {
        DWORD old = 0;
        VirtualProtect(const_cast<int*>(m_page), 4096, PAGE_READWRITE, &old);
    }

private:
    volatile int* m_page = nullptr;
};

TrapPage* g_trap = nullptr;
std::atomic<int> g_hostHandled(0);

LONG CALLBACK hostHandler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
        g_trap && g_trap->contains(record->ExceptionInformation[1])) {
        g_trap->open();
        ++g_hostHandled;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Touches the trap page outside any guard: the host's handler must get it.
void faultOutsideTheGuard() {
    g_trap->close();
    int before = g_hostHandled.load();
    *g_trap->address() = 42;
    EXPECT_EQ(g_hostHandled.load(), before + 1);
    EXPECT_EQ(*g_trap->address(), 42);
}

class GuardTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        g_trap = new TrapPage;
        s_handler = AddVectoredExceptionHandler(1, hostHandler);
    }
    static void TearDownTestSuite() {
        RemoveVectoredExceptionHandler(s_handler);
        delete g_trap;
        g_trap = nullptr;
    }
    static PVOID s_handler;
};
PVOID GuardTest::s_handler = nullptr;

// ---- Guarded functions -------------------------------------------------------

void readNull(void*) {
    volatile int* p = nullptr;
    (void)*p;
}

void writeBadPlane(void*) {
    volatile std::uintptr_t address = 0x10;
    reinterpret_cast<volatile unsigned char*>(address)[3] = 1;
}

void writeReadOnly(void*) {
    static const int constant = 5;
    DWORD old = 0;
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    VirtualProtect(page, 4096, PAGE_READONLY, &old);
    *static_cast<volatile int*>(page) = constant;
}

void divideByZero(void* context) {
    volatile int zero = 0;
    *static_cast<volatile int*>(context) = 10 / zero;
}

void illegalInstruction(void*) {
    asm volatile("ud2");
}

void breakpoint(void*) {
    asm volatile("int3");
}

void softwareError(void*) {
    RaiseException(0xE0001234, 0, 0, nullptr);
}

// Leaves the x87 registers tagged as MMX registers when the fault hits.
void mmxThenFault(void*) {
    asm volatile("pxor %%mm0, %%mm0\n\tmovq %%mm0, %%mm1" ::: "mm0", "mm1");
    readNull(nullptr);
}

void recurseThenFault(void* context) {
    int depth = *static_cast<int*>(context);
    volatile char pad[64];
    pad[0] = static_cast<char>(depth);
    if (depth > 0) {
        int next = depth - 1;
        recurseThenFault(&next);
    } else {
        readNull(nullptr);
    }
    (void)pad[0];
}

} // namespace

// Scribbles over every register the caller expects kept, then faults.
extern "C" void guard_test_clobber_and_fault(void*);
asm(R"(
    .text
    .globl _guard_test_clobber_and_fault
_guard_test_clobber_and_fault:
    movl $0x11111111, %ebx
    movl $0x22222222, %esi
    movl $0x33333333, %edi
    movl $0x44444444, %ebp
    xorl %eax, %eax
    movl (%eax), %eax
    ret
)");

namespace {

struct FaultCase {
    const char* name;
    GuardedFunc func;
    DWORD code;
};

TEST_F(GuardTest, FaultsInsideTheCallEndItAndAreReported) {
    const FaultCase cases[] = {
        {"read through null", readNull, EXCEPTION_ACCESS_VIOLATION},
        {"write to an invalid plane", writeBadPlane, EXCEPTION_ACCESS_VIOLATION},
        {"write to a read-only page", writeReadOnly, EXCEPTION_ACCESS_VIOLATION},
        {"integer division by zero", divideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"illegal instruction", illegalInstruction, EXCEPTION_ILLEGAL_INSTRUCTION},
        {"breakpoint", breakpoint, EXCEPTION_BREAKPOINT},
        {"raised error", softwareError, 0xE0001234},
        {"MMX state", mmxThenFault, EXCEPTION_ACCESS_VIOLATION},
        {"deep stack", recurseThenFault, EXCEPTION_ACCESS_VIOLATION},
        {"registers clobbered", guard_test_clobber_and_fault, EXCEPTION_ACCESS_VIOLATION},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        int context = 200;
        unsigned long code = 0;
        EXPECT_EQ(CallGuarded(c.func, &context, &code), kGuardFaulted);
        EXPECT_EQ(code, c.code);
        // The caller's floating point works afterwards.
        volatile double x = 1.25;
        EXPECT_EQ(x * 4.0, 5.0);
        EXPECT_EQ(static_cast<int>(x * 8.0 + 0.5), 10);
    }
    faultOutsideTheGuard();
}

// Values the compiler keeps in registers across the call survive it.
TEST_F(GuardTest, TheCallersStateSurvivesAFault) {
    unsigned int a = 0x1234567u, b = 0x89ABCDEu, c = 7, d = 11, e = 13;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(CallGuarded(guard_test_clobber_and_fault, nullptr), kGuardFaulted);
        a = a * 3 + b;
        b ^= a >> 3;
        c += d * e;
        d = d * 5 + 1;
        e ^= c;
    }
    unsigned int ra = 0x1234567u, rb = 0x89ABCDEu, rc = 7, rd = 11, re = 13;
    for (int i = 0; i < 50; ++i) {
        ra = ra * 3 + rb;
        rb ^= ra >> 3;
        rc += rd * re;
        rd = rd * 5 + 1;
        re ^= rc;
    }
    EXPECT_EQ(a, ra);
    EXPECT_EQ(b, rb);
    EXPECT_EQ(c, rc);
    EXPECT_EQ(d, rd);
    EXPECT_EQ(e, re);
}

void addOne(void* context) {
    ++*static_cast<int*>(context);
}

TEST_F(GuardTest, ACallThatReturnsRunsOnceAndCompletes) {
    int calls = 0;
    unsigned long code = 0xFFFF;
    EXPECT_EQ(CallGuarded(addOne, &calls, &code), kGuardCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 0xFFFFu);
    EXPECT_EQ(CallGuarded(nullptr, &calls), kGuardUnavailable);
    EXPECT_EQ(calls, 1);
}

TEST_F(GuardTest, FaultsBeforeAndAfterTheCallReachTheHost) {
    faultOutsideTheGuard();
    EXPECT_EQ(CallGuarded(readNull, nullptr), kGuardFaulted);
    faultOutsideTheGuard();
    int calls = 0;
    EXPECT_EQ(CallGuarded(addOne, &calls), kGuardCompleted);
    faultOutsideTheGuard();
}

// A guarded call that touches the host's page: the host's handler sees the
// fault first and mends it, so the call goes on to its end.
void touchTrap(void* context) {
    *g_trap->address() = 7;
    ++*static_cast<int*>(context);
}

TEST_F(GuardTest, AFaultTheHostMendsIsLeftToTheHost) {
    g_trap->close();
    int calls = 0;
    int handled = g_hostHandled.load();
    EXPECT_EQ(CallGuarded(touchTrap, &calls), kGuardCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_hostHandled.load(), handled + 1);
}

// Debugger output inside the call is a notice, not a fault.
std::atomic<int> g_notices(0);
LONG CALLBACK noticeCounter(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        ++g_notices;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The counter stands behind the guard in the chain, so the notice passes the
// guard on its way.
void printAndCount(void* context) {
    PVOID counter = AddVectoredExceptionHandler(0, noticeCounter);
    OutputDebugStringA("inside the guard\n");
    RemoveVectoredExceptionHandler(counter);
    ++*static_cast<int*>(context);
}

TEST_F(GuardTest, DebuggerOutputInsideTheCallIsLeftAlone) {
    int calls = 0;
    int before = g_notices.load();
    EXPECT_EQ(CallGuarded(printAndCount, &calls), kGuardCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_notices.load(), before + 1);
}

void nestedGuards(void* context) {
    int* results = static_cast<int*>(context);
    results[0] = CallGuarded(readNull, nullptr);
    results[1] = CallGuarded(addOne, &results[2]);
    readNull(nullptr);
}

TEST_F(GuardTest, NestedGuardsEachTakeTheirOwnFault) {
    int results[3] = {-1, -1, 0};
    EXPECT_EQ(CallGuarded(nestedGuards, results), kGuardFaulted);
    EXPECT_EQ(results[0], kGuardFaulted);
    EXPECT_EQ(results[1], kGuardCompleted);
    EXPECT_EQ(results[2], 1);
    faultOutsideTheGuard();
}

// ---- Threads -------------------------------------------------------------------

struct Blocker {
    HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Blocker() {
        CloseHandle(inside);
        CloseHandle(release);
    }
};

// Waits inside the guard until released, then faults.
void blockThenFault(void* context) {
    Blocker* blocker = static_cast<Blocker*>(context);
    SetEvent(blocker->inside);
    WaitForSingleObject(blocker->release, INFINITE);
    readNull(nullptr);
}

TEST_F(GuardTest, AGuardOnOneThreadLeavesOtherThreadsAlone) {
    Blocker blocker;
    GuardResult blockedResult = kGuardUnavailable;
    std::thread guarded([&] { blockedResult = CallGuarded(blockThenFault, &blocker); });
    ASSERT_EQ(WaitForSingleObject(blocker.inside, 30000), WAIT_OBJECT_0);

    // While that thread's guard is armed, this thread's faults outside a
    // guard go to the host, and its own guarded calls are its own.
    faultOutsideTheGuard();
    int calls = 0;
    EXPECT_EQ(CallGuarded(addOne, &calls), kGuardCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CallGuarded(readNull, nullptr), kGuardFaulted);
    faultOutsideTheGuard();

    // And a third thread's unguarded fault too.
    std::thread unguarded([] { faultOutsideTheGuard(); });
    unguarded.join();

    SetEvent(blocker.release);
    guarded.join();
    EXPECT_EQ(blockedResult, kGuardFaulted);
    faultOutsideTheGuard();
}

TEST_F(GuardTest, ManyThreadsFaultingAtOnce) {
    const int kThreads = 8;
    const int kRounds = 200;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            WaitForSingleObject(start, INFINITE);
            for (int i = 0; i < kRounds; ++i) {
                int calls = 0;
                bool fault = (i + t) % 2 == 0;
                GuardResult r = fault ? CallGuarded(readNull, nullptr) : CallGuarded(addOne, &calls);
                if (r != (fault ? kGuardFaulted : kGuardCompleted) || calls != (fault ? 0 : 1))
                    ++wrong[t];
            }
        });
    }
    SetEvent(start);
    for (std::thread& thread : threads)
        thread.join();
    CloseHandle(start);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    faultOutsideTheGuard();
}

} // namespace
