/*
 * Codes one RGB picture as a still MPEG-2 stream. The input is checked and converted to 4:2:0, one
 * group of an intra picture and the P pictures that refine it is coded, and those same bytes are
 * repeated behind new sequence and group headers until the wanted number of frames is reached. For
 * each picture a search over the quantiser codes it several times from stored DCT coefficients,
 * then once more to rebuild it as a decoder would, so that the next picture predicts from what the
 * player will hold. The result goes group by group to a callback, which either gathers it in
 * memory or writes it to a file that is committed on success and discarded on failure.
 */
#include "disc/author/menu/still_menu_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "components/imaging/file_dib.h"
#include "components/mpegvideo/coding_plan.h"
#include "disc/author/menu/bit_writer.h"
#include "disc/author/menu/motion_prediction.h"
#include "disc/author/menu/mpeg2_codes.h"
#include "filters/videodecoder/vlc.h"
#include "platform/system/atomic_file.h"

namespace fw::discmenu {
namespace {

namespace vlc = videodecoder::vlc;

// The last byte of each start code, after the prefix 00 00 01. Slices have no constant here,
// because CodePicture derives their codes from the macroblock row.
constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtensionStart = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGroupStart = 0xB8;

constexpr uint32_t kMaxBitRate = 9800000;
constexpr uint32_t kVbvBufferValue = 112;  // x 16 kbit: the disc's video buffer
// 112 x 16384 = 1,835,008 bits, the most that any one coded picture may take.
constexpr int64_t kVbvBufferBits = int64_t{kVbvBufferValue} * 16384;
// The picture header, the intra quantiser and the reset value of the DC predictors all derive from
// this value and must agree. With 1, DC levels run from 0 to 511 in steps of 4 and the predictors
// restart at 256.
constexpr int kDcPrecision = 1;  // nine bits
constexpr int kDcMultiplier = 8 >> kDcPrecision;
// The largest magnitude that the twelve-bit signed level of an escape code may carry.
constexpr int kMaxLevel = 2047;
constexpr int kMaxQuantiserCode = 31;

// The exact rate sets the bits per picture, while the time code counts whole frames at the nominal
// rate. Both group lengths last about 0.6 seconds, which is the longest group that DVD-Video
// allows.
struct StandardInfo {
    int height;
    int frame_rate_code;
    double frames_per_second;
    int gop_length;
    int nominal_rate;  // of the time code
    int video_format;  // of the sequence display extension
};
constexpr StandardInfo kPal{576, 3, 25.0, 15, 25, 1};
constexpr StandardInfo kNtsc{480, 4, 30000.0 / 1001.0, 18, 30, 2};

const StandardInfo& InfoOf(VideoStandard standard) {
    return standard == VideoStandard::kPal ? kPal : kNtsc;
}

using Block = std::array<int, 64>;

// The 8 x 8 DCT in MPEG's scaling (a flat block of m gives DC 8m), as a matrix product.
struct CosineTable {
    // Indexed by frequency first, then by sample position. The rows are orthonormal, so the same
    // table serves both directions, with the indices swapped for the inverse.
    double c[8][8];
    CosineTable() {
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                // A flat block of m sums to 8m x sqrt(0.125) in the row pass and to 8m after the
                // column pass, which gives the DC its scale.
                const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
                c[u][x] = scale * std::cos((2 * x + 1) * u * M_PI / 16);
            }
        }
    }
};
const CosineTable& Cosines() {
    static const CosineTable table;
    return table;
}

// Rows first, then columns. The intermediate sums stay in floating point, so rounding happens
// once, at the end. `out` is indexed by vertical frequency x 8 + horizontal frequency, the layout
// that the weighting matrix and the zigzag table are applied to.
void ForwardDct(const int* samples, Block* out) {
    const auto& c = Cosines().c;
    double rows[8][8];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) {
                s += c[u][x] * samples[y * 8 + x];
            }
            rows[y][u] = s;
        }
    }
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) {
                s += c[v][y] * rows[y][u];
            }
            (*out)[v * 8 + u] = static_cast<int>(std::lround(s));
        }
    }
}

// Undoes ForwardDct in the opposite order, columns before rows. The result may be a residual, so
// it keeps its sign here, and CodePicture clamps to 0..255 after adding the prediction.
void InverseDct(const Block& in, int* samples) {
    const auto& c = Cosines().c;
    double columns[8][8];
    for (int u = 0; u < 8; ++u) {
        for (int y = 0; y < 8; ++y) {
            double s = 0;
            for (int v = 0; v < 8; ++v) {
                s += c[v][y] * in[v * 8 + u];
            }
            columns[y][u] = s;
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) {
                s += c[u][x] * columns[y][u];
            }
            samples[y * 8 + x] = std::clamp(static_cast<int>(std::lround(s)), -256, 255);
        }
    }
}

