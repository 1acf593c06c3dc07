/*
 * Finds MPEG audio headers in memory and converts them between the stream's bytes, one packed word
 * and the wave format blocks. Reading a header fills the word, and the rate, length and format
 * functions work from that word alone, with the bit-rate and sampling tables shared with the frame
 * walker. Functions that write a word start from the caller's value and replace only the fields
 * they know, so it must be initialised beforehand.
 */
#include "common/codec/mpa_header.h"

#include <algorithm>

#include "common/codec/mpa_frame.h"

namespace fw {

namespace {

// Kbit/s of a bit-rate index in the table of a header's ID and layer field; 0 for layer 0.
int RateOf(uint32_t id, uint32_t layer, uint32_t index) {
    // The layer field counts backwards (3 is layer I), hence the subtraction. ID 0 is looked up as
    // version 2.
    return layer == 0 ? 0 : MpaBitRateOf(id == 1 ? 1 : 2, 4 - static_cast<int>(layer), static_cast<int>(index));
}

// Twelve sync bits are required here, one more than in MpaFrameOf, so MPEG 2.5 headers are passed
// over. Rate index 15 and sampling index 3 are refused too, which weeds out many chance matches.
bool IsCandidate(const uint8_t* p) {
    return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0 && (p[2] & 0xF0) != 0xF0 && (p[2] & 0x0C) != 0x0C;
}

// ID and sampling-frequency index for a rate.
void RateToIndex(uint32_t rate, uint32_t* id, uint32_t* index) {
    switch (rate) {
        case 16000: *id = 0, *index = 2; break;
        case 22050: *id = 0, *index = 0; break;
        case 24000: *id = 0, *index = 1; break;
        case 32000: *id = 1, *index = 2; break;
        case 48000: *id = 1, *index = 1; break;
        // Any rate not listed, 44100 among them, becomes MPEG-1 with index 0.
        default: *id = 1, *index = 0; break;
    }
}

}  // namespace

const uint8_t* FindMpaFrameStart(const uint8_t* data, size_t* length) {
    if (data == nullptr || length == nullptr || *length < 4) return nullptr;
    // Four bytes must remain although the test looks at three, because ReadMpaHeader goes on to
    // read the fourth.
    for (size_t i = 0; i + 4 <= *length; ++i) {
        if (IsCandidate(data + i)) {
            *length -= i;
            return data + i;
        }
    }
    return nullptr;
}

HRESULT ReadMpaHeader(const uint8_t** data, size_t* length, uint32_t* header, uint32_t* frame_length) {
    if (data == nullptr || length == nullptr || header == nullptr) return E_POINTER;
    size_t remaining = *length;
    const uint8_t* start = FindMpaFrameStart(*data, &remaining);
    // On this failure the caller's pointer, length and header are all left as they were.
    if (start == nullptr) return kNoFrameStart;
    *data = start;
    *length = remaining;
    const uint32_t b1 = start[1], b2 = start[2], b3 = start[3];
    uint32_t w = *header;
    w = MpaSet(w, kMpaId, (b1 >> 3) & 1);
    w = MpaSet(w, kMpaLayer, (b1 >> 1) & 3);
    w = MpaSet(w, kMpaProtection, b1 & 1);
    w = MpaSet(w, kMpaBitRateIndex, b2 >> 4);
    w = MpaSet(w, kMpaSampleRateIndex, (b2 >> 2) & 3);
    w = MpaSet(w, kMpaPadding, (b2 >> 1) & 1);
    w = MpaSet(w, kMpaPrivate, b2 & 1);
    w = MpaSet(w, kMpaMode, b3 >> 6);
    w = MpaSet(w, kMpaModeExtension, (b3 >> 4) & 3);
    w = MpaSet(w, kMpaCopyright, (b3 >> 3) & 1);
    w = MpaSet(w, kMpaOriginal, (b3 >> 2) & 1);
    w = MpaSet(w, kMpaEmphasis, b3 & 3);
    *header = w;
    if (frame_length != nullptr) {
        const int64_t expected = MpaFrameBytes(w);
        const int64_t have = static_cast<int64_t>(remaining);
        int64_t result = expected;
        if (have < expected) {
            // The computed length is checked against the data only if more than four bytes follow
            // the frame; otherwise it stands as computed.
            result = have;
        } else if (expected >= 4 && expected < have - 4) {
            // A window that would start before the frame (free format) is never searched.
            size_t window = static_cast<size_t>(std::min<int64_t>(have - expected + 4, 32));
            window = std::min(window, static_cast<size_t>(have - (expected - 4)));
            // The search begins four bytes before the computed end, so a frame that starts
            // slightly early is found as well. With 417 computed and 1000 bytes present, it covers
            // starts from 413 to 441; a header at 418 makes the length 418. If none is found, 417
            // stays.
            const uint8_t* next = FindMpaFrameStart(start + expected - 4, &window);
            if (next != nullptr) result = next - start;
        }
        *frame_length = static_cast<uint32_t>(result);
    }
    return S_OK;
}

uint32_t MpaBitRate(uint32_t header) {
    return static_cast<uint32_t>(RateOf(MpaGet(header, kMpaId), MpaGet(header, kMpaLayer), MpaGet(header, kMpaBitRateIndex))) *
           1000u;
}

uint32_t MpaSampleRate(uint32_t header) {
    return static_cast<uint32_t>(
        MpaSampleRateOf(MpaGet(header, kMpaId) == 1 ? 1 : 2, static_cast<int>(MpaGet(header, kMpaSampleRateIndex))));
}

uint32_t MpaSamplesPerFrame(uint32_t header) {
    const uint32_t layer = MpaGet(header, kMpaLayer);
    // The field value 3 means layer I, not layer III.
    if (layer == 3) return 384;
    // A layer III frame of the lower sampling frequencies holds one granule.
    return layer == 1 && MpaGet(header, kMpaId) == 0 ? 576 : 1152;
}

uint32_t MpaFrameBytes(uint32_t header) {
    const uint64_t rate = MpaBitRate(header);
    const uint64_t frequency = MpaSampleRate(header);
    // Sampling index 3 has no frequency and would divide by zero below.
    if (frequency == 0) return 0;
    const uint32_t padding = MpaGet(header, kMpaPadding);
    // Evaluation runs left to right, so the quotient is cut to whole 4-byte slots first: 384000
    // bit/s at 44100 Hz gives 104 slots, 416 bytes, or 420 with padding.
    if (MpaGet(header, kMpaLayer) == 3) return static_cast<uint32_t>(12 * rate / frequency * 4 + padding * 4);
    // The length follows the samples a frame holds: half of them in low-rate layer III.
    const uint64_t slots = MpaSamplesPerFrame(header) / 8;
    // Layer III at 64000 bit/s and 22050 Hz has 576 / 8 = 72, and 72 * 64000 / 22050 gives 208, or
    // 209 with padding.
    return static_cast<uint32_t>(slots * rate / frequency + padding);
}

HRESULT MpaHeaderToPcmFormat(uint32_t header, WAVEFORMATEX* format) {
    if (format == nullptr) return E_POINTER;
    *format = PcmWaveFormat(MpaSampleRate(header), 16, MpaGet(header, kMpaMode) == 3 ? 1 : 2);
    return S_OK;
}

HRESULT MpaHeaderToMpegFormat(uint32_t header, MPEG1WAVEFORMAT* format) {
    if (format == nullptr) return E_POINTER;
    // This assigns the whole base block, so the tag and extra size must be set after it.
    MpaHeaderToPcmFormat(header, &format->wfx);
    format->wfx.wFormatTag = 0x50;
    // The 22 bytes are what MPEG1WAVEFORMAT adds to WAVEFORMATEX.
    format->wfx.cbSize = 22;
    const uint32_t layer = MpaGet(header, kMpaLayer);
    // The block uses one bit per layer, 1, 2 and 4 for I, II and III, where the header field
    // counts 3, 2, 1.
    format->fwHeadLayer = layer == 3 ? 1 : layer == 1 ? 4 : 2;
    // The mode becomes a single bit as well: single channel, 3, is stored as 8.
    format->fwHeadMode = static_cast<WORD>(1u << MpaGet(header, kMpaMode));
    format->fwHeadModeExt = static_cast<WORD>(MpaGet(header, kMpaModeExtension));
    format->fwHeadFlags = static_cast<WORD>(MpaGet(header, kMpaPrivate) | MpaGet(header, kMpaCopyright) << 1 |
                                            MpaGet(header, kMpaOriginal) << 2 | MpaGet(header, kMpaProtection) << 3 |
                                            MpaGet(header, kMpaId) << 4);
    format->wHeadEmphasis = static_cast<WORD>(MpaGet(header, kMpaEmphasis));
    format->dwHeadBitrate = MpaBitRate(header);
    return S_OK;
}

HRESULT MpegFormatToMpaHeader(const MPEG1WAVEFORMAT* format, uint32_t* header) {
    if (format == nullptr || header == nullptr) return E_POINTER;
    uint32_t w = *header;
    // A value that combines several layer bits matches neither test and is read as layer II.
    const uint32_t layer = format->fwHeadLayer == 1 ? 3 : format->fwHeadLayer == 4 ? 1 : 2;
    w = MpaSet(w, kMpaLayer, layer);
    uint32_t id = 1, index = 0;
    // The ID comes from the sampling rate, not from the ID bit in fwHeadFlags, and must be known
    // before the bit-rate search, whose table depends on it.
    RateToIndex(format->wfx.nSamplesPerSec, &id, &index);
    w = MpaSet(w, kMpaId, id);
    w = MpaSet(w, kMpaSampleRateIndex, index);
    const WORD mode = format->fwHeadMode;
    w = MpaSet(w, kMpaMode, mode == 2 ? 1 : mode == 4 ? 2 : mode == 8 ? 3 : 0);
    // MpaHeaderToMpegFormat writes 0 to 3; the second value of each case is accepted as an
    // equivalent, and other values leave the field unchanged.
    switch (format->fwHeadModeExt) {
        case 0: case 4: w = MpaSet(w, kMpaModeExtension, 0); break;
        case 1: case 8: w = MpaSet(w, kMpaModeExtension, 1); break;
        case 2: case 12: w = MpaSet(w, kMpaModeExtension, 2); break;
        case 3: case 16: w = MpaSet(w, kMpaModeExtension, 3); break;
        default: break;
    }
    const WORD flags = format->fwHeadFlags;
    w = MpaSet(w, kMpaPrivate, flags & 1);
    w = MpaSet(w, kMpaCopyright, (flags >> 1) & 1);
    w = MpaSet(w, kMpaOriginal, (flags >> 2) & 1);
    w = MpaSet(w, kMpaProtection, (flags >> 3) & 1);
    // Padding varies from frame to frame and the format block has no field for it.
    w = MpaSet(w, kMpaPadding, 0);
    w = MpaSet(w, kMpaEmphasis, format->wHeadEmphasis & 3);
    uint32_t rate_index = 0;
    for (uint32_t i = 1; i < 15; ++i) {
        const uint32_t rate = static_cast<uint32_t>(RateOf(id, layer, i));
        // The bit rate may be given in kbit/s or bit/s: for MPEG-1 layer III both 128 and 128000
        // give index 9. Without a match the index stays 0, the code of free format.
        if (rate != 0 && (format->dwHeadBitrate == rate || format->dwHeadBitrate == rate * 1000u)) {
            rate_index = i;
            break;
        }
    }
    w = MpaSet(w, kMpaBitRateIndex, rate_index);
    *header = w;
    return S_OK;
}

HRESULT WaveFormatToMpaHeader(const WAVEFORMATEX* format, uint32_t* header) {
    if (format == nullptr || header == nullptr) return E_POINTER;
    // Both tests come before the cast, as a smaller block would not hold the fields read through
    // it.
    if (format->wFormatTag == 0x50 && format->cbSize == 22) {
        return MpegFormatToMpaHeader(reinterpret_cast<const MPEG1WAVEFORMAT*>(format), header);
    }
    // A plain format tells only channels and sampling rate, so layer, bit rate and the rest keep
    // the caller's values. Any channel count other than 2 becomes single channel.
    uint32_t w = MpaSet(*header, kMpaMode, format->nChannels == 2 ? 0 : 3);
    uint32_t id = 1, index = 0;
    RateToIndex(format->nSamplesPerSec, &id, &index);
    w = MpaSet(w, kMpaId, id);
    w = MpaSet(w, kMpaSampleRateIndex, index);
    *header = w;
    return S_OK;
}

}  // namespace fw
