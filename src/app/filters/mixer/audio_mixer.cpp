/*
 * Sums overlapping sound blocks from several inputs into one stream, for planar six-channel float
 * or for interleaved PCM. An input pin first makes each block's stop time agree with its data
 * length; Step then takes the block chosen by SelectNext, adds the overlapping parts of other
 * pending blocks into it in place, and marks it ready or discards it. The output pin fills holes
 * with silence as it delivers. Two positions keep the stream in order and restart together after a
 * flush: _last_end, up to which blocks have been passed on, and the output pin's _last_delivered,
 * up to which sound or silence has gone downstream.
 */
#include "app/filters/mixer/audio_mixer.h"

#include <algorithm>
#include <cstring>

#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"

namespace fw {

namespace {

constexpr int kSurroundChannels = 6;
constexpr int kStereoPlanes = 2;
constexpr int kMarkerPlane = 3;

std::atomic<int> g_audio_mixers{0};
std::atomic<int> g_pcm_mixers{0};

float Clamp(float value) {
    return value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
}

// Frames in a float block of `bytes`.
LONG SurroundFrames(LONG bytes) {
    // A frame takes 24 bytes, so 24576 bytes give 1024 frames; a trailing part of a frame is
    // dropped. The result is also the length of each plane in floats.
    return bytes / (kSurroundChannels * 4);
}

// Whether a float block of `frames` frames carries the stereo marker at the start of its plane 3.
bool HasStereoMarker(const BYTE* data, LONG bytes, LONG frames) {
    // Plane 3 starts 12 bytes per frame into the block, at byte 12288 for 1024 frames. The
    // position depends on the block's own length, so the frame count must be the one the planes
    // were laid out with.
    const LONG offset = 4 * kMarkerPlane * frames;
    if (frames <= 0 || offset + 4 > bytes)
        return false;
    DWORD word = 0;
    // The marker is compared as raw bits, so the match is exact and needs no float arithmetic.
    std::memcpy(&word, data + offset, sizeof(word));
    return word == kStereoMarker;
}

// Must be called again whenever the planes change length, because the start of plane 3 moves with
// it. A block too short to hold the word is left unchanged.
void WriteStereoMarker(BYTE* data, LONG bytes, LONG frames) {
    const LONG offset = 4 * kMarkerPlane * frames;
    if (frames > 0 && offset + 4 <= bytes)
        std::memcpy(data + offset, &kStereoMarker, sizeof(kStereoMarker));
}

}  // namespace

LONGLONG MixerFramesFor(const WAVEFORMATEX& format, REFERENCE_TIME duration) {
    // Adding half of 10000000 rounds to the nearest frame. This undoes the truncation in
    // MixerDurationOf: at 48000 Hz, 1024 frames last 213333 units, and 213333 units give 1024
    // frames again.
    return (static_cast<LONGLONG>(format.nSamplesPerSec) * duration + 5000000) / 10000000;
}

REFERENCE_TIME MixerDurationOf(const WAVEFORMATEX& format, LONGLONG frames) {
    if (format.nSamplesPerSec == 0)
        return 0;
    return frames * 10000000 / format.nSamplesPerSec;
}

// AudioMixerInputPin ------------------------------------------------------------------------------

AudioMixerInputPin::AudioMixerInputPin(AudioMixerBase* filter, HRESULT* hr, LPCWSTR name, int index)
    : MixerInputPin("AudioMixerInputPin", filter, hr, name, index), _audio(filter) {}

const WAVEFORMATEX* AudioMixerInputPin::Format() {
    return MediaTypeUtil::GetWaveFormat(m_mt);
}

HRESULT AudioMixerInputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    // S_FALSE passes a SUCCEEDED test, so a caller has to compare with S_OK to see the refusal.
    if (!_audio->FormatAccepted(*mt))
        return S_FALSE;
    return MixerInputPin::CheckMediaType(mt);
}

HRESULT AudioMixerInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    const WAVEFORMATEX* format = Format();
    // The floor of 1 keeps the result from becoming 0 for a format with less than one byte per
    // frame. Without a wave format the alignment is 4.
    LONG align = format ? std::max<LONG>(1, format->nChannels * format->wBitsPerSample / 8) : 4;
    // Allocators take only powers of two: six float channels (24 bytes) align to 8.
    align &= -align;
    props->cbAlign = align;
    return S_OK;
}

