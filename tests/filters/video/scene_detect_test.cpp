// Scene detection: the content analysis on worked difference sequences, the DV packs on hand-made
// frames, and the filter's queue in running graphs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/video/frame_descriptor.h"
#include "filters/video/dv_frame_info.h"
#include "filters/video/scene_analysis.h"
#include "filters/video/scene_detect_filter.h"
#include "platform/graph/formats.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "video_graph.h"

namespace fw::video {
namespace {

// Feeds one-cell signatures (the cell values are the frames' brightness) and collects the answers.
std::vector<int> Decisions(const std::vector<int>& cells) {
    // The grid has to be set before Reset, and each frame then takes one NextSlot followed by one
    // Decide. With a 1 x 1 grid the slot is a single byte. An answer is -1 for no scene start,
    // otherwise the number of the frame that starts one.
    SceneAnalysis a;
    a.SetGrid(1, 1);
    a.Reset();
    std::vector<int> out;
    for (const int value : cells) {
        *a.NextSlot() = uint8_t(value);
        out.push_back(a.Decide());
    }
    return out;
}

TEST(SceneAnalysis, FindsAnIsolatedPeakTwoFramesLate) {
    // Static bright footage with one hard cut into frame 6.
    const auto got = Decisions({100, 100, 100, 100, 100, 100, 160, 160, 160, 160, 160});
    // Position in the list is the time of the answer and the value is the frame meant. The answer
    // at position 8 names frame 6, two frames back, because a peak can be judged only once its
    // successors are known. In the same way the first frame is reported as 0 at position 2.
    EXPECT_EQ(got, (std::vector<int>{-1, -1, 0, -1, -1, -1, -1, -1, 6, -1, -1}));
}

TEST(SceneAnalysis, AConstantPictureHasNoCutUnlessItIsDark) {
    EXPECT_EQ(Decisions({100, 100, 100, 100, 100, 100}), (std::vector<int>{-1, -1, 0, -1, -1, -1}));
    // Dark and constant: the first difference (against the empty slot) is the only change.
    const auto dark = Decisions({20, 20, 20, 20, 20, 20, 20});
    int cuts = 0;
    // Counts only cuts inside the footage: -1 means none, and 0 is the start of the first scene.
    for (const int d : dark)
        cuts += d > 0;
    EXPECT_LE(cuts, 1);
}

TEST(SceneAnalysis, AFadeThroughBlackIsOneSceneStart) {
    // The brightness falls to 20 at frame 6 and climbs back. Both slopes are changes, but together
    // they must give one start, not one for each side.
    const auto got = Decisions({120, 120, 120, 100, 70, 40, 20, 40, 70, 100, 120, 120, 120});
    int cuts = 0, at = -1;
    for (const int d : got)
        if (d > 0) {
            ++cuts;
            at = d;
        }
    EXPECT_EQ(cuts, 1);
    EXPECT_EQ(at, 6);  // the darkest frame
}

// A 625/50 DV frame of zeros with one subcode time code and one VAUX recording time.
std::vector<uint8_t> DvFrame(int tc_h, int tc_m, int tc_s, int tc_f, int rec_h, int rec_m, int rec_s) {
    // 144000 bytes are 12 sequences of 12000, and each sequence is 150 blocks of 80 bytes.
    std::vector<uint8_t> f(144000, 0);
    // The top bit of this header byte marks the 625/50 system.
    f[3] = 0x80;
    // Packs store decimal digits in separate half bytes: 45 becomes 4 << 4 | 5 = 0x45. This holds
    // for values from 0 to 99.
    auto bcd = [](int v) { return uint8_t((v / 10) << 4 | v % 10); };
    // The header block takes 80 bytes, the block's own id 3, and two sync blocks of 8 bytes come
    // before this one, so `sync` is at offset 99. Its first 3 bytes are an id, so the pack starts
    // at sync[3].
    uint8_t* sync = f.data() + 80 + 3 + 8 * 2;  // sequence 0, block 1, sync block 2
    sync[3] = 0x13;
    sync[4] = bcd(tc_f);
    sync[5] = bcd(tc_s);
    sync[6] = bcd(tc_m);
    sync[7] = bcd(tc_h);
    // 243 is three blocks of 80 bytes plus a 3-byte block id, 80 moves on by one block, and packs
    // are 5 bytes long. Altogether the offset is 36000 + 243 + 80 + 20 = 36343.
    uint8_t* pack = f.data() + 12000 * 3 + 243 + 80 + 5 * 4;  // sequence 3, block 1, pack 4
    pack[0] = 0x63;
    pack[1] = 0xFF;  // no frame number
    pack[2] = bcd(rec_s);
    pack[3] = bcd(rec_m);
    pack[4] = bcd(rec_h);
    return f;
}

// One 8 x 8 block of a picture: its signature cell, or -1 when nothing was written.
int Cell(uint32_t compression, int bit_count, int width, int height, const std::vector<uint8_t>& bits,
         std::vector<uint32_t> masks = {}) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = WORD(bit_count);
    h.biCompression = compression;
    h.biSizeImage = DWORD(bits.size());
    h.biClrUsed = DWORD(masks.size());
    SceneAnalysis a;
    a.SetGrid(1, 1);
    a.Reset();
    uint8_t* slot = a.NextSlot();
    *slot = 0xEE;  // what a stale slot would show
    // The buffer's size goes in twice, here and as biSizeImage, so padded lines can be recognised
    // from the header. Since 0xEE, or 238, stands for "not written", no test picture may average
    // to exactly that value.
    a.FillSignature(h, masks.empty() ? nullptr : reinterpret_cast<const uint8_t*>(masks.data()), bits.data(),
                    bits.size(), slot);
    return *slot == 0xEE ? -1 : *slot;
}

TEST(SceneAnalysis, SignaturesReadEveryLayoutAsItLies) {
    // 32-bit RGB: the mean of the three colour bytes, alpha left out.
    std::vector<uint8_t> rgb32;
    // (30 + 60 + 90) / 3 = 60. With the 255 of the alpha byte counted in, the mean would be 108.
    for (int i = 0; i < 64; ++i)
        rgb32.insert(rgb32.end(), {30, 60, 90, 255});
    EXPECT_EQ(Cell(0, 32, 8, 8, rgb32), 60);
    // 16-bit BI_RGB is 5-5-5: white is 248 in each colour (5-6-5 would read 206).
    std::vector<uint8_t> white555;
    // The bytes form the word 0x7FFF. As 5-5-5 each colour is 31, widened to 31 * 8 = 248. As
    // 5-6-5 red is only 15, which gives 120, 252 and 248 with a mean of 206.
    for (int i = 0; i < 64; ++i)
        white555.insert(white555.end(), {0xFF, 0x7F});
    EXPECT_EQ(Cell(0, 16, 8, 8, white555), 248);
    // With bit fields the masks decide: the same word as 5-6-5.
    EXPECT_EQ(Cell(3, 16, 8, 8, white555, {0xF800, 0x07E0, 0x001F}), (248 + 252 + 120) / 3);
    // YUY2 12 pixels wide, and 8 wide with lines padded to 32 bytes: the block's left part is luma 100,
    // the rest 0, so a walk that took lines as 8 pixels long would mix in zeros.
    for (const int line_bytes : {24, 32}) {
        SCOPED_TRACE(line_bytes);
        // A line of 24 bytes is 12 pixels without padding. One of 32 bytes holds 8 pixels in 16
        // bytes and then 16 bytes of padding, which shows only in the total size: 256 bytes / 8
        // lines = 32.
        std::vector<uint8_t> yuy2(size_t(line_bytes) * 8, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                yuy2[size_t(y * line_bytes + 2 * x)] = 100;
        EXPECT_EQ(Cell(MakeFourcc('Y', 'U', 'Y', '2'), 16, line_bytes == 24 ? 12 : 8, 8, yuy2), 100);
    }
}

TEST(DvFrameInfo, ReadsTimeCodeAndRecordingTime) {
    const auto frame = DvFrame(0, 10, 0, 0, 10, 0, 6);
    const auto tc = ReadTimeCode(frame.data(), frame.size());
    ASSERT_TRUE(tc);
    // Ten minutes at 30 frames a second: 10 * 60 * 30 = 18000.
    EXPECT_EQ(tc->Count(30), 18000);
    // Drop-frame counting skips two numbers in each minute except every tenth. Ten minutes contain
    // nine such minutes, so 18 are taken off. At 25 frames a second nothing is skipped.
    EXPECT_EQ(DropFrameCorrected(18000, 30), 17982);
    EXPECT_EQ(DropFrameCorrected(18000, 25), 18000);
    const auto rec = ReadRecordingTime(frame.data(), frame.size());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->hours, 10);
    EXPECT_EQ(rec->seconds, 6);
    // The pack's frame byte is 0xFF, meaning no frame number, and is read as 0.
    EXPECT_EQ(rec->frames, 0);
    const auto late = DvFrame(4, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(ReadTimeCode(late.data(), late.size()));  // hours above 3
    EXPECT_FALSE(ReadTimeCode(frame.data(), 100000));     // a short frame carries nothing
}

ComPtr<SceneDetectFilter> MakeDetector() {
    HRESULT hr = S_OK;
    return ComPtr<SceneDetectFilter>(static_cast<SceneDetectFilter*>(SceneDetectFilter::CreateInstance(nullptr, &hr)));
}

// Empties the queue. Each GetScene drops the entry that the previous one returned, so the loop
// moves on without NextScene. On an empty queue the call does not return S_OK and sets the frame
// to -1.
std::vector<LONG> Drain(SceneDetectFilter* f) {
    std::vector<LONG> frames;
    LONG frame = 0;
    while (f->GetScene(nullptr, nullptr, &frame) == S_OK)
        frames.push_back(frame);
    EXPECT_EQ(frame, -1);
    return frames;
}

TEST(SceneDetectFilter, StartsAScenesWhereTheRecordingClockJumps) {
    // The subtype stays YUY2 to suit the sink, while the header's compression names DV. The
    // detector has to treat the samples as DV frames to find their recording times.
    CMediaType type = test::MakeVideoType(MEDIASUBTYPE_YUY2, MakeFourcc('d', 'v', 's', 'd'), 24, 720, 576, false);
    type.SetSampleSize(144000);
    // 10:00:05, 10:00:06 (one second on: no scene), 10:04:00 (a jump: a scene), 10:04:00.
    std::vector<test::Frame> frames = {DvFrame(0, 0, 0, 0, 10, 0, 5), DvFrame(0, 0, 0, 1, 10, 0, 6),
                                       DvFrame(0, 0, 0, 2, 10, 4, 0), DvFrame(0, 0, 0, 3, 10, 4, 0)};
    ComPtr<test::FrameSource> source(new test::FrameSource(type, frames));
    auto detector = MakeDetector();
    detector->SetMode(kSceneByRecordingTime);
    // The mode is chosen first and Reset starts the detection; without Reset nothing is queued, as
    // the next test shows.
    detector->Reset(1);
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
    ASSERT_TRUE(test::RunChain({source.Get(), detector.Get(), sink.Get()}));
    EXPECT_EQ(sink->Frames().size(), 4u);
    // Frame 0 opens the first scene and frame 2 follows the jump from 10:00:06 to 10:04:00. Frame
    // 3 repeats the clock of frame 2 and starts nothing.
    EXPECT_EQ(Drain(detector.Get()), (std::vector<LONG>{0, 2}));
    LONG start = 0;
    detector->GetStartTimecode(&start);
    EXPECT_EQ(start, 0);
}

TEST(SceneDetectFilter, QueuesEveryNthFrameAndMarkedOnesAndNothingBeforeReset) {
    const CMediaType type = test::MakeVideoType(MEDIASUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16, 64, 32, false);
    const std::vector<test::Frame> frames(60, test::Frame(64 * 2 * 32, 80));
    {
        // This run has no Reset: all 60 frames must still pass through to the sink, but none is
        // counted or queued.
        ComPtr<test::FrameSource> source(new test::FrameSource(type, frames));
        auto detector = MakeDetector();
        ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
        ASSERT_TRUE(test::RunChain({source.Get(), detector.Get(), sink.Get()}));
        EXPECT_EQ(sink->Frames().size(), 60u);
        // Starts at -1 so that the 0 below must have been written by the filter.
        LONG count = -1;
        detector->GetFrameCount(&count);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(Drain(detector.Get()).empty());
    }
    {
        ComPtr<test::FrameSource> source(new test::FrameSource(type, frames));
        auto detector = MakeDetector();
        detector->SetMode(kSceneByInterval);
        detector->SetInterval(25);
        detector->Reset(1);
        ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
        ASSERT_TRUE(test::RunChain({source.Get(), detector.Get(), sink.Get()}));
        LONG queued = 0;
        detector->GetSceneCount(&queued);
        // With 60 frames and an interval of 25, frames 0, 25 and 50 are queued.
        EXPECT_EQ(queued, 3);
        // A second GetScene without NextScene removes the first entry.
        LONG frame = 0;
        BITMAPINFOHEADER* header = nullptr;
        BYTE* bits = nullptr;
        ASSERT_EQ(detector->GetScene(&header, &bits, &frame), S_OK);
        EXPECT_EQ(frame, 0);
        // Header and bits are read before the next GetScene, which removes the entry they belong
        // to.
        EXPECT_EQ(header->biWidth, 64);
        EXPECT_EQ(bits[0], 80);
        ASSERT_EQ(detector->GetScene(nullptr, nullptr, &frame), S_OK);
        EXPECT_EQ(frame, 25);
        // The first GetScene inside Drain removes frame 25, so only 50 is left to report.
        EXPECT_EQ(Drain(detector.Get()), (std::vector<LONG>{50}));
    }
}

TEST(SceneDetectFilter, RefusesLargeRgbForContentButTakesItWhenOff) {
    auto detector = MakeDetector();
    const CMediaType rgb = test::MakeVideoType(MEDIASUBTYPE_RGB24, 0, 24, 720, 576, false);
    const CMediaType thumb = test::MakeVideoType(MEDIASUBTYPE_RGB24, 0, 24, 160, 120, false);
    const CMediaType info2 = test::MakeVideoType(MEDIASUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16, 720, 576, true);
    // A new detector has no mode set yet, so even the large RGB picture is accepted. The same type
    // is refused once content detection is on, while the 160 x 120 one passes.
    EXPECT_EQ(detector->CheckInputType(&rgb), S_OK);
    detector->SetMode(kSceneByContent);
    EXPECT_EQ(detector->CheckInputType(&rgb), S_FALSE);
    EXPECT_EQ(detector->CheckInputType(&thumb), S_OK);
    EXPECT_EQ(detector->CheckInputType(&info2), S_FALSE);
    LONG mode = 0;
    EXPECT_EQ(detector->GetMode(nullptr), E_FAIL);
    detector->GetMode(&mode);
    EXPECT_EQ(mode, kSceneByContent);
}

}  // namespace
}  // namespace fw::video

