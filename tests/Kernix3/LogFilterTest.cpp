#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "CPrintLog.h"
#include "LogFile.h"
#include "Mutex.h"
#include "PrintLog.h"

using namespace Marlox::Kernix;

namespace {

using TestFiles::readFile;

typedef std::vector<const char*> Command;

void run(const Command& command) {
    setLogFilter(static_cast<int>(command.size()), command.data());
}

// Everything the command changes, except the module switches and the path.
struct State {
    int level;
    int moduleMode;
    bool filterActive;
    PrintOptionFlags flags;  // s_printOptions' copy
    std::int32_t maxSize;
    std::int32_t maxNumber;
    bool statistics;
    bool saveNone;
    bool saveByDay;

    bool operator==(const State& o) const {
        return level == o.level && moduleMode == o.moduleMode &&
               filterActive == o.filterActive && memcmp(&flags, &o.flags, sizeof flags) == 0 &&
               maxSize == o.maxSize && maxNumber == o.maxNumber && statistics == o.statistics &&
               saveNone == o.saveNone && saveByDay == o.saveByDay;
    }
};

void PrintTo(const State& s, std::ostream* os) {
    *os << "{level " << s.level << ", mode " << s.moduleMode << ", filter " << s.filterActive
        << ", flags";
    const char* bytes = reinterpret_cast<const char*>(&s.flags);
    for (size_t i = 0; i < sizeof s.flags; ++i)
        *os << ' ' << int(bytes[i]);
    *os << ", max size " << s.maxSize << ", max number " << s.maxNumber << ", statistics "
        << s.statistics << ", none " << s.saveNone << ", by day " << s.saveByDay << "}";
}

// Not the start values everywhere, so that a change in either direction shows.
State baseline() {
    State s = {};
    s.level = 4;
    s.moduleMode = 2;
    s.flags.hideTime = 1;
    s.flags.noColor = 1;
    s.flags.taggedFormat = 1;
    s.maxSize = 1000;
    s.maxNumber = 5;
    s.saveNone = true;
    return s;
}

void install(const State& s) {
    g_logLevel = s.level;
    g_moduleMode = s.moduleMode;
    s_moduleFilterActive = s.filterActive;
    PrintOptions options = {};
    options.flags = s.flags;
    setPrintOptions(options);
    s_logFileMaxSize = s.maxSize;
    s_logFileMaxNumber = s.maxNumber;
    s_statisticsOn = s.statistics;
    s_saveNone = s.saveNone;
    s_saveByDay = s.saveByDay;
}

State current() {
    State s;
    s.level = g_logLevel;
    s.moduleMode = g_moduleMode;
    s.filterActive = s_moduleFilterActive;
    PrintOptions options;
    getPrintOptions(&options);
    s.flags = options.flags;
    s.maxSize = s_logFileMaxSize;
    s.maxNumber = s_logFileMaxNumber;
    s.statistics = s_statisticsOn;
    s.saveNone = s_saveNone;
    s.saveByDay = s_saveByDay;
    return s;
}

// -1 when the module has no switch, else 0 or 1.
int switchOf(const char* module) {
    bool on = false;
    return getModuleSwitch(module, &on) ? on : -1;
}

struct Case {
    const char* name;
    std::vector<Command> commands;
    std::function<void(State&)> change;
    const char* module;  // its switch is checked when given
    int moduleSwitch;
};

void nothing(State&) {}

std::function<void(State&)> perModule() {
    return [](State& s) {
        s.filterActive = true;
        s.moduleMode = 1;
    };
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"level", {{"-loglevel", "0"}}, [](State& s) { s.level = 0; }, nullptr, 0},
        {"level extra value", {{"-loglevel", "6", "x"}}, [](State& s) { s.level = 6; }, nullptr, 0},
        {"level text", {{"-loglevel", "abc"}}, [](State& s) { s.level = 0; }, nullptr, 0},
        {"level negative", {{"-loglevel", " -3"}}, [](State& s) { s.level = -3; }, nullptr, 0},
        {"level alone", {{"-loglevel"}}, nothing, nullptr, 0},

        {"module off", {{"-logmodule", "NET", "off"}}, perModule(), "NET", 0},
        {"module ON", {{"-logmodule", "CAM", "ON", "x"}}, perModule(), "CAM", 1},
        {"module other word", {{"-logmodule", "DISK", "yes"}}, perModule(), "DISK", 0},
        {"module name exact", {{"-logmodule", "Gpu", "off"}}, perModule(), "GPU", -1},
        {"all off", {{"-logmodule", "OFF"}}, [](State& s) { s.moduleMode = 0; }, nullptr, 0},
        {"all on", {{"-logmodule", "off"}, {"-logmodule", "on"}}, nothing, nullptr, 0},
        {"all other word", {{"-logmodule", "off"}, {"-logmodule", "x"}}, nothing, nullptr, 0},
        {"all on keeps switches",
         {{"-logmodule", "AUD", "off"}, {"-logmodule", "on"}},
         [](State& s) { s.filterActive = true; },
         "AUD", 0},
        {"switches back in force",
         {{"-logmodule", "VID", "off"}, {"-logmodule", "on"}, {"-logmodule", "NET2", "on"}},
         perModule(), "VID", 0},
        {"module alone", {{"-logmodule"}}, nothing, nullptr, 0},

