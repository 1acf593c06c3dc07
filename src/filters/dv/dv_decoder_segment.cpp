#include "filters/dv/dv_decoder_segment.h"

#include <array>
#include <cstring>

#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/dv_vlc_codes.h"

namespace fw::dv {
namespace {

// What a 16-bit window of the bit stream starts with. Every code but the amplitude escape fits in
// 13 bits, so the table is indexed by the window's first 13 bits and stays small enough for the
// first-level cache; the amplitude escape (seven ones) is read from the window itself.
// Four bytes, so that the whole table fits the first-level cache.
struct CodeEntry {
    int16_t value = 0;
    uint8_t length = 0;
    uint8_t run = 0;       // zeros before the value; for value 0, zeros minus one; kEnd: end of block

    static constexpr uint8_t kEnd = 0xFF;
    bool end() const { return run == kEnd; }
};
static_assert(sizeof(CodeEntry) == 4);

constexpr int kIndexShift = 3;

struct CodeTable {
    std::array<CodeEntry, (65536 >> kIndexShift)> entries;

    CodeTable() {
        for (const VlcCode& code : kVlcCodes) {
            const int sign_bits = code.amplitude ? 1 : 0;
            for (int sign = 0; sign <= sign_bits; ++sign) {
                const uint32_t base = code.code | (sign ? 1u << (16 - code.length) : 0u);
                const uint32_t span = 1u << (16 - code.length);
                for (uint32_t low = 0; low < span; low += 1u << kIndexShift) {
                    CodeEntry& e = entries[(base | low) >> kIndexShift];
                    e.length = code.length;
                    e.run = code.run;
                    e.value = int16_t(sign ? -code.amplitude : code.amplitude);
                }
            }
        }
        for (uint32_t w = kEndOfBlockCode; w < kEndOfBlockCode + 0x1000; w += 1u << kIndexShift) {
            entries[w >> kIndexShift] = {0, uint8_t(kEndOfBlockLength), CodeEntry::kEnd};
        }
        for (uint32_t w = kZeroRunEscape; w < kAmplitudeEscape; w += 1u << kIndexShift) {
            entries[w >> kIndexShift] = {0, uint8_t(kZeroRunEscapeLength), uint8_t((w >> 3) & 63)};
        }
    }

    CodeEntry Find(uint32_t window) const {
        if (window >= kAmplitudeEscape) {
            const int amplitude = int((window >> 1) & 0xFF);
            return {int16_t((window & 1) ? -amplitude : amplitude), uint8_t(kAmplitudeEscapeLength), 0};
        }
        return entries[window >> kIndexShift];
    }
};

const CodeTable& Codes() {
    static const CodeTable table;
    return table;
}

// A bounded string of bits, most significant first.
template <int kBytes>
struct Bits {
    uint8_t bytes[kBytes + 2];
    int count = 0;

    int Get(int index) const { return (bytes[index >> 3] >> (7 - (index & 7))) & 1; }
    const uint8_t* Bytes() const { return bytes; }

    void Put(int bit) {
        if (count >= kBytes * 8) return;
        uint8_t& b = bytes[count >> 3];
        const int shift = 7 - (count & 7);
        b = uint8_t((b & ~(1 << shift)) | (bit << shift));
        ++count;
    }

