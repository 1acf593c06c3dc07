/*
 * Turns six blocks of 256 samples for each channel into one complete AC-3 sync frame of 16-bit
 * words, with its CRCs and a few meter readings. Command hands a frame to Encode, which decodes
 * the mode and rate into the State and then runs the stages in a fixed order, each reading the
 * arrays that earlier ones filled: analysis, scheduling, transform, gain words, coupling,
 * exponents, masks, offset search, packing and CRC. Filter memories, window overlap and gain
 * limiters live on in the State from frame to frame, so the frames of one stream must come in
 * order, with a reset before a new stream. A stage reports failure through State::error, which
 * stops the later coding stages.
 */
#include "filters/ac3/encoder/ac3_encoder_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/ac3/ac3_tables.h"
#include "filters/ac3/encoder/analysis_kernels.h"
#include "filters/ac3/encoder/bit_writer.h"
#include "filters/ac3/encoder/forward_transform.h"

namespace fw::ac3enc {

namespace {

// Working indices 0 to 4 are the full-bandwidth channels in bitstream order; the coupling channel
// and the LFE have fixed places behind them. With fewer channels the places between stay unused,
// so loops over all seven must test for an empty bin range.
constexpr int kCpl = 5;  // working index of the coupling channel
constexpr int kLfe = 6;  // working index of the LFE channel
constexpr int kWorkChannels = 7;
// Upper limit for values that must stay below 1: Q15 of it is 32767, where 1.0 would only fit by
// clamping.
constexpr double kAlmostOne = 0.99999999;
// A marker, not a real offset: Trial's ordinary offsets are four times a value between -240 and
// 783, far from this. BlockBits and Allocate test for it before doing any arithmetic.
constexpr int kZeroAllocation = -1 << 20;  // csnroffst and fsnroffst 0: no mantissas at all
// Says that no offset has passed yet; the search only tries values from -240 up, so it cannot be
// mistaken for a result.
constexpr int kNoOffset = -1 << 20;

// Bitstream order of the full-bandwidth slots by acmod.
constexpr int kSlotOrder[8][5] = {{0, 2}, {1}, {0, 2}, {0, 1, 2}, {0, 2, 3}, {0, 1, 2, 3}, {0, 2, 3, 4}, {0, 1, 2, 3, 4}};

// Configuration entries for 48 kHz by bit-rate code (frmsizecod / 2) and nfchans 1, 2, 5.
constexpr uint16_t kNone = 0xFFFF;
// An entry packs the band limits: bits 0-3 the end code, bits 4-7 the coupling begin code, bit 8
// coupling on. 0x159 thus means coupling from sub-band code 5 with end code 9. Bit 15 is set only
// in kNone, and Encode refuses an entry by testing that bit.
uint16_t Entry48(int rate_code, int nfchans) {
    switch (nfchans) {
        case 1:
            if (rate_code == 4) return 0x003;
            if (rate_code == 6) return 0x007;
            if (rate_code == 8) return 0x00C;
            return kNone;
        case 0:
        case 2:
            if (rate_code == 8) return 0x005;
            if (rate_code == 10) return 0x008;
            if (rate_code == 12) return 0x00C;
            return kNone;
        case 5:
            if (rate_code == 14) return 0x159;
            if (rate_code == 15) return 0x17A;
            return kNone;
        default:
            return kNone;
    }
}

// Input filter and the transient detector's high-pass.
constexpr double kInputGain = 0.499755859375;
// Share of the input that feeds the running mean in each sample. For a constant input x the mean
// settles at kInputGain * x, which is just what the filter subtracts, so a constant offset fades
// out of the signal.
constexpr double kInputLeak = 0.000091552734375;

// One second-order section with its leading denominator coefficient taken as 1; a1 and a2 are
// subtracted in Run, so their signs here are those of the denominator.
struct Biquad {
    double b0, b1, b2, a1, a2;
};
constexpr Biquad kLfeLowPass[4] = {{0.063059, -0.126074, 0.063059, -1.988872, 0.988917},
                                   {0.222851, -0.445496, 0.222851, -1.994911, 0.995118},
                                   {0.008162, -0.016206, 0.008162, -1.991431, 0.99155},
                                   {0.134852, -0.269445, 0.134852, -1.998188, 0.998448}};
constexpr Section kTransientHighPass[2] = {{0.350158691, -0.696777344, 0.350158691, -0.78918457, 0.186553955},
                                          {0.461608887, -0.89630127, 0.461608887, -1.012084961, 0.561157227}};
// Indexed by segment length: whole block, half, quarter. A segment counts as a sudden rise when
// its peak times the threshold exceeds the peak of the segment before, so a whole block must be
// more than 10 times as loud, a quarter more than 20 times. Example: a block peak of 0.5 after
// 0.04 gives 0.05 > 0.04 and switches.
constexpr double kSwitchThreshold[3] = {0.1, 0.075, 0.05};
// The same comparison with milder limits, 2.5 times for a whole block; it marks blocks that
// deserve new exponents rather than short transforms.
constexpr double kSoftThreshold[3] = {0.4, 0.25, 0.15};
// High-passed peaks below this level trigger neither kind of transient, whatever the ratio to the
// block before.
constexpr double kSilence = 0.0015259;

// Fixed bit-allocation codes.
constexpr int kSdcycod = 2, kFdcycod = 1, kSgaincod = 1, kDbpbcod = 2, kFloorcod = 7, kFgaincod = 4;

// Default coupling band structure by sub-band.
constexpr uint8_t kCplBandStruct[18] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1};

// Keeps the last two inputs and outputs of a section, so Run must see each sample once and in
// order. Copying the struct copies the whole history, which lets Analyse work on local copies and
// store them back.
struct BiquadState {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(const Biquad& q, double x) {
        const double y = q.b0 * x + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Derived once so that the update of the mean, state * kKeepInput + x * kLeakGain, takes two
// multiplications.
constexpr double kKeepInput = 1.0 - kInputLeak, kLeakGain = kInputLeak * kInputGain;

// Doublings that bring |x| into [0.5, 1), at most `limit`.
// Read off the binary exponent, without branches: x = f * 2^e with f in [0.5, 1) takes -e
// doublings; |x| >= 0.5 takes none, and zero and subnormals (a biased exponent of 0) the limit.
int Doublings(double x, int limit) {
    // Example: 0.3 is 1.2 * 2^-2, stored with a biased exponent of 1021, so one doubling is
    // returned and 0.3 becomes 0.6. The sign bit is masked away below, so negative values behave
    // like their magnitudes.
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    return std::clamp(1022 - biased, 0, limit);
}

// 2^n for the exponents of coefficients and mantissas.
const std::array<double, 25>& PowersOfTwo() {
    // 25 entries match the largest exponent, 24, that Doublings is asked for when exponents are
    // made; Pack indexes this table with those exponents directly.
    static const std::array<double, 25> table = [] {
        std::array<double, 25> t{};
        for (int i = 0; i < 25; ++i) t[i] = std::ldexp(1.0, i);
        return t;
    }();
    return table;
}

// Approximates -log2(x) / 48: each halving adds 1/48 and the polynomial covers the rest for a
// mantissa from 0.5 to 1. For 0.25 one doubling gives m = 0.5 and a result of about 0.0415, close
// to 2/48. Louder input therefore gives a smaller result; code that compares levels has to keep
// this reversed sense in mind. Zero, negative and very small input give kAlmostOne.
double Lambda(double x) {
    int n = 0;
    double m = x;
    if (m <= 0.0) return kAlmostOne;
    while (m < 0.5) {
        m *= 2.0;
        if (++n == 48) return kAlmostOne;
    }
    return (0.6626105 - 0.9981958 * m + 0.3372223 * m * m) / 12.0 + n / 48.0;
}

// Floor, not truncation, so small negative values give -1 instead of 0. The clamp makes 1.0 and
// above 32767, which callers rely on when they pass unclamped peaks.
int Q15(double v) {
    const double q = std::floor(v * 32768.0);
    return static_cast<int>(std::clamp(q, -32768.0, 32767.0));
}

// The 8-bit code of W(v): (Q15(v) + 128) with the low byte cleared.
uint8_t WordCode(double v) {
    // Adding 128, half of the low byte, rounds to the nearest code. The upper limit stops values
    // just below 1 from wrapping to a negative code. Example: -0.5 gives -16384 + 128, and the
    // high byte of that is 0xC0.
    const int w = std::min(Q15(v) + 128, 32767);
    return static_cast<uint8_t>((static_cast<uint16_t>(w) >> 8) & 0xFF);
}

// 0 for a step of at most 1, 1 for 2, 2 (d - 2) beyond; without branches, as the steps of a
// spectrum are close to random.
int ChangeCost(int d) {
    // The cost is symmetric in the sign of the step: -3 and 3 both cost 2.
    d = std::abs(d);
    return std::max(2 * d - 4, 0) + (d == 2 ? 1 : 0);
}

// Adds two powers given as logarithms: the larger one plus a correction looked up by half their
// distance. The address stops at 255, inside the table's 260 entries.
int LogAdd(int a, int b) {
    const int c = a - b;
    const int address = std::min(std::abs(c) >> 1, 255);
    return c >= 0 ? a + ac3::kLogAdd[address] : b + ac3::kLogAdd[address];
}

// Low-frequency compensation carried from band to band. It is set to a fixed value when the next
// band lies exactly 256 higher, which is two exponent steps of 128, and shrinks when the next band
// is lower. Example: below band 7, 2048 followed by 2304 gives 384. From band 20 on it can only
// fade.
int LowComp(int a, int b0, int b1, int bin) {
    if (bin < 7) {
        if (b0 + 256 == b1)
            a = 384;
        else if (b0 > b1)
            a = std::max(0, a - 64);
    } else if (bin < 20) {
        if (b0 + 256 == b1)
            a = 320;
        else if (b0 > b1)
            a = std::max(0, a - 64);
    } else {
        a = std::max(0, a - 128);
    }
    return a;
}

// Memory of the automatic gain: q follows the programme's level, r is the smoothed level the gain
// is read from, h counts blocks before q may rise after loud input, and g says that a loud passage
// is followed directly. The starting level corresponds to a gain of about zero.
struct LevellerState {
    double q = 0.2285964, r = 0.2285964;
    int h = 0;
    bool g = false;
};

// One per programme; the second is used only in dual mono (acmod 0). s and hold belong to the gain
// limited once per block, c and c_hold to the one limited once per frame.
struct ProgrammeState {
    double s = 0;  // limiter
    int hold = 0;
    LevellerState leveller;
    double c = 0;  // compr limiter
    int c_hold = 0;
};

}  // namespace

// Everything one encoder remembers or computes. Arrays marked per frame are overwritten by the
// stages rather than cleared up front, so a stage must write each value that a later stage reads,
// or make its bin range empty.
struct Ac3EncoderCore::State {
    // Configuration of the frame.
    int acmod = 0, lfeon = 0, fscod = 0, frmsizecod = 0, nfchans = 0, nchans = 0;
    bool drc1 = false, drc2 = false, lfe_lowpass = false;
    bool cpl_config = false;
    int cplbegf = 0, cplendf = 0, end_code = 0, chbwcod = 0;
    // words58 is five eighths of the frame in words. It splits the frame into the part covered by
    // crc1 and the rest, and Trial places the first two blocks by it.
    int frame_words = 0, words58 = 0;
    int cplstrt = 0, cplend = 0, ncplsubnd = 0, ncplbnd = 0;
    std::array<int, 18> cpl_band_start{}, cpl_band_end{};
    // Leads from the working index back to the caller's slot, which the peak meters use.
    int slot_of[kWorkChannels] = {};
    // Point into the caller's buffers and are not owned. Analyse overwrites the samples there with
    // their filtered values, and Transform reads them back.
    double* samples[kWorkChannels] = {};
    int stride[kWorkChannels] = {};
    uint16_t* output = nullptr;

    // Persistent state.
    bool initialised = false;
    double in_filter[kWorkChannels] = {};
    BiquadState lfe_lp[4];
    SectionState hp[5][2] = {};
    // For each channel, the peak of the last segment seen at each of the three segment lengths, so
    // that the first segment of a block is compared with the end of the previous one.
    double seg_prev[5][3] = {};
    double prev_energy[5] = {};
    // The previous block's filtered samples, not yet windowed; Transform multiplies them by the
    // rising half of the window one block later.
    double overlap[kWorkChannels][kBlockSize] = {};
    bool prev_long[5] = {};
    // Peak of the previous block alone, kept apart from the combined value in peak so that a loud
    // block influences only one block after it.
    double prev_e[kWorkChannels] = {};
    double prev_downmix = 0;
    ProgrammeState prog[2];
    std::array<uint8_t, 4> prev_rematflg{};

