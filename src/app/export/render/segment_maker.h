#pragma once

// Decides which stretches of a movie must be rendered for an output kind and which are copied from
// their sources, renders those stretches on its own thread into working files, and merges the
// finished pieces back into a clip list. One per movie document; the make-movie panels plan with it
// before every make and the preview uses it for background rendering.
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

#include "app/foundation/timecode.h"
#include "app/model/movie_format.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/sync.h"

class CWnd;

namespace fw {

class Clip;
class ClipList;
class CompoundAsset;
class Compressor;
class FileMaker;
class MediaFile;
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

class SegmentMaker {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kPaused = 2, kDone = 3, kStopRequested = 4 };

    SegmentMaker();
    virtual ~SegmentMaker();
    SegmentMaker(const SegmentMaker&) = delete;
    SegmentMaker& operator=(const SegmentMaker&) = delete;

    // ---- Planning ---------------------------------------------------------------------------------
    void SetClipList(ClipList* clips, const MovieFormat& format);
    virtual void Initialize(int kind);
    ClipList* GetSegmentList() const { return _segment_list.Get(); }
    ClipList* GetMovieList() const { return _movie_list.Get(); }
    const MovieFormat& GetFormat() const { return _format; }
    int GetRenderKind() const { return _render_kind; }
    // Video frames still to render plus a third of the audio frames.
    void GetTotalFrames(Timecode& frames) const;
    bool IsWholeMovieRendered() const { return _whole_movie; }
    // Bytes of the rendered files of the segment list.
    double GetRenderedSize();
    void AlignTitlesToTransitions(ClipList* clips) const;
    Timecode SumPlannedDuration(ClipList* list, int track_filter) const;
    bool IsMinimalRendering() const { return _minimal_rendering != 0; }

    // ---- Merging ----------------------------------------------------------------------------------
    void MergeInto(ClipList* clips);
    void MergeRenderedClips(ClipList* receiving, ClipList* segments, int track, bool replace);
    void UpdateRenderedClips(ClipList* receiving, ClipList* segments);
    virtual RefPtr<Clip> MakeRenderedClip(Clip* segment_clip, ClipList* receiving, bool replace);

    // ---- Rendering --------------------------------------------------------------------------------
    virtual FileMaker* GetFileMaker();
    void SetNotifyWindow(CWnd* window) { _notify_window = window; }
    int Start();
    int Stop();
    void Pause();
    void Resume();
    bool IsRunning() const;
    bool IsDone() const;
    void GetProgress(int32_t& frames) const;
    void GetRenderPosition(Timecode& position) const;
    RefPtr<Clip> GetCurrentSegmentClip() const;
    bool HasNewMessage() const { return _message_flag; }
    std::string GetMessage();
    // What background rendering still has to do from `position`, for the ruler.
    bool GetRenderRange(Timecode position, Timecode& start, Timecode& end, Timecode& progress_position,
                        int& flag);
    // Ends the render thread.
    void Shutdown();

    // ---- Render rules -----------------------------------------------------------------------------
    int GetRenderPriority(Clip* clip) const;
    bool MustRenderVideo(Clip* clip, const MovieFormat& format, Compressor* target) const;
    bool MustReRenderMpeg(Clip* clip, const MovieFormat& format, MediaFile* file) const;
    bool MustRenderAudio(Clip* clip, const MovieFormat& format, PanList* const lists[3], bool mpeg_audio) const;
    bool IsBackgroundMode() const;
    static bool CarriesAudio(int kind);
    static int32_t GetMaxTrimFrames(int32_t length);

protected:
    struct Range {
        int32_t start, end;
    };

    RefPtr<ClipList> PrepareMovieList(ClipList* source, const MovieFormat& format, int kind) const;
    void BuildSegmentList(ClipList* segments, ClipList* combined, const MovieFormat& format);
    void AddRenderRange(ClipList* segments, ClipList* source, const MovieFormat& format, int track_filter,
                        int32_t start, int32_t end, int32_t max_length);
    RefPtr<Clip> CreateCompound(ClipList* source, const MovieFormat& format, int track_filter, int32_t start,
                                int32_t end);
    CompoundAsset* FindRenderedTwin(CompoundAsset* compound) const;
    bool MpegCompleteFileClip(Clip* clip, MediaFile* file) const;

    // MPEG minimal rendering: only groups of pictures that an edit touches are encoded again.
    void RenderMinimal(ClipList* segments, ClipList* combined, const MovieFormat& format);
    void BuildMinimalRenderList(std::vector<Range>& ranges, ClipList* combined, const MovieFormat& format);
    void RenderRanges(ClipList* segments, const std::vector<Range>& ranges, ClipList* combined,
                      const MovieFormat& format, int32_t max_length);
    void RenderVideoRange(ClipList* segments, ClipList* combined, const MovieFormat& format, int32_t start,
                          int32_t end, int32_t lower, int32_t upper, int32_t max_length);
    bool HeadNeedsRender(Clip* clip, int32_t& group_end) const;
    bool TailNeedsRender(Clip* clip, int32_t& group_start) const;
    int32_t ExpandToKeyFrameBefore(ClipList* combined, int32_t b, int32_t lower) const;
    int32_t ExpandToKeyFrameAfter(ClipList* combined, int32_t b, int32_t upper) const;

    // Render thread.
    void Thread();
    Clip* FindNextSegment();
    bool StartSegment(Clip* clip);
    void StopSegment();
    int32_t ToProgressFrames(Clip* clip, int32_t frames) const;
    void Post(UINT message, WPARAM wparam);

    RefPtr<ClipList> _movie_list;
    RefPtr<ClipList> _combined_list;
    MovieFormat _format;
    int32_t _render_kind = 0;
    CWnd* _notify_window = nullptr;
    RefPtr<ClipList> _segment_list;
    int32_t _video_duration = 0;
    double _video_data_rate = 0;
    int32_t _audio_duration = 0;
    double _audio_data_rate = 0;

    std::atomic<int32_t> _state{kIdle};
    Event _work_event{Event::Reset::kManual, false};
    Event _idle_event{Event::Reset::kManual, true};
    Event _quit_event{Event::Reset::kManual, false};
    Event _stop_event{Event::Reset::kAuto, false};
    mutable std::recursive_mutex _lock;
    RefPtr<CompoundAsset> _current_asset;
    RefPtr<Clip> _current_clip;
    int32_t _render_position = 0;
    int32_t _progress = 0;
    int32_t _finished_progress = 0;
    int32_t _audio_weight = 3;
    bool _whole_movie = false;
    int32_t _minimal_rendering = 0;
    bool _message_flag = false;
    std::string _message;
    RefPtr<FileMaker> _file_maker;
    std::thread _thread;
    bool _finished_one = false;
};

// Moves each title's ends out to the transitions beside it that do not fade through black, so a
// title stays over the whole of a dissolve.
void AlignTitlesToTransitions(ClipList& clips);

// The current movie's segment maker; null without a movie.
SegmentMaker* GetSegmentMaker();

}  // namespace fw
