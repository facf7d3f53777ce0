// The log: the interface the rest of the system logs through.
//
// printLog drops a line by level and module, builds it (prefix, then the
// message) in one 8192-byte buffer, hands it to the console output (or the
// print function that replaces it) and to every attached print function,
// appends it to the log file and counts it for the module statistics.
// A message that does not end in "\n" leaves the line open: the next call,
// from any thread, continues it without a prefix.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>

#include "Callback.h"
#include "LogTypes.h"

namespace Marlox {
namespace Kernix {

typedef CCallback<void(const char*)> PrintFunction;

// Formats follow C99 printf (%jd, %zu and the like): the build formats
// through the runtime layer's own printf, not the old system one.

// Full-form entry. Length of the line, 0 when it was dropped.
int printLog(int level, const char* module, const char* file, const char* func, int line,
             const char* version, const char* format, ...)
    __attribute__((format(gnu_printf, 7, 8)));
int vprintLog(int level, const char* module, const char* file, const char* func, int line,
              const char* version, const char* format, va_list args);

// Level functions: module and file "Unknown", line 0, empty function and
// version. The debug ones log at level 5, like the trace ones.
int printDebug(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int printTrace(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int printInfo(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int printWarn(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int printError(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int printFatal(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
// Level 1..6 from the caller, else 0 without logging.
int printModule(int level, const char* module, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));

int logDebug(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int logTrace(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int logInfo(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int logWarn(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int logError(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int logFatal(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int logModule(int level, const char* module, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));

void setLogLevel(int level);   // any value accepted
int getLogLevel();

void setPrintOptions(PrintOptions options);
int getPrintOptions(PrintOptions* options);   // 0

// An empty function restores the default console output. Returns 0.
int setPrintFunction(PrintFunction function);
// False when an equal function is attached already.
bool attachPrintFunction(PrintFunction function);
// Removes the first equal function; false when there is none.
bool detachPrintFunction(PrintFunction function);

// Hands a finished line to the print function (or the console) and to the
// attached functions.
void deliverLogLine(int level, const char* line);

// Bytes logged per module, saturating at 4294967295.
void addLogStatistics(const char* module, std::uint32_t length);
std::map<std::string, std::uint64_t> getLogStatistics();

// Hex dump at level 5: 16 bytes a row, address, hex and characters.
void printHex(const void* data, int count);
void dumpHex(const void* data, int count);

// Writes "[tag] " (at most maximum characters of the tag), no terminating
// zero; returns the count written.
int formatLogTag(const char* tag, char* buffer, std::uint32_t maximum);

// The "logfilter" command: one option with its values; argc 0 or a lone
// "-h" prints the usage text.
void setLogFilter(int argc, const char* const* argv);

// State the logfilter command changes.
void setModuleSwitch(const std::string& module, bool on);
// False when the module has no switch; else its state in *on.
bool getModuleSwitch(const std::string& module, bool* on);
extern bool s_moduleFilterActive;
extern bool s_statisticsOn;

} // namespace Kernix
} // namespace Marlox
