/*
 * Plays a list of clips from one seekable source as a single running stream: each clip becomes a
 * seek upstream, and its samples are shifted in time, scaled in volume and delivered downstream. A
 * seek from the application and the worker's step to the next clip both end in PositionClip, under
 * the position lock. PositionClip prepares a pending placement, which the flush caused by the seek
 * makes current before new samples arrive. End of stream on the input wakes the worker, which
 * makes the next seek off the streaming thread. The sequencer lock guards clips and placements and
 * is released before PositionClip seeks.
 */
#include "app/filters/mixer/sequencer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/foundation/timecode.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

std::atomic<int> g_sequencers{0};

// Samples whose stop is at most this (1 ms) are not delivered.
constexpr REFERENCE_TIME kShortestStop = 10000;
// A seek past the last clip plays this much of the file's start, which is not delivered.
constexpr REFERENCE_TIME kParkingStretch = 50000;
// A volume of 750 leaves samples unchanged, and gains are counted in 4096ths: 375 becomes 375 *
// 4096 / 750 = 2048, half the level.
constexpr int kUnity = 750;
constexpr int kGainOne = 4096;
// The worker is given this long to finish, polled every 100 ms, before the wait is traced.
constexpr int kShutdownPolls = 100;

}  // namespace

// SequencerPosPassThru ----------------------------------------------------------------------------

SequencerPosPassThru::SequencerPosPassThru(SequencerFilter* filter)
    : SeekingPassThru("SequencerPosPassThru"), _filter(filter) {}

HRESULT SequencerPosPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                           DWORD stop_flags) {
    if (PinCount() == 0)
        return SeekingPassThru::SetPositions(current, current_flags, stop, stop_flags);
    if (!current)
        return E_POINTER;
    // Held over the search and the seek together, so the worker cannot advance to another clip
    // between them.
    CAutoLock lock(_filter->PositionLock());
    return _filter->PositionClip(_filter->FindClip(*current), SequencerFilter::kExternal, *current);
}

HRESULT SequencerPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    // Stands in when the caller wants no stop. A caller that does want it gets the stored seek
    // stop, not the one the base class worked out.
    LONGLONG ignored = 0;
    const HRESULT hr = SeekingPassThru::GetPositions(current, stop ? stop : &ignored);
    if (stop)
        *stop = GetSeekStop();
    return hr;
}

HRESULT SequencerPosPassThru::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    *stop = GetSeekStop();
    return S_OK;
}

// SequencerInputPin -------------------------------------------------------------------------------

SequencerInputPin::SequencerInputPin(SequencerFilter* filter, HRESULT* hr)
    : CTransInPlaceInputPin("Sequencer input pin", filter, hr, u"Sequencer Input"), _sequencer(filter) {
    // The worker sleeps until its first wake, so it does not touch the filter, whose constructor
    // is still running when it creates this pin.
    _worker = std::thread([this] { WorkerLoop(); });
}

SequencerInputPin::~SequencerInputPin() {
    // 0 means running, 1 asks the worker to end and 2 says it has ended. Set before the wake, so
    // that the woken worker leaves its loop without advancing.
    _thread_state = 1;
    {
        std::lock_guard lock(_wake_mutex);
        _wake_pending = true;
    }
    _wake.notify_all();
    // A worker that is not busy ends at once; a busy one is polled every 100 ms.
    for (int i = 0; i < 100 && _thread_state.load() != 2; ++i)
        fw::graph::SleepMs(1);
    for (int polls = 0; _thread_state.load() != 2 && polls < kShutdownPolls; ++polls)
        fw::graph::SleepMs(100);
    if (_thread_state.load() != 2)
        TracePrintf("SequencerInputPin: Thread shutdown timeout\n");
    // Even a slow worker is waited for: it uses this pin and its filter.
    if (_worker.joinable())
        _worker.join();
}

void SequencerInputPin::WorkerLoop() {
    for (;;) {
        {
            std::unique_lock lock(_wake_mutex);
            _wake.wait(lock, [&] { return _wake_pending; });
            _wake_pending = false;
        }
        if (_thread_state.load() != 0)
            break;
        CAutoLock lock(_sequencer->PositionLock());
        // Looked at only once the position lock is held: an application seek that held the lock
        // has flushed the input, and BeginFlush clears the request, so an outdated step to the
        // next clip is dropped.
        if (_advance_requested.exchange(false))
            _sequencer->Advance();
    }
    _thread_state = 2;
}

