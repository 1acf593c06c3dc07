/*
 * Runs the worker side of a cut-list output pin and edits the segment list it plays from.
 * DoBufferProcessingLoop asks FetchSample for one sample at a time; that picks a segment through
 * SegmentForTime, reads from its file, advances the position in the seeking object and leaves
 * failed reads to FailedFetch, whose answer decides between waiting, moving on and ending. Callers
 * edit the list under the recursive segment lock, while _reposition_needed links the steps:
 * whatever breaks the reading order sets it, and the next fetch then seeks its reader first.
 * Active must settle the stop time before the worker starts.
 */
#include "filters/sources/cutlist/cutlist_stream.h"

#include <algorithm>
#include <cstdio>

#include "common/graph/egraph.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/vari_speed.h"
#include "filters/sources/cutlist/cutlist_interfaces.h"
#include "filters/sources/cutlist/cutlist_source.h"
#include "platform/graph/graph.h"
#include "platform/object/trace.h"

namespace fw::cutlist {
namespace {

// Times here count units of 100 nanoseconds, so a frame at 25 frames a second lasts 400000.
constexpr LONGLONG kUnitsPerSecond = 10000000;
constexpr LONGLONG kOneMillisecond = 10000;
constexpr LONGLONG kLateFramesToDrop = 3;
// At 25 frames a second the span is 60 * 400000 = 24000000 units, or 2.4 seconds of timeline.
constexpr LONGLONG kDropSpanFrames = 60;
// A reader that stays silent this many times in a row at one file time, though it has not reached
// its end, has failed.
constexpr int kMaxDelaysInARow = 10;
// A file that ends this much before the part of it that a segment names has lost that part (it was
// cut, or replaced by a shorter one); less is the usual rounding of a file's stated length and of
// the last frame's end.
constexpr LONGLONG kMissingPartTolerance = kUnitsPerSecond / 10;

bool IsMpegCompressionCode(DWORD code) {
    switch (MediaTypeUtil::UpperFourcc(code)) {
    case MakeFourCC('M', 'P', 'G', '1'):
    case MakeFourCC('M', 'P', 'G', '2'):
    case MakeFourCC('M', 'P', 'E', 'G'):
    case MakeFourCC('M', 'P', '1', 'V'):
    case MakeFourCC('M', 'P', '2', 'V'):
        return true;
    default:
        return false;
    }
}

// A delivery failure that only says the graph is stopping under us.
bool IsStopping(HRESULT hr) {
    return hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_COMMITTED || hr == VFW_E_NOT_CONNECTED ||
           hr == VFW_E_RUNTIME_ERROR;
}

std::string StreamNameText(int instance) {
    char text[32];
    std::snprintf(text, sizeof text, "CutlistStream%d", instance);
    return text;
}

}  // namespace

// The seeking object is the last member declared, so it is built after the state it reaches
// through `this` and destroyed before it.
CutlistStream::CutlistStream(HRESULT* hr, CutlistSource* filter, LPCWSTR pin_name)
    : CSourceStream("CutlistStream", hr, filter, pin_name),
      _source(filter),
      _name_text(StreamNameText(filter->InstanceNumber())),
      _seeking(std::make_unique<ASourcePosition>(filter->GetOwner(), static_cast<CCritSec*>(filter), this)) {}

CutlistStream::~CutlistStream() {
    // The worker must be gone before the segments and readers it uses.
    if (ThreadExists()) {
        // Stop ends the processing loop, Exit ends the thread's command loop and Close waits for
        // the thread to finish. Each call needs the one before it to have been answered.
        Stop();
        Exit();
        Close();
    }
    ClearSegments();
    _last_reader = nullptr;
}

HRESULT CutlistStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // Seeking requests on the pin are answered by the seeking object, which calls back into SeekTo
    // and AnnounceNewStart.
    if (iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid)
        return _seeking->NonDelegatingQueryInterface(iid, object);
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

// Media types.

HRESULT CutlistStream::SetMediaType(const CMediaType* mt) {
    if (!mt)
        return E_INVALIDARG;
    const HRESULT hr = CSourceStream::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    // A type set directly joins the list too, so that CheckMediaType accepts it again on a later
    // connection. The search keeps duplicates out.
    if (std::none_of(_offered_types.begin(), _offered_types.end(), [&](const CMediaType& t) { return t == *mt; }))
        _offered_types.push_back(*mt);
    return hr;
}

HRESULT CutlistStream::AddMediaType(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_INVALIDARG;
    // The index is returned as a success code: the first type gives 0 and the second gives 1,
    // which equals S_FALSE. Test the result with SUCCEEDED and not against S_OK.
    const CMediaType type(*mt);
    for (size_t i = 0; i < _offered_types.size(); ++i)
        if (_offered_types[i] == type)
            return HRESULT(i);
    _offered_types.push_back(type);
    return HRESULT(_offered_types.size() - 1);
}

HRESULT CutlistStream::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_INVALIDARG;
    for (const CMediaType& type : _offered_types)
        if (type == *mt)
            return S_OK;
    // A refusal is S_FALSE, which SUCCEEDED lets through; callers have to compare with S_OK.
    return S_FALSE;
}

