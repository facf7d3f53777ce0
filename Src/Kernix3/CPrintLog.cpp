#include "CPrintLog.h"

#include "LogMessage.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Marlox {
namespace Kernix {

int g_logLevel = 4;
int g_moduleMode = 2;
int g_lineStart = 1;
int g_colorReset = 1;

namespace {

PrintOptionFlags g_printOption = {};

const char* const g_levelNames[7] = {"", "fatal ", "error ", "warn ", "info ", "trace ", "debug "};
const unsigned short g_levelColors[7] = {0, 5, 4, 6, 2, 7, 3};
// A level outside the tables prints no name in the console's default colour.
const unsigned short kDefaultAttribute = 7;

const char* levelName(int level) {
    return level >= 0 && level <= 6 ? g_levelNames[level] : "";
}

unsigned short levelColor(int level) {
    return level >= 0 && level <= 6 ? g_levelColors[level] : kDefaultAttribute;
}

HANDLE g_console = nullptr;
// Set once the retained handle refused the attribute query: it is a pipe, a
// file or a device, and asking again on every line only costs.
bool g_notConsole = false;
unsigned short g_savedAttributes = 0;
// Set only when attributes were read and a colour was set: restoring
// anything else could leave the console black on black.
bool g_colorSaved = false;

bool realGetAttributes(unsigned short* attribute) {
    if (g_notConsole)
        return false;
    if (!g_console)
        g_console = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!g_console)
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(g_console, &info)) {
        g_notConsole = true;
        return false;
    }
    *attribute = info.wAttributes;
    return true;
}

void realSetAttributes(unsigned short attribute) {
    if (!g_console)
        g_console = GetStdHandle(STD_OUTPUT_HANDLE);
    if (g_console)
        SetConsoleTextAttribute(g_console, attribute);
}

KernixConsoleHooks g_hooks = {realGetAttributes, realSetAttributes};

const char* text(const char* s) { return s ? s : ""; }

// Bounded append: a piece that does not fit is cut at the end of the space,
// and only the characters written count.
class PrefixWriter {
public:
    PrefixWriter(char* buffer, int size) : m_buffer(buffer), m_size(size > 0 ? size : 0) {}

    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        int room = m_size - m_length;
        if (room <= 0)
            return;
        va_list args;
        va_start(args, format);
        // room + 1: the caller's buffer is one byte longer than the size.
        int n = vsnprintf(m_buffer + m_length, room + 1, format, args);
        va_end(args);
        if (n > 0)
            m_length += n < room ? n : room;
    }

    int length() const { return m_length; }

private:
    char* m_buffer;
    int m_size;
    int m_length = 0;
};

} // namespace

void Kernix_setConsoleHooks(const KernixConsoleHooks* hooks) {
    if (hooks)
        g_hooks = *hooks;
    else
        g_hooks = {realGetAttributes, realSetAttributes};
}

PrintOptionFlags* Kernix_getPrintOption() { return &g_printOption; }

void Kernix_setcolor(unsigned short attribute) {
    unsigned short current = 0;
    if (!g_hooks.getAttributes(&current))
        return;
    g_savedAttributes = current;
    fflush(stdout);
    g_hooks.setAttributes(attribute);
    g_colorSaved = true;
}

void Kernix_restorecolor() {
    if (!g_colorSaved)
        return;
    fflush(stdout);
    g_hooks.setAttributes(g_savedAttributes);
    g_colorSaved = false;
}

void Kernix_resetcolor() {
    if (g_lineStart == 0)
        return;
    if (g_printOption.noColor && g_colorReset == 1)
        return;
    Kernix_restorecolor();
    g_colorReset = 1;
}

LogLocalTime* Kernix_getLocalTime(LogLocalTime* localTime) {
    std::memset(localTime, 0, sizeof(*localTime));
    SYSTEMTIME now;
    GetLocalTime(&now);
    localTime->year = now.wYear;
    localTime->month = now.wMonth;
    localTime->day = now.wDay;
    localTime->weekday = now.wDayOfWeek;
    localTime->hour = now.wHour;
    localTime->minute = now.wMinute;
    localTime->second = now.wSecond;
    localTime->millisecond = now.wMilliseconds;
    return localTime;
}

