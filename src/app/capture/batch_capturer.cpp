/*
 * Recaptures offline clips from their DV tapes at full quality and puts the new files in their
 * place. The caller drives a state machine through Step: choose a run of neighbouring clips (2),
 * prepare capturer and deck (3), let the worker thread position the tape (4, then 5 or 6), capture
 * (7, 8) and replace the clips (9), then choose again. State 0 is idle or finished, and 10 is
 * failure with a message. _state and _event hand work to the worker, and _run_flag tells whether
 * it is absent (0), running (1) or asked to end (2).
 */
#include "app/capture/batch_capturer.h"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/capture_window_link.h"
#include "app/capture/capturer.h"
#include "app/capture/deck.h"
#include "app/disc/disk_space.h"
#include "app/export/conformer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/model/view_state.h"
#include "app/uikit/message_box.h"
#include "common/dv/dv_util.h"
#include "platform/archive/archive.h"
#include "platform/multimedia/avi_file.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/thread.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(BatchCaptureCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// The offline tapes' flag: their scenes were captured in preview-quality Motion-JPEG.
constexpr uint16_t kOfflineTape = SourceTape::kMjpeg;

// Null for a clip without a scene, so callers must check before using the tape.
SourceTape* TapeOf(const Clip& clip) {
    Scene* scene = clip.GetScene();
    return scene ? scene->GetSourceTape() : nullptr;
}

// The tape name as the files and the user see it.
std::string TitleOf(const std::string& path) {
    AString title(path);
    title.GetFileTitle();
    return title;
}

}  // namespace

bool IsOfflineClip(const Clip& clip) {
    SourceTape* tape = TapeOf(clip);
    return tape && tape->TestFlags(kOfflineTape);
}

BatchCapturer::BatchCapturer() = default;

BatchCapturer::~BatchCapturer() {
    Stop();
}

std::string BatchCapturer::Text(UINT id) const {
    return AString::LoadResourceString(id);
}

// Fails unless the current capturer is a DV device. Offline clips first make the DV capturer
// current if one is found. Stop comes before the new values are stored, so that an earlier run has
// been shut down before its conformer and clips are exchanged.
bool BatchCapturer::Init(Conformer* conformer, ClipList* clips, const MovieFormat& requested) {
    bool offline = false;
    if (clips) {
        ClipIterator it(*clips, -1);
        for (Clip* clip = it.First(); clip && !offline; clip = it.Next())
            offline = IsOfflineClip(*clip);
    }
    CaptureManager* manager = GetCaptureManager();
    if (offline)
        if (Capturer* dv = manager->FindCapturerById(CLSID_CapturerDV))
            manager->SetCurrentCapturer(dv, false);
    Capturer* current = manager->GetCurrentCapturer();
    if (!current || !current->IsDvDevice())
        return false;
    Stop();
    _conformer = conformer;
    _clips = clips;
    if (Settings* settings = GetSettings())
        _preroll = settings->GetBatchCapturePreroll();
    _requested_format = requested;
    _message.clear();
    return true;
}

// Exchanges the list and format without stopping the run; FindNextClip reads both the next time it
// is called.
void BatchCapturer::SetClips(ClipList* clips, const MovieFormat& requested) {
    _clips = clips;
    _requested_format = requested;
}

// Turns the free space of the project folder into a length at the capturer's present format, so
// the format must be set on the capturer first. SplitLongClip and ExtendRun keep runs within this
// length.
bool BatchCapturer::ComputeMaxLength() {
    MovieFormat format;
    _capturer->GetCaptureFormat(format);
    const DiskSpace space(GetAssetManager().GetProjectFolder(std::string()));
    const uint64_t seconds = space.GetRecordableSeconds(&format, true);
    _max_length = Timecode::FromSeconds(static_cast<double>(seconds));
    return _max_length > 0;
}

