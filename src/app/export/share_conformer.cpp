/*
 * Makes a movie file and sends it with two pictures to a web sharing service. StartRenderFile
 * first asks the service for a video identifier and FTP login, then renders the movie or reuses
 * the file of the last share. RenderFileStep follows the rendering, and StartUpload connects,
 * draws the pictures and starts a thread that runs UploadThread. The thread does not touch the
 * window: it leaves texts and numbers in the notice members and posts a message, and
 * ApplyUploadNotice shows them on the UI thread. An empty _video_id means there is nothing to
 * upload, and _cancel and _uploading coordinate the shutdown in EndUpload.
 */
#include "app/export/share_conformer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/message_box.h"
#include "components/imaging/file_dib.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/internet.h"
#include "platform/system/paths.h"
#include "platform/ui/messages.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr const char* kSection = "Web share";
constexpr uint32_t kWindowKey = 0x00FF00;
constexpr uint32_t kPreviewKey = 0xB4B4B4;
constexpr uint32_t kThumbnailKey = 0xFF7800;
// The share list: the clip list of the last upload, kept as the movie's preserve list of the
// web-share output kind.
constexpr int kShareListSlot = 7;

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Replaces the first placeholder as plain text instead of passing the pattern to printf, so
// percent signs in the value do no harm. A pattern without a placeholder comes back unchanged.
std::string Formatted(UINT id, const std::string& value) {
    std::string pattern = Text(id);
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.replace(at, 2, value);
}

std::string FormattedNumber(UINT id, long long value) {
    std::string pattern = Text(id);
    const auto at = pattern.find("%d");
    return at == std::string::npos ? pattern : pattern.replace(at, 2, std::to_string(value));
}

std::string Lower(std::string text) {
    // The cast matters for characters beyond ASCII: tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A folder of the same name does not count, nor does an empty path.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that can't be examined counts as 0 bytes, so it adds nothing to the upload total.
uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The extension is looked for in the file name alone, so a dot in a folder name is left in place.
// "tmp.d/My.Film.mpg" becomes "tmp.d/My.Film".
std::string WithoutExtension(const std::string& path) {
    const std::string_view ext = ExtensionOf(FileNameOf(path));
    return path.substr(0, path.size() - ext.size());
}

// A request address that is empty or no more than the web scheme and its colon.
bool IsBareScheme(const std::string& address) {
    std::string text = Lower(address);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    return text.empty() || text == "http:" || text == "https:" || text == "http://" || text == "https://";
}

// The query strings wrap texts in single quotes, so a quote inside one is doubled to keep it from
// ending the value early: "it's" becomes "it''s".
std::string DoubledQuotes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

// Missing settings count as a refusal, so the secure connection stays required.
bool PlainTransfersAllowed() {
    Settings* settings = GetSettings();
    return settings && share_settings::GetPlainTransfers(*settings);
}

// The host of a web address, for the message that names the server.
std::string HostOf(const std::string& address) {
    // Skips past "://" when there is one and stops at a port, path or query. A bare server name
    // without a scheme is returned whole.
    size_t begin = address.find("://");
    begin = begin == std::string::npos ? 0 : begin + 3;
    const size_t end = address.find_first_of(":/?", begin);
    return address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string LanguageCode() {
    Settings* settings = GetSettings();
    return settings ? settings->GetLanguage().substr(0, 2) : std::string();
}

}  // namespace

// ---- Settings and answers ---------------------------------------------------------------------------------

namespace share_settings {
std::string GetServiceName(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Service name", "reelhaven.example", true);
}
void SetServiceName(Settings& settings, const std::string& name) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Service name", name);
}
std::string GetServiceAddress(Settings& settings) {
    return settings.GetString(HKEY_CURRENT_USER, kSection, "Service address", "https://www.reelhaven.example", true);
}
void SetServiceAddress(Settings& settings, const std::string& address) {
    settings.SetString(HKEY_CURRENT_USER, kSection, "Service address", address);
}
bool GetPlainTransfers(Settings& settings) {
    return settings.GetInt(HKEY_CURRENT_USER, kSection, "Allow plain transfers", 0, true) != 0;
}
void SetPlainTransfers(Settings& settings, bool allowed) {
    settings.SetInt(HKEY_CURRENT_USER, kSection, "Allow plain transfers", allowed ? 1 : 0);
}
}  // namespace share_settings

