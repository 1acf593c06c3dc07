// Pictures in the forms that the usual tools write them: each is read as those tools read it back,
// or refused, never taken and shown otherwise.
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

std::filesystem::path Folder() {
    return test::ProcessHome().MakeFolder("kinds");
}

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A binary PPM or PGM as an outside tool writes it: its size and its samples.
struct Plane {
    int width = 0, height = 0;
    std::vector<std::uint8_t> samples;
};

Plane ReadNetpbm(const std::filesystem::path& path) {
    const std::string data = Bytes(path);
    Plane plane;
    std::size_t at = 2;
    int fields[3] = {};
    for (int& field : fields) {
        while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])))
            field = field * 10 + (data[at++] - '0');
    }
    plane.width = fields[0];
    plane.height = fields[1];
    plane.samples.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 1), data.end());
    return plane;
}

// What ImageMagick shows of a picture file: its colours upright, and its alpha.
Plane Reference(const std::filesystem::path& file, const char* what, const char* format) {
    const auto out = Folder() / (file.filename().string() + "." + format);
    std::vector<std::string> argv{"convert", file.string(), "-auto-orient"};
    if (std::string(what) == "alpha") {
        argv.insert(argv.end(), {"-alpha", "extract"});
    } else {
        argv.insert(argv.end(), {"-alpha", "off"});
    }
    argv.insert(argv.end(), {"-depth", "8", std::string(format) + ":" + out.string()});
    const test::ToolResult made = test::RunTool(argv);
    EXPECT_TRUE(made.ok()) << made.output;
    return ReadNetpbm(out);
}

// The loaded picture's colours, red, green, blue, row after row from the top; or its alpha.
Plane Loaded(const Dib& dib, bool alpha) {
    Plane plane{dib.Width(), dib.Height(), {}};
    Dib rgb;
    if (alpha) {
        if (dib.BitCount() != 32)
            return plane;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x)
                plane.samples.push_back(dib.RowAddress(y)[4 * x + 3]);
        return plane;
    }
    if (!rgb.Create(dib.Width(), dib.Height(), 24) || !rgb.Copy(&dib, nullptr, nullptr, true))
        return plane;
    for (int y = 0; y < rgb.Height(); ++y)
        for (int x = 0; x < rgb.Width(); ++x) {
            const BYTE* p = rgb.RowAddress(y) + 3 * x;
            plane.samples.insert(plane.samples.end(), {p[2], p[1], p[0]});
        }
    return plane;
}

// A 32-bit BMP with a 40-byte header and no compression whose fourth bytes are all 0, as most
// writers leave them: the reference picture's rows, bottom row first.
void WriteThirtyTwoBitsWithoutAlpha(const Plane& rgb, const std::filesystem::path& path) {
    std::string b(54, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(54 + 4 * rgb.width * rgb.height));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(rgb.width));
    put32(22, static_cast<std::uint32_t>(rgb.height));
    b[26] = 1, b[28] = 32;
    for (int y = rgb.height - 1; y >= 0; --y)
        for (int x = 0; x < rgb.width; ++x) {
            const std::uint8_t* p = &rgb.samples[3 * (std::size_t(y) * rgb.width + x)];
            b += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), '\0'};
        }
    std::ofstream(path, std::ios::binary) << b;
}