        {"time ON", {{"-logtime", "ON"}}, [](State& s) { s.flags.hideTime = 0; }, nullptr, 0},
        {"time off", {{"-logtime", "on"}, {"-logtime", "off"}}, nothing, nullptr, 0},
        {"time alone", {{"-logtime"}}, nothing, nullptr, 0},
        {"thread off", {{"-logthread", "off"}}, [](State& s) { s.flags.hideThreadId = 1; },
         nullptr, 0},
        {"thread On", {{"-logthread", "off"}, {"-logthread", "On"}}, nothing, nullptr, 0},
        {"version other word", {{"-logversion", "x"}}, [](State& s) { s.flags.hideVersion = 1; },
         nullptr, 0},
        {"function on", {{"-logfunction", "on"}}, [](State& s) { s.flags.showFunction = 1; },
         nullptr, 0},
        {"function off", {{"-logfunction", "on"}, {"-logfunction", "off"}}, nothing, nullptr, 0},

        {"size", {{"-logsize", "51200"}}, [](State& s) { s.maxSize = 52428800; }, nullptr, 0},
        {"size 0", {{"-logsize", "0"}}, [](State& s) { s.maxSize = 0; }, nullptr, 0},
        {"size negative", {{"-logsize", "-5"}}, [](State& s) { s.maxSize = 0; }, nullptr, 0},
        {"size text", {{"-logsize", "abc"}}, [](State& s) { s.maxSize = 0; }, nullptr, 0},
        {"size largest", {{"-logsize", "2097151"}}, [](State& s) { s.maxSize = 2147482624; },
         nullptr, 0},
        {"size too large", {{"-logsize", "2097152"}}, [](State& s) { s.maxSize = 2147483647; },
         nullptr, 0},
        {"size huge", {{"-logsize", "99999999999"}}, [](State& s) { s.maxSize = 2147483647; },
         nullptr, 0},
        {"size huge negative", {{"-logsize", "-99999999999"}}, [](State& s) { s.maxSize = 0; },
         nullptr, 0},
        {"size alone", {{"-logsize"}}, nothing, nullptr, 0},

        {"statistics ON", {{"-logmodulestatistics", "ON"}}, [](State& s) { s.statistics = true; },
         nullptr, 0},
        {"statistics off", {{"-logmodulestatistics", "on"}, {"-logmodulestatistics", "off"}},
         nothing, nullptr, 0},
        {"statistics extra value", {{"-logmodulestatistics", "on", "x"}}, nothing, nullptr, 0},

        {"byday",
         {{"-logsavesetting", "byday", "on", "7"}},
         [](State& s) {
             s.saveByDay = true;
             s.maxNumber = 7;
             s.saveNone = false;
         },
         nullptr, 0},
        {"BYDAY OFF",
         {{"-logsavesetting", "byday", "on", "2"}, {"-logsavesetting", "BYDAY", "OFF", "-2"}},
         [](State& s) {
             s.maxNumber = 0;
             s.saveNone = false;
         },
         nullptr, 0},
        {"byday without number", {{"-logsavesetting", "byday", "on"}}, nothing, nullptr, 0},
        {"bysize",
         {{"-logsavesetting", "bysize", "1024", "3"}},
         [](State& s) {
             s.maxSize = 1048576;
             s.maxNumber = 3;
             s.saveNone = false;
         },
         nullptr, 0},
        {"bysize keeps by day",
         {{"-logsavesetting", "byday", "on", "2"}, {"-logsavesetting", "BySize", "0", "abc"}},
         [](State& s) {
             s.saveByDay = true;
             s.maxSize = 0;
             s.maxNumber = 0;
             s.saveNone = false;
         },
         nullptr, 0},
        {"bysize too large",
         {{"-logsavesetting", "bysize", "4194304", "1"}},
         [](State& s) {
             s.maxSize = 2147483647;
             s.maxNumber = 1;
             s.saveNone = false;
         },
         nullptr, 0},
        {"none keeps by day and number",
         {{"-logsavesetting", "byday", "on", "3"}, {"-logsavesetting", "NONE"}},
         [](State& s) {
             s.saveByDay = true;
             s.maxNumber = 3;
         },
         nullptr, 0},
        {"none extra value",
         {{"-logsavesetting", "bysize", "1", "1"}, {"-logsavesetting", "none", "x"}},
         [](State& s) {
             s.maxSize = 1024;
             s.maxNumber = 1;
             s.saveNone = false;
         },
         nullptr, 0},
        {"other kind", {{"-logsavesetting", "weekly", "on", "3"}}, nothing, nullptr, 0},
        {"other word", {{"-logsavesetting", "daily"}}, nothing, nullptr, 0},
        {"five values", {{"-logsavesetting", "byday", "on", "3", "x"}}, nothing, nullptr, 0},

