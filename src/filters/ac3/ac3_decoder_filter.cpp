/*
 * Turns AC-3 input into 16-bit stereo PCM over two routes that share one parser, decoder and PCM
 * buffer. In the filter graph, ProcessFrames receives whole frames, decodes them and delivers the
 * result downstream, and DrainInput sends the tail. A direct caller instead opens the stream with
 * Init, or lets ParseFormat find the rate in the data, then calls Process repeatedly and ends with
 * Close. On both routes RefreshInfo copies the parsed header into _info before decoding, and a
 * rate that differs from _desc is dealt with before the frame is decoded. Settings are read and
 * written by number and can be saved to a stream.
 */
#include "filters/ac3/ac3_decoder_filter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "filters/ac3/ac3_tables.h"
#include "platform/graph/graph.h"
#include "platform/object/class_factory.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::ac3 {
namespace {

// REFERENCE_TIME counts in units of 100 ns, so one second is ten million of them.
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// Size of a WAVEFORMATEX including its cbSize field. Every format read or written here uses
// exactly this many bytes.
constexpr size_t kWaveFormatBytes = 18;
constexpr WORD kAc3Tag = 0x0092;
constexpr DWORD kFallbackRate = 48000;


// Guards each ReadWave on a media type: without the size check, a short format block would be read
// past its end.
bool HasWaveFormat(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat != nullptr && mt.cbFormat >= kWaveFormatBytes;
}

// Copying the bytes means the source needs no particular alignment. Extra format data after the
// first 18 bytes is ignored.
WAVEFORMATEX ReadWave(const void* bytes) {
    WAVEFORMATEX wave{};
    std::memcpy(&wave, bytes, kWaveFormatBytes);
    return wave;
}

// Uncompressed PCM has a fixed sample size, here one block of all channels. The result is false
// when the format block could not be set, which ConfigureOutput reports as out of memory.
bool SetPcmType(CMediaType* mt, const WAVEFORMATEX& pcm) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(pcm.nBlockAlign);
    return mt->SetFormat(reinterpret_cast<const BYTE*>(&pcm), kWaveFormatBytes) != FALSE;
}

}  // namespace

HRESULT CreateAc3DecoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CAC3Decoder>(outer, iid, object);
}

CAC3Decoder::CAC3Decoder(IUnknown* outer, HRESULT* hr)
    : CStrmFltr("CAC3Decoder", outer, CLSID_TalverneAc3Decoder), CPersistStream(outer, hr) {}

CAC3Decoder::~CAC3Decoder() = default;

HRESULT CAC3Decoder::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid) return GetInterface(static_cast<IPersistStream*>(this), object);
    // Both ids are answered with the same IStreamTrans pointer, so IStreamTrans has to begin with
    // the methods of IGetSetParam.
    if (iid == IGetSetParam::kIid || iid == tlvnSeqCD::IStreamTrans::kIid) {
        return GetInterface(static_cast<tlvnSeqCD::IStreamTrans*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CAC3Decoder::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_Ac3DecoderStatus);
}

// Settings and stream information.

