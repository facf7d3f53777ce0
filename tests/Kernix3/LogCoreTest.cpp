#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CPrintLog.h"
#include "LogCapture.h"
#include "LogFile.h"
#include "Mutex.h"
#include "PrintLog.h"
#include "TestFiles.h"

using namespace Marlox::Kernix;

namespace {

// Lines handed to the print functions, by function.
std::vector<std::string>& captured(int which) {
    static std::vector<std::string> lines[3];
    return lines[which];
}
void captureA(const char* line) { captured(0).push_back(line); }
void captureB(const char* line) { captured(1).push_back(line); }
void captureC(const char* line) { captured(2).push_back(line); }

class LogCore : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        setPrintFunction(PrintFunction(&captureA));
    }
    void TearDown() override {
        setPrintFunction(PrintFunction());
        detachPrintFunction(PrintFunction(&captureB));
        detachPrintFunction(PrintFunction(&captureC));
        reset();
    }
    static void reset() {
        for (int i = 0; i < 3; ++i)
            captured(i).clear();
        PrintOptions none = {};
        none.flags.noLogFile = 1;  // no file unless a test asks for one
        setPrintOptions(none);
        setLogLevel(4);
        g_moduleMode = 2;
        g_lineStart = 1;
        s_statisticsOn = false;
    }
    static std::string last() { return captured(0).empty() ? "" : captured(0).back(); }
};

std::string timeText(const std::string& line) { return line.substr(1, 8); }

} // namespace

TEST_F(LogCore, DefaultInfoLine) {
    int length = logInfo("hello %s\n", "world");
    std::string line = last();
    char expected[128];
    std::snprintf(expected, sizeof expected, "[%s info Unknown %d Unknown:0]hello world\n",
                  timeText(line).c_str(), Kernix_getThreadId());
    EXPECT_EQ(line, expected);
    EXPECT_EQ(length, static_cast<int>(line.size()));
}

TEST_F(LogCore, LevelThresholds) {
    struct Case {
        int threshold;
        int (*log)(const char*, ...);
        const char* what;
        bool prints;
        const char* name;
    } cases[] = {
        {4, &logDebug, "logDebug at 4", false, ""},
        {4, &logTrace, "logTrace at 4", false, ""},
        {5, &logDebug, "logDebug at 5", true, " trace "},
        {5, &printTrace, "printTrace at 5", true, " trace "},
        {4, &printInfo, "printInfo at 4", true, " info "},
        {2, &logWarn, "logWarn at 2", false, ""},
        {1, &printFatal, "printFatal at 1", true, " fatal "},
        {0, &logFatal, "logFatal at 0", false, ""},
    };
    for (const Case& c : cases) {
        captured(0).clear();
        setLogLevel(c.threshold);
        int length = c.log("x\n");
        EXPECT_EQ(length > 0, c.prints) << c.what;
        EXPECT_EQ(captured(0).size(), c.prints ? 1u : 0u) << c.what;
        if (c.prints) {
            EXPECT_NE(last().find(c.name), std::string::npos) << c.what << ": " << last();
        }
    }
}

TEST_F(LogCore, ModuleFunctionsTakeLevelsOneToSix) {
    setLogLevel(6);
    EXPECT_EQ(logModule(0, "NET", "x\n"), 0);
    EXPECT_EQ(printModule(7, "NET", "x\n"), 0);
    EXPECT_TRUE(captured(0).empty());
    EXPECT_GT(logModule(6, "NET", "x\n"), 0);
    EXPECT_NE(last().find(" debug NET "), std::string::npos) << last();
    setLogLevel(5);
    EXPECT_EQ(printModule(6, "NET", "x\n"), 0);
}

TEST_F(LogCore, LevelOutsideTheTablesPrintsNoName) {
    setLogLevel(100);
    EXPECT_GT(printLog(42, "NET", "Src\\Socket", "", 5, "", "odd\n"), 0);
    std::string line = last();
    char expected[128];
    std::snprintf(expected, sizeof expected, "[%s NET %d Socket:5]odd\n", timeText(line).c_str(),
                  Kernix_getThreadId());
    EXPECT_EQ(line, expected);
}

TEST_F(LogCore, ModuleSwitches) {
    setModuleSwitch("NET", false);
    setModuleSwitch("DISK", true);
    s_moduleFilterActive = true;
    struct Case {
        int mode;
        const char* module;
        bool prints;
    } cases[] = {
        {1, "NET", false}, {1, "DISK", true}, {1, "GPU", true}, {1, nullptr, true},
        {2, "NET", true}, {0, "DISK", false}, {0, nullptr, false},
    };
    for (const Case& c : cases) {
        g_moduleMode = c.mode;
        captured(0).clear();
        int length = printLog(4, c.module, "F", "", 1, "", "x\n");
        EXPECT_EQ(length > 0, c.prints) << c.mode << " " << (c.module ? c.module : "(null)");
    }
    bool on = true;
    EXPECT_TRUE(getModuleSwitch("NET", &on));
    EXPECT_FALSE(on);
    EXPECT_FALSE(getModuleSwitch("GPU", &on));

    // The level functions log as "Unknown": one switch silences them all.
    g_moduleMode = 1;
    setModuleSwitch("Unknown", false);
    EXPECT_EQ(logError("x\n"), 0);
    EXPECT_EQ(printInfo("x\n"), 0);
    setModuleSwitch("Unknown", true);
    EXPECT_GT(logError("x\n"), 0);
    setModuleSwitch("NET", true);
}

