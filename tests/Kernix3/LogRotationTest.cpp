#include <gtest/gtest.h>

#include <direct.h>
#include <io.h>
#include <sys/utime.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogFile.h"
#include "Mutex.h"
#include "TempFolder.h"
#include "TestFiles.h"

using namespace Marlox::Kernix;

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

LogDate day(int year, int month, int dayOfMonth) {
    return LogDate{year, month, dayOfMonth, 0, 12, 0, 0, 0};
}

void setPath(const std::string& path) {
    CGuard guard(logFileMutex());
    logFilePath() = path;
    checkLogPath();
}

// Name and content of every file in folder.
std::map<std::string, std::string> folderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    _finddata64i32_t data;
    const intptr_t handle = _findfirst64i32((folder + "*").c_str(), &data);
    if (handle == -1)
        return files;
    do {
        if (!(data.attrib & _A_SUBDIR))
            files[data.name] = readFile(folder + data.name);
    } while (_findnext64i32(handle, &data) == 0);
    _findclose(handle);
    return files;
}

void emptyFolder(const std::string& folder) {
    for (const auto& file : folderFiles(folder))
        remove((folder + file.first).c_str());
}

// Each test logs to Framix.log in a folder of its own, in a rotating mode,
// with the process's first-write check already done.
class LogRotation : public testing::Test {
protected:
    void SetUp() override {
        s_saveNone = true;
        const std::string scratch = testing::TempDir() + "kernix_rotation_scratch.log";
        setPath(scratch);
        ASSERT_EQ(writeLogFile("", 0, nullptr), 0);
        closeLogFile();
        remove(scratch.c_str());

        m_temp.reset(new TempFolder(std::string("kernix_rotation_") +
                                    testing::UnitTest::GetInstance()->current_test_info()->name()));
        m_folder = m_temp->path();
        m_path = m_folder + "Framix.log";
        setPath(m_path);
        s_saveNone = false;
        s_saveByDay = false;
        s_logFileMaxSize = 0;
        s_logFileMaxNumber = 0;
    }
    void TearDown() override {
        closeLogFile();
        setPath("");
        s_saveNone = true;
        s_saveByDay = false;
        s_logFileMaxSize = 0;
        s_logFileMaxNumber = 0;
        m_temp.reset();
    }
    int write(const LogDate& date, const std::string& text) {
        return writeLogFile(text.data(), static_cast<int>(text.size()), &date);
    }
    void setWriteTime(const std::string& name, long long seconds) {
        __utimbuf64 times = {seconds, seconds};
        ASSERT_EQ(_utime64((m_folder + name).c_str(), &times), 0) << name;
    }
    std::string rotatedName(const LogDate& date) {
        CGuard guard(logFileMutex());
        std::string name;
        makeRotatedLogName(&date, name);
        return name.substr(m_folder.size());
    }

    std::unique_ptr<TempFolder> m_temp;
    std::string m_folder;
    std::string m_path;
};

} // namespace

TEST_F(LogRotation, RotatedNameTakesTheNextNumberOfItsDate) {
    const struct {
        std::vector<const char*> present;
        const char* expected;
    } cases[] = {
        {{"Framix.log_2021-06-15_0", "Framix.log_2021-06-15_1"}, "Framix.log_2021-06-15_2"},
        {{"Framix.log_2021-06-15_0", "Framix.log_2021-06-15_9"}, "Framix.log_2021-06-15_10"},
        {{"Framix.log_2021-06-14_4", "Framix.log_2020-06-15_8"}, "Framix.log_2021-06-15_0"},
        {{"Framix.log_2021-6-15_3.bak"}, "Framix.log_2021-06-15_4"},
        {{"Framix.log_2021-06-15_", "Framix.log_2021-06-15", "Framix.log"},
         "Framix.log_2021-06-15_0"},
        {{"Framix.log_2021-06-15_999999999999"}, "Framix.log_2021-06-15_1000000000000"},
        {{"Framix.log_2021-06-15_2147483647"}, "Framix.log_2021-06-15_2147483648"},
        {{"Other.log_2021-06-15_3", "xFramix.log_2021-06-15_5"}, "Framix.log_2021-06-15_0"},
    };
    for (const auto& test : cases) {
        emptyFolder(m_folder);
        for (const char* name : test.present)
            ASSERT_TRUE(writeFile(m_folder + name, "x"));
        EXPECT_EQ(rotatedName(day(2021, 6, 15)), test.expected) << test.present[0];
    }
}

