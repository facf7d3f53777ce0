// CSemaphore: the library's counting semaphore over a Windows semaphore
// (maximum count 2147483647). No lock of its own: every operation may be
// called from any thread at once, but none may wait while it is destroyed.
// The waiting operations return 0 when they took a count and -1 otherwise
// (time-out or failure); a missing handle is an assertion.
#pragma once

namespace Marlox {
namespace Kernix {

struct SemaphoreInternal;

class CSemaphore {
public:
    explicit CSemaphore(int count);
    ~CSemaphore();

    // Waits without a time limit.
    int pend();
    // Waits at most that long; 0xFFFFFFFF means no limit, 0 does not wait.
    int pend(unsigned int milliseconds);
    // Takes a count only when one is available.
    int tryPend();
    // Adds one count: 0, or -1 when the platform refuses (count at maximum).
    int post();

    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

private:
    SemaphoreInternal* m_internal;
};

} // namespace Kernix
} // namespace Marlox