HRESULT CAC3Decoder::SetParam(LONG id, LONG value) {
    // Values are range-checked before they are stored, so a refused call leaves the setting as it
    // was.
    DecodeSettings& s = _decoder.settings;
    switch (id) {
        case Cmd_Ac3DualMonoOutput:
            if (value < 0 || value > 2) return E_STREAM_INVALIDARG;
            s.dual_mono = value;
            return S_OK;
        case Cmd_Ac3StereoMode:
            if (value < 0 || value > 2) return E_INVALIDARG;
            s.stereo_mode = value;
            return S_OK;
        case Cmd_Ac3CompressionMode:
            if (value < 0 || value > 3) return E_INVALIDARG;
            s.compression = value;
            return S_OK;
        case Cmd_Ac3CutScale:
        case Cmd_Ac3BoostScale:
        case Cmd_Ac3PcmScale: {
            // Scales travel as integers in ten-thousandths: 5000 is stored as 0.5, and 10000 as
            // 1.0, the largest accepted. A scale can therefore only attenuate or leave unchanged.
            if (value < 0 || value > 10000) return E_INVALIDARG;
            const double scale = value * 0.0001;
            (id == Cmd_Ac3CutScale ? s.cut_scale : id == Cmd_Ac3BoostScale ? s.boost_scale : s.pcm_scale) = scale;
            return S_OK;
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT CAC3Decoder::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_INVALIDARG;
    const DecodeSettings& s = _decoder.settings;
    const bool valid = _info.valid;
    // Answers that depend on the stream go through here. Until RefreshInfo has seen a header they
    // give 0 with S_AC3_NO_STREAM_INFO; settings and counters answer S_OK at any time.
    const auto stream_value = [&](LONG v) {
        *value = valid ? v : 0;
        return valid ? S_OK : S_AC3_NO_STREAM_INFO;
    };
    switch (id) {
        case Cmd_AudioBitRate:
        case Cmd_Ac3BitRate:
            return stream_value(_info.bit_rate);
        case Cmd_AudioSampleRate:
            *value = LONG(_desc.nSamplesPerSec);
            return S_OK;
        case Cmd_AudioChannelMode:
            // The LFE flag is added as bit 7 above the channel mode: acmod 7 with LFE reads 0x87,
            // without it 0x07.
            return stream_value(_info.acmod | (_info.lfe ? 0x80 : 0));
        case Cmd_Ac3DualMonoOutput:
            *value = s.dual_mono;
            return S_OK;
        case Cmd_Ac3DualMono:
            // In AC-3, acmod 0 means two independent mono channels rather than a stereo pair.
            return stream_value(_info.acmod == 0 ? 1 : 0);
        case Cmd_Ac3WordOrder:
            *value = valid ? _info.swapped.load() : 0;
            return S_OK;
        case Cmd_Ac3SurroundMode:
            // Only the codes 1 and 2 are passed on; every other value reads as 0.
            return stream_value(_info.dsurmod == 1 || _info.dsurmod == 2 ? _info.dsurmod.load() : 0);
        case Cmd_Ac3ErrorCount:
            *value = LONG(_decoder.errors.load());
            return S_OK;
        case Cmd_Ac3FrameCount:
            *value = LONG(_decoder.frames.load());
            return S_OK;
        case Cmd_Ac3StereoMode:
            *value = s.stereo_mode;
            return S_OK;
        case Cmd_Ac3CompressionMode:
            *value = s.compression;
            return S_OK;
        case Cmd_Ac3CutScale:
            *value = LONG(s.cut_scale.load() * 10000.0);
            return S_OK;
        case Cmd_Ac3BoostScale:
            *value = LONG(s.boost_scale.load() * 10000.0);
            return S_OK;
        case Cmd_Ac3PcmScale:
            *value = LONG(s.pcm_scale.load() * 10000.0);
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

// Saved state: the version as text, then six settings little-endian.

HRESULT CAC3Decoder::WriteToStream(IStream* stream) {
    // The version number comes first. ReadFromStream accepts only 0, so a change to the layout
    // below needs a new number there too.
    HRESULT hr = WriteInt(stream, 0);
    if (FAILED(hr)) return hr;
    const DecodeSettings& s = _decoder.settings;
    // Three 32-bit integers at offsets 0, 4 and 8, then three 64-bit doubles at 12, 20 and 28,
    // which makes 36 bytes. ReadFromStream takes the fields in this same order.
    uint8_t bytes[36];
    const auto put32 = [&](int at, int32_t v) {
        // Shifting out the low byte first fixes the stored order whatever the machine's own: the
        // value 2 becomes 02 00 00 00.
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    const auto put64 = [&](int at, double v) {
        uint64_t u = 0;
        // The bit pattern of the double is copied, not its value converted, so a scale comes back
        // exactly as it was saved.
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) bytes[at + i] = uint8_t(u >> (8 * i));
    };
    put32(0, s.dual_mono);
    put32(4, s.stereo_mode);
    put32(8, s.compression);
    put64(12, s.pcm_scale);
    put64(20, s.boost_scale);
    put64(28, s.cut_scale);
    ULONG written = 0;
    hr = stream->Write(bytes, sizeof bytes, &written);
    if (FAILED(hr)) return hr;
    // Write can succeed and still store fewer bytes, so the count is checked before the object is
    // marked as saved.
    if (written != sizeof bytes) return STG_E_MEDIUMFULL;
    SetDirty(FALSE);
    return S_OK;
}

HRESULT CAC3Decoder::ReadFromStream(IStream* stream) {
    HRESULT hr = S_OK;
    const int version = ReadInt(stream, hr);
    if (FAILED(hr)) return hr;
    if (version != 0) return E_FAIL;
    DecodeSettings& s = _decoder.settings;
    const auto read = [&](uint8_t* bytes, ULONG n) {
        ULONG got = 0;
        const HRESULT result = stream->Read(bytes, n, &got);
        // A short read counts as a failure, because b would otherwise still hold bytes of the
        // previous field.
        return FAILED(result) ? result : (got == n ? S_OK : E_FAIL);
    };
    uint8_t b[8];
    const auto get32 = [&]() { return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24); };
    const auto get64 = [&]() {
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= uint64_t(b[i]) << (8 * i);
        double v = 0;
        std::memcpy(&v, &u, 8);
        return v;
    };
    if (FAILED(hr = read(b, 4))) return hr;
    // Out-of-range integers are pulled to the nearest valid choice instead of failing the load: a
    // stored 7 becomes 2, and -1 becomes 0.
    s.dual_mono = std::clamp(get32(), 0, 2);
    if (FAILED(hr = read(b, 4))) return hr;
    s.stereo_mode = std::clamp(get32(), 0, 2);
    if (FAILED(hr = read(b, 4))) return hr;
    s.compression = std::clamp(get32(), 0, 3);
    // A stored scale outside 0..1 (or not a number) would overload the output: it is bounded.
    const auto scale = [&]() { const double v = get64(); return v >= 0.0 && v <= 1.0 ? v : 1.0; };
    if (FAILED(hr = read(b, 8))) return hr;
    s.pcm_scale = scale();
    if (FAILED(hr = read(b, 8))) return hr;
    s.boost_scale = scale();
    if (FAILED(hr = read(b, 8))) return hr;
    s.cut_scale = scale();
    SetDirty(FALSE);
    return S_OK;
}

// Opening and frames.

HRESULT CAC3Decoder::OpenStream(_tagAC3desc* desc, bool) {
    SetParser(&_parser);
    const HRESULT hr = PrepareInputQueue();
    if (FAILED(hr)) return hr;
    _discontinuity_pending = true;
    if (desc->nBlockAlign != 4) return E_FAIL;
    // The size is in 16-bit elements: 4 bytes per block times kMostFrameSamples, halved, gives two
    // elements for each stereo sample. This is the same size that ParseFormat allocates.
    _pcm.assign(size_t(desc->nBlockAlign) * kMostFrameSamples / 2, 0);
    _pcm_valid = 0;
    _discontinuity_owed = false;
    _read_position = 0;
    // The working planes are cleared so that a new stream does not start from samples of the
    // previous one.
    for (auto& p : _work.plane) std::fill(p.begin(), p.end(), 0.0);
    _decoder.frames = 0;
    _decoder.errors = 0;
    return S_OK;
}

HRESULT CAC3Decoder::CloseStream() {
    _pcm.clear();
    // Clearing keeps the capacity, so the memory is asked back separately.
    _pcm.shrink_to_fit();
    _pcm_valid = 0;
    _read_position = 0;
    return S_OK;
}

HRESULT CAC3Decoder::EndFlush() {
    // Nothing from before the flush may play after it.
    _decoder.Flush();
    return CStrmFltr::EndFlush();
}

// Publishes the header the parser holds now, so it has to run after a frame was found and before
// its rate is compared with _desc.
void CAC3Decoder::RefreshInfo() {
    const Ac3HeaderInfo& h = _parser.header;
    // Streams with bsid 9 and 10 run at half and a quarter of the table rate: 48000 becomes 24000
    // or 12000.
    const int shift = h.bsid == 9 ? 1 : (h.bsid == 10 ? 2 : 0);
    _info.rate = int32_t(kSampleRates[h.fscod & 3] >> shift);
    _info.bit_rate = int32_t(Ac3TableBitRate(h));
    _info.acmod = h.acmod;
    _info.lfe = h.lfeon;
    _info.dsurmod = h.dsurmod;
    _info.swapped = _parser.byte_order;
    // Set after the other fields, since GetParam tests it before it hands any of them out.
    _info.valid = true;
}

// Moves input into the queue and updates the caller's cursor by what was taken. AppendInput leaves
// the untaken byte count in n: with 1000 bytes offered and 200 left over, the position advances by
// 800 and the length becomes 200.
void CAC3Decoder::AppendStream(const BYTE* data, LONG* position, LONG* length) {
    if (data == nullptr || position == nullptr || length == nullptr || *length <= 0 || *position < 0) return;
    const BYTE* from = data + *position;
    long n = *length;
    AppendInput(&from, &n);
    *position += LONG(*length - n);
    *length = LONG(n);
}

// Decodes one frame to the start of _pcm, overwriting what was there, so earlier samples must
// already have been handed out. The decoder is given a copy of the frame, not the queue's own
// bytes. The result may be 0 samples.
int CAC3Decoder::DecodeFrame(const BYTE* frame, long length) {
    _frame.assign(frame, frame + length);
    const int samples = _decoder.Decode(_frame.data(), uint32_t(length), _parser.byte_order != 0, _work, _pcm.data());
    // In bytes: two channels of 16 bits make 4 bytes per sample.
    _pcm_valid = size_t(samples) * 4;
    _read_position = 0;
    return samples;
}

HRESULT CAC3Decoder::DrainInput() {
    // The tail goes out before the base class drains, so it still belongs to the stream that is
    // ending.
    if (IsOpen() && Output() != nullptr) {
        const int samples = _decoder.DrainTail(_work, _pcm.data());
        // The tail follows the samples delivered last.
        if (samples > 0) Output()->DeliverData(reinterpret_cast<const BYTE*>(_pcm.data()), long(samples) * 4, -1, false);
    }
    _pcm_valid = _read_position = 0;
    return CStrmFltr::DrainInput();
}

HRESULT CAC3Decoder::ProcessFrames(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) {
    RefreshInfo();
    // The frame header decides the rate, whatever the connection announced. The output type is
    // changed before decoding, so that no samples go out under the old rate.
    if (DWORD(_info.rate) != _desc.nSamplesPerSec) {
        _tagAC3desc desc = _desc;
        desc.nSamplesPerSec = DWORD(_info.rate);
        desc.nAvgBytesPerSec = desc.nSamplesPerSec * desc.nBlockAlign;
        if (FAILED(ConfigureOutput(desc))) return S_FALSE;
    }
    const int samples = DecodeFrame(data, length);
    discontinuity = discontinuity || std::exchange(_discontinuity_owed, false);
    if (samples == 0) {
        // Nothing is delivered for this frame, so its discontinuity is kept and marked on a later
        // delivery.
        _discontinuity_owed = discontinuity;
        return S_OK;
    }
    // The samples end where the frame ends, less the matrix encoder's lag.
    if (start >= 0) {
        // Counts the samples between the frame's start and the first one delivered. With no lag
        // and 256 samples fewer than kFrameSamples, at 48000 Hz, the start moves by 256 * 10000000
        // / 48000 = 53333 units. More samples than a frame, or a lag, move it earlier, and the
        // result is held at 0 or above. A negative start means no time and is passed on untouched.
        const int64_t before = int64_t(kFrameSamples) - samples - _decoder.Lag();
        start = std::max<REFERENCE_TIME>(0, start + before * kUnitsPerSecond / int64_t(_desc.nSamplesPerSec));
    }
    const HRESULT hr = Output()->DeliverData(reinterpret_cast<const BYTE*>(_pcm.data()), long(_pcm_valid), start,
                                             discontinuity);
    _pcm_valid = 0;
    return hr;
}

// The stream transform.

HRESULT CAC3Decoder::GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) {
    if (!IsOpen()) return E_STREAM_WRONG_STATE;
    if (frame_bytes != nullptr) *frame_bytes = kInputFrameBytes;
    if (variable_size != nullptr) *variable_size = 0;
    // The size of one ordinary frame of output, which is also the least free room Process accepts.
    if (pcm_bytes != nullptr) *pcm_bytes = int(_desc.nBlockAlign) * kFrameSamples;
    if (reserved != nullptr) *reserved = 0;
    return S_OK;
}

HRESULT CAC3Decoder::Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                          int64_t reserved) {
    if (IsOpen()) return E_STREAM_WRONG_STATE;
    if (input_format == nullptr || input_size < LONG(kWaveFormatBytes) || output_format == nullptr ||
        output_size < LONG(kWaveFormatBytes)) {
        return E_STREAM_INVALIDARG;
    }
    const WAVEFORMATEX in = ReadWave(input_format);
    WAVEFORMATEX out = ReadWave(output_format);
    // The decoder does not resample, so both formats must name the same rate, and the output has
    // to be 16-bit stereo.
    if (in.wFormatTag != kAc3Tag || out.wFormatTag != WAVE_FORMAT_PCM || out.nChannels != 2 ||
        out.wBitsPerSample != 16 || out.nSamplesPerSec != in.nSamplesPerSec) {
        return E_STREAM_INVALIDARG;
    }
    // OpenStream also refuses a block size other than 4 bytes. _desc is replaced only once it has
    // succeeded.
    const HRESULT hr = OpenStream(&out, false);
    if (FAILED(hr)) return hr;
    _desc = out;
    _read_position = 0;
    _reserved = reserved;
    return S_OK;
}

// Opens the stream from its data instead of from a given input format. It feeds input until a
// frame header is found, then writes the matching PCM format to output_format. The frame is not
// consumed here, so Process can still decode it.
HRESULT CAC3Decoder::ParseFormat(const BYTE* data, LONG* position, LONG* length, void* output_format,
                                 LONG output_size, int64_t reserved) {
    if (data == nullptr || position == nullptr || length == nullptr || output_format == nullptr ||
        output_size < LONG(kWaveFormatBytes)) {
        return E_STREAM_INVALIDARG;
    }
    if (FAILED(PrepareInputQueue())) return E_STREAM_FAIL;
    tlvnDataParser::FrameDescriptor frame;
    bool found = false;
    for (;;) {
        AppendStream(data, position, length);
        bool again = true;
        while (!found && again) found = FindFrame(&frame, &again);
        if (found || *length <= 0) break;
    }
    // All the input was taken without completing a frame; the caller has to come back with more.
    if (!found) return S_STREAM_NEED_INPUT;
    RefreshInfo();
    const WAVEFORMATEX pcm = PcmWaveFormat(DWORD(_info.rate), 16, 2);
    if (_pcm.empty()) _pcm.assign(kMostFrameSamples * 2, 0);
    _desc = pcm;
    std::memcpy(output_format, &pcm, kWaveFormatBytes);
    _read_position = 0;
    _reserved = reserved;
    return S_OK;
}

// Fills the caller's buffer by alternating two steps: copy out pending PCM, then decode the next
// frame once nothing is pending. Input pointers that are null mean the end of the input, and the
// tail is then drained. The return code says whether to empty the output, supply input, or reopen
// at a new rate.
HRESULT CAC3Decoder::Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                             LONG output_size, int64_t*) {
    if (output == nullptr || output_position == nullptr) return E_STREAM_INVALIDARG;
    if (!IsOpen()) return E_STREAM_WRONG_STATE;
    const bool given = data != nullptr && position != nullptr && length != nullptr;
    const auto remaining = [&]() { return given ? std::max<LONG>(*length, 0) : 0; };
    const LONG frame_output = LONG(_desc.nBlockAlign) * kFrameSamples;
    if (*output_position < 0 || output_size - *output_position < frame_output) return E_STREAM_INVALIDARG;
    // Stays valid through the loop because decoding writes into _pcm without resizing it.
    const auto* pcm = reinterpret_cast<const uint8_t*>(_pcm.data());
    for (;;) {
        LONG room = output_size - *output_position;
        // PCM that does not fit waits for the next call: with 7168 bytes pending and room for
        // 6144, the last 1024 are kept behind _read_position.
        const size_t n = std::min(_pcm_valid - _read_position, size_t(room));
        std::memcpy(output + *output_position, pcm + _read_position, n);
        _read_position += n;
        *output_position += LONG(n);
        room -= LONG(n);
        if (_read_position == _pcm_valid) _read_position = _pcm_valid = 0;
        // When room is left, everything pending was copied, so the decoding below can overwrite
        // _pcm. A full buffer returns here, and the code tells whether the caller still has input
        // to offer.
        if (room == 0) return remaining() > 0 || !given ? S_STREAM_OUTPUT_READY : S_STREAM_OUTPUT_READY_INPUT_DONE;
        for (;;) {
            tlvnDataParser::FrameDescriptor frame;
            bool again = false;
            if (FindFrame(&frame, &again)) {
                RefreshInfo();
                // Returns before decoding or consuming, so the frame at the new rate stays queued.
                // All PCM at the old rate has been copied out by now.
                if (DWORD(_info.rate) != _desc.nSamplesPerSec) return S_STREAM_END_PENDING;
                DecodeFrame(frame.start, long(frame.length));
                // Bytes skipped ahead of the frame are dropped with it: a frame of 768 bytes found
                // 10 bytes in consumes 778. This follows decoding because frame.start points into
                // the queue.
                Queue().Consume(int64_t(frame.start - Queue().Data()) + frame.length);
                break;
            }
            // The parser can make progress on what is already queued, so it is asked again before
            // more input is.
            if (again) continue;
            if (remaining() == 0 && !given) {
                // The end of the input: what the matrix encoder holds of a 3/2 stream comes last.
                const int samples = _decoder.DrainTail(_work, _pcm.data());
                // The outer loop comes back here after copying the tail, and the end is reported
                // only when the drain yields nothing more.
                if (samples == 0) return S_OK;
                _pcm_valid = size_t(samples) * 4;
                _read_position = 0;
                break;
            }
            if (remaining() == 0) return S_STREAM_NEED_INPUT;
            AppendStream(data, position, length);
        }
    }
}

