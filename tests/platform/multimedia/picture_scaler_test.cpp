// Conversions into and out of memory that holds a picture's rows and no more, at every width that a
// movie or a window can have.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/multimedia/picture_scaler.h"
#include "platform/multimedia/video_codec.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

constexpr std::uint8_t kGuard = 0xA5;
// On each side of the picture; writes that land further off are not seen.
constexpr std::size_t kGuardBytes = 256;

// A picture's rows between two guard zones that no conversion may touch.
class GuardedBuffer {
public:
    // Fills everything with the guard value, the picture's own part too: for 1000 bytes the vector
    // holds 1512, and data() starts at byte 256.
    explicit GuardedBuffer(std::size_t size) : _bytes(size + 2 * kGuardBytes, kGuard), _size(size) {}
    std::uint8_t* data() { return _bytes.data() + kGuardBytes; }
    // Bytes written before the start or past the end.
    std::size_t Trampled() const {
        // Counts the guard bytes that no longer hold their value, before and after the picture
        // together.
        const auto front = std::count_if(_bytes.begin(), _bytes.begin() + kGuardBytes, [](auto b) { return b != kGuard; });
        const auto back = std::count_if(_bytes.end() - kGuardBytes, _bytes.end(), [](auto b) { return b != kGuard; });
        return std::size_t(front + back);
    }

private:
    std::vector<std::uint8_t> _bytes;
    std::size_t _size;
};