// Returns the text that follows the key on its line, without surrounding blanks, or an empty
// string when the key is missing. From "Max Space: 20480 <br>" the key "Max Space:" gives "20480".
// The key is matched with its exact case, and the first occurrence counts.
std::string ParseShareAnswer(const std::string& answer, const std::string& key) {
    const auto at = answer.find(key);
    if (key.empty() || at == std::string::npos) return std::string();
    size_t begin = at + key.size();
    while (begin < answer.size() && (answer[begin] == ' ' || answer[begin] == '\t')) ++begin;
    // The answer may contain HTML, so a tag ends the value just as a line break does.
    size_t end = answer.find_first_of("<\n\r", begin);
    if (end == std::string::npos) end = answer.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(answer[end - 1]))) --end;
    return answer.substr(begin, end - begin);
}

// Looks for "success" as a whole word in any case. "Upload: SUCCESS!" counts, while "unsuccessful"
// and "successfully" do not, because a letter touches the word on at least one side. A rejected
// match does not end the search.
bool ShareAnswerReportsSuccess(const std::string& answer) {
    const std::string text = Lower(answer);
    const std::string word = "success";
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
        const size_t after = at + word.size();
        const bool ends = after >= text.size() || !std::isalpha(static_cast<unsigned char>(text[after]));
        if (starts && ends) return true;
    }
    return false;
}

// Converts the space granted by the service into a playing time, plus 30 seconds of tolerance. For
// 10240 KB this is 10485760 bytes times 0.000025, or 262 whole seconds, and 292 with the
// tolerance. The product is formed in double because the byte count can exceed 32 bits.
int32_t ShareAllowedSeconds(int32_t max_space_kb) {
    return static_cast<int32_t>(static_cast<double>(max_space_kb) * 1024 * 0.000025) + 30;
}

// ---- The panel --------------------------------------------------------------------------------------------

ShareConformer::ShareConformer() = default;

// The upload thread works on this object's members, so it must have ended before they are
// destroyed.
ShareConformer::~ShareConformer() {
    EndUpload();
}

bool ShareConformer::CreatePanel(CWnd* parent, int x, int y) {
    return SkinnedWnd::Create("ShareConformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN);
}

// May run again on an existing panel: the preview and the button are created only while they have
// no window. Failing to create either does not fail the panel; only the skin and the base class
// decide. The skin is freed last because both controls are built from it.
bool ShareConformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("ShareConformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    if (!_preview.GetSafeHwnd() && _preview.CreateFromSkin(kPreviewId, this, _skin, kWindowKey, kPreviewKey)) {
        RECT rect{};
        _preview.GetClientRect(&rect);
        _preview.SetBorder(rect, 1);
        // Forgetting the name makes the next Step see a difference from a non-empty movie name and
        // draw the new preview.
        _preview_name.clear();
    }
    if (!_thumbnail_button.GetSafeHwnd() &&
        !_thumbnail_button.CreateFromSkin(0, kThumbnailCommand, 0, this, _skin, kWindowKey, kThumbnailKey,
                                          &_background_image, DibButton::kNoOffset, false, false)) {
        TracePrintf("ShareConformer::InitializeSkin - no button %u\n", kThumbnailSkinId);
    }
    FreeSkin();
    return true;
}

// The upload thread posts kUploadNotice, so its news is handled here on the thread that owns the
// window.
LRESULT ShareConformer::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kUploadNotice) {
        ApplyUploadNotice();
        return 0;
    }
    return Conformer::WindowProc(message, wparam, lparam);
}

BOOL ShareConformer::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kThumbnailCommand) {
        OnThumbnailButton();
        return TRUE;
    }
    return Conformer::OnCommand(wparam, lparam);
}

void ShareConformer::LoadPanelSettings() {
    _format.SetWebFormat();
}

std::string ShareConformer::GetFileExtension() {
    return ".mpg";
}
std::string ShareConformer::GetFileFilter() {
    return Text(ids::kShareFileFilter);
}
std::string ShareConformer::GetReadyText() {
    return Text(ids::kShareReady);
}
std::string ShareConformer::GetDoneText() {
    return Text(ids::kShareDone);
}
std::string ShareConformer::GetRenderingText() {
    return Text(ids::kShareRendering);
}

std::string ShareConformer::GetServiceName() {
    Settings* settings = GetSettings();
    return settings ? share_settings::GetServiceName(*settings) : std::string();
}

// An address in the string resources wins. If it is empty or just a scheme, the configured service
// address is joined with the default path, after its trailing slashes are removed so that the
// path's own slash is not doubled.
std::string ShareConformer::GetRequestAddress(UINT string_id, const char* default_path) {
    const std::string address = Text(string_id);
    if (!IsBareScheme(address)) return address;
    Settings* settings = GetSettings();
    std::string home = settings ? share_settings::GetServiceAddress(*settings) : std::string();
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home + default_path;
}

