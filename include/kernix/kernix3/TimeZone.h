// Time zones of the time module.
//
// Three independent things live here:
//   - a fixed table of 36 zone offsets (seconds east of UTC), read by
//     CTime::getTimeZonefromTable;
//   - the configured zone: an offset east of UTC and a daylight-saving flag,
//     both unset at load, from which CTime::getZoneUtcTime derives a UTC time
//     from the local clock;
//   - the system zone: the runtime's offset (seconds west of UTC) that the
//     local conversions of CTime use, with a switch that turns it off for
//     good (CTime::disableSystemTimeZone).
//
// The operations are static members of CTime:
//   int  getTimeZonefromTable(int zoneIndex)  offset of row zoneIndex; 0 and an
//                                             error line for an index outside 0..35
//   bool setTimeZone(int secondsEast)         false, nothing stored, outside
//                                             -43200..50400
//   bool setDst(bool on)                      true
//   int  getDst()                             1 on, 0 off, -1 until setDst
//   bool getZoneUtcTime(ZoneUtcTime& out)     false, out untouched, until both
//                                             the zone and the flag are set
//   int  disableSystemTimeZone()              0; the system zone reads 0 from now on
//   int  getSystemTimeZone()                  seconds west of UTC, or 0 when disabled
//
// The configured zone is a plain global: callers that change it while other
// threads read it serialise those calls themselves.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

// What CTime::getZoneUtcTime hands back.
struct ZoneUtcTime {
    std::int64_t utcSeconds;  // the local clock's zone-less seconds minus the
                              // zone, minus 3600 more under daylight saving
    std::int32_t zoneOffset;  // seconds east of UTC
    std::int32_t dst;         // 0 or 1
};

} // namespace Kernix
} // namespace Marlox
