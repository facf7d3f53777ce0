// CThreadLoadingController: a process-wide thread with a table of keyed
// entries, each of which splits the controller's one-millisecond ticks
// between two kinds in a given proportion.
//
// The thread ("ThreadLoadingControl", realtime, so time critical) is started
// by the first addLoad and stopped by the removeLoad that empties the table;
// whenever the table is left non-empty it runs. Once a millisecond it steps
// every entry in ascending key order under the table's lock.
#pragma once

#include <cstdint>
#include <map>

#include "Mutex.h"
#include "Thread.h"

namespace Marlox {
namespace Kernix {

struct LoadControlEntry {
    std::int32_t firstShare;   // ticks of each cycle for the first kind
    std::int32_t secondShare;  // ticks of each cycle for the second kind
    std::int32_t firstCount;   // ticks given so far in the cycle
    std::int32_t secondCount;
};

class CThreadLoadingController : public CThread {
public:
    // The process-wide controller, created on first use without starting its
    // thread, destroyed at the library's end (ProcessLifetime.h); null after
    // that.
    static CThreadLoadingController* instance();

    CThreadLoadingController();
    // Stops the thread and waits for it before the table goes.
    ~CThreadLoadingController() override;

    // Enters the key, or replaces its entry and restarts its counts; starts
    // the thread when it is over.
    void addLoad(int key, int firstShare, int secondShare);
    // Erases the key (an absent one changes nothing); when that empties the
    // table, stops the thread and waits until its threadProc has returned.
    void removeLoad(int key);

    // One tick of an entry: to the first kind while its count, as a share of
    // its share, lags behind the second's (ties go to the second); both counts
    // go back to 0 once they equal the shares. Counts stop at INT32_MAX.
    static void step(LoadControlEntry& entry);

protected:
    void threadProc() override;

private:
    CMutex m_mutex;
    std::map<std::int32_t, LoadControlEntry> m_loads;
};

} // namespace Kernix
} // namespace Marlox
