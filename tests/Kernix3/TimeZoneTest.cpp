/*
 * Checks the zone side of CTime: the table that turns an index into an offset in seconds, the
 * configured zone with its daylight flag, and the switch that turns the system zone off. The
 * configured zone and the switch are process-wide state that outlives a test, so the order of the
 * tests matters: the unset state can be seen just once, before the first setter runs. UTC is
 * checked against clock readings taken just before and just after the call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KernixTime.h"
#include "PrintedLines.h"
#include "TimeZone.h"

using namespace Marlox::Kernix;

namespace {

// A refused index returns 0, which is also the valid offset of index 0, so the return value alone
// cannot tell the two apart; the log line does. Index 35 is still accepted and 36 is refused.
TEST(TimeZoneTable, RowsAndIndicesOutsideTheTable) {
    struct Case {
        int index;
        int offset;
        bool refused;
    } cases[] = {
        {0, 0, false},       {13, 28800, false}, {20, -3600, false}, {33, -16200, false},
        {34, 37800, false},  {35, 50400, false}, {36, 0, true},      {-1, 0, true},
        {INT_MIN, 0, true},
    };
    PrintedLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        log.clear();
        EXPECT_EQ(CTime::getTimeZonefromTable(c.index), c.offset);
        std::string message =
            "CTime::getTimeZonefromTable, zoneIndex error:" + std::to_string(c.index) + "\n";
        // This must stop the test on failure, because the refused branch reads log.all()[0].
        ASSERT_EQ(log.all().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(log.count(message), 1);
            EXPECT_NE(log.all()[0].find(" error "), std::string::npos) << log.all()[0];
        }
    }
}

// Local zone-less seconds now, as the configured zone reads the clock.
std::int64_t localSeconds() {
    return static_cast<std::int64_t>(CTime::makeTimeNoZone(CTime::getCurrentTime()));
}

// Expects out to be the local clock less shift, read between two samples.
void expectUtcFromLocal(const ZoneUtcTime& out, std::int64_t before, std::int64_t after,
                        std::int64_t shift) {
    // A second may tick over between the samples, so the result gets a range: with samples 1000000
    // and 1000001 and a shift of 32400, both 967600 and 967601 pass.
    EXPECT_GE(out.utcSeconds, before - shift);
    EXPECT_LE(out.utcSeconds, after - shift);
}

// The configured zone cannot be unset again: the tests that set it follow
// this one in this file.
TEST(ConfiguredZone, UnsetUntilBothZoneAndFlagAreSet) {
    const ZoneUtcTime untouched = {-5, -6, -7};
    ZoneUtcTime out = untouched;
    EXPECT_EQ(CTime::getDst(), -1);
    EXPECT_FALSE(CTime::getZoneUtcTime(out));
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);

    ASSERT_TRUE(CTime::setTimeZone(28800));
    EXPECT_FALSE(CTime::getZoneUtcTime(out));
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);

    ASSERT_TRUE(CTime::setDst(true));
    EXPECT_EQ(CTime::getDst(), 1);
    std::int64_t before = localSeconds();
    ASSERT_TRUE(CTime::getZoneUtcTime(out));
    std::int64_t after = localSeconds();
    // The flag adds an hour to what is subtracted, 28800 + 3600 = 32400, while zoneOffset still
    // reports the bare 28800.
    expectUtcFromLocal(out, before, after, 28800 + 3600);
    EXPECT_EQ(out.zoneOffset, 28800);
    EXPECT_EQ(out.dst, 1);
}

TEST(ConfiguredZone, OffsetsOutsideTheBoundsAreRefused) {
    struct Case {
        int offset;
        bool accepted;
    } cases[] = {
        {-43200, true}, {50400, true},       {0, true},           {-19800, true},
        {-43201, false}, {50401, false},     {0x0FFFFFFF, false}, {INT_MIN, false},
    };
    ASSERT_TRUE(CTime::setDst(false));
    EXPECT_EQ(CTime::getDst(), 0);
    ASSERT_TRUE(CTime::setTimeZone(3600));
    // Moves on with accepted offsets only, so the four refusals at the table's end must leave
    // -19800 in force.
    int expected = 3600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(CTime::setTimeZone(c.offset), c.accepted);
        if (c.accepted)
            expected = c.offset;
        ZoneUtcTime out = {};
        std::int64_t before = localSeconds();
        ASSERT_TRUE(CTime::getZoneUtcTime(out));
        std::int64_t after = localSeconds();
        EXPECT_EQ(out.zoneOffset, expected);
        EXPECT_EQ(out.dst, 0);
        expectUtcFromLocal(out, before, after, expected);
    }
}

// Set to the zone the process runs in, the configured zone gives the
// system's own UTC.
TEST(ConfiguredZone, GivesTheSystemUtcInTheProcessZone) {
    const char* tz = std::getenv("TZ");
    if (!tz || std::strcmp(tz, "CST-8") != 0)
        GTEST_SKIP() << "needs TZ=CST-8";
    ASSERT_TRUE(CTime::setTimeZone(CTime::getTimeZonefromTable(13)));
    ASSERT_TRUE(CTime::setDst(false));
    ZoneUtcTime out = {};
    std::int64_t before = static_cast<std::int64_t>(CTime::getUtcSeconds());
    ASSERT_TRUE(CTime::getZoneUtcTime(out));
    std::int64_t after = static_cast<std::int64_t>(CTime::getUtcSeconds());
    EXPECT_GE(out.utcSeconds, before);
    EXPECT_LE(out.utcSeconds, after);
}

// The switch cannot be undone: this is the program's one test that reads
// the system zone, and no other test here depends on it.
TEST(SystemZoneSwitch, DisablingZeroesTheOffsetForGood) {
    const char* tz = std::getenv("TZ");
    // Read before the switch, and with the opposite sign to the configured zone: TZ=CST-8 gives
    // -28800 here, where row 13 of the table gives 28800. In that zone zoned equals 1700000000 +
    // 28800 = 1700028800 taken without a zone.
    const int offset = CTime::getSystemTimeZone();
    if (tz && std::strcmp(tz, "CST-8") == 0) {
        EXPECT_EQ(offset, -28800);
    }
    const std::uint64_t utc = 1700000000;
    CTime zoned(utc), plain(utc, false);
    EXPECT_EQ(zoned, CTime(utc - offset, false));

    EXPECT_EQ(CTime::disableSystemTimeZone(), 0);
    EXPECT_EQ(CTime::getSystemTimeZone(), 0);
    EXPECT_EQ(CTime(utc), plain);
    EXPECT_EQ(plain.makeTime(), utc);
    EXPECT_EQ(CTime::disableSystemTimeZone(), 0);
    EXPECT_EQ(CTime::getSystemTimeZone(), 0);
}

} // namespace
