/*
 * Runs CFileFind and CFileFindLite against scripted file systems hooked in by path prefix, and
 * once against a real temporary folder. Both fakes write into one shared call list, so a test can
 * compare the exact order of calls across two file systems. The hook table outlives a test, so the
 * fixture notes the prefixes it adds and removes them in TearDown.
 */
#include <gtest/gtest.h>

#include <direct.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileFind.h"
#include "FileSystem.h"
#include "PrintLog.h"
#include "ScriptedFileSystem.h"
#include "TempFolder.h"
#include "TestFiles.h"

using namespace Marlox::Kernix;
using TestFiles::ScriptedFileSystem;

namespace {

// Hooks made-up file systems for the test's lifetime; the hook note stays
// out of the output.
class FindOnFakes : public testing::Test {
protected:
    FindOnFakes() : a("a", calls), b("b", calls) {}
    void SetUp() override { setLogLevel(3); }
    void TearDown() override {
        for (const std::string& prefix : m_added)
            hookFileSystem(prefix.c_str(), nullptr);
        setLogLevel(4);
    }
    void hook(const std::string& prefix, IFileSystem* fs) {
        hookFileSystem(prefix.c_str(), fs);
        m_added.push_back(prefix);
    }

    // Declared before the two fakes, which are built with a reference to it.
    std::vector<std::string> calls;
    ScriptedFileSystem a, b;

private:
    std::vector<std::string> m_added;
};

// name|length|attributes of every entry, as a search object reports them.
template <typename Find>
std::vector<std::string> listing(Find& find, const std::string& pattern) {
    std::vector<std::string> entries;
    // Leaves the search at its end, which the real-folder test relies on when it asks for one more
    // entry.
    for (bool found = find.findFile(pattern.c_str()); found; found = find.findNextFile()) {
        std::string entry(find.getFilePath().c_str());
        entry += "|" + std::to_string(find.getLength());
        entry += find.isDirectory() ? "|d" : "|-";
        entries.push_back(entry);
    }
    // The order in which a file system lists its entries is not fixed, so the result is sorted
    // before it is compared.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

TEST_F(FindOnFakes, DirectoryPartEndsAtTheLastSeparatorOfEitherKind) {
    const struct {
        const char* pattern;
        const char* directory;
    } cases[] = {
        {"C:\\logs\\x?.log", "C:\\logs\\"}, {"logs/x?.txt", "logs/"}, {"a\\b/c?", "a\\b/"},
        {"a/b\\c?", "a/b\\"},               {"x?.log", ""},           {"/x?", "/"},
    };
    // The first characters of the patterns above: "C:\\logs" goes to "C", both "a" paths to "a",
    // and "/x?" to "/".
    for (const char* prefix : {"C", "l", "a", "x", "/"})
        hook(prefix, &a);
    // The fake returns this entry whatever the pattern is, so the directory in getFilePath can
    // come only from the pattern.
    a.entries = {{"x1.log", 0x20, 3}};
    for (const auto& test : cases) {
        // Also drops the closing calls that the previous round's search objects made when they
        // were destroyed.
        calls.clear();
        CFileFind find;
        ASSERT_TRUE(find.findFile(test.pattern)) << test.pattern;
        EXPECT_EQ(find.getFileName(), "x1.log");
        EXPECT_EQ(find.getFilePath(), std::string(test.directory) + "x1.log") << test.pattern;
        EXPECT_FALSE(find.findNextFile());
        // 7 is the handle the fake gives out; the brackets hold the directory part it was handed.
        // The list is compared before the lite search adds its own calls.
        const std::vector<std::string> expected = {
            std::string("a: findfirst ") + test.pattern + " [" + test.directory + "]",
            std::string("a: findnext 7 [") + test.directory + "]",
        };
        EXPECT_EQ(calls, expected) << "each find call gets the directory part in the name";

        CFileFindLite lite;
        ASSERT_TRUE(lite.findFile(test.pattern));
        EXPECT_STREQ(lite.getFilePath().c_str(), (std::string(test.directory) + "x1.log").c_str());
    }
}

TEST_F(FindOnFakes, AttributeTestsAndLength) {
    const struct {
        std::uint16_t attrib;
        // Normal means no attribute bit at all: 0x20 sets none of the other three answers and
        // still is not normal. 0x13 combines 0x01, 0x02 and 0x10, so three answers are true at
        // once.
        bool readOnly, hidden, directory, normal;
    } cases[] = {
        {0x00, false, false, false, true}, {0x20, false, false, false, false},
        {0x01, true, false, false, false}, {0x02, false, true, false, false},
        {0x10, false, false, true, false}, {0x13, true, true, true, false},
    };
    // One file system per search: each keeps its own place in the listing.
    hook("f/", &a);
    hook("g/", &b);
    for (const auto& test : cases)
        a.entries.push_back({"e", test.attrib, 0x100000010ULL});
    b.entries = a.entries;
    CFileFind find;
    CFileFindLite lite;
    ASSERT_TRUE(find.findFile("f/*"));
    ASSERT_TRUE(lite.findFile("g/*"));
    for (const auto& test : cases) {
        EXPECT_EQ(find.isReadOnly(), test.readOnly) << test.attrib;
        EXPECT_EQ(find.isHidden(), test.hidden) << test.attrib;
        EXPECT_EQ(find.isDirectory(), test.directory) << test.attrib;
        EXPECT_EQ(find.isNormal(), test.normal) << test.attrib;
        EXPECT_EQ(lite.isNormal(), test.normal) << test.attrib;
        EXPECT_EQ(lite.isDirectory(), test.directory) << test.attrib;
        EXPECT_EQ(find.getLength(), 16u) << "the low 32 bits of 2^32 + 16";
        // Both searches step together, so entry i is always compared with row i of the table. The
        // last step runs past the end and its result is not needed.
        find.findNextFile();
        lite.findNextFile();
    }
}

TEST_F(FindOnFakes, SearchEndsOnItsOwnFileSystem) {
    hook("a/", &a);
    hook("b/", &b);
    a.entries = {{"1", 0, 0}, {"2", 0, 0}, {"3", 0, 0}};
    b.entries = {{"9", 0, 0}};
    {
        CFileFind find;
        ASSERT_TRUE(find.findFile("a/*"));
        ASSERT_TRUE(find.findFile("b/*")) << "ends the first search before starting";
        // Calls hookFileSystem directly, because m_added already holds "b/" once: the one removal
        // in TearDown then takes the new entry. The open search must stay with b although the
        // prefix now leads to a.
        hookFileSystem("b/", nullptr);
        hookFileSystem("b/", &a);
        EXPECT_FALSE(find.findNextFile());
        // The first end of the listing does not close the search, so this call reaches b as well
        // and shows up as a second findnext.
        EXPECT_FALSE(find.findNextFile());
    }
    // The inner block has ended by now, so the list includes the findclose made when the search
    // object was destroyed.
    const std::vector<std::string> expected = {
        "a: findfirst a/* [a/]", "a: findclose 7",         "b: findfirst b/* [b/]",
        "b: findnext 7 [b/]",    "b: findnext 7 [b/]",    "b: findclose 7",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(FindOnFakes, NothingFoundLeavesNoSearchToClose) {
    hook("a/", &a);
    {
        CFileFind find;
        EXPECT_FALSE(find.findNextFile()) << "no search open";
        EXPECT_FALSE(find.findFile("a/none"));
        find.close();
        // A null pattern fails without a call to the file system, as the single expected findfirst
        // shows.
        EXPECT_FALSE(find.findFile(nullptr));
    }
    const std::vector<std::string> expected = {"a: findfirst a/none [a/]"};
    EXPECT_EQ(calls, expected);
}

TEST(CFileFind, ListsARealFolderWithDotEntries) {
    const TempFolder root("findtree");
    const std::string& dir = root.path();
    _mkdir((dir + "sub").c_str());
    ASSERT_TRUE(TestFiles::writeFile(dir + "one.txt", "1"));
    ASSERT_TRUE(TestFiles::writeFile(dir + "three.log", "333"));

    // In sorted order: ".." comes before "." because the second dot sorts below the "|" that
    // follows the single one.
    const std::vector<std::string> expected = {
        dir + "..|0|d", dir + ".|0|d", dir + "one.txt|1|-", dir + "sub|0|d",
        dir + "three.log|3|-",
    };
    CFileFind find;
    EXPECT_EQ(listing(find, dir + "*"), expected);
    EXPECT_FALSE(find.findNextFile()) << "stays at the end";
    CFileFindLite lite;
    EXPECT_EQ(listing(lite, dir + "*"), expected);
    EXPECT_EQ(listing(find, dir + "*.txt"), std::vector<std::string>{dir + "one.txt|1|-"});
    EXPECT_TRUE(listing(find, dir + "none*").empty());
}
