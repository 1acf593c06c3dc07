/*
 * Turns drive space and remaining time into text, and picks the fonts and colours to show them in.
 * The functions keep no state: words, fonts and colours are looked up through the program's
 * services on each call, with a null font or white when the service is missing.
 */
#include "app/shell/capture/capture_readouts.h"

#include <cmath>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/ui_colors.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Zero takes the plural, as any count but 1 does.
std::string Word(uint64_t count, UINT singular, UINT plural) {
    return AString::LoadResourceString(count == 1 ? singular : plural);
}

bool LargestSkin() {
    ResourceModules* modules = GetResourceModules();
    return modules && modules->GetScreenSizeIndex() == 4;
}

}  // namespace

CFont* ReadoutBoldFont() {
    Fonts* fonts = GetFonts();
    if (!fonts)
        return nullptr;
    return LargestSkin() ? fonts->GetText16Bold() : fonts->GetDialogBoldFont();
}

// The language is tested before the skin size, so Korean gets its own font at the largest size
// too.
CFont* ReadoutPlainFont() {
    Fonts* fonts = GetFonts();
    if (!fonts)
        return nullptr;
    Settings* settings = GetSettings();
    if (settings && settings->GetLanguage() == "KR")
        return fonts->GetText12();
    return LargestSkin() ? fonts->GetText16() : fonts->GetControlFont();
}

uint32_t ReadoutColour(int which) {
    Ui* ui = GetUi();
    if (!ui)
        return 0xFFFFFF;
    switch (which) {
        case 130:
            return ui->GetColor130();
        case 140:
            return ui->GetColor140();
        case 150:
            return ui->GetColor150();
        case 160:
            return ui->GetColor160();
        default:
            return ui->GetColor180();
    }
}

// One test decides for both numbers, so they read alike: 12000 free and 850.4 used give 12000 and
// 850. The test comes before rounding, so 9999.96 still prints with a decimal, as 10000.0.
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

// Takes seconds as the rest below a full minute and does not carry them: 0 minutes and 75 seconds
// reads as 75 seconds. 125 minutes become 2 hours and 5 minutes, and the seconds are dropped.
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
