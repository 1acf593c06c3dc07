// "PCM2FloatReblocker": decoded PCM to the mixers' stereo float blocks.

#include <algorithm>
#include <cstring>
#include <new>

#include "common/interfaces/mixer.h"
#include "filters/suite_audio/float_blocks.h"
#include "filters/suite_audio/suite_audio_filters.h"

namespace fw::suiteaudio {
namespace {

// Turns PCM into planar stereo float and cuts it anew into blocks of a set frame count, or shorter
// ones where a mixer segment ends. Receive converts into _left and _right as far as
// RoomBeforeSegmentEnd allows, and DeliverPending sends off what they hold. Block times come from
// counting frames since _base, which moves only when the input jumps. StartStreaming must run
// before Receive, since it sizes the two buffers and fixes the block size for the run.
constexpr LONG kDefaultBlockFrames = 1024;
constexpr REFERENCE_TIME kEndOfTime = 864000000000;
constexpr WORD kMostChannels = 8;

// Guards the later arithmetic as well: a type that passes has a rate above 0 and whole-byte
// samples. WaveOf stands before the tests of f because it fills f.
bool AcceptedPcm(const CMediaType* mt) {
    WAVEFORMATEX f{};
    return mt != nullptr && mt->majortype == MEDIATYPE_Audio && mt->subtype == MEDIASUBTYPE_PCM && WaveOf(*mt, &f) &&
           f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= kMostChannels &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec > 0;
}

// Mono goes to both sides. Of more channels the first two are the stereo pair: a DV tape's four
// channels are two such pairs, the first holding what the camcorder recorded.
float Sample(const uint8_t* frame, int channel, const WAVEFORMATEX& f) {
    const int c = f.nChannels >= 2 ? channel : 0;
    if (f.wBitsPerSample == 8)
        return float(int(frame[c]) - 128) / 128.0f;
    // Put together byte by byte, low byte first, so neither alignment nor the host's byte order
    // matters; the cast restores the sign: 00 80 gives -32768, which becomes -1.0.
    const auto v = int16_t(uint16_t(frame[2 * c] | (frame[2 * c + 1] << 8)));
    return float(v) / 32768.0f;
}

}  // namespace

PcmToFloat::PcmToFloat(IUnknown* outer, HRESULT* hr)
    : CTransformFilter("PCM2FloatReblocker", outer, CLSID_PCM2FloatReblocker) {
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

PcmToFloat::~PcmToFloat() {
    if (_mixer != nullptr)
        _mixer->Release();
}

CBasePin* PcmToFloat::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) CTransformInputPin("PCM2Float input", this, hr, u"In"); },
        [this](HRESULT* hr) { return new (std::nothrow) SeekingOutputPin("PCM2Float output", this, hr, u"Out"); });
}

