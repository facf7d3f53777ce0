/*
 * Checks the file layer from both sides: FileDefaultOpt, which works on the real runtime and disk,
 * and the hook table, which picks a file system by path prefix. The FileDefaultOpt tests make real
 * files in the temporary folder and mostly compare results with what the runtime or the system
 * reports. The HookTable tests compare pointers returned by getFileSystem with scripted fakes that
 * are never asked to open anything. The table and the print function are shared by the whole
 * process, so the fixture puts both back after a test.
 */
#include <gtest/gtest.h>

#include <direct.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FileSystem.h"
#include "PrintLog.h"
#include "ScriptedFileSystem.h"
#include "TestFiles.h"

using namespace Marlox::Kernix;
using TestFiles::ScriptedFileSystem;

namespace {

std::string tempPath(const std::string& name) {
    return testing::TempDir() + name;
}

bool exists(const std::string& path) {
    return _access(path.c_str(), 0) == 0;
}

const char kHookNote[] = "hookFileSystem called!, CFile/CLfsFile member function may be hooked!\n";

// Global because recordLine is installed as a plain function and has no object to write to; SetUp
// empties it.
std::vector<std::string> s_logged;

void recordLine(const char* line) {
    s_logged.push_back(line);
}

// Every hook a test adds is removed again, so that each test starts with an
// empty table; the log goes to s_logged.
class HookTable : public testing::Test {
protected:
    HookTable() : a("a", calls), b("b", calls), c("c", calls) {}
    void SetUp() override {
        s_logged.clear();
        setPrintFunction(PrintFunction(&recordLine));
    }
    void TearDown() override {
        for (const std::string& prefix : m_added)
            hookFileSystem(prefix.c_str(), nullptr);
        setPrintFunction(PrintFunction());
    }
    // Notes the prefix even if the table was full and took nothing. TearDown then asks to remove a
    // prefix that is not there, which has no effect.
    void add(const std::string& prefix, IFileSystem* fs) {
        hookFileSystem(prefix.c_str(), fs);
        m_added.push_back(prefix);
    }
    // Erases a single note, matching the table, where one removal frees one entry. A prefix added
    // twice is therefore still removed once more in TearDown.
    void remove(const std::string& prefix) {
        hookFileSystem(prefix.c_str(), nullptr);
        for (auto it = m_added.begin(); it != m_added.end(); ++it) {
            if (*it == prefix) {
                m_added.erase(it);
                break;
            }
        }
    }

    std::vector<std::string> calls;
    ScriptedFileSystem a, b, c;

private:
    std::vector<std::string> m_added;
};

// Prefix number i of a full table.
std::string numbered(int i) {
    char text[8];
    snprintf(text, sizeof text, "h%02d/", i);
    return text;
}

// In a fresh process: threads that all ask for the default file system at
// once, at its first use, must get one and the same instance.
void raceForTheDefault() {
    const int count = 8;
    std::vector<IFileSystem*> seen(count, nullptr);
    // Holds the threads back until all have been created, so that their first calls fall as close
    // together as possible.
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // The index is copied because the loop changes it; the rest can be captured by reference
        // since the threads are joined before the function ends. No two threads write the same
        // slot of seen, so it needs no lock.
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = getDefaultFileSystem();
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (IFileSystem* fs : seen) {
        if (!fs || fs != seen[0])
            exit(1);
    }
    // Ends the process with the verdict as its exit code, after checking that an unhooked path
    // leads to the same instance.
    exit(seen[0] == getFileSystem("x") ? 0 : 1);
}

} // namespace

TEST(DefaultFileSystemDeathTest, ThreadsAtFirstUseShareOneInstance) {
    // The statement runs in a child process, so the default file system has not been created there
    // by an earlier test.
    EXPECT_EXIT(raceForTheDefault(), testing::ExitedWithCode(0), "");
}