    // Per frame.
    double peak[kBlocks][kWorkChannels] = {};
    double energy[kBlocks][kWorkChannels] = {};
    double level[kBlocks] = {}, level2[kBlocks] = {};
    uint8_t blksw[kBlocks][5] = {}, soft[kBlocks][5] = {}, dith[kBlocks][5] = {}, gainrng[kBlocks][5] = {};
    // Block with the strongest sudden rise of each channel in this frame, or -1 for none.
    int transient_block[5] = {};
    double max_excess[5] = {};
    uint8_t dynrng[kBlocks] = {}, dynrng2[kBlocks] = {};
    uint8_t compr = 0, compr2 = 0;
    bool compr2e = false;
    double lowest_gain[2] = {};
    int min_level[2] = {};

    // Indexed by channel and then block, the other way round from the per-block arrays below. An
    // entry says that the channel sends new exponents in that block.
    bool newset[kWorkChannels][kBlocks] = {};
    // Exponent strategy: 0 reuses the previous set, 1 to 3 send a new one with 1, 2 or 4
    // coefficients per exponent. The LFE uses only 0 and 1.
    int chexpstr[kBlocks][kWorkChannels] = {};
    bool cplinu[kBlocks] = {}, cplstre[kBlocks] = {};
    bool chincpl[kBlocks][5] = {};
    bool cplcoe[kBlocks][5] = {};
    // Number of blocks that share the coupling coordinates sent here; 0 in blocks that send none.
    int group_len[kBlocks] = {};
    double cplco[kBlocks][5][18] = {};
    int mstrcplco[kBlocks][5] = {};
    int cplcoexp[kBlocks][5][18] = {}, cplcomant[kBlocks][5][18] = {};
    uint8_t rematflg[kBlocks][4] = {};
    bool rematstr[kBlocks] = {};
    int nrematbd = 0;
    int startmant[kBlocks][kWorkChannels] = {}, endmant[kBlocks][kWorkChannels] = {};

    double coef[kBlocks][kWorkChannels][kBlockSize] = {};
    uint8_t exps[kBlocks][kWorkChannels][kBlockSize] = {};
    int absexp[kBlocks][kWorkChannels] = {};
    uint8_t expcode[kBlocks][kWorkChannels][96] = {};
    int nexpcode[kBlocks][kWorkChannels] = {};

    int16_t psd[kBlocks][kWorkChannels][kBlockSize] = {};
    int16_t mask[kBlocks][kWorkChannels][ac3::kBands] = {};
    // Starting codes for the coupling channel's masking curve, taken from the coupled channels
    // where their own curves end.
    int cplfleak[kBlocks] = {}, cplsleak[kBlocks] = {};
    bool same_alloc[kBlocks] = {};  // every input of the allocation as in the block before
    bool cplleake[kBlocks] = {};
    uint8_t bap[kBlocks][kWorkChannels][kBlockSize] = {};
    // The exponents of each band, as distinct values and how many bins hold each, in band order:
    // the values of band j of a channel lie from exp_first[j] to exp_first[j + 1].
    uint8_t exp_value[kBlocks][kWorkChannels][kBlockSize] = {};
    uint8_t exp_count[kBlocks][kWorkChannels][kBlockSize] = {};
    int16_t exp_first[kBlocks][kWorkChannels][ac3::kBands + 1] = {};

    int header_bits = 0;
    int side_bits[kBlocks] = {}, mant_bits[kBlocks] = {};
    bool skiple[kBlocks] = {};
    int skipl[kBlocks] = {};
    // Zero bits written after the last block so that the frame comes out at its fixed size.
    int filler = 0;
    int csnroffst = 0, fsnroffst = 0;

    ForwardTransform transform;
    int error = 0;
    // New exponent sets still to be given away after Schedule; Exponents spends them on blocks
    // with the largest changes.
    int budget_left = 0;
    int dsurmod = 0;

    // Stages.
    void Reset();
    void Analyse();
    void Schedule();
    void Transform();
    void DynamicRange();
    void CouplingLayout();
    void SetupBandwidth();
    void Rematrix();
    void Couple();
    void Exponents();
    void Masks();
    void CountExponents(int blk, int ch);
    int CountSide(int blk);
    void WriteSide(BitWriter& w, int blk);
    void WriteHeader(BitWriter& w);
    bool Trial(int v, int available, int total_bits, bool store);
    int BlockBits(int blk, int snroffset);
    void SearchOffset();
    void Pack();
    void Crc();

    double LevellerGain(int p, double x, bool on);
    int MantissaBits(int blk) const;
    void Allocate(int blk, int ch, int snroffset);
    int ChannelCount() const { return nfchans + lfeon; }
};

uint16_t ConfigurationEntry(int fscod, int rate_code, int nfchans) {
    if (fscod != 0) return kNone;
    return Entry48(rate_code, nfchans);
}

Ac3EncoderCore::Ac3EncoderCore(bool wide) : _wide(wide), _state(std::make_unique<State>()) {}
// Defined here because State is complete only in this file, which the owning pointer needs in
// order to destroy it.
Ac3EncoderCore::~Ac3EncoderCore() = default;

// Clears what one frame passes to the next, and nothing else. Encode calls it for the first frame
// and after a reset command; leaving out a new piece of history here would let the old stream leak
// into the new one.
void Ac3EncoderCore::State::Reset() {
    std::fill(std::begin(in_filter), std::end(in_filter), 0.0);
    for (auto& s : lfe_lp) s = {};
    for (auto& ch : hp)
        for (auto& s : ch) s = {};
    std::memset(seg_prev, 0, sizeof(seg_prev));
    std::fill(std::begin(prev_energy), std::end(prev_energy), 0.0);
    std::memset(overlap, 0, sizeof(overlap));
    std::fill(std::begin(prev_long), std::end(prev_long), false);
    std::fill(std::begin(prev_e), std::end(prev_e), 0.0);
    prev_downmix = 0;
    prog[0] = {};
    prog[1] = {};
    prev_rematflg = {};
    initialised = true;
}

// Input conditioning, levels and transient detection for the six blocks.
void Ac3EncoderCore::State::Analyse() {
    // Both are collected over the whole frame, so they must start afresh here and not within the
    // block loop.
    for (int c = 0; c < 5; ++c) {
        transient_block[c] = -1;
        max_excess[c] = 0;
    }
    const int nch = ChannelCount();
    for (int b = 0; b < kBlocks; ++b) {
        // The input filters of all channels run side by side: their recursions are independent,
        // so the processor overlaps them.
        double filtered[kWorkChannels][kBlockSize];
        // The local arrays are indexed by bitstream position, where the LFE directly follows the
        // other channels, while the State uses the fixed index kLfe. The ch computed in each loop
        // translates between the two.
        double state[kWorkChannels];
        const double* source[kWorkChannels];
        int step[kWorkChannels];
        for (int i = 0; i < nch; ++i) {
            const int ch = i < nfchans ? i : kLfe;
            state[i] = in_filter[ch];
            source[i] = samples[ch] + static_cast<ptrdiff_t>(b) * kBlockSize * stride[ch];
            step[i] = stride[ch];
        }
        // The full-bandwidth channels side by side: the input filter and the transient high-pass.
        double quarter[5][4] = {};
        {
            // One row per sample with eight lanes; lanes without a channel stay zero.
            alignas(64) double in[kBlockSize][8] = {};
            alignas(64) double out[kBlockSize][8];
            for (int n = 0; n < kBlockSize; ++n)
                for (int c = 0; c < nfchans; ++c) in[n][c] = source[c][n * step[c]];
            ConditionChannels(in, nfchans, kInputGain, kKeepInput, kLeakGain, kTransientHighPass, state, hp, out,
                              quarter);
            for (int c = 0; c < nfchans; ++c)
                for (int n = 0; n < kBlockSize; ++n) filtered[c][n] = out[n][c];
        }
        if (lfeon) {
            const int i = nch - 1;
            for (int n = 0; n < kBlockSize; ++n) {
                const double x = source[i][n * step[i]];
                // The output uses the mean from before this sample; the mean is updated
                // afterwards. Input is also roughly halved here, which the doubling of the peak
                // further down makes up for.
                filtered[i][n] = kInputGain * x - state[i];
                state[i] = kKeepInput * state[i] + kLeakGain * x;
            }
        }
        for (int i = 0; i < nch; ++i) {
            const int ch = i < nfchans ? i : kLfe;
            double* x = samples[ch] + static_cast<ptrdiff_t>(b) * kBlockSize * stride[ch];
            const int st = stride[ch];
            in_filter[ch] = state[i];
            double* block = filtered[i];
            double peak_abs = 0, sum = 0;
            if (ch == kLfe && lfe_lowpass) {
                // The four sections run skewed by one sample each, so that their recursions overlap.
                BiquadState q0 = lfe_lp[0], q1 = lfe_lp[1], q2 = lfe_lp[2], q3 = lfe_lp[3];
                // Sample 0 passes section 0 in round 0, section 1 in round 1 and section 3 in
                // round 3, so three extra rounds finish the last samples. Within one round the
                // sections work on four different samples, and each sees its samples in order.
                for (int n = 0; n < kBlockSize + 3; ++n) {
                    if (n >= 3) block[n - 3] = q3.Run(kLfeLowPass[3], block[n - 3]);
                    if (n >= 2 && n - 2 < kBlockSize) block[n - 2] = q2.Run(kLfeLowPass[2], block[n - 2]);
                    if (n >= 1 && n - 1 < kBlockSize) block[n - 1] = q1.Run(kLfeLowPass[1], block[n - 1]);
                    if (n < kBlockSize) block[n] = q0.Run(kLfeLowPass[0], block[n]);
                }
                lfe_lp[0] = q0;
                lfe_lp[1] = q1;
                lfe_lp[2] = q2;
                lfe_lp[3] = q3;
            }
            // Four partial sums, so that the additions overlap.
            double partial[4] = {};
            for (int n = 0; n < kBlockSize; n += 4)
                for (int k = 0; k < 4; ++k) {
                    const double y = block[n + k];
                    // The filtered value goes back into the caller's buffer, since Transform and
                    // the downmix below read it from there.
                    x[(n + k) * st] = y;
                    peak_abs = std::max(peak_abs, std::fabs(y));
                    partial[k] += y * y;
                }
            sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
            // Doubled to undo the input gain of about one half, so full-scale input gives a peak
            // near 1.
            const double e = 2.0 * std::min(peak_abs, kAlmostOne);
            // A transform spans this block and the previous one, so the louder of the two counts.
            peak[b][ch] = std::max(e, prev_e[ch]);
            prev_e[ch] = e;
            // Mean square of the block, still at the halved input scale.
            energy[b][ch] = sum / kBlockSize;
            if (ch == kLfe) continue;

            // Transient detection on the high-passed block.
            double* q = quarter[ch];
            for (int k = 0; k < 4; ++k) q[k] = std::min(q[k], kAlmostOne);
            const double halves[2] = {std::max(q[0], q[1]), std::max(q[2], q[3])};
            const double whole = std::max(halves[0], halves[1]);
            const double* levels[3] = {&whole, halves, q};
            const int counts[3] = {1, 2, 4};
            bool is_soft = false, is_switch = false;
            for (int l = 0; l < 3; ++l) {
                // Compares the segments in time order, beginning with the last one of the previous
                // block; the final peak is stored after the loop for the next block.
                double prev = seg_prev[ch][l];
                for (int k = 0; k < counts[l]; ++k) {
                    const double pk = levels[l][k];
                    if (kSoftThreshold[l] * pk > prev) is_soft = true;
                    const double excess = kSwitchThreshold[l] * pk - prev;
                    if (excess > 0) {
                        // With one or two channels each sudden rise may switch its block. With
                        // more, a block only counts if it beats the channel's strongest rise so
                        // far, and the loop after all blocks keeps just the final winner.
                        if (acmod <= 2) {
                            is_switch = true;
                        } else if (excess > max_excess[ch]) {
                            max_excess[ch] = excess;
                            transient_block[ch] = b;
                            is_switch = true;
                        }
                    }
                    prev = pk;
                }
                seg_prev[ch][l] = levels[l][counts[l] - 1];
            }
            // A rise in peak alone is not enough: a soft transient also needs at least the energy
            // of the block before.
            if (whole < kSilence || energy[b][ch] < prev_energy[ch]) is_soft = false;
            // A switch needs at least twice the previous energy. With 0.01 before, a block at
            // 0.015 stays long because 0.0075 < 0.01. If this block had been noted as the frame's
            // strongest, that note is withdrawn too.
            if (whole < kSilence || 0.5 * energy[b][ch] < prev_energy[ch]) {
                if (is_switch && transient_block[ch] == b) transient_block[ch] = -1;
                is_switch = false;
            }
            prev_energy[ch] = energy[b][ch];
            soft[b][ch] = is_soft;
            blksw[b][ch] = is_switch;
        }

        // Block level for the dynamic-range words.
        if (acmod == 0) {
            // Dividing the doubled peak by 16 matches the division of samples by 8 in the downmix
            // below. A peak of 1 gives Lambda(1/16), about 1/12, the reference that DynamicRange
            // subtracts.
            level[b] = std::min(Lambda(peak[b][0] / 16.0), kAlmostOne);
            level2[b] = std::min(Lambda(peak[b][1] / 16.0), kAlmostOne);
        } else {
            double v = 0;
            for (int i = 0; i < nch; ++i) v = std::max(v, peak[b][i < nfchans ? i : kLfe] / 16.0);
            // With five channels a decoder may mix down to two, where channels can add up to more
            // than any single one. The loudest sample of two kinds of stereo mix is therefore
            // taken into the level as well.
            if (acmod == 7) {
                double dm = 0;
                const int st[5] = {stride[0], stride[1], stride[2], stride[3], stride[4]};
                const double* p[5];
                for (int c = 0; c < 5; ++c) p[c] = samples[c] + static_cast<ptrdiff_t>(b) * kBlockSize * st[c];
                constexpr double kMix = 0.7071, k = 0.0883883;
                for (int n = 0; n < kBlockSize; ++n) {
                    const double l = p[0][n * st[0]], c = p[1][n * st[1]], r = p[2][n * st[2]];
                    const double ls = p[3][n * st[3]], rs = p[4][n * st[4]];
                    const double lo = (l + kMix * c + kMix * ls) / 8, ro = (r + kMix * c + kMix * rs) / 8;
                    const double lt = l / 8 + k * c - k * (ls + rs), rt = r / 8 + k * c + k * (ls + rs);
                    dm = std::max({dm, std::fabs(lo), std::fabs(ro), std::fabs(lt), std::fabs(rt)});
                }
                dm = std::min(dm, kAlmostOne);
                // As with the channel peaks, the previous block's mix counts too, because the
                // transform overlaps it.
                v = std::max({v, prev_downmix, dm});
                prev_downmix = dm;
            }
            level[b] = std::min(Lambda(v), kAlmostOne);
        }
    }
    // A later block may have beaten an earlier one, so flags set on the way are cleared here
    // unless the block holds the channel's strongest rise. Each channel of these modes switches at
    // most one block in a frame.
    if (acmod >= 3)
        for (int c = 0; c < nfchans; ++c)
            for (int b = 0; b < kBlocks; ++b) blksw[b][c] = blksw[b][c] && b == transient_block[c];
}

// New exponent sets and coupling membership.
void Ac3EncoderCore::State::Schedule() {
    std::memset(newset, 0, sizeof(newset));
    std::memset(chincpl, 0, sizeof(chincpl));
    // Nothing can be reused across the frame start, so each channel begins with its own set.
    for (int c = 0; c < nfchans; ++c) newset[c][0] = true;
    // The frame may hold 17 sets outside the coupling channel, one of them kept for the LFE. With
    // five channels, five go to block 0 and eleven are left to give. The order of the loops below
    // is the order of priority, since later requests go empty once the budget is spent.
    int budget = 16 - nfchans;
    auto give = [&](int c, int b) {
        if (!newset[c][b] && budget > 0) {
            newset[c][b] = true;
            --budget;
        }
    };
    // Switched blocks come first, then the long blocks right after them: the spectra on the two
    // sides of a switch are laid out differently and share exponents badly.
    for (int b = 1; b < kBlocks; ++b)
        for (int c = 0; c < nfchans; ++c)
            if (blksw[b][c]) give(c, b);
    for (int b = 1; b < kBlocks; ++b)
        for (int c = 0; c < nfchans; ++c)
            if (!blksw[b][c] && blksw[b - 1][c]) give(c, b);
    for (int b = 0; b < kBlocks; ++b) {
        cplinu[b] = false;
        if (!cpl_config) continue;
        // A channel can be coupled if its block is long and it was coupled before, or if it has a
        // new set here to change its bin range with. In block 0 the set is there already.
        int qualified = 0;
        for (int c = 0; c < nfchans; ++c)
            if (!blksw[b][c] && (b == 0 || chincpl[b - 1][c] || newset[c][b])) ++qualified;
        // Coupling takes at least two channels. When it ends here, the channels' own ranges grow
        // again, so they ask for new sets to cover the added bins.
        if (qualified < 2) {
            if (b > 0 && cplinu[b - 1])
                for (int c = 0; c < nfchans; ++c)
                    if (!blksw[b][c]) give(c, b);
            continue;
        }
        cplinu[b] = true;
        for (int c = 0; c < nfchans; ++c) {
            if (blksw[b][c]) continue;
            if (b > 0 && !chincpl[b - 1][c]) give(c, b);
            // A channel that was outside joins only if the request above was granted; otherwise it
            // would reuse exponents sent for another range, which Exponents rejects.
            chincpl[b][c] = b == 0 || chincpl[b - 1][c] || newset[c][b];
        }
    }
    int last_soft[5] = {-1, -1, -1, -1, -1};
    for (int b = 1; b < kBlocks; ++b)
        for (int c = 0; c < nfchans; ++c)
            if (soft[b][c]) {
                last_soft[c] = b;
                give(c, b);
            }
    // After the last soft transient a second set two blocks later lets the exponents follow the
    // decay. The limit of block 3 keeps that block within the frame.
    for (int c = 0; c < nfchans; ++c)
        if (last_soft[c] >= 1 && last_soft[c] <= 3) give(c, last_soft[c] + 2);
    // The budget left goes to the blocks whose spectra change most; that needs the exponents, so
    // it is spent in Exponents().
    budget_left = budget;
}

// Must run after Analyse, which filters the samples in place, and after Schedule's input flags are
// final. It turns each block, joined with the previous one, into 256 coefficients.
void Ac3EncoderCore::State::Transform() {
    const auto& half = ac3::Window();
    double buf[2 * kBlockSize];
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < ChannelCount(); ++i) {
            const int ch = i < nfchans ? i : kLfe;
            const double* x = samples[ch] + static_cast<ptrdiff_t>(b) * kBlockSize * stride[ch];
            const int st = stride[ch];
            for (int n = 0; n < kBlockSize; ++n) {
                // The older block takes the rising half of the window and the newer one the same
                // half read backwards. The sample is stored unwindowed, since it needs the other
                // half next time.
                buf[n] = overlap[ch][n] * half[n];
                const double v = x[n * st];
                buf[kBlockSize + n] = v * half[kBlockSize - 1 - n];
                overlap[ch][n] = v;
            }
            const bool is_short = ch != kLfe && blksw[b][ch];
            if (is_short)
                transform.ShortPair(buf, coef[b][ch]);
            else
                transform.Long(buf, coef[b][ch]);
            if (ch == kLfe) continue;
            const int e = Doublings(peak[b][ch], 4);
            // Peaks of 0.25 and above give 0, and the 2-bit field stops at 3. A peak of 0.1 takes
            // three doublings and gives 2.
            gainrng[b][ch] = static_cast<uint8_t>(std::max(0, std::min(e, 4) - 1));
            // Dither is allowed only when this block and the one before are both long; right after
            // a reset the previous one counts as short.
            dith[b][ch] = !is_short && prev_long[ch];
            prev_long[ch] = !is_short;
        }
    }
}