TEST_F(LogCore, OpenLineContinuesWithoutPrefix) {
    logInfo("part one, ");
    logWarn("part two\n");
    logInfo("next\n");
    ASSERT_EQ(captured(0).size(), 3u);
    EXPECT_EQ(captured(0)[1], "part two\n");
    EXPECT_EQ(captured(0)[2].find("[", 0), 0u);
}

TEST_F(LogCore, HiddenVersionIsNotPrinted) {
    PrintOptions options = {};
    options.flags.noLogFile = 1;
    setPrintOptions(options);
    printLog(4, "M", "F", "", 1, "2.0", "x\n");
    EXPECT_NE(last().find("M:2.0 "), std::string::npos) << last();
    options.flags.hideVersion = 1;
    setPrintOptions(options);
    printLog(4, "M", "F", "", 1, "2.0", "x\n");
    EXPECT_EQ(last().find("2.0"), std::string::npos) << last();
    PrintOptions back = {};
    EXPECT_EQ(getPrintOptions(&back), 0);
    EXPECT_EQ(back.flags.hideVersion, 1);
    EXPECT_EQ(Kernix_getPrintOption()->hideVersion, 1) << "the layout's flags follow";
}

TEST_F(LogCore, LinesReachTheFileUnlessNoLogFile) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "kernix_logcore_test.log";
    std::remove(path.c_str());
    {
        CGuard guard(logFileMutex());
        logFilePath() = path;
        checkLogPath();
    }
    PrintOptions options = {};
    setPrintOptions(options);
    logInfo("to the file\n");
    options.flags.noLogFile = 1;
    setPrintOptions(options);
    logInfo("console only\n");
    {
        CGuard guard(logFileMutex());
        logFilePath() = "";
    }
    closeLogFile();
    std::string text = TestFiles::readFile(path);
    EXPECT_NE(text.find("]to the file\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("console only"), std::string::npos);
    EXPECT_EQ(captured(0).size(), 2u) << "both reached the print function";
    std::remove(path.c_str());
}

TEST_F(LogCore, PrintFunctionReplacesTheConsoleButKeepsTheColour) {
    LogCapture::DebugOutput debug;
    LogCapture::Console console(true, 0x1F);
    ASSERT_TRUE(attachPrintFunction(PrintFunction(&captureB)));
    ASSERT_TRUE(attachPrintFunction(PrintFunction(&captureC)));
    logError("replaced\n");
    EXPECT_EQ(debug.text(), "") << "no debugger or standard output";
    EXPECT_EQ(console.sets(), std::vector<unsigned short>({4, 0x1F}));
    EXPECT_EQ(captured(0).size(), 1u);
    EXPECT_EQ(captured(1), captured(0));
    EXPECT_EQ(captured(2), captured(0));

    setPrintFunction(PrintFunction());
    logError("default\n");
    EXPECT_NE(debug.text().find("]default\n"), std::string::npos) << "an empty function restores it";
    EXPECT_EQ(captured(1).size(), 2u) << "attached ones still run";
}

TEST_F(LogCore, AttachAndDetach) {
    EXPECT_TRUE(attachPrintFunction(PrintFunction(&captureB)));
    EXPECT_FALSE(attachPrintFunction(PrintFunction(&captureB))) << "an equal one is there";
    logInfo("once\n");
    EXPECT_EQ(captured(1).size(), 1u) << "one copy only";
    EXPECT_TRUE(detachPrintFunction(PrintFunction(&captureB)));
    EXPECT_FALSE(detachPrintFunction(PrintFunction(&captureB)));
    EXPECT_FALSE(detachPrintFunction(PrintFunction()));
    logInfo("gone\n");
    EXPECT_EQ(captured(1).size(), 1u);
}

namespace {
// Detaches itself from inside a line: the change applies from the next line.
void detachSelf(const char* line) {
    captured(2).push_back(line);
    detachPrintFunction(PrintFunction(&detachSelf));
}
} // namespace

TEST_F(LogCore, PrintFunctionMayDetachItself) {
    ASSERT_TRUE(attachPrintFunction(PrintFunction(&detachSelf)));
    logInfo("first\n");
    logInfo("second\n");
    EXPECT_EQ(captured(2).size(), 1u);
}

TEST_F(LogCore, Statistics) {
    s_statisticsOn = true;
    int a = logInfo("count me\n");
    int b = logModule(4, "STATS_NET", "net line\n");
    printLog(4, "", "F", "", 1, "", "empty module\n");
    std::map<std::string, std::uint64_t> stats = getLogStatistics();
    EXPECT_GE(stats["Unknown"], static_cast<std::uint64_t>(a));
    EXPECT_EQ(stats["STATS_NET"], static_cast<std::uint64_t>(b));
    EXPECT_EQ(stats.count(""), 0u) << "an empty module is not counted";

    struct Step {
        std::uint32_t add;
        std::uint64_t total;
    } steps[] = {{4294967000u, 4294967000u}, {295u, 4294967295u}, {1u, 4294967295u}, {4000000000u, 4294967295u}};
    for (const Step& s : steps) {
        addLogStatistics("STATS_SAT", s.add);
        EXPECT_EQ(getLogStatistics()["STATS_SAT"], s.total) << s.add;
    }
    addLogStatistics(nullptr, 5);
    s_statisticsOn = false;
    logModule(4, "STATS_OFF", "x\n");
    EXPECT_EQ(getLogStatistics().count("STATS_OFF"), 0u);
}

TEST_F(LogCore, HexDump) {
    unsigned char bytes[512];
    for (int i = 0; i < 512; ++i)
        bytes[i] = static_cast<unsigned char>(i < 40 ? 'a' + i % 26 : i);
    setLogLevel(5);
    printHex(bytes, 40);
    std::string all;
    for (const std::string& piece : captured(0))
        all += piece;
    std::vector<std::string> rows;
    std::stringstream split(all);
    for (std::string row; std::getline(split, row);)
        rows.push_back(row.substr(row.find(']') + 1));
    ASSERT_EQ(rows.size(), 3u) << all;
    char address[16];
    std::snprintf(address, sizeof address, "%p: ", static_cast<void*>(bytes));
    EXPECT_EQ(rows[0], std::string(address) +
                           "61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70   abcdefghijklmnop");
    std::snprintf(address, sizeof address, "%p: ", static_cast<void*>(bytes + 32));
    EXPECT_EQ(rows[2], std::string(address) + "67 68 69 6a 6b 6c 6d 6e " + std::string(8 * 3, ' ') +
                           "  ghijklmn");

    captured(0).clear();
    printHex(bytes, 512);
    int lines = 0, prefixOnly = 0;
    for (const std::string& piece : captured(0)) {
        if (piece == "\n")
            ++lines;
        else if (piece.back() == '\n' && piece.front() == '[')
            ++prefixOnly;
    }
    EXPECT_EQ(lines, 32) << "one end per row";
    EXPECT_EQ(prefixOnly, 1) << "the 32nd row is followed by a line holding only the prefix";

    captured(0).clear();
    printHex(bytes, 0);
    setLogLevel(4);
    printHex(bytes, 16);
    EXPECT_TRUE(captured(0).empty()) << "nothing for 0 bytes, nothing below level 5";
}

TEST_F(LogCore, FormatLogTag) {
    struct Case {
        const char* tag;
        std::uint32_t maximum;
        const char* text;
    } cases[] = {{"NET", 10, "[NET] "}, {"NETWORK", 3, "[NET] "}, {"", 5, "[] "}, {"X", 0, "[] "}};
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        int n = formatLogTag(c.tag, buffer, c.maximum);
        EXPECT_EQ(std::string(buffer, n), c.text);
        EXPECT_EQ(buffer[n], '#') << "no terminating zero";
    }
}

