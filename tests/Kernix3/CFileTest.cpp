/*
 * Checks CFile and CLfsFile by what they return, what they log and which calls they pass on to the
 * file system below them. Most tests work on real temporary files; a hook ties a path prefix to a
 * recording, failing or purely fake file system, so the prefix of a test's path decides which one
 * answers. LogLines collects the log lines for comparison. Tests clear the recorded calls just
 * before the step they measure, so that opening and preparation do not count.
 */
#include <gtest/gtest.h>

#include <direct.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CFile.h"
#include "CLfsFile.h"
#include "FakeTree.h"
#include "RecordingFileSystem.h"
#include "TestFiles.h"

using namespace Marlox::Kernix;
using TestFiles::readFile;
using TestFiles::writeFile;
using Strings = std::vector<std::string>;

namespace {

// Files under this prefix of the temporary folder go through the recorder.
std::string recordedPath(const std::string& name) {
    return testing::TempDir() + "kxrec_" + name;
}

// Asks the runtime directly, past the hooks, so it adds no recorded call. Mode 0 tests existence
// alone and holds for folders as well as files.
bool exists(const std::string& path) {
    return _access(path.c_str(), 0) == 0;
}

// Gives a test its own file path, a recorder hooked to it and a log collector. The file is removed
// both before and after, so a run that broke off cannot influence the next one.
class CFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so that tests do not share a file.
        m_path = recordedPath(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::remove(m_path.c_str());
        m_log.clear();
    }
    void TearDown() override { std::remove(m_path.c_str()); }

    TestFs::LogLines m_log;
    TestFs::RecordingFileSystem m_fs;
    // Declared after m_fs, so it is destroyed before the recorder it points to.
    TestFs::ScopedHook m_hook{recordedPath(""), &m_fs};
    std::string m_path;
};

// The rows show which flags count in which combination. Create and append change nothing for
// reading; append turns "wb" into "ab" for writing, but for read-write it counts only together
// with create: "rb+" without it, "ab+" with it.
TEST_F(CFileTest, FlagsChooseTheModeText) {
    const struct {
        std::uint32_t flags;
        const char* mode;
    } cases[] = {
        {CFile::modeRead, "rb"},
        {CFile::modeRead | CFile::modeCreate | CFile::modeAppend, "rb"},
        {CFile::modeRead | CFile::modeLetterD, "rbd"},
        {CFile::modeWrite, "wb"},
        {CFile::modeWrite | CFile::modeCreate, "wb"},
        {CFile::modeWrite | CFile::modeAppend, "ab"},
        {CFile::modeReadWrite, "rb+"},
        {CFile::modeReadWrite | CFile::modeAppend, "rb+"},
        {CFile::modeReadWrite | CFile::modeCreate, "wb+"},
        {CFile::modeReadWrite | CFile::modeCreate | CFile::modeAppend, "ab+"},
        {CFile::modeWrite | CFile::modeNoInherit | CFile::modeLetterD, "wbed"},
    };
    for (const auto& c : cases) {
        // Written anew for each row, because the "rb" modes need an existing file and the "wb"
        // modes empty it.
        ASSERT_TRUE(writeFile(m_path, "hello"));
        m_fs.calls.clear();
        CFile file;
        EXPECT_TRUE(file.open(m_path.c_str(), c.flags)) << std::hex << c.flags;
        EXPECT_EQ(m_fs.of("fopen"), Strings{c.mode}) << std::hex << c.flags;
    }
}

// The low bits 3 and 0xF are no access value, whatever other flags accompany them. The log line
// carries the whole flag word in decimal, so the expected text is built from flags and not from
// the access bits alone.
TEST_F(CFileTest, InvalidAccessValueOpensNothing) {
    for (std::uint32_t flags : {3u, 3u | CFile::modeNoInherit, 3u | CFile::modeLetterD,
                                0xFu | CFile::modeCreate}) {
        m_log.clear();
        m_fs.calls.clear();
        CFile file;
        EXPECT_FALSE(file.open(m_path.c_str(), flags));
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(m_fs.count("fopen"), 0);
        const std::string message = "CFile::open() dwFlags:" + std::to_string(flags) + " is invalid\n";
        EXPECT_EQ(m_log.count(message), 1);
        // SetUp removed the file, so its absence shows that the refused open did not create it.
        EXPECT_FALSE(exists(m_path)) << flags;
    }
}

