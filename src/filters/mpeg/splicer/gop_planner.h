#pragma once

// The splicer filter's GOP planning: the video input's frames in decode order, with the times of
// the sync samples that started some of them, are cut into GOPs; each GOP is fitted to the next
// sync time by dropping frames when it runs past it and repeating frames when it falls short, and
// leaves with the descriptor that tells the splice engine what to make of it.
//
// Not thread-safe: the video pin guards it with its collector lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_splice.h"

namespace fw::mpeg {

// Frame kinds.
inline constexpr int kFrameI = 1;
inline constexpr int kFrameP = 2;
inline constexpr int kFrameB = 6;

// Descriptor flags.
inline constexpr int32_t kGopAsIs = 8;
inline constexpr int32_t kGopEncode = 8 + 16;
inline constexpr int32_t kGopRepeat = 8 + 16 + 32;

struct PlannedFrame {
    int64_t index = 0;
    std::vector<uint8_t> bytes;
    int kind = kFrameI;
    int temporal_reference = 0;
    int64_t time = -1;  // 100 ns; -1 without a sync time
    bool end_of_stream = false;
    bool sequence_header = false;
};

struct PlannedGop {
    tlvnSplicer::SpliceGopDescriptor descriptor;
    std::vector<uint8_t> bytes;  // the chosen frames in decode order
    bool last = false;           // it held the frame that ended the stream
};

// Selects k of n positions spread evenly (all when k >= n).
std::vector<bool> SpreadPositions(int k, int n);

class GopPlanner {
public:
    using LogLine = std::function<void(const std::string& line)>;

    // Frame rate as numerator / denominator frames per second.
    void SetRate(int64_t numerator, int64_t denominator);
    void SetFieldOrder(int32_t field_order) { _field_order = field_order; }
    void SetLog(LogLine log) { _log = std::move(log); }
    void Reset();

    // A frame arrives; a frame with a time becomes a time anchor.
    void Add(PlannedFrame frame);
    // Marks the newest frame as the last; false when there is none.
    bool MarkEnd();
    bool Empty() const { return _frames.empty(); }
    size_t Frames() const { return _frames.size(); }

    // The next GOP, when its end is known (the next I frame or the end of the stream has come).
    bool Next(PlannedGop* gop);

    int64_t FrameDuration() const;  // 100 ns, rounded down
    int64_t TimeToFrame(int64_t time) const;  // floored
    int64_t FrameToTime(int64_t frame) const;

private:
    int64_t AnchorTime(int64_t index);
    void Log(const char* format, int64_t value = 0) const;

    std::deque<PlannedFrame> _frames;
    std::deque<std::pair<int64_t, int64_t>> _anchors;  // frame index, time
    int64_t _anchor_index = -1;
    int64_t _output_time = 0;
    bool _have_anchor = false;
    int64_t _num = 25, _den = 1;
    int32_t _field_order = 0;
    LogLine _log;
};

}  // namespace fw::mpeg