// Puts an EXIF block with that orientation (1 to 8) behind a JPEG file's start, as a camera does.
void MarkOrientation(const std::filesystem::path& path, int orientation) {
    const std::string tiff = std::string("II*\0", 4) +
                             std::string("\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 14) +
                             static_cast<char>(orientation) + std::string(7, '\0');
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const std::string whole = Bytes(path);
    const std::size_t length = exif.size() + 2;
    std::ofstream(path, std::ios::binary)
        << whole.substr(0, 2) << "\xff\xe1" << static_cast<char>(length >> 8)
        << static_cast<char>(length & 0xFF) << exif << whole.substr(2);
}

struct Kind {
    const char* name;
    std::vector<std::string> make;  // the command, with "IN" for the source and "OUT" for the file
    bool alpha;
    double least_db;  // what its colours come within of the tool's own reading
};

// The source: a test picture 97 pixels wide (every row padded), and its twin with an alpha ramp.
const char* const kSourceArgs = "testsrc2=s=97x61";

std::vector<Kind> Kinds() {
    const std::string im = "convert";
    std::vector<Kind> kinds = {
        {"bmp3-1.bmp", {im, "IN", "-monochrome", "BMP3:OUT"}, false, 60},
        {"bmp3-4.bmp", {im, "IN", "-colors", "16", "-compress", "None", "BMP3:OUT"}, false, 60},
        {"bmp3-4rle.bmp", {im, "IN", "-colors", "16", "-compress", "RLE", "BMP3:OUT"}, false, 60},
        {"bmp3-8.bmp", {im, "IN", "-colors", "200", "-compress", "None", "BMP3:OUT"}, false, 60},
        {"bmp3-8rle.bmp", {im, "IN", "-colors", "200", "-compress", "RLE", "BMP3:OUT"}, false, 60},
        {"bmp3-24.bmp", {im, "IN", "-type", "TrueColor", "BMP3:OUT"}, false, 60},
        {"bmp3-32.bmp", {im, "ALPHA", "-define", "bmp3:alpha=true", "BMP3:OUT"}, true, 60},
        {"bmp2-1.bmp", {im, "IN", "-monochrome", "BMP2:OUT"}, false, 60},
        {"bmp2-4.bmp", {im, "IN", "-colors", "16", "BMP2:OUT"}, false, 60},
        {"bmp2-8.bmp", {im, "IN", "-colors", "200", "BMP2:OUT"}, false, 60},
        {"bmp2-24.bmp", {im, "IN", "-type", "TrueColor", "BMP2:OUT"}, false, 60},
        {"bmp-1.bmp", {im, "IN", "-monochrome", "BMP:OUT"}, false, 60},
        {"bmp-4.bmp", {im, "IN", "-colors", "16", "-compress", "None", "BMP:OUT"}, false, 60},
        {"bmp-4rle.bmp", {im, "IN", "-colors", "16", "-compress", "RLE", "BMP:OUT"}, false, 60},
        {"bmp-8.bmp", {im, "IN", "-colors", "200", "-compress", "None", "BMP:OUT"}, false, 60},
        {"bmp-8rle.bmp", {im, "IN", "-colors", "200", "BMP:OUT"}, false, 60},
        {"bmp-16-565.bmp", {im, "IN", "-define", "bmp:subtype=RGB565", "BMP:OUT"}, false, 45},
        {"bmp-16-555.bmp", {im, "IN", "-define", "bmp:subtype=RGB555", "BMP:OUT"}, false, 45},
        // Four bits a channel: the tool widens them by a shift, leaving white at 240; this reader
        // widens them to the whole range.
        {"bmp-16-4444.bmp", {im, "ALPHA", "-define", "bmp:subtype=ARGB4444", "BMP:OUT"}, true, 29},
        // The tool leaves every alpha bit clear here, which is a picture written without alpha.
        {"bmp-16-1555.bmp", {im, "ALPHA", "-define", "bmp:subtype=ARGB1555", "BMP:OUT"}, false, 45},
        {"bmp-24.bmp", {im, "IN", "-type", "TrueColor", "BMP:OUT"}, false, 60},
        {"bmp-32.bmp", {im, "ALPHA", "BMP:OUT"}, true, 60},
        // Five bits a channel with no masks, widened by a shift where the tool fills the range.
        {"bmp-ff-16.bmp", {"ffmpeg", "-v", "error", "-i", "IN", "-pix_fmt", "rgb555le", "OUT"}, false, 36},
        {"bmp-ff-565.bmp", {"ffmpeg", "-v", "error", "-i", "IN", "-pix_fmt", "rgb565le", "OUT"}, false, 45},
        {"tga-8-grey.tga", {im, "IN", "-type", "Grayscale", "OUT"}, false, 60},
        {"tga-8-grey-rle.tga", {im, "IN", "-type", "Grayscale", "-compress", "RLE", "OUT"}, false, 60},
        {"tga-8-map.tga", {im, "IN", "-colors", "200", "-type", "Palette", "OUT"}, false, 60},
        {"tga-8-map-rle.tga",
         {im, "IN", "-colors", "200", "-type", "Palette", "-compress", "RLE", "OUT"},
         false,
         60},
        {"tga-16.tga",
         {"ffmpeg", "-v", "error", "-i", "IN", "-pix_fmt", "rgb555le", "-rle", "0", "OUT"},
         false,
         45},
        {"tga-16-rle.tga", {"ffmpeg", "-v", "error", "-i", "IN", "-pix_fmt", "rgb555le", "OUT"}, false, 45},
        {"tga-24.tga", {im, "IN", "OUT"}, false, 60},
        {"tga-24-rle.tga", {im, "IN", "-compress", "RLE", "OUT"}, false, 60},
        {"tga-24-top.tga", {im, "IN", "-orient", "TopLeft", "OUT"}, false, 60},
        {"tga-24-top-rle.tga", {im, "IN", "-orient", "TopLeft", "-compress", "RLE", "OUT"}, false, 60},
        {"tga-32.tga", {im, "ALPHA", "OUT"}, true, 60},
        {"tga-32-rle.tga", {im, "ALPHA", "-compress", "RLE", "OUT"}, true, 60},
        {"tga-32-top-rle.tga", {im, "ALPHA", "-orient", "TopLeft", "-compress", "RLE", "OUT"}, true, 60},
        {"tga-32-footer.tga",
         {"ffmpeg", "-v", "error", "-i", "ALPHA", "-pix_fmt", "bgra", "-rle", "0", "OUT"},
         true,
         60},
        // Sixteen bits a channel, as photo developers write them, which the reader decodes at 64
        // bits a pixel.
        {"png-48.png", {im, "IN", "-depth", "16", "PNG48:OUT"}, false, 50},
        {"png-64.png", {im, "ALPHA", "-depth", "16", "PNG64:OUT"}, true, 50},
        {"png-grey-16.png", {im, "IN", "-colorspace", "Gray", "-depth", "16", "OUT"}, false, 50},
        {"tif-48.tif", {im, "IN", "-depth", "16", "-compress", "LZW", "OUT"}, false, 50},
        // Alpha as TIFF stores it, apart from the colours (the tool's own way) or multiplied into
        // them, at 8 and 16 bits a channel; the picture comes back with its colours as they were.
        {"tif-32.tif", {im, "ALPHA", "-depth", "8", "OUT"}, true, 50},
        {"tif-32-lzw.tif", {im, "ALPHA", "-depth", "8", "-compress", "LZW", "OUT"}, true, 50},
        {"tif-32-tiled.tif",
         {im, "ALPHA", "-depth", "8", "-compress", "Zip", "-define", "tiff:tile-geometry=32x32", "OUT"},
         true,
         50},
        {"tif-16-grey.tif", {im, "ALPHA", "-colorspace", "Gray", "-depth", "8", "OUT"}, true, 50},
        {"tif-32-associated.tif", {im, "ALPHA", "-depth", "8", "-define", "tiff:alpha=associated", "OUT"}, true, 40},
        {"tif-64.tif", {im, "ALPHA", "-depth", "16", "OUT"}, true, 50},
        {"png-32.png", {im, "ALPHA", "PNG32:OUT"}, true, 60},
        {"webp-32.webp", {im, "ALPHA", "-define", "webp:lossless=true", "OUT"}, true, 50},
    };
    // A photo as a camera stores it: its rows as the sensor gave them, and a mark of how to turn
    // them (added below).
    static const char* const names[] = {"jpeg-1.jpg", "jpeg-2.jpg", "jpeg-3.jpg", "jpeg-4.jpg",
                                        "jpeg-5.jpg", "jpeg-6.jpg", "jpeg-7.jpg", "jpeg-8.jpg"};
    for (const char* name : names)
        kinds.push_back({name, {im, "IN", "-quality", "95", "OUT"}, false, 30});
    return kinds;
}

class PictureKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartUi();
        source = Folder() / "source.png";
        with_alpha = Folder() / "source-alpha.png";
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", kSourceArgs,
                                   "-frames:v", "1", source.string()})
                        .ok());
        ASSERT_TRUE(test::RunTool({"convert", source.string(), "-alpha", "set", "-channel", "A", "-fx", "i/w",
                                   "+channel", with_alpha.string()})
                        .ok());
    }
    static std::filesystem::path Make(const Kind& kind) {
        const auto out = Folder() / kind.name;
        std::vector<std::string> argv;
        for (const std::string& arg : kind.make) {
            std::string a = arg;
            if (a == "IN")
                a = source.string();
            if (a == "ALPHA")
                a = with_alpha.string();
            if (const auto at = a.find("OUT"); at != std::string::npos)
                a.replace(at, 3, out.string());
            argv.push_back(a);
        }
        if (argv[0] == "ffmpeg")
            argv.insert(argv.begin() + 1, "-y");
        const test::ToolResult made = test::RunTool(argv);
        EXPECT_TRUE(made.ok()) << made.output;
        return out;
    }
    static inline std::filesystem::path source, with_alpha;
};