TEST_F(CFileTest, ReadWriteOpensAMissingFileOnlyWhenCreating) {
    CFile file;
    // This opens with "rb+", which needs an existing file. The failure shows in the result alone,
    // without a log line.
    EXPECT_FALSE(file.open(m_path.c_str(), CFile::modeReadWrite));
    EXPECT_TRUE(m_log.all().empty());
    EXPECT_FALSE(exists(m_path));

    // The same object can be opened after a failed attempt; create changes the mode to "wb+",
    // which makes the file.
    ASSERT_TRUE(file.open(m_path.c_str(), CFile::modeReadWrite | CFile::modeCreate));
    EXPECT_TRUE(exists(m_path));
    EXPECT_EQ(file.getLength(), 0u);
}

TEST_F(CFileTest, LengthIsMeasuredWhenTheOpenStartsItAtZero) {
    ASSERT_TRUE(writeFile(m_path, "hello"));
    CFile known;
    ASSERT_TRUE(known.open(m_path.c_str(), CFile::modeRead));
    m_fs.calls.clear();
    EXPECT_EQ(known.getLength(), 5u) << "from stat";
    EXPECT_EQ(m_fs.count("fseek"), 0);

    CFile measured;
    // The mode is still "rb", so the five bytes survive, but with the create flag the length is
    // not taken over from stat.
    ASSERT_TRUE(measured.open(m_path.c_str(), CFile::modeRead | CFile::modeCreate));
    char two[2];
    ASSERT_EQ(measured.read(two, 2), 2);
    m_fs.calls.clear();
    EXPECT_EQ(measured.getLength(), 5u);
    // Offset and origin of the two seeks: to the end to measure, then back to offset 2, where the
    // read had stopped. Without the second one the next read would start at the end.
    EXPECT_EQ(m_fs.of("fseek"), (Strings{"0 2", "2 0"}));
    EXPECT_EQ(measured.getPosition(), 2u);
}

TEST_F(CFileTest, SeekCallsTheFileSystemOnlyWhenItMustMove) {
    ASSERT_TRUE(writeFile(m_path, "0123456789"));
    CFile file;
    ASSERT_TRUE(file.open(m_path.c_str(), CFile::modeReadWrite));
    char buffer[4];
    // The steps build on one another, so their order matters. From 4, the read of 2 gives 6, gets
    // with a size of 3 takes two characters and gives 8, and the write of 1 gives 9. A seek to the
    // held position is skipped after an open or another seek, but not after a transfer; a seek
    // from the end goes through even when repeated.
    const struct {
        const char* what;
        std::function<std::uint32_t()> step;
        std::uint32_t result;
        int fseeks;
    } steps[] = {
        {"to the position held after open", [&] { return file.seek(0, 0); }, 0, 0},
        {"by 0 from the current position", [&] { return file.seek(0, 1); }, 0, 0},
        {"0 from the end", [&] { return file.seek(0, 2); }, 10, 1},
        {"0 from the end again", [&] { return file.seek(0, 2); }, 10, 1},
        {"to where the end seek left it", [&] { return file.seek(10, 0); }, 10, 0},
        {"to a new place", [&] { return file.seek(4, 0); }, 4, 1},
        {"after a read, to the position",
         [&] { file.read(buffer, 2); return file.seek(6, 0); }, 6, 1},
        {"after a line read, to the position",
         [&] { file.gets(buffer, 3); return file.seek(8, 0); }, 8, 1},
        {"after a write, by 0", [&] { file.write("x", 1); return file.seek(0, 1); }, 9, 1},
        {"with an unknown origin", [&] { return file.seek(3, 7); }, 0, 0},
    };
    for (const auto& s : steps) {
        m_fs.calls.clear();
        EXPECT_EQ(s.step(), s.result) << s.what;
        EXPECT_EQ(m_fs.count("fseek"), s.fseeks) << s.what;
    }
}

