// The make-movie sections: one stored output format each, the output file names, and the scalar
// choices of the output screens.

#include "app/foundation/output_settings.h"

#include "app/foundation/settings.h"
#include "app/foundation/settings_accessors.h"
#include "app/foundation/settings_sections.h"
#include "app/foundation/astring.h"
#include "app/foundation/capture_services.h"
#include "common/graph/check_hresult.h"
#include "common/interfaces/card_control.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "resources/string_ids.h"

namespace fw {

using namespace settings_section;

namespace {

// The same section as the "Make Video" rows of FW_OUTPUT_VALUES, so the preroll written out by
// hand below is kept beside them.
constexpr char kMakeVideo[] = "Make Video";
// The edition name of an OEM resource library; the program's own library has no such text.
constexpr UINT kOemEditionNameText = 2;

// The stored form, in the order it is read and written. A row holds either a number or a text.
struct FormValue {
    const char* name;
    // A null `number` is what sends the loops to `text`, so each row must set one of the two.
    int32_t MovieFormatForm::*number;
    std::string MovieFormatForm::*text;
};

// Reading and writing both run over this table, so a member added to MovieFormatForm is neither
// loaded nor stored until it has a row here.
const FormValue kFormValues[] = {
    {"Video enable", &MovieFormatForm::video_enable, nullptr},
    {"Video compression", nullptr, &MovieFormatForm::video_compression},
    {"Video width", &MovieFormatForm::video_width, nullptr},
    {"Video height", &MovieFormatForm::video_height, nullptr},
    {"Video standard", &MovieFormatForm::video_standard, nullptr},
    {"Video rate", &MovieFormatForm::video_rate, nullptr},
    {"Video scale", &MovieFormatForm::video_scale, nullptr},
    {"Video data rate", &MovieFormatForm::video_data_rate, nullptr},
    {"Use quality", &MovieFormatForm::use_quality, nullptr},
    {"Video quality", &MovieFormatForm::video_quality, nullptr},
    {"Video interleave", &MovieFormatForm::video_interleave, nullptr},
    {"Prefilter", &MovieFormatForm::prefilter, nullptr},
    {"Draft mode", &MovieFormatForm::draft_mode, nullptr},
    {"Audio enable", &MovieFormatForm::audio_enable, nullptr},
    {"Audio compression", nullptr, &MovieFormatForm::audio_compression},
    {"Audio rate", &MovieFormatForm::audio_rate, nullptr},
    {"Audio bits", &MovieFormatForm::audio_bits, nullptr},
    {"Audio channels", &MovieFormatForm::audio_channels, nullptr},
    {"Audio data rate", &MovieFormatForm::audio_data_rate, nullptr},
    {"MPEG type", &MovieFormatForm::mpeg_type, nullptr},
    {"Disc type", &MovieFormatForm::disc_type, nullptr},
    {"Video 16x9 mode", &MovieFormatForm::video_16x9, nullptr},
    {"Constant Bit Rate", &MovieFormatForm::constant_bit_rate, nullptr},
};

}  // namespace

// Turns each row into accessors: MpegPreset becomes GetMpegPreset and SetMpegPreset for "MPEG
// Preset" in "Make mpeg", with default 5.
FW_DEFINE_VALUES(FW_OUTPUT_VALUES)

MovieFormatForm Settings::ReadMovieFormatForm(const std::string& section) {
    // The defaults come from the member initialisers of a fresh form, so they are kept in one
    // place: a missing "Video rate" reads as 15.
    const MovieFormatForm defaults;
    MovieFormatForm form;
    for (const auto& value : kFormValues) {
        if (value.number) {
            form.*value.number = GetInt(HKEY_CURRENT_USER, section, value.name, defaults.*value.number, true);
        } else {
            form.*value.text = GetString(HKEY_CURRENT_USER, section, value.name, defaults.*value.text, true);
        }
    }
    return form;
}

void Settings::WriteMovieFormatForm(const std::string& section, const MovieFormatForm& form) {
    for (const auto& value : kFormValues) {
        if (value.number) {
            int32_t number = form.*value.number;
            // Only this row is reduced to 0 or 1, picked out by its member pointer. A form holding
            // 5 is stored as 1, so it no longer compares equal once read back.
            if (value.number == &MovieFormatForm::video_16x9)
                number = number != 0 ? 1 : 0;
            SetInt(HKEY_CURRENT_USER, section, value.name, number);
        } else {
            SetString(HKEY_CURRENT_USER, section, value.name, form.*value.text);
        }
    }
}

std::string Settings::GetMakeMovieLog() {
    // The two parts are joined as they are, so `_install_folder` has to end with a separator.
    return GetUserString(kMakeMovie, "Make movie log", _install_folder + "Framewell.log");
}

int32_t Settings::GetConformer() {
    // With no capture device the base capturer's conformer is the default.
    return GetUserInt(kMakeMovie, "Conformer", DefaultConformer().value_or(2));
}

void Settings::SetConformer(int32_t conformer) {
    SetUserInt(kMakeMovie, "Conformer", conformer);
}

// A stored path wins and `extension` is then ignored. Otherwise the name is made from the
// project's path with its extension replaced, and stored, so later calls find it and do not follow
// the project when it is renamed.
std::string Settings::GetOutputFile(const std::string& section, const std::string& extension) {
    const std::string stored = GetUserString(section, "Output file", "");
    if (!stored.empty())
        return stored;
    AString path = GetMovieFile();
    path.ChangeExtension(extension);
    SetOutputFile(section, path);
    // Read back instead of returning `path`, because SetOutputFile may have put the project's
    // folder in front of it.
    return GetUserString(section, "Output file", path);
}

// With the project in C:\Work, "out.avi" is stored under C:\Work, while "D:\out.avi" is stored as
// given. Nothing is put between folder and name, so FolderPart's result must keep its trailing
// separator.
void Settings::SetOutputFile(const std::string& section, const std::string& path) {
    // A bare file name goes beside the current project.
    SetUserString(section, "Output file",
                  FolderPart(path).empty() ? FolderPart(GetMovieFile()) + path : path);
}

std::string Settings::GetMovieOutputFile() {
    // Without an answer from the capturer the movie extension is used. The choice matters only
    // while no output file is stored; a later change of format leaves the stored name alone.
    const bool mpeg = CapturerFormatIsMpeg().value_or(false);
    return GetOutputFile(kMakeMovie, AString::LoadResourceString(mpeg ? ids::kCaptureFileExtension
                                                                      : ids::kMovieFileExtension));
}

void Settings::SetMovieOutputFile(const std::string& path) {
    SetOutputFile(kMakeMovie, path);
}

std::string Settings::GetMpegOutputFile() {
    // Kept in its own section, so the MPEG file name and the movie's do not overwrite each other.
    return GetOutputFile(kMakeMpeg, AString::LoadResourceString(ids::kCaptureFileExtension));
}

void Settings::SetMpegOutputFile(const std::string& path) {
    SetOutputFile(kMakeMpeg, path);
}

namespace {
// The MJPEG card's control object, made afresh for each question; null without the card's driver.
ComPtr<ISelkaAdvancedCtrl> CardControl() {
    // Any failure to create the object ends in null, not just a missing driver, and so sends both
    // accessors below to the registry.
    ISelkaAdvancedCtrl* control = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CardAdvancedControl, nullptr, CLSCTX_INPROC_SERVER, ISelkaAdvancedCtrl::kIid,
                                reinterpret_cast<void**>(&control))) ||
        !control)
        return {};
    ComPtr<ISelkaAdvancedCtrl> owned;
    // CoCreateInstance returns a reference that is already counted; Attach takes that one over,
    // and the ComPtr releases it.
    owned.Attach(control);
    return owned;
}
}  // namespace

