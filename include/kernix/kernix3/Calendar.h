// Calendar arithmetic of the time module: leap years, day numbers counted
// from 1970-01-01 (day 0), weekdays, the inverse from a day number to a
// date, clamping of dates and times of day, and conversions between
// broken-down fields and seconds or milliseconds since 1970-01-01 00:00:00.
//
// Gregorian calendar; the dates produced and accepted lie between
// 1970-01-01 and 2106-12-31 (day 50037, 4323283199 seconds at its last
// second). Only utcToLocalTime, localTimeToUtc and getTimeZoneOffset know a
// time zone; every other function takes the fields in whatever clock they
// are. Conversions from fields clamp a copy first; conversions to fields
// always recompute wday. No state of their own, no lock.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

class CTime;
struct MsTime;

// Days of each month of a common year, and days of a common year before the
// first of each month; entry 0 is January.
extern const int g_daysInMonth[12];
extern const int g_daysBeforeMonth[12];

bool isLeapYear(int year);

// Days from 1970-01-01. Meant for dates in range (callers clamp first); any
// other input gives some value at once, and a month outside 1..12 counts on
// into the neighbouring years.
int daysSince1970(int year, int month, int day);
// 0 = Sunday .. 6 = Saturday; 1970-01-01 is a Thursday (4).
int weekDay(int year, int month, int day);
int getWeekDay(int year, int month, int day);

// The date of day number n (0..50037; other numbers give some date).
void daysToDate(int n, int& year, int& month, int& day);

// In place: year into 1970..2106, month into 1..12, day into 1..the month's
// length. Days 30 and 31 of February become 28 in every year; only day 29
// stays, in a leap year.
void clampDate(int& year, int& month, int& day);
// In place: an hour above 23 gives 23:59:59; minute and second into 0..59.
void clampTimeOfDay(int& hour, int& minute, int& second);
// Clamps t's date and time of day (never carries) and recomputes wday.
void normalizeTime(CTime& t);

// Seconds of a clamped copy of t's fields; wday is not read.
std::uint64_t timeToSeconds(const CTime& t);
// Sets year, month, day, wday, hour, minute and second only.
void secondsToTime(std::uint64_t seconds, CTime& t);
// timeToSeconds of the first seven fields times 1000, plus the millisecond
// field as it is (not clamped).
std::uint64_t timeToMs(const MsTime& t);
// Sets the seven calendar fields and millisecond only.
void msToTime(std::uint64_t ms, MsTime& t);

// The runtime library's zone offset in seconds west of UTC (a zone 8 hours
// east gives -28800); 0 once disableTimeZone was called.
int getTimeZoneOffset();
// Turns the zone offset off for the rest of the process.
void disableTimeZone();

// utc minus the zone offset, broken down as secondsToTime does.
void utcToLocalTime(std::uint64_t utc, CTime& t);
// timeToSeconds(t) plus the zone offset.
std::uint64_t localTimeToUtc(const CTime& t);

} // namespace Kernix
} // namespace Marlox