// What both file classes share, on real files of the temporary folder.
template <typename File>
class FileClassTest : public testing::Test {
protected:
    // The class name as it appears in the "not support" log lines, specialised for each tested
    // class. The setvbuf messages say "CFile" for both and do not use it.
    static std::string name();
    TestFs::LogLines m_log;
};
template <> std::string FileClassTest<CFile>::name() { return "CFile"; }
template <> std::string FileClassTest<CLfsFile>::name() { return "CLfsFile"; }
typedef testing::Types<CFile, CLfsFile> BothFileClasses;
TYPED_TEST_SUITE(FileClassTest, BothFileClasses);

// Without an open file the transfers report failure through their results, and the position and
// length queries answer 0. Only setvbuf also writes a log line.
TYPED_TEST(FileClassTest, ClosedObjectAnswersByResultAlone) {
    TypeParam file;
    char buffer[8];
    EXPECT_EQ(file.read(buffer, 8), -1);
    EXPECT_EQ(file.write("x", 1), -1);
    EXPECT_EQ(file.directWrite("x", 1), -1);
    EXPECT_EQ(file.puts("x"), -1) << "0 would read as success";
    EXPECT_EQ(file.gets(buffer, 8), nullptr);
    EXPECT_EQ(file.seek(0, 2), 0u);
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_EQ(file.getLength(), 0u);
    // These three must be harmless on an object that was never opened; the empty log afterwards
    // covers them too.
    file.flush();
    file.close();
    file.unload();
    // The fixture depends on the type parameter, so its members are found only through this->.
    EXPECT_TRUE(this->m_log.all().empty());

    EXPECT_FALSE(file.setvbuf(nullptr, _IOFBF, 4096));
    EXPECT_EQ(this->m_log.count("CFile::setvbuf failed, file has not been opened!\n"), 1);
}

TYPED_TEST(FileClassTest, UnsupportedCallsRefuseAndKeepTheAccount) {
    const std::string path = testing::TempDir() + "kx_unsupported.bin";
    {
        // The inner block ends the object's life before readFile looks at the result, so that
        // buffered bytes have reached the file.
        TypeParam file;
        ASSERT_TRUE(file.open(path.c_str(), CFile::modeWrite));
        ASSERT_EQ(file.write("abc", 3), 3);
        // The default file system has no descriptor write.
        EXPECT_EQ(file.directWrite("de", 2), -1);
        // Three bytes were written; the refused two must not be added to the position or the
        // length.
        EXPECT_EQ(file.getPosition(), 3u);
        EXPECT_EQ(file.getLength(), 3u);
        EXPECT_FALSE(file.fallocate(0, 0, 16));
        EXPECT_FALSE(file.fstat(nullptr));
        EXPECT_FALSE(file.reserved1());
        EXPECT_FALSE(file.reserved2());
        EXPECT_TRUE(file.setvbuf(nullptr, _IOFBF, 512));
        EXPECT_FALSE(file.setvbuf(nullptr, 12345, 512)) << "no such mode";
        // A refused buffer mode leaves the stream usable.
        EXPECT_EQ(file.write("f", 1), 1);
    }
    const std::string name = TestFixture::name();
    EXPECT_EQ(this->m_log.count("this platform " + name + "::fallocate not support.\n"), 1);
    EXPECT_EQ(this->m_log.count("this platform " + name + "::fstat not support.\n"), 1);
    EXPECT_EQ(this->m_log.count("CFile::setvbuf failed\n"), 1);
    // The total proves that directWrite, reserved1 and reserved2 refuse without logging.
    EXPECT_EQ(this->m_log.all().size(), 3u);
    // "f" follows "abc" directly, so nothing of the refused "de" reached the file.
    EXPECT_EQ(readFile(path), "abcf");
    std::remove(path.c_str());
}

// The runtime needs a positioning between a read and a write: the seek to
// the position held must reach it.
TYPED_TEST(FileClassTest, SeekToThePositionMakesTheWriteLand) {
    const std::string path = testing::TempDir() + "kx_write_after_read.bin";
    ASSERT_TRUE(writeFile(path, "0123456789"));
    {
        TypeParam file;
        ASSERT_TRUE(file.open(path.c_str(), CFile::modeReadWrite));
        char two[2];
        ASSERT_EQ(file.read(two, 2), 2);
        EXPECT_EQ(file.seek(2, 0), 2u);
        EXPECT_EQ(file.write("AB", 2), 2);
        EXPECT_EQ(file.getPosition(), 4u);
    }
    EXPECT_EQ(readFile(path), "01AB456789");
    std::remove(path.c_str());
}

