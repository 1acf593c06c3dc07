#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/object/gdi_types.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"

class CDC;

namespace fw {

class Asset;
class Clip;
class MediaFile;

// One pixel of a waveform: the lowest and the highest level of the samples it covers.
struct WaveformPixel {
    int16_t low = 0;
    int16_t high = 0;
};

// A run of waveform pixels, in a data block of the program's memory accounting.
class WrChunk : public RefObject {
    DECLARE_SERIAL(WrChunk)
    FW_DECLARE_MEMCLASS()

public:
    WrChunk() = default;
    explicit WrChunk(int32_t count);
    ~WrChunk() override;
    WrChunk(const WrChunk&) = delete;
    WrChunk& operator=(const WrChunk&) = delete;

    RefObject* Clone() const override;

    int32_t GetCount() const { return _count; }
    WaveformPixel* GetPixels() const { return _pixels; }

private:
    int32_t _count = 0;
    WaveformPixel* _pixels = nullptr;
};

// What a waveform needs of the timeline that shows it; the timeline implements it.
class WaveformTimeline {
public:
    // The client rectangle of the track window that shows `clip`.
    virtual RECT GetTrackClientRect(const Clip& clip) const = 0;
    virtual int TimeToX(Timecode time) const = 0;
    // The time span shown across the timeline, in frames.
    virtual double GetVisibleDuration() const = 0;
    // Redraws the clip in the current movie view.
    virtual void InvalidateClip(Clip* clip) = 0;

protected:
    ~WaveformTimeline() = default;
};

// The waveform of one audio clip at the timeline's zoom: one pixel per screen column, from the
// start of the clip asset's source material, held in chunks that together form one contiguous run
// and grow by at most one visible width as the user scrolls. A change of zoom drops the run.
//
// Painting reads it only in state kReady; the worker fills a chunk without a lock and the state
// changes under the waveform manager's lock.
class WaveformData : public RefObject {
    DECLARE_SERIAL(WaveformData)
    FW_DECLARE_MEMCLASS()

public:
    enum State : int32_t { kReady = 0, kNeedsData = 1, kComputing = 2 };

    WaveformData() = default;
    // Copies are not made: traces and gives an empty waveform.
    WaveformData(const WaveformData& other);
    RefObject* Clone() const override;

    // Takes the clip's geometry from the timeline; 0 when the clip is not shown (nothing changes),
    // else the state: 2 while computing, 0 when the run covers what is shown, 1 when it does not.
    int Prepare(Clip* clip, const WaveformTimeline& timeline);
    // The geometry of a whole asset drawn into a rectangle; missing values are computed at once.
    void PrepareForAsset(Asset* asset, const RECT& rect);
    bool DataExists();
    // Adds a chunk at the end of the run that the view needs; `first` and `count` come back as its
    // first pixel and size. On entry `first` is the first needed pixel and `count` the total.
    WaveformPixel* CreateDataSlots(int32_t& first, int32_t& count, int32_t width);
    // Fills a new chunk from the media file's peak levels; stops and fails when `abort` is set.
    bool Compute(MediaFile* media_file, Event* abort);
    // One vertical line per pixel from `clip_rect`'s left on, within `visible_rect`.
    void Draw(CDC* dc, const RECT& clip_rect, const RECT& visible_rect, int scale);
    // The peak magnitude at a timeline time; 0 when the values are not ready.
    int GetPeakAt(Clip* clip, Timecode time, const WaveformTimeline& timeline);

    void SeekPixel(int32_t pixel);
    // The next pixel from the read cursor; false past the run.
    bool NextPixel(WaveformPixel& pixel);
    int32_t GetCachedPixelCount() const;
    int32_t GetState() const { return _state.load(); }
    void SetState(int32_t state) { _state.store(state); }
    void Dump() const;

    // Geometry, for the views and tests.
    int32_t GetFirstPixel() const { return _first_pixel; }
    int32_t GetFirstNeededPixel() const { return _first_needed_pixel; }
    int32_t GetTotalPixels() const { return _total_pixels; }
    const RECT& GetClipRect() const { return _clip_rect; }
    std::size_t GetChunkCount() const { return _chunks.size(); }

