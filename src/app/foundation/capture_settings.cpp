// The capture sections: devices, inputs and picture adjustments, the last capture format, and the
// disk speed records by which capture judges a drive.

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "app/foundation/astring.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/settings_accessors.h"
#include "app/foundation/settings_sections.h"
#include "platform/system/volume.h"
#include "resources/string_ids.h"

namespace fw {

using namespace settings_section;

namespace {

// A fixed key, shared with the outside disk test; not built from the version block.
constexpr char kDiskSpeedKey[] = "Software\\Talverne Systems\\SelkaVIDEO EXPERT\\";
// "Video width" answers this when no capture format was ever stored.
constexpr int32_t kNoCaptureFormat = -1234;
constexpr int32_t kUnmeasuredSpeed = 3600000;

// The drive that holds `path`, as the speed records name it: a drive is a mounted volume here,
// named by its mount point. A name in the stored form of other systems ("c:\\x" gives "C:") is kept.
std::string DriveName(const std::string& path) {
    if (path.empty())
        return "";
    if (path.size() >= 2 && path[1] == ':') {
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
    }
    return MountPointOf(path);
}

Settings::DriveSpeedTest g_drive_speed_test = nullptr;

}  // namespace

void Settings::SetDriveSpeedTest(DriveSpeedTest test) {
    g_drive_speed_test = test;
}

FW_DEFINE_VALUES(FW_CAPTURE_VALUES)

void Settings::SetCaptureVideoFormat(int32_t format) {
    _capture_video_format = format == 1;
    SetUserInt(kCapture, "Video format", _capture_video_format ? 1 : 0);
}

bool Settings::IsCaptureWideScreen() {
    if (_capture_video_aspect == -1) {
        _capture_video_aspect = GetUserInt(kCapture, "Capture video aspect", 0) == 1 ? 1 : 0;
    }
    return _capture_video_aspect == 1;
}

void Settings::SetCaptureVideoAspect(int32_t aspect) {
    _capture_video_aspect = aspect;
    SetUserInt(kCapture, "Capture video aspect", aspect);
}

double Settings::GetCaptureAspectRatio() {
    return IsCaptureWideScreen() ? 16.0 / 9.0 : 4.0 / 3.0;
}

int32_t Settings::GetVcrInput() {
    if (_vcr_input == -1)
        _vcr_input = GetUserInt(kCapture, "VCR input", 0);
    return _vcr_input;
}

void Settings::SetVcrInput(int32_t input) {
    _vcr_input = input;
    SetUserInt(kCapture, "VCR input", input);
}

GUID Settings::GetVideoDeviceType() {
    const std::string text = GetUserString(kCapture, "Video device type", "");
    if (text.empty())
        return GUID{};
    return ParseGuid(text).value_or(GUID{});
}

void Settings::SetVideoDeviceType(const GUID& type) {
    SetUserString(kCapture, "Video device type", GuidToString(type));
}

// Without a capture device the base capturer's defaults hold.
int32_t Settings::GetVideoSource() {
    return GetUserInt(kCapture, "Video source", DefaultVideoSource().value_or(0));
}
void Settings::SetVideoSource(int32_t source) {
    SetUserInt(kCapture, "Video source", source);
}
int32_t Settings::GetAviIndex() {
    return GetUserInt(kCapture, "AVI index", DefaultAviIndex().value_or(0));
}
void Settings::SetAviIndex(int32_t index) {
    SetUserInt(kCapture, "AVI index", index);
}
int32_t Settings::GetPreviewIndex() {
    return GetUserInt(kCapture, "Preview index", DefaultPreviewIndex().value_or(0));
}
void Settings::SetPreviewIndex(int32_t index) {
    SetUserInt(kCapture, "Preview index", index);
}
int32_t Settings::GetMpegIndex() {
    return GetUserInt(kCapture, "MPEG index", DefaultMpegIndex().value_or(0));
}
void Settings::SetMpegIndex(int32_t index) {
    SetUserInt(kCapture, "MPEG index", index);
}

void Settings::GetTunerChannel(int32_t& channel, int32_t& video_subchannel, int32_t& audio_subchannel) {
    channel = GetUserInt(kCapture, "Misc Tuner channel", 1);
    video_subchannel = GetUserInt(kCapture, "Misc Tuner video subchannel", 1);
    audio_subchannel = GetUserInt(kCapture, "Misc Tuner audio subchannel", 1);
}

void Settings::SetTunerChannel(int32_t channel, int32_t video_subchannel, int32_t audio_subchannel) {
    SetUserInt(kCapture, "Misc Tuner channel", channel);
    SetUserInt(kCapture, "Misc Tuner video subchannel", video_subchannel);
    SetUserInt(kCapture, "Misc Tuner audio subchannel", audio_subchannel);
}

namespace {
// A drive is its device path; older settings kept a letter ("E", "E:\\"), which stays that letter.
std::string CdDriveName(const std::string& drive) {
    return drive.empty() || drive[0] == '/' ? drive : drive.substr(0, 1);
}
}  // namespace

std::string Settings::GetCdCaptureDrive() {
    return CdDriveName(GetUserString(kCapture, "CD capture drive", ""));
}

void Settings::SetCdCaptureDrive(const std::string& drive) {
    SetUserString(kCapture, "CD capture drive", CdDriveName(drive));
}

std::string Settings::GetCdCaptureInput() {
    const std::string input = GetUserString(kCapture, "CD capture input", "");
    return input.empty() ? AString::LoadResourceString(ids::kAutomaticCdInput) : input;
}

void Settings::SetCdCaptureInput(const std::string& input) {
    SetUserString(kCapture, "CD capture input", input);
}

bool Settings::IsDefaultCdCaptureInput() {
    return GetCdCaptureInput() == AString::LoadResourceString(ids::kAutomaticCdInput);
}

bool Settings::ReadCaptureForm(const std::string& section, MovieFormatForm& form) {
    if (GetUserInt(section, "Video width", kNoCaptureFormat) == kNoCaptureFormat)
        return false;
    form = ReadMovieFormatForm(section);
    return true;
}

void Settings::GetDiskSpeeds(const std::string& path, int32_t& read_speed, int32_t& write_speed) {
    std::string drive = DriveName(path);
    if (drive.empty())
        drive = DriveName(GetCapturedVideoFile());
    read_speed = kUnmeasuredSpeed;
    write_speed = kUnmeasuredSpeed;
    if (drive.empty() || _disk_speed_lookup)
        return;
    _disk_speed_lookup = true;

    const std::string read_key = std::string(kDiskSpeedKey) + "ReadSpeed";
    const std::string write_key = std::string(kDiskSpeedKey) + "WriteSpeed";
    {
        RegistryKey reads(HKEY_CURRENT_USER, read_key, false);
        RegistryKey writes(HKEY_CURRENT_USER, write_key, false);
        read_speed = static_cast<int32_t>(reads.GetDword(drive, 0, false));
        write_speed = static_cast<int32_t>(writes.GetDword(drive, 0, false));
    }
    if (read_speed == 0 && g_drive_speed_test)
        g_drive_speed_test(drive);
    RegistryKey reads(HKEY_CURRENT_USER, read_key, true);
    RegistryKey writes(HKEY_CURRENT_USER, write_key, true);
    read_speed = static_cast<int32_t>(reads.GetDword(drive, 1500, true));
    write_speed = static_cast<int32_t>(writes.GetDword(drive, 0, true));
    _disk_speed_lookup = false;
}

void Settings::EnsureDiskSpeeds(const std::string& path) {
    int32_t read_speed = 0;
    int32_t write_speed = 0;
    GetDiskSpeeds(path, read_speed, write_speed);
}

int32_t Settings::GetDiskReadSpeed(const std::string& path) {
    int32_t read_speed = 0;
    int32_t write_speed = 0;
    GetDiskSpeeds(path, read_speed, write_speed);
    return read_speed;
}

int32_t Settings::GetDiskWriteSpeed(const std::string& path) {
    int32_t read_speed = 0;
    int32_t write_speed = 0;
    GetDiskSpeeds(path, read_speed, write_speed);
    return write_speed;
}

namespace {

// Speeds come from the outside disk test, and the unmeasured speed is meant as "fast enough": a
// product beyond 32 bits must stay the largest rate, never wrap round to a negative one.
int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t Settings::GetUsableRate(int32_t read_speed, int32_t write_speed) {
    return Saturated(int64_t{std::min(read_speed, write_speed)} * 9 / 10);
}

int32_t Settings::GetUsableDiskRate(const std::string& path) {
    int32_t read_speed = 0;
    int32_t write_speed = 0;
    GetDiskSpeeds(path, read_speed, write_speed);
    return Saturated(int64_t{GetUsableRate(read_speed, write_speed)} * 1000);
}

}  // namespace fw