bool BatchCapturer::Start() {
    Capturer* current = GetCurrentCapturer(true);
    if (!current || !current->IsDvDevice())
        return false;
    _capturer = current;
    _capturer->GetCurrentPreset(_capture_format);
    _capturer->SetCaptureFormat(_capture_format);
    // The result is not needed here: ChooseRun ends the run with a message when the length is
    // zero.
    ComputeMaxLength();
    _state = 1;
    _current_tape.clear();
    if (_run_flag == 0) {
        _run_flag = 1;
        _event.ResetEvent();
        // A worker that has ended by itself is still joinable, and assigning a new thread over a
        // joinable one would terminate the program.
        if (_worker.joinable())
            _worker.join();
        _worker = std::thread([this] { ThreadMain(); });
    }
    return true;
}

// Returns false so that Step can return it directly. Stop sets the state to 0, so state 10 has to
// be set after it, or the failure would look like a finished run.
bool BatchCapturer::Finish(const std::string& message) {
    _message = message;
    Stop();
    _state = 10;
    return false;
}

// Asks the worker to end and waits up to ten seconds for _run_flag to become 0, then releases deck
// and capturer. The thread is joined only if it reported its end, since a join after the timeout
// could block without limit. Returns false on that timeout.
bool BatchCapturer::Stop() {
    bool ended = true;
    if (_run_flag == 1) {
        std::lock_guard lock(_lock);
        _run_flag = 2;
        _event.Set();
        const uint32_t since = GetTickCount();
        while (_run_flag != 0) {
            if (GetTickCount() - since > 10000) {
                TracePrintf("BatchCapturer: Thread shutdown timeout\n");
                ended = false;
                break;
            }
            Sleep(100);
        }
    }
    if (ended && _worker.joinable())
        _worker.join();
    if (_deck)
        _deck->Execute(Deck::kStop);
    _deck = nullptr;
    if (_capturer) {
        CaptureShell* shell = GetCaptureShell();
        // The capturer is left alone while the capture window is still initializing.
        if (!(shell && shell->IsInitializing()))
            _capturer->Activate(false);
    }
    _capturer = nullptr;
    _current_tape.clear();
    _state = 0;
    _captured_bytes = 0;
    return ended;
}

// ---- Choosing a run -----------------------------------------------------------------------------

Clip* BatchCapturer::FindNextClip() {
    if (!_clips)
        return nullptr;
    Clip* best = nullptr;
    ClipIterator it(*_clips, -1);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // Clips that have been replaced lie on a tape without the offline flag, so they drop out
        // here and the search moves on to the remaining ones.
        if (!IsOfflineClip(*clip))
            continue;
        SourceTape* tape = TapeOf(*clip);
        MediaFile* file = tape ? tape->GetVideoFile() : nullptr;
        if (!file || !file->IsOpen())
            continue;
        const RECT rect = file->GetRect();
        // Only pictures lower than the requested height need a new capture: with 480 lines
        // requested, a file of 240 lines qualifies and one of 480 does not.
        if (rect.bottom - rect.top >= _requested_format.GetHeight())
            continue;
        // Ordering by tape name and then by mark-in finishes one tape before the next is asked
        // for, and works through each from its lowest mark-in upward.
        if (!best || clip->GetName() < best->GetName() ||
            (clip->GetName() == best->GetName() && clip->GetMarkIn() < best->GetMarkIn()))
            best = clip;
    }
    return best;
}

// Cuts the clip at the longest length that fits on the disk and returns true if it did. The caller
// must search again after a cut, because the clip list has changed. With a limit of 9000 frames, a
// clip of 20000 is cut into 9000 and 11000, and the second piece is cut when its own turn comes.
bool BatchCapturer::SplitLongClip(Clip* clip) {
    if (!clip || _max_length <= 0 || clip->GetDuration(false) <= _max_length)
        return false;
    SplitClipCommand(clip->GetStart(false) + _max_length, clip->GetTrack()).Execute(true, false);
    return true;
}

