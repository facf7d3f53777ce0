#include "Thread.h"

#include <windows.h>

#include <process.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "KernixTime.h"
#include "ThreadInternal.h"
#include "ThreadManagerInternal.h"

namespace Marlox {
namespace Kernix {

namespace {

const char* const kCreate = "Marlox::Kernix::CThread::createThread";
const char* const kDestroy = "Marlox::Kernix::CThread::destroyThread";
const char* const kTerminate = "Marlox::Kernix::CThread::terminateThread";
const char* const kCancel = "Marlox::Kernix::CThread::cancelThread";
const char* const kDestructor = "Marlox::Kernix::CThread::~CThread";
const char* const kLoad = "Marlox::Kernix::CThread::load";
const char* const kBody = "InternalThreadBody";

// How long terminateThread lets the thread end by itself.
const DWORD kTerminateGrace = 1000;
// How long it then waits for the killed thread's handle.
const DWORD kKillWait = 5000;

int __stdcall platformSetPriority(void* thread, int level) {
    return SetThreadPriority(static_cast<HANDLE>(thread), level);
}

std::atomic<KernixThreadPrioritySetter> s_setPriority{&platformSetPriority};

// base + milliseconds, kept inside the tick's range: a negative count that
// reaches below the start gives 1 (passed), never a wrap or 0 (no deadline).
std::uint64_t deadlineFrom(int milliseconds, std::uint64_t base) {
    if (milliseconds == 0)
        return 0;
    if (milliseconds < 0) {
        std::uint64_t back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(milliseconds));
        return base > back ? base - back : 1;
    }
    std::uint64_t ahead = static_cast<std::uint64_t>(milliseconds);
    return base > UINT64_MAX - ahead ? UINT64_MAX : base + ahead;
}

// A deadline that many milliseconds from the current tick; 0 clears it.
std::uint64_t deadlineFromNow(int milliseconds) {
    return deadlineFrom(milliseconds, milliseconds ? CTime::getTickMs() : 0);
}

HANDLE handleOf(const ThreadInternal* record) {
    return static_cast<HANDLE>(record->m_threadHandle.load());
}

unsigned __stdcall InternalThreadBody(void* argument) {
    ThreadInternal* record = static_cast<ThreadInternal*>(argument);
    {
        CGuard guard(record->m_mutex);
        record->m_running = 1;
        record->m_threadId = CThread::getCurrentThreadID();
    }
    // The registry's lock is never taken under a record's. A thread started
    // after the library's end has no registry.
    ThreadManagerInternal* registry = record->m_manager;
    if (registry)
        registry->addThread(record);
    int stackMark = 0;
    KERNIX_THREAD_LOG(5, kBody, "ThreadBody Enter name:%s, id:%d, prior:%s%d, stack:%p\n",
                      record->m_name, record->m_threadId.load(), record->m_policy == 1 ? "R" : "N",
                      record->m_priority, static_cast<void*>(&stackMark));
    record->runThreadProc();
    KERNIX_THREAD_LOG(5, kBody, "ThreadBody leave name:%s, id:%d \n", record->m_name,
                      record->m_threadId.load());
    if (registry)
        registry->removeThread(record);
    record->m_loop = false;
    // The owner may free the record as soon as this store is seen.
    record->m_running = 0;
    _endthreadex(0);
    return 0;
}

} // namespace

ThreadInternal::ThreadInternal(CThread* owner)
    : m_threadHandle(nullptr),
      m_running(0),
      m_policy(0),
      m_priority(0),
      m_stackSize(0),
      m_threadId(-1),
      m_name(),
      m_prev(nullptr),
      m_next(nullptr),
      m_semaphore(0),
      m_deadline(0),
      m_loop(false),
      m_destroying(false),
      m_manager(ThreadManagerInternal::instance()),
      m_owner(owner) {}

void ThreadInternal::setName(const char* name) {
    m_name[sizeof m_name - 1] = '\0';
    std::strncpy(m_name, name ? name : "Nonamed", sizeof m_name - 1);
}

int Kernix_threadPriorityLevel(int priority, int policy) {
    if (policy == CThread::policyRealtime)
        return THREAD_PRIORITY_TIME_CRITICAL;
    // 64 bits: the scale's far ends must not overflow.
    std::int64_t p = 15 - (static_cast<std::int64_t>(priority) - 1) * 30 / 126;
    if (p <= -15)
        return THREAD_PRIORITY_IDLE;
    if (p <= -2)
        return THREAD_PRIORITY_LOWEST;
    if (p <= -1)
        return THREAD_PRIORITY_BELOW_NORMAL;
    if (p <= 0)
        return THREAD_PRIORITY_NORMAL;
    if (p >= 15)
        return THREAD_PRIORITY_TIME_CRITICAL;
    if (p >= 2)
        return THREAD_PRIORITY_HIGHEST;
    return THREAD_PRIORITY_ABOVE_NORMAL;
}

void Kernix_setThreadPrioritySetter(KernixThreadPrioritySetter setter) {
    s_setPriority = setter ? setter : &platformSetPriority;
}

CThread::CThread(const char* name, int priority, int policy, int stackSize)
    : m_internal(new ThreadInternal(this)) {
    m_internal->m_priority = priority;
    m_internal->m_policy = policy;
    m_internal->m_stackSize = stackSize;
    m_internal->setName(name);
}

CThread::~CThread() {
    finishThread();
    // A thread that ended without its body's last step (the system ends
    // every other thread before a loaded library's teardown at process exit)
    // is still listed: the record must not stay there once freed.
    ThreadManagerInternal* registry = m_internal->m_manager;
    if (registry && m_internal->m_running == 1 && registry->isListed(m_internal))
        registry->removeThread(m_internal);
    if (HANDLE handle = handleOf(m_internal)) {
        CloseHandle(handle);
        m_internal->m_threadHandle = nullptr;
    }
    delete m_internal;
    m_internal = nullptr;
}

void CThread::finishThread() {
    ThreadInternal* record = m_internal;
    record->m_mutex.enter();
    bool loop = record->m_loop;
    record->m_mutex.leave();
    if (loop)
        destroyThread();
    HANDLE handle = handleOf(record);
    DWORD exitCode = 0;
    if (!handle || !GetExitCodeThread(handle, &exitCode))
        exitCode = 0;
    // A thread can end without its body's last step (killed, or gone at
    // process exit with the process's exit code): its handle tells.
    std::uint64_t polls = 0;
    while (record->m_running == 1 && exitCode == STILL_ACTIVE &&
           WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) {
        sleep(1);
        if (!GetExitCodeThread(handle, &exitCode))
            exitCode = 0;
        if (++polls % 100 == 0)
            KERNIX_THREAD_LOG(6, kDestructor, "this:%p CThread::~CThread:%s wait for thread over, times:%llu\n",
                              static_cast<void*>(this), record->m_name,
                              static_cast<unsigned long long>(polls));
    }
}

bool CThread::createThread() {
    ThreadInternal* record = m_internal;
    record->m_mutex.enter();
    // A previous thread that is still ending is waited for; a running one
    // (also one that another caller started meanwhile) is left alone.
    while (record->m_running == 1 && !record->m_loop) {
        record->m_mutex.leave();
        sleep(1);
        record->m_mutex.enter();
    }
    if (record->m_loop) {
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(3, kCreate, "this:%p CThread::CreateThread() thread:%s is still running!\n",
                          static_cast<void*>(this), record->m_name);
        return false;
    }
    // Only now: a destructor or a stop may still have been waiting on it.
    if (HANDLE old = handleOf(record)) {
        CloseHandle(old);
        record->m_threadHandle = nullptr;
    }
    record->m_loop = true;
    record->m_threadId = -1;
    record->m_destroying = false;
    record->m_deadline = 0;
    while (record->m_semaphore.tryPend() != -1) {
    }
    unsigned int unusedId = 0;
    HANDLE handle = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, static_cast<unsigned int>(record->m_stackSize), &InternalThreadBody, record, 0, &unusedId));
    if (!handle) {
        int error = errno;
        record->m_loop = false;
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(2, kCreate, "this:%p create thread failed, errno:%d\n", static_cast<void*>(this),
                          error);
        return false;
    }
    record->m_threadHandle = handle;
    int level = Kernix_threadPriorityLevel(record->m_priority, record->m_policy);
    if (!s_setPriority.load()(handle, level)) {
        DWORD error = GetLastError();
        // The thread runs its body once all the same: the destructor and the
        // next start wait for it.
        record->m_loop = false;
        record->m_running = 1;
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(2, kCreate, "this:%p create thread failed, errno:%d\n", static_cast<void*>(this),
                          static_cast<int>(error));
        return false;
    }
    record->m_running = 1;
    record->m_mutex.leave();
    return true;
}

