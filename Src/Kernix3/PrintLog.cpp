#include "LogFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Mutex.h"

namespace Marlox {
namespace Kernix {

std::int32_t s_logFileMaxSize = 0;
std::int32_t s_logFileMaxNumber = 0;
bool s_saveNone = true;
bool s_saveByDay = false;

namespace {

const char* const kSourcePath = "Src\\Kernix3\\PrintLog";
const std::int32_t kMaxCount = 2147483647;

// Guarded by logFileMutex().
FILE* s_logFile = nullptr;
std::int32_t s_logFileSize = 0;
LogDate s_logFileDate = {};
bool s_logFileChecked = false;

// The count is 32-bit: saturate rather than wrap past the limit test.
void addToCount(std::int64_t bytes) {
    std::int64_t sum = static_cast<std::int64_t>(s_logFileSize) + bytes;
    s_logFileSize = static_cast<std::int32_t>(sum > kMaxCount ? kMaxCount : sum);
}

bool openLogFile(const char* mode) {
    s_logFile = fopen(logFilePath().c_str(), mode);
    if (s_logFile)
        return true;
    int error = errno;
    printf("[%s:%d]fopen faild,errno:%d, errmesg:%s\n", kSourcePath, __LINE__, error,
           strerror(error));
    return false;
}

bool sameDay(const LogDate& a, const LogDate& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Rotating save modes: renaming the file left at the path and pruning old
// files come later; until then it is simply appended to.
void rotateFoundLogFile(const LogDate& date) {}

// Rotating save modes: renaming the full or outdated file comes later; until
// then the open file is kept and written on.
void rotateLogFile(const LogDate& date) {}

} // namespace

CMutex& logFileMutex() {
    static CMutex mutex;
    return mutex;
}

std::string& logFilePath() {
    static std::string path;
    return path;
}

std::string& logDirPattern() {
    static std::string pattern;
    return pattern;
}

int writeLogFile(const char* line, int length, const LogDate* date) {
    CGuard guard(logFileMutex());
    const LogDate lineDate = date ? *date : LogDate();
    if (logFilePath().empty())
        return -1;

    if (!s_logFileChecked) {
        struct _stat64 status;
        if (_stat64(logFilePath().c_str(), &status) == 0) {
            if (s_saveNone)
                s_logFileSize = static_cast<std::int32_t>(
                    status.st_size > kMaxCount ? kMaxCount : status.st_size);
            else
                rotateFoundLogFile(lineDate);
        }
        s_logFileChecked = true;
    }

    bool openedNow = false;
    if (!s_logFile) {
        if (!openLogFile("a+"))
            return -1;
        openedNow = true;
        s_logFileDate = lineDate;
    }

    bool rotate = !s_saveNone && s_saveByDay && s_logFileDate.year != 0 && !openedNow &&
                  !sameDay(lineDate, s_logFileDate);
    if (s_logFileMaxSize != 0 && s_logFileSize >= s_logFileMaxSize) {
        if (s_saveNone) {
            fclose(s_logFile);
            if (!openLogFile("w+"))
                return -1;
            s_logFileSize = 0;
        } else if (!openedNow) {
            rotate = true;
        }
    }
    if (rotate) {
        rotateLogFile(lineDate);
        if (!s_logFile)
            return -1;
    }

    if (line && length > 0)
        addToCount(fwrite(line, 1, length, s_logFile));
    fflush(s_logFile);
    return 0;
}

void checkLogPath() {
    CGuard guard(logFileMutex());
    std::string& path = logFilePath();
    if (path.empty())
        return;
    const char last = path[path.size() - 1];
    if (last == '/' || last == '\\') {
        printf("[%s:%d]logDir is invalid\n", kSourcePath, __LINE__);
        path.clear();
        return;
    }
    std::string& pattern = logDirPattern();
    pattern.clear();
    const std::string::size_type separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        pattern = "./*";
        path.insert(0, "./");
    } else {
        pattern = path.substr(0, separator + 1) + "*";
    }
}

void closeLogFile() {
    CGuard guard(logFileMutex());
    if (s_logFile) {
        fclose(s_logFile);
        s_logFile = nullptr;
    }
}

} // namespace Kernix
} // namespace Marlox