std::string ShareConformer::GetWebAddress() {
    return GetRequestAddress(ids::kShareHomeAddress, "") + "/default.asp?Language=" +
           EncodeUrlQueryValue(LanguageCode());
}

// Ids outside this table keep their value.
void ShareConformer::MapTooltipId(int& id) {
    switch (id) {
        case 2178: id = ids::kShareThumbnailToolTip; break;
        case 2179: id = ids::kSharePlayToolTip; break;
        case 2180: id = ids::kKindWebToolTip; break;
        case 2187: id = ids::kShareWebToolTip; break;
        default: break;
    }
}

// ---- The output file ---------------------------------------------------------------------------------------

bool ShareConformer::AskOutputFileName() {
    // Always the same name for the same movie, so that a second share of an unchanged movie finds
    // the file it made before.
    const std::string folder = GetAssetManager().GetTemporaryFolder();
    const std::string name = folder + FileTitleOf(GetMovieName()) + ".mpg";
    std::error_code error;
    // The overload with an error code does not throw for a path it can't resolve; the name is then
    // used as it was built.
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    SetOutputFileName(error ? name : absolute.string());
    return true;
}

// Step compares _last_movie_name with the name the preview was drawn for, so storing a new one
// here also leads to a redraw.
void ShareConformer::UpdateDefaultOutputName() {
    AskOutputFileName();
    _last_movie_name = GetOutputFileName();
}

int32_t ShareConformer::MovieSeconds() {
    ClipList* clips = GetMovieClipList();
    return clips ? clips->GetDuration().GetTotalSeconds() : 0;
}

// Prefers the size measured from a finished file as long as the movie still has the length it had
// then. Otherwise it multiplies the data rate by the playing time: 250 frames at 25 frames per
// second count as 10 seconds of data.
double ShareConformer::EstimateOutputSize() {
    ClipList* clips = GetMovieClipList();
    const int32_t length = clips ? clips->GetDuration().GetValue() : 0;
    if (_measured_size > 0 && _made_movie_length == length) {
        return _measured_size;
    }
    // The old measurement is dropped for good, so returning to the former length gives an estimate
    // until a file is measured again.
    _measured_size = 0;
    _made_file_name.clear();
    const int fps = Timecode::GetFramesPerSecond();
    return fps > 0 ? _format.GetTotalDataRate() * length / fps : 0;
}

// Redraws only when the movie name has changed, since this runs repeatedly.
void ShareConformer::Step() {
    if (_last_movie_name != _preview_name) {
        _preview_name = _last_movie_name;
        RedrawPreview();
    }
    Conformer::Step();
}

void ShareConformer::RedrawPreview() {
    if (!_preview.GetSafeHwnd()) return;
    Movie* movie = GetMovie();
    ClipList* clips = GetMovieClipList();
    if (!movie || !clips) {
        _preview.SetClip(nullptr, 0, true);
        return;
    }
    const Timecode position = movie->GetShareThumbnailTime();
    Clip* clip = clips->FindClipAt(position, track::kVideo1, asset_kind::kNotTransition);
    // The preview wants a time inside the clip: position 120 in a clip that starts at 100 is shown
    // at 20. Without a clip at that position the preview is emptied.
    _preview.SetClip(clip, clip ? Timecode(position - clip->GetStart(false)) : Timecode(0), true);
}

// The current playing position becomes the thumbnail time, which MakeThumbnails later uses for the
// uploaded pictures.
void ShareConformer::OnThumbnailButton() {
    if (Movie* movie = GetMovie()) {
        movie->SetShareThumbnailTime(movie->GetPosition());
    }
    RedrawPreview();
}

// ---- Rendering -----------------------------------------------------------------------------------------------

std::string ShareConformer::MakeVideoIdQuery(const std::string& name, const std::string& description, int32_t size,
                                             double seconds) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "&iVideoFileSize=%d&fVideoSeconds=%.2f&Language=", size, seconds);
    // Quotes are doubled before the URL encoding, while the enclosing quotes are added outside it.
    // A size of 1500000 and 10 seconds add "&iVideoFileSize=1500000&fVideoSeconds=10.00&Language="
    // and the language code.
    return "?sVideoName='" + EncodeUrlQueryValue(DoubledQuotes(name)) + "'&sVideoDescription='" +
           EncodeUrlQueryValue(DoubledQuotes(description)) + "'" + numbers + EncodeUrlQueryValue(LanguageCode());
}