// Saturation and mismatch control of reconstructed coefficients, as the decoder does them.
void Saturate(Block* f) {
    // The sum is taken over the clamped values. An even sum is made odd by moving the last
    // coefficient by one, so a block holding only a DC of 1024 gets a 1 in position 63. Leaving
    // this out would make the reconstruction drift from the decoder's with each predicted picture.
    int sum = 0;
    for (int& v : *f) {
        v = std::clamp(v, -2048, 2047);
        sum += v;
    }
    if ((sum & 1) == 0) {
        (*f)[63] += ((*f)[63] & 1) != 0 ? -1 : 1;
    }
}

// Must match the quantiser scale type bit that WritePictureHeaders sets to 0. Codes 1 to 31 give
// scales 2 to 62.
int QuantiserScale(int code) {
    return 2 * code;
}  // the linear scale

// Quantised levels of an intra block (DC as its nine-bit value) and the coefficients a decoder
// makes of them.
void QuantiseIntra(const Block& f, int scale, Block* levels, Block* reconstructed) {
    (*levels)[0] = std::clamp(static_cast<int>(std::lround(f[0] / static_cast<double>(kDcMultiplier))), 0,
                              (1 << (8 + kDcPrecision)) - 1);
    (*reconstructed)[0] = (*levels)[0] * kDcMultiplier;
    // The magnitude is 16 x |f| / weight rounded to the nearest. With weight 32, a coefficient of
    // 51 gives (1632 + 32) / 64 = 26 and decodes to 2 x 26 x 32 / 32 = 52.
    for (int i = 1; i < 64; ++i) {
        const int weight = vlc::kDefaultIntraMatrix[i] * scale;
        const int magnitude = std::min((16 * std::abs(f[i]) * 2 + weight) / (2 * weight), kMaxLevel);
        const int level = f[i] < 0 ? -magnitude : magnitude;
        (*levels)[i] = level;
        (*reconstructed)[i] = 2 * level * weight / 32;
    }
    // The levels go into the stream as they are; just the reconstruction is saturated, because the
    // decoder repeats this step for itself.
    Saturate(reconstructed);
}

// The same for a non-intra block (the flat matrix of 16); false when every level is zero.
bool QuantiseInter(const Block& f, int scale, Block* levels, Block* reconstructed) {
    bool any = false;
    // Unlike the intra case, the DC gets no special treatment: it is a residual like the other 63
    // coefficients, hence the loop from 0.
    const int weight = 16 * scale;
    for (int i = 0; i < 64; ++i) {
        // Reconstruction points lie at odd multiples of weight / 32; round to the nearest, with
        // values below the first point's half going to zero.
        const double t = 32.0 * std::abs(f[i]) / weight;
        // With scale 8 the weight is 128: a coefficient of 7 gives t = 1.75 and becomes 0, while
        // 20 gives t = 5 and level 2, which decodes to 5 x 128 / 32 = 20. Values from 16 to 23
        // share that level.
        const int magnitude = t < 2.0 ? 0 : std::min(static_cast<int>((t - 1) / 2 + 0.5), kMaxLevel);
        const int level = f[i] < 0 ? -magnitude : magnitude;
        (*levels)[i] = level;
        (*reconstructed)[i] = level == 0 ? 0 : (2 * level + (level > 0 ? 1 : -1)) * weight / 32;
        any = any || level != 0;
    }
    // A block without levels is not coded, so the decoder adds nothing to it. Mismatch control
    // would turn its zero sum into a stray 1 in the last coefficient.
    if (any) {
        Saturate(reconstructed);
    }
    return any;
}

// A 4:2:0 picture that owns its planes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> plane[3];

    // Starts with luma 0 and chroma 128, the neutral value. Both dimensions must be even, as each
    // chroma plane takes a quarter of the luma's size.
    Picture(int w, int h) : width(w), height(h) {
        plane[0].assign(static_cast<size_t>(w) * h, 0);
        plane[1].assign(static_cast<size_t>(w) * h / 4, 128);
        plane[2].assign(static_cast<size_t>(w) * h / 4, 128);
    }
    // The pointers lead into this picture's own vectors, so a set has to be taken anew once the
    // planes have been replaced or moved.
    PlaneSet Set() { return PlaneSet{{plane[0].data(), plane[1].data(), plane[2].data()}, height}; }
    int Stride(int p) const { return p == 0 ? width : width / 2; }
};

