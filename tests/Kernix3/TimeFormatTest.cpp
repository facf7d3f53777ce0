#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KernixTime.h"
#include "LogCapture.h"

using namespace Marlox::Kernix;

namespace {

const char* const kOrderMessage = "setFormat dateFormat is invalid,set default separator: ymd \n";
const char* const kSeparatorMessage = "setFormat separator is invalid,set default separator: - \n";
const char* const kNotEnough = "this:%p CTime parser input information is not enough.\n";
const char* const kBadHour =
    "this:%p CTime parser input hour format is not accord with real value format.\n";
const char* const kUnclear = "this:%p 12 hours time point is unclear.\n";

std::string withAddress(const char* message, const void* self) {
    char text[160];
    std::snprintf(text, sizeof text, message, self);
    return text;
}

// Captures the log and leaves the format settings as they were at load.
class TimeText : public ::testing::Test {
protected:
    void TearDown() override { CTime::setFormat("yyyy-MM-dd HH:mm:ss"); }
    static std::vector<std::string> none() { return {}; }

    LogCapture::Messages log;   // the messages after their "[...]" prefix, in order
};

std::string formatted(const CTime& t, const char* format, int mask) {
    std::vector<char> buffer(4 * std::strlen(format) + 1, '#');
    t.format(buffer.data(), format, mask);
    return buffer.data();
}

const int kOwnSeparators = CTime::formatOwnSeparators;
const int kOwnOrder = CTime::formatOwnDateOrder;
const int kOwn12Hour = CTime::formatOwn12Hour;

} // namespace

TEST_F(TimeText, FormatRows) {
    const struct {
        const char* setting;   // given to setFormat first; null: as at load
        int hour, minute;
        const char* format;
        int mask;
        const char* expected;
        bool orderMessage;
    } rows[] = {
        {nullptr, 7, 8, "yyyy-MM-dd HH:mm:ss", 0, "2024-03-05 07:08:09", false},
        {nullptr, 7, 8, "yy/M/d h:m:s t", 0, "24-3-5 7:8:9", false},
        {nullptr, 7, 8, "yy/M/d h:m:s t", kOwnSeparators | kOwn12Hour, "24/3/5 7:8:9 AM", false},
        {nullptr, 0, 8, "hh:mm t", kOwn12Hour, "12:08 AM", false},
        {nullptr, 12, 8, "hh:mm t", kOwn12Hour, "12:08 PM", false},
        {nullptr, 13, 8, "hh:mm t", kOwn12Hour, "01:08 PM", false},
        {nullptr, 7, 8, "dd/MM/yyyy", kOwnOrder, "05-03-2024", false},
        {nullptr, 7, 8, "HH:mm:ss", kOwnOrder, "07:08:09", true},
        {"yyyy-MM-dd", 7, 8, "dd", 0, "05", false},
        {"MM-dd-yyyy", 7, 8, "dd", 0, "05", false},
        {"dd-MM-yyyy", 7, 8, "dd", 0, "05", false},
        {"yyyy-MM-dd", 7, 8, "yyyy", 0, "2024", false},
        {"MM-dd-yyyy", 7, 8, "yyyy", 0, "2024", false},
        {"dd-MM-yyyy", 7, 8, "yyyy", 0, "2024", false},
        {"yyyy-MM-dd", 7, 8, "MM-dd", 0, "03-05", false},
        {"MM-dd-yyyy", 7, 8, "MM-dd", 0, "03-05", false},
        {"dd-MM-yyyy", 7, 8, "MM-dd", 0, "05-03", false},
        {"dd.MM.yyyy", 7, 8, "yyyy-MM-dd", 0, "05.03.2024", false},
        // The stored 12-hour clock, and values of two digits under one letter.
        {"yyyy-MM-dd hh:mm:ss t", 19, 8, "h:m t", 0, "7:8 PM", false},
        {nullptr, 17, 45, "y-M-d h:m:s", 0, "24-3-5 17:45:9", false},
        {nullptr, 7, 8, "yyyy  tt:", 0, "2024:", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " after " + (row.setting ? row.setting : "load"));
        if (row.setting)
            CTime::setFormat(row.setting);
        log.take();
        EXPECT_EQ(formatted(CTime(2024, 3, 5, row.hour, row.minute, 9), row.format, row.mask),
                  row.expected);
        EXPECT_EQ(log.take(), row.orderMessage ? std::vector<std::string>{kOrderMessage} : none());
        CTime::setFormat("yyyy-MM-dd HH:mm:ss");
    }
}

