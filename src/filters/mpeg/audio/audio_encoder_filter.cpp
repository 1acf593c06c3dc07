/*
 * Turns PCM media samples into layer II frames, both as a graph filter and as a stream transform
 * that callers drive by hand. The two routes meet in Init, Process and Close, which wrap the
 * inherited core; Receive and EndOfStream go through Process as well. Pin negotiation stores the
 * input and output format blocks, and StartStreaming replays them into Init before data flows.
 * Process counts finished frames in _frame_counter, from which DeliverFrames derives its stop
 * times. StopCore closes the core and raises _stopped, and samples are then refused until
 * StartStreaming or EndFlush clears it.
 */
#include "filters/mpeg/audio/audio_encoder_filter.h"

#include <algorithm>
#include <cstring>

#include "common/codec/mpa_header.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::mpeg {
namespace {

// Reference time runs in units of 100 ns, so this many make one second.
constexpr REFERENCE_TIME kSecond = 10000000;

bool IsPcmSubtype(const GUID& subtype) { return subtype == MEDIASUBTYPE_PCM || subtype == MEDIASUBTYPE_TalverneAudio; }

// Init repeats these limits for callers that never pass through the pin's type check.
bool AcceptedPcm(const WAVEFORMATEX& f) {
    return (f.nChannels == 1 || f.nChannels == 2) && f.wBitsPerSample == 16 &&
           (f.nSamplesPerSec == 32000 || f.nSamplesPerSec == 44100 || f.nSamplesPerSec == 48000);
}

// The header's mode field for a format block's mode value.
int ModeField(LONG mode) {
    // The format block uses one bit per mode (1, 2, 4, 8) and the frame header a two-bit number,
    // so kMpaDualMono, 4, becomes 2. Anything unlisted falls to 3, single channel.
    switch (mode) {
        case kMpaStereo: return 0;
        case kMpaJointStereo: return 1;
        case kMpaDualMono: return 2;
        default: return 3;
    }
}

// Matches exactly, with no rounding to a neighbour: 192000 gives 9, while 190000 gives -1.
int RateIndexOf(LONG rate) {
    for (int i = 0; i < 14; ++i) {
        if (kMpaRates[i].rate == rate) return i;
    }
    return -1;
}

// Assembles the value from little-endian bytes, so the stored form does not depend on the host. A
// read that succeeds with fewer than four bytes counts as a failure, and `value` is then left
// untouched.
HRESULT ReadLong(IStream* stream, LONG* value) {
    uint8_t b[4];
    ULONG read = 0;
    const HRESULT hr = stream->Read(b, 4, &read);
    if (FAILED(hr)) return hr;
    if (read != 4) return E_FAIL;
    *value = LONG(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return S_OK;
}

// The counterpart of ReadLong: lowest byte first, so 9 is stored as 9, 0, 0, 0. A short write is
// reported as E_FAIL even when the stream itself returned success.
HRESULT WriteLong(IStream* stream, LONG value) {
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    ULONG written = 0;
    const HRESULT hr = stream->Write(b, 4, &written);
    return FAILED(hr) ? hr : written == 4 ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CreateAudioEncoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPAEncoder>(outer, iid, object);
}

CMPAEncoder::CMPAEncoder(IUnknown* outer, HRESULT* hr)
    : CTransformFilter("Talverne MPEG Layer-2 Audio Encoder", outer, CLSID_TalverneMpaEncoder),
      CPersistStream(outer, hr) {}

CMPAEncoder::~CMPAEncoder() { CloseCore(); }

// Each interface sits in a different base, so every answer needs its own static_cast to get the
// right pointer. IGetSetParam is served through IStreamTrans, and whatever is not listed goes to
// the transform filter.
HRESULT CMPAEncoder::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid) return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == IGetSetParam::kIid || iid == tlvnSeqCD::IStreamTrans::kIid) {
        return GetInterface(static_cast<tlvnSeqCD::IStreamTrans*>(this), object);
    }
    if (iid == IWaveToMPA::kIid) return GetInterface(static_cast<IWaveToMPA*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMPAEncoder::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_MPAEncProp);
}

// ---- Settings ----

