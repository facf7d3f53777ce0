// The render module's recursive lock and its scoped holder.
#pragma once

#include <windows.h>

class CTamoMutex {
public:
    CTamoMutex();
    virtual ~CTamoMutex();
    void Lock();
    // Never waits: true when the calling thread now holds the lock (also
    // when it held it already).
    bool TryLock();
    void Unlock();

    CTamoMutex(const CTamoMutex&) = delete;
    CTamoMutex& operator=(const CTamoMutex&) = delete;

private:
    CRITICAL_SECTION* m_pCriticalSection;
};

// Holds the mutex for its lifetime unless released early with Unlock.
class CTamoAutoMutexLock {
public:
    explicit CTamoAutoMutexLock(CTamoMutex* mutex);
    virtual ~CTamoAutoMutexLock();
    void Lock();
    void Unlock();

    CTamoAutoMutexLock(const CTamoAutoMutexLock&) = delete;
    CTamoAutoMutexLock& operator=(const CTamoAutoMutexLock&) = delete;

private:
    CTamoMutex* m_pMutex;
    int m_bLocked;
};
