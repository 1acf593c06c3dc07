/*
 * Turns the core's demultiplexed streams into media samples for downstream. A pin gets its stream
 * through AttachStream, which builds the list of types that GetMediaType and CheckMediaType work
 * from. StartThread picks the byte conversion from the connected type and starts DeliveryThread,
 * which pulls frames from the core, packs them into samples and delivers them until a call fails.
 * A pin without a core is filled through Write instead and delivers through an output queue.
 * Flushing stops the thread and EndFlushWithSegment starts it again; _position_lock guards the
 * last delivered time.
 */
#include "filters/demux/output_pins.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "filters/demux/demux_filter.h"
#include "filters/demux/frame_allocator.h"
#include "platform/object/memory.h"

namespace fw::demux {
namespace {

// Each arena is its minimum block times a power of two: 0x800000 is 2048 blocks of 4096 bytes,
// 0x80000 is 512 of 1024. CFrameAllocator's halving needs this to end exactly at the minimum.
constexpr uint32_t kVideoArena = 0x800000;
constexpr uint32_t kVideoMinimumBlock = 4096;
constexpr uint32_t kAudioArena = 0x80000;
constexpr uint32_t kAudioMinimumBlock = 1024;
// In REFERENCE_TIME units of 100 nanoseconds, so 10 is one microsecond.
constexpr REFERENCE_TIME kEndTrim = 10;

// A stream's end, a little before its last time. A stream whose last time is not known yet (kNoTime,
// the least time) has no end: it becomes the greatest times, as it always did, without overflowing.
REFERENCE_TIME TrimmedEnd(LONGLONG last) {
    return static_cast<REFERENCE_TIME>(static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(kEndTrim));
}
constexpr DWORD kGateWaitMs = 1000;
constexpr ULONG kTimeRecordSize = 56;
constexpr int kPesHeaderSize = 9;
constexpr int kPesExtra = 14;
constexpr LONG kResamplerRate = 2;
constexpr int kQueueLength = 10;

enum Conversion : DWORD { kCopy = 0, kReverse3 = 1, kSwap2 = 2, kHigh2Of3 = 5 };

bool IsAudioSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_MPEG2_AUDIO || subtype == MEDIASUBTYPE_MpegAudioPayload ||
           subtype == MEDIASUBTYPE_PCM || subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO;
}

bool IsPcmSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_PCM || subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO;
}

// Returns a pointer into the type's own format block, so it lasts no longer than that block. Null
// means that there is no complete WAVEFORMATEX to read.
const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& type) {
    if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

// One frame as the core hands it out.
struct Frame {
    DWORD flags = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    LONG time_offset = 0;
    LONGLONG start = kDemuxNoTime;
    LONGLONG stop = kDemuxNoTime;
    REFERENCE_TIME Duration() const { return start == kDemuxNoTime ? 0 : stop - start; }
};

}  // namespace

// Returns the bytes written; the converting modes drop a trailing partial sample. The three bytes
// 12 34 56 become 56 34 12 with kReverse3 and 34 12 with kHigh2Of3, which leaves out the third
// byte. The output is never longer than the input, so DeliveryThread can test the room with the
// input size. The buffers must not overlap.
size_t ConvertLpcm(DWORD mode, const BYTE* from, size_t size, BYTE* to) {
    switch (mode) {
    case kReverse3:
        for (size_t i = 0; i + 3 <= size; i += 3) {
            to[i] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i];
        }
        return size - size % 3;
    case kSwap2:
        for (size_t i = 0; i + 2 <= size; i += 2) {
            to[i] = from[i + 1];
            to[i + 1] = from[i];
        }
        return size - size % 2;
    case kHigh2Of3: {
        size_t out = 0;
        for (size_t i = 0; i + 3 <= size; i += 3) {
            to[out++] = from[i + 1];
            to[out++] = from[i];
        }
        return out;
    }
    default:
        std::memcpy(to, from, size);
        return size;
    }
}