        {"help with value", {{"-h", "x"}}, nothing, nullptr, 0},
        {"option in capitals", {{"-LOGLEVEL", "1"}}, nothing, nullptr, 0},
        {"unknown option", {{"-logcolor", "off"}}, nothing, nullptr, 0},
    };
    return table;
}

std::string usageText() {
    return "logfilter command usage:\n"
           "logfilter -loglevel [levelnum](0-no printlevel, 1-fatal, 2-error, 3-warn, 4-info, "
           "5-trace, 6-debug): set log level\n"
           "logfilter -logmodule [modulename] [on/off] #turn module's log on/off\n"
           "logfilter -logmodule [on/off] #turn ALL module's log on/off\n"
           "logfilter -logpath [logpath/] #logger module's log to logpath or cancel logger(by "
           "set path to )\n"
           "logfilter -logmodulestatistics  [on/off] #turn ALL module's logstatistics func "
           "on/off\n"
           "logfiter -logsize [logsize] #log file max size limited to logsize Kbytes\n"
           "logfiter -logsavesetting bysize [logsize] [maxnumber]#(logsize-log will save as a "
           "new file if log's size reaches to logsize),(maxnumber-total log file)\n"
           "logfiter -logsavesetting byday [on/off] [maxnumber] #(on-log will save as a new "
           "file if date changes),(maxnumber-total log file)\n"
           "logfiter -logsavesetting none #log file save in the old way\n";
}

int writeText(const char* text) {
    const LogDate date = {2024, 5, 6, 1, 10, 20, 30, 0};
    return writeLogFile(text, static_cast<int>(strlen(text)), &date);
}

class LogFilterTest : public testing::Test {
protected:
    void TearDown() override { install(baseline()); }
};

} // namespace

TEST_F(LogFilterTest, EachCommandSetsItsStateSilently) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        install(baseline());
        State expected = baseline();
        c.change(expected);

        testing::internal::CaptureStdout();
        for (const Command& command : c.commands)
            run(command);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

        EXPECT_EQ(current(), expected);
        PrintOptions options;
        getPrintOptions(&options);
        EXPECT_EQ(memcmp(&options.flags, Kernix_getPrintOption(), sizeof options.flags), 0);
        if (c.module) {
            EXPECT_EQ(switchOf(c.module), c.moduleSwitch) << c.module;
        }
    }
}

TEST_F(LogFilterTest, NoArgumentsOrLoneHelpPrintUsage) {
    install(baseline());
    testing::internal::CaptureStdout();
    setLogFilter(0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), usageText());

    testing::internal::CaptureStdout();
    run({"-h"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), usageText());
    EXPECT_EQ(current(), baseline());
}

TEST_F(LogFilterTest, BadVectorsAreIgnored) {
    install(baseline());
    const char* const level[] = {"-loglevel", "1"};
    const char* const missingValue[] = {"-loglevel", nullptr};
    testing::internal::CaptureStdout();
    setLogFilter(-1, level);
    setLogFilter(-1, nullptr);
    setLogFilter(2, nullptr);
    setLogFilter(2, missingValue);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(current(), baseline());
}

TEST_F(LogFilterTest, EmptyPathStopsWritingButKeepsTheOpenFile) {
    const std::string first = testing::TempDir() + "kernix_logfilter_first.log";
    const std::string second = testing::TempDir() + "kernix_logfilter_second.log";
    remove(first.c_str());
    remove(second.c_str());
    s_saveNone = true;
    s_logFileMaxSize = 0;

    run({"-logpath", first.c_str()});
    ASSERT_EQ(writeText("a"), 0);
    run({"-logpath", ""});
    EXPECT_EQ(writeText("x"), -1);
    // Still open: the next path gets lines only once the file is closed.
    run({"-logpath", second.c_str()});
    EXPECT_EQ(writeText("b"), 0);
    closeLogFile();
    EXPECT_EQ(writeText("c"), 0);
    closeLogFile();
    EXPECT_EQ(readFile(first), "ab");
    EXPECT_EQ(readFile(second), "c");

    run({"-logpath", "Framix.log"});
    {
        CGuard guard(logFileMutex());
        EXPECT_EQ(logFilePath(), "./Framix.log");
        EXPECT_EQ(logDirPattern(), "./*");
    }
    testing::internal::CaptureStdout();
    run({"-logpath", "C:\\logs\\"});
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("[Src\\Kernix3\\PrintLog:", 0), 0u) << output;
    EXPECT_NE(output.find("]logDir is invalid\n"), std::string::npos) << output;
    {
        CGuard guard(logFileMutex());
        EXPECT_EQ(logFilePath(), "");
    }
    remove(first.c_str());
    remove(second.c_str());
}
