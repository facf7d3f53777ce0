#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KernixTime.h"
#include "LogCapture.h"
#include "TestThread.h"
#include "ThreadManager.h"

using namespace Marlox::Kernix;

namespace {

const char* const kStillRunning = "this:%p CThread::CreateThread() thread:%s is still running!\n";
const char* const kNotExist = "this:%p CThread::cancelThread() thread:%s not exist!\n";
const char* const kExited = "this:%p CThread::DestroyThread() thread:%s has exited!\n";
const char* const kDestroyed = "this:%p CThread::DestroyThread() thread:%s has been destroyed!\n";
const char* const kNoHandle = "this:%p handle is null, can't be terminated\n";
const char* const kCreateFailed = "this:%p create thread failed, errno:%d\n";

// A message as the thread module writes it about that object.
std::string about(const CThread& thread, const char* format, int number = 0) {
    char text[256];
    if (std::string(format).find("%s") != std::string::npos)
        std::snprintf(text, sizeof text, format, static_cast<const void*>(&thread), thread.getThreadName());
    else
        std::snprintf(text, sizeof text, format, static_cast<const void*>(&thread), number);
    return text;
}

std::string addressOf(const CThread& thread) {
    char text[32];
    std::snprintf(text, sizeof text, "this:%p ", static_cast<const void*>(&thread));
    return text;
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::consoleOnly(); }
    void TearDown() override { setLogLevel(4); }
};

} // namespace

TEST_F(Threads, StateChanges) {
    enum Op { Create, Cancel, Destroy, Terminate, AwaitBody, AwaitOver };
    struct Step {
        Op op;
        bool result;
    };
    struct Case {
        const char* what;
        int stackSize;
        std::vector<Step> steps;
        std::vector<const char*> messages;
        int errorNumber;
    } cases[] = {
        {"create while running", 0, {{Create, true}, {AwaitBody, true}, {Create, false}}, {kStillRunning}, 0},
        {"cancel twice", 0, {{Create, true}, {Cancel, true}, {Cancel, false}}, {kNotExist}, 0},
        {"cancel never started", 0, {{Cancel, false}}, {kNotExist}, 0},
        {"destroy never started", 0, {{Destroy, false}}, {kExited}, 0},
        {"destroy twice", 0, {{Create, true}, {AwaitBody, true}, {Destroy, true}, {Destroy, false}},
         {kDestroyed}, 0},
        {"destroy after a cancel has ended it", 0,
         {{Create, true}, {Cancel, true}, {AwaitOver, true}, {Destroy, false}}, {kExited}, 0},
        {"terminate never started", 0, {{Terminate, false}}, {kExited, kNoHandle}, 0},
        // _beginthreadex refuses a stack this size (EINVAL under Wine).
        {"huge stack", 0x7fffffff, {{Create, false}, {Destroy, false}}, {kCreateFailed, kExited}, 22},
    };
    setLogLevel(6);  // the destructor's wait lines too
    for (const Case& c : cases) {
        std::unique_ptr<TestThread> owned(new TestThread("state worker", 64, 0, c.stackSize));
        TestThread& thread = *owned;
        LogCapture::Messages messages(addressOf(thread));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            bool result = true;
            switch (step.op) {
            case Create: result = thread.createThread(); break;
            case Cancel: result = thread.cancelThread(); break;
            case Destroy: result = thread.destroyThread(); break;
            case Terminate: result = thread.terminateThread(); break;
            case AwaitBody: result = thread.waitRuns(1); break;
            case AwaitOver: result = waitFor([&] { return thread.isThreadOver(); }); break;
            }
            EXPECT_EQ(result, step.result) << c.what << ", step " << i;
        }
        std::vector<std::string> expected;
        for (const char* format : c.messages)
            expected.push_back(about(thread, format, c.errorNumber));
        EXPECT_EQ(messages.take(), expected) << c.what;
        if (thread.looping()) {
            EXPECT_TRUE(thread.destroyThread()) << c.what;
        }
        ASSERT_TRUE(waitFor([&] { return thread.isThreadOver(); })) << c.what;
        owned.reset();
        EXPECT_TRUE(messages.take().empty()) << c.what << ": the destructor of a thread that is over says nothing";
    }
}

