/*
 * Cuts a byte stream into audio frames. The MPEG audio, PCM and AC-3 parsers each describe the
 * frame found in a given block through a FrameDescriptor and remember the header or format they
 * work with. CCacheDynParser stores incoming bytes between _read and _write and runs its parser
 * over them: Reserve comes first, then Append, NextUnit and Consume in turn. Units are returned as
 * pointers into its buffer, so moving or discarding bytes is refused while _readers is above zero.
 */
#include "common/codec/data_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tlvnDataParser {

HRESULT CMPAParser::ParseFormat(const uint8_t* data, size_t length) {
    const HRESULT hr = header.Read(&data, &length);
    if (FAILED(hr)) return hr;
    return header.ToPcmFormat(&format);
}

// Describes the frame even when its end is not in the data yet. *next_frame becomes 1 only when
// another frame start follows exactly at the computed end, which confirms the length.
HRESULT CMPAParser::ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) {
    if (frame == nullptr || next_frame == nullptr) return E_POINTER;
    *next_frame = 0;
    frame->block_align = 0;
    const HRESULT hr = header.Read(&data, &length);
    if (FAILED(hr)) {
        frame->start = nullptr;
        frame->length = frame->sync = frame->samples = 0;
        return hr;
    }
    frame->start = data;
    frame->length = header.FrameBytes();
    frame->sync = 1;
    frame->samples = header.SamplesPerFrame();
    if (frame->length != 0 && length >= frame->length) {
        size_t rest = length - frame->length;
        const uint8_t* next = fw::FindMpaFrameStart(data + frame->length, &rest);
        if (next == data + frame->length) *next_frame = 1;
    }
    return S_OK;
}

HRESULT CMPAParser::FindSync(const uint8_t** data, size_t* length) {
    if (data == nullptr) return E_POINTER;
    *data = fw::FindMpaFrameStart(*data, length);
    return *data != nullptr ? S_OK : E_FAIL;
}

HRESULT CPCMParser::ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) {
    if (frame == nullptr || next_frame == nullptr) return E_POINTER;
    *next_frame = 0;
    // Without a block alignment there is no sample size to cut by.
    if (format.nBlockAlign == 0) {
        *frame = FrameDescriptor{};
        return E_UNEXPECTED;
    }
    frame->start = data;
    // Cuts to whole sample blocks: 1003 bytes with a block alignment of 4 give 250 samples and
    // 1000 bytes, and the last 3 are left over. Less than one block still succeeds, with 0
    // samples, which NextUnit treats as no unit.
    frame->samples = static_cast<uint32_t>(length / format.nBlockAlign);
    frame->length = frame->samples * format.nBlockAlign;
    frame->sync = 0;
    frame->block_align = format.nBlockAlign;
    return S_OK;
}

namespace {

constexpr size_t kAc3HeaderCopy = 32;  // enough for the longest bit stream information

// The first sync word in either word order whose rate byte is one a frame can have; stops 5 bytes
// before the end.
const uint8_t* FindAc3SyncEitherOrder(const uint8_t* data, size_t length, bool* swapped) {
    // The rate byte is the fifth of the frame, and swapping the bytes of each word moves it to the
    // sixth; the bound keeps both readable.
    for (size_t i = 0; i + 5 < length; ++i) {
        uint8_t rate;
        if (data[i] == 0x0B && data[i + 1] == 0x77)
            rate = data[i + 4];
        else if (data[i] == 0x77 && data[i + 1] == 0x0B)
            rate = data[i + 5];
        else
            continue;
        // Below 192 the top two bits are not 3, and the low six bits must index the frame size
        // tables. 0x1C passes as codes 0 and 28; 0xC0 and 0x26 do not. This drops many chance
        // matches of the sync word.
        if (rate < 192 && (rate & 63) < 38) {
            *swapped = data[i] == 0x77;
            return data + i;
        }
    }
    return nullptr;
}

// Reads the header of a frame at `at` in either word order.
HRESULT ReadAc3Header(const uint8_t* at, size_t length, bool swapped, fw::Ac3HeaderInfo* header) {
    if (!swapped) return fw::ParseAc3Header(&at, &length, header);
    uint8_t copy[kAc3HeaderCopy] = {};
    // An even count, as bytes are swapped in pairs. The header reader needs 7 bytes, so a swapped
    // frame with fewer than 8 left yields kNoFrameStart.
    const size_t n = std::min(length, kAc3HeaderCopy) & ~size_t(1);
    for (size_t i = 0; i < n; i += 2) {
        copy[i] = at[i + 1];
        copy[i + 1] = at[i];
    }
    const uint8_t* from = copy;
    size_t size = n;
    return fw::ParseAc3Header(&from, &size, header);
}

}  // namespace

HRESULT CAC3Parser::ParseFormat(const uint8_t* data, size_t length) {
    bool swapped = false;
    const uint8_t* at = data != nullptr ? FindAc3SyncEitherOrder(data, length, &swapped) : nullptr;
    if (at == nullptr) return fw::kNoFrameStart;
    const HRESULT hr = ReadAc3Header(at, length - size_t(at - data), swapped, &header);
    if (FAILED(hr)) return hr;
    byte_order = swapped ? 1 : 0;
    return fw::Ac3PcmFormat(header, &format);
}