bool CThread::destroyThread() { return stopThread(INFINITE); }

// destroyThread with its wait bounded by waitLimit milliseconds.
bool CThread::stopThread(unsigned int waitLimit) {
    ThreadInternal* record = m_internal;
    record->m_mutex.enter();
    if (record->m_destroying) {
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(3, kDestroy, "this:%p CThread::DestroyThread() thread:%s has been destroyed!\n",
                          static_cast<void*>(this), record->m_name);
        return false;
    }
    if (isThreadOver()) {
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(3, kDestroy, "this:%p CThread::DestroyThread() thread:%s has exited!\n",
                          static_cast<void*>(this), record->m_name);
        return false;
    }
    record->m_loop = false;
    record->m_destroying = true;
    HANDLE handle = handleOf(record);
    if (!handle) {
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(3, kDestroy, "this:%p CThread::DestroyThread() thread handle has been invalid!\n",
                          static_cast<void*>(this));
        return false;
    }
    record->m_mutex.leave();
    if (record->m_threadId == getCurrentThreadID())
        return true;
    DWORD start = GetTickCount();
    while (record->m_running == 1 && WaitForSingleObject(handle, 50) == WAIT_TIMEOUT &&
           record->m_destroying) {
        if (waitLimit != INFINITE && GetTickCount() - start >= waitLimit)
            break;
    }
    return true;
}