TEST_F(TimeText, FormatIntoNullBufferOnlyLogs) {
    CTime(2024, 3, 5, 7, 8, 9).format(nullptr, "yyyy", 0);
    EXPECT_EQ(log.take(), std::vector<std::string>{"buf is NULL!!\n"});
}

TEST_F(TimeText, SetFormatDerivesTheSettings) {
    const struct {
        const char* text;
        char separator;
        int order;
        bool twelveHour;
        std::vector<std::string> messages;
    } rows[] = {
        {"HH:mm:ss", '-', 0, false, {kSeparatorMessage, kOrderMessage}},
        {"hh:mm:ss", '-', 0, true, {kSeparatorMessage, kOrderMessage}},
        {"dd.MM.yyyy", '.', 2, false, {}},
        {"MM/dd/yyyy hh:mm t", '/', 1, true, {}},
        {"yyyy/MM.dd-HH", '.', 0, false, {}},
        {"yyyy-MM", '-', 0, false, {}},
        {"dd/MM", '/', 2, false, {}},
        {"MM-dd", '-', 1, false, {}},
        {"yyyy", '-', 0, false, {kSeparatorMessage, kOrderMessage}},
        {"dd-yyyy-MM", '-', 0, false, {kOrderMessage}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CTime::setFormat("dd-MM-yyyy hh");   // other values than most rows
        log.take();
        CTime::setFormat(Marlox::Kernix::flex_string(row.text));
        EXPECT_EQ(CTime::getFormat(), Marlox::Kernix::flex_string(row.text));
        EXPECT_EQ(CTime::getSeparator(), row.separator);
        EXPECT_EQ(CTime::getDateOrder(), row.order);
        EXPECT_EQ(CTime::is12Hour(), row.twelveHour);
        EXPECT_EQ(log.take(), row.messages);
    }
    CTime::setFormat(static_cast<const char*>(nullptr));
    EXPECT_EQ(CTime::getFormat(), Marlox::Kernix::flex_string(""));
}

TEST_F(TimeText, ParseRows) {
    const struct {
        const char* text;
        const char* format;
        bool ok;
        int fields[6];            // year, month, day, hour, minute, second
        const char* message;      // with %p for the record
    } rows[] = {
        {"2024-03-05 07:08:09", "yyyy-MM-dd HH:mm:ss", true, {2024, 3, 5, 7, 8, 9}, nullptr},
        {"03/05/2024 07:08:09 PM", "MM/dd/yyyy hh:mm:ss t", true, {2024, 3, 5, 19, 8, 9}, nullptr},
        {"03/05/2024 12:08:09 AM", "MM/dd/yyyy hh:mm:ss t", true, {2024, 3, 5, 0, 8, 9}, nullptr},
        {"03/05/2024 12:08:09 PM", "MM/dd/yyyy hh:mm:ss t", true, {2024, 3, 5, 12, 8, 9}, nullptr},
        // "PM" wins wherever it stands.
        {"03/05/2024 07:08:09 AM PM", "MM/dd/yyyy hh:mm:ss t", true, {2024, 3, 5, 19, 8, 9},
         nullptr},
        {"03/05/2024 13:08:09 PM", "MM/dd/yyyy hh:mm:ss t", false, {}, kBadHour},
        {"03/05/2024 11:08:09", "MM/dd/yyyy hh:mm:ss t", false, {}, kUnclear},
        {"03/05/2024 11:08:09 pm", "MM/dd/yyyy hh:mm:ss t", false, {}, kUnclear},
        {"2024-03-05 07:08", "yyyy-MM-dd HH:mm:ss", false, {}, kNotEnough},
        {"07:08:09", "HH:mm:ss", false, {}, kNotEnough},
        {"", "yyyy-MM-dd HH:mm:ss", false, {}, kNotEnough},
        {"1 2 3 4 5 6 7", "HH:mm:ss", true, {2001, 2, 3, 4, 5, 6}, nullptr},
        {"T2024-03-05 07:08", "yyyy-MM-dd HH:mm:ss", true, {1970, 12, 3, 5, 7, 8}, nullptr},
        {"05.03.2024 07:08:09", "dd.MM.yyyy HH:mm:ss", true, {2024, 3, 5, 7, 8, 9}, nullptr},
        {"2024-02-30 24:00:00", "yyyy-MM-dd HH:mm:ss", true, {2024, 2, 28, 23, 59, 59}, nullptr},
        // An overlong number wraps in 32 bits: 4294967297 is 1.
        {"4294967297-03-05 07:08:09", "yyyy-MM-dd HH:mm:ss", true, {1970, 3, 5, 7, 8, 9}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " as " + row.format);
        CTime t(2001, 2, 3, 10, 11, 12);   // a Saturday
        t.extra = 42;
        log.take();
        EXPECT_EQ(t.parse(row.text, row.format, 0), row.ok);
        const int got[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], row.fields[i]) << "field " << i;
        EXPECT_EQ(t.extra, 42);
        if (row.ok)
            EXPECT_EQ(t.wday, CTime(t.year, t.month, t.day, 0, 0, 0).wday);
        else
            EXPECT_EQ(t.wday, 6) << "left alone";
        EXPECT_EQ(log.take(), row.message ? std::vector<std::string>{withAddress(row.message, &t)}
                                          : none());
    }
}

