// The scalar preferences, start-up warnings and diagnostic switches, and the cached preferences'
// setters.

#include <cstring>

#include "app/foundation/settings.h"
#include "app/foundation/settings_accessors.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr char kPreferences[] = "Preferences";
constexpr char kInstall[] = "Install";
constexpr char kDebug[] = "Debug";
constexpr char kMemoryLog[] = "Debug\\Memory Log";
constexpr char kMemoryLogFlags[] = "Debug\\Memory Log\\Flags";
constexpr char kChromaKeyerTool[] = "VideoFilter\\Chroma Keyer Tool";
constexpr char kPipTool[] = "VideoFilter\\PiP Tool";

// The online message feed has no server of its own: unless someone sets one, nothing is asked.
constexpr char kNewsBeaconScriptUrl[] = "";
constexpr char kNewsBeaconCounterUrl[] = "";

const char* MpegOverrideKey(bool for_capture) {
    return for_capture ? "Debug\\Capture MPEG" : "Debug\\Make MPEG";
}

}  // namespace

FW_DEFINE_VALUES(FW_PREFERENCE_VALUES)

void Settings::SetMaximized(int32_t maximized) {
    _maximized = maximized;
    SetUserInt(kPreferences, "Maximized", maximized);
}

void Settings::SetWindowRestoredPosition(const RECT& rect) {
    _restored_rect = rect;
    SetRect(HKEY_CURRENT_USER, kPreferences, "Window restored position", rect);
}

void Settings::SetWindowMaximizedPosition(const RECT& rect) {
    _maximized_rect = rect;
    SetRect(HKEY_CURRENT_USER, kPreferences, "Window maximized position", rect);
}

void Settings::SetLargeThumbnails(int32_t large) {
    _large_thumbnails = large;
    SetUserInt(kPreferences, "Large thumbnails", large);
}

void Settings::SetMode(int32_t mode) {
    _mode = mode;
    SetUserInt(kPreferences, "Mode", mode);
}

void Settings::SetMovieView(int32_t view) {
    _movie_view = view;
    SetUserInt(kPreferences, "Movie view", view);
}

int32_t Settings::GetAlbumView() {
    return _album_view;
}

void Settings::SetAlbumView(int32_t view) {
    _album_view = view;
    SetUserInt(kPreferences, "Album view", view);
}

void Settings::SetToolTips(int32_t tool_tips) {
    _tool_tips = tool_tips;
    SetUserInt(kPreferences, "Tool tips", tool_tips);
}

void Settings::SetGrabberSource(int32_t source) {
    _grabber_source = source;
    SetUserInt(kPreferences, "Grabber source", source);
}

void Settings::SetMicrophoneRecordLevel(int32_t level) {
    _microphone_record_level = level;
    SetUserInt(kPreferences, "Microphone record level", level);
}

void Settings::SetMidiRecordLevel(int32_t level) {
    _midi_record_level = level;
    SetUserInt(kPreferences, "MIDI record level", level);
}

void Settings::GetScreenResolution(int32_t& width, int32_t& height) {
    const auto packed = static_cast<uint32_t>(GetUserInt(kPreferences, "Screen Resolution", 0));
    width = static_cast<int16_t>(packed & 0xFFFF);
    height = static_cast<int32_t>(packed) >> 16;
}

void Settings::SetScreenResolution(int32_t width, int32_t height) {
    const uint32_t packed = (static_cast<uint32_t>(height) << 16) | (static_cast<uint32_t>(width) & 0xFFFF);
    SetUserInt(kPreferences, "Screen Resolution", static_cast<int32_t>(packed));
}

int32_t Settings::GetThumbnailBackground() {
    if (_thumbnail_background == -1) {
        const int32_t stored = GetUserInt(kPreferences, "Thumbnail Background", 1);
        _thumbnail_background = (stored >= 0 && stored <= 2) ? stored : 1;
    }
    return _thumbnail_background;
}

void Settings::SetThumbnailBackground(int32_t background) {
    _thumbnail_background = background;
    SetUserInt(kPreferences, "Thumbnail Background", background);
}

bool Settings::IsWideScreen() {
    if (_video_aspect == -1)
        _video_aspect = GetUserInt(kPreferences, "Video aspect", 0) == 1 ? 1 : 0;
    return _video_aspect == 1;
}

void Settings::SetVideoAspect(int32_t aspect) {
    _video_aspect = aspect;
    SetUserInt(kPreferences, "Video aspect", aspect);
}

double Settings::GetAspectRatio() {
    return IsWideScreen() ? 16.0 / 9.0 : 4.0 / 3.0;
}

bool Settings::GetAspectFraction(int32_t& numerator, int32_t& denominator) {
    const bool wide = IsWideScreen();
    numerator = wide ? 16 : 4;
    denominator = wide ? 9 : 3;
    return true;
}

