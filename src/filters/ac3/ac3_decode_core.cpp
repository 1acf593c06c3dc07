/*
 * Decodes AC-3 frames block by block into windowed PCM for a set of output slots. Command is the
 * entry point: for block 0 it attaches the bit reader and reads the header, then for each block it
 * parses the syntax, rebuilds the coefficients, mixes the transformed channels and overlap-adds
 * the result. One State carries the reader and the fields that a later block may leave out, so the
 * blocks of a frame must come in order, starting with block 0. The frame's words are taken at
 * block 0 alone and must stay readable until its last block. A failure in one block silences the
 * rest of that frame.
 */
#include "filters/ac3/ac3_decode_core.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "filters/ac3/ac3_tables.h"
#include "filters/ac3/ac3_transform.h"
#include "filters/ac3/ac3_vectors.h"

namespace fw::ac3 {

namespace {

// Indices 0 to 4 are the full-bandwidth channels, so arrays of size 5 have no entry for coupling
// or LFE, while arrays of kChannels have one for both.
constexpr int kCpl = 5;  // channel index of the coupling channel
constexpr int kLfe = 6;  // channel index of the LFE channel
constexpr int kChannels = 7;
// The most sub-bands that 3 + cplendf - cplbegf can give: 3 + 15 - 0 = 18.
constexpr int kMaxCplBands = 18;

constexpr double kMinus3Db = 0.707106781;
// In the units of a gain word, where 0.125 is a factor of two. Taken from a word of 0 it leaves a
// gain of about 0.292: 8 × -0.22916 = -1.8333, so 1.1667 × 2^-2.
constexpr double kOverloadCut = 0.229156494140625;

// Slots of the full-bandwidth channels by acmod, in stream order.
constexpr int kSlotTable[8][5] = {{kSlotL, kSlotR},         {kSlotC},
                                  {kSlotL, kSlotR},         {kSlotL, kSlotC, kSlotR},
                                  {kSlotL, kSlotR, kSlotLs}, {kSlotL, kSlotC, kSlotR, kSlotLs},
                                  {kSlotL, kSlotR, kSlotLs, kSlotRs}, {kSlotL, kSlotC, kSlotR, kSlotLs, kSlotRs}};

// Indexed by the 2-bit cmixlev. Code 3 takes the same level as code 1, so no value of the field
// needs a check.
constexpr double kCentreLevels[4] = {0.707106781, 0.594603557, 0.5, 0.594603557};
constexpr double kSurroundLevels[4] = {0.707106781, 0.5, 0.0, 0.5};
// Indexed by the 3-bit mix level codes: steps of 2^(1/4) downwards from the square root of 2, with
// code 7 for silence.
constexpr double kAnnexLevels[8] = {1.414213562, 1.189207115, 1.0, 0.840896415, 0.707106781, 0.594603557, 0.5, 0.0};
// Indexed by the centre code alone. Level times normaliser stays at or below 0.7071: code 0 gives
// 1.4142 × 0.5, code 3 gives 0.8409 × 0.8409, and from code 4 on the level is low enough to stand
// by itself.
constexpr double kAnnexNormalise[8] = {0.5, 0.594603557, 0.707106781, 0.840896415, 1.0, 1.0, 1.0, 1.0};
// Rows follow ReducedRateCode, columns the start of the bin's band as chosen in PrepareDither.
constexpr double kDitherScale[3][3] = {
    {0.707106781, 0.707106781, 0.707106781}, {0.707106781, 0.707106781, 0.35}, {0.5, 0.35, 0.1}};
// Band b runs from entry b up to entry b + 1. The last entry equals the widest channel end, 73 + 3
// × 60 = 253, and ParseBlock cuts the bands further to what both channels hold.
constexpr int kRematrixBandStart[5] = {13, 25, 37, 61, 253};

// 2^-e for the exponents 0..24.
constexpr std::array<double, 25> MakeExponentScale() {
    std::array<double, 25> scale{};
    double v = 1.0;
    for (double& s : scale) {
        s = v;
        v *= 0.5;
    }
    return scale;
}
// May be indexed by a stored exponent without a check, because DecodeExponents refuses values
// outside 0 to 24.
constexpr std::array<double, 25> kExponentScale = MakeExponentScale();

// The mantissa levels of the grouped and the small quantisers, by code, so that reading a
// mantissa divides nothing.
struct MantissaLevels {
    // The grouped tables have room for the valid codes only, so the reader must replace a larger
    // code before it looks it up. bap3 and bap5 cover every value of their 3 and 4 bits.
    double group1[27][3]{}, group2[125][3]{}, group4[121][2]{}, bap3[8]{}, bap5[16]{};
};
constexpr MantissaLevels MakeMantissaLevels() {
    MantissaLevels l;
    for (int code = 0; code < 27; ++code) {
        // The code is a three-digit number in base 3, first mantissa in the highest digit, with
        // the digits 0, 1, 2 standing for -2/3, 0, 2/3. Code 14 is 1, 1, 2 and gives 0, 0, 2/3.
        l.group1[code][0] = (code / 9 - 1) * (2.0 / 3.0);
        l.group1[code][1] = ((code % 9) / 3 - 1) * (2.0 / 3.0);
        l.group1[code][2] = (code % 3 - 1) * (2.0 / 3.0);
    }
    for (int code = 0; code < 125; ++code) {
        // The same in base 5 with levels from -0.8 to 0.8: code 124 is 4, 4, 4 and gives 0.8 three
        // times.
        l.group2[code][0] = (code / 25 - 2) * 0.4;
        l.group2[code][1] = ((code % 25) / 5 - 2) * 0.4;
        l.group2[code][2] = (code % 5 - 2) * 0.4;
    }
    for (int code = 0; code < 121; ++code) {
        // Two base-11 digits with levels from -10/11 to 10/11. Code 60 is 5, 5 and gives two
        // zeros.
        l.group4[code][0] = (2 * (code / 11) - 10) / 11.0;
        l.group4[code][1] = (2 * (code % 11) - 10) / 11.0;
    }
    // Seven levels, symmetric about code 3. The spare code 7 reads as zero, as code 15 does in the
    // next table.
    for (int code = 0; code < 8; ++code) l.bap3[code] = code == 7 ? 0.0 : (2 * code - 6) / 7.0;
    for (int code = 0; code < 16; ++code) l.bap5[code] = code == 15 ? 0.0 : (2 * code - 14) / 15.0;
    return l;
}
constexpr MantissaLevels kLevels = MakeMantissaLevels();

// Unwindowed transform output of a full-scale coefficient set lands at the level of the PCM.
constexpr double kTransformScale = -1.0;

// True for modes 3, 5 and 7. Mode 1 has a centre and nothing else, and the callers that build a
// matrix treat it apart.
bool HasCentre(int acmod) { return (acmod & 1) != 0 && acmod != 1; }
int SurroundCount(int acmod) { return acmod < 4 ? 0 : (acmod == 4 || acmod == 5 ? 1 : 2); }

// Bit reader over a frame's words.
struct BitReader {
    const uint16_t* words = nullptr;
    // The bit where reading ends, counted like position from the start of words. Attach sets a
    // short provisional limit and ReadHeader extends it to the frame.
    uint32_t limit_bits = 0;
    uint32_t position = 0;
    uint32_t frame_start = 0;
    // Stays set until the next Attach, so a caller can read a run of fields and test it once at
    // the end.
    bool overrun = false;

    uint32_t Bits(int n) {
        // With 48 bits left before the limit, the words at, at + 1 and at + 2 all lie within it,
        // so the three loads cannot pass the end.
        if (position + 48 <= limit_bits) {
            // Three words always hold the n <= 16 bits from any bit of the first.
            const uint32_t at = position >> 4;
            const uint64_t window = uint64_t(words[at]) << 32 | uint64_t(words[at + 1]) << 16 | words[at + 2];
            // Bits are taken from the top of the words downwards. For position 5 and n = 7 the
            // shift is 48 - 5 - 7 = 36, which leaves bits 5 to 11 of the window at the bottom.
            const uint32_t value = uint32_t(window >> (48 - (position & 15) - n)) & ((1u << n) - 1);
            position += n;
            return value;
        }
        // Near the end bits are taken singly. Those beyond the limit read as 0 and still advance
        // the position, so parsing goes on without touching memory outside the frame.
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t bit = 0;
            if (position < limit_bits) {
                bit = (words[position >> 4] >> (15 - (position & 15))) & 1;
            } else {
                overrun = true;
            }
            ++position;
            value = (value << 1) | bit;
        }
        return value;
    }
    // Two's complement of n bits, sign-extended by shifting (no branch on a sign nobody can guess).
    int Signed(int n) { return static_cast<int>(Bits(n) << (32 - n)) >> (32 - n); }
};

// The three exponent differences that a 7-bit group code stands for.
constexpr std::array<std::array<int8_t, 3>, 125> MakeExponentDeltas() {
    std::array<std::array<int8_t, 3>, 125> deltas{};
    for (int code = 0; code < 125; ++code) {
        // Three base-5 digits, each less 2, give differences from -2 to 2. Code 63 is 2, 2, 3, so
        // an exponent of 10 is followed by 10, 10, 11. The 7-bit codes 125 to 127 have no entry
        // and must be refused before the lookup.
        deltas[code] = {static_cast<int8_t>(code / 25 - 2), static_cast<int8_t>((code % 25) / 5 - 2),
                        static_cast<int8_t>(code % 5 - 2)};
    }
    return deltas;
}
constexpr auto kExponentDeltas = MakeExponentDeltas();

// The bits of a frame from a given place on, for reads that stay well within the frame: the next
// 16 to 31 of them wait left-aligned in a 64-bit cache, which takes a word whenever fewer than 16
// are left.
struct CachedBits {
    // No limit is tested here: the caller must have shown that the bits it wants, and the word
    // that a refill takes ahead of need, lie within the frame.
    const uint16_t* words;
    uint32_t next;  // the word the cache takes next
    uint64_t cache = 0;
    int count = 0;