// Returns a gain between about -0.5 and 0 for programme p from the mean square x of one block, and
// advances that programme's memory. All levels are in Lambda's scale, where a smaller number is
// louder, so the comparisons read the other way round.
double Ac3EncoderCore::State::LevellerGain(int p, double x, bool) {
    LevellerState& s = prog[p].leveller;
    const double a = std::min(Lambda(x), kAlmostOne);
    min_level[p] = std::min(min_level[p], Q15(a));
    double e = std::min(a, 0.2285964);
    // Louder than the tracked level: q moves towards it fairly quickly, and the hold is set to
    // 2000 blocks. Towards quieter input q moves much more slowly, and if the input is more than
    // about 0.04 quieter it waits for the hold to run out first, so pauses do not raise the level
    // at once.
    if (e < s.q) {
        s.h = 2000;
        s.q = 0.001343 * e + 0.998657 * s.q;
    } else {
        const double t = 0.999802 * s.q + 0.000198 * e;
        if (e - s.q < 0.0415241)
            s.q = t;
        else if (s.h > 0)
            --s.h;
        else
            s.q = t;
    }
    // Chooses what the smoothing follows. Normally that is the tracked level q; input louder than
    // q by 0.0692, about ten times the energy, is followed directly, and g keeps it so until the
    // input is no louder than q.
    if (e >= s.q) {
        s.g = false;
        e = s.q;
    } else if (e - s.q <= -0.0692068) {
        s.g = true;
    } else if (!s.g) {
        e = s.q;
    }
    s.r = 0.01323 * e + 0.98677 * s.r;
    // A straight line from -0.5 at 0.0625 to about 0 at 0.2285964, flat outside. A smoothed level
    // of 0.1455 gives about -0.25.
    if (s.r < 0.0625) return -0.5;
    if (s.r > 0.2285964) return 0.0;
    return 3.01029995625 * (s.r - 0.0625) - 0.5;
}

void Ac3EncoderCore::State::DynamicRange() {
    const int programmes = acmod == 0 ? 2 : 1;
    for (int p = 0; p < 2; ++p) lowest_gain[p] = kAlmostOne;
    // Outside dual mono the second programme's memory is cleared, so it starts fresh if the mode
    // changes back.
    if (acmod != 0) prog[1] = {};
    for (int b = 0; b < kBlocks; ++b) {
        for (int p = 0; p < programmes; ++p) {
            ProgrammeState& st = prog[p];
            const double lv = p == 0 ? level[b] : level2[b];
            // Zero, less a margin of 1/256, for a peak of 1, and about 0.125 lower for each
            // doubling above it. A combined peak of 2 gives about -0.13.
            const double lb = 6.0 * (lv - 1.0 / 12.0) - 1.0 / 256.0;
            // The limit drops at once when a block needs it, then holds for 30 blocks, five
            // frames, and only then rises by 0.000125 per block. A fast rise would be heard as
            // pumping.
            if (lb < st.s + 0.000125) {
                st.s = lb;
                st.hold = 30;
            } else if (st.hold > 0) {
                --st.hold;
            } else {
                st.s += 0.000125;
            }
            const bool on = p == 0 ? drc1 : drc2;
            double gain = 0;
            if (on) {
                double x = 0;
                if (acmod == 0)
                    x = energy[b][p];
                else
                    for (int i = 0; i < ChannelCount(); ++i) x = std::max(x, energy[b][i < nfchans ? i : kLfe]);
                gain = LevellerGain(p, x, true);
            } else {
                // With the leveller off its memory is restarted, so switching it on later does not
                // begin from old levels. The limiter above keeps running in either case.
                st.leveller = {};
                lowest_gain[p] = std::min(lowest_gain[p], 0.0);
            }
            // The stronger reduction wins. WordCode gets twice the value, which is the scale of
            // the word written to the stream.
            const double g = std::min(gain, st.s);
            (p == 0 ? dynrng : dynrng2)[b] = WordCode(2.0 * g);
            lowest_gain[p] = std::min(lowest_gain[p], g);
        }
        if (programmes == 1) dynrng2[b] = 0;
    }
    for (int p = 0; p < programmes; ++p) {
        ProgrammeState& st = prog[p];
        double a = kAlmostOne;
        // The frame's loudest block has the smallest level and decides the frame-wide word.
        for (int b = 0; b < kBlocks; ++b) a = std::min(a, std::min(p == 0 ? level[b] : level2[b], kAlmostOne));
        a -= 0.0381944;
        const double e = 6.0 * (a - 1.0 / 12.0) - 1.0 / 128.0;
        // The same drop, hold and slow rise as above, but counted in frames: five frames of hold,
        // then 0.0015 per frame.
        if (e < st.c + 0.0015) {
            st.c = e;
            st.c_hold = 5;
        } else if (st.c_hold > 0) {
            --st.c_hold;
        } else {
            st.c += 0.0015;
        }
        // The frame word never asks for less reduction than the strongest block word of the same
        // programme.
        uint8_t code = WordCode(std::min(st.c, lowest_gain[p]));
        // Code 0 is not used for this word; it becomes 0xFF, one step below zero when read as
        // signed.
        if (code == 0) code = 0xFF;
        (p == 0 ? compr : compr2) = code;
    }
    compr2e = acmod == 0;
    if (!compr2e) compr2 = 0;
}

void Ac3EncoderCore::State::CouplingLayout() {
    for (int b = 0; b < kBlocks; ++b) {
        // A decoder keeps the last coupling strategy, so it is sent only in block 0 and when
        // coupling starts, stops or changes its members.
        bool stre = b == 0;
        if (b > 0) {
            if (cplinu[b] != cplinu[b - 1]) stre = true;
            if (cplinu[b])
                for (int c = 0; c < nfchans; ++c)
                    if (chincpl[b][c] != chincpl[b - 1][c]) stre = true;
        }
        cplstre[b] = stre;
    }
}