// Converts to the limited video range: black gives luma 16 and white 16 + 219.859 x 255 / 256,
// which rounds to 235. The caller must have checked that `rgb` holds width x height x 3 bytes, for
// the loop reads that many.
Picture ToPicture(const StillPicture& rgb) {
    Picture out(rgb.width, rgb.height);
    auto level = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    // Chroma is kept at full size and unrounded until the four samples of each 2 x 2 square are
    // averaged, so that rounding happens once.
    std::vector<double> cb(static_cast<size_t>(rgb.width) * rgb.height), cr(cb.size());
    for (size_t i = 0; i < cb.size(); ++i) {
        const double r = rgb.rgb[3 * i], g = rgb.rgb[3 * i + 1], b = rgb.rgb[3 * i + 2];
        out.plane[0][i] = level(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256);
        cb[i] = 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256;
        cr[i] = 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256;
    }
    const int cw = rgb.width / 2;
    for (int y = 0; y < rgb.height / 2; ++y) {
        for (int x = 0; x < cw; ++x) {
            const size_t a = static_cast<size_t>(2 * y) * rgb.width + 2 * x, b = a + rgb.width;
            out.plane[1][static_cast<size_t>(y) * cw + x] =
                level((cb[a] + cb[a + 1] + cb[b] + cb[b + 1]) / 4);
            out.plane[2][static_cast<size_t>(y) * cw + x] =
                level((cr[a] + cr[a + 1] + cr[b] + cr[b + 1]) / 4);
        }
    }
    return out;
}

// Where the six blocks of a macroblock lie: plane, top-left sample, and the distance between
// the rows of a block (twice the plane's for field blocks).
struct BlockPlace {
    int plane;
    size_t offset;
    int row_step;
};

// The order is the order of coding: four luma blocks from left to right and top to bottom, then
// the two chroma blocks. Bit 5 - b of a coded block pattern refers to entry b.
std::array<BlockPlace, 6> BlocksOf(const Picture& p, int mx, int my, bool field_dct) {
    std::array<BlockPlace, 6> places;
    const int w = p.width;
    const size_t luma = static_cast<size_t>(16 * my) * w + 16 * mx;
    for (int b = 0; b < 4; ++b) {
        const int column = 8 * (b & 1);
        if (field_dct) {
            // Blocks 0 and 1 take the even lines of the macroblock, blocks 2 and 3 the odd ones:
            // they start one line down instead of eight, and step over every other line.
            places[b] = {0, luma + static_cast<size_t>(b >> 1) * w + column, 2 * w};
        } else {
            places[b] = {0, luma + static_cast<size_t>(8 * (b >> 1)) * w + column, w};
        }
    }
    // In 4:2:0 the chroma blocks are laid out by frame lines whichever DCT type the luma uses.
    const size_t chroma = static_cast<size_t>(8 * my) * (w / 2) + 8 * mx;
    places[4] = {1, chroma, w / 2};
    places[5] = {2, chroma, w / 2};
    return places;
}

// Frame or field DCT for a macroblock of the source: the arrangement whose vertical neighbours
// differ less. Each arrangement's line differences, biased to mid-grey, are measured by their
// activity.
bool PrefersFieldDct(const Picture& p, int mx, int my) {
    const int w = p.width;
    const uint8_t* mb = p.plane[0].data() + static_cast<size_t>(16 * my) * w + 16 * mx;
    uint8_t frame[256], field[256];
    for (int r = 0; r < 16; ++r) {
        // Frame neighbours: the next line (the last line repeats its upper one); field
        // neighbours: the next line of the same field.
        const int frame_next = r < 15 ? r + 1 : r - 1;
        // Row 14 looks back to row 12 and row 15 to row 13, so that no read leaves the macroblock.
        const int field_next = r < 14 ? r + 2 : r - 2;
        for (int x = 0; x < 16; ++x) {
            const int here = mb[r * w + x];
            // Halving the difference keeps the biased value in a byte: -255 gives 1 and 255 gives
            // 255.
            frame[r * 16 + x] =
                static_cast<uint8_t>(std::clamp(128 + (here - mb[frame_next * w + x]) / 2, 0, 255));
            field[r * 16 + x] =
                static_cast<uint8_t>(std::clamp(128 + (here - mb[field_next * w + x]) / 2, 0, 255));
        }
    }
    // The comparison is strict, so a tie, such as a flat block, stays with the frame DCT.
    return BlockVariance16(field, 16) < BlockVariance16(frame, 16);
}

// EmitStillMenu puts these headers before each group, so that a player can start decoding at any
// of them.
void WriteSequenceHeader(BitWriter& out, const StillMenuSettings& settings, const StandardInfo& info) {
    out.StartCode(kSequenceHeader);
    out.Put(12, 720);
    out.Put(12, static_cast<uint32_t>(info.height));
    out.Put(4, settings.aspect == DisplayAspect::k16x9 ? 3 : 2);
    out.Put(4, static_cast<uint32_t>(info.frame_rate_code));
    // The rate is stated in units of 400 bit/s, rounded up: 9,800,000 gives 24,500 and 401 gives
    // 2.
    out.Put(18, (settings.bit_rate + 399) / 400);
    out.Put(1, 1);
    out.Put(10, kVbvBufferValue);
    out.Put(3, 0);  // not constrained; default matrices
    out.StartCode(kExtensionStart);
    out.Put(4, 1);
    out.Put(8, 0x48);  // main profile at main level
    out.Put(1, 0);     // interlaced sequence
    out.Put(2, 1);     // 4:2:0
    // The high bits of width, height, bit rate and buffer size. They are zero because the fields
    // of the sequence header above hold the whole values.
    out.Put(4, 0);
    out.Put(12, 0);
    out.Put(1, 1);
    out.Put(8, 0);
    out.Put(1, 0);  // not low delay
    out.Put(7, 0);
    out.StartCode(kExtensionStart);
    out.Put(4, 2);
    out.Put(3, static_cast<uint32_t>(info.video_format));
    out.Put(1, 0);
    out.Put(14, 720);
    out.Put(1, 1);
    out.Put(14, static_cast<uint32_t>(info.height));
}

