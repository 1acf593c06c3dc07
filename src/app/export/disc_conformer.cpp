/*
 * Turns the movie into a disc: it plans the sections, checks space and content, has the segments
 * rendered, and then hands them to a DiscCreater, whose worker compiles the image and burns it.
 * OnCreate starts the make, SetState turns the step after rendering into StartBurningDisc, and
 * BurnStep is then polled until the worker rests. The choices live in the settings;
 * ApplyDiscSettings turns them into _format, from which the size and time estimates follow. Those
 * estimates are cached, so ResetEstimates must follow a change to the format or the plan. The
 * worker reaches the window only through messages, and a lock on the project folder is held while
 * a make runs.
 */
#include "app/export/disc_conformer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/render/compressor_list.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/uikit/message_box.h"
#include "app/uikit/player_panel.h"
#include "common/graph/device_lookup.h"
#include "disc/producer/disc_recorder.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_folder.h"
#include "platform/system/clock.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

std::string Text(unsigned id) {
    return AString::LoadResourceString(id);
}

// Why the make cannot write into `folder`, or into the folder that will hold it, as the panel tells
// the user; empty when it can.
std::string RefusedFolderText(const std::string& folder) {
    // Climbs to the nearest folder that exists, since the missing ones would be created there: for
    // "/p/film/DVD" with only "/p" present, "/p" is tested. The comparison with parent_path ends
    // the climb at the root, which is its own parent.
    fs::path existing = fs::path(folder);
    std::error_code error;
    while (!existing.empty() && existing != existing.parent_path() && !fs::is_directory(existing, error))
        existing = existing.parent_path();
    if (existing.empty() || ::access(existing.c_str(), W_OK) == 0) return {};
    // Read right after the failed access call, before another call can change it.
    const int code = errno;
    const unsigned reason = code == ENAMETOOLONG ? ids::kFileReasonNameTooLong
                            : code == ENOSPC || code == EDQUOT ? ids::kFileReasonDiskFull
                                                               : ids::kDiscFolderReadOnly;
    std::string shown = folder;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    std::string text = Text(ids::kDiscFolderRefused);
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, shown);
    // The search for the second mark starts behind the inserted path, so a "%s" in the folder's
    // own name is not taken for it.
    if (const auto at = text.find("%s", text.find(shown) + shown.size()); at != std::string::npos)
        text.replace(at, 2, Text(reason));
    return text;
}

constexpr uint32_t kWindowKey = 0x00FF00;
constexpr uint32_t kDiscPieKey = 0x00FFFE;
// Indexed by label number in InitializeSkin, so there must be an entry for each element of
// _labels.
constexpr uint32_t kLabelKeys[6] = {0x464646, 0x505050, 0x646464, 0x5A5A5A, 0x6E6E6E, 0x787878};
constexpr COLORREF kOverfullColour = 0x8080FF;
// A video CD image's sector, the part of it that a track's stream fills, the sectors of the first
// track, which holds the disc's files, and those around each other track: its two-second gap and
// the empty sectors before and after its stream.
constexpr double kRawSectorBytes = 2352, kTrackSectorBytes = 2324, kFirstTrackSectors = 300,
                 kTrackFrameSectors = 150 + 30 + 45;
constexpr unsigned kAskMessage = 0x8000 + 0x490;  // a question of the worker, shown here

// Lives on the stack of ShowMessage and is passed by address. That works because SendMessage
// returns only after the window has filled in the answer.
struct Question {
    std::string text;
    unsigned style = 0;
    // Stands as the answer if the window does not handle the message.
    int answer = IDCANCEL;
};

// Gives callers a settings object in every case, so none of them tests for null. What is set while
// the fallback is in use stays in that one shared object.
Settings& Values() {
    static Settings fallback;
    Settings* settings = GetSettings();
    return settings ? *settings : fallback;
}

double FramesPerSecond() {
    return std::max(1, Timecode::GetFramesPerSecond());
}

// A rough duration: seconds up to 50, "about a minute" to 89, then minutes.
std::string RoughDuration(int seconds) {
    char text[128];
    if (seconds <= 50) {
        // A negative duration is shown as 0 seconds.
        std::snprintf(text, sizeof text, Text(ids::kDurationSeconds).c_str(), std::max(0, seconds));
    } else if (seconds <= 89) {
        return Text(ids::kDurationAboutAMinute);
    } else {
        int minutes = seconds / 60;
        const int rest = seconds % 60;
        // Rounds to the nearest minute: 125 seconds give 2, 150 give 3, and 90, the shortest that
        // comes here, gives 2.
        if (rest > 29 || minutes == 1)
            ++minutes;
        std::snprintf(text, sizeof text, Text(ids::kDurationMinutes).c_str(), minutes);
    }
    return text;
}

// The AC-3 encoders installed, asked once for the whole process: every make-disc panel opened
// later sees what the first one found.
struct InstalledAc3Encoders {
    std::mutex lock;
    bool probed = false;
    bool surround = false, stereo = false;
};

InstalledAc3Encoders& Ac3Encoders() {
    static InstalledAc3Encoders encoders;
    return encoders;
}

// A menu moves when it or one of its buttons plays video.
bool HasMotion(DiscMenu& menu) {
    if (menu.GetButtonMotion(menu_index::kAll))
        return true;
    for (int i = 0; i < menu.GetButtonCount(); ++i)
        if (menu.GetButtonMotion(i))
            return true;
    return false;
}

}  // namespace

DiscConformer::DiscConformer() {
    // GetIdleText asks for the recorder, so building the first panel can take as long as opening
    // the drives does.
    _status_text = GetIdleText();
    ResetEstimates();
    _shown_media_type = Values().GetDiscMediaType();
}

DiscConformer::~DiscConformer() {
    // The creater holds a pointer to this panel as its host, so it has to go while the panel's
    // members still exist.
    _creater.reset();
}

DiscRecorder* DiscConformer::Recorder() {
    // The separate flag remembers that the question was asked, so a computer without a recorder
    // does not repeat the slow search at each call.
    if (!_recorder && !_recorder_fetched) {
        _recorder_fetched = true;
        // The first call opens every drive, which can take seconds.
        const uint32_t began = GetTickCount();
        _recorder = DiscRecorder::GetDiscRecorder();
        TracePrintf(" DiscRecorder::GetDiscRecorder() took %d ms\n", int(GetTickCount() - began));
    }
    return _recorder;
}

DiscCreater* DiscConformer::GetCreater() {
    if (!_creater)
        _creater = std::make_unique<DiscCreater>(this, Recorder());
    return _creater.get();
}

// A stored value outside kVcd to kDvd, such as one never set, is read as kVcd. Callers can thus
// rely on one of the three types.
int DiscConformer::StoredDiscType() {
    const int type = Values().GetDiscType();
    return type >= kVcd && type <= kDvd ? type : kVcd;
}

