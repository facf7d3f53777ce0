// The module's load-time set-up, one host process per configuration: the set-up
// runs only when the module is loaded. Each case gets its own folder holding a
// copy of the test host and its VexloConfig.ini; the module itself lies in
// another folder that holds a decoy configuration and log folder, so reading
// either from the module's folder shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "BuildPath.h"
#include "TempFolder.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::map<std::string, std::string> ReadResult(const std::string& path) {
    std::map<std::string, std::string> values;
    std::istringstream in(ReadAll(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

class SetupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_base = ownFolder() + "setup_cases\\";
        removeTree(s_base);
        CreateDirectoryA(s_base.c_str(), nullptr);
        s_module = s_base + "module\\";
        CreateDirectoryA(s_module.c_str(), nullptr);
        CopyFileA(dosPath(FRAMIX_DLL_PATH).c_str(), (s_module + "Framix.dll").c_str(), FALSE);
        CopyFileA((ownFolder() + "framix_setup_probe.dll").c_str(),
                  (s_module + "framix_setup_probe.dll").c_str(), FALSE);
        // Were the module's folder read, every case would run at level 6.
        WriteAll(s_module + "VexloConfig.ini", "[DEBUG]\r\nloglevel=6\r\n");
        CreateDirectoryA((s_module + "vexlo_log").c_str(), nullptr);
    }

    struct Run {
        std::string folder;
        std::map<std::string, std::string> result;
        std::string log;     // the host folder's log file, "" when absent
        bool logExists;
        std::string output;  // the host's standard output
        DWORD exitCode;
    };

    // Runs the host in a fresh folder; config null writes no VexloConfig.ini.
    static Run RunHost(const std::string& name, const char* config, const char* mode,
                       bool makeLogFolder = true) {
        Run run;
        run.folder = s_base + name + "\\";
        CreateDirectoryA(run.folder.c_str(), nullptr);
        EXPECT_TRUE(CopyFileA((ownFolder() + "framix_loghost.exe").c_str(),
                              (run.folder + "framix_loghost.exe").c_str(), FALSE));
        if (config)
            WriteAll(run.folder + "VexloConfig.ini", config);
        if (makeLogFolder)
            CreateDirectoryA((run.folder + "vexlo_log").c_str(), nullptr);

        std::string command = "\"" + run.folder + "framix_loghost.exe\" " + mode + " \"" +
                              s_module + "Framix.dll\" \"" + s_module + "framix_setup_probe.dll\"";
        SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
        HANDLE output = CreateFileA((run.folder + "stdout.txt").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = output;
        si.hStdError = output;
        PROCESS_INFORMATION pi = {};
        // The current folder is the module's: the host's folder must come
        // from the executable's path, not from the current folder.
        BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      s_module.c_str(), &si, &pi);
        CloseHandle(output);
        run.exitCode = 0xFFFFFFFF;
        EXPECT_TRUE(started) << command;
        if (started) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 120000));
            GetExitCodeProcess(pi.hProcess, &run.exitCode);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        run.result = ReadResult(run.folder + "result.txt");
        run.logExists = Exists(run.folder + "vexlo_log\\Framix.log");
        run.log = ReadAll(run.folder + "vexlo_log\\Framix.log");
        run.output = ReadAll(run.folder + "stdout.txt");
        return run;
    }

    static std::string s_base;
    static std::string s_module;
};

std::string SetupTest::s_base;
std::string SetupTest::s_module;

// Messages the host can make the module write, one per observable level.
const char kErrorLine[] = "CD3D11Render AddWindow failed.";   // level 2, open without a window
const char kInfoLine[] = "Window Size Changed!";              // level 4, resize between frames
const char kDebugLine[] = "System is Windows10 .";            // level 6, first open

struct LevelCase {
    const char* name;
    const char* config;   // null: no configuration file
    int level;
};

