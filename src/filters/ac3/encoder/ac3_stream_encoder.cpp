/*
 * Turns interleaved PCM of arbitrary chunk sizes into whole AC-3 frames. Init() checks the formats
 * and fixes the channel mode and rate codes; Transform() then converts input to doubles in a
 * one-frame buffer, has the core encode it when full, and copies the bytes to the caller. A
 * finished frame that doesn't fit the caller's buffer is held and goes out first on the next call.
 * A call with null data drains the rest by padding the last frame. The buffer fill, the held frame
 * and the frame counters are shared by these steps, so calls on one object must not overlap.
 */
#include "filters/ac3/encoder/ac3_stream_encoder.h"

#include <algorithm>
#include <cstring>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_tables.h"

namespace fw::ac3enc {

namespace {
// Ordered to match the AC-3 bit-rate codes: RateCode() adds 4 to the index, so 64000 is code 4 and
// 448000 is code 15. Inserting or reordering entries would break the codes that
// CheckConfiguration() compares against.
constexpr uint32_t kRates[] = {64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 384000,
                               448000};

// Returns the sample-rate code of the AC-3 header, or -1 for a rate this encoder doesn't take.
int FscodOf(uint32_t rate) {
    switch (rate) {
        case 48000:
            return 0;
        case 44100:
            return 1;
        case 32000:
            return 2;
        default:
            return -1;
    }
}
}  // namespace

Ac3StreamEncoder::Ac3StreamEncoder(Kind kind) : _kind(kind), _core(kind == Kind::kTwoChannel) {}

HRESULT Ac3StreamEncoder::SetParam(LONG id, LONG value) {
    switch (id) {
        case kCmdAc3BitRate:
            // Stored unchecked; a rate missing from kRates is turned down later, by
            // CheckConfiguration().
            _bit_rate = value;
            return S_OK;
        case kCmdAc3DynRange:
            // Switches are stored as true or false, so setting 5 reads back as 1 from GetParam().
            _drc1 = value != 0;
            return S_OK;
        case kCmdAc3DynRange2:
            _drc2 = value != 0;
            return S_OK;
        case kCmdAc3DualMono:
            _dual_mono = value != 0;
            return S_OK;
        case kCmdAc3WordOrder:
            _word_order = value != 0;
            return S_OK;
        case kCmdAc3SurroundMode:
            if (value < 0 || value > 2) return E_STREAM_INVALIDARG;
            _surround = value;
            return S_OK;
        default:
            return E_STREAM_INVALIDARG;
    }
}

HRESULT Ac3StreamEncoder::GetParam(LONG id, LONG* value) const {
    if (!value) return E_POINTER;
    switch (id) {
        case kCmdAc3BitRate:
            *value = _bit_rate;
            return S_OK;
        case kCmdAc3DynRange:
            *value = _drc1;
            return S_OK;
        case kCmdAc3DynRange2:
            *value = _drc2;
            return S_OK;
        case kCmdAc3DualMono:
            *value = _dual_mono;
            return S_OK;
        case kCmdAc3WordOrder:
            *value = _word_order;
            return S_OK;
        case kCmdAc3SurroundMode:
            *value = _surround;
            return S_OK;
        default:
            return E_STREAM_INVALIDARG;
    }
}

int Ac3StreamEncoder::RateCode() const {
    for (int i = 0; i < 12; ++i)
        if (static_cast<uint32_t>(_bit_rate) == kRates[i] && _bit_rate > 0) return i + 4;
    return -1;
}

// Tells two kinds of refusal apart: E_STREAM_INVALIDARG for a channel count this kind never takes,
// E_INVALIDARG for a bit rate or sample rate that doesn't go with it.
HRESULT Ac3StreamEncoder::CheckConfiguration(int channels, uint32_t sample_rate) const {
    if (_kind == Kind::kFiveOne) {
        if (channels != 1 && channels != 2 && channels != 5 && channels != 6) return E_STREAM_INVALIDARG;
    } else if (channels != 1 && channels != 2) {
        return E_STREAM_INVALIDARG;
    }
    const int code = RateCode();
    const int fscod = FscodOf(sample_rate);
    if (code < 0 || fscod < 0) return E_INVALIDARG;
    if (_kind == Kind::kFiveOne) {
        if (fscod != 0) return E_INVALIDARG;
        // As bit rates, mono takes 64, 96 or 128 kbit/s, stereo 128, 192 or 256, and five or six
        // channels 384 or 448.
        if (channels == 1 && code != 4 && code != 6 && code != 8) return E_INVALIDARG;
        if (channels == 2 && code != 8 && code != 10 && code != 12) return E_INVALIDARG;
        if (channels > 4 && code != 14 && code != 15) return E_INVALIDARG;
    } else {
        // The two-channel kind is looser: mono from 64 to 256 kbit/s, stereo from 128 up to the
        // end of the table.
        if (channels == 1 && (code < 4 || code > 12)) return E_INVALIDARG;
        if (channels == 2 && code < 8) return E_INVALIDARG;
    }
    return S_OK;
}

// Gives the largest frame for the current bit rate, fit for sizing buffers, or 0 if either rate is
// unsupported. At 48 kHz and 448 kbit/s that is 896 words, 1792 bytes.
int Ac3StreamEncoder::FrameBytes(uint32_t sample_rate) const {
    const int code = RateCode();
    const int fscod = FscodOf(sample_rate);
    if (code < 0 || fscod < 0) return 0;
    // The odd frame-size code is the larger frame at 44.1 kHz.
    return static_cast<int>(ac3::FrameWords(fscod, 2 * code + (fscod == 1 ? 1 : 0))) * 2;
}

HRESULT Ac3StreamEncoder::GetInfo(int* input_bytes, int* reserved1, int* output_bytes, int* reserved2) const {
    if (!_configured) return E_STREAM_WRONG_STATE;
    if (input_bytes) *input_bytes = _format.nChannels * (_format.wBitsPerSample / 8) * kSamplesPerFrame;
    if (output_bytes) *output_bytes = FrameBytes(_format.nSamplesPerSec);
    if (reserved1) *reserved1 = 0;
    if (reserved2) *reserved2 = 0;
    return S_OK;
}

// Bit rate code, channel mode and surround mode are fixed here until the next Init(), so those
// parameters must be set beforehand. Dynamic range and word order are read again for each frame.
HRESULT Ac3StreamEncoder::Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                            int64_t first_frame) {
    if (!input_format || !output_format || input_size <= 17 || output_size <= 17) return E_STREAM_INVALIDARG;
    WAVEFORMATEX in{}, out{};
    // 18 bytes is a wave format without its extension. Copying them also avoids relying on the
    // caller's alignment.
    std::memcpy(&in, input_format, 18);
    std::memcpy(&out, output_format, 18);
    // Tag 1 is integer PCM and tag 3 is float. An extensible tag is refused, so callers must put
    // the subformat's tag in its place first.
    if (in.wFormatTag != 1 && in.wFormatTag != 3) return E_STREAM_INVALIDARG;
    if (out.wFormatTag != kWaveFormatAc3) return E_STREAM_INVALIDARG;
    if (in.wBitsPerSample != 16 && in.wBitsPerSample != 24 && in.wBitsPerSample != 32) return E_STREAM_INVALIDARG;
    if (in.wFormatTag == 3 && in.wBitsPerSample != 32) return E_STREAM_INVALIDARG;
    if (in.nSamplesPerSec != out.nSamplesPerSec || in.nChannels != out.nChannels) return E_STREAM_INVALIDARG;
    if (_kind == Kind::kFiveOne && in.nSamplesPerSec != 48000) return E_STREAM_INVALIDARG;
    if (FscodOf(in.nSamplesPerSec) < 0) return E_STREAM_INVALIDARG;
    const int ch = in.nChannels;
    if (ch != 1 && ch != 2 && ch != 5 && ch != 6) return E_STREAM_INVALIDARG;
    if (_kind == Kind::kTwoChannel && ch > 2) return E_STREAM_INVALIDARG;
    // Refusals above this line leave an earlier configuration usable; from here on a failure
    // leaves the encoder unconfigured, and Transform() and GetInfo() answer with
    // E_STREAM_WRONG_STATE.
    _configured = false;
    if (CheckConfiguration(ch, in.nSamplesPerSec) != S_OK) return E_INVALIDARG;
    _format = in;
    _rate_code = RateCode();
    _fscod = FscodOf(in.nSamplesPerSec);
    _bytes_per_sample = in.wBitsPerSample / 8;
    _lfe = ch == 6;
    // The AC-3 channel modes: 1 is mono, 2 is stereo, 0 is two independent mono programmes, 7 is
    // three front and two surround channels. The low-frequency channel is flagged apart, so five
    // and six channels share mode 7.
    _acmod = ch == 1 ? 1 : ch == 2 ? (_dual_mono ? 0 : 2) : 7;
    // The caller picks the starting number, and CopyOut() counts up from it for each frame handed
    // over.
    _frame_total = first_frame;
    Reset();
    const CoreResult reset = _core.Command(kCommandReset, nullptr, 0);
    if (reset.status >> 16) return E_STREAM_FAIL;
    _core.SetSurroundMode(_surround);
    _configured = true;
    return S_OK;
}

