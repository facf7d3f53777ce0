#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "CPrintLog.h"
#include "ImportPatch.h"
#include "LogCapture.h"

using namespace Marlox::Kernix;
using LogCapture::replaceAll;

namespace {

// Every test starts from the start values and leaves them behind.
class Layout : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        *Kernix_getPrintOption() = PrintOptionFlags{};
        g_logLevel = 4;
        g_moduleMode = 2;
        g_lineStart = 1;
        g_colorReset = 1;
    }

    // The prefix of the example line: level 2, NET, Socket, Socket::open, 88.
    static std::string prefix(const char* version, LogLocalTime* time) {
        char buffer[8192] = {};
        int length = Kernix_logOptionControl(buffer, 8191, 2, "NET", "Socket", "Socket::open", 88,
                                             version, time);
        EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
        return buffer;
    }

    // An example written for 10:20:30.123 on 15 June 2021 and thread 4660,
    // moved to the time and thread of the actual line.
    static std::string expected(std::string example, const LogLocalTime& t) {
        char clock[32], clockMs[32], date[32], tid[16];
        std::snprintf(clockMs, sizeof clockMs, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.year, t.month, t.day);
        std::snprintf(tid, sizeof tid, "%d", Kernix_getThreadId());
        example = replaceAll(example, "10:20:30.123", clockMs);
        example = replaceAll(example, "10:20:30", clock);
        example = replaceAll(example, "2021-06-15", date);
        return replaceAll(example, "4660", tid);
    }

    // The clock as GetLocalTime reads it, in the layout of a line with date and
    // milliseconds: the text sorts as the time does.
    static std::string localClock() {
        SYSTEMTIME t;
        GetLocalTime(&t);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        return text;
    }
};

} // namespace

TEST_F(Layout, ExamplePrefixes) {
    struct Case {
        const char* what;
        PrintOptionFlags flags;
        const char* version;
        const char* example;
    };
    PrintOptionFlags plain = {};
    PrintOptionFlags compact = {};
    compact.hideThreadId = compact.hideVersion = compact.showDate = compact.showMillisecond = 1;
    PrintOptionFlags tagged = {};
    tagged.taggedFormat = tagged.showDate = tagged.showMillisecond = tagged.showFunction = 1;
    const Case cases[] = {
        {"all flags zero", plain, "1.2", "[10:20:30 error NET:1.2 4660 Socket:88]"},
        {"version Unknown", plain, "Unknown", "[10:20:30 error NET 4660 Socket:88]"},
        {"version empty", plain, "", "[10:20:30 error NET 4660 Socket:88]"},
        {"hidden thread and version, date, ms", compact, "1.2",
         "[2021-06-15T10:20:30.123 error NET Socket:88]"},
        {"tagged", tagged, "1.2",
         "[|T: 2021-06-15T10:20:30.123 L:error |[NET] [ver:1.2] tid:4660 F:Socket|l:88|f:Socket::open|m:]"},
    };
    for (const Case& c : cases) {
        *Kernix_getPrintOption() = c.flags;
        g_lineStart = 1;
        LogLocalTime time;
        std::string got = prefix(c.version, &time);
        EXPECT_EQ(got, expected(c.example, time)) << c.what;
    }
}

// The examples take the time the code returned; this reads the clock on its
// own, so that a month off by one, or universal time printed as local time
// (the program also runs eight hours east of UTC), lies outside.
TEST_F(Layout, LineTimeLiesBetweenTwoReadingsOfTheLocalClock) {
    LogCapture::DebugOutput debug;
    Kernix_getPrintOption()->showDate = 1;
    Kernix_getPrintOption()->showMillisecond = 1;
    std::string before = localClock();
    Kernix_printLog(2, "M", "F", "", 1, "", "now\n");
    std::string after = localClock();
    std::string line = debug.text();
    ASSERT_GT(line.size(), before.size() + 1) << line;
    std::string printed = line.substr(1, before.size());
    EXPECT_LE(before, printed) << line;
    EXPECT_LE(printed, after) << line;
}