std::string Settings::GetCdRecordInput(const std::string& fallback) {
    return GetUserString(kPreferences, "CD Record Input", fallback);
}

void Settings::SetDefaultTapeName(const std::string& name) {
    _default_tape_name = name;
    SetUserString(kPreferences, "Default Tape Name", name);
}

void Settings::ResetDefaultTapeName() {
    SetDefaultTapeName(AString::LoadResourceString(ids::kDefaultTapeName));
}

void Settings::SetQfxAccelerate(int32_t accelerate) {
    SetUserInt(kPreferences, "Qfx acclerate", accelerate);
}

std::string Settings::GetUsbAudioMixer() {
    return GetString(HKEY_LOCAL_MACHINE, kPreferences, "USB Audio Mixer", "usb microphone", true);
}

void Settings::SetWarnMpeg2(int32_t warn) {
    SetUserInt(kPreferences, "Warn MPEG2", warn);
}

std::string Settings::GetNewsBeaconScriptUrl() {
    return GetUserString(kPreferences, "News Beacon script URL", kNewsBeaconScriptUrl);
}

std::string Settings::GetNewsBeaconCounterUrl() {
    return GetUserString(kPreferences, "News Beacon counter URL", kNewsBeaconCounterUrl);
}

int32_t Settings::GetCheckMemory() {
    if (_check_memory == -1)
        _check_memory = GetUserInt(kPreferences, "Check Memory", 1);
    return _check_memory;
}

std::time_t Settings::GetUpdateDate() {
    return static_cast<std::time_t>(GetUserInt(kInstall, "Update date", 0));
}

void Settings::SetUpdateDate(std::time_t date) {
    SetUserInt(kInstall, "Update date", static_cast<int32_t>(static_cast<uint32_t>(date & 0xFFFFFFFF)));
}

int32_t Settings::GetBypassEffects() {
    if (_bypass_effects == -1)
        _bypass_effects = GetInt(HKEY_CURRENT_USER, kDebug, "Bypass effects", 0, false);
    return _bypass_effects;
}

int32_t Settings::GetDvDecodeSize() {
    // -1 is also the value that stands for "not read yet"; reading again answers the same.
    if (_dv_decode_size == -1)
        _dv_decode_size = GetInt(HKEY_CURRENT_USER, kDebug, "DV decode size", -1, false);
    return _dv_decode_size;
}

std::string Settings::GetMemoryLogFileName() {
    const std::string stored = GetUserString(kMemoryLog, "Log file name", "Memory.csv");
    const auto cut = stored.find_last_of("/\\");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

int32_t Settings::GetMemoryLogFlags() {
    struct Flag {
        const char* name;
        int32_t fallback;
        int32_t bit;
    };
    static const Flag kFlags[] = {
        {"Show thread id", 0, 1},
        {"Show level", 0, 2},
        {"Show available memory", 1, 4},
        {"Show available physical memory", 0, 8},
    };
    int32_t flags = 0;
    for (const auto& flag : kFlags) {
        if (GetUserInt(kMemoryLogFlags, flag.name, flag.fallback) != 0)
            flags |= flag.bit;
    }
    return flags;
}

int32_t Settings::GetMpegEncodeVbr(bool for_capture) {
    return GetInt(HKEY_CURRENT_USER, MpegOverrideKey(for_capture), "MPEG Encode VBR", -1, false);
}

void Settings::SetMpegEncodeVbr(int32_t value, bool for_capture) {
    SetUserInt(MpegOverrideKey(for_capture), "MPEG Encode VBR", value);
}

int32_t Settings::GetMpegEncodeQuality(bool for_capture) {
    return GetInt(HKEY_CURRENT_USER, MpegOverrideKey(for_capture), "MPEG Encode Quality", -1, false);
}

void Settings::SetMpegEncodeQuality(int32_t value, bool for_capture) {
    SetUserInt(MpegOverrideKey(for_capture), "MPEG Encode Quality", value);
}

bool Settings::GetChromaKeyerControlData(void* buffer, int32_t& size) {
    return GetBinary(HKEY_CURRENT_USER, kChromaKeyerTool, "Control Data", buffer, size);
}

void Settings::SetChromaKeyerControlData(const void* data, int32_t size) {
    SetBinary(HKEY_CURRENT_USER, kChromaKeyerTool, "Control Data", data, size);
}

bool Settings::GetPipControlData(void* buffer, int32_t& size) {
    return GetBinary(HKEY_CURRENT_USER, kPipTool, "Control Data", buffer, size);
}

void Settings::SetPipControlData(const void* data, int32_t size) {
    SetBinary(HKEY_CURRENT_USER, kPipTool, "Control Data", data, size);
}

}  // namespace fw