void SequencerInputPin::RequestAdvance() {
    _advance_requested = true;
    {
        std::lock_guard lock(_wake_mutex);
        _wake_pending = true;
    }
    _wake.notify_all();
}

HRESULT SequencerInputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    if (const CMediaType* suggested = _sequencer->SuggestedType())
        return *mt == *suggested ? S_OK : S_FALSE;
    SequencerOutputPin* output = _sequencer->Output();
    if (!output || !output->IsConnected())
        return S_OK;
    // Asking the downstream pin may lead back here through the output pin's CheckMediaType; the
    // nested call refuses the type instead of recursing without end.
    if (_in_type_check)
        return S_FALSE;
    _in_type_check = true;
    const HRESULT hr = output->GetConnected()->QueryAccept(mt);
    _in_type_check = false;
    return hr;
}

HRESULT SequencerInputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (const CMediaType* suggested = _sequencer->SuggestedType()) {
        *mt = *suggested;
        return S_OK;
    }
    SequencerOutputPin* output = _sequencer->Output();
    if (output && output->IsConnected()) {
        *mt = output->CurrentMediaType();
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT SequencerInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    return CBasePin::EnumMediaTypes(types);
}

HRESULT SequencerInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    REFERENCE_TIME t0 = 0, t1 = 0;
    sample->GetTime(&t0, &t1);
    const SequencerPlacement placement = _sequencer->CurrentPlacement();
    const double rate = _sequencer->Rate();
    // Placements are in timeline units, while sample times shrink or grow with the playing rate:
    // at rate 2.0 a base of 40000000 becomes 20000000.
    const auto base = static_cast<REFERENCE_TIME>(placement.base / rate);
    const auto limit = static_cast<REFERENCE_TIME>(placement.duration / rate);
    REFERENCE_TIME start = base + t0;
    REFERENCE_TIME stop = base + t1;

    // A seek is under way and this sample still belongs to the old position; S_OK drops it without
    // telling the upstream to stop.
    if (_sequencer->PositioningType() != SequencerFilter::kNone)
        return S_OK;
    const HRESULT streaming = CheckStreaming();
    if (streaming != S_OK)
        return streaming;
    if (!_sequencer->CurrentClip())
        return S_OK;
    if (t0 < 0)
        start = base;
    if (t1 <= t0 || t1 <= kShortestStop || _end_reached.load())
        return S_OK;
    // The sample that reaches the clip's end still goes out whole; later ones are dropped until
    // EndOfStream or a flush clears the flag.
    if (t1 >= limit)
        _end_reached = true;
    _sequencer->ApplyVolume(sample, t0, t1);
    sample->SetTime(&start, &stop);
    const HRESULT hr = _sequencer->Output()->Deliver(sample);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT SequencerInputPin::EndOfStream() {
    _end_reached = false;
    if (_sequencer->PositioningType() != SequencerFilter::kNone)
        return S_OK;
    // After a seek past the last clip there is no current clip: the stream ends there.
    if (_sequencer->CurrentClip() && _sequencer->NextClip()) {
        // Handed to the worker because a seek makes the source flush, and the source may then wait
        // for this very streaming thread.
        RequestAdvance();
        return S_OK;
    }
    return _sequencer->Output()->DeliverEndOfStream();
}

HRESULT SequencerInputPin::BeginFlush() {
    // Comes first, so that the clip, placement and offset are the new ones before the source sends
    // samples for them.
    _sequencer->MakePendingCurrent();
    const HRESULT hr = CBaseInputPin::BeginFlush();
    _advance_requested = false;
    _end_reached = false;
    if (FAILED(hr))
        return hr;
    // Between clips the flush stops here, because samples of the previous clip already delivered
    // downstream must still play out. Initial and application seeks pass the flush on.
    if (_sequencer->PositioningType() == SequencerFilter::kInternal)
        return S_OK;
    const HRESULT delivered = _sequencer->Output()->DeliverBeginFlush();
    CheckHResult(delivered, "SeqInput::DeliverBeginFlush");
    return delivered;
}

