#include "LogFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CFile.h"
#include "FileFind.h"
#include "LogState.h"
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

// The count is 32-bit: saturate rather than wrap past the limit test.
void addToCount(LogFileState& log, std::int64_t bytes) {
    std::int64_t sum = static_cast<std::int64_t>(log.size) + bytes;
    log.size = static_cast<std::int32_t>(sum > kMaxCount ? kMaxCount : sum);
}

bool openLogFile(LogFileState& log, const char* mode) {
    log.file = fopen(log.path.c_str(), mode);
    if (log.file)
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

bool renameLogFile(const LogFileState& log, const std::string& rotatedName) {
    if (rename(log.path.c_str(), rotatedName.c_str()) == 0)
        return true;
    printRenameFailure();
    return false;
}

// Rotating save modes, first write: the file left at the path takes the
// date of the line being written.
void rotateFoundLogFile(const LogFileState& log, const LogDate& date) {
    std::string rotatedName;
    makeRotatedLogName(&date, rotatedName);
    renameLogFile(log, rotatedName);
    limitLogFileCount();
}

// Rotating save modes: the full or outdated file takes the date of its
// content. A failed rename keeps it open for appending, with its date and
// size, so that the next line tries again.
void rotateLogFile(LogFileState& log, const LogDate& date) {
    std::string rotatedName;
    makeRotatedLogName(&log.date, rotatedName);
    fclose(log.file);
    log.file = nullptr;
    if (renameLogFile(log, rotatedName)) {
        limitLogFileCount();
        log.date = date;
        log.size = 0;
        openLogFile(log, "w+");
    } else {
        openLogFile(log, "a+");
    }
}

} // namespace

CMutex& logFileMutex() { return logState().file.mutex; }

std::string& logFilePath() { return logState().file.path; }

std::string& logDirPattern() { return logState().file.dirPattern; }

int writeLogFile(const char* line, int length, const LogDate* date) {
    LogStateHold state;
    return state ? writeLogFile(state->file, line, length, date) : -1;
}

int writeLogFile(LogFileState& log, const char* line, int length, const LogDate* date) {
    CGuard guard(log.mutex);
    const LogDate lineDate = date ? *date : LogDate();
    if (log.path.empty())
        return -1;

    if (!log.checked) {
        struct _stat64 status;
        if (_stat64(log.path.c_str(), &status) == 0) {
            if (s_saveNone)
                log.size = static_cast<std::int32_t>(
                    status.st_size > kMaxCount ? kMaxCount : status.st_size);
            else
                rotateFoundLogFile(log, lineDate);
        }
        log.checked = true;
    }

    bool openedNow = false;
    if (!log.file) {
        if (!openLogFile(log, "a+"))
            return -1;
        openedNow = true;
        log.date = lineDate;
    }

    bool rotate = !s_saveNone && s_saveByDay && log.date.year != 0 && !openedNow &&
                  !sameDay(lineDate, log.date);
    if (s_logFileMaxSize != 0 && log.size >= s_logFileMaxSize) {
        if (s_saveNone) {
            fclose(log.file);
            if (!openLogFile(log, "w+"))
                return -1;
            log.size = 0;
        } else if (!openedNow) {
            rotate = true;
        }
    }
    if (rotate) {
        rotateLogFile(log, lineDate);
        if (!log.file)
            return -1;
    }

    if (line && length > 0)
        addToCount(log, fwrite(line, 1, length, log.file));
    fflush(log.file);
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
    LogStateHold state;
    if (!state)
        return;
    CGuard guard(state->file.mutex);
    std::string& path = state->file.path;
    if (path.empty())
        return;
    const char last = path[path.size() - 1];
    if (last == '/' || last == '\\') {
        printf("[%s:%d]logDir is invalid\n", kSourcePath, __LINE__);
        path.clear();
        return;
    }
    std::string& pattern = state->file.dirPattern;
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
    LogStateHold state;
    if (!state)
        return;
    CGuard guard(state->file.mutex);
    if (state->file.file) {
        fclose(state->file.file);
        state->file.file = nullptr;
    }
}

} // namespace Kernix
} // namespace Marlox
