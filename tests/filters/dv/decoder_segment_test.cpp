// The segment decoder against a plain one that reads the codes a bit at a time and follows the three
// passes as written, on real footage and on random bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder_fixture.h"
#include "filters/dv/dv_decoder_segment.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/dv_vlc_codes.h"
#include "support/repeatable_random.h"

namespace fw::dv {
namespace {

using BitString = std::vector<bool>;

// Bit 0 is the top bit of byte 0. Bit 12, where a block's codes begin, is bit 3 of byte 1, the top
// of its low nibble.
BitString BitsOf(const uint8_t* bytes, int from, int to) {
    BitString bits;
    for (int i = from; i < to; ++i) bits.push_back(((bytes[i >> 3] >> (7 - (i & 7))) & 1) != 0);
    return bits;
}

// What one block carries from pass to pass. `position` is the index of the last coefficient
// reached, 0 being the DC term, and `saved` holds the start of a code that was cut off by the end
// of the bits.
struct PlainBlock {
    int16_t coefficients[64] = {};
    uint32_t flags = 0;
    int position = 0;
    bool finished = false;
    BitString saved;
};

enum class Stop { kEnd, kOutOfBits, kIndexError };

// Decodes codes from `bits` on; `used` is the number of bits taken.
Stop PlainCodes(PlainBlock& block, const BitString& bits, size_t& used) {
    used = 0;
    for (;;) {
        uint32_t window = 0;
        // Past the end the window is padded with zeros, so a lookup may match a code that is
        // partly padding. The length check below turns such a match into kOutOfBits.
        for (size_t i = 0; i < 16; ++i) window = window << 1 | uint32_t(used + i < bits.size() && bits[used + i]);
        int length = 0, run = 0, value = 0;
        bool end = false;
        // The highest prefix is tested first, because an amplitude escape would also pass the zero
        // run comparison.
        if (window >= kAmplitudeEscape) {
            length = kAmplitudeEscapeLength;
            // The lowest bit is the sign and the eight above it are the magnitude: low nine bits
            // of 000001011 give -5.
            value = (window & 1) ? -int((window >> 1) & 0xFF) : int((window >> 1) & 0xFF);
        } else if (window >= kZeroRunEscape) {
            length = kZeroRunEscapeLength;
            // The value stays 0, so only the position moves: a run of 5 from position 10 leads to
            // 16 and stores nothing.
            run = int((window >> 3) & 63);
        } else if ((window >> 12) == (kEndOfBlockCode >> 12)) {
            length = kEndOfBlockLength;
            end = true;
        } else {
            for (const VlcCode& code : kVlcCodes) {
                // Table lengths of amplitude codes include the trailing sign bit, which must not
                // take part in the match.
                const int prefix = code.amplitude ? code.length - 1 : code.length;
                if ((window >> (16 - prefix)) == uint32_t(code.code >> (16 - prefix))) {
                    length = code.length;
                    run = code.run;
                    value = code.amplitude;
                    if (code.amplitude && ((window >> (16 - code.length)) & 1)) value = -value;
                    break;
                }
            }
        }
        // This comes before any change to the block, so `used` still points at the start of the
        // cut code and the caller can save it whole.
        if (used + size_t(length) > bits.size()) return Stop::kOutOfBits;
        if (end) {
            used += size_t(length);
            // Positions 0 to 63 become -66 to -3, so an ended block has a negative position that
            // still tells where it stopped. SameAsPlain compares this value too.
            block.position -= 66;
            return Stop::kEnd;
        }
        const int next = block.position + run + 1;
        // The failing code changes nothing: neither the position nor `used` moves over it.
        if (next >= 64) return Stop::kIndexError;
        if (value != 0) block.coefficients[next] = int16_t(value);
        block.position = next;
        used += size_t(length);
    }
}

BitString Join(const BitString& a, const BitString& b, size_t from) {
    BitString joined = a;
    joined.insert(joined.end(), b.begin() + long(from), b.end());
    return joined;
}

// A later pass: the block's saved bits, then `pool` from `read`.
Stop PlainContinue(PlainBlock& block, const BitString& pool, size_t& read) {
    const BitString joined = Join(block.saved, pool, read);
    size_t used = 0;
    const Stop stop = PlainCodes(block, joined, used);
    if (stop == Stop::kOutOfBits) {
        // Everything left of the pool now belongs to this block, so `read` goes to the end and
        // later blocks find nothing.
        block.saved.assign(joined.begin() + long(used), joined.end());
        read = pool.size();
    } else {
        block.finished = true;
        // `used` counts the saved bits as well: with 5 saved and 12 used, the pool gave 7. An
        // index error can stop inside the saved bits, and then nothing was taken from the pool.
        if (used > block.saved.size()) read += used - block.saved.size();
    }
    return stop;
}

struct PlainSegment {
    PlainBlock blocks[5][8];
    uint32_t qno[5] = {};
};

// Pass one reads each block's own area, pass two offers what is left in a macroblock to its
// unfinished blocks, and pass three does the same across the five macroblocks.
PlainSegment PlainDecode(const uint8_t* segment, bool eight_blocks) {
    // Byte offsets within a DIF block and area sizes in bits. The areas are contiguous: 112 bits
    // are 14 bytes, so the one at 4 ends at 18, and the last ends at 80.
    static constexpr int kOffsets6[6] = {4, 18, 32, 46, 60, 70}, kBits6[6] = {112, 112, 112, 112, 80, 80};
    static constexpr int kOffsets8[8] = {4, 14, 24, 34, 44, 54, 64, 72}, kBits8[8] = {80, 80, 80, 80, 80, 80, 64, 64};
    const int blocks = eight_blocks ? 8 : 6;
    PlainSegment out;
    BitString segment_pool;
    // In `status`, bit 2 marks an index error in the current macroblock and is cleared for each
    // one, while bit 0 stays set for the whole segment. `sta` gathers the upper nibbles of all
    // macroblocks.
    uint32_t status = 0, sta = 0;
    for (int m = 0; m < 5; ++m) {
        const uint8_t* dif = segment + m * kDifBlockBytes;
        status &= ~4u;
        out.qno[m] = dif[3] & 15;
        sta |= dif[3] >> 4;
        BitString pool;
        for (int b = 0; b < blocks; ++b) {
            const uint8_t* area = dif + (eight_blocks ? kOffsets8 : kOffsets6)[b];
            const int bits = (eight_blocks ? kBits8 : kBits6)[b];
            PlainBlock& block = out.blocks[m][b];
            const int header = area[0] << 4 | area[1] >> 4;
            // The upper nine bits are a signed DC term, moved up by 256: -256 is stored as 0, 0 as
            // 256 and 255 as 511.
            block.coefficients[0] = int16_t(((header >> 3) >= 256 ? (header >> 3) - 512 : header >> 3) + 256);
            block.flags = uint32_t(header & 7);
            const BitString codes = BitsOf(area, 12, bits);
            size_t used = 0;
            const Stop stop = PlainCodes(block, codes, used);
            block.finished = stop != Stop::kOutOfBits;
            // Only bits behind an end code are free for other blocks. After an index error the
            // rest of the area is dropped.
            if (stop == Stop::kEnd) pool.insert(pool.end(), codes.begin() + long(used), codes.end());
            if (stop == Stop::kOutOfBits) block.saved.assign(codes.begin() + long(used), codes.end());
            if (stop == Stop::kIndexError) status |= 5;
        }
        // An index error in pass one costs the macroblock its second pass.
        if (status & 4) continue;
        size_t read = 0;
        bool pool_left = true;
        for (int b = 0; b < blocks && pool_left; ++b) {
            if (out.blocks[m][b].finished) continue;
            const Stop stop = PlainContinue(out.blocks[m][b], pool, read);
            if (stop == Stop::kOutOfBits) pool_left = false;
            if (stop == Stop::kIndexError) status |= 5, pool_left = false;
        }
        // Bits are passed on only if no block here ran dry and the segment is free of errors so
        // far.
        if (pool_left && sta == 0 && status == 0) segment_pool.insert(segment_pool.end(), pool.begin() + long(read), pool.end());
    }
    // One nonzero STA nibble or index error anywhere cancels pass three for the whole segment.
    if (sta != 0 || status != 0) return out;
    size_t read = 0;
    for (int m = 0; m < 5; ++m) {
        for (int b = 0; b < blocks; ++b) {
            if (out.blocks[m][b].finished) continue;
            const Stop stop = PlainContinue(out.blocks[m][b], segment_pool, read);
            if (stop != Stop::kEnd) return out;
        }
    }
    return out;
}

// Compares every block of one segment; returns false at the first difference.
bool SameAsPlain(const uint8_t* segment, bool eight_blocks) {
    // Both decoders start from zeroed coefficients, so entries that no code writes compare equal.
    SegmentBuffer fast{};
    DecodeSegment(segment, fast, SegmentDecoder::kFull, eight_blocks);
    const PlainSegment plain = PlainDecode(segment, eight_blocks);
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(fast.macroblocks[m].qno, plain.qno[m]);
        for (int b = 0; b < (eight_blocks ? 8 : 6); ++b) {
            const DecodedBlock& f = fast.macroblocks[m].blocks[b];
            const PlainBlock& p = plain.blocks[m][b];
            if (f.flags != p.flags || f.position != p.position || std::memcmp(f.coefficients, p.coefficients, 128) != 0) {
                ADD_FAILURE() << "macroblock " << m << " block " << b << ": position " << f.position << " against "
                              << p.position;
                return false;
            }
        }
    }
    return true;
}

// Detailed footage fills the areas, so most blocks finish in the second or third pass.
TEST(DvSegmentDecoder, MatchesAPlainDecoderOnDetailedFootage) {
    const Clip pal = MakeClip("segments_pal", "testsrc2=size=720x576:rate=25,noise=alls=30:allf=t",
                              {"-target", "pal-dv", "-flags", "+ildct"}, "yuv420p");
    const Clip hd = MakeClip("segments_hd", "testsrc2=size=1280x1080:rate=30000/1001,noise=alls=30:allf=t",
                             {"-c:v", "dvvideo", "-pix_fmt", "yuv422p"}, "yuv422p");
    for (const auto& [frame, eight_blocks] : {std::pair{&pal.dv, false}, std::pair{&hd.dv, true}}) {
        ASSERT_GE(frame->size(), size_t(kDifSequenceBytes));
        int segments = 0;
        for (size_t sequence = 0; (sequence + 1) * kDifSequenceBytes <= frame->size(); ++sequence) {
            for (int s = 0; s < kSegmentsPerSequence; ++s, ++segments) {
                ASSERT_TRUE(SameAsPlain(frame->data() + sequence * kDifSequenceBytes + SegmentOffset(s), eight_blocks))
                    << "sequence " << sequence << " segment " << s;
            }
        }
        EXPECT_GE(segments, 324);    // a 625-line frame has 12 sequences of 27
    }
}

// Random bytes reach the escapes, index errors and the STA rule.
TEST(DvSegmentDecoder, MatchesAPlainDecoderOnRandomBytes) {
    test::RepeatableRandom random(2024);
    for (int round = 0; round < 400; ++round) {
        uint8_t segment[5 * kDifBlockBytes];
        for (uint8_t& b : segment) b = random.Byte();
        // Mostly clear STA nibbles and sparse codes, so that the passes that cross blocks run too.
        for (int m = 0; m < 5; ++m) {
            uint8_t& header = segment[m * kDifBlockBytes + 3];
            // The low nibble is kept because it holds the qno that SameAsPlain compares.
            if (round % 4 != 0) header &= 0x0F;
            if (round % 3 == 0) {
                for (int i = 4; i < kDifBlockBytes; ++i) segment[m * kDifBlockBytes + i] &= 0x3F;
            }
        }
        ASSERT_TRUE(SameAsPlain(segment, round % 2 == 1)) << "round " << round;
    }
}

}  // namespace
}  // namespace fw::dv