HRESULT AudioMixerInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    const WAVEFORMATEX* format = Format();
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    if (format && format->nBlockAlign > 0 && format->nSamplesPerSec > 0) {
        const LONGLONG frames = sample->GetActualDataLength() / format->nBlockAlign;
        // The stop that came with the sample is replaced, so that the overlap tests and frame
        // offsets computed from times match the data really present. A block of 1024 frames at
        // 48000 Hz ends 213333 units after its start.
        stop = start + frames * 10000000 / format->nSamplesPerSec;
        sample->SetTime(&start, &stop);
    }
    return MixerInputPin::Receive(sample);
}

// True means that the pin still holds sound from `time` on, even if nothing had to be cut; on
// false the callers discard the block. The data is moved within the sample, so no second buffer is
// needed.
bool AudioMixerInputPin::TrimFront(REFERENCE_TIME time) {
    if (time >= _stop || !_sample)
        return false;
    if (time <= _start)
        return true;
    const WAVEFORMATEX* format = Format();
    if (!format || format->nBlockAlign == 0)
        return false;
    BYTE* data = nullptr;
    if (FAILED(_sample->GetPointer(&data)))
        return false;
    const LONG length = _sample->GetActualDataLength();
    if (_audio->IsSurround()) {
        // Each plane keeps its last frames, and the planes close up to the shorter length.
        const LONG frames = SurroundFrames(length);
        // The count is capped at the block's length, since rounding the time to frames could
        // otherwise ask for more than is there.
        const LONG removed = static_cast<LONG>(std::min<LONGLONG>(frames, MixerFramesFor(*format, time - _start)));
        const LONG left = frames - removed;
        if (left < 1)
            return false;
        // The marker has to be read before the move: afterwards the start of plane 3 holds an
        // ordinary sample from further along that plane.
        const bool stereo = HasStereoMarker(data, length, frames);
        // Planes move in ascending order, each to a place before the next plane's source, so no
        // unread sound is overwritten. With 256 of 1024 frames removed, plane 1 moves from float
        // 1280 to float 768.
        for (int plane = 0; plane < kSurroundChannels; ++plane)
            std::memmove(data + size_t(4) * plane * left, data + size_t(4) * (plane * frames + removed), size_t(4) * left);
        const LONG kept = kSurroundChannels * 4 * left;
        if (stereo)
            WriteStereoMarker(data, kept, left);
        _sample->SetActualDataLength(kept);
        SetStart(time);
        return true;
    }
    // PCM is interleaved, so one cut at the front serves all channels. Multiplying whole frames by
    // the block alignment keeps the cut on a frame boundary: 100 frames of 16-bit stereo are 400
    // bytes.
    const LONG removed = static_cast<LONG>(
        std::min<LONGLONG>(length, MixerFramesFor(*format, time - _start) * format->nBlockAlign));
    const LONG left = length - removed;
    if (left < 1)
        return false;
    std::memmove(data, data + removed, left);
    _sample->SetActualDataLength(left);
    SetStart(time);
    return true;
}

// AudioMixerOutputPin -----------------------------------------------------------------------------

AudioMixerOutputPin::AudioMixerOutputPin(AudioMixerBase* filter, HRESULT* hr, LPCWSTR name, int index)
    : MixerOutputPin("AudioMixerOutputPin", filter, hr, name, index), _audio(filter) {}

HRESULT AudioMixerOutputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    if (!_audio->FormatAccepted(*mt))
        return S_FALSE;
    return MixerOutputPin::CheckMediaType(mt);
}

HRESULT AudioMixerOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    // Goes straight to the DirectShow base class, past MixerOutputPin.
    return CBaseOutputPin::DecideAllocator(pin, allocator);
}

