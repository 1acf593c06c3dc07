/*
 * Cuts incoming audio into blocks of a set duration, whatever the size of the samples that arrive,
 * and gives them new times. StartStreaming works out the block size, Receive collects frames in
 * the block buffer, and Deliver sends the buffer on when the block is full, the stream jumps or
 * the sound ends. The fill, the target and the frame counts belong together and are changed under
 * the receive lock. Sound is only copied, not converted, so both pins have to agree on one type.
 */
#include "app/filters/audio/audio_reblocker.h"
#include "platform/graph/pin_pair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/filters/audio/peer_types.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "common/graph/check_hresult.h"

namespace fw {
namespace {

std::atomic<int> g_reblockers{0};

int64_t DefaultBlockDuration() {
    const Settings* settings = GetSettings();
    return settings != nullptr && settings->GetVideoStandard() != 0 ? AudioReblockerFilter::kPalBlockDuration
                                                                    : AudioReblockerFilter::kNtscBlockDuration;
}

}  // namespace

// Times are in units of 100 ns, and adding half a second's worth rounds to the nearest frame:
// 333667 units at 48000 Hz are 1601.6 frames and give 1602.
int64_t FramesForTime(int64_t duration, uint32_t samples_per_second) {
    return (int64_t(samples_per_second) * duration + 5000000) / 10000000;
}

// Rounds down, and gives 0 for an unknown rate instead of dividing by zero.
int64_t TimeForFrames(int64_t frames, uint32_t samples_per_second) {
    return samples_per_second == 0 ? 0 : frames * 10000000 / int64_t(samples_per_second);
}

class AudioReblockerFilter::InputPin final : public CTransformInputPin {
public:
    InputPin(AudioReblockerFilter* filter, HRESULT* hr)
        : CTransformInputPin("AudioReblockerInput", filter, hr, u"Reblocker In"), _reblocker(filter) {}

    HRESULT CheckMediaType(const CMediaType* mt) override {
        const CBasePin* output = m_pTransformFilter->m_pOutput;
        // Before the output is connected there is no one to ask, so the type is accepted; after
        // that a new type must suit the output's side as well.
        if (output == nullptr || !output->IsConnected() || *mt == m_mt)
            return S_OK;
        return PeerAccepts(output, mt, S_OK);
    }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        return EnumPeerMediaTypes(m_pTransformFilter->m_pOutput, types);
    }
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        WAVEFORMATEX f{};
        props->cbAlign = ReadWaveFormat(m_mt, &f) ? BlockAlignOf(f) : 4;
        return S_OK;
    }
    HRESULT EndFlush() override {
        {
            // The part of a block collected before the flush is dropped so that it is not joined
            // to sound from after it. The lock is let go before the base class is called.
            CAutoLock lock(&_reblocker->_receive_lock);
            _reblocker->ResetBlocks();
        }
        return CTransformInputPin::EndFlush();
    }

private:
    AudioReblockerFilter* _reblocker;
};

class AudioReblockerFilter::OutputPin final : public CTransformOutputPin {
public:
    OutputPin(AudioReblockerFilter* filter, HRESULT* hr)
        : CTransformOutputPin("AudioReblockerOutput", filter, hr, u"Reblocker Out") {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return PeerAccepts(m_pTransformFilter->m_pInput, mt, S_OK); }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        return EnumPeerMediaTypes(m_pTransformFilter->m_pInput, types);
    }
};

AudioReblockerFilter::AudioReblockerFilter(const char* name, IUnknown* outer, HRESULT* hr)
    : CTransformFilter(name != nullptr ? name : "AudioReblocker", outer, CLSID_AudioReblocker),
      _block_duration(DefaultBlockDuration()) {
    _name = "AudioReblocker" + std::to_string(++g_reblockers);
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

AudioReblockerFilter::~AudioReblockerFilter() = default;

CUnknown* AudioReblockerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) AudioReblockerFilter(nullptr, outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT AudioReblockerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioReblocker::kIid)
        return GetInterface(static_cast<IAudioReblocker*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* AudioReblockerFilter::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) InputPin(this, hr); },
        [this](HRESULT* hr) { return new (std::nothrow) OutputPin(this, hr); });
}

// Takes effect when SetupFormat next runs, at a start or a change of format. DecideBufferSize
// reads it too, so a longer duration has to be set before the buffers are agreed.
HRESULT AudioReblockerFilter::SetBlockDuration(int64_t duration) {
    _block_duration = duration;
    return S_OK;
}

// When set, each input sample's own start is the base for its blocks, and Receive sends the
// remainder at once instead of joining it to the next sample.
HRESULT AudioReblockerFilter::SetKeepInputTimes(BOOL keep) {
    _keep_input_times = keep;
    return S_OK;
}

HRESULT AudioReblockerFilter::SetAttachMediaType(BOOL attach) {
    _attach_media_type = attach;
    return S_OK;
}