TEST_F(LogRotation, MissingFolderGivesNumberZero) {
    setPath(testing::TempDir() + "kernix_rotation_missing\\Framix.log");
    const LogDate date = day(2021, 6, 15);
    testing::internal::CaptureStdout();
    CGuard guard(logFileMutex());
    std::string name;
    makeRotatedLogName(&date, name);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(name, testing::TempDir() + "kernix_rotation_missing\\Framix.log_2021-06-15_0");
    EXPECT_NE(output.find("[Src\\Kernix3\\PrintLog:"), std::string::npos) << output;
    EXPECT_NE(output.find("]no such logpath\n"), std::string::npos) << output;
}

TEST_F(LogRotation, LinesLandByModeSizeAndDate) {
    const LogDate d14 = day(2021, 6, 14), d15 = day(2021, 6, 15), d16 = day(2021, 6, 16);
    struct Line {
        LogDate date;
        const char* text;
    };
    const struct {
        const char* name;
        bool byDay;
        int maxSize;
        std::vector<Line> lines;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"size",
         false,
         6,
         {{d15, "12345"}, {d15, "6"}, {d15, "abc"}, {d16, "defg"}, {d16, "h"}},
         {{"Framix.log_2021-06-15_0", "123456"},
          {"Framix.log_2021-06-15_1", "abcdefg"},
          {"Framix.log", "h"}}},
        {"by day",
         true,
         0,
         {{d14, "a"}, {d15, "b"}, {d15, "c"}, {d16, "d"}, {d14, "e"}},
         {{"Framix.log_2021-06-14_0", "a"},
          {"Framix.log_2021-06-15_0", "bc"},
          {"Framix.log_2021-06-16_0", "d"},
          {"Framix.log", "e"}}},
        {"by day and size",
         true,
         3,
         {{d14, "abc"}, {d14, "d"}, {d15, "e"}},
         {{"Framix.log_2021-06-14_0", "abc"},
          {"Framix.log_2021-06-14_1", "d"},
          {"Framix.log", "e"}}},
        {"neither", false, 0, {{d14, "a"}, {d15, "b"}, {d16, "c"}}, {{"Framix.log", "abc"}}},
    };
    for (const auto& test : cases) {
        s_saveByDay = test.byDay;
        s_logFileMaxSize = test.maxSize;
        for (const Line& line : test.lines)
            ASSERT_EQ(write(line.date, line.text), 0) << test.name << ": " << line.text;
        closeLogFile();
        EXPECT_EQ(folderFiles(m_folder), test.files) << test.name;
        emptyFolder(m_folder);
    }
}