bool DiscConformer::CreatePanel(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create("DiscConformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN))
        return false;
    // Settles the disc type and media type first, because RefreshDiscInfo shows figures that
    // depend on both.
    PrepareRecorder();
    RefreshDiscInfo();
    return true;
}

// Can be called again: controls that already have a window are kept. The skin is needed only while
// controls are created, so it is freed on each way out once it has been loaded.
bool DiscConformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("DiscConformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    if (!_disc_meter.GetSafeHwnd())
        _disc_meter.Create(kDiscMeterId, this, _skin, kDiscPieKey, false);
    for (size_t i = 0; i < _labels.size(); ++i) {
        if (_labels[i].GetSafeHwnd())
            continue;
        if (_labels[i].CreateAtWindowReference(kFirstInfoLabel + UINT(i), Text(ids::kWindowsMediaLabel), this,
                                               _skin, kWindowKey, kLabelKeys[i], &_background_bitmap))
            _labels[i].ShowWindow(SW_HIDE);
    }
    FreeSkin();
    return true;
}

// Runs the watch timer only while the panel is shown and has a window. _timer_running pairs
// KillTimer with a timer that was really set.
void DiscConformer::Activate(bool show) {
    Conformer::Activate(show);
    if (show) {
        _make_done = 0;
        CheckProjectVolume(false);
        if (GetSafeHwnd()) {
            SetTimer(kDiscWatchTimer, kDiscWatchPeriod, nullptr);
            _timer_running = true;
        }
        RefreshDiscInfo();
    } else if (_timer_running) {
        KillTimer(kDiscWatchTimer);
        _timer_running = false;
    }
}

std::string DiscConformer::GetIdleText() {
    ClipList* clips = GetMovieClipList();
    Clip* first = clips ? clips->FindClipAt(0, track::kAll, asset_type::kDiscMenu) : nullptr;
    std::string text = Text(first ? ids::kDiscIdleWithMenu : ids::kDiscIdle) + "\n\n";
    int option = Values().GetDiscBurnOption();
    // With no recorder to burn it, a disc to be made and burnt is made as its image.
    DiscRecorder* recorder = Recorder();
    // Burners are numbered from 1, as in GetDeviceRecorderIndex, so a count of 1 means that there
    // is none. Only the text changes here; the stored option stays.
    if (option == 0 && !(recorder && recorder->GetNumberOfBurners() > 1))
        option = 1;
    switch (option) {
        case 1:
            return text + Text(ids::kDiscBurnOptionImageOnly);
        case 2:
            return text + Text(ids::kDiscBurnOptionImage);
        default:
            return text + Text(ids::kDiscBurnOptionBoth);
    }
}

void DiscConformer::MapTooltipId(int& id) {
    if (id == 2179)
        id = 52126;
    if (id == 2180)
        id = 52631;
}

void DiscConformer::LoadPanelSettings() {
    // The stored format shares the "Disc type" value: its first load must not replace the user's.
    const int type = Values().GetDiscType();
    Values().LoadMakeDiscFormat(_format);
    if (type >= kVcd && type <= kDvd) Values().SetDiscType(type);
    ApplyDiscSettings(_format);
}

// The base reads the movie's format first. The disc settings are laid over it, and the interleave
// is decided last, for MPEG-2 only.
void DiscConformer::ReadMovieFormat(ClipList* clips) {
    Conformer::ReadMovieFormat(clips);
    Values().SetVideoStandard(_format.GetVideoStandard());
    ApplyDiscSettings(_format);
    if (_format.GetMpegType() == MovieFormat::kMpeg2) {
        const int predominant = clips ? clips->GetPredominantAspect() : 0;
        if (Values().GetDiscUserFrameFormat()) {
            // When the user chose the frame format, 0 stands for progressive; an interlaced choice
            // is kept at 1 or more even if the movie is mostly progressive and predominant is 0.
            _format.SetInterleave(Values().GetDiscEncodeProgressive() ? 0 : std::max(1, predominant));
        } else {
            _format.SetInterleave(predominant);
            // Otherwise the disc follows the movie, and the setting is rewritten to match.
            Values().SetDiscEncodeProgressive(predominant == 0 ? 1 : 0);
        }
    }
}

// ---- Checks before a make --------------------------------------------------------------------------

bool DiscConformer::CheckProjectVolume(bool quiet) {
    DiskSpace space(GetProjectFolder());
    if (space.GetMaxFileSizeGB() > 2047)
        return true;
    const int media = Values().GetDiscMediaType();
    if (StoredDiscType() == kDvd && (media == 6 || media == 7)) {
        if (!quiet)
            ShowMessageBox(Text(ids::kDiscDualLayerVolume), std::string(), MB_ICONWARNING, this);
        return false;
    }
    return true;
}

double DiscConformer::GetProjectFolderSize() {
    return EstimateRenderSize() + EstimateImageSize();
}

// Counts what earlier work left on the disk: the rendered segments and the image folder of the
// current type.
double DiscConformer::GetExistingSize() {
    double size = 0;
    if (_disc_maker)
        size += _disc_maker->GetRenderedSize();
    // The base's maker is asked for by its qualified name, since the override returns _disc_maker.
    // The comparison keeps one maker from being counted twice.
    if (SegmentJob* movie_maker = Conformer::GetSegmentMaker(); movie_maker && movie_maker != _disc_maker.get())
        size += movie_maker->GetRenderedSize();
    const int type = _format.GetDiscType();
    if (type >= kVcd && type <= kDvd)
        size += double(GetAssetManager().GetFolderSize(GetImageFolder(type)));
    return size;
}

// Files that exist already count towards the need: with 5 GB estimated and 2 GB present, 3 GB are
// asked for. The result is never negative, and it is 0 once the disc is made.
double DiscConformer::GetSpaceNeeded() {
    if (_make_done)
        return 0;
    const double needed = GetProjectFolderSize() - GetExistingSize();
    return needed > 0 ? needed : 0;
}

bool DiscConformer::HasProjectSpace() {
    const std::string folder = GetProjectFolder();
    if (folder.empty())
        return false;
    return GetSpaceNeeded() * 0.001 <= double(DiskSpace(folder).GetFreeKB());
}

// Clips in a row form one entry, counted when a menu or a jump ends the run; a menu adds one entry
// for each page. Two clips followed by a menu of 2 pages give 3. The return value says whether
// there is anything besides menus and jumps.
bool DiscConformer::CountEntries(ClipList& clips, bool dvd, int& entries) {
    entries = 0;
    bool content = false, run_open = false;
    MultiTrackIterator it(clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset())) {
            entries += menu->GetPageCount() + (run_open ? 1 : 0);
            run_open = false;
        } else if (clip->GetAssetType() == asset_type::kDiscJump) {
            if (run_open)
                ++entries;
            run_open = false;
        } else if (clip->GetTrack() != track::kMenu) {
            content = true;
            run_open = true;
            // A DVD only needs to know that there is content, so entries is not a full count
            // there. CheckBeforeStart uses the count only for the other types.
            if (dvd)
                break;
        }
    }
    return content;
}

// Returns 0 when the make may start and 1 after the first failed check, which has told the user.
// Where a certain clip or section is at fault, the player is moved to it first.
int DiscConformer::CheckBeforeStart() {
    auto warn = [this](const std::string& text) {
        ShowMessageBox(text, std::string(), MB_ICONWARNING, this);
        return 1;
    };
    if (!CheckProjectVolume(false))
        return 1;
    if (IsDiscOverfull())
        return warn(Text(ids::kMakeBlocked));
    if (!HasProjectSpace())
        return warn(GetNoSpaceText());
    ClipList* clips = GetMovieClipList();
    if (!clips)
        return warn(Text(ids::kDiscNoContent));
    MenuHelper helper(clips);
    MultiTrackIterator menus(*clips);
    for (Clip* clip = menus.First(); clip; clip = menus.Next()) {
        auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset());
        if (menu && menu->GetLinkedCount() == 0) {
            if (Movie* movie = GetMovie())
                movie->SeekPlayee(clip->GetStart(false));
            return warn(Text(ids::kDiscMenuWithoutLinks));
        }
    }
    const bool dvd = StoredDiscType() == kDvd;
    int entries = 0;
    if (!CountEntries(*clips, dvd, entries))
        return warn(Text(ids::kDiscNoContent));
    // At most 99 entries pass.
    if (!dvd && entries >= 100)
        return warn(Text(ids::kDiscTooManyEntries));
    // The limit is turned into frames, the unit of the sections: at 25 frames a second the 5000 ms
    // of a CD type are 125 frames.
    const int32_t minimum = Timecode::FromMilliseconds(dvd ? 500 : 5000).GetValue();
    const std::string too_short = Text(ids::kDiscShortSection) + "\n" + Text(dvd ? ids::kDiscShortDvd : ids::kDiscShortCd);
    for (const auto& section : DiscSegmentMaker::FindSections(*clips)) {
        if (section.end - section.start >= minimum)
            continue;
        if (Movie* movie = GetMovie())
            movie->SeekPlayee(section.start);
        return warn(too_short);
    }
    // On a video CD a menu is a moving picture of its own, rendered at its clip's length and held to
    // the same minimum.
    if (!dvd) {
        MultiTrackIterator it(*clips);
        for (Clip* clip = it.First(); clip; clip = it.Next()) {
            if (clip->GetAssetType() != asset_type::kDiscMenu || clip->GetDuration(false).GetValue() >= minimum)
                continue;
            if (Movie* movie = GetMovie())
                movie->SeekPlayee(clip->GetStart(false));
            return warn(too_short);
        }
    }
    return 0;
}

