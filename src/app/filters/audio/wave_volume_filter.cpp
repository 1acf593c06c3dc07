/*
 * Applies volume and panning to stereo float audio and spreads it over six output planes.
 * Transform holds the filter lock while ScaleVolume places the block on the key-frame lists' time
 * line, cuts it at the volume key frames and hands each piece to ProcessSegment, which ramps gain
 * and mixing coefficients frame by frame. The three lists and the panner must be set through calls
 * that take the same lock. Each block's peak goes into a ring of meter entries, which
 * GetVolumeMeter reads by time without that lock.
 */
#include "app/filters/audio/wave_volume_filter.h"
#include "platform/graph/pin_pair.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/audio/gain_table.h"
#include "app/filters/audio/peer_types.h"
#include "app/filters/mixer/seeking_pass_thru.h"
#include "common/graph/check_hresult.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

std::atomic<int> g_wave_volumes{0};

// A row belongs to an input channel and a column to an output plane: plane 0 gets half of the left
// channel and nothing of the right. These stand only until the first PanTo.
constexpr std::array<std::array<float, 6>, 2> kDefaultCoefficients{{
    {0.5f, 0.0f, 0.5f, 0.70710677f, 0.0f, 0.0f},
    {0.0f, 0.5f, 0.5f, 0.70710677f, 0.0f, 0.0f},
}};

// A volume key frame's gain step counts 1600 frames to a time-code frame whatever the standard.
constexpr double kFramesPerTimecodeFrame = 48000.0 * (1.0 / 30.0);

bool IsPcmWave(const CMediaType* mt) {
    return mt != nullptr && mt->formattype == FORMAT_WaveFormatEx && mt->subtype == MEDIASUBTYPE_PCM;
}

// Peak and slot share one 64-bit word, the peak's bits on top, so that a single store replaces
// both and a reader never pairs a new peak with an old slot.
uint64_t PackMeter(float peak, int32_t slot) {
    return (uint64_t(std::bit_cast<uint32_t>(peak)) << 32) | uint32_t(slot);
}

float MeterPeak(uint64_t packed) {
    return std::bit_cast<float>(uint32_t(packed >> 32));
}

int32_t MeterSlot(uint64_t packed) {
    return int32_t(uint32_t(packed));
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return std::min(hi, std::max(lo, v));
}

// The remainder of a negative slot is negative in C++; adding the ring's size first brings it back
// into range, so slot -1 lands on the last entry.
int32_t MeterIndex(int32_t slot) {
    return ((slot % WaveVolumeFilter::kMeterEntries) + WaveVolumeFilter::kMeterEntries) %
           WaveVolumeFilter::kMeterEntries;
}

}  // namespace

// Static, so switching tracing on affects all instances at once.
std::atomic<bool> WaveVolumeFilter::trace{false};
std::atomic<bool> WaveVolumeFilter::meter_trace{false};

class WaveVolumeFilter::InputPin final : public CTransformInputPin {
public:
    InputPin(WaveVolumeFilter* filter, HRESULT* hr) : CTransformInputPin("WaveVolumeInputPin", filter, hr, u"In") {}

    // Looks only at the format type and subtype; the filter's CheckInputType makes the fuller
    // test.
    HRESULT CheckMediaType(const CMediaType* mt) override { return IsPcmWave(mt) ? S_OK : S_FALSE; }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        return EnumPeerMediaTypes(m_pTransformFilter->m_pOutput, types);
    }
};

class WaveVolumeFilter::OutputPin final : public CTransformOutputPin {
public:
    OutputPin(WaveVolumeFilter* filter, HRESULT* hr)
        : CTransformOutputPin("WaveVolumeOutputPin", filter, hr, u"Out"), _volume(filter) {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return IsPcmWave(mt) ? S_OK : S_FALSE; }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // Seeking requests on the output go to the pass-through object, which forwards them by way
        // of the input pin. Without that object the base pin answers.
        if ((iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid) && _volume->_seeking_pass_thru != nullptr)
            return _volume->_seeking_pass_thru->NonDelegatingQueryInterface(iid, object);
        return CTransformOutputPin::NonDelegatingQueryInterface(iid, object);
    }

private:
    WaveVolumeFilter* _volume;
};