void WriteGroupHeader(BitWriter& out, int64_t first_frame, const StandardInfo& info) {
    out.StartCode(kGroupStart);
    // The field is 25 bits wide and the mask clears its top bit, the drop-frame flag, since frames
    // are counted at the whole nominal rate.
    out.Put(25, static_cast<uint32_t>(mpegvideo::TimeCodeOf(first_frame, info.nominal_rate)) & 0xFFFFFF);
    // A closed group refers to nothing before it. This holds because each group opens with an
    // intra picture and its P pictures look back no further than that.
    out.Put(1, 1);  // closed
    out.Put(1, 0);
}

// The temporal reference is the place within the group and restarts at 0, which is why the same
// picture bytes can serve every group.
void WritePictureHeaders(BitWriter& out, int temporal_reference, int type) {
    out.StartCode(kPictureStart);
    out.Put(10, static_cast<uint32_t>(temporal_reference));
    out.Put(3, static_cast<uint32_t>(type));
    // A delay of all ones states none, as is usual for streams of variable rate.
    out.Put(16, 0xFFFF);
    if (type == kPredictedPicture) {
        out.Put(1, 0);
        // The old forward vector fields have fixed values in MPEG-2; the real f_codes follow in
        // the extension.
        out.Put(3, 7);
    }
    out.Put(1, 0);
    out.StartCode(kExtensionStart);
    out.Put(4, 8);
    // An f_code of 1 in both directions is the smallest vector range and suffices, as the vectors
    // are all zero. It also means that no residual bits follow a motion code.
    out.Put(8, type == kPredictedPicture ? 0x11 : 0xFF);  // forward f_codes
    out.Put(8, 0xFF);                                     // no backward vectors
    out.Put(2, kDcPrecision);
    out.Put(2, kFramePicture);
    out.Put(1, 1);  // top field first
    // Because this bit is 0, macroblocks with coefficients carry a DCT type bit and
    // motion-compensated ones a motion type, and CodePicture has to write both.
    out.Put(1, 0);  // frame and field DCT both allowed
    out.Put(1, 0);
    out.Put(1, 0);  // linear quantiser scale
    out.Put(1, 1);  // intra blocks use the second coefficient table
    out.Put(1, 0);
    out.Put(1, 0);
    out.Put(1, 0);
    out.Put(1, 0);
    out.Put(1, 0);
}

// `dc_predictor` is read and updated for intra blocks alone, so non-intra callers pass null.
void PutBlock(BitWriter& out, const Block& levels, bool intra, int* dc_predictor, bool chroma) {
    int first = 0;
    if (intra) {
        codes::PutDcDifference(out, chroma, levels[0] - *dc_predictor);
        *dc_predictor = levels[0];
        first = 1;
    }
    int run = 0;
    bool first_coefficient = true;
    for (int k = first; k < 64; ++k) {
        // Zeros are counted along the zigzag and handed over with the next nonzero level: 0, 0, 5
        // becomes run 2, level 5. Zeros at the end are not written, as the end-of-block code
        // implies them.
        const int level = levels[vlc::kZigZag[k]];
        if (level == 0) {
            ++run;
            continue;
        }
        // Intra blocks use the second table, as the picture header announces. The short
        // first-coefficient code belongs to non-intra blocks, where no DC has gone before.
        codes::PutCoefficient(out, run, level, intra, !intra && first_coefficient);
        first_coefficient = false;
        run = 0;
    }
    codes::PutEndOfBlock(out, intra);
}

// Everything the coding of one picture needs to know of each macroblock's blocks.
struct MacroblockWork {
    // Depends on the source alone, so CodeGroup decides it once and keeps it for the P pictures,
    // whereas `intra` and the coefficients are set again for each picture.
    bool field_dct = false;
    bool intra = false;
    std::array<Block, 6> source_dct{};  // of the samples (intra) or of the residual (inter)
};