    // Up to 24 bits at a time; reads no source byte past bit `to` and writes none past the end.
    template <typename Source>
    void Append(const Source& source, int from, int to) {
        const uint8_t* src = source.Bytes();
        while (from < to && count < kBytes * 8) {
            int n = to - from < 24 ? to - from : 24;
            if (n > kBytes * 8 - count) n = kBytes * 8 - count;
            const int first = from >> 3, last = (from + n - 1) >> 3;
            uint32_t window = 0;
            for (int i = 0; i < 4; ++i) window = (window << 8) | (first + i <= last ? src[first + i] : 0u);
            const uint32_t value = (window >> (32 - (from & 7) - n)) & ((1u << n) - 1);
            const int c = count >> 3, o = count & 7;
            const uint32_t aligned = value << (32 - o - n);
            const uint8_t kept = o ? uint8_t(bytes[c] & ((0xFF00u >> o) & 0xFF)) : uint8_t(0);
            bytes[c] = uint8_t(kept | (aligned >> 24));
            const int end = (count + n - 1) >> 3;
            for (int i = 1; c + i <= end; ++i) bytes[c + i] = uint8_t(aligned >> (24 - 8 * i));
            from += n;
            count += n;
        }
    }
};

// The bits of a block area inside a DIF block.
struct Area {
    const uint8_t* bytes;
    int Get(int index) const { return (bytes[index >> 3] >> (7 - (index & 7))) & 1; }
    const uint8_t* Bytes() const { return bytes; }
};

// The 16 bits from bit `at` on, zero past bit `count`; reads no byte past the last bit.
uint32_t WindowNearEnd(const uint8_t* bytes, int at, int count) {
    const int first = at >> 3, last = (count - 1) >> 3;
    uint32_t w = 0;
    for (int i = 0; i < 3; ++i) w = (w << 8) | (first + i <= last ? bytes[first + i] : 0u);
    w = (w << (at & 7)) >> 8 & 0xFFFF;
    const int available = count - at;
    if (available < 16) w &= available <= 0 ? 0u : 0xFFFFu << (16 - available) & 0xFFFF;
    return w;
}

[[gnu::always_inline]] inline uint32_t WindowAt(const uint8_t* bytes, int at, int count) {
    const uint8_t* b = bytes + (at >> 3);
    if (at + 32 <= count) {
        // Four whole bytes lie inside the bits: one load.
        uint32_t w;
        std::memcpy(&w, b, 4);
        return (__builtin_bswap32(w) >> (16 - (at & 7))) & 0xFFFF;
    }
    if (at + 24 > count) return WindowNearEnd(bytes, at, count);
    // Three whole bytes lie inside the bits.
    const uint32_t w = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    return (w >> (8 - (at & 7))) & 0xFFFF;
}

// A block area of at most 112 bits held in one 128-bit number, first bit at the top and zeros past
// its end, so that the 16 bits at any position are two shifts away.
class AreaWindow {
public:
    AreaWindow(const uint8_t* bytes, int count) {
        for (int i = 0; i < count / 8; ++i) _bits |= static_cast<unsigned __int128>(bytes[i]) << (120 - 8 * i);
    }
    uint32_t At(int at) const { return uint32_t((_bits << at) >> 112); }

private:
    unsigned __int128 _bits = 0;
};

enum class Stop { kEnd, kOutOfBits, kIndexError, kLimit };

// Decodes codes of `block` from bits [at, count) of `bits`; `at` ends past the last code used. The
// position and bit count live in locals while the loop runs (stores into the coefficients could
// otherwise alias them). `window(at)` gives the 16 bits from `at` on, zero past `count`.
template <typename Window>
Stop DecodeCodesFrom(DecodedBlock& block, const Window& window, int& at, int count, int limit) {
    const CodeTable& table = Codes();
    int position = block.position;
    int here = at;
    Stop stop;
    for (;;) {
        const CodeEntry code = table.Find(window(here));
        if (code.length > count - here) {
            stop = Stop::kOutOfBits;
            break;
        }
        if (code.end()) {
            here += code.length;
            position -= 66;
            stop = Stop::kEnd;
            break;
        }
        const int next = position + code.run + 1;
        if (next >= 64) {
            stop = Stop::kIndexError;
            break;
        }
        if (next >= limit) {
            stop = Stop::kLimit;
            break;
        }
        if (code.value != 0) block.coefficients[next] = code.value;
        position = next;
        here += code.length;
    }
    block.position = position;
    at = here;
    return stop;
}

template <int kBytes>
Stop DecodeCodes(DecodedBlock& block, const Bits<kBytes>& bits, int& at, int count, int limit) {
    const uint8_t* bytes = bits.Bytes();
    return DecodeCodesFrom(block, [bytes, count](int here) { return WindowAt(bytes, here, count); }, at, count, limit);
}

// A block's own area: `count` is a whole number of bytes, at most 112 bits.
Stop DecodeCodes(DecodedBlock& block, const Area& area, int& at, int count, int limit) {
    const AreaWindow window(area.bytes, count);
    return DecodeCodesFrom(block, [&window](int here) { return window.At(here); }, at, count, limit);
}

struct AreaShape {
    int offset[8];
    int bits[8];
    int blocks;
};

constexpr AreaShape kSixBlocks{{4, 18, 32, 46, 60, 70, 0, 0}, {112, 112, 112, 112, 80, 80, 0, 0}, 6};
constexpr AreaShape kEightBlocks{{4, 14, 24, 34, 44, 54, 64, 72}, {80, 80, 80, 80, 80, 80, 64, 64}, 8};

void ReadHeader(DecodedBlock& block, const uint8_t* area) {
    const int header = (area[0] << 4) | (area[1] >> 4);
    const int dc = (header >> 3) >= 256 ? (header >> 3) - 512 : (header >> 3);
    block.coefficients[0] = int16_t(dc + 256);
    block.flags = uint32_t(header & 7);
    block.position = 0;
}

constexpr int kHeaderBits = 12;

struct BlockWork {
    bool finished;
    Bits<96> saved;
};

// Continues an unfinished block from its saved bits followed by the pool from `read`. Returns how the
// block stopped and moves `read` past the pool bits used; a block that runs out keeps all of it.
template <int kPoolBytes>
Stop ContinueBlock(DecodedBlock& block, BlockWork& work, const Bits<kPoolBytes>& pool, int& read) {
    Bits<kPoolBytes + 96> joined;
    joined.Append(work.saved, 0, work.saved.count);
    const int saved = joined.count;
    joined.Append(pool, read, pool.count);
    int at = 0;
    const Stop stop = DecodeCodes(block, joined, at, joined.count, 64);
    if (stop == Stop::kOutOfBits) {
        work.saved.count = 0;
        work.saved.Append(joined, at, joined.count);
        read = pool.count;
    } else {
        work.finished = true;
        if (at > saved) read += at - saved;
    }
    return stop;
}

void DecodeFull(const uint8_t* segment, SegmentBuffer& out, const AreaShape& shape) {
    BlockWork work[5][8];
    Bits<400> segment_pool;
    uint32_t status = 0;
    uint32_t sta = 0;
    for (int m = 0; m < 5; ++m) {
        const uint8_t* dif = segment + m * kDifBlockBytes;
        MacroblockCoefficients& mb = out.macroblocks[m];
        status &= ~4u;
        mb.qno = dif[3] & 15;
        sta |= dif[3] >> 4;
        Bits<80> pool;
        for (int b = 0; b < shape.blocks; ++b) {
            DecodedBlock& block = mb.blocks[b];
            const Area area{dif + shape.offset[b]};
            ReadHeader(block, area.bytes);
            int at = kHeaderBits;
            const Stop stop = DecodeCodes(block, area, at, shape.bits[b], 64);
            work[m][b].finished = stop != Stop::kOutOfBits;
            work[m][b].saved.count = 0;
            if (stop == Stop::kEnd) {
                pool.Append(area, at, shape.bits[b]);
            } else if (stop == Stop::kOutOfBits) {
                work[m][b].saved.Append(area, at, shape.bits[b]);
            } else {
                status |= 5;
            }
        }
        bool pool_left = true;
        if ((status & 4) == 0) {
            int read = 0;
            for (int b = 0; b < shape.blocks && pool_left; ++b) {
                if (work[m][b].finished) continue;
                const Stop stop = ContinueBlock(mb.blocks[b], work[m][b], pool, read);
                if (stop == Stop::kOutOfBits) pool_left = false;
                if (stop == Stop::kIndexError) {
                    status |= 5;
                    pool_left = false;
                }
            }
            if (pool_left && sta == 0 && status == 0) segment_pool.Append(pool, read, pool.count);
        }
    }
    if (sta != 0 || status != 0) return;
    int read = 0;
    for (int m = 0; m < 5; ++m) {
        for (int b = 0; b < shape.blocks; ++b) {
            if (work[m][b].finished) continue;
            const Stop stop = ContinueBlock(out.macroblocks[m].blocks[b], work[m][b], segment_pool, read);
            if (stop == Stop::kOutOfBits || stop == Stop::kIndexError) return;
        }
    }
}

void DecodeOwnAreas(const uint8_t* segment, SegmentBuffer& out, const AreaShape& shape, int max_bits, int limit) {
    for (int m = 0; m < 5; ++m) {
        const uint8_t* dif = segment + m * kDifBlockBytes;
        MacroblockCoefficients& mb = out.macroblocks[m];
        mb.qno = dif[3] & 15;
        for (int b = 0; b < shape.blocks; ++b) {
            DecodedBlock& block = mb.blocks[b];
            const Area area{dif + shape.offset[b]};
            ReadHeader(block, area.bytes);
            int at = kHeaderBits;
            DecodeCodes(block, area, at, shape.bits[b] < max_bits ? shape.bits[b] : max_bits, limit);
        }
    }
}

}  // namespace

void DecodeSegment(const uint8_t* segment, SegmentBuffer& out, SegmentDecoder decoder, bool eight_blocks) {
    const AreaShape& shape = eight_blocks ? kEightBlocks : kSixBlocks;
    switch (decoder) {
    case SegmentDecoder::kFull: DecodeFull(segment, out, shape); break;
    case SegmentDecoder::kReduced: DecodeOwnAreas(segment, out, shape, 112, 44); break;
    case SegmentDecoder::kSmall: DecodeOwnAreas(segment, out, shape, 64, 10); break;
    }
}

}  // namespace fw::dv
