// The DV decoder filter in real graphs: DV AVI files that ffmpeg writes, through the AVI splitter
// and the decoder into a sample grabber, judged against ffmpeg's own decoding.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/codec/params.h"
#include "filters/dv/filter/dv_decoder_filter.h"
#include "graph_support.h"
#include "platform/object/utf.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;
using test::Grabbed;

struct Clip {
    std::filesystem::path avi;
    int width, height;
};

// `frames` frames of a moving, detailed picture as a DV AVI.
Clip MakeDvAvi(const std::string& name, const std::string& size, const std::string& rate, const std::string& pix_fmt,
               int frames, const std::vector<std::string>& extra = {}) {
    const auto folder = fw::test::ProcessHome().MakeFolder("dvavi_" + name);
    const auto avi = folder / "clip.avi";
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=" + size + ":rate=" + rate + ",noise=alls=20:allf=t",
                                  "-frames:v", std::to_string(frames), "-pix_fmt", pix_fmt, "-c:v", "dvvideo"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(avi.string());
    const auto made = fw::test::RunTool(argv);
    EXPECT_TRUE(made.ok()) << made.output;
    const auto x = size.find('x');
    return {avi, std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1))};
}

std::vector<uint8_t> FfmpegDecode(const std::filesystem::path& file, const std::string& pix_fmt) {
    const auto raw = file.parent_path() / ("reference_" + pix_fmt + ".raw");
    const auto run = fw::test::RunTool(
        {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", pix_fmt, raw.string()});
    EXPECT_TRUE(run.ok()) << run.output;
    return test::ReadAll(raw);
}

struct Decoded {
    HRESULT hr = E_FAIL;
    std::vector<Grabbed> pictures;
    CMediaType type;
};

// file -> (splitter) -> decoder -> grabber taking `subtype` -> null renderer.
Decoded DecodeInGraph(const std::filesystem::path& file, const GUID& subtype,
                      const std::vector<std::pair<LONG, LONG>>& settings = {}) {
    test::RegisterModules();
    Decoded decoded;
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.ReleaseAndGetVoidAddress());
    ComPtr<IBaseFilter> source;
    decoded.hr = graph->AddSourceFilter(Utf8ToUtf16(file.string()).c_str(), u"source", source.ReleaseAndGetAddressOf());
    if (FAILED(decoded.hr))
        return decoded;
    ComPtr<IBaseFilter> decoder = test::Create(CLSID_DvDecoderFilter);
    ComPtr<IGetSetParam> params;
    decoder->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    for (const auto& [id, value] : settings)
        params->SetParam(id, value);
    ComPtr<IBaseFilter> grabber = test::Create(CLSID_SampleGrabber);
    ComPtr<IBaseFilter> sink = test::Create(CLSID_NullRenderer);
    graph->AddFilter(decoder.Get(), u"decoder");
    graph->AddFilter(grabber.Get(), u"grabber");
    graph->AddFilter(sink.Get(), u"sink");
    ComPtr<ISampleGrabber> grab;
    grabber->QueryInterface(ISampleGrabber::kIid, grab.ReleaseAndGetVoidAddress());
    CMediaType wanted(&MEDIATYPE_Video);
    wanted.SetSubtype(&subtype);
    grab->SetMediaType(&wanted);
    ComPtr<test::Keeper> keeper(new test::Keeper);
    grab->SetCallback(keeper.Get(), 0);
    ComPtr<IPin> source_out(test::FindPin(source.Get(), PINDIR_OUTPUT));
    ComPtr<IPin> decoder_in(test::FindPin(decoder.Get(), PINDIR_INPUT));
    ComPtr<IPin> decoder_out(test::FindPin(decoder.Get(), PINDIR_OUTPUT));
    ComPtr<IPin> grabber_in(test::FindPin(grabber.Get(), PINDIR_INPUT));
    ComPtr<IPin> grabber_out(test::FindPin(grabber.Get(), PINDIR_OUTPUT));
    ComPtr<IPin> sink_in(test::FindPin(sink.Get(), PINDIR_INPUT));
    if (FAILED(decoded.hr = graph->Connect(source_out.Get(), decoder_in.Get())) ||
        FAILED(decoded.hr = graph->Connect(decoder_out.Get(), grabber_in.Get())) ||
        FAILED(decoded.hr = graph->Connect(grabber_out.Get(), sink_in.Get())))
        return decoded;
    AM_MEDIA_TYPE connected{};
    decoder_out->ConnectionMediaType(&connected);
    decoded.type = connected;
    FreeMediaType(connected);
    decoded.hr = test::RunToEnd(graph.Get());
    decoded.pictures = keeper->Take();
    return decoded;
}

// Worst per-frame PSNR of the luma bytes of packed 4:2:2 pictures (every other byte from `offset`).
double WorstLumaPsnr(const std::vector<Grabbed>& pictures, const std::vector<uint8_t>& reference, size_t frame_bytes,
                     int offset) {
    double worst = 99;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].bytes.size() != frame_bytes || reference.size() < (i + 1) * frame_bytes)
            return 0;
        std::vector<uint8_t> ours, theirs;
        for (size_t b = size_t(offset); b < frame_bytes; b += 2) {
            ours.push_back(pictures[i].bytes[b]);
            theirs.push_back(reference[i * frame_bytes + b]);
        }
        worst = std::min(worst, test::Psnr(ours.data(), theirs.data(), ours.size()));
    }
    return worst;
}