// Each kind is described as it is shown, and read with the colours (and the alpha) that the tool
// that wrote it reads back; at the movie's size too, through the road that fits it to the frame.
TEST_F(PictureKinds, EachIsReadAsItsWriterReadsIt) {
    std::vector<Kind> kinds = Kinds();
    const auto zero_alpha = Folder() / "bmp-32-reserved.bmp";
    WriteThirtyTwoBitsWithoutAlpha(Reference(source, "colour", "ppm"), zero_alpha);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto file = Make(kind);
        if (const std::string name = kind.name; name.starts_with("jpeg-")) {
            MarkOrientation(file, name[5] - '0');
            ASSERT_NE(test::RunTool({"identify", "-format", "%[orientation]", file.string()}).output,
                      "Undefined");
        }
        const Plane colours = Reference(file, "colour", "ppm");
        ASSERT_GT(colours.width, 0);

        EXPECT_EQ(FileDib::CheckPicture(file.string(), true), 0);
        FileDib described;
        int width = 0, height = 0;
        ASSERT_TRUE(described.GetFileInfo(file.string(), &width, &height, nullptr, nullptr));
        EXPECT_EQ(width, colours.width);
        EXPECT_EQ(height, colours.height);

        FileDib dib;
        ASSERT_TRUE(dib.LoadDib(file.string())) << dib.GetErrorId();
        const Plane loaded = Loaded(dib, false);
        ASSERT_EQ(loaded.width, colours.width);
        ASSERT_EQ(loaded.height, colours.height);
        EXPECT_GE(test::Psnr(loaded.samples, colours.samples), kind.least_db);
        EXPECT_EQ(dib.HasAlpha(), kind.alpha);
        if (kind.alpha) {
            EXPECT_GE(test::Psnr(Loaded(dib, true).samples, Reference(file, "alpha", "pgm").samples),
                      kind.least_db);
        } else if (dib.BitCount() == 32) {
            EXPECT_TRUE(dib.IsOpaque());
        }

        // Fitted to a frame twice its size, as a still in the movie is (where alpha darkens it).
        if (kind.alpha)
            continue;
        FileDib fitted;
        ASSERT_TRUE(fitted.LoadDib(file.string(), 2 * colours.width, 2 * colours.height, 24, 0, 6, 2));
        const Plane twice = Loaded(fitted, false);
        Plane halved{colours.width, colours.height, {}};
        for (int y = 0; y < colours.height; ++y)
            for (int x = 0; x < colours.width; ++x)
                for (int c = 0; c < 3; ++c)
                    halved.samples.push_back(
                        twice.samples[3 * ((2 * std::size_t(y)) * twice.width + 2 * x) + c]);
        EXPECT_GE(test::Psnr(halved.samples, colours.samples), 22) << "fitted to the frame";
    }

    // The fourth bytes of a 32-bit BMP left at 0 are no alpha: the picture is opaque.
    FileDib reserved;
    ASSERT_TRUE(reserved.LoadDib(zero_alpha.string(), 0, 0, 24));
    EXPECT_FALSE(reserved.HasAlpha());
    EXPECT_GE(test::Psnr(Loaded(reserved, false).samples, Reference(source, "colour", "ppm").samples), 60);
    FileDib reserved_fitted;
    ASSERT_TRUE(reserved_fitted.LoadDib(zero_alpha.string(), 194, 122, 32, 0, 6, 2));
    EXPECT_TRUE(reserved_fitted.IsOpaque());
}

