#include "app/shell/capture/capture_readouts.h"

#include <cmath>

#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

std::string Word(uint64_t count, UINT singular, UINT plural) {
    return AString::LoadResourceString(count == 1 ? singular : plural);
}

}  // namespace

void FormatDriveSpace(double free_mb, double used_mb, std::string& free_text, std::string& used_text) {
    const std::string unit = AString::LoadResourceString(ids::kMegabyteUnit);
    AString free_out, used_out;
    if (free_mb < 10000 && used_mb < 10000) {
        free_out.Format("%.1f %s", free_mb, unit.c_str());
        used_out.Format("%.1f %s", used_mb, unit.c_str());
    } else {
        free_out.Format("%d %s", static_cast<int>(std::lround(free_mb)), unit.c_str());
        used_out.Format("%d %s", static_cast<int>(std::lround(used_mb)), unit.c_str());
    }
    free_text = free_out;
    used_text = used_out;
}

std::string FormatCaptureTimeLeft(uint64_t minutes, uint64_t seconds) {
    uint64_t hours = 0;
    if (minutes >= 60) {
        hours = minutes / 60;
        minutes %= 60;
    }
    const std::string hour_word = Word(hours, ids::kHourWord, ids::kHoursWord);
    const std::string minute_word = Word(minutes, ids::kMinuteWord, ids::kMinutesWord);
    const std::string second_word = Word(seconds, ids::kSecondWord, ids::kSecondsWord);
    AString text;
    if (hours >= 1)
        text.Format("%d %s, %d %s", static_cast<int>(hours), hour_word.c_str(), static_cast<int>(minutes),
                    minute_word.c_str());
    else if (minutes >= 10)
        text.Format("%d %s", static_cast<int>(minutes), minute_word.c_str());
    else if (minutes < 1)
        text.Format("%d %s", static_cast<int>(seconds), second_word.c_str());
    else
        text.Format("%d %s, %d %s", static_cast<int>(minutes), minute_word.c_str(), static_cast<int>(seconds),
                    second_word.c_str());
    return text;
}

}  // namespace fw