bool CMPAEncoder::RateAllowed(LONG rate, LONG mode) const {
    // A rate must be in the table and also be open to the channel count: 80000 passes for a single
    // channel and fails for the two-channel modes, 256000 the other way round.
    const int index = RateIndexOf(rate);
    if (index < 0) return false;
    return mode == kMpaSingleChannel ? kMpaRates[index].single : kMpaRates[index].two;
}

// Runs after a setting has really changed. The output type carries the bit rate, mode and CRC
// flag, so a connected output is renegotiated, but only while stopped; in other states the pin
// keeps its agreed type.
HRESULT CMPAEncoder::Changed() {
    SetDirty(TRUE);
    if (IsStopped() && m_pOutput != nullptr && m_pOutput->IsConnected()) ReconnectPin(m_pOutput, nullptr);
    return S_OK;
}

// Every case returns early when the value is already in force, which keeps the object from being
// marked dirty and the output from being reconnected for nothing.
HRESULT CMPAEncoder::SetParam(LONG id, LONG value) {
    switch (id) {
        case Cmd_MpaBitrate:
            if (!RateAllowed(value, _mode)) return E_STREAM_INVALIDARG;
            if (value == Rate()) return S_OK;
            _rate_index = RateIndexOf(value);
            return Changed();
        case Cmd_MpaCrc:
            if (value == _crc) return S_OK;
            _crc = value;
            return Changed();
        case Cmd_MpaPrecise:
            // The command speaks of precision and the field of speed, so the two are opposites:
            // value 0 means _fast is true, and equality of the two tests means nothing changes.
            if ((value == 0) == _fast) return S_OK;
            _fast = value == 0;
            return Changed();
        case Cmd_MpaMode: {
            if (value != kMpaStereo && value != kMpaJointStereo && value != kMpaDualMono && value != kMpaSingleChannel) {
                return E_STREAM_INVALIDARG;
            }
            const int channels = value == kMpaSingleChannel ? 1 : 2;
            // Once the input is connected its channel count is fixed, so only the three
            // two-channel modes can replace one another; a switch to or from single channel is
            // refused.
            if (m_pInput != nullptr && m_pInput->IsConnected() && channels != Channels()) return E_STREAM_INVALIDARG;
            if (value == _mode) return S_OK;
            _mode = value;
            return Changed();
        }
        default:
            return E_STREAM_INVALIDARG;
    }
}

HRESULT CMPAEncoder::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    switch (id) {
        case Cmd_MpaBitrate: *value = Rate(); return S_OK;
        case Cmd_MpaCrc: *value = _crc; return S_OK;
        case Cmd_MpaPrecise: *value = _fast ? 0 : 1; return S_OK;
        case Cmd_MpaMode: *value = _mode; return S_OK;
        default: return E_STREAM_INVALIDARG;
    }
}

// Forwards to SetParam, so this older pair of types gets the same rate check, dirty mark and
// reconnection as the commands.
HRESULT CMPAEncoder::Set(LONG type, LONG value) {
    if (type == 1) return SetParam(Cmd_MpaBitrate, value);
    if (type == 2) return SetParam(Cmd_MpaCrc, value);
    return E_STREAM_INVALIDARG;
}

HRESULT CMPAEncoder::Get(LONG type, LONG* value) {
    if (value == nullptr) return E_POINTER;
    if (type == 1) return GetParam(Cmd_MpaBitrate, value);
    if (type == 2) return GetParam(Cmd_MpaCrc, value);
    return E_STREAM_INVALIDARG;
}

// Three values of four bytes, in the order ReadFromStream expects and of the total SizeMax
// promises. The mode is left out, since SetMediaType derives it from the input. The third value is
// _fast itself, not the inverted Cmd_MpaPrecise.
HRESULT CMPAEncoder::WriteToStream(IStream* stream) {
    HRESULT hr = WriteLong(stream, _rate_index);
    if (SUCCEEDED(hr)) hr = WriteLong(stream, _crc);
    if (SUCCEEDED(hr)) hr = WriteLong(stream, _fast ? 1 : 0);
    return hr;
}

// Reads everything into locals first, so a stream that ends early or holds a bad index leaves the
// current settings as they were.
HRESULT CMPAEncoder::ReadFromStream(IStream* stream) {
    LONG index = 0, crc = 0, fast = 0;
    HRESULT hr = ReadLong(stream, &index);
    if (SUCCEEDED(hr)) hr = ReadLong(stream, &crc);
    if (SUCCEEDED(hr)) hr = ReadLong(stream, &fast);
    if (FAILED(hr)) return hr;
    // A stored index names a row of the rate table, or the stream is not ours.
    if (index < 0 || index > 13) return E_INVALIDARG;
    _rate_index = int(index);
    _crc = crc;
    _fast = fast != 0;
    return S_OK;
}

