#pragma once

// One installed video codec at work: compressed pictures in, decoded pictures out in the codec's
// order, each converted on request into an uncompressed layout. The frame decompressors and the
// decoder filters of this folder all decode through it. Not safe to use on two threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace fw {

// A picture layout as a bitmap header gives it: compression 0 is RGB (24 or 32 bits), "YUY2" packed
// 4:2:2 (16 bits). A positive height stores the bottom row first.
struct PictureLayout {
    int width = 0;
    int height = 0;
    int bit_count = 0;
    std::uint32_t compression = 0;
};

class VideoCodec {
public:
    // Which decoder to open: one that the installed codecs name by FOURCC, or MPEG-1 or MPEG-2 video.
    enum class Family { kFourcc, kMpeg1, kMpeg2 };
    // How chroma is filled in when a picture is converted: the nearest sample, or interpolated.
    enum class Chroma { kNearest, kSmooth };

    struct Stream {
        Family family = Family::kFourcc;
        std::uint32_t fourcc = 0;  // names the codec, for Family::kFourcc
        std::uint32_t tag = 0;     // the stored compression code the codec is told; 0: `fourcc`
        int width = 0;
        int height = 0;  // either sign
        int bit_count = 0;
        std::span<const std::uint8_t> extra;  // the codec data behind the format block, if any
        bool fast = false;                    // the codec's fast settings in place of exact decoding
    };

    // What the codec gave back with the picture now held.
    struct Picture {
        int width = 0;
        int height = 0;
        bool timed = false;
        std::int64_t time = 0;
        std::int64_t duration = 0;  // 0 when the codec did not say
        double display_aspect = 0;  // 0 when the picture says none
    };

    // Whether an installed codec decodes the FOURCC (lower-case codes name the same codecs as their
    // upper-case forms). Uncompressed layouts are not codecs.
    static bool Decodes(std::uint32_t fourcc);

    VideoCodec();
    ~VideoCodec();
    VideoCodec(const VideoCodec&) = delete;
    VideoCodec& operator=(const VideoCodec&) = delete;

    // False when no installed codec takes the stream or it cannot open; a second Open replaces the first.
    bool Open(const Stream& stream);
    void Close();
    bool IsOpen() const;

    // Hands one compressed picture to the codec; false when the codec refuses it (damaged data).
    // `skip_unreferenced` lets the codec leave out the pictures that no other picture refers to.
    bool Send(const std::uint8_t* data, std::size_t size, bool timed, std::int64_t time, std::int64_t duration,
              bool key, bool skip_unreferenced = false);
    // Tells the codec that no more pictures come, so that Receive gives the ones it held back.
    void SendEnd();
    // Takes the next decoded picture from the codec; false when it has none to give now.
    bool Receive();
    const Picture& Current() const { return _picture; }
    // Writes the picture now held into `target`, which holds `layout`'s rows (each padded to 4 bytes).
    // False when the sizes differ or the layout is not one of those above.
    bool Convert(const PictureLayout& layout, std::uint8_t* target, Chroma chroma);
    // Forgets the pictures held back, as after a seek.
    void Flush();

    // Decodes one picture on a codec of its own, opened like this one, and keeps it as the current
    // picture: for a codec that held back the only picture it was given. This codec's state is untouched.
    bool DecodeAlone(const std::uint8_t* data, std::size_t size);

private:
    struct State;
    std::unique_ptr<State> _state;
    Picture _picture;
};

// Bytes in one picture of `layout`.
std::size_t PictureSize(const PictureLayout& layout);

}  // namespace fw