HRESULT CutlistStream::GetMediaType(int position, CMediaType* mt) {
    if (!mt || position < 0)
        return E_INVALIDARG;
    if (size_t(position) >= _offered_types.size())
        return VFW_S_NO_MORE_ITEMS;
    *mt = _offered_types[size_t(position)];
    return S_OK;
}

HRESULT CutlistStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(m_pFilter->pStateLock());
    request->cBuffers = 1;
    // The pin never fills these buffers; a compressed type may state no size at all.
    request->cbBuffer = std::max<LONG>(1, LONG(MediaTypeUtil::GetSampleSize(m_mt)));
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

bool CutlistStream::IsAudioStream() {
    return MediaTypeUtil::IsAudioType(m_mt);
}

// TrimPcm turns time into bytes, which works only where every sample frame has the same size, so
// compressed audio is excluded here.
bool CutlistStream::IsPcmStream() {
    return MediaTypeUtil::IsAudioType(m_mt) && !MediaTypeUtil::IsCompressedAudio(m_mt);
}

// A type counts as MPEG video by its own format, by the MPEG-1 payload subtype, or by a
// compression code inside an ordinary video header. The answer sets how early SegmentForTime
// leaves a segment.
bool CutlistStream::IsMpegVideoStream() {
    if (MediaTypeUtil::IsMpegVideo(m_mt) || (m_mt.majortype == MEDIATYPE_Video && m_mt.subtype == MEDIASUBTYPE_MPEG1Payload))
        return true;
    DWORD code = 0;
    return MediaTypeUtil::IsVideoInfo(m_mt) && MediaTypeUtil::GetFourcc(m_mt, &code) && IsMpegCompressionCode(code);
}

LONGLONG CutlistStream::GetFrameDuration() {
    return MediaTypeUtil::GetUnitDuration(m_mt);
}

bool CutlistStream::SetRunning(bool running) {
    _running = running;
    return true;
}

// Segments.

HRESULT CutlistStream::AddSegment(const std::string& path, LONGLONG file_start, LONGLONG file_end,
                                  LONGLONG timeline_start, LONGLONG timeline_end) {
    std::lock_guard lock(_segment_lock);
    // Both lengths must be above zero: CutlistSegment::Scale divides by the file length, and
    // FileTimeAt divides by the scale.
    if (file_end <= file_start || timeline_end <= timeline_start)
        return E_FAIL;
    const bool audio = IsAudioStream();
    // The lock is already held here and GetMediaFile takes it again, which is why the mutex must
    // be recursive. A file already in the list with the same kind yields the same reader, so
    // several segments can share one.
    CsRefPtr<IMediaFile> reader = GetMediaFile(path, audio, false);
    if (!reader)
        return E_FAIL;
    if (!reader->SetOutputMediaType(&m_mt))
        return E_FAIL;
    // A new segment has to start at or after the end of each one present, so appending keeps the
    // list sorted. With 0 to 100 in the list, a start of 100 is accepted and 99 is refused.
    for (const auto& entry : _segments)
        if (timeline_start < entry->segment.timeline_end)
            return E_FAIL;
    // Entries live on the heap so that a segment's address survives growth of the vector; IndexOf
    // identifies segments by that address.
    auto entry = std::make_unique<Entry>();
    entry->segment = {path, file_start, file_end, timeline_start, timeline_end, audio};
    entry->reader = reader;
    _segments.push_back(std::move(entry));
    return S_OK;
}

