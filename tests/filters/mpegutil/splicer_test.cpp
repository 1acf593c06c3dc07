/*
 * Drives a splicer with coded GOPs, single pictures, loose bytes, RGB frames and PCM, and checks
 * what reaches the sink or a file. Frame numbers are drawn into the pictures, so ffmpeg can decode
 * the output and the numbers read back show which frames came through, and in what order. A run
 * opens the splicer, sets its owner, pushes the material and calls End; video is examined only
 * after that. SliceData and Pictures take streams apart at their start codes, to compare coded
 * bytes or to push pictures singly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "components/colour/colour_module.h"
#include "filters/mpegutil/splicer.h"
#include "splice_support.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/vbv_checker.h"

namespace fw::splice {
namespace {

using namespace test;
using tlvnSplicer::ISplicer;

// GoogleTest builds a new fixture for each test, so splicer and sink start fresh. Registered
// modules and the log settings belong to the process or the user and outlast a test.
class SplicerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSpliceModules();
        ASSERT_EQ(CreateSplicer(splicer.ReleaseAndGetAddressOf()), S_OK);
        sink.Attach(new CollectingSink());
        sink->AddRef();
    }
    // A failed ASSERT leaves only this helper, not the test that called it. SUCCEEDED also lets
    // through success codes other than S_OK.
    void Open(tlvnSplicer::SpliceParamBlock params) {
        ASSERT_TRUE(SUCCEEDED(splicer->Open(sink.Get(), &params)));
        ASSERT_EQ(splicer->SetOwner(nullptr), S_OK);
    }
    ComPtr<ISplicer> splicer;
    ComPtr<CollectingSink> sink;
};

// The bytes from the first slice of each picture to its end, without the zero bytes of stuffing.
std::vector<std::vector<uint8_t>> SliceData(const std::vector<uint8_t>& s) {
    std::vector<std::vector<uint8_t>> out;
    size_t start = SIZE_MAX;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const uint8_t code = s[i + 3];
        // Start codes 0x01 to 0xAF are slices. The first one opens an entry and the next code
        // outside that range closes it, so a picture's 18 rows of macroblocks at height 288 make
        // one entry, without the picture header and extensions in front of them.
        const bool slice = code >= 1 && code <= 0xAF;
        if (!slice && start != SIZE_MAX) {
            size_t end = i;
            while (end > start && s[end - 1] == 0) --end;
            out.emplace_back(s.begin() + ptrdiff_t(start), s.begin() + ptrdiff_t(end));
            start = SIZE_MAX;
        }
        if (slice && start == SIZE_MAX) start = i;
    }
    // The last picture has no start code behind it when the stream lacks an end code, so it is
    // closed here, with the same trimming of zeros.
    if (start != SIZE_MAX) {
        size_t end = s.size();
        while (end > start && s[end - 1] == 0) --end;
        out.emplace_back(s.begin() + ptrdiff_t(start), s.begin() + ptrdiff_t(end));
    }
    return out;
}

TEST_F(SplicerTest, CopiesCleanClosedGopsAndPatchesOnlyTheirHeaders) {
    FW_REQUIRE_FFMPEG();
    const auto target = SmallTarget();
    const auto clip = CodeClip(target, 0, 48);
    const auto gops = SplitGops(clip);
    ASSERT_GE(gops.size(), 4u);
    EnableLog(48);
    Open(target);
    for (const auto& gop : gops) ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), gop)));
    EXPECT_EQ(splicer->End(), S_OK);
    EXPECT_EQ(sink->ends, 1);
    const std::string log = LogText();
    // Compared inside EXPECT_TRUE so that a failure prints the log and not every byte of both
    // streams. Headers lie outside the slice data, so patched ones do not count as a difference.
    EXPECT_TRUE(SliceData(sink->video) == SliceData(clip)) << log;
    const auto path = Save(sink->video, "copied.m2v");
    std::vector<int> expected(48);
    for (int i = 0; i < 48; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(path), expected);
    EXPECT_EQ(log.find("Recompress"), std::string::npos) << log;
    // The text must match the log's row to the space, so a changed column width fails here too.
    EXPECT_NE(log.find("  Frames                 48           48            0          100"), std::string::npos) << log;
}

TEST_F(SplicerTest, CutsTwoClipsInMidGopToExactlyTheChosenFrames) {
    FW_REQUIRE_FFMPEG();
    auto target = SmallTarget();
    // Only the splicer's settings get the start time; both clips are coded with the plain target.
    target.start_time_code[0] = 1;  // 01:00:00:00
    const auto a = CodeClip(SmallTarget(), 0, 48);
    const auto b = CodeClip(SmallTarget(), 1000, 48);
    const auto a_gops = SplitGops(a), b_gops = SplitGops(b);
    ASSERT_GE(b_gops.size(), 3u);
    // The engine's closed GOPs of 12 in its settings hold 10 pictures.
    const int gop = int(SliceData(b_gops[0]).size());
    ASSERT_EQ(gop, 10);
    EnableLog(48);
    Open(target);
    // Clip A from its frame 3 on; clip B up to its frame 2 x gop + 5.
    ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), a_gops[0], 3)));
    for (size_t g = 1; g < a_gops.size(); ++g) ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), a_gops[g])));
    ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), b_gops[0])));
    ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), b_gops[1])));
    // Both ends are included: 0 to 5 sends six pictures, 1020 to 1025.
    ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), b_gops[2], 0, 5)));
    EXPECT_EQ(splicer->End(), S_OK);

    // Frames 3 to 47 of clip A are 45 and frames 1000 to 1025 of clip B are 26, so 71 pictures are
    // expected.
    std::vector<int> expected;
    for (int i = 3; i < 48; ++i) expected.push_back(i);
    for (int i = 1000; i <= 1000 + 2 * gop + 5; ++i) expected.push_back(i);
    const auto path = Save(sink->video, "cut.m2v");
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(path), expected);
    // Decodes the whole file and discards the pictures. At this log level ffmpeg prints errors
    // alone, so no output means it found none.
    const auto errors = fw::test::RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "null", "-"});
    EXPECT_TRUE(errors.output.empty()) << errors.output;

    // Clip A's GOPs after the two around the cut went out unchanged: the one right after it goes on
    // with the encoding run that the cut started.
    const auto in_slices = SliceData(a), out_slices = SliceData(sink->video);
    int same = 0;
    // Entries are in coding order, but closed GOPs stay together, so the first 2 x 10 are exactly
    // the two GOPs around the cut. The other 28 must each turn up byte for byte in the output.
    for (size_t i = size_t(2 * gop); i < 48; ++i)
        if (std::find(out_slices.begin(), out_slices.end(), in_slices[i]) != out_slices.end())
            ++same;
        else
            ADD_FAILURE() << "picture " << i << " of " << in_slices.size() << " changed, " << in_slices[i].size() << " bytes";
    const std::string log = LogText();
    EXPECT_EQ(same, 48 - 2 * gop) << log;
    EXPECT_NE(log.find("cut: start @3 in GOP"), std::string::npos) << log;
    EXPECT_NE(log.find("VideoOutput"), std::string::npos) << log;

    // Time codes run on from 01:00:00:00.
    const auto& v = sink->video;
    const uint8_t gop_code[] = {0, 0, 1, 0xB8};
    const auto at = std::search(v.begin(), v.end(), std::begin(gop_code), std::end(gop_code));
    ASSERT_NE(at, v.end());
    // Gathers the 25 bits of the time code: drop flag, 5 bits of hours, 6 of minutes, a marker, 6
    // of seconds and 6 of pictures. For 01:00:00:00 the bytes are 04 08 00, so the value is 4 <<
    // 17 plus 8 << 9, or 0x81000, and shifting it right by 19 leaves hour 1.
    const uint32_t tc = uint32_t(at[4]) << 17 | uint32_t(at[5]) << 9 | uint32_t(at[6]) << 1 | uint32_t(at[7]) >> 7;
    EXPECT_EQ((tc >> 19) & 31, 1u);
    // Bit 12 is the marker, which is set whatever the time is, so it is masked out; minutes,
    // seconds and pictures must all be 0.
    EXPECT_EQ(tc & 0x7FFFF & ~(1u << 12), 0u);

    // Newly encoded pictures stand between copied ones whose sizes were chosen for another buffer
    // state, so the decoder buffer is followed through the whole output.
    const auto walk = fw::test::WalkVbv(sink->video);
    ASSERT_TRUE(walk.parsed);
    EXPECT_EQ(walk.pictures, int(expected.size()));
    EXPECT_EQ(walk.underflows, 0) << walk.Describe();
    EXPECT_EQ(walk.overflows, 0) << walk.Describe();
}

// Without a fixed sequence the output follows the aspect of the material it copies: pictures
// encoded between copied ones get the same sequence as their neighbours.
TEST_F(SplicerTest, EncodedPicturesTakeTheSequenceOfTheCopiedOnes) {
    FW_REQUIRE_FFMPEG();
    auto wide = SmallTarget();
    wide.aspect_x = 16;
    wide.aspect_y = 9;
    const auto clip = CodeClip(wide, 0, 30);
    const auto gops = SplitGops(clip);
    ASSERT_GE(gops.size(), 3u);
    EnableLog(48);
    // The splicer is opened for 4:3 while the clip is 16:9. A header made from these settings
    // alone would carry aspect code 2, not 3.
    Open(SmallTarget());
    ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), gops[0])));
    // Only the second GOP is forced through the encoder, which puts encoded pictures between
    // copied ones.
    ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), gops[1], -1, -1, tlvnSplicer::kForceEncode)));
    for (size_t g = 2; g < gops.size(); ++g) ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), gops[g])));
    EXPECT_EQ(splicer->End(), S_OK);
    const std::string log = LogText();
    EXPECT_NE(log.find("enforced by caller"), std::string::npos) << log;
    const auto& v = sink->video;
    int headers = 0;
    for (size_t i = 0; i + 7 < v.size(); ++i) {
        if (v[i] != 0 || v[i + 1] != 0 || v[i + 2] != 1 || v[i + 3] != 0xB3) continue;
        ++headers;
        // Width and height take 12 bits each, bytes 4 to 6, so the aspect code is the upper half
        // of byte 7.
        EXPECT_EQ(v[i + 7] >> 4, 3) << "sequence header at byte " << i;  // 16:9
    }
    EXPECT_EQ(headers, int(gops.size()));
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(Save(v, "sequence.m2v")), expected);
}

TEST_F(SplicerTest, PutsAnIPictureAtASearchPoint) {
    FW_REQUIRE_FFMPEG();
    const auto target = SmallTarget();
    const auto clip = CodeClip(target, 0, 120);
    Open(target);
    // Room for the record and, right behind it, a list of two 32-bit values.
    std::vector<uint8_t> record(sizeof(tlvnSplicer::PushSampleInfo) + 8);
    tlvnSplicer::PushSampleInfo info;
    info.kind = tlvnSplicer::kSampleSearchPoints;
    info.list_offset = 84;
    std::memcpy(record.data(), &info, 84);
    // The list's own length in bytes, counting this field, then the picture number of the search
    // point.
    const uint32_t list[] = {8, 100};
    std::memcpy(record.data() + 84, list, 8);
    // The size covers record and list: 84 + 8 = 92.
    reinterpret_cast<tlvnSplicer::PushSampleInfo*>(record.data())->size = 92;
    ASSERT_EQ(splicer->Push(nullptr, reinterpret_cast<const tlvnMPEG::PushDescriptor*>(record.data())), S_OK);
    // Encoding is forced, since a copied picture keeps the type it was coded with.
    for (const auto& gop : SplitGops(clip)) ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), gop, -1, -1, tlvnSplicer::kForceEncode)));
    EXPECT_EQ(splicer->End(), S_OK);
    // A list that claims more bytes than its record holds, or lies outside it, is refused.
    Open(target);
    const uint32_t too_long[] = {64, 100};
    // A length of 64 at offset 84 would end at 148, well past the 92 bytes of the record.
    std::memcpy(record.data() + 84, too_long, 8);
    EXPECT_EQ(splicer->Push(nullptr, reinterpret_cast<const tlvnMPEG::PushDescriptor*>(record.data())), E_INVALIDARG);
    // Offset 90 leaves 2 bytes of the 92, fewer than the list's length field needs.
    reinterpret_cast<tlvnSplicer::PushSampleInfo*>(record.data())->list_offset = 90;
    EXPECT_EQ(splicer->Push(nullptr, reinterpret_cast<const tlvnMPEG::PushDescriptor*>(record.data())), E_INVALIDARG);
    splicer->End();
    // The sink has gathered the output of both runs, but the second one was given no pictures, so
    // 120 are still expected.
    const auto path = Save(sink->video, "points.m2v");
    const auto numbers = fw::test::ReadFrameNumbersWithFfmpeg(path);
    ASSERT_EQ(numbers.size(), 120u);
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                          "frame=pict_type", "-of", "csv=p=0", path.string()});
    std::vector<std::string> types;
    std::stringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) types.push_back(line.substr(0, 1));
    ASSERT_EQ(types.size(), 120u);
    // ffprobe lists frames in display order, so index 100 is the frame numbered 100.
    EXPECT_EQ(types[100], "I");
}

TEST_F(SplicerTest, WritesToAFileThroughTheInternalWriter) {
    FW_REQUIRE_FFMPEG();
    const auto target = SmallTarget();
    const auto clip = CodeClip(target, 0, 30);
    const auto path = std::filesystem::temp_directory_path() / "spliced_file.m2v";
    // The fixture's sink takes no part here: the splicer writes the file itself, which is read
    // back after End.
    ASSERT_TRUE(SUCCEEDED(splicer->OpenFile(path.string().c_str(), &target)));
    ASSERT_EQ(splicer->SetOwner(nullptr), S_OK);
    for (const auto& gop : SplitGops(clip)) ASSERT_TRUE(SUCCEEDED(PushGop(splicer.Get(), gop)));
    EXPECT_EQ(splicer->End(), S_OK);
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(path), expected);
}

// The pictures of a stream, each with its headers, and its picture coding type.
std::vector<std::pair<std::vector<uint8_t>, int>> Pictures(const std::vector<uint8_t>& s) {
    // An entry runs from the first header after the previous picture to the start code that opens
    // the next group of headers. Pushed one after another, the entries give back the whole stream.
    std::vector<std::pair<std::vector<uint8_t>, int>> out;
    size_t start = 0;
    bool picture = false;
    int type = 0;
    for (size_t i = 0; i + 5 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const uint8_t code = s[i + 3];
        // Headers cut only once a picture has been seen. In the order sequence, group, picture,
        // the first two therefore stay with the picture that follows them.
        if ((code == 0xB3 || code == 0xB8 || code == 0) && picture) {
            out.emplace_back(std::vector<uint8_t>(s.begin() + ptrdiff_t(start), s.begin() + ptrdiff_t(i)), type);
            start = i;
            picture = false;
        }
        // The picture header opens with a 10-bit temporal reference, so the 3-bit type sits in
        // bits 5 to 3 of the second byte: 0x10 gives 2, a P picture.
        if (code == 0) picture = true, type = (s[i + 5] >> 3) & 7;
    }
    if (picture) out.emplace_back(std::vector<uint8_t>(s.begin() + ptrdiff_t(start), s.end()), type);
    return out;
}

TEST_F(SplicerTest, TakesPicturesOneAtATime) {
    FW_REQUIRE_FFMPEG();
    const auto target = SmallTarget();
    const auto clip = CodeClip(target, 0, 30);
    EnableLog(48);
    Open(target);
    for (const auto& [bytes, type] : Pictures(clip)) {
        tlvnSplicer::PushSampleInfo info;
        info.kind = tlvnSplicer::kSampleVideo;
        info.bytes = uint32_t(bytes.size());
        // Pictures are pushed in coding order, and a type other than 1 or 2 goes out as B.
        info.flags = type == 1 ? tlvnSplicer::kUnitI : type == 2 ? tlvnSplicer::kUnitP : tlvnSplicer::kUnitB;
        ASSERT_TRUE(SUCCEEDED(splicer->Push(bytes.data(), reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info))));
    }
    EXPECT_EQ(splicer->End(), S_OK);
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(Save(sink->video, "pictures.m2v")), expected) << LogText();
}

TEST_F(SplicerTest, OutputsTheRangesOfAStreamOfBytes) {
    FW_REQUIRE_FFMPEG();
    const auto target = SmallTarget();
    const auto clip = CodeClip(target, 0, 48);
    Open(target);
    // Pieces of 5000 bytes; one record asks for pictures 10 to 39 (whole GOPs), the others for none.
    int record = 0;
    for (size_t at = 0; at < clip.size(); at += 5000, ++record) {
        tlvnSplicer::PushSampleInfo info;
        info.kind = tlvnSplicer::kSampleVideo;
        info.bytes = uint32_t(std::min<size_t>(5000, clip.size() - at));
        info.flags = tlvnSplicer::kUnitBytes;
        // The range counts pictures of the whole stream, not of the piece that carries it. At
        // 3,000,000 bit/s a picture averages 15000 bytes, so the fourth piece, from byte 15000,
        // asks for picture 10 well before its bytes arrive.
        info.first = record == 3 ? 10 : -1;
        info.last = record == 3 ? 39 : -1;
        ASSERT_TRUE(SUCCEEDED(splicer->Push(clip.data() + at, reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info))));
    }
    EXPECT_EQ(splicer->End(), S_OK);
    std::vector<int> expected;
    for (int i = 10; i <= 39; ++i) expected.push_back(i);
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(Save(sink->video, "bytes.m2v")), expected);
}

TEST_F(SplicerTest, RefusesSettingsItCannotServe) {
    auto settings = SmallTarget();
    settings.mode = tlvnSplicer::kModeProgram;
    // The refused Open leaves the splicer usable: the same object is opened for PCM next.
    EXPECT_EQ(splicer->Open(sink.Get(), &settings), E_NOTIMPL);
    settings.mode = tlvnSplicer::kModePcm;
    settings.audio_present = 1;
    settings.audio.wFormatTag = 1;
    settings.audio.nChannels = 2;
    settings.audio.nSamplesPerSec = 48000;
    settings.audio.wBitsPerSample = 16;
    EXPECT_EQ(splicer->Open(sink.Get(), &settings), S_OK);
    ASSERT_EQ(splicer->SetOwner(nullptr), S_OK);
    const auto clip = std::vector<uint8_t>(100, 0);
    EXPECT_EQ(PushGop(splicer.Get(), clip), MakeHResult(0x23008001)) << "no video in these settings";
    // A PCM block from its sample 100 on: whole sample frames of four bytes are skipped.
    std::vector<uint8_t> pcm(4000);
    // Two 16-bit channels make a sample frame of 4 bytes, and each byte holds its frame's index
    // modulo 256. The first byte after skipping 100 frames is therefore 100.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i / 4);
    tlvnSplicer::PushSampleInfo info;
    info.kind = tlvnSplicer::kSamplePcm;
    info.bytes = uint32_t(pcm.size());
    info.count = 1000;
    info.first = 100;
    info.last = -1;
    info.flags = uint32_t(settings.audio_mode);
    info.Audio() = settings.audio;
    EXPECT_EQ(splicer->Push(pcm.data(), reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info)), S_OK);
    // 900 of the 1000 sample frames remain, at 4 bytes each.
    ASSERT_EQ(sink->audio.size(), 3600u);
    EXPECT_EQ(sink->audio[0], 100);
    // The block now claims 24 bits while the splicer was opened for 16, so it must be refused; End
    // still succeeds afterwards.
    info.Audio().wBitsPerSample = 24;
    EXPECT_EQ(splicer->Push(pcm.data(), reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info)), E_INVALIDARG);
    EXPECT_EQ(splicer->End(), S_OK);
}

TEST_F(SplicerTest, EncodesUncompressedFrames) {
    FW_REQUIRE_FFMPEG();
    const auto target = SmallTarget();
    Open(target);
    // Ten bottom-up 24-bit RGB frames, each carrying its number in its luma.
    constexpr int kW = 352, kH = 288, kStride = kW * 3;
    std::vector<uint8_t> frames(size_t(kStride) * kH * 10);
    for (int f = 0; f < 10; ++f) {
        std::vector<uint8_t> luma(size_t(kW) * kH, 128);
        fw::test::DrawFrameNumber(luma.data(), kW, kH, kW, f);
        uint8_t* frame = frames.data() + size_t(f) * kStride * kH;
        // Rows are stored from the bottom up, so luma row 0 lands in row 287 of the frame. The
        // same value in all three colour bytes gives grey, which keeps the number readable in the
        // luma.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                std::memset(frame + size_t(kH - 1 - y) * kStride + size_t(x) * 3, luma[size_t(y) * kW + size_t(x)], 3);
    }
    tlvnSplicer::PushSampleInfo info;
    info.kind = tlvnSplicer::kSampleFrames;
    info.bytes = uint32_t(frames.size());
    info.count = 10;
    // Frames 0 and 1 are skipped, and -1 sets no upper limit, so 2 to 9 come out.
    info.first = 2;
    info.last = -1;
    info.stride = kStride;
    info.v.video.biSize = 40;
    info.v.video.biWidth = kW;
    info.v.video.biHeight = kH;
    info.v.video.biPlanes = 1;
    info.v.video.biBitCount = 24;
    info.v.video.biSizeImage = uint32_t(kStride * kH);
    ASSERT_EQ(splicer->Push(frames.data(), reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info)), S_OK);
    EXPECT_EQ(splicer->End(), S_OK);
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(Save(sink->video, "frames.m2v")),
              (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(SplicerTest, EncodesPcmIntoLayerTwoFrames) {
    auto settings = SmallTarget();
    settings.mode = tlvnSplicer::kModeMpegAudio;
    settings.audio_present = 1;
    settings.audio.wFormatTag = 1;
    settings.audio.nChannels = 2;
    settings.audio.nSamplesPerSec = 48000;
    settings.audio.wBitsPerSample = 16;
    settings.audio_bit_rate = 192000;
    settings.audio_mode = 2;
    ASSERT_TRUE(SUCCEEDED(splicer->Open(sink.Get(), &settings)));
    ASSERT_EQ(splicer->SetOwner(nullptr), S_OK);
    std::vector<int16_t> pcm(48000 * 2);
    // A sawtooth of 48 samples, 1 kHz at this rate, alike in both channels. Its peak of 47 x 500 =
    // 23500 fits 16 bits.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i / 2 % 48) * 500);
    tlvnSplicer::PushSampleInfo info;
    info.kind = tlvnSplicer::kSamplePcm;
    info.bytes = uint32_t(pcm.size() * 2);
    // Counts sample frames, not values: 96000 values in two channels are 48000.
    info.count = 48000;
    info.first = 0;
    info.last = -1;
    // The same value as `audio_mode` in the settings.
    info.flags = 2;
    info.Audio() = settings.audio;
    EXPECT_TRUE(SUCCEEDED(splicer->Push(reinterpret_cast<const uint8_t*>(pcm.data()),
                                        reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info))));
    EXPECT_EQ(splicer->End(), S_OK);
    // 1152 samples a frame: 41 whole frames of 576 bytes, then what the end drains.
    ASSERT_GE(sink->audio.size(), 41u * 576);
    // A frame takes 144 x 192000 / 48000 = 576 bytes, so the output must be a whole number of
    // frames, and each of the first two must begin with the 0xFF of a sync word.
    EXPECT_EQ(sink->audio.size() % 576, 0u);
    EXPECT_EQ(sink->audio[0], 0xFF);
    EXPECT_EQ(sink->audio[576], 0xFF);
}

TEST(SplicerEntry, RefusesANullAddressAndNeedsTheColourLibrary) {
    EXPECT_EQ(CreateSplicer(nullptr), E_POINTER);
    // The module stays unregistered after this test; the fixture's SetUp registers it again for
    // tests that follow.
    UnregisterModule(colour::ColourModule());
    // Starts as a non-null value, so the last check proves that the failing call cleared it.
    ISplicer* splicer = reinterpret_cast<ISplicer*>(1);
    EXPECT_EQ(CreateSplicer(&splicer), E_NOINTERFACE);
    EXPECT_EQ(splicer, nullptr);
}

}  // namespace
}  // namespace fw::splice