TEST(FileDefaultOpt, ModeTextGivesFlagsAndStreamMode) {
    struct Case {
        const char* mode;
        int flags;
        const char* streamMode;
    } cases[] = {
        {"rb", 0x8000, "rb"},     {"wb", 0x8301, "wb"},    {"ab", 0x8109, "ab"},
        {"rb+", 0x8002, "rb+"},   {"wb+", 0x8302, "wb+"},  {"ab+", 0x810A, "ab+"},
        {"ab+e", 0x818A, "ab+"},  {"rb+d", 0x8002, "rb+"}, {"wbed", 0x8381, "wb"},
        {"rbee", 0x8080, "rbe"},  {"derb", 0x8080, "rb"},  {"a", 0x0109, "a"},
        {"r", 0x0000, "r"},       {"w+", 0x0302, "w+"},    {"b", 0x8100, "b"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(FileDefaultOpt::openFlags(test.mode), test.flags) << test.mode;
        EXPECT_EQ(FileDefaultOpt::streamMode(test.mode), test.streamMode) << test.mode;
    }
}

TEST(FileDefaultOpt, StreamsAreFullyBufferedInTheirOwn16384Bytes) {
    FileDefaultOpt fs;
    const std::string path = tempPath("buffered.bin");
    void* stream = fs.fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs.fwrite("x", 1, 1, stream), 1u);
    FILE* file = static_cast<FILE*>(stream);
    EXPECT_EQ(file->_bufsiz, 16384);
    EXPECT_EQ(file->_cnt, 16383) << "the byte waits in the buffer";
    EXPECT_EQ(fs.fclose(stream), 0);
    remove(path.c_str());
}

TEST(FileDefaultOpt, LetterEKeepsTheHandleFromChildProcesses) {
    const struct {
        const char* mode;
        bool inherits;
    } cases[] = {{"wb", true}, {"wbe", false}, {"ab+e", false}, {"wbd", true}};
    FileDefaultOpt fs;
    const std::string path = tempPath("inherit.bin");
    for (const auto& test : cases) {
        FILE* file = static_cast<FILE*>(fs.fopen(path.c_str(), test.mode));
        ASSERT_NE(file, nullptr) << test.mode;
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))),
                                         &flags));
        EXPECT_EQ((flags & HANDLE_FLAG_INHERIT) != 0, test.inherits) << test.mode;
        fs.fclose(file);
    }
    remove(path.c_str());
}

TEST(FileDefaultOpt, ReadModesNeverCreateWriteModesCreateReadWrite) {
    FileDefaultOpt fs;
    const std::string path = tempPath("created.bin");
    remove(path.c_str());
    for (const char* mode : {"rb", "rb+", "r"}) {
        EXPECT_EQ(fs.fopen(path.c_str(), mode), nullptr) << mode;
        EXPECT_FALSE(exists(path)) << mode;
    }
    for (const char* mode : {"wb", "ab", "wb+", "ab+"}) {
        void* stream = fs.fopen(path.c_str(), mode);
        ASSERT_NE(stream, nullptr) << mode;
        fs.fclose(stream);
        EXPECT_EQ(fs.access(path.c_str(), 6), 0) << mode;
        EXPECT_EQ(fs.remove(path.c_str()), 0) << mode;
    }
}

TEST(FileDefaultOpt, FailedStreamLeavesNoDescriptorOpen) {
    // "b" alone opens a descriptor (creating the file) but is no stream mode.
    FileDefaultOpt fs;
    const std::string path = tempPath("nostream.bin");
    EXPECT_EQ(fs.fopen(path.c_str(), "b"), nullptr);
    EXPECT_EQ(fs.remove(path.c_str()), 0) << "a descriptor still holds the file";
}

TEST(FileDefaultOpt, FindOfNothingLeavesTheRecordAlone) {
    FileDefaultOpt fs;
    FileInfo info;
    memset(&info, 0xAB, sizeof info);
    const FileInfo before = info;
    const std::string missing = tempPath("no-such-folder\\*");
    for (const char* pattern : {static_cast<const char*>(nullptr), "", missing.c_str()}) {
        EXPECT_EQ(fs.findfirst(pattern, &info), -1) << (pattern ? pattern : "(null)");
        EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);
    }
    EXPECT_EQ(fs.findnext(-1, &info), -1);
    EXPECT_EQ(fs.stat(missing.c_str(), &info), -1);
    EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);
}

