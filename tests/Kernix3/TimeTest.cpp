#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Calendar.h"
#include "KernixTime.h"
#include "TimeRecords.h"

using namespace Marlox::Kernix;

namespace {

// A tick read from a static initialiser, perhaps before the library's own
// initialisers have run: it must not leave the tick stuck at a huge value.
const std::uint64_t g_tickAtStart = CTime::getTickMs();

std::string text(const CTime& t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%d-%d %d:%d:%d w%d x%d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.wday, t.extra);
    return buffer;
}

void expectSame(const CTime& actual, const CTime& expected) {
    EXPECT_EQ(text(actual), text(expected));
}

} // namespace

TEST(CTime, DefaultRecord) {
    const CTime a, b;
    expectSame(a, rawTime(0, 0, 0, 0, 0, 0, 0, -1));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
}

TEST(CTime, ConstructorsFromCountsAndFields) {
    const CTime epoch(0, false);
    expectSame(epoch, rawTime(1970, 1, 1, 0, 0, 0, 4, -1));
    EXPECT_EQ(CTime::makeTimeNoZone(epoch), 0u);

    expectSame(CTime(2023, 2, 30, 25, 0, 0), rawTime(2023, 2, 28, 23, 59, 59, 2, -1));
    expectSame(CTime(1969, 0, 0, -1, 60, -5), rawTime(1970, 1, 1, 0, 59, 0, 4, -1));

    // The UTC forms are the zone-less form shifted by the runtime's offset.
    const std::uint64_t x = 1709622489;   // 2024-03-05 07:08:09 UTC
    const std::uint64_t local = x - static_cast<std::int64_t>(getTimeZoneOffset());
    expectSame(CTime(x), CTime(local, false));
    expectSame(CTime(x, true), CTime(local, false));
    EXPECT_EQ(CTime(x).makeTime(), x);
    EXPECT_EQ(CTime::makeTimeNoZone(CTime(x, false)), x);
    CTime broken;
    broken.extra = 55;
    broken.breakTime(x);
    const CTime plain(local, false);
    EXPECT_TRUE(broken == plain) << text(broken);
    EXPECT_EQ(broken.wday, plain.wday);
    EXPECT_EQ(broken.extra, 55);
}