// StartGate -------------------------------------------------------------------------------------------

bool StartGate::Take(DWORD timeout_ms) {
    std::unique_lock lock(_mutex);
    const auto self = std::this_thread::get_id();
    const bool free = _opened.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [&] { return _holder == std::thread::id() || _holder == self; });
    if (!free)
        return false;
    _holder = self;
    return true;
}

void StartGate::Release() {
    std::lock_guard lock(_mutex);
    // A call from a thread that is not the holder does nothing. DeliveryThread relies on this when
    // it releases its gate again at the end.
    if (_holder != std::this_thread::get_id())
        return;
    _holder = std::thread::id();
    _opened.notify_all();
}

// CStreamingOutputPin -----------------------------------------------------------------------------------

CStreamingOutputPin::CStreamingOutputPin(const char* object_name, CDemuxNGFilter* filter, CCritSec* lock,
                                         HRESULT* hr, LPCWSTR name, StartGates* gates)
    : CBaseOutputPin(object_name, filter, lock, hr, name), _gates(gates) {}

CStreamingOutputPin::~CStreamingOutputPin() {
    // The thread must be joined before the members go: it uses them, and destroying a joinable
    // std::thread ends the program.
    StopThread();
    if (_write_sample)
        _write_sample->Release();
}

CDemuxNGFilter* CStreamingOutputPin::DemuxFilter() const {
    return static_cast<CDemuxNGFilter*>(m_pFilter);
}

ULONG CStreamingOutputPin::NonDelegatingAddRef() {
    return ++_references;
}