LONG AudioMixerOutputPin::GetBufferSize() {
    const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(m_mt);
    if (_audio->IsSurround()) {
        const LONG align = format ? format->nBlockAlign : kSurroundChannels * 4;
        // DeliverSilence writes the float format in blocks of kMixerBlockFrames, so a buffer must
        // hold at least that many: 24 x 1024 = 24576 bytes for six float channels.
        return std::max<LONG>(align * kMixerBlockFrames, MixerOutputPin::GetBufferSize());
    }
    return MixerOutputPin::GetBufferSize();
}

HRESULT AudioMixerOutputPin::Active() {
    // Stream time starts again at 0, so a first block that starts later gets silence in front of
    // it.
    _last_delivered = 0;
    return MixerOutputPin::Active();
}

HRESULT AudioMixerOutputPin::Deliver(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // A block that starts at or before the last delivered stop goes out with no fill. If the
    // silence fails, the block is not delivered.
    if (start > _last_delivered.load()) {
        const HRESULT hr = DeliverSilence(_last_delivered.load(), start);
        if (FAILED(hr))
            return hr;
    }
    _last_delivered = stop;
    return MixerOutputPin::Deliver(sample);
}

HRESULT AudioMixerOutputPin::DeliverEndOfStream() {
    // For the float format the end time is reduced by the seek start to give stream time: an end
    // at 10 s after a seek to 4 s fills up to 6 s. The PCM mixer uses the end time as it was set.
    const REFERENCE_TIME end =
        _audio->IsSurround() ? _end_time.load() - _audio->SeekStart() : _end_time.load();
    if (end > _last_delivered.load()) {
        const HRESULT hr = DeliverSilence(_last_delivered.load(), end);
        if (FAILED(hr))
            return hr;
    }
    return MixerOutputPin::DeliverEndOfStream();
}

HRESULT AudioMixerOutputPin::DeliverSilence(REFERENCE_TIME from, REFERENCE_TIME to) {
    const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(m_mt);
    if (!format || format->nBlockAlign == 0 || format->nSamplesPerSec == 0)
        return E_FAIL;
    const bool surround = _audio->IsSurround();
    LONGLONG block_frames = kMixerBlockFrames;
    if (!surround) {
        // PCM silence fills whole allocator buffers where their size is known, and falls back to
        // kMixerBlockFrames otherwise. A buffer smaller than one frame could make no progress,
        // hence the failure below.
        ALLOCATOR_PROPERTIES props{};
        if (m_pAllocator && SUCCEEDED(m_pAllocator->GetProperties(&props)) && props.cbBuffer > 0)
            block_frames = props.cbBuffer / format->nBlockAlign;
        if (block_frames <= 0)
            return E_FAIL;
    }
    const REFERENCE_TIME one_frame = MixerDurationOf(*format, 1);
    REFERENCE_TIME start = from;
    for (LONGLONG k = 1; start < to; ++k) {
        // Each stop is computed from the beginning of the gap, so truncation does not add up. At
        // 48000 Hz three blocks of 1024 frames end at 640000, while adding 213333 three times
        // would give 639999.
        REFERENCE_TIME stop = from + MixerDurationOf(*format, block_frames * k);
        LONGLONG frames = block_frames;
        if (stop >= to) {
            stop = to;
            frames = MixerFramesFor(*format, to - start);
        } else if (to - stop < one_frame) {
            // A rest shorter than one frame is joined to this block, so that no extra block is
            // sent for a sliver of time.
            stop = to;
            frames = MixerFramesFor(*format, to - start);
        }
        // A remainder under half a frame rounds to 0 frames and ends the fill.
        if (frames <= 0)
            break;
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (CheckHResult(hr, surround ? "AudioMixerOutput::GetDeliveryBuffer" : "PCMAudioMixerOutput::GetDeliveryBuffer"))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Rounding up or joining the rest may ask for one frame more than the buffer holds, so the
        // length is capped at the buffer size.
        const LONG length = static_cast<LONG>(std::min<LONGLONG>(frames * format->nBlockAlign, sample->GetSize()));
        const LONG written_frames = length / format->nBlockAlign;
        // 8-bit PCM is unsigned with its middle at 0x80; for 16-bit PCM and floats silence is
        // zero.
        std::memset(data, (!surround && format->wBitsPerSample == 8) ? 0x80 : 0, length);
        // Silence takes the layout of the last summed block. The flag starts as false, so silence
        // before the first sum is marked as stereo. The marker goes in after the clearing, which
        // would wipe it out.
        if (surround && !_audio->SurroundFlag())
            WriteStereoMarker(data, length, written_frames);
        sample->SetActualDataLength(length);
        sample->SetTime(&start, &stop);
        _last_delivered = stop;
        // Calls the base class directly, past the gap check in this class's Deliver.
        hr = MixerOutputPin::Deliver(sample);
        sample->Release();
        // S_FALSE: the downstream takes no more (it is flushing or has ended), so the rest of the
        // silence would only be thrown away there.
        if (hr != S_OK)
            return hr;
        start = stop;
    }
    return S_OK;
}

