// The DV encoder filter in real graphs: uncompressed AVI files through the encoder into the AVI
// multiplexer, the result judged by ffprobe and by ffmpeg's own DV decoder.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/codec/params.h"
#include "filters/dv/filter/dv_encoder_filter.h"
#include "graph_support.h"
#include "platform/object/utf.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;

// A printf format: size first, then rate. The noise filter adds temporal noise of strength 12, so
// the pictures differ from one to the next and are harder to compress than the bare pattern.
constexpr const char* kSource = "testsrc2=size=%s:rate=%s,noise=alls=12:allf=t";

// snprintf would cut the text at 199 characters. The longest in use, 1280x720 at 60000/1001, comes
// to 59.
std::string Source(const std::string& size, const std::string& rate) {
    char text[200];
    std::snprintf(text, sizeof text, kSource, size.c_str(), rate.c_str());
    return text;
}

// `frames` raw pictures in `pix_fmt` as an uncompressed AVI, and the same pictures as raw bytes.
std::filesystem::path MakeRawAvi(const std::filesystem::path& folder, const std::string& size, const std::string& rate,
                                 const std::string& pix_fmt, int frames) {
    // The name is fixed, so a folder holds one source at a time and a second call with the same
    // folder replaces it.
    const auto avi = folder / "source.avi";
    const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", Source(size, rate),
                                         "-frames:v", std::to_string(frames), "-pix_fmt", pix_fmt, "-c:v", "rawvideo",
                                         avi.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return avi;
}

// source.avi -> (splitter) -> encoder -> AVI mux -> out.avi.

std::string Probe(const std::filesystem::path& file, const std::string& entries) {
    // -count_frames makes ffprobe decode the stream, so nb_read_frames is a real count and not a
    // header field. The nw=1 option drops the section wrappers and leaves bare key=value lines, in
    // ffprobe's own order. The tests rely on that when they search for several lines in one
    // string.
    const auto run = fw::test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", entries, "-of", "default=nw=1", file.string()});
    return run.output;
}

// `complaints` receives what the decoder printed.
std::vector<uint8_t> Decode(const std::filesystem::path& file, const std::string& pix_fmt,
                            std::string* complaints = nullptr) {
    // Stem and pixel format are both in the name, so decoding source.avi and out.avi from one
    // folder gives source_yuv420p.raw and out_yuv420p.raw, and neither overwrites the other.
    const auto raw = file.parent_path() / (file.stem().string() + "_" + pix_fmt + ".raw");
    const auto run = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "rawvideo",
                                        "-pix_fmt", pix_fmt, raw.string()});
    EXPECT_TRUE(run.ok()) << run.output;
    // At -v error a clean decode prints nothing, so callers compare this with an empty string.
    // Lines with kNoTimecodeRemark are taken out first, or that remark would count as damage.
    if (complaints)
        *complaints = fw::test::WithoutLinesContaining(run.output, fw::test::kNoTimecodeRemark);
    return test::ReadAll(raw);
}

