// The log's cost per line over the bare file write: N lines through printLog
// with the render module's settings (its layout, log file on, standard
// output to the null device), then the same finished lines through
// fprintf + fflush to a file of their own, and through a bare
// OutputDebugStringA, whose share of the log's cost is the platform's.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LogFile.h"
#include "PrintLog.h"

using namespace Marlox::Kernix;

namespace {

std::vector<std::string>* g_lines = nullptr;
void keepLine(const char* line) { g_lines->push_back(line); }

double seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency.QuadPart;
}

const char* kFile = "Src\\D3DX11Render";

void logLines(int count) {
    for (int i = 0; i < count; ++i)
        printLog(1, "VEXLO", kFile, "CD3D11Render::Render", 700 + i % 50, "Unknown",
                 "[%s:%d] tid:%d, frame %d drawn in %d us\n", kFile, 700 + i % 50,
                 static_cast<int>(GetCurrentThreadId()), i, 1000 + i % 977);
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string logPath = std::string(folder) + "framix_log_bench.log";
    const std::string barePath = std::string(folder) + "framix_log_bench_bare.log";
    std::remove(logPath.c_str());
    std::remove(barePath.c_str());

    // What the module sets at load.
    const char* pathArgs[] = {"-logpath", logPath.c_str()};
    setLogFilter(2, pathArgs);
    const char* sizeArgs[] = {"-logsize", "51200"};
    setLogFilter(2, sizeArgs);
    PrintOptions options = {};
    options.flags.hideThreadId = options.flags.hideVersion = 1;
    options.flags.showDate = options.flags.showMillisecond = 1;
    setPrintOptions(options);
    setLogLevel(1);

    FILE* console = _fdopen(_dup(_fileno(stdout)), "w");
    if (!console || !freopen("NUL", "w", stdout))
        return 1;
    // Buffered as a redirected stream is: each write to the emulated null
    // device costs a device round trip that would swamp the log's own cost.
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

    // Warm-up pass that also keeps the finished lines for the baseline.
    std::vector<std::string> finished;
    finished.reserve(lines);
    g_lines = &finished;
    attachPrintFunction(PrintFunction(&keepLine));
    logLines(lines);
    detachPrintFunction(PrintFunction(&keepLine));

    double best = 1e30, bestBare = 1e30, bestDebug = 1e30;
    for (int round = 0; round < 5; ++round) {
        double start = seconds();
        logLines(lines);
        best = std::min(best, seconds() - start);

        FILE* bare = std::fopen(barePath.c_str(), "a+");
        if (!bare)
            return 1;
        start = seconds();
        for (const std::string& line : finished) {
            std::fprintf(bare, "%s", line.c_str());
            std::fflush(bare);
        }
        bestBare = std::min(bestBare, seconds() - start);
        std::fclose(bare);

        start = seconds();
        for (const std::string& line : finished)
            OutputDebugStringA(line.c_str());
        bestDebug = std::min(bestDebug, seconds() - start);
    }
    closeLogFile();
    std::remove(logPath.c_str());
    std::remove(barePath.c_str());

    const double perLine = best / lines * 1e6, perBare = bestBare / lines * 1e6;
    const double perDebug = bestDebug / lines * 1e6;
    std::fprintf(console, "log_bench: %d lines, best of 5\n", lines);
    std::fprintf(console, "  printLog (console to NUL, log file): %8.3f us/line\n", perLine);
    std::fprintf(console, "  fprintf + fflush of the same lines:  %8.3f us/line\n", perBare);
    std::fprintf(console, "  OutputDebugStringA of the same lines: %8.3f us/line\n", perDebug);
    std::fprintf(console, "  ratio: %.2f\n", perLine / perBare);
    std::fprintf(console, "  ratio without the debugger output: %.2f\n",
                 (perLine - perDebug) / perBare);
    std::fclose(console);
    return 0;
}