    // The height-relative row of a level: the full 16-bit range fills the lower 65535/69632.
    static int LevelToY(int level, int height, int scale);

private:
    void DropRun();

    std::list<RefPtr<WrChunk>> _chunks;
    double _seconds_per_pixel = 0;
    int32_t _first_pixel = 0;
    // The read cursor: the chunk, and the index of the next pixel in it.
    std::list<RefPtr<WrChunk>>::iterator _cursor_chunk = _chunks.end();
    int32_t _cursor_index = 0;
    bool _cursor_valid = false;
    RECT _clip_rect{0, 0, 0, 0};
    std::atomic<int32_t> _state{kReady};
    double _visible_seconds = 0;
    int32_t _visible_width = 0;
    double _asset_seconds = 0;
    int32_t _first_needed_pixel = 0;
    int32_t _total_pixels = 0;
};

// The clips that a waveform manager serves: the movie's main clip list and what it asks of a clip.
// The movie model implements it.
class WaveformClips {
public:
    // The clips of the current clip list on every track, in list order.
    virtual std::vector<RefPtr<Clip>> GetClips() = 0;
    virtual bool Contains(Clip* clip) = 0;
    virtual bool IsDrawnSelected(Clip* clip) = 0;
    virtual bool CanReadAudio(Clip* clip) = 0;
    virtual MediaFile* GetAudioMediaFile(Clip* clip) = 0;
    virtual bool NeedsPreparation(Clip* clip) = 0;
    // The clip's waveform, made empty when it has none; null for a clip on a track without sound.
    virtual WaveformData* GetWaveformData(Clip* clip) = 0;
    virtual void SetWaveformData(Clip* clip, WaveformData* data) = 0;
    // The movie document's lock, always taken before the manager's.
    virtual std::recursive_mutex& GetMovieLock() = 0;

protected:
    ~WaveformClips() = default;
};

// The clips of the open movie, as the timeline's waveform manager serves them.
class MovieWaveformClips : public WaveformClips {
public:
    std::vector<RefPtr<Clip>> GetClips() override;
    bool Contains(Clip* clip) override;
    bool IsDrawnSelected(Clip* clip) override;
    // On a track with sound, with an asset whose sound reads as PCM.
    bool CanReadAudio(Clip* clip) override;
    MediaFile* GetAudioMediaFile(Clip* clip) override;
    bool NeedsPreparation(Clip* clip) override;
    WaveformData* GetWaveformData(Clip* clip) override;
    void SetWaveformData(Clip* clip, WaveformData* data) override;
    // The movie's lock; a lock of its own while no movie is open.
    std::recursive_mutex& GetMovieLock() override;

private:
    std::recursive_mutex _no_movie_lock;
};

// Computes missing waveform values on its worker "WaveformManager", one clip at a time, clips shown
// selected first. The timeline makes one with itself and asks it to update its queue when it
// refreshes; pausing stops a computation in progress, which restarts after resuming.
class WaveformManager : public std::list<RefPtr<Clip>> {
public:
    WaveformManager(WaveformClips& clips, WaveformTimeline& timeline);
    // Stops the worker; one that does not stop within the limit is aborted and joined.
    ~WaveformManager();
    WaveformManager(const WaveformManager&) = delete;
    WaveformManager& operator=(const WaveformManager&) = delete;

    // Rebuilds the queue; call with the manager's lock held.
    void Update();
    void SetPaused(bool paused);
    bool IsPaused() const { return _paused; }
    // The manager made last and still alive, which other work pauses while it reads media; null for none.
    static WaveformManager* GetCurrent();
    CriticalSection& GetLock() { return _lock; }

    static constexpr uint32_t kShutdownLimitMs = 10000;
    static constexpr uint32_t kShutdownStepMs = 100;

private:
    enum RunState : int32_t { kStopped = 0, kRunning = 1, kStopping = 2 };
    DWORD ThreadMain(Thread& self);

    WaveformClips& _clips;
    WaveformTimeline& _timeline;
    CriticalSection _lock;
    Event _work_event{Event::Reset::kManual};
    Event _abort_event{Event::Reset::kManual};
    bool _paused = false;
    std::atomic<int32_t> _run_state{kRunning};
    Thread _thread;
};

}  // namespace fw