void Ac3EncoderCore::State::SetupBandwidth() {
    // Each code step adds three bins. An end code of 5 gives chbwcod 20 and 133 bins; the largest
    // allowed code, 60, gives 253.
    const int bw_end = 37 + 3 * (chbwcod + 12);
    for (int b = 0; b < kBlocks; ++b) {
        for (int c = 0; c < nfchans; ++c) {
            startmant[b][c] = 0;
            // A coupled channel codes only the bins below the coupling range itself. Above that
            // the decoder rebuilds it from the shared coupling channel and the coordinates.
            endmant[b][c] = cplinu[b] && chincpl[b][c] ? cplstrt : bw_end;
        }
        startmant[b][kCpl] = cplstrt;
        // Equal start and end make the coupling channel empty in blocks without coupling, so the
        // later loops over all working channels skip it.
        endmant[b][kCpl] = cplinu[b] ? cplend : cplstrt;
        startmant[b][kLfe] = 0;
        endmant[b][kLfe] = lfeon ? 7 : 0;
    }
    if (chbwcod > 60) error = kErrorBandwidth;
}

namespace {
// Counts how many halvings below 1 an energy lies: 0.3 is 0.6 * 2^-1 and gives 1. A larger result
// means less energy, and an empty or silent band gives 48.
int SumExponent(double x) {
    if (x <= 0) return 48;
    int e;
    const double f = std::frexp(x, &e);  // x = f * 2^e, f in [0.5, 1)
    (void)f;
    return std::clamp(-e, -48, 48);
}
}  // namespace

void Ac3EncoderCore::State::Rematrix() {
    nrematbd = 0;
    if (acmod != 2) return;
    nrematbd = 4;
    constexpr int kStart[4] = {13, 25, 37, 61};
    constexpr int kEnd[4] = {25, 37, 61, 253};
    for (int b = 0; b < kBlocks; ++b) {
        std::array<uint8_t, 4> flags{};
        // Both channels are changed together, so only bins that both of them code may be used. A
        // band beyond this limit sums to zero on all sides and stays unflagged.
        const int lower = std::min(endmant[b][0], endmant[b][1]);
        if (dith[b][0] == dith[b][1] && !blksw[b][0] && !blksw[b][1]) {
            for (int band = 0; band < nrematbd; ++band) {
                const int end = std::min(kEnd[band], lower);
                double sl = 0, sr = 0, sm = 0, ss = 0;
                for (int k = kStart[band]; k < end; ++k) {
                    const double l = coef[b][0][k], r = coef[b][1][k];
                    sl += l * l;
                    sr += r * r;
                    sm += 0.25 * (l + r) * (l + r);
                    ss += 0.25 * (l - r) * (l - r);
                }
                // c stands for the weaker of left and right, d for the weaker of half sum and half
                // difference. Rematrixing pays when d is larger, as one of the pair is then nearly
                // silent and costs few bits.
                const int c = std::max(SumExponent(sl), SumExponent(sr));
                const int d = std::max(SumExponent(sm), SumExponent(ss));
                // To switch on, the gain must be more than two steps of energy; to stay on, any
                // gain will do. This keeps a band from flipping from block to block, which would
                // cost flag bits.
                flags[band] = prev_rematflg[band] ? c < d : c + 2 < d;
                if (flags[band])
                    for (int k = kStart[band]; k < end; ++k) {
                        const double l = coef[b][0][k], r = coef[b][1][k];
                        // Halving keeps the results in the range of the inputs, and a decoder gets
                        // left and right back as plain sum and difference. Both old values are
                        // read before either is overwritten.
                        coef[b][0][k] = 0.5 * (l + r);
                        coef[b][1][k] = 0.5 * (l - r);
                    }
            }
        }
        rematstr[b] = b == 0 || flags != prev_rematflg;
        for (int band = 0; band < 4; ++band) rematflg[b][band] = flags[band];
        prev_rematflg = flags;
    }
}

namespace {
// Square root truncated toward zero to 23 fraction bits.
double FixedSqrt(double x) {
    const double r = std::floor(std::sqrt(x) * 8388608.0) / 8388608.0;
    return r;
}
}  // namespace

void Ac3EncoderCore::State::Couple() {
    bool any = false;
    for (int b = 0; b < kBlocks; ++b) any = any || cplinu[b];
    if (!any) return;
    // Band energies of one block, per coupled channel.
    auto band_energy = [&](int b0, int nb, int ch, int band) {
        // Energy of a band over nb blocks. The constant factors are the same in each call, so they
        // cancel in the ratios that are formed from the results.
        double e = 0;
        for (int b = b0; b < b0 + nb; ++b)
            for (int k = cpl_band_start[band]; k < cpl_band_end[band]; ++k) {
                const double v = ch == kCpl ? coef[b][kCpl][k] : coef[b][ch][k];
                e += std::min(v * v, kAlmostOne) / 256.0;
            }
        return 0.125 * e;
    };
    auto coordinates = [&](int b0, int nb, double out[5][18]) {
        for (int band = 0; band < ncplbnd; ++band) {
            double esum = 0, ech[5] = {};
            for (int c = 0; c < nfchans; ++c)
                if (chincpl[b0][c]) {
                    ech[c] = band_energy(b0, nb, c, band);
                    esum += ech[c];
                }
            for (int c = 0; c < nfchans; ++c) {
                if (!chincpl[b0][c]) {
                    out[c][band] = 0;
                    continue;
                }
                // A part can't exceed the sum it was added into; if it does, for instance through
                // broken values, the frame fails rather than sending a wild coordinate.
                if (ech[c] > esum) error = kErrorCoupling;
                double v;
                if (ech[c] == 0)
                    v = 0;
                else if (ech[c] == esum)
                    v = 0.125;
                else
                    v = 0.125 * FixedSqrt(ech[c] / esum);
                // A coordinate is an eighth of the channel's share of the band in amplitude. A
                // channel with a quarter of the energy gets 0.125 * 0.5 = 0.0625.
                out[c][band] = v;
            }
        }
    };
    // Pass 1: one block per group, then the re-send decisions.
    double pass1[kBlocks][5][18] = {};
    bool fresh[kBlocks] = {};
    for (int b = 0; b < kBlocks; ++b) {
        if (!cplinu[b]) continue;
        coordinates(b, 1, pass1[b]);
        bool resend = cplstre[b];
        if (!resend)
            for (int c = 0; c < nfchans && !resend; ++c)
                if (chincpl[b][c])
                    for (int band = 0; band < ncplbnd; ++band) {
                        // Without a new strategy the block before was coupled with the same
                        // members, so its coordinates exist. The factor 8 brings both back to the
                        // range 0 to 1.
                        const double a = 8 * pass1[b - 1][c][band], v = 8 * pass1[b][c][band];
                        // Sends again when a band appears, vanishes or changes strongly, with a
                        // tolerance that depends on the level. From 1 it takes a fall below 0.5,
                        // because v * v must be under 1/4.
                        if ((a == 0 && v != 0) ||
                            (a != 0 && (v == 0 || v * v < a * a * a / 4 || a * a < v * v * v / 4))) {
                            resend = true;
                            break;
                        }
                    }
        fresh[b] = resend;
        for (int c = 0; c < nfchans; ++c) cplcoe[b][c] = chincpl[b][c] && resend;
    }
    // Groups, from block 5 backwards.
    int run = 0;
    // Going backwards lets the count run up until a block that sends coordinates claims it. With
    // new coordinates in blocks 0 and 3 and coupling throughout, both get a length of 3. An
    // uncoupled block clears the count, so a group never reaches across it.
    for (int b = kBlocks - 1; b >= 0; --b) {
        ++run;
        group_len[b] = 0;
        if (!cplinu[b] || fresh[b]) {
            group_len[b] = cplinu[b] ? run : 0;
            run = 0;
        }
    }
    for (int b = 0; b < kBlocks; ++b) {
        if (!cplinu[b]) continue;
        for (int k = 0; k < kBlockSize; ++k) coef[b][kCpl][k] = 0;
        for (int k = cplstrt; k < cplend; ++k) {
            double sum = 0;
            for (int c = 0; c < nfchans; ++c)
                if (chincpl[b][c]) sum += coef[b][c][k];
            // The eighth keeps the sum of up to five channels within range; the normalisation
            // below scales it back up.
            coef[b][kCpl][k] = 0.125 * sum;
        }
    }
    for (int b = 0; b < kBlocks; ++b) {
        if (!cplinu[b] || group_len[b] == 0) continue;
        const int nb = group_len[b];
        // The coordinates are computed again, now from the energy of the whole group, because they
        // will serve all its blocks.
        coordinates(b, nb, cplco[b]);
        // Normalise the coupling channel over the group.
        for (int band = 0; band < ncplbnd; ++band) {
            double esum = 0;
            for (int c = 0; c < nfchans; ++c)
                if (chincpl[b][c]) esum += band_energy(b, nb, c, band);
            const double ecc = band_energy(b, nb, kCpl, band);
            double pk = 0;
            for (int g = b; g < b + nb; ++g)
                for (int k = cpl_band_start[band]; k < cpl_band_end[band]; ++k)
                    pk = std::max(pk, std::fabs(coef[g][kCpl][k]));
            // The coupling channel holds an eighth of the sum, so its energy is set against a
            // sixty-fourth of the channels' total.
            const double s = esum / 64.0;
            double f;
            if (s >= ecc)
                f = -1;
            else if (s != 0)
                f = -FixedSqrt(s / ecc);
            else
                f = 0;
            // f lies between -1 and 0, and the multiplication by -8 f below gives the real factor.
            // Channels that add in phase can make ecc = 4 s, giving f = -0.5 and a factor of 4
            // instead of 8. This line reduces f further where the largest coefficient would
            // otherwise pass 1.
            if (-pk * f > 0.125) f = -0.125 / pk;
            for (int g = b; g < b + nb; ++g)
                for (int k = cpl_band_start[band]; k < cpl_band_end[band]; ++k) coef[g][kCpl][k] *= -8 * f;
        }
        // Quantise the coordinates.
        for (int c = 0; c < nfchans; ++c) {
            if (!chincpl[b][c]) continue;
            int e[18];
            double v[18];
            int min_e = 24;
            for (int band = 0; band < ncplbnd; ++band) {
                v[band] = std::clamp(cplco[b][c][band], -1.0, kAlmostOne);
                e[band] = Doublings(v[band], 24);
                // Such a mantissa would round up to 1, which has no code. It is replaced by the
                // next power of two: 0.124 scales to 0.992, so it becomes 0.125 with one doubling
                // less and a mantissa of 0.5.
                if (e[band] > 0 && Q15(v[band] * std::ldexp(1.0, e[band])) > 32255) {
                    v[band] = std::ldexp(1.0, -e[band]);
                    e[band] -= 1;
                }
                min_e = std::min(min_e, e[band]);
            }
            // The master value takes three doublings off all bands of the channel at once, as long
            // as the smallest count leaves more than two. A smallest count of 7 goes to 4 and then
            // 1, so m is 2.
            int m = 0;
            while (m < 3 && min_e - 3 * m > 2) ++m;
            mstrcplco[b][c] = m;
            for (int band = 0; band < ncplbnd; ++band) {
                // What is left after the master part must fit four bits, hence the limit of 15.
                const int ee = std::min(e[band], 3 * m + 15);
                cplcoexp[b][c][band] = ee - 3 * m;
                const double n = v[band] * std::ldexp(1.0, ee);
                // Below the limit the mantissa is at least 0.5, so its leading one is implied and
                // masked off: 0.75 gives 24, sent as 8. At the limit it may be smaller, so the
                // leading bit is sent: 0.5 gives 8. The added 1/32 and 1/64 are half a step for
                // rounding.
                if (ee == 3 * m + 15)
                    cplcomant[b][c][band] = ((Q15(n + 1.0 / 32) * 2) >> 12) & 0xF;
                else
                    cplcomant[b][c][band] = ((Q15(n + 1.0 / 64) * 4) >> 12) & 0xF;
            }
        }
        // The other blocks of the group get copies but do not send them, as their cplcoe stays
        // false.
        for (int g = b + 1; g < b + nb; ++g)
            for (int c = 0; c < nfchans; ++c) {
                mstrcplco[g][c] = mstrcplco[b][c];
                for (int band = 0; band < ncplbnd; ++band) {
                    cplcoexp[g][c][band] = cplcoexp[b][c][band];
                    cplcomant[g][c][band] = cplcomant[b][c][band];
                }
            }
    }
}

