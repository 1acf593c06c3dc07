// Audio CDs the program has seen, with their titles and track lengths, the titles that the CD
// player's own file knows, and the volume names of the music library.

#include "app/foundation/settings.h"
#include "app/foundation/astring.h"
#include "platform/system/ini_file.h"
#include "platform/system/user_folders.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr size_t kMaxIniText = 255;

// Cuts by bytes: a text of 300 comes back as its first 255, a shorter one unchanged.
std::string Limited(std::string text) {
    if (text.size() > kMaxIniText)
        text.resize(kMaxIniText);
    return text;
}

}  // namespace

// One section per disc holds its title, its track count and its track lengths.
std::string Settings::GetCdTitleKey(const std::string& disc_id) {
    return std::string("Cd titles\\") + disc_id;
}

std::string Settings::GetSmartSoundCdKey(const std::string& volume_id) {
    return std::string("SmartSound CDs\\") + volume_id;
}

// The index counts from 0 and the shown number from 1, so index 0 gives track 1. The result also
// names the registry values of the track lengths, so stored lengths are found only while the
// pattern text stays the same.
std::string Settings::GetDefaultTrackName(int32_t track_index) {
    AString name;
    name.FormatResource(ids::kTrackNamePattern, track_index + 1);
    return name;
}

std::string Settings::GetCdPlayerIniPath() {
    // The folder of the system's own profile files is the program's configuration folder here.
    const std::string folder = GetUserFolder(UserFolder::kConfig);
    if (folder.empty())
        return "";
    return folder + "/cdplayer.ini";
}

std::string Settings::GetCdPlayerTitle(const std::string& disc_id) {
    const std::string path = GetCdPlayerIniPath();
    if (path.empty())
        return "";
    return Limited(IniFile(path).GetString(disc_id, "title", ""));
}

// A stored title wins over the CD player's file. An empty stored title counts as none, so storing
// "" brings the file's title back.
std::string Settings::GetCdTitle(const std::string& disc_id) {
    const std::string title = GetUserString(GetCdTitleKey(disc_id), "Title", "");
    return title.empty() ? GetCdPlayerTitle(disc_id) : title;
}

void Settings::SetCdTitle(const std::string& disc_id, const std::string& title) {
    SetUserString(GetCdTitleKey(disc_id), "Title", title);
}

int32_t Settings::GetCdTrackCount(const std::string& disc_id) {
    return GetUserInt(GetCdTitleKey(disc_id), "Num tracks", 0);
}

void Settings::SetCdTrackCount(const std::string& disc_id, int32_t count) {
    SetUserInt(GetCdTitleKey(disc_id), "Num tracks", count);
}

// True only when the count is positive and every track has a length. On false, `lengths` may be
// partly filled: with a count of 3 and the second length missing, it holds one entry.
bool Settings::GetCdTrackLengths(const std::string& disc_id, std::vector<uint32_t>& lengths) {
    lengths.clear();
    const int32_t count = GetCdTrackCount(disc_id);
    const std::string section = GetCdTitleKey(disc_id);
    for (int32_t i = 0; i < count; ++i) {
        // The default of -1 marks a missing value, so a stored length of 0 still counts as
        // present.
        const int32_t length = GetInt(HKEY_CURRENT_USER, section, GetDefaultTrackName(i), -1, false);
        if (length < 0)
            return false;
        lengths.push_back(static_cast<uint32_t>(length));
    }
    return count > 0;
}

// Leaves "Num tracks" alone. Unless SetCdTrackCount stores the count as well, GetCdTrackLengths
// does not see these values.
void Settings::SetCdTrackLengths(const std::string& disc_id, const std::vector<uint32_t>& lengths) {
    const std::string section = GetCdTitleKey(disc_id);
    for (size_t i = 0; i < lengths.size(); ++i) {
        SetInt(HKEY_CURRENT_USER, section, GetDefaultTrackName(static_cast<int32_t>(i)),
               static_cast<int32_t>(lengths[i]));
    }
}

bool Settings::HasCdTrackLengths(const std::string& disc_id) {
    std::vector<uint32_t> scratch;
    return GetCdTrackLengths(disc_id, scratch);
}

void Settings::GetCdTrackNames(const std::string& disc_id, std::vector<std::string>& names) {
    names.clear();
    const int32_t count = GetCdTrackCount(disc_id);
    if (count <= 0)
        return;
    names.resize(static_cast<size_t>(count));
    const std::string path = GetCdPlayerIniPath();
    for (int32_t i = 0; i < count; ++i) {
        // The file's keys count from 0, unlike the default names. With two tracks and only key "0"
        // filled, the first takes the file's name and the second the default name for track 2.
        std::string name =
            path.empty() ? "" : Limited(IniFile(path).GetString(disc_id, std::to_string(i), ""));
        names[static_cast<size_t>(i)] = name.empty() ? GetDefaultTrackName(i) : name;
    }
}

namespace {

// The discs below "Cd titles" in the order the registry gives them.
std::vector<std::string> KnownDiscs(const std::string& titles_key) {
    std::vector<std::string> discs;
    RegistryKey titles(HKEY_CURRENT_USER, titles_key, false);
    if (!titles.GetHandle())
        return discs;
    std::string name;
    for (DWORD index = 0; titles.EnumKey(index, name); ++index)
        discs.push_back(name);
    return discs;
}

}  // namespace

// Lists stored titles only, without those of the CD player's file. Untitled discs are skipped, so
// a position here is no index into the discs.
void Settings::GetCdTitles(std::vector<std::string>& titles) {
    titles.clear();
    for (const auto& disc : KnownDiscs(SectionKey(GetCdTitlesSection()))) {
        std::string title = GetUserString(GetCdTitleKey(disc), "Title", "");
        if (!title.empty())
            titles.push_back(std::move(title));
    }
}

std::string Settings::FindCdByTitle(const std::string& title) {
    // An untitled disc reads as "", so an empty search would match the first of them.
    if (title.empty())
        return "";
    for (const auto& disc : KnownDiscs(SectionKey(GetCdTitlesSection()))) {
        if (GetUserString(GetCdTitleKey(disc), "Title", "") == title)
            return disc;
    }
    return "";
}

// Compares with the stored title alone, so a title known just from the CD player's file does not
// match.
bool Settings::IsKnownCd(const std::string& disc_id, const std::string& title) {
    if (!HasCdTrackLengths(disc_id))
        return false;
    return GetUserString(GetCdTitleKey(disc_id), "Title", "") == title;
}

std::string Settings::GetSmartSoundCdVolume(const std::string& volume_id) {
    return GetUserString(GetSmartSoundCdKey(volume_id), "Volume", "");
}

void Settings::SetSmartSoundCdVolume(const std::string& volume_id, const std::string& name) {
    SetUserString(GetSmartSoundCdKey(volume_id), "Volume", name);
}

}  // namespace fw