// Starts a make, or stops the one that is running, since the same command serves both. The folder
// lock is the last of the checks, so a make refused by an earlier one leaves no lock behind.
void DiscConformer::OnCreate() {
    _make_done = 0;
    if (GetState() != IDLE) {
        OnAbort();
        return;
    }
    ApplyDiscSettings(_format);
    // Burning an existing image needs one; without it the disc is made anew.
    if (Values().GetDiscBurnOption() == 2) {
        if (!HasImageFolder(_format.GetDiscType())) {
            // Option 2 promises an image that is not there, so the stored option itself is changed
            // to 0 and later makes see it too.
            Values().SetDiscBurnOption(0);
        } else {
            if (!LockProjectFolder())
                return;
            BeginProgress();
            // Goes straight to the burning step, because an existing image needs no rendering.
            Conformer::SetState(START_BURNING_DISC);
            return;
        }
    }
    TracePrintf("===== Project Size information =====\n");
    TracePrintf("Project Directory: %s\n", GetProjectFolder().c_str());
    TracePrintf("Est. project directory size = %g\n", EstimateRenderSize() + EstimateImageSize());
    TracePrintf("Est. disc size = %g\n", EstimateDiscSize());
    // The checks come before anything is deleted: a refused make keeps the old image.
    if (CheckBeforeStart() != 0 || !WorkingFoldersTakeFiles() || !LockProjectFolder())
        return;
    // The image of the type being made stays until the new one is whole and takes its place: a
    // make that fails or is stopped leaves it as it was.
    std::error_code error;
    // Only images of the other two types are deleted. The error_code form does not throw, and a
    // folder that does not exist is no error.
    for (int type : {kDvd, kSvcd, kVcd})
        if (type != _format.GetDiscType()) fs::remove_all(GetImageFolder(type), error);
    StartMake();
}

bool DiscConformer::WorkingFoldersTakeFiles() {
    // Told now, naming the folder: otherwise the first working file that cannot be written fails
    // the make with no word of where or why.
    // The movie's renderings go into the project's own folder, the disc's image beside it.
    const std::string project = GetAssetManager().GetProjectFolder(std::string());
    for (const std::string& folder : {project, GetImageFolder(_format.GetDiscType())}) {
        if (const std::string refused = RefusedFolderText(folder); !refused.empty()) {
            TracePrintf("DiscConformer::WorkingFoldersTakeFiles - %s\n", folder.c_str());
            Fail(refused);
            return false;
        }
    }
    return true;
}

// The lock from an earlier make is let go before a new one is tried. A folder in use by another
// make refuses this one; a lock that fails for a different reason lets it go on, but _make_folder
// stays empty.
bool DiscConformer::LockProjectFolder() {
    _make_lock.reset();
    _make_folder.clear();
    const std::string folder = GetProjectFolder();
    auto lock = std::make_unique<FolderLock>(folder);
    if (lock->InUse()) {
        TracePrintf("DiscConformer::LockProjectFolder - %s\n", lock->LastError().c_str());
        Fail(Text(ids::kDiscErrBusy));
        return false;
    }
    // A folder that cannot be locked for another reason is no other make's: the make goes on.
    if (lock->IsHeld())
        _make_folder = folder;
    // Kept even if it is not held, which is why HeldProjectFolder asks IsHeld before it names a
    // folder.
    _make_lock = std::move(lock);
    return true;
}

// Three cases: outside the burning step the base stops the make; a busy worker is cancelled and
// BurnStep completes the stop later; a worker waiting for a disc is cancelled and awaited here,
// since its image is already whole.
void DiscConformer::OnAbort() {
    // A stop already asked for ends when the worker rests.
    if (_abort_pending && GetState() == BURNING_DISC)
        return;
    if (GetState() != BURNING_DISC || !_creater || _creater->IsIdle()) {
        Conformer::OnAbort();
        return;
    }
    if (!ConfirmAbort())
        return;
    // The make goes on while the question is asked: one that ended meanwhile was not stopped.
    if (GetState() != BURNING_DISC || _creater->IsIdle())
        return;
    if (!_creater->IsWaitingForDisc()) {
        // The compile or the burn is stopped by the worker; the panel rests only once the worker
        // does, which its timer watches, so that no second make meets a busy worker.
        _creater->Cancel();
        _abort_pending = true;
        return;
    }
    _creater->Cancel();
    // The worker ends its wait at once; it never waits for this thread there. One that began to
    // write meanwhile is left to stop as a burn does.
    if (!_creater->WaitUntilIdle(2000) || !_creater->Succeeded()) {
        // The worker did not end within 2 seconds or did not succeed, so the stop is completed by
        // BurnStep as for a running burn.
        _abort_pending = true;
        return;
    }
    // The image is whole: the status keeps saying so, and what the recorder was doing, as the
    // worker tells it.
    const std::string told = _creater->HasMessage() ? _creater->GetMessage() : std::string();
    // The image counts as a finished make, so GetSpaceNeeded reports 0 from now on.
    _make_done = 1;
    Stop();
    _status_text = told.empty() ? Text(ids::kDiscBurnStoppedImageKept) : told;
    SetStatus(_status_text, false, true);
}

int DiscConformer::GetSecondsRemaining() {
    // While the worker waits for a disc, the time depends on the user, so -1 is returned in place
    // of a number of seconds.
    if (GetState() == BURNING_DISC && _creater && _creater->IsWaitingForDisc())
        return -1;
    return Conformer::GetSecondsRemaining();
}

void DiscConformer::SetState(int32_t state) {
    // After the movie's segments, the disc is compiled and burnt instead of uploaded or played.
    if (state == START_UPLOADING_VIDEO)
        state = START_BURNING_DISC;
    Conformer::SetState(state);
    // A state that is no longer a working one lets go of the project folder, whichever way the
    // make ended.
    if (!IsWorkingState(state)) {
        _make_lock.reset();
        _make_folder.clear();
    }
}

// Passes the current movie on at each call, so the maker follows a movie that was replaced. Code
// that needs the base's maker calls Conformer::GetSegmentMaker by its full name.
SegmentJob* DiscConformer::GetSegmentMaker() {
    if (!_disc_maker) _disc_maker = std::make_unique<DiscSegmentMaker>();
    _disc_maker->SetMovie(GetMovie());
    return _disc_maker.get();
}

bool DiscConformer::StartBurningDisc() {
    // Initialize reserves a share of the progress bar under the opposite of this condition; the
    // two must change together.
    if (Values().GetBurningMode() == 0 && Values().GetDiscBurnOption() != 1) return false;
    // Until the worker tells more, the status says this, not what the panel said when it was made.
    _status_text = Text(ids::kDiscBurningStarts);
    SetStatus(_status_text, false, true);
    TracePrintf("DiscConformer::StartBurningDisc\n");
    MemoryLog("* Disc Conformer Start Burning Disc");
    // Called for its effect: it creates _disc_maker, which the next line uses, and gives it the
    // current movie.
    GetSegmentMaker();
    RefPtr<ClipList> segments = _disc_maker->GetDiscSegmentList();
    DiscCreater* creater = GetCreater();
    // Set before StartMake, because the worker can report as soon as it runs and OnWorkerIdle
    // posts to this window.
    _worker_window = m_hWnd;
    _abort_pending = false;
    if (!creater->StartMake(_format, GetMakeList(), segments.Get()))
        return false;
    // The compile and the burning take their own share of the progress bar, after the rendering:
    // the bar goes on from the share that the movie's work took, never back.
    const int32_t duration = std::max(creater->GetMakeDuration(), 1);
    if (Values().GetDiscBurnOption() == 2) {
        // Only the burn of the image made before: it is the whole make.
        _completed = _progress = _progress_at_start = 0;
        _start_time = GetTickCount();
    } else {
        // Takes the furthest point reached. With a total of 1000, a disc share of 200, 750
        // completed and 780 shown, the rendering ended at 800; a real duration of 250 then makes
        // the total 1050.
        _completed = _progress = std::max({_completed, _progress, _total - _disc_share});
    }
    _total = _completed + duration;
    _disc_share = duration;
    ShowProgressBar(true);
    return true;
}

// One poll of the worker: true means call again, false means that the burning step is over. A
// failure has gone through Fail by then, and a success has filled the progress bar.
bool DiscConformer::BurnStep() {
    DiscCreater* creater = GetCreater();
    if (_abort_pending) {
        // The panel stays in the burning state until a cancelled worker rests, so that no new make
        // can meet it.
        if (creater->IsBusy())
            return true;
        _abort_pending = false;
        // A stop that came once the image was whole left it made: the worker says what was kept.
        if (creater->Succeeded() && creater->HasMessage()) {
            _status_text = creater->GetMessage();
            _completed = _progress = _total;
            SetStatus(_status_text, false, true);
            return false;
        }
        // Otherwise it says what is left of the make.
        const std::string told = creater->GetMessage();
        Fail(told.empty() ? Text(ids::kMakeAborted) : told);
        return false;
    }
    if (creater->HasMessage())
        _status_text = creater->GetMessage();
    if (creater->IsBusy()) {
        // Held at _total, because the worker's progress may run past the planned duration.
        _progress = std::min(_total, _completed + creater->GetProgress());
        TracePrintf("Disc Creater Progress = %d\n", _progress);
        ShowProgressBar(false);
        // A wait for a disc shows no time left from its first step, not from the next refresh.
        if (creater->IsWaitingForDisc())
            if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
                player->SetSecondsRemaining(GetSecondsRemaining());
        if (!_status_text.empty())
            SetStatus(_status_text, false, true);
        return true;
    }
    if (creater->Succeeded()) {
        _completed = _progress = _total;
        if (!_status_text.empty())
            SetStatus(_status_text, false, true);
        return false;
    }
    const std::string message = creater->GetMessage();
    Fail(message.empty() ? Text(ids::kDiscCompileFailed) : message);
    return false;
}

