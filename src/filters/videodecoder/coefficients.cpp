// Block coefficients: DC differentials, run and level codes, escapes, inverse quantisation and
// mismatch control.
#include <cstdlib>

#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/kernels.h"
#include "filters/videodecoder/vlc.h"

namespace fw::videodecoder {
namespace {

// Keeps a coefficient within 12 signed bits: 3000 becomes 2047 and -3000 becomes -2048.
int Saturate(int value) { return value > 2047 ? 2047 : value < -2048 ? -2048 : value; }

// MPEG-1 makes every non-zero value odd, towards zero.
int Oddify(int magnitude) { return (magnitude != 0 && (magnitude & 1) == 0) ? magnitude - 1 : magnitude; }

// One run and level code, or an escape. False at the end of the block.
struct RunLevel {
    int run = 0;
    int level = 0;  // signed
};

}  // namespace

// Zeroes 64 coefficients of two bytes each. The block decoders store just the positions that are
// coded, so the others must already be zero.
void DecoderEngine::ClearBlock(int index) { std::memset(_blocks + 64 * index, 0, 128); }

void DecoderEngine::InverseDctBlock(int index) { kernels::InverseDct(_blocks + 64 * index); }

int DecoderEngine::DcDifferential(int size) {
    // Size 0 means an unchanged predictor and has no further bits; returning here also keeps the
    // shift by size - 1 from going negative.
    if (size == 0) {
        return 0;
    }
    const int bits = static_cast<int>(_reader.Get(size));
    // A leading 1 means the value stands as read, a leading 0 marks a negative one. With size 3,
    // 101 gives 5 and 010 gives 2 - 8 + 1 = -5.
    return (bits >> (size - 1)) ? bits : bits - (1 << size) + 1;
}

// Skips the size code first, because the differential's own bits follow it. An invalid code
// returns 0, which is also a valid differential, so the caller has to test _error_flag.
int DecoderEngine::DecodeLumaDcDifferential() {
    const VlcEntry entry = vlc::DcSizeLuma().Lookup(_reader.Peek());
    if (entry.length == 0) {
        _error_flag = true;
        return 0;
    }
    _reader.Skip(entry.length);
    return DcDifferential(entry.value);
}

int DecoderEngine::DecodeChromaDcDifferential() {
    const VlcEntry entry = vlc::DcSizeChroma().Lookup(_reader.Peek());
    if (entry.length == 0) {
        _error_flag = true;
        return 0;
    }
    _reader.Skip(entry.length);
    return DcDifferential(entry.value);
}

namespace {

// Reads one code of `table`; false with `error` set for an invalid code, false with `end`
// set at the end of the block. A code with its sign, or an escape with its run and level, fits
// in one 32-bit window (at most 28 bits), so the stream is read once for each code.
template <bool kMpeg2>
bool ReadCoefficient(BitReader& reader, const VlcTable& table, RunLevel& out, bool& end, bool& error) {
    const uint32_t window = reader.Peek();
    const VlcEntry entry = table.Lookup(window);
    // An invalid code is not skipped: the reader stays in front of it.
    if (entry.length == 0) {
        error = true;
        return false;
    }
    if (entry.value == vlc::kEndOfBlock) {
        reader.Skip(entry.length);
        end = true;
        return false;
    }
    // Moves the bits after the code to the top of the word, where the sign bit or the escape's
    // 6-bit run can be shifted out directly.
    const uint32_t rest = window << entry.length;
    if (entry.value == vlc::kEscape) {
        out.run = static_cast<int>(rest >> 26);
        if constexpr (kMpeg2) {
            const int level = static_cast<int>((rest << 6) >> 20);
            reader.Skip(entry.length + 18);
            // Catches both 0 and 2048, the two level codes that MPEG-2 forbids. The rest is 12-bit
            // two's complement: 4095 becomes -1.
            if ((level & 0x7FF) == 0) {
                error = true;
                return false;
            }
            out.level = level >= 2048 ? level - 4096 : level;
        } else {
            // An MPEG-1 escape has an 8-bit level, where 0x00 and 0x80 announce a second byte for
            // larger values. Bytes 00 C8 give 200, 80 38 give 56 - 256 = -200, and FB alone gives
            // 251 - 256 = -5.
            const int first = static_cast<int>((rest << 6) >> 24);
            const int second = static_cast<int>((rest << 14) >> 24);
            if (first == 0x00) {
                out.level = second;
                reader.Skip(entry.length + 22);
            } else if (first == 0x80) {
                out.level = second - 256;
                reader.Skip(entry.length + 22);
            } else {
                out.level = first >= 128 ? first - 256 : first;
                reader.Skip(entry.length + 14);
            }
        }
        return true;
    }
    out.run = entry.value;
    // The bit after an ordinary code is the sign of the level, hence the extra bit skipped below.
    out.level = (rest >> 31) ? -entry.extra : entry.extra;
    reader.Skip(entry.length + 1);
    return true;
}

}  // namespace

void DecoderEngine::DecodeIntraBlockMpeg1(int index, int32_t* dc_predictors) {
    int16_t* block = _blocks + 64 * index;
    // Blocks 0 to 3 share the luma predictor 0; block 4 uses predictor 1 and block 5 predictor 2.
    const int component = index < 4 ? 0 : 1 + (index & 1);
    const int differential = index < 4 ? DecodeLumaDcDifferential() : DecodeChromaDcDifferential();
    if (_error_flag) {
        return;
    }
    // The sum stays in the caller's array, so the next block of the same component builds on it.
    dc_predictors[component] += differential;
    block[0] = static_cast<int16_t>(8 * dc_predictors[component]);
    // D pictures code nothing but the DC coefficient.
    if (_picture.picture_coding_type == picture_type::kD) {
        return;
    }
    const uint16_t* matrix = _matrices;
    const int q = _quantiser_scale;
    const VlcTable& table = vlc::CoefficientsZero();
    bool end = false;
    RunLevel code;
    // The increment steps past the coefficient just stored and the run adds the zeros between:
    // after position 1, a run of 2 leads to 2 + 2 = 4.
    for (int position = 1;; ++position) {
        if (!ReadCoefficient<false>(_reader, table, code, end, _error_flag)) {
            return;
        }
        position += code.run;
        // Must come before the scan table is read, since a run of up to 63 can lead past its 64
        // entries.
        if (position > 63) {
            _error_flag = true;
            return;
        }
        const int k = vlc::kZigZag[position];
        // Working on the magnitude makes the shift round towards zero for both signs. Level -3
        // with q 8 and matrix entry 16 gives 384 >> 3 = 48, made odd as 47 and stored as -47.
        const int magnitude = Oddify((std::abs(code.level) * q * matrix[k]) >> 3);
        block[k] = static_cast<int16_t>(Saturate(code.level < 0 ? -magnitude : magnitude));
    }
}

void DecoderEngine::DecodeNonIntraBlockMpeg1(int index) {
    int16_t* block = _blocks + 64 * index;
    const uint16_t* matrix = _matrices + 64;
    const int q = _quantiser_scale;
    bool end = false;
    RunLevel code;
    const VlcTable& first_table = vlc::CoefficientsZeroFirst();
    const VlcTable& later_table = vlc::CoefficientsZero();
    for (int position = 0;; ++position) {
        // A non-intra block cannot start with an end-of-block code, so its first code has a table
        // of its own. Later codes find position at 1 or more.
        const VlcTable& table = position == 0 ? first_table : later_table;
        if (!ReadCoefficient<false>(_reader, table, code, end, _error_flag)) {
            return;
        }
        position += code.run;
        if (position > 63) {
            _error_flag = true;
            return;
        }
        const int k = vlc::kZigZag[position];
        // Level 1 with q 8 and matrix entry 16 gives 3 * 8 * 16 = 384, >> 4 = 24, made odd as 23.
        const int magnitude = Oddify(((2 * std::abs(code.level) + 1) * q * matrix[k]) >> 4);
        block[k] = static_cast<int16_t>(Saturate(code.level < 0 ? -magnitude : magnitude));
    }
}

void DecoderEngine::DecodeIntraBlockMpeg2(int index, int32_t* dc_predictors) {
    int16_t* block = _blocks + 64 * index;
    const int component = index < 4 ? 0 : 1 + (index & 1);
    const int differential = index < 4 ? DecodeLumaDcDifferential() : DecodeChromaDcDifferential();
    if (_error_flag) {
        return;
    }
    dc_predictors[component] += differential;
    // The precision sets the DC multiplier: 0 shifts by 3 (times 8), 3 shifts by 0 (times 1).
    const int dc = static_cast<int16_t>(dc_predictors[component] << (3 - (_picture.intra_dc_precision & 3)));
    block[0] = static_cast<int16_t>(dc);
    // The intra matrix times quantiser_scale, prepared for each scale; 4:2:0 chroma uses the
    // luma matrix.
    const int16_t* scaled =
        (index >= 4 && _sequence.chroma_format != 1) ? _current_scaled_chroma : _current_scaled_luma;
    const uint8_t* scan = _picture.alternate_scan ? vlc::kAlternateScan : vlc::kZigZag;
    const VlcTable& table = _picture.intra_vlc_format ? vlc::CoefficientsOne() : vlc::CoefficientsZero();
    // Adds up the values as stored, after saturation, because the parity test below is about
    // those.
    int sum = dc;
    bool end = false;
    RunLevel code;
    for (int position = 1;; ++position) {
        if (!ReadCoefficient<true>(_reader, table, code, end, _error_flag)) {
            break;
        }
        position += code.run;
        if (position > 63) {
            _error_flag = true;
            return;
        }
        const int k = scan[position];
        const int magnitude = (std::abs(code.level) * scaled[k]) >> 4;
        const int value = Saturate(code.level < 0 ? -magnitude : magnitude);
        block[k] = static_cast<int16_t>(value);
        sum += value;
    }
    // Mismatch control: when the sum is even, flipping the lowest bit of the last coefficient
    // makes it odd. After an invalid code `end` is still false and the block is left as it is.
    if (end && (sum & 1) == 0) {
        block[63] ^= 1;
    }
}

void DecoderEngine::DecodeNonIntraBlockMpeg2(int index) {
    int16_t* block = _blocks + 64 * index;
    // Offset 192 is the fourth matrix, non-intra chroma; 4:2:0 chroma shares the luma one at 64.
    const uint16_t* matrix = (index >= 4 && _sequence.chroma_format != 1) ? _matrices + 192 : _matrices + 64;
    const int q = _quantiser_scale;
    const uint8_t* scan = _picture.alternate_scan ? vlc::kAlternateScan : vlc::kZigZag;
    int sum = 0;
    bool end = false;
    RunLevel code;
    const VlcTable& first_table = vlc::CoefficientsZeroFirst();
    const VlcTable& later_table = vlc::CoefficientsZero();
    for (int position = 0;; ++position) {
        const VlcTable& table = position == 0 ? first_table : later_table;
        if (!ReadCoefficient<true>(_reader, table, code, end, _error_flag)) {
            break;
        }
        position += code.run;
        if (position > 63) {
            _error_flag = true;
            return;
        }
        const int k = scan[position];
        // Level 1 with matrix entry 16 and q 8 gives 384 >> 5 = 12. Unlike in MPEG-1 it may stay
        // even, as parity is corrected once for the whole block.
        const int magnitude = ((2 * std::abs(code.level) + 1) * matrix[k] * q) >> 5;
        const int value = Saturate(code.level < 0 ? -magnitude : magnitude);
        block[k] = static_cast<int16_t>(value);
        sum += value;
    }
    if (end && (sum & 1) == 0) {
        block[63] ^= 1;
    }
}

}  // namespace fw::videodecoder