TEST(DvEncoderFilter, WritesDvAviFilesThatAnIndependentDecoderReads) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        const char* size;
        const char* rate;
        const char* source_format;   // what the AVI holds
        const char* compare_format;  // the independent decoder's view
        std::vector<std::pair<LONG, LONG>> settings;
        const char* expect;          // ffprobe's words
    };
    // The comparison format is the one the DV stream itself stores: 4:2:0 for PAL, 4:1:1 for NTSC
    // and 4:2:2 at 50 Mb/s. The decoder's output is therefore compared without a further chroma
    // conversion on its side. Empty settings leave the encoder at its defaults, and a new row
    // needs a name of its own because the folder is named after it.
    const Case cases[] = {
        {"pal_yuy2", "720x576", "25", "yuyv422", "yuv420p", {}, "width=720\nheight=576\npix_fmt=yuv420p"},
        // Bottom-up RGB is encoded upright with the bottom-up setting, as the program sets it.
        {"pal_rgb", "720x576", "25", "bgr24", "yuv420p", {{Cmd_Bottomup, 1}}, "width=720\nheight=576\npix_fmt=yuv420p"},
        {"ntsc_uyvy", "720x480", "30000/1001", "uyvy422", "yuv411p", {}, "width=720\nheight=480\npix_fmt=yuv411p"},
        {"pal50", "720x576", "25", "yuyv422", "yuv422p", {{Cmd_Compression, LONG(kFourccDv50)}},
         "width=720\nheight=576\npix_fmt=yuv422p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = fw::test::ProcessHome().MakeFolder(std::string("dvenc_") + c.name);
        const auto source = MakeRawAvi(folder, c.size, c.rate, c.source_format, 5);
        const auto out = folder / "out.avi";
        // A failed ASSERT leaves the whole test, so the rows after it do not run. The EXPECT
        // checks below let the loop go on.
        ASSERT_EQ(S_OK, test::EncodeInGraph(source, out, c.settings));
        const std::string probed = Probe(out, "stream=codec_name,width,height,pix_fmt,nb_read_frames");
        EXPECT_NE(std::string::npos, probed.find("codec_name=dvvideo")) << probed;
        EXPECT_NE(std::string::npos, probed.find(c.expect)) << probed;
        EXPECT_NE(std::string::npos, probed.find("nb_read_frames=5")) << probed;
        // The packet size: 144000 or 120000 a frame, doubled at 50 Mb/s.
        const auto packets = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "packet=size", "-of", "csv=p=0", out.string()});
        // Ten sequences of 12000 bytes make 120000 for 480 lines, twelve make 144000 for 576. The
        // "pal50" row is told apart by its name and expects 2 * 144000 = 288000.
        const int pal = std::string(c.size) == "720x576" ? 144000 : 120000;
        const int expected_size = std::string(c.name) == "pal50" ? 2 * pal : pal;
        // ffprobe prints one size per line, and only the first packet is compared.
        EXPECT_EQ(std::to_string(expected_size), packets.output.substr(0, packets.output.find('\n')));
        // Upright, with the right colours: close to the source as an independent decoder sees it.
        std::string complaints;
        const auto ours = Decode(out, c.compare_format, &complaints);
        EXPECT_EQ("", complaints);
        // The source goes through the same ffmpeg conversion as the result, so what remains
        // between them is mostly the loss of the DV encoding.
        const auto original = Decode(source, c.compare_format);
        // Psnr gets bare pointers and one length, so unequal sizes have to stop the test before it
        // reads.
        ASSERT_EQ(original.size(), ours.size());
        const double psnr = test::Psnr(ours.data(), original.data(), ours.size());
        // Recorded before the check, so the figure is in the report even when the limit is missed.
        // It covers all five pictures together.
        RecordProperty(std::string(c.name) + "_psnr", std::to_string(psnr));
        EXPECT_GT(psnr, 30.0);
    }
}