std::string ShareConformer::MakeCompletionUrl(const std::string& thumbnail, const std::string& mpeg) {
    return GetRequestAddress(ids::kShareCompleteAddress, "/MyVideos/UploadComplete.asp") +
           "?iVideoId=" + EncodeUrlQueryValue(_video_id) + "&sThumbnailFile='" + EncodeUrlQueryValue(thumbnail) +
           "'&sMpegFile='" + EncodeUrlQueryValue(mpeg) + "'&sRealMediaFile=''&sWindowsMediaFile=''&Language=" +
           EncodeUrlQueryValue(LanguageCode());
}

// The FTP connection was built on the internet session, so it has to go first.
void ShareConformer::CloseHandles() {
    _ftp.reset();
    _internet.reset();
}

// Asks the service for an identifier and the login for the upload, repeating as long as the user
// agrees. The members are filled only after the length and all required answers have been checked,
// so any failure leaves _video_id empty and StartUpload then does nothing.
bool ShareConformer::RequestVideoId(const std::string& name, const std::string& description, int32_t size,
                                    double seconds) {
    _cancel = 0;
    CloseHandles();
    _video_id.clear();
    const std::string address = GetRequestAddress(ids::kShareVideoIdAddress, "/MyVideos/VideoIDRequest.asp") +
                                MakeVideoIdQuery(name, description, size, seconds);
    std::string answer;
    for (;;) {
        if (!_internet) _internet = std::make_unique<InternetSession>(kAgent);
        // Read again for each attempt, so a setting changed between two tries takes effect.
        _internet->RequireSecure(!PlainTransfersAllowed());
        if (_internet->IsOpen() && _internet->ReadUrl(address, answer)) break;
        TracePrintf("ShareConformer::InitFileUpload: the identifier request failed: %s\n",
                    _internet->GetLastError().c_str());
        // Asking again would not make the service secure: the user is told, and nothing is sent.
        if (_internet->WasRefusedAsInsecure()) {
            ShowMessageBox(Formatted(ids::kShareNotSecure, HostOf(address)), std::string(), MB_OK | MB_ICONEXCLAMATION,
                           this);
            CloseHandles();
            return false;
        }
        if (ShowMessageBox(Text(ids::kShareConnectFailed), std::string(), MB_YESNO | MB_ICONQUESTION, this) != IDYES) {
            CloseHandles();
            return false;
        }
    }
    const std::string server = ParseShareAnswer(answer, "FTPServer:");
    const std::string video_id = ParseShareAnswer(answer, "Video ID:");
    const std::string user = ParseShareAnswer(answer, "UserID:");
    std::string password = ParseShareAnswer(answer, "Password:");
    const std::string max_space = ParseShareAnswer(answer, "Max Space:");
    std::fill(answer.begin(), answer.end(), '\0');
    // A missing limit takes the default, while one that is not a number becomes 0 and allows just
    // the 30 seconds of tolerance.
    _max_space_kb = max_space.empty() ? kDefaultMaxSpaceKb : static_cast<int32_t>(std::atoi(max_space.c_str()));
    TracePrintf("ShareConformer::InitFileUpload: Video Name = \"%s\", Video ID = \"%s\", Max Space in KB = \"%s\"\n",
                name.c_str(), video_id.c_str(), max_space.c_str());
    const int32_t allowed = ShareAllowedSeconds(_max_space_kb);
    // The message names whole minutes, rounded down: 292 allowed seconds are shown as 4.
    if (allowed < MovieSeconds()) {
        ShowMessageBox(FormattedNumber(ids::kShareTooLong, allowed / 60), std::string(), MB_OK | MB_ICONEXCLAMATION,
                       this);
        std::fill(password.begin(), password.end(), '\0');
        CloseHandles();
        return false;
    }
    // The session served only this request; StartUpload opens its own for the transfer.
    CloseHandles();
    if (server.empty() || video_id.empty() || user.empty() || password.empty()) {
        std::fill(password.begin(), password.end(), '\0');
        return false;
    }
    _ftp_server = server;
    _video_id = video_id;
    _ftp_user = user;
    _ftp_password = std::move(password);
    return true;
}

