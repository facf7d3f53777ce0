// The library's process-wide objects at unload, in a child process: a host
// loads a library that holds Kernix, starts its loading controller and then
// lets the library go while the controller's thread runs. The exit handlers
// stop the thread; the host must end by itself, with its own exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "BuildPath.h"

namespace {

// Runs the host; its exit code, or -1 when it had not ended after the
// limit (it is then killed).
long runHost(const std::string& arguments, DWORD limitMs) {
    std::string line = "\"" + dosPath(KERNIX_UNLOAD_HOST) + "\" \"" + dosPath(KERNIX_UNLOAD_PROBE) + "\" " +
                       arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -2;
    long result = -1;
    if (WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = static_cast<long>(code);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

} // namespace

TEST(Unload, HostEndsWithTheControllerRunning) {
    struct Case {
        const char* arguments;
        long exitCode;
    } cases[] = {
        {"exit 0", 0},
        // The process's exit code is the platform's "still active" value: the
        // ended thread's exit code reads 259 as well.
        {"exit 259", 259},
        {"free", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runHost(c.arguments, 10000), c.exitCode) << c.arguments;
}