HRESULT CAC3Decoder::Close() {
    // Closing twice, or before opening, is reported as a wrong state.
    if (!IsOpen()) return E_STREAM_WRONG_STATE;
    CloseStream();
    // A caller resets between streams and after a seek: the old tail must not play into the next.
    _decoder.Flush();
    return S_OK;
}

// Types.

HRESULT CAC3Decoder::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_DOLBY_AC3 || !HasWaveFormat(*mt)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CAC3Decoder::DescribeType(const CMediaType* mt, _tagAC3desc* desc) {
    if (!HasWaveFormat(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    // A source that gives no rate gets the usual one; the first frame corrects it.
    const DWORD rate = ReadWave(mt->pbFormat).nSamplesPerSec;
    *desc = PcmWaveFormat(rate != 0 ? rate : kFallbackRate, 16, 2);
    return S_OK;
}

// Records the new format and announces it to the output pin. ProcessFrames calls it when the
// stream changes rate.
HRESULT CAC3Decoder::ConfigureOutput(const _tagAC3desc& desc) {
    _desc = desc;
    CMediaType mt;
    if (!SetPcmType(&mt, desc)) return E_OUTOFMEMORY;
    return Output()->ChangeMediaType(&mt);
}

HRESULT CAC3OutputPin::ParseOutputType(const CMediaType* mt) {
    if (!HasWaveFormat(*mt)) return E_FAIL;
    // Bytes per second, paired with the time units per second below: 48000 Hz in 16-bit stereo
    // gives 192000. A rate of 0 is refused because it could not relate bytes to time.
    _rate = ReadWave(mt->pbFormat).nAvgBytesPerSec;
    _time_units = kUnitsPerSecond;
    return _rate > 0 ? S_OK : E_FAIL;
}

}  // namespace fw::ac3
