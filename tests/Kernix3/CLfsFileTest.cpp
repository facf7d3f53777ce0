#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CLfsFile.h"
#include "RecordingFileSystem.h"
#include "TestFiles.h"

using namespace Marlox::Kernix;
using TestFiles::readFile;
using TestFiles::writeFile;
using Strings = std::vector<std::string>;

namespace {

const std::uint64_t k2G = 2147483648ULL;

// A file of any size that exists only as numbers: transfers move what they
// are asked without touching the buffer, and note where it would go.
class HugeFile : public TestFs::RecordingFileSystem {
public:
    std::uint64_t size = 0;
    std::int64_t position = 0;
    int lineResult = 0;
    std::size_t extra = 0;  // claimed beyond what a transfer was asked
    std::vector<std::pair<std::uintptr_t, std::size_t>> transfers;

    void* fopen(const char*, const char* mode) override {
        note(std::string("fopen ") + mode);
        position = 0;
        return this;
    }
    int fclose(void*) override { return 0; }
    std::size_t fread(void* buffer, std::size_t, std::size_t count, void*) override {
        return move(buffer, count);
    }
    std::size_t fwrite(const void* buffer, std::size_t, std::size_t count, void*) override {
        return move(buffer, count);
    }
    int fflush(void*) override { return 0; }
    char* fgets(char* buffer, int size, void*) override {
        note("fgets " + std::to_string(size));
        return nullptr;
    }
    int fputs(const char*, void*) override { return lineResult; }
    int stat(const char*, FileInfo* info) override {
        info->size = size;
        return 0;
    }
    int fseek64(void*, std::int64_t offset, int origin) override {
        note("fseek64 " + std::to_string(offset) + " " + std::to_string(origin));
        position = offset + (origin == 2 ? static_cast<std::int64_t>(size) : 0);
        return 0;
    }
    std::int64_t ftell64(void*) override { return position; }

private:
    std::size_t move(const void* buffer, std::size_t count) {
        transfers.emplace_back(reinterpret_cast<std::uintptr_t>(buffer), count);
        position += count;
        return count + extra;
    }
};

class CLfsFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_path = testing::TempDir() + "kxlfs_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::remove(m_path.c_str());
        m_log.clear();
    }
    void TearDown() override { std::remove(m_path.c_str()); }

    TestFs::LogLines m_log;
    HugeFile m_huge;
    TestFs::ScopedHook m_hook{"huge:", &m_huge};
    std::string m_path;
};

TEST_F(CLfsFileTest, TransfersAreSplitAtTheLargestInt) {
    // Never dereferenced: the file system only notes where bytes would go.
    const std::uintptr_t base = 0x10000;
    const struct {
        std::uint64_t count;
        std::vector<std::pair<std::uintptr_t, std::size_t>> calls;
    } cases[] = {
        {0, {}},
        {2147483647, {{base, 2147483647u}}},
        {k2G, {{base, 2147483647u}, {base + 2147483647u, 1u}}},
        {k2G + 5, {{base, 2147483647u}, {base + 2147483647u, 6u}}},
    };
    for (bool reading : {true, false}) {
        for (const auto& c : cases) {
            CLfsFile file;
            ASSERT_TRUE(file.open("huge:f", CLfsFile::modeReadWrite));
            m_huge.transfers.clear();
            void* buffer = reinterpret_cast<void*>(base);
            const std::int64_t moved =
                reading ? file.read(buffer, c.count) : file.write(buffer, c.count);
            EXPECT_EQ(moved, static_cast<std::int64_t>(c.count)) << c.count << " " << reading;
            EXPECT_EQ(m_huge.transfers, c.calls) << c.count << " " << reading;
            EXPECT_EQ(file.getPosition(), c.count) << c.count << " " << reading;
        }
    }
    EXPECT_TRUE(m_log.all().empty());
}

TEST_F(CLfsFileTest, AClaimBeyondTheChunkEndsTheTransfer) {
    m_huge.extra = 1;
    CLfsFile file;
    ASSERT_TRUE(file.open("huge:f", CLfsFile::modeReadWrite));
    char buffer[16];
    for (bool reading : {true, false}) {
        m_huge.transfers.clear();
        const std::int64_t moved = reading ? file.read(buffer, 10) : file.write(buffer, 10);
        EXPECT_LE(moved, 10) << reading;
        EXPECT_EQ(m_huge.transfers.size(), 1u) << reading;
    }
}

TEST_F(CLfsFileTest, ReadPastTheEndWarnsOnce) {
    ASSERT_TRUE(writeFile(m_path, "0123456789"));
    CLfsFile file;
    ASSERT_TRUE(file.open(m_path.c_str(), CLfsFile::modeRead));
    EXPECT_EQ(file.getLength(), 10u);
    char buffer[32] = {};
    EXPECT_EQ(file.read(buffer, 20), 10);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(file.getPosition(), 10u);
    EXPECT_EQ(m_log.count("fread get error, total:20 has read:10, expected:10 return actuallen:0, errno:"), 1);
    EXPECT_EQ(m_log.all().size(), 1u);
}

