/*
 * Keeps the RealMedia output options in the user's settings and runs the output panel that works
 * from them. The rm_settings functions read and write one value each, supplying a default on
 * reading, while the audience rates live only in memory behind a lock. CommitFormat turns the
 * stored options into a MovieFormat, and both descriptions call it first, so they reflect what the
 * options page last stored. The size estimate reads the targets and the rate mode directly from
 * the settings.
 */
#include "app/export/realmedia_conformer.h"

#include <cstdio>
#include <mutex>

#include "app/export/wm_profiles.h"
#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Every RealMedia value is stored under this name; changing it would leave existing settings
// unread.
constexpr const char* kSection = "RealMedia";

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

}  // namespace

namespace rm_settings {

namespace {
// Guards g_rates, which is read and written only through the two functions below.
std::mutex g_rates_lock;
// Starts as a copy of the constant table. Changes last only as long as the process, since nothing
// here stores them.
double g_rates[kTargets] = {kRealMediaTargetRates[0], kRealMediaTargetRates[1], kRealMediaTargetRates[2],
                            kRealMediaTargetRates[3], kRealMediaTargetRates[4], kRealMediaTargetRates[5],
                            kRealMediaTargetRates[6], kRealMediaTargetRates[7], kRealMediaTargetRates[8]};
}  // namespace

// A target outside the table has rate 0, so an estimate made with it comes to nothing.
double GetAudienceRate(int target) {
    if (target < 0 || target >= kTargets) return 0.0;
    std::lock_guard hold(g_rates_lock);
    return g_rates[target];
}
// An index outside the table is ignored.
void SetAudienceRate(int target, double rate) {
    if (target < 0 || target >= kTargets) return;
    std::lock_guard hold(g_rates_lock);
    g_rates[target] = rate;
}

// With no name stored, derives one from the movie's path by swapping its extension. The extension
// is sought in the file name alone, so a dot in a folder name is not mistaken for one.
std::string GetRealMediaFileName(Settings& settings) {
    std::string path = settings.GetString(HKEY_CURRENT_USER, kSection, "Render filename", "", true);
    if (path.empty()) {
        const std::string movie = settings.GetMovieFile();
        const std::string_view ext = ExtensionOf(FileNameOf(movie));
        path = movie.substr(0, movie.size() - ext.size()) + Text(ids::kRealMediaFileExtension);
        // Storing the derived name fixes it: later calls return it even after the movie file
        // changes, until another name is set.
        SetRealMediaFileName(settings, path);
    }
    return path;
}
void SetRealMediaFileName(Settings& settings, const std::string& path) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Render filename", path);
}
std::string GetRealMediaTitle(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Title", "", true);
}
void SetRealMediaTitle(Settings& settings, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Title", text);
}
// The default is worked out on each call, so an author never stored follows the registered user
// name.
std::string GetRealMediaAuthor(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Author", wm_settings::RegisteredUserName(settings), true);
}
void SetRealMediaAuthor(Settings& settings, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Author", text);
}
std::string GetRealMediaCopyright(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Copyright", wm_settings::DefaultCopyright(settings), true);
}
void SetRealMediaCopyright(Settings& settings, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Copyright", text);
}
int32_t GetRealMediaEmphasizeAudio(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Emphasize audio", 1, true);
}
void SetRealMediaEmphasizeAudio(Settings& settings, int32_t on) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Emphasize audio", on);
}
int32_t GetRealMediaPlayerCompatibility(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Real player compatibility", 6, true);
}
void SetRealMediaPlayerCompatibility(Settings& settings, int32_t version) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Real player compatibility", version);
}
std::string GetRealMediaKeywords(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Keywords", "", true);
}
void SetRealMediaKeywords(Settings& settings, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Keywords", text);
}
// Each quality defaults to a choice of its own list: the video list's normal motion and the
// sound list's music.
std::string GetRealMediaVideoQuality(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Video quality", Text(ids::kRealVideoNormal), true);
}
// The displayed text itself is stored. CommitFormat compares it with the "no video" resource
// string, so it has to match that string exactly for the video to be switched off.
void SetRealMediaVideoQuality(Settings& settings, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Video quality", text);
}
std::string GetRealMediaAudioQuality(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Audio quality", Text(ids::kRealAudioMusic), true);
}
void SetRealMediaAudioQuality(Settings& settings, const std::string& text) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Audio quality", text);
}
// A position in the options page's size choices. CommitFormat does not read it, but takes the
// separately stored width and height, so the page has to write all three.
int32_t GetRealMediaVideoSize(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Video size", 1, true);
}
void SetRealMediaVideoSize(Settings& settings, int32_t size) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Video size", size);
}
// 0 means a clip for several connections, which EstimateOutputSize counts as larger.
int32_t GetRealMediaSingleRate(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Single rate stream", 0, true);
}
void SetRealMediaSingleRate(Settings& settings, int32_t on) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Single rate stream", on);
}
// Each target has its own value, "Target 0", "Target 1" and so on. Only target 1 defaults to on,
// so fresh settings have exactly one audience.
int32_t GetRealMediaTarget(Settings& settings, int target) {
    const std::string name = "Target " + std::to_string(target);
    return settings.GetInt(HKEY_CURRENT_USER, kSection, name, target == 1 ? 1 : 0, true);
}
void SetRealMediaTarget(Settings& settings, int target, int32_t on) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Target " + std::to_string(target), on);
}
int32_t GetRealMediaWidth(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Width", 160, true);
}
void SetRealMediaWidth(Settings& settings, int32_t width) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Width", width);
}
int32_t GetRealMediaHeight(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Height", 120, true);
}
void SetRealMediaHeight(Settings& settings, int32_t height) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Height", height);
}

}  // namespace rm_settings