WaveVolumeFilter::WaveVolumeFilter(const char* name, IUnknown* outer, HRESULT* hr)
    : CTransformFilter(name != nullptr ? name : "WaveVolumeFilter", outer, CLSID_WaveVolumeFilter),
      _gain_table(GainTable::Get()), _instance(++g_wave_volumes) {
    _trace_name = std::string(name != nullptr ? name : "WaveVolumeFilter") + "I";
    // Panner kinds count from 1 and the array from 0, so mode m of SetPanType selects kind m + 1.
    for (int kind = 1; kind <= 3; ++kind)
        _panners[size_t(kind - 1)] = CreateChannelPanner(0, kind);
    _current_panner = _panners[1].get();
    _start_coefficients = kDefaultCoefficients;
    _end_coefficients = kDefaultCoefficients;
    ClearMeter();
    // The filter keeps one reference of its own, released in the destructor. If the allocation
    // fails the filter still works: each use tests for null, and the seek offset is then 0.
    _seeking_pass_thru = new (std::nothrow) SeekingPassThru("WaveVolumeFilter seeking");
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingAddRef();
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

WaveVolumeFilter::~WaveVolumeFilter() {
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingRelease();
}

HRESULT WaveVolumeFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IWaveVolume::kIid)
        return GetInterface(static_cast<IWaveVolume*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* WaveVolumeFilter::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) InputPin(this, hr); },
        [this](HRESULT* hr) { return new (std::nothrow) OutputPin(this, hr); });
}

// Index 0 is the volume list, 1 left-right and 2 front-rear. The lock keeps a list from being
// exchanged in the middle of a block. A null list is accepted, but ScaleVolume then returns
// S_FALSE without producing output.
HRESULT WaveVolumeFilter::SetVolumeList(PanList* list, LONG index) {
    if (index < 0 || index > 2)
        return E_INVALIDARG;
    CAutoLock lock(&_filter_lock);
    if (trace) {
        if (list != nullptr && list->GetCount() > 1)
            TracePrintf("VolumeList->GetCount > 1\n");
        TracePrintf("WaveVolumeFilter::SetVolumeList %d \n", int(index));
        if (list != nullptr)
            list->Dump();
    }
    _pan_lists[size_t(index)] = list;
    return S_OK;
}

HRESULT WaveVolumeFilter::SetPanType(LONG mode) {
    CAutoLock lock(&_filter_lock);
    _panning_mode = mode;
    // A mode outside 0 to 2 is still stored and reported as S_OK, but the previous panner stays in
    // use.
    if (mode >= 0 && mode <= 2)
        _current_panner = _panners[size_t(mode)].get();
    return S_OK;
}

HRESULT WaveVolumeFilter::GetVolumeMeter(Timecode time, float* value) {
    if (value == nullptr)
        return E_POINTER;
    // Nothing has been measured past the end of the last processed block, so such a time yields 0
    // and S_FALSE.
    if (int32_t(time) > _last_end_time.load()) {
        *value = 0;
        if (meter_trace)
            TracePrintf("%s: time: %d\n", _trace_name.c_str(), int(int32_t(time)));
        return S_FALSE;
    }
    const int32_t slot = time.ToMilliseconds() * kMeterSlotsPerSecond / 1000;
    const uint64_t entry = _meter[size_t(MeterIndex(slot))].load();
    // The ring is reused, so the entry found may hold a slot from another lap, a multiple of
    // kMeterEntries away. The stored slot tells them apart: only one within kMeterReach of the
    // wanted slot counts.
    const int32_t distance = MeterSlot(entry) - slot;
    *value = distance >= -kMeterReach && distance <= kMeterReach ? MeterPeak(entry) : 0.0f;
    if (meter_trace)
        TracePrintf("%s: GetVolumeMeter time: %d, metervalue: %f\n", _trace_name.c_str(), int(int32_t(time)),
                    double(*value));
    return S_OK;
}

void WaveVolumeFilter::ClearMeter() {
    for (auto& entry : _meter)
        entry.store(PackMeter(0.0f, 0));
    // No ring index is -1, so the next block stores its peak outright instead of comparing it with
    // an old one.
    _last_meter_index = -1;
}

HRESULT WaveVolumeFilter::CheckInputType(const CMediaType* mt) {
    WAVEFORMATEX f{};
    if (mt == nullptr || mt->formattype != FORMAT_WaveFormatEx || mt->majortype != MEDIATYPE_Audio ||
        mt->subtype != MEDIASUBTYPE_PCM || !ReadWaveFormat(*mt, &f) || f.wFormatTag != WAVE_FORMAT_PCM)
        return S_FALSE;
    // Checking a type has a side effect: a two-channel format is remembered here, before
    // SetMediaType is called. Other channel counts leave the stored formats alone.
    if (f.nChannels == 2) {
        _input_format = f;
        _have_input_format = true;
        _output_format = f;
        _output_format.nChannels = kOutputChannels;
        _output_format.wBitsPerSample = 32;
    }
    return S_OK;
}