TEST_F(Threads, CreateAfterCancelWaitsForTheOldBody) {
    TestThread thread;
    std::atomic<bool> release{false};
    thread.body = [&](TestThread& self) {
        while (self.looping())
            CThread::sleep(1);
        while (!release)  // the old body ends only when the test says so
            CThread::sleep(1);
    };
    ASSERT_TRUE(thread.createThread());
    ASSERT_TRUE(thread.waitRuns(1));
    int firstId = thread.getThreadID();
    EXPECT_EQ(firstId, thread.seenId.load());
    thread.setTimeout(-5);
    EXPECT_TRUE(thread.isTimeout());
    ASSERT_TRUE(thread.cancelThread());

    std::thread releaser([&] {
        Sleep(100);
        release = true;
    });
    EXPECT_TRUE(thread.createThread());
    EXPECT_EQ(thread.ended.load(), 1) << "the old threadProc had returned first";
    EXPECT_FALSE(thread.isTimeout()) << "a start clears the deadline";
    ASSERT_TRUE(thread.waitRuns(2));
    EXPECT_EQ(thread.getThreadID(), thread.seenId.load()) << "the new thread's id";
    releaser.join();
    EXPECT_TRUE(thread.destroyThread());
    EXPECT_TRUE(thread.isThreadOver());
}

TEST_F(Threads, DestroyFromInsideReturnsAtOnce) {
    TestThread thread;
    std::atomic<int> inside{-1};
    std::atomic<bool> loopAfter{true};
    thread.body = [&](TestThread& self) {
        inside = self.destroyThread() ? 1 : 0;
        loopAfter = self.looping();
    };
    ASSERT_TRUE(thread.createThread());
    ASSERT_TRUE(waitFor([&] { return thread.ended == 1; }));
    EXPECT_EQ(inside.load(), 1);
    EXPECT_FALSE(loopAfter.load());
    ASSERT_TRUE(waitFor([&] { return thread.isThreadOver(); }));
    LogCapture::Messages messages(addressOf(thread));
    EXPECT_FALSE(thread.destroyThread());
    EXPECT_EQ(messages.take(), std::vector<std::string>{about(thread, kDestroyed)});
}

TEST_F(Threads, BodyAndDestructorLines) {
    setLogLevel(6);
    LogCapture::Messages messages("body lines");
    TestThread* thread = new TestThread("body lines", 64, 1, 0);
    std::string address = addressOf(*thread);
    // Still inside after the cancel until the destructor has reported its
    // wait: the report comes every 100 polls, however long a poll takes.
    thread->body = [&messages](TestThread& self) {
        while (self.looping())
            CThread::sleep(1);
        waitFor([&] { return messages.holds("wait for thread over"); }, 60000);
    };
    ASSERT_TRUE(thread->createThread());
    ASSERT_TRUE(thread->waitRuns(1));
    int id = thread->getThreadID();
    ASSERT_TRUE(thread->cancelThread());
    delete thread;  // waits in 1 ms polls and reports every 100th

    std::vector<std::string> lines = messages.take();
    ASSERT_GE(lines.size(), 3u);
    char enter[128];
    std::snprintf(enter, sizeof enter, "ThreadBody Enter name:body lines, id:%d, prior:R64, stack:", id);
    EXPECT_EQ(lines[0].substr(0, std::strlen(enter)), enter);
    void* stack = nullptr;
    EXPECT_EQ(std::sscanf(lines[0].c_str() + std::strlen(enter), "%p", &stack), 1) << lines[0];
    // The leave line may come between two of the destructor's reports.
    char leave[128];
    std::snprintf(leave, sizeof leave, "ThreadBody leave name:body lines, id:%d \n", id);
    std::vector<std::string> waits;
    int leaves = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == leave)
            ++leaves;
        else
            waits.push_back(lines[i]);
    }
    EXPECT_EQ(leaves, 1);
    ASSERT_FALSE(waits.empty());
    for (std::size_t i = 0; i < waits.size(); ++i) {
        char wait[160];
        std::snprintf(wait, sizeof wait, "%sCThread::~CThread:body lines wait for thread over, times:%u\n",
                      address.c_str(), static_cast<unsigned int>(100 * (i + 1)));
        EXPECT_EQ(waits[i], wait);
    }
}