ULONG CStreamingOutputPin::NonDelegatingRelease() {
    const ULONG left = --_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CStreamingOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IMediaSeeking::kIid) {
        // Seeking is offered on the first output pin alone, and the filter answers for it, so
        // downstream finds one seeking interface.
        if (DemuxFilter()->OutputPin(0) != this) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return DemuxFilter()->QueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

// Types ------------------------------------------------------------------------------------------------

HRESULT CStreamingOutputPin::AttachStream(IMPEGDemux2* core, DWORD index) {
    CAutoLock lock(m_pLock);
    _offered.clear();
    _core = core;
    _stream_index = index;
    AM_MEDIA_TYPE type{};
    LONGLONG first = 0, last = 0;
    const HRESULT hr = core->GetStreamDetails(index, &_stream_key, &type, &first, &last);
    if (FAILED(hr)) {
        FreeMediaType(type);
        return hr;
    }
    _stream_start = first;
    _stream_end = TrimmedEnd(last);
    if (const WAVEFORMATEX* wave = WaveOf(type)) {
        _source_bits = wave->wBitsPerSample;
        _source_channels = wave->nChannels;
    } else {
        _source_bits = 0;
        _source_channels = 1;
    }
    _conversion = kCopy;

    const CMediaType stream_type(type);
    _offered.push_back(stream_type);
    if (type.subtype == MEDIASUBTYPE_DOLBY_AC3 && WaveOf(type)) {
        CMediaType ac3(stream_type);
        reinterpret_cast<WAVEFORMATEX*>(ac3.pbFormat)->wFormatTag = 0;
        _offered.push_back(ac3);
    } else if (type.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO && WaveOf(type)) {
        CMediaType pcm(stream_type);
        pcm.SetSubtype(&MEDIASUBTYPE_PCM);
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(pcm.pbFormat);
        wave->wFormatTag = WAVE_FORMAT_PCM;
        _offered.push_back(pcm);
        if (_source_bits == 24) {
            CMediaType pcm16(pcm);
            auto* narrow = reinterpret_cast<WAVEFORMATEX*>(pcm16.pbFormat);
            narrow->wBitsPerSample = 16;
            // Two of three bytes are kept: for 24-bit stereo at 48000 Hz the block alignment goes
            // from 6 to 4 and the byte rate from 288000 to 192000.
            narrow->nBlockAlign = WORD(narrow->nBlockAlign * 2 / 3);
            narrow->nAvgBytesPerSec = narrow->nAvgBytesPerSec * 2 / 3;
            _offered.push_back(pcm16);
        }
    } else if (type.subtype == MEDIASUBTYPE_MPEG2_AUDIO || type.subtype == MEDIASUBTYPE_MpegAudioPayload) {
        CMediaType pes(stream_type);
        pes.SetType(&MEDIATYPE_MPEG2_PES);
        pes.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
        _offered.push_back(pes);
    }
    FreeMediaType(type);
    m_pFilter->IncrementPinVersion();
    return S_OK;
}

void CStreamingOutputPin::AddOfferedType(const CMediaType& type) {
    CAutoLock lock(m_pLock);
    _offered.push_back(type);
}

HRESULT CStreamingOutputPin::GetMediaType(int position, CMediaType* type) {
    CAutoLock lock(m_pLock);
    if (position < 0)
        return E_INVALIDARG;
    if (size_t(position) >= _offered.size())
        return VFW_S_NO_MORE_ITEMS;
    *type = _offered[size_t(position)];
    return S_OK;
}

namespace {
// Whether `type` is the offered picture stream with its picture header told anew (size, frame
// duration, interlace), as a downstream that knows the live stream's real pictures proposes it.
bool SameStreamOtherPicture(const CMediaType& offered, const CMediaType& type) {
    if (offered.majortype != MEDIATYPE_Video || type.majortype != MEDIATYPE_Video ||
        offered.subtype != type.subtype || offered.formattype != type.formattype ||
        offered.cbFormat != type.cbFormat || !offered.pbFormat || !type.pbFormat)
        return false;
    // Zero marks a format without a known picture header and makes the answer false. For the known
    // ones the header may differ, but the bytes behind it must match.
    const size_t header = offered.formattype == FORMAT_MPEG2Video  ? sizeof(VIDEOINFOHEADER2)
                          : offered.formattype == FORMAT_MPEGVideo ? sizeof(VIDEOINFOHEADER)
                                                                   : 0;
    return header != 0 && offered.cbFormat >= header &&
           std::memcmp(offered.pbFormat + header, type.pbFormat + header, offered.cbFormat - header) == 0;
}
}  // namespace

HRESULT CStreamingOutputPin::CheckMediaType(const CMediaType* type) {
    // A nested call while a check is running is accepted at once. The flag is cleared on the
    // single way out below; a return added in between would leave the pin accepting everything.
    if (_checking_type)
        return S_OK;
    _checking_type = true;
    HRESULT hr = S_FALSE;
    {
        CAutoLock lock(m_pLock);
        for (const CMediaType& offered : _offered) {
            if (offered.majortype == type->majortype && offered.subtype == type->subtype &&
                offered.formattype == type->formattype && offered.cbFormat == type->cbFormat &&
                (offered.cbFormat == 0 || std::memcmp(offered.pbFormat, type->pbFormat, offered.cbFormat) == 0)) {
                hr = S_OK;
                break;
            }
            if (SameStreamOtherPicture(offered, *type)) {
                hr = S_OK;
                break;
            }
        }
    }
    _checking_type = false;
    return hr;
}

// Allocator ------------------------------------------------------------------------------------------

HRESULT CStreamingOutputPin::CreateAllocator(IMemAllocator** allocator) {
    return CreateMemoryAllocator(allocator);
}

namespace {
HRESULT MakeFrameAllocator(uint32_t total, uint32_t minimum, IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    HRESULT hr = S_OK;
    auto* frames = new (std::nothrow) CFrameAllocator(total, minimum, nullptr, &hr);
    if (!frames)
        return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete frames;
        return hr;
    }
    return frames->NonDelegatingQueryInterface(IMemAllocator::kIid, reinterpret_cast<void**>(allocator));
}
}  // namespace

HRESULT CVideoOutputPin::CreateAllocator(IMemAllocator** allocator) {
    return MakeFrameAllocator(kVideoArena, kVideoMinimumBlock, allocator);
}