HRESULT SequencerInputPin::EndFlush() {
    HRESULT hr = CBaseInputPin::EndFlush();
    if (CheckHResult(hr, "SeqInput::EndFlush"))
        return hr;
    if (_sequencer->PositioningType() != SequencerFilter::kInternal) {
        hr = _sequencer->Output()->DeliverEndFlush();
        CheckHResult(hr, "SeqInput::DeliverEndFlush");
    }
    // Receive drops samples until the type is kNone, so this comes after downstream has been taken
    // out of its flush.
    _sequencer->SetPositioningType(SequencerFilter::kNone);
    _sequencer->DropCachedClip();
    return hr;
}

HRESULT SequencerInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    // Not passed on: each clip's seek starts a new segment in the source, while Receive gives
    // downstream one running time across clips.
    return S_OK;
}

// SequencerOutputPin ------------------------------------------------------------------------------

SequencerOutputPin::SequencerOutputPin(SequencerFilter* filter, HRESULT* hr)
    : CTransInPlaceOutputPin("Sequencer output pin", filter, hr, u"Sequencer Output"), _sequencer(filter) {}

HRESULT SequencerOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaSeeking || iid == IMediaPosition::kIid) {
        if (SequencerPosPassThru* pass_thru = _sequencer->PassThru())
            return pass_thru->QueryInterface(iid, object);
    }
    return CTransInPlaceOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT SequencerOutputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    return _sequencer->Input()->CheckMediaType(mt);
}

HRESULT SequencerOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !_sequencer->Input()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *mt = _sequencer->Input()->CurrentMediaType();
    return S_OK;
}

HRESULT SequencerOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    return CBasePin::EnumMediaTypes(types);
}

HRESULT SequencerOutputPin::Notify(IBaseFilter* sender, Quality q) {
    if (!sender)
        return E_POINTER;
    const SequencerPlacement placement = _sequencer->CurrentPlacement();
    // Takes off the base that Receive added, so the upstream reads the time relative to the start
    // of its current seek.
    q.TimeStamp -= static_cast<REFERENCE_TIME>(placement.base / _sequencer->Rate());
    return _sequencer->Input()->PassNotify(q);
}

// SequencerFilter ---------------------------------------------------------------------------------

CUnknown* SequencerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) SequencerFilter(outer, hr);
}

// The last base argument declares that samples are modified in place, as ApplyVolume does.
// CreatePin(0) builds both pins, not just the input.
SequencerFilter::SequencerFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("SequencerFilter", outer, CLSID_SequencerFilter, hr, true), _instance(++g_sequencers) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s%d", "Seq", _instance);
    _name = text;
    CreatePin(0);
}

SequencerFilter::~SequencerFilter() {
    // The worker may still be positioning: it stops before the pass-through and the clips go.
    delete m_pInput;
    m_pInput = nullptr;
    if (_seeking_pass_thru)
        _seeking_pass_thru->Release();
}

HRESULT SequencerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ISequencer::kIid)
        return GetInterface(static_cast<ISequencer*>(this), object);
    if (iid == IID_IMediaSeeking)
        return E_NOINTERFACE;
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* SequencerFilter::CreatePin(int index) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new SequencerInputPin(this, &hr);
        m_pOutput = new SequencerOutputPin(this, &hr);
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT SequencerFilter::SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) {
    CAutoLock lock(&_sequencer_lock);
    if (mt)
        _suggested_type = std::make_unique<CMediaType>(*mt);
    else
        _suggested_type.reset();
    return S_OK;
}

HRESULT SequencerFilter::SetClipList(ClipList* clips) {
    CAutoLock lock(&_sequencer_lock);
    _clip_list = clips;
    // The clip pointers belong to the old list, and FindClip would go on from the cached one. The
    // source is not moved here; a later InitialSeek or SetPositions places a clip of the new list.
    _current_clip = nullptr;
    _pending_clip = nullptr;
    _cached_clip = nullptr;
    if (_seeking_pass_thru) {
        Clip* last = clips ? clips->FindLastClip(track::kAll, asset_kind::kAnyKind, 0) : nullptr;
        _seeking_pass_thru->SetStopPosition(last ? last->GetEndRefTime(2) : 0);
    }
    return S_OK;
}

HRESULT SequencerFilter::InitialSeek() {
    CAutoLock lock(&_position_lock);
    PositionClip(FindClip(0), kInitial, 0);
    return S_OK;
}

HRESULT SequencerFilter::SetVolumeList(PanList* volume) {
    CAutoLock lock(&_sequencer_lock);
    _volume_list = volume;
    return S_OK;
}

