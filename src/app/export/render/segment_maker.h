#pragma once

// Decides which stretches of a movie must be rendered for an output kind and which are copied from
// their sources, renders those stretches on its own thread into working files, and merges the
// finished pieces back into a clip list. One per movie document; the make-movie panels plan with it
// before every make.
//
// Planning runs on the caller's thread; the render thread "SegmentMaker" shares the segment list,
// the current segment and the counters under the maker's lock. The segment list is replaced, never
// edited, while the thread may run.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/export/make_workers.h"
#include "app/foundation/timecode.h"
#include "app/model/movie_format.h"
#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/sync.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

class Clip;
class ClipList;
class CompoundAsset;
class Compressor;
class FileMaker;
class MediaFile;
class Movie;
class PanList;

// Render kinds: the make-movie output kind, or 0 for the preview.
enum RenderKind : int32_t {
    kRenderPreview = 0,
    kRenderAvi = 2,
    kRenderMpeg = 3,
    kRenderTape = 4,
    kRenderWindowsMedia = 5,
    kRenderRealMedia = 6,
    kRenderShare = 7,
    kRenderDisc = 8,
};

// Messages posted to the notification window.
inline constexpr UINT kRenderProgressMessage = 3073;
inline constexpr UINT kRenderFinishedMessage = 3052;

// Stretches of the movie to render under MPEG minimal rendering, as frame positions [start, end),
// kept sorted by start; equal starts keep their order of insertion.
class RenderRangeList {
public:
    struct Range {
        int32_t start = 0;
        int32_t end = 0;
    };
    void Insert(int32_t start, int32_t end);
    const std::vector<Range>& Ranges() const { return _ranges; }
    bool IsEmpty() const { return _ranges.empty(); }

private:
    std::vector<Range> _ranges;
};

class SegmentMaker : public SegmentJob {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kPaused = 2, kDone = 3, kStopRequested = 4 };

    SegmentMaker();
    ~SegmentMaker() override;
    SegmentMaker(const SegmentMaker&) = delete;
    SegmentMaker& operator=(const SegmentMaker&) = delete;

    // The movie whose preserve lists keep the plans of each kind; none keeps no plan.
    void SetMovie(Movie* movie) { _movie = movie; }

    // ---- Planning ---------------------------------------------------------------------------------
    void SetClipList(ClipList* clips, const MovieFormat& format) override;
    void Initialize(int kind) override;
    ClipList* GetSegmentList() override { return _segment_list.Get(); }
    const MovieFormat& GetFormat() const { return _format; }
    // Video frames still to render plus a third of the audio frames.
    Timecode GetTotalFrames() override;
    bool IsWholeMovieRendered() override { return _whole_movie; }
    // Bytes of the rendered files of the segment list.
    double GetRenderedSize() override;
    Timecode SumPlannedDuration(ClipList* list, int track_filter) const;

    // ---- Merging ----------------------------------------------------------------------------------
    void MergeInto(ClipList* clips) override;
    void MergeRenderedClips(ClipList* receiving, ClipList* segments, int track, bool replace);
    // In the background: each finished sound clip rendered beforehand takes the place of the clip
    // of the same track and span, with that clip's trailing effects and its volume and balance.
    void UpdateRenderedClips(ClipList* receiving, ClipList* segments);
    virtual RefPtr<Clip> MakeRenderedClip(Clip* segment_clip, ClipList* receiving, bool replace);

    // ---- The preview -------------------------------------------------------------------------------
    // A copy of `clips` with the gaps of its video tracks (when `format` has video and the list has
    // video clips) and of its sound tracks (when it has sound) filled: the list the preview plays.
    RefPtr<ClipList> PreparePlayList(ClipList* clips, const MovieFormat& format, int kind) const;
    // Stops or pauses the rendering under way and takes the list and the format to render it in.
    void SetRenderList(ClipList* clips, const MovieFormat& format) { SetClipList(clips, format); }
    // Puts the finished segments into the list the preview plays.
    void SetClipList(ClipList* clips) { MergeInto(clips); }
    // Starts the render thread when it does not run, and resumes rendering.
    void StartThread() { Start(); }
    bool IsRendering() const { return _state == kRunning; }

    // ---- Rendering --------------------------------------------------------------------------------
    virtual FileMaker* GetFileMaker();
    // The maker of a segment's separate sound, made beside its pictures in a make.
    FileMaker* GetSoundFileMaker();
    void SetNotifyWindow(CWnd* window) { _notify_window = window; }
    bool Start() override;
    void Stop() override;
    void Pause();
    void Resume();
    bool IsRunning() override { return _state == kRunning; }
    bool IsDone() override { return _state == kDone; }
    int32_t GetProgress() override;
    Timecode GetRenderPosition() override;
    Timecode GetCurrentSegmentEnd() override;
    RefPtr<Clip> GetCurrentSegmentClip();
    // For the ruler: the stretch from `position` on that background rendering still has to do, and
    // how far it has got in it. While a motion analysis runs, its clip's span, answered 1 only
    // for position 0. `flag` is -1 when sound and pictures of the stretch render together.
    // 0 outside the preview, without a plan or with nothing left.
    int GetRenderRange(Timecode position, Timecode& start, Timecode& end, Timecode& progress, int& flag);
    // Nothing in the planner stores a message.
    bool TakeMessage(std::string& message) override;
    void SetStopNotice(HWND window, UINT message) override;
    // Ends the render thread; a thread that takes longer than 10 s is waited for without limit.
    void Shutdown();

    // ---- Render rules -----------------------------------------------------------------------------
    int GetRenderPriority(Clip* clip) const;
    bool MustRenderVideo(Clip* clip, const MovieFormat& format, Compressor* target) const;
    // A clip of the outside transition engine, or another transition under one on the video tracks.
    bool IsQfxTransitionOrUnder(Clip* clip) const;
    // No transition on the other video tracks (Video_1, Video_2, graphic) runs across `at`.
    static bool IsCleanCut(ClipList& combined, int32_t own_track, int32_t at);
    bool MustReRenderMpeg(Clip* clip, const MovieFormat& format, MediaFile* file) const;
    bool MustRenderAudio(Clip* clip, const MovieFormat& format, bool mpeg_audio) const;
    bool IsBackgroundMode() const;
    // In the background, a sound clip whose listed effects the preview renders beforehand.
    bool MustPrerenderClip(Clip* clip) const;
    static bool CarriesAudio(int kind);
    static int32_t GetMaxTrimFrames(int32_t length);
    // Whether a segment clip still needs rendering.
    static bool NeedsRendering(Clip* segment_clip);

