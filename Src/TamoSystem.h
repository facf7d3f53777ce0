// The render module's thin layer of system functions, kept apart from the
// foundation library. Each forwards to the platform or the runtime.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>

class CTamoSystem {
public:
    virtual ~CTamoSystem() {}

    // A zeroed copy of count + 1 bytes (the last always 0), freed with
    // delete[]; null for null data, a zero count or a failed allocation.
    static char* DupBuffer(const void* data, unsigned int count);
    static BOOL FreeLibrary(HMODULE module);
    // The processor count when it is above 0 and below limit, else limit.
    static int GetCpuCount(int limit);
    static BOOL GetLocalFileTime(FILETIME* fileTime);
    // The folder of the module's file with its trailing separator (module
    // null: the host executable); "./" when the platform gives no name,
    // "" for a name without a folder. Returns buffer, or null when there
    // is no room to write anything.
    static char* GetModulePath(HMODULE module, char* buffer, unsigned int size);
    static FARPROC GetProcAddress(HMODULE module, const char* name);
    static DWORD GetTickCount();
    // Microseconds of the performance counter; 0 when it is unavailable.
    static std::int64_t GetTimeUs();
    static BOOL IsWindow(HWND hWnd);
    // Loads only paths ending in the exact lower-case ".dll"; the library's
    // own dependencies are then looked for in its folder first.
    static HMODULE LoadLibrary(const char* path);
    static BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void Sleep(DWORD milliseconds);
    static void* MemCopy(void* destination, const void* source, std::size_t count);
    static void* MemSet(void* destination, int value, std::size_t count);
    // Formats into buffer (size bytes, always terminated when size > 0):
    // the characters written, or -1 when formatting fails or the text does
    // not fit.
    static int SPrintf(char* buffer, std::size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // -1, 0 or 1, comparing unsigned bytes.
    static int StrCmp(const char* a, const char* b);
    static std::size_t StrLen(const char* text);
    static char* StrNCopy(char* destination, const char* source, std::size_t count);
    static MMRESULT TimeBeginPeriod(UINT milliseconds);
};

// Cuts a terminated file name in buffer back to its folder: every byte after
// the last '/' or '\\' up to size becomes 0 (all of them when there is no
// separator).
void TamoCutToFolder(char* buffer, unsigned int size);
