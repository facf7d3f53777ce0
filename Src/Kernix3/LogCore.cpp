#include "PrintLog.h"

#include <cstdio>
#include <cstring>
#include <list>

#include "CPrintLog.h"
#include "LogFile.h"
#include "LogMessage.h"
#include "LogOptions.h"
#include "LogState.h"
#include "Mutex.h"

namespace Marlox {
namespace Kernix {

bool s_moduleFilterActive = false;
bool s_statisticsOn = false;

namespace {

PrintOptions s_printOptions = {};

typedef std::map<std::string, std::uint64_t> ModuleStatistics;

bool moduleSwitchedOff(LogState& state, const char* module) {
    CGuard guard(state.switchMutex);
    std::map<std::string, bool>::const_iterator it = state.moduleSwitches.find(module);
    return it != state.moduleSwitches.end() && !it->second;
}

const char* fileBaseName(const char* file) {
    if (!file)
        return "";
    const char* last = std::strrchr(file, '\\');
    return last ? last + 1 : file;
}

const unsigned kMaxCount = 4294967295u;

} // namespace

int vprintLog(int level, const char* module, const char* file, const char* func, int line,
              const char* version, const char* format, va_list args) {
    if (level > g_logLevel || g_moduleMode == 0)
        return 0;
    LogStateHold state;
    if (!state)
        return 0;
    if (g_moduleMode == 1 && s_moduleFilterActive && module && moduleSwitchedOff(*state, module))
        return 0;
    const char* shownVersion = version && !s_printOptions.flags.hideVersion ? version : "";
    const char* fileName = fileBaseName(file);
    if (level > g_logLevel)
        return 0;

    char buffer[8192] = {};
    const int size = 8191;
    LogLocalTime time;
    int length = Kernix_logOptionControl(buffer, size, level, module, fileName, func, line,
                                         shownVersion, &time);
    LogDate date = {time.year, time.month, time.day, time.weekday,
                    time.hour, time.minute, time.second, 0};
    length = appendLogMessage(buffer, length, size, format, args);

    deliverLogLine(*state, level, buffer);
    Kernix_resetcolor();
    if (!s_printOptions.flags.noLogFile)
        writeLogFile(state->file, buffer, length, &date);
    if (s_statisticsOn)
        addLogStatistics(*state, module, static_cast<std::uint32_t>(length));
    return length;
}

int printLog(int level, const char* module, const char* file, const char* func, int line,
             const char* version, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vprintLog(level, module, file, func, line, version, format, args);
    va_end(args);
    return length;
}

#define KERNIX_LEVEL_FUNCTION(name, level)                                            \
    int name(const char* format, ...) {                                               \
        va_list args;                                                                 \
        va_start(args, format);                                                       \
        int length = vprintLog(level, "Unknown", "Unknown", "", 0, "", format, args); \
        va_end(args);                                                                 \
        return length;                                                                \
    }

KERNIX_LEVEL_FUNCTION(printDebug, levelTrace)
KERNIX_LEVEL_FUNCTION(printTrace, levelTrace)
KERNIX_LEVEL_FUNCTION(printInfo, levelInfo)
KERNIX_LEVEL_FUNCTION(printWarn, levelWarn)
KERNIX_LEVEL_FUNCTION(printError, levelError)
KERNIX_LEVEL_FUNCTION(printFatal, levelFatal)
KERNIX_LEVEL_FUNCTION(logDebug, levelTrace)
KERNIX_LEVEL_FUNCTION(logTrace, levelTrace)
KERNIX_LEVEL_FUNCTION(logInfo, levelInfo)
KERNIX_LEVEL_FUNCTION(logWarn, levelWarn)
KERNIX_LEVEL_FUNCTION(logError, levelError)
KERNIX_LEVEL_FUNCTION(logFatal, levelFatal)

#undef KERNIX_LEVEL_FUNCTION

#define KERNIX_MODULE_FUNCTION(name)                                                     \
    int name(int level, const char* module, const char* format, ...) {                   \
        if (level < levelFatal || level > levelDebug)                                    \
            return 0;                                                                    \
        va_list args;                                                                    \
        va_start(args, format);                                                          \
        int length = vprintLog(level, module, "Unknown", "", 0, "", format, args);       \
        va_end(args);                                                                    \
        return length;                                                                   \
    }

KERNIX_MODULE_FUNCTION(printModule)
KERNIX_MODULE_FUNCTION(logModule)

#undef KERNIX_MODULE_FUNCTION

void setLogLevel(int level) { g_logLevel = level; }

int getLogLevel() { return g_logLevel; }

void setPrintOptions(PrintOptions options) {
    s_printOptions = options;
    *Kernix_getPrintOption() = options.flags;
}

void setPrintOptionFlag(char PrintOptionFlags::*flag, char value) {
    s_printOptions.flags.*flag = value;
    Kernix_getPrintOption()->*flag = value;
}

int getPrintOptions(PrintOptions* options) {
    *options = s_printOptions;
    return 0;
}

int setPrintFunction(PrintFunction function) {
    LogStateHold state;
    if (state) {
        CGuard guard(state->printFunctionMutex);
        state->printFunction = function;
    }
    return 0;
}

bool attachPrintFunction(PrintFunction function) {
    LogStateHold state;
    if (!state)
        return false;
    CGuard guard(state->listMutex);
    std::list<PrintFunction>& list = state->printFunctionList;
    for (const PrintFunction& attached : list) {
        if (attached == function)
            return false;
    }
    list.push_back(function);
    return true;
}

bool detachPrintFunction(PrintFunction function) {
    LogStateHold state;
    if (!state)
        return false;
    CGuard guard(state->listMutex);
    std::list<PrintFunction>& list = state->printFunctionList;
    for (std::list<PrintFunction>::iterator it = list.begin(); it != list.end(); ++it) {
        if (*it == function) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

void deliverLogLine(int level, const char* line) {
    LogStateHold state;
    if (state)
        deliverLogLine(*state, level, line);
}

void deliverLogLine(LogState& state, int level, const char* line) {
    PrintFunction replacement;
    {
        CGuard guard(state.printFunctionMutex);
        replacement = state.printFunction;
    }
    if (replacement.isEmpty())
        Kernix_outputLog(level, line);
    else
        replacement(line);

    std::list<PrintFunction> attached;
    {
        CGuard guard(state.listMutex);
        attached = state.printFunctionList;
    }
    for (const PrintFunction& function : attached)
        function(line);
}

void addLogStatistics(const char* module, std::uint32_t length) {
    LogStateHold state;
    if (state)
        addLogStatistics(*state, module, length);
}

void addLogStatistics(LogState& state, const char* module, std::uint32_t length) {
    if (!module || !*module)
        return;
    CGuard guard(state.statisticsMutex);
    ModuleStatistics& statistics = state.moduleStatistics;
    ModuleStatistics::iterator it = statistics.find(module);
    if (it == statistics.end()) {
        statistics[module] = length;
    } else if (kMaxCount - it->second >= length) {
        it->second += length;
    } else {
        it->second = kMaxCount;
    }
}

std::map<std::string, std::uint64_t> getLogStatistics() {
    LogStateHold state;
    if (!state)
        return ModuleStatistics();
    CGuard guard(state->statisticsMutex);
    return state->moduleStatistics;
}

void setModuleSwitch(const std::string& module, bool on) {
    LogStateHold state;
    if (!state)
        return;
    CGuard guard(state->switchMutex);
    state->moduleSwitches[module] = on;
}

bool getModuleSwitch(const std::string& module, bool* on) {
    LogStateHold state;
    if (!state)
        return false;
    CGuard guard(state->switchMutex);
    std::map<std::string, bool>::const_iterator it = state->moduleSwitches.find(module);
    if (it == state->moduleSwitches.end())
        return false;
    if (on)
        *on = it->second;
    return true;
}

namespace {

char printable(unsigned char byte) { return byte >= 32 && byte <= 122 ? byte : '.'; }

} // namespace

void printHex(const void* data, int count) {
    if (!data || count <= 0)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    int offset = 0;
    for (; offset + 16 <= count; offset += 16) {
        logTrace("%p: ", static_cast<const void*>(bytes + offset));
        for (int i = 0; i < 16; ++i)
            logTrace("%02x ", bytes[offset + i]);
        logTrace("  ");
        for (int i = 0; i < 16; ++i)
            logTrace("%c", printable(bytes[offset + i]));
        logTrace("\n");
        if (offset % 512 == 496)
            logTrace("\n");
    }
    if (offset < count) {
        logTrace("%p: ", static_cast<const void*>(bytes + offset));
        for (int i = 0; i < 16; ++i) {
            if (offset + i < count)
                logTrace("%02x ", bytes[offset + i]);
            else
                logTrace("   ");
        }
        logTrace("  ");
        for (int i = offset; i < count; ++i)
            logTrace("%c", printable(bytes[i]));
        logTrace("\n");
    }
}

void dumpHex(const void* data, int count) { printHex(data, count); }

int formatLogTag(const char* tag, char* buffer, std::uint32_t maximum) {
    if (!buffer)
        return 0;
    std::size_t length = tag ? std::strlen(tag) : 0;
    if (length > maximum)
        length = maximum;
    buffer[0] = '[';
    if (length)
        std::memcpy(buffer + 1, tag, length);
    buffer[length + 1] = ']';
    buffer[length + 2] = ' ';
    return static_cast<int>(length + 3);
}

} // namespace Kernix
} // namespace Marlox
