#include "ThreadManager.h"

#include "ProcessInstance.h"
#include "ThreadInternal.h"

namespace Marlox {
namespace Kernix {

namespace {

void reportAtexitFailure() {
    KERNIX_THREAD_LOG(4, "Marlox::Kernix::CThreadManager::instance", "atexit failed!\n");
}

} // namespace

CThreadManager* CThreadManager::instance() {
    return ProcessInstance<CThreadManager>::get(&reportAtexitFailure);
}

CThreadManager::CThreadManager() : m_internal(ThreadManagerInternal::instance()) {}

void CThreadManager::registerMainThread() { m_internal->registerMainThread(); }

void CThreadManager::dumpThreads() { m_internal->dumpThreads(); }

bool CThreadManager::getThreadNameByID(int threadId, flex_string& name) {
    return m_internal->getThreadNameByID(threadId, name);
}

bool CThreadManager::getTimeoutThreads(flex_string& names) { return m_internal->getTimeoutThreads(names); }

bool CThreadManager::hasThread(int threadId) { return m_internal->findThread(threadId) != nullptr; }

bool CThreadManager::getThreadInfoList(std::list<ThreadInfo>& list) {
    return m_internal->getThreadInfoList(list);
}

} // namespace Kernix
} // namespace Marlox
