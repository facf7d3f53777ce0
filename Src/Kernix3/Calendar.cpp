#include "Calendar.h"

#include <time.h>

#include <atomic>

#include "KernixTime.h"

namespace Marlox {
namespace Kernix {

const int g_daysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int g_daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

namespace {

// Only ever switched off; a conversion racing the switch sees either offset.
std::atomic<bool> g_useSystemTimeZone(true);

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool isLeap64(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Leap years from year 1 up to and including `year` (negative before it).
std::int64_t leapYearsThrough(std::int64_t year) {
    return floorDiv(year, 4) - floorDiv(year, 100) + floorDiv(year, 400);
}

// Day number in 64 bits, by formula, for any fields: a month outside 1..12
// carries into the years so that no table is read outside its bounds.
std::int64_t dayNumber(int year, int month, int day) {
    std::int64_t y = year;
    std::int64_t m = month - std::int64_t(1);
    const std::int64_t carry = floorDiv(m, 12);
    y += carry;
    m -= carry * 12;
    std::int64_t days = (y - 1970) * 365 + leapYearsThrough(y - 1) - leapYearsThrough(1969) +
                        g_daysBeforeMonth[m] + day - 1;
    if (m >= 2 && isLeap64(y))
        ++days;
    return days;
}

// Six fields, clamped, to seconds.
std::uint64_t fieldsToSeconds(int year, int month, int day, int hour, int minute, int second) {
    clampDate(year, month, day);
    clampTimeOfDay(hour, minute, second);
    return std::uint64_t(daysSince1970(year, month, day)) * 86400u +
           std::uint64_t(hour * 3600 + minute * 60 + second);
}

} // namespace

bool isLeapYear(int year) {
    return isLeap64(year);
}

int daysSince1970(int year, int month, int day) {
    // Out-of-range fields give some value; the low 32 bits keep it defined.
    return static_cast<int>(static_cast<std::uint32_t>(dayNumber(year, month, day)));
}

int weekDay(int year, int month, int day) {
    const std::int64_t w = (dayNumber(year, month, day) + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int getWeekDay(int year, int month, int day) {
    return weekDay(year, month, day);
}

void daysToDate(int n, int& year, int& month, int& day) {
    year = n / 365 + 1970;
    int r = n % 365;
    // Leap days before 1 January of that year.
    const int k = (year - 1969) / 4 - (year - 2001) / 100 + (year - 2001) / 400;
    bool leap;
    if (r < k) {
        year -= 1;
        leap = isLeapYear(year);
        r += leap ? 366 : 365;
    } else {
        leap = isLeapYear(year);
    }
    r -= k;
    month = 1;
    while (month <= 11) {
        if (month == 3 && leap) {
            if (r == 59) {
                month = 2;
                break;
            }
            r -= 1;
        }
        if (r < g_daysBeforeMonth[month])   // the first day of the next month
            break;
        month += 1;
    }
    day = r - g_daysBeforeMonth[month - 1] + 1;
}

void clampDate(int& year, int& month, int& day) {
    if (year < 1970)
        year = 1970;
    else if (year > 2106)
        year = 2106;
    if (month <= 0)
        month = 1;
    else if (month > 12)
        month = 12;
    if (day <= 0)
        day = 1;
    else if (day > g_daysInMonth[month - 1] && !(month == 2 && day == 29 && isLeapYear(year)))
        day = g_daysInMonth[month - 1];
}

void clampTimeOfDay(int& hour, int& minute, int& second) {
    if (hour < 0) {
        hour = 0;
    } else if (hour > 23) {
        hour = 23;
        minute = 59;
        second = 59;
    }
    if (minute < 0)
        minute = 0;
    else if (minute > 59)
        minute = 59;
    if (second < 0)
        second = 0;
    else if (second > 59)
        second = 59;
}

void normalizeTime(CTime& t) {
    clampDate(t.year, t.month, t.day);
    t.wday = weekDay(t.year, t.month, t.day);
    clampTimeOfDay(t.hour, t.minute, t.second);
}

std::uint64_t timeToSeconds(const CTime& t) {
    return fieldsToSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void secondsToTime(std::uint64_t seconds, CTime& t) {
    daysToDate(static_cast<int>(static_cast<std::uint32_t>(seconds / 86400u)), t.year, t.month,
               t.day);
    const int r = static_cast<int>(seconds % 86400u);
    t.hour = r / 3600;
    t.minute = r % 3600 / 60;
    t.second = r % 60;
    t.wday = weekDay(t.year, t.month, t.day);
}

std::uint64_t timeToMs(const MsTime& t) {
    return fieldsToSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second) * 1000u +
           static_cast<std::uint64_t>(static_cast<std::int64_t>(t.millisecond));
}

void msToTime(std::uint64_t ms, MsTime& t) {
    CTime fields;   // every calendar field is written
    secondsToTime(ms / 1000u, fields);
    t.year = fields.year;
    t.month = fields.month;
    t.day = fields.day;
    t.wday = fields.wday;
    t.hour = fields.hour;
    t.minute = fields.minute;
    t.second = fields.second;
    t.millisecond = static_cast<int>(ms % 1000u);
}

int getTimeZoneOffset() {
    if (!g_useSystemTimeZone.load(std::memory_order_relaxed))
        return 0;
    // The runtime holds a fixed default until the zone has been read once.
    static const bool zoneRead = (_tzset(), true);
    (void)zoneRead;
    return static_cast<int>(_timezone);
}

void disableTimeZone() {
    g_useSystemTimeZone.store(false, std::memory_order_relaxed);
}

void utcToLocalTime(std::uint64_t utc, CTime& t) {
    secondsToTime(utc - static_cast<std::uint64_t>(std::int64_t(getTimeZoneOffset())), t);
}

std::uint64_t localTimeToUtc(const CTime& t) {
    return timeToSeconds(t) + static_cast<std::uint64_t>(std::int64_t(getTimeZoneOffset()));
}

} // namespace Kernix
} // namespace Marlox
