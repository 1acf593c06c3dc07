/*
 * Checks how FileDib loads, fits, describes and saves pictures, mostly against files that
 * ImageMagick writes and results that ImageMagick or ffprobe report, so that an error shared by
 * FileDib's own reading and writing still shows. The tests work in one folder under HOME that is
 * not emptied between them, so they keep apart by file name. Pixel values carry red in the lowest
 * byte, then green, blue and, at 32 bits, alpha. A failed LoadDib still leaves a grey picture
 * behind, which is why the failure tests look at the return value, the error code and the pixels.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/imaging/file_dib.h"
#include "components/imaging/imaging_kit.h"
#include "platform/ui/app.h"

namespace fw::imaging {
namespace {

// HOME must be set before the first call. An existing folder is no error, so tests can call this
// as often as they like.
std::filesystem::path Folder() {
    const auto dir = std::filesystem::path(std::getenv("HOME")) / "pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs the command through the shell and returns what it prints to standard output, final newline
// included. Error output is caught only if the command itself redirects it, and the exit status is
// dropped: a command that cannot start shows up as missing text.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

TEST(FileDib, FitsAPhotoToAWideFrameWithBlackBars) {
    StartUi();
    const auto jpeg = Folder() / "photo.jpg";
    ASSERT_EQ(std::system(("convert -size 1000x750 xc:white '" + jpeg.string() + "'").c_str()), 0);
    FileDib dib;
    int width = 0, height = 0;
    ASSERT_TRUE(dib.LoadDib(jpeg.string(), 720, 576, 24, 16.0 / 9.0, 6, 3, &width, &height));
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 750);
    ASSERT_EQ(dib.Width(), 720);
    ASSERT_EQ(dib.Height(), 576);
    // A 4:3 photo in a 16:9 frame takes (4/3) / (16/9) = 3/4 of the width: 540 of 720 columns,
    // with a bar of 90 on either side. White therefore runs from column 90 to 629, and the first,
    // middle and last rows show that it fills the full height.
    for (const int y : {0, 288, 575}) {
        EXPECT_EQ(dib.GetPixelValue(89, y), 0u) << y;
        // The bound is 240, not 255, to leave room for JPEG loss and for the scaler at the
        // picture's edge.
        EXPECT_GT(dib.GetPixelValue(90, y) & 0xFF, 240u) << y;
        EXPECT_GT(dib.GetPixelValue(629, y) & 0xFF, 240u) << y;
        EXPECT_EQ(dib.GetPixelValue(630, y), 0u) << y;
    }
    EXPECT_TRUE(dib.IsAspect16x9());
    EXPECT_EQ(dib.GetErrorId(), 0);

    // At 4/3 the picture already fits and fills the frame.
    FileDib plain;
    ASSERT_TRUE(plain.LoadDib(jpeg.string(), 720, 576, 24, 4.0 / 3.0, 6, 3));
    EXPECT_GT(plain.GetPixelValue(0, 0) & 0xFF, 240u);
}

TEST(FileDib, AMissingFileGivesAGreyPictureThatSaysSo) {
    StartUi();
    FileDib dib;
    EXPECT_FALSE(dib.LoadDib((Folder() / "none.jpg").string()));
    EXPECT_EQ(dib.GetErrorId(), kIdFileNotFound);
    ASSERT_EQ(dib.Width(), 360);
    ASSERT_EQ(dib.Height(), 288);
    EXPECT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(dib.GetPixelValue(0, 0), 0xC0C0C0u);
    // The message is drawn in black on the grey, so it is found by counting black pixels, without
    // tying the test to a font or to the wording.
    int dark = 0;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 360; ++x) dark += dib.GetPixelValue(x, y) == 0;
    EXPECT_GT(dark, 100);

    FileDib empty;
    EXPECT_FALSE(empty.LoadDib(""));
    EXPECT_EQ(empty.GetErrorId(), 1);
}

TEST(FileDib, SavedPicturesOpenInOtherTools) {
    StartUi();
    FileDib dib;
    ASSERT_TRUE(dib.Create(64, 48, 24));
    dib.Set(RGB(200, 40, 10));
    const auto dir = Folder();
    // SaveToFile gets no format but the one in the file name. The second column is ffprobe's name
    // for the codec, which can differ from the extension, as mjpeg does for both JPEG spellings.
    struct { const char* name; const char* codec; } saves[] = {
        {"out.bmp", "bmp"}, {"out.jpg", "mjpeg"}, {"out.jpeg", "mjpeg"}, {"out.tif", "tiff"}, {"out.png", "png"},
        {"out.tga", "targa"}, {"out.ras", "sunrast"}, {"out.ppm", "ppm"},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        const auto path = (dir / save.name).string();
        ASSERT_TRUE(dib.SaveToFile(path));
        // For the first entry the whole output must be "bmp,64,48" and a newline.
        EXPECT_EQ(Capture("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + path + "'"),
                  std::string(save.codec) + ",64,48\n");
        FileDib back;
        // The .ras file is judged by ffprobe alone; the others are also read back through LoadDib.
        if (save.codec != std::string("sunrast")) {
            ASSERT_TRUE(back.LoadDib(path, 0, 0, 24));
            const DWORD v = back.GetPixelValue(10, 10);
            // RGB(200, 40, 10) is 0x0A28C8: red 200 in the low byte, blue 10 in the third. A swap
            // of the two would miss by 190, while the margin of 6 covers JPEG loss.
            EXPECT_NEAR(static_cast<int>(v & 0xFF), 200, 6);
            EXPECT_NEAR(static_cast<int>((v >> 16) & 0xFF), 10, 6);
        }
    }
    EXPECT_TRUE(dib.SaveJpeg((dir / "q.jpg").string(), 300));
}

TEST(FileDib, AFailedSaveKeepsTheFileThatWasThere) {
    StartUi();
    // SaveToFile refuses the .gif name. It must do so before it touches the target, since opening
    // that for writing would already have emptied it.
    const auto path = (Folder() / "keep.gif").string();
    { std::ofstream(path) << "precious"; }
    FileDib dib;
    ASSERT_TRUE(dib.Create(8, 8, 24));
    EXPECT_FALSE(dib.SaveToFile(path));
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
}

TEST(FileDib, DamagedPicturesAreRefused) {
    StartUi();
    const auto dir = Folder();
    const auto png = dir / "cut.png";
    ASSERT_EQ(std::system(("convert -size 40x30 xc:red '" + png.string() + "'").c_str()), 0);
    // The PNG signature takes 8 bytes and the header chunk 25, so 30 bytes end inside that chunk's
    // check sum and no pixel data is left.
    std::filesystem::resize_file(png, 30);
    FileDib dib;
    EXPECT_FALSE(dib.LoadDib(png.string(), 100, 80, 24));
    EXPECT_NE(dib.GetErrorId(), 0);
    // The placeholder takes the size asked for, here 100 x 80, where a call that names no size
    // gets 360 x 288.
    EXPECT_EQ(dib.Width(), 100);
    EXPECT_EQ(dib.GetPixelValue(0, 0), 0xC0C0C0u);

    // A cut JPEG would still decode in part, its missing rows guessed: it is refused too.
    const auto jpeg = dir / "cut.jpg";
    ASSERT_EQ(std::system(("convert -size 64x48 plasma:red-blue '" + jpeg.string() + "'").c_str()), 0);
    FileDib whole;
    // The uncut file has to load first; otherwise the refusal below could have some cause other
    // than the cut.
    EXPECT_TRUE(whole.LoadDib(jpeg.string(), 0, 0, 24));
    std::filesystem::resize_file(jpeg, std::filesystem::file_size(jpeg) * 6 / 10);
    FileDib cut;
    EXPECT_FALSE(cut.LoadDib(jpeg.string(), 0, 0, 24));
    EXPECT_NE(cut.GetErrorId(), 0);
}

// A BMP whose rows run from the top (a negative height): the bottom-up file that the outside tool
// writes, its rows put in the other order under a negated height.
void WriteTopDown(const std::filesystem::path& bottom_up, const std::filesystem::path& top_down) {
    std::ifstream in(bottom_up, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header and the 40-byte picture header. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_GE(b.size(), 54u);
    auto get32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // BMP numbers are stored low byte first. Without the cast to unsigned char, a byte from
        // 0x80 up could be sign-extended and set all the higher bits.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
        return v;
    };
    const std::size_t offset = get32(10), width = get32(18), height = get32(22);
    // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes, and (9 + 3) & ~3 gives 12.
    const std::size_t stride = (width * 3 + 3) & ~std::size_t{3};
    // Holds only for uncompressed 24-bit rows with nothing after them, which is what the copying
    // below relies on.
    ASSERT_EQ(b.size(), offset + stride * height);
    std::string flipped = b.substr(0, offset);
    // The file's last row is the top of the picture, so copying from the last row to the first
    // puts the top first. Testing before the decrement lets the unsigned counter reach row 0 and
    // stop without wrapping.
    for (std::size_t row = height; row-- > 0;) flipped += b.substr(offset + row * stride, stride);
    // A height of 48 becomes 0xFFFFFFD0, stored as D0 FF FF FF.
    const std::uint32_t negative = static_cast<std::uint32_t>(-static_cast<std::int32_t>(height));
    for (int i = 0; i < 4; ++i) flipped[22 + i] = static_cast<char>(negative >> (8 * i));
    std::ofstream(top_down, std::ios::binary) << flipped;
}

TEST(FileDib, ATopDownBmpLoadsTheRightWayUp) {
    StartUi();
    const auto dir = Folder();
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{640, 480}}) {
        SCOPED_TRACE(width);
        const auto bmp = dir / "bottom_up.bmp", top = dir / "top_down.bmp";
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // The green corner and the vertical gradient make top and bottom differ, so a flipped
        // picture cannot pass. BMP3 and TrueColor give the plain header and 24-bit rows that
        // WriteTopDown expects.
        ASSERT_EQ(std::system(("convert -size " + size + " gradient:red-blue -fill lime -draw 'rectangle 0,0 9,4' "
                               "-type TrueColor BMP3:'" + bmp.string() + "'").c_str()),
                  0);
        WriteTopDown(bmp, top);
        // The outside tool reads the top-down file as the very picture it wrote.
        ASSERT_EQ(Capture("identify -format '%w %h' '" + top.string() + "'"), std::to_string(width) + " " + std::to_string(height));
        // compare prints its count of differing pixels to error output, hence the redirection into
        // the pipe.
        ASSERT_EQ(Capture("compare -metric AE '" + top.string() + "' '" + bmp.string() + "' null: 2>&1"), "0");

        EXPECT_EQ(FileDib::CheckPicture(top.string(), true), 0);
        FileDib described;
        int w = 0, h = 0;
        ASSERT_TRUE(described.GetFileInfo(top.string(), &w, &h, nullptr, nullptr));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);

        FileDib loaded, reference;
        ASSERT_TRUE(loaded.LoadDib(top.string(), 0, 0, 24));
        ASSERT_TRUE(reference.LoadDib(bmp.string(), 0, 0, 24));
        ASSERT_EQ(loaded.Width(), width);
        ASSERT_EQ(loaded.Height(), height);
        EXPECT_EQ(loaded.GetPixelValue(0, 0), 0x00FF00u);  // the green corner at the top
        EXPECT_GT(loaded.GetPixelValue(width - 1, height - 1) >> 16, 0xF0u);  // blue at the bottom
        int different = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) different += loaded.GetPixelValue(x, y) != reference.GetPixelValue(x, y);
        EXPECT_EQ(different, 0);
    }
}

TEST(FileDib, KeepsAlphaOfPicturesThatHaveIt) {
    StartUi();
    const auto png = Folder() / "alpha.png";
    ASSERT_EQ(std::system(("convert -size 8x8 xc:'rgba(255,0,0,0.5)' '" + png.string() + "'").c_str()), 0);
    FileDib dib;
    ASSERT_TRUE(dib.LoadDib(png.string(), 0, 0, 32));
    EXPECT_TRUE(dib.HasAlpha());
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(static_cast<int>(dib.GetPixelValue(3, 3) >> 24), 128, 1);

    const auto jpeg = Folder() / "solid.jpg";
    ASSERT_EQ(std::system(("convert -size 8x8 xc:blue '" + jpeg.string() + "'").c_str()), 0);
    FileDib opaque;
    ASSERT_TRUE(opaque.LoadDib(jpeg.string(), 0, 0, 32));
    // HasAlpha tells what the source held, not the depth asked for: a JPEG loaded at 32 bits gets
    // 255 in each alpha byte checked here, yet reports none.
    EXPECT_FALSE(opaque.HasAlpha());
    EXPECT_EQ(opaque.GetPixelValue(3, 3) >> 24, 255u);
}

}  // namespace
}  // namespace fw::imaging

namespace fw::imaging {
namespace {

TEST(FileDib, AThirtyTwoBitBmpKeepsItsStoredAlpha) {
    Dib source;
    ASSERT_TRUE(source.Create(4, 4, 32));
    source.Set(0x40102030);
    const auto path = (Folder() / "alpha.bmp").string();
    ASSERT_TRUE(source.SaveToFile(path));
    FileDib dib;
    ASSERT_TRUE(dib.LoadDib(path));
    EXPECT_TRUE(dib.HasAlpha());
    // Compared with the source's own reading, so the test does not depend on the channel order
    // that Set takes.
    EXPECT_EQ(dib.GetPixelValue(1, 1), source.GetPixelValue(1, 1));
}

}  // namespace
}  // namespace fw::imaging

#include "components/imaging/imaging_kit.h"
#include "platform/object/trace.h"
#include "support/test_home.h"

namespace fw::imaging {
namespace {

TEST(FileDib, FilesOfSeveralPicturesLoadThroughTheSecondLoad) {
    StartUi();
    const auto gif = Folder() / "two.gif";
    ASSERT_EQ(std::system(("convert -size 6x4 xc:red xc:blue '" + gif.string() + "'").c_str()), 0);
    FileDib dib;
    ASSERT_TRUE(dib.LoadByKit(gif.string()));
    EXPECT_EQ(dib.Width(), 6);
    EXPECT_EQ(dib.Height(), 4);
    // The first picture, red: bytes blue, green, red read as 0x0000FF.
    ASSERT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(dib.GetPixelValue(2, 2), 0x0000FFu);
    double aspect = 0;
    EXPECT_TRUE(dib.GetAspectRatioIfSet(&aspect));
    // 6 / 4, the picture's own proportions.
    EXPECT_DOUBLE_EQ(aspect, 1.5);

    // One picture, or none: no second load and no placeholder.
    const auto png = Folder() / "one.png";
    ASSERT_EQ(std::system(("convert -size 6x4 xc:red '" + png.string() + "'").c_str()), 0);
    FileDib single;
    EXPECT_FALSE(single.LoadByKit(png.string()));
    EXPECT_FALSE(single.IsValid());
    EXPECT_FALSE(single.LoadByKit((Folder() / "none.gif").string()));
}

TEST(FileDib, APictureTooLargeForMemoryIsDescribedInTheLog) {
    const auto log = test::ProcessHome().MakeFolder("trace") / "Message.log";
    trace::Open(log.string());
    PictureInfo info;
    info.format = kFormatPng;
    info.width = 20000;
    info.height = 20000;
    info.bits_per_pixel = 24;
    info.size_on_disk = 1234;
    // 0x8000000 bytes, 128 MB, is the largest size accepted, and one byte more is refused. Only
    // this field decides: 20000 x 20000 at 24 bits would come to 1.2 billion bytes, yet the first
    // call passes.
    info.size_in_memory = 0x8000000;
    info.compression = "png";
    EXPECT_TRUE(FileDib::CheckFileInfo("/x/big.png", info));
    info.size_in_memory = 0x8000001;
    EXPECT_FALSE(FileDib::CheckFileInfo("/x/big.png", info));
    // Closed before it is read, so that the whole entry is in the file.
    trace::Close();
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The entry is matched to the letter, spacing included, so any rewording in CheckFileInfo must
    // be repeated here. Text before or after it is allowed.
    EXPECT_NE(text.find("FileDib::CheckFileInfo, file_info: Image Size im Memory is too big!\nFilename: /x/big.png, "
                        "Format: 75, Width: 20000, Height: 20000, BitsPerPixel: 24\nViewPerspective: 0, Size On Disk:   "
                        "1234, Size In Memory:   134217729, Compression:   png\n"),
              std::string::npos)
        << text;
}

TEST(FileDib, TheFileDialogsFiltersComeFromTheLanguageLibrary) {
    for (const std::string& filter : {FileDib::GetOpenFilter(), FileDib::GetSaveFilter()}) {
        EXPECT_NE(filter.find("|*.jpg"), std::string::npos) << filter;
        // The double bar ends the filter list. A filter shorter than two characters would make
        // substr throw instead of failing the comparison.
        EXPECT_EQ(filter.substr(filter.size() - 2), "||");
    }
}

}  // namespace
}  // namespace fw::imaging
