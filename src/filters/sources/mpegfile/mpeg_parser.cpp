/*
 * Walks a buffer byte by byte for three MPEG start codes and passes each hit to a virtual handler
 * that updates counts and flags. The counts grow from one Parse call to the next until Reset. No
 * bytes are kept between calls, so a start code split over two buffers goes unseen.
 */
#include "filters/sources/mpegfile/mpeg_parser.h"

#include <cstdio>

namespace fw::mpegfile {
namespace {

constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kGopHeaderCode = 0x000001B8;
constexpr uint32_t kPictureHeaderCode = 0x00000100;
constexpr size_t kStartCodeBytes = 4;
// A header's fields sit in the 32 bits after its start code.
constexpr size_t kFieldBytes = kStartCodeBytes + 4;
// Where the empty-picture test looks, counted from the picture's start code.
constexpr size_t kEmptyTestFrom = 36;
constexpr size_t kEmptyTestTail = 28;

uint32_t BigEndian32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

}  // namespace

void MPEGParser::Reset() {
    _sequence_headers = 0;
    _gops = 0;
    _pictures = 0;
    _temporal_reference = -1;
    _picture_index = -1;
    _broken_link = 0;
    _empty_picture = 0;
    _closed_gop = 0;
}

bool MPEGParser::Parse(const uint8_t* data, size_t length, bool scan_all) {
    // Too short a buffer changes nothing, so the getters still describe the earlier one.
    if (!data || length < kStartCodeBytes)
        return true;
    for (size_t at = 0; at + kStartCodeBytes <= length; ++at) {
        const uint32_t code = BigEndian32(data + at);
        if (code == kSequenceHeaderCode) {
            HandleSequenceHeader(data + at, length - at);
        } else if (code == kGopHeaderCode) {
            HandleGOPHeader(data + at, length - at);
        } else if (code == kPictureHeaderCode) {
            HandlePictureHeader(data + at, length - at);
            if (!scan_all)
                break;
        }
    }
    return true;
}

void MPEGParser::HandleSequenceHeader(const uint8_t*, size_t) {
    ++_sequence_headers;
}

void MPEGParser::HandleGOPHeader(const uint8_t* at, size_t remaining) {
    ++_gops;
    _temporal_reference = -1;
    _picture_index = -1;
    _broken_link = 0;
    // Two groups behind a single sequence header print 1 and 2; parsing goes on regardless.
    if (_gops != _sequence_headers) {
        std::printf("MPEGParser::HandleGOPHeader: SEQ HDR:%d GOP_HDR:%d\r\n", _sequence_headers, _gops);
        std::fflush(stdout);
    }
    // A header cut off by the end of the buffer tells nothing more.
    if (remaining < kFieldBytes)
        return;
    // A 25-bit time code comes first, then the two flags: fields of 0x00000040 give closed 1 and
    // broken 0.
    const uint32_t fields = BigEndian32(at + kStartCodeBytes);
    _closed_gop = int32_t(fields >> 6 & 1);
    _broken_link = int32_t(fields >> 5 & 1);
}

void MPEGParser::HandlePictureHeader(const uint8_t* at, size_t remaining) {
    ++_pictures;
    ++_picture_index;
    // The top ten bits are the temporal reference: fields of 0x00800000 give 2.
    if (remaining >= kFieldBytes)
        _temporal_reference = int32_t(BigEndian32(at + kStartCodeBytes) >> 22);
    // Up to 64 bytes leave nothing to test and count as empty; returning here also keeps the
    // unsigned subtraction below from wrapping. With 65 bytes the loop reads byte 36 alone.
    if (remaining <= kEmptyTestFrom + kEmptyTestTail) {
        _empty_picture = 1;
        return;
    }
    _empty_picture = 1;
    for (size_t i = kEmptyTestFrom; i < remaining - kEmptyTestTail; ++i) {
        if (at[i] != 0) {
            _empty_picture = 0;
            break;
        }
    }
}

}  // namespace fw::mpegfile