HRESULT CAudioOutputPin::CreateAllocator(IMemAllocator** allocator) {
    return MakeFrameAllocator(kAudioArena, kAudioMinimumBlock, allocator);
}

HRESULT CStreamingOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
    ALLOCATOR_PROPERTIES wanted{BufferCount(), BufferSize(), 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    // The granted values are not compared with the request: CFrameAllocator reports the number of
    // blocks in its table, which is 0 before Commit.
    return allocator->SetProperties(&wanted, &actual);
}

// Offers the pin's own allocator and does not ask for downstream's. DeliveryThread passes the
// wanted size in the start-time argument, a convention that CFrameAllocator understands and an
// ordinary allocator does not. On failure the reference is dropped and the caller gets null.
HRESULT CStreamingOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    HRESULT hr = CreateAllocator(allocator);
    if (SUCCEEDED(hr)) {
        ALLOCATOR_PROPERTIES wanted{};
        hr = DecideBufferSize(*allocator, &wanted);
        if (SUCCEEDED(hr))
            hr = pin->NotifyAllocator(*allocator, TRUE);
    }
    if (FAILED(hr) && *allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

// State -------------------------------------------------------------------------------------------------

HRESULT CStreamingOutputPin::Active() {
    if (!_core && IsConnected()) {
        CAutoLock lock(&_delivery_lock);
        // The filter readies a byte-stream pin before the core starts writing into it.
        if (_queue)
            return S_OK;
        _write_fill = 0;
        _write_start = _write_stop = kDemuxNoTime;
        HRESULT hr = S_OK;
        // Automatic choice is off and queueing on, so samples go out on the queue's own thread, in
        // batches of one. If the queue cannot be made, DeliverLocked delivers directly.
        _queue = std::make_unique<COutputQueue>(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, kQueueLength);
        if (FAILED(hr))
            _queue.reset();
    }
    // The resampler is looked up by its name in the graph and kept so that DeliveryThread can tell
    // it a new sample rate. Not finding one is no error.
    if (m_mt.formattype == FORMAT_WaveFormatEx) {
        ComPtr<IBaseFilter> resampler;
        if (IFilterGraph* graph = m_pFilter->GetFilterGraph();
            graph && SUCCEEDED(graph->FindFilterByName(u"AudioResampler", resampler.GetAddressOf())) && resampler) {
            fw::Query(resampler.Get(), _resampler.ReleaseAndGetAddressOf());
        }
    }
    const HRESULT hr = CBaseOutputPin::Active();
    if (SUCCEEDED(hr))
        StartThread();
    return hr;
}

HRESULT CStreamingOutputPin::Inactive() {
    const HRESULT hr = CBaseOutputPin::Inactive();
    _resampler.Reset();
    // The base class has decommitted the allocator by now, so a thread waiting for a buffer gets
    // an error and can be joined.
    StopThread();
    {
        CAutoLock lock(&_position_lock);
        _last_delivered = -1;
    }
    CAutoLock lock(&_delivery_lock);
    // A sample still held would keep the allocator's decommit from finishing.
    if (_write_sample) {
        _write_sample->Release();
        _write_sample = nullptr;
    }
    _queue.reset();
    return hr;
}

HRESULT CStreamingOutputPin::BeginFlush() {
    CAutoLock lock(&_delivery_lock);
    if (!IsConnected())
        return S_FALSE;
    // Set before the thread is stopped, so that the thread sends no end of stream and StartThread
    // refuses to start another.
    _flushing = true;
    if (!IsStopped()) {
        // Decommitting frees a thread that waits for a buffer, and the downstream flush frees one
        // that is blocked in delivery. Both must come before StopThread, whose join could
        // otherwise hang.
        if (m_pAllocator)
            m_pAllocator->Decommit();
        if (_queue)
            _queue->BeginFlush();
        else
            DeliverBeginFlush();
    }
    // The join happens with _delivery_lock held, so DeliveryThread must not take that lock; it
    // calls Deliver directly instead of DeliverLocked.
    StopThread();
    return S_OK;
}

HRESULT CStreamingOutputPin::EndFlush() {
    // A rate of 0 means that no new segment is sent.
    return EndFlushWithSegment(0, 0, 0.0);
}

HRESULT CStreamingOutputPin::EndFlushWithSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CAutoLock lock(&_delivery_lock);
    if (!IsConnected())
        return S_FALSE;
    if (!IsStopped()) {
        if (_queue)
            _queue->EndFlush();
        else
            DeliverEndFlush();
        if (m_pAllocator)
            m_pAllocator->Commit();
    }
    // StartThread refuses while this is set, so it is cleared first. The new segment goes
    // downstream before the thread can deliver a sample of it.
    _flushing = false;
    HRESULT hr = S_OK;
    if (rate != 0.0)
        hr = DeliverNewSegment(start, stop, rate);
    if (!IsStopped())
        StartThread();
    return hr;
}

