/*
 * Wraps Windows and C runtime calls in static functions; many pass their arguments straight on,
 * while others check input or turn failures into fixed results. The leading :: matters: inside the
 * class a plain Sleep or FreeLibrary would name the member and call itself without end.
 * GetModulePath gets the file name from the platform and has TamoCutToFolder shorten it. The only
 * state kept between calls is the function pointer in TimeBeginPeriod.
 */
#include "TamoSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

char* CTamoSystem::DupBuffer(const void* data, unsigned int count) {
    if (!data || count == 0)
        return nullptr;
    // count + 1 wraps for the largest count: refuse it rather than copy
    // into a zero-byte array.
    if (count == 0xFFFFFFFFu)
        return nullptr;
    // One byte more than the input, so copied text is terminated even when the input is not: 5
    // bytes give a 6-byte array.
    char* copy = new (std::nothrow) char[static_cast<std::size_t>(count) + 1];
    if (!copy)
        return nullptr;
    std::memset(copy, 0, static_cast<std::size_t>(count) + 1);
    std::memcpy(copy, data, count);
    return copy;
}

BOOL CTamoSystem::FreeLibrary(HMODULE module) { return ::FreeLibrary(module); }

int CTamoSystem::GetCpuCount(int limit) {
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof(info));
    ::GetSystemInfo(&info);
    int count = static_cast<int>(info.dwNumberOfProcessors);
    // With limit 8, 4 processors give 4, while 8 or 16 give 8.
    if (count > 0 && count < limit)
        return count;
    return limit;
}

BOOL CTamoSystem::GetLocalFileTime(FILETIME* fileTime) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return ::SystemTimeToFileTime(&now, fileTime);
}

void TamoCutToFolder(char* buffer, unsigned int size) {
    char* last = nullptr;
    for (char* p = buffer; *p; ++p) {
        if (*p == '/' || *p == '\\')
            last = p;
    }
    // "C:\app\host.exe" becomes "C:\app\". size counts from the start of buffer, so the part kept
    // is subtracted; otherwise the clearing would run past the end.
    char* from = last ? last + 1 : buffer;
    std::memset(from, 0, size - static_cast<unsigned int>(from - buffer));
}

char* CTamoSystem::GetModulePath(HMODULE module, char* buffer, unsigned int size) {
    if (!buffer || size == 0)
        return nullptr;
    std::memset(buffer, 0, size);
    DWORD length = ::GetModuleFileNameA(module, buffer, size);
    // Older systems leave a cut name unterminated.
    buffer[size - 1] = '\0';
    if (length == 0)
        buffer[0] = '\0';
    if (buffer[0] == '\0') {
        std::strncpy(buffer, "./", size - 1);
        return buffer;
    }
    TamoCutToFolder(buffer, size);
    return buffer;
}

FARPROC CTamoSystem::GetProcAddress(HMODULE module, const char* name) {
    return ::GetProcAddress(module, name);
}

DWORD CTamoSystem::GetTickCount() { return ::GetTickCount(); }

std::int64_t CTamoSystem::GetTimeUs() {
    LARGE_INTEGER counter, frequency;
    if (!::QueryPerformanceCounter(&counter) || !::QueryPerformanceFrequency(&frequency) ||
        frequency.QuadPart == 0)
        return 0;
    return counter.QuadPart * 1000000 / frequency.QuadPart;
}

BOOL CTamoSystem::IsWindow(HWND hWnd) { return ::IsWindow(hWnd); }

HMODULE CTamoSystem::LoadLibrary(const char* path) {
    if (!path)
        return nullptr;
    std::size_t length = std::strlen(path);
    // The length test comes first: for a shorter path, path + length - 4 would point before the
    // string.
    if (length < 4 || std::memcmp(path + length - 4, ".dll", 4) != 0)
        return nullptr;
    return ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

BOOL CTamoSystem::PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(hWnd, message, wParam, lParam);
}

void CTamoSystem::Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

void* CTamoSystem::MemCopy(void* destination, const void* source, std::size_t count) {
    return std::memcpy(destination, source, count);
}

void* CTamoSystem::MemSet(void* destination, int value, std::size_t count) {
    return std::memset(destination, value, count);
}

int CTamoSystem::SPrintf(char* buffer, std::size_t size, const char* format, ...) {
    if (!buffer || size == 0 || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return -1;
    }
    // vsnprintf returns the length the whole text needs, without the terminator: "abcd" into 4
    // bytes returns 4 and leaves "abc", so equality already means cut.
    if (static_cast<std::size_t>(written) >= size)
        return -1;   // cut, but terminated
    return written;
}

int CTamoSystem::StrCmp(const char* a, const char* b) {
    // Read as unsigned, since with a signed char a byte such as 0xE9 would sort below 'a'.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    if (*p < *q)
        return -1;
    return *p > *q ? 1 : 0;
}

std::size_t CTamoSystem::StrLen(const char* text) { return std::strlen(text); }

char* CTamoSystem::StrNCopy(char* destination, const char* source, std::size_t count) {
    // Writes no terminator when source has count or more characters.
    return std::strncpy(destination, source, count);
}

MMRESULT CTamoSystem::TimeBeginPeriod(UINT milliseconds) {
    // Resolved when first asked for, not imported: loading and unloading the
    // multimedia library with the module left its registry keys, a thread
    // handle and an event behind in the process at every unload. Once
    // loaded it stays, as the period it set lasts until it is ended.
    typedef MMRESULT(WINAPI * TimeBeginPeriodFunc)(UINT);
    // Initialised once, even with several threads calling; a failed lookup is kept as well, so
    // later calls return TIMERR_NOCANDO without trying again.
    static const TimeBeginPeriodFunc timeBeginPeriod = [] {
        HMODULE winmm = ::LoadLibraryExA("winmm.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return winmm ? reinterpret_cast<TimeBeginPeriodFunc>(reinterpret_cast<void*>(
                           ::GetProcAddress(winmm, "timeBeginPeriod")))
                     : nullptr;
    }();
    return timeBeginPeriod ? timeBeginPeriod(milliseconds) : TIMERR_NOCANDO;
}
