#include "ProcessLifetime.h"

#include <atomic>

#include "Mutex.h"

namespace Marlox {
namespace Kernix {

namespace {

// The library's end: built before the statics of default priority, so
// destroyed after them and after every exit handler registered later.
class ProcessEnd {
public:
    ProcessEnd() : m_count(0), m_open(true) {}

    ~ProcessEnd() {
        runEnds(endBeforeLog);
        runEnds(endLast);
        CGuard guard(m_mutex);
        m_open = false;
    }

    bool add(void (*end)(), ProcessEndOrder order) {
        // Zero before the constructor has run: nothing to lock yet.
        if (!m_open)
            return false;
        CGuard guard(m_mutex);
        if (!m_open || m_count == kMaxEnds)
            return false;
        m_ends[m_count++] = Entry{end, order};
        return true;
    }

    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

private:
    struct Entry {
        void (*end)();
        ProcessEndOrder order;
    };

    // The newest entry of that order, taken out of the table; null when
    // there is none. An end may register another, which then runs next.
    void (*takeNewest(ProcessEndOrder order))() {
        CGuard guard(m_mutex);
        for (int i = m_count - 1; i >= 0; --i) {
            if (m_ends[i].order != order)
                continue;
            void (*end)() = m_ends[i].end;
            for (int j = i + 1; j < m_count; ++j)
                m_ends[j - 1] = m_ends[j];
            --m_count;
            return end;
        }
        return nullptr;
    }

    // Each end runs outside the lock: it may stop threads that register.
    void runEnds(ProcessEndOrder order) {
        while (void (*end)() = takeNewest(order))
            end();
    }

    static const int kMaxEnds = 32;

    CMutex m_mutex;
    Entry m_ends[kMaxEnds];
    int m_count;
    std::atomic<bool> m_open;
};

__attribute__((init_priority(102))) ProcessEnd s_processEnd;

} // namespace

bool atProcessEnd(void (*end)(), ProcessEndOrder order) {
    return end && s_processEnd.add(end, order);
}

} // namespace Kernix
} // namespace Marlox
