// CTime: a broken-down local date and time to the second, a plain value.
// MsTime: the same with milliseconds.
//
// A CTime holds local wall-clock time. Whether a count of seconds is read as
// UTC or as zone-less local time is up to the operation that converts it:
// the UTC forms apply the runtime library's zone offset (Calendar.h), the
// arithmetic and the NoZone forms do not. The calendar functions of
// Calendar.h read and write the fields directly; constructors from fields
// or counts, arithmetic and conversions leave the fields in range (1970-01-01
// to 2106-12-31), clamping what lies outside, never carrying.
//
// Text form: format and parse under a format text and the process-wide
// format settings that setFormat derives from one. The letters y, M and d of
// a format text only mark where the date parts go and how wide they are;
// which part fills the first, second and third date run comes from the date
// order: under day-month-year, yyyy-MM-dd writes the day first. The
// settings take no lock: whoever changes them while other threads format
// serialises those calls.
//
// The tick counters run on the performance counter from the load of the
// module; getTickMs never goes back and may be called from any thread.
#pragma once

#include <cstdint>

#include "ClockSetting.h"
#include "KernixString.h"
#include "TimeZone.h"

namespace Marlox {
namespace Kernix {

struct MsTime;

class CTime {
public:
    // All seven calendar fields 0 (not a valid date), extra -1.
    CTime();
    // The local time of a UTC instant (breakTime).
    explicit CTime(std::uint64_t utcSeconds);
    // local true: as above; false: the fields of the count as it is.
    CTime(std::uint64_t seconds, bool local);
    // The fields, normalised: date and time of day clamped, wday computed.
    CTime(int year, int month, int day, int hour, int minute, int second);

    // UTC seconds of the record read as local time (a clamped copy).
    std::uint64_t makeTime() const;
    // Sets the fields to the local time of UTC seconds.
    void breakTime(std::uint64_t utcSeconds);
    // Seconds of a clamped copy of the fields, no zone; t is not changed.
    static std::uint64_t makeTimeNoZone(const CTime& t);

    // Zone-less arithmetic in seconds. + and - give a new record (extra -1);
    // += and -= rewrite the calendar fields and keep extra.
    CTime operator+(std::int64_t seconds) const;
    CTime operator-(std::int64_t seconds) const;
    CTime& operator+=(std::int64_t seconds);
    CTime& operator-=(std::int64_t seconds);
    // Seconds from other to this record.
    std::int64_t operator-(const CTime& other) const;

    // Over year, month, day, hour, minute, second as signed values; wday
    // and extra take no part.
    bool operator==(const CTime& other) const;
    bool operator!=(const CTime& other) const;
    bool operator<(const CTime& other) const;
    bool operator>(const CTime& other) const;
    bool operator<=(const CTime& other) const;
    bool operator>=(const CTime& other) const;

    // Local time now; the system's milliseconds and weekday are dropped.
    static CTime getCurrentTime();
    // Local time now with milliseconds and the system's weekday, as they come;
    // extra and reserved 0.
    static MsTime getCurrentTimeMs();
    // UTC now, in seconds and in milliseconds since 1970.
    static std::uint64_t getUtcSeconds();
    static std::uint64_t getUtcMilliseconds();
    // Microseconds since load.
    static std::int64_t getTickUs();
    // Whole milliseconds since load, never smaller than an earlier result in
    // the process; deadlines compare against it as unsigned numbers.
    static std::uint64_t getTickMs();

    // Order of the three date parts.
    enum { dateOrderYmd = 0, dateOrderMdy = 1, dateOrderDmy = 2 };
    // Mask bits of format: take from the format text itself, not from the
    // settings, the separators ('-', '.', '/' written as they are), the date
    // order, or the 12-hour clock (on when the text holds an 'h').
    enum { formatOwnSeparators = 1, formatOwnDateOrder = 2, formatOwn12Hour = 4 };