// Codes one picture at one quantiser; returns its bytes and, in `reconstructed` when given, the
// decoded picture. `prediction` is the picture predicted from the reference (P pictures).
std::vector<uint8_t> CodePicture(const std::vector<MacroblockWork>& work, int type, int quantiser_code,
                                 int temporal_reference, int width, int height, const Picture* prediction,
                                 Picture* reconstructed) {
    // For a P picture `reconstructed` must hold the prediction on entry, because skipped
    // macroblocks and uncoded blocks are left as they are. An intra picture overwrites all of its
    // blocks.
    BitWriter out;
    WritePictureHeaders(out, temporal_reference, type);
    const int mb_width = width / 16, mb_height = height / 16;
    const int scale = QuantiserScale(quantiser_code);
    for (int my = 0; my < mb_height; ++my) {
        // One slice for each macroblock row, with the start code counting from 1. The tallest
        // frame, 576 lines, has 36 rows, well inside the range of slice codes.
        out.StartCode(static_cast<uint8_t>(my + 1));
        out.Put(5, static_cast<uint32_t>(quantiser_code));
        out.Put(1, 0);
        int dc[3] = {};
        // Mid-grey at nine-bit precision, 256. A decoder restores this value at the start of a
        // slice and after any macroblock that is not intra, so each of those paths below does the
        // same; otherwise later DC values would decode wrongly.
        auto reset_dc = [&] { dc[0] = dc[1] = dc[2] = 1 << (7 + kDcPrecision); };
        reset_dc();
        // Starting one before the row gives the first macroblock an increment of 1.
        int last_coded = -1;
        for (int mx = 0; mx < mb_width; ++mx) {
            const MacroblockWork& mb = work[static_cast<size_t>(my) * mb_width + mx];
            std::array<Block, 6> levels{}, coefficients{};
            int pattern = 0;
            for (int b = 0; b < 6; ++b) {
                if (mb.intra) {
                    QuantiseIntra(mb.source_dct[b], scale, &levels[b], &coefficients[b]);
                } else if (QuantiseInter(mb.source_dct[b], scale, &levels[b], &coefficients[b])) {
                    pattern |= 1 << (5 - b);
                }
            }
            // MPEG-2 forbids skipping the first and the last macroblock of a slice, so these two
            // are coded even when they have nothing to add.
            const bool edge = mx == 0 || mx == mb_width - 1;
            if (!mb.intra && pattern == 0 && !edge) {
                reset_dc();
                continue;  // skipped: the prediction stands
            }
            // Skipped macroblocks show up as a larger increment. If nothing is coded between
            // columns 0 and 44, the increment is 44, which takes an escape.
            codes::PutAddressIncrement(out, mx - last_coded);
            last_coded = mx;
            if (mb.intra) {
                const codes::Code t = type == kIntraPicture ? codes::MacroblockTypeI(kMbIntra)
                                                            : codes::MacroblockTypeP(kMbIntra);
                out.Put(t.length, t.bits);
                out.Put(1, mb.field_dct ? 1 : 0);
                for (int b = 0; b < 6; ++b) {
                    // The four luma blocks share predictor 0, while blocks 4 and 5 use predictors
                    // 1 and 2. They carry over to the next intra macroblock, so there is no reset
                    // on this path.
                    PutBlock(out, levels[b], true, &dc[b < 4 ? 0 : b - 3], b >= 4);
                }
            } else if (pattern == 0) {
                // Must be coded, has nothing to add: the reference's same place, by a zero vector.
                const codes::Code t = codes::MacroblockTypeP(kMbForward);
                out.Put(t.length, t.bits);
                out.Put(2, kMotionFrame);
                const codes::Code zero = codes::MotionCode(0);
                // The horizontal and the vertical component, both zero. No DCT type bit is
                // written, since no coefficients follow.
                out.Put(zero.length, zero.bits);
                out.Put(zero.length, zero.bits);
                reset_dc();
            } else {
                // Pattern without the forward bit means a zero vector, so neither a motion type
                // nor vectors are written and the block pattern follows the DCT type directly.
                const codes::Code t = codes::MacroblockTypeP(kMbPattern);
                out.Put(t.length, t.bits);
                out.Put(1, mb.field_dct ? 1 : 0);
                const codes::Code p = codes::CodedBlockPattern(pattern);
                out.Put(p.length, p.bits);
                for (int b = 0; b < 6; ++b) {
                    if ((pattern & (1 << (5 - b))) != 0) {
                        PutBlock(out, levels[b], false, nullptr, b >= 4);
                    }
                }
                reset_dc();
            }
            // The trial runs of CodeWithinBudget need just the size and pass null here, which
            // spares them the inverse transforms.
            if (reconstructed == nullptr) {
                continue;
            }
            // The decoded macroblock.
            const auto places = BlocksOf(*reconstructed, mx, my, mb.field_dct);
            for (int b = 0; b < 6; ++b) {
                // Such a block already holds the prediction, and that is its decoded value.
                if (!mb.intra && (pattern & (1 << (5 - b))) == 0) {
                    continue;
                }
                int samples[64];
                InverseDct(coefficients[b], samples);
                const BlockPlace& place = places[b];
                uint8_t* dst = reconstructed->plane[place.plane].data() + place.offset;
                const uint8_t* base =
                    mb.intra ? nullptr : prediction->plane[place.plane].data() + place.offset;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) {
                        const int add = base != nullptr ? base[r * place.row_step + c] : 0;
                        dst[r * place.row_step + c] =
                            static_cast<uint8_t>(std::clamp(samples[r * 8 + c] + add, 0, 255));
                    }
                }
            }
        }
    }
    // Fills the last byte, so that the next start code, from whichever writer, begins on a byte
    // boundary when the pieces are joined.
    out.Align();
    return out.Take();
}

