// Built into a library together with the module's entry point: reports the
// log settings that the entry point left in this library's copy of Kernix.
#include <windows.h>

#include <cstring>
#include <string>

#include "LogFile.h"
#include "PrintLog.h"

using namespace Marlox::Kernix;

extern "C" __declspec(dllexport) int ProbeLogLevel() { return getLogLevel(); }

extern "C" __declspec(dllexport) int ProbeLogSize() { return s_logFileMaxSize; }

// Copies the log path into buffer (terminated); its length.
extern "C" __declspec(dllexport) int ProbeLogPath(char* buffer, int size) {
    std::string path = logFilePath();
    if (size <= 0)
        return static_cast<int>(path.size());
    std::strncpy(buffer, path.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return static_cast<int>(path.size());
}

// The whole 32-byte option record.
extern "C" __declspec(dllexport) void ProbePrintOptions(unsigned char* out) {
    PrintOptions options;
    getPrintOptions(&options);
    std::memcpy(out, &options, sizeof(options));
}
