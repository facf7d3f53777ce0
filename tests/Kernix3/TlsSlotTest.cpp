/*
 * Checks that the last error code, the invoke tag and the values in a CTlsSlot belong to the
 * thread that set them, and that a slot left without an index refuses both calls. Every second
 * thread is joined before its results are read, so the captured locals need no lock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "TlsSlot.h"

using namespace Marlox::Kernix;

TEST(TlsSlot, FreshThreadSeesNoCodeAndNoTag) {
    int code = -1;
    std::uint32_t tag = 1;
    std::thread fresh([&] {
        code = getLastErrorCode();
        tag = getInvokeTag();
    });
    fresh.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tag, 0u);
}

TEST(TlsSlot, LastErrorCodeIsPerThread) {
    ASSERT_TRUE(setLastErrorCode(0x1000000e));
    EXPECT_EQ(getLastErrorCode(), 0x1000000e);
    int other = -1;
    std::thread b([&] { other = getLastErrorCode(); });
    b.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(getLastErrorCode(), 0x1000000e);

    ASSERT_TRUE(setLastErrorCode(0));
    EXPECT_EQ(getLastErrorCode(), 0);
    ASSERT_TRUE(setLastErrorCode(-7));
    EXPECT_EQ(getLastErrorCode(), -7);
}

TEST(TlsSlot, ValidSlotStoresPerThreadValues) {
    CTlsSlot slot;
    ASSERT_TRUE(slot.isValid());
    int marker = 0;
    ASSERT_TRUE(slot.setValue(&marker));
    void* out = nullptr;
    ASSERT_TRUE(slot.getValue(&out));
    EXPECT_EQ(out, &marker);

    // Starts non-null, so the null must have been written by getValue in the thread that stored
    // nothing.
    void* seen = &marker;
    std::thread other([&] { slot.getValue(&seen); });
    other.join();
    EXPECT_EQ(seen, nullptr);
}

// Exhaust the process's indexes: the slot that gets none is invalid.
TEST(TlsSlot, SlotWithoutIndexRefusesEverything) {
    std::vector<std::unique_ptr<CTlsSlot>> slots;
    // The cap ends the loop even when the indexes do not run out; the assertion below then fails.
    while (slots.size() < 100000) {
        slots.emplace_back(new CTlsSlot);
        if (!slots.back()->isValid())
            break;
    }
    CTlsSlot& invalid = *slots.back();
    ASSERT_FALSE(invalid.isValid());
    int marker = 0;
    EXPECT_FALSE(invalid.setValue(&marker));
    void* out = &marker;
    EXPECT_FALSE(invalid.getValue(&out));
    EXPECT_EQ(out, &marker);

    // Destroys the slots, the one behind the reference included, and gives their indexes back for
    // the new slot.
    slots.clear();
    CTlsSlot again;
    EXPECT_TRUE(again.isValid());
}