HRESULT SequencerFilter::CheckInputType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(&_sequencer_lock);
    if (_suggested_type && !(*mt == *_suggested_type))
        return S_FALSE;
    return S_OK;
}

HRESULT SequencerFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *request, actual{};
    // Asks for at least one buffer that holds the input type's sample size. An allocator that
    // settles for smaller buffers makes the call fail.
    wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
    wanted.cbBuffer = std::max<LONG>(
        wanted.cbBuffer, static_cast<LONG>(program::MediaTypeUtil::GetSampleSize(Input()->CurrentMediaType())));
    wanted.cbAlign = std::max<LONG>(wanted.cbAlign, 1);
    const HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

HRESULT SequencerFilter::CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) {
    if (direction == PINDIR_INPUT && _seeking_pass_thru) {
        // Built again for the new upstream on first use.
        _seeking_pass_thru->Release();
        _seeking_pass_thru = nullptr;
    }
    return CTransInPlaceFilter::CompleteConnect(direction, receive_pin);
}

HRESULT SequencerFilter::BreakConnect(PIN_DIRECTION direction) {
    if (_seeking_pass_thru) {
        _seeking_pass_thru->Release();
        _seeking_pass_thru = nullptr;
    }
    return CTransInPlaceFilter::BreakConnect(direction);
}

SequencerPosPassThru* SequencerFilter::PassThru() {
    CAutoLock lock(&m_csFilter);
    if (!_seeking_pass_thru && m_pInput && m_pInput->IsConnected()) {
        _seeking_pass_thru = new SequencerPosPassThru(this);
        _seeking_pass_thru->AddRef();
        CBasePin* pins[] = {m_pInput};
        // The pass-through borrows the address of _offset, so when MakePendingCurrent changes the
        // value, later position queries are shifted for the new clip.
        CheckHResult(_seeking_pass_thru->SetPins(pins, &_offset, 1), "SequencerFilter _seeking_pass_thru->SetPins");
        CAutoLock clips(&_sequencer_lock);
        Clip* last = _clip_list ? _clip_list->FindLastClip(track::kAll, asset_kind::kAnyKind, 0) : nullptr;
        _seeking_pass_thru->SetStopPosition(last ? last->GetEndRefTime(2) : 0);
    }
    return _seeking_pass_thru;
}

bool SequencerFilter::HasUpstreamSeeker() {
    SequencerPosPassThru* pass_thru = PassThru();
    return pass_thru && pass_thru->PinCount() > 0;
}

int SequencerFilter::PositioningType() {
    return _positioning.load();
}

void SequencerFilter::SetPositioningType(int type) {
    CAutoLock lock(&_sequencer_lock);
    _positioning = type;
}

void SequencerFilter::DropCachedClip() {
    CAutoLock lock(&_sequencer_lock);
    _cached_clip = nullptr;
}

Clip* SequencerFilter::CurrentClip() {
    CAutoLock lock(&_sequencer_lock);
    return _current_clip.Get();
}

SequencerPlacement SequencerFilter::CurrentPlacement() {
    CAutoLock lock(&_sequencer_lock);
    return _current;
}

double SequencerFilter::Rate() {
    if (!_seeking_pass_thru)
        return 1.0;
    const double rate = _seeking_pass_thru->Rate();
    // Callers divide by the rate, so a rate of zero or below counts as 1.0.
    return rate > 0.0 ? rate : 1.0;
}

Clip* SequencerFilter::FindClip(REFERENCE_TIME time) {
    CAutoLock lock(&_sequencer_lock);
    if (!_clip_list)
        return nullptr;
    Clip* clip = _cached_clip ? _cached_clip.Get()
                              : _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0);
    // A clip's end is exclusive: with a clip ending at 150, time 150 finds the next one. A time in
    // a gap finds the clip after the gap, and a time past the last clip gives null.
    while (clip && clip->GetEndRefTime(2) <= time)
        clip = clip->GetNextLink();
    _cached_clip = clip;
    return clip;
}

Clip* SequencerFilter::NextClip() {
    CAutoLock lock(&_sequencer_lock);
    Clip* next = nullptr;
    if (_current_clip)
        next = _current_clip->GetNextLink();
    else if (_clip_list)
        next = _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0);
    _cached_clip = next;
    return next;
}

