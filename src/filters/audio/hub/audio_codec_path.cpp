// The hub's data path: decoding, the PCM stage with its converter and encoder, and the output pin.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/codec/module_loader.h"
#include "common/interfaces/ac3_codec.h"
#include "filters/audio/hub/audio_codec.h"
#include "platform/graph/errors.h"

namespace fw::audiohub {
namespace {

// REFERENCE_TIME counts 100 ns ticks, so this is one second.
constexpr int64_t kUnits = 10000000;
// Size of a packed WAVEFORMATEX, its cbSize field included.
constexpr LONG kWaveBytes = 18;
// An MPEG1WAVEFORMAT: the 18 bytes of WAVEFORMATEX and 22 more. It fills the 40-byte format arrays
// exactly.
constexpr LONG kMpegBytes = 40;
constexpr size_t kLpcmBufferBytes = 2048;
// CutDvdPack strips sub-stream bytes for ids 0x80 to 0x87 alone, so an LPCM payload still begins
// with this header, which ReceiveLpcm reads and skips.
constexpr long kLpcmHeaderBytes = 7;
constexpr uint32_t kConverterQuality = 3000;
constexpr HRESULT kAnswerFailed = S_FALSE;  // the input pin turns it into S_FALSE upstream

// The converter library, bound by name once per process and kept loaded.
struct ConverterLibrary {
    // Either all six pointers are set or all are null, so a test of create is enough.
    decltype(&MixlaneCreate) create = nullptr;
    decltype(&MixlaneClose) close = nullptr;
    decltype(&MixlaneInit) init = nullptr;
    decltype(&MixlaneDeinit) deinit = nullptr;
    decltype(&MixlaneSequence) sequence = nullptr;
    decltype(&MixlaneGetLast) get_last = nullptr;
};

template <class F>
bool Bind(HMODULE module, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(GetProcAddress(module, name));
    return *slot != nullptr;
}

// The static is filled once, on the first call, and a failed load is remembered too: from then on
// the answer stays null for the life of the process.
const ConverterLibrary* TheConverterLibrary() {
    static const ConverterLibrary library = [] {
        ConverterLibrary l;
        char saved[260] = {};
        EnterModuleFolder(saved, "SoundHubFilter.ax");
        HMODULE module = LoadCodecModule("AudioConverterLib.dll", nullptr);
        // The second name is tried when the first module is absent or lacks MixlaneCreate.
        if (module == nullptr || GetProcAddress(module, "MixlaneCreate") == nullptr)
            module = LoadCodecModule("AudioConverterLibD.dll", nullptr);
        if (module != nullptr && Bind(module, "MixlaneCreate", &l.create)) {
            const bool all = Bind(module, "MixlaneClose", &l.close) && Bind(module, "MixlaneInit", &l.init) &&
                             Bind(module, "MixlaneDeinit", &l.deinit) &&
                             Bind(module, "MixlaneSequence", &l.sequence) &&
                             Bind(module, "MixlaneGetLast", &l.get_last);
            // A library that binds only in part counts as none, which keeps callers from reaching
            // a null pointer.
            if (!all) l = ConverterLibrary{};
        }
        LeaveModuleFolder(saved);
        return l;
    }();
    return library.create != nullptr ? &library : nullptr;
}

// Ticks that a number of frames lasts, rounded down: 1536 frames at 48000 Hz give 320000, or 32
// ms. Callers pass running totals instead of adding up single durations, so the rounding does not
// accumulate. A rate of zero gives 0 instead of a division by zero.
int64_t DurationAt(int64_t frames, int64_t rate) { return rate > 0 ? frames * kUnits / rate : 0; }

bool IsOutputFull(HRESULT hr) { return hr == S_STREAM_OUTPUT_READY || hr == S_STREAM_OUTPUT_READY_INPUT_DONE; }

// A bsid of 9 halves the rate and 10 quarters it: fscod 0 with bsid 9 is 24000 Hz.
DWORD Ac3Rate(const Ac3HeaderInfo& h) {
    const DWORD rate = h.fscod == 0 ? 48000 : (h.fscod == 2 ? 32000 : 44100);
    return h.bsid == 9 ? rate / 2 : (h.bsid == 10 ? rate / 4 : rate);
}

}  // namespace

// ---- opening and closing ----

HRESULT CAudioCodec::OpenStream(_tagWavDesc* desc, bool may_retry) {
    // The decoder objects are kept and reused, so an open one has to go through CloseDecoder
    // before it is initialised again.
    if (_decoder.object != nullptr) return E_FAIL;
    _spdif_active = false;
    tlvnSeqCD::IStreamTrans* decoder = nullptr;
    HRESULT hr = S_OK;
    const WORD tag = desc->Tag();
    const LONG input_bytes = tag == kWaveMpeg ? kMpegBytes : kWaveBytes;
    if (tag == kWaveMpeg) {
        decoder = MpegDecoder();
        if (decoder == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
        SetParser(&_mpa_parser);
        PrepareInputQueue();
        _discontinuity_pending = true;
        hr = decoder->Init(desc->input, input_bytes, &desc->pcm.wfx, kWaveBytes, 0);
    } else if (tag == kWaveAc3) {
        SetParser(&_ac3_parser);
        PrepareInputQueue();
        _discontinuity_pending = true;
        // If the S/PDIF path is taken, decoder stays null, the steps below are skipped and
        // ProcessFrames hands whole frames to DeliverSpdif. Pack input is accepted here without
        // the rate check; ProcessFrames still tests the rate of each frame.
        if (!TrySpdif(*desc, !Input()->PackMode())) {
            decoder = Ac3Decoder();
            if (decoder == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
            hr = decoder->Init(desc->input, input_bytes, &desc->pcm.wfx, kWaveBytes, 0);
        }
    } else {
        // PCM and LPCM need no decoder. The pending break makes the first PcmStage call start a
        // new time base, and keeps ReceiveLpcm from decoding the tail of a frame whose beginning
        // was not received.
        _discontinuity_pending = true;
    }
    if (decoder != nullptr && FAILED(hr)) {
        if (!may_retry) return VFW_E_TYPE_NOT_ACCEPTED;
        // The decoders give stereo; mono and multichannel descriptions come here.
        desc->pcm.layout = 2;
        // The description is rewritten in place, so the caller gets back the stereo format that
        // was really opened. For 16 bits at 48000 Hz the block becomes 4 bytes and the byte rate
        // 192000.
        desc->pcm.wfx.nChannels = 2;
        desc->pcm.wfx.nBlockAlign = WORD(desc->pcm.wfx.wBitsPerSample / 8 * 2);
        desc->pcm.wfx.nAvgBytesPerSec = desc->pcm.wfx.nBlockAlign * desc->pcm.wfx.nSamplesPerSec;
        if (FAILED(decoder->Init(desc->input, input_bytes, &desc->pcm.wfx, kWaveBytes, 0)))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    _decoder.used = 0;
    if (decoder != nullptr) {
        int frame_bytes = 0, variable = 0, pcm_bytes = 0, reserved = 0;
        // The third value sizes the buffer that Process fills. Init has succeeded by now, so
        // giving up here must close the decoder again; _decoder.object is not set yet and
        // CloseDecoder would not find it.
        if (FAILED(decoder->GetInfo(&frame_bytes, &variable, &pcm_bytes, &reserved)) || pcm_bytes <= 0) {
            decoder->Close();
            return E_OUTOFMEMORY;
        }
        _decoder.buffer.assign(size_t(pcm_bytes), 0);
        _decoder.object = decoder;
    } else if (tag == kWaveLpcm) {
        _lpcm_buffer.assign(kLpcmBufferBytes, 0);
    }
    return S_OK;
}

// Closes the decoder without releasing it: the ComPtr member keeps ownership and the next
// OpenStream can initialise the same object. PCM still waiting in the buffer is dropped.
void CAudioCodec::CloseDecoder() {
    if (_decoder.object != nullptr) _decoder.object->Close();
    _decoder = Coder{};
}

// The null object left behind also tells PcmStage and FlushConverter to deliver plain PCM.
void CAudioCodec::CloseEncoder() {
    if (_encoder.object != nullptr) _encoder.object->Close();
    _encoder = Coder{};
}

// Nothing is flushed here. Samples still held by the decoder, converter or encoder are lost unless
// DrainInput ran first.
HRESULT CAudioCodec::CloseStream() {
    CloseConverter();
    CloseDecoder();
    CloseEncoder();
    return S_OK;
}

// A time of -1 means that no stamp is known. Output then stays unstamped until PcmStage sees an
// input time, and the first sample delivered is marked as a discontinuity.
void CAudioCodec::ResetTimes() {
    _time_base = 0;
    _last_input_time = -1;
    _input_frames = 0;
    _output_time = -1;
    _output_frames = 0;
    _output_discontinuity = true;
}

HRESULT CAudioCodec::Activate() {
    HRESULT hr = CStrmFltr::Activate();
    if (FAILED(hr)) return hr;
    // ApplyConversion opens a converter on an inactive filter only as a trial and closes it again,
    // leaving _converter_wanted set; this is where it is opened for the run.
    if (_converter_wanted && _converter.handle == nullptr) OpenConverter();
    ResetTimes();
    hr = _spdif_active ? S_OK : OpenEncoder();
    // The base class is already active, so a failed encoder has to undo that; hr still carries the
    // encoder's error.
    if (FAILED(hr)) Deactivate();
    return hr;
}

HRESULT CAudioCodec::EndFlush() {
    const HRESULT hr = CStrmFltr::EndFlush();
    if (_converter_wanted && _converter.handle == nullptr) OpenConverter();
    // Positions from before the flush no longer apply. Both frame counts restart at zero and the
    // next output is marked discontinuous.
    ResetTimes();
    if (IsActive() && !_spdif_active) OpenEncoder();
    return hr;
}

// ---- converter and encoder ----

HRESULT CAudioCodec::OpenConverter() {
    // Builds a converter from _desc.pcm to _out_pcm. Both must be set beforehand, and so must
    // _out_format, because the wave tag decides the buffer size.
    const ConverterLibrary* library = TheConverterLibrary();
    _converter = Converter{};
    MixlaneHandle handle = library != nullptr ? library->create() : nullptr;
    if (handle == nullptr) {
        // Clearing the wish keeps Activate and EndFlush from trying again.
        _converter_wanted = false;
        return E_FAIL;
    }
    const WORD out_tag = OutputWave().wFormatTag;
    const WORD in_tag = _desc.Tag();
    const uint32_t align = _out_pcm.wfx.nBlockAlign;
    // The buffer holds one coded frame's worth of PCM, the output codec taking precedence over the
    // input codec. With 16-bit stereo, 4 bytes a frame, AC-3 needs 6144 bytes and MPEG 4608. Where
    // neither side is compressed it holds a twentieth of a second, 9600 bytes at 48000 Hz.
    size_t bytes;
    if (out_tag == kWaveMpeg)
        bytes = align * 1152;
    else if (out_tag == kWaveAc3)
        bytes = align * 1536;
    else if (in_tag == kWaveMpeg)
        bytes = align * 1152;
    else if (in_tag == kWaveAc3)
        bytes = align * 1536;
    else
        bytes = _out_pcm.wfx.nAvgBytesPerSec / 20;
    _converter.output.assign(bytes, 0);
    // Zero means success. A handle whose init failed is closed without deinit.
    if (library->init(handle, &_desc.pcm, &_out_pcm, kConverterQuality) != 0) {
        library->close(handle);
        _converter = Converter{};
        _converter_wanted = false;
        return E_FAIL;
    }
    // The handle is stored only after a successful init, so CloseConverter may call deinit on
    // whatever handle it finds.
    _converter.handle = handle;
    // The buffer points into the vector's storage, so output must not be resized while the
    // converter is open.
    _converter.buffer = MixlaneBuffer{_converter.output.data(), uint32_t(bytes), 0, 0};
    return S_OK;
}

void CAudioCodec::CloseConverter() {
    // A non-null handle proves that the library was loaded, which is why the pointer is not
    // tested. Samples still inside the converter are discarded; get_last has to come before this.
    if (_converter.handle != nullptr) {
        const ConverterLibrary* library = TheConverterLibrary();
        library->deinit(_converter.handle);
        library->close(_converter.handle);
    }
    _converter = Converter{};
}

// Opens the encoder that turns _out_pcm into _out_format. PCM output needs none and counts as
// success. _encoder.object is set at the very end, so a failure on the way leaves no half-open
// encoder for PcmStage to use.
HRESULT CAudioCodec::OpenEncoder() {
    const WAVEFORMATEX wave = OutputWave();
    if (wave.wFormatTag != kWaveMpeg && wave.wFormatTag != kWaveAc3) return S_OK;
    tlvnSeqCD::IStreamTrans* encoder = Encoder(wave.wFormatTag, wave.nChannels);
    if (encoder == nullptr) return E_FAIL;
    if (wave.wFormatTag == kWaveMpeg) {
        encoder->SetParam(kParamMpegFlag, _settings.mpeg_flag);
        if (FAILED(encoder->Init(&_out_pcm.wfx, kWaveBytes, _out_format, kMpegBytes, 0))) return E_FAIL;
        MPEG1WAVEFORMAT mpeg;
        std::memcpy(&mpeg, _out_format, sizeof mpeg);
        _encoder_samples = mpeg.fwHeadLayer == 1 ? 384 : 1152;
    } else {
        // The format gives bytes a second and the encoder wants bits: 24000 becomes 192000.
        encoder->SetParam(kParamAc3BitRate, LONG(wave.nAvgBytesPerSec * 8));
        encoder->SetParam(kParamAc3DynRange, _settings.drc1);
        encoder->SetParam(kParamAc3DynRange2, _settings.drc2);
        encoder->SetParam(kParamAc3WordOrder, _settings.word_order);
        encoder->SetParam(kParamAc3DualMono, 0);
        // The mode is cleared first because the encoder object is reused and would otherwise keep
        // the value of an earlier stream. Only stereo then gets a mode: the user's setting if it
        // is not 0, else what the input indicated.
        encoder->SetParam(kParamSurroundMode, 0);
        if (_out_pcm.wfx.nChannels == 2)
            encoder->SetParam(kParamSurroundMode, _settings.surround != 0 ? _settings.surround : _desc.surround);
        if (FAILED(encoder->Init(&_out_pcm.wfx, kWaveBytes, _out_format, kWaveBytes, 0))) return E_FAIL;
        _encoder_samples = 1536;
    }
    int input_bytes = 0, reserved = 0, frame_bytes = 0, variable = 0;
    if (FAILED(encoder->GetInfo(&input_bytes, &reserved, &frame_bytes, &variable)) || frame_bytes <= 0) {
        encoder->Close();
        return E_FAIL;
    }
    // Bytes 12 and 13 are nBlockAlign, low byte first. Frames of varying size get 1; a fixed frame
    // of 768 bytes is stored as 0x00, 0x03.
    const WORD align = variable != 0 ? 1 : WORD(frame_bytes);
    _out_format[12] = uint8_t(align);
    _out_format[13] = uint8_t(align >> 8);
    _encoder.buffer.assign(size_t(frame_bytes), 0);
    _encoder.used = 0;
    _encoder.object = encoder;
    return S_OK;
}

// Moves the output side to a new PCM and wave format: what the old converter and encoder still
// hold goes out first, then they are replaced. _desc must already describe the input that the new
// converter will read. Returns kStrmNothingToDo when nothing changed, and goes back to the old PCM
// format if the new converter cannot be opened.
HRESULT CAudioCodec::ApplyConversion(const MixlaneFormat& out_pcm, const uint8_t* out_format, bool desc_changed) {
    const bool pcm_changed = !SameFormat(out_pcm, _out_pcm);
    const bool format_changed = std::memcmp(out_format, _out_format, sizeof _out_format) != 0;
    HRESULT result = kStrmNothingToDo;
    if (desc_changed || pcm_changed || format_changed) {
        if (_converter.handle != nullptr) {
            const ConverterLibrary* library = TheConverterLibrary();
            // The bytes field is the capacity offered to the library, so it is set again before
            // each call.
            _converter.buffer.bytes = uint32_t(_converter.output.size());
            if (library->get_last(_converter.handle, &_converter.buffer) != 0) _converter.buffer.frames = 0;
        } else {
            _converter.buffer.frames = 0;
        }
        // This must come before _out_pcm changes, because FlushConverter works out the byte count
        // from that format's block size and still feeds the old encoder.
        FlushConverter(true);
        const MixlaneFormat old_pcm = _out_pcm;
        _out_pcm = out_pcm;
        const bool needed = !SameFormat(_out_pcm, _desc.pcm);
        if (_converter.handle != nullptr) {
            CloseConverter();
            _converter_wanted = needed;
            if (needed && FAILED(OpenConverter())) {
                // The encoder has not been touched yet, so restoring the PCM format and its
                // converter is enough to carry on with the old output.
                _out_pcm = old_pcm;
                _converter_wanted = !SameFormat(_out_pcm, _desc.pcm);
                if (_converter_wanted) OpenConverter();
                return E_FAIL;
            }
        } else if (needed) {
            _converter_wanted = true;
            // Converter output sizes follow the output format.
            uint8_t saved[40];
            std::memcpy(saved, _out_format, sizeof saved);
            std::memcpy(_out_format, out_format, sizeof _out_format);
            const HRESULT opened = OpenConverter();
            // The old format goes back whether or not the open succeeded: the old encoder is still
            // in place, and after a failure _out_format must go on describing it.
            std::memcpy(_out_format, saved, sizeof saved);
            if (FAILED(opened)) {
                _out_pcm = old_pcm;
                return E_FAIL;
            }
            // On an inactive filter this was only a test that the conversion is possible.
            // _converter_wanted stays true and Activate opens the converter again.
            if (!IsActive()) CloseConverter();
        } else {
            _converter_wanted = false;
        }
        result = S_OK;
    }
    _out_pcm = out_pcm;
    // When only the input description changed, the encoder goes on unchanged.
    if (!pcm_changed && !format_changed) return result;
    // The final flush above has already asked the encoder for its last frame.
    CloseEncoder();
    std::memcpy(_out_format, out_format, sizeof _out_format);
    const WORD tag = OutputWave().wFormatTag;
    if (tag == kWaveMpeg || tag == kWaveAc3) {
        const HRESULT hr = OpenEncoder();
        if (FAILED(hr)) return hr;
        // Again a trial on an inactive filter: the encoder is closed, but the block size it
        // reported stays in _out_format, and Activate opens it anew.
        if (!IsActive()) CloseEncoder();
    }
    return S_OK;
}

// ---- receiving ----

HRESULT CAudioCodec::ReceiveData(IMediaSample* sample, const BYTE* data, long length, REFERENCE_TIME start,
                                 REFERENCE_TIME stop, bool discontinuity) {
    // Compressed input goes through the base class with the parser chosen in OpenStream and comes
    // back as frames in ProcessFrames. PCM and LPCM go straight on from here.
    const WORD tag = _desc.Tag();
    if (tag == kWaveMpeg || tag == kWaveAc3)
        return CStrmFltrBase::ReceiveData(sample, data, length, start, stop, discontinuity);
    if (discontinuity) {
        // Samples from before the break have to leave with their old times, before PcmStage
        // restarts the time base.
        DrainInput();
        _discontinuity_pending = true;
    }
    if (tag == kWaveLpcm) {
        const HRESULT hr = ReceiveLpcm(data, length, start);
        return hr == S_OK ? S_OK : S_FALSE;
    }
    const HRESULT hr = PcmStage(data, length, start, _discontinuity_pending);
    _discontinuity_pending = false;
    return hr == S_OK ? S_OK : S_FALSE;
}

// A packet may begin with the end of a frame started in the previous one. That tail is unpacked
// with the old _lpcm first; only then are the new values taken over and the rest sent with the
// packet's time.
HRESULT CAudioCodec::ReceiveLpcm(const BYTE* data, long length, REFERENCE_TIME start) {
    if (length < kLpcmHeaderBytes) return S_OK;
    const long pointer = long(data[2]) << 8 | data[3];
    // One byte holds the format: 0x51 means 20 bits, 96000 Hz and two channels. Quantisation codes
    // other than 1 and 2 are read as 16 bits, and rate codes other than 1 as 48000 Hz.
    const int quantisation = data[5] >> 6;
    const int bits = quantisation == 1 ? 20 : (quantisation == 2 ? 24 : 16);
    const int rate = ((data[5] >> 4) & 3) == 1 ? 96000 : 48000;
    const int channels = (data[5] & 7) + 1;
    // 0x80 is unity gain: x is 4 and y is 0, so the exponent is 0. 0x60 doubles the samples and
    // 0xA0 halves them. Capping y at 29 keeps the fraction below one full step of x.
    const bool drc = data[6] != 0x80;
    const int x = data[6] >> 5, y = std::min(data[6] & 0x1F, 29);
    const double gain = drc ? std::pow(2.0, 4.0 - (x + y / 30.0)) : 1.0;
    data += kLpcmHeaderBytes;
    length -= kLpcmHeaderBytes;

    // The bytes before the first access unit end the frame begun in the previous packet; the
    // pointer counts from the sub-stream's fourth byte and cannot reach past this packet.
    if (pointer != 0) {
        // Seven header bytes are already skipped, and the pointer counts from the fourth, hence
        // the 4: a pointer of 24 leaves a tail of 20 bytes. After a break the tail is skipped
        // without decoding, since the start of its frame is missing.
        const long tail = std::clamp(pointer - 4, 0L, length);
        if (!_discontinuity_pending && tail > 0) {
            const std::vector<uint8_t> pcm = UnpackLpcm(data, tail);
            // The tail has no stamp of its own; -1 lets its time run on from the previous packet.
            if (!pcm.empty() && PcmStage(pcm.data(), long(pcm.size()), -1, false) != S_OK) return kAnswerFailed;
        }
        data += tail;
        length -= tail;
    }

    _lpcm = Lpcm{bits, rate, channels, drc, gain};
    _tagWavDesc desc{};
    // The description stops at six channels and 16 bits whatever the disc holds. Six channels at
    // 48000 Hz give 12-byte frames and 576000 bytes a second.
    const int used = std::min(channels, 6);
    WAVEFORMATEX wave{};
    wave.wFormatTag = kWaveLpcm;
    wave.nChannels = WORD(used);
    wave.nSamplesPerSec = DWORD(rate);
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = WORD(2 * used);
    wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
    std::memcpy(desc.input, &wave, kWaveBytes);
    desc.surround = used < 4 ? 1 : 2;
    desc.pcm.wfx = wave;
    // The input side keeps tag 0, by which ReceiveData recognises LPCM, while the decoded side is
    // ordinary PCM for the converter and encoder.
    desc.pcm.wfx.wFormatTag = WAVE_FORMAT_PCM;
    desc.pcm.layout = CodeFromChannels(used);
    // This runs for each packet, ahead of its samples, because any packet may bring a new format.
    HRESULT hr = ConfigureOutput(desc);
    if (FAILED(hr)) return hr;

    const std::vector<uint8_t> pcm = UnpackLpcm(data, length);
    hr = pcm.empty() ? S_OK : PcmStage(pcm.data(), long(pcm.size()), start, _discontinuity_pending);
    if (hr != S_OK) return hr;
    // Reached only on success, so after a failure the next packet still starts a new time base.
    _discontinuity_pending = false;
    return S_OK;
}

std::vector<uint8_t> CAudioCodec::UnpackLpcm(const BYTE* data, long length) const {
    const int used = std::min(_lpcm.channels, 6);
    // Samples are packed in pairs of frames, the high words first and the extra low bits after
    // them. Stereo at 20 bits takes 10 bytes: four 16-bit words and 2 bytes of low bits, which are
    // not used.
    const long group = long(_lpcm.channels) * _lpcm.bits / 4;  // two sample frames
    std::vector<uint8_t> out;
    if (group <= 0) return out;
    // An incomplete group at the end is dropped.
    const long groups = length / group;
    out.resize(size_t(groups) * 4 * size_t(used));
    uint8_t* to = out.data();
    for (long g = 0; g < groups; ++g) {
        const BYTE* from = data + g * group;
        // The first two words of each sample frame pair are the samples' high 16 bits.
        for (int word = 0; word < 2 * used; ++word) {
            // The disc stores the high byte first; the PCM written below has the low byte first.
            const int16_t sample = int16_t(from[2 * word] << 8 | from[2 * word + 1]);
            int16_t value = sample;
            // A gain above 1 can leave the 16-bit range, so the result saturates: 20000 at gain 2
            // becomes 32767 instead of wrapping to a negative value.
            if (_lpcm.drc) value = int16_t(std::clamp(std::rint(_lpcm.gain * sample), -32768.0, 32767.0));
            to[0] = uint8_t(value);
            to[1] = uint8_t(uint16_t(value) >> 8);
            to += 2;
        }
    }
    return out;
}

HRESULT CAudioCodec::ReadStreamFormat(const BYTE* frame, long length, LONG* position, LONG* remaining) {
    tlvnSeqCD::IStreamTrans* decoder = _decoder.object;
    WAVEFORMATEX out{};
    // position and remaining are passed on by pointer, so decoding in ProcessFrames continues from
    // wherever the parsing leaves them.
    HRESULT hr = decoder->ParseFormat(frame, position, remaining, &out, kWaveBytes, 0);
    // Success codes other than S_OK become E_FAIL, which ProcessFrames takes as a frame to skip.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    _tagWavDesc desc{};
    const bool mpeg = _desc.Tag() == kWaveMpeg;
    if (mpeg) {
        MPEG1WAVEFORMAT input{};
        _mpa_parser.header.ToMpegFormat(&input);
        std::memcpy(desc.input, &input, sizeof input);
    } else {
        const Ac3HeaderInfo& h = _ac3_parser.header;
        WAVEFORMATEX pcm{};
        Ac3PcmFormat(h, &pcm);
        WAVEFORMATEX input{};
        input.wFormatTag = kWaveAc3;
        input.nChannels = pcm.nChannels;
        input.nSamplesPerSec = Ac3Rate(h);
        // At 44100 Hz AC-3 frames vary in length, so the block size is given as 1; at 48000 and
        // 32000 Hz it is the real frame size.
        input.nBlockAlign = WORD(h.fscod == 0 || h.fscod == 2 ? Ac3FrameBytes(h) : 1);
        input.nAvgBytesPerSec = DWORD(Ac3TableBitRate(h) / 8);
        std::memcpy(desc.input, &input, kWaveBytes);
        (void)length;
    }
    uint32_t code = CodeFromChannels(out.nChannels);
    LONG decoder_code = 0;
    if (SUCCEEDED(decoder->GetParam(kParamChannelCode, &decoder_code))) {
        // Codes 0 and 1, dual mono and mono, are treated as stereo to suit a two-channel output.
        // The decoder's code is used only if its channel count matches the PCM; otherwise the code
        // derived from the count stands.
        if (decoder_code == 0 || decoder_code == 1) decoder_code = 2;
        if (ChannelsOfCode(uint32_t(decoder_code)) == out.nChannels) code = uint32_t(decoder_code);
    }
    if (mpeg) {
        desc.surround = MpaGet(_mpa_parser.header.word, kMpaMode) == 0 ? 2 : 1;
    } else if (code == 2) {
        LONG mode = 2;
        // A decoder that does not answer is taken to give surround-encoded stereo.
        desc.surround = SUCCEEDED(decoder->GetParam(kParamSurroundMode, &mode)) ? mode : 2;
    } else {
        desc.surround = 2;
    }
    desc.pcm.wfx = out;
    desc.pcm.layout = code;
    hr = ConfigureOutput(desc);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CAudioCodec::ProcessFrames(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) {
    if (_spdif_active) {
        // The stream was set up as 48000 Hz, so a frame at another rate ends the run instead of
        // being sent with wrong timing.
        if (Ac3Rate(_ac3_parser.header) != 48000) {
            Deactivate();
            return kAnswerFailed;
        }
        return SUCCEEDED(Output()->DeliverSpdif(data, length, start, discontinuity)) ? S_OK : kAnswerFailed;
    }
    tlvnSeqCD::IStreamTrans* decoder = _decoder.object;
    if (decoder == nullptr) {
        Deactivate();
        return kAnswerFailed;
    }
    LONG position = 0, remaining = LONG(length);
    // The format is read again only at a break or when the decoder reports the end of a stream,
    // not for each frame.
    bool read_format = discontinuity;
    for (;;) {
        if (read_format) {
            const HRESULT hr = ReadStreamFormat(data, length, &position, &remaining);
            if (hr == E_FAIL || hr == S_STREAM_NEED_INPUT) return S_OK;  // the frame is skipped
            if (FAILED(hr)) {
                Deactivate();
                return kAnswerFailed;
            }
            read_format = false;
        }
        // PCM collects in the buffer across calls: used goes in as the fill level and comes back
        // updated, and the data is passed on once the decoder reports the buffer full.
        LONG used = _decoder.used;
        int64_t frames = 0;
        const HRESULT hr = decoder->Process(data, &position, &remaining, _decoder.buffer.data(), &used,
                                            LONG(_decoder.buffer.size()), &frames);
        _decoder.used = used;
        if (IsOutputFull(hr) || hr == S_STREAM_END_PENDING) {
            const HRESULT stage = _decoder.used > 0 ? PcmStage(_decoder.buffer.data(), _decoder.used, start, discontinuity)
                                                    : S_OK;
            _decoder.used = 0;
            // Only the first block after a break may restart the time base.
            discontinuity = false;
            if (stage != S_OK) return kAnswerFailed;
            if (hr == S_STREAM_END_PENDING) {
                // The decoder has reached the end of the current stream inside this data, so the
                // rest is parsed as a new one and its first PCM counts as a break.
                discontinuity = true;
                read_format = true;
            }
            continue;
        }
        // PCM that does not fill the buffer yet stays there for the next frame or for DrainInput.
        if (hr == S_STREAM_NEED_INPUT) return S_OK;
        return kAnswerFailed;
    }
}

// Empties the stages in the order the data passes them: queued input, decoder, converter, encoder.
// Another order would leave samples behind in a stage that was already emptied.
HRESULT CAudioCodec::DrainInput() {
    CStrmFltrBase::DrainInput();
    HRESULT result = S_OK;
    if (_decoder.object != nullptr) {
        for (;;) {
            LONG used = _decoder.used;
            int64_t frames = 0;
            // Null input asks the decoder for what it still holds.
            const HRESULT hr = _decoder.object->Process(nullptr, nullptr, nullptr, _decoder.buffer.data(), &used,
                                                        LONG(_decoder.buffer.size()), &frames);
            _decoder.used = used;
            if (hr == S_STREAM_OUTPUT_READY) {
                if (PcmStage(_decoder.buffer.data(), _decoder.used, -1, false) != S_OK) result = E_FAIL;
                _decoder.used = 0;
                if (result != S_OK) break;
                continue;
            }
            // E_STREAM_WRONG_STATE from a decoder that is being emptied does not count as a
            // failure.
            if (FAILED(hr) && hr != E_STREAM_WRONG_STATE) result = hr;
            break;
        }
        // The last block is usually shorter than the buffer and was never reported as full.
        if (_decoder.used > 0 && result == S_OK && PcmStage(_decoder.buffer.data(), _decoder.used, -1, false) != S_OK)
            result = E_FAIL;
        _decoder.used = 0;
    }
    if (_converter.handle != nullptr) {
        _converter.buffer.bytes = uint32_t(_converter.output.size());
        if (TheConverterLibrary()->get_last(_converter.handle, &_converter.buffer) != 0) _converter.buffer.frames = 0;
    } else {
        // Without a converter, zero frames make the flush below do no more than fetch the
        // encoder's last frame.
        _converter.buffer.frames = 0;
    }
    FlushConverter(true);
    return result;
}

// ---- the PCM stage ----

HRESULT CAudioCodec::PcmStage(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) {
    // _time_base is the moment at which both _input_frames and _output_frames were zero, so either
    // count, at its own rate, gives a time on the same clock. The minimum of 1 avoids dividing by
    // zero when no block size is set.
    const int64_t in_align = std::max<int64_t>(_desc.pcm.wfx.nBlockAlign, 1);
    if (discontinuity) {
        if (start >= 0) _last_input_time = start;
        // A break without a stamp continues from the last known input time.
        _time_base = start >= 0 ? start : (_last_input_time >= 0 ? _last_input_time : 0);
        _input_frames = _output_frames = 0;
        _output_time = _last_input_time;
        _output_discontinuity = true;
    } else if (start >= 0) {
        _last_input_time = start;
        // The stamp belongs to the first frame of this block, so the time of the frames before it
        // is subtracted. With start 10320000 and 1536 frames in at 48000 Hz the base is 10000000;
        // if 1411 frames have left at 44100 Hz, the next output is due at 10319954.
        _time_base = start - DurationAt(_input_frames, InputRate());
        _output_time = _time_base + DurationAt(_output_frames, OutputRate());
    }
    const int64_t frames = length / in_align;

    if (_converter.handle != nullptr) {
        const ConverterLibrary* library = TheConverterLibrary();
        MixlaneBuffer in{const_cast<BYTE*>(data), uint32_t(length), 0, uint32_t(frames)};
        for (bool first = true;; first = false) {
            _converter.buffer.bytes = uint32_t(_converter.output.size());
            _converter.buffer.frames = 0;
            // The input is handed over once; later calls pass null to draw the rest of the
            // converted samples.
            const int32_t r = library->sequence(_converter.handle, first ? &in : nullptr, &_converter.buffer);
            if (first) {
                _input_frames += frames;
                if (_last_input_time >= 0) _last_input_time = _time_base + DurationAt(_input_frames, InputRate());
            }
            // Zero means that there is output to pass on, and perhaps more to come. The other two
            // codes end the loop because the converter wants new input.
            if (r == 0) {
                if (FAILED(FlushConverter(false))) return kAnswerFailed;
                continue;
            }
            if (r == kMixlaneNeedMore || r == kMixlaneNothingToOutput) return S_OK;
            if (r < 0) return kAnswerFailed;
        }
    }
    // PCM that already has the encoder's format goes in directly; Encode counts and stamps the
    // output.
    if (_encoder.object != nullptr) {
        _input_frames += frames;
        if (_last_input_time >= 0) _last_input_time = _time_base + DurationAt(_input_frames, InputRate());
        return FAILED(Encode(data, length)) ? kAnswerFailed : S_OK;
    }
    const HRESULT hr = Output()->DeliverData(data, length, start, _output_discontinuity);
    // S_FALSE from the output means that nothing more is wanted, so it ends the run like an error.
    if (FAILED(hr) || hr == S_FALSE) return kAnswerFailed;
    _output_discontinuity = false;
    _input_frames += frames;
    _output_frames += frames;
    if (_last_input_time >= 0) {
        _last_input_time = _time_base + DurationAt(_input_frames, InputRate());
        // Without conversion input and output frames are the same, so one time serves both.
        _output_time = _last_input_time;
    }
    return S_OK;
}

// Pushes PCM through the encoder and delivers every whole frame that comes out. E_FAIL for a
// failed delivery; an encoder failure is reported as such so that the run does not end as a
// success.
HRESULT CAudioCodec::Encode(const BYTE* data, long length) {
    LONG position = 0, remaining = LONG(length);
    for (;;) {
        // used starts at zero each time because a frame is delivered as soon as it comes out, so
        // none is carried over as in the decoder's buffer.
        LONG used = 0;
        int64_t frames = 0;
        const HRESULT hr = _encoder.object->Process(data, data ? &position : nullptr, data ? &remaining : nullptr,
                                                    _encoder.buffer.data(), &used, LONG(_encoder.buffer.size()),
                                                    &frames);
        if (FAILED(hr)) return hr;
        if (used > 0) {
            const REFERENCE_TIME begin = _output_time;
            // Time advances by whole encoded frames, not by the PCM put in: 1152 samples at 48000
            // Hz add 240000 ticks. The stop of one frame is thus the start of the next.
            _output_frames += _encoder_samples;
            if (_output_time >= 0) _output_time = _time_base + DurationAt(_output_frames, OutputRate());
            const HRESULT delivered =
                Output()->DeliverEncoded(_encoder.buffer.data(), used, begin, _output_time, _output_discontinuity);
            _output_discontinuity = false;
            if (delivered != S_OK) return E_FAIL;
        }
        // An encoder that gives nothing also ends the loop, which could otherwise go on forever.
        if (hr == S_STREAM_NEED_INPUT || used == 0) return S_OK;
    }
}

// Sends what the converter left in its buffer, to the encoder if there is one, else to the pin.
// With final set it also draws the encoder's last frame; this works without a converter too, as
// long as the frame count is zero.
HRESULT CAudioCodec::FlushConverter(bool final) {
    const uint32_t frames = _converter.buffer.frames;
    const long bytes = long(_out_pcm.wfx.nBlockAlign) * long(frames);
    HRESULT result = S_OK;
    if (bytes > 0) {
        if (_encoder.object == nullptr) {
            const HRESULT hr =
                Output()->DeliverData(_converter.output.data(), bytes, _output_time, _output_discontinuity);
            if (hr != S_OK) result = E_FAIL;
            _output_frames += frames;
            if (_output_time >= 0) _output_time = _time_base + DurationAt(_output_frames, OutputRate());
            _output_discontinuity = false;
        } else {
            result = Encode(_converter.output.data(), bytes);
        }
    }
    // Cleared so that a second flush cannot send the same samples again.
    _converter.buffer.frames = 0;
    if (final && _encoder.object != nullptr && SUCCEEDED(result)) {
        // The encoder's last, padded frame.
        LONG used = 0;
        int64_t count = 0;
        const HRESULT hr = _encoder.object->Process(nullptr, nullptr, nullptr, _encoder.buffer.data(), &used,
                                                    LONG(_encoder.buffer.size()), &count);
        if (FAILED(hr)) return hr;
        if (used > 0) {
            const REFERENCE_TIME begin = _output_time;
            _output_frames += _encoder_samples;
            // The last frame is padded, so it is stamped to stop where the real input ends and not
            // a full frame later.
            if (Output()->DeliverEncoded(_encoder.buffer.data(), used, begin, _last_input_time,
                                         _output_discontinuity) != S_OK) {
                return E_FAIL;
            }
            _output_discontinuity = false;
        }
    }
    return result;
}

// ---- output pin ----

CAudioCodecOutputPin::CAudioCodecOutputPin(CStrmFltrBase* filter, HRESULT* hr)
    : CDynStrmOutputPinBase("audio codec output", filter, hr, u"Out") {}

// Mode follows from subtype and wave tag together: PCM subtype with an AC-3 tag means S/PDIF
// bursts. _rate is what one second amounts to, bytes for PCM and samples for the other modes,
// which fits the 1536 that DeliverSpdif adds per burst.
HRESULT CAudioCodecOutputPin::ParseOutputType(const CMediaType* mt) {
    if (mt == nullptr || mt->pbFormat == nullptr || mt->cbFormat < ULONG(kWaveBytes)) return E_FAIL;
    WAVEFORMATEX wave;
    std::memcpy(&wave, mt->pbFormat, sizeof wave);
    _time_units = kUnits;
    _samples_per_second = wave.nSamplesPerSec;
    _bytes_per_second = wave.nAvgBytesPerSec;
    if (mt->subtype == MEDIASUBTYPE_PCM && (wave.wFormatTag == WAVE_FORMAT_PCM || wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE)) {
        _mode = Mode::kPcm;
        _rate = wave.nAvgBytesPerSec;
    } else if (mt->subtype == MEDIASUBTYPE_PCM && wave.wFormatTag == kWaveAc3) {
        _mode = Mode::kSpdif;
        _rate = wave.nSamplesPerSec;
    } else if (mt->subtype == MEDIASUBTYPE_DOLBY_AC3) {
        _mode = Mode::kAc3;
        _rate = wave.nSamplesPerSec;
    } else if (mt->subtype == MEDIASUBTYPE_MPEG1Payload || mt->subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
               mt->subtype == MEDIASUBTYPE_MPEG2_AUDIO) {
        _mode = Mode::kMpeg;
        _rate = wave.nSamplesPerSec;
    } else {
        return E_FAIL;
    }
    // A rate of zero is refused because durations are worked out from it.
    return _rate > 0 ? S_OK : E_FAIL;
}

// About one second of frames, and at least one: 31 for AC-3 and 41 for MPEG at 48000 Hz. For PCM,
// 20 buffers of a twentieth of a second come to the same.
long CAudioCodecOutputPin::GetBufferCount() {
    switch (_mode) {
        case Mode::kAc3: return long(std::max<int64_t>(_samples_per_second / 1536, 1));
        case Mode::kMpeg: return long(std::max<int64_t>(_samples_per_second / 1152, 1));
        default: return 20;
    }
}

// An encoded frame is never split over samples, so DeliverEncoded fails if a frame is longer than
// the size given here.
long CAudioCodecOutputPin::GetBufferSize() {
    switch (_mode) {
        case Mode::kPcm: return long(_bytes_per_second / 20);
        case Mode::kSpdif: return kSpdifBurstBytes;
        case Mode::kAc3: return 3840;
        case Mode::kMpeg: return 1728;
    }
    return 0;
}

HRESULT CAudioCodecOutputPin::DeliverData(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) {
    // Unstamped data is not registered, so the last known position stands.
    if (start >= 0 && PassThru() != nullptr) PassThru()->RegisterMediaTime(start, start + 1);
    return CDynStrmOutputPinBase::DeliverData(data, length, start, discontinuity);
}

HRESULT CAudioCodecOutputPin::DeliverEncoded(const BYTE* data, long length, REFERENCE_TIME start, REFERENCE_TIME stop,
                                             bool discontinuity) {
    CAutoLock guard(&OutputLock());
    if (_delivery_stopped) return S_FALSE;
    // The buffer is released on failure, or an unsent sample would stay pending on the pin.
    if (FAILED(GetBuffer(start, discontinuity)) || _pending.size < length) {
        ReleasePending();
        return E_FAIL;
    }
    long copied = 0;
    CopyToBuffer(data, length, &copied);
    _current_time = stop;
    // Committed at once, even when the buffer is not full, so that each sample carries exactly one
    // frame with its own times.
    CommitBytes(copied, stop);
    return DeliverPending();
}

HRESULT CAudioCodecOutputPin::DeliverSpdif(const BYTE* frame, long length, REFERENCE_TIME start, bool discontinuity) {
    CAutoLock guard(&OutputLock());
    // S_FALSE counts as success in ProcessFrames: the frame is dropped and the stream goes on.
    if (_mode != Mode::kSpdif) return S_FALSE;
    if (start >= 0) {
        _current_time = start;
        // Places the base so that the samples already delivered end at this start; frames without
        // a stamp then follow on from it.
        _time_base = start - DurationOf(_delivered);
    }
    if (FAILED(GetBuffer(_current_time, discontinuity)) || _pending.size < length + 8 ||
        _pending.size < kSpdifBurstBytes || length > kSpdifBurstBytes - 8) {
        ReleasePending();
        return E_FAIL;
    }
    BYTE* out = _pending.data;
    // The IEC 61937 preamble: two sync words, data type 1 for AC-3, and the payload length in
    // bits. A frame of 768 bytes gives 6144; the longest one allowed, 6136 bytes, gives 49088 and
    // still fits 16 bits.
    const uint16_t preamble[4] = {0xF872, 0x4E1F, 0x0001, uint16_t(length * 8)};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = uint8_t(preamble[i]);
        out[2 * i + 1] = uint8_t(preamble[i] >> 8);
    }
    // The burst carries little-endian words; a frame in stream order has its words swapped.
    const bool stream_order = length >= 2 && frame[0] == 0x0B && frame[1] == 0x77;
    // An odd last byte is paired with a zero so that whole words are written.
    for (long i = 0; i < length; i += 2) {
        const BYTE a = frame[i], b = i + 1 < length ? frame[i + 1] : 0;
        out[8 + i] = stream_order ? b : a;
        out[8 + i + 1] = stream_order ? a : b;
    }
    // Rounds an odd length up to the padded word, 767 to 768. The rest of the burst is zeroed,
    // since the buffer may hold old data.
    const long written = 8 + ((length + 1) & ~1L);
    std::memset(out + written, 0, size_t(kSpdifBurstBytes - written));
    // A burst stands for 1536 sample periods whatever the frame's length: 6144 bytes at 4 bytes
    // each, or 32 ms at 48000 Hz.
    _delivered += 1536;
    if (_current_time >= 0) _current_time = _time_base + DurationOf(_delivered);
    CommitBytes(kSpdifBurstBytes, _current_time);
    return DeliverPending();
}

}  // namespace fw::audiohub