// Positions -------------------------------------------------------------------------------------------

REFERENCE_TIME CStreamingOutputPin::LastDelivered() {
    CAutoLock lock(&_position_lock);
    return _last_delivered;
}

REFERENCE_TIME CStreamingOutputPin::CurrentPosition() {
    CAutoLock lock(&_position_lock);
    return _last_delivered - _stream_start;
}

REFERENCE_TIME CStreamingOutputPin::Duration() {
    // The core is asked again on each call because the last time of a growing stream moves. If it
    // fails, the stored times are used.
    if (_core) {
        DWORD key = 0;
        AM_MEDIA_TYPE type{};
        LONGLONG first = 0, last = 0;
        if (SUCCEEDED(_core->GetStreamDetails(_stream_index, &key, &type, &first, &last))) {
            _stream_start = first;
            _stream_end = TrimmedEnd(last);
        }
        FreeMediaType(type);
    }
    return _stream_end - _stream_start;
}

// Seeks the core to a time relative to the stream's start; negative values are held at the start.
// If the frame found is not a sync frame (the low word of its flags is not 1), a second seek goes
// to the start of its group, as decoding cannot begin in between.
HRESULT CStreamingOutputPin::SeekTo(REFERENCE_TIME relative) {
    if (!_core)
        return E_FAIL;
    {
        CAutoLock lock(&_position_lock);
        _last_delivered = relative + _stream_start;
    }
    const LONGLONG target = std::max(relative + _stream_start, _stream_start);
    DWORD flags = 0, size = 0;
    LONG offset = 0;
    LONGLONG start = 0, end = 0, gop_start = 0;
    HRESULT hr = _core->SeekFrame(_stream_key, target, &flags, &size, &offset, &start, &end, &gop_start);
    if (SUCCEEDED(hr) && (flags & 0xFFFF) != 1)
        hr = _core->SeekFrame(_stream_key, gop_start, &flags, &size, &offset, &start, &end, &gop_start);
    // This is the same difference that DeliveryThread uses as a frame's time, so samples count
    // from the frame found here.
    if (SUCCEEDED(hr))
        DemuxFilter()->SetBaseTimes(start - offset);
    return hr;
}

// Delivery thread ----------------------------------------------------------------------------------------

HRESULT CStreamingOutputPin::StartStream() {
    if (!_core || !IsConnected())
        return S_OK;
    ComPtr<IMPEGDemuxStreaming> streaming;
    if (SUCCEEDED(fw::Query(_core, streaming.GetAddressOf())) && streaming)
        streaming->StartStream(_stream_key);
    return S_OK;
}