namespace fw::video {
namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// Both lists must have the same length and must not be empty. The result is 1 when one list is the
// other times a positive factor plus an offset, so differences in brightness range do not count. A
// flat list divides zero by zero, and the resulting NaN fails the comparison with 0.95.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(DvFrameInfo, TheDcThumbnailFollowsTheShuffleLikeADownscaledDecode) {
    FW_REQUIRE_FFMPEG();
    const auto folder = fw::test::ProcessHome().MakeFolder("dv_thumb");
    struct System {
        const char* size;
        const char* pix_fmt;
        const char* rate;
        int rows;
    };
    // The thumbnail is 22 cells wide and each cell covers 32 x 32 pixels: 704 / 32 = 22, 576 / 32
    // = 18 and 480 / 32 = 15.
    for (const System s : {System{"720x576", "yuv420p", "25", 18}, System{"720x480", "yuv411p", "30000/1001", 15}}) {
        SCOPED_TRACE(s.size);
        const auto dv = folder / (std::string(s.size) + ".dv");
        const auto grey = folder / (std::string(s.size) + ".grey");
        ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=size=") + s.size + ":rate=" + s.rate, "-frames:v", "1",
                                       "-c:v", "dvvideo", "-pix_fmt", s.pix_fmt, "-f", "dv", dv.string()})
                        .ok());
        // Builds the reference from a full decode. The crop drops the 16 rightmost of the 720
        // columns, since they do not fill a cell, and area scaling averages each 32 x 32 square
        // into one grey byte.
        ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dv.string(), "-vf",
                                       "crop=704:ih:0:0,scale=22:" + std::to_string(s.rows) + ":flags=area,format=gray",
                                       "-f", "rawvideo", grey.string()})
                        .ok());
        const auto frame = ReadAll(dv);
        const auto reference = ReadAll(grey);
        // Guards the comparison: `cells` takes its size from this file, and DcThumbnail fills 22
        // bytes for each row.
        ASSERT_EQ(reference.size(), size_t(22 * s.rows));
        std::vector<uint8_t> cells(reference.size());
        ASSERT_TRUE(DcThumbnail(frame.data(), frame.size(), s.rows == 18, cells.data()));
        const std::vector<double> ours(cells.begin(), cells.end()), theirs(reference.begin(), reference.end());
        // DV stores its blocks in shuffled order. Cells put back in the wrong places would still
        // have plausible values, but they would no longer follow the reference.
        EXPECT_GT(Correlation(ours, theirs), 0.95);
    }
}

}  // namespace
}  // namespace fw::video