HRESULT CAC3Parser::ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) {
    if (frame == nullptr || next_frame == nullptr) return E_POINTER;
    *next_frame = 0;
    frame->block_align = 0;
    bool swapped = false;
    const uint8_t* at = data != nullptr ? FindAc3SyncEitherOrder(data, length, &swapped) : nullptr;
    const HRESULT hr = at != nullptr ? ReadAc3Header(at, length - size_t(at - data), swapped, &header)
                                     : fw::kNoFrameStart;
    if (FAILED(hr)) {
        frame->start = nullptr;
        frame->length = frame->sync = frame->samples = 0;
        return hr;
    }
    byte_order = swapped ? 1 : 0;
    const size_t rest = length - size_t(at - data);
    frame->start = at;
    // Taken from the tables alone, since a swapped header is parsed from a short copy that can't
    // show where the next frame starts.
    frame->length = fw::Ac3FrameBytes(header);
    frame->sync = 1;
    frame->samples = fw::kAc3SamplesPerFrame;
    // Both bytes of the next sync word must be there: a 1536-byte frame needs 1538. They are
    // compared with this frame's own, so the word order must match too.
    if (frame->length != 0 && rest > size_t(frame->length) + 1) {
        const uint8_t* next = at + frame->length;
        if (next[0] == at[0] && next[1] == at[1]) *next_frame = 1;
    }
    return S_OK;
}

HRESULT CAC3Parser::FindSync(const uint8_t** data, size_t* length) {
    if (data == nullptr || length == nullptr) return E_POINTER;
    bool swapped = false;
    const uint8_t* at = *data != nullptr ? FindAc3SyncEitherOrder(*data, *length, &swapped) : nullptr;
    // Without a sync word the pointer becomes null but the length is kept; on success both move
    // together.
    if (at == nullptr) {
        *data = nullptr;
        return E_FAIL;
    }
    *length -= size_t(at - *data);
    *data = at;
    return S_OK;
}

// A buffer that is large enough is kept with its contents. Growing frees the old one first, so
// stored bytes are lost and earlier unit pointers become invalid.
uint8_t* CCacheDynParser::Reserve(size_t size) {
    if (_buffer && _capacity >= size) return _buffer.get();
    _buffer.reset();
    _capacity = 0;
    _buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!_buffer) return nullptr;
    _capacity = size;
    _read = _write = 0;
    return _buffer.get();
}

// Moves the unread bytes to the front when the tail is too short. With a capacity of 1000, _read
// 300 and _write 900, a request for 350 fits after the move; one for 500 fails and *n becomes 400,
// the room there is.
HRESULT CCacheDynParser::MakeRoom(size_t* n) {
    if (n == nullptr) return E_POINTER;
    if (_capacity - _write >= *n) return S_OK;
    if (_readers > 0) return E_FAIL;
    if (_read > 0) {
        std::memmove(_buffer.get(), _buffer.get() + _read, _write - _read);
        _write -= _read;
        _read = 0;
    }
    if (_capacity - _write >= *n) return S_OK;
    *n = _capacity - _write;
    return E_INVALIDARG;
}

// Takes all the bytes or none, and never enlarges the buffer. The room found by MakeRoom is not
// passed on to the caller.
HRESULT CCacheDynParser::Append(const uint8_t* data, size_t n) {
    if (n == 0) return S_OK;
    size_t room = n;
    const HRESULT hr = MakeRoom(&room);
    if (hr != S_OK) return hr;
    std::memcpy(_buffer.get() + _write, data, n);
    _write += n;
    return hr;
}

// Also forgets the parser, so NextUnit returns null until one is set again; Reset keeps both the
// parser and the buffer.
void CCacheDynParser::Clear() {
    _buffer.reset();
    _capacity = _read = _write = 0;
    _readers = 0;
    _parser = nullptr;
    _scan = 0;
    _next_frame = _unit = 0;
}

HRESULT CCacheDynParser::Reset() {
    _scan = 0;
    _next_frame = _unit = 0;
    if (_readers > 0) return E_FAIL;
    _read = _write = 0;
    return S_OK;
}

HRESULT CCacheDynParser::Consume(int64_t n) {
    _scan = std::max<int64_t>(_scan - n, 0);
    if (_scan == 0) _next_frame = _unit = 0;
    if (n <= 0) return S_OK;
    if (_readers > 0) return E_FAIL;
    _read = std::min(_read + static_cast<size_t>(n), _write);
    // An emptied buffer starts again at the front, which gives the full capacity back without
    // moving bytes.
    if (_read == _write) _read = _write = 0;
    return S_OK;
}

// min_offset counts from the first unread byte, and so does _scan. The unit stays in the buffer
// until Consume removes it.
const uint8_t* CCacheDynParser::NextUnit(uint32_t* length, int64_t min_offset) {
    if (_parser == nullptr || length == nullptr) return nullptr;
    const int64_t stored = static_cast<int64_t>(_write - _read);
    _scan = std::max<int64_t>(_scan - _parser->IsFramed(), min_offset);
    FrameDescriptor frame;
    if (min_offset >= 0 && min_offset < stored) {
        const uint8_t* from = _buffer.get() + _read + min_offset;
        const HRESULT hr = _parser->ParseFrame(from, static_cast<size_t>(stored - min_offset), &frame, &_next_frame);
        if (SUCCEEDED(hr) && frame.start != nullptr && frame.length != 0 && frame.samples != 0) {
            *length = frame.length;
            // May lie beyond the stored bytes, as the MPEG and AC-3 parsers take the length from
            // the header even when the frame is still incomplete.
            const int64_t unit_end = (frame.start - (_buffer.get() + _read)) + frame.length;
            _scan = unit_end;
            if (unit_end < stored) _next_frame = _unit = 0;
            return frame.start;
        }
    }
    // No unit was found, so everything stored counts as scanned.
    _scan = stored;
    *length = 0;
    return nullptr;
}

}  // namespace tlvnDataParser
