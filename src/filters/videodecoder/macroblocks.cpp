// Slices, macroblock modes, motion vectors, prediction and reconstruction.
#include <algorithm>

#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/kernels.h"
#include "filters/videodecoder/vlc.h"

namespace fw::videodecoder {
namespace {

namespace mb_type {
// Walks the slices of one coded picture and rebuilds its 16x16 macroblocks. DecodePictureBody
// calls SliceWalk until it reports the end; SliceWalk tracks the macroblock address, and
// DecodeMacroblock reads modes, vectors and coefficients into _mb, _pmv and _blocks.
// MotionCompensation then writes the prediction to _target and StoreMacroblock adds the residual,
// so that order matters. Intra macroblocks skip prediction and are stored outright. A bad code
// sets _error_flag, which makes SliceWalk abandon the slice and resume at the next start code. B
// pictures build each macroblock at the origin of _target and hand it to the macroblock writer
// before the next overwrites it.
constexpr int kIntra = 0x1;
constexpr int kPattern = 0x2;
constexpr int kBackward = 0x4;
constexpr int kForward = 0x8;
constexpr int kQuant = 0x10;
}  // namespace mb_type

namespace motion {
// The values equal the two-bit motion type field, which DecodeMacroblock stores without
// translation. Zero is reserved in the stream, so here it can stand for a macroblock without
// vectors.
constexpr int kNone = 0;
constexpr int kField = 1;
constexpr int kFrame = 2;
constexpr int kDualPrime = 3;
}  // namespace motion

// Step sizes for the non-linear scale, indexed by the five-bit code: fine steps at the low end,
// coarse ones at the high end. Code 10 gives 12 here, but 20 on the linear scale.
constexpr uint8_t kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                         24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// Computes v * m / 2 with halves rounded away from zero: the shift rounds down, so 1 is added for
// positive v only. With m = 1, 3 gives (3 + 1) >> 1 = 2 and -3 gives -3 >> 1 = -2.
int DualPrimeScaled(int v, int m) { return (v * m + (v > 0 ? 1 : 0)) >> 1; }

}  // namespace

// Runs for the slice header and again for a macroblock with the quant flag. The new scale stays in
// force for later macroblocks until another code replaces it.
void DecoderEngine::SetQuantiserScale(int code) {
    if (!_is_mpeg2) {
        _quantiser_scale = code;
    } else if (_picture.q_scale_type) {
        _quantiser_scale = kNonLinearScale[code & 31];
    } else {
        _quantiser_scale = code * 2;
    }
}

// A true result from SliceWalk means that another slice may follow, even after a damaged one;
// false ends the picture.
void DecoderEngine::DecodePictureBody() {
    const bool b_walk = _picture.picture_coding_type == picture_type::kB;
    while (SliceWalk(b_walk)) {
    }
}

// Returns the distance from the previous coded macroblock to the next. Each escape adds 33, so one
// escape followed by the code for 5 gives 38; stuffing adds nothing. On failure it returns 0 with
// _error_flag set, so callers must test the flag before using the result.
int DecoderEngine::ReadAddressIncrement() {
    int increment = 0;
    for (;;) {
        const VlcEntry entry = vlc::AddressIncrement().Lookup(_reader.Peek());
        if (entry.length == 0) {
            _error_flag = true;
            return 0;
        }
        _reader.Skip(entry.length);
        if (entry.value == vlc::kIncrementEscape) {
            increment += 33;
        } else if (entry.value != vlc::kIncrementStuffing) {
            return increment + entry.value;
        }
        // Only escapes and stuffing come this far. Without this test, a reader that has run out
        // could keep the loop going.
        if (_reader.RanDry()) {
            _error_flag = true;
            return 0;
        }
    }
}

// Decodes one slice. Returns true when the caller should look for another slice, and false when
// the last macroblock is done, the next start code is not a slice, the data has run out or the
// address lies outside the picture.
bool DecoderEngine::SliceWalk(bool b_walk) {
    _error_flag = false;
    _reader.NextStartCode();
    const uint32_t code = _reader.Peek();
    // Slice start codes run from 0x101 to 0x1AF. The code is only peeked at here, so a code of
    // another kind stays in the reader for whoever parses next.
    if (_reader.RanDry() || code < 0x00000101 || code > 0x000001AF) {
        return false;
    }
    _reader.Skip(32);
    const int vertical_position = static_cast<int>(code & 0xFF);
    SetQuantiserScale(static_cast<int>(_reader.Get(5)));
    if (_reader.Bit()) {
        _reader.Skip(1 + 7);  // intra_slice, reserved bits
        while (_reader.Bit()) {
            _reader.Skip(8);  // extra_information_slice
        }
    }
    const int total = _mb_columns * _mb_rows;
    int counter = ReadAddressIncrement();
    if (_error_flag) {
        _error_flag = false;
        return true;
    }
    // The low byte of the start code is the macroblock row, counted from 1, and the first
    // increment gives the column. With 45 columns, row 3 and increment 2, the address is 45 * 2 +
    // 2 - 1 = 91, which puts the macroblock at x = 16, y = 32.
    int address = _mb_columns * (vertical_position - 1) + counter - 1;
    if (address >= total) {
        return false;
    }
    // Prediction does not cross slices: DC and vector predictors start from zero, so a damaged
    // slice cannot disturb the next one through them. Zero suits DC because the put kernels add
    // 128 themselves.
    _dc[0] = _dc[1] = _dc[2] = 0;
    std::memset(_pmv, 0, sizeof(_pmv));
    // The first increment has already gone into the address, so the first macroblock of a slice is
    // a coded one and never a skipped one.
    counter = 1;
    const bool p_picture = _picture.picture_coding_type == picture_type::kP;
    for (;;) {
        const int x = (address % _mb_columns) * 16;
        const int y = (address / _mb_columns) * 16;
        // The counter holds the macroblocks left up to and including the next coded one. An
        // increment of 3 gives two skipped macroblocks at 3 and 2, then a coded one at 1. At 0 a
        // new increment is due.
        if (counter == 0) {
            // Twenty-three zero bits can only lead into a start code, so they mark the normal end
            // of the slice.
            if ((_reader.Peek() >> 9) == 0 || _error_flag || _reader.RanDry()) {
                _error_flag = false;
                return true;
            }
            counter = ReadAddressIncrement();
            if (_error_flag) {
                _error_flag = false;
                return true;
            }
        }
        if (counter == 1) {
            DecodeMacroblock();
            if (_error_flag) {
                _error_flag = false;
                return true;
            }
            if (_mb.type & mb_type::kIntra) {
                StoreMacroblock(x, y, false, b_walk);
            } else {
                MotionCompensation(x, y, b_walk);
                StoreMacroblock(x, y, true, b_walk);
            }
        } else {
            // A skipped macroblock has no bits of its own: it is prediction without residual. In a
            // P picture its vector is zero, which copies the same place from the reference. In a B
            // picture it keeps the direction flags and vectors left by the macroblock before it.
            _dc[0] = _dc[1] = _dc[2] = 0;
            _mb.motion_type = motion::kFrame;
            if (p_picture) {
                _pmv[0][0][0] = _pmv[0][0][1] = _pmv[1][0][0] = _pmv[1][0][1] = 0;
            }
            // MotionCompensation reads the type left by the last coded macroblock, so its intra
            // flag must not carry over into a skipped one.
            _mb.type &= ~mb_type::kIntra;
            MotionCompensation(x, y, b_walk);
        }
        // This has to happen for every macroblock, skipped ones included, because the next one is
        // built over the same buffer.
        if (b_walk && _macroblock_writer && _bitmap) {
            _macroblock_writer(x, y, *this);
        }
        if (address + 1 >= total) {
            return false;
        }
        ++address;
        --counter;
    }
}

// Reads one coded macroblock in bitstream order: type, motion type, DCT type, quantiser, vectors,
// pattern, blocks. Each read depends on the flags before it, so moving one would misread
// everything after it. On error it returns early with _error_flag set, and the caller stores
// nothing.
void DecoderEngine::DecodeMacroblock() {
    const int type = _picture.picture_coding_type;
    int mb = 0;
    if (type == picture_type::kD) {
        if (!_reader.Bit()) {
            _error_flag = true;
            return;
        }
        mb = mb_type::kIntra;
    } else if (type == picture_type::kI || type == picture_type::kP || type == picture_type::kB) {
        const VlcTable& table = type == picture_type::kI   ? vlc::MacroblockTypeI()
                                : type == picture_type::kP ? vlc::MacroblockTypeP()
                                                           : vlc::MacroblockTypeB();
        const VlcEntry entry = table.Lookup(_reader.Peek());
        if (entry.length == 0) {
            _error_flag = true;
            return;
        }
        _reader.Skip(entry.length);
        mb = entry.value;
    }
    _mb.type = mb;
    const bool intra = mb & mb_type::kIntra;
    const bool concealment = _picture.concealment_motion_vectors != 0;
    const bool frame_pred = _picture.frame_pred_frame_dct != 0;

    if (mb & (mb_type::kForward | mb_type::kBackward)) {
        _mb.motion_type = frame_pred ? motion::kFrame : static_cast<int>(_reader.Get(2));
        if (_mb.motion_type == motion::kNone) {
            _error_flag = true;  // reserved frame_motion_type
            return;
        }
    } else {
        _mb.motion_type = (intra && concealment) ? motion::kFrame : motion::kNone;
    }
    _mb.mv_count = _mb.motion_type == motion::kField ? 2 : 1;
    _mb.field_format = _mb.motion_type == motion::kField || _mb.motion_type == motion::kDualPrime;
    _mb.dual_prime = _mb.motion_type == motion::kDualPrime;
    // The bit is present only when the picture allows field DCT and the macroblock carries
    // coefficients; otherwise frame order is assumed.
    _mb.dct_type = (!frame_pred && (intra || (mb & mb_type::kPattern))) ? static_cast<int>(_reader.Get(1)) : 0;
    if (mb & mb_type::kQuant) {
        SetQuantiserScale(static_cast<int>(_reader.Get(5)));
    }
    // Must follow the quantiser update above, since the scale picks the 64-entry table that the
    // block decoders use.
    const int row = ScaledRowFor(_quantiser_scale);
    _current_scaled_luma = _scaled_luma + 64 * row;
    _current_scaled_chroma = _scaled_chroma + 64 * row;

    if ((mb & mb_type::kForward) || (intra && concealment)) {
        MotionVectors(0);
    }
    if (mb & mb_type::kBackward) {
        MotionVectors(1);
    }
    if (_error_flag) {
        return;
    }
    // A marker bit follows concealment vectors.
    if (intra && concealment) {
        _reader.Skip(1);
    }
    const int blocks = _blocks_per_macroblock;
    int pattern = 0;
    if (mb & mb_type::kPattern) {
        const VlcEntry entry = vlc::CodedBlockPattern().Lookup(_reader.Peek());
        if (entry.length == 0) {
            _error_flag = true;
            return;
        }
        _reader.Skip(entry.length);
        pattern = entry.value;
        // 4:2:2 has two more chroma blocks, whose flags follow the six-bit pattern as two plain
        // bits and become its lowest bits.
        if (blocks == 8) {
            pattern = (pattern << 2) | static_cast<int>(_reader.Get(2));
        }
    } else if (intra) {
        // Intra macroblocks carry every block, so all flags are set: 63 for six blocks, 255 for
        // eight.
        pattern = (1 << blocks) - 1;
    }
    _mb.pattern = pattern;
    for (int i = 0; i < blocks; ++i) {
        // Uncoded blocks are cleared too, because StoreMacroblock reads all of them and would
        // otherwise add residuals of an earlier macroblock.
        ClearBlock(i);
        // The highest flag belongs to block 0. With six blocks, pattern 36 (100100 in binary)
        // codes blocks 0 and 3.
        if (!(pattern & (1 << (blocks - 1 - i)))) {
            continue;
        }
        if (intra) {
            if (_is_mpeg2) {
                DecodeIntraBlockMpeg2(i, _dc);
            } else {
                DecodeIntraBlockMpeg1(i, _dc);
            }
        } else if (_is_mpeg2) {
            DecodeNonIntraBlockMpeg2(i);
        } else {
            DecodeNonIntraBlockMpeg1(i);
        }
        if (_error_flag) {
            return;
        }
        InverseDctBlock(i);
    }
    if (type == picture_type::kD) {
        _reader.Skip(1);
    }
    // DC prediction runs only through consecutive intra macroblocks, and vector prediction is
    // broken by an intra macroblock unless it carried concealment vectors, which then serve as
    // predictors.
    if (!intra) {
        _dc[0] = _dc[1] = _dc[2] = 0;
    } else if (!concealment) {
        std::memset(_pmv, 0, sizeof(_pmv));
    }
    // A P macroblock without a forward vector is predicted from the same position, so the
    // predictors are zeroed and frame prediction is selected for MotionCompensation.
    if (type == picture_type::kP && !intra && !(mb & mb_type::kForward)) {
        _pmv[0][0][0] = _pmv[0][0][1] = _pmv[1][0][0] = _pmv[1][0][1] = 0;
        _mb.motion_type = motion::kFrame;
    }
}

// Reads the vectors of one direction, s = 0 forward and 1 backward. A single vector is copied into
// both predictor slots, because a later macroblock may use two field vectors and predict each from
// its own slot.
void DecoderEngine::MotionVectors(int s) {
    if (!_is_mpeg2) {
        MotionVector(0, s);
        _pmv[1][s][0] = _pmv[0][s][0];
        _pmv[1][s][1] = _pmv[0][s][1];
        return;
    }
    if (_mb.mv_count == 1) {
        if (_mb.field_format && !_mb.dual_prime) {
            _field_select[0][s] = _field_select[1][s] = static_cast<int>(_reader.Get(1));
        }
        MotionVector(0, s);
        _pmv[1][s][0] = _pmv[0][s][0];
        _pmv[1][s][1] = _pmv[0][s][1];
    } else {
        // Each field vector comes right after the bit that picks its reference field, so the reads
        // must alternate.
        _field_select[0][s] = static_cast<int>(_reader.Get(1));
        MotionVector(0, s);
        _field_select[1][s] = static_cast<int>(_reader.Get(1));
        MotionVector(1, s);
    }
}

// Decodes one vector component as a difference from its predictor and wraps it into -f to f - 1.
// With r_size 1, f is 32: predictor 30, code 3 and residual 1 give 30 + 4 + 1 + 1 = 36, which
// wraps to -28. With `halve`, the sum is done at half the stored scale and doubled on return.
int DecoderEngine::MotionComponent(int predictor, int r_size, bool halve) {
    const VlcEntry entry = vlc::MotionCode().Lookup(_reader.Peek());
    if (entry.length == 0) {
        _error_flag = true;
        return predictor;
    }
    _reader.Skip(entry.length);
    int code = entry.value;
    if (code != 0 && _reader.Bit()) {
        code = -code;
    }
    // A zero code means no change and has neither sign nor residual bits; reading them would lose
    // the position in the stream.
    const int residual = (r_size && code) ? static_cast<int>(_reader.Get(r_size)) : 0;
    int value = halve ? predictor >> 1 : predictor;
    const int f = 16 << r_size;
    if (code > 0) {
        value += ((code - 1) << r_size) + residual + 1;
        if (value >= f) {
            value -= 2 * f;
        }
    } else if (code < 0) {
        value -= ((-code - 1) << r_size) + residual + 1;
        if (value < -f) {
            value += 2 * f;
        }
    }
    return halve ? value * 2 : value;
}

void DecoderEngine::MotionVector(int r, int s) {
    int r_size[2];
    bool full_pel = false;
    if (_is_mpeg2) {
        // f_code values outside 1..9 are broken streams; keep the arithmetic in range.
        r_size[0] = std::clamp(_picture.f_code[s][0] - 1, 0, 8);
        r_size[1] = std::clamp(_picture.f_code[s][1] - 1, 0, 8);
    } else {
        const int f_code = s == 0 ? _picture.forward_f_code : _picture.backward_f_code;
        r_size[0] = r_size[1] = std::clamp(f_code - 1, 0, 8);
        full_pel = (s == 0 ? _picture.full_pel_forward_vector : _picture.full_pel_backward_vector) != 0;
    }
    for (int t = 0; t < 2; ++t) {
        // Predictors are kept in half-sample frame units. Full-pel vectors and the vertical part
        // of field vectors are coded at half that scale, so they are halved for decoding and
        // stored doubled.
        const bool halve = full_pel || (t == 1 && _mb.field_format);
        _pmv[r][s][t] = MotionComponent(_pmv[r][s][t], r_size[t], halve);
        // The dual-prime correction follows each component directly, horizontal before vertical,
        // so it is read inside the loop.
        if (_mb.dual_prime) {
            // dmvector: 0 is 0, 10 is 1, 11 is -1.
            _dmvector[t] = _reader.Bit() ? (_reader.Bit() ? -1 : 1) : 0;
        }
    }
}

// Forms the prediction from _older (forward), _newer (backward) or both. For field prediction the
// stride doubles, while y and the stored vertical vector are halved to give field rows.
void DecoderEngine::MotionCompensation(int x, int y, bool b_walk) {
    const int mb = _mb.type;
    const int s = _coded_width;
    bool formed = false;
    if ((mb & mb_type::kForward) || _picture.picture_coding_type == picture_type::kP) {
        const int (*pmv)[2][2] = _pmv;
        if (_mb.motion_type == motion::kFrame || !(mb & mb_type::kForward)) {
            PredictMacroblock(_older, 0, 0, s, 16, x, y, pmv[0][0][0], pmv[0][0][1], false, b_walk);
        } else if (_mb.motion_type == motion::kField) {
            PredictMacroblock(_older, _field_select[0][0], 0, 2 * s, 8, x, y / 2, pmv[0][0][0], pmv[0][0][1] >> 1,
                              false, b_walk);
            PredictMacroblock(_older, _field_select[1][0], 1, 2 * s, 8, x, y / 2, pmv[1][0][0], pmv[1][0][1] >> 1,
                              false, b_walk);
        } else if (_mb.motion_type == motion::kDualPrime) {
            // Dual prime predicts each field twice: from the same-parity field with the coded
            // vector, then averaged with the opposite-parity field using a scaled vector plus the
            // small correction. With vx = 5, correction 1 and top field first, top_x is 3 + 1 = 4
            // and bottom_x is 8 + 1 = 9. The -1 and +1 allow for the line offset between the
            // fields.
            const int vx = pmv[0][0][0];
            const int vy = pmv[0][0][1] >> 1;
            const int a = _picture.top_field_first ? 1 : 3;
            const int b = _picture.top_field_first ? 3 : 1;
            const int top_x = _dmvector[0] + DualPrimeScaled(vx, a);
            const int top_y = _dmvector[1] - 1 + DualPrimeScaled(vy, a);
            const int bottom_x = _dmvector[0] + DualPrimeScaled(vx, b);
            const int bottom_y = _dmvector[1] + 1 + DualPrimeScaled(vy, b);
            PredictMacroblock(_older, 0, 0, 2 * s, 8, x, y / 2, vx, vy, false, b_walk);
            PredictMacroblock(_older, 1, 0, 2 * s, 8, x, y / 2, top_x, top_y, true, b_walk);
            PredictMacroblock(_older, 1, 1, 2 * s, 8, x, y / 2, vx, vy, false, b_walk);
            PredictMacroblock(_older, 0, 1, 2 * s, 8, x, y / 2, bottom_x, bottom_y, true, b_walk);
        }
        formed = true;
    }
    // `formed` is true when a forward prediction is already in place, so the backward one is
    // averaged into it instead of replacing it.
    if (mb & mb_type::kBackward) {
        if (_mb.motion_type == motion::kField) {
            PredictMacroblock(_newer, _field_select[0][1], 0, 2 * s, 8, x, y / 2, _pmv[0][1][0], _pmv[0][1][1] >> 1,
                              formed, b_walk);
            PredictMacroblock(_newer, _field_select[1][1], 1, 2 * s, 8, x, y / 2, _pmv[1][1][0], _pmv[1][1][1] >> 1,
                              formed, b_walk);
        } else {
            PredictMacroblock(_newer, 0, 0, s, 16, x, y, _pmv[0][1][0], _pmv[0][1][1], formed, b_walk);
        }
    }
}

void DecoderEngine::PredictMacroblock(const Pair& reference, int reference_field, int destination_field,
                                      int stride, int height, int x, int y, int mv_x, int mv_y, bool average,
                                      bool b_buffer) {
    const int s = _coded_width;
    const int field_offset = reference_field ? s : 0;
    const int fields = stride / s;  // 1 for frame prediction, 2 for field prediction
    // Below quality 2, or at any value but 2, B pictures drop half-sample interpolation. Other
    // pictures never do, since they serve as references and an error would spread.
    const bool whole_pixels = b_buffer && _quality != 2;

    // A source that starts before the plane leaves the destination as it is.
    const long luma_start = field_offset + x + static_cast<long>(stride) * y + (mv_x >> 1) +
                            static_cast<long>(stride) * (mv_y >> 1);
    // The test is on the linear offset, not on x alone. At x = 0, y = 0, mv_x = -3 starts at -2
    // and is given up, while further down the same vector passes and has its column clamped to 0.
    if (luma_start < 0) {
        return;
    }
    // Every other source is kept inside the reference planes: vectors past the right or
    // bottom edge would read beyond the store.
    const auto clamp_position = [](int position, int low, int high) { return std::clamp(position, low, std::max(low, high)); };

    // A block taller than the reference field has no source inside it either. Half-sample
    // interpolation down needs the row below the block: where the field holds none, the whole
    // sample is taken.
    const int rows = _coded_height / fields;
    if (rows < height) {
        return;
    }
    {
        const bool hx = !whole_pixels && (mv_x & 1);
        const bool hy = !whole_pixels && (mv_y & 1) && rows > height;
        // Interpolation reads one more column or row, so the limit shrinks by one. For a width of
        // 720 the last column is 704 for whole samples and 703 for half samples.
        const int sx = clamp_position(x + (mv_x >> 1), 0, s - 16 - (hx ? 1 : 0));
        const int sy = clamp_position(y + (mv_y >> 1), 0, rows - height - (hy ? 1 : 0));
        const uint8_t* src = reference.luma + field_offset + sx + static_cast<long>(stride) * sy;
        uint8_t* dst = _target.luma + (destination_field ? s : 0);
        if (!b_buffer) {
            dst += x + static_cast<long>(stride) * y;
        }
        kernels::PredictRows(src, stride, dst, stride, height, hx, hy, 1, average);
    }
    {
        const bool is_420 = _store_chroma_format == 1;
        // Chroma vectors are halved by division, which rounds toward zero, unlike the shifts used
        // for luma: -3 gives -1. 4:2:2 has full vertical chroma resolution, so its vertical vector
        // stays as it is.
        const int cx = mv_x / 2;
        const int cy = is_420 ? mv_y / 2 : mv_y;
        const bool hx = !whole_pixels && (cx & 1);
        const int chroma_rows = _chroma_height / fields;
        const int block_rows = is_420 ? height / 2 : height;
        const bool hy = !whole_pixels && (cy & 1) && chroma_rows > block_rows;
        const int row = is_420 ? y / 2 : y;
        // Cb and Cr alternate, so one chroma sample is two bytes: the offset is doubled to stay on
        // a Cb byte, and interpolation needs two extra bytes.
        const int sx = clamp_position(x + 2 * (cx >> 1), 0, s - 16 - (hx ? 2 : 0));
        const int sy = clamp_position(row + (cy >> 1), 0, chroma_rows - block_rows - (hy ? 1 : 0));
        const uint8_t* src = reference.chroma + field_offset + sx + static_cast<long>(stride) * sy;
        uint8_t* dst = _target.chroma + (destination_field ? s : 0);
        if (!b_buffer) {
            dst += x + static_cast<long>(stride) * row;
        }
        kernels::PredictRows(src, stride, dst, stride, block_rows, hx, hy, 2, average);
    }
}

// Writes the blocks to _target, added to the prediction or put outright. With field DCT, blocks 0
// and 1 hold the even rows and 2 and 3 the odd rows, hence the doubled stride and one-row offset;
// otherwise the second pair starts eight rows down.
void DecoderEngine::StoreMacroblock(int x, int y, bool add, bool b_buffer) {
    const int s = _coded_width;
    const bool field = _mb.dct_type != 0;
    uint8_t* luma = _target.luma + (b_buffer ? 0 : x + static_cast<long>(s) * y);
    const int16_t* b = _blocks;
    const long luma_stride = field ? 2 * s : s;
    kernels::StoreLumaRows(b, b + 64, luma, luma_stride, add);
    kernels::StoreLumaRows(b + 128, b + 192, luma + (field ? s : 8L * s), luma_stride, add);
    // 4:2:0 has just eight chroma rows, stored in frame order whatever the DCT type. 4:2:2 has
    // sixteen, which follow the luma layout.
    if (_store_chroma_format == 1) {
        uint8_t* chroma = _target.chroma + (b_buffer ? 0 : x + static_cast<long>(s) * (y / 2));
        kernels::StoreChromaRows(b + 256, b + 320, chroma, s, add);
    } else {
        uint8_t* chroma = _target.chroma + (b_buffer ? 0 : x + static_cast<long>(s) * y);
        kernels::StoreChromaRows(b + 256, b + 320, chroma, luma_stride, add);
        kernels::StoreChromaRows(b + 384, b + 448, chroma + (field ? s : 8L * s), luma_stride, add);
    }
}

}  // namespace fw::videodecoder
