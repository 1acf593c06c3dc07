#pragma once

// Elementary-stream parsers that cut gathered audio bytes into frames, and the byte cache in which
// an input collector gathers them.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/codec/ac3_header.h"
#include "common/codec/mpa_header.h"
#include "platform/graph/formats.h"
#include "platform/object/hresult.h"

namespace tlvnDataParser {

// One unit found by a parser.
struct FrameDescriptor {
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    uint32_t sync = 0;     // 1 when the unit starts with a sync word
    uint32_t samples = 0;  // per channel
    uint32_t block_align = 0;  // PCM only
};

class CParserIfc {
public:
    virtual ~CParserIfc() = default;
    // 1 for framed streams (with sync words), 0 for PCM.
    virtual int IsFramed() = 0;
    // Reads the stream's format from its first header.
    virtual HRESULT ParseFormat(const uint8_t* data, size_t length) = 0;
    // Describes the unit at (or after) data; *next_frame becomes 1 when the following unit starts
    // exactly at its end.
    virtual HRESULT ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) = 0;
    // Moves *data to the next sync word; E_FAIL (and *data null) when there is none.
    virtual HRESULT FindSync(const uint8_t** data, size_t* length) = 0;
    // Bytes after a unit's start that recognising its header needs (0 for PCM).
    virtual uint32_t HeaderSize() { return 0; }
};

class CMPAParser final : public CParserIfc {
public:
    int IsFramed() override { return 1; }
    uint32_t HeaderSize() override { return 4; }
    HRESULT ParseFormat(const uint8_t* data, size_t length) override;
    HRESULT ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) override;
    HRESULT FindSync(const uint8_t** data, size_t* length) override;

    uint32_t reserved = 0;
    WAVEFORMATEX format{};  // the PCM that the last parsed header decodes to
    fw::CMPAHeader header;
};

// PCM in blocks of the owner's format; until the owner sets a block alignment no frame is found.
class CPCMParser final : public CParserIfc {
public:
    int IsFramed() override { return 0; }
    HRESULT ParseFormat(const uint8_t*, size_t) override { return E_NOTIMPL; }
    HRESULT ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) override;
    HRESULT FindSync(const uint8_t**, size_t*) override { return S_OK; }

    uint32_t reserved = 0;
    WAVEFORMATEX format{};  // filled by the owner
};

// AC-3 sync frames in either word order: A/52 byte order, or every 16-bit word byte-swapped.
class CAC3Parser final : public CParserIfc {
public:
    int IsFramed() override { return 1; }
    uint32_t HeaderSize() override { return 6; }
    HRESULT ParseFormat(const uint8_t* data, size_t length) override;
    HRESULT ParseFrame(const uint8_t* data, size_t length, FrameDescriptor* frame, uint32_t* next_frame) override;
    HRESULT FindSync(const uint8_t** data, size_t* length) override;

    WAVEFORMATEX format{};
    fw::Ac3HeaderInfo header{};
    // 1 when the last frame's 16-bit words arrived byte-swapped (0x77 0x0B first).
    int32_t byte_order = 0;
};

// A growable byte store with a read position; the parser (not owned) cuts what it holds into units.
// While readers hold it (lock count above 0) nothing is moved or dropped.
class CCacheDynParser {
public:
    CCacheDynParser() = default;
    CCacheDynParser(const CCacheDynParser&) = delete;
    CCacheDynParser& operator=(const CCacheDynParser&) = delete;

    // Storage of at least `size` bytes; smaller storage is replaced (its contents are lost). Null
    // when memory is short.
    uint8_t* Reserve(size_t size);
    // 0 when *n more bytes fit behind the write end (moving the unread bytes to the front if
    // need be); E_INVALIDARG with *n lowered to the room left; E_FAIL while locked.
    HRESULT MakeRoom(size_t* n);
    HRESULT Append(const uint8_t* data, size_t n);
    void Clear();
    HRESULT Reset();
    HRESULT Consume(int64_t n);
    // The next unit from read position + min_offset, with its length in *length; null when the
    // stored bytes hold none.
    const uint8_t* NextUnit(uint32_t* length, int64_t min_offset);

    const uint8_t* Data() const { return _buffer.get() + _read; }
    size_t Stored() const { return _write - _read; }

    std::unique_ptr<uint8_t[]> _buffer;
    size_t _capacity = 0;
    size_t _read = 0;
    size_t _write = 0;
    int _readers = 0;
    CParserIfc* _parser = nullptr;
    int64_t _scan = 0;
    uint32_t _next_frame = 0;
    uint32_t _unit = 0;
};

}  // namespace tlvnDataParser