namespace {
std::atomic<int> g_countA{0};
void countA(const char*) { ++g_countA; }
struct MemberCounter {
    std::atomic<int> count{0};
    void line(const char*) { ++count; }
};
} // namespace

// Swapping the print function (a plain one and a member one: a torn copy
// would call a thunk as a plain function) and the switches while other
// threads log: every line reaches exactly one print function.
TEST_F(LogCore, ChangesWhileOtherThreadsLog) {
    const int kThreads = 4, kLines = 2000;
    std::atomic<bool> stop{false};
    g_moduleMode = 1;
    s_moduleFilterActive = true;
    setPrintFunction(PrintFunction(&countA));
    MemberCounter member;
    std::vector<std::thread> loggers;
    std::atomic<int> logged{0};
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([&] {
            for (int i = 0; i < kLines; ++i) {
                if (printLog(4, "STRESS", "F", "", 1, "", "line\n") > 0)
                    ++logged;
            }
        });
    }
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            setPrintFunction(i % 2 ? PrintFunction(&countA)
                                   : PrintFunction::bind<MemberCounter, &MemberCounter::line>(&member));
            setModuleSwitch("OTHER" + std::to_string(i % 64), i % 3 != 0);
        }
    });
    for (std::thread& t : loggers)
        t.join();
    stop = true;
    changer.join();
    EXPECT_EQ(logged.load(), kThreads * kLines);
    setPrintFunction(PrintFunction());
    EXPECT_EQ(g_countA + member.count, kThreads * kLines);
}
