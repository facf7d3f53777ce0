// ThreadManagerInternal: the process-wide registry of the threads that
// CThread started, and ThreadInfo, the snapshot of one of them.
//
// A thread is listed from just before its threadProc runs until just after it
// returns, the most recently listed first. The registry owns no record: each
// belongs to its CThread. The reports change nothing in the registry.
//
// Lock order: the registry's lock before a thread record's, never the reverse.
#pragma once

#include <atomic>
#include <list>

#include "KernixString.h"
#include "Mutex.h"

namespace Marlox {
namespace Kernix {

struct ThreadInternal;
class CThread;
template <class T> class ProcessInstance;

struct ThreadInfo {
    char name[32];              // NUL-padded, the last character always NUL
    int threadId;
    int stackSize;
    unsigned int priority : 7;  // low 7 bits of the priority
    unsigned int realtime : 1;  // lowest bit of the policy
    unsigned int timedOut : 1;  // a deadline is set and has passed
};

class ThreadManagerInternal {
public:
    // The process-wide registry, created on first use, destroyed at the
    // library's end (ProcessLifetime.h); null after that.
    static ThreadManagerInternal* instance();

    // The calling thread becomes the main thread of the dump.
    void registerMainThread();

    // Links the record in at the head. Always true.
    bool addThread(ThreadInternal* record);
    // Unlinks the record; its own links are left as they were. Always true.
    bool removeThread(ThreadInternal* record);
    // The first listed record with that id, or null.
    ThreadInternal* findThread(int threadId);

    // Logs the table of threads at level 4: headings, the main thread's row
    // (-1 until registerMainThread), one row per listed thread.
    void dumpThreads();
    // The name of the first listed thread with that id; false, and the name
    // unchanged, when there is none.
    bool getThreadNameByID(int threadId, flex_string& name);
    // Every timed-out thread as its name and "(id)", without separators,
    // newest first. False, with an empty text, when none has timed out.
    bool getTimeoutThreads(flex_string& names);
    // Appends a snapshot of every listed thread, newest first; false, and the
    // list unchanged, when none is listed.
    bool getThreadInfoList(std::list<ThreadInfo>& list);

    ThreadManagerInternal(const ThreadManagerInternal&) = delete;
    ThreadManagerInternal& operator=(const ThreadManagerInternal&) = delete;

private:
    friend class ProcessInstance<ThreadManagerInternal>;
    friend class CThread;
    friend void endProcessInstance(ThreadManagerInternal* registry);

    ThreadManagerInternal();
    bool isListed(const ThreadInternal* record);

    ThreadInternal* m_head;
    CMutex m_mutex;
    std::atomic<int> m_mainThreadId;
};

// The registry's end: it is deleted only when no thread is listed, since a
// thread that its owner never stopped still leaves it when its procedure
// returns.
void endProcessInstance(ThreadManagerInternal* registry);

// Appends one entry of getTimeoutThreads: the name, then the id whole in
// parentheses.
void appendTimeoutEntry(flex_string& names, const char* name, int threadId);

} // namespace Kernix
} // namespace Marlox