int Kernix_getThreadId() { return static_cast<int>(GetCurrentThreadId()); }

int Kernix_baseNameIndex(const char* path) {
    if (!path)
        return -1;
    const char* last = std::strrchr(path, '\\');
    if (!last || last[1] == '\0')
        return -1;
    return static_cast<int>(last - path) + 1;
}

int Kernix_logOptionControl(char* buffer, int size, int level, const char* module,
                            const char* file, const char* func, int line,
                            const char* version, LogLocalTime* localTime) {
    LogLocalTime now;
    Kernix_getLocalTime(&now);
    if (localTime)
        *localTime = now;
    if (g_lineStart == 0)
        return 0;

    const PrintOptionFlags& o = g_printOption;
    if (!o.noColor) {
        Kernix_setcolor(levelColor(level));
        g_colorReset = 0;
    }

    const bool tagged = o.taggedFormat != 0;
    PrefixWriter w(buffer, size);
    w.add("[");
    if (tagged)
        w.add("|T: ");
    if (o.showDate)
        w.add("%04d-%02d-%02dT", now.year, now.month, now.day);
    if (o.hideTime)
        w.add(" ");
    else if (o.showMillisecond)
        w.add("%02d:%02d:%02d.%03d ", now.hour, now.minute, now.second, now.millisecond);
    else
        w.add("%02d:%02d:%02d ", now.hour, now.minute, now.second);
    if (!o.hideLevel)
        w.add(tagged ? "L:%s|" : "%s", levelName(level));
    if (!o.hideModule)
        w.add(tagged ? "[%s] " : "%s", text(module));
    if (!o.hideVersion) {
        if (tagged)
            w.add("[ver:%s] ", text(version));
        else if (version && *version && std::strcmp(version, "Unknown") != 0)
            w.add(":%s ", version);
        else
            w.add(" ");
    } else if (!tagged && !o.hideModule) {
        w.add(" ");
    }
    if (!o.hideThreadId)
        w.add(tagged ? "tid:%d " : "%d ", Kernix_getThreadId());
    if (!o.hideFile)
        w.add(tagged ? "F:%s|" : "%s:", text(file));
    if (!o.hideLine)
        w.add(tagged ? "l:%d|" : "%d", line);
    if (o.showFunction)
        w.add(tagged ? "f:%s|" : " %s", text(func));
    if (tagged)
        w.add("m:");
    w.add("]");
    return w.length();
}

int Kernix_outputLog(int level, const char* line) {
    OutputDebugStringA(line);
    return fputs(line, stdout);
}

int appendLogMessage(char* buffer, int length, int size, const char* format, va_list args) {
    int room = size - length;
    int n = vsnprintf(buffer + length, room + 1, format ? format : "", args);
    bool cut = n > room;
    length = cut ? size : length + (n > 0 ? n : 0);
    g_lineStart = (cut || (length > 0 && buffer[length - 1] == '\n')) ? 1 : 0;
    return length;
}

int Kernix_printLog(int level, const char* module, const char* file, const char* func,
                    int line, const char* version, const char* format, ...) {
    if (level == 6)
        level = 5;
    if (level > g_logLevel || g_moduleMode == 0)
        return 0;
    if (file) {
        int index = Kernix_baseNameIndex(file);
        if (index >= 0)
            file += index;
    }

    char buffer[8192] = {};
    const int size = 8191;
    int length = Kernix_logOptionControl(buffer, size, level, module, file, func, line,
                                         version, nullptr);
    va_list args;
    va_start(args, format);
    length = appendLogMessage(buffer, length, size, format, args);
    va_end(args);
    Kernix_outputLog(level, buffer);
    Kernix_resetcolor();
    return length;
}

} // namespace Kernix
} // namespace Marlox