// Runs once at the start of the render step and decides what RenderFileStep will do. _rendering
// stays false when no identifier was given or the old file can be reused, and becomes true only if
// the base class really began to render.
void ShareConformer::StartRenderFile() {
    _rendering = false;
    const std::string output = GetOutputFileName();
    const int32_t seconds = MovieSeconds();
    const double bytes = _format.GetTotalDataRate() * seconds;
    // Limited before the cast, because converting a double beyond the range of int32_t is
    // undefined.
    const int32_t size = static_cast<int32_t>(std::min(bytes, static_cast<double>(INT32_MAX)));
    if (!RequestVideoId(FileTitleOf(output), std::string(), size, seconds)) {
        // Nothing is made: the render step ends at once and the make without an upload.
        SetStatus(Text(ids::kShareNoVideoId), true, true);
        DiscardWorkingFile();
        return;
    }
    Movie* movie = GetMovie();
    ClipList* shared = movie ? movie->GetPreserveList(kShareListSlot) : nullptr;
    ClipList* clips = GetMovieClipList();
    // The stored list is the copy that StartUpload made at the last share. Equal clips alone are
    // not enough, since the temporary file may have been removed meanwhile.
    if (shared && clips && shared->Equals(*clips) && FileExists(output)) {
        // The movie is the one shared last time, and its file is still there.
        DiscardWorkingFile();
        return;
    }
    Conformer::StartRenderFile();
    _rendering = GetState() == RENDER_FILE;
}

// Returns true while it wants to be called again and false when the step is over, whether it
// succeeded or failed. When nothing was rendered it goes straight to the closing work and measures
// the file without committing it.
bool ShareConformer::RenderFileStep() {
    if (GetState() != RENDER_FILE) {
        return false;
    }
    bool failed = false;
    if (_rendering) {
        if (!CheckSpaceWhileMaking()) {
            _rendering = false;
            return false;
        }
        FileJob* file = GetFileMaker();
        // A negative position means the writer has ended, well or badly; a missing file maker is
        // treated the same way and counts as a failure.
        const int32_t position = file ? file->GetPositionValue().GetValue() : -1;
        if (position >= 0) {
            if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
                player->SetProgress(position);
            FollowRenderPosition(position);
            return true;
        }
        // Asked before the file maker is stopped below, so the verdict belongs to the rendering
        // itself.
        failed = !file || file->HasFailed();
    }
    if (_file_maker) {
        _file_maker->Stop();
    }
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->Seek(0);
    EndProgress();
    if (_rendering) {
        // Cleared before the checks, so that each of the exits below leaves the state finished.
        _rendering = false;
        // The writer's verdict and the file on disk decide, as for every other make.
        if (FailOnUnreadPictures()) {
            return false;
        }
        if (failed) {
            Fail(Text(ids::kMakeRenderFailed));
            return false;
        }
        if (!CommitWorkingFile()) {
            return false;
        }
    }
    MeasureOutputSize();
    return false;
}

// ---- The upload ----------------------------------------------------------------------------------------------

std::string ShareConformer::RemoteNameFor(const std::string& local_path) const {
    const std::string ext = Lower(std::string(ExtensionOf(FileNameOf(local_path))));
    std::string name = _video_id;
    if (ext == ".jpg") {
        const std::string title = FileTitleOf(local_path);
        if (title.size() >= 2 && title.compare(title.size() - 2, 2, "_T") == 0) name += "_T";
    } else {
        name += "_2";
    }
    return name + ext;
}

// Draws the same moment of the movie twice, once in the size of the movie and once as a small
// thumbnail, and saves both beside the output file. Each saved picture joins _upload_files behind
// the movie. The first failure is reported and ends the upload attempt.
bool ShareConformer::MakeThumbnails() {
    Movie* movie = GetMovie();
    ClipList* clips = GetMovieClipList();
    const std::string output = GetOutputFileName();
    const struct {
        std::string path;
        int width, height;
    } pictures[] = {{WithoutExtension(output) + ".jpg", _format.GetWidth(), _format.GetHeight()},
                    {WithoutExtension(output) + "_T.jpg", kThumbnailWidth, kThumbnailHeight}};
    Timecode position = movie ? movie->GetShareThumbnailTime() : Timecode(0);
    Clip* clip = clips ? clips->FindClipAt(position, track::kVideo1, asset_kind::kNotTransition) : nullptr;
    if (!clip && clips) {
        // A thumbnail position that the movie no longer reaches takes the first picture.
        clip = clips->FindFirstClip(track::kVideo1, asset_kind::kNotTransition, selection::kAny);
        position = clip ? clip->GetStart(false) : Timecode(0);
    }
    for (const auto& picture : pictures) {
        imaging::FileDib dib;
        bool made = clip && clip->GetAsset() && picture.width > 0 && picture.height > 0 &&
                    dib.Create(picture.width, picture.height, 24);
        if (made) {
            dib.Set(0);
            // A scene can draw any moment, so it gets the offset from the start of the clip; other
            // assets are drawn without a time.
            auto* scene = dynamic_cast<Scene*>(clip->GetAsset());
            made = scene ? scene->CreatePicon(&dib, clip, position - clip->GetStart(false))
                         : clip->GetAsset()->CreatePicon(&dib, clip);
        }
        // The file is looked up on disk as well, so a save that reports success but leaves nothing
        // behind is caught.
        if (!made || !dib.SaveToFile(picture.path) || !FileExists(picture.path)) {
            const std::string text = Formatted(ids::kShareThumbnailFailed, picture.path);
            ShowMessageBox(text, std::string(), MB_OK | MB_ICONEXCLAMATION, this);
            SetStatus(text, true, true);
            return false;
        }
        _upload_files.push_back(picture.path);
    }
    return true;
}