void CStreamingOutputPin::StartThread() {
    CAutoLock lock(&_delivery_lock);
    if (_flushing || !_core || _thread.joinable())
        return;
    const GUID& subtype = m_mt.subtype;
    const WAVEFORMATEX* wave = WaveOf(m_mt);
    // The connected type and the source width choose together: 16-bit PCM from a 24-bit source
    // loses a byte per sample, otherwise its bytes are just swapped. Subtypes other than PCM are
    // copied unchanged.
    if (subtype == MEDIASUBTYPE_PCM && wave && wave->wBitsPerSample == 16)
        _conversion = _source_bits == 24 ? kHigh2Of3 : kSwap2;
    else if (subtype == MEDIASUBTYPE_PCM && wave && wave->wBitsPerSample == 24)
        _conversion = kReverse3;
    else
        _conversion = kCopy;
    _stopping = false;
    _thread = std::thread([this] { DeliveryThread(); });
}

void CStreamingOutputPin::StopThread() {
    if (!_thread.joinable())
        return;
    // DeliveryThread's loop does not test this flag; it keeps the thread from sending end of
    // stream. The loop ends when a call fails, which is why the core is told to stop the stream
    // before the join.
    _stopping = true;
    if (_core) {
        ComPtr<IMPEGDemuxStreaming> streaming;
        if (SUCCEEDED(fw::Query(_core, streaming.GetAddressOf())) && streaming)
            streaming->StopStream(_stream_key);
    }
    _thread.join();
}

