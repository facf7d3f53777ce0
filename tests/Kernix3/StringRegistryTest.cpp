#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "StringRegistry.h"

using namespace Marlox::Kernix;
typedef Marlox::Kernix::flex_string LibraryString;

// Each test uses keys of its own: the registry lives as long as the process.

TEST(StringRegistry, AbsentKeyReadsEmptyAndStoringReplaces) {
    EXPECT_STREQ(getRegistryString(5), "");
    EXPECT_EQ(CStringRegistry::instance(), CStringRegistry::instance());

    setRegistryString(5, "first");
    setRegistryString(5, "second");
    EXPECT_STREQ(getRegistryString(5), "second");
    EXPECT_STREQ(CStringRegistry::instance()->getString(5), "second");
}

TEST(StringRegistry, KeysOfEveryKind) {
    struct Case {
        int key;
        const char* text;
        const char* stored;
    } cases[] = {
        {0, "zero", "zero"},
        {-1, "minus one", "minus one"},
        {-2147483647 - 1, "lowest", "lowest"},
        {2147483647, "highest", "highest"},
        {77, nullptr, ""},
        {78, "", ""},
    };
    for (const Case& c : cases)
        setRegistryString(c.key, c.text);
    for (const Case& c : cases) {
        EXPECT_STREQ(getRegistryString(c.key), c.stored) << c.key;
        EXPECT_EQ(std::string(getRegistryStringCopy(c.key).c_str()), c.stored) << c.key;
    }
}

TEST(StringRegistry, NullTextCreatesTheKey) {
    const char* absent = getRegistryString(90);
    setRegistryString(90, nullptr);
    const char* stored = getRegistryString(90);
    EXPECT_STREQ(stored, "");
    EXPECT_NE(stored, absent) << "the registry's own copy, not the constant for absent keys";
}

TEST(StringRegistry, LibraryStringForm) {
    LibraryString longText(40, 'x');  // past the inline capacity
    setRegistryString(91, longText);
    EXPECT_EQ(std::string(getRegistryString(91)), std::string(40, 'x'));
    LibraryString copy = getRegistryStringCopy(91);
    setRegistryString(91, "later");
    EXPECT_EQ(copy.size(), 40u) << "the copy owns its characters";
}

// A copy taken while another thread keeps replacing the text is always one
// of the texts stored, whole.
TEST(StringRegistry, CopyIsWholeWhileAnotherThreadSets) {
    const std::string a(200, 'a'), b(300, 'b');
    setRegistryString(92, a.c_str());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            setRegistryString(92, (i % 2 ? a : b).c_str());
    });
    int torn = 0;
    for (int i = 0; i < 5000; ++i) {
        LibraryString copy = getRegistryStringCopy(92);
        std::string text(copy.c_str(), copy.size());
        if (text != a && text != b)
            ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}