// Needs the identifier and login from RequestVideoId. Each failure after this first test clears
// _video_id, so an identifier serves one attempt and a new share has to ask again. True means that
// the thread is running, not that anything has arrived.
bool ShareConformer::StartUpload() {
    if (_video_id.empty()) {
        return false;
    }
    _cancel = 0;
    for (;;) {
        // Each attempt gets a fresh session, and the connection moves into _ftp only after it has
        // succeeded.
        _internet = std::make_unique<InternetSession>(kAgent);
        _internet->RequireSecure(!PlainTransfersAllowed());
        auto ftp = std::make_unique<FtpConnection>(*_internet, _ftp_server, GetFtpPort(), _ftp_user, _ftp_password);
        ftp->RequireTls(!PlainTransfersAllowed());
        if (ftp->Connect()) {
            _ftp = std::move(ftp);
            break;
        }
        TracePrintf("ShareConformer::StartVideoUpload(): InternetConnect failed: server \"%s\", user \"%s\": %s\n",
                    _ftp_server.c_str(), _ftp_user.c_str(), ftp->GetLastError().c_str());
        if (ftp->WasRefusedAsInsecure()) {
            ShowMessageBox(Formatted(ids::kShareNotSecure, _ftp_server), std::string(), MB_OK | MB_ICONEXCLAMATION, this);
            CloseHandles();
            _video_id.clear();
            return false;
        }
        if (ShowMessageBox(Text(ids::kShareConnectFailed), std::string(), MB_YESNO | MB_ICONQUESTION, this) != IDYES) {
            CloseHandles();
            _video_id.clear();
            return false;
        }
    }
    SetStatus(Text(ids::kShareConnected), false, true);
    OpenWebAddress(GetRequestAddress(ids::kSharePageAddress, "/MyVideos/Personalize.asp") + "?iVideoId=" +
                   EncodeUrlQueryValue(_video_id) + "&Language=" + EncodeUrlQueryValue(LanguageCode()));

    // The movie goes in first and the pictures follow, and UploadThread sends them in this order.
    _upload_files.clear();
    const std::string output = GetOutputFileName();
    if (!FileExists(output)) {
        const std::string text = Formatted(ids::kShareMissingFile, output);
        ShowMessageBox(text, std::string(), MB_OK | MB_ICONEXCLAMATION, this);
        SetStatus(text, true, true);
        CloseHandles();
        _video_id.clear();
        return false;
    }
    _upload_files.push_back(output);
    if (!MakeThumbnails()) {
        CloseHandles();
        _upload_files.clear();
        _video_id.clear();
        return false;
    }
    if (Movie* movie = GetMovie(); movie && GetMovieClipList()) {
        // A copy is stored, not the live list, so that later edits show up as a difference when
        // StartRenderFile compares the two.
        RefPtr<ClipList> copy(new ClipList());
        copy->CopyFrom(*GetMovieClipList(), track::kAll, 0, 0);
        movie->SetPreserveList(kShareListSlot, copy.Get());
    }
    SetStatus(Text(ids::kShareStarted), false, true);
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->SetMode(5);

    // What the thread needs of the settings and texts is read here, on the UI thread.
    _language = LanguageCode();
    _completion_address = MakeCompletionUrl(_video_id + ".jpg", _video_id + "_2" + Text(ids::kCaptureFileExtension));
    _hwnd_for_thread = GetSafeHwnd();
    {
        // Clears what an earlier upload may have left, before the new thread can write its own
        // notices.
        std::lock_guard hold(_notice_lock);
        _notice_string = 0;
        _notice_time_left = -1;
    }
    // The connection keeps a pointer to the member, so setting _cancel also reaches a transfer
    // that is already under way.
    _ftp->SetCancelFlag(&_cancel);
    // Must be set before the thread starts. The thread sets it back to 0 at its end, and a quick
    // one could do so first; EndUpload would then wait for a flag that nobody clears.
    _uploading = 1;
    if (!_thread.Start("ShareConformer Upload", [this](Thread&) { return UploadThread(); })) {
        _uploading = 0;
        CloseHandles();
        _upload_files.clear();
        _video_id.clear();
        SetStatus(Text(ids::kShareTransferFailed), true, true);
        return false;
    }
    return true;
}

