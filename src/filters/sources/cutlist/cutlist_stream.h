#pragma once

// One output stream of the cut-list source: its pin, its segments and its worker. The worker turns
// the segments into one sample stream: for the current timeline position it picks the segment, maps
// the position into the segment's file, takes the sample there from the segment's reader, stamps it
// on the output's timeline and delivers it unchanged in its data. Gaps between segments are jumped
// over, not filled. Segments are kept in timeline order and may not overlap; each holds its reader.
//
// Threads: the segment operations, SetMediaType and the state changes run on the caller's thread;
// the worker fetches and delivers on its own and holds the segment lock only while it chooses and
// copies a segment, never while it reads. Notify arrives on a downstream thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/interfaces/disk_io_source.h"
#include "filters/sources/cutlist/media_file.h"
#include "filters/sources/cutlist/source_position.h"
#include "platform/graph/source.h"

namespace fw::cutlist {

class CutlistSource;

// Play `path` from file time A to B, placed on the timeline from S to E.
struct CutlistSegment {
    std::string path;
    LONGLONG file_start = 0;      // A
    LONGLONG file_end = 0;        // B
    LONGLONG timeline_start = 0;  // S
    LONGLONG timeline_end = 0;    // E
    bool audio = false;           // the segment belongs to an audio stream

    // Timeline length over file length: above 1 when the piece is stretched.
    double Scale() const { return double(timeline_end - timeline_start) / double(file_end - file_start); }
    // The file time of timeline time `t` inside the segment, truncated.
    LONGLONG FileTimeAt(LONGLONG t) const { return file_start + LONGLONG(double(t - timeline_start) / Scale()); }
    bool Contains(LONGLONG t) const { return timeline_start <= t && t < timeline_end; }
    MediaSegment ToMediaSegment() const { return {path, file_start, file_end, timeline_start, timeline_end}; }
};

class CutlistStream : public CSourceStream {
public:
    CutlistStream(HRESULT* hr, CutlistSource* filter, LPCWSTR pin_name);
    ~CutlistStream() override;

    // Pin and worker.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT FillBuffer(IMediaSample*) override { return S_OK; }
    HRESULT DoBufferProcessingLoop() override;
    HRESULT Active() override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    // Also adds the type to the offered types.
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The readers' samples are delivered as they are: the pin's allocator is never used.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override;
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverEndFlush() override;
    // Late video makes the readers drop frames for the next 60 frames.
    HRESULT Notify(IBaseFilter* sender, Quality quality) override;

    // The index of an offered type equal to `mt`, appending it when there is none.
    HRESULT AddMediaType(const AM_MEDIA_TYPE* mt);
    bool SetRunning(bool running);
    void SetDisabled(bool disabled) { _disabled = disabled; }
    bool IsAudioStream();
    LONGLONG GetFrameDuration();
    ASourcePosition& Seeking() { return *_seeking; }

    // Segments. The filter's caller adds them in timeline order.
    HRESULT AddSegment(const std::string& path, LONGLONG file_start, LONGLONG file_end, LONGLONG timeline_start,
                       LONGLONG timeline_end);
    HRESULT SetFile(const std::string& path, LONGLONG* file_start, LONGLONG* file_end, double rate);
    HRESULT AppendFile(const std::string& path, LONGLONG* file_start, LONGLONG* file_end, double rate);
    HRESULT ClearSegments();
    // The segments at `from` and `to` and those between; from < 0 with to = 24 hours removes all.
    // With `overlapping`, every segment that meets [from, to) goes instead.
    HRESULT RemoveSegments(LONGLONG from, LONGLONG to, bool overlapping = false);
    // A copy of every segment, in order; E_FAIL for a null array.
    HRESULT GetSegments(std::vector<CutlistSegment>* segments);
    // Each reader once per file and kind, in segment order.
    HRESULT GetDistinctFiles(std::vector<CsRefPtr<IMediaFile>>* readers);
    LONG IndexOfSegmentAt(LONGLONG t);
    // `Command` to the reader of every segment, in order; true when every reader answered true.
    bool CommandAll(DWORD code, LONGLONG value);
    // The reader of the segment that `path` and the stream's kind share, or one from the filter.
    CsRefPtr<IMediaFile> GetMediaFile(const std::string& path, bool audio, bool reuse_only);

    // The segment that the worker and a seek use for time `t`: in a gap the next segment; with
    // `skip`, the next one also when less than a sample of this one is left (`t` then moves to its
    // start). Call with the segment lock held; the pointer lives as long as the segment.
    const CutlistSegment* SegmentForTime(LONGLONG& t, bool skip);
    const CutlistSegment* FindSegmentAt(LONGLONG t) const;
    bool IsInGap(LONGLONG t) const;
    const CutlistSegment* NextSegmentAfter(LONGLONG t) const;
    CsRefPtr<IMediaFile> MediaFileOf(const CutlistSegment* segment) const;
    std::recursive_mutex& SegmentLock() { return _segment_lock; }

    // Called by the seeking object.
    HRESULT SeekTo(LONGLONG t);
    HRESULT AnnounceNewStart(LONGLONG start);
    void ClearDropping() {
        _dropping = false;
        _drop_until = 0;
    }

    CutlistSource* Source() const { return _source; }

private:
    struct Entry {
        CutlistSegment segment;
        CsRefPtr<IMediaFile> reader;
    };
    enum class Outcome { kNext, kStop };

    // One sample for the current position: S_OK with the sample, S_FALSE at the end of the stream,
    // E_PENDING to come back 1 ms later, any other failure for an error that ends the stream.
    HRESULT FetchSample(IMediaSample** out);
    HRESULT FailedFetch(IMediaFile& reader, const CutlistSegment& seg, LONGLONG t, LONGLONG f, HRESULT read_result);
    // Tells the graph that `reader`'s file lacks the part at file time `f` (once a run).
    void ReportMissingPart(IMediaFile& reader, LONGLONG f);
    HRESULT Finish(IMediaFile& reader, const CutlistSegment& seg, Outcome outcome);
    // The segment after `seg` comes from another file or kind: its reader may stop.
    void HandOver(IMediaFile& reader, const CutlistSegment& seg);
    void TrimPcm(IMediaSample* sample, LONGLONG t, LONGLONG e);
    bool IsMpegVideoStream();
    bool IsPcmStream();
    // The duration of one sample: of the last audio sample's bytes, else of one frame.
    LONGLONG UnitOf(IMediaFile& reader);
    int RemoveEntry(size_t index, bool notify);
    size_t IndexOf(const CutlistSegment* segment) const;

    CutlistSource* _source;
    std::string _name_text;
    std::atomic<bool> _running{false};
    std::atomic<bool> _disabled{false};
    bool _reposition_needed = true;
    LONG _last_audio_size = 0;
    LONGLONG _last_failed_file_time = -1;
    int _delays_in_a_row = 0;
    bool _missing_reported = false;
    std::atomic<bool> _dropping{false};
    std::atomic<LONGLONG> _drop_until{0};
    std::atomic<LONG> _delivered_count{0};
    std::atomic<LONGLONG> _last_delivered_end{0};
    mutable std::recursive_mutex _segment_lock;
    std::vector<std::unique_ptr<Entry>> _segments;  // in timeline order
    std::vector<CMediaType> _offered_types;
    CsRefPtr<IMediaFile> _last_reader;
    std::unique_ptr<ASourcePosition> _seeking;
};

}  // namespace fw::cutlist