bool CThread::terminateThread() {
    ThreadInternal* record = m_internal;
    if (record->m_running == 1 && record->m_threadId == getCurrentThreadID()) {
        destroyThread();
        return false;
    }
    DWORD start = GetTickCount();
    stopThread(kTerminateGrace);
    HANDLE handle = handleOf(record);
    if (!handle) {
        KERNIX_THREAD_LOG(2, kTerminate, "this:%p handle is null, can't be terminated\n",
                          static_cast<void*>(this));
        return false;
    }
    // Another caller's stop may have made stopThread return at once: the
    // thread still gets the rest of its second.
    while (record->m_running == 1 && !record->m_loop && GetTickCount() - start < kTerminateGrace &&
           WaitForSingleObject(handle, 50) == WAIT_TIMEOUT) {
    }
    if (record->m_running == 0)
        return true;
    // Killed while both locks are held here, the thread cannot die inside
    // either of them and leave it taken.
    ThreadManagerInternal* registry = record->m_manager;
    if (!registry)
        return false;  // made after the library's end: nothing to kill it under
    CGuard listGuard(registry->m_mutex);
    CGuard recordGuard(record->m_mutex);
    if (record->m_running == 0 || record->m_loop || handleOf(record) != handle)
        return record->m_running == 0;  // ended, or started anew meanwhile
    bool killed = TerminateThread(handle, 0) != FALSE;
    if (!killed)
        return false;
    WaitForSingleObject(handle, kKillWait);
    if (registry->isListed(record))
        registry->removeThread(record);
    record->m_loop = false;
    record->m_running = 0;
    return true;
}

bool CThread::cancelThread() {
    ThreadInternal* record = m_internal;
    record->m_mutex.enter();
    if (!record->m_loop) {
        record->m_mutex.leave();
        KERNIX_THREAD_LOG(3, kCancel, "this:%p CThread::cancelThread() thread:%s not exist!\n",
                          static_cast<void*>(this), record->m_name);
        return false;
    }
    record->m_loop = false;
    record->m_mutex.leave();
    return true;
}

bool CThread::looping() const { return m_internal->m_loop; }

bool CThread::isThreadOver() const { return m_internal->m_running == 0 && !m_internal->m_loop; }

int CThread::getThreadID() const { return m_internal->m_threadId; }

const char* CThread::getThreadName() const { return m_internal->m_name; }

void CThread::setThreadName(const char* name) { m_internal->setName(name); }

void CThread::setTimeout(int milliseconds) {
    m_internal->m_deadline = deadlineFromNow(milliseconds);
}

void CThread::setTimeout(int milliseconds, std::uint64_t base) {
    m_internal->m_deadline = deadlineFrom(milliseconds, base);
}

bool CThread::isTimeout() {
    CGuard guard(m_internal->m_mutex);
    return deadlinePassed(m_internal->m_deadline, CTime::getTickMs());
}

bool CThread::setCurrentThreadTimeout(int milliseconds) {
    ThreadManagerInternal* registry = ThreadManagerInternal::instance();
    ThreadInternal* record = registry ? registry->findThread(getCurrentThreadID()) : nullptr;
    if (!record)
        return false;
    CGuard guard(record->m_mutex);
    record->m_deadline = deadlineFromNow(milliseconds);
    return true;
}

void CThread::load(int percent) {
    if (percent < 1 || percent > 100)
        KERNIX_THREAD_LOG(2, kLoad, "thread load percent:%d is invalid!\n", percent);
}

int CThread::getCurrentThreadID() {
    return static_cast<int>(GetCurrentThreadId());
}

void CThread::sleep(unsigned int milliseconds) {
    Sleep(milliseconds);
}

} // namespace Kernix
} // namespace Marlox
