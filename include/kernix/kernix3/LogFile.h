// The log file writer. In the plain save mode (the default) the file is
// appended to and, once it has reached its size limit, emptied and written
// anew. Failures are reported on standard output, never through the log.
#pragma once

#include <cstdint>
#include <string>

#include "LogTypes.h"

namespace Marlox {
namespace Kernix {

class CMutex;

// Appends length bytes of line. 0 when written, -1 when no path is set or
// the file cannot be opened.
int writeLogFile(const char* line, int length, const LogDate* date);

// Checks s_logPath after it was set and derives the folder search pattern.
// Call with the file lock held.
void checkLogPath();

// Rotating save modes, with the file lock held. A rotated file is named
// the log path followed by "_yyyy-MM-dd_n": the date of its content and a
// running number that starts at 0 for each date.
//
// Sets name to the log path with the suffix for date and the next free
// number of that date in the log folder.
void makeRotatedLogName(const LogDate* date, std::string& name);
// When more than s_logFileMaxNumber rotated files lie in the log folder,
// deletes the one written longest ago: one per call. Other files, the log
// file itself among them, never count and are never deleted.
void limitLogFileCount();

// Closes the open file; its counted size and date stay.
void closeLogFile();

// The writer's state, for the logfilter command and the rotation; created
// on first use, valid until the log ends (ProcessLifetime.h).
CMutex& logFileMutex();        // guards the open file, its size and date, path and pattern
std::string& logFilePath();    // "" writes no file
std::string& logDirPattern();  // the log file's folder followed by "*"
extern std::int32_t s_logFileMaxSize;    // bytes, 0 means no limit
extern std::int32_t s_logFileMaxNumber;  // files kept when rotating, 0 means no limit
extern bool s_saveNone;                  // plain save mode
extern bool s_saveByDay;                 // rotating modes: also at a change of date

} // namespace Kernix
} // namespace Marlox
