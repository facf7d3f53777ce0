#include "KernixTime.h"

#include <windows.h>

#include <atomic>

#include "Calendar.h"

namespace Marlox {
namespace Kernix {

namespace {

// The performance-counter time base; zero until TickBaseInit has run.
double s_ticksPerUs;   // counts per microsecond
double s_startUs;      // the counter at load, in microseconds
std::atomic<std::uint64_t> s_lastTickMs(0);

bool TickBaseInit() {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    s_ticksPerUs = static_cast<double>(value.QuadPart) / 1000000.0;
    QueryPerformanceCounter(&value);
    s_startUs = static_cast<double>(value.QuadPart) / s_ticksPerUs;
    return true;
}

// Run on first use, so that a tick read from another static initialiser
// never divides by a frequency not yet read.
void readyTickBase() {
    static const bool ready = TickBaseInit();
    (void)ready;
}

// Taken at load, not at the first tick read.
const bool s_tickBaseAtLoad = (readyTickBase(), true);

// Microseconds since load, in double.
double tickUs() {
    readyTickBase();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / s_ticksPerUs - s_startUs;
}

} // namespace

CTime::CTime() : year(0), month(0), day(0), wday(0), hour(0), minute(0), second(0), extra(-1) {}

CTime::CTime(std::uint64_t utcSeconds) : CTime() {
    breakTime(utcSeconds);
}

CTime::CTime(std::uint64_t seconds, bool local) : CTime() {
    if (local)
        breakTime(seconds);
    else
        secondsToTime(seconds, *this);
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
    : year(year), month(month), day(day), wday(0), hour(hour), minute(minute), second(second),
      extra(-1) {
    normalizeTime(*this);
}

std::uint64_t CTime::makeTime() const {
    return localTimeToUtc(*this);
}

void CTime::breakTime(std::uint64_t utcSeconds) {
    utcToLocalTime(utcSeconds, *this);
}

std::uint64_t CTime::makeTimeNoZone(const CTime& t) {
    return timeToSeconds(t);
}

CTime CTime::operator+(std::int64_t seconds) const {
    CTime sum;
    secondsToTime(timeToSeconds(*this) + static_cast<std::uint64_t>(seconds), sum);
    return sum;
}

CTime CTime::operator-(std::int64_t seconds) const {
    CTime difference;
    secondsToTime(timeToSeconds(*this) - static_cast<std::uint64_t>(seconds), difference);
    return difference;
}

CTime& CTime::operator+=(std::int64_t seconds) {
    secondsToTime(timeToSeconds(*this) + static_cast<std::uint64_t>(seconds), *this);
    return *this;
}

CTime& CTime::operator-=(std::int64_t seconds) {
    secondsToTime(timeToSeconds(*this) - static_cast<std::uint64_t>(seconds), *this);
    return *this;
}

std::int64_t CTime::operator-(const CTime& other) const {
    return static_cast<std::int64_t>(timeToSeconds(*this) - timeToSeconds(other));
}

bool CTime::operator==(const CTime& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour &&
           minute == o.minute && second == o.second;
}

bool CTime::operator!=(const CTime& o) const {
    return !(*this == o);
}

bool CTime::operator<(const CTime& o) const {
    const std::int32_t* a[] = {&year, &month, &day, &hour, &minute, &second};
    const std::int32_t* b[] = {&o.year, &o.month, &o.day, &o.hour, &o.minute, &o.second};
    for (int i = 0; i < 6; ++i) {
        if (*a[i] != *b[i])
            return *a[i] < *b[i];
    }
    return false;
}

bool CTime::operator>(const CTime& o) const {
    return o < *this;
}

bool CTime::operator<=(const CTime& o) const {
    return !(*this > o);
}

bool CTime::operator>=(const CTime& o) const {
    return !(*this < o);
}

CTime CTime::getCurrentTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return CTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

MsTime CTime::getCurrentTimeMs() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    MsTime t = {};
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.wday = now.wDayOfWeek;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}

namespace {

std::uint64_t systemTimeSeconds(const SYSTEMTIME& now) {
    return timeToSeconds(
        CTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond));
}

} // namespace

std::uint64_t CTime::getUtcSeconds() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return systemTimeSeconds(now);
}

std::uint64_t CTime::getUtcMilliseconds() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return systemTimeSeconds(now) * 1000u + now.wMilliseconds;
}

std::int64_t CTime::getTickUs() {
    return static_cast<std::int64_t>(tickUs());
}

std::uint64_t CTime::getTickMs() {
    const std::int64_t ms = static_cast<std::int64_t>(tickUs() / 1000.0);
    const std::uint64_t v = static_cast<std::uint64_t>(ms);
    // An atomic maximum: no caller sees a torn value, and it never falls.
    std::uint64_t last = s_lastTickMs.load(std::memory_order_relaxed);
    while (v > last) {
        if (s_lastTickMs.compare_exchange_weak(last, v, std::memory_order_relaxed))
            return v;
    }
    return last;
}

MsTime MsTime::operator+(std::int64_t ms) const {
    MsTime sum = {};
    sum.extra = -1;
    msToTime(timeToMs(*this) + static_cast<std::uint64_t>(ms), sum);
    return sum;
}

std::int64_t MsTime::operator-(const MsTime& other) const {
    return static_cast<std::int64_t>(timeToMs(*this) - timeToMs(other));
}

} // namespace Kernix
} // namespace Marlox