// ---- Types ----

HRESULT CMPAEncoder::CheckInputType(const CMediaType* mt) {
    // Sixteen bytes are enough: that is a PCM format block without its trailing cbSize field.
    if (mt == nullptr || *mt->Type() != MEDIATYPE_Audio || !IsPcmSubtype(*mt->Subtype()) ||
        *mt->FormatType() != FORMAT_WaveFormatEx || mt->FormatLength() < 16) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    WAVEFORMATEX f{};
    // Copies no more than the block holds; with a 16-byte block cbSize stays zero from the
    // initialiser.
    std::memcpy(&f, mt->Format(), std::min<size_t>(mt->FormatLength(), sizeof f));
    return AcceptedPcm(f) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The encoder neither resamples nor mixes, so the channel count and sample rate have to be equal
// on both sides. The input is checked first, which makes the copy of its format below valid.
HRESULT CMPAEncoder::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (CheckInputType(in) != S_OK || out == nullptr || *out->Type() != MEDIATYPE_Audio ||
        *out->Subtype() != MEDIASUBTYPE_MPEG1Payload || *out->FormatType() != FORMAT_WaveFormatEx ||
        out->FormatLength() < sizeof(WAVEFORMATEX)) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    WAVEFORMATEX i{}, o{};
    std::memcpy(&i, in->Format(), std::min<size_t>(in->FormatLength(), sizeof i));
    std::memcpy(&o, out->Format(), sizeof o);
    return i.nChannels == o.nChannels && i.nSamplesPerSec == o.nSamplesPerSec ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

HRESULT CMPAEncoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_OUTPUT) {
        if (*mt->Type() != MEDIATYPE_Audio || *mt->Subtype() != MEDIASUBTYPE_MPEG1Payload) return E_UNEXPECTED;
        // Clearing first keeps bytes of an earlier, longer block from surviving behind a shorter
        // one; Init later reads all 40 bytes.
        std::memset(_output_format, 0, sizeof _output_format);
        std::memcpy(_output_format, mt->Format(), std::min<size_t>(mt->FormatLength(), sizeof _output_format));
        return S_OK;
    }
    _input_format = WAVEFORMATEX{};
    std::memcpy(&_input_format, mt->Format(), std::min<size_t>(mt->FormatLength(), sizeof _input_format));
    // CheckInputType does not look at the tag, but Init accepts only 1, so it is set here.
    _input_format.wFormatTag = 1;
    // The input decides the mode anew: one channel gives single, two give joint stereo, replacing
    // an earlier choice.
    _mode = _input_format.nChannels == 1 ? kMpaSingleChannel : kMpaJointStereo;
    // The new mode may rule out the current rate: 256000 with a mono input falls back to row 9,
    // 192000, which both channel counts may use.
    if (!RateAllowed(Rate(), _mode)) _rate_index = kDefaultRateIndex;
    // This subtype also puts the rate, CRC and speed settings back to their defaults.
    if (*mt->Subtype() == MEDIASUBTYPE_TalverneAudio) {
        _rate_index = kDefaultRateIndex;
        _crc = 0;
        _fast = true;
    }
    return S_OK;
}

HRESULT CMPAEncoder::BuildOwnHeader() {
    return BuildHeader(int(_input_format.nSamplesPerSec), int(Rate()), 2, ModeField(_mode), _fast ? 1 : 0, _crc != 0);
}