// Sends the unfinished block and leaves pass-through on, so later input is no longer held back to
// fill a block; StartStreaming turns it off again.
HRESULT AudioReblockerFilter::Flush() {
    CAutoLock lock(&_receive_lock);
    Deliver();
    _pass_through = TRUE;
    return S_OK;
}

HRESULT AudioReblockerFilter::SetSilence(BOOL silence) {
    _silence = silence;
    return S_OK;
}

uint32_t AudioReblockerFilter::InputRate() const {
    WAVEFORMATEX f{};
    return ReadWaveFormat(m_pInput->CurrentMediaType(), &f) ? f.nSamplesPerSec : 0;
}

// Takes the difference of two rounded-down totals, so fractions are not lost over time. With
// 1601.6 frames per block the first four blocks have 1601, 1602, 1601 and 1602 frames, 6406
// together.
int32_t AudioReblockerFilter::FramesOfBlock(int32_t index) const {
    const auto upto = [this](int32_t k) { return int64_t(double(k) * _frames_per_block); };
    return int32_t(upto(index + 1) - upto(index));
}

void AudioReblockerFilter::SetupFormat() {
    WAVEFORMATEX f{};
    const bool known = ReadWaveFormat(m_pInput->CurrentMediaType(), &f);
    _block_alignment = known ? BlockAlignOf(f) : 4;
    // At least 1, because the duration is a divisor below. An unknown format gives 0 frames per
    // block, which the loops in Receive and DeliverSilence test for.
    const int64_t duration = std::max<int64_t>(1, _block_duration.load());
    _frames_per_block = known ? double(f.nSamplesPerSec) / (10000000.0 / double(duration)) : 0.0;
    // A block can be one frame longer than the rounded-down size: 1601.6 frames per block need
    // room for 1602.
    _block_buffer.assign(size_t(_block_alignment) * size_t(int(_frames_per_block + 1)), 0);
}

// Must follow SetupFormat, whose frames per block FramesOfBlock uses. The index starts at 1
// because block 0's target is taken here.
void AudioReblockerFilter::ResetBlocks() {
    _block_index = 1;
    _block_target = FramesOfBlock(0);
    _block_fill = 0;
    _frames_since_base = 0;
}

HRESULT AudioReblockerFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES props{};
    props.cBuffers = 1;
    props.cbBuffer = 1;
    if (m_pInput->IsConnected()) {
        ComPtr<IMemAllocator> upstream;
        if (SUCCEEDED(m_pInput->GetAllocator(&upstream))) {
            const HRESULT hr = upstream->GetProperties(&props);
            if (FAILED(hr))
                return hr;
        }
    }
    WAVEFORMATEX f{};
    const bool known = ReadWaveFormat(m_pInput->CurrentMediaType(), &f);
    const LONG alignment = known ? BlockAlignOf(f) : 4;
    WAVEFORMATEX sized = f;
    // Sizing for at least 48000 Hz leaves room for a later rise to that rate at the same
    // alignment. A block of 400000 units at 44100 Hz and 4 bytes per frame is sized as 1920 + 10
    // frames, 7720 bytes.
    if (!known || sized.nSamplesPerSec < 48000)
        sized.nSamplesPerSec = 48000;
    const int64_t frames = FramesForTime(_block_duration.load(), sized.nSamplesPerSec) + 10;
    request->cBuffers = std::max<LONG>(1, props.cBuffers);
    request->cbBuffer = std::max<LONG>(props.cbBuffer, LONG(alignment * frames));
    request->cbAlign = alignment;
    request->cbPrefix = std::max<LONG>(0, request->cbPrefix);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer || actual.cbAlign < request->cbAlign)
        return E_FAIL;
    return S_OK;
}

HRESULT AudioReblockerFilter::StartStreaming() {
    CAutoLock lock(&_receive_lock);
    SetupFormat();
    _pass_through = FALSE;
    _samples_received = 0;
    _time_base = 0;
    _previous_stop = 0;
    ResetBlocks();
    return S_OK;
}

HRESULT AudioReblockerFilter::Deliver() {
    if (_block_fill == 0)
        return S_OK;
    // On this return or a failed buffer request the fill is kept; after a failure Receive clears
    // it itself.
    HRESULT hr = m_pInput->CheckStreaming();
    if (hr != S_OK)
        return hr;
    IMediaSample* out = nullptr;
    hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    out->GetPointer(&data);
    const LONG bytes = std::min<LONG>(_block_alignment * _block_fill, out->GetSize());
    if (_silence)
        std::memset(data, 0, size_t(bytes));
    else
        std::memcpy(data, _block_buffer.data(), size_t(bytes));
    if (_attach_media_type && _frames_since_base == 0)
        out->SetMediaType(&m_pInput->CurrentMediaType());
    const uint32_t rate = InputRate();
    const int64_t base = _keep_input_times ? _input_start : _time_base;
    // Both times come from the frame total since the base, so one block's stop equals the next
    // one's start. At 48000 Hz from base 0, blocks of 1601 and 1602 frames run 0-333541 and
    // 333541-667291.
    REFERENCE_TIME start = base + TimeForFrames(_frames_since_base, rate);
    REFERENCE_TIME stop = base + TimeForFrames(int64_t(_frames_since_base) + _block_fill, rate);
    CheckHResult(out->SetTime(&start, &stop), "AudioReblockerFilter::SetTime");
    CheckHResult(out->SetActualDataLength(bytes), "AudioReblockerFilter::SetActualDataLength");
    // The state moves on to the next block before the sample is sent, so a failure downstream does
    // not send the same frames twice.
    _frames_since_base += _block_fill;
    _block_target = FramesOfBlock(_block_index);
    ++_block_index;
    _block_fill = 0;
    hr = m_pOutput->Deliver(out);
    out->Release();
    return hr;
}

