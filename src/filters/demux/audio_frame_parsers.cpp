/*
 * Cuts MPEG audio, AC-3 and DVD LPCM streams into frames, times them and fills the wave formats
 * that describe them. Each parser owns one frame element, which is parsed anew for each candidate
 * and gives rates, channels and sizes. Run loops over NextElement, which finds a sync through
 * FindStartCode, lets the element parse the header and checks that another sync follows; LPCM has
 * no sync and replaces both steps. Input is released up to the frame in hand, so a frame delivered
 * by pointer stays queued until the next Run. Time estimates from a byte position rest on an
 * earlier first scan.
 */
#include "filters/demux/audio_frame_parsers.h"

#include <algorithm>

#include "common/codec/ac3_header.h"
#include "common/codec/mpa_header.h"
#include "platform/object/guid.h"

namespace fw::demux {

namespace {

constexpr GUID kAc3SubFormat = MakeGuid("{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr GUID kLpcmSubFormat = MakeGuid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr uint32_t kMpegAudioTag = 0x0050;
constexpr uint32_t kExtensibleTag = 0xFFFE;
// The bytes behind the WAVEFORMATEX part, for cbSize: 22 holds for MPEG1WAVEFORMAT and for
// WAVEFORMATEXTENSIBLE alike.
constexpr uint32_t kExtraSize = 22;
// Nominal AC-3 bit rates (kbit/s) by frame size code / 2.
constexpr uint32_t kAc3Rates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
// Indexed by acmod and without the low-frequency channel, which Channels() adds: acmod 7 with
// lfeon set gives 5 + 1 = 6.
constexpr uint32_t kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// The LPCM prefix that the demultiplexer writes before a stream's first bytes: a 16-bit count and
// the 3-byte LPCM header.
constexpr uint32_t kLpcmPrefix = 5;

// The frame header as the shared MPEG audio helpers pack it.
uint32_t ToMpaWord(uint32_t raw) {
    // The raw header has its first byte highest. For FF FB 90 00, bits 12-15 give bit rate index
    // 9, bits 17-18 give 1 (layer III) and bit 19 gives ID 1. The sync bits are not carried over.
    uint32_t w = 0;
    w = MpaSet(w, kMpaBitRateIndex, (raw >> 12) & 15);
    w = MpaSet(w, kMpaProtection, (raw >> 16) & 1);
    w = MpaSet(w, kMpaLayer, (raw >> 17) & 3);
    w = MpaSet(w, kMpaId, (raw >> 19) & 1);
    w = MpaSet(w, kMpaModeExtension, (raw >> 4) & 3);
    w = MpaSet(w, kMpaMode, (raw >> 6) & 3);
    w = MpaSet(w, kMpaPrivate, (raw >> 8) & 1);
    w = MpaSet(w, kMpaPadding, (raw >> 9) & 1);
    w = MpaSet(w, kMpaSampleRateIndex, (raw >> 10) & 3);
    w = MpaSet(w, kMpaEmphasis, raw & 3);
    w = MpaSet(w, kMpaOriginal, (raw >> 2) & 1);
    w = MpaSet(w, kMpaCopyright, (raw >> 3) & 1);
    return w;
}

}  // namespace

// MPEG audio frames.

uint32_t CMPEGAudioFrame::BitRate() const { return Layer() == 0 ? 0 : MpaBitRate(ToMpaWord(_header)); }

// The packed word has no MPEG 2.5 flag: a header whose bit 20 is clear is of the MPEG 2.5
// extension, at half the MPEG-2 sampling frequencies (11025, 12000, 8000 Hz).
uint32_t CMPEGAudioFrame::SampleRate() const {
    const uint32_t rate = MpaSampleRate(ToMpaWord(_header));
    return IsMpeg25() ? rate / 2 : rate;
}

uint32_t CMPEGAudioFrame::ChannelMode() const {
    // Coded mode 3 is the single channel one and maps to 0, the value that Channels() tests for
    // mono; the other three modes count as two channels.
    static constexpr uint32_t kModes[4] = {1, 3, 2, 0};
    return kModes[Mode()];
}

uint32_t CMPEGAudioFrame::SamplesPerFrame() const {
    // Layer() is the coded value, which runs backwards: 3 stands for layer I.
    if (Layer() == 3) return 384;
    // Layer III at the lower sampling rates carries one granule: 576 samples.
    if (Layer() == 1 && Id() == 0) return 576;
    return 1152;
}

uint32_t CMPEGAudioFrame::FrameLength() const {
    const uint64_t rate = SampleRate();
    const uint64_t bits = BitRate();
    // This test must precede the divisions, as an unknown sampling rate comes back as 0. The 0
    // returned here tells Parse that the header gives no length.
    if (rate == 0 || bits == 0 || Layer() == 0) return 0;
    const uint32_t padding = (_header >> 9) & 1;
    if (Layer() == 3) return static_cast<uint32_t>(12 * bits / rate * 4 + padding * SlotSize());
    return static_cast<uint32_t>(SamplesPerFrame() / 8 * bits / rate + padding * SlotSize());
}

int CMPEGAudioFrame::Parse(CBitStream& reader, int32_t) {
    if (!reader.ReadBits(32, &_header)) return 0;
    const uint32_t length = FrameLength();
    // A header without a usable length does not fail the parse. The frame then ends right behind
    // its 4 header bytes, and NextElement keeps it only if another sync starts exactly there.
    if (length == 0) return 1;
    if (length < 4) return 1;
    // The 4 header bytes are already read, so only the rest is skipped. A skip that fails means
    // the frame is cut short, and the 0 makes Accept reject it.
    return reader.Skip(length - 4) ? 1 : 0;
}

// AC-3 frames.

uint32_t CAC3AudioFrame::BitRate() const { return frmsizecod < 38 ? kAc3Rates[frmsizecod / 2] * 1000 : 0; }

uint32_t CAC3AudioFrame::SampleRate() const {
    // The reserved code 3 gives rate 0, by which the AC-3 parser's Accept rejects a false sync.
    static constexpr uint32_t kRates[4] = {48000, 44100, 32000, 0};
    return kRates[fscod & 3];
}

uint32_t CAC3AudioFrame::Channels() const { return kAc3Channels[acmod & 7] + lfeon; }

int CAC3AudioFrame::Parse(CBitStream& reader, int32_t) {
    // Kept to work out below how many bytes the header took, since its length varies with the
    // optional fields.
    const uint64_t start = reader.BytePosition();
    reader.Bits(16);
    reader.Bits(16);
    fscod = reader.Bits(2);
    frmsizecod = reader.Bits(6);
    bool ok = fscod != 3;
    // Two codes share each of the 19 rates, so 37 is the last valid one: 20 and 21 both give entry
    // 10, 192 kbit/s. A code beyond that is set to 0 before it is used for the frame size, and the
    // result still reports failure.
    if (frmsizecod > 37) {
        frmsizecod = 0;
        ok = false;
    }
    Ac3HeaderInfo info{};
    info.fscod = static_cast<int32_t>(fscod);
    info.frmsizecod = static_cast<int32_t>(frmsizecod);
    frame_size = Ac3FrameBytes(info);
    bsid = reader.Bits(5);
    bsmod = reader.Bits(3);
    acmod = reader.Bits(3);
    // These three fields are present only for some channel modes, and reading one that is absent
    // would shift all that follow. The first needs a centre channel beside others (acmod 3, 5, 7),
    // the second a surround channel (4 to 7), the third plain stereo (2).
    cmixlev = (acmod & 1) && acmod != 1 ? reader.Bits(2) : 0;
    surmixlev = (acmod & 4) ? reader.Bits(2) : 0;
    dsurmod = acmod == 2 ? reader.Bits(2) : 0;
    lfeon = reader.Bits(1);
    dialnorm = reader.Bits(5);
    compr = reader.Bits(1) ? reader.Bits(8) : 0;
    langcod = reader.Bits(1) ? reader.Bits(8) : 0;
    reader.Align(1);
    if (reader.IsAtEnd()) return 0;
    const uint64_t used = reader.BytePosition() - start;
    // The comparison keeps the unsigned subtraction from wrapping when the stated size is no
    // larger than the header just read.
    if (frame_size > used && !reader.Skip(frame_size - used)) return 0;
    return ok ? 1 : 0;
}

// LPCM frames.

int CLPCMAudioFrame::Parse(CBitStream& reader, int32_t argument) {
    // The header stands once, at the start of the stream. Later frames pass another argument, read
    // nothing and keep the fields decoded then.
    if (argument != 0xBD) return 1;
    reader.Bits(8);
    static constexpr uint32_t kBits[4] = {16, 20, 24, 0};
    bits = kBits[reader.Bits(2)];
    sample_rate = reader.Bits(2) == 1 ? 96000 : 48000;
    reader.Bits(1);
    channels = reader.Bits(3) + 1;
    reader.Bits(8);
    // Both choices last 1/600 s, so Duration() gives 16666 units of 100 ns at either rate.
    samples_per_frame = sample_rate == 96000 ? 160 : 80;
    return reader.IsAtEnd() ? 0 : 1;
}

// The shared parser.

CAudioFrameParser::CAudioFrameParser(ByteRing* input, bool time_stamps, CAudioFrame* frame)
    : CBitstreamParser(input), _frame(frame), _time_stamps(time_stamps) {}

CAudioFrameParser::CAudioFrameParser(ByteRing* input, IStream* source, bool time_stamps, CAudioFrame* frame)
    : CBitstreamParser(input, source), _frame(frame), _time_stamps(time_stamps) {}

// Turns a count of frames into 100 ns units with the ratio that TestFormat stored. It multiplies
// before dividing to keep precision: 100 frames of 1152 samples at 44100 Hz give 1000000000 * 1152
// / 44100 = 26122448. With 1536 samples a frame the product fits 64 bits up to about 600 million
// frames.
int64_t CAudioFrameParser::Ticks(int64_t frames) const {
    int64_t t = frames * 10000000;
    if (_ratio_rate != _ratio_samples && _ratio_rate != 0)
        t = t * static_cast<int64_t>(_ratio_samples) / static_cast<int64_t>(_ratio_rate);
    return t;
}

// Returns the position of the sync's first byte but leaves the cursor behind the sync, so callers
// seek back to read the header. At the end of input it sets _at_end and returns -1. The code
// pointer refers to _sync, which the next find overwrites.
int64_t CAudioFrameParser::FindStartCode(const uint8_t** code, uint32_t* length) {
    Align(1);
    const uint32_t need = SyncLength();
    uint32_t have = 0;
    uint8_t window[4] = {};
    for (;;) {
        if (_current >= _end) {
            if (!FillBuffer() || _current >= _end) {
                _at_end = 1;
                if (code != nullptr) *code = nullptr;
                if (length != nullptr) *length = 0;
                return -1;
            }
        }
        // Whole candidates inside the window are tested in place; only one split across two
        // windows goes through the small copy.
        if (have == 0) {
            while (_end - _current >= static_cast<ptrdiff_t>(need)) {
                if (IsSync(_current)) {
                    std::copy(_current, _current + need, _sync);
                    _current += need;
                    _byte_count += need;
                    if (code != nullptr) *code = _sync;
                    if (length != nullptr) *length = need;
                    return static_cast<int64_t>(_byte_count) - need;
                }
                ++_current;
                ++_byte_count;
            }
        }
        // Reached with fewer than SyncLength bytes left in the buffer. They are kept in the small
        // window across the refill, so a sync that straddles two buffers is still found.
        while (_current < _end) {
            window[have++] = *_current++;
            ++_byte_count;
            if (have == need) {
                if (IsSync(window)) {
                    std::copy(window, window + need, _sync);
                    if (code != nullptr) *code = _sync;
                    if (length != nullptr) *length = need;
                    return static_cast<int64_t>(_byte_count) - need;
                }
                // Drops the oldest byte and keeps the other need - 1, so the next byte read
                // completes the candidate one position further on.
                std::copy(window + 1, window + need, window);
                --have;
            }
        }
    }
}

// Yields the next frame whose end coincides with another sync, and leaves the cursor at its first
// byte. Sync patterns also occur inside audio data, so one match is not enough. A stream's very
// first frame needs a successor, as _confirmed_end starts at a value that no position matches.
int64_t CAudioFrameParser::NextElement(CParseElement** element) {
    for (;;) {
        const int64_t found = FindStartCode(nullptr, nullptr);
        if (found < 0) return -1;
        const uint64_t candidate = static_cast<uint64_t>(found);
        SeekRelative(static_cast<int64_t>(candidate) - static_cast<int64_t>(Position()));
        const int parsed = _frame->Parse(*this, 0);
        if (!Accept(parsed)) {
            // Resume one byte on, not behind the parsed header, since a true sync may start inside
            // the false one. After a 4-byte header the cursor is at candidate + 4 and goes back by
            // 3.
            ReleaseUpTo(candidate + 1);
            const uint64_t here = Position();
            if (here > candidate + 1) {
                SeekRelative(static_cast<int64_t>(candidate + 1) - static_cast<int64_t>(here));
            } else {
                Skip(candidate + 1 - here);
            }
            continue;
        }
        const uint64_t frame_end = Position();
        // The AC-3 Accept goes by the rates and not by the parse result, so a truncated frame can
        // get this far.
        const bool complete = parsed != 0;
        const int64_t next = FindStartCode(nullptr, nullptr);
        if (next < 0) {
            // The last frame of the stream has no successor to confirm it: it is taken when whole and
            // it follows a confirmed frame directly.
            if (!complete || candidate != _confirmed_end) return -1;
        } else if (static_cast<uint64_t>(next) != frame_end) {
            // Release no further than the candidate: the search resumes inside this rejected
            // frame, and the successor search has moved the cursor beyond it.
            ReleaseUpTo(candidate);
            SeekRelative(static_cast<int64_t>(candidate + SyncLength()) - static_cast<int64_t>(Position()));
            continue;
        }
        // The successor search has read ahead. Going back to the frame's start lets Run skip or
        // peek at exactly this frame.
        ReleaseUpTo(candidate);
        SeekRelative(static_cast<int64_t>(candidate) - static_cast<int64_t>(Position()));
        _confirmed_end = frame_end;
        _frame->record.time = kNoTime;
        _frame->record.anchor_offset = 0;
        _frame->record.anchor_position = candidate;
        _frame->record.size = static_cast<uint32_t>(frame_end - candidate);
        if (element != nullptr) *element = _frame;
        return static_cast<int64_t>(candidate);
    }
}

// Carries out _command in the mode it names. The return value is 0 whatever happens; whether a
// frame was found is in result, and the frame itself in record, frame, frame_start and frame_end.
int CAudioFrameParser::Run() {
    const uint32_t run_mode = _command.mode;
    mode = run_mode;
    element_count = 0;
    const bool first_scan = run_mode == mode::kFirstScan || (run_mode == mode::kRefindFirst && RefindsInMode9());
    int64_t t = kNoTime;
    if (first_scan) {
        // Finding the first frame again keeps last_time and the average length gathered by earlier
        // runs; a first scan clears them.
        first_time = 0;
        if (run_mode == mode::kFirstScan) {
            last_time = 0;
            *_average = 0;
        }
        t = 0;
    } else if (run_mode == mode::kNextFrame) {
        // Continues the running time of the previous run, for frames that have no stamp of their
        // own.
        t = found_pts;
    }
    result = 0;
    // The frame handed out last time was left in the input so that its pointer stayed valid. It is
    // released now, so callers must be done with those bytes before they call Run again.
    if (pending_skip != 0) {
        ReleaseUpTo(ReleasedPosition() + pending_skip);
        pending_skip = 0;
        frame = nullptr;
    }
    double sum = 0;
    int64_t previous_time = kNoTime;
    bool stop = false;
    while (!stop) {
        CParseElement* element = nullptr;
        const int64_t found = NextElement(&element);
        if (found < 0 || element == nullptr) break;
        const uint64_t position = static_cast<uint64_t>(found);
        const uint32_t size = element->record.size;
        const int64_t duration = _frame->Duration();

        PositionRecord anchor{kNoTime, 0, position, size};
        TimeStampEntry stamp{};
        uint64_t offset = 0;
        if (_time_stamps && LookupTimeStamp(position, &stamp, &offset) && stamp.pts != kNoTime) {
            // A stamp overrides the running time. It is then dropped, so that the packet's later
            // frames do not take the same time but count on from it by their durations.
            t = stamp.pts;
            anchor.anchor_offset = offset;
            anchor.anchor_position = stamp.anchor;
            DropTimeStamps(position);
        } else if (_time_stamps && LookupAnchor(position, &stamp, &offset)) {
            // A later frame of the packet whose time an earlier frame took.
            anchor.anchor_offset = offset;
            anchor.anchor_position = stamp.anchor;
        } else if (!_time_stamps && t == kNoTime && element_count == 0 && *_average != 0) {
            // Without stamps, the time after a jump is estimated from the byte position: at 41800
            // with an average of 418 bytes, 100 frames have passed, which Ticks converts. An
            // average of 0 means that no scan has measured it.
            t = Ticks(static_cast<int64_t>(static_cast<double>(position) / *_average));
        }
        anchor.time = t;

        bool held = true;
        bool stop_here = false;
        switch (run_mode) {
        case mode::kFirstScan:
        case mode::kRefindFirst:
            if (!first_scan) break;
            if (run_mode == mode::kFirstScan) sum += size;
            if (element_count == 0) first_time = t;
            // The scan ends with its second frame, so record and the frame times are those of the
            // second, while first_time is that of the first.
            if (element_count == 1) stop = true;
            result = 1;
            record = anchor;
            frame_start = t;
            frame_end = t == kNoTime ? kNoTime : t + duration - 1;
            if (TestFormat()) format_changed = 1;
            break;
        case mode::kNextFrame:
            if (TestFormat()) format_changed = 1;
            break;
        case mode::kFindFrame: {
            const int64_t x = _command.target_time;
            // The frame that covers the target wins: with frames of 261224 units, a target of
            // 300000 falls in the one that starts at 261224.
            if (t != kNoTime && t <= x && x < t + duration) {
                stop_here = true;
            } else if (t == kNoTime || t <= x) {
                held = false;
            } else {
                stop_here = true;
                // The target was passed without a frame covering it. If an earlier frame began at
                // or before it, the target lies in a gap and this frame is delivered; otherwise
                // the search stops with nothing.
                if (previous_time == kNoTime || previous_time > x) held = false;
            }
            break;
        }
        default:
            break;
        }
        // Frames that start inside the skip window are parsed and advance the running time, but
        // are not delivered.
        if (position < _command.start_position + _command.skip_window) held = false;

        Skip(size);
        const uint64_t frame_end_position = Position();
        if (held && (run_mode == mode::kNextFrame || stop_here)) {
            // The bytes are lent, not copied, so this path must not release them; pending_skip
            // leaves that to the next run. If they cannot be had in one piece, the frame is given
            // up.
            const uint8_t* bytes = _input->PeekContiguous(size);
            if (bytes != nullptr) {
                frame = bytes;
                pending_skip = size;
                result = 1;
                record = anchor;
                frame_start = t;
                frame_end = t == kNoTime ? kNoTime : t + duration + EndAdjust();
                if (run_mode == mode::kNextFrame) stop = true;
            } else {
                ReleaseUpTo(frame_end_position);
            }
        } else {
            ReleaseUpTo(frame_end_position);
        }
        if (stop_here) stop = true;
        previous_time = t;
        if (!(run_mode == mode::kFindFrame && stop_here) && t != kNoTime) {
            t += duration;
            // last_time is the last unit still covered, hence t - 1. The maximum keeps it from
            // falling when a later stamp jumps back.
            last_time = last_time == kNoTime ? t - 1 : std::max(last_time, t - 1);
        }
        ++element_count;
        if (run_mode == mode::kLastScan &&
            static_cast<int64_t>(std::max(Position(), anchor.anchor_position)) >= _command.end_position)
            stop = true;
    }
    found_pts = t;
    // Padding makes frame lengths vary, so the mean is kept as a fraction: 417 and 418 bytes give
    // 417.5.
    if (run_mode == mode::kFirstScan && element_count > 0) *_average = sum / element_count;
    mode = mode::kIdle;
    return 0;
}

// MPEG audio.

CMPEGAudioFrameParser::CMPEGAudioFrameParser(ByteRing* input, bool time_stamps)
    : CAudioFrameParser(input, time_stamps, &_element) {
    // Run and the base accessors reach this parser's average and duration through these pointers,
    // so each constructor must set them. The base stores just the address of _element, which is
    // constructed after it.
    _average = &average_frame_length;
    _duration = &frame_duration;
}

CMPEGAudioFrameParser::CMPEGAudioFrameParser(ByteRing* input, IStream* source, bool time_stamps)
    : CAudioFrameParser(input, source, time_stamps, &_element) {
    _average = &average_frame_length;
    _duration = &frame_duration;
}

bool CMPEGAudioFrameParser::IsSync(const uint8_t* p) const {
    // Eleven sync bits; below MPEG-1 and MPEG-2 the MPEG 2.5 extension clears the twelfth, with
    // the ID bit clear too (the other combination is reserved).
    const bool sync = (p[1] & 0xF0) == 0xF0 || (p[1] & 0xF8) == 0xE0;
    // Bit rate index 15 and sampling rate index 3 are invalid; refusing them also keeps runs of FF
    // bytes from passing as syncs.
    return p[0] == 0xFF && sync && (p[2] & 0xF0) != 0xF0 && (p[2] & 0x0C) != 0x0C;
}

bool CMPEGAudioFrameParser::TestFormat() {
    const uint32_t channels = _element.Channels();
    const uint32_t rate = _element.SampleRate();
    // The format starts out zeroed, so the first frame fills it. Bit rate is not compared, so a
    // stream of variable bit rate does not report a change with each frame.
    if (channels == format.wfx.nChannels && rate == format.wfx.nSamplesPerSec) return false;
    const uint32_t word = ToMpaWord(_element._header);
    MpaHeaderToMpegFormat(word, &format);
    const uint32_t bits = _element.BitRate();
    format.wfx.wFormatTag = kMpegAudioTag;
    format.wfx.nChannels = static_cast<WORD>(channels);
    // Set after the helper has run, because the packed word cannot tell MPEG 2.5 and its halved
    // rates; the element can.
    format.wfx.nSamplesPerSec = rate;
    format.wfx.nAvgBytesPerSec = 0;
    format.wfx.nBlockAlign =
        static_cast<WORD>(rate == 0 ? 0 : _element.Layer() == 3 ? bits * 12 / rate * 4 : bits * 144 / rate);
    format.wfx.wBitsPerSample = 0;
    format.wfx.cbSize = kExtraSize;
    format.dwPTSLow = format.dwPTSHigh = 0;
    version = _element.Id() == 1 ? 1 : 2;
    SetTimeRatio(rate, _element.SamplesPerFrame());
    frame_duration = rate == 0 ? 0 : _element.SamplesPerFrame() * 10000000.0 / rate;
    return true;
}

// AC-3.

CAC3AudioFrameParser::CAC3AudioFrameParser(ByteRing* input, bool time_stamps)
    : CAudioFrameParser(input, time_stamps, &_element) {
    _average = &average_frame_length;
    _duration = &frame_duration;
}

CAC3AudioFrameParser::CAC3AudioFrameParser(ByteRing* input, IStream* source, bool time_stamps)
    : CAudioFrameParser(input, source, time_stamps, &_element) {
    _average = &average_frame_length;
    _duration = &frame_duration;
}

bool CAC3AudioFrameParser::TestFormat() {
    const uint32_t channels = _element.Channels();
    const uint32_t rate = _element.SampleRate();
    if (channels == format.Format.nChannels && rate == format.Format.nSamplesPerSec) return false;
    format.Format.wFormatTag = kExtensibleTag;
    format.Format.nChannels = static_cast<WORD>(channels);
    format.Format.nSamplesPerSec = rate;
    format.Format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * rate;
    format.Format.wBitsPerSample = 16;
    format.Format.cbSize = kExtraSize;
    format.Samples.wSamplesPerBlock = 1536;
    // Chosen by the main channels alone, with the low-frequency bit added after: 6 channels with
    // lfeon give case 5, and 0xF4 | 0x8 = 0xFC.
    switch (channels - _element.lfeon) {
    case 2: format.dwChannelMask = 0x3; break;
    case 3: format.dwChannelMask = 0xC4; break;
    case 4: format.dwChannelMask = 0x33; break;
    case 5: format.dwChannelMask = 0xF4; break;
    default: break;
    }
    if (_element.lfeon) format.dwChannelMask |= 0x8;
    format.SubFormat = kAc3SubFormat;
    // Ticks depends on this ratio, so it must follow each change of rate.
    SetTimeRatio(rate, 1536);
    frame_duration = rate == 0 ? 0 : 1536 * 10000000.0 / rate;
    return true;
}

// LPCM.

CLPCMAudioFrameParser::CLPCMAudioFrameParser(ByteRing* input, bool time_stamps)
    : CAudioFrameParser(input, time_stamps, &_element) {
    _average = &average_frame_length;
    _duration = &frame_duration;
}

CLPCMAudioFrameParser::CLPCMAudioFrameParser(ByteRing* input, IStream* source, bool time_stamps)
    : CAudioFrameParser(input, source, time_stamps, &_element) {
    _average = &average_frame_length;
    _duration = &frame_duration;
}

int64_t CLPCMAudioFrameParser::FindStartCode(const uint8_t** code, uint32_t* length) {
    if (code != nullptr) *code = nullptr;
    if (length != nullptr) *length = 0;
    return -1;
}

int64_t CLPCMAudioFrameParser::NextElement(CParseElement** element) {
    // The prefix is read at byte 0 alone: a 16-bit count, the 3-byte header, then count bytes to
    // skip. With a count of 4 the first frame starts at byte 9. A parser that has not read it has
    // samples_per_frame 0, and the size test below ends the run.
    if (Position() == 0) {
        uint32_t count = 0;
        if (!ReadBits(16, &count)) return -1;
        if (!_element.Parse(*this, 0xBD)) return -1;
        if (!Skip(count)) return -1;
        ReleaseUpTo(Position());
    } else if (!_element.Parse(*this, 0)) {
        return -1;
    }
    // For 16-bit stereo at 48000 Hz: 4 bytes * 80 samples = 320 bytes.
    const uint32_t size = _element.SlotSize() * _element.SamplesPerFrame();
    if (size == 0) return -1;
    const uint64_t position = Position();
    // The whole frame must be queued before it is handed out.
    if (!Skip(size)) return -1;
    SeekRelative(-static_cast<int64_t>(size));
    _element.record.time = kNoTime;
    _element.record.anchor_offset = 0;
    _element.record.anchor_position = position;
    _element.record.size = size;
    if (element != nullptr) *element = &_element;
    return static_cast<int64_t>(position);
}

bool CLPCMAudioFrameParser::TestFormat() {
    const uint32_t channels = _element.Channels();
    const uint32_t rate = _element.SampleRate();
    // Sample size need not be compared, as it comes from the same header as the other two, read at
    // the start of the stream.
    if (channels == format.Format.nChannels && rate == format.Format.nSamplesPerSec) return false;
    const uint32_t bytes = (_element.bits + 7) / 8;
    format.Format.wFormatTag = kExtensibleTag;
    format.Format.nChannels = static_cast<WORD>(channels);
    format.Format.nSamplesPerSec = rate;
    format.Format.nBlockAlign = static_cast<WORD>(channels * bytes);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * rate;
    format.Format.wBitsPerSample = static_cast<WORD>(_element.bits);
    format.Format.cbSize = kExtraSize;
    format.Samples.wSamplesPerBlock = static_cast<WORD>(_element.SamplesPerFrame());
    format.dwChannelMask = 0;
    format.SubFormat = kLpcmSubFormat;
    SetTimeRatio(rate, _element.SamplesPerFrame());
    frame_duration = rate == 0 ? 0 : _element.SamplesPerFrame() * 10000000.0 / rate;
    return true;
}

}  // namespace fw::demux
