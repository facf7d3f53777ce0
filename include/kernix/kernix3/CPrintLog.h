// The lowest layer of the log: the settings every line depends on, the
// bracketed line prefix, console colour by level, and the default output to
// the debugger and standard output. Kernix_printLog is a self-contained entry
// that bypasses the log file, the print functions and the statistics.
//
// Prefix, plain layout:  [HH:MM:SS level MODULE:ver tid file:line]
// e.g. "[10:20:30 error NET:1.2 4660 Socket:88]"; the tagged layout reads
// "[|T: 2021-06-15T10:20:30.123 L:error |[NET] [ver:1.2] tid:4660 F:Socket|l:88|f:Socket::open|m:]".
#pragma once

#include "LogTypes.h"

namespace Marlox {
namespace Kernix {

// Process-wide state, plain values without a lock.
extern int g_logLevel;     // threshold, 4 at start
extern int g_moduleMode;   // 0 all off, 1 per-module switches, 2 all on (start)
extern int g_lineStart;    // 1 when the last text ended a line
extern int g_colorReset;   // 1 when the colour was restored after the last line

// Length of the printed line, 0 when dropped. Level 6 counts as 5 here.
int Kernix_printLog(int level, const char* module, const char* file, const char* func,
                    int line, const char* version, const char* format, ...);

// Writes the prefix of a new line (at most size characters) and returns its
// length; 0 and nothing written while the previous text left the line open.
// The time read is stored in *localTime when given, in both cases.
int Kernix_logOptionControl(char* buffer, int size, int level, const char* module,
                            const char* file, const char* func, int line,
                            const char* version, LogLocalTime* localTime);

// Default output: debugger output, then standard output (no flush).
int Kernix_outputLog(int level, const char* text);

// Restores the console colour once the line is finished.
void Kernix_resetcolor();

PrintOptionFlags* Kernix_getPrintOption();

void Kernix_setcolor(unsigned short attribute);
void Kernix_restorecolor();

LogLocalTime* Kernix_getLocalTime(LogLocalTime* localTime);
int Kernix_getThreadId();

// Index just after the last '\\'; -1 when there is none or it ends the path.
int Kernix_baseNameIndex(const char* path);

// Console attribute access. Tests replace it to watch colours while standard
// output is redirected; null hooks restore the real console.
struct KernixConsoleHooks {
    bool (*getAttributes)(unsigned short* attribute);  // false: no console
    void (*setAttributes)(unsigned short attribute);
};
void Kernix_setConsoleHooks(const KernixConsoleHooks* hooks);

} // namespace Kernix
} // namespace Marlox
