/*
 * Scales one bitmap into another; constructing a DibScale does the whole job. Run may first split
 * a tall source into fields, then MatchFormat brings the source to the target's depth and the mode
 * picks nearest, bilinear or separable filtering. ScaleImage is the entry for 24 and 32-bit
 * pictures and itself builds a DibScale in mode 4, which ends in Separable: enlarging uses weights
 * from EnlargePlan, reducing goes through Resample and Halve. The second constructor adds aspect
 * handling and a result flag. The filters call Step after each row or column, and a false result
 * stops them.
 */
#include "common/bitmap/dib_scale.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/object/trace.h"

namespace fw {

namespace {

// The 8-tap filter's first 16 phases; the other 16 mirror them.
constexpr int kTaps8[16][8] = {
    {0, 2, -5, 14, 1013, -14, 5, -2},        {-1, 6, -17, 45, 1009, -41, 15, -6},
    {-3, 11, -29, 78, 1002, -65, 25, -9},    {-4, 16, -41, 113, 992, -87, 34, -13},
    {-6, 21, -54, 150, 979, -107, 42, -16},  {-8, 26, -66, 188, 962, -125, 49, -18},
    {-9, 31, -79, 228, 942, -140, 55, -20},  {-11, 37, -92, 268, 919, -153, 60, -22},
    {-13, 42, -104, 310, 894, -163, 65, -24}, {-15, 47, -116, 352, 866, -171, 68, -25},
    {-17, 51, -128, 395, 835, -177, 71, -26}, {-18, 56, -139, 439, 802, -181, 73, -26},
    {-20, 60, -149, 482, 767, -183, 73, -26}, {-21, 64, -158, 525, 730, -183, 74, -26},
    {-23, 67, -166, 568, 691, -181, 73, -26}, {-24, 69, -172, 610, 651, -177, 71, -25},
};

// Holds all 32 phases as 16.16 weights. Row 31 - q is row q read backwards, so sixteen stored rows
// are enough.
struct TapTable {
    int t[32][8];
    TapTable() {
        for (int q = 0; q < 16; ++q)
            for (int k = 0; k < 8; ++k) {
                t[q][k] = kTaps8[q][k];
                t[31 - q][k] = kTaps8[q][7 - k];
            }
        // The stored rows do not share one sum, so each is divided by its own: row 0 adds up to
        // 1013, and its centre weight of 1013 becomes 65536. Without this a flat area would change
        // brightness from phase to phase.
        for (int q = 0; q < 32; ++q) {
            int sum = 0;
            for (int k = 0; k < 8; ++k) sum += t[q][k];
            int normal_sum = 0;
            TracePrintf("Phase %2d: ", q);
            for (int k = 0; k < 8; ++k) {
                t[q][k] = static_cast<int>(static_cast<long long>(t[q][k]) * 65536 / sum);
                normal_sum += t[q][k];
                TracePrintf("%7d", t[q][k]);
            }
            TracePrintf(" (sum =%6d)\n", normal_sum);
        }
    }
};

const TapTable& Taps8() {
    static const TapTable table;
    return table;
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Half as many samples, rounded up, through the seven-tap halving kernel.
std::vector<int> Halve(const std::vector<int>& s) {
    const std::size_t n = (s.size() + 1) / 2;
    const int* in = s.data();
    const long long last = static_cast<long long>(s.size()) - 1;
    // Positions outside the line read its first or last sample.
    auto at = [&](long long i) { return in[i < 0 ? 0 : i > last ? last : i]; };
    std::vector<int> halved(n);
    int* out = halved.data();
    for (std::size_t k = 0; k < n; ++k) {
        const long long j = static_cast<long long>(k);
        // The kernel reaches four samples to either side, so the two outputs at each end use
        // shorter averages. Its weights -4, 4, 10, 12, 10, 4, -4 add up to 32, hence + 16 for
        // rounding and >> 5. The negative ones can push a result below zero, which is cut off
        // here, or above 255, which Separable clamps when it stores the line.
        if (k == 0)
            out[k] = (at(0) + at(1) + 1) >> 1;
        else if (k == 1 && n > 3)
            out[k] = (at(1) + 2 * at(2) + at(3) + 2) >> 2;
        else if (k + 2 < n && k >= 2)
            out[k] = std::max(0, (-4 * at(2 * j - 4) + 4 * at(2 * j - 2) + 10 * at(2 * j - 1) + 12 * at(2 * j) +
                                  10 * at(2 * j + 1) + 4 * at(2 * j + 2) - 4 * at(2 * j + 4) + 16) >> 5);
        else if (k + 2 == n)
            out[k] = (at(2 * j - 1) + 2 * at(2 * j) + at(2 * j + 1) + 2) >> 2;
        else
            out[k] = (at(2 * j - 1) + at(2 * j) + 1) >> 1;
    }
    return halved;
}

// For each output sample of a line of n samples enlarged to m: the input samples it weighs, already
// held inside the line, and their 16.16 weights. The 8-tap filter in mode 4, linear in the others.
struct TapPlan {
    int taps = 0;
    std::vector<int> index;
    std::vector<int> weight;
};

TapPlan EnlargePlan(std::size_t n, std::size_t m, int mode) {
    TapPlan plan;
    plan.taps = mode == 4 ? 8 : 2;
    plan.index.resize(m * plan.taps);
    plan.weight.resize(m * plan.taps);
    // Positions run in 16.16 fixed point: 100 samples to 200 give a step of 32768, half a sample.
    // The division rounds down, so no position passes the end of the line.
    const long long step = static_cast<long long>(n) * 65536 / static_cast<long long>(m);
    const long long last = static_cast<long long>(n) - 1;
    for (std::size_t i = 0; i < m; ++i) {
        const long long p = static_cast<long long>(i) * step;
        int* index = &plan.index[i * plan.taps];
        int* weight = &plan.weight[i * plan.taps];
        if (mode == 4) {
            const int phase = static_cast<int>((p >> 11) & 31);
            for (int k = 0; k < 8; ++k) {
                // The eight taps cover three samples before the position and four after it; at the
                // ends of the line the edge sample stands in for missing ones.
                index[k] = static_cast<int>(std::clamp<long long>((p >> 16) - 3 + k, 0, last));
                // The table is read backwards: phase 0 takes row 31, whose large weight is the
                // fourth, and the fourth tap is the sample at p itself.
                weight[k] = Taps8().t[31 - phase][k];
            }
        } else {
            // No weights exist for a 4-tap filter; it and the plain mode enlarge linearly.
            const long long k = p >> 16;
            const int f = static_cast<int>(p & 0xFFFF);
            index[0] = static_cast<int>(std::min(k, last));
            index[1] = static_cast<int>(std::min(k + 1, last));
            // The pair adds up to 65536, so flat areas keep their value; position 32768 weighs
            // samples 0 and 1 equally.
            weight[0] = 65536 - f;
            weight[1] = f;
        }
    }
    return plan;
}

// A weighted sum back to a sample: rounded, and never below black.
int Settle(int sum) { return sum < 0 ? 0 : (sum + 0x8000) >> 16; }

}  // namespace

DibScale::DibScale(Dib* target, const Dib* source, int mode, Progress progress, bool split_fields)
    : _progress(std::move(progress)), _mode(mode) {
    Run(target, source, mode, split_fields);
}

// Counts a finished row or column and reports the fraction done. A progress result of 0 cancels:
// the filters return at once and the rows already written stay.
bool DibScale::Step() {
    ++_count;
    if (_progress && _total > 0 && _progress(static_cast<double>(_count) / _total) == 0) {
        _cancelled = true;
        return false;
    }
    return true;
}

static bool CheckPair(const Dib* target, const Dib* source) {
    const bool target_ok = target && target->IsValid();
    const bool source_ok = source && source->IsValid();
    if (!target_ok || !source_ok) {
        TracePrintf("DibScale error: %s\n", !target_ok && !source_ok ? "target dib invalidsource dib invalid"
                                            : !target_ok             ? "target dib invalid"
                                                                     : "source dib invalid");
        return false;
    }
    // The filters divide by the target's size and read the source's first sample, so neither may
    // be empty.
    if (!target->Width() || !target->Height() || !source->Width() || !source->Height()) {
        TracePrintf("DibScale error: invalid width or height\n");
        return false;
    }
    return true;
}

// A copy of the source in the target's format, or null when the source already fits.
static RefPtr<Dib> MatchFormat(const Dib* target, const Dib* source) {
    // A source without rows (run-length data) is decoded into rows first, whatever its depth.
    if (source->BitCount() == target->BitCount() && source->Stride() > 0 &&
        !(source->BitCount() == 8 && !source->IsGreyPalette()))
        return nullptr;
    // Run takes an invalid copy as the sign to give up, so a failed conversion or an unsupported
    // depth returns this object without a picture; null would mean that the source fits as it is.
    RefPtr<Dib> copy(new Dib);
    switch (target->BitCount()) {
        case 24:
        case 32:
            if (copy->Create(source->Width(), source->Height(), target->BitCount())) {
                // A picture that cannot be converted leaves nothing to scale.
                if (!copy->Copy(source)) copy->Free();
                else if (target->BitCount() == 32 && source->BitCount() != 32) copy->SetAlpha(255);
            }
            break;
        case 8: copy->MapToGreyScale(source); break;
        default: TracePrintf("DibScale: invalid pixel size\n"); break;
    }
    return copy;
}

void DibScale::Run(Dib* target, const Dib* source, int mode, bool split_fields) {
    if (!CheckPair(target, source)) return;
    // These modes at an unchanged height scale the frame whole, since no rows are squeezed or
    // stretched.
    const bool same_height_cheap = (mode == 0 || mode == 1 || mode == 5) && target->Height() == source->Height();
    if (!same_height_cheap && split_fields && source->Height() > 288 && source->BitCount() == 24) {
        // One field is enough for a target this low: a 480-line source gives 240 even rows, and
        // the odd ones are dropped.
        if (target->Height() <= 288) {
            Dib even;
            if (even.Create(source->Width(), source->Height() / 2, 24)) {
                for (int i = 0; i < even.Height(); ++i) std::memcpy(even.RowAddress(i), source->RowAddress(2 * i), even.Stride());
                DibScale(target, &even, mode);
                return;
            }
        } else {
            RefPtr<Dib> first, second;
            if (source->SplitFields(&first, &second)) {
                // Each field is scaled to half the target's height and the two are woven together
                // again, so that rows of different fields are not mixed. If a step fails, or the
                // target is not 24-bit, the code goes on and scales the frame whole.
                Dib a(target->Width(), target->Height() / 2, 24), b(target->Width(), target->Height() / 2, 24);
                if (a.IsValid() && b.IsValid()) {
                    DibScale(&a, first, mode, nullptr, true);
                    DibScale(&b, second, mode, nullptr, true);
                    if (target->BitCount() == 24 && target->InterleaveFields(&a, &b)) return;
                }
            }
        }
    }
    // Mode 2 gives way to mode 6 when the target has at least four fifths of the source's width
    // and height: for 720x480, from 576x384 up.
    if (mode == 2 && target->Width() >= (4 * source->Width()) / 5 && target->Height() >= (4 * source->Height()) / 5) mode = 6;
    _mode = mode;
    const RefPtr<Dib> matched = MatchFormat(target, source);
    const Dib* from = matched ? matched.Get() : source;
    if (!from->IsValid()) return;
    if (target->BitCount() >= 24 && source->BitCount() >= 24) {
        // The high-quality modes go to the shared scaler; when it does not take the job the
        // bilinear filter does it, so the target is never left unscaled.
        static constexpr int kScaler[9][2] = {{2, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {2, 0}, {10, 0}, {63, 0}, {63, 1}};
        // Tested before mode indexes the table; other values leave the target unchanged.
        if (mode < 0 || mode > 8) return;
        // -1 sends a mode to Dispatch. Mode 4 has to stay there, because ScaleImage itself runs a
        // mode 4 job and would otherwise call itself without end.
        if (kScaler[mode][0] >= 0) {
            if (!ScaleImage(target, from, kScaler[mode][0], kScaler[mode][1])) {
                TracePrintf("DibScale: the image scaler refused the job, scaling bilinear\n");
                Bilinear(target, from);
            }
        } else {
            Dispatch(target, from, mode);
        }
    } else {
        // Reached when either picture has fewer than 24 bits; here ScaleImage is not used, and
        // modes 6 to 8 come down to bilinear.
        switch (mode) {
            case 0:
            case 5: Nearest(target, from); break;
            case 1:
            case 6:
            case 7:
            case 8: Bilinear(target, from); break;
            default: Dispatch(target, from, mode); break;
        }
    }
    if (source->BitCount() == 32 && target->BitCount() == 32) target->SetHasAlpha(source->HasAlpha());
}

void DibScale::Dispatch(Dib* target, const Dib* source, int mode) {
    switch (mode) {
        case 1: Bilinear(target, source); break;
        case 2:
        case 3:
        case 4: Separable(target, source, mode); break;
        case 6: Bilinear(target, source); break;
        default: break;
    }
}

DibScale::DibScale(int* result, Dib* target, const Dib* source, int mode, int aspect_mode) : _mode(mode) {
    *result = 0;
    if (!CheckPair(target, source)) return;
    RefPtr<Dib> matched = MatchFormat(target, source);
    if (matched) {
        // The aspect calculation below reads from, and MatchFormat sets neither value on its copy.
        matched->SetAspectRatio(source->GetAspectRatio(), true);
        matched->SetUserValue(source->GetUserValue());
    }
    const Dib* from = matched ? matched.Get() : source;
    const double wt = target->Width();
    const double ht = target->Height();
    // j is the width to height ratio, in target pixels, that shows the source in its own shape; i
    // compares it with the target's. A 16:9 source on a 720x480 target of 4:3 gives j = 1.5 /
    // 1.333 * 1.778 = 2.0 and i = 2.0 / 1.5 = 1.333.
    const double j = ((wt / ht) / target->GetAspectRatio()) * from->GetAspectRatio();
    const double i = j / (wt / ht);
    static constexpr int kScaler[9][2] = {{0, 0}, {-1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {30, 0}, {64, 0}, {40, 1}};
    auto scale = [&](Dib* into) {
        if (mode == 1 || mode < 0 || mode > 8) {
            if (mode == 1) Bilinear(into, from);
            else if (!ScaleImage(into, from, 0, 0)) Bilinear(into, from);
            return;
        }
        if (!ScaleImage(into, from, kScaler[mode][0], kScaler[mode][1])) {
            TracePrintf("DibScale: the image scaler refused the job, scaling bilinear\n");
            Bilinear(into, from);
        }
    };
    if ((aspect_mode != 3 && aspect_mode != 4) || (i >= 0.99 && i <= 1.01)) {
        scale(target);
    } else {
        int w = target->Width();
        int h = target->Height();
        // Aspect mode 3 shrinks one side so that the whole source fits; aspect mode 4 enlarges the
        // other so that it covers the target. With j = 2.0 on 720x480, the first takes h = 720 / 2
        // = 360 and the second w = 480 * 2 = 960.
        if (i < 0.99) {
            if (aspect_mode == 3) w = static_cast<int>(ht * j);
            else if (aspect_mode == 4) h = static_cast<int>(wt / j);
        } else {
            if (aspect_mode == 3) h = static_cast<int>(wt / j);
            else if (aspect_mode == 4) w = static_cast<int>(ht * j);
        }
        Dib work;
        if (w <= 0 || h <= 0 || !work.Create(w, h, target->BitCount())) return;
        work.SetAspectRatio(target->GetAspectRatio(), true);
        work.SetUserValue(target->GetUserValue());
        scale(&work);
        if (aspect_mode == 3) {
            // Clears the bars first; at 720x360 the picture then lands 60 rows down on a 480-row
            // target.
            target->Set(0);
            const RECT at{(target->Width() - w) / 2, (target->Height() - h) / 2, (target->Width() - w) / 2 + w,
                          (target->Height() - h) / 2 + h};
            target->Copy(&work, &at);
        } else if (aspect_mode == 4) {
            // Centres the cut: of 960 columns, 120 are skipped on the left.
            const POINT from_point{(w - target->Width()) / 2, (h - target->Height()) / 2};
            target->Copy(&work, nullptr, &from_point);
        }
    }
    if (source->BitCount() == 32 && target->BitCount() == 32) target->SetHasAlpha(source->HasAlpha());
    *result = 1;
}

void DibScale::Nearest(Dib* target, const Dib* source) {
    _total = target->Height();
    // 16.16 steps: 480 rows to 240 give 131072, so output row y takes source row 2y.
    const long long ystep = static_cast<long long>(source->Height()) * 65536 / target->Height();
    const long long xstep = static_cast<long long>(source->Width()) * 65536 / target->Width();
    const int size = target->PixelSize();
    for (int y = 0; y < target->Height(); ++y) {
        const BYTE* src = source->RowAddress(static_cast<int>((y * ystep) >> 16));
        BYTE* dst = target->RowAddress(y);
        for (int x = 0; x < target->Width(); ++x)
            std::memcpy(dst + x * size, src + ((x * xstep) >> 16) * size, static_cast<std::size_t>(size));
        if (!Step()) return;
    }
}

void DibScale::Bilinear(Dib* target, const Dib* source) {
    _total = target->Height();
    const long long ystep = static_cast<long long>(source->Height()) * 65536 / target->Height();
    const long long xstep = static_cast<long long>(source->Width()) * 65536 / target->Width();
    const int size = target->PixelSize();
    const int sw = source->Width();
    for (int y = 0; y < target->Height(); ++y) {
        const long long r = y * ystep;
        const int row = static_cast<int>(r >> 16);
        const long long fy = r & 0xFFFF;
        const BYTE* top = source->RowAddress(row);
        // The last row is blended with itself, as no row follows it.
        const BYTE* bottom = source->RowAddress(std::min(row + 1, source->Height() - 1));
        BYTE* dst = target->RowAddress(y);
        for (int x = 0; x < target->Width(); ++x) {
            const long long c = x * xstep;
            const int col = static_cast<int>(c >> 16);
            const long long fx = c & 0xFFFF;
            const int next = (x == target->Width() - 1 || col + 1 >= sw) ? col : col + 1;
            for (int k = 0; k < size; ++k) {
                const long long a = top[col * size + k], b = top[next * size + k];
                const long long cc = bottom[col * size + k], d = bottom[next * size + k];
                long long v;
                // On a whole source row the row below has no weight, so the blend is horizontal
                // only.
                if (fy != 0) {
                    if (a == b && b == cc && cc == d) {
                        v = a;
                    } else {
                        // t and u are the upper and lower rows blended across, still in 16.16.
                        // Upper 0 and 100, lower 100 and 200, halfway both ways: t is 50, u is
                        // 150, and the result is 100.
                        const long long t = fx * (b - a) + a * 65536;
                        const long long u = fx * (d - cc) + cc * 65536;
                        v = ((((u - t + 0x8000) >> 16) * fy) + t + 0x8000) >> 16;
                    }
                } else {
                    v = a != b ? a - ((fx * (a - b) + 0x7FFF) >> 16) : a;
                }
                dst[x * size + k] = static_cast<BYTE>(Clamp255(static_cast<int>(v)));
            }
        }
        if (!Step()) return;
    }
}

// Shrinks a line that holds at least one sample to the length of out. It halves until the
// remaining reduction is at most 2 and then mixes the last level with the next one down.
void DibScale::Resample(const std::vector<int>& s, std::vector<int>& out) {
    const std::size_t n = s.size();
    const std::size_t m = out.size();
    const int first = s[0];
    if (std::all_of(s.begin(), s.end(), [first](int v) { return v == first; })) {
        std::fill(out.begin(), out.end(), first);
        return;
    }
    long long d = static_cast<long long>(n) * 65536 / static_cast<long long>(m);
    std::vector<int> fine = s;
    // 1000 samples to 150 is a reduction of 6.67: two halvings leave 250 samples and 1.67.
    while (d > 2 * 65536) {
        fine = Halve(fine);
        d /= 2;
    }
    // An exact factor of two needs one more halving and no mixing; 720 to 180 arrives here after
    // one pass of the loop.
    if (d == 2 * 65536) {
        std::vector<int> half = Halve(fine);
        for (std::size_t i = 0; i < m; ++i) out[i] = half[std::min(i, half.size() - 1)];
        return;
    }
    const std::vector<int> coarse = Halve(fine);
    auto interpolate = [](const std::vector<int>& line, long long pos) {
        const std::size_t last = line.size() - 1;
        const std::size_t k = std::min(static_cast<std::size_t>(pos >> 16), last);
        const long long f = pos & 0xFFFF;
        const long long a = line.data()[k];
        const long long b = line.data()[std::min(k + 1, last)];
        return a * 65536 + (b - a) * f;
    };
    int* to = out.data();
    for (std::size_t i = 0; i < m; ++i) {
        const long long e = static_cast<long long>(i) * d;
        const long long f = interpolate(fine, e);
        // coarse holds half as many samples, so the same place lies at half the position.
        const long long c = interpolate(coarse, e / 2);
        // The fraction of d places the output between the levels: 720 to 480 gives d = 1.5, so
        // half of the difference from fine to coarse is added.
        to[i] = static_cast<int>((f + ((c - f + 0x8000) >> 16) * (d & 0xFFFF) + 0x8000) >> 16);
    }
}

void DibScale::Separable(Dib* target, const Dib* source, int mode) {
    if (target->Width() == source->Width() && target->Height() == source->Height()) {
        target->Copy(source);
        return;
    }
    const int size = target->PixelSize();
    // Enlarging weighs the same input samples for every line of a pass, so the weights are worked
    // out once a pass; reducing goes line by line through the halving kernel.
    const bool wider = target->Width() >= source->Width();
    const bool taller = target->Height() >= source->Height();
    auto horizontal = [&](Dib* into) {
        const int sw = source->Width();
        const int tw = into->Width();
        const TapPlan plan =
            wider ? EnlargePlan(static_cast<std::size_t>(sw), static_cast<std::size_t>(tw), mode) : TapPlan{};
        for (int y = 0; y < into->Height(); ++y) {
            const BYTE* src = source->RowAddress(y);
            BYTE* dst = into->RowAddress(y);
            if (wider) {
                const int* index = plan.index.data();
                const int* weight = plan.weight.data();
                for (int x = 0; x < tw; ++x, index += plan.taps, weight += plan.taps) {
                    for (int k = 0; k < size; ++k) {
                        int sum = 0;
                        for (int t = 0; t < plan.taps; ++t) sum += weight[t] * src[index[t] * size + k];
                        dst[x * size + k] = static_cast<BYTE>(Clamp255(Settle(sum)));
                    }
                }
            } else {
                // The line buffers are members, so their storage is reused from row to row.
                // Resample takes the output length from _line_out, which is why it is sized first.
                _line_in.resize(static_cast<std::size_t>(sw));
                _line_out.resize(static_cast<std::size_t>(tw));
                int* line_in = _line_in.data();
                const int* line_out = _line_out.data();
                for (int k = 0; k < size; ++k) {
                    for (int x = 0; x < sw; ++x) line_in[x] = src[x * size + k];
                    Resample(_line_in, _line_out);
                    for (int x = 0; x < tw; ++x) dst[x * size + k] = static_cast<BYTE>(Clamp255(line_out[x]));
                }
            }
            if (!Step()) return false;
        }
        return true;
    };
    // With equal heights the horizontal pass writes straight to the target and no second pass is
    // needed.
    if (target->Height() == source->Height()) {
        _total = target->Height();
        horizontal(target);
        return;
    }
    Dib wide;
    if (!wide.Create(target->Width(), source->Height(), target->BitCount())) return;
    // The bytes in between are grey levels, so an 8-bit picture needs a grey palette.
    if (target->BitCount() == 8) wide.SetPaletteRamp(256, 0, 0xFFFFFF);
    // The second pass reports once a row when enlarging and once a column when reducing, so the
    // total depends on the direction.
    _total = source->Height() + (taller ? target->Height() : target->Width());
    if (!horizontal(&wide)) return;
    std::vector<const BYTE*> rows(static_cast<std::size_t>(wide.Height()));
    for (int y = 0; y < wide.Height(); ++y) rows[y] = wide.RowAddress(y);
    const int th = target->Height();
    const int bytes = target->Width() * size;
    if (taller) {
        // Row by row: each output row is the weighted sum of a few whole input rows.
        const TapPlan plan = EnlargePlan(rows.size(), static_cast<std::size_t>(th), mode);
        std::vector<int> sums(static_cast<std::size_t>(bytes));
        int* sum = sums.data();
        const int* index = plan.index.data();
        const int* weight = plan.weight.data();
        for (int y = 0; y < th; ++y, index += plan.taps, weight += plan.taps) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int t = 0; t < plan.taps; ++t) {
                const BYTE* row = rows[index[t]];
                for (int b = 0; b < bytes; ++b) sum[b] += weight[t] * row[b];
            }
            BYTE* dst = target->RowAddress(y);
            for (int b = 0; b < bytes; ++b) dst[b] = static_cast<BYTE>(Clamp255(Settle(sum[b])));
            if (!Step()) return;
        }
        return;
    }
    std::vector<BYTE*> out_rows(static_cast<std::size_t>(th));
    for (int y = 0; y < th; ++y) out_rows[y] = target->RowAddress(y);
    // Sized for columns now; the pointers below are taken afterwards because resize may move the
    // storage.
    _line_in.resize(rows.size());
    _line_out.resize(static_cast<std::size_t>(th));
    int* line_in = _line_in.data();
    const int* line_out = _line_out.data();
    const BYTE* const* in_rows = rows.data();
    BYTE* const* to_rows = out_rows.data();
    const int sh = wide.Height();
    for (int x = 0; x < target->Width(); ++x) {
        for (int k = 0; k < size; ++k) {
            const int at = x * size + k;
            for (int y = 0; y < sh; ++y) line_in[y] = in_rows[y][at];
            Resample(_line_in, _line_out);
            for (int y = 0; y < th; ++y) to_rows[y][at] = static_cast<BYTE>(Clamp255(line_out[y]));
        }
        if (!Step()) return;
    }
}

bool ScaleImage(Dib* target, const Dib* source, int /*quality*/, int /*flags*/) {
    if (!target || !source || !target->IsValid() || !source->IsValid()) return false;
    if (target->BitCount() != source->BitCount() || (target->BitCount() != 24 && target->BitCount() != 32)) return false;
    // Run-length and FOURCC pictures are refused, as the filters address plain rows of pixels; on
    // a false result DibScale falls back to bilinear.
    if (target->Compression() != BI_RGB || source->Compression() != BI_RGB) return false;
    // Reducing halves through the seven-tap kernel and blends the two levels; enlarging takes the 8-tap filter.
    DibScale job(target, source, 4);
    (void)job;
    return true;
}

}  // namespace fw