TEST_F(Layout, FlagCombinations) {
    struct Case {
        const char* what;
        void (*set)(PrintOptionFlags&);
        const char* example;
    };
    const Case cases[] = {
        {"hidden time with date", [](PrintOptionFlags& f) { f.hideTime = f.showDate = 1; },
         "[2021-06-15T error NET:1.2 4660 Socket:88]"},
        {"hidden version and module", [](PrintOptionFlags& f) { f.hideVersion = f.hideModule = 1; },
         "[10:20:30 error 4660 Socket:88]"},
        {"hidden version keeps the blank after the module", [](PrintOptionFlags& f) { f.hideVersion = 1; },
         "[10:20:30 error NET 4660 Socket:88]"},
        {"tagged without version", [](PrintOptionFlags& f) { f.taggedFormat = f.hideVersion = 1; },
         "[|T: 10:20:30 L:error |[NET] tid:4660 F:Socket|l:88|m:]"},
        {"everything hidden", [](PrintOptionFlags& f) {
             f.hideTime = f.hideLevel = f.hideModule = f.hideVersion = 1;
             f.hideThreadId = f.hideFile = f.hideLine = 1;
         }, "[ ]"},
        {"function added", [](PrintOptionFlags& f) { f.showFunction = 1; },
         "[10:20:30 error NET:1.2 4660 Socket:88 Socket::open]"},
    };
    for (const Case& c : cases) {
        PrintOptionFlags flags = {};
        c.set(flags);
        *Kernix_getPrintOption() = flags;
        g_lineStart = 1;
        LogLocalTime time;
        std::string got = prefix("1.2", &time);
        EXPECT_EQ(got, expected(c.example, time)) << c.what;
    }
    PrintOptionFlags flags = {};
    flags.taggedFormat = 1;
    *Kernix_getPrintOption() = flags;
    LogLocalTime time;
    EXPECT_NE(prefix("", &time).find("[ver:] "), std::string::npos) << "empty tagged version";
}

