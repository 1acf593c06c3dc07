/*
 * Converts between timecode text and a count of fields, two to a frame, and supplies the date and
 * time texts. Parsing and formatting both take their unit sizes from the current field rate, so
 * the same count reads differently once that rate changes. FIELD_TIMECODE keeps count and text
 * together by formatting again after each set.
 */
#include "titler/model/geometry/timecode.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>

#include "titler/klang/sysvar.h"

namespace fw::titler {

namespace {

struct Units {
    std::int64_t second, minute, hour, day;
};

Units CurrentUnits() {
    const std::int64_t u = TimecodeFieldRate();
    return {u, 60 * u, 3600 * u, 86400 * u};
}

// The user's locale's long date and its time, at most 90 characters; empty when it cannot be written.
void GetDate(KVAL* destination, SYSVAR*) {
    char text[91] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // strftime returns 0 when the text does not fit and leaves the buffer undefined, hence the
    // reset.
    if (localtime_r(&now, &local) && std::strftime(text, sizeof text, "%A, %B %d, %Y", &local) == 0)
        text[0] = 0;
    k_set_string(text, destination);
}

void GetTime(KVAL* destination, SYSVAR*) {
    char text[91] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) && std::strftime(text, sizeof text, "%X", &local) == 0)
        text[0] = 0;
    k_set_string(text, destination);
}

}  // namespace

// Falls back to 60 when the variable is missing or not positive, so Format never divides by zero.
int TimecodeFieldRate() {
    KVAL rate;
    if (SYSVAR* record = sysvar_lookup("@fieldspersec", 0)) {
        k_get_sysvar(record, &rate);
        const int u = int(k_int(&rate));
        if (u > 0)
            return u;
    }
    return 60;
}

// Caps at one day, 5184000 fields at rate 60. The no-timecode mark passes through untouched.
void FIELD_TIMECODE::SetValue(std::int32_t value) {
    const std::int64_t day = CurrentUnits().day;
    _value = value == kNoTimecode ? value : std::int32_t(std::min<std::int64_t>(value, day));
    _text = Format(_value);
}

void FIELD_TIMECODE::SetText(const std::string& text) {
    _value = Parse(text);
    _text = Format(_value);
}

// A later or missing start gives 0. The subtraction is done in 64 bits so that it cannot overflow.
std::int32_t FIELD_TIMECODE::Difference(std::int32_t a) const {
    if (_value == kNoTimecode || a == kNoTimecode)
        return 0;
    return std::int32_t(std::max<std::int64_t>(0, std::int64_t(_value) - a));
}

// Reads fields from the right: frames, seconds, minutes, hours. A non-digit acts as a separator
// and an empty field counts as 0. At rate 60, "10:00." is 600 plus 1 for the final dot, so 601; a
// fifth field gives no timecode.
std::int32_t FIELD_TIMECODE::Parse(const std::string& source) {
    if (source.empty())
        return kNoTimecode;
    std::string text = source;
    std::int64_t total = 0;
    if (text.back() == '.') {
        text.pop_back();
        total = 1;
        if (text.empty())
            return 1;
    }
    const Units units = CurrentUnits();
    const std::int64_t weights[4] = {2, units.second, units.minute, units.hour};
    int field = 0;
    std::size_t end = text.size();
    while (end > 0) {
        if (field == 4)
            return kNoTimecode;
        std::size_t start = end;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
            --start;
        std::int64_t number = 0;
        for (std::size_t i = start; i < end; ++i) {
            number = number * 10 + (text[i] - '0');
            // Checked at each digit, so the 64-bit number cannot overflow however long the input
            // is.
            if (number > INT32_MAX)
                return kNoTimecode;
        }
        total += number * weights[field++];
        if (total > INT32_MAX)
            return kNoTimecode;
        // The separator before the field.
        end = start > 0 ? start - 1 : 0;
    }
    return std::int32_t(total);
}

// At rate 60, 61 gives "00:00:01:00.", the dot marking the odd field. Hour 24 is shown as 24,
// while 25 becomes 01. Negative values give empty text.
std::string FIELD_TIMECODE::Format(std::int32_t v) {
    if (v == kNoTimecode || v < 0)
        return {};
    const Units units = CurrentUnits();
    std::int64_t hours = v / units.hour;
    if (hours > 24)
        hours -= 24;
    const std::int64_t minutes = (v % units.hour) / units.minute;
    const std::int64_t seconds = (v % units.minute) / units.second;
    const std::int64_t frames = (v % units.second) / 2;
    char text[96];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld%s", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(frames),
                  v % 2 ? "." : "");
    return text;
}

void InstallTimeSysvars() {
    SetSysvarRoutines("date", &GetDate, nullptr);
    SetSysvarRoutines("time", &GetTime, nullptr);
}

}  // namespace fw::titler
