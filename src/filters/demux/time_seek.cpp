/*
 * Turns a target time into the source position of a frame, for audio elementary, video elementary
 * and program streams. Audio is placed by a single estimate from average frame size; the other two
 * keep a bracket of a low and a high point, derive a byte rate from it and probe until the target
 * is close. RunAt then seeks the source and runs the stream's frame parser in kFindFrame mode, and
 * Finish writes the outputs and leaves the source at the frame. Times are in 100 ns units and
 * rates in bytes per second, so products go through milliseconds.
 */
#include "filters/demux/time_seek.h"

#include <algorithm>
#include <cstdlib>

#include "filters/demux/audio_frame_parsers.h"
#include "filters/demux/video_frame_parser.h"

namespace fw::demux {

namespace {

// In 100 ns units 20000000 is two seconds, and the 400000 below is 40 ms, one frame at 25 per
// second.
constexpr int64_t kTwoSeconds = 20000000;
constexpr int64_t kTenSeconds = 100000000;
constexpr int64_t kOneFrameAt25 = 400000;
constexpr uint64_t kMinimumSeekPointDistance = 10000000;
constexpr uint64_t kNarrowestProbe = 0x100000;
// Bounds on the searches, so that a damaged file ends them.
constexpr int kMaxProbes = 64;
constexpr int kMaxPacketProbes = 200;

// The fraction is dropped, so points less than 1 ms apart count as no time apart in RateOf.
int64_t Ms(int64_t time) { return time / 10000; }

struct Point {
    uint64_t position;
    int64_t time;
};

// Bytes per second between two points; `fallback` when they are no time apart.
int64_t RateOf(const Point& low, const Point& high, int64_t fallback) {
    // The test prevents a division by zero and an unsigned wrap when the points are out of order.
    // For example 12600000 bytes over 10 s give 12600000 * 1000 / 10000 = 1260000. The minimum of
    // 1 keeps steps measured in rate from becoming zero.
    const int64_t ms = Ms(high.time - low.time);
    if (ms <= 0 || high.position <= low.position) return fallback;
    return std::max<int64_t>(1, static_cast<int64_t>(high.position - low.position) * 1000 / ms);
}

uint64_t Back(uint64_t position, int64_t bytes, uint64_t floor) {
    if (bytes <= 0) return std::max(position, floor);
    const uint64_t b = static_cast<uint64_t>(bytes);
    // Comparing with floor + b avoids an unsigned wrap: 800 bytes back from 500 with floor 100
    // gives 100.
    return position > floor + b ? position - b : floor;
}

// Runs `stream`'s frame parser in `run_mode` from `position`.
ParserState RunAt(SeekHost& host, CBitstreamParser& parser, uint32_t run_mode, uint64_t position, int64_t target,
                  int64_t end = kNoEnd) {
    uint64_t reached = position;
    ParserState state;
    if (FAILED(host.SeekSource(static_cast<int64_t>(position), 0, &reached))) return state;
    ParserCommand command;
    command.mode = run_mode;
    command.target_time = target;
    // The seek reports where it really landed, and the parser must count from there rather than
    // from the position asked for.
    command.start_position = reached;
    command.end_position = end;
    // A seek reads the source itself, whoever feeds the stream otherwise.
    const uint32_t streaming = parser.SetStreaming(0);
    // The owner's own parser was placed by the seek; restarting it would drop what its ring holds.
    parser.Execute(command, &parser != host.ContainerParser());
    parser.SetStreaming(streaming);
    parser.GetState(&state);
    return state;
}

void WriteOutputs(CElementaryStream& stream, const ParserState& state, bool audio_elementary, FrameState* out) {
    out->current = state.record;
    out->frame_type = state.result;
    // The offset is how far the record's time lies from the frame's start. It is 0 for audio
    // elementary streams or an unknown start, and the duration is 0 unless both ends are known.
    out->time_offset = audio_elementary || state.frame_start == kNoTime ? 0 : state.record.time - state.frame_start;
    out->duration = state.frame_end == kNoTime || state.frame_start == kNoTime
                        ? 0
                        : static_cast<uint64_t>(state.frame_end - state.frame_start);
    out->temporal_reference = state.temporal_reference;
    if (auto* video = dynamic_cast<CMPEGVideoFrameParser*>(stream.GetParser())) {
        out->gop = video->CurrentGopRecord();
        MPEGVideoParserState video_state;
        video->GetVideoState(&video_state);
        out->open_gop = video_state.open_gop;
    }
}

// Outputs, the group start as a seek point for video, and the source left at the frame.
HRESULT Finish(SeekHost& host, CElementaryStream& stream, const ParserState& state, bool audio_elementary,
               FrameState* out) {
    // A failed search returns before the outputs are written or the source is moved.
    if (state.result == 0) return E_FAIL;
    WriteOutputs(stream, state, audio_elementary, out);
    // The group start is remembered so that a later seek near it can begin there, through
    // FindNearest, instead of probing.
    if (stream.Kind() == kind::kVideo && out->gop.time != kNoTime)
        stream.AddSeekPoint(static_cast<uint64_t>(out->gop.time), out->gop.anchor_position,
                            static_cast<uint32_t>(out->gop.anchor_offset), kMinimumSeekPointDistance);
    host.SeekSource(static_cast<int64_t>(out->current.anchor_position), 0, nullptr);
    return S_OK;
}

ParserState ContainerState(SeekHost& host) {
    ParserState state;
    if (CBitstreamParser* parser = host.ContainerParser()) parser->GetState(&state);
    return state;
}

}  // namespace

HRESULT SeekAudioElementary(SeekHost& host, CElementaryStream& stream, int64_t target, FrameState* out) {
    const ParserState container = ContainerState(host);
    if (container.first_time == kNoTime || container.last_time == kNoTime) return E_FAIL;
    if (!(container.first_time <= target && target < container.last_time)) return E_INVALIDARG;
    auto* parser = dynamic_cast<CAudioFrameParser*>(stream.GetParser());
    if (parser == nullptr) return E_FAIL;
    const double size = parser->AverageFrameLength();
    const double duration = parser->FrameDuration();
    // Whole elapsed time over frame duration gives a frame count, and one frame is taken off to
    // start early. With 24 ms frames of 400 bytes, a target 2.4 s in gives 100 * 400 - 400 =
    // 39600.
    double estimate = duration == 0.0 ? 0.0 : static_cast<double>(target - container.first_time) / duration * size - size;
    estimate = std::max(estimate, 0.0);
    const uint64_t position = std::max(host.StartOffset(), static_cast<uint64_t>(estimate));
    const ParserState state = RunAt(host, *parser, mode::kFindFrame, position, target);
    return Finish(host, stream, state, true, out);
}

HRESULT SeekVideoElementary(SeekHost& host, CElementaryStream& stream, int64_t target, FrameState* out) {
    auto* parser = dynamic_cast<CMPEGVideoFrameParser*>(stream.GetParser());
    if (parser == nullptr) return E_FAIL;
    const ParserState container = ContainerState(host);
    const int64_t first = container.first_time;
    const int64_t last = container.last_time;
    if (first == kNoTime || last == kNoTime || last <= first) return E_FAIL;
    if (target < first) target = first;
    if (target > last) return E_INVALIDARG;
    const uint64_t start = host.StartOffset();
    const uint64_t size = host.SourceSize();
    MPEGVideoParserState video;
    parser->GetVideoState(&video);
    const int64_t fallback_rate = std::max<int64_t>(1, static_cast<int64_t>(size) * 1000 / std::max<int64_t>(1, Ms(last - first)));
    // The stream's own bit rate is preferred; without one, the source size over its duration
    // serves.
    int64_t rate = video.bit_rate / 8 != 0 ? video.bit_rate / 8 : fallback_rate;

    // The first guess assumes an even byte rate, so a quarter of the way in time is a quarter of
    // the size. Doubles are used because size times time can exceed 64 bits.
    uint64_t position = static_cast<uint64_t>(static_cast<double>(size) * static_cast<double>(target - first) /
                                              static_cast<double>(last - first));
    position = std::max(position, start);
    uint32_t run_mode = mode::kProbe;
    Point low{0, first}, high{size, last};

    uint64_t entry_time = 0, entry_position = 0;
    uint32_t extra = 0;
    const uint64_t distance = stream.FindNearest(static_cast<uint64_t>(target), &entry_time, &entry_position, &extra);
    // A known point within two seconds replaces the probing. One that lies after the target is
    // moved back by the bytes for the gap, but at least one second's worth: a gap of 400 ms still
    // steps back by rate.
    if (distance != static_cast<uint64_t>(-1) && Ms(static_cast<int64_t>(distance)) <= 2000) {
        run_mode = mode::kFindFrame;
        position = entry_position;
        if (static_cast<int64_t>(entry_time) > target) {
            const int64_t ms = Ms(static_cast<int64_t>(distance));
            position = Back(position, ms > 1000 ? ms * rate / 1000 : rate, start);
        }
    }

    ParserState state;
    bool have_result = false;
    int64_t previous_distance = -1;
    for (int probe = 0; run_mode == mode::kProbe; ++probe) {
        // When the bracket can shrink no further or the probes run out, the frame search starts
        // from its low end.
        if (probe == kMaxProbes || high.position <= low.position + 1) {
            position = low.position;
            run_mode = mode::kFindFrame;
            break;
        }
        state = RunAt(host, *parser, mode::kProbe, position, target);
        if (state.result == 0) {
            // Nothing starts between here and the end of the bracket.
            high.position = std::max(low.position, std::min(high.position, position));
            position = (low.position + high.position) / 2;
            continue;
        }
        const Point found{state.record.anchor_position, state.record.time};
        if (target < found.time) {
            high = found;
            rate = RateOf(low, high, rate);
        } else {
            low = found;
            rate = RateOf(low, high, rate);
        }
        const int64_t d = Ms(target - found.time);
        // Within two seconds the probing ends if the found point is not after the target. If it
        // is, the next probe goes one second's worth of bytes back, until start itself is reached.
        if (std::llabs(d) < 2000) {
            if (d < 0) {
                position = Back(position, rate, start);
                if (position == start && found.position == start) run_mode = mode::kFindFrame;
                continue;
            }
            position = found.position;
            run_mode = mode::kFindFrame;
            break;
        }
        // The same distance twice running means that interpolation makes no more progress, so the
        // state of this last probe is taken as the answer and the frame search is left out.
        if (std::llabs(d) == previous_distance) {
            have_result = true;
            break;
        }
        previous_distance = std::llabs(d);
        if (high.time > low.time)
            position = low.position + static_cast<uint64_t>(static_cast<double>(high.position - low.position) *
                                                            static_cast<double>(target - low.time) /
                                                            static_cast<double>(high.time - low.time));
        // std::clamp needs its lower bound not above its upper one, hence the max when high has
        // fallen below start.
        position = std::clamp(position, start, std::max(start, high.position));
    }

    if (!have_result) {
        position = Back(position, static_cast<int64_t>(video.header_length), start);
        state = RunAt(host, *parser, mode::kFindFrame, position, target);
        // Up to four further tries, each one rate step earlier, in case the frame search began too
        // late to find a usable start.
        for (int attempt = 0; attempt < 4 && state.result == 0 && position > start; ++attempt) {
            position = Back(position, rate, start);
            state = RunAt(host, *parser, mode::kFindFrame, position, target);
        }
    }
    return Finish(host, stream, state, false, out);
}

// Two parsers share the source here: the system parser finds packets of this stream's key by their
// PTS, and the stream's frame parser then finds the frame. A run_mode of 0 means that no starting
// point has been chosen yet; kFindPacket means more packet probes, and kFindFrame ends them.
HRESULT SeekProgramStream(SeekHost& host, CElementaryStream& stream, int64_t target, FrameState* out) {
    CMPEGSystemParser* system = host.SystemParser();
    CBitstreamParser* parser = stream.GetParser();
    if (system == nullptr || parser == nullptr) return E_INVALIDARG;
    const uint32_t key = stream.GetKey();
    const uint64_t start = host.StartOffset();
    const bool video = stream.Kind() == kind::kVideo;
    auto* video_parser = dynamic_cast<CMPEGVideoFrameParser*>(parser);
    const ParserState container = ContainerState(host);
    int64_t first = container.first_time;
    int64_t last = container.last_time;

    // A source that is still being written may have grown or lost its start.
    IStream* source = host.Source();
    STATSTG stat{};
    if (source != nullptr && SUCCEEDED(source->Stat(&stat, STATFLAG_NONAME)) && (stat.grfMode & STGM_READWRITE)) {
        std::lock_guard hold(stream.Lock());
        if (host.TakeStartMoved())
            RunAt(host, *parser, mode::kRefindFirst, start, target, static_cast<int64_t>(host.SourceSize()));
        const uint64_t grown = stat.cbSize.QuadPart;
        // Just the tail is scanned again, and only for a target at or past the known end. last can
        // grow here but not shrink, and the stream's information is updated while its lock is
        // held.
        if (target >= last && grown > host.SourceSize()) {
            host.SetSourceSize(grown);
            const uint64_t back = kFirstScanBytes + parser->ReadChunkSize();
            const ParserState tail =
                RunAt(host, *parser, mode::kLastScan, grown > start + back ? grown - back : start, target,
                      static_cast<int64_t>(grown));
            if (tail.last_time != kNoTime) {
                last = std::max(last, tail.last_time);
                stream.Info().last_time = last;
            }
        }
    }
    if (first == kNoTime || last == kNoTime) return E_FAIL;
    // Without a given target the seek goes to one 25 Hz frame before the last known time.
    if (target == kNoEnd) target = last - kOneFrameAt25;
    // The last PTS seen belongs to the last packet that starts a picture; pictures packed after it
    // in the same packet carry none, so the final ones lie up to a group beyond it.
    if (target < first || target > last + kTwoSeconds) {
        system->SelectKey(0);
        return E_INVALIDARG;
    }

    const uint64_t size = host.SourceSize();
    Point low{start, first}, high{size, last};
    // The data rate from the pack headers is just a fallback for a bracket that yields no rate of
    // its own.
    int64_t rate = system->GetDataRate() != 0 ? system->GetDataRate() : 1;
    rate = RateOf(low, high, rate);
    uint32_t run_mode = 0;
    uint64_t position = start;

    // Known group starts near the target.
    if (video_parser != nullptr) {
        const PositionRecord gop = video_parser->CurrentGopRecord();
        // The group read last already starts at the target, so its position needs no search.
        if (gop.size != 0 && gop.time == target) {
            run_mode = mode::kFindFrame;
            position = gop.anchor_position;
        }
    }
    if (run_mode == 0 && video) {
        uint64_t entry_time = 0, entry_position = 0;
        uint32_t extra = 0;
        const uint64_t distance = stream.FindNearest(static_cast<uint64_t>(target), &entry_time, &entry_position, &extra);
        const int64_t when = static_cast<int64_t>(entry_time);
        // A known point within ten seconds becomes one end of the bracket. One 5 s before the
        // target at 1260000 bytes per second puts the first probe 6300000 bytes beyond it; one at
        // or after the target puts the probe the matching distance before it.
        if (distance != static_cast<uint64_t>(-1) && static_cast<int64_t>(distance) < kTenSeconds && when > first &&
            when < last) {
            const int64_t ms = Ms(static_cast<int64_t>(distance));
            if (when < target) {
                low = {entry_position, when};
                rate = RateOf(low, high, rate);
                if (ms <= 2000) {
                    run_mode = mode::kFindFrame;
                    position = entry_position;
                } else {
                    run_mode = mode::kFindPacket;
                    position = entry_position + static_cast<uint64_t>(ms * rate / 1000);
                }
            } else {
                high = {entry_position, when};
                rate = RateOf(low, high, rate);
                run_mode = mode::kFindPacket;
                position = Back(entry_position, ms * rate / 1000, start);
            }
        }
    }

    // The approach: probes aimed two seconds before the target.
    if (run_mode == 0) {
        int64_t d = target - low.time;
        if (Ms(high.time - low.time) < 2000) {
            run_mode = mode::kFindFrame;
            position = low.position;
        } else {
            bool found_before = false;
            Point last_found{};
            // The aim moves two seconds earlier with each probe until a packet at or before the
            // target turns up. For a target 60 s after low the aims are 58 s, 56 s and so on,
            // while misses pull high down and correct the rate. At d == 0 the probe is at low
            // itself, and the loop ends.
            for (int probe = 0; probe < kMaxPacketProbes && Ms(high.time - low.time) >= 2000; ++probe) {
                d = d > kTwoSeconds ? d - kTwoSeconds : 0;
                position = low.position + static_cast<uint64_t>(Ms(d) * rate / 1000);
                uint64_t reached = position;
                host.SeekSource(static_cast<int64_t>(position), 0, &reached);
                if (system->FindPacket(reached, key)) {
                    const Point packet{system->record.anchor_position, system->found_pts};
                    if (packet.time <= target) {
                        found_before = true;
                        last_found = packet;
                        break;
                    }
                    high = packet;
                } else {
                    high.position = reached;
                }
                rate = RateOf(low, high, rate);
                if (d == 0) break;
            }
            if (found_before) {
                low = last_found;
                rate = RateOf(low, high, rate);
            }
            if (target - low.time < kTwoSeconds) {
                run_mode = mode::kFindFrame;
                position = low.position;
            } else {
                run_mode = mode::kFindPacket;
                position = low.position + static_cast<uint64_t>(Ms(target - low.time) * rate / 1000);
            }
        }
    }

    // Packet probes until the bracket is narrow, then the frame search.
    for (int probe = 0; run_mode == mode::kFindPacket; ++probe) {
        if (probe == kMaxPacketProbes) {
            run_mode = mode::kFindFrame;
            position = low.position;
            break;
        }
        uint64_t reached = position;
        host.SeekSource(static_cast<int64_t>(position), 0, &reached);
        bool estimate = false;
        if (!system->FindPacket(reached, key)) {
            // With no packet from here on, the distance to low is halved; once it is under
            // 0x100000 bytes, the frame search takes over from low.
            position = (low.position + position) / 2;
            if (position < low.position + kNarrowestProbe) {
                run_mode = mode::kFindFrame;
                position = low.position;
            }
            continue;
        }
        const Point packet{system->record.anchor_position, system->found_pts};
        if (packet.time > target) {
            if (packet.time < high.time) {
                high = packet;
                estimate = true;
            } else if (packet.time == high.time) {
                // The probe ran into the packet that already bounds the bracket, so there is none
                // with a time between reached and it; high moves down to reached so that the
                // bracket still shrinks.
                high.position = reached;
                estimate = true;
            } else {
                // A time beyond the bracket says nothing about its ends, so the probe just steps
                // back by one second's worth of bytes, without wrapping below zero.
                position = reached > static_cast<uint64_t>(rate) ? reached - rate : 0;
                if (position < low.position) {
                    run_mode = mode::kFindFrame;
                    position = low.position;
                }
            }
        } else if (packet.time < target) {
            if (packet.time >= low.time) {
                low = packet;
                estimate = true;
            } else {
                position = reached + rate;
                if (position > high.position) {
                    run_mode = mode::kFindFrame;
                    position = low.position;
                }
            }
        } else {
            run_mode = mode::kFindFrame;
            // The packet has exactly the target time; starting half a second's worth of bytes
            // earlier lets the frame parser run into it.
            position = Back(packet.position, rate / 2, start);
        }
        if (estimate) {
            if (Ms(high.time - low.time) <= 2000) {
                run_mode = mode::kFindFrame;
                position = low.position;
                continue;
            }
            rate = RateOf(low, high, rate);
            const uint64_t g = static_cast<uint64_t>(Ms(target - low.time) * rate / 1000);
            // g is the estimated byte distance from low to the target. At one second's worth or
            // less, reading frames from low replaces further probes.
            if (g <= static_cast<uint64_t>(rate)) {
                run_mode = mode::kFindFrame;
                position = low.position;
                continue;
            }
            position = low.position + g;
            // Staying half a second's worth of bytes short of high keeps the next probe from
            // finding that same packet again.
            const uint64_t cap = Back(high.position, rate / 2, low.position);
            if (position > cap) position = cap;
        }
    }

    // The frame search.
    ParserState state;
    for (int attempt = 0;;) {
        if (!video) {
            uint64_t reached = position;
            host.SeekSource(static_cast<int64_t>(position), 0, &reached);
            bool found = system->FindPacket(reached, key);
            // For streams other than video, the walk goes packet by packet and keeps the last one
            // timed before the target, so the frame parser starts just ahead of it.
            while (found && system->found_pts < target) {
                position = system->record.anchor_position;
                found = system->FindNextPacket();
            }
        }
        state = RunAt(host, *parser, mode::kFindFrame, position, target);
        if (state.result != 0 && video_parser != nullptr) {
            MPEGVideoParserState v;
            video_parser->GetVideoState(&v);
            // A frame was found but the picture width is still unknown, so the search restarts two
            // rate steps earlier to pass a header that gives it.
            if (v.width == 0 && position > start && attempt < 5) {
                position = Back(position, 2 * rate, start);
                ++attempt;
                continue;
            }
        }
        if (state.result != 0 || attempt >= 5 || position <= start) break;
        // The steps back grow from one to four times rate, and the fifth is 20 times rate, 30 in
        // all if none is cut short at start. Both kinds of retry share the attempt counter.
        position = Back(position, attempt < 4 ? (attempt + 1) * rate : 20 * rate, start);
        ++attempt;
    }
    const HRESULT hr = Finish(host, stream, state, false, out);
    // With no key selected, the system parser reads the headers of all streams in full again.
    system->SelectKey(0);
    return hr;
}

}  // namespace fw::demux