void CStreamingOutputPin::DeliveryThread() {
    const GUID subtype = m_mt.subtype;
    const bool audio = IsAudioSubtype(subtype);
    const bool pes = audio && m_mt.majortype == MEDIATYPE_MPEG2_PES;
    // Small audio frames are grouped: up to 20 in a sample for PCM and 4 for PES. Anything else
    // gets one frame per sample.
    const int per_sample = IsPcmSubtype(subtype) ? 20 : pes ? 4 : 1;
    StartGate* own = _gates ? (audio ? &_gates->audio : &_gates->video) : nullptr;
    if (own)
        own->TryTake();

    bool format_changed = false;
    const auto fetch = [&](Frame* frame) {
        for (;;) {
            HRESULT hr = _core->GetNextFrame(_stream_key, &frame->flags, &frame->data, &frame->size,
                                             &frame->time_offset, &frame->start, &frame->stop);
            format_changed = _core->FormatChanged(_stream_key) == S_OK;
            // Sound that ends before the seek's frame is not wanted.
            if (FAILED(hr) || !audio || frame->start == kDemuxNoTime || frame->stop >= _base_time.load())
                return hr;
        }
    };

    Frame frame;
    HRESULT hr = fetch(&frame);
    bool buffer_failed = false;
    bool first_sample = true;
    REFERENCE_TIME previous_start = 0;
    while (SUCCEEDED(hr)) {
        // The size goes to the allocator through the start-time argument. Four PES frames of 576
        // bytes ask for 576 * 4 + 14 = 2318 bytes, for which CFrameAllocator gives a block of
        // 4096.
        REFERENCE_TIME wanted = REFERENCE_TIME(frame.size) * per_sample + (pes ? kPesExtra : 0);
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, &wanted, nullptr, 0)) || !sample) {
            // The allocator refuses during a stop or a flush, where end of stream must not follow.
            buffer_failed = true;
            break;
        }

        const REFERENCE_TIME duration = frame.Duration();
        const bool sync = (frame.flags & 0xFFFF) == 1;
        bool discontinuity = first_sample;
        if (sync && format_changed) {
            auto* changed = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            if (changed) {
                *changed = AM_MEDIA_TYPE{};
                DWORD key = 0;
                LONGLONG first = 0, last = 0;
                if (SUCCEEDED(_core->GetStreamDetails(_stream_index, &key, changed, &first, &last))) {
                    // The core describes the source, while downstream may have agreed to a
                    // converted or PES type, so the agreed subtype is put back.
                    if (pes) {
                        changed->majortype = MEDIATYPE_MPEG2_PES;
                        changed->subtype = MEDIASUBTYPE_MPEG2_AUDIO;
                    } else {
                        changed->subtype = subtype;
                    }
                    sample->SetMediaType(changed);
                    if (const WAVEFORMATEX* wave = WaveOf(*changed); wave && _resampler)
                        _resampler->SetParameter(kResamplerRate, LONG(wave->nSamplesPerSec));
                }
                DeleteMediaType(changed);
            }
            discontinuity = true;
        }

        REFERENCE_TIME sample_start;
        if (frame.start == kDemuxNoTime) {
            sample->SetPreroll(TRUE);
            sample_start = previous_start;
        } else {
            sample->SetPreroll(FALSE);
            const REFERENCE_TIME start = frame.start - frame.time_offset;
            {
                CAutoLock lock(&_position_lock);
                // _last_delivered is the latest start so far, and the next sample normally begins
                // per_sample durations later. The limit adds one and a half: 2.5 durations for
                // single frames, 21.5 for PCM. With single frames of 400000 units, a jump of more
                // than 1000000 counts as a gap, unless the filter can seek.
                if (start > _last_delivered + duration * (2 * per_sample + 3) / 2 && !discontinuity)
                    discontinuity = !DemuxFilter()->SeekingEnabled();
                // Pictures in decoding order can step back in time; the position does not follow
                // them.
                _last_delivered = std::max(_last_delivered, start);
            }
            sample_start = start - _base_time.load();
            previous_start = sample_start;
        }

        // Fill with up to `per_sample` frames; a frame that finds no room opens the next sample.
        BYTE* out = nullptr;
        sample->GetPointer(&out);
        const LONG room = sample->GetSize();
        LONG fill = 0;
        if (pes) {
            const BYTE header[kPesHeaderSize] = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00};
            std::memcpy(out, header, sizeof(header));
            fill = kPesHeaderSize;
        }
        REFERENCE_TIME summed = 0;
        REFERENCE_TIME sample_stop = sample_start;
        bool carried = false;
        for (int i = 0; i < per_sample; ++i) {
            if (fill + LONG(frame.size) > room) {
                carried = true;
                break;
            }
            fill += LONG(ConvertLpcm(_conversion, frame.data, frame.size, out + fill));
            summed += frame.Duration();
            sample_stop = sample_start + summed;
            if (i + 1 == per_sample)
                break;
            hr = fetch(&frame);
            // What has been packed so far is still delivered; the outer loop then ends on hr.
            if (FAILED(hr))
                break;
            if (fill + LONG(frame.size) > room) {
                carried = true;
                break;
            }
        }
        if (pes) {
            // The length field counts the bytes after itself, which begin at offset 6. With four
            // frames of 576 bytes fill is 2313 and the length 2307, or 0x0903, stored high byte
            // first as 09 03.
            const LONG length = fill - 6;
            out[4] = BYTE(length >> 8);
            out[5] = BYTE(length);
        }
        sample->SetActualDataLength(fill);
        sample->SetTime(&sample_start, &sample_stop);
        sample->SetSyncPoint(sync);

        // At the first sample the two sides wait for each other. Audio waits for video to be ready
        // before it opens its own gate; video opens its gate first and then waits for audio. If
        // both waited first, neither would go on until the timeout. A gate that nobody holds is
        // passed at once, and after kGateWaitMs delivery goes on regardless.
        if (first_sample && _gates) {
            if (audio) {
                if (_gates->video.Take(kGateWaitMs))
                    _gates->video.Release();
                if (own)
                    own->Release();
            } else {
                if (own)
                    own->Release();
                if (_gates->audio.Take(kGateWaitMs))
                    _gates->audio.Release();
            }
        }
        sample->SetDiscontinuity(discontinuity);
        first_sample = false;
        const HRESULT delivered = Deliver(sample);
        sample->Release();
        if (FAILED(delivered))
            break;
        // A carried frame is still in `frame` and must not be overwritten before it opens the next
        // sample.
        if (SUCCEEDED(hr) && !carried)
            hr = fetch(&frame);
    }

    // A stream that ends before its first frame ends too: downstream would wait for it for ever.
    if (!_stopping && !_flushing && !buffer_failed) {
        if (_queue)
            _queue->EOS();
        else
            DeliverEndOfStream();
    }
    // Needed when the loop ended before the first delivery, as the other thread would otherwise
    // wait out its timeout.
    if (own)
        own->Release();
}