// Only the fill is raised; Deliver writes the zeros, so silence must be on. The last part is left
// for the caller to send. With 500 of 1601 frames filled and 1602 as the next target, a gap of
// 4000 frames sends two blocks and leaves 1297.
HRESULT AudioReblockerFilter::DeliverSilence(int64_t frames) {
    // The block buffer only ever holds one block: a long gap is filled and sent block by block.
    while (frames > 0) {
        const int32_t room = std::max(0, _block_target - _block_fill);
        if (room == 0) {
            const HRESULT hr = Deliver();
            if (hr != S_OK)
                return hr;
            if (_block_target <= 0)
                break;
            continue;
        }
        const int32_t n = int32_t(std::min<int64_t>(frames, room));
        _block_fill += n;
        frames -= n;
        if (_block_fill >= _block_target && frames > 0) {
            const HRESULT hr = Deliver();
            if (hr != S_OK)
                return hr;
        }
    }
    return S_OK;
}

HRESULT AudioReblockerFilter::Receive(IMediaSample* sample) {
    CAutoLock lock(&_receive_lock);
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        start = stop = 0;
    const bool keep = _keep_input_times;
    if (keep) {
        _frames_since_base = 0;
        _input_start = start;
    }
    if (++_samples_received == 1)
        _time_base = start;

    AM_MEDIA_TYPE* carried = nullptr;
    if (sample->GetMediaType(&carried) == S_OK && carried != nullptr) {
        const CMediaType type(*carried);
        DeleteMediaType(carried);
        if (!(type == m_pInput->CurrentMediaType())) {
            // The frames of the old format are dropped: they cannot be sent in the new one.
            m_pInput->CurrentMediaType() = type;
            m_pOutput->CurrentMediaType() = type;
            // Both pins hold the new type by now, as SetupFormat reads the input's. The frame
            // count further down also depends on the new alignment.
            SetupFormat();
            ResetBlocks();
        }
    }

    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return E_POINTER;
    int64_t frames = sample->GetActualDataLength() / _block_alignment;

    if (!keep) {
        // A previous stop of 0 means there is nothing to compare with yet, and a start one unit
        // late is still taken as continuous. Otherwise the unfinished block is sent with its old
        // times before the base moves to the new start.
        if (_previous_stop != 0 && start != _previous_stop && start != _previous_stop + 1) {
            HRESULT hr = S_OK;
            if (_silence && start > _previous_stop)
                hr = DeliverSilence(FramesForTime(start - _previous_stop, InputRate()));
            if (hr == S_OK)
                hr = Deliver();
            if (hr != S_OK) {
                if (FAILED(hr))
                    _block_fill = 0;
                return hr;
            }
            _time_base = start;
            _frames_since_base = 0;
        }
        _previous_stop = stop;
    }

    const uint8_t* input = data;
    // From an empty block with targets 1601, 1602 and 1601, an input of 4096 frames sends two
    // blocks and leaves 893 frames waiting for the next sample.
    while (frames > 0) {
        const int32_t n = int32_t(std::min<int64_t>(frames, std::max(0, _block_target - _block_fill)));
        if (!_silence && n > 0)
            std::memcpy(_block_buffer.data() + size_t(_block_fill) * size_t(_block_alignment), input,
                        size_t(n) * size_t(_block_alignment));
        _block_fill += n;
        frames -= n;
        input += size_t(n) * size_t(_block_alignment);
        if (_pass_through || keep || _block_fill >= _block_target) {
            const HRESULT hr = Deliver();
            if (hr == S_FALSE)
                return S_FALSE;
            // The sound that could not be sent is gone; the caller must hear of it.
            if (FAILED(hr)) {
                _block_fill = 0;
                return hr;
            }
        }
        // With a target of 0 nothing can be taken in, and without this the loop would not end.
        if (n == 0 && _block_target <= 0)
            break;
    }
    return S_OK;
}

// The unfinished block has to go out before the end of the stream is announced, and the lock is
// released before that call.
HRESULT AudioReblockerFilter::EndOfStream() {
    {
        CAutoLock lock(&_receive_lock);
        Deliver();
    }
    return m_pOutput->DeliverEndOfStream();
}

}  // namespace fw