TEST(CTime, ComparisonsIgnoreWeekdayAndExtra) {
    const struct {
        CTime a, b;
        int order;   // sign of a against b
    } rows[] = {
        {rawTime(2024, 3, 5, 7, 8, 9, 1, 5), rawTime(2024, 3, 5, 7, 8, 9, 6, -1), 0},
        {rawTime(2024, 3, 5, 7, 8, 8), rawTime(2024, 3, 5, 7, 8, 9), -1},
        {rawTime(2025, 1, 1, 0, 0, 0), rawTime(2024, 12, 31, 23, 59, 59), 1},
        {rawTime(2024, 1, 31, 0, 0, 0), rawTime(2024, 2, 1, 0, 0, 0), -1},
        {rawTime(2024, 3, 5, 8, 0, 0), rawTime(2024, 3, 5, 7, 59, 59), 1},
        // Signed fields, compared as they are, unnormalised.
        {rawTime(2024, -1, 5, 0, 0, 0), rawTime(2024, 1, 5, 0, 0, 0), -1},
        {rawTime(2024, 3, 5, 0, 61, 0), rawTime(2024, 3, 5, 1, 0, 0), -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(text(row.a) + " against " + text(row.b));
        EXPECT_EQ(row.a == row.b, row.order == 0);
        EXPECT_EQ(row.a != row.b, row.order != 0);
        EXPECT_EQ(row.a < row.b, row.order < 0);
        EXPECT_EQ(row.a > row.b, row.order > 0);
        EXPECT_EQ(row.a <= row.b, row.order <= 0);
        EXPECT_EQ(row.a >= row.b, row.order >= 0);
    }
}

TEST(CTime, SecondArithmetic) {
    const struct {
        CTime from;
        std::int64_t seconds;
        CTime to;
    } rows[] = {
        {CTime(2024, 1, 31, 12, 0, 0), 86400, CTime(2024, 2, 1, 12, 0, 0)},
        {CTime(2024, 2, 28, 12, 0, 0), 86400, CTime(2024, 2, 29, 12, 0, 0)},
        {CTime(2024, 2, 29, 12, 0, 0), 86400, CTime(2024, 3, 1, 12, 0, 0)},
        {CTime(2023, 2, 28, 12, 0, 0), 86400, CTime(2023, 3, 1, 12, 0, 0)},
        {CTime(2024, 12, 31, 23, 59, 59), 1, CTime(2025, 1, 1, 0, 0, 0)},
        {CTime(2100, 2, 28, 0, 0, 0), 86400, CTime(2100, 3, 1, 0, 0, 0)},
        {CTime(2024, 3, 1, 0, 0, 0), -86400, CTime(2024, 2, 29, 0, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(text(row.from) + " + " + std::to_string(row.seconds));
        const CTime sum = row.from + row.seconds;
        expectSame(sum, row.to);
        expectSame(row.to - row.seconds, row.from);
        EXPECT_EQ(row.to - row.from, row.seconds);
        EXPECT_EQ(row.from - row.to, -row.seconds);

        CTime stepped = rawTime(row.from.year, row.from.month, row.from.day, row.from.hour,
                            row.from.minute, row.from.second, 0, 77);
        EXPECT_EQ(&(stepped += row.seconds), &stepped);
        expectSame(stepped, rawTime(row.to.year, row.to.month, row.to.day, row.to.hour,
                                row.to.minute, row.to.second, row.to.wday, 77));
        stepped -= row.seconds;
        EXPECT_EQ(stepped.extra, 77);
        EXPECT_TRUE(stepped == row.from);
    }
    // + works on a clamped copy and gives a fresh record.
    expectSame(rawTime(2023, 2, 30, 25, 0, 0, 0, 9) + 1, rawTime(2023, 3, 1, 0, 0, 0, 3, -1));
}

TEST(MsTime, Arithmetic) {
    MsTime t = rawMsTime(2024, 12, 31, 23, 59, 59, 0);
    t.extra = 5;
    t.reserved[1] = 8;
    const MsTime next = t + 1500;
    const int expected[] = {2025, 1, 1, 3, 0, 0, 0, 500, -1, 0, 0, 0};
    const std::int32_t* fields = &next.year;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fields[i], expected[i]) << "field " << i;
    EXPECT_EQ(next - t, 1500);
    EXPECT_EQ(t - next, -1500);
    EXPECT_EQ((next + -1500) - t, 0);
}

TEST(CTime, CurrentTimeAgreesWithUtc) {
    // Two reads can straddle a second; they agree once they do not.
    bool agreed = false;
    for (int attempt = 0; attempt < 10 && !agreed; ++attempt) {
        const std::uint64_t ms = CTime::getUtcMilliseconds();
        const std::uint64_t s = CTime::getUtcSeconds();
        agreed = s == ms / 1000;
        ASSERT_LE(s - ms / 1000, 1u);
    }
    EXPECT_TRUE(agreed);
    const CTime local = CTime::getCurrentTime();
    const CTime fromUtc(CTime::getUtcSeconds());
    const std::int64_t apart = fromUtc - local;
    EXPECT_LE(apart < 0 ? -apart : apart, 1) << text(local) << " / " << text(fromUtc);
    EXPECT_EQ(local.extra, -1);
    EXPECT_EQ(local.wday, weekDay(local.year, local.month, local.day));

    const MsTime now = CTime::getCurrentTimeMs();
    EXPECT_EQ(now.extra, 0);
    EXPECT_EQ(now.reserved[0] | now.reserved[1] | now.reserved[2], 0);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_EQ(now.wday, weekDay(now.year, now.month, now.day));
    MsTime whole = now;
    whole.millisecond = 0;
    const std::int64_t msApart =
        static_cast<std::int64_t>(timeToMs(whole) - timeToSeconds(local) * 1000);
    EXPECT_LE(msApart < 0 ? -msApart : msApart, 1000);
}

TEST(CTime, TicksCountFromLoad) {
    const std::uint64_t ms = CTime::getTickMs();
    const std::int64_t us = CTime::getTickUs();
    EXPECT_GE(us, 0);
    EXPECT_LE(static_cast<std::int64_t>(ms), us / 1000);
    EXPECT_LT(ms, 600000u) << "counts from the load of the program, not from system start";
    EXPECT_LE(g_tickAtStart, ms);
}

TEST(CTime, TickMsNeverFallsAcrossThreads) {
    const int threads = 4, reads = 200000;
    std::vector<std::uint64_t> last(threads);
    std::vector<int> falls(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            std::uint64_t previous = CTime::getTickMs();
            for (int n = 0; n < reads; ++n) {
                const std::uint64_t now = CTime::getTickMs();
                falls[i] += now < previous;
                previous = now;
            }
            last[i] = previous;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const std::uint64_t after = CTime::getTickMs();
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(falls[i], 0) << "thread " << i;
        EXPECT_LE(last[i], after) << "thread " << i;
    }
}
