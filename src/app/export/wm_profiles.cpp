/*
 * Keeps one indexed list of streaming profiles and turns the selected entry into a runtime profile
 * ready for the writer. Initialize loads the custom files first and the system profiles after
 * them, and the stored "Profile" setting is an index into that joint list. Entries stay as loaded;
 * conversion to the current video standard happens on copies each time one is requested.
 * CreateSelectedProfile loads the runtime profile afresh and applies the same conversion table to
 * it, so the format shown and the profile written agree on size and rate. The wm_settings
 * functions hold the stored choices and the texts used as file metadata.
 */
#include "app/export/wm_profiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr const char* kSection = "WindowMedia";
// The codec's four-character code, with the first letter in the lowest byte: 'W', 'M', 'V', '3'
// gives 0x33564D57.
constexpr uint32_t kWmv3 = uint32_t('W') | uint32_t('M') << 8 | uint32_t('V') << 16 | uint32_t('3') << 24;

// 0 means NTSC and 1 means PAL, as GetProfile's renaming shows. Without settings the answer is
// NTSC.
int32_t CurrentStandard() {
    Settings* settings = GetSettings();
    return settings ? settings->GetVideoStandard() : 0;
}

// The search resumes behind the inserted text, so a replacement that contains the searched word
// cannot be matched again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Accepts a deviation of up to 999 units on either side, both ends included. A duration of 333333
// (30 frames per second) therefore counts as 333667 (29.97).
bool Near(int64_t duration, int64_t target) {
    const int64_t low = static_cast<uint32_t>(duration);
    return low >= target - 999 && low <= target + 999;
}

}  // namespace

// ---- Settings ------------------------------------------------------------------------------------------

namespace wm_settings {

// With no stored name, one is formed from the movie file's path by cutting off its extension and
// adding ".asf". That default is stored at once, so later changes of the movie file do not alter
// it.
std::string GetWmRenderFilename(Settings& settings) {
    std::string path = settings.GetString(HKEY_CURRENT_USER, kSection, "Render filename", "", true);
    if (path.empty()) {
        const std::string movie = settings.GetMovieFile();
        const std::string_view ext = ExtensionOf(FileNameOf(movie));
        path = movie.substr(0, movie.size() - ext.size()) + ".asf";
        SetWmRenderFilename(settings, path);
    }
    return path;
}
void SetWmRenderFilename(Settings& settings, const std::string& path) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Render filename", path);
}
// The index covers custom and system entries together. Which profile a number means therefore
// depends on how many custom files were loaded ahead of it.
int32_t GetWmProfile(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Profile", 0, true);
}
void SetWmProfile(Settings& settings, int32_t index) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Profile", index);
}
int32_t GetWmPreset(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Preset", 0, true);
}
void SetWmPreset(Settings& settings, int32_t index) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Preset", index);
}
std::string GetWmProfilePath(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "ProfilePath", JoinPath(settings.GetInstallFolder(), "WmProfiles"),
                              true);
}
void SetWmProfilePath(Settings& settings, const std::string& path) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "ProfilePath", path);
}
// AddMarkers in the file writer interprets this: 0 writes no markers, 1 marks the clips of track 0
// and falls back to their display comment, 2 marks commented clips on every track.
int32_t GetWmMarkerOpt(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "MarkerOpt", 0, true);
}
void SetWmMarkerOpt(Settings& settings, int32_t option) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "MarkerOpt", option);
}

namespace {

constexpr const char* kUserInfoKey = "Software\\Microsoft\\MS Setup (ACME)\\User Info";

std::string UserInfo(Settings& settings, const char* name) {
    std::string text;
    settings.ReadRegistryString(text, HKEY_CURRENT_USER, kUserInfoKey, name);
    return text;
}

// All descriptive texts pass through here with the section and registry root fixed, so the public
// functions differ only in value name and fallback.
std::string GetText(Settings& settings, const char* name, const std::string& fallback) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, name, fallback, true);
}
void SetText(Settings& settings, const char* name, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, name, text);
}

}  // namespace

std::string RegisteredUserName(Settings& settings) {
    return UserInfo(settings, "DefName");
}

std::string DefaultCopyright(Settings& settings) {
    const std::string& language = settings.GetLanguage();
    const bool eastern = language == "JP" || language == "KR" || language == "CN" || language == "TW";
    return (eastern ? "(c) " : "\u00A9 ") + UserInfo(settings, "DefCompany");
}

