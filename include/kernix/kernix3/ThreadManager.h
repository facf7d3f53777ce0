// CThreadManager: the public face of the thread registry
// (ThreadManagerInternal.h), one process-wide object that forwards to it.
#pragma once

#include <list>

#include "KernixString.h"
#include "ThreadManagerInternal.h"

namespace Marlox {
namespace Kernix {

class CThreadManager {
public:
    // The process-wide facade, created on first use (with the registry),
    // destroyed at the library's end (ProcessLifetime.h), null after that;
    // its destruction leaves the registry alone.
    static CThreadManager* instance();

    CThreadManager();

    void registerMainThread();
    void dumpThreads();
    bool getThreadNameByID(int threadId, flex_string& name);
    bool getTimeoutThreads(flex_string& names);
    // A thread with that id is inside its threadProc.
    bool hasThread(int threadId);
    bool getThreadInfoList(std::list<ThreadInfo>& list);

    CThreadManager(const CThreadManager&) = delete;
    CThreadManager& operator=(const CThreadManager&) = delete;

private:
    ThreadManagerInternal* m_internal;
};

} // namespace Kernix
} // namespace Marlox
