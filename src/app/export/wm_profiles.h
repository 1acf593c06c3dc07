#pragma once

// The streaming-media profiles the user chooses from: three custom profiles read from profile
// files in the profile folder, then the runtime's system profiles. A profile's frame size and rate
// are turned between their NTSC and PAL forms, so that one list serves both video standards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/wmruntime/wm_profile_manager.h"

namespace fw {

class Settings;

struct WmProfile {
    bool valid = false;
    GUID profile_id{};
    std::string name;
    std::string description;
    std::string short_name;
    std::string file_path;
    int32_t video_streams = 0;
    int32_t audio_streams = 0;
    int32_t width = 0, height = 0;
    int32_t video_bit_rate = 0;
    int32_t audio_sample_rate = 0;
    int32_t audio_channels = 0;
    int32_t audio_bit_rate = 0;
    int32_t audio_bits = 0;
    int64_t frame_duration = 0;  // 100 ns

    // Fills the record from a runtime profile; the last video and audio stream count.
    HRESULT ReadFrom(const wmruntime::Profile* profile);
};

// The settings of streaming-media output (section "WindowMedia").
namespace wm_settings {
std::string GetWmRenderFilename(Settings& settings);
void SetWmRenderFilename(Settings& settings, const std::string& path);
int32_t GetWmProfile(Settings& settings);
void SetWmProfile(Settings& settings, int32_t index);
int32_t GetWmPreset(Settings& settings);
void SetWmPreset(Settings& settings, int32_t index);
std::string GetWmProfilePath(Settings& settings);
void SetWmProfilePath(Settings& settings, const std::string& path);
int32_t GetWmMarkerOpt(Settings& settings);
void SetWmMarkerOpt(Settings& settings, int32_t option);
std::string GetWmTitle(Settings& settings);
void SetWmTitle(Settings& settings, const std::string& text);
// Default: the system's registered user name.
std::string GetWmAuthor(Settings& settings);
void SetWmAuthor(Settings& settings, const std::string& text);
// Default: the copyright sign and the registered organisation.
std::string GetWmCopyright(Settings& settings);
void SetWmCopyright(Settings& settings, const std::string& text);
std::string GetWmRating(Settings& settings);
void SetWmRating(Settings& settings, const std::string& text);
std::string GetWmDescription(Settings& settings);
void SetWmDescription(Settings& settings, const std::string& text);

// The registered user of the system, empty when unknown; and the default copyright line, the
// copyright sign ("(c) " in Japanese, Korean and Chinese) and the registered organisation.
std::string RegisteredUserName(Settings& settings);
std::string DefaultCopyright(Settings& settings);
}  // namespace wm_settings

class WmProfileList {
public:
    struct CustomFile {
        const char* file;
        UINT short_name_id;
        UINT name_id;
        int32_t video_bit_rate;
    };
    static const CustomFile kCustomFiles[3];

    WmProfileList() { Initialize(); }

    HRESULT Initialize();
    HRESULT LoadCustomProfiles();
    HRESULT LoadSystemProfiles(uint32_t version, int& count);
    HRESULT LoadProfileFromFile(const std::string& path, wmruntime::Profile* profile);

    // A copy of the entry in the current video standard; a record that is not valid outside.
    WmProfile GetProfile(int index) const;
    WmProfile GetCurrentProfile() const;
    // The runtime profile of the current profile in the current standard.
    HRESULT CreateSelectedProfile(wmruntime::Profile* profile);
    static HRESULT AdjustProfileToStandard(wmruntime::Profile& profile, int32_t standard, bool force_wmv3);
    static HRESULT ConvertFrameFormat(int32_t* width, int32_t* height, int64_t* frame_duration, int32_t standard);

    bool IsInitialized() const { return _initialized; }
    int GetCount() const { return static_cast<int>(_profiles.size()); }
    int custom_begin = 0, custom_end = 0, spare_begin = 0, spare_end = 0, system_begin = 0, system_end = 0;

private:
    bool _initialized = false;
    std::vector<WmProfile> _profiles;
    std::unique_ptr<wmruntime::ProfileManager> _manager;
    uint32_t _system_version = wmruntime::ProfileManager::kVersion8;
};

// The program's one list, made on first use.
WmProfileList& GetWmProfiles();

}  // namespace fw