// The old segments go first, so if the new file cannot be opened the stream is left empty.
HRESULT CutlistStream::SetFile(const std::string& path, LONGLONG* file_start, LONGLONG* file_end, double rate) {
    ClearSegments();
    return AppendFile(path, file_start, file_end, rate);
}

HRESULT CutlistStream::AppendFile(const std::string& path, LONGLONG* file_start, LONGLONG* file_end, double rate) {
    CsRefPtr<IMediaFile> reader = GetMediaFile(path, IsAudioStream(), false);
    if (!reader)
        return E_FAIL;
    const LONGLONG duration = reader->GetDuration();
    LONGLONG start = 0;
    {
        std::lock_guard lock(_segment_lock);
        if (!_segments.empty())
            start = _segments.back()->segment.timeline_end;
    }
    // The rate stretches the piece: a 10 second file with rate 2 takes 20 seconds of timeline. A
    // file of zero length gives an empty range, which AddSegment refuses.
    const LONGLONG end = start + LONGLONG(double(duration) * rate);
    const HRESULT hr = AddSegment(path, 0, duration, start, end);
    if (file_start)
        *file_start = 0;
    if (file_end)
        *file_end = duration;
    return hr;
}

// The caller holds the segment lock and passes a valid index. The result is 1 only when the reader
// was told to release its reading and accepted; without `notify` it is 0.
int CutlistStream::RemoveEntry(size_t index, bool notify) {
    CsRefPtr<IMediaFile> reader = _segments[index]->reader;
    int result = 0;
    if (notify && reader)
        result = reader->Command(commands::kReleaseReading, 0, 0, 0, 0, 0, 0) ? 1 : 0;
    _segments.erase(_segments.begin() + std::ptrdiff_t(index));
    return result;
}

// Compares addresses, not contents, so a copied segment is not found. The list's size stands for
// "none", also for a null pointer.
size_t CutlistStream::IndexOf(const CutlistSegment* segment) const {
    for (size_t i = 0; i < _segments.size(); ++i)
        if (&_segments[i]->segment == segment)
            return i;
    return _segments.size();
}

HRESULT CutlistStream::ClearSegments() {
    std::lock_guard lock(_segment_lock);
    while (!_segments.empty())
        RemoveEntry(0, true);
    return S_OK;
}

HRESULT CutlistStream::RemoveSegments(LONGLONG from, LONGLONG to, bool overlapping) {
    std::lock_guard lock(_segment_lock);
    if (from < 0 && to == kDiskIOWholeDay)
        return ClearSegments();
    if (overlapping) {
        bool removed = false;
        // After a removal the next entry slides into slot `i`, so the index advances only when
        // nothing was removed.
        for (size_t i = 0; i < _segments.size();) {
            const CutlistSegment& seg = _segments[i]->segment;
            if (seg.timeline_start < to && from < seg.timeline_end) {
                // `seg` refers into the entry that this call destroys and must not be read
                // afterwards.
                RemoveEntry(i, false);
                removed = true;
            } else {
                ++i;
            }
        }
        return removed ? S_OK : S_FALSE;
    }
    // Only the segments that contain the two times count here. A time in a gap matches none, and a
    // time equal to a segment's end belongs to the following one.
    const size_t a = IndexOf(FindSegmentAt(from));
    const size_t b = IndexOf(FindSegmentAt(to));
    const size_t none = _segments.size();
    if (a == none && b == none)
        return S_FALSE;
    // When just one end hits a segment, that one alone is removed, not everything on the side of
    // the end that missed.
    if (a == none || b == none || a == b)
        return HRESULT(RemoveEntry(a == none ? b : a, false));
    // From the segment at `from` up to and with the one at `to`.
    HRESULT result = S_OK;
    // Each erase shifts the rest down, so the lowest index is removed repeatedly: for indexes 1
    // and 3, three removals at index 1.
    for (size_t count = std::max(a, b) - std::min(a, b) + 1; count > 0; --count)
        result = HRESULT(RemoveEntry(std::min(a, b), false));
    return result;
}

HRESULT CutlistStream::GetSegments(std::vector<CutlistSegment>* segments) {
    if (!segments)
        return E_FAIL;
    std::lock_guard lock(_segment_lock);
    segments->clear();
    for (const auto& entry : _segments)
        segments->push_back(entry->segment);
    return S_OK;
}

