// GCC takes the library string's inline buffer for a heap block that the
// string could free; it never does.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestThread.h"
#include "ThreadManager.h"

using namespace Marlox::Kernix;

namespace {

typedef Marlox::Kernix::flex_string LibraryString;

// The names of the listed threads whose names start with the prefix, in
// list order.
std::vector<std::string> listed(const std::string& prefix) {
    std::list<ThreadInfo> infos;
    CThreadManager::instance()->getThreadInfoList(infos);
    std::vector<std::string> names;
    for (const ThreadInfo& info : infos) {
        if (std::string(info.name).compare(0, prefix.size(), prefix) == 0)
            names.push_back(info.name);
    }
    return names;
}

// Started one after the other, so listed newest first.
std::vector<std::unique_ptr<TestThread>> startThreads(const std::vector<const char*>& names,
                                                     int priority = 64) {
    std::vector<std::unique_ptr<TestThread>> threads;
    for (const char* name : names) {
        threads.emplace_back(new TestThread(name, priority));
        EXPECT_TRUE(threads.back()->createThread());
        EXPECT_TRUE(threads.back()->waitRuns(1));
        // Listed before threadProc runs; spaced so the order is the start order.
    }
    return threads;
}

std::string row(const char* name, long long id, int priority, const char* state) {
    char text[128];
    std::snprintf(text, sizeof text, "%24s   %8lld  %3d  %s\n", name, id, priority, state);
    return text;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::consoleOnly(); }
};

} // namespace

TEST_F(Registry, RemovalAtHeadMiddleAndTail) {
    struct Case {
        std::size_t stopped;  // index in start order
        std::vector<std::string> left;
    } cases[] = {
        {2, {"reg B", "reg A"}},  // head
        {1, {"reg C", "reg A"}},  // middle
        {0, {"reg C", "reg B"}},  // tail
    };
    for (const Case& c : cases) {
        auto threads = startThreads({"reg A", "reg B", "reg C"});
        EXPECT_EQ(listed("reg "), (std::vector<std::string>{"reg C", "reg B", "reg A"}));
        EXPECT_TRUE(threads[c.stopped]->destroyThread());
        EXPECT_EQ(listed("reg "), c.left) << "stopped " << c.stopped;
        LogCapture::Messages quiet;  // the stopped one reports "has been destroyed!"
        for (auto& thread : threads)
            thread->destroyThread();
        EXPECT_TRUE(listed("reg ").empty());
    }
}

TEST_F(Registry, DumpThreads) {
    CThreadManager* manager = CThreadManager::instance();
    const std::vector<std::string> heading = {
        "Threads:\n",
        "               Name            TID  Prior State\n",
        std::string(55, '_') + "\n",
    };
    auto dump = [&] {
        LogCapture::Messages messages;
        manager->dumpThreads();
        return messages.take();
    };
    std::vector<std::string> expected = heading;
    expected.push_back(row("Main", -1, 64, "Normal"));
    expected.push_back("\n");
    EXPECT_EQ(dump(), expected) << "no thread listed, no main thread yet";

    auto threads = startThreads({"dump worker"});
    unsigned int id = static_cast<unsigned int>(threads[0]->getThreadID());
    expected.insert(expected.end() - 1, row("dump worker", id, 64, "Normal"));
    EXPECT_EQ(dump(), expected);

    threads[0]->setTimeout(1);
    Sleep(20);
    expected[4] = row("dump worker", id, 64, "Timeout");
    manager->registerMainThread();
    expected[3] = row("Main", CThread::getCurrentThreadID(), 64, "Normal");
    EXPECT_EQ(dump(), expected);
    threads[0]->destroyThread();
}

TEST_F(Registry, InfoListSnapshots) {
    CThreadManager* manager = CThreadManager::instance();
    std::list<ThreadInfo> infos(1);
    infos.front().threadId = 12345;
    EXPECT_FALSE(manager->getThreadInfoList(infos)) << "nothing listed";
    ASSERT_EQ(infos.size(), 1u) << "left as it was";

    TestThread realtime("snapshot rt", 200, 3, 65536);
    ASSERT_TRUE(realtime.createThread());
    ASSERT_TRUE(realtime.waitRuns(1));
    infos.clear();
    EXPECT_TRUE(manager->getThreadInfoList(infos));
    EXPECT_TRUE(manager->getThreadInfoList(infos));
    ASSERT_EQ(infos.size(), 2u) << "each call appends";
    for (const ThreadInfo& info : infos) {
        EXPECT_STREQ(info.name, "snapshot rt");
        EXPECT_EQ(info.threadId, realtime.getThreadID());
        EXPECT_EQ(info.stackSize, 65536);
        EXPECT_EQ(info.priority, 200u & 0x7F);
        EXPECT_EQ(info.realtime, 1u);
        EXPECT_EQ(info.timedOut, 0u);
    }
    realtime.destroyThread();
}

TEST_F(Registry, NamesAndPresenceById) {
    CThreadManager* manager = CThreadManager::instance();
    auto threads = startThreads({"found by id"});
    int id = threads[0]->getThreadID();
    LibraryString name("unchanged");
    EXPECT_TRUE(manager->hasThread(id));
    EXPECT_TRUE(manager->getThreadNameByID(id, name));
    EXPECT_STREQ(name.c_str(), "found by id");

    name = "unchanged";
    int mine = CThread::getCurrentThreadID();
    EXPECT_FALSE(manager->hasThread(mine)) << "not started by a CThread";
    EXPECT_FALSE(manager->hasThread(-1));
    EXPECT_FALSE(manager->getThreadNameByID(mine, name));
    EXPECT_STREQ(name.c_str(), "unchanged");
    threads[0]->destroyThread();
    EXPECT_FALSE(manager->hasThread(id));
}

TEST_F(Registry, TimedOutThreadsNewestFirst) {
    CThreadManager* manager = CThreadManager::instance();
    auto threads = startThreads({"late one", "late two"});
    LibraryString names("stale");
    EXPECT_FALSE(manager->getTimeoutThreads(names));
    EXPECT_STREQ(names.c_str(), "");

    threads[0]->setTimeout(-1);
    threads[1]->setTimeout(-1);
    EXPECT_TRUE(manager->getTimeoutThreads(names));
    char expected[128];
    std::snprintf(expected, sizeof expected, "late two(%d)late one(%d)", threads[1]->getThreadID(),
                  threads[0]->getThreadID());
    EXPECT_STREQ(names.c_str(), expected);

    threads[0]->setTimeout(0);
    threads[1]->setTimeout(0);
    EXPECT_FALSE(manager->getTimeoutThreads(names));
    EXPECT_STREQ(names.c_str(), "");
    for (auto& thread : threads)
        thread->destroyThread();
}

TEST(TimeoutEntry, IdsAreWrittenWhole) {
    struct Case {
        int id;
        const char* text;
    } cases[] = {{42, "t(42)"}, {123456, "t(123456)"}, {-2147483647 - 1, "t(-2147483648)"}};
    for (const Case& c : cases) {
        LibraryString names;
        appendTimeoutEntry(names, "t", c.id);
        EXPECT_STREQ(names.c_str(), c.text);
    }
}
