// The colour-space converter in running graphs and called directly, judged by ffmpeg's conversion.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "filters/video/csc_filter.h"
#include "filters/video/field_filters.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "libraries_for_tests.h"
#include "video_graph.h"

namespace fw::video {
namespace {

using test::Frame;

// A packed YUY2 line at this size is 1440 bytes and a frame 829,440. The ffmpeg commands below
// spell 720x576 out as text, so a change here has to be made there too.
constexpr int kW = 720, kH = 576;
constexpr uint32_t kYuy2 = MakeFourcc('Y', 'U', 'Y', '2');

// Works in two steps so that the reference starts from the same 4:2:2 bytes the filter is fed: the
// bars are first written as YUY2, and that file is then converted to pix_fmt. Converting straight
// from the generator would skip the chroma halving and compare different pictures. Each pix_fmt
// gets its own folder.
Frame Ffmpeg(const char* pix_fmt) {
    const auto folder = fw::test::ProcessHome().MakeFolder(std::string("csc_") + pix_fmt);
    const auto yuy2 = folder / "bars.yuy2";
    const auto out = folder / "bars.out";
    EXPECT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "smptebars=size=720x576",
                                   "-frames:v", "1", "-pix_fmt", "yuyv422", "-f", "rawvideo", yuy2.string()})
                    .ok());
    EXPECT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuyv422", "-s",
                                   "720x576", "-i", yuy2.string(), "-pix_fmt", pix_fmt, "-f", "rawvideo",
                                   out.string()})
                    .ok());
    std::ifstream in(out, std::ios::binary);
    return Frame(std::istreambuf_iterator<char>(in), {});
}

// Runs the same generator command as the first step of Ffmpeg(), so the frame given to the filter
// matches the input of the reference conversion byte for byte.
Frame Bars() {
    const auto folder = fw::test::ProcessHome().MakeFolder("csc_src");
    const auto yuy2 = folder / "bars.yuy2";
    EXPECT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "smptebars=size=720x576",
                                   "-frames:v", "1", "-pix_fmt", "yuyv422", "-f", "rawvideo", yuy2.string()})
                    .ok());
    std::ifstream in(yuy2, std::ios::binary);
    return Frame(std::istreambuf_iterator<char>(in), {});
}

template <class T>
ComPtr<T> Make() {
    // Comes before CreateInstance here, as in the helper of the field filter tests, so every
    // filter made through this template has the libraries listed first.
    test::ListLibraries();
    HRESULT hr = S_OK;
    return ComPtr<T>(static_cast<T*>(T::CreateInstance(nullptr, &hr)));
}

// The layout parameters that the converter, the scaler and the field filters take for a frame: a
// new four-character code keeps the bit count it needs, a new bit count keeps the code, and a
// pair that no layout has is refused with nothing changed.
TEST(FrameLayoutParameters, AFourccOrABitCountGivesTheLayoutThatHasIt) {
    FrameDescriptor frame{};
    ASSERT_EQ(FormatFromFourcc(kYuy2, 16, &frame.formatCode, &frame.componentOrder), S_OK);
    int32_t code = -7, order = -7;
    // Parameter values are signed LONGs, so the four-character code is cast and travels as a bit
    // pattern. UYVY also needs 16 bits, which is why the bit count comes back unchanged.
    ASSERT_EQ(FrameLayoutWith(frame, kFrameFourcc, LONG(MakeFourcc('U', 'Y', 'V', 'Y')), &code, &order), S_OK);
    uint32_t fourcc = 0;
    int32_t bits = 0;
    ASSERT_EQ(FourccFromFormat(code, order, &fourcc, &bits), S_OK);
    EXPECT_EQ(fourcc, MakeFourcc('U', 'Y', 'V', 'Y'));
    EXPECT_EQ(bits, 16);

    // Code 0 with a bit count stands for plain RGB. Going from 24 to 32 bits therefore has to
    // leave the code at 0 and change the bit count alone.
    ASSERT_EQ(FormatFromFourcc(0, 24, &frame.formatCode, &frame.componentOrder), S_OK);
    ASSERT_EQ(FrameLayoutWith(frame, kFrameBitCount, 32, &code, &order), S_OK);
    ASSERT_EQ(FourccFromFormat(code, order, &fourcc, &bits), S_OK);
    EXPECT_EQ(fourcc, 0u);
    EXPECT_EQ(bits, 32);

    // Set back to a value the earlier calls did not leave, so that a refused call which still
    // wrote one of its outputs would be noticed below.
    code = order = -7;
    EXPECT_EQ(FrameLayoutWith(frame, kFrameBitCount, 13, &code, &order), E_INVALIDARG);
    EXPECT_EQ(FrameLayoutWith(frame, kFrameFourcc, LONG(MakeFourcc('n', 'o', 'n', 'e')), &code, &order), E_INVALIDARG);
    EXPECT_EQ(code, -7);
    EXPECT_EQ(order, -7);
}

