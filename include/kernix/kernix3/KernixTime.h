// CTime: a broken-down local date and time to the second.
// MsTime: the same with milliseconds.
//
// The calendar functions of Calendar.h read and write the fields directly.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

class CTime {
public:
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
};

} // namespace Kernix
} // namespace Marlox