// AudioMixerBase ----------------------------------------------------------------------------------

AudioMixerBase::AudioMixerBase(const char* object_name, IUnknown* outer, HRESULT* hr, REFCLSID clsid,
                               const char* prefix, int instance, bool surround)
    : MixerFilter(object_name, outer, hr, clsid, prefix, instance), _surround_format(surround) {
    _segments_given = false;
    // The output pin is added here because virtual calls made while the MixerFilter constructor
    // runs would not reach this class's CreateOutputPin.
    AddOutputPin(hr);
}

AudioMixerBase::~AudioMixerBase() = default;

HRESULT AudioMixerBase::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioMixer::kIid)
        return GetInterface(static_cast<IAudioMixer*>(this), object);
    return MixerFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioMixerBase::AddPin() {
    HRESULT hr = S_OK;
    AddInputPin(&hr);
    return hr;
}

HRESULT AudioMixerBase::SetEndTime(REFERENCE_TIME end) {
    if (OutputCount() == 0)
        return E_FAIL;
    AudioOutput()->SetEndTime(end);
    return S_OK;
}

bool AudioMixerBase::FormatAccepted(const AM_MEDIA_TYPE& mt) const {
    const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(mt);
    if (!format)
        return false;
    // The float format must match exactly, while PCM may have up to 16 bits and two channels. The
    // sample rate is not tested here.
    if (_surround_format)
        return format->wBitsPerSample == 32 && format->nChannels == kSurroundChannels;
    return format->wBitsPerSample <= 16 && format->nChannels <= 2;
}

void AudioMixerBase::SetFlushing(bool flushing) {
    // Blocks after a flush may start at 0 again; with the old position kept, Step would trim or
    // discard them as already passed. The output pin's position is cleared when the flush ends,
    // after the base class has done its part.
    _last_end = 0;
    MixerFilter::SetFlushing(flushing);
    if (!flushing && OutputCount() > 0)
        AudioOutput()->ClearLastDelivered();
}

MixerOutputPin* AudioMixerBase::CreateOutputPin(HRESULT* hr, LPCWSTR name, int index) {
    return new AudioMixerOutputPin(this, hr, name, index);
}

MixerInputPin* AudioMixerBase::CreateInputPin(HRESULT* hr, LPCWSTR name, int index) {
    return new AudioMixerInputPin(this, hr, name, index);
}

// The earlier start wins, and of two equal starts the later stop, so that the longer block becomes
// the target and can take in the shorter one whole. On a full tie the current best stays.
MixerInputPin* AudioMixerBase::PickEarlier(MixerInputPin* best, MixerInputPin* candidate) {
    if (!best)
        return candidate;
    if (candidate->Start() < best->Start())
        return candidate;
    if (candidate->Start() == best->Start() && candidate->Stop() > best->Stop())
        return candidate;
    return best;
}

void AudioMixerBase::Step() {
    if (IsFlushing())
        return;
    MixerInputPin* chosen = SelectNext();
    if (!chosen)
        return;
    if (chosen->GetState() == MixerInputPin::kEosPending) {
        ReleaseEndOfStream();
        return;
    }
    auto* block = static_cast<AudioMixerInputPin*>(chosen);
    // An input was used up by the sum, so the chosen block is held back: that input's next block
    // may overlap it too and must be added before it is passed on.
    if (MixOverlaps(block))
        return;
    // A block that starts before the end of what was passed on is cut to the rest in PCM, but
    // dropped whole in the float format. With _last_end at 1000, a PCM block from 800 to 1500 goes
    // on as 1000 to 1500. Trimming is tried just when the start is too early.
    if (block->Start() >= _last_end || (!_surround_format && block->TrimFront(_last_end))) {
        _last_end = block->Stop();
        block->MarkReady();
    } else {
        block->Discard();
    }
}