TEST(DvDecoderFilter, DecodesDvAviFilesLikeAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        const char* size;
        const char* rate;
        const char* pix_fmt;
        uint32_t native;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"pal", "720x576", "25", "yuv420p", kFourccP420, {}},
        {"ntsc", "720x480", "30000/1001", "yuv411p", kFourccP411, {}},
        {"pal50", "720x576", "25", "yuv422p", kFourccP422, {"-tag:v", "dv50"}},
        // 4:1:1 at 625 lines under the consumer kind's code, as ffmpeg writes it and as a capture of
        // such a tape stores it; and the two 25 Mb/s kinds under each other's codes: each frame is
        // decoded as its own header says. A 625-line stream under a 25 Mb/s code offers 4:2:0 as
        // its own layout, so these are judged in packed 4:2:2.
        {"pal411", "720x576", "25", "yuv411p", 0, {}},
        {"pal411_dv25", "720x576", "25", "yuv411p", 0, {"-tag:v", "dv25"}},
        {"pal420_dvsl", "720x576", "25", "yuv420p", kFourccP420, {"-tag:v", "dvsl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = MakeDvAvi(c.name, c.size, c.rate, c.pix_fmt, 6, c.extra);
        const size_t luma_bytes = size_t(clip.width) * clip.height;
        // Packed 4:2:2 carries the same luma, and chroma close to ffmpeg's.
        const Decoded packed = DecodeInGraph(clip.avi, MEDIASUBTYPE_YUY2);
        ASSERT_EQ(S_OK, packed.hr);
        ASSERT_EQ(6u, packed.pictures.size());
        const auto reference = FfmpegDecode(clip.avi, "yuyv422");
        EXPECT_GT(WorstLumaPsnr(packed.pictures, reference, luma_bytes * 2, 0), 45.0);
        EXPECT_GT(WorstLumaPsnr(packed.pictures, reference, luma_bytes * 2, 1), 30.0) << "chroma";
        // Media times count frames; times follow the file's rate.
        EXPECT_EQ(packed.pictures[3].media_start, 3);
        EXPECT_GT(packed.pictures[1].start, packed.pictures[0].start);
        if (c.native == 0)
            continue;
        // The decoder's own planar layout is ffmpeg's, plane for plane.
        const Decoded native = DecodeInGraph(clip.avi, FourccSubtype(c.native), {{Cmd_DefaultOutput, LONG(c.native)}});
        ASSERT_EQ(S_OK, native.hr);
        ASSERT_EQ(6u, native.pictures.size());
        const auto planar = FfmpegDecode(clip.avi, c.pix_fmt);
        const size_t frame_bytes = planar.size() / 6;
        for (size_t i = 0; i < 6; ++i) {
            ASSERT_EQ(frame_bytes, native.pictures[i].bytes.size());
            const uint8_t* ours = native.pictures[i].bytes.data();
            const uint8_t* theirs = planar.data() + i * frame_bytes;
            EXPECT_GT(test::Psnr(ours, theirs, luma_bytes), 45.0) << "luma of frame " << i;
            EXPECT_GT(test::Psnr(ours + luma_bytes, theirs + luma_bytes, frame_bytes - luma_bytes), 45.0)
                << "chroma of frame " << i;
        }
    }
}

