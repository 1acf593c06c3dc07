/*
 * Turns blocks of PCM into pool buffers for the sink, either copied as they are or run through the
 * one encoder that Init picks from those Create made. Init fixes the expected input in _input and
 * _mode, and Process refuses blocks that differ from it. Coded frames can still be waiting in the
 * encoder after the last block, so Flush has to come after the last Process and before Stop, which
 * closes the encoder. After Flush or Stop the element takes no more data until Init succeeds
 * again.
 */
#include "filters/mpegutil/splice_audio.h"

#include <cstring>

#include "filters/mpegutil/splice_params.h"

namespace fw::splice {
namespace {

using tlvnSplicer::PushSampleInfo;
using tlvnSplicer::SpliceParamBlock;

constexpr WORD kPcmTag = 1;
constexpr WORD kMpegTag = 80;
constexpr WORD kAc3Tag = 146;
constexpr LONG kLayer2FullQuality = 1203;

}  // namespace

// Closes an encoder still in use before the pointers to it are released. After an earlier Stop
// _encoder is null, so nothing is closed twice.
AudioElement::~AudioElement() { Stop(S_OK); }

HRESULT AudioElement::Create() {
    // Any of them may be missing; Init says so for the settings that need one.
    CreateInstance(nullptr, kLayer2EncoderClass, nullptr, tlvnSeqCD::IStreamTrans::kIid, _layer2.ReleaseAndGetVoidAddress());
    CreateInstance(nullptr, kStereoAc3EncoderClass, nullptr, tlvnSeqCD::IStreamTrans::kIid,
                   _stereo_ac3.ReleaseAndGetVoidAddress());
    CreateInstance(nullptr, kSurroundAc3EncoderClass, nullptr, tlvnSeqCD::IStreamTrans::kIid,
                   _surround_ac3.ReleaseAndGetVoidAddress());
    return S_OK;
}

HRESULT AudioElement::Init(const SpliceParamBlock& params) {
    // A null _encoder is what tells Process to copy, so the choice of the previous settings must
    // not survive into PCM settings.
    _encoder.Reset();
    int32_t out_kind = tlvnSplicer::kSamplePcm;
    const WORD tag = params.audio.wFormatTag;
    switch (params.mode) {
        // Without audio the element goes inactive: Start and Process answer kNothingToDo and
        // IsDone is true.
        case tlvnSplicer::kModeVideo: _active = false; return kNothingToDo;
        case tlvnSplicer::kModePcm:
            if (params.audio_present == 0) return E_INVALIDARG;
            break;
        case tlvnSplicer::kModeMpegAudio:
            if (params.audio_present == 0 || !_layer2) return E_INVALIDARG;
            out_kind = tlvnSplicer::kSampleAudio;
            break;
        case tlvnSplicer::kModeProgram:
        case tlvnSplicer::kModeTransport:
        case 5: return E_NOTIMPL;
        case tlvnSplicer::kModeAudio:
        case tlvnSplicer::kModeVideoAndAudio:
            if (params.audio_present == 0) return E_INVALIDARG;
            // PCM output leaves out_kind unchanged, so no encoder is set up below.
            if (tag == kPcmTag) break;
            if (tag == kMpegTag && _layer2) {
                out_kind = tlvnSplicer::kSampleAudio;
                break;
            }
            if (tag == kAc3Tag && (_stereo_ac3 || _surround_ac3)) {
                out_kind = tlvnSplicer::kSampleAudio;
                break;
            }
            return E_INVALIDARG;
        default: break;  // kinds above 7 keep what the last settings chose
    }

    _input = WAVEFORMATEX{};
    _input.wFormatTag = kPcmTag;
    _input.nChannels = params.audio.nChannels;
    _input.nSamplesPerSec = params.audio.nSamplesPerSec;
    _input.wBitsPerSample = params.audio.wBitsPerSample;
    // Worked out from channels and bits, not taken from the caller, because Process turns sample
    // counts into byte offsets with it. Two channels of 16 bits give 4 bytes, and at 48000 Hz
    // 192000 bytes per second.
    _input.nBlockAlign = WORD(_input.nChannels * _input.wBitsPerSample / 8);
    _input.nAvgBytesPerSec = _input.nSamplesPerSec * _input.nBlockAlign;
    _input.cbSize = 18;
    _mode = params.audio_mode;

    if (out_kind == tlvnSplicer::kSampleAudio) {
        // kModeMpegAudio means layer II whatever the format tag says; in the other modes that get
        // here the tag is layer II or AC-3.
        const bool mpeg = params.mode == tlvnSplicer::kModeMpegAudio || tag == kMpegTag;
        const HRESULT hr = mpeg ? InitLayer2(params) : InitAc3(params);
        if (FAILED(hr)) return hr;
        int pcm = 0, zero = 0, coded = 0, variable = 0;
        // Process and Flush size their pool buffers by the coded frame and Process derives the
        // sample count from the PCM frame, so an encoder that reports neither is dropped.
        if (FAILED(_encoder->GetInfo(&pcm, &zero, &coded, &variable)) || pcm <= 0 || coded <= 0) {
            _encoder.Reset();
            return E_FAIL;
        }
        _pcm_frame_bytes = pcm;
        _coded_frame_bytes = coded;
    }

    // Kept as the template for coded output: Process copies its audio format into each record, and
    // Flush starts from the whole of it.
    _record = PushSampleInfo{};
    _record.kind = uint32_t(out_kind);
    _record.count = 1;
    _record.first = 0;
    _record.last = 0;
    _record.flags = uint32_t(params.audio_mode);
    _record.field_order = uint32_t(params.plain_stereo);
    _record.Audio() = params.audio;
    _active = true;
    _running = true;
    return S_OK;
}

HRESULT AudioElement::InitLayer2(const SpliceParamBlock& params) {
    MPEG1WAVEFORMAT out{};
    out.wfx.wFormatTag = kMpegTag;
    out.wfx.nChannels = params.audio.nChannels;
    out.wfx.nSamplesPerSec = params.audio.nSamplesPerSec;
    out.wfx.nAvgBytesPerSec = DWORD(params.audio_bit_rate / 8);
    out.wfx.nBlockAlign = 1;
    // The 22 bytes that MPEG1WAVEFORMAT adds to the 18 of WAVEFORMATEX, 40 together, which is the
    // length given to the encoder.
    out.wfx.cbSize = 22;
    out.fwHeadLayer = 2;
    out.dwHeadBitrate = DWORD(params.audio_bit_rate);
    // fwHeadMode takes the flags of the MPEG1WAVEFORMAT header: 8 is single channel, 1 stereo, 2
    // joint stereo and 4 dual channel.
    switch (params.audio_mode) {
        case 1: out.fwHeadMode = 8; break;
        case 2: out.fwHeadMode = params.plain_stereo != 0 ? 1 : 2; break;
        case 0: out.fwHeadMode = 4; break;
        default: return E_INVALIDARG;
    }
    out.fwHeadModeExt = 1;
    out.fwHeadFlags = params.audio_crc != 0 ? 8 : 0;
    _layer2->SetParam(kLayer2FullQuality, params.quality == 10000 || params.plain_stereo != 0 ? 1 : 0);
    std::memset(_output, 0, sizeof(_output));
    std::memcpy(_output, &out, std::min(sizeof(out), sizeof(_output)));
    // The encoder is told 40 bytes for the input too, so the shorter WAVEFORMATEX is padded with
    // zeros to that length.
    uint8_t input[40]{};
    std::memcpy(input, &_input, sizeof(_input));
    const HRESULT hr = _layer2->Init(input, 40, _output, 40, 0);
    if (FAILED(hr)) return hr;
    // Set only once the encoder has accepted the formats, so a failure leaves _encoder null.
    _encoder = _layer2;
    return S_OK;
}

HRESULT AudioElement::InitAc3(const SpliceParamBlock& params) {
    WAVEFORMATEX out{};
    out.wFormatTag = kAc3Tag;
    out.nChannels = params.audio.nChannels;
    out.nSamplesPerSec = params.audio.nSamplesPerSec;
    out.nAvgBytesPerSec = DWORD(params.audio_bit_rate / 8);
    out.nBlockAlign = 1;
    out.cbSize = params.audio.cbSize;
    const int channels = params.audio.nChannels;
    // One or two channels fall back to the surround encoder when the stereo one is missing; more
    // channels have no such fallback.
    tlvnSeqCD::IStreamTrans* encoder = channels <= 2 && _stereo_ac3 ? _stereo_ac3.Get() : _surround_ac3.Get();
    if (encoder == nullptr) return E_INVALIDARG;
    // dual stays -1 except for two channels, and parameter 1304 is then left alone. Two channels
    // in mode 2 without plain_stereo give dual 0 and coding 1.
    LONG dual = -1, coding = 0;
    if (channels == 6 && params.audio_mode == 135) coding = 0;
    else if (channels == 5 && params.audio_mode == 7) coding = 0;
    else if (channels == 2 && params.audio_mode == 2) dual = 0, coding = params.plain_stereo != 0 ? 2 : 1;
    else if (channels == 2 && params.audio_mode == 0) dual = 1, coding = 0;
    else if (channels == 1 && params.audio_mode == 1) coding = 0;
    else return E_INVALIDARG;
    encoder->SetParam(1301, params.audio_bit_rate);
    // The leveller stays off: its gain words would turn the spliced sound down on players.
    encoder->SetParam(1302, 0);
    encoder->SetParam(1303, 0);
    encoder->SetParam(1305, 0);
    if (dual >= 0) encoder->SetParam(1304, dual);
    encoder->SetParam(1306, coding);
    std::memset(_output, 0, sizeof(_output));
    std::memcpy(_output, &out, sizeof(out));
    const HRESULT hr = encoder->Init(&_input, 18, _output, 18, 0);
    if (FAILED(hr)) return hr;
    _encoder = encoder;
    return S_OK;
}

// Starts nothing itself, since Init has already set _running. After Flush or Stop an active
// element gets E_FAIL here.
HRESULT AudioElement::Start() {
    if (!_active) return kNothingToDo;
    return _running ? S_OK : E_FAIL;
}

HRESULT AudioElement::DeliverFrame(uint8_t* buffer, LONG length, const PushSampleInfo& record) {
    PushSampleInfo out = record;
    // The record is copied so that the caller can use the same one for its next frame with another
    // length.
    out.bytes = uint32_t(length);
    return _context.Deliver(buffer, out);
}

HRESULT AudioElement::Process(const uint8_t* data, const PushSampleInfo& info) {
    if (!_active || !_running) return kNothingToDo;
    if (info.kind != tlvnSplicer::kSamplePcm || data == nullptr) return E_INVALIDARG;
    const WAVEFORMATEX& format = info.Audio();
    if (int32_t(info.flags) != _mode || format.wFormatTag != kPcmTag || format.nChannels != _input.nChannels ||
        format.wBitsPerSample != _input.wBitsPerSample || format.nSamplesPerSec != _input.nSamplesPerSec)
        return E_INVALIDARG;
    PushSampleInfo record = info;
    size_t skip = 0;
    // With 4-byte sample frames, first = 100 skips 400 bytes, and count 1152 and last 1151 become
    // 1052 and 1051. A negative last is left as it is.
    if (info.first > 0) {
        // Whole sample frames: every channel of a sample goes together.
        skip = size_t(info.first) * _input.nBlockAlign;
        record.count -= info.first;
        if (record.last >= 0) record.last -= info.first;
        record.first = 0;
    }
    // Must come before the subtraction below, which would wrap if the skip went past the data.
    // Empty blocks are refused here as well.
    if (skip >= info.bytes || record.count < 0 || (info.last >= 0 && record.last < 0)) return E_INVALIDARG;
    const uint8_t* pcm = data + skip;
    const LONG bytes = LONG(info.bytes - skip);

    if (!_encoder) {
        uint8_t* buffer = _context.pool.Take(size_t(bytes));
        if (buffer == nullptr) return E_FAIL;
        std::memcpy(buffer, pcm, size_t(bytes));
        record.bytes = uint32_t(bytes);
        return _context.Deliver(buffer, record);
    }

    PushSampleInfo out = record;
    out.kind = tlvnSplicer::kSampleAudio;
    // In sample frames: 4608 bytes of PCM at 4 bytes each make 1152. The trim is already applied
    // to the PCM, so first and last start afresh.
    out.count = _pcm_frame_bytes / std::max<int>(1, _input.nBlockAlign);
    out.first = 0;
    out.last = -1;
    std::memcpy(out.audio, _record.audio, sizeof(out.audio));
    uint8_t* buffer = _context.pool.Take(size_t(_coded_frame_bytes));
    if (buffer == nullptr) return E_FAIL;
    LONG position = 0, length = bytes, written = 0;
    HRESULT hr;
    // One block can yield several coded frames or none. position and length carry the encoder's
    // progress from round to round, and each delivered buffer is replaced by a new one before the
    // encoder writes again.
    for (;;) {
        int64_t frames = 0;
        hr = _encoder->Process(pcm, &position, &length, buffer, &written, _coded_frame_bytes, &frames);
        if (hr != S_STREAM_OUTPUT_READY && hr != S_STREAM_OUTPUT_READY_INPUT_DONE) break;
        const HRESULT delivered = DeliverFrame(buffer, written, out);
        if (FAILED(delivered)) return delivered;
        written = 0;
        buffer = _context.pool.Take(size_t(_coded_frame_bytes));
        if (buffer == nullptr) return E_FAIL;
    }
    // The status that ended the loop may still come with coded bytes; if not, the unused buffer
    // goes back to the pool.
    if (written > 0) {
        const HRESULT delivered = DeliverFrame(buffer, written, out);
        if (FAILED(delivered)) return delivered;
    } else {
        _context.pool.Release(buffer);
    }
    return hr;
}

HRESULT AudioElement::Flush() {
    if (_encoder && _running) {
        uint8_t* buffer = _context.pool.Take(size_t(_coded_frame_bytes));
        if (buffer == nullptr) return E_FAIL;
        LONG position = 0, length = 0, written = 0;
        int64_t frames = 0;
        HRESULT hr = S_OK;
        // Null input of length zero draws out what the encoder still holds. The loop ends at the
        // first round that writes nothing, and after 16 rounds at the latest.
        for (int rounds = 0; rounds < 16; ++rounds) {
            written = 0;
            hr = _encoder->Process(nullptr, &position, &length, buffer, &written, _coded_frame_bytes, &frames);
            if (written <= 0) break;
            PushSampleInfo out = _record;
            out.kind = tlvnSplicer::kSampleAudio;
            hr = DeliverFrame(buffer, written, out);
            if (FAILED(hr)) return hr;
            buffer = _context.pool.Take(size_t(_coded_frame_bytes));
            if (buffer == nullptr) return E_FAIL;
        }
        // The last buffer taken was never delivered.
        _context.pool.Release(buffer);
    }
    // Applies to pass-through too: IsDone turns true and later blocks get kNothingToDo.
    _running = false;
    return S_OK;
}

HRESULT AudioElement::Stop(HRESULT result) {
    if (_encoder) {
        _encoder->Close();
        _encoder.Reset();
    }
    // The base class clears the search points and _running and hands `result` back unchanged. The
    // encoders from Create stay, so Init can choose again.
    return SpliceElement::Stop(result);
}

}  // namespace fw::splice