HRESULT WaveVolumeFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    // S_FALSE is a success code to SUCCEEDED, so the results are compared with S_OK itself.
    if (CheckInputType(in) != S_OK || m_pOutput->CheckMediaType(out) != S_OK)
        return E_FAIL;
    return S_OK;
}

// Offers exactly one type, built from the remembered input format, so the input's format has to be
// known first.
HRESULT WaveVolumeFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX f = _input_format;
    f.nChannels = kOutputChannels;
    // Six planes of the input's samples: the frame is six samples wide.
    f.nBlockAlign = WORD(BlockAlignOf(f));
    // At 48000 Hz and 32 bits the six-channel frame is 24 bytes, giving 1152000 bytes a second.
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    if (!mt->SetFormat(reinterpret_cast<const BYTE*>(&f), sizeof f))
        return E_OUTOFMEMORY;
    mt->SetSampleSize(0);
    return S_OK;
}

HRESULT WaveVolumeFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    WAVEFORMATEX f{};
    // A type without a readable wave format changes nothing and is not treated as an error.
    if (mt == nullptr || !ReadWaveFormat(*mt, &f))
        return S_OK;
    if (direction == PINDIR_OUTPUT) {
        _output_format = f;
        _output_format.nChannels = kOutputChannels;
    } else {
        _input_format = f;
        _have_input_format = true;
    }
    return S_OK;
}

HRESULT WaveVolumeFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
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
    const LONG bits = std::max<LONG>(32, _output_format.wBitsPerSample);
    // Six planes from two: an output buffer is three times the largest input block.
    request->cBuffers = std::max<LONG>(1, props.cBuffers);
    // The floor is 6 x 32 x 256 = 49152 bytes at 32 bits. An upstream buffer of 20000 bytes needs
    // 60000 and so wins over it.
    request->cbBuffer = std::max<LONG>(kOutputChannels * bits * 256, props.cbBuffer * kOutputChannels / 2);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT WaveVolumeFilter::CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) {
    if (direction == PINDIR_INPUT) {
        // Points into the input pin rather than copying, so it is good only as long as the pin is.
        _input_type = &m_pInput->CurrentMediaType();
        if (_seeking_pass_thru != nullptr) {
            CBasePin* pins[] = {m_pInput};
            CheckHResult(_seeking_pass_thru->SetPins(pins, nullptr, 1), "WaveVolumeFilter _seeking_pass_thru->SetPins");
        }
    }
    return CTransformFilter::CompleteConnect(direction, receive_pin);
}

HRESULT WaveVolumeFilter::BreakConnect(PIN_DIRECTION direction) {
    // Only the input's upstream answers the seeks; a failed try of an output type must not lose it.
    if (direction == PINDIR_INPUT && _seeking_pass_thru != nullptr)
        _seeking_pass_thru->ClearPins();
    return CTransformFilter::BreakConnect(direction);
}

HRESULT WaveVolumeFilter::EndFlush() {
    {
        // The inner scope drops the lock before the base class passes the flush on, so downstream
        // is not called with the filter lock held.
        CAutoLock lock(&_filter_lock);
        ClearMeter();
    }
    return CTransformFilter::EndFlush();
}

HRESULT WaveVolumeFilter::Transform(IMediaSample* in, IMediaSample* out) {
    // Held for the whole block, so lists, panning mode and meter state stay the same from its
    // first frame to its last.
    CAutoLock lock(&_filter_lock);
    return ScaleVolume(in, out);
}

// Scales list values by a thousandth, 500 becoming 0.5, and copies both rows out, because the same
// panner is set again for the segment's other end. Mode 0 gets no front-rear parameter.
void WaveVolumeFilter::PanTo(int32_t left_right, int32_t front_rear, Coefficients& out) {
    _current_panner->SetParam(0, float(left_right * 0.001));
    if (_panning_mode != 0)
        _current_panner->SetParam(1, float(front_rear * 0.001));
    out[0] = _current_panner->Row(0);
    out[1] = _current_panner->Row(1);
}