void DiscConformer::OnNotify(Notifier* notifier) {
    Conformer::OnNotify(notifier);
    // A change reported while no make is running may alter the disc, so the finished mark is
    // dropped and the space needed is counted again.
    if (!IsWorkingState(GetState()))
        _make_done = 0;
}

bool DiscConformer::OnMakeComplete() {
    _make_done = 1;
    // The make is over: the player leaves its progress layout, and the movie goes back to where
    // it stood when the make began.
    Stop();
    if (Movie* movie = GetMovie()) movie->SeekPlayee(_movie_position);
    if (!_status_text.empty()) SetStatus(_status_text, false, true);
    MemoryLog("* Disc Conformer Burning Disc Complete");
    RefreshDiscInfo();
    return true;
}

int DiscConformer::OnDeviceTimer() {
    // New discs matter only during a make that will burn, so neither an idle panel nor a make of
    // the image alone asks about erasable media.
    if (GetState() != IDLE && Values().GetDiscBurnOption() != 1 && _creater && _creater->IsNewDiscReady())
        _creater->CheckErasableMedia();
    return 0;
}

int DiscConformer::OnMediaArrived(const DEV_BROADCAST_VOLUME*) {
    // The disc is read into the settings first, since RefreshDiscInfo takes capacity and media
    // type from there. Removing a disc follows the same order with ResetDiscInfo.
    ReadInsertedDisc();
    RefreshDiscInfo();
    return 1;
}

int DiscConformer::OnMediaRemoved(const DEV_BROADCAST_VOLUME*) {
    ResetDiscInfo();
    RefreshDiscInfo();
    return 1;
}

void DiscConformer::ShowOptions() {
    const MovieFormat before = _format;
    const int quality = Values().GetDiscQuality();
    const int capacity = Values().GetDiscCapacity();
    if (ShowOutputOptions(6)) {
        ApplyDiscSettings(_format);
        ResetEstimates();
        // The labels are refreshed only if a figure behind them changed. For quality it is enough
        // to know whether it turned to or from automatic, 0, because the other qualities show up
        // in the format itself.
        if (!_format.IsEqual(before) || (quality == 0) != (Values().GetDiscQuality() == 0) ||
            capacity != Values().GetDiscCapacity())
            RefreshDiscInfo();
    }
    CheckProjectVolume(false);
}

// ---- The worker's host ----------------------------------------------------------------------------

uint64_t DiscConformer::GetProjectFreeKB() {
    return DiskSpace(GetProjectFolder()).GetFreeKB();
}

std::string DiscConformer::GetNoSpaceText() {
    char text[512];
    std::snprintf(text, sizeof text, Text(ids::kDiscNoProjectSpace).c_str(), GetProjectFolder().c_str());
    return text;
}

std::string DiscConformer::GetProjectFolder() {
    // The current project's own folder: each project's disc images stay beside its own working
    // files, and a second project's disc never replaces the first one's.
    return GetAssetManager().GetProjectFolder(std::string());
}

// Names the folder only while its lock is really held; an empty result means that there is no such
// hold.
std::string DiscConformer::HeldProjectFolder() {
    return _make_lock && _make_lock->IsHeld() ? _make_folder : std::string();
}

void DiscConformer::OnWorkerIdle() {
    // Posted, not sent: OnAbort may be waiting for the worker on the window's own thread, and a
    // sent message would keep both waiting.
    if (HWND window = _worker_window.load()) ::PostMessage(window, kWorkerStoppedMessage, 0, 0);
}

void DiscConformer::OnWorkerWaiting() {
    // The panel says at once what the worker waits for, and takes the time left away.
    if (HWND window = _worker_window.load()) ::PostMessage(window, kWorkerStoppedMessage, 0, 0);
}

LRESULT DiscConformer::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kAskMessage && lparam) {
        // Points to the Question in ShowMessage, which stays valid until this call returns.
        auto* question = reinterpret_cast<Question*>(lparam);
        question->answer = ShowMessageBox(question->text, std::string(), question->style, this);
        return 1;
    }
    return Conformer::WindowProc(message, wparam, lparam);
}

// May be called by the worker: SendMessage shows the box on the window's own thread and waits for
// the answer. Without a window the box is shown on the calling thread and has no parent.
int DiscConformer::ShowMessage(const std::string& text, unsigned style) {
    Question question{text, style, IDCANCEL};
    if (GetSafeHwnd()) {
        ::SendMessage(GetSafeHwnd(), kAskMessage, 0, reinterpret_cast<LPARAM>(&question));
        return question.answer;
    }
    return ShowMessageBox(text, std::string(), style, nullptr);
}

std::string DiscConformer::GetImageFolder(int disc_type) {
    const char* name = disc_type == kVcd ? "VCD" : disc_type == kSvcd ? "SVCD" : "DVD";
    // The type's name is joined to the folder text as it stands, with no slash put between them.
    return GetProjectFolder() + name;
}

// True only for a folder with at least one entry. One that is missing or unreadable sets error
// instead of throwing and counts as no image.
bool DiscConformer::HasImageFolder(int disc_type) {
    std::error_code error;
    fs::directory_iterator it(GetImageFolder(disc_type), error);
    return !error && it != fs::directory_iterator();
}

// ---- Capacity and sizes ------------------------------------------------------------------------------

int DiscConformer::GetMinimumVideoRate(int type) {
    switch (type) {
        case kVcd:
            return 1150000;
        case kSvcd:
            return 2000000;
        case kDvd:
            return 3000000;
        default:
            return 0;
    }
}

int DiscConformer::GetMaximumVideoRate(int type, bool cbr) {
    switch (type) {
        case kVcd:
            return 1150000;
        case kSvcd:
            return 2500000;
        case kDvd:
            // A constant rate may go up to 8000000, a variable one only to 7500000.
            return cbr ? 8000000 : 7500000;
        default:
            return 0;
    }
}

// Capacities are counted in sectors of 2048 bytes: 358400 sectors are 734,003,200 bytes, and
// 2295104 are 4,700,372,992. A media type not in the table gets the size that suits the disc type.
int64_t DiscConformer::GetCapacityForMediaType(int media, int disc_type) {
    switch (media) {
        case 4:
            return 358400;
        case 3:
            return 2297888;
        case 5:
            return 2295104;
        case 6:
        case 7:
            return 4173824;
        default:
            return disc_type == kDvd ? 2295104 : 358400;
    }
}

// Translates the recorder's media numbers into those kept in the settings, which
// GetCapacityForMediaType and CheckProjectVolume read. The two number ranges overlap but differ:
// the recorder's 4 becomes 3, and its 1 becomes 4. Unsupported or unlisted media give 0.
int DiscConformer::StoredMediaType(int kind, bool supported) {
    if (!supported)
        return 0;
    switch (kind) {
        case 1:
        case 2:
            return 4;
        case 4:
        case 5:
        case 7:
        case 8:
            return 3;
        case 6:
        case 9:
            return 5;
        case 16:
        case 17:
            return 6;
        case 14:
        case 15:
            return 7;
        default:
            return 0;
    }
}

// The capacity stored from an inserted disc is used only if the media type is known too; otherwise
// the table decides. The result is in bytes.
double DiscConformer::GetDiscCapacity() {
    int64_t sectors = Values().GetDiscCapacity();
    const int media = Values().GetDiscMediaType();
    // An image of unknown capacity is made for the media table's disc.
    if (media < 1 || sectors == 0)
        sectors = GetCapacityForMediaType(media, StoredDiscType());
    return double(sectors) * 2048.0;
}

double DiscConformer::GetUsableCapacity() {
    return GetDiscCapacity() * DiscFactor(StoredDiscType());
}

// DVD sizes are shown in decimal units and the others in binary ones, so 4,700,372,992 bytes read
// "4.7 GB" for a DVD and 734,003,200 read "700 MB" for a CD type.
std::string DiscConformer::FormatSize(int disc_type, double bytes) {
    const double unit = disc_type == kDvd ? 1000.0 * 1000.0 : 1024.0 * 1024.0;
    const double mb = bytes / unit;
    char text[64];
    if (mb > 1000) {
        const double base = disc_type == kDvd ? 1000.0 : 1024.0;
        // Rounded down to a tenth, so 4.79 is shown as 4.7 and no more room is promised than there
        // is. The tiny addition keeps a value such as 4.7 from falling to 4.6 through binary
        // rounding.
        std::snprintf(text, sizeof text, "%.1f GB", std::floor(mb / base * 10.0 + 1e-9) * 0.1);
    } else {
        // Rounded down to tens: 699 is shown as 690.
        std::snprintf(text, sizeof text, "%d MB", int(std::floor(mb + 1e-9)) / 10 * 10);
    }
    return text;
}