void SequencerFilter::Advance() {
    Clip* current = CurrentClip();
    // The end of the clip just played, not the start of the next: PositionClip turns the
    // difference between them into a gap in the output.
    const REFERENCE_TIME time = current ? current->GetEndRefTime(2) : 0;
    PositionClip(NextClip(), kInternal, time);
}

void SequencerFilter::MakePendingCurrent() {
    CAutoLock lock(&_sequencer_lock);
    // PositionClip calls this again after its seek; when the flush has already taken the pending
    // clip, nothing is left to do.
    if (!_pending_clip)
        return;
    _current_clip = _pending_clip;
    _current = _pending;
    _offset = _current.offset;
    _pending_clip = nullptr;
}

// Turns a clip and a timeline time into a range of the source and seeks there; S_FALSE means there
// is no upstream seeker. Callers hold the position lock, and the filter and sequencer locks are
// taken after it, in that order. The sequencer lock is taken only in short blocks, since the flush
// handlers and the streaming thread need it while the source seeks.
HRESULT SequencerFilter::PositionClip(Clip* clip, int type, REFERENCE_TIME time) {
    if (!HasUpstreamSeeker())
        return S_FALSE;
    RefPtr<Clip> keep = clip;
    // Held for the call: the connection may break on another thread while the source seeks.
    ComPtr<IMediaSeeking> seeker(_seeking_pass_thru->Seeker(0));
    {
        CAutoLock lock(&_sequencer_lock);
        _pending_clip = clip;
    }
    // Without a clip the source is still seeked, so that it flushes and reaches an end of stream.
    // Receive drops the samples because there is no current clip, and EndOfStream then passes the
    // end downstream.
    if (!clip) {
        {
            CAutoLock lock(&_sequencer_lock);
            _current_clip = nullptr;
        }
        LONGLONG current = 0, stop = kParkingStretch;
        return seeker->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    }
    SequencerPlacement next;
    {
        CAutoLock lock(&_sequencer_lock);
        _positioning = type;
        _cached_clip = nullptr;
        // An advance goes on where the previous clip's output ended: base 0 and duration 30 give
        // 30. Other seeks restart the output at zero.
        next.base = type == kInternal ? _current.base + _current.duration : 0;
    }
    const REFERENCE_TIME s = clip->GetStartRefTime();
    const REFERENCE_TIME d = clip->GetLimitedDurationRefTime(2);
    const REFERENCE_TIME e = clip->GetEndRefTime(2);
    const REFERENCE_TIME m = clip->GetMediaStartRefTime();
    if (time > e) {
        // Reached when the next clip ends before the one just played did. Nothing of it is left to
        // play, so the source range is empty and lies at m + d.
        next.duration = 0;
        next.offset = time - d - m;
        next.position = 0;
    } else if (time < s) {
        // With s = 100, d = 50, m = 20 and time = 60, the base grows by the gap of 40 and the
        // offset is 40, so the source plays its whole range from 20 to 70.
        next.duration = d;
        next.offset = time - m;
        next.base += s - time;
        next.position = s;
    } else {
        // With s = 100, d = 50, m = 20 and time = 120, the remaining duration is 30 and the offset
        // 80, so the source plays from 40 to 70.
        next.duration = s + d - time;
        next.offset = s - m;
        next.position = time;
    }
    {
        CAutoLock lock(&_sequencer_lock);
        _pending = next;
    }
    LONGLONG current = time - next.offset, stop = time - next.offset + next.duration;
    const HRESULT hr =
        seeker->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    if (CheckHResult(hr, "PositionClip::SetPositions")) {
        SetPositioningType(kNone);
        return hr;
    }
    // Covers a source that did not flush the input during the seek.
    MakePendingCurrent();
    SetPositioningType(kNone);
    return S_OK;
}

