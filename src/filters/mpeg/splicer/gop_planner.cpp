/*
 * Collects coded frames in decode order and hands them out one GOP at a time, each with the number
 * of frames it should last so that output keeps pace with the timed input frames. Add queues
 * frames and keeps their times as anchors; Next takes a complete GOP, compares its end at the
 * nominal rate with the anchors, and passes, cuts or extends it. _anchor_index and _output_time
 * tie an input index to an output time, and each GOP taken moves both on, so a rounding left by
 * one GOP is seen by the next.
 */
#include "filters/mpeg/splicer/gop_planner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace fw::mpeg {
namespace {

constexpr int64_t kUnits = 10000000;   // 100 ns per second
constexpr int64_t kSyncSlack = 100;    // 10 microseconds

// Rounds toward minus infinity, where plain division rounds toward zero: -1 over 2 gives -1, not
// 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// Flags k of n positions, evenly spaced and roughly centred. For k = 2, n = 10 the step is 5 and
// the start 1, so 1 and 6 are set. Above half, the gaps are spaced instead: k = 8 clears 1 and 6.
std::vector<bool> SpreadPositions(int k, int n) {
    std::vector<bool> taken(size_t(std::max(n, 0)), k >= n);
    if (k >= n || n <= 0 || k <= 0) return taken;
    if (k > n / 2) {
        const int m = n - k;
        const int b = n / m;
        const int start = std::max(0, (n - b * (m - 1)) / 2 - 1);
        taken.assign(size_t(n), true);
        for (int j = 0; j < m; ++j) {
            const int at = std::min(n - 1, start + j * b);
            taken[size_t(at)] = false;
        }
    } else {
        const int b = n / k;
        const int start = std::max(0, (n - b * (k - 1)) / 2 - 1);
        for (int j = 0; j < k; ++j) taken[size_t(std::min(n - 1, start + j * b))] = true;
    }
    return taken;
}

void GopPlanner::SetRate(int64_t numerator, int64_t denominator) {
    // Both values serve as divisors in the conversions below, so a zero or negative one leaves the
    // previous rate in force.
    if (numerator > 0 && denominator > 0) {
        _num = numerator;
        _den = denominator;
    }
}

void GopPlanner::Reset() {
    _frames.clear();
    _anchors.clear();
    _anchor_index = -1;
    _output_time = 0;
    _have_anchor = false;
}

int64_t GopPlanner::FrameDuration() const { return kUnits * _den / _num; }
int64_t GopPlanner::TimeToFrame(int64_t time) const { return FloorDiv(time * _num, kUnits * _den); }
// Multiplies before dividing, so the fraction lost stays below one unit however long the span;
// adding up FrameDuration would drift at rates such as 30000/1001.
int64_t GopPlanner::FrameToTime(int64_t frame) const { return frame * kUnits * _den / _num; }

void GopPlanner::Log(const char* format, int64_t value) const {
    if (!_log) return;
    char line[160];
    // The format may hold at most one conversion, and it must be %lld.
    std::snprintf(line, sizeof(line), format, static_cast<long long>(value));
    _log(line);
}

void GopPlanner::Add(PlannedFrame frame) {
    if (frame.time >= 0) {
        // A negative time means the frame has none. The first timed frame sets the base pair;
        // later ones wait in _anchors until Next reaches them.
        if (!_have_anchor) {
            _have_anchor = true;
            _anchor_index = frame.index;
            _output_time = frame.time;
        } else {
            _anchors.emplace_back(frame.index, frame.time);
        }
    }
    _frames.push_back(std::move(frame));
}

bool GopPlanner::MarkEnd() {
    // Next leaves an unfinished GOP queued, so the mark can still go on its last frame and release
    // it.
    if (_frames.empty()) return false;
    _frames.back().end_of_stream = true;
    return true;
}

int64_t GopPlanner::AnchorTime(int64_t index) {
    // Linear between the anchors around `index`, at the nominal rate past the last one.
    std::pair<int64_t, int64_t> before{_anchor_index, _output_time};
    for (const auto& a : _anchors) {
        if (a.first == index) return a.second;
        if (a.first < index) {
            before = a;
            continue;
        }
        const long double f = (long double)(index - before.first) / (long double)(a.first - before.first);
        return before.second + int64_t((long double)(a.second - before.second) * f);
    }
    return before.second + FrameToTime(index - before.first);
}

bool GopPlanner::Next(PlannedGop* gop) {
    if (_frames.empty()) return false;
    // The GOP runs up to the next I frame, or to a frame that ends the stream.
    size_t a = 0;
    bool found = false;
    for (size_t i = 0; i < _frames.size(); ++i) {
        if (i > 0 && _frames[i].kind == kFrameI) {
            a = i;
            found = true;
            break;
        }
        if (_frames[i].end_of_stream) {
            a = i + 1;
            found = true;
            break;
        }
    }
    if (!found) return false;
    const int A = int(a);

    int64_t bytes = 0;
    int highest = -1;
    std::set<int> seen;
    bool unique = true;
    for (size_t i = 0; i < a; ++i) {
        bytes += int64_t(_frames[i].bytes.size());
        highest = std::max(highest, _frames[i].temporal_reference);
        unique = seen.insert(_frames[i].temporal_reference).second && unique;
    }
    if (!unique) Log("v--- found repeated temporal references");
    // The frame table has room for this many display positions; a longer GOP is bounded.
    const int C = std::min(std::max(A, highest + 1), std::max(A, tlvnSplicer::kTableEntries));
    const int64_t first_index = _frames.front().index;
    // Indices that jump ahead mean missing input frames; output time crosses the gap at the
    // nominal rate.
    if (first_index > _anchor_index) {
        _output_time += FrameToTime(first_index - _anchor_index);
        _anchor_index = first_index;
    }
    bool clean = unique && C == A;
    if (unique && C != A) Log("v--- need to extend GOP due to temporal references (probably lacking frames in GOP)");

    const int64_t D = FrameDuration();
    const int64_t T0 = _output_time;
    const int64_t t_end = T0 + FrameToTime(C);
    const auto frames_between = [&](int64_t to) { return TimeToFrame(to) - TimeToFrame(T0); };
    int64_t K = C;
    std::vector<int32_t> table(size_t(std::min(C, tlvnSplicer::kTableEntries)), 0);
    if (!_anchors.empty()) {
        const int64_t n = _anchors.front().first;
        const int64_t target = _anchor_index + A;
        if (n <= target) {
            // Must be read before the anchors up to target are dropped, since it interpolates
            // between them.
            const int64_t ts = AnchorTime(target);
            while (!_anchors.empty() && _anchors.front().first <= target) _anchors.pop_front();
            if (ts + D / 2 < t_end) {
                // The half frame rounds to the nearest picture. At 25 fps with T0 = 0, a 12-frame
                // GOP and ts = 4000000, 4200000 gives K = 10.
                const int64_t w = frames_between(ts + D / 2);
                K = std::min<int64_t>(w, A);
                if (w < A) Log("v--- have to cut GOP, due to sync sample @TS %lld", ts);
                clean = clean && K == A;
            } else if (ts > t_end + D) {
                K = frames_between(ts - D / 2);
                Log("v--- have to extend GOP, due to sync sample @TS %lld", ts);
                clean = false;
            }
        } else {
            const int64_t front_time = _anchors.front().second;
            // This anchor lies beyond the GOP, so it stays queued; the GOP is cut only if one more
            // frame after it would overrun the anchor's time.
            if (t_end + D > front_time + kSyncSlack) {
                K = std::min<int64_t>(A, frames_between(front_time - D / 2));
                Log("v--- have to cut GOP, due to sync sample @TS %lld", front_time);
                clean = false;
            }
        }
    }
    K = std::max<int64_t>(K, 0);
    if (K > C && C > 1) {
        // Repeats: an even share before every position, the rest spread over the GOP.
        const int64_t extra = K - C;
        const int64_t share = extra / C;
        const std::vector<bool> spread = SpreadPositions(int(extra - share * C), C);
        int32_t before = 0;
        for (int i = 0; i < int(table.size()); ++i) {
            // Entry i counts the repeats before position i, not its own. With C = 12 and K = 15,
            // positions 1, 5 and 9 are chosen and the table reads 0 0 1 1 1 1 2 2 2 2 3 3.
            table[size_t(i)] = int32_t(i * share) + before;
            if (spread[size_t(i)]) ++before;
        }
    }

    // The chosen frames in decode order.
    std::vector<bool> keep(a, true);
    if (K < A) {
        std::vector<size_t> is, ps, bs;
        for (size_t i = 0; i < a; ++i)
            (_frames[i].kind == kFrameI ? is : _frames[i].kind == kFrameP ? ps : bs).push_back(i);
        keep.assign(a, false);
        const int k = int(K);
        const auto take_spread = [&](const std::vector<size_t>& list, int count) {
            const std::vector<bool> chosen = SpreadPositions(count, int(list.size()));
            for (size_t j = 0; j < list.size(); ++j)
                if (chosen[j]) keep[list[j]] = true;
        };
        // B frames go first because no other picture is predicted from them.
        if (int(is.size()) >= k) {
            take_spread(is, k);
        } else if (int(is.size() + ps.size()) < k) {
            for (size_t i : is) keep[i] = true;
            for (size_t i : ps) keep[i] = true;
            take_spread(bs, k - int(is.size() + ps.size()));
        } else {
            for (size_t i : is) keep[i] = true;
            // P frames are kept from the front, as each is predicted from the one before; a hole
            // would spoil those after it.
            for (int j = 0; j < k - int(is.size()); ++j) keep[ps[size_t(j)]] = true;
        }
    }

    tlvnSplicer::SpliceGopDescriptor& d = gop->descriptor;
    d = tlvnSplicer::SpliceGopDescriptor{};
    d.size = 340;
    d.version = 1;
    d.kind = tlvnSplicer::kSampleVideo;
    d.count = int32_t(K);
    d.first = -1;  // with `last`, the 64-bit -1 at 16
    d.last = -1;
    d.list_offset = 0;
    d.flags = uint32_t(clean ? kGopAsIs : kGopEncode);
    d.field_order = uint32_t(_field_order);
    if (K > A) {
        d.flags = uint32_t(kGopRepeat);
        d.table_tag = tlvnSplicer::kTableTag;
    }
    d.table_bytes = uint32_t(4 + 4 * table.size());
    std::copy(table.begin(), table.end(), d.table);

    gop->bytes.clear();
    gop->bytes.reserve(size_t(bytes));
    gop->last = false;
    for (size_t i = 0; i < a; ++i) {
        if (keep[i]) gop->bytes.insert(gop->bytes.end(), _frames[i].bytes.begin(), _frames[i].bytes.end());
        // Tested outside the keep check, so the end of the stream is reported even when its frame
        // was dropped.
        if (_frames[i].end_of_stream) gop->last = true;
    }
    d.bytes = uint32_t(gop->bytes.size());
    _frames.erase(_frames.begin(), _frames.begin() + ptrdiff_t(a));
    // Output advances by the K frames planned, input by the A frames consumed; the difference is
    // what brings the two back in step.
    if (K > 0) _output_time += FrameToTime(K);
    _anchor_index += A;
    return true;
}

}  // namespace fw::mpeg
