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

uint64_t LoadBigEndian64(const uint8_t* bytes) {
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    return __builtin_bswap64(v);
}

// A pool of spare bits, most significant first, in 64-bit words. Every bit past the count is zero,
// in its word and in the whole word after it, so a window reads two words and needs no mask.
template <int kBits>
class BitPool {
public:
    BitPool() { _words[0] = _words[1] = 0; }

    int Count() const { return _count; }

    // The 16 bits from bit `at` on (at most the count), zero past the count.
    uint32_t Window(int at) const {
        const int w = at >> 6, o = at & 63;
        uint64_t bits = _words[w] << o;
        if (o > 48) bits |= _words[w + 1] >> (64 - o);
        return uint32_t(bits >> 48);
    }

    // Appends the top `n` bits of `value` (n at most 64); bits past the pool's size are dropped.
    void Append(uint64_t value, int n) {
        if (n > kBits - _count) n = kBits - _count;
        if (n <= 0) return;
        if (n < 64) value &= ~uint64_t(0) << (64 - n);
        const int w = _count >> 6, o = _count & 63;
        _words[w] = o ? _words[w] | value >> o : value;
        _words[w + 1] = o ? value << (64 - o) : 0;
        _words[w + 2] = 0;
        _count += n;
    }

    // Appends bits [from, to) of `other`.
    template <int kOtherBits>
    void Append(const BitPool<kOtherBits>& other, int from, int to) {
        for (; from < to; from += 64) Append(other.Take(from), to - from < 64 ? to - from : 64);
    }

    // The 64 bits from bit `at` on (at most the count), zero past the count.
    uint64_t Take(int at) const {
        const int w = at >> 6, o = at & 63;
        return o ? _words[w] << o | _words[w + 1] >> (64 - o) : _words[w];
    }

private:
    uint64_t _words[kBits / 64 + 3];
    int _count = 0;
};

// A block area of 64 to 112 bits, a whole number of bytes, held in one 128-bit number with its first
// bit at the top and zeros past its end, so that the bits at any position are two shifts away.
class AreaWindow {
public:
    AreaWindow(const uint8_t* bytes, int count) {
        // Two big-endian loads inside the area: its first eight bytes, and the eight that end it.
        const int n = count / 8;
        const uint64_t low = n > 8 ? LoadBigEndian64(bytes + n - 8) << (8 * (16 - n)) : 0;
        _bits = static_cast<unsigned __int128>(LoadBigEndian64(bytes)) << 64 | low;
    }
    uint32_t At(int at) const { return uint32_t((_bits << at) >> 112); }
    // The 128 bits from `at` on, zero past the end.
    unsigned __int128 From(int at) const { return _bits << at; }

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

// A block's own area: `count` is a whole number of bytes, 64 to 112 bits.
Stop DecodeCodes(DecodedBlock& block, const AreaWindow& window, int& at, int count, int limit) {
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

// An unfinished block stops where fewer bits are left than the code there needs, so what it keeps
// for the next pass is always shorter than the longest code: one 16-bit window holds it.
struct BlockWork {
    bool finished;
    uint32_t saved;    // left-aligned in 16 bits, zeros past `saved_count`
    int saved_count;
};

// Appends bits [from, to) of a block area to `pool`.
template <int kBits>
void AppendArea(BitPool<kBits>& pool, const AreaWindow& area, int from, int to) {
    const unsigned __int128 rest = area.From(from);
    const int n = to - from;
    pool.Append(uint64_t(rest >> 64), n < 64 ? n : 64);
    if (n > 64) pool.Append(uint64_t(rest), n - 64);
}

// Continues an unfinished block from its saved bits followed by the pool from `read`. Returns how the
// block stopped and moves `read` past the pool bits used; a block that runs out keeps all of it.
template <int kBits>
Stop ContinueBlock(DecodedBlock& block, BlockWork& work, const BitPool<kBits>& pool, int& read) {
    const int saved = work.saved_count;
    const uint32_t head = work.saved;
    const int from = read;
    // The saved bits, then the pool's from `read` on.
    const auto window = [&pool, head, saved, from](int here) -> uint32_t {
        if (here >= saved) return pool.Window(from + here - saved);
        return ((head << here) & 0xFFFF) | pool.Window(from) >> (saved - here);
    };
    const int count = saved + pool.Count() - read;
    int at = 0;
    const Stop stop = DecodeCodesFrom(block, window, at, count, 64);
    if (stop == Stop::kOutOfBits) {
        work.saved = window(at);
        work.saved_count = count - at;
        read = pool.Count();
    } else {
        work.finished = true;
        if (at > saved) read += at - saved;
    }
    return stop;
}

void DecodeFull(const uint8_t* segment, SegmentBuffer& out, const AreaShape& shape) {
    BlockWork work[5][8];
    BitPool<3200> segment_pool;
    uint32_t status = 0;
    uint32_t sta = 0;
    for (int m = 0; m < 5; ++m) {
        const uint8_t* dif = segment + m * kDifBlockBytes;
        MacroblockCoefficients& mb = out.macroblocks[m];
        status &= ~4u;
        mb.qno = dif[3] & 15;
        sta |= dif[3] >> 4;
        BitPool<640> pool;
        for (int b = 0; b < shape.blocks; ++b) {
            DecodedBlock& block = mb.blocks[b];
            const uint8_t* bytes = dif + shape.offset[b];
            const AreaWindow area(bytes, shape.bits[b]);
            ReadHeader(block, bytes);
            int at = kHeaderBits;
            const Stop stop = DecodeCodes(block, area, at, shape.bits[b], 64);
            work[m][b].finished = stop != Stop::kOutOfBits;
            work[m][b].saved_count = 0;
            if (stop == Stop::kEnd) {
                AppendArea(pool, area, at, shape.bits[b]);
            } else if (stop == Stop::kOutOfBits) {
                work[m][b].saved = area.At(at);
                work[m][b].saved_count = shape.bits[b] - at;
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
            if (pool_left && sta == 0 && status == 0) segment_pool.Append(pool, read, pool.Count());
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
            const uint8_t* bytes = dif + shape.offset[b];
            const int bits = shape.bits[b] < max_bits ? shape.bits[b] : max_bits;
            ReadHeader(block, bytes);
            int at = kHeaderBits;
            DecodeCodes(block, AreaWindow(bytes, bits), at, bits, limit);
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