// Grows the run from one clip to later ones of the same tape, so that a single pass of the deck
// captures them all. The list is in no assumed mark order, so the search starts over after each
// clip that is added.
void BatchCapturer::ExtendRun(Clip* first) {
    _run_first = first;
    _run_last = first;
    if (!_clips || !first)
        return;
    for (bool grown = true; grown;) {
        grown = false;
        const Timecode end = _run_last->GetMarkOut();
        ClipIterator it(*_clips, -1);
        for (Clip* clip = it.First(); clip; clip = it.Next()) {
            if (!IsOfflineClip(*clip) || clip->GetName() != first->GetName())
                continue;
            // Two captures, each with its preroll, would touch at a gap of twice the preroll. With
            // a preroll of 50 and a run ending at 1000, a clip starting at 1100 joins and one at
            // 1101 does not. Requiring a later mark-out moves the end forward every round, which
            // makes the loop finish.
            if (clip->GetMarkIn() > end + 2 * _preroll || clip->GetMarkOut() <= end)
                continue;
            // The first neighbour that would make the run too long ends the search altogether; it
            // is not skipped in favour of another.
            if (clip->GetMarkOut() - first->GetMarkIn() > _max_length)
                return;
            _run_last = clip;
            grown = true;
            break;
        }
    }
}

// Builds the name from tape title, mark-in and duration, so the same clip gives the same name
// again and ChooseRun can find a capture made earlier. The extension comes from the tape name.
std::string BatchCapturer::MakeFileName(Clip* clip) {
    std::string folder = GetAssetManager().GetProjectFolder(std::string());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string tape = clip->GetName();
    AString name(TitleOf(tape) + "_" + clip->GetFileMarkIn(true).Format() + " (" +
                 clip->GetDuration(false).Format() + ")");
    // Characters that a file name cannot hold become others that can.
    for (char& c : name) {
        // Only the name is changed, not the folder, whose slashes must stay. A time written
        // 00:01:00:00 becomes 00-01-00-00.
        if (c == ':' || c == '/' || c == '|' || c == '\\')
            c = '-';
        else if (c == '?')
            c = ' ';
        else if (c == '*')
            c = '_';
        else if (c == '"')
            c = '\'';
    }
    AString extension(tape);
    extension.GetExtension();
    return folder + name + extension;
}

Timecode BatchCapturer::RunFileLength() const {
    if (!_run_first || !_run_last)
        return 0;
    // Counts the preroll at both ends: marks 1000 to 1500 with a preroll of 50 need 1550 - 950 =
    // 600 frames.
    return _run_last->GetMarkOut() + _preroll - (_run_first->GetMarkIn() - _preroll);
}