TEST_F(CLfsFileTest, GetsSizesReachTheFileSystemAsInts) {
    const struct {
        std::int64_t size;
        Strings asked;  // empty: refused with the message
    } cases[] = {
        {2147483647, {"2147483647"}},
        {k2G, {}},
        {0, {"0"}},
        // Its low 32 bits would be 10.
        {-4294967286LL, {"-2147483648"}},
    };
    CLfsFile file;
    ASSERT_TRUE(file.open("huge:f", CLfsFile::modeRead));
    char line[4];
    for (const auto& c : cases) {
        m_huge.calls.clear();
        m_log.clear();
        EXPECT_EQ(file.gets(line, c.size), nullptr) << c.size;
        EXPECT_EQ(m_huge.of("fgets"), c.asked) << c.size;
        EXPECT_EQ(m_log.count("Bytes need to be seeked has been over the _MAX_INT_VALUE.\n"),
                  c.asked.empty() ? 1 : 0)
            << c.size;
    }
}

TEST_F(CLfsFileTest, LoadRefusesWhatNoBlockCanHold) {
    m_huge.size = 4294967296ULL + 16;
    CLfsFile file;
    m_huge.calls.clear();
    EXPECT_EQ(file.load("huge:f"), nullptr);
    EXPECT_TRUE(m_huge.transfers.empty()) << "nothing read into a cut buffer";
    EXPECT_EQ(m_huge.count("fseek64"), 0);
    EXPECT_EQ(file.getLength(), m_huge.size);
}

TEST_F(CLfsFileTest, LoadReadsTheWholeFile) {
    ASSERT_TRUE(writeFile(m_path, "large payload"));
    CLfsFile file;
    unsigned char* data = file.load(m_path.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), file.getLength()), "large payload");
    EXPECT_EQ(file.load("huge:f"), data);
}

TEST_F(CLfsFileTest, PutsGivesTheFileSystemsResult) {
    CLfsFile file;
    EXPECT_EQ(file.puts("x"), -1) << "closed";
    ASSERT_TRUE(file.open("huge:f", CLfsFile::modeWrite));
    for (int result : {0, 5, -1}) {
        m_huge.lineResult = result;
        const std::uint64_t before = file.getPosition();
        EXPECT_EQ(file.puts("abc"), result);
        EXPECT_EQ(file.getPosition(), before + (result == -1 ? 0 : 3)) << result;
    }
}

TEST_F(CLfsFileTest, OpenFlagsIgnoreTheLetterD) {
    CLfsFile file;
    m_huge.calls.clear();
    EXPECT_TRUE(file.open("huge:f", CLfsFile::modeRead | CFile::modeLetterD));
    EXPECT_TRUE(file.open("huge:f", CLfsFile::modeReadWrite | CLfsFile::modeCreate |
                                        CLfsFile::modeNoInherit | CFile::modeLetterD));
    EXPECT_EQ(m_huge.of("fopen"), (Strings{"rb", "wb+e"}));
    EXPECT_FALSE(file.open("huge:f", 3));
    EXPECT_EQ(m_log.count("CLfsFile::open() dwFlags:3 is invalid\n"), 1);
}

// Keeps the interface's own 64-bit seek and tell, which both fail.
class NoLargeSeek : public HugeFile {
public:
    int fseek64(void* stream, std::int64_t offset, int origin) override {
        return IFileSystem::fseek64(stream, offset, origin);
    }
    std::int64_t ftell64(void* stream) override { return IFileSystem::ftell64(stream); }
};

TEST_F(CLfsFileTest, WithoutLargeSeekEveryPositionIsZero) {
    NoLargeSeek fs;
    TestFs::ScopedHook hook("nolarge:", &fs);
    CLfsFile file;
    ASSERT_TRUE(file.open("nolarge:f", CLfsFile::modeReadWrite));
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_EQ(file.write("abc", 3), 3);
    EXPECT_EQ(file.getPosition(), 0u);
    file.flush();
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_EQ(file.seek(0, 2), 0u);
    EXPECT_EQ(file.seek(1, 0), 0u);
}

TEST_F(CLfsFileTest, SeeksBeyondFourGibibytes) {
    CLfsFile file;
    ASSERT_TRUE(file.open(m_path.c_str(), CLfsFile::modeReadWrite | CLfsFile::modeCreate));
    EXPECT_EQ(file.seek(5000000000LL, 0), 5000000000ULL);
    EXPECT_EQ(file.getPosition(), 5000000000ULL);
    EXPECT_EQ(file.seek(-4000000000LL, 1), 1000000000ULL);
    file.close();
    EXPECT_EQ(readFile(m_path), "") << "a seek alone writes nothing";
}

} // namespace
