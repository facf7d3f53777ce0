// ProcessInstance<T>: one process-wide T, created on first use and destroyed
// at unload.
//
// The first call creates the object under a creation lock of its own and
// registers an exit handler with atexit that empties the holder and deletes
// the object; later calls read the holder without a lock. When atexit refuses
// the handler, the failure function given to the call that created the object
// runs (it logs) and the object is never destroyed.
//
// In a library the exit handlers run at its unload, last registered first:
// the object goes before its creation lock.
#pragma once

#include <atomic>
#include <cstdlib>

#include "Mutex.h"

namespace Marlox {
namespace Kernix {

template <class T>
class ProcessInstance {
public:
    static T* get(void (*atexitFailed)()) {
        T* held = s_held.load(std::memory_order_acquire);
        if (held)
            return held;
        static CMutex creation;
        CGuard guard(creation);
        held = s_held.load(std::memory_order_relaxed);
        if (!held) {
            held = new T();
            s_held.store(held, std::memory_order_release);
            if (std::atexit(&destroy) != 0 && atexitFailed)
                atexitFailed();
        }
        return held;
    }

private:
    static void destroy() { delete s_held.exchange(nullptr, std::memory_order_acq_rel); }

    static inline std::atomic<T*> s_held{nullptr};
};

} // namespace Kernix
} // namespace Marlox