// Drops buffered input and any held frame without encoding or delivering it, so drain first if
// they matter. The configuration and _frame_total survive, which lets encoding go on with
// continuous frame numbers.
void Ac3StreamEncoder::Reset() {
    _core.Command(kCommandReset, nullptr, 0);
    _buffered = 0;
    _pending = 0;
    _frames_encoded = 0;
    _words_written = 0;
}

// Appends at _buffered, which counts single values over all channels and not sample frames. There
// is no bounds check: callers must pass no more than what is left of one frame. Integers are
// scaled to the range from -1 up to just below 1, while floats pass through unscaled and
// unclipped.
void Ac3StreamEncoder::Convert(const BYTE* data, int samples) {
    double* out = _pcm.data() + _buffered;
    if (_format.wFormatTag == 3) {
        for (int i = 0; i < samples; ++i) {
            float f;
            std::memcpy(&f, data + 4 * i, 4);
            out[i] = f;
        }
    } else if (_bytes_per_sample == 2) {
        for (int i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8) * (1.0 / 32768.0);
    } else if (_bytes_per_sample == 3) {
        for (int i = 0; i < samples; ++i) {
            const BYTE* p = data + 3 * i;
            // Moving the 24 bits to the top and shifting back down extends the sign: bytes 00 00
            // 80 become -8388608, hence -1.0.
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
            out[i] = v * (1.0 / 8388608.0);
        }
    } else {
        for (int i = 0; i < samples; ++i) {
            int32_t v;
            std::memcpy(&v, data + 4 * i, 4);
            out[i] = v * (1.0 / 2147483648.0);
        }
    }
    _buffered += samples;
}

