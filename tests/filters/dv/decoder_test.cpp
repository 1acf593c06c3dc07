#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Clip {
    Bytes dv;         // one DV frame
    Bytes reference;  // the independent decoder's picture in `pix_fmt`
};

// Encodes one frame of `source` with ffmpeg's DV encoder and decodes it back with ffmpeg.
Clip MakeClip(const std::string& name, const std::string& source, const std::vector<std::string>& encode,
              const std::string& pix_fmt) {
    const auto folder = test::ProcessHome().MakeFolder("dv_" + name);
    const auto dv = folder / "frame.dv";
    const auto raw = folder / "frame.yuv";
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1"};
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.insert(argv.end(), {"-f", "dv", dv.string()});
    const auto made = test::RunTool(argv);
    EXPECT_TRUE(made.ok()) << made.output;
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dv.string(), "-f", "rawvideo", "-pix_fmt",
                                        pix_fmt, raw.string()});
    EXPECT_TRUE(decoded.ok()) << decoded.output;
    return {ReadAll(dv), ReadAll(raw)};
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

struct Decoder {
    DvcControl record;
    explicit Decoder(const Bytes& frame, int code = kDetect) {
        record.formatCode = uint8_t(code);
        record.input = frame.data();
        record.result = int32_t(frame.size());
        open_result = DVC_Decode(DVC_OPEN, 0, &record);
    }
    ~Decoder() { DVC_Decode(DVC_CLOSE, 0, &record); }
    int32_t Set(uint32_t parameter, int value) {
        record.value = uint16_t(value);
        return DVC_Decode(DVC_SET, parameter, &record);
    }
    int32_t Get(uint32_t parameter) {
        EXPECT_EQ(DVC_Decode(DVC_GET, parameter, &record), 0);
        return parameter == DVC_INFO_OUTPUT_SIZE || parameter == DVC_INFO_IMPLEMENTATION ? record.result
                                                                                          : int16_t(record.value);
    }
    int32_t Decode(const Bytes& frame, Bytes& picture) {
        record.input = frame.data();
        picture.assign(size_t(Get(DVC_INFO_OUTPUT_SIZE)), 0xEE);
        record.output = picture.data();
        return DVC_Decode(DVC_DECODE, 0, &record);
    }
    int32_t open_result = 0;
};

const std::string kNoise = "testsrc2=size=720x576:rate=25,noise=alls=60:allf=t";

struct PlanarCase {
    const char* name;
    std::string source;
    std::vector<std::string> encode;
    const char* pix_fmt;
    int code, width, height;
    int chroma_width, chroma_height;
};

TEST(DvDecoder, PlanarPicturesMatchAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    const std::vector<PlanarCase> cases{
        {"pal", kNoise, {"-target", "pal-dv"}, "yuv420p", kPalConsumer, 720, 576, 360, 288},
        {"pal_interlaced", "testsrc2=size=720x576:rate=50,tinterlace=interleave_top,noise=alls=20:allf=t",
         {"-target", "pal-dv", "-flags", "+ildct"}, "yuv420p", kPalConsumer, 720, 576, 360, 288},
        {"ntsc", "testsrc2=size=720x480:rate=30000/1001,noise=alls=60:allf=t", {"-target", "ntsc-dv"}, "yuv411p",
         kNtscConsumer, 720, 480, 180, 480},
        {"pal411", kNoise, {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"}, "yuv411p", kPal25, 720, 576, 180, 576},
    };
    for (const PlanarCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = MakeClip(c.name, c.source, c.encode, c.pix_fmt);
        Decoder decoder(clip.dv);
        ASSERT_EQ(decoder.open_result, 0);
        // The application ID's low bit tells the 25 Mb/s professional variant from consumer DV.
        const bool professional = (clip.dv[4] & 1) != 0;
        const int expected = c.code == kNtscConsumer && professional ? kNtsc25 : c.code;
        EXPECT_EQ(decoder.record.formatCode, expected);
        EXPECT_EQ(decoder.record.width, c.width);
        EXPECT_EQ(decoder.record.height, c.height);
        Bytes picture;
        ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
        const size_t luma = size_t(c.width * c.height), chroma = size_t(c.chroma_width * c.chroma_height);
        ASSERT_EQ(clip.reference.size(), luma + 2 * chroma);
        ASSERT_GE(picture.size(), luma + 2 * chroma);
        EXPECT_GT(Psnr(picture.data(), clip.reference.data(), luma), 45);
        EXPECT_GT(Psnr(picture.data() + luma, clip.reference.data() + luma, chroma), 45);
        EXPECT_GT(Psnr(picture.data() + luma + chroma, clip.reference.data() + luma + chroma, chroma), 45);
        // The right-edge macroblocks of 4:1:1 pictures: the last 16 columns alone.
        Bytes ours, theirs;
        for (int y = 0; y < c.height; ++y) {
            for (int x = c.width - 16; x < c.width; ++x) {
                ours.push_back(picture[size_t(y * c.width + x)]);
                theirs.push_back(clip.reference[size_t(y * c.width + x)]);
            }
        }
        EXPECT_GT(Psnr(ours.data(), theirs.data(), ours.size()), 45);
    }
}

}  // namespace
}  // namespace fw::dv
