/*
 * Reads an MPEG video stream header by header, gives every accepted picture a time and, depending
 * on the mode, measures the stream, finds or hands out single frames, or writes them to a sink.
 * Run loops over NextElement and passes sequence, group and picture headers to their handlers,
 * which share the counters, base_time and the frame being gathered. A picture's time is base_time
 * plus its place in the group, so the group must be dated before its pictures. A frame handed out
 * stays in the input until the next Run releases it.
 */
#include "filters/demux/video_frame_parser.h"

#include <algorithm>
#include <cstring>

namespace fw::demux {

namespace {

constexpr uint32_t kMaxHeaderBytes = 1024;
constexpr uint32_t kMinSize = 16;
constexpr uint32_t kMaxWidth = 1920;
constexpr uint32_t kMaxHeight = 1088;
constexpr uint32_t kB = 3;

}  // namespace

CMPEGVideoFrameParser::CMPEGVideoFrameParser(ByteRing* input, bool time_stamps)
    : CVideoParser(input), _time_stamps(time_stamps) {
    first_time = 0;
    last_time = kNoTime;
}

CMPEGVideoFrameParser::CMPEGVideoFrameParser(ByteRing* input, IStream* source, bool time_stamps)
    : CVideoParser(input, source), _time_stamps(time_stamps) {
    first_time = 0;
    last_time = kNoTime;
}

// Length of n pictures in 100 ns units: 400,000 for one at 25 per second. Multiplying before
// dividing keeps rounding from adding up: at 30000/1001 one picture gives 333,666 but three give
// 1,001,000. Until a rate is set, that is with numerator 0, a picture counts as one second.
int64_t CMPEGVideoFrameParser::Pictures(int64_t n) const {
    int64_t t = n * 10000000;
    if (_rate_numerator != 0 && _rate_numerator != _rate_denominator)
        t = t * static_cast<int64_t>(_rate_denominator) / static_cast<int64_t>(_rate_numerator);
    return t;
}

// With group_count at 0 the next kNextFrame run starts afresh instead of resuming inside a group.
void CMPEGVideoFrameParser::AbortParse() {
    std::lock_guard hold(_lock);
    group_count = picture_index = sequence_count = gop_parity = frame_offset = 0;
    base_time = 0;
}

void CMPEGVideoFrameParser::GetVideoState(MPEGVideoParserState* out) {
    std::lock_guard hold(_lock);
    *out = static_cast<const MPEGVideoParserState&>(*this);
}

// gop_parity is updated when Run ends, so during a run this still names the slot chosen before,
// not the one HandlePicture may be filling.
PositionRecord CMPEGVideoFrameParser::CurrentGopRecord() {
    std::lock_guard hold(_lock);
    return gop_records[gop_parity & 1];
}

// An entry without a PTS counts as no stamp at all.
bool CMPEGVideoFrameParser::CoveringStamp(uint64_t position, TimeStampEntry* entry, uint64_t* offset) {
    return LookupTimeStamp(position, entry, offset) && entry->pts != kNoTime;
}

// Marks the start of a frame at the first of its headers; later calls change nothing. With a
// sequence header at 1000, a group at 1140 and a picture at 1148, the frame starts at 1000. The
// anchor is the place to return to: the stamp's anchor and offset if there is one, otherwise the
// position itself.
void CMPEGVideoFrameParser::Gather(RunContext& run, uint64_t position) {
    if (_gathering) return;
    _gathering = true;
    _gather_start = position;
    TimeStampEntry stamp{};
    uint64_t offset = 0;
    if (_time_stamps && LookupAnchor(position, &stamp, &offset)) {
        _gather_anchor.anchor_offset = offset;
        _gather_anchor.anchor_position = stamp.anchor;
    } else {
        _gather_anchor.anchor_offset = 0;
        _gather_anchor.anchor_position = position;
    }
    if (run.collect) _hold_from = position;
}

void CMPEGVideoFrameParser::DropGathered(uint64_t end) {
    _gathering = false;
    _hold_from = UINT64_MAX;
    ReleaseUpTo(end);
}

// Profile, level and bit rate are not compared, so a change in those alone leaves the published
// format and the header copy as they were.
bool CMPEGVideoFrameParser::SameFormat() const {
    const AspectRatio aspect = GetAspectRatio();
    const FrameRate rate = GetFrameRate();
    return _sequence.horizontal_size == width && _sequence.vertical_size == height && rate.numerator == rate_numerator &&
           rate.denominator == rate_denominator && aspect.x == aspect_x && aspect.y == aspect_y &&
           _sequence.mpeg2 == mpeg2;
}

void CMPEGVideoFrameParser::HandleSequence(RunContext& run, uint64_t position, uint32_t size) {
    std::unique_lock hold(_lock);
    // Whatever was gathered before belongs to no complete frame; dropping it first makes the new
    // frame start at this header.
    DropGathered(position);
    Gather(run, position);
    if (_time_stamps) {
        TimeStampEntry stamp{};
        // HandleGroup keeps this stamp for a group without its own only while _span is 0, that is,
        // before any picture has been counted.
        _group_stamp = CoveringStamp(position, &stamp, nullptr) ? stamp.pts : kNoTime;
    }
    const uint32_t w = _sequence.horizontal_size;
    const uint32_t h = _sequence.vertical_size;
    if (size > kMaxHeaderBytes || w < kMinSize || h < kMinSize || w > kMaxWidth || h > kMaxHeight) {
        // Its bytes stay gathered with the next frame; nothing else changes.
        Skip(size);
        run.first_element = false;
        return;
    }
    if (SameFormat()) {
        Skip(size);
    } else {
        format_changed = 1;
        const FrameRate rate = GetFrameRate();
        const AspectRatio aspect = GetAspectRatio();
        rate_numerator = _rate_numerator = rate.numerator;
        rate_denominator = _rate_denominator = rate.denominator;
        width = w;
        height = h;
        aspect_x = aspect.x;
        aspect_y = aspect.y;
        profile = _sequence.profile;
        level = _sequence.level;
        progressive_sequence = _sequence.progressive_sequence;
        // The header gives the bit rate in units of 400 bits per second: 15,000 means 6,000,000.
        bit_rate = _sequence.bit_rate_value * 400;
        mpeg2 = _sequence.mpeg2;
        // CopyBytes also moves the reader past the header, as Skip does in the other branch.
        header_length = static_cast<uint32_t>(CopyBytes(header, size));
    }
    ++sequence_count;
    picture_index = 0;
}

void CMPEGVideoFrameParser::HandleGroup(RunContext& run, uint64_t position, uint32_t size) {
    const bool first_of_resumed_run = run.first_element && run.resumed;
    if (run.restarted && !run.picture_seen) {
        // The saved state already stands in this group: the restart begins at the frame that the
        // last run found, and this is that frame's own group header (or one before it).
        open_gop = _gop.closed_gop == 0 ? 1 : 0;
        Gather(run, position);
        Skip(size);
        return;
    }
    // Without a sequence header the picture rate is unknown and the group cannot be dated.
    // group_count stays 0, which makes HandlePicture drop its pictures.
    if (run.mode == mode::kFirstScan && sequence_count == 0) {
        Skip(size);
        picture_index = 0;
        _first_i_seen = false;
        _span = 0;
        return;
    }
    if (!_time_stamps) {
        const TimeCodeTime tc = GetTimeCodeTime(Pictures(1));
        base_time = tc.time;
        frame_offset = tc.pictures;
        drop_frame = tc.drop_frame;
    } else {
        TimeStampEntry stamp{};
        if (CoveringStamp(position, &stamp, nullptr)) {
            _group_stamp = stamp.pts;
        } else if (_span > 0) {
            _group_stamp = kNoTime;
        }
        if (_group_stamp == kNoTime && base_time != kNoTime) {
            // No stamp for this group, so it follows on from the last one: a span of 12 pictures
            // at 25 per second moves the base by 4,800,000.
            base_time += Pictures(_span);
            frame_offset = 0;
        }
    }
    open_gop = _gop.closed_gop == 0 ? 1 : 0;
    Gather(run, position);
    // A group header that opens a resumed run is not counted, so group_count & 1 still selects the
    // same entry of gop_records.
    if (!first_of_resumed_run) ++group_count;
    Skip(size);
    if (run.mode == mode::kProbe && !_time_stamps) {
        result = kGroupMarker;
        record.anchor_offset = 0;
        record.anchor_position = position;
        record.size = size;
        record.time = base_time + Pictures(frame_offset);
        frame_start = record.time;
        frame_end = record.time + Pictures(1);
        run.stop = true;
        return;
    }
    picture_index = 0;
    _first_i_seen = false;
    _span = 0;
}

void CMPEGVideoFrameParser::HandlePicture(RunContext& run, uint64_t position, uint32_t size) {
    const uint32_t r = _picture.temporal_reference;
    const uint32_t c = _picture.coding_type;
    const bool preroll = position < _command.start_position + _command.skip_window;
    if (preroll && run.restarted) {
        // Before the frame the restart aims at: the saved state has counted it already.
        Gather(run, position);
        Skip(size);
        DropTimeStamps(position);
        DropGathered(Position());
        return;
    }
    run.picture_seen = true;
    if (_time_stamps && !preroll) {
        TimeStampEntry stamp{};
        if (CoveringStamp(position, &stamp, nullptr)) {
            // The stamp dates this picture, the base dates reference 0: a stamp of 5,000,000 on
            // reference 2 at 25 per second gives 4,200,000.
            base_time = stamp.pts - Pictures(r);
            frame_offset = 0;
        } else if (picture_index == 0 && _group_stamp != kNoTime) {
            base_time = _group_stamp - Pictures(r);
        }
    }
    _span = std::max(_span, c == kB ? r + 2 : r + 1);
    Gather(run, position);
    Skip(size);
    const uint64_t end = Position();
    // Comes after the lookups above, which still need the stamps at this position.
    DropTimeStamps(position);

    // Pictures that cannot be dated or lie before the wanted start are dropped, yet picture_index
    // counts them to keep the decoding order right.
    if (preroll || group_count == 0 || base_time == kNoTime) {
        DropGathered(end);
        ++picture_index;
        return;
    }

    std::unique_lock hold(_lock);
    const int64_t p = base_time + Pictures(frame_offset + r);
    const int64_t s = base_time + Pictures(frame_offset + picture_index);
    int64_t e = base_time + Pictures(frame_offset + picture_index + 1);
    PositionRecord frame = _gather_anchor;
    frame.time = p;
    frame.size = static_cast<uint32_t>(end - _gather_start);
    PositionRecord& gop = gop_records[group_count & 1];
    if (c == 1 && !_first_i_seen) {
        gop = frame;
        _first_i_seen = true;
    } else if (_first_i_seen && p < gop.time) {
        const int64_t pull = e - s + p - gop.time;
        if (pull > 0) e -= pull;
    }
    if (c != kB) {
        _last_anchor_reference = r;
        _last_anchor_time = p;
    }
    top_field_first = _picture.top_field_first;

    bool deliver = run.collect && run.mode != mode::kProbe;
    bool stop_here = false;
    auto take_result = [&](uint32_t type) {
        result = type;
        record = frame;
        frame_start = s;
        frame_end = e;
        temporal_reference = r;
    };
    switch (run.mode) {
    case mode::kFirstScan:
    case mode::kRefindFirst:
        if (group_count == 1) {
            if (result == 0 || p < first_time) {
                first_time = p;
                take_result(c);
            }
        }
        ++picture_index;
        break;
    case mode::kLastScan:
    case mode::kDemultiplex:
    case mode::kNextFrame: {
        const int64_t one = Pictures(1);
        if (c == kB) {
            // Before any I or P picture there is no anchor to end at: the picture's own time serves.
            const bool own = picture_index < _last_anchor_reference || _last_anchor_time == kNoTime;
            const int64_t x = own ? p + one : _last_anchor_time + one;
            last_time = last_time == kNoTime ? x - 1 : std::max(last_time, x - 1);
        } else if (r <= picture_index) {
            last_time = last_time == kNoTime ? p + one - 1 : std::max(last_time, p + one - 1);
        }
        ++picture_index;
        if (run.mode == mode::kNextFrame) stop_here = true;
        break;
    }
    case mode::kFindFrame: {
        const int64_t t = _command.target_time;
        if (p <= t && t < p + Pictures(1)) {
            stop_here = true;
        } else if (base_time <= t || r != 0) {
            // No exact hit: a B picture already past the target ends the search, as does the last
            // B picture before its anchor when the target falls in the gap between the two.
            if (c == kB && (t < p || (p < t && r + 1 == _last_anchor_reference && t < _last_anchor_time)))
                stop_here = true;
        } else {
            stop_here = true;
            if (group_count < 2) {
                // The group starts after the target: its first picture stays queued for the next run.
                deliver = false;
                _gathering = false;
                _hold_from = UINT64_MAX;
            }
        }
        // picture_index stays on the picture found, not behind it.
        if (!stop_here) ++picture_index;
        break;
    }
    case mode::kProbe:
        if (c == 1) {
            take_result(kGroupMarker);
            record.time = base_time + Pictures(frame_offset);
            run.stop = true;
        } else {
            ++picture_index;
        }
        break;
    default:
        ++picture_index;
        break;
    }

    if (deliver && _gathering) {
        const uint32_t length = frame.size;
        const uint8_t* bytes = _input->PeekContiguous(length);
        if (bytes != nullptr) {
            if (run.mode == mode::kDemultiplex) {
                if (_command.output_sink != nullptr) {
                    ULONG written = 0;
                    _command.output_sink->Write(bytes, length, &written);
                }
                DropGathered(end);
            } else if (stop_here) {
                take_result(c);
                this->frame = bytes;
                // The caller reads the bytes where they lie in the input; the next Run releases
                // them. Clearing _gathering keeps the cleanup at the end of this run from
                // releasing them early.
                pending_skip = length;
                _gathering = false;
                _hold_from = UINT64_MAX;
                run.stop = true;
            } else {
                DropGathered(end);
            }
        }
    } else if (!run.collect && _gathering) {
        DropGathered(end);
    }
    if (stop_here) run.stop = true;
}

int CMPEGVideoFrameParser::Run() {
    RunContext run;
    run.mode = _command.mode;
    mode = run.mode;
    element_count = 0;
    // Taken before the switch clears the counters, so that the scanning modes can put them back at
    // the end.
    const MPEGVideoParserState saved = *this;
    // A run from a new place knows nothing yet of the group it starts in: a group dated from a
    // picture before it must not be stretched by the span of a group read earlier.
    if (Position() == _command.start_position) _span = 0;
    switch (run.mode) {
    case mode::kFirstScan:
        last_time = kNoTime;
        [[fallthrough]];
    case mode::kRefindFirst:
        group_count = 0;
        sequence_count = 0;
        first_time = 0;
        result = 0;
        break;
    case mode::kDemultiplex:
    case mode::kFindFrame:
        group_count = 0;
        result = 0;
        run.collect = true;
        break;
    case mode::kProbe:
        sequence_count = 0;
        group_count = 0;
        result = 0;
        break;
    case mode::kNextFrame:
        result = 0;
        run.collect = true;
        run.resumed = group_count != 0;
        // Standing at the start position with groups already counted means that the frame found
        // earlier is read again, so its headers must not be counted twice.
        run.restarted = run.resumed && Position() == _command.start_position;
        break;
    default:
        break;
    }
    // The frame handed out by the previous run goes back to the queue.
    if (pending_skip != 0) {
        // Counted from the released position, where the handed-out frame begins, so nothing else
        // may release input between the two runs.
        ReleaseUpTo(ReleasedPosition() + pending_skip);
        pending_skip = 0;
        frame = nullptr;
    }
    _gathering = false;
    _hold_from = UINT64_MAX;

    while (!run.stop) {
        CParseElement* element = nullptr;
        const int64_t found = NextElement(&element);
        if (found < 0) break;
        const uint64_t position = static_cast<uint64_t>(found);
        const uint32_t size = element->record.size;
        if (element == &_sequence) {
            const uint64_t before = sequence_count;
            HandleSequence(run, position, size);
            if (sequence_count == before) continue;  // refused: not counted
        } else if (element == &_gop) {
            HandleGroup(run, position, size);
        } else {
            HandlePicture(run, position, size);
        }
        run.first_element = false;
        ++element_count;
        // The second group header ends these scans, since the first display time is sought in the
        // first group alone.
        if ((run.mode == mode::kFirstScan || run.mode == mode::kRefindFirst) && group_count > 1) break;
        if (run.mode == mode::kLastScan &&
            static_cast<int64_t>(std::max(Position(), record.anchor_position)) >= _command.end_position)
            break;
    }

    if (_gathering) DropGathered(Position());
    if (run.mode == mode::kDemultiplex && _command.output_sink != nullptr) {
        ULONG written = 0;
        // The last call of a demultiplexing run passes a null pointer and length 0, which the sink
        // has to accept.
        _command.output_sink->Write(nullptr, 0, &written);
    }
    std::lock_guard hold(_lock);
    // Modes that move through the stream keep their counters for the next kNextFrame run. The
    // others restore the saved ones, while first_time, last_time and the record keep what the scan
    // found.
    if (run.mode > mode::kLastScan && run.mode != mode::kRefindFirst) {
        gop_parity = group_count & 1;
    } else {
        base_time = saved.base_time;
        frame_offset = saved.frame_offset;
        group_count = saved.group_count;
        picture_index = saved.picture_index;
        sequence_count = saved.sequence_count;
        gop_parity = saved.gop_parity;
    }
    mode = mode::kIdle;
    return 0;
}

}  // namespace fw::demux
