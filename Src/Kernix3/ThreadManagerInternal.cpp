// GCC takes the string's inline buffer for a heap block that the string
// could free; it never does.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include "ThreadManagerInternal.h"

#include <cstdio>
#include <cstring>

#include "KernixTime.h"
#include "ProcessInstance.h"
#include "Thread.h"
#include "ThreadInternal.h"

namespace Marlox {
namespace Kernix {

namespace {

const char* const kDump = "Marlox::Kernix::ThreadManagerInternal::dumpThreads";

void reportAtexitFailure() {
    KERNIX_THREAD_LOG(4, "Marlox::Kernix::ThreadManagerInternal::instance", "atexit failed!\n");
}

} // namespace

ThreadManagerInternal* ThreadManagerInternal::instance() {
    return ProcessInstance<ThreadManagerInternal>::get(&reportAtexitFailure);
}

ThreadManagerInternal::ThreadManagerInternal() : m_head(nullptr), m_mainThreadId(-1) {}

void endProcessInstance(ThreadManagerInternal* registry) {
    bool listed;
    {
        CGuard guard(registry->m_mutex);
        listed = registry->m_head != nullptr;
    }
    if (!listed)
        delete registry;
}

void ThreadManagerInternal::registerMainThread() { m_mainThreadId = CThread::getCurrentThreadID(); }

bool ThreadManagerInternal::addThread(ThreadInternal* record) {
    CGuard guard(m_mutex);
    record->m_prev = nullptr;
    record->m_next = m_head;
    if (m_head)
        m_head->m_prev = record;
    m_head = record;
    return true;
}

bool ThreadManagerInternal::removeThread(ThreadInternal* record) {
    CGuard guard(m_mutex);
    if (record->m_prev) {
        record->m_prev->m_next = record->m_next;
        if (record->m_next)
            record->m_next->m_prev = record->m_prev;
    } else {
        m_head = record->m_next;
        if (m_head)
            m_head->m_prev = nullptr;
    }
    return true;
}

ThreadInternal* ThreadManagerInternal::findThread(int threadId) {
    CGuard guard(m_mutex);
    for (ThreadInternal* record = m_head; record; record = record->m_next) {
        if (record->m_threadId == threadId)
            return record;
    }
    return nullptr;
}

bool ThreadManagerInternal::isListed(const ThreadInternal* record) {
    CGuard guard(m_mutex);
    for (const ThreadInternal* listed = m_head; listed; listed = listed->m_next) {
        if (listed == record)
            return true;
    }
    return false;
}

void ThreadManagerInternal::dumpThreads() {
    KERNIX_THREAD_LOG(4, kDump, "Threads:\n");
    KERNIX_THREAD_LOG(4, kDump, "               Name            TID  Prior State\n");
    KERNIX_THREAD_LOG(4, kDump, "_______________________________________________________\n");
    {
        CGuard guard(m_mutex);
        KERNIX_THREAD_LOG(4, kDump, "%24s   %8d  %3d  %s\n", "Main", m_mainThreadId.load(), 64, "Normal");
    }
    std::list<ThreadInfo> threads;
    if (getThreadInfoList(threads)) {
        for (const ThreadInfo& info : threads)
            KERNIX_THREAD_LOG(4, kDump, "%24s   %8u  %3u  %s\n", info.name,
                              static_cast<unsigned int>(info.threadId),
                              static_cast<unsigned int>(info.priority), info.timedOut ? "Timeout" : "Normal");
    }
    KERNIX_THREAD_LOG(4, kDump, "\n");
}

bool ThreadManagerInternal::getThreadNameByID(int threadId, flex_string& name) {
    CGuard guard(m_mutex);
    for (ThreadInternal* record = m_head; record; record = record->m_next) {
        if (record->m_threadId == threadId) {
            name = record->m_name;
            return true;
        }
    }
    return false;
}

void appendTimeoutEntry(flex_string& names, const char* name, int threadId) {
    char id[16];
    std::snprintf(id, sizeof id, "(%d)", threadId);
    names += name;
    names += id;
}

bool ThreadManagerInternal::getTimeoutThreads(flex_string& names) {
    CGuard guard(m_mutex);
    names.clear();
    std::uint64_t now = CTime::getTickMs();
    bool found = false;
    for (ThreadInternal* record = m_head; record; record = record->m_next) {
        CGuard recordGuard(record->m_mutex);
        if (deadlinePassed(record->m_deadline, now)) {
            appendTimeoutEntry(names, record->m_name, record->m_threadId);
            found = true;
        }
    }
    return found;
}

bool ThreadManagerInternal::getThreadInfoList(std::list<ThreadInfo>& list) {
    CGuard guard(m_mutex);
    if (!m_head)
        return false;
    ThreadInfo info;
    std::memset(&info, 0, sizeof info);
    std::uint64_t now = CTime::getTickMs();
    for (ThreadInternal* record = m_head; record; record = record->m_next) {
        // The record's name is NUL-padded to its end already.
        std::memcpy(info.name, record->m_name, sizeof info.name);
        info.threadId = record->m_threadId;
        info.stackSize = record->m_stackSize;
        info.priority = static_cast<unsigned int>(record->m_priority) & 0x7F;
        info.realtime = static_cast<unsigned int>(record->m_policy) & 1;
        info.timedOut = deadlinePassed(record->m_deadline, now);
        list.push_back(info);
    }
    return true;
}

} // namespace Kernix
} // namespace Marlox