HRESULT CMPAEncoder::GetMediaType(int position, CMediaType* mt) {
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    // The header can be built only while the core is closed; an open core already has one.
    // Building it also settles MaxFrameLength, which is used below.
    if (!IsOpen() && BuildOwnHeader() != 1) return VFW_S_NO_MORE_ITEMS;
    MPEG1WAVEFORMAT f{};
    f.wfx.wFormatTag = 0x50;
    f.wfx.nChannels = _input_format.nChannels;
    f.wfx.nSamplesPerSec = _input_format.nSamplesPerSec;
    f.wfx.nAvgBytesPerSec = DWORD(Rate() / 8);
    // A layer II frame takes 144 * bit rate / sample rate bytes. At 192000 bit/s that is exactly
    // 576 for 48 kHz, but about 626.9 for 44.1 kHz, so frames there alternate between 626 and 627
    // bytes and no fixed block size can be stated.
    const bool variable = _input_format.nSamplesPerSec == 44100;
    f.wfx.nBlockAlign = WORD(variable ? 1 : MaxFrameLength());
    f.wfx.wBitsPerSample = 0;
    // The bytes that follow the 18 of WAVEFORMATEX in the 40-byte block; Init refuses a smaller
    // count.
    f.wfx.cbSize = 22;
    f.fwHeadLayer = 2;
    f.dwHeadBitrate = DWORD(Rate());
    f.fwHeadMode = WORD(_mode);
    f.fwHeadModeExt = 1;
    f.wHeadEmphasis = 0;
    f.fwHeadFlags = _crc != 0 ? 8 : 0;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetTemporalCompression(FALSE);
    if (variable) {
        mt->SetVariableSize();
    } else {
        mt->SetSampleSize(ULONG(MaxFrameLength()));
    }
    BYTE* block = mt->AllocFormatBuffer(sizeof f);
    if (block == nullptr) return E_OUTOFMEMORY;
    std::memcpy(block, &f, sizeof f);
    return S_OK;
}

HRESULT CMPAEncoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    // Zero means that no preference was given; values already in the request are kept.
    if (request->cbAlign == 0) request->cbAlign = 1;
    if (request->cBuffers == 0) request->cBuffers = 30;
    if (!IsOpen() && BuildOwnHeader() != 1) return E_UNEXPECTED;
    request->cbBuffer = MaxFrameLength();
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than asked while still succeeding. A buffer below MaxFrameLength
    // could not take the longest frame, so that is refused.
    return actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// ---- The stream transform ----

HRESULT CMPAEncoder::GetInfo(int* pcm_bytes, int* zero, int* frame_length, int* variable) {
    if (!IsOpen()) return E_STREAM_WRONG_STATE;
    if (pcm_bytes != nullptr) *pcm_bytes = FrameBytes();
    if (zero != nullptr) *zero = 0;
    if (frame_length != nullptr) *frame_length = MaxFrameLength();
    // In an MPEG-1 header, sample rate index 0 stands for 44.1 kHz, the one rate whose frame
    // length varies.
    if (variable != nullptr) *variable = MpaGet(Header(), kMpaSampleRateIndex) == 0 ? 1 : 0;
    return S_OK;
}

HRESULT CMPAEncoder::Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                          int64_t first_frame) {
    // The least sizes are those of a whole WAVEFORMATEX and a whole MPEG1WAVEFORMAT, the amounts
    // copied below.
    if (input_format == nullptr || output_format == nullptr || input_size < 18 || output_size < 40) {
        return E_STREAM_INVALIDARG;
    }
    WAVEFORMATEX in{};
    std::memcpy(&in, input_format, 18);
    MPEG1WAVEFORMAT out{};
    std::memcpy(&out, output_format, sizeof out);
    if (out.wfx.cbSize < 22 || in.wFormatTag != 1 || in.nChannels < 1 || in.nChannels > 2 || in.wBitsPerSample != 16 ||
        out.wfx.wFormatTag != 0x50 ||
        (in.nSamplesPerSec != 32000 && in.nSamplesPerSec != 44100 && in.nSamplesPerSec != 48000) ||
        in.nChannels != out.wfx.nChannels || in.nSamplesPerSec != out.wfx.nSamplesPerSec) {
        return E_STREAM_INVALIDARG;
    }
    int mode;
    // The reverse of ModeField. A block with none of the four values, or with several bits set,
    // gets single for one channel and joint stereo for two.
    switch (out.fwHeadMode) {
        case 1: mode = 0; break;
        case 2: mode = 1; break;
        case 4: mode = 2; break;
        case 8: mode = 3; break;
        default: mode = in.nChannels == 1 ? 3 : 1; break;
    }
    const bool protection = (out.fwHeadFlags & 8) != 0;
    if (BuildHeader(int(in.nSamplesPerSec), int(out.dwHeadBitrate), 2, mode, _fast ? 1 : 0, protection) != 1) {
        return E_INVALIDARG;
    }
    // Set before opening, so that Process reports running totals from the caller's own starting
    // number.
    _frame_counter = first_frame;
    return Open();
}

