#include "ThreadLoadingController.h"

#include <climits>

#include "ProcessInstance.h"
#include "ThreadInternal.h"

namespace Marlox {
namespace Kernix {

namespace {

void reportAtexitFailure() {
    KERNIX_THREAD_LOG(4, "Marlox::Kernix::CThreadLoadingController::instance", "atexit failed!\n");
}

void countUp(std::int32_t& count) {
    if (count < INT32_MAX)
        ++count;
}

} // namespace

CThreadLoadingController* CThreadLoadingController::instance() {
    return ProcessInstance<CThreadLoadingController>::get(&reportAtexitFailure);
}

CThreadLoadingController::CThreadLoadingController()
    : CThread("ThreadLoadingControl", 1, policyRealtime, 0) {}

CThreadLoadingController::~CThreadLoadingController() { finishThread(); }

void CThreadLoadingController::addLoad(int key, int firstShare, int secondShare) {
    {
        CGuard guard(m_mutex);
        m_loads[key] = LoadControlEntry{firstShare, secondShare, 0, 0};
    }
    if (isThreadOver())
        createThread();
}

void CThreadLoadingController::removeLoad(int key) {
    bool empty;
    {
        CGuard guard(m_mutex);
        m_loads.erase(key);
        empty = m_loads.empty();
    }
    if (!empty || isThreadOver())
        return;
    destroyThread();
    // An addLoad during the stop saw the thread still ending and left it.
    {
        CGuard guard(m_mutex);
        empty = m_loads.empty();
    }
    if (!empty && isThreadOver())
        createThread();
}

void CThreadLoadingController::step(LoadControlEntry& entry) {
    if (static_cast<std::int64_t>(entry.firstShare) * entry.secondCount >
        static_cast<std::int64_t>(entry.secondShare) * entry.firstCount)
        countUp(entry.firstCount);
    else
        countUp(entry.secondCount);
    if (entry.firstCount == entry.firstShare && entry.secondCount == entry.secondShare) {
        entry.firstCount = 0;
        entry.secondCount = 0;
    }
}

void CThreadLoadingController::threadProc() {
    while (looping()) {
        {
            CGuard guard(m_mutex);
            for (auto& load : m_loads)
                step(load.second);
        }
        sleep(1);
    }
}

} // namespace Kernix
} // namespace Marlox