TEST_F(Layout, OpenLineGetsNoPrefixButTheTime) {
    g_lineStart = 0;
    char buffer[64] = {};
    LogLocalTime time = {};
    EXPECT_EQ(Kernix_logOptionControl(buffer, 63, 4, "M", "F", "", 1, "", &time), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_GT(time.year, 2000);
    EXPECT_EQ(time.unused[0] | time.unused[1] | time.unused[2] | time.unused[3], 0);
}

TEST_F(Layout, BaseNameIndex) {
    struct Case {
        const char* path;
        int index;
    } cases[] = {{"a\\b", 2}, {"ab", -1}, {"a\\", -1}, {"Src\\Kernix3\\Thread", 12}, {"a/b", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Kernix_baseNameIndex(c.path), c.index) << c.path;
}

TEST_F(Layout, PrintLogWritesTheLineToTheDebuggerOutput) {
    LogCapture::DebugOutput debug;
    g_logLevel = 5;
    int length = Kernix_printLog(6, "NET", "Src\\Net\\Socket", "f", 88, "1.2", "hello %d\n", 7);
    std::string line = debug.text();
    EXPECT_EQ(length, static_cast<int>(line.size()));
    EXPECT_NE(line.find(" trace NET:1.2 "), std::string::npos) << line;
    EXPECT_NE(line.find(" Socket:88]hello 7\n"), std::string::npos) << line;
    EXPECT_EQ(g_lineStart, 1);

    debug.clear();
    g_logLevel = 4;
    EXPECT_EQ(Kernix_printLog(6, "NET", "Socket", "f", 1, "", "dropped\n"), 0) << "level 6 counts as 5";
    g_moduleMode = 0;
    EXPECT_EQ(Kernix_printLog(1, "NET", "Socket", "f", 1, "", "dropped\n"), 0) << "mode 0";
    EXPECT_EQ(debug.text(), "");
}

TEST_F(Layout, PrintLogKeepsAPathThatEndsInASeparator) {
    LogCapture::DebugOutput debug;
    Kernix_printLog(4, "M", "dir\\", "", 3, "", "x\n");
    EXPECT_NE(debug.text().find(" dir\\:3]x"), std::string::npos) << debug.text();
}

TEST_F(Layout, OpenLineContinuesWithoutPrefixOrColour) {
    LogCapture::DebugOutput debug;
    LogCapture::Console console(true, 0x1F);
    Kernix_printLog(2, "M", "F", "", 1, "", "first ");
    EXPECT_EQ(g_lineStart, 0);
    EXPECT_EQ(console.sets(), std::vector<unsigned short>({4})) << "colour stays while the line is open";
    Kernix_printLog(4, "M", "F", "", 1, "", "second\n");
    EXPECT_EQ(console.sets(), std::vector<unsigned short>({4, 0x1F})) << "restored once, by the ending piece";
    std::string text = debug.text();
    EXPECT_EQ(text.substr(text.size() - 13), "first second\n");
    EXPECT_EQ(text.find('[', 1), std::string::npos) << "one prefix only: " << text;
}

TEST_F(Layout, ColoursPerLevel) {
    LogCapture::DebugOutput debug;
    g_logLevel = 6;
    const unsigned short colours[] = {0, 5, 4, 6, 2, 7, 3};
    for (int level = 0; level <= 6; ++level) {
        LogCapture::Console console(true, 0x1F);
        char buffer[256] = {};
        Kernix_logOptionControl(buffer, 255, level, "M", "F", "", 1, "", nullptr);
        EXPECT_EQ(console.sets(), std::vector<unsigned short>({colours[level]})) << level;
        Kernix_restorecolor();
    }
}

TEST_F(Layout, LevelOutsideTheTablesUsesNoNameAndTheDefaultColour) {
    for (int level : {9, -3}) {
        LogCapture::Console console(true, 0x1F);
        g_lineStart = 1;
        char buffer[256] = {};
        LogLocalTime time;
        Kernix_logOptionControl(buffer, 255, level, "NET", "Socket", "", 88, "", &time);
        EXPECT_EQ(std::string(buffer), expected("[10:20:30 NET 4660 Socket:88]", time)) << level;
        EXPECT_EQ(console.sets(), std::vector<unsigned short>({7})) << level;
        Kernix_restorecolor();
    }
}

TEST_F(Layout, ColourIsRestoredOnlyAfterItWasSaved) {
    LogCapture::DebugOutput debug;
    {
        LogCapture::Console noConsole(false);
        Kernix_printLog(2, "M", "F", "", 1, "", "redirected\n");
        EXPECT_TRUE(noConsole.sets().empty()) << "nothing read, nothing to restore";
    }
    LogCapture::Console console(true, 0x1F);
    Kernix_restorecolor();
    EXPECT_TRUE(console.sets().empty()) << "no stale attribute restored";
}

TEST_F(Layout, NoColorLeavesTheConsoleAlone) {
    LogCapture::DebugOutput debug;
    LogCapture::Console console(true, 0x1F);
    Kernix_getPrintOption()->noColor = 1;
    Kernix_printLog(2, "M", "F", "", 1, "", "plain\n");
    EXPECT_TRUE(console.sets().empty());

    // Switching colour off while a coloured line is open still restores once.
    Kernix_getPrintOption()->noColor = 0;
    Kernix_printLog(2, "M", "F", "", 1, "", "open ");
    Kernix_getPrintOption()->noColor = 1;
    Kernix_printLog(2, "M", "F", "", 1, "", "closed\n");
    EXPECT_EQ(console.sets(), std::vector<unsigned short>({4, 0x1F}));
}

TEST_F(Layout, LongNamesCutThePrefixAtTheBufferEnd) {
    LogCapture::DebugOutput debug;
    std::string module(9000, 'm');
    int length = Kernix_printLog(4, module.c_str(), "F", "", 1, "", "lost\n");
    EXPECT_EQ(length, 8191);
    std::string text = debug.text();
    ASSERT_EQ(text.size(), 8191u);
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_EQ(g_lineStart, 1) << "a cut line counts as ended";

    debug.clear();
    std::string message(9000, 'x');
    EXPECT_EQ(Kernix_printLog(4, "M", "F", "", 1, "", "%s\n", message.c_str()), 8191);
    EXPECT_EQ(debug.text().size(), 8191u);
    EXPECT_EQ(g_lineStart, 1);
}

TEST_F(Layout, EmptyMessageLeavesTheLineOpen) {
    LogCapture::DebugOutput debug;
    g_lineStart = 0;
    EXPECT_EQ(Kernix_printLog(4, "M", "F", "", 1, "", "%s", ""), 0);
    EXPECT_EQ(g_lineStart, 0) << "an empty line counts as not ended";
}

namespace {

int g_consoleQueries = 0;
BOOL WINAPI refusedConsoleQuery(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO) {
    ++g_consoleQueries;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

} // namespace

// Redirected output: once the handle refused the attribute query, lines stop
// asking it.
TEST_F(Layout, RedirectedOutputIsNotQueriedOnEveryLine) {
    ImportPatch query("kernel32.dll", "GetConsoleScreenBufferInfo",
                      reinterpret_cast<void*>(&refusedConsoleQuery));
    ASSERT_TRUE(query.patched());
    LogCapture::DebugOutput debug;
    g_consoleQueries = 0;
    for (int i = 0; i < 5; ++i)
        Kernix_printLog(2, "M", "F", "", 1, "", "line %d\n", i);
    EXPECT_LE(g_consoleQueries, 1);
    EXPECT_NE(debug.text().find("line 4\n"), std::string::npos) << "lines still printed";
}