namespace {
// Groups, limits and codes one exponent set: exps[start..end) in place. `first` is the absolute
// exponent (the first coefficient for a channel, an even value for the coupling channel).
int CodeExponents(uint8_t* exps, int start, int end, int group, bool coupling, int* abs_out, uint8_t* codes,
                  int* error) {
    int groups[256];
    int ngroups;
    int abs_exp;
    int first;
    if (coupling) {
        // The reference starts at the top and is lowered below if the first group needs it. It is
        // sent halved, so it has to stay even.
        abs_exp = 24;
        first = start;
        ngroups = (end - start) / group;
    } else {
        // The first coefficient's exponent is sent in four bits of its own, so it is limited to
        // 15, and the groups begin one bin later.
        abs_exp = std::min<int>(exps[start], 15);
        first = start + 1;
        ngroups = (end - first + group - 1) / group;
    }
    for (int i = 0; i < ngroups; ++i) {
        int v = 24;
        // A group takes its smallest exponent. A larger one would scale its biggest coefficient
        // beyond 1; a smaller one only costs precision.
        for (int k = first + i * group; k < std::min(first + (i + 1) * group, end); ++k) v = std::min<int>(v, exps[k]);
        groups[i] = v;
    }
    // Differences limited to -2..+2 by lowering only.
    for (int i = 0; i < ngroups; ++i) {
        const int prev = i == 0 ? abs_exp : groups[i - 1];
        groups[i] = std::min(groups[i], prev + 2);
    }
    // The pass above limits rises, this one limits falls by lowering the group before. For 10, 3
    // the first becomes 5. Going backwards carries a reduction through all earlier groups and
    // finally to the absolute exponent.
    for (int i = ngroups - 1; i >= 0; --i) {
        if (i > 0) {
            groups[i - 1] = std::min(groups[i - 1], groups[i] + 2);
        } else if (abs_exp > groups[0] + 2) {
            abs_exp = groups[0] + 2;
            if (coupling) abs_exp &= ~1;
        }
    }
    if (!coupling) {
        exps[start] = static_cast<uint8_t>(abs_exp);
    }
    for (int i = 0; i < ngroups; ++i)
        for (int k = first + i * group; k < std::min(first + (i + 1) * group, end); ++k)
            exps[k] = static_cast<uint8_t>(groups[i]);
    const int ncodes = (ngroups + 2) / 3;
    int prev = abs_exp;
    for (int c = 0; c < ncodes; ++c) {
        // Places beyond the last group hold 2, the code for no change.
        int d[3] = {2, 2, 2};
        for (int j = 0; j < 3; ++j) {
            const int i = 3 * c + j;
            if (i >= ngroups) break;
            const int diff = groups[i] - prev;
            prev = groups[i];
            if (diff < -2 || diff > 2) *error = kErrorExponentCode;
            d[j] = diff + 2;
        }
        // Three steps share seven bits as digits in base 5. The steps +1, 0, -2 become 3, 2, 0 and
        // the code 75 + 10 + 0 = 85; the largest is 124.
        const int code = 25 * d[0] + 5 * d[1] + d[2];
        if (code > 124) *error = kErrorExponentCode;
        codes[c] = static_cast<uint8_t>(code);
    }
    *abs_out = abs_exp;
    return ncodes;
}

constexpr int kGroupSize[4] = {0, 1, 2, 4};
}  // namespace

// Makes exponents for all coefficients, decides which blocks send a set, and codes each set for
// the blocks that share it. It has to follow Rematrix and Couple, which still change coefficients.
void Ac3EncoderCore::State::Exponents() {
    for (int b = 0; b < kBlocks; ++b)
        for (int ch = 0; ch < kWorkChannels; ++ch) {
            // A coefficient of 1 or more takes no doublings, as one clamped below 1 does.
            for (int k = startmant[b][ch]; k < endmant[b][ch]; ++k)
                exps[b][ch][k] = static_cast<uint8_t>(Doublings(coef[b][ch][k], 24));
        }
    // Change scores spend what the budget has left.
    const int n = std::min(128, endmant[0][0]);
    int score[kBlocks][5] = {};
    for (int c = 0; c < nfchans; ++c) {
        uint8_t prev[kBlockSize], cur[kBlockSize];
        for (int b = 0; b < kBlocks; ++b) {
            int run = n > 0 ? exps[b][c][0] : 0;
            for (int k = 0; k < n; ++k) {
                // An approximation of what coding would leave: an exponent may exceed its lower
                // neighbour by at most 2. Comparing these instead of raw exponents ignores
                // differences the stream could not show anyway.
                run = std::min<int>(exps[b][c][k], run + 2);
                cur[k] = static_cast<uint8_t>(run);
            }
            if (b > 0 && !newset[c][b]) {
                int s = 0;
                for (int k = 0; k < n; ++k) s += ChangeCost(cur[k] - prev[k]);
                score[b][c] = s;
            }
            std::memcpy(prev, cur, n);
        }
    }
    while (budget_left > 0) {
        // Spends one set at a time on the highest score and clears that score. With 128 bins a
        // block needs a score above 98 to be worth a set, so some of the budget may stay unused.
        int best = -1, bb = 0, bc = 0;
        for (int b = 1; b < kBlocks; ++b)
            for (int c = 0; c < nfchans; ++c)
                if (score[b][c] > best) {
                    best = score[b][c];
                    bb = b;
                    bc = c;
                }
        if (best <= 0.769 * n) break;
        newset[bc][bb] = true;
        score[bb][bc] = 0;
        --budget_left;
    }
    // The coupling channel and the LFE.
    for (int b = 0; b < kBlocks; ++b) {
        bool fresh = b == 0;
        if (b > 0) {
            // The coupling channel gets a new set whenever any full-bandwidth channel does or the
            // members change, since its own content and the leaks it starts from depend on them.
            for (int c = 0; c < nfchans; ++c) fresh = fresh || chincpl[b][c] != chincpl[b - 1][c] || newset[c][b];
            fresh = fresh || (cplinu[b] && !cplinu[b - 1]);
        }
        newset[kCpl][b] = cplinu[b] && fresh;
        newset[kLfe][b] = lfeon && b == 0;
    }
    // Strategies, checks and sharing.
    int sets = 0;
    for (int b = 0; b < kBlocks; ++b) {
        for (int ch = 0; ch < kWorkChannels; ++ch) {
            chexpstr[b][ch] = 0;
            const bool present = ch < nfchans || (ch == kCpl && cplinu[b]) || (ch == kLfe && lfeon);
            if (!present) continue;
            if (!newset[ch][b]) {
                // Reuse needs a set in an earlier block with the same range and coupling state.
                if (b == 0 || endmant[b][ch] != endmant[b - 1][ch] || startmant[b][ch] != startmant[b - 1][ch] ||
                    (ch < nfchans && chincpl[b][ch] != chincpl[b - 1][ch]) || (ch == kCpl && !cplinu[b - 1]))
                    error = kErrorExponentSets;
                continue;
            }
            // The coupling channel's sets are outside the limit of 17 that is checked below.
            if (ch != kCpl) ++sets;
            if (ch == kLfe) {
                chexpstr[b][ch] = 1;
                continue;
            }
            int r = 0;
            for (int g = b + 1; g < kBlocks && !newset[ch][g] && (ch != kCpl || cplinu[g]); ++g) ++r;
            // The more blocks share a set, the finer it may be: groups of four for a single block,
            // groups of two for two or three blocks, single bins for four or more.
            const int strategy = r == 0 ? 3 : (r <= 2 ? 2 : 1);
            if (strategy == 1 && ch < nfchans && blksw[b][ch]) error = kErrorCoupling;
            chexpstr[b][ch] = strategy;
        }
    }
    if (sets > 17) error = kErrorExponentSets;
    if (error) return;

    for (int b = 0; b < kBlocks; ++b)
        for (int ch = 0; ch < kWorkChannels; ++ch) {
            if (chexpstr[b][ch] == 0) continue;
            const int start = startmant[b][ch], end = endmant[b][ch];
            // Collects the following blocks that reuse this set and keeps the smallest exponent of
            // each bin over all of them, so that no block's coefficient outgrows its scaling.
            int g = b + 1;
            for (; g < kBlocks && chexpstr[g][ch] == 0 && endmant[g][ch] == end &&
                   (ch < nfchans || ch == kLfe || cplinu[g]);
                 ++g)
                for (int k = start; k < end; ++k) exps[b][ch][k] = std::min(exps[b][ch][k], exps[g][ch][k]);
            const int group = ch == kLfe ? 1 : kGroupSize[chexpstr[b][ch]];
            nexpcode[b][ch] =
                CodeExponents(exps[b][ch], start, end, group, ch == kCpl, &absexp[b][ch], expcode[b][ch], &error);
            // The coded exponents, after grouping and limiting, replace the raw ones in the
            // reusing blocks too. The masks and mantissas must be computed from exactly what a
            // decoder will read.
            for (int r = b + 1; r < g; ++r) std::memcpy(exps[r][ch] + start, exps[b][ch] + start, end - start);
        }
}

namespace {
struct Excitation {
    int fast = 0, slow = 0;
};

// psd and masking curve of one channel (before the SNR offset); returns the leaks at its end.
Excitation MaskCurve(const uint8_t* exps, int start, int end, int fscod, bool coupling, int fleak_code,
                     int sleak_code, int16_t* psd, int16_t* mask) {
    const int sdecay = ac3::kSlowDecay[kSdcycod], fdecay = ac3::kFastDecay[kFdcycod];
    const int sgain = ac3::kSlowGain[kSgaincod], dbknee = ac3::kDbPerBit[kDbpbcod];
    const int fgain = ac3::kFastGain[kFgaincod];
    int bndpsd[ac3::kBands] = {};
    // Exponent 0 becomes 3072, and each step of the exponent takes off 128, down to 0 at exponent
    // 24.
    for (int k = start; k < end; ++k) psd[k] = static_cast<int16_t>(3072 - (exps[k] << 7));
    // Adds up the bins of each band in the logarithmic domain. The last band may be cut short by
    // end, which the loop condition notices.
    int j = start, band = ac3::kMaskTab[start], lastbin;
    do {
        lastbin = std::min<int>(ac3::kBandStart[band + 1], end);
        int v = psd[j++];
        for (; j < lastbin; ++j) v = LogAdd(v, psd[j]);
        bndpsd[band++] = v;
    } while (end > lastbin);
    const int bndstrt = ac3::kMaskTab[start], bndend = ac3::kMaskTab[end - 1] + 1;
    int excite[ac3::kBands] = {};
    int fastleak = 0, slowleak = 0, begin;
    if (!coupling) {
        int lowcomp = LowComp(0, bndpsd[0], bndpsd[1], 0);
        excite[0] = bndpsd[0] - fgain - lowcomp;
        lowcomp = LowComp(lowcomp, bndpsd[1], bndpsd[2], 1);
        excite[1] = bndpsd[1] - fgain - lowcomp;
        begin = 7;
        // In the lowest bands the excitation follows the spectrum directly while it falls. At the
        // first band that is not above the next, the loop stops and the decaying leaks take over
        // from there.
        for (int bin = 2; bin < 7; ++bin) {
            // The LFE has just seven bands, so its band 6 has no next band to compare with. The
            // same test guards the two loops' other uses of bin + 1.
            if (bndend != 7 || bin != 6) lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            fastleak = bndpsd[bin] - fgain;
            slowleak = bndpsd[bin] - sgain;
            excite[bin] = fastleak - lowcomp;
            if (bndend != 7 || bin != 6) {
                if (bndpsd[bin] <= bndpsd[bin + 1]) {
                    begin = bin + 1;
                    break;
                }
            }
        }
        for (int bin = begin; bin < std::min(bndend, 22); ++bin) {
            if (bndend != 7 || bin != 6) lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            // Both leaks decay from band to band and are lifted again by louder bands; the larger
            // of the two forms the excitation.
            fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
            slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
            excite[bin] = std::max(fastleak - lowcomp, slowleak);
        }
        begin = 22;
    } else {
        begin = bndstrt;
        // The coupling channel begins in mid-spectrum, so its leaks start from the transmitted
        // codes instead of from lower bands. Masks derives the codes by the inverse of this
        // formula.
        fastleak = (fleak_code << 8) + 768;
        slowleak = (sleak_code << 8) + 768;
    }
    for (int bin = begin; bin < bndend; ++bin) {
        fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
        slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
        excite[bin] = std::max(fastleak, slowleak);
    }
    for (int bin = bndstrt; bin < bndend; ++bin) {
        // Weak bands get a quarter of their distance to the knee added to the excitation, then the
        // hearing threshold sets the lower limit of the mask.
        if (bndpsd[bin] < dbknee) excite[bin] += (dbknee - bndpsd[bin]) >> 2;
        mask[bin] = static_cast<int16_t>(std::max<int>(excite[bin], ac3::kHearingThreshold[bin][fscod]));
    }
    return {fastleak, slowleak};
}
}  // namespace