// A 100 Mb/s AVI ('dvh1') through the decoder: every picture as ffmpeg decodes it, at full and half size.
TEST(DvDecoderFilter, DecodesHighDefinitionFramesInAGraph) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeDvAvi("hd1080", "1280x1080", "30000/1001", "yuv422p", 3, {"-tag:v", "dvh1"});
    const Decoded packed = DecodeInGraph(clip.avi, MEDIASUBTYPE_YUY2);
    ASSERT_EQ(S_OK, packed.hr);
    ASSERT_EQ(3u, packed.pictures.size());
    const size_t frame_bytes = size_t(clip.width) * clip.height * 2;
    const auto reference = FfmpegDecode(clip.avi, "yuyv422");
    const double luma = WorstLumaPsnr(packed.pictures, reference, frame_bytes, 0);
    const double chroma = WorstLumaPsnr(packed.pictures, reference, frame_bytes, 1);
    std::printf("1280 x 1080 in a graph: worst luma %.2f dB, chroma %.2f dB\n", luma, chroma);
    EXPECT_GT(luma, 45.0);
    EXPECT_GT(chroma, 45.0);
    EXPECT_EQ(packed.pictures[2].media_start, 2);
}

// A 720-line frame holds two pictures: at the highest quality each frame gives two samples, media
// times 2m and 2m + 1; at a lower quality, one.
TEST(DvDecoderFilter, GivesBothPicturesOfA720LineFrameAtTheHighestQuality) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dvdec_720");
    const auto source = folder / "source.avi";
    const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=960x720:rate=60000/1001,noise=alls=10:allf=t", "-frames:v",
                                         "4", "-pix_fmt", "yuyv422", "-c:v", "rawvideo", source.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    const auto dv = folder / "hd720.avi";
    ASSERT_EQ(S_OK, test::EncodeInGraph(source, dv));
    const auto pictures = FfmpegDecode(source, "yuyv422");
    const size_t picture_bytes = 960 * 720 * 2;
    ASSERT_EQ(pictures.size(), 4 * picture_bytes);
    for (const LONG quality : {63, 40}) {
        SCOPED_TRACE(quality);
        const Decoded decoded = DecodeInGraph(dv, MEDIASUBTYPE_YUY2, {{Cmd_Quality, quality}});
        ASSERT_EQ(S_OK, decoded.hr);
        const size_t per_frame = quality > 44 ? 2 : 1;
        ASSERT_EQ(2 * per_frame, decoded.pictures.size());
        for (size_t i = 0; i < decoded.pictures.size(); ++i) {
            EXPECT_EQ(decoded.pictures[i].media_start, LONGLONG(i));
            ASSERT_EQ(decoded.pictures[i].bytes.size(), picture_bytes);
            // The picture of the source that this sample shows: both of a frame, or its first.
            const size_t shown = per_frame == 2 ? i : 2 * i;
            const double psnr = test::Psnr(decoded.pictures[i].bytes.data(), pictures.data() + shown * picture_bytes,
                                           picture_bytes);
            std::printf("quality %d, sample %zu: %.2f dB against source picture %zu\n", int(quality), i, psnr, shown);
            EXPECT_GT(psnr, 33.0);
        }
    }
}

