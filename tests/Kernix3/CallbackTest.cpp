#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "Callback.h"

using namespace Marlox::Kernix;

namespace {

typedef CCallback<int(int)> IntCallback;

int twice(int x) { return 2 * x; }
int thrice(int x) { return 3 * x; }

struct Counter {
    int base = 0;
    int add(int x) { return base += x; }
    int sub(int x) { return base -= x; }
};

// Builds a callback from its four words, for kinds the library never makes.
IntCallback fromWords(std::uintptr_t function, std::uintptr_t object, std::uint32_t kind) {
    IntCallback callback;
    std::uint32_t words[4] = {static_cast<std::uint32_t>(function),
                              static_cast<std::uint32_t>(object), kind, 0};
    std::memcpy(static_cast<void*>(&callback), words, sizeof words);
    return callback;
}

} // namespace

static_assert(sizeof(IntCallback) == 16, "four 32-bit words");

TEST(CCallback, EqualityRules) {
    Counter one, two;
    IntCallback add1 = IntCallback::bind<Counter, &Counter::add>(&one);
    IntCallback add2 = IntCallback::bind<Counter, &Counter::add>(&two);
    IntCallback sub1 = IntCallback::bind<Counter, &Counter::sub>(&one);
    auto tagged = [&](std::uint32_t kind) { return IntCallback::bind<Counter, &Counter::add>(&one, kind); };

    struct Case {
        const char* what;
        IntCallback a, b;
        bool equal;
    } cases[] = {
        {"two empty", IntCallback(), IntCallback(), true},
        {"empty vs plain", IntCallback(), IntCallback(&twice), false},
        {"plain same function", IntCallback(&twice), IntCallback(&twice), true},
        {"plain other function", IntCallback(&twice), IntCallback(&thrice), false},
        {"plain ignores object word", fromWords(reinterpret_cast<std::uintptr_t>(&twice), 1, 2),
         fromWords(reinterpret_cast<std::uintptr_t>(&twice), 2, 2), true},
        {"member same target", add1, IntCallback::bind<Counter, &Counter::add>(&one), true},
        {"member other object", add1, add2, false},
        {"member other function", add1, sub1, false},
        {"tag 20 vs tag 21", tagged(20), tagged(21), false},
        {"tag 20 vs tag 20", tagged(20), tagged(20), true},
        {"tag 20 vs wildcard", tagged(20), tagged(0xFFFFFFFFu), true},
        {"wildcard vs tag 16", tagged(0xFFFFFFFFu), tagged(16), true},
        {"wildcard vs wildcard", tagged(0xFFFFFFFFu), tagged(0xFFFFFFFFu), true},
        {"wildcard other object", tagged(0xFFFFFFFFu), IntCallback::bind<Counter, &Counter::add>(&two, 20), false},
        {"kind 1 vs tag 20", add1, tagged(20), false},
        {"kind 1 vs wildcard", add1, tagged(0xFFFFFFFFu), false},
        {"kind 3 different targets", fromWords(1, 2, 3), fromWords(5, 6, 3), true},
        {"kind 3 vs kind 4", fromWords(1, 2, 3), fromWords(1, 2, 4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
    }
}

TEST(CCallback, ConstructionAndCopy) {
    EXPECT_TRUE(IntCallback().isEmpty());
    EXPECT_TRUE(IntCallback(static_cast<IntCallback::Function>(nullptr)).isEmpty());
    EXPECT_EQ(IntCallback(&twice).kind(), 2u);

    IntCallback a(&twice);
    IntCallback b = a;
    EXPECT_TRUE(a == b);
    b = IntCallback(&thrice);
    EXPECT_EQ(b(5), 15);
    b = b;
    EXPECT_EQ(b(5), 15);
}

TEST(CCallback, InvokesPlainAndMemberTargets) {
    EXPECT_EQ(IntCallback(&twice)(21), 42);
    Counter counter;
    counter.base = 10;
    IntCallback add = IntCallback::bind<Counter, &Counter::add>(&counter);
    EXPECT_EQ(add(5), 15);
    EXPECT_EQ(counter.base, 15);
}

TEST(CCallback, EmptyCallbackCallsNothing) {
    EXPECT_EQ(IntCallback()(7), 0);
    CCallback<void(const char*)> print;
    print("nothing happens");
}

TEST(CCallback, TaggedCallWritesTheCallingThreadsTag) {
    std::thread worker([] {
        Counter counter;
        IntCallback::bind<Counter, &Counter::add>(&counter, 20)(1);
        EXPECT_EQ(getInvokeTag(), 20u);
        IntCallback::bind<Counter, &Counter::add>(&counter, 0xFFFFFFFFu)(1);
        EXPECT_EQ(getInvokeTag(), 20u);
        IntCallback::bind<Counter, &Counter::add>(&counter)(1);
        EXPECT_EQ(getInvokeTag(), 20u);
        EXPECT_EQ(counter.base, 3);
    });
    worker.join();
    std::thread fresh([] { EXPECT_EQ(getInvokeTag(), 0u); });
    fresh.join();
}
