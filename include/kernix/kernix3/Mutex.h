// CMutex: the library's recursive lock over a Windows critical section.
// CGuard: holds a CMutex for the lifetime of a block.
#pragma once

struct _RTL_CRITICAL_SECTION;

namespace Marlox {
namespace Kernix {

class CMutex {
public:
    CMutex();
    ~CMutex();

    // Blocks until the calling thread owns the lock; recursive. Always true.
    bool enter();
    // Never blocks: true when the calling thread now owns the lock
    // (also when it owned it already), false when another thread does.
    bool tryEnter();
    // Gives up one hold. Only the owning thread calls it. Always true.
    bool leave();

    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

private:
    _RTL_CRITICAL_SECTION* m_section;
};

// One hold for the whole life of the guard; no early release.
class CGuard {
public:
    explicit CGuard(CMutex& mutex);
    ~CGuard();

    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CMutex* m_mutex;
};

} // namespace Kernix
} // namespace Marlox
