/*
 * Keeps the program's settings in the registry and caches some of them in members. Integer and
 * text reads take their default from the matching path under HKEY_USERS\.DEFAULT, then look in the
 * caller's root and may store that default there. Load runs the start sequence: base path,
 * folders, video standard, the one-time move of values from the local machine's branch, then the
 * cached preferences. SetVideoStandard ties the stored standard to Timecode's shared rate and,
 * when the standard changes later, converts the listed durations, which are stored as frame
 * counts.
 */
#include "app/foundation/settings.h"

#include <cstdio>

#include "app/foundation/timecode.h"
#include "app/foundation/astring.h"

namespace fw {

namespace {

constexpr char kDefaultUserPrefix[] = ".DEFAULT\\";

// Values copied one by one from the local machine's branch of older versions.
struct MovedValues {
    const char* source_section;
    const char* destination_section;
    std::vector<const char*> names;
};

const MovedValues kMovedValues[] = {
    {"Install",
     "Install",
     {"Video Standard", "Warn 640x480", "Warn 256 Colors", "Warn DirectX Certified", "Update date",
      "Update interval"}},
    {"Framewell Mixer", "Capture", {"Video width", "Video height"}},
    {"Preferences", "Preferences", {"Preview during capture", "Source Deck", "Record Deck"}},
    {"Cablix", "Cablix", {"Com Port", "Cable Type"}},
};

const char* const kMovedTrees[] = {"Cd titles", "SmartSound CDs"};

// The three durations that keep their length in seconds across a change of standard.
struct ScaledDuration {
    const char* name;
    // Used only for a duration that was never stored; a stored one is scaled from its own frame
    // count.
    int32_t seconds;
};
const ScaledDuration kScaledDurations[] = {
    {"Volume fade duration", 2},
    {"Transition duration", 2},
    {"Graphic duration", 4},
};

// Opens the key that a value is read from: with create where the value is to be written back,
// falling back to a read-only open. Answers whether the key was created.
bool OpenForLookup(RegistryKey& key, HKEY root, const std::string& path, bool write_back) {
    // True means the key is open for writing, also when it existed before. GetInt passes this on
    // as its write-back flag, so it attempts no write through the read-only handle.
    if (write_back && key.Open(root, path, true))
        return true;
    key.Open(root, path, false);
    return false;
}

}  // namespace

Settings::Settings() = default;

std::string Settings::WithSeparator(const std::string& folder) {
    AString text(folder);
    text.TrailingBackslash(true);
    return text;
}

std::string Settings::FolderPart(const std::string& path) {
    AString folder(path);
    folder.GetDirectory();
    return folder;
}

int32_t Settings::GetInt(HKEY root, const std::string& section, const std::string& name, int32_t fallback,
                         bool write_back) {
    const std::string path = SectionKey(section);
    int32_t effective = fallback;
    {
        // The preset only replaces the default, and a value in root still wins. With fallback 0, a
        // preset of 5 and nothing in root, the answer is 5, and 5 is what gets written back.
        RegistryKey preset(HKEY_USERS, kDefaultUserPrefix + path, false);
        if (preset.GetHandle()) {
            effective = static_cast<int32_t>(preset.GetDword(name, static_cast<DWORD>(fallback), false));
        }
    }
    RegistryKey key;
    const bool created = OpenForLookup(key, root, path, write_back);
    if (!key.GetHandle())
        return effective;
    // Negative numbers survive the trip through DWORD: -1 is stored as 4294967295 and read back as
    // -1.
    return static_cast<int32_t>(key.GetDword(name, static_cast<DWORD>(effective), created));
}

std::string Settings::GetString(HKEY root, const std::string& section, const std::string& name,
                                const std::string& fallback, bool write_back) {
    const std::string path = SectionKey(section);
    std::string effective = fallback;
    {
        RegistryKey preset(HKEY_USERS, kDefaultUserPrefix + path, false);
        if (preset.GetHandle())
            effective = preset.GetString(name, fallback, false);
    }
    RegistryKey key;
    OpenForLookup(key, root, path, write_back);
    // Unlike numbers, a text whose key does not open answers the caller's own default.
    if (!key.GetHandle())
        return fallback;
    return key.GetString(name, effective, write_back);
}

void Settings::SetInt(HKEY root, const std::string& section, const std::string& name, int32_t value) {
    RegistryKey key(root, SectionKey(section), true);
    key.SetDword(name, static_cast<DWORD>(value));
}

void Settings::SetString(HKEY root, const std::string& section, const std::string& name,
                         const std::string& text) {
    RegistryKey key(root, SectionKey(section), true);
    key.SetString(name, text);
}

void Settings::GetRect(HKEY root, const std::string& section, const std::string& name, RECT& rect,
                       bool write_back) {
    const std::string text = GetString(root, section, name, "None", write_back);
    int x = 0, y = 0, width = 0, height = 0;
    // Catches anything after the fourth number: "10 20 300 200" converts 4 items and gives {10,
    // 20, 310, 220}, while "10 20 300 200 x" converts 5 and gives an empty rectangle.
    char rest = 0;
    // A text that is not four integers is no rectangle, like "None".
    if (text == "None" || std::sscanf(text.c_str(), "%d %d %d %d %c", &x, &y, &width, &height, &rest) != 4) {
        rect = {};
        return;
    }
    rect = {x, y, x + width, y + height};
}

void Settings::SetRect(HKEY root, const std::string& section, const std::string& name, const RECT& rect) {
    char text[64];
    // Width and height are stored instead of the right and bottom edges, as GetRect expects: {10,
    // 20, 310, 220} becomes "10 20 300 200".
    std::snprintf(text, sizeof text, "%d %d %d %d", rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top);
    SetString(root, section, name, text);
}

bool Settings::GetBinary(HKEY root, const std::string& section, const std::string& name, void* buffer,
                         int32_t& size) {
    // Refused before the cast to DWORD, which would turn a size of -1 into 4294967295.
    if (!buffer || size <= 0)
        return false;
    RegistryKey key(root, SectionKey(section), true);
    // Goes in as the buffer's capacity and comes back as the bytes read; the caller's size changes
    // only on success.
    DWORD bytes = static_cast<DWORD>(size);
    if (!key.GetBinary(name, buffer, &bytes, false))
        return false;
    size = static_cast<int32_t>(bytes);
    return true;
}

void Settings::SetBinary(HKEY root, const std::string& section, const std::string& name, const void* data,
                         int32_t size) {
    if (!data || size <= 0)
        return;
    RegistryKey key(root, SectionKey(section), true);
    key.SetBinary(name, data, static_cast<DWORD>(size));
}

bool Settings::ReadRegistryString(std::string& text, HKEY root, const std::string& key_path,
                                  const std::string& name) {
    // Here key_path is the whole path below root, not a section name. The caller's text is left
    // alone when the key does not open, but is overwritten once it does.
    RegistryKey key(root, key_path, false);
    if (!key.GetHandle())
        return false;
    text = key.GetString(name, "", false);
    return !text.empty();
}

bool Settings::WriteRegistryString(const std::string& text, HKEY root, const std::string& key_path,
                                   const std::string& name) {
    RegistryKey key(root, key_path, true);
    if (!key.GetHandle())
        return false;
    // A dropped write is no registration either.
    return key.SetString(name, text);
}

int32_t Settings::GetPreferenceFlag(const std::string& name) {
    return GetInt(HKEY_CURRENT_USER, GetPreferencesSection(), name, 0, true);
}

void Settings::Load() {
    _base_key = "Software\\" + GetCompanyName() + "\\" + GetProductFolderName() + "\\";
    _first_start_of_version = RecordInstallation();

    _install_folder = GetMainPath();
    if (_install_folder.empty())
        _install_folder = ParentFolderOfProgram();
    _install_folder = WithSeparator(_install_folder);
    CopyShippedAlbumPictures();
    _shared_files_folder = GetSharedFilesFolder();

    // On a fresh object this is the first call, which normalises the stored number, writes it back
    // and sets Timecode's rate, but rescales no duration.
    SetVideoStandard(GetInt(HKEY_CURRENT_USER, GetInstallSection(), "Video standard", 0, true));

    // Any text but "No" skips the move. The mark is written after the copying, so a move that was
    // cut short is done again at the next start.
    if (GetUserString(GetPreferencesSection(), "Registry keys moved", "No") == "No") {
        MoveRegistryKeys();
        SetUserString(GetPreferencesSection(), "Registry keys moved", "Yes");
    }

    LoadCachedPreferences();
    WriteTitlerHost();
}

void Settings::LoadCachedPreferences() {
    const char* prefs = GetPreferencesSection();
    _maximized = GetUserInt(prefs, "Maximized", 0);
    GetRect(HKEY_CURRENT_USER, prefs, "Window restored position", _restored_rect, true);
    _force_resolution = GetUserInt(prefs, "Force resolution", 0);
    _large_thumbnails = GetUserInt(prefs, "Large thumbnails", 0);
    _mode = GetUserInt(prefs, "Mode", 2);
    // Only the member is corrected: a stored 7 gives mode 2 here and is not rewritten in the
    // registry.
    if (_mode != 1 && _mode != 3)
        _mode = 2;
    _movie_view = GetUserInt(prefs, "Movie view", 1);
    if (_movie_view != 2 && _movie_view != 3)
        _movie_view = 1;
    _album_view = GetUserInt(prefs, "Album view", 0);
    _tool_tips = GetUserInt(prefs, "Tool tips", 1);
    _grabber_source = GetUserInt(prefs, "Grabber source", 0);
    _microphone_record_level = GetUserInt(prefs, "Microphone record level", 100);
    _midi_record_level = GetUserInt(prefs, "MIDI record level", 10);
    _use_own_audio_renderer = GetUserInt(prefs, "UseTalverneAudioRenderer", 0) == 1;
    _capture_video_format = GetUserInt(GetCaptureSection(), "Video format", 0) == 1;
}

void Settings::MoveRegistryKeys() {
    for (const char* section : kMovedTrees) {
        RegistryKey source(HKEY_LOCAL_MACHINE, SectionKey(section), false);
        if (source.GetHandle())
            source.CopyTreeTo(HKEY_CURRENT_USER, SectionKey(section), true);
    }
    for (const auto& moved : kMovedValues) {
        RegistryKey source(HKEY_LOCAL_MACHINE, SectionKey(moved.source_section), false);
        // Checked before CopyValueTo, which creates the destination key before it finds that there
        // is nothing to copy.
        if (!source.GetHandle())
            continue;
        for (const char* name : moved.names) {
            // The result is ignored, so a value missing at the source is skipped; one already
            // present at the destination is overwritten.
            source.CopyValueTo(HKEY_CURRENT_USER, SectionKey(moved.destination_section), name);
        }
    }
}

void Settings::WriteTitlerHost() {
    RegistryKey key(HKEY_CURRENT_USER, "Software\\" + GetCompanyName() + "\\TitleKiro\\", true);
    key.SetString("Host", GetProductFolderName());
}

void Settings::SetVideoStandard(int32_t standard) {
    // Before the first call the member holds no standard yet, so even a stored -1 is normalised.
    if (_standard_set_once && standard == _video_standard)
        return;
    // Read before SetStandardRate replaces it, since the stored durations were counted at this
    // rate.
    const int32_t old_rate = Timecode::GetFramesPerSecond();
    _video_standard = (standard == 1 || standard == 2) ? standard : 0;
    SaveVideoStandard();
    Timecode::SetFramesPerSample(1);
    Timecode::SetStandardRate(_video_standard != 0);

    const bool first_call = !_standard_set_once;
    _standard_set_once = true;
    // The stored durations already belong to the stored standard. Scaling them from whatever rate
    // Timecode had before the first call could change their length at a mere program start.
    if (first_call)
        return;
    const int32_t new_rate = Timecode::GetFramesPerSecond();
    for (const auto& duration : kScaledDurations) {
        RescaleDuration(duration.name, duration.seconds, old_rate, new_rate);
    }
}

void Settings::RescaleDuration(const std::string& name, int32_t seconds, int32_t old_rate, int32_t new_rate) {
    // The default is taken at the rate the value was counted in, so that a duration that was
    // never stored keeps its seconds like a stored one.
    const int32_t frames = GetUserInt(GetPreferencesSection(), name, seconds * old_rate);
    // Multiplying first keeps the fraction until the end: 45 frames from 30 to 25 give 1125 / 30 =
    // 37, while 45 / 30 * 25 would give 25. The old rate must not be 0.
    SetUserInt(GetPreferencesSection(), name, frames * new_rate / old_rate);
}

int32_t Settings::GetDuration(const std::string& section, const std::string& name, int32_t seconds) {
    // The seconds only form the default; a stored value is already a frame count and is not
    // converted here.
    return GetUserInt(section, name, seconds * Timecode::GetFramesPerSecond());
}

int32_t Settings::GetStoredVideoStandard() {
    // Asks the registry, not _video_standard, and answers the number without normalising it.
    return GetInt(HKEY_CURRENT_USER, GetInstallSection(), "Video standard", 0, true);
}

void Settings::SaveVideoStandard() {
    SetUserInt(GetInstallSection(), "Video standard", _video_standard);
}

int32_t Settings::GetReset() {
    return GetUserInt(GetPreferencesSection(), "Reset", 0);
}

void Settings::SetReset(int32_t reset) {
    SetUserInt(GetPreferencesSection(), "Reset", reset);
}

}  // namespace fw