// The three rows separate the result of load from the state of the file: an empty file gives no
// buffer yet stays open, while a missing one gives neither.
TEST_F(CFileTest, LoadKeepsItsBufferUntilClose) {
    const struct {
        const char* what;
        const char* content;  // null: no file
        bool loaded;
        bool open;
    } cases[] = {{"a file", "payload", true, true},
                 {"an empty file", "", false, true},
                 {"no file", nullptr, false, false}};
    for (const auto& c : cases) {
        std::remove(m_path.c_str());
        if (c.content) {
            ASSERT_TRUE(writeFile(m_path, c.content));
        }
        CFile file;
        unsigned char* data = file.load(m_path.c_str());
        EXPECT_EQ(data != nullptr, c.loaded) << c.what;
        EXPECT_EQ(file.isOpen(), c.open) << c.what;
        if (!data)
            continue;
        // The length bounds the comparison, so the test does not rely on a terminating zero behind
        // the loaded bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), file.getLength()), c.content);
        m_fs.calls.clear();
        // While a buffer is held, load returns it before looking at the path; to load another file
        // the object has to be closed first.
        EXPECT_EQ(file.load("no such file"), data) << "the held buffer, whatever the path";
        EXPECT_TRUE(m_fs.calls.empty());
        file.close();
        EXPECT_FALSE(file.isOpen());
    }
}

// Delivers three items fewer than asked for, so 7 becomes 4; requests of three or fewer pass
// unchanged.
class ShortReads : public TestFs::RecordingFileSystem {
public:
    std::size_t fread(void* buffer, std::size_t size, std::size_t count, void* stream) override {
        return RecordingFileSystem::fread(buffer, size, count > 3 ? count - 3 : count, stream);
    }
};

TEST_F(CFileTest, ShortLoadWarnsAndUnloads) {
    ShortReads shortFs;
    const std::string path = testing::TempDir() + "kxshort_load.bin";
    TestFs::ScopedHook hook(path, &shortFs);
    ASSERT_TRUE(writeFile(path, "payload"));
    CFile file;
    EXPECT_EQ(file.load(path.c_str()), nullptr);
    // Unlike an empty file, a short read also closes the file.
    EXPECT_FALSE(file.isOpen());
    // The expected text stops at "errmsg:", which keeps the test independent of what follows it.
    EXPECT_EQ(m_log.count("CFile::load() length:7, ret:4, errmsg:"), 1);
    std::remove(path.c_str());
}

// A real file whose status claims another size.
class ClaimedSize : public TestFs::RecordingFileSystem {
public:
    // Set before the open, since the claimed status is what the file's length is taken from.
    std::uint64_t size = 0;
    int stat(const char* path, FileInfo* info) override {
        const int result = RecordingFileSystem::stat(path, info);
        info->size = size;
        return result;
    }
};

// Both sizes are refused before any read, and the file stays open. 0x80000000 still fits the
// 32-bit length and is reported as it is; 0x100000007 does not fit and is reported as the maximum,
// 0xFFFFFFFF, rather than as 7.
TEST_F(CFileTest, LoadRefusesWhatThe32BitLengthCannotCount) {
    ClaimedSize claimed;
    const std::string path = testing::TempDir() + "kxclaimed_load.bin";
    TestFs::ScopedHook hook(path, &claimed);
    ASSERT_TRUE(writeFile(path, "payload"));
    const struct {
        std::uint64_t size;
        std::uint32_t length;
    } cases[] = {
        {0x80000000ULL, 0x80000000u},
        // Its low 32 bits, 7, would load the first 7 bytes as the whole file.
        {0x100000007ULL, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        claimed.size = c.size;
        claimed.calls.clear();
        CFile file;
        EXPECT_EQ(file.load(path.c_str()), nullptr) << c.size;
        EXPECT_EQ(claimed.count("fread"), 0) << c.size;
        EXPECT_TRUE(file.isOpen()) << c.size;
        EXPECT_EQ(file.getLength(), c.length) << c.size;
    }
    std::remove(path.c_str());
}

// Writes one item fewer than asked for and fails every fputs without writing anything. The count
// must be at least 1, since subtracting from an unsigned 0 would wrap.
class ShortWrites : public TestFs::RecordingFileSystem {
public:
    std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count,
                       void* stream) override {
        return RecordingFileSystem::fwrite(buffer, size, count - 1, stream);
    }
    int fputs(const char*, void*) override { return -1; }
};

