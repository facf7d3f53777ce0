// The library's process-wide objects while a program ends, in a child
// process: the host leaves threads running and every process-wide object
// used, in itself or in a library it loaded, and then ends one way. It must
// end by itself, at once, with its own exit code, and what was logged while
// it ended must be on its standard output and in its log file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "BuildPath.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace {

const DWORD kLimitMs = 2000;

// The file's text without carriage returns.
std::string readText(const std::string& path) {
    std::string text;
    for (char c : TestFiles::readFile(path))
        if (c != '\r')
            text += c;
    return text;
}

struct HostRun {
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;
    std::string log;
    std::string lateFile;
};

// Runs the host with its standard output in the folder; kills it when it has
// not ended within the limit.
HostRun runHost(const std::string& mode, int level, const std::string& folder) {
    std::string folderArgument = folder.substr(0, folder.size() - 1);
    std::string line = "\"" + dosPath(KERNIX_END_HOST) + "\" " + mode + " " + std::to_string(level) +
                       " \"" + folderArgument + "\" \"" + dosPath(KERNIX_END_PROBE) + "\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA((folder + "stdout.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    HostRun run;
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process);
    CloseHandle(output);
    if (!started) {
        ADD_FAILURE() << "cannot start " << line;
        return run;
    }
    run.ended = WaitForSingleObject(process.hProcess, kLimitMs) == WAIT_OBJECT_0;
    if (!run.ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.output = readText(folder + "stdout.txt");
    run.log = readText(folder + "kernix.log");
    run.lateFile = readText(folder + "late.txt");
    return run;
}

// Each line is in the text, in this order.
void expectInOrder(const std::string& text, std::initializer_list<const char*> lines, const char* where) {
    std::string::size_type from = 0;
    for (const char* line : lines) {
        std::string::size_type at = text.find(line, from);
        EXPECT_NE(at, std::string::npos) << where << " lacks, or has out of order: " << line;
        if (at != std::string::npos)
            from = at + 1;
    }
}

int count(const std::string& text, const std::string& piece) {
    int found = 0;
    for (std::string::size_type at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++found;
    return found;
}

} // namespace

TEST(ProcessEnd, EndsAtOnceWithEverythingLogged) {
    const char kLate[] = "end scenario: late: string kept, controller listed, looping gone, file written\n";
    struct Case {
        const char* mode;
        int level;
        DWORD exitCode;
        // The threads are stopped by the teardown; otherwise the system has
        // ended them before it.
        bool stoppedAtEnd;
        // A thread that nobody stops logs until the process is gone.
        bool leaked;
    } cases[] = {
        {"return", 4, 0, true, true},     {"return", 6, 0, true, true},
        {"exit", 4, 0, true, true},       {"exit", 6, 0, true, true},
        {"exit259", 4, 259, true, true},  {"exit259", 6, 259, true, true},
        {"free", 4, 0, true, false},      {"free", 6, 0, true, false},
        {"loaded", 4, 259, false, false}, {"loaded", 6, 259, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.mode) + " at level " + std::to_string(c.level);
        SCOPED_TRACE(name);
        TempFolder folder("kernix end " + name);
        HostRun run = runHost(c.mode, c.level, folder.path());
        EXPECT_TRUE(run.ended) << "still running after " << kLimitMs << " ms; killed";
        if (!run.ended)
            continue;
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.lateFile, "late");
        for (const std::string* text : {&run.output, &run.log}) {
            const char* where = text == &run.output ? "standard output" : "the log file";
            EXPECT_EQ(count(*text, kLate), 1) << where;
            EXPECT_EQ(count(*text, "end scenario: observer told\n"), 2) << where;
            if (c.level < 6)
                continue;
            expectInOrder(*text, {"ThreadBody Enter name:looping"}, where);
            if (c.leaked)
                expectInOrder(*text, {"end scenario: leaked thread logs\n"}, where);
            expectInOrder(*text, {"ThreadBody Enter name:stopped", "ThreadBody leave name:stopped"}, where);
            if (c.stoppedAtEnd)
                expectInOrder(*text,
                              {"ThreadBody leave name:looping", kLate,
                               "ThreadBody leave name:ThreadLoadingControl"},
                              where);
        }
    }
}