void SequencerFilter::ApplyVolume(IMediaSample* sample, REFERENCE_TIME t0, REFERENCE_TIME t1) {
    RefPtr<PanList> volume;
    SequencerPlacement placement;
    {
        CAutoLock lock(&_sequencer_lock);
        // Taken under the lock with a reference of its own, so the list outlives a SetVolumeList
        // call made while the samples are being scaled.
        volume = _volume_list;
        placement = _current;
    }
    const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(Input()->CurrentMediaType());
    if (!volume || !format || format->nBlockAlign == 0 || format->nSamplesPerSec == 0)
        return;
    if ((format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nChannels < 1 ||
        format->nChannels > 2)
        return;
    BYTE* data = nullptr;
    if (CheckHResult(sample->GetPointer(&data), "SeqInputPin GetPointer") || !data)
        return;
    const REFERENCE_TIME a_time = placement.position + t0;
    const REFERENCE_TIME b_time = placement.position + t1;
    const Timecode a = Timecode::FromReferenceTime(a_time);
    const Timecode b = Timecode::FromReferenceTime(b_time);
    if (b <= a)
        return;
    const LONGLONG total_frames = sample->GetActualDataLength() / format->nBlockAlign;
    const int channels = format->nChannels;
    const bool eight_bit = format->wBitsPerSample == 8;
    auto frames_in = [&](REFERENCE_TIME duration) {
        return duration <= 0 ? 0 : duration * LONGLONG(format->nSamplesPerSec) / 10000000;
    };

    // Every piece of the sample between key frames gets its own ramp.
    Timecode piece_start = a;
    REFERENCE_TIME piece_time = a_time;
    LONGLONG first_frame = 0;
    while (first_frame < total_frames) {
        const int u0 = volume->GetValueAt(piece_start);
        int k = volume->FindSegment(piece_start + 1) + 1;
        if (k < 0)
            k = 0;
        Timecode piece_end = b;
        if (k < volume->GetCount())
            piece_end = std::min<int32_t>(volume->Keys()[k].GetPosition(), b);
        // A key that does not lie after the piece's start would give an empty piece and stall the
        // loop, so the piece runs to the sample's end instead.
        if (piece_end <= piece_start)
            piece_end = b;
        const int u1 = volume->GetValueAt(piece_end);
        const bool last = piece_end == b;
        const REFERENCE_TIME end_time = last ? b_time : std::max(piece_end.ToReferenceTime(), a_time);
        // The extra frame makes up for rounding down: 1000 frames at 48000 Hz last 208333 units,
        // which convert back to 999. The next line keeps the count within the buffer.
        LONGLONG n = frames_in(end_time - piece_time) + (last ? 1 : 0);
        n = std::min(n, total_frames - first_frame);
        if (n > 0 && !(u0 == kUnity && u1 == kUnity)) {
            BYTE* frames = data + first_frame * format->nBlockAlign;
            if (u0 == 0 && u1 == 0) {
                // 8-bit samples are unsigned with silence at 0x80, while 16-bit silence is zero.
                std::memset(frames, eight_bit ? 0x80 : 0, size_t(n * format->nBlockAlign));
            } else {
                const LONGLONG g0 = LONGLONG(u0) * kGainOne / kUnity;
                const LONGLONG g1 = LONGLONG(u1) * kGainOne / kUnity;
                // The gain is interpolated for each frame: a step per frame would round to nothing
                // over blocks longer than 4096 frames.
                for (LONGLONG f = 0; f < n; ++f) {
                    // From 4096 to 0 over four frames the gains are 4096, 3072, 2048 and 1024; the
                    // end value itself falls to the first frame of the next piece.
                    const LONGLONG gain = g0 + (g1 - g0) * f / n;
                    for (int c = 0; c < channels; ++c) {
                        if (eight_bit) {
                            BYTE& value = frames[f * channels + c];
                            // Scaled around the midpoint: at gain 2048 a value of 228 is 100 above
                            // it, becomes 50 and is stored as 178. Volumes above 750 can exceed
                            // the range and are clamped.
                            const LONGLONG scaled = std::clamp<LONGLONG>((int(value) - 128) * gain / kGainOne, -127, 127);
                            value = static_cast<BYTE>(scaled + 128);
                        } else {
                            int16_t value = 0;
                            std::memcpy(&value, frames + (f * channels + c) * 2, 2);
                            const auto scaled =
                                static_cast<int16_t>(std::clamp<LONGLONG>(value * gain / kGainOne, -32767, 32767));
                            std::memcpy(frames + (f * channels + c) * 2, &scaled, 2);
                        }
                    }
                }
            }
        }
        if (last)
            break;
        first_frame += std::max<LONGLONG>(n, 0);
        // The next piece starts at the key, and its frames are counted from the same end time, so
        // pieces follow one another without overlap.
        piece_start = piece_end;
        piece_time = end_time;
    }
}

}  // namespace fw