TEST_F(LogRotation, LimitDeletesTheOldestRotatedFileAndNothingElse) {
    s_logFileMaxSize = 1;
    s_logFileMaxNumber = 3;
    const LogDate d15 = day(2021, 6, 15);
    const char* kept[] = {"Framix.log.bak", "Framix.log_notes.txt", "other.txt"};
    for (const char* name : kept) {
        ASSERT_TRUE(writeFile(m_folder + name, "keep"));
        setWriteTime(name, 1000000000);
    }
    const struct {
        const char* name;
        long long written;
    } rotated[] = {{"Framix.log_2021-06-10_0", 1300000000},
                   {"Framix.log_2021-06-11_0", 1100000000},
                   {"Framix.log_2021-06-12_0", 1200000000}};
    for (const auto& file : rotated) {
        ASSERT_TRUE(writeFile(m_folder + file.name, "old"));
        setWriteTime(file.name, file.written);
    }

    ASSERT_EQ(write(d15, "a"), 0);
    ASSERT_EQ(write(d15, "b"), 0);  // four rotated files: one goes
    std::map<std::string, std::string> files = folderFiles(m_folder);
    EXPECT_EQ(files.count("Framix.log_2021-06-11_0"), 0u) << "written longest ago";
    EXPECT_EQ(files.size(), 7u);
    for (const char* name : kept)
        EXPECT_EQ(files[name], "keep") << name;
    EXPECT_EQ(files["Framix.log_2021-06-15_0"], "a");

    s_logFileMaxNumber = 0;
    ASSERT_EQ(write(d15, "c"), 0);
    EXPECT_EQ(folderFiles(m_folder).size(), 8u) << "no limit: nothing deleted";
}

TEST_F(LogRotation, FailedRenameIsRetriedEveryLineAndLosesNothing) {
    s_logFileMaxSize = 3;
    const LogDate d15 = day(2021, 6, 15);
    ASSERT_EQ(write(d15, "abc"), 0);
    FILE* holder = fopen(m_path.c_str(), "rb");
    ASSERT_NE(holder, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(d15, "d"), 0);
    EXPECT_EQ(write(d15, "e"), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    fclose(holder);
    EXPECT_EQ(write(d15, "f"), 0);
    closeLogFile();

    const std::string message = "]rename faild,errno:13, errmesg:";
    std::size_t count = 0;
    for (std::size_t at = output.find(message); at != std::string::npos;
         at = output.find(message, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << output;
    const std::map<std::string, std::string> expected = {
        {"Framix.log_2021-06-15_0", "abcde"}, {"Framix.log", "f"}};
    EXPECT_EQ(folderFiles(m_folder), expected);
}

namespace {

// A fresh process, so that this line is its first: the file found at the
// path gets the line's date, whatever day it was written on.
void firstWriteOfProcess(const std::string& path) {
    s_saveNone = false;
    s_saveByDay = true;
    s_logFileMaxNumber = 2;
    setPath(path);
    const LogDate date = day(2021, 6, 15);
    const int result = writeLogFile("new", 3, &date);
    closeLogFile();
    exit(result == 0 ? 0 : 1);
}

} // namespace

// Not in the fixture: its set-up writes the process's first line.
TEST(LogRotationFirstWrite, RenamesTheFileLeftAtThePathWithTheLineDate) {
    const std::string folder = testing::TempDir() + "kernix_rotation_first\\";
    _mkdir(folder.c_str());
    emptyFolder(folder);
    const struct {
        const char* name;
        const char* content;
        long long written;
    } present[] = {{"Framix.log", "old", 1000000000},
                   {"Framix.log_2021-06-15_0", "older", 1100000000},
                   {"Framix.log_2021-06-14_0", "oldest", 900000000},
                   {"Framix.log_2021-06-13_0", "kept", 1200000000}};
    for (const auto& file : present) {
        ASSERT_TRUE(writeFile(folder + file.name, file.content));
        __utimbuf64 times = {file.written, file.written};
        ASSERT_EQ(_utime64((folder + file.name).c_str(), &times), 0);
    }
    EXPECT_EXIT(firstWriteOfProcess(folder + "Framix.log"), testing::ExitedWithCode(0), "");
    const std::map<std::string, std::string> expected = {
        {"Framix.log_2021-06-13_0", "kept"},
        {"Framix.log_2021-06-15_0", "older"},
        {"Framix.log_2021-06-15_1", "old"},
        {"Framix.log", "new"}};
    EXPECT_EQ(folderFiles(folder), expected);
    emptyFolder(folder);
    _rmdir(folder.c_str());
}