// `field_dct` must be set beforehand, as it decides which lines make up a luma block. Without a
// prediction the samples themselves are transformed, otherwise their difference from it.
void TransformBlocks(const Picture& samples, const Picture* prediction, int mx, int my, MacroblockWork* mb) {
    const auto places = BlocksOf(samples, mx, my, mb->field_dct);
    for (int b = 0; b < 6; ++b) {
        const BlockPlace& place = places[b];
        const uint8_t* src = samples.plane[place.plane].data() + place.offset;
        const uint8_t* pred =
            prediction != nullptr ? prediction->plane[place.plane].data() + place.offset : nullptr;
        int values[64];
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const int s = src[r * place.row_step + c];
                values[r * 8 + c] = pred != nullptr ? s - pred[r * place.row_step + c] : s;
            }
        }
        ForwardDct(values, &mb->source_dct[b]);
    }
}

// The squared prediction error of a macroblock's luma.
uint32_t PredictionError(const Picture& source, const Picture& prediction, int mx, int my) {
    const int w = source.width;
    const size_t at = static_cast<size_t>(16 * my) * w + 16 * mx;
    // At most 256 x 255 x 255 = 16,646,400, so 32 bits are enough.
    uint32_t sum = 0;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const int d = source.plane[0][at + r * w + c] - prediction.plane[0][at + r * w + c];
            sum += static_cast<uint32_t>(d * d);
        }
    }
    return sum;
}