bool AudioMixerBase::MixOverlaps(AudioMixerInputPin* chosen) {
    return _surround_format ? MixSurround(chosen) : MixPcm(chosen);
}

bool AudioMixerBase::MixSurround(AudioMixerInputPin* chosen) {
    const WAVEFORMATEX* format = chosen->Format();
    if (!format || !chosen->PendingSample())
        return false;
    bool mixed = false;
    for (int i = 0; i < InputCount(); ++i) {
        auto* other = static_cast<AudioMixerInputPin*>(Input(i));
        if (other == chosen || other->GetState() != MixerInputPin::kPending || other->Start() >= chosen->Stop() ||
            !other->PendingSample())
            continue;
        const REFERENCE_TIME from = std::max(other->Start(), chosen->Start());
        const REFERENCE_TIME to = std::min(other->Stop(), chosen->Stop());
        // An overlap that rounds to 0 frames comes from rounded times and does not count; the
        // other block stays as it is.
        if (MixerFramesFor(*format, to - from) <= 0)
            continue;

        BYTE* target_bytes = nullptr;
        BYTE* source_bytes = nullptr;
        chosen->PendingSample()->GetPointer(&target_bytes);
        other->PendingSample()->GetPointer(&source_bytes);
        const LONG target_length = chosen->PendingSample()->GetActualDataLength();
        const LONG source_length = other->PendingSample()->GetActualDataLength();
        const LONG target_frames = SurroundFrames(target_length);
        const LONG source_frames = SurroundFrames(source_length);
        if (target_bytes && source_bytes && target_frames > 0 && source_frames > 0) {
            // Planes are laid out by each block's own length. The blocks of two tracks need not
            // start together (a clip's sound starts its own blocks): the overlap is added where it
            // lies in each.
            const bool stereo = HasStereoMarker(target_bytes, target_length, target_frames);
            const bool source_stereo = HasStereoMarker(source_bytes, source_length, source_frames);
            // In a stereo block plane 3 begins with the marker, not sound. Summing all planes
            // would spoil the target's marker or add the marker's huge value to real sound, so one
            // stereo block is enough to limit the sum to planes 0 and 1.
            const int planes = (stereo || source_stereo) ? kStereoPlanes : kSurroundChannels;
            const LONG target_offset = static_cast<LONG>(MixerFramesFor(*format, from - chosen->Start()));
            const LONG source_offset = static_cast<LONG>(MixerFramesFor(*format, from - other->Start()));
            // The offsets are rounded separately, so the count is also limited by the room left in
            // both blocks. If two 1024-frame blocks at 48000 Hz start 5 ms apart, the later one is
            // added from frame 240 of the earlier, for 784 frames.
            const LONG frames = static_cast<LONG>(std::min<LONGLONG>(
                {MixerFramesFor(*format, to - from), target_frames - target_offset, source_frames - source_offset}));
            auto* target = reinterpret_cast<float*>(target_bytes);
            const auto* source = reinterpret_cast<const float*>(source_bytes);
            for (int plane = 0; plane < planes; ++plane) {
                float* t = target + plane * target_frames + target_offset;
                const float* s = source + plane * source_frames + source_offset;
                for (LONG f = 0; f < frames; ++f)
                    t[f] = Clamp(t[f] + s[f]);
            }
            // Follows the chosen block's marker as it was before the sum; DeliverSilence reads it
            // to choose its layout.
            _surround_flag = !stereo;
        }
        // What reaches past the chosen block stays for the next one.
        if (!other->TrimFront(to)) {
            // True is returned when another block was used up, not for a sum alone. If the chosen
            // block covers 0 to 1000 and the other 400 to 1300, the other is trimmed to 1000 to
            // 1300 and the result stays false. As the rest starts at the chosen block's stop,
            // another pass over the same target skips it and adds nothing twice.
            other->Discard();
            mixed = true;
        }
    }
    return mixed;
}

