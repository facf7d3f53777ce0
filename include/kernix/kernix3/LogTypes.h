// Types shared by every layer of the log.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

// A line is dropped when its level is above the threshold (4 at start).
enum LogLevel {
    levelNone = 0,
    levelFatal = 1,
    levelError = 2,
    levelWarn = 3,
    levelInfo = 4,
    levelTrace = 5,
    levelDebug = 6
};

// The 13 layout flags, one byte each, non-zero meaning set.
struct PrintOptionFlags {
    char hideTime;        // a single blank replaces the time of day
    char noColor;         // the console colour is left alone
    char hideModule;
    char hideLevel;
    char hideThreadId;
    char hideVersion;
    char showFunction;    // the only one of bytes 0..8 that adds a piece
    char hideFile;
    char hideLine;
    char showDate;        // date before the time
    char showMillisecond;
    char taggedFormat;    // "|T: ... L:... F:...|m:" layout
    char noLogFile;       // read by the log core only
};

// The caller's 32-byte option record: the flags, then bytes nobody reads.
struct PrintOptions {
    PrintOptionFlags flags;
    char reserved[19];
};

// Local time a line's prefix was built at.
struct LogLocalTime {
    std::int32_t year;
    std::int32_t month;       // 1..12
    std::int32_t day;         // 1..31
    std::int32_t weekday;     // 0 is Sunday
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t millisecond;
    std::int32_t unused[4];   // always 0
};

// Date handed with each line to the log file writer.
struct LogDate {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t weekday;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t unused;      // 0
};

static_assert(sizeof(PrintOptionFlags) == 13, "13 flag bytes");
static_assert(sizeof(PrintOptions) == 32, "32-byte option record");
static_assert(sizeof(LogLocalTime) == 48, "twelve integers");
static_assert(sizeof(LogDate) == 32, "eight integers");

} // namespace Kernix
} // namespace Marlox