TEST(FileDefaultOpt, StatGivesModeBitsFindGivesAttributeBits) {
    FileDefaultOpt fs;
    const std::string folder = tempPath("statdir");
    const std::string file = folder + "\\five.txt";
    fs.mkdir(folder.c_str());
    void* stream = fs.fopen(file.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    fs.fwrite("12345", 1, 5, stream);
    fs.fclose(stream);

    FileInfo info = {};
    ASSERT_EQ(fs.stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.attrib & 0xF000, 0x4000);
    EXPECT_STREQ(info.name, folder.c_str());
    ASSERT_EQ(fs.stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.attrib & 0xF000, 0x8000);
    EXPECT_EQ(info.size, 5u);
    EXPECT_GT(info.writeTime, 0);

    const std::int32_t handle = fs.findfirst(folder.c_str(), &info);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(info.attrib & 0x10, 0x10);
    EXPECT_STREQ(info.name, "statdir");
    EXPECT_EQ(fs.findnext(handle, &info), -1);
    EXPECT_EQ(fs.findclose(handle), 0);

    EXPECT_EQ(fs.remove(file.c_str()), 0);
    EXPECT_EQ(fs.rmdir(folder.c_str()), 0);
}

// The runtime's status query takes no path over 259 characters, so the
// longest name it can deliver must fill the field exactly, NUL included.
TEST(FileDefaultOpt, StatOfTheLongestPathKeepsItWhole) {
    const std::string folder = testing::TempDir();
    if (folder.size() > 200)
        GTEST_SKIP() << "temporary folder too long: " << folder;
    const std::string path = folder + std::string(259 - folder.size(), 'n');
    ASSERT_TRUE(TestFiles::writeFile(path, "abc"));
    FileDefaultOpt fs;
    FileInfo info;
    memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(fs.stat(path.c_str(), &info), 0);
    EXPECT_EQ(strnlen(info.name, sizeof info.name), 259u);
    EXPECT_EQ(std::string(info.name), path);
    EXPECT_EQ(info.attrib & 0xF000, 0x8000) << "the name ran into the mode bits";
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(fs.remove(path.c_str()), 0);
}

TEST(FileDefaultOpt, PositionsBeyondFourGigabytes) {
    FileDefaultOpt fs;
    const std::string path = tempPath("beyond.bin");
    void* stream = fs.fopen(path.c_str(), "wb+");
    ASSERT_NE(stream, nullptr);
    const std::int64_t beyond = 5000000000LL;
    EXPECT_EQ(fs.fseek64(stream, beyond, SEEK_SET), 0);
    EXPECT_EQ(fs.ftell64(stream), beyond);
    fs.fclose(stream);
    remove(path.c_str());
}

TEST(FileDefaultOpt, DiskSpaceOfTheTempFolder) {
    FileDefaultOpt fs;
    std::uint64_t available = 0, total = 0, totalFree = 0;
    EXPECT_EQ(fs.getDiskSpace(testing::TempDir().c_str(), &available, &total, &totalFree), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(totalFree, total);
    EXPECT_EQ(fs.getDiskSpace(tempPath("no-such-folder\\").c_str(), &available, &total, &totalFree),
              -1);
}

TEST(IFileSystem, OptionalOperationsHaveDefaults) {
    std::vector<std::string> calls;
    ScriptedFileSystem bare("bare", calls);
    IFileSystem& base = bare;
    EXPECT_EQ(base.write(1, "x", 1), 0);
    EXPECT_EQ(base.fseek64(nullptr, 1, SEEK_SET), -1);
    EXPECT_EQ(base.ftell64(nullptr), -1);
    FileDefaultOpt runtime;
    EXPECT_EQ(runtime.write(1, "x", 1), -1);
}

TEST(FileDefaultOptDeathTest, NullOrEmptyModeIsAnAssertion) {
    FileDefaultOpt fs;
    const std::string path = tempPath("mode.bin");
    EXPECT_EXIT(fs.fopen(path.c_str(), nullptr), testing::ExitedWithCode(3),
                "^\\*\\*\\*\\*\\* Internal Program Error - assertion \\(mode != NULL\\) failed in "
                ".*FileDefaultOpt::fopen\\(const char\\*, const char\\*\\): "
                "Src\\\\Kernix3\\\\File\\(147\\)\r?\n");
    EXPECT_EXIT(fs.fopen(path.c_str(), ""), testing::ExitedWithCode(3),
                "^\\*\\*\\*\\*\\* Internal Program Error - assertion \\(len > 0\\) failed in "
                ".*FileDefaultOpt::fopen\\(const char\\*, const char\\*\\): "
                "Src\\\\Kernix3\\\\File\\(151\\)\r?\n");
    EXPECT_FALSE(exists(path));
}

TEST(DefaultFileSystem, OneInstanceForEveryUnhookedPath) {
    IFileSystem* fs = getDefaultFileSystem();
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(getDefaultFileSystem(), fs);
    EXPECT_NE(dynamic_cast<FileDefaultOpt*>(fs), nullptr);
    for (const char* path : {"C:\\x.log", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(getFileSystem(path), fs) << (path ? path : "(null)");
}

TEST_F(HookTable, PathsGoToTheLowestMatchingEntry) {
    add("p/", &a);
    add("p/x", &b);
    EXPECT_EQ(getFileSystem("p/x/file"), &a) << "the lowest entry, not the longest prefix";
    EXPECT_EQ(getFileSystem("p/"), &a);
    EXPECT_EQ(getFileSystem("p"), getDefaultFileSystem()) << "the whole prefix must match";
    EXPECT_EQ(getFileSystem("P/x"), getDefaultFileSystem()) << "case counts";
    remove("p/");
    EXPECT_EQ(getFileSystem("p/x/file"), &b);
    EXPECT_EQ(getFileSystem("p/y"), getDefaultFileSystem());
}

TEST_F(HookTable, EveryCallLogsTheNoteFirst) {
    add("n/", &a);
    remove("n/");
    remove("never-added/");
    ASSERT_EQ(s_logged.size(), 3u);
    for (const std::string& line : s_logged)
        EXPECT_NE(line.find(kHookNote), std::string::npos) << line;
    EXPECT_EQ(getFileSystem("n/"), getDefaultFileSystem());
}

TEST_F(HookTable, ThirtyOneEntriesThenAdditionsDoNothing) {
    std::vector<ScriptedFileSystem> systems;
    systems.reserve(32);
    for (int i = 0; i < 32; ++i)
        systems.emplace_back(numbered(i), calls);
    for (int i = 0; i < 32; ++i)
        add(numbered(i), &systems[i]);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(getFileSystem((numbered(i) + "f").c_str()), &systems[i]) << i;
    EXPECT_EQ(getFileSystem((numbered(31) + "f").c_str()), getDefaultFileSystem());

    // The freed entry (the sixth) is the one reused: "h" then serves every
    // path of the later entries, while the five below keep theirs.
    remove(numbered(5));
    remove(numbered(31));
    add("h", &a);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(getFileSystem((numbered(i) + "f").c_str()), i < 5 ? &systems[i] : &a) << i;
}

TEST_F(HookTable, EmptyOrNullPrefixIsNeverChosenAndLeavesItsEntryFree) {
    add("", &a);
    hookFileSystem(nullptr, &b);
    EXPECT_EQ(getFileSystem(""), getDefaultFileSystem());
    EXPECT_EQ(getFileSystem("anything"), getDefaultFileSystem());
    // All 31 entries still take a real prefix.
    for (int i = 0; i < 31; ++i)
        add(numbered(i), &c);
    EXPECT_EQ(getFileSystem((numbered(30) + "f").c_str()), &c);
}

TEST_F(HookTable, LongPrefixIsCutAndRemovedByItsOwnText) {
    const std::string longPrefix = std::string(300, 'L');
    add(longPrefix, &a);
    EXPECT_EQ(getFileSystem(longPrefix.substr(0, 255).c_str()), &a) << "stored cut to 255";
    EXPECT_EQ(getFileSystem(longPrefix.substr(0, 254).c_str()), getDefaultFileSystem());
    remove(longPrefix);
    EXPECT_EQ(getFileSystem(longPrefix.c_str()), getDefaultFileSystem());
}

TEST_F(HookTable, RemovalTakesOnlyAnExactPrefix) {
    add("r/", &a);
    remove("r");
    remove("r/x");
    EXPECT_EQ(getFileSystem("r/x"), &a);
    add("r/", &b);
    remove("r/");
    EXPECT_EQ(getFileSystem("r/x"), &b) << "one removal frees one entry";
}