int32_t Settings::GetHardwareVideoOut() {
    ComPtr<ISelkaAdvancedCtrl> card = CardControl();
    // Without the card the registry stands in for it.
    if (!card)
        return GetUserInt(kMakeMovie, "KALHAL_st_VidOut", 0);
    LONG state = 0;
    // Once there is a card object the registry is not consulted: when this check returns true, the
    // answer is simply 0.
    if (CheckHResult(card->GetOutput(&state), "ISelkaAdvancedCtrl::GetOutput"))
        return 0;
    // Every state other than off counts as on, so the card's answer is reduced to 0 or 1.
    return state == ISelkaAdvancedCtrl::kOutputOff ? 0 : 1;
}

// With a card only the card is switched, and the registry value keeps what it had. Without one,
// `on` is stored unreduced, so a 5 is not turned into 1 as it would be by way of the card.
void Settings::SetHardwareVideoOut(int32_t on) {
    if (ComPtr<ISelkaAdvancedCtrl> card = CardControl()) {
        card->SetOutput(on ? ISelkaAdvancedCtrl::kOutputOn : ISelkaAdvancedCtrl::kOutputOff);
        return;
    }
    SetUserInt(kMakeMovie, "KALHAL_st_VidOut", on);
}

int32_t Settings::GetDvdDefaultBitrate() {
    // The edition affects only the default: 8000000 on an exact match of the text, 6000000 for
    // anything else, including a library without that text.
    const bool orvane = AString::LoadResourceString(kOemEditionNameText) == "ORVANE";
    return GetUserInt(kMakeMpeg, "DVD default bitrate", orvane ? 8000000 : 6000000);
}

void Settings::SetDvdDefaultBitrate(int32_t bitrate) {
    SetUserInt(kMakeMpeg, "DVD default bitrate", bitrate);
}

int32_t Settings::GetPausePlayPreroll() {
    // The outputter is asked on every call, even when a preroll is stored, because the default is
    // an argument; 1900 stands in when it has no answer.
    return GetUserInt(kMakeVideo, "PausePlay Preroll", OutputterPausePlayPreroll().value_or(1900));
}

void Settings::SetPausePlayPreroll(int32_t preroll) {
    SetUserInt(kMakeVideo, "PausePlay Preroll", preroll);
}

}  // namespace fw