HRESULT CutlistStream::GetDistinctFiles(std::vector<CsRefPtr<IMediaFile>>* readers) {
    if (!readers)
        return E_POINTER;
    std::lock_guard lock(_segment_lock);
    for (const auto& entry : _segments) {
        if (!entry->reader)
            continue;
        // The array is not cleared first, so readers the caller already put there count as known
        // and are not added twice.
        const bool known = std::any_of(readers->begin(), readers->end(), [&](const CsRefPtr<IMediaFile>& r) {
            return r->GetFileName() == entry->segment.path && r->IsAudio() == entry->segment.audio;
        });
        if (!known)
            readers->push_back(entry->reader);
    }
    return S_OK;
}

bool CutlistStream::CommandAll(DWORD code, LONGLONG value) {
    std::vector<CsRefPtr<IMediaFile>> readers;
    {
        // The readers are copied so that the commands run without this function's hold on the
        // lock. A reader shared by two segments is listed, and commanded, twice.
        std::lock_guard lock(_segment_lock);
        for (const auto& entry : _segments)
            readers.push_back(entry->reader);
    }
    bool all = true;
    // The value travels as two halves, low one first: 0x100000002 is sent as 2 and 1. A refusal
    // does not stop the round, and an empty list gives true.
    for (const auto& reader : readers)
        if (!reader || !reader->Command(code, DWORD(value), DWORD(value >> 32), 0, 0, 0, 0))
            all = false;
    return all;
}

const CutlistSegment* CutlistStream::FindSegmentAt(LONGLONG t) const {
    for (const auto& entry : _segments)
        if (entry->segment.Contains(t))
            return &entry->segment;
    return nullptr;
}

// Time before the first segment and from the end of the last one onwards counts as a gap too; an
// empty list has none. Touching segments leave no gap, since an end is exclusive and the next
// start inclusive.
bool CutlistStream::IsInGap(LONGLONG t) const {
    if (_segments.empty())
        return false;
    if (t < _segments.front()->segment.timeline_start)
        return true;
    for (size_t i = 0; i < _segments.size(); ++i) {
        if (t < _segments[i]->segment.timeline_end)
            continue;
        if (i + 1 == _segments.size() || t < _segments[i + 1]->segment.timeline_start)
            return true;
    }
    return false;
}

// Gives null inside or after the last segment. SegmentForTime passes that on for a time past the
// end, and FetchSample then ends the stream.
const CutlistSegment* CutlistStream::NextSegmentAfter(LONGLONG t) const {
    if (_segments.empty())
        return nullptr;
    if (t < _segments.front()->segment.timeline_start)
        return &_segments.front()->segment;
    for (size_t i = 0; i < _segments.size(); ++i) {
        const CutlistSegment& seg = _segments[i]->segment;
        const bool last = i + 1 == _segments.size();
        if (seg.Contains(t))
            return last ? nullptr : &_segments[i + 1]->segment;
        if (seg.timeline_end <= t) {
            if (last)
                return nullptr;
            if (t < _segments[i + 1]->segment.timeline_start)
                return &_segments[i + 1]->segment;
        }
    }
    return nullptr;
}

LONG CutlistStream::IndexOfSegmentAt(LONGLONG t) {
    std::lock_guard lock(_segment_lock);
    const size_t index = IndexOf(FindSegmentAt(t));
    return index == _segments.size() ? -1 : LONG(index);
}

CsRefPtr<IMediaFile> CutlistStream::MediaFileOf(const CutlistSegment* segment) const {
    if (!segment)
        return nullptr;
    const size_t index = IndexOf(segment);
    return index == _segments.size() ? nullptr : _segments[index]->reader;
}

CsRefPtr<IMediaFile> CutlistStream::GetMediaFile(const std::string& path, bool audio, bool reuse_only) {
    {
        std::lock_guard lock(_segment_lock);
        for (const auto& entry : _segments)
            if (entry->segment.path == path && entry->segment.audio == audio)
                return entry->reader;
    }
    if (reuse_only)
        return nullptr;
    return _source->GetMediaFile(path, audio);
}

LONGLONG CutlistStream::UnitOf(IMediaFile& reader) {
    return reader.GetSampleDuration(IsAudioStream() && _last_audio_size != 0 ? _last_audio_size : 0);
}