TEST(DvEncoderFilter, RefusesPicturesItCannotEncode) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dvenc_refuse");
    const auto narrow = MakeRawAvi(folder, "360x288", "25", "yuyv422", 1);
    // Starts as S_OK, and EncodeInGraph writes it only once it has tried to join source and
    // encoder. A failure value here therefore proves that the encoder's input was the place of
    // refusal, not an earlier step of building the graph.
    HRESULT connect = S_OK;
    EXPECT_FALSE(SUCCEEDED(test::EncodeInGraph(narrow, folder / "narrow.avi", {}, &connect)));
    EXPECT_FALSE(SUCCEEDED(connect));

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateDvEncoderFilter(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()));
    ComPtr<IPin> in(test::FindPin(filter.Get(), PINDIR_INPUT));
    // Describes a picture without any data behind it. The frame time is fixed at 400000 units of
    // 100 ns, which is 40 ms or 25 pictures a second, even for the 480-line size. YUY2 has 16 bits
    // a pixel; the planar types used here have 12.
    auto type = [](uint32_t fourcc, LONG width, LONG height) {
        CMediaType mt(&MEDIATYPE_Video);
        const GUID subtype = FourccSubtype(fourcc);
        mt.SetSubtype(&subtype);
        VIDEOINFOHEADER v{};
        v.AvgTimePerFrame = 400000;
        v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        v.bmiHeader.biWidth = width;
        v.bmiHeader.biHeight = height;
        v.bmiHeader.biCompression = fourcc;
        v.bmiHeader.biBitCount = fourcc == kFourccYuy2 ? 16 : 12;
        mt.SetFormatType(&FORMAT_VideoInfo);
        mt.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
        return mt;
    };
    auto accepts = [&](uint32_t fourcc, LONG width, LONG height) {
        const CMediaType mt = type(fourcc, width, height);
        return in->QueryAccept(&mt);
    };
    // Layout and size are judged together. kFourccP420 passes at 720x576 but not at 720x480 or
    // 1440x1080, where kFourccYuy2 is still taken.
    EXPECT_EQ(S_OK, accepts(kFourccP420, 720, 576));
    EXPECT_NE(S_OK, accepts(kFourccP420, 720, 480));
    EXPECT_EQ(S_OK, accepts(kFourccIyuv, 720, 576));
    EXPECT_NE(S_OK, accepts(kFourccP411, 720, 576));
    EXPECT_NE(S_OK, accepts(kFourccP420, 1440, 1080));
    // A high-definition picture switches to 100 Mb/s; a standard one afterwards goes back.
    ComPtr<IGetSetParam> params;
    filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    LONG value = 0;
    // QueryAccept is more than a question on this pin: accepting a type also sets the compression
    // to suit it. The calls and the reads between them must stay in this order, since each read
    // shows the effect of the latest accepted type.
    EXPECT_EQ(S_OK, accepts(kFourccYuy2, 1440, 1080));
    params->GetParam(Cmd_Compression, &value);
    EXPECT_EQ(LONG(kFourccDvh1), value);
    EXPECT_EQ(S_OK, accepts(kFourccYuy2, 720, 576));
    params->GetParam(Cmd_Compression, &value);
    EXPECT_EQ(LONG(kFourccDvsd), value);
}

TEST(DvEncoderFilter, MarksWidePicturesInTheVauxPack) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dvenc_wide");
    const auto source = MakeRawAvi(folder, "720x576", "25", "yuyv422", 2);
    const auto out = folder / "wide.avi";
    ASSERT_EQ(S_OK, test::EncodeInGraph(source, out, {{Cmd_AspectRatio, kAspect16x9}, {Cmd_AR_UseAnamorph, 1}}));
    // The raw DV frames, as ffmpeg copies them out.
    const auto dv = folder / "wide.dv";
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", out.string(), "-c", "copy", "-f", "dv",
                                   dv.string()})
                    .ok());
    const auto bytes = test::ReadAll(dv);
    ASSERT_GE(bytes.size(), 144000u);
    // The VAUX source control pack of the first sequence.
    bool found = false;
    // In the first sequence, block 0 is the header, 1 and 2 are subcode and 3 to 5 are VAUX.
    for (int block = 3; block <= 5 && !found; ++block) {
        for (int pack = 0; pack < 15; ++pack) {
            // A block has 80 bytes: 3 of identification, then 15 packs of 5. Block 3, pack 0
            // starts at 243, and the last byte this loop can reach is 477, well inside the 144000
            // asserted above.
            const uint8_t* p = &bytes[size_t(block) * 80 + 3 + pack * 5];
            if (p[0] == 0x61) {
                EXPECT_EQ(std::vector<uint8_t>({0x61, 0x3F, 0xCF, 0xFD, 0xFF}), std::vector<uint8_t>(p, p + 5));
                found = true;
                // Leaves only the inner loop; the `!found` condition ends the outer one.
                break;
            }
        }
    }
    // Without this the test would pass when no pack with the id 0x61 exists at all.
    EXPECT_TRUE(found);
    EXPECT_NE(std::string::npos, Probe(out, "stream=display_aspect_ratio").find("16:9"));
}