// Bytes that end where a page that cannot be read begins: reading past them stops the program.
class FencedBuffer {
public:
    // Rounds the size up to whole pages and adds one for the fence, then puts the data against the
    // fence. With pages of 4096, 5000 bytes take 8192 + 4096; the data starts at 3192, its last
    // byte is 8191, and byte 8192 cannot be read. The start is therefore not aligned in general.
    explicit FencedBuffer(std::size_t size) {
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        _length = (size + page - 1) / page * page + page;
        _map = static_cast<std::uint8_t*>(mmap(nullptr, _length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // mmap reports failure with MAP_FAILED and not with null. Null is kept instead, so that
        // data() tells the test and the destructor has nothing to unmap.
        if (_map == MAP_FAILED) {
            _map = nullptr;
            return;
        }
        mprotect(_map + _length - page, page, PROT_NONE);
        _data = _map + _length - page - size;
        for (std::size_t i = 0; i < size; ++i)
            _data[i] = std::uint8_t(i * 7 + 3);
    }
    ~FencedBuffer() {
        if (_map)
            munmap(_map, _length);
    }
    std::uint8_t* data() const { return _data; }

private:
    std::uint8_t* _map = nullptr;
    std::uint8_t* _data = nullptr;
    std::size_t _length = 0;
};

// Bytes of a bitmap row of that many bits a pixel, rounded to four.
int BitmapStride(int width, int bits) {
    // A row of 361 pixels at 24 bits has 1083 bytes and takes 1084.
    return (width * bits + 31) / 32 * 4;
}

// A decoder's frame: planar, with rows padded as the decoders pad them.
struct DecodedFrame {
    // The chroma divisors say how many pixels share a sample across and down. Strides are rounded
    // up to 64 bytes and given 64 more: at width 360 the first plane's is 1440, rounded to 1472,
    // plus 64, so 1536. Chroma rows are rounded up, so 5 rows at two down need 3.
    DecodedFrame(AVPixelFormat format, int width, int height, int chroma_across, int chroma_down) {
        // Room for four bytes a pixel, so that packed formats fit too.
        const int strides[3] = {(width * 4 + 63) / 64 * 64 + 64, (width / chroma_across + 63) / 64 * 64 + 64, 0};
        planes.format = format;
        planes.width = width;
        planes.height = height;
        // Tells the scaler that there is room behind the rows; the bitmaps in these tests leave
        // this unset, since theirs have none.
        planes.padded = true;
        for (int p = 0; p < 3; ++p) {
            const int stride = strides[p == 0 ? 0 : 1];
            const int rows = p == 0 ? height : (height + chroma_down - 1) / chroma_down;
            // Each plane gets its own even value (40, 100, 160) and 256 spare bytes after its last
            // row.
            memory[p].assign(std::size_t(stride) * std::size_t(rows) + 256, std::uint8_t(40 + 60 * p));
            // Points into this object's own memory, so the frame must live as long as its planes
            // are used, and a copy of it would still point at the first one's.
            planes.plane[p] = memory[p].data();
            planes.stride[p] = stride;
        }
    }
    std::vector<std::uint8_t> memory[3];
    PictureScaler::Planes planes;
};

// The bits are those of one pixel, which is what BitmapStride needs.
struct Packed {
    const char* name;
    AVPixelFormat format;
    int bits;
};
constexpr Packed kPacked[] = {
    {"BGRA", AV_PIX_FMT_BGRA, 32},    {"BGR0", AV_PIX_FMT_BGR0, 32},     {"BGR24", AV_PIX_FMT_BGR24, 24},
    {"YUY2", AV_PIX_FMT_YUYV422, 16}, {"UYVY", AV_PIX_FMT_UYVY422, 16}, {"RGB565", AV_PIX_FMT_RGB565LE, 16},
};
// How many pixels share one chroma sample across and down; 4:1:1 at width 360 has chroma rows of
// 90 samples.
struct Planar {
    const char* name;
    AVPixelFormat format;
    int across, down;
};
constexpr Planar kDecoded[] = {
    {"4:2:0", AV_PIX_FMT_YUV420P, 2, 2},
    {"full-range 4:2:2", AV_PIX_FMT_YUVJ422P, 2, 1},
    {"4:1:1", AV_PIX_FMT_YUV411P, 4, 1},
};

// An even number, so that 4:2:0 has exactly three chroma rows.
constexpr int kRows = 6;

// What the decoders' pictures are converted into for the player and the effects.
constexpr Packed kWritten[] = {kPacked[0], kPacked[2], kPacked[3], kPacked[5]};

TEST(PictureScaler, WritesNoByteOutsideAnyWidthOfPicture) {
    // One scaler serves all the formats and widths, so whatever it keeps from one call must not
    // spoil the next of another size.
    PictureScaler scaler;
    for (const auto& decoded : kDecoded) {
        for (const auto& packed : kWritten) {
            SCOPED_TRACE(std::string(decoded.name) + " to " + packed.name);
            // Odd widths count too, as there a row ends in the middle of a chroma sample.
            for (int width = 16; width <= 1920; ++width) {
                const DecodedFrame frame(decoded.format, width, kRows, decoded.across, decoded.down);
                const int stride = BitmapStride(width, packed.bits);
                for (const bool bottom_up : {true, false}) {
                    // Exactly the bitmap's size and new for each direction, so that a stray write
                    // is charged to the conversion that made it.
                    GuardedBuffer target(std::size_t(stride) * kRows);
                    PictureScaler::Planes to;
                    // Bottom-up, the plane points at the last row in memory and the stride is
                    // negative: at width 360 and 32 bits the first picture row is at byte 7200 and
                    // the sixth at 0. A step too far then runs into the front guard.
                    to.plane[0] = bottom_up ? target.data() + std::ptrdiff_t(kRows - 1) * stride : target.data();
                    to.stride[0] = bottom_up ? -stride : stride;
                    to.width = width;
                    to.height = kRows;
                    to.format = packed.format;
                    ASSERT_TRUE(scaler.Scale(frame.planes, to, SWS_BILINEAR)) << width;
                    ASSERT_EQ(target.Trampled(), 0u) << "at width " << width << (bottom_up ? " bottom-up" : "");
                }
            }
        }
    }
}

TEST(PictureScaler, ReadsNoBytePastAnyWidthOfPicture) {
    // A read past the source's last row stops this test at the fence.
    PictureScaler scaler;
    const AVPixelFormat outputs[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUYV422};
    for (const auto& packed : kPacked) {
        for (const auto output : outputs) {
            SCOPED_TRACE(std::string(packed.name) + " to format " + std::to_string(int(output)));
            // Even widths only: YUY2 and UYVY store their pixels in pairs.
            for (int width = 16; width <= 1920; width += 2) {
                const int stride = BitmapStride(width, packed.bits);
                const FencedBuffer source(std::size_t(stride) * kRows);
                ASSERT_NE(source.data(), nullptr);
                DecodedFrame frame(output, width, kRows, 2, output == AV_PIX_FMT_YUV420P ? 2 : 1);
                // Packed outputs have a single plane, so the two chroma planes that the frame set
                // up are taken away again.
                if (output == AV_PIX_FMT_BGRA || output == AV_PIX_FMT_YUYV422) {
                    frame.planes.plane[1] = frame.planes.plane[2] = nullptr;
                    frame.planes.stride[1] = frame.planes.stride[2] = 0;
                }
                // Both directions read the same memory. Top-down the picture's last row lies
                // against the fence, bottom-up its first.
                for (const bool bottom_up : {true, false}) {
                    PictureScaler::Planes from;
                    from.plane[0] = bottom_up ? source.data() + std::ptrdiff_t(kRows - 1) * stride : source.data();
                    from.stride[0] = bottom_up ? -stride : stride;
                    from.width = width;
                    from.height = kRows;
                    from.format = packed.format;
                    ASSERT_TRUE(scaler.Scale(from, frame.planes, SWS_BILINEAR)) << width;
                }
            }
        }
    }
}

TEST(PictureScaler, KeepsEveryPixelOfTheConversion) {
    // A 2x2-pixel checker of four colours through padded memory and back: what comes out is what
    // a direct conversion into roomy memory gives.
    const int width = 360, height = 8, stride = width * 4;
    std::vector<std::uint8_t> picture(std::size_t(stride) * height);
    // Blocks of 2x2 pixels alternate between the bytes 0, 30, 60, 90 and 150, 180, 210, 240, so a
    // shifted or blended pixel shows.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                picture[std::size_t(y * stride + x * 4 + c)] = std::uint8_t(((x / 2 + y / 2) % 2) * 150 + c * 30);
    PictureScaler scaler;
    PictureScaler::Planes from;
    from.plane[0] = picture.data();
    from.stride[0] = stride;
    from.width = width;
    from.height = height;
    from.format = AV_PIX_FMT_BGRA;
    GuardedBuffer copy(picture.size());
    // Takes over size and format, so the conversion does nothing but turn the rows over.
    PictureScaler::Planes to = from;
    to.plane[0] = copy.data() + std::ptrdiff_t(height - 1) * stride;
    to.stride[0] = -stride;
    // Point sampling at equal size mixes no neighbours, which is what allows an exact comparison.
    ASSERT_TRUE(scaler.Scale(from, to, SWS_POINT));
    EXPECT_EQ(copy.Trampled(), 0u);
    // The copy is bottom-up, so row 0 of the picture is compared with row 7 in memory.
    for (int y = 0; y < height; ++y)
        ASSERT_TRUE(std::equal(picture.begin() + y * stride, picture.begin() + (y + 1) * stride,
                               copy.data() + (height - 1 - y) * stride))
            << "row " << y;
}

TEST(PictureScaler, RefusesWhatIsNotAWholePicture) {
    PictureScaler scaler;
    std::vector<std::uint8_t> bytes(64 * 64 * 4);
    PictureScaler::Planes good;
    good.plane[0] = bytes.data();
    good.stride[0] = 64 * 4;
    good.width = good.height = 64;
    good.format = AV_PIX_FMT_BGRA;
    auto narrow = good;
    // 252 bytes for a row of 64 pixels that needs 256.
    narrow.stride[0] = 63 * 4;
    auto missing = good;
    missing.plane[0] = nullptr;
    auto empty = good;
    empty.width = 0;
    auto unknown = good;
    // FFmpeg's AV_PIX_FMT_NONE.
    unknown.format = -1;
    // Each one is tried as the source and as the target, since both sides have to be checked.
    for (const auto& bad : {narrow, missing, empty, unknown}) {
        EXPECT_FALSE(scaler.Scale(bad, good, SWS_BILINEAR));
        EXPECT_FALSE(scaler.Scale(good, bad, SWS_BILINEAR));
    }
    // Shows that the good picture does pass, so the refusals above come from the one field changed
    // in each.
    EXPECT_TRUE(scaler.Scale(good, good, SWS_BILINEAR));
}

// The road of the crash: a background-rendered MJPEG segment of 360 x 288, decoded and converted
// into a bottom-up 32-bit sample of exactly its size.
TEST(VideoCodecConvert, StaysInsideABottomUpSampleOfAnyWidth) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("convert-widths");
    // Only 176 is a multiple of 16, the width of the blocks in which a 4:2:2 JPEG is coded; the
    // others end inside a block.
    for (const int width : {360, 362, 176, 1000, 1918}) {
        SCOPED_TRACE(width);
        const auto file = folder / ("frame" + std::to_string(width) + ".jpg");
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=" + std::to_string(width) + "x288", "-frames:v", "1", "-c:v",
                                   "mjpeg", "-pix_fmt", "yuvj422p", file.string()})
                        .ok());
        const std::vector<std::uint8_t> jpeg = fw::test::ReadFileData(file);
        VideoCodec codec;
        VideoCodec::Stream stream;
        // The four letters with the first in the lowest byte, as AVI files store them.
        stream.fourcc = 'M' | 'J' << 8 | 'P' << 16 | unsigned('G') << 24;
        stream.width = width;
        stream.height = 288;
        stream.bit_count = 24;
        ASSERT_TRUE(codec.Open(stream));
        // Decoded once, then converted twice below: Convert works on the picture that the codec
        // holds.
        ASSERT_TRUE(codec.DecodeAlone(jpeg.data(), jpeg.size()));
        for (const int bits : {32, 24}) {
            const PictureLayout layout{width, 288, bits, 0};
            // Exactly the sample's size, row padding included: at width 362 and 24 bits a row has
            // 1086 bytes and takes 1088.
            GuardedBuffer sample(PictureSize(layout));
            ASSERT_TRUE(codec.Convert(layout, sample.data(), VideoCodec::Chroma::kSmooth));
            EXPECT_EQ(sample.Trampled(), 0u) << bits << " bits";
        }
    }
}

}  // namespace
}  // namespace fw