TEST(ThreadPriority, LibraryScaleToPlatformLevels) {
    struct Case {
        int priority;
        int policy;
        int level;
    } cases[] = {
        {0, 0, 15},    {1, 0, 15},    {5, 0, 15},     {6, 0, 2},      {59, 0, 2},   {60, 0, 1},
        {63, 0, 1},    {64, 0, 0},    {68, 0, 0},     {69, 0, -1},    {72, 0, -1},  {73, 0, -2},
        {126, 0, -2},  {127, 0, -15}, {200, 0, -15},  {INT_MIN, 0, 15}, {INT_MAX, 0, -15},
        {127, 1, 15},  {64, 1, 15},   {INT_MAX, 1, 15}, {64, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kernix_threadPriorityLevel(c.priority, c.policy), c.level)
            << c.priority << " policy " << c.policy;
}

TEST(ThreadPriority, ThreadsRunAtTheirLevel) {
    struct Case {
        int priority;
        int policy;
        int level;
    } cases[] = {{64, 0, 0}, {1, 0, 15}, {127, 0, -15}, {60, 0, 1}, {72, 0, -1}, {127, 1, 15}};
    for (const Case& c : cases) {
        TestThread thread("leveled", c.priority, c.policy);
        ASSERT_TRUE(thread.createThread());
        ASSERT_TRUE(thread.waitRuns(1));
        EXPECT_EQ(thread.level.load(), c.level) << c.priority << " policy " << c.policy;
    }
}

namespace {

int __stdcall refusePriority(void*, int) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

} // namespace

TEST_F(Threads, RefusedPriorityStillRunsTheBodyOnce) {
    TestThread thread("refused");
    std::atomic<bool> release{false};
    thread.body = [&](TestThread&) {
        while (!release)
            CThread::sleep(1);
    };
    LogCapture::Messages messages(addressOf(thread));
    Kernix_setThreadPrioritySetter(&refusePriority);
    bool started = thread.createThread();
    Kernix_setThreadPrioritySetter(nullptr);
    EXPECT_FALSE(started);
    EXPECT_EQ(messages.take(), std::vector<std::string>{about(thread, kCreateFailed, ERROR_ACCESS_DENIED)});
    EXPECT_FALSE(thread.looping());
    EXPECT_FALSE(thread.isThreadOver()) << "its body is still to run";
    ASSERT_TRUE(thread.waitRuns(1));
    EXPECT_FALSE(thread.loopAtStart.load());

    std::thread releaser([&] {
        Sleep(100);
        release = true;
    });
    thread.body = nullptr;
    EXPECT_TRUE(thread.createThread()) << "waits for the body that still ran";
    EXPECT_EQ(thread.ended.load(), 1);
    ASSERT_TRUE(thread.waitRuns(2));
    releaser.join();
    EXPECT_TRUE(thread.destroyThread());
}

TEST(ThreadName, CutAndDefault) {
    const std::string forty(40, 'n');
    struct Case {
        const char* name;
        std::string stored;
    } cases[] = {
        {nullptr, "Nonamed"},
        {forty.c_str(), std::string(31, 'n')},
        {"", ""},
        {"short", "short"},
    };
    for (const Case& c : cases) {
        TestThread built(c.name);
        EXPECT_EQ(std::string(built.getThreadName()), c.stored);
        TestThread renamed("before");
        renamed.setThreadName(c.name);
        EXPECT_EQ(std::string(renamed.getThreadName()), c.stored);
    }
}

TEST(ThreadTimeout, DeadlinesOnTheTick) {
    TestThread thread;
    std::uint64_t now = CTime::getTickMs();
    ASSERT_GT(now, 1u);
    struct Case {
        int milliseconds;
        std::uint64_t base;
        bool timedOut;
    } cases[] = {
        {0, 0, false},                       // cleared
        {1000, now, false},                  // ahead
        {-1, now, true},                     // just behind
        {-10, 3, true},                      // near load: kept at 1, not wrapped
        {INT_MIN, 5, true},
        {5, UINT64_MAX - 2, false},          // far ahead: kept at the top, not wrapped
    };
    for (const Case& c : cases) {
        thread.setTimeout(c.milliseconds, c.base);
        EXPECT_EQ(thread.isTimeout(), c.timedOut) << c.milliseconds << " from " << c.base;
    }
    thread.setTimeout(-1);
    EXPECT_TRUE(thread.isTimeout());
    thread.setTimeout(0);
    EXPECT_FALSE(thread.isTimeout());
    thread.setTimeout(1000);
    EXPECT_FALSE(thread.isTimeout());
}

TEST(ThreadTimeout, DeadlineEqualToTheTickHasNotPassed) {
    // Only a sample in which the tick stood still shows the equal case.
    int samples = 0;
    for (int i = 0; i < 1000 && samples < 20; ++i) {
        TestThread thread;
        std::uint64_t before = CTime::getTickMs();
        thread.setTimeout(7, before - 7);
        bool timedOut = thread.isTimeout();
        if (CTime::getTickMs() != before)
            continue;
        ++samples;
        EXPECT_FALSE(timedOut);
    }
    EXPECT_GT(samples, 0);
}

TEST(ThreadTimeout, PassesOnceTheTickHasMoved) {
    TestThread thread;
    thread.setTimeout(20);
    EXPECT_FALSE(thread.isTimeout());
    EXPECT_TRUE(waitFor([&] { return thread.isTimeout(); }));
}

TEST(ThreadTimeout, CurrentThreadForm) {
    EXPECT_FALSE(CThread::setCurrentThreadTimeout(100)) << "not a CThread's thread";
    TestThread thread;
    std::atomic<int> setInside{-1};
    thread.body = [&](TestThread& self) {
        setInside = CThread::setCurrentThreadTimeout(-1) ? 1 : 0;
        while (self.looping())
            CThread::sleep(1);
    };
    ASSERT_TRUE(thread.createThread());
    ASSERT_TRUE(waitFor([&] { return setInside >= 0; }));
    EXPECT_EQ(setInside.load(), 1);
    EXPECT_TRUE(thread.isTimeout()) << "the thread's own record";
    EXPECT_TRUE(thread.destroyThread());
}

TEST_F(Threads, LoadPercentRange) {
    LogCapture::Messages messages("thread load percent");
    for (int percent : {1, 50, 100})
        CThread::load(percent);
    EXPECT_TRUE(messages.take().empty());
    for (int percent : {0, 101, -5})
        CThread::load(percent);
    EXPECT_EQ(messages.take(),
              (std::vector<std::string>{"thread load percent:0 is invalid!\n", "thread load percent:101 is invalid!\n",
                                        "thread load percent:-5 is invalid!\n"}));
}

TEST_F(Threads, TerminateKillsAThreadThatNeverPolls) {
    TestThread thread("stubborn");
    thread.body = [](TestThread&) {
        for (;;)
            Sleep(1);
    };
    ASSERT_TRUE(thread.createThread());
    ASSERT_TRUE(thread.waitRuns(1));
    int id = thread.getThreadID();
    CThreadManager* manager = CThreadManager::instance();
    ASSERT_TRUE(manager->hasThread(id));

    // Its rows in the thread table.
    auto dumpRows = [&] {
        LogCapture::Messages rows("stubborn");
        manager->dumpThreads();
        return rows.take().size();
    };
    ASSERT_EQ(dumpRows(), 1u);

    DWORD start = GetTickCount();
    EXPECT_TRUE(thread.terminateThread());
    EXPECT_LT(GetTickCount() - start, 10000u) << "the wait before the kill is bounded";
    EXPECT_TRUE(thread.isThreadOver());
    EXPECT_FALSE(manager->hasThread(id));
    EXPECT_EQ(dumpRows(), 0u);
    EXPECT_EQ(thread.ended.load(), 0);

    thread.body = nullptr;
    EXPECT_TRUE(thread.createThread());
    ASSERT_TRUE(thread.waitRuns(2));
    EXPECT_TRUE(thread.destroyThread());
}

TEST_F(Threads, TerminateOnItsOwnThreadKillsNothing) {
    TestThread thread("self terminator");
    std::atomic<int> result{-1};
    thread.body = [&](TestThread& self) {
        result = self.terminateThread() ? 1 : 0;
        while (self.looping())
            CThread::sleep(1);
    };
    ASSERT_TRUE(thread.createThread());
    ASSERT_TRUE(waitFor([&] { return thread.ended == 1; })) << "the body went on to its end";
    EXPECT_EQ(result.load(), 0);
    ASSERT_TRUE(waitFor([&] { return thread.isThreadOver(); }));
}