std::string GetWmTitle(Settings& settings) {
    return GetText(settings, "Title", "");
}
void SetWmTitle(Settings& settings, const std::string& text) {
    SetText(settings, "Title", text);
}
std::string GetWmAuthor(Settings& settings) {
    // The fallback is worked out on each call and is not stored here, so a change of the
    // registered user shows up as long as no author has been set.
    return GetText(settings, "Author", RegisteredUserName(settings));
}
void SetWmAuthor(Settings& settings, const std::string& text) {
    SetText(settings, "Author", text);
}
std::string GetWmCopyright(Settings& settings) {
    return GetText(settings, "Copyright", DefaultCopyright(settings));
}
void SetWmCopyright(Settings& settings, const std::string& text) {
    SetText(settings, "Copyright", text);
}
std::string GetWmRating(Settings& settings) {
    return GetText(settings, "Rating", "");
}
void SetWmRating(Settings& settings, const std::string& text) {
    SetText(settings, "Rating", text);
}
std::string GetWmDescription(Settings& settings) {
    return GetText(settings, "Description", "");
}
void SetWmDescription(Settings& settings, const std::string& text) {
    SetText(settings, "Description", text);
}

}  // namespace wm_settings

// ---- One profile ----------------------------------------------------------------------------------------

HRESULT WmProfile::ReadFrom(const wmruntime::Profile* profile) {
    *this = WmProfile{};
    // A null source is not an error: the record stays reset and valid stays false, which is why
    // callers test valid as well as the result. The reset also clears short_name and file_path, so
    // those must be set after this call.
    if (!profile) {
        return S_OK;
    }
    name = profile->name;
    description = profile->description;
    profile_id = profile->id;
    // Stream types other than video and audio are passed over. The counters go on rising although
    // the sizes and rates are overwritten by each later stream of the same type.
    for (const auto& stream : profile->streams) {
        if (stream.major_type == wmruntime::kVideoStream) {
            video_bit_rate = stream.bit_rate;
            width = stream.width;
            height = stream.height;
            frame_duration = stream.avg_time_per_frame;
            ++video_streams;
        } else if (stream.major_type == wmruntime::kAudioStream) {
            audio_bit_rate = stream.bit_rate;
            audio_sample_rate = stream.sample_rate;
            audio_channels = stream.channels;
            audio_bits = stream.bits_per_sample;
            ++audio_streams;
        }
    }
    valid = true;
    return S_OK;
}

// ---- The list ---------------------------------------------------------------------------------------------

const WmProfileList::CustomFile WmProfileList::kCustomFiles[3] = {
    {"TlvnLowQuality.prx", ids::kWmLowShortName, ids::kWmLowName, 62000},
    {"TlvnMediumQuality.prx", ids::kWmMediumShortName, ids::kWmMediumName, 690000},
    {"TlvnHighQuality.prx", ids::kWmHighShortName, ids::kWmHighName, 4325000},
};

// Rebuilds the list from nothing, so it may be called again. The index ranges are half-open and
// follow the order of loading: custom, an empty spare range, then system. The manager must exist
// before either loader runs, as both depend on it.
HRESULT WmProfileList::Initialize() {
    _manager.reset();
    _initialized = false;
    custom_begin = custom_end = spare_begin = spare_end = system_begin = system_end = 0;
    _system_version = wmruntime::ProfileManager::kVersion8;
    _profiles.clear();
    _manager = std::make_unique<wmruntime::ProfileManager>();
    LoadCustomProfiles();
    spare_begin = spare_end = GetCount();
    int count = 0;
    HRESULT hr = LoadSystemProfiles(wmruntime::ProfileManager::kVersion7, count);
    // The version 7 set is preferred; version 8 is tried when that fails or reports no profiles.
    if (FAILED(hr) || count == 0) {
        hr = LoadSystemProfiles(wmruntime::ProfileManager::kVersion8, count);
    }
    // Only the system profiles decide this flag. Missing custom files leave the list shorter but
    // do not count as a failed start.
    _initialized = SUCCEEDED(hr);
    return hr;
}

