#include "LogFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CFile.h"
#include "FileFind.h"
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

// At most digits decimal digits at *text, moved past them; false when
// there are none.
bool readDigits(const char*& text, int digits, std::int64_t* value) {
    *value = 0;
    int count = 0;
    while (count < digits && *text >= '0' && *text <= '9') {
        *value = *value * 10 + (*text++ - '0');
        ++count;
    }
    return count > 0;
}

// A rotated log file's path: the log path, then "_" year "-" month "-" day
// "_" number; whatever follows the number is ignored. The number is read in
// at most 18 digits, so that the next one never overflows.
struct RotatedName {
    std::int64_t year, month, day, number;
};

bool parseRotatedName(const std::string& path, const std::string& logPath, RotatedName* name) {
    if (path.compare(0, logPath.size(), logPath) != 0)
        return false;
    const char* text = path.c_str() + logPath.size();
    return *text++ == '_' && readDigits(text, 4, &name->year) && *text++ == '-' &&
           readDigits(text, 2, &name->month) && *text++ == '-' &&
           readDigits(text, 2, &name->day) && *text++ == '_' &&
           readDigits(text, 18, &name->number);
}

void printRenameFailure() {
    int error = errno;
    printf("[%s:%d]rename faild,errno:%d, errmesg:%s\n", kSourcePath, __LINE__, error,
           strerror(error));
}

bool renameLogFile(const std::string& rotatedName) {
    if (rename(logFilePath().c_str(), rotatedName.c_str()) == 0)
        return true;
    printRenameFailure();
    return false;
}

// Rotating save modes, first write: the file left at the path takes the
// date of the line being written.
void rotateFoundLogFile(const LogDate& date) {
    std::string rotatedName;
    makeRotatedLogName(&date, rotatedName);
    renameLogFile(rotatedName);
    limitLogFileCount();
}

// Rotating save modes: the full or outdated file takes the date of its
// content. A failed rename keeps it open for appending, with its date and
// size, so that the next line tries again.
void rotateLogFile(const LogDate& date) {
    std::string rotatedName;
    makeRotatedLogName(&s_logFileDate, rotatedName);
    fclose(s_logFile);
    s_logFile = nullptr;
    if (renameLogFile(rotatedName)) {
        limitLogFileCount();
        s_logFileDate = date;
        s_logFileSize = 0;
        openLogFile("w+");
    } else {
        openLogFile("a+");
    }
}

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

void makeRotatedLogName(const LogDate* date, std::string& name) {
    name.clear();
    std::int64_t highest = -1;
    CFileFind find;
    if (!find.findFile(logDirPattern().c_str())) {
        printf("[%s:%d]no such logpath\n", kSourcePath, __LINE__);
    } else {
        do {
            RotatedName found;
            if (parseRotatedName(find.getFilePath(), logFilePath(), &found) &&
                found.year == date->year && found.month == date->month &&
                found.day == date->day && found.number > highest)
                highest = found.number;
        } while (find.findNextFile());
    }
    char suffix[96];
    snprintf(suffix, sizeof suffix, "_%04d-%02d-%02d_%lld", static_cast<int>(date->year),
             static_cast<int>(date->month), static_cast<int>(date->day),
             static_cast<long long>(highest + 1));
    name = logFilePath() + suffix;
}

void limitLogFileCount() {
    if (s_logFileMaxNumber == 0)
        return;
    CFileFind find;
    if (!find.findFile(logDirPattern().c_str())) {
        printf("[%s:%d]no such logpath\n", kSourcePath, __LINE__);
        return;
    }
    // Only rotated names count and can go: never the log file itself, a
    // copy beside it or any other file whose name merely contains the path.
    std::int64_t count = 0;
    std::string oldest;
    std::uint64_t earliest = 0;
    do {
        const std::string path = find.getFilePath();
        RotatedName found;
        if (!parseRotatedName(path, logFilePath(), &found))
            continue;
        ++count;
        struct _stat64 status;
        if (_stat64(path.c_str(), &status) != 0)
            continue;
        const std::uint64_t written = static_cast<std::uint64_t>(status.st_mtime);
        if (oldest.empty() || earliest == 0 || written < earliest) {
            oldest = path;
            earliest = written;
        }
    } while (find.findNextFile());
    if (!oldest.empty() && count > s_logFileMaxNumber)
        CFile::remove(oldest.c_str());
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