const CutlistSegment* CutlistStream::SegmentForTime(LONGLONG& t, bool skip) {
    const CutlistSegment* seg = FindSegmentAt(t);
    // In a gap `t` stays where it is; FetchSample and SeekTo raise it to the segment's start
    // themselves.
    if (!seg)
        return IsInGap(t) ? NextSegmentAfter(t) : nullptr;
    if (!skip)
        return seg;
    CsRefPtr<IMediaFile> reader = MediaFileOf(seg);
    if (!reader)
        return seg;
    const LONGLONG d = UnitOf(*reader);
    const LONGLONG remaining = seg->timeline_end - t;
    // Only a remainder shorter than half a sample moves on: the segment's last frame is played.
    const LONGLONG half = d / 2;
    const bool tail_short = remaining < half;
    // True when the file holds less than two samples beyond the segment's end, or does not even
    // reach it, so a read so close to the end may bring nothing.
    const bool file_short = reader->GetDuration() - seg->file_end < 2 * d;
    // With 25 frames a second and 1.5 ms left (15000 units), MPEG video moves on because half a
    // frame is 200000. Other types have a limit of 10000 and move on only if the file is nearly
    // used up as well.
    const LONGLONG threshold = IsMpegVideoStream() ? half : kOneMillisecond;
    if (remaining < threshold || (tail_short && file_short)) {
        // Without a following segment the current one is kept, however little of it is left.
        if (const CutlistSegment* next = NextSegmentAfter(t)) {
            seg = next;
            t = next->timeline_start;
        }
    }
    return seg;
}

// The worker.

HRESULT CutlistStream::Active() {
    ClearDropping();
    _missing_reported = false;
    {
        std::lock_guard lock(_segment_lock);
        // A stop time of 0 is taken as not set and becomes the end of the last segment. Left at 0,
        // the first fetch would find itself past the stop and end the stream. This has to precede
        // the base call, which starts the worker.
        if (_seeking->Stop() == 0 && !_segments.empty())
            _seeking->SetStopFromStart(_segments.back()->segment.timeline_end);
    }
    return CSourceStream::Active();
}

HRESULT CutlistStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    Command command;
    while (true) {
        while (!CheckRequest(&command)) {
            IMediaSample* sample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            // E_PENDING is itself a failure code, so it has to be tested before FAILED. Waiting in
            // short sleeps lets the loop look for a command between attempts.
            if (hr == E_PENDING) {
                if (sample)
                    sample->Release();
                graph::SleepMs(1);
                continue;
            }
            if (hr == S_FALSE) {
                if (sample)
                    sample->Release();
                DeliverEndOfStream();
                return S_OK;
            }
            if (FAILED(hr)) {
                // The reader failed: the graph learns it before downstream sees the end.
                if (sample)
                    sample->Release();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                DeliverEndOfStream();
                return S_OK;
            }
            FillBuffer(sample);
            hr = Deliver(sample);
            sample->Release();
            if (hr == S_OK)
                continue;
            // S_FALSE: downstream wants no more (flushing, or it has ended).
            if (hr == S_FALSE || IsStopping(hr) || CheckRequest(&command))
                return S_OK;
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            return S_OK;
        }
        // CheckRequest only peeks, so the stop command stays pending for the base class's thread
        // procedure to take and answer. Other commands are answered here, because their sender
        // blocks until a reply comes.
        if (command == CMD_STOP)
            return S_FALSE;
        Reply(command == CMD_RUN || command == CMD_PAUSE ? DWORD(S_OK) : DWORD(E_UNEXPECTED));
    }
}

HRESULT CutlistStream::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
    return FetchSample(sample);
}

HRESULT CutlistStream::Deliver(IMediaSample* sample) {
    ++_delivered_count;
    LONGLONG start = 0, end = 0;
    if (SUCCEEDED(sample->GetTime(&start, &end)))
        _last_delivered_end = end;
    return CSourceStream::Deliver(sample);
}

HRESULT CutlistStream::DeliverEndOfStream() {
    _delivered_count = 0;
    _last_delivered_end = 0;
    return CSourceStream::DeliverEndOfStream();
}

HRESULT CutlistStream::DeliverEndFlush() {
    _delivered_count = 0;
    _last_delivered_end = 0;
    return CSourceStream::DeliverEndFlush();
}