TEST(ColorSpaceConverter, ConvertsYuy2ToBottomUpRgb32InAGraphLikeFfmpeg) {
    FW_REQUIRE_FFMPEG();
    const Frame bars = Bars();
    const Frame bgra = Ffmpeg("bgra");
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, kW, kH, true, 0x02), {bars, bars, bars}));
    auto csc = Make<ColorSpaceConverterFilter>();
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_RGB32));
    // As the program sets it for its preview: bottom-up RGB32 out.
    ASSERT_EQ(csc->SetParam(0, 1), S_OK);
    ASSERT_EQ(csc->SetParam(1001, 32), S_OK);
    // Parameter 3 narrows the offers to the preferred output that 1001 has just named, here 32-bit
    // RGB. The table test below shows the effect: only two entries remain.
    ASSERT_EQ(csc->SetParam(3, 1), S_OK);
    ASSERT_TRUE(test::RunChain({source.Get(), csc.Get(), sink.Get()}));
    const auto frames = sink->Frames();
    ASSERT_EQ(frames.size(), 3u);
    const Frame& got = frames[0];
    ASSERT_GE(got.size(), bgra.size());
    size_t close = 0;
    // Gathered into one flag so that a wrong alpha byte gives a single failure, not up to 414,720
    // of them.
    bool opaque = true;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 4; ++x) {
            const int ours = got[size_t(kH - 1 - y) * kW * 4 + x];  // bottom line first in memory
            const int theirs = bgra[size_t(y) * kW * 4 + x];
            if (x % 4 == 3)
                opaque = opaque && ours == 255;
            else
                close += std::abs(ours - theirs) <= 3;
        }
    EXPECT_TRUE(opaque);
    // There are 720 x 576 x 3 = 1,244,160 colour bytes. More than 97% must lie within 3 levels of
    // ffmpeg, which leaves room for at most 37,324 bytes that differ by more.
    EXPECT_GT(double(close) / (kW * kH * 3), 0.97);
}