void Ac3EncoderCore::State::Masks() {
    for (int b = 0; b < kBlocks; ++b) {
        // Start values above any real leak, so the first coupled channel replaces them and the
        // minimum over the coupled channels remains.
        int fast = 1 << 30, slow = 1 << 30;
        // Leaks of the coupled channels, for the coupling channel's curve.
        for (int ch = 0; ch < kWorkChannels; ++ch) {
            if (ch == kCpl || endmant[b][ch] <= startmant[b][ch]) continue;
            const Excitation e = MaskCurve(exps[b][ch], startmant[b][ch], endmant[b][ch], fscod, false, 0, 0,
                                           psd[b][ch], mask[b][ch]);
            if (ch < 5 && ch < nfchans && cplinu[b] && chincpl[b][ch]) {
                fast = std::min(fast, e.fast);
                slow = std::min(slow, e.slow);
            }
        }
        if (cplinu[b]) {
            // Rounds down to a code from 0 to 7. A leak of 1500 gives 732 >> 8 = 2, which the
            // masking curve turns back into 1280.
            cplfleak[b] = std::clamp((fast - 768) >> 8, 0, 7);
            cplsleak[b] = std::clamp((slow - 768) >> 8, 0, 7);
            cplleake[b] =
                b == 0 || !cplinu[b - 1] || cplfleak[b] != cplfleak[b - 1] || cplsleak[b] != cplsleak[b - 1];
            // Uses the rounded codes, as a decoder will, and not the exact leaks. This is why the
            // channels are handled first.
            MaskCurve(exps[b][kCpl], cplstrt, cplend, fscod, true, cplfleak[b], cplsleak[b], psd[b][kCpl],
                      mask[b][kCpl]);
        }
        // A block counts as the same only if all channels reuse their exponents over the same bins
        // and the coupling leaks did not change. BlockBits and Trial then copy the result of the
        // block before.
        bool same = b > 0 && cplinu[b] == cplinu[b - 1] && (!cplinu[b] || !cplleake[b]);
        for (int ch = 0; ch < kWorkChannels && same; ++ch)
            same = chexpstr[b][ch] == 0 && startmant[b][ch] == startmant[b - 1][ch] &&
                   endmant[b][ch] == endmant[b - 1][ch];
        same_alloc[b] = same;
        // A block allocated as the one before counts no bits of its own.
        if (!same)
            for (int ch = 0; ch < kWorkChannels; ++ch)
                if (endmant[b][ch] > startmant[b][ch]) CountExponents(b, ch);
    }
}

// A bin's psd / 32 is 96 - 4 exponent, so the bins of a band that share an exponent share their
// address in every trial: each band keeps its exponents once, with their number of bins.
void Ac3EncoderCore::State::CountExponents(int b, int ch) {
    const int start = startmant[b][ch], end = endmant[b][ch];
    const uint8_t* e = exps[b][ch];
    uint8_t* value = exp_value[b][ch];
    uint8_t* count = exp_count[b][ch];
    int16_t* first = exp_first[b][ch];
    // A histogram of the current band. Entries are put back to zero as they are read out, so it is
    // empty again for the next band without clearing all 25.
    uint8_t bins[25] = {};
    int n = 0;
    int j = ac3::kMaskTab[start], i = start, lastbin;
    do {
        lastbin = std::min<int>(ac3::kBandStart[j + 1], end);
        first[j] = static_cast<int16_t>(n);
        // Shortcut for bands with a single bin, which skips the histogram.
        if (lastbin == i + 1) {
            value[n] = static_cast<uint8_t>(std::min<int>(e[i], 24));
            count[n++] = 1;
            ++i;
            ++j;
            continue;
        }
        const int from = n;
        for (; i < lastbin; ++i) {
            const int x = std::min<int>(e[i], 24);
            if (bins[x]++ == 0) value[n++] = static_cast<uint8_t>(x);
        }
        for (int k = from; k < n; ++k) {
            count[k] = bins[value[k]];
            bins[value[k]] = 0;
        }
        ++j;
    } while (end > lastbin);
    // Closes the last band, so that first[j + 1] is valid for each band in use.
    first[j] = static_cast<int16_t>(n);
}

// Writes the quantiser choice of each bin for one offset. Its arithmetic has to agree with
// BlockBits, which only counts: if the two differed, the final allocation would no longer have the
// size the search accepted.
void Ac3EncoderCore::State::Allocate(int b, int ch, int snroffset) {
    const int start = startmant[b][ch], end = endmant[b][ch];
    uint8_t* bp = bap[b][ch];
    if (snroffset == kZeroAllocation) {
        std::memset(bp + start, 0, end - start);
        return;
    }
    const int floor = ac3::kFloor[kFloorcod];
    int j = ac3::kMaskTab[start], i = start, lastbin;
    do {
        lastbin = std::min<int>(ac3::kBandStart[j + 1], end);
        int m = mask[b][ch][j] - snroffset - floor;
        // 8160 is 0x1FE0, the largest value the mask below keeps; more would lose its top bits, so
        // the frame fails instead.
        if (m > 8160) error = kErrorMask;
        m = std::max(m, 0);
        // Drops the low five bits, so the masking value moves in steps of 32, the same step as the
        // table address.
        m = (m & 0x1FE0) + floor;
        for (; i < lastbin; ++i) {
            const int address = std::clamp((psd[b][ch][i] - m) >> 5, 0, 63);
            bp[i] = ac3::kBapTab[address];
        }
        ++j;
    } while (end > lastbin);
}

int Ac3EncoderCore::State::MantissaBits(int b) const {
    int counts[16] = {};
    for (int ch = 0; ch < kWorkChannels; ++ch)
        for (int k = startmant[b][ch]; k < endmant[b][ch]; ++k) ++counts[bap[b][ch][k]];
    // Three mantissas of pointer 1 share 5 bits (27 combinations), three of pointer 2 share 7
    // (125), and two of pointer 4 share 7 (121). Begun groups are paid in full: seven mantissas of
    // pointer 1 take three groups, 15 bits. Groups run across the channels of a block, so the
    // counts cover the whole block.
    int bits = (counts[1] + 2) / 3 * 5 + (counts[2] + 2) / 3 * 7 + (counts[4] + 1) / 2 * 7;
    bits += counts[3] * 3 + counts[5] * 4;
    for (int q = 6; q < 16; ++q) bits += counts[q] * ac3::kMantissaBits[q];
    return bits;
}

// Runs twice per frame, first on a counting writer in SearchOffset and then for real in Pack,
// which compares the two lengths. Whatever decides whether a field is present must therefore not
// change in between.
void Ac3EncoderCore::State::WriteHeader(BitWriter& w) {
    w.Put(16, 0x0B77);
    w.Put(16, 0);  // crc1, filled in at the end
    w.Put(2, fscod);
    w.Put(6, frmsizecod);
    w.Put(5, 4);  // bsid
    w.Put(3, 0);  // bsmod
    w.Put(3, acmod);
    if (acmod == 2) w.Put(2, dsurmod);
    if (acmod == 3 || acmod == 5 || acmod == 7) w.Put(2, 0);  // cmixlev
    if (acmod > 3) w.Put(2, 0);                                // surmixlev
    w.Put(1, lfeon);
    w.Put(5, 31);  // dialnorm
    w.Put(1, 1);   // compre
    w.Put(8, compr);
    w.Put(1, 0);  // langcode
    w.Put(1, 0);  // audprodie
    if (acmod == 0) {
        w.Put(5, 31);  // dialnorm2
        w.Put(1, compr2e);
        if (compr2e) w.Put(8, compr2);
        w.Put(1, 0);  // langcod2e
        w.Put(1, 0);  // audprodi2e
    }
    w.Put(1, 0);  // copyrightb
    w.Put(1, 1);  // origbs
    w.Put(1, 0);  // timecod1e
    w.Put(1, 0);  // timecod2e
    w.Put(1, 0);  // addbsie
}

// Writes all of a block that comes before the skip data and mantissas. It serves for counting and
// for writing, so its length must not depend on the offset, which is still unknown when the bits
// are counted.
void Ac3EncoderCore::State::WriteSide(BitWriter& w, int b) {
    for (int c = 0; c < nfchans; ++c) w.Put(1, blksw[b][c]);
    for (int c = 0; c < nfchans; ++c) w.Put(1, dith[b][c]);
    // A decoder keeps the last word, so it is sent only when it changes. In block 0 a zero word is
    // left out, as zero is what applies without one.
    const bool dynrnge = b == 0 ? dynrng[0] != 0 : dynrng[b] != dynrng[b - 1];
    w.Put(1, dynrnge);
    if (dynrnge) w.Put(8, dynrng[b]);
    if (acmod == 0) {
        const bool e2 = b == 0 ? dynrng2[0] != 0 : dynrng2[b] != dynrng2[b - 1];
        w.Put(1, e2);
        if (e2) w.Put(8, dynrng2[b]);
    }
    w.Put(1, cplstre[b]);
    if (cplstre[b]) {
        w.Put(1, cplinu[b]);
        if (cplinu[b]) {
            for (int c = 0; c < nfchans; ++c) w.Put(1, chincpl[b][c]);
            if (acmod == 2) w.Put(1, 0);  // phsflginu
            w.Put(4, cplbegf);
            w.Put(4, cplendf);
            // The first sub-band always opens a band, so its flag is not sent; a 1 joins a
            // sub-band to the one before.
            for (int s = cplbegf + 1; s < cplendf + 3; ++s) w.Put(1, kCplBandStruct[s]);
        }
    }
    if (cplinu[b]) {
        for (int c = 0; c < nfchans; ++c) {
            if (!chincpl[b][c]) continue;
            w.Put(1, cplcoe[b][c]);
            if (!cplcoe[b][c]) continue;
            w.Put(2, mstrcplco[b][c]);
            for (int band = 0; band < ncplbnd; ++band) {
                w.Put(4, cplcoexp[b][c][band]);
                w.Put(4, cplcomant[b][c][band]);
            }
        }
    }
    if (acmod == 2) {
        w.Put(1, rematstr[b]);
        if (rematstr[b])
            for (int band = 0; band < nrematbd; ++band) w.Put(1, rematflg[b][band]);
    }
    if (cplinu[b]) w.Put(2, chexpstr[b][kCpl]);
    for (int c = 0; c < nfchans; ++c) w.Put(2, chexpstr[b][c]);
    if (lfeon) w.Put(1, chexpstr[b][kLfe]);
    // The bandwidth code goes with new exponents and only for uncoupled channels; the coupled ones
    // end where the coupling range begins.
    for (int c = 0; c < nfchans; ++c)
        if (chexpstr[b][c] && !(cplinu[b] && chincpl[b][c])) w.Put(6, chbwcod);
    if (cplinu[b] && chexpstr[b][kCpl]) {
        // Sent without its lowest bit, which CodeExponents keeps at zero.
        w.Put(4, absexp[b][kCpl] >> 1);
        for (int i = 0; i < nexpcode[b][kCpl]; ++i) w.Put(7, expcode[b][kCpl][i]);
    }
    for (int c = 0; c < nfchans; ++c) {
        if (!chexpstr[b][c]) continue;
        w.Put(4, absexp[b][c]);
        for (int i = 0; i < nexpcode[b][c]; ++i) w.Put(7, expcode[b][c][i]);
        w.Put(2, gainrng[b][c]);
    }
    if (lfeon && chexpstr[b][kLfe]) {
        w.Put(4, absexp[b][kLfe]);
        for (int i = 0; i < nexpcode[b][kLfe]; ++i) w.Put(7, expcode[b][kLfe][i]);
    }
    const bool baie = b == 0;
    w.Put(1, baie);
    if (baie) {
        w.Put(2, kSdcycod);
        w.Put(2, kFdcycod);
        w.Put(2, kSgaincod);
        w.Put(2, kDbpbcod);
        w.Put(3, kFloorcod);
    }
    // Offsets are sent in block 0 and repeated when coupling starts, because the coupling channel
    // then needs an offset of its own.
    const bool cpl_starts = cplinu[b] && (b == 0 || !cplinu[b - 1]);
    const bool snroffste = b == 0 || cpl_starts;
    w.Put(1, snroffste);
    if (snroffste) {
        w.Put(6, csnroffst);
        if (cplinu[b]) {
            w.Put(4, fsnroffst);
            w.Put(3, kFgaincod);
        }
        for (int c = 0; c < nfchans; ++c) {
            w.Put(4, fsnroffst);
            w.Put(3, kFgaincod);
        }
        if (lfeon) {
            w.Put(4, fsnroffst);
            w.Put(3, kFgaincod);
        }
    }
    if (cplinu[b]) {
        w.Put(1, cplleake[b]);
        if (cplleake[b]) {
            w.Put(3, cplfleak[b]);
            w.Put(3, cplsleak[b]);
        }
    }
    w.Put(1, cpl_starts);  // deltbaie
    if (cpl_starts) {
        w.Put(2, 2);  // cpldeltbae: no delta allocation
        for (int c = 0; c < nfchans; ++c) w.Put(2, 2);
    }
    // One bit whether set or not, so counting with it off gives the right length. The skip length
    // and bytes are written by Pack and accounted for by Trial.
    w.Put(1, skiple[b]);
}