void CutlistStream::HandOver(IMediaFile& reader, const CutlistSegment& seg) {
    std::lock_guard lock(_segment_lock);
    // `seg` is the worker's copy, so its entry is looked up again by time. If it has been removed
    // meanwhile, or is the last one, the reader is left running.
    const size_t index = IndexOf(FindSegmentAt(seg.timeline_start));
    if (index + 1 >= _segments.size())
        return;
    const CutlistSegment& next = _segments[index + 1]->segment;
    // When the next piece uses the same file and kind it shares this reader, which must go on
    // running.
    if (next.path != seg.path || next.audio != seg.audio)
        reader.Stop();
}

void CutlistStream::TrimPcm(IMediaSample* sample, LONGLONG t, LONGLONG e) {
    const WAVEFORMATEX* wave = MediaTypeUtil::GetWaveFormat(m_mt);
    if (!wave)
        return;
    // Rounds to the nearest sample frame. At 48000 Hz, 100 ms (1000000 units) makes 4800 frames,
    // or 19200 bytes in 16-bit stereo.
    const LONGLONG frames = (LONGLONG(wave->nSamplesPerSec) * (e - t) + kUnitsPerSecond / 2) / kUnitsPerSecond;
    const LONGLONG block = std::max(1, wave->nChannels * wave->wBitsPerSample / 8);
    const LONGLONG length = frames > 0 ? frames * block : 0;
    // The sample is only ever shortened; a stretch longer than its data leaves it alone.
    if (length < sample->GetActualDataLength())
        sample->SetActualDataLength(LONG(length));
}

HRESULT CutlistStream::FetchSample(IMediaSample** out) {
    *out = nullptr;
    ASourcePosition& position = *_seeking;
    LONGLONG p = position.Current();
    LONGLONG t = p;
    CutlistSegment seg;
    CsRefPtr<IMediaFile> reader;
    {
        std::lock_guard lock(_segment_lock);
        const CutlistSegment* found = SegmentForTime(t, true);
        // SegmentForTime moved on to the next segment, so the reader no longer stands where the
        // next read begins.
        if (t != p)
            _reposition_needed = true;
        if (!found || (found->audio && _disabled))
            return S_FALSE;
        reader = MediaFileOf(found);
        if (!reader)
            return S_FALSE;
        // The copy outlives the lock: another thread may remove the segment while the sample is
        // being read.
        seg = *found;
    }
    // On a change of file or kind the previous reader is told to let go of its reading before the
    // new one starts.
    if (_last_reader && (_last_reader->GetFileName() != reader->GetFileName() ||
                         _last_reader->IsAudio() != reader->IsAudio()))
        _last_reader->Command(commands::kReleaseReading, 0, 0, 0, 0, 0, 0);
    if (t < seg.timeline_start)
        t = p = seg.timeline_start;
    const LONGLONG stop = position.Stop();
    if (t >= stop)
        return S_FALSE;

    const double scale = seg.Scale();
    // Example: file time 0 to 100 placed on 0 to 200 has scale 2, so timeline time 50 reads file
    // time 25.
    const LONGLONG f = seg.FileTimeAt(t);
    // The flag stays set if the reader could not be positioned, so the next fetch tries again.
    if (_reposition_needed)
        _reposition_needed = !reader->SetPosition(f);
    IMediaSample* sample = nullptr;
    HRESULT read_result = S_OK;
    if (!reader->GetSampleAt(f, &sample, &read_result) || !sample) {
        if (sample)
            sample->Release();
        return FailedFetch(*reader, seg, t, f, read_result);
    }
    _delays_in_a_row = 0;

    LONGLONG sample_start = 0, sample_end = 0;
    sample->GetTime(&sample_start, &sample_end);
    const LONGLONG duration = LONGLONG(double(sample_end - sample_start) * scale);
    LONGLONG start = p, end = t, next = 0;
    // A nonzero answer means that the returned times replace the position and its successor.
    // Otherwise the successor is `t` plus the sample's own length times the scale, and a start set
    // later than `p` shifts both by the difference.
    if (reader->StampSample(sample, &start, &end, seg.file_start, seg.timeline_start, scale) != 0) {
        t = start;
        next = end;
    } else {
        next = t + duration;
        if (start != t && start > p) {
            t += start - p;
            next += start - p;
        }
    }
    // The byte count lets UnitOf tell how long a sample lasts at the next fetch.
    _last_audio_size = IsAudioStream() ? sample->GetActualDataLength() : 0;
    _last_failed_file_time = -1;
    next = std::min(next, stop);
    // The sample reaches the segment's end. The position is held there so the following segment
    // starts on time, and a seek is requested even within the same file, since that segment names
    // its own file time.
    if (next >= seg.timeline_end) {
        next = seg.timeline_end;
        if (IsPcmStream())
            TrimPcm(sample, t, seg.timeline_end);
        HandOver(*reader, seg);
        _reposition_needed = true;
    }
    position.SetCurrent(next);
    _last_reader = reader;

    LONGLONG stream_start = position.ToStreamTime(start), stream_end = position.ToStreamTime(end);
    const LONGLONG expected = IsAudioStream() ? duration : LONGLONG(double(reader->GetSampleDuration(0)) * scale);
    // A length one unit too long passes as rounding: if 400000 is expected, 400001 stays, while
    // 399999 is set to 400000.
    if (stream_end - stream_start != expected && stream_end - stream_start != expected + 1)
        stream_end = stream_start + expected;
    sample->SetTime(&stream_start, &stream_end);
    sample->SetMediaTime(&stream_start, &stream_end);
    sample->SetSyncPoint(TRUE);
    *out = sample;
    // The sample's reference passes to the worker loop, which releases it after delivery.
    return S_OK;
}