bool AudioMixerBase::MixPcm(AudioMixerInputPin* chosen) {
    const WAVEFORMATEX* format = chosen->Format();
    if (!format || format->nBlockAlign == 0 || !chosen->PendingSample())
        return false;
    const LONG align = format->nBlockAlign;
    bool mixed = false;
    for (int i = 0; i < InputCount(); ++i) {
        auto* other = static_cast<AudioMixerInputPin*>(Input(i));
        if (other == chosen || other->GetState() != MixerInputPin::kPending || other->Start() >= chosen->Stop() ||
            !other->PendingSample())
            continue;
        const REFERENCE_TIME from = std::max(other->Start(), chosen->Start());
        const REFERENCE_TIME to = std::min(other->Stop(), chosen->Stop());
        LONGLONG width = MixerFramesFor(*format, to - from);
        if (width <= 0)
            continue;

        BYTE* target = nullptr;
        BYTE* source = nullptr;
        chosen->PendingSample()->GetPointer(&target);
        other->PendingSample()->GetPointer(&source);
        // Offsets are rounded to whole frames before they become bytes, so samples of different
        // channels are not mixed up.
        const LONGLONG target_offset = MixerFramesFor(*format, from - chosen->Start()) * align;
        const LONGLONG source_offset = MixerFramesFor(*format, from - other->Start()) * align;
        const LONGLONG target_room = chosen->PendingSample()->GetActualDataLength() - target_offset;
        const LONGLONG source_room = other->PendingSample()->GetActualDataLength() - source_offset;
        // Rounding can leave an offset past the end of a block; the count then becomes 0 and not
        // negative.
        const LONGLONG bytes = std::max<LONGLONG>(0, std::min({width * align, target_room, source_room}));
        if (target && source) {
            if (format->wBitsPerSample == 16) {
                for (LONGLONG b = 0; b + 1 < bytes; b += 2) {
                    int16_t a = 0, c = 0;
                    std::memcpy(&a, target + target_offset + b, 2);
                    std::memcpy(&c, source + source_offset + b, 2);
                    // The sum is made in int, so it cannot wrap before it is limited: 30000 +
                    // 10000 becomes 32767. The range is the same on both sides of zero.
                    const int16_t sum = static_cast<int16_t>(std::clamp(int(a) + int(c), -32767, 32767));
                    std::memcpy(target + target_offset + b, &sum, 2);
                }
            } else if (format->wBitsPerSample == 8) {
                for (LONGLONG b = 0; b < bytes; ++b) {
                    // Each unsigned sample carries an offset of 128, and one of the two must come
                    // off the sum: 200 + 100 gives 172, and two silent samples stay at 128.
                    const int sum = int(target[target_offset + b]) + int(source[source_offset + b]) - 128;
                    target[target_offset + b] = static_cast<BYTE>(std::clamp(sum, 0, 255));
                }
            }
        }
        if (!other->TrimFront(to)) {
            other->Discard();
            mixed = true;
        }
    }
    return mixed;
}

// The two mixers ----------------------------------------------------------------------------------

CUnknown* AudioMixerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    // The nothrow form returns null when memory runs out, so no exception leaves the creation
    // function.
    return new (std::nothrow) AudioMixerFilter(outer, hr);
}

// The counter is raised before use, so the first mixer is instance 1. The final true selects the
// planar float rules.
AudioMixerFilter::AudioMixerFilter(IUnknown* outer, HRESULT* hr)
    : AudioMixerBase("AudioMixerFilter", outer, hr, CLSID_AudioMixerFilter, "AudMxr", ++g_audio_mixers, true) {}

CUnknown* PCMAudioMixerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) PCMAudioMixerFilter(outer, hr);
}

// Counts its instances apart from the float mixer; the final false selects the PCM rules.
PCMAudioMixerFilter::PCMAudioMixerFilter(IUnknown* outer, HRESULT* hr)
    : AudioMixerBase("PCMAudioMixerFilter", outer, hr, CLSID_PCMAudioMixerFilter, "PCMAudMxr", ++g_pcm_mixers,
                     false) {}

}  // namespace fw