std::string DiscConformer::GetCapacityText() {
    return " ( " + FormatSize(StoredDiscType(), GetDiscCapacity()) + " )";
}

std::string DiscConformer::GetDiscTypeText() {
    const int type = StoredDiscType();
    return Text(type == kVcd ? 50653 : type == kSvcd ? 50654 : 50655) + GetCapacityText();
}

// A negative size marks an estimate as not yet worked out, and a fresh DiscWalk has a total of -1,
// which WalkDiscSegments tests. Call this after a change to the movie, the format or the plan, or
// the old figures stay.
void DiscConformer::ResetEstimates() {
    std::lock_guard lock(_estimate_lock);
    _disc_size = _menu_size = _render_size = -1.0;
    _walk = DiscWalk();
}

// The estimates are cleared twice: before the base plans, so it does not work with old ones, and
// after it, because figures cached during the planning may predate the finished plan.
bool DiscConformer::Initialize(bool clear_status) {
    ResetEstimates();
    const bool planned = Conformer::Initialize(clear_status);
    ResetEstimates();
    // The disc's own work comes after the movie's, and counts from the start, as StartBurningDisc
    // will count it.
    _disc_share = 0;
    const bool burns = Values().GetBurningMode() != 0 || Values().GetDiscBurnOption() == 1;
    if (planned && burns && _make_list) {
        DiscRecorder* recorder = Recorder();
        // At least 1, as in StartBurningDisc, so the disc's share of the bar is never empty.
        _disc_share = std::max(1, DiscCreater::PlanMakeDuration(_make_list->GetDuration().GetValue(),
                                                                Values().GetDiscBurnOption(),
                                                                recorder && recorder->GetNumberOfBurners() > 1));
        _total += _disc_share;
    }
    return planned;
}

// On a DVD a menu on the first video track that has buttons, but neither motion nor sound, costs
// one frame a page. Otherwise each page runs for the whole clip: 3 pages over 250 frames count 3
// in the first case and 750 in the second.
int32_t DiscConformer::MenuFrames(Clip* menu_clip) {
    auto* menu = menu_clip ? dynamic_cast<DiscMenu*>(menu_clip->GetAsset()) : nullptr;
    if (!menu)
        return 0;
    const int32_t pages = std::max(1, menu->GetPageCount());
    if (_format.GetDiscType() == kDvd && menu_clip->GetTrack() == track::kVideo1 && menu->GetButtonCount() > 0) {
        const bool moving = HasMotion(*menu);
        bool sound = false;
        if (ClipList* clips = GetMovieClipList()) {
            ClipQuery under;
            under.from = menu_clip->GetStart(false);
            // Ends on the menu's last frame, one before its end, so sound that begins right after
            // the menu is not taken as its own. max keeps the range valid for a menu of no length.
            under.to = Timecode(std::max(under.from.GetValue(), menu_clip->GetEnd(false).GetValue() - 1));
            under.track_filter = track::kAudio1;
            sound = clips->FindClip(under) != nullptr;
        }
        if (!moving && !sound)
            return pages;
    }
    return pages * menu_clip->GetDuration(false).GetValue();
}

// Counts each page at the full length of its clip, still menus included, unlike MenuFrames.
// ComputeVideoRate adds this to the frames that have to be encoded.
int32_t DiscConformer::GetMenuFrames() {
    ClipList* clips = GetMovieClipList();
    if (!clips)
        return 0;
    int32_t frames = 0;
    MultiTrackIterator it(*clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset()))
            frames += std::max(1, menu->GetPageCount()) * clip->GetDuration(false).GetValue();
    }
    return frames;
}

// Adds the menus, counted by MenuFrames, to the lengths of the sections, in frames. A result of 0
// tells other methods that the disc is still empty.
int32_t DiscConformer::GetDiscDuration() {
    ClipList* clips = GetMovieClipList();
    if (!clips)
        return 0;
    int32_t frames = 0;
    MultiTrackIterator it(*clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetAssetType() == asset_type::kDiscMenu)
            frames += MenuFrames(clip);
    }
    for (const DiscSegmentMaker::Section& section : DiscSegmentMaker::FindSections(*clips))
        frames += section.end - section.start;
    return frames;
}

// Returns 0 without a disc type. A compound asset is measured by its own format and the full
// length of its own clip list; other clips use the disc's format and their length in the movie.
double DiscConformer::EstimateClipBytes(Clip* clip) {
    if (!clip || _format.GetDiscType() == MovieFormat::kNoDisc)
        return 0;
    // A menu is made in the disc's format; a rendered stretch keeps the format it was rendered in.
    auto* compound = dynamic_cast<CompoundAsset*>(clip->GetAsset());
    const MovieFormat& format = compound ? compound->GetFormat() : _format;
    const double length = compound && compound->GetClipList() ? compound->GetClipList()->GetDuration().GetValue()
                                                               : clip->GetDuration(false).GetValue();
    const double seconds = length / FramesPerSecond();
    const bool video = format.IsVideoEnabled(), audio = format.IsAudioEnabled();
    const double video_rate = GetBytesPerSecond(format, 0), audio_rate = GetBytesPerSecond(format, 1);
    if (trace::IsOpen())
        TracePrintf("has video %d video compression %s video data rate %g has audio %d audio compression %s audio "
                    "datarate %g\n",
                    video ? 1 : 0, format.GetVideoCompression(false).c_str(), video_rate, audio ? 1 : 0,
                    format.GetAudioCompression().c_str(), audio_rate);
    auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset());
    if (!menu)
        return ((audio ? audio_rate : 0) + (video ? video_rate : 0)) * seconds;
    // A page that does not move needs its sound and a flat 1,500,000 bytes for the picture,
    // whatever its length. With 10 seconds of sound at 32,000 bytes a second it comes to 1,820,000
    // bytes, and the total grows with the number of pages.
    const double page = HasMotion(*menu) ? ((audio ? audio_rate : 0) + (video ? video_rate : 0)) * seconds
                               : (audio ? audio_rate : 0) * seconds + 1500000.0;
    return page * std::max(1, menu->GetPageCount());
}

// Keeps menus apart from the rest, because EstimateDiscSize takes only the menus from here and
// gets the remaining bytes from WalkDiscSegments.
DiscConformer::ClipBytes DiscConformer::SumClipBytes(ClipList* list) {
    ClipBytes sum;
    if (!list)
        return sum;
    MultiTrackIterator it(*list);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        const double bytes = EstimateClipBytes(clip);
        (clip->GetAssetType() == asset_type::kDiscMenu ? sum.menus : sum.others) += bytes;
    }
    return sum;
}

namespace {

void DumpList(const char* heading, ClipList* list) {
    TracePrintf("%s", heading);
    if (!list) {
        TracePrintf("xx Empty xx\n");
        return;
    }
    MultiTrackIterator it(*list);
    for (Clip* clip = it.First(); clip; clip = it.Next())
        TracePrintf("  track %d  %d - %d  %s\n", clip->GetTrack(), clip->GetStart(false).GetValue(),
                    clip->GetEnd(false).GetValue(), clip->GetDescription().c_str());
}

}  // namespace