TEST_F(CFileTest, FailedWritesKeepTheAccount) {
    ShortWrites failing;
    const std::string path = testing::TempDir() + "kxshort_write.bin";
    TestFs::ScopedHook hook(path, &failing);
    {
        CFile file;
        ASSERT_TRUE(file.open(path.c_str(), CFile::modeWrite));
        // The result is the count really written, 4 of 5, and the account below follows that
        // count, not the request.
        EXPECT_EQ(file.write("hello", 5), 4);
        EXPECT_EQ(m_log.count("fwrite failed, expected:5, actual:4, errno:"), 1);
        file.flush();
        EXPECT_EQ(file.getPosition(), 4u) << "re-read through ftell";
        // A failed line write moves neither the position nor the length, both of which stay at 4.
        EXPECT_EQ(file.puts("more"), -1);
        EXPECT_EQ(file.getPosition(), 4u);
        EXPECT_EQ(file.getLength(), 4u);
    }
    // Only the four accepted bytes are in the file.
    EXPECT_EQ(readFile(path), "hell");
    std::remove(path.c_str());
}

TEST_F(CFileTest, LinesMoveThePosition) {
    {
        CFile file;
        ASSERT_TRUE(file.open(m_path.c_str(), CFile::modeReadWrite | CFile::modeCreate));
        // puts returns the number of characters written, not just a non-negative value. The file
        // is open in binary mode, so "\n" stays one byte and two lines make a length of 8.
        EXPECT_EQ(file.puts("one\n"), 4);
        EXPECT_EQ(file.puts("two\n"), 4);
        EXPECT_EQ(file.getLength(), 8u);
        // Besides going back to the start, this is the positioning that the C runtime requires
        // between writing and reading one stream.
        ASSERT_EQ(file.seek(0, 0), 0u);
        char line[16];
        ASSERT_NE(file.gets(line, sizeof line), nullptr);
        EXPECT_STREQ(line, "one\n");
        // gets returns only the buffer, so the position has to advance by the length of the line
        // read: four characters with its "\n".
        EXPECT_EQ(file.getPosition(), 4u);
    }
    EXPECT_EQ(readFile(m_path), "one\ntwo\n");
}

TEST_F(CFileTest, PathOperationsAskTheFileSystemOfTheFirstPath) {
    ASSERT_TRUE(writeFile(m_path, "abc"));
    const std::string other = testing::TempDir() + "kx_renamed.bin";
    // The Windows runtime does not rename onto an existing file, so a leftover must go first.
    std::remove(other.c_str());
    EXPECT_TRUE(CFile::rename(m_path.c_str(), other.c_str()));
    EXPECT_EQ(m_fs.of("rename"), Strings{m_path});
    // The way back starts from a path outside the hooked prefix, so the default file system does
    // the renaming and the recorder's count stays at 1.
    EXPECT_TRUE(CFile::rename(other.c_str(), m_path.c_str()));
    EXPECT_EQ(m_fs.count("rename"), 1) << "the destination's file system is not asked";
    FileInfo info = {};
    EXPECT_TRUE(CFile::stat(m_path.c_str(), &info));
    EXPECT_EQ(info.size, 3u);
    EXPECT_TRUE(CFile::access(m_path.c_str(), 0));
    EXPECT_TRUE(CFile::remove(m_path.c_str()));
    // The file is already gone, so the second removal has to report failure.
    EXPECT_FALSE(CFile::remove(m_path.c_str()));
    EXPECT_FALSE(CFile::access(m_path.c_str(), 0));
}

