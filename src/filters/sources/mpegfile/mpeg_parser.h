#pragma once

// The MPEG file source's start-code scanner. It decodes nothing and takes no timing from the
// stream: it only reads the headers in front of each picture, so that sample production can tell
// a closed or broken group of pictures and a picture that carries no data.

#include <cstddef>
#include <cstdint>

namespace fw::mpegfile {

class MPEGParser {
public:
    MPEGParser() = default;
    virtual ~MPEGParser() = default;

    // Scans `data` for sequence, group and picture start codes. Without `scan_all` the scan stops
    // at the first picture header. Always true.
    bool Parse(const uint8_t* data, size_t length, bool scan_all);
    void Reset();

    bool BrokenLink() const { return _broken_link != 0; }
    bool EmptyPicture() const { return _empty_picture != 0; }
    bool ClosedGop() const { return _closed_gop != 0; }
    int32_t SequenceHeaderCount() const { return _sequence_headers; }
    int32_t GopCount() const { return _gops; }
    int32_t PictureCount() const { return _pictures; }
    int32_t TemporalReference() const { return _temporal_reference; }

protected:
    // Each gets the position of its start code and the bytes from there to the end of the buffer.
    virtual void HandleSequenceHeader(const uint8_t* at, size_t remaining);
    virtual void HandleGOPHeader(const uint8_t* at, size_t remaining);
    virtual void HandlePictureHeader(const uint8_t* at, size_t remaining);

private:
    int32_t _sequence_headers = 0;
    int32_t _gops = 0;
    int32_t _pictures = 0;
    int32_t _temporal_reference = -1;
    int32_t _picture_index = -1;
    int32_t _broken_link = 0;
    int32_t _empty_picture = 0;
    int32_t _closed_gop = 0;
};

}  // namespace fw::mpegfile
