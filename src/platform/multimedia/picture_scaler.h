#pragma once

// Converts and scales whole pictures through libswscale into and out of memory that holds only the
// picture's rows: a media sample, a bitmap, a caller's buffer. libswscale's vector code reads and
// writes whole words past the end of a row at some widths, and a bottom-up picture's first row ends
// where its buffer does; so unless a side is known to have room to spare, the picture passes
// through padded working memory. Not safe to use on two threads at once.

#include <cstdint>
#include <vector>

struct SwsContext;

namespace fw {

class PictureScaler {
public:
    // Up to four planes of a picture in a libswscale pixel format (an AVPixelFormat). A negative
    // stride walks the rows backwards from `plane`, as a bottom-up bitmap stores them.
    struct Planes {
        std::uint8_t* plane[4] = {};
        int stride[4] = {};
        int width = 0;
        int height = 0;
        int format = -1;
        // The planes may be read and written a little past each row, as a decoder's frames can.
        bool padded = false;
    };

    PictureScaler() = default;
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;
    ~PictureScaler();

    // Converts all of `from` into `to`, scaling when their sizes differ; `flags` are libswscale's
    // (SWS_BILINEAR, ...). Touches no byte of either side outside its rows. False when libswscale
    // cannot make that conversion or a side is not a whole picture.
    bool Scale(const Planes& from, const Planes& to, int flags);

private:
    SwsContext* _context = nullptr;
    std::vector<std::uint8_t> _from_work, _to_work;
};

}  // namespace fw