// Cuts each section into pieces that are either rendered stretches or parts of the movie's own
// clips, and prices each piece by its rate. For a section of 0 to 300 with a rendered stretch at
// 100 to 200 over one long clip, 200 frames are copied and 100 are to be encoded. copied is in
// bytes, to_encode and frames are in frames.
DiscConformer::DiscWalk DiscConformer::WalkSections(const std::vector<DiscSegmentMaker::Section>& sections,
                                                    ClipList* rendered, ClipList* movie,
                                                    const std::function<double(Clip*)>& video_rate,
                                                    double audio_rate) {
    // The rendered stretches of the picture, by start.
    std::vector<Clip*> stretches;
    if (rendered) {
        for (const RefPtr<Clip>& clip : rendered->Clips())
            if (clip && clip->GetTrack() == track::kVideo1 && clip->GetDuration(false).GetValue() > 0)
                stretches.push_back(clip.Get());
        // The binary search below needs the stretches in order of their start.
        std::stable_sort(stretches.begin(), stretches.end(), [](Clip* a, Clip* b) {
            return a->GetStart(false).GetValue() < b->GetStart(false).GetValue();
        });
    }
    const double fps = FramesPerSecond();
    const bool tracing = trace::IsOpen();
    DiscWalk walk;
    walk.total = 0;
    for (const DiscSegmentMaker::Section& section : sections) {
        int32_t at = section.start;
        while (at < section.end) {
            auto next = std::lower_bound(stretches.begin(), stretches.end(), at, [](Clip* clip, int32_t position) {
                return clip->GetStart(false).GetValue() < position;
            });
            Clip* piece_clip = nullptr;
            int32_t end = section.end;
            bool copied = false;
            if (next != stretches.end() && (*next)->GetStart(false).GetValue() == at) {
                piece_clip = *next;
                // At least one frame is taken at each step, so the loop ends even if a clip
                // reports an end at or before this point. The same guard applies to the movie's
                // clips below.
                end = std::max(at + 1, piece_clip->GetEnd(false).GetValue());
            } else {
                // Up to the next rendered stretch the movie's own clip is used. Where there is no
                // clip either, piece_clip stays null and the gap counts as material to encode.
                if (next != stretches.end())
                    end = std::min(end, (*next)->GetStart(false).GetValue());
                piece_clip = movie ? movie->FindClipAt(Timecode(at), track::kVideo1) : nullptr;
                if (piece_clip) {
                    copied = true;
                    end = std::min(end, std::max(at + 1, piece_clip->GetEnd(false).GetValue()));
                }
            }
            const int32_t length = end - at;
            const double rate = video_rate(piece_clip);
            const double bytes = length / fps * rate;
            if (tracing)
                TracePrintf("src_clip desc %s  duration = %d  video_data_rate = %g\n",
                            piece_clip ? piece_clip->GetDescription().c_str() : "(none)", length, rate);
            walk.total += bytes;
            if (copied)
                walk.copied += bytes;
            else
                walk.to_encode += length;
            at = end;
        }
        // Sound and frames are counted once from the section's own length, however many pieces the
        // picture was cut into.
        const int32_t length = section.end - section.start;
        walk.total += length * audio_rate / fps;
        walk.frames += length;
    }
    return walk;
}

DiscConformer::DiscWalk DiscConformer::WalkDiscSegments() {
    // EstimateDiscSize and EstimateRenderSize call this with the lock already held, so the lock
    // must allow the same thread to take it again.
    std::lock_guard lock(_estimate_lock);
    if (_walk.total != -1.0)
        return _walk;
    ClipList* movie = GetMovieClipList();
    // Not kept in _walk, so the walk is done properly as soon as there is a movie.
    if (!movie)
        return DiscWalk{0, 0, 0, 0};
    // The disc maker renders each section whole; before its first plan the sections stand for it.
    const std::vector<DiscSegmentMaker::Section> sections = DiscSegmentMaker::FindSections(*movie);
    ClipList* plan = _disc_maker ? _disc_maker->GetSegmentList() : nullptr;
    RefPtr<ClipList> planned;
    if (plan && plan->GetCount() > 0) {
        planned = plan;
    } else {
        planned = new ClipList();
        for (const DiscSegmentMaker::Section& section : sections) {
            // Made without an asset, which the rate function below takes as a sign to use the
            // disc's format.
            RefPtr<Clip> stretch(new Clip(nullptr, section.start, track::kVideo1));
            stretch->SetDuration(section.end - section.start, false);
            planned->AddTail(stretch.Get());
        }
    }
    if (trace::IsOpen()) {
        DumpList("====movie_list====\n", movie);
        DumpList("++++segment_list++++\n", planned.Get());
        DumpList("----dsm_segment_list----\n", plan);
    }
    const bool audio = _format.IsAudioEnabled();
    _walk = WalkSections(
        sections, planned.Get(), movie,
        [this](Clip* clip) {
            // A stretch without its own file is encoded in the disc's format.
            if (clip && !clip->GetAsset())
                clip = nullptr;
            return _format.IsVideoEnabled() ? GetClipBytesPerSecond(clip, 0) : 0.0;
        },
        audio ? GetBytesPerSecond(_format, 1) : 0.0);
    return _walk;
}

// Adds the menus to the walked sections, then the disc's own overhead, and keeps the result until
// ResetEstimates. menu_bytes may be null; otherwise it receives the part due to menus, without
// overhead.
double DiscConformer::EstimateDiscSize(double* menu_bytes) {
    std::lock_guard lock(_estimate_lock);
    if (_disc_size < 0) {
        const int type = _format.GetDiscType();
        const double menus = SumClipBytes(GetMovieClipList()).menus;
        double size = menus + WalkDiscSegments().total;
        // A DVD gets 3 percent and 1,000,000 bytes on top, so 1,000,000,000 bytes become
        // 1,031,000,000; the other types get 150,000 bytes. Budget is the reverse of this formula,
        // and both must change together.
        size = type == kDvd ? size * 1.03 + 1000000.0 : size + 150000.0;
        _disc_size = type >= kVcd && type <= kDvd ? size : 0;
        _menu_size = menus;
    }
    if (menu_bytes)
        *menu_bytes = _menu_size;
    return _disc_size;
}

double DiscConformer::EstimateDiscSize() {
    return EstimateDiscSize(nullptr);
}

// Zero when an existing image is burnt or the disc is empty, since nothing new is written then.
double DiscConformer::EstimateImageSize() {
    if (Values().GetDiscBurnOption() == 2 || GetDiscDuration() == 0)
        return 0;
    if (_format.GetDiscType() != kDvd) {
        // The image holds the whole disc in raw sectors, 2352 bytes for each 2324 of a track's
        // stream: the first track with the disc's files, then each part of the disc as a track of
        // its own between its gap and margins.
        ClipList* movie = GetMovieClipList();
        const size_t tracks = movie ? std::max<size_t>(1, DiscSegmentMaker::FindSections(*movie).size()) : 1;
        // For 232,400,000 bytes in one track: 100,000 sectors, 300 for the first track and 225
        // around the stream make 100,525, or 236,434,800 bytes in the image.
        const double sectors = EstimateDiscSize() / kTrackSectorBytes + kFirstTrackSectors +
                               double(tracks) * kTrackFrameSectors;
        return sectors * kRawSectorBytes;
    }
    // For a DVD the disc's size counts twice, as image and as folder: 1,000,000,000 bytes need
    // 2,011,300,000 and the menus on top.
    double menus = 0;
    const double disc = EstimateDiscSize(&menus);
    // The image, and beside it the disc's folder that the image is made of, which stays.
    return disc * 1.01 + 1300000.0 + menus + disc;
}

double DiscConformer::EstimateRenderSize() {
    std::lock_guard lock(_estimate_lock);
    if (_render_size < 0) {
        if (Values().GetDiscBurnOption() == 2) {
            _render_size = 0;
        } else {
            // The base's maker supplies the movie's own renderings, and the walk adds the sections
            // that the disc maker renders from them. Both lie on the disk during a make, so both
            // are counted.
            SegmentJob* movie_maker = Conformer::GetSegmentMaker();
            const ClipBytes rendered = SumClipBytes(movie_maker ? movie_maker->GetSegmentList() : nullptr);
            _render_size = rendered.menus + rendered.others + WalkDiscSegments().total;
        }
    }
    return _render_size;
}

double DiscConformer::GetRemainingBytes() {
    return GetUsableCapacity() - EstimateDiscSize();
}

int DiscConformer::GetMovieSeconds() {
    const int type = _format.GetDiscType();
    if (type < kVcd || type > kDvd)
        return 0;
    return int(GetDiscDuration() / FramesPerSecond());
}

// Turns usable bytes into the bytes left for the streams by undoing the overhead that
// EstimateDiscSize adds; the DVD factor is 1 / 1.03. 1,031,000,000 usable bytes leave
// 1,000,000,000.
double DiscConformer::Budget(int disc_type, double usable) const {
    return disc_type == kDvd ? (usable - 1000000.0) * 0.970873786407767 : usable - 150000.0;
}

// Tells how much more movie fits, in seconds. The result is negative when the movie is too long,
// and RefreshDiscInfo relies on that sign to show the excess.
int DiscConformer::GetRemainingSeconds() {
    MovieFormat format = _format;
    if (format.GetDiscType() < kVcd || format.GetDiscType() > kDvd)
        format.SetDiscType(StoredDiscType());
    const int type = StoredDiscType();
    double rate = format.GetVideoDataRate() + format.GetAudioDataRate();
    double seconds = 0;
    if (Values().GetDiscQuality() != 0) {
        double free = GetRemainingBytes();
        if (!(format.GetDiscType() >= kVcd && format.GetDiscType() <= kDvd && GetDiscDuration() != 0))
            free = Budget(type, free);
        seconds = rate > 0 ? free / rate : 0;
    } else {
        // With automatic quality the rate can still sink, so the time is worked out at the lowest
        // video rate: on a DVD 3000000 bits are 375,000 bytes a second, plus the sound. The length
        // of the present movie is taken off afterwards.
        rate = format.GetAudioDataRate() + GetMinimumVideoRate(type) / 8.0;
        const double capacity = Budget(type, GetDiscCapacity() * DiscFactor(type));
        seconds = rate > 0 ? capacity / rate : 0;
        seconds -= GetDiscDuration() / FramesPerSecond();
    }
    return int(seconds);
}