// Needs a full frame in _pcm and no held frame, since it overwrites _frame. On success it empties
// the input buffer and leaves the bytes pending for CopyOut(); on failure the counters and
// _buffered are untouched.
HRESULT Ac3StreamEncoder::EncodeFrame() {
    const int ch = _format.nChannels;
    double* slots[kSlots] = {};
    int16_t strides[kSlots] = {};
    int16_t offsets[kSlots] = {};
    // The row is the channel count, the column the core's channel slot, the value the position in
    // the interleaved input, and -1 an unused slot. With six channels, input order left, right,
    // centre, LFE, surrounds becomes left, centre, right, surrounds, LFE. Init() admits only 1, 2,
    // 5 and 6 channels, so the empty rows are never used.
    static constexpr int kRoute[7][kSlots] = {{},
                                              {-1, 0, -1, -1, -1, -1},
                                              {0, -1, 1, -1, -1, -1},
                                              {},
                                              {},
                                              {0, 2, 1, 3, 4, -1},
                                              {0, 2, 1, 4, 5, 3}};
    for (int s = 0; s < kSlots; ++s) {
        const int source = kRoute[ch][s];
        if (source < 0) continue;
        // Nothing is de-interleaved: each slot starts at its own channel and steps over the others
        // by the stride.
        slots[s] = _pcm.data() + source;
        strides[s] = static_cast<int16_t>(ch);
    }
    int frmsizecod = 2 * _rate_code;
    if (_fscod == 1) {
        // 44.1 kHz frames alternate between two sizes to keep the nominal rate.
        const int64_t due = (_frames_encoded + 1) * _bit_rate * kSamplesPerFrame / (44100LL * 16);
        if (_words_written + ac3::FrameWords(1, frmsizecod) < due) frmsizecod += 1;
    }
    CoreParams params;
    params.samples = slots;
    params.strides = strides;
    params.offsets = offsets;
    params.mode = static_cast<uint16_t>(_acmod | (_lfe ? kModeLfe : 0) | (_drc2 ? kModeDynRange2 : 0) |
                                        (_drc1 ? kModeDynRange : 0) | (_fscod << kModeFscodShift));
    params.output = _frame.data();
    params.rate = static_cast<uint16_t>(frmsizecod << 8);
    params.flags = _lfe ? kFlagLfeLowPass : 0;
    const CoreResult result = _core.Command(kCommandEncode, &params, 0);
    // A non-zero upper half of the status means failure; a missing or empty descriptor is treated
    // the same way.
    if ((result.status >> 16) != 0 || !result.descriptor || result.descriptor->words == 0) return E_STREAM_INVALIDARG;
    const int words = result.descriptor->words;
    ++_frames_encoded;
    _words_written += words;
    if (_word_order == 0) {
        // AC-3 byte order: the most significant byte of each word first.
        for (int i = 0; i < words; ++i) {
            // The whole word is read before its two bytes are overwritten, which is what allows
            // the swap to be done in place.
            const uint16_t w = _frame[i];
            reinterpret_cast<BYTE*>(_frame.data())[2 * i] = static_cast<BYTE>(w >> 8);
            reinterpret_cast<BYTE*>(_frame.data())[2 * i + 1] = static_cast<BYTE>(w);
        }
    } else {
        for (int i = 0; i < words; ++i) {
            const uint16_t w = _frame[i];
            reinterpret_cast<BYTE*>(_frame.data())[2 * i] = static_cast<BYTE>(w);
            reinterpret_cast<BYTE*>(_frame.data())[2 * i + 1] = static_cast<BYTE>(w >> 8);
        }
    }
    _pending = 2 * words;
    _buffered = 0;
    return S_OK;
}

