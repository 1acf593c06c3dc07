#pragma once

// The rewriting behind the GOP renumberer, on MPEG-1 and MPEG-2 video elementary stream bytes:
// pieces of different files and freshly encoded stretches, played one after another, become one
// sequence. Every group of pictures gets the time code of its place in the joined stream; a group
// that follows a join without a sequence header of its own gets the last one seen; sequence end
// codes inside the stream go, one is written at its end; a first group that refers to pictures
// before it is marked as having a broken link.
//
// A start code and the header that follows it are expected within one call's bytes, as the
// sources deliver whole pictures. Not thread safe; the filter calls it from its streaming thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw::goprenumber {

class GopStream {
public:
    static constexpr uint8_t kPictureCode = 0x00;
    static constexpr uint8_t kSequenceHeaderCode = 0xB3;
    static constexpr uint8_t kExtensionCode = 0xB5;
    static constexpr uint8_t kSequenceEndCode = 0xB7;
    static constexpr uint8_t kGroupCode = 0xB8;

    // Appends the rewritten form of `size` bytes to `out`. `discontinuity` says that these bytes do
    // not continue the previous ones (a new piece begins).
    void Rewrite(const uint8_t* data, size_t size, bool discontinuity, std::vector<uint8_t>& out);
    // The bytes that end the stream: a sequence end code once anything was written, else none.
    std::vector<uint8_t> Finish();
    void Reset();

    int64_t PicturesWritten() const { return _pictures; }
    int JoinsFound() const { return _joins; }

    // The 25-bit time code of a picture count at a nominal rate, as a group header stores it.
    static uint32_t TimeCodeOf(int64_t pictures, int rate);
    // The picture count a stored time code names.
    static int64_t PicturesOf(uint32_t time_code, int rate);

private:
    void RewriteGroup(uint8_t* header);

    std::vector<uint8_t> _sequence_header;  // the last one, with its extensions
    int64_t _pictures = 0;
    int _groups = 0;
    int _joins = 0;
    int _rate = 25;
    // The source's own count at its last group, to see a jump in its time codes.
    int64_t _source_group_pictures = -1;
    int64_t _pictures_since_source_group = 0;
    bool _written = false;
};

}  // namespace fw::goprenumber
