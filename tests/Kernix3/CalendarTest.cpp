#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Calendar.h"
#include "KernixTime.h"
#include "TimeRecords.h"

using namespace Marlox::Kernix;

namespace {

struct Date {
    int year, month, day;
};

bool operator==(const Date& a, const Date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

void PrintTo(const Date& d, std::ostream* os) {
    *os << d.year << '-' << d.month << '-' << d.day;
}

Date dateOf(int n) {
    Date d;
    daysToDate(n, d.year, d.month, d.day);
    return d;
}

Date nextDay(Date d) {
    const int length = d.month == 2 && isLeapYear(d.year) ? 29 : g_daysInMonth[d.month - 1];
    if (++d.day > length) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

CTime record(int year, int month, int day, int hour, int minute, int second) {
    return rawTime(year, month, day, hour, minute, second, 99, 1234);
}

void expectFields(const CTime& t, int year, int month, int day, int hour, int minute, int second) {
    EXPECT_EQ(t.year, year);
    EXPECT_EQ(t.month, month);
    EXPECT_EQ(t.day, day);
    EXPECT_EQ(t.hour, hour);
    EXPECT_EQ(t.minute, minute);
    EXPECT_EQ(t.second, second);
}

} // namespace

TEST(Calendar, LeapYears) {
    const struct {
        int year;
        bool leap;
    } rows[] = {{2000, true}, {2024, true}, {1972, true}, {1900, false},
                {2023, false}, {2100, false}, {2400, true}};
    for (const auto& row : rows)
        EXPECT_EQ(isLeapYear(row.year), row.leap) << row.year;
}

TEST(Calendar, DayNumbersAndWeekdays) {
    const struct {
        Date date;
        int days;
        int wday;  // -1: not checked
    } rows[] = {
        {{1970, 1, 1}, 0, 4},       {{1970, 3, 1}, 59, 0},      {{1972, 2, 29}, 789, 2},
        {{2000, 1, 1}, 10957, 6},   {{2038, 1, 1}, 24837, 5},   {{2100, 3, 1}, 47541, 1},
        {{2106, 12, 31}, 50037, 5}, {{2024, 3, 5}, 19787, 2},
    };
    for (const auto& row : rows) {
        const Date& d = row.date;
        EXPECT_EQ(daysSince1970(d.year, d.month, d.day), row.days) << testing::PrintToString(d);
        EXPECT_EQ(weekDay(d.year, d.month, d.day), row.wday) << testing::PrintToString(d);
        EXPECT_EQ(getWeekDay(d.year, d.month, d.day), row.wday) << testing::PrintToString(d);
        EXPECT_EQ(dateOf(row.days), d);
    }
}

// Every day number of the range: the dates follow one another day by day
// and daysSince1970 gives the number back.
TEST(Calendar, EveryDayNumberRoundTrips) {
    Date expected = {1970, 1, 1};
    for (int n = 0; n <= 50037; ++n) {
        const Date d = dateOf(n);
        ASSERT_EQ(d, expected) << "day " << n;
        ASSERT_EQ(daysSince1970(d.year, d.month, d.day), n);
        ASSERT_EQ(weekDay(d.year, d.month, d.day), (n + 4) % 7);
        expected = nextDay(d);
    }
    EXPECT_EQ(expected, (Date{2107, 1, 1}));
}

// Months out of 1..12 and extreme years: a weekday at once, no table read
// out of bounds; a month past either end counts into the next year.
TEST(Calendar, FieldsOutOfRangeGiveSomeWeekday) {
    const Date rows[] = {{2024, 0, 1},   {2024, 13, 1},       {2024, -5, 10},
                         {2147483647, 12, 31}, {-2147483647 - 1, 1, 1}, {2024, 2147483647, 1},
                         {2024, -2147483647 - 1, 1}, {1970, 1, 2147483647}};
    for (const Date& d : rows) {
        const int w = weekDay(d.year, d.month, d.day);
        EXPECT_GE(w, 0) << testing::PrintToString(d);
        EXPECT_LE(w, 6) << testing::PrintToString(d);
        daysSince1970(d.year, d.month, d.day);
    }
    EXPECT_EQ(weekDay(2023, 13, 1), weekDay(2024, 1, 1));
    EXPECT_EQ(weekDay(2024, 0, 1), weekDay(2023, 12, 1));
    EXPECT_EQ(daysSince1970(2024, 0, 1), daysSince1970(2023, 12, 1));

    Date d;
    for (int n : {-1, -2147483647 - 1, 2147483647, 50038}) {
        daysToDate(n, d.year, d.month, d.day);
        EXPECT_GE(d.month, 1) << n;
        EXPECT_LE(d.month, 12) << n;
    }
}

TEST(Calendar, ClampDate) {
    const struct {
        Date in, out;
    } rows[] = {
        {{2024, 2, 29}, {2024, 2, 29}}, {{2024, 2, 28}, {2024, 2, 28}},
        {{2023, 2, 29}, {2023, 2, 28}}, {{2024, 2, 30}, {2024, 2, 28}},
        {{2024, 2, 31}, {2024, 2, 28}}, {{1969, 0, 0}, {1970, 1, 1}},
        {{2200, 13, 40}, {2106, 12, 31}}, {{2023, 4, 31}, {2023, 4, 30}},
        {{2000, -3, -7}, {2000, 1, 1}},
    };
    for (const auto& row : rows) {
        Date d = row.in;
        clampDate(d.year, d.month, d.day);
        EXPECT_EQ(d, row.out) << testing::PrintToString(row.in);
    }
}

TEST(Calendar, ClampTimeOfDay) {
    const struct {
        int in[3], out[3];
    } rows[] = {
        {{24, 10, 10}, {23, 59, 59}}, {{-1, 60, -5}, {0, 59, 0}},
        {{7, 8, 9}, {7, 8, 9}},       {{23, 59, 60}, {23, 59, 59}},
        {{12, -1, 61}, {12, 0, 59}},
    };
    for (const auto& row : rows) {
        int h = row.in[0], m = row.in[1], s = row.in[2];
        clampTimeOfDay(h, m, s);
        EXPECT_EQ(h, row.out[0]) << row.in[0] << ':' << row.in[1] << ':' << row.in[2];
        EXPECT_EQ(m, row.out[1]) << row.in[0] << ':' << row.in[1] << ':' << row.in[2];
        EXPECT_EQ(s, row.out[2]) << row.in[0] << ':' << row.in[1] << ':' << row.in[2];
    }
}

TEST(Calendar, NormalizeClampsWithoutCarrying) {
    CTime t = record(2023, 2, 30, 25, 0, 0);
    normalizeTime(t);
    expectFields(t, 2023, 2, 28, 23, 59, 59);
    EXPECT_EQ(t.wday, 2);
    EXPECT_EQ(t.extra, 1234);
}

TEST(Calendar, TimeToSeconds) {
    const CTime last = record(2106, 12, 31, 23, 59, 59);
    EXPECT_EQ(timeToSeconds(last), 4323283199ull);
    EXPECT_EQ(timeToSeconds(record(2107, 5, 5, 12, 0, 0)),
              timeToSeconds(record(2106, 5, 5, 12, 0, 0)));
    EXPECT_EQ(timeToSeconds(record(1970, 1, 1, 0, 0, 0)), 0u);
    const CTime copy = last;
    timeToSeconds(last);
    EXPECT_EQ(std::memcmp(&copy, &last, sizeof last), 0) << "the record is read only";
}

TEST(Calendar, SecondsToTimeInvertsTimeToSeconds) {
    CTime t = record(0, 0, 0, 0, 0, 0);
    secondsToTime(0, t);
    expectFields(t, 1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(t.wday, 4);
    EXPECT_EQ(t.extra, 1234) << "only the calendar fields are written";

    // 2100-02-27 00:00:00 to 2100-03-02 00:00:00, a step prime to the minute.
    const std::uint64_t from = timeToSeconds(record(2100, 2, 27, 0, 0, 0));
    const std::uint64_t to = timeToSeconds(record(2100, 3, 2, 0, 0, 0));
    for (std::uint64_t s = from; s <= to; s += 37) {
        secondsToTime(s, t);
        ASSERT_EQ(timeToSeconds(t), s);
        ASSERT_EQ(t.wday, weekDay(t.year, t.month, t.day));
    }
    secondsToTime(timeToSeconds(record(2100, 2, 28, 23, 59, 59)) + 1, t);
    expectFields(t, 2100, 3, 1, 0, 0, 0);
    secondsToTime(4323283199ull, t);
    expectFields(t, 2106, 12, 31, 23, 59, 59);
    EXPECT_EQ(t.wday, 5);
}

TEST(Calendar, Milliseconds) {
    MsTime m = rawMsTime(2024, 3, 5, 0, 0, 0, 500);
    const std::uint64_t at500 = timeToMs(m);
    EXPECT_EQ(at500, timeToSeconds(record(2024, 3, 5, 0, 0, 0)) * 1000 + 500);
    m.millisecond = 1500;
    EXPECT_EQ(timeToMs(m), at500 + 1000);
    m.millisecond = -1;
    EXPECT_EQ(timeToMs(m), at500 - 501);

    MsTime out = {};
    out.extra = 7;
    msToTime(86400999ull, out);
    EXPECT_EQ(out.year, 1970);
    EXPECT_EQ(out.month, 1);
    EXPECT_EQ(out.day, 2);
    EXPECT_EQ(out.hour, 0);
    EXPECT_EQ(out.minute, 0);
    EXPECT_EQ(out.second, 0);
    EXPECT_EQ(out.millisecond, 999);
    EXPECT_EQ(out.wday, 5);
    EXPECT_EQ(out.extra, 7);
}

// Run once with TZ unset and once with TZ=CST-8 (eight hours east).
TEST(Calendar, LocalConversionsApplyTheZoneOffset) {
    const int offset = getTimeZoneOffset();
    const char* tz = std::getenv("TZ");
    if (tz && std::strcmp(tz, "CST-8") == 0) {
        EXPECT_EQ(offset, -28800);
    }
    const std::uint64_t x = timeToSeconds(record(2024, 3, 5, 7, 8, 9));
    CTime local = record(0, 0, 0, 0, 0, 0);
    CTime plain = local;
    utcToLocalTime(x, local);
    secondsToTime(x - offset, plain);
    expectFields(local, plain.year, plain.month, plain.day, plain.hour, plain.minute, plain.second);
    EXPECT_EQ(local.wday, plain.wday);
    secondsToTime(x, plain);
    EXPECT_EQ(localTimeToUtc(plain), x + offset);
}
