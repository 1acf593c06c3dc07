// Photos of the sizes that cameras and phones take: each one that fits in the memory a picture may
// take is read whole and right, at its own size and fitted to the movie's frame; one past it is
// refused as too large, never as damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/imaging/file_dib.h"
#include "components/imaging/imaging_kit.h"
#include "platform/ui/app.h"
#include "support/psnr.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::imaging {
namespace {

std::filesystem::path Folder() { return test::ProcessHome().MakeFolder("photos"); }

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> Samples(const Dib& dib) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            const BYTE* p = dib.RowAddress(y) + dib.BitCount() / 8 * x;
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

// Puts an EXIF block with that orientation behind the JPEG file's start, as a camera does.
void MarkOrientation(const std::filesystem::path& path, int orientation) {
    const std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 14) +
                             static_cast<char>(orientation) + std::string(7, '\0');
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const std::string whole = Bytes(path);
    const std::size_t length = exif.size() + 2;
    std::ofstream(path, std::ios::binary) << whole.substr(0, 2) << "\xff\xe1" << static_cast<char>(length >> 8)
                                          << static_cast<char>(length & 0xFF) << exif << whole.substr(2);
}

struct Photo {
    const char* name;
    int width, height;
    int orientation;  // the EXIF mark, 0 for none
    bool read;        // within the memory that one picture may take at its own depth
};

// 36 and 42 megapixels take 108 and 126 MB at 24 bits (and more at the 32 bits they are decoded
// into); 48 megapixels take 144 MB.
const Photo kPhotos[] = {
    {"36mp.jpg", 6936, 5202, 0, true},
    {"42mp.jpg", 7488, 5616, 0, true},
    {"42mp-upright.jpg", 7488, 5616, 6, true},
    {"42mp.png", 7488, 5616, 0, true},
    {"48mp.jpg", 8000, 6000, 0, false},
};

// Gradients under a grid, so that a picture read wrong, turned or shifted shows.
std::filesystem::path Make(const Photo& photo) {
    const auto file = Folder() / photo.name;
    const std::string size = std::to_string(photo.width) + "x" + std::to_string(photo.height);
    const test::ToolResult made =
        test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "gradients=s=" + size + ":n=5:seed=3,drawgrid=w=401:h=379:t=40:c=white@0.6", "-frames:v", "1",
                       "-q:v", "3", "-pix_fmt", std::string(photo.name).ends_with(".png") ? "rgb24" : "yuvj420p", file.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    if (photo.orientation) MarkOrientation(file, photo.orientation);
    return file;
}

// The picture as ImageMagick shows it, upright, at a size: red, green, blue, row after row.
std::vector<std::uint8_t> Reference(const std::filesystem::path& file, int width, int height) {
    const auto out = Folder() / (file.filename().string() + ".rgb");
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "!";
    const test::ToolResult made = test::RunTool(
        {"convert", file.string(), "-auto-orient", "-filter", "box", "-resize", size, "-depth", "8", "rgb:" + out.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    const std::string samples = Bytes(out);
    EXPECT_EQ(samples.size(), std::size_t(3) * width * height);
    return {samples.begin(), samples.end()};
}

TEST(PhotoSizes, WithinTheLimitEachIsReadRightAndPastItIsRefusedAsTooLarge) {
    StartUi();
    for (const Photo& photo : kPhotos) {
        SCOPED_TRACE(photo.name);
        const auto file = Make(photo);
        const bool turned = photo.orientation >= 5;
        const int shown_width = turned ? photo.height : photo.width;
        const int shown_height = turned ? photo.width : photo.height;
        std::int64_t bytes = 0;
        EXPECT_EQ(FileDib::CheckPicture(file.string(), true, &bytes), photo.read ? 0 : kIdNoMemory);
        EXPECT_EQ(bytes, static_cast<std::int64_t>(DibRowBytes(shown_width, 24)) * shown_height);

        // Fitted to the frame, as the movie and the player show it: a 4:3 photo fills the PAL frame,
        // one held upright stands 405 wide between black bars.
        FileDib fitted;
        int width = 0, height = 0;
        const bool loaded = fitted.LoadDib(file.string(), 720, 576, 24, 4.0 / 3.0, 6, 3, &width, &height);
        if (!photo.read) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(fitted.GetErrorId(), kIdNoMemory);
            continue;
        }
        ASSERT_TRUE(loaded) << fitted.GetErrorId();
        EXPECT_EQ(width, shown_width);
        EXPECT_EQ(height, shown_height);
        ASSERT_EQ(fitted.Width(), 720);
        ASSERT_EQ(fitted.Height(), 576);
        const int inner = turned ? 405 : 720;
        Dib picture;
        ASSERT_TRUE(picture.Create(inner, 576, 24));
        const RECT all{0, 0, inner, 576};
        const POINT from{(720 - inner) / 2, 0};
        picture.Copy(&fitted, &all, &from);
        // The scaler's own filter differs from the reference's; a picture misread or turned wrong
        // comes nowhere near.
        EXPECT_GE(test::Psnr(Samples(picture), Reference(file, inner, 576)), 25);

        // Whole, as the thumbnails read it.
        FileDib whole;
        ASSERT_TRUE(whole.LoadDib(file.string())) << whole.GetErrorId();
        EXPECT_EQ(whole.Width(), shown_width);
        EXPECT_EQ(whole.Height(), shown_height);
    }
}

// A PNG chunk: its length, type, data and check sum.
std::string Chunk(const std::string& type, const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : type + data) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc = ~crc;
    const auto big = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return big(static_cast<std::uint32_t>(data.size())) + type + data + big(crc);
}

// A palette picture that says it is 20,000 pixels square is too large whatever its palette holds:
// it is told so from its header, before any of its pixels is decoded to learn whether it has alpha
// (this one's pixels end at their start, and it would pass for damaged).
TEST(PhotoSizes, APalettePictureTooLargeIsToldByItsSizeAlone) {
    StartUi();
    const auto file = Folder() / "palette-20000.png";
    const std::string header = std::string("\0\0\x4e\x20\0\0\x4e\x20\x08\x03\0\0\0", 13);
    std::ofstream(file, std::ios::binary) << "\x89PNG\r\n\x1a\n" << Chunk("IHDR", header)
                                          << Chunk("PLTE", std::string("\xff\x80\0\0\0\xff", 6))
                                          << Chunk("IDAT", "\x78\x01");
    std::int64_t bytes = 0;
    EXPECT_EQ(FileDib::CheckPicture(file.string(), false, &bytes), kIdNoMemory);
    EXPECT_EQ(bytes, static_cast<std::int64_t>(DibRowBytes(20000, 24)) * 20000);
}

}  // namespace
}  // namespace fw::imaging
