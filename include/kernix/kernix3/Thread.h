// CThread: the library's thread class, an abstract base whose subclass
// supplies threadProc.
//
// One object owns at most one operating-system thread at a time and can start
// a new one once the last has ended. threadProc runs while the loop flag is
// set and is expected to poll looping(); the owner stops it by clearing the
// flag without waiting (cancelThread) or waiting until threadProc has
// returned (destroyThread), or, as a last resort, kills it (terminateThread).
//
// Priorities are on the library's scale, 1 highest to 127 lowest, mapped onto
// the platform's seven levels; policy 1 (realtime) always runs time critical.
// Each object carries a deadline on CTime::getTickMs for time-out checks by
// the thread itself or by a watchdog reading the thread registry.
//
// While threadProc runs, the thread is listed in the process-wide registry
// (ThreadManagerInternal.h).
//
// The base destructor stops the thread only after the subclass's members are
// gone: a subclass whose threadProc uses its own members calls
// finishThread() in its own destructor. An object is never destroyed from
// its own threadProc.
//
// getCurrentThreadID and sleep need no object and may be called from any
// thread.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

struct ThreadInternal;

class CThread {
public:
    enum { policyNormal = 0, policyRealtime = 1 };

    // A null name gives "Nonamed"; names are cut to 31 characters. The
    // priority and the stack size (0: the platform's default) are kept
    // unchanged. Starts nothing.
    CThread(const char* name, int priority, int policy, int stackSize);
    // Stops a looping thread and waits until it has ended.
    virtual ~CThread();

    // Starts a new thread; waits first for a previous one that is still
    // stopping. False when it is still running or the start failed (logged).
    bool createThread();
    // Clears the loop flag and waits until threadProc has returned; from the
    // thread itself, returns at once. False (logged) when there is nothing to
    // stop.
    bool destroyThread();
    // destroyThread with a wait of at most one second; a thread still in its
    // threadProc then is killed. Killing leaves whatever locks it held held.
    // From the thread itself: destroyThread, and false.
    bool terminateThread();
    // Clears the loop flag without waiting. False (logged) when it is clear.
    bool cancelThread();

    bool looping() const;
    // No thread running and the loop flag clear.
    bool isThreadOver() const;
    // The running (or last) thread's id; -1 before its body has started.
    int getThreadID() const;
    const char* getThreadName() const;
    // Set while no other thread reads the name.
    void setThreadName(const char* name);

    // Deadline that many milliseconds from now (or from base); 0 clears it.
    // A negative count gives a deadline that has already passed.
    void setTimeout(int milliseconds);
    void setTimeout(int milliseconds, std::uint64_t base);
    // A deadline is set and the tick is past it.
    bool isTimeout();
    // Sets the calling thread's own deadline; false when the caller is not a
    // thread running a CThread's threadProc.
    static bool setCurrentThreadTimeout(int milliseconds);
    // Logs a percentage outside 1..100; nothing else.
    static void load(int percent);

    // The operating system's id of the calling thread.
    static int getCurrentThreadID();
    // Suspends the calling thread for that many milliseconds.
    static void sleep(unsigned int milliseconds);

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

protected:
    // Runs once on the new thread for every successful start.
    virtual void threadProc() = 0;

    // What the destructor does first: stops a looping thread and waits until
    // it has ended.
    void finishThread();

private:
    friend struct ThreadInternal;

    bool stopThread(unsigned int waitLimit);

    ThreadInternal* m_internal;
};

// The platform level (-15, -2, -1, 0, 1, 2 or 15) that a thread of that
// priority and policy runs at.
int Kernix_threadPriorityLevel(int priority, int policy);

// Sets a new thread's priority level: SetThreadPriority unless a test
// replaces it; null restores it. Non-zero on success.
typedef int(__stdcall* KernixThreadPrioritySetter)(void* thread, int level);
void Kernix_setThreadPrioritySetter(KernixThreadPrioritySetter setter);

} // namespace Kernix
} // namespace Marlox
