#pragma once

// Writing MPEG headers bit by bit, and working on MPEG-1/2 video elementary streams in memory:
// finding sequence headers, access units and random-access points, listing start codes and
// rewriting headers with new values.

#include <cstddef>
#include <cstdint>

#include "common/codec/video_headers.h"
#include "platform/object/hresult.h"

namespace fw {

// A 64-bit accumulator over the caller's output. The capacity is recorded; the caller sizes the
// output for what it writes.
struct MpegBitWriter {
    uint64_t accumulator = 0;
    int free = 64;
    uint32_t count = 0;  // bytes written since the output was attached
    uint8_t* output = nullptr;
    uint32_t capacity = 0;

    void ResetBits() {
        accumulator = 0;
        free = 64;
        count = 0;
        output = nullptr;
    }
    void AttachOutput(uint8_t* out, uint32_t size) {
        count = 0;
        output = out;
        capacity = size;
    }
    // Appends the n (1-32) low bits of value, most significant first.
    void PutBits(uint64_t value, int n) {
        value &= n >= 64 ? ~0ull : ((1ull << n) - 1);
        if (n < free) {
            accumulator = (accumulator << n) | value;
            free -= n;
            return;
        }
        const int spill = n - free;
        const uint64_t word = (free == 64 ? 0 : accumulator << free) | (value >> spill);
        for (int i = 0; i < 8; ++i) output[i] = static_cast<uint8_t>(word >> (56 - 8 * i));
        output += 8;
        count += 8;
        accumulator = value;
        free = 64 - spill;
    }
    void FlushBits() {
        const int pad = free % 8;
        accumulator <<= pad;
        free -= pad;
        const int bytes = (64 - free) / 8;
        for (int i = 0; i < bytes; ++i) output[i] = static_cast<uint8_t>(accumulator >> (8 * (bytes - 1 - i)));
        output += bytes;
        count += bytes;
        accumulator = 0;
        free = 64;
    }
};

// One start code found in a buffer.
struct StartCodeRecord {
    int32_t code;    // 0x100-0x1FF, -1 for none
    int32_t value;   // the extension identifier after 0x1B5, else 0
    int32_t offset;  // of the start code in the buffer
    int32_t length;  // up to the next listed start code, the last one up to the end
};
static_assert(sizeof(StartCodeRecord) == 16);

// From the first sequence header to the picture, group or sequence end after it (or the end);
// null when none comes first.
const uint8_t* FindSequenceHeader(const uint8_t* data, size_t* length);

// Access-unit states and types.
enum AccessUnitState : int { kUnitNone = 0, kUnitSequence = 1, kUnitGroup = 2, kUnitPicture = 3, kUnitComplete = 4 };
inline constexpr int kUnitRandomAccess = 1;  // sequence header, group or I picture
inline constexpr int kUnitP = 2;
inline constexpr int kUnitB = 6;

const uint8_t* ScanAccessUnit(const uint8_t* data, size_t* length, size_t offset, int* state, int* unit_type);
// 0 when the random-access unit starts with a sequence header, 1 for another, E_FAIL (pointer at
// the end, length 0) when there is none.
HRESULT FindRandomAccessPoint(const uint8_t** data, size_t* length);
// *count in: room in `records`; out: records written, with the terminator {0x1B7, 0, length, 0}.
HRESULT ListStartCodes(const uint8_t* data, size_t length, StartCodeRecord* records, int* count);
// Rewrites the headers of `source` with the new values, in place when destination is source, else
// into `destination` (at least source_length bytes; the rest is zeroed).
HRESULT RewriteVideoHeaders(uint8_t* destination, size_t destination_size, const SequenceInfo* new_info,
                            const QuantMatrixBlock* new_matrices, const uint8_t* source, size_t source_length,
                            const SequenceInfo* old_info, const QuantMatrixBlock* old_matrices);

}  // namespace fw