// Byte-stream writing --------------------------------------------------------------------------------

HRESULT CStreamingOutputPin::DeliverLocked(IMediaSample* sample) {
    CAutoLock lock(&_delivery_lock);
    if (_queue)
        return _queue->Receive(sample);  // the queue takes the reference
    const HRESULT hr = Deliver(sample);
    sample->Release();
    return hr;
}

HRESULT CStreamingOutputPin::Write(const void* data, ULONG size, ULONG* written) {
    if (written)
        *written = 0;
    if (!IsConnected())
        return E_FAIL;
    // An empty write ends the stream: the partly filled sample goes out first, then end of stream.
    // CAutoLock can be taken again by the same thread, which DeliverLocked does here.
    if (size == 0) {
        CAutoLock lock(&_delivery_lock);
        if (_write_sample) {
            IMediaSample* sample = _write_sample;
            _write_sample = nullptr;
            sample->SetActualDataLength(_write_fill);
            if (_write_fill > 0)
                DeliverLocked(sample);
            else
                sample->Release();
            _write_fill = 0;
        }
        if (_queue)
            _queue->EOS();
        else
            DeliverEndOfStream();
        return S_OK;
    }
    // A 56-byte write that begins with the TIME_FORMAT_MEDIA_TIME GUID carries times, not data:
    // the start at offset 16 and the stop at offset 24. They apply to samples begun after it, and
    // the written count stays 0.
    if (size == kTimeRecordSize && data &&
        std::memcmp(data, &TIME_FORMAT_MEDIA_TIME, sizeof(GUID)) == 0) {
        const auto* bytes = static_cast<const BYTE*>(data);
        std::memcpy(&_write_start, bytes + 16, sizeof(_write_start));
        std::memcpy(&_write_stop, bytes + 24, sizeof(_write_stop));
        return S_OK;
    }
    return WriteData(static_cast<const BYTE*>(data), size, written);
}

// Spreads the data over as many samples as it needs and keeps a partly filled one for the next
// Write. With 32768-byte buffers and 30000 bytes already held, 5000 new bytes go 2768 into the
// current sample, which is delivered, and 2232 into a fresh one.
HRESULT CStreamingOutputPin::WriteData(const BYTE* data, ULONG size, ULONG* written) {
    ULONG done = 0;
    while (done < size) {
        if (!_write_sample) {
            REFERENCE_TIME wanted = size;
            if (FAILED(GetDeliveryBuffer(&_write_sample, &wanted, nullptr, 0)) || !_write_sample) {
                _write_sample = nullptr;
                if (written)
                    *written = done;
                return E_FAIL;
            }
            // Starts the sample without times; a known start is set below, before the first bytes
            // go in.
            _write_sample->SetTime(nullptr, nullptr);
            _write_fill = 0;
        }
        BYTE* out = nullptr;
        _write_sample->GetPointer(&out);
        const LONG room = _write_sample->GetSize() - _write_fill;
        const ULONG n = std::min<ULONG>(ULONG(std::max<LONG>(room, 0)), size - done);
        if (_write_fill == 0) {
            REFERENCE_TIME start = _write_start, stop = _write_stop;
            if (start != kDemuxNoTime)
                _write_sample->SetTime(&start, stop != kDemuxNoTime ? &stop : nullptr);
        }
        std::memcpy(out + _write_fill, data + done, n);
        _write_fill += LONG(n);
        done += n;
        if (written)
            *written = done;
        if (_write_fill >= _write_sample->GetSize()) {
            IMediaSample* full = _write_sample;
            // Ownership passes to DeliverLocked, so the pin forgets the sample before the call.
            _write_sample = nullptr;
            full->SetActualDataLength(_write_fill);
            _write_fill = 0;
            DeliverLocked(full);
        }
    }
    return S_OK;
}

}  // namespace fw::demux