// Folders are made from the outermost inwards. Either separator ends a folder name and is passed
// on as written, and one at the end of the path adds no further call.
TEST_F(CFileTest, MkdirAllMakesEveryFolderOfThePath) {
    TestFs::FakeTree tree;
    TestFs::ScopedHook hook("mk:", &tree);
    const struct {
        const char* path;
        Strings made;
    } cases[] = {
        {"mk:a/b/c/", {"mk:a", "mk:a/b", "mk:a/b/c"}},
        {"mk:a\\b\\c", {"mk:a", "mk:a\\b", "mk:a\\b\\c"}},
        {"mk:a/b\\c\\", {"mk:a", "mk:a/b", "mk:a/b\\c"}},
        {"mk:a", {"mk:a"}},
    };
    for (const auto& c : cases) {
        tree.calls.clear();
        EXPECT_TRUE(CFile::mkdirAll(c.path)) << c.path;
        EXPECT_EQ(tree.of("mkdir"), c.made) << c.path;
    }
    // The cast gives both list elements the type const char*; a bare nullptr would leave the
    // loop's element type undeducible.
    for (const char* path : {"", static_cast<const char*>(nullptr)}) {
        m_log.clear();
        EXPECT_FALSE(CFile::mkdirAll(path));
        EXPECT_EQ(m_log.count("the path is unvalid"), 1);
    }
}

TEST_F(CFileTest, MkdirAllOfAnExistingPathIsFalse) {
    const std::string root = m_path + "_dir";
    const std::string leaf = root + "/a/b/";
    EXPECT_TRUE(CFile::mkdirAll(leaf.c_str()));
    EXPECT_TRUE(exists(root + "/a/b"));
    // With nothing left to create the result is false, so a caller cannot read false as "the
    // folder is missing".
    EXPECT_FALSE(CFile::mkdirAll(leaf.c_str()));
    // Innermost first, because _rmdir removes only empty folders.
    _rmdir((root + "/a/b").c_str());
    _rmdir((root + "/a").c_str());
    _rmdir(root.c_str());
}

// A bare folder, one with a trailing slash and a finished pattern all lead to the same search, and
// the folder itself is then removed as "rm:d/".
TEST_F(CFileTest, RemoveAllSearchesTheFolderPattern) {
    TestFs::FakeTree tree;
    TestFs::ScopedHook hook("rm:", &tree);
    tree.folders["rm:d/*"] = {{".", 0x10}, {"..", 0x10}, {"f", 0x20}};
    for (const char* path : {"rm:d", "rm:d/", "rm:d/*"}) {
        tree.calls.clear();
        EXPECT_TRUE(CFile::removeAll(path, true)) << path;
        // The "." and ".." entries are skipped; following them would leave the folder being
        // emptied. Its contents go first and the search is closed before the folder is removed.
        EXPECT_EQ(tree.calls, (Strings{"findfirst rm:d/*", "remove rm:d/f", "findclose",
                                       "rmdir rm:d/"}))
            << path;
    }
    tree.calls.clear();
    EXPECT_TRUE(CFile::removeAll("rm:d", false));
    EXPECT_EQ(tree.count("rmdir"), 0);
}

TEST_F(CFileTest, RemoveAllRefusesWhatItCannotSearch) {
    TestFs::FakeTree tree;
    TestFs::ScopedHook hook("rm:", &tree);
    // The limit applies to the finished pattern, not to the path given. In the last row 3 + 1019 +
    // 1 is 1023 characters, and the added "*" makes 1024, so it is refused without a search.
    const struct {
        std::string path;
        const char* message;
        int searches;
    } cases[] = {
        {"", "the path is unvalid", 0},
        {"rm:missing", "the path does not exist", 1},
        // "/*" makes 1023 characters: searched; one more would be cut.
        {"rm:" + std::string(1018, 'x'), "the path does not exist", 1},
        {"rm:" + std::string(1019, 'x'), "the path is unvalid", 0},
        {"rm:" + std::string(1019, 'x') + "/", "the path is unvalid", 0},
    };
    for (const auto& c : cases) {
        tree.calls.clear();
        m_log.clear();
        EXPECT_FALSE(CFile::removeAll(c.path.c_str(), true)) << c.path.size();
        EXPECT_EQ(m_log.count(c.message), 1) << c.path.size();
        EXPECT_EQ(tree.count("findfirst"), c.searches) << c.path.size();
    }
    EXPECT_FALSE(CFile::removeAll(nullptr, false));
}