// 720-line frames hold two pictures: pictures at 59.94 a second pair into one frame each.
TEST(DvEncoderFilter, PairsHighDefinitionPicturesIntoOneFrame) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dvenc_720");
    // Seven pictures make three pairs with one left over. An encoder that did not flush its
    // waiting picture at the end of the stream would deliver three packets instead of four.
    const auto source = MakeRawAvi(folder, "1280x720", "60000/1001", "yuyv422", 7);
    const auto out = folder / "hd.avi";
    // No compression is given: the encoder turns to 'dvh1' by itself from the size of the picture,
    // as the tag checked below shows.
    ASSERT_EQ(S_OK, test::EncodeInGraph(source, out));
    const auto packets = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "packet=size", "-of", "csv=p=0", out.string()});
    // Three pairs, and the seventh picture alone in a frame of its own.
    EXPECT_EQ("480000\n480000\n480000\n480000\n", packets.output);
    const std::string probed = Probe(out, "stream=codec_name,codec_tag_string");
    EXPECT_NE(std::string::npos, probed.find("codec_tag_string=dvh1")) << probed;
    std::string complaints;
    const auto decoded = Decode(out, "yuv422p", &complaints);
    EXPECT_EQ("", complaints);
    EXPECT_FALSE(decoded.empty());
}

TEST(DvEncoderFilter, EncodesSinglePicturesWithoutAGraph) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IDvFrameEncoder> encoder;
    ASSERT_EQ(S_OK, CreateDvEncoderFilter(nullptr, IDvFrameEncoder::kIid, encoder.ReleaseAndGetVoidAddress()));
    DvEncodeSettings settings;
    settings.standard = kDvsdNtsc;
    settings.pixelFormat = kDirectYuy2;
    settings.width = 720;
    settings.height = 480;
    DvDirectResult result;
    ASSERT_TRUE(encoder->Begin(&settings, &result));
    std::vector<uint8_t> picture(720 * 480 * 2);
    // Byte i belongs to column i / 2 % 720. Even bytes are luma in YUY2 and stay at 128; odd bytes
    // are chroma and rise across the line, from 16 in column 0 through 125 in column 360 to 234 in
    // column 719.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = i % 2 ? uint8_t(16 + (i / 2 % 720) * 219 / 720) : 128;
    std::vector<uint8_t> frame(120000, 0xEE);
    // Both buffers are checked against exact sizes: first the picture is one byte short of 691200,
    // then the frame buffer one short of 120000. Each gives status 2, and neither spoils the
    // encoder for the good call that follows.
    EXPECT_FALSE(encoder->Encode(picture.data(), uint32_t(picture.size() - 1), frame.data(), 120000, nullptr, &result));
    EXPECT_EQ(2, result.status);
    EXPECT_FALSE(encoder->Encode(picture.data(), uint32_t(picture.size()), frame.data(), 119999, nullptr, &result));
    EXPECT_EQ(2, result.status);
    // Starts at 9, so the 0 below shows that Encode really wrote it.
    uint8_t flag = 9;
    ASSERT_TRUE(encoder->Encode(picture.data(), uint32_t(picture.size()), frame.data(), 120000, &flag, &result));
    EXPECT_EQ(0, flag);
    const auto folder = fw::test::ProcessHome().MakeFolder("dvenc_direct");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before ffmpeg opens it.
    std::ofstream(folder / "one.dv", std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), 120000);
    std::string complaints;
    const auto decoded = Decode(folder / "one.dv", "yuyv422", &complaints);
    EXPECT_EQ("", complaints);
    ASSERT_EQ(picture.size(), decoded.size());
    // The limit is higher than the 30 of the graph test, as this smooth picture carries no noise.
    EXPECT_GT(test::Psnr(decoded.data(), picture.data(), picture.size()), 38.0);
    EXPECT_TRUE(encoder->End(&result));
}

}  // namespace
}  // namespace fw::dvfilter