// Codes at the finest quantiser from `finest_code` on whose picture keeps within `budget_bits`
// (the coarsest when none does); `chosen` gets the quantiser's code and `reconstructed`, which
// holds the prediction on entry, the decoded picture.
std::vector<uint8_t> CodeWithinBudget(const std::vector<MacroblockWork>& work, int type,
                                      int temporal_reference, int64_t budget_bits, int finest_code,
                                      const Picture* prediction, Picture* reconstructed, int* chosen) {
    const int width = reconstructed->width, height = reconstructed->height;
    // The cost falls as the quantiser grows: find the smallest code that fits, decoding only that.
    int lo = finest_code, hi = kMaxQuantiserCode;
    *chosen = kMaxQuantiserCode;
    // A binary search over at most 31 codes, so no more than five trials. A fit moves the upper
    // bound down to look for a finer code, a miss moves the lower bound up.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const std::vector<uint8_t> bytes =
            CodePicture(work, type, mid, temporal_reference, width, height, prediction, nullptr);
        if (static_cast<int64_t>(bytes.size()) * 8 <= budget_bits) {
            *chosen = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    // `reconstructed` is passed in this last run alone: a trial that wrote to it would destroy the
    // prediction it has to hold on entry.
    return CodePicture(work, type, *chosen, temporal_reference, width, height, prediction, reconstructed);
}

// The coded pictures of one GOP: an intra picture and the predicted ones that refine it.
std::vector<std::vector<uint8_t>> CodeGroup(const Picture& source, const StillMenuSettings& settings,
                                            const StandardInfo& info, int pictures) {
    const int mb_width = source.width / 16, mb_height = source.height / 16;
    std::vector<MacroblockWork> work(static_cast<size_t>(mb_width) * mb_height);
    for (int my = 0; my < mb_height; ++my) {
        for (int mx = 0; mx < mb_width; ++mx) {
            MacroblockWork& mb = work[static_cast<size_t>(my) * mb_width + mx];
            mb.field_dct = PrefersFieldDct(source, mx, my);
            // The group starts with an intra picture, so all macroblocks are transformed without a
            // prediction.
            mb.intra = true;
            TransformBlocks(source, nullptr, mx, my, &mb);
        }
    }
    // For PAL at 4,000,000 bit/s this is 160,000 bits. The intra picture may then take 160,000 x
    // 15 / 2 = 1,200,000, below the cap of 1,376,256 that three quarters of the buffer sets.
    const double bits_per_picture = settings.bit_rate / info.frames_per_second;
    // The intra picture must fit the decoder's buffer with room to spare; what the group's time
    // brings in besides is shared by the predicted pictures, keeping a fifth back.
    const int64_t intra_budget = std::min<int64_t>(
        kVbvBufferBits * 3 / 4, static_cast<int64_t>(bits_per_picture * info.gop_length / 2));
    std::vector<std::vector<uint8_t>> coded;
    Picture reference(source.width, source.height);
    int intra_code = 1;
    coded.push_back(
        CodeWithinBudget(work, kIntraPicture, 0, intra_budget, 1, nullptr, &reference, &intra_code));
    const int64_t intra_bits = static_cast<int64_t>(coded.back().size()) * 8;
    // Continuing that example, an intra picture that fills its budget leaves 1,200,000 bits; four
    // fifths of them over 14 pictures is 68,571 each. An eighth of the average picture is the
    // floor, which also covers an intra picture that overran its budget and left little or
    // nothing.
    const int64_t predicted_budget =
        info.gop_length > 1
            ? std::max<int64_t>(
                  static_cast<int64_t>((bits_per_picture * info.gop_length - intra_bits) * 0.8) /
                      (info.gop_length - 1),
                  static_cast<int64_t>(bits_per_picture / 8))
            : 0;
    // Nothing moves in a still, so the zero vectors of MacroblockInfo stay and one list serves all
    // P pictures; each prediction is a copy of the reference.
    std::vector<MacroblockInfo> macroblocks(work.size());
    for (MacroblockInfo& mb : macroblocks) {
        mb.macroblock_type = kMbForward;
        mb.motion_type = kMotionFrame;
    }
    const PredictionGeometry geometry{source.width, source.height, kPredictedPicture, kFramePicture};
    for (int t = 1; t < pictures; ++t) {
        Picture prediction(source.width, source.height);
        // Taken inside the loop because `reference` receives new planes at the end of each pass.
        PlaneSet reference_set = reference.Set();
        PredictPicture(reference_set, reference_set, prediction.Set(), false, macroblocks.data(), geometry);
        for (int my = 0; my < mb_height; ++my) {
            for (int mx = 0; mx < mb_width; ++mx) {
                MacroblockWork& mb = work[static_cast<size_t>(my) * mb_width + mx];
                const uint8_t* luma =
                    source.plane[0].data() + static_cast<size_t>(16 * my) * source.width + 16 * mx;
                const uint32_t activity = BlockVariance16(luma, source.width);
                const uint32_t error = PredictionError(source, prediction, mx, my);
                // Intra coding is chosen when the prediction misses by more than the block's own
                // variation and by a mean square of at least 9 a sample. A flat block that is off
                // by 4 everywhere has activity 0 and error 4096, above the limit of 2304, and so
                // is coded intra.
                mb.intra = error > activity && error >= 9 * 256;
                TransformBlocks(source, mb.intra ? nullptr : &prediction, mx, my, &mb);
            }
        }
        // Starts as a copy of the prediction, as CodePicture requires, while `prediction` itself
        // stays unchanged to be added to the residuals.
        Picture next = prediction;
        // Finer than the intra picture's quantiser, the predicted pictures would spend their bits on
        // differences too small to see.
        int code = 0;
        coded.push_back(CodeWithinBudget(work, kPredictedPicture, t, predicted_budget,
                                         std::min(intra_code + 1, kMaxQuantiserCode), &prediction, &next,
                                         &code));
        // The next picture predicts from the decoded result rather than from the source, so its
        // residual is the error that the viewer would still see.
        reference = std::move(next);
    }
    return coded;
}

// Later steps index the samples without bounds checks and divide the frame into whole macroblocks;
// the exact size demanded here, 720 by 576 or 480, guarantees both. On refusal `error` is set.
bool CheckInput(const StillPicture& picture, const StillMenuSettings& settings, std::string* error) {
    const int width = FrameWidth(settings.standard), height = FrameHeight(settings.standard);
    if (picture.width != width || picture.height != height) {
        *error = "A menu picture for this standard must be " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels, not " + std::to_string(picture.width) + " x " +
                 std::to_string(picture.height) + ".";
        return false;
    }
    if (picture.rgb.size() != static_cast<size_t>(width) * height * 3) {
        *error = "The menu picture holds " + std::to_string(picture.rgb.size()) + " bytes instead of " +
                 std::to_string(static_cast<size_t>(width) * height * 3) + ".";
        return false;
    }
    if (settings.frames < 1) {
        *error = "A menu must last at least one frame.";
        return false;
    }
    if (settings.bit_rate < 400 || settings.bit_rate > kMaxBitRate) {
        *error = "A menu's video rate must lie between 400 and 9,800,000 bit/s, not " +
                 std::to_string(settings.bit_rate) + ".";
        return false;
    }
    return true;
}

}  // namespace

// Both standards use the same width, so the argument has no influence.
int FrameWidth(VideoStandard) {
    return 720;
}
int FrameHeight(VideoStandard standard) {
    return InfoOf(standard).height;
}