// Accepts a file only if it is long enough and its first frame yields a DV timecode. The initial
// timecode is written only on success, so the caller's value survives a refusal.
bool BatchCapturer::ReadExistingFile(const std::string& path, Timecode frames, Timecode& initial) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return false;
    AVIFileInit();
    PAVIFILE file = nullptr;
    bool found = false;
    if (SUCCEEDED(AVIFileOpen(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr))) {
        PAVISTREAM stream = nullptr;
        if (SUCCEEDED(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0))) {
            AVISTREAMINFO info{};
            AVIStreamInfo(stream, &info, sizeof info);
            // A capture that was cut short holds fewer frames than its run needs: it is captured
            // again instead of shortening the clips that it would replace.
            if (static_cast<int64_t>(info.dwLength) >= frames) {
                std::vector<uint8_t> frame(144000);
                LONG bytes = 0, samples = 0;
                if (SUCCEEDED(AVIStreamRead(stream, 0, 1, frame.data(), static_cast<LONG>(frame.size()),
                                            &bytes, &samples)) &&
                    samples > 0) {
                    int h = 0, m = 0, s = 0, f = 0;
                    if (DvUtil().GetFrameTimecode(frame.data(), static_cast<size_t>(bytes), &h, &m, &s, &f)) {
                        initial = Timecode(h, m, s, f);
                        TracePrintf(
                            "BatchCapturer: Capture file already exists, timecode of first frame = %s\n",
                            initial.Format().c_str());
                        found = true;
                    }
                }
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    AVIFileExit();
    return found;
}

bool BatchCapturer::AskForTape(const std::string& tape) {
    if (tape == _current_tape)
        return true;
    // The deck is first fetched in PrepareRun, so there is nothing to eject before the first tape.
    if (!_current_tape.empty() && _deck)
        _deck->Execute(Deck::kEject);
    // Cleared before the question, so that after a cancel no tape counts as inserted.
    _current_tape.clear();
    const std::string title = TitleOf(tape);
    AString status;
    status.Format(Text(ids::kBatchTapeStatus).c_str(), title.c_str());
    if (_conformer)
        _conformer->SetStatus(status, false, true);
    AString ask;
    ask.Format(Text(ids::kBatchInsertTape).c_str(), title.c_str());
    if (ShowMessageBox(ask, std::string(), MB_OKCANCEL) != IDOK)
        return false;
    _current_tape = tape;
    return true;
}

void BatchCapturer::EndTape() {
    // No tape was asked for when every run was served from existing files, so there is nothing to
    // eject or announce.
    if (_current_tape.empty())
        return;
    _current_tape.clear();
    if (_conformer && _deck && _requested_format.GetVideoCompression(false) == "DV") {
        _deck->Execute(Deck::kStop);
        Sleep(500);
        _deck->Execute(Deck::kEject);
        ShowMessageBox(Text(ids::kBatchDone), std::string(), MB_OK | MB_ICONEXCLAMATION);
    }
}

// Picks the next run and the state that follows: 9 if its file already exists, 3 if the tape must
// be played, 0 if no clip is left. In the last case it still returns true, and the following Step
// reports the end.
bool BatchCapturer::ChooseRun() {
    // No room for any capture: nothing can be captured, and no clip could ever be split short enough.
    if (_max_length <= 0)
        return Finish(Text(ids::kCamcorderNotReady));
    Clip* clip = FindNextClip();
    while (clip && SplitLongClip(clip))
        clip = FindNextClip();
    if (!clip) {
        if (CaptureShell* shell = GetCaptureShell())
            shell->ShowPlayerVideo(false);
        // EndTape needs the deck and the current tape, both of which Stop clears, so it has to
        // come first.
        EndTape();
        Stop();
        _state = 0;
        return true;
    }
    ExtendRun(clip);
    _run_tape = _run_first->GetName();
    _capture_file = MakeFileName(_run_first.Get());
    Timecode initial = 0;
    if (ReadExistingFile(_capture_file, RunFileLength(), initial)) {
        _initial_timecode = initial;
        // The existing file skips the tape, the deck and the capture, and goes straight to
        // replacing the clips.
        _state = 9;
        return true;
    }
    if (!AskForTape(_run_tape))
        return Finish(Text(ids::kSheetCancel));
    _state = 3;
    return true;
}

bool BatchCapturer::PrepareRun() {
    std::error_code error;
    // A file still here was refused by ReadExistingFile. If it cannot be deleted, the capture gets
    // the first free name with _1, _2 and so on, and _capture_file is changed so that the later
    // states use that name.
    if (std::filesystem::exists(_capture_file, error) && !std::filesystem::remove(_capture_file, error)) {
        TracePrintf("BatchCapturer: file not deleted - making unique name\n");
        std::filesystem::path path(_capture_file);
        const std::filesystem::path stem = path.parent_path() / path.stem();
        const std::string extension = path.extension().string();
        for (int n = 1;; ++n) {
            const std::string candidate = stem.string() + "_" + std::to_string(n) + extension;
            if (!std::filesystem::exists(candidate, error)) {
                _capture_file = candidate;
                break;
            }
        }
    }
    SourceTape* tape = TapeOf(*_run_first);
    Timecode start = _run_first->GetFileMarkIn(false);
    Timecode end = _run_last->GetFileMarkIn(false);
    const bool drop = tape && tape->TestFlags(SourceTape::kDropFrame);
    // Drop-frame timecode skips numbers, so the marks are converted before any arithmetic. Only
    // the start is converted back, and only after the length has been computed from it.
    if (drop) {
        start = start.FromDropFrame();
        end = end.FromDropFrame();
    }
    _capture_start = start - _preroll;
    // With a preroll of 50, a first clip at 1000 and a last clip at 1300 lasting 200, the capture
    // starts at 950 and takes 1300 + 200 + 50 - 950 = 600 frames.
    _capture_length = end + _run_last->GetDuration(false) + _preroll - _capture_start;
    if (drop)
        _capture_start = _capture_start.ToDropFrame();
    if (_conformer)
        _conformer->SetStatus(Text(ids::kBatchPreparing), false, true);
    CaptureShell* shell = GetCaptureShell();
    if (shell)
        shell->ShowPlayerVideo(true);
    _capturer->Activate(false);
    _capturer->SetCaptureFormat(_capture_format);
    _capturer->Activate(true);
    // A preview that fails to start matters only if the capturer has a preview window.
    bool prepared = _capturer->StartPreview() || !_capturer->GetPreviewWindow();
    _capturer->SetCaptureFileName(_capture_file);
    const int F = Timecode::GetFramesPerSecond();
    // Rounds up to whole seconds so that the end is not cut off: at 25 frames per second, 601
    // frames allow 25 seconds.
    _capturer->SetMaxCaptureSeconds((_capture_length + F - 1) / F);
    if (!prepared)
        return Finish(Text(ids::kCamcorderNotReady));
    if (!_deck)
        _deck = GetDeck(true, true);
    if (!_deck)
        return Finish(Text(ids::kBatchNoDeck));
    AString status;
    status.Format(Text(ids::kBatchSeeking).c_str(), _capture_start.Format().c_str());
    if (_conformer)
        _conformer->SetStatus(status, false, true);
    // The state must be 4 before the event is set, because the worker goes back to waiting if it
    // wakes in another state.
    _state = 4;
    _event.Set();
    return true;
}

// Returns 0 once Stop has set _run_flag to 2, which lets a seek in progress learn of the request.
int BatchCapturer::SeekCallback(Timecode, int, void* user) {
    return static_cast<BatchCapturer*>(user)->_run_flag != 2;
}

// Positions the tape off the caller's thread, since starting and seeking a deck takes many
// seconds. It acts only in state 4 and answers with 6 for positioned or 5 for failed, which Step
// picks up.
void BatchCapturer::ThreadMain() {
    SetCurrentThreadName("BatchCapturer");
    CoInitialize(nullptr);
    for (;;) {
        _event.Wait(INFINITE);
        if (_run_flag != 1)
            break;
        if (_state != 4) {
            _event.ResetEvent();
            continue;
        }
        bool done = false;
        Deck* deck = _deck;
        if (deck) {
            Sleep(500);
            Timecode position = 0;
            int state = 0;
            deck->GetStatus(&position, &state, 0);
            if (deck->Execute(Deck::kPlay)) {
                Sleep(4000);
                deck->GetStatus(&position, &state, 0);
                const Timecode first = position;
                const uint32_t since = GetTickCount();
                bool moved = false;
                // Status readings can repeat until the tape really runs, so the seek waits for the
                // timecode to move. Five seconds without movement count as failure.
                while (!moved && GetTickCount() - since < 5000 && _run_flag == 1) {
                    deck->GetStatus(&position, &state, 0);
                    moved = position != first;
                }
                if (moved) {
                    Sleep(1000);
                    done = deck->Seek(_capture_start, Deck::kSeekStayInPlay, &SeekCallback, this);
                    if (!done)
                        deck->Execute(Deck::kStop);
                }
            }
        }
        _state = done ? 6 : 5;
        _event.ResetEvent();
    }
    CoUninitialize();
    // Stop polls for this value, so it is set last, after COM has been released.
    _run_flag = 0;
}

// Does the work of one state per call and returns true while the run goes on. False means it has
// ended, and the state tells how: 0 for finished, 10 for failed.
bool BatchCapturer::Step() {
    switch (_state.load()) {
        case 0:
            return false;
        case 1:
            _state = 2;
            return true;
        case 2:
            return ChooseRun();
        case 3:
            return PrepareRun();
        // The worker is positioning the tape; the caller just keeps polling until the state
        // changes.
        case 4:
            return true;
        case 5:
            return Finish(Text(ids::kBatchNotPositioned));
        case 6:
            _state = 7;
            [[fallthrough]];
        case 7: {
            AString status;
            status.Format(Text(ids::kBatchCapturing).c_str(), _capture_file.c_str());
            if (_conformer)
                _conformer->SetStatus(status, false, true);
            TracePrintf("BatchCapturer: %s\n", status.c_str());
            if (!_capturer->StartCapture())
                return Finish(Text(ids::kCaptureErrorCaption));
            _state = 8;
            return true;
        }
        case 8: {
            if (!_capturer->IsCaptureTimeUp())
                return true;
            _capturer->StopCapture();
            if (_deck)
                _deck->Execute(Deck::kPause);
            int32_t initial = 0;
            // The tape is already running when capture begins, so the file's first frame need not
            // be the requested one. The command uses the timecode reported here to find each clip
            // inside the file.
            _capturer->GetStartTimecode(initial);
            _initial_timecode = initial;
            _state = 9;
            return true;
        }
        case 9: {
            std::error_code error;
            const auto size = std::filesystem::file_size(_capture_file, error);
            if (!error)
                _captured_bytes += static_cast<double>(size);
            // The replaced clips are no longer offline, so the return to state 2 finds the next
            // run instead of this one.
            BatchCaptureCommand(_capture_file, _initial_timecode, _preroll, _run_tape, _run_first->GetMarkIn(),
                                _run_last->GetMarkOut())
                .Execute(true, false);
            _state = 2;
            return true;
        }
        case 10:
            return Finish(_message);
        default:
            return Finish("Unexpected state");
    }
}

// ---- The conformers' batch capture --------------------------------------------------------------

namespace {

// One batch capturer per conformer, made on its first use and dropped when its run ends.
class ConformerBatchCapture final : public BatchCaptureService {
public:
    bool Start(Conformer& conformer, ClipList* clips, const MovieFormat& format) override {
        bool offline = false;
        if (clips) {
            ClipIterator it(*clips, -1);
            for (Clip* clip = it.First(); clip && !offline; clip = it.Next())
                offline = IsOfflineClip(*clip);
        }
        // Without offline clips no capturer is created, and false tells the caller that no batch
        // capture was started.
        if (!offline)
            return false;
        auto& batch = _runs[&conformer];
        if (!batch)
            batch = std::make_unique<BatchCapturer>();
        return batch->Init(&conformer, clips, format) && batch->Start();
    }
    bool Step(Conformer& conformer, std::string& failure) override {
        auto found = _runs.find(&conformer);
        if (found == _runs.end())
            return false;
        BatchCapturer& batch = *found->second;
        if (batch.Step())
            return true;
        // Ended in state 10, with its message; state 0 is everything captured.
        if (!batch.IsIdle())
            failure = batch.GetMessage().empty() ? AString::LoadResourceString(ids::kMakeCaptureFailed)
                                                 : batch.GetMessage();
        batch.Stop();
        // Erasing destroys the capturer, so its message has been copied to the caller before this.
        _runs.erase(found);
        return false;
    }

private:
    std::map<Conformer*, std::unique_ptr<BatchCapturer>> _runs;
};

ConformerBatchCapture g_batch_capture;

}  // namespace

void InstallBatchCapture(bool install) {
    // Uninstalling removes the service only if it is still this one, so another that was installed
    // since stays in place.
    if (install)
        InstallBatchCaptureService(&g_batch_capture);
    else if (GetBatchCaptureService() == &g_batch_capture)
        InstallBatchCaptureService(nullptr);
}

// ---- The command ----------------------------------------------------------------------------------

BatchCaptureCommand::BatchCaptureCommand(const std::string& file, Timecode initial, Timecode preroll,
                                         const std::string& tape, Timecode first_mark_in,
                                         Timecode last_mark_out)
    : _file(file),
      _initial(initial),
      _preroll(preroll),
      _tape(tape),
      _first_mark_in(first_mark_in),
      _last_mark_out(last_mark_out) {}

// Loading must read the fields in exactly the order they were stored; Timecode's own Serialize
// takes the same call for both directions.
void BatchCaptureCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    if (ar.IsStoring()) {
        ar << _file;
    } else {
        ar >> _file;
    }
    _initial.Serialize(ar);
    _preroll.Serialize(ar);
    if (ar.IsStoring())
        ar << _tape;
    else
        ar >> _tape;
    _first_mark_in.Serialize(ar);
    _last_mark_out.Serialize(ar);
}