// Loads each file of the table on its own, so a missing or unreadable one is skipped and the
// others still enter the list. The return value is the load result of the last file in the table;
// the range from custom_begin to custom_end tells how many were added.
HRESULT WmProfileList::LoadCustomProfiles() {
    Settings* settings = GetSettings();
    const std::string folder = settings ? wm_settings::GetWmProfilePath(*settings) : std::string();
    custom_begin = GetCount();
    HRESULT hr = S_OK;
    for (const CustomFile& custom : kCustomFiles) {
        const std::string path = JoinPath(folder, custom.file);
        wmruntime::Profile runtime;
        hr = LoadProfileFromFile(path, &runtime);
        if (FAILED(hr)) continue;
        WmProfile profile;
        if (FAILED(profile.ReadFrom(&runtime)) || !profile.valid) continue;
        // These come after ReadFrom, which would otherwise wipe them. The resource names replace
        // the name inside the file, and the table's bit rate replaces the one read from it, 690000
        // for the medium entry for example. That rate serves the list and the size estimate only,
        // since CreateSelectedProfile reads the file again.
        profile.short_name = AString::LoadResourceString(custom.short_name_id);
        profile.name = AString::LoadResourceString(custom.name_id);
        profile.video_bit_rate = custom.video_bit_rate;
        profile.file_path = path;
        _profiles.push_back(profile);
    }
    custom_end = GetCount();
    return hr;
}