// Whatever the record, the format text and the settings, the output stays
// within 4 bytes per format character plus the terminating zero.
TEST_F(TimeText, RandomRecordsAndFormatsStayInTheBuffer) {
    std::mt19937 random(20240305);
    const char alphabet[] = "yyyMMMdddhHmmsstt-./: xA";
    const std::int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -100000, -1000, -13, -1, 0,
                                     9, 10, 99, 100, 12345, INT32_MAX};
    const char* settings[] = {"yyyy-MM-dd HH:mm:ss", "MM/dd/yyyy hh:mm t", "dd.MM.yyyy"};
    auto field = [&]() -> std::int32_t {
        if (random() % 2)
            return extremes[random() % (sizeof extremes / sizeof extremes[0])];
        return static_cast<std::int32_t>(random());
    };
    const std::size_t guard = 16;
    for (int round = 0; round < 3000; ++round) {
        CTime::setFormat(settings[round % 3]);
        CTime t;
        std::int32_t* fields = &t.year;
        for (int i = 0; i < 8; ++i)
            fields[i] = field();
        std::string format(random() % 40, ' ');
        for (char& c : format)
            c = alphabet[random() % (sizeof alphabet - 1)];
        const std::size_t room = 4 * format.size() + 1;
        std::vector<unsigned char> buffer(guard + room + guard, 0xA5);
        t.format(reinterpret_cast<char*>(buffer.data() + guard), format.c_str(), random() % 8);
        for (std::size_t i = 0; i < guard; ++i) {
            ASSERT_EQ(buffer[i], 0xA5) << "before, \"" << format << "\" round " << round;
            ASSERT_EQ(buffer[guard + room + i], 0xA5) << "after, \"" << format << "\"";
        }
        ASSERT_NE(std::memchr(buffer.data() + guard, 0, room), nullptr) << format;
    }
}

// Random texts: parse either sets a normalised record or fails with the six
// fields at 0.
TEST_F(TimeText, RandomTextsParseToRangeOrFail) {
    std::mt19937 random(7);
    const char alphabet[] = "0123456789999- :/APMh";
    const char* formats[] = {"yyyy-MM-dd HH:mm:ss", "MM/dd/yyyy hh:mm:ss t", "HH:mm:ss"};
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 48, ' ');
        for (char& c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        CTime t(2001, 2, 3, 10, 11, 12);
        if (t.parse(text.c_str(), formats[round % 3], 0)) {
            ASSERT_GE(t.year, 1970) << text;
            ASSERT_LE(t.year, 2106) << text;
            ASSERT_TRUE(t == CTime(t.year, t.month, t.day, t.hour, t.minute, t.second)) << text;
        } else {
            ASSERT_TRUE(t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 &&
                        t.minute == 0 && t.second == 0)
                << text;
        }
    }
}
