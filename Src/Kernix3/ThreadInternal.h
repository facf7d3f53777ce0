// Internal: the private record of one CThread, and the thread module's log
// call.
#pragma once

#include <atomic>
#include <cstdint>

#include "Mutex.h"
#include "PrintLog.h"
#include "Semaphore.h"
#include "Thread.h"

namespace Marlox {
namespace Kernix {

class ThreadManagerInternal;

// Fields read without m_mutex (the flags, the deadline, the id, the handle)
// are atomics.
struct ThreadInternal {
    explicit ThreadInternal(CThread* owner);

    void setName(const char* name);
    void runThreadProc() { m_owner->threadProc(); }

    std::atomic<void*> m_threadHandle;
    std::atomic<int> m_running;
    int m_policy;
    int m_priority;
    int m_stackSize;
    std::atomic<int> m_threadId;
    char m_name[32];
    ThreadInternal* m_prev;
    ThreadInternal* m_next;
    CSemaphore m_semaphore;
    std::atomic<std::uint64_t> m_deadline;
    std::atomic<bool> m_loop;
    std::atomic<bool> m_destroying;
    ThreadManagerInternal* m_manager;
    CThread* m_owner;
    CMutex m_mutex;
};

// A deadline passed at that tick.
inline bool deadlinePassed(std::uint64_t deadline, std::uint64_t now) {
    return deadline != 0 && deadline < now;
}

} // namespace Kernix
} // namespace Marlox

// Every message of the thread module names its source path, the function and
// the line.
#define KERNIX_THREAD_LOG(level, func, ...)                                                  \
    Marlox::Kernix::printLog((level), "Unknown", "Src\\Kernix3\\Thread", (func), __LINE__,  \
                             "Unknown", __VA_ARGS__)