TEST(ColorSpaceConverter, FollowsARendererThatAsksForPaddedLinesInMidRun) {
    Frame frame(size_t(kW) * 2 * kH);
    // Luma climbs by one per pixel and the ramp starts one step further on each line, so
    // neighbouring lines differ. A line copied from the wrong offset then fails the comparison;
    // flat or repeated lines would hide it.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 2; ++x)
            frame[size_t(y) * kW * 2 + x] = uint8_t(x % 2 ? 128 : 16 + (x / 2 + y) % 200);
    // The type the sink asks for later: 768 pixels at 2 bytes make 1536-byte lines, against 1440
    // for the source. The 96 extra bytes are padding, not picture.
    const CMediaType wide = test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, 768, kH, false);
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, kW, kH, false), std::vector<Frame>(6, frame)));
    auto csc = Make<ColorSpaceConverterFilter>();
    // The sink accepts the 720-pixel type at connection and switches to the wide one after three
    // frames, so samples 0 to 2 have 1440-byte lines and samples 3 to 5 have 1536-byte lines.
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2, 3, wide));
    ASSERT_TRUE(test::RunChain({source.Get(), csc.Get(), sink.Get()}));
    const auto frames = sink->Frames();
    ASSERT_EQ(frames.size(), 6u);
    // Stride and width are read back separately because only the stride may follow the renderer.
    // If the width became 768 as well, the converter would treat the padding as picture.
    LONG stride = 0;
    csc->GetParam(107, &stride);
    EXPECT_EQ(stride, 1536);
    LONG width = 0;
    csc->GetParam(105, &width);
    EXPECT_EQ(width, kW);
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const size_t line = n < 3 ? kW * 2 : 1536;
        // The last line needs no padding behind it, so the smallest valid size is 575 full strides
        // plus 1440 picture bytes: 884,640 bytes for the wide layout.
        ASSERT_GE(frames[n].size(), line * (kH - 1) + kW * 2);
        // A sample of 16 lines per frame, from 0 to 555, is enough, since a wrong stride shifts
        // every line after the first.
        for (int y = 0; y < kH; y += 37)
            ASSERT_TRUE(std::equal(frame.begin() + ptrdiff_t(y) * kW * 2, frame.begin() + ptrdiff_t(y + 1) * kW * 2,
                                   frames[n].begin() + ptrdiff_t(y * line)))
                << "line " << y << " is sheared";
    }
}