HRESULT CMPAEncoder::Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                             LONG output_size, int64_t* frames) {
    int completed = 0;
    const HRESULT hr = Encode(data, position, length, output, output_position, output_size, &completed);
    // Frames finished before a failure still count, so the total is brought up to date whatever
    // the result.
    _frame_counter += completed;
    if (frames != nullptr) *frames = _frame_counter;
    return hr;
}

HRESULT CMPAEncoder::Close() {
    CloseCore();
    return S_OK;
}

// ---- Streaming ----

HRESULT CMPAEncoder::StartStreaming() {
    // Formats come from the pins' agreement and counting starts at frame 0, which DeliverFrames
    // needs because it takes _frame_counter as frames since the start.
    HRESULT hr = Init(&_input_format, sizeof _input_format, _output_format, sizeof _output_format, 0);
    if (FAILED(hr)) return hr;
    int pcm_bytes = 0;
    hr = GetInfo(&pcm_bytes, nullptr, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // For stereo, 4608 bytes / (2 channels * 2 bytes) gives 1152; for mono, 2304 / 2 gives the
    // same.
    _samples_per_frame = pcm_bytes / (Channels() * 2);
    _output_samples = 0;
    _input_samples = 0;
    _delivered_any = false;
    _stopped = false;
    _offset = -1;
    return S_OK;
}

void CMPAEncoder::StopCore() {
    // May be reached from the end of the stream, a flush, a stop or an error; the flag makes
    // repeated calls do nothing.
    if (_stopped) return;
    _stopped = true;
    _times.clear();
    Close();
}

HRESULT CMPAEncoder::StopStreaming() {
    StopCore();
    return S_OK;
}

// On success the caller owns one reference and must release it. The length starts at 0 because
// Receive uses it as the write position inside the buffer.
HRESULT CMPAEncoder::NewOutputSample(IMediaSample** sample, bool discontinuity) {
    *sample = nullptr;
    const HRESULT hr = m_pOutput->GetDeliveryBuffer(sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    (*sample)->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    (*sample)->SetActualDataLength(0);
    return S_OK;
}

// Must follow the Process call that filled the sample: _output_samples still marks where the
// previous delivery ended, while _frame_counter already includes the new frames. At 48 kHz the
// first frame thus runs from 0 to 1152 * 10000000 / 48000 = 240000, plus the offset.
HRESULT CMPAEncoder::DeliverFrames(IMediaSample* sample) {
    const REFERENCE_TIME rate = std::max<REFERENCE_TIME>(_input_format.nSamplesPerSec, 1);
    const REFERENCE_TIME offset = _offset == -1 ? 0 : _offset;
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(_delivered_any ? FALSE : TRUE);
    sample->SetPreroll(FALSE);
    sample->SetMediaTime(nullptr, nullptr);
    REFERENCE_TIME start = _output_samples * kSecond / rate + offset;
    // Goes through the input times whose first sample has been reached, dropping each after use.
    // One that still covers the output position re-anchors the clock; one that lies wholly behind
    // is just dropped.
    while (!_times.empty() && _times.front().first_sample <= _output_samples) {
        const InputTime& t = _times.front();
        if (_output_samples < t.first_sample + t.samples) {
            const REFERENCE_TIME anchored = t.start + (_output_samples - t.first_sample) * kSecond / rate;
            if (anchored != start) {
                // Example at 48 kHz with offset 0: output stands at sample 5760, so start is
                // 1200000. An input beginning at sample 4800 with time 1005000 gives 1005000 + 960
                // * 10000000 / 48000 = 1205000, and the offset grows by 5000, shifting later
                // frames too.
                _offset += anchored - start;
                start = anchored;
            }
        }
        _times.pop_front();
    }
    _output_samples = _frame_counter * _samples_per_frame;
    REFERENCE_TIME stop = _output_samples * kSecond / rate + (_offset == -1 ? 0 : _offset);
    sample->SetTime(&start, &stop);
    _delivered_any = true;
    return m_pOutput->Deliver(sample);
}

HRESULT CMPAEncoder::Receive(IMediaSample* sample) {
    if (_stopped) return S_FALSE;
    AM_MEDIA_TYPE* type = nullptr;
    // A type is attached only when upstream announces a change. It is a copy that has to be freed
    // here, and anything other than the format already in use aborts the graph, since the core is
    // open for that one.
    if (sample->GetMediaType(&type) == S_OK && type != nullptr) {
        const bool same = type->cbFormat >= 18 && type->pbFormat != nullptr &&
                          std::memcmp(type->pbFormat, &_input_format, 18) == 0;
        DeleteMediaType(type);
        if (!same) {
            NotifyEvent(EC_ERRORABORT, VFW_E_INVALIDMEDIATYPE, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG length = sample->GetActualDataLength();
    // Samples per channel: 19200 bytes of stereo are 4800.
    const int64_t samples = length / Channels() / 2;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT times = sample->GetTime(&start, &stop);
    const bool timed = times == S_OK || times == VFW_S_NO_STOP_TIME;
    // The first timed input sets the base of all output times; later ones are queued with their
    // sample position, because their data may come out only several frames afterwards.
    if (_offset == -1) {
        if (timed) _offset = start;
    } else if (timed) {
        _times.push_back({_input_samples, start, int32_t(samples)});
    }
    _input_samples += samples;

    IMediaSample* out = nullptr;
    HRESULT hr = NewOutputSample(&out, sample->IsDiscontinuity() == S_OK);
    if (FAILED(hr)) {
        // An uncommitted allocator means that the stream is being stopped or flushed, so the input
        // is dropped without an error. Other failures end the stream.
        if (hr != VFW_E_NOT_COMMITTED) StopCore();
        return hr == VFW_E_NOT_COMMITTED ? S_OK : S_FALSE;
    }
    LONG position = 0;
    HRESULT delivered = S_OK;
    // Process moves position and length through the input. Each time it reports a full output the
    // buffer is delivered and a fresh one fetched; any other result, such as all input being
    // staged, leaves the loop.
    for (;;) {
        BYTE* buffer = nullptr;
        out->GetPointer(&buffer);
        LONG used = out->GetActualDataLength();
        hr = Process(data, &position, &length, buffer, &used, out->GetSize(), nullptr);
        out->SetActualDataLength(used);
        if (hr != S_STREAM_OUTPUT_READY && hr != S_STREAM_OUTPUT_READY_INPUT_DONE) break;
        delivered = DeliverFrames(out);
        out->Release();
        out = nullptr;
        if (delivered != S_OK) break;
        hr = NewOutputSample(&out, false);
        if (FAILED(hr)) break;
    }
    if (out != nullptr) {
        // The loop can end with data already in the buffer, which goes out now. `out` is null when
        // delivery stopped the loop or no new buffer was available.
        if (out->GetActualDataLength() > 0 && delivered == S_OK) delivered = DeliverFrames(out);
        out->Release();
    }
    if ((FAILED(hr) && hr != VFW_E_NOT_COMMITTED) || delivered == S_FALSE) {
        StopCore();
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CMPAEncoder::EndOfStream() {
    if (!_stopped) {
        IMediaSample* out = nullptr;
        if (SUCCEEDED(NewOutputSample(&out, false))) {
            BYTE* buffer = nullptr;
            out->GetPointer(&buffer);
            LONG used = 0;
            // A null input makes the core flush its staged samples. This must happen before
            // StopCore, which closes the core.
            Process(nullptr, nullptr, nullptr, buffer, &used, out->GetSize(), nullptr);
            out->SetActualDataLength(used);
            if (used > 0) DeliverFrames(out);
            out->Release();
        }
        StopCore();
    }
    // Passed on even when already stopped, so that downstream still learns of the end.
    return CTransformFilter::EndOfStream();
}

HRESULT CMPAEncoder::BeginFlush() {
    const HRESULT hr = CTransformFilter::BeginFlush();
    CAutoLock lock(&m_csFilter);
    StopCore();
    return hr;
}

HRESULT CMPAEncoder::EndFlush() {
    _offset = -1;
    _output_samples = 0;
    // BeginFlush closed the core, so a filter still in use opens it again at frame 0, in step with
    // _output_samples. A stopped filter waits for StartStreaming.
    if (!IsStopped()) {
        Init(&_input_format, sizeof _input_format, _output_format, sizeof _output_format, 0);
        _stopped = false;
    }
    return CTransformFilter::EndFlush();
}

}  // namespace fw::mpeg