// Replaces every offline clip of the run with one that plays from the captured file. All new
// scenes share one source tape made for that file.
void BatchCaptureCommand::Do(CArchive&) {
    _replaced = 0;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list)
        return;
    RefPtr<MediaFile> media = MediaFile::Create(_file, kVideoStream, 0);
    Timecode length = 0;
    // Converts the file's length to time-code frames. It stays 0 if the file did not open, and the
    // cap on the span below is then not applied.
    if (media && media->IsOpen() && media->GetRate() > 0)
        length = static_cast<int32_t>(Timecode::GetFramesPerSecond() * media->GetLength() / media->GetRate());
    RefPtr<SourceTape> tape = new SourceTape(_file, 0);
    // The clips are collected first, because replacing them while iterating would change the list
    // under the iterator.
    std::vector<Clip*> targets;
    ClipIterator it(*list, -1);
    for (Clip* clip = it.First(); clip; clip = it.Next())
        if (clip->GetScene() && IsOfflineClip(*clip) && clip->GetName() == _tape &&
            clip->GetMarkIn() >= _first_mark_in && clip->GetMarkOut() <= _last_mark_out)
            targets.push_back(clip);
    for (Clip* clip : targets) {
        SourceTape* old = TapeOf(*clip);
        tape->SetFlags(SourceTape::kPalCapture, old && old->TestFlags(SourceTape::kPalCapture));
        tape->SetFlags(SourceTape::kDropFrame, old && old->TestFlags(SourceTape::kDropFrame));
        // Without the offline flag, IsOfflineClip is false for the new clips, and FindNextClip
        // will not pick them again.
        tape->SetFlags(kOfflineTape, false);
        Timecode c = clip->GetFileMarkIn(false);
        Timecode i = _initial;
        TracePrintf("BatchCaptureCommand::Do: source_tape_start=%s, initial_timecode=%s\n",
                    c.Format().c_str(), i.Format().c_str());
        if (tape->TestFlags(SourceTape::kDropFrame)) {
            c = c.FromDropFrame();
            i = i.FromDropFrame();
        }
        // The clip's offset inside the file, held at 0 if the file begins after the clip's
        // mark-in. With a mark-in of 1000, a first frame of 940, a preroll of 50 and a duration of
        // 200, the offset is 60, the scene starts at 10 and spans 50 + 50 + 200 = 300 frames,
        // leaving 50 spare on each side.
        const Timecode trimmed = std::max<int32_t>(0, c - i);
        const Timecode asset_start = trimmed > _preroll ? Timecode(trimmed - _preroll) : Timecode(0);
        Timecode span = _preroll + (trimmed - asset_start) + clip->GetDuration(false);
        if (length >= 1 && span > length)
            span = length;
        TracePrintf("trimmed_start=%s, asset_start=%s, \n", trimmed.Format().c_str(),
                    asset_start.Format().c_str());
        // Carries just the new asset and mark-in, and its flags name these two as the fields that
        // are set.
        Clip partial;
        partial.SetAsset(new Scene(tape.Get(), asset_start, span));
        partial.SetRawMarkIn(trimmed);
        partial.SetFlags(partial.GetFlags() | Clip::kHasAsset | Clip::kHasMarkIn);
        ReplaceClip(clip, partial);
        ++_replaced;
    }
    movie->SetModifiedFlag();
    movie->AutoSave(true);
    GetViewState().RedrawMovieWindow(1);
}

}  // namespace fw