    CachedBits(const uint16_t* frame, uint32_t position) : words(frame), next(position >> 4) {
        // Loads the word that contains the position, then drops the bits before it, leaving 1 to
        // 16 valid bits at the top of the cache.
        Take();
        cache <<= position & 15;
        count -= static_cast<int>(position & 15);
    }
    void Take() {
        // Puts the new word directly under the valid bits. This needs them to be 48 or fewer; the
        // callers refill with less than 16 left.
        cache |= uint64_t{words[next++]} << (48 - count);
        count += 16;
    }
    // n must be 1 to 16: a shift by 64 is undefined for n = 0, and a refill promises no more than
    // 16 bits.
    uint32_t Bits(int n) {
        if (count < 16) Take();
        const uint32_t value = static_cast<uint32_t>(cache >> (64 - n));
        cache <<= n;
        count -= n;
        return value;
    }
    int Signed(int n) { return static_cast<int>(Bits(n) << (32 - n)) >> (32 - n); }
    // Lets the ordinary reader carry on where the cache stops. Built at position 20, the cache has
    // taken word 1, so next is 2 and count is 12, and 2 × 16 - 12 is 20 again.
    uint32_t Position() const { return next * 16 - static_cast<uint32_t>(count); }
};

// The most bits a mantissa of each bit allocation can take: a grouped one carries its whole group.
constexpr std::array<uint8_t, 16> kMostMantissaBits = {0, 5, 7, 3, 7, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

// The next dither value, (r1 + r2) of the generator's next two steps, not yet scaled. Both steps
// are taken from the same state (the second with the factor squared), so that one value waits
// for one multiplication, not two.
int NextDither(uint16_t& state) {
    constexpr uint32_t kFactor = 47989u, kFactorSquared = (kFactor * kFactor) & 0xffffu;
    // From state 1, r1 is 47989 wrapped to -17547, the state becomes 9081, r2 is 9081 and the sum
    // is -8466. The factor is odd, so a state that starts at 1 stays odd and cannot get stuck at
    // 0.
    const int r1 = static_cast<int16_t>(static_cast<uint16_t>(state * kFactor));
    state = static_cast<uint16_t>(state * kFactorSquared);
    const int r2 = static_cast<int16_t>(state);
    return r1 + r2;
}

// The generator's factor to the powers 1..16, odd and even apart: eight values (r1 and r2 of each)
// come from one state at once.
using Words8 = uint16_t __attribute__((vector_size(16)));
using Signed8 = int16_t __attribute__((vector_size(16)));
using Ints8 = int32_t __attribute__((vector_size(32)));
// Entry k is the factor to the power k modulo 65536, that is, what k steps of the generator
// multiply the state by. Entry 0 is 1.
constexpr std::array<uint16_t, 17> MakeDitherPowers() {
    std::array<uint16_t, 17> powers{};
    uint32_t power = 1;
    for (uint16_t& p : powers) {
        p = static_cast<uint16_t>(power);
        power = (power * 47989u) & 0xffffu;
    }
    return powers;
}
constexpr std::array<uint16_t, 17> kDitherPower = MakeDitherPowers();
// Lane k holds the power 2k + 1, the r1 of the k-th value, and kDitherEven holds 2k + 2, its r2.
// The eight sums therefore equal eight calls of NextDither in a row.
constexpr Words8 kDitherOdd = {kDitherPower[1], kDitherPower[3],  kDitherPower[5],  kDitherPower[7],
                               kDitherPower[9], kDitherPower[11], kDitherPower[13], kDitherPower[15]};
constexpr Words8 kDitherEven = {kDitherPower[2],  kDitherPower[4],  kDitherPower[6],  kDitherPower[8],
                                kDitherPower[10], kDitherPower[12], kDitherPower[14], kDitherPower[16]};

}  // namespace

// Is itself the bit reader, so the header, the block fields and the mantissas advance one shared
// position. Fields that the syntax lets a block omit keep their last value here, so clearing them
// between blocks would break reuse.
struct Ac3DecodeCore::State : BitReader {
    // Bit stream information.
    int fscod = 0, frmsizecod = 0, bsid = 0, bsmod = 0, acmod = 0, cmixlev = 0, surmixlev = 0, dsurmod = 0;
    int lfeon = 0, dialnorm = 0, compre = 0, compr = 0, langcode = 0, langcod = 0, audprodie = 0, mixlevel = 0,
        roomtyp = 0;
    int dialnorm2 = 0, compr2e = 0, compr2 = 0, langcod2e = 0, langcod2 = 0, audprodi2e = 0, mixlevel2 = 0,
        roomtyp2 = 0;
    int copyrightb = 0, origbs = 0;
    // The mix codes rest at 4, a level of 0.7071 with a normaliser of 1, for headers that do not
    // send them.
    int xbsi1e = 0, dmixmod = 0, ltrtcmixlev = 4, ltrtsurmixlev = 4, lorocmixlev = 4, lorosurmixlev = 4;
    int xbsi2e = 0, dsurexmod = 0, dheadphonmod = 0, adconvtyp = 0, xbsi2 = 0, encinfo = 0;
    int timecod1e = 0, timecod1 = 0, timecod2e = 0, timecod2 = 0;
    uint32_t frame_words = 0;
    int nfchans = 0;
    uint16_t info[10] = {};

    // Audio block fields.
    int blksw[5] = {}, dithflag[5] = {};
    // Programme gains in units where 1/8 is a factor of two, the second used by dual mono. Command
    // clears them at block 0, after which they hold until a block sends new ones.
    double dynrng[2] = {};
    int cplinu = 0, chincpl[5] = {}, phsflginu = 0, cplbegf = 0, cplendf = 0, ncplsubnd = 0, ncplbnd = 0;
    int cplbndstrc[kMaxCplBands] = {};
    // The coordinates and phase flags are sent per band, while bins are rebuilt per sub-band, and
    // this maps the latter to the former.
    int cplband_of_subband[kMaxCplBands] = {};
    double cplco[5][kMaxCplBands] = {};
    int phsflg[kMaxCplBands] = {};
    int rematflg[4] = {}, nrematbd = 0;
    int expstr[kChannels] = {};
    int chbwcod[5] = {};
    // The bins of a channel are those from start up to but not including end. For coupled channels
    // the end is where the coupling channel starts.
    int start[kChannels] = {}, end[kChannels] = {};
    int sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0;
    int csnroffst = 0, fsnroffst[kChannels] = {}, fgaincod[kChannels] = {};
    int cplfleak = 0, cplsleak = 0;
    // 1 means segments sent in this block, 0 keeps the earlier ones in force, and BitAllocation
    // applies no segments for other values.
    int deltbae[kChannels] = {}, deltnseg[kChannels] = {};
    int deltoffst[kChannels][8] = {}, deltlen[kChannels][8] = {}, deltba[kChannels][8] = {};

    // Kept between blocks, because an exponent strategy of 0 reuses them, and with them the
    // allocation in bap unless something marks it stale.
    uint8_t exps[kChannels][kBins] = {};
    uint8_t bap[kChannels][kBins] = {};
    double coefs[kChannels][kBins] = {};
    // Marks one channel's bap as stale. ParseBlock adds a flag for changes that affect all
    // channels and recomputes only what is needed.
    bool bap_dirty[kChannels] = {};

    // Grouped mantissas waiting to be used: the levels of the group's code, and how many are left.
    int group1_left = 0, group2_left = 0, group4_left = 0;
    // These point into the constant table kLevels, so the copies that ReadMantissas makes of them
    // stay valid when written back.
    const double *group1 = nullptr, *group2 = nullptr, *group4 = nullptr;

    // Output.
    double matrix[kSlots][kSlots] = {};
    double gain[kChannels] = {};
    // One transform output per slot, mixed but not yet windowed: the first kBlockSamples belong to
    // this block, the rest go into the overlap for the next.
    double mix[kSlots][512] = {};
    double overlap[kSlots][kBlockSamples] = {};
    // Whether mix already holds something of this block. The first channel in a slot overwrites
    // the old contents and later ones add to it.
    bool written[kSlots] = {};
    double transformed[512] = {};

    // Lives across the blocks of a frame: once it has left kBlockDecoded it is set back only by
    // block 0.
    int block_state = 0;
    int concealed = 0;
    uint16_t dither = 1;
    // Dither scale of each bin for this frame's reduced-rate code, over 65536.
    double dither_scale[kBins] = {};
    // No code is -1, so the first call of PrepareDither builds the table. Later calls rebuild it
    // when the code changes.
    int dither_scale_code = -1;
    void PrepareDither() {
        const int code = ReducedRateCode();
        if (code == dither_scale_code) return;
        for (int bin = 0; bin < kBins; ++bin) {
            // All bins of a band share the scale of the band's first bin.
            const int band_start = kBandStart[kMaskTab[bin]];
            // Chooses by the first bin of the band, not by the bin itself: a band that starts at
            // 28 uses column 0 for its whole width, even where it reaches past 29.
            const int column = band_start < 29 ? 0 : (band_start <= 36 ? 1 : 2);
            dither_scale[bin] = kDitherScale[code][column] / 65536.0;
        }
        dither_scale_code = code;
    }
    int previous_out_acmod = -1, previous_out_lfe = -1;
    bool initialised = false;
    bool bad_frame = false;  // the frame's syntax failed: the rest of it is muted

    InverseTransform transform;