// The titles are drawn only once the window exists; a failed creation returns before that.
bool RealMediaConformer::CreatePanel(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create("RealMediaConformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN)) {
        return false;
    }
    DrawTitles();
    return true;
}

// The skin is held only during setup, and each path after a successful load frees it. The labels
// are created before the final FreeSkin, while the skin is still loaded.
bool RealMediaConformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("RealMediaConformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    CreateLabel(kWindowsMediaTitle, 0x5A5A5A);
    CreateLabel(kRealMediaTitle, 0x646464);
    FreeSkin();
    return true;
}

std::string RealMediaConformer::GetFileExtension() {
    return Text(ids::kRealMediaFileExtension);
}
std::string RealMediaConformer::GetFileFilter() {
    return Text(ids::kRealMediaFilter);
}
std::string RealMediaConformer::GetDoneText() {
    return Text(ids::kRealMediaDone);
}
std::string RealMediaConformer::GetRenderingText() {
    return Text(ids::kRealMediaStarted);
}

// Without settings the format keeps its current name. Reading the name can also store one, when
// none was set before.
void RealMediaConformer::LoadPanelSettings() {
    if (Settings* settings = GetSettings()) {
        _format.SetName(rm_settings::GetRealMediaFileName(*settings));
    }
}

void RealMediaConformer::ShowOptions() {
    ShowOutputOptions(4);
}

// Overwrites the stream fields of the given format from the settings; without settings it leaves
// the format untouched.
void RealMediaConformer::CommitFormat(MovieFormat& format) {
    Settings* settings = GetSettings();
    if (!settings) {
        return;
    }
    format.SetVideoEnabled(rm_settings::GetRealMediaVideoQuality(*settings) != Text(ids::kNoVideoChoice));
    format.SetVideoCompression("RealMedia Stream");
    format.SetFrameSize(rm_settings::GetRealMediaWidth(*settings), rm_settings::GetRealMediaHeight(*settings));
    format.SetAudioEnabled(rm_settings::GetRealMediaAudioQuality(*settings) != Text(ids::kNoAudioChoice));
    format.SetAudioCompression(std::string());
    // The sound is fixed at 22050 Hz, 16 bits and two channels whatever quality is chosen, which
    // is 22050 * 2 * 2 = 88200 bytes a second.
    format.SetPcm(22050, 16, 2);
}

// Storing the name as well lets LoadPanelSettings restore it, in place of one derived from the
// movie.
void RealMediaConformer::SetOutputFileName(const std::string& name) {
    Conformer::SetOutputFileName(name);
    if (Settings* settings = GetSettings()) {
        rm_settings::SetRealMediaFileName(*settings, name);
    }
}

// Commits first, because _format may predate the last change of the options. The result has two
// lines, such as "240 x 180" above the quality text.
std::string RealMediaConformer::GetVideoDescription() {
    CommitFormat(_format);
    if (!_format.IsVideoEnabled()) {
        return Text(ids::kStreamOffSummary);
    }
    Settings* settings = GetSettings();
    char size[64];
    std::snprintf(size, sizeof size, "%d x %d\n", _format.GetWidth(), _format.GetHeight());
    return size + (settings ? rm_settings::GetRealMediaVideoQuality(*settings) : std::string());
}

std::string RealMediaConformer::GetAudioDescription() {
    CommitFormat(_format);
    Settings* settings = GetSettings();
    // Missing settings are reported as sound off, because the quality text could not be read.
    if (!_format.IsAudioEnabled() || !settings) {
        return Text(ids::kStreamOffSummary);
    }
    return rm_settings::GetRealMediaAudioQuality(*settings);
}

// Multiplies the movie's length in seconds by a rate per second. With a target rate of 100 and a
// single-rate clip, 900 frames at 30 a second give 30 * 100000 = 3000000.
double RealMediaConformer::EstimateOutputSize() {
    Settings* settings = GetSettings();
    double rate = 1.0;
    for (int target = 0; settings && target < rm_settings::kTargets; ++target) {
        if (rm_settings::GetRealMediaTarget(*settings, target) != 0) {
            // Later targets overwrite earlier ones, so the highest set target decides. With none
            // set, the rate stays at 1.
            rate = rm_settings::GetAudienceRate(target);
        }
    }
    rate *= 1000;
    // A clip for several connections counts 3.1 times, turning the 3000000 of the example into
    // 9300000. Missing settings are treated the same way.
    if (!settings || rm_settings::GetRealMediaSingleRate(*settings) == 0) {
        rate *= 3.1;
    }
    ClipList* clips = GetMovieClipList();
    const double frames = clips ? clips->GetDuration().GetValue() : 0;
    const int fps = Timecode::GetFramesPerSecond();
    // The frame count is a double, so part seconds count: 45 frames at 30 a second are 1.5. A
    // frame rate of zero gives 0 instead of a division by zero.
    return fps > 0 ? frames / fps * rate : 0;
}

}  // namespace fw
