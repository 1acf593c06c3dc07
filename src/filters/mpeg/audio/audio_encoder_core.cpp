/*
 * Encodes PCM to MPEG audio frames through a library loaded at run time, taking input and giving
 * output in pieces of any size. CAudLIICompCtrl gathers input until a frame is full and hands it
 * to its CAudLIICodecCtrlE, which calls the library. The library returns the coded frame through a
 * callback, which finds the core by its slot number in a shared table and leaves the bytes in the
 * core's pending buffer. BuildHeader has to succeed before Open, and Open before Encode.
 */
#include "filters/mpeg/audio/audio_encoder_core.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/codec/mpa_header.h"
#include "common/interfaces/mpeg_codec.h"

namespace fw::mpeg {
namespace {

// The table of live encoders. An entry is non-null from the moment Open claims it until the
// control's destructor frees it, and is read and written under lock.
struct Slots {
    std::mutex lock;
    CAudLIICompCtrl* cores[kEncoderSlots] = {};
};

Slots& TheSlots() {
    // Built at the first call; the language makes that safe when several threads arrive at once.
    static Slots slots;
    return slots;
}

// The callback's arguments carry nothing that tells which encoder called, so the slot number is
// compiled in: each slot has a function of its own.
template <int N>
int WriteToSlot(const uint8_t* bytes, const int32_t* length) {
    CAudLIICompCtrl* core;
    {
        // The lock covers only the lookup, so encoders in different slots do not hold each other
        // up while copying.
        std::lock_guard<std::mutex> guard(TheSlots().lock);
        core = TheSlots().cores[N];
    }
    if (core != nullptr && bytes != nullptr && length != nullptr) core->TakeFrame(bytes, *length);
    return 0;
}

// Entry N must be the function for slot N, or frames would end up in another encoder's buffer.
constexpr audrel::WriteCallback kWriteCallbacks[kEncoderSlots] = {
    &WriteToSlot<0>, &WriteToSlot<1>, &WriteToSlot<2>, &WriteToSlot<3>, &WriteToSlot<4>,
    &WriteToSlot<5>, &WriteToSlot<6>, &WriteToSlot<7>, &WriteToSlot<8>, &WriteToSlot<9>,
};

// Bit rates (bit/s) by header index for layer II single channel, layer II two channels and layer I;
// 0 where the index is not allowed.
constexpr int kLayer2Single[15] = {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000};
constexpr int kLayer2Double[15] = {0, 0, 0, 0, 64000, 0, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
                                   320000, 384000};

int BitRateIndex(int layer, bool single, int bit_rate) {
    for (int i = 1; i < 15; ++i) {
        const int rate = layer == 1 ? 32000 * i : single ? kLayer2Single[i] : kLayer2Double[i];
        // The zero entries mark forbidden indexes; without the first test a bit rate of 0 would
        // match one of them.
        if (rate != 0 && rate == bit_rate) return i;
    }
    return 0;
}

}  // namespace

int EncoderSlotsInUse() {
    std::lock_guard<std::mutex> guard(TheSlots().lock);
    return int(std::count_if(std::begin(TheSlots().cores), std::end(TheSlots().cores),
                             [](const CAudLIICompCtrl* c) { return c != nullptr; }));
}

// ---- Codec controls ----

CAudLIICodecCtrl::~CAudLIICodecCtrl() = default;

int CAudLIICodecCtrl::Load() {
    if (!_loaded) {
        if (!_companion.Load(audrel::kCompanionFile)) return 0;
        _loaded = true;
    }
    return 1;
}

CAudLIICodecCtrlE::~CAudLIICodecCtrlE() {
    // Closing comes before the slot is freed, so a callback during the close cannot reach a core
    // that has just claimed the same slot.
    Close();
    std::lock_guard<std::mutex> guard(TheSlots().lock);
    TheSlots().cores[_slot] = nullptr;
}

int CAudLIICodecCtrlE::Load() {
    // The companion is loaded ahead of the encoder library; if it fails, the library is not tried.
    if (CAudLIICodecCtrl::Load() == 0) return 0;
    // Every slot uses the one library: its encodings are kept apart by their parameter blocks, so no
    // instance needs a copy of its own.
    if (_library.Handle() == nullptr && !_library.Load(audrel::kLibraryFile)) return 0;
    _init = reinterpret_cast<audrel::InitFunction>(GetProcAddress(_library.Handle(), "audrel_init"));
    _encode = reinterpret_cast<audrel::EncodeFunction>(GetProcAddress(_library.Handle(), "audrel_encode"));
    _close = reinterpret_cast<audrel::CloseFunction>(GetProcAddress(_library.Handle(), "audrel_close"));
    // A library that lacks any of the three functions counts as not loaded.
    return _init != nullptr && _encode != nullptr && _close != nullptr ? 1 : 0;
}

int CAudLIICodecCtrlE::Initialise(uint32_t header, int32_t* samples_per_frame, int fast) {
    const uint8_t channel_byte = MpaGet(header, kMpaMode) == 3 ? 64 : 134;
    const int rate_index = int(MpaGet(header, kMpaSampleRateIndex));
    // With the same settings and no Close since, the running encoding is kept and only the stored
    // frame size is reported.
    if (_initialised && fast == _last_fast && channel_byte == _parameters.bytes[4] && rate_index == _last_rate_index &&
        header == _last_header) {
        *samples_per_frame = _samples_per_frame;
        return 0;
    }
    Close();
    _parameters = audrel::ParameterBlock{{1, 0, 0, 0, channel_byte, 0}};
    _last_fast = fast;
    _last_rate_index = rate_index;
    _last_header = header;
    // The library is given the addresses of these members, not of locals, so they remain valid
    // after this call; Encode and Close pass the same parameter block again.
    _header_word = header;
    const int result = _init(kWriteCallbacks[_slot], &_header_word, &_parameters, &_samples_per_frame, fast);
    // _initialised stays false after a failure, so Close will not call the library for an encoding
    // that did not start.
    if (result != 0) return result;
    _initialised = true;
    *samples_per_frame = _samples_per_frame;
    return 0;
}

int CAudLIICodecCtrlE::Encode(const uint32_t* header, const audrel::PcmFrame* pcm) {
    const audrel::EncodeSetup setup{header, &_parameters};
    return _encode(&setup, pcm, &_work_area);
}

void CAudLIICodecCtrlE::Close() {
    if (_initialised && _close != nullptr) _close(&_parameters);
    _initialised = false;
}

// ---- The core ----

CAudLIICompCtrl::CAudLIICompCtrl() = default;

CAudLIICompCtrl::~CAudLIICompCtrl() {
    // The control is destroyed here by hand, while the core's buffers still exist for a callback
    // that arrives during the close.
    CloseCore();
    _control.reset();
}

// Returns 1 when the header is built and 0 when a value is not supported. Both count as success to
// SUCCEEDED, so a caller has to compare the value itself. The members are set only after every
// check, so a refusal leaves an earlier header in force.
HRESULT CAudLIICompCtrl::BuildHeader(int sample_rate, int bit_rate, int layer, int mode, int fast, bool protection) {
    if (_open) return E_STREAM_WRONG_STATE;
    uint32_t word = 0;
    int rate_index;
    switch (sample_rate) {
        case 44100: rate_index = 0; break;
        case 48000: rate_index = 1; break;
        case 32000: rate_index = 2; break;
        default: return 0;
    }
    word = MpaSet(word, kMpaSampleRateIndex, uint32_t(rate_index));
    word = MpaSet(word, kMpaId, 1);
    const int coded_layer = layer == 1 ? 1 : 2;
    word = MpaSet(word, kMpaLayer, coded_layer == 1 ? 3 : 2);
    // The bit is inverted in the header: 0 means that a checksum is present.
    word = MpaSet(word, kMpaProtection, protection ? 0 : 1);
    word = MpaSet(word, kMpaMode, uint32_t(mode & 3));
    const int channels = (mode & 3) == 3 ? 1 : 2;
    const int index = BitRateIndex(coded_layer, channels == 1, bit_rate);
    if (index == 0) return 0;
    word = MpaSet(word, kMpaBitRateIndex, uint32_t(index));
    _header = word;
    _channels = channels;
    _fast = fast;
    const int factor = coded_layer == 1 ? 48 : 144;
    // Rounded up to cover a frame with padding: layer II at 192000 bit/s and 44100 Hz gives 626.9,
    // so 627; at 48000 Hz it is exactly 576.
    _max_frame_length = int((int64_t(factor) * bit_rate + sample_rate - 1) / sample_rate);
    _header_built = true;
    return 1;
}

HRESULT CAudLIICompCtrl::Open() {
    if (_open || !_header_built) return E_STREAM_WRONG_STATE;
    // The control and its slot survive CloseCore, so opening again skips the search and the
    // loading.
    if (!_control) {
        std::unique_lock<std::mutex> guard(TheSlots().lock);
        int slot = -1;
        for (int i = 0; i < kEncoderSlots && slot < 0; ++i) {
            if (TheSlots().cores[i] == nullptr) slot = i;
        }
        if (slot < 0) return E_STREAM_FAIL;
        // Claimed under the same lock as the search, so two cores cannot take one slot.
        TheSlots().cores[slot] = this;
        // Must be released before the control exists: its destructor takes this same mutex, and a
        // failed Load would otherwise deadlock.
        guard.unlock();
        auto control = std::make_unique<CAudLIICodecCtrlE>(slot);
        if (control->Load() == 0) return E_STREAM_FAIL;  // the control's destruction frees the slot
        _control = std::move(control);
    }
    int32_t samples = 0;
    // A full frame of 16-bit samples has to fit the staging buffer, since Encode fills it up to
    // that size.
    if (_control->Initialise(_header, &samples, _fast) != 0 || samples <= 0 ||
        size_t(samples) * size_t(_channels) * 2 > kStagingBytes) {
        return E_STREAM_FAIL;
    }
    _samples_per_frame = samples;
    _staged = 0;
    _pending_bytes = 0;
    _open = true;
    return S_OK;
}

void CAudLIICompCtrl::CloseCore() {
    if (_open && _control) _control->Close();
    _staged = 0;
    _pending_bytes = 0;
    _open = false;
}

// Runs inside the library's encode call. The bytes are copied because they are the library's; the
// length is held between 0 and the buffer's size, and a frame still pending would be overwritten.
void CAudLIICompCtrl::TakeFrame(const uint8_t* bytes, int32_t length) {
    const size_t n = std::min(size_t(std::max(length, 0)), kPendingBytes);
    std::memcpy(_pending, bytes, n);
    _pending_bytes = n;
}

// All or nothing: if the frame does not fit, it stays pending, the position does not move and the
// result is false. With nothing pending the result is true.
bool CAudLIICompCtrl::MovePending(uint8_t* output, LONG* output_position, LONG output_size) {
    if (_pending_bytes == 0) return true;
    if (LONG(_pending_bytes) > output_size - *output_position) return false;
    std::memcpy(output + *output_position, _pending, _pending_bytes);
    *output_position += LONG(_pending_bytes);
    _pending_bytes = 0;
    return true;
}

HRESULT CAudLIICompCtrl::EncodeStaged() {
    const audrel::PcmFrame pcm{_channels, _samples_per_frame, reinterpret_cast<const int16_t*>(_staging)};
    const int result = _control->Encode(&_header, &pcm);
    // The staged input is used up even when the encoding fails.
    _staged = 0;
    return result == 0 ? S_OK : E_STREAM_INVALIDARG;
}

// Input with a position feeds data; null input with length 0 marks the end and flushes the last
// partial frame. After an output-ready result the caller makes room and calls again.
HRESULT CAudLIICompCtrl::Encode(const uint8_t* input, LONG* position, LONG* length, uint8_t* output,
                                LONG* output_position, LONG output_size, int* frames) {
    if (!_open || !_control) return kNotOpen;
    if (output == nullptr || output_size == 0 || output_position == nullptr) return E_STREAM_INVALIDARG;
    LONG none = 0;
    if (length == nullptr) length = &none;
    if ((input != nullptr && position == nullptr) || (input == nullptr && *length != 0)) return E_STREAM_INVALIDARG;
    int count_store = 0;
    int& count = frames != nullptr ? *frames : count_store;
    count = 0;
    // A frame left over from the last call goes out first, since the next callback would overwrite
    // it.
    if (_pending_bytes > 0) {
        if (!MovePending(output, output_position, output_size)) return S_STREAM_OUTPUT_READY;
        count = 1;
    }
    if (*length == 0 && _staged == 0) return input != nullptr ? S_STREAM_NEED_INPUT : S_OK;
    const size_t frame_bytes = size_t(FrameBytes());
    // With frames of 4608 bytes, 1000 staged and 10000 new, there are two whole frames: the first
    // takes 3608 bytes, the second 4608, and 1784 are staged for later. With null input this is 0,
    // so the loop does not touch input.
    const size_t whole = (_staged + size_t(*length)) / frame_bytes;
    for (size_t i = 0; i < whole; ++i) {
        const size_t take = frame_bytes - _staged;
        std::memcpy(_staging + _staged, input + *position, take);
        _staged += take;
        const HRESULT hr = EncodeStaged();
        if (FAILED(hr)) return hr;
        *position += LONG(take);
        *length -= LONG(take);
        // The input of this frame is already used up and its position advanced; only the coded
        // bytes wait for room.
        if (!MovePending(output, output_position, output_size)) {
            return input != nullptr && *length == 0 ? S_STREAM_OUTPUT_READY_INPUT_DONE : S_STREAM_OUTPUT_READY;
        }
        ++count;
    }
    if (input != nullptr) {
        // Less than a frame is left after the loop, so it fits in the staging buffer.
        std::memcpy(_staging + _staged, input + *position, size_t(*length));
        _staged += size_t(*length);
        *position += *length;
        *length = 0;
        return S_STREAM_NEED_INPUT;
    }
    // The end: the last frame is filled up by repeating its last whole sample frame.
    const size_t sample_frame = size_t(_channels) * 2;
    // Rounds up to a whole sample frame: for stereo, 4 bytes each, 10 staged bytes count as 12.
    _staged = (_staged + sample_frame - 1) / sample_frame * sample_frame;
    if (_staged > 0) {
        for (size_t at = _staged; at < frame_bytes; at += sample_frame) {
            std::memcpy(_staging + at, _staging + _staged - sample_frame, sample_frame);
        }
        const HRESULT hr = EncodeStaged();
        if (FAILED(hr)) return hr;
        // If there is no room, the next call with null input delivers the pending frame and, with
        // nothing staged, returns S_OK.
        if (!MovePending(output, output_position, output_size)) return S_STREAM_OUTPUT_READY;
        ++count;
    }
    return S_OK;
}

}  // namespace fw::mpeg