TEST(DvDecoderFilter, ConvertsThroughTheColourLibraryAtTheHighestQuality) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeDvAvi("rgb", "720x576", "25", "yuv420p", 2);
    const auto reference = FfmpegDecode(clip.avi, "bgra");
    const size_t frame_bytes = 720 * 576 * 4;
    std::vector<std::vector<uint8_t>> pictures;
    for (LONG quality : {63L, 40L}) {
        SCOPED_TRACE(quality);
        const Decoded decoded = DecodeInGraph(clip.avi, MEDIASUBTYPE_RGB32, {{Cmd_Quality, quality}});
        ASSERT_EQ(S_OK, decoded.hr);
        ASSERT_EQ(2u, decoded.pictures.size());
        ASSERT_EQ(frame_bytes, decoded.pictures[0].bytes.size());
        // Written top line first unless asked otherwise; compare colour bytes, not alpha. The two
        // decoders upsample chroma differently, which noise shows up.
        std::vector<uint8_t> ours, theirs;
        for (size_t i = 0; i < frame_bytes; ++i) {
            if (i % 4 == 3)
                continue;
            ours.push_back(decoded.pictures[0].bytes[i]);
            theirs.push_back(reference[i]);
        }
        EXPECT_GT(test::Psnr(ours.data(), theirs.data(), ours.size()), 28.0);
        EXPECT_EQ(255, decoded.pictures[0].bytes[3]);
        pictures.push_back(decoded.pictures[0].bytes);
    }
    // The colour library's conversion and the decoder's own RGB agree.
    EXPECT_GT(test::Psnr(pictures[0].data(), pictures[1].data(), frame_bytes), 40.0);
}

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}
uint32_t GetLe32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A frame cut short inside its file: the decoder must neither read past the sample nor stop.
TEST(DvDecoderFilter, SkipsAFrameShorterThanItsFormat) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dv_short");
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25",
                                   "-frames:v", "3", "-pix_fmt", "yuv420p", "-f", "dv", (folder / "a.dv").string()})
                    .ok());
    const auto avi = folder / "short.avi";
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", (folder / "a.dv").string(), "-c", "copy",
                                   avi.string()})
                    .ok());
    auto bytes = test::ReadAll(avi);
    constexpr uint32_t kFrame = 144000, kCut = 99992;
    // The second video chunk keeps its place but holds fewer bytes; a JUNK chunk fills the rest.
    std::vector<size_t> chunks;
    for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "00dc", 4) == 0 && GetLe32(bytes, at + 4) == kFrame)
            chunks.push_back(at);
    }
    ASSERT_EQ(3u, chunks.size());
    const size_t second = chunks[1];
    PutLe32(bytes, second + 4, kCut);
    std::memcpy(&bytes[second + 8 + kCut], "JUNK", 4);
    PutLe32(bytes, second + 8 + kCut + 4, kFrame - kCut - 8);
    // Both indexes give the second frame's new size: the legacy one (id, flags, offset, size) and
    // the standard one (a 32-byte header, then offset and size).
    int indexes = 0;
    for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "idx1", 4) == 0) {
            size_t entry = at + 8, seen = 0;
            for (; entry + 16 <= at + 8 + GetLe32(bytes, at + 4); entry += 16) {
                if (std::memcmp(&bytes[entry], "00dc", 4) == 0 && ++seen == 2)
                    break;
            }
            ASSERT_EQ(kFrame, GetLe32(bytes, entry + 12));
            PutLe32(bytes, entry + 12, kCut);
            ++indexes;
        } else if (std::memcmp(&bytes[at], "ix00", 4) == 0) {
            const size_t entry = at + 8 + 24 + 8;
            ASSERT_EQ(kFrame, GetLe32(bytes, entry + 4) & 0x7FFFFFFF);
            PutLe32(bytes, entry + 4, (GetLe32(bytes, entry + 4) & 0x80000000) | kCut);
            ++indexes;
        }
    }
    ASSERT_GE(indexes, 1);
    std::ofstream(avi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Decoded decoded = DecodeInGraph(avi, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(S_OK, decoded.hr);
    EXPECT_EQ(2u, decoded.pictures.size());
}

TEST(DvDecoderFilter, OffersReducedSizesAndFollowsTheAspectOfTheFrames) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dv_aspect");
    // Four 4:3 frames, then four 16:9 frames, in one AVI.
    for (const char* aspect : {"4:3", "16:9"}) {
        const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc2=size=720x576:rate=25", "-frames:v", "4", "-pix_fmt", "yuv420p",
                                             "-aspect", aspect, "-f", "dv",
                                             (folder / (std::string(aspect[0] == '4' ? "a" : "b") + ".dv")).string()});
        ASSERT_TRUE(made.ok()) << made.output;
    }
    auto a = test::ReadAll(folder / "a.dv"), b = test::ReadAll(folder / "b.dv");
    a.insert(a.end(), b.begin(), b.end());
    std::ofstream(folder / "both.dv", std::ios::binary).write(reinterpret_cast<const char*>(a.data()), a.size());
    const auto avi = folder / "both.avi";
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", (folder / "both.dv").string(), "-c", "copy",
                                   avi.string()})
                    .ok());
    const Decoded decoded = DecodeInGraph(avi, MEDIASUBTYPE_YUY2);
    ASSERT_EQ(S_OK, decoded.hr);
    ASSERT_EQ(8u, decoded.pictures.size());
    LONG last_aspect = 0;
    int first_wide = -1;
    for (size_t i = 0; i < decoded.pictures.size(); ++i) {
        if (decoded.pictures[i].aspect != 0 && decoded.pictures[i].aspect != last_aspect) {
            last_aspect = decoded.pictures[i].aspect;
            if (last_aspect == kAspect16x9 && first_wide < 0)
                first_wide = int(i);
        }
    }
    EXPECT_EQ(kAspect16x9, last_aspect);
    EXPECT_GE(first_wide, 4);
    EXPECT_LE(first_wide, 5);

    // Half size: 12 types, the first YUY2 360 x 288.
    const Decoded half = DecodeInGraph(avi, MEDIASUBTYPE_YUY2, {{Cmd_Resolution, kResolutionHalf}});
    ASSERT_EQ(S_OK, half.hr);
    ASSERT_EQ(8u, half.pictures.size());
    EXPECT_EQ(360u * 288 * 2, half.pictures[0].bytes.size());
}

}  // namespace
}  // namespace fw::dvfilter