TEST_F(SetupTest, LevelFromTheConfigurationDecidesWhichLinesAreWritten) {
    const LevelCase cases[] = {
        {"none", nullptr, 1},
        {"six", "[DEBUG]\r\nloglevel=6\r\n", 6},
        // Quoted so that the blank reaches the conversion.
        {"blank3", "[DEBUG]\r\nloglevel=\" 3\"\r\n", 3},
        {"fourx", "[DEBUG]\r\nloglevel=4x\r\n", 4},
        {"word", "[DEBUG]\r\nloglevel=word\r\n", 0},
        {"empty", "[DEBUG]\r\nloglevel=\r\n", 1},
        {"nine", "[DEBUG]\r\nloglevel=9\r\n", 9},
        {"elsewhere", "[OTHER]\r\nloglevel=6\r\n[DEBUG]\r\nlevel=6\r\n", 1},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run run = RunHost(c.name, c.config, "render");
        ASSERT_EQ(0u, run.exitCode);
        ASSERT_EQ("1", run.result["done"]);
        EXPECT_EQ(std::to_string(c.level), run.result["level"]);
        EXPECT_EQ("1", run.result["open"]);
        EXPECT_EQ("1", run.result["render1"]);
        EXPECT_EQ("1", run.result["render2"]);
        EXPECT_EQ("0", run.result["nullopen"]);

        EXPECT_EQ(c.level >= 2, Contains(run.log, kErrorLine)) << run.log;
        EXPECT_EQ(c.level >= 4, Contains(run.log, kInfoLine)) << run.log;
        EXPECT_EQ(c.level >= 6, Contains(run.log, kDebugLine)) << run.log;
        EXPECT_EQ(c.level >= 6, Contains(run.log, "TestWin10 :Create D3D11Render.")) << run.log;
        // Below level 2 nothing passes, so no file is made at all.
        EXPECT_EQ(c.level >= 2, run.logExists);
        // The same lines go to standard output.
        EXPECT_EQ(c.level >= 2, Contains(run.output, kErrorLine)) << run.output;
        EXPECT_EQ(c.level >= 6, Contains(run.output, kDebugLine)) << run.output;
    }
    // Nothing ever went to the module's folder.
    EXPECT_FALSE(Exists(s_module + "vexlo_log\\Framix.log"));
}

TEST_F(SetupTest, LogSettingsPointAtTheHostFolder) {
    Run run = RunHost("settings", "[DEBUG]\r\nloglevel=6\r\n", "render");
    ASSERT_EQ("1", run.result["done"]);
    EXPECT_EQ(0, lstrcmpiA((run.folder + "vexlo_log\\Framix.log").c_str(),
                           run.result["logpath"].c_str()))
        << run.result["logpath"];
    EXPECT_EQ(std::to_string(51200 * 1024), run.result["logsize"]);
    // hideThreadId, hideVersion, showDate and showMillisecond; every other
    // byte of the record 0.
    EXPECT_EQ("0000000001010000000101000000000000000000000000000000000000000000",
              run.result["options"]);

    // The layout shows up in the lines: date and time with milliseconds,
    // level, module, file and line; no thread id, version or function.
    // (The prefix may show the file's name without its folder.)
    const std::regex layout(
        R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3} debug VEXLO (?:Src\\)?VideoRender:(\d+)\])"
        R"(\[Src\\VideoRender:(\d+)\] tid:\d+, System is Windows10 \.\r?$)");
    std::istringstream lines(run.log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (!Contains(line, kDebugLine))
            continue;
        ++count;
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, layout)) << line;
        if (match.size() == 3) {
            EXPECT_EQ(match[1].str(), match[2].str()) << line;
        }
    }
    EXPECT_EQ(1, count) << run.log;
    EXPECT_FALSE(Exists(s_module + "vexlo_log\\Framix.log"));
}

TEST_F(SetupTest, LoadAndUnloadAloneWritesNoLine) {
    Run run = RunHost("loadonly", "[DEBUG]\r\nloglevel=6\r\n", "load");
    ASSERT_EQ(0u, run.exitCode);
    EXPECT_EQ("1", run.result["loaded"]);
    EXPECT_EQ("6", run.result["level"]);
    EXPECT_FALSE(run.logExists) << run.log;
    EXPECT_EQ("", run.output);
}

TEST_F(SetupTest, MissingLogFolderIsNotCreated) {
    Run run = RunHost("nofolder", "[DEBUG]\r\nloglevel=6\r\n", "render", false);
    ASSERT_EQ("1", run.result["done"]);
    EXPECT_EQ("1", run.result["open"]);
    EXPECT_FALSE(Exists(run.folder + "vexlo_log"));
    // The lines still reach standard output.
    EXPECT_TRUE(Contains(run.output, kDebugLine)) << run.output;
}

} // namespace