bool LoadMenuPicture(const std::string& path, VideoStandard standard, StillPicture* picture,
                     std::string* error) {
    // Loaded into a local picture first, so `picture` keeps its old value on failure.
    imaging::FileDib dib;
    const int width = FrameWidth(standard), height = FrameHeight(standard);
    // Stretched to the frame: the page was drawn for the frame's display shape.
    if (!dib.Load(path, width, height, 24, 0, 6, 2, nullptr, nullptr) || dib.Width() != width ||
        dib.Height() != height || dib.BitCount() != 24) {
        *error = "Cannot read the menu picture " + path + ".";
        return false;
    }
    StillPicture out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // The bitmap stores blue, green, red; the loop swaps the outer two bytes, as ToPicture
        // expects red first. Asking for each row's address keeps this code independent of the
        // bitmap's row order and padding.
        const uint8_t* row = dib.RowAddress(y);
        uint8_t* dst = out.rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = row[3 * x + 2];
            dst[3 * x + 1] = row[3 * x + 1];
            dst[3 * x + 2] = row[3 * x];
        }
    }
    *picture = std::move(out);
    return true;
}

namespace {

// The stream group by group into `emit`, which takes bytes and answers whether it kept them.
template <typename Emit>
bool EmitStillMenu(const StillPicture& picture, const StillMenuSettings& settings, std::string* error,
                   Emit emit) {
    if (!CheckInput(picture, settings, error)) {
        return false;
    }
    const StandardInfo& info = InfoOf(settings.standard);
    const Picture source = ToPicture(picture);
    // A menu shorter than one group needs no more pictures than it has frames.
    const int first_group = static_cast<int>(std::min<int64_t>(settings.frames, info.gop_length));
    // Every group shows the same picture: the first one's pictures serve them all, the last one
    // perhaps cut short.
    const auto pictures = CodeGroup(source, settings, info, first_group);
    // Even at the coarsest quantiser a picture must fit the decoder's buffer whole.
    for (const auto& coded : pictures) {
        // CodeWithinBudget returns the coarsest coding even when that exceeds the budget, so the
        // limit is enforced here, before `emit` has received anything.
        if (static_cast<int64_t>(coded.size()) * 8 > kVbvBufferBits) {
            *error = "The menu picture is too detailed for the disc's video buffer.";
            return false;
        }
    }
    // With 40 PAL frames the groups start at 0, 15 and 30 and hold 15, 15 and 10 pictures. Cutting
    // the last one short does no harm, since pictures refer back and never forward.
    for (int64_t frame = 0; frame < settings.frames; frame += info.gop_length) {
        BitWriter group;
        // The headers are written anew for each group because the time code changes with the frame
        // number.
        WriteSequenceHeader(group, settings, info);
        WriteGroupHeader(group, frame, info);
        group.Align();
        std::vector<uint8_t> bytes = group.Take();
        const int64_t count = std::min<int64_t>(info.gop_length, settings.frames - frame);
        for (int64_t i = 0; i < count; ++i) {
            bytes.insert(bytes.end(), pictures[i].begin(), pictures[i].end());
        }
        // `emit` has to fill in the error itself when it refuses; here the refusal just ends the
        // loop.
        if (!emit(bytes)) {
            return false;
        }
    }
    BitWriter end;
    end.StartCode(kSequenceEnd);
    return emit(end.Take());
}

}  // namespace

bool EncodeStillMenu(const StillPicture& picture, const StillMenuSettings& settings,
                     std::vector<uint8_t>* stream, std::string* error) {
    // Gathered in a local vector, so `stream` is left untouched when coding fails.
    std::vector<uint8_t> out;
    if (!EmitStillMenu(picture, settings, error, [&](const std::vector<uint8_t>& bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        })) {
        return false;
    }
    *stream = std::move(out);
    return true;
}

bool WriteStillMenu(const StillPicture& picture, const StillMenuSettings& settings, const std::string& path,
                    std::string* error) {
    std::string refusal;
    // EmitStillMenu makes the same check, but doing it first means that bad input is refused
    // before any file is opened.
    if (!CheckInput(picture, settings, &refusal)) {
        *error = refusal;
        return false;
    }
    AtomicFile file(path);
    if (!file.IsReady()) {
        *error = "Cannot create " + path + ": " + file.LastError();
        return false;
    }
    const bool written = EmitStillMenu(picture, settings, error, [&](const std::vector<uint8_t>& bytes) {
        // A write failure arrives as an exception and is turned into false here, so that
        // EmitStillMenu stops and the Discard below is reached.
        try {
            file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            return true;
        } catch (const CFileException&) {
            *error = "Cannot write " + path + ": " + file.LastError();
            return false;
        }
    });
    if (!written) {
        file.Discard();
        return false;
    }
    // The commit can fail even after every write has succeeded, so its result decides whether the
    // menu counts as written.
    if (!file.Commit()) {
        *error = "Cannot write " + path + ": " + file.LastError();
        return false;
    }
    return true;
}

}  // namespace fw::discmenu
