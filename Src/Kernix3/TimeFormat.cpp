// The string template frees its storage only when it has a capacity, which
// its shared empty text never has; inlined, the compiler misses that test.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include <cstdint>
#include <cstring>

#include "Calendar.h"
#include "KernixTime.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

namespace {

// Built before the library's end and gone after it (ProcessLifetime.h), so
// that every teardown can still format a time.
__attribute__((init_priority(101))) flex_string s_timeFormat("yyyy-MM-dd HH:mm:ss");
char s_dateSeparator = '-';
int s_dateOrder = CTime::dateOrderYmd;
bool s_is12Hour = false;

const char* const kInvalidOrder = "setFormat dateFormat is invalid,set default separator: ymd \n";

bool isDateSeparator(char c) {
    return c == '-' || c == '.' || c == '/';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Position of the first c; an absent letter lies after every character.
std::size_t firstOf(const char* text, char c) {
    const char* at = std::strchr(text, c);
    return at ? static_cast<std::size_t>(at - text) : SIZE_MAX;
}

// The date order of the first y, M and d of a text; -1 for none of the three.
int dateOrderOf(const char* text) {
    const std::size_t y = firstOf(text, 'y'), m = firstOf(text, 'M'), d = firstOf(text, 'd');
    if (y < m && m < d)
        return CTime::dateOrderYmd;
    if (m < d && d < y)
        return CTime::dateOrderMdy;
    if (d < m && m < y)
        return CTime::dateOrderDmy;
    return -1;
}

int dateOrderOrDefault(const char* text) {
    const int order = dateOrderOf(text);
    if (order >= 0)
        return order;
    logError("%s", kInvalidOrder);
    return CTime::dateOrderYmd;
}

int countOf(const char* text, char c) {
    int count = 0;
    for (; *text; ++text)
        count += *text == c;
    return count;
}

std::size_t runLength(const char* at, char c) {
    std::size_t n = 0;
    while (at[n] == c)
        ++n;
    return n;
}

// One or two low decimal digits of the value's magnitude: whatever the
// record holds, a piece stays within the bound of the caller's buffer.
char* putDigits(char* out, int value, bool twoDigits) {
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (twoDigits)
        *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

// A field written by a run: two digits for a long run or a value from 10.
char* putField(char* out, int value, std::size_t run) {
    return putDigits(out, value, value >= 10 || run >= 2);
}

char* putText(char* out, const char* text) {
    while (*text)
        *out++ = *text++;
    return out;
}

// The year piece: four characters for three or more y, else two, by the
// digit arithmetic on the signed year.
void yearPiece(char* piece, int year, int letters) {
    if (letters >= 3) {
        *piece++ = static_cast<char>('0' + year / 1000);
        *piece++ = static_cast<char>('0' + year % 1000 / 100);
    }
    if (letters >= 1) {
        const int low = year % 100;
        *piece++ = static_cast<char>('0' + low / 10);
        *piece++ = static_cast<char>('0' + low % 10);
    }
    *piece = '\0';
}

void fieldPiece(char* piece, int value, int letters) {
    if (letters > 0)
        piece = putDigits(piece, value, letters >= 2 || value >= 10);
    *piece = '\0';
}

} // namespace

void CTime::setFormat(const char* format) {
    if (!format)
        format = "";
    s_timeFormat = format;
    if (std::strchr(format, '.')) {
        s_dateSeparator = '.';
    } else if (std::strchr(format, '/')) {
        s_dateSeparator = '/';
    } else {
        s_dateSeparator = '-';
        if (!std::strchr(format, '-'))
            logError("setFormat separator is invalid,set default separator: - \n");
    }
    s_is12Hour = std::strchr(format, 'h') != nullptr;
    s_dateOrder = dateOrderOrDefault(format);
}

void CTime::setFormat(const flex_string& format) {
    setFormat(format.c_str());
}

flex_string CTime::getFormat() {
    return s_timeFormat;
}

int CTime::getDateOrder() {
    return s_dateOrder;
}

bool CTime::is12Hour() {
    return s_is12Hour;
}

char CTime::getSeparator() {
    return s_dateSeparator;
}

void CTime::format(char* buffer, const char* format, int mask) const {
    if (!buffer) {
        logError("buf is NULL!!\n");
        return;
    }
    if (!format)
        format = "";

    char yearText[5], monthText[3], dayText[3];
    yearPiece(yearText, year, countOf(format, 'y'));
    fieldPiece(monthText, month, countOf(format, 'M'));
    fieldPiece(dayText, day, countOf(format, 'd'));

    const int order = (mask & formatOwnDateOrder) ? dateOrderOrDefault(format) : s_dateOrder;
    const char* parts[3];
    if (order == dateOrderMdy) {
        parts[0] = monthText, parts[1] = dayText, parts[2] = yearText;
    } else if (order == dateOrderDmy) {
        parts[0] = dayText, parts[1] = monthText, parts[2] = yearText;
    } else {
        parts[0] = yearText, parts[1] = monthText, parts[2] = dayText;
    }
    // Empty parts give way to the later ones.
    while (!*parts[0] && (*parts[1] || *parts[2])) {
        parts[0] = parts[1];
        parts[1] = parts[2];
    }
    if (!*parts[1])
        parts[1] = parts[2];

    const bool twelveHour =
        (mask & formatOwn12Hour) ? std::strchr(format, 'h') != nullptr : s_is12Hour;
    int shownHour = hour;
    if (twelveHour) {
        if (shownHour > 12)
            shownHour -= 12;
        else if (shownHour == 0)
            shownHour = 12;
    }

    char* out = buffer;
    int nextPart = 0;
    for (const char* at = format; *at;) {
        const char c = *at;
        if (isDateSeparator(c)) {
            *out++ = (mask & formatOwnSeparators) ? c : s_dateSeparator;
            ++at;
        } else if (c == 'h' || c == 'H') {
            std::size_t run = 0;
            while (at[run] == 'h' || at[run] == 'H')
                ++run;
            out = putField(out, shownHour, run);
            at += run;
        } else if (c == 'm' || c == 's') {
            const std::size_t run = runLength(at, c);
            out = putField(out, c == 'm' ? minute : second, run);
            at += run;
        } else if (c == 'y' || c == 'M' || c == 'd') {
            // Only three date parts: a fourth run writes nothing.
            if (nextPart < 3)
                out = putText(out, parts[nextPart++]);
            at += runLength(at, c);
        } else if (c == 't' && twelveHour) {
            out = putText(out, hour >= 12 ? "PM" : "AM");
            at += runLength(at, c);
        } else if (c == 't') {
            while (out > buffer && out[-1] == ' ')
                --out;
            ++at;
        } else {
            *out++ = c;
            ++at;
        }
    }
    *out = '\0';
}

bool CTime::parse(const char* text, const char* format, int) {
    if (!text)
        text = "";
    if (!format)
        format = "";

    // Unsigned accumulation: an overlong number wraps without overflow.
    std::uint32_t slots[6] = {0, 0, 0, 0, 0, 0};
    int filled = 0;
    const char* at = text;
    while (filled < 6) {
        for (; isDigit(*at); ++at)
            slots[filled] = slots[filled] * 10u + static_cast<std::uint32_t>(*at - '0');
        ++filled;
        while (*at && !isDigit(*at))
            ++at;
        if (!*at)
            break;
    }
    int value[6];
    for (int i = 0; i < 6; ++i)
        value[i] = static_cast<int>(slots[i]);

    switch (dateOrderOf(format)) {
    case dateOrderYmd:
        year = value[0], month = value[1], day = value[2];
        break;
    case dateOrderMdy:
        month = value[0], day = value[1], year = value[2];
        break;
    case dateOrderDmy:
        day = value[0], month = value[1], year = value[2];
        break;
    default:
        break;
    }
    hour = value[3];
    minute = value[4];
    second = value[5];

    const bool twelveHour = std::strchr(format, 'h') != nullptr;
    const char* failure = nullptr;
    if (filled < 6) {
        failure = "this:%p CTime parser input information is not enough.\n";
    } else if (twelveHour && hour > 12) {
        failure = "this:%p CTime parser input hour format is not accord with real value format.\n";
    } else if (twelveHour) {
        if (std::strstr(text, "PM")) {
            if (hour != 12)
                hour += 12;
        } else if (std::strstr(text, "AM")) {
            if (hour == 12)
                hour = 0;
        } else {
            failure = "this:%p 12 hours time point is unclear.\n";
        }
    }
    if (failure) {
        logError(failure, static_cast<void*>(this));
        year = month = day = hour = minute = second = 0;
        return false;
    }
    normalizeTime(*this);
    return true;
}

} // namespace Kernix
} // namespace Marlox