// Gives each kind of failure its own code: a null target, no manager, no such path, a path that is
// not a regular file, and a file that cannot be opened. The whole content is read in binary mode,
// so its bytes reach the manager unchanged.
HRESULT WmProfileList::LoadProfileFromFile(const std::string& path, wmruntime::Profile* profile) {
    if (!profile) {
        return E_POINTER;
    }
    if (!_manager) {
        return E_FAIL;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    if (!S_ISREG(st.st_mode)) {
        return static_cast<HRESULT>(0xC00D001C);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    return _manager->LoadProfileByData(data, *profile);
}

// Appends the system profiles of one version behind what is already in the list. The count
// returned through the reference is what the manager reports, which Initialize uses to decide on
// the fallback.
HRESULT WmProfileList::LoadSystemProfiles(uint32_t version, int& count) {
    count = 0;
    system_begin = GetCount();
    HRESULT hr = _manager ? _manager->SetSystemProfileVersion(version) : E_FAIL;
    if (FAILED(hr)) {
        TracePrintf("LoadSystemProfiles: Failed to set system profile version!  hr=0x%x\n", unsigned(hr));
        return hr;
    }
    hr = _manager->GetSystemProfileVersion(_system_version);
    if (FAILED(hr)) return hr;
    hr = _manager->GetSystemProfileCount(count);
    if (FAILED(hr)) {
        TracePrintf("LoadSystemProfiles: Failed to read system profile count!  hr=0x%x\n", unsigned(hr));
        return hr;
    }
    // The major version is held in the high word, hence the shift.
    TracePrintf("There are %d system profiles available for version %d.\n", count, int(version >> 16));
    for (int i = 0; i < count; ++i) {
        wmruntime::Profile runtime;
        hr = _manager->LoadSystemProfile(i, runtime);
        if (FAILED(hr)) {
            TracePrintf("LoadSystemProfiles: Failed to load system profile!  hr=0x%x\n", unsigned(hr));
            return hr;
        }
        WmProfile profile;
        if (SUCCEEDED(profile.ReadFrom(&runtime)) && profile.valid) {
            _profiles.push_back(profile);
            TracePrintf("LoadSystemProfiles: Profile %d added.\n", i + 1);
        }
    }
    system_end = GetCount();
    return hr;
}

// Changes size and duration in place, each looked up independently, so an unknown size can still
// have its rate converted. Durations are in 100 ns units: 400000 is 25 frames per second and
// 333667 is 29.97; 800000 and 666666 are the halved rates. Values outside the tables stay as they
// are and the result is still S_OK.
HRESULT WmProfileList::ConvertFrameFormat(int32_t* width, int32_t* height, int64_t* frame_duration, int32_t standard) {
    if (!width || !height || !frame_duration) {
        return E_POINTER;
    }
    struct Size { int32_t from_w, from_h, to_w, to_h; };
    if (standard == 0) {
        constexpr Size kSizes[] = {{720, 576, 640, 480}, {360, 288, 320, 240}, {180, 144, 160, 120}};
        for (const Size& s : kSizes) {
            if (*width == s.from_w && *height == s.from_h) {
                *width = s.to_w;
                *height = s.to_h;
                break;
            }
        }
        if (Near(*frame_duration, 800000)) {
            *frame_duration = 666666;
        } else if (Near(*frame_duration, 400000)) {
            *frame_duration = 333667;
        }
        return S_OK;
    }
    if (standard == 1) {
        // Two NTSC sizes lead to 720x576, so the way back is not exact: 720x480 becomes 720x576,
        // and that returns as 640x480.
        constexpr Size kSizes[] = {{640, 480, 720, 576}, {720, 480, 720, 576}, {320, 240, 360, 288}, {160, 120, 180, 144}};
        for (const Size& s : kSizes) {
            if (*width == s.from_w && *height == s.from_h) {
                *width = s.to_w;
                *height = s.to_h;
                break;
            }
        }
        if (Near(*frame_duration, 666666)) {
            *frame_duration = 800000;
        } else if (Near(*frame_duration, 333667)) {
            *frame_duration = 400000;
        }
        return S_OK;
    }
    // A standard other than 0 or 1 leaves all three values untouched. GetProfile and
    // AdjustProfileToStandard ignore this result and go on with the unconverted values.
    return E_FAIL;
}

WmProfile WmProfileList::GetProfile(int index) const {
    if (index < 0 || index >= GetCount()) {
        return WmProfile{};
    }
    // Working on a copy keeps the stored entry in its original form, so a change of video standard
    // takes effect at the next call without reloading.
    WmProfile copy = _profiles[static_cast<size_t>(index)];
    const int32_t standard = CurrentStandard();
    if (standard == 0) {
        ReplaceAll(copy.name, "PAL", "NTSC");
    } else if (standard == 1) {
        ReplaceAll(copy.name, "NTSC", "PAL");
    }
    // The name was adapted above by swapping the standard's abbreviation, so that the label agrees
    // with the converted size and rate.
    ConvertFrameFormat(&copy.width, &copy.height, &copy.frame_duration, standard);
    return copy;
}

// Without settings the first entry is used. A stored index beyond the list, for instance after
// fewer profiles were loaded, gives a record with valid false.
WmProfile WmProfileList::GetCurrentProfile() const {
    Settings* settings = GetSettings();
    return GetProfile(settings ? wm_settings::GetWmProfile(*settings) : 0);
}

// Starts from a freshly loaded runtime profile, because the list keeps only a summary of each one.
// The caller's profile is meaningful only if the call succeeds.
HRESULT WmProfileList::CreateSelectedProfile(wmruntime::Profile* profile) {
    if (!profile) {
        return E_POINTER;
    }
    const WmProfile current = GetCurrentProfile();
    if (!current.valid || !_manager) {
        return E_FAIL;
    }
    HRESULT hr;
    bool force_wmv3;
    // An entry with a zero id cannot be fetched by id and is read again from its file, keeping the
    // codec given there. One with an id comes from the manager and has its video codec replaced by
    // WMV3.
    if (current.profile_id == GUID{}) {
        hr = LoadProfileFromFile(current.file_path, profile);
        force_wmv3 = false;
    } else {
        hr = _manager->LoadProfileByID(current.profile_id, *profile);
        force_wmv3 = true;
    }
    if (FAILED(hr)) {
        return hr;
    }
    return AdjustProfileToStandard(*profile, CurrentStandard(), force_wmv3);
}

// Touches video streams only; sound passes through unchanged. All video streams are converted, not
// just the last one that ReadFrom describes.
HRESULT WmProfileList::AdjustProfileToStandard(wmruntime::Profile& profile, int32_t standard, bool force_wmv3) {
    for (auto& stream : profile.streams) {
        if (stream.major_type != wmruntime::kVideoStream) continue;
        if (force_wmv3) stream.compression = kWmv3;
        // Sizes and rates the table does not know stay as they are.
        ConvertFrameFormat(&stream.width, &stream.height, &stream.avg_time_per_frame, standard);
    }
    return S_OK;
}

WmProfileList& GetWmProfiles() {
    // The first call constructs the list and so loads all the profiles. The settings should exist
    // by then, because the custom profile folder is taken from them at that moment.
    static WmProfileList list;
    return list;
}

}  // namespace fw
