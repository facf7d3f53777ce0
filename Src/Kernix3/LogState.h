// Internal: the log's process-wide state, everything of the log that has a
// lifetime, created by the first call that needs it and ended last of the
// library's objects (ProcessLifetime.h).
//
// Every call that reads or changes the state takes a LogStateHold for its
// whole length. Once the log has ended a hold is empty and the call does
// nothing; the end waits for the holds under way before the state goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>

#include "LogTypes.h"
#include "Mutex.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

// The log file writer's state, all of it guarded by its lock.
struct LogFileState {
    ~LogFileState();  // closes the file

    CMutex mutex;
    std::string path;        // "" writes no file
    std::string dirPattern;  // the file's folder followed by "*"
    FILE* file = nullptr;
    // Bytes written since the file was opened or emptied, plus the size
    // found at the first write in the plain save mode.
    std::int32_t size = 0;
    LogDate date = {};     // date of the open file
    bool checked = false;  // the first write has dealt with an earlier file
};

struct LogState {
    // Each line searches the switches while the logfilter command may change
    // them, so they have a lock of their own.
    CMutex switchMutex;
    std::map<std::string, bool> moduleSwitches;
    // The print function is copied under its lock and called outside it.
    CMutex printFunctionMutex;
    PrintFunction printFunction;
    CMutex listMutex;
    std::list<PrintFunction> printFunctionList;
    CMutex statisticsMutex;
    std::map<std::string, std::uint64_t> moduleStatistics;
    LogFileState file;
};

class LogStateHold {
public:
    // Creates the state on first use; empty once the log has ended.
    LogStateHold();
    ~LogStateHold();

    explicit operator bool() const { return m_state != nullptr; }
    LogState* operator->() const { return m_state; }
    LogState& operator*() const { return *m_state; }

    LogStateHold(const LogStateHold&) = delete;
    LogStateHold& operator=(const LogStateHold&) = delete;

private:
    LogState* m_state;
};

// The state, created on first use, for a caller that holds it or that runs
// before the library's end.
LogState& logState();

// The steps of a line, for a caller that holds the state already (one hold
// a line); the public forms in PrintLog.h and LogFile.h take their own.
void deliverLogLine(LogState& state, int level, const char* line);
int writeLogFile(LogFileState& log, const char* line, int length, const LogDate* date);
void addLogStatistics(LogState& state, const char* module, std::uint32_t length);

} // namespace Kernix
} // namespace Marlox
