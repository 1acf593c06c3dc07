#pragma once

// The layer between the parser framework and the video frame parser (the program-stream parser
// derives from it too, for the start-code search): walks an MPEG-1 or MPEG-2 video elementary
// stream element by element and reads the sequence-layer headers.

#include <cstdint>

#include "filters/demux/bitstream_parser.h"

namespace fw::demux {

inline constexpr uint32_t kPictureCode = 0x00;
inline constexpr uint32_t kUserDataCode = 0xB2;
inline constexpr uint32_t kSequenceCode = 0xB3;
inline constexpr uint32_t kExtensionCode = 0xB5;
inline constexpr uint32_t kSequenceEndCode = 0xB7;
inline constexpr uint32_t kGroupCode = 0xB8;

class CSequenceHeader : public CParseElement {
public:
    // -1 the sequence header, 1 a sequence extension; other values read nothing.
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t vertical_size = 0;
    uint32_t horizontal_size = 0;
    uint32_t aspect_ratio_code = 0;
    uint32_t frame_rate_code = 0;
    uint32_t bit_rate_value = 0;  // units of 400 bit/s
    uint32_t vbv_buffer_size = 0;
    uint32_t constrained_parameters = 0;
    uint32_t mpeg2 = 0;  // 1 once a sequence extension was parsed
    uint32_t profile = 0;
    uint32_t level = 0;
    uint32_t progressive_sequence = 0;
    uint32_t chroma_format = 0;
};

class CGOPHeader : public CParseElement {
public:
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t time_code = 0;  // 25 bits as read
    uint32_t closed_gop = 0;
    uint32_t broken_link = 0;
};

class CPicture : public CParseElement {
public:
    // -1 the picture header, 0 the picture coding extension.
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t temporal_reference = 0;
    uint32_t coding_type = 0;  // 1 I, 2 P, 3 B
    uint32_t vbv_delay = 0;
    uint32_t top_field_first = 1;
};

struct AspectRatio {
    uint32_t x, y;
};
struct FrameRate {
    uint32_t numerator, denominator;
};

// Display aspect ratio of an aspect code, by syntax.
AspectRatio AspectOfCode(uint32_t code, bool mpeg2);
FrameRate FrameRateOfCode(uint32_t code);
// The codes that a pushed sequence header carries for a given format.
uint32_t AspectCodeFor(uint32_t x, uint32_t y, bool mpeg2, uint32_t rate_numerator, uint32_t rate_denominator);
uint32_t FrameRateCodeFor(uint32_t rate_numerator);

// A group time code in 100 ns; the pictures field is not added. Unless the stream drops frames or runs
// at exactly 25 frames per second (`frame_period` 400000), the time is stretched by 1001/1000.
struct TimeCodeTime {
    int64_t time;
    uint32_t pictures;
    uint32_t drop_frame;
};
TimeCodeTime TimeCodeToTime(uint32_t time_code, int64_t frame_period);

// Writes a sequence header (and for MPEG-2 a sequence extension) for a stream whose format is known in
// advance. Returns the header length in bytes, 0 when `capacity` is too small.
struct PushedVideoFormat {
    uint32_t width, height;
    uint32_t aspect_x, aspect_y;
    uint32_t rate_numerator, rate_denominator;
    uint32_t bit_rate;
    uint32_t profile, level;  // both non-zero: MPEG-2
};
uint32_t WritePushedSequenceHeader(const PushedVideoFormat& format, uint8_t* header, uint32_t capacity);

class CVideoParser : public CBitstreamParser {
public:
    explicit CVideoParser(ByteRing* input) : CBitstreamParser(input) {}
    CVideoParser(ByteRing* input, IStream* source) : CBitstreamParser(input, source) {}

    // Byte-aligns, then finds 00 00 01 xx even when it is split across two windows; afterwards the
    // reader stands after the code.
    int64_t FindStartCode(const uint8_t** code, uint32_t* length) override;
    // The next sequence header, group header or picture (with its extensions and slices).
    int64_t NextElement(CParseElement** element) override;


    void GetSize(uint32_t* width, uint32_t* height) const;
    AspectRatio GetAspectRatio() const { return AspectOfCode(_sequence.aspect_ratio_code, _sequence.mpeg2 != 0); }
    FrameRate GetFrameRate() const { return FrameRateOfCode(_sequence.frame_rate_code); }
    void GetProfileLevel(uint32_t* profile, uint32_t* level) const;
    TimeCodeTime GetTimeCodeTime(int64_t frame_period) const { return TimeCodeToTime(_gop.time_code, frame_period); }

protected:
    // Moves the reader to `position`: forwards by skipping, backwards within what is still handed out.
    void MoveTo(uint64_t position);
    // Releases the input before `position`, but nothing a frame parser holds (from `_hold_from` on).
    void ReleaseBefore(uint64_t position);
    // Reads start codes until one that is not an extension, user data or (for a picture) a slice;
    // returns its position (or the end) with the reader standing before it.
    uint64_t PassOwnedCodes(bool picture);

    CSequenceHeader _sequence;
    CGOPHeader _gop;
    CPicture _picture;
    uint8_t _window[4] = {0, 0, 1, 0};
    uint64_t _hold_from = UINT64_MAX;
    // Whether an extension that follows belongs to the sequence header.
    bool _sequence_owned = false;
    // The Parse result of the element returned last.
    int _element_parsed = 1;
};

}  // namespace fw::demux
