// ProcessInstance<T>: one process-wide T, created on first use and destroyed
// at the library's end (ProcessLifetime.h).
//
// The first call creates the object under a creation lock of its own and
// registers an exit handler with atProcessEnd that empties the holder and
// ends the object; later calls read the holder without a lock. When the
// handler cannot be registered, the failure function given to the call that
// created the object runs (it logs "atexit failed!") and the object is never
// destroyed. Once the object has ended, get returns null: it is not created
// again.
//
// Ending an object deletes it, unless an overload of endProcessInstance for
// its type decides otherwise.
#pragma once

#include <atomic>

#include "Mutex.h"
#include "ProcessLifetime.h"

namespace Marlox {
namespace Kernix {

template <class T>
void endProcessInstance(T* object) {
    delete object;
}

template <class T>
class ProcessInstance {
public:
    static T* get(void (*atexitFailed)()) {
        T* held = s_held.load(std::memory_order_acquire);
        if (held || s_ended.load(std::memory_order_acquire))
            return held;
        static CMutex creation;
        CGuard guard(creation);
        held = s_held.load(std::memory_order_relaxed);
        if (!held && !s_ended.load(std::memory_order_relaxed)) {
            held = new T();
            s_held.store(held, std::memory_order_release);
            if (!atProcessEnd(&destroy) && atexitFailed)
                atexitFailed();
        }
        return held;
    }

private:
    static void destroy() {
        s_ended.store(true, std::memory_order_release);
        if (T* held = s_held.exchange(nullptr, std::memory_order_acq_rel))
            endProcessInstance(held);
    }

    static inline std::atomic<T*> s_held{nullptr};
    static inline std::atomic<bool> s_ended{false};
};

} // namespace Kernix
} // namespace Marlox
