#include <gtest/gtest.h>

#include <direct.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "LogFile.h"
#include "Mutex.h"

using namespace Marlox::Kernix;

namespace {

using TestFiles::readFile;

const char kMessagePrefix[] = "[Src\\Kernix3\\PrintLog:";

std::string tempPath(const char* name) {
    return testing::TempDir() + name;
}

void writeFile(const std::string& path, const std::string& content) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

long long fileSize(const std::string& path) {
    struct _stat64 status;
    return _stat64(path.c_str(), &status) == 0 ? status.st_size : -1;
}

void setPath(const std::string& path) {
    CGuard guard(logFileMutex());
    logFilePath() = path;
    checkLogPath();
}

int writeText(const std::string& text) {
    const LogDate date = {2024, 5, 6, 1, 10, 20, 30, 0};
    return writeLogFile(text.data(), static_cast<int>(text.size()), &date);
}

// Lines of the output that are not exactly one writer message ending in
// suffix; the count of those that are goes to *matches.
std::vector<std::string> otherLines(const std::string& output, const std::string& suffix,
                                    int* matches) {
    std::vector<std::string> others;
    *matches = 0;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(start, end - start);
        const bool match = line.compare(0, strlen(kMessagePrefix), kMessagePrefix) == 0 &&
                           line.size() > suffix.size() &&
                           line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (match)
            ++*matches;
        else
            others.push_back(line);
        start = end;
    }
    return others;
}

// Each test starts with no file open, the first-write check done and a
// counted size of 0: an empty line at a limit of 1 empties the scratch file
// whatever was counted before.
class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        s_saveNone = true;
        const std::string scratch = tempPath("kernix_logfile_scratch.log");
        setPath(scratch);
        s_logFileMaxSize = 1;
        ASSERT_EQ(writeLogFile("", 0, nullptr), 0);
        closeLogFile();
        remove(scratch.c_str());
        s_logFileMaxSize = 0;

        m_path = tempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
        m_path += ".log";
        remove(m_path.c_str());
        setPath(m_path);
    }

    void TearDown() override {
        closeLogFile();
        setPath("");
        s_logFileMaxSize = 0;
        remove(m_path.c_str());
    }

    std::string m_path;
};

} // namespace

TEST_F(LogFileTest, PlainModeEmptiesAtTheLimitWithTheNextLine) {
    s_logFileMaxSize = 52428800;
    const std::string mebibyte(1 << 20, 'x');
    for (int i = 0; i < 49; ++i)
        ASSERT_EQ(writeText(mebibyte), 0);
    ASSERT_EQ(writeText(std::string((1 << 20) - 1, 'y')), 0);
    // One byte short of the limit when tested: still appended.
    ASSERT_EQ(writeText("z"), 0);
    EXPECT_EQ(fileSize(m_path), 52428800);

    EXPECT_EQ(writeText("first"), 0);
    EXPECT_EQ(readFile(m_path), "first");
    EXPECT_EQ(writeText("second"), 0);
    EXPECT_EQ(readFile(m_path), "firstsecond");
}

TEST_F(LogFileTest, WithoutLimitOnlyAppends) {
    writeFile(m_path, "old");
    s_logFileMaxSize = 4;
    ASSERT_EQ(writeText("abcd"), 0);
    s_logFileMaxSize = 0;
    EXPECT_EQ(writeText("efgh"), 0);
    EXPECT_EQ(writeText("ijkl"), 0);
    EXPECT_EQ(readFile(m_path), "oldabcdefghijkl");
}

TEST_F(LogFileTest, CloseThenNextLineAppendsAndCountingGoesOn) {
    s_logFileMaxSize = 10;
    ASSERT_EQ(writeText("12345"), 0);
    closeLogFile();
    EXPECT_EQ(readFile(m_path), "12345");

    EXPECT_EQ(writeText("678"), 0);
    EXPECT_EQ(writeText("90"), 0);
    EXPECT_EQ(readFile(m_path), "1234567890");
    // Ten bytes counted over both openings: the limit is reached.
    EXPECT_EQ(writeText("X"), 0);
    EXPECT_EQ(readFile(m_path), "X");
}

