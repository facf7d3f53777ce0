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
// The tick counters run on the performance counter from the load of the
// module; getTickMs never goes back and may be called from any thread.
#pragma once

#include <cstdint>

#include "ClockSetting.h"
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