protected:
    RefPtr<ClipList> PrepareMovieList(ClipList* source, const MovieFormat& format, int kind) const;
    void BuildSegmentList(ClipList* segments, ClipList* combined, const MovieFormat& format);
    void AddRenderRange(ClipList* segments, ClipList* source, const MovieFormat& format, int track_filter,
                        int32_t start, int32_t end, int32_t max_length);
    RefPtr<Clip> CreateCompound(ClipList* source, const MovieFormat& format, int track_filter, int32_t start,
                                int32_t end);
    CompoundAsset* FindRenderedTwin(CompoundAsset* compound) const;
    // A segment of its own for the clip, at its start on its track, rendering it with the effects
    // before its trailing run.
    void AppendPrerenderCompound(ClipList* segments, Clip* clip, const MovieFormat& format);

    // ---- MPEG minimal rendering: only the groups of pictures around edits are encoded again ----
    void RenderMinimal(ClipList* segments, ClipList* combined, const MovieFormat& format);
    void BuildMinimalRenderList(RenderRangeList& ranges, ClipList* combined, const MovieFormat& format);
    // The first frame after the group that holds the clip's mark-in, when that group must be
    // encoded again.
    bool HeadNeedsRender(Clip* clip, int32_t& group_end) const;
    // The first frame of the clip's last group, or its mark-in, when the clip does not end on a
    // group boundary.
    bool TailNeedsRender(Clip* clip, int32_t& group_start) const;
    void RenderRanges(ClipList* segments, const RenderRangeList& ranges, ClipList* combined, const MovieFormat& format,
                      int32_t max_length);
    void RenderVideoRange(ClipList* segments, ClipList* combined, const MovieFormat& format, int32_t start,
                          int32_t end, int32_t lower, int32_t upper, int32_t max_length);
    int32_t ExpandToKeyFrameBefore(ClipList* combined, int32_t position, int32_t lower) const;
    int32_t ExpandToKeyFrameAfter(ClipList* combined, int32_t position, int32_t upper) const;
    // Chapter points of a disc format: the one at or before a position, and the next after it
    // (the list's end when there is none).
    int32_t ChapterAtOrBefore(ClipList* combined, const MovieFormat& format, int32_t position) const;
    int32_t ChapterAfter(ClipList* combined, const MovieFormat& format, int32_t position) const;
    int32_t MaxRecordLength(const MovieFormat& format) const;
    bool MpegCompleteFileClip(Clip* clip, MediaFile* file) const;
    int32_t MaxSegmentLength(const MovieFormat& format) const;
    // Clears the prefilter of every segment when the video segments cover only part of the movie.
    void DisablePartialPrefilter();

    void SetCurrentClip(Clip* clip);
    // Under the lock.
    int FindRenderRange(Timecode position, Timecode& start, Timecode& end, Timecode& progress, int& flag);
    void Thread();
    // Waits up to the poll time for a quit or a stop, and no longer than the file under way takes.
    void WaitForCurrentFile();
    // The last clip of the movie list whose effects lack motion analysis for its source range, with
    // the analysis kind it lacks; the calculator is set to that kind. Only with background rendering.
    Clip* FindMetadataClip(GUID& region);
    Clip* FindNextSegment();
    bool StartSegment(Clip* clip);
    void StopSegment();
    // A make renders a second segment beside the current one, through makers of its own: the best
    // one still to render that is not under way. It becomes the current one when that is through.
    void StartBesideSegment();
    // Steps the segment rendered beside; counts it and frees its place once it is through.
    void PollBesideSegment();
    // The frames of work that the segment rendered beside has done so far, counted in the progress
    // as they are done rather than all at its end.
    int32_t BesideProgress();
    void ReleaseBesideSegment();
    int32_t ToProgressFrames(Clip* clip, int32_t frames) const;
    void Post(UINT message, WPARAM wparam);
    // Tells the panel of a make that the thread stopped rendering.
    void PostStopNotice();

    Movie* _movie = nullptr;
    RefPtr<ClipList> _movie_list;
    RefPtr<ClipList> _combined_list;
    MovieFormat _format;
    int32_t _render_kind = 0;
    CWnd* _notify_window = nullptr;
    HWND _stop_window = nullptr;
    UINT _stop_message = 0;
    RefPtr<ClipList> _segment_list;
    // What the window reads while the thread renders is published here, never read under the
    // maker's lock, which the thread holds while it starts and stops graphs.
    std::atomic<int32_t> _video_duration{0};
    double _video_data_rate = 0;
    std::atomic<int32_t> _audio_duration{0};
    double _audio_data_rate = 0;

    std::atomic<int32_t> _state{kIdle};
    Event _work_event{Event::Reset::kManual, false};
    Event _idle_event{Event::Reset::kManual, true};
    Event _quit_event{Event::Reset::kManual, false};
    Event _stop_event{Event::Reset::kAuto, false};
    mutable std::recursive_mutex _lock;
    RefPtr<CompoundAsset> _current_asset;
    RefPtr<Clip> _current_clip;
    bool _current_counted = false;
    std::atomic<int32_t> _render_position{0};
    std::atomic<int32_t> _progress{0};
    std::atomic<int32_t> _current_end{-1};  // of the current segment clip; -1 when there is none
    // The ruler's last answer, for when the lock is busy.
    struct RangeAnswer {
        int32_t position = 0, start = 0, end = 0, progress = 0;
        int flag = 0, result = 0;
    };
    std::mutex _range_lock;
    RangeAnswer _range;
    int32_t _finished_progress = 0;
    static constexpr int32_t kAudioWeight = 3;
    bool _whole_movie = false;
    int32_t _minimal_rendering = 0;
    RefPtr<FileMaker> _file_maker;
    RefPtr<FileMaker> _sound_file_maker;
    RefPtr<CompoundAsset> _beside_asset;
    RefPtr<Clip> _beside_clip;
    RefPtr<FileMaker> _beside_file_maker;
    RefPtr<FileMaker> _beside_sound_maker;
    std::thread _thread;
    bool _finished_one = false;
    bool _finished_due = false;
    // The one-clip list whose motion analysis the thread calculates; none when no calculation runs.
    RefPtr<ClipList> _metadata_list;
    GUID _metadata_kind{};
    // Source ranges whose calculation could not run, by path, mark-in and analysis kind: they are
    // not tried again in this plan, so that rendering goes on.
    struct FailedAnalysis {
        std::string path;
        int32_t mark_in;
        GUID kind;
    };
    std::vector<FailedAnalysis> _failed_analyses;
};

// Moves each title's ends out to the transitions beside it that do not fade through black, so a
// title stays over the whole of a dissolve.
void AlignTitlesToTransitions(ClipList& clips);

// The sound tracks' mute and gain go into their clips' volume key frames, as a make has no mixer.
void FoldMixerSettings(ClipList& list);

// The current movie's segment maker.
SegmentMaker* GetSegmentMaker();

}  // namespace fw