TEST(ColorSpaceConverter, OffersTheTableFromThePreferredOutputRound) {
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, 64, 32, true), {Frame(64 * 2 * 32)}));
    auto csc = Make<ColorSpaceConverterFilter>();
    // Only the input side is connected. The output pin stays free, so the list below comes from
    // the input type and the parameters, with no renderer involved.
    auto graph = test::ConnectChain({source.Get(), csc.Get()});
    ASSERT_TRUE(graph);
    // These subtypes follow the usual FOURCC pattern, with the code in the first field and the
    // common tail behind it.
    const GUID p420{MakeFourcc('P', '4', '2', '0'), 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    const GUID p422{MakeFourcc('P', '4', '2', '2'), 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    const GUID yuva{MakeFourcc('Y', 'U', 'V', 'A'), 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    const GUID expected[] = {MEDIASUBTYPE_YUY2,  MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_ARGB32,
                             p420,               p422,               yuva,               MEDIASUBTYPE_UYVY};
    int i = 0;
    for (const GUID& subtype : expected) {
        // Each subtype takes two neighbouring indexes, VideoInfo2 before VideoInfo: RGB24 is found
        // at 2 and 3. Eight subtypes fill 0 to 15, so the call after the loop asks for index 16
        // and must end the list.
        for (const GUID& format : {FORMAT_VideoInfo2, FORMAT_VideoInfo}) {
            CMediaType mt;
            ASSERT_EQ(csc->GetMediaType(i, &mt), S_OK) << i;
            EXPECT_EQ(mt.subtype, subtype) << i;
            EXPECT_EQ(mt.formattype, format) << i;
            ++i;
        }
    }
    CMediaType mt;
    EXPECT_EQ(csc->GetMediaType(i, &mt), VFW_S_NO_MORE_ITEMS);
    // With only the preferred output allowed, its two format blocks take indexes 0 and 1, so index
    // 2 is already past the end.
    ASSERT_EQ(csc->SetParam(3, 1), S_OK);
    EXPECT_EQ(csc->GetMediaType(2, &mt), VFW_S_NO_MORE_ITEMS);
    // A preferred output that the input cannot have starts the list at the next one.
    ASSERT_EQ(csc->SetParam(3, 0), S_OK);
    ASSERT_EQ(csc->SetParam(1001, LONG(MakeFourcc('P', '4', '1', '1'))), S_OK);
    ASSERT_EQ(csc->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(mt.subtype, p422);
    graph->RemoveFilter(source.Get());
    graph->RemoveFilter(csc.Get());
}

TEST(ColorSpaceConverter, DirectModeRefusesWhatTheTableDoesNotOffer) {
    auto csc = Make<ColorSpaceConverterFilter>();
    IColorConvertDirect* direct = csc.Get();
    // The arguments are format, component order, stride, width and height of the input, then
    // format, order and stride of the output. Packed RGB24 to planar 4:2:2 is a pair the converter
    // does not take.
    EXPECT_EQ(direct->ConfigureFormats(kFormatRgb24, kOrderLumaFirst, 2160, kW, kH, kFormat422, kOrderPlanar, 720),
              E_INVALIDARG);
    // The first buffer serves twice: as RGB24 input for the refused call and as RGB24 output
    // further down. Both need 720 x 3 x 576 bytes.
    Frame in(size_t(kW) * 3 * kH), out(size_t(kW) * 2 * kH);
    // A refused configuration leaves nothing to convert with, so this call must fail as well.
    EXPECT_EQ(direct->ConvertFrame(in.data(), out.data()), E_UNEXPECTED);
    // What the capture path asks: a grabbed YUY2 frame as a 24-bit bottom-up picture.
    Frame yuy2(size_t(kW) * 2 * kH);
    for (size_t i = 0; i < yuy2.size(); ++i)
        yuy2[i] = i % 2 ? 128 : (i / (kW * 2) < kH / 2 ? 235 : 16);  // white above, black below
    ASSERT_EQ(direct->ConfigureFormats(kFormat422, kOrderLumaFirst, kW * 2, kW, kH, kFormatRgb24, kOrderLumaFirst,
                                       kW * 3),
              S_OK);
    // Set after ConfigureFormats and still effective for the next frame: the bottom-up choice is
    // not frozen by the configuration.
    ASSERT_EQ(csc->SetParam(0, 1), S_OK);
    ASSERT_EQ(direct->ConvertFrame(yuy2.data(), in.data()), S_OK);
    EXPECT_LE(in[0], 2);                         // the first line in memory is the bottom one: black
    EXPECT_GE(in[size_t(kH - 1) * kW * 3], 253);  // the last is the top: white
    EXPECT_EQ(direct->ReleaseFormats(), S_OK);
    LONG quality = 0;
    csc->SetParam(1, 64);
    EXPECT_EQ(csc->GetParam(1, &quality), E_INVALIDARG);  // quality is set, never read back
}

TEST(Deinterlacer, TakesTheCombOutInARunningGraph) {
    constexpr int w = 720, h = 576;
    Frame frame(size_t(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The bar covers columns 200 to 279 on even lines and 260 to 339 on odd ones. Outside
            // the 20 shared columns, 120 columns alternate between 220 and 30 from line to line.
            // Over the 574 inner lines that makes 68,880 teeth, well above the 40,000 asked for
            // below.
            const int bar = y % 2 == 0 ? 200 : 260;
            frame[size_t(y) * w * 2 + 2 * x] = (x >= bar && x < bar + 80) ? 220 : 30;
            frame[size_t(y) * w * 2 + 2 * x + 1] = 128;
        }
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, w, h, true, 0x41), {frame, frame}));
    auto deinterlacer = Make<VideoDeinterlacerFilter>();
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
    ASSERT_TRUE(test::RunChain({source.Get(), deinterlacer.Get(), sink.Get()}));
    const auto frames = sink->Frames();
    ASSERT_EQ(frames.size(), 2u);
    int teeth_before = 0, teeth_after = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 0; x < w; ++x) {
            // The product is positive only when the pixel is brighter or darker than both
            // neighbours. A full tooth gives 190 x 190 = 36,100, while a plain edge, where one
            // neighbour is equal, gives 0.
            auto tooth = [&](const Frame& f) {
                const int c = f[size_t(y) * w * 2 + 2 * x], a = f[size_t(y - 1) * w * 2 + 2 * x],
                          b = f[size_t(y + 1) * w * 2 + 2 * x];
                return (c - a) * (c - b) > 400;
            };
            teeth_before += tooth(frame);
            teeth_after += tooth(frames[1]);
        }
    EXPECT_GT(teeth_before, 40000);
    EXPECT_EQ(teeth_after, 0);
}

}  // namespace
}  // namespace fw::video
