#include "TimeZone.h"

#include "Calendar.h"
#include "KernixTime.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

namespace {

struct TimeZoneEntry {
    std::int32_t index;          // the row number
    std::int32_t offsetSeconds;  // east of UTC; the only field read
    const char* name;
};

const int kZoneCount = 36;

// Not sorted by offset; row 33's name has a one-digit hour.
const TimeZoneEntry s_timeZoneTable[kZoneCount] = {
    {0, 0, "GMT+00:00"},       {1, 3600, "GMT+01:00"},    {2, 7200, "GMT+02:00"},
    {3, 10800, "GMT+03:00"},   {4, 12600, "GMT+03:30"},   {5, 14400, "GMT+04:00"},
    {6, 16200, "GMT+04:30"},   {7, 18000, "GMT+05:00"},   {8, 19800, "GMT+05:30"},
    {9, 20700, "GMT+05:45"},   {10, 21600, "GMT+06:00"},  {11, 23400, "GMT+06:30"},
    {12, 25200, "GMT+07:00"},  {13, 28800, "GMT+08:00"},  {14, 32400, "GMT+09:00"},
    {15, 34200, "GMT+09:30"},  {16, 36000, "GMT+10:00"},  {17, 39600, "GMT+11:00"},
    {18, 43200, "GMT+12:00"},  {19, 46800, "GMT+13:00"},  {20, -3600, "GMT-01:00"},
    {21, -7200, "GMT-02:00"},  {22, -10800, "GMT-03:00"}, {23, -12600, "GMT-03:30"},
    {24, -14400, "GMT-04:00"}, {25, -18000, "GMT-05:00"}, {26, -21600, "GMT-06:00"},
    {27, -25200, "GMT-07:00"}, {28, -28800, "GMT-08:00"}, {29, -32400, "GMT-09:00"},
    {30, -36000, "GMT-10:00"}, {31, -39600, "GMT-11:00"}, {32, -43200, "GMT-12:00"},
    {33, -16200, "GMT-4:30"},  {34, 37800, "GMT+10:30"},  {35, 50400, "GMT+14:00"},
};

const std::int32_t kZoneUnset = 0x0FFFFFFF;
const std::int32_t kDstUnset = -1;
const std::int32_t kMinZoneOffset = -43200;
const std::int32_t kMaxZoneOffset = 50400;

std::int32_t s_zoneOffset = kZoneUnset;
std::int32_t s_dst = kDstUnset;

} // namespace

int CTime::getTimeZonefromTable(int zoneIndex) {
    if (zoneIndex < 0 || zoneIndex >= kZoneCount) {
        logError("CTime::getTimeZonefromTable, zoneIndex error:%d\n", zoneIndex);
        return 0;
    }
    return s_timeZoneTable[zoneIndex].offsetSeconds;
}

bool CTime::setTimeZone(int secondsEast) {
    if (secondsEast < kMinZoneOffset || secondsEast > kMaxZoneOffset)
        return false;
    s_zoneOffset = secondsEast;
    return true;
}

bool CTime::setDst(bool on) {
    s_dst = on ? 1 : 0;
    return true;
}

int CTime::getDst() {
    return s_dst;
}

bool CTime::getZoneUtcTime(ZoneUtcTime& out) {
    if (s_zoneOffset == kZoneUnset || s_dst == kDstUnset)
        return false;
    std::int64_t local = static_cast<std::int64_t>(timeToSeconds(CTime::getCurrentTime()));
    out.utcSeconds = local - s_zoneOffset - (s_dst == 1 ? 3600 : 0);
    out.zoneOffset = s_zoneOffset;
    out.dst = s_dst;
    return true;
}

int CTime::disableSystemTimeZone() {
    disableTimeZone();
    return 0;
}

int CTime::getSystemTimeZone() {
    return getTimeZoneOffset();
}

} // namespace Kernix
} // namespace Marlox
