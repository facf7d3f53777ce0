#include "Process.h"

#include <windows.h>

#include <cstring>

#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

namespace {

// The command buffer, terminating NUL included.
const std::size_t kCommandBuffer = 260;

} // namespace

int systemCall(const char* command) {
    if (!command)
        return 1;
    if (std::strlen(command) >= kCommandBuffer) {
        logError("systemCall's input parameter is too long, command:%s\n", command);
        return -1;
    }
    // CreateProcessA may write into the command line: it gets a copy.
    char line[kCommandBuffer] = {};
    std::strcpy(line, command);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        logWarn("systemCall CreateProcessA cmd:%s failed\n", line);
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 0;
}

std::int64_t getCurrentProcessID() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

} // namespace Kernix
} // namespace Marlox