int Ac3EncoderCore::State::CountSide(int b) {
    BitWriter counter;
    WriteSide(counter, b);
    return counter.Bits();
}

// The mantissa bits of one block at an offset, without keeping the pointers. The masking value
// is a multiple of 32 (the floor is), so each address is psd / 32 minus the band's value / 32,
// the same for every bin of a band with the same exponent.
int Ac3EncoderCore::State::BlockBits(int b, int snroffset) {
    if (snroffset == kZeroAllocation) return 0;
    // Unchanged inputs give the pointers, and so the bits, of the block before.
    if (same_alloc[b]) return mant_bits[b - 1];
    const int floor = ac3::kFloor[kFloorcod];
    int counts[16] = {};
    for (int ch = 0; ch < kWorkChannels; ++ch) {
        const int start = startmant[b][ch], end = endmant[b][ch];
        if (end <= start) continue;
        const uint8_t* value = exp_value[b][ch];
        const uint8_t* count = exp_count[b][ch];
        const int16_t* first = exp_first[b][ch];
        const int16_t* band_mask = mask[b][ch];
        const int j_end = ac3::kMaskTab[end - 1] + 1;
        for (int j = ac3::kMaskTab[start]; j < j_end; ++j) {
            // The same steps as in Allocate, carried out once per band. Exponent 10 gives 96 - 40
            // = 56, which equals its psd of 1792 divided by 32.
            int m = band_mask[j] - snroffset - floor;
            if (m > 8160) error = kErrorMask;
            m = ((std::max(m, 0) & 0x1FE0) + floor) >> 5;
            for (int k = first[j]; k < first[j + 1]; ++k)
                counts[ac3::kBapTab[std::clamp(96 - 4 * value[k] - m, 0, 63)]] += count[k];
        }
    }
    int bits = (counts[1] + 2) / 3 * 5 + (counts[2] + 2) / 3 * 7 + (counts[4] + 1) / 2 * 7;
    bits += counts[3] * 3 + counts[5] * 4;
    for (int q = 6; q < 16; ++q) bits += counts[q] * ac3::kMantissaBits[q];
    return bits;
}

// Tests whether the frame fits at offset v and works out skip fields and filler for it. With store
// set it also writes the bit allocation pointers, which the search leaves out to save time. It
// overwrites mant_bits, skiple, skipl and filler even when it fails, so the chosen offset must be
// tried last.
bool Ac3EncoderCore::State::Trial(int v, int available, int total_bits, bool store) {
    const int snroffset = v == -240 ? kZeroAllocation : 4 * v;
    if (store)
        for (int b = 0; b < kBlocks; ++b)
            for (int ch = 0; ch < kWorkChannels; ++ch) {
                if (endmant[b][ch] <= startmant[b][ch]) continue;
                // Blocks go in ascending order, so the pointers copied here are already those of
                // this offset.
                if (same_alloc[b])
                    std::memcpy(bap[b][ch] + startmant[b][ch], bap[b - 1][ch] + startmant[b][ch],
                                endmant[b][ch] - startmant[b][ch]);
                else
                    Allocate(b, ch, snroffset);
            }
    int leftover = available;
    for (int b = 0; b < kBlocks; ++b) {
        mant_bits[b] = store ? MantissaBits(b) : BlockBits(b, snroffset);
        leftover -= mant_bits[b];
    }
    if (leftover < 0) return false;
    filler = leftover;
    // The even share of the frame for one block, rounded to the nearest bit.
    const int q = total_bits / 6, rem = total_bits % 6;
    const int t = rem > 2 ? q + 1 : q;
    int used = header_bits;
    int early = header_bits;
    for (int b = 0; b < kBlocks; ++b) {
        used += side_bits[b] + mant_bits[b];
        // How far the frame lags behind an even spread after this block, limited to the bits that
        // are spare. Skip bytes fill the gap and keep the later blocks from crowding towards the
        // front.
        const int h = std::min((b + 1) * t - used, leftover);
        skiple[b] = h > 8;
        skipl[b] = 0;
        if (skiple[b]) {
            // Nine bits hold the length itself, the rest goes into whole bytes. A gap of 30 bits
            // gives 2 bytes and a cost of 25.
            skipl[b] = std::min((h - 9) / 8, 511);
            const int cost = 9 + 8 * skipl[b];
            leftover -= cost;
            used += cost;
        }
        if (b <= 1) early = used;
    }
    // Blocks 0 and 1, with the header, have to end within the first five eighths, so that they can
    // be decoded once crc1 has been checked.
    if (early > words58 * 16) return false;
    filler = leftover;
    // The last block's mantissas, the filler and the 18 closing bits must all lie in the last
    // three eighths.
    if ((frame_words - words58) * 16 - 18 - mant_bits[5] < leftover) return false;
    return true;
}

void Ac3EncoderCore::State::SearchOffset() {
    const int total_bits = frame_words * 16;
    header_bits = 0;
    {
        BitWriter counter;
        WriteHeader(counter);
        header_bits = counter.Bits();
    }
    // The 18 bits are the two single flags at the end and the 16 bits of crc2.
    int available = total_bits - header_bits - 18;
    for (int b = 0; b < kBlocks; ++b) {
        skiple[b] = false;
        side_bits[b] = CountSide(b);
        available -= side_bits[b];
    }
    // Checked before any mantissas are counted: if the side information alone breaks the layout,
    // no offset can help.
    if (available < 0 || header_bits + side_bits[0] + side_bits[1] > words58 * 16 ||
        18 > (frame_words - words58) * 16) {
        error = kErrorNoRoom;
        return;
    }
    int best = kNoOffset;
    auto save = [&](int v) { best = v; };
    int lo, hi, next;
    // The first trial decides which part of the range is searched. lo is the last value that
    // passed, or the untested bottom, and hi is one that failed or lies beyond the range.
    if (Trial(-48, available, total_bits, false)) {
        save(-48);
        lo = -48;
        hi = 784;
        next = 16;
    } else {
        lo = -240;
        hi = -48;
        next = -112;
    }
    for (int i = 0; i < 7; ++i) {
        const bool pass = Trial(next, available, total_bits, false);
        if (pass) {
            save(next);
            lo = next;
        } else {
            hi = next;
        }
        if (hi - lo == 1) break;
        const int mid = (hi + lo) / 2;
        // Moves towards the middle of the range but by at most 64, so after a pass at 16 the next
        // trial is 80 and not 400. After seven trials the search ends even if the range is still
        // open, and the highest offset that passed is used.
        next = pass ? std::min(next + 64, mid) : std::max(next - 64, mid);
        if (next <= lo)
            next = lo + 1;
        else if (next >= hi)
            next = hi - 1;
    }
    // A masking value out of range during a trial shows up here, before anything is stored.
    if (error) return;
    const int chosen = best == kNoOffset ? -240 : best;
    // Splits the offset into the 6-bit coarse and 4-bit fine fields: 100 gives 340, which is 21
    // and 4. The same numbers turn back into 4 * v on the decoder's side.
    csnroffst = (chosen + 240) / 16;
    fsnroffst = (chosen + 240) % 16;
    // The allocation, skip fields and filler of the chosen offset; with no offset that fits, the
    // frame carries exponents and no mantissas.
    Trial(chosen, available, total_bits, true);
}

namespace {
// One code of a block, in the order of writing. A group's code stands where its first member is,
// but is known only after its last one, so the entry just refers to it until the block is
// complete.
struct Entry {
    uint16_t value;
    uint8_t bits;
    int8_t group;  // -1 plain; else the grouped bap (1, 2, 4) whose code stands here
    int16_t index;  // group number
};

// floor() without a library call; the values here are far inside the int range.
int Floor(double v) {
    // The cast truncates towards zero, so negative fractions need one less: -0.5 gives 0, which is
    // greater, and the result is -1.
    const int i = static_cast<int>(v);
    return i - (static_cast<double>(i) > v ? 1 : 0);
}

// How a mantissa of each bap is quantised: floor((m + offset) scale), clamped to [low, high] and
// masked. The symmetric levels of bap 1-5 are floor((m + 1) / 2 levels), the same product as
// (m + 1) (levels / 2), since halving is exact; the others are two's complement of their bits,
// floor((m + 1 / 2^n) 2^(n - 1)).
struct Quantiser {
    // For pointer 3 zero gives floor(1 * 3.5) = 3, the middle of seven levels. For pointer 6, with
    // 5 bits, -0.25 gives floor(-3.5) = -4, and masking makes it 28.
    double offset, scale;
    int low, high, mask;
};
const std::array<Quantiser, 16>& Quantisers() {
    static const std::array<Quantiser, 16> table = [] {
        std::array<Quantiser, 16> t{};
        constexpr int kLevels[6] = {0, 3, 5, 7, 11, 15};
        for (int bap = 1; bap < 16; ++bap) {
            if (bap < 6) {
                t[bap] = {1.0, kLevels[bap] / 2.0, 0, kLevels[bap] - 1, -1};
            } else {
                const int n = ac3::kMantissaBits[bap];
                const double lim = std::ldexp(1.0, n - 1);
                t[bap] = {0.5 / lim, lim, -(1 << (n - 1)), (1 << (n - 1)) - 1, (1 << n) - 1};
            }
        }
        return t;
    }();
    return table;
}

// The clamp comes before the mask, so a mantissa of 1 or more takes the highest level instead of
// wrapping to a negative one.
int Quantise(const Quantiser& q, double m) {
    return std::clamp(Floor((m + q.offset) * q.scale), q.low, q.high) & q.mask;
}
}  // namespace

// Writes the whole frame except the two CRC words. After the header, each block and the end it
// compares the position with what the search computed, so any disagreement between counting and
// writing fails the frame.
void Ac3EncoderCore::State::Pack() {
    BitWriter w(output);
    WriteHeader(w);
    if (w.Bits() != header_bits) {
        error = kErrorPosition;
        return;
    }
    Entry entries[kWorkChannels * kBlockSize];
    // Codes of the groups of bap 1, 2 and 4: their members and how many there are so far.
    int group_codes[3][kWorkChannels * kBlockSize / 2];
    int group_fill[3];
    constexpr int kGroupMembers[3] = {3, 3, 2};
    constexpr int kGroupBits[3] = {5, 7, 7};
    constexpr int kGroupBase[3] = {3, 5, 11};
    // The middle levels of 3, 5 and 11, which stand for a mantissa of zero.
    constexpr int kZeroLevel[3] = {1, 2, 5};
    for (int b = 0; b < kBlocks; ++b) {
        const int before = w.Bits();
        WriteSide(w, b);
        if (skiple[b]) {
            w.Put(9, skipl[b]);
            for (int i = 0; i < skipl[b]; ++i) w.Put(8, i == 0 ? 0x00 : 0xAA);
        }
        int count = 0;
        int ngroups[3] = {0, 0, 0};
        group_fill[0] = group_fill[1] = group_fill[2] = 0;
        const auto& quantisers = Quantisers();
        const double* powers = PowersOfTwo().data();
        auto channel = [&](int ch) {
            for (int k = startmant[b][ch]; k < endmant[b][ch]; ++k) {
                const int bp = bap[b][ch][k];
                if (bp == 0) continue;
                if (bp > 15) {
                    error = kErrorBap;
                    return;
                }
                // The exponent brings the coefficient up towards the range of 1 before it is
                // quantised; these are the coded exponents, so a decoder can undo it exactly.
                const double m = coef[b][ch][k] * powers[exps[b][ch][k]];
                const int q = Quantise(quantisers[bp], m);
                const int g = bp == 1 ? 0 : bp == 2 ? 1 : bp == 4 ? 2 : -1;
                if (g < 0) {
                    entries[count++] = {static_cast<uint16_t>(q), static_cast<uint8_t>(ac3::kMantissaBits[bp]), -1, 0};
                    continue;
                }
                if (group_fill[g] == 0) {
                    // The code stands at the group's first member.
                    entries[count++] = {0, static_cast<uint8_t>(kGroupBits[g]), static_cast<int8_t>(g),
                                        static_cast<int16_t>(ngroups[g])};
                    group_codes[g][ngroups[g]++] = 0;
                }
                int& code = group_codes[g][ngroups[g] - 1];
                // Members are digits with the first one the most significant: levels 2, 0, 1 of
                // pointer 1 give 2 * 9 + 0 + 1 = 19.
                code = code * kGroupBase[g] + q;
                if (++group_fill[g] == kGroupMembers[g]) group_fill[g] = 0;
            }
        };
        for (int c = 0; c < nfchans; ++c) {
            channel(c);
            if (cplinu[b] && chincpl[b][c]) {
                // The coupling channel's mantissas follow those of the first coupled channel and
                // appear once per block.
                bool first = true;
                for (int p = 0; p < c; ++p) first = first && !chincpl[b][p];
                if (first) channel(kCpl);
            }
        }
        if (lfeon) channel(kLfe);
        if (error) return;
        // Complete the groups left open with the zero level.
        for (int g = 0; g < 3; ++g)
            while (group_fill[g] != 0) {
                // Groups end with the block, so open ones are filled here. MantissaBits counted
                // them in full already.
                int& code = group_codes[g][ngroups[g] - 1];
                code = code * kGroupBase[g] + kZeroLevel[g];
                if (++group_fill[g] == kGroupMembers[g]) group_fill[g] = 0;
            }
        for (int i = 0; i < count; ++i) {
            const Entry& e = entries[i];
            // Only now are all group codes complete, so the block's entries can be written in
            // order.
            w.Put(e.bits, e.group < 0 ? e.value : static_cast<uint32_t>(group_codes[e.group][e.index]));
        }
        const int skip_bits = skiple[b] ? 9 + 8 * skipl[b] : 0;
        if (w.Bits() - before != side_bits[b] + mant_bits[b] + skip_bits) {
            error = kErrorPosition;
            return;
        }
    }
    // At most 16 bits go into one call, so the filler is written in pieces, the last one shorter.
    for (int left = filler; left > 0; left -= 16) w.Put(std::min(left, 16), 0);
    w.Put(1, 0);  // auxdatae
    w.Put(1, 0);  // crcrsv
    // Everything but crc2 must be written, and the writer must stand on a word boundary, or crc2
    // would not land in the last word.
    if (w.Bits() != frame_words * 16 - 16 || w.Pending() != 0) {
        error = kErrorPosition;
        return;
    }
    w.Put(16, 0);  // crc2
}