    void Attach(const Ac3CoreRequest& request);
    int ReadHeader();
    bool ParseBlock(int block);
    bool DecodeExponents(int ch, int strategy, int groups, int absolute, int first_bin, bool store_first);
    void BitAllocation(int ch);
    void ReadMantissas(int ch, double* out, int from, int to, bool dithered);
    void DitherEmptyBins(int ch, double* out, int from, int to);
    // Advances the generator, so the order of the calls decides which bin gets which value.
    double Dither(int bin) { return NextDither(dither) * dither_scale[bin]; }
    int ReducedRateCode() const { return bsid <= 8 ? 0 : (bsid == 9 ? 1 : 2); }
    void BuildMatrix(const Ac3CoreRequest& request, int out_acmod, int out_lfe, int dual_mono);
    void ComputeGains(int compression, bool overload, const Ac3CoreRequest& request);
    void DecodeChannels(int out_acmod, int out_lfe);
};

Ac3DecodeCore::Ac3DecodeCore() : _s(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
Ac3DecodeCore::~Ac3DecodeCore() = default;

uint16_t Ac3DecodeCore::Crc(uint16_t initial, const uint16_t* words, int count) {
    return CrcWords(initial, words, count);
}

void Ac3DecodeCore::State::Attach(const Ac3CoreRequest& request) {
    words = request.words;
    // Only the bit offset within a word is used, so words must already point at the word where the
    // frame starts.
    position = frame_start = request.start_bit & 15u;
    // These 80 bits cover the 45 bits up to bsid, which is all that is read before the frame size
    // is known and the limit is moved.
    limit_bits = position + 5 * 16;  // syncinfo and the first word of the information
    overrun = false;
}

// Reads syncinfo and the bit stream information; the reader stays behind it.
int Ac3DecodeCore::State::ReadHeader() {
    // Cleared first because many fields are read conditionally, and BuildMatrix and ComputeGains
    // would otherwise use values left by an earlier frame.
    fscod = frmsizecod = bsid = bsmod = acmod = cmixlev = surmixlev = dsurmod = 0;
    lfeon = dialnorm = compre = compr = langcode = langcod = audprodie = mixlevel = roomtyp = 0;
    dialnorm2 = compr2e = compr2 = langcod2e = langcod2 = audprodi2e = mixlevel2 = roomtyp2 = 0;
    copyrightb = origbs = xbsi1e = dmixmod = xbsi2e = dsurexmod = dheadphonmod = adconvtyp = xbsi2 = encinfo = 0;
    timecod1e = timecod1 = timecod2e = timecod2 = 0;
    ltrtcmixlev = ltrtsurmixlev = lorocmixlev = lorosurmixlev = 4;
    std::memset(info, 0, sizeof(info));
    info[0] = 10;

    if (Bits(16) != 0x0B77) return kHeaderNoSync;
    Bits(16);  // crc1
    fscod = static_cast<int>(Bits(2));
    frmsizecod = static_cast<int>(Bits(6));
    bsid = static_cast<int>(Bits(5));
    // Tested before the rate and the size, with bsid already stored: Command looks at bsid itself
    // to tell an unsupported stream from a damaged header.
    if (bsid > 10) return kHeaderBadBsid;
    if (fscod == 3) return kHeaderBadRate;
    if (frmsizecod >= kFrameSizeCodes) return kHeaderBadSize;
    // Both codes have been checked by now, so they can select a frame size.
    frame_words = FrameWords(fscod, frmsizecod);
    // The frame bounds every later read.
    limit_bits = frame_start + frame_words * 16;

    bsmod = static_cast<int>(Bits(3));
    acmod = static_cast<int>(Bits(3));
    if (HasCentre(acmod)) cmixlev = static_cast<int>(Bits(2));
    if (acmod & 4) surmixlev = static_cast<int>(Bits(2));
    if (acmod == 2) dsurmod = static_cast<int>(Bits(2));
    lfeon = static_cast<int>(Bits(1));
    dialnorm = static_cast<int>(Bits(5));
    if ((compre = static_cast<int>(Bits(1)))) compr = static_cast<int>(Bits(8));
    if ((langcode = static_cast<int>(Bits(1)))) langcod = static_cast<int>(Bits(8));
    if ((audprodie = static_cast<int>(Bits(1)))) {
        mixlevel = static_cast<int>(Bits(5));
        roomtyp = static_cast<int>(Bits(2));
    }
    // In dual mono the second programme has its own copy of the level, compression and production
    // fields.
    if (acmod == 0) {
        dialnorm2 = static_cast<int>(Bits(5));
        if ((compr2e = static_cast<int>(Bits(1)))) compr2 = static_cast<int>(Bits(8));
        if ((langcod2e = static_cast<int>(Bits(1)))) langcod2 = static_cast<int>(Bits(8));
        if ((audprodi2e = static_cast<int>(Bits(1)))) {
            mixlevel2 = static_cast<int>(Bits(5));
            roomtyp2 = static_cast<int>(Bits(2));
        }
    }
    copyrightb = static_cast<int>(Bits(1));
    origbs = static_cast<int>(Bits(1));
    // Both forms take the same space, two flags that each bring 14 bits when set. For the mix
    // levels that is 2 + 3 + 3 + 3 + 3, for the second group 2 + 2 + 1 + 8 + 1.
    if (bsid == 6) {
        if ((xbsi1e = static_cast<int>(Bits(1)))) {
            if (acmod < 3) {
                // Mix levels mean nothing without three front channels.
                Bits(14);
            } else {
                dmixmod = static_cast<int>(Bits(2));
                ltrtcmixlev = static_cast<int>(Bits(3));
                // Surround codes 0 to 2 are raised to 3, so a surround level from this field is at
                // most 0.8409.
                ltrtsurmixlev = std::max(3, static_cast<int>(Bits(3)));
                lorocmixlev = static_cast<int>(Bits(3));
                lorosurmixlev = std::max(3, static_cast<int>(Bits(3)));
            }
        }
        if ((xbsi2e = static_cast<int>(Bits(1)))) {
            dsurexmod = static_cast<int>(Bits(2));
            dheadphonmod = static_cast<int>(Bits(2));
            adconvtyp = static_cast<int>(Bits(1));
            xbsi2 = static_cast<int>(Bits(8));
            encinfo = static_cast<int>(Bits(1));
        }
    } else {
        if ((timecod1e = static_cast<int>(Bits(1)))) timecod1 = static_cast<int>(Bits(14));
        if ((timecod2e = static_cast<int>(Bits(1)))) timecod2 = static_cast<int>(Bits(14));
    }
    if (Bits(1)) {  // addbsie
        // The length is stored less one, so 1 to 64 bytes follow. They are read only to move the
        // position to the first audio block.
        const int bytes = static_cast<int>(Bits(6)) + 1;
        for (int i = 0; i < bytes; ++i) Bits(8);
    }
    nfchans = kChannelsOfMode[acmod];

    // From the top: 2 bits of fscod, 6 of frmsizecod, then the reduced-rate code at bit 4, LFE at
    // bit 3 and acmod in the low three. With fscod 0, frmsizecod 28, LFE on and acmod 7 the word
    // is 0x1C0F.
    info[1] = static_cast<uint16_t>(fscod << 14 | frmsizecod << 8 | ReducedRateCode() << 4 | lfeon << 3 | acmod);
    info[2] = static_cast<uint16_t>(frame_words);
    // Five eighths of the frame's words, less one: 768 words give 96 + 384 - 1 = 479.
    info[3] = static_cast<uint16_t>((frame_words >> 3) + (frame_words >> 1) - 1);
    info[4] = static_cast<uint16_t>(bsid << 11 | bsmod << 8 | cmixlev << 6 | surmixlev << 4 | dsurmod << 2 |
                                    copyrightb << 1 | origbs);
    info[5] = static_cast<uint16_t>(dialnorm2 << 8 | dialnorm);
    info[6] = static_cast<uint16_t>(compr2 << 8 | compr);
    info[7] = static_cast<uint16_t>(audprodi2e << 15 | roomtyp2 << 13 | mixlevel2 << 8 | audprodie << 7 |
                                    roomtyp << 5 | mixlevel);
    // Words 8 and 9 change their meaning with bsid, just as the header bits do, so a reader of
    // info must look at the bsid in word 4 first.
    if (bsid == 6) {
        info[8] = static_cast<uint16_t>(xbsi1e << 14 | dmixmod << 12 | ltrtcmixlev << 9 | ltrtsurmixlev << 6 |
                                        lorocmixlev << 3 | lorosurmixlev);
        info[9] = static_cast<uint16_t>(xbsi2e << 14 | dsurexmod << 12 | dheadphonmod << 10 | adconvtyp << 9 |
                                        xbsi2 << 1 | encinfo);
    } else {
        info[8] = static_cast<uint16_t>(timecod1e << 14 | timecod1);
        info[9] = static_cast<uint16_t>(timecod2e << 14 | timecod2);
    }
    return kHeaderOk;
}

bool Ac3DecodeCore::State::DecodeExponents(int ch, int strategy, int groups, int absolute, int first_bin,
                                           bool store_first) {
    // Strategies 1, 2 and 3 spread one exponent over 1, 2 or 4 bins. Strategy 0 means reuse and
    // must not get here, as the shift would be negative.
    const int group_size = 1 << (strategy - 1);
    uint8_t* const e = exps[ch];
    int previous = absolute;
    int bin = first_bin;
    // A channel that starts at bin 0 stores the absolute value as its first exponent. For coupling
    // it is only a starting point for the differences and may exceed 24.
    if (store_first) e[bin++] = static_cast<uint8_t>(absolute);
    for (int g = 0; g < groups; ++g) {
        const int code = static_cast<int>(Bits(7));
        if (code >= 125) return false;
        const auto& deltas = kExponentDeltas[code];
        const int p0 = previous + deltas[0], p1 = p0 + deltas[1], p2 = p1 + deltas[2];
        // All three in range and room for the whole group: stored without a check each.
        if (static_cast<unsigned>(p0) <= 24 && static_cast<unsigned>(p1) <= 24 && static_cast<unsigned>(p2) <= 24 &&
            bin + 3 * group_size <= kBins) {
            // A group of 1, 2 or 4 bins as one store of the exponent in each of its bytes.
            const auto store = [&](int at, int value) {
                // The multiplication copies the value into each of the four bytes, so 5 becomes
                // 0x05050505 and the byte order does not matter.
                const uint32_t bytes = static_cast<uint32_t>(value) * 0x01010101u;
                if (group_size == 1) e[at] = static_cast<uint8_t>(value);
                else if (group_size == 2) std::memcpy(e + at, &bytes, 2);
                else std::memcpy(e + at, &bytes, 4);
            };
            store(bin, p0);
            store(bin + group_size, p1);
            store(bin + 2 * group_size, p2);
            bin += 3 * group_size;
            previous = p2;
            continue;
        }
        // Reached when an exponent leaves 0 to 24 or the group would pass the end of the array.
        // The first fails the block, the second stores the bins that fit and drops the rest.
        for (int delta : deltas) {
            previous += delta;
            if (previous < 0 || previous > 24) return false;
            for (int j = 0; j < group_size && bin < kBins; ++j) exps[ch][bin++] = static_cast<uint8_t>(previous);
        }
    }
    return true;
}

// Derives the bits of each mantissa from the exponents and the side information: power per bin,
// power per band, excitation, masking curve, then a table lookup. The encoder did the same integer
// arithmetic, so one altered rounding would give a different bap, and the mantissas after it would
// be read from the wrong bits.
FW_AC3_BOTH_TARGETS void Ac3DecodeCore::State::BitAllocation(int ch) {
    const int lo = start[ch], hi = end[ch];
    if (hi <= lo) return;
    int psd[kBins];
    // One exponent step, a factor of two in amplitude, is 128 units: exponent 0 gives 3072 and
    // exponent 24 gives 0.
    for (int bin = lo; bin < hi; ++bin) psd[bin] = 3072 - (exps[ch][bin] << 7);

    int bndpsd[kBands] = {};
    const auto log_add = [](int a, int b) {
        // Adds two powers held as logarithms: the larger one plus a correction looked up by half
        // their difference. Levels of 3072 and 2944 differ by 128 and use entry 64.
        const int c = a - b;
        const int address = std::min(std::abs(c) >> 1, 255);
        return c >= 0 ? a + kLogAdd[address] : b + kLogAdd[address];
    };
    {
        int j = lo, k = kMaskTab[lo], lastbin = 0;
        do {
            // The last band may be cut short by the channel's end, so just the bins present are
            // summed.
            lastbin = std::min<int>(kBandStart[k + 1], hi);
            bndpsd[k] = psd[j++];
            for (; j < lastbin; ++j) bndpsd[k] = log_add(bndpsd[k], psd[j]);
            ++k;
        } while (hi > lastbin);
    }

    const int sdecay = kSlowDecay[sdcycod], fdecay = kFastDecay[fdcycod], sgain = kSlowGain[sgaincod];
    const int dbknee = kDbPerBit[dbpbcod], floor = kFloor[floorcod], fgain = kFastGain[fgaincod[ch]];
    // Coarse 15 with fine 0 is no offset. Coarse 20 with fine 3 gives (5 × 16 + 3) × 4 = 332,
    // which lowers the mask and so grants more bits.
    const int snroffset = (((csnroffst - 15) << 4) + fsnroffst[ch]) << 2;
    const int bndstrt = kMaskTab[lo], bndend = kMaskTab[hi - 1] + 1;

    int excite[kBands] = {};
    int begin = 0, fastleak = 0, slowleak = 0;
    // Carries a low-frequency compensation from band to band. It jumps to a fixed value where the
    // next band is exactly 256 units higher, that is, two exponent steps, drops by 64 where the
    // next band is lower, and otherwise holds. From band 20 on it just dies away by 128 a band.
    const auto calc_lowcomp = [](int a, int b0, int b1, int bin) {
        if (bin < 7) {
            if (b0 + 256 == b1) return 384;
            if (b0 > b1) return std::max(0, a - 64);
        } else if (bin < 20) {
            if (b0 + 256 == b1) return 320;
            if (b0 > b1) return std::max(0, a - 64);
        } else {
            return std::max(0, a - 128);
        }
        return a;
    };
    if (bndstrt == 0) {
        int lowcomp = calc_lowcomp(0, bndpsd[0], bndpsd[1], 0);
        excite[0] = bndpsd[0] - fgain - lowcomp;
        lowcomp = calc_lowcomp(lowcomp, bndpsd[1], bndpsd[2], 1);
        excite[1] = bndpsd[1] - fgain - lowcomp;
        begin = 7;
        for (int bin = 2; bin < 7; ++bin) {
            // The LFE channel ends at band 7, so its band 6 has no neighbour above to compare with
            // and keeps the compensation it has.
            if (bndend != 7 || bin != 6) lowcomp = calc_lowcomp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            fastleak = bndpsd[bin] - fgain;
            slowleak = bndpsd[bin] - sgain;
            excite[bin] = fastleak - lowcomp;
            // While the spectrum falls, the excitation follows the band itself. At the first band
            // whose successor is not lower, the loop hands over to the next one, where leakage
            // from below also counts. Without such a band that loop starts at 7.
            if ((bndend != 7 || bin != 6) && bndpsd[bin] <= bndpsd[bin + 1]) {
                begin = bin + 1;
                break;
            }
        }
        for (int bin = begin; bin < std::min(bndend, 22); ++bin) {
            if (bndend != 7 || bin != 6) lowcomp = calc_lowcomp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            // Each leak decays from the band below unless this band's own level, less its gain, is
            // higher.
            fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
            slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
            excite[bin] = std::max(fastleak - lowcomp, slowleak);
        }
        begin = 22;
    } else {
        begin = bndstrt;
        // Coupling starts above the low bands, so it has no leakage from below of its own and
        // takes starting values from the stream: a code of 3 gives 3 × 256 + 768 = 1536.
        fastleak = (cplfleak << 8) + 768;
        slowleak = (cplsleak << 8) + 768;
    }
    for (int bin = begin; bin < bndend; ++bin) {
        fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
        slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
        excite[bin] = std::max(fastleak, slowleak);
    }

    int mask[kBands] = {};
    for (int bin = bndstrt; bin < bndend; ++bin) {
        // A band below the knee has its excitation raised by a quarter of the shortfall: 400 units
        // under gives 100 more.
        if (bndpsd[bin] < dbknee) excite[bin] += (dbknee - bndpsd[bin]) >> 2;
        mask[bin] = std::max<int>(excite[bin], kHearingThreshold[bin][fscod]);
    }
    // LFE is left out because the syntax sends it no segments.
    if (ch != kLfe && (deltbae[ch] == 0 || deltbae[ch] == 1)) {
        int band = 0;
        for (int seg = 0; seg <= deltnseg[ch]; ++seg) {
            // An offset counts from the end of the previous segment, so band runs on across the
            // segments and is not reset.
            band += deltoffst[ch][seg];
            // Codes 0 to 3 lower the mask by 512 to 128 and codes 4 to 7 raise it by 128 to 512.
            // No code stands for zero.
            const int delta = deltba[ch][seg] >= 4 ? (deltba[ch][seg] - 3) << 7 : (deltba[ch][seg] - 4) << 7;
            for (int k = 0; k < deltlen[ch][seg] && band < kBands; ++k) mask[band++] += delta;
        }
    }

    int i = lo, j = kMaskTab[lo], lastbin = 0;
    do {
        lastbin = std::min<int>(kBandStart[j + 1], hi);
        int m = mask[j] - snroffset - floor;
        if (m < 0) m = 0;
        // Drops the low five bits, so 1000 becomes 992, and puts the floor back. The order
        // matters: rounding after adding the floor could give a different step.
        m = (m & 0x1fe0) + floor;
        for (; i < lastbin; ++i) {
            // Steps of 32 units above the mask index the table: psd 2048 over a mask of 1024 uses
            // entry 32, and a bin below the mask uses entry 0.
            const int address = std::clamp((psd[i] - m) >> 5, 0, 63);
            bap[ch][i] = kBapTab[address];
        }
        ++j;
    } while (hi > lastbin);
}

// Every bin without bits gets (r1 + r2) of the generator times its dither scale, in bin order;
// eight neighbours at a time where eight in a row are empty. Bins are looked at eight at a time,
// and only the empty ones among them are visited.
FW_AC3_BOTH_TARGETS void Ac3DecodeCore::State::DitherEmptyBins(int ch, double* out, int from, int to) {
    const uint8_t* const baps = bap[ch];
    const uint8_t* const exponents = exps[ch];
    uint16_t noise = dither;
    const auto one = [&](int bin) {
        out[bin] = NextDither(noise) * dither_scale[bin] * kExponentScale[exponents[bin]];
    };
    int bin = from;
    for (; bin + 8 <= to; bin += 8) {
        uint64_t eight;
        std::memcpy(&eight, baps + bin, sizeof eight);
        if (eight == 0) {
            // The state is copied to all eight lanes, and each lane multiplies it by its own
            // power. The 16-bit lanes wrap just as the scalar generator does.
            const Words8 state = Words8{} + noise;
            const Ints8 r1 = __builtin_convertvector(reinterpret_cast<Signed8>(state * kDitherOdd), Ints8);
            const Ints8 r2 = __builtin_convertvector(reinterpret_cast<Signed8>(state * kDitherEven), Ints8);
            const Ints8 sum = r1 + r2;
            for (int k = 0; k < 8; k += 2) {
                const Doubles2 value = __builtin_convertvector(Ints2{sum[k], sum[k + 1]}, Doubles2);
                const Doubles2 scale = {kExponentScale[exponents[bin + k]], kExponentScale[exponents[bin + k + 1]]};
                StoreDoubles2(out + bin + k, value * LoadDoubles2(dither_scale + bin + k) * scale);
            }
            // Eight values are sixteen steps, so this is the state that sixteen single steps would
            // leave.
            noise = static_cast<uint16_t>(uint32_t{noise} * kDitherPower[16]);
            continue;
        }
        // The top bit of each byte that is zero, and of no other.
        constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
        // Adding 0x7f to the low seven bits sets the top bit of a byte unless those bits are 0,
        // and nothing carries into the next byte. A byte of 0x00 ends as 0x80, while 0x01 ends as
        // 0.
        uint64_t empty = ~(((eight & kLow7) + kLow7) | eight | kLow7);
        // Takes the marked bytes from the lowest up, which is bin order when the bytes are loaded
        // low end first. Dividing the bit number by 8 gives the bin within the eight.
        for (; empty != 0; empty &= empty - 1) one(bin + (std::countr_zero(empty) >> 3));
    }
    for (; bin < to; ++bin) {
        if (baps[bin] == 0) one(bin);
    }
    // Written back so that the next channel goes on in the same sequence.
    dither = noise;
}

// The reader and the groups are worked on as local copies: the stores to `out` would otherwise
// make every read of them go through memory. The bins without bits get their dither in a second
// pass, in the same order, so that the generator's chain does not wait on the bit reading.
FW_AC3_BOTH_TARGETS void Ac3DecodeCore::State::ReadMantissas(int ch, double* out, int from, int to, bool dithered) {
    BitReader reader = *this;
    int left1 = group1_left, left2 = group2_left, left4 = group4_left;
    const double *levels1 = group1, *levels2 = group2, *levels4 = group4;
    const uint8_t* const baps = bap[ch];
    const uint8_t* const exponents = exps[ch];
    // The bins with bits, listed first without a branch: which bins are empty cannot be guessed.
    // Their mantissas take at most `most` bits.
    if (!dithered && from < to) std::fill(out + from, out + to, 0.0);
    uint8_t with_bits[kBins];
    int count = 0;
    uint32_t most = 0;
    for (int bin = from; bin < to; ++bin) {
        with_bits[count] = static_cast<uint8_t>(bin);
        // The bin is written to the list in any case, but the count moves on only if it has bits,
        // so the next bin overwrites an empty one.
        count += baps[bin] != 0;
        most += kMostMantissaBits[baps[bin]];
    }
    // Takes the reader as a parameter, so that the cached and the checked reader share one body
    // and cannot drift apart.
    const auto read = [&](auto& bits) __attribute__((always_inline)) {
        for (int i = 0; i < count; ++i) {
            const int bin = with_bits[i];
            const int b = baps[bin];
            double value = 0.0;
            switch (b) {
                case 1:
                    // A group may have been started by an earlier channel of the same block. New
                    // bits are read only when its mantissas are used up.
                    if (left1 == 0) {
                        int code = static_cast<int>(bits.Bits(5));
                        // Five bits can hold 27 to 31, which name no group. They are read as code
                        // 13, three zeros, and likewise 62 and 60 stand for all zeros in the other
                        // two groupings.
                        if (code >= 27) code = 13;
                        levels1 = kLevels.group1[code];
                        left1 = 3;
                    }
                    // With 3 left this takes entry 0, with 2 entry 1 and with 1 entry 2, counting
                    // down as it goes.
                    value = levels1[3 - left1--];
                    break;
                case 2:
                    if (left2 == 0) {
                        int code = static_cast<int>(bits.Bits(7));
                        if (code >= 125) code = 62;
                        levels2 = kLevels.group2[code];
                        left2 = 3;
                    }
                    value = levels2[3 - left2--];
                    break;
                case 3:
                    value = kLevels.bap3[bits.Bits(3)];
                    break;
                case 4:
                    if (left4 == 0) {
                        int code = static_cast<int>(bits.Bits(7));
                        if (code >= 121) code = 60;
                        levels4 = kLevels.group4[code];
                        left4 = 2;
                    }
                    value = levels4[2 - left4--];
                    break;
                case 5:
                    value = kLevels.bap5[bits.Bits(4)];
                    break;
                default: {
                    // Dividing by a power of two is exact, and so is multiplying by its inverse.
                    const int n = kMantissaBits[b];
                    // A signed fraction from -1 up to just under 1: five bits of 10000 are -16,
                    // and -16/16 is -1.
                    value = bits.Signed(n) * kExponentScale[n - 1];
                    break;
                }
            }
            out[bin] = value * kExponentScale[exponents[bin]];
        }
    };
    // most counts a whole group for each grouped mantissa, so it is an upper bound. The extra 64
    // bits cover the word that the cache takes ahead. Otherwise the checked reader does the work
    // and records an overrun.
    if (reader.position + most + 64 <= reader.limit_bits) {
        // Every bit lies well within the frame: read through a cache of the next bits.
        CachedBits cached(reader.words, reader.position);
        read(cached);
        reader.position = cached.Position();
    } else {
        read(reader);
    }
    // Must follow the reading, as it fills exactly the bins that the reading left out. Without
    // dither those were set to zero at the start.
    if (dithered) DitherEmptyBins(ch, out, from, to);
    // Copies back the reader part alone, including a possible overrun, which ParseBlock tests
    // afterwards.
    static_cast<BitReader&>(*this) = reader;
    group1_left = left1, group2_left = left2, group4_left = left4;
    group1 = levels1, group2 = levels2, group4 = levels4;
}

// Parses one audio block and reconstructs its transform coefficients. False on a syntax error.
bool Ac3DecodeCore::State::ParseBlock(int block) {
    // Fields are read strictly in stream order, and several decide whether later ones exist, so a
    // reordered or skipped read shifts everything after it.
    for (int ch = 0; ch < nfchans; ++ch) blksw[ch] = static_cast<int>(Bits(1));
    for (int ch = 0; ch < nfchans; ++ch) dithflag[ch] = static_cast<int>(Bits(1));
    // The byte is signed, so the word lies between -0.5 and just under 0.5. 0x40 gives 0.25, which
    // ComputeGains turns into a gain of 4.
    if (Bits(1)) dynrng[0] = static_cast<int8_t>(Bits(8)) / 256.0;
    if (acmod == 0 && Bits(1)) dynrng[1] = static_cast<int8_t>(Bits(8)) / 256.0;

    // Tracks whether something shared by the channels changed, in which case the allocation of
    // each channel present is computed again.
    bool all_dirty = block == 0;
    if (Bits(1)) {  // cplstre
        cplinu = static_cast<int>(Bits(1));
        if (cplinu) {
            for (int ch = 0; ch < nfchans; ++ch) chincpl[ch] = static_cast<int>(Bits(1));
            phsflginu = acmod == 2 ? static_cast<int>(Bits(1)) : 0;
            cplbegf = static_cast<int>(Bits(4));
            cplendf = static_cast<int>(Bits(4));
            // Can be negative when the start lies above the end, for example 3 + 2 - 9 = -4, and
            // such a range fails the block before it is used as a count.
            ncplsubnd = 3 + cplendf - cplbegf;
            if (ncplsubnd < 1 || ncplsubnd > kMaxCplBands) return false;
            ncplbnd = ncplsubnd;
            cplband_of_subband[0] = 0;
            // The first sub-band opens band 0 and has no bit. A 1 joins a sub-band to the band
            // before it: four sub-bands with bits 0, 1, 0 map to bands 0, 1, 1, 2, so ncplbnd is
            // 3.
            for (int sb = 1; sb < ncplsubnd; ++sb) {
                cplbndstrc[sb] = static_cast<int>(Bits(1));
                ncplbnd -= cplbndstrc[sb];
                cplband_of_subband[sb] = cplband_of_subband[sb - 1] + (cplbndstrc[sb] ? 0 : 1);
            }
        } else {
            for (int ch = 0; ch < nfchans; ++ch) chincpl[ch] = 0;
        }
        // Coupling moves the ends of the channels, so the old allocation cannot be kept.
        all_dirty = true;
    } else if (block == 0) {
        return false;  // the first block must say whether coupling is in use
    }

    if (cplinu) {
        bool any_coords = false;
        for (int ch = 0; ch < nfchans; ++ch) {
            if (!chincpl[ch]) continue;
            // A channel without new coordinates keeps those of the previous block.
            if (Bits(1)) {  // cplcoe
                any_coords = true;
                const int master = static_cast<int>(Bits(2));
                for (int bnd = 0; bnd < ncplbnd; ++bnd) {
                    const int exponent = static_cast<int>(Bits(4));
                    const int mantissa = static_cast<int>(Bits(4));
                    // Exponent 15 has no implied leading bit, which allows very small values and
                    // zero. Otherwise the four bits follow a leading 1: exponent 2, mantissa 8 and
                    // master 1 give 24/32 × 2^-5, about 0.0234.
                    const double m = exponent == 15 ? mantissa / 16.0 : (mantissa + 16) / 32.0;
                    cplco[ch][bnd] = std::ldexp(m, -(exponent + 3 * master));
                }
            }
        }
        if (acmod == 2 && phsflginu && any_coords) {
            for (int bnd = 0; bnd < ncplbnd; ++bnd) phsflg[bnd] = static_cast<int>(Bits(1));
        }
    }

    if (acmod == 2) {
        if (Bits(1)) {  // rematstr
            // Counts the bands that begin below the coupling start at 37 + 12 × cplbegf. A start
            // at 37 leaves the bands from 13 and 25, a start at 49 or 61 adds the one from 37, and
            // from 73 on there are four.
            nrematbd = !cplinu || cplbegf > 2 ? 4 : (cplbegf > 0 ? 3 : 2);
            for (int b = 0; b < nrematbd; ++b) rematflg[b] = static_cast<int>(Bits(1));
        } else if (block == 0) {
            nrematbd = 0;
        }
    }

    if (cplinu) expstr[kCpl] = static_cast<int>(Bits(2));
    for (int ch = 0; ch < nfchans; ++ch) expstr[ch] = static_cast<int>(Bits(2));
    if (lfeon) expstr[kLfe] = static_cast<int>(Bits(1));
    for (int ch = 0; ch < nfchans; ++ch) {
        if (expstr[ch] != 0 && !chincpl[ch]) {
            // A code out of range is not kept: a later block that reuses the channel's exponents
            // takes its end from the last code that was accepted.
            const int code = static_cast<int>(Bits(6));
            if (code > 60) return false;
            chbwcod[ch] = code;
        }
    }

    if (cplinu) {
        // A sub-band is 12 bins. cplbegf 0 with cplendf 15 covers bins 37 to 252, the full 18
        // sub-bands.
        start[kCpl] = 37 + 12 * cplbegf;
        end[kCpl] = 37 + 12 * (cplendf + 3);
        if (end[kCpl] > kBins) return false;
        if (expstr[kCpl] != 0) {
            const int absolute = static_cast<int>(Bits(4)) << 1;
            // The range is a multiple of 12 bins and a group spans 3, 6 or 12, so the division
            // leaves no remainder.
            const int groups = (end[kCpl] - start[kCpl]) / (3 << (expstr[kCpl] - 1));
            if (!DecodeExponents(kCpl, expstr[kCpl], groups, absolute, start[kCpl], false)) return false;
            bap_dirty[kCpl] = true;
        }
    }
    for (int ch = 0; ch < nfchans; ++ch) {
        start[ch] = 0;
        // A coupled channel carries its own bins up to the coupling start and takes those above
        // from the coupling channel. Code 0 ends at bin 73, code 60 at 253.
        end[ch] = chincpl[ch] && cplinu ? 37 + 12 * cplbegf : 73 + 3 * chbwcod[ch];
        if (expstr[ch] != 0) {
            const int absolute = static_cast<int>(Bits(4));
            const int size = 3 << (expstr[ch] - 1);
            // Bin 0 has the absolute exponent, so end - 1 bins are left, rounded up to whole
            // groups. An end of 76 with groups of 12 gives (75 + 9) / 12 = 7, whose last exponents
            // lie beyond the end and are not used.
            const int groups = (end[ch] - 1 + size - 3) / size;
            if (!DecodeExponents(ch, expstr[ch], groups, absolute, 0, true)) return false;
            // The value is not used, but its two bits must be taken to stay in step.
            Bits(2);  // gainrng
            bap_dirty[ch] = true;
        } else if (block == 0) {
            // The first block has nothing to reuse, as exponents do not carry over from the
            // previous frame.
            return false;
        }
    }
    if (lfeon) {
        start[kLfe] = 0;
        end[kLfe] = 7;
        if (expstr[kLfe] != 0) {
            const int absolute = static_cast<int>(Bits(4));
            // One absolute value and two groups of three make the seven bins.
            if (!DecodeExponents(kLfe, 1, 2, absolute, 0, true)) return false;
            bap_dirty[kLfe] = true;
        }
    }

    if (Bits(1)) {  // baie
        sdcycod = static_cast<int>(Bits(2));
        fdcycod = static_cast<int>(Bits(2));
        sgaincod = static_cast<int>(Bits(2));
        dbpbcod = static_cast<int>(Bits(2));
        floorcod = static_cast<int>(Bits(3));
        all_dirty = true;
    }
    if (Bits(1)) {  // snroffste
        csnroffst = static_cast<int>(Bits(6));
        if (cplinu) {
            fsnroffst[kCpl] = static_cast<int>(Bits(4));
            fgaincod[kCpl] = static_cast<int>(Bits(3));
        }
        for (int ch = 0; ch < nfchans; ++ch) {
            fsnroffst[ch] = static_cast<int>(Bits(4));
            fgaincod[ch] = static_cast<int>(Bits(3));
        }
        if (lfeon) {
            fsnroffst[kLfe] = static_cast<int>(Bits(4));
            fgaincod[kLfe] = static_cast<int>(Bits(3));
        }
        all_dirty = true;
    }
    // Without coupling the flag itself is absent from the stream, so the test of cplinu has to
    // come first.
    if (cplinu && Bits(1)) {  // cplleake
        cplfleak = static_cast<int>(Bits(3));
        cplsleak = static_cast<int>(Bits(3));
        bap_dirty[kCpl] = true;
    }
    if (Bits(1)) {  // deltbaie
        if (cplinu) deltbae[kCpl] = static_cast<int>(Bits(2));
        for (int ch = 0; ch < nfchans; ++ch) deltbae[ch] = static_cast<int>(Bits(2));
        const auto read_segments = [&](int ch) {
            // The count is stored less one, so 1 to 8 segments follow, which is the size of the
            // arrays.
            deltnseg[ch] = static_cast<int>(Bits(3));
            for (int seg = 0; seg <= deltnseg[ch]; ++seg) {
                deltoffst[ch][seg] = static_cast<int>(Bits(5));
                deltlen[ch][seg] = static_cast<int>(Bits(4));
                deltba[ch][seg] = static_cast<int>(Bits(3));
            }
        };
        // The codes of all channels come before the first segment, so the segments need a loop of
        // their own, coupling first.
        if (cplinu && deltbae[kCpl] == 1) read_segments(kCpl);
        for (int ch = 0; ch < nfchans; ++ch) {
            if (deltbae[ch] == 1) read_segments(ch);
        }
        all_dirty = true;
    } else if (block == 0) {
        // Turns the adjustment off, so that segments of the previous frame do not act on this one.
        for (int ch = 0; ch < kChannels; ++ch) deltbae[ch] = 2;
    }
    if (Bits(1)) {  // skiple
        // Up to 511 bytes of padding, read and dropped so that the mantissas start at the right
        // bit.
        const int skip = static_cast<int>(Bits(9));
        for (int i = 0; i < skip; ++i) Bits(8);
    }
    // Tested before the allocation, since fields read past the end are zeros and would yield a
    // plausible but false result.
    if (overrun) return false;

    for (int ch = 0; ch < kChannels; ++ch) {
        const bool present = ch < nfchans || (ch == kCpl && cplinu) || (ch == kLfe && lfeon);
        if (present && (all_dirty || bap_dirty[ch])) {
            BitAllocation(ch);
            bap_dirty[ch] = false;
        }
    }

    // Groups run on from channel to channel within a block but not into the next block, where a
    // new code is read.
    group1_left = group2_left = group4_left = 0;
    bool coupling_read = false;
    double cpl_mantissa[kBins];
    for (int ch = 0; ch < nfchans; ++ch) {
        // The mantissas give every bin below the channel's end, coupled bins come after them.
        std::fill(coefs[ch] + end[ch], coefs[ch] + kBins, 0.0);
        ReadMantissas(ch, coefs[ch], 0, end[ch], dithflag[ch] != 0);
        // The coupling mantissas follow those of the first coupled channel in the stream, so they
        // are read once at this point and kept for the other coupled channels.
        if (cplinu && chincpl[ch] && !coupling_read) {
            // Bins without bits stay 0 here; each coupled channel dithers them by its own flag.
            ReadMantissas(kCpl, cpl_mantissa, start[kCpl], end[kCpl], false);
            coupling_read = true;
        }
    }
    if (lfeon) {
        std::fill(coefs[kLfe] + 7, coefs[kLfe] + kBins, 0.0);
        // The LFE channel has no dither flag, so its bins without bits stay 0.
        ReadMantissas(kLfe, coefs[kLfe], 0, 7, false);
    }
    if (overrun) return false;

    if (cplinu) {
        for (int ch = 0; ch < nfchans; ++ch) {
            if (!chincpl[ch]) continue;
            // A sub-band of 12 bins at a time, each sharing its band's coordinate.
            for (int first = start[kCpl], sb = 0; first < end[kCpl]; first += 12, ++sb) {
                const int bnd = cplband_of_subband[sb];
                // With the factor of 8, the largest coordinate, 31/32 with exponent 0, becomes
                // 7.75.
                double coordinate = cplco[ch][bnd] * 8.0;
                // In stereo the phase flag turns the second channel over, so the two can share one
                // signal with opposite signs.
                if (acmod == 2 && ch == 1 && phsflginu && phsflg[bnd]) coordinate = -coordinate;
                const int last = std::min(first + 12, end[kCpl]);
                for (int bin = first; bin < last; ++bin) {
                    double mantissa = cpl_mantissa[bin];
                    // Each coupled channel draws its own noise, so they do not share identical
                    // dither. The draws run by channel and then by bin, after the mantissas of the
                    // block, and another order would change the output.
                    if (bap[kCpl][bin] == 0 && dithflag[ch]) mantissa = Dither(bin) * kExponentScale[exps[kCpl][bin]];
                    coefs[ch][bin] = mantissa * coordinate;
                }
            }
        }
    }

    if (acmod == 2 && nrematbd > 0) {
        // Only bins that both channels carry themselves are combined. Coupled bins already have
        // their left and right levels.
        int limit = std::min(end[0], end[1]);
        if (cplinu) limit = std::min(limit, start[kCpl]);
        for (int b = 0; b < nrematbd; ++b) {
            if (!rematflg[b]) continue;
            const int hi = std::min(kRematrixBandStart[b + 1], limit);
            for (int bin = kRematrixBandStart[b]; bin < hi; ++bin) {
                // Both old values are needed for both results, so they are read before either is
                // replaced.
                const double l = coefs[0][bin], r = coefs[1][bin];
                coefs[0][bin] = l + r;
                coefs[1][bin] = l - r;
            }
        }
    }
    return true;
}

// matrix[o][i] is the weight of input slot i in output slot o. The cases are tried in order and
// the first that fits is used, so the special ones must stay ahead of the general ones.
void Ac3DecodeCore::State::BuildMatrix(const Ac3CoreRequest& request, int out_acmod, int out_lfe, int dual_mono) {
    std::memset(matrix, 0, sizeof(matrix));
    // A matrix from the caller replaces the whole calculation, LFE included.
    if (request.custom_matrix != nullptr) {
        for (int o = 0; o < kSlots; ++o) {
            for (int i = 0; i < kSlots; ++i) matrix[o][i] = request.custom_matrix[o * kSlots + i];
        }
        return;
    }
    const double clev = kCentreLevels[cmixlev & 3];
    const double slev = kSurroundLevels[surmixlev & 3];
    const int surrounds = SurroundCount(acmod);
    const bool centre = HasCentre(acmod);
    const bool karaoke = bsmod == 7 && acmod >= 2;
    const bool annex = xbsi1e != 0 && acmod >= 3;
    auto& m = matrix;
    // A single surround channel sits in the Ls slot.

    if (acmod == 0) {
        // Dual mono carries its programmes in the L and R slots. dual_mono 1 picks the first, 2
        // the second, and other values keep both.
        if (out_acmod == 1) {
            if (dual_mono == 1) m[kSlotC][kSlotL] = 1.0;
            else if (dual_mono == 2) m[kSlotC][kSlotR] = 1.0;
            else m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = 0.5;
        } else if (out_acmod == 0 || out_acmod == 2) {
            if (dual_mono == 1) m[kSlotL][kSlotL] = m[kSlotR][kSlotL] = 0.5;
            else if (dual_mono == 2) m[kSlotL][kSlotR] = m[kSlotR][kSlotR] = 0.5;
            else m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
        } else {
            m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
        }
    } else if (acmod == 1) {
        if (out_acmod == 1 || HasCentre(out_acmod)) m[kSlotC][kSlotC] = 1.0;
        else m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = kMinus3Db;
    } else if (karaoke && request.karaoke_panning != nullptr) {
        const double* pan = request.karaoke_panning;
        if (out_acmod == 1) {
            m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = kMinus3Db;
            if (centre) m[kSlotC][kSlotC] = pan[4];
            if (surrounds >= 1) m[kSlotC][kSlotLs] = kMinus3Db * pan[0];
            if (surrounds == 2) m[kSlotC][kSlotRs] = kMinus3Db * pan[2];
        } else {
            m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
            // Pans with constant power from 1, fully left, to -1, fully right. With a centre
            // output, p = 0 lands wholly in the centre; without one it gives both sides 0.7071 of
            // v.
            const auto place = [&](int slot, double v, double p) {
                if (HasCentre(out_acmod)) {
                    if (p >= 0) {
                        m[kSlotL][slot] = v * std::cos(M_PI / 2 * (1 - p));
                        m[kSlotC][slot] = v * std::cos(M_PI / 2 * p);
                    } else {
                        m[kSlotC][slot] = v * std::cos(M_PI / 2 * p);
                        m[kSlotR][slot] = v * std::cos(M_PI / 2 * (1 + p));
                    }
                } else {
                    m[kSlotL][slot] = v * std::cos(M_PI / 4 * (1 - p));
                    m[kSlotR][slot] = v * std::cos(M_PI / 4 * (1 + p));
                }
            };
            if (centre) place(kSlotC, pan[4], pan[5]);
            if (surrounds >= 1) place(kSlotLs, pan[0], pan[1]);
            if (surrounds == 2) place(kSlotRs, pan[2], pan[3]);
        }
    } else if (karaoke && out_acmod == 7) {
        m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
        if (centre) m[kSlotC][kSlotC] = 1.0;
        // Here the surround channels are heard from the front: a single one in the centre, two on
        // the left and the right.
        if (surrounds == 1) m[kSlotC][kSlotLs] = slev;
        if (surrounds == 2) {
            m[kSlotL][kSlotLs] = slev;
            m[kSlotR][kSlotRs] = slev;
        }
    } else if (karaoke && out_acmod == 1) {
        m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = kMinus3Db;
        if (centre) m[kSlotC][kSlotC] = 2 * kMinus3Db * clev;
        if (surrounds >= 1) m[kSlotC][kSlotLs] = kMinus3Db * slev;
        if (surrounds == 2) m[kSlotC][kSlotRs] = kMinus3Db * slev;
    } else if (karaoke && out_acmod == 0) {
        const bool annex_karaoke = xbsi1e != 0;
        // The side channels are turned down by the same factor as the rest, so the balance holds
        // while the sum falls.
        const double j = annex_karaoke ? kAnnexNormalise[ltrtcmixlev] : 1.0;
        const double c = annex_karaoke ? kAnnexLevels[ltrtcmixlev] : clev;
        const double s = annex_karaoke ? kAnnexLevels[ltrtsurmixlev] : slev;
        m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = j;
        if (centre) m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = c * j;
        if (surrounds == 1) {
            m[kSlotL][kSlotLs] = -kMinus3Db * s * j;
            m[kSlotR][kSlotLs] = kMinus3Db * s * j;
        }
        if (surrounds == 2) {
            m[kSlotL][kSlotLs] = -s * j;
            m[kSlotR][kSlotRs] = s * j;
        }
    } else if (out_acmod == 7 || (out_acmod == acmod && out_acmod >= 3)) {
        // The output has a place for each input channel, so they pass through unchanged.
        for (int ch = 0; ch < nfchans; ++ch) m[kSlotTable[acmod][ch]][kSlotTable[acmod][ch]] = 1.0;
    } else if (out_acmod == 1) {
        // Half of each side, so equal left and right signals come out at their own level. Centre
        // and surround are halved along with them.
        m[kSlotC][kSlotL] = m[kSlotC][kSlotR] = 0.5;
        if (centre) m[kSlotC][kSlotC] = 0.5 * clev;
        if (surrounds >= 1) m[kSlotC][kSlotLs] = 0.5 * slev;
        if (surrounds == 2) m[kSlotC][kSlotRs] = 0.5 * slev;
    } else if (out_acmod == 0 && annex) {
        const double j = centre ? kAnnexNormalise[ltrtcmixlev] : 1.0;
        const double c = kAnnexLevels[ltrtcmixlev], s = kAnnexLevels[ltrtsurmixlev];
        m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = j;
        if (centre) m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = c * j;
        for (int slot : {kSlotLs, kSlotRs}) {
            if (slot == kSlotRs && surrounds < 2) break;
            if (surrounds == 0) break;
            // Surround goes in with opposite signs, which lets a matrix decoder separate it from
            // the centre, which has equal signs.
            m[kSlotL][slot] = -s * j;
            m[kSlotR][slot] = s * j;
        }
    } else if (out_acmod == 0) {
        // Without the extended mix levels this form uses fixed weights and ignores cmixlev and
        // surmixlev.
        m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = 1.0;
        if (centre) m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = kMinus3Db;
        for (int slot : {kSlotLs, kSlotRs}) {
            if (slot == kSlotRs && surrounds < 2) break;
            if (surrounds == 0) break;
            m[kSlotL][slot] = -kMinus3Db;
            m[kSlotR][slot] = kMinus3Db;
        }
    } else {
        // Lo/Ro, and the folding of channels that a smaller layout lacks.
        const bool use_annex = annex || (karaoke && xbsi1e != 0);
        const double n = use_annex && (centre || karaoke) ? kAnnexNormalise[lorocmixlev] : 1.0;
        const double c = use_annex ? kAnnexLevels[lorocmixlev] : clev;
        const double s = use_annex ? kAnnexLevels[lorosurmixlev] : slev;
        m[kSlotL][kSlotL] = m[kSlotR][kSlotR] = n;
        if (centre) {
            if (HasCentre(out_acmod)) m[kSlotC][kSlotC] = n;
            else m[kSlotL][kSlotC] = m[kSlotR][kSlotC] = c * n;
        }
        if (surrounds == 1) {
            // A single surround is shared by both sides, each at 0.7071 of its level. Two
            // surrounds stay on their own sides.
            if (SurroundCount(out_acmod) >= 1) m[kSlotLs][kSlotLs] = n;
            else m[kSlotL][kSlotLs] = m[kSlotR][kSlotLs] = kMinus3Db * s * n;
        } else if (surrounds == 2) {
            if (SurroundCount(out_acmod) == 2) {
                m[kSlotLs][kSlotLs] = m[kSlotRs][kSlotRs] = n;
            } else if (SurroundCount(out_acmod) == 1) {
                m[kSlotLs][kSlotLs] = m[kSlotLs][kSlotRs] = kMinus3Db * n;
            } else {
                m[kSlotL][kSlotLs] = s * n;
                m[kSlotR][kSlotRs] = s * n;
            }
        }
    }
    // LFE goes to its own output or is dropped. It is not folded into other slots.
    if (out_lfe && lfeon && request.custom_matrix == nullptr) m[kSlotLfe][kSlotLfe] = 1.0;
}

void Ac3DecodeCore::State::ComputeGains(int compression, bool overload, const Ac3CoreRequest& request) {
    // Gives the gain word of a programme under the chosen compression. A positive word boosts and
    // a negative one cuts, and the caller scales the two separately.
    const auto word_for = [&](int programme) {
        const double d = dynrng[programme];
        switch (compression) {
            case 0:
            case 1:
                return (d > 0 ? d * request.boost_scale : d * request.cut_scale) - (overload ? kOverloadCut : 0.0);
            case 2:
                if (d > 0) return d * request.boost_scale;
                // When the mix could overload, the cut is applied in full, whatever cut_scale
                // says.
                return overload ? d : d * request.cut_scale;
            default: {
                const int present = programme == 0 ? compre : compr2e;
                if (present) {
                    const int code = programme == 0 ? compr : compr2;
                    // A code of 0 falls back to the block's dynrng. Other codes are divided by
                    // 128, not 256, and so span twice the range.
                    const double word = code == 0 ? d : static_cast<int8_t>(code) / 128.0;
                    return word + kOverloadCut;
                }
                return d - (overload ? kOverloadCut : 0.0);
            }
        }
    };
    const auto linear = [](double g) {
        // The whole part of 8g is the power of two and the fraction is added linearly to 1. g = 0
        // gives 1, g = 0.25 gives 4, and g = -0.0625 gives 1.5 / 2 = 0.75.
        const double scaled = 8.0 * g;
        const double k = std::floor(scaled);
        return std::ldexp(1.0 + (scaled - k), static_cast<int>(k));
    };
    for (int ch = 0; ch < kChannels; ++ch) {
        const int programme = acmod == 0 && ch == 1 ? 1 : 0;
        double g = linear(word_for(programme));
        if (compression >= 1) {
            const int norm = programme == 0 ? dialnorm : dialnorm2;
            // Brings dialogue to the level of code 31, with six steps to a factor of two: 31
            // leaves the gain alone and 25 halves it. Code 0 is passed over, and so is the whole
            // step when compression is 0.
            if (norm != 0) g *= std::exp2(-(31 - norm) / 6.0);
        }
        gain[ch] = g * request.pcm_scale;
    }
}

void Ac3DecodeCore::State::DecodeChannels(int out_acmod, int out_lfe) {
    // Outputs outside the layout are ignored even if the matrix has weights for them, as a
    // caller's matrix may.
    bool wanted[kSlots] = {};
    for (int i = 0; i < kChannelsOfMode[out_acmod]; ++i) wanted[kSlotTable[out_acmod][i]] = true;
    if (out_lfe) wanted[kSlotLfe] = true;
    const auto contribute = [&](int ch, int in_slot, bool short_blocks) {
        bool any = false;
        for (int o = 0; o < kSlots; ++o) any = any || (wanted[o] && matrix[o][in_slot] != 0.0);
        // A channel that no wanted output uses is not transformed.
        if (!any) return;
        // A channel that is the first and only one heard in its slot goes there scaled as it is
        // unfolded, without a pass of its own.
        int only = -1, heard = 0;
        for (int o = 0; o < kSlots; ++o) {
            if (wanted[o] && matrix[o][in_slot] != 0.0) only = o, ++heard;
        }
        // Valid only while the slot is still empty, because the scaled transform is handed the
        // slot's buffer as its destination and nothing is added up there.
        if (heard == 1 && !written[only]) {
            const double weight = matrix[only][in_slot] * gain[ch] * kTransformScale;
            if (short_blocks) transform.ShortPair(coefs[ch], mix[only], weight);
            else transform.Long(coefs[ch], mix[only], weight);
            written[only] = true;
            return;
        }
        if (short_blocks) transform.ShortPair(coefs[ch], transformed);
        else transform.Long(coefs[ch], transformed);
        for (int o = 0; o < kSlots; ++o) {
            if (!wanted[o] || matrix[o][in_slot] == 0.0) continue;
            const double weight = matrix[o][in_slot] * gain[ch] * kTransformScale;
            double* dst = mix[o];
            // The first contribution must assign, because the buffer still holds the previous
            // block.
            if (!written[o]) {
                for (int n = 0; n < 512; ++n) dst[n] = weight * transformed[n];
                written[o] = true;
            } else {
                for (int n = 0; n < 512; ++n) dst[n] += weight * transformed[n];
            }
        }
    };
    // Runs after BuildMatrix and ComputeGains, whose weights and gains for this block it uses.
    for (int ch = 0; ch < nfchans; ++ch) contribute(ch, kSlotTable[acmod][ch], blksw[ch] != 0);
    if (lfeon) contribute(kLfe, kSlotLfe, false);
}

FW_AC3_BOTH_TARGETS Ac3CoreResult Ac3DecodeCore::Command(uint32_t command, const Ac3CoreRequest* request) {
    State& s = *_s;
    // The low half of the command selects the operation. The high half is a signed argument: the
    // initial value for a CRC, or the state of the input for a block.
    const uint16_t operation = static_cast<uint16_t>(command & 0xffff);
    const int16_t argument = static_cast<int16_t>(command >> 16);
    Ac3CoreResult result;
    result.version = static_cast<int16_t>(kCoreVersion);
    switch (operation) {
        case kCmdReset:
            // Only marks the state. The next decoded block resets the counters and the generator,
            // and its changed layout clears the overlap.
            s.initialised = false;
            return result;
        // Uses the same reader and header fields as decoding, so it must not come between two
        // blocks of a frame: the next block would go on from the wrong position.
        case kCmdReadHeader: {
            if (request == nullptr || request->words == nullptr) {
                result.status = kHeaderNoSync;
                return result;
            }
            // The words must hold the whole frame that the header announces.
            s.Attach(*request);
            result.status = static_cast<int16_t>(s.ReadHeader());
            result.info = s.info;
            return result;
        }
        case kCmdCrc:
            if (request == nullptr || request->words == nullptr) return result;
            result.status = static_cast<int16_t>(Crc(static_cast<uint16_t>(argument), request->words, request->word_count));
            return result;
        case kCmdDecodeBlock:
            break;
        default:
            result.version = -1;
            result.status = -1;
            return result;
    }
    if (request == nullptr) {
        result.status = kBlockMuted;
        return result;
    }

    const Ac3CoreRequest& r = *request;
    if (!s.initialised) {
        s.concealed = 0;
        s.dither = 1;
        s.previous_out_acmod = s.previous_out_lfe = -1;
        s.initialised = true;
    }
    // Bits 0 to 2 are the layout, bit 3 LFE, 8 and 9 dual mono, 10 and 11 the stereo form, 12 and
    // 13 the compression. 0x100F asks for layout 7 with LFE and compression 1.
    int out_acmod = r.mode & 7;
    const int out_lfe = (r.mode >> 3) & 1;
    const int dual_mono = (r.mode >> 8) & 3;
    const int stereo_mode = (r.mode >> 10) & 3;
    const int compression = (r.mode >> 12) & 3;
    // The saved half block belongs to the old layout and would sound in the wrong slots. The
    // requested layout is compared, before the stereo choice below can alter it.
    if (out_acmod != s.previous_out_acmod || out_lfe != s.previous_out_lfe) {
        std::memset(s.overlap, 0, sizeof(s.overlap));
        s.previous_out_acmod = out_acmod;
        s.previous_out_lfe = out_lfe;
    }
    std::fill(std::begin(s.written), std::end(s.written), false);

    const int block = r.block;
    if (block == 0) {
        s.block_state = kBlockDecoded;
        s.bad_frame = false;
    }
    // A negative argument mutes, 0 decodes and a positive one conceals. It is looked at only while
    // the frame is still good, so a later 0 cannot revive a frame that has already failed.
    if (s.block_state == kBlockDecoded) {
        if (argument < 0) {
            s.block_state = kBlockMuted;
            s.concealed = 0;
        } else if (argument == 0) {
            s.concealed = 0;
        } else {
            s.block_state = kBlockConcealed;
        }
    }
    // Counts concealed blocks in a row, across frames, and mutes once the limit is reached. A
    // limit of 0 sets no bound.
    if (s.block_state == kBlockConcealed && r.conceal_limit != 0) {
        const int limit = r.conceal_limit & 0xffff;
        if (s.concealed < limit) ++s.concealed;
        else s.block_state = kBlockMuted;
    }

    if (block == 0 && s.block_state == kBlockDecoded) {
        s.Attach(r);
        s.dynrng[0] = s.dynrng[1] = 0.0;
        const int header = s.ReadHeader();
        // Needs the bsid just read, and must come before ParseBlock, which already draws dither.
        s.PrepareDither();
        // Goes first because a bsid above 10 also makes the header fail and would otherwise be
        // reported as muted.
        if (s.bsid > 10) s.block_state = kBlockUnsupported;
        else if (header != kHeaderOk) s.block_state = kBlockMuted;
        else if (s.nfchans > 5 || s.nfchans + s.lfeon > 6) s.block_state = kBlockBadChannels;
    }
    if (s.block_state == kBlockDecoded && (s.bad_frame || block > 5)) s.block_state = kBlockMuted;

    if (s.block_state == kBlockDecoded) {
        // Layout 2 is plain stereo and 0 the form with surround in opposite phase. stereo_mode 1
        // forces the latter, 0 chooses it unless the header prefers the former with dmixmod 2, and
        // other values leave layout 2.
        if (out_acmod == 2) {
            if (stereo_mode == 1) out_acmod = 0;
            else if (stereo_mode == 0 && !(s.xbsi1e && s.dmixmod == 2)) out_acmod = 0;
        }
        if (!s.ParseBlock(block)) {
            // A failed parse leaves the reader at an unknown place, so the following blocks of the
            // frame cannot be read either.
            s.bad_frame = true;
            s.block_state = kBlockMuted;
        } else {
            s.BuildMatrix(r, out_acmod, out_lfe, dual_mono);
            bool overload = s.bsmod == 7 && s.acmod >= 2;
            for (int o = 0; o < kSlots && !overload; ++o) {
                double sum = 0.0;
                for (int i = 0; i < kSlots; ++i) sum += std::abs(s.matrix[o][i]);
                // The weights of one output add up to its highest possible peak. 0.5 + 0.5 +
                // 0.3536 for a mono mix with centre is over 1, so the gain may need lowering.
                overload = sum > 1.0;
            }
            s.ComputeGains(compression, overload, r);
            s.DecodeChannels(out_acmod, out_lfe);
            for (int o = 0; o < kSlots; ++o) {
                // A slot that no channel reached still holds the previous block's samples and must
                // be cleared.
                if (!s.written[o]) std::fill(s.mix[o], s.mix[o] + 512, 0.0);
            }
        }
    }
    // The overlap is not cleared here, so the tail of the last good block still plays out. With a
    // state below kBlockMuted that skipped decoding, mix is left alone and the previous block's
    // signal is used again.
    if (s.block_state >= kBlockMuted) {
        for (auto& plane : s.mix) std::fill(plane, plane + 512, 0.0);
    }

    // The window is applied after mixing, once per slot instead of once per channel. That works
    // because all channels share the same window and mixing is linear.
    const auto& window = Window();
    for (int o = 0; o < kSlots; ++o) {
        double* out = r.outputs != nullptr ? r.outputs[o] : nullptr;
        if (out == nullptr) continue;
        const int stride = r.strides != nullptr && r.strides[o] != 0 ? r.strides[o] : 1;
        const double* x = s.mix[o];
        double* tail = s.overlap[o];
        if (stride == 1) {
            // The slot's samples lie next to each other: four at a time, as the loop below does.
            const Doubles4 low = {-1.0, -1.0, -1.0, -1.0}, high = {0.999999999, 0.999999999, 0.999999999, 0.999999999};
            for (int n = 0; n < kBlockSamples; n += 4) {
                Doubles4 now, rising, held, later, falling;
                std::memcpy(&now, x + n, sizeof now);
                std::memcpy(&rising, &window[n], sizeof rising);
                std::memcpy(&held, tail + n, sizeof held);
                // The rising half of the window meets the tail saved by the previous block. held
                // must be loaded before tail is overwritten further down.
                const Doubles4 v = 2.0 * (now * rising + held);
                const Doubles4 clamped = v < low ? low : (high < v ? high : v);
                std::memcpy(out + n, &clamped, sizeof clamped);
                std::memcpy(&later, x + kBlockSamples + n, sizeof later);
                std::memcpy(&falling, &window[kBlockSamples - 4 - n], sizeof falling);
                // The falling half is the rising one backwards, so four values are loaded from the
                // far end and reversed: sample n is weighted by window[kBlockSamples - 1 - n].
                const Doubles4 next = later * __builtin_shufflevector(falling, falling, 3, 2, 1, 0);
                std::memcpy(tail + n, &next, sizeof next);
            }
            continue;
        }
        const Doubles2 low = {-1.0, -1.0}, high = {0.999999999, 0.999999999};
        for (int n = 0; n < kBlockSamples; n += 2) {
            const Doubles2 v = 2.0 * (LoadDoubles2(x + n) * LoadDoubles2(&window[n]) + LoadDoubles2(tail + n));
            // std::clamp's order of comparisons, so that a lane's result is the scalar one.
            const Doubles2 clamped = v < low ? low : (high < v ? high : v);
            // The stride counts samples, so slots can be written interleaved into one buffer.
            out[n * stride] = clamped[0];
            out[(n + 1) * stride] = clamped[1];
            StoreDoubles2(tail + n, LoadDoubles2(x + kBlockSamples + n) *
                                        Swapped(LoadDoubles2(&window[kBlockSamples - 2 - n])));
        }
    }
    result.status = static_cast<int16_t>(s.block_state);
    return result;
}

}  // namespace fw::ac3