// Posting does not wait for the window. This matters because EndUpload blocks the UI thread while
// the upload thread may still be sending notices.
void ShareConformer::Notify() {
    if (_hwnd_for_thread) {
        ::PostMessage(_hwnd_for_thread, kUploadNotice, 0, 0);
    }
}

// There is room for one text only, so the newest replaces whatever was waiting, including a
// remaining time.
void ShareConformer::PostStatus(UINT string_id, bool highlight) {
    {
        std::lock_guard hold(_notice_lock);
        _notice_string = string_id;
        _notice_highlight = highlight;
        _notice_time_left = -1;
    }
    Notify();
}

void ShareConformer::PostTimeLeft(int32_t seconds) {
    {
        std::lock_guard hold(_notice_lock);
        _notice_string = 0;
        _notice_time_left = seconds;
    }
    Notify();
}

// Progress is exchanged atomically and needs no lock; -1 stands for no news.
void ShareConformer::PostProgress(int32_t position_kb) {
    _notice_progress = position_kb;
    Notify();
}

// Shows whatever the thread has left and returns whether it was still running. The flag is read
// first: the thread stores its final text before clearing the flag, so an answer of false means
// that text has been fetched too.
bool ShareConformer::ApplyUploadNotice() {
    const bool running = _uploading.load() != 0;
    UINT string_id = 0;
    bool highlight = false;
    int32_t time_left = -1;
    {
        std::lock_guard hold(_notice_lock);
        // Swapping takes the text and empties its place under one lock. If several messages were
        // posted meanwhile, the first shows the newest state and the others find nothing.
        std::swap(string_id, _notice_string);
        highlight = _notice_highlight;
        std::swap(time_left, _notice_time_left);
    }
    if (string_id != 0) {
        SetStatus(Text(string_id), highlight, true);
    } else if (time_left >= 0) {
        AString duration;
        duration.FormatDuration(time_left);
        SetStatus(Text(ids::kShareConnected) + "\n\n" + Formatted(ids::kShareTimeLeft, duration), false, true);
    }
    // The range is applied before the position, so the first progress value is not measured
    // against an old range.
    const int32_t range = _notice_range.exchange(-1);
    const int32_t progress = _notice_progress.exchange(-1);
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) {
        if (range >= 0) player->SetProgressRange(0, range);
        if (progress >= 0) player->SetProgress(progress);
    }
    return running;
}

// Sends the files in order, then either cleans up after a cancel, asks the service to confirm, or
// reports a failed transfer. It works from the addresses, handles and file list that StartUpload
// prepared.
DWORD ShareConformer::UploadThread() {
    _total_bytes = 0;
    for (const std::string& file : _upload_files) _total_bytes += FileSize(file);
    _kb_before = 0;
    // Counted in KB to suit the progress control: 3145728 bytes give a range of 3072. Larger
    // totals stop at the greatest 32-bit value.
    _notice_range = static_cast<int32_t>(std::min<uint64_t>(_total_bytes / 1024, INT32_MAX));
    _start_ms = GetTickCount();
    _sent_bytes = 0;
    bool all_sent = true;
    std::string last_started;
    for (const std::string& file : _upload_files) {
        if (_cancel) break;
        // Remembered before the transfer begins, so that a cancel knows which remote file may be
        // incomplete and has to be deleted.
        last_started = RemoteNameFor(file);
        if (!Transfer(file, last_started)) {
            all_sent = false;
            break;
        }
    }
    if (_cancel) {
        PostStatus(ids::kShareCancelled, false);
        if (_ftp && !last_started.empty()) {
            // The deletion must not see the cancel that ended the transfer.
            _ftp->SetCancelFlag(nullptr);
            if (!_ftp->DeleteFile(last_started)) {
                TracePrintf("ShareConformer::UploadThread: FtpDeleteFile(\"%s\") failed: %s\n", last_started.c_str(),
                            _ftp->GetLastError().c_str());
            }
        }
    } else if (all_sent) {
        std::string answer;
        // Sending all files is not enough: the upload counts as complete only when the service
        // answers the completion request with the word "success".
        const bool answered = _internet && _internet->ReadUrl(_completion_address, answer);
        if (answered && ShareAnswerReportsSuccess(answer)) {
            PostStatus(ids::kShareComplete, false);
        } else {
            TracePrintf("ShareConformer::UploadThread: the service did not confirm the upload\n");
            PostStatus(ids::kShareNotConfirmed, true);
        }
    } else {
        PostStatus(ids::kShareTransferFailed, true);
    }
    CloseHandles();
    _upload_files.clear();
    _video_id.clear();
    // Cleared last, after the handles, file list and identifier are released, because the UI
    // thread takes a zero here as the end of the upload.
    _uploading = 0;
    // A further message after the flag has changed lets ApplyUploadNotice see that the upload is
    // over.
    Notify();
    return 0;
}

