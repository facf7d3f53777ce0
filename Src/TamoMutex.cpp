/*
 * Wraps a heap-allocated Windows critical section, which one thread may enter repeatedly if it
 * leaves as often; the scoped holder locks on construction, and its destructor unlocks unless
 * Unlock has already run.
 */
#include "TamoMutex.h"

CTamoMutex::CTamoMutex() : m_pCriticalSection(new CRITICAL_SECTION) {
    InitializeCriticalSection(m_pCriticalSection);
}

CTamoMutex::~CTamoMutex() {
    if (m_pCriticalSection) {
        DeleteCriticalSection(m_pCriticalSection);
        delete m_pCriticalSection;
        m_pCriticalSection = nullptr;
    }
}

void CTamoMutex::Lock() {
    if (m_pCriticalSection)
        EnterCriticalSection(m_pCriticalSection);
}

bool CTamoMutex::TryLock() {
    return m_pCriticalSection && TryEnterCriticalSection(m_pCriticalSection);
}

void CTamoMutex::Unlock() {
    if (m_pCriticalSection)
        LeaveCriticalSection(m_pCriticalSection);
}

CTamoAutoMutexLock::CTamoAutoMutexLock(CTamoMutex* mutex) : m_pMutex(mutex), m_bLocked(1) {
    Lock();
}

CTamoAutoMutexLock::~CTamoAutoMutexLock() {
    if (m_bLocked)
        Unlock();
}

void CTamoAutoMutexLock::Lock() { m_pMutex->Lock(); }

void CTamoAutoMutexLock::Unlock() {
    m_pMutex->Unlock();
    // Cleared so that the destructor does not leave the critical section a second time.
    m_bLocked = 0;
}