// Returns false only when a held frame doesn't fit; the frame then stays pending whole, as frames
// are never split. *output_length is both input and output: it holds the bytes already in the
// buffer, and new ones are appended after them.
bool Ac3StreamEncoder::CopyOut(BYTE* output, LONG* output_length, LONG capacity) {
    if (_pending == 0) return true;
    if (capacity - *output_length < _pending) return false;
    std::memcpy(output + *output_length, _frame.data(), _pending);
    *output_length += _pending;
    _pending = 0;
    ++_frame_total;
    return true;
}

// With data, consumes input and advances *position and *length as it goes; with null data, drains.
// S_STREAM_OUTPUT_READY asks for another call with more output room,
// S_STREAM_OUTPUT_READY_INPUT_DONE says the same when less than one sample of input is left, and
// S_STREAM_NEED_INPUT means all input was taken.
HRESULT Ac3StreamEncoder::Transform(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_length,
                                 LONG capacity, int64_t* frames) {
    if (!_configured) return E_STREAM_WRONG_STATE;
    if (!output || capacity <= 0 || !output_length) return E_STREAM_INVALIDARG;
    if (data && (!position || !length || *length < 0 || *position < 0)) return E_STREAM_INVALIDARG;
    if (!data && length && *length != 0) return E_STREAM_INVALIDARG;
    auto done = [&](HRESULT hr) {
        if (frames) *frames = _frame_total;
        return hr;
    };
    // The held frame goes out before any new input is touched, because EncodeFrame() would
    // overwrite it.
    if (!CopyOut(output, output_length, capacity)) return done(S_STREAM_OUTPUT_READY);
    const int ch = _format.nChannels;
    const int bps = _bytes_per_sample;
    const int frame_samples = ch * kSamplesPerFrame;
    if (data) {
        // Compares bytes on hand, buffered plus new, with one frame. The 64-bit arithmetic keeps
        // the sum from overflowing for large inputs.
        while ((*length + static_cast<int64_t>(_buffered) * bps) >= static_cast<int64_t>(frame_samples) * bps) {
            const int need = frame_samples - _buffered;
            const int buffered_before = _buffered;
            Convert(data + *position, need);
            const HRESULT hr = EncodeFrame();
            if (FAILED(hr)) {
                // *position and *length haven't moved yet, so restoring the fill level lets the
                // caller offer the same input again.
                _buffered = buffered_before;
                return done(hr);
            }
            *position += need * bps;
            *length -= need * bps;
            if (!CopyOut(output, output_length, capacity)) {
                return done(*length >= bps ? S_STREAM_OUTPUT_READY : S_STREAM_OUTPUT_READY_INPUT_DONE);
            }
        }
        // The loop has ended, so what remains is less than the free part of the frame and
        // Convert() stays within the buffer.
        const int whole = *length / bps;
        Convert(data + *position, whole);
        *position += *length;
        *length = 0;
        return done(S_STREAM_NEED_INPUT);
    }
    // Drain: fill the frame by repeating the last whole sample frame.
    _buffered -= _buffered % ch;
    // An empty buffer produces no padding frame, so draining again after the end is harmless and
    // returns S_OK.
    if (_buffered == 0) return done(S_OK);
    // Each channel repeats its own last value. With 2000 stereo values buffered, even positions
    // copy index 1998 and odd ones 1999.
    for (int i = _buffered; i < frame_samples; ++i) _pcm[i] = _pcm[_buffered - ch + (i % ch)];
    _buffered = frame_samples;
    const HRESULT hr = EncodeFrame();
    if (FAILED(hr)) {
        // Unlike the path with data, a failed drain discards the remainder, so the next drain ends
        // with S_OK.
        _buffered = 0;
        return done(hr);
    }
    if (!CopyOut(output, output_length, capacity)) return done(S_STREAM_OUTPUT_READY);
    return done(S_OK);
}

}  // namespace fw::ac3enc
