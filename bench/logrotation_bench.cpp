// How long one rotation holds the log file lock, which every logging thread
// waits on, against one emptying in the plain save mode: the line written
// when the file is full, with 10 and with 1000 rotated files in the folder
// (the limit keeps their number steady: each rotation deletes one).
#include <windows.h>
#include <direct.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "LogFile.h"
#include "Mutex.h"

using namespace Marlox::Kernix;

namespace {

const char kLine[] = "[12:00:00 info VEXLO Src\\VideoRender:42]frame drawn\n";
const LogDate kToday = {2021, 6, 15, 2, 12, 0, 0, 0};

void setPath(const std::string& path) {
    CGuard guard(logFileMutex());
    logFilePath() = path;
    checkLogPath();
}

double writeSeconds() {
    const auto start = std::chrono::steady_clock::now();
    writeLogFile(kLine, sizeof kLine - 1, &kToday);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median of the writes that each find the file full.
double medianFullWrite(int writes) {
    std::vector<double> times;
    for (int i = 0; i < writes; ++i)
        times.push_back(writeSeconds());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void emptyFolder(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + data.cFileName).c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

double rotation(const std::string& folder, int rotatedFiles, int writes) {
    emptyFolder(folder);
    const std::string path = folder + "Framix.log";
    for (int i = 0; i < rotatedFiles; ++i) {
        char name[64];
        snprintf(name, sizeof name, "Framix.log_2020-01-01_%d", i);
        FILE* file = fopen((folder + name).c_str(), "wb");
        if (!file)
            return -1;
        fputs(kLine, file);
        fclose(file);
    }
    setPath(path);
    s_saveNone = false;
    s_saveByDay = false;
    s_logFileMaxSize = 1;
    s_logFileMaxNumber = rotatedFiles;
    writeLogFile(kLine, sizeof kLine - 1, &kToday);
    const double median = medianFullWrite(writes);
    closeLogFile();
    return median;
}

double plainEmptying(const std::string& folder, int writes) {
    emptyFolder(folder);
    setPath(folder + "Framix.log");
    s_saveNone = true;
    s_logFileMaxSize = 1;
    writeLogFile(kLine, sizeof kLine - 1, &kToday);
    const double median = medianFullWrite(writes);
    closeLogFile();
    return median;
}

} // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "framix_logrotation_bench\\";
    _mkdir(folder.c_str());

    // The process's first write, on an empty folder, out of the way.
    emptyFolder(folder);
    setPath(folder + "first.log");
    writeLogFile(kLine, sizeof kLine - 1, &kToday);
    closeLogFile();

    const double plain = plainEmptying(folder, 200);
    const double few = rotation(folder, 10, 200);
    const double many = rotation(folder, 1000, 40);
    emptyFolder(folder);
    _rmdir(folder.c_str());
    if (plain <= 0 || few <= 0 || many <= 0)
        return 1;

    printf("logrotation_bench: lock held by the line that finds the file full (median)\n");
    printf("  plain mode, emptying:             %9.1f us\n", plain * 1e6);
    printf("  rotation, 10 rotated files:       %9.1f us  ratio %.2f\n", few * 1e6, few / plain);
    printf("  rotation, 1000 rotated files:     %9.1f us  ratio %.2f\n", many * 1e6,
           many / plain);
    return 0;
}