// What no reader here can place is refused as it is described, not read into a wrong picture.
TEST_F(PictureKinds, DamagedAndUnknownKindsAreRefused) {
    const auto targa = Make({"refused.tga", {"convert", "IN", "-compress", "RLE", "OUT"}, false, 0});
    const auto bmp = Make({"refused.bmp", {"convert", "IN", "-type", "TrueColor", "BMP3:OUT"}, false, 0});
    const auto tiff = Make({"refused.tif", {"convert", "ALPHA", "-depth", "8", "-compress", "LZW", "OUT"}, true, 0});
    const std::string whole_targa = Bytes(targa), whole_bmp = Bytes(bmp), whole_tiff = Bytes(tiff);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string garbled_tiff = whole_tiff;
    garbled_tiff.replace(16, 400, 400, '\xff');  // coded pixels that decode to nothing
    std::string huffman = whole_targa, jpeg_bmp = whole_bmp, png_bmp = whole_bmp, deep = whole_bmp;
    huffman[2] = 32;   // Huffman-coded colour-mapped pixels
    jpeg_bmp[30] = 4;  // pixels coded as a JPEG picture
    png_bmp[30] = 5;   // ... and as a PNG one
    deep[28] = 64;
    const Case cases[] = {
        {"cut.tga", whole_targa.substr(0, whole_targa.size() / 2)},
        {"huffman.tga", huffman},
        {"header.tga", whole_targa.substr(0, 10)},
        {"jpeg.bmp", jpeg_bmp},
        {"png.bmp", png_bmp},
        {"deep.bmp", deep},
        {"cut.bmp", whole_bmp.substr(0, whole_bmp.size() / 2)},
        {"garbled.tif", garbled_tiff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Folder() / c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(FileDib::CheckPicture(path.string(), true), kIdInvalidFormat);
        FileDib dib;
        EXPECT_FALSE(dib.LoadDib(path.string()));
        EXPECT_EQ(dib.GetErrorId(), kIdInvalidFormat);
    }
}

}  // namespace
}  // namespace fw::imaging