HRESULT CutlistStream::FailedFetch(IMediaFile& reader, const CutlistSegment& seg, LONGLONG t, LONGLONG f,
                                   HRESULT read_result) {
    // A real read error goes back unchanged, and the worker reports it to the graph and ends the
    // stream.
    if (FAILED(read_result))
        return read_result;
    const LONGLONG stop = _seeking->Stop();
    const Outcome past_segment = stop > seg.timeline_end ? Outcome::kNext : Outcome::kStop;
    if (f < seg.file_start || f > seg.file_end)
        return Finish(reader, seg, past_segment);
    const LONGLONG d = UnitOf(reader);
    // Less than one sample remaining counts as finished. With frames of 400000 units and 300000
    // left, nothing more is awaited; if the stop time is as near, the stream ends instead of
    // moving on.
    const bool near_end = seg.timeline_end - t < d;
    const bool near_stop = stop - t < d;
    if (near_end || near_stop)
        return Finish(reader, seg, near_stop ? Outcome::kStop : Outcome::kNext);
    if (!reader.AtEnd()) {
        // Slow, not ended: wait for it, but not for ever.
        if (++_delays_in_a_row >= kMaxDelaysInARow) {
            _delays_in_a_row = 0;
            return VFW_E_TIMEOUT;
        }
        return E_PENDING;
    }
    // The file ended before this time. A file now shorter than the part the segment names, or one
    // whose reads end well before that part does, has lost it.
    const LONGLONG length = reader.GetDuration();
    if (length > 0 && f >= length) {
        // The whole file lies before this time: reading again from here would only bring its last
        // sample back, a step further each time, so the stream moves on at once.
        if (f > length + kMissingPartTolerance || std::min(seg.timeline_end, stop) - t > kMissingPartTolerance)
            ReportMissingPart(reader, f);
        return Finish(reader, seg, past_segment);
    }
    // The first failure at a file time stores it and asks for a seek and one more read. A second
    // failure at the same time falls through, so the stream cannot retry for ever.
    if (f != _last_failed_file_time) {
        // Read once more from here.
        _last_failed_file_time = f;
        _reposition_needed = true;
        return E_PENDING;
    }
    if (std::min(seg.timeline_end, stop) - t > kMissingPartTolerance)
        ReportMissingPart(reader, f);
    return Finish(reader, seg, past_segment);
}

void CutlistStream::ReportMissingPart(IMediaFile& reader, LONGLONG f) {
    // The stream goes on past what is missing, but the graph hears of it once a run: a player
    // shows the rest, a movie made from it would lack that part. Sound counts only from a file of
    // sound alone: a sound track that stops before its pictures is common in files from elsewhere.
    if (_missing_reported ||
        (IsAudioStream() && CutlistSource::FileKindOf(reader.GetFileName()) != FileKind::kAudio))
        return;
    _missing_reported = true;
    TracePrintf("CutlistStream - %s ends before the part it should give (file time %lld)\n",
                reader.GetFileName().c_str(), static_cast<long long>(f));
    m_pFilter->NotifyEvent(EC_STREAM_ERROR_STILLPLAYING, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), 0);
}