HRESULT WaveVolumeFilter::ScaleVolume(IMediaSample* in, IMediaSample* out) {
    REFERENCE_TIME start = 0, stop = 0;
    in->GetTime(&start, &stop);
    _peak = 0;
    // A start that differs from the previous stop means a gap or a jump, and the old peaks no
    // longer belong to this time line.
    if (start != _last_stop)
        ClearMeter();
    _last_stop = stop;
    if (trace)
        TracePrintf("WaveVolumeFilter::ScaleVolume\n");
    // Sample times count from the last seek, key frames from the start of the lists' time line;
    // the seek start converts one to the other.
    const REFERENCE_TIME base = start + (_seeking_pass_thru != nullptr ? _seeking_pass_thru->GetSeekStart() : 0);
    if (!_pan_lists[0] || !_pan_lists[1] || !_pan_lists[2] || !_have_input_format)
        return S_FALSE;

    BYTE* in_data = nullptr;
    BYTE* out_data = nullptr;
    if (FAILED(in->GetPointer(&in_data)) || in_data == nullptr)
        return S_FALSE;
    if (CheckHResult(out->GetPointer(&out_data), "WaveVolumeFilter GetPointer") || out_data == nullptr)
        return S_FALSE;
    const LONG in_length = in->GetActualDataLength();
    const LONG out_length = in_length * kOutputChannels / 2;
    // Tested before anything is written, since the memset and the planes below rely on the whole
    // output length being there.
    if (out_length > out->GetSize()) {
        TracePrintf("WaveVolumeFilter::ScaleVolume: %ld bytes do not fit a buffer of %ld\n", long(out_length),
                    long(out->GetSize()));
        return E_UNEXPECTED;
    }
    out->SetActualDataLength(out_length);
    // Eight bytes are one float for each of two channels, and the channels lie one after the
    // other. 8000 bytes make 1000 frames: the right plane begins 4000 bytes in, and the six output
    // planes take 24000 bytes.
    const int n = in_length / 8;
    const auto* left = reinterpret_cast<const float*>(in_data);
    const float* right = left + n;
    float* planes[kOutputChannels];
    for (int k = 0; k < kOutputChannels; ++k)
        planes[k] = reinterpret_cast<float*>(out_data) + size_t(k) * size_t(n);
    // Frames that no segment covers stay silent instead of keeping the buffer's old contents.
    std::memset(out_data, 0, size_t(out_length));

    const uint32_t rate = _input_format.nSamplesPerSec;
    // The end follows from the number of frames, not from the sample's stop time.
    const Timecode block_end = Timecode::FromReferenceTimeRounded(base + TimeForFrames(n, rate));
    _last_end_time = int32_t(block_end);
    if (meter_trace)
        TracePrintf("%s: last end time: %d\n", _trace_name.c_str(), int(int32_t(block_end)));
    const Timecode block_start = Timecode::FromReferenceTimeRounded(base);

    PanList& volume = *_pan_lists[0];
    PanList& left_right = *_pan_lists[1];
    PanList& front_rear = *_pan_lists[2];
    _segment_record = PanSegment{};
    // Only the volume lookup fills the segment record, which ProcessSegment uses to choose between
    // its two kinds of volume ramp.
    int32_t s0 = volume.GetValueAt(block_start, &_segment_record);
    int32_t s1 = left_right.GetValueAt(block_start);
    int32_t s2 = front_rear.GetValueAt(block_start);
    if (trace) {
        TracePrintf("WaveVolumeFilter::LEFTRIGHT\n");
        left_right.Dump();
    }

    int start_frame = 0;
    Timecode position = block_start;
    int last_index = -1;
    // Each pass runs to the next volume key frame inside the block, or to the block's end. Pan key
    // frames do not cut the block; pan values are taken at the cuts.
    for (;;) {
        int i = volume.FindSegment(Timecode(int32_t(position) + 1)) + 1;
        // Forces the index upwards even if the same segment is found again. Once it reaches the
        // list's count the segment ends at the block's end, so the loop must finish.
        if (i <= last_index)
            i = last_index + 1;
        last_index = i;
        Timecode segment_end = block_end;
        if (i < volume.GetCount() && volume.GetSetting(i).GetPosition() < block_end)
            segment_end = volume.GetSetting(i).GetPosition();
        const int32_t e0 = volume.GetValueAt(segment_end);
        const int32_t e1 = left_right.GetValueAt(segment_end);
        const int32_t e2 = front_rear.GetValueAt(segment_end);
        int end_frame = n;
        // A key frame 10 ms after the block's start lies at frame 480 at 48000 Hz. Rounded time
        // codes can fall slightly outside the block, hence the limits 0 and n.
        if (segment_end < block_end)
            end_frame = int(std::clamp<int64_t>(FramesForTime(segment_end.ToReferenceTime() - base, rate), 0, n));
        ProcessSegment(start_frame, end_frame, s0, e0, s1, e1, s2, e2, block_start, left, right, planes);
        start_frame = std::max(start_frame, end_frame);
        position = segment_end;
        // The end values become the next start values, so neighbouring segments meet without a
        // jump in the list values.
        s0 = e0;
        s1 = e1;
        s2 = e2;
        if (end_frame >= n)
            break;
    }

    // The peak is filed under the block's start. A block that lands on the same entry as the one
    // before can only raise it; a new entry is overwritten, whatever an earlier lap left there.
    const int32_t slot = block_start.ToMilliseconds() * kMeterSlotsPerSecond / 1000;
    const int32_t index = MeterIndex(slot);
    if (index != _last_meter_index) {
        _meter[size_t(index)].store(PackMeter(_peak, slot));
        _last_meter_index = index;
    } else if (_peak > MeterPeak(_meter[size_t(index)].load())) {
        _meter[size_t(index)].store(PackMeter(_peak, slot));
    }

    // Has to follow the mixing, which would overwrite it. An empty block has no sample to carry
    // the marker.
    if (_panning_mode == 0 && n > 0)
        planes[3][0] = kStereoOnlyMarker;
    return S_OK;
}

