/*
 * Connects waveforms to the timeline and computes missing ones on a worker thread. Update asks
 * Prepare for each readable clip's geometry and state, queues those that need data and wakes the
 * worker. The worker takes one clip at a time, computes without holding a lock, then marks the
 * waveform ready and has the timeline redraw the clip. The manager's lock guards the queue and the
 * pause flag, while the two events wake the worker and stop a computation.
 */
#include <atomic>
#include "app/model/audio/waveform_data.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

int32_t Round(double value) {
    return static_cast<int32_t>(value + 0.5);
}

}  // namespace

int WaveformData::Prepare(Clip* clip, const WaveformTimeline& timeline) {
    if (clip == nullptr || clip->GetAsset() == nullptr) return 0;
    const RECT client = timeline.GetTrackClientRect(*clip);
    const int x_start = timeline.TimeToX(clip->GetStart(false));
    const int x_end = timeline.TimeToX(clip->GetEnd(false));
    if (x_end <= client.left || x_start >= client.right) return 0;
    _clip_rect = RECT{x_start, client.top, x_end, client.bottom};
    // The worker's Compute reads the fields set below without a lock, so they must not change
    // while it runs; only the clip rectangle is refreshed by then.
    if (GetState() == kComputing) return kComputing;

    const double f = 1.0 / Timecode::GetVideoRate();
    const double visible = timeline.GetVisibleDuration();
    // The visible span is cut to whole frames before it becomes seconds.
    _visible_seconds = static_cast<int64_t>(visible) * f;
    _visible_width = timeline.TimeToX(Round(visible)) - timeline.TimeToX(0);
    if (_visible_width <= 0 || _visible_seconds <= 0) return 0;
    const Asset* asset = clip->GetAsset();
    _asset_seconds = asset->GetDuration() * f;

    const int32_t offset = clip->GetMarkIn() - asset->GetPreparedStart();
    // The first term is the column of the clip's first shown material, the second adds what is
    // scrolled off to the left. At 25 frames per second and 1/64 s per pixel, an offset of 50
    // frames is 2 s or 128 pixels; a start at x = -40 makes it 168.
    _first_needed_pixel = Round(offset * f / (_visible_seconds / _visible_width)) + (x_start < 0 ? -x_start : 0);
    SetState(DataExists() ? kReady : kNeedsData);
    return GetState();
}

int WaveformData::GetPeakAt(Clip* clip, Timecode time, const WaveformTimeline& timeline) {
    // Prepare also answers 0 for a clip that is not shown, whatever its state, so the state is
    // tested too.
    if (Prepare(clip, timeline) != kReady || GetState() != kReady) return 0;
    // The distance from the clip's visible left edge is added to the first needed pixel: with a
    // start at x = -40, a first needed pixel of 168 and a time at x = 10, the result is 178.
    const int pixel = timeline.TimeToX(time) - std::max(timeline.TimeToX(clip->GetStart(false)), 0) +
                      _first_needed_pixel;
    SeekPixel(pixel);
    WaveformPixel value;
    if (!NextPixel(value)) return 0;
    // The magnitude is taken as int because a low of -32768 gives 32768, which 16 bits cannot
    // hold.
    return std::max<int>(value.high, -static_cast<int>(value.low));
}

std::vector<RefPtr<Clip>> MovieWaveformClips::GetClips() {
    ClipList* list = Movie::GetCurrentClipList();
    if (list == nullptr) return {};
    return {list->Clips().begin(), list->Clips().end()};
}

bool MovieWaveformClips::Contains(Clip* clip) {
    ClipList* list = Movie::GetCurrentClipList();
    return list != nullptr && std::find(list->Clips().begin(), list->Clips().end(), clip) != list->Clips().end();
}

bool MovieWaveformClips::IsDrawnSelected(Clip* clip) {
    return clip->IsShownSelected();
}

bool MovieWaveformClips::CanReadAudio(Clip* clip) {
    Asset* asset = clip->GetAsset();
    // The PCM question comes last because a wave asset may have to open its file to answer it.
    return asset != nullptr && TrackInfo::TrackMatches(track::kAnyAudio, clip->GetTrack()) && asset->CanReadPcm();
}

MediaFile* MovieWaveformClips::GetAudioMediaFile(Clip* clip) {
    return clip->GetMediaFile(true);
}

bool MovieWaveformClips::NeedsPreparation(Clip* clip) {
    Asset* asset = clip->GetAsset();
    return asset != nullptr && asset->NeedsPreparation(clip);
}

WaveformData* MovieWaveformClips::GetWaveformData(Clip* clip) {
    return clip->GetWaveformData();
}

void MovieWaveformClips::SetWaveformData(Clip* clip, WaveformData* data) {
    clip->SetWaveformData(data);
}

std::recursive_mutex& MovieWaveformClips::GetMovieLock() {
    Movie* movie = Movie::GetCurrent();
    return movie != nullptr ? movie->GetLock() : _no_movie_lock;
}

namespace {
std::atomic<WaveformManager*> current_manager{nullptr};
}  // namespace

WaveformManager* WaveformManager::GetCurrent() {
    return current_manager.load();
}