TEST_F(LogFileTest, NewPathTakesEffectOnlyOnceTheOpenFileIsClosed) {
    const std::string other = tempPath("kernix_logfile_other.log");
    remove(other.c_str());
    ASSERT_EQ(writeText("a"), 0);
    setPath(other);
    EXPECT_EQ(writeText("b"), 0);
    closeLogFile();
    EXPECT_EQ(writeText("c"), 0);
    closeLogFile();
    EXPECT_EQ(readFile(m_path), "ab");
    EXPECT_EQ(readFile(other), "c");
    remove(other.c_str());
}

TEST_F(LogFileTest, MissingFolderReportsEveryLineUntilItExists) {
    const std::string folder = tempPath("kernix_logfile_missing");
    const std::string path = folder + "\\Framix.log";
    remove(path.c_str());
    _rmdir(folder.c_str());
    setPath(path);

    testing::internal::CaptureStdout();
    EXPECT_EQ(writeText("one"), -1);
    EXPECT_EQ(writeText("two"), -1);
    EXPECT_EQ(writeText("three"), -1);
    const std::string output = testing::internal::GetCapturedStdout();
    int matches = 0;
    const std::string suffix =
        std::string("]fopen faild,errno:2, errmesg:") + strerror(ENOENT) + "\n";
    EXPECT_TRUE(otherLines(output, suffix, &matches).empty()) << output;
    EXPECT_EQ(matches, 3) << output;

    ASSERT_EQ(_mkdir(folder.c_str()), 0);
    EXPECT_EQ(writeText("four"), 0);
    closeLogFile();
    EXPECT_EQ(readFile(path), "four");
    remove(path.c_str());
    _rmdir(folder.c_str());
}

TEST(LogFilePath, CheckGivesPathAndPattern) {
    struct Case {
        const char* path;
        const char* expectedPath;
        const char* expectedPattern;  // null: left as it was
    };
    const Case cases[] = {
        {"Framix.log", "./Framix.log", "./*"},
        {"C:\\logs\\Framix.log", "C:\\logs\\Framix.log", "C:\\logs\\*"},
        {"C:/logs/Framix.log", "C:/logs/Framix.log", "C:/logs/*"},
        {"C:\\logs/day/Framix.log", "C:\\logs/day/Framix.log", "C:\\logs/day/*"},
        {"C:\\logs\\", "", nullptr},
        {"logs/", "", nullptr},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CGuard guard(logFileMutex());
        logFilePath() = c.path;
        logDirPattern() = "earlier*";
        testing::internal::CaptureStdout();
        checkLogPath();
        // A refused path writes no file, silently.
        if (!*c.expectedPath) {
            EXPECT_EQ(writeText("line"), -1);
        }
        const std::string output = testing::internal::GetCapturedStdout();

        EXPECT_EQ(logFilePath(), c.expectedPath);
        EXPECT_EQ(logDirPattern(), c.expectedPattern ? c.expectedPattern : "earlier*");
        const bool refused = *c.path && !c.expectedPattern;
        int matches = 0;
        EXPECT_TRUE(otherLines(output, "]logDir is invalid\n", &matches).empty()) << output;
        EXPECT_EQ(matches, refused ? 1 : 0) << output;
    }
    CGuard guard(logFileMutex());
    logFilePath().clear();
    logDirPattern().clear();
}

namespace {

// Runs in a fresh process so that its first line is the process's first.
void firstWritesOfProcess(const std::string& found, const std::string& later) {
    s_saveNone = true;
    s_logFileMaxSize = 10;
    setPath(found);
    writeText("abc");
    closeLogFile();
    setPath(later);
    writeText("d");
    closeLogFile();
    exit(0);
}

} // namespace

TEST(LogFileFirstWrite, FoundFileCountsOnlyAtTheProcessFirstWrite) {
    const std::string found = tempPath("kernix_logfile_found.log");
    const std::string later = tempPath("kernix_logfile_later.log");
    writeFile(found, "0123456789");
    writeFile(later, "0123456789");
    EXPECT_EXIT(firstWritesOfProcess(found, later), testing::ExitedWithCode(0), "");
    // Found full at the first write: emptied. Found at a later path: appended.
    EXPECT_EQ(readFile(found), "abc");
    EXPECT_EQ(readFile(later), "0123456789d");
    remove(found.c_str());
    remove(later.c_str());
}