// Spreads what the budget leaves after the fixed bytes over the seconds to encode, in bits per
// second. On a DVD with 1,000,000,000 bytes, 100,000,000 of them fixed, 2000 seconds get
// 3,600,000; 3000 seconds would get 2,400,000 and are raised to the minimum of 3,000,000, so the
// disc may then overflow.
int DiscConformer::RateForBudget(int disc_type, bool cbr, double budget, double fixed, double seconds) {
    const int maximum = GetMaximumVideoRate(disc_type, cbr), minimum = GetMinimumVideoRate(disc_type);
    // Hardly anything has to be encoded, so no division by a tiny or zero time is made and the
    // maximum is used.
    if (seconds < 1)
        return maximum;
    const double rate = (budget - fixed) / seconds * 8.0;
    if (rate > maximum)
        return maximum;
    if (rate < minimum)
        return minimum;
    return int(rate);
}

int DiscConformer::ComputeVideoRate(int disc_type, double capacity, bool mpeg_audio, bool cbr) {
    const double usable = capacity * DiscFactor(StoredDiscType());
    const double budget = Budget(disc_type, usable);
    // An empty disc has nothing to share the space with, so the best rate applies.
    if (GetDiscDuration() == 0)
        return GetMaximumVideoRate(disc_type, cbr);
    MovieFormat copy = _format;
    if (mpeg_audio) {
        copy.SetAudioCompression("MPEG");
    } else {
        copy.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
        // Bytes a second for uncompressed sound: 48000 samples, 2 channels and 16 bits give
        // 192,000.
        copy.SetAudioDataRate(copy.GetSampleRate() * copy.GetChannels() * copy.GetBitsPerSample() / 8);
    }
    const DiscWalk walk = WalkDiscSegments();
    const double to_encode = double(walk.to_encode) + GetMenuFrames();
    const double fps = FramesPerSecond();
    const double audio = copy.IsAudioEnabled() ? GetBytesPerSecond(copy, 1) : 0.0;
    // Copied video and the sound of all sections take their space whatever the video rate is, so
    // they come off the budget first.
    const double fixed = walk.copied + audio * walk.frames / fps;
    return RateForBudget(disc_type, cbr, budget, fixed, to_encode / fps);
}

// Quality 0 works the rate out from the space, 1 takes the maximum, 2 the minimum and 3 the custom
// rate. All results are in bits per second, and another quality gives 0.
int DiscConformer::SelectVideoRate(int disc_type, double capacity, int quality, int custom_rate,
                                   int audio_mode, bool cbr) {
    switch (quality) {
        case 0: {
            const int rate = ComputeVideoRate(disc_type, capacity, audio_mode == 1, cbr);
            return rate ? rate : GetMinimumVideoRate(disc_type);
        }
        case 1:
            return GetMaximumVideoRate(disc_type, cbr);
        case 2:
            return GetMinimumVideoRate(disc_type);
        case 3:
            return custom_rate;
        default:
            return 0;
    }
}

void DiscConformer::BuildFormat(MovieFormat& format, int disc_type, double capacity, int quality,
                                int custom_rate, bool prefilter, bool draft, int audio_mode, bool cbr) {
    // Comes first, because the calls below replace parts of what the disc format sets and read its
    // sample rate, channels and bits.
    format.SetDiscFormat(disc_type);
    // audio_mode is applied to a DVD only; the other types keep the sound that SetDiscFormat gave
    // them.
    if (disc_type == kDvd) {
        switch (audio_mode) {
            case 0:
                format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
                format.SetAudioDataRate(format.GetSampleRate() * format.GetChannels() *
                                        format.GetBitsPerSample() / 8);
                break;
            case 1:
                format.SetAudioCompression("MPEG");
                break;
            case 2:
                format.SetAudioCompression("AC3 2");
                break;
            case 3:
                format.SetAudioCompression("AC3 5.1");
                // Two rates are accepted for this mode, 48000 and 56000 bytes a second, which are
                // 384 and 448 kbit/s; anything else is set to the lower one.
                if (format.GetAudioDataRate() != 48000 && format.GetAudioDataRate() != 56000)
                    format.SetAudioDataRate(48000);
                break;
            default:
                break;
        }
    }
    format.SetVideoDataRate(SelectVideoRate(disc_type, capacity, quality, custom_rate, audio_mode, cbr) / 8);
    format.SetPrefilter(prefilter);
    format.SetDraftMode(draft);
    format.SetConstantBitRate(cbr);
}

// Tries the given choices on a copy of the format, so neither _format nor the settings change. The
// budget divided by the total rate gives whole seconds, and a rate of 0 gives 0.
int DiscConformer::GetFittingSeconds(int disc_type, double capacity, int quality, int custom_rate,
                                     bool prefilter, bool draft, int audio_mode, bool cbr) {
    MovieFormat format = _format;
    BuildFormat(format, disc_type, capacity, quality, custom_rate, prefilter, draft, audio_mode, cbr);
    const double rate = format.GetTotalDataRate();
    const double budget = Budget(disc_type, capacity * DiscFactor(StoredDiscType()));
    return rate > 0 ? int(budget / rate) : 0;
}

// These values mean that no disc is known, and GetDiscCapacity then falls back to the capacity
// table.
void DiscConformer::ResetDiscInfo() {
    Values().SetDiscCapacity(0);
    Values().SetDiscMediaType(-1);
}

// Modes 0 and 1 need no installed encoder and stand on a DVD; every other disc type uses 1. Modes
// 2 and 3 stand only if their encoder is there: a stored 3 without the surround encoder becomes 2
// if the stereo one exists, else 1 for PAL and 0 otherwise.
int DiscConformer::AudioModeFor(int disc_type, int stored, bool has_surround, bool has_stereo, bool pal) {
    if (stored == 0 || stored == 1)
        return disc_type == kDvd ? stored : 1;
    if (disc_type != kDvd)
        return 1;
    if ((stored == 3 && has_surround) || (stored == 2 && has_stereo))
        return stored;
    if (has_stereo)
        return 2;
    return pal ? 1 : 0;
}

// The encoders are looked up only for a DVD whose stored mode needs one. The mode finally chosen
// is stored, so a fallback to 0 or 1 makes later calls return at once.
void DiscConformer::ChooseAudioMode() {
    const int type = StoredDiscType();
    const int stored = Values().GetDiscAudioMode();
    if (stored == 0 || stored == 1)
        return;
    if (type == kDvd) {
        InstalledAc3Encoders& encoders = Ac3Encoders();
        // Held during the lookup as well, so a second caller waits for the answer and does not
        // start a lookup of its own.
        std::lock_guard lock(encoders.lock);
        if (!encoders.probed) {
            encoders.probed = true;
            DeviceLookup devices(CLSID_AudioCompressorCategory);
            encoders.surround = devices.FindByName("Talverne AC3 Encoder (5.1 Channels)");
            encoders.stereo = devices.FindByName("Talverne AC3 Encoder (2 Channels)");
        }
        _has_surround = encoders.surround;
        _has_stereo = encoders.stereo;
    }
    Values().SetDiscAudioMode(
        AudioModeFor(type, stored, _has_surround, _has_stereo, Values().GetVideoStandard() != 0));
}

// After this the next ChooseAudioMode that needs an encoder looks for the installed ones again.
void DiscConformer::ForgetInstalledEncoders() {
    InstalledAc3Encoders& encoders = Ac3Encoders();
    std::lock_guard lock(encoders.lock);
    encoders.probed = encoders.surround = encoders.stereo = false;
}