// Copies one file in blocks and is true only if the server has confirmed it and no cancel came in.
// The remote file belongs to a unique_ptr, so the early returns release it as well.
bool ShareConformer::Transfer(const std::string& local_path, const std::string& remote_name) {
    std::unique_ptr<FtpUpload> remote = _ftp ? _ftp->OpenFile(remote_name) : nullptr;
    if (!remote) {
        TracePrintf("ShareConformer::FtpTransfer: FtpOpenFile() failed\n");
        return false;
    }
    std::FILE* local = std::fopen(local_path.c_str(), "rb");
    if (!local) {
        TracePrintf("ShareConformer::FtpTransfer: CFile::Open(\"%s\") failed\n", local_path.c_str());
        return false;
    }
    uint64_t count = 0;
    char block[kBlockSize];
    bool ok = true;
    while (!_cancel) {
        const size_t n = std::fread(block, 1, sizeof block, local);
        if (n > 0) {
            const size_t written = remote->Write(block, n);
            // A short write means the connection failed; carrying on would leave a gap in the
            // remote file.
            if (written < n) {
                TracePrintf("ShareConformer::FtpTransfer: FTP write failure: %d of %d bytes written.\n",
                            static_cast<int>(written), static_cast<int>(n));
                ok = false;
                break;
            }
            count += written;
            _sent_bytes += written;
            PostProgress(static_cast<int32_t>(std::min<uint64_t>(_kb_before + count / 1024, INT32_MAX)));
            // The unsigned subtraction stays right when the tick counter wraps around to zero
            // between the two readings.
            const uint32_t elapsed = GetTickCount() - _start_ms;
            // No time has passed yet on the first blocks: no rate to tell.
            const uint64_t rate = elapsed > 0 ? _sent_bytes * 1000 / elapsed : 0;
            // The rate is in bytes per second: 500000 bytes in 2000 ms give 250000, and 1000000
            // bytes still to send then take 4 seconds. A rate of 0 is skipped, which also avoids
            // dividing by it.
            if (rate > 0) {
                PostTimeLeft(static_cast<int32_t>(std::min<uint64_t>((_total_bytes - _sent_bytes) / rate, INT32_MAX)));
            }
        }
        // A short block is either the end of the file or a read error, and only ferror tells them
        // apart.
        if (n < sizeof block) {
            if (std::ferror(local)) {
                TracePrintf("ShareConformer::FtpTransfer: reading \"%s\" failed\n", local_path.c_str());
                ok = false;
            }
            break;
        }
    }
    // Only whole KB are carried to the next file, so for files whose size has not changed the sum
    // can't pass the range set at the start.
    _kb_before += static_cast<int32_t>(count / 1024);
    std::fclose(local);
    // The server's confirmation at the end counts too: a broken connection loses the file.
    const bool stored = ok && !_cancel && remote->Close();
    if (ok && !_cancel && !stored) {
        TracePrintf("ShareConformer::FtpTransfer: the server did not store \"%s\": %s\n", remote_name.c_str(),
                    _ftp->GetLastError().c_str());
    }
    // Checked once more, because a cancel may arrive while the server is confirming the file.
    return stored && !_cancel;
}

// Blocks until the thread has ended, looking once a second after asking it to stop. The join is
// needed even when _uploading is already 0, since the thread still has a few steps to run after
// clearing it. The last notice is then applied directly, without waiting for its message.
void ShareConformer::EndUpload() {
    if (_uploading) {
        _cancel = 1;
        while (_uploading) {
            Sleep(1000);
        }
    }
    _thread.Join();
    ApplyUploadNotice();
}

// The upload ends first, so the base class stops with no thread still using this object.
void ShareConformer::Stop() {
    EndUpload();
    Conformer::Stop();
}

}  // namespace fw