    // Stores the text (null as empty) and derives the settings from it: the
    // separator ('.', else '/', else '-'), the 12-hour clock (a lowercase 'h'
    // anywhere) and the date order (of the first y, M and d). Nothing is
    // refused; a missing separator or an order that is none of the three
    // logs an error and gives '-' or year-month-day.
    static void setFormat(const char* format);
    static void setFormat(const flex_string& format);
    // The text last given to setFormat, "yyyy-MM-dd HH:mm:ss" at load. Only
    // this getter reads it: format takes its own text.
    static flex_string getFormat();
    static int getDateOrder();   // dateOrderYmd at load
    static bool is12Hour();      // false at load
    static char getSeparator();  // '-' at load

    // Writes the record into buffer under the format text; the buffer holds
    // 4 bytes per character of the format text plus 1, which the output never
    // exceeds, whatever the record holds. Runs of y, M or d:
    // the next date part (four-digit year for three or more y in the text,
    // else two; month and day two digits for two or more of their letter or
    // values from 10). Runs of h/H, m, s: hour, minute, second (two digits
    // for a run of two or values from 10; a month, day or time field out of
    // range shows its one or two low digits, no sign). A run of t: "AM"/"PM" on the
    // 12-hour clock; on the 24-hour clock it writes nothing and removes the
    // blanks at the end of the output. '-', '.', '/': the separator. Anything
    // else is copied. A null buffer logs an error and writes nothing; a null
    // format text writes the empty text.
    void format(char* buffer, const char* format, int mask) const;
    // Reads six numbers from text (anything not a digit separates them;
    // text that starts with a non-digit gives 0 first), places the first
    // three by the order of the date letters of the format text (no order:
    // the date stays) and the next three as hour, minute and second; on the
    // 12-hour clock (an 'h' in the format text) "PM" or "AM" in the text
    // decides the half. Then normalises. On failure (fewer than six numbers,
    // an hour above 12 or no marker on the 12-hour clock) logs an error,
    // sets the six fields to 0 and returns false. A null text or format
    // text counts as empty. The last argument is not read.
    bool parse(const char* text, const char* format, int unused);

    // Time zones: TimeZone.h.
    static int getTimeZonefromTable(int zoneIndex);
    static bool setTimeZone(int secondsEast);
    static bool setDst(bool on);
    static int getDst();
    static bool getZoneUtcTime(ZoneUtcTime& out);
    static int disableSystemTimeZone();
    static int getSystemTimeZone();

    // Clock setting and time observers: ClockSetting.h.
    static bool setCurrentTime(const CTime& t, int toleranceSeconds);
    static void setCurrentTimeNoResult(const CTime& t, int toleranceSeconds);
    static bool setCurrentTime(const MsTime& t, int toleranceSeconds);
    static RtcSetter setRtcSetter(RtcSetter hook);
    static RtcSetter setRtcSetter(RtcSetter hook, bool notifyAfterSet);
    static RtcSetterMs setRtcSetter(RtcSetterMs hook);
    static RtcSetterMs setRtcSetter(RtcSetterMs hook, bool notifyAfterSet);
    static bool defaultRtcSetter(const CTime& t, int toleranceSeconds);
    static void defaultRtcSetter(const MsTime& t, int toleranceSeconds);
    static bool attachObserver(TimeObserver observer);
    static void notifyObservers(const CTime& t);

    std::int32_t year;     // full year, 2024
    std::int32_t month;    // 1..12
    std::int32_t day;      // 1..31
    std::int32_t wday;     // 0 = Sunday .. 6 = Saturday
    std::int32_t hour;     // 0..23
    std::int32_t minute;   // 0..59
    std::int32_t second;   // 0..59
    std::int32_t extra;    // -1 from every constructor; carried by copies, read by nothing
};

// Twelve 32-bit fields; the weekday sits fourth, as in CTime.
struct MsTime {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t wday;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t millisecond;   // 0..999
    std::int32_t extra;
    std::int32_t reserved[3];   // always 0

    // Zone-less: the milliseconds of the record (date and time of day of a
    // clamped copy, millisecond as it is) plus the count; extra -1.
    MsTime operator+(std::int64_t ms) const;
    // Milliseconds from other to this record.
    std::int64_t operator-(const MsTime& other) const;
};

} // namespace Kernix
} // namespace Marlox