void WaveVolumeFilter::ProcessSegment(int f0, int f1, int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2,
                                      int32_t b2, Timecode block_start, const float* left, const float* right,
                                      float* const* planes) {
    // Keeps the panner's parameters between 0.001 and 0.999; a list value of 0 acts as 1.
    a1 = Clamp(a1, 1, 999);
    b1 = Clamp(b1, 1, 999);
    a2 = Clamp(a2, 1, 999);
    b2 = Clamp(b2, 1, 999);
    PanTo(a1, a2, _start_coefficients);
    if (trace)
        TracePrintf("start_value: %d\n", int(a1));
    PanTo(b1, b2, _end_coefficients);
    const int u = f1 - f0;
    // Returns before the divisions by `u`; two key frames that fall on the same audio frame give
    // such an empty segment.
    if (f0 < 0 || u < 1)
        return;

    Coefficients c = _start_coefficients;
    Coefficients step{};
    double gain = 1.0, gain_step = 0.0;
    double value = a0, value_step = 0.0;
    bool by_value = false;
    const bool flat = a0 == kFlatVolume && b0 == kFlatVolume;
    if (flat) {
        gain = _gain_table.Lookup(kFlatVolume);
    } else {
        if (_segment_record.flag == 1 && _segment_record.to.GetPosition() != _segment_record.from.GetPosition()) {
            const PanSetting& a = _segment_record.from;
            const PanSetting& b = _segment_record.to;
            const double ga = _gain_table.Lookup(a.GetValue(pan_kind::kVolume));
            const double gb = _gain_table.Lookup(b.GetValue(pan_kind::kVolume));
            const double span = double(int32_t(b.GetPosition()) - int32_t(a.GetPosition()));
            gain = ga + (gb - ga) * double(int32_t(block_start) - int32_t(a.GetPosition())) / span;
            // Linear in amplitude: a rise from 0 to 1 over 10 time-code frames is spread over
            // 16000 audio frames.
            gain_step = (gb - ga) / (span * kFramesPerTimecodeFrame);
        } else {
            by_value = true;
            // Here the list value moves evenly and is looked up for every frame, so the loudness
            // follows the gain curve. From 500 to 750 over 1000 frames the value grows by 0.25 a
            // frame.
            value_step = double(b0 - a0) / u;
        }
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < kOutputChannels; ++k)
                step[r][k] = (_end_coefficients[r][k] - _start_coefficients[r][k]) / float(u);
    }

    for (int f = f0; f < f1; ++f) {
        // Values are used before they are stepped: 500 to 504 over four frames gives 500, 501, 502
        // and 503, and 504 opens the next segment. Fractions are cut off for the lookup.
        const double g = by_value ? _gain_table.Lookup(int32_t(value)) : gain;
        float x = float(g * left[f]);
        float y = float(g * right[f]);
        // Taken after the gain but before the clamp, so the meter can show levels above 1.
        _peak = std::max({_peak, x, y});
        x = std::clamp(x, -1.0f, 1.0f);
        y = std::clamp(y, -1.0f, 1.0f);
        for (int k = 0; k < kOutputChannels; ++k)
            planes[k][f] = x * c[0][k] + y * c[1][k];
        if (!flat) {
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < kOutputChannels; ++k)
                    c[r][k] += step[r][k];
            if (by_value)
                value += value_step;
            else
                gain += gain_step;
        }
    }
}

}  // namespace fw