HRESULT CutlistStream::Finish(IMediaFile& reader, const CutlistSegment& seg, Outcome outcome) {
    _last_failed_file_time = -1;
    _delays_in_a_row = 0;
    if (outcome == Outcome::kStop) {
        reader.Stop();
        return S_FALSE;
    }
    // Moving to the segment's end makes the next fetch choose what follows. E_PENDING brings the
    // worker back for it without delivering anything.
    _seeking->SetCurrent(seg.timeline_end);
    HandOver(reader, seg);
    _reposition_needed = true;
    return E_PENDING;
}

// Quality and seeking.

HRESULT CutlistStream::Notify(IBaseFilter*, Quality quality) {
    if (IsAudioStream())
        return S_OK;
    // The minimum of 1 keeps the division below from failing when the type states no frame
    // duration.
    const LONGLONG frame = std::max<LONGLONG>(1, GetFrameDuration());
    const LONGLONG late = LONGLONG(double(quality.Late) * _seeking->Rate());
    const LONGLONG current = _seeking->Current();
    // At 400000 units a frame, dropping starts from 1200000 units (120 ms) late. It lasts until
    // the position has passed the span, and further lateness extends it, so one punctual report
    // does not switch it off.
    if (late > frame && late / frame >= kLateFramesToDrop) {
        _dropping = true;
        _drop_until = current + kDropSpanFrames * frame;
    } else if (current > _drop_until) {
        _dropping = false;
    }
    CsRefPtr<IMediaFile> reader;
    {
        std::lock_guard lock(_segment_lock);
        LONGLONG t = current;
        reader = MediaFileOf(SegmentForTime(t, false));
    }
    // The state goes to the current segment's reader on each report, so a reader that takes over
    // is told as well, and so is one that should resume full playback.
    if (reader)
        reader->Command(commands::kFrameDropping, _dropping ? 1 : 0, 0, 0, 0, 0, 0);
    return S_OK;
}

HRESULT CutlistStream::SeekTo(LONGLONG t) {
    CutlistSegment seg;
    CsRefPtr<IMediaFile> reader;
    {
        std::lock_guard lock(_segment_lock);
        // A seek to the very start also rewinds the video readers of DVR files in all segments,
        // not just the one that plays first.
        if (t == 0) {
            std::vector<CsRefPtr<IMediaFile>> readers;
            GetDistinctFiles(&readers);
            for (const auto& r : readers)
                if (CutlistSource::FileKindOf(r->GetFileName()) == FileKind::kDvr && !r->IsAudio())
                    r->SetPosition(0);
        }
        LONGLONG at = t;
        const CutlistSegment* found = SegmentForTime(at, false);
        if (!found || (found->audio && _disabled))
            return S_OK;
        reader = MediaFileOf(found);
        if (!reader)
            return S_OK;
        seg = *found;
    }
    // A seek into a gap lands on the start of the next segment.
    const LONGLONG from = std::max(t, seg.timeline_start);
    if (from >= _seeking->Stop())
        return S_OK;
    const bool ok = reader->SetPosition(seg.FileTimeAt(from));
    // Positioned here, so the worker need not seek again.
    _reposition_needed = !ok;
    // The result is 1 only when a reader was positioned. Zero covers both a refused position and
    // the earlier exits that had nothing to position.
    return ok ? 1 : 0;
}

HRESULT CutlistStream::AnnounceNewStart(LONGLONG start) {
    if (!IsConnected() || IsAudioStream())
        return S_OK;
    EFilter filter = EPin(GetConnected()).Filter();
    while (filter.IsValid()) {
        // The filters downstream that time their work by the timeline (the variable speed filter) learn
        // where the seek starts through their one shared interface.
        ComPtr<IStreamTimeOffset> sink;
        if (SUCCEEDED(filter.RawQueryInterface(IStreamTimeOffset::kIid, sink.ReleaseAndGetVoidAddress())) && sink)
            sink->SetTimeOffset(start);
        // Only the first output pin of each filter is followed; the walk ends at the first filter
        // where that pin is absent or unconnected.
        const EPin output = filter.GetOutputPin(0);
        if (!output.IsValid() || !output.IsConnected())
            break;
        filter = output.ConnectedPin().Filter();
    }
    return S_OK;
}

}  // namespace fw::cutlist
