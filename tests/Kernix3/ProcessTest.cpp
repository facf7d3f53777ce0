#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "BuildPath.h"
#include "FloorLog2.h"
#include "LogCapture.h"
#include "Process.h"
#include "TempFolder.h"

using namespace Marlox::Kernix;

namespace {

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The sleeping helper, copied to a folder and a name with blanks.
class SystemCall : public ::testing::Test {
protected:
    SystemCall() : m_folder("kernix system call") {
        m_program = m_folder.path() + "sleep marker.exe";
        CopyFileA(dosPath(KERNIX_SLEEP_MARKER).c_str(), m_program.c_str(), FALSE);
    }
    // "<program>" 300 "<folder>xx…x.mark", padded to the length asked for.
    std::string command(std::size_t length, std::string* marker) const {
        std::string head = "\"" + m_program + "\" 300 \"" + m_folder.path();
        std::string tail = ".mark\"";
        std::size_t pad = length - head.size() - tail.size();
        *marker = m_folder.path() + std::string(pad, 'x') + ".mark";
        return head + std::string(pad, 'x') + tail;
    }

    TempFolder m_folder;
    std::string m_program;
};

} // namespace

TEST_F(SystemCall, RunsTheCommandAndWaitsForTheChild) {
    ASSERT_TRUE(exists(m_program));
    LogCapture::Messages messages;
    std::string marker;
    std::string line = command(259, &marker);
    ASSERT_EQ(line.size(), 259u);
    EXPECT_EQ(systemCall(line.c_str()), 0);
    EXPECT_TRUE(exists(marker)) << "the child wrote its marker after its sleep, before the return";
    EXPECT_TRUE(messages.take().empty());
}

TEST_F(SystemCall, RefusesACommandOf260Characters) {
    LogCapture::Messages messages;
    std::string marker;
    std::string line = command(260, &marker);
    EXPECT_EQ(systemCall(line.c_str()), -1);
    Sleep(600);  // a child started by mistake would have written by now
    EXPECT_FALSE(exists(marker));
    EXPECT_EQ(messages.take(),
              std::vector<std::string>{"systemCall's input parameter is too long, command:" + line + "\n"});
}

TEST_F(SystemCall, MissingProgramAndNullCommand) {
    LogCapture::Messages messages;
    std::string line = "\"" + m_folder.path() + "no such program.exe\" 1";
    EXPECT_EQ(systemCall(line.c_str()), -1);
    EXPECT_EQ(messages.take(), std::vector<std::string>{"systemCall CreateProcessA cmd:" + line + " failed\n"});
    EXPECT_EQ(systemCall(nullptr), 1);
    EXPECT_TRUE(messages.take().empty());
}

TEST(ProcessId, LowHalfIsTheProcessId) {
    std::int64_t id = getCurrentProcessID();
    EXPECT_EQ(id, static_cast<std::int64_t>(GetCurrentProcessId()));
    EXPECT_EQ(id >> 32, 0);
}

TEST(FloorLog2, HighestSetBit) {
    struct Case {
        unsigned int value;
        int result;
    } cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 1}, {1024, 10}, {1023, 9},
        {0x10000, 16}, {0xFFFF, 15}, {0x80000000u, 31}, {0xFFFFFFFFu, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(floorLog2(c.value), c.result) << c.value;
}