TEST_F(CFileTest, RemoveAllLeavesLinksAlone) {
    TestFs::FakeTree tree;
    TestFs::ScopedHook hook("rm:", &tree);
    // The two links differ from an ordinary folder and file by the added 0x400, which is what must
    // keep them from being entered or removed.
    tree.folders["rm:t/*"] = {{".", 0x10},        {"..", 0x10},         {"file", 0x20},
                              {"dirlink", 0x410}, {"filelink", 0x420}, {"sub", 0x10}};
    tree.folders["rm:t/sub/*"] = {{".", 0x10}, {"..", 0x10}, {"inner", 0x20}};
    // Listed only so that following the link would show, as a third search and a removal of
    // "target".
    tree.folders["rm:t/dirlink/*"] = {{"target", 0x20}};
    for (bool removeSelf : {true, false}) {
        tree.calls.clear();
        EXPECT_FALSE(CFile::removeAll("rm:t", removeSelf)) << "something remained";
        EXPECT_EQ(tree.of("findfirst"), (Strings{"rm:t/*", "rm:t/sub/*"}));
        EXPECT_EQ(tree.of("remove"), (Strings{"rm:t/file", "rm:t/sub/inner"}));
        // The subfolder was emptied and goes; "rm:t" still holds the links, so it is not even
        // tried when removeSelf is set.
        EXPECT_EQ(tree.of("rmdir"), Strings{"rm:t/sub/"});
    }
}

TEST_F(CFileTest, RemoveAllIsFalseWhenAnEntryStays) {
    TestFs::FakeTree tree;
    TestFs::ScopedHook hook("rm:", &tree);
    tree.folders["rm:d/*"] = {{"busy", 0x20}, {"free", 0x20}};
    tree.locked = {"rm:d/busy"};
    EXPECT_FALSE(CFile::removeAll("rm:d", false));
    // The refused removal makes the result false but does not end the walk: "free" is still
    // removed after "busy".
    EXPECT_EQ(tree.of("remove"), (Strings{"rm:d/busy", "rm:d/free"}));
}

// The same walk on real folders: first emptying the root and keeping it, then removing it as well,
// this time with a trailing slash.
TEST_F(CFileTest, RemoveAllEmptiesARealTree) {
    const std::string root = m_path + "_tree";
    ASSERT_TRUE(CFile::mkdirAll((root + "/sub/deeper").c_str()));
    ASSERT_TRUE(writeFile(root + "/top.txt", "1"));
    ASSERT_TRUE(writeFile(root + "/sub/mid.txt", "2"));
    ASSERT_TRUE(writeFile(root + "/sub/deeper/low.txt", "3"));

    EXPECT_TRUE(CFile::removeAll(root.c_str(), false));
    EXPECT_TRUE(exists(root));
    EXPECT_FALSE(exists(root + "/top.txt"));
    EXPECT_FALSE(exists(root + "/sub"));

    ASSERT_TRUE(writeFile(root + "/again.txt", "4"));
    EXPECT_TRUE(CFile::removeAll((root + "/").c_str(), true));
    EXPECT_FALSE(exists(root));
}

// The ctest fixture makes tree/plain.txt and tree/link, a link to the
// folder target that holds keep.txt, on the host: Wine cannot make a link.
TEST(CFileLinkTest, RemoveAllKeepsARealLinkAndItsTarget) {
    // The build passes a Unix path, and Wine shows the root as drive Z:.
    const std::string fixture = std::string("Z:") + KERNIX_LINK_FIXTURE;
    if (!exists(fixture + "/tree/link"))
        GTEST_SKIP() << "run through ctest: its fixture makes the link";
    TestFs::LogLines log;
    // False because the link stays, and with it the folder that holds it, although removeSelf is
    // set.
    EXPECT_FALSE(CFile::removeAll((fixture + "/tree").c_str(), true));
    EXPECT_FALSE(exists(fixture + "/tree/plain.txt"));
    EXPECT_TRUE(exists(fixture + "/tree/link"));
    EXPECT_TRUE(exists(fixture + "/target/keep.txt"));
    // The content is compared too, since existence alone would not show that the target was left
    // untouched through the link.
    EXPECT_EQ(readFile(fixture + "/target/keep.txt"), "keep");
}

} // namespace