void Ac3EncoderCore::State::Crc() {
    // crc1 makes the CRC over words 1 to the 5/8 point zero: run backwards from the last of them.
    // One backward step is linear in the register: (r >> 1), with 0xC002 added when the bit shifted
    // out was set. Sixteen steps of a word are therefore looked up for each of its two bytes.
    static const auto kSixteenSteps = [] {
        std::array<std::array<uint16_t, 256>, 2> table{};
        for (uint32_t half = 0; half < 2; ++half)
            for (uint32_t x = 0; x < 256; ++x) {
                uint32_t r = x << (8 * half);
                for (int bit = 0; bit < 16; ++bit) r = (r & 1) ? (r ^ 0x18005) >> 1 : r >> 1;
                table[half][x] = static_cast<uint16_t>(r);
            }
        return table;
    }();
    // The field counts as zero in the calculation, so the value left at its place is exactly the
    // one that belongs there.
    output[1] = 0;
    uint32_t r = 0;
    for (int i = words58 - 1; i >= 1; --i) {
        // Undoes one word: the 16 backward steps of both bytes are looked up and combined, then
        // the word itself is added. Starting from zero after the last covered word, the loop ends
        // with the register that word 1 has to supply.
        r = kSixteenSteps[0][r & 0xFF] ^ kSixteenSteps[1][r >> 8];
        r ^= output[i];
    }
    output[1] = static_cast<uint16_t>(r);
    // Can start from zero because crc1 leaves the register at zero at the five-eighths point.
    // Storing the result as the last word brings it to zero again at the frame's end.
    uint16_t crc = 0;
    for (int i = words58; i < frame_words - 1; ++i) crc = ac3::CrcWord(crc, output[i]);
    output[frame_words - 1] = crc;
}

// Low half of the command: the operation. High half: an error the caller already has, which skips
// encoding and comes back in the upper half of the status. The returned descriptor belongs to the
// encoder and is overwritten by the next encode command.
CoreResult Ac3EncoderCore::Command(uint32_t command, const CoreParams* params, uint32_t value) {
    CoreResult result;
    result.value = value;
    const uint32_t op = command & 0xFFFF;
    if (op == kCommandReset) {
        // Only marks the state; the clearing itself happens when the next frame is encoded.
        _state->initialised = false;
        result.status = 0x300;
        return result;
    }
    if (op != kCommandEncode) {
        result.status = 0xFFFFFFFF;
        return result;
    }
    _descriptor = {};
    _descriptor.peaks = _peaks.data();
    result.descriptor = &_descriptor;
    uint16_t error = static_cast<uint16_t>(command >> 16);
    if (error == 0 && !params) error = kErrorConfiguration;
    if (error == 0) {
        // Points to the start of the output until a frame succeeds, when Encode moves it to the
        // last word written.
        _descriptor.last = params->output;
        error = Encode(*params);
    }
    result.status = static_cast<uint32_t>(error) << 16 | 0x300;
    return result;
}

// Checks the parameters, derives the frame's layout from them and runs the stages. All
// configuration checks come before Analyse, so a refused call leaves the sample buffers unchanged.
// Returns 0 or an error code.
uint16_t Ac3EncoderCore::Encode(const CoreParams& p) {
    State& s = *_state;
    if (!s.initialised) s.Reset();
    _peaks = {};
    s.min_level[0] = s.min_level[1] = 0x7FFF;
    s.error = 0;
    s.dsurmod = _dsurmod;
    s.output = p.output;
    s.fscod = (p.mode >> kModeFscodShift) & 3;
    s.drc1 = p.mode & kModeDynRange;
    s.drc2 = p.mode & kModeDynRange2;
    s.lfeon = (p.mode & kModeLfe) ? 1 : 0;
    s.acmod = p.mode & kModeAcmodMask;
    s.frmsizecod = (p.rate >> 8) & 0x3F;
    s.lfe_lowpass = p.flags & kFlagLfeLowPass;
    int error = 0;
    if (s.fscod > 2) error = kErrorSampleRate;
    // Leaves mono, stereo, dual mono and the five-channel mode; the LFE is accepted only with the
    // last.
    if (s.acmod >= 3 && s.acmod <= 6) error = kErrorMode;
    if (s.lfeon && s.acmod != 7) error = kErrorLfe;
    if (error) return static_cast<uint16_t>(error);
    s.nfchans = ac3::kChannelsOfMode[s.acmod];
    s.nchans = s.nfchans + s.lfeon;
    s.frame_words = static_cast<int>(ac3::FrameWords(s.fscod, s.frmsizecod));
    // A frame of 768 words gives 96 + 384 = 480.
    s.words58 = s.frame_words / 8 + s.frame_words / 2;
    const uint16_t entry = _wide ? WideEntry(s.fscod, s.frmsizecod / 2, s.nfchans)
                                 : ConfigurationEntry(s.fscod, s.frmsizecod / 2, s.nfchans);
    if (entry & 0x8000 || s.frame_words == 0 || !p.output || !p.samples || !p.strides) return kErrorConfiguration;
    s.cpl_config = entry & 0x100;
    s.end_code = entry & 0xF;
    _descriptor.end_code = static_cast<uint16_t>(s.end_code);
    if (s.cpl_config) {
        s.cplbegf = (entry >> 4) & 0xF;
        s.cplendf = s.end_code;
        // Makes the uncoupled bandwidth end where coupling ends: with end code 9 both formulas
        // give bin 181.
        s.chbwcod = 4 * s.cplendf;
        s.cplstrt = 37 + 12 * s.cplbegf;
        s.cplend = 37 + 12 * (s.cplendf + 3);
        s.ncplsubnd = s.cplendf + 3 - s.cplbegf;
        s.ncplbnd = 0;
        for (int sb = 0; sb < s.ncplsubnd; ++sb) {
            const int sub = s.cplbegf + sb;
            const int start = 37 + 12 * sub;
            // Merges 12-bin sub-bands into bands by the default structure. For entry 0x159 the
            // sub-bands 5 to 11 form four bands, starting at bins 97, 109, 121 and 145 and ending
            // at 181.
            if (sb == 0 || !kCplBandStruct[sub]) {
                s.cpl_band_start[s.ncplbnd] = start;
                ++s.ncplbnd;
            }
            s.cpl_band_end[s.ncplbnd - 1] = start + 12;
        }
    } else {
        s.cplbegf = s.cplendf = 0;
        s.chbwcod = 4 * s.end_code;
        s.cplstrt = s.cplend = 0;
        s.ncplsubnd = s.ncplbnd = 0;
    }
    for (int i = 0; i < s.nfchans; ++i) {
        const int slot = kSlotOrder[s.acmod][i];
        s.slot_of[i] = slot;
        // Strides count samples from one value of a channel to its next, so interleaved and
        // separate buffers both work.
        s.samples[i] = p.samples[slot];
        s.stride[i] = p.strides[slot];
        if (!s.samples[i] || s.stride[i] <= 0) return kErrorConfiguration;
    }
    if (s.lfeon) {
        s.slot_of[kLfe] = 5;
        s.samples[kLfe] = p.samples[5];
        s.stride[kLfe] = p.strides[5];
        if (!s.samples[kLfe] || s.stride[kLfe] <= 0) return kErrorConfiguration;
    }

    // The order matters: Schedule needs the transient flags, Transform the filtered samples,
    // SetupBandwidth the coupling decisions, and Rematrix the dither flags and bin ranges.
    s.Analyse();
    s.Schedule();
    s.Transform();
    s.DynamicRange();
    s.CouplingLayout();
    s.SetupBandwidth();
    if (!s.error) s.Rematrix();
    if (!s.error) s.Couple();
    if (!s.error) s.Exponents();
    if (!s.error) s.Masks();
    if (!s.error) s.SearchOffset();
    if (!s.error) s.Pack();
    // A failed frame gets no CRCs and no meters, while the filters and overlap have already moved
    // past its samples.
    if (s.error) return static_cast<uint16_t>(s.error);
    s.Crc();

    // Meters.
    for (int b = 0; b < kBlocks; ++b)
        for (int i = 0; i < s.nchans; ++i) {
            const int ch = i < s.nfchans ? i : kLfe;
            const int slot = s.slot_of[ch];
            // Largest peak of the frame in the caller's slot order; Q15 limits peaks above 1 to
            // 32767.
            _peaks[slot] = static_cast<int16_t>(std::max<int>(_peaks[slot], Q15(s.peak[b][ch])));
        }
    int low1 = 127, low2 = 127;
    for (int b = 0; b < kBlocks; ++b) {
        // The words are signed, so the smallest one is the strongest reduction of the frame.
        low1 = std::min<int>(low1, static_cast<int8_t>(s.dynrng[b]));
        low2 = std::min<int>(low2, static_cast<int8_t>(s.dynrng2[b]));
    }
    const bool dual = s.acmod == 0;
    // Loudest leveller level in eight bits; it stays at 255 while the leveller is off. In dual
    // mono the second programme takes the upper byte, here and in the meters below.
    _descriptor.level_meter = static_cast<uint16_t>((s.min_level[0] >> 7) & 0xFF);
    if (dual) _descriptor.level_meter |= static_cast<uint16_t>(((s.min_level[1] >> 7) & 0xFF) << 8);
    // Flips the sign bit, so that a meter reads 0x80 for no change and lower values for reduction:
    // -64 gives 64.
    _descriptor.range_meter = static_cast<uint16_t>((low1 - 128) & 0xFF);
    if (dual) _descriptor.range_meter |= static_cast<uint16_t>(((low2 - 128) & 0xFF) << 8);
    _descriptor.compression_meter = static_cast<uint16_t>((s.compr - 128) & 0xFF);
    if (dual) _descriptor.compression_meter |= static_cast<uint16_t>(((s.compr2 - 128) & 0xFF) << 8);
    _descriptor.words = static_cast<uint16_t>(s.frame_words);
    _descriptor.last = s.output + s.frame_words - 1;
    _csnroffst = s.csnroffst;
    _fsnroffst = s.fsnroffst;
    return 0;
}

// The wider set of configurations: mono and two-channel modes at three sampling rates and every
// rate code in their range, without coupling. Where ConfigurationEntry also has a mono or stereo
// entry, the two agree; five channels have none here.
uint16_t WideEntry(int fscod, int rate_code, int nfchans) {
    if (fscod > 2) return kNone;
    constexpr int kMono[] = {3, 5, 7, 10, 12, 12, 12, 12, 12};     // codes 4..12
    constexpr int kStereo[] = {5, 7, 8, 10, 12, 12, 12, 12};       // codes 8..15
    if (nfchans == 1 && rate_code >= 4 && rate_code <= 12) return static_cast<uint16_t>(kMono[rate_code - 4]);
    if ((nfchans == 2 || nfchans == 0) && rate_code >= 8 && rate_code <= 15)
        return static_cast<uint16_t>(kStereo[rate_code - 8]);
    return kNone;
}

}  // namespace fw::ac3enc
