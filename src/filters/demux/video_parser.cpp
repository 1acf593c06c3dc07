/*
 * Walks an MPEG-1 or MPEG-2 video elementary stream from start code to start code and turns
 * sequence headers, group headers and pictures into elements with a position and a size.
 * FindStartCode leaves the code byte in `_window[3]`, by which NextElement picks the header to
 * parse; PassOwnedCodes then runs on to the first code outside the element, which fixes its size.
 * The reader ends back at the element's start, so input is released only up to there. The free
 * functions translate header codes into aspect ratios, frame rates and times, and write a header
 * for a format known beforehand.
 */
#include "filters/demux/video_parser.h"

#include <cstring>

namespace fw::demux {

namespace {

constexpr uint32_t kLastSliceCode = 0xAF;

// Starts at 1 because code 0 is a picture header, which must end the picture before it.
bool IsSlice(uint32_t code) { return code >= 0x01 && code <= kLastSliceCode; }

}  // namespace

int CSequenceHeader::Parse(CBitStream& reader, int32_t argument) {
    uint32_t value = 0;
    bool ok = true;
    // The read stands before `&& ok` so that one failure does not stop the later reads; `ok` then
    // stays false. Fields are assigned even so, and only the return value tells whether they hold
    // stream data.
    auto read = [&](int bits) {
        ok = reader.ReadBits(bits, &value) && ok;
        return value;
    };
    if (argument == -1) {
        // A sequence counts as MPEG-1 until an extension with identifier 1 follows its header.
        mpeg2 = 0;
        horizontal_size = read(12);
        vertical_size = read(12);
        aspect_ratio_code = read(4);
        frame_rate_code = read(4);
        bit_rate_value = read(18);
        read(1);
        vbv_buffer_size = read(10);
        constrained_parameters = read(1);
        return ok ? 1 : 0;
    }
    if (argument == 1) {
        mpeg2 = 1;
        read(1);
        profile = read(3);
        level = read(4);
        progressive_sequence = read(1);
        chroma_format = read(2);
        // The extension supplies bits 12 and 13: low bits 0 with extension value 1 give 4096. The
        // mask drops upper bits left by an earlier extension.
        horizontal_size = (horizontal_size & 0xFFF) | (read(2) << 12);
        vertical_size = (vertical_size & 0xFFF) | (read(2) << 12);
        bit_rate_value = (bit_rate_value & 0x3FFFF) | (read(12) << 18);
        read(1);
        return ok ? 1 : 0;
    }
    return 1;
}

int CGOPHeader::Parse(CBitStream& reader, int32_t) {
    bool ok = reader.ReadBits(25, &time_code);
    ok = reader.ReadBits(1, &closed_gop) && ok;
    ok = reader.ReadBits(1, &broken_link) && ok;
    return ok ? 1 : 0;
}

// Only the extension sets `top_field_first`, so a stream without picture coding extensions keeps
// the initial 1.
int CPicture::Parse(CBitStream& reader, int32_t argument) {
    if (argument == -1) {
        bool ok = reader.ReadBits(10, &temporal_reference);
        ok = reader.ReadBits(3, &coding_type) && ok;
        ok = reader.ReadBits(16, &vbv_delay) && ok;
        return ok ? 1 : 0;
    }
    if (argument == 0) {
        // The extension identifier was read by the caller: the f-codes, intra DC precision and
        // picture structure (20 bits) are passed over.
        uint32_t skipped = 0;
        bool ok = reader.ReadBits(20, &skipped);
        ok = reader.ReadBits(1, &top_field_first) && ok;
        return ok ? 1 : 0;
    }
    return 1;
}

// MPEG-1 codes 8 and 12 and MPEG-2 code 2 reach the default, matching what AspectCodeFor writes
// for 4:3.
AspectRatio AspectOfCode(uint32_t code, bool mpeg2) {
    switch (code) {
    case 1: return {1, 1};
    case 3: return {16, 9};
    case 4: return mpeg2 ? AspectRatio{221, 100} : AspectRatio{4, 3};
    case 6: return mpeg2 ? AspectRatio{4, 3} : AspectRatio{16, 9};
    default: return {4, 3};
    }
}

FrameRate FrameRateOfCode(uint32_t code) {
    // Indexed directly by the code; entry 0 gives code 0 the same 25/1 that codes from 9 up
    // receive.
    static constexpr FrameRate kRates[] = {{25, 1},    {24000, 1001}, {24, 1}, {25, 1},      {30000, 1001},
                                           {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};
    return code < std::size(kRates) ? kRates[code] : FrameRate{25, 1};
}

uint32_t AspectCodeFor(uint32_t x, uint32_t y, bool mpeg2, uint32_t rate_numerator, uint32_t rate_denominator) {
    const bool wide = x == 16 && y == 9;
    const bool square = x == 1 && y == 1;
    if (mpeg2) {
        if (wide) return 3;
        if (square) return 1;
        if (x == 221 && y == 100) return 4;
        return 2;
    }
    // Integer division: 25/1 gives 25 and is low, 30000/1001 gives 29 and is not. A zero
    // denominator counts as low and is tested first, so it never divides.
    const bool low_rate = rate_denominator == 0 || rate_numerator / rate_denominator < 26;
    if (square) return 1;
    if (low_rate) return wide ? 3 : 8;
    return wide ? 6 : 12;
}

// Looks at the numerator alone, so 24000, 30000 and 60000 are taken as being over 1001. Unlisted
// rates get the code for 25.
uint32_t FrameRateCodeFor(uint32_t rate_numerator) {
    switch (rate_numerator) {
    case 24000: return 1;
    case 30000: return 4;
    case 60000: return 7;
    case 60: return 8;
    case 24: return 2;
    case 25: return 3;
    case 30: return 5;
    case 50: return 6;
    default: return 3;
    }
}

// From the top, the 25 bits hold the drop flag, 5 bits of hours, 6 of minutes, a marker (bit 12,
// ignored), 6 of seconds and 6 of pictures. One hour without the drop flag at 30000/1001 becomes
// 36000000000 * 1001 / 1000 = 36036000000, or 3603.6 s.
TimeCodeTime TimeCodeToTime(uint32_t time_code, int64_t frame_period) {
    TimeCodeTime result{};
    result.drop_frame = (time_code >> 24) & 1;
    result.pictures = time_code & 0x3F;
    const int64_t seconds = (time_code >> 6) & 0x3F;
    const int64_t minutes = (time_code >> 13) & 0x3F;
    const int64_t hours = (time_code >> 19) & 0x1F;
    result.time = seconds * 10000000 + minutes * 60 * 10000000 + hours * 3600 * 10000000;
    if (!result.drop_frame && frame_period != 400000) result.time = result.time * 1001 / 1000;
    return result;
}

uint32_t WritePushedSequenceHeader(const PushedVideoFormat& format, uint8_t* header, uint32_t capacity) {
    const bool mpeg2 = format.profile != 0 && format.level != 0;
    CMemoryBitStream out(header, capacity);
    int ok = out.WriteBits(32, 0x000001B3);
    ok &= out.WriteBits(12, format.width);
    ok &= out.WriteBits(12, format.height);
    ok &= out.WriteBits(4, AspectCodeFor(format.aspect_x, format.aspect_y, mpeg2, format.rate_numerator,
                                         format.rate_denominator));
    ok &= out.WriteBits(4, FrameRateCodeFor(format.rate_numerator));
    // Rounded down to units of 400 bit/s: 1150000 gives 2875. The extension below writes zeros for
    // the upper size and rate bits, so width and height must fit 12 bits and this quotient 18.
    ok &= out.WriteBits(18, format.bit_rate / 400);
    ok &= out.WriteBits(1, 1);
    ok &= out.WriteBits(10, 20);
    ok &= out.WriteBits(1, 1);
    ok &= out.WriteBits(1, 0);
    ok &= out.WriteBits(1, 0);
    if (mpeg2) {
        // Sequence extension: 4:2:0, progressive, no size, rate or buffer extensions.
        ok &= out.WriteBits(32, 0x000001B5);
        // The identifier, which PassOwnedCodes reads first and hands to CSequenceHeader::Parse as
        // its argument.
        ok &= out.WriteBits(4, 1);
        ok &= out.WriteBits(1, 0);
        ok &= out.WriteBits(3, format.profile);
        ok &= out.WriteBits(4, format.level);
        ok &= out.WriteBits(1, 1);
        ok &= out.WriteBits(2, 1);
        ok &= out.WriteBits(2, 0);
        ok &= out.WriteBits(2, 0);
        ok &= out.WriteBits(12, 0);
        ok &= out.WriteBits(1, 1);
        ok &= out.WriteBits(8, 0);
        ok &= out.WriteBits(1, 0);
        ok &= out.WriteBits(2, 0);
        ok &= out.WriteBits(5, 0);
    }
    // These four zero bytes count in the returned length: 12 + 4 = 16 bytes for MPEG-1, 12 + 10 +
    // 4 = 26 with the extension.
    ok &= out.WriteBits(32, 0);
    if (!ok) return 0;
    return static_cast<uint32_t>((out.BitsUsed() + 7) / 8);
}

void CVideoParser::GetSize(uint32_t* width, uint32_t* height) const {
    *width = _sequence.horizontal_size;
    *height = _sequence.vertical_size;
}

void CVideoParser::GetProfileLevel(uint32_t* profile, uint32_t* level) const {
    *profile = _sequence.profile;
    *level = _sequence.level;
}

// `zeros` and `prefix` live outside the window loop, which is how a code split between windows is
// still found. Extra leading zeros are not part of the code: 00 00 00 01 B3 at position 100
// returns 101.
int64_t CVideoParser::FindStartCode(const uint8_t** code, uint32_t* length) {
    Align(1);
    uint32_t zeros = 0;
    bool prefix = false;
    for (;;) {
        if (_current >= _end) {
            // A fill that succeeds without adding bytes also counts as the end, so the loop cannot
            // spin on an empty window.
            if (!FillBuffer() || _current >= _end) {
                _at_end = 1;
                if (code != nullptr) *code = nullptr;
                if (length != nullptr) *length = 0;
                return -1;
            }
        }
        if (prefix) {
            _window[0] = 0;
            _window[1] = 0;
            _window[2] = 1;
            _window[3] = *_current++;
            ++_byte_count;
            if (code != nullptr) *code = _window;
            if (length != nullptr) *length = 4;
            return static_cast<int64_t>(_byte_count) - 4;
        }
        uint8_t* p = _current;
        uint8_t* const end = _end;
        while (p < end) {
            if (zeros == 0) {
                // Nothing can start before the next zero byte.
                auto* zero = static_cast<uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
                if (zero == nullptr) {
                    p = end;
                    break;
                }
                p = zero;
            }
            const uint8_t byte = *p++;
            if (byte == 0) {
                ++zeros;
            } else if (byte == 1 && zeros >= 2) {
                prefix = true;
                break;
            } else {
                zeros = 0;
            }
        }
        // The count must advance together with `_current`, because the returned position is
        // derived from it.
        _byte_count += static_cast<uint64_t>(p - _current);
        _current = p;
    }
}

uint64_t CVideoParser::PassOwnedCodes(bool picture) {
    for (;;) {
        const int64_t next = FindStartCode(nullptr, nullptr);
        if (next < 0) return Position();
        const uint32_t code = _window[3];
        if (code == kExtensionCode) {
            if (picture) {
                uint32_t id = 0;
                // Identifier 8 is the picture coding extension; others are passed over by the next
                // start-code search.
                if (ReadBits(4, &id) && id == 8) _picture.Parse(*this, 0);
            } else if (!picture) {
                uint32_t id = 0;
                if (ReadBits(4, &id) && _sequence_owned) _sequence.Parse(*this, static_cast<int32_t>(id));
            }
            continue;
        }
        if (code == kUserDataCode || (picture && IsSlice(code))) continue;
        // The search consumed the four code bytes; stepping back lets the next search find this
        // code again.
        MoveTo(static_cast<uint64_t>(next));
        return static_cast<uint64_t>(next);
    }
}

// The reader is left at the start of the returned element, so a caller must move past
// `record.size` bytes before calling again, or it gets the same element. An element whose header
// was cut short is still returned, with the failure kept in `_element_parsed`.
int64_t CVideoParser::NextElement(CParseElement** element) {
    for (;;) {
        const int64_t position = FindStartCode(nullptr, nullptr);
        if (position < 0) return -1;
        const uint32_t code = _window[3];
        CParseElement* found = nullptr;
        int parsed = 1;
        switch (code) {
        case kPictureCode:
            parsed = _picture.Parse(*this, -1);
            found = &_picture;
            _sequence_owned = false;
            PassOwnedCodes(true);
            break;
        case kSequenceCode:
            parsed = _sequence.Parse(*this, -1);
            found = &_sequence;
            // Must be set before PassOwnedCodes, which parses sequence extensions only while this
            // is true. Group headers clear it so that an extension after them leaves the sequence
            // fields alone.
            _sequence_owned = true;
            PassOwnedCodes(false);
            break;
        case kGroupCode:
            parsed = _gop.Parse(*this, -1);
            found = &_gop;
            _sequence_owned = false;
            PassOwnedCodes(false);
            break;
        default:
            // Codes that start no element, such as a sequence end or a stray slice, are given back
            // together with their four bytes.
            ReleaseBefore(static_cast<uint64_t>(position) + 4);
            continue;
        }
        (void)parsed;
        // Releases no further than the element's start, since MoveTo goes back there below.
        ReleaseBefore(static_cast<uint64_t>(position));
        const uint64_t end = Position();
        found->record.time = kNoTime;
        found->record.anchor_offset = static_cast<uint64_t>(position);
        found->record.anchor_position = static_cast<uint64_t>(position);
        found->record.size = static_cast<uint32_t>(end - static_cast<uint64_t>(position));
        _element_parsed = parsed;
        MoveTo(static_cast<uint64_t>(position));
        if (element != nullptr) *element = found;
        return position;
    }
}

void CVideoParser::MoveTo(uint64_t position) {
    // Positions are unsigned, so the comparison comes first and the smaller is subtracted from the
    // larger.
    const uint64_t here = Position();
    if (position >= here) {
        Skip(position - here);
    } else {
        SeekRelative(-static_cast<int64_t>(here - position));
    }
}

// With nothing held, `_hold_from` is UINT64_MAX and the minimum is simply `position`.
void CVideoParser::ReleaseBefore(uint64_t position) { ReleaseUpTo(std::min(position, _hold_from)); }

}  // namespace fw::demux
