// GCC takes the library string's inline buffer for a heap block that the
// string could free; it never does.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "ThreadLoadingController.h"
#include "TestThread.h"
#include "ThreadManager.h"

using namespace Marlox::Kernix;

namespace {

bool listed(CThreadLoadingController* controller) {
    return CThreadManager::instance()->hasThread(controller->getThreadID());
}

// The kind a step gave its tick to ('1' first, '2' second), read from the
// counts before and after it.
char kindOf(const LoadControlEntry& before, const LoadControlEntry& after) {
    if (after.firstCount > before.firstCount)
        return '1';
    if (after.secondCount > before.secondCount)
        return '2';
    // A cycle ended: its last tick went to the kind that was one short.
    return before.firstCount + 1 == before.firstShare ? '1' : '2';
}

} // namespace

// Each cycle begins with a tick of the second kind; the counts are back at 0
// after firstShare + secondShare ticks.
TEST(LoadingController, ShareSequences) {
    struct Case {
        int firstShare, secondShare;
        const char* ticks;
        int firstCount, secondCount;  // after them
    } cases[] = {
        {1, 3, "2122" "2", 0, 1},
        {3, 1, "2111" "2", 0, 1},
        {3, 2, "21121" "2", 0, 1},
        {0, 5, "22222" "2", 0, 1},
        {4, 0, "2111111", 6, 1},             // never completes a cycle
        {INT_MAX, INT_MAX, "2121", 2, 2},    // products past 32 bits
    };
    for (const Case& c : cases) {
        LoadControlEntry entry = {c.firstShare, c.secondShare, 0, 0};
        std::string ticks;
        for (std::size_t i = 0; c.ticks[i]; ++i) {
            LoadControlEntry before = entry;
            CThreadLoadingController::step(entry);
            ticks += kindOf(before, entry);
        }
        EXPECT_EQ(ticks, c.ticks) << c.firstShare << ":" << c.secondShare;
        EXPECT_EQ(entry.firstCount, c.firstCount) << c.firstShare << ":" << c.secondShare;
        EXPECT_EQ(entry.secondCount, c.secondCount) << c.firstShare << ":" << c.secondShare;
    }
}

TEST(LoadingController, CountsStopAtTheTop) {
    LoadControlEntry entry = {5, 0, INT_MAX - 1, 1};
    CThreadLoadingController::step(entry);
    EXPECT_EQ(entry.firstCount, INT_MAX);
    CThreadLoadingController::step(entry);
    EXPECT_EQ(entry.firstCount, INT_MAX);
    EXPECT_EQ(entry.secondCount, 1);
}

TEST(LoadingController, FirstAddStartsAndLastRemoveStops) {
    CThreadLoadingController* controller = CThreadLoadingController::instance();
    EXPECT_EQ(controller, CThreadLoadingController::instance());
    EXPECT_TRUE(controller->isThreadOver()) << "created without its thread";
    controller->addLoad(7, 1, 3);
    controller->addLoad(8, 2, 2);
    ASSERT_TRUE(waitFor([&] { return listed(controller); }));
    Marlox::Kernix::flex_string name;
    EXPECT_TRUE(CThreadManager::instance()->getThreadNameByID(controller->getThreadID(), name));
    EXPECT_STREQ(name.c_str(), "ThreadLoadingControl");

    controller->removeLoad(99);  // absent
    controller->removeLoad(7);
    EXPECT_TRUE(controller->looping()) << "one entry left";
    controller->addLoad(8, 5, 1);  // replaced
    EXPECT_TRUE(controller->looping());
    controller->removeLoad(8);
    EXPECT_TRUE(controller->isThreadOver()) << "returns once threadProc has returned";
    EXPECT_FALSE(listed(controller));
}

// One thread adds this round's key while the other removes the last
// round's: the table is never left empty, so the controller must run after
// every round, also when the removal stopped it just as the addition came.
TEST(LoadingController, RunsWhenARaceLeavesEntries) {
    CThreadLoadingController controller;
    LogCapture::Messages quiet;  // racing starts report "still running"
    controller.addLoad(0, 1, 1);
    std::atomic<int> arrived{0};
    int stoppedRounds = 0;
    for (int r = 1; r <= 150; ++r) {
        arrived = 0;
        std::thread adder([&] {
            ++arrived;
            while (arrived < 2) {
            }
            controller.addLoad(r, 1, 1);
        });
        std::thread remover([&] {
            ++arrived;
            while (arrived < 2) {
            }
            controller.removeLoad(r - 1);
        });
        adder.join();
        remover.join();
        if (!controller.looping() || controller.isThreadOver())
            ++stoppedRounds;
    }
    EXPECT_EQ(stoppedRounds, 0);
    controller.removeLoad(150);
    EXPECT_TRUE(controller.isThreadOver());
}