WaveformManager::WaveformManager(WaveformClips& clips, WaveformTimeline& timeline)
    : _clips(clips), _timeline(timeline) {
    current_manager.store(this);
    // The worker starts in the constructor body, when the lock, the events and the queue already
    // exist.
    _thread.Start("WaveformManager", [this](Thread& self) { return ThreadMain(self); });
    _thread.SetPriority(ThreadPriority::kNormal);
}

WaveformManager::~WaveformManager() {
    WaveformManager* self = this;
    // The pointer is cleared only if it still names this manager; a manager made later stays
    // current.
    current_manager.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard hold(_lock);
        if (_run_state.load() == kRunning) {
            _run_state.store(kStopping);
            _work_event.Set();
        }
    }
    DWORD waited = 0;
    // The worker gets 100 steps of 100 ms to finish by itself before its computation is aborted.
    while (_run_state.load() != kStopped && waited < kShutdownLimitMs) {
        Sleep(kShutdownStepMs);
        waited += kShutdownStepMs;
    }
    if (_run_state.load() != kStopped) {
        TracePrintf("WaveformManager: Thread shutdown timeout\n");
        // The worker may still be computing: stop its computation and wait for it, so that the lock
        // and the events are never destroyed under it.
        _abort_event.Set();
    }
    _thread.Join();
}

// The selected pass runs first, and each pass keeps the clip list's order. A clip in computation
// is not queued again, because Prepare answers kComputing for it.
void WaveformManager::Update() {
    std::unordered_set<WaveformData*> seen;
    const std::vector<RefPtr<Clip>> clips = _clips.GetClips();
    for (const RefPtr<Clip>& clip : clips) {
        WaveformData* data = _clips.GetWaveformData(clip);
        if (data == nullptr) continue;
        // Two clips that share one waveform after an edit: the later makes its own on next use.
        if (!seen.insert(data).second) _clips.SetWaveformData(clip, nullptr);
    }
    clear();
    for (bool selected_pass : {true, false}) {
        for (const RefPtr<Clip>& clip : clips) {
            if (_clips.IsDrawnSelected(clip) != selected_pass) continue;
            if (!_clips.CanReadAudio(clip) || _clips.GetAudioMediaFile(clip) == nullptr ||
                _clips.NeedsPreparation(clip))
                continue;
            WaveformData* data = _clips.GetWaveformData(clip);
            if (data != nullptr && data->Prepare(clip, _timeline) == WaveformData::kNeedsData) push_back(clip);
        }
    }
    if (!empty() && !_paused) _work_event.Set();
}

void WaveformManager::SetPaused(bool paused) {
    std::lock_guard hold(_lock);
    if (paused == _paused) return;
    _paused = paused;
    // The queue is kept while paused. Resetting the work event holds the worker at its wait, and
    // the abort event ends a running Compute before its next pixel.
    if (paused) {
        _work_event.ResetEvent();
        _abort_event.Set();
    } else {
        _abort_event.ResetEvent();
        _work_event.Set();
    }
}

DWORD WaveformManager::ThreadMain(Thread&) {
    CoInitialize(nullptr);
    for (;;) {
        _work_event.Wait();
        if (_run_state.load() != kRunning) break;

        // The stop request is made under the lock, so checking it again here keeps the reset below from
        // swallowing the wake-up that came with it.
        std::unique_lock hold(_lock);
        if (_run_state.load() != kRunning) break;
        // The event stays set while clips remain, so the worker goes on without new signals. Test
        // and reset happen under the lock, so an Update made under it cannot be missed between
        // them.
        if (empty()) {
            _work_event.ResetEvent();
            continue;
        }
        // These counted references keep clip and waveform alive while the lock is released, even
        // if an edit removes the clip.
        RefPtr<Clip> clip = front();
        pop_front();
        if (!_clips.Contains(clip)) continue;
        RefPtr<WaveformData> data = _clips.GetWaveformData(clip);
        MediaFile* media_file = _clips.GetAudioMediaFile(clip);
        if (!data) continue;
        // The state is set before the lock is released, so a Prepare that follows leaves the
        // geometry alone. Reading media unlocked lets Update and SetPaused proceed meanwhile.
        data->SetState(WaveformData::kComputing);
        hold.unlock();

        const bool computed = data->Compute(media_file, &_abort_event);
        // A stopping worker leaves here before asking for either lock.
        if (_run_state.load() != kRunning) break;

        // The manager's lock was released above, so the two can be taken in their fixed order;
        // taking them the other way round could deadlock.
        std::unique_lock movie(_clips.GetMovieLock());
        hold.lock();
        if (_abort_event.IsSet()) {
            // Paused: this computation is dropped with its waveform and done again after resuming.
            _clips.SetWaveformData(clip, nullptr);
            push_front(clip);
        }
        // The event has manual reset, so without this the next computation would stop at its first
        // pixel.
        _abort_event.ResetEvent();
        if (computed && !GetViewState().IsShuttingDown()) {
            data->SetState(WaveformData::kReady);
            // The timeline is called with the manager's lock free but the movie lock still held,
            // so the clip list cannot change under that lock between the check and the redraw.
            hold.unlock();
            if (_clips.Contains(clip)) _timeline.InvalidateClip(clip);
        }
    }
    CoUninitialize();
    // Stored after the last other work, because the destructor polls this value to learn that the
    // worker has finished.
    _run_state.store(kStopped);
    return 0;
}

}  // namespace fw