// The order matters: the audio mode is settled first because the automatic video rate depends on
// the sound, the rate is stored next, and BuildFormat then uses both. The estimates are cleared
// last, as they belong to the old format.
void DiscConformer::ApplyDiscSettings(MovieFormat& format) {
    const int type = StoredDiscType();
    ChooseAudioMode();
    const int audio = Values().GetDiscAudioMode();
    TracePrintf(
        "DiscConformer: disc_type = %d quality = %d data_rate = %d prefilter = %d draft_mode = %d "
        "use_mpg_audio = %d\n",
        type, Values().GetDiscQuality(), Values().GetDiscDataRate(), Values().GetDiscVideoFilter(),
        Values().GetDiscDraftMode(), audio == 1 ? 1 : 0);
    const int quality = Values().GetDiscQuality();
    const bool cbr = Values().GetDiscCbr() != 0;
    if (quality == 0) {
        const int rate = ComputeVideoRate(type, GetDiscCapacity(), audio == 1, cbr);
        if (rate != Values().GetDiscDataRate())
            Values().SetDiscDataRate(rate);
    }
    // With automatic quality the rate has just been worked out and stored, so it is passed on as a
    // custom rate, 3, and not computed a second time.
    BuildFormat(format, type, GetDiscCapacity(), quality == 0 ? 3 : quality, Values().GetDiscDataRate(),
                Values().GetDiscVideoFilter() != 0, Values().GetDiscDraftMode() != 0, audio, cbr);
    if (Values().GetDiscUserFrameFormat() && Values().GetDiscEncodeProgressive())
        format.SetInterleave(0);
    ResetEstimates();
}

// ---- The recorder ---------------------------------------------------------------------------------

int DiscConformer::MapMediaType(const DiscInfo* info) {
    // Gives -1 when there is no recorder or no disc to ask about, while 0 means a disc that the
    // chosen burner does not support.
    DiscRecorder* recorder = Recorder();
    if (!recorder || !info)
        return -1;
    const int index = Values().GetBurnerDeviceIndex();
    return StoredMediaType(info->media_type, recorder->IsMediaTypeSupported(index, info->media_type) != 0);
}

void DiscConformer::PrepareRecorder() {
    DiscRecorder* recorder = Recorder();
    if (Values().GetDiscType() == 0) {
        // The first disc is a DVD where a recorder can burn one, else a video CD; the burn option
        // stays as it is, so that a recorder plugged in later burns.
        if (recorder)
            recorder->SetBurnerMode(BURNER_MODE_DVD);
        const bool burner = recorder && recorder->GetNumberOfBurners() > 1;
        Values().SetDiscType(burner ? kDvd : kVcd);
    }
    const int media = Values().GetDiscMediaType();
    if (media >= 1) {
        const bool cd = media == 1 || media == 2 || media == 4;
        // True when a DVD is set but the media is for a CD, or the reverse. Such a media type is
        // put back to 0, so the capacity table goes by the disc type.
        if ((StoredDiscType() == kDvd) == cd)
            Values().SetDiscMediaType(0);
    }
}

void DiscConformer::ReadInsertedDisc() {
    DiscRecorder* recorder = Recorder();
    if (!recorder) {
        ResetDiscInfo();
        return;
    }
    const int index = Values().GetBurnerDeviceIndex();
    int sleeps = 0;
    // Asks at most five times with four pauses of 500 ms, so the calling thread can be held for 2
    // seconds while a disc is mounted.
    while (!recorder->IsBurnerReady(index, 0) && sleeps < 4) {
        ::Sleep(500);
        ++sleeps;
    }
    TracePrintf("recorder becomes ready after %d ms\n", sleeps * 500);
    DiscInfo* info = recorder->GetDiscInfo(index);
    if (!info) {
        TracePrintf("Timeout ( 2 seconds ) while mounting the disc\n");
        ResetDiscInfo();
        return;
    }
    int64_t sectors = 0;
    // If the free space cannot be read, the earlier capacity stays, while the media type is still
    // updated.
    if (recorder->GetFreeDiscSpace(info, sectors))
        Values().SetDiscCapacity(int32_t(sectors));
    Values().SetDiscMediaType(MapMediaType(info));
}

// Burners are numbered from 1, so 0 is free to mean that no burner has this path.
int DiscConformer::GetDeviceRecorderIndex(const std::string& device_path) {
    DiscRecorder* recorder = Recorder();
    if (!recorder)
        return 0;
    for (int i = 1; i < recorder->GetNumberOfBurners(); ++i) {
        char path[256] = {};
        recorder->GetBurnerPath(i, path, sizeof path);
        if (device_path == path)
            return i;
    }
    return 0;
}

// ---- Display --------------------------------------------------------------------------------------

void DiscConformer::SetLabel(int index, const std::string& text, COLORREF colour) {
    // Kept even if the label has no window yet, so the text is on record before the panel is
    // drawn.
    _label_texts[size_t(index)] = text;
    XStatic& label = _labels[size_t(index)];
    if (!label.GetSafeHwnd())
        return;
    label.SetColors(colour, colour, kNoColor);
    label.SetWindowText(text);
    label.ShowWindow(SW_SHOW);
    label.Invalidate();
}

// Writes the six labels and the meter from the current settings and estimates. Labels 1 to 4
// change their meaning with the sign of the remaining time: time left and movie length, or 0 and
// the time by which the movie is too long.
void DiscConformer::RefreshDiscInfo() {
    const COLORREF normal = GetThemeColor("text");
    SetLabel(0, GetDiscTypeText(), normal);
    const int remaining = GetRemainingSeconds();
    // UpdateIfChanged compares with this pair, so it must be stored wherever the times are shown.
    _shown_times = {remaining, GetMovieSeconds()};
    const bool overfull = remaining < 0;
    const COLORREF colour = overfull ? kOverfullColour : normal;
    SetLabel(1, Text(ids::kDiscTimeLeftCaption), colour);
    SetLabel(2, RoughDuration(overfull ? 0 : remaining), colour);
    SetLabel(3, Text(overfull ? ids::kDiscTooLongCaption : ids::kDiscMovieTimeCaption), colour);
    SetLabel(4, RoughDuration(overfull ? -remaining : GetMovieSeconds()), colour);
    const int type = StoredDiscType();
    const double maximum =
        type == kDvd && _format.IsConstantBitRate() ? 8000000.0 : GetMaximumVideoRate(type, false);
    // The format holds bytes and the maximum is in bits, so 800 is 8 bits times 100 percent:
    // 600,000 bytes a second against 7500000 give 64.
    const int percent = maximum > 0 ? int(std::lround(_format.GetVideoDataRate() * 800.0 / maximum)) : 0;
    SetLabel(5,
             percent >= 1 ? std::to_string(percent) + "% " + Text(ids::kDiscQualityOfMaximum) : std::string(),
             normal);
    const double usable = GetUsableCapacity();
    const double estimated = EstimateDiscSize();
    if (_disc_meter.GetSafeHwnd() && usable > 0) {
        // More than the disc holds is shown as a full meter, since the shares must not exceed 1 or
        // leave a negative rest.
        if (estimated > usable) {
            _disc_meter.SetShares(1.0, 0.0);
        } else {
            _disc_meter.SetShares(estimated / usable, (usable - estimated) / usable);
        }
    }
}

void DiscConformer::DrawSizeEstimate() {
    // The base gives the lines their look and the player its time left.
    Conformer::DrawSizeEstimate();
    ShowSpaceNeeded();
    UpdateIfChanged();
}

void DiscConformer::ShowSpaceNeeded() {
    const double needed = GetSpaceNeeded();
    const double megabytes = needed / 1048576.0;
    char value[64];
    // Below 10000 one decimal is shown, from there on whole megabytes.
    if (megabytes < 10000)
        std::snprintf(value, sizeof value, "%.1f %s", megabytes, Text(ids::kMegabyteUnit).c_str());
    else
        std::snprintf(value, sizeof value, "%d %s", int(std::lround(megabytes)),
                      Text(ids::kMegabyteUnit).c_str());
    const std::pair<UINT, std::string> lines[] = {{kSizeCaption, Text(ids::kDiscSpaceNeeded)},
                                                  {kSizeValue, value}};
    for (const auto& [id, text] : lines) {
        XStatic* label = Label(id);
        // Text that has not changed is not set again, which spares a repaint at each refresh.
        if (label && label->Text() != text)
            label->SetWindowText(text);
    }
}

// Compares the space needed, the media type and the two times with those shown last, and redraws
// the timeline and labels only if one of them differs. RefreshDiscInfo stores the new times
// itself.
void DiscConformer::UpdateIfChanged() {
    const double needed = GetSpaceNeeded();
    const int media = Values().GetDiscMediaType();
    // The times shown too: a movie replaced, edited or told in another standard while the space
    // needed stays the same (none is needed once a disc is made) must not keep the times before.
    const std::pair<int, int> times{GetRemainingSeconds(), GetMovieSeconds()};
    if (needed != _shown_needed || media != _shown_media_type || times != _shown_times) {
        _shown_needed = needed;
        _shown_media_type = media;
        GetViewState().RepaintTimeline();
        RefreshDiscInfo();
    }
}

}  // namespace fw