HRESULT PcmToFloat::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IPCM2FloatReblocker::kIid)
        return GetInterface(static_cast<IPCM2FloatReblocker*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// A running stream keeps its block size, because StartStreaming takes a copy of this value.
HRESULT PcmToFloat::SetBlockFrames(LONG frames) {
    if (frames < 1 || frames > 48000)
        return E_INVALIDARG;
    _wanted_block_frames = frames;
    return S_OK;
}

HRESULT PcmToFloat::GetBlockFrames(LONG* frames) {
    if (frames == nullptr)
        return E_POINTER;
    *frames = _wanted_block_frames;
    return S_OK;
}

HRESULT PcmToFloat::GetInputFormat(WAVEFORMATEX* format) {
    if (format == nullptr)
        return E_POINTER;
    if (!m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    *format = _input;
    return S_OK;
}

HRESULT PcmToFloat::GetFramesDelivered(LONGLONG* frames) {
    if (frames == nullptr)
        return E_POINTER;
    *frames = _delivered;
    return S_OK;
}

// Sends the unfinished block on, where EndFlush drops it. The lock keeps Receive from filling the
// buffers meanwhile.
HRESULT PcmToFloat::Flush() {
    CAutoLock lock(&m_csReceive);
    return DeliverPending();
}

// The query's reference is kept until the next call or the destructor. If the query fails, the old
// mixer stays; null removes it, and blocks are then no longer cut at segment ends.
HRESULT PcmToFloat::SetMixer(IUnknown* mixer, LONG input) {
    CAutoLock lock(&m_csFilter);
    IMixer* found = nullptr;
    if (mixer != nullptr && FAILED(mixer->QueryInterface(IMixer::kIid, reinterpret_cast<void**>(&found))))
        return E_NOINTERFACE;
    if (_mixer != nullptr)
        _mixer->Release();
    _mixer = found;
    _mixer_input = input;
    return S_OK;
}

HRESULT PcmToFloat::CheckInputType(const CMediaType* mt) {
    return AcceptedPcm(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmToFloat::CheckTransform(const CMediaType* in, const CMediaType* out) {
    WAVEFORMATEX i{}, o{};
    if (!AcceptedPcm(in) || out == nullptr || !IsFloatBlockType(*out) || !WaveOf(*in, &i) || !WaveOf(*out, &o))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return o.nChannels == 2 && o.nSamplesPerSec == i.nSamplesPerSec ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmToFloat::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX i{};
    if (!WaveOf(m_pInput->CurrentMediaType(), &i))
        return E_UNEXPECTED;
    *mt = FloatType(2, i.nSamplesPerSec);
    return S_OK;
}

HRESULT PcmToFloat::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_INPUT && mt != nullptr)
        WaveOf(*mt, &_input);
    return S_OK;
}

HRESULT PcmToFloat::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    // Two channels of 4-byte floats make 8 bytes a frame, so 1024 frames need 8192 bytes. An
    // allocator that grants less is refused below, as a full block would not fit.
    request->cbBuffer = std::max<LONG>(request->cbBuffer, _wanted_block_frames * 8);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT PcmToFloat::StartStreaming() {
    _block_frames = _wanted_block_frames;
    _left.assign(size_t(_block_frames), 0.0f);
    _right.assign(size_t(_block_frames), 0.0f);
    _fill = 0;
    _delivered = 0;
    _base_known = false;
    _frames_since_base = 0;
    _next_start = 0;
    return S_OK;
}

REFERENCE_TIME PcmToFloat::FrameTime(int64_t frames) const {
    // Callers pass the whole count since the base, so rounding down does not add up: at 44100 Hz,
    // 1024 frames give 232199 and 2048 give 464399, not twice 232199.
    return _input.nSamplesPerSec == 0 ? 0 : frames * UNITS / int64_t(_input.nSamplesPerSec);
}

int PcmToFloat::RoomBeforeSegmentEnd() {
    int room = _block_frames - _fill;
    if (_mixer == nullptr)
        return room;
    // The mixer counts its segments on the timeline: stream time plus the start of the last seek.
    const REFERENCE_TIME seek_start = static_cast<SeekingOutputPin*>(m_pOutput)->SeekStart();
    const REFERENCE_TIME at = _base + FrameTime(_frames_since_base + _fill) + seek_start;
    REFERENCE_TIME end = 0;
    // Without a usable end ahead, the block is limited only by its own size.
    if (FAILED(_mixer->GetSegmentEnd(_mixer_input, at, &end)) || end <= at || end >= kEndOfTime)
        return room;
    // A part of a frame before the edge counts as a whole one: the next block then starts at the edge
    // or within a frame after it, never just before it, where the mixer would take the whole block
    // for the segment before and a sound that starts before its clip would lose its first block.
    const int64_t frames_left = ((end - at) * int64_t(_input.nSamplesPerSec) + UNITS - 1) / UNITS;
    if (frames_left <= 0)
        return room;
    // At 48000 Hz, 100000 units to the edge are exactly 480 frames, and 100001 units round up to
    // 481.
    return int(std::min<int64_t>(frames_left, room));
}

HRESULT PcmToFloat::DeliverPending() {
    if (_fill == 0)
        return S_OK;
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    out->GetPointer(&data);
    auto* planes = reinterpret_cast<float*>(data);
    std::memcpy(planes, _left.data(), size_t(_fill) * sizeof(float));
    // The right plane follows the left at _fill, not at the full block size: in a block of 300
    // frames it starts at float 300.
    std::memcpy(planes + _fill, _right.data(), size_t(_fill) * sizeof(float));
    out->SetActualDataLength(_fill * 8);
    REFERENCE_TIME start = _base + FrameTime(_frames_since_base);
    REFERENCE_TIME stop = _base + FrameTime(_frames_since_base + _fill);
    out->SetTime(&start, &stop);
    out->SetSyncPoint(TRUE);
    // The counters move only after both times were taken from them, and before Deliver, so the
    // block counts as gone even if delivery fails. A failed GetDeliveryBuffer leaves it pending.
    _frames_since_base += _fill;
    _delivered += _fill;
    _next_start = stop;
    _fill = 0;
    hr = m_pOutput->Deliver(out);
    out->Release();
    return hr;
}

HRESULT PcmToFloat::Receive(IMediaSample* sample) {
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->InputPin()->Receive(sample);
    AM_MEDIA_TYPE* carried = nullptr;
    if (sample->GetMediaType(&carried) == S_OK && carried != nullptr) {
        WAVEFORMATEX f{};
        // The bit depth or channel count may change in mid-stream, since pending frames are
        // already float. The rate may not, as the output type was agreed with it. The carried type
        // is freed either way.
        const bool usable = AcceptedPcm(static_cast<CMediaType*>(carried)) && WaveOf(*carried, &f) &&
                            f.nSamplesPerSec == _input.nSamplesPerSec;
        if (usable)
            _input = f;
        DeleteMediaType(carried);
        if (!usable)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // At least 1, so that the division below cannot be by zero; it also drops an incomplete last
    // frame.
    const int frame_bytes = std::max(1, int(_input.nChannels) * _input.wBitsPerSample / 8);
    const int frames = sample->GetActualDataLength() / frame_bytes;

    // A sample that does not follow the last one (a seek or a gap) starts a new time base.
    const REFERENCE_TIME expected = _base + FrameTime(_frames_since_base + _fill);
    // At 48000 Hz a start up to 209 units off still counts as following, which absorbs rounded
    // time stamps. Pending frames must leave before _base changes, because their times count from
    // the old one.
    if (timed && (!_base_known || std::llabs(start - expected) > FrameTime(1) + 1)) {
        HRESULT hr = DeliverPending();
        if (FAILED(hr))
            return hr;
        _base = start;
        _frames_since_base = 0;
        _base_known = true;
    }

    for (int f = 0; f < frames;) {
        // Asked again on each pass, as the position has moved. With blocks of 1024, an edge 300
        // frames ahead and 1000 frames of input, 300 go out at once as a short block; the other
        // 700 wait if no further edge is near.
        const int room = RoomBeforeSegmentEnd();
        const int n = std::min(frames - f, std::max(room, 1));
        for (int i = 0; i < n; ++i) {
            const uint8_t* frame = data + size_t(f + i) * size_t(frame_bytes);
            _left[size_t(_fill + i)] = Sample(frame, 0, _input);
            _right[size_t(_fill + i)] = Sample(frame, 1, _input);
        }
        _fill += n;
        f += n;
        if (_fill >= _block_frames || n >= room) {
            const HRESULT hr = DeliverPending();
            // Success codes other than S_OK stop the loop too: S_FALSE from Deliver means that
            // downstream wants no more.
            if (hr != S_OK)
                return hr;
        }
    }
    return S_OK;
}

HRESULT PcmToFloat::EndOfStream() {
    // The last short block must go out before the end is announced. Its result is not looked at,
    // so the end is passed on even when delivery fails.
    DeliverPending();
    return CTransformFilter::EndOfStream();
}

// Pending frames belong to the old position and are dropped. With the base forgotten, the next
// timed sample sets a new one even if its start happens to fit the old count.
HRESULT PcmToFloat::EndFlush() {
    _fill = 0;
    _base_known = false;
    return CTransformFilter::EndFlush();
}

}  // namespace fw::suiteaudio
